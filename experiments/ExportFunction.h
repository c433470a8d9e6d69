// The model as a function y = F(x): x are values given to a list of scalar parameters, y the values of a
// list of sensors after one command has run. Each evaluation leaves the research, gives the scalars
// their new values as study values, checks them, prepares the model again, runs the command (never the
// project's "comStartingLine": the preparation already placed the model) and reads the sensors.
//
// Analysis evaluates the current export function (one program-wide pointer, set for the time of a
// one-shot Call and restored afterwards): 0 on success, 1 on failure; with keepMessages 0 every desk
// message queued during the evaluation is dropped again, otherwise they all stay pending (none is taken
// to the output window meanwhile) for the caller to report with the outcome. Failures: an input its own check refuses (its
// study mark is cleared, nothing runs), a preparation that fails, a command that fails, an output without
// a value (desk 1300/28 with its full name).
#pragma once

#include <memory>
#include <utility>
#include <vector>

class mvkPassport;
class mvkCommand;
class mvkBaseVariable;
class mvkRunThread;

class ExportFunction {
 public:
  // With ownThread the evaluation runs on a run thread of its own (the caller waits for it).
  explicit ExportFunction(bool ownThread = false, int priority = 0);
  ~ExportFunction();
  ExportFunction(const ExportFunction&) = delete;
  ExportFunction& operator=(const ExportFunction&) = delete;

  void SetCommand(mvkCommand* command) { command_ = command; }
  // The list's elements as stored (a list object, or a single object) become the inputs; a first element
  // that is not a scalar is the program error "ExportFunction.SetExit:тип объекта д.б. SCALAR".
  void SetEnter(mvkPassport* list);
  // The same for the outputs, which must be sensors ("ExportFunction.SetExit:тип объекта д.б. SENSOR").
  void SetExit(mvkPassport* list);
  // The inputs and outputs given directly, without a list object (no type check).
  void SetInputs(std::vector<mvkPassport*> inputs) { inputs_ = std::move(inputs); }
  void SetOutputs(std::vector<mvkPassport*> outputs) { outputs_ = std::move(outputs); }
  int GetInputCount() const { return static_cast<int>(inputs_.size()); }
  int GetOutputCount() const { return static_cast<int>(outputs_.size()); }

  // Evaluates the current export function with n_in values in `in`, filling n_out values of `out`: 0 on
  // success, 1 on failure. No current function is the program error
  // "ExportFunction.Analysis:неопределены данные для вызова функции".
  static int Analysis(int keepMessages, int n_in, double* in, int n_out, double* out);
  // A one-shot evaluation with a function made for it: 0 on success.
  static int Call(mvkPassport* inputs, mvkPassport* outputs, mvkCommand* command, int keepMessages, double* in,
                  double* out, bool ownThread);
  // The current export function (set by Call for its time, or by drivers that evaluate many times).
  static ExportFunction* GetCurrent();
  static void SetCurrent(ExportFunction* f);

  // One evaluation with the stored call data.
  bool Evaluate();

 private:
  static bool ThreadProc(void* self);

  mvkCommand* command_ = nullptr;
  std::vector<mvkPassport*> inputs_;
  std::vector<mvkPassport*> outputs_;
  std::unique_ptr<mvkRunThread> thread_;
  // The evaluation in progress.
  int keepMessages_ = 0;
  int nIn_ = 0;
  int nOut_ = 0;
  double* in_ = nullptr;
  double* out_ = nullptr;
};
