#include "model/ModelBridge.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/ObjectStateHooks.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <map>
#include <mutex>

namespace velto::model {

namespace {

constexpr int kNoValueText = 27;

mvkPassport* RootAssembly() {
  project* p = GetCurrentProject();
  return p != nullptr ? static_cast<mvkPassport*>(p->GetRoot()) : nullptr;
}

std::string FullName(mvkPassport* obj) {
  kvstring name;
  return obj->GetFullName(name, '.').ToUtf8();
}

// The text between the first non-blank and the last non-blank character.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Steps shared by the two units call-backs: bracket check and parse; complaints flushed.
bool ReadUnits(const std::string& typed, saUnits* out) {
  std::string text = Trimmed(typed).empty() ? std::string("[ ]") : typed;
  InfoDesk* desk = GetInfoDesk();
  if (text.find('[') == std::string::npos || text.find(']') == std::string::npos) {
    desk->AddMessage(5300, 73);
    desk->Flush();
    return false;
  }
  saUnits u(1.0, 0, 0, 0, 0, 0, 0, 0);
  if (!TextToUnitValue(kvstring::FromUtf8(text), &u)) {
    desk->Add(5500, 8, kvstring::FromUtf8(typed));
    desk->Flush();
    return false;
  }
  *out = u;
  return true;
}

}  // namespace

std::string TypeKeyword(int typeCode) {
  static const std::map<int, const char*> keywords = {
      {111, "point"},   {113, "joint"},    {126, "color"},     {110, "vector"},      {114, "force"},
      {127, "group"},   {109, "node"},     {115, "sensor"},    {128, "medium"},      {107, "line"},
      {117, "motion"},  {129, "function"}, {108, "plane"},     {118, "event"},       {130, "programm"},
      {106, "surface"}, {119, "reform"},   {131, "mip_control"}, {105, "solid"},     {120, "function"},
      {133, "spectr"},  {102, "assembly"}, {121, "scalar"},    {134, "template"},    {103, "condition"},
      {122, "string"},  {135, "road"},     {104, "gravity"},   {123, "stifness"},    {136, "flag"},
      {112, "body"},    {124, "tensor"},   {137, "flexBody"},  {138, "alias"},       {125, "mic"},
      {139, "ObjList"}, {7, "value"},      {301, "command"},
  };
  const auto it = keywords.find(typeCode);
  return it != keywords.end() ? it->second : "";
}

ObjectStateHooks& GetObjectStateHooks() {
  static ObjectStateHooks hooks;
  return hooks;
}

namespace {

constexpr int kSwitchKey = 7, kFreezeKey = 45, kFlagOff = 17, kFlagFrozen = 70;

// The value of the flag an object holds at the position of its kind's key; -1 without one.
int KeyFlagValue(mvkPassport* object, int key) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (catalogue == nullptr) return -1;
  const int position = catalogue->FindKeyParamPos(object->GetType(false), object->GetSubtype(), key);
  if (position < 0 || position >= object->GetParameterCount()) return -1;
  mvkPassport* held = object->GetParam(position);
  auto* flag = held != nullptr ? dynamic_cast<mvkFLAG*>(held->Dereference()) : nullptr;
  return flag != nullptr ? flag->GetValue() : -1;
}

// The marks of an object's state, in their order: changed, ground, frozen, switched off.
void AppendStateMarks(mvkPassport* d, std::list<std::string>& marks) {
  const int type = d->GetType(false);
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  if (type == 102 && p != nullptr && d == p->GetRoot() && m != nullptr && m->IsModified()) marks.push_back("chassem");
  if (type == 112 && p != nullptr && d == p->GetGround()) marks.push_back("ground");
  const bool busy = m != nullptr && m->IsProjectBusy();
  const ObjectStateHooks& hooks = GetObjectStateHooks();
  mvkObjectStruct* catalogue = GetObjectStruct();
  const auto hasKey = [&](int key) {
    return catalogue != nullptr && catalogue->FindKeyParamPos(type, d->GetSubtype(), key) >= 0;
  };
  if (hasKey(kFreezeKey)) {
    const bool frozen = busy ? hooks.isFrozenNow != nullptr && hooks.isFrozenNow(d) : KeyFlagValue(d, kFreezeKey) == kFlagFrozen;
    if (frozen) marks.push_back("freeze");
  }
  if (hasKey(kSwitchKey)) {
    const bool off = busy && hooks.isSwitchedOffNow != nullptr ? hooks.isSwitchedOffNow(d) : KeyFlagValue(d, kSwitchKey) == kFlagOff;
    if (off) marks.push_back("cancel");
  }
}

}  // namespace

