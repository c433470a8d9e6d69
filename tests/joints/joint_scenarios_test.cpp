// The joints in runs of the kernel against analytic answers: simple and large-swing pendulums, the
// incline, the screw, the slider-crank with a massless rod, the gear trains (reduction, rack, differential),
// the universal and the constant-velocity joint, the conical pendulum and two bodies glued by a rigid link.
//
// Each project is read from its text form (the joints made by the factory and built), its joints fixed,
// and a computational model made by hand: one rigid atom per moving body (mass centre and principal axes
// given here), the ground body, and the joints bound to the atoms of their bodies at their nodes' world
// placements. The run then steps the model and checks every accepted state.
#include "elements/joints/AxisJoints.h"
#include "elements/joints/GearJoints.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/RigidLink.h"
#include "elements/joints/ShaftJoints.h"
#include "elements/joints/SphereSphereJoint.h"

#include "kernel/Reactions.h"
#include "elements/bodies/Body.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velto::test {
namespace {

// A moment (world axes) applied to one atom.
class Torque : public KVCBase {
 public:
  Torque(IAtom* atom, const vector3& moment) : moment_(moment) {
    Allocate(1, 0);
    Node(0).atom = atom;
    kvcFlags = KVC_ENABLED | KVC_FORCES;
  }
  bool Compute() override {
    Node(0).appliedForce = strength(nullVector3, moment_);
    return true;
  }

 private:
  vector3 moment_;
};

struct BodySpec {
  const char* name;
  double mass;
  vector3 inertia;  // principal, along the world axes at the start
  vector3 centre;
  vector3 velocity, omega;  // world
  matrix rotation = matrix::Identity();
};

// An angle continued over whole turns.
struct Turns {
  double value = 0.0;
  bool first = true;
  double operator()(double raw) {
    value = first ? raw : value + addAngle(value, raw);
    first = false;
    return value;
  }
};

// The turn of an atom about the world axis `axis` from its starting orientation R0.
double TurnAbout(const IAtom* atom, const matrix& r0, const vector3& axis) {
  return VxV(REPdo(AxiA(atom->GetRotation(), r0)), axis);
}

class JointScenario : public GeometryTest {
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

  joint* J(const char* name) { return dynamic_cast<joint*>(Find(name)); }
  IAtom* A(const char* name) { return GetIAtom(model->FindAtom(Find(name))); }

  // Reads the project, builds and fixes the joints, makes the model.
  void Prepare(const std::string& text, const std::vector<BodySpec>& bodies, const std::vector<const char*>& joints,
               bool gravity) {
    ASSERT_EQ(Read("body g=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n"
                   "vector ex=vector( 1 [m], 0 [m], 0 [m] );\nvector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
                   "vector ez=vector( 0 [m], 0 [m], 1 [m] );\n" +
                   text),
              0);
    model = std::make_unique<mvkGearModel>();
    if (gravity) model->SetGravity(&down);
    model->SetGroundBody(Find("g"), trans());
    for (const BodySpec& b : bodies) {
      ASSERT_NE(Find(b.name), nullptr) << b.name;
      ASSERT_NE(model->AddRigidAtom(Find(b.name), b.mass, b.inertia, trans(b.centre, b.rotation), b.velocity,
                                    VxM(b.omega, b.rotation)),
                nullptr);
    }
    for (const char* name : joints) {
      joint* j = J(name);
      ASSERT_NE(j, nullptr) << name;
      ASSERT_TRUE(j->Build()) << name;
      ASSERT_TRUE(j->Fixation()) << name;
      ASSERT_TRUE(model->BindNodes(j)) << name;
      model->AddElement(j);
    }
  }
  void AddExtra(std::unique_ptr<KVCBase> e) {
    model->AddElement(e.get());
    extra.push_back(std::move(e));
  }
  // Runs to `end`; record(t) after each accepted state.
  void Run(double end, const std::function<void(double)>& record, double step = 1e-3) {
    model->InitStateAssembler();
    ASSERT_NE(model->GetStateAssembler(), nullptr);
    Integrator in;
    ASSERT_TRUE(in.SetParameters(2, 0.0, step, 1e-8, 0.01, 1e-11, 1e-11));
    ASSERT_EQ(StepModel(*model, in, end, record), 0);
  }
  double MaxPositionError() const {
    double e = 0.0;
    for (int i = 0; i < model->GetElementCount(); ++i) e = std::max(e, model->GetElement(i)->MaxPosErrorA());
    return e;
  }

