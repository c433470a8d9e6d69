#include "expressions/TreeProgram.h"

#include "expressions/TreeExpr.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

constexpr double kLn10 = 2.302585092994045684;

using P = TreeProgram;

struct Emitter {
  TreeProgram& program;
  const std::vector<bool>& isValue;
  bool overflow = false;  // the frame is too small for the tree
  // Repeated subtrees of a program without branches: the structure number of each node, how often
  // each structure occurs, and the slot its first value was computed into.
  std::map<const mvkTreeExpr*, int> structureOf;
  std::vector<int> occurrences;
  std::vector<int> slotOf;
  int sharedSlots = 0;
  std::map<std::tuple<int, int, int, int, int>, int> structures;

  // The structure number of n (equal numbers: equal subtrees); -1 for a node that is not shared (and
  // nothing above it is): branches, short circuits, calls and references that are not value objects.
  int Structure(const mvkTreeExpr* n) {
    if (!n) return -2;
    int ids[3] = {-3, -3, -3};
    for (int i = 0; i < n->childCount && i < 3; ++i) {
      ids[i] = Structure(n->children[i]);
      if (ids[i] == -1) return -1;
    }
    if (n->childCount > 3) return -1;
    std::uint16_t leaf = 0;
    const int op = n->operation;
    const bool flat = op == kOpNeg || op == kOpSum || op == kOpDiff || op == kOpMul || op == kOpDiv || op == kOpPow ||
                      (op >= kOpSin && op <= kOpNormAngle) || Leaf(n, &leaf);
    if (!flat) return -1;
    const auto key = std::make_tuple(op, n->childCount == 0 ? n->index : 0, ids[0], ids[1], ids[2]);
    auto it = structures.find(key);
    const int id = it != structures.end() ? it->second : static_cast<int>(occurrences.size());
    if (it == structures.end()) {
      structures.emplace(key, id);
      occurrences.push_back(0);
      slotOf.push_back(-1);
    }
    ++occurrences[static_cast<std::size_t>(id)];
    structureOf[n] = id;
    return id;
  }

  int Emit(P::Code c, std::uint16_t d, std::uint16_t a = 0, std::uint16_t b = 0, std::int32_t index = 0) {
    program.code.push_back({c, d, a, b, index, nullptr});
    return static_cast<int>(program.code.size()) - 1;
  }
  void Here(int at) { program.code[static_cast<std::size_t>(at)].index = static_cast<std::int32_t>(program.code.size()); }

  // The slot of the intermediate result at depth `depth`.
  std::uint16_t Depth(int depth) {
    if (depth >= P::kMaxDepth) {
      overflow = true;
      depth = 0;
    }
    return static_cast<std::uint16_t>(P::kDepthBase + depth);
  }

  std::uint16_t Constant(double v) {
    for (std::size_t i = 0; i < program.constants.size(); ++i)
      if (program.constants[i] == v && std::signbit(program.constants[i]) == std::signbit(v))
        return static_cast<std::uint16_t>(P::kConstantBase + i);
    if (program.constants.size() >= static_cast<std::size_t>(P::kMaxConstants)) {
      overflow = true;
      return P::kConstantBase;
    }
    program.constants.push_back(v);
    return static_cast<std::uint16_t>(P::kConstantBase + program.constants.size() - 1);
  }

  // Whether n is a leaf that is read from its slot; *slot receives which.
  bool Leaf(const mvkTreeExpr* n, std::uint16_t* slot) {
    if (!n) {
      *slot = Constant(0.0);
      return true;
    }
    switch (n->operation) {
      case kOpArg:
        *slot = (n->index >= 0 && n->index < 5) ? static_cast<std::uint16_t>(n->index) : Constant(0.0);
        return true;
      case kOpZero: *slot = Constant(0.0); return true;
      case kOpOne: *slot = Constant(1.0); return true;
      case kOpHalf: *slot = Constant(0.5); return true;
      case kOpLn10: *slot = Constant(kLn10); return true;
      case kOpRef: {
        if (n->index < 0 || static_cast<std::size_t>(n->index) >= isValue.size() || !isValue[n->index]) return false;
        for (std::size_t i = 0; i < program.values.size(); ++i)
          if (program.values[i] == n->index) {
            *slot = static_cast<std::uint16_t>(P::kValueBase + i);
            return true;
          }
        if (program.values.size() >= static_cast<std::size_t>(P::kMaxValues)) return false;
        program.values.push_back(n->index);
        *slot = static_cast<std::uint16_t>(P::kValueBase + program.values.size() - 1);
        return true;
      }
      default: return false;
    }
  }

  // The structure number of the cosine of the argument of the sine n (or of the sine of the argument
  // of the cosine n) when the program computes that too and has not yet; -1 otherwise.
  int Partner(const mvkTreeExpr* n) {
    if (structureOf.empty() || sharedSlots >= P::kMaxShared) return -1;
    auto child = structureOf.find(n->children[0]);
    if (child == structureOf.end()) return -1;
    auto it = structures.find(std::make_tuple(n->operation == kOpSin ? kOpCos : kOpSin, 0, child->second, -3, -3));
    if (it == structures.end() || slotOf[static_cast<std::size_t>(it->second)] >= 0) return -1;
    return it->second;
  }

