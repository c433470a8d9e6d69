#include "elements/sensors/KinematicSensor.h"

#include "kernel/Constraint.h"
#include "kernel/ConstraintEquations.h"
#include "kernel/ProjectRun.h"
#include "model/FlagString.h"
#include "model/LocalSystem.h"
#include "elements/bodies/Body.h"
#include "model/TypeCodes.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "model/geometry/Vector.h"

#include <cmath>

namespace {

using velto::kinds::kVariableType;

}  // namespace

double SensorRate(const SensorMeasure& m, const NodeMotion* nodes, int count) {
  double rate = 0.0;
  for (int k = 0; k < count; ++k) {
    rate += VxV(m.gradient[k].force, nodes[k].velocity) + VxV(m.gradient[k].moment, nodes[k].omega);
  }
  return rate;
}

double SensorSecondRate(const SensorMeasure& m, const NodeMotion* nodes, int count) {
  double rate = m.velocityProduct;
  for (int k = 0; k < count; ++k) {
    rate += VxV(m.gradient[k].force, nodes[k].acceleration) + VxV(m.gradient[k].moment, nodes[k].epsilon);
  }
  return rate;
}

BodyFrameSource SweepFramesFrom() {
  thread_local std::uint64_t asked = 0;
  thread_local BodyFrameSource answer = BodyFrameSource::kAtom;
  const std::uint64_t sweep = velto::model::tSweep;
  if (sweep == 0) return body::FramesFrom();
  if (sweep != asked) {
    answer = body::FramesFrom();
    asked = sweep;
  }
  return answer;
}

matrix FrameAlong(const vector3& d) {
  const vector3 x = (1.0 / EuclidNorm(d)) * d;
  // The world axis least along x gives the second axis.
  int least = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(x[i]) < std::fabs(x[least])) least = i;
  vector3 a;
  a[least] = 1.0;
  vector3 z = VvV(x, a);
  z = (1.0 / EuclidNorm(z)) * z;
  return matrix(x, VvV(z, x), z);
}

KinematicSensor::KinematicSensor(int subtype, const saUnits& units, int parameterCount, int level)
    : mvkBaseVariable(kVariableType, subtype, parameterCount), level_(level) {
  mvkPassport::SetUnits(units);
}

bool KinematicSensor::Bind() { return BindFromParameters(); }

mvkPassport* KinematicSensor::Param(int i, int type) {
  mvkPassport* p = i >= 0 && i < GetParameterCount() ? GetParam(i) : nullptr;
  return p != nullptr && p->CastTo(type) != nullptr ? p->CastTo(type) : nullptr;
}

int KinematicSensor::KeyFlag(int key) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int position = catalogue != nullptr ? catalogue->FindKeyParamPos(kVariableType, GetSubtype(), key) : -1;
  if (position < 0 || position >= GetParameterCount()) return 0;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(position));
  return flag != nullptr ? flag->GetValue() : 0;
}

bool KinematicSensor::IsDefined() {
  if (!Bind()) return false;
  for (const Attachment& a : attachments_)
    if (a.role == Role::kFrame ? a.body == nullptr : a.object == nullptr) return false;
  return true;
}

bool KinematicSensor::Build() { return mvkBaseVariable::Build() && IsDefined(); }

bool KinematicSensor::Fixation() {
  kept_.clear();
  typed_.clear();
  fixed_ = false;
  if (!mvkBaseVariable::Fixation()) return false;
  fixed_ = true;
  if (!Bind()) return true;  // nothing to keep; the sensor has no value until it is complete
  std::vector<trans> kept(attachments_.size());
  for (std::size_t k = 0; k < attachments_.size(); ++k) kept[k] = GetNodePlacement(static_cast<int>(k));
  kept_ = std::move(kept);
  return true;
}

void KinematicSensor::Reset() {
  kept_.clear();
  typed_.clear();
  fixed_ = false;
  mvkBaseVariable::Reset();
}

int KinematicSensor::GetNodeCount() {
  Bind();
  return static_cast<int>(attachments_.size());
}

