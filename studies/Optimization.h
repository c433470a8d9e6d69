// Optimisation of a measured value over scalar parameters by a coordinate (pattern) search.
//
// OptimizeF1 (301) holds the parameters and their checks; OptimizeCoord ("optimizeCoord", 248) runs the
// search. Parameters: 0 the kind (flag: 91 maximum, 92 minimum), 1 the criterion (a sensor), 2 the varied
// scalars, 3 their lower bounds, 4 upper bounds, 5 initial steps (lists of scalars in the parameters'
// units), 6 how many times the step may be halved, 7 the iteration limit, 8 the command run for each
// evaluation.
//
// CoordinateSearch explores each coordinate forward then backward by the step h = 0.5^j·step (an
// exploration point must lie strictly inside the bounds), and after a success makes a pattern move to
// xP + 2·(xB − xP) (a pattern coordinate beyond a bound stays at the base point; one equal to a bound is
// evaluated). A success needs an improvement of at least 1e-5 of the criterion. A successful backward
// trial flips the step's sign for the rest of the search. A failed exploration around the base point
// halves the steps (j + 1); the search ends when j exceeds the halving count, or at the iteration limit
// (desk 5200/52). The evaluations of a pattern move are independent and go to the study runner together.
//
// Execute (no window) runs the search at once; at a normal end the optimum stays in the varied scalars
// as study values, the project is prepared there, the command is run once more, and desk 5200/53 is
// queued; a start point that cannot be evaluated, or a stop, is 5200/67 with the scalars given back their
// own values.
#pragma once

#include "experiments/Command.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class OptimizeF1 : public mvkCommand {
 public:
  OptimizeF1(int subKind, int parameterCount);
  bool Verify() override;
  bool Build() override { return Verify(); }
  bool CanRunInSequence() override { return false; }
  bool ShowsRunWindow() override { return false; }
  // The editor of the program's interface when one is installed (SetOptimizationEditor), else the
  // object editor.
  bool Edit() override;

  // ===== Editing (the editor's model side) =====
  // A varied scalar with the texts of its lower bound, upper bound and step: the bound's name, or the
  // defining text of an unnamed value.
  struct EditRow {
    mvkPassport* scalar = nullptr;
    std::string lower, upper, step;
  };
  struct EditRecord {
    std::string name;
    std::string command;  // the name of the command run for each evaluation
    std::vector<EditRow> rows;
    mvkPassport* criterion = nullptr;
    bool maximum = true;
    std::string halvings;  // the number of step halvings
    std::string limit;     // the iteration limit
  };
  // What the editor shows: a command without a name gets a generated one; the counts read 1 and 100
  // when they are missing, the kind "maximum".
  EditRecord ReadEdit();
  // The row of a newly picked scalar: both bounds its value in the current units ("%12.5e" and the unit
  // text), the step "0.0 " and the unit text. False with a desk message naming it when it cannot be
  // varied (3000/9 read-only, 3000/10 defined by an expression or depending on others); false without
  // one when it is no scalar or has no value.
  static bool NewRow(mvkPassport* scalar, EditRow* row);
  // Whether a picked command may be the command to run: false with 5400/8 (not before this command in
  // the project's order) or 3000/21 (it cannot run in a sequence).
  bool CheckPickedCommand(mvkPassport* command);
  // Applies an edit as the editor's OK does. A refusal leaves its message on the desk and the project as
  // it was (the objects made for the attempt are removed again). *changed tells whether the command
  // differs from what it was (then the project is marked modified).
  bool ApplyEdit(const EditRecord& edit, bool* changed);
};

class OptimizeCoord : public OptimizeF1 {
 public:
  OptimizeCoord();
  // Interactive with a run window installed (SetOptimizationRunWindow): the window runs the search and
  // Execute answers what it answers (false when it was closed during the search).
  bool Execute(bool interactive) override;
  // The search's stop request, and the protocol file written during the search (empty: none).
  static std::atomic<bool>& StopRequested();
  static void SetProtocolFile(const kvstring& path);
  // The optimum of the last search (SI) and its criterion value.
  const std::vector<double>& GetOptimum() const { return optimum_; }
  double GetBestValue() const { return best_; }
  // How many evaluations the last search made.
  int GetEvaluationCount() const { return evaluations_; }

  // The search as Execute runs it, with `pointShown` told the start point and every accepted point
  // (criterion and parameters in SI) and `evaluated` told after each evaluation, both on the calling
  // thread. False when the search could not start, failed at its start point or was stopped.
  bool Search(const std::function<void(double, const std::vector<double>&)>& pointShown,
              const std::function<void()>& evaluated);

 private:
  bool Run(const std::function<void(double, const std::vector<double>&)>& pointShown,
           const std::function<void()>& evaluated);
  std::vector<double> optimum_;
  double best_ = 0;
  int evaluations_ = 0;
};

namespace velto::studies {

// Evaluates the criterion at several points; each outcome is (success, value), in the order of the
// points. With keepMessages the messages of the evaluation stay on the desk.
using CriterionBatch = std::function<std::vector<std::pair<bool, double>>(const std::vector<std::vector<double>>& points,
                                                                         bool keepMessages)>;

struct SearchSettings {
  std::vector<double> x0, steps, lower, upper;
  int direction = 1;  // +1 maximum, −1 minimum
  int iterationLimit = 100;
  int halvingLimit = 1;
  kvstring protocolFile;           // empty: no protocol
  std::vector<kvstring> names;     // the criterion's, then each parameter's
  const std::atomic<bool>* stop = nullptr;
  // Told the start point and each accepted point (criterion, parameters), and after each evaluation.
  std::function<void(double, const std::vector<double>&)> pointShown;
  std::function<void()> evaluated;
};

struct SearchResult {
  int result = 0;  // 0 normal end, 1 start point not evaluable or stopped
  std::vector<double> x;
  double best = 0;
  int evaluations = 0;
  bool iterationLimit = false;
  bool protocolFailed = false;
};

// The coordinate search; steps' signs change as the search goes (they are the settings' copy).
SearchResult CoordinateSearch(SearchSettings settings, const CriterionBatch& evaluate);

// The windows of the program's interface: the editor (true: the user accepted an edit) and the run
// window (Execute waits until it is gone and answers what it answers). Null removes them.
using OptimizationWindow = std::function<bool(OptimizeF1*)>;
void SetOptimizationEditor(OptimizationWindow editor);
void SetOptimizationRunWindow(OptimizationWindow window);

}  // namespace velto::studies
