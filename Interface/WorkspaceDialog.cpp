#include "Interface/WorkspaceDialog.h"

#include "desk/WindowShell.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QKeyEvent>

namespace velto::iface {

void WorkspaceDialog::ShowAtWorkspaceCorner() {
  setWindowFlag(Qt::Window);
  show();
  if (!kvShell || !kvShell->GetClient()) return;
  if (QWidget* client = platform::internal::WidgetOf(kvShell->GetClient())) {
    const QPoint bottomLeft = client->mapToGlobal(QPoint(0, client->height()));
    move(bottomLeft.x(), bottomLeft.y() - frameGeometry().height());
  }
}

void WorkspaceDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

QWidget* FrameWidget() {
  return kvShell && kvShell->GetFrame() ? platform::internal::WidgetOf(kvShell->GetFrame()) : nullptr;
}

}  // namespace velto::iface
