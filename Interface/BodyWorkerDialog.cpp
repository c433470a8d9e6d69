#include "Interface/BodyWorkerDialog.h"

#include "Interface/ModelWindows.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/ObjectBar.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Groups.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <unordered_set>
#include <vector>

namespace velto::iface {

namespace {

constexpr int kBodyType = 112;
constexpr UINT kWorkerCommand = 1413;
constexpr char kRelayClass[] = "VeltoBodyWorkerRelay";

dlgBodyWorker* g_bodyWorker = nullptr;
int g_bodyWorkerOpen = 0;

kvstring BwFullName(mvkPassport* o) { return FullNameOf(o); }
mvkPassport* BwItemObject(const QVariant& v) { return static_cast<mvkPassport*>(v.value<void*>()); }

// The object, or an object at one of its positions at any depth, is computed from mass properties. The
// positions of springs, dampers and general force elements are not searched.
bool UsesMassResult(mvkPassport* o, std::unordered_set<mvkPassport*>& seen) {
  if (!o || !seen.insert(o).second) return false;
  if ((o->GetFlags() & mvkPassport::kMassDerived) != 0) return true;
  const int t = o->GetType(false);
  if (t == 113 || t == 114 || t == 117) return false;
  for (int i = 0; i < o->GetParameterCount(); ++i) {
    if (UsesMassResult(o->GetParameterRaw(i), seen)) return true;
  }
  return false;
}
bool UsesMassResult(mvkPassport* o) {
  std::unordered_set<mvkPassport*> seen;
  return UsesMassResult(o, seen);
}

HWND FrameWindow() { return kvShell ? kvShell->GetFrame() : nullptr; }

int AskYesNo() {
  HWND frame = FrameWindow();
  if (frame) EnableWindow(frame, FALSE);
  const int answer = GetInfoDesk()->Show(frame, 44, MB_YESNO | MB_ICONQUESTION);
  if (frame) EnableWindow(frame, TRUE);
  return answer;
}

void WarnBox() {
  HWND frame = FrameWindow();
  if (frame) EnableWindow(frame, FALSE);
  GetInfoDesk()->Show(frame, 44, MB_OK | MB_ICONWARNING);
  if (frame) EnableWindow(frame, TRUE);
}

void BwRefuse(int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {}, const kvstring& a3 = {}) {
  GetInfoDesk()->Add(group, number, a1, a2, a3);
  GetInfoDesk()->Flush();
}

void MarkModified() {
  if (manager* m = GetCurrentManager()) m->SetModified(true);
}

// The first body up the object's container chain.
mvkPassport* BodyAbove(mvkPassport* o) {
  for (mvkPassport* c = o->GetContainer(); c; c = c->GetContainer()) {
    if (c->GetType(false) == kBodyType) return c;
  }
  return nullptr;
}

// The object of o's container chain that lies directly in the body.
mvkPassport* DirectlyIn(mvkPassport* o, mvkPassport* body) {
  mvkPassport* x = o;
  while (x && x->GetContainer() != body) x = x->GetContainer();
  return x ? x : o;
}

// Gives the object back to its former host after a failed step, and refreshes that host's masses.
void UndoAttach(mvkPassport* formerHost, mvkPassport* o) {
  if (!formerHost) return;
  formerHost->RegisterWorker(o);
  formerHost->UpdateHost();
}

bool AcceptedInBody(mvkPassport* body, mvkPassport* o) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue->AcceptsType(kBodyType, o->GetType(false), o)) {
    BwRefuse(5100, 40, BwFullName(body), BwFullName(o));
    return false;
  }
  saList<mvkPassport> under;
  o->AllChildren(under, 0, nullptr, false);
  for (mvkPassport* u : ListedObjects(under)) {
    if (u->IsFlag4() || u->IsIndirect() || catalogue->IsReferable(u->GetType(false))) continue;
    if (!catalogue->AcceptsType(kBodyType, u->GetType(false), u)) {
      BwRefuse(5100, 40, BwFullName(body), BwFullName(u));
      return false;
    }
  }
  return true;
}

// The pictures of a moved object and of the bodies it left and joined are made again: a body draws its
// frame while it holds nothing shown, and no longer once it does.
void RedrawMoved(mvkPassport* o, mvkPassport* formerHost, mvkPassport* newHost) {
  for (mvkPassport* x : {o, formerHost, newHost})
    if (x && x->IsKindOf(1))
      if (mvkImage* image = x->GetImage()) image->RebuildPrimitives();
}

