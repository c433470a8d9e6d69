#include "elements/special/ContactGeometry.h"

#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

namespace velto::special {

double FrictionRamp(double mu, double normalForce, double slidingSpeed) {
  return mu * normalForce * std::min(1.0, 100.0 * std::fabs(slidingSpeed));
}

bool PointPlaneContact(const vector3& p, const trans& planeFrame, double sizeX, double sizeY, double band,
                       PointContact& out) {
  vector3 n = planeFrame.rotation.GetCol(2);
  const double len = EuclidNorm(n);
  if (!(len > 0.0)) ReportError(kvstring("ContactPositionPPlane: нулевая длина вектора нормали"));
  n = n * (1.0 / len);
  const vector3 d = p - planeFrame.origin;
  out.distance = VxV(d, n);
  if (out.distance > band || out.distance < -band) return false;
  const vector3 foot = p - n * out.distance;
  // The foot point in the plane's own axes.
  const vector3 local = VxM(foot - planeFrame.origin, planeFrame.rotation);
  out.foot = foot;
  if (local.x > sizeX / 2 || local.x < -sizeX / 2 || local.y > sizeY / 2 || local.y < -sizeY / 2) return false;
  out.normal = n;
  return true;
}

bool PointSphereContact(const vector3& p, const vector3& c, double R, double band, PointContact& out) {
  const vector3 v = p - c;
  const double rho = EuclidNorm(v);
  if (rho == 0.0) {
    out.normal = vector3();
    out.distance = -R;
  } else {
    out.foot = c + v * (R / rho);
    out.distance = rho - R;
    out.normal = v * (1.0 / rho);
  }
  return -band <= out.distance && out.distance <= band;
}

bool SphereSphereContact(const vector3& cA, double RA, const vector3& cB, double RB, SphereContact& out) {
  const vector3 n = cA - cB;
  const double D = EuclidNorm(n);
  out.gap = D - RA - RB;
  out.volume = 0.0;
  out.circle = 0.0;
  if (D > 0.0) out.normal = n * (1.0 / D);
  if (out.gap > 0.0 || out.gap < -RA || out.gap < -RB) {
    // The point of the smaller sphere nearest to the other.
    out.point = RB > RA ? cA - out.normal * RA : cB + out.normal * RB;
    return false;
  }
  if (out.gap == 0.0) {
    out.point = cB + out.normal * RB;
    return true;
  }
  if (!(D > 0.0))
    ReportError(kvstring("ContactPositionSphereVsSphere : не корректная величина deltaC - расстояние между центрами сфер"));
  // The plane of the intersection circle lies at e from cB towards A, at D − e from cA towards B.
  const double e = D / 2 - (RA * RA - RB * RB) / (2 * D);
  const double a2 = RB * RB - e * e;
  if (a2 < 0.0)
    ReportError(kvstring("ContactPositionSphereVsSphere : отрицательное подкоренное выражение для радиуса контакта"));
  out.point = cB + out.normal * e;
  out.circle = std::sqrt(a2);
  // The lens is the two caps beyond the plane, at hA and hB from the centres (both positive while the
  // centres are at least the larger radius apart).
  // Each cap of height t = R − h holds π·t²·(2R + h)/3 (the same as 2π·(R³/3 − h³/3 − a²·h/2), written so that
  // a shallow overlap keeps its digits).
  const double hA = D - e, hB = e;
  const double tA = RA - hA, tB = RB - hB;
  out.volume = M_PI / 3 * (tA * tA * (2 * RA + hA) + tB * tB * (2 * RB + hB));
  return true;
}

}  // namespace velto::special
