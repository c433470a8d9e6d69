// Object lists, list-element references, aliases and generated lists.
#include "model/ObjectLists.h"

#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "model/ImageLeast.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/Variables.h"
#include "model/WalkGuard.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <unordered_set>

using velto::model::detail::Items;

namespace {

// Desk messages of this file (group 5500).
constexpr int kDeskGroup = 5500;
constexpr int kMsgElementShared = 58;      // an element is used by another object; the list's name
constexpr int kMsgUnfittingType = 67;      // alias re-pointed to an unfitting kind; or index not a variable
constexpr int kMsgIndexNotConstant = 68;
constexpr int kMsgIndexWithoutValue = 69;
constexpr int kMsgIndexOutOfRange = 70;
constexpr int kMsgNotAList = 71;
constexpr int kMsgCountNotDimensionless = 72;
constexpr int kMsgNoElementKind = 73;
constexpr int kMsgElementUnreadable = 74;  // the cycle number, the list's name
constexpr int kMsgCountWithoutValue = 75;
constexpr int kMsgCountNegative = 76;
constexpr int kMsgActualTooShort = 78;     // the formal list's name
constexpr int kMsgActualUnfitting = 79;    // the formal list's name
constexpr int kMsgListInItself = 80;       // the list's name

constexpr int kTypeObjList = 139;
constexpr int kTypeAlias = 138;
constexpr int kTypeListElement = 306;
constexpr int kTypeComment = 20;
constexpr int kEndMark = 140;

// Objects whose walk is under way on this thread: a walk that meets one of them again has closed a
// circle and stops there.
thread_local WalkSet g_open;

// The program-wide state of generated-list builds.
mvkTypeList* g_currentTypeList = nullptr;
int g_cycleNumber = -1;

mvkObjList* AsObjList(mvkPassport* obj) { return dynamic_cast<mvkObjList*>(obj); }

kvstring FullName(mvkPassport* obj) {
  kvstring n;
  obj->GetFullName(n, '.', nullptr);
  return n;
}

// Takes obj out of the project and deletes it (deleted directly when it is in no project).
void RemoveObject(mvkPassport* obj) {
  if (!obj || !mvkPassport::IsLiveObject(obj)) return;
  project* prj = GetCurrentProject();
  if (prj && obj->IsInProject() && prj->Contains(obj))
    prj->Remove(obj);
  else
    delete obj;
}

saUnits Dimensionless() { return saUnits(); }

}  // namespace

// ===================================================================================================
// mvkObjList
// ===================================================================================================

mvkObjList::mvkObjList(int subtype, int parameterCount)
    : mvkPassport(kTypeObjList, subtype, parameterCount, -1, nullptr, false) {
  mvkPassport::MarkInternal(&elementList_, false);
  mvkPassport::MarkAnonymous(&elementList_, false);
  mvkPassport::RegisterWorker(&elementList_);
  SetChild(&elementList_, false);
}

mvkObjList::~mvkObjList() {
  // The embedded list lets its elements go and leaves this list before it is destroyed.
  velto::model::ClearParameters(&elementList_);
  elementList_.SetOwner(nullptr);
  elements_.clear();
}

kvstring mvkObjList::ElementName(int position) { return kvstring("[") + kvstring(position + 1) + kvstring("]"); }

mvkPassport* mvkObjList::CastTo(int k) {
  if (k == 0 || k == kTypeObjList) return this;
  if (k == 3) return &elementList_;
  return nullptr;
}

mvkPassport* mvkObjList::GetElement(int i, bool raw) {
  if (!raw && HasReferent()) {
    WalkGuard guard(g_open, this);
    if (guard.Entered()) {
      mvkObjList* actual = AsObjList(GetSemantic(false));
      if (actual && actual != this && i >= 0 && i < actual->GetSize()) return actual->GetElement(i, false);
    }
  }
  if (i < 0 || i >= GetSize()) return nullptr;
  return elements_[static_cast<std::size_t>(i)];
}

mvkTableName* mvkObjList::TakeTable() {
  if (mvkTableName* table = GetTableObject()) return table;
  auto* table = new mvkTableName;
  SetTableEntries(table);
  return table;
}

