#include "elements/tires/TireM1.h"

#include "elements/roads/RoadGeometry.h"
#include "elements/roads/Roads.h"
#include "elements/tires/Tire.h"
#include "elements/tires/TireParams.h"
#include "kernel/Atoms.h"
#include "kvcore/kvmath.h"
#include "kvcore/plane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kM1Small = 1e-8;
constexpr double kM1MaxCamber = 1.4834861;

double M1Zero(double x) { return std::fabs(x) < kM1Small ? 0.0 : x; }
double M1Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

}  // namespace

bool Tire_M1::Fixation() {
  if (!Tire_M::Fixation()) return false;
  const TireT_M1* set = GetCharacteristics();
  const MvkTireT* params = GetParams();
  grid.Resize(set->Strips().strips, set->Strips().sectors);
  elements_.assign(static_cast<std::size_t>(params->friction ? params->tireNc : 0), BrushElement());
  partWeights_.assign(static_cast<std::size_t>(tire->parts_), 0.0);
  pieceWeights_.assign(tire->pieceRel_.size(), 0.0);
  warnedCamber_ = warnedRim_ = false;
  Fx_ = Fy_ = Mz_ = 0.0;
  return true;
}

void Tire_M1::Reset() {
  contacts.clear();
  Fx_ = Fy_ = Mz_ = 0.0;
}

void Tire_M1::ResetOutputs() {
  tire->hz = 0.0;
  tire->hzValid = false;
  tire->inContact = false;
}

void Tire_M1::OnNoContact() { Fx_ = Fy_ = Mz_ = 0.0; }

void Tire_M1::KeepState() {
  keptFx = Fx_;
  keptFy = Fy_;
  keptMz = Mz_;
}

void Tire_M1::ClearKeptState() { keptFx = keptFy = keptMz = 0.0; }

void Tire_M1::ClearState() { Fx_ = Fy_ = Mz_ = 0.0; }

bool Tire_M1::SinglePlaneContact(geomRoad* g, const trans& W, Contact& c, matrix& Rw, bool* useGrid) {
  *useGrid = false;
  const trans& P = tire->placements_[static_cast<std::size_t>(g->geometryIndex)];
  vector3 n = P.rotation.col(3);
  c.mu = g->mu_s;
  c.muSt = g->mu_s * g->k_r;
  onePartTouched_ = true;
  touchedPart_ = g->bodyIndex;
  c.d = VxV(n, W.origin - P.origin);
  n = vector3(M1Zero(n.x), M1Zero(n.y), M1Zero(n.z));
  Rw = Lambda(2, W.rotation.col(2), n);
  const vector3 mw = VxM(n, Rw);
  double gam;
  if (std::fabs(mw.z) < kM1Small)
    gam = mw.y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  else
    gam = std::fabs(mw.y) < kM1Small ? 0.0 : std::atan(mw.y / mw.z);
  tire->gamma = M1Zero(gam);
  tire->gammaValid = true;
  tire->hz = M1Zero(tire->set_->FreeRadius(std::fabs(tire->gamma)) - c.d);
  tire->hzValid = true;
  const double reach = tire->set_->outerDiag;
  if (!(tire->hz > 0.0 && !(reach < c.d) && std::fabs(c.d - reach) >= kM1Small)) return false;
  // The wheel's reach crossing the segment's border: the grid.
  const vector3 local = VxT(W.origin, P);
  const double x0 = local.x - reach, x1 = local.x + reach, y0 = local.y - reach, y1 = local.y + reach;
  if ((x0 > g->L && x1 > g->L) || (x0 < 0.0 && x1 < 0.0) || (y0 > g->h && y1 > g->h) || (y0 < -g->h && y1 < -g->h)) {
    tire->hz = 0.0;
    return false;
  }
  if (!(x0 >= 0.0 && x1 <= g->L && y0 >= -g->h && y1 <= g->h)) {
    *useGrid = true;
    return false;
  }
  if (std::fabs(tire->gamma) > kM1MaxCamber && !warnedCamber_) {
    warnedCamber_ = true;
    tire->Refuse(1100, 122);
  }
  c.cosG = std::cos(tire->gamma);
  c.sinG = std::sin(tire->gamma);
  if (std::cos(tire->set_->rimAngle - std::fabs(tire->gamma)) * tire->set_->rimDiag > c.d && !warnedRim_) {
    warnedRim_ = true;
    tire->Refuse(1100, 121);
  }
  const double V = M1Zero(tire->set_->Volume(std::fabs(tire->gamma), tire->hz));
  c.yc = M1Zero(-M1Sign(tire->gamma) * tire->set_->CentroidOffset(std::fabs(tire->gamma), tire->hz));
  const double tg = c.sinG / c.cosG;
  c.Rc = matrix(1, 0, 0, 0, c.cosG, c.sinG, 0, -c.sinG, c.cosG);
  c.oc = vector3(0, -c.d * tg - c.yc, c.d);
  c.Fn = M1Zero(tire->set_->VolumeLoad(V));
  c.Mxc = M1Zero((c.d * tg + c.yc) * c.Fn);
  c.Mzc = 0.0;
  return true;
}

