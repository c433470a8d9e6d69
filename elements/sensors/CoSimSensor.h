// The co-simulation object (type code 130, method 328 "simulink"): a compiled dynamic model in a
// co-simulation model library, integrated alongside the mechanical model with a fixed sub-step of its
// own (IntegralSub), its inputs read from model values and its outputs given to output sensors.
//
// Positions: 0 the library's file name, 1 the inputs text, 2 the outputs text, 3 the parameters text
// (grammar in CoSimSettings.h), 4 the sub-step scalar (a time; 1e-4 s without one), 5 the key
// "integrMethod": "constRK4:" the fourth-order Runge–Kutta sub-step (the default), "velto:" an explicit
// Euler sub-step.
//
// Build reads the three texts (values named or written in the inputs and parameters are found or made
// in the object's owner) and keeps one output sensor (type 115, the object's system child) per output
// name, in the output's units: made when missing, renamed with its output, removed with it unless other
// objects read it; a name another child holds is refused (5400/5). The library is resolved like the user program's (inside the project's
// folder only) and loaded only when the project is fixed for a research: then the lists must fit the
// library, the parameters given new values are set (each value in its object's units), and the
// subsystem starts from the library's initial state at the first request. In a research an output's
// value is the subsystem's output at the model time (in the output's units); the inputs (in their
// objects' units) are sampled after each accepted step. Outside a research the outputs have no value.
// Edit prepares the record (numbers renewed, objects numbered above the object not to be chosen,
// read-only outside the current root assembly, a step scalar "0.0001 [s]" made when there is none, the
// library loaded and the lists read) and hands it to the co-simulation editor the interface installs
// (without one nothing is edited). When the editor accepts, the library, the lists, the name, the
// method and the step go back into the positions, the step objects the editor made and dropped are
// removed, and the project is marked modified.
// Desk messages: 5500/51 a library that cannot be loaded, 5500/92 lists that do not fit the library,
// 5500/93 a sub-step that is not a positive time.
#pragma once

#include "expressions/IntegralSub.h"
#include "model/Variables.h"
#include "elements/sensors/CoSimSettings.h"
#include "elements/sensors/ProgramSensors.h"

#include <functional>
#include <memory>
#include <vector>

class SensorSimulink;
class mvkFLAG;

// One output of a co-simulation object.
class SimulinkOutput : public mvkBaseVariable {
 public:
  SimulinkOutput(SensorSimulink* owner, int index) : mvkBaseVariable(115, 0, 0), owner_(owner), index_(index) {}
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override {
    *out = 0.0;
    return false;
  }
  bool calc_ddValue(double* out) override { return calc_dValue(out); }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool resolve) override;
  bool IsConstant() override { return false; }
  bool IsDefined() override { return owner_ != nullptr; }
  // The first output samples the object's inputs for the step just accepted.
  void AcceptStep() override;
  int GetIndex() const { return index_; }

 private:
  SensorSimulink* owner_;
  int index_;
};

class SensorSimulink : public ProgrammDLL, public IntegralSub {
 public:
  static constexpr int kMethodRK4 = 204, kMethodEuler = 205;
  static constexpr double kDefaultStep = 1e-4;

  SensorSimulink();

  bool Build() override;
  bool Fixation() override;
  bool Edit() override;
  int GetDependLevel(bool resolve) override;

  // Output i at the model time now; false outside a research or when the subsystem fails.
  bool Output(int i, double* out);
  // Samples the inputs after an accepted step.
  void AcceptedStep();

  CoSimSettings& Settings() { return settings_; }
  int GetOutputCount() const { return static_cast<int>(outputs_.size()); }
  SimulinkOutput* OutputSensor(int i) const { return i >= 0 && i < GetOutputCount() ? outputs_[i] : nullptr; }
  // The sub-step the object asks for now (0 when its scalar is not a time or has no value) and the
  // sub-step method (0 Euler, 1 Runge–Kutta).
  double StepNow();
  int MethodNow();

 protected:
  bool InitSizes() override;
  bool GetInitialState(NVector& X) override;
  bool CalcDerivatives(double t, const NVector& U, const NVector& X, NVector& dX) override;
  bool CalcOutputs(double t, const NVector& U, const NVector& X, NVector& Y) override;
  bool ReadInputs(double* t, NVector& U) override;

 private:
  std::string Text(int position);
  void SetText(int position, const std::string& text);
  mvkFLAG* MethodFlag();
  bool ReadLists();
  // One output sensor per output of the lists (made when missing), in the output's units.
  bool MakeOutputs();
  bool SetLibraryParameters();

  CoSimSettings settings_;
  std::vector<SimulinkOutput*> outputs_;  // children (owned by the project)
  bool ready_ = false;                    // fixed with a loaded library
  std::vector<double> u_, x_, y_;         // scratch for the library calls
  NVector U_, Y_;
};

namespace velto::sensors {
// The co-simulation editor: edits the record of the object (whose owner is given) and sets its accepted
// flag when the user confirms.
using CoSimEditor = std::function<void(SensorSimulink* object, mvkPassport* owner, CoSimSettings* record)>;
void SetCoSimEditor(CoSimEditor editor);
// Installs the maker of the co-simulation object and the bridge call-backs it reads. Idempotent.
void InstallCoSimMakers();
}  // namespace velto::sensors
