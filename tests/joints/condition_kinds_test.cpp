// The condition kinds through the project's assembly: velocity conditions reached on free bodies,
// fixations that carry a body along at the levels they name, the checks with their desk messages, and
// the condition's list element.
#include "files/ProjectManager.h"
#include "kernel/Atoms.h"
#include "kernel/Condition.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "model/catalogue/Factory.h"
#include "elements/joints/Conditions.h"
#include "elements/joints/JointMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class ConditionKinds : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    for (const std::string& c : velto::joints::ConditionMakerClasses())
      makers.Use(c, velto::model::GetClassMaker(c));
    velto::sensors::InstallSensorMakers();
    for (const std::string& c : velto::sensors::SensorMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
  }
  void TearDown() override {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    BodyProjectFixture::TearDown();
  }
  project* Open(const std::string& text) {
    m = OpenText(text);
    return m ? m->GetProject() : nullptr;
  }
  mvkPassport* Find(const char* name) { return m->GetRoot()->FindChild(name); }
  body* B(const char* name) { return AsBody(Find(name)); }
  IAtom* A(const char* name) { return B(name)->GetAtom(); }
  bool HasMessage(int group, int number) {
    InfoDesk* desk = GetInfoDesk();
    for (int i = 0; i < desk->GetCount(); ++i)
      if (desk->GetPending(i).group == group && desk->GetPending(i).number == number) return true;
    return false;
  }

  velto::test::KernelStateGuard guard;
  manager* m = nullptr;
};

// Ground, and two free boxes of 2 kg and 1 kg; the second box's mass centre lies 0.3 m off its body
// frame's origin.
const char* const kTwoFreeBodies =
    "body g=body(  );\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
    "vector ez=vector( 0 [m], 0 [m], 1 [m] );\n"
    "set ground = g;\n"
    "body a=body(  );\n"
    "point pa=point( 1 [m], 0 [m], 0 [m] );\n"
    "node na=node( pa, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid sa=box( na, 0.1 [m], 0.1 [m], 0.1 [m], mass = 2 [kg] );\n"
    "body a < ( pa, na, sa );\n"
    "body r=body(  );\n"
    "point pr=point( 0 [m], 2.3 [m], 0 [m] );\n"
    "node nr=node( pr, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid sr=box( nr, 0.2 [m], 0.1 [m], 0.1 [m], mass = 1 [kg] );\n"
    "body r < ( pr, nr, sr );\n";

// A translational velocity of 2 m/s along x at the first box's centre, and an angular velocity of
// 3 rad/s about z for the second: after the assembly the first box moves at 2 m/s without turning
// (kinetic energy ½mv² = 4 J), the second turns at 3 rad/s about an axis through its mass centre (which
// stays at rest); both conditions are switched off once they took part.
TEST_F(ConditionKinds, VelocityConditionsAreReachedAndSwitchedOff) {
  project* p = Open(std::string(kTwoFreeBodies) +
                    "condition tv=transVelocity( g, ex, a, pa, 2 [m/s] );\n"
                    "condition rv=rotVelocity( g, ez, r, 3 [rad/s] );\n");
  ASSERT_NE(p, nullptr);
  auto* tv = dynamic_cast<mvkConditionTransV*>(Find("tv"));
  auto* rv = dynamic_cast<mvkConditionRotV*>(Find("rv"));
  ASSERT_TRUE(tv && rv);
  EXPECT_DOUBLE_EQ(tv->GetTarget(), 2.0);
  EXPECT_EQ(tv->GetTargetMode(), 1);
  ASSERT_TRUE(p->Fixation(true, true)) << Desk();
  EXPECT_EQ(p->GetRunState(), 2);
  ASSERT_EQ(p->GetConditionCount(), 2);

  IAtom* a = A("a");
  const vector3 va = a->GetVelocity();
  EXPECT_NEAR(va.x, 2.0, 1e-9);
  EXPECT_NEAR(va.y, 0.0, 1e-9);
  EXPECT_NEAR(va.z, 0.0, 1e-9);
  EXPECT_LE(EuclidNorm(a->GetOmega()), 1e-9);
  EXPECT_NEAR(0.5 * 2.0 * VxV(va, va), 4.0, 1e-8);

  IAtom* r = A("r");
  EXPECT_NEAR(r->GetOmega().z, 3.0, 1e-9);
  EXPECT_NEAR(r->GetOmega().x, 0.0, 1e-9);
  EXPECT_NEAR(r->GetOmega().y, 0.0, 1e-9);
  // The atom's origin is the mass centre: at rest.
  EXPECT_NEAR(EuclidNorm(r->GetOrigin() - vector3(0, 2.3, 0)), 0.0, 1e-9);
  EXPECT_LE(EuclidNorm(r->GetVelocity()), 1e-9);

  for (mvkCondition* c : {static_cast<mvkCondition*>(tv), static_cast<mvkCondition*>(rv)}) {
    EXPECT_FALSE(c->IsOn());
    EXPECT_FALSE(c->IsEnabled());
    // Off, the condition reports the present speed instead of its target.
    double now = 0.0;
    EXPECT_TRUE(c->GetValue(0, now));
    EXPECT_NEAR(now, c == tv ? 2.0 : 3.0, 1e-9);
  }
}

