// A condition of the experiment scenario (type code 103): something the model must satisfy when the
// project is brought into a prescribed state (before a run, by the equilibrium, by a scenario command).
// It is a model object and a constraint at once: the value kinds bring rows of their own into the
// position or velocity assembly, the fixation kinds install a temporary rigid joint, the reform kinds
// apply a model change before or after the others are solved.
//
// The base keeps the on switch, the target (value, mode, source) and the operations the project's
// assembly calls; an operation a kind does not override is a programming error.
#pragma once

#include "kernel/Constraint.h"
#include "model/Passport.h"

class CPT_Element1;
class RigidJoint;
class saUnits;

// An element of the scenario's condition lists (type code 14): stands for a condition in the lists of
// the condition-change and position-trace commands.
class CPT_Element : public mvkPassport {
 public:
  CPT_Element(int subtype, std::int16_t count);
  // The change mode the element gives its condition.
  virtual int GetChangeMode() = 0;
  // The level of parameter 0; 0 without one.
  int GetDependLevel(bool resolve) override;
};

// The element of a condition that holds no value (a fixation): parameter 0 is the condition.
class CPT_Element1 : public CPT_Element {
 public:
  explicit CPT_Element1(mvkPassport* condition = nullptr);
  ~CPT_Element1() override;
  int GetChangeMode() override { return 2; }
  bool Build() override { return Verify(); }
  // A condition that holds a value is refused ((3000, 33) with its name).
  bool Verify() override;
};

class mvkCondition : public mvkPassport, public constraint {
 public:
  // Sub-kinds of the reform conditions (before and after the others are solved).
  static constexpr int kBefore = 261;
  static constexpr int kAfter = 262;

  mvkCondition(int subtype, std::int16_t count, int ignored = 0);
  ~mvkCondition() override;

  // Takes the target from the condition's parameters.
  virtual void InitTarget() {}
  virtual bool DoBefore();
  virtual bool DoAfter();
  virtual bool ReservedCheck() { return true; }
  virtual std::int16_t GetValueCount() { return 0; }
  virtual void SetValue(int i, double v);
  virtual bool GetValue(int i, double& out);
  // The current value computed from the atoms of the computational model.
  virtual bool GetValueByAtom(int i, double& out);
  virtual saUnits* GetValueUnits(int i);
  // Places the constraint's nodes on the bodies before the rows are used.
  virtual void UpdateGeometry() {}
  // Whether the condition brings rows at level 0 (positions) or 1 (velocities).
  virtual bool HasValueAtLevel(int) { return false; }
  // Whether it is realised by a rigid joint at that level.
  virtual bool HasRigidAtLevel(int) { return false; }
  virtual bool DoRigidConstraint();
  virtual bool UndoRigidConstraint();
  virtual RigidJoint* GetRigidJoint() { return nullptr; }

  // On: the current project attaches the condition to its model and the switched-on flag is set;
  // off: detached and cleared. Nothing when the state does not change.
  void SetOn(bool on);
  bool IsOn() const { return on_; }
  void SetTarget(double target, int mode, mvkPassport* source);
  double GetTarget() const { return target_; }
  // 1: the target is an absolute value; 0: a total change.
  int GetTargetMode() const { return targetMode_; }
  mvkPassport* GetTargetSource() const { return targetSource_; }

  // The on state from the "work" flag in the last positional slot (on when empty or "on:").
  bool Fixation() override;
  // 0: the condition; 14: its list element, made on the first request; anything else: null.
  mvkPassport* CastTo(int code) override;
  // The element takes the same name index.
  mvkPassport* SetNameIndex(int index) override;
  CPT_Element1* GetElement() const { return element_; }
  // The rigid joint a fixation installed (GetRigidJoint) as a model object, for the model's rigid groups.
  mvkPassport* GetInstalledJoint() const { return installedJoint_; }

  std::int16_t GetBodyCount() override { return 0; }
  mvkPassport* GetBody(std::int16_t) override { return nullptr; }

  // While a static equilibrium is searched the value conditions hold as rows of the model's runs: a
  // position-level row then reports the rate of its value as its velocity error and the velocity
  // product of its second rate as its own acceleration term.
  void SetHeldInRun(bool held) { heldInRun_ = held; }
  bool IsHeldInRun() const { return heldInRun_; }

 protected:
  // The value of the "work" flag: on when the last slot is empty or holds "on:".
  bool WorkFlagOn() const;
  void StoreOn(bool on) { on_ = on; }
  void SetInstalledJoint(mvkPassport* j) { installedJoint_ = j; }

 private:
  bool on_ = true;
  int targetMode_ = 1;
  double target_ = 0.0;
  mvkPassport* targetSource_ = nullptr;
  CPT_Element1* element_ = nullptr;  // owned through the project once made
  mvkPassport* installedJoint_ = nullptr;
  bool heldInRun_ = false;
};
