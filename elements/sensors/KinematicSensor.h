// Kinematic sensors: measured variables whose value is a function of the motion of a few nodes on bodies.
//
// A kinematic sensor keeps a list of attachments {body, object, role}: a node of a body, a point (moving
// with the body it lies in), the material point of a body at another attachment's point, a direction
// (a vector or a plane's normal, carried as the x axis of a node) or a body's own frame. A kind gives its
// value s as a function of the node motions, the gradient of s (per node a world strength: the force part
// against the node origin's motion, the moment part against its body's rotation) and the velocity-product
// term of the next rate. Kinds depend on positions (level 2), velocities (3) or accelerations (4):
//   level 2   s(positions)       ṡ = Σ_k g_k·(v_k, ω_k)       s̈ = Σ_k g_k·(a_k, ε_k) + h
//   level 3   s = Σ_k g_k·(v_k, ω_k)                           ṡ = Σ_k g_k·(a_k, ε_k) + h
//   level 4   s = Σ_k g_k·(a_k, ε_k) + h
// with v_k, a_k the velocity and acceleration of node k's origin (a material point of its body), ω_k, ε_k
// its body's angular velocity and acceleration (world axes), and h the velocity product. The gradient is
// the sensor's Jacobian row at its own level (FillJacobianRow) and h its own acceleration term (sensorAccH);
// GetDerivOrderByTime = 4 − level.
//
// Two sources of node motions:
//   - the bodies' current motion (body::GetTrans, GetVelocity, GetAcceleration): calc_value,
//     calc_dValue, calc_ddValue and valueAtom, dValueAtom. During a run the bodies answer from their
//     atoms, so these give the values of the state the model evaluates; while editing they give the
//     values of the bodies' placements (velocities zero unless set);
//   - the node records of a constraint element (KVCBase) that measures the sensor in one of its rows:
//     FillJacobianRow writes the gradient as the row's world rows at the element's nodes offset,
//     offset + 1, ... (then the body and reference rows), and sensorAccH answers h, the row's own
//     acceleration term under the row contract of kernel/Constraint.h. An element binds its node k to
//     GetNodeBody(k) (null: ground) at the world placement GetNode(out, k).
//
// Placements: while editing every attachment is placed where its object is now. When the project is
// fixed for a research (Fixation) points, directions and normals keep their placement in their body's
// frame (world axes without a body) until Reset, so that a vector "fixed in body 1" turns with body 1 and
// one "fixed in world axes" keeps its direction; nodes keep their own fixed placements, a body frame is
// the body's frame, and the material point of a body at a point follows the point (a sliding node).
#pragma once

#include "kvcore/mechanics.h"
#include "kvcore/trans.h"
#include "model/Variables.h"

#include <vector>