bool Tire_M1::GridContact(const trans& W, Contact& c, matrix& Rw) {
  usedGrid_ = true;
  const StripGeometry& st = tire->set_->Strips();
  if (!velto::roads::ComputeContactVolumes(W, st, contacts, grid, &tire->placements_)) return false;
  if (!grid.touched) return false;
  onePartTouched_ = true;
  touchedPart_ = contacts.front()->bodyIndex;
  if (tire->parts_ > 1 && contacts.size() > 1)
    for (geomRoad* g : contacts)
      if (g->bodyIndex != touchedPart_) onePartTouched_ = false;
  const double total = grid.totalVolume;
  if (contacts.size() == 1) {
    c.mu = contacts.front()->mu_s;
    c.muSt = c.mu * contacts.front()->k_r;
  } else {
    std::fill(pieceWeights_.begin(), pieceWeights_.end(), 0.0);
    for (const ContactSector& row : grid.rows) {
      if (!row.touched) continue;
      for (const ContactCell& cell : row.cells)
        if (cell.piece) pieceWeights_[static_cast<std::size_t>(cell.piece->geometryIndex)] += cell.volume;
    }
    double mu = 0.0, muSt = 0.0;
    mvkRoad* road = tire->Road();
    for (int s = 0; s < road->GetGeometryCount(); ++s) {
      const double wgt = pieceWeights_[static_cast<std::size_t>(s)];
      if (wgt <= 0.0) continue;
      const geomRoad* g = road->GetGeometryAt(s);
      mu += wgt * g->mu_s;
      muSt += wgt * g->mu_s * g->k_r;
    }
    c.mu = total > 0.0 ? mu / total : 0.0;
    c.muSt = total > 0.0 ? muSt / total : 0.0;
  }
  if (tire->parts_ > 1) {
    std::fill(partWeights_.begin(), partWeights_.end(), 0.0);
    if (contacts.size() == 1) {
      partWeights_[static_cast<std::size_t>(touchedPart_)] = total;
    } else {
      for (geomRoad* g : contacts)
        partWeights_[static_cast<std::size_t>(g->bodyIndex)] += pieceWeights_[static_cast<std::size_t>(g->geometryIndex)];
    }
  }
  vector3 cc, F;
  velto::roads::ComputeGridForces(W, st, *tire->set_, grid, cc, F, &tire->placements_);
  vector3 sm;
  if (st.strips > 1) {
    for (int j = 0; j < st.sectors; ++j) {
      const ContactSector& row = grid.rows[static_cast<std::size_t>(j)];
      if (!row.touched) continue;
      const auto& dir = st.directions[static_cast<std::size_t>(j)];
      const double e = row.lateralArm * row.cosCamber - row.radialArm * row.sinCamber;
      sm.x -= row.load * dir.second * e;
      sm.z += row.load * dir.first * e;
    }
  }
  double gam = 0, q = 0, d = 0, y = 0;
  trans Wf, Cf;
  if (!velto::roads::EquivalentContact(W, grid, cc, F, *tire->set_, &gam, &q, &d, &y, Wf, Cf)) return false;
  tire->gamma = gam;
  tire->gammaValid = true;
  tire->hz = q;
  tire->hzValid = true;
  Rw = Wf.rotation;
  c.d = d;
  c.yc = y;
  c.cosG = std::cos(tire->gamma);
  c.sinG = std::sin(tire->gamma);
  c.Rc = Cf.rotation;
  c.oc = Cf.origin;
  if (std::fabs(tire->gamma) > kM1MaxCamber && !warnedCamber_) {
    warnedCamber_ = true;
    tire->Refuse(1100, 122);
  }
  const double corner = std::cos(tire->set_->outerAngle - std::fabs(tire->gamma)) * tire->set_->outerDiag;
  if (corner < d || std::fabs(d - corner) < kM1Small) return false;
  if (std::cos(tire->set_->rimAngle - std::fabs(tire->gamma)) * tire->set_->rimDiag > c.d && !warnedRim_) {
    warnedRim_ = true;
    tire->Refuse(1100, 121);
  }
  c.Fn = M1Zero(EuclidNorm(F));
  const vector3 mc = VxM(W.rotation * sm, Rw);
  c.Mxc = M1Zero(mc.x);
  c.Mzc = M1Zero(mc.z);
  return true;
}

