#include "Interface/SelectObjectsDialog.h"
#include "Interface/InterfaceMain.h"

#include "Interface/ModelWindows.h"
#include "Interface/VeltoTree.h"
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

dlgSelectObjects::dlgSelectObjects(mvkPassport* root, std::list<mvkPassport*>* result, bool multiple,
                                   QWidget* parent, int type, const SelectionFilter* filter)
    : QDialog(parent), type_(type), result_(result) {
  setObjectName(QStringLiteral("dlgSelectObjects"));
  const SelectionFilter none;
  if (filter == nullptr) filter = &none;
  tree_ = new QVeltoTree;
  tree_->setParent(this);
  tree_->root = root;
  tree_->scope = 0;
  tree_->Build(type, filter->highest, filter->units, filter->subKind);
  if (!multiple) tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  button_ = new QPushButton(tr("Выбрать"));
  button_->setObjectName(QStringLiteral("btnSelect"));
  button_->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addWidget(button_);
  connect(button_, &QPushButton::clicked, this, &dlgSelectObjects::Select);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { Select(); });
  setWindowTitle(tr("Выбор объекта"));
  tree_->setFocus();
}

void dlgSelectObjects::Choose(mvkPassport* root, std::list<mvkPassport*>* result, bool multiple, QWidget* parent,
                              int type, const SelectionFilter* filter) {
  dlgSelectObjects dialog(root, result, multiple, parent, type, filter);
  RunModalDialog(dialog);
}

void dlgSelectObjects::Select() {
  std::list<mvkPassport*> chosen;
  tree_->GetSelected(chosen, type_);
  if (result_ != nullptr) result_->insert(result_->end(), chosen.begin(), chosen.end());
  close();
}

}  // namespace velto::iface

int ChooseGroundBody() {
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  assembly* root = m ? m->GetRoot() : nullptr;
  if (!p || !root) return 1;
  constexpr int kBodyType = 112;
  constexpr int kSetStatement = 401;
  constexpr int kGroundSetting = 1;
  std::list<mvkPassport*> chosen;
  velto::iface::dlgSelectObjects::Choose(root, &chosen, false, nullptr, kBodyType, nullptr);
  if (chosen.empty()) return 1;
  mvkPassport* body = chosen.front();
  if (m->IsProjectBusy() || body == p->GetGround()) return 0;
  m->SetModified(true);
  p->ApplySettingObject(kSetStatement, kGroundSetting, body, root);
  if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(body));
  return 0;
}
