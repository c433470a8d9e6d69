#include "Interface/FormParameterDialog.h"

#include "Interface/ModelWindows.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/ObjectBar.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>
#include <vector>

namespace velto::iface {

namespace {

constexpr int kAssemblyType = 102;
constexpr char kFpRelayClass[] = "VeltoFormParameterRelay";

dlgFormParameter* g_formParameter = nullptr;
int g_formParameterOpen = 0;

mvkPassport* FpObject(QTreeWidgetItem* item) {
  return item ? static_cast<mvkPassport*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

LRESULT FpRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_formParameter &&
      (message == kPickedObject || message == kProjectClosing || message == kResearchBegins)) {
    g_formParameter->OnBroadcast(message, static_cast<long long>(lParam));
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void FpChanged(mvkPassport* object) {
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(object));
}

}  // namespace

dlgFormParameter::dlgFormParameter(QWidget* parent, mvkPassport* assemblyObject) : WorkspaceDialog(parent) {
  setObjectName("FORMPARAMETER");
  setWindowTitle(study::Res(463));
  setAttribute(Qt::WA_DeleteOnClose);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  remove_ = new QPushButton(study::Res(464), this);
  close_ = new QPushButton(study::Res(462), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(remove_);
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(tree_);
  all->addLayout(buttons);
  resize(380, 360);

  ++g_formParameterOpen;
  g_formParameter = this;
  auto* top = new QTreeWidgetItem(tree_);
  top->setData(0, Qt::UserRole, QVariant::fromValue<void*>(assemblyObject));
  ShowItem(top);
  for (mvkPassport* o : ListedObjects(assemblyObject->GetChildren())) {
    if (o->IsIndirect() || o->IsFlag3() || (o->IsFlag4() && !o->TestFlag2())) continue;
    auto* item = new QTreeWidgetItem(top);
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(o));
    ShowItem(item);
  }
  top->setExpanded(true);
  if (top->childCount() > 0) tree_->setCurrentItem(top->child(0));
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveBinding(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  connect(this, &QDialog::finished, this, [this] { Teardown(); });
  SelectionChanged();

  HWND relay = MakeRelayWindow(kFpRelayClass, "AssemblyParameter", FpRelayProc);
  relay_ = relay;
  if (kvShell) kvShell->AddOwnWindow(relay, "AssemblyParameter");
  ObjectBar::BuildButtons();
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  ObjectBar::UpdateCreateButton(false);
}

dlgFormParameter::~dlgFormParameter() { Teardown(); }

void dlgFormParameter::Teardown() {
  if (!open_) return;
  open_ = false;
  if (g_formParameter == this) g_formParameter = nullptr;
  --g_formParameterOpen;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
  relay_ = nullptr;
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  ObjectBar::BuildButtons();
  ObjectBar::UpdateCreateButton(true);
  if (kvShell) kvShell->SendAll(velto::broadcast::kHighlightCleared, 0, 0);
}

void dlgFormParameter::closeEvent(QCloseEvent* e) {
  Teardown();
  QDialog::closeEvent(e);
}

dlgFormParameter* dlgFormParameter::Current() { return g_formParameter; }

void dlgFormParameter::ShowItem(QTreeWidgetItem* item) {
  mvkPassport* o = FpObject(item);
  if (!o) return;
  kvstring text = o->GetName();
  if (mvkPassport* r = o->GetSemantic(false)) text = text + "=" + FullNameOf(r);
  item->setText(0, study::ToQt(text));
}

QString dlgFormParameter::ItemText(mvkPassport* object) const {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (FpObject(*it) == object) return (*it)->text(0);
  }
  return {};
}

mvkPassport* dlgFormParameter::SelectedObject() const { return FpObject(tree_->currentItem()); }

bool dlgFormParameter::SelectObject(mvkPassport* object) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (FpObject(*it) == object) {
      tree_->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

void dlgFormParameter::SelectionChanged() {
  mvkPassport* o = SelectedObject();
  if (project* prj = GetCurrentProject()) prj->Renumber(true);
  mvkPassport* referent = o ? o->GetSemantic(false) : nullptr;
  remove_->setEnabled(referent != nullptr);
  if (!o || !kvShell) return;
  kvShell->SendAll(velto::broadcast::kKindToCreate, static_cast<WPARAM>(o->GetType(false)), o->GetNumber());
  kvShell->SendAll(velto::broadcast::kHighlight, 0, reinterpret_cast<LPARAM>(referent ? referent : o));
}

bool dlgFormParameter::OnPicked(mvkPassport* picked) {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* selected = FpObject(item);
  if (!picked || !selected) return false;
  if (!GetObjectStruct()->IsCompatible(selected->GetType(false), picked->GetType(false), picked)) {
    GetInfoDesk()->AddMessage(2800, 7);
    GetInfoDesk()->Flush();
    return false;
  }
  if (project* prj = GetCurrentProject()) prj->Renumber(true);
  if (picked->GetNumber() > selected->GetNumber()) {
    GetInfoDesk()->AddMessage(2800, 8);
    GetInfoDesk()->Flush();
    return false;
  }
  mvkPassport::AssignNewName(picked, true, false);
  if (!selected->SetFactValue(picked, 0)) {
    GetInfoDesk()->Flush();
    return false;
  }
  ShowItem(item);
  remove_->setEnabled(true);
  FpChanged(selected);
  return true;
}

bool dlgFormParameter::RemoveBinding() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* selected = FpObject(item);
  if (!selected) return false;
  if (!selected->SetFactValue(nullptr, 0)) {
    GetInfoDesk()->Flush();
    return false;
  }
  ShowItem(item);
  remove_->setEnabled(false);
  FpChanged(selected);
  return true;
}

void dlgFormParameter::OnBroadcast(unsigned message, long long lParam) {
  switch (message) {
    case velto::broadcast::kPickedObject:
      OnPicked(reinterpret_cast<mvkPassport*>(lParam));
      break;
    case velto::broadcast::kProjectClosing:
    case velto::broadcast::kResearchBegins:
      close();
      break;
    default:
      break;
  }
}

}  // namespace velto::iface

int OpenFormParameter(mvkPassport* object) {
  if (IsFormParameterOpen()) return 0;
  manager* m = GetCurrentManager();
  if (!m || m->IsProjectBusy() || !object || object->GetType(false) != velto::iface::kAssemblyType) return 0;
  auto* dialog = new velto::iface::dlgFormParameter(velto::iface::FrameWidget(), object);
  dialog->ShowAtWorkspaceCorner();
  return 0;
}

bool IsFormParameterOpen() { return velto::iface::g_formParameterOpen > 0; }