bool Tire_M1::EvaluateContact(const trans& W, Contact& c, matrix& Rw) {
  usedGrid_ = false;
  mvkRoad* road = tire->Road();
  if (!tire->UpdatePlacements()) return false;
  if (!velto::roads::FindRoadCandidates(road, W, tire->set_->Strips(), contacts, &tire->placements_)) return false;
  if (contacts.size() == 1 && contacts.front()->GetKind() == 0) {
    bool useGrid = false;
    if (SinglePlaneContact(contacts.front(), W, c, Rw, &useGrid)) return true;
    if (!useGrid) return false;
  }
  return GridContact(W, c, Rw);
}

bool Tire_M1::Compute() {
  trans W;
  if (!tire->set_ || !tire->PointFrame(tire->parts_, W)) {
    tire->ClearForces();
    return true;
  }
  const MvkTireGeomT& geo = *tire->params_->geometry;
  const double R = geo.outerRadius;
  const vector3 centre = W.origin;
  Contact c;
  matrix Rw;
  // A failed evaluation of the contact is taken as no contact, never as the loads of an earlier state.
  if (!EvaluateContact(W, c, Rw)) {
    const double keep = tire->hz;
    const bool keepValid = tire->hzValid;
    tire->ClearForces();
    tire->hz = keep;
    tire->hzValid = keepValid;
    return true;
  }
  tire->inContact = true;
  // Velocities of the rim against the road's bodies: the touched part's, or the mean by part weights.
  vector3 u, om;
  if (tire->parts_ == 1 || onePartTouched_) {
    tire->RelativeTo(tire->parts_ == 1 ? 0 : touchedPart_, centre, u, om);
  } else {
    const double total = grid.totalVolume;
    for (int i = 0; i < tire->parts_; ++i) {
      const double wgt = partWeights_[static_cast<std::size_t>(i)];
      if (wgt <= 0.0) continue;
      vector3 vi, wi;
      tire->RelativeTo(i, centre, vi, wi);
      u = u + vi * (wgt / total);
      om = om + wi * (wgt / total);
    }
  }
  c.v = c.Rc * VxM(u, Rw);
  c.omega = VxM(om, Rw);
  c.Fd = M1Zero(velto::tires::SmoothSign(c.v.z, 0.5) * (-tire->set_->lossCoef * c.Fn));
  double Fx = 0, Fy = 0, Mz = 0;
  c.My = 0.0;
  const bool friction = tire->params_->friction != 0;
  if (friction) {
    tire->CalcSlipAngle(c.v);
    if (BuildContactOutline(c)) {
      c.My = M1Zero(velto::tires::SmoothSign(c.omega.y, 0.01) * std::cos(tire->delta) *
                (-c.Fn * R * (7e-6 * c.omega.y * c.omega.y + tire->set_->rollCoef) * tire->params_->tireResist));
      const vector3 cc = VxM(c.oc, c.Rc);
      tire->CalcRadiusAtOffset(cc.y);
      tire->CalcRollingRadius(std::fabs(cc.z));
      tire->CalcLongitudinalSlip(c.v.x, c.omega.y);
      const double s = std::fabs(tire->SxVW);
      if (std::fabs(c.v.x) <= 0.001 || s >= 0.2) {
        SlidingForces(c, &Fx, &Fy);
      } else if (s <= 0.1) {
        BrushForces(c, &Fx, &Fy, &Mz);
      } else {
        double sx = 0, sy = 0;
        SlidingForces(c, &sx, &sy);
        BrushForces(c, &Fx, &Fy, &Mz);
        const double gw = 2.0 - 10.0 * s;
        Fx = gw * Fx + (1 - gw) * sx;
        Fy = gw * Fy + (1 - gw) * sy;
        Mz = gw * Mz;
      }
      Fx = M1Zero(Fx);
      Fy = M1Zero(Fy);
      Mz = M1Zero(Mz);
    }
  }
  Fx_ = Fx;
  Fy_ = Fy;
  Mz_ = Mz;
  // The loads: in contact axes for the outputs, in world at the rim centre for the bodies.
  const vector3 force(Fx, Fy, c.Fn + c.Fd), moment(0, c.My, Mz);
  tire->load = strength(force, moment);
  const vector3 N = VxM(vector3(0, 0, c.Fn + c.Fd), c.Rc);
  const vector3 Mc(c.Mxc, 0, c.Mzc);
  vector3 Fw, Mw;
  if (friction) {
    const vector3 f = VxM(force, c.Rc);
    Fw = Rw * f;
    Mw = Rw * (VxM(moment, c.Rc) + Mc + VvV(f - N, VxM(c.oc, c.Rc)));
  } else {
    Fw = Rw * N;
    Mw = Rw * Mc;
  }
  // Into the bodies' axes: the rim, and each road part its share of the reaction at its node.
  matrix B;
  vector3 arm;
  for (int i = 0; i < tire->parts_ + 2; ++i) tire->PointForce(i) = strength();
  if (tire->NodeFrame(tire->parts_, B, arm)) tire->PointForce(tire->parts_) = strength(VxM(Fw, B), VxM(Mw, B));
  for (int i = 0; i < tire->parts_; ++i) {
    double share = 0.0;
    if (tire->parts_ == 1) share = 1.0;
    else if (onePartTouched_) share = i == touchedPart_ ? 1.0 : 0.0;
    else if (partWeights_[static_cast<std::size_t>(i)] > 0.0)
      share = partWeights_[static_cast<std::size_t>(i)] / grid.totalVolume;
    if (share == 0.0) continue;
    trans Pi;
    if (!tire->PointFrame(i, Pi) || !tire->NodeFrame(i, B, arm)) continue;
    const vector3 f = Fw * -share, mo = (Mw + VvV(centre - Pi.origin, Fw)) * -share;
    tire->PointForce(i) = strength(VxM(f, B), VxM(mo, B));
  }
  return true;
}

