// The initial-state assembly through the project's own path: a slider–crank read from its text form,
// fixed with assembly (project::Fixation), its bodies then moved off the constraints in the model and
// assembled again (project::EnsureAssembled → AssemblePosition), read back through the bodies.
//
// Crank r = 0.1 m held at φ = 60° by a rigid joint to the ground, a massless rod l = 0.4 m (sphere-sphere
// joint) from the crank pin to the slider, the slider on a translational joint along x: the only pose is
// x = r cos φ + √(l² − r² sin² φ) = 0.4405125 m, and the only velocity zero.
#include "files/ProjectManager.h"
#include "kernel/Atoms.h"
#include "kernel/Condition.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/Conditions.h"
#include "elements/joints/JointMakers.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const double kX = 0.05 + std::sqrt(0.16 - 0.0075);  // 0.4405125 m

const char* const kSliderCrank =
    "body g=body(  );\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
    "set ground = g;\n"
    "body crank=body(  );\n"
    "point c=point( 0.025 [m], 0.04330127018922193 [m], 0 [m] );\n"
    "node nc=node( c, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid cb=box( nc, 0.1 [m], 0.02 [m], 0.02 [m], mass = 1 [kg] );\n"
    "body crank < ( c, nc, cb );\n"
    "point pin=point( 0.05 [m], 0.08660254037844386 [m], 0 [m] );\n"
    "body slider=body(  );\n"
    "point s=point( 0.44051248379533271 [m], 0 [m], 0 [m] );\n"
    "node ns=node( s, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid sb=box( ns, 0.05 [m], 0.05 [m], 0.05 [m], mass = 0.5 [kg] );\n"
    "body slider < ( s, ns, sb );\n"
    "joint fix=rigid( list( g, crank ) );\n"
    "joint rod=sphericalSpherical( crank, pin, slider, s );\n"
    "joint guide=translational( g, slider, s, ex );\n";

class ProjectAssembly : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    for (const std::string& c : velto::joints::ConditionMakerClasses())
      makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
  }
  void TearDown() override {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    BodyProjectFixture::TearDown();
  }
  project* Open(const std::string& text) {
    m = OpenText(text);
    return m->GetProject();
  }
  body* B(const char* name) { return AsBody(m->GetRoot()->FindChild(name)); }
  IAtom* A(const char* name) { return GetIAtom(B(name)->GetModelLink()); }

  velto::test::KernelStateGuard guard;
  manager* m = nullptr;
};

// Fixed with assembly from the consistent design pose, then the slider moved 0.05 m along and 0.01 m
// across its guide, turned and set moving: the assembly brings it back to x = 0.4405125 m at rest.
TEST_F(ProjectAssembly, SliderCrankAssemblesToTheClosedFormPose) {
  project* p = Open(kSliderCrank);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Fixation(true, true)) << GetInfoDesk()->GetCount();
  EXPECT_EQ(p->GetRunState(), 2);
  IAtom* slider = A("slider");
  ASSERT_NE(slider, nullptr);
  // The slider's body frame is the global one at the start; its atom sits at the box centre.
  EXPECT_NEAR(slider->GetOrigin().x, kX, 1e-9);

  slider->SetPosition(slider->GetOrigin() + vector3(0.05, 0.01, -0.005), quaternion(0.99, 0.05, 0.1, 0.02));
  slider->SetVelocity(vector3(0.3, -0.2, 0.1), vector3(1, 0, 2));
  p->SetRunState(0);
  const int messages = GetInfoDesk()->GetCount();
  ASSERT_TRUE(p->EnsureAssembled());
  EXPECT_EQ(GetInfoDesk()->GetCount(), messages);
  EXPECT_EQ(p->GetRunState(), 2);
  const vector3 at = slider->GetOrigin();
  EXPECT_NEAR(at.x, kX, 1e-6);
  EXPECT_NEAR(at.y, 0.0, 1e-6);
  EXPECT_NEAR(at.z, 0.0, 1e-6);
  // The body took the assembled pose: its frame carries the box centre to the atom's origin.
  const trans& frame = *B("slider")->GetTrans();
  EXPECT_NEAR(EuclidNorm(frame.origin + MxV(frame.rotation, vector3(kX, 0, 0)) - at), 0.0, 1e-9);
  EXPECT_LE(EuclidNorm(slider->GetVelocity()), 1e-9);
  EXPECT_LE(EuclidNorm(slider->GetOmega()), 1e-9);
  EXPECT_NEAR(EuclidNorm(A("crank")->GetOrigin() - vector3(0.025, 0.04330127018922193, 0)), 0.0, 1e-9);
  // Nothing more to do once assembled.
  EXPECT_TRUE(p->EnsureAssembled());
}

