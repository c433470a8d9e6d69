// Tire parameter sets ("tireParams", type code 134, sub-kind 321) and the characteristics a tire model
// derives from them.
//
// Positions: tire geometry ("tireGeom"), nominal load F0 [N], nominal deflection δ0 [m], cornering
// stiffness Cα [N/rad]; then the optional tireModel (M1:, M2:, M3:), tireRegim (noFriction:, friction:),
// tireRKx, tireKyA, tireKyB, tireKxA, tireKxB, tireCDR (on_CDR:, off_CDR:), tireDamp, tireResist, tireKa,
// tireNc, tireKsm, tireKpz, tireKsi.
//
// The characteristic set models the tire's cross-section as n discs (strips) of width w = B/n side by side,
// strip i at y_i = (w − B)/2 + i·w with radius Rs_i = √(rp² − y_i²) + R − rp. Pressed onto a flat road at
// camber φ and deflection δ (along the road normal from the first touch) they penetrate by the volume
// V(φ, δ) = w·Σ SegmentArea(u_i, Rs_i), u_i = (h(φ) − δ − y_i sin φ)/cos φ, h(φ) the free radius (distance
// from the wheel centre to the lowest point of the tire along the normal). The load of a volume is that
// of the upright deflection giving the same volume: F0·(δ/δ0)^{3/2}.
#pragma once

#include "model/catalogue/ParameterObjects.h"

#include <memory>
#include <vector>

class MvkTireGeomT;

// Disc-segment helpers of the cross-section.
namespace velto::tires {
// Area of a disc of radius r beyond a chord at signed distance d from its centre.
double SegmentArea(double d, double r);
// (2/3)(r² − d²)^{3/2}: the first moment of that segment about the centre, normal to the chord.
double SegmentMoment(double d, double r);
// F0·(x/x0)^{3/2}.
double LoadFromDeflection(double x, double x0, double F0);
// −1 for x ≤ −w, +1 for x ≥ w, else the cubic u(3 − u²)/2, u = x/w.
double SmoothSign(double x, double w);
}  // namespace velto::tires

// The stiffness record: tread stiffness per contact area along and across (N/m³), the ring's lateral
// stiffness (N/m), its tilting stiffness (N m/rad), its longitudinal and twisting stiffness.
struct StiffnessRecord {
  double Cxp = 0.0, Cyp = 0.0, Cyr = 0.0, Cphir = 0.0, Cxr = 0.0, Cbetr = 0.0;
};

class MvkTireT;

// The characteristic set of model M1, computed from its template on demand.
class TireT_M1 {
 public:
  explicit TireT_M1(MvkTireT* owner) : owner_(owner) {}

  // Strips, stiffness coefficients and rolling coefficients for the current template values.
  bool Compute();
  void MarkChanged() { computed_ = false; }
  bool IsComputed() const { return computed_; }

  int StripCount() const { return static_cast<int>(y.size()); }
  // h(φ) of the lowest strip: the strip whose camber interval holds φ.
  double FreeRadius(double phi) const;
  // Penetration volume at camber φ ≥ 0 and deflection δ.
  double Volume(double phi, double delta) const;
  // The lateral position of the penetration's centroid in the road plane (camber φ ≥ 0).
  double CentroidOffset(double phi, double delta) const;
  // The upright deflection of a volume (the inverse of Volume(0, ·)).
  double VolumeDeflection(double V) const;
  // The load of a volume: F0·(δ(V)/δ0)^{3/2}.
  double VolumeLoad(double V) const;
  // Tire radius at the lateral position y (0 ≤ y ≤ B/2).
  double ProfileRadius(double y) const;

  // Contact sums of the strips at a deflection x: S1 = Σ arc, S2 = Σ arc·chord, S3 = Σ arc·chord².
  void CalcContactSums(double x, double* S1, double* S2, double* S3, double* rho2) const;

  std::vector<double> y, Rs, theta;
  double w = 0.0;
  double outerDiag = 0.0, outerAngle = 0.0, rimDiag = 0.0, rimAngle = 0.0;
  StiffnessRecord stiffness;
  double lossCoef = 0.0;
  double rollCoef = 0.0;

 private:
  // The strip (or the mean of two at a boundary) lowest at camber φ: its y and radius.
  void LowestStrip(double phi, double* yc, double* Rc) const;
  MvkTireT* owner_;
  bool computed_ = false;
};

class BaseMvkTireT : public Template {
 public:
  BaseMvkTireT(int subtype, int count) : Template(subtype, count) {}
  // Parameters 0 – 2: the geometry (2600, 0), F0 (2600, 6/7), δ0 (2600, 8 with 0.8).
  bool VerifyBase();
  bool IsGiven(int p) const;
  MvkTireGeomT* geometry = nullptr;
  double F0 = 0.0;
  double delta0 = 0.0;
  double GetRadialStiffness() const { return F0 / delta0; }

 protected:
  bool Refuse(int group, int number);
  bool RefuseWith(int group, int number, const kvstring& a2);
  // Units of the position fit (true when absent); its number (false, no message, when it has none).
  bool UnitsAt(int p, const saUnits& u) const;
  bool NumberOf(int p, double* out) const;
  int OptionAt(int p) const;
};

class MvkTireT : public BaseMvkTireT {
 public:
  MvkTireT();
  ~MvkTireT() override;
  bool Verify() override;
  bool Fixation() override;
  int GetModel() const { return model; }
  TireT_M1* GetSet() { return set_.get(); }

  double Calpha = 0.0;
  int model = 0;
  int friction = 1;
  double RKx = 2.0;
  bool RKxGiven = false;
  double KyA = 0.25, KyB = 0.55, Ky0 = 0.2;
  double KxA = 0.3, KxB = 0.6, Kx0 = 0.1;
  int CDR = 0;
  double tireDamp = 1.0, tireResist = 1.0, tireKa = 1.0;
  int tireNc = 40;
  double tireKsm = 1.0, Ksm50 = 50.0, tireKpz = 0.15, tireKsi = 0.25, tauKsi = 0.0;
  bool changed = true;

 private:
  // The values every check compares to see whether the set must be computed again.
  std::vector<double> Snapshot() const;
  std::unique_ptr<TireT_M1> set_;
};
