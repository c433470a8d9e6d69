// The program's list templates.
//
// CommonList<T> is a handle on a doubly linked list of T* with a cursor. The nodes live in a body
// (ListBody) that several handles may share: copying a handle costs one counter increment, and a change
// made through one handle, the cursor included, is seen through all of them. The body dies with its last
// handle. A new list makes its body only when it is first filled or shared (GetBody): a model object
// has several lists, and most of them stay empty for its whole life. A list holds pointers only: it never creates, copies or deletes its items, and removing a node
// leaves the item alive.
//
// Derived templates differ only in how Insert places a new item:
//   saList<T>      after the cursor (insert mode 0) or before it (any other mode);
//   saSortList<T>  in order (the item type's comparison, see ListItemTraits);
//   saStack<T>     at the front.
//
// Walking a list: a newly shared handle starts the shared cursor on the first node, so
//     saList<X> l = GetList(someList);
//     for (X* x; (x = l.Next()) != nullptr;) ...
// visits every item once and leaves the list ready for another pass. Code that walks a list it did
// not take a fresh handle on rewinds it first (Rewind(1)) and saves/restores the cursor of its caller
// (GetCurrent/SetCursor) when it must not disturb it.
//
// Item identity and order (ListItemTraits<T>):
//   IsSame(a, b)   used by Contains, Find and RemoveItem; pointer equality unless specialised.
//   Compare(a, b)  used by saSortList::Insert (an item goes before the first item e with
//                  Compare(e, item) > 0). By default: a->Compare(b) when T has it; else
//                  ComparePassports(a, b) when T has IsSame and IsLess; else *a < *b.
//
// Model objects plug in from the passport header, right after the definition of mvkPassport:
//     template <> struct ListItemTraits<mvkPassport> {
//       static bool IsSame(mvkPassport* a, mvkPassport* b) { return a->IsSame(b); }   // virtual identity test
//       static int Compare(mvkPassport* a, mvkPassport* b) { return ComparePassports(a, b); }
//     };
// so that saList<mvkPassport> looks objects up through the virtual IsSame and saSortList<mvkPassport>
// keeps ascending object numbers (IsLess), a new object going before those with an equal number. Lists of
// classes derived from mvkPassport compare pointers, as every other item type does. The default IsSame
// needs a complete item type, so a lookup in a list of model objects cannot silently miss the
// specialisation in a file that only declared the class.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "model/PointerTable.h"

// One entry of a list. The item is kept untyped; the handle's template gives it its type back.
struct ListNode {
  void* item = nullptr;
  ListNode* next = nullptr;  // null at the last node
  ListNode* prev = nullptr;  // null at the first node
};

// Where the items of a long list are: for each item its number of nodes and, while that is known, the
// first node holding it. Built when a lookup first meets a list of kListIndexFrom nodes or more and kept
// up to date from then on, so that lookups and removals in long lists (the project's objects, the
// children of an assembly) take constant time. It relies on the identity test being pointer equality,
// which it is for every item type the program lists.
struct ListIndexEntry {
  ListNode* node = nullptr;  // null while the item is held by several nodes (or not yet known)
  std::int32_t count = 0;
};
using ListIndex = PointerTable<ListIndexEntry>;
inline constexpr std::int32_t kListIndexFrom = 32;

// The order of a list's nodes as numbers: a key per node, rising from the first node to the last, made
// when the order is first asked for (CommonList::OrderOf) and kept up to date from then on, so that
// telling which of two nodes comes first takes constant time. A node linked between two others takes a
// key between theirs; where they leave no room, the keys of the node's neighbourhood are spread again
// over a range of keys sparse enough (the smallest aligned range, doubling, whose nodes are few for its
// width), which keeps a long series of insertions at one place cheap. `spreads` counts those: keys
// compared before a spread may be compared after it only when it is unchanged.
struct ListOrder {
  PointerTable<std::uint64_t> keys;  // by node
  std::uint32_t spreads = 0;
};

