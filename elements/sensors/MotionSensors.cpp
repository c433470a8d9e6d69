#include "elements/sensors/MotionSensors.h"
#include "elements/sensors/VibrationSensor.h"

#include "kernel/ProjectRun.h"
#include "kvcore/kvmath.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryCommon.h"
#include "elements/sensors/CoSimSensor.h"
#include "elements/sensors/ForceSensors.h"
#include "elements/sensors/ProcessingSensors.h"
#include "elements/sensors/ProgramSensors.h"

#include <cmath>

namespace {

using velto::geometry::AngleUnits;
using velto::geometry::LengthUnits;

constexpr int kMotionBodyType = 112, kMotionPointType = 111, kMotionVectorType = 110, kPlaneType = 108;
constexpr int kUnlockVector = 77;

const saUnits& VelocityUnits() {
  static const saUnits u(1.0, 0, 1, -1, 0, 0, 0, 0);
  return u;
}
const saUnits& AccelerationUnits() {
  static const saUnits u(1.0, 0, 1, -2, 0, 0, 0, 0);
  return u;
}
const saUnits& AngularVelocityUnits() {
  static const saUnits u(1.0, 0, 0, -1, 1, 0, 0, 0);
  return u;
}
const saUnits& AngularAccelerationUnits() {
  static const saUnits u(1.0, 0, 0, -2, 1, 0, 0, 0);
  return u;
}

double Triple(const vector3& a, const vector3& b, const vector3& c) { return VxV(VvV(a, b), c); }

}  // namespace

// ===== displacements =====

mvkDisplacement::mvkDisplacement() : mvkDisplacement(171, 3) {}
mvkDisplacement::mvkDisplacement(int subtype, int parameterCount)
    : ParameterSensor(subtype, LengthUnits(), parameterCount, 2) {}

bool mvkDisplacement::BindFromParameters() {
  mvkPassport* p0 = Param(0, kMotionPointType);
  mvkPassport* p1 = Param(1, kMotionPointType);
  mvkPassport* v = Param(2, kMotionVectorType);
  attachments_ = {{nullptr, p0, Role::kPoint},
                  {nullptr, p1, Role::kPoint},
                  {velto::kernel::BodyOf(v), v, Role::kDirection}};
  return p0 != nullptr && p1 != nullptr && v != nullptr;
}

bool mvkDisplacement::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const vector3 e = n[2].axes.GetCol(0);
  const vector3 dp = n[1].point - n[0].point;
  out.value = VxV(dp, e);
  if (order < 1) return true;
  // ṡ = Δv·e + Δp·(ω_e × e).
  out.gradient = {strength(-1.0 * e, nullVector3), strength(e, nullVector3), strength(nullVector3, VvV(e, dp))};
  if (order < 2) return true;
  const vector3 de = VvV(n[2].omega, e);
  out.velocityProduct = 2.0 * VxV(n[1].velocity - n[0].velocity, de) + VxV(dp, VvV(n[2].omega, de));
  return true;
}

mvkBodyDisplacement::mvkBodyDisplacement() : mvkDisplacement(172, 6) {}

bool mvkBodyDisplacement::BindFromParameters() {
  mvkPassport* b1 = Param(0, kMotionBodyType);
  mvkPassport* p1 = Param(1, kMotionPointType);
  mvkPassport* v = Param(2, kMotionVectorType);
  mvkPassport* b2 = Param(3, kMotionBodyType);
  mvkPassport* p2 = Param(4, kMotionPointType);
  const bool world = KeyFlag(catalogue::key::fixingVector) == kUnlockVector;
  attachments_ = {{b1, p1, Role::kBodyPoint}, {b2, p2, Role::kBodyPoint}, {world ? nullptr : b1, v, Role::kDirection}};
  return b1 != nullptr && p1 != nullptr && v != nullptr && b2 != nullptr && p2 != nullptr;
}

// ===== relative translational velocity and acceleration =====

mvkTransVelocity::mvkTransVelocity() : mvkTransVelocity(173, VelocityUnits(), 3) {}
mvkTransVelocity::mvkTransVelocity(int subtype, const saUnits& units, int level)
    : ParameterSensor(subtype, units, 5, level) {}
mvkTransAcceleration::mvkTransAcceleration() : mvkTransVelocity(174, AccelerationUnits(), 4) {}

