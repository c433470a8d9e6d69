#include "Interface/AssemblyFormDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "kit/ObjectBar.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinFileDialog.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "platform/WinGdi.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"
#include "render/Display3D.h"
#include "ui/AssemblyPreview.h"
#include "ui/BenchWindow.h"
#include "platform/win32.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr int kAfAssemblyType = 102;
constexpr int kAfGroup = 5400;
constexpr int kAfTipConfirm = 1416;
constexpr int kAfTipCancel = 1417;
constexpr int kAfTipRemark = 1418;
constexpr char kAfRelayClass[] = "VeltoAssemblyFormRelay";

// Program-wide state of the dialog: the assembly being formed and the pending replacement records.
assembly* g_forming = nullptr;
bool g_formOpen = false;
std::vector<std::unique_ptr<replace>> g_replacements;
velto::iface::dlgAssemblyForm* g_formDialog = nullptr;
// The dialog's last position, kept for the next opening.
std::optional<QPoint> g_formPosition;
// The project view's orientation and display settings as the dialog opened: the preview shows the forming
// assembly as that view would (the previews' oblique orientation without a view).
matrix g_formOrientation;
velto::render::DisplaySettings g_formSettings;
bool g_formHasSettings = false;
HBITMAP g_formPreview = nullptr;

QString AfTr(const char* utf8) { return QCoreApplication::translate("dlgAssemblyForm", utf8); }

assembly* AfRoot() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

bool AfListed(const std::vector<mvkPassport*>& list, const mvkPassport* x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

void AfRefuse(int number, mvkPassport* a, mvkPassport* b = nullptr) {
  GetInfoDesk()->Add(kAfGroup, number, FullNameOf(a), b ? FullNameOf(b) : kvstring());
  GetInfoDesk()->Flush();
}

// The named object an anonymous one belongs to: the object that owns it when that is no assembly, else the
// first object that uses it (an expression written inside a value's definition), as far as one is named.
mvkPassport* AfNamed(mvkPassport* x) {
  for (int depth = 0; x && x->IsIndirect() && depth < 64; ++depth) {
    mvkPassport* owner = x->GetOwner();
    if (owner && owner->GetType(false) != kAfAssemblyType) {
      x = owner;
      continue;
    }
    const std::vector<mvkPassport*> users = velto::iface::ListedObjects(x->GetUsers());
    if (users.empty()) break;
    x = users.front();
  }
  return x;
}

kvstring AfName(mvkPassport* x) { return FullNameOf(AfNamed(x)); }

// The file names as the file system knows them: one file reached through different spellings (a link, a
// relative path) is the same file; distinct names in another letter case are different files.
bool AfSameFile(const kvstring& a, const kvstring& b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  namespace fs = std::filesystem;
  const fs::path pa(platform::NativePath(a.ToUtf8()));
  const fs::path pb(platform::NativePath(b.ToUtf8()));
  std::error_code ec1, ec2;
  if (fs::exists(pa, ec1) && fs::exists(pb, ec2)) return fs::equivalent(pa, pb, ec1);
  return fs::weakly_canonical(pa, ec1) == fs::weakly_canonical(pb, ec2);
}

kvstring AfFolderOf(const kvstring& path) {
  const std::string& s = path.str();
  const std::size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? kvstring() : kvstring(s.substr(0, cut).c_str());
}

LRESULT AfRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_formDialog && (message == kPickedObject || message == kKindToCreate || message == kProjectClosing ||
                       message == kResearchBegins)) {
    g_formDialog->OnBroadcast(message, static_cast<long long>(wParam), static_cast<long long>(lParam));
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void AfCollectUnder(mvkPassport* a, std::vector<mvkPassport*>& out) {
  saList<mvkPassport> all;
  a->AllChildren(all, 0, nullptr, false);
  for (mvkPassport* o : velto::iface::ListedObjects(all)) out.push_back(o);
}

}  // namespace

// ===================================================================================================
// Replacement records

replace::replace(mvkPassport* obj, int pos, mvkPassport* container)
    : object(obj), position(static_cast<std::int16_t>(pos)) {
  mvkPassport* p = obj ? obj->GetParameterRaw(pos) : nullptr;
  if (p && container && p->IsFlag4() && !p->IsIndirect()) replacement = container->FindChild(p->GetName());
}

