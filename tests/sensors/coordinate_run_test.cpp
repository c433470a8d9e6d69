// The coordinates of a model's joints read in a research: the value a coordinate gives from the kept
// placements of its nodes (the columns of the node axes it needs only) against the value of the same
// sensor from the whole motions of its nodes, for hinges about axes along and across the world's.
#include "elements/bodies/Body.h"
#include "elements/joints/Joint.h"
#include "kernel/GearModel.h"
#include "elements/sensors/CoordinateSensors.h"
#include "model/Variables.h"
#include "tests/sensors/SensorRunFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace velto::test {
namespace {

// Three links swinging under gravity from hinges about y, about a skew axis and about z (the skew hinge
// turns the third link's axis away from the vertical, so that every hinge turns).
const std::string kSwingingChain =
    "vector down=vector( 0, 0, -1 );\n"
    "vector ay=vector( 0 [m], 1 [m], 0 [m] );\n"
    "vector askew=vector( 0 [m], 1 [m], 1 [m] );\n"
    "vector az=vector( 0 [m], 0 [m], 1 [m] );\n"
    "gravity g=parallel( down );\n"
    "body base=body(  );\n"
    "set ground = base;\n"
    "body b1=body(  );\n"
    "point h1=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c1=point( 0.05 [m], 0 [m], 0 [m] );\n"
    "solid m1=sphere( c1, 0.01 [m], mass = 1 [kg] );\n"
    "body b1 < ( c1, m1 );\n"
    "joint j1=rotational( base, b1, h1, ay );\n"
    "body b2=body(  );\n"
    "point h2=point( 0.1 [m], 0 [m], 0 [m] );\n"
    "point c2=point( 0.15 [m], 0.02 [m], 0 [m] );\n"
    "solid m2=sphere( c2, 0.01 [m], mass = 1 [kg] );\n"
    "body b2 < ( c2, m2 );\n"
    "joint j2=rotational( b1, b2, h2, askew );\n"
    "body b3=body(  );\n"
    "point h3=point( 0.2 [m], 0.04 [m], 0 [m] );\n"
    "point c3=point( 0.25 [m], 0.04 [m], 0.01 [m] );\n"
    "solid m3=sphere( c3, 0.01 [m], mass = 1 [kg] );\n"
    "body b3 < ( c3, m3 );\n"
    "joint j3=rotational( b2, b3, h3, az );\n"
    "command run=constRK4( 0.2 [s], 0.001 [s] );\n"
    "set dynamics = run;\n";

class CoordinateRun : public SensorRunFixture {};

TEST_F(CoordinateRun, KeptPlacementsGiveTheValueOfTheWholeMotions) {
  WriteFile(dir / "model.vlr", kSwingingChain);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  ASSERT_TRUE(Fix(m)) << Desk();
  ASSERT_TRUE(Run(m)) << Desk();
  for (const char* name : {"j1", "j2", "j3"}) {
    auto* j = dynamic_cast<joint*>(m->GetRoot()->FindChild(kvstring(name)));
    ASSERT_NE(j, nullptr) << name;
    mvkAngleAxis* gamma = j->GetCoordinate("gamma");
    ASSERT_NE(gamma, nullptr) << name;
    double whole = 0.0, kept = 0.0;
    ASSERT_TRUE(gamma->KinematicSensor::calc_value(&whole)) << name;
    ASSERT_TRUE(gamma->calc_value(&kept)) << name;
    // The run turned the hinge; the continued value is the turn itself while it stays within a half turn.
    EXPECT_GT(std::fabs(whole), 1e-3) << name;
    EXPECT_NEAR(kept, whole, 1e-15) << name;
  }
}

// The ends a coordinate takes for a research follow its ends when they are bound anew while the project
// stays fixed, and the project when it changes between two runs: the value read stays the value of the
// whole motions of the nodes it is bound to now.
TEST_F(CoordinateRun, KeptEndsFollowTheEndsAndTheProjectBetweenRuns) {
  WriteFile(dir / "model.vlr", kSwingingChain);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  const auto gammaOf = [&](const char* name) {
    auto* j = dynamic_cast<joint*>(m->GetRoot()->FindChild(kvstring(name)));
    return j != nullptr ? j->GetCoordinate("gamma") : nullptr;
  };
  // Each coordinate's value read and that of the whole motions; the values read.
  const auto expectWhole = [&](const char* what) {
    std::vector<double> read;
    for (const char* name : {"j1", "j2", "j3"}) {
      mvkAngleAxis* gamma = gammaOf(name);
      if (gamma == nullptr) {
        ADD_FAILURE() << name;
        continue;
      }
      double whole = 0.0, kept = 0.0;
      EXPECT_TRUE(gamma->KinematicSensor::calc_value(&whole)) << what << " " << name;
      EXPECT_TRUE(gamma->calc_value(&kept)) << what << " " << name;
      EXPECT_NEAR(kept, whole, 1e-15) << what << " " << name;
      read.push_back(kept);
    }
    return read;
  };
  ASSERT_TRUE(Fix(m)) << Desk();
  ASSERT_TRUE(Run(m)) << Desk();
  const std::vector<double> first = expectWhole("after the first run");
  ASSERT_EQ(first.size(), 3u);

  // The first hinge's ends swapped: the turn of the first body seen from the second, then back.
  mvkAngleAxis* gamma = gammaOf("j1");
  mvkPassport *b1 = gamma->GetNodeBody(0), *n1 = gamma->GetNodeObject(0);
  mvkPassport *b2 = gamma->GetNodeBody(1), *n2 = gamma->GetNodeObject(1);
  ASSERT_TRUE(n1 != nullptr && n2 != nullptr);
  gamma->SetBodies(b2, n2, b1, n1, gamma->GetIndex());
  double swapped = 0.0, whole = 0.0;
  ASSERT_TRUE(gamma->calc_value(&swapped));
  ASSERT_TRUE(gamma->KinematicSensor::calc_value(&whole));
  EXPECT_NEAR(swapped, whole, 1e-15);
  EXPECT_NEAR(swapped, -first[0], 1e-8);
  gamma->SetBodies(b1, n1, b2, n2, gamma->GetIndex());
  EXPECT_NEAR(expectWhole("with the ends bound back")[0], first[0], 1e-15);

  // The first hinge's axis turned between two runs: its nodes' placements are those of the new axis.
  m->GetProject()->GearUndo();
  mvkPassport* ay = m->GetRoot()->FindChild("ay");
  ASSERT_NE(ay, nullptr);
  auto* z = dynamic_cast<mvkScalar*>(ay->GetParam(2));
  ASSERT_NE(z, nullptr);
  z->SetNumber(0.5);
  ASSERT_TRUE(Fix(m)) << Desk();
  ASSERT_TRUE(Run(m)) << Desk();
  const std::vector<double> second = expectWhole("after a run about another axis");
  ASSERT_EQ(second.size(), 3u);
  EXPECT_GT(std::fabs(second[0] - first[0]), 1e-6);
}

// How the bodies' frames are read is asked once in a sweep of the variables: a sweep begun, one within
// it and the outer one when the inner ends ask afresh, and outside a sweep every read asks.
TEST_F(CoordinateRun, TheFramesSourceOfASweepIsAskedAfreshByTheNext) {
  WriteFile(dir / "model.vlr", kSwingingChain);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  ASSERT_TRUE(Fix(m)) << Desk();
  project* p = m->GetProject();
  const auto from = [&](int runState) {
    p->SetRunState(runState);
    return SweepFramesFrom();
  };
  ASSERT_EQ(from(0), BodyFrameSource::kAtom);
  EXPECT_EQ(from(1), BodyFrameSource::kWorkingCopy);
  EXPECT_EQ(from(0), BodyFrameSource::kAtom);
  {
    velto::model::SweepScope outer;
    EXPECT_EQ(from(1), BodyFrameSource::kWorkingCopy);
    {
      velto::model::SweepScope inner;
      EXPECT_EQ(from(0), BodyFrameSource::kAtom);
    }
    EXPECT_EQ(from(1), BodyFrameSource::kWorkingCopy);
  }
  {
    velto::model::SweepScope next;
    EXPECT_EQ(from(0), BodyFrameSource::kAtom);
  }
  EXPECT_EQ(from(1), BodyFrameSource::kWorkingCopy);
  p->SetRunState(0);
}

// A body's frame composed from its atom, as the accepted step takes it.
trans AtomFrame(body& b) { return AxA(b.GetAtom()->GetTrans(), *b.GetAtomTrans()); }

bool SameBits(const trans& a, const trans& b) {
  const double ao[3] = {a.origin.x, a.origin.y, a.origin.z}, bo[3] = {b.origin.x, b.origin.y, b.origin.z};
  if (std::memcmp(ao, bo, sizeof ao) != 0) return false;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      if (std::memcmp(&a.rotation.a[i][j], &b.rotation.a[i][j], sizeof(double)) != 0) return false;
  }
  return true;
}

