// The parameter sets of deformable soil: the surface set "soilSurf" (type code 134, sub-kind 323: length,
// width and cell size of the strip; the optional dimension "surfDim", base surface "soilBaseSurf" and
// surface height "soilSurfHeight") and the coefficient set "soilCoeffParams" (sub-kind 324: thirteen
// mechanical constants of the soil, checked in order, each failure a message of group 3500).
#pragma once

#include "model/catalogue/ParameterObjects.h"

class Soil;

class mvkSoilSurfT : public Template {
 public:
  mvkSoilSurfT();
  bool Verify() override;
  // Positional parameter i (0 length, 1 width, 2 step) in metres.
  double GetParameterValue(int i) const;
  bool IsTwoDimensional() const { return dimension == 1; }
  // The dimension is one-dimensional and the base surface absent, whether written out or not.
  bool IsPlain() const;
  bool HasBaseSurface() const;
  int dimension = 0;

 private:
  bool Refuse(int number);
  double values_[3] = {0, 0, 0};
};

class BaseSoilParamsT : public Template {
 public:
  BaseSoilParamsT(int subtype, int count) : Template(subtype, count) {}
  // Makes the soil laws of the soil (freeing any it holds) and copies the constants into it.
  virtual void MakeSoilLaws(Soil& soil) = 0;
};

class mvkSoilCoeffParamsT : public BaseSoilParamsT {
 public:
  mvkSoilCoeffParamsT();
  bool Verify() override;
  void MakeSoilLaws(Soil& soil) override;

  double normalStiffness = 0.0, shearStiffness = 0.0, treadFriction = 0.0, frictionRatio = 0.0,
         soilShearShare = 0.0, specificWeight = 0.0, cohesion = 0.0, frictionAngle = 0.0, frictionTangent = 0.0,
         pressureCoefficient = 0.0, pressureExponent = 0.0, peakDisplacement = 0.0, lossDisplacement = 0.0,
         initialStress = 0.0;
};
