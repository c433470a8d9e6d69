// "contactSS": two spheres, each carried by its own body, pushed apart by a volumetric contact law.
//
// Each sphere has a stiffness per unit volume (kA, kB, N/m3); in series they give k = kA·kB/(kA + kB), and
// while the spheres overlap the elastic force is k times the volume of their common lens, along the line
// of centres at the centre of the intersection circle. Damping and friction follow the point contact
// ("contactPS"): the damping factor clamp(−10·v_n, −q, q) with q = (1 − e²)/(1 + e²) from the restitution
// coefficient C_r (or a function F_d of the approach speed) times the elastic force, and friction K_fr·N on
// the friction ramp against the sliding velocity (or a function F_fr(N, |v_t|)).
//
// Positions: sphere A, sphere B, kA, kB, K_fr, F_fr, C_r, F_d, work, colour, visibility. Node 0 is a
// constant node at the centre of A in its body, node 1 at the centre of B in its body. A step that begins
// the contact more than 0.1 mm deep, compared with the last accepted state, is refused so that the kernel
// halves it.
#pragma once

#include "elements/special/ContactGeometry.h"
#include "elements/special/ContactLaws.h"

class mvkBaseSurface;
class mvkNodeConst;

class forceSurfaceSurface : public ContactForce {
 public:
  forceSurfaceSurface();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool compute() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool CheckLimits() override;
  void KeepState() override;
  void ClearKeptState() override { keptInContact_ = false; }
  bool SetActive(bool on) override;

  // Read after an evaluation.
  bool InContact() const { return inContact_; }
  double Gap() const { return contact_.gap; }
  double NormalForce() const { return N_; }

 private:
  // The spheres now, from the model's node records; false without them.
  bool FindContact(velto::special::SphereContact& contact, bool* found);
  bool CalcContactForce();

  mvkBaseSurface* sphereA_ = nullptr;
  mvkBaseSurface* sphereB_ = nullptr;
  mvkPassport* bodyA_ = nullptr;
  mvkPassport* bodyB_ = nullptr;
  mvkNodeConst* node0_ = nullptr;
  mvkNodeConst* node1_ = nullptr;
  double RA_ = 0.0, RB_ = 0.0;
  double kA_ = 0.0, kB_ = 0.0, k_ = 0.0;

  velto::special::SphereContact contact_;
  bool inContact_ = false;
  bool keptInContact_ = false;
  double vn_ = 0.0;
  vector3 vt_;
  double vtNorm_ = 0.0;
  double N_ = 0.0, Fdamp_ = 0.0, Ffric_ = 0.0;
};
