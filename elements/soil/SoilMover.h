// One sector of a tire's tread circle working on deformable soil. At every evaluation it gathers the soil
// under its footprint (the mean state of the columns it covers), presses the soil in series with the tire
// carcass, shears it (a tangential spring to an anchor that slides once the spring exceeds the shear
// strength) and, while it slides where the soil's shear law governs, gains shear displacement and slip
// sinkage. At the accepted step it writes the new surface height and slip state into the columns it
// covered: the rut that later wheels see.
//
// Coordinates: wheel coordinates (origin at the wheel centre, y along the axle) and soil coordinates (those
// of the soil's placement: x along the strip, z the soil normal). T_SW maps soil coordinates to wheel
// coordinates.
#pragma once

#include "elements/soil/SoilSurface.h"
#include "kvcore/mechanics.h"
#include "kvcore/trans.h"

class Soil;

// The velocity, relative to the soil and in soil coordinates, of a point given in wheel coordinates.
class SoilPointVelocity {
 public:
  virtual ~SoilPointVelocity() = default;
  virtual vector3 At(const vector3& wheelPoint) const = 0;
};

struct SoilMoverSetup {
  Soil* soil = nullptr;
  const trans* wheelFrame = nullptr;
  double arc = 0.0;    // R·α
  double width = 0.0;  // B
  double kn = 0.0;     // normal coefficient, N/m³
  double kt = 0.0;     // tangential coefficient, N/m³
};

class SoilMoverEA {
 public:
  explicit SoilMoverEA(const SoilMoverSetup& setup);
  virtual ~SoilMoverEA() = default;

  virtual double GetSectorSize() const { return a; }
  virtual double GetContactSize() const { return coveredLength; }
  virtual void SetSlope(const vector3& n) = 0;
  virtual void MarkTouched(SoilSurface& surface) = 0;
  virtual void GatherSoil() = 0;
  virtual void DepositSoil() = 0;
  virtual void OnAboveSoil() = 0;
  virtual int GetDimension() const = 0;
  virtual bool IsValid() const;

  // Evaluates the sector; true when it touches the soil and has added its normal force to N and its shear
  // force and moment (about the wheel centre) to F and M (wheel coordinates).
  bool ContactStep(const trans& TSW, const SoilPointVelocity& velocity, double share, vector3& N, vector3& F,
                   vector3& M);
  // After a ContactStep that answered true: advances the slip state over dt and adds to the mean rates.
  void AccumulateSlipRates(double dt, double L, double& Vj, double& Vhj, double& Sj, double& Sh);
  void AcceptStep(const trans& TSW);
  // The shear force (wheel coordinates) of the tangential spring.
  vector3 ShearForce(double k, double share, const trans& TSW);

  Soil& soil;
  const trans& wheelFrame;
  vector3 p;  // tread point, wheel coordinates
  double a;
  double kn;
  double kt;
  vector3 anchor;    // soil coordinates
  bool touching = false;  // in contact at the last accepted step
  vector3 velocity;  // soil coordinates
  double u = 0.0;
  bool lawGoverns = false;
  bool sliding = false;
  double v = 0.0;
  double pn = 0.0;
  double tau = 0.0;
  int state = 0;  // 0 not evaluated, 1 outside the strip, 2 facing away, 3 above the soil, 4 in contact
  vector3 d;      // inward unit normal, wheel coordinates
  double cosine = 0.0;
  double coveredLength = 0.0;
  SoilColumn column;
  vector3 q;  // tread point, soil coordinates
};

class SoilMoverEA_1D : public SoilMoverEA {
 public:
  explicit SoilMoverEA_1D(const SoilMoverSetup& setup);
  double GetSectorSize() const override { return area; }
  double GetContactSize() const override { return coveredLength * width; }
  void SetSlope(const vector3& n) override;
  void MarkTouched(SoilSurface& surface) override;
  void GatherSoil() override;
  void DepositSoil() override;
  void OnAboveSoil() override {}
  int GetDimension() const override { return 0; }
  bool IsValid() const override;

  double width;
  double area;
  double slope = 0.0;
  bool leftOutside = false, leftIndexed = false, leftInLast = false;
  bool rightOutside = false, rightNotLast = false, rightInFirst = false;
  int il = -1, ir = -1;
  double cl = 0.0, cr = 0.0;

 private:
  void WriteColumn(SoilColumn& target, double g, double zn);
};
