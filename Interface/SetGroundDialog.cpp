#include "Interface/SetGroundDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/VeltoTree.h"
#include "Interface/WinWidget.h"
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "elements/bodies/Body.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <list>

namespace velto::iface {

namespace {

constexpr int kGroundBodyType = 112;
constexpr UINT kObjectChangedMessage = 6036;

QString SgTr(const char* utf8) { return QCoreApplication::translate("dlgSetGround", utf8); }

project* SgProject() { return GetCurrentProject(); }

}  // namespace

dlgSetGround::dlgSetGround(QWidget* parent) : QDialog(parent) {
  setObjectName("SETGROUND");
  setWindowTitle(SgTr("Инерциальное звено"));
  tree_ = new QVeltoTree;
  tree_->setParent(this);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->Build(kGroundBodyType, -1, nullptr, 0);
  list_ = new QListWidget(this);
  list_->setObjectName("choice");
  list_->setMaximumHeight(list_->fontMetrics().height() * 2);
  auto* ok = new QPushButton(SgTr("OK"), this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(SgTr("Отмена"), this);
  cancel->setObjectName("cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addWidget(new QLabel(SgTr("Выбрано:"), this));
  layout->addWidget(list_);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  manager* m = GetCurrentManager();
  busy_ = m && m->IsProjectBusy();
  project* p = SgProject();
  mvkPassport* ground = p ? p->GetGround() : nullptr;
  if (ground) {
    ShowChoice(ground);
    // The ground in force is selected in the tree (which shows the branch it lies in).
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
      auto* item = dynamic_cast<QVeltoTreeItem*>(*it);
      if (item && item->Object() == ground) {
        const QSignalBlocker block(tree_);
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item);
        break;
      }
    }
  }
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { OnPicked(); });
}

void dlgSetGround::ShowChoice(mvkPassport* body) {
  choice_ = body;
  list_->clear();
  if (body) list_->addItem(QString::fromStdString(FullNameOf(body).ToUtf8()));
}

void dlgSetGround::OnPicked() {
  if (busy_) return;
  auto* item = dynamic_cast<QVeltoTreeItem*>(tree_->currentItem());
  mvkPassport* picked = item ? item->Object() : nullptr;
  if (!picked) return;
  if (kvShell) kvShell->SendAll(velto::broadcast::kHighlight, 0, reinterpret_cast<LPARAM>(picked));
  // Only a classic body can carry the project's inertial frame.
  auto* b = picked->GetType(false) == kGroundBodyType ? dynamic_cast<body*>(picked) : nullptr;
  if (b && b->IsClassic()) ShowChoice(picked);
}

void dlgSetGround::Apply() {
  project* p = SgProject();
  if (busy_ || !p || !p->GetRoot() || !choice_ || choice_ == p->GetGround()) return;
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  p->GetRoot()->SetGroundBody(choice_);
  p->ApplySettingObject(401, 1, choice_, p->GetRoot());
  p->MarkModelForRebuild();
  if (kvShell) kvShell->SendAll(kObjectChangedMessage, 0, reinterpret_cast<LPARAM>(choice_));
}

}  // namespace velto::iface

int ShowSetGroundDialog(HWND parent) {
  QWinWidget* host = NewWinWidget(parent);
  int result = 0;
  {
    velto::iface::dlgSetGround dialog(host);
    result = RunModalDialog(dialog) == QDialog::Accepted ? IDOK : 0;
  }
  delete host;
  return result;
}
