// Elementary functions of time: sinusoid, jump, swing and the reference function.
#include "ExprTestSupport.h"
#include "expressions/TimeFunctions.h"
#include "model/Units.h"
#include "model/catalogue/Factory.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

using exprtest::ExprFixture;
using exprtest::Units;
constexpr double kPi = std::numbers::pi;

const saUnits kSeconds = Units(1, 0, 0, 1);
const saUnits kMetres = Units(1, 0, 1, 0);

class TimeFunctionTest : public ExprFixture {
 protected:
  // A scalar parameter.
  mvkValue* Scalar(double v, saUnits u = saUnits{}) { return AddValue("p" + std::to_string(owned.size()), v, u); }

  // A function made by the factory from (120, subtype), its positions filled with `params` (null leaves a
  // position empty); deleted with the fixture, before its parameters.
  template <class T>
  T* Make(int subtype, std::initializer_list<mvkPassport*> params) {
    mvkPassport* obj = MakeModelObject(120, subtype);
    auto* f = dynamic_cast<T*>(obj);
    EXPECT_NE(f, nullptr) << subtype;
    if (!f) {
      delete obj;
      return nullptr;
    }
    owned.push_back(f);
    std::int16_t i = 0;
    for (mvkPassport* p : params) {
      if (p) f->SetParameter(i, p, false);
      ++i;
    }
    return f;
  }
  SinFunction* Sinusoid(double a, double t, double x0) {
    auto* f = Make<SinFunction>(20, {Scalar(a), Scalar(t, kSeconds), Scalar(x0, kSeconds)});
    EXPECT_TRUE(f->Verify());
    return f;
  }
  JumpFunction* Jump(double t0, double d, double y0, double y1) {
    auto* f = Make<JumpFunction>(18, {Scalar(t0, kSeconds), Scalar(d, kSeconds), Scalar(y0), Scalar(y1)});
    EXPECT_TRUE(f->Verify());
    return f;
  }
  SwingFunction* Swing(double t0, double d, double y0, double a, mvkPassport* k = nullptr) {
    auto* f = Make<SwingFunction>(19, {Scalar(t0, kSeconds), Scalar(d, kSeconds), Scalar(y0), Scalar(a), k});
    EXPECT_TRUE(f->Verify());
    return f;
  }

  // Guarded evaluation of the value (order 0) or a derivative by x of order 1..3.
  static double Eval(function* f, int order, double x) {
    double out = std::nan("");
    bool ok = false;
    switch (order) {
      case 0: ok = f->Value(&out, x); break;
      case 1: ok = f->Derivative(&out, 0, x); break;
      case 2: ok = f->Derivative2(&out, 0, x); break;
      default: ok = f->Derivative3(&out, 0, 0, 0, x); break;
    }
    EXPECT_TRUE(ok);
    return out;
  }
  // Each derivative of order 1..maxOrder at x against the central difference of the order below.
  static void ExpectDerivativesMatchDifferences(function* f, double x, int maxOrder, double scale) {
    const double h = 1e-5;
    for (int n = 1; n <= maxOrder; ++n) {
      const double numeric = (Eval(f, n - 1, x + h) - Eval(f, n - 1, x - h)) / (2 * h);
      EXPECT_NEAR(Eval(f, n, x), numeric, 1e-6 * scale) << "order " << n << " at x = " << x;
    }
  }
  static double Integral(function* f, double a, double b) {
    double out = std::nan("");
    EXPECT_TRUE(f->Integrate1(a, b, 1e-10, &out));
    return out;
  }
  int LastNumber() { return DeskCount() ? LastMessage().number : -1; }
};

// ===== Sinusoid =====

