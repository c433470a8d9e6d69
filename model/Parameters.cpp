// Positional parameters, referents and users.
#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/ImageLeast.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/PosDataMemory.h"
#include "model/ProjectLeast.h"
#include "model/WalkGuard.h"
#include "model/Units.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <unordered_set>

using namespace velto::model::detail;

namespace {

// The histories of a position array are made with the first history asked for or kept: most objects
// never keep one, and an array of empty lists for each of them would be memory touched for nothing.
saList<mvkPassport>* MakeHistories(saList<mvkPassport>*& histories, int count) {
  if (!histories) histories = new saList<mvkPassport>[count];
  return histories;
}

bool HoldsAt(const mvkPositionData& data, const mvkPassport* obj) {
  for (int i = 0; i < data.GetCount(); ++i)
    if (data.Get(static_cast<std::int16_t>(i)) == obj) return true;
  return false;
}

}  // namespace

// ===================== mvkPositionData =====================

mvkPositionData::~mvkPositionData() { SetSize(0); }

void mvkPositionData::SetSize(int n) {
  if (histories) {
    for (int i = 0; i < count; ++i) histories[i].Clear();
    delete[] histories;
    histories = nullptr;
  }
  PosDataMemory::FreeMemory(objects);
  objects = nullptr;
  count = 0;
  if (n > 0) {
    objects = PosDataMemory::GetMemory(n);
    count = n;
  }
}

void mvkPositionData::Set(std::int16_t i, mvkPassport* obj, bool keepHistory) {
  if (i < 0 || i >= count) return;
  objects[i] = obj;
  if (obj && keepHistory) Append(MakeHistories(histories, count)[i], obj);
}

mvkPassport* mvkPositionData::Get(std::int16_t i) const { return (i >= 0 && i < count) ? objects[i] : nullptr; }

mvkPassport* mvkPositionData::GetObject(std::int16_t i) const {
  mvkPassport* q = Get(i);
  if (!q) return nullptr;
  if (q->HasReferent()) q = q->GetSemantic(true);
  mvkPassport* r = q->Dereference();
  if (r && r->GetType(false) == 139) return r->CastTo(3);
  return r;
}

saList<mvkPassport> mvkPositionData::GetHistory(std::int16_t i) const {
  if (i < 0 || i >= count) ReportError("mvkPositionData::GetHistory()-превышение размерности"_kv);
  // The object stays what it was; only its histories' storage is made.
  return saList<mvkPassport>(MakeHistories(const_cast<saList<mvkPassport>*&>(histories), count)[i]);
}

bool mvkPositionData::HasHistory(std::int16_t i) const {
  if (i < 0 || i >= count || !histories) return false;
  const saList<mvkPassport>& h = histories[i];
  if (h.IsEmpty()) return false;
  if (h.GetCount() > 1) return true;
  return static_cast<mvkPassport*>(h.GetHeadNode()->item) != objects[i];
}

void mvkPositionData::RemoveFromHistories(mvkPassport* obj) {
  if (!histories) return;
  for (int i = 0; i < count; ++i) RemoveAll(histories[i], obj);
}

// ===================== Setting parameters =====================

void mvkPassport::AddType5Links(mvkPassport* obj) {
  if (!obj || obj->GetType(false) != 5) return;
  if (mvkPassport* q = obj->parameters.Get(0)) {
    Append(q->users, this);
    Append(q->historyUsers, this);
  }
}

void mvkPassport::ReleaseType5Links(mvkPassport* obj) {
  if (!IsLiveObject(obj) || obj->GetType(false) != 5) return;
  mvkPassport* q = obj->parameters.Get(0);
  if (!IsLiveObject(q)) return;
  RemoveOnce(q->users, this);
  RemoveOnce(q->historyUsers, this);
}

