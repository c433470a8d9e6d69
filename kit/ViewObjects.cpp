#include "kit/ViewObjects.h"

#include "model/AssemblyLeast.h"
#include "model/ImageLeast.h"
#include "model/ObjectLists.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"

#include <algorithm>

namespace {

constexpr int kViewAssemblyType = 102, kViewBodyType = 112, kViewListType = 139;

bool IsHiddenInView(mvkPassport* o) {
  mvkImage* image = o && o->IsKindOf(1) ? o->GetImage() : nullptr;
  return image && image->IsHidden();
}

// The nearest host of the object that is a body.
mvkPassport* ViewHostBody(mvkPassport* o) {
  for (mvkPassport* c = o->GetContainer(); c; c = c->GetContainer())
    if (c->GetType(false) == kViewBodyType) return c;
  return nullptr;
}

void AddViewObject(std::vector<ViewObject>& out, mvkPassport* o, bool forItsBody) {
  const auto same = [o](const ViewObject& v) { return v.object == o; };
  if (std::find_if(out.begin(), out.end(), same) == out.end()) out.push_back({o, forItsBody});
}

void CollectViewObjectsIn(assembly* a, const AssemblyFilter& filter, const ViewKindTest& viewShows,
                          std::vector<mvkPassport*>& bodies, std::vector<ViewObject>& out) {
  if (IsHiddenInView(a)) return;
  std::vector<mvkPassport*> candidates = velto::model::detail::Items(a->GetChildren());
  const std::size_t children = candidates.size();
  for (std::size_t k = 0; k < children; ++k)
    if (auto* list = candidates[k] && candidates[k]->GetType(false) == kViewListType ? dynamic_cast<mvkObjList*>(candidates[k]) : nullptr)
      for (int i = 0; i < list->GetSize(); ++i)
        if (mvkPassport* element = list->GetElement(i, false)) candidates.push_back(element);
  for (mvkPassport* c : candidates) {
    if (!c) continue;
    if (c->GetType(false) == kViewAssemblyType) {
      auto* sub = dynamic_cast<assembly*>(c);
      if (!sub) continue;
      AssemblyFilter inner = filter.IsActive() ? filter : AssemblyFilter::Open();
      const AssemblyFilter& own = sub->GetFilter();
      if (own.IsActive()) {
        for (mvkPassport* o : own.objects)
          if (inner.Admits(o)) inner.AddObject(o);
        inner.Restrict(own);
      }
      AddViewObject(out, sub, false);
      CollectViewObjectsIn(sub, inner, viewShows, bodies, out);
      continue;
    }
    if (!c->IsKindOf(1) || !c->GetImage() || IsHiddenInView(c) || (viewShows && !viewShows(c))) continue;
    if (c->HasContainerOfType(kViewBodyType)) {
      mvkPassport* body = ViewHostBody(c);
      if (!body || IsHiddenInView(body) || (viewShows && !viewShows(body))) continue;
      const bool met = std::find(bodies.begin(), bodies.end(), body) != bodies.end();
      if (met || body->GetOwner() != a || filter.Admits(body))
        AddViewObject(out, c, !filter.Admits(c));
      else if (filter.Admits(c))
        AddViewObject(out, c, false);
      continue;
    }
    if (!filter.Admits(c)) continue;
    AddViewObject(out, c, false);
    if (c->GetType(false) == kViewBodyType) bodies.push_back(c);
  }
}

}  // namespace

void CollectViewObjects(assembly* a, const ViewKindTest& viewShows, std::vector<ViewObject>& out) {
  if (!a) return;
  std::vector<mvkPassport*> bodies;
  CollectViewObjectsIn(a, a->GetFilter(), viewShows, bodies, out);
}
