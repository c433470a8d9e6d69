#include "elements/sensors/CoordinateSensors.h"
#include "elements/bodies/Body.h"

#include "kvcore/kvmath.h"
#include "model/NameTable.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "desk/VeltoError.h"

#include <cmath>

namespace {

constexpr int kCoordinateSubtype = 2;

using velto::geometry::AngleUnits;
using velto::geometry::LengthUnits;

// c(θ) of the inverse left Jacobian J⁻¹(φ) = I − ½φ̃ + c(θ)·φ̃², θ = |φ|, and its derivative c'(θ).
double InverseJacobianCoefficient(double th) {
  if (th < 0.05) {
    const double t2 = th * th;
    return 1.0 / 12.0 + t2 / 720.0 + t2 * t2 / 30240.0 + t2 * t2 * t2 / 1209600.0;
  }
  return 1.0 / (th * th) - (1.0 + std::cos(th)) / (2.0 * th * std::sin(th));
}

double InverseJacobianCoefficientRate(double th) {
  if (th < 0.05) {
    const double t2 = th * th;
    return th / 360.0 + th * t2 / 7560.0 + th * t2 * t2 / 201600.0;
  }
  const double s = std::sin(0.5 * th);
  const double cot = std::cos(0.5 * th) / s;
  return -2.0 / (th * th * th) + 1.0 / (4.0 * th * s * s) + cot / (2.0 * th * th);
}

}  // namespace

void JoinCoordinateOwner(mvkPassport* owner, mvkPassport* variable, const kvstring& name, bool system) {
  if (system) mvkPassport::MarkSystem(variable);
  if (owner == nullptr) return;
  owner->SetChild(variable, false);
  owner->RegisterWorker(variable);
  if (name.IsEmpty()) {
    mvkPassport::MarkAnonymous(variable, false);
    return;
  }
  if (owner->GetTableObject() == nullptr) owner->SetTableEntries(new mvkTableName);
  if (owner->GetTableObject()->Add(name, variable, false) != 0) {
    kvstring full;
    owner->GetFullName(full);
    ReportError(kvstring::FromUtf8("ObjectInfo:дублирование имени") + name + kvstring::FromUtf8(" для объекта ") + full);
  }
}

// ---- angle about an axis ----------------------------------------------------------------------------------

mvkAngleAxis::mvkAngleAxis(mvkPassport* owner, const kvstring& name, bool system)
    : mvkAngleAxis(kCoordinateSubtype, AngleUnits(), owner, name, system) {}

mvkAngleAxis::mvkAngleAxis(int subtype, const saUnits& units, mvkPassport* owner, const kvstring& name, bool system)
    : KinematicSensor(subtype, units) {
  attachments_.resize(2);
  JoinCoordinateOwner(owner, this, name, system);
}

void mvkAngleAxis::SetBodies(mvkPassport* body1, mvkPassport* node1, mvkPassport* body2, mvkPassport* node2,
                             int index) {
  const Attachment first{body1, AsNode(node1), Role::kNode}, second{body2, AsNode(node2), Role::kNode};
  const int k = index >= 0 && index < 3 ? index : 0;
  // Other ends or another axis: the turns are counted afresh.
  if (first.body != attachments_[0].body || first.object != attachments_[0].object ||
      second.body != attachments_[1].body || second.object != attachments_[1].object || k != index_) {
    hasContinued_ = false;
  }
  attachments_[0] = first;
  attachments_[1] = second;
  endsKept_ = false;
  endsBound_ = first.object != nullptr && second.object != nullptr;
  index_ = k;
}

bool mvkAngleAxis::Fixation() {
  endsKept_ = false;
  return KinematicSensor::Fixation();
}

void mvkAngleAxis::Reset() {
  endsKept_ = false;
  KinematicSensor::Reset();
}

