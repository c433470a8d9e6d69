// One node of an evaluation tree of an expression, and the binary form of a tree in project files.
#pragma once

#include <cstdint>
#include <functional>

// Operation codes of tree nodes.
enum mvkOperation {
  kOpRef = 1,
  kOpNeg = 2,
  kOpSum = 4,
  kOpDiff = 5,
  kOpMul = 6,
  kOpDiv = 7,
  kOpCond = 8,
  kOpNot = 9,
  kOpAnd = 10,
  kOpOr = 11,
  kOpEq = 12,
  kOpNe = 13,
  kOpLt = 14,
  kOpLe = 15,
  kOpGt = 16,
  kOpGe = 17,
  kOpSin = 19,
  kOpCos = 20,
  kOpTg = 21,
  kOpArcsin = 22,
  kOpArccos = 23,
  kOpArctg = 24,
  kOpExp = 25,
  kOpLg = 26,
  kOpLn = 27,
  kOpSqrt = 28,
  kOpSign = 29,
  kOpPow = 30,
  kOpInt = 31,
  kOpFrac = 32,
  kOpAbs = 33,
  kOpNormAngle = 34,
  kOpD = 35,
  kOpDi = 36,
  kOpWorldX = 37,
  kOpWorldY = 38,
  kOpWorldZ = 39,
  kOpLocalX = 40,
  kOpLocalY = 41,
  kOpLocalZ = 42,
  kOpDistancePP = 43,
  kOpIsAvailable = 44,
  kOpCall = 46,
  kOpArg = 47,
  kOpZero = 48,
  kOpOne = 49,
  kOpHalf = 50,
  kOpLn10 = 51,
};

class mvkTreeExpr {
 public:
  mvkTreeExpr(int operation, int childCount, int index);
  ~mvkTreeExpr();
  mvkTreeExpr(const mvkTreeExpr&) = delete;
  mvkTreeExpr& operator=(const mvkTreeExpr&) = delete;

  // A copy of the whole subtree.
  mvkTreeExpr* CopyTree() const;
  // The operation is one of 8..17, or a child (up to the first empty one) is logical.
  bool IsLogical() const;

  // The binary form: int32 operation, int32 index, int32 child count, then the children. `write`
  // receives raw bytes; `read` fills raw bytes and answers false on a short read.
  void WriteTree(const std::function<void(const void*, int)>& write) const;
  // Reads a tree into this (empty) node; false on a short read, a malformed node or a tree nested deeper
  // than kMaxReadDepth (no formula comes near it; a damaged file must not exhaust the stack).
  static constexpr int kMaxReadDepth = 10000;
  bool ReadTree(const std::function<bool(void*, int)>& read, int depth = 0);

  // Prefix text of the tree ("5(4(r0,r2),4(r1,r3))"): references as rN, arguments as aN, other leaves by
  // their code, and nodes with children as code(children). For tests and diagnostics.
  void Dump(char* buffer, int size) const;

  std::int32_t operation;
  std::int32_t index;
  std::int32_t childCount;
  mvkTreeExpr* children[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The number of children a node of that code has in a well-formed tree (-1: the code is no valid node;
// call nodes take any count 0..5).
int ExpectedChildCount(int operation);
