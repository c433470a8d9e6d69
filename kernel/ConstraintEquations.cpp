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

// Node rows r … r+2 of the point family: world (∓e_k | 0), reference (∓row k of R | o × ∓row k of R).
// The rotation and the origin are read once, before the rows are written.
template <bool Negative>
void SetPointNodeRows(ConstraintNode& node, int r) {
  const matrix R = node.atom->GetRotation();
  const vector3 o = node.local.origin;
  strength* world = node.worldRow.data() + r;
  strength* reference = node.referenceRow.data() + r;
  for (int k = 0; k < 3; ++k) {
    const vector3 row(R.a[k][0], R.a[k][1], R.a[k][2]);
    const vector3 f = Negative ? -row : row;
    world[k] = strength(Negative ? -kAxes[k] : kAxes[k], nullVector3);
    reference[k] = strength(f, VvV(o, f));
  }
}

// Node rows r and r+1 whose world forms are the moments m0 and m1 alone (SetMomentNodeRow of each).
void SetMomentNodeRowPair(ConstraintNode& node, int r, const vector3& m0, const vector3& m1) {
  const matrix R = node.atom->GetRotation();
  const vector3 n0 = m0, n1 = m1;
  strength* world = node.worldRow.data() + r;
  strength* reference = node.referenceRow.data() + r;
  world[0] = strength(nullVector3, n0);
  reference[0] = strength(nullVector3, VxM(n0, R));
  world[1] = strength(nullVector3, n1);
  reference[1] = strength(nullVector3, VxM(n1, R));
}

// Local axis `axis` of the node turned into world axes: R·(column axis of L).
vector3 TurnedLocalAxis(const ConstraintNode& node, int axis) { return MxV(node.atom->GetRotation(), LocalAxis(node, axis)); }

// The signed angle about d from ua to ub (AxisPosErrorAngle), given n = ua×ub and uu = ua·ub.
double AngleAboutAxis(const vector3& d, const vector3& ua, const vector3& ub, const vector3& n, double uu) {
  // With e = d/|d| and the projections u' = u − (u·e)e onto the plane normal to d, the angle is
  // atan2(e·(u'a×u'b), u'a·u'b), and e·(u'a×u'b) = e·(ua×ub); both parts are taken times |d|².
  const double dd = VxV(d, d);
  if (dd == 0.0) return angle(ua, ub, d);
  return std::atan2(std::sqrt(dd) * VxV(d, n), dd * uu - VxV(ua, d) * VxV(ub, d));
}

// Rows r and r+1 of AxisPairPosErrorAngle into e[0] and e[1].
void AxisPairAngles(const ConstraintNode& na, const ConstraintNode& nb, const vector3& d0, const vector3& d1, int axis,
                    double* e) {
  const vector3 ua = TurnedLocalAxis(na, axis);
  const vector3 ub = TurnedLocalAxis(nb, axis);
  const vector3 n = VvV(ua, ub);
  const double uu = VxV(ua, ub);
  const vector3 y = d0, z = d1;
  e[0] = AngleAboutAxis(y, ua, ub, n, uu);
  e[1] = AngleAboutAxis(z, ua, ub, n, uu);
}

}  // namespace

// ---- point coincidence ------------------------------------------------------------------------------

void PointJacobian(KVCBase& c, int r, int a, int b) {
  // The body form of the world axis k is row k of the atom's rotation.
  SetPointNodeRows<true>(c.Node(a), r);
  SetPointNodeRows<false>(c.Node(b), r);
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
  const vector3 ua = TurnedLocalAxis(c.Node(a), axis);
  const vector3 ub = TurnedLocalAxis(c.Node(b), axis);
  c.posErrors.v[r] = AngleAboutAxis(d, ua, ub, VvV(ua, ub), VxV(ua, ub));
}

void AxisVelError(KVCBase& c, int r, int a, const vector3& d, int b) {
  c.velErrors.v[r] = VxV(DeltaOmega(c, a, b), d);
}

void AxisAccTerms(KVCBase& c, int r, int a, const vector3& d, int b) {
  SetOwnTerm(c, r, VxV(DeltaOmega(c, a, b), VvV(c.Node(a).atom->GetOmega(), d)));
}

// ---- rotation about two directions ------------------------------------------------------------------

void AxisPairJacobian(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b) {
  const vector3 d0 = d, d1 = e;
  SetMomentNodeRowPair(c.Node(a), r, -d0, -d1);
  SetMomentNodeRowPair(c.Node(b), r, d0, d1);
}

void AxisPairPosErrorAngle(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b, int axis) {
  AxisPairAngles(c.Node(a), c.Node(b), d, e, axis, c.posErrors.v + r);
}

void AxisPairVelError(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b) {
  const vector3 dw = DeltaOmega(c, a, b);
  double* out = c.velErrors.v + r;
  out[0] = VxV(dw, d);
  out[1] = VxV(dw, e);
}

void AxisPairAccTerms(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b) {
  const vector3& wa = c.Node(a).atom->GetOmega();
  const vector3 w = wa, dw = c.Node(b).atom->GetOmega() - w, d0 = d, d1 = e;
  double* own = c.ownAccTerms.v + r;
  double* subtracted = c.subtractedAccTerms.v + r;
  own[0] = VxV(dw, VvV(w, d0));
  own[1] = VxV(dw, VvV(w, d1));
  subtracted[0] = 0.0;
  subtracted[1] = 0.0;
}

// ---- revolute pair ----------------------------------------------------------------------------------

// The Point rows and the AxisPair rows, one after the other.
void RevoluteJacobian(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b) {
  PointJacobian(c, r, a, b);
  AxisPairJacobian(c, r + 3, a, y, z, b);
}

void RevolutePosError(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b, int axis) {
  PointPosError(c, r, a, b);
  AxisPairPosErrorAngle(c, r + 3, a, y, z, b, axis);
}

void RevoluteVelError(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b) {
  PointVelError(c, r, a, b);
  AxisPairVelError(c, r + 3, a, y, z, b);
}

void RevoluteAccTerms(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b) {
  PointAccTerms(c, r, a, b);
  AxisPairAccTerms(c, r + 3, a, y, z, b);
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
