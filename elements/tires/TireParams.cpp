#include "elements/tires/TireParams.h"
#include "elements/tires/TireCharacts.h"

#include "desk/InfoDesk.h"
#include "expressions/InterpolationTables.h"
#include "kvcore/kvtolerance.h"
#include "model/FlagString.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "elements/roads/RoadGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kMaxCamber = 1.4834861;
constexpr double kBig = std::numeric_limits<double>::max();
const saUnits kNoUnits;
const saUnits kLength(1.0, 0, 1, 0, 0, 0, 0, 0);
const saUnits kForce(1.0, 1, 1, -2, 0, 0, 0, 0);
const saUnits kForcePerAngle(1.0, 1, 1, -2, -1, 0, 0, 0);

}  // namespace

namespace velto::tires {

double SegmentArea(double d, double r) {
  if (d >= r) return 0.0;
  if (d <= -r) return std::numbers::pi * r * r;
  return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
}

double SegmentMoment(double d, double r) {
  if (std::fabs(d) > r) return 0.0;
  return (2.0 / 3.0) * std::pow(r * r - d * d, 1.5);
}

double PressureIntegral(double d, double r) {
  if (d >= r || d <= -r) return 0.0;
  if (d == 0.0) return r * r;
  const double e = d / r;
  const double f = (d > 0 ? 1.0 : -1.0) * std::sqrt(r * r - d * d) / r;
  return r * r * f - std::log(std::fabs((f + 1.0) / e)) * d * d;
}

double LoadFromDeflection(double x, double x0, double F0) {
  if (x <= 0.0) return 0.0;
  const double q = x / x0;
  return F0 * std::sqrt(q * q * q);
}

double SmoothSign(double x, double w) {
  if (x <= -w) return -1.0;
  if (x >= w) return 1.0;
  const double u = x / w;
  return u * (3.0 - u * u) / 2.0;
}

}  // namespace velto::tires

using velto::tires::SegmentArea;
using velto::tires::SegmentMoment;

// ===== the characteristic set =====

TireT_M1::TireT_M1(MvkTireT* owner) : owner_(owner) {}
TireT_M1::~TireT_M1() = default;

bool TireT_M1::Compute() {
  const MvkTireGeomT* g = owner_->geometry;
  if (!g) return false;
  const int n = g->sliceCount;
  const double B = g->width, R = g->outerRadius, r = g->rimRadius, rp = g->profileRadius;
  w = B / n;
  y.assign(static_cast<std::size_t>(n), 0.0);
  Rs.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double yi = (w - B) / 2.0 + i * w;
    y[static_cast<std::size_t>(i)] = yi;
    Rs[static_cast<std::size_t>(i)] = std::sqrt(std::max(0.0, rp * rp - yi * yi)) + R - rp;
  }
  if (n % 2 == 0) Rs[static_cast<std::size_t>(n / 2 - 1)] = Rs[static_cast<std::size_t>(n / 2)] = R;
  if (n % 2 == 1) Rs[static_cast<std::size_t>(n / 2)] = R;
  // The camber at which the lowest point passes from strip i − 1 to strip i: equal heights
  // y sin φ + Rs cos φ of both give tan φ = (Rs_{i−1} − Rs_i)/w.
  theta.assign(static_cast<std::size_t>(n + 1), 0.0);
  theta[0] = -kMaxCamber;
  theta[static_cast<std::size_t>(n)] = kMaxCamber;
  for (int i = 1; i < n; ++i)
    theta[static_cast<std::size_t>(i)] =
        std::atan((Rs[static_cast<std::size_t>(i - 1)] - Rs[static_cast<std::size_t>(i)]) / w);
  outerDiag = std::sqrt(R * R + B * B / 4.0);
  outerAngle = std::atan(B / (2.0 * R));
  rimDiag = std::sqrt(r * r + B * B / 4.0);
  rimAngle = std::atan(B / (2.0 * r));
  strips_.strips = n;
  strips_.y = y;
  strips_.Rs = Rs;
  strips_.theta = theta;
  strips_.w = w;
  strips_.outerDiag = outerDiag;
  strips_.SetSectors(std::max(1, g->resolution));

  // Stiffness at the nominal deflection, or with the deflection split between the tread and the ring.
  const MvkTireT& t = *owner_;
  ringMode_ = IsRingModel();
  splitFailed_ = false;
  kr = 0.0;
  if (ringMode_) {
    if (!SplitDeflection()) {
      splitFailed_ = true;
      return false;
    }
  } else {
    if (!LateralStiffness(t.delta0)) return false;
    RingStiffness();
  }
  // Rolling coefficients.
  const double D = R - t.delta0;
  const double alpha = std::atan(t.tireKa * std::sqrt(R * R - D * D) / D);
  const double gs = std::sin(alpha);
  const double L = std::log((1.0 + gs) / (1.0 - gs));
  const double b = 1.0 - t.delta0 / R;
  lossCoef = 0.08 * t.tireDamp;
  const double f = velto::tires::SmoothSign(-0.003, 0.5);
  rollCoef = t.delta0 * (2.0 * alpha - b * L) * (f * (-lossCoef * t.F0) / (2.0 * alpha)) / (t.F0 * D) * (1.0 + b) /
             (alpha - b * gs);
  // The pressure coefficient near zero deflection: a straight line in the volume.
  auto coef = [&](double c) {
    double P = 0.0;
    for (double rs : Rs)
      if (rs > R - c) P += velto::tires::PressureIntegral(R - c, rs);
    return P > 0.0 ? velto::tires::LoadFromDeflection(c, NominalDeflection(), t.F0) / (P * w) : 0.0;
  };
  pcV5_ = Volume(0.0, 0.0005 * R);
  pcV10_ = Volume(0.0, 0.001 * R);
  pc5_ = coef(0.0005 * R);
  pc10_ = coef(0.001 * R);
  if (!BuildSectionTables()) return false;
  computed_ = true;
  return true;
}

