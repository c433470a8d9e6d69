// The media (type code 128): the air or fluid around the model, as seen by the aerodynamic forces. A
// medium has a placement and answers, at a point given in the frame of its base body, the flow velocity,
// its time derivative, the partial derivatives of the velocity components by the coordinates and time,
// the density and a second scalar characteristic. Every operation answers false (null for the base body)
// when the medium cannot give the quantity.
//
//  - MediumAeroBase ("mediumV", subtype 213): the medium of the whole project, fixed to the ground; its
//    density is the value of parameter 0, its second characteristic that of parameter 1.
//  - MediumAeroXYZ ("mediumXYZ", subtype 214).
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

 private:
  void* link = nullptr;  // not owned
};

class MediumAeroXYZ : public MediumAero {
 public:
  MediumAeroXYZ() : MediumAero(214, 6) {}

 private:
  void* link = nullptr;  // not owned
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

 private:
  template <typename R, typename F>
  R Forward(R refusal, F&& call);
};
