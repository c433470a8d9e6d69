// The constrained local extremum against problems solved by hand, and its refusals.
#include "elements/special/LocalExtremum.h"

#include "desk/InfoDesk.h"
#include "tests/support/ProgramErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// A problem given by lambdas over the variables: the gradient and packed Hessian of f, the constraints'
// values, gradients and packed Hessians.
struct HandProblem {
  int n = 2, m = 1;
  std::function<void(const double* x, NVector& dF, NVector& ddF)> f;
  std::function<void(const double* x, NVector& G, NVector& dG, NVector& ddG)> g;
  bool failFirst = false;

  static bool First(void* user, const NVector& z, NVector& dF, NVector& dG, NVector& G) {
    auto& p = *static_cast<HandProblem*>(user);
    if (p.failFirst) return false;
    NVector ddF, ddG;
    p.f(z.v, dF, ddF);
    p.g(z.v, G, dG, ddG);
    return true;
  }
  static bool Second(void* user, const NVector& z, NVector& ddF, NVector& ddG, NVector& dG) {
    auto& p = *static_cast<HandProblem*>(user);
    NVector dF, G;
    p.f(z.v, dF, ddF);
    p.g(z.v, G, dG, ddG);
    return true;
  }
};

void Fill(NVector& v, std::initializer_list<double> values) {
  v.setN(0);
  for (double x : values) v.Append(x);
}

std::vector<double> SolveHand(HandProblem& p, std::initializer_list<double> start, bool* ok) {
  LocalExtremum e(1e-12);
  e.SetFunctions(&p, &HandProblem::First, &HandProblem::Second);
  e.Reset();
  for (double x : start) e.AppendX(x);
  *ok = e.Solve();
  std::vector<double> out;
  if (*ok) {
    NVector z;
    e.X(z);
    out.assign(z.v, z.v + z.n);
  }
  return out;
}

// min x² + 2y² on x + y = 3: 2x + λ = 0, 4y + λ = 0 give x = 2, y = 1, λ = −4. The point of the unit circle
// nearest to (3, 4): (0.6, 0.8) with 2(x − 3) + 2λx = 0, λ = 4. Without constraints, (x − 1)² + (x − 1)·y + y²
// is least at (1, 0).
TEST(LocalExtremum, HandSolvedProblems) {
  bool ok = false;
  HandProblem line;
  line.f = [](const double* x, NVector& dF, NVector& ddF) {
    Fill(dF, {2 * x[0], 4 * x[1]});
    Fill(ddF, {2, 0, 4});
  };
  line.g = [](const double* x, NVector& G, NVector& dG, NVector& ddG) {
    Fill(G, {x[0] + x[1] - 3});
    Fill(dG, {1, 1});
    Fill(ddG, {0, 0, 0});
  };
  std::vector<double> z = SolveHand(line, {0.0, 0.0}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_NEAR(z[0], 2.0, 1e-12);
  EXPECT_NEAR(z[1], 1.0, 1e-12);
  EXPECT_NEAR(z[2], -4.0, 1e-12);

  HandProblem circle;
  circle.f = [](const double* x, NVector& dF, NVector& ddF) {
    Fill(dF, {2 * (x[0] - 3), 2 * (x[1] - 4)});
    Fill(ddF, {2, 0, 2});
  };
  circle.g = [](const double* x, NVector& G, NVector& dG, NVector& ddG) {
    Fill(G, {x[0] * x[0] + x[1] * x[1] - 1});
    Fill(dG, {2 * x[0], 2 * x[1]});
    Fill(ddG, {2, 0, 2});
  };
  z = SolveHand(circle, {0.5, 0.5}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_NEAR(z[0], 0.6, 1e-10);
  EXPECT_NEAR(z[1], 0.8, 1e-10);
  EXPECT_NEAR(z[2], 4.0, 1e-9);

  HandProblem free;
  free.m = 0;
  free.f = [](const double* x, NVector& dF, NVector& ddF) {
    Fill(dF, {2 * (x[0] - 1) + x[1], (x[0] - 1) + 2 * x[1]});
    Fill(ddF, {2, 1, 2});
  };
  free.g = [](const double*, NVector& G, NVector& dG, NVector& ddG) {
    G.setN(0);
    dG.setN(0);
    ddG.setN(0);
  };
  z = SolveHand(free, {5.0, -3.0}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_NEAR(z[0], 1.0, 1e-12);
  EXPECT_NEAR(z[1], 0.0, 1e-12);
}

// A failing callback fails the solve with (5200, 48) then (5200, 47); as many constraints as variables, or
// a Hessian of 4 entries (no n gives n(n+1)/2 = 4), are program errors.
TEST(LocalExtremum, RefusesBadProblems) {
  bool ok = true;
  HandProblem p;
  p.f = [](const double* x, NVector& dF, NVector& ddF) {
    Fill(dF, {2 * x[0], 2 * x[1]});
    Fill(ddF, {2, 0, 2});
  };
  p.g = [](const double* x, NVector& G, NVector& dG, NVector& ddG) {
    Fill(G, {x[0] - 1});
    Fill(dG, {1, 0});
    Fill(ddG, {0, 0, 0});
  };
  p.failFirst = true;
  const int before = GetInfoDesk()->GetCount();
  SolveHand(p, {0.0, 0.0}, &ok);
  EXPECT_FALSE(ok);
  std::vector<int> numbers;
  for (int i = before; i < GetInfoDesk()->GetCount(); ++i)
    if (GetInfoDesk()->GetPending(i).group == 5200) numbers.push_back(GetInfoDesk()->GetPending(i).number);
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), 48), numbers.end());
  EXPECT_EQ(numbers.back(), 47);
  GetInfoDesk()->SetTop(before);

  p.failFirst = false;
  p.g = [](const double* x, NVector& G, NVector& dG, NVector& ddG) {
    Fill(G, {x[0] - 1, x[1]});
    Fill(dG, {1, 0, 0, 1});
    Fill(ddG, {0, 0, 0, 0, 0, 0});
  };
  EXPECT_EQ(ProgramErrorOf([&] { SolveHand(p, {0.0, 0.0}, &ok); }),
            "LocalExtremum::calc_F_NLS_THIS: Количество ограничений превышает число неизвестных"_kv);
  p.g = [](const double* x, NVector& G, NVector& dG, NVector& ddG) {
    Fill(G, {x[0] - 1});
    Fill(dG, {1, 0});
    Fill(ddG, {0, 0, 0});
  };
  p.f = [](const double* x, NVector& dF, NVector& ddF) {
    Fill(dF, {2 * x[0], 2 * x[1]});
    Fill(ddF, {2, 0, 2, 0});
  };
  EXPECT_EQ(ProgramErrorOf([&] { SolveHand(p, {0.0, 0.0}, &ok); }),
            "LocalExtremum::calc_F_NLS_THIS: некорректная размерность ddF"_kv);
  GetInfoDesk()->SetTop(before);
}

}  // namespace
