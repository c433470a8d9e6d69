// The parameter set of a tire on deformable soil ("tireSoilParams", type code 134, sub-kind 326).
//
// Positions: tire geometry ("tireGeom"), nominal load F0 [N], nominal deflection δ0 [m], the share of the
// soil's shear that the tread takes (dimensionless, 0 … 1); then the optional radial stiffness "tireKx"
// [N/m]. Before a run the set derives the contact area A0 of the nominal deflection from the strips' chords,
// w·Σ 2√(Rs² − (R − δ0)²), the area stiffness kArea = (F0/δ0)/A0 and the soil-pressing stiffness kSoil:
// kx/A0 when tireKx is given, else kArea.
#pragma once

#include "elements/tires/TireParams.h"

class mvkSoilTireT : public BaseMvkTireT {
 public:
  mvkSoilTireT();
  // The base parameters; the share dimensionless (5500, 7) and within [0, 1] (2600, 30); tireKx, when
  // given and not a program-made value, in N/m (2600, 11) and positive (2600, 17).
  bool Verify() override;
  bool Fixation() override;

  // The geometry the strips are made of (set after a successful check).
  MvkTireGeomT* stripGeometry = nullptr;
  bool kxGiven = false;
  double kx = 0.0;
  double share = 0.0;
  double A0 = 0.0;
  double kArea = 0.0;
  double kSoil = 0.0;
};