void Tire_M1::SlidingForces(const Contact& c, double* Fx, double* Fy) {
  const double sx = c.omega.y * tire->rollingRadius - c.v.x;
  const double sy = -c.omega.x * tire->rollingRadius - c.v.y;
  const double mag = std::sqrt(sx * sx + sy * sy);
  if (mag <= 1e-6) {
    *Fx = *Fy = 0.0;
    return;
  }
  const double scale = c.mu * c.Fn / std::max(mag, 0.001);
  *Fx = scale * sx;
  *Fy = scale * sy;
}

// ===== the brush =====

bool Tire_M1::BuildContactOutline(const Contact& c) {
  const TireT_M1& s = *tire->set_;
  const int n = s.StripCount();
  std::vector<double> l, yr;
  double lmax = 0.0;
  for (int j = 0; j < n; ++j) {
    const double Rj = s.Rs[static_cast<std::size_t>(j)], yj = s.y[static_cast<std::size_t>(j)];
    const double h = -c.d / c.cosG - yj * c.sinG / c.cosG;
    if (-h > Rj) continue;
    l.push_back(std::sqrt(std::max(0.0, Rj * Rj - h * h)));
    yr.push_back(yj / c.cosG - c.yc);
    lmax = std::max(lmax, l.back());
  }
  outline_.clear();
  if (l.empty() || lmax <= 0.0) {
    a_ = 0.0;
    return false;
  }
  const double Ka = tire->params_->tireKa;
  a_ = Ka * lmax;
  const int nc = std::max(1, static_cast<int>(elements_.size()));
  step_ = 2.0 * a_ / nc;
  for (double& x : l) x *= Ka;
  const double ws = tire->params_->geometry->width / (n * c.cosG);
  const int m = static_cast<int>(l.size());
  if (m == 1) {
    outline_ = {{0.0, ws}, {l[0], ws}};
    return true;
  }
  yr[0] -= ws / 2;
  yr[static_cast<std::size_t>(m - 1)] += ws / 2;
  outline_.push_back({0.0, 0.0});
  int e = 0, f = m - 1;
  while (f >= e) {
    const double le = l[static_cast<std::size_t>(e)], lf = l[static_cast<std::size_t>(f)];
    const double width = std::fabs(yr[static_cast<std::size_t>(e)] - yr[static_cast<std::size_t>(f)]);
    if (std::fabs(le - lf) < kM1Small) {
      if (le != outline_.back().first) outline_.push_back({le, width});
      ++e;
      --f;
    } else if (lf > le) {
      if (le != outline_.back().first) outline_.push_back({le, width});
      ++e;
    } else {
      if (lf != outline_.back().first) outline_.push_back({lf, width});
      --f;
    }
  }
  if (outline_.size() >= 2) outline_[0].second = outline_[1].second;
  return true;
}