void mvkObjList::ForgetElement(mvkPassport* obj) {
  const auto before = elements_.size();
  std::erase(elements_, obj);
  if (elements_.size() == before) return;
  // The size child follows, unless the whole project is going.
  project* prj = GetCurrentProject();
  if (prj && prj->IsClearing()) return;
  for (mvkPassport* c : Items(GetChildren())) {
    if (c == obj || !IsLiveObject(c) || c->GetType(false) != 121 || c->GetName() != kvstring("size")) continue;
    if (auto* v = dynamic_cast<mvkScalar*>(c->GetParameterRaw(0))) v->SetNumber(GetSize());
    if (auto* s = dynamic_cast<mvkScalar*>(c)) s->SetNumber(GetSize());
    break;
  }
}

void mvkObjList::RefreshSize() {
  mvkPassport* s = FindChild("size");
  mvkPassport* v = nullptr;
  if (!s) {
    auto* value = new mvkValue;
    MarkSystem(value);
    SetChild(value, false);
    RegisterWorker(value);
    auto* scalar = new mvkScalarDef;
    MarkSystem(scalar);
    SetChild(scalar, false);
    RegisterWorker(scalar);
    scalar->SetParameter(0, value, true);
    if (project* prj = GetCurrentProject()) {
      prj->Add(value);
      prj->Add(scalar);
    }
    TakeTable()->Add("size", scalar, false);
    s = scalar;
    v = value;
  } else {
    v = s->GetParameterRaw(0);
  }
  if (auto* value = dynamic_cast<mvkScalar*>(v)) {
    value->SetNumber(GetSize());
    value->Build();
  }
  if (auto* scalar = dynamic_cast<mvkScalar*>(s)) scalar->AdoptParameterUnits();

  // The embedded list mirrors the elements.
  velto::model::ClearParameters(&elementList_);
  for (int k = 0; k < GetSize(); ++k)
    if (mvkPassport* e = GetElement(k, false))
      elementList_.SetParameter(static_cast<std::int16_t>(elementList_.GetParameterCount()), e, false);
}

bool mvkObjList::AnyElementShared() {
  for (mvkPassport* e : elements_) {
    if (!e) continue;
    for (mvkPassport* u : Items(e->GetUsers())) {
      if (u == &elementList_ || ReferencesThisList(u)) continue;
      return true;
    }
  }
  return false;
}

bool mvkObjList::ReferencesThisList(mvkPassport* obj) {
  auto* ref = dynamic_cast<mvkRefToListElem*>(obj);
  mvkPassport* raw = ref ? ref->GetParameterRaw(0) : nullptr;
  return raw && raw->Dereference() == this;
}

std::vector<mvkPassport*> mvkObjList::ElementReferences() {
  std::vector<mvkPassport*> out;
  for (mvkPassport* e : elements_) {
    if (!e) continue;
    for (mvkPassport* u : Items(e->GetUsers()))
      if (ReferencesThisList(u) && std::find(out.begin(), out.end(), u) == out.end()) out.push_back(u);
  }
  return out;
}

void mvkObjList::ReselectReferences(const std::vector<mvkPassport*>& refs) {
  for (mvkPassport* r : refs)
    if (IsLiveObject(r)) r->Verify();
}

void mvkObjList::ReportWithName(int number) { GetInfoDesk()->Add(kDeskGroup, number, FullName(this)); }

mvkPassport* mvkObjList::MakeElementAlias(mvkPassport* x, mvkTableName* table, int position, bool report) {
  auto* a = new mvkAlias;
  a->SetParameter(0, x, true);
  MarkSystem(a);
  SetChild(a, false);
  RegisterWorker(a);
  if (project* prj = GetCurrentProject()) prj->Add(a);
  if (table) table->Add(ElementName(position), a, report);
  if (!a->Build()) {
    RemoveObject(a);
    return nullptr;
  }
  return a;
}

