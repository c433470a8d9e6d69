#include "elements/bodies/Sections.h"

#include "kvcore/kvstring.h"
#include "kvcore/kvtolerance.h"
#include "elements/lines/Line.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGroupSolid = 700;

// The section tolerance: a tenth of the general zero.
double Tol() { return GetZERO() / 10.0; }
int SignTol(double v) { return v > Tol() ? 1 : (v < -Tol() ? -1 : 0); }
bool Same(double a, double b) { return std::fabs(a - b) < Tol(); }

}  // namespace

mvkPrimitivSection::mvkPrimitivSection(mvkLine* profile, const trans& frame, bool orientationWanted, bool axisMode)
    : profile(profile), orientationWanted(orientationWanted), frame(frame), axisMode(axisMode) {}

mvkPrimitivSection::mvkPrimitivSection(mvkLine* profile, const trans& frame, const vector3& apex, bool orientationWanted)
    : profile(profile), orientationWanted(orientationWanted), frame(frame), apex(apex), central(true) {}

int mvkPrimitivSection::Desk(const kvstring* name, int number) {
  if (name) GetInfoDesk()->Add(kGroupSolid, number, *name);
  return 0;
}

void mvkPrimitivSection::FetchPoints(int d) {
  if (pointsDetail == d && !points.empty()) return;
  points.clear();
  if (profile) profile->GetCoordsWorld(d, points);
  pointsDetail = d;
}

int mvkPrimitivSection::Project(const kvstring* name, int d, bool skipCheck) {
  FetchPoints(d);
  detail = d;
  xs.clear();
  ys.clear();
  std::size_t top = 0;
  for (const vector3& p : points) {
    const vector3 q = TransPoint(frame, p);
    double x = q.x, y = q.y;
    if (central) {
      const double s = apex.z / (apex.z - q.z);
      x = apex.x + (q.x - apex.x) * s;
      y = apex.y + (q.y - apex.y) * s;
    }
    if (!xs.empty() && Same(x, xs.back()) && Same(y, ys.back())) continue;
    xs.push_back(x);
    ys.push_back(y);
    if (y > ys[top]) top = xs.size() - 1;
  }
  if (xs.empty()) return Desk(name, 9);
  if (!Same(xs.back(), xs.front()) || !Same(ys.back(), ys.front())) {
    xs.push_back(xs.front());
    ys.push_back(ys.front());
  }
  const int count = static_cast<int>(xs.size());
  if (orientationWanted && count >= 3) {
    const int i = (top + 1 == xs.size()) ? 0 : static_cast<int>(top);
    const int p = i == 0 ? count - 2 : i - 1;
    const double cross = (xs[i] - xs[p]) * (ys[i + 1] - ys[i]) - (xs[i + 1] - xs[i]) * (ys[i] - ys[p]);
    counterClockwise = cross > 0.0;
  }
  int result = 1;
  if (axisMode) {
    // Points off and on the axis, over the closed outline without its closing point.
    const int n = count - 1;
    for (int k = 0; k < n; ++k)
      if (SignTol(ys[k]) < 0) return Desk(name, 8);
    // Edges that run along the axis, as stretches of the cyclic outline.
    std::vector<bool> along(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) along[k] = SignTol(ys[k]) == 0 && SignTol(ys[(k + 1) % n]) == 0;
    int stretches = 0, start = -1;
    for (int k = 0; k < n; ++k)
      if (along[k] && !along[(k + n - 1) % n]) {
        ++stretches;
        start = k;
      }
    // An outline that touches the axis in more than one place (a stretch or an isolated point) would
    // revolve into a solid that is not one piece.
    int touches = stretches;
    for (int k = 0; k < n; ++k)
      if (SignTol(ys[k]) == 0 && !along[k] && !along[(k + n - 1) % n]) ++touches;
    if (touches > 1) return Desk(name, 15);
    if (stretches == 1) {
      // Re-cut: from the stretch's last point along the part off the axis to its first point; the axis
      // closes the outline.
      int last = start;
      while (along[last % n]) ++last;
      last %= n;
      std::vector<double> nx, ny;
      for (int k = last;; k = (k + 1) % n) {
        nx.push_back(xs[k]);
        ny.push_back(ys[k]);
        if (k == start) break;
      }
      xs.swap(nx);
      ys.swap(ny);
      result = 2;
    }
  }
  if (static_cast<int>(xs.size()) < (result == 2 ? 3 : 4)) return Desk(name, 9);
  if (!skipCheck && profile && !profile->CheckProfile(this, nullptr)) return Desk(name, 10);
  return result;
}

int mvkPrimitivSection::VertexPosition() {
  if (!central) ReportError("mvkPrimitivSection::VertexPosition : для параллельной проекции"_kv);
  std::vector<vector3> pts;
  if (profile) profile->GetCoordsWorld(0, pts);
  int sign = 0;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const int s = SignTol(apex.z - TransPoint(frame, pts[k]).z);
    if (s == 0 || (k > 0 && s != sign)) return 0;
    sign = s;
  }
  return sign;
}

vector3 mvkPrimitivSection::GetReferencePoint() {
  std::vector<vector3> pts;
  if (profile) profile->GetCoordsWorld(0, pts);
  if (pts.empty()) return vector3();
  vector3 lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = pts[0];
  for (const vector3& p : pts)
    for (int a = 0; a < 3; ++a) {
      if (p[a] < lo[a][a]) lo[a] = p;
      if (p[a] > hi[a][a]) hi[a] = p;
    }
  vector3 sum;
  for (int a = 0; a < 3; ++a) sum += (lo[a] + hi[a]) * 0.5;
  return sum / 3.0;
}

