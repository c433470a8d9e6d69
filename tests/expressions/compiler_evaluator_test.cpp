// The compiler's trees and errors, the evaluator's values and refusals, symbolic derivatives and units.
#include "ExprTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

using exprtest::ExprFixture;
using exprtest::Units;

class ExpressionTest : public ExprFixture {
 protected:
  void SetUp() override {
    ExprFixture::SetUp();
    for (const char* n : {"a", "b", "c", "d", "t", "u", "y"}) AddValue(n, 1.0);
  }
  double Value(const std::string& text) {
    mvkPassport* p = Compile(text);
    auto* v = dynamic_cast<mvkBaseVariable*>(p);
    EXPECT_NE(v, nullptr) << text;
    double out = NAN;
    if (auto* e = dynamic_cast<mvkExpression*>(p)) {
      e->Verify();  // prepares the flat form that the evaluation then runs
      out = e->Evaluate(e->GetTree()).value;
    } else if (v) {
      EXPECT_TRUE(v->GetCachedValue(&out));
    }
    return out;
  }
};

TEST_F(ExpressionTest, TreeShapes) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"a - b + c - d", "5(4(r0,r2),4(r1,r3))"},
      {"a / b * c / d", "7(6(7(r0,r1),r2),r3)"},  // left to right: every divisor tested as written
      {"a - -b", "5(r0,2(r1))"},
      {"t > 1 -> 5, 0", "8(16(r0,r1),r2,r3)"},
      {"t > 1 -> 1, t > 2 -> 2, 3", "8(16(r0,r1),r2,8(16(r0,r3),r4,r5))"},
      {"a > b | c > d -> 1, 0", "8(11(16(r0,r1),16(r2,r3)),r4,r5)"},
      {"!(a > b) & c <= d -> 1, 0", "8(10(9(16(r0,r1)),15(r2,r3)),r4,r5)"},
      {"(a + b) * c", "6(4(r0,r1),r2)"},
      {"a * a + a", "4(6(r0,r0),r0)"},
      {"pow(a, 2) + sin(b)", "4(30(r0,r1),19(r2))"},
  };
  for (const auto& c : cases) {
    auto* e = dynamic_cast<mvkExpression*>(Compile(c.text));
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(Dump(e->GetTree()), c.tree) << c.text;
  }
  // Two names in order of first use; a name used twice stands in the list once.
  auto* e = dynamic_cast<mvkExpression*>(Compile("b * a + b"));
  ASSERT_EQ(e->GetObjectList()->GetParameterCount(), 2);
  EXPECT_EQ(e->GetListObject(0), names["b"]);
  EXPECT_EQ(e->GetListObject(1), names["a"]);
  EXPECT_EQ(e->GetText(), "b * a + b");
}

TEST_F(ExpressionTest, PlainValuesAndReferences) {
  auto* v = dynamic_cast<mvkValue*>(Compile("3 [kg]"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetValueField(), 3);
  EXPECT_EQ(v->GetUnits()->mass, 1);
  auto* n = dynamic_cast<mvkValue*>(Compile("-3"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetValueField(), -3);
  // A literal is kept in SI; its value object answers it through the cache.
  auto* mm = dynamic_cast<mvkValue*>(Compile("-3 [mm]"));
  ASSERT_NE(mm, nullptr);
  double x = 0;
  ASSERT_TRUE(mm->GetCachedValue(&x));
  EXPECT_DOUBLE_EQ(x, -0.003);
  EXPECT_EQ(mm->GetUnits()->length, 1);
  // A named value is referenced, never changed.
  EXPECT_EQ(Compile("a"), names["a"]);  // a value object stands for itself
  AddObject("s", new mvkScalarExp());
  auto* ref = dynamic_cast<mvkScalarRef*>(Compile("s"));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetParam(0), names["s"]);
  auto* neg = dynamic_cast<mvkExpression*>(Compile("-a"));
  ASSERT_NE(neg, nullptr);
  EXPECT_EQ(static_cast<mvkValue*>(names["a"])->GetValueField(), 1.0);
}

TEST_F(ExpressionTest, CompilerErrors) {
  auto f = new mvkFunctionExpression();
  f->SetArguments(1, {saUnits{}});
  f->SetObjectNumber(5);
  AddObject("f", f);
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"t -> 5, 0", 47},
      {"t > 1", 47},
      {"(a > b)", 47},
      {"a * (b > c)", 27},
      {"(t > 1 -> 1, 0)", 27},
      {"y + sin(t > 1 -> 1, 0)", 27},
      {"t > 1 -> u > 2 -> 1, 2, 3", 7},
      {"y + pow(a)", 7},
      {"y + sin(a, y)", 27},
      {"y + sin()", 28},
      {"pow(a)", 0},
      {"sin(a, y)", 0},
      {"sin()", 0},
      {"y + zz", 17},
      {"y + f", 37},
      {"f", 0},
      {"y + #z", 32},
      {"a + * b", 28},
      {"a > b & c, 0", 48},
  };
  for (const auto& c : cases) EXPECT_EQ(CompileError(c.text), c.code) << c.text;
  int line = 0, column = 0;
  EXPECT_EQ(CompileError("a +\n  (b", 121, nullptr, &line, &column), 27);
  EXPECT_EQ(line, 2);
  // A function expression may only name objects numbered before it.
  auto* g = new mvkFunctionExpression();
  g->SetObjectNumber(3);
  AddObject("g", g);
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}};
  try {
    Compile("f(#x)", 120, &args, false, g);
    ADD_FAILURE();
  } catch (mvkErrorTF& e) {
    EXPECT_EQ(e.code, 17);
  }
  EXPECT_NE(Compile("f(#x) + 1", 120, &args), nullptr);
}

