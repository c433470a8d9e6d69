#include "model/catalogue/ParameterObjects.h"

#include "kvcore/kvtolerance.h"
#include "model/FlagString.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Units records of the checks.
const saUnits kNoUnits;
const saUnits kLength(1.0, 0, 1, 0, 0, 0, 0, 0);
const saUnits kAngle(1.0, 0, 0, 0, 1, 0, 0, 0);
const saUnits kMass(1.0, 1, 0, 0, 0, 0, 0, 0);
const saUnits kTime(1.0, 0, 0, 1, 0, 0, 0, 0);
const saUnits kRate(1.0, 0, 0, -1, 0, 0, 0, 0);
const saUnits kForce(1.0, 1, 1, -2, 0, 0, 0, 0);
const saUnits kCompliance(1.0, -1, 0, 2, 0, 0, 0, 0);
const saUnits kInertia(1.0, 1, 2, 0, 0, 0, 0, 0);

// Queues (group, number) with the object's full dotted name.
bool Refuse(mvkPassport* obj, int group, int number) {
  kvstring name;
  obj->GetFullName(name, '.');
  GetInfoDesk()->AddMessage(group, number, InfoDesk::kText, &name);
  return false;
}

// Position i is given by the user (present and not made by the program).
bool Given(mvkPassport* obj, int i) {
  mvkPassport* raw = obj->GetParameterRaw(i);
  return raw && !raw->IsAnonymousSystem();
}

// Position i, when present, has units of the dimension u.
bool UnitsFit(mvkPassport* obj, int i, const saUnits& u) {
  if (!obj->GetParameterRaw(i)) return true;
  mvkPassport* p = obj->GetParam(i);
  return p && p->ChangeUnits(u);
}

bool NumberAt(mvkPassport* obj, int i, double* out) {
  mvkBaseVariable* x = AsVariable(obj->GetParam(i));
  return x && x->GetCachedValue(out);
}

bool IsZeroValue(double x) { return std::fabs(x) <= GetZERO(); }

}  // namespace

Template::Template(int subtype, int parameterCount) : mvkPassport(134, subtype, parameterCount, -1, nullptr, false) {}

Template::~Template() = default;

ReferenceTemplate::ReferenceTemplate() : Template(4, 1) {}

mvkPassport* ReferenceTemplate::GetTemplate() {
  std::unordered_set<mvkPassport*> seen{this};
  mvkPassport* p = GetParameterUnchecked(0);
  while (p) {
    p = p->Dereference();
    if (!p || !seen.insert(p).second) return nullptr;
    if (auto* ref = dynamic_cast<ReferenceTemplate*>(p)) {
      p = ref->GetParameterUnchecked(0);
      continue;
    }
    return dynamic_cast<Template*>(p) ? p->GetTemplate() : nullptr;
  }
  return nullptr;
}

// ===== Tire geometry =====

MvkTireGeomT::MvkTireGeomT() : Template(320, 6) {}

MvkTireGeomT::MvkTireGeomT(const MvkTireGeomT& other)
    : Template(320, 6),
      width(other.width),
      outerRadius(other.outerRadius),
      rimRadius(other.rimRadius),
      profileRadius(other.profileRadius),
      sliceCount(other.sliceCount),
      resolution(other.resolution),
      changed(other.changed) {}

bool MvkTireGeomT::SameValues(const MvkTireGeomT& o) const {
  return width == o.width && outerRadius == o.outerRadius && rimRadius == o.rimRadius &&
         profileRadius == o.profileRadius && sliceCount == o.sliceCount && resolution == o.resolution;
}

