#include "plots/AxisMath.h"

#include "kvcore/kvtolerance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velto::plots {

int g_labelWidth = 5;

namespace {

std::string Fixed(int width, int decimals, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return std::string(buf).substr(0, 10);
}

void ClearLabels(std::vector<std::string>* labels, int d) {
  if (!labels) return;
  labels->assign(static_cast<std::size_t>(std::max(d, 0)) + 1, std::string(10, ' '));
}

// Steps 4 and 5 of the linear scale: the 1-2-5 step for a span over d divisions, its exponent e and
// P = 10^e (formed by repeated multiplication, as the labels expect).
struct Step {
  double step;
  int e;
  double p;
  int mantissa;
};

Step NiceStep(double span, int d) {
  double s = span / d;
  int e = 0;
  if (s > 0 && std::isfinite(s)) {
    while (s < 1) {
      s *= 10;
      --e;
    }
    while (s >= 10) {
      s *= 0.1;
      ++e;
    }
  }
  int m;
  if (s < 1.001) m = 1;
  else if (s < 2.002) m = 2;
  else if (s < 5.005) m = 5;
  else {
    m = 1;
    ++e;
  }
  double p = 1.0;
  for (int i = 0; i < e; ++i) p *= 10.0;
  for (int i = 0; i > e; --i) p *= 0.1;
  return Step{m * p, e, p, m};
}

struct Prepared {
  double min, max, span;
  int d;
};

Prepared Prepare(Range range, int divisions, std::vector<std::string>* labels, std::string* multiplier) {
  ClearLabels(labels, divisions);
  if (multiplier) multiplier->clear();
  Prepared r;
  r.d = divisions < 1 ? 1 : divisions;
  r.min = std::min(range.low, range.high);
  r.max = std::max(range.low, range.high);
  if (std::fabs(r.max - r.min) <= 1e-11) {
    if (std::fabs(r.min) > 1e-11) {
      if (r.min > 0) {
        r.max = 2 * r.min;
        r.min = 0;
      } else {
        r.max = 0;
        r.min = 2 * r.min;
      }
    } else {
      r.min = -0.5;
      r.max = 0.5;
    }
  }
  r.span = std::fabs(r.max - r.min);
  return r;
}

void LinearLabels(double low, double high, const Step& s, int d, std::vector<std::string>* labels,
                  std::string* multiplier) {
  const int w = g_labelWidth;
  double a = std::max(std::fabs(low), std::fabs(high)) / s.p;
  int digits = 0;
  while (a >= 1 && digits < 400) {
    a *= 0.1;
    ++digits;
  }
  int shownE = 0, decimals = 0;
  long offset = 0;
  constexpr long kHuge = 100000000;
  if (digits > w - 1) {
    shownE = s.e;
    decimals = 0;
    offset = std::fabs(low / s.p) < 1e8 ? static_cast<long>(low / s.p) : kHuge;
  } else if (s.e < 0) {
    const int t = -s.e >= digits ? 2 - s.e : digits + 1;
    if (t > w - 1) shownE = s.e;
    else decimals = -s.e;
  } else if (digits + s.e > w - 1) {
    shownE = s.e;
  }
  std::string text;
  const std::string power = shownE != 0 ? "*10(" + std::to_string(shownE) + ")" : std::string();
  if (offset != 0) text = "(" + (offset == kHuge ? std::string("********") : std::to_string(offset)) + "+x)" + power;
  else text = power;
  if (multiplier) *multiplier = text.substr(0, 39);
  double q = 1.0;
  for (int i = 0; i < shownE; ++i) q *= 10.0;
  for (int i = 0; i > shownE; --i) q *= 0.1;
  if (!labels) return;
  labels->assign(static_cast<std::size_t>(d) + 1, std::string(10, ' '));
  for (int k = 0; k <= d; ++k) {
    const double v = k * s.step + low;
    double label;
    if (offset == 0) label = v / q;
    else if (offset == kHuge) label = k * s.step / q;
    else label = std::floor(v / q + 0.1) - static_cast<double>(offset);
    (*labels)[static_cast<std::size_t>(k)] = Fixed(w, decimals, label);
  }
}

}  // namespace

