// Function kinds (type code 120) made by the object factory: the piecewise and table functions, the
// integrals over a function, the random, periodic and inverse functions. This file holds what every kind
// is built with and the answers each gives about itself (argument count and units, order of argument
// derivatives, value range); how they evaluate is added with their reading and checking.
//
// Piecewise kinds interpolate linearly unless their smoothing byte is set; smoothed, they supply argument
// derivatives up to the third order with the order byte set (quartic splines), else up to the second.
#pragma once

#include "expressions/Spline.h"
#include "expressions/Table.h"
#include "expressions/Table2.h"
#include "kvcore/kvstring.h"
#include "model/FlagString.h"
#include "model/Function.h"

#include <cstdint>
#include <memory>
#include <vector>

struct saUnits;
class mvkBaseVariable;

namespace velto::expressions {
// Wires the classes of this file into the object factory (called by InstallExpressionMakers).
void InstallFunctionProductMakers();
// The editor of the functions through a list of points ("pieceLine", "pieceLineF"), installed by the
// program's interface: true when the user accepted. Without one such a function is edited as any other.
using PieceFunctionEditor = bool (*)(function* f);
void SetPieceFunctionEditor(PieceFunctionEditor editor);
}  // namespace velto::expressions

// The argument-derivative order of a piecewise kind: 0 linear; smoothed 3 with the order byte, else 2.
short PiecewiseDerivOrder(std::uint8_t smoothing, std::uint8_t order);

// The interpolation chosen by the flag at a position: option 34 ("interpolateC0:") or an empty position
// (or a flag marked 0x4) linear; 35 ("interpolateC2:") cubic spline; 36 ("interpolateC3:") quartic spline.
// Any other option is a program error. *smooth 0 or 1, *kind the spline kind 0 or 1.
void DecodeInterpolation(mvkPassport* flag, std::uint8_t* smooth, std::uint8_t* kind);

// Linear interpolation over two columns of a table sorted by its argument column (SI values), extended
// beyond the end rows; the segment found by bisection. The exact integral of that interpolation.
double TableColumnValue(Table& t, int argColumn, int valueColumn, double x);
double TableColumnSlope(Table& t, int argColumn, int valueColumn, double x);
bool TableColumnIntegral(Table& t, int argColumn, int valueColumn, double a, double b, double* out);

// A function of one argument read from two columns of a *.tbl file ("tablePieceLine", subtype 10).
// Positions: 0 the file name (string), 1 interpolation flag, 2 argument column from 1 (default 1), 3 value
// column from 1 (default: the first column other than the argument column). The rows are kept sorted by the argument column; between them the function
// is linear (extended beyond the ends) or a spline. The file is read again when its name changes or the
// last reading failed. With tables embedded in the project file (bit 0 of its flags), the table is
// written after the passport record and read back from there, so the project opens without the file.
class mvkTablePieceLine : public function {
 public:
  mvkTablePieceLine() : function(10, 4) {}
  ~mvkTablePieceLine() override;
  mvkTablePieceLine(const mvkTablePieceLine&) = delete;
  mvkTablePieceLine& operator=(const mvkTablePieceLine&) = delete;

  // Built as verified: the table is read (and its units taken) when the object is made, so that the
  // objects that use the function see its units.
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  bool Integrate1(double a, double b, double tol, double* out) override;
  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 0.0; }
  int GetDependLevel(bool) override { return 0; }

  void SetInterpolation(std::uint8_t smooth, std::uint8_t quartic) {
    smoothing = smooth;
    order = quartic;
  }
  // Replaces the argument units (the object keeps its own copy).
  void SetArgUnits(const saUnits& u);
  SplineTable& GetSpline() { return spline; }
  // The table read from the file (null before the first reading).
  Table* GetTable() const { return table.get(); }
  const kvstring& GetFileName() const { return fileName; }

 private:
  // Columns from positions 2 and 3; false with (2000, 61) / (2000, 62).
  bool ReadColumns(bool check);
  // Sorting, units and spline after the table is in place; false with its message.
  bool Prepare(bool checkRows);

  saUnits* argUnits = nullptr;
  SplineTable spline{0, 1};
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
  std::unique_ptr<Table> table;
  int argColumn = 0;
  int valueColumn = 1;
  kvstring fileName;
};