TEST_F(TimeFunctionTest, SinusoidValuesAndDerivatives) {
  SinFunction* f = Sinusoid(2, 4, 1);  // 2·sin(π/2·(x − 1))
  const double w = kPi / 2;
  for (double x : {-0.7, 0.0, 1.0, 1.3, 2.0, 3.9, 6.25}) {
    const double s = std::sin(w * (x - 1)), c = std::cos(w * (x - 1));
    EXPECT_NEAR(Eval(f, 0, x), 2 * s, 1e-14);
    EXPECT_NEAR(Eval(f, 1, x), 2 * w * c, 1e-13);
    EXPECT_NEAR(Eval(f, 2, x), -2 * w * w * s, 1e-13);
    EXPECT_NEAR(Eval(f, 3, x), -2 * w * w * w * c, 1e-13);
    ExpectDerivativesMatchDifferences(f, x, 3, 10);
  }
  EXPECT_NEAR(Eval(f, 0, 1), 0, 1e-15);
  EXPECT_NEAR(Eval(f, 0, 2), 2, 1e-15);
  EXPECT_NEAR(Eval(f, 1, 1), kPi, 1e-14);
  EXPECT_NEAR(Eval(f, 2, 2), -4.934802200544679, 1e-13);
  EXPECT_NEAR(Eval(f, 3, 1), -7.751569170074954, 1e-13);
  // Other arguments are ignored; derivatives by them are 0.
  double out = 1;
  EXPECT_TRUE(f->Derivative(&out, 1, 2.0, 5.0));
  EXPECT_EQ(out, 0.0);
  EXPECT_TRUE(f->Derivative3(&out, 0, 1, 0, 2.0));
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(f->GetArgCount(), 1);
  EXPECT_EQ(f->GetDerivOrderByArg(), 3);
  // Plot ranges.
  EXPECT_EQ(f->GetArgMin(0), 0.0);
  EXPECT_DOUBLE_EQ(f->GetArgMax(0), 5.0);
  EXPECT_DOUBLE_EQ(f->GetValueMax(), 2.2);
  EXPECT_DOUBLE_EQ(f->GetValueMin(), -2.2);
  EXPECT_EQ(Sinusoid(0, 4, 1)->GetValueMax(), 1.0);
  EXPECT_DOUBLE_EQ(Sinusoid(-3, 4, 1)->GetValueMax(), 3.3);
  // Units: the amplitude's for the value, the period's for the argument.
  ASSERT_NE(f->GetArgUnits(0), nullptr);
  EXPECT_TRUE(f->GetArgUnits(0)->IsSameDimension(kSeconds));
  EXPECT_EQ(DeskCount(), 0);
}

TEST_F(TimeFunctionTest, SinusoidIntegral) {
  SinFunction* f = Sinusoid(2, 4, 1);
  const double w = kPi / 2;
  auto primitive = [&](double x) { return -2 / w * std::cos(w * (x - 1)); };
  for (auto [a, b] : {std::pair{1.0, 2.0}, {0.0, 2.5}, {2.5, 0.0}, {-1.0, 0.4}}) {
    EXPECT_NEAR(Integral(f, a, b), primitive(b) - primitive(a), 1e-9) << a << ".." << b;
  }
}

TEST_F(TimeFunctionTest, SinusoidTakesConstantsAtVerify) {
  mvkValue* amplitude = Scalar(2);
  auto* f = Make<SinFunction>(20, {amplitude, Scalar(4, kSeconds), Scalar(1, kSeconds)});
  ASSERT_TRUE(f->Verify());
  amplitude->SetNumber(5);
  EXPECT_NEAR(Eval(f, 0, 2), 2, 1e-15);
  ASSERT_TRUE(f->Verify());
  EXPECT_NEAR(Eval(f, 0, 2), 5, 1e-15);
}

TEST_F(TimeFunctionTest, SinusoidVerifyFailures) {
  struct Case {
    double period;
    saUnits shiftUnits;
    int message;
  };
  for (const Case& c : {Case{0, kSeconds, 1}, Case{-1, kSeconds, 1}, Case{4, kMetres, 0}}) {
    GetInfoDesk()->SetTop(0);
    auto* f = Make<SinFunction>(20, {Scalar(2), Scalar(c.period, kSeconds), Scalar(1, c.shiftUnits)});
    EXPECT_FALSE(f->Verify()) << c.period;
    ASSERT_EQ(DeskCount(), 1);
    EXPECT_EQ(LastMessage().group, 2000);
    EXPECT_EQ(LastMessage().number, c.message);
  }
}

// ===== Jump =====