// The shared part of one list.
struct ListBody {
  ListNode* first = nullptr;    // null when empty
  ListNode* last = nullptr;     // null when empty
  ListNode* current = nullptr;  // the cursor; null: no current node
  std::int32_t count = 0;       // number of nodes
  std::int32_t sorted = 1;      // 1 in a new body and after a sorted list was filled from a chain;
                                // 0 after any insertion at the cursor (Add, InsertAtCursor)
  std::int32_t shares = 0;      // handles on this body beyond the first
  ListIndex* index = nullptr;   // where the items are, for long lists (see ListIndex)
  ListOrder* order = nullptr;   // the nodes' order keys, once asked for (see ListOrder)
  std::uint32_t changes = 0;    // counts the nodes linked and unlinked: a view kept of the list's items
                                // is still good while it is unchanged
};

// The six body fields, as GetState reports them.
struct ListState {
  ListNode* first = nullptr;
  ListNode* last = nullptr;
  ListNode* current = nullptr;
  std::int32_t count = 0;
  std::int32_t sorted = 0;
  std::int32_t shares = 0;
};

// 0 when a is the same object as b, -1 when a is ordered before b, else 1 (so an equal key counts as
// greater, and a sorted insertion puts a new item before the ones with an equal key).
template <class P>
int ComparePassports(P* a, P* b) {
  if (a->IsSame(b)) return 0;
  if (a->IsLess(b)) return -1;
  return 1;
}

namespace list_detail {
template <class T>
concept HasCompare = requires(T* a, T* b) {
  { a->Compare(b) } -> std::convertible_to<int>;
};
template <class T>
concept HasSameAndLess = requires(T* a, T* b) {
  { a->IsSame(b) } -> std::convertible_to<bool>;
  { a->IsLess(b) } -> std::convertible_to<bool>;
};
template <class T>
concept HasLess = requires(const T& a, const T& b) {
  { a < b } -> std::convertible_to<bool>;
};
template <class>
inline constexpr bool kNoOrder = false;
}  // namespace list_detail

template <class T>
struct ListItemTraits {
  static bool IsSame(T* a, T* b) {
    static_assert(sizeof(T) > 0, "list lookups need the complete item type");
    return a == b;
  }
  static int Compare(T* a, T* b) {
    if constexpr (list_detail::HasCompare<T>) {
      return a->Compare(b);
    } else if constexpr (list_detail::HasSameAndLess<T>) {
      return ComparePassports(a, b);
    } else if constexpr (list_detail::HasLess<T>) {
      return *a < *b ? -1 : (*b < *a ? 1 : 0);
    } else {
      static_assert(list_detail::kNoOrder<T>, "a sorted list needs an order of its items: specialise ListItemTraits");
      return 0;
    }
  }
};

template <class T>
class CommonList {
 public:
  // With no body, a new empty list. With a body, a further handle on it: the shared cursor is put on
  // its first node.
  CommonList() { Share(nullptr); }
  explicit CommonList(ListBody* shared) { Share(shared); }
  // A copy shares the body (and puts the shared cursor on the first node).
  CommonList(const CommonList& other) { Share(other.GetBody()); }
  // Shares the other list's body; the cursor is not touched.
  CommonList& operator=(const CommonList& other) {
    Assign(other);
    return *this;
  }

  // --- Virtual operations, in their slot order ---

  // Places a new node for the item, as the derived template defines; returns the item.
  virtual T* Insert(T* item) = 0;

  // Unlinks the node under the cursor and moves the cursor to the following node (none after the
  // last). Returns the item, also put in out; with no cursor returns null and leaves out alone.
  virtual T* RemoveCurrent(T*& out) {
    ListNode* node = listBody ? listBody->current : nullptr;
    if (!node) return nullptr;
    out = ItemOf(node);
    listBody->current = node->next;
    Unlink(node);
    return out;
  }

  virtual bool IsEmpty() const { return !listBody || listBody->count == 0; }
  virtual int GetCount() const { return listBody ? listBody->count : 0; }
  // The body, made now when the list has none yet.
  virtual ListBody* GetBody() const { return Body(); }

  virtual void GetState(ListState& out) const {
    if (!listBody) {
      out = ListState{};
      out.sorted = 1;
      return;
    }
    out.first = listBody->first;
    out.last = listBody->last;
    out.current = listBody->current;
    out.count = listBody->count;
    out.sorted = listBody->sorted;
    out.shares = listBody->shares;
  }

  // 1: cursor on the first node; -1: on the last node; 0: no cursor; other values: nothing.
  virtual void Rewind(int where) {
    if (!listBody) return;
    if (where == 1)
      listBody->current = listBody->first;
    else if (where == -1)
      listBody->current = listBody->last;
    else if (where == 0)
      listBody->current = nullptr;
  }

