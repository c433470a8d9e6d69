#include "elements/forces/GeneralElement.h"

#include "kernel/Atoms.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "elements/forces/Stiffness.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Vector.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/LSystem.h"
#include "numerics/Matrix6.h"
#include "numerics/RMatrix.h"
#include "desk/VeltoError.h"

#include <cmath>
#include <memory>

using velto::forces::Units;

namespace {

using velto::kinds::kNodeType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;

enum { kBody0 = 0, kNode0 = 1, kBody1 = 2, kPoint1 = 3, kStiffness = 4, kFx0 = 5, kMx0 = 8, kDamp = 11 };
const char* const kPreloadNames[6] = {"Fx0", "Fy0", "Fz0", "Mx0", "My0", "Mz0"};

// The four 3x3 blocks of a 6x6 matrix.
struct Blocks {
  matrix k11, k12, k21, k22;
  explicit Blocks(const baseMatrix6& K) {
    K.GetBlock11(k11);
    K.GetBlock12(k12);
    K.GetBlock21(k21);
    K.GetBlock22(k22);
  }
};

// K·(a, b).
strength Times(const baseMatrix6& K, const vector3& a, const vector3& b) {
  vector3 f, m;
  K.MulVector3Pair(a, b, f, m);
  return strength(f, m);
}

// The inverse left Jacobian of the rotation vector: a small turn dφ applied before the rotation exp(θ̃)
// changes θ by J⁻¹·dφ.
matrix InverseLeftJacobian(const vector3& theta) {
  const double t = EuclidNorm(theta);
  const matrix T = tilByV(theta);
  const double c = t < 1e-4 ? 1.0 / 12.0 + t * t / 720.0 : 1.0 / (t * t) - (1.0 + std::cos(t)) / (2.0 * t * std::sin(t));
  return matrix::Identity() - T * 0.5 + (T * T) * c;
}

void SetCell(baseMatrix6* cell, const matrix& a11, const matrix& a12, const matrix& a21, const matrix& a22) {
  const matrix* values[4] = {&a11, &a12, &a21, &a22};
  for (int b = 0; b < 4; ++b)
    if (baseMatrix* block = cell->BlockAt(b)) block->Assign(*values[b]);
}

// The cells of the first body's rows from those of the second: the force −f and the moment about node
// 0's origin −m − r × f, whose lever r = p1 − p0 changes by ∂d (the translation columns move the nodes).
void FirstBodyCell(const matrix& f1, const matrix& f2, const matrix& m1, const matrix& m2, const matrix& R,
                   const matrix& leverLeft, baseMatrix6* cell) {
  SetCell(cell, -f1, -f2, -m1 - R * f1 + leverLeft, -m2 - R * f2);
}

}  // namespace

ForceGeneralize::ForceGeneralize() : LinearSixForce(115) {}

Stiffness6x6* ForceGeneralize::StiffnessObject() const {
  mvkPassport* p = GetParam(kStiffness);
  auto* k = dynamic_cast<Stiffness6x6*>(p);
  if (k && k->GetMatrix() == nullptr && p) k = dynamic_cast<Stiffness6x6*>(p->Dereference());
  return k;
}

bool ForceGeneralize::Build() {
  built_ = false;
  ReadSwitch();
  mvkPassport* b0 = GetParam(kBody0);
  mvkPassport* b1 = GetParam(kBody1);
  if (GetNode(0) == nullptr) {
    auto* first = new mvkNodeRef();
    AdoptInternal(first);
    mvkPassport* xAxis = AdoptInternal(new mvkVectorX());
    mvkPassport* yAxis = AdoptInternal(new mvkVectorY());
    xAxis->SetParameterChecked(0, first, kNodeType, false);
    yAxis->SetParameterChecked(0, first, kNodeType, false);
    auto* reference = new mvkNodeXY();
    AdoptInternal(reference);
    reference->SetParameterChecked(1, xAxis, kVectorType, false);
    reference->SetParameterChecked(2, yAxis, kVectorType, false);
    placedNode_ = new mvkNodeConst(false, true);
    AdoptInternal(placedNode_);
    referenceNode_ = reference;
    SetNode(0, first);
    SetNode(1, placedNode_);
    if (mvkPassport* host = GetContainer()) {
      host->RegisterWorker(xAxis);
      host->RegisterWorker(yAxis);
    }
  }
  mvkNode* first = GetNode(0);
  if (b0 && first->GetContainer() != b0) b0->RegisterWorker(first);
  if (b1 && placedNode_->GetContainer() != b1) b1->RegisterWorker(placedNode_);
  if (b1 && referenceNode_->GetContainer() != b1) b1->RegisterWorker(referenceNode_);
  first->SetParameterChecked(0, GetParam(kNode0), kNodeType, false);
  if (!first->Build()) return false;
  for (mvkPassport* axis : {referenceNode_->GetParam(1), referenceNode_->GetParam(2)})
    if (!axis || !axis->Build()) return false;
  referenceNode_->SetParameterChecked(0, GetParameterRaw(kPoint1), kPointType, false);
  if (!referenceNode_->Build() || !placedNode_->Build()) return false;
  if (!Given(kStiffness)) {
    Report(5500, 6);
    return false;
  }
  built_ = true;
  return Verify();
}