bool MvkTireGeomT::Verify() {
  changed = 1;
  const MvkTireGeomT kept(*this);
  for (int i = 0; i < 4; ++i)
    if (!UnitsFit(this, i, kLength)) return Refuse(this, 5500, 7);
  double* lengths[4] = {&width, &outerRadius, &rimRadius, &profileRadius};
  for (int i = 0; i < 4; ++i)
    if (!NumberAt(this, i, lengths[i])) return false;
  if (width <= 0.0) return Refuse(this, 2600, 0);
  if (outerRadius <= 0.0) return Refuse(this, 2600, 1);
  if (rimRadius <= 0.0) return Refuse(this, 2600, 2);
  if (profileRadius < 0.0) return Refuse(this, 2600, 3);
  if (2.0 * profileRadius < width) return Refuse(this, 2600, 4);
  auto count = [this](int i, int fallback, int below, int* out) {
    *out = fallback;
    if (!Given(this, i)) return true;
    if (!UnitsFit(this, i, kNoUnits)) return Refuse(this, 2600, 7);
    double v = 0.0;
    if (!NumberAt(this, i, &v)) return false;
    if (!(v >= 1.0)) return Refuse(this, 2600, below);
    *out = static_cast<int>(std::floor(v));
    return true;
  };
  if (!count(4, 5, 19, &sliceCount) || !count(5, 500, 20, &resolution)) return false;
  changed = SameValues(kept) ? 0 : 1;
  return true;
}

void MvkTireGeomT::SliceProfile(double& step, std::vector<double>& offsets, std::vector<double>& radii) const {
  const int n = sliceCount;
  step = width / n;
  offsets.resize(static_cast<std::size_t>(n));
  radii.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double x = (step - width) / 2.0 + i * step;
    offsets[static_cast<std::size_t>(i)] = x;
    radii[static_cast<std::size_t>(i)] =
        std::sqrt((profileRadius + x) * (profileRadius - x)) + (outerRadius - profileRadius);
  }
}

void MvkTireGeomT::ChordLengths(double h, const std::vector<double>& radii, std::vector<double>& chords) const {
  const double a = std::fabs(outerRadius - h);
  chords.clear();
  for (double r : radii)
    if (r > a) chords.push_back(2.0 * std::sqrt(r * r - a * a));
}

void MvkTireGeomT::ChordsAndArcs(double h, const std::vector<double>& radii, std::vector<double>& chords,
                                 std::vector<double>& arcs) const {
  const double a = std::fabs(outerRadius - h);
  chords.clear();
  arcs.clear();
  for (double r : radii)
    if (r > a) {
      chords.push_back(2.0 * r * std::sqrt(1.0 - (a / r) * (a / r)));
      arcs.push_back(2.0 * r * std::acos(a / r));
    }
}

double MvkTireGeomT::ContactArea(double h, double step, const std::vector<double>& radii,
                                 std::vector<double>& chords) const {
  ChordLengths(h, radii, chords);
  double sum = 0.0;
  for (double c : chords) sum += c;
  return step * sum;
}

mvkUserJointFriction::mvkUserJointFriction() : Template(298, 6) {}

bool mvkUserJointFriction::Verify() {
  for (int i = 0; i < 3; ++i)
    if (!UnitsFit(this, i, kLength)) return Refuse(this, 3100, 3);
  if (!UnitsFit(this, 3, kForce)) return Refuse(this, 3100, 5);
  if (!UnitsFit(this, 4, kNoUnits)) return Refuse(this, 3100, 1);
  if (Given(this, 5) && !UnitsFit(this, 5, kNoUnits)) return Refuse(this, 3100, 48);
  for (int i = 0; i < 3; ++i) {
    if (!NumberAt(this, i, &values[i])) return false;
    if (values[i] < 0.0 || IsZeroValue(values[i])) return Refuse(this, 3100, 4);
  }
  if (!NumberAt(this, 3, &values[4])) return false;
  if (values[4] < 0.0) return Refuse(this, 3100, 37);
  if (!NumberAt(this, 4, &values[3])) return false;
  if (values[3] < 0.0) return Refuse(this, 3100, 2);
  values[5] = 1.3;
  if (Given(this, 5)) {
    if (!NumberAt(this, 5, &values[5])) return false;
    if (values[5] < 0.0) return Refuse(this, 3100, 49);
  }
  return true;
}

