#include "elements/tires/TireCharacts.h"

#include <cmath>
#include <numbers>

bool TireCharactsView::ComputeForView(MvkTireT& params, bool* updated) {
  *updated = false;
  if (!dirty) return valid;
  *updated = true;
  // A set of the view's own: the template's set and its contact sums stay as the models left them.
  TireT_M1 set(&params);
  valid = params.geometry != nullptr && set.Compute();
  coefficients = valid ? set.stiffness : StiffnessRecord();
  // The ring share of an M3 set's split (0 for models M1 and M2).
  kr = valid ? set.kr : 0.0;
  splitFailed = !valid && set.SplitFailed();
  range[0] = set.range[0];
  range[1] = set.range[1];
  values = {coefficients.Cyp, coefficients.Cxp, coefficients.Cyr, coefficients.Cphir, coefficients.Cbetr, kr};
  rows.clear();
  if (!valid) return false;
  // Cornering stiffness at the load e·F0: the deflection (1 − kr)·δ0·e^{2/3} of the 3/2-power load law,
  // its contact sums, and k·S2/(t·S3 + 2) with k = w·Cyp·π/180, t = w·d/6 (at e = 1 that is Cα·π/180).
  const double k = set.w * coefficients.Cyp * std::numbers::pi / 180.0;
  const double t = set.w * set.lateralShare / 6.0;
  for (int i = 0; i < kRows; ++i) {
    const double e = 0.1 * (i + 1);
    const double x = (1.0 - kr) * params.delta0 * std::pow(e, 2.0 / 3.0);
    double S1 = 0, S2 = 0, S3 = 0, rho2 = 0;
    set.CalcContactSums(x, &S1, &S2, &S3, &rho2);
    rows.push_back({e * params.F0, k * S2 / (t * S3 + 2.0)});
  }
  dirty = false;
  return true;
}
