// Symbolic differentiation of expression trees by the arguments.
#include "expressions/Expression.h"

#include "desk/VeltoError.h"

#include <memory>

namespace {

using T = mvkTreeExpr;

T* Leaf(int op) { return new T(op, 0, 0); }
bool IsZeroNode(const T* t) { return t && t->operation == kOpZero; }
bool IsOneNode(const T* t) { return t && t->operation == kOpOne; }

T* Node1(int op, T* a) {
  T* t = new T(op, 1, 0);
  t->children[0] = a;
  return t;
}
T* Node2(int op, T* a, T* b) {
  T* t = new T(op, 2, 0);
  t->children[0] = a;
  t->children[1] = b;
  return t;
}
T* Copy(const T* t) { return t ? t->CopyTree() : nullptr; }

// factor · d, where d is a derivative: 0 when d is 0, the other one when either is 1 (a product by 1
// is that number, bit for bit).
T* MulByDerivative(T* factor, T* d) {
  if (IsZeroNode(d)) {
    delete factor;
    return d;
  }
  if (IsOneNode(d)) {
    delete d;
    return factor;
  }
  if (IsOneNode(factor)) {
    delete factor;
    return d;
  }
  return Node2(kOpMul, factor, d);
}
// a / b; a itself when b is 1 (which neither changes a nor can be refused as a zero divisor).
T* Quotient(T* a, T* b) {
  if (IsOneNode(b)) {
    delete b;
    return a;
  }
  return Node2(kOpDiv, a, b);
}
T* Sum(T* a, T* b) {
  if (IsZeroNode(a)) {
    delete a;
    return b;
  }
  if (IsZeroNode(b)) {
    delete b;
    return a;
  }
  return Node2(kOpSum, a, b);
}
T* Difference(T* a, T* b) {
  if (IsZeroNode(b)) {
    delete b;
    return a;
  }
  if (IsZeroNode(a)) {
    delete a;
    return Node1(kOpNeg, b);
  }
  return Node2(kOpDiff, a, b);
}
T* Negate(T* a) {
  if (IsZeroNode(a)) return a;
  return Node1(kOpNeg, a);
}

[[noreturn]] void NoRule() { ReportError("Недопустимый тип операнда при дифференцировании выражения"_kv); }

}  // namespace

mvkTreeExpr* mvkExpression::Differentiate(const mvkTreeExpr* node, int a) {
  if (!node) return Leaf(kOpZero);
  const T* u = node->children[0];
  const T* v = node->children[1];
  const int op = node->operation;
  switch (op) {
    case kOpRef: case kOpSign: case kOpZero: case kOpOne: case kOpHalf: case kOpLn10:
      return Leaf(kOpZero);
    // The geometric functions and "isAvailable" take object references only, which do not depend on
    // the arguments.
    case kOpWorldX: case kOpWorldY: case kOpWorldZ: case kOpLocalX: case kOpLocalY: case kOpLocalZ:
    case kOpDistancePP: case kOpIsAvailable:
      return Leaf(kOpZero);
    case kOpArg: return Leaf(node->index == a ? kOpOne : kOpZero);
    case kOpNeg: return Negate(Differentiate(u, a));
    // The first derivative is held while the second is taken: a refusal there must not leak it.
    case kOpSum: {
      std::unique_ptr<T> du(Differentiate(u, a));
      T* dv = Differentiate(v, a);
      return Sum(du.release(), dv);
    }
    case kOpDiff: {
      std::unique_ptr<T> du(Differentiate(u, a));
      T* dv = Differentiate(v, a);
      return Difference(du.release(), dv);
    }
    case kOpMul: {
      std::unique_ptr<T> held(Differentiate(u, a));
      T* dv = Differentiate(v, a);
      T* du = held.release();
      return Sum(MulByDerivative(Copy(v), du), MulByDerivative(Copy(u), dv));
    }
    case kOpDiv: {
      std::unique_ptr<T> held(Differentiate(u, a));
      T* dv = Differentiate(v, a);
      T* du = held.release();
      if (IsZeroNode(du) && IsZeroNode(dv)) {
        delete dv;
        return du;
      }
      // Divided by v twice rather than by v·v: the evaluator's zero test then sees the divisor itself,
      // not a power of it that underflows the threshold while the quotient is finite.
      T* num = Difference(MulByDerivative(Copy(v), du), MulByDerivative(Copy(u), dv));
      return Quotient(Quotient(num, Copy(v)), Copy(v));
    }
    case kOpPow: {
      std::unique_ptr<T> held(Differentiate(u, a));
      T* dv = Differentiate(v, a);
      T* du = held.release();
      T* first = nullptr;
      if (IsZeroNode(dv)) {
        delete dv;
      } else {
        T* lnu = Node1(kOpLn, Copy(u));
        T* inner = IsOneNode(dv) ? (delete dv, lnu) : Node2(kOpMul, dv, lnu);
        first = Node2(kOpMul, Copy(node), inner);
      }
      T* second = nullptr;
      if (IsZeroNode(du)) {
        delete du;
      } else {
        T* p = Node2(kOpPow, Copy(u), Node2(kOpDiff, Copy(v), Leaf(kOpOne)));
        second = Node2(kOpMul, p, MulByDerivative(Copy(v), du));
      }
      if (!first && !second) return Leaf(kOpZero);
      if (!first) return second;
      if (!second) return first;
      return Node2(kOpSum, first, second);
    }
    case kOpD: case kOpDi: case kOpCall: {
      // Chain rule over the innermost node of the chain of derivative nodes.
      const T* inner = node;
      while (inner && (inner->operation == kOpD || inner->operation == kOpDi)) inner = inner->children[0];
      if (!inner) return Leaf(kOpZero);
      if (inner->operation != kOpCall) {
        // A derivative of a subtree of the arguments: one more derivative by a.
        T* t = new T(kOpD, 1, a);
        t->children[0] = Copy(node);
        return t;
      }
      auto* fn = dynamic_cast<function*>(GetListObject(inner->index));
      int n = fn ? fn->GetArgCount() : inner->childCount;
      if (n > inner->childCount) n = inner->childCount;
      std::unique_ptr<T> result;
      for (int p = 0; p < n; ++p) {
        T* dp = Differentiate(inner->children[p], a);
        if (IsZeroNode(dp)) {
          delete dp;
          continue;
        }
        T* partial = new T(kOpD, 1, p);
        partial->children[0] = Copy(node);
        T* term = MulByDerivative(partial, dp);
        result.reset(result ? Node2(kOpSum, result.release(), term) : term);
      }
      return result ? result.release() : Leaf(kOpZero);
    }
    default:
      break;
  }
  if (op >= kOpSin && op <= kOpSqrt) {
    T* du = Differentiate(u, a);
    if (IsZeroNode(du)) return du;
    T* f = nullptr;
    switch (op) {
      case kOpSin: f = Node1(kOpCos, Copy(u)); break;
      case kOpCos: return Negate(MulByDerivative(Node1(kOpSin, Copy(u)), du));
      case kOpTg:
        f = Node2(kOpDiv, Node2(kOpDiv, Leaf(kOpOne), Node1(kOpCos, Copy(u))), Node1(kOpCos, Copy(u)));
        break;
      case kOpArcsin: case kOpArccos: {
        f = Node2(kOpDiv, Leaf(kOpOne),
                  Node1(kOpSqrt, Node2(kOpDiff, Leaf(kOpOne), Node2(kOpMul, Copy(u), Copy(u)))));
        if (op == kOpArccos) return Negate(MulByDerivative(f, du));
        break;
      }
      case kOpArctg: f = Node2(kOpDiv, Leaf(kOpOne), Node2(kOpSum, Leaf(kOpOne), Node2(kOpMul, Copy(u), Copy(u)))); break;
      case kOpExp: f = Copy(node); break;
      case kOpLg: f = Node2(kOpDiv, Leaf(kOpOne), Node2(kOpMul, Copy(u), Leaf(kOpLn10))); break;
      case kOpLn: f = Node2(kOpDiv, Leaf(kOpOne), Copy(u)); break;
      case kOpSqrt: f = Node2(kOpDiv, Leaf(kOpHalf), Copy(node)); break;
      default: break;
    }
    return MulByDerivative(f, du);
  }
  NoRule();
}

