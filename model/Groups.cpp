// Groups of objects: member sets, membership checks, build and visibility.
#include "model/Groups.h"

#include "model/AssemblyLeast.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"

#include <algorithm>

using velto::model::detail::Append;
using velto::model::detail::Items;

namespace {

constexpr int kTypeGroup = 127;
constexpr int kTypeBody = 112;
constexpr int kTypeAssembly = 102;

kvstring FullName(mvkPassport* obj) {
  kvstring n;
  obj->GetFullName(n, '.', nullptr);
  return n;
}

template <class T>
void AppendOnce(CommonList<T>& list, T* item) {
  if (list.Contains(item)) return;
  ListNode* saved = list.GetCurrent();
  list.Rewind(-1);
  list.Add(item);
  list.SetCursor(saved);
}

template <class T>
std::vector<T*> ItemsOf(const CommonList<T>& list) {
  std::vector<T*> out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<T*>(n->item));
  return out;
}

// The nearest body that contains obj (up the container chain); null when none.
mvkPassport* BodyOf(mvkPassport* obj) {
  for (mvkPassport* c = obj->GetContainer(); c; c = c->GetContainer())
    if (c->GetType(false) == kTypeBody) return c;
  return nullptr;
}

}  // namespace

group::group() : mvkLocalSystem(kTypeGroup, 2, 1, -1, nullptr, false) {}

namespace {
velto::model::GroupEditor g_groupEditor = nullptr;
}  // namespace

void velto::model::SetGroupEditor(GroupEditor editor) { g_groupEditor = editor; }

bool group::Edit() { return g_groupEditor ? g_groupEditor(this) : mvkLocalSystem::Edit(); }

void group::GetDirectMembers(saList<mvkPassport>& out) {
  mvkPassport* list = GetParameterRaw(0);
  if (!list || list->GetType(false) != 3) return;
  for (int i = 0; i < list->GetParameterCount(); ++i)
    if (mvkPassport* m = list->GetParam(i)) Append(out, m);
}

void group::CollectMembers(saList<mvkPassport>& out, std::vector<const group*>& open) {
  if (std::find(open.begin(), open.end(), this) != open.end()) return;
  open.push_back(this);
  saList<mvkPassport> direct;
  GetDirectMembers(direct);
  for (mvkPassport* m : Items(direct)) {
    if (auto* g = dynamic_cast<group*>(m)) {
      g->CollectMembers(out, open);
      continue;
    }
    if (out.Contains(m)) continue;
    Append(out, m);
    for (mvkPassport* h : Items(m->GetLinked())) Append(out, h);
  }
  open.pop_back();
}

void group::AllMembers(saList<mvkPassport>& out) {
  std::vector<const group*> open;
  CollectMembers(out, open);
}

void group::CollectImages(saList<mvkImage>& out, std::vector<const group*>& open) {
  if (std::find(open.begin(), open.end(), this) != open.end()) return;
  open.push_back(this);
  saList<mvkPassport> direct;
  GetDirectMembers(direct);
  for (mvkPassport* m : Items(direct)) {
    if (auto* g = dynamic_cast<group*>(m)) {
      g->CollectImages(out, open);
      continue;
    }
    mvkImage* image = m->IsKindOf(1) ? m->GetImage() : nullptr;
    if (!image || out.Contains(image)) continue;
    AppendOnce(out, image);
    for (mvkPassport* h : Items(m->GetLinked())) {
      if (auto* hg = dynamic_cast<group*>(h)) {
        hg->CollectImages(out, open);
      } else if (h->IsKindOf(1)) {
        if (mvkImage* hi = h->GetImage()) AppendOnce(out, hi);
      }
    }
  }
  open.pop_back();
}

void group::AllImages(saList<mvkImage>& out) {
  std::vector<const group*> open;
  CollectImages(out, open);
}

bool group::CanHold(mvkPassport* candidate, const saList<mvkPassport>& members, bool report) {
  InfoDesk* desk = report ? GetInfoDesk() : nullptr;
  if (candidate->HasContainerOfType(kTypeBody)) {
    mvkPassport* body = BodyOf(candidate);
    if (!HasContainerOfType(kTypeBody) || BodyOf(this) != body) {
      if (desk) desk->Add(5400, 86, FullName(candidate), body ? FullName(body) : kvstring());
      return false;
    }
  }
  if (candidate->IsStandalone()) {
    if (HasOwnerOfType(kTypeAssembly) && candidate->IsFlag4() && !candidate->IsIndirect()) {
      if (desk) desk->Add(5400, 9, FullName(candidate));
      return false;
    }
    return true;
  }
  for (mvkPassport* c = candidate->GetContainer(); c; c = c->GetContainer()) {
    if (c->GetType(false) == kTypeAssembly) continue;
    if (c == this || members.Contains(c)) return true;
    if (desk) desk->Add(5400, 86, FullName(candidate), FullName(c));
    return false;
  }
  return true;
}