bool mvkAngleAxis::KeepEnds() {
  const int j = (index_ + 1) % 3, l = (index_ + 2) % 3;
  body* b = nullptr;
  matrix n;
  if (!KeptNode(0, b, n)) return false;
  ends_.bodies[0] = b;
  ends_.first[0] = n.GetCol(j);
  ends_.first[1] = n.GetCol(l);
  if (!KeptNode(1, b, n)) return false;
  ends_.bodies[1] = b;
  ends_.second = n.GetCol(j);
  return true;
}

void mvkAngleAxis::AskMemory(int stage) const {
  if (!endsKept_) {
    KinematicSensor::AskMemory(stage);
    return;
  }
  switch (stage) {
    case 1:
      // The referent (Semantic), the value, the kept ends and the continued turn.
      __builtin_prefetch(&referent);
      __builtin_prefetch(&value);
      __builtin_prefetch(&ends_);
      __builtin_prefetch(&ends_.second);
      __builtin_prefetch(reinterpret_cast<const char*>(&endsBound_) + sizeof endsBound_ - 1);
      break;
    case 2:
      for (const body* b : ends_.bodies)
        if (b != nullptr) b->AskFrameMemory();
      break;
    default:
      break;
  }
}

bool mvkAngleAxis::TurnNow(double* out) {
  // The value needs node 1's axes index + 1 and index + 2 and node 2's axis index + 1 only, with the
  // sums of Measure. The ends are taken once their placements are kept; until then (and for a node whose
  // placement is not kept) the whole motions give the value. A body's frame is read as
  // KinematicSensor::KeptNodeColumns reads it: the working copy itself where FrameNow would answer with it.
  if (!endsKept_ && IsDefined() && attachments_.size() == 2) endsKept_ = KeepEnds();
  if (!endsKept_) return KinematicSensor::calc_value(out);
  const BodyFrameSource source = SweepFramesFrom();
  vector3 u = ends_.first[0], w = ends_.first[1], b = ends_.second;
  if (body* first = ends_.bodies[0]) {
    if (const trans* working = first->WorkingFrame(source)) {
      u = MxV(working->rotation, ends_.first[0]);
      w = MxV(working->rotation, ends_.first[1]);
    } else {
      const trans frame = first->FrameNow(source);
      u = MxV(frame.rotation, ends_.first[0]);
      w = MxV(frame.rotation, ends_.first[1]);
    }
  }
  if (body* second = ends_.bodies[1]) {
    if (const trans* working = second->WorkingFrame(source))
      b = MxV(working->rotation, ends_.second);
    else
      b = MxV(second->FrameNow(source).rotation, ends_.second);
  }
  const double x = VxV(b, u), y = VxV(b, w);
  *out = 0.0;
  if (x * x + y * y == 0.0) return false;  // node 2's axis along the measuring axis: no angle
  *out = std::atan2(y, x);
  return true;
}

bool mvkAngleAxis::calc_value(double* out) {
  double turn = 0.0;
  if (!TurnNow(&turn)) {
    *out = 0.0;
    return false;
  }
  continued_ = hasContinued_ ? continued_ + addAngle(continued_, turn) : turn;
  hasContinued_ = true;
  *out = continued_;
  return true;
}

