// The circle–rectangle contact area, its facet split and the sphere–plane contact, against closed-form
// segment and cap formulas and against an independent quadrature of the same region.
#include "elements/special/ContactArea.h"
#include "elements/special/ContactGeometry.h"

#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace velto::special {

// The text of the programming error a call raises (empty when it raises none).
template <class Call>
kvstring ContactAreaThrownText(Call call) {
  try {
    call();
  } catch (const VeltoProgException& e) {
    return e.Text();
  }
  return kvstring();
}
namespace {

const double kPi = 3.14159265358979323846;

// The area of the segment of a circle of radius r cut off by a chord at distance d from the centre.
double SegmentArea(double r, double d) { return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d); }

// Gauss–Legendre nodes and weights on [−1, 1] (Newton on the Legendre polynomial).
struct GaussRule {
  std::vector<double> x, w;
  explicit GaussRule(int n) {
    for (int i = 1; i <= n; ++i) {
      double z = std::cos(kPi * (i - 0.25) / (n + 0.5)), dp = 0.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = z;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (z * p1 - p0) / (z * z - 1);
        const double step = p1 / dp;
        z -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      x.push_back(z);
      w.push_back(2.0 / ((1 - z * z) * dp * dp));
    }
  }
};

// The area and centroid of the circle (xc, yc, r) inside [x0, x1] × [y0, y1] by quadrature over the angle
// θ of x = xc + r·sin θ, split wherever the vertical chord meets a corner of its bounds: every piece is
// smooth, so a 24-point rule is exact to rounding.
struct RegionSums {
  double area = 0.0, mx = 0.0, my = 0.0;
};
RegionSums ClippedCircle(double xc, double yc, double r, double x0, double x1, double y0, double y1) {
  static const GaussRule rule(24);
  const auto angle = [&](double x) { return std::asin(std::clamp((x - xc) / r, -1.0, 1.0)); };
  const double lo = angle(x0), hi = angle(x1);
  std::vector<double> cuts = {lo, hi};
  for (double y : {y0, y1})
    for (double sign : {1.0, -1.0}) {
      const double c = sign * (y - yc) / r;  // cos θ where yc ± r·cos θ = y
      if (c >= 0.0 && c <= 1.0)
        for (double t : {std::acos(c), -std::acos(c)})
          if (lo < t && t < hi) cuts.push_back(t);
    }
  std::sort(cuts.begin(), cuts.end());
  RegionSums s;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double a = cuts[i], b = cuts[i + 1];
    for (std::size_t k = 0; k < rule.x.size(); ++k) {
      const double t = (a + b) / 2 + (b - a) / 2 * rule.x[k];
      const double w = rule.w[k] * (b - a) / 2 * r * std::cos(t);  // dx
      const double x = xc + r * std::sin(t);
      const double top = std::min(y1, yc + r * std::cos(t)), bottom = std::max(y0, yc - r * std::cos(t));
      if (top <= bottom) continue;
      s.area += w * (top - bottom);
      s.mx += w * x * (top - bottom);
      s.my += w * (top * top - bottom * bottom) / 2;
    }
  }
  return s;
}