bool replace::Apply() {
  if (!replacement) return false;
  before_ = object->GetParameterRaw(position);
  applied_ = true;
  object->SetParameter(position, replacement, true);
  return true;
}

// The object held before is remembered by Apply: the position's history only holds what was stored with
// the keep flag, which an object read from a file need not have been.
void replace::Undo() {
  if (!replacement || !applied_) return;
  object->SetParameter(position, before_, true);
  applied_ = false;
}

// ===================================================================================================
// Moving objects

namespace {

bool AfCollect(mvkPassport* c, std::vector<mvkPassport*>& list) {
  assembly* root = AfRoot();
  for (int i = 0; i < c->GetParameterCount(); ++i) {
    mvkPassport* p = c->GetParameterRaw(i);
    if (!p || AfListed(list, p) || (g_forming && AssemblyContains(g_forming, p, false) && p->GetOwner())) continue;
    if (!root || !root->Contains(p, true)) {
      GetInfoDesk()->Add(kAfGroup, 70, AfName(c));
      return false;
    }
    if (p->IsFlag4()) {
      mvkPassport* s = p->GetOwner();
      if (s && s->GetType(false) != kAfAssemblyType && !AfListed(list, s) && !AfCollect(s, list)) return false;
      if (s == root) {
        const int count = GetObjectStruct()->GetParamCount(c->GetType(false), c->GetSubtype());
        if (count != 0 && i >= count) continue;
        auto record = std::make_unique<replace>(c, i, g_forming);
        const bool found = record->replacement != nullptr;
        g_replacements.push_back(std::move(record));
        if (found) continue;
      }
    }
    if (!AfCollect(p, list)) return false;
  }
  if (!AfListed(list, c)) list.push_back(c);
  for (mvkPassport* q : velto::iface::ListedObjects(c->GetLinked())) {
    if (q->IsFlag4() || AfListed(list, q)) continue;
    const bool inRoot = root && root->Contains(q, false);
    const bool inForming = g_forming && AssemblyContains(g_forming, q, false) && q->GetOwner();
    if (!inRoot && !inForming) {
      GetInfoDesk()->Add(kAfGroup, 73, AfName(c), AfName(q));
      return false;
    }
    if (q->GetType(false) == kAfAssemblyType) {
      GetInfoDesk()->Add(kAfGroup, 69, FullNameOf(q));
      return false;
    }
    if (!inForming && !AfCollect(q, list)) return false;
  }
  for (mvkPassport* r : velto::iface::ListedObjects(c->GetWorkers())) {
    if (!r->IsFlag4() || AfListed(list, r)) continue;
    if (!AfCollect(r, list)) return false;
  }
  return true;
}

}  // namespace

bool CollectObjectsForAssembly(mvkPassport* object, std::vector<mvkPassport*>& list) {
  return object && AfCollect(object, list);
}

void MoveObjectToAssembly(mvkPassport* x, assembly* target) {
  if (!x || !target) return;
  mvkPassport* owner = x->GetOwner();
  if (x->IsFlag4() && (!owner || owner->GetType(false) != kAfAssemblyType || !x->IsIndirect())) return;
  // An object that belongs to something other than an assembly travels with its owner; one that belongs to
  // nothing lies in whichever assembly its users are in.
  if (!owner || owner->GetType(false) != kAfAssemblyType) return;
  if (owner == target) return;

  kvstring name;
  if (!x->IsIndirect()) name = x->GetName();
  {
    saList<mvkPassport> children = owner->GetChildren();
    children.RemoveItem(x);
    children.Rewind(-1);
    if (!name.IsEmpty()) {
      if (mvkTableName* table = owner->GetTableObject()) {
        const int i = table->FindObject(x);
        if (i >= 0) table->Delete(i);
      }
    }
  }
  x->SetOwner(nullptr);
  target->SetChild(x, false);
  x->SetOwner(target);
  if (!name.IsEmpty()) {
    mvkTableName* table = target->GetTableObject();
    if (table) table->Add(name, x, false);
  }

  assembly* root = AfRoot();
  mvkPassport* host = x->GetContainer();
  const bool hostIsAssembly = host && host->GetType(false) == kAfAssemblyType;
  if ((target == root && hostIsAssembly && !host->GetOwner()) || (target != root && host == root))
    target->RegisterWorker(x);

  if (target == root) {
    for (int i = 0; i < x->GetParameterCount(); ++i) {
      mvkPassport* p = x->GetParameterRaw(i);
      if (!p || !p->IsFlag4() || p->IsIndirect()) continue;
      replace(x, i, root).Apply();
    }
  }
}

