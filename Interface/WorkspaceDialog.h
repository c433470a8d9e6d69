// A modeless tool window of the workspace (the body worker, an assembly's parameter dialog): Esc and Enter
// close it, and it opens as a window of its own at the bottom-left corner of the frame's workspace.
#pragma once

#include "platform/WinUser.h"

#include <QtWidgets/QDialog>

#include <vector>

class QKeyEvent;
class QListWidget;
class mvkPassport;
template <class T>
class saList;

namespace velto::iface {

class WorkspaceDialog : public QDialog {
 public:
  using QDialog::QDialog;
  // Shows the dialog at the bottom-left corner of the workspace (where it is when there is none).
  void ShowAtWorkspaceCorner();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// The frame's widget, the owner of the workspace's dialogs; null without a frame.
QWidget* FrameWidget();

// A hidden message-only window of the class (registered at its first use) that passes the program's
// broadcasts to a Qt dialog through `proc`; the dialog registers it with the shell.
HWND MakeRelayWindow(const char* windowClass, const char* name, WNDPROC proc);

// Runs an object's edit dialog as a window of its own over the frame until it is closed, the program's
// messages going on meanwhile (the tests' dialog hook runs it instead when one is set).
void RunObjectDialog(QDialog& dialog);
// After an object's edit dialog changed it: every window hears that the object changed and, when it was
// made just now or no object editor is open, that it was picked.
void AnnounceEditedObject(mvkPassport* object, bool isNew);

// The objects of a list in order, without moving its shared cursor.
std::vector<mvkPassport*> ListedObjects(const saList<mvkPassport>& list);

// The object lists of the editors (a group's members, a sensor table's sensors): an item shows the
// object's full dotted name and keeps the object.
void AddObjectItem(QListWidget* list, mvkPassport* object);
std::vector<mvkPassport*> ObjectItems(const QListWidget* list);

}  // namespace velto::iface
