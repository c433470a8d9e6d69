#include "elements/special/ContactArea.h"

#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"

#include <cmath>

namespace velto::special {
namespace {

// ===== Exact integrals under the circle's arcs =====
// t = x − x0 for the circle of centre (x0, y0) and radius r; s = √(r² − t²), θ = asin(t/r), both clamped.

struct Arc {
  double s, theta;
};

Arc ArcAt(double t, double r, const char* who) {
  if (r == 0.0) ReportError(kvstring("ContactPosition->") + kvstring(who) + " - нулевой радиус окружности"_kv);
  // Within rounding of an end of the circle, the end itself: √ and asin there would turn the last bits of t
  // into errors of √ε·r² in the area, where the exact difference is (r − |t|)^1.5.
  if (std::fabs(std::fabs(t) - r) <= 1e-12 * r) return {0.0, t > 0.0 ? M_PI / 2 : -M_PI / 2};
  const double m = r * r - t * t;
  double q = t / r;
  if (q > 1.0) q = 1.0;
  if (q < -1.0) q = -1.0;
  return {m > 0.0 ? std::sqrt(m) : 0.0, std::asin(q)};
}

// Area under the upper arc y0 + s (from y = 0), and under the lower arc y0 − s.
double J_p(double y0, double t, double r) {
  const Arc a = ArcAt(t, r, "J_p");
  return t * y0 + t * a.s / 2 + r * r * a.theta / 2;
}
double J_m(double y0, double t, double r) {
  const Arc a = ArcAt(t, r, "J_m");
  return t * y0 - t * a.s / 2 - r * r * a.theta / 2;
}
// ∫ y dA under the upper and the lower arc.
double Js_p(double y0, double t, double r) {
  const Arc a = ArcAt(t, r, "Js_p");
  return r * r * t / 2 - t * t * t / 6 + t * y0 * a.s / 2 + r * r * y0 * a.theta / 2 + t * y0 * y0 / 2;
}
double Js_m(double y0, double t, double r) {
  const Arc a = ArcAt(t, r, "Js_m");
  return r * r * t / 2 - t * t * t / 6 - t * y0 * a.s / 2 - r * r * y0 * a.theta / 2 + t * y0 * y0 / 2;
}
// ∫ x dA under the upper and the lower arc.
double Jv_p(double x0, double y0, double t, double r) {
  const Arc a = ArcAt(t, r, "Jv_p");
  return -a.s * a.s * a.s / 3 + t * x0 * a.s / 2 + r * r * x0 * a.theta / 2 + t * t * y0 / 2 + t * x0 * y0;
}
double Jv_m(double x0, double y0, double t, double r) {
  const Arc a = ArcAt(t, r, "Jv_m");
  return a.s * a.s * a.s / 3 - t * x0 * a.s / 2 - r * r * x0 * a.theta / 2 + t * t * y0 / 2 + t * x0 * y0;
}

// Area and moments (∫x dA, ∫y dA) of one piece of the sweep.
struct Sums {
  double W = 0.0, Mx = 0.0, My = 0.0;
};

// The four integrands between neighbouring breakpoints x1 < x2 (work frame: rectangle [xL, xR] × [0, H]).
struct Sweep {
  double xc, yc, r, H;

