// A modeless tool window of the workspace (the body worker, an assembly's parameter dialog): Esc and Enter
// close it, and it opens as a window of its own at the bottom-left corner of the frame's workspace.
#pragma once

#include <QtWidgets/QDialog>

class QKeyEvent;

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

}  // namespace velto::iface