// A function of one argument through a list of points ("pieceLine", subtype 21). Positions: 0 the
// user's list of points (mvkPair: x, y value objects) in any order, 1 the interpolation flag. Verify
// sorts the points by x; the coordinates are read afresh at every evaluation (they may be expressions),
// the segment found by bisection over the sorted points.
class mvkPieceLineF : public function {
 public:
  mvkPieceLineF() : function(21, 2) {}
  ~mvkPieceLineF() override;
  mvkPieceLineF(const mvkPieceLineF&) = delete;
  mvkPieceLineF& operator=(const mvkPieceLineF&) = delete;

  bool Verify() override;
  // Verify: the sorted points and the units are ready for the function's users once it is built.
  bool Build() override { return Verify(); }
  // The points' editor when one is installed.
  bool Edit() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  bool Integrate1(double a, double b, double tol, double* out) override;
  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;

  void SetInterpolation(std::uint8_t smooth, std::uint8_t quartic) {
    smoothing = smooth;
    order = quartic;
  }
  void SetArgUnits(const saUnits& u);
  // The points sorted by x (not owned; they belong to the project).
  const std::vector<mvkPassport*>& GetPoints() const { return points; }
  SplinemvkList& GetSpline() { return spline; }

 private:
  // The coordinate x or y of sorted point k, read afresh; throws VeltoException when it cannot be read.
  double X(int k) const;
  double Y(int k) const;

  std::vector<mvkPassport*> points;
  std::vector<mvkBaseVariable*> xs, ys;  // the coordinate objects of the sorted points
  saUnits* argUnits = nullptr;
  SplinemvkList spline;
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
};

// "pieceLineF", subtype 22: piecewise linear in its first argument through a list of points whose y
// objects are values or functions of up to four further arguments (the function has 1 + the largest
// argument count among them). No derivatives.
class mvkPieceLineF2 : public function {
 public:
  mvkPieceLineF2() : function(22, 1) {}

  bool Verify() override;
  // As the "pieceLine" kind.
  bool Build() override { return Verify(); }
  bool Edit() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetArgCount() override { return static_cast<short>(argCount); }
  // The units of argument i; an index outside the argument count is a program error.
  saUnits* GetArgUnits(short i) override;
  double GetArgMin(short) override { return 0.0; }
  double GetArgMax(short) override { return 1.0; }
  double GetValueMax() override { return 1.0; }
  double GetValueMin() override { return 0.0; }

  const std::vector<mvkPassport*>& GetPoints() const { return points; }

 private:
  int argCount = 1;
  std::vector<saUnits> argUnits;
  std::vector<mvkPassport*> points;  // sorted by x; not owned
};

// A function of two arguments over a grid read from a table file ("table2File", subtype 25). Positions:
// 0 the file name, 1 the interpolation flag (bilinear, or splines along the rows and columns). The file
// is read again when its name changes; the grid is embedded in the project file like the one-argument
// table's.
class mvkTable2Function : public function {
 public:
  mvkTable2Function();
  ~mvkTable2Function() override;
  mvkTable2Function(const mvkTable2Function&) = delete;
  mvkTable2Function& operator=(const mvkTable2Function&) = delete;

  // Built as verified: the table file is read when the object is made.
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetArgCount() override { return 2; }
  saUnits* GetArgUnits(short i) override;
  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 0.0; }
  int GetDependLevel(bool) override { return 0; }

  void SetInterpolation(std::uint8_t smooth, std::uint8_t quartic) {
    smoothing = smooth;
    order = quartic;
  }
  Table2* GetTable() const { return table.get(); }
  const kvstring& GetFileName() const { return fileName; }

 private:
  // The SI grid copied from the table; the splines when smoothing. False with (2000, 28).
  bool BuildSplines();
  void CacheGrid();
  // Interval (k, k+1) of x along a grid of c ≥ 2 values in either direction.
  static int Interval(const std::vector<double>& a, double x);
  double Bilinear(double x1, double x2);
  double BilinearSlope(short i, double x1, double x2);
  // Derivative `order` 0..3 through a spline across the other argument's splines.
  double SplineDerivative(int order, short i, double x1, double x2);

  std::unique_ptr<Table2> table;
  kvstring fileName;
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
  std::vector<double> a1, a2, z;  // SI grid: z[j*M + i] at (a1[i], a2[j])
  std::vector<std::unique_ptr<SplineV2>> rowSplines;     // along the first argument, one per a2 value
  std::vector<std::unique_ptr<SplineV2>> columnSplines;  // along the second argument, one per a1 value
};