bool AddObjectToAssembly(QTreeWidget* tree, assembly* target, mvkPassport* x) {
  if (!x) return true;
  g_replacements.clear();
  assembly* root = AfRoot();
  int refusal = 0;
  if (x->GetType(false) == kAfAssemblyType)
    refusal = 69;
  else if (x->IsImported())
    refusal = 88;
  else if (x->IsFlag4())
    refusal = 72;
  else if (!root || !root->Contains(x, true))
    refusal = 68;
  else if (!x->IsComplete())
    refusal = 80;
  if (refusal != 0) {
    AfRefuse(refusal, x);
    return false;
  }

  assembly* keptForming = g_forming;
  g_forming = target;
  std::vector<mvkPassport*> list;
  const bool collected = AfCollect(x, list);
  g_forming = keptForming;
  if (!collected) {
    // The reason collecting stopped is queued already; the general refusal names the picked object.
    GetInfoDesk()->Add(kAfGroup, 71, FullNameOf(x));
    GetInfoDesk()->Flush();
    g_replacements.clear();
    return false;
  }

  std::vector<replace*> applied;
  for (const auto& r : g_replacements) {
    if (r->Apply()) {
      applied.push_back(r.get());
      continue;
    }
    if (AfListed(list, r->object->GetParameterRaw(r->position))) continue;
    GetInfoDesk()->Add(kAfGroup, 70, FullNameOf(x));
    GetInfoDesk()->Flush();
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) (*it)->Undo();
    g_replacements.clear();
    return false;
  }
  g_replacements.clear();

  if (project* p = GetCurrentProject()) {
    for (mvkPassport* o : velto::iface::ListedObjects(*p)) {
      if (list.empty()) break;
      auto it = std::find(list.begin(), list.end(), o);
      if (it == list.end()) continue;
      list.erase(it);
      MoveObjectToAssembly(o, target);
    }
  }
  for (mvkPassport* o : list) {
    if (!AssemblyContains(target, o, false))
      ReportError("AddObjectToAssembly:не все объекты инициализации внесены в агрегат"_kv);
  }
  if (tree) {
    tree->clear();
    velto::iface::study::FillObjectTree(tree, target, 0, -1);
    tree->expandAll();
  }
  return true;
}

bool CanReturnToProject(mvkPassport* x, assembly* forming) {
  if (!x || !forming) return false;
  mvkPassport* host = x->GetContainer();
  if (host && host != forming && AssemblyContains(forming, host, false) && host->GetOwner()) {
    GetInfoDesk()->Add(kAfGroup, 74, FullNameOf(x), FullNameOf(host));
    return false;
  }
  std::vector<mvkPassport*> own = velto::iface::ListedObjects(x->GetChildren());
  // A user that stays: one of the forming assembly's objects (an anonymous user counts as the named object
  // it belongs to) other than x and its children.
  auto staysInForming = [&](mvkPassport* u) {
    mvkPassport* named = AfNamed(u);
    return named != x && !AfListed(own, named) && named->GetOwner() && AssemblyContains(forming, named, false);
  };
  std::vector<mvkPassport*> looked{x};
  looked.insert(looked.end(), own.begin(), own.end());
  for (mvkPassport* o : looked) {
    for (mvkPassport* u : velto::iface::ListedObjects(o->AllUsers())) {
      if (!staysInForming(u)) continue;
      GetInfoDesk()->Add(kAfGroup, 75, FullNameOf(x), AfName(u));
      return false;
    }
  }
  return true;
}

