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
// Model M1: a single flat road segment touched wholly is taken in closed form: the tire's strips, pressed
// onto the plane at the camber γ and the deflection hz, penetrate by a volume whose load is that of the
// upright tire deflected to the same volume, F0·(δ/δ0)^{3/2}. Any other contact (a micro-profile, a
// segment's border, several segments) goes through the contact grid: rays of every strip and sector cast
// onto the road pieces, their penetrated volumes, the loads along the rays and the equivalent contact
// (camber, deflection, lateral offset) they stand for. A damping force −lossCoef·Fn·SmoothSign(v_z, 0.5)
// is added, and a rolling resistance moment. Tangential forces: pure sliding friction μ·Fn along the slip
// velocity, or at small longitudinal slip the brush model of the contact patch (tireNc elements,
// trapezoidal pressure, bristles that stick until μ_st·N), the two blended between slips 0.1 and 0.2.
//
// Output variables (children): delta (slip angle), gamma (camber), SxVW (longitudinal slip), Rx, Ry, Rz
// (force in contact axes), Mx, My, Mz (moment), hz (deflection), RASlide.
#pragma once

#include "elements/forces/PairForce.h"
#include "elements/roads/ContactGrid.h"
#include "elements/tires/TireOutputs.h"
#include "kvcore/trans.h"
#include "model/InfoSource.h"

#include <array>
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

  // ===== M1 state, public for the tests of the brush =====
  struct BrushElement {
    double A = 0, kx = 0, ky = 0, N = 0, x0 = 0, y0 = 0, X = 0, Y = 0, dx = 0, dy = 0, fx = 0, fy = 0;
  };
  struct Contact {
    double d = 0, cosG = 1, sinG = 0, yc = 0;  // centre height, camber, lateral shift of the contact
    double Fn = 0, Mxc = 0, Mzc = 0, My = 0, Fd = 0;
    double mu = 1.1, muSt = 1.43;
    vector3 v, omega;  // contact axes / wheel axes
    matrix Rc;         // rotation of the contact frame
    vector3 oc;        // wheel centre in contact axes
  };
  // Prepares the brush for a contact (outline, patch half length a); false: no strip touches.
  bool BuildContactOutline(const Contact& c);
  // The tangential forces of the brush for the contact (the outline built).
  void BrushForces(const Contact& c, double* Fx, double* Fy, double* Mz);
  // Pure sliding friction.
  void SlidingForces(const Contact& c, double* Fx, double* Fy);
  double PatchHalfLength() const { return a_; }
  const ContactGrid& Grid() const { return grid_; }
  bool UsedGrid() const { return usedGrid_; }
  int RoadParts() const { return parts_; }
  int RimPoint() const { return parts_; }
  // The anonymous rigid joint that welds a ring body of its own to the wheel body during a run (model M1
  // takes the ring as part of the wheel); null without a ring body or outside a run.
  mvkPassport* WeldJoint() const { return weldJoint_; }
  mvkPassport* WeldList() const { return weldList_; }
  const std::vector<BrushElement>& Elements() const { return elements_; }
  double keptFx = 0, keptFy = 0, keptMz = 0;
  int lastPasses = 0;

 private:
  friend class Tire_M1;
  // Model M1's stages, which its model object forwards here.
  bool ComputeM1();
  void ClearM1Outputs();
  void KeepM1State();
  void ClearM1State();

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
  // The contact of the current state; false: no contact (or a failed evaluation, taken as none).
  bool EvaluateContact(const trans& W, Contact& c, matrix& Rw);
  bool SinglePlaneContact(geomRoad* g, const trans& W, Contact& c, matrix& Rw, bool* useGrid);
  bool GridContact(const trans& W, Contact& c, matrix& Rw);
  bool Refuse(int group, int number);
  bool RefuseWith(int group, int number, const kvstring& a2);
  void ResetOutputs();
  void ClearForces();
  // Pressure law and element loads for Fn and My.
  void ElementLoads(const Contact& c);
  double Width(double x) const;
  double OutlineIntegral(double lo, double hi, int power, bool armFromA) const;
  double Pressure(double x) const;
  // One pass of the bristles through the patch under the estimate (Fx, Fy, Mz).
  void BrushPass(const Contact& c, const trans& S, const vector3& tc, double sy, double wt, double tau, double* Fx,
                 double* Fy, double* Mz);
  trans BrushFrame(const Contact& c, double Fx, double Fy, double Mz) const;
  void SmoothLongitudinal();
  void SmoothLateral(const Contact& c);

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
  std::vector<geomRoad*> candidates_;
  ContactGrid grid_;
  std::vector<double> partWeights_, pieceWeights_;
  bool onePartTouched_ = true, usedGrid_ = false;
  int touchedPart_ = 0;
  double Fx_ = 0, Fy_ = 0, Mz_ = 0;
  // Brush.
  double a_ = 0, c_ = 0, k_[3] = {0, 0, 0}, b_[3] = {0, 0, 0}, step_ = 0, area_ = 0;
  std::vector<std::pair<double, double>> outline_;
  std::vector<BrushElement> elements_;
  bool warnedCamber_ = false, warnedRim_ = false;
};

