// Splines, the numeric tables and their files, and the functions through points and tables: analytic
// references (polynomials that the interpolations must reproduce), the file formats with their errors,
// and the exact integrals of the piecewise-linear kinds.
#include "ExprTestSupport.h"
#include "expressions/FunctionProducts.h"
#include "expressions/Spline.h"
#include "expressions/Table.h"
#include "expressions/Table2.h"
#include "storage/ProjectBinFile.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ProgramErrorOf.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using velto::test::TempDir;
using velto::test::WriteFile;

// The text-form errors that reach the read-error report.
std::vector<mvkErrorTF>& ReportedTableErrors() {
  static std::vector<mvkErrorTF> errors;
  return errors;
}

class TablesTest : public exprtest::ExprFixture {
 protected:
  void SetUp() override {
    ExprFixture::SetUp();
    ReportedTableErrors().clear();
    SetTableReadErrorReport([](const mvkErrorTF& e) {
      ReportedTableErrors().push_back(e);
      return false;
    });
  }
  void TearDown() override {
    SetTableReadErrorReport(nullptr);
    ExprFixture::TearDown();
  }

  kvstring File(const std::string& name, const std::string& text) {
    WriteFile(dir.path() / name, text);
    return kvstring((dir.path() / name).string());
  }

  template <class T>
  T* Own(T* obj) {
    owned.push_back(obj);
    return obj;
  }
  mvkPassport* Text(const kvstring& s) {
    auto* str = Own(new mvkStringDef(-1, nullptr));
    str->SetString(s);
    return str;
  }
  mvkPassport* Flag(int option) { return Own(new mvkFLAG(2, 0))->Set(option); }
  mvkPassport* Number(double v, saUnits u = saUnits{}) {
    auto* value = Own(new mvkValue());
    value->SetNumber(v);
    value->SetUnits(u);
    return value;
  }
  // A list of points (x, y) of plain values.
  mvkPassport* Points(const std::vector<std::pair<double, double>>& xy, saUnits xu = saUnits{}, saUnits yu = saUnits{}) {
    auto* list = Own(new mvkList());
    for (std::size_t i = 0; i < xy.size(); ++i) {
      auto* p = Own(new mvkPair(10));
      p->SetParameter(0, Number(xy[i].first, xu), false);
      p->SetParameter(1, Number(xy[i].second, yu), false);
      list->SetParameter(static_cast<std::int16_t>(i), p, false);
    }
    return list;
  }

  // Writes a record with `save` into a project file and opens it for reading with `load`.
  template <class Save, class Load>
  bool RoundTrip(Save save, Load load, int cut = 0) {
    const std::string path = (dir.path() / "record.bin").string();
    {
      ProjectBinFile f;
      if (!f.Open(kvstring::FromUtf8(path), BinaryFile::kWrite, false)) return false;
      if (!save(f) || !f.FlushStream()) return false;
    }
    if (cut) fs::resize_file(path, fs::file_size(path) - static_cast<std::uintmax_t>(cut));
    ProjectBinFile r;
    if (!r.Open(kvstring::FromUtf8(path), BinaryFile::kRead, false)) return false;
    return load(r);
  }

  TempDir dir;
};

// ---------------------------------------------------------------------------------------------------
// Splines

TEST_F(TablesTest, SplinesReproducePolynomialsOfTheirDegree) {
  // y = x³ − 2x on uneven knots: the cubic not-a-knot spline is the polynomial itself.
  SplineV2 cubic;
  for (double x : {0.0, 0.5, 1.5, 2.0, 3.5}) cubic.AddPoint(x, x * x * x - 2 * x);
  ASSERT_TRUE(cubic.Make(Spline::kCubic, Spline::kNotAKnot));
  for (double x : {-0.7, 0.2, 1.0, 2.7, 4.1}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(cubic.Value(x), x * x * x - 2 * x, 1e-10);
    EXPECT_NEAR(cubic.dValue(x), 3 * x * x - 2, 1e-10);
    EXPECT_NEAR(cubic.ddValue(x), 6 * x, 1e-10);
    EXPECT_NEAR(cubic.dddValue(x), 6, 1e-9);
  }
  EXPECT_NEAR(cubic.Value(2.7), 14.283, 1e-10);

  // x⁴ through 6 knots: the quartic not-a-knot spline reproduces it.
  SplineV2 quartic;
  for (double x : {0.0, 1.0, 1.5, 2.0, 3.0, 4.0}) quartic.AddPoint(x, x * x * x * x);
  ASSERT_TRUE(quartic.Make(Spline::kQuartic, Spline::kNotAKnot));
  EXPECT_NEAR(quartic.Value(2.5), 39.0625, 1e-9);
  EXPECT_NEAR(quartic.dddValue(2.5), 60.0, 1e-7);

  // Two knots: the straight line (either kind); three knots cubic: the parabola.
  for (int kind : {Spline::kCubic, Spline::kQuartic}) {
    SplineV2 line;
    line.AddPoint(1, 3);
    line.AddPoint(3, 7);
    ASSERT_TRUE(line.Make(kind, Spline::kNotAKnot));
    EXPECT_NEAR(line.Value(-2), -3, 1e-12);
    EXPECT_NEAR(line.ddValue(2), 0, 1e-12);
  }
  SplineV2 parabola;
  for (double x : {0.0, 1.0, 3.0}) parabola.AddPoint(x, x * x);
  ASSERT_TRUE(parabola.Make(Spline::kCubic, Spline::kNotAKnot));
  EXPECT_NEAR(parabola.Value(2.0), 4.0, 1e-12);
}

