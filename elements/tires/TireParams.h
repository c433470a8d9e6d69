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

#include "elements/roads/ContactGrid.h"
#include "model/catalogue/ParameterObjects.h"

#include <memory>
#include <vector>

class IST2;
class MvkTireGeomT;
class TireCharactsView;

// Disc-segment helpers of the cross-section.
namespace velto::tires {
// Area of a disc of radius r beyond a chord at signed distance d from its centre.
double SegmentArea(double d, double r);
// (2/3)(r² − d²)^{3/2}: the first moment of that segment about the centre, normal to the chord.
double SegmentMoment(double d, double r);
// ∫∫ cos φ dA over that segment (φ the angle of the radius against the chord's normal): the vertical
// share of a pressure along the radii.
double PressureIntegral(double d, double r);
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

// The characteristic set of model M1, computed from its template on demand. Besides the strips it keeps
// the section tables (n > 1): the area S and the centroid ē of the penetration of an upright section row
// pressed onto a flat road at camber φ and deflection δ, inverted to the deflection of an area at a camber
// and to the camber of a centroid and an area.
class TireT_M1 : public ContactTables {
 public:
  explicit TireT_M1(MvkTireT* owner);
  ~TireT_M1() override;

  // Strips, stiffness coefficients and rolling coefficients for the current template values.
  bool Compute();
  void MarkChanged() { computed_ = false; }
  bool IsComputed() const { return computed_; }
  // Binds the set to a tire model's number; false when it is bound to another number and has still to be
  // computed (the set computes the characteristics of one model at a time).
  bool BindModel(int number) {
    if (boundModel_ >= 0 && boundModel_ != number && !computed_) return false;
    boundModel_ = number;
    return true;
  }
  // The ring split of model M3: the set of an M3 template (also when a tire without a ring body, which runs
  // model M2, uses it).
  bool IsRingModel() const;
  // The tread's share of the nominal deflection, (1 − kr)·δ0 (δ0 without the ring split), and the ring's.
  double NominalDeflection() const;
  double RingDeflection() const;
  // The tread stiffness per contact area along and across; with the shares, the tread's part Kx0 or Ky0.
  double GetTreadCxp(bool useShares) const;
  double GetTreadCyp(bool useShares) const;
  // Whether the last computation failed for want of a ring split; `range` then holds the values between
  // which tireRKx would have given one.
  bool SplitFailed() const { return splitFailed_; }

  int StripCount() const { return static_cast<int>(y.size()); }
  // h(φ) of the lowest strip: the strip whose camber interval holds φ.
  double FreeRadius(double phi) const override;
  // Load per pressure integral: VolumeLoad(V) / (w·Σ PressureIntegral(R − δ(V), Rs)); below the deflection
  // 0.0005·R the straight line through the values at 0.0005·R and 0.001·R.
  double PressureCoef(double V) const override;
  double SectionCamber(double e, double S) const override;
  double SectionDeflection(double phi, double S) const override;
  // The deflection of a volume at camber φ (the inverse of Volume(φ, ·)).
  double VolumeDeflection(double phi, double V) const override;
  // The strips as the contact search reads them (sectors from the geometry's resolution).
  const StripGeometry& Strips() const { return strips_; }
  bool HasSectionTables() const { return sectionDeflection_ != nullptr; }
  // The penetration of the upright section row at camber φ and deflection δ on a flat road.
  bool FlatSection(double phi, double delta, double* S, double* ybar) const;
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
  // The share d of the lateral stiffness that the ring's tilt takes (Cyp = (2/w + d·S3/6)·Cα/S2).
  double lateralShare = 0.0;
  // The ring's share kr of the nominal deflection (0 without the ring split).
  double kr = 0.0;
  double range[2] = {0.0, 0.0};
  double lossCoef = 0.0;
  double rollCoef = 0.0;

 private:
  // The strip (or the mean of two at a boundary) lowest at camber φ: its y and radius.
  void LowestStrip(double phi, double* yc, double* Rc) const;
  bool BuildSectionTables();
  // Cyp and the terms of the ring's stiffness at the deflection x (false: no contact sums); then the
  // ring's coefficients from them.
  bool LateralStiffness(double x);
  void RingStiffness();
  // Finds kr with kxTarget/(kr·c·Cyp) = RKx, Cyp taken at (1 − kr)·δ0; false when [0.01, 0.99] holds none.
  bool SplitDeflection();
  MvkTireT* owner_;
  bool ringMode_ = false, splitFailed_ = false;
  double S1_ = 0.0, S2_ = 0.0, S3_ = 0.0, rho2_ = 0.0, A_ = 0.0, cCyp_ = 0.0;
  bool computed_ = false;
  int boundModel_ = -1;
  StripGeometry strips_;
  double pcV5_ = 0.0, pcV10_ = 0.0, pc5_ = 0.0, pc10_ = 0.0;
  std::unique_ptr<IST2> sectionDeflection_, sectionCamber_;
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
  // The characteristic set computed for the current values (nothing when it is); false when it cannot be.
  bool ComputeSet();
  int GetModel() const { return model; }
  TireT_M1* GetSet() { return set_.get(); }
  // The characteristics view: null until it is first shown; View makes it.
  TireCharactsView* GetView() { return view_.get(); }
  TireCharactsView& View();
  // Shows the view's windows through the program's shower (false when there is none or it fails).
  bool ShowCharacteristics();
  using CharactsShower = bool (*)(MvkTireT& params);
  static CharactsShower& Shower();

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
  std::vector<double> computedWith_;
  std::unique_ptr<TireCharactsView> view_;
};
