// Kinematic sensors: measured variables whose value is a function of the placements of a few nodes on
// bodies.
//
// A kinematic sensor keeps a list of attachments {body, node}. A kind gives its value s as a function of
// the node motions, the gradient of s (per node a world strength: the force part against the velocity
// of the node's origin, the moment part against the body's angular velocity) and the velocity-product
// part of s̈. From these the base answers
//   value          s
//   first rate     ṡ = Σ_k gradient_k · (v_k, ω_k)
//   second rate    s̈ = Σ_k gradient_k · (a_k, ε_k) + velocity product,
// with v_k, a_k the velocity and acceleration of node k's origin and ω_k, ε_k its body's angular velocity
// and acceleration (world axes).
//
// Two sources of node motions:
//   - the bodies' current motion (body::GetTrans, GetVelocity, GetAcceleration): calc_value,
//     calc_dValue, calc_ddValue and valueAtom, dValueAtom. During a run the bodies answer from their
//     atoms, so these give the values of the state the model evaluates; while editing they give the
//     values of the bodies' placements (velocities zero unless set);
//   - the node records of a constraint element (KVCBase) that measures the sensor in one of its rows:
//     FillJacobianRow writes the gradient as the row's world rows at the element's nodes offset,
//     offset + 1, ... (then the body and reference rows), and sensorAccH answers the velocity product,
//     which is the row's own acceleration term under the row contract of kernel/Constraint.h (the
//     centripetal parts of the node accelerations come from the atoms).
//
// A sensor without a body at an attachment measures that node at its fixed world placement.
#pragma once

#include "kvcore/mechanics.h"
#include "kvcore/trans.h"
#include "model/Variables.h"

#include <vector>

class mvkNode;

// The motion of a node (world axes).
struct NodeMotion {
  vector3 point;              // origin
  matrix axes;                // orientation: columns are the node's x, y, z axes
  vector3 velocity, omega;    // of the origin; of the body
  vector3 acceleration, epsilon;
};

// What a kind measures at given node motions.
struct SensorMeasure {
  double value = 0.0;
  std::vector<strength> gradient;  // one per node (order ≥ 1)
  double velocityProduct = 0.0;    // (order ≥ 2)
};

class KinematicSensor : public mvkBaseVariable {
 public:
  // A variable (type code 115) with the subtype, no positions and the unit.
  KinematicSensor(int subtype, const saUnits& units);

  short GetDerivOrderByTime() override { return 2; }
  // Depends on positions.
  int GetDependLevel(bool) override { return 2; }
  bool IsDirectSensor() override { return true; }

  // From the bodies' current motion; false when a node is missing or the kind cannot measure.
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  // out: a double.
  bool valueAtom(void* out) override;
  bool dValueAtom(void* out) override;
  // c: a KVCBase whose nodes offset … offset + n − 1 stand at this sensor's nodes.
  bool FillJacobianRow(void* c, int row, int nodeOffset) override;
  bool sensorAccH(void* c, int row, int nodeOffset, double* out) override;

  int GetNodeCount() override { return static_cast<int>(attachments_.size()); }
  mvkPassport* GetNodeObject(int k) override;
  mvkPassport* GetNodeBody(int k) const;
  // The placement of node k in its body's frame (its world placement without a body).
  trans GetNodePlacement(int k);

  // The measurement at given node motions (for the kinds and for tests).
  bool MeasureAt(const NodeMotion* nodes, int order, SensorMeasure& out) { return Measure(nodes, order, out); }

 protected:
  struct Attachment {
    mvkPassport* body = nullptr;
    mvkNode* node = nullptr;
  };
  // The kind's function: value; the gradient for order ≥ 1; the velocity product for order ≥ 2.
  virtual bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) = 0;

  std::vector<Attachment> attachments_;

 private:
  // The node motions from the bodies; false when a node is missing.
  bool MotionsFromBodies(std::vector<NodeMotion>& out);
  // s (order 0), ṡ (1) or s̈ (2) from the bodies.
  bool Evaluate(int order, double* out);
};

// Rates from the gradient: Σ gradient·(v, ω), and Σ gradient·(a, ε) + velocity product.
double SensorRate(const SensorMeasure& m, const NodeMotion* nodes, int count);
double SensorSecondRate(const SensorMeasure& m, const NodeMotion* nodes, int count);
