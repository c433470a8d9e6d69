#include "render/CanvasMath.h"

#include "kvcore/kvtolerance.h"

#include <algorithm>
#include <cmath>

namespace velto::render {

namespace {
bool NearZero(double x) { return std::fabs(x) < GetZERO(); }
bool NearGeomZero(double x) { return std::fabs(x) < GetGeomZERO(); }
}  // namespace

ViewFit FitRadiusSizes(int w, int h, double radius) {
  ViewFit f;
  if (w == 0 || h == 0) return f;
  if (h >= w) {
    f.viewWidth = 2.0 * radius;
    f.scale = w / (2.0 * radius);
    f.viewHeight = h / f.scale;
  } else {
    f.viewHeight = 2.0 * radius;
    f.scale = h / (2.0 * radius);
    f.viewWidth = w / f.scale;
  }
  return f;
}

ViewFit FitWidthSizes(int w, int h, double width) {
  ViewFit f;
  if (w == 0) return f;
  f.viewWidth = width;
  f.viewHeight = width * h / w;
  if (NearZero(f.viewWidth) || NearZero(f.viewHeight)) return f;
  f.scale = w / f.viewWidth;
  return f;
}

ViewFit FitHeightSizes(int w, int h, double height) {
  ViewFit f;
  if (h == 0) return f;
  f.viewHeight = height;
  f.viewWidth = height * w / h;
  if (NearZero(f.viewWidth) || NearZero(f.viewHeight)) return f;
  f.scale = w / f.viewWidth;
  return f;
}

double PerspectiveNear(double eyeToNearest) { return eyeToNearest < 1.0 ? 0.01 : eyeToNearest / 100.0; }

double PerspectiveHalfAngle(double factor) { return (factor - 0.1) * 45.0 + 15.0; }

double PerspectiveEyeDistance(double viewHeight, double factor) {
  return viewHeight * 0.5 / std::tan(PerspectiveHalfAngle(factor) * kvPI / 180.0);
}

Matrix4 Identity4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

vector3 TransformPoint(const Matrix4& m, const vector3& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Matrix4 LookAtMatrix(const vector3& eye, const vector3& centre, const vector3& up) {
  const vector3 f = UnitVector(centre - eye);
  const vector3 s = UnitVector(VvV(f, up));
  const vector3 u = VvV(s, f);
  Matrix4 m = Identity4();
  m[0] = s.x, m[4] = s.y, m[8] = s.z;
  m[1] = u.x, m[5] = u.y, m[9] = u.z;
  m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
  m[12] = -VxV(s, eye);
  m[13] = -VxV(u, eye);
  m[14] = VxV(f, eye);
  return m;
}

Matrix4 PerspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar) {
  const double f = 1.0 / std::tan(fovyDegrees * kvPI / 360.0);
  Matrix4 m{};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1.0;
  m[14] = 2.0 * zFar * zNear / (zNear - zFar);
  return m;
}

Matrix4 ReflectionMatrix(const vector3& p, const vector3& n) {
  Matrix4 m = Identity4();
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c * 4 + r] -= 2.0 * n[r] * n[c];
  const double d = 2.0 * VxV(p, n);
  m[12] = d * n.x;
  m[13] = d * n.y;
  m[14] = d * n.z;
  return m;
}

std::array<vector2, 8> OctagonCorners(double h, double v, double r) {
  const double d = r * std::sqrt(2.0) / 2.0;
  return {{{h + r, v}, {h + d, v + d}, {h, v + r}, {h - d, v + d}, {h - r, v}, {h - d, v - d}, {h, v - r}, {h + d, v - d}}};
}

int PaletteComponent(int index, int bits, int shift) {
  const int v = index >> shift;
  switch (bits) {
    case 1: return (v & 1) * 255;
    case 2: return (v & 3) * 85;
    case 3: {
      static const int k3[8] = {0, 36, 73, 109, 146, 182, 219, 255};
      return k3[v & 7];
    }
    default: return 0;
  }
}

