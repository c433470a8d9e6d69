// Stresses of finite elements: the masks of the element-type list, the tensors' magnitudes and animation
// tables, and the example cantilever's stresses under a static tip load against the beam's bending
// stress M·c/I, through the punch file's rows and through a reduction basis.
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/StressTensor.h"
#include "numerics/TVector_r.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

using velto::flex::FlexBodyData;
using velto::flex::MakeStressMask;
using velto::flex::StressKey;
using velto::flex::StressTenzor;
using velto::flex::StressTenzorMask;

TEST(StressTensorTest, MasksTakeTheCodesTheirKindCarries) {
  struct Case {
    int kind;
    std::vector<int> codes;
    bool made;
    int count;
  };
  const Case cases[] = {
      {1, {1, 1, 1, 1}, true, 4}, {1, {1, 1, 1}, false, 0}, {1, {1, 1, 1, 1, 1}, false, 0}, {1, {1, 2}, false, 0},
      {2, {1, 2, 4}, true, 3},    {3, {1, 2, 3}, true, 3},  {3, {1, 1}, false, 0},          {3, {7}, false, 0},
      {4, {1}, false, 0},
  };
  for (const Case& c : cases) {
    const auto mask = MakeStressMask(c.kind, c.codes);
    ASSERT_EQ(mask.has_value(), c.made) << c.kind << " " << ::testing::PrintToString(c.codes);
    if (mask) { EXPECT_EQ(mask->componentCount, c.count); }
  }
  // The plane kind has no components for codes 3, 5, 6: they are refused and never found.
  StressTenzorMask plane(2);
  EXPECT_FALSE(plane.AddComponent(3));
  EXPECT_FALSE(plane.AddComponent(5));
  EXPECT_TRUE(plane.AddComponent(4));
  EXPECT_TRUE(plane.HasCode(4));
  EXPECT_FALSE(plane.HasCode(1));
  EXPECT_EQ(plane.MapCode(4), 2);
  EXPECT_EQ(plane.MapCode(3), -1);
}

TEST(StressTensorTest, MagnitudesAnimationTablesAndElementValues) {
  const StressTenzorMask plane = *MakeStressMask(2, {});
  const StressTenzorMask solid = *MakeStressMask(3, {1, 2, 3});
  // Equivalent stress of plane states; none for the other kinds.
  StressTenzor t(&plane);
  double out = -1;
  EXPECT_TRUE(t.Equivalent({100, 0, 0}, out));
  EXPECT_DOUBLE_EQ(out, 100);
  EXPECT_TRUE(t.Equivalent({0, 0, 10}, out));
  EXPECT_DOUBLE_EQ(out, std::sqrt(300.0));
  EXPECT_TRUE(t.Equivalent({50, -50, 0}, out));
  EXPECT_DOUBLE_EQ(out, std::sqrt(7500.0));
  StressTenzor s(&solid);
  EXPECT_FALSE(s.Equivalent({100, 0, 0}, out));
  EXPECT_EQ(out, 0);

  // Rows over two coordinates: the values for q, one component by its code, the equivalent stress and
  // the extreme over unit coordinates.
  t.fileRows = {{2, 8}, {0, -4}, {1, 0}};
  t.Evaluate({0.5, 1.0}, true);
  EXPECT_EQ(t.values, (std::vector<double>{9, -4, 0.5}));
  t.EvaluateKey({1, 2, -1, 2});
  EXPECT_EQ(t.value, 4);
  t.EvaluateKey({2, 2, -1, -1});
  EXPECT_DOUBLE_EQ(t.value, std::sqrt(0.5 * (13 * 13 + 81 + 16) + 0.75));
  t.EvaluateKey({0, 2, -1, -1});  // nothing asked: the value stays
  EXPECT_DOUBLE_EQ(t.value, std::sqrt(0.5 * (13 * 13 + 81 + 16) + 0.75));
  t.ExtremeOverModes({1, 2, -1, 2}, true, 3.0);
  EXPECT_EQ(t.value, 12);
  s.fileRows = {{5, 1}, {0, 0}, {0, 0}};
  s.ExtremeOverModes({2, 2, -1, -1}, true, 1.0);
  EXPECT_EQ(s.value, 0);

  // A component of 8 at full amplitude over N = 4 steps: 0, 2, 4, 6, 8 on both halves.
  t.BuildAnimation(true, 1, 4);
  const StressKey first{1, 2, -1, 1};
  const double expected[] = {0, 2, 4, 6, 8, 2, 4, 6, 8};
  for (int m = 0; m < 9; ++m) {
    const int frame = m <= 4 ? m : m + 4;  // frames 0..4 and 9..12 read the indices in order
    EXPECT_EQ(t.AnimationValue(first, frame), expected[m]) << m;
  }
  EXPECT_EQ(velto::flex::StressFrameIndex(13, 4), 7);
  EXPECT_EQ(t.AnimationValue(first, 13), 6);
  EXPECT_EQ(t.Value(first, true, 6), 4);

  // An element reads one stress point or the mean over its points.
  velto::flex::FlexElement e;
  EXPECT_FALSE(e.StressValue(first, false, 0, out));
  e.stress = {StressTenzor(&plane), StressTenzor(&plane)};
  e.stress[0].value = 3;
  e.stress[1].value = 7;
  ASSERT_TRUE(e.StressValue({1, 1, 2, 1}, false, 0, out));
  EXPECT_EQ(out, 7);
  ASSERT_TRUE(e.StressValue({1, 2, -1, 1}, false, 0, out));
  EXPECT_EQ(out, 5);
  EXPECT_FALSE(e.StressValue({1, 5, -1, 1}, false, 0, out));
  EXPECT_FALSE(e.StressValue({1, 1, 3, 1}, false, 0, out));
}

