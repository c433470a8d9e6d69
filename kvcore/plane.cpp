// Planes.
#include "kvcore/plane.h"

#include <cmath>

#include "kvcore/matrix.h"

void plane::set(const vector3& normal, double offset) {
  const double len = EuclidNormPrecise(normal);
  n_ = len > 0.0 ? normal / len : vector3(0.0, 0.0, 1.0);
  d_ = offset;
}

void plane::setPlane(const vector3& normal, const vector3& point) {
  set(normal, 0.0);
  d_ = VxV(n_, point);
}

bool plane::crossLine(const vector3& point, const vector3& dir, vector3& out) const {
  const double len = EuclidNormPrecise(dir);
  if (len == 0.0) return false;
  const double c = VxV(n_, dir) / len;
  if (std::fabs(c) <= GetZERO()) return false;
  out = point - (hPoint(point) / (c * len)) * dir;
  return true;
}

bool crossing(const plane& a, const plane& b, const plane& c, vector3& out) {
  // Rows of N are the three normals; N·x = d.
  const matrix N = matrix::FromRows(a.norm(), b.norm(), c.norm());
  const double det = N.Det();  // the normals are unit, so |det| ≤ 1 measures their independence
  if (!(std::fabs(det) > GetZERO())) return false;
  // Cramer's rule in vector form: x = (d_a (n_b×n_c) + d_b (n_c×n_a) + d_c (n_a×n_b)) / det.
  out = (a.offset() * VvV(b.norm(), c.norm()) + b.offset() * VvV(c.norm(), a.norm()) +
         c.offset() * VvV(a.norm(), b.norm())) /
        det;
  return true;
}