// The refresh of the variables takes the bodies' positions from their atoms once and the accepted step
// keeps them: the positions an accepted step leaves are those of the state it accepts, also when the
// atoms moved after the evaluation that took them (a trial placed after it), and the coordinates read
// the same frames as they would from the atoms.
TEST_F(CoordinateRun, AnAcceptedStepLeavesTheBodiesWhereTheirAtomsAre) {
  WriteFile(dir / "model.vlr", kSwingingChain);
  manager* m = Open("model.vlr");
  ASSERT_NE(m, nullptr) << Desk();
  ASSERT_TRUE(Fix(m)) << Desk();
  ASSERT_TRUE(Run(m)) << Desk();
  project* p = m->GetProject();
  mvkGearModel* model = p->GetModel();
  ASSERT_NE(model, nullptr);
  std::vector<double> y, moved;
  model->GetStateAssembler()->GetState(y);
  const double t = velto::kernel_link::GetModelTime();
  std::vector<body*> bodies;
  for (const char* name : {"b1", "b2", "b3"}) {
    body* b = AsBody(m->GetRoot()->FindChild(kvstring(name)));
    ASSERT_TRUE(b != nullptr && b->GetAtom() != nullptr) << name;
    bodies.push_back(b);
  }
  // Another state of the chain: the state a little further along its velocities.
  ASSERT_EQ(model->Derivatives(t, y.data(), (moved = y).data()), Integrator::kOk);
  for (std::size_t i = 0; i < y.size(); ++i) moved[i] = y[i] + 0.05 * moved[i];
  model->Normalize(moved.data());
  struct Case {
    const char* what;
    bool trialAfter;  // a trial placed at the other state after the evaluation
  };
  for (const Case& c : {Case{"evaluated and accepted", false}, Case{"a trial placed after the evaluation", true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(model->Evaluate(t, (c.trialAfter ? y : moved).data()), Integrator::kOk);
    if (c.trialAfter) model->CheckTrial(t, moved.data(), 1e-3);
    p->SetRunState(4);
    model->AcceptStep();
    for (body* b : bodies) EXPECT_TRUE(SameBits(*b->GetTrans(), AtomFrame(*b))) << b->GetName().ToUtf8();
    p->SetRunState(0);
    model->GetStateAssembler()->SetState(y.data());
  }
  // The coordinates of an evaluation, from the working copies, against the same from the atoms.
  ASSERT_EQ(model->Evaluate(t, moved.data()), Integrator::kOk);
  for (const char* name : {"j1", "j2", "j3"}) {
    mvkAngleAxis* gamma = dynamic_cast<joint*>(m->GetRoot()->FindChild(kvstring(name)))->GetCoordinate("gamma");
    double taken = 0.0, whole = 0.0;
    ASSERT_TRUE(gamma->GetCachedValue(&taken)) << name;
    ASSERT_TRUE(gamma->KinematicSensor::calc_value(&whole)) << name;
    EXPECT_NEAR(taken, whole, 1e-15) << name;
  }
}

}  // namespace
}  // namespace velto::test
