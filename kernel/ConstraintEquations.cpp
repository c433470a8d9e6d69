#include "kernel/ConstraintEquations.h"

#include "kernel/Constraint.h"

#include <cmath>

namespace {

const vector3 kAxes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

// Reference form of node k's world row r (its body form moved to the reference point).
void CompleteNodeRow(ConstraintNode& node, int r) {
  node.referenceRow[r] = move0(VxM(node.worldRow[r], node.atom->GetRotation()), node.local.origin);
}

// World row (−W at node a, +W at node b) and its other forms.
void SetPairRow(KVCBase& c, int r, int a, int b, const strength& wa, const strength& wb) {
  ConstraintNode& na = c.Node(a);
  ConstraintNode& nb = c.Node(b);
  na.worldRow[r] = wa;
  nb.worldRow[r] = wb;
  CompleteNodeRow(na, r);
  CompleteNodeRow(nb, r);
}

// The forms of a node row whose world form is a force f alone: reference (Rᵀf, o × Rᵀf).
// bodyForce is Rᵀf.
void SetForceNodeRow(ConstraintNode& node, int r, const vector3& f, const vector3& bodyForce) {
  node.worldRow[r] = strength(f, nullVector3);
  node.referenceRow[r] = strength(bodyForce, VvV(node.local.origin, bodyForce));
}

// The forms of a node row whose world form is a moment m alone: reference (0, Rᵀm).
void SetMomentNodeRow(ConstraintNode& node, int r, const vector3& m) {
  node.worldRow[r] = strength(nullVector3, m);
  const strength body(nullVector3, VxM(m, node.atom->GetRotation()));
  node.referenceRow[r] = body;
}

// A rotation row about the world direction n: (0 | −n) at a, (0 | +n) at b.
void SetMomentRow(KVCBase& c, int r, int a, int b, const vector3& n) {
  SetMomentNodeRow(c.Node(a), r, -n);
  SetMomentNodeRow(c.Node(b), r, n);
}

void SetOwnTerm(KVCBase& c, int r, double term) {
  c.ownAccTerms.v[r] = term;
  c.subtractedAccTerms.v[r] = 0.0;
}

// Column axis (0, 1 or 2) of the node's local rotation.
vector3 LocalAxis(const ConstraintNode& node, int axis) {
  if (axis < 0 || axis > 2) return nullVector3;
  const matrix& L = node.local.rotation;
  return {L.a[0][axis], L.a[1][axis], L.a[2][axis]};
}

// The node's orientation in world axes: M = R·L.
matrix NodeOrientation(const ConstraintNode& node) { return AxA(node.atom->GetRotation(), node.local.rotation); }

// M_a·ρ: the rotation vector of node b relative to node a, in world axes.
vector3 RelativeRotation(const KVCBase& c, int a, int b) {
  const matrix Ma = NodeOrientation(c.Node(a));
  const matrix Mb = NodeOrientation(c.Node(b));
  return MxV(Ma, REPdo(iAxA(Ma, Mb)));
}

vector3 DeltaOmega(const KVCBase& c, int a, int b) {
  return c.Node(b).atom->GetOmega() - c.Node(a).atom->GetOmega();
}

}  // namespace

// ---- point coincidence ------------------------------------------------------------------------------

void PointJacobian(KVCBase& c, int r, int a, int b) {
  // The body form of the world axis k is row k of the atom's rotation.
  ConstraintNode& na = c.Node(a);
  ConstraintNode& nb = c.Node(b);
  const matrix& Ra = na.atom->GetRotation();
  const matrix& Rb = nb.atom->GetRotation();
  for (int k = 0; k < 3; ++k) {
    SetForceNodeRow(na, r + k, -kAxes[k], -vector3(Ra.a[k][0], Ra.a[k][1], Ra.a[k][2]));
    SetForceNodeRow(nb, r + k, kAxes[k], vector3(Rb.a[k][0], Rb.a[k][1], Rb.a[k][2]));
  }
}

void PointPosError(KVCBase& c, int r, int a, int b) {
  const vector3 dp = c.Node(b).position - c.Node(a).position;
  for (int k = 0; k < 3; ++k) c.posErrors.v[r + k] = dp[k];
}

void PointVelError(KVCBase& c, int r, int a, int b) {
  const vector3 dv = c.Node(b).velocity - c.Node(a).velocity;
  for (int k = 0; k < 3; ++k) c.velErrors.v[r + k] = dv[k];
}

void PointAccTerms(KVCBase& c, int r, int, int) {
  for (int k = 0; k < 3; ++k) SetOwnTerm(c, r + k, 0.0);
}