double PowInt(double x, int n) {
  unsigned m = static_cast<unsigned>(n < 0 ? -static_cast<long long>(n) : n);
  double r = 1.0, b = x;
  while (m) {
    if (m & 1u) r *= b;
    b *= b;
    m >>= 1u;
  }
  return n < 0 ? 1.0 / r : r;
}

bool IsZeroD(double x) { return x > -GetZERO() && x < GetZERO(); }
bool IsZeroF(float x) { return x > -GetZERO() && x < GetZERO(); }

int NearestInt(float x) {
  const float c = std::ceil(x);
  return static_cast<int>(c - x < 0.5f ? c : std::floor(x));
}

int RoundToShort(double x) {
  const double c = std::ceil(x);
  return static_cast<int>(c - x < 0.5 ? c : std::floor(x));
}

double LogScaleDesc::GridPoint(int n) const { return base * PowInt(ratio, n); }

bool LogScaleDesc::IsSame(const LogScaleDesc& other) const {
  return IsZeroD(base - other.base) && IsZeroD(ratio - other.ratio);
}

AxisScale::AxisScale(int d, int align) : divisions(d), alignment(align), multiplier(39, ' ') {
  SetDivisions(d);
}

void AxisScale::SetDivisions(int n) {
  divisions = n;
  ClearLabels(&tickLabels, n);
}

double NearestGridPoint(double ratio, double base, double value) {
  if (value < 0 || IsZeroD(value)) value = GetGeomZERO();
  const double t = (std::log(value) - std::log(base)) / std::log(ratio);
  const int up = static_cast<int>(std::ceil(t)), down = static_cast<int>(std::floor(t));
  const double u = base * PowInt(ratio, up), d = base * PowInt(ratio, down);
  return std::fabs(u - value) > std::fabs(d - value) ? d : u;
}

double GridStepUp(double value, double ratio, int n) { return value * PowInt(ratio, n); }
double GridStepDown(double value, double ratio, int n) { return value * PowInt(ratio, -n); }

void FillGridPoints(double first, double ratio, int count, std::vector<double>* v) {
  v->assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
  for (int i = 0; i < count; ++i) (*v)[static_cast<std::size_t>(i)] = i == 0 ? first : (*v)[static_cast<std::size_t>(i) - 1] * ratio;
}

Range ScaleLinear(Range range, int divisions, int alignment, std::vector<std::string>* labels,
                  std::string* multiplier, bool makeLabels) {
  const Prepared p = Prepare(range, divisions, labels, multiplier);
  const Step s = NiceStep(p.span, p.d);
  Range out;
  if (alignment <= 0) {
    out.low = std::floor(p.min / s.step + 0.001) * s.step;
    out.high = out.low + p.d * s.step;
  } else {
    out.high = std::ceil(p.max / s.step - 0.001) * s.step;
    out.low = out.high - p.d * s.step;
  }
  if (makeLabels) LinearLabels(out.low, out.high, s, p.d, labels, multiplier);
  return out;
}

Range FitLinear(Range range, int divisions, int alignment, std::vector<std::string>* labels,
                std::string* multiplier) {
  Prepared p = Prepare(range, divisions, labels, multiplier);
  Range out;
  Step s{};
  for (int guard = 0; guard < 10000; ++guard) {
    s = NiceStep(p.span, p.d);
    const auto fromMin = [&] {
      out.low = std::floor(p.min / s.step + 0.001) * s.step;
      out.high = out.low + p.d * s.step;
    };
    const auto fromMax = [&] {
      out.high = std::ceil(p.max / s.step - 0.001) * s.step;
      out.low = out.high - p.d * s.step;
    };
    const auto covers = [&] { return out.low <= p.min + 0.01 * s.step && out.high >= p.max - 0.01 * s.step; };
    if (alignment < 0) fromMin();
    else if (alignment > 0) fromMax();
    else {
      out.low = std::floor(((p.min + p.max) / 2 - p.d * s.step / 2) / s.step + 0.001) * s.step;
      out.high = out.low + p.d * s.step;
      if (!covers()) fromMin();
      if (!covers()) fromMax();
    }
    if (covers()) break;
    p.span += s.step;
  }
  LinearLabels(out.low, out.high, s, p.d, labels, multiplier);
  return out;
}

