// Scalar kinds: a scalar defined by a variable, the distance between points, the definite integral of a
// function and the sum of a range of a list, against analytic values and with their desk messages.
#include "kvcore/vector3.h"
#include "model/KernelLink.h"
#include "model/Scalars.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "platform/Resources.h"
#include "desk/InfoDesk.h"
#include "tests/model/CatalogueTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

using velto::test::DeskEntry;
using velto::test::DeskMessages;
using velto::test::FullName;
using velto::test::PassportTest;

namespace {

const saUnits kLength{1, 0, 1, 0, 0, 0, 0, 1};
const saUnits kTime{1, 0, 0, 1, 0, 0, 0, 3};
const saUnits kMass{1, 1, 0, 0, 0, 0, 0, 2};

// A function of `args` arguments given by a callable, with settable units of its value and argument.
class TestFunction : public function {
 public:
  TestFunction(std::function<double(double)> f, short args = 1) : function(1, 0), f_(std::move(f)), args_(args) {}
  double Function(double x1, double, double, double, double) override { return f_(x1); }
  short GetArgCount() override { return args_; }
  saUnits* GetArgUnits(short) override { return &argUnits; }
  saUnits argUnits;

 private:
  std::function<double(double)> f_;
  short args_;
};

// A scalar of type 121 with a fixed value (or none).
class FixedScalar : public mvkScalar {
 public:
  explicit FixedScalar(double x = 0.0, bool has = true) : mvkScalar(121, 2, 0), x_(x), has_(has) {}
  bool calc_value(double* out) override {
    *out = x_;
    return has_;
  }
  int GetDependLevel(bool) override { return level; }
  void Set(double x) { x_ = x; }
  int level = 0;

