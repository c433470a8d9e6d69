#include "model/geometry/PickMath.h"

#include "kvcore/kvtolerance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velto::pick {

namespace {
double MaxNorm(double x, double y, const vector3& p) { return std::max(std::fabs(x - p.x), std::fabs(y - p.y)); }
bool IsZero(double v) { return std::fabs(v) <= GetZERO(); }
}  // namespace

double SegmentScreenDistance(double x, double y, const vector3& p0, const vector3& p1, vector3& nearest,
                             bool& outside) {
  outside = false;
  const double d0 = MaxNorm(x, y, p0);
  if (IsZero(d0)) {
    nearest = p0;
    return 0.0;
  }
  const double d1 = MaxNorm(x, y, p1);
  double best = std::min(d0, d1);
  nearest = d1 < d0 ? p1 : p0;
  if (IsZero(d1)) {
    nearest = p1;
    return 0.0;
  }
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (IsZero(dx) && IsZero(dy)) {
    nearest = p0;
    return best;
  }
  double t;
  if (IsZero(dx)) t = (y - p0.y) / dy;
  else if (IsZero(dy)) t = (x - p0.x) / dx;
  else t = ((x - p0.x) * dx + (y - p0.y) * dy) / (dx * dx + dy * dy);
  vector3 q;
  const double zero = GetZERO();
  if (t < zero) {
    q = p0;
    outside = true;
  } else if (t > 1.0 - zero) {
    q = p1;
    outside = true;
  } else {
    q = vector3(p0.x + t * dx, p0.y + t * dy, p0.z + t * (p1.z - p0.z));
  }
  const double dq = MaxNorm(x, y, q);
  if (dq <= best) {
    best = dq;
    nearest = q;
  }
  return IsZero(best) ? 0.0 : best;
}

bool PickSegment(double x, double y, const vector3& p0, const vector3& p1, vector3& nearest, double& best) {
  vector3 q;
  bool outside;
  const double d = SegmentScreenDistance(x, y, p0, p1, q, outside);
  if (d < best) {
    best = d;
    nearest = q;
  }
  return best == 0.0;
}

double PickPolyline(double x, double y, const vector3* points, int count, vector3& nearest) {
  nearest = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  double best = DBL_MAX;
  for (int i = 1; i < count; ++i)
    if (PickSegment(x, y, points[i - 1], points[i], nearest, best)) break;
  return best;
}

bool PickTriangleEdges(double x, double y, const std::vector<std::array<int, 3>>& triangles,
                       const std::vector<vector3>& points, vector3& nearest, double& best) {
  for (const auto& t : triangles) {
    const vector3 &a = points[static_cast<std::size_t>(t[0])], &b = points[static_cast<std::size_t>(t[1])],
                  &c = points[static_cast<std::size_t>(t[2])];
    if (PickSegment(x, y, a, b, nearest, best) || PickSegment(x, y, b, c, nearest, best) ||
        PickSegment(x, y, c, a, nearest, best))
      return true;
  }
  return false;
}

double PickCircle(double x, double y, const vector3& centre, double radius, double radius2, vector3& nearest) {
  const double ex = x - centre.x, ey = y - centre.y, d2 = ex * ex + ey * ey;
  if (radius2 + GetGeomZERO() > d2) {
    nearest = vector3(x, y, centre.z);
    return 0.0;
  }
  const double r = std::sqrt(d2);
  nearest = vector3(centre.x + ex * radius / r, centre.y + ey * radius / r, centre.z);
  return r - radius;
}

double PickCylinder(double x, double y, const vector3& c, const vector3& v, double radius, double height,
                    vector3& nearest) {
  const double w2 = v.x * v.x + v.y * v.y;
  if (w2 < GetZERO()) return PickCircle(x, y, c, radius, radius * radius, nearest);
  const double gz = GetGeomZERO();
  const double z = c.z + v.z / 2;
  const double w = std::sqrt(w2);
  const double ux = v.x / w, uy = v.y / w, nx = -uy, ny = ux;
  const double along = (x - c.x) * ux + (y - c.y) * uy, across = (x - c.x) * nx + (y - c.y) * ny;
  // A point given in the (along, across) frame of the bottom centre.
  auto at = [&](double a, double b) { return vector3(c.x + ux * a + nx * b, c.y + uy * a + ny * b, z); };
  const bool withinLength = along >= -gz && along <= w + gz;
  const bool withinWidth = std::fabs(across) <= radius + gz;
  if (withinLength && withinWidth) {
    nearest = vector3(x, y, z);
    return 0.0;
  }
  const double s = across >= 0 ? radius : -radius;
  if (withinLength) {
    nearest = at(along, s);
    return std::fabs(across) - radius;
  }
  // Beyond an end: e measured from that end's centre along the axis.
  const bool top = along > w + gz;
  const double endAlong = top ? w : 0.0;
  const double e = along - endAlong;
  const double h2 = height * height;
  if (w2 > h2 - gz) {
    // The axis lies in the screen plane: the end is the segment across the axis.
    if (withinWidth) {
      nearest = at(endAlong, across);
      return std::fabs(e);
    }
    nearest = at(endAlong, s);
    return std::sqrt(e * e + (across - s) * (across - s));
  }
  // The end shows as an ellipse: half-axes radius (across) and b (along).
  const double k = 1.0 - w2 / h2;
  const double b = radius * std::sqrt(k);
  if (e * e + across * across < b * b) {
    nearest = vector3(x, y, z);
    return 0.0;
  }
  const double p2 = b * b / (1.0 + k * across * across / (e * e));
  if (p2 + GetZERO() > e * e) {
    nearest = vector3(x, y, z);
    return 0.0;
  }
  // The point where the ray from the end's centre to the cursor meets the ellipse.
  const double scale = std::sqrt(p2) / std::fabs(e);
  nearest = at(endAlong + e * scale, across * scale);
  return std::sqrt(e * e + across * across) - std::sqrt(p2 * (1.0 + across * across / (e * e)));
}

}  // namespace velto::pick