// Two boxes of 1 kg at x = ∓0.5 m on a translational joint along x, the first driven at 1 m/s along x at
// the midpoint. The joint lets the second stay behind; a fixation of both bodies (or of the joint) at
// the velocity level carries it along, a fixation of the positions alone does not.
TEST_F(ConditionKinds, FixationsHoldBodiesTogetherAtTheirLevels) {
  const std::string base =
      "body g=body(  );\n"
      "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
      "set ground = g;\n"
      "point m=point( 0 [m], 0 [m], 0 [m] );\n"
      "body b1=body(  );\n"
      "point p1=point( -0.5 [m], 0 [m], 0 [m] );\n"
      "node n1=node( p1, 0 [rad], 0 [rad], 0 [rad] );\n"
      "solid s1=box( n1, 0.1 [m], 0.1 [m], 0.1 [m], mass = 1 [kg] );\n"
      "body b1 < ( p1, n1, s1 );\n"
      "body b2=body(  );\n"
      "point p2=point( 0.5 [m], 0 [m], 0 [m] );\n"
      "node n2=node( p2, 0 [rad], 0 [rad], 0 [rad] );\n"
      "solid s2=box( n2, 0.1 [m], 0.1 [m], 0.1 [m], mass = 1 [kg] );\n"
      "body b2 < ( p2, n2, s2 );\n"
      "joint j=translational( b1, b2, m, ex );\n"
      "condition drive=transVelocity( g, ex, b1, m, 1 [m/s] );\n";
  const struct {
    const char* fixation;
    double second;  // the second box's speed along x
  } cases[] = {
      {"", 0.0},
      {"condition fix=bodiesFixation( list( b1, b2 ) );\n", 1.0},
      {"condition fix=bodiesFixation( list( b1, b2 ), conditionType = velocity: );\n", 1.0},
      {"condition fix=bodiesFixation( list( b1, b2 ), conditionType = position: );\n", 0.0},
      {"condition fix=jointFixation( j );\n", 1.0},
      {"condition fix=jointFixation( j, conditionType = position: );\n", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixation);
    project* p = Open(base + c.fixation);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Fixation(true, true)) << Desk();
    EXPECT_NEAR(A("b2")->GetVelocity().x, c.second, 1e-9);
    EXPECT_LE(EuclidNorm(A("b1")->GetOmega()), 1e-9);
    // The drive holds whatever it carries: the midpoint of b1 moves at 1 m/s along x.
    if (c.second == 1.0) { EXPECT_NEAR(A("b1")->GetVelocity().x, 1.0, 1e-9); }
    // No joint of the fixation is left, and the positions did not move.
    if (auto* fix = dynamic_cast<mvkCondition*>(Find("fix"))) {
      EXPECT_EQ(fix->GetRigidJoint(), nullptr);
      EXPECT_FALSE(fix->IsOn());
    }
    EXPECT_NEAR(EuclidNorm(A("b2")->GetOrigin() - vector3(0.5, 0, 0)), 0.0, 1e-9);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

}  // namespace

