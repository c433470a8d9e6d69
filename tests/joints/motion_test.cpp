// Prescribed motions and actuators: an ideal motion driving a pendulum's joint angle (its reaction is the
// driving torque), a constant-speed drive against a damper, differential motions (step responses, the
// acceleration bound and the upper limit), the universal joint driven at constant speed, the conversion
// of the older forms, the checks, the journal record, and the actuators' screws.
#include "elements/joints/Actuators.h"
#include "elements/joints/AxisJoints.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/Motions.h"
#include "elements/joints/ShaftJoints.h"

#include "storage/MemStream.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/ModelLinks.h"
#include "model/Units.h"
#include "elements/bodies/Body.h"
#include "model/geometry/GeometryCommon.h"
#include "elements/sensors/CoordinateSensors.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto::test {
namespace {

// A law of one argument: a·sin(Ωy) + b·y (angle units).
class Law : public function {
 public:
  Law(double a, double omega, double b) : function(2, 0), a_(a), w_(omega), b_(b) {
    SetUnits(velto::geometry::AngleUnits());
  }
  double Function(double y, double, double, double, double) override { return a_ * std::sin(w_ * y) + b_ * y; }
  double dFunction(short, double y, double, double, double, double) override {
    return a_ * w_ * std::cos(w_ * y) + b_;
  }
  double ddFunction(short, double y, double, double, double, double) override {
    return -a_ * w_ * w_ * std::sin(w_ * y);
  }
  short GetArgCount() override { return args; }
  short GetDerivOrderByArg() override { return 2; }
  saUnits* GetArgUnits(short) override { return argUnits ? &*argUnits : nullptr; }

  bool IsConstant() override { return constant; }

  short args = 1;
  std::optional<saUnits> argUnits;
  bool constant = true;

 private:
  double a_, w_, b_;
};

// A value of given units (a scalar).
class Value : public mvkBaseVariable {
 public:
  Value(double v, const saUnits& units, int level = 0) : mvkBaseVariable(121, 2, 0), v_(v), level_(level) {
    SetUnits(units);
  }
  bool calc_value(double* out) override { return *out = v_, true; }
  bool calc_dValue(double* out) override { return *out = 0.0, true; }
  bool calc_ddValue(double* out) override { return *out = 0.0, true; }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  short GetDerivOrderByTime() override { return derivatives; }
  int GetDependLevel(bool) override { return level_; }

  short derivatives = 2;

 private:
  double v_;
  int level_;
};

// A moment −c·(ω·axis)·axis on one atom (a rotational damper to the ground).
class Damper : public KVCBase {
 public:
  Damper(IAtom* atom, const vector3& axis, double c) : axis_(axis), c_(c) {
    Allocate(1, 0);
    Node(0).atom = atom;
    kvcFlags = KVC_ENABLED | KVC_FORCES;
  }
  bool Compute() override {
    Node(0).appliedForce = strength(nullVector3, axis_ * (-c_ * VxV(Node(0).atom->GetOmega(), axis_)));
    return true;
  }

