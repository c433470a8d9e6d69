#include "elements/special/ContactLaws.h"

#include "desk/InfoDesk.h"
#include "elements/forces/PairForce.h"
#include "elements/special/ContactGeometry.h"
#include "model/Function.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "numerics/Tolerance.h"

namespace {
using velto::forces::ForceUnits;
using velto::forces::Units;
using velto::kinds::kFunctionType;

function* LawFunction(mvkPassport* obj) {
  return obj && obj->GetType(false) == kFunctionType ? dynamic_cast<function*>(obj) : nullptr;
}
}  // namespace

bool ContactForce::ReadLaws(const LawPositions& at) {
  // Friction: a function F_fr(N, |v_t|), or Coulomb's K_fr on the ramp.
  friction_ = nullptr;
  Kfr_ = 0.0;
  if (Given(at.Ffr)) {
    function* fn = LawFunction(GetParam(at.Ffr));
    if (!fn || fn->GetArgCount() != 2) {
      const kvstring name = FullNameOf(this);
      const std::int32_t two = 2;
      const kvstring fname = FullNameOf(GetParam(at.Ffr));
      GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &two, InfoDesk::kText, &fname);
      return false;
    }
    if (!fn->ChangeUnits(ForceUnits())) {
      Report(1100, 1, ForceUnits().GetUnitsText(), FullNameOf(fn));
      return false;
    }
    saUnits* a1 = fn->GetArgUnits(0);
    if (!a1 || !a1->IsSameDimension(ForceUnits())) {
      Report(1100, 103, kvstring("1"), FullNameOf(fn));
      return false;
    }
    saUnits* a2 = fn->GetArgUnits(1);
    if (!a2 || !a2->IsSameDimension(Units(0, 1, -1))) {
      Report(1100, 104, kvstring("2"), FullNameOf(fn));
      return false;
    }
    double f0 = 0.0;
    if (!fn->Value(&f0, 0.0, 0.0)) {
      Report(1100, 52);
      return false;
    }
    if (!IsGeomZero(f0)) {
      Report(1100, 17, FullNameOf(fn));
      return false;
    }
    friction_ = fn;
  } else if (Given(at.Kfr)) {
    mvkPassport* p = GetParam(at.Kfr);
    if (!p || !p->ChangeUnits(Units(0, 0, 0))) {
      Report(1100, 88);
      return false;
    }
    if (!ValueAt(at.Kfr, &Kfr_)) return false;
    if (!(Kfr_ >= 0.0)) {
      Report(1100, 89);
      return false;
    }
  }

  // Damping: a function F_d of the approach speed, or the restitution coefficient.
  damping_ = nullptr;
  e2_ = 1.0;
  if (Given(at.Fd)) {
    function* fn = LawFunction(GetParam(at.Fd));
    if (!fn || fn->GetArgCount() > 1) {
      const kvstring name = FullNameOf(this);
      const std::int32_t one = 1;
      const kvstring fname = FullNameOf(GetParam(at.Fd));
      GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &one, InfoDesk::kText, &fname);
      return false;
    }
    if (!fn->ChangeUnits(Units(0, 0, 0))) {
      Report(1100, 67, FullNameOf(fn));
      return false;
    }
    if (fn->GetArgCount() == 1) {
      saUnits* au = fn->GetArgUnits(0);
      if (!au || !au->IsSameDimension(Units(0, 1, -1))) {
        Report(1100, 8, Units(0, 1, -1).GetUnitsText(), FullNameOf(fn));
        return false;
      }
    }
    double f0 = 0.0;
    if (!fn->Value(&f0, 0.0)) {
      Report(1100, 52);
      return false;
    }
    if (!IsGeomZero(f0)) {
      Report(1100, 17, FullNameOf(fn));
      return false;
    }
    damping_ = fn;
  } else if (Given(at.Cr)) {
    mvkPassport* p = GetParam(at.Cr);
    if (!p || !p->ChangeUnits(Units(0, 0, 0))) {
      Report(1100, 81);
      return false;
    }
    double e = 1.0;
    if (!ValueAt(at.Cr, &e)) return false;
    if (!(e >= 0.0 && e <= 1.0)) {
      Report(1100, 82);
      return false;
    }
    e2_ = e * e;
  }

  return true;
}

bool ContactForce::Damping(double elastic, double vn, double* out) const {
  if (damping_) {
    double factor = 0.0;
    if (!static_cast<function*>(damping_)->Value(&factor, -vn)) {
      Report(1100, 52);
      return false;
    }
    *out = factor * elastic;
    return true;
  }
  const double q = (1.0 - e2_) / (1.0 + e2_);
  double factor = -10.0 * vn;
  if (factor > q) factor = q;
  if (factor < -q) factor = -q;
  *out = factor * elastic;
  return true;
}

bool ContactForce::Friction(double normal, double slidingSpeed, double* out) const {
  if (friction_) {
    if (!static_cast<function*>(friction_)->Value(out, normal, slidingSpeed)) {
      Report(1100, 52);
      return false;
    }
    return true;
  }
  *out = velto::special::FrictionRamp(Kfr_, normal, slidingSpeed);
  return true;
}
