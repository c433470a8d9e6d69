// The co-simulation model library: a shared library that exports a fixed C interface of fourteen
// functions "SML_…" (a dynamic model with inputs, continuous states, outputs and named tunable
// parameters). Any library that exports them is accepted; the program needs nothing else from it.
//
// SimulinkDll is the interface the co-simulation objects hold; NewSimulinkDll makes the implementation
// on Qt's library loader (SimulinkDllQt, through platform::SharedLibrary). Load(file) resolves the file like the user program object's library (inside
// the project's folder only, never through the loader's search path), binds the fourteen exports in a
// fixed order (the first missing one unloads the library and fails) and calls "SML_Initialize" (a
// non-zero status fails Load but leaves the library loaded and bound).
//
// Every export reports through its last argument, an int status (0: success); return values are not
// used. The wrappers answer as if empty while no library is loaded (counts 0, empty name and vectors,
// index −1); a loaded library with an unbound export is a program error naming the wrapper.
#pragma once

#include <memory>
#include <string>
#include <vector>

class SimulinkDll {
 public:
  virtual ~SimulinkDll() = default;
  virtual bool Load(const std::string& file) = 0;
  virtual std::string GetFileName() = 0;
  virtual bool IsLoaded() = 0;
  virtual bool Unload() = 0;
  // Why the last Load failed, in the loader's words (the file missing or not loadable, the export that
  // is missing) or the model's (its initialisation status); empty after a Load that succeeded.
  virtual std::string GetErrorText() = 0;

  // The model's name (at most 1023 bytes).
  std::string GetModelName();
  int GetNumU();
  int GetNumY();
  int GetNumX();
  int GetNumDiscX();
  int GetNumParameters();
  // The sample interval at time t.
  double DeltaT(double t);
  // The name of parameter index (0-based); name unchanged unless the library answers with status 0.
  void GetParametersName(int index, std::string& name);
  // The first parameter of that name, −1 for none.
  void GetParameterIndex(const std::string& name, int& index);
  // All parameter values (empty for none or a failing status); SetParameters needs exactly as many.
  void GetParameters(std::vector<double>& values);
  void SetParameters(const std::vector<double>& values);
  // The initial continuous state (empty for a failing status).
  void GetX(std::vector<double>& x);
  // State derivatives and outputs at (t, u, x); the caller sizes dx (states) and y (outputs).
  void GetDX(double t, const std::vector<double>& u, const std::vector<double>& x, std::vector<double>& dx);
  void GetY(double t, const std::vector<double>& u, const std::vector<double>& x, std::vector<double>& y);

 protected:
  using Count = void (*)(int*, int*);
  void (*initialize_)(int*) = nullptr;
  Count numU_ = nullptr, numY_ = nullptr, numX_ = nullptr, numDiscX_ = nullptr, numParameters_ = nullptr;
  void (*modelName_)(char*, int*) = nullptr;
  void (*parameterName_)(int, char*, int*) = nullptr;
  void (*getParameters_)(double*, int*) = nullptr;
  void (*setParameters_)(int, double*, int*) = nullptr;
  void (*deltaT_)(double, double*, int*) = nullptr;
  void (*getX_)(double*, int*) = nullptr;
  void (*getDX_)(double, double*, double*, double*, int*) = nullptr;
  void (*getY_)(double, double*, double*, double*, int*) = nullptr;

 private:
  int Number(Count entry, const char* member);
};

// The implementation on the system's loader.
std::unique_ptr<SimulinkDll> NewSimulinkDll();
