#include "Interface/GroupDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Groups.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velto::iface {

namespace {

constexpr int kGrBodyType = 112;
constexpr int kGrAssemblyType = 102;
constexpr int kGrGroupType = 127;
constexpr char kGrRelayClass[] = "VeltoGroupRelay";

dlgGroup* g_groupDialog = nullptr;

QString GrQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring GrK(const QString& s) { return kvstring::FromUtf8(s.toStdString()); }
QString GrRes(int id) {
  kvstring out;
  LoadResString(out, id);
  return GrQ(out);
}
mvkPassport* GrObject(const QVariant& v) { return static_cast<mvkPassport*>(v.value<void*>()); }
HWND GrFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

assembly* WorkAssembly() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

// The nearest body up the object's container chain.
mvkPassport* GrBodyOf(mvkPassport* o) {
  for (mvkPassport* c = o ? o->GetContainer() : nullptr; c; c = c->GetContainer()) {
    if (c->GetType(false) == kGrBodyType) return c;
  }
  return nullptr;
}

// The group's nearest container that is not an assembly.
mvkPassport* HostOutsideAssembly(mvkPassport* o) {
  for (mvkPassport* c = o->GetContainer(); c; c = c->GetContainer()) {
    if (c->GetType(false) != kGrAssemblyType) return c;
  }
  return nullptr;
}

void GrWarn(int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {}, const kvstring& a3 = {}) {
  GetInfoDesk()->Add(group, number, a1, a2, a3);
  GetInfoDesk()->Show(GrFrame(), 44, MB_OK | MB_ICONWARNING);
}

// A new anonymous member list of the work assembly, just before the group.
mvkList* NewGroupList(group* g) {
  project* p = GetCurrentProject();
  auto* list = new mvkList(2);
  mvkPassport::MarkAnonymous(list, false);
  p->InsertBefore(g, list);
  if (assembly* work = WorkAssembly()) {
    work->SetChild(list, true);
    work->RegisterWorker(list);
  }
  return list;
}

LRESULT GrRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_groupDialog && message == kPickedObject) {
    g_groupDialog->OnPicked(reinterpret_cast<mvkPassport*>(lParam));
    return 1;
  }
  if (g_groupDialog && (message == kProjectClosing || message == kResearchBegins)) {
    g_groupDialog->reject();
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

dlgGroup::dlgGroup(QWidget* parent, group* g) : QDialog(parent), group_(g) {
  setObjectName("GROUP");
  setWindowTitle(GrRes(482));
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  name_ = new QLineEdit(this);
  remove_ = new QPushButton(GrRes(478), this);
  ok_ = new QPushButton("OK", this);
  close_ = new QPushButton(GrRes(462), this);
  ok_->setDefault(true);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(GrRes(483), this));
  nameRow->addWidget(name_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(remove_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(new QLabel(GrRes(484), this));
  all->addWidget(list_);
  all->addLayout(nameRow);
  all->addLayout(buttons);
  resize(360, 360);

  assembly* work = WorkAssembly();
  editable_ = work && work->Contains(g, true);
  openingList_ = g->GetParameterRaw(0);
  saList<mvkPassport> direct;
  g->GetDirectMembers(direct);
  for (const ListNode* n = direct.GetHeadNode(); n; n = n->next) {
    auto* o = static_cast<mvkPassport*>(n->item);
    openingMembers_.push_back(o);
    AddItem(o);
  }
  kvstring shown;
  if (g->GetNameIndex() != -1 && !g->IsIndirect()) shown = g->GetName();
  openingName_ = shown.ToUtf8();
  project* p = GetCurrentProject();
  if (shown.IsEmpty() && p) p->GenerateName(shown, work ? work->GetTableObject() : nullptr, kGrGroupType);
  name_->setText(GrQ(shown));
  name_->setEnabled(editable_);
  remove_->setEnabled(editable_);

  connect(remove_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });

  g_groupDialog = this;
  relay_ = MakeRelayWindow(kGrRelayClass, "group", GrRelayProc);
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kKindToCreate, 0, g->GetNumber());
    kvShell->AddOwnWindow(static_cast<HWND>(relay_), "group");
  }
}

dlgGroup::~dlgGroup() {
  if (g_groupDialog == this) g_groupDialog = nullptr;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
}

dlgGroup* dlgGroup::Current() { return g_groupDialog; }

void dlgGroup::AddItem(mvkPassport* object) {
  AddObjectItem(list_, object);
}

std::vector<mvkPassport*> dlgGroup::Listed() const {
  return ObjectItems(list_);
}