 private:
  vector3 axis_;
  double c_;
};

const saUnits& Seconds() {
  static const saUnits s(1.0, 0, 0, 1, 0, 0, 0, 0);
  return s;
}

class MotionTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
  }
  void TearDown() override {
    model.reset();
    extra.clear();
    GeometryTest::TearDown();
  }

  // An object of the test put into the project (which deletes it).
  template <class T>
  T* Own(T* obj) {
    prj->Insert(obj);
    return obj;
  }
  mvkAngleAxis* Coordinate(const char* joint, const char* name) {
    return dynamic_cast<::joint*>(Find(joint))->GetCoordinate(name);
  }

  // Bodies and joints from the text; the model: ground g, one atom per body spec, the joints bound.
  struct Atom {
    const char* body;
    double mass;
    vector3 inertia, centre;
  };
  void Prepare(const std::string& text, const std::vector<Atom>& atoms, const std::vector<const char*>& joints,
               bool gravity) {
    ASSERT_EQ(Read("body g=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n"
                   "vector ex=vector( 1 [m], 0 [m], 0 [m] );\nvector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
                   "vector ez=vector( 0 [m], 0 [m], 1 [m] );\n" + text),
              0);
    model = std::make_unique<mvkGearModel>();
    if (gravity) model->SetGravity(&down);
    model->SetGroundBody(Find("g"), trans());
    for (const Atom& a : atoms) ASSERT_NE(model->AddRigidAtom(Find(a.body), a.mass, a.inertia, trans(a.centre)), nullptr);
    for (const char* name : joints) {
      auto* j = dynamic_cast<::joint*>(Find(name));
      ASSERT_NE(j, nullptr);
      ASSERT_TRUE(j->Build());
      ASSERT_TRUE(j->Fixation());
      ASSERT_TRUE(model->BindNodes(j));
      model->AddElement(j);
    }
  }
  void AddMotion(motion* m) {
    ASSERT_TRUE(m->Build());
    ASSERT_TRUE(m->Fixation());
    ASSERT_TRUE(model->BindNodes(m));
    model->AddElement(m);
  }
  IAtom* A(const char* body) { return GetIAtom(model->FindAtom(Find(body))); }
  void Run(double end, const std::function<void(double)>& record, double maxStep = 0.01) {
    model->InitStateAssembler();
    ASSERT_NE(model->GetStateAssembler(), nullptr);
    Integrator in;
    ASSERT_TRUE(in.SetParameters(2, 0.0, 1e-3, 1e-8, maxStep, 1e-11, 1e-11));
    ASSERT_EQ(StepModel(*model, in, end, record), 0);
  }

  // An ideal motion x = law(time).
  IdealMotion* Ideal(function* law, mvkBaseVariable* x) {
    auto* m = Own(new IdealMotion2());
    m->SetParameter(0, law, false);
    m->SetParameter(1, x, false);
    m->SetParameter(2, Own(new mvkGlobalTime()), false);
    return m;
  }
  // A differential motion of x towards u with the time constants and the optional bounds.
  DifMotion* Differential(mvkBaseVariable* x, double u, double t1, double t2, double aMax = 0, double right = 0) {
    auto* m = Own(new DifMotion2());
    m->SetParameter(0, x, false);
    m->SetParameter(1, Own(new Value(u, velto::geometry::LengthUnits())), false);
    m->SetParameter(2, Own(new Value(t1, Seconds())), false);
    m->SetParameter(3, Own(new Value(t2, Seconds())), false);
    if (aMax != 0) {
      const saUnits acc = velto::geometry::LengthUnits().Divide(Seconds()).Divide(Seconds());
      m->SetParameter(4, Own(new Value(aMax, acc)), false);
    }
    if (right != 0) m->SetParameter(7, Own(new Value(right, velto::geometry::LengthUnits())), false);
    return m;
  }

  KernelStateGuard guard;
  DownGravity down;
  std::unique_ptr<mvkGearModel> model;
  std::vector<std::unique_ptr<KVCBase>> extra;
};

const char* const kPendulum = "body bob=body(  );\njoint hinge=rotational( g, bob, o, ey );\n";

// A pendulum (1 kg at 1 m, 0.01 kg m² about its centre) whose joint angle follows θ = 0.5 sin 3t: the
// motion's reaction is the driving torque I_O·θ̈ + mgL·sin θ.
TEST_F(MotionTest, IdealMotionGivesTheDrivingTorque) {
  Prepare(kPendulum, {{"bob", 1.0, vector3(0.01, 0.01, 0.01), vector3(0, 0, -1)}}, {"hinge"}, true);
  IdealMotion* m = Ideal(Own(new Law(0.5, 3.0, 0.0)), Coordinate("hinge", "gamma"));
  AddMotion(m);
  EXPECT_EQ(m->GetLevel(), 2);
  EXPECT_EQ(m->kvcFlags & KVC_POSITION_ROWS, KVC_POSITION_ROWS);
  double worstTorque = 0.0, worstAngle = 0.0;
  int steps = 0;
  Run(2.0, [&](double t) {
    const vector3 p = A("bob")->GetOrigin();
    const double theta = std::atan2(-p.x, -p.z);
    const double law = 0.5 * std::sin(3 * t), acc = -4.5 * std::sin(3 * t);
    worstAngle = std::max(worstAngle, std::fabs(theta - law));
    worstTorque = std::max(worstTorque, std::fabs(m->reactions.v[0] - (1.01 * acc + kGravity * std::sin(theta))));
    ++steps;
  });
  EXPECT_GT(steps, 10);
  EXPECT_LT(worstAngle, 1e-6);
  EXPECT_LT(worstTorque, 1e-5);
}

