// The flat form of an evaluation tree: the nodes in the order in which the tree walk evaluates them, as
// instructions of a small stack machine, so that evaluating a formula in every step of a run costs no
// recursion. The program computes exactly what the walk computes, in the same order (the second operand
// of a binary operation first, the base of "pow" before its exponent, the condition of a conditional and
// the first operand of "&" and "|" first, and only the branch or operand that the walk would take).
// Nodes that need the tree itself (calls of function objects, derivative nodes, geometric functions)
// are handed back to the walk as whole subtrees.
#pragma once

#include <cstdint>
#include <vector>

class mvkTreeExpr;

struct TreeProgram {
  enum Code : std::int32_t {
    kConst,      // push value
    kRef,        // push the value of list object `index`
    kArg,        // push argument `index` (0 outside 0..4)
    kSubtree,    // push the walk's value of `node`
    kNeg,        // replace the top by its negation
    kAdd,        // the top is the first operand, the one below the second: replace both by the result
    kSub,
    kMul,
    kDiv,        // with the zero test of the divisor
    kCompare,    // relation `index` (12..17) of the first operand (top) and the second (below)
    kFunction,   // built-in function `index` (19..34 except 30) of the top
    kPow,        // the top is the exponent, below it the base
    kNot,        // 1 when the top is not true, else 0
    kTruth,      // 1 when the top is true, else 0
    kJumpIfFalse,  // pop; go to `index` when it is not true
    kJump,         // go to `index`
    kAndShort,   // the top is false: replace it by 0 and go to `index`; else pop it
    kOrShort,    // the top is true: replace it by 1 and go to `index`; else pop it
  };
  struct Instruction {
    Code code;
    std::int32_t index;
    double value;
    const mvkTreeExpr* node;
  };

  // The deepest stack any run needs; programs deeper than kMaxDepth are not made.
  static constexpr int kMaxDepth = 64;

  const mvkTreeExpr* root = nullptr;
  int depth = 0;
  std::vector<Instruction> code;

  // The program of a tree; false (and nothing usable) when it would need a deeper stack.
  bool Compile(const mvkTreeExpr* tree);
};