void dlgGroup::OnPicked(mvkPassport* p) {
  if (!p || !editable_) return;
  if (p->GetType(false) == kGrAssemblyType) {
    GrWarn(5500, 33, FullNameOf(group_));
    return;
  }
  mvkPassport::AssignNewName(p, true, false);
  mvkPassport* groupBody = GrBodyOf(group_);
  mvkPassport* pickedBody = GrBodyOf(p);
  if (groupBody) {
    if (!GetObjectStruct()->AcceptsType(kGrBodyType, p->GetType(false), p)) {
      GrWarn(5100, 40, FullNameOf(group_), FullNameOf(p));
      return;
    }
    if (pickedBody && pickedBody != groupBody) {
      GrWarn(5400, 83, FullNameOf(p), FullNameOf(pickedBody), FullNameOf(group_));
      return;
    }
  }
  const std::vector<mvkPassport*> listed = Listed();
  if (std::find(listed.begin(), listed.end(), p) != listed.end()) return;
  if (project* prj = GetCurrentProject()) prj->Renumber(true);
  if (p->GetNumber() < group_->GetNumber() || !group_->GetContainer()) AddItem(p);
}

void dlgGroup::RemoveSelected() {
  assembly* work = WorkAssembly();
  for (int i = list_->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = list_->item(i);
    if (!item->isSelected()) continue;
    mvkPassport* member = GrObject(item->data(Qt::UserRole));
    if (!group_->IsStandalone()) {
      mvkPassport* host = HostOutsideAssembly(group_);
      GetInfoDesk()->Add(5400, 84, FullNameOf(group_), FullNameOf(host), FullNameOf(member));
      const int answer = GetInfoDesk()->Show(GrFrame(), 44, MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == IDCANCEL) return;
      if (answer == IDYES && work) work->RegisterWorker(member);
      if (answer == IDNO && host) host->RegisterWorker(member);
    }
    delete list_->takeItem(i);
  }
}

void dlgGroup::accept() {
  if (!editable_) {
    QDialog::accept();
    return;
  }
  project* p = GetCurrentProject();
  assembly* work = WorkAssembly();
  manager* m = GetCurrentManager();
  if (!p || !work) return;
  const bool isNew = group_->GetContainer() == nullptr;
  bool changed = isNew || (m && m->IsModified());
  if (!ReadObjectNameText(GrK(name_->text()), group_, &changed)) return;
  const std::vector<mvkPassport*> listed = Listed();
  if (listed.size() != openingMembers_.size()) changed = true;
  mvkPassport* list = group_->GetParameterRaw(0);
  if (list == openingList_) {
    list = NewGroupList(group_);
    group_->SetParameter(0, list, true);
  }
  for (int i = 0; i < list->GetParameterCount(); ++i) list->SetParameter(static_cast<std::int16_t>(i), nullptr, true);
  for (std::size_t i = 0; i < listed.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), listed[i], true);
  for (mvkPassport* o : openingMembers_) {
    changed = changed || std::find(listed.begin(), listed.end(), o) == listed.end();
  }
  if (!group_->Build()) {
    GetInfoDesk()->Flush();
    return;
  }
  if (changed) {
    if (isNew) {
      work->RegisterWorker(group_);
      p->Renumber(true);
      mvkPassport* after = nullptr;
      for (mvkPassport* o : listed) {
        if (o->GetNumber() > group_->GetNumber()) after = o;
      }
      if (after) p->InsertAfter(after, group_);
      p->InsertBefore(group_, list);
    } else if (!group_->IsStandalone() && group_->GetContainer()) {
      group_->GetContainer()->RegisterWorker(group_);
      if (group_->HasHostLink() && !group_->Propagate(false, false)) {
        GetInfoDesk()->Flush();
        return;
      }
    }
    if (m) m->SetModified(true);
  }
  if (openingList_ && openingList_ != list) p->Remove(openingList_);
  openingList_ = nullptr;
  QDialog::accept();
}

void dlgGroup::reject() {
  if (editable_ && !openingName_.empty() && group_->GetNameIndex() != -1 && group_->GetName().ToUtf8() != openingName_) {
    bool unused = false;
    ReadObjectNameText(kvstring::FromUtf8(openingName_), group_, &unused);
  }
  QDialog::reject();
}

bool EditGroup(group* g) {
  project* p = GetCurrentProject();
  assembly* work = WorkAssembly();
  if (!g || !p || !work || dlgGroup::Current()) return false;
  if (!g->IsInProject()) {
    p->Add(g);
    work->SetChild(g, true);
  }
  p->Renumber(true);
  if (!g->GetParameterRaw(0)) g->SetParameter(0, NewGroupList(g), true);
  {
    QWidget* owner = GrFrame() ? platform::internal::WidgetOf(GrFrame()) : nullptr;
    dlgGroup dialog(owner, g);
    RunObjectDialog(dialog);
  }
  if (!g->GetContainer()) return false;
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(g));
    kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  }
  return true;
}

}  // namespace velto::iface
