// Function kinds built on other functions, against closed forms: integrals, the periodic repetition, the
// inverse, the local smoothing and the random realisation of a one-band spectrum.
#include "ExprTestSupport.h"
#include "expressions/FunctionProducts.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "tests/support/ProgramErrorOf.h"

#include <cmath>
#include <functional>

namespace {

using exprtest::Units;

class OverFunctionsTest : public exprtest::ExprFixture {
 protected:
  template <class T>
  T* Own(T* obj) {
    owned.push_back(obj);
    return obj;
  }
  mvkValue* Number(double v, saUnits u = saUnits{}) {
    auto* value = Own(new mvkValue());
    value->SetNumber(v);
    value->SetUnits(u);
    return value;
  }
  mvkPassport* Flag(int option) { return Own(new mvkFLAG(2, 0))->Set(option); }
  mvkPassport* List(const std::vector<mvkPassport*>& items) {
    auto* list = Own(new mvkList());
    for (std::size_t i = 0; i < items.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), items[i], false);
    return list;
  }
  // A function expression of the named arguments (dimensionless unless given).
  function* F(const std::string& text, std::vector<ExpressionArgument> args = {{"x", saUnits{}}}) {
    auto* f = dynamic_cast<function*>(Compile(text, 120, &args));
    EXPECT_NE(f, nullptr) << text;
    if (f) {
      EXPECT_TRUE(f->Verify()) << text;
    }
    return f;
  }
  template <class T>
  T* Make(const std::vector<mvkPassport*>& params) {
    auto* obj = Own(new T());
    for (std::size_t i = 0; i < params.size(); ++i) obj->SetParameter(static_cast<std::int16_t>(i), params[i], false);
    return obj;
  }
  int LastNumber() { return DeskCount() ? LastMessage().number : -1; }
};

TEST_F(OverFunctionsTest, IntegralOfOneArgument) {
  auto* F2 = Make<IntegralFunction>({F("#x * #x"), Number(1), Number(1e-12)});
  ASSERT_TRUE(F2->Verify());
  EXPECT_NEAR(F2->Function(3, 0, 0, 0, 0), 26.0 / 3, 26.0 / 3 * 1e-9);
  EXPECT_EQ(F2->GetArgMin(0), 1);
  EXPECT_EQ(ProgramErrorOf([&] { F2->dFunction(0, 1, 0, 0, 0, 0); }), "IntegralFunction::dFunction");

  // A piecewise-linear integrand is integrated exactly (its own sum).
  auto* line = Own(new mvkPieceLineF());
  auto pair = [&](double x, double y) -> mvkPassport* {
    auto* p = Own(new mvkPair(10));
    p->SetParameter(0, Number(x), false);
    p->SetParameter(1, Number(y), false);
    return p;
  };
  line->SetParameter(0, List({pair(0, 0), pair(1, 2), pair(3, 2)}), false);
  ASSERT_TRUE(line->Verify());
  auto* G = Make<IntegralFunction>({line, Number(-1)});
  ASSERT_TRUE(G->Verify());
  EXPECT_DOUBLE_EQ(G->Function(4, 0, 0, 0, 0), 6.0);
  // Below the lower limit: the integral from x up to it, negated (∫ of 2t over [−3, −1] is −8).
  EXPECT_DOUBLE_EQ(G->Function(-3, 0, 0, 0, 0), 8.0);
  double back = 0;
  ASSERT_TRUE(line->Integrate1(4, -1, 0, &back));
  EXPECT_DOUBLE_EQ(back, -6.0);

  struct Case {
    std::vector<mvkPassport*> params;
    int message;
  };
  const Case cases[] = {
      {{F("#x * #y", {{"x", {}}, {"y", {}}}), Number(0)}, 38},
      {{F("#x"), Number(0), Number(-1e-12)}, 42},
      {{F("#x"), Number(0), Number(1e-6, Units(1, 0, 0, 1))}, 43},
      {{F("#x", {{"x", Units(1, 0, 1, 0)}}), Number(0, Units(1, 0, 0, 1))}, 39},
  };
  for (const Case& c : cases) {
    auto* bad = Make<IntegralFunction>(c.params);
    EXPECT_FALSE(bad->Verify());
    EXPECT_EQ(LastNumber(), c.message);
  }
  EXPECT_TRUE(Make<IntegralFunction>({F("#x"), Number(0), Number(0)})->Verify());  // a zero tolerance
}