bool TireT_M1::LateralStiffness(double x) {
  const MvkTireT& t = *owner_;
  CalcContactSums(x, &S1_, &S2_, &S3_, &rho2_);
  if (S2_ <= 0.0) return false;
  A_ = w * S1_;
  const double c = t.Ky0 * A_;
  const double d = t.KyB / (c * rho2_);
  lateralShare = d;
  stiffness.Cyp = (2.0 / w + d * S3_ / 6.0) * t.Calpha / S2_;
  cCyp_ = c * stiffness.Cyp;
  return true;
}

void TireT_M1::RingStiffness() {
  const MvkTireT& t = *owner_;
  const double d = lateralShare;
  stiffness.Cphir = d > 0.0 ? stiffness.Cyp / d : kBig;
  stiffness.Cyr = cCyp_ / t.KyA;
  stiffness.Cxr = t.RKx * cCyp_ / t.KxA;
  stiffness.Cbetr = t.RKx * cCyp_ * rho2_ / t.KxB;
  stiffness.Cxp = t.RKx * cCyp_ / (t.Kx0 * A_);
}

bool TireT_M1::SplitDeflection() {
  const MvkTireT& t = *owner_;
  const double kxTarget = t.F0 / t.delta0 * t.KxA;
  bool ok = true;
  auto r = [&](double x) {
    if (!LateralStiffness((1.0 - x) * t.delta0) || cCyp_ <= 0.0) {
      ok = false;
      return 0.0;
    }
    return kxTarget / (x * cCyp_) - t.RKx;
  };
  auto sign = [](double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); };
  double a = 0.01, b = 0.99;
  const double ra = r(a), rb = r(b);
  double root = -1.0;
  if (ok && std::fabs(ra) < 1e-8) root = a;
  else if (ok && std::fabs(rb) < 1e-8) root = b;
  else if (ok && sign(ra) != sign(rb)) {
    for (int k = 0; k < 100 && ok; ++k) {
      const double m = 0.5 * (a + b);
      const double rm = r(m);
      if (std::fabs(rm) < 1e-8) {
        root = m;
        break;
      }
      (sign(rm) == sign(ra) ? a : b) = m;
      if (b - a < 1e-8) {
        root = 0.5 * (a + b);
        break;
      }
    }
  }
  if (!ok || root < 0.0) {
    stiffness = StiffnessRecord{kBig, kBig, kBig, kBig, kBig, kBig};
    kr = kBig;
    range[0] = t.RKx + std::min(ra, rb);
    range[1] = t.RKx + std::max(ra, rb);
    return false;
  }
  kr = root;
  LateralStiffness((1.0 - kr) * t.delta0);
  RingStiffness();
  return true;
}

