// Function kinds (type code 120) made by the object factory: the piecewise and table functions, the
// integrals over a function, the random, periodic and inverse functions. This file holds what every kind
// is built with and the answers each gives about itself (argument count and units, order of argument
// derivatives, value range); how they evaluate is added with their reading and checking.
//
// Piecewise kinds interpolate linearly unless their smoothing byte is set; smoothed, they supply argument
// derivatives up to the third order with the order byte set (quartic splines), else up to the second.
#pragma once

#include "expressions/Spline.h"
#include "kvcore/kvstring.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/OwnedData.h"

#include <cstdint>

struct saUnits;

namespace velto::expressions {
// Wires the classes of this file into the object factory (called by InstallExpressionMakers).
void InstallFunctionProductMakers();
}  // namespace velto::expressions

// The argument-derivative order of a piecewise kind: 0 linear; smoothed 3 with the order byte, else 2.
short PiecewiseDerivOrder(std::uint8_t smoothing, std::uint8_t order);

// A function of one argument read from two columns of a table file ("tablePieceLine", subtype 10).
class mvkTablePieceLine : public function {
 public:
  mvkTablePieceLine() : function(10, 4) {}
  ~mvkTablePieceLine() override;
  mvkTablePieceLine(const mvkTablePieceLine&) = delete;
  mvkTablePieceLine& operator=(const mvkTablePieceLine&) = delete;

  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }

  void SetInterpolation(std::uint8_t smooth, std::uint8_t quartic) {
    smoothing = smooth;
    order = quartic;
  }
  // Replaces the argument units (the object keeps its own copy).
  void SetArgUnits(const saUnits& u);
  SplineTable& GetSpline() { return spline; }
  // The table read from the file, owned.
  OwnedData& GetTableData() { return table; }
  const kvstring& GetFileName() const { return fileName; }

 private:
  saUnits* argUnits = nullptr;
  SplineTable spline{nullptr, 1};
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
  OwnedData table;
  kvstring fileName;
};

// A function of one argument through a list of points ("pieceLine", subtype 21).
class mvkPieceLineF : public function {
 public:
  mvkPieceLineF() : function(21, 2) {}
  ~mvkPieceLineF() override;
  mvkPieceLineF(const mvkPieceLineF&) = delete;
  mvkPieceLineF& operator=(const mvkPieceLineF&) = delete;

  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }
  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }

  void SetInterpolation(std::uint8_t smooth, std::uint8_t quartic) {
    smoothing = smooth;
    order = quartic;
  }
  void SetArgUnits(const saUnits& u);
  mvkList& GetPoints() { return points; }
  SplinemvkList& GetSpline() { return spline; }

 private:
  mvkList points;
  saUnits* argUnits = nullptr;
  SplinemvkList spline;
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
};

// "pieceLineF", subtype 22: values over a list, the array of doubles owned.
class mvkPieceLineF2 : public function {
 public:
  mvkPieceLineF2() : function(22, 1) {}
  ~mvkPieceLineF2() override;
  mvkPieceLineF2(const mvkPieceLineF2&) = delete;
  mvkPieceLineF2& operator=(const mvkPieceLineF2&) = delete;

  double GetValueMax() override { return 1.0; }

  // Replaces the values by a copy of n doubles.
  void SetValues(const double* v, std::int32_t n);
  std::int32_t GetValueCount() const { return count; }
  const double* GetValues() const { return values; }
  mvkList& GetList() { return list; }

 private:
  std::int32_t count = 0;
  double* values = nullptr;
  mvkList list;
};

// A function of two arguments over a grid read from a table file ("table2File", subtype 25).
class mvkTable2Function : public function {
 public:
  mvkTable2Function() : function(25, 2) {}

  short GetDerivOrderByArg() override { return PiecewiseDerivOrder(smoothing, order); }

  void SetInterpolation(std::uint8_t smooth, std::uint8_t quartic) {
    smoothing = smooth;
    order = quartic;
  }
  // The grid, owned.
  OwnedData& GetGridData() { return grid; }
  // The arrays of splines along the rows and along the columns, owned.
  OwnedData& GetRowSplines() { return rowSplines; }
  OwnedData& GetColumnSplines() { return columnSplines; }
  const kvstring& GetFileName() const { return fileName; }

 private:
  OwnedData grid;
  kvstring fileName;
  std::uint8_t smoothing = 0;
  std::uint8_t order = 0;
  OwnedData rowSplines;
  OwnedData columnSplines;
};

// The function at parameter 0, smoothed locally ("localSmooth", subtype 26).
class LocalSmoothF : public function {
 public:
  LocalSmoothF() : function(26, 2) {}

  // Those of the function at parameter 0 (0 without one).
  short GetArgCount() override;
  double GetValueMin() override;
  short GetDerivOrderByArg() override { return 3; }
};

// The integral of the function at parameter 0 over one of its arguments ("_Sxi", subtype 27).
class IntegralFunctionN : public function {
 public:
  IntegralFunctionN() : function(27, 4) {}

  // As many arguments as the function at parameter 0 (0 without one).
  short GetArgCount() override;
  // One more than the function at parameter 0 (0 without one).
  short GetDerivOrderByArg() override;
  // The range is not known beforehand: minimum above maximum.
  double GetValueMax() override { return -1.0; }
  double GetValueMin() override { return 1.0; }
};

// The integral of the one-argument function at parameter 0 ("_Sx", subtype 184).
class IntegralFunction : public function {
 public:
  IntegralFunction() : function(184, 3) {}

  short GetArgCount() override { return 1; }
  // The units of the first argument of the function at parameter 0 (null without one).
  saUnits* GetArgUnits(short) override;
  // The range is not known beforehand: minimum above maximum.
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 1.0; }
};

// A random function of one argument ("random1", subtype 266).
class RandomFunction1 : public function {
 public:
  RandomFunction1() : function(266, 8) {}
  ~RandomFunction1() override;
  RandomFunction1(const RandomFunction1&) = delete;
  RandomFunction1& operator=(const RandomFunction1&) = delete;

  short GetArgCount() override { return 1; }
  saUnits* GetArgUnits(short) override { return argUnits; }

  void SetArgUnits(const saUnits& u);
  // The table of the realisation, owned.
  OwnedData& GetTableData() { return table; }

 private:
  saUnits* argUnits = nullptr;
  OwnedData table;
};

// One period of the function at parameter 0, repeated ("periodic", subtype 277).
class PeriodicFunction : public function {
 public:
  PeriodicFunction() : function(277, 3) {}

  short GetArgCount() override { return 1; }

 private:
  function* base = nullptr;  // parameter 0 when checked; not owned
};

// The inverse of the one-argument function at parameter 0 ("inverse", subtype 285).
class InverseFunction : public function {
 public:
  InverseFunction() : function(285, 4) {}

  short GetArgCount() override { return 1; }

 private:
  function* base = nullptr;  // parameter 0 when checked; not owned
};
