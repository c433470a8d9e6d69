#include "elements/sensors/FlowAngles.h"

#include "kvcore/vector3.h"
#include "numerics/Tolerance.h"

#include <cmath>

namespace {

// v less its component along e3.
vector3 InPlane(const vector3& v, const vector3& e3) {
  const double n2 = VxV(e3, e3);
  return n2 > 0.0 ? v - e3 * (VxV(v, e3) / n2) : v;
}

}  // namespace

double AngleOfAttack(const vector3& v, const vector3& e1, const vector3& e3) {
  const vector3 w = InPlane(v, e3);
  if (IsGeomZero(EuclidNorm(w))) return 0.0;
  return angle(w, e1, e3);
}

double SideslipAngle(const vector3& v, const vector3& e3) {
  const vector3 w = InPlane(v, e3);
  const double s = VxV(e3, v);
  if (IsGeomZero(EuclidNorm(w))) return s > 0.0 ? kvPI / 2 : -kvPI / 2;
  double x = angle(w, v);
  if (x > kvPI / 2) x = kvPI - x;
  return s < 0.0 ? -x : x;
}