mvkPassport* KinematicSensor::GetNodeObject(int k) {
  if (k < 0 || k >= GetNodeCount()) return nullptr;
  const Attachment& a = attachments_[k];
  return a.role == Role::kNode || a.role == Role::kPoint ? a.object : a.body;
}

mvkPassport* KinematicSensor::GetNodeBody(int k) const {
  if (k < 0 || k >= static_cast<int>(attachments_.size())) return nullptr;
  const Attachment& a = attachments_[k];
  return a.role == Role::kPoint || a.role == Role::kNormal ? velto::kernel::BodyOf(a.object) : a.body;
}

bool KinematicSensor::CurrentWorld(int k, trans& out) {
  const Attachment& a = attachments_[k];
  switch (a.role) {
    case Role::kNode: {
      mvkNode* node = AsNode(a.object);
      if (node == nullptr) return false;
      out = node->GetWorldTrans();
      return true;
    }
    case Role::kPoint:
    case Role::kBodyPoint:
    case Role::kMaterialAt: {
      auto* point = dynamic_cast<mvkPoint*>(a.object);
      if (point == nullptr) return false;
      out = trans(point->gPoint3());
      return true;
    }
    case Role::kDirection: {
      auto* v = dynamic_cast<mvkVector*>(a.object);
      if (v == nullptr) return false;
      const vector3 d = v->gVector3();
      if (!(EuclidNorm(d) > 0.0)) return false;
      out = trans(FrameAlong(d));
      return true;
    }
    case Role::kNormal: {
      auto* p = dynamic_cast<mvkPlane*>(a.object);
      if (p == nullptr) return false;
      const vector3 n = p->GetWorldNormal();
      if (!(EuclidNorm(n) > 0.0)) return false;
      out = trans(FrameAlong(n));
      return true;
    }
    case Role::kFrame: {
      body* b = AsBody(a.body);
      if (b == nullptr) return false;
      out = *b->GetTrans();
      return true;
    }
  }
  return false;
}

KinematicSensor::TypedAttachment& KinematicSensor::Typed(int k) {
  if (typed_.size() < attachments_.size()) typed_.resize(attachments_.size());
  TypedAttachment& t = typed_[k];
  const Attachment& a = attachments_[k];
  if (!fixed_ || t.key.body != a.body || t.key.object != a.object || t.key.role != a.role) {
    t.key = a;
    t.nodeBody = AsBody(GetNodeBody(k));
    t.node = a.role == Role::kNode ? AsNode(a.object) : nullptr;
    t.constNode = t.node != nullptr && dynamic_cast<mvkNodeConst*>(t.node) != nullptr;
    t.placementKept = false;
  }
  return t;
}

trans KinematicSensor::TypedPlacement(int k, TypedAttachment& t) {
  if (t.placementKept) return t.placement;
  const trans placement = PlacementWith(k, t.nodeBody, t.node);
  // A fixed node's placement is the one its Fixation gave it (Fixation happens before the research,
  // whose start fixes this sensor again); a constant node's owner may set it while the research runs.
  if (fixed_ && t.node != nullptr && !t.constNode && t.node->IsFixedNode()) {
    t.placement = placement;
    t.placementKept = true;
  }
  return placement;
}

trans KinematicSensor::GetNodePlacement(int k) {
  if (k < 0 || k >= static_cast<int>(attachments_.size())) return trans();
  return TypedPlacement(k, Typed(k));
}