void CollectForReturn(mvkPassport* x, std::vector<mvkPassport*>& list) {
  if (!x || AfListed(list, x)) return;
  list.push_back(x);
  assembly* root = AfRoot();
  for (int i = 0; i < x->GetParameterCount(); ++i) {
    mvkPassport* p = x->GetParameterRaw(i);
    if (p && p->IsIndirect() && !(root && root->Contains(p, false))) CollectForReturn(p, list);
  }
  for (mvkPassport* w : velto::iface::ListedObjects(x->GetWorkers()))
    if (w->IsFlag4()) CollectForReturn(w, list);
}

bool AskAssemblyFileName(kvstring& path) {
  kvstring title, filterName, wrongExtension;
  LoadResString(title, 204);
  LoadResString(filterName, 11);
  std::string filter = filterName.str();
  filter += '\0';
  filter += "*.vlr";
  filter += '\0';
  const kvstring folder = kvShell ? kvShell->GetDefaultFolder() : kvstring();
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  for (;;) {
    std::vector<char> file(4096, '\0');
    OPENFILENAME ofn;
    ofn.hwndOwner = frame;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = "vlr";
    ofn.Flags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                OFN_OVERWRITEPROMPT;
    DisableThreadPopups(nullptr);
    const BOOL chosen = GetSaveFileName(&ofn);
    EnableThreadPopups(nullptr);
    if (!chosen || !file[0]) return false;
    const kvstring name(file.data());
    std::string extension = std::filesystem::path(name.str()).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".vlr") {
      kvstring text, caption;
      LoadResString(text, 24);
      LoadResString(caption, 204);
      MessageBox(frame, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
      continue;
    }
    bool used = false;
    if (manager* m = GetCurrentManager()) used = AfSameFile(name, m->GetFileName());
    if (assembly* root = AfRoot(); root && !used) {
      saList<mvkPassport> all;
      root->AllChildren(all, 0, nullptr, false);
      for (mvkPassport* o : velto::iface::ListedObjects(all)) {
        auto* a = dynamic_cast<assembly*>(o);
        if (a && AfSameFile(name, velto::model::GetStringText(a->GetParameterRaw(0)))) used = true;
        if (a && AfSameFile(name, a->GetFilePath())) used = true;
      }
    }
    if (used) {
      GetInfoDesk()->Add(kAfGroup, 67, name);
      GetInfoDesk()->Flush();
      continue;
    }
    path = name;
    return true;
  }
}

bool IsAssemblyFormOpen() { return g_formOpen; }

// ===================================================================================================
// The dialog