// The function at parameter 0, smoothed locally ("localSmooth", subtype 26): the mean of f over the box
// of half-widths h1..hn (the list at parameter 1, read afresh at every evaluation) sampled on 9 points
// per argument; derivatives are central differences of the mean with steps equal to the half-widths.
class LocalSmoothF : public function {
 public:
  LocalSmoothF() : function(26, 2) {}

  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  // Those of the function at parameter 0 (0 or null without one).
  short GetArgCount() override;
  saUnits* GetArgUnits(short i) override;
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;
  short GetDerivOrderByArg() override { return 3; }

 private:
  function* Base();
  // Half-width of argument i, read afresh; throws VeltoException when it cannot be read.
  double HalfWidth(int i);
  // The mean over arguments 0..k of f at x (x[k+1..] held).
  double Mean(double* x, int k, int n);
  double Smoothed(const double* x);
  double Slope(int i, const double* x);
  double Mixed(int i, int j, const double* x);
};

// The integral of the function at parameter 0 over one of its arguments ("_Sxi", subtype 27). Positions:
// 0 integrand, 1 argument number (from 1), 2 lower limit, 3 optional tolerance.
class IntegralFunctionN : public function {
 public:
  IntegralFunctionN() : function(27, 4) {}

  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunctionMixed(short i, short j, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  // As many arguments as the function at parameter 0 (0 without one).
  short GetArgCount() override;
  saUnits* GetArgUnits(short i) override;
  // One more than the function at parameter 0 (0 without one).
  short GetDerivOrderByArg() override;
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  // The range is not known beforehand: minimum above maximum.
  double GetValueMax() override { return -1.0; }
  double GetValueMin() override { return 1.0; }

 private:
  struct Setup {
    function* f;
    short n, k;
    double a, tol;
    double x[5];
  };
  // Reads the parameters for an evaluation at x1..x5; throws VeltoException when they cannot be read.
  Setup Prepare(double x1, double x2, double x3, double x4, double x5);
  double Integral(const Setup& s, const DerivativeSelector& sel);
};

// The integral of the one-argument function at parameter 0 ("_Sx", subtype 184) from the lower limit at
// parameter 1 to the argument; parameter 2 the optional tolerance.
class IntegralFunction : public function {
 public:
  IntegralFunction() : function(184, 3) {}

  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetArgCount() override { return 1; }
  // The units of the first argument of the function at parameter 0 (null without one).
  saUnits* GetArgUnits(short) override;
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  // The range is not known beforehand: minimum above maximum.
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 1.0; }
};

// One realisation of a random process of a given spectrum ("random1", subtype 266): a sum of one
// harmonic per frequency band with random phases, sampled over [x0, x0 + L] into a two-column table and
// interpolated linearly; 0 outside the interval. Positions: 0 frequency kind flag, 1 band edges, 2
// spectrum kind flag, 3 spectrum function, 4 start, 5 length, 6 sampling density, 7 generator choice.
class RandomFunction1 : public function {
 public:
  RandomFunction1() : function(266, 8) {}
  ~RandomFunction1() override;
  RandomFunction1(const RandomFunction1&) = delete;
  RandomFunction1& operator=(const RandomFunction1&) = delete;

  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  bool Integrate1(double a, double b, double tol, double* out) override;
  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 0.0; }
  int GetDependLevel(bool) override { return 0; }

  void SetArgUnits(const saUnits& u);
  // The samples of the realisation (null before the first Verify).
  Table* GetTable() const { return table.get(); }

 private:
  saUnits* argUnits = nullptr;
  std::unique_ptr<Table> table;
};

// The spectral-sum generator: seeds the generator with `seed` (the time when 0), sets x_k = x0 + k·L/(K−1)
// and adds, band by band, A_b·sin(ω_c·x_k + φ_b) with A_b = √(2·v_b·Δω_b), ω_c the band centre and a phase
// φ_b = r/32767·2π from one draw r (0..32767) per band. Band edges are angular frequencies.
void SpectralSum(unsigned seed, const std::vector<double>& edges, const std::vector<double>& values, double x0,
                 double length, int count, std::vector<double>* xs, std::vector<double>* ys);

