// Interpolation tables on growing grids and uniform tabulated functions: closed-form cells against the
// grid, exact bilinear interpolation, inversion and composition, the repair and smoothing passes, and the
// caches in front of functions.
#include "ExprTestSupport.h"
#include "expressions/InterpolationTables.h"
#include "expressions/UniformTables.h"
#include "tests/support/ProgramErrorOf.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

class InterpolationTablesTest : public exprtest::ExprFixture {};

TEST_F(InterpolationTablesTest, GrowingGridsContainEveryArgumentInTheirFormulaCell) {
  std::vector<double> g;
  BuildGrowingGrid(0, 1, 0.01, true, &g);
  ASSERT_EQ(g.size(), 15u);
  for (int i = 1; i < 14; ++i) EXPECT_NEAR(g[static_cast<std::size_t>(i)], i * (i + 1) / 2 * (2.0 / 210), 1e-15);
  EXPECT_LE(g[1] - g[0], 0.01);
  BuildGrowingGrid(0, 1, 0.01, false, &g);
  EXPECT_EQ(g.size(), 8u);
  BuildGrowingGrid(2, 2, 0.01, true, &g);
  EXPECT_TRUE(g.empty());

  std::mt19937 random(7);
  for (bool linear : {true, false}) {
    for (double c : {0.01, 0.05, 0.2}) {
      BuildGrowingGrid(-3, 5, c, linear, &g);
      std::uniform_real_distribution<double> x(-3, 5);
      for (int t = 0; t < 10000; ++t) {
        const double v = x(random);
        const int p = GridCell(g, linear ? 1 : 2, v);
        ASSERT_GE(p, 0);
        ASSERT_LE(p, static_cast<int>(g.size()) - 2);
        ASSERT_LE(g[static_cast<std::size_t>(p)], v) << linear << " " << c;
        ASSERT_GE(g[static_cast<std::size_t>(p) + 1], v) << linear << " " << c;
      }
    }
  }
}

