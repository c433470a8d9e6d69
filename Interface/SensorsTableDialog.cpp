#include "Interface/SensorsTableDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "experiments/SensorsTable.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinFileDialog.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace velto::iface {

namespace {

constexpr int kSensorType = 115;
constexpr int kCommandType = 301;
constexpr int kFinalPosition = 131;
constexpr char kStRelayClass[] = "VeltoSensorsTableRelay";

dlgSensorsTable* g_sensorsTable = nullptr;

QString StQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring StK(const QString& s) { return kvstring::FromUtf8(s.toStdString()); }
QString StRes(int id) {
  kvstring out;
  LoadResString(out, id);
  return StQ(out);
}
mvkPassport* StObject(const QVariant& v) { return static_cast<mvkPassport*>(v.value<void*>()); }

std::vector<mvkPassport*> StItems(const saList<mvkPassport>& list) {
  std::vector<mvkPassport*> out;
  for (const ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

// The elements of a list object (its positions in order).
std::vector<mvkPassport*> StElements(mvkPassport* list) {
  std::vector<mvkPassport*> out;
  for (int i = 0; list && i < list->GetParameterCount(); ++i) {
    if (mvkPassport* e = list->GetParameterRaw(i)) out.push_back(e);
  }
  return out;
}

// Shows the message just queued in a box and keeps the dialog open.
void StRefuse(int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {}) {
  GetInfoDesk()->Add(group, number, a1, a2);
  GetInfoDesk()->Show(kvShell ? kvShell->GetFrame() : nullptr, 44, MB_OK | MB_ICONEXCLAMATION);
}

// A new anonymous object of the root assembly, just before the command in the project.
void StJoinBefore(mvkPassport* command, mvkPassport* obj) {
  project* p = GetCurrentProject();
  mvkPassport::MarkAnonymous(obj, false);
  p->InsertBefore(command, obj);
  if (mvkPassport* root = p->GetRoot()) {
    root->SetChild(obj, true);
    root->RegisterWorker(obj);
  }
}

LRESULT StRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_sensorsTable && message == velto::broadcast::kPickedObject) {
    g_sensorsTable->OnPicked(reinterpret_cast<mvkPassport*>(lParam));
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

dlgSensorsTable::dlgSensorsTable(QWidget* parent, ComSensorsTable* command, const std::vector<mvkPassport*>& listed)
    : QDialog(parent), command_obj_(command) {
  setObjectName("SENTABLE");
  setWindowTitle(StRes(465));
  project* p = GetCurrentProject();
  if (p) p->Renumber(true);

  name_ = new QLineEdit(this);
  file_ = new QLineEdit(this);
  command_ = new QLineEdit(this);
  auto* fileButton = new QPushButton("F", this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(StRes(469));
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  add_ = new QPushButton(StRes(476), this);
  remove_ = new QPushButton(StRes(478), this);
  all_ = new QRadioButton(StRes(479), this);
  last_ = new QRadioButton(StRes(480), this);
  ok_ = new QPushButton("OK", this);
  cancel_ = new QPushButton(StRes(481), this);
  ok_->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(StRes(466), this), 0, 0);
  fields->addWidget(name_, 0, 1, 1, 2);
  fields->addWidget(new QLabel(StRes(467), this), 1, 0);
  fields->addWidget(file_, 1, 1);
  fields->addWidget(fileButton, 1, 2);
  fields->addWidget(new QLabel(StRes(468), this), 2, 0);
  fields->addWidget(command_, 2, 1, 1, 2);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(add_);
  middle->addWidget(remove_);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(StRes(477), this));
  right->addWidget(list_);
  auto* panes = new QHBoxLayout;
  panes->addWidget(tree_);
  panes->addLayout(middle);
  panes->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(all_);
  buttons->addWidget(last_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(fields);
  all->addLayout(panes);
  all->addLayout(buttons);
  resize(640, 420);

  // The fields from the command.
  kvstring shown;
  if (command->GetNameIndex() != -1 && !command->IsIndirect()) shown = command->GetName();
  if (shown.IsEmpty() && p) p->GenerateName(shown, p->GetRoot() ? p->GetRoot()->GetTableObject() : nullptr, kCommandType);
  name_->setText(StQ(shown));
  if (auto* s = dynamic_cast<mvkString*>(command->GetParameterRaw(0))) file_->setText(StQ(s->GetString()));
  if (mvkPassport* run = command->GetParameterRaw(1)) command_->setText(StQ(run->GetName()));
  auto* mode = dynamic_cast<mvkFLAG*>(command->GetParameterRaw(3));
  (mode && mode->GetValue() == kFinalPosition ? last_ : all_)->setChecked(true);
  for (mvkPassport* o : listed) AddItem(o);

  // The sensors of the root assembly defined before the command, the model's own values (its time, the
  // integrator's step) among them; not the internal ones.
  if (p && p->GetRoot()) {
    saList<mvkPassport> under;
    p->GetRoot()->AllChildren(under, kSensorType, nullptr, false);
    for (mvkPassport* s : StItems(under)) {
      if (s->GetType(false) != kSensorType || s->IsIndirect() || s->GetOwner() != p->GetRoot()) continue;
      if (s->IsFlag3() || s->GetNameIndex() < 0) continue;
      if (command->IsInProject() && s->GetNumber() >= command->GetNumber()) continue;
      auto* item = new QTreeWidgetItem(tree_, QStringList(StQ(FullNameOf(s))));
      item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(s));
    }
  }

  connect(fileButton, &QPushButton::clicked, this, [this] { ChooseFile(); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

  g_sensorsTable = this;
  relay_ = MakeRelayWindow(kStRelayClass, "SensorsTableCom", StRelayProc);
  if (kvShell) kvShell->AddOwnWindow(static_cast<HWND>(relay_), "SensorsTableCom");
}

dlgSensorsTable::~dlgSensorsTable() {
  if (g_sensorsTable == this) g_sensorsTable = nullptr;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
}

dlgSensorsTable* dlgSensorsTable::Current() { return g_sensorsTable; }

void dlgSensorsTable::AddItem(mvkPassport* object) {
  for (mvkPassport* o : Listed()) {
    if (o == object) return;
  }
  AddObjectItem(list_, object);
}

void dlgSensorsTable::AddSelected() {
  for (QTreeWidgetItem* item : tree_->selectedItems()) {
    if (item->childCount() == 0) {
      AddItem(StObject(item->data(0, Qt::UserRole)));
      continue;
    }
    for (int i = 0; i < item->childCount(); ++i) AddItem(StObject(item->child(i)->data(0, Qt::UserRole)));
  }
}

void dlgSensorsTable::RemoveSelected() { qDeleteAll(list_->selectedItems()); }

std::vector<mvkPassport*> dlgSensorsTable::Listed() const {
  return ObjectItems(list_);
}

void dlgSensorsTable::ChooseFile() {
  char name[1024] = {};
  const kvstring current = StK(file_->text());
  std::strncpy(name, current.c_str(), sizeof name - 1);
  kvstring description;
  LoadResString(description, 26);
  std::string filter = description.str() + std::string(1, '\0') + "*.tbl" + std::string(1, '\0') + std::string(1, '\0');
  OPENFILENAME ofn;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrDefExt = "tbl";
  if (GetOpenFileName(&ofn)) file_->setText(StQ(kvstring(name)));
}

void dlgSensorsTable::OnPicked(mvkPassport* object) {
  if (!object || object->GetType(false) != kCommandType || object == command_obj_) return;
  if (project* p = GetCurrentProject()) p->Renumber(true);
  if (command_obj_->IsInProject() && object->GetNumber() >= command_obj_->GetNumber()) {
    StRefuse(5400, 8);
    return;
  }
  auto* run = dynamic_cast<mvkCommand*>(object);
  if (run && !run->CanRunInSequence()) {
    StRefuse(3000, 21, FullNameOf(command_obj_), FullNameOf(object));
    return;
  }
  command_->setText(StQ(object->GetName()));
}

void dlgSensorsTable::accept() {
  project* p = GetCurrentProject();
  ComSensorsTable* c = command_obj_;
  if (!p || !p->GetRoot()) return;
  p->Renumber(true);
  bool nameChanged = false;
  if (!ReadObjectNameText(StK(name_->text()), c, &nameChanged)) return;
  const kvstring fileName = StK(file_->text().trimmed());
  if (fileName.IsEmpty()) {
    StRefuse(5400, 4);
    return;
  }
  mvkPassport* run = command_->text().trimmed().isEmpty() ? nullptr : p->GetRoot()->FindChild(StK(command_->text().trimmed()));
  if (!run || run->GetType(false) != kCommandType) {
    StRefuse(5400, 3, FullNameOf(c));
    return;
  }
  if (c->IsInProject() && run->GetNumber() >= c->GetNumber()) {
    StRefuse(5400, 8);
    return;
  }
  const std::vector<mvkPassport*> listed = Listed();
  if (listed.empty()) {
    StRefuse(3000, 5, FullNameOf(c));
    return;
  }
  auto* file = dynamic_cast<mvkString*>(c->GetParameterRaw(0));
  if (!file) {
    auto* made = new mvkStringDef(-1, nullptr);
    StJoinBefore(c, made);
    c->SetParameter(0, made, true);
    file = made;
  }
  if (file->GetString() != fileName) file->SetString(fileName);
  c->SetParameter(1, run, true);
  // A fresh list for every confirmation; the one of an earlier, refused confirmation goes.
  mvkPassport* earlier = madeList_;
  auto* list = new mvkList(2);
  StJoinBefore(c, list);
  for (std::size_t i = 0; i < listed.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), listed[i], false);
  c->SetParameter(2, list, true);
  madeList_ = list;
  if (earlier) p->Remove(earlier);
  if (all_->isChecked()) {
    c->SetParameter(3, nullptr, true);
  } else if (auto* flag = dynamic_cast<mvkFLAG*>(c->GetParameterRaw(3))) {
    flag->Set(kFinalPosition);
  } else {
    auto* made = new mvkFLAG(8, 0);
    made->Set(kFinalPosition);
    StJoinBefore(c, made);
    c->SetParameter(3, made, true);
  }
  if (!c->Build()) {
    GetInfoDesk()->Show(kvShell ? kvShell->GetFrame() : nullptr, 44, MB_OK | MB_ICONEXCLAMATION);
    GetInfoDesk()->Flush();
    return;
  }
  QDialog::accept();
}

bool EditSensorsTable(ComSensorsTable* c) {
  project* p = GetCurrentProject();
  if (!c || !p || !p->GetRoot()) return false;
  mvkPassport* root = p->GetRoot();
  // What the command holds now, for the comparison after OK and the way back after Cancel.
  mvkPassport* file0 = c->GetParameterRaw(0);
  auto* fileText0 = dynamic_cast<mvkString*>(file0);
  const kvstring text0 = fileText0 ? fileText0->GetString() : kvstring();
  mvkPassport* run0 = c->GetParameterRaw(1);
  mvkPassport* list0 = c->GetParameterRaw(2);
  mvkPassport* mode0 = c->GetParameterRaw(3);
  auto* modeFlag0 = dynamic_cast<mvkFLAG*>(mode0);
  const int modeValue0 = modeFlag0 ? modeFlag0->GetValue() : 0;
  const kvstring name0 = c->GetNameIndex() != -1 && !c->IsIndirect() ? c->GetName() : kvstring();
  const kvstring remark0 = c->GetComment();
  const std::vector<mvkPassport*> elements0 = StElements(list0);
  const bool isNew = !c->IsInProject();
  if (isNew) {
    p->Add(c);
    root->SetChild(c, true);
    mvkPassport::MarkAnonymous(c, false);
  }

  manager* m = GetCurrentManager();
  bool accepted = false;
  mvkPassport* made = nullptr;
  {
    QWidget* owner = kvShell && kvShell->GetFrame() ? platform::internal::WidgetOf(kvShell->GetFrame()) : nullptr;
    dlgSensorsTable dialog(owner, c, elements0);
    accepted = RunModalDialog(dialog) == QDialog::Accepted;
    made = dialog.MadeList();
  }
  if (accepted) {
    auto* fileText = dynamic_cast<mvkString*>(c->GetParameterRaw(0));
    auto* modeFlag = dynamic_cast<mvkFLAG*>(c->GetParameterRaw(3));
    const std::vector<mvkPassport*> elements = StElements(c->GetParameterRaw(2));
    bool changed = isNew || (m && m->IsModified());
    changed = changed || (c->GetNameIndex() != -1 && !c->IsIndirect() ? c->GetName() : kvstring()) != name0;
    changed = changed || c->GetComment() != remark0 || c->GetParameterRaw(0) != file0;
    changed = changed || (fileText && fileText == fileText0 && fileText->GetString() != text0);
    changed = changed || c->GetParameterRaw(1) != run0;
    changed = changed || (modeFlag == nullptr) != (modeFlag0 == nullptr) ||
              (modeFlag && modeFlag != modeFlag0) || (modeFlag && modeFlag->GetValue() != modeValue0);
    changed = changed || elements.size() != elements0.size();
    for (mvkPassport* e : elements0) {
      changed = changed || std::find(elements.begin(), elements.end(), e) == elements.end();
    }
    if (list0) p->Remove(list0);
    root->RegisterWorker(c);
    if (changed) {
      if (m) m->SetModified(true);
      if (kvShell) kvShell->PostAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(c));
    }
    return true;
  }
  // Cancelled: the command as it was.
  if (!isNew) {
    c->SetParameter(2, list0, true);
    if (made) p->Remove(made);
    if (c->GetParameterRaw(0) == file0) {
      if (fileText0 && fileText0->GetString() != text0) fileText0->SetString(text0);
    } else {
      mvkPassport* own = c->GetParameterRaw(0);
      c->SetParameter(0, file0, true);
      if (own) p->Remove(own);
    }
    if (c->GetParameterRaw(1) != run0) c->SetParameter(1, run0, true);
    if (c->GetParameterRaw(3) != mode0) {
      mvkPassport* own = c->GetParameterRaw(3);
      c->SetParameter(3, mode0, true);
      if (own) p->Remove(own);
    }
    if (modeFlag0 && modeFlag0->GetValue() != modeValue0) modeFlag0->Set(modeValue0);
    if (c->GetComment() != remark0) c->SetComment(remark0);
    const kvstring nameNow = c->GetNameIndex() != -1 && !c->IsIndirect() ? c->GetName() : kvstring();
    if (nameNow != name0 && !name0.IsEmpty()) {
      bool unused = false;
      ReadObjectNameText(name0, c, &unused);
    }
  }
  return false;
}

}  // namespace velto::iface