double ExponentOf(double x, int w, int precision) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%*.*e", w + 5, precision, x);
  const char* e = std::strpbrk(buf, "eE");
  return e ? std::atof(e + 1) : 0.0;
}

void MakeLogTickLabels(int d, int w, int p, const std::vector<double>& q, Range range,
                       std::vector<std::string>* labels, std::string* multiplier) {
  const double e1 = ExponentOf(range.low, w, w - 2), e2 = ExponentOf(range.high, w, w - 2);
  const int power = static_cast<int>(std::ceil((e1 + e2) / 2));
  const double f = PowInt(10.0, power);
  if (multiplier) {
    if (power == 1) *multiplier = "*10";
    else if (power == 0) multiplier->clear();
    else *multiplier = "*10(" + std::to_string(power) + ")";
  }
  if (!labels) return;
  labels->assign(static_cast<std::size_t>(std::max(d, 0)) + 1, std::string(10, ' '));
  const auto exponentForm = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6.0e", v);
    const char* c = buf;
    while (*c == ' ') ++c;
    const char* e = std::strpbrk(buf, "eE");
    return std::string(1, *c) + "e" + std::to_string(e ? std::atoi(e + 1) : 0);
  };
  int made = 0;
  const int step = std::max(p, 1);
  for (std::size_t i = 0; i < q.size() && made < d + 1; i += static_cast<std::size_t>(step)) {
    const double v = q[i] / f;
    const double qe = ExponentOf(v, w, w - 2);
    std::string text;
    if (-(w - 1) < qe && qe <= 0) {
      text = Fixed(w, w - 2, v);
      while (!text.empty() && text.back() == '0') text.pop_back();
      if (!text.empty() && text.back() == '.') text.pop_back();
    } else if (v < 1) {
      text = exponentForm(v);
    } else if (qe < w - 1) {
      text = Fixed(w, 0, v);
    } else {
      text = exponentForm(v);
    }
    (*labels)[static_cast<std::size_t>(made++)] = text.substr(0, 10);
  }
}

Range ScaleLog(double ratio, double base, Range range, int divisions, std::vector<std::string>* labels,
               std::string* multiplier, int* stepsPerDivision, bool makeLabels) {
  const int d = std::max(divisions, 1);
  const double g = NearestGridPoint(ratio, base, range.low);
  int n = d;
  int p = 1;
  for (int guard = 0; guard < 100000; ++guard) {
    while (range.high > g * PowInt(ratio, n + 1) && n < 100000) ++n;
    p = (n + d - 1) / d;
    if (d * p > n) {
      n = d * p;
      continue;
    }
    break;
  }
  if (stepsPerDivision) *stepsPerDivision = p;
  std::vector<double> q;
  FillGridPoints(g, ratio, n + 1, &q);
  const Range out{q.front(), q.back()};
  if (makeLabels) MakeLogTickLabels(d, g_labelWidth, p, q, out, labels, multiplier);
  return out;
}

void LogScrollRange(const AxisScale& axis, double low, double high, bool vertical, int* position, int* maximum) {
  constexpr double kEps = 1e-6;
  const double r = axis.logDesc.ratio, start = axis.low;
  const int d = axis.divisions, m = std::max(1, axis.logDesc.stepsPerDivision);
  double s = GridStepDown(NearestGridPoint(r, start, low), r, (d - 1) * m);
  if (std::fabs(s) < kEps) s = kEps;
  // The axis's low end can only be met when it lies above the start of the range.
  const bool reachable = start > s && std::fabs(s - start) > kEps;
  int p = -1, e = -1;
  // Bounded: a grid of ratio > 1 passes any finite high end in well under this many steps.
  for (int f = 0; f < 100000; ++f) {
    const double g = s * PowInt(r, f * m);
    if (!std::isfinite(g)) break;
    if (p < 0 && reachable) {
      if (std::fabs(g - start) < kEps)
        p = f;
      else if (start < g)
        p = f - 1;
      if (p >= 0 && e >= 0) break;
    }
    if (e < 0 && (std::fabs(g - high) < kEps || g > high)) {
      e = f;
      // Nothing more to look for when the position is known or can never be found.
      if (p >= 0 || std::fabs(high - start) < kEps || start < high || !reachable) break;
    }
  }
  const int most = e < 2 * d + 2 ? 2 * d + 2 : e + m;
  const int at = p < 0 ? 0 : p;
  *maximum = most;
  *position = vertical ? std::max(0, most - at - d + 1) : at;
}

