// The coordinate children of joints: values against analytic kinematics, first and second rates against
// finite differences of the values along exact motions, the rows they give a constraint element (the row
// contract), and the values read from the bodies of a project, continued over whole turns.
#include "elements/sensors/CoordinateSensors.h"

#include "elements/bodies/Body.h"
#include "elements/joints/AxisJoints.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/ShaftJoints.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstraintTestSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace velto::test {
namespace {

struct SensorKind {
  const char* name;
  std::function<mvkAngleAxis*()> make;
  int index;
  bool angle;  // differences of the value taken modulo whole turns
};

const SensorKind kSensors[] = {
    {"gammaX", [] { return new mvkAngleAxis(nullptr, kvstring(), false); }, 0, true},
    {"gammaY", [] { return new mvkAngleAxis(nullptr, kvstring(), false); }, 1, true},
    {"gammaZ", [] { return new mvkAngleAxis(nullptr, kvstring(), false); }, 2, true},
    {"sX", [] { return new mvkBodyNodeDisplacement(nullptr, kvstring(), false); }, 0, false},
    {"sY", [] { return new mvkBodyNodeDisplacement(nullptr, kvstring(), false); }, 1, false},
    {"sZ", [] { return new mvkBodyNodeDisplacement(nullptr, kvstring(), false); }, 2, false},
    {"fiX", [] { return new mvkSensorREP(nullptr, kvstring(), false); }, 0, false},
    {"fiY", [] { return new mvkSensorREP(nullptr, kvstring(), false); }, 1, false},
    {"fiZ", [] { return new mvkSensorREP(nullptr, kvstring(), false); }, 2, false},
};

// Two atoms moving along exact motions, a node on each (placement `local` in the atom frame).
struct MovingPair {
  IAtom atoms[2];
  AtomMotion motion[2];
  trans local[2];

