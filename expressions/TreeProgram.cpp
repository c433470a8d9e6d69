#include "expressions/TreeProgram.h"

#include "expressions/TreeExpr.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

constexpr double kLn10 = 2.302585092994045684;

struct Emitter {
  TreeProgram& program;
  const std::vector<bool>& isValue;
  int depth = 0;
  int maxDepth = 0;
  // Repeated subtrees of a program without branches: the structure number of each node, how often
  // each structure occurs, and the frame slot its first value was kept in.
  std::map<const mvkTreeExpr*, int> structureOf;
  std::vector<int> occurrences;
  std::vector<int> slotOf;
  int sharedSlots = 0;

  // The structure number of n (equal numbers: equal subtrees); -1 for a node that is not shared (and
  // nothing above it is): branches, short circuits, calls and references that are not value objects.
  int Structure(const mvkTreeExpr* n, std::map<std::tuple<int, int, int, int, int>, int>& table) {
    if (!n) return -2;
    int ids[3] = {-3, -3, -3};
    for (int i = 0; i < n->childCount && i < 3; ++i) {
      ids[i] = Structure(n->children[i], table);
      if (ids[i] == -1) return -1;
    }
    if (n->childCount > 3) return -1;
    std::uint32_t leaf = 0;
    const int op = n->operation;
    const bool flat = op == kOpNeg || op == kOpSum || op == kOpDiff || op == kOpMul || op == kOpDiv || op == kOpPow ||
                      (op >= kOpSin && op <= kOpNormAngle) || Leaf(n, &leaf);
    if (!flat) return -1;
    const auto key = std::make_tuple(op, n->childCount == 0 ? n->index : 0, ids[0], ids[1], ids[2]);
    auto it = table.find(key);
    const int id = it != table.end() ? it->second : static_cast<int>(occurrences.size());
    if (it == table.end()) {
      table.emplace(key, id);
      occurrences.push_back(0);
      slotOf.push_back(-1);
    }
    ++occurrences[static_cast<std::size_t>(id)];
    structureOf[n] = id;
    return id;
  }

  int Emit(TreeProgram::Code c, std::int32_t index = 0, std::uint32_t a = 0, std::uint32_t b = 0,
           const mvkTreeExpr* node = nullptr) {
    program.code.push_back({c, index, a, b, node});
    return static_cast<int>(program.code.size()) - 1;
  }
  void Push() {
    if (++depth > maxDepth) maxDepth = depth;
  }
  void Pop(int n = 1) { depth -= n; }
  void Here(int at) { program.code[static_cast<std::size_t>(at)].index = static_cast<std::int32_t>(program.code.size()); }

  std::uint32_t Constant(double v) {
    for (std::size_t i = 0; i < program.constants.size(); ++i)
      if (program.constants[i] == v && std::signbit(program.constants[i]) == std::signbit(v))
        return TreeProgram::kConstantBit | static_cast<std::uint32_t>(i);
    program.constants.push_back(v);
    return TreeProgram::kConstantBit | static_cast<std::uint32_t>(program.constants.size() - 1);
  }

  // Whether n is a leaf that is read as an operand; *operand receives where.
  bool Leaf(const mvkTreeExpr* n, std::uint32_t* operand) {
    using P = TreeProgram;
    if (!n) {
      *operand = Constant(0.0);
      return true;
    }
    switch (n->operation) {
      case kOpArg:
        *operand = (n->index >= 0 && n->index < 5) ? static_cast<std::uint32_t>(n->index) : Constant(0.0);
        return true;
      case kOpZero: *operand = Constant(0.0); return true;
      case kOpOne: *operand = Constant(1.0); return true;
      case kOpHalf: *operand = Constant(0.5); return true;
      case kOpLn10: *operand = Constant(kLn10); return true;
      case kOpRef: {
        if (n->index < 0 || static_cast<std::size_t>(n->index) >= isValue.size() || !isValue[n->index]) return false;
        for (std::size_t i = 0; i < program.values.size(); ++i)
          if (program.values[i] == n->index) {
            *operand = static_cast<std::uint32_t>(P::kArgumentSlots + i);
            return true;
          }
        if (program.values.size() >= static_cast<std::size_t>(P::kMaxValues)) return false;
        program.values.push_back(n->index);
        *operand = static_cast<std::uint32_t>(P::kArgumentSlots + program.values.size() - 1);
        return true;
      }
      default: return false;
    }
  }

