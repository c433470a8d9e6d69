// The tire on deformable soil ("tireSoil", type code 114, sub-kind 327): a wheel body rolling on a soil
// ground object ("soil") through a soil-tire parameter set ("tireSoilParams").
//
// Positions: soil, wheel body, wheel centre (point), wheel axis (vector), parameter set; then "work",
// colour, visibility. Attachments: point 0 the soil's placement node (on the soil's body), point 1 the rim
// node, fixed in the wheel body at the wheel centre with the wheel axis as its y axis. The loads act on
// the rim node and, negated and carried to the soil's node, on the soil's body: they always balance.
//
// The tread circle is divided into n sectors (n the resolution of the tire geometry, R its outer radius,
// B its width); sector i lies at the angle i·2π/n from the bottom of the wheel, towards +x. At every
// evaluation the sectors that can reach the soil press it (its pressure–sinkage law in series with the
// carcass of stiffness kArea per area), shear it (a tangential spring of kSoil per area to an anchor that
// slides at the soil's shear strength) and, while sliding where the soil's shear law governs, dig into it.
// After every accepted step they write what they did into the soil's columns, which the soil then makes
// permanent: the rut a later pass sees.
//
// Output variables: delta, gamma, SxVW, Rx, Ry, Rz, Mx, My, Mz (the load at the contact point in contact
// axes), hz (deflection N/(F0/δ0)), V_j (mean slip speed of the sliding sectors), V_hj (mean slip-sinkage
// rate).
//
// The contact point: at the distance R − hz from the wheel centre, along the resultant normal force
// projected into the wheel plane, for an upright as for a cambered wheel.
#pragma once

#include "elements/forces/PairForce.h"
#include "elements/tires/TireOutputs.h"
#include "kvcore/mechanics.h"
#include "kvcore/trans.h"
#include "model/InfoSource.h"

#include <memory>
#include <vector>

class mvkSoil;
class mvkSoilTireT;
class Soil;
class SoilMoverEA_1D;
class mvkNode;

class mvkSoilTire : public PairForce, public InfoSource, public TireOutputs {
 public:
  // Tilt tests: the limit angle [deg], 1 − cos of it, the message numbers, and a further value (the track
  // tolerance at placement, the band factor during the run).
  struct TiltLimits {
    double camberDeg, camberLimit;
    int camberMessage;
    double headingDeg, headingLimit;
    int headingMessage;
    double further;
  };
  static const TiltLimits kPlacementLimits;
  static const TiltLimits kRunningLimits;

  mvkSoilTire();
  ~mvkSoilTire() override;

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool compute() override;
  void AcceptStep() override;
  bool IsDefined() override;
  // The force element's journal record, with bit 1 of its flags word set and the soil's disturbed
  // columns behind it (the ruts, so that a frame shown from the journal shows them); a record without
  // the bit (an older journal) leaves the soil as it is.
  bool Write(MemStream& stream) override;
  bool Read(MemStream& stream) override;
  bool GetInfoValue(int code, double* out) override;

  mvkSoil* GetRoadObject() const;
  Soil* GetSoil() const;

  // ===== the steps of an evaluation, public for the tests =====
  // The active sectors for the soil-in-wheel frame; false: the wheel does not reach the soil.
  bool FindContactSectors();
  // The tilt of the wheel axis against the soil plane (message of group 3500 on failure).
  bool CheckTilt(const TiltLimits& limits);
  // The contact frame (wheel coordinates) from the sum of the sectors' normal forces; hz, gamma, the
  // rolling radius.
  void SetContactFrame(const vector3& N);
  // Sets the soil-in-wheel frame directly (tests).
  void SetSoilInWheel(const trans& TSW) { soilInWheel_ = TSW; }

  int SectorCount() const { return static_cast<int>(sectors_.size()); }
  SoilMoverEA_1D& Sector(int i) { return *sectors_[static_cast<std::size_t>(i)]; }
  const std::vector<int>& ActiveSectors() const { return active_; }
  const trans& ContactFrame() const { return contactFrame_; }
  double ShearLength() const { return shearLength_; }

  // ===== outputs =====
  // Besides the shared ones: the soil's vertical (201) and horizontal (202) displacement speeds.
  double Vj = 0.0, Vhj = 0.0;
  bool VjValid = false, VhjValid = false;

 private:
  bool Refuse(int group, int number);
  bool RefuseTilt(int number, double limitDeg);
  bool PointFrame(int i, trans& out) const;
  bool PlaceOnSoil();
  bool CheckRunPlacement();
  void BuildSectors();
  void ReleaseSectors();
  void ResetOutputs();
  void ClearForces();
  void CalcSlips(const trans& contactWorld, const trans& W);

  mvkSoilTireT* params_ = nullptr;
  mvkNode* rim_ = nullptr;
  trans wheelFrame_;
  bool wheelFrameValid_ = false;
  trans soilInWheel_;
  trans soilFrame_;
  trans contactFrame_;
  std::vector<std::unique_ptr<SoilMoverEA_1D>> sectors_;
  std::vector<int> active_;
  double shearLength_ = 0.0;
  bool stepComputed_ = false;
};
