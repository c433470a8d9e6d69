#include "kit/ObjectTrees.h"

#include "desk/WindowShell.h"
#include "desk/InfoDesk.h"
#include "kit/MagicBox.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "model/Passport.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace {

constexpr int kAssemblyType = 102;
constexpr int kSensorType = 115;
constexpr int kKindStripId = 5002;
constexpr int kTreeIconSize = 16;

HTREEITEM NextItem(HWND tree, UINT how, HTREEITEM from) {
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

// The item's object and whether it has children; false when the item cannot be read.
bool ReadTreeItem(HWND tree, HTREEITEM item, mvkPassport** object, bool* children) {
  TVITEM it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_CHILDREN;
  it.hItem = item;
  if (!item || !SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it))) return false;
  *object = reinterpret_cast<mvkPassport*>(it.lParam);
  if (children) *children = it.cChildren != 0;
  return true;
}

bool IsExpanded(HWND tree, HTREEITEM item) {
  TVITEM it{};
  it.mask = TVIF_HANDLE | TVIF_STATE;
  it.hItem = item;
  it.stateMask = TVIS_EXPANDED;
  return SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) && (it.state & TVIS_EXPANDED);
}

mvkPassport* RootObject(HWND tree) {
  mvkPassport* root = nullptr;
  return ReadTreeItem(tree, NextItem(tree, TVGN_ROOT, nullptr), &root, nullptr) ? root : nullptr;
}

// The tree offers, below an object, what the model's lists give for the kind; kind 8 (no assemblies)
// refuses only at the entry into a list, so the tree shows everything for it.
int TreeKind(int kind) { return kind == 8 ? 0 : kind; }

// Objects the object editor shows as its levels are not offered while they are edited.
bool HeldByEditor(const mvkPassport* object) {
  const auto& holds = GetMagicBoxServices().editorHoldsObject;
  return holds && holds(object);
}

std::list<mvkPassport*> OfferedBelow(mvkPassport* object, int kind, const UnitsFilter* units, int highest) {
  std::list<mvkPassport*> out;
  if (object && (object->GetType(false) == kAssemblyType || !object->GetChildren().IsEmpty()))
    velto::model::ListObjects(out, object, 0, TreeKind(kind), highest, units, 0);
  out.remove_if(HeldByEditor);
  return out;
}

// An item's text: the object's name, and for an object that stands for another one whose referent is
// set, "=" and the referent's dotted name.
kvstring ItemText(mvkPassport* object) {
  kvstring name = object->GetName();
  if (name.IsEmpty()) object->GetFullName(name);
  if (object->HasReferent()) {
    mvkPassport* referent = object->GetSemantic(false);
    if (referent && referent != object) {
      kvstring full;
      referent->GetFullName(full);
      name = name + kvstring("=") + full;
    }
  }
  return name;
}

// The root item's text: the project's file name without its folder in brackets for the root assembly of
// the project ("Untitled" for a project without a file), the bracketed "Untitled" for any other object.
kvstring RootText(mvkPassport* root) {
  kvstring untitled;
  LoadResString(untitled, 8);
  kvstring name;
  project* prj = GetCurrentProject();
  if (prj && root == prj->GetRoot() && !root->GetOwner()) {
    if (manager* m = prj->GetManager()) name = GetFileNameOfPath(m->GetFileName());
  }
  return kvstring("[") + (name.IsEmpty() ? untitled : name) + kvstring("]");
}

// The root assembly of a main project shows image 0; in a subproject it shows its own picture.
bool IsMainRoot(mvkPassport* object) {
  project* prj = GetCurrentProject();
  if (!prj || object != prj->GetRoot() || object->GetOwner()) return false;
  manager* m = prj->GetManager();
  return !m || m->GetCurrentSubproject() == nullptr;
}

HTREEITEM InsertItem(HWND tree, HTREEITEM parent, mvkPassport* object, const kvstring& label, int image, bool branch) {
  std::string text(label.c_str());
  TVINSERTSTRUCT in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  in.item.pszText = text.data();
  in.item.lParam = reinterpret_cast<LPARAM>(object);
  in.item.iImage = image;
  in.item.iSelectedImage = in.item.iImage;
  in.item.cChildren = branch ? 1 : 0;
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

HTREEITEM InsertObject(HWND tree, HTREEITEM parent, mvkPassport* object, bool branch) {
  return InsertItem(tree, parent, object, ItemText(object), GetObjectIconIndex(object), branch);
}

}  // namespace

