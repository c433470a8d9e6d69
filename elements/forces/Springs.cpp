#include "elements/forces/Springs.h"

#include "kernel/Atoms.h"
#include "model/FlagString.h"
#include "model/Units.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <cmath>

using velto::forces::Units;

namespace {

const saUnits kNewton = velto::forces::ForceUnits();
const saUnits kMetre = Units(0, 1, 0);
const saUnits kNewtonMetre = Units(1, 2, -2);
const saUnits kNewtonMetrePerRadian = Units(1, 2, -2, -1);
const saUnits kRadian = Units(0, 0, 0, 1);

// The option of the flag at the position; `fallback` when the position holds no flag.
int FlagOption(mvkPassport* obj, int fallback) {
  auto* flag = dynamic_cast<mvkFLAG*>(obj);
  return flag ? flag->GetValue() : fallback;
}

// Messages of a force function of the deformation: argument count, value units, argument units, units
// of a constant.
constexpr int kForceMessages[4] = {0, 1, 2, 21};
constexpr int kMomentMessages[4] = {0, 12, 13, 24};

}  // namespace

// ===== SpringTrans =====

namespace {
enum { kTBody0 = 0, kTPoint0 = 1, kTAxis = 2, kTBody1 = 3, kTPoint1 = 4, kTLaw = 5 };
}

SpringTrans::SpringTrans() : PairForce(97) {}

bool SpringTrans::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kTBody0, kTPoint0, kTAxis, kTBody1, kTPoint1)) return false;
  return CheckLinearSpringGiven(kTLaw, &freeLengthGiven_);
}

bool SpringTrans::Verify() { return ReadLinearSpring(kTLaw, "F01", "s01", &c_, &damping_, &tau_); }

bool SpringTrans::Fixation() {
  if (!ForceElement::Fixation()) return false;
  if (freeLengthGiven_) return ValueAt(7, &l0_);
  vector3 p0, p1;
  matrix axes;
  if (!NodeOrigins(p0, p1, axes)) return false;
  l0_ = VxV(p1 - p0, axes.GetCol(0));
  double f0 = 0.0;
  if (Given(6) && ValueAt(6, &f0) && !IsGeomZero(f0) && c_ != 0.0) l0_ -= f0 / c_;
  return true;
}

bool SpringTrans::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const vector3 axis = m.n0.GetCol(0);
  double force = c_ * (VxV(m.d, axis) - l0_);
  if (damping_) force += c_ * tau_ * VxV(m.u, axis);
  const vector3 f = axis * force;
  SetPairForces(f, VvV(m.d, f), f * -1.0, vector3());
  return true;
}

// ===== SpringTransForce =====

SpringTransForce::SpringTransForce() : PairForce(98) {}

bool SpringTransForce::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kTBody0, kTPoint0, kTAxis, kTBody1, kTPoint1)) return false;
  if (!Given(kTLaw)) {
    Report(5500, 6);
    return false;
  }
  initialLength_ = FlagOption(GetParam(6), 55) == 55;
  return true;
}

bool SpringTransForce::Verify() {
  if (!Given(kTLaw)) return true;
  damping_ = false;
  if (!CheckCharacteristic(kTLaw, kNewton, kMetre, kForceMessages, "F", &force_)) return false;
  if (!ReadDampingTime(7, &damping_, &tau_)) return false;
  return CheckDampedFunction(force_, damping_);
}

bool SpringTransForce::Fixation() {
  if (!ForceElement::Fixation()) return false;
  l0_ = 0.0;
  if (!initialLength_) return true;
  vector3 p0, p1;
  matrix axes;
  if (!NodeOrigins(p0, p1, axes)) return false;
  l0_ = VxV(p1 - p0, axes.GetCol(0));
  return true;
}

bool SpringTransForce::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const vector3 axis = m.n0.GetCol(0);
  const double delta = VxV(m.d, axis) - l0_;
  double force = 0.0;
  if (!Evaluate(force_, delta, &force)) return false;
  if (damping_) {
    double slope = 0.0;
    if (!EvaluateDerivative(force_, delta, &slope)) return false;
    force += tau_ * slope * VxV(m.u, axis);
  }
  const vector3 f = axis * force;
  SetPairForces(f, VvV(m.d, f), f * -1.0, vector3());
  return true;
}

// ===== SpringSimple =====

namespace {
enum { kSBody0 = 0, kSPoint0 = 1, kSBody1 = 2, kSPoint1 = 3, kSLaw = 4 };
}

SpringSimple::SpringSimple() : PairForce(99) {}

bool SpringSimple::Build() {
  if (!Verify()) return false;
  if (!BuildNodes(kSBody0, kSPoint0, -1, kSBody1, kSPoint1)) return false;
  return CheckLinearSpringGiven(kSLaw, &freeLengthGiven_);
}