// ---- point on a line --------------------------------------------------------------------------------

void LineJacobian(KVCBase& c, int r, int a, const vector3& d, int b) {
  const vector3 arm = c.Node(a).position - c.Node(b).position;
  SetPairRow(c, r, a, b, strength(-d, VvV(arm, d)), strength(d, nullVector3));
}

void LinePosError(KVCBase& c, int r, int a, const vector3& d, int b) {
  c.posErrors.v[r] = VxV(c.Node(b).position - c.Node(a).position, d);
}

void LineVelError(KVCBase& c, int r, int a, const vector3& d, int b) {
  const vector3 dp = c.Node(b).position - c.Node(a).position;
  const vector3 dv = c.Node(b).velocity - c.Node(a).velocity;
  const vector3 wd = VvV(c.Node(a).atom->GetOmega(), d);
  c.velErrors.v[r] = VxV(dv, d) + VxV(dp, wd);
}

void LineAccTerms(KVCBase& c, int r, int a, const vector3& d, int b) {
  const vector3 dp = c.Node(b).position - c.Node(a).position;
  const vector3 dv = c.Node(b).velocity - c.Node(a).velocity;
  const vector3& wa = c.Node(a).atom->GetOmega();
  const vector3 wd = VvV(wa, d);
  SetOwnTerm(c, r, 2.0 * VxV(dv, wd) + VxV(dp, VvV(wa, wd)));
}

// ---- rotation lock ----------------------------------------------------------------------------------

void LockJacobian(KVCBase& c, int r, int a, int b) {
  for (int k = 0; k < 3; ++k) SetMomentRow(c, r + k, a, b, kAxes[k]);
}

void LockPosError(KVCBase& c, int r, int a, int b) {
  const vector3 e = RelativeRotation(c, a, b);
  for (int k = 0; k < 3; ++k) c.posErrors.v[r + k] = e[k];
}

void LockVelError(KVCBase& c, int r, int a, int b) {
  const vector3 dw = DeltaOmega(c, a, b);
  for (int k = 0; k < 3; ++k) c.velErrors.v[r + k] = dw[k];
}

void LockAccTerms(KVCBase& c, int r, int, int) {
  for (int k = 0; k < 3; ++k) SetOwnTerm(c, r + k, 0.0);
}

// ---- rotation about a direction ---------------------------------------------------------------------

void AxisJacobian(KVCBase& c, int r, int a, const vector3& d, int b) { SetMomentRow(c, r, a, b, d); }

void AxisPosErrorRep(KVCBase& c, int r, int a, const vector3& d, int b) {
  c.posErrors.v[r] = VxV(d, RelativeRotation(c, a, b));
}

void AxisPosErrorAngle(KVCBase& c, int r, int a, const vector3& d, int b, int axis) {
  const ConstraintNode& na = c.Node(a);
  const ConstraintNode& nb = c.Node(b);
  const vector3 ua = MxV(na.atom->GetRotation(), LocalAxis(na, axis));
  const vector3 ub = MxV(nb.atom->GetRotation(), LocalAxis(nb, axis));
  // With e = d/|d| and the projections u' = u − (u·e)e onto the plane normal to d, the angle is
  // atan2(e·(u'a×u'b), u'a·u'b), and e·(u'a×u'b) = e·(ua×ub); both parts are taken times |d|².
  const double dd = VxV(d, d);
  if (dd == 0.0) {
    c.posErrors.v[r] = angle(ua, ub, d);
    return;
  }
  c.posErrors.v[r] = std::atan2(std::sqrt(dd) * VxV(d, VvV(ua, ub)), dd * VxV(ua, ub) - VxV(ua, d) * VxV(ub, d));
}

void AxisVelError(KVCBase& c, int r, int a, const vector3& d, int b) {
  c.velErrors.v[r] = VxV(DeltaOmega(c, a, b), d);
}

void AxisAccTerms(KVCBase& c, int r, int a, const vector3& d, int b) {
  SetOwnTerm(c, r, VxV(DeltaOmega(c, a, b), VvV(c.Node(a).atom->GetOmega(), d)));
}

// ---- rotation about a sum of two directions ---------------------------------------------------------

void SumAxisJacobian(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db) {
  SetMomentRow(c, r, a, b, da + db);
}

void SumAxisPosError(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db) {
  c.posErrors.v[r] = VxV(da + db, RelativeRotation(c, a, b));
}

void SumAxisVelError(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db) {
  c.velErrors.v[r] = VxV(DeltaOmega(c, a, b), da + db);
}