  KernelStateGuard guard;
  DownGravity down;
  std::unique_ptr<mvkGearModel> model;
  std::vector<std::unique_ptr<KVCBase>> extra;
};

// Times at which x changes sign, interpolated within a step.
struct Crossings {
  std::vector<double> times;
  double lastT = 0.0, lastX = 0.0;
  bool first = true;
  void Record(double t, double x) {
    if (!first && lastX * x < 0.0) times.push_back(lastT + (t - lastT) * lastX / (lastX - x));
    first = false;
    lastT = t;
    lastX = x;
  }
  double Period() const { return times.size() >= 3 ? times[2] - times[0] : 0.0; }
};

// P3, P4: a 1 kg bob on a rotational joint (axis y through the origin), 1 m below it. Small swing of a
// sphere of radius 0.05 m: T = 2π√((L² + 0.4r²)/(gL))·(1 + θ₀²/16); the swing from the horizontal of a
// point mass: T = 4√(L/g)·K(sin 45°) = 2.3682463 s, the joint's force on the bob 3mg at the bottom and
// the energy constant.
TEST_F(JointScenario, PendulumOnARotationalJoint) {
  struct Case {
    double theta0, inertia, period;
  };
  const double r = 0.05;
  const Case cases[] = {
      {0.01, 0.4 * r * r, 2 * kvPI * std::sqrt((1 + 0.4 * r * r) / kGravity) * (1 + 0.01 * 0.01 / 16)},
      {kvPI / 2, 1e-6, 2.3682463},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta0);
    velto::kernel_link::SetModelTime(0.0);
    NewProject();
    Prepare("body bob=body(  );\njoint hinge=rotational( g, bob, o, ey );\n",
            {{"bob", 1.0, vector3(c.inertia, c.inertia, c.inertia), vector3(std::sin(c.theta0), 0, -std::cos(c.theta0))}},
            {"hinge"}, true);
    IAtom* bob = A("bob");
    Crossings cross;
    double force = 0.0, bottom = 1.0, drift = 0.0, energy = 0.0;
    const double e0 = kGravity * bob->GetOrigin().z;
    Run(2.5 * c.period, [&](double t) {
      cross.Record(t, bob->GetOrigin().x);
      const double angle = std::atan2(bob->GetOrigin().x, -bob->GetOrigin().z);
      if (std::fabs(angle) < bottom) {
        bottom = std::fabs(angle);
        force = J("hinge")->NodeReaction(1).force.z;
      }
      const vector3& v = bob->GetVelocity();
      const vector3& w = bob->GetOmegaLocal();
      energy = 0.5 * VxV(v, v) + 0.5 * c.inertia * VxV(w, w) + kGravity * bob->GetOrigin().z;
      drift = std::max(drift, std::fabs(energy - e0));
      EXPECT_LT(MaxPositionError(), 1e-6);
    });
    EXPECT_NEAR(cross.Period(), c.period, 1e-4);
    EXPECT_LT(drift, 1e-6 * kGravity);
    if (c.theta0 > 1.0) { EXPECT_NEAR(force, 3 * kGravity * std::cos(bottom), 1e-4 * 3 * kGravity); }
    model.reset();
  }
}

// P9: a 1 kg block on a translational joint inclined at 30° slides with g·sin 30° and presses on the
// joint with mg·cos 30°.
TEST_F(JointScenario, BlockOnAnIncline) {
  Prepare("body block=body(  );\nvector down=vector( 0.8660254037844387 [m], 0 [m], -0.5 [m] );\n"
          "joint slide=translational( g, block, o, down );\n",
          {{"block", 1.0, vector3(0.1, 0.2, 0.3), vector3()}}, {"slide"}, true);
  IAtom* block = A("block");
  const vector3 axis(std::cos(kvPI / 6), 0, -std::sin(kvPI / 6)), normal(std::sin(kvPI / 6), 0, std::cos(kvPI / 6));
  Run(1.0, [&](double t) {
    EXPECT_NEAR(VxV(block->GetAcceleration(), axis), kGravity / 2, 1e-6 * kGravity);
    EXPECT_NEAR(VxV(block->GetOrigin(), axis), kGravity / 4 * t * t, 1e-7);
    EXPECT_NEAR(EuclidNorm(VvV(block->GetOrigin(), axis)), 0.0, 1e-9);
  });
  const strength& reaction = J("slide")->NodeReaction(1);
  EXPECT_NEAR(VxV(reaction.force, normal), kGravity * std::cos(kvPI / 6), 1e-6 * kGravity);
  EXPECT_NEAR(VxV(reaction.force, axis), 0.0, 1e-6 * kGravity);
}