TEST_F(TimeFunctionTest, JumpValuesAndDerivatives) {
  JumpFunction* f = Jump(1, 2, 0, 10);
  struct Point {
    double x, value;
  };
  for (Point p : {Point{0, 0}, {1, 0}, {1.5, 1.4644660940672627}, {2, 5}, {3, 10}, {3.5, 10}}) {
    EXPECT_NEAR(Eval(f, 0, p.x), p.value, 1e-13) << p.x;
  }
  EXPECT_NEAR(Eval(f, 1, 2), 10 * kPi / 4, 1e-13);
  EXPECT_NEAR(Eval(f, 1, 2), 7.853981633974483, 1e-13);
  EXPECT_NEAR(Eval(f, 2, 1.5), 8.723580249548599, 1e-13);
  // The slope vanishes at both ends.
  EXPECT_EQ(Eval(f, 1, 1), 0.0);
  EXPECT_NEAR(Eval(f, 1, 3), 0.0, 1e-14);
  for (double x : {0.5, 1.2, 1.5, 2.0, 2.7, 4.0}) {
    const double u = x - 2;
    const bool inside = x > 1 && x <= 3;
    EXPECT_NEAR(Eval(f, 3, x), inside ? -10 * std::pow(kPi / 2, 3) / 2 * std::cos(kPi * u / 2) : 0.0, 1e-12);
    ExpectDerivativesMatchDifferences(f, x, 3, 100);
  }
  EXPECT_EQ(f->GetDerivOrderByArg(), 1);
  EXPECT_EQ(f->GetArgCount(), 1);
  EXPECT_EQ(DeskCount(), 0);
}

TEST_F(TimeFunctionTest, JumpFollowsItsParametersAtOnce) {
  mvkValue* finalValue = Scalar(10);
  auto* f = Make<JumpFunction>(18, {Scalar(1, kSeconds), Scalar(2, kSeconds), Scalar(0), finalValue});
  ASSERT_TRUE(f->Verify());
  EXPECT_NEAR(Eval(f, 0, 5), 10, 1e-15);
  finalValue->SetNumber(-4);
  EXPECT_NEAR(Eval(f, 0, 5), -4, 1e-15);
  EXPECT_NEAR(Eval(f, 0, 2), -2, 1e-14);
}

TEST_F(TimeFunctionTest, JumpIntegral) {
  JumpFunction* f = Jump(1, 2, 0, 10);
  EXPECT_NEAR(Integral(f, 0, 4), 20, 1e-8);             // the transition averages (y0 + y1)/2
  EXPECT_NEAR(Integral(f, 0, 2), 5 - 10 / kPi, 1e-8);  // half the transition
  EXPECT_NEAR(Integral(f, 4, 0), -20, 1e-8);
}

TEST_F(TimeFunctionTest, JumpPlotRangesHoldTheWholeFunction) {
  JumpFunction* f = Jump(1, 2, 0, 10);
  EXPECT_DOUBLE_EQ(f->GetArgMin(0), 0.85);
  EXPECT_DOUBLE_EQ(f->GetArgMax(0), 3.3);
  EXPECT_DOUBLE_EQ(f->GetValueMin(), -1.5);
  EXPECT_DOUBLE_EQ(f->GetValueMax(), 11.5);
  // A late start: the transition [10, 11] lies inside the argument range.
  JumpFunction* late = Jump(10, 1, 5, 2);
  EXPECT_LE(late->GetArgMin(0), 10);
  EXPECT_GE(late->GetArgMax(0), 11);
  EXPECT_LT(late->GetValueMin(), 2);
  EXPECT_GT(late->GetValueMax(), 5);
  JumpFunction* flat = Jump(0, 1, 0, 0);
  EXPECT_EQ(flat->GetArgMin(0), 0.0);
  EXPECT_DOUBLE_EQ(flat->GetArgMax(0), 1.15);
  EXPECT_EQ(flat->GetValueMax(), 1.0);
  EXPECT_EQ(flat->GetValueMin(), -1.0);
}

// ===== Swing =====

TEST_F(TimeFunctionTest, SwingValues) {
  SwingFunction* f = Swing(0, 4, 1, 2);
  struct Point {
    double x, value;
  };
  for (Point p : {Point{-1, 1}, {0, 1}, {0.5, 2}, {1, 3}, {2, 1}, {3, -1}, {3.5, 0}, {4, 1}, {5, 1}}) {
    EXPECT_NEAR(Eval(f, 0, p.x), p.value, 1e-13) << p.x;
  }
  SwingFunction* half = Swing(0, 4, 1, 2, Scalar(0.5));
  EXPECT_NEAR(Eval(half, 0, 3), 0, 1e-13);
  EXPECT_NEAR(Eval(half, 0, 1), 3, 1e-13);
  EXPECT_EQ(DeskCount(), 0);
}

