// Prescribed motions and actuators in a project read from its text form: the older form converted at
// Build, the motion taking part in the project's assembly and run, and the kinds through the program's
// text and binary files; motions and conditions on a point that nothing carries once the ground body is
// gone.
#include "files/ProjectManager.h"
#include "kernel/Atoms.h"
#include "kernel/Condition.h"
#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "model/catalogue/Factory.h"
#include "elements/joints/Actuators.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/Motions.h"
#include "model/Gravity.h"
#include "elements/sensors/MotionSensors.h"
#include "desk/InfoDesk.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class MotionProject : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::model::InstallGravityMaker();
    makers.Use("GravityPar", velto::model::GetClassMaker("GravityPar"));
    velto::sensors::InstallSensorMakers();
    for (const std::string& c : velto::sensors::SensorMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
  }
  void TearDown() override {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    BodyProjectFixture::TearDown();
  }
  mvkPassport* Find(const char* name) { return m->GetRoot()->FindChild(name); }

  velto::test::KernelStateGuard guard;
  manager* m = nullptr;
};

// A bob 1 m from a hinge about z, an actuator about the hinge axis, and motions in the older form naming
// it: the ideal motion holds the hinge angle at 0.5 rad.
const char* const kProject =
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
    "actuator act=moment( g, o, ez, b, pb );\n"
    "actuator app=forcePP( g, o, b, pb );\n"
    "scalar c=0.5 [rad];\n"
    "motion mi=ideal( act, c, j.gamma, time );\n";

TEST_F(MotionProject, OlderFormIsConvertedAndHoldsTheAngle) {
  m = OpenText(kProject);
  ASSERT_NE(m, nullptr);
  auto* mi = dynamic_cast<IdealMotion*>(Find("mi"));
  ASSERT_NE(mi, nullptr);
  EXPECT_EQ(mi->GetSubtype(), 15);
  EXPECT_EQ(mi->GetLaw(), Find("c"));
  EXPECT_EQ(mi->GetDriven(), dynamic_cast<mvkBaseVariable*>(Find("j")->FindChild("gamma")));
  ASSERT_NE(dynamic_cast<ActuatorMoment*>(Find("act")), nullptr);
  ASSERT_NE(dynamic_cast<ActuatorForcePP*>(Find("app")), nullptr);

  // The project's assembly brings the bob to the motion's angle; the run keeps it there.
  GetInfoDesk()->SetTop(0);
  m->runDuration = 0.2;
  m->runCount = 4;
  const bool began = m->BeginResearch();
  ASSERT_TRUE(began);
  const vector3 at = AsBody(Find("b"))->GetAtom()->GetOrigin();
  EXPECT_NEAR(at.x, std::cos(0.5), 1e-7);
  EXPECT_NEAR(at.y, std::sin(0.5), 1e-7);
  ASSERT_TRUE(m->RunDynamics());
  EXPECT_NEAR(velto::kernel_link::GetModelTime(), 0.2, 1e-12);
  const vector3 end = AsBody(Find("b"))->GetAtom()->GetOrigin();
  EXPECT_NEAR(std::atan2(end.y, end.x), 0.5, 1e-6);
}

TEST_F(MotionProject, KindsSurviveTextAndBinaryProjects) {
  m = OpenText(std::string(kProject) +
               "scalar t1=0.1 [s];\nscalar t2=0.05 [s];\nscalar u=1 [rad];\n"
               "motion md=differential2( j.gamma, u, t1, t2, abs_Amax = 20 [rad/s2], rightLimit = 1.2 [rad] );\n");
  ASSERT_NE(m, nullptr);
  for (const char* file : {"copy.vlr", "copy.vbp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(Path(file));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    CloseManager(m);
    m = Open(file);
    ASSERT_NE(m, nullptr);
    auto* mi = dynamic_cast<IdealMotion*>(Find("mi"));
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->GetSubtype(), 15);
    EXPECT_EQ(mi->GetLaw(), Find("c"));
    auto* md = dynamic_cast<DifMotion*>(Find("md"));
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->GetSubtype(), 14);
    EXPECT_DOUBLE_EQ(md->GetAccelerationBound(), 20.0);
    for (const char* a : {"act", "app"}) {
      auto* act = dynamic_cast<Actuator*>(Find(a));
      ASSERT_NE(act, nullptr) << a;
      EXPECT_EQ(act->GetBody(0), Find("g")) << a;
      EXPECT_EQ(act->GetBody(1), Find("b")) << a;
    }
  }
  ASSERT_TRUE(m->GetProject()->Fixation(false, true));
  auto* md = dynamic_cast<DifMotion*>(Find("md"));
  EXPECT_DOUBLE_EQ(md->GetT1Squared(), 0.1 * 0.1);
  EXPECT_DOUBLE_EQ(md->GetUpperLimit(), 1.2);
}

}  // namespace

