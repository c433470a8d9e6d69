#include "Interface/AssemblyFilterDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WinWidget.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velto::iface {

namespace {

constexpr int kAfAssemblyType = 102;
constexpr int kAfObjectRole = Qt::UserRole + 1;
constexpr int kAfFilledRole = Qt::UserRole + 2;

QString AfQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
QString AfRes(int id) {
  kvstring out;
  LoadResString(out, id);
  return AfQ(out);
}
mvkPassport* AfObject(const QVariant& v) { return static_cast<mvkPassport*>(v.value<void*>()); }
QVariant AfHandle(mvkPassport* o) { return QVariant::fromValue(static_cast<void*>(o)); }
kvstring AfFullName(mvkPassport* o) {
  kvstring name;
  if (o) o->GetFullName(name, '.');
  return name;
}

// The caption of a kind, cut to the text in its parentheses when it has them.
QString KindCaption(int kind) {
  mvkObjectStruct* cat = GetObjectStruct();
  if (!cat) return QString::number(kind);
  const QString caption = AfQ(cat->GetTypeCaption(kind));
  const int open = caption.indexOf(QLatin1Char('('));
  const int close = open >= 0 ? caption.indexOf(QLatin1Char(')'), open + 1) : -1;
  return close > open ? caption.mid(open + 1, close - open - 1) : caption;
}

// The type codes a kind's box stands for: the kind and the kinds that may stand where it is required.
std::vector<int> KindSet(int kind) {
  std::vector<int> out{kind};
  mvkObjectStruct* cat = GetObjectStruct();
  if (!cat) return out;
  for (int c = 101; c < 140; ++c)
    if (c != kind && cat->IsCompatible(kind, c)) out.push_back(c);
  return out;
}

}  // namespace

const std::vector<int>& dlgAssemblyFilter::Kinds() {
  static const std::vector<int> kinds{111, 109, 110, 107, 108, 105, 106, 125, 131, 120, 121, 124, 123, 127, 112,
                                      113, 114, 115, 103, 104, 117, 118, 119, 128, 126, 122, 133, 134, 138, 139, 136};
  return kinds;
}