vector3 mvkUserJointFriction::FrictionArms(const UserJointQuantities& j) const {
  const vector3 L = ContactSize();
  if (j.k == 1 && j.n >= 1) {
    switch (j.axis[j.n - 1]) {
      case 0: return {L.x / 2, (L.y + L.z) / 4, (L.y + L.z) / 4};
      case 1: return {(L.x + L.z) / 4, L.y / 2, (L.x + L.z) / 4};
      default: return {(L.x + L.y) / 4, (L.x + L.y) / 4, L.z / 2};
    }
  }
  return L * 0.5;
}

double mvkUserJointFriction::FrictionLimit(const UserJointQuantities& j) const {
  const vector3 arms = FrictionArms(j);
  const int t = j.n - j.k;
  double p = 0.0;
  if (t == 1) {
    p = std::fabs(j.R[0]);
  } else if (t > 1) {
    for (int i = 0; i < t; ++i) p += j.R[i] * j.R[i];
    p = std::sqrt(p);
  }
  double s = 0.0;
  if (j.k == 1) {
    s = std::fabs(j.R[j.n - 1] * EuclidNorm(j.u) / arms[j.axis[j.n - 1]]);
  } else if (j.k > 1) {
    for (int i = t; i < j.n; ++i) {
      const double r = j.R[i] / arms[j.axis[i]];
      s += r * r;
    }
    s = std::sqrt(s);
  }
  return (p + s) * FrictionCoefficient() + FrictionForce();
}

double mvkUserJointFriction::FreeReactionNorm(const UserJointQuantities& j) const {
  const vector3 arms = FrictionArms(j);
  const int t = j.n - j.k;
  double p = 0.0;
  if (3 - t == 1) {
    p = std::fabs(j.R[j.n]);
  } else if (t < 3) {
    for (int i = j.n; i < j.n + 3 - t && i < 6; ++i) p += j.R[i] * j.R[i];
    p = std::sqrt(p);
  }
  double s = 0.0;
  if (j.k == 2) {
    s = std::fabs(j.R[5] / arms[j.axis[5]]);
  } else if (j.k < 2) {
    for (int i = j.k + 3; i <= 5; ++i) {
      const double r = j.R[i] / arms[j.axis[i]];
      s += r * r;
    }
    s = std::sqrt(s);
  }
  return p + s;
}

void mvkUserJointFriction::SlidingSpeed(const UserJointQuantities& j, const vector3& arms, double& p,
                                        double& speed) const {
  const double mean = (arms.x + arms.y + arms.z) / 3.0;
  double a = 0.0;
  if (j.k == 3) {
    p = mean;
  } else {
    const double c = std::fabs(j.w.x) + std::fabs(j.w.y) + std::fabs(j.w.z);
    p = c > j.threshold
            ? (std::fabs(j.w.x) * arms.x + std::fabs(j.w.y) * arms.y + std::fabs(j.w.z) * arms.z) / c
            : mean;
    a = p * p * VxV(j.w, j.w);
  }
  const double b = (j.n - j.k) == 3 ? 0.0 : VxV(j.v, j.v);
  speed = std::sqrt(b + a);
}

strength mvkUserJointFriction::FrictionWrench(const UserJointQuantities& j) const {
  const double vmax = std::max({std::fabs(j.v.x), std::fabs(j.v.y), std::fabs(j.v.z)});
  const double wmax = std::max({std::fabs(j.w.x), std::fabs(j.w.y), std::fabs(j.w.z)});
  if (vmax < j.threshold && wmax < j.threshold) return strength();
  double p = 0.0, speed = 0.0;
  SlidingSpeed(j, FrictionArms(j), p, speed);
  if (speed <= 0.0) return strength();
  return strength(j.v * (-j.F / speed), j.w * (-j.F * p * p / speed));
}

// ===== Limits =====