TEST_F(TablesTest, LongSplinesStillReproduceTheirPolynomials) {
  // Thousands of uneven knots: the banded solve keeps the polynomial to rounding.
  SplineV2 cubic, quartic;
  double x = 0;
  for (int i = 0; i < 3000; ++i) {
    x += 0.001 + 0.0005 * (i % 7);
    cubic.AddPoint(x, x * x * x - 2 * x);
    if (i < 800) quartic.AddPoint(x, x * x * x * x);
  }
  ASSERT_TRUE(cubic.Make(Spline::kCubic, Spline::kNotAKnot));
  ASSERT_TRUE(quartic.Make(Spline::kQuartic, Spline::kNotAKnot));
  for (double t : {0.0137, 1.0, 2.345, 4.1}) {
    EXPECT_NEAR(cubic.Value(t), t * t * t - 2 * t, 1e-9 * (1 + t * t * t)) << t;
    EXPECT_NEAR(cubic.dValue(t), 3 * t * t - 2, 1e-7 * (1 + t * t)) << t;
  }
  EXPECT_NEAR(quartic.Value(0.77), std::pow(0.77, 4), 1e-9);
  EXPECT_NEAR(quartic.dddValue(0.77), 24 * 0.77, 1e-4);
}

TEST_F(TablesTest, PeriodicSplineIsSmoothAcrossTheSeam) {
  const double pi = std::acos(-1.0);
  SplineV2 s;
  for (int k = 0; k <= 16; ++k) s.AddPoint(2 * pi * k / 16, std::sin(2 * pi * k / 16));
  ASSERT_TRUE(s.Make(Spline::kCubic, Spline::kPeriodic));
  const double end = 2 * pi;
  EXPECT_NEAR(s.dValue(0), s.dValue(end - 1e-12), 1e-9);
  EXPECT_NEAR(s.ddValue(0), s.ddValue(end - 1e-12), 1e-9);
  double worst = 0;
  for (int k = 0; k < 200; ++k) worst = std::max(worst, std::fabs(s.Value(end * k / 200) - std::sin(end * k / 200)));
  EXPECT_LT(worst, 1e-3);
}

TEST_F(TablesTest, SplineRefusesBadKnotsAndVectorSplinesMatchScalarOnes) {
  SplineV2 one;
  one.AddPoint(1, 1);
  EXPECT_EQ(ProgramErrorOf([&] { one.Make(0, 1); }), "Spline::Make: Количество интервалов должно быть не менее 1"_kv);
  SplineN n(3, 1);
  NVector y(1);
  n.Update(0, 0, y);
  n.Update(1, 1, y);
  n.Update(2, 1, y);
  EXPECT_EQ(ProgramErrorOf([&] { n.Make(0, 1); }), "Spline::Make: Некорректный порядок узловых точек сплайна"_kv);
  EXPECT_EQ(ProgramErrorOf([&] { n.Update(3, 0, y); }), "SplineN.Update:неверный индекс точки"_kv);
  // The list keeps one point per abscissa.
  SplineV2 v2;
  v2.AddPoint(1, 1);
  v2.AddPoint(1 + 1e-14, 5);
  EXPECT_EQ(v2.GetPointCount(), 1);
  // A spline without coefficients gives zeros.
  EXPECT_EQ(v2.Value(0.5), 0.0);

  // A 3-dimensional spline equals three scalar ones.
  const double xs[] = {0, 0.4, 1.1, 2.0, 2.5};
  SplineN vec(5, 3);
  SplineV2 comp[3];
  for (int k = 0; k < 5; ++k) {
    NVector v(3);
    for (int j = 0; j < 3; ++j) {
      v[j] = std::sin(xs[k] * (j + 1)) + j;
      comp[j].AddPoint(xs[k], v[j]);
    }
    vec.Update(k, xs[k], v);
  }
  ASSERT_TRUE(vec.Make(0, 1));
  NVector out, d;
  vec.Value(1.7, out);
  vec.dValue(1.7, d);
  for (int j = 0; j < 3; ++j) {
    ASSERT_TRUE(comp[j].Make(0, 1));
    EXPECT_NEAR(out[j], comp[j].Value(1.7), 1e-12);
    EXPECT_NEAR(d[j], comp[j].dValue(1.7), 1e-12);
  }
}