namespace {

// A 2 kg block on a slider along x, pulled back by gravity along −x and measured from the origin: held by
// an ideal motion at 0.5 m from its start at 0.2 m, the sensor reads the law and the block stands there
// through the run. The origin and the direction lie in the ground body or in no body (measured on the
// ground).
TEST_F(MotionProject, HoldsADisplacementAtItsLaw) {
  const std::string block =
      "body g=body(  );\nbody b=body(  );\n"
      "point c=point( 0.2 [m], 0 [m], 0 [m] );\n"
      "vector ax=vector( 1, 0, 0 );\nvector back=vector( -1, 0, 0 );\n"
      "gravity gr=parallel( back );\n"
      "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
      "body b < ( c, ball );\n"
      "set ground = g;\n"
      "joint slide=translational( g, b, c, ax );\n"
      "point o=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n";
  const std::string motion =
      "sensor sx=displacement( o, c, ex );\n"
      "scalar hold=0.5 [m];\n"
      "motion mh=ideal2( hold, sx, time );\n";
  for (const char* ground : {"body g < ( o, ex );\n", ""}) {
    SCOPED_TRACE(ground);
    m = OpenText(block + ground + motion);
    ASSERT_NE(m, nullptr);
    m->runDuration = 0.1;
    m->runCount = 5;
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(velto::test::DeskMessages());
    ASSERT_TRUE(m->RunDynamics());
    EXPECT_NEAR(velto::kernel_link::GetModelTime(), 0.1, 1e-12);
    double x = 0.0;
    ASSERT_TRUE(dynamic_cast<mvkBaseVariable*>(Find("sx"))->CalcValueDirect(&x));
    EXPECT_NEAR(x, 0.5, 1e-7);
    EXPECT_NEAR(AsBody(Find("b"))->GetAtom()->GetOrigin().x, 0.5, 1e-7);
    m->GetProject()->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

}  // namespace

namespace {

// A 2 kg block free under gravity along −x, measured from a point along a direction of the root assembly
// (on no body, so carried by the ground body). The ground body carries nothing else and can be deleted
// during the research; from then on nothing carries the measured point, and a motion or a condition on the
// sensor is refused with a message naming it instead of leaving the model unseen.
const std::string kFreeBlock =
    "body g=body(  );\nbody b=body(  );\n"
    "point c=point( 0.2 [m], 0 [m], 0 [m] );\n"
    "vector back=vector( -1, 0, 0 );\n"
    "gravity gr=parallel( back );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "body b < ( c, ball );\n"
    "set ground = g;\n"
    "point o=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n"
    "sensor sx=displacement( o, c, ex );\n";

TEST_F(MotionProject, MotionOnNoBodyWithoutAGroundIsRefusedAloud) {
  m = OpenText(kFreeBlock + "scalar hold=0.5 [m];\nmotion mh=ideal2( hold, sx, time );\n");
  ASSERT_NE(m, nullptr);
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(velto::test::DeskMessages());
  project* p = m->GetProject();
  EXPECT_NEAR(AsBody(Find("b"))->GetAtom()->GetOrigin().x, 0.5, 1e-7);
  ASSERT_TRUE(mvkPassport::DeleteObjectWithDependents(Find("g"), true, true));
  ASSERT_EQ(p->GetGround(), nullptr);
  auto* mh = dynamic_cast<motion*>(Find("mh"));
  ASSERT_NE(mh, nullptr);
  const std::vector<velto::test::DeskEntry> refused{{1400, 37, {"mh"}}};

  // The model made again, and the motion switched off and on again (as a reform does during a run).
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(p->ResetBodyPlacements());
  EXPECT_EQ(velto::test::DeskMessages(), refused);
  EXPECT_EQ(p->GetModel()->GetElementCount(), 0);
  ASSERT_TRUE(mh->SetActive(false));
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(mh->SetActive(true));
  EXPECT_EQ(velto::test::DeskMessages(), refused);
  EXPECT_EQ(p->GetModel()->GetElementCount(), 0);
}

TEST_F(MotionProject, ConditionOnNoBodyWithoutAGroundIsRefusedAloud) {
  m = OpenText(kFreeBlock + "condition far=sensorValue( sx, 0.3 [m] );\n");
  ASSERT_NE(m, nullptr);
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(velto::test::DeskMessages());
  project* p = m->GetProject();
  EXPECT_NEAR(AsBody(Find("b"))->GetAtom()->GetOrigin().x, 0.3, 1e-7);
  ASSERT_TRUE(mvkPassport::DeleteObjectWithDependents(Find("g"), true, true));
  ASSERT_EQ(p->GetGround(), nullptr);

  // Every attempt of the assembly refuses the condition: its node would have no atom for the position
  // pass to read.
  auto* far = dynamic_cast<mvkCondition*>(Find("far"));
  ASSERT_NE(far, nullptr);
  far->SetValue(0, 0.4);
  far->SetOn(true);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->AssembleInitialState());
  EXPECT_EQ(velto::test::DeskMessages(), (std::vector<velto::test::DeskEntry>{{1900, 9, {"far"}}, {5200, 6, {}}}));
  EXPECT_FALSE(far->IsOn());
}

// A condition between two points that both lie on no body: with the ground body gone nothing carries
// either, and the condition is refused aloud rather than passed over as if both lay on one body.
TEST_F(MotionProject, ConditionWithEveryNodeOnNoBodyWithoutAGroundIsRefusedAloud) {
  m = OpenText(kFreeBlock + "point o2=point( 1 [m], 0 [m], 0 [m] );\nsensor s2=displacement( o, o2, ex );\n"
                            "condition apart=sensorValue( s2, 0.5 [m] );\n");
  ASSERT_NE(m, nullptr);
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(velto::test::DeskMessages());
  project* p = m->GetProject();
  ASSERT_TRUE(mvkPassport::DeleteObjectWithDependents(Find("g"), true, true));
  ASSERT_EQ(p->GetGround(), nullptr);
  auto* apart = dynamic_cast<mvkCondition*>(Find("apart"));
  ASSERT_NE(apart, nullptr);
  apart->SetOn(true);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(p->AssembleInitialState());
  EXPECT_EQ(velto::test::DeskMessages(), (std::vector<velto::test::DeskEntry>{{1900, 9, {"apart"}}, {5200, 6, {}}}));
}

// A sensor that refers to another sensor measures through its nodes: a motion or a condition on the
// reference binds and places them as on the sensor itself, whether the origin q lies in the ground body
// or in no body (carried by the ground). The block ends 0.5 m (motion) or 0.4 m (condition) from q,
// which lies off the world origin.
TEST_F(MotionProject, SensorReferenceBindsAsItsSensor) {
  const std::string reference = "point q=point( -0.1 [m], 0 [m], 0 [m] );\n"
                                "sensor sq=displacement( q, c, ex );\nsensor sr=sq;\n";
  const struct {
    const char* element;
    double x;
  } elements[] = {{"scalar hold=0.5 [m];\nmotion mh=ideal2( hold, sr, time );\n", 0.4},
                  {"condition far=sensorValue( sr, 0.4 [m] );\n", 0.3}};
  for (const char* ground : {"body g < ( q );\n", ""})
    for (const auto& e : elements) {
      SCOPED_TRACE(std::string(ground) + e.element);
      m = OpenText(kFreeBlock + reference + ground + e.element);
      ASSERT_NE(m, nullptr);
      GetInfoDesk()->SetTop(0);
      m->runDuration = 0.1;
      m->runCount = 2;
      ASSERT_TRUE(m->BeginResearch()) << testing::PrintToString(velto::test::DeskMessages());
      EXPECT_NEAR(AsBody(Find("b"))->GetAtom()->GetOrigin().x, e.x, 1e-7);
      // The motion holds the block against gravity through the run.
      if (Find("mh")) {
        ASSERT_TRUE(m->RunDynamics());
        EXPECT_NEAR(AsBody(Find("b"))->GetAtom()->GetOrigin().x, e.x, 1e-7);
      }
      m->GetProject()->GearUndo();
      CloseManager(m);
      m = nullptr;
    }
}

}  // namespace