namespace {

// A measured variable held at a value: the angle of a pendulum's hinge brought to 0.5 rad from its
// design pose. The bob's centre lies 1 m from the axis, so it ends at (cos 0.5, sin 0.5, 0); the
// condition is switched off afterwards and the hinge reads 0.5 rad.
TEST_F(ConditionKinds, SensorConditionBringsAHingeToItsAngle) {
  project* p = Open(
      "body g=body(  );\n"
      "vector ez=vector( 0 [m], 0 [m], 1 [m] );\n"
      "set ground = g;\n"
      "point o=point( 0 [m], 0 [m], 0 [m] );\n"
      "body b=body(  );\n"
      "point pb=point( 1 [m], 0 [m], 0 [m] );\n"
      "node nb=node( pb, 0 [rad], 0 [rad], 0 [rad] );\n"
      "solid sb=box( nb, 0.1 [m], 0.1 [m], 0.1 [m], mass = 1 [kg] );\n"
      "body b < ( pb, nb, sb );\n"
      "joint j=rotational( g, b, o, ez );\n"
      "condition cg=sensorValue( j.gamma, 0.5 [rad] );\n");
  ASSERT_NE(p, nullptr);
  auto* cg = dynamic_cast<mvkSensorCondition*>(Find("cg"));
  ASSERT_NE(cg, nullptr);
  EXPECT_DOUBLE_EQ(cg->GetTarget(), 0.5);
  ASSERT_TRUE(p->Fixation(true, true)) << Desk();
  EXPECT_EQ(cg->GetLevel(), 2);
  EXPECT_FALSE(cg->IsOn());
  const vector3 at = A("b")->GetOrigin();
  EXPECT_NEAR(at.x, std::cos(0.5), 1e-7);
  EXPECT_NEAR(at.y, std::sin(0.5), 1e-7);
  EXPECT_NEAR(at.z, 0.0, 1e-9);
  double gamma = 0.0;
  ASSERT_TRUE(cg->GetValueByAtom(0, gamma));
  EXPECT_NEAR(gamma, 0.5, 1e-7);
}

}  // namespace

namespace {

// Every kind through the text form and the binary project: kinds, targets, fixation modes and the "work"
// switch come back as written (a condition with "work" off is off after fixation, the others on).
TEST_F(ConditionKinds, KindsSurviveTextAndBinaryProjects) {
  velto::test::WriteFile(dir / "conditions.vlr",
                         std::string(kTwoFreeBodies) +
                             "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                             "joint j=rotational( g, a, o, ez );\n"
                             "condition cs=sensorValue( j.gamma, 0.25 [rad] );\n"
                             "condition ct=transVelocity( g, ex, a, pa, 2 [m/s] );\n"
                             "condition cr=rotVelocity( g, ez, r, 3 [rad/s], work = off: );\n"
                             "condition cb=bodiesFixation( list( a, r ), conditionType = position: );\n"
                             "condition cj=jointFixation( j, conditionType = velocity: );\n");
  const char* const names[] = {"cs", "ct", "cr", "cb", "cj"};
  const struct {
    int subtype;
    double target;
    int mode;  // fixations
    bool on;
  } expected[] = {{255, 0.25, 0, true}, {258, 2.0, 0, true}, {259, 3.0, 0, false}, {257, 0, 79, true},
                  {256, 0, 80, true}};
  manager* opened = BodyProjectFixture::Open("conditions.vlr");
  for (const char* file : {"", "copy.vlr", "copy.vbp"}) {
    SCOPED_TRACE(file);
    if (*file) {
      opened->SetFileName(Path(file));
      ASSERT_TRUE(opened->Save());
      ASSERT_TRUE(opened->Close(false));
      CloseManager(opened);
      opened = BodyProjectFixture::Open(file);
    }
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(names[i]);
      auto* c = dynamic_cast<mvkCondition*>(opened->GetRoot()->FindChild(names[i]));
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->GetSubtype(), expected[i].subtype);
      EXPECT_DOUBLE_EQ(c->GetTarget(), expected[i].target);
      if (auto* fix = dynamic_cast<mvkConditionBody*>(c)) { EXPECT_EQ(fix->GetMode(), expected[i].mode); }
    }
  }
  m = opened;
  ASSERT_TRUE(m->GetProject()->Fixation(false, true)) << Desk();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(dynamic_cast<mvkCondition*>(Find(names[i]))->IsOn(), expected[i].on) << names[i];
}

}  // namespace

