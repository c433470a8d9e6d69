// Hosting, workers and change propagation: the container tree.
#include "model/AssemblyLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/ImageLeast.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/WalkGuard.h"
#include "model/Subproject.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

using namespace velto::model::detail;

namespace {

// The element list of an object list (its mirror of the elements, a list object); null otherwise.
mvkPassport* ElementList(mvkPassport* obj) { return obj && obj->GetType(false) == 139 ? obj->CastTo(3) : nullptr; }

std::vector<mvkPassport*> Elements(mvkPassport* objectList) {
  std::vector<mvkPassport*> out;
  if (mvkPassport* elements = ElementList(objectList))
    for (int i = 0; i < elements->GetParameterCount(); ++i)
      if (mvkPassport* e = elements->GetParameterRaw(i)) out.push_back(e);
  return out;
}

// The direct members of a group: the resolved elements of its member list (parameter 0).
std::vector<mvkPassport*> GroupMembers(mvkPassport* group) {
  std::vector<mvkPassport*> out;
  if (mvkPassport* list = group->GetParameterRaw(0))
    for (int i = 0; i < list->GetParameterCount(); ++i)
      if (mvkPassport* q = list->GetParamAt(static_cast<std::int16_t>(i), true)) out.push_back(q);
  return out;
}

void ClearPrimitives(mvkPassport* obj) {
  if (obj && obj->IsKindOf(1))
    if (mvkImage* image = obj->GetImage()) image->primitivesBuilt = 0;
}

// A walk over the objects of a project in their order, followed by those of a second project (the main
// project, while a subproject is edited), that visits only the objects it awaits: it goes from one to
// the next ahead of it by their places in the lists' order, whatever the number of objects between them.
// An awaited object stays awaited until Done, also once the walk has passed it (a change of the lists may
// bring it ahead again). A change of either list puts the walk back on the first place of the object it
// stood on, so it never holds a node that is gone.
class ObjectWalk {
 public:
  ObjectWalk(project* first, project* second) : lists_{first, second} {}

  // Stands on obj's first place; false (and the walk is over) when neither list holds it.
  bool Seek(mvkPassport* obj) {
    at_ = obj;
    for (part_ = 0; part_ < 2 && lists_[part_]; ++part_)
      if (ListNode* node = lists_[part_]->NodeOf(obj)) {
        key_ = lists_[part_]->OrderOf(node);
        Stamp(stamp_);
        Refill();
        return true;
      }
    at_ = nullptr;
    ahead_.clear();
    return false;
  }

  bool IsAwaited(mvkPassport* obj) const { return awaited_.count(obj) != 0; }
  bool HasAwaited() const { return !awaited_.empty(); }
  void Await(mvkPassport* obj) {
    if (awaited_.insert(obj).second && at_) Offer(obj);
  }
  void Done(mvkPassport* obj) { awaited_.erase(obj); }

  // The next awaited object ahead of the present place, which the walk moves to; null when none is left.
  mvkPassport* Next() {
    if (!at_) return nullptr;
    std::uint32_t now[4];
    Stamp(now);
    if (!std::equal(now, now + 4, stamp_) && !Seek(at_)) return nullptr;
    while (!ahead_.empty()) {
      std::pop_heap(ahead_.begin(), ahead_.end(), Later);
      const Place p = ahead_.back();
      ahead_.pop_back();
      if (!IsAwaited(p.obj) || !Precedes(part_, key_, p.part, p.key)) continue;
      part_ = p.part;
      key_ = p.key;
      at_ = p.obj;
      return at_;
    }
    at_ = nullptr;
    return nullptr;
  }

 private:
  struct Place {
    int part;
    std::uint64_t key;
    mvkPassport* obj;
  };
  static bool Precedes(int partA, std::uint64_t keyA, int partB, std::uint64_t keyB) {
    return partA < partB || (partA == partB && keyA < keyB);
  }
  // The heap's order: the earliest place on top.
  static bool Later(const Place& a, const Place& b) { return Precedes(b.part, b.key, a.part, a.key); }

