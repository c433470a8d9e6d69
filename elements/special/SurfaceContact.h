// "contactSS": a sphere against another sphere or against a bounded plane, each carried by its own body,
// pushed apart by a volumetric contact law.
//
// Each surface has a stiffness per unit volume (N/m3); in series they give k = kA·kB/(kA + kB). Two
// spheres: while they overlap, the elastic force is k times the volume of their common lens, along the
// line of centres at the centre of the intersection circle (one facet). A sphere and a plane (in either
// order): the patch where the sphere dips below the plane is split into 16 facets at the centroids of its
// parts inside the plane's rectangle, each with its own point, normal and share of k times the cap volume.
// On every facet, damping and friction follow the point contact ("contactPS"): the damping factor
// clamp(−10·v_n, −q, q) with q = (1 − e²)/(1 + e²) from the restitution coefficient C_r (or a function F_d
// of the approach speed) times the elastic force, and friction K_fr·N on the friction ramp against the
// sliding velocity (or a function F_fr(N, |v_t|)).
//
// Positions: surface, surface, stiffness of the first, stiffness of the second, K_fr, F_fr, C_r, F_d, work,
// colour, visibility. The sphere is surface A whichever position it takes, and its stiffness goes with it.
// Node 0 is a constant node at the centre of the sphere A in its body, node 1 at the frame of B (the
// other sphere's centre, or the plane's placement) in its body. A step that begins the contact more than
// 0.1 mm deep, compared with the last accepted state, is refused so that the kernel halves it.
#pragma once

#include "elements/special/ContactGeometry.h"
#include "elements/special/ContactLaws.h"

class mvkBaseSurface;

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
  double Gap() const { return patch_.gap; }
  // The facets' normal forces (elastic and damping) summed.
  double NormalForce() const;
  int FacetCount() const { return patch_.count; }
  const velto::special::SurfacePatch& Patch() const { return patch_; }
  // The stiffness per unit volume of the sphere A and of B.
  double StiffnessA() const { return kA_; }
  double StiffnessB() const { return kB_; }

 private:
  // The contact now, from the model's node records; false without them.
  bool FindContact(velto::special::SurfacePatch& patch, bool* found);
  bool CalcContactForces();

  mvkBaseSurface* surfaceA_ = nullptr;  // always a sphere
  mvkBaseSurface* surfaceB_ = nullptr;  // a sphere or a plane
  bool plane_ = false;                  // B is a plane
  int level_ = 2;                       // the facet split: 4^level facets against a plane
  mvkPassport* bodyA_ = nullptr;
  mvkPassport* bodyB_ = nullptr;
  double RA_ = 0.0, RB_ = 0.0;
  double sizeX_ = 0.0, sizeY_ = 0.0;
  double kA_ = 0.0, kB_ = 0.0;

  velto::special::SurfacePatch patch_;
  bool inContact_ = false;
  bool keptInContact_ = false;
  double N_[velto::special::kMaxFacets] = {};
  double Ffric_[velto::special::kMaxFacets] = {};
  vector3 vt_[velto::special::kMaxFacets];
};