bool mvkObjList::AddFlattened(mvkObjList* source, mvkTableName* table, int& count) {
  if (!source) return true;
  WalkGuard self(g_open, this);
  WalkGuard guard(g_open, source);
  if (source == this || !guard.Entered()) {
    ReportWithName(kMsgListInItself);
    return false;
  }
  // The elements are taken first: adding to this list must not change what is walked.
  std::vector<mvkPassport*> items;
  for (int i = 0; i < source->GetSize(); ++i) {
    mvkPassport* e = source->GetElement(i, false);
    items.push_back(e ? e->Dereference() : nullptr);
  }
  for (mvkPassport* x : items) {
    if (mvkObjList* nested = AsObjList(x)) {
      if (!AddFlattened(nested, table, count)) return false;
      continue;
    }
    mvkPassport* a = MakeElementAlias(x, table, count, true);
    if (!a) return false;
    AppendElement(a);
    ++count;
  }
  return true;
}

bool mvkObjList::RegisterWorker(mvkPassport* obj) {
  mvkObjList* other = AsObjList(obj);
  if (!other) return mvkPassport::RegisterWorker(obj);
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return true;
  for (int i = 0; i < GetSize(); ++i) {
    if (i >= other->GetSize()) return true;  // the list itself is not hosted
    mvkPassport* mine = GetElement(i, false);
    mvkPassport* theirs = other->GetElement(i, false);
    mvkPassport* host = mine ? mine->Dereference() : nullptr;
    mvkPassport* hosted = theirs ? theirs->Dereference() : nullptr;
    if (host && hosted && host != hosted) host->RegisterWorker(hosted);
  }
  return mvkPassport::RegisterWorker(obj);
}

bool mvkObjList::SetFactValue(mvkPassport* actual, short mode) {
  mvkObjList* a = AsObjList(actual);
  if (!a) return false;
  const kvstring name = GetName();
  if (a->GetSize() < GetSize()) {
    GetInfoDesk()->Add(kDeskGroup, kMsgActualTooShort, name);
    return false;
  }
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (int i = 0; i < GetSize(); ++i) {
    mvkPassport* e = elements_[static_cast<std::size_t>(i)];
    if (!e) return false;
    mvkPassport* x = a->FindChild(e->GetName());
    const int xt = x ? x->GetType(false) : 0;
    if (!x || xt == 102 || xt == 112 || xt == 113 || xt == 114) {
      GetInfoDesk()->Add(kDeskGroup, kMsgActualTooShort, name);
      return false;
    }
    if (catalogue && !catalogue->IsCompatible(e->GetType(false), xt, x)) {
      GetInfoDesk()->Add(kDeskGroup, kMsgActualUnfitting, name);
      return false;
    }
    if (!e->SetFactValue(x, mode)) return false;
  }
  if (!mvkPassport::SetFactValue(actual, mode)) return false;
  if (mvkPassport* size = FindChild("size"))
    if (!size->SetFactValue(a->FindChild("size"), mode)) return false;
  return true;
}

bool mvkObjList::WritePassport(ProjectBinFile& file) {
  if (!mvkPassport::WritePassport(file)) return false;
  for (mvkPassport* e : elements_) {
    if (!e) continue;
    if (!file.WriteInt32(e->GetType(false)) || !file.WriteInt32(e->GetSubtype()) || !e->WritePassport(file))
      return false;
  }
  return file.WriteInt32(kEndMark);
}

bool mvkObjList::ReadPassport(ProjectBinFile& file) {
  if (!ReadPassportData(file, false)) return false;
  struct TableKeeper {
    ProjectBinFile& f;
    mvkTableName* saved;
    ~TableKeeper() { f.SetReadingTable(saved); }
  } keep{file, file.GetReadingTable()};
  file.SetReadingTable(TakeTable());

  project* prj = GetCurrentProject();
  for (;;) {
    std::int32_t t = 0, s = 0;
    if (!file.ReadInt32(t)) return false;
    if (t == kEndMark) break;
    if (!file.ReadInt32(s)) return false;
    mvkPassport* e = nullptr;
    try {
      e = t == kTypeComment ? new mvkComment(false) : project::MakeObject(t, s);
    } catch (const VeltoProgException&) {
      e = nullptr;
    }
    if (!e) {
      MessageBox(GetFocus(), "MakeObject(Unknown object type)", "Read", MB_ICONWARNING);
      return false;
    }
    if (prj) prj->Insert(e);
    MarkSystem(e);
    SetChild(e, false);
    RegisterWorker(e);
    try {
      if (!e->ReadPassport(file)) return false;
    } catch (const std::exception&) {
      MessageBox(GetFocus(), FullName(e).c_str(), "Error read", MB_ICONINFORMATION);
      return false;
    }
    AppendElement(e);
  }
  RefreshSize();
  return true;
}

