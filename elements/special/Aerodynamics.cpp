#include "elements/special/Aerodynamics.h"

#include "desk/InfoDesk.h"
#include "elements/sensors/FlowAngles.h"
#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/SensorList.h"
#include "kernel/Atoms.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/MediumProducts.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <cmath>
#include <vector>

namespace {
using velto::kinds::kNodeType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;
constexpr int kSymmetric = 110;
constexpr int kMaxPasses = 9;

saUnits Angle() { return saUnits(1.0, 0, 0, 0, 1, 0, 0, 4); }
saUnits PerRadian() { return saUnits(1.0, 0, 0, 0, -1, 0, 0, 0); }
saUnits None() { return saUnits(1.0, 0, 0, 0, 0, 0, 0, 0); }
saUnits Metre() { return saUnits(1.0, 0, 1, 0, 0, 0, 0, 0); }

double UnsignedAngle(const vector3& a, const vector3& b) {
  const double c = VxV(a, b);
  const double s = EuclidNorm(VvV(a, b));
  return std::atan2(s, c);
}

std::vector<mvkBaseVariable*> Variables(mvkPassport* list) {
  std::vector<mvkBaseVariable*> out;
  if (list)
    for (mvkPassport* item : SensorListElements(list)) out.push_back(AsVariable(item));
  return out;
}

// The part of v across the unit axis e.
vector3 Across(const vector3& v, const vector3& e) { return v - e * VxV(v, e); }

saUnits Speed() { return saUnits(1.0, 0, 1, -1, 0, 0, 0, 0); }

// The output variables of a kind: code, units, name.
struct OutputRow {
  int code;
  saUnits units;
  const char* name;
};
void AddOutputs(mvkPassport* owner, std::initializer_list<OutputRow> rows) {
  for (const OutputRow& r : rows) new ObjectInfo(owner, r.code, r.units, kvstring(r.name));
}
}  // namespace

// ===== what the kinds share =====

AeroForce::AeroForce(int subtype, const Layout& layout) : PairForce(1, subtype), layout_(layout) {}

vector3 AeroForce::Frame::Position(const vector3& local) const {
  return atom ? atom->PointPosition(local) : local;
}

vector3 AeroForce::Frame::Velocity(const vector3& local) const {
  return atom ? atom->PointVelocity(local) : vector3();
}

matrix AeroForce::Frame::Rotation() const {
  if (atom) return atom->GetRotation();
  matrix I;
  I.SetIdentity();
  return I;
}

matrix AeroForce::Frame::Axes() const { return Rotation() * node.rotation; }

vector3 AeroForce::Frame::Axis(int i) const {
  return Axes().GetCol(i);
}

bool AeroForce::ReadFrame(Frame& f) const {
  const ConstraintNode& rec = Node(0);
  if (rec.atom) {
    f.atom = rec.atom;
    f.node = rec.local;
    return true;
  }
  // Outside a run: the node as placed, at rest.
  if (!node_) return false;
  f.atom = nullptr;
  f.node = node_->GetWorldTrans();
  return true;
}

bool AeroForce::FlowAt(const Frame& f, const vector3& local, vector3* v, double* a, double* rho, bool density) {
  if (!medium_) return false;
  const vector3 p = f.Position(local);
  if (!medium_->RelativeVelocityAt(p, f.Velocity(local), v)) return false;
  if (!medium_->SoundSpeedAt(p, a)) return false;
  return !density || medium_->DensityAt(p, rho);
}

vector3 AeroForce::RelativeOmega(const Frame& f) const {
  vector3 base;
  if (!medium_ || !medium_->BaseAngularVelocity(&base)) base = vector3();
  const vector3 omega = f.atom ? f.atom->GetOmega() : vector3();
  return VxM(omega - base, f.Axes());
}

void AeroForce::SetLoad(const vector3& force, const vector3& moment) {
  matrix R;
  vector3 arm;
  if (NodeFrame(0, R, arm)) PointForce(0) = strength(VxM(force, R), VxM(moment, R));
}