std::pair<int, int> Message(int i) {
  const InfoDesk::Pending m = GetInfoDesk()->GetPending(i);
  return {m.group, m.number};
}

// A ball between the crank and the slider that wants the slider 0.3 m off its guide: no pose meets it.
std::unique_ptr<velto::test::PairElement> Lift(IAtom* crank, IAtom* slider) {
  auto lift = velto::test::MakeBall(crank, slider, slider->GetOrigin());
  lift->pos = [](velto::test::PairElement& c) {
    PointPosError(c, 0, 0, 1);
    c.posErrors.v[2] -= 0.3;
  };
  lift->kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS;
  return lift;
}

// The unreachable row in the model: a strict assembly asks the precision question. Refused, the
// assembly fails with (5200, 6) and no results. Accepted ("go on"), the missed positions are taken and
// the assembly goes on to the velocities; the evaluation of the assembled state then meets the
// contradictory rows ((5200, 73)), not the position failure.
TEST_F(ProjectAssembly, StrictAssemblyAsksThePrecisionQuestion) {
  project* p = Open(kSliderCrank);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Fixation(true, true));
  auto lift = Lift(A("crank"), A("slider"));
  p->GetModel()->AddElement(lift.get());
  for (const bool refuse : {true, false}) {
    int asked = 0;
    velto::kernel::GetKernelShell().askPositionPrecision = [&](const AssemblyResult& r) {
      ++asked;
      EXPECT_GT(r.maxErrorA, 1e-3);
      return refuse;
    };
    p->SetRunState(0);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(p->EnsureAssembled());
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(GetInfoDesk()->GetCount(), 1);
    EXPECT_EQ(Message(0), std::make_pair(5200, refuse ? 6 : 73));
  }
  p->GetModel()->RemoveElement(lift.get());
}

// The same row in every model the project makes: the direct attempt fails (not strict: no question),
// its messages are dropped, 6031 is broadcast once, the staged attempts of 16 … 512 steps fail in turn
// (each asks the question once), and fixation ends with (5200, 42) and the project in editing.
TEST_F(ProjectAssembly, UnreachableStartFailsAfterSixStagedAttempts) {
  std::vector<std::unique_ptr<velto::test::PairElement>> lifts;
  auto& builders = velto::kernel::GetModelBuilders();
  const auto addBody = builders.addBody;
  builders.addBody = [&](mvkGearModel& model, mvkPassport* b, bool ground) {
    if (!addBody(model, b, ground)) return false;
    if (b->GetName() == kvstring("slider")) {
      lifts.push_back(Lift(GetIAtom(model.FindAtom(B("crank"))), GetIAtom(model.FindAtom(b))));
      model.AddElement(lifts.back().get());
    }
    return true;
  };
  int asked = 0;
  std::vector<UINT> sent;
  velto::kernel::GetKernelShell().askPositionPrecision = [&](const AssemblyResult&) { return ++asked > 0; };
  velto::kernel::GetKernelShell().sendAll = [&](UINT msg, WPARAM, LPARAM) { sent.push_back(msg); };
  project* p = Open(kSliderCrank);
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->Fixation(true, true));
  builders.addBody = addBody;
  EXPECT_EQ(asked, 6);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 6031u), 1);
  // The last attempt's message and the fixation's own stay queued.
  ASSERT_EQ(GetInfoDesk()->GetCount(), 2);
  EXPECT_EQ(Message(0), std::make_pair(5200, 6));
  EXPECT_EQ(Message(1), std::make_pair(5200, 42));
  EXPECT_FALSE(p->IsFixed());
  EXPECT_EQ(p->GetModel(), nullptr);
  EXPECT_EQ(p->GetBodyCount(), 0);
}

// A one-value condition without rows of its own that records the values the stepwise approach gives it
// and answers the last of them as its present value (as a satisfied condition would).
class RecordingCondition : public mvkCondition {
 public:
  RecordingCondition(double now, double target, int mode) : mvkCondition(255, 0), now(now) {
    SetTarget(target, mode, nullptr);
  }
  std::int16_t GetValueCount() override { return 1; }
  bool GetValueByAtom(int, double& out) override {
    out = now;
    return true;
  }
  void SetValue(int, double v) override {
    now = v;
    given.push_back(v);
  }
  double now;
  std::vector<double> given;
};