// ===================================================================================================
// mvkEnumList
// ===================================================================================================

namespace {

// What an enumeration list makes of one position of its source: the objects its aliases stand for, in
// order (an object list gives its elements, nested lists flattened; anything else stands as stored).
// False when an object list is met inside itself.
bool CollectLeaves(mvkPassport* p, bool top, std::vector<mvkPassport*>& out) {
  if (!p) return true;
  mvkPassport* d = p->Dereference();
  mvkObjList* list = AsObjList(d);
  if (!list) {
    out.push_back(top ? p : d);
    return true;
  }
  WalkGuard guard(g_open, list);
  if (!guard.Entered()) return false;
  for (int k = 0; k < list->GetSize(); ++k)
    if (!CollectLeaves(list->GetElement(k, false), false, out)) return false;
  return true;
}

}  // namespace

mvkEnumList::mvkEnumList() : mvkObjList(2, 1) {}

mvkEnumList::~mvkEnumList() = default;

bool mvkEnumList::Verify() {
  auto* src = dynamic_cast<mvkList*>(GetParam(0));
  if (!src) return true;

  // The source's leaves; a source that holds this list (at any depth) is refused.
  std::vector<mvkPassport*> leaves;
  bool selfContained = src == &GetElementList();
  {
    WalkGuard self(g_open, this);
    for (int j = 0; j < src->GetParameterCount() && !selfContained; ++j)
      if (!CollectLeaves(src->GetParameterRaw(j), true, leaves)) selfContained = true;
  }
  if (selfContained) {
    ReportWithName(kMsgListInItself);
    return false;
  }
  const int n = static_cast<int>(leaves.size());
  if (HasReferent()) return true;
  mvkTableName* table = TakeTable();

  if (GetSize() == n) {
    // Rebinding: the aliases stay and take the source's current objects.
    for (int c = 0; c < n; ++c) {
      mvkPassport* a = GetElement(c, true);
      if (!a) return false;
      a->SetParameter(0, leaves[static_cast<std::size_t>(c)], true);
      if (!a->Build()) return false;
    }
  } else {
    if (AnyElementShared()) {
      ReportWithName(kMsgElementShared);
      return false;
    }
    const std::vector<mvkPassport*> refs = ElementReferences();
    std::vector<mvkPassport*> old;
    for (int i = 0; i < GetSize(); ++i) old.push_back(GetElement(i, true));
    for (mvkPassport* e : old) RemoveObject(e);
    ClearElements();
    for (int c = 0; c < n; ++c) {
      mvkPassport* a = MakeElementAlias(leaves[static_cast<std::size_t>(c)], table, c, true);
      if (!a) {
        RefreshSize();
        return false;
      }
      AppendElement(a);
    }
    RefreshSize();
    ReselectReferences(refs);
  }
  if (!FindChild("size")) RefreshSize();
  return true;
}

// ===================================================================================================
// mvkAlias
// ===================================================================================================

mvkAlias::mvkAlias() : mvkPassport(kTypeAlias, 4, 1, -1, nullptr, false) {}

mvkPassport* mvkAlias::CastTo(int k) {
  mvkPassport* p = GetParameterRaw(0);
  if (!p) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  // An alias or element reference held here is asked for what it stands for.
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (catalogue && catalogue->IsCompatible(k, p->GetType(false), p)) return p->CastTo(k);
  return nullptr;
}

mvkPassport* mvkAlias::Dereference() {
  mvkPassport* p = GetParameterRaw(0);
  if (!p) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  return p->Dereference();
}

mvkPassport* mvkAlias::FindChild(const kvstring& name) {
  mvkPassport* d = Dereference();
  if (!d || d == this) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  return d->FindChild(name);
}