namespace velto::iface {

dlgAssemblyForm::dlgAssemblyForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ASSEMBLYFORM");
  setWindowTitle(AfTr("Формирование агрегата из объектов проекта"));
  preview_ = new QLabel(this);
  preview_->setObjectName("preview");
  preview_->setMinimumSize(240, 160);
  preview_->setFrameShape(QFrame::Box);
  real_ = new QCheckBox(AfTr("Реальное изображение"), this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  name_ = new QLineEdit(this);
  remark_ = new QPushButton(AfTr("Пояснения к объекту"), this);
  return_ = new QPushButton(AfTr("Вернуть в проект"), this);
  returnAll_ = new QPushButton(AfTr("Вернуть все"), this);
  confirm_ = new QPushButton(AfTr("Потверждение"), this);
  cancel_ = new QPushButton(AfTr("Отказ"), this);
  confirm_->setToolTip(study::Res(kAfTipConfirm));
  cancel_->setToolTip(study::Res(kAfTipCancel));
  remark_->setToolTip(study::Res(kAfTipRemark));
  confirm_->setAutoDefault(false);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(AfTr("Имя"), this));
  nameRow->addWidget(name_, 1);
  nameRow->addWidget(remark_);
  auto* returns = new QHBoxLayout;
  returns->addWidget(return_);
  returns->addWidget(returnAll_);
  returns->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(confirm_);
  buttons->addWidget(cancel_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(preview_);
  all->addWidget(real_);
  all->addWidget(tree_, 1);
  all->addLayout(nameRow);
  all->addLayout(returns);
  all->addLayout(buttons);
  resize(360, 520);

  g_formOpen = true;
  g_formDialog = this;
  project* p = GetCurrentProject();
  assembly* root = p->GetRoot();

  // The forming assembly: its file name, and a defining node on a point at the origin.
  auto* a = new assembly(2, 3);
  auto* file = new mvkStringDef(-1, nullptr);
  mvkPassport* values[3] = {project::MakeObject(7, 7), project::MakeObject(7, 7), project::MakeObject(7, 7)};
  mvkPassport* point = project::MakeObject(111, 2);
  mvkPassport* node = project::MakeObject(109, 56);
  const saUnits length = saUnits::FromText(" [ m ]");
  for (mvkPassport* v : values) {
    if (auto* value = dynamic_cast<mvkValue*>(v)) {
      value->SetRawValue(0.0);
      value->SetUnits(length);
    }
  }
  for (int i = 0; i < 3 && point; ++i) point->SetParameter(static_cast<std::int16_t>(i), values[i], true);
  if (node && point) node->SetParameter(0, point, true);
  a->SetParameter(0, file, true);
  if (node) a->SetParameter(1, node, true);
  auxiliary_ = {file, values[0], values[1], values[2], point, node};
  std::erase(auxiliary_, nullptr);
  for (mvkPassport* x : auxiliary_) {
    mvkPassport::MarkAnonymous(x, false);
    root->SetChild(x, false);
    root->RegisterWorker(x);
  }

  // Before the first object of the project that is not a system object.
  mvkPassport* first = nullptr;
  for (mvkPassport* o : ListedObjects(*p)) {
    if (!o->IsFlag4()) {
      first = o;
      break;
    }
  }
  for (mvkPassport* x : auxiliary_) p->InsertBefore(first, x);
  p->InsertBefore(first, a);
  for (mvkPassport* x : auxiliary_) x->Build();
  g_forming = a;
  a->SetTableObject(new mvkTableName);
  // What the assembly made for itself (its system objects and commands) stays with it.
  AfCollectUnder(a, own_);
  AssemblyFilter filter = root->GetFilter();
  filter.objects.clear();
  filter.lastFlag = 0;
  a->SetFilter(filter);

  kvstring name;
  p->GenerateName(name, root->GetTableObject(), kAfAssemblyType);
  name_->setText(study::ToQt(name));

  connect(real_, &QCheckBox::toggled, this, [this] { DrawPreview(); });
  connect(remark_, &QPushButton::clicked, this, [this] { EditRemark(); });
  connect(return_, &QPushButton::clicked, this, [this] { ReturnSelected(); });
  connect(returnAll_, &QPushButton::clicked, this, [this] { ReturnAll(); });
  connect(confirm_, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    mvkPassport* o = study::ObjectOf(tree_->currentItem());
    if (!o || !kvShell || (o->IsFlag4() && o->GetOwner() == g_forming)) return;
    kvShell->SendAll(velto::broadcast::kHighlight, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(o));
  });

  g_formOrientation = velto::ui::DefaultPreviewOrientation();
  g_formHasSettings = false;
  if (velto::ui::BenchWindow* view = velto::ui::BenchWindow::Find(GetCurrentManager())) {
    g_formOrientation = view->GetOrientation();
    g_formSettings.Assign(view->GetDisplay().GetSettings());
    g_formHasSettings = true;
  }
  DrawPreview();
  if (g_formPosition) move(*g_formPosition);
  relay_ = MakeRelayWindow(kAfRelayClass, "AssemblyForm", AfRelayProc);
  if (kvShell) {
    kvShell->AddOwnWindow(static_cast<HWND>(relay_), "AssemblyForm");
    kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -777);
  }
}

dlgAssemblyForm::~dlgAssemblyForm() {
  if (!finished_) Cancel();
  if (g_formDialog == this) g_formDialog = nullptr;
}

dlgAssemblyForm* dlgAssemblyForm::Current() { return g_formDialog; }

assembly* dlgAssemblyForm::Forming() const { return finished_ ? nullptr : g_forming; }

void dlgAssemblyForm::closeEvent(QCloseEvent* e) {
  if (!finished_) Cancel();
  QDialog::closeEvent(e);
}

void dlgAssemblyForm::reject() {
  if (!finished_) Cancel();
}