TEST_F(ExpressionTest, Values) {
  const double pi = 3.14159265358979323846;
  AddValue("pi", pi, Units(1, 0, 0, 0, 1));  // an angle, as normAngle takes
  AddValue("x0", 0.0);
  AddValue("e12", 1e-13);
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"2 + 3 * 4", 14},
      {"(2 + 3) * 4", 20},
      {"2 - 3 + 4 - 5", -2},
      {"8 / 2 * 4 / 2", 8},
      {"pow(-8, 3)", -512},
      {"pow(0, 0)", 1},
      {"pow(2, 0.5)", std::sqrt(2.0)},
      {"int(-2.7)", -2},
      {"frac(-2.7)", -2.7 - std::trunc(-2.7)},
      {"normAngle(pi)", -pi},
      {"sign(5e-13)", 0},
      {"sign(-2)", -1},
      {"abs(-2)", 2},
      {"1 + e12 == 1 -> 1, 0", 1},
      {"1 < 1 + e12 -> 1, 0", 0},
      {"1 <= 1 + e12 -> 1, 0", 1},
      {"x0 > 0 & 1 / x0 > 2 -> 1, 0", 0},
      {"x0 == 0 | 1 / x0 > 2 -> 7, 0", 7},
      {"!(2 > 1) -> 1, 0", 0},
      {"1e-7 / 1e-7 * 3 / 1e-7", 3e7},
      {"exp(1) - 2.718281828459045", 0},
      {"3 [mm] * 1000", 3},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Value(c.text), c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.text;
    EXPECT_EQ(DeskCount(), 0) << c.text;
  }
  EXPECT_TRUE(std::isinf(Value("exp(1000)")));
}

TEST_F(ExpressionTest, DomainRefusals) {
  const double pi = 3.14159265358979323846;
  AddValue("pi", pi);
  AddValue("x0", 0.0);
  struct Case {
    const char* text;
    int number;
    const char* fn;
  };
  const Case cases[] = {
      {"tg(pi / 2)", 10, "tg"},      {"tg(-pi / 2)", 10, "tg"},      {"lg(0)", 10, "lg"},
      {"ln(-1)", 10, "ln"},          {"sqrt(-1e-300)", 10, "sqrt"},  {"pow(-8, 1/3)", 10, "pow"},
      {"pow(0, -1)", 10, "pow"},     {"arcsin(1.0000001)", 10, "arcsin"}, {"arccos(-2)", 10, "arccos"},
      {"1 / x0", 9, nullptr},        {"1 / (1e-13)", 9, nullptr},
  };
  for (const auto& c : cases) {
    GetInfoDesk()->SetTop(0);
    auto* e = dynamic_cast<mvkExpression*>(Compile(c.text));
    ASSERT_NE(e, nullptr) << c.text;
    double out = 42;
    EXPECT_FALSE(e->calc_value(&out)) << c.text;
    ASSERT_EQ(DeskCount(), 1) << c.text;
    EXPECT_EQ(LastMessage().group, 2000);
    EXPECT_EQ(LastMessage().number, c.number) << c.text;
    if (c.fn) {
      EXPECT_EQ(LastMessage().args[1], c.fn);
    }
  }
  // A negative base with an exponent within the zero tolerance of an integer takes that integer.
  GetInfoDesk()->SetTop(0);
  AddValue("three", 3.0 + 1e-14);
  EXPECT_DOUBLE_EQ(Value("pow(-2, three)"), -8.0);
  EXPECT_EQ(DeskCount(), 0);
}

TEST_F(ExpressionTest, ErrorsCarryLineAndColumn) {
  struct Case {
    const char* text;
    int code, line, column;
  };
  // The place is the reader's after the token the compiler stopped at: the column after its last
  // character (reading the end of the text counts one more).
  const Case cases[] = {
      {"a +\n  (b", 27, 2, 6},
      {"a +\nb +\n  c * * d", 28, 3, 8},
      {"t -> 5, 0", 47, 1, 8},
      {"y + pow(a)", 7, 1, 11},
  };
  for (const auto& c : cases) {
    int line = 0, column = 0;
    EXPECT_EQ(CompileError(c.text, 121, nullptr, &line, &column), c.code) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(column, c.column) << c.text;
  }
}

TEST_F(ExpressionTest, MassInertiaRecords) {
  // A mass-inertia characteristic gives its record through the model's link: mass 2 at (1, 0, 0).
  auto& links = velto::expressions::GetExpressionLinks();
  const auto saved = links.massInertia;
  links.massInertia = [](mvkPassport*, MIC& out) {
    out = MIC(2.0, vector3(1, 0, 0), smatrix());
    return true;
  };
  AddObject("m1", new mvkPassport(125, 2, 0, -1, nullptr, false));
  auto record = [&](const std::string& text) {
    auto* e = dynamic_cast<mvkExpression*>(Compile(text, 125));
    EXPECT_NE(e, nullptr) << text;
    mvkTreeResult r;
    e->GetResult(r);
    return r;
  };
  const mvkTreeResult scaled = record("m1 * 3");
  EXPECT_EQ(scaled.ok, 1);
  EXPECT_EQ(scaled.kind, 1);
  EXPECT_DOUBLE_EQ(scaled.mic.mass, 6.0);
  EXPECT_DOUBLE_EQ(record("m1 + m1 / 2").mic.mass, 3.0);
  EXPECT_DOUBLE_EQ(record("-m1").mic.mass, -2.0);
  // A scalar added to a record is refused through the desk; a product of two records is a program error.
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(record("m1 + 2").ok, 0);
  EXPECT_EQ(LastMessage().group, 2000);
  EXPECT_EQ(LastMessage().number, 65);
  auto* product = dynamic_cast<mvkExpression*>(Compile("m1 * m1", 125));
  try {
    product->Evaluate(product->GetTree());
    ADD_FAILURE();
  } catch (VeltoProgException& e) {
    EXPECT_EQ(e.Text(), "mvkTreeResult:operator*(mvkTreeResult)");
  }
  // A record is no scalar value: its expression verifies as a record and refuses calc_value's scalar.
  auto* e = dynamic_cast<mvkExpression*>(Compile("m1 * 2", 125));
  ASSERT_TRUE(e->Verify());
  EXPECT_EQ(e->GetValueKind(), 1);
  EXPECT_EQ(e->GetUnits(), nullptr);
  links.massInertia = saved;
}

