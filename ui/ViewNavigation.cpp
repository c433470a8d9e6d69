#include "ui/ViewNavigation.h"

#include "kvcore/kvmath.h"
#include "kvcore/kvtolerance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velto::ui::nav {

int Sign(double x) { return (x > 0.0) - (x < 0.0); }

double ZoomedScale(double scale, double factor, bool out) {
  const double s = out ? scale * factor : scale / factor;
  if (std::fabs(s) <= GetGeomZERO() || s == DBL_MAX || !std::isfinite(s)) return scale;
  return s;
}

bool TrackballTurn(const vector3& anchor, const vector3& point, int width, int height, matrix& turn) {
  const vector3 c(width / 2.0, height / 2.0, 0.0);
  const double r2 = c.x * c.x + c.y * c.y;
  const vector3 a = anchor - c, b = point - c;
  const vector3 d = point - anchor;
  const double length = EuclidNorm(d);
  if (length <= GetGeomZERO()) return false;
  const vector3 dn = d / length;
  const vector3 m = c - (anchor + d / 2.0);
  if (EuclidNorm(m) <= GetGeomZERO()) return false;
  // A point held beyond the picture (the mouse is captured) lifts onto the sphere's equator.
  auto lift = [r2](const vector3& p) { return vector3(p.x, p.y, std::sqrt(std::max(0.0, r2 - p.x * p.x - p.y * p.y))); };
  const double theta = angle(lift(a), lift(b));
  const vector3 e = VvV(vector3(0, 0, 1), dn);
  turn = REPundo(vector3(2.0 * theta * VxV(e, vector3(1, 0, 0)), 2.0 * theta * VxV(e, vector3(0, -1, 0)), 0.0));
  return true;
}

double NiceStepBelow(double u) {
  if (!(u > 0.0) || !std::isfinite(u)) return u;
  const double decade = std::pow(10.0, std::floor(std::log10(u)));
  // Guard the decade against rounding of the logarithm.
  double base = decade;
  if (base > u) base /= 10.0;
  if (base * 10.0 <= u) base *= 10.0;
  const double mantissa = u / base;
  const double nice = mantissa >= 5.0 ? 5.0 : mantissa >= 2.0 ? 2.0 : 1.0;
  return nice * base;
}

double PixelStep(double world, double pixels, double unit) {
  if (!(pixels > 0.0) || !(unit > 0.0) || !std::isfinite(world)) return unit;
  const double r = world / pixels;
  double u = unit;
  const int s = Sign(r - u);
  const double multiplier = s <= 0 ? 0.1 : 1.01;
  // The loop ends well before underflow or overflow for any finite pixel size; the bound keeps a
  // degenerate one (zero) from running on.
  for (int i = 0; i < 100000 && Sign(r - u) == s; ++i) u *= multiplier;
  u /= multiplier;
  if (s > 0) u = NiceStepBelow(u);
  return u;
}

vector3 DragShift(const vector3& from, const vector3& to, double pixelsPerUnit) {
  const vector3 d = to - from;
  const double pixels = std::hypot(d.x, d.y);
  if (pixels == 0.0 || !(pixelsPerUnit > 0.0)) return vector3();
  double phi = std::acos(std::clamp(d.x / pixels, -1.0, 1.0));
  if (d.y < 0) phi = 2.0 * M_PI - phi;
  const double length = pixels / pixelsPerUnit;
  return vector3(length * std::cos(phi), -length * std::sin(phi), 0.0);
}

namespace {

// The world axes (both senses) in view axes.
void WorldAxesInView(const matrix& orientation, vector3 (&axes)[6]) {
  const matrix t = transpose(orientation);
  for (int i = 0; i < 3; ++i) {
    axes[2 * i] = UnitVector(t.GetCol(i));
    axes[2 * i + 1] = -axes[2 * i];
  }
}

// The turn that carries the unit vector `from` onto `to`.
matrix TurnOnto(const vector3& from, const vector3& to) {
  const double a = angle(from, to);
  vector3 axis = VvV(from, to);
  if (EuclidNorm(axis) <= 1e-12) {
    if (a < M_PI / 2) return matrix::Identity();
    // Opposite directions: any axis normal to `from`.
    axis = std::fabs(from.x) < 0.9 ? VvV(from, vector3(1, 0, 0)) : VvV(from, vector3(0, 1, 0));
  }
  return REPundo(UnitVector(axis) * a);
}

}  // namespace

