#include "elements/special/PointLine.h"

#include "desk/InfoDesk.h"
#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/SensorList.h"
#include "elements/special/ContactGeometry.h"
#include "elements/special/LocalExtremum.h"
#include "kernel/Atoms.h"
#include "model/Function.h"
#include "model/LocalSystem.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "numerics/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velto::special {

bool ChordSpline::Make(const std::vector<vector3>& points) {
  const std::size_t n = points.size();
  knots_.assign(n, 0.0);
  points_ = points;
  second_.assign(n, vector3());
  if (n < 2) return false;
  for (std::size_t i = 1; i < n; ++i) {
    const double h = EuclidNorm(points[i] - points[i - 1]);
    if (!(h > 0.0)) return false;
    knots_[i] = knots_[i - 1] + h;
  }
  if (n == 2) return true;
  const auto h = [&](std::size_t i) { return knots_[i + 1] - knots_[i]; };
  const auto slope = [&](std::size_t i) { return (points[i + 1] - points[i]) * (1.0 / h(i)); };
  if (n == 3) {
    // Not-a-knot through three points: one parabola.
    const vector3 M = (slope(1) - slope(0)) * (2.0 / (h(0) + h(1)));
    second_.assign(3, M);
    return true;
  }
  // The not-a-knot conditions (the third derivative continuous at the second and the last but one knot)
  // eliminate the end second derivatives from the tridiagonal system of the inner ones (Thomas algorithm).
  const std::size_t m = n - 2;
  std::vector<double> diag(m), upper(m), lower(m);
  std::vector<vector3> rhs(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t i = k + 1;
    lower[k] = h(i - 1);
    diag[k] = 2.0 * (h(i - 1) + h(i));
    upper[k] = h(i);
    rhs[k] = (slope(i) - slope(i - 1)) * 6.0;
  }
  const double h0 = h(0), h1 = h(1), ha = h(n - 3), hb = h(n - 2);
  diag[0] += h0 * (h0 + h1) / h1;
  upper[0] -= h0 * h0 / h1;
  diag[m - 1] += hb * (ha + hb) / ha;
  lower[m - 1] -= hb * hb / ha;
  for (std::size_t k = 1; k < m; ++k) {
    const double w = lower[k] / diag[k - 1];
    diag[k] -= w * upper[k - 1];
    rhs[k] = rhs[k] - rhs[k - 1] * w;
  }
  second_[m] = rhs[m - 1] * (1.0 / diag[m - 1]);
  for (std::size_t k = m - 1; k-- > 0;) second_[k + 1] = (rhs[k] - second_[k + 2] * upper[k]) * (1.0 / diag[k]);
  second_[0] = (second_[1] * (h0 + h1) - second_[2] * h0) * (1.0 / h1);
  second_[n - 1] = (second_[n - 2] * (ha + hb) - second_[n - 3] * hb) * (1.0 / ha);
  return true;
}

int ChordSpline::Segment(double s) const {
  int i = 0;
  const int last = static_cast<int>(knots_.size()) - 2;
  while (i < last && s > knots_[i + 1]) ++i;
  return i;
}

vector3 ChordSpline::Value(double s) const {
  const int i = Segment(s);
  const double h = knots_[i + 1] - knots_[i], u = s - knots_[i];
  const vector3& Mi = second_[i];
  const vector3& Mj = second_[i + 1];
  const vector3 b = (points_[i + 1] - points_[i]) * (1.0 / h) - (Mi * 2.0 + Mj) * (h / 6.0);
  return points_[i] + b * u + Mi * (u * u / 2.0) + (Mj - Mi) * (u * u * u / (6.0 * h));
}

vector3 ChordSpline::Derivative(double s) const {
  const int i = Segment(s);
  const double h = knots_[i + 1] - knots_[i], u = s - knots_[i];
  const vector3& Mi = second_[i];
  const vector3& Mj = second_[i + 1];
  const vector3 b = (points_[i + 1] - points_[i]) * (1.0 / h) - (Mi * 2.0 + Mj) * (h / 6.0);
  return b + Mi * u + (Mj - Mi) * (u * u / (2.0 * h));
}

