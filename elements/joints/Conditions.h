// The condition kinds that act on the mechanism itself (the base, its on switch and the order in which
// the project uses conditions are in kernel/Condition.h):
//
//   mvkSensorCondition       "sensorValue"     a measured variable takes a value: one row, the variable's
//                                              own gradient, at the position level (a variable of the
//                                              positions) or the velocity level (of the velocities);
//   mvkConditionTransV       "transVelocity"   the velocity of a point fixed in body B relative to body A
//                                              points along a vector with a magnitude: three velocity rows
//                                              along the axes of a node at the point (axis 1 along the
//                                              vector);
//   mvkConditionRotV         "rotVelocity"     the same for the relative angular velocity, the node at B's
//                                              mass centre;
//   mvkConditionBody         "bodiesFixation"  the bodies of a list held rigidly together,
//   mvkConditionJoint        "jointFixation"   the bodies of a joint held rigidly together: both by a
//                                              temporary rigid joint at the position level, the velocity
//                                              level or both ("conditionType");
//   mvkConditionWheelNoSlip  "wheelNoSlip"     the contact point of a tire's wheel does not slide along
//                                              the road (one velocity row while a contact is found).
//
// Desk messages (group 1900; the argument is the condition's full name): 0 the variable is not one the
// model gives directly or its level is neither positions nor velocities, 1 the value does not accept the
// variable's units, 2 a bodies fixation with fewer than two bodies, 4 the wheel condition's object is
// not a tire, 5 the contact search failed (condition and tire), 8 both bodies of a velocity condition
// are the same; (5500, 14) and (5500, 15) a velocity value of the wrong dimension; (5500, 6) a value or
// variable missing when the run starts.
#pragma once

#include "kernel/Condition.h"
#include "kvcore/vector3.h"
#include "model/Units.h"

#include <array>
#include <memory>

class KinematicSensor;
class mvkAngleAxis;
class mvkBaseVariable;
class mvkNode;
class mvkPointConst;

class mvkSensorCondition : public mvkCondition {
 public:
  mvkSensorCondition();

  bool IsDefined() override;
  bool Build() override { return Verify(); }
  bool Fixation() override;
  bool Verify() override;
  int GetDependLevel(bool resolve) override;

  void InitTarget() override;
  std::int16_t GetValueCount() override { return 1; }
  void SetValue(int, double v) override { targetValue_ = v; }
  bool GetValue(int i, double& out) override;
  bool GetValueByAtom(int i, double& out) override;
  saUnits* GetValueUnits(int i) override;
  void UpdateGeometry() override;
  bool HasValueAtLevel(int level) override;

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
  std::int16_t GetBodyCount() override;
  mvkPassport* GetBody(std::int16_t index) override;
  // The world placement of the variable's node.
  trans& GetAttachTrans(trans& out, int index) override;

  double GetTargetValue() const { return targetValue_; }
  // 2: the variable depends on positions; 3: on velocities.
  int GetLevel() const { return level_; }

 private:
  mvkBaseVariable* Variable();

  mvkBaseVariable* variable_ = nullptr;
  int level_ = 0;
  double targetValue_ = 0.0;
};

// The translational and rotational velocity kinds share everything but their variables, the node's
// point and the units.
class mvkConditionVelocity : public mvkCondition {
 public:
  ~mvkConditionVelocity() override;

  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  int GetDependLevel(bool) override { return 3; }

  void InitTarget() override;
  std::int16_t GetValueCount() override { return 1; }
  void SetValue(int, double v) override { targetValue_ = v; }
  // The target while the condition is on; else the present speed along the vector.
  bool GetValue(int i, double& out) override;
  // The present speed along the vector.
  bool GetValueByAtom(int i, double& out) override;
  saUnits* GetValueUnits(int) override { return &units_; }
  void UpdateGeometry() override;
  bool HasValueAtLevel(int level) override { return level == 1; }

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  std::int16_t GetBodyCount() override { return 2; }
  mvkPassport* GetBody(std::int16_t index) override;
  // Both nodes at the node on B.
  trans& GetAttachTrans(trans& out, int index) override;

  double GetTargetValue() const { return targetValue_; }
  mvkNode* GetNodeOnB() const { return nodeB_; }

 protected:
  // valuePosition: the position of the value; unitsNumber: the (5500, n) of a value of another dimension.
  mvkConditionVelocity(int subtype, std::int16_t count, const saUnits& units, int valuePosition, int unitsNumber);
  mvkAngleAxis* Own(int i) { return variables_[i].get(); }
  void SetVariable(int i, std::unique_ptr<mvkAngleAxis> v);
  // The kind's part of the first Build (the node on B gets its point) and of every Build.
  virtual void MakeOwnObjects() {}
  virtual void PrepareNodeOnB() = 0;

  mvkPassport* bodyA_ = nullptr;
  mvkPassport* bodyB_ = nullptr;
  mvkNode* nodeA_ = nullptr;
  mvkNode* nodeB_ = nullptr;

 private:
  std::array<std::unique_ptr<mvkAngleAxis>, 3> variables_;
  saUnits units_;
  int valuePosition_;
  int unitsNumber_;
  double targetValue_ = 0.0;
};

