#include "model/FlagString.h"

#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/WalkGuard.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Strings and lists may be made to refer to themselves (a reference string whose parameter is itself, a
// list holding itself); the readers below stop at an object they are already inside of.
thread_local WalkSet g_openStrings;
thread_local WalkSet g_openLists;

// The object a parameter stands for.
mvkPassport* Referred(mvkPassport* obj, int i) {
  mvkPassport* p = obj->GetParameterRaw(i);
  return p ? p->Dereference() : nullptr;
}

}  // namespace

// ===================================================================================================
// Flags
// ===================================================================================================

mvkFLAG::mvkFLAG(int subtype, int parameterCount) : mvkPassport(136, subtype, parameterCount, -1, nullptr, false) {}

bool mvkFLAG::Build() { return Verify(); }

bool mvkFLAG::Verify() {
  if (HasUsers() == 0) return true;

  // The first user that is not a flag of the first reference flag that has one, and the position at
  // which it holds that reference flag.
  mvkPassport* user = nullptr;
  int position = -1;
  std::unordered_set<const mvkPassport*> visited;
  for (mvkPassport* b : velto::model::detail::Items(users)) {
    if (!b || !visited.insert(b).second || b->GetType(false) != 136) continue;
    for (mvkPassport* u : velto::model::detail::Items(b->GetUsers())) {
      if (!u || u->GetType(false) == 136) continue;
      for (int i = 0; i < u->GetParameterCount(); ++i) {
        if (u->GetParam(i) == b) {
          user = u;
          position = i;
          break;
        }
      }
      if (user) break;
    }
    if (user) break;
  }
  if (!user) return true;

  const int t = user->GetType(false);
  const int s = user->GetSubtype();
  const mvkObjectStruct* catalogue = GetObjectStruct();
  bool allowed = true;
  // Past the positional parameters a position holds a key parameter: the option must be one of its words.
  if (catalogue) {
    if (position < catalogue->GetParamCount(t, s))
      allowed = catalogue->IsVisaFlagPos(t, s, position, flagValue);
    else
      allowed = catalogue->IsMethodFlagAllowed(t, s, catalogue->GetSignatureB(t, s, position), flagValue);
  }
  if (allowed) return true;

  const kvstring empty;
  const std::int32_t zero = 0;
  GetInfoDesk()->AddMessage(5100, 20, InfoDesk::kText, &empty, InfoDesk::kInt, &zero, InfoDesk::kInt, &zero);
  return false;
}

bool mvkFLAG::WritePassport(ProjectBinFile& file) {
  // The option, then the whole passport record: a named flag keeps its name and comment, a reference
  // flag the flag it refers to.
  return file.WriteInt32(flagValue) && mvkPassport::WritePassport(file);
}

bool mvkFLAG::ReadPassport(ProjectBinFile& file) {
  std::int32_t v = 0;
  if (!file.ReadInt32(v)) return false;
  flagValue = v;
  return mvkPassport::ReadPassport(file);
}

int mvkFLAG::GetValue() {
  // Follow the referents while they are flags (a chain that loops ends where it closes).
  std::unordered_set<const mvkPassport*> seen{this};
  mvkFLAG* f = this;
  for (;;) {
    auto* next = dynamic_cast<mvkFLAG*>(f->GetSemantic(false));
    if (!next || !seen.insert(next).second) return f->flagValue;
    f = next;
  }
}

mvkRefFLAG::mvkRefFLAG(int subtype) : mvkFLAG(subtype, 1) {}

bool mvkRefFLAG::Verify() {
  mvkPassport* p = Referred(this, 0);
  if (auto* f = dynamic_cast<mvkFLAG*>(p); f && f != this) flagValue = f->GetValue();
  return true;
}

// ===================================================================================================
// Strings
// ===================================================================================================

mvkString::mvkString(int subtype, int parameterCount, int nameIndex, mvkPassport* owner)
    : mvkPassport(122, subtype, parameterCount, nameIndex, owner, false) {}

mvkString::~mvkString() {
  for (mvkPassport* entry : velto::model::detail::Items(history)) {
    history.RemoveItem(entry);
    delete entry;
  }
}

bool mvkString::HasHistory(int) { return history.GetCount() > 1; }

saList<mvkPassport> mvkString::GetHistory(int) { return saList<mvkPassport>(history); }

kvstring mvkString::GetQuotedText() { return kvstring("\"") + GetString() + kvstring("\""); }

mvkStringDef::mvkStringDef(int nameIndex, mvkPassport* owner) : mvkString(2, 0, nameIndex, owner) {}

void mvkStringDef::SetString(const kvstring& newText) {
  text = newText;
  auto* entry = new mvkStringDef(-1, nullptr);
  entry->text = newText;
  velto::model::detail::Append(history, entry);
}

bool mvkStringDef::WritePassport(ProjectBinFile& file) {
  return file.WriteText(text) && mvkPassport::WritePassport(file);
}

bool mvkStringDef::ReadPassport(ProjectBinFile& file) {
  if (!file.ReadText(text)) return false;
  if (!mvkPassport::ReadPassport(file)) return false;
  file.MapNumber(GetNumber(), this);
  return true;
}

