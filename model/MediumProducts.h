// The media (type code 128): the air or fluid around the model, as seen by the aerodynamic forces. A
// medium has a frame fixed in its base body (its placement there) and answers, at a point given in that
// medium frame, the flow velocity relative to the base body in the medium frame's axes, its time
// derivative, the partial derivatives of the velocity components by the coordinates and time, the density
// and a second scalar characteristic, the speed of sound. Every operation answers false (null for the
// base body) when the medium cannot give the quantity.
//
// The world-level operations (RelativeVelocityAt, DensityAt, SoundSpeedAt, BaseAngularVelocity) take
// points and velocities in world terms, place them in the medium frame through the base body's current
// motion and answer in world axes: they are what the force elements ask during a run.
//
//  - MediumAeroBase ("mediumV", subtype 213): the medium of the whole project, fixed to the ground; its
//    density is the value of parameter 0, its second characteristic that of parameter 1.
//  - MediumAeroXYZ ("mediumXYZ", subtype 214): a medium fixed to the node of parameter 0, which lies on
//    a body (its base body); density, speed of sound and the three velocity components are functions
//    (parameters 1 to 5) of x, y, z in the node's frame and of the model time.
//  - MediumAeroRef (subtype 4): the medium at parameter 0.
#pragma once

#include "kvcore/trans.h"
#include "model/Passport.h"

class MediumAero : public mvkPassport {
 public:
  MediumAero(int subtype, int parameterCount);

  // The flow velocity at a point.
  virtual bool GetVelocity(const vector3& point, vector3* out);
  // Its time derivative.
  virtual bool GetVelocityRate(const vector3& point, vector3* out);
  // ∂v(component)/∂x(coord), components and coordinates 0..2.
  virtual bool GetVelocityDerivative(int component, int coord, const vector3& point, double* out);
  // ∂²v(component)/∂x(coord1)∂x(coord2).
  virtual bool GetVelocityDerivative2(int component, int coord1, int coord2, const vector3& point, double* out);
  // ∂²v(component)/∂x(coord)∂t.
  virtual bool GetVelocityDerivativeTime(int component, int coord, const vector3& point, double* out);
  // The body whose frame the points and velocities are given in.
  virtual mvkPassport* BaseBody();
  virtual bool GetDensity(const vector3& point, double* out);
  virtual bool GetSecondCharacteristic(const vector3& point, double* out);
  // Whether the medium is usable; with report, the reasons why not are queued on the desk.
  virtual bool Check(bool report);

  const trans& GetPlacement() const { return placement; }
  void SetPlacement(const trans& t) { placement = t; }

  // The medium frame in world terms now (world ← medium frame) and its time derivative; false when the
  // base body is not known. The default: the placement in the ground, which is taken to be at rest.
  virtual bool FrameNow(trans* frame, detrans* rate);

  // ---- world-level operations ----
  // out = v − (velocity of the medium at p), all world terms: the velocity of a point p that moves with v
  // relative to the medium.
  bool RelativeVelocityAt(const vector3& p, const vector3& v, vector3* out);
  bool DensityAt(const vector3& p, double* out);
  // The speed of sound at p; false when it cannot be given or is zero.
  bool SoundSpeedAt(const vector3& p, double* out);
  // The angular velocity of the base body, world axes (zero for a medium fixed to the ground).
  bool BaseAngularVelocity(vector3* out);
  // The curl of the velocity field at p (the full curl, not half of it), world axes.
  bool CurlAt(const vector3& p, vector3* out);

 private:
  trans placement;
};

class MediumAeroBase : public MediumAero {
 public:
  MediumAeroBase() : MediumAero(213, 4) {}

  // s(t)·d: the speed function (parameter 3) at the model time along the direction vector (parameter 2) in
  // world axes, not normalised (its length scales the velocity); uniform in space.
  bool GetVelocity(const vector3& point, vector3* out) override;
  // The same with the speed's derivative by time.
  bool GetVelocityRate(const vector3& point, vector3* out) override;
  bool GetVelocityDerivative(int component, int coord, const vector3& point, double* out) override;
  bool GetVelocityDerivative2(int component, int coord1, int coord2, const vector3& point, double* out) override;
  bool GetVelocityDerivativeTime(int component, int coord, const vector3& point, double* out) override;
  // The ground of the current project (null when it has none).
  mvkPassport* BaseBody() override;
  bool GetDensity(const vector3& point, double* out) override;
  bool GetSecondCharacteristic(const vector3& point, double* out) override;
  bool Check(bool) override { return true; }
  // Density in kg/m3 (5500, 4); speed of sound in m/s (2900, 6) and not zero (2900, 7); the speed function
  // in m/s (2900, 1) with a time as its first argument (2900, 0).
  bool Verify() override;
  bool Build() override { return Verify(); }

 private:
  void* link = nullptr;  // not owned
};

class MediumAeroXYZ : public MediumAero {
 public:
  MediumAeroXYZ() : MediumAero(214, 6) {}

  // Vx, Vy, Vz at (x, y, z, t).
  bool GetVelocity(const vector3& point, vector3* out) override;
  bool GetVelocityRate(const vector3& point, vector3* out) override;
  // false when the component's function gives no derivatives of the order asked.
  bool GetVelocityDerivative(int component, int coord, const vector3& point, double* out) override;
  bool GetVelocityDerivative2(int component, int coord1, int coord2, const vector3& point, double* out) override;
  bool GetVelocityDerivativeTime(int component, int coord, const vector3& point, double* out) override;
  // The body that carries the node, found by Fixation (null before).
  mvkPassport* BaseBody() override { return base_; }
  bool GetDensity(const vector3& point, double* out) override;
  // The speed of sound; zero is refused with (2900, 7), once per medium until it is fixed again.
  bool GetSecondCharacteristic(const vector3& point, double* out) override;
  // Whether Vx, Vy and Vz give second derivatives; with report, (2000, 44) names the first that does not.
  bool Check(bool report) override;
  bool FrameNow(trans* frame, detrans* rate) override;

  // Units of the functions and of their arguments (a length for x, y, z, a time for t).
  bool Verify() override;
  bool Build() override { return Verify(); }
  // Finds the base body up the node's containers ((2900, 5) when there is none) and fixes the medium frame
  // to the node's placement in it.
  bool Fixation() override;

 private:
  bool Field(int position, const vector3& point, double* out);
  mvkPassport* base_ = nullptr;  // not owned
  bool reportedSound_ = false;
};

// Every operation forwarded, with its arguments, to the medium at parameter 0; without one (or through a
// chain of references that closes on itself) the operation refuses.
class MediumAeroRef : public MediumAero {
 public:
  MediumAeroRef() : MediumAero(4, 1) {}

  bool GetVelocity(const vector3& point, vector3* out) override;
  bool GetVelocityRate(const vector3& point, vector3* out) override;
  bool GetVelocityDerivative(int component, int coord, const vector3& point, double* out) override;
  bool GetVelocityDerivative2(int component, int coord1, int coord2, const vector3& point, double* out) override;
  bool GetVelocityDerivativeTime(int component, int coord, const vector3& point, double* out) override;
  mvkPassport* BaseBody() override;
  bool GetDensity(const vector3& point, double* out) override;
  bool GetSecondCharacteristic(const vector3& point, double* out) override;
  bool Check(bool report) override;
  bool FrameNow(trans* frame, detrans* rate) override;

 private:
  template <typename R, typename F>
  R Forward(R refusal, F&& call);
};
