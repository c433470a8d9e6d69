// Tire models M2 and M3 (the tread of anchored elements, the ring on its springs) against answers worked
// out apart from the models: the normal load at the deflection of the 3/2-power law, the Coulomb force
// μ·N of a dragged wheel whose elements all slide, the cornering force of a rolling brush whose elements
// are anchored where they enter the patch (Fy = C·w·tan α·Σ L_i²/2 over the strips' chords L_i, C the
// tread's stiffness per area), the ring springs' laws, and the balance of the loads on a moving road.
#include "tests/forces/ForceProjectFixture.h"

#include "elements/roads/RoadMakers.h"
#include "elements/tires/Tire.h"
#include "elements/tires/TireM2.h"
#include "elements/tires/TireMakers.h"
#include "elements/tires/TireParams.h"
#include "kernel/Atoms.h"
#include "kvcore/kvmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace velto::test {
namespace {

constexpr double kTreadPi = std::numbers::pi;

// A wheel (centre (1, 0, z), axis y) on a plane road that a platform body carries; `params` adds to the
// parameter set, `road` to the road; with `ring`, a ring body of 10 kg at the wheel centre.
std::string TreadWheel(double z, const std::string& params, const std::string& road = "", bool ring = false) {
  char ringText[256], buf[2048];
  std::snprintf(ringText, sizeof ringText,
                "point rc=point( 1 [m], 0 [m], %.17g [m] );\nsolid rs=sphere( rc, 0.05 [m], mass = 10 [kg] );\n"
                "body rg < ( rc, rs );\n",
                z);
  std::snprintf(buf, sizeof buf,
                "body g=body(  );\nbody w=body(  );\nbody pl=body(  );\n%s"
                "point o=point( 0 [m], 0 [m], 0 [m] );\nnode rn=nodePoint( o );\n"
                "point q=point( 0 [m], 0 [m], -1 [m] );\npoint gq=point( 0 [m], 0 [m], -5 [m] );\n"
                "solid plate=sphere( q, 0.5 [m], mass = 1000 [kg] );\nbody pl < ( o, rn, q, plate );\n"
                "body g < ( gq );\nset ground = g;\n"
                "point c=point( 1 [m], 0 [m], %.17g [m] );\nvector ax=vector( 0, 1, 0 );\n"
                "solid ball=sphere( c, 0.05 [m], mass = 300 [kg] );\nbody w < ( c, ball );\n%s"
                "road r=plane( rn, 10 [m], 4 [m]%s );\n"
                "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
                "template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad]%s );\n"
                "force t=tire( r, w, c, ax, tp%s );\n",
                ring ? "body rg=body(  );\n" : "", z,
                ring ? ringText : "",
                road.c_str(), params.c_str(), ring ? ", tireRing = rg" : "");
  return buf;
}

class TreadTest : public ForceProjectFixture {
 protected:
  void SetUp() override {
    ForceProjectFixture::SetUp();
    velto::roads::InstallRoadMakers();
    for (const std::string& c : velto::roads::RoadMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::tires::InstallTireMakers();
    for (const std::string& c : velto::tires::TireMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  MvkTire* T() { return dynamic_cast<MvkTire*>(Find("t")); }
  Tire_M2* Model() { return dynamic_cast<Tire_M2*>(T()->GetModel()); }
  TireT_M1* Set() { return dynamic_cast<MvkTireT*>(Find("tp"))->GetSet(); }
  project* Fixed(const std::string& text) {
    project* p = OpenProject(text);
    if (!p) return nullptr;
    velto::kernel_link::SetModelTime(0.0);
    GetInfoDesk()->SetTop(0);
    if (!p->Fixation(false, true)) {
      ADD_FAILURE() << "fixation: " << testing::PrintToString(DeskMessages());
      return nullptr;
    }
    return p;
  }
  // Places the body's atom (turned by `angle` about y) with its velocities.
  void Place(const char* body, const vector3& pos, double angle, const vector3& v, const vector3& omega) {
    IAtom* a = B(body)->GetAtom();
    ASSERT_NE(a, nullptr);
    a->SetPosition(pos, quaternion(std::cos(angle / 2), 0, std::sin(angle / 2), 0));
    a->SetVelocity(v, omega);
  }
  // The wheel (and the ring, when there is one, at the same place) evaluated once.
  void Evaluate(const vector3& pos, double angle = 0.0, const vector3& v = {}, const vector3& omega = {}) {
    Place("w", pos, angle, v, omega);
    if (Find("rg")) Place("rg", pos, angle, v, omega);
    ASSERT_TRUE(T()->Compute());
  }
  void Close() {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
};

// The tread's normal load follows the load law of its share of the nominal deflection: a wheel at the
// deflection δ·(F/F0)^{2/3} carries F, from the first step of the contact on; the elements anchored in
// that step carry tangential force only from the next accepted step on. At rest no element slides.
TEST_F(TreadTest, NormalLoadOfTheDeflection) {
  for (const char* model : {"M2:", "M3:"}) {
    SCOPED_TRACE(model);
    const bool m3 = std::string(model) == "M3:";
    ASSERT_NE(Fixed(TreadWheel(0.5, std::string(", tireModel = ") + model, "", m3)), nullptr);
    EXPECT_EQ(T()->GetModel()->GetModelNumber(), m3 ? 2 : 1);
    EXPECT_EQ(T()->WeldJoint(), nullptr);
    // The tread's share of δ0: all of it under M2, (1 − kr)·δ0 under M3.
    const double kr = Set()->kr;
    if (m3) {
      EXPECT_GT(kr, 0.01);
      EXPECT_LT(kr, 0.99);
    } else {
      EXPECT_EQ(kr, 0.0);
    }
    EXPECT_DOUBLE_EQ(Set()->NominalDeflection() + Set()->RingDeflection(), 0.02);
    for (double F : {1500.0, 3000.0, 4500.0}) {
      const double hz = (1 - kr) * 0.02 * std::pow(F / 3000.0, 2.0 / 3.0);
      Model()->ClearKeptState();
      Evaluate({1, 0, 0.3 - hz});
      EXPECT_TRUE(T()->inContact);
      // Anchored: the normal load at once, no tangential force until the anchors are kept.
      EXPECT_NEAR(T()->load.force.z / F, 1.0, 0.02) << F;
      T()->KeepState();
      Evaluate({1, 0, 0.3 - hz}, 0.0, {0.1, 0.05, 0});
      EXPECT_NEAR(T()->load.force.z / F, 1.0, 0.02) << F;
      EXPECT_LT(std::fabs(T()->load.force.x), 1e-9 * F);
      EXPECT_LT(std::fabs(T()->load.force.y), 1e-9 * F);
      T()->KeepState();
      Evaluate({1, 0, 0.3 - hz});
      EXPECT_NEAR(T()->load.force.z / F, 1.0, 0.02) << F;
      EXPECT_NEAR(T()->hz / hz, 1.0, 0.02);
      EXPECT_LT(std::fabs(T()->load.force.x), 1e-6 * F);
      EXPECT_LT(std::fabs(T()->load.force.y), 1e-6 * F);
      double s = -1;
      ASSERT_TRUE(T()->GetInfoValue(203, &s));
      EXPECT_EQ(s, 0.0);
    }
    // Off the road: no contact, no loads (M3 with the ring centred on the rim: no spring force either).
    Evaluate({1, 0, 0.5});
    EXPECT_FALSE(T()->inContact);
    EXPECT_FALSE(Model()->tread.active);
    EXPECT_EQ(EuclidNorm(T()->PointForce(1).force), 0.0);
    Close();
  }
}

// A wheel that does not turn, dragged along after its elements were anchored: every element slides and
// the tread force is μ·N against the motion; RASlide = 1.
TEST_F(TreadTest, DraggedWheelSlidesAtTheCoulombLimit) {
  for (const char* model : {"M2:", "M3:"}) {
    SCOPED_TRACE(model);
    const bool m3 = std::string(model) == "M3:";
    ASSERT_NE(Fixed(TreadWheel(0.5, std::string(", tireModel = ") + model, ", mu_s = 0.8, k_r = 1", m3)), nullptr);
    const double hz = (1 - Set()->kr) * 0.02;
    Evaluate({1, 0, 0.3 - hz});
    T()->KeepState();
    Evaluate({1, 0, 0.3 - hz});
    T()->KeepState();
    Evaluate({1.05, 0, 0.3 - hz}, 0.0, {2, 0, 0});
    const double Fn = T()->load.force.z;
    EXPECT_NEAR(Fn / 3000.0, 1.0, 0.02);
    EXPECT_NEAR(-T()->load.force.x / (0.8 * Fn), 1.0, 0.01);
    EXPECT_LT(std::fabs(T()->load.force.y), 1e-6 * Fn);
    EXPECT_EQ(T()->RASlide, 1.0);
    EXPECT_EQ(T()->SxVW, 1.0);
    Close();
  }
}

// A wheel rolling at the slip angle α on a road that grips: the elements of strip i are anchored where
// they enter the patch and deflect sideways by s·tan α after a run s, so the lateral force is
// C·w·tan α·Σ L_i²/2 with the chord L_i = 2√(Rs_i² − (R − hz)²) of every strip and C the tread's
// stiffness per area (Ky0·Cyp under M2, where the ring takes the rest; all of Cyp under M3).
TEST_F(TreadTest, RollingBrushCorneringForce) {
  for (const char* model : {"M2:", "M3:"}) {
    SCOPED_TRACE(model);
    const bool m3 = std::string(model) == "M3:";
    ASSERT_NE(Fixed(TreadWheel(0.5, std::string(", tireModel = ") + model, ", mu_s = 10", m3)), nullptr);
    const TireT_M1& s = *Set();
    const double hz = (1 - s.kr) * 0.02, d = 0.3 - hz;
    const double C = s.GetTreadCyp(!m3);
    double sumL2 = 0;
    for (double Rs : s.Rs)
      if (Rs > d) sumL2 += 4 * (Rs * Rs - d * d);
    const double alpha = 0.5 * kTreadPi / 180, v = 5.0, w = v / d;
    const double want = C * s.w * std::tan(alpha) * sumL2 / 2;
    const double step = 0.25 * kTreadPi / 180;  // wheel turn per step
    Model()->ClearKeptState();
    double Fy = 0;
    for (int k = 0; k <= 400; ++k) {
      const double phi = k * step, x = 1 + phi * d;
      Evaluate({x, phi * d * std::tan(alpha), d}, phi, {v, v * std::tan(alpha), 0}, {0, w, 0});
      T()->KeepState();
      Fy = T()->load.force.y;
    }
    std::printf("%s cornering force %.6g N, rolling brush %.6g N\n", model, Fy, want);
    EXPECT_NEAR(-Fy / want, 1.0, 0.05);
    // Only a few elements at the ends of the patch, where the pressure vanishes, slide.
    EXPECT_LT(T()->RASlide, 0.02);
    Close();
  }
}

// The ring of M3 off the road: its springs against the rim are the radial law F0·(ρ/(kr·δ0))^{3/2}, the
// lateral −Cyr·t_y and the moments −Cphir, −Cbetr times the rotation vector; the rim takes the opposite.
TEST_F(TreadTest, RingSpringsOfModelM3) {
  ASSERT_NE(Fixed(TreadWheel(0.28, ", tireModel = M3:, tireKsi = 0", "", true)), nullptr);
  const TireT_M1& s = *Set();
  const StiffnessRecord& k = s.stiffness;
  const vector3 c(1, 0, 1.5);
  struct Case {
    vector3 offset;
    double angleY;
    vector3 force, moment;  // on the ring, world axes
  };
  const double rho = 0.004, P = 3000.0 * std::pow(rho / (s.kr * 0.02), 1.5);
  const Case cases[] = {
      {{0, 0, 0}, 0.0, {}, {}},
      {{0, 0, -rho}, 0.0, {0, 0, P}, {}},
      {{rho * 0.6, 0, rho * 0.8}, 0.0, {-0.6 * P, 0, -0.8 * P}, {}},
      {{0, 0.003, 0}, 0.0, {0, -k.Cyr * 0.003, 0}, {}},
      {{0, 0, 0}, 0.01, {}, {0, -k.Cbetr * 0.01, 0}},
  };
  for (const Case& cs : cases) {
    Place("w", c, 0.0, {}, {});
    Place("rg", c + cs.offset, cs.angleY, {}, {});
    ASSERT_TRUE(T()->Compute());
    // World loads about the bodies' centres, the wheel centre and the ring centre.
    const strength ring = T()->Node(2).appliedForce, rim = T()->Node(1).appliedForce;
    const double scale = std::max(1.0, EuclidNorm(cs.force) + EuclidNorm(cs.moment));
    EXPECT_LE(EuclidNorm(ring.force - cs.force), 1e-9 * scale) << cs.force.x << " " << cs.force.z;
    EXPECT_LE(EuclidNorm(ring.moment - cs.moment), 1e-9 * scale);
    EXPECT_LE(EuclidNorm(rim.force + ring.force), 1e-9 * scale);
    EXPECT_FALSE(std::isnan(rim.moment.x + rim.moment.y + rim.moment.z));
  }
  Close();
}

// The ring of M3 on a wheel held still, off the road and started sideways at 1 cm/s: it swings across at
// ω = √(Cyr/m_r) with the damping ratio ζ = ω·tauKsi/2 of its dampers (stiffness × tauKsi).
TEST_F(TreadTest, RingSwingsOnItsLateralSpring) {
  const char* text =
      "body g=body(  );\nbody rg=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\nnode rn=nodePoint( o );\n"
      "point c=point( 1 [m], 0 [m], 2 [m] );\nbody g < ( o, rn, c );\nset ground = g;\nvector ax=vector( 0, 1, 0 );\n"
      "point rc=point( 1 [m], 0 [m], 2 [m] );\nsolid rs=sphere( rc, 0.05 [m], mass = 10 [kg] );\n"
      "body rg < ( rc, rs );\nroad r=plane( rn, 10 [m], 4 [m] );\n"

      "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
      "template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireModel = M3:, tireKsi = 0.05 );\n"
      "force t=tire( r, g, c, ax, tp, tireRing = rg );\n";
  project* p = Fixed(text);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(T()->GetModel()->GetModelNumber(), 2);
  const double Cyr = Set()->stiffness.Cyr, omega = std::sqrt(Cyr / 10.0);
  const double tau = dynamic_cast<MvkTireT*>(Find("tp"))->tauKsi, zeta = omega * tau / 2;
  const double period = 2 * kTreadPi / (omega * std::sqrt(1 - zeta * zeta));
  Place("rg", {1, 0, 2}, 0.0, {0, 0.01, 0}, {});
  m->methodIndex = 1;
  const double dt = period / 200;
  m->initialStep = dt / 4;
  std::vector<double> ys;
  for (int k = 1; k <= 800; ++k) {
    ASSERT_TRUE(p->RunIntegration(1, dt * k));
    ys.push_back(B("rg")->GetAtom()->GetOrigin().y);
  }
  // Peaks one period apart shrink by exp(−2π·ζ/√(1 − ζ²)); the crossings come half a period apart.
  std::vector<double> peaks;
  std::vector<int> at;
  for (std::size_t i = 1; i + 1 < ys.size(); ++i)
    if (ys[i] > ys[i - 1] && ys[i] >= ys[i + 1]) {
      peaks.push_back(ys[i]);
      at.push_back(static_cast<int>(i));
    }
  ASSERT_GE(peaks.size(), 3u);
  const double measured = (at.back() - at.front()) * dt / static_cast<double>(at.size() - 1);
  const double decay = std::log(peaks.front() / peaks.back()) / static_cast<double>(peaks.size() - 1);
  std::printf("ring: period %.6f s (closed form %.6f), log decrement %.5f (closed form %.5f)\n", measured, period,
              decay, 2 * kTreadPi * zeta / std::sqrt(1 - zeta * zeta));
  EXPECT_NEAR(measured / period, 1.0, 0.01);
  EXPECT_NEAR(decay / (2 * kTreadPi * zeta / std::sqrt(1 - zeta * zeta)), 1.0, 0.03);
  Close();
}

// On a moving platform the loads of the road, the rim and the ring balance in force and in moment.
TEST_F(TreadTest, LoadsBalanceOnAMovingRoad) {
  for (const char* model : {"M2:", "M3:"}) {
    SCOPED_TRACE(model);
    const bool m3 = std::string(model) == "M3:";
    ASSERT_NE(Fixed(TreadWheel(0.5, std::string(", tireModel = ") + model, "", m3)), nullptr);
    const double d = 0.3 - (1 - Set()->kr) * 0.02;
    IAtom* pa = B("pl")->GetAtom();
    pa->SetVelocity({1.5, -0.5, 0.02}, {0.01, 0.0, 0.02});
    Evaluate({1, 0, d}, 0.0, {3, 0.2, -0.05}, {0.3, 9.5, 0.4});
    T()->KeepState();
    Evaluate({1.002, 0.0004, d - 0.0005}, 0.006, {3, 0.2, -0.05}, {0.3, 9.5, 0.4});
    MvkTire* t = T();
    vector3 F, M;
    for (int i = 0; i < t->GetPointCount(); ++i) {
      const ConstraintNode& n = t->Node(i);
      F = F + n.appliedForce.force;
      M = M + VvV(n.atom->GetOrigin() - vector3(3, -2, 7), n.appliedForce.force) + n.appliedForce.moment;
    }
    const double scale = EuclidNorm(t->load.force);
    EXPECT_GT(scale, 1000.0);
    EXPECT_GT(std::fabs(t->load.force.y), 10.0);
    EXPECT_LE(EuclidNorm(F), 1e-9 * scale);
    EXPECT_LE(EuclidNorm(M), 1e-8 * scale);
    Close();
  }
}

// The checks a tread model adds: a road of two parts is refused (the tread loads the first part only), an
// M3 set whose deflection cannot be split reports the range of tireRKx that would split it.
TEST_F(TreadTest, TireChecks) {
  OpenQuietly(
      "body g=body(  );\nbody w=body(  );\nbody h=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n"
      "point o2=point( 10 [m], 0 [m], 0 [m] );\nnode rn=nodePoint( o );\nnode rn2=nodePoint( o2 );\n"
      "body g < ( o, rn );\nbody h < ( o2, rn2 );\nset ground = g;\n"
      "point c=point( 1 [m], 0 [m], 0.28 [m] );\nvector ax=vector( 0, 1, 0 );\n"
      "solid ball=sphere( c, 0.05 [m], mass = 300 [kg] );\nbody w < ( c, ball );\n"
      "road r1=plane( rn, 10 [m], 4 [m] );\nroad r2=plane( rn2, 10 [m], 4 [m] );\nroad r=complex( list( r1, r2 ) );\n"
      "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
      "template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireModel = M2: );\n"
      "force t=tire( r, w, c, ax, tp );\n");
  bool found = false;
  for (const DeskEntry& e : DeskMessages())
    if (e.group == 2600 && e.number == 41) found = e.args == std::vector<std::string>{"t", "r"};
  EXPECT_TRUE(found) << testing::PrintToString(DeskMessages());
  CloseManager(m);
  m = nullptr;

  ASSERT_NE(OpenProject(TreadWheel(0.5, ", tireModel = M3:, tireRKx = 0.01", "", true)), nullptr);
  velto::kernel_link::SetModelTime(0.0);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->GetProject()->Fixation(false, true));
  const TireT_M1& s = *Set();
  ASSERT_TRUE(s.SplitFailed());
  EXPECT_LT(s.range[0], s.range[1]);
  EXPECT_GT(s.range[0], 0.01);  // tireRKx below the range: no split
  bool reported = false;
  for (const DeskEntry& e : DeskMessages())
    if (e.group == 2600 && e.number == 33 && e.args.size() == 3 && e.args[0] == "t")
      reported = std::fabs(std::stod(e.args[1]) - s.range[0]) <= 1e-12 * s.range[0] &&
                 std::fabs(std::stod(e.args[2]) - s.range[1]) <= 1e-12 * s.range[1];
  EXPECT_TRUE(reported) << testing::PrintToString(DeskMessages());
  Close();
}

// The parameters of the tread models and the ring body survive the text, binary and packed forms, and the
// loads computed after reading are those before.
TEST_F(TreadTest, ProjectRoundTrip) {
  ASSERT_NE(OpenProject(TreadWheel(0.5, ", tireModel = M3:, tireRKx = 2.5, tireKxA = 0.35, tireKsi = 0.3", "", true)),
            nullptr);
  auto loads = [&] {
    velto::kernel_link::SetModelTime(0.0);
    EXPECT_TRUE(m->GetProject()->Fixation(false, true)) << testing::PrintToString(DeskMessages());
    MvkTireT* p = dynamic_cast<MvkTireT*>(Find("tp"));
    EXPECT_EQ(p->GetModel(), 2);
    EXPECT_EQ(p->RKx, 2.5);
    EXPECT_EQ(p->tireKsi, 0.3);
    EXPECT_EQ(T()->GetModel()->GetModelNumber(), 2);
    const double d = 0.3 - (1 - Set()->kr) * 0.02;
    Evaluate({1, 0, d});
    T()->KeepState();
    Evaluate({1.001, 0.0002, d}, 0.003, {4, 0.3, 0}, {0, 13.0, 0.2});
    const strength s = T()->load;
    m->GetProject()->GearUndo();
    return s;
  };
  const strength before = loads();
  EXPECT_GT(std::fabs(before.force.y), 10.0);
  for (const char* form : {"first.vlr", "model.vbp", "model.vpp", "last.vlr"}) {
    SCOPED_TRACE(form);
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(SaveAndReopen(m, form)) << Desk();
    const strength after = loads();
    EXPECT_LE(EuclidNorm(after.force - before.force), 1e-9 * EuclidNorm(before.force));
    EXPECT_LE(EuclidNorm(after.moment - before.moment), 1e-9 * EuclidNorm(before.force));
  }
  Close();
}

}  // namespace
}  // namespace velto::test