// One period of the function at parameter 0, repeated ("periodic", subtype 277): positions 0 f, 1 start
// x0, 2 period T (both read when checked).
class PeriodicFunction : public function {
 public:
  PeriodicFunction() : function(277, 3) {}

  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short i) override;
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;

 private:
  function* base = nullptr;  // parameter 0 when checked; not owned
  double x0 = 0.0;
  double period = 0.0;
};

// The inverse of the one-argument function at parameter 0 ("inverse", subtype 285): the argument at which
// f takes the value, found by bracketing and a root search. Positions: 0 f, 1 tolerance (default 1e-9),
// 2 and 3 an optional range [a, b] of the search.
class InverseFunction : public function {
 public:
  InverseFunction() : function(285, 4) {}

  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short i) override;
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override;
  double GetValueMin() override;

 private:
  static bool Residual(void* context, double x, double* out);
  // f(x); throws after (2000, 19) when it cannot be evaluated.
  double Base(double x);
  [[noreturn]] void Fail();

  function* base = nullptr;  // parameter 0 when checked; not owned
  double eps = 1e-9;
  bool hasRange = false;
  double a = 0.0;
  double b = 0.0;
  double y = 0.0;
};

// The function of one data column of a function array's table (type code 120, subtype 28): made only by
// its array, a system object not written with the project. Parameter 0 the interpolation flag.
class TableFunction : public function {
 public:
  TableFunction(Table* table, int argColumn, int valueColumn);
  ~TableFunction() override;
  TableFunction(const TableFunction&) = delete;
  TableFunction& operator=(const TableFunction&) = delete;

  void SetTable(Table* t, int arg, int value);
  bool Verify() override;
  double Function(double x1, double x2, double x3, double x4, double x5) override;
  double dFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double ddFunction(short i, double x1, double x2, double x3, double x4, double x5) override;
  double dddFunction(short i, short j, short k, double x1, double x2, double x3, double x4, double x5) override;
  bool Integrate1(double a, double b, double tol, double* out) override;
  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }
  double GetArgMin(short i) override;
  double GetArgMax(short i) override;
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 0.0; }
  int GetDependLevel(bool) override { return 0; }

  int GetArgColumn() const { return argColumn; }
  int GetValueColumn() const { return valueColumn; }

 private:
  bool Usable() const { return table && table->GetRowCount() >= 2; }

  int argColumn;
  int valueColumn;
  saUnits* argUnits = nullptr;
  SplineTable spline{0, 1};
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
  Table* table;  // the array's; not owned
};

// A function of one argument for every data column of a table file ("tablePieceLineA"; type code 129,
// subtype 2). Positions: 0 the file name, 1 the interpolation flag handed to every column function, 2 the
// argument column (from 1; default 1). The column functions are the array's children, registered under
// their column names in the array's own name table; when the file changes on disk (or its name changes)
// the table is read again and the functions renamed, re-pointed, added or removed as the columns require
// (a function that lost its column is removed only when nothing uses it). With tables embedded in the
// project file the table is stored after the passport record.
class FunctionArray : public mvkPassport {
 public:
  FunctionArray() : mvkPassport(129, 2, 3, -1, nullptr, false) {}
  ~FunctionArray() override;
  FunctionArray(const FunctionArray&) = delete;
  FunctionArray& operator=(const FunctionArray&) = delete;

  // Built as verified: the table file is read and the column functions made when the array is made.
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  Table* GetTable() const { return table.get(); }
  const kvstring& GetFileName() const { return fileName; }
  std::int64_t GetFileTime() const { return fileTime; }
  // The column functions, in child order.
  std::vector<TableFunction*> GetColumnFunctions();

 private:
  bool ReadFile(const kvstring& name);
  // The argument column (0-based) from position 2; false with (2000, 61) when checked and out of range.
  bool ArgumentColumn(bool check, int* column);
  // A column function for column j (checkName: the column name must be an identifier).
  bool MakeColumnFunction(int j, int argColumn, bool checkName, bool insertFirst);
  bool Reassign(int argColumn);

  std::unique_ptr<Table> table;
  std::int64_t fileTime = 0;  // of the file the table was last read from
  kvstring fileName;
};
