// Tire models M2 and M3: the tread as a grid of elements, one per strip and sector of the tire's
// cross-section. An element that touches the road is pinned to a point of the road (its anchor, kept in
// the axes of the road's first carrying body) and pulls back with a linear spring, along the tread and
// across it, until the Coulomb limit μ·N of its share N of the sector's normal load lets it slide; a
// sliding element's anchor follows it so that its spring carries that limit. The element forces add up to
// the tread load on a ring around the rim.
//
// Anchors are accepted with the solver's kept state: an element that comes into contact is anchored where
// it touches and carries force from the next accepted step on, as long as it touches.
//
// M2 keeps the ring on the rim: the tread load acts on the rim. M3 makes the ring a body of its own (the
// tire's ring body), tied to the wheel by a radial spring of the 3/2-power law of the ring's share kr·δ0 of
// the nominal deflection, linear lateral and rotational springs, and dampers (stiffness × tauKsi); the tire
// model then serves tires on a road of one part (points: 0 the road part's node, 1 the rim, 2 the ring).
#pragma once

#include "elements/tires/TireModel.h"
#include "kvcore/mechanics.h"

#include <vector>

class TireT_M1;

class Tire_M2 : public Tire_M {
 public:
  using Tire_M::Tire_M;
  int GetModelNumber() const override { return 1; }
  bool Build() override { return true; }
  // The base preparation; then the ring stiffness from the set's coefficients and the grids sized.
  bool Fixation() override;
  bool UsesRollNodeAsContactPoint() const override { return true; }
  // The base behaviour; the tire is out of contact until the evaluation finds one.
  void ResetOutputs() override;
  bool Compute() override;
  // The tread state of the accepted step: the anchors of every row in contact.
  void KeepState() override;
  void ClearKeptState() override { keptTread.active = false; }
  void ClearState() override { tread.active = false; }

  // The tread shares the stiffness with the ring's compliance (M2), or the whole of it (M3).
  virtual bool UsesTreadShares() const { return true; }

  struct Element {
    bool touching = false;
    vector3 anchor;  // axes of the road's first carrying body
    vector3 force;   // sector axes: along the tread, across, normal
  };
  struct Row {
    bool inContact = false;
    std::vector<Element> elements;
  };
  struct TreadGrid {
    bool active = false;
    int n = 0, N = 0;
    std::vector<Row> rows;
    void Size(int strips, int sectors);
  };

  TreadGrid tread, keptTread;
  strength ringStiff;  // diagonal: forces (−Cxr, −Cyr, −Cxr), moments (−Cphir, −Cbetr, −Cphir)
  trans ringOffset;    // the ring in rim axes (identity for M2)
  trans ringWorld;     // the ring (tread) frame in world axes
  trans rimWorld;      // the rim node's world frame
  trans ringInRoad;    // the ring frame in the axes of road part 0
  trans contactWorld;  // the contact point's frame in world axes
  strength rimLoad;    // load on the rim, rim axes about the rim centre
  strength treadLoad;  // tread load on the ring, ring axes about the ring centre

 protected:
  // The ring frames of this evaluation from the rim, the ring node and the road part's frames.
  virtual void UpdateRingFrame(const trans& rim, const trans& ring, const trans& road0);
  virtual void MoveTreadLoad() { rimLoad = treadLoad; }
  // The loads given to the rim and ring points.
  virtual void ApplyLoads();
  // Contact search, equivalent contact and tread forces; false: no contact.
  bool ContactAndTread();
  void TreadForces(const TireT_M1& set);
  void CalcSlip();
  // The tire's load output and the road's reaction at point 0.
  void WriteTireLoad();
  // A load in the axes of `frame` about its origin given to point i (the node's body axes, about the node).
  void GivePoint(int i, const trans& frame, const strength& s);

  trans road0_;
  bool warnedCamber_ = false;
};

class Tire_M3 : public Tire_M2 {
 public:
  using Tire_M2::Tire_M2;
  int GetModelNumber() const override { return 2; }
  // The M2 preparation; then the ring damping, ringStiff × tauKsi.
  bool Fixation() override;
  // Off the road the ring springs still load the rim and the ring.
  void OnNoContact() override;
  bool UsesTreadShares() const override { return false; }

  strength ringDamp;
  strength ringSpringLoad;  // spring and damper load on the ring, ring axes

 protected:
  void UpdateRingFrame(const trans& rim, const trans& ring, const trans& road0) override;
  void MoveTreadLoad() override {}
  void ApplyLoads() override;
  // The ring springs and dampers: onto treadLoad (ring) and rimLoad (rim).
  void RingSprings();
};