// The example cantilever (1 m, 10 × 10 mm steel, 20 elements; examples/flex) with its tip pulled down by
// P = 1 N and its root held: tip deflection P L³/(3 EI), tip slope P L²/(2 EI). Each element's stress
// point (the section's corner at its first point x) carries P (L − x) c / I, c = 5 mm, I = a⁴/12.
class CantileverStress : public ::testing::Test {
 protected:
  void SetUp() override {
    GetInfoDesk()->SetTop(0);
    const auto stem = SourceDir() / "examples" / "flex" / "cantilever";
    data = std::make_unique<FlexBodyData>(kvstring((stem.string() + ".bdf").c_str()),
                                          kvstring((stem.string() + ".pch").c_str()));
    ASSERT_TRUE(data->Load(true, true)) << ::testing::PrintToString(DeskMessages());
    ASSERT_TRUE(data->stressRequested);
    ASSERT_EQ(data->elements.size(), 20u);
  }
  void TearDown() override { GetInfoDesk()->SetTop(0); }

  double Expected(const velto::flex::FlexElement& e) const {
    const double x = std::min(data->nodes.NodeAt(e.nodeIndices[0]).position.x, data->nodes.NodeAt(e.nodeIndices[1]).position.x);
    return P * (L - x) * c / I;
  }
  void ExpectBending(const char* path) {
    for (velto::flex::FlexElement& e : data->elements) {
      double v = 0;
      ASSERT_TRUE(e.StressValue(equivalent, false, 0, v));
      EXPECT_NEAR(v, Expected(e), 1e-6 * P * L * c / I) << path << ", element " << e.id;
    }
    EXPECT_NEAR(data->StressExtreme(equivalent), P * L * c / I, 1e-6 * P * L * c / I) << path;
  }

  std::unique_ptr<FlexBodyData> data;
  const double P = 1.0, L = 1.0, c = 0.005, I = 1e-8 / 12, EI = 2.1e11 * 1e-8 / 12;
  const double deflection = -P * L * L * L / (3 * EI), slope = P * L * L / (2 * EI);  // along z; about y
  const StressKey equivalent{2, 2, -1, -1};
};