  Sums Strip(double x1, double x2) const {
    return {(x2 - x1) * H, (x2 * x2 - x1 * x1) * H / 2, H * H * (x2 - x1) / 2};
  }
  // t1, t2: the abscissas from the circle's centre (exactly ∓r at its extreme points).
  Sums Upper(double t1, double t2) const {
    return {J_p(yc, t2, r) - J_p(yc, t1, r), Jv_p(xc, yc, t2, r) - Jv_p(xc, yc, t1, r),
            Js_p(yc, t2, r) - Js_p(yc, t1, r)};
  }
  Sums Lower(double t1, double t2) const {
    return {J_m(yc, t2, r) - J_m(yc, t1, r), Jv_m(xc, yc, t2, r) - Jv_m(xc, yc, t1, r),
            Js_m(yc, t2, r) - Js_m(yc, t1, r)};
  }
};

enum class Piece { None, Strip, Upper, LowerToTop, Lens };

// What lies between two neighbouring breakpoints, from the vertical chord at t from the centre: between
// breakpoints neither arc crosses an edge, so a chord tells the whole piece (unless an edge touches the
// circle just there).
Piece PieceAt(double t, double yc, double r, double yB, double yT) {
  const double m = r * r - t * t;
  if (m <= 0.0) return Piece::None;
  const double s = std::sqrt(m);
  const bool upperArc = yc + s < yT;   // else the top edge bounds the piece
  const bool lowerArc = yc - s > yB;   // else the bottom edge
  const double top = upperArc ? yc + s : yT, bottom = lowerArc ? yc - s : yB;
  if (top <= bottom) return Piece::None;
  if (upperArc) return lowerArc ? Piece::Lens : Piece::Upper;
  return lowerArc ? Piece::LowerToTop : Piece::Strip;
}

struct Breakpoint {
  int code;
  double x;
  double t;  // x − xc
};

// The code of a vertical edge at x: which of the circle's crossings with it lie within [yB, yT].
int EdgeCode(double x, double xc, double yc, double r, double yB, double yT) {
  const double m = r * r - (x - xc) * (x - xc);
  if (m == 0.0) return yB <= yc && yc <= yT ? 3 : 0;
  if (m < 0.0) return 0;
  const double s = std::sqrt(m);
  const bool lower = yB <= yc - s && yc - s <= yT;
  const bool upper = yB <= yc + s && yc + s <= yT;
  return lower && upper ? 3 : (lower ? 2 : (upper ? 1 : 0));
}

// The code of an extreme point of the circle (base 10 for the leftmost, 20 for the rightmost); −1 for none.
int ExtremeCode(int base, double yc, double yB, double yT) {
  if (IsGeomZero(yc - yB)) return base + 2;
  if (IsGeomZero(yc - yT)) return base + 1;
  if (yB <= yc && yc <= yT) return base;
  return -1;
}

}  // namespace

AreaCentroid ContactSquare(double cx, double cy, double cz, double R, double hx, double hy) {
  AreaCentroid out;
  out.gx = cx;
  out.gy = cy;
  if (std::fabs(cz) > R) ReportError("ContactSquare: попытка вычислить радиус контакта при его отсутствии"_kv);
  const double r = std::sqrt(R * R - cz * cz);
  out.radius = r;

  // The work frame: x as it is, y from the bottom edge.
  const double xL = -hx, xR = hx, yB = 0.0, yT = 2 * hy, H = 2 * hy;
  const double xc = cx, yc = cy + hy;

  const bool f1 = cx - r >= hx, f2 = cx + r >= hx, f3 = -hx >= cx - r, f4 = -hx >= cx + r;
  const bool f5 = cy - r >= hy, f6 = cy + r >= hy, f7 = -hy >= cy - r, f8 = -hy >= cy + r;
  if ((f1 && f2) || (f3 && f4) || (f5 && f6) || (f7 && f8)) return out;
  if (!(f1 || f2 || f3 || f4 || f5 || f6 || f7 || f8)) {
    out.area = M_PI * r * r;
    return out;
  }

  // The breakpoints in ascending x: at most the two edges, the two extreme points and four crossings.
  Breakpoint bp[8];
  int n = 0;
  bp[n++] = {EdgeCode(xL, xc, yc, r, yB, yT), xL, xL - xc};
  const auto inside = [&](double x) { return xL <= x && x <= xR; };
  if (inside(xc - r)) {
    const int code = ExtremeCode(10, yc, yB, yT);
    if (code >= 0) bp[n++] = {code, xc - r, -r};
  }
  struct Crossing {
    double x;
    int code;
    bool live;
  };
  Crossing cand[4];
  int nc = 0;
  const auto addPair = [&](double yEdge, int below, int above) {
    if (IsGeomZero(yc - yEdge)) return;
    const double m = r * r - (yEdge - yc) * (yEdge - yc);
    if (m < 0.0) return;
    const double s = std::sqrt(m);
    const int code = yc < yEdge ? below : above;
    for (double x : {xc - s, xc + s})
      if (inside(x)) cand[nc++] = {x, code, true};
  };
  addPair(yT, 30, 32);
  addPair(yB, 31, 33);
  for (;;) {
    int k = -1;
    for (int i = 0; i < nc; ++i)
      if (cand[i].live && (k < 0 || cand[i].x < cand[k].x)) k = i;
    if (k < 0) break;
    cand[k].live = false;
    int twin = -1;
    for (int i = 0; i < nc; ++i)
      if (cand[i].live && cand[i].x == cand[k].x) twin = i;
    if (twin >= 0) {
      cand[twin].live = false;
      bp[n++] = {34, cand[k].x, cand[k].x - xc};
    } else {
      bp[n++] = {cand[k].code, cand[k].x, cand[k].x - xc};
    }
  }
  if (inside(xc + r)) {
    const int code = ExtremeCode(20, yc, yB, yT);
    if (code >= 0) bp[n++] = {code, xc + r, r};
  }
  bp[n++] = {EdgeCode(xR, xc, yc, r, yB, yT), xR, xR - xc};

  const Sweep sweep{xc, yc, r, H};
  Sums sum;
  const auto add = [&](const Sums& a, double sign = 1.0) {
    sum.W += sign * a.W;
    sum.Mx += sign * a.Mx;
    sum.My += sign * a.My;
  };
  for (int i = 0; i + 1 < n; ++i) {
    const double x1 = bp[i].x, x2 = bp[i + 1].x;
    const double t1 = bp[i].t, t2 = bp[i + 1].t;
    if (!(x2 > x1)) continue;
    // Three chords, for an edge may touch the circle at one of them (the piece's kind holds everywhere
    // else between the breakpoints); two of them agree.
    const Piece a = PieceAt(t1 + (t2 - t1) / 4, yc, r, yB, yT), b = PieceAt((t1 + t2) / 2, yc, r, yB, yT);
    const Piece piece = a == b ? a : PieceAt(t1 + 3 * (t2 - t1) / 4, yc, r, yB, yT);
    switch (piece) {
      case Piece::None:
        break;
      case Piece::Strip:
        add(sweep.Strip(x1, x2));
        break;
      case Piece::Upper:
        add(sweep.Upper(t1, t2));
        break;
      case Piece::LowerToTop:
        add(sweep.Strip(x1, x2));
        add(sweep.Lower(t1, t2), -1.0);
        break;
      case Piece::Lens:
        add(sweep.Upper(t1, t2));
        add(sweep.Lower(t1, t2), -1.0);
        break;
    }
  }

  double W = IsTinyArea(sum.W) ? 0.0 : sum.W;
  if (W != 0.0) {
    out.gx = sum.Mx / W;
    out.gy = sum.My / W - hy;
  }
  if (IsGeomZero(out.gx - cx)) out.gx = cx;
  if (IsGeomZero(out.gy - cy)) out.gy = cy;
  if (W != 0.0 && (out.gx < -hx - GeomZERO || out.gx > hx + GeomZERO || out.gy < -hy - GeomZERO ||
                   out.gy > hy + GeomZERO))
    W = 0.0;
  if (W != 0.0 && (out.gx - cx) * (out.gx - cx) + (out.gy - cy) * (out.gy - cy) > r * r) W = 0.0;
  out.area = W;
  return out;
}

void GetElementarySquare(double cx, double cy, double cz, double R, double hx, double hy, double* areas,
                         double* centroids, int level) {
  if (hx <= 0.0 || hy <= 0.0) ReportError("GetElementarySquare : недопустимые параметры контакта"_kv);
  if (level < 0) return;
  const AreaCentroid whole = ContactSquare(cx, cy, cz, R, hx, hy);
  if (level == 0) {
    areas[0] = whole.area;
    centroids[0] = whole.gx;
    centroids[1] = whole.gy;
    return;
  }
  const int count = FacetCount(level);
  if (whole.area == 0.0) {
    for (int i = 0; i < count; ++i) {
      areas[i] = 0.0;
      centroids[2 * i] = cx;
      centroids[2 * i + 1] = cy;
    }
    return;
  }
  const double gx = whole.gx, gy = whole.gy;
  const int n = count / 4;
  // The four parts, split at the centroid: lower left, upper left, upper right, lower right.
  const double parts[4][4] = {
      {(gx - hx) / 2, (gy - hy) / 2, (gx + hx) / 2, (gy + hy) / 2},
      {(gx - hx) / 2, (gy + hy) / 2, (gx + hx) / 2, (hy - gy) / 2},
      {(gx + hx) / 2, (gy + hy) / 2, (hx - gx) / 2, (hy - gy) / 2},
      {(gx + hx) / 2, (gy - hy) / 2, (hx - gx) / 2, (gy + hy) / 2},
  };
  for (int p = 0; p < 4; ++p) {
    const double ox = parts[p][0], oy = parts[p][1];
    double* a = areas + p * n;
    double* c = centroids + 2 * p * n;
    GetElementarySquare(cx - ox, cy - oy, cz, R, parts[p][2], parts[p][3], a, c, level - 1);
    for (int i = 0; i < n; ++i) {
      c[2 * i] += ox;
      c[2 * i + 1] += oy;
    }
  }
}

}  // namespace velto::special
