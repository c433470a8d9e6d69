// The user program object (type code 130, method 188 "program"): a function in a shared library of the
// user's, called with the values of a list of sensors and giving values to named outputs.
//
// SensorProgramm: positions 0 the library's file name (a string), 1 the function's name (a string), 2 the
// list of input sensors, 3 the output names (a string; names separated by commas, semicolons or blanks).
// Each output is a measured variable (type 115) that Build makes the object's system child under its
// name. The function has the interface
//     int f(int nIn, const double* in, int nOut, double* out)      (0: success)
// The library is resolved against the folder of the project's file only: an absolute name, a name that
// leaves that folder ("..") or a project without a file is refused, and the loader's search path is never
// used. It is loaded and the function looked up when the project is fixed for a research, and reloaded
// only when the names change. During a research the function is called once per evaluation of the
// model (when the first output is read after a new state, or at the end of the evaluation when none is
// read); a non-zero result fails the evaluation (and the run): the outputs have no value and desk message
// 5500/54 names the object, the function and the result.
// Desk messages: 5500/51 a library that cannot be loaded (with its name), 5500/52 a function that is not
// in it (library and function names).
#pragma once

#include "kvcore/kvstring.h"
#include "model/IntegralTime.h"
#include "model/Passport.h"
#include "model/Variables.h"

#include <memory>
#include <string>
#include <vector>

class SensorProgramm;

// One output of a program object.
class ProgramOutput : public mvkBaseVariable {
 public:
  ProgramOutput(SensorProgramm* owner, int index) : mvkBaseVariable(115, 0, 0), owner_(owner), index_(index) {}
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override { return calc_dValue(out); }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool resolve) override;
  bool IsConstant() override { return false; }
  bool IsDefined() override;
  int GetIndex() const { return index_; }

 private:
  SensorProgramm* owner_;
  int index_;
};

class ProgrammDLL : public mvkPassport {
 public:
  ProgrammDLL(int subtype, int positions);
  ~ProgrammDLL() override;
  ProgrammDLL(const ProgrammDLL&) = delete;
  ProgrammDLL& operator=(const ProgrammDLL&) = delete;

  // Loads `file` (resolved against the project's folder, see above) unless it is loaded already; false
  // with desk message 5500/51 when it cannot be.
  bool LoadLibrary(const kvstring& file);
  // The address of `name` in the loaded library, or null.
  void* FindSymbol(const kvstring& name);
  void FreeLibrary();
  bool IsLoaded() const { return handle_ != nullptr; }
  const kvstring& GetLibraryName() const { return libraryName_; }

 private:
  void* handle_ = nullptr;
  kvstring libraryName_;
};

// The object takes part in each evaluation of the model through a state of its own that never changes:
// its rate is 0 when the evaluation's call succeeded and cannot be had when it failed, which fails the
// evaluation.
class SensorProgramm : public ProgrammDLL, public IntegralTime {
 public:
  using Entry = int (*)(int, const double*, int, double*);

  SensorProgramm();

  bool GetIntegrand(std::int16_t i, double* out) override;
  bool IsIntegrating() override { return entry_ != nullptr; }

  // Makes (or keeps) one output child per output name.
  bool Build() override;
  // Loads the library and looks the function up.
  bool Fixation() override;
  int GetDependLevel(bool resolve) override;

  // The value of output i for the state now, calling the function when output i was already read since
  // the last call (so once per evaluation); false when the call fails.
  bool Output(int i, double* out);
  int GetOutputCount() const { return static_cast<int>(outputs_.size()); }
  ProgramOutput* GetOutput(int i) const { return i >= 0 && i < GetOutputCount() ? outputs_[i] : nullptr; }
  int GetCallCount() const { return calls_; }
  int GetInputLevel();

 private:
  bool Call();
  std::vector<std::string> OutputNames();

  bool editorOpen_ = false;
  kvstring functionName_;
  kvstring secondText_;
  Entry entry_ = nullptr;
  std::vector<ProgramOutput*> outputs_;   // children (owned by the project)
  std::vector<double> inputs_, results_;
  std::vector<bool> fresh_;               // result i not yet read since the last call
  bool resultsValid_ = false;
  int calls_ = 0;
};

namespace velto::sensors {
// A user library by its name inside the project's folder (see above), or null when it cannot be loaded.
void* OpenProjectLibrary(const kvstring& file);
// The absolute path of a library of that name inside the project's folder; empty for a name that leaves
// the folder (an absolute name, one that climbs out of it) or when there is no project folder.
std::string ProjectLibraryPath(const kvstring& file);
// The address of `name` in the library, or null.
void* FindLibrarySymbol(void* library, const kvstring& name);
void CloseProjectLibrary(void* library);
// Installs the maker of the program object in the object factory. Idempotent.
void InstallProgramMakers();
}  // namespace velto::sensors