trans KinematicSensor::PlacementWith(int k, body* b, mvkNode* node) {
  const Attachment& a = attachments_[k];
  if (a.role == Role::kFrame) return trans();
  if (a.role != Role::kNode && a.role != Role::kMaterialAt && k < static_cast<int>(kept_.size())) return kept_[k];
  if (a.role == Role::kNode) {
    if (node == nullptr) return trans();
    if (node->IsFixedNode()) return node->GetTrans();
    const trans world = node->GetWorldTrans();
    return b != nullptr ? iAxA(GetRelativeTrans(nullptr, b), world) : world;
  }
  trans world;
  if (!CurrentWorld(k, world)) return trans();
  if (b == nullptr) return world;
  if (a.role == Role::kMaterialAt) {
    // The point where it is now: carried by the body it lies in.
    if (body* own = AsBody(velto::kernel::BodyOf(a.object))) {
      world = AxA(*own->GetTrans(), iAxA(GetRelativeTrans(nullptr, own), world));
    }
    return iAxA(*b->GetTrans(), world);
  }
  return iAxA(GetRelativeTrans(nullptr, b), world);
}

const KinematicSensor::TypedAttachment* KinematicSensor::KeptTyped(int k) {
  if (k < 0 || k >= static_cast<int>(attachments_.size()) || attachments_[k].role != Role::kNode) return nullptr;
  TypedAttachment& t = Typed(k);
  if (!t.placementKept) TypedPlacement(k, t);
  return t.placementKept ? &t : nullptr;
}

bool KinematicSensor::KeptNode(int k, body*& nodeBody, matrix& rotation) {
  const TypedAttachment* t = KeptTyped(k);
  if (t == nullptr) return false;
  nodeBody = t->nodeBody;
  rotation = t->placement.rotation;
  return true;
}

bool KinematicSensor::KeptNodeColumns(int k, BodyFrameSource source, unsigned columns, vector3* out) {
  const TypedAttachment* t = KeptTyped(k);
  if (t == nullptr) return false;
  const matrix& n = t->placement.rotation;
  if (t->nodeBody == nullptr) {
    for (int c = 0; c < 3; ++c)
      if ((columns & (1u << c)) != 0) out[c] = n.GetCol(c);
    return true;
  }
  const auto take = [&](const matrix& r) {
    for (int c = 0; c < 3; ++c)
      if ((columns & (1u << c)) != 0) out[c] = MxV(r, n.GetCol(c));
  };
  if (const trans* working = t->nodeBody->WorkingFrame(source))
    take(working->rotation);
  else
    take(t->nodeBody->FrameNow(source).rotation);
  return true;
}

bool KinematicSensor::GetNode(trans& out, int k) {
  out.SetIdentity();
  if (k < 0 || k >= GetNodeCount()) return false;
  const trans placement = GetNodePlacement(k);
  body* b = AsBody(GetNodeBody(k));
  out = b != nullptr ? AxA(*b->GetTrans(), placement) : placement;
  return true;
}

bool KinematicSensor::MotionsFromBodies(int need) {
  if (!IsDefined()) return false;
  motions_.resize(attachments_.size());
  const BodyFrameSource source = SweepFramesFrom();
  for (std::size_t k = 0; k < attachments_.size(); ++k) {
    const int i = static_cast<int>(k);
    if (attachments_[k].role != Role::kFrame && attachments_[k].role != Role::kNode && kept_.empty()) {
      trans probe;
      if (!CurrentWorld(i, probe)) return false;
    }
    TypedAttachment& typed = Typed(i);
    const trans n = TypedPlacement(i, typed);
    NodeMotion& m = motions_[k];
    m = NodeMotion();
    body* b = typed.nodeBody;
    if (b == nullptr) {
      m.point = n.origin;
      m.axes = n.rotation;
      continue;
    }
    const trans t = b->FrameNow(source);
    m.point = TransPoint(t, n.origin);
    m.axes = t.rotation * n.rotation;
    if (need >= 1) {
      const detrans v = *b->GetVelocity();
      m.velocity = v.rotation * n.origin + v.origin;
      m.omega = omega_MxtM(v.rotation, t.rotation);
    }
    if (need >= 2) {
      const detrans a = *b->GetAcceleration();
      m.acceleration = a.rotation * n.origin + a.origin;
      // R̈·Rᵀ = ε̃ + ω̃ω̃, whose skew part is ε̃.
      m.epsilon = omega_MxtM(a.rotation, t.rotation);
    }
  }
  return true;
}

