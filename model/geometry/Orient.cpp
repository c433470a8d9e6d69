#include "model/geometry/Orient.h"

#include "kvcore/kvmath.h"
#include "model/LocalSystem.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Vector.h"
#include "desk/VeltoError.h"

#include <cmath>

using namespace velto::geometry;

mvkOrient::mvkOrient(int subKind, int count) : mvkPassport(kOrientType, subKind, count, -1, nullptr, false) {
  MarkInternal(this, false);
}

matrix mvkOrient::GetWorldMatrix() {
  const matrix local = CalcLocalMatrix();
  mvkPassport* system = AddrSystem(this);
  if (!system) return local;
  return GetRelativeTrans(nullptr, system).rotation * local;
}

// ===== Axis kinds =====

mvkOrientAxes::mvkOrientAxes(int subKind, int first, int second, const char* name)
    : mvkOrient(subKind, 2), first(first), second(second), name(name) {}

bool mvkOrientAxes::Verify() {
  mvkVector* a = AsVector(GetParam(0));
  mvkVector* b = AsVector(GetParam(1));
  if (!a || !b) return true;
  EvaluationGuard guard(this, "mvkOrient::Verify");
  const vector3 c = VvV(a->gVector3(), b->gVector3());
  if (!(EuclidNorm(c) >= GetZERO())) {
    ReportDesk(this, kGroupOrient, 0);
    return false;
  }
  return true;
}

matrix mvkOrientAxes::CalcLocalMatrix() {
  mvkVector* va = AsVector(GetParam(0));
  mvkVector* vb = AsVector(GetParam(1));
  const kvstring parallel = kvstring(name) + "::параллельные вектора"_kv;
  if (!va || !vb) ReportError(parallel);
  EvaluationGuard guard(this, name);
  mvkPassport* own = AddrSystem(this);
  const vector3 a = CarryDirection(own, AddrSystem(va), va->lVector3());
  const vector3 b = CarryDirection(own, AddrSystem(vb), vb->lVector3());
  // The named axes are in right-handed order when (first, second) is (X, Y), (Y, Z) or (Z, X).
  const bool rightHanded = (second - first + 3) % 3 == 1;
  const vector3 c = rightHanded ? VvV(a, b) : VvV(b, a);
  const double norm = EuclidNorm(c);
  const double normA = EuclidNorm(a);
  if (!(norm >= GetZERO()) || !(normA > 0.0) || !std::isfinite(norm)) ReportError(parallel);
  vector3 axes[3];
  const int third = 3 - first - second;
  axes[first] = a / normA;
  axes[third] = c / norm;
  // The second axis completes the right-handed frame: X = Y × Z, Y = Z × X, Z = X × Y.
  axes[second] = VvV(axes[(second + 1) % 3], axes[(second + 2) % 3]);
  return matrix(axes[0], axes[1], axes[2]);
}

// ===== Angles =====

bool mvkOrientVoid::Verify() {
  for (int i = 0; i < 3; ++i)
    if (!CheckUnits(this, i, AngleUnits(), 1)) return false;
  double v;
  for (int i = 0; i < 3; ++i)
    if (!ValueOf(GetParam(i), &v)) return false;
  return true;
}

matrix mvkOrientVoid::CalcLocalMatrix() {
  vector3 phi;
  for (int i = 0; i < 3; ++i) ValueOf(GetParam(i), &phi[i]);
  return REPundo(phi);
}
