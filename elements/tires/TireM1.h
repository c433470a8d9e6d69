// Tire model M1: a single flat road segment touched wholly is taken in closed form: the tire's strips,
// pressed onto the plane at the camber γ and the deflection hz, penetrate by a volume whose load is that of
// the upright tire deflected to the same volume, F0·(δ/δ0)^{3/2}. Any other contact (a micro-profile, a
// segment's border, several segments) goes through the contact grid: rays of every strip and sector cast
// onto the road pieces, their penetrated volumes, the loads along the rays and the equivalent contact
// (camber, deflection, lateral offset) they stand for. A damping force −lossCoef·Fn·SmoothSign(v_z, 0.5)
// is added, and a rolling resistance moment. Tangential forces: pure sliding friction μ·Fn along the slip
// velocity, or at small longitudinal slip the brush model of the contact patch (tireNc elements,
// trapezoidal pressure, bristles that stick until μ_st·N), the two blended between slips 0.1 and 0.2.
//
// The loads act on the rim node and, negated and carried to each road part's node, on the road's bodies,
// shared by the penetrated volume each part carries: the loads of a tire always balance.
#pragma once

#include "elements/tires/TireModel.h"
#include "kvcore/matrix.h"

#include <utility>
#include <vector>

class Tire_M1 : public Tire_M {
 public:
  using Tire_M::Tire_M;
  int GetModelNumber() const override { return 0; }
  bool Build() override { return true; }
  // The base preparation, then the contact grid and the brush sized to the set and the template.
  bool Fixation() override;
  void Reset() override;
  bool UsesRollNodeAsContactPoint() const override { return false; }
  void ResetOutputs() override;
  bool Compute() override;
  // The tire's loads were cleared: so are the model's last tangential forces.
  void OnNoContact() override;
  void KeepState() override;
  void ClearKeptState() override;
  void ClearState() override;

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
  bool UsedGrid() const { return usedGrid_; }
  const std::vector<BrushElement>& Elements() const { return elements_; }
  double keptFx = 0, keptFy = 0, keptMz = 0;
  int lastPasses = 0;

 private:
  // The contact of the current state; false: no contact (or a failed evaluation, taken as none).
  bool EvaluateContact(const trans& W, Contact& c, matrix& Rw);
  bool SinglePlaneContact(geomRoad* g, const trans& W, Contact& c, matrix& Rw, bool* useGrid);
  bool GridContact(const trans& W, Contact& c, matrix& Rw);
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
