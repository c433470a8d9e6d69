#include "elements/forces/Stabilizer.h"

#include "kernel/Atoms.h"
#include "model/Scalars.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/DerivedPoints.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "model/geometry/Vector.h"
#include "numerics/Tolerance.h"

#include <cmath>
#include <numbers>

using velto::forces::Units;

namespace {

using velto::kinds::kPlaneType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;
using velto::kinds::kScalarType;

enum { kLeverBody0 = 0, kLeverEnd0 = 1, kBarBody1 = 2, kBarEnd1 = 3, kBarBody2 = 4, kBarEnd2 = 5, kLeverBody3 = 6,
       kDiameter = 7, kShear = 8, kPoisson = 9, kDamp = 10 };

bool Same(const vector3& a, const vector3& b) { return IsGeomZero(EuclidNorm(a - b)); }
vector3 Unit(const vector3& v) { return v * (1.0 / EuclidNorm(v)); }

// The bar frame S: origin at bar end 1, Z from bar end 2 to bar end 1, X toward lever end 1 (its part
// normal to Z), Y completing a right-handed frame; and its angular velocity, from the points' velocities.
struct BarFrame {
  matrix axes;    // columns X, Y, Z (world)
  vector3 omega;  // world
  BarFrame(const vector3 (&q)[4], const vector3 (&v)[4]) {
    const vector3 e = q[1] - q[2], de = v[1] - v[2];
    const double le = EuclidNorm(e);
    const vector3 Z = e * (1.0 / le);
    const vector3 dZ = (de - Z * VxV(Z, de)) * (1.0 / le);
    const vector3 f = q[0] - q[1], df = v[0] - v[1];
    const vector3 fn = f - Z * VxV(f, Z);
    const double lf = EuclidNorm(fn);
    const vector3 X = fn * (1.0 / lf);
    const vector3 Y = VvV(Z, X);
    axes = matrix(X, Y, Z);
    // The turning of X about Z: Ẋ·Y = (ḟ·Y − (f·Z)(Ż·Y))/|f⊥|; Z's own turning: Z × Ż.
    omega = VvV(Z, dZ) + Z * ((VxV(df, Y) - VxV(f, Z) * VxV(dZ, Y)) / lf);
  }
};

}  // namespace

SpringStabilizer::SpringStabilizer() : PairForce(4, 113) {}

double SpringStabilizer::RollStiffness(double d, double G, double nu, double l, double L, double a) {
  const double c = a * a * (1.0 + nu);
  return 3.0 * std::numbers::pi * G * std::pow(d, 4) * c / (32.0 * (3.0 * L * c + 2.0 * l * l * l));
}

