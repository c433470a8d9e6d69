// Deformable soil without a project: the soil laws against their closed forms and the values worked by
// hand from them, the bearing-capacity table against the Prandtl–Reissner factors, the strip's grid and
// track band, the container's pressure, yield and shear answers, and the sectors' footprint bookkeeping.
#include "elements/soil/Soil.h"
#include "elements/soil/SoilLaws.h"
#include "elements/soil/SoilMover.h"
#include "elements/soil/SoilSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kDegL = std::numbers::pi / 180.0;

TEST(SoilLaws, PressureAndShearClosedForms) {
  const SoilGrip_Letoshnev grip(2e5, 0.5);
  EXPECT_DOUBLE_EQ(grip.Evaluate(0.04), 40000.0);
  EXPECT_EQ(grip.Evaluate(0.0), 0.0);
  EXPECT_EQ(grip.Evaluate(1e-17), 0.0);
  // Cohesion 1000 Pa, tan φ 0.5, j0 0.02 m, j1 0.06 m, σ 10⁴ Pa: MaxTau = 6000 Pa; before j0 the cubic
  // 6000·(1 − (1 − j/j0)³); after it 5000 Pa of friction plus the cohesion's smooth step to j1.
  const SoilShift_Komarov shift(1000, 0.5, 0.02, 3.0, 0.0);
  struct Case {
    double j, tau;
  };
  const Case cases[] = {{0.0, 0.0}, {0.01, 5250.0}, {0.02, 6000.0}, {0.04, 5500.0}, {0.06, 5000.0}, {0.2, 5000.0}};
  for (const Case& c : cases) EXPECT_NEAR(shift.Evaluate(c.j, 1e4), c.tau, 1e-9) << c.j;
  const SoilShift_Komarov withInitial(1000, 0.5, 0.02, 3.0, 700.0);
  EXPECT_NEAR(withInitial.Evaluate(0.0, 1e4), 700.0, 1e-9);
  EXPECT_NEAR(withInitial.Evaluate(0.02, 1e4), 6000.0, 1e-9);
}

TEST(SoilLaws, BearingTableMatchesPrandtlReissnerFactors) {
  const BearingCapacityTable& t = BearingCapacityTable::Get();
  ASSERT_EQ(t.RowCount(), 10);
  const int counts[10] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 8};
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(static_cast<int>(t.Row(r).entries.size()), counts[r]) << r;
    if (r == 0) continue;
    // Nq = e^{π tan φ}·tan²(45° + φ/2), Nc = (Nq − 1)·cot φ for a vertical load.
    const double phi = 5.0 * r * kDegL;
    const double Nq = std::exp(std::numbers::pi * std::tan(phi)) * std::pow(std::tan(std::numbers::pi / 4 + phi / 2), 2);
    const double Nc = (Nq - 1.0) / std::tan(phi);
    EXPECT_NEAR(t.Row(r).entries[0][1], Nq, 0.01 + 1e-3 * Nq) << r;
    EXPECT_NEAR(t.Row(r).entries[0][2], Nc, 0.01 + 1e-3 * Nc) << r;
  }
  EXPECT_NEAR(t.Row(0).Factors(1e5, 3e4)[2], std::numbers::pi + 2.0, 0.002);
  const BearingCapacityRow& r30 = t.Row(6);
  const CapacityFactors a = r30.Factors(1e5, 0.0), b = r30.Factors(1e5, 1e5 * std::tan(26.0 * kDegL)),
                        c = r30.Factors(1e5, 1e5 * std::tan(27.0 * kDegL));
  EXPECT_NEAR(a[0], 12.39, 1e-12);
  EXPECT_NEAR(b[0], 1.0633333, 1e-6);
  EXPECT_NEAR(b[1], 5.19, 1e-9);
  EXPECT_NEAR(b[2], 7.2633333, 1e-6);
  EXPECT_EQ(c, r30.limitFactors);
  EXPECT_EQ(&t.RowFor(2.4 * kDegL), &t.Row(0));
  EXPECT_EQ(&t.RowFor(2.6 * kDegL), &t.Row(1));
  EXPECT_EQ(&t.RowFor(43.0 * kDegL), &t.Row(9));
  EXPECT_EQ(&t.RowFor(80.0 * kDegL), &t.Row(9));
}

