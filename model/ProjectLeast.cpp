#include "model/ProjectLeast.h"

#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/catalogue/Factory.h"
#include "shell/core/InfoDesk.h"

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
    auto* last = list.GetBody()->last;
    if (noted && !wasLast)
      for (auto* n = list.GetBody()->first; n; n = n->next)
        if (n->item == noted) {
          list.SetCursor(n);
          return;
        }
    list.SetCursor(last);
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

project::project(manager* m, bool current) : manager_(m), owning_(current) {
  if (current) g_current = this;
  RescanCommands();
}

project::~project() {
  Clear();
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
  RemoveAll(*this, obj);
  RemoveCommand(obj);
  delete obj;
  return true;
}

void project::Clear() {
  clearing_ = true;
  commands_.clear();
  if (g_current == this || !g_current) RescanCommands();
  ground_ = nullptr;
  insertionPoint_ = nullptr;
  while (!IsEmpty()) {
    Rewind(-1);
    mvkPassport* x = nullptr;
    RemoveCurrent(x);
    if (owning_ && x && !Contains(x)) delete x;
  }
  nameCounters_.clear();
  clearing_ = false;
}

void project::Renumber(bool all) {
  const std::vector<mvkPassport*> objects = Items(*this);
  for (mvkPassport* x : objects) x->SetObjectNumber(-1);
  int n = 0;
  for (mvkPassport* x : objects) {
    if (!all && (x->IsFlag4() || !x->GetOwner() || !root_ || !AssemblyContains(root_, x, false) ||
                 x->GetNumber() != -1))
      continue;
    x->SetObjectNumber(n++);
  }
}

void project::GenerateName(kvstring& out, mvkTableName* table, int typeCode) {
  const kvstring keyword = GetObjectStruct()->GetKeyword(typeCode);
  int& counter = nameCounters_[typeCode];
  do {
    ++counter;
    out = keyword + kvstring(static_cast<int>(static_cast<std::int16_t>(counter)));
  } while (table && table->Find(out) != -1);
}

void project::RegisterFullName(const kvstring& name, mvkPassport* obj) {
  if (name.IsEmpty()) return;
  fullNames_.emplace(name, obj);
}

mvkPassport* project::FindFullName(const kvstring& name) const {
  auto it = fullNames_.find(name);
  return it == fullNames_.end() ? nullptr : it->second;
}

mvkPassport* project::MakeKeyObject(project*, mvkPassport*, int, bool) { return nullptr; }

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
  Add(obj);
  return obj;
}

void project::InsertBefore(mvkPassport* p, mvkPassport* obj) {
  if (!p) {
    Insert(obj);
    return;
  }
  if (!obj || p == obj) return;
  {
    CursorKeeper keep(*this);
    RemoveAll(*this, obj);
    if (Contains(p)) {
      std::vector<mvkPassport*> items = Items(*this);
      items.insert(std::find(items.begin(), items.end(), p), obj);
      Rebuild(items);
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
  std::vector<mvkPassport*> items = Items(*this);
  auto it = std::find(items.begin(), items.end(), p);
  items.insert(it == items.end() ? it : it + 1, obj);
  Rebuild(items);
  obj->SetInProject(true);
}

void project::MoveBefore(mvkPassport* p, mvkPassport* obj) {
  if (!obj || p == obj) return;
  RemoveAll(*this, obj);
  std::vector<mvkPassport*> items = Items(*this);
  items.insert(std::find(items.begin(), items.end(), p), obj);
  Rebuild(items);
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