Range ScaleAxis(AxisScale& axis, Range range, bool makeLabels) {
  if (axis.logScale == 1) {
    int p = 1;
    const Range r = ScaleLog(axis.logDesc.ratio, axis.logDesc.base, range, axis.divisions, &axis.tickLabels,
                             &axis.multiplier, &p, makeLabels);
    axis.logDesc.stepsPerDivision = p;
    return r;
  }
  return ScaleLinear(range, axis.divisions, axis.alignment, &axis.tickLabels, &axis.multiplier, makeLabels);
}

Range FitAxis(AxisScale& axis, Range range) {
  if (axis.logScale == 1) {
    int p = 1;
    const Range r = ScaleLog(axis.logDesc.ratio, axis.logDesc.base, range, axis.divisions, &axis.tickLabels,
                             &axis.multiplier, &p, true);
    axis.logDesc.stepsPerDivision = p;
    return r;
  }
  return FitLinear(range, axis.divisions, axis.alignment, &axis.tickLabels, &axis.multiplier);
}

Range ZoomLinearRange(Range range, int divisions, bool zoomOut) {
  const int d = divisions < 1 ? 1 : divisions;
  const double min = std::min(range.low, range.high), max = std::max(range.low, range.high);
  const double span = std::fabs(max - min);
  if ((zoomOut && span > 1e12) || (!zoomOut && span < 1e-12)) return range;
  const Step s = NiceStep(span, d);
  double f;
  if (!zoomOut) f = s.mantissa == 5 ? 0.4 : 0.5;
  else f = s.mantissa == 2 ? 2.5 : 2.0;
  const int h = d / 2;
  const double div = span / d;
  const double u = min + h * div;
  return Range{u - h * div * f, u + (d - h) * div * f};
}

int ZoomLogRange(const LogScaleDesc& desc, Range range, int divisions, bool zoomOut, Range* out) {
  const double r = desc.ratio;
  const int m = desc.stepsPerDivision;
  const int d = divisions;
  if (!zoomOut && m == 1) {
    if (d < 5) {
      *out = range;
      return d;
    }
    *out = Range{range.low * r, range.low * PowInt(r, d - 1)};
    return d - 2;
  }
  const int c = static_cast<int>(std::ceil((d + 1) * m / 2.0)) - 1;
  const double x = range.low * PowInt(r, c);
  const int m2 = zoomOut ? m + 1 : m - 1;
  const Range r2{x * PowInt(r, -c * m2), x * PowInt(r, c * m2)};
  *out = IsZeroD(r2.low) ? range : r2;
  return d;
}

Range ZoomAxisScale(AxisScale& axis, Range range, bool zoomOut) {
  if (axis.logScale != 1) return ZoomLinearRange(range, axis.divisions, zoomOut);
  Range out;
  const int n = ZoomLogRange(axis.logDesc, range, axis.divisions, zoomOut, &out);
  if (n != axis.divisions) axis.SetDivisions(n);
  return out;
}

double LineValueAt(double a1, double a2, double c1, double c2, double c) {
  if (IsZeroD(a2 - a1) || IsZeroD(c - c1)) return a1;
  double h = (c2 - c1) / (a2 - a1);
  if (!IsZeroD(h)) return a1 + (c - c1) / h;
  double dc = c - c1;
  for (int i = 0; i < 400 && IsZeroD(h); ++i) {
    h *= 10;
    dc *= 10;
  }
  return IsZeroD(h) ? a1 : a1 + dc / h;
}

}  // namespace velto::plots
