// What the object model asks of the layers above it.
//
// Model objects broadcast changes to the windows, open the object editor and test whether an object
// belongs to a class of a higher library (constraint elements, measured variables).
// Those services live above the model, so they reach it through this table, which the program installs
// at start-up (and tests fill as they need). An empty entry answers as if the service were absent: no
// windows to tell, no editor, no object of the class.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class mvkPassport;

namespace velto::model {

struct ModelLinks {
  // Sends a message to every window of the shell (WindowShell::SendAll).
  std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)> sendAll;
  // Opens the object editor window on an object (its window is then known to the program state,
  // velto::GetObjectEditorWindow).
  std::function<void(mvkPassport*)> openObjectEditor;
  // Runs the shell's message loop one step (WindowShell::LocalRun); false when the loop must end.
  std::function<bool()> localRun;
  // Class tests: an element that contributes equations between bodies (KVCBase); a measured variable
  // (mvkBaseVariable).
  std::function<bool(const mvkPassport*)> isConstraintElement;
  std::function<bool(const mvkPassport*)> isMeasuredVariable;
  // The value kind of an expression object (type code 9): 0 for a number.
  std::function<int(mvkPassport*)> expressionValueKind;
};

ModelLinks& GetModelLinks();

// Convenience calls that answer as described above when the entry is empty.
void SendAll(UINT msg, WPARAM wParam, LPARAM lParam);
// Whether the object editor window exists.
bool ObjectEditorExists();

}  // namespace velto::model
