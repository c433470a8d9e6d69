#include "expressions/TreeProgram.h"

#include "expressions/TreeExpr.h"

#include <cmath>

namespace {

constexpr double kLn10 = 2.302585092994045684;

struct Emitter {
  TreeProgram& program;
  const std::vector<bool>& isValue;
  int depth = 0;
  int maxDepth = 0;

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

  // The value of node, left on the stack.
  void Node(const mvkTreeExpr* n) {
    using P = TreeProgram;
    std::uint32_t leaf = 0;
    if (Leaf(n, &leaf)) {
      Emit(P::kLoad, 0, leaf);
      Push();
      return;
    }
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
  e.Node(tree);
  depth = e.maxDepth;
  if (depth > kMaxDepth) {
    code.clear();
    return false;
  }
  return true;
}