double Tire_M1::Width(double x) const {
  if (outline_.empty()) return 0.0;
  if (x <= outline_.front().first) return outline_.front().second;
  for (std::size_t i = 1; i < outline_.size(); ++i) {
    const auto& p = outline_[i - 1];
    const auto& q = outline_[i];
    if (x <= q.first) {
      const double t = q.first > p.first ? (x - p.first) / (q.first - p.first) : 1.0;
      return p.second + t * (q.second - p.second);
    }
  }
  return outline_.back().second;
}

// ∫ g(x)·w(x) dx over [lo, hi] (0 ≤ lo ≤ hi), g = x^power, or (a − x)·x^power with armFromA; exact
// (Simpson's rule on every piece where w is linear: the integrand is at most cubic).
double Tire_M1::OutlineIntegral(double lo, double hi, int power, bool armFromA) const {
  if (hi <= lo) return 0.0;
  std::vector<double> cuts{lo};
  for (const auto& p : outline_)
    if (p.first > lo && p.first < hi) cuts.push_back(p.first);
  cuts.push_back(hi);
  auto g = [&](double x) {
    double v = Width(x) * (power == 0 ? 1.0 : (power == 1 ? x : x * x));
    return armFromA ? v * (a_ - x) : v;
  };
  double sum = 0.0;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    const double p = cuts[i - 1], q = cuts[i];
    sum += (q - p) / 6.0 * (g(p) + 4.0 * g(0.5 * (p + q)) + g(q));
  }
  return sum;
}

double Tire_M1::Pressure(double x) const {
  if (std::fabs(x) > a_) return 0.0;
  if (x < -c_) return k_[0] * x + b_[0];
  if (x > c_) return k_[2] * x + b_[2];
  return k_[1] * x + b_[1];
}