short mvkExpression::GetDerivOrder(const mvkTreeExpr* node) {
  if (!node) return 3;
  switch (node->operation) {
    case kOpCond: case kOpSign: case kOpInt: case kOpFrac: case kOpAbs: case kOpNormAngle: return 0;
    default: break;
  }
  short order = 3;
  for (int i = 0; i < node->childCount && i < 5 && order > 0; ++i) {
    const short o = GetDerivOrder(node->children[i]);
    if (o < order) order = o;
  }
  if (node->operation == kOpCall && order > 0) {
    auto* fn = dynamic_cast<function*>(GetListObject(node->index));
    const short o = fn ? fn->GetDerivOrderByArg() : 0;
    if (o < order) order = o;
  }
  return order;
}

int mvkExpression::ThirdOrderSlot(int i, int j, int k) {
  static const int base[5] = {0, 15, 25, 31, 34};
  return base[k] + (i - k) * (i - k + 1) / 2 + (j - k);
}

double mvkExpression::EvaluateDerivative(const mvkTreeExpr* node, int order, int i, int j, int k, double a1,
                                         double a2, double a3, double a4, double a5) {
  const double args[5] = {a1, a2, a3, a4, a5};
  if (i < 0 || i > 4 || (order > 1 && (j < 0 || j > i)) || (order > 2 && (k < 0 || k > j)) || order < 1 ||
      order > 3)
    ReportError("mvkExpression::EvaluateDerivative");
  RefuseIfCheckFailed();
  DerivativeTrees& trees = Derivatives();
  mvkTreeExpr*& d1 = trees.first[i];
  if (!d1) d1 = Differentiate(node, i);
  if (order == 1) {
    double d = 0.0;
    if (node == tree && RunPairDerivative(i, d1, args, &d)) return d;
    return EvalTree(d1, 1 + i, args);
  }
  mvkTreeExpr*& d2 = trees.second[SecondOrderSlot(i, j)];
  if (!d2) d2 = Differentiate(d1, j);
  if (order == 2) return EvalTree(d2, 6 + SecondOrderSlot(i, j), args);
  mvkTreeExpr*& d3 = trees.third[ThirdOrderSlot(i, j, k)];
  if (!d3) d3 = Differentiate(d2, k);
  return EvalTree(d3, 21 + ThirdOrderSlot(i, j, k), args);
}