mvkUserJointLimit::mvkUserJointLimit() : Template(297, 13) {}

bool mvkUserJointLimit::Verify() {
  for (int a = 0; a < 3; ++a) {
    lowerStops[a] = Stop();
    upperStops[a] = Stop();
    rotations[a] = RotationStop();
  }
  limitCoefficient = 0.0;
  // A value that cannot be computed fails the check (as the friction template does).
  for (int a = 0; a < 3; ++a) {
    Stop* stops[2] = {&lowerStops[a], &upperStops[a]};
    for (int e = 0; e < 2; ++e) {
      const int i = 2 * a + e;
      if (!UnitsFit(this, i, kLength)) return Refuse(this, 3100, 38);
      if (Given(this, i)) {
        if (!NumberAt(this, i, &stops[e]->value)) return false;
        stops[e]->set = true;
      }
    }
  }
  for (int a = 0; a < 3; ++a)
    if (lowerStops[a].set && upperStops[a].set && upperStops[a].value < lowerStops[a].value)
      return Refuse(this, 3100, 42 + a);
  for (int a = 0; a < 3; ++a) {
    const int lo = 6 + 2 * a, hi = lo + 1;
    if (GetParameterRaw(lo)) {
      if (!UnitsFit(this, lo, kAngle)) return Refuse(this, 3100, 39);
      if (!Given(this, lo)) continue;
      double v = 0.0;
      if (!NumberAt(this, lo, &v)) return false;
      rotations[a].set = true;
      rotations[a].lower = normAngle(v);
      if (!GetParameterRaw(hi)) return Refuse(this, 3100, 56);
      if (!UnitsFit(this, hi, kAngle)) return Refuse(this, 3100, 39);
      if (!NumberAt(this, hi, &v)) return false;
      rotations[a].upper = normAngle(v);
      // Stops a whole turn apart leave no arc.
      const double d = rotations[a].upper - rotations[a].lower;
      if (std::fabs(d) <= GetGeomZERO() || std::fabs(std::fabs(d) - kTwoPi) <= GetGeomZERO())
        return Refuse(this, 3100, 45 + a);
    } else if (GetParameterRaw(hi)) {
      return Refuse(this, 3100, 56);
    }
  }
  if (!GetParameterRaw(12)) return true;
  if (!UnitsFit(this, 12, kNoUnits)) return Refuse(this, 3100, 40);
  if (Given(this, 12) && !NumberAt(this, 12, &limitCoefficient)) return false;
  if (limitCoefficient < 0.0 || limitCoefficient > 1.0) return Refuse(this, 3100, 41);
  return true;
}

bool mvkUserJointLimit::GetStop(int axis, bool translation, bool lower, double& out) const {
  if (axis < 0 || axis > 2) return false;
  if (translation) {
    const Stop& s = lower ? lowerStops[axis] : upperStops[axis];
    if (s.set) out = s.value;
    return s.set;
  }
  if (!rotations[axis].set) return false;
  out = lower ? rotations[axis].lower : rotations[axis].upper;
  return true;
}

double mvkUserJointLimit::AngleGap(double a, double b) {
  const double d = std::fabs(b - a);
  return d > kPi ? kTwoPi - d : d;
}

bool mvkUserJointLimit::IsAhead(double a, double b) { return a < b ? (b - a < kPi) : (a - b > kPi); }

namespace {
// Whether x lies on the arc running counter-clockwise from `from` to `to` (ends included).
bool OnArc(double from, double to, double x) {
  const double span = std::fmod(std::fmod(to - from, kTwoPi) + kTwoPi, kTwoPi);
  const double at = std::fmod(std::fmod(x - from, kTwoPi) + kTwoPi, kTwoPi);
  return at <= span + 1e-12 || at >= kTwoPi - 1e-12;
}
}  // namespace

