// The joint base: its two states, the check before a run, SetActive, coordinate children and the state
// record of journal frames.
#include "elements/joints/Joint.h"

#include "storage/MemStream.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/FlagString.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/Node.h"
#include "elements/sensors/CoordinateSensors.h"
#include "model/KernelLink.h"
#include "tests/model/PassportTestSupport.h"

#include <utility>
#include <vector>

namespace velto::test {
namespace {

// A two-body kind with two own positions (the bodies) and two node records with three rows.
class TwoBodyJoint : public joint {
 public:
  explicit TwoBodyJoint(int subtype = 72) : joint(2, subtype, 2) { Allocate(2, 3); }
  using joint::AddCoordinateChild;
  using joint::SetNodeObject;
  using joint::TakeBodiesFromParameters;
};

class JointBase : public PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    velto::model::GetModelLinks().sendAll = [this](UINT msg, WPARAM, LPARAM l) {
      sent.emplace_back(msg, reinterpret_cast<mvkPassport*>(l));
    };
    body1 = Obj(112, root, "b1");
    body2 = Obj(112, root, "b2");
    j = Make<TwoBodyJoint>(root, "j");
    j->SetParameter(0, body1, false);
    j->SetParameter(1, body2, false);
    j->TakeBodiesFromParameters();
  }
  void TearDown() override {
    velto::kernel_link::SetResearchProbe({});
    PassportTest::TearDown();
  }

  // An option flag at a position of a joint.
  void SetOption(joint* target, int position, int option) {
    auto* flag = Make<mvkFLAG>(root, nullptr, 136, 0);
    flag->Set(option);
    target->SetParameter(static_cast<std::int16_t>(position), flag, false);
  }

  mvkPassport* body1 = nullptr;
  mvkPassport* body2 = nullptr;
  TwoBodyJoint* j = nullptr;
  std::vector<std::pair<UINT, mvkPassport*>> sent;
};

TEST_F(JointBase, PositionsAndDefaults) {
  EXPECT_EQ(j->GetType(false), 113);
  EXPECT_EQ(j->GetParameterCount(), 2 + 4);
  EXPECT_TRUE(j->IsElementActive());
  EXPECT_EQ(j->GetBodyCount(), 2);
  EXPECT_EQ(j->GetBody(0), body1);
  EXPECT_EQ(j->GetBody(1), body2);
  EXPECT_EQ(j->GetAttachment(1), body2);
  EXPECT_EQ(j->GetDependLevel(true), 0);
  EXPECT_NE(j->kvcFlags & KVC_JOINT, 0);
}

TEST_F(JointBase, FreezeAndWorkPositions) {
  struct Case {
    int freeze, work;  // 0: empty position
    bool active, enabled;
  };
  const Case cases[] = {
      {0, 0, true, true},   {70, 0, false, true},  {71, 0, true, true},
      {0, 17, true, false}, {0, 16, true, true},   {70, 17, false, false},
  };
  for (const Case& c : cases) {
    TwoBodyJoint* k = Make<TwoBodyJoint>(root, nullptr);
    if (c.freeze) SetOption(k, 2, c.freeze);
    if (c.work) SetOption(k, 3, c.work);
    k->SetupState();
    EXPECT_EQ(k->IsElementActive(), c.active) << c.freeze << " " << c.work;
    EXPECT_EQ(k->IsEnabled(), c.enabled) << c.freeze << " " << c.work;
  }
}

TEST_F(JointBase, SetActiveAnnouncesOnlyAChange) {
  j->SetActive(true);
  EXPECT_TRUE(sent.empty());
  j->SetActive(false);
  EXPECT_FALSE(j->IsElementActive());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 6036u);
  EXPECT_EQ(sent[0].second, static_cast<mvkPassport*>(j));
  EXPECT_FALSE(prj->IsModelMarkedForRebuild());  // no computational model to rebuild

  TwoBodyJoint rigid(kRigidJointSubtype);
  rigid.SetActive(false);
  EXPECT_TRUE(rigid.IsElementActive());
  EXPECT_EQ(sent.size(), 1u);
}

// Inside a research a change of the state asks for a new computational model.
TEST_F(JointBase, SetActiveMarksTheModelForRebuild) {
  velto::kernel::InstallNullKernelShell();
  velto::kernel::InstallKernelServices();
  velto::kernel::GetModelBuilders().addBody = [](mvkGearModel& model, mvkPassport* body, bool) {
    return model.AddRigidAtom(body, 1.0, vector3(0.1, 0.1, 0.1), trans()) != nullptr;
  };
  prj->RebuildTypeIndex();
  ASSERT_TRUE(prj->MakeModel());
  j->SetActive(true);
  EXPECT_FALSE(prj->IsModelMarkedForRebuild());
  j->SetActive(false);
  EXPECT_TRUE(prj->IsModelMarkedForRebuild());
  prj->DeleteModel();
  velto::kernel::GetModelBuilders().addBody = nullptr;
  velto::model::GetProjectServices().deleteModel = nullptr;
  velto::model::GetProjectServices().makeIntegrator = nullptr;
  velto::model::GetProjectServices().deleteIntegrator = nullptr;
}

