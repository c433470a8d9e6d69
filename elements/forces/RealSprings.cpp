#include "elements/forces/RealSprings.h"

#include "kernel/Atoms.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "numerics/Tolerance.h"

#include <cmath>
#include <numbers>

using velto::forces::Units;

namespace {

const saUnits kNewton = velto::forces::ForceUnits();
const saUnits kMetre = Units(0, 1, 0);
const saUnits kPascal = Units(1, -1, -2);
const saUnits kNewtonMetre = Units(1, 2, -2);
const saUnits kRadian = Units(0, 0, 0, 1);
const saUnits kNone = Units(0, 0, 0);

using velto::kinds::kNodeType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;

enum { kBody0 = 0, kPoint0 = 1, kBody1 = 2, kPoint1 = 3 };
// Coil spring.
enum { kD1 = 4, kD2 = 5, kWire = 6, kCoils = 7, kCoilG = 8, kF0 = 9, kS0 = 10, kCoilDamp = 11 };
// Torsion bar.
enum { kBarD = 4, kBarG = 5, kM0 = 6, kFi0 = 7, kBarDamp = 8 };

}  // namespace


// ===== SpringTransReal =====

SpringTransReal::SpringTransReal() : PairForce(111) {}

bool SpringTransReal::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kBody0, kPoint0, -1, kBody1, kPoint1)) return false;
  for (int i = kD1; i <= kCoilG; ++i)
    if (!Given(i)) {
      Report(5500, 6);
      return false;
    }
  freeLengthGiven_ = Given(kS0);
  if (freeLengthGiven_ && Given(kF0)) {
    freeLengthGiven_ = false;
    Report(1100, 38);
    return false;
  }
  return true;
}

bool SpringTransReal::Stiffness(double* k) const {
  double D1 = 0.0, D2 = 0.0, d = 0.0, n = 0.0, G = 0.0;
  if (!ValueAt(kD1, &D1) || !ValueAt(kD2, &D2) || !ValueAt(kWire, &d) || !ValueAt(kCoils, &n) ||
      !ValueAt(kCoilG, &G))
    return false;
  *k = std::pow(d, 4) * G / (2.0 * n * (D1 * D1 + D2 * D2) * (D1 + D2));
  return true;
}

bool SpringTransReal::Verify() {
  for (int i = kD1; i <= kCoilG; ++i)
    if (!Given(i)) return true;
  damping_ = false;
  double value = 0.0;
  for (int i : {kD1, kD2, kWire})
    if (!PositiveValue(i, kMetre, 26, 27, &value)) return false;
  mvkPassport* coils = GetParam(kCoils);
  if (!coils || !coils->ChangeUnits(kNone)) {
    Report(5500, 7);
    return false;
  }
  if (!ValueAt(kCoils, &value)) return false;
  if (IsGeomZero(value) || value < 0.0) {
    Report(1100, 28, ParameterNameOf(coils));
    return false;
  }
  if (!PositiveValue(kCoilG, kPascal, 29, 30, &value)) return false;
  if (!Given(kS0)) {
    if (Given(kF0)) {
      if (!CheckParameterUnits(kF0, kNewton, 19, "F0")) return false;
      double f0 = 0.0, k = 0.0;
      if (!ValueAt(kF0, &f0)) return false;
      if (!IsGeomZero(f0) && (!Stiffness(&k) || IsGeomZero(k))) {
        Report(1100, 20, "F0");
        return false;
      }
    }
  } else if (!CheckParameterUnits(kS0, kMetre, 18, "s0")) {
    return false;
  }
  return ReadDampingTime(kCoilDamp, &damping_, &tau_);
}

bool SpringTransReal::Fixation() {
  if (!ForceElement::Fixation()) return false;
  if (!Stiffness(&k_)) return false;
  if (freeLengthGiven_) {
    if (!ValueAt(kS0, &l0_)) return false;
  } else {
    vector3 p0, p1;
    matrix axes;
    if (!NodeOrigins(p0, p1, axes)) return false;
    l0_ = EuclidNorm(p1 - p0);
    if (Given(kF0)) {
      double f0 = 0.0;
      if (!ValueAt(kF0, &f0)) return false;
      if (!IsGeomZero(f0)) l0_ -= f0 / k_;
    }
  }
  lmin_ = std::fabs(0.05 * l0_);
  return true;
}

bool SpringTransReal::compute() {
  if (!IsSwitchedOn()) return true;
  return ApplyLineSpring(k_, l0_, lmin_, damping_, tau_);
}

// ===== SpringRotReal =====

SpringRotReal::SpringRotReal() : PairForce(112) {}