void dlgAssemblyForm::Finish() {
  finished_ = true;
  g_formPosition = pos();
  g_formOpen = false;
  if (g_formDialog == this) g_formDialog = nullptr;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
  relay_ = nullptr;
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
    kvShell->SendAll(velto::broadcast::kHighlightCleared, 0, 0);
    mvkPassport* changed = g_forming ? static_cast<mvkPassport*>(g_forming) : AfRoot();
    kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(changed));
  }
  if (g_formPreview) DeleteObject(g_formPreview);
  g_formPreview = nullptr;
  hide();
  done(g_forming ? QDialog::Accepted : QDialog::Rejected);
}

void dlgAssemblyForm::DrawPreview() {
  // The forming assembly drawn as the project's view shows it, shaded with "Реальное изображение";
  // the picture drawn before is deleted.
  const QSize size = preview_->contentsRect().size();
  HBITMAP bitmap = g_forming && !finished_ && size.width() > 0 && size.height() > 0
                       ? velto::ui::RenderAssemblyBitmap(size.width(), size.height(), g_forming, g_formOrientation, nullptr,
                                                         real_->isChecked(), g_formHasSettings ? &g_formSettings : nullptr)
                       : nullptr;
  QPixmap picture;
  if (bitmap) picture = QPixmap::fromImage(platform::internal::BitmapOf(bitmap));
  if (picture.isNull()) {
    picture = QPixmap(size.isEmpty() ? QSize(1, 1) : size);
    picture.fill(Qt::white);
  }
  preview_->setPixmap(picture);
  if (g_formPreview) DeleteObject(g_formPreview);
  g_formPreview = bitmap;
}

void dlgAssemblyForm::Refresh(mvkPassport* changed) {
  tree_->clear();
  if (g_forming) study::FillObjectTree(tree_, g_forming, kind_, -1);
  tree_->expandAll();
  DrawPreview();
  if (kvShell && changed) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(changed));
}