dlgAssemblyFilter::dlgAssemblyFilter(QWidget* parent, assembly* target) : QDialog(parent), target_(target) {
  SetAssemblyFilterBypass(true);
  setObjectName(QStringLiteral("ASSEMBLYFILTER"));
  setWindowTitle(tr("Управление доступом к объектам"));
  const AssemblyFilter working = target_ ? target_->GetFilter() : AssemblyFilter{};

  auto* kindsBox = new QGroupBox(tr("Типы объектов"));
  auto* grid = new QGridLayout(kindsBox);
  const auto& kinds = Kinds();
  for (std::size_t j = 0; j < kinds.size(); ++j) {
    auto* box = new QCheckBox(KindCaption(kinds[j]));
    box->setObjectName(QStringLiteral("kind%1").arg(kinds[j]));
    if (mvkObjectStruct* cat = GetObjectStruct()) box->setToolTip(AfQ(cat->GetTypeCaption(kinds[j])));
    grid->addWidget(box, static_cast<int>(j) / 4, static_cast<int>(j) % 4);
    kindBoxes_.push_back(box);
  }
  ShowKinds(working);
  active_ = new QCheckBox(tr("Включить фильтр"));
  active_->setObjectName(QStringLiteral("active"));
  active_->setChecked(working.IsActive());
  auto* standard = new QPushButton(tr("Типовая маска"));
  standard->setObjectName(QStringLiteral("standard"));
  auto* closeAll = new QPushButton(tr("Закрыть все типы"));
  closeAll->setObjectName(QStringLiteral("closeAll"));
  auto* openAll = new QPushButton(tr("Открыть все типы"));
  openAll->setObjectName(QStringLiteral("openAll"));

  kindChoice_ = new QComboBox;
  kindChoice_->setObjectName(QStringLiteral("kindChoice"));
  kindChoice_->addItem(AfRes(169), 0);
  for (int k : kinds) kindChoice_->addItem(KindCaption(k), k);
  tree_ = new QTreeWidget;
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setHeaderHidden(true);
  listed_ = new QListWidget;
  listed_->setObjectName(QStringLiteral("listed"));
  listed_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (mvkPassport* o : working.objects) {
    if (!mvkPassport::IsLiveObject(o)) continue;
    auto* item = new QListWidgetItem(AfQ(AfFullName(o)), listed_);
    item->setData(kAfObjectRole, AfHandle(o));
  }
  auto* add = new QPushButton(tr("Внести в список"));
  add->setObjectName(QStringLiteral("add"));
  auto* remove = new QPushButton(tr("Удалить из списка"));
  remove->setObjectName(QStringLiteral("remove"));
  auto* clear = new QPushButton(tr("Очистить список"));
  clear->setObjectName(QStringLiteral("clear"));
  auto* ok = new QPushButton(tr("ОК"));
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("Отмена"));
  cancel->setObjectName(QStringLiteral("cancel"));

  auto* kindButtons = new QHBoxLayout;
  kindButtons->addWidget(active_);
  kindButtons->addStretch();
  kindButtons->addWidget(standard);
  kindButtons->addWidget(closeAll);
  kindButtons->addWidget(openAll);
  auto* left = new QVBoxLayout;
  auto* treeHead = new QHBoxLayout;
  treeHead->addWidget(new QLabel(tr("Объекты проекта:")));
  treeHead->addWidget(kindChoice_, 1);
  left->addLayout(treeHead);
  left->addWidget(tree_, 1);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(add);
  middle->addWidget(remove);
  middle->addWidget(clear);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(tr("Открытые объекты")));
  right->addWidget(listed_, 1);
  auto* objects = new QHBoxLayout;
  objects->addLayout(left, 1);
  objects->addLayout(middle);
  objects->addLayout(right, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(kindsBox);
  layout->addLayout(kindButtons);
  layout->addLayout(objects, 1);
  layout->addLayout(bottom);

  connect(standard, &QPushButton::clicked, this, [this] {
    active_->setChecked(true);
    AssemblyFilter f;
    f.SetStandardMask();
    ShowKinds(f);
  });
  connect(closeAll, &QPushButton::clicked, this, [this] {
    for (QCheckBox* b : kindBoxes_) b->setChecked(false);
  });
  connect(openAll, &QPushButton::clicked, this, [this] {
    for (QCheckBox* b : kindBoxes_) b->setChecked(true);
  });
  connect(kindChoice_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { FillTree(); });
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, kAfFilledRole).toBool()) FillBranch(item, AfObject(item->data(0, kAfObjectRole)));
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* item, QTreeWidgetItem*) {
    if (item && kvShell) kvShell->SendAll(6048, 0, reinterpret_cast<LPARAM>(AfObject(item->data(0, kAfObjectRole))));
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (item->childCount() == 0 && item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
      AddToList(AfObject(item->data(0, kAfObjectRole)));
  });
  connect(add, &QPushButton::clicked, this, [this] {
    if (QTreeWidgetItem* item = tree_->currentItem()) AddBranch(item);
  });
  connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(listed_->selectedItems()); });
  connect(clear, &QPushButton::clicked, listed_, &QListWidget::clear);
  connect(ok, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  FillTree();
}

dlgAssemblyFilter::~dlgAssemblyFilter() { SetAssemblyFilterBypass(false); }

QCheckBox* dlgAssemblyFilter::KindBox(int kind) const {
  const auto& kinds = Kinds();
  const auto at = std::find(kinds.begin(), kinds.end(), kind);
  return at == kinds.end() ? nullptr : kindBoxes_[static_cast<std::size_t>(at - kinds.begin())];
}

QPushButton* dlgAssemblyFilter::Button(const char* name) const { return findChild<QPushButton*>(QString::fromLatin1(name)); }

std::vector<mvkPassport*> dlgAssemblyFilter::ListedObjects() const {
  std::vector<mvkPassport*> out;
  for (int i = 0; i < listed_->count(); ++i) out.push_back(AfObject(listed_->item(i)->data(kAfObjectRole)));
  return out;
}

void dlgAssemblyFilter::ShowKinds(const AssemblyFilter& f) {
  const auto& kinds = Kinds();
  for (std::size_t j = 0; j < kinds.size(); ++j) kindBoxes_[j]->setChecked(f.KindFlag(kinds[j]));
}