void mvkPassport::SetParameter(std::int16_t i, mvkPassport* obj, bool keep) {
  const bool isList = GetType(false) == 3;
  if (isList || IsFlag4()) keep = false;
  if (i < 0) ReportError("mvkPassport::SetParameter: position out of range");
  const int count = parameters.GetCount();

  // Removal from a list: the positions close up over the removed one.
  if (isList && !obj && i < count) {
    mvkPassport* removed = parameters.Get(i);
    std::vector<mvkPassport*> kept;
    for (int k = 0; k < count; ++k)
      if (k != i) kept.push_back(parameters.Get(static_cast<std::int16_t>(k)));
    parameters.SetSize(count - 1);
    for (int k = 0; k < count - 1; ++k) parameters.Set(static_cast<std::int16_t>(k), kept[k], false);
    if (removed) {
      ReleaseType5Links(removed);
      if (!HoldsAt(parameters, removed)) {
        RemoveOnce(removed->users, this);
        RemoveOnce(removed->historyUsers, this);
      }
    }
    return;
  }

  // Growth of a list by one position at its end.
  if (i >= count) {
    if (!obj) return;  // nothing is stored beyond the positions
    if (!isList) ReportError("passport:Ошибка при занесении данных (объект не list)"_kv);
    if (i != count) ReportError("passport:при занесении данных в list нарушен порядок"_kv);
    std::vector<mvkPassport*> kept;
    for (int k = 0; k < count; ++k) kept.push_back(parameters.Get(static_cast<std::int16_t>(k)));
    parameters.SetSize(count + 1);
    for (int k = 0; k < count; ++k) parameters.Set(static_cast<std::int16_t>(k), kept[k], false);
  }

  mvkPassport* old = parameters.Get(i);
  auto storeAt = [&]() {
    parameters.Set(i, obj, false);
    if (obj && keep) {
      saList<mvkPassport> history = parameters.GetHistory(i);
      if (!history.Contains(obj)) Append(history, obj);
    }
  };
  if (!old) {
    storeAt();
  } else if (old == obj) {
    if (keep) {
      saList<mvkPassport> history = parameters.GetHistory(i);
      if (!history.Contains(obj)) {
        Append(history, obj);
        AppendUnique(obj->historyUsers, this);
      }
    }
    return;
  } else {
    parameters.Set(i, nullptr, false);
    if (!HoldsAt(parameters, old)) RemoveOnce(old->users, this);
    ReleaseType5Links(old);
    storeAt();
    if (!obj && !keep) RemoveOnce(old->historyUsers, this);
  }

  if (obj) {
    AppendUnique(obj->users, this);
    if (keep) AppendUnique(obj->historyUsers, this);
    AddType5Links(obj);
  }
}

void mvkPassport::SetParameterChecked(std::int16_t i, mvkPassport* obj, int requiredType, bool keep) {
  if (obj) {
    int t = obj->GetType(false);
    if (t == 3 || t == 5) t = requiredType;
    if (requiredType != 0 && requiredType != 121 && requiredType != 138 && requiredType != t && t != 138 &&
        t != 139 && t != 306)
      obj = obj->CastTo(requiredType);
  }
  SetParameter(i, obj, keep);
}

bool mvkPassport::HasHistory(int position) { return parameters.HasHistory(static_cast<std::int16_t>(position)); }

saList<mvkPassport> mvkPassport::GetHistory(int position) {
  saList<mvkPassport> copy;
  for (mvkPassport* x : Items(parameters.GetHistory(static_cast<std::int16_t>(position)))) Append(copy, x);
  return copy;
}

// ===================== Referents =====================

bool mvkPassport::SetFactValue(mvkPassport* actual, short mode) {
  if (mode != 0 && mode != 1) ReportError("mvkPassport::SetFactValue");
  if (actual && actual->IsIndirect() && !actual->IsFlag3()) {
    GetInfoDesk()->AddMessage(2800, 6);
    return false;
  }
  if (actual && owner) {
    for (mvkPassport* o = actual->owner; o; o = o->owner)
      if (o == owner) {
        kvstring name;
        GetInfoDesk()->Add(2800, 11, GetFullName(name));
        return false;
      }
  }
  mvkPassport* a = actual;
  if (actual && actual->GetType(false) != GetType(false)) a = actual->CastTo(GetType(false));
  if (units && a && (!a->units || !a->units->IsSameDimension(*units))) {
    kvstring name;
    GetInfoDesk()->Add(2800, 4, a->GetFullName(name));
    return false;
  }

  mvkPassport* old = referent;
  referent = a;
  if (a) Append(a->users, this);
  if (old) RemoveOnce(old->users, this);

  if (mode == 1 || Propagate(false, false)) {
    if (a) {
      Append(referentHistory, a);
      AppendUnique(a->referrers, this);
      if (a->IsKindOf(1))
        if (mvkImage* image = a->GetImage()) image->RebuildPrimitives();
    }
    return true;
  }
  // The change does not go through: the binding is undone.
  if (a) RemoveOnce(a->users, this);
  referent = old;
  if (old) Append(old->users, this);
  return false;
}

