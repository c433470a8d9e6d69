// The independent model runs of a study (the realisations of a Monte Carlo series, the points of a
// difference quotient, a population of trial points) go through one runner: it takes the points of a
// series and gives their outcomes in the order of the points, whichever order it computes them in. A
// study never depends on that order: every random draw is made before the points are handed over.
//
// The function evaluated is the model as a function (ExportFunction): the input scalars get the point's
// values as study values, the project is prepared, the command runs once and the outputs are read.
// SerialStudyRunner computes the points one after another in this process; another runner (a pool of
// processes) can be installed program-wide with SetStudyRunner.
#pragma once

#include <functional>
#include <string>
#include <vector>

class mvkCommand;
class mvkPassport;

namespace velto::studies {

// The model as a function: the scalars that take the inputs, the variables read back, the command run.
struct StudyFunction {
  mvkCommand* command = nullptr;
  std::vector<mvkPassport*> inputs;
  std::vector<mvkPassport*> outputs;
  // The command is an identification (IdentifyParam) and a run gives its samples in place of outputs.
  bool samples = false;
};

// The outcome of one run: the outputs (SI) when it succeeded, else the texts of the desk messages the
// failed run queued, one per line.
struct StudyOutcome {
  bool ok = false;
  std::vector<double> outputs;
  std::string message;
};

class StudyRunner {
 public:
  virtual ~StudyRunner() = default;
  // The outcomes of the points, in their order. `stop` is asked before each point is started; when it
  // answers true the outcomes end with the points computed so far (fewer outcomes than points).
  virtual std::vector<StudyOutcome> Run(const StudyFunction& function, const std::vector<std::vector<double>>& points,
                                        const std::function<bool()>& stop) = 0;
};

// One point after another through the export function of this process. The desk messages of a failed run
// become its outcome's message and are dropped from the desk.
class SerialStudyRunner : public StudyRunner {
 public:
  std::vector<StudyOutcome> Run(const StudyFunction& function, const std::vector<std::vector<double>>& points,
                                const std::function<bool()>& stop) override;
  // One point.
  static StudyOutcome Evaluate(const StudyFunction& function, const std::vector<double>& point);
};

// The runner the studies use: the one installed, else a serial one.
StudyRunner& GetStudyRunner();
// Installs a runner (not owned); null goes back to the serial one.
void SetStudyRunner(StudyRunner* runner);
// No runner is installed: the runs are computed here, and the model holds the last run's values.
bool RunsInThisProcess();

}  // namespace velto::studies
