#include "model/ProjectLeast.h"

#include "model/AssemblyLeast.h"
#include "model/EditArchive.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/catalogue/Factory.h"
#include "model/ModelLinks.h"
#include "model/geometry/GeomPrimitives.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>

using namespace velto::model::detail;

namespace {
project* g_current = nullptr;
mvkPassport* g_dynamics = nullptr;
mvkPassport* g_posTrace = nullptr;
mvkPassport* g_condChange = nullptr;

// The list's cursor item, to be found again after the list changed (the last node when the noted item
// was the last one or is gone).
struct CursorKeeper {
  explicit CursorKeeper(saList<mvkPassport>& l) : list(l) {
    if (auto* n = list.GetCurrent()) {
      noted = static_cast<mvkPassport*>(n->item);
      wasLast = n == list.GetBody()->last;
    }
  }
  ~CursorKeeper() {
    if (noted && !wasLast && list.Find(noted)) return;
    list.SetCursor(list.GetBody()->last);
  }
  saList<mvkPassport>& list;
  mvkPassport* noted = nullptr;
  bool wasLast = false;
};
}  // namespace

mvkPassport* GetActiveDynamicsCommand() { return g_dynamics; }
mvkPassport* GetActivePosTraceCommand() { return g_posTrace; }
mvkPassport* GetActiveCondChangeCommand() { return g_condChange; }

project* GetCurrentProject() { return g_current; }
void SetCurrentProject(project* p) { g_current = p; }

void RemoveOwnedObject(mvkPassport* obj) {
  if (!obj || !mvkPassport::IsLiveObject(obj)) return;
  project* prj = GetCurrentProject();
  // An object of another project (one closing while this one is current) is that project's to delete.
  if (prj && !prj->IsClearing() && obj->IsInProject() && prj->Contains(obj)) prj->Remove(obj);
}

EquilibriumTolerances project::GetEquilibriumTolerances() const {
  return manager_ ? manager_->GetEquilibriumTolerances() : readEquilibrium_;
}

project::project(manager* m, bool current) : manager_(m), owning_(current) {
  if (current) g_current = this;
  SetBodyColorCounter(1);
  RescanCommands();
}

project::~project() {
  if (model_) {
    if (auto del = velto::model::GetProjectServices().deleteModel) del(model_);
    model_ = nullptr;
  }
  Clear();
  FreeTypeIndex();
  EditArchive::Discard(this);
  if (g_current == this) g_current = nullptr;
}

bool project::Add(mvkPassport* obj) {
  if (!obj) return false;
  if (obj->IsInProject()) return true;
  Append(*this, obj);
  if (obj->IsFlag4() && obj->GetNameIndex() != -1) {
    kvstring name;
    obj->GetFullName(name);
    RegisterFullName(name, obj);
  }
  obj->SetInProject(true);
  return true;
}

mvkObjectStruct* project::GetObjectStruct() const { return ::GetObjectStruct(); }

namespace {
// The nesting of project::Remove (it removes what hangs under an object through itself).
int g_removeDepth = 0;
}  // namespace

bool project::Remove(mvkPassport* obj) {
  if (clearing_ || !obj) return true;
  if (obj == ground_) ground_ = nullptr;
  if (obj == insertionPoint_) insertionPoint_ = nullptr;

  // The host must let the object go.
  mvkPassport* host = obj->GetContainer();
  mvkPassport* owner = obj->GetOwner();
  if (obj->HasHostLink() && host &&
      (host->GetLinked().Contains(obj) || (owner && owner->GetChildren().Contains(obj)))) {
    kvstring name;
    obj->GetFullName(name);  // while the object still has its place
    saList<mvkPassport> hostLinked = host->GetLinked();
    RemoveAll(hostLinked, obj);
    if (owner) {
      saList<mvkPassport> siblings = owner->GetChildren();
      RemoveAll(siblings, obj);
    }
    obj->SetContainer(nullptr);
    obj->SetOwner(nullptr);
    if (!host->UpdateHost()) {
      GetInfoDesk()->Add(5500, 19, name);
      host->RegisterWorker(obj);
      if (owner) owner->SetChild(obj, false);
      host->UpdateHost();
      return false;
    }
    // The links are put back; the removal goes on.
    if (obj->GetType(false) == 102) {
      if (owner) owner->SetChild(obj, false);
      host->RegisterWorker(obj);
    } else {
      obj->SetContainer(host);
      obj->SetOwner(owner);
    }
  }

  // An imported object deleted by the user (not an assembly's unload) leaves its CAD document too,
  // before what hangs under it goes; the objects under it go with their component.
  struct Depth {
    Depth() { ++g_removeDepth; }
    ~Depth() { --g_removeDepth; }
  } depth;
  if (g_removeDepth == 1 && !IsDeletingAssemblyMembers() && obj->GetSubtype() == 292 && obj->GetNameIndex() != -1) {
    const int t = obj->GetType(false);
    if (const auto& remove = velto::model::GetModelLinks().removeImportedObject; remove && (t == 102 || t == 105))
      remove(obj);
  }

  // What hangs under obj goes first, the last in project order first.
  for (;;) {
    saList<mvkPassport> under;
    obj->AllChildren(under, 0, nullptr, false);
    if (under.IsEmpty()) break;
    mvkPassport* victim = nullptr;
    const std::vector<mvkPassport*> objects = Items(*this);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
      if (under.Contains(*it)) {
        victim = *it;
        break;
      }
    if (!victim) break;
    RemoveAll(*this, victim);
    Remove(victim);
  }
  ForgetObject(obj);
  if (manager_) manager_->DropObjectReferences(obj);
  // No snapshot of the undo archive may lead to the deleted object.
  if (EditArchive* archive = EditArchive::Find(this)) archive->Forget(obj);
  delete obj;
  return true;
}