  // Puts obj's first place ahead of the present one (in the present list, or else in the second) on the heap.
  void Offer(mvkPassport* obj) {
    for (int part = part_; part < 2 && lists_[part]; ++part) {
      ListNode* node = lists_[part]->NodeOf(obj);
      if (!node) continue;
      const std::uint64_t key = lists_[part]->OrderOf(node);
      if (part == part_ && key <= key_) continue;
      ahead_.push_back(Place{part, key, obj});
      std::push_heap(ahead_.begin(), ahead_.end(), Later);
      return;
    }
  }
  void Refill() {
    ahead_.clear();
    for (mvkPassport* obj : awaited_) Offer(obj);
  }
  // The lists' changes and key spreads: places taken are good while these stay.
  void Stamp(std::uint32_t out[4]) const {
    for (int i = 0; i < 2; ++i) {
      const ListBody* body = lists_[i] ? lists_[i]->GetBody() : nullptr;
      out[2 * i] = body ? body->changes : 0;
      out[2 * i + 1] = lists_[i] ? lists_[i]->OrderSpreads() : 0;
    }
  }

  project* lists_[2];
  int part_ = 0;
  std::uint64_t key_ = 0;
  mvkPassport* at_ = nullptr;
  std::uint32_t stamp_[4] = {0, 0, 0, 0};
  std::unordered_set<mvkPassport*> awaited_;
  std::vector<Place> ahead_;  // a heap of the places of awaited objects ahead of the present one
};

bool IsSkippedInPropagation(mvkPassport* q) {
  const int t = q->GetType(false);
  return (t == 136 && q->GetSubtype() == 8) || t == 20;
}

}  // namespace

// ===================== Hosting =====================

bool mvkPassport::RegisterWorker(mvkPassport* w) {
  if (!w) return true;
  mvkPassport* c = w->container;
  mvkPassport* real = c ? w->Dereference() : w;
  if (!real) real = w;

  // Moving from another host.
  if (c && c != this) {
    RemoveOnce(c->linked, w);
    w->container = nullptr;
    if (real != w) {
      mvkPassport* former = real->container;
      RemoveOnce(c->linked, real);
      if (former) RemoveOnce(former->linked, real);
      real->container = nullptr;
      for (mvkPassport* p : Items(real->workers)) {
        if (former) RemoveOnce(former->linked, p);
        p->container = nullptr;
      }
    }
    if (w->GetType(false) == 139 && GetType(false) != 139) {
      for (mvkPassport* e : Elements(w)) {
        if (e->container) RemoveOnce(e->container->linked, e);
        e->container = nullptr;
        for (mvkPassport* p : Items(e->workers)) {
          if (p->container) RemoveOnce(p->container->linked, p);
          p->container = nullptr;
        }
      }
    }
  }

  if (!linked.Contains(w)) Append(linked, w);
  w->container = this;
  if (real != w && !real->container) real->SetContainer(this);

  for (mvkPassport* p : Items(real->workers))
    if (p->container != this) mvkPassport::RegisterWorker(p);

  const int t = w->GetType(false);
  if (t == 127) {
    if (GetType(false) == 102) {
      for (mvkPassport* q : GroupMembers(w)) {
        if (q->IsFlag4() || !q->HasContainerOfType(127) || q->container != w) continue;
        if (AssemblyContains(this, q, false))
          mvkPassport::RegisterWorker(q);
        else if (q->owner)
          q->owner->mvkPassport::RegisterWorker(q);
      }
    } else {
      for (mvkPassport* q : GroupMembers(w))
        if (!q->IsFlag4()) w->mvkPassport::RegisterWorker(q);
    }
  }

  if (t == 139 && c && c != this && GetType(false) != 139) {
    const bool hostIsAssembly = GetType(false) == 102;
    for (mvkPassport* e : Elements(w)) {
      std::vector<mvkPassport*> group{e};
      for (mvkPassport* p : Items(e->workers)) group.push_back(p);
      for (mvkPassport* x : group) {
        if (hostIsAssembly)
          w->mvkPassport::RegisterWorker(x);
        else
          x->container = this;
      }
    }
  }
  return true;
}

bool mvkPassport::AddWorker(mvkPassport* w) {
  if (!w || workers.Contains(w)) return true;
  MarkInternal(w, false);
  if (container) container->RegisterWorker(w);
  Append(workers, w);
  Append(w->workers, this);
  return true;
}