TEST_F(ExpressionTest, GeometricFunctionsTakeTheirObjectsFromTheModel) {
  // The model's answers: coordinates of a point P = (1, 2, 3) in its assembly, of P in the frame of node
  // N (shifted by (1, 1, 1)), and distances between nodes and points.
  auto& links = velto::expressions::GetExpressionLinks();
  const auto saved = links;
  mvkPassport* P = new mvkPassport(111, 2, 0, -1, nullptr, false);
  mvkPassport* N = new mvkPassport(109, 2, 0, -1, nullptr, false);
  AddObject("P", P);
  AddObject("N", N);
  links.worldCoordinates = [&](mvkPassport* obj, mvkPassport*, double xyz[3]) {
    if (obj != P) return false;
    xyz[0] = 1, xyz[1] = 2, xyz[2] = 3;
    return true;
  };
  links.localCoordinates = [&](mvkPassport* frame, mvkPassport* obj, double xyz[3]) {
    if (frame != N || obj != P) return false;
    xyz[0] = 0, xyz[1] = 1, xyz[2] = 2;
    return true;
  };
  links.distance = [&](mvkPassport* a, mvkPassport* b, double* d) {
    *d = (a == b) ? 0.0 : std::sqrt(3.0);
    return true;
  };
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"worldX(P) + 0 [m]", 1}, {"worldY(P) + 0 [m]", 2},       {"worldZ(P) + 0 [m]", 3},
      {"localX(N, P) + 0 [m]", 0}, {"localY(N, P) + 0 [m]", 1}, {"localZ(N, P) + 0 [m]", 2},
      {"distancePP(N, P) + 0 [m]", std::sqrt(3.0)},
  };
  for (const auto& c : cases) {
    auto* e = dynamic_cast<mvkExpression*>(Compile(c.text));
    ASSERT_NE(e, nullptr) << c.text;
    ASSERT_TRUE(e->Verify()) << c.text;  // a length
    double v = -1;
    ASSERT_TRUE(e->calc_value(&v)) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  // Objects of the wrong kind are refused at verification (2000/82, 2000/83).
  GetInfoDesk()->SetTop(0);
  auto* wrong = dynamic_cast<mvkExpression*>(Compile("localX(P, N) + 0 [m]"));
  EXPECT_FALSE(wrong->Verify());
  EXPECT_EQ(LastMessage().number, 82);
  AddValue("s", 1.0);
  auto* dist = dynamic_cast<mvkExpression*>(Compile("distancePP(N, s) + 0 [m]"));
  EXPECT_FALSE(dist->Verify());
  EXPECT_EQ(LastMessage().number, 83);
  // isAvailable follows the definition of the object.
  auto* avail = dynamic_cast<mvkExpression*>(Compile("isAvailable(s) + 0"));
  ASSERT_TRUE(avail->Verify());
  double v = -1;
  ASSERT_TRUE(avail->calc_value(&v));
  EXPECT_EQ(v, names["s"]->IsDefined() ? 1.0 : 0.0);
  links = saved;
}

TEST_F(ExpressionTest, EvaluationFollowsReplacedObjects) {
  // A verified expression answers for the object its list holds now, also after the list changed.
  auto* e = dynamic_cast<mvkExpression*>(Compile("a * 2 + u"));
  ASSERT_TRUE(e->Verify());
  static_cast<mvkValue*>(names["u"])->SetNumber(10);
  auto* other = AddValue("other", 100.0);
  e->GetObjectList()->SetParameter(0, other, false);
  auto* f = dynamic_cast<mvkExpression*>(Compile("a * 2 + u"));
  EXPECT_DOUBLE_EQ(e->Evaluate(e->GetTree()).value, 100 * 2 + 10);
  EXPECT_DOUBLE_EQ(f->Evaluate(f->GetTree()).value, 1 * 2 + 10);
}

TEST_F(ExpressionTest, FlatEvaluationMatchesTheTreeWalk) {
  // The verified form of a formula is evaluated without walking the tree; a copy of the tree (which has
  // no flat form) is walked. Both must give the same numbers and the same refusals.
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* inner = CompileFunction("#x * #y - 1", args);
  ASSERT_TRUE(inner->Verify());
  names["g"] = inner;
  AddValue("two", 2);
  const char* formulas[] = {
      "sin(#x) * #y + cos(#x * #y) / (1 + #x * #x) - exp(-#y) * 2 + sqrt(#x * #x + 3) * ln(#y * #y + 2) - #x",
      "#x > 0 & #y / #x > 2 -> pow(#x, 3), #y < 0 | !(#x < -1) -> -#y, 7",
      "#x - #y + a - #x / #y * b / 3 + pow(#y, 2) * g(#x, #y) + _Di(g(#x, #y), two) * abs(#x)",
      "tg(#x) + arcsin(#y / 10) + arccos(#y / 10) + arctg(#x) + lg(#x * #x + 1) + sign(#x) + int(#y) + frac(#x)",
  };
  const double points[][2] = {{0.7, 0.3}, {-1.5, 2.5}, {3.0, -0.25}, {0.0, 4.0}, {-0.5, -2.0}, {1.0, 0.0}};
  for (const char* text : formulas) {
    auto* f = CompileFunction(text, args);
    ASSERT_TRUE(f->Verify()) << text;
    std::unique_ptr<mvkTreeExpr> copy(f->GetTree()->CopyTree());
    for (const auto& p : points) {
      GetInfoDesk()->SetTop(0);
      double flat = 0, walked = 0;
      int flatMessage = -1, walkedMessage = -1;
      try {
        flat = f->Function(p[0], p[1], 0, 0, 0);
      } catch (VeltoException&) {
        flatMessage = LastMessage().number;
      }
      try {
        walked = f->Evaluate(copy.get(), p[0], p[1]).value;
      } catch (VeltoException&) {
        walkedMessage = LastMessage().number;
      }
      EXPECT_EQ(flatMessage, walkedMessage) << text << " at " << p[0] << "," << p[1];
      if (flatMessage < 0) {
        EXPECT_EQ(flat, walked) << text << " at " << p[0] << "," << p[1];
      }
    }
  }
  // Of two refusals the one the walk meets first is reported: the second operand of a sum comes first.
  GetInfoDesk()->SetTop(0);
  auto* both = dynamic_cast<mvkExpression*>(Compile("lg(-1) + sqrt(-1)"));
  double out = 0;
  EXPECT_FALSE(both->calc_value(&out));
  ASSERT_EQ(DeskCount(), 1);
  EXPECT_EQ(LastMessage().args[1], "sqrt");
  // A formula nested deeper than the flat form's stack is walked.
  std::string deep = "1";
  for (int i = 0; i < 80; ++i) deep = "1 + (" + deep + ")";
  EXPECT_EQ(Value(deep), 81);
}