TEST_F(InterpolationTablesTest, OneArgumentTable) {
  IST1 t;
  EXPECT_EQ(ProgramErrorOf([&] { t.GetValue(0); }), "IST1::GetValue: пустая таблица"_kv);
  t.SetGrid(0, 2, 0.05, false);
  for (double x : t.grid) t.values.push_back(x * x * x + 1);
  t.n = static_cast<int>(t.grid.size());
  for (std::size_t i = 0; i < t.grid.size(); ++i) EXPECT_EQ(t.GetValue(t.grid[i]), t.values[i]);
  // Extrapolation with the end cells.
  const double slope = (t.values[1] - t.values[0]) / (t.grid[1] - t.grid[0]);
  EXPECT_NEAR(t.GetValue(-1), t.values[0] - slope, 1e-12);
  IST1 one;
  one.n = 1;
  one.grid = {3};
  one.values = {7};
  EXPECT_EQ(one.GetValue(-100), 7);
  // The inverse composed with the table is the identity (linear pieces invert exactly).
  IST1 inv;
  inv.InverseInit(t);
  for (double x : {0.1, 0.77, 1.3, 1.99}) EXPECT_NEAR(inv.GetValue(t.GetValue(x)), x, 1e-12);
  EXPECT_EQ(ProgramErrorOf([&] { inv.InverseInit(inv); }), "IST1::InverseInit: недопустимое совпадение адресов"_kv);
  // Repeated values collapse to the first.
  IST1 flat;
  flat.n = 4;
  flat.grid = {0, 1, 2, 3};
  flat.values = {5, 5, 6, 4};
  inv.InverseInit(flat);
  EXPECT_EQ(inv.n, 3);
  EXPECT_EQ(inv.grid, (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(inv.values, (std::vector<double>{3, 0, 2}));
}

TEST_F(InterpolationTablesTest, TwoArgumentTableIsExactOnBilinearData) {
  auto z = [](double x, double y) { return 1 + 2 * x - 3 * y + 0.5 * x * y; };
  IST2 t;
  t.SetGrid(true, 0, 4, 0.05, true);
  t.SetGrid(false, -1, 1, 0.1, false);
  t.SizeValues();
  for (int i = 0; i < t.nx; ++i)
    for (int k = 0; k < t.ny; ++k) t.At(i, k) = z(t.xGrid[static_cast<std::size_t>(i)], t.yGrid[static_cast<std::size_t>(k)]);
  for (double x : {-0.5, 0.0, 0.3, 2.2, 3.999, 5.0})
    for (double y : {-1.5, -1.0, 0.05, 0.7, 1.2}) EXPECT_NEAR(t.GetValue(x, y), z(x, y), 1e-12) << x << "," << y;

  // Composition: C(x, y) = A(B(x, y), y) with A = 2x + y and B = x + y gives 2x + 3y.
  IST2 a = t, b = t;
  for (int i = 0; i < t.nx; ++i)
    for (int k = 0; k < t.ny; ++k) {
      const double x = t.xGrid[static_cast<std::size_t>(i)], y = t.yGrid[static_cast<std::size_t>(k)];
      a.At(i, k) = 2 * x + y;
      b.At(i, k) = x + y;
    }
  IST2 c;
  c.SuperpositionInit(true, a, b);
  EXPECT_NEAR(c.GetValue(1.3, 0.4), 2 * 1.3 + 3 * 0.4, 1e-12);
  IST2 other = t;
  other.SetGrid(false, -2, 1, 0.1, false);
  EXPECT_EQ(ProgramErrorOf([&] { c.SuperpositionInit(true, a, other); }),
            "IST2::SuperpositionInit: вторые аргументы функций не совпадают"_kv);
}

TEST_F(InterpolationTablesTest, MonotonicRepairAndSmoothing) {
  IST2 t;
  t.nx = 4;
  t.ny = 1;
  t.xGrid = {0, 1, 2, 3};
  t.yGrid = {0};
  t.values = {{1}, {3}, {2}, {4}};
  ASSERT_TRUE(t.MakeMonotonic(true, true));
  EXPECT_EQ(t.At(2, 0), 3.5);
  t.values = {{4}, {3}, {5}, {6}};
  EXPECT_TRUE(t.MakeMonotonic(true, true));
  t.values = {{4}, {3}, {2}, {1}};
  EXPECT_FALSE(t.MakeMonotonic(true, true));

  IST1 zigzag;
  zigzag.n = 7;
  zigzag.grid = {0, 1, 2, 3, 4, 5, 6};
  zigzag.values = {0, 1, 0, 1, 0, 1, 0};
  bool changed = false;
  zigzag.TestAndAverageFunctionSign(0.5, &changed, 0.0);
  EXPECT_TRUE(changed);
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(zigzag.values[static_cast<std::size_t>(j)], 0.5) << j;
  IST1 parabola;
  parabola.n = 6;
  for (int j = 0; j < 6; ++j) {
    parabola.grid.push_back(j);
    parabola.values.push_back(j * j);
  }
  const std::vector<double> before = parabola.values;
  EXPECT_EQ(parabola.RepeatAverageFunctionSign(2, 0.5), 0);
  EXPECT_EQ(parabola.values, before);
}

TEST_F(InterpolationTablesTest, UniformTablesTabulateAlongTheUsedArgument) {
  const UniformGrid grid(0, 1, 0.3);
  EXPECT_EQ(grid.n, 4u);
  EXPECT_NEAR(grid.end, 1.2, 1e-15);

  const std::vector<ExpressionArgument> one = {{"x", saUnits{}}};
  auto* square = dynamic_cast<function*>(Compile("#x * #x", 120, &one));
  ASSERT_TRUE(square && square->Verify());
  UniformTableFunc* table = nullptr;
  ASSERT_TRUE(UniformTableFunc::UpdateTable(square, grid, UniformGrid(0, 1, 1), &table));
  std::unique_ptr<UniformTableFunc> owned(table);
  EXPECT_EQ(table->Value(0.5, 0), 0.25);  // not tabulated yet: the function itself
  table->Prepare();
  ASSERT_TRUE(table->IsTabulated());
  EXPECT_NEAR(table->Value(0.6, 0), 0.36, 1e-12);
  EXPECT_NEAR(table->Value(0.45, 0), (0.09 + 0.36) / 2, 1e-12);
  EXPECT_EQ(table->Value(-1, 0), 0.0);
  EXPECT_NEAR(table->Value(5, 0), 1.44, 1e-12);
  EXPECT_FALSE(UniformTableFunc::UpdateTable(square, grid, UniformGrid(0, 1, 1), &table));
  EXPECT_TRUE(table->IsTabulated());

  // Two arguments, only the second used: tabulated along it.
  const std::vector<ExpressionArgument> two = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* second = dynamic_cast<function*>(Compile("3 * #y", 120, &two));
  ASSERT_TRUE(second && second->Verify());
  std::unique_ptr<UniformTableFunc> t2(CreateUniformTable(second));
  t2->SetGrids(grid, UniformGrid(0, 2, 0.5));
  t2->Prepare();
  EXPECT_TRUE(t2->IsTabulated());
  EXPECT_NEAR(t2->Value(99, 1.25), 3.75, 1e-12);
  // Both used: passed through.
  auto* both = dynamic_cast<function*>(Compile("#x * #y", 120, &two));
  ASSERT_TRUE(both && both->Verify());
  std::unique_ptr<UniformTableFunc> t3(CreateUniformTable(both));
  t3->SetGrids(grid, grid);
  t3->Prepare();
  EXPECT_FALSE(t3->IsTabulated());
  EXPECT_EQ(t3->Value(0.37, 0.5), 0.185);
}

}  // namespace