TEST_F(OverFunctionsTest, IntegralOverOneOfSeveralArguments) {
  // F = ∫₀^y x·t dt = x·y²/2 (argument number 2).
  auto* f = F("#x * #y", {{"x", {}}, {"y", {}}});
  auto* F2 = Make<IntegralFunctionN>({f, Number(2.9), Number(0)});
  ASSERT_TRUE(F2->Verify());
  EXPECT_EQ(F2->GetArgCount(), 2);
  const double x = 1.5, y = 2.0;
  EXPECT_NEAR(F2->Function(x, y, 7, 7, 7), x * y * y / 2, 1e-9);
  EXPECT_NEAR(F2->dFunction(0, x, y, 0, 0, 0), y * y / 2, 1e-9);  // through the integral of ∂f/∂x
  EXPECT_DOUBLE_EQ(F2->dFunction(1, x, y, 0, 0, 0), x * y);     // the integrand itself
  EXPECT_DOUBLE_EQ(F2->ddFunction(1, x, y, 0, 0, 0), x);
  EXPECT_DOUBLE_EQ(F2->ddFunctionMixed(1, 0, x, y, 0, 0, 0), y);
  EXPECT_DOUBLE_EQ(F2->ddFunctionMixed(0, 1, x, y, 0, 0, 0), y);
  EXPECT_EQ(F2->GetValueMax(), -1.0);

  for (const auto& [number, message] : std::vector<std::pair<double, int>>{{0.5, 56}, {-0.5, 56}, {3, 57}}) {
    auto* bad = Make<IntegralFunctionN>({f, Number(number), Number(0)});
    EXPECT_FALSE(bad->Verify());
    EXPECT_EQ(LastNumber(), message);
  }
  EXPECT_TRUE(Make<IntegralFunctionN>({f, Number(2.5), Number(0)})->Verify());
  auto* dimensioned = Make<IntegralFunctionN>({f, Number(1, Units(1, 0, 1, 0)), Number(0)});
  EXPECT_FALSE(dimensioned->Verify());
  EXPECT_EQ(LastNumber(), 55);
}

TEST_F(OverFunctionsTest, PeriodicRepetition) {
  auto* f = F("#x * 10");
  auto* p = Make<PeriodicFunction>({f, Number(0), Number(2)});
  ASSERT_TRUE(p->Verify());
  for (const auto& [x, expected] : std::vector<std::pair<double, double>>{{5, 10}, {4, 0}, {-1, 10}, {-2, 0}, {0.5, 5}}) {
    SCOPED_TRACE(x);
    EXPECT_DOUBLE_EQ(p->Function(x, 0, 0, 0, 0), expected);
  }
  auto* negative = Make<PeriodicFunction>({f, Number(1), Number(-2)});
  ASSERT_TRUE(negative->Verify());
  EXPECT_EQ(negative->GetArgMin(0), -1);
  EXPECT_EQ(negative->GetArgMax(0), 5);
  auto* zero = Make<PeriodicFunction>({f, Number(0), Number(1e-13)});
  EXPECT_FALSE(zero->Verify());
  EXPECT_EQ(LastNumber(), 76);
  auto* two = Make<PeriodicFunction>({F("#x + #y", {{"x", {}}, {"y", {}}}), Number(0), Number(1)});
  EXPECT_FALSE(two->Verify());
  EXPECT_EQ(LastNumber(), 73);
  EXPECT_EQ(ProgramErrorOf([&] { p->dFunction(0, 1, 0, 0, 0, 0); }), "PeriodicFunction::dFunction");
}

