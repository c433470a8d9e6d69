// Solids made from a planar profile line (type 107) in the plane z = 0 of the solid's frame:
//
//   "extrude" (221) profile, start point, end point, mass, density: the profile pushed along +z over
//       the distance of the two points (frame: start point, z toward the end point);
//   "spin" (178) profile, axis vector, "spinFi" (angle, 2π when absent), "spinV0", mass, density: the
//       profile revolved about the frame's x axis (frame: the axis vector's point, x along the axis,
//       y toward "spinV0"; a default "spinV0" that lies along the axis is re-aimed across it);
//   "pyramid" (222) base profile, apex, base point, "pyramidP2" (cut point), "pyramidV" (base normal),
//       mass, density: the profile joined to the apex, cut at the height of the cut point when one is
//       given (frame: base point, z along "pyramidV", by default from the base point to the apex).
//
// Their mass properties come in closed form from the profile's section (Sections.h); the shape from
// the geometry library (prism, revolution, pyramid). Desk messages of group 700 with the solid's full
// name: 6 the apex level with or on the wrong side of the profile, 7 the cut point not between base
// and apex, 11 a zero length or volume, 12 a sweep angle of zero or beyond a full turn, 13 a profile on
// the axis; and those of the section.
#pragma once

#include "elements/bodies/Solids.h"

#include <memory>

class mvkLine;
class mvkPrimitivSection;

class mvkProfileSolid : public mvkSolid {
 public:
  explicit mvkProfileSolid(int subtype);
  ~mvkProfileSolid() override;

  bool Fixation() override;
  vector3 GetPosition() override { return GetWorldFrame().origin; }
  // Makes the section from the profile (null: position 0), checks it and sets its drawing detail.
  virtual bool MakeSection(mvkLine* profile) = 0;
  mvkPrimitivSection* GetSection() const { return section.get(); }
  mvkLine* GetProfile();

 protected:
  // The profile's curve placed in the solid's frame and closed into a wire (owned by the caller).
  BaseGeometry::Geometry* ProfileWire();
  // m and ρ of the common rule for the volume V; false when both are zero (ρ is then 1 and the result is
  // to be cleared but for its centre).
  bool MassAndDensity(int massPosition, double volume, bool flipForNegative, double& m, double& rho);
  // The common tail of MakeMIC: zero mass properties but for the centre when neither mass nor density
  // is given.
  void Finish(bool given);
  // The common checks of Verify after the node is placed.
  bool VerifyChecks(int massPosition);

  std::unique_ptr<mvkPrimitivSection> section;
};

class mvkExtrude : public mvkProfileSolid {
 public:
  mvkExtrude() : mvkProfileSolid(221) {}
  ~mvkExtrude() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  void PrepareEdges() override;
  bool MakeSection(mvkLine* profile) override;
  double GetLength();

 private:
  double cachedLength = 0.0;
  mvkVectorPP* axis = nullptr;
};

class mvkRotate : public mvkProfileSolid {
 public:
  mvkRotate() : mvkProfileSolid(178) {}
  bool Build() override;
  bool Verify() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  void PrepareEdges() override;
  std::int16_t GetSegmentCount() override;
  bool MakeSection(mvkLine* profile) override;
  double GetSpinAngle() const { return phi; }
  bool TouchesAxis() const { return touchesAxis; }

 private:
  double phi = 0.0;
  double theta = 0.0;
  bool touchesAxis = false;
};

class mvkPyramid : public mvkProfileSolid {
 public:
  mvkPyramid() : mvkProfileSolid(222) {}
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  void PrepareEdges() override;
  bool MakeSection(mvkLine* profile) override;
  mvkPassport* MakeKeyObject(int key, bool create) override;
  // The apex and the cut height in the solid's frame.
  vector3 GetApex();
  double GetCutHeight();
  bool IsFull();

 private:
  double cachedCut = 0.0;
  vector3 cachedApex;
};