namespace {

// The stepwise approach of a velocity condition starts from the present speed and adds equal steps: in
// 4 steps from rest to 2 m/s the box passes 2/3 and 4/3 m/s and ends at 2 m/s.
TEST_F(ConditionKinds, VelocityConditionIsApproachedInSteps) {
  project* p = Open(std::string(kTwoFreeBodies) + "condition tv=transVelocity( g, ex, a, pa, 2 [m/s] );\n");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Fixation(false, true)) << Desk();
  auto* tv = dynamic_cast<mvkCondition*>(Find("tv"));
  ASSERT_TRUE(tv && tv->IsOn());
  std::vector<double> speeds;
  velto::kernel::GetKernelShell().sendAll = [&](UINT msg, WPARAM, LPARAM) {
    if (msg == 6033) speeds.push_back(A("a")->GetVelocity().x);
  };
  ASSERT_TRUE(p->AssembleInSteps(4)) << Desk();
  ASSERT_EQ(speeds.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(speeds[k], 2.0 * (k + 1) / 3, 1e-9) << k;
}

}  // namespace

namespace {

// Sensors of either level held at a value: a velocity sensor (the box's speed along x) and a position
// sensor measured from a point on no body (the box's distance along x from the origin). The box takes
// the value at the sensor's level and nothing else changes.
TEST_F(ConditionKinds, SensorConditionsActAtTheirSensorsLevel) {
  const struct {
    const char* text;
    int level;
    vector3 origin, velocity;  // of the box
  } cases[] = {
      {"sensor v=transVelocity( g, ex, a, pa );\ncondition c=sensorValue( v, 1.5 [m/s] );\n", 3, vector3(1, 0, 0),
       vector3(1.5, 0, 0)},
      {"point o=point( 0 [m], 0 [m], 0 [m] );\nsensor d=displacement( o, pa, ex );\n"
       "condition c=sensorValue( d, 1.3 [m] );\n",
       2, vector3(1.3, 0, 0), vector3()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    project* p = Open(std::string(kTwoFreeBodies) + c.text);
    ASSERT_NE(p, nullptr);
    auto* condition = dynamic_cast<mvkSensorCondition*>(Find("c"));
    ASSERT_NE(condition, nullptr);
    ASSERT_TRUE(p->Fixation(true, true)) << Desk();
    EXPECT_EQ(condition->GetLevel(), c.level);
    EXPECT_NEAR(EuclidNorm(A("a")->GetOrigin() - c.origin), 0.0, 1e-9);
    EXPECT_NEAR(EuclidNorm(A("a")->GetVelocity() - c.velocity), 0.0, 1e-9);
    EXPECT_LE(EuclidNorm(A("a")->GetOmega()), 1e-9);
    EXPECT_FALSE(condition->IsOn());
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

}  // namespace

namespace {

// The checks of the kinds as the project reads them, each with its desk message.
TEST_F(ConditionKinds, ChecksReportTheirDeskMessages) {
  const struct {
    const char* condition;
    std::pair<int, int> message;  // {0, 0}: accepted
  } cases[] = {
      {"condition c=bodiesFixation( list( a ) );\n", {1900, 2}},
      {"condition c=bodiesFixation( list( a, r ) );\n", {0, 0}},
      {"condition c=transVelocity( a, ex, a, pa, 1 [m/s] );\n", {1900, 8}},
      {"condition c=transVelocity( g, ex, a, pa, 1 [m] );\n", {5500, 14}},
      {"condition c=rotVelocity( g, ez, r, 1 [m/s] );\n", {5500, 15}},
      {"condition c=rotVelocity( g, ez, r, 1 [rad/s] );\n", {0, 0}},
      {"sensor v=transVelocity( g, ex, a, pa );\ncondition c=sensorValue( v, 1 [m] );\n", {1900, 1}},
      {"sensor w=transAcceleration( g, ex, a, pa );\ncondition c=sensorValue( w, 1 );\n", {1900, 0}},
      {"sensor v=transVelocity( g, ex, a, pa );\ncondition c=sensorValue( 2 * v, 1 [m/s] );\n", {1900, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    GetInfoDesk()->SetTop(0);
    manager* opened = NewManager();
    velto::test::WriteFile(dir / "model.vlr", std::string(kTwoFreeBodies) + c.condition);
    opened->Open(Path("model.vlr"), false, false);
    if (c.message.first == 0)
      EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << Desk();
    else
      EXPECT_TRUE(HasMessage(c.message.first, c.message.second)) << Desk();
    CloseManager(opened);
  }
}

}  // namespace

namespace {

// The list element of a condition: made once on request, right after its condition in the project,
// named with it, refusing a condition that holds a value, and removed with its condition. A fixation
// installs one rigid joint however often it is asked, and removing none is no failure.
TEST_F(ConditionKinds, ElementAndRigidJointFollowTheirCondition) {
  project* p = Open(std::string(kTwoFreeBodies) + "condition fix=bodiesFixation( list( a, r ) );\n" +
                    "condition tv=transVelocity( g, ex, a, pa, 2 [m/s] );\n");
  ASSERT_NE(p, nullptr);
  auto* fix = dynamic_cast<mvkConditionBody*>(Find("fix"));
  auto* tv = dynamic_cast<mvkCondition*>(Find("tv"));
  ASSERT_TRUE(fix && tv);
  EXPECT_EQ(fix->CastTo(0), fix);
  EXPECT_EQ(fix->CastTo(103), nullptr);
  mvkPassport* element = fix->CastTo(14);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(fix->CastTo(14), element);
  EXPECT_EQ(element->GetType(false), 14);
  EXPECT_EQ(element->GetSubtype(), 3);
  EXPECT_EQ(element->GetParam(0), fix);
  EXPECT_TRUE(element->IsInProject());
  EXPECT_TRUE(element->IsFlag4());  // a system object
  EXPECT_EQ(element->GetNameIndex(), fix->GetNameIndex());
  fix->SetNameIndex(fix->GetNameIndex() + 7);
  EXPECT_EQ(element->GetNameIndex(), fix->GetNameIndex());
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(element->Verify());
  EXPECT_FALSE(tv->CastTo(14)->Verify());
  EXPECT_TRUE(HasMessage(3000, 33));

  EXPECT_TRUE(fix->UndoRigidConstraint());
  ASSERT_TRUE(fix->DoRigidConstraint());
  RigidJoint* joint = fix->GetRigidJoint();
  ASSERT_NE(joint, nullptr);
  EXPECT_TRUE(fix->DoRigidConstraint());
  EXPECT_EQ(fix->GetRigidJoint(), joint);
  EXPECT_TRUE(p->IsModelMarkedForRebuild() || p->GetModel() == nullptr);
  EXPECT_TRUE(fix->UndoRigidConstraint());
  EXPECT_EQ(fix->GetRigidJoint(), nullptr);
  EXPECT_TRUE(fix->UndoRigidConstraint());

  // Deleting the condition takes its element along quietly, and only the condition's own name.
  std::vector<kvstring> reported;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { reported.push_back(r.text); });
  mvkTableName* names = m->GetRoot()->GetTableObject();
  const int namesBefore = names->GetCount();
  p->Remove(fix);
  velto::SetErrorBoxHandler(nullptr);
  EXPECT_FALSE(mvkPassport::IsLiveObject(element));
  EXPECT_TRUE(reported.empty()) << reported.front().str();
  EXPECT_EQ(names->Find("fix"), -1);
  EXPECT_EQ(names->GetCount(), namesBefore - 1);
  EXPECT_NE(names->Find("tv"), -1);
}

// The wheel condition stands only on a tire; the base operations a kind leaves alone are programming
// errors naming themselves.
TEST_F(ConditionKinds, WheelConditionNeedsATireAndBaseOperationsAreProgrammingErrors) {
  project* p = Open(kTwoFreeBodies);
  ASSERT_NE(p, nullptr);
  mvkConditionWheelNoSlip wheel;
  wheel.SetParameter(0, B("a"), false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(wheel.Build());
  EXPECT_TRUE(HasMessage(1900, 4));
  wheel.SetParameter(0, nullptr, false);
  // Without a contact the condition brings no rows.
  EXPECT_FALSE(wheel.HasValueAtLevel(1));

  mvkConditionBody fix;
  double v = 0.0;
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { fix.SetValue(0, 1.0); }, "mvkCondition::SetValue() - вызов непереопределенной функции"},
      {[&] { fix.GetValue(0, v); }, "mvkCondition::GetValue() - вызов непереопределенной функции"},
      {[&] { fix.GetValueByAtom(0, v); }, "mvkCondition::GetValueByAtom() - вызов непереопределенной функции"},
      {[&] { fix.GetValueUnits(0); }, "mvkCondition::GetValueUnits() - вызов непереопределенной функции"},
      {[&] { fix.DoBefore(); }, "mvkCondition::DoBefore()"},
      {[&] { fix.DoAfter(); }, "mvkCondition::DoAfter()"},
  };
  for (const auto& [call, text] : cases) {
    try {
      call();
      ADD_FAILURE() << text;
    } catch (const VeltoProgException& e) {
      EXPECT_EQ(e.Text(), kvstring::FromUtf8(text));
    }
  }
}

}  // namespace
