// The modal reduction of a flexible body's finite-element data, on a steel beam whose superelement
// matrices are computed by LAPACK (BeamModelFiles.h): frequencies against the Euler–Bernoulli closed
// forms, the structure of the reduced basis, the reduced eigen solution against LAPACK, link structures
// and the variant cache.
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/GenMass.h"
#include "tests/flex/BeamModelFiles.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velto::test {
namespace {

using velto::flex::FlexBodyData;
using velto::flex::LinkEntry;
using velto::flex::LinkStructure;
using velto::flex::ModalBasis;

constexpr double kCantileverModes[3] = {1.875104, 4.694091, 7.854757};
constexpr double kClamped[3] = {4.730041, 7.853205, 10.995608};  // clamped–clamped and free–free

class ModalReductionTest : public ::testing::Test {
 protected:
  void SetUp() override { GetInfoDesk()->SetTop(0); }
  void TearDown() override { GetInfoDesk()->SetTop(0); }

  std::unique_ptr<FlexBodyData> Load(BeamModelFiles& beam) {
    EXPECT_TRUE(beam.Build());
    WriteFile(dir / "beam.bdf", beam.Bulk());
    WriteFile(dir / "beam.pch", beam.Punch());
    auto data = std::make_unique<FlexBodyData>(kvstring((dir / "beam.bdf").c_str()), kvstring((dir / "beam.pch").c_str()));
    EXPECT_TRUE(data->Load(true, true)) << ::testing::PrintToString(DeskMessages());
    std::vector<int> modes;
    for (int i = 0; i < beam.modes; ++i) modes.push_back(i);
    EXPECT_TRUE(data->SetSelectedModes(modes));
    return data;
  }

  // The largest deviation of ΦᵀMΦ from I and of ΦᵀKΦ from diag(λ), relative to λ_max.
  static void Orthonormality(FlexBodyData& d, const ModalBasis& basis, double& massError, double& stiffnessError) {
    const int nN = d.nodes.DofCount();
    massError = stiffnessError = 0.0;
    DVector m, k;
    double largest = 1.0;
    for (const DVector& v : basis) largest = std::max(largest, v[v.Size() - 1]);
    for (std::size_t i = 0; i < basis.size(); ++i) {
      d.MassProduct(basis[i].Data(), m);
      d.StiffnessProduct(basis[i].Data(), k);
      for (std::size_t j = 0; j < basis.size(); ++j) {
        double mm = 0, kk = 0;
        for (int r = 0; r < nN; ++r) mm += m[r] * basis[j][r], kk += k[r] * basis[j][r];
        const double lambda = basis[i][basis[i].Size() - 1];
        massError = std::max(massError, std::fabs(mm - (i == j ? 1.0 : 0.0)));
        stiffnessError = std::max(stiffnessError, std::fabs(kk - (i == j ? lambda : 0.0)) / largest);
      }
    }
  }