// The special cases by their closed forms: a circle of radius 0.1 about (cx, cy) on rectangles of
// half-sizes (hx, hy).
TEST(ContactSquare, ClosedFormCases) {
  const double r = 0.1;
  const double quarter = 4 * r / (3 * kPi);  // the centroid of a half disc from its straight edge
  struct Case {
    const char* what;
    double cx, cy, hx, hy;
    double area, gx, gy;
  };
  const double d1 = 0.04, d2 = 0.07;
  // The centroid of a disc less one segment: the segment's centroid lies at 2c³/(3·A_seg) from the centre
  // (c the half chord).
  const double c1 = std::sqrt(r * r - d1 * d1);
  const double seg1 = SegmentArea(r, d1);
  const double cut1 = kPi * r * r - seg1;
  const double gCut1 = -(2 * c1 * c1 * c1 / 3) / cut1;
  const double c2 = std::sqrt(r * r - d2 * d2);
  const double seg2 = SegmentArea(r, d2);
  const double cut2 = kPi * r * r - seg1 - seg2;
  const double gCut2 = (-(2 * c1 * c1 * c1 / 3) + 2 * c2 * c2 * c2 / 3) / cut2;
  const Case cases[] = {
      {"inside", 0.05, -0.02, 0.5, 0.3, kPi * r * r, 0.05, -0.02},
      {"rectangle inside the circle", 0.01, 0.0, 0.05, 0.04, 4 * 0.05 * 0.04, 0.0, 0.0},
      {"half on the right edge", 0.5, 0.0, 0.5, 0.3, kPi * r * r / 2, 0.5 - quarter, 0.0},
      {"cut by the right edge", 0.5 - d1, 0.1, 0.5, 0.3, cut1, 0.5 - d1 + gCut1, 0.1},
      {"cut by the top and bottom edges", 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0},  // replaced below
      {"centre on a corner", 0.5, 0.3, 0.5, 0.3, kPi * r * r / 4, 0.5 - quarter, 0.3 - quarter},
      {"beyond an edge", 0.65, 0.0, 0.5, 0.3, 0.0, 0.65, 0.0},
      {"clears a corner", 0.5 + 0.08, 0.3 + 0.08, 0.5, 0.3, 0.0, 0.58, 0.38},
      {"tiny", 0.5 + r - 1e-6, 0.0, 0.5, 0.3, 0.0, 0.5 + r - 1e-6, 0.0},
  };
  for (Case c : cases) {
    if (std::string(c.what) == "cut by the top and bottom edges") {
      // A strip of half height 0.05 whose top edge is d1 above the centre and bottom edge d2 below.
      const double hy = (d1 + d2) / 2;
      c = {c.what, 0.0, (d2 - d1) / 2, 0.5, hy, cut2, 0.0, 0.0};
      c.gy = c.cy + gCut2;
    }
    SCOPED_TRACE(c.what);
    const AreaCentroid a = ContactSquare(c.cx, c.cy, 0.0, r, c.hx, c.hy);
    EXPECT_NEAR(a.area, c.area, 1e-12);
    EXPECT_NEAR(a.gx, c.gx, 1e-12);
    EXPECT_NEAR(a.gy, c.gy, 1e-12);
    EXPECT_EQ(a.radius, r);
  }
  // A sphere of radius 0.2 whose centre is 0.16 above the plane cuts a circle of radius 0.12.
  EXPECT_NEAR(ContactSquare(0.0, 0.0, 0.16, 0.2, 1.0, 1.0).area, kPi * 0.12 * 0.12, 1e-13);
  // The refusal's text reads in the program's code page, as every other.
  EXPECT_TRUE(ContactAreaThrownText([] { ContactSquare(0.0, 0.0, 0.3, 0.2, 1.0, 1.0); }) ==
              "ContactSquare: попытка вычислить радиус контакта при его отсутствии"_kv);
}

