#include "elements/special/ContactGeometry.h"

#include "desk/VeltoError.h"
#include "elements/special/ContactArea.h"
#include "numerics/Tolerance.h"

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
  if (!(len > 0.0)) ReportError("ContactPositionPPlane: нулевая длина вектора нормали"_kv);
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
    ReportError("ContactPositionSphereVsSphere : не корректная величина deltaC - расстояние между центрами сфер"_kv);
  // The plane of the intersection circle lies at e from cB towards A, at D − e from cA towards B.
  const double e = D / 2 - (RA * RA - RB * RB) / (2 * D);
  const double a2 = RB * RB - e * e;
  if (a2 < 0.0)
    ReportError("ContactPositionSphereVsSphere : отрицательное подкоренное выражение для радиуса контакта"_kv);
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

FacetPlacement GetContactParameters(const vector3& M, const vector3& c, double R, double kA, double kB) {
  const vector3 d = M - c;
  if (d.z >= 0.0) ReportError("GetContactParameters :: недопустимый контакт"_kv);
  const double len = EuclidNorm(d);
  const vector3 S = c + d * (R / len);  // the sphere's surface on the ray from the centre through M
  const vector3 up = c - M;
  const double upLen = EuclidNorm(up);
  if (!(upLen > 0.0)) ReportError("GetContactParameters :: нулевой вектор нормали"_kv);
  const vector3 n = up * (1.0 / upLen);
  // The shares of the penetration and of the angle: the stiffer body gives way less.
  const double sum = kA + kB;
  const double shareB = sum > 0.0 ? kB / sum : 0.5;
  FacetPlacement out;
  out.point = S + n * (EuclidNorm(M - S) * shareB);
  const double horizontal = std::sqrt(n.x * n.x + n.y * n.y);
  const double phi = std::atan2(horizontal, n.z);
  out.tilt = phi * (1.0 - shareB);
  if (phi == 0.0 || horizontal == 0.0) {
    out.normal = n;
  } else {
    const vector3 u(n.x / horizontal, n.y / horizontal, 0.0);
    out.normal = vector3(0, 0, std::cos(out.tilt)) + u * std::sin(out.tilt);
  }
  return out;
}

bool SpherePlaneContact(const vector3& centre, double R, const trans& planeFrame, double sizeX, double sizeY,
                        double kA, double kB, int level, SurfacePatch& out) {
  const matrix& rot = planeFrame.rotation;
  vector3 zWorld = rot.GetCol(2);
  const double zLen = EuclidNorm(zWorld);
  if (!(zLen > 0.0)) ReportError("нулевой вектор нормали"_kv);
  zWorld = zWorld * (1.0 / zLen);
  const auto toWorld = [&](const vector3& local) { return planeFrame.origin + MxV(rot, local); };
  const vector3 c = VxM(centre - planeFrame.origin, rot);  // the centre in the plane's frame
  const double hx = sizeX / 2, hy = sizeY / 2;
  const int facets = FacetCount(level);
  out.count = facets;
  out.gap = c.z - R;
  if (out.gap >= 0.0 || out.gap <= -R || IsGeomZero(out.gap + R)) {
    out.count = 1;
    out.normal[0] = zWorld;
    out.point[0] = toWorld(vector3(c.x, c.y, out.gap));
    out.force[0] = 0.0;
    out.reference = out.point[0];
    return false;
  }
  double a2 = R * R - c.z * c.z;
  if (IsGeomZero(a2)) a2 = 0.0;
  if (a2 < 0.0) ReportError("ContactPositionSphereVsPlane::подынтегральное выражение меньше нуля"_kv);
  if (c.x - R > hx || c.x + R < -hx || c.y - R > hy || c.y + R < -hy) return false;
  const double a = std::sqrt(a2);
  if (c.x - a > hx || c.x + a < -hx || c.y - a > hy || c.y + a < -hy) return false;
  // Some corner strictly inside the circle, or the circle's centre or an extreme point strictly inside
  // the rectangle.
  bool overlap = false;
  for (double sx : {-1.0, 1.0})
    for (double sy : {-1.0, 1.0})
      if ((sx * hx - c.x) * (sx * hx - c.x) + (sy * hy - c.y) * (sy * hy - c.y) < a2) overlap = true;
  const double probe[5][2] = {{c.x - a, c.y}, {c.x + a, c.y}, {c.x, c.y - a}, {c.x, c.y + a}, {c.x, c.y}};
  for (const auto& p : probe)
    if (-hx < p[0] && p[0] < hx && -hy < p[1] && p[1] < hy) overlap = true;
  if (!overlap) return false;

  // The cap below the plane, of depth h, holds π·h²·(3R − h)/3; its force spread over the contact circle.
  const double sum = kA + kB;
  const double k = sum > 0.0 ? kA * kB / sum : 0.0;
  const double h = -out.gap;
  const double F = k * M_PI * h * h * (3 * R - h) / 3;
  const double pressure = a > 0.0 ? F / (M_PI * a2) : 0.0;
  const AreaCentroid whole = ContactSquare(c.x, c.y, c.z, R, hx, hy);
  if (IsTinyArea(whole.area)) return false;
  const FacetPlacement middle = GetContactParameters(vector3(whole.gx, whole.gy, 0.0), c, R, kA, kB);

  double areas[kMaxFacets];
  double centroids[2 * kMaxFacets];
  GetElementarySquare(c.x, c.y, c.z, R, hx, hy, areas, centroids, level);
  for (int i = 0; i < facets; ++i) {
    FacetPlacement at;
    double force = 0.0;
    if (IsTinyArea(areas[i])) {
      at.point = middle.point;
      at.normal = vector3(0, 0, 1);
    } else {
      at = GetContactParameters(vector3(centroids[2 * i], centroids[2 * i + 1], 0.0), c, R, kA, kB);
      force = std::cos(at.tilt) * pressure * areas[i];
    }
    out.point[i] = toWorld(at.point);
    vector3 n = MxV(rot, at.normal);
    const double len = EuclidNorm(n);
    if (!(len > 0.0)) ReportError("нулевой вектор нормали"_kv);
    out.normal[i] = n * (1.0 / len);
    out.force[i] = force;
  }
  out.reference = toWorld(middle.point);
  return true;
}

}  // namespace velto::special
