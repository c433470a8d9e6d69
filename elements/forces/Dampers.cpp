#include "elements/forces/Dampers.h"

#include "kernel/Atoms.h"
#include "model/Function.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"
#include "numerics/Tolerance.h"

#include <cmath>
#include <memory>
#include "desk/InfoDesk.h"

using velto::forces::Units;

namespace {

using velto::kinds::kFunctionType;

// Units of one kind of damper and its messages for wrong value, argument and scalar units.
struct LawUnits {
  saUnits value, argument, coefficient;
  int valueMessage, argumentMessage, scalarMessage;
};
const LawUnits kTranslational = {velto::forces::ForceUnits(), Units(0, 1, -1), Units(1, 0, -1), 1, 8, 21};
const LawUnits kRotational = {Units(1, 2, -2), Units(0, 0, -1, 1), Units(1, 2, -1, -1), 12, 15, 24};

}  // namespace

// Reads the law at the position into *law; false (with the message) when it does not fit.
static bool ReadLaw(mvkPassport* obj, const LawUnits& units, DamperLaw* law, kvstring name) {
  law->linear = false;
  law->characteristic = nullptr;
  if (!obj) return false;
  if (obj->GetType(false) == kFunctionType) {
    auto* fn = dynamic_cast<function*>(obj);
    if (!fn) return false;
    const int k = fn->GetArgCount();
    const kvstring fname = FullNameOf(fn);
    if (k > 1) {
      const std::int32_t one = 1;
      GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &one, InfoDesk::kText, &fname);
      return false;
    }
    if (!fn->ChangeUnits(units.value)) {
      GetInfoDesk()->Add(1100, units.valueMessage, name, units.value.GetUnitsText(), fname);
      return false;
    }
    if (k == 1) {
      saUnits* au = fn->GetArgUnits(0);
      if (!au || !au->IsSameDimension(units.argument)) {
        GetInfoDesk()->Add(1100, units.argumentMessage, name, units.argument.GetUnitsText(), fname);
        return false;
      }
    }
    double f0 = 0.0;
    if (!fn->Value(&f0, 0.0)) {
      GetInfoDesk()->Add(1100, 52, name);
      return false;
    }
    if (!IsGeomZero(f0)) {
      GetInfoDesk()->Add(1100, 17, name, fname);
      return false;
    }
    law->characteristic = fn;
    return true;
  }
  saUnits* own = obj->GetUnits();
  const saUnits none;
  const saUnits& u = own ? *own : none;
  if (u.IsDimensionless()) {
    obj->ChangeUnits(units.coefficient);
    law->linear = true;
  } else if (u.IsSameDimension(units.coefficient)) {
    law->linear = true;
  } else if (u.IsSameDimension(units.value)) {
    law->characteristic = obj;
    return true;
  } else {
    GetInfoDesk()->Add(1100, units.scalarMessage, name, ParameterNameOf(obj), units.value.GetUnitsText());
    return false;
  }
  double c = 0.0;
  auto* fn = dynamic_cast<function*>(obj);
  if (!fn || !fn->Value(&c)) return false;
  if (c < 0.0) {
    GetInfoDesk()->Add(1100, 9, name);
    return false;
  }
  law->c = c;
  return true;
}

// g(x) of the law: c·x, or the characteristic at x (a constant ignores x).
static bool LawValue(PairForce& e, const DamperLaw& law, double x, double* out) {
  if (law.linear) {
    *out = law.c * x;
    return true;
  }
  auto* fn = dynamic_cast<function*>(law.characteristic);
  if (fn && fn->Value(out, x)) return true;
  GetInfoDesk()->Add(1100, 51, FullNameOf(&e));
  return false;
}

// ===== DamperTrans =====

namespace {
enum { kABody0 = 0, kAPoint0 = 1, kAAxis = 2, kABody1 = 3, kAPoint1 = 4, kALaw = 5 };
enum { kLBody0 = 0, kLPoint0 = 1, kLBody1 = 2, kLPoint1 = 3, kLLaw = 4 };
}  // namespace

DamperTrans::DamperTrans() : PairForce(103) {}

bool DamperTrans::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kABody0, kAPoint0, kAAxis, kABody1, kAPoint1)) return false;
  if (!Given(kALaw)) {
    Report(5500, 6);
    return false;
  }
  return true;
}

bool DamperTrans::Verify() {
  if (!Given(kALaw)) return true;
  return ReadLaw(GetParam(kALaw), kTranslational, &law_, FullNameOf(this));
}

bool DamperTrans::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const vector3 axis = m.n0.GetCol(0);
  double force = 0.0;
  if (!LawValue(*this, law_, VxV(m.u, axis), &force)) return false;
  const vector3 f = axis * force;
  SetPairForces(f, VvV(m.d, f), f * -1.0, vector3());
  return true;
}

// ===== DamperRot =====

DamperRot::DamperRot() : DamperTrans(104) {}

bool DamperRot::Verify() {
  if (!Given(kALaw)) return true;
  return ReadLaw(GetParam(kALaw), kRotational, &law_, FullNameOf(this));
}