bool AeroForce::Build() {
  ReadSwitch();
  const bool pointAndAxis = layout_.point >= 0;
  if (node_ == nullptr) {
    node_ = pointAndAxis ? static_cast<mvkNode*>(new mvkNodePVx()) : new mvkNodeRef();
    AdoptInternal(node_);
    SetNode(0, node_);
  }
  if (mvkPassport* body = GetParam(layout_.body); body && node_->GetContainer() != body) body->RegisterWorker(node_);
  if (pointAndAxis) {
    node_->SetParameterChecked(0, GetParameterRaw(layout_.point), kPointType, false);
    node_->SetParameterChecked(1, GetParameterRaw(layout_.axis), kVectorType, false);
  } else {
    node_->SetParameterChecked(0, GetParameterRaw(layout_.node), kNodeType, false);
  }
  node_->Build();
  JoinOutputsToProject(this);
  return Verify();
}

bool AeroForce::Fixation() {
  warnedAxis_ = false;
  return PairForce::Fixation();
}

void AeroForce::WarnAlongAxis() {
  // Met at every evaluation while it lasts: said once.
  if (!warnedAxis_) Report(1100, 74);
  warnedAxis_ = true;
}

bool AeroForce::Symmetric() const {
  if (layout_.symmetry < 0) return false;
  auto* f = dynamic_cast<mvkFLAG*>(GetParam(layout_.symmetry));
  return f && f->GetValue() == kSymmetric;
}

bool AeroForce::CheckFunction(int position, Check kind, int n) {
  auto* fn = dynamic_cast<function*>(GetParam(position));
  if (!fn) {
    Report(5500, 6);
    return false;
  }
  switch (kind) {
    case Check::kDamping:
      if (!fn->ChangeUnits(PerRadian())) {
        Report(1100, 105, FullNameOf(fn), PerRadian().GetUnitsText());
        return false;
      }
      break;
    case Check::kDistance:
      if (!fn->ChangeUnits(Metre())) {
        Report(1100, 2, Metre().GetUnitsText(), FullNameOf(fn));
        return false;
      }
      break;
    default:
      if (!fn->ChangeUnits(None())) {
        Report(1100, 67, FullNameOf(fn));
        return false;
      }
  }
  const int c = fn->GetArgCount();
  if (c > n) {
    if (kind == Check::kDistance || kind == Check::kCentre) {
      Report(1100, 68, FullNameOf(fn));
      return false;
    }
    const kvstring name = FullNameOf(this);
    const std::int32_t count = n;
    const kvstring fname = FullNameOf(fn);
    GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &count, InfoDesk::kText, &fname);
    return false;
  }
  if (c >= 1) {
    saUnits* a0 = fn->GetArgUnits(0);
    if (!a0 || !a0->IsSameDimension(Angle())) {
      Report(1100, 69, FullNameOf(fn));
      return false;
    }
  }
  if (c >= 2) {
    saUnits* a1 = fn->GetArgUnits(1);
    if (!a1 || !a1->IsSameDimension(None())) {
      Report(1100, 70, FullNameOf(fn));
      return false;
    }
  }
  if (layout_.list >= 0) {
    const std::vector<mvkPassport*> items = SensorListElements(GetParam(layout_.list));
    for (int i = 2; i < n && i < c; ++i) {
      mvkPassport* item = items[static_cast<std::size_t>(i - 2)];
      mvkBaseVariable* var = AsVariable(item);
      saUnits* ai = fn->GetArgUnits(static_cast<short>(i));
      saUnits* vu = var && item ? item->GetUnits() : nullptr;
      if (!ai || !vu || !ai->IsSameDimension(*vu)) {
        GetInfoDesk()->Add(1100, 11, FullNameOf(this), kvstring(std::to_string(i).c_str()), FullNameOf(fn),
                           FullNameOf(item));
        return false;
      }
    }
  }
  return true;
}

