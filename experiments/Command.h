// Experiment commands: model objects (type code 301) that describe one step of an experiment on the
// computed model and are run by the frame, by the start-up line and by other commands.
//
// mvkCommand is the base of every kind. Its passport is built with type code 301, the kind's sub-kind and
// the kind's parameter count; it adds the frame command id under which the frame's experiment menu lists
// it (-100 after construction, -1 none, otherwise above 40000) and the icon of its kind. Neither is stored
// in project files.
//
// ResultRowCommands: the program-wide list of commands that record a row of results at every output step
// of the run in progress; WriteAllResultRows asks each member in list order and stops at the first that
// answers false. The running-command reference names the command whose own work goes on (a command run
// inside another makes the inner one current for its time).
#pragma once

#include "model/Passport.h"

#include <cstdint>
#include <vector>

class mvkCommand : public mvkPassport {
 public:
  mvkCommand(int subKind, int parameterCount, int iconId);
  // Leaves ResultRowCommands and the running-command reference.
  ~mvkCommand() override;

  // Stores id when it is -1 or above 40000; any other id is the programming error "mvkCommand:
  // идентификатор команды д.б. больше 5000" and nothing is stored.
  mvkCommand* SetCommandId(int id);
  int GetCommandId() const { return commandId; }
  int GetIconId() const { return iconId; }

  // ===== Operations of every command =====
  // Runs the command; interactive: it may ask questions and open windows (otherwise it reports through
  // the message desk). The answer says whether it succeeded.
  virtual bool Execute(bool interactive) = 0;
  // Whether the command may be started now. The common answer: a current project in its research state.
  virtual bool CanExecute();
  virtual bool CanRunInSequence() { return true; }
  virtual bool ShowsProgressBar() { return false; }
  virtual int GetProgress() { return 0; }
  virtual bool ShowsRunWindow() { return true; }
  // One row of results at an output step of the current run.
  virtual bool WriteResultRow() { return true; }
  // The row of the state a run starts from, before its first step.
  virtual bool WriteStartRow() { return true; }

  // Every member of ResultRowCommands in list order, up to the first that answers false.
  static bool WriteAllResultRows();
  // The same for the rows of the starting state.
  static bool WriteAllStartRows();

 protected:
  std::int32_t commandId = -100;
  std::int32_t iconId = -1;
};

// A command that stands for another: the command its parameter 0 refers to runs and answers for it.
// The equilibrium run records its frame block under such a command.
class ComReference : public mvkCommand {
 public:
  ComReference();
  // The command referred to runs with the same argument; false without one.
  bool Execute(bool interactive) override;
  // The answer of the command referred to; false without one.
  bool CanExecute() override;

 private:
  mvkCommand* Target() const;
};

// The commands that write a row at every output step (not owned).
std::vector<mvkCommand*>& ResultRowCommands();

// The command whose own work goes on; null when none.
mvkCommand* GetRunningTask();
void SetRunningTask(mvkCommand* command);
// Makes a command the running one for its lifetime and puts the previous one back.
class RunningTaskScope {
 public:
  explicit RunningTaskScope(mvkCommand* command) : previous_(GetRunningTask()) { SetRunningTask(command); }
  ~RunningTaskScope() { SetRunningTask(previous_); }
  RunningTaskScope(const RunningTaskScope&) = delete;
  RunningTaskScope& operator=(const RunningTaskScope&) = delete;

 private:
  mvkCommand* previous_;
};

// The root-assembly command with that frame command id (FindCommandById of the frame); null when none.
mvkCommand* FindCommandById(int id);
