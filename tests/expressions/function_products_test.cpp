// The function kinds, media and small model objects the object factory makes itself: their codes and
// parameter counts, the answers they give about themselves, forwarding and ownership.
#include "ExprTestSupport.h"
#include "expressions/FunctionProducts.h"
#include "expressions/TimeFunctions.h"
#include "model/Manager.h"
#include "model/MediumProducts.h"
#include "model/OtherProducts.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/Factory.h"

#include <functional>
#include <memory>

namespace {

class FunctionProductsTest : public exprtest::ExprFixture {};

// A function of three arguments with fixed answers, as the parameter 0 of the kinds built on another
// function. It records the flag its dependency level was asked with.
class FixedFunction : public function {
 public:
  FixedFunction() : function(2, 0) {}
  short GetArgCount() override { return 3; }
  short GetDerivOrderByArg() override { return 2; }
  double GetValueMin() override { return -7.5; }
  saUnits* GetArgUnits(short i) override {
    lastUnitsIndex = i;
    return &units;
  }
  int GetDependLevel(bool flag) override {
    askedWith = flag;
    return flag ? 9 : 5;
  }
  saUnits units;
  short lastUnitsIndex = -1;
  int askedWith = -1;
};

TEST_F(FunctionProductsTest, FactoryMakesEachWithItsCodesAndParameterCount) {
  struct Case {
    int type, subtype, builtType, builtSubtype, params;
    std::function<bool(mvkPassport*)> isClass;
  };
  auto is = [](auto* typed) {
    using T = std::remove_pointer_t<decltype(typed)>;
    return [](mvkPassport* p) { return dynamic_cast<T*>(p) != nullptr; };
  };
  const Case cases[] = {
      {120, 10, 120, 10, 4, is((mvkTablePieceLine*)nullptr)},
      {120, 21, 120, 21, 2, is((mvkPieceLineF*)nullptr)},
      {120, 22, 120, 22, 1, is((mvkPieceLineF2*)nullptr)},
      {120, 25, 120, 25, 2, is((mvkTable2Function*)nullptr)},
      {120, 26, 120, 26, 2, is((LocalSmoothF*)nullptr)},
      {120, 27, 120, 27, 4, is((IntegralFunctionN*)nullptr)},
      {120, 184, 120, 184, 3, is((IntegralFunction*)nullptr)},
      {120, 266, 120, 266, 8, is((RandomFunction1*)nullptr)},
      {120, 277, 120, 277, 3, is((PeriodicFunction*)nullptr)},
      {120, 285, 120, 285, 4, is((InverseFunction*)nullptr)},
      {128, 4, 128, 4, 1, is((MediumAeroRef*)nullptr)},
      {128, 213, 128, 213, 4, is((MediumAeroBase*)nullptr)},
      {128, 214, 128, 214, 6, is((MediumAeroXYZ*)nullptr)},
      {129, 2, 129, 2, 3, is((FunctionArray*)nullptr)},
      {129, 7, 129, 2, 3, is((FunctionArray*)nullptr)},  // every subtype makes the one kind
      {123, 4, 123, 4, 1, is((StiffnessRef*)nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.subtype);
    std::unique_ptr<mvkPassport> obj(MakeModelObject(c.type, c.subtype));
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(c.isClass(obj.get()));
    EXPECT_EQ(obj->GetType(false), c.builtType);
    EXPECT_EQ(obj->GetSubtype(), c.builtSubtype);
    EXPECT_EQ(obj->GetParameterCount(), c.params);
    EXPECT_EQ(obj->GetNameIndex(), -1);
    EXPECT_EQ(obj->GetOwner(), nullptr);
    if (c.type == 120) {  // functions carry a dimensionless record of their value units
      ASSERT_NE(obj->GetUnits(), nullptr);
      EXPECT_TRUE(obj->GetUnits()->IsDimensionless());
    }
  }
  // Fresh members: no file, no table, the stiffness value 0, the medium placed at the identity.
  FunctionArray array;
  EXPECT_EQ(array.GetTable(), nullptr);
  EXPECT_TRUE(array.GetFileName().empty());
  EXPECT_EQ(array.GetFileTime(), 0);
  EXPECT_EQ(StiffnessRef().GetValue(), 0);
  EXPECT_TRUE(MediumAeroXYZ().GetPlacement().IsIdentity());
  mvkTablePieceLine table;
  EXPECT_TRUE(table.GetFileName().empty());
  EXPECT_EQ(table.GetTable(), nullptr);
  EXPECT_EQ(table.GetSpline().GetTable(), nullptr);
  EXPECT_EQ(table.GetSpline().GetColumn(), 1);
  EXPECT_EQ(table.GetSpline().GetDimension(), 1);
}

TEST_F(FunctionProductsTest, ValueRangesAndArgumentCounts) {
  IntegralFunction integral;
  IntegralFunctionN integralN;
  mvkPieceLineF2 values;
  // Integrals do not know their range beforehand: the minimum lies above the maximum.
  EXPECT_EQ(integral.GetValueMin(), 1.0);
  EXPECT_EQ(integral.GetValueMax(), 0.0);
  EXPECT_EQ(integralN.GetValueMin(), 1.0);
  EXPECT_EQ(integralN.GetValueMax(), -1.0);
  EXPECT_EQ(values.GetValueMax(), 1.0);

  mvkTablePieceLine table;
  mvkPieceLineF piece;
  RandomFunction1 random;
  PeriodicFunction periodic;
  InverseFunction inverse;
  for (function* f : std::initializer_list<function*>{&table, &piece, &random, &periodic, &inverse, &integral})
    EXPECT_EQ(f->GetArgCount(), 1) << f->GetSubtype();

  // Kinds over another function take its argument count, order and range; none without it.
  LocalSmoothF smooth;
  EXPECT_EQ(smooth.GetArgCount(), 0);
  EXPECT_EQ(integralN.GetArgCount(), 0);
  EXPECT_EQ(integralN.GetDerivOrderByArg(), 0);
  EXPECT_EQ(integral.GetArgUnits(0), nullptr);
  FixedFunction base;
  smooth.SetParameter(0, &base, false);
  integralN.SetParameter(0, &base, false);
  integral.SetParameter(0, &base, false);
  EXPECT_EQ(smooth.GetArgCount(), 3);
  EXPECT_EQ(smooth.GetValueMin(), -7.5);
  EXPECT_EQ(smooth.GetDerivOrderByArg(), 3);
  EXPECT_EQ(integralN.GetArgCount(), 3);
  EXPECT_EQ(integralN.GetDerivOrderByArg(), 3);  // one more than the integrand's
  EXPECT_EQ(integral.GetArgUnits(2), &base.units);
  EXPECT_EQ(base.lastUnitsIndex, 0);  // always the integrand's first argument
  smooth.SetParameter(0, nullptr, false);
  integralN.SetParameter(0, nullptr, false);
  integral.SetParameter(0, nullptr, false);
}

TEST_F(FunctionProductsTest, PiecewiseKindsSupplyDerivativesOnlyWhenSmoothed) {
  struct Case {
    std::uint8_t smoothing, order;
    short expected;
  };
  const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 2}, {1, 1, 3}};
  mvkTablePieceLine table;
  mvkPieceLineF piece;
  mvkTable2Function grid;
  EXPECT_EQ(table.GetDerivOrderByArg(), 0);
  EXPECT_EQ(piece.GetDerivOrderByArg(), 0);
  EXPECT_EQ(grid.GetDerivOrderByArg(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.smoothing) << "," << int(c.order));
    table.SetInterpolation(c.smoothing, c.order);
    piece.SetInterpolation(c.smoothing, c.order);
    grid.SetInterpolation(c.smoothing, c.order);
    EXPECT_EQ(table.GetDerivOrderByArg(), c.expected);
    EXPECT_EQ(piece.GetDerivOrderByArg(), c.expected);
    EXPECT_EQ(grid.GetDerivOrderByArg(), c.expected);
  }
}

