// The function base (guarded evaluation, array forms, quadrature) and the root finder.
#include "ExprTestSupport.h"
#include "expressions/Equation.h"

#include <cmath>

namespace {

using exprtest::ExprFixture;

// A test kind: f(x, y) = g(x) with a call counter; throws VeltoException at x = 1.5.
class TestFunction : public function {
 public:
  explicit TestFunction(std::function<double(double)> g, short args = 1) : function(99, 0), g(std::move(g)), args(args) {}
  double Function(double x1, double, double, double, double) override {
    ++calls;
    if (x1 == failAt) throw VeltoException();
    return g(x1);
  }
  double dFunction(short, double, double, double, double, double) override { throw VeltoException(); }
  double ddFunction(short i, double, double, double, double, double) override {
    lastIndex = i;
    return 7;
  }
  double dddFunction(short, short, short, double, double, double, double, double) override { throw VeltoException(); }
  short GetArgCount() override { return args; }
  std::function<double(double)> g;
  short args;
  int calls = 0;
  int lastIndex = -1;
  double failAt = 1.5;
};

class FunctionBaseTest : public ExprFixture {};

TEST_F(FunctionBaseTest, GuardedEvaluation) {
  TestFunction f([](double x) { return x; }, 2);
  double out = 42;
  EXPECT_FALSE(f.Value(&out, 1.5, -2));
  EXPECT_EQ(out, 42);
  ASSERT_EQ(DeskCount(), 1);
  EXPECT_EQ(LastMessage().group, 2000);
  EXPECT_EQ(LastMessage().number, 19);
  EXPECT_EQ(LastMessage().args[1], "1.5, -2");
  EXPECT_FALSE(f.Derivative3(&out, 0, 1, 1, 3));
  EXPECT_EQ(LastMessage().number, 22);
  EXPECT_EQ(LastMessage().args[2], "0");
  EXPECT_EQ(LastMessage().args[3], "1");
  EXPECT_EQ(LastMessage().args[4], "1");
  EXPECT_TRUE(f.DerivativeMixed(&out, 1, 1, 3));
  EXPECT_EQ(out, 7);
  EXPECT_EQ(f.lastIndex, 1);
  EXPECT_FALSE(f.DerivativeMixed(&out, 0, 1, 3));  // the base refuses mixed derivatives
  EXPECT_EQ(LastMessage().number, 23);
  // Program errors pass through.
  function plain(99, 0);
  EXPECT_THROW(plain.Value(&out, 1), VeltoProgException);
}

TEST_F(FunctionBaseTest, ArrayFormsRefuseBadCounts) {
  TestFunction f([](double x) { return 2 * x; });
  const double args[6] = {3, 0, 0, 0, 0, 0};
  double out = 42;
  EXPECT_FALSE(f.ValueN(&out, 6, args));
  EXPECT_FALSE(f.Derivative3N(&out, 0, args, 0, 0, 0));
  EXPECT_FALSE(f.ValueN(&out, -1, args));
  EXPECT_EQ(out, 42);
  EXPECT_EQ(f.calls, 0);
  DerivativeSelector mixed{3, 0, 0, 0};
  EXPECT_FALSE(f.EvaluateBySelector(&out, 6, args, mixed));  // more than five arguments
  DerivativeSelector bad{5, 0, 0, 0};
  EXPECT_FALSE(f.EvaluateBySelector(&out, 1, args, bad));
  EXPECT_EQ(f.calls, 0);
  EXPECT_TRUE(f.ValueN(&out, 1, args));
  EXPECT_EQ(out, 6);
  EXPECT_TRUE(f.EvaluateBySelector(&out, 1, args, mixed));
  EXPECT_EQ(out, 7);
}

TEST_F(FunctionBaseTest, Quadrature) {
  const double pi = 3.14159265358979323846;
  struct Case {
    std::function<double(double)> g;
    double a, b, exact;
  };
  const Case cases[] = {
      {[](double x) { return x * x; }, 0, 3, 9},
      {[](double x) { return x * x; }, 3, 0, -9},
      {[](double) { return 2.5; }, 1, 5, 10},
      {[](double x) { return std::sin(x); }, 0, pi, 2},
      {[](double x) { return std::exp(x); }, 0, 1, 1.718281828459045},
      {[](double x) { return 4 / (1 + x * x); }, 0, 1, pi},
      {[](double x) { return 1 / std::sqrt(x); }, 1e-8, 1, 2 - 2e-4},
  };
  for (const auto& c : cases) {
    TestFunction f(c.g);
    f.failAt = NAN;
    double out = 0;
    ASSERT_TRUE(f.Integrate1(c.a, c.b, 1e-6, &out));
    EXPECT_NEAR(out, c.exact, 1e-9 * std::fabs(c.exact) + 1e-12) << c.a << ".." << c.b;
  }
  TestFunction zero([](double) { return 0.0; });
  double out = 1;
  ASSERT_TRUE(zero.Integrate1(0, 1, 1e-6, &out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(zero.calls, 33);
  TestFunction none([](double) { return 1.0; });
  ASSERT_TRUE(none.Integrate1(2, 2 + 1e-13, 1e-6, &out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(none.calls, 0);
  // A failing evaluation ends the integral with false.
  TestFunction failing([](double x) { return x; });
  EXPECT_FALSE(failing.Integrate1(1, 2, 1e-6, &out));
  EXPECT_EQ(LastMessage().number, 19);
}

TEST_F(FunctionBaseTest, QuadratureOverOneArgumentOfSeveral) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}, {"z", saUnits{}}};
  auto* f = CompileFunction("#x * #y * #y + #z", args);
  ASSERT_TRUE(f->Verify());
  double a[3] = {2, 3, 5};  // ∫ from 1 to 3 of (2 y² + 5) dy = 2·26/3 + 10
  double out = 0;
  ASSERT_TRUE(f->Integrate(DerivativeSelector{}, a, 3, 1, 1, 1e-8, &out));
  EXPECT_NEAR(out, 52.0 / 3 + 10, 1e-10);
  EXPECT_EQ(a[1], 3);
  // The same over the first partial derivative by x: ∫ y² dy = 26/3.
  ASSERT_TRUE(f->Integrate(DerivativeSelector{1, 0, 0, 0}, a, 3, 1, 1, 1e-8, &out));
  EXPECT_NEAR(out, 26.0 / 3, 1e-10);
}

struct RootCase {
  std::function<double(double)> f;
  double x1, x2, root;
};

bool Call(void* ctx, double x, double* f) {
  auto* c = static_cast<std::pair<std::function<double(double)>*, int>*>(ctx);
  ++c->second;
  *f = (*c->first)(x);
  return true;
}

TEST_F(FunctionBaseTest, RootFinder) {
  const RootCase cases[] = {
      {[](double x) { return x * x * x - 2 * x - 5; }, 2, 3, 2.094551481542327},
      {[](double x) { return std::cos(x) - x; }, 0, 1, 0.7390851332151607},
      {[](double x) { return 3 * x - 1; }, 0, 2, 1.0 / 3},
  };
  for (const auto& c : cases) {
    equation eq(1e-12, 1e-12);
    std::function<double(double)> fn = c.f;
    std::pair<std::function<double(double)>*, int> ctx{&fn, 0};
    eq.SetFunction(&ctx, Call);
    double root = 0;
    ASSERT_TRUE(eq.solution(c.x1, fn(c.x1), c.x2, fn(c.x2), &root));
    EXPECT_NEAR(root, c.root, 1e-12);
  }
  // The first secant step of a linear function lands on the root.
  {
    equation eq(1e-12, 1e-12);
    std::function<double(double)> fn = [](double x) { return 2 * x - 1; };
    std::pair<std::function<double(double)>*, int> ctx{&fn, 0};
    eq.SetFunction(&ctx, Call);
    double root = 0;
    ASSERT_TRUE(eq.solution(0, -1, 3, 5, &root));
    EXPECT_NEAR(root, 0.5, 1e-15);
    EXPECT_EQ(ctx.second, 1);
  }
  equation eq(1e-12, 1e-3);
  std::function<double(double)> fn = [](double x) { return x; };
  std::pair<std::function<double(double)>*, int> ctx{&fn, 0};
  eq.SetFunction(&ctx, Call);
  double root = 9;
  EXPECT_TRUE(eq.solution(1e-4, 1e-4, 2, 2, &root));
  EXPECT_EQ(root, 1e-4);
  EXPECT_EQ(ctx.second, 0);
  EXPECT_THROW(eq.solution(1, 1, 2, 2, &root), VeltoProgException);
  eq.SetFunction(nullptr, [](void*, double, double*) { return false; });
  EXPECT_FALSE(eq.solution(-1, -1, 2, 2, &root));
  EXPECT_EQ(eq.GetEps(), std::ldexp(1.0, -53));
}

TEST_F(FunctionBaseTest, RootFinderLeavesTheFunctionEvaluatedAtTheRoot) {
  struct Probe {
    int calls = 0;
    double last = NAN;
  };
  auto cubic = [](void* ctx, double x, double* f) {
    auto* p = static_cast<Probe*>(ctx);
    ++p->calls;
    p->last = x;
    *f = x * x * x - 2 * x - 5;
    return true;
  };
  // No value tolerance: the search ends by the half-width test and calls once more at the root.
  Probe probe;
  equation eq(1e-6, 0);
  eq.SetFunction(&probe, cubic);
  double root = 0;
  ASSERT_TRUE(eq.solution(2, -1, 3, 16, &root));
  EXPECT_NEAR(root, 2.094551481542327, 1e-6);
  EXPECT_EQ(probe.last, root);
  EXPECT_GT(probe.calls, 1);
  // An end whose value is exactly 0 with no value tolerance: the search runs and ends there.
  Probe line;
  equation eq0(1e-9, 0);
  eq0.SetFunction(&line, [](void* ctx, double x, double* f) {
    static_cast<Probe*>(ctx)->last = x;
    *f = x - 1;
    return true;
  });
  ASSERT_TRUE(eq0.solution(1, 0, 2, 1, &root));
  EXPECT_NEAR(root, 1, 1e-9);
  EXPECT_EQ(line.last, root);
}

}  // namespace