// Random circles and rectangles, many placed exactly on edges, corners and tangents where the sweep's
// breakpoints coincide: the area within 1e-8 relative (areas of at most 1e-7 m² count as 0) and the
// centroid within the geometric zero (1e-6 m) of the quadrature, and no call ends in a program error.
TEST(ContactSquare, AgreesWithQuadratureEverywhere) {
  std::mt19937 gen(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int compared = 0;
  for (int i = 0; i < 30000; ++i) {
    const double hx = 0.05 + unit(gen), hy = 0.05 + unit(gen);
    double R = 0.05 + 0.6 * unit(gen), cz = 0.0;
    if (i % 2) cz = R * (2 * unit(gen) - 1) * 0.99;
    const double r = std::sqrt(R * R - cz * cz);
    const auto place = [&](double h) {
      const double picks[] = {-h, h, h - r, -h + r, h + r, -h - r, 0.0};
      const int k = static_cast<int>(unit(gen) * 10);
      return k < 7 ? picks[k] : (2 * unit(gen) - 1) * (h + r);
    };
    const double cx = place(hx), cy = place(hy);
    SCOPED_TRACE(testing::Message() << "cx " << cx << " cy " << cy << " R " << R << " cz " << cz << " hx " << hx
                                    << " hy " << hy);
    AreaCentroid a;
    ASSERT_NO_THROW(a = ContactSquare(cx, cy, cz, R, hx, hy));
    const RegionSums ref = ClippedCircle(cx, cy, r, -hx, hx, -hy, hy);
    ASSERT_NEAR(a.area, ref.area, 1e-8 * ref.area + (ref.area <= 1.0001e-7 ? 1e-7 : 0.0));
    if (ref.area > 1e-6) {
      ++compared;
      ASSERT_NEAR(a.gx, ref.mx / ref.area, 1.01e-6);
      ASSERT_NEAR(a.gy, ref.my / ref.area, 1.01e-6);
    }
  }
  EXPECT_GT(compared, 15000);
}

// The area and first moments of the circle of radius r about the origin inside [x0, x1] × [y0, y1], exactly,
// by Green's theorem along the region's boundary taken counter-clockwise: A = ∮ x dy, Mx = ∮ x²/2 dy,
// My = −∮ y²/2 dx. The boundary is made of the rectangle's edges where they lie inside the circle and of
// the circle's arcs where they lie inside the rectangle; each piece is integrated in closed form. An arc
// and the edge it meets share one computed end point, so that near a tangency the two cancel as they do
// exactly (the angle alone is found there only to a square root of the rounding).
RegionSums BoundaryIntegral(double r, double x0, double x1, double y0, double y1) {
  RegionSums s;
  // Half the chord the line at distance c from the centre cuts, or −1 when it misses the circle.
  const auto chordHalf = [r](double c) { return std::fabs(c) < r ? std::sqrt((r - c) * (r + c)) : -1.0; };
  // A point where an edge's line crosses the circle: its angle, place and line (0 bottom, 1 top, 2 left,
  // 3 right; −1 none).
  struct OnCircle {
    double t, x, y;
    int line;
  };
  std::vector<OnCircle> ends;
  // The edges, counter-clockwise: bottom (x0 → x1), right (y0 → y1), top (x1 → x0), left (y1 → y0).
  for (double y : {y0, y1}) {  // horizontal edges: only My gains, −y²/2 per unit run; the top runs back
    const double h = chordHalf(y);
    if (h < 0.0) continue;
    for (double x : {-h, h}) ends.push_back({std::atan2(y, x), x, y, y == y0 ? 0 : 1});
    const double a = std::max(x0, -h), b = std::min(x1, h);
    if (a < b) s.my -= (y == y0 ? 1.0 : -1.0) * y * y / 2 * (b - a);
  }
  for (double x : {x0, x1}) {  // vertical edges: A and Mx gain; the left runs down
    const double h = chordHalf(x);
    if (h < 0.0) continue;
    for (double y : {-h, h}) ends.push_back({std::atan2(y, x), x, y, x == x0 ? 2 : 3});
    const double a = std::max(y0, -h), b = std::min(y1, h);
    if (a < b) {
      const double sign = x == x1 ? 1.0 : -1.0;
      s.area += sign * x * (b - a);
      s.mx += sign * x * x / 2 * (b - a);
    }
  }
  if (ends.empty()) ends.push_back({-kPi, -r, 0.0, -1});  // the whole circle as one arc
  std::sort(ends.begin(), ends.end(), [](const OnCircle& a, const OnCircle& b) { return a.t < b.t; });
  // Whether the circle, run counter-clockwise, enters the rectangle's side of a crossing's line there: it
  // heads along (−y, x). This decides an arc at its two ends even where it is far thinner than the rounding
  // of its points (a circle a hair beyond an edge). Against the other lines an arc is tested at one of its
  // points, off its middle, where no tangent point lies.
  const auto enters = [](const OnCircle& p) {
    switch (p.line) {
      case 0: return p.x > 0.0;
      case 1: return p.x < 0.0;
      case 2: return p.y < 0.0;
      default: return p.y > 0.0;
    }
  };
  const double r2 = r * r;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const OnCircle& a = ends[i];
    const OnCircle& b = ends[(i + 1) % ends.size()];
    const double span = b.t - a.t + (i + 1 == ends.size() ? 2 * kPi : 0.0);
    if (span <= 0.0) continue;
    const double tm = a.t + 0.382 * span, xm = r * std::cos(tm), ym = r * std::sin(tm);
    if (a.line >= 0 && (!enters(a) || enters(b))) continue;
    const int own[] = {a.line, b.line};
    const auto beyond = [&](int line, bool out) { return line != own[0] && line != own[1] && out; };
    if (beyond(0, ym < y0) || beyond(1, ym > y1) || beyond(2, xm < x0) || beyond(3, xm > x1)) continue;
    // x = r cos t, y = r sin t: ∫x dy = r²·t/2 + x·y/2, ∫x²/2 dy = (r²·y − y³/3)/2, −∫y²/2 dx = (x³/3 − r²·x)/2.
    s.area += r2 * span / 2 + (b.x * b.y - a.x * a.y) / 2;
    s.mx += ((r2 * b.y - b.y * b.y * b.y / 3) - (r2 * a.y - a.y * a.y * a.y / 3)) / 2;
    s.my += ((b.x * b.x * b.x / 3 - r2 * b.x) - (a.x * a.x * a.x / 3 - r2 * a.x)) / 2;
  }
  return s;
}