// Random formulas of arguments, numbers, value objects, a function call, arithmetic, built-in functions and
// conditions: the flat form and the walk of a copy of the tree give the same bits or the same refusal, for
// the value and for the first derivative.
class RandomFormula {
 public:
  explicit RandomFormula(unsigned seed) : random_(seed) {}
  std::string Text() {
    if (Pick(6) == 0) return Condition() + " -> " + Sum(3) + ", " + Sum(3);
    return Sum(4);
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string Leaf() {
    static const char* leaves[] = {"#x", "#y", "#x", "#y", "0", "1", "2", "0.5", "3.25", "1e-12", "a", "p", "g(#x, #y)"};
    return leaves[Pick(13)];
  }
  std::string Sum(int depth) {
    if (depth <= 0 || Pick(5) == 0) return Leaf();
    static const char* functions[] = {"sin", "cos", "tg", "arcsin", "arccos", "arctg", "exp", "lg",
                                      "ln",  "sqrt", "sign", "int", "frac", "abs"};
    switch (Pick(9)) {
      case 0: return Sum(depth - 1) + " + " + Sum(depth - 1);
      case 1: return Sum(depth - 1) + " - " + Sum(depth - 1);
      case 2: return "(" + Sum(depth - 1) + ") * (" + Sum(depth - 1) + ")";
      case 3: return "(" + Sum(depth - 1) + ") / (" + Sum(depth - 1) + ")";
      case 4: return "pow(" + Sum(depth - 1) + ", " + Sum(depth - 1) + ")";
      case 5: return "-" + Leaf();
      case 6: return "(" + Sum(depth - 1) + ")";
      default: return std::string(functions[Pick(14)]) + "(" + Sum(depth - 1) + ")";
    }
  }
  std::string Condition() {
    static const char* relations[] = {" < ", " <= ", " > ", " >= ", " == ", " != "};
    const std::string c = Sum(2) + relations[Pick(6)] + Sum(2);
    switch (Pick(4)) {
      case 0: return c + " & " + Sum(1) + relations[Pick(6)] + Sum(1);
      case 1: return c + " | " + Sum(1) + relations[Pick(6)] + Sum(1);
      case 2: return "!(" + c + ")";
      default: return c;
    }
  }
  std::mt19937 random_;
};

TEST_F(ExpressionTest, FlatEvaluationMatchesTheTreeWalkOnRandomFormulas) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* inner = CompileFunction("#x * #y - 1", args);
  ASSERT_TRUE(inner->Verify());
  names["g"] = inner;
  AddValue("p", 0.25);
  const double points[][2] = {{0.7, 0.3}, {-1.5, 2.5}, {0.0, -0.25}};
  // The value (or the refusal's desk message) of an evaluation.
  struct Outcome {
    double value = 0;
    int message = -1;
  };
  auto outcome = [&](const auto& evaluate) {
    Outcome o;
    GetInfoDesk()->SetTop(0);
    try {
      o.value = evaluate();
    } catch (VeltoException&) {
      o.message = DeskCount() > 0 ? LastMessage().number : 0;
    }
    return o;
  };
  auto same = [](const Outcome& a, const Outcome& b) {
    return a.message == b.message && (a.message >= 0 || std::memcmp(&a.value, &b.value, sizeof(double)) == 0);
  };
  RandomFormula formulas(2024);
  int compared = 0, refused = 0, derivatives = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string text = formulas.Text();
    const std::size_t mark = owned.size();
    mvkFunctionExpression* f = nullptr;
    try {
      f = dynamic_cast<mvkFunctionExpression*>(Compile(text, 120, &args));
    } catch (mvkErrorTF&) {
    }
    ASSERT_NE(f, nullptr) << text;
    ASSERT_TRUE(f->Verify()) << text;
    std::unique_ptr<mvkTreeExpr> copy(f->GetTree()->CopyTree());
    for (const auto& pt : points) {
      const Outcome flat = outcome([&] { return f->Function(pt[0], pt[1], 0, 0, 0); });
      const Outcome walked = outcome([&] { return f->Evaluate(copy.get(), pt[0], pt[1]).value; });
      ASSERT_TRUE(same(flat, walked)) << text << " at " << pt[0] << ", " << pt[1] << ": " << flat.value << " ("
                                      << flat.message << ") against " << walked.value << " (" << walked.message << ")";
      ++compared;
      refused += flat.message >= 0;
      if (f->GetDerivOrderByArg() < 1) continue;
      const Outcome flatD = outcome([&] { return f->dFunction(0, pt[0], pt[1], 0, 0, 0); });
      const mvkTreeExpr* d = f->GetDerivativeTree(1, 0);
      if (!d) continue;
      std::unique_ptr<mvkTreeExpr> dCopy(d->CopyTree());
      const Outcome walkedD = outcome([&] { return f->Evaluate(dCopy.get(), pt[0], pt[1]).value; });
      ASSERT_TRUE(same(flatD, walkedD)) << "d/dx " << text << " at " << pt[0] << ", " << pt[1] << ": " << flatD.value
                                        << " (" << flatD.message << ") against " << walkedD.value << " ("
                                        << walkedD.message << ")";
      ++derivatives;
    }
    for (std::size_t i = owned.size(); i > mark; --i) delete owned[i - 1];
    owned.resize(mark);
  }
  // The formulas exercised refusals as well as values, and derivatives.
  EXPECT_GT(refused, compared / 20);
  EXPECT_LT(refused, compared / 2);
  EXPECT_GT(derivatives, compared / 4);
}

// A derivative asked for right after the value at the same arguments reuses what the value computed;
// it must not when the arguments, a value object or the outcome of the value differ.
TEST_F(ExpressionTest, DerivativeAfterTheValueAtTheSameArguments) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  AddValue("k", 3);
  auto* f = CompileFunction("k * sin(#x * #y) + cos(#x * #y) / (#x + 2) + sqrt(#y)", args);
  ASSERT_TRUE(f->Verify());
  auto* k = static_cast<mvkValue*>(names["k"]);
  // The reference: the walk of a copy of the derivative tree.
  f->dFunction(0, 1, 1, 0, 0, 0);
  std::unique_ptr<mvkTreeExpr> derivative(f->GetDerivativeTree(1, 0)->CopyTree());
  auto walked = [&](double x, double y) { return f->Evaluate(derivative.get(), x, y).value; };
  struct Case {
    const char* what;
    double valueAt[2], derivativeAt[2];
    double newK;
  };
  const Case cases[] = {
      {"same point", {0.7, 0.3}, {0.7, 0.3}, 3},
      {"other first argument", {0.7, 0.3}, {0.8, 0.3}, 3},
      {"other second argument", {0.7, 0.3}, {0.7, 0.4}, 3},
      {"value object changed", {0.7, 0.3}, {0.7, 0.3}, 5},
      {"value refused", {0.7, -1.0}, {0.7, -1.0}, 3},
  };
  for (const Case& c : cases) {
    k->SetNumber(3);
    // Twice: the first derivative makes the combined form, the second one reuses it.
    for (int round = 0; round < 2; ++round) {
      bool valueRefused = false;
      try {
        f->Function(c.valueAt[0], c.valueAt[1], 0, 0, 0);
      } catch (VeltoException&) {
        valueRefused = true;
      }
      EXPECT_EQ(valueRefused, c.valueAt[1] < 0) << c.what;
      k->SetNumber(c.newK);
      const double d = f->dFunction(0, c.derivativeAt[0], c.derivativeAt[1], 0, 0, 0);
      EXPECT_EQ(d, walked(c.derivativeAt[0], c.derivativeAt[1])) << c.what << " round " << round;
      k->SetNumber(3);
    }
  }
}