TEST_F(JointBase, FixationChecksTheBodies) {
  EXPECT_TRUE(j->Fixation());
  EXPECT_TRUE(DeskMessages().empty());

  j->SetParameter(1, body1, false);
  j->TakeBodiesFromParameters();
  EXPECT_FALSE(j->Fixation());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1000, 20, {FullName(j), FullName(body1)}}}));

  // A joint out of the computation is not checked.
  GetInfoDesk()->SetTop(0);
  SetOption(j, 3, JOINT_WORK_OFF);
  EXPECT_TRUE(j->Fixation());
  EXPECT_TRUE(DeskMessages().empty());

  velto::kernel_link::SetResearchProbe([] { return true; });
  EXPECT_EQ(ProgError([&] { j->Fixation(); }), "joint::Fixation():вызов функции в состоянии механизм запрещен");
}

TEST_F(JointBase, ThreeBodyJointsSkipTheSameBodyCheck) {
  class ThreeBodyJoint : public joint {
   public:
    ThreeBodyJoint() : joint(3, 84, 3) {}
    void SetBodies(mvkPassport* b) { bodies_.assign(3, b); }
  } k;
  k.SetBodies(body1);
  EXPECT_TRUE(k.Fixation());
  EXPECT_TRUE(DeskMessages().empty());
}

TEST_F(JointBase, ValueCodes) {
  for (int code : {3, 4, 5, 10, 11, 12}) EXPECT_EQ(j->Value(body1, body2, code), 0.0);
  EXPECT_EQ(j->dValue(body1, body2, 99), 0.0);
  for (int code : {0, 6, 9, 13}) EXPECT_EQ(ProgError([&] { j->Value(body1, body2, code); }), "UserJoint::Value");
}

TEST_F(JointBase, ResetMarksTheJointDefined) {
  j->ClearPassportFlag80();
  j->Reset();
  EXPECT_NE(j->GetFlags() & mvkPassport::kDefined, 0);
}

TEST_F(JointBase, CoordinateChildrenAreNamedAndBound) {
  auto* gamma = j->AddCoordinateChild(new mvkAngleAxis(j, "gamma", true), 2);
  auto* s = j->AddCoordinateChild(new mvkBodyNodeDisplacement(j, "s", true), 1, 1, 0);
  EXPECT_TRUE(gamma->IsFlag4());
  EXPECT_EQ(j->FindChild("gamma"), gamma);
  EXPECT_EQ(j->GetCoordinate("s"), s);
  EXPECT_EQ(FullName(gamma), FullName(j) + ".gamma");
  EXPECT_EQ(gamma->GetType(false), 115);
  EXPECT_EQ(gamma->GetDependLevel(false), 2);

  j->TakeBodiesFromParameters();  // no nodes yet: nothing to bind
  EXPECT_EQ(gamma->GetNodeObject(0), nullptr);
  EXPECT_FALSE(gamma->IsInProject());
  auto* n1 = Make<mvkNodeConst>(j, nullptr, false, true);
  auto* n2 = Make<mvkNodeConst>(j, nullptr, false, true);
  j->SetNodeObject(0, n1);
  j->SetNodeObject(1, n2);
  j->TakeBodiesFromParameters();
  EXPECT_EQ(gamma->GetNodeBody(0), body1);
  EXPECT_EQ(gamma->GetNodeObject(0), n1);
  EXPECT_EQ(gamma->GetNodeBody(1), body2);
  EXPECT_EQ(gamma->GetNodeObject(1), n2);
  EXPECT_EQ(gamma->GetIndex(), 2);
  EXPECT_TRUE(gamma->IsInProject());
  // The second child measures node 0 from node 1.
  EXPECT_EQ(s->GetNodeObject(0), n2);
  EXPECT_EQ(s->GetNodeBody(0), body2);
  EXPECT_EQ(s->GetIndex(), 1);

  EXPECT_EQ(ProgError([&] { new mvkAngleAxis(j, "gamma", true); }),
            "ObjectInfo:дублирование имени" + std::string("gamma") + " для объекта " + FullName(j));
}