bool mvkAngleAxis::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const int j = (index_ + 1) % 3, l = (index_ + 2) % 3;
  const vector3 u = n[0].axes.GetCol(j), w = n[0].axes.GetCol(l), b = n[1].axes.GetCol(j);
  const double x = VxV(b, u), y = VxV(b, w);
  const double rho2 = x * x + y * y;
  if (rho2 == 0.0) return false;  // node 2's axis along the measuring axis: no angle
  out.value = std::atan2(y, x);
  if (order < 1) return true;
  // α̇ = Δω·g with g = b × (x·w − y·u)/ρ².
  const vector3 c = x * w - y * u;
  const vector3 h = VvV(b, c);
  const vector3 g = (1.0 / rho2) * h;
  out.gradient = {strength(nullVector3, -g), strength(nullVector3, g)};
  if (order < 2) return true;
  const vector3 dw = n[1].omega - n[0].omega;
  const vector3 db = VvV(n[1].omega, b), du = VvV(n[0].omega, u), dwa = VvV(n[0].omega, w);
  const double dx = VxV(dw, VvV(b, u)), dy = VxV(dw, VvV(b, w));
  const vector3 dc = dx * w + x * dwa - dy * u - y * du;
  const vector3 dh = VvV(db, c) + VvV(b, dc);
  const vector3 dg = (1.0 / rho2) * dh - (2.0 * (x * dx + y * dy) / (rho2 * rho2)) * h;
  out.velocityProduct = VxV(dg, dw);
  return true;
}

// ---- displacement -----------------------------------------------------------------------------------------

mvkBodyNodeDisplacement::mvkBodyNodeDisplacement(mvkPassport* owner, const kvstring& name, bool system)
    : mvkAngleAxis(kCoordinateSubtype, LengthUnits(), owner, name, system) {}

bool mvkBodyNodeDisplacement::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const vector3 e = n[0].axes.GetCol(index_);
  const vector3 dp = n[1].point - n[0].point;
  out.value = VxV(dp, e);
  if (order < 1) return true;
  // ṡ = Δv·e + Δp·(ω1 × e).
  out.gradient = {strength(-e, VvV(e, dp)), strength(e, nullVector3)};
  if (order < 2) return true;
  const vector3 de = VvV(n[0].omega, e);
  out.velocityProduct = 2.0 * VxV(n[1].velocity - n[0].velocity, de) + VxV(dp, VvV(n[0].omega, de));
  return true;
}

// ---- rotation-vector component ----------------------------------------------------------------------------

mvkSensorREP::mvkSensorREP(mvkPassport* owner, const kvstring& name, bool system)
    : mvkAngleAxis(kCoordinateSubtype, AngleUnits(), owner, name, system) {}

bool mvkSensorREP::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  const matrix& m1 = n[0].axes;
  const vector3 phi = REPdo(iAxA(m1, n[1].axes));
  out.value = phi[index_];
  if (order < 1) return true;
  // φ̇_k = g·Δω with g = M1·J⁻ᵀ·e_k, J⁻ᵀ = I + ½φ̃ + c·φ̃².
  vector3 ek;
  ek[index_] = 1.0;
  const double th = EuclidNorm(phi);
  const double c = InverseJacobianCoefficient(th);
  const vector3 pe = VvV(phi, ek), ppe = VvV(phi, pe);
  const vector3 local = ek + 0.5 * pe + c * ppe;
  const vector3 g = m1 * local;
  out.gradient = {strength(nullVector3, -g), strength(nullVector3, g)};
  if (order < 2) return true;
  // ġ = ω1 × g + M1·(½φ̇ × e_k + ċ·φ × (φ × e_k) + c·(φ̇ × (φ × e_k) + φ × (φ̇ × e_k))), with
  // φ̇ = J⁻¹·M1ᵀ·Δω and ċ = c'(θ)·(φ·φ̇)/θ.
  const vector3 dw = n[1].omega - n[0].omega;
  const vector3 omegaLocal = VxM(dw, m1);
  const vector3 dphi = omegaLocal - 0.5 * VvV(phi, omegaLocal) + c * VvV(phi, VvV(phi, omegaLocal));
  const double dc = th > 0.0 ? InverseJacobianCoefficientRate(th) * VxV(phi, dphi) / th : 0.0;
  const vector3 dlocal = 0.5 * VvV(dphi, ek) + dc * ppe + c * (VvV(dphi, pe) + VvV(phi, VvV(dphi, ek)));
  const vector3 dg = VvV(n[0].omega, g) + m1 * dlocal;
  out.velocityProduct = VxV(dg, dw);
  return true;
}
