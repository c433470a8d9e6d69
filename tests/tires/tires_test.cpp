// Tires: the parameter set's checks, the cross-section helpers against closed forms, the kinematic slips,
// and model M1 on a flat road against independent answers: the static deflection of a load, pure sliding
// friction and the stopping distance it gives, the brush model against brush theory (the linear
// cornering and driving stiffness of a rectangular patch, the pneumatic trail a/3, and the saturated
// force of a patch with a trapezoidal pressure), the balance of the loads on a moving road, the Galilean
// invariance, and the rolling resistance.
#include "tests/forces/ForceProjectFixture.h"

#include "elements/roads/RoadMakers.h"
#include "elements/roads/Roads.h"
#include "elements/joints/Conditions.h"
#include "elements/tires/Tire.h"
#include "elements/tires/TireMakers.h"
#include "elements/tires/TireModel.h"
#include "elements/tires/TireM1.h"
#include "elements/tires/TireCharacts.h"
#include "elements/tires/SoilTireParams.h"
#include "elements/tires/TireParams.h"
#include "elements/sensors/SensorList.h"
#include "kernel/Atoms.h"
#include "kvcore/kvmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace velto::test {
namespace {

constexpr double kG = 9.80665;
constexpr double kPiT = std::numbers::pi;

// A wheel of mass `mass` whose centre starts at (1, 0, z), its axis along y, on a plane road on the ground
// body; `extra` adds lines (gravity), `params` the optional parameters of the set, `road` those of the road.
std::string Wheel(double mass, double z, const std::string& params = "", const std::string& road = "",
                  const std::string& extra = "", const std::string& geom = "", double spin = 0.05,
                  bool platform = false) {
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "body g=body(  );\nbody w=body(  );\nbody pl=body(  );\n"
                "point o=point( 0 [m], 0 [m], 0 [m] );\nnode rn=nodePoint( o );\n"
                "point q=point( 0 [m], 0 [m], -1 [m] );\npoint gq=point( 0 [m], 0 [m], -5 [m] );\n"
                "solid plate=sphere( q, 0.5 [m], mass = 1000 [kg] );\n"
                "%s"
                "set ground = g;\n"
                "point c=point( 1 [m], 0 [m], %.17g [m] );\nvector ax=vector( 0, 1, 0 );\n"
                "solid ball=sphere( c, %.17g [m], mass = %.17g [kg] );\nbody w < ( c, ball );\n"
                "road r=plane( rn, 10 [m], 4 [m]%s );\n"
                "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m]%s );\n"
                "template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad]%s );\n"
                "force t=tire( r, w, c, ax, tp );\n%s",
                platform ? "body pl < ( o, rn, q, plate );\nbody g < ( gq );\n" : "body g < ( gq, o, rn );\nbody pl < ( q, plate );\n",
                z, spin, mass, road.c_str(), geom.c_str(), params.c_str(), extra.c_str());
  return buf;
}