TEST_F(TimeFunctionTest, SwingDerivatives) {
  SwingFunction* f = Swing(0.5, 4, 1, 2, Scalar(0.5));
  const double d = 4, a = 2, k = 0.5, q = 4 * kPi / d, h = 2 * kPi / d;
  struct Point {
    double x, d1, d2, d3;
  };
  const double s1 = q * (1.0 - 0.5 - d / 8), s2 = h * (3.0 - 0.5 - d / 4), s3 = q * (4.2 - 0.5 - 7 * d / 8);
  for (Point p : {Point{1.0, 2 * kPi * a / d * std::cos(s1), -8 * kPi * kPi * a / (d * d) * std::sin(s1),
                        -32 * std::pow(kPi, 3) * a / std::pow(d, 3) * std::cos(s1)},
                  Point{3.0, -kPi * a * (k + 1) / d * std::sin(s2), -2 * kPi * kPi * a * (k + 1) / (d * d) * std::cos(s2),
                        4 * std::pow(kPi, 3) * a * (k + 1) / std::pow(d, 3) * std::sin(s2)},
                  Point{4.2, 2 * kPi * k * a / d * std::cos(s3), -8 * kPi * kPi * k * a / (d * d) * std::sin(s3),
                        -32 * std::pow(kPi, 3) * k * a / std::pow(d, 3) * std::cos(s3)},
                  Point{0.2, 0, 0, 0}, Point{6, 0, 0, 0}}) {
    EXPECT_NEAR(Eval(f, 1, p.x), p.d1, 1e-12) << p.x;
    EXPECT_NEAR(Eval(f, 2, p.x), p.d2, 1e-12) << p.x;
    EXPECT_NEAR(Eval(f, 3, p.x), p.d3, 1e-12) << p.x;
  }
  for (double x : {0.9, 1.3, 2.1, 2.9, 3.6, 4.1, 4.4}) ExpectDerivativesMatchDifferences(f, x, 3, 100);
  // Value and slope are continuous where the pieces meet.
  for (double x : {0.5, 1.5, 3.5, 4.5}) {
    for (int n : {0, 1}) EXPECT_NEAR(Eval(f, n, x - 1e-9), Eval(f, n, x + 1e-9), 1e-7) << x << " order " << n;
  }
  EXPECT_EQ(f->GetDerivOrderByArg(), 1);
}

TEST_F(TimeFunctionTest, SwingIntegralAndRanges) {
  // Over the swing the waves cancel: ∫ = y0·Δ + 3·a·Δ·(1 − k)/8.
  EXPECT_NEAR(Integral(Swing(0, 4, 1, 2), 0, 4), 4, 1e-8);
  SwingFunction* half = Swing(0, 4, 1, 2, Scalar(0.5));
  EXPECT_NEAR(Integral(half, 0, 4), 5.5, 1e-8);
  EXPECT_NEAR(Integral(half, 0, 1), 2, 1e-8);  // first quarter: (y0 + a/2)·Δ/4
  EXPECT_NEAR(Integral(half, -2, 6), 5.5 + 4, 1e-8);
  // Ranges hold y0 + a and y0 − k·a.
  SwingFunction* f = Swing(0, 4, 1, 2);
  EXPECT_DOUBLE_EQ(f->GetValueMax(), 3.6);
  EXPECT_DOUBLE_EQ(f->GetValueMin(), -1.6);
  EXPECT_DOUBLE_EQ(half->GetValueMin(), 0 - 0.45);
  EXPECT_DOUBLE_EQ(f->GetArgMax(0), 4.6);
}

// ===== Checks of the jump and the swing =====