// P10: a nut of 1 kg with axial inertia 0.01 kg m² on a vertical screw of pitch 0.1 m sinks with
// a = mg/(m + I(2π/h)²) = 0.242269 m/s², and s = h·φ/2π at every state.
TEST_F(JointScenario, NutOnAScrew) {
  Prepare("body nut=body(  );\njoint scr=screw( g, nut, o, ez, 0.1 [m] );\n",
          {{"nut", 1.0, vector3(0.01, 0.01, 0.01), vector3()}}, {"scr"}, true);
  IAtom* nut = A("nut");
  const double h = 0.1, a = kGravity / (1 + 0.01 * std::pow(2 * kvPI / h, 2));
  EXPECT_NEAR(a, 0.242269, 1e-6);
  Turns phi;
  Run(1.5, [&](double t) {
    const double s = nut->GetOrigin().z;
    ASSERT_NEAR(s, h * phi(TurnAbout(nut, matrix::Identity(), vector3(0, 0, 1))) / (2 * kvPI), 1e-7) << t;
    EXPECT_NEAR(nut->GetAcceleration().z, -a, 1e-6 * a);
  });
  EXPECT_LT(phi.value, -2 * kvPI);  // more than a whole turn
}

// P11: crank r = 0.1 m on a rotational joint, a massless rod l = 0.3 m (sphere-sphere joint) to a slider on
// a translational joint; the crank set turning freely: x = r cos θ + √(l² − r² sin² θ) at every state.
TEST_F(JointScenario, SliderCrankWithAMasslessRod) {
  const double r = 0.1, l = 0.3, w = 10.0;
  Prepare("body crank=body(  );\nbody slider=body(  );\n"
          "point pin=point( 0.1 [m], 0 [m], 0 [m] );\npoint end=point( 0.4 [m], 0 [m], 0 [m] );\n"
          "joint pivot=rotational( g, crank, o, ez );\n"
          "joint rod=sphericalSpherical( crank, pin, slider, end );\n"
          "joint guide=translational( g, slider, end, ex );\n",
          {{"crank", 1.0, vector3(1e-3, 4e-3, 4e-3), vector3(r / 2, 0, 0), vector3(0, w * r / 2, 0), vector3(0, 0, w)},
           {"slider", 0.5, vector3(1e-3, 1e-3, 1e-3), vector3(r + l, 0, 0)}},
          {"pivot", "rod", "guide"}, false);
  EXPECT_NEAR(dynamic_cast<SphereSphereJoint*>(J("rod"))->GetLength(), l, 1e-15);
  IAtom* crank = A("crank");
  IAtom* slider = A("slider");
  Turns theta;
  Run(1.0, [&](double) {
    const double q = theta(TurnAbout(crank, matrix::Identity(), vector3(0, 0, 1)));
    const double x = r * std::cos(q) + std::sqrt(l * l - r * r * std::sin(q) * std::sin(q));
    ASSERT_NEAR(slider->GetOrigin().x, x, 1e-6);
  });
  EXPECT_GT(theta.value, 2 * kvPI);
}

// P12: two wheels (I₁ = 0.02, I₂ = 0.08 kg m²) on rotational joints and a reduction ρ = 2 on the ground
// as housing; 1 N m on wheel 1: α₁ = T/(I₁ + I₂/ρ²) = 25 rad/s², θ₁ = 2θ₂ over more than ten turns.
TEST_F(JointScenario, ReductionGearTrain) {
  Prepare("body w1=body(  );\nbody w2=body(  );\npoint u=point( 0.3 [m], 0 [m], 0 [m] );\n"
          "joint h1=rotational( g, w1, o, ez );\njoint h2=rotational( g, w2, u, ez );\n"
          "joint red=reduction( g, w1, w2, o, ez, u, ez, 2 );\n",
          {{"w1", 1.0, vector3(0.01, 0.01, 0.02), vector3()}, {"w2", 1.0, vector3(0.04, 0.04, 0.08), vector3(0.3, 0, 0)}},
          {"h1", "h2", "red"}, false);
  AddExtra(std::make_unique<Torque>(A("w1"), vector3(0, 0, 1)));
  IAtom* w1 = A("w1");
  IAtom* w2 = A("w2");
  Turns t1, t2;
  const double alpha = 1.0 / (0.02 + 0.08 / 4);
  Run(std::sqrt(2 * 22 * kvPI / alpha), [&](double) {
    const double a = t1(TurnAbout(w1, matrix::Identity(), vector3(0, 0, 1)));
    const double b = t2(TurnAbout(w2, matrix::Identity(), vector3(0, 0, 1)));
    ASSERT_NEAR(a, 2 * b, 1e-6);
    EXPECT_NEAR(w1->GetAngularAcceleration().z, alpha, 1e-6 * alpha);
  });
  EXPECT_GT(t1.value, 20 * kvPI);
}