void mvkPassport::AllWorkers(saList<mvkPassport>& out, int typeFilter, mvkObjectStruct* catalogue) {
  if (catalogue && catalogue->GetTypeCount() == 0)
    ReportError("mvkPassport.AllWorkers:вызов при незаполненной семантике"_kv);
  const bool selfIsAssembly = GetType(false) == 102;
  auto offer = [&](mvkPassport* e) {
    if (out.Contains(e)) return;
    const int t = e->GetType(false);
    const bool pass = typeFilter == 0 || typeFilter == t || (typeFilter == 101 && e->HasReferent()) ||
                      (catalogue && typeFilter != 101 && catalogue->IsCompatible(typeFilter, t, e));
    if (!pass) return;
    for (mvkPassport* o = e->container; o; o = o->owner)
      if (o == this) {
        Append(out, e);
        return;
      }
  };
  for (mvkPassport* q : Items(linked)) {
    mvkPassport* r = q->Dereference();
    if (!r || out.Contains(r)) continue;
    const int t = r->GetType(false);
    if (t == 102) {
      if (typeFilter == 102) Append(out, q);
      r->AllWorkers(out, typeFilter, catalogue);
    } else if (t == 139 && !selfIsAssembly) {
      if (typeFilter == 139) {
        Append(out, r);
      } else {
        for (mvkPassport* e : Elements(r)) {
          offer(e);
          for (mvkPassport* p : Items(e->workers)) offer(p);
        }
      }
    } else if (t == 127 && !selfIsAssembly) {
      if (typeFilter == 127) Append(out, r);
      r->AllWorkers(out, typeFilter, catalogue);
    } else {
      offer(r);
    }
  }
}

// ===================== Change propagation =====================

bool mvkPassport::Propagate(bool verifyFirst, bool onlyMassDependent) {
  return PropagateChange(verifyFirst, onlyMassDependent, true);
}

// updateOwnHost false: the caller (UpdateHost) passes the change to this object's container itself, so
// the walk leaves that container alone and every host is updated once.
bool mvkPassport::PropagateChange(bool verifyFirst, bool onlyMassDependent, bool updateOwnHost) {
  if (!owner) return true;
  if (verifyFirst && !Verify()) return false;

  ClearPrimitives(this);
  if (IsKindOf(1)) {
    mvkImage* image = GetImage();
    if (image && image->drawsWorkers) {
      saList<mvkPassport> hosted;
      AllWorkers(hosted, 0, nullptr);
      for (mvkPassport* x : Items(hosted)) ClearPrimitives(x);
    }
  }

  mvkPassport* ownHost = (HasHostLink() && container) ? container : nullptr;
  if (children.IsEmpty() && users.IsEmpty()) {
    if (ownHost && updateOwnHost) return ownHost->UpdateHost();
    return true;
  }

  project* prj = GetCurrentProject();
  if (!prj) return true;
  manager* m = prj->GetManager();
  project* mainPrj = (!prj->IsOwning() && m && m->GetMainProject() && m->GetMainProject() != prj) ? m->GetMainProject() : nullptr;
  ObjectWalk walk(prj, mainPrj);
  for (mvkPassport* c : Items(children)) walk.Await(c);
  for (mvkPassport* u : Items(users)) walk.Await(u);
  if (!walk.Seek(this)) return true;
  int length = prj->GetCount();

  std::vector<mvkPassport*> hosts;  // containers to update, each once, in the order met
  auto rememberHost = [&](mvkPassport* h) {
    for (mvkPassport* x : hosts)
      if (x == h) return;
    hosts.push_back(h);
  };

  // Nothing after the last object to do can need an update: the walk ends when none is left.
  while (walk.HasAwaited()) {
    mvkPassport* q = walk.Next();
    if (!q) break;
    if (!IsLiveObject(q) || IsSkippedInPropagation(q)) continue;
    if (onlyMassDependent && !q->DependsOnMass()) continue;
    if (!CheckParameterOrder(q, 0)) return false;
    if (q->IsIndirect() && q->users.IsEmpty()) {
      mvkImage* image = q->IsKindOf(1) ? q->GetImage() : nullptr;
      if (!image || image->IsHidden()) continue;
    }
    if (!q->owner) continue;
    if (!q->Verify()) return false;
    for (mvkPassport* c : Items(q->children))
      if (!IsSkippedInPropagation(c)) walk.Await(c);
    for (mvkPassport* u : Items(q->users)) walk.Await(u);
    walk.Done(q);
    ClearPrimitives(q);
    if (q->HasHostLink() && q->container) rememberHost(q->container);

    if (prj->GetCount() != length || q->GetType(false) == 102) {
      // Verify made objects (or an assembly was met): the walk goes on after q's first place.
      if (!walk.Seek(q)) break;
      length = prj->GetCount();
    }
  }

  if (ownHost && updateOwnHost && !ownHost->UpdateHost()) return false;
  for (mvkPassport* h : hosts) {
    if (h == ownHost) continue;  // updated just above, or by the caller
    if (IsLiveObject(h) && !h->UpdateHost()) return false;
  }
  return true;
}