mvkPassport* mvkPassport::GetSemantic(bool resolve) {
  if (!resolve) return referent;
  if (!referent) return this;
  mvkPassport* r = referent;
  std::unordered_set<const mvkPassport*> seen{this, r};
  while (r->HasReferent() && r->referent && seen.insert(r->referent).second) r = r->referent;
  return r;
}

bool mvkPassport::RefersToFormal() {
  static WalkSet active;
  WalkGuard guard(active, this);
  if (!guard.Entered()) return false;
  if (HasReferent()) return true;
  if (subtype != 4) return false;
  mvkPassport* p = parameters.Get(0);
  return p && p->RefersToFormal();
}

saList<mvkPassport> mvkPassport::GetReferentHistory() {
  saList<mvkPassport> copy;
  for (mvkPassport* x : Items(referentHistory)) Append(copy, x);
  return copy;
}

// ===================== Users =====================

saList<mvkPassport> mvkPassport::AllUsers() {
  saList<mvkPassport> out;
  CollectUsers(out);
  return out;
}

void mvkPassport::CollectUsers(saList<mvkPassport>& out) {
  for (mvkPassport* u : Items(users)) {
    if (out.Contains(u)) continue;
    Append(out, u);
    if (!u->users.IsEmpty()) u->CollectUsers(out);
  }
}

bool mvkPassport::HasUserOfType(int code, int sub) {
  for (mvkPassport* u : Items(AllUsers()))
    if (u->GetType(false) == code && (sub == 0 || u->subtype == sub)) return true;
  return false;
}

bool mvkPassport::IsConstant() {
  static WalkSet active;
  WalkGuard guard(active, this);
  if (!guard.Entered()) return true;
  if (GetType(false) == 115 || HasContainerOfType(112)) return false;
  for (int i = 0; i < parameters.GetCount(); ++i) {
    mvkPassport* p = parameters.GetObject(static_cast<std::int16_t>(i));
    if (p && !p->IsConstant()) return false;
  }
  return true;
}

bool mvkPassport::HasStateUser() {
  for (mvkPassport* u : Items(AllUsers()))
    if (u->StateDepends(this)) return true;
  return false;
}

bool mvkPassport::StateDepends(mvkPassport*) {
  if (HasContainerOfType(112)) return false;
  const auto& links = velto::model::GetModelLinks();
  if (links.isConstraintElement && links.isConstraintElement(this)) return GetType(false) == 114;
  return links.isMeasuredVariable && links.isMeasuredVariable(this);
}

bool mvkPassport::CheckParameterOrder(mvkPassport* obj, int first) {
  if (!obj) return true;
  switch (obj->GetType(false)) {
    case 127: case 301: case 115: case 121: case 120: case 3: case 7: case 122: case 102:
      return true;
    default:
      break;
  }
  if (obj->IsFlag4()) return true;
  const int level = obj->GetDependLevel(true);
  for (int i = first < 0 ? 0 : first; i < obj->parameters.GetCount(); ++i) {
    mvkPassport* p = obj->parameters.Get(static_cast<std::int16_t>(i));
    if (!p) continue;
    const int t = p->GetType(false);
    if (t != 115 && t != 121 && t != 120 && t != 3 && t != 9) continue;
    if (p->GetDependLevel(false) <= level) continue;
    kvstring objName;
    obj->GetFullName(objName);
    if (p->IsIndirect()) {
      const std::int32_t position = i + 1;
      GetInfoDesk()->AddMessage(5500, 22, InfoDesk::kText, &objName, InfoDesk::kInt, &position);
    } else {
      kvstring pName;
      GetInfoDesk()->Add(5500, 21, objName, p->GetFullName(pName));
    }
    return false;
  }
  return true;
}