TEST_F(ExpressionTest, ConstantCaching) {
  auto* e = dynamic_cast<mvkExpression*>(Compile("a * 2 + 1"));
  ASSERT_TRUE(e->Verify());
  double v = 0;
  EXPECT_TRUE(e->calc_value(&v));
  EXPECT_EQ(v, 3);
  static_cast<mvkValue*>(names["a"])->SetNumber(5);
  EXPECT_TRUE(e->calc_value(&v));
  EXPECT_EQ(v, 3);  // cached until verified again
  ASSERT_TRUE(e->Verify());
  EXPECT_TRUE(e->calc_value(&v));
  EXPECT_EQ(v, 11);
}

// ----- Function expressions and derivatives -----

struct Formula {
  const char* text;
  std::function<double(double, double)> f, fx, fy, fxx, fxy, fyy, fxxx, fxxy, fxyy;
};

TEST_F(ExpressionTest, DerivativesAgainstAnalytic) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  using std::cos, std::sin, std::exp, std::log, std::sqrt, std::pow, std::atan, std::tan;
  const double ln10 = std::log(10.0);
  const Formula table[] = {
      {"sin(#x) * cos(#y)", [](double x, double y) { return sin(x) * cos(y); },
       [](double x, double y) { return cos(x) * cos(y); }, [](double x, double y) { return -sin(x) * sin(y); },
       [](double x, double y) { return -sin(x) * cos(y); }, [](double x, double y) { return -cos(x) * sin(y); },
       [](double x, double y) { return -sin(x) * cos(y); }, [](double x, double y) { return -cos(x) * cos(y); },
       [](double x, double y) { return sin(x) * sin(y); }, [](double x, double y) { return -cos(x) * cos(y); }},
      {"exp(#x * #y)", [](double x, double y) { return exp(x * y); },
       [](double x, double y) { return y * exp(x * y); }, [](double x, double y) { return x * exp(x * y); },
       [](double x, double y) { return y * y * exp(x * y); },
       [](double x, double y) { return (1 + x * y) * exp(x * y); },
       [](double x, double y) { return x * x * exp(x * y); },
       [](double x, double y) { return y * y * y * exp(x * y); },
       [](double x, double y) { return (2 * y + x * y * y) * exp(x * y); },
       [](double x, double y) { return (2 * x + x * x * y) * exp(x * y); }},
      {"ln(#x) / #y", [](double x, double y) { return log(x) / y; }, [](double x, double y) { return 1 / (x * y); },
       [](double x, double y) { return -log(x) / (y * y); }, [](double x, double y) { return -1 / (x * x * y); },
       [](double x, double y) { return -1 / (x * y * y); },
       [](double x, double y) { return 2 * log(x) / (y * y * y); },
       [](double x, double y) { return 2 / (x * x * x * y); }, [](double x, double y) { return 1 / (x * x * y * y); },
       [](double x, double y) { return 2 / (x * y * y * y); }},
      {"pow(#x, #y)", [](double x, double y) { return pow(x, y); },
       [](double x, double y) { return y * pow(x, y - 1); }, [](double x, double y) { return pow(x, y) * log(x); },
       [](double x, double y) { return y * (y - 1) * pow(x, y - 2); },
       [](double x, double y) { return pow(x, y - 1) * (1 + y * log(x)); },
       [](double x, double y) { return pow(x, y) * log(x) * log(x); },
       [](double x, double y) { return y * (y - 1) * (y - 2) * pow(x, y - 3); },
       [](double x, double y) { return pow(x, y - 2) * ((2 * y - 1) + y * (y - 1) * log(x)); },
       [](double x, double y) { return pow(x, y - 1) * log(x) * (2 + y * log(x)); }},
      {"sqrt(#x) * lg(#y) + arctg(#x)",
       [=](double x, double y) { return sqrt(x) * log(y) / ln10 + atan(x); },
       [=](double x, double y) { return 0.5 / sqrt(x) * log(y) / ln10 + 1 / (1 + x * x); },
       [=](double x, double y) { return sqrt(x) / (y * ln10); },
       [=](double x, double y) { return -0.25 * pow(x, -1.5) * log(y) / ln10 - 2 * x / pow(1 + x * x, 2); },
       [=](double x, double y) { return 0.5 / sqrt(x) / (y * ln10); },
       [=](double x, double y) { return -sqrt(x) / (y * y * ln10); },
       [=](double x, double y) {
         return 0.375 * pow(x, -2.5) * log(y) / ln10 + (6 * x * x - 2) / pow(1 + x * x, 3);
       },
       [=](double x, double y) { return -0.25 * pow(x, -1.5) / (y * ln10); },
       [=](double x, double y) { return -0.5 / sqrt(x) / (y * y * ln10); }},
      {"tg(#x) + arcsin(#y) - 3 * pow(#x, 3)",
       [](double x, double y) { return tan(x) + std::asin(y) - 3 * x * x * x; },
       [](double x, double) { return 1 / (cos(x) * cos(x)) - 9 * x * x; },
       [](double, double y) { return 1 / sqrt(1 - y * y); },
       [](double x, double) { return 2 * tan(x) / (cos(x) * cos(x)) - 18 * x; },
       [](double, double) { return 0.0; }, [](double, double y) { return y / pow(1 - y * y, 1.5); },
       [](double x, double) { return (2 + 4 * sin(x) * sin(x)) / pow(cos(x), 4) - 18; },
       [](double, double) { return 0.0; }, [](double, double) { return 0.0; }},
  };
  const double points[][2] = {{0.7, 0.3}, {1.3, 0.6}, {2.1, -0.4}};
  for (const auto& fm : table) {
    auto* f = CompileFunction(fm.text, args);
    ASSERT_TRUE(f->Verify()) << fm.text;
    EXPECT_EQ(f->GetDerivOrderByArg(), 3);
    for (const auto& p : points) {
      const double x = p[0], y = p[1];
      const std::string text = fm.text;
      const bool needsPositiveY = text.find("ln") != std::string::npos || text.find("lg") != std::string::npos;
      if (needsPositiveY && y <= 0) continue;
      auto near = [&](double got, double want, const char* what) {
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << fm.text << " " << what << " at " << x << "," << y;
      };
      near(f->Function(x, y, 0, 0, 0), fm.f(x, y), "f");
      near(f->dFunction(0, x, y, 0, 0, 0), fm.fx(x, y), "fx");
      near(f->dFunction(1, x, y, 0, 0, 0), fm.fy(x, y), "fy");
      near(f->ddFunction(0, x, y, 0, 0, 0), fm.fxx(x, y), "fxx");
      near(f->ddFunctionMixed(0, 1, x, y, 0, 0, 0), fm.fxy(x, y), "fxy");
      near(f->ddFunctionMixed(1, 0, x, y, 0, 0, 0), fm.fxy(x, y), "fyx");
      near(f->ddFunction(1, x, y, 0, 0, 0), fm.fyy(x, y), "fyy");
      near(f->dddFunction(0, 0, 0, x, y, 0, 0, 0), fm.fxxx(x, y), "fxxx");
      near(f->dddFunction(0, 1, 0, x, y, 0, 0, 0), fm.fxxy(x, y), "fxxy");
      near(f->dddFunction(1, 0, 1, x, y, 0, 0, 0), fm.fxyy(x, y), "fxyy");
      // Central differences of the value and of the first derivative.
      const double h = 1e-5;
      EXPECT_NEAR(f->dFunction(0, x, y, 0, 0, 0),
                  (f->Function(x + h, y, 0, 0, 0) - f->Function(x - h, y, 0, 0, 0)) / (2 * h),
                  1e-6 * std::max(1.0, std::fabs(fm.fx(x, y))));
      EXPECT_NEAR(f->ddFunctionMixed(1, 0, x, y, 0, 0, 0),
                  (f->dFunction(0, x, y + h, 0, 0, 0) - f->dFunction(0, x, y - h, 0, 0, 0)) / (2 * h),
                  1e-6 * std::max(1.0, std::fabs(fm.fxy(x, y))));
    }
  }
}