vector3 ChordSpline::SecondDerivative(double s) const {
  const int i = Segment(s);
  const double h = knots_[i + 1] - knots_[i], u = s - knots_[i];
  return second_[i] + (second_[i + 1] - second_[i]) * (u / h);
}

// The squared distance from a point to the spline as the local-extremum solver's objective.
struct ChordSpline::FootSearch {
  const ChordSpline* spline;
  vector3 p;

  static bool First(void* user, const NVector& z, NVector& dF, NVector& dG, NVector& G) {
    const auto& f = *static_cast<const FootSearch*>(user);
    dF.setN(0);
    dF.Append(2.0 * VxV(f.spline->Value(z.v[0]) - f.p, f.spline->Derivative(z.v[0])));
    dG.setN(0);
    G.setN(0);
    return true;
  }
  static bool Second(void* user, const NVector& z, NVector& ddF, NVector& ddG, NVector& dG) {
    const auto& f = *static_cast<const FootSearch*>(user);
    const vector3 d1 = f.spline->Derivative(z.v[0]);
    ddF.setN(0);
    ddF.Append(2.0 * (VxV(d1, d1) + VxV(f.spline->Value(z.v[0]) - f.p, f.spline->SecondDerivative(z.v[0]))));
    ddG.setN(0);
    dG.setN(0);
    return true;
  }
};

bool ChordSpline::FootPoint(const vector3& p, double* out) const {
  if (knots_.size() < 2) return false;
  // The nearest chord gives the start.
  double best = -1.0, s = 0.0;
  for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
    const vector3 d = points_[i + 1] - points_[i];
    double lambda = VxV(p - points_[i], d) / VxV(d, d);
    lambda = lambda < 0.0 ? 0.0 : (lambda > 1.0 ? 1.0 : lambda);
    const double dist = EuclidNorm(p - (points_[i] + d * lambda));
    if (best < 0.0 || dist < best) {
      best = dist;
      s = knots_[i] + lambda * (knots_[i + 1] - knots_[i]);
    }
  }
  // Newton's method on the derivative of the squared distance |S(s) − p|², run by the local-extremum
  // solver (one variable, no constraints). Its residual 2(S − p)·S' is in metres: the target is far
  // below the geometric zero (a foot point off by a fraction of GeomZERO along the line would already tilt
  // the force across a thin gap), but above the round-off of the coordinates.
  const double L = Length();
  const double scale = EuclidNorm(p) + EuclidNorm(points_.front()) + L;
  FootSearch search{this, p};
  LocalExtremum solver(std::max(1e-6 * GeomZERO, 64.0 * std::numeric_limits<double>::epsilon() * scale));
  solver.SetFunctions(&search, &FootSearch::First, &FootSearch::Second);
  solver.Reset();
  solver.AppendX(s);
  if (!solver.Solve()) return false;
  NVector z;
  solver.X(z);
  // Beyond an end the spline's end pieces go on: the parameter leaves [0, L] as the pin passes the end.
  *out = z.v[0];
  return std::isfinite(*out);
}

int NearestVertex(const std::vector<double>& knots, double s) {
  const int last = static_cast<int>(knots.size()) - 1;
  for (int q = 0; q < last; ++q)
    if (s <= 0.5 * (knots[q] + knots[q + 1])) return q;
  return last;
}

bool ZoneOverlap(const std::vector<double>& knots, int q, double z0, double b, double* from, double* to) {
  const int last = static_cast<int>(knots.size()) - 1;
  const double z1 = z0 + b;
  const double lo = q > 0 ? 0.5 * (knots[q - 1] + knots[q]) : -std::numeric_limits<double>::infinity();
  const double hi = q < last ? 0.5 * (knots[q] + knots[q + 1]) : std::numeric_limits<double>::infinity();
  if (q == 0 ? !(hi > z0) : q == last ? !(lo < z1) : (hi < z0 || lo > z1)) return false;
  *from = std::max(lo, z0);
  *to = std::min(hi, z1);
  return true;
}