double NearestAxisAngle(const matrix& orientation, const vector3& direction, vector3* axis) {
  vector3 axes[6];
  WorldAxesInView(orientation, axes);
  double best = DBL_MAX;
  for (const vector3& v : axes) {
    const double a = angle(v, direction);
    if (a < best) {
      best = a;
      if (axis) *axis = v;
    }
  }
  return best;
}

bool AlignViewDirectionTurn(const matrix& orientation, matrix& turn) {
  vector3 axis;
  const double a = NearestAxisAngle(orientation, vector3(0, 0, 1), &axis);
  if (a <= kAngleTolerance) return false;
  turn = TurnOnto(vector3(0, 0, 1), axis);
  return true;
}

bool AlignToNearestAxisTurn(const matrix& orientation, matrix& turn) {
  matrix first = matrix::Identity();
  const bool turned = AlignViewDirectionTurn(orientation, first);
  const matrix levelled = orientation * first;
  vector3 axis;
  const double a = NearestAxisAngle(levelled, vector3(1, 0, 0), &axis);
  if (a <= kAngleTolerance) {
    turn = first;
    return turned;
  }
  // The turn about the viewing direction: the axis lies in the screen plane after the first turn.
  const double signedAngle = std::atan2(axis.y, axis.x);
  turn = first * REPundo(vector3(0, 0, signedAngle));
  return true;
}

namespace {

// The nearer of floor(x) and ceil(x), floor on a tie.
double NearestLowOnTie(double x) {
  const double f = std::floor(x);
  return x - f > 0.5 ? f + 1 : f;
}

}  // namespace

bool AlignToRoundGridTurn(const matrix& orientation, double angleStep, matrix& turn) {
  // Worked in world axes: W turns the viewing direction v; the view's own turn is then Oᵀ·W·O.
  const vector3 v = UnitVector(orientation.GetCol(2));
  matrix world = matrix::Identity();
  bool turned = false;
  if (std::fabs(v.z) >= std::fabs(v.x) && std::fabs(v.z) >= std::fabs(v.y)) {
    const vector3 z(0, 0, v.z < 0 ? -1 : 1);
    if (angle(v, z) <= kAngleTolerance) return false;
    world = TurnOnto(v, z);
    turned = true;
  } else {
    const vector3 level = UnitVector(vector3(v.x, v.y, 0));
    if (std::fabs(std::asin(std::clamp(v.z, -1.0, 1.0))) > kAngleTolerance) {
      world = TurnOnto(v, level);
      turned = true;
    }
    const double azimuth = std::atan2(level.y, level.x);
    const double quarters = azimuth / (M_PI / 2);
    const bool onQuarter = std::fabs(quarters - std::round(quarters)) * (M_PI / 2) <= kAngleTolerance;
    const double steps = angleStep > 0 ? azimuth / angleStep : 0.0;
    if (angleStep > 0 && !onQuarter && std::fabs(steps - std::round(steps)) * angleStep > kAngleTolerance) {
      world = REPundo(vector3(0, 0, NearestLowOnTie(steps) * angleStep - azimuth)) * world;
      turned = true;
    }
  }
  if (!turned) return false;
  turn = transpose(orientation) * world * orientation;
  return true;
}

double TargetDepthShift(const matrix& orientation, const vector3& target, double lengthStep, bool exact) {
  const double d = VxV(target, UnitVector(orientation.GetCol(2)));
  if (exact || !(lengthStep > 0)) return d;
  const double n = NearestLowOnTie(std::fabs(d) / lengthStep);
  return d - (d < 0 ? -1.0 : 1.0) * n * lengthStep;
}

void SetRecord(ViewRecord& record, const matrix& orientation, double scale, const vector3& target) {
  record.target = target;
  record.rotation = REPdo(orientation);
  record.scale = scale;
  record.valid = true;
}

}  // namespace velto::ui::nav