// Quotient-rule derivatives divide by the divisor itself, so that they are refused only where it is
// zero, not where one of its powers falls below the zero threshold. Analytic derivatives of 1/x and tg x.
TEST_F(ExpressionTest, DerivativesOfQuotientsNearSmallDivisors) {
  const std::vector<ExpressionArgument> one = {{"x", saUnits{}}};
  auto* inv = CompileFunction("1 / #x", one);
  ASSERT_TRUE(inv->Verify());
  for (double x : {9e-4, 1e-5, -3e-6}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(inv->dFunction(0, x, 0, 0, 0, 0), -1 / (x * x), 1e-13 / (x * x));
    EXPECT_NEAR(inv->ddFunction(0, x, 0, 0, 0, 0), 2 / (x * x * x), 1e-13 * std::fabs(2 / (x * x * x)));
    EXPECT_NEAR(inv->dddFunction(0, 0, 0, x, 0, 0, 0, 0), -6 / (x * x * x * x), 1e-13 * 6 / (x * x * x * x));
  }
  // A divisor below the threshold is still refused.
  EXPECT_THROW(inv->ddFunction(0, 1e-13, 0, 0, 0, 0), VeltoException);
  auto* tg = CompileFunction("tg(#x)", one);
  ASSERT_TRUE(tg->Verify());
  const double x = std::acos(-1.0) / 2 - 1e-7, c = std::cos(x);
  EXPECT_NEAR(tg->dFunction(0, x, 0, 0, 0, 0), 1 / (c * c), 1e-9 / (c * c));
  EXPECT_NEAR(tg->ddFunction(0, x, 0, 0, 0, 0), 2 * std::tan(x) / (c * c), 1e-9 * std::fabs(2 * std::tan(x) / (c * c)));
}

TEST_F(ExpressionTest, DerivativeStructureAndSlots) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* sq = CompileFunction("#x * #x", args);
  ASSERT_TRUE(sq->Verify());
  std::unique_ptr<mvkTreeExpr> d(sq->Differentiate(sq->GetTree(), 0));
  EXPECT_EQ(Dump(d.get()), "4(a0,a0)");
  auto* three = CompileFunction("3 * #y", args);
  d.reset(three->Differentiate(three->GetTree(), 0));
  EXPECT_EQ(Dump(d.get()), "48");
  // No product by 1 and no quotient by 1: pow(x, 3)' = pow(x, 3 - 1) · 3; (1 / cos x)'' has no 1 · d.
  auto* power = CompileFunction("pow(#x, 3)", args);
  d.reset(power->Differentiate(power->GetTree(), 0));
  EXPECT_EQ(Dump(d.get()), "6(30(a0,5(r0,49)),r0)");
  auto* secant = CompileFunction("1 / cos(#x)", args);
  d.reset(secant->Differentiate(secant->GetTree(), 0));
  std::unique_ptr<mvkTreeExpr> dd(secant->Differentiate(d.get(), 0));
  const std::string second = Dump(dd.get());
  EXPECT_EQ(second.find("6(49,"), std::string::npos) << second;
  EXPECT_EQ(second.find(",49)"), std::string::npos) << second;

  auto* inner = CompileFunction("#x * #y", args);
  ASSERT_TRUE(inner->Verify());
  names["f"] = inner;
  auto* call = CompileFunction("f(#x, 2)", args);
  ASSERT_TRUE(call->Verify());
  d.reset(call->Differentiate(call->GetTree(), 0));
  EXPECT_EQ(Dump(d.get()), "35#0(46#0(a0,r1))");
  EXPECT_DOUBLE_EQ(call->dFunction(0, 5, 0, 0, 0, 0), 2.0);
  // f(#y, #x * #x): d/dx = ∂f/∂x2 · 2x = #y · 2x.
  auto* chain = CompileFunction("f(#y, #x * #x)", args);
  ASSERT_TRUE(chain->Verify());
  EXPECT_DOUBLE_EQ(chain->dFunction(0, 3, 4, 0, 0, 0), 4 * 2 * 3);
  EXPECT_DOUBLE_EQ(chain->ddFunction(0, 3, 4, 0, 0, 0), 4 * 2);

  EXPECT_EQ(mvkExpression::ThirdOrderSlot(2, 1, 1), 16);
  EXPECT_EQ(mvkExpression::ThirdOrderSlot(4, 0, 0), 10);
  EXPECT_EQ(mvkExpression::ThirdOrderSlot(4, 4, 4), 34);
  EXPECT_EQ(mvkExpression::ThirdOrderSlot(0, 0, 0), 0);
  auto* cube = CompileFunction("#x * #y * #y", args);
  ASSERT_TRUE(cube->Verify());
  EXPECT_DOUBLE_EQ(cube->dddFunction(0, 1, 1, 1, 1, 0, 0, 0), 2.0);
  EXPECT_NE(cube->GetDerivativeTree(3, mvkExpression::ThirdOrderSlot(1, 1, 0)), nullptr);
  EXPECT_DOUBLE_EQ(cube->dddFunction(1, 0, 1, 1, 1, 0, 0, 0), 2.0);  // the same slot

  // _D over a subtree of arguments, and over a call.
  const std::vector<ExpressionArgument> one = {{"x", saUnits{}}};
  auto* dcube = CompileFunction("_D(#x * #x * #x)", one);
  ASSERT_TRUE(dcube->Verify());
  EXPECT_DOUBLE_EQ(dcube->Function(2, 0, 0, 0, 0), 12);
  EXPECT_DOUBLE_EQ(dcube->dFunction(0, 2, 0, 0, 0, 0), 12);
  auto* dnode = CompileFunction("_Di(f(#x, #y), 2) * #x", args);  // ∂f/∂y = x
  ASSERT_TRUE(dnode->Verify());
  EXPECT_DOUBLE_EQ(dnode->Function(2, 7, 0, 0, 0), 4);
  EXPECT_DOUBLE_EQ(dnode->dFunction(0, 2, 7, 0, 0, 0), 4);
  // "_D" of a function of two arguments is refused at verification.
  auto* several = CompileFunction("_D(#x * #y)", args);
  EXPECT_FALSE(several->Verify());
}

