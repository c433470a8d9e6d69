// The kinematic sensors a user makes: values of a project's sensors against the analytic motion of two
// bodies (rotations about tilted axes plus translations), their rates against finite differences of the
// values along exact motions, and their rows in a constraint element (the row contract, and the row
// against finite differences of the value over the state).
#include "elements/sensors/MotionSensors.h"

#include "elements/bodies/Body.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstraintTestSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace velto::test {
namespace {

// ===== Rates and rows at exact node motions =====

struct KindCase {
  const char* name;
  std::function<KinematicSensor*()> make;
  int nodes;
  bool axis;     // angle kinds: a third node carries the axis
  bool sliding;  // node 0 is the material point of its body at node 1's point
};

void PrintTo(const KindCase& k, std::ostream* os) { *os << k.name; }

// A kind with its attachments given by the test (the node motions are given directly).
template <class T>
class Bare : public T {
 public:
  explicit Bare(int nodes) { this->attachments_.resize(nodes); }
 protected:
  bool BindFromParameters() override { return true; }
};

const KindCase kKinds[] = {
    {"displacement", [] { return new Bare<mvkDisplacement>(3); }, 3, false, false},
    {"transVelocity", [] { return new Bare<mvkTransVelocity>(3); }, 3, false, true},
    {"transAcceleration", [] { return new Bare<mvkTransAcceleration>(3); }, 3, false, true},
    {"rotVelocity", [] { return new Bare<mvkRotVelocity>(3); }, 3, false, false},
    {"rotAcceleration", [] { return new Bare<mvkRotAcceleration>(3); }, 3, false, false},
    {"componentVelocity", [] { return new Bare<VelWorldPointV>(2); }, 2, false, false},
    {"componentAcceleration", [] { return new Bare<AccWorldPointV>(2); }, 2, false, false},
    {"velocity", [] { return new Bare<VelAbsWorldPoint>(1); }, 1, false, false},
    {"acceleration", [] { return new Bare<AccAbsWorldPoint>(1); }, 1, false, false},
    {"angleVV", [] { return new Bare<mvkAngleVV>(2); }, 2, false, false},
    {"angleVVaxis", [] { return new Bare<mvkAngleVV>(3); }, 3, true, false},
    {"angleVP", [] { return new Bare<mvkAnglePLV>(2); }, 2, false, false},
    {"angleVPaxis", [] { return new Bare<mvkAnglePLV>(3); }, 3, true, false},
};

// Atoms moving along exact motions, one node on each (placement `local` in the atom frame).
struct MovingNodes {
  int n;
  bool sliding;
  IAtom atoms[3];
  AtomMotion motion[3];
  trans local[3];