// Every set of an M3 template splits the deflection, whichever model bound it first: a tire of model M3 on
// a set computed without the split would have a ring spring of no deflection.
bool TireT_M1::IsRingModel() const { return owner_->model == 2; }

double TireT_M1::NominalDeflection() const { return ringMode_ ? (1.0 - kr) * owner_->delta0 : owner_->delta0; }

double TireT_M1::RingDeflection() const { return ringMode_ ? kr * owner_->delta0 : 0.0; }

double TireT_M1::GetTreadCxp(bool useShares) const { return useShares ? stiffness.Cxp * owner_->Kx0 : stiffness.Cxp; }

double TireT_M1::GetTreadCyp(bool useShares) const { return useShares ? stiffness.Cyp * owner_->Ky0 : stiffness.Cyp; }

double TireT_M1::PressureCoef(double V) const {
  if (V <= pcV5_) {
    if (pcV10_ <= pcV5_) return pc5_;
    return pc5_ + (pc10_ - pc5_) * (V - pcV5_) / (pcV10_ - pcV5_);
  }
  const double R = owner_->geometry->outerRadius;
  const double c = VolumeDeflection(0.0, V);
  double P = 0.0;
  for (double rs : Rs)
    if (rs > R - c) P += velto::tires::PressureIntegral(R - c, rs);
  return P > 0.0 ? velto::tires::LoadFromDeflection(c, NominalDeflection(), owner_->F0) / (P * w) : pc5_;
}

