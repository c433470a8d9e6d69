// Restrictions and the boundary-value task.
//
// mvkRestriction (19/3, "restriction"): the value of a variable (parameter 0) must lie above a lower bound
// (parameter 1), below an upper bound (parameter 2), or between both. Violation gives how far a value
// lies outside: 0 inside, else the distance to the nearer bound. Verify: bounds of another dimension
// 3000/74, an upper bound below the lower one 3000/73.
//
// BoundaryTask ("boundaryProblem", 249) finds values of the varied scalars (parameter 0) for which the
// conditions (1) reach their targets (2) at the end of one run of a command (6): |y − t| ≤ |R·y| + A with
// A = AbsError (3), R = RelError (4), by Newton's method with a difference Jacobian (columns with the step
// R·x + A), at most IterCount (5) iterations. With "nRandPoints" (7) and random ranges (8, 9), a first
// solve that does not meet the requirements is followed by a search over random starting points in the
// ranges and a second solve from the best of them. Logical conditions ("logCondition", 10) must hold and
// restrictions ("restriction", 11) must be met at the solution; restrictions on one variable form a group
// that is met when any one of them is.
//
// Every evaluation is a run of the model as a function of the varied scalars; the columns of a Jacobian
// and the trials of a random search go to the study runner together (the random points are drawn before
// they are handed over). At the end the model is left at the last point (the solution after success).
#pragma once

#include "experiments/Command.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NVector;
class NLSystemPlus;

class mvkRestriction : public mvkPassport {
 public:
  mvkRestriction();
  bool Verify() override;
  int GetDependLevel(bool resolve) override;
  // How far x lies outside the allowed range (0 inside); false when a bound has no value.
  bool Violation(double x, double* out);
  mvkPassport* Variable() const { return GetParam(0); }
};

class BoundaryTask;
namespace velto::studies {
// The run window of the program's interface: it answers the result of its last solution. Null removes it.
using BoundaryTaskWindow = std::function<bool(BoundaryTask*)>;
void SetBoundaryTaskRunWindow(BoundaryTaskWindow window);
// The editor of the program's interface (true: the user accepted an edit). Null removes it.
void SetBoundaryTaskEditor(BoundaryTaskWindow editor);
}  // namespace velto::studies

class BoundaryTask : public mvkCommand {
 public:
  BoundaryTask();
  bool Verify() override;
  bool Build() override;
  // The editor of the program's interface when one is installed, else the object editor.
  bool Edit() override;

  // ===== Editing (the editor's model side) =====
  // The texts show a value's name, or the defining text of an unnamed value.
  struct VariedRow {
    mvkPassport* scalar = nullptr;
    std::string lower, upper;  // the random range
  };
  struct ConditionRow {
    mvkPassport* variable = nullptr;
    std::string target;
  };
  struct RestrictionRow {
    mvkPassport* variable = nullptr;
    std::string lower, upper;  // empty: no bound
  };
  struct EditRecord {
    std::string name, command;
    // The logical conditions, separated by ';', and the restrictions.
    std::string logical;
    std::vector<RestrictionRow> restrictions;
    // The absolute and relative tolerance, the iteration count and the number of random points.
    std::string absError, relError, iterations, randPoints;
    bool random = false;  // random starting points
    std::vector<VariedRow> varied;
    std::vector<ConditionRow> conditions;
  };
  // What the editor shows: a task without a name gets a generated one; missing numbers read "0.0001",
  // "0.0001", "100" and "0"; a range not given shows the scalar's value at both ends.
  EditRecord ReadEdit();
  // The row of a newly picked scalar: its value ("%12.5e" and the unit text) at both ends. False with a
  // desk message naming it when it cannot be varied (3000/39 read-only, 3000/40 not given by a number);
  // false without one when it is no scalar.
  static bool NewVariedRow(mvkPassport* scalar, VariedRow* row);
  // The row of a newly picked condition: the target "0.0" and the unit text; false when it is no
  // variable of the run.
  static bool NewConditionRow(mvkPassport* variable, ConditionRow* row);
  // The row of a newly picked restricted variable (no bounds); false when it is no variable of the run.
  static bool NewRestrictionRow(mvkPassport* variable, RestrictionRow* row);
  // Applies an edit as the editor's OK does. A refusal leaves its message on the desk and the project as
  // it was; `field` then tells which edit field was refused (0 none, 1–4: the absolute and relative
  // tolerance, the iteration count, the number of random points). Ranges equal to the values of every
  // scalar leave the random starts off; a number of random points of 0 leaves the ranges without random
  // points. *changed tells whether the task differs from what it was (then the project is marked
  // modified).
  bool ApplyEdit(const EditRecord& edit, bool* changed, int* field = nullptr);
  // Interactive with a run window installed (SetBoundaryTaskRunWindow): the window starts the solution
  // (Run) as often as the user asks and Execute answers the last run's result (false without one).
  // Otherwise the solution runs at once. True when the conditions were met; after success the varied
  // scalars keep the solution as study values.
  bool Execute(bool interactive) override;
  // One solution. `targets` (SI, one per condition) replace the targets of the task for this run when
  // given. `rowShown` is told the number of every recorded row, `pump` is called after every series of
  // model runs.
  bool Run(const std::vector<double>* targets, const std::function<void(int)>& rowShown,
           const std::function<void()>& pump);