  TempDir dir;
};

TEST_F(ModalReductionTest, CantileverFrequenciesMatchTheClosedForm) {
  BeamModelFiles beam;
  beam.tipInBoundary = false;  // the root alone is the boundary: the fixed-interface modes are the cantilever's
  auto data = Load(beam);
  ASSERT_TRUE(data->loaded);
  ASSERT_EQ(data->modeCount, beam.modes);

  // The file's modes (no KAA: Rayleigh quotients of the GOQ columns) against LAPACK's eigenvalues of the
  // same matrices and against Euler–Bernoulli; the square section gives each frequency in both planes.
  const double tolerance[3] = {0.003, 0.003, 0.006};
  for (int b = 0; b < 6; ++b) {
    double omega = 0;
    ASSERT_TRUE(data->GetModeFrequency(b, true, omega));
    // LAPACK's lowest eigenvector carries the relative error ε·λ_max/λ_min ≈ 1e-8 of this stiff model.
    EXPECT_NEAR(omega * omega / beam.lambda[b], 1.0, 1e-7) << b;
    const double exact = beam.Omega(kCantileverModes[b / 2]);
    EXPECT_NEAR(omega / exact, 1.0, tolerance[b / 2]) << "mode " << b << ": " << omega << " against " << exact;
  }
  // A static mode's quotient is computed once.
  double w1 = 0, w2 = 0;
  const int before = data->stiffnessProductCount;
  ASSERT_TRUE(data->GetModeFrequency(beam.modes + 1, true, w1));
  ASSERT_TRUE(data->GetModeFrequency(beam.modes + 1, true, w2));
  EXPECT_EQ(data->stiffnessProductCount, before + 1);
  EXPECT_EQ(w1, w2);
  EXPECT_FALSE(data->GetModeFrequency(data->aSetSize, true, w1));

  // Reduction for the root alone: the six static vectors are the rigid motions and drop out; what is
  // left are the modes, whose reduced eigenvalues are the cantilever's.
  LinkStructure links;
  FlexBodyData::BuildLinkStructure({{}}, {}, links);
  ASSERT_EQ(links.size(), 1u);
  ASSERT_TRUE(data->UpdateMassProperties());
  ModalBasis basis;
  bool rigid = false;
  ASSERT_TRUE(data->AssembleBasis(links, basis, rigid));
  EXPECT_TRUE(rigid);
  EXPECT_EQ(basis.size(), static_cast<std::size_t>(beam.modes + 12));
  std::vector<int> rejected;
  data->FilterBasis(basis, rejected);
  std::vector<int> statics;
  for (int i = 0; i < 6; ++i) statics.push_back(beam.modes + 6 + i);
  EXPECT_EQ(rejected, statics);
  ASSERT_TRUE(data->BuildVariant(links, basis));
  ASSERT_EQ(basis.size(), static_cast<std::size_t>(beam.modes));
  for (int i = 0; i < beam.modes; ++i) EXPECT_NEAR(data->eigenValues[i] / beam.lambda[i], 1.0, 1e-7) << i;
  EXPECT_TRUE(DeskMessages().empty()) << ::testing::PrintToString(DeskMessages());
}

// The arrows' scale and the inverse of the highest frequency: for a cantilever of half a metre reduced to
// its first bending mode (both planes), the highest frequency is Euler–Bernoulli's first,
// ω = 1.875104² √(EI/(ρA L⁴)) ≈ 210 rad/s, which puts the scale on its middle branch 1.11 − 0.0011 ω.
// The branches and the refusals on eigenvalues set by hand.
TEST_F(ModalReductionTest, ArrowScaleFollowsTheHighestFrequency) {
  BeamModelFiles beam;
  beam.length = 0.5;
  beam.modes = 2;
  beam.tipInBoundary = false;
  auto data = Load(beam);
  ASSERT_TRUE(data->loaded);
  double scale = 0.0, inverse = 0.0;
  // Before any reduction there are no eigenvalues: both are 1.
  ASSERT_TRUE(data->GetArrowScale(scale));
  ASSERT_TRUE(data->GetInverseMaxFrequency(inverse));
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(inverse, 1.0);
  LinkStructure links;
  FlexBodyData::BuildLinkStructure({{}}, {}, links);
  int index = -1;
  bool changed = false;
  ASSERT_TRUE(data->PrepareAtom(links, nullptr, nullptr, index, changed, false));
  ASSERT_EQ(data->eigenValues.Size(), 2u);
  const double omega = beam.Omega(kCantileverModes[0]);
  ASSERT_GT(omega, 100.0);
  ASSERT_LT(omega, 1000.0);
  ASSERT_TRUE(data->GetArrowScale(scale));
  ASSERT_TRUE(data->GetInverseMaxFrequency(inverse));
  // The discrete beam's frequency is within 0.3 % of the closed form.
  EXPECT_NEAR(scale, 1.11 - 0.0011 * omega, 0.0011 * 0.003 * omega);
  EXPECT_NEAR(inverse * omega, 1.0, 0.003);

  struct Case {
    double largest;  // the largest eigenvalue, ω²
    double scale, inverse;
  };
  for (const Case& c : {Case{100.0 * 100.0, 1.0, 0.01}, Case{50.0 * 50.0, 1.0, 0.02}, Case{1000.0 * 1000.0, 0.01, 0.001},
                        Case{2000.0 * 2000.0, 0.005, 0.0005}, Case{500.0 * 500.0, 0.56, 0.002}}) {
    SCOPED_TRACE(c.largest);
    data->eigenValues.Resize(3);
    data->eigenValues[0] = 0.0;
    data->eigenValues[1] = c.largest;
    data->eigenValues[2] = 0.25 * c.largest;
    data->eigenValuesValid = true;
    ASSERT_TRUE(data->GetArrowScale(scale));
    ASSERT_TRUE(data->GetInverseMaxFrequency(inverse));
    EXPECT_NEAR(scale, c.scale, 1e-12);
    EXPECT_NEAR(inverse, c.inverse, 1e-15);
  }
  // Eigenvalues that are not valid, or all zero (rigid motions only), tell nothing.
  scale = inverse = -1.0;
  data->eigenValuesValid = false;
  EXPECT_FALSE(data->GetArrowScale(scale));
  EXPECT_FALSE(data->GetInverseMaxFrequency(inverse));
  data->eigenValuesValid = true;
  for (unsigned i = 0; i < 3; ++i) data->eigenValues[i] = i == 0 ? -1e-3 : 0.0;
  EXPECT_FALSE(data->GetArrowScale(scale));
  EXPECT_FALSE(data->GetInverseMaxFrequency(inverse));
  EXPECT_EQ(scale, -1.0);
  EXPECT_EQ(inverse, -1.0);
}

TEST_F(ModalReductionTest, FreeBeamBasisIsMassOrthonormalAndSolvedAsLapackSolvesIt) {
  BeamModelFiles beam;
  auto data = Load(beam);
  ASSERT_TRUE(data->loaded);
  ASSERT_TRUE(data->UpdateMassProperties());

  // Root and tip as lone points: the modes, six rigid vectors and twelve static ones; the static shapes
  // span the rigid motions once, so exactly six drop out.
  LinkStructure links;
  FlexBodyData::BuildLinkStructure({{}, {}}, {}, links);
  ASSERT_EQ(links.size(), 2u);
  ModalBasis basis;
  bool rigid = false;
  ASSERT_TRUE(data->AssembleBasis(links, basis, rigid));
  EXPECT_EQ(basis.size(), static_cast<std::size_t>(beam.modes + 6 + 12));
  std::vector<int> rejected;
  data->FilterBasis(basis, rejected);
  EXPECT_EQ(rejected.size(), 6u);
  ASSERT_TRUE(data->BuildVariant(links, basis));
  ASSERT_EQ(basis.size(), static_cast<std::size_t>(beam.modes + 6));
  EXPECT_TRUE(DeskMessages().empty()) << "no zero eigenvalue: " << ::testing::PrintToString(DeskMessages());

  // The eigenvalues against LAPACK's solution of the same reduced stiffness.
  const unsigned H = data->reducedStiffness.Rows();
  std::vector<double> K(data->reducedStiffness.Data(), data->reducedStiffness.Data() + H * H);
  const std::vector<double> reference = LapackEigenvalues(K, static_cast<int>(H));
  ASSERT_EQ(reference.size(), H);
  for (unsigned i = 0; i < H; ++i) EXPECT_NEAR(data->eigenValues[i] / reference[i], 1.0, 1e-8) << i;
  double massError = 0, stiffnessError = 0;
  Orthonormality(*data, basis, massError, stiffnessError);
  EXPECT_LT(massError, 1e-10);
  EXPECT_LT(stiffnessError, 5e-8);

  // The modes keep their rigid-body part, which the coupling rows of the generalised mass carry: the
  // free body's frequencies are those of the whole 6+H system, K = diag(0, λ) against M at q = 0. Six
  // zeros, then the free–free beam's bending pairs.
  const velto::flex::FEMGenMassMatrixBlocks& blocks = *data->massBlocks;
  ASSERT_EQ(blocks.GetH(), static_cast<int>(H));
  const unsigned n = 6 + H;
  DMatrix dense(n, n);
  dense.SetZero();
  blocks.PutInto(dense, 0, 0);
  std::vector<double> Kfull(n * n, 0.0), Mfull(dense.Data(), dense.Data() + n * n);
  for (unsigned i = 0; i < H; ++i) Kfull[(6 + i) * n + 6 + i] = data->eigenValues[i];
  const std::vector<double> omega2 = LapackEigenvalues(Kfull, Mfull, static_cast<int>(n));
  ASSERT_EQ(omega2.size(), n);
  for (int i = 0; i < 6; ++i) EXPECT_LT(std::fabs(omega2[i]), 1e-6 * omega2[6]) << i;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 2; ++i) {
      const double omega = std::sqrt(omega2[6 + 2 * k + i]), exact = beam.Omega(kClamped[k]);
      EXPECT_NEAR(omega / exact, 1.0, 0.005) << "free–free bending " << k << ": " << omega << " against " << exact;
    }