// Attaches the picked object to the body after the checks and questions; true when it was attached.
bool AttachToBody(mvkPassport* body, mvkPassport* o) {
  if (!o || mvkPassport::IsEditing()) return false;
  if (o->HasReferent() || o->RefersToFormal()) {
    BwRefuse(2800, 2);
    return false;
  }
  if (UsesMassResult(o)) {
    BwRefuse(5500, 64);
    return false;
  }
  if (!body) return false;
  if (!AcceptedInBody(body, o)) return false;
  for (mvkPassport* l : ListedObjects(body->GetLinked())) {
    if (l == o) return false;
  }
  mvkPassport::AssignNewName(o, true, false);

  bool decided = false;
  project* prj = GetCurrentProject();
  assembly* work = prj ? prj->GetRoot() : nullptr;
  if (o->IsStandalone()) {
    decided = true;
  } else if (!work || !work->Contains(o, true) || (o->IsFlag4() && !o->TestFlag2())) {
    GetInfoDesk()->Add(5400, 9, BwFullName(o));
    WarnBox();
    return false;
  } else {
    auto* g = o->GetType(false) == 127 ? dynamic_cast<group*>(o) : nullptr;
    if (g && !g->CheckMembers(true)) {
      WarnBox();
    } else if (o->HasContainerOfType(kBodyType) && BodyAbove(o) == body) {
      BwRefuse(5400, 85, BwFullName(o), BwFullName(body), BwFullName(DirectlyIn(o, body)));
    } else {
      GetInfoDesk()->Add(5400, 46, BwFullName(o), BwFullName(o->GetContainer()));
      decided = AskYesNo() == IDYES;
    }
  }
  if (!decided) return false;

  mvkPassport* host = o->GetContainer();
  body->RegisterWorker(o);
  if (o->HasHostLink()) {
    if (!body->UpdateHost()) {
      GetInfoDesk()->Add(5500, 17, BwFullName(o));
      GetInfoDesk()->Flush();
      UndoAttach(host, o);
      body->UpdateHost();
      return false;
    }
    if (host && !host->UpdateHost()) {
      GetInfoDesk()->Flush();
      UndoAttach(host, o);
      return false;
    }
  }
  if (!o->Propagate(false, false)) {
    GetInfoDesk()->Flush();
    UndoAttach(host, o);
    return false;
  }
  RedrawMoved(o, host, body);
  MarkModified();
  return true;
}

// Gives the object back to its owner; false when its former host refuses, the object then stays.
bool FreeFromBody(mvkPassport* o) {
  mvkPassport* host = o->GetContainer();
  mvkPassport* newHost = o->GetOwner();
  if (o->IsFlag4() && o->TestFlag2() && newHost && newHost->GetType(false) != 102 && newHost->GetOwner())
    newHost = newHost->GetOwner();
  if (!newHost) return false;
  newHost->RegisterWorker(o);
  if (o->HasHostLink() && host && !host->UpdateHost()) {
    GetInfoDesk()->Flush();
    UndoAttach(host, o);
    return false;
  }
  bool massUser = false;
  for (mvkPassport* u : ListedObjects(o->AllUsers())) {
    if (UsesMassResult(u)) {
      massUser = true;
      break;
    }
  }
  if (massUser && !o->Propagate(false, true)) {
    GetInfoDesk()->Flush();
    UndoAttach(host, o);
    return false;
  }
  RedrawMoved(o, host, newHost);
  MarkModified();
  return true;
}