class mvkConditionTransV : public mvkConditionVelocity {
 public:
  mvkConditionTransV();

 protected:
  void PrepareNodeOnB() override;
};

class mvkConditionRotV : public mvkConditionVelocity {
 public:
  mvkConditionRotV();
  // Also moves the node's point to B's mass centre.
  bool Fixation() override;

 protected:
  void MakeOwnObjects() override;
  void PrepareNodeOnB() override;

 private:
  mvkPointConst* centre_ = nullptr;
};

// The two fixation kinds: a temporary rigid joint over a list of bodies.
class mvkConditionBody : public mvkCondition {
 public:
  static constexpr int kPositionVelocity = 78;
  static constexpr int kPosition = 79;
  static constexpr int kVelocity = 80;

  mvkConditionBody();
  ~mvkConditionBody() override;

  bool Build() override { return Verify(); }
  bool Verify() override;
  int GetDependLevel(bool) override { return 3; }

  bool HasRigidAtLevel(int level) override;
  bool DoRigidConstraint() override;
  bool UndoRigidConstraint() override;
  RigidJoint* GetRigidJoint() override { return rigid_; }

  std::int16_t GetBodyCount() override;
  mvkPassport* GetBody(std::int16_t index) override;
  mvkPassport* GetAttachment(std::int16_t index) override { return GetBody(index); }

  int GetMode() const { return mode_; }

 protected:
  mvkConditionBody(int subtype);
  // The mode from "conditionType" (positionVelocity when empty).
  void TakeMode();
  // The bodies the joint is to hold.
  virtual std::vector<mvkPassport*> Bodies();

 private:
  int mode_ = kPositionVelocity;
  RigidJoint* rigid_ = nullptr;
};

class mvkConditionJoint : public mvkConditionBody {
 public:
  mvkConditionJoint();
  // True when parameter 0 is a joint.
  bool IsDefined() override;
  bool Verify() override;

 protected:
  std::vector<mvkPassport*> Bodies() override;
};

// In the research state the condition looks for the tire's contact each time the project asks it for
// its velocity row (the tires' contact search, velto::joints::SetWheelContactSearch): with a contact its
// two fixed nodes are placed at the contact frame (origin the contact point, z along the road's normal,
// x along the wheel's rolling direction), the node on the road in the touched body, the node on the
// wheel in the wheel body, and the row holds the relative velocity of the wheel's contact point along
// x at zero; without one the condition switches its row off.
class mvkConditionWheelNoSlip : public mvkCondition {
 public:
  mvkConditionWheelNoSlip();
  ~mvkConditionWheelNoSlip() override;

  bool IsDefined() override;
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  int GetDependLevel(bool) override { return 3; }
  bool IsVariable() override;
  void UpdateGeometry() override;
  // Level 1 while switched on; in the research state the contact is looked for first (Verify), so that a
  // wheel off the road brings no row.
  bool HasValueAtLevel(int level) override;

  bool calcJacobianVirtual() override;
  bool calcErrVelVirtual() override;
  std::int16_t GetBodyCount() override { return 2; }
  mvkPassport* GetBody(std::int16_t index) override { return index == 0 ? contact_ : (index == 1 ? wheel_ : nullptr); }
  trans& GetAttachTrans(trans& out, int index) override;

  // Fills the contact (found, object, point, normal); false when the search fails or the tire is off.
  bool FindContact();
  bool ContactFound() const { return found_; }
  mvkPassport* ContactObject() const { return contact_; }
  const vector3& ContactPoint() const { return point_; }
  const vector3& ContactNormal() const { return normal_; }

 private:
  mvkPassport* Tire();
  // The nodes and the row placed at the contact frame.
  void PlaceAtContact();

  mvkPassport* wheel_ = nullptr;
  mvkPassport* contact_ = nullptr;
  mvkNode* roadNode_ = nullptr;
  mvkNode* wheelNode_ = nullptr;
  vector3 point_;
  vector3 normal_;
  vector3 heading_;
  bool found_ = false;
  std::unique_ptr<mvkAngleAxis> slide_;
};

namespace velto::joints {

// The answer of the tires' contact search for a wheel condition.
struct WheelContact {
  bool found = false;
  mvkPassport* wheel = nullptr;   // the tire's wheel body
  mvkPassport* object = nullptr;  // the body that carries the touched road piece
  vector3 point;                  // on the road surface, in world
  vector3 normal;                 // the road's unit normal there, in world
  vector3 heading;                // the wheel's unit rolling direction in the road plane, in world
};
// -1: the object is no tire of the search; 0: the search failed; 1: searched (found says whether the
// wheel touches the road).
using WheelContactSearch = int (*)(mvkPassport* tire, WheelContact& out);
// Installed by the tires; without it no object is a tire of the search.
void SetWheelContactSearch(WheelContactSearch search);

// Installs the makers of the condition kinds and of the condition element in the object factory.
void InstallConditionMakers();
const std::vector<std::string>& ConditionMakerClasses();

}  // namespace velto::joints
