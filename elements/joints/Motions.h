// Prescribed motions (type code 117): a measured variable of the mechanism made to follow a law during a
// run through one equation row, whose reaction is the generalised force that drives the motion.
//
//   IdealMotion  ("ideal" 3, converted to 15; "ideal2" 15)  x = f(y): the driven variable x equals the law
//                f (a function of at most one argument, a scalar or a constant) of the argument variable y
//                (usually the time). Level (x's depend level): 2 positions, 3 velocities, 4 accelerations.
//   DifMotion    ("differential" 13, converted to 14; "differential2" 14)  T1²·ẍ + T2·ẋ + x = u: x follows
//                the target variable u through a damped second-order lag, with |ẍ| ≤ A ("abs_Amax"), no
//                further acceleration beyond |ẋ| = V ("abs_Vmax") and x within [L, R] ("leftLimit",
//                "rightLimit"); a bound or limit of zero is not set.
//
// Positions after conversion: ideal f, x, y, "work"; differential x, u, T1, T2, "abs_Amax", "abs_Vmax",
// "leftLimit", "rightLimit", "work". The older forms named an actuator at position 0; Build drops it
// (and the differential's "goLimitZone" and "goLimitTime") once, while the subtype is still 3 or 13, and
// sets the subtype to 15 or 14.
//
// The row's nodes stand at the nodes of the driven variable (then the argument variable's for an ideal
// motion whose argument depends on the same level). Values, rates and the velocity products of kinematic
// variables are measured at the row's nodes (the atoms' state); other variables (the time) answer
// through valueAtom and dValueAtom. An angle measured about an axis (mvkAngleAxis) is compared with the
// law to the nearest whole turn.
//
// Journal record: int32 (bit 0: off), then the node records when on.
//
// Desk messages of group 1400 with the motion's full name first (see the checks); a motion whose required
// positions are empty fails its Fixation with (5500, 6).
#pragma once

#include "kernel/Constraint.h"
#include "model/Passport.h"

#include <cstdint>

class MemStream;
class function;
class mvkBaseVariable;

class motion : public mvkPassport, public constraint {
 public:
  motion(int subtype, int parameterCount);
  ~motion() override;

  // ---- operations added by the motion ----
  virtual int GetNodeCount();
  // Switches the motion on or off (with a model: the model is told); broadcasts 6036 unless nothing
  // changed. True.
  virtual bool SetActive(bool on);

  int GetDependLevel(bool) override { return level_; }
  bool Write(MemStream& stream) override;
  bool Read(MemStream& stream) override;

  std::int16_t GetBodyCount() override { return static_cast<std::int16_t>(GetNodeCount()); }
  // The body that hosts node index; a sensor node on no body is measured on the ground.
  mvkPassport* GetBody(std::int16_t index) override;
  mvkPassport* GetAttachment(std::int16_t index) override;
  trans& GetAttachTrans(trans& out, int index) override;

  bool IsOn() const { return on_; }
  int GetLevel() const { return level_; }

 protected:
  // The variable whose nodes stand at node index (and the index among its nodes); null beyond.
  virtual mvkBaseVariable* NodeVariable(int index, int& local);
  // Drops the actuator of the older forms (see above); only while the subtype is 3 or 13.
  void DropActuatorParameter();
  // The "work" flag at a position: on when empty or 16.
  bool WorkAt(int position) const;
  // Attachment records at the bodies of the nodes.
  void RegisterAttachments();

  bool on_ = true;
  std::int32_t level_ = 3;
};

class IdealMotion : public motion {
 public:
  IdealMotion(int subtype = 3, int parameterCount = 5);
  // Conversion, subtype 15, Verify.
  bool Build() override;
  // True at once when f, x or y is empty; else the checks (1400, 36, 0, 1, 2, 4, 3, 5); fixes the level.
  bool Verify() override;
  // (5500, 6) for an empty f, x or y; (1400, 3) x not a direct variable with enough time derivatives;
  // (1400, 26) y neither direct nor of a lower level (or the level is 2); rows and flags.
  bool Fixation() override;
  int GetNodeCount() override;

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

  function* GetLaw() const;
  mvkBaseVariable* GetDriven() const;
  mvkBaseVariable* GetArgument() const;

 protected:
  mvkBaseVariable* NodeVariable(int index, int& local) override;

 private:
  // Case A: the argument variable depends on the same level as the driven one (its nodes join the row).
  bool ArgumentInRow() const;
  // f, f′, f″ at y.
  bool Law(double y, double& f, double& f1, double& f2) const;

  mvkBaseVariable* x_ = nullptr;
  mvkBaseVariable* y_ = nullptr;
  function* f_ = nullptr;
  double xValue_ = 0.0, yValue_ = 0.0, yRate_ = 0.0;
};

class IdealMotion2 : public IdealMotion {
 public:
  IdealMotion2() : IdealMotion(15, 4) {}
  bool Build() override { return Verify(); }
};

class DifMotion : public motion {
 public:
  DifMotion(int subtype = 13, int parameterCount = 12);
  // Conversion, subtype 14, the on state from "work", Verify.
  bool Build() override;
  // (1400, 8) x not of level 2; (1400, 9) u of another dimension; T1 (1400, 11/19), T2 (1400, 12/20);
  // "abs_Amax" (1400, 32/34), "abs_Vmax" (1400, 33/35); limits (1400, 13/14/16).
  bool Verify() override;
  // (5500, 6) for an empty x, u, T1 or T2; (1400, 10) x without a time derivative; the values of the
  // time constants and limits; rows and flags.
  bool Fixation() override;
  int GetNodeCount() override;

  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;

  double GetT1Squared() const { return t1Squared_; }
  double GetT2() const { return t2_; }
  double GetAccelerationBound() const { return aMax_; }
  double GetVelocityBound() const { return vMax_; }
  double GetLowerLimit() const { return lower_; }
  double GetUpperLimit() const { return upper_; }

 protected:
  mvkBaseVariable* NodeVariable(int index, int& local) override;

 private:
  mvkBaseVariable* target_ = nullptr;
  mvkBaseVariable* x_ = nullptr;
  double t2_ = 0.0;
  double t1Squared_ = 0.0;
  double aMax_ = 0.0;
  double vMax_ = 0.0;
  double lower_ = 0.0;
  double upper_ = 0.0;
  double xValue_ = 0.0, xRate_ = 0.0;
};

class DifMotion2 : public DifMotion {
 public:
  DifMotion2() : DifMotion(14, 9) {}
  bool Build() override { return Verify(); }
};