// A constant angular speed of 2 rad/s against a damper of 0.1 N m s/rad needs 0.2 N m throughout.
TEST_F(MotionTest, ConstantSpeedAgainstADamper) {
  Prepare(kPendulum, {{"bob", 1.0, vector3(0.01, 0.01, 0.01), vector3(0, 0, -1)}}, {"hinge"}, false);
  IdealMotion* m = Ideal(Own(new Law(0.0, 0.0, 2.0)), Coordinate("hinge", "gamma"));
  AddMotion(m);
  auto damper = std::make_unique<Damper>(A("bob"), vector3(0, 1, 0), 0.1);
  model->AddElement(damper.get());
  extra.push_back(std::move(damper));
  double worst = 0.0;
  Run(1.0, [&](double) { worst = std::max(worst, std::fabs(m->reactions.v[0] - 0.2)); });
  EXPECT_LT(worst, 1e-8);
}

// Universal joint at 30° with its input shaft turned at 1 rad/s: ω₂/ω₁ = cos β/(1 − sin²β cos²θ₁),
// between cos β and 1/cos β.
TEST_F(MotionTest, UniversalJointDrivenAtConstantSpeed) {
  const double beta = kvPI / 6;
  Prepare("vector e2=vector( 0.8660254037844387 [m], 0 [m], 0.5 [m] );\n"
          "body in=body(  );\nbody out=body(  );\n"
          "joint h1=rotational( g, in, o, ex );\njoint h2=rotational( g, out, o, e2 );\n"
          "joint uj=cardan( in, out, o, ex, e2, ez );\n",
          {{"in", 1.0, vector3(0.1, 0.1, 0.1), vector3()}, {"out", 1.0, vector3(0.1, 0.1, 0.1), vector3()}},
          {"h1", "h2", "uj"}, false);
  AddMotion(Ideal(Own(new Law(0.0, 0.0, 1.0)), Coordinate("h1", "gamma")));
  double lowest = 10.0, highest = 0.0, worst = 0.0;
  const vector3 e2(std::cos(beta), 0, std::sin(beta));
  Run(7.0, [&](double t) {
    const double ratio = VxV(A("out")->GetOmega(), e2);
    const double theta = t;
    const double expect = std::cos(beta) / (1 - std::sin(beta) * std::sin(beta) * std::cos(theta) * std::cos(theta));
    lowest = std::min(lowest, ratio);
    highest = std::max(highest, ratio);
    worst = std::max(worst, std::fabs(std::fabs(ratio) - expect));
  });
  EXPECT_LT(worst, 1e-6);
  EXPECT_NEAR(lowest > 0 ? lowest : -highest, std::cos(beta), 1e-4);
  EXPECT_NEAR(lowest > 0 ? highest : -lowest, 1 / std::cos(beta), 1e-4);
}