bool ForceGeneralize::Verify() {
  if (velto::geometry::InResearch()) return true;
  damped_ = false;
  preload_ = strength();
  for (int i = 0; i < 6; ++i) {
    const int position = kFx0 + i;
    if (!Given(position)) continue;
    const bool force = position < kMx0;
    if (!CheckParameterUnits(position, force ? velto::forces::ForceUnits() : Units(1, 2, -2), force ? 19 : 22,
                             kPreloadNames[i]))
      return false;
    double value = 0.0;
    if (!ValueAt(position, &value)) return false;
    (force ? preload_.force : preload_.moment)[i % 3] = value;
  }
  if (built_) {
    if (!PrepareReference()) return false;
    placedNode_->SetConstPlacement(reference_);
  }
  return ReadDampingTime(kDamp, &damped_, &tau_);
}

bool ForceGeneralize::PrepareReference() {
  mvkNode* first = GetNode(0);
  Stiffness6x6* stiffness = StiffnessObject();
  if (!first || !referenceNode_ || !stiffness) return false;
  const trans T = iAxA(first->GetWorldTrans(), referenceNode_->GetWorldTrans());
  const std::int16_t form = stiffness->GetForm();
  if (form != 0 && form != 1) ReportError(FullNameOf(this) + "ForceGeneralize::Verify");
  const baseMatrix6* K = stiffness->GetMatrix();
  if (!K) return false;
  // K·y = −P with y = (u0, −θ0) − (r0, 0); a direction of no stiffness takes no offset.
  RMatrix A(0, 6, 36);
  A.crtRegular(6, 6);
  for (int c = 0; c < 6; ++c) {
    double unit[6] = {0, 0, 0, 0, 0, 0}, column[6] = {0, 0, 0, 0, 0, 0};
    unit[c] = 1.0;
    K->MulVector(unit, column);
    for (int r = 0; r < 6; ++r) *A(r * 6 + c) = column[r];
  }
  LSystemPlus system(1e-10);
  system.ClearMatrix();
  system.SetMatrix(A);
  system.ClearB();
  for (int i = 0; i < 3; ++i) system.AppendB(-preload_.force[i]);
  for (int i = 0; i < 3; ++i) system.AppendB(-preload_.moment[i]);
  if (!system.Solve()) {
    Report(1100, 42);
    return false;
  }
  NVector y;
  system.X(y);
  u0_ = T.origin + vector3(y[0], y[1], y[2]);
  theta0_ = vector3(y[3], y[4], y[5]) * -1.0;
  if (EuclidNorm(theta0_) > kMaxInitialRotation) {
    Report(1100, 41);
    return false;
  }
  reference_ = trans(referenceNode_->GetLocalOrigin(), referenceNode_->GetLocalMatrix() * REPundo(theta0_));
  return true;
}

bool ForceGeneralize::Fixation() {
  if (!ForceElement::Fixation()) return false;
  PrepareReference();
  return true;
}

void ForceGeneralize::Reset() {
  ForceElement::Reset();
  if (placedNode_) placedNode_->SetConstPlacement(reference_);
}

const baseMatrix6* ForceGeneralize::Law() {
  Stiffness6x6* stiffness = StiffnessObject();
  if (!stiffness) return nullptr;
  const std::int16_t form = stiffness->GetForm();
  if (form != 0 && form != 1) ReportError(FullNameOf(this) + "ForceGeneralize::compute");
  return stiffness->GetMatrix();
}

bool ForceGeneralize::compute() {
  if (!IsSwitchedOn()) return true;
  const baseMatrix6* K = Law();
  return K && ApplyLaw(*K, u0_);
}

// ===== LinearSixForce =====

bool LinearSixForce::ApplyLaw(const baseMatrix6& K, const vector3& u0) {
  Motion m;
  if (!ReadMotion(m)) return false;
  r_ = VxM(m.d, m.n0);
  theta_ = REPdo(transpose(m.n0) * m.n1);
  if (VxV(theta_, theta_) > kMaxRotation * kMaxRotation) {
    Report(1100, 41);
    return false;
  }
  strength F = Times(K, r_ - u0, theta_);
  rdot_ = VxM(m.u, m.n0);
  omega_ = VxM(m.omega, m.n0);
  omega0_ = VxM(Node(0).atom->GetOmega(), m.n0);
  if (damped_) {
    const strength D = Times(K, rdot_ * tau_, omega_ * tau_);
    F.force = F.force + D.force;
    F.moment = F.moment + D.moment;
  }
  force_ = strength(F.force * -1.0, F.moment * -1.0);
  const vector3 f1 = MxV(m.n0, force_.force);
  const vector3 m1 = MxV(m.n0, force_.moment);
  SetPairForces(f1 * -1.0, m1 * -1.0 - VvV(m.d, f1), f1, m1);
  return true;
}

