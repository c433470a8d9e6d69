// The soil container: owns the soil surface and the soil laws of one soil ground object, forwards the
// surface operations, and answers the soil's pressure and shear response to the tire on soil and the
// permanent sinkage of each column at the end of a step.
#pragma once

#include "kvcore/trans.h"

#include <cstdint>
#include <memory>

class SoilSurface;
struct SoilColumn;
class SoilGrip;
class SoilShift;
class SoilSkid;
class mvkSoil;

class Soil {
 public:
  // A surface of the dimension kind when the surface is plain; none otherwise.
  Soil(int dimensionKind, bool notPlain);
  virtual ~Soil();
  Soil(const Soil&) = delete;
  Soil& operator=(const Soil&) = delete;

  virtual bool IsInTrack(double y, double factor) const;

  // ===== forwarded to the surface (nothing without one) =====
  bool Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY, double stepY) const;
  void Setup(double lengthX, double stepX, double lengthY, double stepY);
  int GetNodeCountX() const;
  int GetNodeCountY() const;
  void UpdatePicture(mvkSoil& soil);
  void ClearColumnsOnce();
  void MarkColumnsForClearing();
  void CommitTouched();
  void ClearTrack();
  int GetDimensionKind() const;
  bool RegisterTrack(double yLeft, double yRight, double factor);
  void ApplySoilLaw();

  void FreeLaws();
  bool HasLaws() const { return pressureLaw && shearLaw && skidLaw; }

  // Pressure under a column compressed elastically by dh at the total sinkage h: 0 no compression, 1
  // elastic (p = normalStiffness·dh), 2 the pressure law limits.
  int Pressure(double dh, double h, double* p) const;
  // Where a tire of the stiffness (per area) pressing at the angle of `cosine` and the soil carry the same
  // load: x the sinkage, p the pressure. 0 no contact, 1 elastic, 2 plastic, 3 the iteration did not
  // converge. In codes 1 and 2, depth − x = cosine·p/tireStiffness.
  int SolvePressure(double depth, double plastic, double cosine, double tireStiffness, double* x, double* p) const;
  double WidthFactor(double w) const { return w; }
  // Shear strength at the shear displacement j and the pressure p with the share contactFraction carried
  // by the tread; true when the soil's shear law limits.
  bool ShearStrength(double j, double p, double contactFraction, double* tau) const;
  void ApplyLawToColumn(SoilColumn& column) const;
  void AddSlidingFriction(double x, double* tau) const { *tau += (treadFriction - slidingFriction) * x; }

  SoilSurface* surface = nullptr;
  const trans* placement = nullptr;
  SoilGrip* pressureLaw = nullptr;
  SoilShift* shearLaw = nullptr;
  SoilSkid* skidLaw = nullptr;
  double normalStiffness = 0.0;
  double shearStiffness = 0.0;
  double cohesion = 0.0;
  double frictionTangent = 0.0;
  double treadFriction = 0.0;
  double slidingFriction = 0.0;
  double soilShearShare = 0.0;
};