// T1²ẍ + T2ẋ + x = u for a unit step of u on a slider's coordinate:
//   T1 = 0.1, T2 = 0.05 (ωn = 10, ζ = 0.25): x(0.2) = 1.0706446, x(0.5) = 1.0365508;
//   T1 = 0.1, T2 = 0.1 (ζ = 0.5): peak at 0.36276 s with 16.30 % overshoot;
//   with the acceleration bound 20 m/s² |ẍ| ≤ 20; with the upper limit 1.05 x ≤ 1.05.
TEST_F(MotionTest, DifferentialMotionStepResponses) {
  struct Case {
    double t2, aMax, right;
  };
  const Case cases[] = {{0.05, 0, 0}, {0.1, 0, 0}, {0.1, 20, 0}, {0.1, 0, 1.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t2) + " " + std::to_string(c.aMax) + " " + std::to_string(c.right));
    model.reset();
    NewProject();
    velto::kernel_link::SetModelTime(0.0);
    Prepare("body s=body(  );\njoint slide=translational( g, s, o, ex );\n",
            {{"s", 2.0, vector3(0.1, 0.1, 0.1), vector3()}}, {"slide"}, false);
    DifMotion* m = Differential(Coordinate("slide", "s"), 1.0, 0.1, c.t2, c.aMax, c.right);
    AddMotion(m);
    double x02 = 0, x05 = 0, peak = 0, peakTime = -1, fastest = 0, last = 0, lastV = 0, lastT = 0;
    Run(1.0, [&](double t) {
      const double x = A("s")->GetOrigin().x, v = A("s")->GetVelocity().x;
      if (std::fabs(t - 0.2) < 1e-12) x02 = x;
      if (std::fabs(t - 0.5) < 1e-12) x05 = x;
      peak = std::max(peak, x);
      // The peak: where the velocity first turns negative (interpolated within the step).
      if (peakTime < 0 && lastV > 0 && v <= 0) peakTime = lastT + (t - lastT) * lastV / (lastV - v);
      if (t > lastT) fastest = std::max(fastest, std::fabs(v - lastV) / (t - lastT));
      last = x, lastV = v, lastT = t;
    }, 0.001);
    if (c.t2 == 0.05) {
      EXPECT_NEAR(x02, 1.0706446, 1e-5);
      EXPECT_NEAR(x05, 1.0365508, 1e-5);
    } else if (c.aMax == 0 && c.right == 0) {
      EXPECT_NEAR(peakTime, kvPI / (10 * std::sqrt(0.75)), 1e-6);
      EXPECT_NEAR(peakTime, 0.36276, 1e-5);
      EXPECT_NEAR(peak - 1.0, 0.1630, 1e-4);
    } else if (c.aMax != 0) {
      EXPECT_LE(fastest, 20.0 * (1 + 1e-6));
      EXPECT_GT(fastest, 19.0);
    } else {
      EXPECT_LE(peak, 1.05 + 1e-5);
      EXPECT_NEAR(last, 1.0, 0.06);
    }
  }
}

// ===== Conversion, checks and records =====

TEST_F(MotionTest, OlderFormsLoseTheirActuatorOnce) {
  ASSERT_EQ(Read("body a=body(  );\nbody b=body(  );\npoint p=point( 0 [m], 0 [m], 0 [m] );\n"
                 "point q=point( 1 [m], 0 [m], 0 [m] );\nvector ex=vector( 1 [m], 0 [m], 0 [m] );\n"),
            0);
  auto* act = Own(CreateActuator(116, 131, 5));
  auto* law = Own(new Law(1, 1, 0));
  auto* x = Own(new Value(0, velto::geometry::AngleUnits()));
  auto* y = Own(new mvkGlobalTime());
  auto* work = Own(new mvkFLAG(0, 0));
  work->Set(16);

  auto* ideal = Own(new IdealMotion());
  for (auto [i, obj] : std::vector<std::pair<int, mvkPassport*>>{{0, act}, {1, law}, {2, x}, {3, y}, {4, work}})
    ideal->SetParameter(static_cast<std::int16_t>(i), obj, false);
  ideal->Build();
  EXPECT_EQ(ideal->GetSubtype(), 15);
  for (auto [i, obj] : std::vector<std::pair<int, mvkPassport*>>{{0, law}, {1, x}, {2, y}, {3, work}, {4, nullptr}})
    EXPECT_EQ(ideal->GetParameterRaw(i), obj) << i;
  ideal->Build();
  EXPECT_EQ(ideal->GetParameterRaw(0), law);

  // A differential motion also loses "goLimitZone" and "goLimitTime"; an empty position 0 after the
  // conversion does not shift again.
  auto* dif = Own(new DifMotion());
  std::vector<mvkPassport*> objs;
  for (int i = 0; i < 12; ++i) objs.push_back(i == 0 ? act : Own(new Value(i, Seconds())));
  for (int i = 0; i < 12; ++i) dif->SetParameter(static_cast<std::int16_t>(i), objs[i], false);
  dif->Build();
  EXPECT_EQ(dif->GetSubtype(), 14);
  const std::vector<mvkPassport*> want = {objs[1], objs[2], objs[3], objs[4], objs[5], objs[6],
                                          objs[7], objs[8], objs[11], nullptr, nullptr, nullptr};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(dif->GetParameterRaw(i), want[i]) << i;
  dif->SetParameter(0, nullptr, false);
  dif->Build();
  EXPECT_EQ(dif->GetParameterRaw(1), objs[2]);
}