bool mvkTransVelocity::BindFromParameters() {
  mvkPassport* b1 = Param(0, kMotionBodyType);
  mvkPassport* v = Param(1, kMotionVectorType);
  mvkPassport* b2 = Param(2, kMotionBodyType);
  mvkPassport* p = Param(3, kMotionPointType);
  const bool world = KeyFlag(catalogue::key::fixingVector) == kUnlockVector;
  attachments_ = {{b1, p, Role::kMaterialAt}, {b2, p, Role::kBodyPoint}, {world ? nullptr : b1, v, Role::kDirection}};
  return b1 != nullptr && v != nullptr && b2 != nullptr && p != nullptr;
}

bool mvkTransVelocity::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const vector3 e = n[2].axes.GetCol(0);
  const vector3 rel = n[1].velocity - n[0].velocity;
  // d/dt v_rel = a2 − a1 − ω1 × v_rel for the material point of body 1 that is at P now.
  const vector3 coriolis = VvV(n[0].omega, rel);
  const bool acceleration = level_ == 4;
  if (acceleration) {
    out.value = VxV(e, n[1].acceleration - n[0].acceleration - 2.0 * coriolis);
  } else {
    out.value = VxV(e, rel);
  }
  if (order < 1) return true;
  out.gradient = {strength(-1.0 * e, nullVector3), strength(e, nullVector3), strength()};
  if (order < 2) return true;
  out.velocityProduct =
      acceleration ? -2.0 * VxV(e, coriolis) : VxV(VvV(n[2].omega, e), rel) - VxV(e, coriolis);
  return true;
}

// ===== relative angular velocity and acceleration =====

mvkRotVelocity::mvkRotVelocity() : mvkRotVelocity(175, AngularVelocityUnits(), 3) {}
mvkRotVelocity::mvkRotVelocity(int subtype, const saUnits& units, int level)
    : ParameterSensor(subtype, units, 4, level) {}
mvkRotAcceleration::mvkRotAcceleration() : mvkRotVelocity(176, AngularAccelerationUnits(), 4) {}

bool mvkRotVelocity::BindFromParameters() {
  mvkPassport* b1 = Param(0, kMotionBodyType);
  mvkPassport* v = Param(1, kMotionVectorType);
  mvkPassport* b2 = Param(2, kMotionBodyType);
  const bool world = KeyFlag(catalogue::key::fixingVector) == kUnlockVector;
  attachments_ = {{b1, nullptr, Role::kFrame}, {b2, nullptr, Role::kFrame}, {world ? nullptr : b1, v, Role::kDirection}};
  return b1 != nullptr && v != nullptr && b2 != nullptr;
}

bool mvkRotVelocity::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const vector3 e = n[2].axes.GetCol(0);
  const vector3 dw = n[1].omega - n[0].omega;
  const vector3 transport = VvV(n[0].omega, dw);
  const bool acceleration = level_ == 4;
  out.value = acceleration ? VxV(e, n[1].epsilon - n[0].epsilon - transport) : VxV(e, dw);
  if (order < 1) return true;
  out.gradient = {strength(nullVector3, -1.0 * e), strength(nullVector3, e), strength()};
  if (order < 2) return true;
  out.velocityProduct = acceleration ? -VxV(e, transport) : VxV(VvV(n[2].omega, e), dw);
  return true;
}

// ===== absolute velocity and acceleration of a point =====

VelWorldPointV::VelWorldPointV() : VelWorldPointV(180, VelocityUnits(), 3) {}
VelWorldPointV::VelWorldPointV(int subtype, const saUnits& units, int level)
    : ParameterSensor(subtype, units, 2, level) {}
AccWorldPointV::AccWorldPointV() : VelWorldPointV(181, AccelerationUnits(), 4) {}

bool VelWorldPointV::BindFromParameters() {
  mvkPassport* p = Param(0, kMotionPointType);
  mvkPassport* v = Param(1, kMotionVectorType);
  attachments_ = {{nullptr, p, Role::kPoint}, {velto::kernel::BodyOf(v), v, Role::kDirection}};
  return p != nullptr && v != nullptr;
}

bool VelWorldPointV::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const vector3 e = n[1].axes.GetCol(0);
  const bool acceleration = level_ == 4;
  out.value = VxV(e, acceleration ? n[0].acceleration : n[0].velocity);
  if (order < 1) return true;
  out.gradient = {strength(e, nullVector3), strength()};
  if (order < 2) return true;
  out.velocityProduct = acceleration ? 0.0 : VxV(VvV(n[1].omega, e), n[0].velocity);
  return true;
}