bool mvkAlias::Verify() {
  mvkPassport* raw = GetParameterRaw(0);
  if (!raw || !GetParam(0)) return true;
  const int t = raw->GetType(false);
  saList<mvkPassport> users;
  CollectUsers(users);
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (rememberedType_ == 0 || users.IsEmpty() ||
      (catalogue && catalogue->IsCompatible(rememberedType_, t, nullptr))) {
    rememberedType_ = t;
    return true;
  }
  GetInfoDesk()->Add(kDeskGroup, kMsgUnfittingType, FullName(this));
  return false;
}

// ===================================================================================================
// mvkRefToListElem
// ===================================================================================================

mvkRefToListElem::mvkRefToListElem() : mvkPassport(kTypeListElement, 316, 3, -1, nullptr, false) {
  MarkInternal(this, true);
}

mvkRefToListElem::~mvkRefToListElem() {
  try {
    SetContainer(nullptr);
  } catch (...) {
  }
}

mvkPassport* mvkRefToListElem::GetElement() {
  mvkPassport* raw = GetParameterRaw(0);
  if (!raw || index_ < 0) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  mvkObjList* list = AsObjList(raw->Dereference());
  return list ? list->GetElement(index_, false) : nullptr;
}

mvkPassport* mvkRefToListElem::Dereference() {
  mvkPassport* e = GetElement();
  if (!e) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  return e->Dereference();
}

mvkPassport* mvkRefToListElem::FindChild(const kvstring& name) {
  mvkPassport* d = Dereference();
  if (!d || d == this) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  return d->FindChild(name);
}

mvkPassport* mvkRefToListElem::CastTo(int k) {
  mvkPassport* e = GetElement();
  if (!e) return nullptr;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return nullptr;
  int t = e->GetType(false);
  if (t == kTypeAlias) {
    mvkPassport* p = e->GetParameterRaw(0);
    t = p ? p->GetType(false) : 0;
  }
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (catalogue && catalogue->IsCompatible(k, t, nullptr)) return e->CastTo(k);
  return nullptr;
}

int mvkRefToListElem::GetDependLevel(bool flag) {
  if (index_ == -1) return 0;
  mvkPassport* e = GetElement();
  if (!e) return 0;
  WalkGuard guard(g_open, this);
  if (!guard.Entered()) return 0;
  return e->GetDependLevel(flag);
}

void mvkRefToListElem::SetContainer(mvkPassport* c) {
  if (index_ == -1) return;
  if (c) {
    mvkPassport::SetContainer(c);
    return;
  }
  mvkPassport* h = GetContainer();
  mvkPassport* e = Dereference();
  mvkPassport* raw = GetParameterRaw(0);
  mvkPassport* l = raw ? raw->Dereference() : nullptr;
  if (h && !IsLiveObject(h)) h = nullptr;
  if (e && h && e->GetContainer() == h) {
    saList<mvkPassport> hostLinked = h->GetLinked();
    if (!hostLinked.Contains(e)) {
      e->SetContainer(nullptr);
      for (mvkPassport* w : Items(e->GetWorkers())) w->SetContainer(nullptr);
    }
    if (l) {
      saList<mvkPassport> listLinked = l->GetLinked();
      if (listLinked.Contains(e)) {
        velto::model::detail::RemoveAll(listLinked, e);
        for (mvkPassport* w : Items(e->GetWorkers())) velto::model::detail::RemoveAll(listLinked, w);
      }
    }
  }
  if (h) {
    saList<mvkPassport> hostLinked = h->GetLinked();
    if (hostLinked.Contains(this)) velto::model::detail::RemoveAll(hostLinked, this);
  }
  mvkPassport::SetContainer(nullptr);
}

kvstring mvkRefToListElem::MakeName() {
  if (g_currentTypeList) return {};
  mvkPassport* raw = GetParameterRaw(0);
  mvkPassport* list = raw ? raw->Dereference() : nullptr;
  mvkPassport* indexRaw = GetParameterRaw(1);
  if (!list || !indexRaw || !GetParam(1)) return {};
  kvstring listName;
  list->GetFullName(listName, '.', GetOwner());
  kvstring indexText;
  mvkBaseVariable* variable = AsVariable(indexRaw);
  // A number written in place (an unnamed value) or a variable with a comment reads as its text;
  // a named index as its name.
  if (variable && !indexRaw->HasReferent() && (indexRaw->IsIndirect() || indexRaw->HasComment()))
    indexText = variable->GetText().Trim();
  else
    indexRaw->GetFullName(indexText, '.', GetOwner());
  return listName + "[" + indexText + "]";
}

