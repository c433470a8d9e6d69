// The dialogs of their own that the program's interface gives kinds whose class has no edit of its own
// (the scalars' expression and function dialogs): the object's edit asks the installed hook first.
#pragma once

class mvkPassport;

namespace velto::model {

// Answers whether it took the edit of the object, and then *accepted (the edit's answer).
using OwnEditor = bool (*)(mvkPassport* object, bool* accepted);
void SetOwnEditor(OwnEditor editor);

}  // namespace velto::model
