// The project's side of a computation: fixation and its refusals, the choice of gravity, the model
// made from the project's bodies, a dynamics run through project::RunIntegration, and the reset.
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "model/Gravity.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <stdexcept>

using velto::test::DeskEntry;
using velto::test::DeskMessages;

namespace {

constexpr double kGravityRun = 9.80665;

// A body as the model builder sees it: mass, inertias and a start height.
class FallingBody : public mvkPassport {
 public:
  FallingBody(mvkPassport* owner, double z) : mvkPassport(112, 1, 0, -1, owner, false), z(z) {}
  double z;
  int resets = 0;
  void Reset() override { ++resets; }
};

class TestGravity : public mvkPassport, public GravityBase {
 public:
  explicit TestGravity(mvkPassport* owner) : mvkPassport(104, 197, 0, -1, owner, false) {}
  vector3& GetAcceleration(const vector3&, vector3& g) override { return g = vector3(0, 0, -kGravityRun); }
};

class ThrowingObject : public mvkPassport {
 public:
  explicit ThrowingObject(mvkPassport* owner) : mvkPassport(121, 7, 0, -1, owner, false) {}
  bool Fixation() override { throw std::runtime_error("broken"); }
};

// An object re-evaluated at every state: a variable, or one carrying the state-list flag.
class NotedObject : public mvkPassport {
 public:
  NotedObject(mvkPassport* owner, bool variable, std::int16_t flags)
      : mvkPassport(121, 7, 0, -1, owner, false), variable(variable) {
    AddFlags(flags);
  }
  bool IsVariable() override { return variable; }
  bool Verify() override {
    ++verified;
    return true;
  }
  bool variable;
  int verified = 0;
};

class ProjectRunTest : public velto::test::PassportTest {
 protected:
  void SetUp() override {
    PassportTest::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::kernel::GetModelBuilders().addBody = [](mvkGearModel& model, mvkPassport* body, bool ground) {
      trans T;
      T.origin = vector3(0, 0, static_cast<FallingBody*>(body)->z);
      if (ground) {
        model.SetGroundBody(body, T);
        return true;
      }
      return model.AddRigidAtom(body, 1.0, vector3(0.1, 0.1, 0.1), T) != nullptr;
    };
    ground = Add(new FallingBody(root, 0.0));
    prj->SetGround(ground);
  }
  void TearDown() override {
    PassportTest::TearDown();
    velto::kernel::GetModelBuilders().addBody = nullptr;
    velto::model::GetProjectServices().deleteModel = nullptr;
    velto::model::GetProjectServices().makeIntegrator = nullptr;
    velto::model::GetProjectServices().deleteIntegrator = nullptr;
  }
  template <class T>
  T* Add(T* obj) {
    prj->Add(obj);
    return obj;
  }
  std::vector<std::pair<int, int>> Codes() {
    std::vector<std::pair<int, int>> out;
    for (const DeskEntry& e : DeskMessages()) out.emplace_back(e.group, e.number);
    return out;
  }
  void ExpectEditing() {
    EXPECT_FALSE(prj->IsFixed());
    EXPECT_EQ(prj->GetModel(), nullptr);
    EXPECT_EQ(prj->GetBodyCount(), 0);
    EXPECT_EQ(prj->GetGravity(), nullptr);
  }

  velto::test::KernelStateGuard guard_;
  FallingBody* ground = nullptr;
};

}  // namespace

// Refusals: no ground (5200, 40), only the ground body (5200, 41), two gravity objects in the root
// (1800, 1), an object whose fixation throws (5600, 11); the project is left in editing each time.
TEST_F(ProjectRunTest, FixationRefusals) {
  prj->SetGround(nullptr);
  EXPECT_FALSE(prj->Fixation(false, true));
  EXPECT_EQ(Codes(), (std::vector<std::pair<int, int>>{{5200, 40}}));
  GetInfoDesk()->SetTop(0);
  prj->SetGround(ground);
  EXPECT_FALSE(prj->Fixation(false, true));
  EXPECT_EQ(Codes(), (std::vector<std::pair<int, int>>{{5200, 41}}));
  ExpectEditing();
  GetInfoDesk()->SetTop(0);

  Add(new FallingBody(root, 1.0));
  auto* g1 = Add(new TestGravity(root));
  auto* g2 = Add(new TestGravity(root));
  EXPECT_FALSE(prj->Fixation(false, true));
  EXPECT_EQ(Codes(), (std::vector<std::pair<int, int>>{{1800, 1}}));
  ExpectEditing();
  GetInfoDesk()->SetTop(0);
  prj->Remove(g2);
  EXPECT_TRUE(prj->CheckGravity());
  EXPECT_EQ(prj->GetGravity(), g1);
  prj->Remove(g1);

  auto* bad = Add(new ThrowingObject(root));
  const int resets = ground->resets;
  EXPECT_FALSE(prj->Fixation(false, true));
  ASSERT_EQ(Codes().size(), 1u);
  EXPECT_EQ(Codes()[0], std::make_pair(5600, 11));
  ExpectEditing();
  EXPECT_EQ(ground->resets, resets + 1) << "the reset ran over the objects";
  prj->Remove(bad);
}