void DescribeObject(mvkPassport* object, ObjectDescription* out) {
  if (out == nullptr) return;
  if (object == nullptr) object = RootAssembly();
  if (object == nullptr) return;
  const int type = object->GetType(false);
  if (type == 7 || type == 9) {
    auto* v = AsVariable(object);
    out->name = v != nullptr ? v->GetText().ToUtf8() : std::string();
  } else if (object->IsIndirect() && object->IsFlag4()) {
    out->name = "[*]";
  } else {
    out->name = out->fullName ? FullName(object) : object->GetName().ToUtf8();
  }
  if (object->HasReferent())
    if (mvkPassport* r = object->GetSemantic(false); r != nullptr && r != object) out->name += "=" + FullName(r);

  mvkPassport* d = object->Dereference();
  if (d == nullptr) d = object;
  if (auto* image = dynamic_cast<mvkImage*>(object); image && object->IsKindOf(1) && image->IsHidden())
    out->marks.push_back("highlight");
  const int shown = d->GetType(false) == 9 ? 7 : d->GetType(false);
  out->marks.push_back(TypeKeyword(shown));
  if (d != object) out->marks.push_back("alias");
  if (shown > 100 && shown < 400) AppendStateMarks(d, out->marks);
  if (d->HasComment()) out->marks.push_back("remark");
  out->comment = d->GetComment().ToUtf8();
  out->readOnly = (object->GetFlags() & 0x4) != 0;

  if (!out->wantValue) return;
  out->units = d->GetUnits();
  kvstring none;
  LoadResString(none, kNoValueText);
  out->unitsText = out->valueText = none.ToUtf8();
  if (out->units == nullptr) return;
  out->unitsText = out->units->GetUnitsText().ToUtf8();
  double x = 0.0;
  if (auto* v = AsVariable(d); v != nullptr && v->GetCachedValue(&x)) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%15.7e", x);
    out->valueText = buffer;
  }
}

namespace {

struct ListFilter {
  int type;
  int highest;
  const UnitsFilter* units;
  int subKind;
};

// The source list of a container for a scope.
std::vector<mvkPassport*> SourceOf(mvkPassport* container, int scope, int type) {
  using velto::model::detail::Items;
  switch (scope) {
    case 0:
      if (container->GetType(false) == 102 && type <= 140) {
        saList<mvkPassport> members;
        if (auto* a = dynamic_cast<assembly*>(container))
          CollectAssemblyObjects(a, 0, members, true);
        else
          assembly::CollectMembers(static_cast<assembly*>(container), members, 0);
        return Items(members);
      }
      return Items(container->GetChildren());
    case 1:
      return Items(container->GetUsers());
    case 3:
      return Items(container->GetLinked());
    default:
      return {};
  }
}

bool TypeMatches(mvkPassport* o, const ListFilter& f) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int t = o->GetType(false);
  switch (f.type) {
    case 0:
      return true;
    case 8: {
      // Objects a switching command applies to, and every reform.
      const ObjectStateHooks& hooks = GetObjectStateHooks();
      return t == 119 || (hooks.isSwitchable != nullptr && hooks.isSwitchable(o));
    }
    case 16: {
      mvkPassport* d = o->Dereference();
      auto* v = AsVariable(d != nullptr ? d : o);
      return v != nullptr && (v->GetType(false) == 115 || !v->IsConstant());
    }
    case 127:
      return catalogue != nullptr && (catalogue->IsCompatible(127, t, o) || catalogue->HasAcceptedTypes(t));
    default:
      if (catalogue == nullptr || !catalogue->IsCompatible(f.type, t, o)) return false;
      return f.subKind == 0 || o->GetSubtype() == f.subKind;
  }
}

// The exclusions that hold for matches and for the containers on the way to them alike.
bool Admitted(mvkPassport* o, const ListFilter& f) {
  if (o->IsIndirect() || o->IsFlag3()) return false;
  if (o->GetNameIndex() == -1 || o->GetOwner() == nullptr) return false;
  return f.highest == -1 || o->GetNumber() <= f.highest;
}

bool Passes(mvkPassport* o, const ListFilter& f) {
  if (!TypeMatches(o, f) || !Admitted(o, f)) return false;
  if (f.type == 101 && !o->HasReferent()) return false;
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (f.units != nullptr && f.units->IsUnitsFilterOn() && catalogue != nullptr && catalogue->HasUnits(f.type)) {
    const saUnits* own = o->GetUnits();
    if (own == nullptr || !own->IsSameDimension(f.units->GetFilterUnits())) return false;
  }
  return true;
}

// Whether the container holds a match at some depth (the open set stops cycles of users or links).
bool HoldsMatch(mvkPassport* container, int scope, const ListFilter& f, std::vector<mvkPassport*>& open) {
  if (std::find(open.begin(), open.end(), container) != open.end()) return false;
  open.push_back(container);
  bool found = false;
  for (mvkPassport* o : SourceOf(container, scope, f.type)) {
    if (Passes(o, f) || (Admitted(o, f) && HoldsMatch(o, scope, f, open))) {
      found = true;
      break;
    }
  }
  open.pop_back();
  return found;
}

}  // namespace

