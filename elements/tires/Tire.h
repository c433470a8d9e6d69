// The tire ("tire", type code 114, sub-kind 322): a force element joining a wheel body to a road through a
// tire parameter set, with tire model M1.
//
// Positions: road, wheel body, wheel centre (point), wheel axis (vector), parameter set ("tireParams");
// then tireRing (a ring body), "work", colour, visibility. A ring body of its own is welded to the wheel
// body for the time of a run by an anonymous rigid joint (a child of the tire, with the anonymous list of
// the two bodies): model M1 takes the ring as part of the rigid wheel.
//
// Attachments: road parts + 2 points. Point i (i < parts) is a node of road part i (the i-th body that
// carries the road's segments), point `parts` the rim node, fixed in the wheel body at the wheel centre with
// the wheel axis as its y axis, and the last point the ring node on the ring body (the wheel body without
// one). The loads of the contact act on the rim node and, negated and carried to each part's node, on the
// road's bodies, shared by the penetrated volume each part carries: the loads of a tire always balance.
//
// The load itself comes from the tire model the parameter set chooses (TireModel.h): model M1
// (TireM1.h) with one contact node per road part, or the tread models M2 and M3 (TireM2.h) on a road of
// one part. Model M3 moves a ring body of its own; without one the tire runs model M2, and under models
// M1 and M2 a ring body is welded to the wheel.
//
// Output variables (children): delta (slip angle), gamma (camber), SxVW (longitudinal slip), Rx, Ry, Rz
// (force in contact axes), Mx, My, Mz (moment), hz (deflection), RASlide.
#pragma once

#include "elements/forces/PairForce.h"
#include "elements/tires/TireOutputs.h"
#include "kvcore/trans.h"
#include "model/InfoSource.h"

#include <memory>
#include <vector>

class MvkTireT;
class Tire_M;
class Tire_M1;
class TireT_M1;
class mvkRoad;
class geomRoad;

class MvkTire : public PairForce, public InfoSource, public TireOutputs {
 public:
  MvkTire();
  ~MvkTire() override;

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool compute() override;
  bool IsDefined() override;
  bool GetInfoValue(int code, double* out) override;
  void KeepState() override;
  void ClearKeptState() override;
  void ClearState() override;

  // The parameter set (after a successful check) and the tire model that computes the load.
  MvkTireT* GetParams() const { return params_; }
  Tire_M* GetModel() const { return model_.get(); }

  // ===== kinematics =====
  double CalcRollingRadius(double rl);
  double CalcRadiusAtOffset(double y);
  double CalcLongitudinalSlip(double v, double omega);
  double CalcSlipAngle(const vector3& v);

  // ===== outputs =====
  double offsetRadius = 0.0;
  bool inContact = false;
  // The share of the touching tread elements that slide (models M2 and M3).
  double RASlide = 0.0;
  bool RASlideValid = true;

  int RoadParts() const { return parts_; }
  // The rim node: at the wheel centre, fixed in the wheel body, its y axis along the wheel axis.
  mvkNode* RimNode() const { return rim_; }
  int RimPoint() const { return parts_; }
  // The anonymous rigid joint that welds a ring body of its own to the wheel body during a run (model M1
  // takes the ring as part of the wheel); null without a ring body or outside a run.
  mvkPassport* WeldJoint() const { return weldJoint_; }
  mvkPassport* WeldList() const { return weldList_; }

 private:
  // The tire models compute the load with the tire's points, frames and outputs.
  friend class Tire_M;
  friend class Tire_M1;
  friend class Tire_M2;
  friend class Tire_M3;

  mvkRoad* Road() const;
  // The point count for the road as it is (parts + 2): resized when it differs, the part nodes bound.
  bool BindPoints();
  // The weld of the ring body to the wheel body: made before a run, removed when the run ends.
  bool MakeWeld();
  void RemoveWeld();
  // The world frame of point i's node from the run's atoms; false without an atom.
  bool PointFrame(int i, trans& out) const;
  // Velocity of the rim centre and angular velocity of the wheel against road part i (world).
  void RelativeTo(int part, const vector3& centre, vector3& v, vector3& w) const;
  // Every road piece's world placement from its part's node this evaluation; false without an atom.
  bool UpdatePlacements();
  bool Refuse(int group, int number);
  bool RefuseWith(int group, int number, const kvstring& a2);
  void ResetOutputs();
  void ClearForces();

  MvkTireT* params_ = nullptr;
  std::unique_ptr<Tire_M> model_;
  TireT_M1* set_ = nullptr;
  mvkNode* rim_ = nullptr;
  mvkNode* ring_ = nullptr;
  mvkPassport* weldList_ = nullptr;
  mvkPassport* weldJoint_ = nullptr;
  int parts_ = 1;
  // Per road piece: its node in the frame of its part's node, and its world placement this evaluation.
  std::vector<trans> pieceRel_, placements_;
};
