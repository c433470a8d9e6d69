// Unit derivation of expressions: the dimension of the value, with the unit tests of every operation.
#include "expressions/Expression.h"

#include "expressions/TextScanner.h"
#include "expressions/UnitsArith.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

using namespace velto::expressions;

namespace {

[[noreturn]] void Desk(int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {},
                       const kvstring& a3 = {}) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(group, number, a1, a2, a3);
  throw VeltoException();
}

// The sum check: both dimensions equal, else (5500, 12) with both unit texts and VeltoException.
void CheckSum(const saUnits& a, const saUnits& b) { (void)a.Sum(b); }

bool IsDimensionless(const saUnits& u) { return u.IsDimensionless(); }

}  // namespace

saUnits mvkExpression::ArgumentUnits(int index) {
  saUnits* u = GetArgUnits(static_cast<short>(index));
  return u ? *u : saUnits{};
}

mvkExpression::TreeUnits mvkExpression::DeriveUnits(const mvkTreeExpr* n) {
  TreeUnits r;
  if (!n) return r;
  const kvstring name = MessageName(this);
  mvkTreeExpr* const* c = n->children;
  auto scalar = [&](const TreeUnits& t) {
    if (t.flag == 1) Desk(2000, 63, name);
  };
  const int op = n->operation;
  switch (op) {
    case kOpRef: {
      mvkPassport* obj = GetListObject(n->index);
      if (obj && obj->GetType(false) == 125) {
        r.flag = 1;
        return r;
      }
      if (!dynamic_cast<mvkBaseVariable*>(obj)) Desk(5100, 22, "0", "0", "0");
      if (obj->GetUnits()) r.units = *obj->GetUnits();
      return r;
    }
    case kOpNeg: return DeriveUnits(c[0]);
    case kOpSum: case kOpDiff: {
      const TreeUnits a = DeriveUnits(c[0]);
      const TreeUnits b = DeriveUnits(c[1]);
      if (a.flag != b.flag) Desk(2000, 64, name);
      if (a.flag == 0) CheckSum(a.units, b.units);
      return a;
    }
    case kOpMul: case kOpDiv: {
      const TreeUnits a = DeriveUnits(c[0]);
      const TreeUnits b = DeriveUnits(c[1]);
      if (a.flag == 0 && b.flag == 0) {
        r.units = op == kOpMul ? a.units.Multiply(b.units) : a.units.Divide(b.units);
        return r;
      }
      if (a.flag == 1 && b.flag == 0 && IsDimensionless(b.units)) {
        r.flag = 1;
        return r;
      }
      if (op == kOpMul && a.flag == 0 && b.flag == 1 && IsDimensionless(a.units)) {
        r.flag = 1;
        return r;
      }
      Desk(2000, 64, name);
    }
    case kOpCond: {
      scalar(DeriveUnits(c[0]));
      const TreeUnits a = DeriveUnits(c[1]);
      const TreeUnits b = DeriveUnits(c[2]);
      if (a.flag != b.flag || (a.flag == 0 && !a.units.IsSameDimension(b.units))) Desk(2000, 8, name);
      return a;
    }
    case kOpNot: scalar(DeriveUnits(c[0])); return r;
    case kOpAnd: case kOpOr:
      scalar(DeriveUnits(c[0]));
      scalar(DeriveUnits(c[1]));
      return r;
    case kOpEq: case kOpNe: case kOpLt: case kOpLe: case kOpGt: case kOpGe: {
      const TreeUnits a = DeriveUnits(c[0]);
      const TreeUnits b = DeriveUnits(c[1]);
      if (a.flag || b.flag || !a.units.IsSameDimension(b.units)) Desk(2000, 8, name);
      return r;
    }
    case kOpCall: {
      auto* fn = dynamic_cast<function*>(GetListObject(n->index));
      kvstring fnName = fn ? MessageName(fn) : kvstring();
      if (!fn) Desk(2000, 5, name, fnName);
      const int count = fn->GetArgCount();
      if (n->childCount < count) Desk(2000, 5, name, fnName);
      for (int i = count - 1; i >= 0; --i) {
        const TreeUnits a = DeriveUnits(c[i]);
        saUnits* want = fn->GetArgUnits(static_cast<short>(i));
        if (a.flag || (want && !a.units.IsSameDimension(*want))) Desk(2000, 5, name, fnName);
      }
      if (fn->GetUnits()) r.units = *fn->GetUnits();
      return r;
    }
    case kOpArg: r.units = ArgumentUnits(n->index); return r;
    case kOpZero: case kOpOne: case kOpHalf: case kOpLn10: return r;
    case kOpD: case kOpDi: {
      // The chain of derivative nodes and the differentiated subtree.
      int depth = 0;
      const mvkTreeExpr* t = n;
      while (t && (t->operation == kOpD || t->operation == kOpDi)) {
        ++depth;
        t = t->children[0];
      }
      const short supported = GetDerivOrder(t);
      if (depth > supported || depth > 3) {
        const kvstring empty;
        const std::int32_t d = depth;
        if (InfoDesk* desk = GetInfoDesk()) desk->AddMessage(2000, 37, InfoDesk::kText, &empty, InfoDesk::kInt, &d);
        throw VeltoException();
      }
      const TreeUnits operand = DeriveUnits(c[0]);
      if (operand.flag) Desk(2000, 36, name);
      function* fn = (t && t->operation == kOpCall) ? dynamic_cast<function*>(GetListObject(t->index)) : this;
      if (!fn) fn = this;
      const int argc = fn->GetArgCount();
      saUnits by;
      if (op == kOpD) {
        if (argc >= 2) Desk(2000, 35, name);
        if (argc == 0) {
          if (fn->GetUnits()) by = *fn->GetUnits();
        } else if (saUnits* u = fn->GetArgUnits(0)) {
          by = *u;
        }
      } else {
        const mvkTreeExpr* numberNode = c[1];
        if (!numberNode || numberNode->operation != kOpRef) Desk(2000, 52, name);
        const TreeUnits nu = DeriveUnits(numberNode);
        if (nu.flag || !IsDimensionless(nu.units)) Desk(2000, 6, name, "_Di");
        double value = 0.0;
        auto* var = dynamic_cast<mvkBaseVariable*>(GetListObject(numberNode->index));
        if (!var || !var->GetCachedValue(&value)) Desk(2000, 52, name);
        const int index = static_cast<int>(value - 1);
        if (index < 0 || index >= (argc > 0 ? argc : 1)) Desk(2000, 51, name);
        if (argc == 0) {
          if (fn->GetUnits()) by = *fn->GetUnits();
        } else if (saUnits* u = fn->GetArgUnits(static_cast<short>(index))) {
          by = *u;
        }
      }
      r.units = operand.units.Divide(by);
      return r;
    }
    default: break;
  }
  if (op >= kOpWorldX && op <= kOpIsAvailable) {
    auto kindOf = [&](const mvkTreeExpr* t) -> int {
      if (!t || t->operation != kOpRef) return 0;
      mvkPassport* obj = GetListObject(t->index);
      return obj ? obj->GetType(false) : 0;
    };
    const int k0 = kindOf(c[0]);
    const int k1 = n->childCount > 1 ? kindOf(c[1]) : 0;
    auto isGeom = [](int k) { return k == 109 || k == 110 || k == 111; };
    if (op == kOpIsAvailable) {
      if (k0 != 115 && k0 != 121 && !(c[0] && c[0]->operation == kOpRef &&
                                       dynamic_cast<mvkBaseVariable*>(GetListObject(c[0]->index))))
        Desk(2000, 35, name);
      return r;
    }
    if (op <= kOpWorldZ) {
      if (!isGeom(k0)) Desk(2000, 82, name);
    } else if (op <= kOpLocalZ) {
      if (k0 != 109 || !isGeom(k1)) Desk(2000, 82, name);
    } else {
      if ((k0 != 109 && k0 != 111) || (k1 != 109 && k1 != 111)) Desk(2000, 83, name);
    }
    r.units = LengthUnits();
    return r;
  }
  if (op >= kOpSin && op <= kOpNormAngle) {
    const kvstring fname = TextScanner::GetBuiltinFunctionName(op);
    const TreeUnits a = DeriveUnits(c[0]);
    if (a.flag) {
      if (op >= kOpSqrt) Desk(2000, 63, name);
      Desk(2000, 6, name, fname);
    }
    switch (op) {
      case kOpSin: case kOpCos: case kOpTg:
        if (!IsDimensionless(a.units) && !IsAngleUnits(a.units)) Desk(2000, 6, name, fname);
        return r;
      case kOpArcsin: case kOpArccos: case kOpArctg: case kOpExp: case kOpLg: case kOpLn: case kOpInt: case kOpFrac:
        if (!IsDimensionless(a.units)) Desk(2000, 6, name, fname);
        return r;
      case kOpSqrt:
        r.units = a.units;
        try {
          r.units.Sqrt();
        } catch (VeltoException&) {
          Desk(2000, 7, name);  // an odd exponent
        }
        return r;
      case kOpSign: return r;
      case kOpPow: {
        const TreeUnits b = DeriveUnits(c[1]);
        if (b.flag) Desk(2000, 63, name);
        if (!IsDimensionless(a.units) || !IsDimensionless(b.units)) Desk(2000, 6, name, fname);
        return r;
      }
      case kOpAbs: return a;
      case kOpNormAngle:
        if (!IsAngleUnits(a.units)) Desk(2000, 6, name, fname);
        r.units = AngleUnits();
        return r;
      default: break;
    }
  }
  ReportError("Неизвестный тип операнда в представлении выражения"_kv);
}