TEST_F(CantileverStress, TheFileRowsGiveTheBendingStressAlongTheBeam) {
  for (const velto::flex::FlexElement& e : data->elements) {
    ASSERT_EQ(e.stress.size(), 1u);
    ASSERT_EQ(e.stress[0].fileRows.size(), 3u);
    EXPECT_EQ(e.stress[0].fileRows[0].size(), static_cast<std::size_t>(data->aSetSize));
  }
  // The file's coordinates: the modes, then root and tip, six each; the tip's z and rotation about y.
  std::vector<double> q(static_cast<std::size_t>(data->aSetSize), 0.0);
  q[static_cast<std::size_t>(data->modeCount + 6 + 2)] = deflection;
  q[static_cast<std::size_t>(data->modeCount + 6 + 4)] = slope;
  data->EvaluateStresses(q, true, equivalent);
  ExpectBending("file rows");
  // One component by its code: the normal stress equals the equivalent one, the others are zero.
  data->EvaluateStresses(q, true, {1, 1, 1, 1});
  EXPECT_NEAR(data->StressExtreme({1, 1, 1, 1}), P * L * c / I, 1e-6 * P * L * c / I);
  data->EvaluateStresses(q, true, {1, 1, 1, 4});
  EXPECT_LT(data->StressExtreme({1, 1, 1, 4}), 1e-6 * P * L * c / I);
}

TEST_F(CantileverStress, AReductionBasisCarriesTheStressRowsOfItsShapes) {
  std::vector<int> modes;
  for (int i = 0; i < data->modeCount; ++i) modes.push_back(i);
  ASSERT_TRUE(data->SetSelectedModes(modes));
  velto::flex::LinkStructure links;
  FlexBodyData::BuildLinkStructure({{}, {}}, {}, links);
  int index = -1;
  bool changed = false;
  ASSERT_TRUE(data->PrepareAtom(links, nullptr, nullptr, index, changed, false));
  const velto::flex::ModalBasis& basis = *data->GetVariant(index);
  data->LoadVariantStresses(basis);

  // The static shape over the N-set: the tip's two degrees of freedom and the interior they carry.
  const int nO = data->nodes.InteriorDofCount(), nN = data->nodes.DofCount();
  std::vector<double> u(static_cast<std::size_t>(nN), 0.0);
  for (int r = 0; r < nO; ++r)
    u[static_cast<std::size_t>(r)] = deflection * data->gotColumns[8][r] + slope * data->gotColumns[10][r];
  u[static_cast<std::size_t>(nO + 8)] = deflection;
  u[static_cast<std::size_t>(nO + 10)] = slope;
  // Its coordinates over the basis by least squares (normal equations, Gauss–Jordan), with the rigid
  // motions, which the body's frame carries and which strain nothing, beside the basis.
  std::vector<std::vector<double>> columns;
  for (const DVector& v : basis) columns.emplace_back(v.Data(), v.Data() + nN);
  for (int e = 0; e < 6; ++e) {
    std::vector<double> r(static_cast<std::size_t>(nN), 0.0);
    for (int p = 0; p < data->nodes.IndependentCount(); ++p) {
      const vector3& x = data->nodes.Independent(p).position;
      double* d = r.data() + 6 * p;
      d[e] = 1.0;
      if (e == 3) d[1] = -x.z, d[2] = x.y;
      if (e == 4) d[0] = x.z, d[2] = -x.x;
      if (e == 5) d[0] = -x.y, d[1] = x.x;
    }
    columns.push_back(std::move(r));
  }
  const std::size_t n = columns.size(), H = basis.size();
  std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j)
      for (int r = 0; r < nN; ++r) A[i][j] += columns[i][static_cast<std::size_t>(r)] * columns[j][static_cast<std::size_t>(r)];
    for (int r = 0; r < nN; ++r) A[i][n] += columns[i][static_cast<std::size_t>(r)] * u[static_cast<std::size_t>(r)];
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(A[i][k]) > std::fabs(A[p][k])) p = i;
    std::swap(A[k], A[p]);
    for (std::size_t i = 0; i < n; ++i)
      if (i != k) {
        const double f = A[i][k] / A[k][k];
        for (std::size_t j = k; j <= n; ++j) A[i][j] -= f * A[k][j];
      }
  }
  std::vector<double> x(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = A[k][n] / A[k][k];
  double residual = 0.0;
  for (int r = 0; r < nN; ++r) {
    double s = -u[static_cast<std::size_t>(r)];
    for (std::size_t j = 0; j < n; ++j) s += x[j] * columns[j][static_cast<std::size_t>(r)];
    residual = std::max(residual, std::fabs(s));
  }
  const std::vector<double> q(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(H));
  ASSERT_LT(residual, 1e-9 * std::fabs(deflection)) << "the static shape lies in the basis";
  data->EvaluateStresses(q, false, equivalent);
  ExpectBending("basis rows");
}

}  // namespace
}  // namespace velto::test