TEST(SoilLaws, SlipSinkageFromExcessPressure) {
  // c 1000 Pa, φ 30°, γ 15000 N/m³, σ 10⁵ Pa, τ 0, z 0.05 m, L 0.1 m, j 0.01 m:
  // q = 1000·30.14 + 15000·(0.05·18.4 + 0.1·12.39) = 62525 Pa, τm = 1000 + 10⁵·tan 30°,
  // (σ − q)·τm / (γ·Nq·j + τm)².
  const SoilSkid_Bekker skid(1000, 30.0 * kDegL, 15000);
  EXPECT_NEAR(skid.BearingCapacity(1e5, 0, 0.05, 0.1), 62525.0, 1e-6);
  const double tm = 1000 + 1e5 * std::tan(30.0 * kDegL);
  EXPECT_NEAR(tm, 58735.03, 0.01);
  const double want = (1e5 - 62525.0) * tm / std::pow(15000 * 18.4 * 0.01 + tm, 2);
  EXPECT_NEAR(skid.Evaluate(0.01, 1e5, 0, 0.05, 0.1), want, 1e-12);
  EXPECT_NEAR(want, 0.58205, 1e-5);
  EXPECT_EQ(skid.Evaluate(0.01, 62525.0, 0, 0.05, 0.1), 0.0);
}

TEST(SoilGridAndSurface, CellsTrackAndClearance) {
  struct Case {
    double length, step;
    int cells;
    double rounded;
  };
  for (const Case& c : {Case{1.0, 1.0, 2, 2.0}, Case{10.0, 1.0, 10, 10.0}, Case{10.5, 1.0, 11, 11.0}}) {
    SoilGrid g;
    g.SetUp(c.length, c.step);
    EXPECT_EQ(g.cellCount, c.cells) << c.length;
    EXPECT_DOUBLE_EQ(g.length, c.rounded);
  }
  SoilGrid g;
  g.SetUp(10.0, 1.0);
  EXPECT_TRUE(g.IsInside(0.0));
  EXPECT_FALSE(g.IsInside(10.0));
  EXPECT_EQ(g.CellIndex(-3.0), 0);
  EXPECT_EQ(g.CellIndex(10.0), 9);
  EXPECT_EQ(g.CellIndex(4.5), 4);

  std::unique_ptr<SoilSurface> s(CreateSoilSurface(0));
  s->Setup(10.0, 1.0, 2.0, 1.0);
  EXPECT_EQ(s->GetColumnCount(), 11);
  EXPECT_TRUE(s->IsReady());
  // A new surface commits nothing (its touched range is empty).
  s->Column(3).slipSinkage = 0.2;
  s->CommitTouched();
  EXPECT_EQ(s->Column(3).pendingSlipSinkage, 0.0);
  s->ExtendTouchedRange(2, 4, 0, 0);
  s->CommitTouched();
  EXPECT_EQ(s->Column(3).pendingSlipSinkage, 0.2);
  EXPECT_EQ(s->GetGridX().touchedFirst, 10u);

  EXPECT_TRUE(s->RegisterTrack(0.2, 0.4, 0.01));
  auto* s1 = dynamic_cast<SoilSurface_1D*>(s.get());
  EXPECT_NEAR(s1->trackUpper, 0.402, 1e-15);
  EXPECT_NEAR(s1->trackLower, 0.198, 1e-15);
  EXPECT_EQ(s->GetNodeCountY(), 6);
  EXPECT_TRUE(s->RegisterTrack(0.2, 0.4, 0.01));
  EXPECT_FALSE(s->RegisterTrack(0.3, 0.3, 0.01));
  EXPECT_FALSE(s->RegisterTrack(0.25, 0.45, 0.01));
  EXPECT_TRUE(s->IsInTrack(0.402, 0.5));
  EXPECT_FALSE(s->IsInTrack(0.41, 0.5));
  EXPECT_TRUE(s->IsInTrack(0.5, 1.0));  // widened by half the band's width on each side

  // The highest surface within the window, measured from the point; a window off the strip takes all.
  s->Column(5).plasticSinkage = 0.1;
  s->Column(6).plasticSinkage = 0.3;
  s->Column(0).plasticSinkage = -0.5;
  double c = 0;
  s->GetClearance(vector3(5.5, 0, 0.2), 0.4, &c);
  EXPECT_NEAR(c, -0.3, 1e-15);
  s->GetClearance(vector3(5.5, 0, 0.2), 100.0, &c);
  EXPECT_NEAR(c, 0.3, 1e-15);

  std::unique_ptr<SoilSurface> two(CreateSoilSurface(1));
  two->Setup(10.0, 1.0, 2.0, 0.5);
  EXPECT_EQ(two->GetNodeCountY(), 5);
  EXPECT_EQ(two->GetColumnCount(), 55);
  EXPECT_EQ(CreateSoilSurface(2), nullptr);
}