LRESULT RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_bodyWorker && (message == kPickedObject || message == kHighlight || message == kProjectClosing ||
                       message == kResearchBegins)) {
    g_bodyWorker->OnBroadcast(message, static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

dlgBodyWorker::dlgBodyWorker(QWidget* parent, mvkPassport* preselect) : WorkspaceDialog(parent) {
  setObjectName("BODYWORKERALL");
  setWindowTitle(study::Res(460));
  setAttribute(Qt::WA_DeleteOnClose);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  free_ = new QPushButton(study::Res(461), this);
  close_ = new QPushButton(study::Res(462), this);
  auto* panes = new QHBoxLayout;
  panes->addWidget(tree_);
  panes->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(free_);
  buttons->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(panes);
  all->addLayout(buttons);
  resize(560, 320);

  ++g_bodyWorkerOpen;
  g_bodyWorker = this;
  FillTree(preselect);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { FillList(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    if (echo_ || !kvShell) return;
    QListWidgetItem* item = list_->currentItem();
    if (item && item->isSelected())
      kvShell->SendAll(velto::broadcast::kHighlight, reinterpret_cast<WPARAM>(relay_),
                       reinterpret_cast<LPARAM>(BwItemObject(item->data(Qt::UserRole))));
  });
  connect(free_, &QPushButton::clicked, this, [this] { FreeSelected(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  connect(this, &QDialog::finished, this, [this] { Teardown(); });

  HWND relay = MakeRelayWindow(kRelayClass, "BodyWorker", RelayProc);
  relay_ = relay;
  if (kvShell) {
    kvShell->AddOwnWindow(relay, "BodyWorker");
    kvShell->GrayCommand(kWorkerCommand);
  }
  ObjectBar::UpdateCreateButton(false);
  ObjectBar::BuildButtons();
}

dlgBodyWorker::~dlgBodyWorker() { Teardown(); }

void dlgBodyWorker::Teardown() {
  if (!open_) return;
  open_ = false;
  if (g_bodyWorker == this) g_bodyWorker = nullptr;
  --g_bodyWorkerOpen;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
  relay_ = nullptr;
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
    kvShell->EnableCommand(kWorkerCommand);
    kvShell->SendAll(velto::broadcast::kHighlightCleared, 0, 0);
  }
  ObjectBar::BuildButtons();
  ObjectBar::UpdateCreateButton(true);
}

void dlgBodyWorker::closeEvent(QCloseEvent* e) {
  Teardown();
  QDialog::closeEvent(e);
}

dlgBodyWorker* dlgBodyWorker::Current() { return g_bodyWorker; }

void dlgBodyWorker::FillTree(mvkPassport* preselect) {
  tree_->clear();
  project* prj = GetCurrentProject();
  assembly* work = prj ? prj->GetRoot() : nullptr;
  if (!work) return;
  // The root assembly has no name of its own: the project's file name stands for it.
  kvstring rootName = work->GetName();
  if (rootName.IsEmpty()) {
    if (manager* m = GetCurrentManager()) rootName = m->GetShortName();
  }
  auto* root = new QTreeWidgetItem(tree_, QStringList(study::ToQt(rootName)));
  root->setData(0, Qt::UserRole, QVariant::fromValue<void*>(static_cast<mvkPassport*>(work)));
  saList<mvkPassport> bodies;
  work->AllChildren(bodies, kBodyType, nullptr, false);
  for (mvkPassport* b : ListedObjects(bodies)) {
    if (b->GetType(false) != kBodyType || b->IsIndirect()) continue;
    auto* item = new QTreeWidgetItem(root, QStringList(study::ToQt(BwFullName(b))));
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(b));
  }
  root->setExpanded(true);
  if (preselect) SelectBody(preselect);
  FillList();
}

mvkPassport* dlgBodyWorker::SelectedBody() const {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* o = item ? BwItemObject(item->data(0, Qt::UserRole)) : nullptr;
  return o && o->GetType(false) == kBodyType ? o : nullptr;
}

bool dlgBodyWorker::SelectBody(mvkPassport* body) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (BwItemObject((*it)->data(0, Qt::UserRole)) == body) {
      tree_->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

void dlgBodyWorker::AddListItem(mvkPassport* object) {
  auto* item = new QListWidgetItem(study::ToQt(BwFullName(object)), list_);
  item->setData(Qt::UserRole, QVariant::fromValue<void*>(object));
}

void dlgBodyWorker::FillList() {
  mvkPassport* body = SelectedBody();
  if (!body) return;
  list_->clear();
  for (mvkPassport* o : LinkedObjectsShown(body)) AddListItem(o);
}

std::vector<mvkPassport*> dlgBodyWorker::Listed() const {
  std::vector<mvkPassport*> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(BwItemObject(list_->item(i)->data(Qt::UserRole)));
  return out;
}

bool dlgBodyWorker::OnPicked(mvkPassport* object) {
  if (!AttachToBody(SelectedBody(), object)) return false;
  AddListItem(object);
  if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(object));
  return true;
}

void dlgBodyWorker::FreeSelected() {
  for (int i = list_->count() - 1; i >= 0; --i) {
    QListWidgetItem* item = list_->item(i);
    if (!item->isSelected()) continue;
    mvkPassport* o = BwItemObject(item->data(Qt::UserRole));
    if (!FreeFromBody(o)) return;
    if (kvShell) kvShell->PostAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(o));
    delete list_->takeItem(i);
  }
  MarkModified();
}

void dlgBodyWorker::OnBroadcast(unsigned message, unsigned long long wParam, long long lParam) {
  auto* object = reinterpret_cast<mvkPassport*>(lParam);
  switch (message) {
    case velto::broadcast::kPickedObject:
      OnPicked(object);
      break;
    case velto::broadcast::kHighlight: {
      if (reinterpret_cast<void*>(wParam) == relay_) break;
      echo_ = true;
      list_->clearSelection();
      for (int i = 0; i < list_->count(); ++i) {
        if (BwItemObject(list_->item(i)->data(Qt::UserRole)) == object) {
          list_->setCurrentRow(i);
          break;
        }
      }
      echo_ = false;
      break;
    }
    case velto::broadcast::kProjectClosing:
    case velto::broadcast::kResearchBegins:
      close();
      break;
    default:
      break;
  }
}

}  // namespace velto::iface

int OpenBodyWorker(mvkPassport* object) {
  if (IsBodyWorkerOpen()) return 0;
  manager* m = GetCurrentManager();
  if (!m || m->IsProjectBusy() || !GetCurrentProject()) return 0;
  auto* dialog = new velto::iface::dlgBodyWorker(velto::iface::FrameWidget(), object);
  dialog->ShowAtWorkspaceCorner();
  return 0;
}

bool IsBodyWorkerOpen() { return velto::iface::g_bodyWorkerOpen > 0; }