// The state record: flags, then the node states of an enabled and active joint.
TEST_F(JointBase, StateRecordRoundTrip) {
  IAtom a(1.0, {1.0, 1.0, 1.0}), b(1.0, {1.0, 1.0, 1.0});
  j->SetupState();
  j->Node(0).atom = &a;
  j->Node(1).atom = &b;
  j->Node(1).local = trans(vector3(0.25, -0.5, 1.0), REPundo(0.1, 0.2, 0.3));
  j->Node(1).reaction = strength({1.0, 2.0, 3.0}, {4.0, 5.0, 6.0});
  MemStream frame;
  frame.Reserve(FilePos(4096));
  ASSERT_TRUE(j->Write(frame));
  EXPECT_EQ(frame.GetLength(), 4 + 4 + 2 * 264 + 4);

  TwoBodyJoint* k = Make<TwoBodyJoint>(root, "k");
  k->SetupState();
  ASSERT_TRUE(frame.SetPos(FilePos(0)));
  ASSERT_TRUE(k->Read(frame));
  EXPECT_TRUE(IsEqual(k->Node(1).local.origin, j->Node(1).local.origin, 0.0));
  EXPECT_EQ(k->Node(1).reaction.moment.z, 6.0);
  EXPECT_TRUE(sent.empty());

  // A frozen joint writes its flags alone; reading that frame freezes an active joint (6036).
  j->SetActive(false);
  sent.clear();
  MemStream frozen;
  frozen.Reserve(FilePos(64));
  ASSERT_TRUE(j->Write(frozen));
  EXPECT_EQ(frozen.GetLength(), 4);
  ASSERT_TRUE(frozen.SetPos(FilePos(0)));
  ASSERT_TRUE(k->Read(frozen));
  EXPECT_FALSE(k->IsElementActive());
  EXPECT_EQ(sent, (std::vector<std::pair<UINT, mvkPassport*>>{{6036u, k}}));
}

TEST_F(JointBase, ReadingADisabledFrame) {
  j->SetupState();
  MemStream frame;
  frame.Reserve(FilePos(64));
  frame.WriteInt32(1);
  ASSERT_TRUE(frame.SetPos(FilePos(0)));
  ASSERT_TRUE(j->Read(frame));
  EXPECT_FALSE(j->IsEnabled());
  EXPECT_FALSE(j->IsDefined());
  ASSERT_EQ(sent.size(), 1u);
  // The same frame on a joint already disabled changes nothing and tells nobody.
  ASSERT_TRUE(frame.SetPos(FilePos(0)));
  ASSERT_TRUE(j->Read(frame));
  EXPECT_EQ(sent.size(), 1u);
  // A frame that cannot be read.
  MemStream empty;
  empty.Reserve(FilePos(16));
  EXPECT_FALSE(j->Read(empty));
}

// Deleting a joint through its constraint part destroys the whole object.
TEST_F(JointBase, DeletedThroughItsConstraintPart) {
  constraint* c = new TwoBodyJoint;
  delete c;
  SUCCEED();
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

TEST_F(JointBase, LabelShowsTheNameAtTheFirstNode) {
  ASSERT_EQ(j->GetPrimitives().GetCount(), 1);
  auto* label = dynamic_cast<mvkGeomText*>(j->GetPrimitives().At(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetOffsetX(), 20);
  EXPECT_EQ(label->GetOffsetY(), 10);
  // Before its first update the label carries colour word 1 and the plain line style.
  EXPECT_EQ(label->GetColor(), 1u);
  EXPECT_EQ(label->GetStyle(), 0);
  j->UpdatePrimitives();
  EXPECT_EQ(Utf8(label->GetText()), "j");
  EXPECT_TRUE(IsEqual(label->GetPosition(), vector3(), 0.0));
  auto* node = Make<mvkNodeConst>(j, nullptr, false, true);
  node->SetConstPlacement(trans(vector3(1.0, 2.0, 3.0)));
  j->SetNodeObject(0, node);
  j->UpdatePrimitives();
  EXPECT_TRUE(IsEqual(label->GetPosition(), node->GetWorldOrigin(), 0.0));
  EXPECT_TRUE(IsEqual(j->GetPosition(), {1.0, 2.0, 3.0}, 1e-15));

  // Inside a research a joint out of the computation shows no text.
  j->kvcFlags &= ~KVC_ENABLED;
  velto::kernel_link::SetResearchProbe([] { return true; });
  j->UpdatePrimitives();
  EXPECT_TRUE(label->GetText().IsEmpty());
  // Outside it the states are read again from the positions.
  velto::kernel_link::SetResearchProbe([] { return false; });
  j->UpdatePrimitives();
  EXPECT_TRUE(j->IsEnabled());
  EXPECT_EQ(Utf8(label->GetText()), "j");

  // A kind with no positions has no label.
  class NoPositions : public joint {
   public:
    NoPositions() : joint(2, 3, -3) {}
  } link;
  EXPECT_EQ(link.GetPrimitives().GetCount(), 0);
  link.UpdatePrimitives();
}

}  // namespace
}  // namespace velto::test
