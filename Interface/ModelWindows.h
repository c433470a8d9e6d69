// The entries of the model's own modeless windows, for the frame, the object editor and the object
// context menu.
#pragma once

class mvkPassport;

// The body worker: objects picked anywhere in the program are attached to the body selected in its tree,
// the objects attached to that body are listed and can be freed again. Opens only while the project is
// edited and when no body worker is open; the object (when given) is selected in the tree. Returns 0.
int OpenBodyWorker(mvkPassport* object);
// Whether the body worker is open (the object editor stays closed meanwhile).
bool IsBodyWorkerOpen();

// The parameter dialog of an assembly read from a file: its objects in a tree; an object picked anywhere
// in the project is bound to the selected one (it then stands for the picked object), and the binding can
// be removed. Opens only while the project is edited, for an assembly, and when no parameter dialog is
// open. Returns 0.
int OpenFormParameter(mvkPassport* object);
// Whether the parameter dialog is open (the object editor keeps its own dialogs closed meanwhile).
bool IsFormParameterOpen();

// The choice of the project's ground body from the tree of the root assembly's bodies (the frame's
// command). The chosen body becomes the ground and the project is marked modified; choosing the present
// ground again, or any body while the project is busy, changes nothing. 1 when there is no project or
// nothing was chosen, else 0.
int ChooseGroundBody();