bool mvkUserJointLimit::IsOutsideArc(const RotationStop& stop, double x, bool& nearerLower) {
  x = normAngle(x);
  const bool inside = stop.upper > stop.lower ? (x >= stop.lower && x <= stop.upper)
                                              : (x >= stop.lower || x <= stop.upper);
  nearerLower = AngleGap(x, stop.upper) > AngleGap(x, stop.lower);
  return !inside;
}

bool mvkUserJointLimit::StopCrossed(const RotationStop& stop, double A, double B, int& side) {
  bool nearerA = false, nearerB = false;
  const bool outA = IsOutsideArc(stop, A, nearerA);
  const bool outB = IsOutsideArc(stop, B, nearerB);
  if (IsZeroValue(A - B) || (outA && outB)) {
    side = nearerB ? 1 : 0;
    return outB;
  }
  if (!outB) return false;
  if (IsAhead(A, B)) {
    side = 0;
    return !OnArc(A, B, stop.upper);
  }
  side = 1;
  return !OnArc(B, A, stop.lower);
}

bool mvkUserJointLimit::CheckAxis(const vector3& translation, const vector3& angles1, const vector3& angles2,
                                  int axis, bool translationAxis, int& side) const {
  if (axis < 0 || axis > 2) return false;
  if (translationAxis) {
    if (lowerStops[axis].set && lowerStops[axis].value > translation[axis]) {
      side = 1;
      return true;
    }
    if (upperStops[axis].set && upperStops[axis].value < translation[axis]) {
      side = 0;
      return true;
    }
    return false;
  }
  if (!rotations[axis].set) return false;
  return StopCrossed(rotations[axis], angles2[axis], angles1[axis], side);
}

// ===== Contact data =====

mvkContactTemplate::mvkContactTemplate() : Template(305, 7) {}

bool mvkContactTemplate::Verify() {
  if (!GetParameterRaw(0) && IsAnonymousSystem()) return true;
  const struct {
    const saUnits* units;
    int unitsMessage;
    int valueMessage;
  } rows[6] = {{&kNoUnits, 40, 41}, {&kCompliance, 52, 50}, {&kLength, 51, 51},
               {&kLength, 51, 51},  {&kForce, 54, 55},      {&kNoUnits, 1, 2}};
  for (int i = 0; i < 6; ++i)
    if (!UnitsFit(this, i, *rows[i].units)) return Refuse(this, 3100, rows[i].unitsMessage);
  if (Given(this, 6) && !UnitsFit(this, 6, kNoUnits)) return Refuse(this, 3100, 48);
  for (int i = 0; i < 6; ++i) {
    if (!NumberAt(this, i, &values[i])) return false;
    const bool bad = i == 0 ? (values[0] < 0.0 || values[0] > 1.0) : values[i] < 0.0;
    if (bad) return Refuse(this, 3100, rows[i].valueMessage);
  }
  values[6] = 1.3;
  if (Given(this, 6)) {
    if (!NumberAt(this, 6, &values[6])) return false;
    if (values[6] < 0.0) return Refuse(this, 3100, 49);
  }
  return true;
}

mvkTensor::mvkTensor(int subtype, int parameterCount, int nameIndex, mvkPassport* owner, bool flag)
    : mvkPassport(124, subtype, parameterCount, nameIndex, owner, flag) {}

smatrix mvkTensor::GetTensor() { ReportError("mvkTensor::GetTensor"); }

bool mvkTensor::Verify() {
  if (GetSubtype() == 4) return true;
  for (int i = 0; i < GetParameterCount(); ++i) {
    if (!GetParameterRaw(i)) continue;
    if (!UnitsFit(this, i, kInertia)) return Refuse(this, 2300, 0);
    double v = 0.0;
    if (!NumberAt(this, i, &v)) return false;
  }
  return true;
}