TEST_F(TimeFunctionTest, JumpAndSwingVerifyFailures) {
  struct Case {
    const char* what;
    int subtype;
    double duration;
    saUnits durationUnits, lastUnits, ratioUnits;
    bool withRatio;
    int message;
  };
  const saUnits none;
  for (const Case& c : {Case{"zero duration", 18, 0, kSeconds, none, none, false, 3},
                        Case{"negative duration", 19, -1, kSeconds, none, none, false, 3},
                        Case{"duration in metres", 18, 2, kMetres, none, none, false, 2},
                        Case{"final value in metres", 18, 2, kSeconds, kMetres, none, false, 0},
                        Case{"amplitude in metres", 19, 2, kSeconds, kMetres, none, false, 0},
                        Case{"ratio in metres first", 19, 0, kMetres, kMetres, kMetres, true, 4}}) {
    GetInfoDesk()->SetTop(0);
    mvkValue* ratio = c.withRatio ? Scalar(0.5, c.ratioUnits) : nullptr;
    std::initializer_list<mvkPassport*> params = {Scalar(1, kSeconds), Scalar(c.duration, c.durationUnits), Scalar(0),
                                                  Scalar(10, c.lastUnits), ratio};
    function* f = c.subtype == 18 ? static_cast<function*>(Make<JumpFunction>(18, params))
                                  : static_cast<function*>(Make<SwingFunction>(19, params));
    EXPECT_FALSE(f->Verify()) << c.what;
    ASSERT_EQ(DeskCount(), 1) << c.what;
    EXPECT_EQ(LastMessage().group, 2000);
    EXPECT_EQ(LastMessage().number, c.message) << c.what;
    if (c.message == 2) {
      EXPECT_EQ(LastMessage().args[0], "1");
      EXPECT_EQ(LastMessage().args[1], MessageName(f));
    }
  }
}

TEST_F(TimeFunctionTest, EmptyPositionPassesVerify) {
  auto* sine = Make<SinFunction>(20, {Scalar(2), nullptr, Scalar(1, kSeconds)});
  auto* jump = Make<JumpFunction>(18, {Scalar(1, kSeconds), Scalar(0, kSeconds), Scalar(0)});
  auto* swing = Make<SwingFunction>(19, {nullptr, Scalar(-1, kMetres), Scalar(0), Scalar(1)});
  for (function* f : {static_cast<function*>(sine), static_cast<function*>(jump), static_cast<function*>(swing)}) {
    EXPECT_TRUE(f->Verify());
    ASSERT_NE(f->GetArgUnits(0), nullptr);  // created dimensionless
    EXPECT_TRUE(f->GetArgUnits(0)->IsDimensionless());
  }
  EXPECT_EQ(DeskCount(), 0);
  // Evaluating an incomplete jump fails through the guarded path instead of using stale members.
  double out = 42;
  EXPECT_FALSE(jump->Value(&out, 1.0));
  EXPECT_EQ(out, 42);
  EXPECT_EQ(LastNumber(), 19);
}

// ===== Reference =====

// A two-argument target: f(x, y) = x·y², or a failure at x = 1.5.
class TwoArgFunction : public function {
 public:
  TwoArgFunction() : function(99, 0) { argUnits[1] = kSeconds; }
  double Function(double x, double y, double, double, double) override {
    if (x == 1.5) throw VeltoException();
    return x * y * y;
  }
  double dFunction(short i, double x, double y, double, double, double) override { return i == 0 ? y * y : 2 * x * y; }
  double ddFunction(short i, double x, double, double, double, double) override { return i == 0 ? 0 : 2 * x; }
  double dddFunction(short, short, short, double, double, double, double, double) override { return 0; }
  short GetDerivOrderByArg() override { return 3; }
  short GetArgCount() override { return 2; }
  saUnits* GetArgUnits(short i) override { return &argUnits[i]; }
  double GetArgMin(short i) override { return -1.0 - i; }
  double GetArgMax(short i) override { return 1.0 + i; }
  double GetValueMax() override { return 7; }
  double GetValueMin() override { return -7; }
  saUnits argUnits[2];
};