  // The slot that holds the value of n once the code emitted so far has run; intermediate results go
  // to the depth slots from `depth` on. A repeated subtree is computed once, into a slot of its own.
  std::uint16_t Node(const mvkTreeExpr* n, int depth) {
    std::uint16_t leaf = 0;
    if (Leaf(n, &leaf)) return leaf;
    auto it = structureOf.find(n);
    if (it != structureOf.end()) {
      int& slot = slotOf[static_cast<std::size_t>(it->second)];
      if (slot >= 0) return static_cast<std::uint16_t>(slot);
    }
    if (it != structureOf.end() && occurrences[static_cast<std::size_t>(it->second)] > 1) {
      int& slot = slotOf[static_cast<std::size_t>(it->second)];
      if (sharedSlots < P::kMaxShared) {
        const auto own = static_cast<std::uint16_t>(P::kSharedBase + sharedSlots++);
        Compute(n, own, depth);
        slot = own;
        return own;
      }
    }
    const std::uint16_t d = Depth(depth);
    Compute(n, d, depth);
    return d;
  }
  // The value of n in slot `to` (a move when it is elsewhere).
  void NodeInto(const mvkTreeExpr* n, std::uint16_t to, int depth) {
    const std::uint16_t s = Node(n, depth);
    if (s != to) Emit(P::kMove, to, s);
  }
  // The next free depth after an operand held in slot s at depth `depth`.
  int After(std::uint16_t s, int depth) { return s == Depth(depth) ? depth + 1 : depth; }

  void Compute(const mvkTreeExpr* n, std::uint16_t to, int depth) {
    const mvkTreeExpr* const* c = n->children;
    switch (n->operation) {
      case kOpRef: Emit(P::kRef, to, 0, 0, n->index); return;
      case kOpNeg: Emit(P::kNeg, to, Node(c[0], depth)); return;
      case kOpSum: case kOpDiff: case kOpMul: case kOpDiv: case kOpEq: case kOpNe: case kOpLt: case kOpLe:
      case kOpGt: case kOpGe: {
        const int op = n->operation;
        const std::uint16_t b = Node(c[1], depth);
        const std::uint16_t a = Node(c[0], After(b, depth));
        const P::Code code = op == kOpSum    ? P::kAdd
                             : op == kOpDiff ? P::kSub
                             : op == kOpMul  ? P::kMul
                             : op == kOpDiv  ? P::kDiv
                                             : P::kCompare;
        Emit(code, to, a, b, code == P::kCompare ? op : 0);
        return;
      }
      case kOpPow: {
        const std::uint16_t a = Node(c[0], depth);
        const std::uint16_t b = Node(c[1], After(a, depth));
        Emit(P::kPow, to, a, b);
        return;
      }
      case kOpCond: {
        const std::uint16_t condition = Node(c[0], depth);
        const int jumpElse = Emit(P::kJumpIfFalse, 0, condition);
        NodeInto(c[1], to, depth);
        const int jumpEnd = Emit(P::kJump, 0);
        Here(jumpElse);
        NodeInto(c[2], to, depth);
        Here(jumpEnd);
        return;
      }
      case kOpNot: Emit(P::kNot, to, Node(c[0], depth)); return;
      case kOpAnd: case kOpOr: {
        const std::uint16_t first = Node(c[0], depth);
        const int jumpEnd = Emit(n->operation == kOpAnd ? P::kAndShort : P::kOrShort, to, first);
        Emit(P::kTruth, to, Node(c[1], depth));
        Here(jumpEnd);
        return;
      }
      case kOpSin: case kOpCos: {
        // The sine and the cosine of one argument, both in the program: computed together, the other
        // one kept for later.
        const int other = Partner(n);
        const std::uint16_t x = Node(c[0], depth);
        if (other >= 0) {
          const auto own = static_cast<std::uint16_t>(P::kSharedBase + sharedSlots++);
          slotOf[static_cast<std::size_t>(other)] = own;
          Emit(n->operation == kOpSin ? P::kSinCos : P::kCosSin, to, x, own);
        } else {
          Emit(n->operation == kOpSin ? P::kSin : P::kCos, to, x);
        }
        return;
      }
      default:
        if (n->operation >= kOpSin && n->operation <= kOpNormAngle && n->operation != kOpPow) {
          const int k = n->operation < kOpPow ? n->operation - kOpSin : n->operation - kOpSin - 1;
          Emit(static_cast<P::Code>(P::kSin + k), to, Node(c[0], depth));
          return;
        }
        // Calls, derivative nodes, geometric functions and anything the walk refuses: the walk itself.
        program.subtrees.push_back(n);
        Emit(P::kSubtree, to, 0, 0, static_cast<std::int32_t>(program.subtrees.size() - 1));
        return;
    }
  }
};

}  // namespace

bool TreeProgram::Compile(const mvkTreeExpr* tree, const std::vector<bool>& isValue) {
  return CompilePair(tree, nullptr, isValue);
}

bool TreeProgram::CompilePair(const mvkTreeExpr* tree, const mvkTreeExpr* derivative, const std::vector<bool>& isValue) {
  code.clear();
  constants.clear();
  values.clear();
  subtrees.clear();
  root = tree;
  usable = false;
  second = -1;
  Emitter e{*this, isValue};
  const bool straight = e.Structure(tree) != -1 && (!derivative || e.Structure(derivative) != -1);
  if (!straight) {
    // Some part is not straight-line: nothing is shared (a first computation might be skipped).
    if (derivative) return false;
    e.structureOf.clear();
    e.structures.clear();
  }
  values.clear();
  constants.clear();
  result = e.Node(tree, 0);
  e.Emit(P::kEnd, 0);
  if (derivative) {
    second = static_cast<int>(code.size());
    secondResult = e.Node(derivative, 0);
    e.Emit(P::kEnd, 0);
  }
  if (e.overflow) {
    code.clear();
    return false;
  }
  usable = true;
  return true;
}