std::vector<std::uint32_t> KindPicturePixels(int type) {
  std::vector<std::uint32_t> out;
  HINSTANCE module = kvShell ? kvShell->GetResources() : nullptr;
  HBITMAP strip = module ? LoadBitmap(module, MAKEINTRESOURCE(kKindStripId)) : nullptr;
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  const bool read = strip && platform::GetBitmapPixels(strip, &w, &h, &pixels) && h > 0 && w >= h;
  if (strip) DeleteObject(strip);
  const int cell = GetKindIconIndex(type);
  if (!read || cell < 0 || cell >= w / h) return out;
  // The kind's square cell of the strip, scaled to 16 x 16.
  out.reserve(static_cast<std::size_t>(kTreeIconSize * kTreeIconSize));
  for (int y = 0; y < kTreeIconSize; ++y)
    for (int x = 0; x < kTreeIconSize; ++x) {
      const int sx = cell * h + x * h / kTreeIconSize, sy = y * h / kTreeIconSize;
      const std::uint32_t p = pixels[static_cast<std::size_t>(sy * w + sx)];
      out.push_back((p & 0xFFFFFFu) == 0xC0C0C0u ? 0u : (p | 0xFF000000u));  // the strip's grey is clear
    }
  return out;
}

// ---------------------------------------------------------------------------------------------------

bool TreeView::PassesFilterKind(mvkPassport* object, int kind) {
  if (!object) return false;
  switch (kind) {
    case 0:
      return true;
    case 8:
      return object->GetType(false) != kAssemblyType;
    case 16: {
      mvkPassport* target = object->Dereference();
      if (!target || !dynamic_cast<mvkBaseVariable*>(target)) return false;
      return target->GetType(false) == kSensorType || !target->IsConstant();
    }
    default: {
      const mvkObjectStruct* catalogue = GetObjectStruct();
      return catalogue && catalogue->IsCompatible(kind, object->GetType(false), object);
    }
  }
}

mvkPassport* TreeView::ObjectOf(HWND tree, HTREEITEM item) {
  mvkPassport* object = nullptr;
  return ReadTreeItem(tree, item, &object, nullptr) ? object : nullptr;
}

void TreeView::FillObjectTreeBranch(HWND tree, HTREEITEM parent, mvkPassport* object, int kind, const UnitsFilter* units,
                                    int highest) {
  for (mvkPassport* o : OfferedBelow(object, kind, units, highest))
    InsertObject(tree, parent, o, !OfferedBelow(o, kind, units, highest).empty());
}

HTREEITEM TreeView::FillObjectTree(HWND tree, mvkPassport* root, int kind, const UnitsFilter* units, int highest) {
  SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  if (!root) return nullptr;
  HTREEITEM top = InsertItem(tree, TVI_ROOT, root, RootText(root), IsMainRoot(root) ? 0 : GetObjectIconIndex(root), true);
  FillObjectTreeBranch(tree, top, root, kind, units, highest);
  // Opened as a branch already built: the handlers leave the root's opening alone.
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  return top;
}

bool TreeView::ExpandObject(HWND tree, const NMTREEVIEW* nm, int kind, const UnitsFilter* units, int highest) {
  if (!nm || !NextItem(tree, TVGN_ROOT, nullptr)) return false;
  if ((nm->action & 0x3) != TVE_EXPAND || (nm->itemNew.state & TVIS_EXPANDED)) return false;
  auto* object = reinterpret_cast<mvkPassport*>(nm->itemNew.lParam);
  mvkPassport* root = RootObject(tree);
  if (!object || !root || object == root) return false;
  FillObjectTreeBranch(tree, nm->itemNew.hItem, object, kind, units, highest);
  return true;
}

bool TreeView::CollapseIfOtherRoot(HWND tree, const NMTREEVIEW* nm) {
  if (!nm || (nm->action & 0x3) != TVE_COLLAPSE) return true;
  if (reinterpret_cast<mvkPassport*>(nm->itemNew.lParam) == RootObject(tree)) return true;
  SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(nm->itemNew.hItem));
  return false;
}

bool TreeView::AddSelectedToList(HWND tree, HWND list, int kind) {
  HTREEITEM item = NextItem(tree, TVGN_CARET, nullptr);
  mvkPassport* object = nullptr;
  bool children = false;
  if (!item || !ReadTreeItem(tree, item, &object, &children)) return false;
  if (!object || children) return true;
  if (!PassesFilterKind(object, kind)) return false;
  return ListView::AddObject(list, object);
}

