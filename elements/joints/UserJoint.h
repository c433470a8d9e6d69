// The user-defined joint ("user"): two bodies meet at one common frame, and each of the six relative
// degrees of freedom of that frame (translations x, y, z and rotations fiX, fiY, fiZ) is free or locked.
//
// Positions: 0 first body, 1 second body, 2 the joint frame (a node), 3..8 one flag per degree of freedom
// ("yesX:" 40 free, "noX:" 41 locked, ... "yesFiZ:" 50, "noFiZ:" 51; any value other than the "yes" one
// locks), 9 limits (a limit set, subtype 297), 10 friction (a friction set, subtype 298), then the joint's
// common positions. A missing set or the catalogue's anonymous default means none.
//
// Nodes: two internal reference nodes on the joint frame, node 0 hosted by the first body and node 1 by
// the second, so that both attachments start at the same frame.
//
// Children: a measured variable for every free degree of freedom, "x", "y", "z" (displacements along the
// axes of node 0) and "fiX", "fiY", "fiZ" (components of the relative rotation vector), made and removed
// by Verify as the flags change.
//
// Rows (Fixation): first the nL locked rows (translations, then rotations, each in axis order), then with
// a friction set one friction row per free degree of freedom (nF; translations, then rotations), then
// with a limit set one limit row per free degree of freedom that has a stop (nB). With no row at all the
// element keeps one inactive dummy row with only the class-A bit.
//   locked translation k   node 1 on the plane through node 0 normal to a0_k (a0_k the world axis k of
//                          attachment 0);
//   locked rotation k      no rotation about a0_k: by the rotation vector with three locked rotations,
//                          by the angle between the free axes with two, about the mean axis a0_k + a1_k
//                          with one;
//   friction row           velocity level, active while the joint sticks: no relative motion along
//                          (about) its axis; with one locked rotation the two rotational rows act about
//                          the two directions normal to the mean axis;
//   limit row              position level, active only while a stop is met: the coordinate equals the
//                          stop of the row's side.
//
// Friction. Fk = μ·(Ft + Mr) + F0 is the iterated value: Ft the norm of the locked translations'
// reactions, Mr that of the locked rotations' reactions over their friction radii. The friction rows are
// either all active (sticking; their reactions are bounded by ks·Fk and may not push along the relative
// motion, and fall to Fk when they exceed ks·Fk) or all inactive (sliding; the joint then applies the
// force −v·Fk/S and moment −w·ρ²·Fk/S, S the sliding speed). Between steps the joint breaks loose when
// the relative motion grows over the stick threshold within a step, and sticks when it stops and the
// friction can hold it.
//
// Limits. A limit row starts inactive. When the coordinate leaves its range the joint answers an event
// (CheckLimits); at the accepted state of the event it activates the row on the side that was crossed.
// The row's reaction may only push the coordinate back into its range; it is released when it no longer
// pushes and the coordinate moves back inside.
//
// Desk messages: (1000, 42) position 9 holds no limit set, (1000, 41) position 10 holds no friction set
// (both with the joint's full name); (1000, 1) a degree of freedom locked while its variable is used
// (the variable, the joint and the users joined by ", "). An active limit row without a stop on its side
// is the program error "UserJoint::calcErrPosVirtual(): некорректная работа ограничения".
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "elements/joints/Joint.h"

#include <cstdint>
#include <vector>

class mvkUserJointFriction;
class mvkUserJointLimit;
struct UserJointQuantities;

class UserJoint : public joint {
 public:
  UserJoint();
  ~UserJoint() override;

  // Bodies from positions 0 and 1; the two nodes made (or moved to changed bodies) and set on the joint
  // frame; both built, then Verify.
  bool Build() override;
  // The sets of positions 9 and 10 and the children of the degrees of freedom (see above).
  bool Verify() override;
  // Rows, flags and row flags from the flags and sets present now; then the joint's Fixation.
  bool Fixation() override;

  // ---- constraint ----
  // Fk now and at the previous pass; Fk becomes the iterated value.
  void GetIterationChange(double& now, double& before) override;
  bool CalcSwitchForces() override;
  void TryStick() override;
  bool CheckLimits() override;
  bool CheckStep(double step) override;
  void ApplySwitch(double step) override;
  bool AdjustReactions() override;
  void GetRowBounds(int row, bool& hasLower, double& lower, bool& hasUpper, double& upper) override;
  bool calcJacobianVirtual() override;
  bool calcErrPosVirtual() override;
  bool calcErrVelVirtual() override;
  bool calcAccTermsVirtual() override;
  void KeepState() override;
  void ClearKeptState() override;