void project::ForgetObject(mvkPassport* obj) {
  if (!obj) return;
  if (obj == ground_) ground_ = nullptr;
  if (obj == insertionPoint_) insertionPoint_ = nullptr;
  RemoveAll(*this, obj);
  RemoveCommand(obj);
  std::erase(variableObjects_, obj);
  std::erase(stateObjects_, obj);
  // Nothing the project keeps may lead to the deleted object: its full names, the index arrays and the
  // current commands.
  std::erase_if(fullNames_, [obj](const auto& entry) { return entry.second == obj; });
  for (auto& array : index_) std::erase(array, obj);
  if (obj == g_dynamics || obj == g_posTrace || obj == g_condChange) {
    if (g_current == this) {
      RescanCommands();
    } else {
      for (mvkPassport** c : {&g_dynamics, &g_posTrace, &g_condChange})
        if (*c == obj) *c = nullptr;
    }
  }
}

void project::Clear() {
  clearing_ = true;
  commands_.clear();
  if (g_current == this || !g_current) RescanCommands();
  ground_ = nullptr;
  insertionPoint_ = nullptr;
  variableObjects_.clear();
  stateObjects_.clear();
  while (!IsEmpty()) {
    Rewind(-1);
    mvkPassport* x = nullptr;
    RemoveCurrent(x);
    if (owning_ && x && !Contains(x)) delete x;
  }
  fullNames_.clear();
  FreeTypeIndex();
  ClearNameCounters();
  clearing_ = false;
}

void project::Renumber(bool all) {
  // Numbering changes no list: the project's own is walked in place.
  for (ListNode* node = GetHeadNode(); node; node = node->next) static_cast<mvkPassport*>(node->item)->SetObjectNumber(-1);
  int n = 0;
  for (ListNode* node = GetHeadNode(); node; node = node->next) {
    auto* x = static_cast<mvkPassport*>(node->item);
    // List-element references and aliases are written into the object table although the program made
    // them, so they are numbered like the user's objects.
    const int t = x->GetType(false);
    const bool written = !x->IsFlag4() || t == 306 || t == 138;
    if (!all && (!written || !x->GetOwner() || !root_ || !AssemblyContains(root_, x, false) ||
                 x->GetNumber() != -1))
      continue;
    x->SetObjectNumber(n++);
  }
}

void project::GenerateName(kvstring& out, mvkTableName* table, int typeCode) {
  const kvstring keyword = GetObjectStruct()->GetKeyword(typeCode);
  StatElement* element = nullptr;
  for (ListNode* n = nameCounters_.GetHeadNode(); n; n = n->next) {
    auto* e = static_cast<StatElement*>(n->item);
    if (e->typeCode == typeCode) {
      nameCounters_.SetCursor(n);
      element = e;
      break;
    }
  }
  if (element) {
    ++element->counter;
  } else {
    element = new StatElement{typeCode, 1};
    nameCounters_.Add(element);  // after the current element; it becomes current
  }
  auto candidate = [&] { out = keyword + kvstring(static_cast<int>(static_cast<std::int16_t>(element->counter))); };
  candidate();
  if (!table) return;
  while (table->Find(out) != -1) {
    StatElement* current = nameCounters_.Current();
    if (!current) ReportError("Ошибка при генерации имени"_kv);
    ++current->counter;
    candidate();
  }
}

void project::ClearNameCounters() {
  for (ListNode* n = nameCounters_.GetHeadNode(); n; n = n->next) delete static_cast<StatElement*>(n->item);
  nameCounters_.Clear();
}

void project::RegisterFullName(const kvstring& name, mvkPassport* obj) {
  if (name.IsEmpty()) return;
  fullNames_.emplace(name, obj);
}