void Tire_M1::ElementLoads(const Contact& c) {
  const double a = a_;
  c_ = (1.0 - tire->params_->tireKpz) * a;
  const double cc = c_;
  const double D = OutlineIntegral(cc, a, 0, true) + (a - cc) * OutlineIntegral(0.0, cc, 0, false);
  const double E = OutlineIntegral(cc, a, 1, true) + (cc > 0.0 ? ((a - cc) / cc) * OutlineIntegral(0.0, cc, 2, false) : 0.0);
  double P1, P3;
  if (E != 0.0 && std::fabs(c.My) > std::fabs(c.Fn * E / D)) {
    if (c.My > 0) {
      P1 = c.My * (a - cc) / E;
      P3 = 0.0;
    } else {
      P1 = 0.0;
      P3 = -c.My * (a - cc) / E;
    }
  } else {
    const double myE = E != 0.0 ? c.My / E : 0.0;
    P1 = (c.Fn / D + myE) * (a - cc) / 2.0;
    P3 = (c.Fn / D - myE) * (a - cc) / 2.0;
  }
  if (a - cc > 0.0) {
    k_[0] = P1 / (a - cc);
    b_[0] = k_[0] * a;
    k_[2] = -P3 / (a - cc);
    b_[2] = -k_[2] * a;
  } else {
    k_[0] = b_[0] = k_[2] = b_[2] = 0.0;
  }
  k_[1] = cc > 0.0 ? (P3 - P1) / (2.0 * cc) : 0.0;
  b_[1] = (P1 + P3) / 2.0;
  // Element areas, mirror-equal about the centre.
  const int nc = static_cast<int>(elements_.size());
  for (int i = 0; i < nc / 2; ++i) {
    const double hi = a - i * step_, lo = std::max(0.0, a - (i + 1) * step_);
    const double A = OutlineIntegral(lo, hi, 0, false);
    elements_[static_cast<std::size_t>(i)].A = A;
    elements_[static_cast<std::size_t>(nc - 1 - i)].A = A;
  }
  if (nc % 2 == 1) elements_[static_cast<std::size_t>(nc / 2)].A = 2.0 * OutlineIntegral(0.0, step_ / 2.0, 0, false);
  area_ = 0.0;
  const StiffnessRecord& k = tire->set_->stiffness;
  for (int j = 0; j < nc; ++j) {
    BrushElement& e = elements_[static_cast<std::size_t>(j)];
    area_ += e.A;
    e.kx = k.Cxp * e.A;
    e.ky = k.Cyp * e.A;
    e.x0 = a - (j + 0.5) * step_;
    e.N = Pressure(e.x0) * e.A;
  }
}

trans Tire_M1::BrushFrame(const Contact& c, double Fx, double Fy, double Mz) const {
  const StiffnessRecord& k = tire->set_->stiffness;
  const double Fv = M1Zero(c.cosG * Fy + c.sinG * c.Fn);
  const double M1 = M1Zero(Fy * c.d + c.Mxc);
  const double M3 = M1Zero(-c.sinG * c.My + (Mz - c.yc * Fx) * c.cosG + c.Mzc);
  trans T;
  T.origin = vector3(0, Fv / k.Cyr, 0);
  if (M1 != 0.0 || M3 != 0.0) T.rotation = REPundo(M1 / k.Cphir, 0, M3 / k.Cphir);
  const trans Cf(c.Rc, c.oc);
  const vector3 col2 = T.rotation.col(2);
  const vector3 u = c.Rc * col2;
  const vector3 Q = TxV(Cf, T.origin + col2 * (c.yc * c.cosG));
  const vector3 up(0, 0, 1);
  const plane A = plane::Through(u, Q);
  const plane Bp = plane::Through(up, vector3());
  const plane C = plane::Through(VvV(u, up), TxV(Cf, T.origin));
  vector3 origin;
  if (!crossing(A, Bp, C, origin)) origin = vector3();
  const vector3 f = c.Rc * T.rotation.col(3), g = c.Rc * T.rotation.col(1);
  vector3 h = std::fabs(f.z) > 0.0 ? g - f * (g.z / f.z) : g;
  h = UnitVector(h);
  const trans tread(Lambda(4, up, h), origin);
  return inverse(tread);
}

void Tire_M1::BrushPass(const Contact& c, const trans& S, const vector3& tc, double sy, double wt, double tau,
                        double* Fx, double* Fy, double* Mz) {
  const int nc = static_cast<int>(elements_.size());
  vector3 u = S.rotation.col(1) * c.v.x + S.rotation.col(2) * c.v.y;
  u.z = 0.0;
  for (BrushElement& e : elements_) e.y0 = (1.0 - e.x0 * e.x0 / (a_ * a_)) * sy / 2.0;
  const bool forward = c.omega.y > 0;
  const int first = forward ? 0 : nc - 1, stepDir = forward ? 1 : -1;
  const vector3 tcs = TxV(S, tc);
  auto tipVelocity = [&](double X, double Y) {
    if (std::fabs(wt) < kM1Small) return -u;
    return vector3(wt * (Y - tcs.y), -wt * (X - tcs.x), 0);
  };
  double X = forward ? a_ : -a_, Y = 0.0;
  vector3 w = tipVelocity(X, Y);
  X += tau / 2 * w.x;
  Y += tau / 2 * w.y;
  bool slid = false;
  for (int i = 0, j = first; i < nc; ++i, j += stepDir) {
    BrushElement& e = elements_[static_cast<std::size_t>(j)];
    e.X = X;
    e.Y = Y;
    e.dx = X - e.x0;
    e.dy = Y - e.y0;
    e.fx = e.kx * e.dx;
    e.fy = e.ky * e.dy;
    const double f = std::sqrt(e.fx * e.fx + e.fy * e.fy);
    if (e.N * c.muSt < f) {
      const double s = e.N * c.mu / f;
      e.dx *= s;
      e.dy *= s;
      e.fx *= s;
      e.fy *= s;
      e.X = e.x0 + e.dx;
      e.Y = e.y0 + e.dy;
      slid = true;
      if (std::fabs(wt) >= kM1Small) w = tipVelocity(e.X, e.Y);
    }
    X = e.X + w.x * tau;
    Y = e.Y + w.y * tau;
  }
  if (slid) {
    SmoothLongitudinal();
    SmoothLateral(c);
  }
  double sx = 0, sY = 0, mz = 0;
  for (const BrushElement& e : elements_) {
    sx += e.fx;
    sY += e.fy;
    mz += e.fy * e.X - e.fx * e.Y;
  }
  const vector3 F = VxM(vector3(sx, sY, 0), S.rotation);
  *Fx = F.x;
  *Fy = F.y;
  *Mz = mz;
}