// A soil with the laws of the coefficients most tests use.
std::unique_ptr<Soil> LawSoil(double q, double n, double normalStiffness) {
  auto s = std::make_unique<Soil>(0, false);
  s->Setup(4.0, 0.01, 1.0, 0.01);
  s->pressureLaw = new SoilGrip_Letoshnev(q, n);
  s->shearLaw = new SoilShift_Komarov(1000, 0.5, 0.02, 3.0, 0.0);
  s->skidLaw = new SoilSkid_Bekker(1000, 30.0 * kDegL, 15000);
  s->normalStiffness = normalStiffness;
  s->cohesion = 1000;
  s->frictionTangent = 0.5;
  s->treadFriction = 0.6;
  s->slidingFriction = 0.3;
  s->soilShearShare = 1.0;
  return s;
}

TEST(SoilContainer, PressureYieldAndShear) {
  // A law giving 5000 Pa at every sinkage: the elastic pressure 10⁶·dh up to it.
  auto soil = LawSoil(5000, 0.0, 1e6);
  double p = 0;
  EXPECT_EQ(soil->Pressure(0.01, 0.05, &p), 2);
  EXPECT_EQ(p, 5000.0);
  EXPECT_EQ(soil->Pressure(0.004, 0.05, &p), 1);
  EXPECT_DOUBLE_EQ(p, 4000.0);
  EXPECT_EQ(soil->Pressure(0.0, 0.05, &p), 0);

  // Tire and soil carry the same load: depth − x = cosine·p/k in the elastic and the plastic answers.
  auto yielding = LawSoil(2e5, 0.5, 1e7);
  struct Case {
    double depth, plastic, cosine, k;
  };
  const Case cases[] = {{0.05, 0.0, 1.0, 1e7},  {0.05, 0.0, 0.8, 1e6}, {0.002, 0.0, 1.0, 1e8},
                        {0.03, 0.02, 0.9, 5e6}, {0.1, 0.0, 0.5, 3e6}, {0.0302, 0.03, 1.0, 1e8}};
  int codes[4] = {0, 0, 0, 0};
  for (const Case& c : cases) {
    double x = 0;
    const int code = yielding->SolvePressure(c.depth, c.plastic, c.cosine, c.k, &x, &p);
    ASSERT_TRUE(code == 1 || code == 2) << code;
    ++codes[code];
    // The chords stop at a correction of 0.1 mm.
    EXPECT_NEAR(c.depth - x, c.cosine * p / c.k, 1e-4) << c.depth << " " << c.cosine;
    if (code == 2) {
      EXPECT_NEAR(p, c.cosine * 2e5 * std::sqrt(x), 1e-9 * p);
    } else {
      EXPECT_NEAR(p, 1e7 * (x - c.plastic), 1e-9 * p);
    }
  }
  EXPECT_GT(codes[1], 0);
  EXPECT_GT(codes[2], 0);

  // The tread carrying nothing and the soil all of the shear: the shear law's value, not limited by it.
  double tau = 0;
  EXPECT_FALSE(soil->ShearStrength(0.02, 1e4, 0.0, &tau));
  EXPECT_NEAR(tau, 6000.0, 1e-9);
  // The tread's friction alone (tan φ·p = 5000 Pa) below the law's 6000 Pa: the friction, not the law.
  soil->soilShearShare = 0.0;
  EXPECT_FALSE(soil->ShearStrength(0.02, 1e4, 0.0, &tau));
  EXPECT_NEAR(tau, 5000.0, 1e-9);
  // All of the contact on the tread with a sliding friction above the law: the law limits.
  soil->slidingFriction = 1.0;
  EXPECT_TRUE(soil->ShearStrength(0.02, 1e4, 1.0, &tau));
  EXPECT_NEAR(tau, 6000.0, 1e-9);
}

