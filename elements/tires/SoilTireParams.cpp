#include "elements/tires/SoilTireParams.h"

#include "model/Units.h"

namespace {
const saUnits kNoUnits;
const saUnits kStiffness(1.0, 1, 0, -2, 0, 0, 0, 0);
}  // namespace

mvkSoilTireT::mvkSoilTireT() : BaseMvkTireT(326, 5) {}

bool mvkSoilTireT::Verify() {
  if (!VerifyBase()) return false;
  if (!UnitsAt(3, kNoUnits)) return Refuse(5500, 7);
  if (!NumberOf(3, &share)) return false;
  if (share < 0.0 || share > 1.0) return Refuse(2600, 30);
  mvkPassport* raw = GetParameterRaw(4);
  kxGiven = raw != nullptr && !raw->IsFlag4();
  kx = 0.0;
  if (kxGiven) {
    if (!UnitsAt(4, kStiffness)) return Refuse(2600, 11);
    if (!NumberOf(4, &kx)) return false;
    if (kx <= 0.0) return Refuse(2600, 17);
  }
  stripGeometry = geometry;
  return true;
}

bool mvkSoilTireT::Fixation() {
  if (!geometry) return false;
  double w = 0.0;
  std::vector<double> y, radii, chords;
  geometry->SliceProfile(w, y, radii);
  A0 = geometry->ContactArea(delta0, w, radii, chords);
  if (!(A0 > 0.0)) return false;
  kArea = (F0 / delta0) / A0;
  kSoil = kxGiven ? kx / A0 : kArea;
  return true;
}