bool LinearSixForce::MakeDiffMatrix() {
  auto position = std::make_unique<ForceDiffMatrix>(2, 2);
  for (int k = 0; k < 4; ++k) position->Entry(k) = CreateMatrix6Like(4, 4, 4, 4);
  std::unique_ptr<ForceDiffMatrix> velocity;
  if (damped_) {
    velocity = std::make_unique<ForceDiffMatrix>(2, 2);
    for (int k = 0; k < 4; ++k) velocity->Entry(k) = CreateMatrix6Like(4, 4, 4, 4);
  }
  SetDiffMatrices(std::move(position), std::move(velocity));
  return true;
}

// With A = (K11 over K21), B = (K12 over K22), J the inverse left Jacobian of θ and F = (f, m) the force
// on the second body:
//   r changes by du1 − du0 + r̃·dφ0 (node 0 turns with the first body), θ by J·(dφ1 − dφ0), so
//     ∂F/∂(u1, φ1) = −(A, B·J),   ∂F/∂(u0, φ0) = (A, −A·r̃ + B·J − F̃)
//   where −F̃ = −(f̃ over m̃) is the turning of node 0's axes, in which F is given, with the first body;
//   ṙ changes by dv1 − dv0 + r̃·dω0 and ω by dω1 − dω0, so
//     ∂F/∂(v1, ω1) = −τ(A, B),      ∂F/∂(v0, ω0) = τ(A, −A·r̃ + B).
// The first body takes (−f, −m − r × f); its cells follow from the second's (FirstBodyCell). With damping
// the position cells add the rates' dependence on the positions at held velocities (below).
bool LinearSixForce::CalcForceDiff(int k) {
  ForceDiffMatrix* position = GetPositionDiff();
  if (!position) return false;
  if (k == 0 && !compute()) return false;
  const baseMatrix6* K = Law();
  if (!K) return false;
  const Blocks b(*K);
  const matrix J = InverseLeftJacobian(theta_);
  const matrix R = tilByV(r_);
  const matrix I = matrix::Identity();
  const matrix Z = I * 0.0;
  const matrix Fs = tilByV(force_.force);
  const matrix Ms = tilByV(force_.moment);

  // Second body, then the first, by the coordinates of body 1 (cell j = 1) and body 0 (j = 0).
  matrix f11 = -b.k11, f12 = -(b.k12 * J), m11 = -b.k21, m12 = -(b.k22 * J);
  matrix f01 = b.k11, f02 = -(b.k11 * R) + b.k12 * J - Fs;
  matrix m01 = b.k21, m02 = -(b.k21 * R) + b.k22 * J - Ms;
  if (damped_) {
    // The rates at held velocities: ṙ changes by −ω̃0·(du1 − du0) (the first body's turning carries the
    // point it passes) and, as ω, by its own turn in node 0's axes: ṙ̃·dφ0, ω̃·dφ0.
    const matrix W0 = tilByV(omega0_) * tau_, Rd = tilByV(rdot_) * tau_, Wr = tilByV(omega_) * tau_;
    f11 = f11 + b.k11 * W0;
    m11 = m11 + b.k21 * W0;
    f01 = f01 - b.k11 * W0;
    m01 = m01 - b.k21 * W0;
    f02 = f02 - b.k11 * Rd - b.k12 * Wr;
    m02 = m02 - b.k21 * Rd - b.k22 * Wr;
  }
  SetCell(position->Entry(1, 1), f11, f12, m11, m12);
  SetCell(position->Entry(1, 0), f01, f02, m01, m02);
  FirstBodyCell(f11, f12, m11, m12, R, Fs, position->Entry(0, 1));
  FirstBodyCell(f01, f02, m01, m02, R, -Fs, position->Entry(0, 0));

  ForceDiffMatrix* velocity = GetVelocityDiff();
  if (!damped_ || !velocity) return true;
  const double t = tau_;
  const matrix g11 = b.k11 * -t, g12 = b.k12 * -t, n11 = b.k21 * -t, n12 = b.k22 * -t;
  const matrix g01 = b.k11 * t, g02 = (b.k12 - b.k11 * R) * t;
  const matrix n01 = b.k21 * t, n02 = (b.k22 - b.k21 * R) * t;
  SetCell(velocity->Entry(1, 1), g11, g12, n11, n12);
  SetCell(velocity->Entry(1, 0), g01, g02, n01, n02);
  FirstBodyCell(g11, g12, n11, n12, R, Z, velocity->Entry(0, 1));
  FirstBodyCell(g01, g02, n01, n02, R, Z, velocity->Entry(0, 0));
  return true;
}