bool AeroForce::VerifyCommon(int* n) {
  medium_ = dynamic_cast<MediumAero*>(GetParam(0));
  const int place = layout_.node >= 0 ? layout_.node : layout_.point;
  if (!medium_ || !GetParam(layout_.body) || !GetParam(place)) {
    Report(5500, 6);
    return false;
  }
  const std::vector<mvkBaseVariable*> listed = Variables(GetParam(layout_.list));
  // The coefficient functions take the angle, the Mach number and at most three listed variables.
  if (listed.size() > 3) {
    const kvstring name = FullNameOf(this);
    const std::int32_t count = 5;
    const kvstring fname = FullNameOf(GetParam(layout_.list));
    GetInfoDesk()->AddMessage(1100, 0, InfoDesk::kText, &name, InfoDesk::kInt, &count, InfoDesk::kText, &fname);
    return false;
  }
  *n = 2 + static_cast<int>(listed.size());
  return true;
}

namespace {
// The area in m² ((1100, 71)), and the length in m ((5500, 0)) when the kind has one.
template <typename Element>
bool CheckSizes(Element* e, mvkPassport* area, mvkPassport* length, bool hasLength) {
  if (!area || !area->ChangeUnits(saUnits(1.0, 0, 2, 0, 0, 0, 0, 0))) {
    GetInfoDesk()->Add(1100, 71, FullNameOf(e), ParameterNameOf(area));
    return false;
  }
  if (hasLength && (!length || !length->ChangeUnits(Metre()))) {
    GetInfoDesk()->Add(5500, 0, FullNameOf(e));
    return false;
  }
  return true;
}
}  // namespace

bool AeroForce::ReadListed(double extra[3], int* count) {
  *count = 0;
  if (layout_.list < 0) return true;
  const std::vector<mvkBaseVariable*> listed = Variables(GetParam(layout_.list));
  for (std::size_t i = 0; i < listed.size() && i < 3; ++i) {
    if (!listed[i] || !listed[i]->GetCachedValue(&extra[i])) {
      Report(1100, 51);
      return false;
    }
    ++*count;
  }
  return true;
}

bool AeroForce::Coefficient(int position, double angle, double mach, const double* extra, int count, double* out) {
  auto* fn = static_cast<function*>(GetParam(position));
  bool ok = false;
  if (count == 0) {
    ok = fn->Value(out, angle, mach, 0.0, 0.0, 0.0);
  } else {
    double args[5] = {angle, mach, 0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) args[2 + i] = extra[i];
    ok = fn->ValueN(out, static_cast<short>(2 + count), args);
  }
  if (!ok || !std::isfinite(*out)) {
    Report(1100, 51);
    return false;
  }
  return true;
}

bool AeroForce::Coefficients(double mach, std::initializer_list<CoefficientAt> table) {
  double extra[3] = {0.0, 0.0, 0.0};
  int count = 0;
  if (!ReadListed(extra, &count)) return false;
  for (const CoefficientAt& c : table)
    if (!Coefficient(c.position, c.angle, mach, extra, count, c.out)) return false;
  return true;
}

bool AeroForce::StartLoad(FlowState& s, double* S, double* L, bool* still) {
  *L = 0.0;
  *still = false;
  if (!ValueAt(layout_.area, S) || (layout_.length >= 0 && !ValueAt(layout_.length, L)) || !UpdateFlowState(s)) {
    Report(1100, 51);
    return false;
  }
  if (IsZero(s.V)) {
    PointForce(0) = strength();
    *still = true;
  }
  return true;
}

vector3& AeroForce::GetAttachPoint(vector3& out, mvkPassport*) {
  FlowState s;
  out = UpdateFlowState(s) ? s.centre : vector3();
  return out;
}

bool AeroForce::GetInfoValue(int code, double* out) {
  FlowState s;
  *out = 0.0;
  if (!UpdateFlowState(s)) return false;
  switch (code) {
    case 9: *out = s.alphaSpace; return true;
    case 79: *out = s.alpha; return true;
    case 7: *out = s.beta; return true;
    case 80: *out = s.V; return true;
    case 0: *out = s.mach; return true;
    default: return false;
  }
}