// The boundary integral itself on shapes whose answers are known: a whole disc, a half disc, a quarter
// disc about a corner, and a rectangle inside the circle.
TEST(ContactSquare, BoundaryIntegralReference) {
  const double r = 0.3, q = 4 * r / (3 * kPi);
  struct Case {
    double x0, x1, y0, y1, area, gx, gy;
  };
  const Case cases[] = {{-1, 1, -1, 1, kPi * r * r, 0, 0},
                        {-1, 0, -1, 1, kPi * r * r / 2, -q, 0},
                        {0, 1, 0, 1, kPi * r * r / 4, q, q},
                        {-0.1, 0.2, -0.05, 0.15, 0.3 * 0.2, 0.05, 0.05},
                        {0.4, 1, -1, 1, 0, 0, 0}};
  for (const Case& c : cases) {
    const RegionSums s = BoundaryIntegral(r, c.x0, c.x1, c.y0, c.y1);
    EXPECT_NEAR(s.area, c.area, 1e-15);
    if (c.area > 0) {
      EXPECT_NEAR(s.mx / s.area, c.gx, 1e-15);
      EXPECT_NEAR(s.my / s.area, c.gy, 1e-15);
    }
  }
  // A random corner region against the 24-point quadrature, to its rounding.
  const RegionSums g = BoundaryIntegral(r, -0.12, 0.5, 0.07, 0.9), h = ClippedCircle(0, 0, r, -0.12, 0.5, 0.07, 0.9);
  EXPECT_NEAR(g.area, h.area, 1e-15);
  EXPECT_NEAR(g.mx, h.mx, 1e-15);
  EXPECT_NEAR(g.my, h.my, 1e-15);
}

// 10^5 random circles and rectangles from a fixed seed, a third of them placed exactly on edges, corners
// and tangents, against the exact boundary integral: the area within 1e-8 relative (areas of at most
// 1e-7 m² count as 0), the centroid within 1e-8·r, and no call ends in a program error.
TEST(ContactSquare, AgreesWithBoundaryIntegral) {
  std::mt19937_64 gen(7061523);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int compared = 0;
  double worstArea = 0.0, worstCentroid = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const double hx = 0.02 + unit(gen), hy = 0.02 + unit(gen);
    const double R = 0.01 + 0.7 * unit(gen), cz = R * (2 * unit(gen) - 1) * (i % 4 == 0 ? 0.0 : 0.999);
    const double r = std::sqrt(R * R - cz * cz);
    const auto place = [&](double h) {
      const double picks[] = {-h, h, h - r, -h + r, h + r, -h - r, 0.0};
      const int k = static_cast<int>(unit(gen) * 21);
      return k < 7 ? picks[k] : (2 * unit(gen) - 1) * (h + r) * 1.05;
    };
    const double cx = place(hx), cy = place(hy);
    AreaCentroid a;
    ASSERT_NO_THROW(a = ContactSquare(cx, cy, cz, R, hx, hy)) << i;
    const RegionSums ref = BoundaryIntegral(r, -hx - cx, hx - cx, -hy - cy, hy - cy);
    const double tol = 1e-8 * ref.area + (ref.area <= 1e-7 * (1 + 1e-6) ? 1e-7 : 0.0);
    ASSERT_NEAR(a.area, ref.area, tol) << "case " << i << ": cx " << cx << " cy " << cy << " R " << R << " cz "
                                       << cz << " hx " << hx << " hy " << hy;
    if (ref.area > 1e-7) worstArea = std::max(worstArea, std::fabs(a.area - ref.area) / ref.area);
    if (a.area > 0.0 && ref.area > 1e-7) {
      ++compared;
      // A centroid within the geometric zero of the centre is the centre itself.
      const auto expected = [](double c, double offset) { return std::fabs(offset) < 1e-6 ? c : c + offset; };
      const double ex = std::fabs(a.gx - expected(cx, ref.mx / ref.area));
      const double ey = std::fabs(a.gy - expected(cy, ref.my / ref.area));
      worstCentroid = std::max(worstCentroid, std::max(ex, ey) / r);
      ASSERT_LE(std::max(ex, ey), 1e-8 * r) << "case " << i << ": cx " << cx << " cy " << cy << " R " << R
                                             << " cz " << cz << " hx " << hx << " hy " << hy;
    }
  }
  EXPECT_GT(compared, 50000);
  char worst[96];
  std::snprintf(worst, sizeof worst, "%.2e / %.2e", worstArea, worstCentroid);
  RecordProperty("worst_area_relative_and_centroid_over_r", worst);
}

