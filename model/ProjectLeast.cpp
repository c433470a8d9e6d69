#include "model/ProjectLeast.h"

#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "shell/core/InfoDesk.h"

using namespace velto::model::detail;

namespace {
project* g_current = nullptr;
}

project* GetCurrentProject() { return g_current; }
void SetCurrentProject(project* p) { g_current = p; }

project::project(manager* m, bool current) : manager_(m), owning_(current) {
  if (current) g_current = this;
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
  delete obj;
  return true;
}

void project::Clear() {
  clearing_ = true;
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