double TireT_M1::VolumeDeflection(double phi, double V) const {
  if (V <= 0.0) return 0.0;
  const MvkTireGeomT* g = owner_->geometry;
  double lo = 0.0, hi = g->outerRadius - g->rimRadius;
  if (Volume(phi, hi) <= V) return hi;
  for (int i = 0; i < 60 && hi - lo > 1e-13; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Volume(phi, mid) < V ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

bool TireT_M1::FlatSection(double phi, double delta, double* S, double* ybar) const {
  double yc = 0, Rc = 0;
  LowestStrip(phi, &yc, &Rc);
  const double h = Rc * std::cos(phi) + yc * std::sin(phi);
  const double k = -std::tan(phi), e = (h - delta) / std::cos(phi);
  const int n = StripCount();
  std::vector<ContactCell> rec(static_cast<std::size_t>(n));
  static geomPlaneRoad marker;
  int count = 0, firstIn = -1;
  for (int s = 0; s < n; ++s) {
    ContactCell& c = rec[static_cast<std::size_t>(s)];
    c.t = k * y[static_cast<std::size_t>(s)] + e;
    if (Rs[static_cast<std::size_t>(s)] > c.t) {
      c.piece = &marker;
      if (firstIn < 0) firstIn = s;
      ++count;
    }
  }
  if (count == 1) return velto::roads::SingleStripSection(strips_, firstIn, rec, k, e, S, ybar);
  return velto::roads::SectionIntegral(strips_, rec, S, ybar);
}

bool TireT_M1::BuildSectionTables() {
  sectionDeflection_.reset();
  sectionCamber_.reset();
  const int n = StripCount();
  if (n <= 1) return true;
  const MvkTireGeomT* g = owner_->geometry;
  IST2 D, Q;
  D.SetGrid(true, 0.0, kMaxCamber, 0.0005, true);
  D.SetGrid(false, 0.0, g->outerRadius - g->rimRadius, 0.0005, true);
  D.SizeValues();
  Q.SetGrid(true, 0.0, kMaxCamber, 0.0005, true);
  Q.SetGrid(false, 0.0, g->outerRadius - g->rimRadius, 0.0005, true);
  Q.SizeValues();
  for (int i = 0; i < D.nx; ++i) {
    const double phi = D.xGrid[static_cast<std::size_t>(i)];
    double yc = 0, Rc = 0;
    LowestStrip(phi, &yc, &Rc);
    D.At(i, 0) = yc;
    Q.At(i, 0) = 0.0;
    for (int j = 1; j < D.ny; ++j) {
      double S = 0.0, e = yc;
      // A section of no area keeps the centroid of the lowest strip.
      if (!FlatSection(phi, D.yGrid[static_cast<std::size_t>(j)], &S, &e)) {
        S = 0.0;
        e = yc;
      }
      D.At(i, j) = e;
      Q.At(i, j) = S;
    }
  }
  if (!Q.MakeMonotonic(false, true) || !D.MakeMonotonic(true, true)) return false;
  double Smin = kBig;
  for (int i = 0; i < Q.nx; ++i) Smin = std::min(Smin, Q.At(i, Q.ny - 1));
  auto sd = std::make_unique<IST2>();
  sd->SetGrid(false, 0.0, Smin, 0.0005, true);
  sd->InverseInit(false, Q);
  IST2 W;
  W.SuperpositionInit(false, D, *sd);
  if (!W.MakeMonotonic(true, true)) return false;
  auto sc = std::make_unique<IST2>();
  sc->SetGrid(true, 0.0, g->width / 2.0, 0.0005, true);
  sc->InverseInit(true, W);
  sectionDeflection_ = std::move(sd);
  sectionCamber_ = std::move(sc);
  return true;
}

double TireT_M1::SectionDeflection(double phi, double S) const {
  return sectionDeflection_ ? sectionDeflection_->GetValue(phi, S) : 0.0;
}

double TireT_M1::SectionCamber(double e, double S) const {
  return sectionCamber_ ? sectionCamber_->GetValue(e, S) : 0.0;
}

void TireT_M1::CalcContactSums(double x, double* S1, double* S2, double* S3, double* rho2) const {
  const double R = owner_->geometry->outerRadius;
  const double d = std::fabs(R - x);
  *S1 = *S2 = *S3 = 0.0;
  for (double r : Rs) {
    if (r <= d) continue;
    const double L = 2.0 * std::sqrt(r * r - d * d);
    const double a = 2.0 * r * std::acos(d / r);
    *S1 += a;
    *S2 += a * L;
    *S3 += a * L * L;
  }
  *rho2 = (R - x) * (R - x);
}

void TireT_M1::LowestStrip(double phi, double* yc, double* Rc) const {
  const int n = StripCount();
  int s = 0;
  double best = -kBig;
  for (int i = 0; i < n; ++i) {
    const double h = y[static_cast<std::size_t>(i)] * std::sin(phi) + Rs[static_cast<std::size_t>(i)] * std::cos(phi);
    if (h > best + 1e-15) {
      best = h;
      s = i;
    }
  }
  *yc = y[static_cast<std::size_t>(s)];
  *Rc = Rs[static_cast<std::size_t>(s)];
  // On a boundary angle two strips are lowest together: their mean.
  if (s + 1 < n && std::fabs(phi - theta[static_cast<std::size_t>(s + 1)]) <= GetZERO()) {
    *yc = 0.5 * (*yc + y[static_cast<std::size_t>(s + 1)]);
    *Rc = 0.5 * (*Rc + Rs[static_cast<std::size_t>(s + 1)]);
  }
}

double TireT_M1::FreeRadius(double phi) const {
  double yc = 0, Rc = 0;
  LowestStrip(phi, &yc, &Rc);
  return Rc * std::cos(phi) + yc * std::sin(phi);
}

double TireT_M1::Volume(double phi, double delta) const {
  if (delta <= 0.0) return 0.0;
  const double h = FreeRadius(phi), c = std::cos(phi), s = std::sin(phi);
  double V = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double u = (h - delta - y[i] * s) / c;
    if (Rs[i] > u) V += SegmentArea(u, Rs[i]);
  }
  return w * V;
}

double TireT_M1::CentroidOffset(double phi, double delta) const {
  if (phi == 0.0) return 0.0;
  double yc = 0, Rc = 0;
  LowestStrip(phi, &yc, &Rc);
  const double c = std::cos(phi), s = std::sin(phi);
  const double h = Rc * c + yc * s;
  if (delta <= 0.0) return (h / c - Rc) * s + yc * c;
  double A = 0, Y = 0, Z = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double u = (h - delta - y[i] * s) / c;
    if (Rs[i] <= u) continue;
    const double a = SegmentArea(u, Rs[i]);
    A += a;
    Y += y[i] * a;
    Z += SegmentMoment(u, Rs[i]);
  }
  if (A <= 0.0) return (h / c - Rc) * s + yc * c;
  return ((h - delta) / c - Z / A) * s + (Y / A) * c;
}