bool SegmentLengthsFit(const std::vector<vector3>& points) {
  double shortest = 1.7976931348623157e308, longest = 2.2250738585072014e-308;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double h = EuclidNorm(points[i] - points[i - 1]);
    shortest = std::min(shortest, h);
    longest = std::max(longest, h);
  }
  return !IsGeomZero(shortest) && !IsGeomZero(longest) && !(4.0 * shortest < longest);
}

bool SegmentAnglesFit(const std::vector<vector3>& points) {
  if (points.size() < 3) return true;
  const auto unit = [](const vector3& v) { return v * (1.0 / EuclidNorm(v)); };
  vector3 d = unit(points[1] - points[0]);
  for (std::size_t i = 2; i < points.size(); ++i) {
    const vector3 next = unit(points[i] - points[i - 1]);
    const double c = std::clamp(VxV(d, next), -1.0, 1.0);
    if (std::acos(c) > std::numbers::pi / 6.0) return false;
    d = next;
  }
  return true;
}

}  // namespace velto::special

namespace {
enum Position { kPoint = 0, kVertices, kLaw, kList, kZone, kKfr, kFfr, kDamp };
enum Position2 { k2Gap1 = 2, k2Law1, k2Gap2, k2Law2, k2List, k2Zone, k2Kfr, k2Ffr, k2Damp };
using velto::special::AsLawFunction;
using velto::special::FirstBody;

std::vector<mvkPassport*> Items(mvkPassport* list) {
  return list ? SensorListElements(list) : std::vector<mvkPassport*>();
}

saUnits GapUnits() { return saUnits(1.0, 0, 1, 0, 0, 0, 0, 1); }
}  // namespace

ForcePointLine1::ForcePointLine1() : ForcePointLine1(117, {kList, kZone, kKfr, kFfr, kDamp, 2}) {
  new ObjectInfo(this, 0, GapUnits(), kvstring("delta"));
}

ForcePointLine1::ForcePointLine1(int typeCode, const Layout& layout)
    : SpecialPairForce(typeCode), mvkTransformer(2, this), layout_(layout) {
  SetValue(0, -100.0 * GeomZERO);
  SetValue(1, 1.0 + 100.0 * GeomZERO);
}

bool ForcePointLine1::CheckForceLaw(int position, int listed) {
  function* law = AsLawFunction(GetParam(position));
  if (!law) {
    Report(5500, 6);
    return false;
  }
  if (law->GetArgCount() > listed + 1) {
    Report(1100, 68, FullNameOf(law));
    return false;
  }
  if (!law->ChangeUnits(velto::forces::ForceUnits())) {
    Report(1100, 1, velto::forces::ForceUnits().GetUnitsText(), FullNameOf(law));
    return false;
  }
  if (law->GetArgCount() >= 1) {
    saUnits* a0 = law->GetArgUnits(0);
    if (!a0 || !a0->IsSameDimension(velto::forces::Units(0, 1, 0))) {
      Report(1100, 60, FullNameOf(law));
      return false;
    }
  }
  return CheckZeroAtOrigin(law, law->GetArgCount());
}