TEST_F(OverFunctionsTest, InverseFindsTheArgument) {
  auto* twice = Make<InverseFunction>({F("2 * #x")});
  ASSERT_TRUE(twice->Verify());
  EXPECT_NEAR(twice->Function(3, 0, 0, 0, 0), 1.5, 1e-9);
  auto* exp = Make<InverseFunction>({F("exp(#x)")});
  ASSERT_TRUE(exp->Verify());
  EXPECT_NEAR(exp->Function(10, 0, 0, 0, 0), 2.302585092994046, 1e-9);
  // Decreasing, root at negative x: the second trial point flips to −1.
  auto* down = Make<InverseFunction>({F("-#x - 5")});
  ASSERT_TRUE(down->Verify());
  EXPECT_NEAR(down->Function(0, 0, 0, 0, 0), -5, 1e-9);

  // A range: y outside [f(a), f(b)] gives the nearer end; f(a) within eps gives a.
  auto* ranged = Make<InverseFunction>({F("#x * #x"), nullptr, Number(1), Number(3)});
  ASSERT_TRUE(ranged->Verify());
  EXPECT_EQ(ranged->Function(100, 0, 0, 0, 0), 3);
  EXPECT_EQ(ranged->Function(0, 0, 0, 0, 0), 1);
  EXPECT_EQ(ranged->Function(1, 0, 0, 0, 0), 1);
  EXPECT_NEAR(ranged->Function(4, 0, 0, 0, 0), 2, 1e-9);

  struct Case {
    std::vector<mvkPassport*> params;
    int message;
  };
  const Case cases[] = {
      {{F("#x"), nullptr, nullptr, Number(1)}, 80},
      {{F("#x"), nullptr, Number(2), Number(1)}, 81},
      {{F("#x"), nullptr, Number(2)}, 80},
      {{F("#x * #y", {{"x", {}}, {"y", {}}})}, 77},
  };
  for (const Case& c : cases) {
    auto* bad = Make<InverseFunction>(c.params);
    EXPECT_FALSE(bad->Verify());
    EXPECT_EQ(LastNumber(), c.message);
  }
  EXPECT_TRUE(Make<InverseFunction>({F("#x"), nullptr, Number(1), Number(1)})->Verify());
  // A value the function never takes: (2000, 19) with the name and the value.
  auto* never = Make<InverseFunction>({F("1 + 0 * #x")});
  ASSERT_TRUE(never->Verify());
  double out = 7;
  EXPECT_FALSE(never->Value(&out, 5));
  EXPECT_EQ(LastNumber(), 19);
  EXPECT_EQ(out, 7);
}

TEST_F(OverFunctionsTest, LocalSmoothingAgainstClosedForms) {
  const double h = 0.2, x = 0.7;
  auto* square = Make<LocalSmoothF>({F("#x * #x"), List({Number(h)})});
  ASSERT_TRUE(square->Verify());
  EXPECT_NEAR(square->Function(x, 0, 0, 0, 0), x * x + 5 * h * h / 12, 1e-14);
  EXPECT_NEAR(square->Function(x, 0, 0, 0, 0), 0.5066666666666666, 1e-14);

  auto* cube = Make<LocalSmoothF>({F("#x * #x * #x"), List({Number(h)})});
  ASSERT_TRUE(cube->Verify());
  EXPECT_NEAR(cube->dFunction(0, x, 0, 0, 0, 0), 3 * x * x + 2.25 * h * h, 1e-12);
  EXPECT_NEAR(cube->dFunction(0, x, 0, 0, 0, 0), 1.56, 1e-12);
  EXPECT_NEAR(cube->ddFunction(0, x, 0, 0, 0, 0), 6 * x, 1e-10);
  EXPECT_NEAR(cube->dddFunction(0, 0, 0, x, 0, 0, 0, 0), 6, 1e-7);

  // A linear function of two arguments: exact derivatives.
  auto* plane = Make<LocalSmoothF>({F("3 * #x - 2 * #y + 1", {{"x", {}}, {"y", {}}}), List({Number(0.1), Number(0.3)})});
  ASSERT_TRUE(plane->Verify());
  EXPECT_NEAR(plane->Function(1, 2, 0, 0, 0), 0, 1e-13);
  EXPECT_NEAR(plane->dFunction(1, 1, 2, 0, 0, 0), -2, 1e-12);
  EXPECT_NEAR(plane->ddFunctionMixed(0, 1, 1, 2, 0, 0, 0), 0, 1e-10);

  // A unit step with h = 1: multiples of 1/9.
  auto* step = Make<LocalSmoothF>({F("#x > 0 -> 1, 0"), List({Number(1)})});
  ASSERT_TRUE(step->Verify());
  EXPECT_EQ(step->Function(-1.5, 0, 0, 0, 0), 0);
  EXPECT_NEAR(step->Function(0.1, 0, 0, 0, 0), 5.0 / 9, 1e-15);
  EXPECT_EQ(step->Function(1.5, 0, 0, 0, 0), 1);

  struct Case {
    mvkPassport* f;
    std::vector<mvkPassport*> widths;
    int message;
  };
  const Case cases[] = {
      {F("#x"), {Number(0)}, 54},
      {F("#x"), {Number(-0.1)}, 54},
      {F("#x + #y", {{"x", {}}, {"y", {}}}), {Number(0.1)}, 48},
      {F("#x", {{"x", Units(1, 0, 1, 0)}}), {Number(0.1, Units(1, 0, 0, 1))}, 49},
  };
  for (const Case& c : cases) {
    auto* bad = Make<LocalSmoothF>({c.f, List(c.widths)});
    EXPECT_FALSE(bad->Verify());
    EXPECT_EQ(LastNumber(), c.message);
  }
}