void KinematicSensor::AskMemory(int stage) const {
  const auto ask = [](const void* p) { __builtin_prefetch(p); };
  switch (stage) {
    case 1:
      ask(&value);
      ask(&attachments_);
      ask(&typed_);
      ask(&motions_);
      break;
    case 2:
      ask(attachments_.data());
      ask(typed_.data());
      ask(reinterpret_cast<const char*>(typed_.data()) + 64);
      ask(motions_.data());
      break;
    case 3:
      for (const TypedAttachment& t : typed_)
        if (t.nodeBody != nullptr) t.nodeBody->AskFrameMemory();
      break;
    default:
      break;
  }
}

bool KinematicSensor::Evaluate(int order, double* out) {
  *out = 0.0;
  if (level_ + order > 4) return false;
  // The motions needed: a value of a position kind needs the placements only; each rate, and each level
  // of a kind above positions, one derivative more.
  if (!MotionsFromBodies(level_ + order - 2)) return false;
  // The measurement needed: the value; the gradient for a rate against velocities; the velocity
  // product for a rate against accelerations.
  const int rank = order == 0 ? 0 : level_ + order - 2;
  SensorMeasure& m = measure_;
  m.value = 0.0;
  m.gradient.clear();
  m.velocityProduct = 0.0;
  if (!Measure(motions_.data(), rank, m)) return false;
  const int n = static_cast<int>(motions_.size());
  *out = rank == 0 ? m.value : (rank == 1 ? SensorRate(m, motions_.data(), n) : SensorSecondRate(m, motions_.data(), n));
  return true;
}

bool KinematicSensor::calc_value(double* out) { return Evaluate(0, out); }
bool KinematicSensor::calc_dValue(double* out) { return Evaluate(1, out); }
bool KinematicSensor::calc_ddValue(double* out) { return Evaluate(2, out); }

bool KinematicSensor::valueAtom(void* out) { return out != nullptr && calc_value(static_cast<double*>(out)); }
bool KinematicSensor::dValueAtom(void* out) { return out != nullptr && calc_dValue(static_cast<double*>(out)); }

namespace {

// The motions of an element's nodes offset … offset + n − 1 from their atoms (no accelerations). The
// atoms answer, not the node records, because a row may be written before the records' velocities are
// refreshed.
std::vector<NodeMotion> ElementMotions(const KVCBase& c, int offset, int n) {
  std::vector<NodeMotion> out(n);
  for (int k = 0; k < n; ++k) {
    const ConstraintNode& node = c.Node(offset + k);
    const IAtom& atom = *node.atom;
    const vector3 arm = atom.GetRotation() * node.local.origin;
    out[k].point = atom.GetOrigin() + arm;
    out[k].axes = atom.GetRotation() * node.local.rotation;
    out[k].velocity = atom.GetVelocity() + VvV(atom.GetOmega(), arm);
    out[k].omega = atom.GetOmega();
  }
  return out;
}

}  // namespace

bool KinematicSensor::FillJacobianRow(void* element, int row, int nodeOffset) {
  auto* c = static_cast<KVCBase*>(element);
  if (c == nullptr) return false;
  const int n = GetNodeCount();
  const std::vector<NodeMotion> nodes = ElementMotions(*c, nodeOffset, n);
  SensorMeasure m;
  if (!Measure(nodes.data(), 1, m)) return false;
  for (int k = 0; k < n; ++k) {
    c->Node(nodeOffset + k).worldRow[row] = m.gradient[k];
    CompleteRows(*c, row, nodeOffset + k, nodeOffset + k);
  }
  return true;
}

bool KinematicSensor::sensorAccH(void* element, int, int nodeOffset, double* out) {
  auto* c = static_cast<KVCBase*>(element);
  if (c == nullptr || out == nullptr) return false;
  const std::vector<NodeMotion> nodes = ElementMotions(*c, nodeOffset, GetNodeCount());
  SensorMeasure m;
  if (!Measure(nodes.data(), 2, m)) return false;
  *out = m.velocityProduct;
  return true;
}