bool ForcePointLine1::VerifyLine(int listed) {
  // The gap variables go into the project with their element.
  JoinOutputsToProject(this);
  point_ = dynamic_cast<mvkPoint*>(GetParam(kPoint));
  vertices_.clear();
  for (mvkPassport* v : Items(GetParam(kVertices))) vertices_.push_back(dynamic_cast<mvkPoint*>(v));
  if (vertices_.size() < 2) {
    Report(1100, 59);
    return false;
  }
  std::vector<vector3> places;
  for (mvkPoint* v : vertices_) {
    if (!v) {
      Report(1100, 59);
      return false;
    }
    places.push_back(v->gPoint3());
  }
  if (!velto::special::SegmentLengthsFit(places)) {
    Report(1100, 54);
    return false;
  }
  if (!velto::special::SegmentAnglesFit(places)) {
    Report(1100, 55);
    return false;
  }
  // A closed line (its last vertex the first, or at the same place) has no ends to leave by.
  if (vertices_.front() == vertices_.back() || IsGeomZero(EuclidNorm(places.back() - places.front()))) {
    Report(1100, 66);
    return false;
  }
  // Friction: the law F_fr(own arguments, v_τ, …) or the coefficient K_fr.
  frictionLaw_ = nullptr;
  mu_ = 0.0;
  if (Given(layout_.ffr)) {
    function* f = AsLawFunction(GetParam(layout_.ffr));
    const int least = layout_.frictionFixed, most = listed + layout_.frictionFixed;
    if (!f || f->GetArgCount() < least || f->GetArgCount() > most) {
      ReportArguments(layout_.ffr, most);
      return false;
    }
    frictionLaw_ = f;
  } else if (Given(layout_.kfr)) {
    if (!ReadFrictionCoefficient(layout_.kfr, &mu_)) return false;
  }
  // Damping across the line: a coefficient in N s/m or a function of the speed across it.
  dampingLaw_ = nullptr;
  damping_ = 0.0;
  if (Given(layout_.damp)) {
    if (function* f = AsLawFunction(GetParam(layout_.damp)); f && f->GetArgCount() >= 1) {
      dampingLaw_ = f;
    } else {
      const saUnits coefficient = velto::forces::Units(1, 0, -1);
      mvkPassport* d = GetParam(layout_.damp);
      if (!d || !d->ChangeUnits(coefficient)) {
        Report(1100, 25, coefficient.GetUnitsText());
        return false;
      }
      if (!ValueAt(layout_.damp, &damping_)) return false;
      if (damping_ < 0.0) {
        Report(1100, 9);
        return false;
      }
    }
  }
  return true;
}

bool ForcePointLine1::Verify() {
  if (!Given(kLaw) || !Given(kVertices)) {
    Report(5500, 6);
    return false;
  }
  const int listed = static_cast<int>(Items(GetParam(kList)).size());
  return CheckForceLaw(kLaw, listed) && VerifyLine(listed);
}

bool ForcePointLine1::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  return BindNodes();
}

bool ForcePointLine1::BindNodes() {
  const auto count = static_cast<std::int16_t>(vertices_.size() + 1);
  if (GetPointCount() != count) SetPointCount(count);
  if (!BuildAttachNodes()) return false;
  SetNode(0, node0_);
  SetNode(1, node1_);
  for (std::size_t i = 1; i < vertices_.size(); ++i) {
    if (vertexNodes_.size() < i) {
      vertexNodes_.push_back(new mvkNodeConst(false, false));
      AdoptInternal(vertexNodes_.back());
    }
    if (!vertexNodes_[i - 1]->Build()) return false;
    SetNode(static_cast<std::uint16_t>(i + 1), vertexNodes_[i - 1]);
  }
  // Each attachment belongs to the body of its point from the start (sensors of the element's force on a
  // body ask it before a run).
  for (std::size_t i = 0; i <= vertices_.size(); ++i) {
    mvkPassport* body = FirstBody(i == 0 ? point_ : vertices_[i - 1]);
    mvkNode* node = GetNode(static_cast<std::uint16_t>(i));
    if (body && node && node->GetContainer() != body) body->RegisterWorker(node);
  }
  return true;
}

