// Rings of named nodes: the lists in which the shell keeps its child-window kinds and other windows
// their pens, illustrations and benches. A list is two words, its first and its last node (both null
// when it is empty); the last node links to the first. A list owns its nodes only in DeleteAll; every
// other operation leaves their lifetime to the caller.
#pragma once

#include "kvcore/kvstring.h"

// A node, found by its exact name; derived classes carry their own data.
class listElement {
 public:
  virtual ~listElement() = default;
  listElement* next = nullptr;
  kvstring name;
};

class listElementList {
 public:
  listElement* first = nullptr;
  listElement* last = nullptr;

  // The node becomes the first one (a null node is ignored).
  void Prepend(listElement* node);
  // The first node, from the first one around the ring, whose name equals the text (case-sensitive);
  // null for none.
  listElement* FindByName(const kvstring& name) const;
  int Count() const;
  // Takes the node found as FindByName finds it out of the ring and gives it back (its link cleared,
  // not deleted); null when none has the name.
  listElement* RemoveByName(const kvstring& name);
  // Takes the first node out of the ring into *out (its link cleared). The list must not be empty.
  void PopFront(listElement** out);
  // Takes every node out and deletes it.
  void DeleteAll();
};

// Walks a list from its first node to its last.
class listElementIterator {
 public:
  void Init(const listElementList& list);
  // The next node; null after the last.
  listElement* Next();

 private:
  const listElementList* list_ = nullptr;
  listElement* next_ = nullptr;
};