// ===== "aerodynamics1" =====

namespace {
enum A1 { k1Body = 1, k1Point, k1Axis, k1Area, k1Ca, k1Cn, k1Distance, k1List };
enum A2 { k2Body = 1, k2Point, k2Axis, k2Area, k2Length, k2Ca, k2Cn, k2Centre, k2Kx, k2Kt, k2List };
enum A3 { k3Body = 1, k3Node, k3Area, k3Length, k3Symmetry, k3Ca, k3Cl, k3CentreX, k3CentreZ, k3Kx, k3Kz, k3List };
enum A4 { k4Body = 1, k4Node, k4Area, k4Length, k4Symmetry, k4Cx, k4Cy, k4Cz, k4Mx, k4My, k4Mz, k4Mxw, k4Myw, k4Mzw, k4List };
}  // namespace

Aerodynamics1::Aerodynamics1() : AeroForce(119, {k1Body, k1Point, k1Axis, -1, k1Area, -1, -1, k1List}) {
  AddOutputs(this, {{79, Angle(), "alfa"}, {80, Speed(), "velocity"}, {0, None(), "Mach"}});
}

bool Aerodynamics1::Verify() {
  int n = 0;
  return VerifyCommon(&n) && CheckFunction(k1Ca, Check::kDimensionless, n) &&
         CheckFunction(k1Cn, Check::kDimensionless, n) && CheckFunction(k1Distance, Check::kDistance, n) &&
         CheckSizes(this, GetParam(k1Area), nullptr, false);
}

bool Aerodynamics1::UpdateFlowState(FlowState& s) {
  Frame f;
  if (!ReadFrame(f)) return false;
  const vector3 o = f.node.origin;
  const vector3 e1 = MxV(f.node.rotation, vector3(1, 0, 0));  // atom frame
  const vector3 e1w = f.Axis(0);
  vector3 r;
  double a = 0.0;
  if (!FlowAt(f, o, &r, &a, nullptr, false)) return false;
  // The air's velocity relative to the body is −r.
  const double alpha0 = UnsignedAngle(-r, e1w);
  const double mach0 = EuclidNorm(r) / a;
  double extra[3];
  int count = 0;
  if (!ReadListed(extra, &count)) return false;
  double l = 0.0;
  if (!Coefficient(k1Distance, alpha0, mach0, extra, count, &l)) return false;
  const vector3 c = o + e1 * l;
  if (!FlowAt(f, c, &r, &a, &s.rho, true)) return false;
  s.centre = f.Position(c);
  s.v = VxM(-r, f.Axes());
  s.V = EuclidNorm(r);
  s.alpha = s.alphaSpace = UnsignedAngle(-r, e1w);
  s.mach = s.V / a;
  return true;
}

bool Aerodynamics1::compute() {
  if (!IsSwitchedOn()) return true;
  double S = 0.0, L = 0.0;
  FlowState s;
  bool still = false;
  if (!StartLoad(s, &S, &L, &still)) return false;
  if (still) return true;
  double ca = 0.0, cn = 0.0;
  if (!Coefficients(s.mach, {{k1Ca, s.alpha, &ca}, {k1Cn, s.alpha, &cn}})) return false;
  Frame f;
  ReadFrame(f);
  const double G = 0.5 * s.rho * s.V * s.V * S;
  const vector3 e1 = f.Axis(0);
  const vector3 Fa = e1 * (ca * G);
  if (IsGeomZero(s.alpha) || IsGeomZero(M_PI - s.alpha)) {
    if (!IsGeomZero(cn)) WarnAlongAxis();
    SetLoad(Fa, vector3());
    return true;
  }
  const vector3 flow = MxV(f.Axes(), s.v);  // the air's velocity, world
  const vector3 w = Across(flow, e1);
  const double wl = EuclidNorm(w);
  const vector3 Fn = IsZero(wl) ? vector3() : w * (cn * G / wl);
  const vector3 o = f.Position(f.node.origin);
  SetLoad(Fn + Fa, VvV(s.centre - o, Fn));
  return true;
}