bool project::Verify(mvkPassport* obj, bool deep) {
  if (!obj) return false;
  ShellWaitCursor wait;
  const auto refused = [] {
    GetInfoDesk()->Flush();
    return false;
  };
  if (!obj->GetUsers().IsEmpty()) return obj->Propagate(deep, false) ? true : refused();

  ClearPrimitives(obj);
  if (obj->IsKindOf(1)) {
    mvkImage* image = obj->GetImage();
    if (image && image->drawsWorkers) {
      saList<mvkPassport> hosted;
      obj->AllWorkers(hosted, 0, nullptr);
      for (mvkPassport* x : Items(hosted)) ClearPrimitives(x);
    }
  }
  saList<mvkPassport> inner;
  obj->AllChildren(inner, 0, nullptr, false);
  for (mvkPassport* x : Items(inner)) ClearPrimitives(x);

  const int type = obj->GetType(false);
  if (type == 102 || type == 132) return obj->Propagate(true, false) ? true : refused();
  if (obj->HasHostLink() && obj->GetContainer() && !obj->GetContainer()->UpdateHost()) return refused();
  return true;
}

bool mvkPassport::UpdateHost() {
  project* prj = GetCurrentProject();
  if (prj && prj->IsClearing()) return true;
  const bool isAssembly = GetType(false) == 102;
  bool ok = UpdateMassProperties();
  if (ok && !isAssembly) {
    ok = PropagateChange(false, true, false);
    if (!ok) return false;
  }

  // A subproject's root borrows its place in the parent project for the time of the update.
  manager* m = prj ? prj->GetManager() : nullptr;
  subProject* sub = (prj && !prj->IsOwning() && m) ? m->GetCurrentSubproject() : nullptr;
  const bool borrowed = ok && sub && sub->GetRoot() == this;
  mvkPassport* savedContainer = container;
  mvkPassport* savedOwner = owner;
  if (borrowed) {
    container = sub->GetContainer();
    owner = sub->GetOwner();
  }
  if (ok && HasHostLink() && container) ok = container->UpdateHost();
  if (prj && !prj->IsOwning() && isAssembly && sub && sub->GetRoot() == this) {
    container = borrowed ? savedContainer : nullptr;
    if (borrowed) owner = savedOwner;
    if (!ok) GetInfoDesk()->AddMessage(5400, 62);
  }
  return ok;
}

bool mvkPassport::DependsOnMass() {
  static WalkSet active;
  if ((flags & kMassDerived) != 0) return true;
  const int t = GetType(false);
  if (t == 113 || t == 114 || t == 117) return false;
  WalkGuard guard(active, this);
  if (!guard.Entered()) return false;
  for (int i = 0; i < parameters.GetCount(); ++i) {
    mvkPassport* p = parameters.GetObject(static_cast<std::int16_t>(i));
    if (p && ((p->flags & kMassDerived) != 0 || p->DependsOnMass())) return true;
  }
  return false;
}

bool mvkPassport::UsesMassInRoot() {
  static WalkSet active;
  WalkGuard guard(active, this);
  if (!guard.Entered()) return false;
  auto massInRoot = [](mvkPassport* x) {
    if ((x->flags & kMassDerived) == 0) return false;
    mvkPassport* root = CurrentRoot();
    return !root || AssemblyContains(root, x, false);
  };
  if (massInRoot(this)) return true;
  for (int i = 0; i < parameters.GetCount(); ++i) {
    mvkPassport* p = parameters.GetObject(static_cast<std::int16_t>(i));
    if (p && (massInRoot(p) || p->UsesMassInRoot())) return true;
  }
  return owner && owner->GetType(false) != 102 && owner->UsesMassInRoot();
}