bool SpringSimple::Verify() { return ReadLinearSpring(kSLaw, "F0", "s0", &c_, &damping_, &tau_); }

bool SpringSimple::Fixation() {
  if (!ForceElement::Fixation()) return false;
  if (freeLengthGiven_) {
    if (!ValueAt(6, &l0_)) return false;
  } else {
    vector3 p0, p1;
    matrix axes;
    if (!NodeOrigins(p0, p1, axes)) return false;
    l0_ = EuclidNorm(p1 - p0);
    double f0 = 0.0;
    if (Given(5) && ValueAt(5, &f0) && !IsGeomZero(f0) && c_ != 0.0) l0_ -= f0 / c_;
  }
  lmin_ = std::fabs(0.05 * l0_);
  return true;
}

bool SpringSimple::compute() {
  if (!IsSwitchedOn()) return true;
  return ApplyLineSpring(c_, l0_, lmin_, damping_, tau_);
}

// ===== SpringForce =====

SpringForce::SpringForce() : PairForce(100) {}

bool SpringForce::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!BuildNodes(kSBody0, kSPoint0, -1, kSBody1, kSPoint1)) return false;
  if (!Given(kSLaw)) {
    Report(5500, 6);
    return false;
  }
  initialLength_ = FlagOption(GetParam(5), 54) == 54;
  return true;
}

bool SpringForce::Verify() {
  if (!Given(kSLaw)) return true;
  damping_ = false;
  if (!CheckCharacteristic(kSLaw, kNewton, kMetre, kForceMessages, "F", &force_)) return false;
  if (!ReadDampingTime(6, &damping_, &tau_)) return false;
  return CheckDampedFunction(force_, damping_);
}

bool SpringForce::Fixation() {
  if (!ForceElement::Fixation()) return false;
  l0_ = 0.0;
  if (initialLength_) {
    vector3 p0, p1;
    matrix axes;
    if (!NodeOrigins(p0, p1, axes)) return false;
    l0_ = EuclidNorm(p1 - p0);
  }
  lmin_ = 0.05 * l0_;
  return true;
}

bool SpringForce::compute() {
  if (!IsSwitchedOn()) return true;
  Motion m;
  if (!ReadMotion(m)) return false;
  const double L = EuclidNorm(m.d);
  vector3 f;
  double value = 0.0;
  if (initialLength_ && L < lmin_) {
    if (!Evaluate(force_, -l0_, &value)) return false;
    if (value != 0.0) {
      Report(1100, 16);
      return false;
    }
  }
  if (IsGeomZero(L)) {
    if (!Evaluate(force_, -l0_, &value)) return false;
    if (!initialLength_ && value != 0.0) {
      Report(1100, 16);
      return false;
    }
    if (damping_ && !IsGeomZero(EuclidNorm(m.u))) {
      double slope = 0.0;
      if (!EvaluateDerivative(force_, -l0_, &slope)) return false;
      f = m.u * (tau_ * slope);
    }
  } else {
    const double delta = L - l0_;
    double force = 0.0;
    if (!Evaluate(force_, delta, &force)) return false;
    if (damping_) {
      double slope = 0.0;
      if (!EvaluateDerivative(force_, delta, &slope)) return false;
      force += tau_ * slope * VxV(m.u, m.d) / L;
    }
    f = m.d * (force / L);
  }
  SetPairForces(f, vector3(), f * -1.0, vector3());
  return true;
}

// ===== rotational springs =====

namespace {
enum { kRBody0 = 0, kRPoint0 = 1, kRAxis = 2, kRBody1 = 3, kRPoint1 = 4, kRLaw = 5 };
}

bool RotarySpring::BuildRotaryNodes() {
  const bool fresh = GetNode(0) == nullptr;
  if (!BuildNodes(kRBody0, kRPoint0, kRAxis, kRBody1, kRPoint1)) return false;
  if (fresh || turnedNode_ == nullptr) {
    turnedNode_ = new mvkNodeConst(false, true);
    AdoptInternal(turnedNode_);
    SetNode(1, turnedNode_);
  }
  if (mvkPassport* b1 = GetParam(kRBody1); b1 && turnedNode_->GetContainer() != b1) b1->RegisterWorker(turnedNode_);
  return turnedNode_->Build();
}

bool RotarySpring::TurnReference() {
  if (std::fabs(phi0_) > kMaxFreeAngle) {
    Report(1100, 41);
    return false;
  }
  mvkNode* reference = SecondNode();
  if (!reference) return false;
  const trans local = reference->GetLocalTrans();
  turned_ = trans(local.origin, local.rotation * REPundo(-phi0_, 0.0, 0.0));
  return true;
}

