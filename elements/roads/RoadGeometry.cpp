#include "elements/roads/RoadGeometry.h"

#include "elements/roads/Roads.h"
#include "kvcore/kvtolerance.h"
#include "model/Function.h"
#include "model/geometry/Node.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAxisStep = 0.02;
constexpr double kConverged = 1e-6;
constexpr double kAccepted = 1e-4;
constexpr int kMaxSteps = 10;

bool IsGeomZeroValue(double x) { return std::fabs(x) <= GetGeomZERO(); }
bool IsZeroValue(double x) { return std::fabs(x) <= GetZERO(); }
double SignOf(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

}  // namespace

namespace velto::roads {
bool AxisOverlaps(const UniformGrid& g, double a, double b) {
  const bool below = a < g.lower && b < g.lower;
  const bool above = a > g.upper && b > g.upper;
  return !below && !above;
}
}  // namespace velto::roads

// ===== geomRoad =====

geomRoad::geomRoad(mvkRoad* road, int bodyIndex_, int geometryIndex_)
    : body(road->GetBody(0)),
      node(road->GetNode(0)),
      L(road->GetLength(0)),
      h(0.5 * road->GetWidth(0)),
      mu_s(road->GetMuS(0)),
      k_r(road->GetKR(0)),
      bodyIndex(bodyIndex_),
      geometryIndex(geometryIndex_) {}

geomRoad::~geomRoad() = default;

trans geomRoad::GetWorldTrans() const { return node ? node->GetWorldTrans() : trans(); }

vector3 geomRoad::GetNormal() const { return node ? node->GetWorldMatrix().col(3) : vector3(0, 0, 1); }

double geomRoad::HeightAbove(const vector3& p) const {
  const vector3 o = node ? node->GetWorldOrigin() : vector3();
  return VxV(GetNormal(), p - o);
}

vector3 geomRoad::GetCentre() const {
  const trans T = GetWorldTrans();
  return T.origin + (L / 2.0) * T.rotation.col(1);
}

std::int16_t geomRoad::ClassifySquare(const vector3& worldPoint, const double* r) {
  const vector3 p = VxT(worldPoint, GetWorldTrans());
  const double x0 = p.x - *r, x1 = p.x + *r, y0 = p.y - *r, y1 = p.y + *r;
  if ((x0 > L && x1 > L) || (x0 < 0.0 && x1 < 0.0) || (y0 > h && y1 > h) || (y0 < -h && y1 < -h)) return -1;
  if (x0 >= 0.0 && x0 <= L && x1 >= 0.0 && x1 <= L && y0 >= -h && y0 <= h && y1 >= -h && y1 <= h) return 1;
  return 0;
}

// ===== geomPlaneRoad =====

double geomPlaneRoad::GetBoundingRadius() const { return std::sqrt(L * L / 4.0 + h * h); }

int geomPlaneRoad::IntersectSegment(const vector3& o, const vector3& d, const double* len, double* t,
                                    const double*) {
  auto inside = [this](double x, double y) { return x >= 0.0 && x <= L && y >= -h && y <= h; };
  if (!IsGeomZeroValue(d.z)) {
    if (d.z > 0.0) return 0;
    *t = -o.z / d.z;
    if (*t < 0.0 || *t > *len) return 0;
    return inside(o.x + *t * d.x, o.y + *t * d.y) ? 1 : 0;
  }
  if (o.z > 0.0) return 0;
  const vector3 e = o + *len * d;
  if (!inside(e.x, e.y)) return 0;
  if (inside(o.x, o.y)) {
    *t = 0.0;
    return 1;
  }
  // Within the bound, the distance to it allowed up to the zero tolerance.
  auto within = [](double v, double lo, double hi) {
    return (v >= lo || IsZeroValue(v - lo)) && (v <= hi || IsZeroValue(v - hi));
  };
  auto tryCrossing = [&](double tc) {
    *t = tc;
    if (tc < 0.0 || tc > *len) return false;
    return within(o.x + tc * d.x, 0.0, L) && within(o.y + tc * d.y, -h, h);
  };
  if (!IsGeomZeroValue(d.x)) {
    if (tryCrossing((0.0 - o.x) / d.x)) return 1;
    if (tryCrossing((L - o.x) / d.x)) return 1;
  }
  if (!IsGeomZeroValue(d.y)) {
    if (tryCrossing((-h - o.y) / d.y)) return 1;
    if (tryCrossing((h - o.y) / d.y)) return 1;
  }
  return 0;
}

double geomPlaneRoad::GetInclination(const vector3&, const vector3& d, const double*, const double*,
                                     const vector3& a, const double*) {
  const vector3 v = VvV(d, a);
  vector3 m = vector3(0, 0, 1) - v.z * v;
  const double n = EuclidNorm(m);
  if (n <= 1e-300) return 0.0;
  m = m / n;
  const double c = std::clamp(VxV(-d, m), -1.0, 1.0);
  return SignOf(a.z) * std::acos(c);
}

