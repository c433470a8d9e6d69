// The constitutive laws of deformable soil: the pressure that a sinkage needs, the shear stress that a
// shear displacement produces under a normal pressure, and the sinkage a shearing wheel gains per unit of
// shear displacement when the pressure exceeds the soil's bearing capacity. All in SI units (Pa, m, N/m³,
// radians). The laws are immutable once made and may be evaluated from any thread.
#pragma once

#include <array>
#include <vector>

// Coulomb strength: cohesion + σ·tan φ.
class SoilMaxTauShift_Kulon {
 public:
  SoilMaxTauShift_Kulon(double cohesion, double frictionTangent)
      : cohesion(cohesion), frictionTangent(frictionTangent) {}
  double MaxTau(double sigma) const { return cohesion + sigma * frictionTangent; }
  double cohesion;
  double frictionTangent;
};

class SoilGrip {
 public:
  virtual ~SoilGrip() = default;
  // Pressure [Pa] at the sinkage h [m].
  virtual double Evaluate(double h) const = 0;
};

// p = coefficient·h^exponent (0 below a sinkage of 1e-16 m).
class SoilGrip_Letoshnev : public SoilGrip {
 public:
  SoilGrip_Letoshnev(double coefficient, double exponent) : coefficient(coefficient), exponent(exponent) {}
  double Evaluate(double h) const override;
  double coefficient;
  double exponent;
};

class SoilShift {
 public:
  virtual ~SoilShift() = default;
  // Shear stress [Pa] at the shear displacement j [m] under the normal pressure σ [Pa].
  virtual double Evaluate(double j, double sigma) const = 0;
};

// Before the peak displacement j0 the stress rises as MaxTau(σ)·(1 − (1 − j/j0)³) (from the initial stress
// τ0 at j = 0); after it only friction remains, plus the cohesion fading out by a smooth step until j1.
class SoilShift_Komarov : public SoilShift, public SoilMaxTauShift_Kulon {
 public:
  // displacementRatio = j1/j0.
  SoilShift_Komarov(double cohesion, double frictionTangent, double peakDisplacement, double displacementRatio,
                    double initialStress)
      : SoilMaxTauShift_Kulon(cohesion, frictionTangent),
        peakDisplacement(peakDisplacement),
        softeningRatio(displacementRatio - 1.0),
        initialStress(initialStress) {}
  double Evaluate(double j, double sigma) const override;
  double peakDisplacement;
  double softeningRatio;
  double initialStress;
};

// Bearing-capacity factors (Nγ, Nq, Nc) of a strip foundation under an inclined load.
using CapacityFactors = std::array<double, 3>;

struct BearingCapacityRow {
  std::vector<CapacityFactors> entries;  // entry e at the load inclination δ = 5°·e
  double limitSteps = 0.0;               // δmax / 5°
  double limitTangent = 0.0;             // tan δmax
  CapacityFactors limitFactors{0, 0, 0};
  // The factors for the normal stress σ and the shear stress τ on the foundation.
  CapacityFactors Factors(double sigma, double tau) const;
};

// Rows for the friction angles 0°, 5°, … 45°; made once, never changed.
class BearingCapacityTable {
 public:
  static const BearingCapacityTable& Get();
  // The row nearest to φ [rad]; the 45° row for every larger angle.
  const BearingCapacityRow& RowFor(double phi) const;
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const BearingCapacityRow& Row(int r) const { return rows_[static_cast<std::size_t>(r)]; }

 private:
  BearingCapacityTable();
  std::vector<BearingCapacityRow> rows_;
};

class SoilSkid {
 public:
  virtual ~SoilSkid() = default;
  // Sinkage per unit of shear displacement at the shear displacement j, normal stress σ, shear stress τ,
  // present sinkage z and length term L of the loaded strip.
  virtual double Evaluate(double j, double sigma, double tau, double z, double L) const = 0;
};

// (σ − q)·τm / (γ·Nq·j + τm)² while σ exceeds the bearing capacity q = c·Nc + γ·(z·Nq + L·Nγ); else 0.
class SoilSkid_Bekker : public SoilSkid, public SoilMaxTauShift_Kulon {
 public:
  SoilSkid_Bekker(double cohesion, double frictionAngle, double specificWeight);
  double Evaluate(double j, double sigma, double tau, double z, double L) const override;
  double BearingCapacity(double sigma, double tau, double z, double L) const;
  const BearingCapacityRow& capacityRow;
  double specificWeight;
};