void RotarySpring::PlaceTurnedNode() {
  if (turnedNode_) turnedNode_->SetConstPlacement(turned_);
}

bool RotarySpring::Fixation() {
  if (!ForceElement::Fixation()) return false;
  TurnReference();
  return true;
}

void RotarySpring::Reset() {
  ForceElement::Reset();
  PlaceTurnedNode();
}

bool RotarySpring::Twist(double* phi, double* rate, vector3& axis) {
  Motion m;
  if (!ReadMotion(m)) return false;
  axis = m.n0.GetCol(0);
  *phi = REPdo(transpose(m.n0) * m.n1).x;
  if (std::fabs(*phi) > kMaxTwist) {
    Report(1100, 41);
    return false;
  }
  *rate = VxV(m.omega, axis);
  return true;
}

// ===== SpringRot =====

SpringRot::SpringRot() : RotarySpring(101) {}

bool SpringRot::Build() {
  built_ = false;
  ReadSwitch();
  if (!BuildRotaryNodes()) return false;
  freeAngleGiven_ = Given(7);
  if (freeAngleGiven_ && Given(6)) {
    freeAngleGiven_ = false;
    Report(1100, 39);
    return false;
  }
  if (!Given(kRLaw)) {
    Report(5500, 6);
    return false;
  }
  built_ = true;
  return Verify();
}

bool SpringRot::Verify() {
  if (!Given(kRLaw) || velto::geometry::InResearch()) return true;
  damping_ = false;
  phi0_ = 0.0;
  mvkPassport* stiffness = GetParam(kRLaw);
  if (!stiffness || !stiffness->ChangeUnits(kNewtonMetrePerRadian)) {
    Report(1100, 3, kNewtonMetrePerRadian.GetUnitsText());
    return false;
  }
  if (!ValueAt(kRLaw, &k_)) return false;
  if (k_ < 0.0) {
    Report(1100, 4);
    return false;
  }
  if (!Given(7)) {
    if (Given(6)) {
      if (!CheckParameterUnits(6, kNewtonMetre, 22, "M01")) return false;
      double m0 = 0.0;
      if (!ValueAt(6, &m0)) return false;
      if (!IsGeomZero(m0)) {
        if (k_ == 0.0) {
          Report(1100, 23, "M01");
          return false;
        }
        phi0_ = -m0 / k_;
      }
    }
  } else {
    if (!CheckParameterUnits(7, kRadian, 14, "fi01")) return false;
    if (!ValueAt(7, &phi0_)) return false;
  }
  if (built_) {
    if (!TurnReference()) return false;
    PlaceTurnedNode();
  }
  return ReadDampingTime(8, &damping_, &tau_);
}

bool SpringRot::compute() {
  if (!IsSwitchedOn()) return true;
  double phi = 0.0, rate = 0.0;
  vector3 axis;
  if (!Twist(&phi, &rate, axis)) return false;
  double moment = k_ * phi;
  if (damping_) moment += k_ * tau_ * rate;
  const vector3 M = axis * moment;
  SetPairForces(vector3(), M, vector3(), M * -1.0);
  return true;
}

// ===== SpringRotMoment =====

SpringRotMoment::SpringRotMoment() : RotarySpring(102) {}

bool SpringRotMoment::Build() {
  built_ = false;
  ReadSwitch();
  if (!BuildRotaryNodes()) return false;
  freeAngleGiven_ = Given(6);
  if (!Given(kRLaw)) {
    Report(5500, 6);
    return false;
  }
  built_ = true;
  return Verify();
}

bool SpringRotMoment::Verify() {
  if (!Given(kRLaw) || velto::geometry::InResearch()) return true;
  damping_ = false;
  phi0_ = 0.0;
  if (!CheckCharacteristic(kRLaw, kNewtonMetre, kRadian, kMomentMessages, "M", &moment_)) return false;
  if (Given(6)) {
    if (!CheckParameterUnits(6, kRadian, 14, "fi01")) return false;
    if (!ValueAt(6, &phi0_)) return false;
  }
  if (built_) {
    if (!TurnReference()) return false;
    PlaceTurnedNode();
  }
  if (!ReadDampingTime(7, &damping_, &tau_)) return false;
  return CheckDampedFunction(moment_, damping_);
}

bool SpringRotMoment::compute() {
  if (!IsSwitchedOn()) return true;
  double phi = 0.0, rate = 0.0;
  vector3 axis;
  if (!Twist(&phi, &rate, axis)) return false;
  double moment = 0.0, slope = 0.0;
  if (!Evaluate(moment_, phi, &moment) || !EvaluateDerivative(moment_, phi, &slope)) return false;
  if (damping_) moment += tau_ * slope * rate;
  const vector3 M = axis * moment;
  SetPairForces(vector3(), M, vector3(), M * -1.0);
  return true;
}