void ListObjects(std::list<mvkPassport*>& out, mvkPassport* container, int scope, int typeFilter, int highest,
                 const UnitsFilter* units, int subKind) {
  if (container == nullptr) container = RootAssembly();
  if (container == nullptr) return;
  const ListFilter f{typeFilter, highest, units, subKind};
  for (mvkPassport* o : SourceOf(container, scope, typeFilter)) {
    if (Passes(o, f)) {
      out.push_back(o);
      continue;
    }
    std::vector<mvkPassport*> open{container};
    if (o->GetOwner() != nullptr && Admitted(o, f) && HoldsMatch(o, scope, f, open)) out.push_back(o);
  }
}

bool IsCompatibleType(int required, mvkPassport* object) {
  if (required == 0) return true;
  mvkObjectStruct* catalogue = GetObjectStruct();
  return object != nullptr && catalogue != nullptr && catalogue->IsCompatible(required, object->GetType(false), object);
}

bool CheckUnitsText(const saUnits* expected, const std::string& text) {
  saUnits u;
  if (!ReadUnits(text, &u)) return false;
  InfoDesk* desk = GetInfoDesk();
  if (expected != nullptr) {
    if (u.IsSameDimension(*expected)) return true;
    desk->Add(5500, 12, kvstring::FromUtf8(text), expected->GetUnitsText());
    desk->Flush();
    return false;
  }
  if (u.IsDimensionless()) return true;
  desk->Add(5500, 8, kvstring::FromUtf8(text));
  desk->Flush();
  return false;
}

bool ParseUnitsText(const std::string& text, saUnits** out) {
  saUnits u;
  if (!ReadUnits(text, &u)) return false;
  if (out != nullptr) {
    if (*out == nullptr) *out = new saUnits(1.0, 0, 0, 0, 0, 0, 0, 0);
    **out = u;
  }
  return true;
}

mvkPassport* FindOrMakeScalar(const std::string& text, mvkPassport* container) {
  if (container == nullptr) container = RootAssembly();
  if (container == nullptr || Trimmed(text).empty()) return nullptr;
  if (mvkPassport* found = container->FindChild(kvstring::FromUtf8(Trimmed(text)))) return found;
  const auto& parse = GetModelLinks().parseObjectText;
  if (!parse) return nullptr;
  InfoDesk* desk = GetInfoDesk();
  const int pending = desk->GetCount();
  mvkPassport* made = nullptr;
  try {
    made = parse(121, container, kvstring::FromUtf8(text));
    if (made != nullptr && made->GetType(false) != 7 && !made->Build()) made = nullptr;
  } catch (...) {
    made = nullptr;
  }
  desk->SetTop(pending);
  return made;
}

bool ValidateName(const char* name, mvkPassport* object) {
  if (name == nullptr || !IsIdentifier(kvstring::FromUtf8(name))) return false;
  if (object == nullptr) return true;
  const kvstring wanted = kvstring::FromUtf8(name);
  InfoDesk* desk = GetInfoDesk();
  for (mvkPassport* o = object->GetOwner(); o != nullptr; o = o->GetOwner()) {
    mvkTableName* table = o->GetTableObject();
    if (table == nullptr) continue;
    const int at = table->Find(wanted);
    if (at >= 0 && table->GetObject(at) != object) {
      desk->Add(5400, 5, wanted);
      desk->Flush();
      return false;
    }
    break;
  }
  if (!object->IsComplete() && !(object->GetName() == wanted)) {
    desk->AddMessage(5500, 59);
    desk->Flush();
    return false;
  }
  return true;
}

bool VerifyObject(mvkPassport* object) {
  InfoDesk* desk = GetInfoDesk();
  if (object == nullptr || !object->Build() || !project::Verify(object, true)) {
    desk->Flush();
    return false;
  }
  return true;
}

namespace {
BridgeCallbacks gCallbacks;
std::once_flag gInstalled;
}  // namespace

void InstallBridgeCallbacks() {
  std::call_once(gInstalled, [] {
    gCallbacks.listObjects = &ListObjects;
    gCallbacks.isCompatibleType = &IsCompatibleType;
    gCallbacks.describeForTables = &DescribeObject;
    gCallbacks.describeForTrees = &DescribeObject;
    gCallbacks.checkUnitsText = &CheckUnitsText;
    gCallbacks.parseUnitsText = &ParseUnitsText;
    gCallbacks.findOrMakeScalar = &FindOrMakeScalar;
    gCallbacks.validateName = &ValidateName;
    gCallbacks.verifyObject = &VerifyObject;
  });
}

const BridgeCallbacks& GetBridgeCallbacks() { return gCallbacks; }

}  // namespace velto::model

saUnits UnitsFilter::GetFilterUnits() const { return units != nullptr ? *units : saUnits(); }
