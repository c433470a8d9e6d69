#include "expressions/TreeExpr.h"

#include <cstdio>
#include <string>
#include <vector>

mvkTreeExpr::mvkTreeExpr(int operation, int childCount, int index)
    : operation(operation), index(index), childCount(childCount) {}

mvkTreeExpr::~mvkTreeExpr() {
  // Without recursion, so that no depth of tree can exhaust the stack: the nodes below are detached
  // and deleted one by one, each with no children left.
  std::vector<mvkTreeExpr*> below;
  for (mvkTreeExpr*& c : children) {
    if (c) below.push_back(c);
    c = nullptr;
  }
  while (!below.empty()) {
    mvkTreeExpr* n = below.back();
    below.pop_back();
    for (mvkTreeExpr*& c : n->children) {
      if (c) below.push_back(c);
      c = nullptr;
    }
    delete n;
  }
}

mvkTreeExpr* mvkTreeExpr::CopyTree() const {
  auto* t = new mvkTreeExpr(operation, childCount, index);
  for (int i = 0; i < 5; ++i)
    if (children[i]) t->children[i] = children[i]->CopyTree();
  return t;
}

bool mvkTreeExpr::IsLogical() const {
  if (operation >= 8 && operation <= 17) return true;
  for (int i = 0; i < 5 && children[i]; ++i)
    if (children[i]->IsLogical()) return true;
  return false;
}

void mvkTreeExpr::WriteTree(const std::function<void(const void*, int)>& write) const {
  const std::int32_t head[3] = {operation, index, childCount};
  write(head, sizeof head);
  for (int i = 0; i < childCount && i < 5; ++i)
    if (children[i]) children[i]->WriteTree(write);
}

int ExpectedChildCount(int op) {
  switch (op) {
    case 1: case 47: case 48: case 49: case 50: case 51: return 0;
    case 2: case 9: return 1;
    case 4: case 5: case 6: case 7: case 10: case 11: return 2;
    case 12: case 13: case 14: case 15: case 16: case 17: return 2;
    case 8: return 3;
    case 30: case 36: case 40: case 41: case 42: case 43: return 2;
    case 46: return 5;  // up to five
    default: return (op >= 19 && op <= 44) ? 1 : -1;
  }
}

bool mvkTreeExpr::ReadTree(const std::function<bool(void*, int)>& read, int depth) {
  if (depth > kMaxReadDepth) return false;
  std::int32_t head[3];
  if (!read(head, sizeof head)) return false;
  const int expected = ExpectedChildCount(head[0]);
  if (expected < 0 || head[2] < 0 || head[2] > 5) return false;
  if (head[0] == kOpCall ? head[2] > 5 : head[2] != expected) return false;
  operation = head[0];
  index = head[1];
  childCount = head[2];
  for (int i = 0; i < childCount; ++i) {
    children[i] = new mvkTreeExpr(0, 0, 0);
    if (!children[i]->ReadTree(read, depth + 1)) return false;
  }
  return true;
}

namespace {
void DumpInto(const mvkTreeExpr* t, std::string& s) {
  if (!t) {
    s += "-";
    return;
  }
  if (t->operation == kOpRef) {
    s += "r" + std::to_string(t->index);
    return;
  }
  if (t->operation == kOpArg) {
    s += "a" + std::to_string(t->index);
    return;
  }
  s += std::to_string(t->operation);
  if (t->operation == kOpD || t->operation == kOpCall) s += "#" + std::to_string(t->index);
  if (t->childCount == 0) return;
  s += "(";
  for (int i = 0; i < t->childCount; ++i) {
    if (i) s += ",";
    DumpInto(t->children[i], s);
  }
  s += ")";
}
}  // namespace

void mvkTreeExpr::Dump(char* buffer, int size) const {
  std::string s;
  DumpInto(this, s);
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", s.c_str());
}