 private:
  double x_;
  bool has_;
};

class ScalarKindsTest : public PassportTest {
 protected:
  void TearDown() override {
    velto::model::SetPointPositionQuery({});
    PassportTest::TearDown();
  }
  // A named value in the project (a number in SI, with units).
  mvkValue* Value(double x, const saUnits& u = saUnits(), const char* name = nullptr) {
    auto* v = Make<mvkValue>(root, name);
    v->SetRawValue(x);
    v->SetUnits(u);
    return v;
  }
  FixedScalar* Scalar(double x, const saUnits& u = saUnits(), bool has = true) {
    auto* s = Make<FixedScalar>(root, nullptr, x, has);
    s->SetUnits(u);
    return s;
  }
  mvkPassport* List(const std::vector<mvkPassport*>& elements) {
    mvkPassport* list = Obj(3, root, nullptr, 0);
    for (std::size_t i = 0; i < elements.size(); ++i)
      list->SetParameter(static_cast<std::int16_t>(i), elements[i], false);
    return list;
  }
  // The desk as (group, number) pairs.
  static std::vector<std::pair<int, int>> Numbers() {
    std::vector<std::pair<int, int>> out;
    for (const DeskEntry& e : DeskMessages()) out.emplace_back(e.group, e.number);
    return out;
  }
};

// ===================================================================================================
// mvkScalarDef

TEST_F(ScalarKindsTest, DefinedScalarFollowsItsVariable) {
  auto* def = Make<mvkScalarDef>(root, "d");
  EXPECT_TRUE(def->Verify());  // nothing to check without a parameter
  double x = -1;
  EXPECT_FALSE(def->calc_value(&x));

  FixedScalar* source = Scalar(2.5, kLength);
  source->SetText("2.5 [ m ]");
  def->SetParameter(0, source, true);
  ASSERT_TRUE(def->Build());
  EXPECT_TRUE(def->GetUnits()->IsSameDimension(kLength));
  ASSERT_TRUE(def->GetCachedValue(&x));
  EXPECT_EQ(x, 2.5);
  source->Set(4.0);
  ASSERT_TRUE(def->GetCachedValue(&x));
  EXPECT_EQ(x, 4.0);
  EXPECT_EQ(def->GetText(), "2.5 [ m ]");  // the text of the variable it stands for
  EXPECT_EQ(def->GetDependLevel(true), 0);

  auto* other = Make<mvkScalarDef>(root, nullptr);
  other->SetParameter(0, Obj(112, root), true);  // a body is no variable
  EXPECT_FALSE(other->Verify());
  EXPECT_TRUE(DeskMessages().empty());
}

// ===================================================================================================
// mvkScalarDist

TEST_F(ScalarKindsTest, DistanceBetweenPoints) {
  mvkPassport* p0 = Obj(105, root, "p0");
  mvkPassport* p1 = Obj(105, root, "p1");
  std::map<mvkPassport*, vector3> at = {{p0, {0, 0, 0}}, {p1, {1, 2, 2}}};
  velto::model::SetPointPositionQuery([&](mvkPassport* p, vector3* out) {
    auto it = at.find(p);
    if (it == at.end()) return false;
    *out = it->second;
    return true;
  });
  auto* dist = Make<mvkScalarDist>(root, "len");
  EXPECT_TRUE(dist->GetUnits()->IsSameDimension(kLength));
  EXPECT_EQ(dist->GetUnits()->kind, 1);
  EXPECT_EQ(dist->GetUnits()->unitIndex, -1);
  dist->SetParameter(0, p0, true);
  dist->SetParameter(1, p1, true);
  double x = 0;
  ASSERT_TRUE(dist->GetCachedValue(&x));
  EXPECT_DOUBLE_EQ(x, 3.0);
  EXPECT_EQ(dist->GetText(), "3");
  at[p0] = {0.5, 0, 0};  // order does not matter for the length; values follow the points
  ASSERT_TRUE(dist->GetCachedValue(&x));
  EXPECT_DOUBLE_EQ(x, std::sqrt(0.25 + 8.0));

  // A parameter that is no point gives no value rather than a made-up distance.
  dist->SetParameter(1, Scalar(1.0), true);
  EXPECT_FALSE(dist->calc_value(&x));
}

// ===================================================================================================
// ScalarIntegral

struct IntegralCase {
  const char* what;
  std::function<double(double)> f;
  double a, b, expected;
};

TEST_F(ScalarKindsTest, IntegralMatchesAnalyticValues) {
  const double pi = std::numbers::pi;
  const IntegralCase cases[] = {
      {"x^2 on [0,1]", [](double x) { return x * x; }, 0, 1, 1.0 / 3.0},
      {"sin on [0,pi]", [](double x) { return std::sin(x); }, 0, pi, 2.0},
      {"exp on [1,0] (reversed limits)", [](double x) { return std::exp(x); }, 1, 0, 1.0 - std::exp(1.0)},
      {"1/(1+x^2) on [-1,1]", [](double x) { return 1.0 / (1.0 + x * x); }, -1, 1, pi / 2},
  };
  for (const IntegralCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* f = Make<TestFunction>(root, nullptr, c.f);
    auto* integral = Make<ScalarIntegral>(root, nullptr);
    integral->SetParameter(0, f, true);
    integral->SetParameter(1, Value(c.a), true);
    integral->SetParameter(2, Value(c.b), true);
    ASSERT_TRUE(integral->Build());
    double x = 0;
    ASSERT_TRUE(integral->GetCachedValue(&x));
    EXPECT_NEAR(x, c.expected, 1e-6 * std::fabs(c.expected) + 1e-12);
    EXPECT_EQ(integral->Function(7, 0, 0, 0, 0), x);
  }
  EXPECT_TRUE(DeskMessages().empty());
}

TEST_F(ScalarKindsTest, IntegralUnitsToleranceAndFixedValue) {
  auto* f = Make<TestFunction>(root, nullptr, [](double t) { return t * t; });
  f->SetUnits(kMass);
  f->argUnits = kTime;
  auto* integral = Make<ScalarIntegral>(root, "I");
  mvkValue* upper = Value(2.0);
  integral->SetParameter(0, f, true);
  integral->SetParameter(1, Value(0.0), true);
  integral->SetParameter(2, upper, true);
  integral->SetParameter(3, Value(0.0), true);  // a zero tolerance is accepted
  ASSERT_TRUE(integral->Verify());
  EXPECT_NEAR(integral->GetResult(), 8.0 / 3.0, 1e-9);
  // The limits took the argument's dimension; the integral has mass times time.
  EXPECT_TRUE(upper->GetUnits()->IsSameDimension(kTime));
  EXPECT_TRUE(integral->GetUnits()->IsSameDimension(saUnits(1, 1, 0, 1, 0, 0, 0, 0)));

  // Computed once: a later change of the limit does not move the value until it is verified again.
  upper->SetRawValue(3.0);
  double x = 0;
  ASSERT_TRUE(integral->GetCachedValue(&x));
  EXPECT_NEAR(x, 8.0 / 3.0, 1e-9);
  ASSERT_TRUE(integral->Verify());
  ASSERT_TRUE(integral->GetCachedValue(&x));
  EXPECT_NEAR(x, 9.0, 1e-9);

  EXPECT_EQ(integral->GetDerivOrderByArg(), 0);
  EXPECT_EQ(integral->GetDerivOrderByTime(), 0);
  EXPECT_EQ(velto::test::ProgError([&] { integral->dFunction(0, 0, 0, 0, 0, 0); }), "ScalarIntegral::dFunction");
  EXPECT_EQ(velto::test::ProgError([&] { integral->ddFunction(0, 0, 0, 0, 0, 0); }), "ScalarIntegral::ddFunction");
  EXPECT_EQ(velto::test::ProgError([&] { integral->dddFunction(0, 0, 0, 0, 0, 0, 0, 0); }),
            "ScalarIntegral::dddFunction");
}

TEST_F(ScalarKindsTest, IntegralDependsOnFunctionAndLimitsOnly) {
  auto* f = Make<TestFunction>(root, nullptr, [](double x) { return x; });
  FixedScalar* lower = Scalar(0.0);
  FixedScalar* tolerance = Scalar(1e-8);
  lower->level = 2;
  tolerance->level = 5;
  auto* integral = Make<ScalarIntegral>(root, nullptr);
  integral->SetParameter(0, f, true);
  integral->SetParameter(1, lower, true);
  integral->SetParameter(2, Value(1.0), true);
  integral->SetParameter(3, tolerance, true);
  EXPECT_EQ(integral->GetDependLevel(true), 2);
}

struct IntegralFault {
  const char* what;
  short args;
  saUnits lowerUnits, upperUnits, toleranceUnits;
  double tolerance;
  int number;
};

TEST_F(ScalarKindsTest, IntegralChecksReportThroughTheDesk) {
  const IntegralFault faults[] = {
      {"two-argument function", 2, saUnits(), saUnits(), saUnits(), 1e-6, 38},
      {"lower limit of wrong units", 1, kMass, kTime, saUnits(), 1e-6, 39},
      {"upper limit of wrong units", 1, kTime, kMass, saUnits(), 1e-6, 40},
      {"negative tolerance", 1, kTime, kTime, saUnits(), -1e-3, 42},
      {"dimensioned tolerance", 1, kTime, kTime, kLength, 1e-6, 43},
  };
  for (const IntegralFault& c : faults) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    auto* f = Make<TestFunction>(root, nullptr, [](double x) { return x; }, c.args);
    f->argUnits = kTime;
    auto* integral = Make<ScalarIntegral>(root, nullptr);
    Table(integral)->Add(c.what, integral, true);
    integral->SetParameter(0, f, true);
    integral->SetParameter(1, Value(0.0, c.lowerUnits), true);
    integral->SetParameter(2, Value(1.0, c.upperUnits), true);
    integral->SetParameter(3, Value(c.tolerance, c.toleranceUnits), true);
    EXPECT_FALSE(integral->Build());
    ASSERT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{2000, c.number}}));
    EXPECT_EQ(DeskMessages()[0].args.at(0), FullName(integral));
  }
}