  // The value of node, left on the stack; a repeated subtree is computed once and then read.
  void Node(const mvkTreeExpr* n) {
    using P = TreeProgram;
    std::uint32_t leaf = 0;
    if (Leaf(n, &leaf)) {
      Emit(P::kLoad, 0, leaf);
      Push();
      return;
    }
    auto it = structureOf.find(n);
    if (it != structureOf.end() && occurrences[static_cast<std::size_t>(it->second)] > 1) {
      int& slot = slotOf[static_cast<std::size_t>(it->second)];
      if (slot >= 0) {
        Emit(P::kLoad, 0, static_cast<std::uint32_t>(slot));
        Push();
        return;
      }
      if (sharedSlots < P::kMaxShared) {
        Compute(n);
        slot = P::kArgumentSlots + P::kMaxValues + sharedSlots++;
        Emit(P::kStore, 0, static_cast<std::uint32_t>(slot));
        return;
      }
    }
    Compute(n);
  }

  void Compute(const mvkTreeExpr* n) {
    using P = TreeProgram;
    std::uint32_t leaf = 0;
    const mvkTreeExpr* const* c = n->children;
    switch (n->operation) {
      case kOpRef: Emit(P::kRef, n->index); Push(); return;
      case kOpNeg:
        if (Leaf(c[0], &leaf)) {
          Emit(P::kNegL, 0, leaf);
          Push();
        } else {
          Node(c[0]);
          Emit(P::kNeg);
        }
        return;
      case kOpSum: case kOpDiff: case kOpMul: case kOpDiv: {
        const int op = n->operation;
        const P::Code base = op == kOpSum ? P::kAdd : op == kOpDiff ? P::kSub : op == kOpMul ? P::kMul : P::kDiv;
        std::uint32_t a = 0, b = 0;
        const bool leafB = Leaf(c[1], &b);
        const bool leafA = Leaf(c[0], &a);
        if (leafA && leafB) {
          Emit(static_cast<P::Code>(base + 3), 0, a, b);
          Push();
        } else if (leafB) {
          Node(c[0]);
          Emit(static_cast<P::Code>(base + 2), 0, 0, b);
        } else if (leafA) {
          Node(c[1]);
          Emit(static_cast<P::Code>(base + 1), 0, a);
        } else {
          Node(c[1]);
          Node(c[0]);
          Emit(base);
          Pop();
        }
        return;
      }
      case kOpEq: case kOpNe: case kOpLt: case kOpLe: case kOpGt: case kOpGe:
        Node(c[1]);
        Node(c[0]);
        Emit(P::kCompare, n->operation);
        Pop();
        return;
      case kOpCond: {
        Node(c[0]);
        const int jumpElse = Emit(P::kJumpIfFalse);
        Pop();
        Node(c[1]);
        const int jumpEnd = Emit(P::kJump);
        Pop();
        Here(jumpElse);
        Node(c[2]);
        Here(jumpEnd);
        return;
      }
      case kOpNot: Node(c[0]); Emit(P::kNot); return;
      case kOpAnd: case kOpOr: {
        Node(c[0]);
        const int jumpEnd = Emit(n->operation == kOpAnd ? P::kAndShort : P::kOrShort);
        Pop();
        Node(c[1]);
        Emit(P::kTruth);
        Here(jumpEnd);
        return;
      }
      case kOpPow:
        Node(c[0]);
        Node(c[1]);
        Emit(P::kPow);
        Pop();
        return;
      default:
        if (n->operation >= kOpSin && n->operation <= kOpNormAngle) {
          if (Leaf(c[0], &leaf)) {
            Emit(P::kFunctionL, n->operation, leaf);
            Push();
          } else {
            Node(c[0]);
            Emit(P::kFunction, n->operation);
          }
          return;
        }
        // Calls, derivative nodes, geometric functions and anything the walk refuses: the walk itself.
        Emit(P::kSubtree, 0, 0, 0, n);
        Push();
        return;
    }
  }
};

}  // namespace

bool TreeProgram::Compile(const mvkTreeExpr* tree, const std::vector<bool>& isValue) {
  code.clear();
  constants.clear();
  values.clear();
  root = tree;
  Emitter e{*this, isValue};
  std::map<std::tuple<int, int, int, int, int>, int> structures;
  if (e.Structure(tree, structures) == -1) {
    // Some part is not straight-line: nothing is shared (a first computation might be skipped).
    e.structureOf.clear();
  }
  values.clear();
  constants.clear();
  e.Node(tree);
  depth = e.maxDepth;
  if (depth > kMaxDepth) {
    code.clear();
    return false;
  }
  return true;
}