class TireTest : public ForceProjectFixture {
 protected:
  void SetUp() override {
    ForceProjectFixture::SetUp();
    velto::roads::InstallRoadMakers();
    for (const std::string& c : velto::roads::RoadMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::tires::InstallTireMakers();
    for (const std::string& c : velto::tires::TireMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  MvkTire* T() { return dynamic_cast<MvkTire*>(Find("t")); }
  // The tire's model M1 (null under another model).
  Tire_M1* M1() { return T() ? dynamic_cast<Tire_M1*>(T()->GetModel()) : nullptr; }
  MvkTireT* P() { return dynamic_cast<MvkTireT*>(Find("tp")); }
  // Opens, fixes, places the wheel atom and the platform atom and evaluates the tire once.
  void Evaluate(const vector3& wheelPos, const vector3& v, const vector3& omega, const vector3& platformV = {}) {
    IAtom* wa = B("w")->GetAtom();
    IAtom* pa = B("pl")->GetAtom();
    ASSERT_NE(wa, nullptr);
    ASSERT_NE(pa, nullptr);
    wa->SetPosition(wheelPos, quaternion(1, 0, 0, 0));
    wa->SetVelocity(v, omega);
    pa->SetVelocity(platformV, vector3());
    ASSERT_TRUE(T()->Compute());
  }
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
  void Close() {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
};

TEST(TireHelpers, ClosedForms) {
  using namespace velto::tires;
  const double r = 0.3;
  EXPECT_NEAR(SegmentArea(0, r), kPiT * r * r / 2, 1e-15);
  EXPECT_NEAR(SegmentArea(-r, r), kPiT * r * r, 1e-15);
  EXPECT_EQ(SegmentArea(r, r), 0.0);
  EXPECT_EQ(SegmentArea(0.4, r), 0.0);
  for (double d : {-0.29, -0.1, 0.05, 0.2, 0.299}) {
    const double want = r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
    EXPECT_NEAR(SegmentArea(d, r), want, 1e-12 * want);
  }
  EXPECT_NEAR(SegmentMoment(0, r), 2 * r * r * r / 3, 1e-15);
  EXPECT_DOUBLE_EQ(LoadFromDeflection(0.02, 0.02, 3000), 3000);
  EXPECT_NEAR(SmoothSign(-0.003, 0.5), -0.008999892, 1e-9);
  EXPECT_EQ(SmoothSign(0.7, 0.5), 1.0);
}

TEST_F(TireTest, ParameterChecks) {
  struct Case {
    std::string params;
    int group, number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"template tp=tireParams( tg, 3000 [m], 0.02 [m], 30000 [N/rad] );\n", 2600, 6},
      {"template tp=tireParams( tg, -1 [N], 0.02 [m], 30000 [N/rad] );\n", 2600, 5},
      {"template tp=tireParams( tg, 3000 [N], 0.0800001 [m], 30000 [N/rad] );\n", 2600, 8, {"0.8"}},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N] );\n", 2600, 9},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 0 [N/rad] );\n", 2600, 10},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireRKx = 0 );\n", 2600, 51},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireKyA = 0.5, tireKyB = 0.5 );\n", 2600, 23},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireNc = 0.7 );\n", 2600, 25},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireNc = -5 );\n", 2600, 25},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireKpz = 2 );\n", 2600, 27},
      {"template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireKsi = 2 );\n", 2600, 53},
  };
  const std::string base = "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n";
  for (const Case& c : cases) ExpectOpenReports(base + c.params, c.group, c.number, "tp", c.more);
  // Accepted edge values, the warning of a large RKx, the remaining share, and CDR off under M2.
  project* p = OpenProject(base +
                           "template a=tireParams( tg, 3000 [N], 0.08 [m], 30000 [N/rad], tireKyA = 0.4, tireKyB = 0.5 );\n"
                           "template b=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireRKx = 12 );\n"
                           "template c=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireModel = M2:, tireCDR = on_CDR: );\n");
  ASSERT_NE(p, nullptr);
  auto* a = dynamic_cast<MvkTireT*>(Find("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_NEAR(a->Ky0, 0.1, 1e-15);
  EXPECT_EQ(dynamic_cast<MvkTireT*>(Find("c"))->CDR, 0);
  bool warned = false;
  for (const DeskEntry& d : DeskMessages())
    if (d.group == 2600 && d.number == 54 && d.args == std::vector<std::string>{"b", "0.5", "10.0"}) warned = true;
  EXPECT_TRUE(warned);
  auto* b = dynamic_cast<MvkTireT*>(Find("b"));
  ASSERT_TRUE(b->Fixation());
  EXPECT_NEAR(b->tauKsi, 0.0039788735772973835, 1e-18);
  Close();
}

// One strip with almost no ring twist: 2·Cyp·w·a² = Cα, the cornering stiffness of a brush with a
// rectangular patch of half length a = √(R² − (R − δ0)²), within the arc-to-chord ratio of the sums.
TEST_F(TireTest, LateralStiffnessMatchesTheRectangularBrush) {
  project* p = Fixed(Wheel(100, 0.5, ", tireKyB = 1e-6", "", "", ", tireCyl = 1"));
  ASSERT_NE(p, nullptr);
  TireT_M1* s = P()->GetSet();
  ASSERT_TRUE(s->IsComputed());
  const double a = std::sqrt(0.09 - 0.28 * 0.28);
  EXPECT_NEAR(2 * s->stiffness.Cyp * 0.2 * a * a / 30000.0, 1.0, 0.03);
  // One strip: the penetration volume is exactly w·SegmentArea(R − δ, R).
  for (double d : {0.002, 0.01, 0.03})
    EXPECT_NEAR(s->Volume(0, d), 0.2 * velto::tires::SegmentArea(0.3 - d, 0.3), 1e-15);
  Close();
}

// The tire computes through the model its parameter set names, made by the factory; the characteristic set
// serves one model number at a time until it is computed.
TEST_F(TireTest, ModelFactoryAndCharacteristicBinding) {
  for (int number : {3, -1}) EXPECT_EQ(CreateTireModel(number, nullptr), nullptr) << number;
  for (int number : {0, 1, 2}) {
    std::unique_ptr<Tire_M> made(CreateTireModel(number, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetModelNumber(), number);
    EXPECT_EQ(made->UsesRollNodeAsContactPoint(), number != 0);
  }
  project* p = Fixed(Wheel(100, 0.5));
  ASSERT_NE(p, nullptr);
  Tire_M* model = T()->GetModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetModelNumber(), 0);
  EXPECT_FALSE(model->UsesRollNodeAsContactPoint());
  EXPECT_EQ(model->GetParams(), P());
  EXPECT_EQ(model->GetCharacteristics(), P()->GetSet());
  TireT_M1* set = P()->GetSet();
  ASSERT_TRUE(set->IsComputed());
  EXPECT_TRUE(set->BindModel(1));  // computed: any model may take it
  set->MarkChanged();
  EXPECT_FALSE(set->BindModel(0));  // bound to 1 and not computed since
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(model->CheckCharacteristics());
  ASSERT_FALSE(DeskMessages().empty());
  EXPECT_EQ(DeskMessages().back(), (DeskEntry{2600, 32, {"tp"}}));
  ASSERT_TRUE(set->Compute());
  EXPECT_TRUE(model->CheckCharacteristics());
}

// The characteristics view: its own copy of the coefficients, the six dialog values, and the load table
// whose row at the nominal load is exactly Cα in N/deg (the lateral stiffness formula inverted).
TEST_F(TireTest, CharacteristicsViewAndLoadTable) {
  project* p = OpenProject(Wheel(100, 0.5));
  ASSERT_NE(p, nullptr);
  MvkTireT* tp = P();
  TireCharactsView view;
  bool updated = false;
  ASSERT_TRUE(view.ComputeForView(*tp, &updated));
  EXPECT_TRUE(updated);
  EXPECT_FALSE(tp->GetSet()->IsComputed());  // looking computes nothing of the template's own set
  ASSERT_EQ(view.rows.size(), 20u);
  EXPECT_DOUBLE_EQ(view.rows[0].load, 300.0);
  EXPECT_DOUBLE_EQ(view.rows[19].load, 6000.0);
  EXPECT_NEAR(view.rows[9].corneringStiffness, 30000.0 * kPiT / 180.0, 1e-9);
  for (int i = 1; i < 20; ++i) EXPECT_GT(view.rows[i].corneringStiffness, view.rows[i - 1].corneringStiffness);
  EXPECT_EQ(view.values[5], 0.0);  // kr of model M1
  ASSERT_TRUE(tp->Fixation());
  EXPECT_EQ(view.values[0], tp->GetSet()->stiffness.Cyp);
  EXPECT_TRUE(view.ComputeForView(*tp, &updated));
  EXPECT_FALSE(updated);
  view.Invalidate();
  EXPECT_TRUE(view.ComputeForView(*tp, &updated));
  EXPECT_TRUE(updated);
}

TEST_F(TireTest, Kinematics) {
  project* p = Fixed(Wheel(100, 0.5));
  ASSERT_NE(p, nullptr);
  MvkTire* t = T();
  t->CalcRadiusAtOffset(0.0);
  t->rollingRadius = 1.0;
  struct Case {
    double v, w, want;
  } cases[] = {{0.00005, 0.00005, 0.0}, {0, -1, 1.0}, {0, 1, -1.0}, {2, 1, 1.0 / 3}, {-2, -1, -1.0 / 3}};
  for (const Case& c : cases) {
    EXPECT_NEAR(t->CalcLongitudinalSlip(c.v, c.w), c.want, 1e-15) << c.v << " " << c.w;
    EXPECT_TRUE(t->SxVWValid);
  }
  EXPECT_EQ(t->CalcSlipAngle({0, 0, 0}), 0.0);
  EXPECT_FALSE(t->deltaValid);
  EXPECT_NEAR(t->CalcSlipAngle({0, -3, 0}), -kPiT / 2, 1e-15);
  EXPECT_TRUE(t->deltaValid);
  EXPECT_EQ(t->CalcRollingRadius(0.0), 0.0);
  EXPECT_DOUBLE_EQ(t->CalcRadiusAtOffset(0.0), 0.3);
  EXPECT_NEAR(t->CalcRadiusAtOffset(0.05), std::sqrt(0.15 * 0.15 - 0.05 * 0.05) - 0.15 + 0.3, 1e-15);
  EXPECT_TRUE(std::isfinite(t->CalcRadiusAtOffset(0.5)));
  Close();
}

// The static deflection of a load W is δ0·(W/F0)^{2/3}: a wheel placed there stays at rest under gravity
// and its Rz equals its weight; placed 5 mm higher it falls, bounces on the tire's damping and swings about
// the same deflection.
TEST_F(TireTest, StaticLoadSettlesAtTheAnalyticDeflection) {
  for (double share : {1.0, 0.4}) {
    SCOPED_TRACE(share);
    const double mass = share * 3000.0 / kG;
    const double hz = 0.02 * std::pow(share, 2.0 / 3.0);
    project* p = Fixed(Wheel(mass, 0.3 - hz, "", "", "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\n"));
    ASSERT_NE(p, nullptr);
    Evaluate({1, 0, 0.3 - hz}, {}, {});
    MvkTire* t = T();
    EXPECT_TRUE(t->inContact);
    EXPECT_NEAR(t->hz, hz, 1e-12);
    EXPECT_NEAR(t->load.force.z, mass * kG, 1e-7 * mass * kG);
    EXPECT_EQ(t->load.force.x, 0.0);
    EXPECT_EQ(t->load.force.y, 0.0);
    // The road gets the opposite load.
    EXPECT_NEAR(EuclidNorm(t->Node(0).appliedForce.force + t->Node(1).appliedForce.force), 0.0, 1e-9);
    p->GearUndo();
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    UseRKF(1e-9);
    ASSERT_TRUE(p->RunIntegration(10, 0.2));
    EXPECT_NEAR(B("w")->GetTrans()->origin.z, 0.0, 1e-6);
    Close();
  }
}

// The wheel condition looks for the tire's contact when the project asks it for its row: a wheel pressed
// into the plane road touches it straight under its centre, on the ground body that carries the road, with
// the road's normal; a wheel lifted beyond its outer radius brings no row.
TEST_F(TireTest, WheelConditionFindsTheContactUnderTheWheel) {
  for (const std::string& c : velto::joints::ConditionMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  for (const double z : {0.28, 0.5}) {
    SCOPED_TRACE(z);
    project* p = Fixed(Wheel(300.0, z, "", "", "condition roll=wheelNoSlip( t );\n"));
    ASSERT_NE(p, nullptr);
    auto* roll = dynamic_cast<mvkConditionWheelNoSlip*>(Find("roll"));
    ASSERT_NE(roll, nullptr);
    const bool touches = z < 0.3;
    EXPECT_EQ(roll->HasValueAtLevel(1), touches);
    EXPECT_EQ(roll->ContactFound(), touches);
    if (touches) {
      EXPECT_NEAR(EuclidNorm(roll->ContactPoint() - vector3(1, 0, 0)), 0.0, 1e-12);
      EXPECT_NEAR(EuclidNorm(roll->ContactNormal() - vector3(0, 0, 1)), 0.0, 1e-12);
      EXPECT_EQ(roll->GetBody(0), B("g"));
      EXPECT_EQ(roll->GetBody(1), B("w"));
    }
    Close();
  }
}

// v = (2, 0, 0) without spin: SxVW = 1 and the friction of the road (μ = 1.1) opposes the sliding,
// Fx = −1.1·Fn, Fy = Mz = 0. Without spin the wheel slides to rest after v0²/(2μg) (its spin inertia
// large enough that it hardly turns).
TEST_F(TireTest, PureSlidingAndItsStoppingDistance) {
  const double mass = 3000.0 / kG;
  project* p = Fixed(Wheel(mass, 0.28, "", "", "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\n", "", 40.0));
  ASSERT_NE(p, nullptr);
  Evaluate({1, 0, 0.28}, {2, 0, 0}, {});
  MvkTire* t = T();
  EXPECT_DOUBLE_EQ(t->SxVW, 1.0);
  EXPECT_NEAR(t->load.force.x, -1.1 * t->load.force.z, 1e-9 * t->load.force.z);
  EXPECT_EQ(t->load.force.y, 0.0);
  EXPECT_EQ(t->load.moment.z, 0.0);
  p->GearUndo();
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  B("w")->GetAtom()->SetVelocity({2, 0, 0}, {});
  UseRKF(1e-9);
  ASSERT_TRUE(p->RunIntegration(10, 0.4));
  const double want = 4.0 / (2 * 1.1 * kG);
  EXPECT_NEAR(B("w")->GetTrans()->origin.x, want, 0.01 * want);
  EXPECT_LT(std::fabs(B("w")->GetVelocity()->origin.x), 0.01);
  Close();
}

struct BrushSetup {
  double a, R, d, Cyp, Cxp, B, Fn;
};

// The brush against brush theory, with free rolling, one strip and a road that grips (μ = 10): the
// lateral force of a slip angle α is −2·Cyp·B·a²·tan α, its trail a/3; a driving slip κ gives
// 2·Cxp·B·a²·κ; at α = 30° on a road of μ = 1.1 (k_r = 1) every bristle slides and |F| → μ·Fn; between,
// the force follows the brush integral ∫ min(Cyp·(a − x)·tan α, μ·p(x))·B dx of the trapezoidal pressure.
TEST_F(TireTest, BrushModelAgainstBrushTheory) {
  const double hz = 0.02;
  auto open = [&](const std::string& road, const std::string& more) {
    return Fixed(Wheel(3000.0 / kG, 0.3 - hz, ", tireKyB = 1e-6, tireNc = 200" + more, road, "", ", tireCyl = 1"));
  };
  // Pressure almost uniform up to the edges: no bristle slides.
  ASSERT_NE(open(", mu_s = 10", ", tireKpz = 0.01"), nullptr);
  TireT_M1* s = P()->GetSet();
  const double R = 0.3, d = R - hz, a = std::sqrt(R * R - d * d), Bw = 0.2;
  const double rroll = 3.0 / (1.0 / d + 2.0 / R);
  const double v = 10.0;
  const double phi = std::asin(a / R);
  // Bristle bases cross the patch (length 2a) while the wheel turns by 2φ: the tread runs at ω·a/φ, the
  // road's speed when ω = v·φ/a (no longitudinal slip of the brush).
  const double w = v * phi / a;
  const double passage = 1.0;
  (void)rroll;
  for (double alphaDeg : {0.5, 1.0}) {
    const double ta = std::tan(alphaDeg * kPiT / 180);
    Evaluate({1, 0, d}, {v, v * ta, 0}, {0, w, 0});
    MvkTire* t = T();
    EXPECT_LT(std::fabs(t->SxVW), 1e-3);
    EXPECT_LT(std::fabs(t->load.force.x), 1e-6 * t->load.force.z);
    const double want = -2 * s->stiffness.Cyp * Bw * a * a * ta * passage;
    EXPECT_NEAR(t->load.force.y / want, 1.0, 0.05) << alphaDeg;
    EXPECT_NEAR(std::fabs(t->load.moment.z / t->load.force.y) / (a / 3), 1.0, 0.05) << alphaDeg;
    double sumN = 0;
    for (const auto& e : M1()->Elements()) sumN += e.N;
    EXPECT_NEAR(sumN / t->load.force.z, 1.0, 0.01);
  }
  for (double kappa : {0.002, 0.005}) {
    // Tread faster than the road by κ: a driving force.
    const double wk = w * (1 + kappa);
    Evaluate({1, 0, d}, {v, 0, 0}, {0, wk, 0});
    const double slip = 1.0 - v * phi / (wk * a);
    const double want = 2 * s->stiffness.Cxp * Bw * a * a * slip;
    EXPECT_NEAR(T()->load.force.x / want, 1.0, 0.05) << kappa;
  }
  Close();
  // Sliding bristles; the smoothing of the deflection lines switched off (a huge tireKsm).
  ASSERT_NE(open(", mu_s = 1.1, k_r = 1", ", tireKpz = 0.2, tireKsm = 1e6"), nullptr);
  s = P()->GetSet();
  for (double alphaDeg : {2.0, 4.0, 8.0, 30.0}) {
    const double ta = std::tan(alphaDeg * kPiT / 180);
    Evaluate({1, 0, d}, {v, v * ta, 0}, {0, w, 0});
    MvkTire* t = T();
    const double Fn = t->load.force.z;
    const double c = 0.8 * a;
    const double P = Fn / (Bw * (a + c));  // the trapezoid's plateau: ∫ p·B dx = Fn
    auto p = [&](double x) { return std::fabs(x) <= c ? P : P * (a - std::fabs(x)) / (a - c); };
    double F = 0;
    const int K = 20000;
    for (int k = 0; k < K; ++k) {
      const double x = -a + (k + 0.5) * 2 * a / K;
      F += std::min(s->stiffness.Cyp * (a - x) * ta * passage, 1.1 * p(x)) * Bw * 2 * a / K;
    }
    const double got = std::hypot(t->load.force.x, t->load.force.y);
    EXPECT_NEAR(got / F, 1.0, alphaDeg >= 30 ? 0.02 : 0.05) << alphaDeg;
    if (alphaDeg >= 30) {
      EXPECT_NEAR(got / (1.1 * Fn), 1.0, 0.02);
    }
  }
  Close();
}

// The road on a platform: the rim load and the road load balance in force and in moment about any point,
// and a platform moving at u gives the tire the loads of a fixed road under a wheel slower by u.
TEST_F(TireTest, LoadsBalanceAndAreGalileanInvariant) {
  ASSERT_NE(Fixed(Wheel(300, 0.28, "", "", "", "", 0.05, true)), nullptr);
  const vector3 v(3, 0.2, -0.05), omega(0.3, 9.5, 0.4), u(1.5, -0.5, 0.02);
  Evaluate({1, 0, 0.283}, v + u, omega, u);
  MvkTire* t = T();
  ASSERT_TRUE(t->inContact);
  const strength moving = t->load;
  vector3 F, M;
  for (int i = 0; i < 2; ++i) {
    const ConstraintNode& n = t->Node(i);
    F = F + n.appliedForce.force;
    M = M + VvV(n.atom->GetOrigin() - vector3(3, -2, 7), n.appliedForce.force) + n.appliedForce.moment;
  }
  const double scale = EuclidNorm(t->Node(1).appliedForce.force);
  EXPECT_GT(scale, 100.0);
  EXPECT_LE(EuclidNorm(F), 1e-9 * scale);
  EXPECT_LE(EuclidNorm(M), 1e-9 * scale * 10);
  Evaluate({1, 0, 0.283}, v, omega, {});
  EXPECT_NEAR(EuclidNorm(t->load.force - moving.force), 0.0, 1e-9 * scale);
  EXPECT_NEAR(EuclidNorm(t->load.moment - moving.moment), 0.0, 1e-9 * scale);
  Close();
}

// Free rolling: the rolling-resistance moment −Fn·R·(7e-6·ω² + rollCoef)·tireResist·cos δ against the
// spin, and no longitudinal force without drive; friction switched off leaves only the normal load.
TEST_F(TireTest, RollingResistanceAndFrictionOff) {
  ASSERT_NE(Fixed(Wheel(300, 0.28, ", tireResist = 2")), nullptr);
  const double d = 0.28, rroll = 3.0 / (1.0 / d + 2.0 / 0.3), v = 5.0, w = v / rroll;
  Evaluate({1, 0, d}, {v, 0, 0}, {0, w, 0});
  MvkTire* t = T();
  TireT_M1* s = P()->GetSet();
  EXPECT_GT(s->rollCoef, 0.0);
  const double want = -t->load.force.z * 0.3 * (7e-6 * w * w + s->rollCoef) * 2.0;
  EXPECT_NEAR(t->load.moment.y, want, 1e-9 * std::fabs(want));
  Close();
  ASSERT_NE(Fixed(Wheel(300, 0.28, ", tireRegim = noFriction:")), nullptr);
  Evaluate({1, 0, d}, {v, 1, 0}, {0, w, 0});
  EXPECT_EQ(T()->load.force.x, 0.0);
  EXPECT_EQ(T()->load.force.y, 0.0);
  EXPECT_EQ(T()->load.moment.y, 0.0);
  EXPECT_GT(T()->load.force.z, 0.0);
  // The output variables read the tire: Rz through its variable.
  auto* rz = dynamic_cast<ObjectInfo*>(T()->FindChild(kvstring("Rz")));
  ASSERT_NE(rz, nullptr);
  double value = 0.0;
  ASSERT_TRUE(rz->calc_value(&value));
  EXPECT_EQ(value, T()->load.force.z);
  // Out of contact: the slip quantities are undefined, the deflection stays valid.
  Evaluate({1, 0, 0.5}, {v, 1, 0}, {0, w, 0});
  EXPECT_FALSE(T()->inContact);
  EXPECT_FALSE(T()->deltaValid);
  EXPECT_TRUE(T()->hzValid);
  EXPECT_FALSE(dynamic_cast<ObjectInfo*>(T()->FindChild(kvstring("delta")))->IsDefined());
  EXPECT_FALSE(dynamic_cast<ObjectInfo*>(T()->FindChild(kvstring("SxVW")))->IsDefined());
  EXPECT_TRUE(dynamic_cast<ObjectInfo*>(T()->FindChild(kvstring("hz")))->IsDefined());
  EXPECT_EQ(T()->Node(1).appliedForce.force.z, 0.0);
  Close();
}

TEST_F(TireTest, TireChecks) {
  const std::string base = Wheel(100, 0.5);
  // A parameter set of another kind.
  std::string wrong = base;
  wrong.replace(wrong.find("force t=tire( r, w, c, ax, tp )"), 31, "force t=tire( r, w, c, ax, tg )");
  ExpectOpenReports(wrong, 1100, 116, "t", {"параметры шины"});
  // A road that no body carries.
  std::string free = base;
  free.replace(free.find("body g < ( gq, o, rn );\n"), 24, "body g < ( gq );\n");
  project* p = OpenProject(free);
  ASSERT_NE(p, nullptr);
  GetInfoDesk()->SetTop(0);
  velto::kernel_link::SetModelTime(0.0);
  EXPECT_FALSE(p->Fixation(false, true));
  bool found = false;
  for (const DeskEntry& e : DeskMessages())
    if (e.group == 3500 && e.number == 3 && e.args == std::vector<std::string>{"r", "t"}) found = true;
  EXPECT_TRUE(found);
  Close();
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// A project with a road, a tire geometry, a parameter set carrying all fifteen optional parameters, a
// wheel and its tire survives the text, binary and packed forms: the set reads back the same values and
// characteristics, and the tire checks and computes the same loads after reading.
TEST_F(TireTest, ProjectRoundTrip) {
  const std::string params =
      ", tireModel = M1:, tireRegim = friction:, tireRKx = 2.5, tireKyA = 0.3, tireKyB = 0.5, tireKxA = 0.35, "
      "tireKxB = 0.55, tireCDR = on_CDR:, tireDamp = 1.2, tireResist = 0.9, tireKa = 1.1, tireNc = 30, "
      "tireKsm = 1.5, tireKpz = 0.2, tireKsi = 0.3";
  ASSERT_NE(OpenProject(Wheel(300, 0.28, params)), nullptr);
  auto snapshot = [&] {
    MvkTireT* t = P();
    std::vector<double> v = {t->F0, t->delta0, t->Calpha, double(t->model), double(t->friction), t->RKx, t->KyA,
                             t->KyB, t->KxA, t->KxB, double(t->CDR), t->tireDamp, t->tireResist, t->tireKa,
                             double(t->tireNc), t->tireKsm, t->tireKpz, t->tireKsi};
    return v;
  };
  const std::vector<double> original = snapshot();
  EXPECT_EQ(original[10], 1.0);
  EXPECT_EQ(original[14], 30.0);
  auto loads = [&] {
    velto::kernel_link::SetModelTime(0.0);
    EXPECT_TRUE(m->GetProject()->Fixation(false, true));
    Evaluate({1, 0, 0.283}, {4, 0.3, 0}, {0, 13.0, 0.2});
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
    EXPECT_EQ(snapshot(), original);
    ASSERT_NE(T(), nullptr);
    EXPECT_TRUE(T()->Verify());
    const strength after = loads();
    EXPECT_LE(EuclidNorm(after.force - before.force), 1e-9 * EuclidNorm(before.force));
    EXPECT_LE(EuclidNorm(after.moment - before.moment), 1e-9 * EuclidNorm(before.force));
  }
  // The output variables are children of the tire in the project.
  for (const char* name : {"t.delta", "t.gamma", "t.SxVW", "t.Rx", "t.Ry", "t.Rz", "t.Mx", "t.My", "t.Mz", "t.hz"})
    EXPECT_NE(m->GetRoot()->FindChild(kvstring(name)), nullptr) << name;
  Close();
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// End to end with the default shares and the carcass compliance iterated (on_CDR): the cornering stiffness
// Fy/α at α = 0.5° under the nominal load is the parameter set's Cα within 20 %, and the iteration settles
// well within its 21 passes.
TEST_F(TireTest, CorneringStiffnessEndToEnd) {
  ASSERT_NE(Fixed(Wheel(3000.0 / kG, 0.28, ", tireCDR = on_CDR:")), nullptr);
  const double v = 10.0, alpha = 0.5 * kPiT / 180;
  double best = 0.0, bestW = 0.0;
  // The spin at which the tire carries no longitudinal force: the free-rolling state.
  double lo = 30.0, hi = 40.0;
  for (int k = 0; k < 60; ++k) {
    const double w = 0.5 * (lo + hi);
    Evaluate({1, 0, 0.28}, {v, 0, 0}, {0, w, 0});
    (T()->load.force.x > 0 ? hi : lo) = w;
    bestW = w;
  }
  Evaluate({1, 0, 0.28}, {v, v * std::tan(alpha), 0}, {0, bestW, 0});
  best = -T()->load.force.y / alpha;
  std::printf("cornering stiffness %.6g N/rad (Cα 30000), passes %d, Fx %.3g\n", best, M1()->lastPasses,
              T()->load.force.x);
  EXPECT_NEAR(best / 30000.0, 1.0, 0.2);
  EXPECT_LT(M1()->lastPasses, 21);
  Close();
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// A wheel (mass `mass`, centre (x, 0, z), axis `axis`) on the road lines `road` (the road is "r"), with
// the ground g carrying node rn at the origin and the platform pl carrying node rn2 at (1, 0, 0).
std::string OnRoad(const std::string& road, double x, double z, const std::string& axis = "0, 1, 0",
                   double mass = 300.0, const std::string& extra = "") {
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "body g=body(  );\nbody w=body(  );\nbody pl=body(  );\n"
                "point o=point( 0 [m], 0 [m], 0 [m] );\nnode rn=nodePoint( o );\n"
                "point o2=point( 1 [m], 0 [m], 0 [m] );\nnode rn2=nodePoint( o2 );\n"
                "point q=point( 0 [m], 0 [m], -1 [m] );\npoint gq=point( 0 [m], 0 [m], -5 [m] );\n"
                "solid plate=sphere( q, 0.5 [m], mass = 1000 [kg] );\n"
                "body g < ( gq, o, rn );\nbody pl < ( q, plate, o2, rn2 );\n%s"
                "set ground = g;\n"
                "point c=point( %.17g [m], 0 [m], %.17g [m] );\nvector ax=vector( %s );\n"
                "solid ball=sphere( c, 0.05 [m], mass = %.17g [kg] );\nbody w < ( c, ball );\n"
                "%s"
                "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
                "template tp=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad] );\n"
                "force t=tire( r, w, c, ax, tp );\n",
                extra.c_str(), x, z, axis.c_str(), mass, road.c_str());
  return buf;
}

// The grid against the closed form of a flat segment: a level micro-profile road (H = 0) under an upright
// wheel pressed by the nominal deflection carries F0 straight up, at zero camber and offset exactly; a
// wheel cambered by 5° gets the camber, deflection and load the closed form gives on a plane road; an
// upright wheel on a road sloping sideways by 5° (H = tan 5°·y) gets that camber and a force along the
// road's normal, the closed-form load of a wheel cambered by 5° at the same distance from the surface.
TEST_F(TireTest, GridContactAgainstTheFlatClosedForm) {
  const std::string flat = "function H(x [m], y [m]) = 0 [m];\nroad r=microprofile( rn, 10 [m], 4 [m], H, Smax = 0.05 [m] );\n";
  const std::string plane = "road r=plane( rn, 10 [m], 4 [m] );\n";
  ASSERT_NE(Fixed(OnRoad(flat, 1, 0.28)), nullptr);
  Evaluate({1, 0, 0.28}, {}, {});
  MvkTire* t = T();
  ASSERT_TRUE(t->inContact);
  EXPECT_TRUE(M1()->UsedGrid());
  EXPECT_EQ(t->gamma, 0.0);
  EXPECT_NEAR(t->hz / 0.02, 1.0, 0.01);
  EXPECT_NEAR(t->load.force.z / 3000.0, 1.0, 0.01);
  const vector3 rim = t->Node(t->RimPoint()).appliedForce.force;
  EXPECT_EQ(rim.x, 0.0);
  EXPECT_EQ(rim.y, 0.0);
  Close();
  const double g5 = 5.0 * kPiT / 180;
  const std::string tilted = "0, " + std::to_string(std::cos(g5)) + ", " + std::to_string(std::sin(g5));
  struct Result {
    double gamma, hz, Fn;
    vector3 rim;
  };
  auto run = [&](const std::string& road, const std::string& axis, double z) {
    EXPECT_NE(Fixed(OnRoad(road, 1, z, axis)), nullptr);
    Evaluate({1, 0, z}, {}, {});
    Result r{T()->gamma, T()->hz, T()->load.force.z, T()->Node(T()->RimPoint()).appliedForce.force};
    EXPECT_TRUE(T()->inContact);
    Close();
    return r;
  };
  const Result closed = run(plane, tilted, 0.28);
  const Result grid = run(flat, tilted, 0.28);
  std::printf("camber 5 deg: closed form γ %.6f hz %.6f Fn %.2f; grid γ %.6f hz %.6f Fn %.2f\n", closed.gamma,
              closed.hz, closed.Fn, grid.gamma, grid.hz, grid.Fn);
  EXPECT_NEAR(std::fabs(closed.gamma), g5, 1e-6);
  // Within the resolution of the camber tables there (their step near 5° is 0.011 rad).
  EXPECT_NEAR(grid.gamma, closed.gamma, 0.003);
  EXPECT_NEAR(grid.hz / closed.hz, 1.0, 0.03);
  EXPECT_NEAR(grid.Fn / closed.Fn, 1.0, 0.03);
  const std::string slope =
      "function H(x [m], y [m]) = " + std::to_string(std::tan(g5)) + " * #y;\n"
      "road r=microprofile( rn, 10 [m], 4 [m], H, Smax = 0.5 [m] );\n";
  const Result side = run(slope, "0, 1, 0", 0.28 / std::cos(g5));
  std::printf("slope 5 deg: grid γ %.6f hz %.6f Fn %.2f rim (%.3f, %.3f, %.3f)\n", side.gamma, side.hz, side.Fn,
              side.rim.x, side.rim.y, side.rim.z);
  EXPECT_NEAR(std::fabs(side.gamma), g5, 0.003);
  EXPECT_NEAR(side.Fn / closed.Fn, 1.0, 0.03);
  const vector3 normal(0, -std::sin(g5), std::cos(g5));
  EXPECT_NEAR(VxV(side.rim, normal) / EuclidNorm(side.rim), 1.0, 1e-4);
}

// A complex road of two coplanar flat parts, the first on the ground (x < 1), the second on a platform
// (x > 1): a wheel straddling the joint loads both bodies, each by the share of the penetrated volume over
// it (half each when centred on the joint, less the row of cells on the joint itself), the total that of
// one plane, and all loads balance.
TEST_F(TireTest, RoadOfTwoBodiesSharesTheLoad) {
  const std::string road =
      "road a=plane( rn, 1 [m], 4 [m] );\nroad b=plane( rn2, 10 [m], 4 [m] );\nroad r=complex( list( a, b ) );\n";
  ASSERT_NE(Fixed(OnRoad(road, 1, 0.28)), nullptr);
  MvkTire* t = T();
  EXPECT_EQ(t->RoadParts(), 2);
  EXPECT_EQ(t->GetPointCount(), 4);
  for (double x : {1.0, 1.05}) {
    SCOPED_TRACE(x);
    Evaluate({x, 0, 0.28}, {0.5, 0.1, 0}, {0, 1.7, 0.1});
    ASSERT_TRUE(t->inContact);
    EXPECT_TRUE(M1()->UsedGrid());
    EXPECT_NEAR(t->load.force.z / 3000.0, 1.0, 0.01);
    const double f0 = EuclidNorm(t->Node(0).appliedForce.force), f1 = EuclidNorm(t->Node(1).appliedForce.force);
    const double rim = EuclidNorm(t->Node(2).appliedForce.force);
    if (x == 1.0) {
      // Half each, but for the row of cells straight down, whose rays hit the joint itself and stay with
      // the part listed first (about 1/36 of the volume).
      EXPECT_NEAR(f0 / rim, 0.5 + 0.014, 0.005);
      EXPECT_NEAR(f1 / rim, 0.5 - 0.014, 0.005);
      EXPECT_NEAR((f0 + f1) / rim, 1.0, 1e-9);
    } else {
      EXPECT_GT(f1, 2 * f0);
      EXPECT_NEAR((f0 + f1) / rim, 1.0, 1e-9);
    }
    vector3 F, M;
    for (int i = 0; i < t->GetPointCount(); ++i) {
      const ConstraintNode& n = t->Node(i);
      F = F + n.appliedForce.force;
      M = M + VvV(n.atom->GetOrigin() - vector3(3, -2, 7), n.appliedForce.force) + n.appliedForce.moment;
    }
    EXPECT_LE(EuclidNorm(F), 1e-9 * rim);
    EXPECT_LE(EuclidNorm(M), 1e-8 * rim);
  }
  Close();
}

// Rolling slowly over a long sinusoidal micro-profile (amplitude 2 cm, wavelength 4 m), the wheel's centre
// follows the road: its height stays the profile's height plus the loaded radius within 0.5 mm.
TEST_F(TireTest, RollingOverASinusoidalProfileFollowsIt) {
  const double A = 0.02, lambda = 4.0, mass = 3000.0 / kG;
  const std::string road =
      "function H(x [m], y [m]) = 0.02 [m] * sin(6.283185307179586 * #x / (4 [m]));\n"
      "road r=microprofile( rn, 20 [m], 4 [m], H, Smax = 0.02 [m] );\n";
  const double hz = 0.02;
  const double z0 = A + 0.3 - hz;  // at x = 1 the crest
  ASSERT_NE(Fixed(OnRoad(road, 1, z0, "0, 1, 0", mass, "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\n")),
            nullptr);
  const double v = 1.0, rroll = 3.0 / (1.0 / (0.3 - hz) + 2.0 / 0.3);
  m->GetProject()->GearUndo();
  // Fixed steps of 1 ms (RK4): the grid's loads move in steps of a sector as the wheel rolls, which a
  // step-size control would chase.
  m->methodIndex = 1;
  m->initialStep = 1e-3;
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(m->GetProject()->Fixation(false, true));
  B("w")->GetAtom()->SetVelocity({v, 0, 0}, {0, v / rroll, 0});
  double worst = 0.0;
  for (int k = 1; k <= 20; ++k) {
    ASSERT_TRUE(m->GetProject()->RunIntegration(1, 0.1 * k));
    // The wheel's centre (the body turns about it).
    const vector3 p = TxV(*B("w")->GetTrans(), vector3(1, 0, z0));
    const double want = A * std::sin(2 * kPiT * p.x / lambda) + 0.3 - hz;
    worst = std::max(worst, std::fabs(p.z - want));
  }
  const vector3 p = TxV(*B("w")->GetTrans(), vector3(1, 0, z0));
  std::printf("profile: x %.4f after 2 s, worst height error %.6f m\n", p.x, worst);
  EXPECT_GT(p.x, 1.0 + 1.5);
  EXPECT_LT(worst, 0.5e-3);
  Close();
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// A ring body of its own (tireRing) is welded to the wheel for the run: the pair, half the mass each,
// bounces on the tire as one body of the whole mass, with the period 2π·√(M/k) of the tire's stiffness at
// the nominal load, k = dF/dδ = 1.5·F0/δ0 (tire damping off, 1 mm from the rest). The weld (an anonymous
// rigid joint and its list of the two bodies) exists while the run is prepared and is gone after it.
TEST_F(TireTest, RingBodyWeldedToTheWheel) {
  const double M = 3000.0 / kG, z0 = 0.3 - 0.02;
  char ring[512];
  std::snprintf(ring, sizeof ring,
                "vector down=vector( 0, 0, -1 );\ngravity gr=parallel( down );\nbody rg=body(  );\n"
                "point rc=point( 1 [m], 0 [m], %.17g [m] );\nsolid rs=sphere( rc, 0.05 [m], mass = %.17g [kg] );\n"
                "body rg < ( rc, rs );\n",
                z0 + 0.001, M / 2);
  std::string text = OnRoad("road r=plane( rn, 10 [m], 4 [m] );\n", 1, z0 + 0.001, "0, 1, 0", M / 2, ring);
  text.replace(text.find("30000 [N/rad] )"), 15, "30000 [N/rad], tireDamp = 0 )");
  text.replace(text.find("force t=tire( r, w, c, ax, tp )"), 31, "force t=tire( r, w, c, ax, tp, tireRing = rg )");
  m = nullptr;
  project* p = OpenProject(text);
  ASSERT_NE(p, nullptr);
  m->methodIndex = 1;
  m->initialStep = 5e-4;
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true)) << Desk();
  MvkTire* t = T();
  mvkPassport* joint = t->WeldJoint();
  mvkPassport* list = t->WeldList();
  ASSERT_NE(joint, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(joint->IsInProject());
  EXPECT_EQ(t->GetPointCount(), 3);
  std::vector<double> ts, zs;
  for (int k = 1; k <= 400; ++k) {
    ASSERT_TRUE(p->RunIntegration(1, 0.002 * k));
    ts.push_back(0.002 * k);
    zs.push_back(TxV(*B("w")->GetTrans(), vector3(1, 0, z0 + 0.001)).z - z0);
  }
  // The ring moved with the wheel.
  EXPECT_NEAR(TxV(*B("rg")->GetTrans(), vector3(1, 0, z0 + 0.001)).z - z0, zs.back(), 1e-9);
  std::vector<double> up;
  for (std::size_t i = 1; i < zs.size(); ++i)
    if (zs[i - 1] < 0.0 && zs[i] >= 0.0) up.push_back(ts[i - 1] + (ts[i] - ts[i - 1]) * zs[i - 1] / (zs[i - 1] - zs[i]));
  ASSERT_GE(up.size(), 3u);
  const double period = (up.back() - up.front()) / static_cast<double>(up.size() - 1);
  const double want = 2 * kPiT * std::sqrt(M / (1.5 * 3000.0 / 0.02));
  std::printf("ring welded: period %.5f s, closed form %.5f s\n", period, want);
  EXPECT_NEAR(period / want, 1.0, 0.01);
  p->GearUndo();
  EXPECT_EQ(t->WeldJoint(), nullptr);
  EXPECT_FALSE(mvkPassport::IsLiveObject(joint));
  EXPECT_FALSE(mvkPassport::IsLiveObject(list));
  Close();
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// The parameter set of a tire on soil: its checks, its derived stiffnesses against the chords of the
// strips (A0 = w·Σ 2√(Rs² − (R − δ0)²), kArea = F0/δ0/A0, kSoil = kx/A0 or kArea), and its survival of the
// text, binary and packed forms. A tire parameter set checked again without a change keeps its computed
// characteristics.
TEST_F(TireTest, SoilTireParametersAndChangeTracking) {
  const std::string geom = "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n";
  struct Case {
    std::string text;
    int group, number;
  } cases[] = {
      {"template ts=tireSoilParams( tg, 3000 [N], 0.02 [m], 1.5 );\n", 2600, 30},
      {"template ts=tireSoilParams( tg, 3000 [N], 0.02 [m], 0.5 [m] );\n", 5500, 7},
      {"template ts=tireSoilParams( tg, 3000 [N], 0.02 [m], 0.5, tireKx = 100 [N] );\n", 2600, 11},
      {"template ts=tireSoilParams( tg, 3000 [N], 0.02 [m], 0.5, tireKx = -5 [N/m] );\n", 2600, 17},
      {"template ts=tireSoilParams( tg, -3000 [N], 0.02 [m], 0.5 );\n", 2600, 5},
  };
  for (const Case& c : cases) ExpectOpenReports(geom + c.text, c.group, c.number, "ts", {});
  ASSERT_NE(OpenProject(geom + "template ts=tireSoilParams( tg, 3000 [N], 0.02 [m], 0.4, tireKx = 120000 [N/m] );\n"
                               "template tn=tireSoilParams( tg, 3000 [N], 0.02 [m], 0.6 );\n"),
            nullptr);
  const double w = 0.04, a = 0.3 - 0.02;
  double A0 = 0;
  for (int i = 0; i < 5; ++i) {
    const double y = (w - 0.2) / 2 + i * w, rs = std::sqrt(0.15 * 0.15 - y * y) + 0.15;
    if (rs > a) A0 += w * 2 * std::sqrt(rs * rs - a * a);
  }
  for (const char* form : {"", "soil.vlr", "soil.vbp", "soil.vpp"}) {
    SCOPED_TRACE(form);
    if (*form) {
      ASSERT_TRUE(SaveAndReopen(m, form)) << Desk();
    }
    auto* ts = dynamic_cast<mvkSoilTireT*>(Find("ts"));
    auto* tn = dynamic_cast<mvkSoilTireT*>(Find("tn"));
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(tn, nullptr);
    EXPECT_EQ(ts->F0, 3000.0);
    EXPECT_EQ(ts->delta0, 0.02);
    EXPECT_EQ(ts->share, 0.4);
    EXPECT_TRUE(ts->kxGiven);
    EXPECT_EQ(ts->kx, 120000.0);
    EXPECT_FALSE(tn->kxGiven);
    EXPECT_EQ(tn->share, 0.6);
    ASSERT_TRUE(ts->Fixation());
    ASSERT_TRUE(tn->Fixation());
    EXPECT_NEAR(ts->A0 / A0, 1.0, 1e-12);
    EXPECT_NEAR(ts->kSoil, 120000.0 / A0, 1e-9 * ts->kSoil);
    EXPECT_NEAR(tn->kSoil, 3000.0 / 0.02 / A0, 1e-9 * tn->kSoil);
    EXPECT_EQ(tn->kArea, tn->kSoil);
  }
  Close();
  ASSERT_NE(Fixed(Wheel(300, 0.28)), nullptr);
  MvkTireT* tp = P();
  ASSERT_TRUE(tp->GetSet()->IsComputed());
  EXPECT_TRUE(tp->GetSet()->HasSectionTables());
  ASSERT_TRUE(tp->Verify());
  EXPECT_FALSE(tp->changed);
  EXPECT_TRUE(tp->GetSet()->IsComputed());
  Close();
}

}  // namespace
}  // namespace velto::test
