// Program-wide constants and start-up values of the object model and the shell.
//
// The numeric constants are computed in double arithmetic from pi = 3.141592653589793 before main runs.
// The zero tolerances themselves (ZERO, GeomZERO and its tenth) are held by the numerics library; the
// model reads them through kvcore (GetZERO, GetGeomZERO) and changes them only through the tolerance sink
// below, which the program points at the numerics library's setter at start-up.
#pragma once

#include <functional>

namespace velto::globals {

constexpr double kPi = 3.141592653589793;
extern const double kTwoPi;            // 2 pi
extern const double kFortyPi;          // 40 pi
extern const double kThreePiQuarter;   // 3 pi / 4
extern const double kThreePiEighth;    // half of the previous value
extern const double kDegree;           // pi / 180
extern const double kPiOver36;         // pi / 36
extern const double kLargestDouble;    // 1.7976931348623157e308
extern const int kTireGridCount;       // floor((2.0 - 0.1) / 0.1 + 1 + 1e-8) = 20
extern const int kRigidRingTireValue;  // 3
extern int kernelSetting;              // the kernel's program-wide setting, 2
extern double flexParameterSet[5];     // all 1.0
constexpr double kNearZeroBound = 1e-8;      // bound of IsNearZero
constexpr double kImplicitSolverTol = 1e-8;  // tolerance of the implicit solvers

// Initial values of the two general tolerances and of the tenth of ZERO.
constexpr double kInitialZERO = 1e-12;
constexpr double kInitialGeomZERO = 1e-6;

// The texts the program keeps from start-up.
extern const char* const kRegistryRoot;          // "Software\Tarnwell\Velto"
extern const char* const kRegistryRefBook;       // "...\RefBook"
extern const char* const kRegistryTextEditor;    // "...\Text Editor"
extern const char* const kQtIncorrectValue;      // "incorrect value"

// One row of the dynamics-run variant tables: run mode, text id of the variant's name (-1 ends a table),
// sub-kind of the dynamics command, frame command id.
struct RunVariant {
  int mode;
  int textId;
  int subKind;
  int command;
};
extern const RunVariant kAutoStepVariants[];
extern const RunVariant kConstStepVariants[];
// The variant of a frame command: the automatic-step table first, then the constant-step table; null
// when the command is in neither. *automatic tells which table answered.
const RunVariant* FindRunVariantByCommand(int command, bool* automatic);
// The run mode of a dynamics command's sub-kind; 2 when the sub-kind is in neither table.
int RunModeOfSubKind(int subKind);

}  // namespace velto::globals

namespace velto::model {

// Where the calculation settings hand their tolerances (ZERO, GeomZERO). Without a sink they go to
// kvcore (SetZERO, SetGeomZERO) only.
void SetToleranceSink(std::function<void(double zero, double geomZero)> sink);
void ApplyTolerances(double zero, double geomZero);
// ZERO and GeomZERO in force.
double CurrentZERO();
double CurrentGeomZERO();
// -ZERO < x < ZERO.
bool IsZeroValue(double x);

}  // namespace velto::model
