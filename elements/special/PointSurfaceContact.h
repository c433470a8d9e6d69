// "contactPS": a point of one body kept out of a plane or a sphere carried by another body.
//
// While the point is below the surface by less than D_max, an elastic force (constant stiffness c·δ or a
// function F(δ) of the penetration δ), a damping part bounded by the restitution coefficient C_r (or a
// function F_d of the approach speed times the elastic force) and a friction force against the sliding
// velocity (K_fr·N on the friction ramp, or a function F_fr(N, |v_t|)) push the point's body along the
// surface normal and the surface's body back. With the restitution law the damping factor is
// clamp(−10·v_n, −q, q), q = (1 − e²)/(1 + e²): once it saturates, a linear contact gives back e² of the
// energy it takes, so a body bouncing on it rebounds with e times its approach speed.
//
// Positions: point, surface (a plane or a sphere), elastic law, K_fr, F_fr, C_r, F_d, D_max, work, colour,
// visibility. The element owns the measured variable "distance" (the penetration depth, m).
//
// Node 0 is a constant node at the point in its body; node 1 a constant node in the surface's body at the
// surface's own frame (the plane's placement, or the sphere's centre). A step that begins a contact with
// more than 0.1 mm of penetration, compared with the last accepted state, is refused so that the kernel
// halves it.
#pragma once

#include "elements/special/ContactGeometry.h"
#include "elements/special/ContactLaws.h"
#include "model/InfoSource.h"

class mvkBaseSurface;
class mvkPoint;

class forcePointSurface : public ContactForce, public InfoSource {
 public:
  forcePointSurface();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool compute() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool CheckLimits() override;
  // The contact of the accepted state.
  void KeepState() override;
  void ClearKeptState() override { keptInContact_ = false; }
  bool SetActive(bool on) override;

  // Quantity 93: the penetration depth (0 while apart).
  bool GetInfoValue(int code, double* out) override;
  double GetPenetration() const { return distance_ < 0.0 ? -distance_ : 0.0; }

  // Read after an evaluation.
  bool InContact() const { return inContact_; }
  double Distance() const { return distance_; }
  double NormalForce() const { return N_; }
  double FrictionForce() const { return Ffric_; }

 private:
  // Where the point and the surface are now, from the model's node records; false without them.
  bool FindContact(vector3& p, velto::special::PointContact& contact, bool& found);
  bool UpdateContact();
  bool CalcContactForce();

  mvkPoint* point_ = nullptr;
  mvkBaseSurface* surface_ = nullptr;
  mvkPassport* pointBody_ = nullptr;
  mvkPassport* surfaceBody_ = nullptr;
  bool sphere_ = false;
  double radius_ = 0.0;
  double sizeX_ = 0.0;
  double sizeY_ = 0.0;

  double distance_ = 0.0;
  vector3 position_;
  vector3 normal_;
  double vn_ = 0.0;
  vector3 vt_;
  double vtNorm_ = 0.0;
  double band_ = 4.0;
  bool inContact_ = false;
  bool keptInContact_ = false;
  double N_ = 0.0;
  double Fdamp_ = 0.0;
  double Ffric_ = 0.0;

  mvkPassport* elastic_ = nullptr;   // a function, or null for the constant stiffness
  double c_ = 0.0;
  double Dmax_ = 1.0;
};