void Tire_M1::SmoothLongitudinal() {
  const int n = static_cast<int>(elements_.size());
  if (n < 3) return;
  double maxdx = 0.0;
  for (const BrushElement& e : elements_) maxdx = std::max(maxdx, std::fabs(e.dx));
  const double tol = 0.01 * maxdx;
  for (int pass = 0; pass < 1000; ++pass) {
    std::vector<double> mean(static_cast<std::size_t>(n), 0.0);
    std::vector<int> sign(static_cast<std::size_t>(n), 0);
    for (int e = 1; e < n - 1; ++e) {
      mean[static_cast<std::size_t>(e)] =
          0.5 * (elements_[static_cast<std::size_t>(e - 1)].dx + elements_[static_cast<std::size_t>(e + 1)].dx);
      const double diff = elements_[static_cast<std::size_t>(e)].dx - mean[static_cast<std::size_t>(e)];
      sign[static_cast<std::size_t>(e)] = std::fabs(diff) < kM1Small ? 0 : (diff > 0 ? 1 : -1);
    }
    bool changed = false;
    int e = 1;
    while (e < n - 1) {
      int f = e;
      while (f + 1 < n - 1 && sign[static_cast<std::size_t>(f + 1)] == sign[static_cast<std::size_t>(e)]) ++f;
      if (sign[static_cast<std::size_t>(e)] != 0 && f - e + 1 <= 3) {
        for (int k = e; k <= f; ++k) {
          BrushElement& el = elements_[static_cast<std::size_t>(k)];
          const double mk = mean[static_cast<std::size_t>(k)];
          if (std::fabs(mk - el.dx) > tol) {
            el.dx += (mk - el.dx) / 2.0;
            changed = true;
          }
        }
      }
      e = f + 1;
    }
    if (!changed) break;
  }
  for (BrushElement& el : elements_) {
    el.fx = el.kx * el.dx;
    el.X = el.x0 + el.dx;
  }
}

void Tire_M1::SmoothLateral(const Contact& c) {
  const int n = static_cast<int>(elements_.size());
  if (n < 2) return;
  std::vector<double> s(static_cast<std::size_t>(n + 2), 0.0);
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i + 1)] = elements_[static_cast<std::size_t>(i)].dy;
  const double b = ((c.mu + c.muSt) / 2.0 * c.Fn) / (tire->set_->stiffness.Cyp * area_);
  const double tol = 50.0 * tire->params_->tireKsm * b / (double(n) * n);
  auto S = [&](int i) -> double& { return s[static_cast<std::size_t>(i)]; };
  for (int pass = 0; pass < 10000; ++pass) {
    bool curved = std::fabs(2 * S(0) + S(2) - 3 * S(1)) * 1.33333 > tol ||
                  std::fabs(2 * S(n + 1) + S(n - 1) - 3 * S(n)) * 1.33333 > tol;
    for (int i = 2; i <= n - 1 && !curved; ++i) curved = std::fabs(S(i + 1) + S(i - 1) - 2 * S(i)) > tol;
    if (!curved) break;
    S(1) += ((2 * S(0) + S(2)) / 3 - S(1)) / 2;
    for (int i = 2; i <= n - 1; ++i) S(i) += ((S(i + 1) + S(i - 1)) / 2 - S(i)) / 2;
    S(n) += ((2 * S(n + 1) + S(n - 1)) / 3 - S(n)) / 2;
  }
  for (int i = 0; i < n; ++i) {
    BrushElement& e = elements_[static_cast<std::size_t>(i)];
    e.dy = S(i + 1);
    e.fy = e.ky * e.dy;
    e.Y = e.y0 + e.dy;
  }
}