// ===== geomProfileRoad =====

geomProfileRoad::geomProfileRoad(mvkRoad* road, int bodyIndex_, int geometryIndex_)
    : geomRoad(road, bodyIndex_, geometryIndex_),
      profile(road->GetProfileFunction(0)),
      Smax(road->GetHeightLimit(0)),
      hasLimit(Smax != std::numeric_limits<double>::max()) {}

geomProfileRoad::~geomProfileRoad() { delete table; }

double geomProfileRoad::GetBoundingRadius() const {
  if (!hasLimit) return std::numeric_limits<double>::infinity();
  return std::sqrt(L * L / 4.0 + h * h + Smax * Smax);
}

bool geomProfileRoad::Prepare() {
  axisX = UniformGrid(0.0, L, kAxisStep);
  axisY = UniformGrid(-h, h, kAxisStep);
  if (!profile) return false;
  return UniformTableFunc::UpdateTable(profile, axisX, axisY, &table);
}

void geomProfileRoad::Refresh() {
  if (table) table->Prepare();
}

double geomProfileRoad::Height(double x, double y) {
  if (table) return table->Value(x, y);
  if (!profile) return 0.0;
  double v = 0.0;
  profile->Value(&v, x, y);
  return v;
}

int geomProfileRoad::IntersectSegment(const vector3& o, const vector3& d, const double* len, double* t,
                                      const double* guess) {
  if (!profile) return -1;
  if (d.z > 0.0) return 0;
  const vector3 e = o + *len * d;
  if (!velto::roads::AxisOverlaps(axisX, o.x, e.x) || !velto::roads::AxisOverlaps(axisY, o.y, e.y)) return 0;
  if ((o.z - Height(o.x, o.y)) * (e.z - Height(e.x, e.y)) > 0.0) return 0;
  // A segment along the surface plane: the ends lie on both sides, take the end-point crossing of the
  // height difference along the segment by bisection of the parameter instead of dividing by d_z.
  const bool parallel = IsGeomZeroValue(d.z);
  double tc = 0.0;
  if (guess && *guess >= 0.0 && *guess <= *len) {
    tc = *guess;
  } else {
    tc = parallel ? 0.5 * *len : -o.z / d.z;
  }
  vector3 p = o + tc * d;
  double f = Height(p.x, p.y) - p.z;
  double tPrev = 0.0, fPrev = 0.0;
  if (parallel) {
    double lo = 0.0, hi = *len;
    double flo = Height(o.x, o.y) - o.z;
    for (int i = 0; i < 60 && std::fabs(f) >= kConverged; ++i) {
      if (SignOf(f) == SignOf(flo)) {
        lo = tc;
        flo = f;
      } else {
        hi = tc;
      }
      tc = 0.5 * (lo + hi);
      p = o + tc * d;
      f = Height(p.x, p.y) - p.z;
    }
  } else {
    for (int step = 0; step < kMaxSteps && std::fabs(f) >= kConverged; ++step) {
      double next;
      if (step > 0 && f * fPrev < 0.0) {
        next = (fPrev * tc - f * tPrev) / (fPrev - f);
      } else {
        next = (Height(p.x, p.y) - o.z) / d.z;
      }
      tPrev = tc;
      fPrev = f;
      tc = next;
      p = o + tc * d;
      f = Height(p.x, p.y) - p.z;
    }
  }
  *t = tc;
  if (std::fabs(f) >= kConverged && std::fabs(p.z - Height(p.x, p.y)) >= kAccepted) return 0;
  return (tc >= 0.0 && tc <= *len && p.x >= 0.0 && p.x <= L && p.y >= -h && p.y <= h) ? 1 : 0;
}

double geomProfileRoad::GetInclination(const vector3& o, const vector3& d, const double*, const double* t,
                                       const vector3& a, const double* w) {
  const vector3 q = o + *t * d;
  const double ah = std::sqrt(a.x * a.x + a.y * a.y);
  if (ah <= 1e-300) return 0.0;
  const double ux = a.x / ah, uy = a.y / ah;
  const double dz = Height(q.x + *w * ux, q.y + *w * uy) - q.z;
  const double l = std::sqrt(*w * *w + dz * dz);
  const double cw = *w / l, sw = dz / l;
  const vector3 n(-sw * ux, -sw * uy, cw);
  const vector3 v = VvV(d, a);
  const vector3 m = n - VxV(n, v) * v;
  const double mn = EuclidNorm(m);
  if (mn <= 1e-6) return 0.0;
  const double c = -VxV(m, d) / mn;
  if (std::fabs(c - 1.0) <= 1e-6) return 0.0;
  return SignOf(a.z) * std::acos(std::clamp(c, -1.0, 1.0));
}