// ---------------------------------------------------------------------------------------------------
// Numeric tables (*.tbl) and two-argument tables

TEST_F(TablesTest, TableFileReadsColumnsUnitsAndSignedRows) {
  const kvstring name = File("t.tbl",
                             "//Sensors\n3\ntime [s]\nx [mm]\nf.y [N]\n//time  x  f.y\n"
                             "0  -1.5  2\n1 + 2 -3e-1\n2 4 5  \n");
  saMapFile file(name, "r+");
  Table t;
  ASSERT_TRUE(t.Read(&file));
  ASSERT_EQ(t.GetNColumns(), 3);
  ASSERT_EQ(t.GetRowCount(), 3);
  EXPECT_EQ(t.GetName(2), "f.y");
  EXPECT_EQ(t.GetUnitText(1), "[mm]");
  EXPECT_EQ(t.GetColumnUnits(1)->length, 1);
  EXPECT_EQ(*t(1, 0), -1.5);                      // as written
  EXPECT_DOUBLE_EQ(t.GetCElement(1, 0), -1.5e-3);  // in SI
  EXPECT_EQ(*t(2, 1), -0.3);
  EXPECT_EQ(*t(1, 1), 2);
  EXPECT_TRUE(ReportedTableErrors().empty());

  // Write, read back: the same cells.
  const kvstring copy = kvstring((dir.path() / "copy.tbl").string());
  ASSERT_TRUE(t.WriteText(copy, {kvstring("copy")}));
  saMapFile again(copy, "r+");
  Table u;
  ASSERT_TRUE(u.Read(&again));
  ASSERT_EQ(u.GetRowCount(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(*u(c, r), *t(c, r), 1e-5 * std::fabs(*t(c, r)) + 1e-12);
  EXPECT_EQ(u.GetUnitText(2), "[N]");
}

TEST_F(TablesTest, TableFileErrorsCarryTheirPlaceAndMissingFilesTheirName) {
  struct Case {
    const char* text;
    int code, line, column;
  };
  const Case cases[] = {
      {"2\nx [m]\n3 [s]\n", 39, 3, 6},          // a number where a name is expected
      {"3\nx [m]\ny [s]\nz [s]\n1 2 3\n4 5\n", 15, 0, 0},  // the file ends inside a row
      {"x\n", 35, 2, 1},                      // the scanner's own error: a name without units
      {";\n", 39, 1, 2},                      // no column count
      {"2\nx [m]\ny [s]\n1 2\n3 ,\n", 39, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReportedTableErrors().clear();
    saMapFile file(File("bad.tbl", c.text), "r+");
    Table t;
    EXPECT_FALSE(t.Read(&file));
    ASSERT_EQ(ReportedTableErrors().size(), 1u);
    EXPECT_EQ(ReportedTableErrors()[0].code, c.code);
    if (c.line) {
      EXPECT_EQ(ReportedTableErrors()[0].line, c.line);
      EXPECT_EQ(ReportedTableErrors()[0].column, c.column);
    }
    EXPECT_EQ(ReportedTableErrors()[0].fileName, kvstring((dir.path() / "bad.tbl").string()));
  }
  // A last row that is a single value at the very end of the file ends the data there.
  saMapFile last(File("last.tbl", "2\nx [m]\ny [s]\n1 2\n3"), "r+");
  Table l;
  EXPECT_TRUE(l.Read(&last));
  EXPECT_EQ(l.GetRowCount(), 1);
  // A missing file: (5300, 0) with its name.
  const int before = DeskCount();
  saMapFile missing(kvstring((dir.path() / "none.tbl").string()), "r+");
  Table t;
  EXPECT_FALSE(t.Read(&missing));
  ASSERT_EQ(DeskCount(), before + 1);
  EXPECT_EQ(LastMessage().group, 5300);
  EXPECT_EQ(LastMessage().number, 0);
  EXPECT_EQ(LastMessage().args[0], kvstring((dir.path() / "none.tbl").string()));
  // A report that answers "corrected" reads the file again.
  static int calls;
  calls = 0;
  static std::string fixPath;
  fixPath = (dir.path() / "fix.tbl").string();
  WriteFile(fixPath, "1\nx [m]\n1 q\n");
  SetTableReadErrorReport([](const mvkErrorTF&) {
    ++calls;
    WriteFile(fixPath, "1\nx [m]\n1 2\n");
    return true;
  });
  saMapFile fix(kvstring(fixPath), "r+");
  ASSERT_TRUE(t.Read(&fix));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.GetRowCount(), 2);
  // A one-column table written by the program reads back whole.
  const kvstring written = kvstring((dir.path() / "one.tbl").string());
  ASSERT_TRUE(t.WriteText(written, {}));
  saMapFile one(written, "r+");
  Table back;
  ASSERT_TRUE(back.Read(&one));
  EXPECT_EQ(back.GetRowCount(), 2);
}

TEST_F(TablesTest, TableBinaryRecordRoundTrips) {
  saMapFile file(File("t.tbl", "2\na [s]\nb [mm]\n1 2\n3 4\n"), "r+");
  Table t;
  ASSERT_TRUE(t.Read(&file));
  Table u;
  ASSERT_TRUE(RoundTrip([&](BinaryFile& f) { return t.Save(f); }, [&](BinaryFile& f) { return u.Load(f); }));
  ASSERT_EQ(u.GetRowCount(), 2);
  EXPECT_EQ(u.GetName(1), "b");
  EXPECT_EQ(u.GetUnitText(1), "[mm]");
  EXPECT_EQ(u.GetCElement(1, 1), t.GetCElement(1, 1));
  // A cut record fails.
  EXPECT_FALSE(RoundTrip([&](BinaryFile& f) { return t.Save(f); }, [&](BinaryFile& f) { return u.Load(f); }, 4));
}

TEST_F(TablesTest, TwoArgumentTableReadsGrowsAndReportsErrors) {
  // 25 rows: the room grows by 10 and is cut to 25.
  std::string text = "3.9\nz [mm]\nx1 [s]\n0 1 -  2.5\nx2 [m]\n";
  for (int r = 0; r < 25; ++r) text += std::to_string(r) + " 1 2 " + std::to_string(r * 3) + "\n";
  saMapFile file(File("g.txt", text), "r+");
  Table2 t;
  ASSERT_TRUE(t.Read(&file));
  EXPECT_EQ(t.GetArg1Count(), 3);
  EXPECT_EQ(t.GetArg2Count(), 25);
  EXPECT_EQ(t.Arg1(2), -2.5);
  EXPECT_DOUBLE_EQ(t(24, 2), 72 * 1e-3);
  EXPECT_EQ(t.GetUnitText(0), "mm");
  Table2 u;
  ASSERT_TRUE(RoundTrip([&](BinaryFile& f) { return t.Save(f); }, [&](BinaryFile& f) { return u.Load(f); }));
  EXPECT_EQ(u.GetArg2Count(), 25);
  EXPECT_EQ(u(24, 2), t(24, 2));
  EXPECT_EQ(u.GetName(2), "x2");

  // Ending after the second header: no rows.
  saMapFile empty(File("e.txt", "2 z [ ] x [ ] 0 1 y [ ]\n"), "r+");
  ASSERT_TRUE(t.Read(&empty));
  EXPECT_EQ(t.GetArg2Count(), 0);
  EXPECT_EQ(ProgramErrorOf([&] { t.Arg2(0); }), "Table2::Arg2() : неверные индексы"_kv);
  // A row cut short is a reported error.
  saMapFile cut(File("c.txt", "2 z [ ] x [ ] 0 1 y [ ]\n0 1 2\n1 3"), "r+");
  EXPECT_FALSE(t.Read(&cut));
  ASSERT_EQ(ReportedTableErrors().size(), 1u);
  EXPECT_EQ(ReportedTableErrors()[0].code, 15);
}

// ---------------------------------------------------------------------------------------------------
// Piecewise functions

TEST_F(TablesTest, PieceLineSortsExtendsAndIntegratesExactly) {
  mvkPieceLineF f;
  f.SetParameter(0, Points({{3, 2}, {0, 0}, {1, 2}}), false);
  ASSERT_TRUE(f.Verify());
  EXPECT_EQ(f.GetArgMin(0), 0);
  EXPECT_EQ(f.GetArgMax(0), 3);
  EXPECT_EQ(f.GetValueMax(), 0);  // the first point's y
  struct Case {
    double x, value, slope;
  };
  for (const Case& c : {Case{-1, -2, 2}, {0.5, 1, 2}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 0}}) {
    SCOPED_TRACE(c.x);
    EXPECT_DOUBLE_EQ(f.Function(c.x, 0, 0, 0, 0), c.value);
    EXPECT_DOUBLE_EQ(f.dFunction(0, c.x, 0, 0, 0, 0), c.slope);  // at a knot: the segment to the right
  }
  double v = 0;
  ASSERT_TRUE(f.Integrate1(-1, 4, 0, &v));
  EXPECT_DOUBLE_EQ(v, 6.0);  // −1 + 1 + 4 + 2
  ASSERT_TRUE(f.Integrate1(2, 2, 0, &v));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(f.Integrate1(0.5, 2.5, 0, &v));
  EXPECT_DOUBLE_EQ(v, 3.75);
}

TEST_F(TablesTest, PieceLineChecksItsPoints) {
  struct Case {
    std::vector<std::pair<double, double>> xy;
    int message;
  };
  const Case cases[] = {{{{1, 1}}, 12}, {{{1, 1}, {2, 2}, {1, 5}}, 14}};
  for (const Case& c : cases) {
    mvkPieceLineF f;
    f.SetParameter(0, Points(c.xy), false);
    EXPECT_FALSE(f.Verify());
    EXPECT_EQ(LastMessage().group, 2000);
    EXPECT_EQ(LastMessage().number, c.message);
  }
  // Mixed dimensions of y.
  auto* list = Points({{0, 1}, {1, 2}});
  dynamic_cast<mvkValue*>(list->GetParam(1)->GetParam(1))->SetUnits(exprtest::Units(1, 0, 1, 0));
  mvkPieceLineF f;
  f.SetParameter(0, list, false);
  EXPECT_FALSE(f.Verify());
  EXPECT_EQ(LastMessage().number, 13);
  // An unknown interpolation option is a program error.
  mvkPieceLineF g;
  g.SetParameter(0, Points({{0, 0}, {1, 1}}), false);
  g.SetParameter(1, Flag(37), false);
  EXPECT_EQ(ProgramErrorOf([&] { g.Verify(); }), "Недопустимый тип сплайн-интерполяции"_kv);
}

TEST_F(TablesTest, SmoothedPieceLineReproducesItsPolynomial) {
  struct Case {
    int option;
    short order;
  };
  for (const Case& c : {Case{35, 2}, Case{36, 3}}) {
    mvkPieceLineF f;
    std::vector<std::pair<double, double>> xy;
    for (double x : {0.0, 0.7, 1.2, 2.0, 2.6, 3.1}) xy.emplace_back(x, x * x * x - x);
    f.SetParameter(0, Points(xy), false);
    f.SetParameter(1, Flag(c.option), false);
    ASSERT_TRUE(f.Verify());
    EXPECT_EQ(f.GetDerivOrderByArg(), c.order);
    EXPECT_NEAR(f.Function(1.5, 0, 0, 0, 0), 1.875, 1e-9);
    EXPECT_NEAR(f.dFunction(0, 1.5, 0, 0, 0, 0), 5.75, 1e-9);
    EXPECT_NEAR(f.ddFunction(0, 1.5, 0, 0, 0, 0), 9, 1e-8);
    double v = 0;
    ASSERT_TRUE(f.Integrate1(0, 2, 1e-10, &v));
    EXPECT_NEAR(v, 4 - 2, 1e-8);
  }
}

TEST_F(TablesTest, PieceLineOfFunctionsTakesTheirArguments) {
  // y objects: a value and a function of one argument (#a · 10): the function has 2 arguments.
  const std::vector<ExpressionArgument> args = {{"a", saUnits{}}};
  auto* g = dynamic_cast<function*>(Compile("#a * 10", 120, &args));
  ASSERT_NE(g, nullptr);
  auto* list = Own(new mvkList());
  auto* p0 = Own(new mvkPair(11));
  p0->SetParameter(0, Number(0), false);
  p0->SetParameter(1, Number(1), false);
  auto* p1 = Own(new mvkPair(11));
  p1->SetParameter(0, Number(2), false);
  p1->SetParameter(1, g, false);
  list->SetParameter(0, p1, false);
  list->SetParameter(1, p0, false);
  mvkPieceLineF2 f;
  f.SetParameter(0, list, false);
  ASSERT_TRUE(f.Verify());
  EXPECT_EQ(f.GetArgCount(), 2);
  EXPECT_DOUBLE_EQ(f.Function(1, 3, 0, 0, 0), (1 + 30) / 2.0);
  EXPECT_EQ(ProgramErrorOf([&] { f.GetArgUnits(2); }), "Неверный индекс аргумента в mvkPieceLineF2"_kv);
  EXPECT_EQ(ProgramErrorOf([&] { f.dFunction(0, 0, 0, 0, 0, 0); }),
            "У кусочно-линейной функции 2 не существует первой производной"_kv);
}

TEST_F(TablesTest, TablePieceLineReadsItsColumnsAndChecksThem) {
  const kvstring name = File("f.tbl", "3\nt [s]\nx [mm]\ny [N]\n2 20 4\n0 0 0\n1 10 2\n");
  mvkTablePieceLine f;
  f.SetParameter(0, Text(name), false);
  ASSERT_TRUE(f.Verify());
  EXPECT_EQ(f.GetArgMin(0), 0);  // rows sorted
  EXPECT_EQ(f.GetArgMax(0), 2);
  EXPECT_DOUBLE_EQ(f.Function(1.5, 0, 0, 0, 0), 0.015);  // [mm] applied
  EXPECT_EQ(f.GetUnits()->length, 1);
  EXPECT_EQ(f.GetArgUnits(0)->time, 1);
  double v = 0;
  ASSERT_TRUE(f.Integrate1(0, 2, 0, &v));
  EXPECT_DOUBLE_EQ(v, 0.02);
  // Explicit columns: y over x.
  mvkTablePieceLine g;
  g.SetParameter(0, Text(name), false);
  g.SetParameter(2, Number(2), false);
  g.SetParameter(3, Number(3), false);
  ASSERT_TRUE(g.Verify());
  EXPECT_DOUBLE_EQ(g.Function(0.005, 0, 0, 0, 0), 1);
  EXPECT_DOUBLE_EQ(g.dFunction(0, 0.005, 0, 0, 0, 0), 200);
  // Only the argument column: the values are the first other column.
  mvkTablePieceLine byX;
  byX.SetParameter(0, Text(name), false);
  byX.SetParameter(2, Number(2), false);
  ASSERT_TRUE(byX.Verify());
  EXPECT_DOUBLE_EQ(byX.Function(0.005, 0, 0, 0, 0), 0.5);
  // Bad columns.
  struct Case {
    double arg, value;
    int message;
  };
  for (const Case& c : {Case{4, 2, 61}, {0, 2, 61}, {1, 1, 62}, {1, 7, 62}}) {
    mvkTablePieceLine h;
    h.SetParameter(0, Text(name), false);
    h.SetParameter(2, Number(c.arg), false);
    h.SetParameter(3, Number(c.value), false);
    EXPECT_FALSE(h.Verify());
    EXPECT_EQ(LastMessage().number, c.message);
  }
  // Too few rows for a spline.
  mvkTablePieceLine s;
  s.SetParameter(0, Text(File("two.tbl", "2\na [ ]\nb [ ]\n0 1\n1 2\n")), false);
  s.SetParameter(1, Flag(35), false);
  EXPECT_FALSE(s.Verify());
  EXPECT_EQ(LastMessage().number, 12);
}

// ---------------------------------------------------------------------------------------------------
// Two-argument table function

TEST_F(TablesTest, BilinearTableIsExactOnBilinearData) {
  // The 2×2 example, then z = 1 + 2x + 3y + 4xy on an uneven 4×3 grid with a descending first argument.
  mvkTable2Function f;
  f.SetParameter(0, Text(File("a.txt", "2\nz [ ]\nx [ ]\n0 1\ny [ ]\n0 0 1\n1 2 3\n")), false);
  ASSERT_TRUE(f.Verify());
  EXPECT_DOUBLE_EQ(f.Function(0.5, 0.5, 0, 0, 0), 1.5);
  EXPECT_DOUBLE_EQ(f.Function(2, 0, 0, 0, 0), 2);
  EXPECT_DOUBLE_EQ(f.dFunction(0, 0.3, 0.3, 0, 0, 0), 1);
  EXPECT_DOUBLE_EQ(f.dFunction(1, 0.3, 0.3, 0, 0, 0), 2);
  EXPECT_EQ(f.ddFunction(0, 0.3, 0.3, 0, 0, 0), 0.0);

  auto z = [](double x, double y) { return 1 + 2 * x + 3 * y + 4 * x * y; };
  const double xs[] = {3, 2, 0.5, -1}, ys[] = {0, 0.3, 2};
  std::string text = "4 z [m] x [s]";
  for (double x : xs) text += " " + std::to_string(x);
  text += " y [s]\n";
  for (double y : ys) {
    text += std::to_string(y);
    for (double x : xs) text += " " + std::to_string(z(x, y));
    text += "\n";
  }
  mvkTable2Function g;
  g.SetParameter(0, Text(File("b.txt", text)), false);
  ASSERT_TRUE(g.Verify());
  EXPECT_EQ(g.GetArgMin(0), -1);
  EXPECT_EQ(g.GetArgMax(0), 3);
  EXPECT_EQ(g.GetUnits()->length, 1);
  EXPECT_EQ(g.GetArgUnits(1)->time, 1);
  for (double x : {-2.0, -0.3, 0.5, 1.7, 3.4})
    for (double y : {-1.0, 0.1, 0.3, 1.2, 2.5}) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_NEAR(g.Function(x, y, 0, 0, 0), z(x, y), 1e-12);
      EXPECT_NEAR(g.dFunction(0, x, y, 0, 0, 0), 2 + 4 * y, 1e-12);
      EXPECT_NEAR(g.dFunction(1, x, y, 0, 0, 0), 3 + 4 * x, 1e-12);
    }
}