// The facet split: 4^level parts whose areas add up to the whole and whose area-weighted centroids give
// the whole's centroid, over an edge only the part inside; sizes of zero are a program error.
TEST(ContactSquare, FacetSplitAddsUp) {
  struct Case {
    double cx, cy, cz, R, hx, hy;
  };
  const Case cases[] = {{0.01, -0.02, 0.09, 0.1, 1.0, 1.0},   // well inside
                        {0.98, 0.3, 0.08, 0.1, 1.0, 1.0},     // over the right edge
                        {0.97, 0.98, 0.05, 0.1, 1.0, 1.0}};   // over a corner
  for (const Case& c : cases) {
    for (int level = 0; level <= 2; ++level) {
      SCOPED_TRACE(testing::Message() << c.cx << " " << c.cy << " level " << level);
      const int n = FacetCount(level);
      std::vector<double> areas(n), centroids(2 * n);
      GetElementarySquare(c.cx, c.cy, c.cz, c.R, c.hx, c.hy, areas.data(), centroids.data(), level);
      const double r = std::sqrt(c.R * c.R - c.cz * c.cz);
      const RegionSums ref = ClippedCircle(c.cx, c.cy, r, -c.hx, c.hx, -c.hy, c.hy);
      double sum = 0.0, mx = 0.0, my = 0.0;
      for (int i = 0; i < n; ++i) {
        EXPECT_GE(areas[i], 0.0);
        sum += areas[i];
        mx += areas[i] * centroids[2 * i];
        my += areas[i] * centroids[2 * i + 1];
      }
      EXPECT_NEAR(sum, ref.area, 1e-10);
      EXPECT_NEAR(mx / sum, ref.mx / ref.area, 1e-8);
      EXPECT_NEAR(my / sum, ref.my / ref.area, 1e-8);
    }
  }
  double area = 0.0, centroid[2];
  EXPECT_TRUE(ContactAreaThrownText([&] { GetElementarySquare(0, 0, 0, 0.1, 0.0, 1.0, &area, centroid, 0); }) ==
              "GetElementarySquare : недопустимые параметры контакта"_kv);
}

