#include "desk/NamedLists.h"

void listElementList::Prepend(listElement* node) {
  if (!node) return;
  if (first) {
    node->next = first;
  } else {
    last = node;
  }
  first = node;
  last->next = node;
}

listElement* listElementList::FindByName(const kvstring& name) const {
  for (listElement* node = first; node; node = node->next) {
    if (node->name == name) return node;
    if (node == last) break;
  }
  return nullptr;
}

int listElementList::Count() const {
  int n = 0;
  for (listElement* node = first; node; node = node->next) {
    ++n;
    if (node == last) break;
  }
  return n;
}

listElement* listElementList::RemoveByName(const kvstring& name) {
  listElement* before = last;
  for (listElement* node = first; node; before = node, node = node->next) {
    if (node->name == name) {
      if (node == first && node == last) {
        first = last = nullptr;
      } else {
        before->next = node->next;
        if (node == first) first = node->next;
        if (node == last) last = before;
      }
      node->next = nullptr;
      return node;
    }
    if (node == last) break;
  }
  return nullptr;
}

void listElementList::PopFront(listElement** out) {
  listElement* node = first;
  *out = node;
  if (!node) return;
  if (node == last) {
    first = last = nullptr;
  } else {
    first = node->next;
    last->next = first;
  }
  node->next = nullptr;
}

void listElementList::DeleteAll() {
  for (int n = Count(); n > 0; --n) {
    listElement* node = nullptr;
    PopFront(&node);
    delete node;
  }
}

void listElementIterator::Init(const listElementList& list) {
  list_ = &list;
  next_ = list.first;
}

listElement* listElementIterator::Next() {
  listElement* node = next_;
  if (!node) return nullptr;
  next_ = node == list_->last ? nullptr : node->next;
  return node;
}