  // Removes every node; the items stay alive. Afterwards the list is empty and has no cursor.
  virtual void Clear() {
    if (!listBody) return;
    ListNode* node = listBody->first;
    while (node) {
      ListNode* next = node->next;
      delete node;
      node = next;
    }
    listBody->first = listBody->last = listBody->current = nullptr;
    listBody->count = 0;
    ++listBody->changes;
    delete listBody->index;
    listBody->index = nullptr;
    delete listBody->order;
    listBody->order = nullptr;
  }

  // True when both handles share one body, or when both lists hold the same pointers in the same order.
  // The cursors are not touched.
  virtual bool IsEqual(const CommonList<T>& other) const {
    const ListBody* ob = other.listBody;
    if (ob == listBody) return true;
    // A list is not equal to a longer one that merely starts with the same items.
    if (other.GetCount() != GetCount()) return false;
    for (const ListNode *n = GetHeadNode(), *o = other.GetHeadNode(); n; n = n->next, o = o->next)
      if (!o || n->item != o->item) return false;
    return true;
  }

  virtual ~CommonList() { Release(); }

  virtual ListNode* GetCurrent() const { return listBody ? listBody->current : nullptr; }

  // Puts the cursor on node (null clears it); a node that is no longer in the list leaves no cursor.
  // Returns the cursor.
  virtual ListNode* SetCursor(ListNode* node) {
    if (!listBody) return nullptr;
    if (node && (node == listBody->first || node == listBody->last)) return listBody->current = node;
    ListNode* n = listBody->first;
    while (node && n && n != node) n = n->next;
    listBody->current = node ? n : nullptr;
    return listBody->current;
  }

  // --- Handles ---

  // Releases this handle's body (as the destructor does) and shares the other's. A list assigned to
  // itself, or to a handle on its own body, stays as it is.
  void Assign(const CommonList<T>& other) {
    ListBody* ob = other.GetBody();
    if (ob == listBody) return;
    Release();
    listBody = ob;
    ++listBody->shares;
  }

  // --- Cursor movement (the list itself does not change) ---

  // The item under the cursor, moving the cursor on to the next node. With no cursor: null, and the
  // cursor goes to the first node.
  T* Next() {
    if (!listBody) return nullptr;
    ListNode* node = listBody->current;
    if (!node) {
      listBody->current = listBody->first;
      return nullptr;
    }
    listBody->current = node->next;
    return ItemOf(node);
  }

  // The mirror image of Next.
  T* Prev() {
    if (!listBody) return nullptr;
    ListNode* node = listBody->current;
    if (!node) {
      listBody->current = listBody->last;
      return nullptr;
    }
    listBody->current = node->prev;
    return ItemOf(node);
  }

  T* Current() const { return listBody && listBody->current ? ItemOf(listBody->current) : nullptr; }

  // The item n nodes after the cursor (n > 0), before it (n < 0) or under it (n == 0); null when
  // there is no cursor or the walk runs off the list. The cursor stays.
  T* Skip(int n) const {
    if (!listBody) return nullptr;
    const ListNode* node = listBody->current;
    for (; node && n > 0; --n) node = node->next;
    for (; node && n < 0; ++n) node = node->prev;
    return node ? ItemOf(node) : nullptr;
  }

  ListNode* GetHeadNode() const { return listBody ? listBody->first : nullptr; }

  // --- Insertion ---

  // A new node after the cursor, or at the front when there is no cursor; it becomes the cursor.
  void Add(T* item) {
    Body();
    ListNode* node = NewNode(item);
    ListNode* at = listBody->current;
    if (at) {
      node->prev = at;
      node->next = at->next;
      if (at->next)
        at->next->prev = node;
      else
        listBody->last = node;
      at->next = node;
    } else {
      node->next = listBody->first;
      if (listBody->first)
        listBody->first->prev = node;
      else
        listBody->last = node;
      listBody->first = node;
    }
    listBody->current = node;
    ++listBody->count;
    ++listBody->changes;
    listBody->sorted = 0;
    IndexLinked(node);
    OrderLinked(node);
  }

  // A new node at the end; the cursor stays where it was.
  void AppendAtEnd(T* item) {
    LinkBefore(NewNode(item), nullptr);
    listBody->sorted = 0;
  }