bool ForcePointLine1::Fixation() {
  pinBody_ = FirstBody(point_);
  if (!pinBody_) {
    Report(1100, 56, FullNameOf(point_));
    return false;
  }
  if (!BindNodes()) return false;
  std::vector<mvkPassport*> bodies;
  places_.clear();
  for (mvkPoint* v : vertices_) {
    mvkPassport* b = v ? FirstBody(v) : nullptr;
    if (!b) {
      Report(1100, 56, FullNameOf(v));
      return false;
    }
    if (b == pinBody_) {
      Report(1100, 57, FullNameOf(v), FullNameOf(point_));
      return false;
    }
    bodies.push_back(b);
    places_.push_back(v->gPoint3());
  }
  if (!spline_.Make(places_)) {
    Report(1100, 62);
    return false;
  }
  zone_ = 0.1 * std::numeric_limits<double>::max();
  for (std::size_t i = 1; i < places_.size(); ++i) zone_ = std::min(zone_, 0.1 * EuclidNorm(places_[i] - places_[i - 1]));
  if (Given(layout_.zone) && !ValueAt(layout_.zone, &zone_)) return false;
  // A pin that starts off the line (beyond its ends by more than the margin of the event functions) has no
  // foot point: the research is refused (while a journal is viewed the element is switched off instead).
  double s = 0.0;
  if (IsSwitchedOn()) {
    const double L = spline_.Length();
    const bool found = spline_.FootPoint(point_->gPoint3(), &s);
    if (!found || s / L < GetLevel(0) || s / L > GetLevel(1)) {
      const manager* m = GetCurrentManager();
      if (!(m && m->IsJournalView())) {
        Report(1100, 58);
        return false;
      }
      SetActive(false);
    }
  }
  auto place = [](mvkNodeConst* node, mvkPassport* body, const vector3& at) {
    trans t;
    t.origin = TransPoint(GetRelativeTrans(body, nullptr), at);
    node->SetConstPlacement(t);
    if (node->GetContainer() != body) body->RegisterWorker(node);
    return node->Fixation();
  };
  if (!place(node0_, pinBody_, point_->gPoint3()) || !place(node1_, bodies[0], places_[0])) return false;
  for (std::size_t i = 1; i < vertices_.size(); ++i)
    if (!place(vertexNodes_[i - 1], bodies[i], places_[i])) return false;
  return ForceElement::Fixation();
}

bool ForcePointLine1::Law(mvkPassport* law, const double* fixed, int count, double* out) {
  auto* f = static_cast<function*>(law);
  double args[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < count; ++i) args[i] = fixed[i];
  const std::vector<mvkPassport*> listed = Items(GetParam(layout_.list));
  int n = count;
  for (mvkPassport* item : listed) {
    if (n >= 5) break;
    mvkBaseVariable* v = AsVariable(item);
    if (!v || !v->GetCachedValue(&args[n])) {
      Report(1100, 51);
      return false;
    }
    ++n;
  }
  const int used = f->GetArgCount() < n ? f->GetArgCount() : n;
  if (!f->ValueN(out, static_cast<short>(used), args) || !std::isfinite(*out)) {
    Report(1100, 51);
    return false;
  }
  return true;
}

bool ForcePointLine1::NormalForce(const Place& at, const vector3& damping, vector3* force, double frictionArgs[3]) {
  const vector3 gap = at.foot - at.p;
  delta_ = EuclidNorm(gap);
  const vector3 n = IsGeomZero(delta_) ? vector3() : gap * (1.0 / delta_);
  double Fn = 0.0;
  if (!Law(GetParam(kLaw), &delta_, 1, &Fn)) return false;
  *force = n * Fn;
  frictionArgs[0] = EuclidNorm(*force + damping);
  return true;
}

bool ForcePointLine1::Locate(vector3* pin) {
  const std::size_t n = vertices_.size();
  if (GetPointCount() != static_cast<std::int16_t>(n + 1)) return false;
  const ConstraintNode& a = Node(0);
  if (!a.atom) return false;
  *pin = a.atom->PointPosition(a.local.origin);
  places_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ConstraintNode& v = Node(static_cast<int>(i + 1));
    if (!v.atom) return false;
    places_[i] = v.atom->PointPosition(v.local.origin);
  }
  if (!spline_.Make(places_)) {
    Report(1100, 62);
    return false;
  }
  if (!spline_.FootPoint(*pin, &s_)) {
    Report(1100, 58);
    return false;
  }
  return true;
}

bool ForcePointLine1::GetValueTransformer(int, double* out) {
  vector3 pin;
  if (!IsSwitchedOn() || !Locate(&pin)) return false;
  *out = s_ / spline_.Length();
  return true;
}