VelAbsWorldPoint::VelAbsWorldPoint() : VelAbsWorldPoint(182, VelocityUnits(), 3) {}
VelAbsWorldPoint::VelAbsWorldPoint(int subtype, const saUnits& units, int level)
    : ParameterSensor(subtype, units, 1, level) {}
AccAbsWorldPoint::AccAbsWorldPoint() : VelAbsWorldPoint(183, AccelerationUnits(), 4) {}

bool VelAbsWorldPoint::BindFromParameters() {
  mvkPassport* p = Param(0, kMotionPointType);
  attachments_ = {{nullptr, p, Role::kPoint}};
  return p != nullptr;
}

bool VelAbsWorldPoint::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const vector3 w = level_ == 4 ? n[0].acceleration : n[0].velocity;
  const double size = EuclidNorm(w);
  out.value = size;
  if (order < 1) return true;
  // The magnitude's rate along the vector's own direction; none at rest.
  out.gradient = {strength(size > 0.0 ? (1.0 / size) * w : nullVector3, nullVector3)};
  out.velocityProduct = 0.0;
  return true;
}

// ===== angles =====

namespace {

// The angle α = atan2(y, x) from u1 to u2 (nodes 0 and 1, x axes) with x = u1·u2 and y = (u1 × u2)·n:
// n the axis (node 2's x axis) when `signedAxis`, else the unit normal of u1 and u2 (α in [0, π]).
bool AngleFrom(const NodeMotion* nd, bool signedAxis, int order, SensorMeasure& out) {
  const vector3 u1 = nd[0].axes.GetCol(0), u2 = nd[1].axes.GetCol(0);
  const vector3 c = VvV(u1, u2);
  const double x = VxV(u1, u2);
  const double cn = EuclidNorm(c);
  const int count = signedAxis ? 3 : 2;
  const vector3 n = signedAxis ? nd[2].axes.GetCol(0) : (cn > 0.0 ? (1.0 / cn) * c : nullVector3);
  const double y = signedAxis ? VxV(c, n) : cn;
  out.value = std::atan2(y, x);
  if (order < 1) return true;
  out.gradient.assign(count, strength());
  const double rho2 = x * x + y * y;
  if (rho2 == 0.0 || (!signedAxis && cn == 0.0)) {
    // Parallel vectors without an axis: the angle has no rate.
    out.velocityProduct = 0.0;
    return true;
  }
  // ẋ = (ω1 − ω2)·c; ẏ against ω1, ω2, ω_n.
  const vector3 gx[3] = {c, -1.0 * c, nullVector3};
  const vector3 gy[3] = {VxV(u1, n) * u2 - x * n, x * n - VxV(u2, n) * u1, VvV(n, c)};
  for (int k = 0; k < count; ++k) out.gradient[k] = strength(nullVector3, (1.0 / rho2) * (x * gy[k] - y * gx[k]));
  if (order < 2) return true;
  const vector3 du1 = VvV(nd[0].omega, u1), du2 = VvV(nd[1].omega, u2);
  const vector3 dn = signedAxis ? VvV(nd[2].omega, n) : nullVector3;
  const vector3 ddu1 = VvV(nd[0].omega, du1), ddu2 = VvV(nd[1].omega, du2);
  const vector3 ddn = signedAxis ? VvV(nd[2].omega, dn) : nullVector3;
  const double dx = VxV(du1, u2) + VxV(u1, du2);
  const double dy = Triple(du1, u2, n) + Triple(u1, du2, n) + Triple(u1, u2, dn);
  const double xh = VxV(ddu1, u2) + 2.0 * VxV(du1, du2) + VxV(u1, ddu2);
  double yh = Triple(ddu1, u2, n) + Triple(u1, ddu2, n) + Triple(u1, u2, ddn) +
              2.0 * (Triple(du1, du2, n) + Triple(du1, u2, dn) + Triple(u1, du2, dn));
  if (!signedAxis) {
    // y = |c|: ÿ = n·c̈ + |ċ⊥|²/|c|.
    const vector3 dc = VvV(du1, u2) + VvV(u1, du2);
    const vector3 perp = dc - VxV(dc, n) * n;
    yh += VxV(perp, perp) / cn;
  }
  out.velocityProduct = (x * yh - y * xh) / rho2 - 2.0 * (x * dx + y * dy) * (x * dy - y * dx) / (rho2 * rho2);
  return true;
}

}  // namespace

