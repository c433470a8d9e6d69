#include "model/sensors/KinematicSensor.h"

#include "kernel/Constraint.h"
#include "kernel/ConstraintEquations.h"
#include "model/LocalSystem.h"
#include "model/bodies/Body.h"
#include "model/geometry/Node.h"

namespace {

constexpr int kVariableType = 115;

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

KinematicSensor::KinematicSensor(int subtype, const saUnits& units) : mvkBaseVariable(kVariableType, subtype, 0) {
  mvkPassport::SetUnits(units);
}

mvkPassport* KinematicSensor::GetNodeObject(int k) {
  return k >= 0 && k < GetNodeCount() ? attachments_[k].node : nullptr;
}

mvkPassport* KinematicSensor::GetNodeBody(int k) const {
  return k >= 0 && k < static_cast<int>(attachments_.size()) ? attachments_[k].body : nullptr;
}

trans KinematicSensor::GetNodePlacement(int k) {
  mvkNode* node = k >= 0 && k < GetNodeCount() ? attachments_[k].node : nullptr;
  if (node == nullptr) return trans();
  if (node->IsFixedNode()) return node->GetTrans();
  body* b = AsBody(attachments_[k].body);
  const trans world = node->GetWorldTrans();
  return b != nullptr ? iAxA(GetRelativeTrans(nullptr, b), world) : world;
}

bool KinematicSensor::MotionsFromBodies(std::vector<NodeMotion>& out) {
  out.assign(attachments_.size(), NodeMotion());
  for (std::size_t k = 0; k < attachments_.size(); ++k) {
    if (attachments_[k].node == nullptr) return false;
    const trans n = GetNodePlacement(static_cast<int>(k));
    NodeMotion& m = out[k];
    body* b = AsBody(attachments_[k].body);
    if (b == nullptr) {
      m.point = n.origin;
      m.axes = n.rotation;
      continue;
    }
    const trans t = *b->GetTrans();
    const detrans v = *b->GetVelocity();
    const detrans a = *b->GetAcceleration();
    m.point = TransPoint(t, n.origin);
    m.axes = t.rotation * n.rotation;
    m.velocity = v.rotation * n.origin + v.origin;
    m.omega = omega_MxtM(v.rotation, t.rotation);
    m.acceleration = a.rotation * n.origin + a.origin;
    // R̈·Rᵀ = ε̃ + ω̃ω̃, whose skew part is ε̃.
    m.epsilon = omega_MxtM(a.rotation, t.rotation);
  }
  return true;
}

bool KinematicSensor::Evaluate(int order, double* out) {
  *out = 0.0;
  std::vector<NodeMotion> nodes;
  if (!MotionsFromBodies(nodes)) return false;
  SensorMeasure m;
  if (!Measure(nodes.data(), order, m)) return false;
  const int n = static_cast<int>(nodes.size());
  *out = order == 0 ? m.value : (order == 1 ? SensorRate(m, nodes.data(), n) : SensorSecondRate(m, nodes.data(), n));
  return true;
}

bool KinematicSensor::calc_value(double* out) { return Evaluate(0, out); }
bool KinematicSensor::calc_dValue(double* out) { return Evaluate(1, out); }
bool KinematicSensor::calc_ddValue(double* out) { return Evaluate(2, out); }

bool KinematicSensor::valueAtom(void* out) { return out != nullptr && calc_value(static_cast<double*>(out)); }
bool KinematicSensor::dValueAtom(void* out) { return out != nullptr && calc_dValue(static_cast<double*>(out)); }

namespace {

// The motions of an element's nodes offset … offset + n − 1 (no accelerations).
std::vector<NodeMotion> ElementMotions(const KVCBase& c, int offset, int n) {
  std::vector<NodeMotion> out(n);
  for (int k = 0; k < n; ++k) {
    const ConstraintNode& node = c.Node(offset + k);
    out[k].point = node.position;
    out[k].axes = node.atom->GetRotation() * node.local.rotation;
    out[k].velocity = node.velocity;
    out[k].omega = node.atom->GetOmega();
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