void mvkPrimitivSection::GetLocals(std::vector<double>& x, std::vector<double>& y) {
  if (detail == kIntegrationDetail) {
    x = xs;
    y = ys;
    return;
  }
  std::vector<double> keepX = xs, keepY = ys;
  const int keepDetail = detail;
  if (Project(nullptr, kIntegrationDetail, true) == 0)
    ReportError("mvkPrimitivSection::GetLocals : TestProjection==NO"_kv);
  x = xs;
  y = ys;
  xs.swap(keepX);
  ys.swap(keepY);
  detail = keepDetail;
}

MIC mvkPrimitivSection::GetIntegral() {
  std::vector<double> x, y;
  if (detail == kIntegrationDetail) {
    x = xs;
    y = ys;
  } else {
    std::vector<double> keepX = xs, keepY = ys;
    const int keepDetail = detail;
    if (Project(nullptr, kIntegrationDetail, true) == 0)
      ReportError("mvkPrimitivSection::GetIntegral : TestProjection==NO"_kv);
    x = xs;
    y = ys;
    xs.swap(keepX);
    ys.swap(keepY);
    detail = keepDetail;
  }
  const std::size_t n = x.size();
  // Area and centroid by Green's theorem over the closed outline.
  double a = 0.0, sx = 0.0, sy = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double c = x[k] * y[k + 1] - x[k + 1] * y[k];
    a += c;
    sx += (x[k] + x[k + 1]) * c;
    sy += (y[k] + y[k + 1]) * c;
  }
  a /= 2.0;
  if (a == 0.0) {
    area = 0.0;
    return MIC();
  }
  const double cx = sx / (6.0 * a), cy = sy / (6.0 * a);
  // Second moments about the centroid, the coordinates taken relative to it.
  double jxx = 0.0, jyy = 0.0, jxy = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double x1 = x[k] - cx, y1 = y[k] - cy, x2 = x[k + 1] - cx, y2 = y[k + 1] - cy;
    const double c = x1 * y2 - x2 * y1;
    jxx += (y1 * y1 + y1 * y2 + y2 * y2) * c;
    jyy += (x1 * x1 + x1 * x2 + x2 * x2) * c;
    jxy += (x1 * y2 + 2.0 * x1 * y1 + 2.0 * x2 * y2 + x2 * y1) * c;
  }
  jxx /= 12.0;
  jyy /= 12.0;
  jxy /= 24.0;
  if (a < 0.0) {
    a = -a;
    jxx = -jxx;
    jyy = -jyy;
    jxy = -jxy;
  }
  area = a;
  return MIC(0.0, vector3(cx, cy, 0.0), smatrix(jxx, jxy, 0.0, jyy, 0.0, jxx + jyy));
}

bool mvkPrimitivSection::ChangeDetail(int d) {
  d = std::max(d, minimumDetail);
  if (d == detail) return false;
  if (d > kIntegrationDetail) ReportError("mvkPrimitivSection::ChangeDetail : det>Line->MaxDetail"_kv);
  while (d <= kIntegrationDetail) {
    if (Project(nullptr, d, false) != 0) return true;
    d *= 2;
    minimumDetail = d;
  }
  ReportError("mvkPrimitivSection::ChangeDetail : det>Line->MaxDetail"_kv);
  return false;
}

void mvkPrimitivSection::TurnAboutX(double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  const trans turn(vector3(), matrix::FromRows(1, 0, 0, 0, c, s, 0, -s, c));
  frame = AxA(turn, frame);
  points.clear();
  pointsDetail = -1;
}

bool mvkPrimitivSection::IsSimple() const {
  const int n = static_cast<int>(xs.size()) - 1;  // edges of the closed outline
  if (n < 2) return false;
  auto side = [](double ax, double ay, double bx, double by, double px, double py) {
    const double ex = bx - ax, ey = by - ay;
    const double len = std::sqrt(ex * ex + ey * ey);
    if (len == 0.0) return 0;
    return SignTol((ex * (py - ay) - ey * (px - ax)) / len);
  };
  // All points on the line of the first edge: no area.
  bool leaves = false;
  for (int k = 2; k < n && !leaves; ++k) leaves = side(xs[0], ys[0], xs[1], ys[1], xs[k], ys[k]) != 0;
  if (!leaves) return false;
  for (int i = 0; i < n; ++i) {
    // An edge that runs straight back along the one before it.
    const int p = (i + n - 1) % n;
    const double ax = xs[p + 1] - xs[p], ay = ys[p + 1] - ys[p], bx = xs[i + 1] - xs[i], by = ys[i + 1] - ys[i];
    if (side(xs[p], ys[p], xs[p + 1], ys[p + 1], xs[i + 1], ys[i + 1]) == 0 && ax * bx + ay * by < 0.0) return false;
    for (int j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours through the closing point
      const int s1 = side(xs[i], ys[i], xs[i + 1], ys[i + 1], xs[j], ys[j]);
      const int s2 = side(xs[i], ys[i], xs[i + 1], ys[i + 1], xs[j + 1], ys[j + 1]);
      const int s3 = side(xs[j], ys[j], xs[j + 1], ys[j + 1], xs[i], ys[i]);
      const int s4 = side(xs[j], ys[j], xs[j + 1], ys[j + 1], xs[i + 1], ys[i + 1]);
      if (s1 * s2 < 0 && s3 * s4 < 0) return false;
    }
  }
  return true;
}