// P13: a wheel (I = 0.01 kg m²) and a 2 kg rack, R = 0.05 m; 1 N m on the wheel: α = T/(I + MR²) =
// 66.667 rad/s², the rack's acceleration R·α = 3.3333 m/s², s = R·θ.
TEST_F(JointScenario, RackAndPinion) {
  Prepare("body wheel=body(  );\nbody rack=body(  );\npoint u=point( 0 [m], -0.05 [m], 0 [m] );\n"
          "joint rp=rack( g, wheel, rack, o, ez, u, ex, 0.05 [m] );\n",
          {{"wheel", 1.0, vector3(0.005, 0.005, 0.01), vector3()}, {"rack", 2.0, vector3(0.1, 0.1, 0.1), vector3(0, -0.05, 0)}},
          {"rp"}, false);
  AddExtra(std::make_unique<Torque>(A("wheel"), vector3(0, 0, 1)));
  IAtom* wheel = A("wheel");
  IAtom* rack = A("rack");
  const double alpha = 1.0 / (0.01 + 2 * 0.05 * 0.05);
  Turns theta;
  Run(1.0, [&](double) {
    const double q = theta(TurnAbout(wheel, matrix::Identity(), vector3(0, 0, 1)));
    ASSERT_NEAR(rack->GetOrigin().x, 0.05 * q, 1e-7);
    EXPECT_NEAR(wheel->GetAngularAcceleration().z, alpha, 1e-6 * alpha);
    EXPECT_NEAR(rack->GetAcceleration().x, 0.05 * alpha, 1e-6 * alpha);
  });
}

// Two wheels in mesh without a carrier (wheel gear, ρ = 2), each on a rotational joint to the ground, their
// axes parallel and 0.3 m apart; 1 N m on wheel 0: ω₁ = ω₀/ρ at every state and α₀ = T/(I₀ + I₁/ρ²).
TEST_F(JointScenario, WheelGearBetweenTwoWheels) {
  Prepare("body w0=body(  );\nbody w1=body(  );\npoint u=point( 0.3 [m], 0 [m], 0 [m] );\n"
          "joint h0=rotational( g, w0, o, ez );\njoint h1=rotational( g, w1, u, ez );\n"
          "joint mesh=wheelGear( w0, o, ez, w1, u, ez, 2 );\n",
          {{"w0", 1.0, vector3(0.01, 0.01, 0.02), vector3()}, {"w1", 1.0, vector3(0.02, 0.02, 0.04), vector3(0.3, 0, 0)}},
          {"h0", "h1", "mesh"}, false);
  AddExtra(std::make_unique<Torque>(A("w0"), vector3(0, 0, 1)));
  IAtom* w0 = A("w0");
  IAtom* w1 = A("w1");
  Turns t0, t1;
  const double alpha = 1.0 / (0.02 + 0.04 / 4);
  Run(std::sqrt(2 * 6 * kvPI / alpha), [&](double) {
    ASSERT_NEAR(w1->GetOmega().z, w0->GetOmega().z / 2, 1e-6 * std::max(1.0, w0->GetOmega().z));
    ASSERT_NEAR(t0(TurnAbout(w0, matrix::Identity(), vector3(0, 0, 1))),
                2 * t1(TurnAbout(w1, matrix::Identity(), vector3(0, 0, 1))), 1e-6);
    EXPECT_NEAR(w0->GetAngularAcceleration().z, alpha, 1e-6 * alpha);
  });
  EXPECT_GT(t0.value, 4 * kvPI);
}