  // The recorded rows of the last execution: per row the error measure and the conditions' values, the
  // varied values.
  const std::vector<std::vector<double>>& ErrorRows() const { return errorRows_; }
  const std::vector<std::vector<double>>& VariedRows() const { return variedRows_; }
  // Per row the value of every restriction group's variable.
  const std::vector<std::vector<double>>& GroupRows() const { return groupRows_; }
  // The restrictions (after Build).
  std::vector<mvkPassport*> Restrictions() const { return restrictions_; }
  // The restriction groups (indices into the restriction list).
  const std::vector<std::vector<int>>& Groups() const { return groups_; }
  // The solution of the last successful execution.
  const std::vector<double>& Solution() const { return solution_; }
  static std::atomic<bool>& StopRequested();
  // The seed of the random starting points (0: the calendar time, as in an interactive run).
  static void SetRandomSeed(std::uint32_t seed);
  // Whether the last execution went on from a random starting point.
  bool UsedRandomStart() const { return randomStart_; }

  // The solution (the run call-back): 0 solved, 1 not.
  int Solve();

 private:
  struct Point {
    bool ok = false;
    std::vector<double> y;  // conditions, logical values, restriction variables
  };
  std::vector<Point> Evaluate(const std::vector<std::vector<double>>& xs);
  bool InitialRun();
  bool Accepted(int j, double y);
  bool AllAccepted(const std::vector<double>& y);
  bool GroupViolation(const std::vector<double>& values, std::size_t g, double* out);
  bool RestrictionViolation(const std::vector<double>& values, double* out);
  bool RandomStartsConfigured();
  bool RandomSearch(bool constrained);
  // The checks after a solve; with messages they are queued (5200/56, 63, 64).
  bool Check(const Point& at, bool messages);
  void Record(double error);
  void Shown();
  static bool ResidualCallback(void* context, NVector* x);
  static bool JacobianCallback(void* context, NVector* x);
  static bool IterationCallback(int k, double r);

  std::vector<mvkPassport*> varied_, conditions_, logical_, restrictions_, outputs_;
  std::vector<double> targets_;
  std::vector<std::vector<int>> groups_;
  std::vector<std::vector<double>> errorRows_, variedRows_, groupRows_;
  std::vector<double> lastX_;
  std::vector<double> solution_;
  Point last_;
  int iterLimit_ = 0;
  double abs_ = 0, rel_ = 0;
  NLSystemPlus* solver_ = nullptr;
  bool randomStart_ = false;
  std::vector<double> targetOverride_;
  bool overrideTargets_ = false;
  std::function<void(int)> rowShown_;
  std::function<void()> pump_;
};