mvkStringRef::mvkStringRef(int nameIndex, mvkPassport* owner) : mvkString(4, 1, nameIndex, owner) {}

bool mvkStringRef::Build() {
  mvkPassport* p = Referred(this, 0);
  return p && p != this && p->GetType(false) == 122;
}

kvstring mvkStringRef::GetString() {
  WalkGuard guard(g_openStrings, this);
  if (!guard.Entered()) return {};
  auto* s = dynamic_cast<mvkString*>(Referred(this, 0));
  return s ? s->GetString() : kvstring();
}

void mvkStringRef::SetString(const kvstring&) { ReportError("StringRef:ошибка программирования"_kv); }

mvkStringCat::mvkStringCat() : mvkString(263, 1, -1, nullptr) {}

bool mvkStringCat::Build() { return Verify(); }

bool mvkStringCat::Verify() {
  WalkGuard guard(g_openStrings, this);
  if (!guard.Entered()) return true;
  kvstring joined;
  if (mvkPassport* list = GetParam(0)) {
    for (int i = 0; i < list->GetParameterCount(); ++i) {
      mvkPassport* e = list->GetParam(i);
      if (auto* s = dynamic_cast<mvkString*>(e ? e->Dereference() : nullptr)) joined += s->GetString();
    }
  }
  text = joined;
  return true;
}

void mvkStringCat::SetString(const kvstring&) { ReportError("StringRef:ошибка программирования"_kv); }

// ===================================================================================================
// Lists
// ===================================================================================================

mvkList::mvkList(int subtype) : mvkPassport(3, subtype, 0, -1, nullptr, false) {}

int mvkList::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  WalkGuard guard(g_openLists, this);
  if (!guard.Entered()) return 0;
  int level = 0;
  for (int i = 0; i < GetParameterCount(); ++i)
    if (mvkPassport* e = GetParameterRaw(i)) level = std::max(level, e->GetDependLevel(false));
  return level;
}

bool mvkList::WritePassport(ProjectBinFile& file) {
  const std::int32_t n = GetParameterCount();
  if (!file.WriteInt32(GetNumber()) || !file.WriteInt32(n)) return false;
  for (int i = 0; i < n; ++i)
    if (!file.WriteReference(GetParameterRaw(i))) return false;
  // The status bits, name and comment, which the list would lose otherwise.
  return WriteIdentity(file);
}

bool mvkList::ReadPassport(ProjectBinFile& file) {
  std::int32_t number = -1;
  std::int32_t n = 0;
  if (!file.ReadInt32(number)) return false;
  SetObjectNumber(number);
  if (!file.ReadInt32(n)) return false;
  // A count the rest of the file cannot hold (or a negative one) is damage, not a request to allocate.
  if (n < 0 || !file.CanRead(n, 4)) {
    GetInfoDesk()->Add(5300, 71, file.GetName());
    return false;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    mvkPassport* element = nullptr;
    if (!file.ReadReferenceChecked(element)) return false;
    // An absent element keeps its place: lists close up over nulls, so hold the position by count.
    if (element) SetParameter(static_cast<std::int16_t>(GetParameterCount()), element, true);
  }
  if (!ReadIdentity(file)) return false;
  if (!Build()) return false;
  file.MapNumber(number, this);
  return true;
}

int mvkList::GetElemType() {
  if (elemType != 0) return elemType;

  mvkPassport* owner = nullptr;
  int position = -1;
  saList<mvkPassport> all = AllUsers();
  std::vector<mvkPassport*> users = velto::model::detail::Items(all);
  if (!users.empty()) {
    owner = users.front();
    for (int i = 0; owner && i < owner->GetParameterCount(); ++i) {
      if (owner->GetParameterRaw(i) == this) {
        position = i;
        break;
      }
    }
  } else if (mvkPassport::IsEditing()) {
    owner = GetContainer();
    position = GetNestingLevel();
  }
  if (!owner) ReportError("mvkList.GetElemType:не найден объект владелец списка"_kv);
  if (position < 0) ReportError("mvkList.GetElemType:неопределен индекс"_kv);

  const mvkObjectStruct* catalogue = GetObjectStruct();
  const int t = owner->GetType(false);
  const int s = owner->GetSubtype();
  // Past the positional parameters the list is the value of a key parameter: its element type.
  if (catalogue) {
    if (position < catalogue->GetParamCount(t, s))
      elemType = catalogue->GetListElemType(t, s, position);
    else
      elemType = catalogue->GetMethodResultType(catalogue->GetSignatureB(t, s, position));
  }
  return elemType;
}

int mvkList::CountLeaves() {
  std::vector<const mvkPassport*> open;
  return CountLeavesGuarded(open);
}