bool DamperRot::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const vector3 axis = m.n0.GetCol(0);
  double moment = 0.0;
  if (!LawValue(*this, law_, VxV(m.omega, axis), &moment)) return false;
  const vector3 M = axis * moment;
  SetPairForces(vector3(), M, vector3(), M * -1.0);
  return true;
}

// ===== DamperSimple =====

DamperSimple::DamperSimple() : PairForce(105) {}

bool DamperSimple::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kLBody0, kLPoint0, -1, kLBody1, kLPoint1)) return false;
  if (!Given(kLLaw)) {
    Report(5500, 6);
    return false;
  }
  return true;
}

bool DamperSimple::Verify() {
  if (!Given(kLLaw)) return true;
  return ReadLaw(GetParam(kLLaw), kTranslational, &law_, FullNameOf(this));
}

bool DamperSimple::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  d_ = m.d;
  u_ = m.u;
  n0_ = m.n0;
  const double L = EuclidNorm(m.d);
  vector3 f;
  if (IsGeomZero(L)) {
    if (!IsGeomZero(EuclidNorm(m.u))) {
      double g = 0.0;
      if (law_.linear) {
        g = law_.c;
      } else if (!LawValue(*this, law_, 0.0, &g)) {
        return false;
      }
      f = m.u * g;
    }
  } else {
    const double s = VxV(m.u, m.d) / L;
    double g = 0.0;
    if (!LawValue(*this, law_, s, &g)) return false;
    f = m.d * (g / L);
  }
  SetPairForces(f, vector3(), f * -1.0, vector3());
  return true;
}

bool DamperSimple::HasDiffMatrix() {
  if (law_.linear) return true;
  auto* fn = dynamic_cast<function*>(law_.characteristic);
  return fn && fn->GetType(false) == kFunctionType && fn->GetDerivOrderByArg() > 0;
}

bool DamperSimple::MakeDiffMatrix() {
  auto velocity = std::make_unique<ForceDiffMatrix>(2, 2);
  for (int k = 0; k < 4; ++k) velocity->Entry(k) = CreateMatrix6Like(4, 0, 0, 0);
  SetDiffMatrices(nullptr, std::move(velocity));
  return true;
}

bool DamperSimple::CalcForceDiff(int reuse) {
  ForceDiffMatrix* velocity = GetVelocityDiff();
  if (!velocity) return false;
  if ((reuse & 0xff) == 0) {
    Motion m;
    if (!ReadMotion(m)) return false;
    d_ = m.d;
    u_ = m.u;
    n0_ = m.n0;
  }
  // In the first node's axes.
  const vector3 d = VxM(d_, n0_);
  const double q = EuclidNormSqrPrecise(d);
  double k = law_.c;
  if (!law_.linear) {
    const double s = std::fabs(q) < 1e-8 ? 0.0 : VxV(u_, d_) / std::sqrt(q);
    if (!EvaluateDerivative(law_.characteristic, s, &k)) return false;
  }
  // Points together: the force is g·u with g = c (a characteristic vanishes at zero).
  const matrix K = IsGeomZero(std::sqrt(q)) ? matrix::Identity() * (law_.linear ? law_.c : 0.0) : VTxV(d, d) * (k / q);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      auto* block = dynamic_cast<matrix6*>(velocity->Entry(i, j));
      auto* a11 = block ? dynamic_cast<matrix*>(block->TypedBlock11()) : nullptr;
      if (!a11) return false;
      *a11 = i == j ? K * -1.0 : K;
    }
  return true;
}

// ===== DamperComplex =====

DamperComplex::DamperComplex() : PairForce(106) {}

bool DamperComplex::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kLBody0, kLPoint0, -1, kLBody1, kLPoint1)) return false;
  if (!Given(4) || !Given(5)) {
    Report(5500, 6);
    return false;
  }
  return true;
}

bool DamperComplex::Verify() {
  if (!Given(4) || !Given(5)) return true;
  const saUnits translational = Units(1, 0, -1);
  const saUnits rotational = Units(1, 2, -1, -1);
  mvkPassport* pt = GetParam(4);
  if (!pt || !pt->ChangeUnits(translational)) {
    Report(1100, 25, translational.GetUnitsText());
    return false;
  }
  if (!ValueAt(4, &ct_)) return false;
  if (ct_ < 0.0) {
    Report(1100, 9);
    return false;
  }
  mvkPassport* pr = GetParam(5);
  if (!pr || !pr->ChangeUnits(rotational)) {
    Report(1100, 25, rotational.GetUnitsText());
    return false;
  }
  if (!ValueAt(5, &cr_)) return false;
  if (cr_ < 0.0) {
    Report(1100, 9);
    return false;
  }
  return true;
}

bool DamperComplex::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const double L = EuclidNorm(m.d);
  vector3 f;
  if (IsGeomZero(L)) {
    if (!IsGeomZero(EuclidNorm(m.u))) f = m.u * ct_;
  } else {
    f = m.d * (ct_ * VxV(m.u, m.d) / (L * L));
  }
  const vector3 M = m.omega * cr_;
  SetPairForces(f, M, f * -1.0, M * -1.0);
  return true;
}