// A sphere of radius 0.1 with kA = kB on a plane turned so that its normal is (0, −0.6, 0.8): inside the
// rectangle the facet forces add up (each over the cosine of its tilt) to k times the cap volume
// π·h²·(3R − h)/3; over the edge x = 0.5 only the part of the circle inside the rectangle counts; the
// facets' contact points lie halfway between the sphere's surface and the plane, with their normals
// turned by half the angle between the plane's normal and the radius; beside the rectangle, or with the
// centre below the plane, there is no contact.
TEST(SpherePlaneContact, CapForceFacetsAndEdges) {
  trans plane;
  plane.rotation = matrix(vector3(1, 0, 0), vector3(0, 0.8, 0.6), vector3(0, -0.6, 0.8));
  plane.origin = vector3(0.2, 0.1, -0.3);
  const vector3 n = plane.rotation.GetCol(2);
  ASSERT_NEAR(EuclidNorm(n - vector3(0, -0.6, 0.8)), 0.0, 1e-15);
  const auto world = [&](double x, double y, double z) { return plane.origin + MxV(plane.rotation, vector3(x, y, z)); };
  const double R = 0.1, h = 0.004, k = 5e8;
  const double cap = kPi * h * h * (3 * R - h) / 3;
  const double a2 = R * R - (R - h) * (R - h);

  SurfacePatch patch;
  ASSERT_TRUE(SpherePlaneContact(world(0.1, -0.2, R - h), R, plane, 1.0, 0.8, 2 * k, 2 * k, 2, patch));
  EXPECT_EQ(patch.count, 16);
  EXPECT_NEAR(patch.gap, -h, 1e-15);
  double spread = 0.0, along = 0.0;
  for (int i = 0; i < 16; ++i) {
    // A facet's force is the pressure on its area times the cosine of its normal's tilt.
    spread += patch.force[i] / VxV(patch.normal[i], n);
    along += patch.force[i] * VxV(patch.normal[i], n);
    // The surface point S below the facet's centroid M and M itself: the contact point is their middle.
    const vector3 c = world(0.1, -0.2, R - h);
    const vector3 p = patch.point[i];
    const vector3 radial = (p - c) * (1.0 / EuclidNorm(p - c));
    const double toPlane = VxV(p - plane.origin, n);      // negative: the middle lies below the plane
    const double toSurface = R - EuclidNorm(p - c);       // the rest down to the sphere's surface
    EXPECT_NEAR(-toPlane / std::fabs(VxV(radial, n)), toSurface, 1e-12) << i;
    const double phi = std::acos(-VxV(radial, n));
    EXPECT_NEAR(std::acos(std::min(1.0, VxV(patch.normal[i], n))), phi / 2, 1e-9) << i;
  }
  EXPECT_NEAR(spread, k * cap, 1e-12 * k * cap);
  // Along the normal each facet carries cos²(tilt) of its share: within 1 % here (tilts up to 6°).
  EXPECT_NEAR(along, k * cap, 1e-2 * k * cap);
  EXPECT_LT(along, k * cap);

  // Half the circle beyond the edge x = 0.5: half the pressure's area, at the half disc's centroid.
  ASSERT_TRUE(SpherePlaneContact(world(0.5, 0.0, R - h), R, plane, 1.0, 0.8, 2 * k, 2 * k, 2, patch));
  double total = 0.0;
  for (int i = 0; i < 16; ++i) total += patch.force[i] / VxV(patch.normal[i], n);
  EXPECT_NEAR(total, k * cap / 2, 1e-8 * k * cap);
  // The patch's contact point lies on the ray from the centre through the half disc's centroid.
  const vector3 ref = VxM(patch.reference - plane.origin, plane.rotation);
  const vector3 centre(0.5, 0.0, R - h);
  const vector3 onPlane = centre + (ref - centre) * (centre.z / (centre.z - ref.z));
  EXPECT_NEAR(onPlane.x, 0.5 - 4 * std::sqrt(a2) / (3 * kPi), 1e-12);
  EXPECT_NEAR(onPlane.y, 0.0, 1e-12);

  // kB ≫ kA: the plane stays put, the points lie on it and the normals are the plane's.
  ASSERT_TRUE(SpherePlaneContact(world(0.1, -0.2, R - h), R, plane, 1.0, 0.8, k, 1e6 * k, 2, patch));
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(VxV(patch.point[i] - plane.origin, n), 0.0, 1e-8) << i;
    EXPECT_NEAR(VxV(patch.normal[i], n), 1.0, 1e-12) << i;
  }

  EXPECT_FALSE(SpherePlaneContact(world(0.5 + std::sqrt(a2) + 1e-3, 0.0, R - h), R, plane, 1.0, 0.8, k, k, 2, patch));
  EXPECT_FALSE(SpherePlaneContact(world(0.1, 0.0, R + 1e-9), R, plane, 1.0, 0.8, k, k, 2, patch));
  EXPECT_FALSE(SpherePlaneContact(world(0.1, 0.0, -0.01), R, plane, 1.0, 0.8, k, k, 2, patch));
}

}  // namespace
}  // namespace velto::special