  // A new node before the cursor, or at the end when there is no cursor; it becomes the cursor.
  void InsertAtCursor(T* item) {
    Body();
    ListNode* node = NewNode(item);
    LinkBefore(node, listBody->current);
    listBody->current = node;
    listBody->sorted = 0;
  }

  // Links an existing node before `before` (at the end when it is null). Cursor and sorted flag stay.
  void LinkBefore(ListNode* node, ListNode* before) {
    Body();
    node->next = before;
    if (before) {
      node->prev = before->prev;
      if (before->prev)
        before->prev->next = node;
      else
        listBody->first = node;
      before->prev = node;
    } else {
      node->prev = listBody->last;
      if (listBody->last)
        listBody->last->next = node;
      else
        listBody->first = node;
      listBody->last = node;
    }
    ++listBody->count;
    ++listBody->changes;
    IndexLinked(node);
    OrderLinked(node);
  }

  // Inserts the item of node and of every node after it. The items are taken first, so a chain of this
  // very list is added once, whatever Insert does to the links.
  void AddChain(ListNode* node) {
    std::vector<T*> items;
    for (; node; node = node->next) items.push_back(ItemOf(node));
    for (T* item : items) Insert(item);
  }

  // Inserts every item of other, from its first node to its last (its cursor is not used), with the
  // cursor on the last node; then the cursor goes back where it was. With saList's mode 0 this appends
  // other in its order. Adding a list to itself adds each of its items once.
  void AddList(const CommonList<T>& other) {
    const ListBody* ob = other.listBody;
    if (!ob || ob->count == 0) return;
    Body();
    ListNode* saved = listBody->current;
    listBody->current = listBody->last;
    if (ob == listBody) {
      std::vector<T*> items;
      for (ListNode* n = ob->first; n; n = n->next) items.push_back(ItemOf(n));
      for (T* item : items) Insert(item);
    } else {
      for (ListNode* n = ob->first; n; n = n->next) Insert(ItemOf(n));
    }
    listBody->current = saved;
  }

  // --- Removal and search ---

  // Removes the first node holding item (ListItemTraits<T>::IsSame); nothing when there is none. The
  // cursor stays, or moves to the following node when it was on the removed one. Returns item.
  T* RemoveItem(T* item) {
    ListNode* node = FindNode(item);
    if (node) {
      if (listBody->current == node) listBody->current = node->next;
      Unlink(node);
    }
    return item;
  }

  // True when the list holds item (ListItemTraits<T>::IsSame); the cursor stays.
  bool Contains(T* item) const { return FindNode(item) != nullptr; }

  // The first node holding item (ListItemTraits<T>::IsSame), null when there is none; the cursor stays.
  // The node stays good until the list next changes.
  ListNode* NodeOf(T* item) const { return FindNode(item); }

  // As Contains, leaving the cursor on the node found, or no cursor when there is none.
  bool Find(T* item) {
    if (!listBody) return false;
    listBody->current = FindNode(item);
    return listBody->current != nullptr;
  }

  // --- Order ---

  // The order key of a node of this list: of two nodes, the one with the smaller key comes first. Keys
  // stay good while OrderSpreads is unchanged (nodes linked and unlinked in the meantime leave the
  // others' keys alone). The first call numbers the nodes; from then on the list keeps the keys.
  std::uint64_t OrderOf(const ListNode* node) const {
    Body();
    if (!listBody->order) BuildOrder();
    const std::uint64_t* key = listBody->order->keys.Find(node);
    return key ? *key : 0;
  }
  std::uint32_t OrderSpreads() const { return listBody && listBody->order ? listBody->order->spreads : 0; }

 protected:
  static void InitListBody(ListBody* body) { *body = ListBody{}; }

  // Frees every node, from the first on, and then the body. The items are not touched.
  static void DeleteListBody(ListBody* body) {
    delete body->index;
    delete body->order;
    ListNode* node = body->first;
    while (node) {
      ListNode* next = node->next;
      delete node;
      node = next;
    }
    delete body;
  }

  static T* ItemOf(const ListNode* node) { return static_cast<T*>(node->item); }

  // A node for item, not yet linked.
  static ListNode* NewNode(T* item) {
    ListNode* node = new ListNode;
    node->item = const_cast<std::remove_cv_t<T>*>(item);
    return node;
  }

  // The body, made when the list has none yet.
  ListBody* Body() const {
    if (!listBody) {
      listBody = new ListBody;
      InitListBody(listBody);
    }
    return listBody;
  }

