// Builders (type code 303): model objects that make another model object out of a run. A builder runs
// an experiment command and records something about the model at every new state of it (each output
// step of a run, each point of a position trace); from the record it builds the object.
//
// MovingPoint ("pointTrace", 303/217): 0 the point traced, 1 the node whose axes the coordinates are taken
// in (the built object is placed by it), 2 what to build ("line:" 99 a table polyline, "surface:" 100 a
// table surface), 3 the name of the object built, 4 the name of the table file (relative names in the
// project's folder), 5 the coordinates ("dekartCoord:" 94, "cylindricalCoord:" 95, "sphericalCoord:" 96),
// 6 the command run.
//
// The table file (code page 1251): "3"; "//" and language text 313 (the builder's full name, the project
// file); the column names with their unit texts separated by three blanks ("X [m]   Y [m]   Z [m]",
// "Fi [deg]   R [m]   Z [m]" or "Fi [deg]   Teta [deg]   R [m]", in the current unit system); then a row
// per recorded state, three numbers in exponent form with 7 digits separated by three blanks. The
// cylindrical angle Fi lies in [0, 2π) and is 0 on the Z axis; the spherical Fi is 3π/2 there, Teta 0 at
// the origin.
//
// Make asks before it replaces an existing object of the name (language text 311) or an existing file
// (310); without a display the questions take their default answer (replace). The builder leaves the
// project in its editing state; a run that fails, and an object that cannot be built from its file,
// remove the object. Desk messages: (5400, 3) a parameter missing, (5400, 52) a name that is not a valid
// name, (5500, 65) an object of the name that is not a table line or surface of the kind asked for,
// (5300, 90) a table file that cannot be written.
#pragma once

#include "model/Passport.h"

#include <cstdio>

struct HWND__;
using HWND = HWND__*;
class mvkCommand;

class mvkBuilder : public mvkPassport {
 public:
  mvkBuilder(int subtype, int parameterCount);
  // Records the current state (called at each new model state during the run).
  virtual void AddPoint() = 0;
  // Runs the command and builds the object; `window` started the builder (owner of its questions).
  virtual bool Make(HWND window) = 0;
};

class MovingPoint : public mvkBuilder {
 public:
  static constexpr int kLine = 99;
  static constexpr int kSurface = 100;
  static constexpr int kCartesian = 94;
  static constexpr int kCylindrical = 95;
  static constexpr int kSpherical = 96;

  MovingPoint();
  ~MovingPoint() override;
  bool Build() override { return Verify(); }
  bool Verify() override;
  void AddPoint() override;
  bool Make(HWND window) override;

  // The rows recorded by the last Make.
  int GetRowCount() const { return rows_; }

 private:
  // Runs the command in a research of its own (begun when the project is in editing, closed after).
  bool RunCommand(mvkCommand* command);
  int Flag(int i);

  double scale_[3] = {1.0, 1.0, 1.0};
  std::FILE* out_ = nullptr;
  int rows_ = 0;
  bool failedWrite_ = false;
};