bool SpringRotReal::Build() {
  built_ = false;
  ReadSwitch();
  mvkPassport* b0 = GetParam(kBody0);
  mvkPassport* b1 = GetParam(kBody1);
  if (GetNode(0) == nullptr) {
    axis_ = AdoptInternal(new mvkVectorPP());
    auto* first = new mvkNodePVx();
    AdoptInternal(first);
    yAxis_ = AdoptInternal(new mvkVectorY());
    yAxis_->SetParameterChecked(0, first, kNodeType, false);
    auto* reference = new mvkNodeXY();
    AdoptInternal(reference);
    turnedNode_ = new mvkNodeConst(false, true);
    AdoptInternal(turnedNode_);
    first->SetParameterChecked(1, axis_, kVectorType, false);
    reference->SetParameterChecked(1, axis_, kVectorType, false);
    reference->SetParameterChecked(2, yAxis_, kVectorType, false);
    referenceNode_ = reference;
    SetNode(0, first);
    SetNode(1, turnedNode_);
    if (mvkPassport* host = GetContainer()) {
      host->RegisterWorker(axis_);
      host->RegisterWorker(yAxis_);
    }
  }
  mvkNode* first = GetNode(0);
  if (b0 && first->GetContainer() != b0) b0->RegisterWorker(first);
  if (b1 && turnedNode_->GetContainer() != b1) b1->RegisterWorker(turnedNode_);
  if (b1 && referenceNode_->GetContainer() != b1) b1->RegisterWorker(referenceNode_);
  axis_->SetParameterChecked(0, GetParameterRaw(kPoint0), kPointType, false);
  axis_->SetParameterChecked(1, GetParameterRaw(kPoint1), kPointType, false);
  if (!axis_->Build()) return false;
  first->SetParameterChecked(0, GetParameterRaw(kPoint0), kPointType, false);
  if (!first->Build() || !yAxis_->Build()) return false;
  referenceNode_->SetParameterChecked(0, GetParameterRaw(kPoint1), kPointType, false);
  if (!referenceNode_->Build() || !turnedNode_->Build()) return false;
  if (!Given(kBarD) || !Given(kBarG)) {
    Report(5500, 6);
    return false;
  }
  twistGiven_ = Given(kFi0);
  if (twistGiven_ && Given(kM0)) {
    twistGiven_ = false;
    Report(1100, 39);
    return false;
  }
  built_ = true;
  return Verify();
}

bool SpringRotReal::Verify() {
  if (!Given(kBarD) || !Given(kBarG) || velto::geometry::InResearch()) return true;
  damping_ = false;
  double D = 0.0, G = 0.0;
  if (!PositiveValue(kBarD, kMetre, 26, 27, &D)) return false;
  if (!PositiveValue(kBarG, kPascal, 29, 30, &G)) return false;
  auto* p0 = dynamic_cast<mvkPoint*>(GetParam(kPoint0));
  auto* p1 = dynamic_cast<mvkPoint*>(GetParam(kPoint1));
  if (!p0 || !p1) return false;
  const double L = EuclidNorm(p1->gPoint3() - p0->gPoint3());
  if (IsGeomZero(L)) {
    Report(1100, 31);
    return false;
  }
  if (!twistGiven_ && Given(kM0)) {
    if (!CheckParameterUnits(kM0, kNewtonMetre, 22, "M0")) return false;
    double m0 = 0.0;
    if (!ValueAt(kM0, &m0)) return false;
    if (!IsGeomZero(m0) && IsGeomZero(std::numbers::pi * std::pow(D, 4) * G / (32.0 * L))) {
      Report(1100, 23, "M0");
      return false;
    }
  }
  if (twistGiven_ && !CheckParameterUnits(kFi0, kRadian, 14, "fi0")) return false;
  if (built_) {
    if (!PrepareReference()) return false;
    turnedNode_->SetConstPlacement(reference_);
  }
  return ReadDampingTime(kBarDamp, &damping_, &tau_);
}

bool SpringRotReal::PrepareReference() {
  mvkNode* first = GetNode(0);
  if (!first || !referenceNode_) return false;
  const double L = EuclidNorm(referenceNode_->GetWorldOrigin() - first->GetWorldOrigin());
  double D = 0.0, G = 0.0;
  if (!ValueAt(kBarD, &D) || !ValueAt(kBarG, &G)) return false;
  kt_ = std::numbers::pi * G * std::pow(D, 4) / L / 32.0;
  phi0_ = 0.0;
  if (twistGiven_) {
    if (!ValueAt(kFi0, &phi0_)) return false;
  } else if (Given(kM0)) {
    double m0 = 0.0;
    if (!ValueAt(kM0, &m0)) return false;
    if (!IsGeomZero(m0)) phi0_ = m0 / kt_;
  }
  if (std::fabs(phi0_) > kMaxInitialTwist) {
    Report(1100, 41);
    return false;
  }
  lmin_ = 0.2 * L;
  const trans local = referenceNode_->GetLocalTrans();
  reference_ = trans(local.origin, local.rotation * REPundo(phi0_, 0.0, 0.0));
  return true;
}

bool SpringRotReal::Fixation() {
  if (!ForceElement::Fixation()) return false;
  PrepareReference();
  return true;
}

void SpringRotReal::Reset() {
  ForceElement::Reset();
  if (turnedNode_) turnedNode_->SetConstPlacement(reference_);
}

bool SpringRotReal::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const double L = EuclidNorm(m.d);
  if (IsGeomZero(L) || L <= lmin_) {
    Report(1100, 31);
    return false;
  }
  const vector3 a = m.d * (1.0 / L);
  const double phi = REPdo(transpose(m.n0) * m.n1).x;
  if (std::fabs(phi) > kMaxTwist) {
    Report(1100, 41);
    return false;
  }
  double moment = kt_ * phi;
  if (damping_) moment += kt_ * tau_ * VxV(m.omega, a);
  const vector3 M = a * moment;
  SetPairForces(vector3(), M, vector3(), M * -1.0);
  return true;
}