class body;
enum class BodyFrameSource : unsigned char;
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
  // A variable (type code 115) with the subtype, parameter count, unit and dependence level (2, 3, 4).
  KinematicSensor(int subtype, const saUnits& units, int parameterCount = 0, int level = 2);

  short GetDerivOrderByTime() override { return static_cast<short>(4 - level_); }
  // Own level: 2 position, 3 velocity, 4 acceleration; as a user of parameters: any.
  int GetDependLevel(bool resolve) override { return resolve ? 6 : level_; }
  bool IsDirectSensor() override { return true; }
  bool IsConstant() override { return false; }
  bool IsDefined() override;
  // The kinds with parameters check them (bodies, points, vectors) here.
  bool Build() override;
  bool Fixation() override;
  void Reset() override;

  // From the bodies' current motion; false when a node is missing, the kind cannot measure, or the rate
  // is beyond the kind's order.
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override;
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  // out: a double.
  bool valueAtom(void* out) override;
  bool dValueAtom(void* out) override;
  // c: a KVCBase whose nodes offset … offset + n − 1 stand at this sensor's nodes.
  void AskMemory(int stage) const override;
  bool FillJacobianRow(void* c, int row, int nodeOffset) override;
  bool sensorAccH(void* c, int row, int nodeOffset, double* out) override;

  int GetNodeCount() override;
  // The object of node k: the node or point itself, else the body it moves with (null: world).
  mvkPassport* GetNodeObject(int k) override;
  // The body node k moves with (null: it stands still in world axes).
  mvkPassport* GetNodeBody(int k) const;
  // The placement of node k in its body's frame (its world placement without a body).
  trans GetNodePlacement(int k);
  // The world placement of node k now; false when it has no placement.
  bool GetNode(trans& out, int k);
  int GetLevel() const { return level_; }

  // The measurement at given node motions (for the kinds and for tests).
  bool MeasureAt(const NodeMotion* nodes, int order, SensorMeasure& out) { return Measure(nodes, order, out); }

 protected:
  enum class Role {
    kNode,       // object: a node (mvkNode); body: given
    kPoint,      // object: a point; body: the body it lies in
    kBodyPoint,  // object: a point; body: given (the point taken into that body at Fixation)
    kMaterialAt, // object: a point; body: given (the body's material point where the point is now)
    kDirection,  // object: a vector; x axis along it; body: given or none
    kNormal,     // object: a plane; x axis along its normal; body: the body it lies in
    kFrame,      // the body's own frame; object unused
  };
  struct Attachment {
    mvkPassport* body = nullptr;
    mvkPassport* object = nullptr;
    Role role = Role::kNode;
  };
  // The kind's function: value; the gradient for order ≥ 1; the velocity product for order ≥ 2.
  virtual bool Measure(const NodeMotion* nodes, int order, SensorMeasure& out) = 0;
  // Kinds with parameters fill attachments_ from them; false when a parameter is missing or of a wrong
  // kind. The coordinate children are bound by their owners and keep the base's answer.
  virtual bool BindFromParameters() { return true; }
  // The flag option of key `key` of this kind (0 when absent).
  int KeyFlag(int key);
  // The positional parameter i when it is of type code `type`, else null.
  mvkPassport* Param(int i, int type);
  // Columns of node k's world rotation now, as the motions for a value have them (its body's frame as
  // body::FrameNow gives it from `source`, times the node's placement in the body; the placement
  // alone for a node standing in world axes), made with the same sums: column c into out[c] for each
  // bit c of `columns`. False, with nothing made, unless attachment k is a node whose placement is kept
  // for the research: the kind then takes its motions' way. A value read at every accepted state of
  // many sensors (the coordinates of a model's joints) spares the rest of the motions so.
  bool KeptNodeColumns(int k, BodyFrameSource source, unsigned columns, vector3* out);
  // What KeptNodeColumns takes of node k: the body it moves with (null: it stands in world axes) and the
  // rotation of its kept placement; false, with nothing given, where KeptNodeColumns answers false. Both
  // hold while attachment k stays as it is, until Fixation or Reset.
  bool KeptNode(int k, body*& nodeBody, matrix& rotation);

  std::vector<Attachment> attachments_;
  int level_ = 2;

 private:
  // Attachment k's body and node, typed. While the project is fixed (Fixation … Reset) no object goes
  // away, so the casts are kept per attachment and taken again only when the attachment changes.
  // A node fixed in its body keeps its placement there through the research; a node computed from a
  // definition (not one whose placement its owner sets while it runs) is read once for it, so that an
  // evaluation of the sensor does not go to the node object again.
  struct TypedAttachment {
    Attachment key;
    body* nodeBody = nullptr;
    mvkNode* node = nullptr;
    bool constNode = false;  // an mvkNodeConst
    bool placementKept = false;
    trans placement;
  };
  bool Bind();
  TypedAttachment& Typed(int k);
  // Typed(k) with its placement kept, for a node attachment; null otherwise.
  const TypedAttachment* KeptTyped(int k);
  // Attachment k's placement in its body's frame, from what Typed keeps (GetNodePlacement).
  trans TypedPlacement(int k, TypedAttachment& t);
  // GetNodePlacement with the attachment's body and node given.
  trans PlacementWith(int k, body* b, mvkNode* node);
  // The world placement of attachment k from the objects now.
  bool CurrentWorld(int k, trans& out);
  // The node motions from the bodies into motions_: placements; with need ≥ 1 velocities, with need ≥ 2
  // accelerations (the rest zero); false when a node is missing.
  bool MotionsFromBodies(int need);
  // s (order 0), ṡ (1) or s̈ (2) from the bodies.
  bool Evaluate(int order, double* out);

  std::vector<trans> kept_;  // placements kept at Fixation (empty otherwise)
  bool fixed_ = false;       // between Fixation and Reset
  std::vector<TypedAttachment> typed_;
  // Scratch of Evaluate, kept to spare an allocation per value.
  std::vector<NodeMotion> motions_;
  SensorMeasure measure_;
};

// The kinematic sensor that measures for the variable: the variable itself, or the sensor a sensor
// reference (or a chain of them) stands for; null for any other variable.
KinematicSensor* MeasuringSensor(mvkBaseVariable* v);

// Rates from the gradient: Σ gradient·(v, ω), and Σ gradient·(a, ε) + velocity product.
double SensorRate(const SensorMeasure& m, const NodeMotion* nodes, int count);
double SensorSecondRate(const SensorMeasure& m, const NodeMotion* nodes, int count);
// body::FramesFrom(), asked once in a sweep of the variables on this thread (velto::model::tSweep).
BodyFrameSource SweepFramesFrom();
// A rotation whose x axis is along d (d ≠ 0; any y, z completing a right-handed frame).
matrix FrameAlong(const vector3& d);