void ForcePointLine1::Spread(const vector3& pin, const vector3& F) {
  const std::vector<double>& knots = spline_.Knots();
  const std::size_t n = places_.size();
  loadForce_.assign(n, vector3());
  loadMoment_.assign(n, vector3());
  loadWeight_.assign(n, 0.0);
  const double size = EuclidNorm(F);
  if (!IsGeomZero(zone_)) {
    // Each vertex takes the share of the force its cell holds of the zone, at the middle of that part.
    const vector3 unit = IsZero(size) ? vector3() : F * (1.0 / size);
    const double z0 = s_ - 0.5 * zone_;
    for (std::size_t q = 0; q < n; ++q) {
      double from = 0.0, to = 0.0;
      if (!velto::special::ZoneOverlap(knots, static_cast<int>(q), z0, zone_, &from, &to)) continue;
      const double share = (to - from) * size / zone_;
      loadForce_[q] = unit * -share;
      loadMoment_[q] = VvV(spline_.Value(0.5 * (from + to)) - places_[q], loadForce_[q]);
      loadWeight_[q] = -share;
    }
  } else {
    const auto k = static_cast<std::size_t>(velto::special::NearestVertex(knots, s_));
    loadForce_[k] = F * -1.0;
    loadMoment_[k] = VvV(spline_.Value(s_) - places_[k], loadForce_[k]);
    loadWeight_[k] = size;
  }
  // The line's loads carry no moment about the pin: their moment there is taken off in proportion.
  vector3 M;
  double W = 0.0;
  for (std::size_t q = 0; q < n; ++q) {
    M = M + loadMoment_[q] + VvV(places_[q] - pin, loadForce_[q]);
    W += loadWeight_[q];
  }
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(F, R), vector3());
  for (std::size_t q = 0; q < n; ++q) {
    if (loadWeight_[q] != 0.0 && W != 0.0) loadMoment_[q] = loadMoment_[q] - M * (loadWeight_[q] / W);
    if (NodeFrame(static_cast<int>(q + 1), R, arm))
      PointForce(static_cast<int>(q + 1)) = strength(VxM(loadForce_[q], R), VxM(loadMoment_[q], R));
  }
}

bool ForcePointLine1::compute() {
  for (int i = 0; i < GetPointCount(); ++i) PointForce(i) = strength();
  if (!IsSwitchedOn()) return true;
  Place at;
  onLine_ = Locate(&at.p);
  if (!onLine_) return false;
  at.foot = spline_.Value(s_);
  at.tau = spline_.Derivative(s_);
  at.tau = at.tau * (1.0 / EuclidNorm(at.tau));
  // The pin's velocity relative to the body of the vertex nearest the foot point, along and across the line.
  const ConstraintNode& a = Node(0);
  const ConstraintNode& b = Node(velto::special::NearestVertex(spline_.Knots(), s_) + 1);
  at.v = a.atom->PointVelocity(a.local.origin) - b.atom->GetVelocity() -
         VvV(b.atom->GetOmega(), at.p - b.atom->GetOrigin());
  const double vTau = VxV(at.v, at.tau);
  const vector3 vAcross = at.v - at.tau * vTau;
  vector3 Fd;
  if (dampingLaw_) {
    const double speed = EuclidNorm(vAcross);
    double fd = 0.0;
    if (!static_cast<function*>(dampingLaw_)->Value(&fd, speed)) {
      Report(1100, 51);
      return false;
    }
    if (speed > 0.0) Fd = vAcross * (-fd / speed);
  } else {
    Fd = vAcross * -damping_;
  }
  vector3 across;
  double frictionArgs[3] = {0.0, 0.0, 0.0};
  if (!NormalForce(at, Fd, &across, frictionArgs)) return false;
  const vector3 Fnormal = across + Fd;
  double friction = 0.0;
  if (frictionLaw_) {
    frictionArgs[layout_.frictionFixed - 1] = vTau;
    if (!Law(frictionLaw_, frictionArgs, layout_.frictionFixed, &friction)) return false;
    if (IsGeomZero(vTau)) friction = 0.0;
  } else {
    friction = velto::special::FrictionRamp(mu_, EuclidNorm(Fnormal), vTau);
  }
  const double sign = vTau > 0.0 ? 1.0 : (vTau < 0.0 ? -1.0 : 0.0);
  Spread(at.p, Fnormal - at.tau * (sign * friction));
  return true;
}