// Fixation builds the model from the bodies (the ground gives no state) with the root's gravity, a
// dynamics run through the manager's integrator lands on the end time with the analytic free fall, and
// GearUndo returns to editing (twice is harmless).
TEST_F(ProjectRunTest, FixRunAndReset) {
  auto* body = Add(new FallingBody(root, 10.0));
  Add(new TestGravity(root));
  mgr->methodIndex = 1;
  mgr->initialStep = 0.01;
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(prj->Fixation(true, true));
  EXPECT_TRUE(prj->IsFixed());
  EXPECT_EQ(prj->GetRunState(), 2);
  mvkGearModel* model = prj->GetModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetAtomCount(), 1);
  EXPECT_EQ(model->FindAtom(ground), &model->GetGround());
  EXPECT_NE(model->GetGravity(), nullptr);
  ASSERT_TRUE(prj->RunIntegration(1, 1.0));
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 1.0);
  EXPECT_NEAR(model->FindAtom(body)->GetOrigin().z, 10.0 - 0.5 * kGravityRun, 1e-9);
  EXPECT_EQ(prj->GetRunState(), 4);
  // The integrator-step variable reads the manager's integrator while a run is on.
  velto::kernel_link::SetProgramState(2);
  EXPECT_NEAR(mgr->GetCurrentStep(), 0.01, 1e-12);
  velto::kernel_link::SetProgramState(0);
  // The constraint-error variables read the model's maxima (none without a model).
  double error = -1.0;
  EXPECT_TRUE(velto::kernel_link::GetModelProbes().positionErrorMax(&error));
  EXPECT_EQ(error, 0.0);
  // Whether they have values is told without computing them, and agrees with them.
  EXPECT_TRUE(velto::kernel_link::GetModelProbes().errorsDefined());

  EXPECT_TRUE(prj->GearUndo());
  EXPECT_FALSE(velto::kernel_link::GetModelProbes().velocityErrorMax(&error));
  EXPECT_FALSE(velto::kernel_link::GetModelProbes().errorsDefined());
  ExpectEditing();
  EXPECT_EQ(prj->GetRunState(), 0);
  EXPECT_TRUE(prj->GearUndo());
  ExpectEditing();
}

// Refused run settings: the integrator cannot be made (5200, 79) and the run does not start; a model
// marked for rebuilding cannot be made over.
TEST_F(ProjectRunTest, RefusedRunAndRebuildMark) {
  Add(new FallingBody(root, 1.0));
  mgr->methodIndex = 1;
  mgr->initialStep = 0.0;
  ASSERT_TRUE(prj->Fixation(false, true));
  EXPECT_EQ(Codes(), (std::vector<std::pair<int, int>>{{5200, 79}}));
  EXPECT_FALSE(prj->RunIntegration(1, 1.0));
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 0.0);
  prj->MarkModelForRebuild();
  EXPECT_EQ(velto::test::ProgError([&] { prj->MakeModel(); }), "project.MakeModel:модель необходимо удалить");
  prj->DeleteModel();
  EXPECT_FALSE(prj->IsModelMarkedForRebuild());
  EXPECT_TRUE(prj->MakeModel());
  prj->GearUndo();
}

// Fixation notes the objects re-evaluated at every state (variables, objects with the state-list flag)
// and files them, invisible ones included, in the variable-object list; other objects are not filed.
// The reset empties the lists and verifies every object that was on them.
TEST_F(ProjectRunTest, VariableObjectsAreListedAtFixation) {
  Add(new FallingBody(root, 1.0));
  auto* variable = Add(new NotedObject(root, true, 0));
  auto* flagged = Add(new NotedObject(root, false, 0x400));
  auto* plain = Add(new NotedObject(root, false, 0));
  ASSERT_TRUE(prj->Fixation(false, true));
  EXPECT_EQ(prj->GetVariableObjects(), (std::vector<mvkPassport*>{variable, flagged}));
  EXPECT_TRUE(prj->GetStateObjects().empty());
  ASSERT_TRUE(prj->GearUndo());
  EXPECT_TRUE(prj->GetVariableObjects().empty());
  EXPECT_EQ(variable->verified, 1);
  EXPECT_EQ(flagged->verified, 1);
  EXPECT_EQ(plain->verified, 0);
}