// ===== "aerodynamics2" and "aerodynamics3": the iterated centre of pressure =====

namespace {
// Fixed-point search of the centre of pressure: place(state) gives the next centre (atom frame) from the
// flow found at the last one; false when place fails (it has reported) or the centre has not settled to
// tol within the passes, which reports (5200, 65).
template <typename Place, typename Read>
bool SettleCentre(const vector3& origin, double tol, Place place, Read read, vector3* centre, bool* unsettled) {
  vector3 p = origin;
  *unsettled = false;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    vector3 c;
    if (!place(pass, &c)) return false;
    if (!read(c)) return false;
    if (EuclidNorm(c - p) < tol) {
      *centre = c;
      return true;
    }
    p = c;
  }
  *unsettled = true;
  return false;
}
}  // namespace

Aerodynamics2::Aerodynamics2()
    : AeroForce(126, {k2Body, k2Point, k2Axis, -1, k2Area, k2Length, -1, k2List}) {
  AddOutputs(this, {{79, Angle(), "alpha"}, {80, Speed(), "velocity"}, {0, None(), "Mach"}});
}

bool Aerodynamics2::Verify() {
  int n = 0;
  return VerifyCommon(&n) && CheckFunction(k2Ca, Check::kDimensionless, n) &&
         CheckFunction(k2Cn, Check::kDimensionless, n) && CheckFunction(k2Kx, Check::kDamping, n) &&
         CheckFunction(k2Kt, Check::kDamping, n) && CheckFunction(k2Centre, Check::kCentre, n) &&
         CheckSizes(this, GetParam(k2Area), GetParam(k2Length), true);
}

bool AeroForce::FlowAtCentre(int centreX, int centreZ, FlowState& s) {
  Frame f;
  double L = 0.0;
  if (!ReadFrame(f) || !ValueAt(layout_.length, &L)) return false;
  const bool planar = centreZ >= 0;
  const vector3 o = f.node.origin;
  const vector3 e1 = MxV(f.node.rotation, vector3(1, 0, 0));
  const vector3 e3 = MxV(f.node.rotation, vector3(0, 0, 1));
  const vector3 e1w = f.Axis(0), e3w = f.Axis(2);
  const auto angle = [&](const vector3& r) { return planar ? AngleOfAttack(r, e1w, e3w) : UnsignedAngle(r, e1w); };
  vector3 r;
  double a = 0.0;
  if (!FlowAt(f, o, &r, &a, nullptr, false)) return false;
  double alpha = angle(r), mach = EuclidNorm(r) / a;
  double extra[3];
  int count = 0;
  auto place = [&](int pass, vector3* c) {
    if (pass == 1 && !ReadListed(extra, &count)) return false;
    double xbar = 0.0, zbar = 0.0;
    if (!Coefficient(centreX, alpha, mach, extra, count, &xbar) ||
        (planar && !Coefficient(centreZ, alpha, mach, extra, count, &zbar)))
      return false;
    *c = o + (e1 * xbar + e3 * zbar) * L;
    return true;
  };
  auto read = [&](const vector3& c) {
    if (!FlowAt(f, c, &r, &a, nullptr, false)) return false;
    alpha = angle(r);
    mach = EuclidNorm(r) / a;
    return true;
  };
  vector3 c;
  bool unsettled = false;
  if (!SettleCentre(o, 0.001 * L, place, read, &c, &unsettled)) {
    if (unsettled) Report(5200, 65);
    return false;
  }
  if (!medium_->DensityAt(f.Position(c), &s.rho)) return false;
  s.centre = f.Position(c);
  s.v = VxM(r, f.Axes());
  s.V = EuclidNorm(r);
  s.alpha = alpha;
  s.alphaSpace = UnsignedAngle(r, e1w);
  if (planar) s.beta = SideslipAngle(r, e3w);
  s.mach = mach;
  return true;
}

bool Aerodynamics2::UpdateFlowState(FlowState& s) { return FlowAtCentre(k2Centre, -1, s); }