bool mvkRefToListElem::Verify() {
  mvkPassport* raw = GetParameterRaw(0);
  mvkPassport* l = raw ? raw->Dereference() : nullptr;
  mvkPassport* x = GetParam(1);
  if (!l || !x) return true;
  // The list parameter resolves to an object list (an embedded element list stands for its list).
  if (l->GetType(false) == 3 && l->GetOwner() && l->GetOwner()->CastTo(3) == l) l = l->GetOwner();
  mvkObjList* list = AsObjList(l);
  if (!list) {
    GetInfoDesk()->Add(kDeskGroup, kMsgNotAList);
    return false;
  }
  mvkBaseVariable* variable = AsVariable(x);
  if (!variable) {
    GetInfoDesk()->Add(kDeskGroup, kMsgUnfittingType);
    return false;
  }
  if (!x->IsConstant()) {
    GetInfoDesk()->Add(kDeskGroup, kMsgIndexNotConstant);
    return false;
  }
  if (x->GetUnits() && !x->GetUnits()->IsSameDimension(Dimensionless())) {
    GetInfoDesk()->Add(kDeskGroup, kMsgUnfittingType);
    return false;
  }
  double value = 0.0;
  if (!variable->GetCachedValue(&value) || !std::isfinite(value)) {
    GetInfoDesk()->Add(kDeskGroup, kMsgIndexWithoutValue);
    return false;
  }
  const double f = std::floor(value);
  const double r = (value - f >= 0.5) ? f + 1 : f;
  if (r < 1 || r > list->GetSize()) {
    index_ = -1;
    GetInfoDesk()->Add(kDeskGroup, kMsgIndexOutOfRange);
    return false;
  }
  index_ = static_cast<std::int32_t>(r) - 1;

  const kvstring name = MakeName();
  mvkPassport* owner = GetOwner();
  mvkTableName* table = owner ? owner->GetTableObject() : nullptr;
  if (!name.IsEmpty()) {
    if (table) {
      // Found by the object: while a file is read the name index is no position yet.
      if (GetNameIndex() != -1)
        if (const int at = table->FindObject(this); at >= 0) table->Delete(at);
      if (table->Find(name) < 0) table->Add(name, this, false);
    }
  } else {
    MarkAnonymous(this, false);
    MarkInternal(this, false);
  }
  SetParameter(2, GetElement(), true);
  return true;
}

bool mvkRefToListElem::WritePassport(ProjectBinFile& file) {
  return file.WriteInt32(index_) && mvkPassport::WritePassport(file);
}

bool mvkRefToListElem::ReadPassport(ProjectBinFile& file) {
  std::int32_t i = -1;
  if (!file.ReadInt32(i)) return false;
  index_ = i;
  return mvkPassport::ReadPassport(file);
}

// ===================================================================================================
// mvkTypeList
// ===================================================================================================

mvkTypeList::mvkTypeList() : mvkObjList(10, 4) {}

mvkTypeList::~mvkTypeList() {
  if (g_currentTypeList == this) g_currentTypeList = nullptr;
}

int mvkTypeList::GetElementType() {
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(0));
  if (!flag) return 0;
  const int v = flag->GetValue();
  if (v == 173) return 114;
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return 0;
  const kvstring word = catalogue->GetWord(v);
  if (word.Find(':') == 0) return 0;
  return catalogue->FindType(word.RightSplit(':'));
}

mvkPassport* mvkTypeList::MakeElement(int type, const kvstring& text) {
  if (type == 0) return nullptr;
  auto& links = velto::model::GetModelLinks();
  if (!links.parseObjectText) return nullptr;
  try {
    return links.parseObjectText(type, GetOwner(), text);
  } catch (...) {
    return nullptr;
  }
}

bool mvkTypeList::HasCondition() {
  mvkPassport* c = GetParameterRaw(3);
  return c && !c->IsAnonymousSystem();
}