bool dlgAssemblyForm::SelectObject(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

bool dlgAssemblyForm::OnPicked(mvkPassport* object) {
  if (finished_ || !g_forming || !object) return false;
  if (!AddObjectToAssembly(tree_, g_forming, object)) return false;
  Refresh(object);
  return true;
}

bool dlgAssemblyForm::ReturnSelected() {
  mvkPassport* x = study::ObjectOf(tree_->currentItem());
  if (finished_ || !x || x->IsFlag4() || !g_forming) return false;
  if (!CanReturnToProject(x, g_forming)) {
    GetInfoDesk()->Flush();
    return false;
  }
  std::vector<mvkPassport*> list;
  CollectForReturn(x, list);
  assembly* root = AfRoot();
  for (mvkPassport* o : list) MoveObjectToAssembly(o, root);
  Refresh(x);
  return true;
}

void dlgAssemblyForm::ReturnAll() {
  if (finished_ || !g_forming) return;
  ReturnEverything();
  Refresh(g_forming);
}

void dlgAssemblyForm::ReturnEverything() {
  std::vector<mvkPassport*> under;
  AfCollectUnder(g_forming, under);
  assembly* root = AfRoot();
  for (mvkPassport* o : under)
    if (!AfListed(own_, o)) MoveObjectToAssembly(o, root);
}

void dlgAssemblyForm::EditRemark() {
  if (!g_forming) return;
  QDialog dialog(this);
  dialog.setObjectName("mvkEditText");
  dialog.setWindowTitle(AfTr("Пояснения к объекту"));
  auto* text = new QPlainTextEdit(study::ToQt(g_forming->GetRemark()), &dialog);
  auto* ok = new QPushButton(AfTr("ОК"), &dialog);
  auto* cancel = new QPushButton(AfTr("Отмена"), &dialog);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(&dialog);
  all->addWidget(text);
  all->addLayout(row);
  connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  if (RunModalDialog(dialog) == QDialog::Accepted)
    g_forming->SetRemark(kvstring::FromUtf8(text->toPlainText().toStdString()));
}

bool dlgAssemblyForm::Confirm() {
  if (finished_ || !g_forming) return false;
  assembly* a = g_forming;
  const kvstring name = kvstring::FromUtf8(name_->text().trimmed().toStdString());
  if (name.IsEmpty()) {
    GetInfoDesk()->Add(kAfGroup, 4);
    GetInfoDesk()->Flush();
    return false;
  }
  if (!IsIdentifier(name)) {
    GetInfoDesk()->Add(kAfGroup, 52, name);
    GetInfoDesk()->Flush();
    return false;
  }
  kvstring path;
  if (!AskAssemblyFileName(path)) return false;

  project* p = GetCurrentProject();
  assembly* root = p->GetRoot();
  if (auto* file = dynamic_cast<mvkString*>(a->GetParameterRaw(0))) file->SetString(path);
  a->SetFilePath(path);
  if (const saUnitSystem* units = GetCurrentUnitNames()) a->SetUnits(*units);
  // The assembly holds what its file will hold: it counts as read from the file chosen now (an earlier
  // confirmation that was refused may have chosen another).
  a->SetReadState(true, path);
  mvkTableName* table = root->GetTableObject();
  if (!table || table->Add(name, a, true) != 0) {
    GetInfoDesk()->Flush();
    return false;
  }

  // The assembly is written as a project of its own: it stands as the root while the text is made, and
  // the file is replaced only by a complete text.
  bool written = false;
  {
    mvkPassport* insertion = p->GetInsertionPoint();
    mvkPassport* ground = p->GetGround();
    struct RootBack {
      project* p;
      assembly* root;
      mvkPassport* insertion;
      mvkPassport* ground;
      ~RootBack() {
        p->SetRoot(root);
        p->SetInsertionPoint(insertion);
        p->SetGround(ground);
      }
    } back{p, root, insertion, ground};
    p->SetRoot(a);
    p->SetInsertionPoint(nullptr);
    // The project's ground body belongs to the assembly's text only when it lies in the assembly.
    if (ground && !AssemblyContains(a, ground, false)) p->SetGround(nullptr);
    InfoDesk* desk = GetInfoDesk();
    const int level = desk->GetCount();
    try {
      written = velto::files::WriteProjectTextFile(p, path);
    } catch (const VeltoProgException&) {
      written = false;
    }
    while (desk->GetCount() > level) desk->SetTop(desk->GetCount() - 1);
  }
  if (!written) {
    const int i = table->FindObject(a);
    if (i >= 0) table->Delete(i);
    kvstring text, caption;
    const kvstring folder = AfFolderOf(path);
    LoadResString(text, 319, &folder);
    LoadResString(caption, 44);
    MessageBox(kvShell ? kvShell->GetFrame() : nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  root->SetChild(a, false);
  root->RegisterWorker(a);
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  Finish();
  return true;
}

void dlgAssemblyForm::Cancel() {
  if (finished_) return;
  assembly* a = g_forming;
  if (a) {
    ReturnEverything();
    project* p = GetCurrentProject();
    if (p) {
      p->Remove(a);
      for (auto it = auxiliary_.rbegin(); it != auxiliary_.rend(); ++it) p->Remove(*it);
    }
    auxiliary_.clear();
    g_forming = nullptr;
  }
  Finish();
}

void dlgAssemblyForm::OnBroadcast(unsigned message, long long wParam, long long lParam) {
  switch (message) {
    case velto::broadcast::kPickedObject:
      OnPicked(reinterpret_cast<mvkPassport*>(lParam));
      break;
    case velto::broadcast::kKindToCreate:
      if (lParam != -777 && lParam != -1 && wParam != 0 && static_cast<int>(wParam) != kind_) {
        kind_ = static_cast<int>(wParam);
        Refresh(nullptr);
        ObjectBar::CheckKindButton(kind_);
      }
      break;
    case velto::broadcast::kProjectClosing:
    case velto::broadcast::kResearchBegins:
      Cancel();
      break;
    default:
      break;
  }
}

}  // namespace velto::iface

mvkPassport* FormAssembly() {
  using velto::iface::dlgAssemblyForm;
  if (g_formOpen || !AfRoot()) return nullptr;
  dlgAssemblyForm dialog(velto::iface::FrameWidget());
  if (HasModalQtDialogHook()) {
    RunModalDialog(dialog);
  } else {
    dialog.setWindowFlag(Qt::Window);
    dialog.show();
    while (!dialog.IsFinished() && kvShell && !kvShell->IsQuitPending()) kvShell->LocalRun(0);
  }
  if (!dialog.IsFinished()) dialog.Cancel();
  mvkPassport* formed = g_forming;
  g_forming = nullptr;
  return formed;
}
