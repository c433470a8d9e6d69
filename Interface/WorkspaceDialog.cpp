#include "Interface/WorkspaceDialog.h"

#include "Interface/InterfaceMain.h"
#include "desk/Broadcasts.h"

#include "desk/WindowShell.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/saList.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QListWidget>

#include <set>
#include <string>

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

std::vector<mvkPassport*> ListedObjects(const saList<mvkPassport>& list) {
  std::vector<mvkPassport*> out;
  for (const ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

void AddObjectItem(QListWidget* list, mvkPassport* object) {
  auto* item = new QListWidgetItem(QString::fromStdString(FullNameOf(object).ToUtf8()), list);
  item->setData(Qt::UserRole, QVariant::fromValue<void*>(object));
}

std::vector<mvkPassport*> ObjectItems(const QListWidget* list) {
  std::vector<mvkPassport*> out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back(static_cast<mvkPassport*>(list->item(i)->data(Qt::UserRole).value<void*>()));
  return out;
}

HWND MakeRelayWindow(const char* windowClass, const char* name, WNDPROC proc) {
  static std::set<std::string> registered;
  if (!registered.count(windowClass)) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = windowClass;
    if (RegisterClassEx(&wc) != 0) registered.insert(windowClass);
  }
  return CreateWindowEx(0, windowClass, name, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

void RunObjectDialog(QDialog& dialog) {
  if (HasModalQtDialogHook()) {
    RunModalDialog(dialog);
    return;
  }
  dialog.setWindowFlag(Qt::Window);
  dialog.show();
  while (dialog.isVisible() && kvShell && !kvShell->IsQuitPending()) kvShell->LocalRun(0);
  dialog.hide();
}

void AnnounceEditedObject(mvkPassport* object, bool isNew) {
  if (!kvShell) return;
  kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(object));
  if (isNew || !velto::model::ObjectEditorExists())
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
}

}  // namespace velto::iface