mvkTensorDef::mvkTensorDef(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(2, 6, nameIndex, owner, flag) {}

mvkTensorVoid::mvkTensorVoid(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(3, 6, nameIndex, owner, flag) {}

mvkTensorRef::mvkTensorRef(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(4, 1, nameIndex, owner, flag) {}

smatrix mvkTensorRef::GetTensor() {
  // The tensor the reference designates: the object at parameter 0, through whatever it stands for.
  mvkPassport* p = GetParameterUnchecked(0);
  mvkPassport* target = p ? p->Dereference() : nullptr;
  auto* tensor = dynamic_cast<mvkTensor*>(target);
  if (!tensor || tensor == this) ReportError("mvkTensor::GetTensor");
  return tensor->GetTensor();
}

mvkTensorMain::mvkTensorMain(int nameIndex, mvkPassport* owner, bool flag) : mvkTensor(198, 3, nameIndex, owner, flag) {}

namespace {
double TensorNumber(mvkPassport* t, int i) {
  double v = 0.0;
  mvkBaseVariable* x = AsVariable(t->GetParam(i));
  return x && x->GetCachedValue(&v) ? v : 0.0;
}
smatrix SixNumberTensor(mvkPassport* t) {
  auto p = [t](int i) { return TensorNumber(t, i); };
  return smatrix(p(0), -p(1), -p(2), p(3), -p(4), p(5));
}
}  // namespace

smatrix mvkTensorDef::GetTensor() { return SixNumberTensor(this); }
smatrix mvkTensorVoid::GetTensor() { return SixNumberTensor(this); }
smatrix mvkTensorMain::GetTensor() { return smatrix(TensorNumber(this, 0), TensorNumber(this, 1), TensorNumber(this, 2)); }

mvkUnitsScale::mvkUnitsScale() : mvkPassport(304, 2, 5, -1, nullptr, false) {}

bool mvkUnitsScale::Verify() {
  // Parameters length, angle, mass, time, force; members length, mass, time, force, angle.
  const saUnits* units[5] = {&kLength, &kAngle, &kMass, &kTime, &kForce};
  const int member[5] = {0, 4, 1, 2, 3};
  for (int i = 0; i < 5; ++i) {
    // A scale not given stays as it is (1 at first).
    if (!GetParameterRaw(i)) continue;
    if (!UnitsFit(this, i, *units[i])) return false;
    double v = 0.0;
    if (!NumberAt(this, i, &v)) return false;
    scales[member[i]] = v;
  }
  return true;
}

mvkDampMatrixType::mvkDampMatrixType(int subtype, int parameterCount)
    : mvkPassport(305, subtype, parameterCount, -1, nullptr, false) {}

bool mvkDampMatrixType::Verify() {
  const char* keyword = GetKind() == 0 ? "gammaOverall" : GetKind() == 1 ? "gammaIndivid" : "Rayleigh";
  auto refuse = [keyword] {
    GetInfoDesk()->Add(5500, 7, kvstring(keyword));
    return false;
  };
  switch (GetKind()) {
    case 0:
      return UnitsFit(this, 0, kNoUnits) || refuse();
    case 1: {
      mvkPassport* p = GetParam(0);
      if (p && p->GetType(false) == 139) p = p->CastTo(3);
      auto* list = dynamic_cast<mvkList*>(p);
      if (!list) return UnitsFit(this, 0, kNoUnits) || refuse();
      for (int j = 0; j < list->GetParameterCount(); ++j) {
        mvkPassport* e = list->GetParam(j);
        if (!e || !e->ChangeUnits(kNoUnits)) return refuse();
      }
      return true;
    }
    default:
      // The stiffness coefficient in seconds, the mass coefficient in 1/s, as the catalogue writes them.
      return (UnitsFit(this, 0, kTime) && UnitsFit(this, 1, kRate)) || refuse();
  }
}

mvkDampMatrixType1::mvkDampMatrixType1() : mvkDampMatrixType(264, 1) {}

mvkDampMatrixType2::mvkDampMatrixType2() : mvkDampMatrixType(263, 1) {}

mvkDampMatrixType3::mvkDampMatrixType3() : mvkDampMatrixType(265, 2) {}