COLORREF ScaleBoundaryColor(int k) {
  static const COLORREF kColors[6] = {RGB(255, 255, 0), RGB(0, 255, 0),   RGB(0, 255, 255),
                                      RGB(0, 0, 255),   RGB(255, 0, 255), RGB(255, 0, 0)};
  return kColors[std::clamp(k, 0, 5)];
}

bool ValueToColor(double value, double maximum, COLORREF* out, bool fullPalette) {
  if (value < 1e-8) {
    *out = ScaleBoundaryColor(0);
    return false;
  }
  const double v = maximum == 1.0 ? value : value / maximum;
  if (v > 1.0 - 1e-8) {
    *out = ScaleBoundaryColor(5);
    return false;
  }
  if (!fullPalette) {
    *out = RGB(255, static_cast<BYTE>(255 + static_cast<int>(std::floor(-255.0 * v))), 0);
    return true;
  }
  const int k = std::clamp(static_cast<int>(std::floor(5.0 * v)), 0, 4);
  const double f = 5.0 * v - k;
  auto run = [f](int start, int end) { return static_cast<BYTE>(start + static_cast<int>(std::floor(f * (end - start)))); };
  switch (k) {
    case 0: *out = RGB(run(255, 0), 255, 0); break;
    case 1: *out = RGB(0, 255, run(0, 255)); break;
    case 2: *out = RGB(0, run(255, 0), 255); break;
    case 3: *out = RGB(run(0, 255), 0, 255); break;
    default: *out = RGB(255, 0, run(255, 0)); break;
  }
  return true;
}

double ColorToValue(COLORREF c, bool fullPalette) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (!fullPalette) return 1.0 - g / 255.0;
  if (g == 255 && b == 0) return 0.2 - r / 1275.0;
  if (g == 255 && r == 0) return 0.2 + b / 1275.0;
  if (b == 255 && r == 0) return 0.6 - g / 1275.0;
  if (b == 255 && g == 0) return 0.6 + r / 1275.0;
  if (r == 255 && g == 0 && b != 255) return 1.0 - b / 1275.0;
  return 0.0;
}

COLORREF InterpolateScaleColor(COLORREF c0, COLORREF c1, double t) {
  auto mix = [t](int a, int b) { return static_cast<BYTE>(std::lround(a + t * (b - a))); };
  return RGB(mix(GetRValue(c0), GetRValue(c1)), mix(GetGValue(c0), GetGValue(c1)), mix(GetBValue(c0), GetBValue(c1)));
}

bool EdgeBandCrossings(COLORREF c0, COLORREF c1, double* tFirst, double* tLast, double* step,
                       std::vector<COLORREF>& boundaries, bool fullPalette) {
  boundaries.clear();
  *tFirst = *tLast = 0.0;
  *step = 1.0;
  if (!fullPalette || c0 == c1) return true;
  double u0 = ColorToValue(c0, true) * 5.0, u1 = ColorToValue(c1, true) * 5.0;
  const bool swapped = u0 > u1;
  if (swapped) std::swap(u0, u1);
  const int b0 = static_cast<int>(std::floor(u0)), b1 = static_cast<int>(std::floor(u1));
  const bool onBoundary = NearGeomZero(u1 - b1);
  if (b0 == b1 || (onBoundary && b1 == b0 + 1)) return true;
  const int n = b1 - b0 - (onBoundary ? 1 : 0);
  if (n <= 0) return true;
  *step = 1.0 / (u1 - u0);
  *tFirst = (b0 + 1 - u0) * *step;
  *tLast = onBoundary ? *step : (u1 - b1) * *step;
  for (int k = 1; k <= n; ++k) boundaries.push_back(ScaleBoundaryColor(b0 + k));
  if (swapped) {
    std::swap(*tFirst, *tLast);
    std::reverse(boundaries.begin(), boundaries.end());
  }
  return false;
}

}  // namespace velto::render