TEST_F(ScalarKindsTest, IntegralFailureOfTheQuadratureIsReported) {
  // The function cannot be evaluated inside the range.
  auto* f = Make<TestFunction>(root, nullptr, [](double x) -> double {
    if (x > 0.5) throw VeltoException();
    return x;
  });
  auto* integral = Make<ScalarIntegral>(root, "bad");
  integral->SetParameter(0, f, true);
  integral->SetParameter(1, Value(0.0), true);
  integral->SetParameter(2, Value(1.0), true);
  EXPECT_FALSE(integral->Verify());
  std::vector<std::pair<int, int>> numbers = Numbers();
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), (std::pair<int, int>{2000, 41}));
  EXPECT_EQ(DeskMessages().back().args.at(0), FullName(integral));
}

// ===================================================================================================
// ScalarListSum

struct ListSumCase {
  const char* what;
  int elements;  // scalars 1, 2, 4, 8, ... of length
  double first, last;
  bool ok;
  double sum;       // when ok
  int number;       // desk number when not ok
};

TEST_F(ScalarKindsTest, ListSumRanges) {
  const ListSumCase cases[] = {
      {"empty list, 0..0", 0, 0, 0, true, 0.0, 0},
      {"empty list, first 1", 0, 1, 0, false, 0, 89},
      {"elements 2..3 of five", 5, 2, 3, true, 2 + 4, 0},
      {"3..2 adds nothing", 5, 3, 2, true, 0.0, 0},
      {"first 1.9 starts at element 1", 5, 1.9, 2, true, 1 + 2, 0},
      {"all five", 5, 1, 5, true, 31, 0},
      {"last beyond the list", 5, 1, 6, false, 0, 89},
      {"first zero", 5, 0, 2, false, 0, 89},
      {"first negative", 5, -1, 2, false, 0, 89},
  };
  for (const ListSumCase& c : cases) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    std::vector<mvkPassport*> elements;
    for (int i = 0; i < c.elements; ++i) elements.push_back(Scalar(std::ldexp(1.0, i), kLength));
    auto* sum = Make<ScalarListSum>(root, nullptr);
    Table(sum)->Add(c.what, sum, true);
    sum->SetParameter(0, List(elements), true);
    sum->SetParameter(1, Value(c.first), true);
    sum->SetParameter(2, Value(c.last), true);
    EXPECT_EQ(sum->Build(), c.ok);
    if (c.ok) {
      EXPECT_TRUE(DeskMessages().empty());
      EXPECT_EQ(sum->GetValueField(), c.sum);
      double x = -1;
      ASSERT_TRUE(sum->GetCachedValue(&x));
      EXPECT_EQ(x, c.sum);
      if (c.elements > 0) {
        EXPECT_TRUE(sum->GetUnits()->IsSameDimension(kLength));
      }
    } else {
      ASSERT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{2000, c.number}}));
      EXPECT_EQ(DeskMessages()[0].args.at(0), FullName(sum));
    }
  }
}