// P14: a differential with the housing held. The pinion at rest (here the ground itself): 1 N m on the
// first side gear turns the two side gears opposite, θ₂ = −θ₃, with α = T/(I₂ + I₃). The two side gears
// one body: θ₁ = ρθ₂, and 1 N m on the pinion gives α₁ = T/(I₁ + I_s/ρ²).
TEST_F(JointScenario, Differential) {
  Prepare("body p=body(  );\nbody s2=body(  );\nbody s3=body(  );\nbody s=body(  );\n"
          "point u=point( 0.2 [m], 0 [m], 0 [m] );\n"
          "joint held=differential( g, g, s2, s3, o, ez, u, ex, 3 );\n"
          "joint locked=differential( g, p, s, s, o, ez, u, ex, 3 );\n",
          {{"s2", 1.0, vector3(0.03, 0.02, 0.02), vector3(0.2, 0, 0)},
           {"s3", 1.0, vector3(0.05, 0.02, 0.02), vector3(0.2, 0, 0)},
           {"p", 1.0, vector3(0.01, 0.01, 0.02), vector3()},
           {"s", 1.0, vector3(0.09, 0.02, 0.02), vector3(0.2, 0, 0)}},
          {"held", "locked"}, false);
  AddExtra(std::make_unique<Torque>(A("s2"), vector3(1, 0, 0)));
  AddExtra(std::make_unique<Torque>(A("p"), vector3(0, 0, 1)));
  IAtom* s2 = A("s2");
  IAtom* s3 = A("s3");
  IAtom* p = A("p");
  IAtom* s = A("s");
  Turns q2, q3, q1, qs;
  const double alphaSides = 1.0 / (0.03 + 0.05), alphaPinion = 1.0 / (0.02 + 0.09 / 9);
  Run(1.5, [&](double) {
    ASSERT_NEAR(q2(TurnAbout(s2, matrix::Identity(), vector3(1, 0, 0))),
                -q3(TurnAbout(s3, matrix::Identity(), vector3(1, 0, 0))), 1e-6);
    ASSERT_NEAR(q1(TurnAbout(p, matrix::Identity(), vector3(0, 0, 1))),
                3 * qs(TurnAbout(s, matrix::Identity(), vector3(1, 0, 0))), 1e-6);
    EXPECT_NEAR(s2->GetAngularAcceleration().x, alphaSides, 1e-6 * alphaSides);
    EXPECT_NEAR(p->GetAngularAcceleration().z, alphaPinion, 1e-6 * alphaPinion);
  });
  EXPECT_GT(q1.value, 2 * kvPI);
}

// P15: input shaft along x driven at ω₁ = 2 rad/s, output shaft at β = 30° in the xy plane, both on
// rotational joints. Through a universal joint whose cross pin starts normal to the shafts' plane:
// ω₂/ω₁ = cos β/(1 − sin²β·sin²θ₁), between cos β and 1/cos β with period π; through the constant-velocity
// joint ω₂ = ω₁ at all times.
TEST_F(JointScenario, UniversalAndConstantVelocityJoints) {
  const double beta = kvPI / 6, w = 2.0;
  const vector3 a2(std::cos(beta), std::sin(beta), 0);
  for (const char* kind : {"cardan", "ideal"}) {
    SCOPED_TRACE(kind);
    velto::kernel_link::SetModelTime(0.0);
    NewProject();
    const bool cardan = std::string(kind) == "cardan";
    const double w2 = cardan ? w * std::cos(beta) : w;
    Prepare(std::string("body in=body(  );\nbody out=body(  );\n"
                        "vector a2=vector( 0.8660254037844387 [m], 0.5 [m], 0 [m] );\n"
                        "joint h1=rotational( g, in, o, ex );\njoint h2=rotational( g, out, o, a2 );\n") +
                (cardan ? "joint u=cardan( in, out, o, ex, a2, ez );\n" : "joint u=ideal( in, out, o, ex, a2 );\n"),
            {{"in", 1.0, vector3(0.01, 0.02, 0.02), vector3(), vector3(), vector3(w, 0, 0)},
             {"out", 1.0, vector3(0.01, 0.02, 0.02), vector3(), vector3(), w2 * a2, AxisFrame(a2)}},
            {"h1", "h2", "u"}, false);
    IAtom* in = A("in");
    IAtom* out = A("out");
    AddExtra(MakeDrive(&model->GetGround(), in, vector3(), vector3(1, 0, 0), w));
    double lo = 10, hi = 0;
    Run(kvPI / w * 1.25, [&](double t) {
      const double ratio = VxV(out->GetOmega(), a2) / VxV(in->GetOmega(), vector3(1, 0, 0));
      const double s = std::sin(w * t);
      const double expected = cardan ? std::cos(beta) / (1 - std::sin(beta) * std::sin(beta) * s * s) : 1.0;
      ASSERT_NEAR(ratio, expected, 1e-6) << t;
      lo = std::min(lo, ratio);
      hi = std::max(hi, ratio);
    });
    if (cardan) {
      EXPECT_NEAR(lo, std::cos(beta), 1e-4);
      EXPECT_NEAR(hi, 1 / std::cos(beta), 1e-4);
    }
    model.reset();
  }
}