bool SpringStabilizer::Build() {
  built_ = false;
  ReadSwitch();
  if (GetNode(0) == nullptr) {
    barVector_ = AdoptInternal(new mvkVectorPP());
    mirrorPlane_ = AdoptInternal(new mvkPlanePV());
    mirroredPoint_ = AdoptInternal(new mvkPointPLS());
    barLength_ = AdoptInternal(new mvkScalarDist());
    endPoint_ = AdoptInternal(new mvkPointPVR());
    leverVector_ = AdoptInternal(new mvkVectorPP());
    for (int i = 0; i < 4; ++i) {
      auto* node = new mvkNodeZX();
      AdoptInternal(node);
      node->SetParameterChecked(1, barVector_, kVectorType, false);
      node->SetParameterChecked(2, leverVector_, kVectorType, false);
      SetNode(static_cast<std::uint16_t>(i), node);
    }
    mirrorPlane_->SetParameterChecked(1, barVector_, kVectorType, false);
    mirroredPoint_->SetParameterChecked(1, mirrorPlane_, kPlaneType, false);
    endPoint_->SetParameterChecked(0, mirroredPoint_, kPointType, false);
    endPoint_->SetParameterChecked(1, barVector_, kVectorType, false);
    endPoint_->SetParameterChecked(2, barLength_, kScalarType, false);
    GetNode(3)->SetParameterChecked(0, endPoint_, kPointType, false);
    if (mvkPassport* host = GetContainer())
      for (mvkPassport* o : {barVector_, mirrorPlane_, mirroredPoint_, barLength_, endPoint_, leverVector_})
        host->RegisterWorker(o);
  }
  const int bodies[4] = {kLeverBody0, kBarBody1, kBarBody2, kLeverBody3};
  for (int i = 0; i < 4; ++i)
    if (mvkPassport* b = GetParam(bodies[i]); b && GetNode(static_cast<std::uint16_t>(i))->GetContainer() != b)
      b->RegisterWorker(GetNode(static_cast<std::uint16_t>(i)));
  mvkPassport* lever = GetParameterRaw(kLeverEnd0);
  mvkPassport* end1 = GetParameterRaw(kBarEnd1);
  mvkPassport* end2 = GetParameterRaw(kBarEnd2);
  barVector_->SetParameterChecked(0, end2, kPointType, false);
  barVector_->SetParameterChecked(1, end1, kPointType, false);
  mirrorPlane_->SetParameterChecked(0, end2, kPointType, false);
  mirroredPoint_->SetParameterChecked(0, lever, kPointType, false);
  barLength_->SetParameterChecked(0, end2, kPointType, false);
  barLength_->SetParameterChecked(1, end1, kPointType, false);
  leverVector_->SetParameterChecked(0, end1, kPointType, false);
  leverVector_->SetParameterChecked(1, lever, kPointType, false);
  GetNode(0)->SetParameterChecked(0, lever, kPointType, false);
  GetNode(1)->SetParameterChecked(0, end1, kPointType, false);
  GetNode(2)->SetParameterChecked(0, end2, kPointType, false);
  // Coinciding points would first fail the construction objects, with a message that names them.
  auto* p0 = dynamic_cast<mvkPoint*>(GetParam(kLeverEnd0));
  auto* p1 = dynamic_cast<mvkPoint*>(GetParam(kBarEnd1));
  auto* p2 = dynamic_cast<mvkPoint*>(GetParam(kBarEnd2));
  if (p0 && p1 && p2 &&
      (Same(p0->gPoint3(), p1->gPoint3()) || Same(p0->gPoint3(), p2->gPoint3()) || Same(p1->gPoint3(), p2->gPoint3()))) {
    Report(1100, 31);
    return false;
  }
  for (mvkPassport* o : {barVector_, mirrorPlane_, mirroredPoint_, barLength_, endPoint_, leverVector_})
    if (!o->Build()) return false;
  for (std::uint16_t i = 0; i < 4; ++i)
    if (!GetNode(i)->Build()) return false;
  if (!Given(kDiameter) || !Given(kShear) || !Given(kPoisson)) {
    Report(5500, 6);
    return false;
  }
  built_ = true;
  return Verify();
}

bool SpringStabilizer::NodeOrigins(vector3 (&p)[4]) const {
  for (std::uint16_t i = 0; i < 4; ++i) {
    mvkNode* n = GetNode(i);
    if (!n) return false;
    p[i] = n->GetWorldOrigin();
  }
  return true;
}

bool SpringStabilizer::Verify() {
  if (!Given(kDiameter) || !Given(kShear) || !Given(kPoisson)) return true;
  damped_ = false;
  vector3 P[4];
  if (built_ && NodeOrigins(P)) {
    if (Same(P[0], P[1]) || Same(P[0], P[2]) || Same(P[1], P[2]) || Same(P[3], P[0])) {
      Report(1100, 31);
      return false;
    }
    const vector3 bar = Unit(P[1] - P[2]);
    if (std::fabs(VxV(bar, Unit(P[0] - P[1]))) > 0.8) {
      Report(1100, 32);
      return false;
    }
    if (VxV(bar, Unit(P[0] - P[3])) < 0.0) {
      Report(1100, 33);
      return false;
    }
  }
  double value = 0.0;
  if (!PositiveValue(kDiameter, Units(0, 1, 0), 26, 27, &value)) return false;
  if (!PositiveValue(kShear, Units(1, -1, -2), 34, 35, &value)) return false;
  mvkPassport* nu = GetParam(kPoisson);
  if (!nu || !nu->ChangeUnits(Units(0, 0, 0))) {
    Report(5500, 7);
    return false;
  }
  if (!ValueAt(kPoisson, &value)) return false;
  if (IsGeomZero(value) || value < 0.0) {
    Report(1100, 36, ParameterNameOf(nu));
    return false;
  }
  return ReadDampingTime(kDamp, &damped_, &tau_);
}