TEST_F(ScalarKindsTest, ListSumElementAndNumberChecks) {
  struct Fault {
    const char* what;
    std::function<void(std::vector<mvkPassport*>&, mvkValue*&, mvkValue*&)> spoil;
    int number;
  };
  const Fault faults[] = {
      {"element of another dimension", [&](auto& e, auto&, auto&) { e[2] = Scalar(1.0, kTime); }, 86},
      {"element that is no scalar", [&](auto& e, auto&, auto&) { e[1] = Obj(112, root); }, 84},
      {"number with a dimension", [&](auto&, auto& first, auto&) { first = Value(1.0, kLength); }, 87},
  };
  for (const Fault& c : faults) {
    SCOPED_TRACE(c.what);
    GetInfoDesk()->SetTop(0);
    std::vector<mvkPassport*> elements;
    for (int i = 0; i < 4; ++i) elements.push_back(Scalar(1.0, kLength));
    mvkValue* first = Value(1.0);
    mvkValue* last = Value(3.0);
    c.spoil(elements, first, last);
    auto* sum = Make<ScalarListSum>(root, "sum");
    sum->SetParameter(0, List(elements), true);
    sum->SetParameter(1, first, true);
    sum->SetParameter(2, last, true);
    EXPECT_FALSE(sum->Verify());
    ASSERT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{2000, c.number}}));
    EXPECT_EQ(DeskMessages()[0].args.at(0), FullName(sum));
    Table(sum)->RemoveName("sum");
  }
}

