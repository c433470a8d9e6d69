// The passport: construction and destruction, names, the owner tree and the base virtual operations.
#include "model/Passport.h"

#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/ImageLeast.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ObjectLists.h"
#include "model/OwnEditors.h"
#include "model/PassportInternal.h"
#include "model/PointerTable.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <mutex>

namespace {

// Every passport between its construction and its destruction. Kept for the life of the process (never
// destroyed), so that a passport destroyed during the program's exit still finds it.
struct LiveSet {
  std::mutex mutex;
  PointerTable<bool> objects{1024};
};
LiveSet& LiveObjects() {
  static LiveSet* live = new LiveSet;
  return *live;
}
void EnterLive(const mvkPassport* p) {
  LiveSet& live = LiveObjects();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.objects.Insert(p) = true;
}
void LeaveLive(const mvkPassport* p) {
  LiveSet& live = LiveObjects();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.objects.Erase(p);
}

// The program-wide editing flag (set while Edit runs).
bool g_editing = false;

// Resource text 201: the suffix of names of objects outside the current project.
kvstring ForeignRootText() {
  kvstring text;
  return LoadResString(text, 201);
}

constexpr UINT kBoxWarning = 0x30;  // warning icon of a message box

}  // namespace

namespace velto::model::detail {

std::vector<mvkPassport*> Items(const CommonList<mvkPassport>& list) {
  std::vector<mvkPassport*> out;
  out.reserve(static_cast<std::size_t>(list.GetCount()));
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

void Append(CommonList<mvkPassport>& list, mvkPassport* item) { list.AppendAtEnd(item); }

void AppendUnique(CommonList<mvkPassport>& list, mvkPassport* item) {
  if (!list.Contains(item)) Append(list, item);
}

void RemoveAll(CommonList<mvkPassport>& list, mvkPassport* item) {
  while (list.Contains(item)) list.RemoveItem(item);
}

void RemoveOnce(CommonList<mvkPassport>& list, mvkPassport* item) { list.RemoveItem(item); }

mvkPassport* CurrentRoot() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

bool InCurrentRoot(const mvkPassport* obj, bool access) {
  mvkPassport* root = CurrentRoot();
  return root && AssemblyContains(root, obj, access);
}

}  // namespace velto::model::detail

using namespace velto::model::detail;

// ===================== mvkPassport: construction =====================

mvkPassport::mvkPassport(int typeCode_, int subtype_, int parameterCount, int nameIndex_, mvkPassport* owner_,
                         bool locked)
    : typeCode(typeCode_), subtype(subtype_), nameIndex(nameIndex_), owner(owner_), container(owner_) {
  if (parameterCount > 0) parameters.SetSize(parameterCount);
  if (locked) flags = static_cast<std::int16_t>(flags | kLocked);
  flags = static_cast<std::int16_t>(flags | kDefined | kDeletable);
  EnterLive(this);
}

mvkPassport::mvkPassport(int typeCode_, int subtype_)
    : mvkPassport(typeCode_, subtype_, GetObjectStruct()->GetTotalParamCount(typeCode_, subtype_), -1, nullptr,
                  false) {}

bool mvkPassport::IsLiveObject(const mvkPassport* obj) {
  if (!obj) return false;
  LiveSet& live = LiveObjects();
  std::lock_guard<std::mutex> lock(live.mutex);
  return live.objects.Find(obj) != nullptr;
}

// ===================== Destruction =====================

mvkPassport::~mvkPassport() {
  project* prj = GetCurrentProject();
  // While the whole project is being cleared the name tables and the desk are left alone.
  const bool clearing = prj && prj->IsClearing();
  bool lostLink = false;

  // Referents: this object leaves the referrers of every actual object it was bound to, and the
  // referent histories of every formal object bound to it.
  for (mvkPassport* x : Items(referentHistory))
    if (IsLiveObject(x) && x != this) RemoveAll(x->referrers, this);
  for (mvkPassport* x : Items(referrers))
    if (IsLiveObject(x) && x != this) RemoveAll(x->referentHistory, this);

  // Histories of this object's positions, and positions of others whose history holds this object.
  for (int i = 0; i < parameters.GetCount(); ++i) {
    // A history that is empty or holds only the live object at its position is settled without a handle
    // on it (a handle would give an empty history a body of its own just to find it empty).
    mvkPassport* atPosition = parameters.Get(static_cast<std::int16_t>(i));
    if (!parameters.HasHistory(static_cast<std::int16_t>(i)) && (!atPosition || IsLiveObject(atPosition))) {
      if (atPosition && atPosition != this) RemoveAll(atPosition->historyUsers, this);
      continue;
    }
    saList<mvkPassport> history = parameters.GetHistory(static_cast<std::int16_t>(i));
    for (mvkPassport* s : Items(history)) {
      if (!IsLiveObject(s)) {
        lostLink = true;
        continue;
      }
      if (s != this) RemoveAll(s->historyUsers, this);
    }
  }
  for (mvkPassport* s : Items(historyUsers)) {
    if (!IsLiveObject(s)) {
      lostLink = true;
      continue;
    }
    if (s != this) s->parameters.RemoveFromHistories(this);
  }
  if (lostLink && !clearing) {
    GetInfoDesk()->AddMessage(5600, 1);
    GetInfoDesk()->Flush();
  }

  // Users lists of the current parameters and of the referent.
  for (int i = 0; i < parameters.GetCount(); ++i) {
    mvkPassport* p = parameters.Get(static_cast<std::int16_t>(i));
    if (!IsLiveObject(p) || p == this) continue;
    RemoveOnce(p->users, this);
    ReleaseType5Links(p);
  }
  if (IsLiveObject(referent) && referent != this) RemoveOnce(referent->users, this);

  // Objects that still use this one drop it, so that no parameter and no referent is left pointing at a
  // deleted object.
  for (mvkPassport* u : Items(users)) {
    if (!IsLiveObject(u) || u == this) continue;
    for (int i = u->parameters.GetCount() - 1; i >= 0; --i)
      if (u->parameters.Get(static_cast<std::int16_t>(i)) == this) {
        try {
          u->SetParameter(static_cast<std::int16_t>(i), nullptr, false);
        } catch (...) {
        }
      }
    if (u->referent == this) u->referent = nullptr;
  }

  try {
    // The container.
    if (IsLiveObject(container) && container != this && container->linked.Contains(this)) {
      RemoveOnce(container->linked, this);
      if (HasHostLink()) container->UpdateHost();
    }
  } catch (...) {
  }

  // The owner: leave an object list owner's element list, the owner's children and the name table.
  mvkPassport* formerOwner = owner;
  try {
    mvkPassport::SetOwner(nullptr);
  } catch (...) {
  }
  owner = formerOwner;
  if (IsLiveObject(owner)) {
    RemoveAll(owner->children, this);
    if (nameIndex != -1) {
      if (IsIndirect()) {
        try {
          ReportError("~mvkPassport:Удаление имени для indirect-объекта"_kv);
        } catch (...) {
        }
      }
      if (!clearing) {
        for (mvkPassport* o = owner; IsLiveObject(o); o = o->owner) {
          if (mvkTableName* table = o->GetTableObject()) {
            const int i = table->GetObject(nameIndex) == this ? nameIndex : table->FindObject(this);
            if (i >= 0) {
              try {
                table->Delete(i);
              } catch (...) {
              }
            }
            break;
          }
        }
      }
    }
  }
  owner = nullptr;

  // Children survive with no owner.
  bool ownedUserObjects = false;
  for (mvkPassport* c : Items(children)) {
    if (!IsLiveObject(c)) continue;
    if (c->owner == this) c->owner = nullptr;
    if (c->nameIndex != -1 && nameTable && !clearing) {
      const int i = nameTable->GetObject(c->nameIndex) == c ? c->nameIndex : nameTable->FindObject(c);
      if (i >= 0) {
        try {
          nameTable->Delete(i);
        } catch (...) {
        }
      }
    }
    if (!c->IsFlag4()) ownedUserObjects = true;
  }
  if (ownedUserObjects && typeCode != 102) {
    GetInfoDesk()->AddMessage(5600, 1);
    GetInfoDesk()->Flush();
  }

  // Hosted objects go back to their owners, or lose their container.
  for (mvkPassport* s : Items(linked)) {
    if (!IsLiveObject(s) || s == this) continue;
    try {
      if (s->owner && s->owner != this && IsLiveObject(s->owner) && !IsFlag4())
        s->owner->RegisterWorker(s);
      else
        s->container = nullptr;
    } catch (...) {
      s->container = nullptr;
    }
    if (s->container == this) s->container = nullptr;
    if (s->owner && !clearing && s->IsKindOf(1))
      if (mvkImage* image = s->GetImage()) image->primitivesBuilt = 0;
  }

  for (mvkPassport* w : Items(workers))
    if (IsLiveObject(w) && w != this) RemoveAll(w->workers, this);

  delete nameTable;
  nameTable = nullptr;
  delete units;
  units = nullptr;
  referentHistory.Clear();
  referrers.Clear();
  historyUsers.Clear();
  users.Clear();
  children.Clear();
  linked.Clear();
  workers.Clear();
  parameters.SetSize(0);
  LeaveLive(this);
}

// ===================== Base virtual operations =====================

bool mvkPassport::IsSame(const void* p) { return p == this; }

bool mvkPassport::IsLess(mvkPassport* other) { return number < other->number; }

mvkPassport* mvkPassport::GetTemplate() { return this; }

mvkPassport* mvkPassport::CastTo(int code) { return (code == 0 || code == GetType(false)) ? this : nullptr; }

mvkPassport* mvkPassport::Dereference() { return this; }

mvkPassport* mvkPassport::FindReferrer(const kvstring&) { return nullptr; }

bool mvkPassport::HasReferrers() { return false; }

saList<mvkPassport> mvkPassport::GetReferrers() { return saList<mvkPassport>(); }

bool mvkPassport::CheckReferrers() { return true; }

void mvkPassport::SetTableObject(mvkTableName*) {
  ReportError("mvkPassport.SetTableObject::Объект не может запускать трансляцию файла"_kv);
}

mvkTableName* mvkPassport::GetTableObject() { return nameTable; }

void mvkPassport::SetOwner(mvkPassport* newOwner) {
  if (owner && owner->GetType(false) == 139) {
    // An element that leaves its object list leaves the list's elements.
    if (auto* list = dynamic_cast<mvkObjList*>(owner); list && newOwner != owner) list->ForgetElement(this);
    // Leave the element list of an object list owner: a list drops the positions it held this object at.
    if (mvkPassport* elements = owner->CastTo(3)) {
      for (int i = elements->GetParameterCount() - 1; i >= 0; --i)
        if (elements->GetParameterRaw(i) == this) elements->SetParameter(static_cast<std::int16_t>(i), nullptr, true);
    }
  }
  owner = newOwner;
}

void mvkPassport::SetContainer(mvkPassport* c) { container = c; }

void mvkPassport::SetChild(mvkPassport* child, bool adopt) {
  if (!child) return;
  if (child->owner && child->owner != this) {
    if (!adopt) ReportError("mvkPassport::SetChild()-незаконное усыновление объекта"_kv);
    if (auto* list = dynamic_cast<mvkObjList*>(child->owner)) list->ForgetElement(child);
    RemoveAll(child->owner->children, child);
    child->owner = nullptr;
  }
  if (!children.Contains(child)) {
    Append(children, child);
    child->owner = this;
  }
  // System workers of the child that belong to a third object come along.
  for (mvkPassport* w : Items(child->workers)) {
    if (!w->IsFlag4() || !w->owner || w->owner == this || w->owner == child) continue;
    RemoveAll(w->owner->children, w);
    w->owner = nullptr;
    SetChild(w, false);
  }
}

mvkPassport* mvkPassport::SetNameIndex(int index) {
  nameIndex = index;
  if (index == -1)
    AddFlags(kIndirect);
  else
    ClearBits(kIndirect);
  return this;
}

kvstring mvkPassport::GetName() {
  if (!owner || nameIndex == -1) return {};
  for (mvkPassport* o = owner; o; o = o->owner)
    if (mvkTableName* table = o->GetTableObject()) return table->NameOf(this, nameIndex);
  return {};
}

int mvkPassport::GetType(bool resolve) { return (resolve && HasReferent()) ? 101 : typeCode; }

bool mvkPassport::IsStandalone() {
  if (IsFlag4() && !TestFlag2() && GetType(false) != 138) return false;
  if (!container) return true;
  for (mvkPassport* c = container; c; c = c->container) {
    const int t = c->GetType(false);
    if (t != 102 && t != 139) return false;
  }
  return true;
}

bool mvkPassport::IsDefined() {
  if ((flags & kDefined) == 0) return false;
  if (subtype != 4) return true;
  mvkPassport* p = parameters.GetObject(0);
  return p && p->IsDefined();
}

bool mvkPassport::Build() { return true; }

bool mvkPassport::Fixation() { return true; }

bool mvkPassport::UpdatePosition() { return true; }

void mvkPassport::Reset() {}

mvkPassport* mvkPassport::FindChild(const kvstring& name) {
  if (name.IsEmpty()) return nullptr;
  if (name.Find('.') != 0) {
    const kvstring head = name.LeftPart('.');
    const kvstring rest = name.RightPart('.');
    if (head.Find('[') != 0) {
      mvkPassport* c = FindChild(head);
      return c ? c->FindChild(rest) : nullptr;
    }
    for (ListNode* n = children.GetHeadNode(); n; n = n->next)
      if (auto* c = static_cast<mvkPassport*>(n->item); c->GetName() == head) return c->FindChild(rest);
    return nullptr;
  }
  if (name.Find('[') > 1) return FindChild(name.LeftPart('[') + ".[" + name.RightPart('['));
  for (ListNode* n = children.GetHeadNode(); n; n = n->next)
    if (auto* c = static_cast<mvkPassport*>(n->item); c->GetName() == name) return c;
  return nullptr;
}

bool mvkPassport::IsKindOf(int family) { return family == 0; }

bool mvkPassport::Verify() { return true; }

bool mvkPassport::UpdateMassProperties() { return true; }

bool mvkPassport::HasOwnerOfType(int code) {
  for (mvkPassport* o = owner; o; o = o->owner)
    if (o->GetType(false) == code) return true;
  return false;
}

bool mvkPassport::HasContainerOfType(int code) {
  for (mvkPassport* c = container; c; c = c->container)
    if (c->GetType(false) == code) return true;
  return false;
}

bool mvkPassport::ChangeUnits(const saUnits& u) { return units && u.IsSameDimension(*units); }

mvkPassport* mvkPassport::MakeKeyObject(int key, bool create) {
  return project::MakeKeyObject(GetCurrentProject(), this, key, create);
}

bool mvkPassport::IsDirectSensor() { return false; }

int mvkPassport::GetDependLevel(bool) { return (!IsKindOf(1) || IsConstant()) ? 0 : 2; }

bool mvkPassport::IsVariable() { return false; }

namespace {
velto::model::OwnEditor g_ownEditor = nullptr;
}  // namespace

void velto::model::SetOwnEditor(OwnEditor editor) { g_ownEditor = editor; }

void velto::model::SetObjectEditing(bool on) { g_editing = on; }

bool mvkPassport::Edit() {
  bool accepted = false;
  if (g_ownEditor && g_ownEditor(this, &accepted)) return accepted;
  auto& links = velto::model::GetModelLinks();
  g_editing = true;
  if (links.openObjectEditor) links.openObjectEditor(this);
  while (velto::model::ObjectEditorExists()) {
    if (!links.localRun || !links.localRun()) break;
  }
  g_editing = false;
  velto::model::SendAll(6039, 0, -1);
  return true;
}

bool mvkPassport::IsImported() { return false; }

int mvkPassport::GetKindCode(int) { return 0; }

bool mvkPassport::Write(MemStream&) { return true; }

bool mvkPassport::Read(MemStream&) {
  ReportError("mvkPassport::Read");
  return false;
}

bool mvkPassport::HasMonitors() { return false; }

bool mvkPassport::UpdateMonitors() { return true; }

mvkImage* mvkPassport::GetImage() { return nullptr; }

void mvkPassport::AcceptStep() {}

// ===================== Status =====================

void mvkPassport::SetSubtype(int newSubtype) {
  GetObjectStruct()->SetPartnerSubtypes(typeCode, subtype, newSubtype);
  subtype = newSubtype;
}

std::int16_t mvkPassport::GetCatalogueParamCount() const {
  return static_cast<std::int16_t>(GetObjectStruct()->GetParamCount(typeCode, subtype));
}

mvkPassport* mvkPassport::MarkSystem(mvkPassport* obj) {
  obj->AddFlags(kSystem);
  return obj->ClearBits(kDeletable);
}

mvkPassport* mvkPassport::MarkAnonymous(mvkPassport* obj, bool system) {
  obj->AddFlags(kIndirect);
  if (system) MarkSystem(obj);
  return obj;
}

void mvkPassport::SetUnits(const saUnits& u) {
  // An object given its units again (every variable is made dimensionless and most then read their
  // units) keeps its record.
  if (units)
    *units = u;
  else
    units = new saUnits(u);
}

void mvkPassport::ClearUnits() {
  delete units;
  units = nullptr;
}

// ===================== Names and the owner tree =====================

kvstring FullNameOf(mvkPassport* obj) {
  kvstring name;
  if (obj != nullptr) obj->GetFullName(name);
  return name;
}

kvstring& mvkPassport::GetFullName(kvstring& out, char separator, mvkPassport* stop) {
  const kvstring sep(separator);
  kvstring v = nameIndex == -1 ? kvstring("[*]") : GetName();
  project* prj = GetCurrentProject();
  if (!stop) stop = prj ? prj->GetRoot() : nullptr;
  const bool owning = prj && prj->IsOwning();
  if (!owner || owner == stop) {
    out = v;
    return out;
  }
  if (owner->owner || owning) {
    bool atStop = false;
    for (mvkPassport* o = owner; o; o = o->owner) {
      // A list element ("[2]") joins its list's name with no separator; the anonymous mark "[*]" is no
      // element and is joined like a name.
      if (FirstChar(v) == '[' && v.Left(3) != kvstring("[*]"))
        v = o->GetName() + v;
      else if (o->nameIndex != -1)
        v = o->GetName() + sep + v;
      else if (o->owner)
        v = kvstring("[*]") + sep + v;
      if (!o->owner || o->owner == stop) {
        atStop = stop && o->owner == stop;
        break;
      }
    }
    out = (atStop || owning) ? v : v + "(" + ForeignRootText() + ")";
    return out;
  }
  out = v + "(" + ForeignRootText() + ")";
  return out;
}

void mvkPassport::AllChildren(saList<mvkPassport>& out, int typeFilter, mvkObjectStruct* catalogue,
                              bool wholeProject) {
  if (catalogue && catalogue->GetTypeCount() == 0)
    ReportError("mvkPassport.AllChildren:вызов при незаполненной семантике"_kv);
  if (typeFilter == 100) {
    if (workers.IsEmpty()) return;
    for (mvkPassport* w : Items(workers)) Append(out, w);
  }
  if (children.IsEmpty()) return;
  project* prj = GetCurrentProject();
  const bool whole = prj && (GetType(false) == 102 || wholeProject);
  const std::vector<mvkPassport*> candidates = whole ? Items(*prj) : Items(children);
  for (mvkPassport* c : candidates) {
    if (out.Contains(c)) continue;
    const int t = c->GetType(false);
    const bool match = typeFilter == 0 || typeFilter == t || (typeFilter == 101 && c->HasReferent()) ||
                       (catalogue && typeFilter != 101 && catalogue->IsCompatible(typeFilter, t, c));
    if (!match) continue;
    for (mvkPassport* o = c->owner; o; o = o->owner)
      if (o == this) {
        Append(out, c);
        break;
      }
  }
}

void mvkPassport::AssignNewName(mvkPassport* obj, bool announce, bool onlyIfUsed) {
  if (!obj || obj->IsFlag4() || obj->nameIndex != -1 || !obj->owner) return;
  const int t = obj->GetType(false);
  if (t == 7 || t == 9 || t == 122 || t == 136) return;
  if (!InCurrentRoot(obj, true)) return;
  if (onlyIfUsed && obj->AllUsers().IsEmpty()) {
    mvkImage* image = obj->IsKindOf(1) ? obj->GetImage() : nullptr;
    if (!image || image->IsHidden()) return;
  }
  mvkPassport* o = obj->owner;
  mvkTableName* table = o->GetTableObject();
  if (!table) {
    table = new mvkTableName;
    if (o->GetType(false) == 102)
      o->SetTableObject(table);
    else
      o->SetTableEntries(table);
  }
  kvstring name;
  GetCurrentProject()->GenerateName(name, table, t);
  if (table->Add(name, obj, true) != 0) return;
  if (announce) {
    GetInfoDesk()->Add(5500, 11, name);
    GetInfoDesk()->Show(nullptr, 44, kBoxWarning);
  }
}

void mvkPassport::SetTableEntries(mvkTableName* table) {
  if (table == nameTable) return;
  if (nameTable && table) table->Merge(*nameTable);
  delete nameTable;
  nameTable = table;
}

int mvkPassport::CountProperObjects(saList<mvkPassport>& list) {
  int n = 0;
  for (ListNode* node = list.GetCurrent(); node; node = node->next) {
    auto* p = static_cast<mvkPassport*>(node->item);
    if (!p->IsIndirect() && !p->IsFlag4()) ++n;
  }
  return n;
}

bool mvkPassport::IsEditing() { return g_editing || velto::model::ObjectEditorExists(); }
