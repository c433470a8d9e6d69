// The access filters of assemblies: what each admits, how they combine down the assembly tree, and the
// objects an assembly offers to the object trees.
#include "model/AssemblyLeast.h"

#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"

#include <algorithm>

namespace {

constexpr int kFilterAssemblyType = 102;
bool gFilterBypass = false;

// The kinds the standard mask opens.
constexpr int kStandardMaskKinds[] = {105, 108, 106, 107, 1, 112, 113, 114, 115, 117, 119, 118, 103, 127};

}  // namespace

AssemblyFilter AssemblyFilter::Open() {
  AssemblyFilter f;
  for (int t = 100; t < 140; ++t) f.types.insert(t);
  return f;
}

bool AssemblyFilter::Admits(mvkPassport* object) const {
  if (!IsActive()) return true;
  if (std::find(objects.begin(), objects.end(), object) != objects.end()) return true;
  if (!object) return false;
  const int t = object->GetType(false);
  return t < 140 && KindFlag(t);
}

void AssemblyFilter::AddObject(mvkPassport* object) {
  if (object && std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
}

void AssemblyFilter::Restrict(const AssemblyFilter& other) {
  if (!other.IsActive()) return;
  // An inactive filter admits every kind, whatever kinds it has ticked for the time it is switched on.
  if (!IsActive()) types = Open().types;
  lastFlag = 1;
  std::erase_if(types, [&other](std::int32_t t) { return !other.KindFlag(t); });
}

void AssemblyFilter::SetStandardMask() {
  std::erase_if(types, [](std::int32_t t) { return t >= 100 && t < 140; });
  for (int t : kStandardMaskKinds) types.insert(t);
}

AssemblyFilter AssemblyFilter::Kept() const {
  AssemblyFilter f;
  f.objects = objects;
  f.lastFlag = lastFlag ? 1 : 0;
  for (std::int32_t t : types)
    if (t >= 100 && t < 140) f.types.insert(t);
  return f;
}

AssemblyFilter AssemblyFilter::GetFilter(assembly* a) {
  if (!a) return Open();
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (a == root || !a->GetOwner()) return a->GetFilter().Kept();
  // The chain from the assembly up to the root.
  std::vector<assembly*> chain{a};
  bool reachedRoot = false;
  for (mvkPassport* o = a->GetOwner(); o; o = o->GetOwner()) {
    if (o->GetType(false) != kFilterAssemblyType) continue;
    auto* up = dynamic_cast<assembly*>(o);
    if (!up) continue;
    chain.push_back(up);
    if (up == root) {
      reachedRoot = true;
      break;
    }
  }
  if (!reachedRoot) {
    const kvstring text = "AssemblyFilter::GetFilter()-вызов для агрегата не входящего в дерево"_kv;
    MessageBox(GetFocus(), text.c_str(), "Error", MB_OK);
    return Open();
  }
  AssemblyFilter acc = Open();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const AssemblyFilter& own = (*it)->GetFilter();
    if (!own.IsActive()) continue;
    for (mvkPassport* o : own.objects)
      if (acc.Admits(o)) acc.AddObject(o);
    acc.Restrict(own);
  }
  return acc.Kept();
}

namespace {

mvkPassport* AssemblyOf(mvkPassport* object) {
  for (mvkPassport* o = object; o; o = o->GetOwner())
    if (o->GetType(false) == kFilterAssemblyType) return o;
  return nullptr;
}

bool FitsKind(mvkPassport* child, int kind) {
  const int t = child->GetType(false);
  if (kind == 0 || kind == t) return true;
  if (kind == 16) return t == 115;
  mvkObjectStruct* cat = GetObjectStruct();
  return cat && cat->IsCompatible(kind, t, child);
}

void CollectWith(assembly* a, const AssemblyFilter& filter, int kind, saList<mvkPassport>& out, bool keep) {
  using velto::model::detail::Items;
  for (mvkPassport* child : Items(a->GetChildren())) {
    if (!child) continue;
    if (child->GetType(false) == kFilterAssemblyType) {
      auto* sub = dynamic_cast<assembly*>(child);
      if (!sub) continue;
      if (keep) {
        velto::model::detail::Append(out, child);
        continue;
      }
      AssemblyFilter inner = filter;
      const AssemblyFilter& own = sub->GetFilter();
      if (own.IsActive()) {
        for (mvkPassport* o : own.objects)
          if (inner.Admits(o)) inner.AddObject(o);
        inner.Restrict(own);
      }
      CollectWith(sub, inner, kind, out, false);
      continue;
    }
    if (child->IsFlag3() || child->IsIndirect()) continue;
    if (!gFilterBypass && !filter.Admits(child)) continue;
    if (!FitsKind(child, kind)) continue;
    const int t = child->GetType(false);
    if (t >= 100 && t <= 140) velto::model::detail::Append(out, child);
  }
}

}  // namespace

void CollectAssemblyObjects(assembly* a, int kind, saList<mvkPassport>& out, bool keepAssemblies) {
  if (!a) return;
  CollectWith(a, AssemblyFilter::GetFilter(a), kind, out, keepAssemblies);
}

bool IsObjectAdmitted(mvkPassport* object) {
  auto* a = dynamic_cast<assembly*>(AssemblyOf(object));
  if (!a) return true;
  return AssemblyFilter::GetFilter(a).Admits(object);
}

void SetAssemblyFilterBypass(bool on) { gFilterBypass = on; }
bool IsAssemblyFilterBypassed() { return gFilterBypass; }