  // Null while the list is new and has been neither filled nor shared.
  mutable ListBody* listBody = nullptr;

 private:
  void Share(ListBody* shared) {
    if (shared) {
      listBody = shared;
      ++listBody->shares;
      listBody->current = listBody->first;
    }
  }

  void Release() {
    if (!listBody) return;
    if (listBody->shares > 0)
      --listBody->shares;
    else
      DeleteListBody(listBody);
    listBody = nullptr;
  }

  ListNode* FindNode(T* item) const {
    if (!listBody) return nullptr;
    if (!listBody->index && listBody->count >= kListIndexFrom) BuildIndex();
    if (ListIndex* index = listBody->index) {
      ListIndexEntry* e = index->Find(item);
      if (!e) return nullptr;
      if (e->node) return e->node;
      for (ListNode* n = listBody->first; n; n = n->next)
        if (n->item == item) {
          if (e->count == 1) e->node = n;
          return n;
        }
      return nullptr;
    }
    for (ListNode* n = listBody->first; n; n = n->next)
      if (ListItemTraits<T>::IsSame(ItemOf(n), item)) return n;
    return nullptr;
  }

  void BuildIndex() const {
    auto* index = new ListIndex(static_cast<std::size_t>(listBody->count));
    for (ListNode* n = listBody->first; n; n = n->next) {
      ListIndexEntry& e = index->Insert(n->item);
      e.node = e.count++ == 0 ? n : nullptr;
    }
    listBody->index = index;
  }
  void IndexLinked(ListNode* node) {
    ListIndex* index = listBody->index;
    if (!index) return;
    ListIndexEntry& e = index->Insert(node->item);
    // A second node of the item leaves its first node to be found by a walk (the walk keeps the order).
    e.node = e.count++ == 0 ? node : nullptr;
  }
  void IndexUnlinked(ListNode* node) {
    ListIndex* index = listBody->index;
    if (!index) return;
    ListIndexEntry* e = index->Find(node->item);
    if (!e) return;
    if (--e->count <= 0)
      index->Erase(node->item);
    else
      e->node = nullptr;
  }

  // Keys go from 1 up to kOrderTop - 1; 0 and kOrderTop stand for the ends. Nodes added at the end are
  // kOrderStride apart.
  static constexpr std::uint64_t kOrderTop = ~std::uint64_t{0};
  static constexpr std::uint64_t kOrderStride = std::uint64_t{1} << 32;

  void BuildOrder() const {
    auto* order = new ListOrder;
    const std::uint64_t n = static_cast<std::uint64_t>(listBody->count);
    const std::uint64_t stride = n + 1 < kOrderTop / kOrderStride ? kOrderStride : kOrderTop / (n + 1);
    std::uint64_t key = 0;
    for (ListNode* node = listBody->first; node; node = node->next) order->keys.Insert(node) = key += stride;
    listBody->order = order;
  }
  void OrderLinked(ListNode* node) {
    ListOrder* order = listBody->order;
    if (!order) return;
    const std::uint64_t lo = node->prev ? *order->keys.Find(node->prev) : 0;
    const std::uint64_t hi = node->next ? *order->keys.Find(node->next) : kOrderTop;
    if (hi - lo >= 2) {
      const std::uint64_t half = (hi - lo) / 2;
      order->keys.Insert(node) = lo + (node->next || half < kOrderStride ? half : kOrderStride);
      return;
    }
    SpreadOrder(node);
  }
  // Gives node (just linked, without a key) and its neighbours new keys: over the smallest range of keys
  // around the node's place, aligned to its width, that holds few enough nodes (at most (4/3)^level for a
  // width of 2^level), spread evenly; over all keys when no such range is found.
  void SpreadOrder(ListNode* node) {
    ListOrder* order = listBody->order;
    ++order->spreads;
    auto keyOf = [order](const ListNode* n) { return *order->keys.Find(n); };
    const std::uint64_t anchor = node->prev ? keyOf(node->prev) : keyOf(node->next);
    ListNode* left = node;
    ListNode* right = node;
    std::uint64_t count = 1;
    double allowed = 1.0;
    for (int level = 1; level < 64; ++level) {
      allowed *= 4.0 / 3.0;
      const std::uint64_t width = std::uint64_t{1} << level;
      const std::uint64_t lo = anchor & ~(width - 1);
      const std::uint64_t hi = lo + (width - 1);
      while (left->prev && keyOf(left->prev) >= lo && keyOf(left->prev) <= hi) left = left->prev, ++count;
      while (right->next && keyOf(right->next) >= lo && keyOf(right->next) <= hi) right = right->next, ++count;
      if (static_cast<double>(count) <= allowed && count + 1 < width) {
        const std::uint64_t base = lo == 0 ? 1 : lo;  // 0 stands for the front
        const std::uint64_t gap = (hi - base) / count;
        std::uint64_t key = base;
        for (ListNode* n = left;; n = n->next) {
          order->keys.Insert(n) = key;
          key += gap;
          if (n == right) break;
        }
        return;
      }
    }
    const std::uint32_t spreads = order->spreads;
    delete order;
    listBody->order = nullptr;
    BuildOrder();
    listBody->order->spreads = spreads;
  }