TEST(SoilContainer, LawMakesWrittenSinkagePermanent) {
  auto soil = LawSoil(5000, 0.0, 1e6);
  SoilColumn untouched;
  untouched.writtenSinkage = 0.3;
  SoilColumn before = untouched;
  soil->ApplyLawToColumn(untouched);
  EXPECT_EQ(untouched.plasticSinkage, before.plasticSinkage);
  EXPECT_EQ(untouched.writtenSinkage, before.writtenSinkage);
  // Written 0.05 m with 5000 Pa the limit: permanent 0.05 − 5000/10⁶; the slip sinkage never decreases.
  SoilColumn c;
  c.written = true;
  c.writtenSinkage = 0.05;
  c.savedSlipSinkage = 0.001;
  soil->ApplyLawToColumn(c);
  EXPECT_FALSE(c.written);
  EXPECT_DOUBLE_EQ(c.slipSinkage, 0.001);
  EXPECT_NEAR(c.plasticSinkage, 0.049 - 0.005, 1e-15);
  // Within the elastic range nothing stays.
  SoilColumn e;
  e.written = true;
  e.writtenSinkage = 0.004;
  soil->ApplyLawToColumn(e);
  EXPECT_EQ(e.plasticSinkage, 0.0);
}

TEST(SoilSectors, FootprintCasesAndShear) {
  auto soil = LawSoil(2e5, 0.5, 1e7);
  const trans wheel;
  SoilMoverSetup setup;
  setup.soil = soil.get();
  setup.wheelFrame = &wheel;
  setup.arc = 0.004;
  setup.width = 0.2;
  setup.kn = 1e8;
  setup.kt = 2e6;
  SoilMoverEA_1D s(setup);
  s.d = vector3(0, 0, 1);
  s.cosine = 1.0;
  SoilSurface& surf = *soil->surface;
  const double h = 0.01;
  for (int k = 0; k <= surf.GetGridX().cellCount; ++k) {
    surf.Column(k).plasticSinkage = 0.001 * k;
    surf.Column(k).slipSinkage = 0.0001;
    surf.Column(k).pendingSlipSinkage = 0.0001;
  }
  struct Case {
    double x;          // centre of the footprint (length 0.004 m)
    double covered;    // covered length
    double plastic;    // the mean plastic sinkage gathered
    int first, last;   // the columns written
  };
  const int N = surf.GetGridX().cellCount;
  const Case cases[] = {
      {0.1, 0.004, 0.010, 10, 10},                             // within one column
      {0.001, 0.003, 0.0, 0, 0},                               // from before the strip, ending before h/2
      {0.0152, 0.004, (0.0018 * 0.001 + 0.0022 * 0.002) / 0.004, 1, 2},  // across two columns
      {N * h - 0.001, 0.003, 0.001 * N, N, N},                 // past the end of the strip
  };
  for (const Case& c : cases) {
    s.q = vector3(c.x, 0, 0);
    s.GatherSoil();
    EXPECT_NEAR(s.coveredLength, c.covered, 1e-12) << c.x;
    EXPECT_NEAR(s.column.plasticSinkage, c.plastic, 1e-12) << c.x;
    for (int k = 0; k <= surf.GetGridX().cellCount; ++k) surf.Column(k).written = false;
    s.column.writtenSinkage = 0.05;
    s.DepositSoil();
    for (int k = 0; k <= surf.GetGridX().cellCount; ++k)
      EXPECT_EQ(surf.Column(k).written, k >= c.first && k <= c.last) << c.x << " column " << k;
  }
  // Within one column the pending slip sinkage drops by its covered share.
  surf.Column(10).slipSinkage = 0.0001;
  surf.Column(10).pendingSlipSinkage = 0.0001;
  s.q = vector3(0.1, 0, 0);
  s.GatherSoil();
  EXPECT_NEAR(surf.Column(10).pendingSlipSinkage, 0.0001 - 0.0001 * 0.004 / h, 1e-15);
  // Two sectors writing one column: the second adds, the saved slip sinkage is that before the first.
  surf.Column(10).written = false;
  surf.Column(10).slipSinkage = 0.0003;
  s.column.slipSinkage = 0.0001;
  s.column.writtenSinkage = 0.02;
  s.DepositSoil();
  s.DepositSoil();
  EXPECT_NEAR(surf.Column(10).slipSinkage, 2 * 0.4 * 0.0001, 1e-15);
  EXPECT_EQ(surf.Column(10).savedSlipSinkage, 0.0003);

  // The tangential spring k/2 per area: 2 mm from the anchor gives 2000 Pa; a strength of 1500 Pa slides.
  s.p = vector3(0, 0, -0.3);
  s.anchor = vector3(0.002, 0, -0.3);
  s.velocity = vector3();
  s.pn = 1e4;
  s.lawGoverns = true;
  s.tau = 5000;
  vector3 f = s.ShearForce(2e6, 0.0, trans());
  EXPECT_FALSE(s.sliding);
  EXPECT_NEAR(s.tau, 2000.0, 1e-9);
  EXPECT_NEAR(f.x, 2000.0 * s.GetSectorSize(), 1e-9);
  s.tau = 1500;
  f = s.ShearForce(2e6, 0.0, trans());
  EXPECT_TRUE(s.sliding);
  EXPECT_NEAR(f.x, 1500.0 * s.GetSectorSize(), 1e-9);
  // Where the soil's law does not govern the tread adds (treadFriction − slidingFriction)·p·c.
  s.lawGoverns = false;
  s.tau = 1500;
  f = s.ShearForce(2e6, 0.5, trans());
  EXPECT_NEAR(s.tau, 1500 + 0.3 * 1e4 * 0.5, 1e-9);
  // A sector that comes into contact sticks where it touches, whatever anchor it kept from before; one in
  // contact since the last step keeps its anchor and slides towards it.
  struct Still : SoilPointVelocity {
    vector3 At(const vector3&) const override { return vector3(); }
  } still;
  trans tsw;
  tsw.origin = vector3(-0.1, 0, -0.29);  // the wheel centre at (0.1, 0, 0.29) in the soil
  for (SoilColumn& col : surf.columns) {
    col = SoilColumn();
    col.slipDisplacement = 0.02;  // the full shear strength
  }
  s.p = vector3(0, 0, -0.3);
  for (bool touching : {false, true}) {
    s.anchor = vector3(5.0, 0, -0.3);
    s.touching = touching;
    vector3 N, F, M;
    ASSERT_TRUE(s.ContactStep(tsw, still, 0.0, N, F, M));
    EXPECT_GT(N.z, 0.0);
    if (touching) EXPECT_GT(F.x, 0.0);
    else EXPECT_EQ(F.x, 0.0);
  }
  // Half a millimetre from the anchor while sliding: half of τ·A_s.
  s.anchor = vector3(0.0005, 0, -0.3);
  s.lawGoverns = true;
  s.tau = 100;
  f = s.ShearForce(2e6, 0.0, trans());
  EXPECT_TRUE(s.sliding);
  EXPECT_NEAR(f.x, 0.5 * 100 * s.GetSectorSize(), 1e-12);
}

}  // namespace