void TreeView::AddSelectedTreeToList(HWND tree, HWND list, int kind, bool skipMarked, bool wholeBranch) {
  HTREEITEM item = NextItem(tree, TVGN_CARET, nullptr);
  mvkPassport* object = nullptr;
  bool children = false;
  if (!item || !ReadTreeItem(tree, item, &object, &children) || !object) return;
  if (kind == 8) {
    if (object->GetType(false) != kAssemblyType) ListView::AddObject(list, object);
    return;
  }
  if (!children) {
    if (PassesFilterKind(object, kind) && !(skipMarked && object->IsFlag4())) ListView::AddObject(list, object);
    return;
  }
  if (!wholeBranch) return;
  saList<mvkPassport> candidates;
  if (auto* a = dynamic_cast<assembly*>(object)) {
    // What the assembly's filter admits, then what passes the filter kind (the collection's own kind 16
    // takes sensors only).
    saList<mvkPassport> admitted;
    CollectAssemblyObjects(a, kind == 16 ? 0 : kind, admitted, false);
    admitted.Rewind(1);
    for (mvkPassport* o; (o = admitted.Next()) != nullptr;)
      if (PassesFilterKind(o, kind)) candidates.AppendAtEnd(o);
  } else {
    saList<mvkPassport> children = object->GetChildren();
    for (mvkPassport* o; (o = children.Next()) != nullptr;)
      if (!o->IsFlag3() && !o->IsIndirect() && PassesFilterKind(o, kind)) candidates.AppendAtEnd(o);
  }
  candidates.Rewind(1);
  for (mvkPassport* o; (o = candidates.Next()) != nullptr;)
    if (!(skipMarked && o->IsFlag4())) ListView::AddObject(list, o);
}

HTREEITEM TreeView::FindObjectItem(HWND tree, mvkPassport* object, bool collapseAgain) {
  HTREEITEM root = NextItem(tree, TVGN_ROOT, nullptr);
  if (!root) return nullptr;
  if (ObjectOf(tree, root) == object) return root;
  const bool shown = IsWindowVisible(tree);
  if (shown) ShowWindow(tree, SW_HIDE);
  HTREEITEM found = FindObjectItemBelow(tree, NextItem(tree, TVGN_CHILD, root), object, collapseAgain);
  if (shown) ShowWindow(tree, SW_SHOW);
  return found;
}

HTREEITEM TreeView::FindObjectItemBelow(HWND tree, HTREEITEM first, mvkPassport* object, bool collapseAgain) {
  for (HTREEITEM item = first; item; item = NextItem(tree, TVGN_NEXT, item)) {
    mvkPassport* o = nullptr;
    bool children = false;
    if (!ReadTreeItem(tree, item, &o, &children)) continue;
    if (o == object) return item;
    if (!children) continue;
    const bool wasOpen = IsExpanded(tree, item);
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    if (HTREEITEM hit = FindObjectItemBelow(tree, NextItem(tree, TVGN_CHILD, item), object, collapseAgain)) return hit;
    if (!wasOpen && collapseAgain)
      SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(item));
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------

mvkPassport* ListView::ObjectAt(HWND list, int i) {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = i;
  return list && SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) ? reinterpret_cast<mvkPassport*>(it.lParam)
                                                                                    : nullptr;
}

bool ListView::AddObject(HWND list, mvkPassport* object) {
  if (!list || !object) return false;
  LVFINDINFO find{LVFI_PARAM, nullptr, reinterpret_cast<LPARAM>(object), {}, 0};
  if (SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)) >= 0) return false;
  kvstring name;
  object->GetFullName(name);
  std::string text(name.c_str());
  LVITEM it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  it.iItem = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  it.pszText = text.data();
  it.iImage = GetObjectIconIndex(object);
  it.lParam = reinterpret_cast<LPARAM>(object);
  const auto at = SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
  if (at < 0) return false;
  SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(at), TRUE);
  return true;
}

std::vector<mvkPassport*> LinkedObjectsShown(mvkPassport* object) {
  constexpr int kListElementType = 306;
  constexpr int kMemberReferenceType = 138;
  std::vector<mvkPassport*> shown;
  if (!object) return shown;
  const saList<mvkPassport> linked = object->GetLinked();
  for (const ListNode* n = linked.GetHeadNode(); n; n = n->next) {
    auto* o = static_cast<mvkPassport*>(n->item);
    if (!o) continue;
    const int t = o->GetType(false);
    if (t == kListElementType || t == kMemberReferenceType) shown.push_back(o);
    else if (!o->IsFlag3() && !o->IsIndirect() && (!o->IsFlag4() || o->TestFlag2())) shown.push_back(o);
  }
  return shown;
}

void FillLinkedObjectsList(HWND list, mvkPassport* object) {
  if (!list) return;
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  for (mvkPassport* o : LinkedObjectsShown(object)) ListView::AddObject(list, o);
}

void ListView::DeleteSelected(HWND list) {
  const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = count - 1; i >= 0; --i) {
    const auto at = SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i - 1), LVNI_SELECTED);
    if (at >= 0) SendMessage(list, LVM_DELETEITEM, static_cast<WPARAM>(at), 0);
  }
}

void ListView::MakeObjectColumn(HWND list) {
  RECT r{};
  GetClientRect(list, &r);
  LVCOLUMN column{LVCF_WIDTH, LVCFMT_LEFT, std::max(40, static_cast<int>(r.right - r.left) - 4), nullptr, 0, 0};
  SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
}
