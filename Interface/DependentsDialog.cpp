#include "Interface/DependentsDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "objman/ObjectDeletion.h"
#include "platform/WinUser.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {
namespace {

QString DdTr(const char* utf8) { return QCoreApplication::translate("DependentsDialog", utf8); }

HWND DdOwner() { return kvShell ? kvShell->GetFrame() : nullptr; }

}  // namespace

DependentsDialog::DependentsDialog(mvkPassport* object, const std::vector<mvkPassport*>& listed, bool blocked)
    : QDialog(FrameWidget()), object_(object), blocked_(blocked) {
  setObjectName(QStringLiteral("DELETEDEPENDENT"));
  setWindowTitle(DdTr("Удаление объекта") + QStringLiteral(" <") + study::ToQt(study::FullName(object)) +
                 QStringLiteral(">"));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("102"));
  for (mvkPassport* m : listed) AddObjectItem(list_, m);
  auto* ok = new QPushButton(DdTr("OK"), this);
  ok->setObjectName(QStringLiteral("506"));
  auto* cancel = new QPushButton(DdTr("Отмена"), this);
  cancel->setObjectName(QStringLiteral("507"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(DdTr("От объекта зависят следующие объекты:"), this));
  column->addWidget(list_);
  column->addWidget(new QLabel(DdTr("Вы согласны удалить объект вместе с ") + QStringLiteral("\n") +
                                   DdTr("с перечисленными объектами?"),
                               this));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  resize(340, 300);
  connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A chosen row highlights its object in the other windows.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    const std::vector<mvkPassport*> objects = ObjectItems(list_);
    if (row < 0 || row >= static_cast<int>(objects.size()) || !kvShell) return;
    kvShell->SendAll(velto::broadcast::kHighlight, 0, reinterpret_cast<LPARAM>(objects[row]->Dereference()));
  });
  QApplication::beep();
}

void DependentsDialog::Confirm() {
  if (blocked_) {
    kvstring name = study::FullName(object_), text, caption;
    LoadResString(text, 361, &name);
    LoadResString(caption, 44);
    MessageBox(DdOwner(), text.c_str(), caption.c_str(), MB_OK);
    return;
  }
  velto::objman::DeleteWithDependentsNow(object_);
  accept();
}

bool RunDeleteDependentDialog(mvkPassport* object, bool mark) {
  manager* m = GetCurrentManager();
  if (!object || (m && m->IsProjectBusy())) return false;
  const std::int16_t flags = object->GetFlags();
  if (mark)
    object->AddFlags(mvkPassport::kDeletable);
  else
    object->SetFlags(static_cast<std::int16_t>(flags & ~mvkPassport::kDeletable));
  const auto restore = [&] {
    if (!mark && mvkPassport::IsLiveObject(object)) object->SetFlags(flags);
  };
  const velto::objman::DependentsListing listing = velto::objman::ListDependents(object);
  if (listing.cyclic) {
    GetInfoDesk()->Add(5500, 66, study::FullName(object), study::FullName(listing.cyclic));
    GetInfoDesk()->Show(DdOwner(), 44, MB_ICONWARNING);
    restore();
    return false;
  }
  if (listing.listed.empty()) {
    velto::objman::DeleteWithDependentsNow(object);
    restore();
    return true;
  }
  DependentsDialog dialog(object, listing.listed, listing.blocked);
  const bool confirmed = RunModalDialog(dialog) == QDialog::Accepted;
  restore();
  return confirmed;
}

void InstallDependentsDialog() {
  velto::model::GetModelLinks().runDeleteDependentDialog = [](mvkPassport* object, bool mark) {
    return RunDeleteDependentDialog(object, mark);
  };
}

}  // namespace velto::iface
