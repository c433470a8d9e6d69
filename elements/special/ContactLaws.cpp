#include "elements/special/ContactLaws.h"

#include "desk/InfoDesk.h"
#include "elements/forces/PairForce.h"
#include "elements/special/ContactGeometry.h"
#include "model/Function.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

namespace {
using velto::forces::ForceUnits;
using velto::forces::Units;
using velto::special::AsLawFunction;
}  // namespace

namespace velto::special {

mvkPassport* FirstBody(mvkPassport* obj) {
  for (mvkPassport* c = obj ? obj->GetContainer() : nullptr; c; c = c->GetContainer()) {
    if (c->GetType(false) == velto::kinds::kBodyType) return c;
    if (c->GetContainer() == c) break;
  }
  return nullptr;
}

function* AsLawFunction(mvkPassport* obj) {
  return obj && obj->GetType(false) == velto::kinds::kFunctionType ? dynamic_cast<function*>(obj) : nullptr;
}

}  // namespace velto::special

// ===== What the special pair forces share =====

void SpecialPairForce::ReportArguments(int position, int count) const {
  const kvstring name = FullNameOf(const_cast<SpecialPairForce*>(this));
  const std::int32_t allowed = count;
  const kvstring fname = FullNameOf(GetParam(position));
  GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &allowed, InfoDesk::kText, &fname);
}

bool SpecialPairForce::CheckZeroAtOrigin(function* fn, int args) const {
  double f0 = 0.0;
  double zeros[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  if (!fn->ValueN(&f0, static_cast<short>(args), zeros)) {
    Report(1100, 52);
    return false;
  }
  if (!IsGeomZero(f0)) {
    Report(1100, 17, FullNameOf(fn));
    return false;
  }
  return true;
}

bool SpecialPairForce::ReadFrictionCoefficient(int position, double* mu) const {
  mvkPassport* p = GetParam(position);
  if (!p || !p->ChangeUnits(Units(0, 0, 0))) {
    Report(1100, 88);
    return false;
  }
  if (!ValueAt(position, mu)) return false;
  if (!(*mu >= 0.0)) {
    Report(1100, 89);
    return false;
  }
  return true;
}

bool SpecialPairForce::BuildAttachNodes() {
  if (node0_ == nullptr) {
    node0_ = new mvkNodeConst(false, false);
    node1_ = new mvkNodeConst(false, false);
    AdoptInternal(node0_);
    AdoptInternal(node1_);
    SetNode(0, node0_);
    SetNode(1, node1_);
  }
  return node0_->Build() && node1_->Build();
}

bool SpecialPairForce::FixAttachNodes(mvkPassport* body0, const trans& at0, mvkPassport* body1, const trans& at1) {
  node0_->SetConstPlacement(at0);
  node1_->SetConstPlacement(at1);
  ReattachNodes(body0, body1);
  return node0_->Fixation() && node1_->Fixation();
}

void SpecialPairForce::ReattachNodes(mvkPassport* body0, mvkPassport* body1) {
  if (body0 && node0_ && node0_->GetContainer() != body0) body0->RegisterWorker(node0_);
  if (body1 && node1_ && node1_->GetContainer() != body1) body1->RegisterWorker(node1_);
}

// ===== The contact laws =====

bool ContactForce::ReadLaws(const LawPositions& at) {
  // Friction: a function F_fr(N, |v_t|), or Coulomb's K_fr on the ramp.
  friction_ = nullptr;
  Kfr_ = 0.0;
  if (Given(at.Ffr)) {
    function* fn = AsLawFunction(GetParam(at.Ffr));
    if (!fn || fn->GetArgCount() != 2) {
      ReportArguments(at.Ffr, 2);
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
    if (!CheckZeroAtOrigin(fn, 2)) return false;
    friction_ = fn;
  } else if (Given(at.Kfr)) {
    if (!ReadFrictionCoefficient(at.Kfr, &Kfr_)) return false;
  }

  // Damping: a function F_d of the approach speed, or the restitution coefficient.
  damping_ = nullptr;
  e2_ = 1.0;
  if (Given(at.Fd)) {
    function* fn = AsLawFunction(GetParam(at.Fd));
    if (!fn || fn->GetArgCount() > 1) {
      ReportArguments(at.Fd, 1);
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
    if (!CheckZeroAtOrigin(fn, fn->GetArgCount())) return false;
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