  // Root and tip tied by one rigid joint: their static shapes are a rigid motion and drop out, leaving
  // the fixed-interface modes (both ends held) with their own eigenvalues.
  LinkStructure tied;
  FlexBodyData::BuildLinkStructure({{0}, {0}}, {{0, 1}}, tied);
  ASSERT_EQ(tied.size(), 1u);
  EXPECT_EQ(tied[0].refPoint, 0);
  EXPECT_EQ(tied[0].members, (std::vector<int>{0, 1}));
  ModalBasis tiedBasis;
  ASSERT_TRUE(data->BuildVariant(tied, tiedBasis));
  ASSERT_EQ(tiedBasis.size(), static_cast<std::size_t>(beam.modes));
  for (int i = 0; i < beam.modes; ++i) EXPECT_NEAR(data->eigenValues[i] / beam.lambda[i], 1.0, 1e-7) << i;
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(std::sqrt(beam.lambda[2 * i]) / beam.Omega(kClamped[i]), 1.0, 0.005);
}

// The example beam (examples/flex, written by scripts/gen_flex_beam.py with its own elimination and
// Jacobi solver) holds the matrices that LAPACK computes for the same beam, and its modes have the
// frequencies of the closed form within the error of ten elements.
TEST_F(ModalReductionTest, ExampleBeamFilesAgreeWithLapackAndTheClosedForm) {
  BeamModelFiles beam;
  beam.elements = 10;
  ASSERT_TRUE(beam.Build());
  const auto stem = SourceDir() / "examples" / "flex" / "beam";
  FlexBodyData data(kvstring((stem.string() + ".bdf").c_str()), kvstring((stem.string() + ".pch").c_str()));
  ASSERT_TRUE(data.Load(true, true)) << ::testing::PrintToString(DeskMessages());
  ASSERT_EQ(data.modeCount, beam.modes);
  ASSERT_EQ(data.nodes.AsetCount(), 2);
  // Root and tip held: the clamped–clamped pairs, 10 lumped elements 1 % and 3 % below the beam.
  const double tolerance[2] = {0.01, 0.03};
  for (int b = 0; b < 4; ++b) {
    double omega = 0;
    ASSERT_TRUE(data.GetModeFrequency(b, true, omega));
    EXPECT_NEAR(omega * omega / beam.lambda[b], 1.0, 1e-7) << b;
    EXPECT_NEAR(omega / beam.Omega(kClamped[b / 2]), 1.0, tolerance[b / 2]) << b << ": " << omega;
  }
  // The constraint mode of a unit tip deflection (root held, tip rotation held) is the static shape
  // 3ξ² − 2ξ³ of the beam, which beam elements give exactly at the points.
  const int nO = data.nodes.InteriorDofCount();
  const DVector& tipY = data.gotColumns[6 + 1];
  for (int p = 0; p < data.nodes.IndependentCount() - 2; ++p) {
    const double xi = data.nodes.Independent(p).position.x;
    ASSERT_LT(6 * p + 1, nO);
    EXPECT_NEAR(tipY[6 * p + 1], 3 * xi * xi - 2 * xi * xi * xi, 1e-9) << p;
  }
}

