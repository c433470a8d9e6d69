// The dynamics commands and the two system commands that return the model to its start and compute
// forces and accelerations in the current state.
//
// A dynamics command loads its method and settings into the project manager's integration settings and
// runs the manager's normal dynamics (RunDynamics below); it holds no run state of its own.
//   ComDynamicsSys   (224, system "comDynamics"): the manager's settings as they are.
//   ComDynamicsAuto  (225 "autoRKF5", 228 "autoPARK", 229 "autoNEWMARK"): parameters 0 duration [s],
//                    1 initial step, 2 minimum step, 3 maximum step [s], 4 absolute and 5 relative
//                    tolerance (dimensionless).
//   ComDynamicsConst (226 "constRK4", 230 "constPARK", 231 "constNEWMARK", 227 "explicitVELTO"):
//                    parameters 0 duration [s], 1 step [s].
// A bare number given for a time is read in the time unit of the current unit system.
// methodIndex follows from the sub-kind (GetMethodIndexForKind). Checks (Verify) report on the message
// desk: 3000/41 duration not a time, 5400/15, 17, 19 steps not times, 5400/20, 21 tolerances with units,
// 3000/42 duration <= 0, 5400/16, 18 steps <= 0, 5400/22 maximum below minimum, 5400/23, 24 negative
// tolerances, 3000/77 the steps exceed the duration, 5400/26 constant step <= 0.
//
// Execute outside the research state (or, for the dynamics kinds, in journal view) is the programming
// error "<Class>.Execute:команду нельзя выполнить".
#pragma once

#include "experiments/Command.h"

#include <string>
#include <vector>

class manager;

class ComDynamics : public mvkCommand {
 public:
  ComDynamics(int subKind, int parameterCount);
  ~ComDynamics() override;

  // Seconds: the manager's duration of the normal dynamics (the user kinds: their parameter 0 when given).
  virtual double GetDuration();
  // Research and not journal view.
  bool CanExecute() override;
  bool ShowsProgressBar() override { return true; }
  int GetProgress() override;

  std::int32_t methodIndex = 2;

 protected:
  // Steps 2..4 of every dynamics kind: running command, command lock, the manager's run.
  bool RunWithManagerSettings();
  // The research-state test; the programming error otherwise.
  void CheckState(const char* who);
};

class ComDynamicsSys : public ComDynamics {
 public:
  ComDynamicsSys();
  bool Execute(bool interactive) override;
};

class ComDynamicsAuto : public ComDynamics {
 public:
  explicit ComDynamicsAuto(int subKind);
  // The command's own editor when the interface has installed it, otherwise the object editor.
  bool Edit() override;
  bool Verify() override;
  bool Execute(bool interactive) override;
  double GetDuration() override;
};

class ComDynamicsConst : public ComDynamics {
 public:
  explicit ComDynamicsConst(int subKind);
  bool Edit() override;
  bool Verify() override;
  bool Execute(bool interactive) override;
  double GetDuration() override;
};

class ComStartingLine : public mvkCommand {
 public:
  ComStartingLine();
  bool Execute(bool interactive) override;
};

class ComForceAndAcc : public mvkCommand {
 public:
  ComForceAndAcc();
  bool Execute(bool interactive) override;
};

// The equilibrium search (243 "staticEquilibrium"): parameter 0 the state conditions the search holds
// (a condition or a list of them). It makes them the manager's state conditions and runs the manager's
// equilibrium with its equilibrium settings; the answer is the search's.
class ComEquilibrium : public mvkCommand {
 public:
  ComEquilibrium();
  bool Execute(bool interactive) override;
  // Research and not journal view.
  bool CanExecute() override;
  // The conditions of parameter 0 (none when it is empty).
  std::vector<mvkPassport*> GetConditions();
};

// The main dynamics command (null: none). Setting a user command copies its steps and tolerances (a
// constant-step command: only its step, into constStep) into the manager's settings; methodIndex is
// left alone.
void SetActiveDynamicsCommand(mvkCommand* command);
// 100 * (model time - run start time) / the manager's duration, floored.
int GetDynamicsProgress();

namespace velto::experiments {

// The normal dynamics of the project manager: from the current model time for the manager's duration,
// with its integration settings; true when the run completed or was stopped.
bool RunDynamics(manager* m);
// The model time at which the current dynamics run began (the progress of the dynamics commands).
double GetRunStartTime();

// The editor of the automatic-step and constant-step dynamics commands (the interface installs it; null
// leaves them to the object editor). It answers true when the edit was confirmed.
using DynamicsCommandEditor = bool (*)(ComDynamics* command);
void SetDynamicsCommandEditor(DynamicsCommandEditor editor);

// Installs the makers of the command, event and reform classes in the object factory. Idempotent.
void InstallExperimentMakers();
// The class names of those makers (tests save and restore them).
std::vector<std::string> ExperimentMakerClasses();

}  // namespace velto::experiments
