// The flat form of an evaluation tree: the nodes in the order in which the tree walk evaluates them, as
// instructions of a small stack machine, so that evaluating a formula in every step of a run costs no
// recursion. The program computes exactly what the walk computes, in the same order (the second operand
// of a binary operation first, the base of "pow" before its exponent, the condition of a conditional and
// the first operand of "&" and "|" first, and only the branch or operand that the walk would take).
// Nodes that need the tree itself (calls of function objects, derivative nodes, geometric functions)
// are handed back to the walk as whole subtrees.
//
// Leaves that can neither fail nor act (numbers, arguments, value objects of the object list) are not
// pushed: they are operands of the instruction that uses them, read from the frame of the run (the
// arguments, then the numbers of the value objects, read once at the start) or from the program's
// constants. An operand is a frame slot, or kConstantBit plus the index of a constant. In a program
// without branches or short circuits a subtree that occurs again is computed once, kept in a frame slot
// and read from there; its first computation comes first in the walk's order too.
#pragma once

#include <cstdint>
#include <vector>

class mvkTreeExpr;

struct TreeProgram {
  enum Code : std::int32_t {
    kLoad,       // push operand a
    kStore,      // copy the top into frame slot a
    kRef,        // push the value of list object `index`
    kSubtree,    // push the walk's value of `node`
    kNeg,        // replace the top by its negation
    kNegL,       // push the negation of operand a
    // Binary arithmetic, four forms each: both operands on the stack (the first on top, the second
    // below it: both are replaced by the result); the first an operand `a` and the second on top; the
    // first on top and the second an operand `b`; both operands (the result is pushed).
    kAdd, kAddAL, kAddBL, kAddLL,
    kSub, kSubAL, kSubBL, kSubLL,
    kMul, kMulAL, kMulBL, kMulLL,
    kDiv, kDivAL, kDivBL, kDivLL,  // with the zero test of the divisor
    kCompare,    // relation `index` (12..17) of the first operand (top) and the second (below)
    kFunction,   // built-in function `index` (19..34 except 30) of the top
    kFunctionL,  // push built-in function `index` of operand a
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
    std::uint32_t a;
    std::uint32_t b;
    const mvkTreeExpr* node;
  };

  // The deepest stack any run needs; programs deeper than kMaxDepth are not made.
  static constexpr int kMaxDepth = 64;
  // Frame slots: the five arguments, then at most kMaxValues value objects.
  static constexpr int kArgumentSlots = 5;
  static constexpr int kMaxValues = 32;
  // Then at most kMaxShared values of subtrees that occur more than once in a program without branches.
  static constexpr int kMaxShared = 64;
  static constexpr std::uint32_t kConstantBit = 0x80000000u;

  const mvkTreeExpr* root = nullptr;
  int depth = 0;
  std::vector<Instruction> code;
  std::vector<double> constants;
  // The list positions whose value objects fill frame slots kArgumentSlots, kArgumentSlots + 1, ...
  std::vector<int> values;

  // The program of a tree; false (and nothing usable) when it would need a deeper stack. isValue tells
  // which list positions hold value objects (they are read once per run); may be empty.
  bool Compile(const mvkTreeExpr* tree, const std::vector<bool>& isValue = {});
};
