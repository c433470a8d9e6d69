// The parameter identification command ("identification", 301/250): fits scalars of the project so that
// model quantities follow measured curves.
//
// Parameters: 0 the identified scalars, 1 their scales (the solver works on value ÷ scale), 2 the model
// quantities, 3 their measured curves (functions of at most one argument), 4 their weights, 5 the
// measurement argument (normally "time"), 6 and 7 the first and last argument value, 8 the number of
// sampling points K, 9 the iteration limit, 10 the absolute and 11 the relative error, 12 the relative
// difference step.
//
// Every evaluation runs the dynamics command once; the command is also a transformer whose switching
// function is the argument, so the integrator stops at the K equally spaced argument values and the
// quantities are sampled there (at the K-th sample the run is asked to stop). The solver (Gauss-Newton,
// mvkIdentification) minimises Σ (y − s)² / w over the samples; the iteration call-back ends the search
// when no normalised parameter changes by more than |RelError·u| + AbsError. The displayed criterion is
// the RMS √(Σ ((y − s)/w)² / K). Failures: 5200/58 the start values cannot be evaluated, 5200/59 a run
// ended before all samples, 5200/57 the identification did not succeed (the scalars go back to their own
// values). After success the scalars keep the identified values as study values (last study 250).
#pragma once

#include "experiments/Command.h"
#include "model/Transformer.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class NVector;
class mvkIdentification;

class IdentifyParam : public mvkCommand, public mvkTransformer {
 public:
  IdentifyParam();
  bool Verify() override;
  bool Build() override { return Verify(); }
  // Interactive with a run window installed (SetIdentificationRunWindow): the window is where the
  // identification is started and followed, and Execute answers what the window's identification gave
  // (false when the window was closed before the start). Otherwise the identification runs at once.
  bool Execute(bool interactive) override;
  // The identification itself: true on success (the scalars keep the identified values as study values).
  // `rowShown` is told after every history row, `pump` after every model run.
  bool Identify(const std::function<void()>& rowShown, const std::function<void()>& pump);
  // Set while an identification may go on; clearing it (the run window's stop) ends the identification
  // at its next model run or iteration.
  static std::atomic<bool>& Started();
  // One run of the dynamics command at the values x of the identified scalars (SI; null: their present
  // values), sampled: the K·m samples (point by point, the quantities in list order within a point) in
  // *samples. This is what a worker process computes for one point of an identification (the runs go to
  // the workers when a pool is installed, StudyFunction::samples); false, with the desk's messages, when
  // the run failed.
  bool SampledRun(const std::vector<double>* x, std::vector<double>* samples);
  bool CanRunInSequence() override { return false; }

  bool IsWorking() override;
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override;

  // The editor of the program's interface when one is installed (SetIdentificationEditor), else the
  // object editor.
  bool Edit() override;

  // ===== Editing (the editor's model side) =====
  // The texts show a value's name, or the defining text of an unnamed value.
  struct ParameterRow {
    mvkPassport* scalar = nullptr;
    std::string scale;
  };
  struct QuantityRow {
    mvkPassport* quantity = nullptr;
    std::string measured, weight;
  };
  struct EditRecord {
    std::string name;
    std::vector<ParameterRow> parameters;
    std::vector<QuantityRow> quantities;
    // The measurement argument ("time" when unset) with its first and last value and number of points;
    // null: no argument row.
    mvkPassport* argument = nullptr;
    std::string argStart, argEnd, points;
    std::string absError, relError, derivStep, iterations;
  };
  // What the editor shows: a command without a name gets a generated one; the errors, the step and the
  // iteration count read "0.0001", "0.0001", "0.01" and "100" when they are missing.
  EditRecord ReadEdit();
  // The row of a newly picked scalar with its proposed scale: its value v when v ≠ 0 and |v| ≤ 0.001 or
  // |v| ≥ 1000, else 1.0, in its units ("%14.6e" and the unit text). False with a desk message naming it
  // when it cannot be identified (3000/39 read-only, 3000/40 not given by a number); false without one
  // when it is no scalar or has no value.
  static bool NewParameterRow(mvkPassport* scalar, ParameterRow* row);
  // Applies an edit as the editor's OK does. A refusal leaves its message on the desk and the project as
  // it was; `field` then tells which edit field was refused (0 none, 1–4 the absolute and relative error,
  // the step, the iteration count). An edit without an argument is refused with 3000/83. *changed tells
  // whether the command differs from what it was (then the project is marked modified).
  bool ApplyEdit(const EditRecord& edit, bool* changed, int* field = nullptr);

  // The history of the last execution: per row the RMS criterion, then the parameters' values.
  const std::vector<std::vector<double>>& History() const { return history_; }
  // The same rows with the parameters' physical values (SI), and per row the RMS deviation of every
  // quantity (SI, unweighted).
  const std::vector<std::vector<double>>& ValueHistory() const { return valueHistory_; }
  const std::vector<std::vector<double>>& QuantityHistory() const { return quantityHistory_; }

 private:
  bool Setup();
  bool Evaluate(const std::vector<double>& u, double* crit, std::vector<double>* rms = nullptr);
  // A history row at the normalised values u with its criterion and the quantities' deviations.
  void AddHistory(const std::vector<double>& u, double crit, const std::vector<double>& rms);
  bool Residuals(const std::vector<double>& u, std::vector<double>& r);
  // The dynamics command chosen for the sampling runs.
  void ChooseDynamics();
  // One sampling run at the physical values x into samples_.
  bool SampleRun(const std::vector<double>& x);
  // The samples of one run per normalised point, in this process or by the study runner's workers.
  bool SampleRuns(const std::vector<std::vector<double>>& us, std::vector<std::vector<double>>& samples);
  // Measured minus sampled, sample by sample.
  bool ResidualsOf(const std::vector<double>& samples, std::vector<double>& r);
  double Value(int position, bool* ok);
  static bool SensitivityCallback(void* context, const NVector& x);
  static bool ResidualCallback(void* context, const NVector& x);
  static int IterationCallback(int iteration, double criterion, int* done);

  std::vector<mvkPassport*> params_, scales_, quantities_, measured_, weights_;
  mvkCommand* dynamics_ = nullptr;
  int K_ = 0, iterLimit_ = 0;
  std::vector<double> samples_;
  bool sampling_ = false;
  std::vector<std::vector<double>> history_, valueHistory_, quantityHistory_;
  mvkIdentification* solver_ = nullptr;
  std::function<void()> rowShown_, pump_;
};

namespace velto::studies {
// The editor of the program's interface (true: the user accepted an edit). Null removes it.
using IdentificationWindow = std::function<bool(IdentifyParam*)>;
void SetIdentificationEditor(IdentificationWindow editor);
// The run window of the program's interface: it answers the identification's result. Null removes it.
void SetIdentificationRunWindow(IdentificationWindow window);
}  // namespace velto::studies