// A condition that is on takes part and is switched off after the assembly; the stepwise approach in
// n = 16 steps from c = 0.2 gives c + k·(t − c)/15 for an absolute target t = 1 (reached exactly at the
// last step) and c + k·t/15 for a total change, broadcasting 6033 with k after each step.
TEST_F(ProjectAssembly, ConditionsTakePartAndApproachTheirTargetsInSteps) {
  project* p = Open(kSliderCrank);
  ASSERT_NE(p, nullptr);
  auto* absolute = new RecordingCondition(0.2, 1.0, 1);
  auto* change = new RecordingCondition(0.2, 1.0, 0);
  p->InsertAfter(m->GetRoot()->FindChild("guide"), absolute);
  p->InsertAfter(absolute, change);
  ASSERT_TRUE(p->Fixation(true, true));
  ASSERT_EQ(p->GetConditionCount(), 2);
  EXPECT_FALSE(absolute->IsOn());
  EXPECT_FALSE(change->IsOn());
  EXPECT_FALSE(absolute->IsEnabled());
  EXPECT_TRUE(absolute->given.empty());  // the direct attempt sets no values

  std::vector<WPARAM> steps;
  velto::kernel::GetKernelShell().sendAll = [&](UINT msg, WPARAM k, LPARAM) {
    if (msg == 6033) steps.push_back(k);
  };
  absolute->SetOn(true);
  change->SetOn(true);
  ASSERT_TRUE(p->AssembleInSteps(16));
  ASSERT_EQ(absolute->given.size(), 15u);
  ASSERT_EQ(change->given.size(), 15u);
  for (int k = 1; k <= 15; ++k) {
    EXPECT_NEAR(absolute->given[k - 1], 0.2 + k * 0.8 / 15, 1e-14) << k;
    EXPECT_NEAR(change->given[k - 1], 0.2 + k * 1.0 / 15, 1e-14) << k;
  }
  EXPECT_DOUBLE_EQ(absolute->given.back(), 1.0);
  ASSERT_EQ(steps.size(), 15u);
  EXPECT_EQ(steps.front(), 1u);
  EXPECT_EQ(steps.back(), 15u);
  // The approach leaves its conditions listed and on: the initial-state assembly switches them off.
  EXPECT_TRUE(absolute->IsOn());
  EXPECT_TRUE(absolute->IsEnabled());
}

// A value condition no pose can meet: the slider, held by the fixed crank, is to stand 0.2 m along its
// guide. The direct attempt fails quietly, 6031 is broadcast once, each staged attempt (16 … 512 steps)
// fails at its first step after asking the precision question once, and fixation ends with (5200, 6)
// and (5200, 42), the project back in editing and the condition switched off.
TEST_F(ProjectAssembly, UnreachableValueConditionFailsAfterSixStagedAttempts) {
  int asked = 0;
  std::vector<UINT> sent;
  std::vector<WPARAM> steps;
  velto::kernel::GetKernelShell().askPositionPrecision = [&](const AssemblyResult&) { return ++asked > 0; };
  velto::kernel::GetKernelShell().sendAll = [&](UINT msg, WPARAM k, LPARAM) {
    sent.push_back(msg);
    if (msg == 6033) steps.push_back(k);
  };
  project* p = Open(std::string(kSliderCrank) + "condition far=sensorValue( guide.s, 0.2 [m] );\n");
  ASSERT_NE(p, nullptr);
  auto* far = dynamic_cast<mvkSensorCondition*>(m->GetRoot()->FindChild("far"));
  ASSERT_NE(far, nullptr);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->Fixation(true, true));
  EXPECT_EQ(asked, 6);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 6031u), 1);
  EXPECT_TRUE(steps.empty());  // no step of any attempt succeeded
  ASSERT_EQ(GetInfoDesk()->GetCount(), 2);
  EXPECT_EQ(Message(0), std::make_pair(5200, 6));
  EXPECT_EQ(Message(1), std::make_pair(5200, 42));
  EXPECT_FALSE(p->IsFixed());
  EXPECT_EQ(p->GetModel(), nullptr);
  EXPECT_FALSE(far->IsOn());
}

}  // namespace