TEST_F(ExpressionTest, NonDifferentiableFormulas) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* f = CompileFunction("abs(#x) + #y", args);
  ASSERT_TRUE(f->Verify());
  EXPECT_EQ(f->GetDerivOrderByArg(), 0);
  EXPECT_THROW(f->dFunction(0, 1, 1, 0, 0, 0), VeltoProgException);
  EXPECT_THROW(f->ddFunctionMixed(0, 1, 1, 1, 0, 0, 0), VeltoException);
  std::unique_ptr<mvkTreeExpr> none;
  EXPECT_THROW(none.reset(f->Differentiate(f->GetTree(), 0)), VeltoProgException);
  auto* cond = CompileFunction("#x > 0 -> #x, 0", args);
  ASSERT_TRUE(cond->Verify());
  EXPECT_EQ(cond->GetDerivOrderByArg(), 0);
  // Geometric functions and isAvailable take object references: their derivative is 0.
  AddValue("v", 2.0);
  auto* avail = CompileFunction("#x * isAvailable(v) + #x * worldX(v)", args);
  std::unique_ptr<mvkTreeExpr> d(avail->Differentiate(avail->GetTree(), 0));
  EXPECT_EQ(Dump(d.get()), "4(44(r0),37(r0))");
  avail->Verify();  // refused: a value is no node, point or vector (2000/82)
  EXPECT_EQ(LastMessage().number, 82);
  EXPECT_EQ(avail->GetDerivOrderByArg(), 3);
  // Without geometry the derivative's worldX is refused through the desk, never a program error.
  double out = 0;
  EXPECT_FALSE(avail->Derivative(&out, 0, 1, 0));
  EXPECT_EQ(LastMessage().number, 20);
}

TEST_F(ExpressionTest, FunctionExpressionFacts) {
  const std::vector<ExpressionArgument> args = {{"x", Units(1, 0, 1, 0)}, {"y", Units(1, 0, 0, 1)}};
  auto* f = CompileFunction("#x * #y", args);
  ASSERT_TRUE(f->Verify());
  EXPECT_EQ(f->GetUnits()->length, 1);
  EXPECT_EQ(f->GetUnits()->time, 1);
  EXPECT_EQ(f->GetArgCount(), 2);
  EXPECT_EQ(f->GetDerivOrderByArg(), 3);
  EXPECT_DOUBLE_EQ(f->dFunction(1, 2, 3, 0, 0, 0), 2);

  auto* g = CompileFunction("#x + 1 [m]", args);
  EXPECT_FALSE(g->MarkUsedArguments());
  EXPECT_TRUE(g->IsArgumentUsed(0));
  EXPECT_FALSE(g->IsArgumentUsed(1));

  const std::vector<ExpressionArgument> six(6, ExpressionArgument{"a", saUnits{}});
  auto* h = new mvkFunctionExpression();
  AddObject("h6", h);
  h->SetArguments(6, std::vector<saUnits>(6));
  EXPECT_FALSE(h->Verify());
  EXPECT_EQ(LastMessage().number, 11);

  // Redefinition keeps the object and adds two history entries with the old text.
  const std::vector<ExpressionArgument> one = {{"x", saUnits{}}};
  auto* r = CompileFunction("#x + 1", one);
  Compile("#x + 2", 120, &one, false, r);
  EXPECT_EQ(r->GetHistoryCount(), 2);
  EXPECT_NE(dynamic_cast<mvkFunctionExpression*>(r->GetHistoryEntry(0)), nullptr);
  EXPECT_EQ(r->GetHistoryEntry(0)->GetText(), "#x + 1");
  EXPECT_EQ(r->GetHistoryEntry(1)->GetText(), "#x + 1");
  EXPECT_DOUBLE_EQ(r->Function(1, 0, 0, 0, 0), 3);
}