bool Aerodynamics2::compute() {
  if (!IsSwitchedOn()) return true;
  double S = 0.0, L = 0.0;
  FlowState s;
  bool still = false;
  if (!StartLoad(s, &S, &L, &still)) return false;
  if (still) return true;
  double ca = 0.0, cn = 0.0, kx = 0.0, kt = 0.0;
  if (!Coefficients(s.mach, {{k2Ca, s.alpha, &ca}, {k2Cn, s.alpha, &cn}, {k2Kx, s.alpha, &kx}, {k2Kt, s.alpha, &kt}}))
    return false;
  Frame f;
  ReadFrame(f);
  const double G = 0.5 * s.rho * s.V * s.V * S;
  const double D = 0.5 * s.rho * s.V * S * L * L;
  const vector3 e1 = f.Axis(0);
  vector3 force = e1 * (-ca * G), moment;
  if (IsGeomZero(s.alpha) || IsGeomZero(M_PI - s.alpha)) {
    if (!IsGeomZero(cn)) WarnAlongAxis();
  } else {
    const vector3 w = Across(MxV(f.Axes(), s.v), e1);
    const double wl = EuclidNorm(w);
    const vector3 Fn = IsZero(wl) ? vector3() : w * (-cn * G / wl);
    force += Fn;
    moment = VvV(s.centre - f.Position(f.node.origin), Fn);
  }
  const vector3 omega = RelativeOmega(f);
  moment += MxV(f.Axes(), vector3(kx * omega.x, kt * omega.y, kt * omega.z) * D);
  SetLoad(force, moment);
  return true;
}

// ===== "aerodynamics3" =====

Aerodynamics3::Aerodynamics3()
    : AeroForce(127, {k3Body, -1, -1, k3Node, k3Area, k3Length, k3Symmetry, k3List}) {
  AddOutputs(this, {{79, Angle(), "alpha"}, {7, Angle(), "beta"}, {80, Speed(), "velocity"}, {0, None(), "Mach"}});
}

bool Aerodynamics3::Verify() {
  int n = 0;
  return VerifyCommon(&n) && CheckFunction(k3Ca, Check::kDimensionless, n) &&
         CheckFunction(k3Cl, Check::kDimensionless, n) && CheckFunction(k3Kx, Check::kDamping, n) &&
         CheckFunction(k3Kz, Check::kDamping, n) && CheckFunction(k3CentreX, Check::kCentre, n) &&
         CheckFunction(k3CentreZ, Check::kCentre, n) && CheckSizes(this, GetParam(k3Area), GetParam(k3Length), true);
}

bool Aerodynamics3::UpdateFlowState(FlowState& s) { return FlowAtCentre(k3CentreX, k3CentreZ, s); }

bool Aerodynamics3::compute() {
  if (!IsSwitchedOn()) return true;
  double S = 0.0, L = 0.0;
  FlowState s;
  bool still = false;
  if (!StartLoad(s, &S, &L, &still)) return false;
  if (still) return true;
  double alpha = s.alpha, sign = 1.0;
  if (Symmetric()) {
    sign = alpha < 0.0 ? -1.0 : 1.0;
    alpha = std::fabs(alpha);
  }
  const double inPlane = s.V * std::cos(s.beta);
  const double G = 0.5 * s.rho * inPlane * inPlane * S;
  const double D = 0.5 * s.rho * s.V * S * L * L;
  double ca = 0.0, cl = 0.0, kx = 0.0, kz = 0.0;
  if (!Coefficients(s.mach, {{k3Ca, alpha, &ca}, {k3Cl, alpha, &cl}, {k3Kx, alpha, &kx}, {k3Kz, alpha, &kz}}))
    return false;
  cl *= sign;
  Frame f;
  ReadFrame(f);
  const vector3 Fa = f.Axis(0) * (-ca * G);
  const vector3 Fl = f.Axis(1) * (cl * G);
  const vector3 omega = RelativeOmega(f);
  const vector3 moment =
      VvV(s.centre - f.Position(f.node.origin), Fl) + MxV(f.Axes(), vector3(kx * omega.x, 0.0, kz * omega.z) * D);
  SetLoad(Fl + Fa, moment);
  return true;
}