  explicit MovingPair(Random& rnd) {
    for (int k = 0; k < 2; ++k) {
      atoms[k].SetMass(1.0, {1.0, 1.0, 1.0});
      motion[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
      local[k] = trans(rnd.Vector(0.5), rnd.Rotation());
    }
  }
  // The node motions at time t (accelerations exact at t = 0 only).
  void At(double t, NodeMotion out[2]) {
    for (int k = 0; k < 2; ++k) {
      motion[k].PlaceAt(atoms[k], t);
      const IAtom& a = atoms[k];
      const vector3 arm = a.GetRotation() * local[k].origin;
      out[k].point = a.GetOrigin() + arm;
      out[k].axes = a.GetRotation() * local[k].rotation;
      out[k].velocity = a.GetVelocity() + VvV(a.GetOmega(), arm);
      out[k].omega = a.GetOmega();
      out[k].acceleration = a.GetAcceleration() + VvV(a.GetAngularAcceleration(), arm) +
                            VvV(a.GetOmega(), VvV(a.GetOmega(), arm));
      out[k].epsilon = a.GetAngularAcceleration();
    }
  }
};

class SensorRates : public ::testing::TestWithParam<SensorKind> {};

TEST_P(SensorRates, RatesAreTheDerivativesOfTheValue) {
  const SensorKind& kind = GetParam();
  std::unique_ptr<mvkAngleAxis> s(kind.make());
  s->SetBodies(nullptr, nullptr, nullptr, nullptr, kind.index);
  Random rnd(2024u + kind.index);
  int checked = 0;
  for (int i = 0; i < 60; ++i) {
    MovingPair pair(rnd);
    NodeMotion n[2];
    auto measure = [&](double t, int order) {
      pair.At(t, n);
      SensorMeasure m;
      EXPECT_TRUE(s->MeasureAt(n, order, m));
      return m;
    };
    // Keep away from the rotation vector's half-turn singularity.
    pair.At(0.0, n);
    if (EuclidNorm(REPdo(iAxA(n[0].axes, n[1].axes))) > 2.8) continue;
    ++checked;
    const double h = 1e-5;
    auto diff = [&](double a, double b) { return kind.angle ? addAngle(b, a) : a - b; };
    const double valueRate = diff(measure(h, 0).value, measure(-h, 0).value) / (2 * h);
    SensorMeasure ahead = measure(h, 1);
    const double rateAhead = SensorRate(ahead, n, 2);
    SensorMeasure behind = measure(-h, 1);
    const double rateBehind = SensorRate(behind, n, 2);
    const SensorMeasure now = measure(0.0, 2);
    const double rate = SensorRate(now, n, 2), second = SensorSecondRate(now, n, 2);
    SCOPED_TRACE(std::string(kind.name) + " state " + std::to_string(i));
    EXPECT_NEAR(rate, valueRate, 1e-7 * std::max(1.0, std::fabs(rate)));
    EXPECT_NEAR(second, (rateAhead - rateBehind) / (2 * h), 1e-6 * std::max(1.0, std::fabs(second)));
  }
  EXPECT_GT(checked, 30);
}

// The sensor as the row of a constraint element: Σ world row·(node velocity, ω) is the rate, and the
// generalised rows against the atoms' accelerations plus the atom and own terms give its rate of change.
TEST_P(SensorRates, RowsOfAnElementKeepTheRowContract) {
  const SensorKind& kind = GetParam();
  std::unique_ptr<mvkAngleAxis> s(kind.make());
  s->SetBodies(nullptr, nullptr, nullptr, nullptr, kind.index);
  Random rnd(77u + kind.index);
  for (int i = 0; i < 30; ++i) {
    IAtom atoms[2];
    AtomMotion motion[2];
    PairElement e(1, &atoms[0], &atoms[1]);
    for (int k = 0; k < 2; ++k) {
      atoms[k].SetMass(1.0 + k, {0.5, 0.7, 1.1});
      motion[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
      e.Node(k).local = trans(rnd.Vector(0.5), rnd.Rotation());
    }
    e.jacobian = [&](PairElement& c) { ASSERT_TRUE(s->FillJacobianRow(&c, 0, 0)); };
    e.vel = [&](PairElement& c) {
      c.velErrors.v[0] = 0.0;
      for (int k = 0; k < 2; ++k)
        c.velErrors.v[0] += VxV(c.Node(k).worldRow[0].force, c.Node(k).velocity) +
                            VxV(c.Node(k).worldRow[0].moment, c.Node(k).atom->GetOmega());
    };
    e.acc = [&](PairElement& c) {
      double own = 0.0;
      ASSERT_TRUE(s->sensorAccH(&c, 0, 0, &own));
      c.ownAccTerms.v[0] = own;
    };
    auto at = [&](double t) {
      for (int k = 0; k < 2; ++k) motion[k].PlaceAt(atoms[k], t);
      e.ResetState();
      ASSERT_TRUE(e.UpdatePositionErrors());
      ASSERT_TRUE(e.UpdateJacobian());
      ASSERT_TRUE(e.UpdateVelocityErrors());
      ASSERT_TRUE(e.UpdateAccTerms());
    };
    const double h = 2e-5;
    at(h);
    const double ahead = e.velErrors.v[0];
    at(-h);
    const double behind = e.velErrors.v[0];
    at(0.0);
    double acc = e.atomAccTerms.v[0] + e.ownAccTerms.v[0] - e.subtractedAccTerms.v[0];
    for (int k = 0; k < 2; ++k) {
      acc += VxV(e.Node(k).GeneralisedRow(0).force, atoms[k].GetAccelerationLocal()) +
             VxV(e.Node(k).GeneralisedRow(0).moment, atoms[k].GetAngularAccelerationLocal());
    }
    const double rate = (ahead - behind) / (2 * h);
    EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate))) << kind.name << " state " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SensorRates, ::testing::ValuesIn(kSensors),
                         [](const ::testing::TestParamInfo<SensorKind>& info) { return std::string(info.param.name); });

// Known relative placements: node 1 at the origin with the world axes, node 2 moved.
TEST(CoordinateSensors, ValuesOfKnownPlacements) {
  NodeMotion n[2];
  SensorMeasure m;
  n[0].axes = matrix::Identity();
  n[1].axes = REPundo(0.0, 0.0, 2.5);
  n[1].point = vector3(0.3, -0.7, 1.1);
  mvkAngleAxis gamma(nullptr, kvstring(), false);
  gamma.SetBodies(nullptr, nullptr, nullptr, nullptr, 2);
  ASSERT_TRUE(gamma.MeasureAt(n, 0, m));
  EXPECT_NEAR(m.value, 2.5, 1e-14);
  // A tilt about node 2's own x axis leaves the turn about z as it was (the projected angle).
  n[1].axes = REPundo(0.0, 0.0, 2.5) * REPundo(0.7, 0.0, 0.0);
  ASSERT_TRUE(gamma.MeasureAt(n, 0, m));
  EXPECT_NEAR(m.value, 2.5, 1e-14);
  mvkBodyNodeDisplacement s(nullptr, kvstring(), false);
  for (int k = 0; k < 3; ++k) {
    s.SetBodies(nullptr, nullptr, nullptr, nullptr, k);
    ASSERT_TRUE(s.MeasureAt(n, 0, m));
    EXPECT_NEAR(m.value, n[1].point[k], 1e-15);
  }
  // Node 1 turned: the displacement is along its own axes.
  n[0].axes = REPundo(0.0, 0.0, kvPI / 2);
  s.SetBodies(nullptr, nullptr, nullptr, nullptr, 0);
  ASSERT_TRUE(s.MeasureAt(n, 0, m));
  EXPECT_NEAR(m.value, -0.7, 1e-15);
  // fi: the rotation vector of node 2 in node 1's axes.
  n[0].axes = REPundo(0.0, 0.0, 0.3);
  n[1].axes = n[0].axes * REPundo(0.4, -0.2, 0.1);
  mvkSensorREP fi(nullptr, kvstring(), false);
  const double expected[] = {0.4, -0.2, 0.1};
  for (int k = 0; k < 3; ++k) {
    fi.SetBodies(nullptr, nullptr, nullptr, nullptr, k);
    ASSERT_TRUE(fi.MeasureAt(n, 0, m));
    EXPECT_NEAR(m.value, expected[k], 1e-14);
  }
}

// ===== From the bodies of a project =====

class SensorProject : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  joint* J(const char* name) { return dynamic_cast<joint*>(Find(name)); }
  body* B(const char* name) { return AsBody(Find(name)); }
  double Value(mvkAngleAxis* v) {
    double x = 0.0;
    EXPECT_TRUE(v->GetCachedValue(&x));
    return x;
  }
  // Body b placed, moving with origin velocity v and angular velocity w (world), no acceleration.
  void Move(body* b, const trans& t, const vector3& v, const vector3& w) {
    *b->GetTrans() = t;
    *b->GetVelocity() = B1byLVW(t.rotation, v, w);
    *b->GetAcceleration() = B2byLWAE(t.rotation, w, vector3(), vector3());
  }
};