TEST(LinkStructure, GroupsMergeIntoClustersInTheOrderOfTheirFirstPoints) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> groups;
    int points;
    LinkStructure expected;
  } cases[] = {
      {"no rigid joints", {}, 3, {{0, {}}, {1, {}}, {2, {}}}},
      {"one joint", {{0, 1}}, 3, {{0, {0, 1}}, {2, {}}}},
      {"two joints sharing a point", {{0, 1}, {1, 2}}, 4, {{0, {0, 1, 2}}, {3, {}}}},
      {"the first joint's first point leads", {{2, 1}, {0, 1}}, 3, {{2, {0, 1, 2}}}},
      {"two separate clusters", {{2, 3}, {1, 0}}, 5, {{1, {0, 1}}, {2, {2, 3}}, {4, {}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int>> perPoint(c.points);
    for (int g = 0; g < static_cast<int>(c.groups.size()); ++g)
      for (int p : c.groups[g]) perPoint[p].push_back(g);
    LinkStructure out;
    FlexBodyData::BuildLinkStructure(perPoint, c.groups, out);
    ASSERT_EQ(out.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].refPoint, c.expected[i].refPoint) << c.what;
      EXPECT_EQ(out[i].members, c.expected[i].members) << c.what;
    }
  }
}

// Link structures are reduced once: equal links reuse the variant, a changed structure makes a new one,
// going back reuses the earlier basis without solving again.
TEST_F(ModalReductionTest, VariantsAreCachedPerLinkStructure) {
  BeamModelFiles beam;
  beam.elements = 12;
  beam.modes = 4;
  auto data = Load(beam);
  ASSERT_TRUE(data->loaded);
  LinkStructure lone, tied;
  FlexBodyData::BuildLinkStructure({{}, {}}, {}, lone);
  FlexBodyData::BuildLinkStructure({{0}, {0}}, {{0, 1}}, tied);
  velto::flex::FlexDamping damping;
  damping.ratio = 0.02;

  int index = -1;
  bool changed = false;
  ASSERT_TRUE(data->PrepareAtom(lone, nullptr, &damping, index, changed, false));
  EXPECT_TRUE(changed);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(data->eigenSolveCount, 1);
  const DVector loneEigen = data->eigenValues;
  // Modal damping 2ζ√λ.
  for (unsigned i = 0; i < loneEigen.Size(); ++i)
    EXPECT_NEAR(data->modalDamping[i], 2 * 0.02 * std::sqrt(loneEigen[i]), 1e-12 * std::sqrt(loneEigen[i]));

  // A second body with equal links: no new solution.
  ASSERT_TRUE(data->PrepareAtom(lone, nullptr, &damping, index, changed, false));
  EXPECT_FALSE(changed);
  EXPECT_EQ(data->eigenSolveCount, 1);

  ASSERT_TRUE(data->PrepareAtom(tied, nullptr, &damping, index, changed, false));
  EXPECT_TRUE(changed);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(data->eigenSolveCount, 2);
  EXPECT_EQ(data->eigenValues.Size(), static_cast<unsigned>(beam.modes));

  // Back to the first: its eigenvalues come from its basis.
  ASSERT_TRUE(data->PrepareAtom(lone, nullptr, &damping, index, changed, false));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(data->eigenSolveCount, 2);
  ASSERT_EQ(data->eigenValues.Size(), loneEigen.Size());
  for (unsigned i = 0; i < loneEigen.Size(); ++i) EXPECT_EQ(data->eigenValues[i], loneEigen[i]);
  EXPECT_EQ(data->massBlocks->GetH(), static_cast<int>(loneEigen.Size()));

  // The display's selection finds the cached variants, and a store of equal links answers the old index.
  int selected = -1;
  bool isNew = true;
  ModalBasis pending;
  ASSERT_TRUE(data->SelectVariant(tied, selected, isNew, pending));
  EXPECT_FALSE(isNew);
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(pending.empty());
  EXPECT_FALSE(data->StoreVariant(tied, pending, selected));
  EXPECT_EQ(selected, 1);
}

}  // namespace
}  // namespace velto::test