void SumAxisAccTerms(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db) {
  const vector3 dw = DeltaOmega(c, a, b);
  SetOwnTerm(c, r, VxV(dw, VvV(c.Node(a).atom->GetOmega(), da)) + VxV(dw, VvV(c.Node(b).atom->GetOmega(), db)));
}

// ---- perpendicularity -------------------------------------------------------------------------------

void CrossJacobian(KVCBase& c, int r, int a, int b, const vector3& n) { SetMomentRow(c, r, a, b, n); }

void CrossPosError(KVCBase& c, int r, int, const vector3& u, int, const vector3& w) { c.posErrors.v[r] = -VxV(u, w); }

void CrossVelError(KVCBase& c, int r, int a, int b, const vector3& n) { c.velErrors.v[r] = VxV(DeltaOmega(c, a, b), n); }

void CrossAccTerms(KVCBase& c, int r, int a, const vector3& u, int b, const vector3& w) {
  const vector3& wa = c.Node(a).atom->GetOmega();
  const vector3& wb = c.Node(b).atom->GetOmega();
  const vector3 dw = wb - wa;
  // Δω·ṅ with ṅ = (ω_a×u)×w + u×(ω_b×w) = (ω_a·w)u − (u·ω_b)w + (u·w)Δω; the last part vanishes on the
  // constraint but belongs to the rate of the velocity error everywhere else.
  SetOwnTerm(c, r, VxV(dw, VxV(wa, w) * u - VxV(u, wb) * w) + VxV(u, w) * VxV(dw, dw));
}

// ---- rows written by the caller ---------------------------------------------------------------------

// ---- distance --------------------------------------------------------------------------------------

void DistanceJacobian(KVCBase& c, int r, int a, int b) {
  const vector3 d = c.Node(b).position - c.Node(a).position;
  ConstraintNode& na = c.Node(a);
  ConstraintNode& nb = c.Node(b);
  SetForceNodeRow(na, r, -d, VxM(-d, na.atom->GetRotation()));
  SetForceNodeRow(nb, r, d, VxM(d, nb.atom->GetRotation()));
}

void DistancePosError(KVCBase& c, int r, int a, int b, double length) {
  const vector3 d = c.Node(b).position - c.Node(a).position;
  c.posErrors.v[r] = 0.5 * (VxV(d, d) - length * length);
}

void DistanceVelError(KVCBase& c, int r, int a, int b) {
  const vector3 d = c.Node(b).position - c.Node(a).position;
  c.velErrors.v[r] = VxV(d, c.Node(b).velocity - c.Node(a).velocity);
}

void DistanceAccTerms(KVCBase& c, int r, int a, int b) {
  const vector3 dv = c.Node(b).velocity - c.Node(a).velocity;
  SetOwnTerm(c, r, VxV(dv, dv));
}

// ---- screw -----------------------------------------------------------------------------------------

void ScrewJacobian(KVCBase& c, int r, int a, const vector3& d, int b, double h) {
  const double turn = 1.0 / (2.0 * kvPI);
  SetPairRow(c, r, a, b, strength((1.0 / h) * d, -turn * d), strength((-1.0 / h) * d, turn * d));
}

void ScrewPosError(KVCBase& c, int r, int a, const vector3& d, int b, double h) {
  const double s = VxV(c.Node(b).position - c.Node(a).position, d);
  const double turn = VxV(d, RelativeRotation(c, a, b));
  const double slideAngle = 2.0 * kvPI * s / h;
  const double phi = slideAngle + addAngle(slideAngle, turn);
  c.posErrors.v[r] = phi / (2.0 * kvPI) - s / h;
}

void ScrewVelError(KVCBase& c, int r, int a, const vector3& d, int b, double h) {
  const vector3 dv = c.Node(b).velocity - c.Node(a).velocity;
  c.velErrors.v[r] = VxV(DeltaOmega(c, a, b), d) / (2.0 * kvPI) - VxV(dv, d) / h;
}

void ScrewAccTerms(KVCBase& c, int r, int a, const vector3& d, int b, double h) {
  const vector3 q = VvV(c.Node(a).atom->GetOmega(), d);
  const vector3 dv = c.Node(b).velocity - c.Node(a).velocity;
  SetOwnTerm(c, r, VxV(DeltaOmega(c, a, b), q) / (2.0 * kvPI) - VxV(dv, q) / h);
}

void CompleteRows(KVCBase& c, int r, int a, int b) {
  CompleteNodeRow(c.Node(a), r);
  CompleteNodeRow(c.Node(b), r);
}