  // Unlinks and frees a node; the cursor is the caller's business.
  void Unlink(ListNode* node) {
    IndexUnlinked(node);
    if (listBody->order) listBody->order->keys.Erase(node);
    if (node->prev)
      node->prev->next = node->next;
    else
      listBody->first = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      listBody->last = node->prev;
    delete node;
    --listBody->count;
    ++listBody->changes;
  }
};

// The general list: Insert puts the item after the cursor (insertMode 0, the usual choice) or before it
// (any other mode); the new node becomes the cursor.
template <class T>
class saList : public CommonList<T> {
 public:
  saList() = default;
  explicit saList(ListBody* shared, int mode = 0) : CommonList<T>(shared), insertMode(mode) {}
  // A handle sharing other's body; the shared cursor is put on the first node.
  saList(const CommonList<T>& other, int mode = 0) : CommonList<T>(other.GetBody()), insertMode(mode) {}
  // A copy shares the body too (the shared cursor goes to the first node) and keeps the insert mode.
  saList(const saList& other) = default;
  // Assignment shares the other's body; this handle keeps its insert mode.
  saList& operator=(const CommonList<T>& other) {
    this->Assign(other);
    return *this;
  }
  saList& operator=(const saList& other) {
    this->Assign(other);
    return *this;
  }

  T* Insert(T* item) override {
    if (insertMode == 0)
      this->Add(item);
    else
      this->InsertAtCursor(item);
    return item;
  }

  int insertMode = 0;
};

// A list kept in order: a new item goes before the first item e with ListItemTraits<T>::Compare(e, item)
// > 0, or at the end; the cursor is not moved.
template <class T>
class saSortList : public CommonList<T> {
 public:
  // A new list, filled with the items of chain (and of the nodes after it) when one is given.
  saSortList() = default;
  explicit saSortList(ListNode* chain) : CommonList<T>() {
    if (chain) this->AddChain(chain);
    this->Body()->sorted = 1;
  }
  // A handle sharing other's body; the shared cursor is put on the first node.
  explicit saSortList(const CommonList<T>& other) : CommonList<T>(other.GetBody()) {}
  saSortList(const saSortList& other) = default;
  saSortList& operator=(const saSortList& other) {
    this->Assign(other);
    return *this;
  }

  T* Insert(T* item) override {
    ListNode* e = this->GetHeadNode();
    while (e && ListItemTraits<T>::Compare(this->ItemOf(e), item) <= 0) e = e->next;
    this->LinkBefore(this->NewNode(item), e);
    return item;
  }
};

// A stack: Insert puts the item at the front and makes it the cursor.
template <class T>
class saStack : public CommonList<T> {
 public:
  saStack() = default;
  explicit saStack(ListBody* shared) : CommonList<T>(shared) {}
  explicit saStack(const CommonList<T>& other) : CommonList<T>(other.GetBody()) {}
  saStack(const saStack& other) = default;
  saStack& operator=(const saStack& other) {
    this->Assign(other);
    return *this;
  }

  T* Insert(T* item) override {
    ListNode* node = this->NewNode(item);
    this->LinkBefore(node, this->GetHeadNode());
    this->listBody->current = node;
    return item;
  }
};

// A handle on list's body, returned by value: the usual way to walk a list (of model objects, the
// project's object list among them) from its first node.
template <class T>
saList<T> GetList(const CommonList<T>& list) {
  return saList<T>(list);
}
