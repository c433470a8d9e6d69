// The flat form of an evaluation tree: the nodes in the order in which the tree walk evaluates them, as
// instructions of a small register machine, so that evaluating a formula in every step of a run costs no
// recursion. The program computes exactly what the walk computes, in the same order (the second operand
// of a binary operation first, the base of "pow" before its exponent, the condition of a conditional and
// the first operand of "&" and "|" first, and only the branch or operand that the walk would take).
// Nodes that need the tree itself (calls of function objects, derivative nodes, geometric functions)
// are handed back to the walk as whole subtrees.
//
// Every instruction reads its operands from slots of one frame and writes its result into a slot: the
// frame holds the arguments, the numbers of the value objects (read once at the start of a run), the
// constants of the program, one slot per depth of the tree for intermediate results, and the slots of
// shared subtrees. Leaves that can neither fail nor act (numbers, arguments, value objects of the
// object list) are not computed at all: the instruction that uses them reads their slot. In a program
// without branches or short circuits a subtree that occurs again is computed once, into a slot of its
// own, and read from there; its first computation comes first in the walk's order too. Where such a
// program needs both the sine and the cosine of one subtree, the first of them computes both (the
// library gives the same numbers for the pair as for each alone) and keeps the other in a slot.
#pragma once

#include <cstdint>
#include <vector>

class mvkPassport;
class mvkTreeExpr;

struct TreeProgram {
  enum Code : std::uint16_t {
    kMove,       // r[d] = r[a]
    kRef,        // r[d] = the value of list object `index`
    kSubtree,    // r[d] = the walk's value of subtrees[index]
    kNeg,        // r[d] = -r[a]
    kAdd,        // r[d] = r[a] + r[b] (a the first operand, b the second)
    kSub,
    kMul,
    kDiv,        // with the zero test of the divisor
    kCompare,    // r[d] = relation `index` (12..17) of r[a] and r[b]
    // Built-in functions of r[a], with the walk's refusals.
    kSin, kCos, kTg, kArcsin, kArccos, kArctg, kExp, kLg, kLn, kSqrt, kSign, kInt, kFrac, kAbs, kNormAngle,
    kPow,          // r[d] = r[a] to the power r[b]
    kNot,          // r[d] = 1 when r[a] is not true, else 0
    kTruth,        // r[d] = 1 when r[a] is true, else 0
    kJumpIfFalse,  // go to `index` when r[a] is not true
    kJump,         // go to `index`
    kAndShort,     // r[a] false: r[d] = 0 and go to `index`
    kOrShort,      // r[a] true: r[d] = 1 and go to `index`
    kSinCos,       // r[d] = the sine of r[a], r[b] = its cosine
    kCosSin,       // r[d] = the cosine of r[a], r[b] = its sine
    kEnd,          // the last instruction of every program
  };
  struct Instruction {
    Code code;
    std::uint16_t d;
    std::uint16_t a;
    std::uint16_t b;
    std::int32_t index;
    const void* handler = nullptr;  // where the evaluator runs the code (set by the program's owner)
  };

  // The frame: the five arguments, at most kMaxValues value objects, at most kMaxConstants constants,
  // kMaxDepth intermediate results, kMaxShared shared subtrees. Trees that need more are not flattened.
  static constexpr int kArgumentSlots = 5;
  static constexpr int kMaxValues = 32;
  static constexpr int kMaxConstants = 64;
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxShared = 192;
  static constexpr int kValueBase = kArgumentSlots;
  static constexpr int kConstantBase = kValueBase + kMaxValues;
  static constexpr int kDepthBase = kConstantBase + kMaxConstants;
  static constexpr int kSharedBase = kDepthBase + kMaxDepth;
  static constexpr int kFrameSize = kSharedBase + kMaxShared;

  const mvkTreeExpr* root = nullptr;
  bool usable = false;  // made; otherwise the tree is walked
  std::vector<Instruction> code;
  std::vector<double> constants;  // slots kConstantBase, kConstantBase + 1, ...
  // The list positions whose value objects fill slots kValueBase, kValueBase + 1, ...
  std::vector<int> values;
  // The value objects that stood at those positions when the program was made (set by its owner); a
  // run reads them only while they still stand there.
  std::vector<const mvkPassport*> valueObjects;
  std::vector<const mvkTreeExpr*> subtrees;
  std::uint16_t result = 0;  // the slot of the tree's value
  // A program of a formula and of its derivative by one argument: the derivative's code starts at
  // instruction `second` and leaves its value in slot `secondResult`. It reads the slots of subtrees
  // that the formula's code computed, so it runs only in a frame where the formula's code has just run
  // (to the end) with the same arguments and value objects.
  int second = -1;
  std::uint16_t secondResult = 0;

  // The program of a tree; false (and not usable) when it would need more slots than the frame has.
  // isValue tells which list positions hold value objects (they are read once per run); may be empty.
  bool Compile(const mvkTreeExpr* tree, const std::vector<bool>& isValue = {});
  // The program of a formula and its derivative; false when the two share nothing that the formula's
  // code computes once (branches, short circuits, calls, references that are not value objects) or the
  // frame is too small.
  bool CompilePair(const mvkTreeExpr* tree, const mvkTreeExpr* derivative, const std::vector<bool>& isValue);
};