TEST_F(FunctionProductsTest, OwnArgumentUnitsWhateverTheIndex) {
  mvkTablePieceLine table;
  mvkPieceLineF piece;
  RandomFunction1 random;
  auto check = [](function& f, auto& typed) {
    SCOPED_TRACE(f.GetSubtype());
    EXPECT_EQ(f.GetArgUnits(0), nullptr);
    typed.SetArgUnits(exprtest::Units(1, 0, 0, 1));  // seconds
    saUnits* u = f.GetArgUnits(0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(f.GetArgUnits(4), u);
    EXPECT_EQ(u->time, 1);
    typed.SetArgUnits(saUnits{});
    EXPECT_EQ(f.GetArgUnits(1), u);  // replaced in place
    EXPECT_TRUE(u->IsDimensionless());
  };
  check(table, table);
  check(piece, piece);
  check(random, random);
}

TEST_F(FunctionProductsTest, ReferenceFunctionDependsOnItsTargetUnlessAskedWithTheFlag) {
  RefFunction ref;
  EXPECT_EQ(ref.GetDependLevel(false), 0);
  FixedFunction base;
  ref.SetParameter(0, &base, false);
  EXPECT_EQ(ref.GetDependLevel(true), 0);
  EXPECT_EQ(base.askedWith, -1);
  EXPECT_EQ(ref.GetDependLevel(false), 5);
  EXPECT_EQ(base.askedWith, 0);
  ref.SetParameter(0, nullptr, false);
}

TEST_F(FunctionProductsTest, SplinesRewindTheirCursors) {
  SplinemvkList list;
  SplineTable table(0, 2);
  EXPECT_EQ(list.GetSource(), nullptr);
  EXPECT_EQ(table.GetColumn(), 2);
  Spline& a = list;
  Spline& b = table;
  a.Rewind();
  b.Rewind();
  EXPECT_EQ(list.GetCursor(), 0);
  EXPECT_EQ(table.GetCursor(), -1);
}

// A medium that records the arguments of every operation and answers with values made from them.
class RecordingMedium : public MediumAero {
 public:
  RecordingMedium() : MediumAero(214, 0) {}
  bool GetVelocity(const vector3& p, vector3* out) override {
    *out = vector3(p.x, 1, 0);
    return true;
  }
  bool GetVelocityRate(const vector3& p, vector3* out) override {
    *out = vector3(p.y, 2, 0);
    return true;
  }
  bool GetVelocityDerivative(int c, int k, const vector3& p, double* out) override {
    *out = 100 * c + 10 * k + p.z;
    return true;
  }
  bool GetVelocityDerivative2(int c, int k, int l, const vector3&, double* out) override {
    *out = 100 * c + 10 * k + l;
    return true;
  }
  bool GetVelocityDerivativeTime(int c, int k, const vector3&, double* out) override {
    *out = -(10 * c + k);
    return true;
  }
  mvkPassport* BaseBody() override { return this; }
  bool GetDensity(const vector3& p, double* out) override {
    *out = 1.2 + p.x;
    return true;
  }
  bool GetSecondCharacteristic(const vector3&, double* out) override {
    *out = 340;
    return true;
  }
  bool Check(bool report) override {
    checkedWith = report;
    return false;
  }
  int checkedWith = -1;
};

TEST_F(FunctionProductsTest, MediumReferenceForwardsEveryOperation) {
  RecordingMedium medium;
  MediumAeroRef ref, loop;
  const vector3 p(3, 4, 0.5);
  vector3 v;
  double x = 99;
  // Without a medium every operation refuses.
  EXPECT_FALSE(ref.GetVelocity(p, &v));
  EXPECT_FALSE(ref.GetDensity(p, &x));
  EXPECT_EQ(ref.BaseBody(), nullptr);
  EXPECT_EQ(x, 99);

  ref.SetParameter(0, &medium, false);
  ASSERT_TRUE(ref.GetVelocity(p, &v));
  EXPECT_EQ(v.x, 3);
  ASSERT_TRUE(ref.GetVelocityRate(p, &v));
  EXPECT_EQ(v.x, 4);
  ASSERT_TRUE(ref.GetVelocityDerivative(2, 1, p, &x));
  EXPECT_EQ(x, 210.5);
  ASSERT_TRUE(ref.GetVelocityDerivative2(1, 2, 0, p, &x));
  EXPECT_EQ(x, 120);
  ASSERT_TRUE(ref.GetVelocityDerivativeTime(1, 2, p, &x));
  EXPECT_EQ(x, -12);
  EXPECT_EQ(ref.BaseBody(), &medium);
  ASSERT_TRUE(ref.GetDensity(p, &x));
  EXPECT_DOUBLE_EQ(x, 4.2);
  ASSERT_TRUE(ref.GetSecondCharacteristic(p, &x));
  EXPECT_EQ(x, 340);
  EXPECT_FALSE(ref.Check(true));  // the medium's own answer
  EXPECT_EQ(medium.checkedWith, 1);

  // Through a second reference; a chain that closes on itself refuses instead of running forever.
  loop.SetParameter(0, &ref, false);
  ASSERT_TRUE(loop.GetDensity(p, &x));
  EXPECT_DOUBLE_EQ(x, 4.2);
  ref.SetParameter(0, &loop, false);
  EXPECT_FALSE(loop.GetDensity(p, &x));
  EXPECT_FALSE(ref.Check(false));
  ref.SetParameter(0, nullptr, false);
  loop.SetParameter(0, nullptr, false);
}

TEST_F(FunctionProductsTest, BaseMediumReadsItsParametersAndStandsOnTheGround) {
  MediumAeroBase medium;
  const vector3 p(1, 2, 3);
  double x = 99;
  EXPECT_FALSE(medium.GetDensity(p, &x));
  EXPECT_FALSE(medium.GetSecondCharacteristic(p, &x));
  EXPECT_EQ(x, 99);
  auto* rho = AddValue("rho", 1.225);
  auto* second = AddValue("c", 340.0);
  medium.SetParameter(0, rho, false);
  medium.SetParameter(1, second, false);
  ASSERT_TRUE(medium.GetDensity(p, &x));
  EXPECT_EQ(x, 1.225);
  rho->SetNumber(0.9);  // read afresh
  ASSERT_TRUE(medium.GetDensity(p, &x));
  EXPECT_EQ(x, 0.9);
  ASSERT_TRUE(medium.GetSecondCharacteristic(p, &x));
  EXPECT_EQ(x, 340.0);
  // A uniform flow: every derivative of the velocity components is zero.
  x = 5;
  ASSERT_TRUE(medium.GetVelocityDerivative(0, 1, p, &x));
  EXPECT_EQ(x, 0.0);
  x = 5;
  ASSERT_TRUE(medium.GetVelocityDerivative2(0, 1, 2, p, &x));
  EXPECT_EQ(x, 0.0);
  x = 5;
  ASSERT_TRUE(medium.GetVelocityDerivativeTime(2, 0, p, &x));
  EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(medium.Check(true));

  // The base body is the ground of the current project.
  project* previous = GetCurrentProject();
  {
    manager m;
    project prj(&m, false);
    SetCurrentProject(&prj);
    EXPECT_EQ(medium.BaseBody(), nullptr);
    mvkPassport ground(112, 2, 0, -1, nullptr, false);
    prj.SetGround(&ground);
    EXPECT_EQ(medium.BaseBody(), &ground);
    prj.SetGround(nullptr);
    SetCurrentProject(previous);
  }
  medium.SetParameter(0, nullptr, false);
  medium.SetParameter(1, nullptr, false);
}

}  // namespace
