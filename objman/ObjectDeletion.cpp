#include "objman/ObjectDeletion.h"

#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "model/ImageLeast.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"

#include <algorithm>

namespace velto::objman {
namespace {

constexpr int kDelListType = 3;
constexpr int kDelAssemblyType = 102;
// Deeper chains of owners' sets than this are taken as a cycle.
constexpr int kDelDepthLimit = 64;

std::vector<mvkPassport*> DelMembers(saList<mvkPassport> list) {
  std::vector<mvkPassport*> out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next)
    if (n->item) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

bool DelHas(const std::vector<mvkPassport*>& v, const mvkPassport* x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// DelCandidates in ascending object number, each once.
class DelCandidates {
 public:
  bool Contains(mvkPassport* x) const { return DelHas(items_, x); }
  void Add(mvkPassport* x) {
    if (x && !Contains(x)) items_.push_back(x);
  }
  std::vector<mvkPassport*> Sorted() const {
    std::vector<mvkPassport*> out = items_;
    std::stable_sort(out.begin(), out.end(),
                     [](const mvkPassport* a, const mvkPassport* b) { return a->GetNumber() < b->GetNumber(); });
    return out;
  }

 private:
  std::vector<mvkPassport*> items_;
};

void CollectInto(mvkPassport* object, std::vector<mvkPassport*>& out, int depth) {
  if (!object || depth > kDelDepthLimit) return;
  const std::vector<mvkPassport*> users = DelMembers(object->AllUsers());
  saList<mvkPassport> under;
  object->AllChildren(under, 0, nullptr, false);
  const std::vector<mvkPassport*> inner = DelMembers(under);
  project* p = GetCurrentProject();
  if (p) p->Renumber(true);
  DelCandidates candidates;
  for (mvkPassport* u : users) {
    if (u->GetType(false) == kDelListType) {
      if (u->HasUsers()) {
        for (mvkPassport* lu : DelMembers(u->GetUsers()))
          if (!lu->IsFlag4() && !DelHas(inner, lu)) candidates.Add(lu);
      } else if (u->IsInProject()) {
        candidates.Add(u);
      } else if (u->IsFlag3() && !u->TestFlag2()) {
        // An internal list held by an object that is not an assembly: that object goes, after what
        // depends on it.
        mvkPassport* owner = u->GetOwner();
        if (owner && owner->GetType(false) != kDelAssemblyType && owner->IsInProject()) {
          candidates.Add(owner);
          CollectInto(owner, out, depth + 1);
        }
      }
    } else if (!DelHas(inner, u)) {
      candidates.Add(u);
    }
  }
  for (mvkPassport* c : inner) {
    if (!c->HasUsers()) continue;
    for (mvkPassport* u : DelMembers(c->AllUsers())) {
      if (DelHas(inner, u) || candidates.Contains(u)) continue;
      if (u->GetType(false) == kDelListType) {
        for (mvkPassport* lu : DelMembers(u->GetUsers()))
          if (!lu->IsFlag4() && !DelHas(inner, lu)) candidates.Add(lu);
      } else {
        candidates.Add(u);
      }
    }
  }
  const std::vector<mvkPassport*> sorted = candidates.Sorted();
  for (mvkPassport* c : sorted)
    if (!IsHeldByList(sorted, c) && c->IsInProject()) out.push_back(c);
}

bool DeleteTreeAt(mvkPassport* object, int depth) {
  if (!object) return true;
  if (depth > kDelDepthLimit) return false;
  std::vector<mvkPassport*> set = CollectDeletionSet(object);
  bool keepObject = false;
  if (set.size() == 1 && object->IsIndirect()) {
    auto* image = dynamic_cast<mvkImage*>(object);
    keepObject = !object->IsKindOf(1) || (image && image->IsHidden());
  }
  while (!set.empty()) {
    mvkPassport* last = set.back();
    set.pop_back();
    if (!DeleteTreeAt(last, depth + 1)) return false;
    if (keepObject) continue;
    set = CollectDeletionSet(object);
    // A member that is still there was not deleted (its host kept it): going on would never end.
    if (mvkPassport::IsLiveObject(last) && DelHas(set, last)) return false;
  }
  if (keepObject) return true;
  return mvkPassport::DeleteObjectWithDependents(object, true, false);
}

}  // namespace

std::vector<mvkPassport*> CollectDeletionSet(mvkPassport* object) {
  std::vector<mvkPassport*> out;
  CollectInto(object, out, 0);
  return out;
}

bool IsHeldByList(const std::vector<mvkPassport*>& set, mvkPassport* x) {
  for (int depth = 0; x && depth <= kDelDepthLimit; ++depth) {
    mvkPassport* owner = x->GetOwner();
    if (owner && DelHas(set, owner)) return true;
    for (mvkPassport* w : DelMembers(x->GetWorkers()))
      if (!w->IsFlag3() && DelHas(set, w)) return true;
    x = owner;
  }
  return false;
}

bool DeleteObjectTree(mvkPassport* object) { return DeleteTreeAt(object, 0); }

DependentsListing ListDependents(mvkPassport* object) {
  DependentsListing listing;
  if (!object) return listing;
  const std::vector<mvkPassport*> set = CollectDeletionSet(object);
  for (mvkPassport* m : set) {
    if (!m->HasReferent()) continue;
    mvkPassport* referent = m->GetSemantic(false);
    if (referent && referent != m && (referent == object || DelHas(set, referent))) {
      listing.cyclic = m;
      return listing;
    }
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    mvkPassport* m = set[i];
    const std::vector<mvkPassport*> rest(set.begin() + static_cast<std::ptrdiff_t>(i) + 1, set.end());
    const bool again = DelHas(rest, m);
    if (!m->IsIndirect() && !again && !m->IsFlag4()) {
      listing.listed.push_back(m);
    } else if (IsHeldByList(rest, m)) {
      continue;
    } else if (m->IsFlag4() && !again && !m->IsIndirect()) {
      listing.listed.push_back(m);
      listing.blocked = true;
    }
  }
  return listing;
}

bool DeleteWithDependentsNow(mvkPassport* object) {
  if (!object || !object->TestFlag2()) return false;
  if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  const bool deleted = DeleteObjectTree(object);
  if (deleted && kvShell) kvShell->SendAll(velto::broadcast::kManyChanged, 0, 0);
  if (kvShell) kvShell->RestoreCursor();
  return deleted;
}

}  // namespace velto::objman