namespace {

kvstring StringOf(mvkPassport* obj) {
  auto* s = dynamic_cast<mvkString*>(obj);
  return s ? s->GetString() : kvstring();
}

// Restores the program-wide build state when a build ends, however it ends.
class BuildScope {
 public:
  explicit BuildScope(mvkTypeList* list) : savedList_(g_currentTypeList), savedCycle_(g_cycleNumber) {
    g_currentTypeList = list;
  }
  ~BuildScope() {
    g_currentTypeList = savedList_;
    if (restoreCycle_) g_cycleNumber = savedCycle_;
  }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
  // A failed build leaves the cycle number as the failing cycle set it.
  void KeepCycle() { restoreCycle_ = false; }

 private:
  mvkTypeList* savedList_;
  int savedCycle_;
  bool restoreCycle_ = true;
};

}  // namespace

bool mvkTypeList::Verify() {
  const kvstring text = StringOf(GetParam(1));
  const int k = GetElementType();
  mvkPassport* x = GetParam(2);
  const kvstring condition = HasCondition() ? StringOf(GetParam(3)) : kvstring();
  mvkPassport* owner = GetOwner();

  mvkBaseVariable* count = AsVariable(x);
  if (x && x->GetUnits() && !x->GetUnits()->IsSameDimension(Dimensionless())) {
    GetInfoDesk()->Add(kDeskGroup, kMsgCountNotDimensionless);
    return false;
  }
  double value = 0.0;
  if (!count || !count->GetCachedValue(&value) || std::isnan(value)) {
    GetInfoDesk()->Add(kDeskGroup, kMsgCountWithoutValue);
    return false;
  }
  // A count that no int32 holds is refused like a negative one.
  if (value < 0 || value >= 2147483648.0) {
    GetInfoDesk()->Add(kDeskGroup, kMsgCountNegative);
    return false;
  }
  const int n = static_cast<int>(value);

  if (text == descriptionText_ && k == elementType_ && n == cycleCount_ && condition == conditionText_) return true;
  if (HasReferent()) return true;
  if (k == 0) {
    GetInfoDesk()->Add(kDeskGroup, kMsgNoElementKind);
    return false;
  }
  if (AnyElementShared()) {
    ReportWithName(kMsgElementShared);
    return false;
  }
  // A description that would build this list again inside its own build is refused.
  WalkGuard self(g_open, this);
  if (!self.Entered()) {
    ReportWithName(kMsgListInItself);
    return false;
  }

  mvkTableName* table = TakeTable();
  project* prj = GetCurrentProject();
  const bool changed = GetSize() > 0;
  const std::vector<mvkPassport*> refs = ElementReferences();
  for (int i = 0; i < GetSize(); ++i) {
    mvkPassport* e = GetElement(i, true);
    velto::model::SendAll(6037, 0, reinterpret_cast<LPARAM>(e));
    RemoveObject(e);
  }
  ClearElements();

  BuildScope scope(this);
  if (prj) prj->SetInsertionPoint(this);
  int c = 0;

  auto failA = [&]() {
    if (prj) prj->SetInsertionPoint(nullptr);
    if (changed) velto::model::SendAll(6041, 0, 0);
    scope.KeepCycle();
    RefreshSize();
    return false;
  };

  for (int i = 0; i < n; ++i) {
    g_cycleNumber = i + 1;
    if (!condition.IsEmpty()) {
      bool ok = false;
      auto& links = velto::model::GetModelLinks();
      bool evaluated = false;
      try {
        evaluated = links.evaluateCondition && links.evaluateCondition(GetParam(3), owner, &ok);
      } catch (...) {
        evaluated = false;
      }
      if (prj) prj->SetInsertionPoint(this);
      if (!evaluated) return failA();
      if (!ok) continue;
    }

    if (prj) prj->SetInsertionPoint(this);
    mvkPassport* e = MakeElement(k, text);
    if (!e) {
      const std::int32_t cycle = g_cycleNumber;
      const kvstring name = FullName(this);
      GetInfoDesk()->AddMessage(kDeskGroup, kMsgElementUnreadable, InfoDesk::kInt, &cycle, InfoDesk::kText, &name);
      g_cycleNumber = -1;
      return failA();
    }

    if (k == 7 || k == 136) {
      auto* a = new mvkAlias;
      a->SetParameter(0, e, true);
      MarkSystem(a);
      SetChild(a, false);
      RegisterWorker(a);
      if (prj) {
        prj->SetInsertionPoint(nullptr);
        prj->Add(a);
        prj->SetInsertionPoint(this);
      }
      table->Add(ElementName(c), a, false);
      AppendElement(a);
      ++c;
      if (!a->Build()) return failA();
    } else if (mvkObjList* nested = AsObjList(e)) {
      if (!e->GetOwner()) {
        SetChild(e, false);
        RegisterWorker(e);
      }
      if (prj) {
        prj->SetInsertionPoint(nullptr);
        prj->Add(e);
        prj->SetInsertionPoint(this);
      }
      if (!e->Build()) {
        RemoveObject(e);
        return failA();
      }
      if (!AddFlattened(nested, table, c)) return failA();
    } else {
      table->Add(ElementName(c), e, false);
      MarkSystem(e);
      e->AddFlags(kDeletable);
      SetChild(e, true);
      RegisterWorker(e);
      if (prj) {
        prj->SetInsertionPoint(nullptr);
        prj->InsertAfter(this, e);
        prj->SetInsertionPoint(this);
      }
      if (e->IsKindOf(1) && e->GetParameterCount() > 0 && !e->GetParameterRaw(e->GetParameterCount() - 1))
        if (mvkImage* image = e->GetImage()) image->SetVisible(true);
      AppendElement(e);
      bool built = false;
      try {
        built = e->Build();
      } catch (...) {
        built = false;
      }
      if (!built) {
        if (prj) prj->SetInsertionPoint(nullptr);
        velto::model::SendAll(6037, 0, reinterpret_cast<LPARAM>(e));
        RemoveObject(e);
        velto::model::SendAll(6041, 0, 0);
        scope.KeepCycle();
        RefreshSize();
        return false;
      }
      ++c;
    }
  }

  if (prj) prj->SetInsertionPoint(nullptr);
  elementType_ = k;
  cycleCount_ = n;
  descriptionText_ = text;
  conditionText_ = condition;
  RefreshSize();
  ReselectReferences(refs);
  if (changed) velto::model::SendAll(6041, 0, 0);
  return true;
}