void dlgAssemblyFilter::FillTree() {
  tree_->clear();
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  auto* top = new QTreeWidgetItem(tree_);
  // The root reads "[" + the project's file name + "]".
  top->setText(0, QStringLiteral("[%1]").arg(QFileInfo(AfQ(p->GetRoot()->GetFilePath())).fileName()));
  top->setData(0, kAfObjectRole, AfHandle(p->GetRoot()));
  FillBranch(top, p->GetRoot());
  top->setExpanded(true);
}

void dlgAssemblyFilter::FillBranch(QTreeWidgetItem* item, mvkPassport* container) {
  item->setData(0, kAfFilledRole, true);
  auto* a = dynamic_cast<assembly*>(container);
  if (!a) return;
  saList<mvkPassport> objects;
  CollectAssemblyObjects(a, kindChoice_->currentData().toInt(), objects, true);
  for (ListNode* n = objects.GetHeadNode(); n; n = n->next) {
    auto* o = static_cast<mvkPassport*>(n->item);
    auto* child = new QTreeWidgetItem(item);
    child->setText(0, AfQ(o->GetName()));
    child->setData(0, kAfObjectRole, AfHandle(o));
    if (o->HasComment()) child->setToolTip(0, AfQ(o->GetComment()));
    if (o->GetType(false) == kAfAssemblyType) child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

bool dlgAssemblyFilter::AddToList(mvkPassport* object) {
  if (!object) return false;
  if (object->IsFlag4()) {
    GetInfoDesk()->Add(5400, 91, AfFullName(object));
    GetInfoDesk()->Show(kvShell ? kvShell->GetFrame() : nullptr, 44, MB_OK);
    return false;
  }
  const auto listed = ListedObjects();
  if (std::find(listed.begin(), listed.end(), object) != listed.end()) return true;
  auto* item = new QListWidgetItem(AfQ(AfFullName(object)), listed_);
  item->setData(kAfObjectRole, AfHandle(object));
  return true;
}

void dlgAssemblyFilter::AddBranch(QTreeWidgetItem* item) {
  mvkPassport* object = AfObject(item->data(0, kAfObjectRole));
  project* p = GetCurrentProject();
  const bool isRoot = p && object == p->GetRoot();
  if (!isRoot && !AddToList(object)) return;
  if (!item->data(0, kAfFilledRole).toBool()) FillBranch(item, object);
  for (int i = 0; i < item->childCount(); ++i) AddBranch(item->child(i));
}

void dlgAssemblyFilter::Apply() {
  if (!target_) return;
  AssemblyFilter next = target_->GetFilter().Kept();
  const auto& kinds = Kinds();
  // Unticked kinds close their set first, so that a ticked kind keeps what it shares with them.
  for (std::size_t j = 0; j < kinds.size(); ++j)
    if (!kindBoxes_[j]->isChecked())
      for (int c : KindSet(kinds[j])) next.ClearKindFlag(c);
  for (std::size_t j = 0; j < kinds.size(); ++j)
    if (kindBoxes_[j]->isChecked())
      for (int c : KindSet(kinds[j])) next.SetKindFlag(c);
  next.objects = ListedObjects();
  next.lastFlag = active_->isChecked() ? 1 : 0;
  next = next.Kept();

  const AssemblyFilter& now = target_->GetFilter();
  bool differs = next.IsActive() != now.IsActive() || next.objects.size() != now.objects.size();
  for (int t = 100; t < 140 && !differs; ++t) differs = next.KindFlag(t) != now.KindFlag(t);
  for (mvkPassport* o : now.objects)
    if (std::find(next.objects.begin(), next.objects.end(), o) == next.objects.end()) differs = true;
  manager* m = GetCurrentManager();
  if (differs && m && !m->IsModified()) m->SetModified(true);
  target_->SetFilter(next);
  if (kvShell) kvShell->PostAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(target_));
}

}  // namespace velto::iface

int OpenAssemblyFilterDialog(HWND parent) {
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root || root->TestFlags(assembly::kFilterMark)) return 1;
  QWinWidget* host = NewWinWidget(parent);
  {
    velto::iface::dlgAssemblyFilter dialog(host, root);
    RunModalDialog(dialog);
  }
  delete host;
  return 1;
}