TEST_F(TimeFunctionTest, ReferenceForwardsToItsFunction) {
  auto* target = new TwoArgFunction();
  target->SetUnits(Units(1, 1, 1, -2));
  owned.push_back(target);
  auto* ref = Make<RefFunction>(4, {target});
  EXPECT_EQ(ref->GetArgCount(), 2);
  EXPECT_TRUE(ref->Verify());
  ASSERT_NE(ref->GetUnits(), nullptr);
  EXPECT_TRUE(ref->GetUnits()->IsSameDimension(Units(1, 1, 1, -2)));
  EXPECT_EQ(ref->GetArgUnits(1), &target->argUnits[1]);
  EXPECT_EQ(ref->GetArgMin(1), -2.0);
  EXPECT_EQ(ref->GetArgMax(1), 2.0);
  EXPECT_EQ(ref->GetValueMax(), 7.0);
  EXPECT_EQ(ref->GetValueMin(), -7.0);
  EXPECT_EQ(ref->GetDerivOrderByArg(), 3);
  double out = 0;
  EXPECT_TRUE(ref->Value(&out, 2, 3));
  EXPECT_EQ(out, 18);
  EXPECT_TRUE(ref->Derivative(&out, 1, 2, 3));
  EXPECT_EQ(out, 12);
  EXPECT_TRUE(ref->Derivative2(&out, 1, 2, 3));
  EXPECT_EQ(out, 4);
  // The referenced function's failure is reported under its name, and the reference fails too.
  out = 42;
  EXPECT_FALSE(ref->Value(&out, 1.5, 3));
  EXPECT_EQ(out, 42);
  ASSERT_GE(DeskCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 19);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).args[1], "1.5, 3");
  // Dependence level.
  EXPECT_EQ(ref->GetDependLevel(true), 0);
  EXPECT_EQ(ref->GetDependLevel(false), target->GetDependLevel(false));
  auto* empty = Make<RefFunction>(4, {});
  EXPECT_EQ(empty->GetArgCount(), 0);
  EXPECT_EQ(empty->GetDependLevel(false), 0);
  EXPECT_TRUE(empty->Verify());
}

TEST_F(TimeFunctionTest, ReferenceRefusesDerivativesTheFunctionLacks) {
  kvstring boxText;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { boxText = r.text; });
  JumpFunction* jump = Jump(1, 2, 0, 10);
  auto* ref = Make<RefFunction>(4, {jump});
  EXPECT_EQ(ref->GetDerivOrderByArg(), 1);
  EXPECT_NEAR(ref->dFunction(0, 2, 0, 0, 0, 0), 10 * kPi / 4, 1e-13);
  EXPECT_NEAR(ref->Function(2, 0, 0, 0, 0), 5, 1e-13);
  EXPECT_THROW(ref->ddFunction(0, 2, 0, 0, 0, 0), VeltoProgException);
  EXPECT_EQ(boxText, MessageName(ref) + " не имеет второй производной"_kv);
  EXPECT_THROW(ref->dddFunction(0, 0, 0, 2, 0, 0, 0, 0), VeltoProgException);
  EXPECT_EQ(boxText, MessageName(ref) + " не имеет третьей производной"_kv);
  // The program error passes through the guarded operations too.
  double out = 0;
  EXPECT_THROW(ref->Derivative2(&out, 0, 2), VeltoProgException);
  // A reference to a sinusoid (order 3) forwards the higher derivatives.
  auto* toConstant = Make<RefFunction>(4, {Sinusoid(1, 1, 0)});
  EXPECT_NO_THROW(toConstant->ddFunction(0, 0.1, 0, 0, 0, 0));
}

// ===== Factory =====

TEST_F(TimeFunctionTest, FactoryMakesEachKind) {
  struct Case {
    int subtype;
    const char* className;
    int positions;
  };
  for (Case c : {Case{20, "SinFunction", 3}, {18, "JumpFunction", 4}, {19, "SwingFunction", 5}, {4, "RefFunction", 1}}) {
    EXPECT_NE(velto::model::GetClassMaker(c.className), nullptr) << c.className;
    mvkPassport* obj = MakeModelObject(120, c.subtype);
    ASSERT_NE(obj, nullptr) << c.className;
    owned.push_back(obj);
    EXPECT_EQ(obj->GetType(false), 120);
    EXPECT_EQ(obj->GetSubtype(), c.subtype);
    EXPECT_EQ(obj->GetParameterCount(), c.positions);
    EXPECT_NE(dynamic_cast<function*>(obj), nullptr);
  }
}

}  // namespace