// P16: a point mass on a 1 m ball-jointed rod at 30° from the vertical, given v = √(gL sin θ tan θ) (and
// the rod's rate of turn about the vertical, which the joint ties to it): it stays on the circle and goes round in 2π√(L cos θ/g) = 1.867174 s.
TEST_F(JointScenario, ConicalPendulum) {
  const double th = kvPI / 6, v = std::sqrt(kGravity * std::sin(th) * std::tan(th));
  EXPECT_NEAR(v, 1.682539, 1e-6);
  Prepare("body bob=body(  );\njoint ball=spherical( g, bob, o );\n",
          {{"bob", 1.0, vector3(1e-6, 1e-6, 1e-6), vector3(std::sin(th), 0, -std::cos(th)), vector3(0, v, 0),
            vector3(0, 0, v / std::sin(th))}},
          {"ball"}, true);
  IAtom* bob = A("bob");
  Crossings cross;
  Run(2.0, [&](double t) {
    cross.Record(t, bob->GetOrigin().y);
    EXPECT_NEAR(bob->GetOrigin().z, -std::cos(th), 1e-6);
    EXPECT_NEAR(std::hypot(bob->GetOrigin().x, bob->GetOrigin().y), std::sin(th), 1e-6);
  });
  ASSERT_GE(cross.times.size(), 2u);
  EXPECT_NEAR(cross.times[1] - cross.times[0] + 0.0, 2 * kvPI * std::sqrt(std::cos(th) / kGravity) / 2, 1e-4);
}

// P17: two boxes, the upper one hinged, the lower glued to it by a rigid link (what a frozen joint
// becomes): they swing as one compound pendulum, T = 2π√(I_O/(m·g·d))·(1 + θ₀²/16), and keep their
// relative pose.
TEST_F(JointScenario, RigidLinkMakesACompoundPendulum) {
  const double th = 0.01;
  const matrix r = REPundo(0.0, th, 0.0);
  Prepare("body a=body(  );\nbody b=body(  );\njoint hinge=rotational( g, a, o, ey );\n"
          "joint frozen=rotational( a, b, o, ey, freeze = freeze: );\n",
          {{"a", 1.0, vector3(0.03, 0.02, 0.01), r * vector3(0, 0, -0.5), vector3(), vector3(), r},
           {"b", 2.0, vector3(0.04, 0.05, 0.02), r * vector3(0, 0, -1.0), vector3(), vector3(), r}},
          {"hinge"}, true);
  J("frozen")->SetupState();
  EXPECT_FALSE(J("frozen")->IsElementActive());
  auto* a = dynamic_cast<body*>(Find("a"));
  auto* b = dynamic_cast<body*>(Find("b"));
  auto link = std::make_unique<mvkRigidLink>(a, b);
  ASSERT_TRUE(link->Build());
  ASSERT_TRUE(model->BindNodes(link.get()));
  mvkRigidLink* l = link.get();
  AddExtra(std::move(link));
  const double io = 0.02 + 1 * 0.25 + 0.05 + 2 * 1.0, md = 1 * 0.5 + 2 * 1.0;
  const double period = 2 * kvPI * std::sqrt(io / (md * kGravity)) * (1 + th * th / 16);
  IAtom* top = A("a");
  Crossings cross;
  Run(1.2 * period, [&](double t) {
    cross.Record(t, top->GetOrigin().x);
    for (int row = 0; row < 6; ++row) ASSERT_LT(std::fabs(l->posErrors.v[row]), 1e-9) << t;
  });
  ASSERT_GE(cross.times.size(), 2u);
  EXPECT_NEAR(2 * (cross.times[1] - cross.times[0]), period, 1e-4);
}

}  // namespace
}  // namespace velto::test
