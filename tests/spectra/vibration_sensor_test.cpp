// The recording rules of the vibration-exposure sensors, without a run: samples are taken at value
// requests while a record is open (the bodies stand still, so every sample is zero), a finish evaluates
// them, and the results and their definedness follow the record.
#include "elements/sensors/MotionSensors.h"
#include "elements/sensors/SensorList.h"
#include "elements/sensors/VibrationSensor.h"
#include "expressions/Table.h"
#include "model/InfoSource.h"
#include "model/KernelLink.h"
#include "tests/spectra/SpectraTestSupport.h"

#include <gtest/gtest.h>

namespace velto::test {
namespace {

class VibrationSensorTest : public SpectraTest {
 protected:
  void SetUp() override {
    SpectraTest::SetUp();
    velto::sensors::InstallVibrationMakers();
    makers.Use("mvkVibrationActionSen1", velto::model::GetClassMaker("mvkVibrationActionSen1"));
    makers.Use("mvkVibrationActionSen2", velto::model::GetClassMaker("mvkVibrationActionSen2"));
    ASSERT_EQ(Read("point c=point( 0 [m], 0 [m], 0 [m] );\n"
                   "node n=node( c, 0 [rad], 0 [rad], 0 [rad] );\n"
                   "body b=body(  );\nbody b < ( c, n );\n"
                   "body g=body(  );\n"
                   "sensor_array one=vibration( b, n );\n"
                   "sensor_array two=vibration2( b, n );\n"),
              0);
    one = dynamic_cast<mvkVibrationActionSen*>(Find("one"));
    two = dynamic_cast<mvkVibrationActionSen*>(Find("two"));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
  }
  void TearDown() override {
    velto::kernel_link::ResetModelClock();
    SpectraTest::TearDown();
  }
  // Value requests at model times t0, t0 + dt, ...
  void Requests(mvkVibrationActionSen* s, double t0, double dt, int count) {
    for (int i = 0; i < count; ++i) {
      velto::kernel_link::SetModelTime(t0 + i * dt);
      s->GetQuantity(7, true);
    }
  }
  mvkVibrationActionSen* one = nullptr;
  mvkVibrationActionSen* two = nullptr;
};

TEST_F(VibrationSensorTest, ResultVariablesOfBothKinds) {
  const struct {
    const char* name;
    int quantity;
  } kind1[] = {{"Ax", 6},   {"Ay", 8},   {"Az", 7},    {"Ax_rms", 81}, {"Ay_rms", 82}, {"Az_rms", 83}, {"Ux", 102},
               {"Uy", 103}, {"Uz", 104}, {"U", 120},   {"rUx_safety", 3}, {"rUy_safety", 4}, {"rUz_safety", 5},
               {"rUx_tiredness", 105}, {"rUy_tiredness", 106}, {"rUz_tiredness", 107}, {"rUx_comfort", 10},
               {"rUy_comfort", 11}, {"rUz_comfort", 12}};
  for (const auto& r : kind1) {
    auto* v = dynamic_cast<ObjectInfo*>(one->FindChild(kvstring(r.name)));
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(v->GetQuantity(), r.quantity) << r.name;
    EXPECT_EQ(v->GetFlag(), std::string(r.name) == "U" ? 1 : 0) << r.name;
  }
  EXPECT_NE(two->FindChild(kvstring("Az_rms")), nullptr);
  EXPECT_EQ(two->FindChild(kvstring("Ux")), nullptr);
  EXPECT_EQ(two->GetQuantity(102, false), 0.0);
}

TEST_F(VibrationSensorTest, RecordingEvaluationAndDefinedness) {
  // Before any start: results read 0 and are not defined; "Ax" is defined outside a research.
  EXPECT_EQ(one->GetQuantity(81, true), 0.0);
  SetQueriedQuantity(81);
  EXPECT_FALSE(one->IsDefined());
  SetQueriedQuantity(6);
  EXPECT_TRUE(one->IsDefined());
  SetQueriedQuantity(0);
  EXPECT_FALSE(one->IsDefined());

  // Start, no sample, finish: nothing to evaluate.
  one->StartRecording();
  one->FinishRecording();
  EXPECT_FALSE(one->HasResults());
  EXPECT_EQ(one->GetSamples(2), nullptr);

  // Two requests at one model time add one sample.
  one->StartRecording();
  Requests(one, 0.0, 0.0, 2);
  ASSERT_NE(one->GetSamples(2), nullptr);
  EXPECT_EQ(one->GetSamples(2)->GetRowCount(), 1);
  // 10 s at 1 kHz: evaluated at the finish; the record of a body at rest is zero.
  Requests(one, 0.001, 0.001, 10000);
  EXPECT_EQ(one->GetSamples(0)->GetRowCount(), 10001);
  GetInfoDesk()->SetTop(0);
  one->FinishRecording();
  EXPECT_TRUE(one->HasResults());
  EXPECT_FALSE(one->IsRecording());
  EXPECT_EQ(one->GetQuantity(120, true), 0.0);
  SetQueriedQuantity(81);
  EXPECT_TRUE(one->IsDefined());
  SetQueriedQuantity(0);
  // A research fixation keeps the samples; the reset after a run deletes them.
  EXPECT_TRUE(one->Fixation());
  EXPECT_FALSE(one->HasResults());
  EXPECT_NE(one->GetSamples(0), nullptr);
  one->Reset();
  EXPECT_EQ(one->GetSamples(0), nullptr);

  // In a research, "Ax" is defined while a record runs and the accelerations of the state are there
  // (held by the bodies, or read from the computational model), or once results exist.
  velto::kernel_link::SetResearchProbe([] { return true; });
  SetQueriedQuantity(6);
  EXPECT_FALSE(one->IsDefined());
  one->StartRecording();
  prj->SetRunState(0);
  EXPECT_FALSE(one->IsDefined());  // no model, nothing held
  prj->SetRunState(3);
  EXPECT_TRUE(one->IsDefined());
  prj->SetRunState(0);
  SetQueriedQuantity(0);
  velto::kernel_link::SetResearchProbe(nullptr);

  // A second start deletes the previous record.
  one->StartRecording();
  Requests(one, 0.0, 0.001, 5);
  one->StartRecording();
  EXPECT_EQ(one->GetSamples(0), nullptr);
  // A record too short to analyse: no results, desk (1300, 31).
  Requests(one, 0.0, 0.001, 5);
  GetInfoDesk()->SetTop(0);
  one->FinishRecording();
  EXPECT_FALSE(one->HasResults());
  ASSERT_FALSE(DeskMessages().empty());
  EXPECT_EQ(DeskMessages().back().number, 31);
}

TEST_F(VibrationSensorTest, ARotatedGroundKeepsTheWorldProjection) {
  // A body translating with world acceleration a carries that acceleration at every point; with the node
  // axes along the world axes the three records are a's world components, whatever the placement of a
  // ground body at rest. Grounds turned a quarter turn about x, about z, and a third of a turn about the
  // diagonal: a rotation applied the wrong way round would turn a by twice the ground's angle.
  auto* b = dynamic_cast<body*>(Find("b"));
  auto* g = dynamic_cast<body*>(Find("g"));
  ASSERT_NE(b, nullptr);
  ASSERT_NE(g, nullptr);
  const vector3 a(3.0, 4.0, 5.0);
  const matrix grounds[] = {matrix(1, 0, 0, 0, 0, 1, 0, -1, 0), matrix(0, 1, 0, -1, 0, 0, 0, 0, 1),
                            matrix(0, 1, 0, 0, 0, 1, 1, 0, 0)};
  for (const matrix& R : grounds) {
    *g->GetTrans() = trans(vector3(1.0, 2.0, 3.0), R);
    g->GetVelocity()->SetZero();
    g->GetAcceleration()->SetZero();
    *b->GetTrans() = trans();
    b->GetVelocity()->SetZero();
    *b->GetAcceleration() = detrans(a, matrix());
    prj->SetGround(g);
    one->StartRecording();
    velto::kernel_link::SetModelTime(0.25);
    EXPECT_NEAR(one->GetQuantity(6, true), a.x, 1e-12);
    EXPECT_NEAR(one->GetQuantity(8, true), a.y, 1e-12);
    EXPECT_NEAR(one->GetQuantity(7, true), a.z, 1e-12);
    prj->SetGround(nullptr);
  }
}

}  // namespace
}  // namespace velto::test