void Tire_M1::BrushForces(const Contact& c, double* Fx, double* Fy, double* Mz) {
  lastPasses = 0;
  *Fx = *Fy = *Mz = 0.0;
  if (elements_.empty() || a_ <= 0.0) return;
  const MvkTireGeomT& geo = *tire->params_->geometry;
  // The arc of the contact.
  const double ay = c.yc * c.cosG;
  const double Rc = std::fabs(ay) < kM1Small ? geo.outerRadius : tire->set_->ProfileRadius(std::fabs(ay));
  const double Ka = tire->params_->tireKa;
  const double rho = std::sqrt(Rc * Rc + a_ * a_ * (1.0 - 1.0 / (Ka * Ka)));
  const double g = c.d / c.cosG + c.yc * c.sinG;
  const double sy = -(rho - g) * c.sinG;
  const double phi = std::asin(std::min(1.0, a_ / rho));
  ElementLoads(c);
  const double wt = c.omega.z * c.cosG;
  const vector3 tc = std::fabs(wt) >= kM1Small ? vector3(-c.v.y / wt, c.v.x / wt, 0) : vector3();
  if (std::fabs(c.omega.y) < kM1Small) return;
  const double tau = 2.0 * phi / (std::fabs(c.omega.y) * elements_.size());
  double est[3] = {keptFx, keptFy, keptMz};
  double res[3] = {0, 0, 0};
  if (!tire->params_->CDR) {
    BrushPass(c, BrushFrame(c, est[0], est[1], est[2]), tc, sy, wt, tau, &res[0], &res[1], &res[2]);
    lastPasses = 1;
    *Fx = res[0];
    *Fy = res[1];
    *Mz = res[2];
    return;
  }
  std::vector<std::array<double, 3>> history;  // newest first, at most 4
  auto push = [&](const double* x) {
    history.insert(history.begin(), {x[0], x[1], x[2]});
    if (history.size() > 4) history.pop_back();
  };
  const double F0 = tire->params_->F0;
  const double scale[3] = {F0, F0, F0 * geo.outerRadius};
  for (int pass = 0; pass < 21; ++pass) {
    lastPasses = pass + 1;
    push(est);
    BrushPass(c, BrushFrame(c, est[0], est[1], est[2]), tc, sy, wt, tau, &res[0], &res[1], &res[2]);
    push(res);
    bool all = true;
    for (int k = 0; k < 3; ++k) {
      const double diff = std::fabs(res[k] - est[k]);
      if (!(diff / scale[k] < 0.0001 || diff < 0.005)) all = false;
    }
    if (all) {
      *Fx = res[0];
      *Fy = res[1];
      *Mz = res[2];
      return;
    }
    for (int k = 0; k < 3; ++k) {
      double next = res[k];
      if (history.size() == 4) {
        const double p = history[3][static_cast<std::size_t>(k)], q = history[2][static_cast<std::size_t>(k)];
        const double x = est[k], r = res[k];
        const double den = (x - p) - (r - q);
        if (std::fabs(den) >= kM1Small && std::fabs(x - p) > 0.0) {
          const double xs = (q * x - p * r) / den;
          const double ratio = (xs - p) / (x - p);
          if (ratio >= 0.0 && ratio <= 1.0) next = xs;
        }
      }
      est[k] = next;
    }
  }
  for (int k = 0; k < 3; ++k) {
    double sum = 0.0;
    for (const auto& h : history) sum += h[static_cast<std::size_t>(k)];
    res[k] = history.empty() ? 0.0 : sum / static_cast<double>(history.size());
  }
  *Fx = res[0];
  *Fy = res[1];
  *Mz = res[2];
}
