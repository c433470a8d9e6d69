#include "expressions/TreeProgram.h"

#include "expressions/TreeExpr.h"

namespace {

constexpr double kLn10 = 2.302585092994045684;

struct Emitter {
  std::vector<TreeProgram::Instruction>& code;
  int depth = 0;
  int maxDepth = 0;

  int Emit(TreeProgram::Code c, std::int32_t index = 0, double value = 0.0, const mvkTreeExpr* node = nullptr) {
    code.push_back({c, index, value, node});
    return static_cast<int>(code.size()) - 1;
  }
  void Push() {
    if (++depth > maxDepth) maxDepth = depth;
  }
  void Pop(int n = 1) { depth -= n; }
  void Here(int at) { code[static_cast<std::size_t>(at)].index = static_cast<std::int32_t>(code.size()); }

  // The value of node, left on the stack.
  void Node(const mvkTreeExpr* n) {
    using P = TreeProgram;
    if (!n) {
      Emit(P::kConst, 0, 0.0);
      Push();
      return;
    }
    const mvkTreeExpr* const* c = n->children;
    switch (n->operation) {
      case kOpRef: Emit(P::kRef, n->index); Push(); return;
      case kOpArg: Emit(P::kArg, n->index); Push(); return;
      case kOpZero: Emit(P::kConst, 0, 0.0); Push(); return;
      case kOpOne: Emit(P::kConst, 0, 1.0); Push(); return;
      case kOpHalf: Emit(P::kConst, 0, 0.5); Push(); return;
      case kOpLn10: Emit(P::kConst, 0, kLn10); Push(); return;
      case kOpNeg: Node(c[0]); Emit(P::kNeg); return;
      case kOpSum: case kOpDiff: case kOpMul: case kOpDiv:
      case kOpEq: case kOpNe: case kOpLt: case kOpLe: case kOpGt: case kOpGe: {
        Node(c[1]);
        Node(c[0]);
        const int op = n->operation;
        if (op == kOpSum) Emit(P::kAdd);
        else if (op == kOpDiff) Emit(P::kSub);
        else if (op == kOpMul) Emit(P::kMul);
        else if (op == kOpDiv) Emit(P::kDiv);
        else Emit(P::kCompare, op);
        Pop();
        return;
      }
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
          Node(c[0]);
          Emit(P::kFunction, n->operation);
          return;
        }
        // Calls, derivative nodes, geometric functions and anything the walk refuses: the walk itself.
        Emit(P::kSubtree, 0, 0.0, n);
        Push();
        return;
    }
  }
};

}  // namespace

bool TreeProgram::Compile(const mvkTreeExpr* tree) {
  code.clear();
  root = tree;
  Emitter e{code};
  e.Node(tree);
  depth = e.maxDepth;
  if (depth > kMaxDepth) {
    code.clear();
    return false;
  }
  return true;
}