bool ForcePointLine1::GetInfoValue(int code, double* out) {
  (void)code;
  *out = delta_;
  return true;
}

// ===== two gaps =====

ForcePointLine2::ForcePointLine2() : ForcePointLine1(118, {k2List, k2Zone, k2Kfr, k2Ffr, k2Damp, 3}) {
  new ObjectInfo(this, 10, GapUnits(), kvstring("delta1"));
  new ObjectInfo(this, 11, GapUnits(), kvstring("delta2"));
}

bool ForcePointLine2::Verify() {
  if (!Given(k2Law1) || !Given(k2Law2) || !Given(kVertices) || !GetParam(k2Gap1) || !GetParam(k2Gap2)) {
    Report(5500, 6);
    return false;
  }
  const int listed = static_cast<int>(Items(GetParam(k2List)).size());
  return CheckForceLaw(k2Law1, listed) && CheckForceLaw(k2Law2, listed) && VerifyLine(listed);
}

bool ForcePointLine2::Fixation() {
  if (!ForcePointLine1::Fixation()) return false;
  // The gap vectors as they lie in the pin's body.
  const matrix toPin = GetRelativeTrans(pinBody_, nullptr).rotation;
  auto* v1 = dynamic_cast<mvkVector*>(GetParam(k2Gap1));
  auto* v2 = dynamic_cast<mvkVector*>(GetParam(k2Gap2));
  if (!v1 || !v2) {
    Report(5500, 6);
    return false;
  }
  e1_ = MxV(toPin, v1->gVector3());
  e2_ = MxV(toPin, v2->gVector3());
  return true;
}

namespace {
double AngleBetween(const vector3& a, const vector3& b) { return std::atan2(EuclidNorm(VvV(a, b)), VxV(a, b)); }
}  // namespace

bool ForcePointLine2::NormalForce(const Place& at, const vector3& damping, vector3* force, double frictionArgs[3]) {
  // The gap vectors now, turned with the pin's body.
  const ConstraintNode& a = Node(0);
  const matrix R = a.atom->GetRotation() * a.local.rotation;
  const vector3 e1 = MxV(R, e1_), e2 = MxV(R, e2_);
  const double quarter = M_PI / 4;
  const double between = AngleBetween(e1, e2);
  if (between < quarter || between > 3 * quarter) {
    Report(1100, 63);
    return false;
  }
  const vector3 p1 = e1 - at.tau * VxV(e1, at.tau), p2 = e2 - at.tau * VxV(e2, at.tau);
  if (AngleBetween(p1, e1) > quarter) {
    Report(1100, 64);
    return false;
  }
  if (AngleBetween(p2, e2) > quarter) {
    Report(1100, 65);
    return false;
  }
  const vector3 u1 = p1 * (1.0 / EuclidNorm(p1));
  const vector3 c = VvV(u1, at.tau);
  const vector3 u2 = AngleBetween(p2, c) <= M_PI / 2 ? c : c * -1.0;
  const vector3 off = at.p - at.foot;
  delta1_ = VxV(u1, off);
  delta2_ = VxV(u2, off);
  delta_ = EuclidNorm(off);
  double F1 = 0.0, F2 = 0.0;
  if (!Law(GetParam(k2Law1), &delta1_, 1, &F1) || !Law(GetParam(k2Law2), &delta2_, 1, &F2)) return false;
  // g1 = −u1, g2 = −u2: a positive law pushes the pin back to the line.
  *force = u1 * -F1 + u2 * -F2;
  // Each gap's force with the damping's part along its direction.
  frictionArgs[0] = std::fabs(-F1 + VxV(damping, u1));
  frictionArgs[1] = std::fabs(-F2 + VxV(damping, u2));
  return true;
}

bool ForcePointLine2::GetInfoValue(int code, double* out) {
  *out = IsSwitchedOn() ? (code == 11 ? delta2_ : delta1_) : 0.0;
  return true;
}