// ===== "aerodynamics4" =====

Aerodynamics4::Aerodynamics4()
    : AeroForce(128, {k4Body, -1, -1, k4Node, k4Area, k4Length, k4Symmetry, k4List}) {
  AddOutputs(this, {{9, Angle(), "alphaSpace"},
                    {79, Angle(), "alpha"},
                    {7, Angle(), "beta"},
                    {80, Speed(), "velocity"},
                    {0, None(), "Mach"}});
}

bool Aerodynamics4::Verify() {
  int n = 0;
  if (!VerifyCommon(&n)) return false;
  for (int i = k4Cx; i <= k4Mz; ++i)
    if (!CheckFunction(i, Check::kDimensionless, n)) return false;
  for (int i = k4Mxw; i <= k4Mzw; ++i)
    if (!CheckFunction(i, Check::kDamping, n)) return false;
  return CheckSizes(this, GetParam(k4Area), GetParam(k4Length), true);
}

vector3& Aerodynamics4::GetAttachPoint(vector3& out, mvkPassport*) {
  out = node_ ? node_->GetWorldOrigin() : vector3();
  return out;
}

bool Aerodynamics4::UpdateFlowState(FlowState& s) {
  Frame f;
  if (!ReadFrame(f)) return false;
  vector3 r;
  double a = 0.0;
  if (!FlowAt(f, f.node.origin, &r, &a, &s.rho, true)) return false;
  s.centre = f.Position(f.node.origin);
  s.v = VxM(r, f.Axes());
  const vector3 e1(1, 0, 0), e3(0, 0, 1);
  s.beta = SideslipAngle(s.v, e3);
  s.alpha = AngleOfAttack(s.v, e1, e3);
  s.alphaSpace = UnsignedAngle(s.v, e1);
  s.V = EuclidNorm(s.v);
  s.mach = s.V / a;
  return true;
}

bool Aerodynamics4::compute() {
  if (!IsSwitchedOn()) return true;
  double S = 0.0, L = 0.0;
  FlowState s;
  bool still = false;
  if (!StartLoad(s, &S, &L, &still)) return false;
  if (still) return true;
  double alpha = s.alpha, beta = s.beta, signA = 1.0, signB = 1.0;
  if (Symmetric()) {
    signA = alpha < 0.0 ? -1.0 : 1.0;
    signB = beta < 0.0 ? -1.0 : 1.0;
    alpha = std::fabs(alpha);
    beta = std::fabs(beta);
  }
  double cx, cy, cz, mx, my, mz, mxw, myw, mzw;
  // The axial and roll coefficients take the spatial angle, the pitch plane's the angle of attack, the
  // yaw plane's the sideslip.
  if (!Coefficients(s.mach, {{k4Cx, s.alphaSpace, &cx},
                             {k4Mx, s.alphaSpace, &mx},
                             {k4Mxw, s.alphaSpace, &mxw},
                             {k4Cy, alpha, &cy},
                             {k4Mz, alpha, &mz},
                             {k4Mzw, alpha, &mzw},
                             {k4Cz, beta, &cz},
                             {k4My, beta, &my},
                             {k4Myw, beta, &myw}}))
    return false;
  cy *= signA;
  mz *= signA;
  cz *= signB;
  my *= signB;
  const double G = 0.5 * s.rho * s.V * s.V * S;
  const double D = 0.5 * s.rho * s.V * S * L * L;
  Frame f;
  ReadFrame(f);
  const vector3 w = RelativeOmega(f);
  const vector3 Fe(-cx * G, cy * G, -cz * G);
  const vector3 Me(G * L * mx + D * mxw * w.x, G * L * my + D * myw * w.y, G * L * mz + D * mzw * w.z);
  SetLoad(MxV(f.Axes(), Fe), MxV(f.Axes(), Me));
  return true;
}