mvkPassport* project::FindFullName(const kvstring& name) const {
  auto it = fullNames_.find(name);
  return it == fullNames_.end() ? nullptr : it->second;
}

mvkPassport* project::MakeObject(int typeCode, int subtype) { return MakeModelObject(typeCode, subtype); }

namespace {
void ReplaceFullName(project& p, mvkPassport* obj) {
  if (!obj->IsFlag4() || obj->GetNameIndex() == -1) return;
  kvstring name;
  obj->GetFullName(name);
  p.ReplaceFullName(name, obj);
}
}  // namespace

mvkPassport* project::Insert(mvkPassport* obj) {
  if (!obj) return obj;
  if (insertionPoint_ && !Contains(insertionPoint_)) insertionPoint_ = nullptr;
  if (insertionPoint_ && insertionPoint_ != obj) {
    InsertBefore(insertionPoint_, obj);
    return obj;
  }
  CursorKeeper keep(*this);
  if (!HandToEditor(obj)) Add(obj);
  return obj;
}

bool project::HandToEditor(mvkPassport* obj) {
  auto insert = velto::model::GetProjectServices().editorInsert;
  if (loading_ || !insert || !velto::model::ObjectEditorExists()) return false;
  insert(obj);
  return true;
}

void project::InsertBefore(mvkPassport* p, mvkPassport* obj) {
  if (!p) {
    Insert(obj);
    return;
  }
  if (!obj || p == obj) return;
  if (!Contains(p) && HandToEditor(obj)) return;
  {
    CursorKeeper keep(*this);
    RemoveAll(*this, obj);
    if (ListNode* at = NodeOf(p)) {
      LinkItemBefore(obj, at);
      obj->SetInProject(true);
      ::ReplaceFullName(*this, obj);
      return;
    }
    obj->SetInProject(false);
  }
  Insert(obj);
}

void project::InsertAfter(mvkPassport* p, mvkPassport* obj) {
  if (!p) {
    Insert(obj);
    return;
  }
  if (!obj || p == obj) return;
  CursorKeeper keep(*this);
  ::ReplaceFullName(*this, obj);
  RemoveAll(*this, obj);
  ListNode* at = NodeOf(p);
  LinkItemBefore(obj, at ? at->next : nullptr);
  obj->SetInProject(true);
}

void project::MoveBefore(mvkPassport* p, mvkPassport* obj) {
  if (!obj || p == obj) return;
  CursorKeeper keep(*this);
  RemoveAll(*this, obj);
  LinkItemBefore(obj, NodeOf(p));
}

void project::SetOrder(const std::vector<mvkPassport*>& items) {
  CursorKeeper keep(*this);
  Rebuild(items);
}

void project::LinkItemBefore(mvkPassport* obj, ListNode* before) {
  LinkBefore(NewNode(obj), before);
  listBody->sorted = 0;
}

void project::Rebuild(const std::vector<mvkPassport*>& items) {
  CommonList<mvkPassport>::Clear();
  for (mvkPassport* x : items) Append(*this, x);
}

void project::ReplaceFullName(const kvstring& name, mvkPassport* obj) {
  auto it = fullNames_.find(name);
  if (it != fullNames_.end()) it->second = obj;
}

void project::AddCommand(mvkPassport* cmd) {
  if (!cmd || std::find(commands_.begin(), commands_.end(), cmd) != commands_.end()) return;
  std::erase_if(commands_, [cmd](mvkPassport* c) { return c->GetSubtype() == cmd->GetSubtype(); });
  commands_.push_back(cmd);
}

void project::RemoveCommand(mvkPassport* cmd) { std::erase(commands_, cmd); }

void project::RescanCommands() {
  g_dynamics = g_posTrace = g_condChange = nullptr;
  for (mvkPassport* c : commands_) {
    const int s = c->GetSubtype();
    if (s >= 224 && s <= 239) {
      if (!g_dynamics) g_dynamics = c;
    } else if (s == 242) {
      g_posTrace = c;
    } else if (s == 245) {
      g_condChange = c;
    }
  }
}

void project::CollectCurrentCommands(saList<mvkPassport>& out) const {
  for (mvkPassport* c : {g_dynamics, g_posTrace, g_condChange})
    if (c) out.Add(c);
}

// ===== Detaching and self-containment =====

namespace {
// obj's children and everything under them, each once.
void CollectUnder(mvkPassport* obj, std::vector<mvkPassport*>& out) {
  saList<mvkPassport> children;
  obj->AllChildren(children, 0, nullptr, false);
  for (mvkPassport* c : Items(children)) {
    if (c == obj || std::find(out.begin(), out.end(), c) != out.end()) continue;
    out.push_back(c);
    CollectUnder(c, out);
  }
}
}  // namespace