TEST_F(MotionTest, ChecksAndTheirMessages) {
  Prepare(kPendulum + std::string("body s=body(  );\njoint slide=translational( g, s, o, ex );\n"),
          {{"bob", 1.0, vector3(0.01, 0.01, 0.01), vector3(0, 0, -1)}, {"s", 1.0, vector3(1, 1, 1), vector3()}},
          {"hinge", "slide"}, false);
  mvkAngleAxis* gamma = Coordinate("hinge", "gamma");
  mvkAngleAxis* s = Coordinate("slide", "s");
  const saUnits length = velto::geometry::LengthUnits();
  struct Case {
    const char* what;
    std::function<motion*()> make;
    int group, number;
  };
  const Case cases[] = {
      {"law of other units", [&] { return Ideal(Own(new Law(1, 1, 0)), s); }, 1400, 1},
      {"law not a function", [&] {
         IdealMotion* m = Ideal(Own(new Law(1, 1, 0)), gamma);
         m->SetParameter(0, Find("hinge"), false);
         return m;
       }, 1400, 36},
      {"driven by a constant", [&] { return Ideal(Own(new Law(1, 1, 0)), Own(new Value(0, velto::geometry::AngleUnits()))); },
       1400, 3},
      {"target of other units", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(1, Own(new Value(1, Seconds())), false);
         return m;
       }, 1400, 9},
      {"driven not by positions", [&] { return Differential(Own(new Value(0, length)), 1, 0.1, 0.1); }, 1400, 8},
      {"law of two arguments", [&] {
         auto* law = Own(new Law(1, 1, 0));
         law->args = 2;
         return Ideal(law, gamma);
       }, 1400, 0},
      {"argument of other units", [&] {
         auto* law = Own(new Law(1, 1, 0));
         law->argUnits = length;
         return Ideal(law, gamma);
       }, 1400, 2},
      {"argument of a higher level", [&] {
         IdealMotion* m = Ideal(Own(new Law(1, 1, 0)), gamma);
         m->SetParameter(2, Own(new Value(0, Seconds(), 3)), false);
         return m;
       }, 1400, 5},
      {"left limit of other units", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(6, Own(new Value(0.1, Seconds())), false);
         return m;
       }, 1400, 13},
      {"velocity bound of other units", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(5, Own(new Value(3, length)), false);
         return m;
       }, 1400, 33},
      {"law varying in time", [&] {
         auto* law = Own(new Law(1, 1, 0));
         law->constant = false;
         return Ideal(law, gamma);
       }, 1400, 4},
      {"T2 of length", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(3, Own(new Value(0.1, length)), false);
         return m;
       }, 1400, 12},
      {"right limit of other units", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(7, Own(new Value(0.1, Seconds())), false);
         return m;
       }, 1400, 14},
      {"acceleration bound zero", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(4, Own(new Value(0, length.Divide(Seconds()).Divide(Seconds()))), false);
         return m;
       }, 1400, 34},
      {"velocity bound zero", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(5, Own(new Value(0, length.Divide(Seconds()))), false);
         return m;
       }, 1400, 35},
      {"T1 zero", [&] { return Differential(s, 1, 0.0, 0.1); }, 1400, 19},
      {"T1 negative", [&] { return Differential(s, 1, -0.1, 0.1); }, 1400, 19},
      {"T2 zero", [&] { return Differential(s, 1, 0.1, 0.0); }, 1400, 20},
      {"T1 of length", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(2, Own(new Value(0.1, length)), false);
         return m;
       }, 1400, 11},
      {"bound of other units", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1);
         m->SetParameter(4, Own(new Value(3, length)), false);
         return m;
       }, 1400, 32},
      {"limits crossed", [&] {
         DifMotion* m = Differential(s, 1, 0.1, 0.1, 0, 0.5);
         m->SetParameter(6, Own(new Value(0.7, length)), false);
         return m;
       }, 1400, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    motion* m = c.make();
    EXPECT_FALSE(m->Build());
    ASSERT_GE(GetInfoDesk()->GetCount(), 1);
    const InfoDesk::Pending p = GetInfoDesk()->GetPending(0);
    EXPECT_EQ(p.group, c.group);
    EXPECT_EQ(p.number, c.number);
  }
  // An argument that is not measured directly cannot drive a position-level law.
  GetInfoDesk()->SetTop(0);
  IdealMotion* indirect = Ideal(Own(new Law(1, 1, 0)), gamma);
  indirect->SetParameter(2, Own(new Value(0, Seconds())), false);
  EXPECT_TRUE(indirect->Build());
  EXPECT_FALSE(indirect->Fixation());
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 26);
  // A driven variable of positions that gives no time derivative.
  GetInfoDesk()->SetTop(0);
  auto* still = Own(new Value(0, length, 2));
  still->derivatives = 0;
  DifMotion* frozen = Differential(still, 1, 0.1, 0.1);
  EXPECT_TRUE(frozen->Build());
  EXPECT_FALSE(frozen->Fixation());
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 10);
  // Required positions empty: Verify passes, Fixation refuses.
  GetInfoDesk()->SetTop(0);
  auto* empty = Own(new IdealMotion2());
  EXPECT_TRUE(empty->Build());
  EXPECT_FALSE(empty->Fixation());
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 6);
}