TEST_F(TablesTest, SplinedTableReproducesSeparableCubicsOffTheGrid) {
  auto z = [](double x, double y) { return (1 + x + x * x + x * x * x) * (1 + y * y); };
  const double xs[] = {0, 0.4, 1.0, 1.7, 2.5}, ys[] = {-1, 0, 0.5, 1.5};
  std::string text = "5 z [ ] x [ ]";
  for (double x : xs) text += " " + std::to_string(x);
  text += " y [ ]\n";
  for (double y : ys) {
    text += std::to_string(y);
    for (double x : xs) {
      char cell[64];
      std::snprintf(cell, sizeof cell, " %.17g", z(x, y));
      text += cell;
    }
    text += "\n";
  }
  mvkTable2Function f;
  f.SetParameter(0, Text(File("s.txt", text)), false);
  f.SetParameter(1, Flag(35), false);
  ASSERT_TRUE(f.Verify());
  EXPECT_EQ(f.GetDerivOrderByArg(), 2);
  for (double x : {0.2, 1.3, 2.2})
    for (double y : {-0.6, 0.7, 1.1}) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_NEAR(f.Function(x, y, 0, 0, 0), z(x, y), 1e-9);
      EXPECT_NEAR(f.dFunction(0, x, y, 0, 0, 0), (1 + 2 * x + 3 * x * x) * (1 + y * y), 1e-8);
      EXPECT_NEAR(f.dFunction(1, x, y, 0, 0, 0), (1 + x + x * x + x * x * x) * 2 * y, 1e-8);
      EXPECT_NEAR(f.ddFunction(0, x, y, 0, 0, 0), (2 + 6 * x) * (1 + y * y), 1e-7);
    }
  EXPECT_EQ(f.dddFunction(0, 0, 1, 1, 1, 0, 0, 0), 0.0);
  // Changing only the interpolation rebuilds without reading: the file may be gone.
  fs::remove(dir.path() / "s.txt");
  f.SetParameter(1, Flag(36), false);
  ASSERT_TRUE(f.Verify());
  EXPECT_EQ(f.GetDerivOrderByArg(), 3);
  EXPECT_NEAR(f.Function(1.3, 0.7, 0, 0, 0), z(1.3, 0.7), 1e-8);
}