  // ---- state, for the windows and the tests ----
  bool IsLocked(int dof) const { return locked_[dof]; }
  int LockedRowCount() const { return nL_; }
  int LockedRotationCount() const { return nR_; }
  int FrictionRowCount() const { return nF_; }
  int LimitRowCount() const { return nB_; }
  bool HasRows() const { return hasRows_; }
  int FreeRotationAxis() const { return freeRotation_; }
  // Per row: 1 translational, 0 rotational; the axis (0, 1, 2); the stop side of a limit row (1 lower).
  int RowKind(int r) const { return rowKind_[r]; }
  int RowAxis(int r) const { return rowAxis_[r]; }
  int RowSide(int r) const { return rowSide_[r]; }
  // Sticking: the first friction row is active (false without friction rows).
  bool IsSticking() const;
  mvkUserJointFriction* GetFrictionSet() const { return friction_; }
  mvkUserJointLimit* GetLimitSet() const { return limit_; }
  const vector3& FrictionDirection(int i) const { return i == 0 ? direction1_ : direction2_; }

  // Attachment 1 relative to attachment 0, in the joint frame of attachment 0, the components of locked
  // degrees of freedom zero (inside a model: from the atoms).
  void RelativePlacement(vector3& d, vector3& phi) const;
  void RelativeVelocity(vector3& v, vector3& w) const;
  void RelativeAcceleration(vector3& a, vector3& alpha) const;
  // The time for the present relative velocity to vanish under the present relative acceleration (1e12
  // for never, 1e-12 for already at rest).
  double TimeToStop() const;

 private:
  void UpdateFrames();
  // The set of a template position: null when absent or the anonymous default; `wrong` when it holds
  // something else than the subtype.
  mvkPassport* TemplateAt(int position, int subtype, bool& wrong) const;
  void FillQuantities(UserJointQuantities& q) const;
  // Friction radii of the rotation axes.
  vector3 FrictionArms() const;
  // Relative velocity (angular velocity) component along a friction or limit row, joint frame.
  double RowVelocity(int r, const vector3& v, const vector3& w) const;
  const vector3& FrictionRowDirection(int r) const;
  // The velocity errors or the acceleration terms of every row that takes part: the locked rows (with
  // one locked rotation its row sums both bodies' axes), the friction rows while sticking and the active
  // stops. The three functions give a translation row, a rotation row and the summed rotation row.
  using RowTerm = void (*)(KVCBase&, int, int, const vector3&, int);
  using SumRowTerm = void (*)(KVCBase&, int, int, const vector3&, int, const vector3&);
  void VelocityLevelRows(RowTerm line, RowTerm axis, SumRowTerm sumAxis);
  // 0 nothing, 1 the friction rows break loose, 2 they stick (the tests shared by CheckStep and
  // ApplySwitch).
  int FrictionDecision(double step) const;
  void SetFrictionRows(bool active);
  // The limit set's answer for limit row r (whether its coordinate has left its range, and on which side:
  // 1 lower).
  bool LimitCrossed(int r, const vector3& d, const vector3& phi, int& side) const;
  bool FrictionRow(int r) const { return r >= nL_ && r < nL_ + nF_; }
  bool LimitRow(int r) const { return r >= nL_ + nF_ && r < nL_ + nF_ + nB_; }

  mvkUserJointFriction* friction_ = nullptr;
  mvkUserJointLimit* limit_ = nullptr;
  bool locked_[6] = {false, false, false, false, false, false};
  std::int32_t nL_ = 0;
  std::int32_t nR_ = 0;
  std::int32_t nF_ = 0;
  std::int32_t nB_ = 0;
  bool hasRows_ = false;
  std::vector<std::uint8_t> rowKind_;
  std::vector<std::int32_t> rowAxis_;
  std::vector<std::uint8_t> rowSide_;
  vector3 axes0_[3];
  vector3 axes1_[3];
  matrix frame0_;
  std::int32_t freeRotation_ = 0;
  vector3 meanAxis_, direction1_, direction2_;
  vector3 keptAngles_;
  // The children made by this joint (by degree of freedom; null where none).
  mvkPassport* children_[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};