void project::Detach(mvkPassport* obj) {
  if (!obj) return;
  std::vector<mvkPassport*> under;
  CollectUnder(obj, under);
  for (mvkPassport* x : under) {
    RemoveAll(*this, x);
    x->SetInProject(false);
  }
  RemoveAll(*this, obj);
  obj->SetInProject(false);
  obj->SetObjectNumber(-1);
  if (obj == insertionPoint_) insertionPoint_ = nullptr;
  if (mvkPassport* host = obj->GetContainer()) {
    saList<mvkPassport> linked = host->GetLinked();
    RemoveAll(linked, obj);
    obj->SetContainer(nullptr);
  }
  if (mvkPassport* owner = obj->GetOwner(); owner && obj->IsFlag4()) {
    saList<mvkPassport> siblings = owner->GetChildren();
    RemoveAll(siblings, obj);
    obj->SetOwner(nullptr);
  }
}

bool project::IsSelfContained(mvkPassport* sys) {
  if (!sys || !sys->GetOwner()) return true;
  for (mvkPassport* u : Items(sys->AllUsers()))
    if (!u->IsFlag4() || u->GetOwner() != sys) return false;
  for (mvkPassport* x = sys->GetOwner(); x; x = x->GetOwner())
    if (x->GetType(false) == 102) {
      if (x != root_) return false;
      break;
    }
  saList<mvkPassport> under;
  sys->AllChildren(under, 0, nullptr, false);
  const std::vector<mvkPassport*> members = Items(under);
  auto inside = [&](mvkPassport* x) { return std::find(members.begin(), members.end(), x) != members.end(); };
  for (mvkPassport* c : members) {
    for (mvkPassport* u : Items(c->AllUsers())) {
      if (inside(u)) continue;
      if (!u->IsFlag4()) return false;
      if (!u->GetOwner()) continue;
      bool reached = false;
      for (mvkPassport* y = u->GetOwner(); y && !reached; y = y->GetOwner()) reached = y == sys || inside(y);
      if (!reached) return false;
    }
  }
  return true;
}

// ===== The type index =====

void project::CollectByType(saList<mvkPassport>& out, mvkPassport* scope, int typeCode, bool compatible,
                            bool skipListMembers) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  const bool whole = !scope->GetOwner() || scope == root_;
  for (mvkPassport* x : Items(*this)) {
    const int type = x->GetType(false);
    if (whole ? type == 138 : x->GetOwner() != scope) continue;
    const bool fits = compatible ? catalogue->IsCompatible(typeCode, type, x) : type == typeCode && !out.Contains(x);
    if (!fits) continue;
    if (skipListMembers) {
      mvkPassport* host = x->GetContainer();
      if (host && host == x->GetOwner() && host->GetType(false) == 139 && host->GetSubtype() == 10 &&
          host->GetSemantic(false))
        continue;
    }
    Append(out, x);
  }
}

void project::FreeTypeIndex() {
  for (auto& array : index_) std::vector<mvkPassport*>().swap(array);
}

void project::RebuildTypeIndex() {
  struct Row {
    IndexKind kind;
    int typeCode;
    bool compatible;
  };
  static constexpr Row rows[] = {
      {kBodies, 112, false}, {kMotions, 117, false},   {kForces, 114, false},      {kEvents, 118, false},
      {kSensors, 115, true}, {kConditions, 103, false}, {kType125, 125, false},    {kMassChanges, 131, false},
      {kFlexBodies, 137, false},
  };
  const auto& valueKind = velto::model::GetModelLinks().expressionValueKind;
  for (const Row& r : rows) {
    saList<mvkPassport> found;
    if (root_) CollectByType(found, root_, r.typeCode, r.compatible, true);
    std::vector<mvkPassport*> array;
    array.reserve(found.GetCount());
    for (mvkPassport* s : Items(found)) {
      mvkPassport* d = s->Dereference();
      if (!d) d = s;
      if (r.kind == kSensors) {
        if (d->IsIndirect() && !d->HasUsers() && !d->IsFlag4()) continue;
        if (d->GetType(false) == 9 && valueKind && valueKind(d) != 0) continue;
        if (d->IsConstant()) continue;
      }
      array.push_back(d);
    }
    index_[r.kind].swap(array);
  }
}

void project::RebuildJointIndex() {
  saList<mvkPassport> found;
  if (root_) CollectByType(found, root_, 113, false, true);
  std::vector<mvkPassport*> array;
  for (mvkPassport* j : Items(found)) array.push_back(j->Dereference() ? j->Dereference() : j);
  index_[kJoints].swap(array);
}

void project::UpdateLocalSystems() {
  for (mvkPassport* x : Items(*this))
    if (x->IsKindOf(2))
      if (auto* system = dynamic_cast<mvkLocalSystem*>(x)) system->Reserved70();
}