bool mvkPassport::MarkInternal(mvkPassport* obj, bool keep) {
  if (!obj) return true;
  for (mvkPassport* u : Items(obj->AllUsers()))
    if (!u->IsFlag3()) return false;
  obj->AddFlags(static_cast<std::int16_t>(kInternal | kSystem));
  if (keep)
    obj->AddFlags(kDeletable);
  else
    obj->ClearBits(kDeletable);
  return true;
}

bool mvkPassport::IsComplete() {
  static WalkSet active;
  WalkGuard guard(active, this);
  if (!guard.Entered()) return true;
  for (mvkPassport* u : Items(users)) {
    if ((u->flags & kFixesParams) != 0) return false;
    if (u->GetType(false) == 3 && !u->IsComplete()) return false;
  }
  for (mvkPassport* c : Items(children))
    if (!c->IsComplete() && c->IsUsedInProject()) return false;
  return true;
}

bool mvkPassport::IsUsedInProject() {
  static WalkSet active;
  WalkGuard guard(active, this);
  if (!guard.Entered()) return false;
  for (mvkPassport* u : Items(users))
    if (!u->IsFlag4() && InCurrentRoot(u, false)) return true;
  for (mvkPassport* c : Items(children))
    if (c->IsUsedInProject()) return true;
  return false;
}

// ===================== Deleting with dependents =====================

namespace {
int g_deleteDepth = 0;

struct DepthCount {
  DepthCount() { ++g_deleteDepth; }
  ~DepthCount() { --g_deleteDepth; }
};
}  // namespace

bool mvkPassport::DeleteObjectWithDependents(mvkPassport* obj, bool announce, bool renumber) {
  if (!obj) return true;
  project* prj = GetCurrentProject();
  if (!prj) return false;
  if (renumber) prj->Renumber(true);
  saList<mvkPassport> inner;
  obj->AllChildren(inner, 0, GetObjectStruct(), false);

  // The implicit parameter objects that only obj uses.
  saSortList<mvkPassport> doomed;
  for (int i = 0; i < obj->parameters.GetCount(); ++i) {
    mvkPassport* p = obj->parameters.Get(static_cast<std::int16_t>(i));
    if (!p || doomed.Contains(p)) continue;
    if (!p->IsIndirect() || !p->TestFlag2()) continue;
    if (p->IsKindOf(1)) {
      mvkImage* image = p->GetImage();
      if (!image || !image->IsHidden()) continue;
    }
    if (p->GetType(false) == 3) {
      doomed.Insert(p);
      continue;
    }
    bool kept = false;
    if (p->users.GetCount() > 1) {
      for (mvkPassport* h : Items(p->users)) {
        if (h == obj || inner.Contains(h)) continue;
        if (!h->IsFlag4()) {
          kept = true;
          break;
        }
        // A system user keeps p when it lies outside obj and its children.
        for (mvkPassport* o = h->owner; o; o = o->owner) {
          if (o == obj || inner.Contains(o)) break;
          if (!o->owner) {
            kept = true;
            break;
          }
        }
        if (kept) break;
      }
    }
    if (!kept && p->users.Contains(obj)) doomed.Insert(p);
  }

  DepthCount depth;
  const bool outermost = g_deleteDepth == 1;
  manager* m = prj->GetManager();
  const bool wasModified = m && m->IsModified();
  bool marked = false;
  if (!prj->IsFixed() && announce) {
    if (m) m->SetModified(true);
    marked = true;
    velto::model::SendAll(6037, 0, reinterpret_cast<LPARAM>(obj));
  }

  if (prj->Remove(obj)) {
    for (mvkPassport* member : Items(doomed)) {
      // A member may already have gone with obj (a child of it) or with an earlier member.
      if (!IsLiveObject(member)) continue;
      DeleteObjectWithDependents(member, announce, true);
    }
    return true;
  }
  if (marked && !wasModified && !prj->IsFixed() && m) m->SetModified(false);
  return !outermost;
}