double TireT_M1::VolumeDeflection(double V) const {
  if (V <= 0.0) return 0.0;
  const MvkTireGeomT* g = owner_->geometry;
  double lo = 0.0, hi = g->outerRadius - g->rimRadius;
  if (Volume(0.0, hi) <= V) return hi;
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Volume(0.0, mid) < V ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double TireT_M1::VolumeLoad(double V) const {
  return velto::tires::LoadFromDeflection(VolumeDeflection(V), NominalDeflection(), owner_->F0);
}

double TireT_M1::ProfileRadius(double yy) const {
  const int n = StripCount();
  for (int s = 0; s < n; ++s)
    if (std::fabs(yy - y[static_cast<std::size_t>(s)]) <= w / 2.0 + 1e-12) return Rs[static_cast<std::size_t>(s)];
  return n ? Rs[static_cast<std::size_t>(n - 1)] : 0.0;
}

// ===== BaseMvkTireT =====

bool BaseMvkTireT::Refuse(int group, int number) {
  kvstring name;
  GetFullName(name, '.');
  GetInfoDesk()->Add(group, number, name);
  return false;
}

bool BaseMvkTireT::RefuseWith(int group, int number, const kvstring& a2) {
  kvstring name;
  GetFullName(name, '.');
  GetInfoDesk()->Add(group, number, name, a2);
  return false;
}

bool BaseMvkTireT::IsGiven(int p) const {
  mvkPassport* raw = GetParameterRaw(p);
  return raw && !raw->IsAnonymousSystem();
}

bool BaseMvkTireT::UnitsAt(int p, const saUnits& u) const {
  if (!GetParameterRaw(p)) return true;
  mvkPassport* x = GetParam(p);
  return x && x->ChangeUnits(u);
}

bool BaseMvkTireT::NumberOf(int p, double* out) const {
  mvkBaseVariable* x = AsVariable(GetParam(p));
  return x && x->GetCachedValue(out);
}

int BaseMvkTireT::OptionAt(int p) const {
  auto* f = dynamic_cast<mvkFLAG*>(GetParam(p));
  return f ? f->GetValue() : 0;
}

bool BaseMvkTireT::VerifyBase() {
  mvkPassport* g = GetParam(0);
  geometry = dynamic_cast<MvkTireGeomT*>(g ? g->GetTemplate() : nullptr);
  if (!geometry) return Refuse(2600, 0);
  if (!UnitsAt(1, kForce)) return Refuse(2600, 6);
  if (!NumberOf(1, &F0)) return false;
  if (F0 <= 0.0) return Refuse(2600, 5);
  if (!UnitsAt(2, kLength)) return Refuse(2600, 0);
  if (!NumberOf(2, &delta0)) return false;
  if (delta0 <= 0.0 || delta0 > 0.8 * (geometry->outerRadius - geometry->rimRadius) * (1.0 + 1e-12))
    return RefuseWith(2600, 8, kvstring("0.8"));
  return true;
}

// ===== MvkTireT =====

MvkTireT::MvkTireT() : BaseMvkTireT(321, 19) {}

MvkTireT::~MvkTireT() = default;

std::vector<double> MvkTireT::Snapshot() const {
  std::vector<double> v = {F0, delta0, Calpha, double(model), double(friction), RKx, KyA, KyB, KxA, KxB,
                           double(CDR), tireDamp, tireResist, tireKa, double(tireNc), tireKsm, tireKpz, tireKsi};
  if (geometry) {
    v.insert(v.end(), {geometry->width, geometry->outerRadius, geometry->rimRadius, geometry->profileRadius,
                       double(geometry->sliceCount), double(geometry->resolution)});
  }
  return v;
}

bool MvkTireT::Verify() {
  changed = true;
  const std::vector<double> before = Snapshot();
  if (!VerifyBase()) return false;
  if (!UnitsAt(3, kForcePerAngle)) return Refuse(2600, 9);
  if (!NumberOf(3, &Calpha)) return false;
  if (Calpha <= 0.0) return Refuse(2600, 10);
  model = 0;
  if (IsGiven(4)) {
    const int o = OptionAt(4);
    model = o == 197 ? 1 : (o == 198 ? 2 : 0);
  }
  friction = 1;
  if (IsGiven(5)) friction = OptionAt(5) == 146 ? 0 : 1;
  RKx = 2.0;
  RKxGiven = IsGiven(6);
  if (RKxGiven) {
    if (!UnitsAt(6, kNoUnits)) return Refuse(2600, 50);
    if (!NumberOf(6, &RKx)) return false;
    if (RKx <= 0.0) return Refuse(2600, 51);
    if (RKx < 0.5 || RKx > 10.0) {
      kvstring name;
      GetFullName(name, '.');
      GetInfoDesk()->Add(2600, 54, name, kvstring("0.5"), kvstring("10.0"));
    }
  }
  auto pair = [this](int p, double d1, double d2, double* a, double* b, double* rest) {
    *a = d1;
    *b = d2;
    for (int k = 0; k < 2; ++k) {
      double* v = k == 0 ? a : b;
      if (!IsGiven(p + k)) continue;
      if (!UnitsAt(p + k, kNoUnits)) return Refuse(5500, 7);
      if (!NumberOf(p + k, v)) return false;
    }
    if (*a <= 0.0 || *a >= 1.0) return Refuse(2600, 21);
    if (*b <= 0.0 || *b >= 1.0) return Refuse(2600, 22);
    *rest = 1.0 - *a - *b;
    if (*rest <= 1e-12) return Refuse(2600, 23);
    return true;
  };
  if (!pair(7, 0.25, 0.55, &KyA, &KyB, &Ky0) || !pair(9, 0.3, 0.6, &KxA, &KxB, &Kx0)) return false;
  CDR = 0;
  if (IsGiven(11)) CDR = OptionAt(11) == 159 ? 1 : 0;
  if (model != 0) CDR = 0;
  auto number = [this](int p, double fallback, double* out) {
    *out = fallback;
    if (!IsGiven(p)) return true;
    if (!UnitsAt(p, kNoUnits)) return Refuse(5500, 7);
    return NumberOf(p, out);
  };
  if (!number(12, 1.0, &tireDamp)) return false;
  if (tireDamp < 0.0) return Refuse(2600, 18);
  if (!number(13, 1.0, &tireResist)) return false;
  if (tireResist < 0.0) return Refuse(2600, 28);
  if (!number(14, 1.0, &tireKa)) return false;
  if (tireKa <= 0.0) return Refuse(2600, 24);
  double nc = 40.0;
  if (!number(15, 40.0, &nc)) return false;
  // The brush is sized by this count: at least one element, and a sane upper bound.
  if (!(nc >= 1.0) || nc > 100000.0) return Refuse(2600, 25);
  tireNc = static_cast<int>(nc);
  if (!number(16, 1.0, &tireKsm)) return false;
  if (tireKsm <= 0.0) return Refuse(2600, 26);
  Ksm50 = 50.0 * tireKsm;
  if (!number(17, 0.15, &tireKpz)) return false;
  if (tireKpz < 0.0 || tireKpz > 1.0) return Refuse(2600, 27);
  tireKsi = 0.25;
  if (IsGiven(18)) {
    if (!UnitsAt(18, kNoUnits)) return Refuse(2600, 52);
    if (!NumberOf(18, &tireKsi)) return false;
    if (tireKsi < 0.0 || tireKsi > 1.0) return Refuse(2600, 53);
  }
  if (!set_) set_ = std::make_unique<TireT_M1>(this);
  // The snapshot holds the geometry's values too; it is compared with the values of this check's start and
  // with those the characteristics were computed for (the geometry's own change flag stays set until the
  // geometry is checked again, and would recompute the tables at every check of this set).
  const std::vector<double> now = Snapshot();
  changed = now != before || now != computedWith_;
  if (changed || !set_->IsComputed()) set_->MarkChanged();
  // An open view shows the new values at once.
  if (changed && view_) {
    view_->Invalidate();
    if (view_->windows) view_->windows->Refresh();
  }
  return true;
}

bool MvkTireT::Fixation() {
  // A set that cannot be computed is reported by the tires that use it, with their names.
  ComputeSet();
  changed = false;
  return true;
}

TireCharactsView& MvkTireT::View() {
  if (!view_) view_ = std::make_unique<TireCharactsView>();
  return *view_;
}

MvkTireT::CharactsShower& MvkTireT::Shower() {
  static CharactsShower shower = nullptr;
  return shower;
}

bool MvkTireT::ShowCharacteristics() {
  CharactsShower show = Shower();
  return show != nullptr && show(*this);
}

bool MvkTireT::ComputeSet() {
  tauKsi = 2.0 * tireKsi / (40.0 * std::numbers::pi);
  if (set_ && !set_->IsComputed()) {
    if (!set_->Compute()) return false;
    computedWith_ = Snapshot();
  }
  return true;
}