TEST_F(OverFunctionsTest, OneBandRandomFunctionIsASineOfTheBandsAmplitude) {
  const saUnits radPerSecond = Units(1, 0, 0, -1, 1);
  const saUnits seconds = Units(1, 0, 0, 1);
  auto* spectrum = F("#w * 0 [s2/rad2] + 0.5 [s/rad]", {{"w", radPerSecond}});
  auto make = [&](mvkPassport* density, mvkPassport* choice) {
    return Make<RandomFunction1>({Flag(122), List({Number(9, radPerSecond), Number(11, radPerSecond)}), Flag(118),
                                  spectrum, Number(0, seconds), Number(20, seconds), density, choice});
  };
  auto* r = make(nullptr, Number(1));
  ASSERT_TRUE(r->Verify());
  Table* t = r->GetTable();
  ASSERT_NE(t, nullptr);
  // Fit a·sin(10x) + b·cos(10x) to the samples (least squares over whole periods ≈ projection).
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (int k = 0; k < t->GetRowCount(); ++k) {
    const double x = t->GetCElement(0, k), y = t->GetCElement(1, k);
    const double s = std::sin(10 * x), c = std::cos(10 * x);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += y * s;
    yc += y * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  EXPECT_NEAR(std::hypot(a, b), 1.4142135623730951, 1e-9);
  // The realisation is exactly that sine between the samples' grid points.
  EXPECT_NEAR(std::fabs(r->Function(3.3, 0, 0, 0, 0) - (a * std::sin(33) + b * std::cos(33))), 0, 0.01);
  EXPECT_EQ(r->GetArgMin(0), 0);
  EXPECT_DOUBLE_EQ(r->GetArgMax(0), 20);
  EXPECT_EQ(r->Function(20.01, 0, 0, 0, 0), 0.0);
  EXPECT_TRUE(r->GetArgUnits(0)->IsSameDimension(seconds));

  // The same seed gives the same table; seed choice 4.5 is the fourth; 5 is refused.
  const double first = r->Function(7.7, 0, 0, 0, 0);
  ASSERT_TRUE(r->Verify());
  EXPECT_EQ(r->Function(7.7, 0, 0, 0, 0), first);
  auto* fourth = make(nullptr, Number(4.5));
  ASSERT_TRUE(fourth->Verify()) << LastMessage().group << "/" << LastNumber();
  EXPECT_NE(fourth->Function(7.7, 0, 0, 0, 0), first);
  auto* five = make(nullptr, Number(5));
  EXPECT_FALSE(five->Verify());
  EXPECT_EQ(LastNumber(), 72);
  auto* sparse = make(Number(3), Number(1));
  EXPECT_FALSE(sparse->Verify());
  EXPECT_EQ(LastMessage().group, 1300);
  EXPECT_EQ(LastNumber(), 33);
  EXPECT_EQ(ProgramErrorOf([&] { r->dFunction(0, 1, 0, 0, 0, 0); }), "RandomFunction1::dFunction");
  // No interval, or band edges out of order: no realisation.
  auto* empty = Make<RandomFunction1>({Flag(122), List({Number(9, radPerSecond), Number(11, radPerSecond)}), Flag(118),
                                       spectrum, Number(0, seconds), Number(0, seconds), nullptr, Number(1)});
  EXPECT_FALSE(empty->Verify());
  auto* reversed = Make<RandomFunction1>({Flag(122), List({Number(11, radPerSecond), Number(9, radPerSecond)}),
                                          Flag(118), spectrum, Number(0, seconds), Number(20, seconds), nullptr,
                                          Number(1)});
  EXPECT_FALSE(reversed->Verify());
  // Without a seed two realisations differ.
  auto* free1 = make(nullptr, nullptr);
  auto* free2 = make(nullptr, nullptr);
  ASSERT_TRUE(free1->Verify());
  ASSERT_TRUE(free2->Verify());
  EXPECT_NE(free1->Function(7.7, 0, 0, 0, 0), free2->Function(7.7, 0, 0, 0, 0));
}

}  // namespace