bool SpringStabilizer::Fixation() {
  if (!ForceElement::Fixation()) return false;
  double G = 0.0, d = 0.0, nu = 0.0;
  if (!ValueAt(kShear, &G) || !ValueAt(kDiameter, &d) || !ValueAt(kPoisson, &nu)) return false;
  vector3 P[4];
  if (!NodeOrigins(P)) return false;
  const vector3 r1 = P[0] - P[1], b = P[1] - P[2], r2 = P[3] - P[2];
  const double l = EuclidNorm(r1), L = EuclidNorm(b);
  // The angle between the levers about the bar: of their parts normal to it.
  const vector3 z = Unit(b);
  const vector3 n1 = r1 - z * VxV(r1, z), n2 = r2 - z * VxV(r2, z);
  const double theta = std::fabs(std::atan2(VxV(VvV(n2, n1), z), VxV(n2, n1)));
  k_ = RollStiffness(d, G, nu, l, L, l * std::cos(0.5 * theta));
  return true;
}

bool SpringStabilizer::compute() {
  if (!IsSwitchedOn()) return true;
  vector3 q[4], v[4];
  for (int i = 0; i < 4; ++i) {
    const ConstraintNode& n = Node(i);
    if (!n.atom) return false;
    q[i] = n.atom->PointPosition(n.local.origin);
    v[i] = n.atom->PointVelocity(n.local.origin);
  }
  if (Same(q[0], q[1]) || Same(q[0], q[2]) || Same(q[1], q[2])) {
    Report(1100, 16);
    return false;
  }
  if (std::fabs(VxV(Unit(q[1] - q[2]), Unit(q[0] - q[1]))) > 0.8) {
    Report(1100, 37);
    return false;
  }
  const BarFrame S(q, v);
  // In S (origin at bar end 1): lever end 1 in the XZ plane, bar end 2 on −Z.
  const vector3 q0 = VxM(q[0] - q[1], S.axes), q2 = VxM(q[2] - q[1], S.axes), q3 = VxM(q[3] - q[1], S.axes);
  if (Same(q3, q0) || Same(q3, q2)) {
    Report(1100, 16);
    return false;
  }
  if (std::fabs(VxV(Unit(q2), Unit(q3 - q2))) > 0.8) {
    Report(1100, 37);
    return false;
  }
  const double rho2 = q3.x * q3.x + q3.y * q3.y;
  psi_ = std::asin(q3.y / std::sqrt(rho2));
  double M = k_ * psi_;
  if (damped_) {
    // ψ̇ from the rate of lever end 2 in S: q̇3 = Λᵀ(v3 − v1) − Ω × q3, Ω the frame's angular velocity.
    const vector3 rate = VxM(v[3] - v[1], S.axes) - VvV(VxM(S.omega, S.axes), q3);
    M += k_ * tau_ * (q3.x * rate.y - q3.y * rate.x) / rho2;
  }
  vector3 F[4];
  F[0] = vector3(0.0, M / q0.x, 0.0);
  F[3] = vector3(M * q3.y / rho2, -M * q3.x / rho2, 0.0);
  F[2] = vector3(-F[3].x * q3.z / q2.z, -(F[0].y * q0.z + F[3].y * q3.z) / q2.z, 0.0);
  F[1] = (F[0] + F[2] + F[3]) * -1.0;
  for (int i = 0; i < 4; ++i) {
    matrix R;
    vector3 arm;
    if (NodeFrame(i, R, arm)) PointForce(i) = strength(VxM(MxV(S.axes, F[i]), R), vector3());
  }
  return true;
}