TEST_F(MotionTest, JournalRecordAndSwitching) {
  Prepare(kPendulum, {{"bob", 1.0, vector3(0.01, 0.01, 0.01), vector3(0, 0, -1)}}, {"hinge"}, false);
  IdealMotion* m = Ideal(Own(new Law(0.5, 3.0, 0.0)), Coordinate("hinge", "gamma"));
  AddMotion(m);
  m->Node(1).reaction = strength(vector3(1, 2, 3), vector3(4, 5, 6));
  MemStream on;
  ASSERT_TRUE(m->Write(on));
  // Switching broadcasts 6036 only when the state changes.
  std::vector<UINT> sent;
  const auto saved = velto::model::GetModelLinks().sendAll;
  velto::model::GetModelLinks().sendAll = [&](UINT msg, WPARAM, LPARAM) { sent.push_back(msg); };
  EXPECT_TRUE(m->SetActive(true));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(m->SetActive(false));
  velto::model::GetModelLinks().sendAll = saved;
  EXPECT_EQ(sent, std::vector<UINT>{6036u});
  EXPECT_FALSE(m->IsOn());
  MemStream off;
  ASSERT_TRUE(m->Write(off));
  EXPECT_EQ(off.GetLength(), 4);
  // Reading the "on" record switches the motion on and restores the nodes.
  m->Node(1).reaction = strength();
  ASSERT_TRUE(on.SetPos(FilePos(0)));
  ASSERT_TRUE(m->Read(on));
  EXPECT_TRUE(m->IsOn());
  EXPECT_EQ(m->Node(1).reaction.moment.z, 6.0);
  MemStream again;
  ASSERT_TRUE(m->Write(again));
  EXPECT_EQ(std::vector<unsigned char>(again.GetData(), again.GetData() + again.GetLength()),
            std::vector<unsigned char>(on.GetData(), on.GetData() + on.GetLength()));
}