mvkAngleVV::mvkAngleVV() : mvkAngleVV(169) {}
mvkAngleVV::mvkAngleVV(int subtype) : ParameterSensor(subtype, AngleUnits(), 3, 2) {}
mvkAnglePLV::mvkAnglePLV() : mvkAngleVV(170) {}

bool mvkAngleVV::BindFromParameters() {
  mvkPassport* v1 = Param(0, kMotionVectorType);
  mvkPassport* v2 = Param(1, kMotionVectorType);
  attachments_ = {{velto::kernel::BodyOf(v1), v1, Role::kDirection}, {velto::kernel::BodyOf(v2), v2, Role::kDirection}};
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int axisAt = catalogue != nullptr ? catalogue->FindKeyParamPos(115, GetSubtype(), catalogue::key::axisDirection) : -1;
  if (mvkPassport* axis = Param(axisAt, kMotionVectorType))
    attachments_.push_back({velto::kernel::BodyOf(axis), axis, Role::kDirection});
  return v1 != nullptr && v2 != nullptr;
}

bool mvkAngleVV::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  return AngleFrom(n, attachments_.size() > 2, order, out);
}

bool mvkAnglePLV::BindFromParameters() {
  mvkPassport* v = Param(0, kMotionVectorType);
  mvkPassport* plane = Param(1, kPlaneType);
  attachments_ = {{velto::kernel::BodyOf(v), v, Role::kDirection}, {nullptr, plane, Role::kNormal}};
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int axisAt = catalogue != nullptr ? catalogue->FindKeyParamPos(115, GetSubtype(), catalogue::key::axisDirection) : -1;
  if (mvkPassport* axis = Param(axisAt, kMotionVectorType))
    attachments_.push_back({velto::kernel::BodyOf(axis), axis, Role::kDirection});
  return v != nullptr && plane != nullptr;
}

bool mvkAnglePLV::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  if (!AngleFrom(n, attachments_.size() > 2, order, out)) return false;
  out.value = 0.5 * kvPI - out.value;
  for (strength& g : out.gradient) g = strength(-1.0 * g.force, -1.0 * g.moment);
  out.velocityProduct = -out.velocityProduct;
  return true;
}

// ===== the factory =====

namespace velto::sensors {

namespace {

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  using velto::model::MakeDefault;
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"mvkDisplacement", &MakeDefault<mvkDisplacement>},
      {"mvkBodyDisplacement", &MakeDefault<mvkBodyDisplacement>},
      {"mvkTransVelocity", &MakeDefault<mvkTransVelocity>},
      {"mvkTransAcceleration", &MakeDefault<mvkTransAcceleration>},
      {"mvkRotVelocity", &MakeDefault<mvkRotVelocity>},
      {"mvkRotAcceleration", &MakeDefault<mvkRotAcceleration>},
      {"VelWorldPointV", &MakeDefault<VelWorldPointV>},
      {"AccWorldPointV", &MakeDefault<AccWorldPointV>},
      {"VelAbsWorldPoint", &MakeDefault<VelAbsWorldPoint>},
      {"AccAbsWorldPoint", &MakeDefault<AccAbsWorldPoint>},
      {"mvkAngleVV", &MakeDefault<mvkAngleVV>},
      {"mvkAnglePLV", &MakeDefault<mvkAnglePLV>},
      {"mvkAMCForce", &MakeAMCForce},
  };
  return entries;
}

}  // namespace

void InstallSensorMakers() {
  velto::model::SetClassMakers(Entries());
  InstallProcessingSensorMakers();
  InstallProgramMakers();
  InstallCoSimMakers();
  InstallVibrationMakers();
}

const std::vector<std::string>& SensorMakerClasses() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = velto::model::ClassMakerNames(Entries());
    const std::vector<std::string>& more = ProcessingSensorMakerClasses();
    all.insert(all.end(), more.begin(), more.end());
    all.push_back("SensorProgramm");
    all.push_back("SensorSimulink");
    all.push_back("mvkVibrationActionSen1");
    all.push_back("mvkVibrationActionSen2");
    return all;
  }();
  return names;
}

}  // namespace velto::sensors