TEST_F(TablesTest, TwoArgumentTableChecks) {
  struct Case {
    const char* text;
    int option;
    int message;
  };
  const Case cases[] = {
      {"3 z [ ] x [ ] 1 3 2 y [ ] 0 1 2 3 1 4 5 6\n", 34, 27},
      {"2 z [ ] x [ ] 0 1 y [ ] 0 1 2 0 3 4 1 5 6\n", 34, 14},
      {"2 z [ ] x [ ] 0 1 y [ ] 1 1 2 0 3 4 2 5 6\n", 34, 26},
      {"2 z [ ] x [ ] 0 1 y [ ] 0 1 2 1 3 4\n", 35, 12},
      {"1 z [ ] x [ ] 0 y [ ] 0 1 1 2\n", 34, 24},
      {"2 z [ ] x [ ] 0 1 y [ ] 0 1 2\n", 34, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    mvkTable2Function f;
    f.SetParameter(0, Text(File("c.txt", c.text)), false);
    f.SetParameter(1, Flag(c.option), false);
    EXPECT_FALSE(f.Verify());
    EXPECT_EQ(LastMessage().group, 2000);
    EXPECT_EQ(LastMessage().number, c.message);
  }
  // 3 × 2 with splines passes; the equal neighbours carry both values.
  mvkTable2Function g;
  g.SetParameter(0, Text(File("d.txt", "3 z [ ] x [ ] 0 1 2 y [ ] 0 1 2 3 1 4 5 6\n")), false);
  g.SetParameter(1, Flag(35), false);
  EXPECT_TRUE(g.Verify());
  mvkTable2Function h;
  h.SetParameter(0, Text(File("e.txt", "2 z [ ] x [ ] 0 1 y [ ] 0 1 2 0 3 4 1 5 6\n")), false);
  EXPECT_FALSE(h.Verify());
  EXPECT_EQ(LastMessage().args[1], kvstring::FromDouble(0.0));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------
// Function arrays

class FunctionArrayTest : public TablesTest {
 protected:
  void Touch(const std::string& name, const std::string& text) {
    WriteFile(dir.path() / name, text);
    fs::last_write_time(dir.path() / name, fs::last_write_time(dir.path() / name) + std::chrono::seconds(5));
  }
  TableFunction* Column(FunctionArray& a, const char* name) {
    mvkTableName* names = a.GetTableObject();
    const int i = names ? names->Find(name) : -1;
    return i >= 0 ? dynamic_cast<TableFunction*>(names->GetObject(i)) : nullptr;
  }
};

TEST_F(FunctionArrayTest, OneFunctionPerColumnFollowingTheFile) {
  const kvstring name = File("a.tbl", "3\nu [m]\nt [s]\nw [N]\n1 2 10\n3 0 30\n2 1 20\n");
  FunctionArray array;
  array.SetParameter(0, Text(name), false);
  array.SetParameter(2, Number(2), false);
  ASSERT_TRUE(array.Verify());
  ASSERT_EQ(array.GetColumnFunctions().size(), 2u);
  TableFunction* u = Column(array, "u");
  TableFunction* w = Column(array, "w");
  ASSERT_TRUE(u && w);
  EXPECT_EQ(Column(array, "t"), nullptr);
  // Both sort the shared table by the argument column t: u(t) through (0,3) (1,2) (2,1).
  EXPECT_DOUBLE_EQ(u->Function(0.5, 0, 0, 0, 0), 2.5);
  EXPECT_DOUBLE_EQ(w->Function(1.5, 0, 0, 0, 0), 15);
  EXPECT_EQ(u->GetUnits()->length, 1);
  EXPECT_EQ(w->GetArgUnits(0)->time, 1);

  // The file gains a column: one more function on the next check; unchanged columns keep theirs.
  Touch("a.tbl", "4\nu [m]\nt [s]\nw [N]\nv [ ]\n1 2 10 7\n3 0 30 9\n2 1 20 8\n");
  ASSERT_TRUE(array.Verify());
  ASSERT_EQ(array.GetColumnFunctions().size(), 3u);
  EXPECT_EQ(Column(array, "u"), u);
  ASSERT_NE(Column(array, "v"), nullptr);
  EXPECT_DOUBLE_EQ(Column(array, "v")->Function(0.5, 0, 0, 0, 0), 8.5);

  // A column disappears: its unused function goes.
  Touch("a.tbl", "3\nu [m]\nt [s]\nw [N]\n1 2 10\n3 0 30\n2 1 20\n");
  ASSERT_TRUE(array.Verify());
  EXPECT_EQ(array.GetColumnFunctions().size(), 2u);
  EXPECT_EQ(Column(array, "v"), nullptr);

  // A used function whose column disappears: (2000, 58), kept.
  IntegralFunction user;
  user.SetParameter(0, w, false);
  Touch("a.tbl", "2\nu [m]\nt [s]\n1 2\n3 0\n2 1\n");
  EXPECT_FALSE(array.Verify());
  EXPECT_EQ(LastMessage().group, 2000);
  EXPECT_EQ(LastMessage().number, 58);
  EXPECT_EQ(array.GetColumnFunctions().size(), 2u);
  user.SetParameter(0, nullptr, false);

  // Repeated argument values: (2000, 14), as for the table function.
  FunctionArray repeated;
  repeated.SetParameter(0, Text(File("r.tbl", "2\nt [s]\nq [m]\n0 1\n1 2\n1 3\n")), false);
  EXPECT_FALSE(repeated.Verify());
  EXPECT_EQ(LastMessage().number, 14);

  // A bad argument column.
  FunctionArray bad;
  bad.SetParameter(0, Text(name), false);
  bad.SetParameter(2, Number(5), false);
  EXPECT_FALSE(bad.Verify());
  EXPECT_EQ(LastMessage().number, 61);
}

}  // namespace