namespace velto::render {

int SphereDomePointCount(int level) {
  if (level <= 0) return 6;
  const int n = 1 << level;
  return 5 * n * n + 5 * (n / 2) + 1;
}

std::vector<vector3> MakeSphereDome(double r, int level) {
  const int n = level <= 0 ? 1 : 1 << level;
  const double rr = 2.0 * r / std::sqrt(5.0), hh = r / std::sqrt(5.0);
  vector3 U[5], D[5];
  for (int k = 0; k < 5; ++k) {
    const double th = (k + 0.25) * 2.0 * kvPI / 5.0;
    U[k] = vector3(-rr * std::sin(th), hh, rr * std::cos(th));
  }
  // The lower pentagon's corner between U[k] and U[k+1] is the reflection of U[k+3].
  for (int k = 0; k < 5; ++k) D[k] = -U[(k + 3) % 5];
  const vector3 pole(0, r, 0);
  auto onSphere = [r](const vector3& p) { return UnitVector(p) * r; };
  std::vector<vector3> pts;
  pts.reserve(static_cast<std::size_t>(SphereDomePointCount(level)));
  pts.push_back(pole);
  for (int s = 1; s <= n; ++s)
    for (int k = 0; k < 5; ++k)
      for (int j = 0; j < s; ++j)
        pts.push_back(onSphere(pole + (double(s) / n) * (U[k] - pole) + (double(j) / n) * (U[(k + 1) % 5] - U[k])));
  if (level > 0) {
    for (int t = 1; t <= n / 2; ++t)
      for (int k = 0; k < 5; ++k) {
        const vector3& a = U[k];
        const vector3& b = U[(k + 1) % 5];
        for (int j = 0; j < n - t; ++j)
          pts.push_back(onSphere(a + (double(t) / n) * (D[k] - a) + (double(j) / n) * (b - a)));
        for (int i = 0; i < t; ++i)
          pts.push_back(onSphere(b + (double(t) / n) * (D[k] - b) + (double(i) / n) * (D[(k + 1) % 5] - D[k])));
      }
  }
  return pts;
}

int SphereLevelForPixels(int level, double pixels) {
  if (!(pixels > 0.0)) return level;
  double strays = (1.0 - 0.7947) * pixels;
  for (int k = 0; k < level; ++k) {
    if (strays < 1.0) return k;
    strays = (k == 0 ? 1.5 : 1.0) * strays / 4.0;
  }
  return level;
}

int CirclePointsForPixels(int count, double pixels) {
  if (!(pixels > 0.0)) return count;
  for (int n = 4; n < count; n *= 2)
    if (pixels * (1.0 - std::cos(kvPI / n)) < 1.0) return n;
  return count;
}

std::vector<vector3> MakeCirclePoints(double r, int n) {
  std::vector<vector3> pts(static_cast<std::size_t>(std::max(n, 0)));
  if (n <= 0) return pts;
  const double step = 2.0 * kvPI / n, cs = std::cos(step), sn = std::sin(step);
  double c = 1.0, s = 0.0;
  for (int i = 0; i < n; ++i) {
    pts[static_cast<std::size_t>(i)] = vector3(r * c, r * s, 0.0);
    const double c2 = c * cs - s * sn;
    s = s * cs + c * sn;
    c = c2;
  }
  // Points i and n − i mirror each other in y.
  for (int i = 1; i < n - i; ++i) {
    auto& a = pts[static_cast<std::size_t>(i)];
    auto& b = pts[static_cast<std::size_t>(n - i)];
    const double x = 0.5 * (a.x + b.x), y = 0.5 * (a.y - b.y);
    a.x = b.x = x;
    a.y = y;
    b.y = -y;
  }
  if (n % 2 == 0) pts[static_cast<std::size_t>(n / 2)] = vector3(-r, 0.0, 0.0);
  return pts;
}

std::vector<unsigned char> CreateMarkerMask(const std::uint32_t* pixels, int width, int height) {
  constexpr int kCell = 15;
  if (!pixels || width <= 0 || height <= 0 || width % kCell != 0) return {};
  const int cells = width / kCell;
  std::vector<unsigned char> mask(static_cast<std::size_t>(cells) * 2 * static_cast<std::size_t>(height), 0);
  for (int c = 0; c < cells; ++c)
    for (int row = 0; row < height; ++row) {
      // Row 0 of a cell's mask is the strip's bottom row.
      const std::uint32_t* line = pixels + static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width);
      unsigned char* out = mask.data() + (static_cast<std::size_t>(c) * static_cast<std::size_t>(height) + static_cast<std::size_t>(row)) * 2;
      for (int x = 0; x < kCell; ++x)
        if ((line[c * kCell + x] & 0xFFFFFFu) != 0) out[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    }
  return mask;
}

}  // namespace velto::render

