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

}  // namespace velto::special
