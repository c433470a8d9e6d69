#include "objman/RelationTrees.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"

#include <algorithm>
#include <unordered_set>

namespace velto::objman {
namespace {

constexpr int kListType = 3;
constexpr int kValueType = 7;
constexpr int kExpressionType = 9;
constexpr int kAssemblyType = 102;
constexpr int kStringType = 122;
constexpr int kFlagType = 136;

std::vector<mvkPassport*> ListItems(saList<mvkPassport> list) {
  std::vector<mvkPassport*> out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next)
    if (n->item) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

bool Contains(const std::vector<mvkPassport*>& v, const mvkPassport* obj) {
  return std::find(v.begin(), v.end(), obj) != v.end();
}

kvstring FullName(mvkPassport* obj) {
  kvstring name;
  obj->GetFullName(name);
  return name;
}

// A branch entry before it becomes an item: an object, or a display-only item.
struct Entry {
  mvkPassport* object = nullptr;
  RelationItem shown;  // used when object is null
};

// Whether the tree is filled for a subproject edited on its own: dependents are then looked for only
// under its root assembly.
bool InSubproject() {
  project* p = GetCurrentProject();
  manager* m = p ? p->GetManager() : nullptr;
  return m && m->GetCurrentSubproject() != nullptr;
}

void AddUserOrListUsers(std::vector<Entry>& out, std::vector<mvkPassport*>& seen, mvkPassport* user) {
  std::vector<mvkPassport*> expanded;
  if (user->GetType(false) == kListType)
    expanded = ListItems(user->GetUsers());
  else
    expanded.push_back(user);
  for (mvkPassport* u : expanded) {
    if (Contains(seen, u)) continue;
    seen.push_back(u);
    out.push_back({u, {}});
  }
}

void CollectDependents(mvkPassport* object, std::vector<Entry>& out) {
  saList<mvkPassport> innerList;
  object->AllChildren(innerList, 0, nullptr, false);
  const std::vector<mvkPassport*> inner = ListItems(innerList);
  std::vector<mvkPassport*> scope;
  const bool sub = InSubproject();
  if (sub) {
    project* p = GetCurrentProject();
    if (p && p->GetRoot()) {
      saList<mvkPassport> all;
      p->GetRoot()->AllChildren(all, 0, nullptr, false);
      scope = ListItems(all);
    }
  }
  const auto inScope = [&](mvkPassport* u) { return !sub || Contains(scope, u); };
  std::vector<mvkPassport*> collected;
  for (mvkPassport* u : ListItems(object->GetUsers())) {
    if (u->IsFlag3() || Contains(inner, u)) continue;
    if (u->IsAnonymousSystem() && u->GetType(false) != kListType) continue;
    if (!inScope(u) || Contains(collected, u)) continue;
    collected.push_back(u);
  }
  for (mvkPassport* c : ListItems(object->GetChildren())) {
    const int t = c->GetType(false);
    if (t == kFlagType || t == kValueType || c->IsFlag3() || c->IsAnonymousSystem() || !c->HasUsers()) continue;
    for (mvkPassport* u : ListItems(c->GetUsers())) {
      if (u->IsFlag3() || u->IsAnonymousSystem() || Contains(inner, u) || Contains(collected, u)) continue;
      if (!inScope(u)) continue;
      collected.push_back(u);
    }
  }
  std::vector<mvkPassport*> seen;
  for (mvkPassport* u : collected) AddUserOrListUsers(out, seen, u);
}

void AddUsedObject(std::vector<Entry>& out, mvkPassport* p) {
  if (p->GetType(false) == kListType) {
    for (int i = 0; i < p->GetParameterCount(); ++i)
      if (mvkPassport* e = p->GetParameterRaw(i)) out.push_back({e, {}});
    return;
  }
  out.push_back({p, {}});
}

void CollectUsed(mvkPassport* object, std::vector<Entry>& out) {
  mvkObjectStruct* cat = GetObjectStruct();
  const int t = object->GetType(false), s = object->GetSubtype();
  if (cat && cat->GetDisplayFlag(t, s)) {
    // The object is shown by its definition text, as one item without an object.
    Entry e;
    if (mvkBaseVariable* v = AsVariable(object)) e.shown.text = v->GetText();
    e.shown.typeCode = kStringType;
    out.push_back(e);
    return;
  }
  // Lists, and objects the catalogue gives no positions (formulas and their object lists), show the
  // parameters they hold.
  int positions = cat ? cat->GetTotalParamCount(t, s) : 0;
  int parameterPositions = cat ? cat->GetParamCount(t, s) : 0;
  const bool catalogued = t != kListType && positions > 0;
  if (!catalogued) positions = object->GetParameterCount();
  for (int i = 0; i < positions && i < object->GetParameterCount(); ++i) {
    if (mvkPassport* p = object->GetParameterRaw(i)) {
      AddUsedObject(out, p);
      continue;
    }
    if (catalogued && i < parameterPositions) {
      // An empty position: a bold placeholder with the picture of the type the position requires.
      Entry e;
      e.shown.text = kvstring("[system]");
      e.shown.bold = true;
      // A position of one object of a kind (8) or of a list of them (3) shows that kind's picture.
      e.shown.typeCode = cat->GetPosObject(t, s, i);
      if (e.shown.typeCode == 3 || e.shown.typeCode == 8)
        if (const int element = cat->GetListElemType(t, s, i); element > 0) e.shown.typeCode = element;
      out.push_back(e);
      continue;
    }
    // An empty method position shows nothing: asking the object for its method's object could make one,
    // and showing a tree must leave the project as it is.
  }
}

std::vector<Entry> Collect(mvkPassport* object, int mode) {
  std::vector<Entry> out;
  if (!object || object->IsFlag3()) return out;
  switch (mode) {
    case kFormalParameters:
      if (auto* a = dynamic_cast<assembly*>(object))
          for (mvkPassport* p : a->GetFormalObjects()) out.push_back({p, {}});
      break;
    case kDependentObjects:
      CollectDependents(object, out);
      break;
    case kUsedObjects:
      CollectUsed(object, out);
      break;
    case kAttachedObjects:
      for (mvkPassport* p : ListItems(object->GetLinked())) out.push_back({p, {}});
      break;
    case kContents:
      if (auto* a = dynamic_cast<assembly*>(object)) {
        // What the assembly's filter admits; sub-assemblies are items of their own.
        saList<mvkPassport> admitted;
        CollectAssemblyObjects(a, 0, admitted, true);
        for (mvkPassport* p : ListItems(admitted)) out.push_back({p, {}});
      } else {
        for (mvkPassport* p : ListItems(object->GetChildren())) out.push_back({p, {}});
      }
      break;
    default:
      break;
  }
  std::erase_if(out, [mode](const Entry& e) {
    if (!e.object) return false;
    if (e.object->IsIndirect() && e.object->IsFlag3()) return true;
    return mode == kContents && e.object->IsIndirect();
  });
  return out;
}

RelationItem MakeItem(mvkPassport* object, int mode, bool root) {
  RelationItem item;
  item.object = object;
  item.text = RelationItemText(object, mode, root);
  item.typeCode = object->GetType(false);
  item.bold = object->IsFlag4();
  item.hasChildren = !Collect(object, mode).empty();
  return item;
}

}  // namespace

kvstring RelationItemText(mvkPassport* object, int mode, bool root) {
  if (!object) return {};
  mvkObjectStruct* cat = GetObjectStruct();
  const int t = object->GetType(false);
  kvstring text;
  if (t == kValueType || t == kExpressionType) {
    if (mvkBaseVariable* v = AsVariable(object)) text = v->GetText();
  } else if (t == kFlagType && cat && dynamic_cast<mvkFLAG*>(object)) {
    text = cat->GetWord(static_cast<mvkFLAG*>(object)->GetValue());
  } else if (t == kStringType && object->IsIndirect() && dynamic_cast<mvkString*>(object)) {
    text = static_cast<mvkString*>(object)->GetQuotedText();
  } else if (root && t == kAssemblyType && object->GetNameIndex() < 0 && object->GetParameterRaw(0) &&
             dynamic_cast<mvkString*>(object->GetParameterRaw(0))) {
    text = kvstring("[") + static_cast<mvkString*>(object->GetParameterRaw(0))->GetQuotedText() + kvstring("]");
  } else if (object->IsFlag4() && object->IsIndirect()) {
    text = kvstring("[system]");
  } else if (root || (mode != kContents && mode != kFormalParameters)) {
    text = FullName(object);
  } else {
    text = object->GetName();
  }
  if (object->HasReferent()) {
    mvkPassport* referent = object->GetSemantic(false);
    if (referent && referent != object) text = text + kvstring("=") + FullName(referent);
  }
  return text;
}

std::vector<RelationItem> RelationBranch(mvkPassport* object, int mode) {
  std::vector<RelationItem> items;
  for (const Entry& e : Collect(object, mode)) items.push_back(e.object ? MakeItem(e.object, mode, false) : e.shown);
  return items;
}

RelationItem RelationRoot(mvkPassport* object, int mode) {
  if (!object) return {};
  return MakeItem(object, mode, true);
}

bool HasRelations(mvkPassport* object, int mode) { return !Collect(object, mode).empty(); }

}  // namespace velto::objman
