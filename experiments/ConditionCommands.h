// The commands that move the model through states in which chosen conditions hold, and the list
// element of a condition that holds a value.
//
// CPT_Element3 (type code 14, sub-kind 7): 0 the condition (one that holds exactly one value), 1 the value
// object (a scalar), 2 the mode flag ("dataType": "finalValue:" 129, the default, the value is the
// quantity's final value; any other word, "totalIncrement:" 128, the value is added to the quantity's
// value at the time the command runs). Conditions without a value stand in the lists by their own
// element (CPT_Element1, kernel/Condition.h).
//
// ComCondChange ("condChange", 301/245): 0 the element list. Execute switches every condition of the
// project off, gives the listed ones their changes and switches them on, searches the state in which
// they hold, records it as a frame of the recording journals, counts the state (stateNumber + 1) and
// sends 6030. A failed search runs the root's "comStartingLine" and answers false. The built-in
// "comConditionChange" (a system command) is given its conditions by its editor before every run (a
// cancelled editor: true, nothing changed) and drops them again afterwards; without an editor installed
// and without a list it reports (3000, 0) and answers false.
//
// ComPosTrace ("posTrace", 301/242): 0 the number of points (dimensionless, truncated, at least 2), 1 the
// element list, 2 the time increment per point ("time1step", optional), 3 the output ("traceResult":
// "allPositions:" 130, the default, records every point; "finalPosition:" 131 only the last). Point 1 is
// the state the trace starts from; at each further point every value condition's target moves by
// 1/(n − 1) of its change, the state is searched, and the model time grows by the increment. A recorded
// point is a journal frame, a row of the commands that record rows (a sensor table around the trace) and
// a 6030. A stop request, or a state that cannot be found, ends the pass (its messages shown); the
// command still answers true.
//
// Desk messages (group 3000): 0 an empty element list, 1 no element whose condition holds a value (the
// command's full name); 33 a value-less element whose condition holds a value, 34 a value element whose
// condition does not hold exactly one value, 35 a value whose units do not fit the condition (the
// condition's full name); 32 fewer than 2 points, 75 a time increment that is no time, 76 a number of
// points with units (the command's full name); 36 a condition of the list without its value (the
// command's and the condition's full names).
#pragma once

#include "experiments/Command.h"
#include "kernel/Condition.h"

#include <vector>

class CPT_Element3 : public CPT_Element {
 public:
  CPT_Element3();
  // 1 for a final value (the flag absent or "finalValue:"), 0 for an increment.
  int GetChangeMode() override;
  bool Build() override { return Verify(); }
  bool Verify() override;
};

// The conditions of an element list in list order (parameter 0 of each element; a condition standing
// for itself counts as its own).
std::vector<mvkCondition*> ListedConditions(mvkPassport* list);

class manager;
// A state the conditions' search accepted: a frame in every recording journal, the state counted, a row
// of the commands that record rows, 6030 to every window. False when a journal cannot record or a row
// cannot be written.
bool RecordAcceptedState(manager* m);

// Appends an element per condition to the list, in order: for a condition with exactly one value a new
// CPT_Element3 (placed before the list) whose value object is the condition's change source, else a new
// value of its change in the current units, and whose mode flag ("totalIncrement:") is present only for
// an increment; for any other condition its own element.
void AppendConditionElements(mvkPassport* list, const std::vector<mvkCondition*>& conditions);
// Gives each value element's condition the change the dialogs show: the value object's current value,
// the element's mode, and the value object as source unless it is a plain value. False when a value
// cannot be read.
bool PrepareListedChanges(mvkPassport* list);
// An element list that nothing uses leaves the project with the value elements, values and flags that
// have no name of their own and that nothing else uses.
void DropConditionList(mvkPassport* list);

class ComCondChange : public mvkCommand {
 public:
  explicit ComCondChange(bool system = false);
  bool Build() override;
  bool Edit() override;
  bool Execute(bool interactive) override;
  bool CanRunInSequence() override { return !IsFlag4(); }
  // A new element list of the conditions becomes parameter 0 (placed before the command, a worker of
  // the root assembly).
  void BuildElementList(const std::vector<mvkCondition*>& conditions);
  // Parameter 0 and the value elements that nothing else uses leave the project.
  void DiscardList();

 private:
  bool ExecuteListed(bool interactive);
};

// The editor of the condition-change and position-trace commands (the interface installs it; null leaves
// them to the object editor). It answers true when the edit was confirmed.
using ConditionCommandEditor = bool (*)(mvkCommand* command);
void SetConditionCommandEditor(ConditionCommandEditor editor);
ConditionCommandEditor GetConditionCommandEditor();

class ComPosTrace : public mvkCommand {
 public:
  ComPosTrace();
  bool Build() override;
  bool Verify() override;
  bool Edit() override;
  bool Execute(bool interactive) override;
  bool ShowsProgressBar() override { return true; }
  // A new element list of the conditions becomes parameter 1 (the caller drops the one it replaces).
  void BuildElementList(const std::vector<mvkCondition*>& conditions);
  // The share of the points passed, in percent.
  int GetProgress() override;

 private:
  bool running_ = false;
};