TEST_F(ScalarKindsTest, ListSumMissingValues) {
  std::vector<mvkPassport*> elements = {Scalar(1.0), Scalar(2.0), Scalar(0.0, saUnits(), false)};
  auto* sum = Make<ScalarListSum>(root, "total");
  sum->SetParameter(0, List(elements), true);
  sum->SetParameter(1, Value(1.0), true);
  sum->SetParameter(2, Value(3.0), true);
  EXPECT_FALSE(sum->Verify());
  ASSERT_EQ(DeskMessages(), (std::vector<DeskEntry>{{2000, 90, {FullName(sum), "3"}}}));

  // A number without a value: 2000/88 from the check and from the computation.
  GetInfoDesk()->SetTop(0);
  sum->SetParameter(2, Scalar(0.0, saUnits(), false), true);
  EXPECT_FALSE(sum->Verify());
  double x = 0;
  EXPECT_FALSE(sum->calc_value(&x));
  EXPECT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{2000, 88}, {2000, 88}}));
  EXPECT_EQ(sum->GetDependLevel(true), 0);
}

TEST_F(ScalarKindsTest, ListSumDependsOnTheElementsInItsRange) {
  FixedScalar* a = Scalar(1.0);
  FixedScalar* b = Scalar(1.0);
  FixedScalar* c = Scalar(1.0);
  a->level = 3;
  b->level = 1;
  c->level = 2;
  auto* sum = Make<ScalarListSum>(root, nullptr);
  sum->SetParameter(0, List({a, b, c}), true);
  sum->SetParameter(1, Value(2.0), true);
  sum->SetParameter(2, Value(3.0), true);
  EXPECT_EQ(sum->GetDependLevel(true), 2);
  sum->SetParameter(0, List({}), true);
  EXPECT_EQ(sum->GetDependLevel(true), 0);
}

TEST(ScalarMakers, FactoryMakesEachKindByClassName) {
  velto::model::InstallScalarMakers();
  const std::pair<const char*, int> kinds[] = {
      {"mvkScalarDef", 2}, {"mvkScalarDist", 11}, {"ScalarIntegral", 184}, {"ScalarListSum", 318}};
  for (const auto& [name, subtype] : kinds) {
    SCOPED_TRACE(name);
    velto::model::ObjectMaker maker = velto::model::GetClassMaker(name);
    ASSERT_NE(maker, nullptr);
    mvkPassport* obj = maker(121, subtype, 0);
    EXPECT_EQ(obj->GetType(false), 121);
    EXPECT_EQ(obj->GetSubtype(), subtype);
    delete obj;
  }
}

TEST(ScalarMessages, EveryRaisedNumberHasATextInBothLanguages) {
  velto::test::UseSourceResources("ru");
  for (const char* language : {"ru", "en"}) {
    for (int number : {38, 39, 40, 41, 42, 43, 84, 86, 87, 88, 89, 90}) {
      std::string text;
      EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, 2000 + number, text, language))
          << language << " " << number;
      EXPECT_EQ(text.rfind("E20" + std::to_string(number) + ":", 0), 0u) << language << " " << number;
    }
  }
}

}  // namespace