// ===== Actuators =====

TEST_F(MotionTest, ActuatorScrewsBalanceAndFollowTheirKind) {
  ASSERT_EQ(Read("body a=body(  );\nbody b=body(  );\npoint pa=point( 1 [m], 0 [m], 0 [m] );\n"
                 "point pb=point( 0 [m], 2 [m], 1 [m] );\nvector d=vector( 0 [m], 0.6 [m], 0.8 [m] );\n"),
            0);
  struct Kind {
    int subtype;
    bool moment, followsA, line;
  };
  const Kind kinds[] = {{131, false, true, false}, {133, true, true, false}, {130, false, false, false},
                        {132, true, false, false}, {134, false, false, true}};
  body* a = AsBody(Find("a"));
  body* b = AsBody(Find("b"));
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.subtype);
    auto* act = dynamic_cast<Actuator*>(Own(CreateActuator(116, k.subtype, 0)));
    ASSERT_NE(act, nullptr);
    if (k.subtype == 134) {
      for (auto [i, name] : std::vector<std::pair<int, const char*>>{{0, "a"}, {1, "pa"}, {2, "b"}, {3, "pb"}})
        act->SetParameter(static_cast<std::int16_t>(i), Find(name), false);
    } else {
      for (auto [i, name] :
           std::vector<std::pair<int, const char*>>{{0, "a"}, {1, "pa"}, {2, "d"}, {3, "b"}, {4, "pb"}})
        act->SetParameter(static_cast<std::int16_t>(i), Find(name), false);
    }
    ASSERT_TRUE(act->Build());
    EXPECT_EQ(act->GetBody(0), a);
    EXPECT_EQ(act->GetBody(1), b);
    ExpectVec(act->GetPosition(), vector3(1, 0, 0), 1e-12, "position");
    // Body A turned: the screws in world axes balance about B's point.
    const trans ta(vector3(0.3, -0.2, 0.5), REPundo(0.4, -0.3, 0.9));
    const trans tb(vector3(-1, 0.5, 0.2), REPundo(-0.2, 0.7, 0.1));
    *a->GetTrans() = ta;
    *b->GetTrans() = tb;
    const strength s0 = *act->compute(0);
    const strength s1 = *act->compute(1);
    const vector3 f0 = ta.rotation * s0.force, m0 = ta.rotation * s0.moment;
    const vector3 f1 = tb.rotation * s1.force, m1 = tb.rotation * s1.moment;
    ExpectVec(f0 + f1, vector3(), 1e-12, "forces");
    // The screw at A acts about point A, the one at B about point B: about the world origin they cancel.
    const vector3 pa = TransPoint(ta, act->GetNode(0)->GetLocalOrigin());
    const vector3 pb = TransPoint(tb, act->GetNode(1)->GetLocalOrigin());
    ExpectVec(m0 + VvV(pa, f0) + m1 + VvV(pb, f1), vector3(), 1e-12, "moments");
    const vector3 dir = k.moment ? m0 : f0;
    vector3 want = UnitVector(vector3(0, 0.6, 0.8));
    if (k.followsA) want = ta.rotation * want;
    if (k.line) want = UnitVector(vector3(-1, 2, 1));
    ExpectVec(UnitVector(dir), want, 1e-12, "direction");
  }
  // Equal bodies.
  auto* same = Own(CreateActuator(116, 131, 0));
  for (auto [i, name] : std::vector<std::pair<int, const char*>>{{0, "a"}, {1, "pa"}, {2, "d"}, {3, "a"}, {4, "pb"}})
    same->SetParameter(static_cast<std::int16_t>(i), Find(name), false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(same->Build());
  EXPECT_EQ(GetInfoDesk()->GetPending(0).group, 1500);
  EXPECT_EQ(CreateActuator(116, 135, 0), nullptr);
  EXPECT_TRUE(same->IsDefined());
}

}  // namespace
}  // namespace velto::test