  MovingNodes(Random& rnd, int count, bool slide) : n(count), sliding(slide) {
    for (int k = 0; k < n; ++k) {
      atoms[k].SetMass(1.0, {1.0, 1.0, 1.0});
      motion[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
      local[k] = trans(rnd.Vector(0.5), rnd.Rotation());
    }
  }
  // The node motions at time t (accelerations exact at t = 0 only).
  void At(double t, NodeMotion* out) {
    for (int k = 0; k < n; ++k) motion[k].PlaceAt(atoms[k], t);
    if (sliding) local[0].origin = VxM(atoms[1].GetOrigin() + atoms[1].GetRotation() * local[1].origin - atoms[0].GetOrigin(), atoms[0].GetRotation());
    for (int k = 0; k < n; ++k) {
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

class KindRates : public ::testing::TestWithParam<KindCase> {};

// Level 2: ṡ and s̈ are finite differences of s and ṡ; level 3: s is the gradient times the velocities and
// ṡ a finite difference of s; level 4: s is the gradient times the accelerations plus the velocity product.
TEST_P(KindRates, RatesAreTheDerivativesOfTheValue) {
  const KindCase& kind = GetParam();
  std::unique_ptr<KinematicSensor> s(kind.make());
  const int level = s->GetLevel();
  EXPECT_EQ(s->GetDerivOrderByTime(), 4 - level);
  Random rnd(901u + kind.nodes);
  for (int i = 0; i < 40; ++i) {
    MovingNodes moving(rnd, kind.nodes, kind.sliding);
    NodeMotion n[3];
    auto measure = [&](double t, int order) {
      moving.At(t, n);
      SensorMeasure m;
      EXPECT_TRUE(s->MeasureAt(n, order, m));
      return m;
    };
    SCOPED_TRACE(std::string(kind.name) + " state " + std::to_string(i));
    const double h = 1e-5;
    const double valueRate = (measure(h, 0).value - measure(-h, 0).value) / (2 * h);
    const SensorMeasure ahead = measure(h, 1);
    const double rateAhead = SensorRate(ahead, n, kind.nodes);
    const SensorMeasure behind = measure(-h, 1);
    const double rateBehind = SensorRate(behind, n, kind.nodes);
    const SensorMeasure now = measure(0.0, 2);
    const double rate = SensorRate(now, n, kind.nodes), second = SensorSecondRate(now, n, kind.nodes);
    const double tol = 1e-6 * std::max(1.0, std::fabs(second));
    switch (level) {
      case 2:
        EXPECT_NEAR(rate, valueRate, 1e-7 * std::max(1.0, std::fabs(rate)));
        EXPECT_NEAR(second, (rateAhead - rateBehind) / (2 * h), tol);
        break;
      case 3:
        EXPECT_NEAR(now.value, rate, 1e-12 * std::max(1.0, std::fabs(rate)));
        EXPECT_NEAR(second, valueRate, tol);
        break;
      default:
        EXPECT_NEAR(now.value, second, 1e-12 * std::max(1.0, std::fabs(second)));
    }
  }
}

// A node-count element whose single row the sensor writes.
class SensorElement : public constraint {
 public:
  SensorElement(int nodes, IAtom* atoms) {
    Allocate(nodes, 1);
    kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS;
    RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A;
    for (int k = 0; k < nodes; ++k) Node(k).atom = &atoms[k];
  }
  std::int16_t GetBodyCount() override { return static_cast<std::int16_t>(NodeCount()); }
  mvkPassport* GetBody(std::int16_t) override { return nullptr; }
  bool calcJacobianVirtual() override { return sensor->FillJacobianRow(this, 0, 0); }
  bool calcErrPosVirtual() override { return true; }
  bool calcErrVelVirtual() override {
    velErrors.v[0] = 0.0;
    for (int k = 0; k < NodeCount(); ++k)
      velErrors.v[0] += VxV(Node(k).worldRow[0].force, Node(k).velocity) + VxV(Node(k).worldRow[0].moment, Node(k).atom->GetOmega());
    return true;
  }
  bool calcAccTermsVirtual() override {
    double own = 0.0;
    if (!sensor->sensorAccH(this, 0, 0, &own)) return false;
    ownAccTerms.v[0] = own;
    return true;
  }
  // The value measured at the element's nodes now.
  double Value() {
    std::vector<NodeMotion> m(NodeCount());
    for (int k = 0; k < NodeCount(); ++k) {
      m[k].point = Node(k).position;
      m[k].axes = Node(k).atom->GetRotation() * Node(k).local.rotation;
      m[k].velocity = Node(k).velocity;
      m[k].omega = Node(k).atom->GetOmega();
    }
    SensorMeasure out;
    EXPECT_TRUE(sensor->MeasureAt(m.data(), 0, out));
    return out.value;
  }
  KinematicSensor* sensor = nullptr;
};

// Levels 2 and 3: the row times the velocities is the value's rate (level 2) or the value (3), and the
// generalised rows against the atoms' accelerations plus the atom and own terms give the row's rate.
TEST_P(KindRates, RowsOfAnElementKeepTheRowContract) {
  const KindCase& kind = GetParam();
  std::unique_ptr<KinematicSensor> s(kind.make());
  if (s->GetLevel() == 4) GTEST_SKIP() << "an acceleration has no row contract of its own";
  Random rnd(313u + kind.nodes);
  for (int i = 0; i < 25; ++i) {
    IAtom atoms[3];
    AtomMotion motion[3];
    SensorElement e(kind.nodes, atoms);
    e.sensor = s.get();
    for (int k = 0; k < kind.nodes; ++k) {
      atoms[k].SetMass(1.0 + k, {0.5, 0.7, 1.1});
      motion[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
      e.Node(k).local = trans(rnd.Vector(0.5), rnd.Rotation());
    }
    auto at = [&](double t) {
      for (int k = 0; k < kind.nodes; ++k) motion[k].PlaceAt(atoms[k], t);
      if (kind.sliding) {
        // The element keeps its first node at the point of the second.
        const vector3 p = atoms[1].GetOrigin() + atoms[1].GetRotation() * e.Node(1).local.origin;
        e.Node(0).local.origin = VxM(p - atoms[0].GetOrigin(), atoms[0].GetRotation());
      }
      e.ResetState();
      ASSERT_TRUE(e.UpdatePositionErrors());
      ASSERT_TRUE(e.UpdateJacobian());
      ASSERT_TRUE(e.UpdateVelocityErrors());
      ASSERT_TRUE(e.UpdateAccTerms());
    };
    const double h = 2e-5;
    at(h);
    const double ahead = e.velErrors.v[0], valueAhead = e.Value();
    at(-h);
    const double behind = e.velErrors.v[0], valueBehind = e.Value();
    at(0.0);
    SCOPED_TRACE(std::string(kind.name) + " state " + std::to_string(i));
    const double row = e.velErrors.v[0];
    if (s->GetLevel() == 2) {
      EXPECT_NEAR(row, (valueAhead - valueBehind) / (2 * h), 1e-6 * std::max(1.0, std::fabs(row)));
    } else {
      EXPECT_NEAR(row, e.Value(), 1e-12 * std::max(1.0, std::fabs(row)));
    }
    double acc = e.atomAccTerms.v[0] + e.ownAccTerms.v[0] - e.subtractedAccTerms.v[0];
    for (int k = 0; k < kind.nodes; ++k) {
      acc += VxV(e.Node(k).GeneralisedRow(0).force, atoms[k].GetAccelerationLocal()) +
             VxV(e.Node(k).GeneralisedRow(0).moment, atoms[k].GetAngularAccelerationLocal());
    }
    const double rate = (ahead - behind) / (2 * h);
    EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate)));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindRates, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// ===== A project's sensors against analytic motion =====

// A body turning about a tilted axis through a pivot with θ(t) = Ω t + ½ α t² while the pivot moves with
// c(t) = c₀ + u t + ½ w t²: R(t) = Rot(n, θ), x(t) = c(t) − R(t)·c₀ (the frame's origin), so a point of the
// body declared at q is at c(t) + R(t)·(q − c₀).
struct BodyMotion {
  vector3 axis, c0, u, w;
  double omega, alpha;

  matrix R(double t) const { return REPundo((omega * t + 0.5 * alpha * t * t) * axis); }
  vector3 Omega(double t) const { return (omega + alpha * t) * axis; }
  vector3 Epsilon() const { return alpha * axis; }
  vector3 Pivot(double t) const { return c0 + t * u + (0.5 * t * t) * w; }
  vector3 PivotRate(double t) const { return u + t * w; }
  vector3 Point(const vector3& q, double t) const { return Pivot(t) + R(t) * (q - c0); }
  vector3 Velocity(const vector3& q, double t) const { return PivotRate(t) + VvV(Omega(t), R(t) * (q - c0)); }
  vector3 Acceleration(const vector3& q, double t) const {
    const vector3 r = R(t) * (q - c0);
    return w + VvV(Epsilon(), r) + VvV(Omega(t), VvV(Omega(t), r));
  }
  void Place(body* b, double t) const {
    const matrix r = R(t);
    const vector3 origin = Pivot(t) - r * c0;
    const vector3 v = PivotRate(t) - VvV(Omega(t), r * c0);
    const vector3 a = w - VvV(Epsilon(), r * c0) - VvV(Omega(t), VvV(Omega(t), r * c0));
    *b->GetTrans() = trans(origin, r);
    *b->GetVelocity() = B1byLVW(r, v, Omega(t));
    *b->GetAcceleration() = B2byLWAE(r, Omega(t), a, Epsilon());
  }
};

class SensorsOfAProject : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::sensors::InstallSensorMakers();
    for (const std::string& c : velto::sensors::SensorMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  KinematicSensor* S(const char* name) { return dynamic_cast<KinematicSensor*>(Find(name)); }
};

TEST_F(SensorsOfAProject, ValuesAndRatesFollowTheAnalyticMotion) {
  ASSERT_EQ(Read("body base=body(  );\nbody b1=body(  );\nbody b2=body(  );\n"
                 "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                 "vector ex=vector( 1, 0, 0 );\nvector ez=vector( 0, 0, 1 );\n"
                 "point p1=point( 0.4 [m], -0.2 [m], 0.3 [m] );\n"
                 "vector e1=vector( 0.3, 1, -0.5 );\n"
                 "point p2=point( -0.5 [m], 0.7 [m], 1.1 [m] );\n"
                 "vector e2=vector( 1, 2, 0.5 );\n"
                 "plane pl=plane( e1, 0.2 [m] );\n"
                 "body b1 < ( p1, e1, pl );\nbody b2 < ( p2, e2 );\n"
                 "sensor disp=displacement( p1, p2, ex );\n"
                 "sensor bd=bodyDisplacement( b1, p1, e1, b2, p2 );\n"
                 "sensor bdw=bodyDisplacement( b1, p1, ex, b2, p2, fixingVector = unlockVector: );\n"
                 "sensor tv=transVelocity( b1, e1, b2, p2 );\n"
                 "sensor ta=transAcceleration( b1, e1, b2, p2 );\n"
                 "sensor rv=rotVelocity( b1, e1, b2 );\n"
                 "sensor ra=rotAcceleration( b1, e1, b2 );\n"
                 "sensor cv=componentVelocity( p2, ez );\n"
                 "sensor ca=componentAcceleration( p2, e1 );\n"
                 "sensor v=velocity( p2 );\n"
                 "sensor a=acceleration( p2 );\n"
                 "sensor ang=angleVV( e1, e2 );\n"
                 "sensor angs=angleVV( e1, e2, axisDirection = ez );\n"
                 "sensor angp=angleVP( e2, pl );\n"),
            0);
  const BodyMotion m1{UnitVector(vector3(0.2, -1, 0.4)), vector3(0.1, 0.2, 0.3), vector3(0.3, 0, -0.1),
                      vector3(0, 0.2, 0.1), 0.7, -0.4};
  const BodyMotion m2{UnitVector(vector3(1, 1, 2)), vector3(-0.2, 0.5, 0.9), vector3(0.2, -0.4, 0.1),
                      vector3(0.5, 0.1, -0.3), 1.3, 0.9};
  const vector3 q1(0.4, -0.2, 0.3), q2(-0.5, 0.7, 1.1), f1 = UnitVector(vector3(0.3, 1, -0.5)),
                f2 = UnitVector(vector3(1, 2, 0.5)), ex(1, 0, 0), ez(0, 0, 1);
  for (double t : {0.0, 0.37, 1.9}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    m1.Place(AsBody(Find("b1")), t);
    m2.Place(AsBody(Find("b2")), t);
    const vector3 P1 = m1.Point(q1, t), P2 = m2.Point(q2, t);
    const vector3 V2 = m2.Velocity(q2, t), A2 = m2.Acceleration(q2, t);
    const vector3 e1 = m1.R(t) * f1, e2 = m2.R(t) * f2;
    const vector3 w1 = m1.Omega(t), w2 = m2.Omega(t);
    // Velocity and acceleration of P2 seen from body 1 (world components).
    const vector3 r1 = P2 - m1.Pivot(t);
    const vector3 vRel = V2 - (m1.PivotRate(t) + VvV(w1, r1));
    const vector3 aRel = A2 - (m1.w + VvV(m1.Epsilon(), r1) + VvV(w1, VvV(w1, r1))) - 2.0 * VvV(w1, vRel);
    const vector3 dw = w2 - w1;
    const vector3 epsRel = m2.Epsilon() - m1.Epsilon() - VvV(w1, dw);
    const double angle = std::atan2(EuclidNorm(VvV(e1, e2)), VxV(e1, e2));
    const double angleSigned = std::atan2(VxV(VvV(e1, e2), ez), VxV(e1, e2));
    const vector3 normal = e1;  // the plane's normal is e1
    const double anglePlane = 0.5 * kvPI - std::atan2(EuclidNorm(VvV(e2, normal)), VxV(e2, normal));
    const struct {
      const char* name;
      double value, rate, second;  // NaN: not given by the kind
    } expect[] = {
        {"disp", VxV(P2 - P1, ex), VxV(V2 - m1.Velocity(q1, t), ex), VxV(A2 - m1.Acceleration(q1, t), ex)},
        {"bd", VxV(P2 - P1, e1), NAN, NAN},
        {"bdw", VxV(P2 - P1, ex), VxV(V2 - m1.Velocity(q1, t), ex), VxV(A2 - m1.Acceleration(q1, t), ex)},
        {"tv", VxV(vRel, e1), VxV(aRel, e1), NAN},
        {"ta", VxV(aRel, e1), NAN, NAN},
        {"rv", VxV(dw, e1), VxV(epsRel, e1), NAN},
        {"ra", VxV(epsRel, e1), NAN, NAN},
        {"cv", VxV(V2, ez), VxV(A2, ez), NAN},
        {"ca", VxV(A2, e1), NAN, NAN},
        {"v", EuclidNorm(V2), VxV(V2, A2) / EuclidNorm(V2), NAN},
        {"a", EuclidNorm(A2), NAN, NAN},
        {"ang", angle, NAN, NAN},
        {"angs", angleSigned, NAN, NAN},
        {"angp", anglePlane, NAN, NAN},
    };
    for (const auto& x : expect) {
      KinematicSensor* s = S(x.name);
      ASSERT_NE(s, nullptr) << x.name;
      double value = 0.0, rate = 0.0, second = 0.0;
      ASSERT_TRUE(s->calc_value(&value)) << x.name;
      EXPECT_NEAR(value, x.value, 1e-9) << x.name;
      const int orders = s->GetDerivOrderByTime();
      EXPECT_EQ(s->calc_dValue(&rate), orders >= 1) << x.name;
      EXPECT_EQ(s->calc_ddValue(&second), orders >= 2) << x.name;
      if (!std::isnan(x.rate)) { EXPECT_NEAR(rate, x.rate, 1e-9) << x.name; }
      if (!std::isnan(x.second)) { EXPECT_NEAR(second, x.second, 1e-9) << x.name; }
    }
  }
  // The displacement with its vector fixed in body 1 turns with it: its rates include the vector's turn,
  // checked against differences of the analytic value.
  KinematicSensor* bd = S("bd");
  const double t = 0.6, h = 1e-4;
  auto valueAt = [&](double s) {
    m1.Place(AsBody(Find("b1")), s);
    m2.Place(AsBody(Find("b2")), s);
    return VxV(m2.Point(q2, s) - m1.Point(q1, s), m1.R(s) * f1);
  };
  const double ahead = valueAt(t + h), behind = valueAt(t - h), mid = valueAt(t);
  double rate = 0.0, second = 0.0;
  ASSERT_TRUE(bd->calc_dValue(&rate));
  ASSERT_TRUE(bd->calc_ddValue(&second));
  EXPECT_NEAR(rate, (ahead - behind) / (2 * h), 1e-7);
  EXPECT_NEAR(second, (ahead - 2 * mid + behind) / (h * h), 1e-5);
}

// Units, levels and the catalogue's parameter counts of every kind the factory makes.
TEST_F(SensorsOfAProject, FactoryMakesEveryKindWithItsUnitsAndLevel) {
  const struct {
    int subtype;
    int level;
    int length, time, angle;
  } kinds[] = {{171, 2, 1, 0, 0},  {172, 2, 1, 0, 0},  {173, 3, 1, -1, 0}, {174, 4, 1, -2, 0}, {175, 3, 0, -1, 1},
               {176, 4, 0, -2, 1}, {180, 3, 1, -1, 0}, {181, 4, 1, -2, 0}, {182, 3, 1, -1, 0}, {183, 4, 1, -2, 0},
               {169, 2, 0, 0, 1},  {170, 2, 0, 0, 1}};
  for (const auto& k : kinds) {
    std::unique_ptr<mvkPassport> obj(MakeModelObject(115, k.subtype));
    auto* s = dynamic_cast<KinematicSensor*>(obj.get());
    ASSERT_NE(s, nullptr) << k.subtype;
    EXPECT_EQ(s->GetSubtype(), k.subtype);
    EXPECT_EQ(s->GetDependLevel(false), k.level) << k.subtype;
    EXPECT_TRUE(s->IsDirectSensor());
    EXPECT_EQ(s->GetParameterCount(), GetObjectStruct()->GetTotalParamCount(115, k.subtype)) << k.subtype;
    const saUnits* u = s->GetUnits();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->length, k.length) << k.subtype;
    EXPECT_EQ(u->time, k.time) << k.subtype;
    EXPECT_EQ(u->angle, k.angle) << k.subtype;
    EXPECT_FALSE(s->IsDefined()) << k.subtype;  // no parameters yet
  }
}

}  // namespace
}  // namespace velto::test