bool group::CheckMembers(bool report) {
  saList<mvkPassport> set;
  AllMembers(set);
  saList<mvkPassport> direct;
  GetDirectMembers(direct);
  for (mvkPassport* m : Items(direct))
    if (!set.Contains(m)) Append(set, m);
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (mvkPassport* obj : Items(set)) {
    const bool bodyKind = catalogue && catalogue->AcceptsType(kTypeBody, obj->GetType(false), obj);
    const bool ownedSystem = obj->IsFlag4() && obj->GetOwner() && set.Contains(obj->GetOwner());
    if (bodyKind || ownedSystem) {
      if (!CanHold(obj, set, report)) return false;
    } else {
      if (report) GetInfoDesk()->Add(5100, 40, FullName(this), FullName(obj));
      return false;
    }
  }
  return true;
}

bool group::IsStandalone() { return mvkPassport::IsStandalone() && CheckMembers(false); }

bool group::Build() {
  InfoDesk* desk = GetInfoDesk();
  saList<mvkPassport> direct;
  GetDirectMembers(direct);
  if (direct.IsEmpty()) {
    desk->Add(5500, 35, FullName(this));
    return false;
  }
  saList<mvkPassport> met;
  bool hostLink = false;
  for (mvkPassport* m : Items(direct)) {
    if (m->IsIndirect()) {
      desk->Add(5500, 32, FullName(this));
      return false;
    }
    if (m->GetType(false) == kTypeAssembly) {
      desk->Add(5500, 33, FullName(this));
      return false;
    }
    if (met.Contains(m) || m == this) {
      desk->Add(5500, 34, FullName(this), FullName(m));
      return false;
    }
    Append(met, m);
    hostLink = hostLink || m->HasHostLink();
    if (auto* g = dynamic_cast<group*>(m)) {
      saList<mvkPassport> inner;
      g->AllMembers(inner);
      for (mvkPassport* x : Items(inner)) {
        if (met.Contains(x)) {
          desk->Add(5500, 34, FullName(this), FullName(x));
          return false;
        }
        Append(met, x);
      }
    }
  }
  if (hostLink && !HasHostLink()) AddFlags(kHostLink);

  // The frame: a node of the group's own, placed at the defining node of the nearest owning system.
  mvkPassport* system = nullptr;
  for (mvkPassport* o = GetOwner(); o; o = o->GetOwner())
    if (o->IsKindOf(2)) {
      system = o;
      break;
    }
  if (!system) return true;
  if (!definingNode) {
    mvkPassport* node = project::MakeObject(109, 4);
    if (!node) return true;  // no node kind in this program: the group sits in its owner's frame
    MarkAnonymous(node, false);
    system->SetChild(node, false);
    system->RegisterWorker(node);
    AddWorker(node);
    if (project* prj = GetCurrentProject()) prj->InsertBefore(this, node);
    definingNode = node;
  }
  if (auto* ls = dynamic_cast<mvkLocalSystem*>(system))
    definingNode->SetParameter(0, ls->GetDefiningNode(), true);
  return true;
}

void group::SetVisible(bool show) {
  saList<mvkImage> images;
  AllImages(images);
  for (mvkImage* image : ItemsOf(images)) {
    if (image->IsFlag4()) continue;
    const bool wasHidden = image->IsHidden();
    image->SetVisible(show);
    if (wasHidden && show && !image->IsHidden() && image->IsVariable()) image->Verify();
  }
  visible = show ? 1 : 0;
}

void group::DrawInView(mvkDisplay& display) {
  if (IsHidden()) return;
  saList<mvkImage> images;
  AllImages(images);
  for (mvkImage* image : ItemsOf(images))
    if (image != this) image->DrawInView(display);
}

namespace velto::model {

void InstallGroupMaker() {
  SetClassMaker("group", [](int, int, int) -> mvkPassport* { return new group; });
}

}  // namespace velto::model