namespace velto::render {

std::vector<BandVertex> CutBandTriangle(const vector3& p0, const vector3& p1, const vector3& p2, COLORREF c0,
                                        COLORREF c1, COLORREF c2) {
  const BandVertex corners[3] = {{p0, ColorToValue(c0, true), c0}, {p1, ColorToValue(c1, true), c1},
                                 {p2, ColorToValue(c2, true), c2}};
  auto colourAt = [](double v) {
    // A value on a boundary gets the boundary colour exactly.
    const double k = v * 5.0;
    if (std::fabs(k - std::round(k)) < 1e-9) return ScaleBoundaryColor(static_cast<int>(std::round(k)));
    COLORREF c;
    ValueToColor(v, 1.0, &c, true);
    return c;
  };
  auto lerp = [&](const BandVertex& a, const BandVertex& b, double level) {
    const double t = (level - a.value) / (b.value - a.value);
    BandVertex v{a.point + t * (b.point - a.point), level, 0};
    v.colour = colourAt(level);
    return v;
  };
  // Keeps the part of a polygon on one side of a value level.
  auto clip = [&](const std::vector<BandVertex>& poly, double level, bool keepAbove) {
    std::vector<BandVertex> out;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
      const BandVertex& a = poly[i];
      const BandVertex& b = poly[(i + 1) % n];
      const bool ina = keepAbove ? a.value >= level : a.value <= level;
      const bool inb = keepAbove ? b.value >= level : b.value <= level;
      if (ina) out.push_back(a);
      if (ina != inb) out.push_back(lerp(a, b, level));
    }
    return out;
  };
  const double lo = std::min({corners[0].value, corners[1].value, corners[2].value});
  const double hi = std::max({corners[0].value, corners[1].value, corners[2].value});
  std::vector<BandVertex> result;
  for (int k = 0; k < 5; ++k) {
    const double a = k / 5.0, b = (k + 1) / 5.0;
    if (hi < a || lo > b) continue;
    std::vector<BandVertex> poly(corners, corners + 3);
    if (lo < a) poly = clip(poly, a, true);
    if (hi > b) poly = clip(poly, b, false);
    if (poly.size() < 3) continue;
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      result.push_back(poly[0]);
      result.push_back(poly[i]);
      result.push_back(poly[i + 1]);
    }
    if (hi <= b) break;  // the rest lies below: nothing more to cut
  }
  return result;
}

std::array<vector3, 14> MomentArcPoints(const vector3& A, const vector3& B) {
  const vector3 a = 2.0 * A, b = 2.0 * B;
  const double r2 = std::sqrt(0.5), bis = 1.0 / std::sqrt(2.0 + std::sqrt(2.0));
  std::array<vector3, 14> q;
  q[0] = (a - b) * r2;
  q[2] = a;
  q[4] = (a + b) * r2;
  q[6] = b;
  q[8] = -1.0 * q[0];
  q[1] = (q[0] + q[2]) * bis;
  q[3] = (q[2] + q[4]) * bis;
  q[5] = (q[4] + q[6]) * bis;
  q[7] = (q[6] + q[8]) * bis;
  q[9] = -1.0 * q[1];
  q[10] = -1.0 * q[2];
  q[11] = -1.0 * q[3];
  q[12] = -1.0 * q[4];
  q[13] = q[12] + b;
  return q;
}

}  // namespace velto::render