// Two bodies, then joints of each kind of coordinate between them at one point.
constexpr const char* kTwoBodies = "body b1=body(  );\nbody b2=body(  );\n";
constexpr const char* kThreeJoints =
    "point p=point( 1 [m], 2 [m], 0.5 [m] );\n"
    "vector az=vector( 0 [m], 0 [m], 1 [m] );\n"
    "joint rot=rotational( b1, b2, p, az );\n"
    "joint tr=translational( b1, b2, p, az );\n"
    "joint sph=spherical( b1, b2, p );\n";

TEST_F(SensorProject, JointCoordinatesFollowTheBodies) {
  ASSERT_EQ(Read(std::string(kTwoBodies) + "body b3=body(  );\n" + kThreeJoints), 0);
  for (const char* name : {"rot", "tr", "sph"}) ASSERT_TRUE(J(name)->Build()) << name;
  mvkAngleAxis* gamma = J("rot")->GetCoordinate("gamma");
  mvkAngleAxis* s = J("tr")->GetCoordinate("s");
  mvkAngleAxis* fiZ = J("sph")->GetCoordinate("fiZ");
  ASSERT_NE(gamma, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(fiZ, nullptr);
  EXPECT_TRUE(gamma->IsInProject());
  EXPECT_EQ(gamma->GetNodeObject(1), J("rot")->GetNodeObject(1));
  EXPECT_NEAR(Value(gamma), 0.0, 1e-15);

  // Body 2 turned about the joint axis (through p) by θ over five turns: gamma follows θ without a jump
  // at ±π; its rate is the angular velocity about the axis. The ball joint's fiZ stays within ±π.
  const vector3 p(1, 2, 0.5);
  const double w = 0.8;
  for (int step = 0; step <= 100; ++step) {
    const double theta = 10 * kvPI * step / 100.0;
    const matrix r = REPundo(0.0, 0.0, theta);
    Move(B("b2"), trans(p - r * p, r), VvV(vector3(0, 0, w), r * p - p), vector3(0, 0, w));
    ASSERT_NEAR(Value(gamma), theta, 1e-9) << step;
    ASSERT_NEAR(Value(fiZ), addAngle(0.0, theta), 1e-9) << step;
  }
  double rate = 0.0, second = 0.0;
  ASSERT_TRUE(gamma->calc_dValue(&rate));
  ASSERT_TRUE(gamma->calc_ddValue(&second));
  EXPECT_NEAR(rate, w, 1e-12);
  EXPECT_NEAR(second, 0.0, 1e-12);

  // Body 2 slid along the axis of the translational joint.
  Move(B("b2"), trans(vector3(0, 0, 0.25)), vector3(0, 0, 1.5), vector3());
  EXPECT_NEAR(Value(s), 0.25, 1e-15);
  ASSERT_TRUE(s->calc_dValue(&rate));
  EXPECT_NEAR(rate, 1.5, 1e-15);

  // The user puts b3 in the place of b2 and rebuilds: gamma measures b3.
  J("rot")->SetParameter(1, Find("b3"), false);
  ASSERT_TRUE(J("rot")->Build());
  EXPECT_EQ(gamma->GetNodeBody(1), Find("b3"));
  Move(B("b3"), trans(p - REPundo(0.0, 0.0, -0.5) * p, REPundo(0.0, 0.0, -0.5)), vector3(), vector3());
  EXPECT_NEAR(Value(gamma), -0.5, 1e-9);

  // While fixed for a run the sensor keeps what it took from its attachments across evaluations; a rebuild
  // that puts b2 back is still measured at once (b2 stands unturned).
  ASSERT_TRUE(gamma->Fixation());
  double x = 0.0;
  ASSERT_TRUE(gamma->calc_value(&x));
  EXPECT_NEAR(x, -0.5, 1e-9);
  J("rot")->SetParameter(1, Find("b2"), false);
  ASSERT_TRUE(J("rot")->Build());
  ASSERT_TRUE(gamma->calc_value(&x));
  EXPECT_NEAR(x, 0.0, 1e-12);
  gamma->Reset();
}

// A coordinate is defined while both its ends have a node, and the journal's record of it says the same:
// each end unbound and bound again, for a joint of each kind of coordinate.
TEST_F(SensorProject, CoordinatesAreDefinedWithBothEndsBound) {
  ASSERT_EQ(Read(std::string(kTwoBodies) + kThreeJoints), 0);
  const struct {
    const char* joint;
    const char* coordinate;
  } kCoordinates[] = {{"rot", "gamma"}, {"tr", "s"}, {"sph", "fiZ"}};
  const struct {
    bool first, second;
  } kEnds[] = {{true, true}, {false, true}, {true, false}, {false, false}, {true, true}};
  for (const auto& c : kCoordinates) {
    ASSERT_TRUE(J(c.joint)->Build()) << c.joint;
    mvkAngleAxis* v = J(c.joint)->GetCoordinate(c.coordinate);
    ASSERT_NE(v, nullptr) << c.coordinate;
    mvkPassport* const b[2] = {v->GetNodeBody(0), v->GetNodeBody(1)};
    mvkPassport* const n[2] = {v->GetNodeObject(0), v->GetNodeObject(1)};
    ASSERT_NE(n[0], nullptr);
    ASSERT_NE(n[1], nullptr);
    for (const auto& e : kEnds) {
      v->SetBodies(b[0], e.first ? n[0] : nullptr, b[1], e.second ? n[1] : nullptr, v->GetIndex());
      const bool defined = e.first && e.second;
      EXPECT_EQ(v->IsDefined(), defined) << c.coordinate << " " << e.first << e.second;
      unsigned char record[mvkBaseVariable::kJournalRecordSize] = {};
      v->WriteJournalRecord(record);
      EXPECT_EQ(record[0], defined ? 1 : 0) << c.coordinate << " " << e.first << e.second;
    }
  }
}

// Every kind binds its children again at each Build, also the screw and the constant-velocity joints: after
// the user puts another body in the second place, the children measure that body.
TEST_F(SensorProject, EveryKindRebindsItsChildren) {
  ASSERT_EQ(Read("body b1=body(  );\nbody b2=body(  );\nbody b3=body(  );\nbody b4=body(  );\n"
                 "point p=point( 1 [m], 2 [m], 0.5 [m] );\npoint q=point( -1 [m], 0 [m], 3 [m] );\n"
                 "vector az=vector( 0 [m], 0 [m], 1 [m] );\nvector at=vector( 1 [m], 0 [m], 1 [m] );\n"
                 "vector ay=vector( 0 [m], 1 [m], 0 [m] );\n"
                 "joint scr=screw( b1, b2, p, az, 0.1 [m] );\n"
                 "joint cv=ideal( b1, b2, q, az, at );\n"
                 "joint tcv=transIdeal( b1, b2, q, az, at );\n"
                 "joint rt=rotTransfer( b1, b2, p, az, q, ay );\n"
                 "joint sph=spherical( b1, b2, q );\n"
                 "joint cyl=cylindrical( b1, b2, q, at );\n"
                 "joint red=reduction( b1, b2, b3, p, az, q, ay, 2 );\n"
                 "joint dif=differential( b1, b2, b3, b4, p, az, q, ay, 3 );\n"),
            0);
  struct Case {
    const char* joint;
    std::vector<const char*> children;
  };
  const Case cases[] = {{"scr", {"s"}},
                        {"cv", {"fiX", "fiY"}},
                        {"tcv", {"s", "fiX", "fiY"}},
                        {"rt", {"x", "y", "z", "fiX", "fiY"}},
                        {"sph", {"fiX", "fiY", "fiZ"}},
                        {"cyl", {"gamma", "s"}},
                        {"red", {"gamma"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joint);
    ASSERT_TRUE(J(c.joint)->Build());
    for (const char* name : c.children) {
      ASSERT_NE(J(c.joint)->GetCoordinate(name), nullptr) << name;
      EXPECT_EQ(J(c.joint)->GetCoordinate(name)->GetNodeBody(1), Find("b2")) << name;
    }
    J(c.joint)->SetParameter(1, Find("b4"), false);
    ASSERT_TRUE(J(c.joint)->Build());
    for (const char* name : c.children) {
      EXPECT_EQ(J(c.joint)->GetCoordinate(name)->GetNodeBody(1), Find("b4")) << name;
      EXPECT_EQ(J(c.joint)->GetCoordinate(name)->GetNodeObject(1), J(c.joint)->GetNodeObject(1)) << name;
    }
  }
  // The differential's second child measures the two side gears.
  ASSERT_TRUE(J("dif")->Build());
  mvkAngleAxis* teta = J("dif")->GetCoordinate("teta");
  ASSERT_NE(teta, nullptr);
  EXPECT_EQ(teta->GetNodeBody(0), Find("b3"));
  EXPECT_EQ(teta->GetNodeBody(1), Find("b4"));
  EXPECT_EQ(teta->GetNodeObject(0), J("dif")->GetNodeObject(2));
  EXPECT_EQ(teta->GetNodeObject(1), J("dif")->GetNodeObject(3));
  EXPECT_EQ(J("dif")->GetCoordinate("gamma")->GetNodeBody(0), Find("b1"));
}

}  // namespace
}  // namespace velto::test