int mvkList::CountLeavesGuarded(std::vector<const mvkPassport*>& open) {
  if (std::find(open.begin(), open.end(), this) != open.end()) return 0;
  open.push_back(this);
  int n = 0;
  for (int i = 0; i < GetParameterCount(); ++i) {
    mvkPassport* e = GetParameterRaw(i);
    if (!e) continue;
    if (auto* nested = dynamic_cast<mvkList*>(e))
      n += nested->CountLeavesGuarded(open);
    else
      ++n;
  }
  open.pop_back();
  return n;
}

// ===================================================================================================
// Comments
// ===================================================================================================

mvkComment::mvkComment(bool join) : mvkPassport(20, 3, 0, -1, nullptr, false) {
  if (!join) return;
  mvkPassport* host = GetAssemblyInBuild();
  project* prj = GetCurrentProject();
  if (!host && prj) host = prj->GetRoot();
  if (host) {
    host->SetChild(this, false);
    host->RegisterWorker(this);
  }
  if (prj) prj->Insert(this);
}

bool mvkComment::WritePassport(ProjectBinFile& file) { return file.WriteText(text); }

bool mvkComment::ReadPassport(ProjectBinFile& file) { return file.ReadText(text); }

// ===================================================================================================
// Parameter lists, comparison, installation
// ===================================================================================================

namespace velto::model {

void SetParameterKeep(mvkPassport* obj, int i, mvkPassport* value) {
  obj->SetParameter(static_cast<std::int16_t>(i), value, true);
}

void ClearParameters(mvkPassport* obj) {
  // From the last position down: a list loses its last element each time, any other object has each of
  // its positions emptied (clearing position 0 n times would leave the others set).
  for (int i = obj->GetParameterCount() - 1; i >= 0; --i) obj->SetParameter(static_cast<std::int16_t>(i), nullptr, true);
}

void CopyParametersTo(mvkPassport* from, mvkPassport* target) {
  if (from == target) return;
  ClearParameters(target);
  const bool list = target->GetType(false) == 3;
  for (int i = 0; i < from->GetParameterCount(); ++i) {
    mvkPassport* p = from->GetParameterRaw(i);
    // A list grows only by a set at its end, so an empty source position is skipped there.
    if (list && !p) continue;
    target->SetParameter(static_cast<std::int16_t>(list ? target->GetParameterCount() : i), p, true);
  }
}

bool SameObjectsAndValues(const saList<mvkPassport>& a, const saList<mvkPassport>& b, const saList<mvkPassport>* c,
                          const saList<mvkPassport>* d) {
  const std::vector<mvkPassport*> A = detail::Items(a);
  const std::vector<mvkPassport*> B = detail::Items(b);
  const std::size_t n = A.size();
  if (B.size() != n) return false;
  for (mvkPassport* x : A)
    if (std::find(B.begin(), B.end(), x) == B.end()) return false;
  if (!c || !d) return true;

  const std::vector<mvkPassport*> C = detail::Items(*c);
  const std::vector<mvkPassport*> D = detail::Items(*d);
  if (C.size() != n || D.size() != n) return false;
  auto cached = [](mvkPassport* obj, double& v) {
    auto* var = dynamic_cast<mvkBaseVariable*>(obj);
    return var && var->GetCachedValue(&v);
  };
  auto dimension = [](mvkPassport* obj) { return obj->GetUnits() ? *obj->GetUnits() : saUnits(); };

  std::vector<bool> matched(n, false);
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    bool found = false;
    for (std::size_t l = 0; l < n && !found; ++l) {
      if (matched[l]) continue;
      if (C[l] == D[k]) {
        found = true;
      } else if (C[l] && D[k]) {
        double vc = 0.0, vd = 0.0;
        if (!cached(C[l], vc) || !cached(D[k], vd)) return false;
        found = vc == vd && dimension(C[l]).IsSameDimension(dimension(D[k])) && A[l] == B[k];
      }
      if (found) matched[l] = true;
    }
    if (!found) return false;
    ++count;
  }
  return count == n;
}

namespace {

kvstring StringText(mvkPassport* obj) {
  auto* s = dynamic_cast<mvkString*>(obj);
  return s ? s->GetString() : kvstring();
}

}  // namespace

void InstallFlagStringMakers() {
  SetClassMaker("mvkFLAG", [](int, int subtype, int count) -> mvkPassport* {
    return new mvkFLAG(subtype, count < 0 ? 0 : count);
  });
  SetClassMaker("mvkRefFLAG", [](int, int subtype, int) -> mvkPassport* { return new mvkRefFLAG(subtype); });
  SetClassMaker("mvkStringDef", [](int, int, int) -> mvkPassport* { return new mvkStringDef(-1, nullptr); });
  SetClassMaker("mvkStringRef", [](int, int, int) -> mvkPassport* { return new mvkStringRef(-1, nullptr); });
  SetClassMaker("mvkStringCat", [](int, int, int) -> mvkPassport* { return new mvkStringCat(); });
  SetClassMaker("mvkList", [](int, int subtype, int) -> mvkPassport* { return new mvkList(subtype); });
  SetClassMaker("mvkComment", [](int, int, int) -> mvkPassport* { return new mvkComment(false); });
  SetStringTextAccessor(&StringText);
}

}  // namespace velto::model
