// The dialogs of their own that the program's interface gives kinds whose class has no edit of its own
// (the scalars' expression and function dialogs): the object's edit asks the installed hook first.
#pragma once

class mvkPassport;

namespace velto::model {

// Answers whether it took the edit of the object, and then *accepted (the edit's answer).
using OwnEditor = bool (*)(mvkPassport* object, bool* accepted);
void SetOwnEditor(OwnEditor editor);
// The program-wide object-editing flag that mvkPassport::IsEditing reports: an object's own editor that
// runs its dialog under a local message loop (so that objects can be picked in the views meanwhile)
// holds it while the dialog is open.
void SetObjectEditing(bool on);

}  // namespace velto::model