bool mvkTypeList::WritePassport(ProjectBinFile& file) {
  return mvkObjList::WritePassport(file) && file.WriteInt32(elementType_) && file.WriteInt32(cycleCount_) &&
         file.WriteText(descriptionText_) && file.WriteText(conditionText_);
}

bool mvkTypeList::ReadPassport(ProjectBinFile& file) {
  if (!mvkObjList::ReadPassport(file)) return false;
  std::int32_t type = 0, count = -1;
  if (!file.ReadInt32(type) || !file.ReadInt32(count)) return false;
  kvstring description, condition;
  if (!file.ReadText(description) || !file.ReadText(condition)) return false;
  elementType_ = type;
  cycleCount_ = count;
  descriptionText_ = description;
  conditionText_ = condition;
  return true;
}

// ===================================================================================================
// Program-wide state and installation
// ===================================================================================================

namespace velto::model {

mvkTypeList* GetCurrentTypeList() { return g_currentTypeList; }

int GetListCycleNumber() { return g_cycleNumber; }

bool ObjectListElements(mvkPassport* obj, std::vector<mvkPassport*>& out) {
  mvkObjList* list = AsObjList(obj);
  if (!list) return false;
  out.clear();
  for (int i = 0; i < list->GetSize(); ++i) out.push_back(list->GetElement(i, false));
  return true;
}

void InstallObjectListMakers() {
  SetClassMaker("mvkAlias", [](int, int, int) -> mvkPassport* { return new mvkAlias; });
  SetClassMaker("mvkEnumList", [](int, int, int) -> mvkPassport* { return new mvkEnumList; });
  SetClassMaker("mvkTypeList", [](int, int, int) -> mvkPassport* { return new mvkTypeList; });
  SetClassMaker("mvkRefToListElem", [](int, int, int) -> mvkPassport* { return new mvkRefToListElem; });
}

}  // namespace velto::model