TEST_F(ExpressionTest, UnitDerivation) {
  AddValue("len", 2.0, Units(1, 0, 1, 0));
  AddValue("tim", 2.0, Units(1, 0, 0, 1));
  AddValue("area", 4.0, Units(1, 0, 2, 0));
  AddValue("ang", 1.0, Units(1, 0, 0, 0, 1));
  struct Case {
    const char* text;
    int group, number;
    const char* arg2;
  };
  const Case cases[] = {
      {"sin(len) + 0", 2000, 6, "sin"},
      {"len + tim", 5500, 12, nullptr},
      {"sqrt(len) + 0", 2000, 7, nullptr},
      {"normAngle(len) + 0", 2000, 6, "normAngle"},
      {"len > 1 [m] -> len, tim", 2000, 8, nullptr},
      {"len > tim -> 1, 0", 2000, 8, nullptr},
  };
  for (const auto& c : cases) {
    GetInfoDesk()->SetTop(0);
    auto* e = dynamic_cast<mvkExpression*>(Compile(c.text));
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_FALSE(e->Verify()) << c.text;
    ASSERT_GE(DeskCount(), 1) << c.text;
    EXPECT_EQ(LastMessage().group, c.group) << c.text;
    EXPECT_EQ(LastMessage().number, c.number) << c.text;
    if (c.arg2) {
      EXPECT_EQ(LastMessage().args[1], c.arg2) << c.text;
    }
    // A formula whose check failed gives no value: the evaluation fails with the check's message.
    GetInfoDesk()->SetTop(0);
    double out = 42;
    EXPECT_FALSE(e->calc_value(&out)) << c.text;
    ASSERT_GE(DeskCount(), 1) << c.text;
    EXPECT_EQ(LastMessage().group, c.group) << c.text;
    EXPECT_EQ(LastMessage().number, c.number) << c.text;
    mvkTreeResult r;
    e->GetResult(r);
    EXPECT_EQ(r.ok, 0) << c.text;
  }
  {  // 1 [m] + 1 [s] used to evaluate to 2; once recompiled correctly it has a value again
    GetInfoDesk()->SetTop(0);
    auto* e = dynamic_cast<mvkExpression*>(Compile("1 [m] + 1 [s]"));
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->Verify());
    double out = 42;
    EXPECT_FALSE(e->calc_value(&out));
    EXPECT_EQ(LastMessage().number, 12);
    auto* f = CompileFunction("#x + 1 [s]", {{"x", Units(1, 0, 1, 0)}});
    EXPECT_FALSE(f->Verify());
    EXPECT_THROW(f->Function(1, 0, 0, 0, 0), VeltoException);
    auto* g = CompileFunction("#x + 1 [m]", {{"x", Units(1, 0, 1, 0)}});
    ASSERT_TRUE(g->Verify());
    EXPECT_EQ(g->Function(1, 0, 0, 0, 0), 2.0);
  }
  GetInfoDesk()->SetTop(0);
  auto* root = dynamic_cast<mvkExpression*>(Compile("sqrt(area) + 0 [m]"));
  ASSERT_TRUE(root->Verify());
  EXPECT_EQ(root->GetUnits()->length, 1);
  auto* angle = dynamic_cast<mvkExpression*>(Compile("normAngle(ang) + sin(ang) * 0 [rad]"));
  ASSERT_TRUE(angle->Verify());
  EXPECT_EQ(angle->GetUnits()->angle, 1);

  // A call with an argument of the wrong units names the function.
  const std::vector<ExpressionArgument> args = {{"x", Units(1, 0, 1, 0)}};
  auto* f = CompileFunction("#x * 2", args);
  ASSERT_TRUE(f->Verify());
  names["f"] = f;
  auto* call = dynamic_cast<mvkExpression*>(Compile("f(1 [s]) + 0 [m]"));
  EXPECT_FALSE(call->Verify());
  EXPECT_EQ(LastMessage().number, 5);
  // _Di with an argument number outside the function's arguments.
  AddValue("three", 3.0);
  auto* di = dynamic_cast<mvkExpression*>(Compile("_Di(f(len), three) + 0"));
  EXPECT_FALSE(di->Verify());
  EXPECT_EQ(LastMessage().number, 51);
}

TEST_F(ExpressionTest, DerivedUnitsFollowTheDimensionRecords) {
  AddValue("len", 2.0, saUnits(1.0, 0, 1, 0, 0, 0, 0, 1));            // a length in metres
  AddValue("small", 2e-3, saUnits(1e-3, 0, 1, 0, 0, 0, 0, 1));        // a length written in mm
  AddValue("area", 4e-6, saUnits(1e-6, 0, 2, 0, 0, 0, 0, 0));         // an area written in mm2
  AddValue("ang", 1.0, saUnits(1.0, 0, 0, 0, 1, 0, 0, 4));
  auto units = [&](const std::string& text) {
    auto* e = dynamic_cast<mvkExpression*>(Compile(text));
    EXPECT_NE(e, nullptr) << text;
    EXPECT_TRUE(e->Verify()) << text;
    return *e->GetUnits();
  };
  // A dimensionless factor leaves the record as it is: kind and unit size stay.
  saUnits u = units("small * 2");
  EXPECT_EQ(u.kind, 1);
  EXPECT_DOUBLE_EQ(u.factor, 1e-3);
  // Otherwise exponents add, sizes multiply, and the result is a compound dimension.
  u = units("len * small");
  EXPECT_EQ(u.kind, 0);
  EXPECT_EQ(u.length, 2);
  EXPECT_DOUBLE_EQ(u.factor, 1e-3);
  u = units("len / small / 2");
  EXPECT_TRUE(u.IsDimensionless());
  // A square root halves the exponents and keeps the unit size of the record.
  u = units("sqrt(area)");
  EXPECT_EQ(u.length, 1);
  EXPECT_DOUBLE_EQ(u.factor, 1e-6);
  // normAngle gives an angle, the geometric functions a length: kinds, not named units.
  u = units("normAngle(ang)");
  EXPECT_EQ(u.angle, 1);
  EXPECT_EQ(u.kind, 4);
  EXPECT_EQ(u.unitIndex, -1);
}

TEST_F(ExpressionTest, TreesRoundTrip) {
  const std::vector<ExpressionArgument> args = {{"x", saUnits{}}, {"y", saUnits{}}};
  auto* f = CompileFunction("sin(#x) * pow(#y, 3) - a", args);
  ASSERT_TRUE(f->Verify());
  f->dddFunction(1, 0, 0, 0.3, 0.4, 0, 0, 0);
  std::string bytes;
  f->WriteTrees([&](const void* p, int n) { bytes.append(static_cast<const char*>(p), static_cast<std::size_t>(n)); });
  mvkExpression back(9, 2);
  std::size_t pos = 0;
  auto read = [&](void* p, int n) {
    if (pos + static_cast<std::size_t>(n) > bytes.size()) return false;
    std::memcpy(p, bytes.data() + pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    return true;
  };
  ASSERT_TRUE(back.ReadTrees(read));
  EXPECT_EQ(Dump(back.GetTree()), Dump(f->GetTree()));
  for (int s = 0; s < 35; ++s)
    EXPECT_EQ(Dump(back.GetDerivativeTree(3, s)), Dump(f->GetDerivativeTree(3, s))) << s;
  EXPECT_EQ(Dump(back.GetDerivativeTree(1, 1)), Dump(f->GetDerivativeTree(1, 1)));
  bytes.resize(bytes.size() - 3);
  pos = 0;
  mvkExpression shortRead(9, 2);
  EXPECT_FALSE(shortRead.ReadTrees(read));
}

}  // namespace
