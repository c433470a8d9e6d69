// Solids (type code 105): pieces of geometry with mass that give a body its shape.
//
// A solid has its own frame, defined by an internal frame node that its Build makes (mvkNodeRef for the
// box, mvkNodePVz for the cylinder, mvkNodePoint for the sphere, mvkNodeConst for the mirror and
// Boolean kinds). Its shape is a geometry-library object (millimetres; lengths cross the library
// boundary through model/GeometryBridge.h). Its mass properties (MIC: mass, centre and the tensor about
// the centre with negative products of inertia, all in the solid's frame) come from a closed formula
// (box, cylinder, sphere), from the mirrored source (mirror) or from the library (Boolean kinds).
//
// Mass or density: the "mass" position wins; when it is empty or zero, mass = density × volume. Giving
// both is refused (700, 16).
//
// Research state: GetMIC answers the stored record without recomputing; the sizes a kind needs are
// cached by Fixation when the solid lies in a body (the in-body flag) and used until Reset. MakeMIC of
// the box, cylinder and sphere is a program error there.
//
// Each solid keeps a hidden system point "solidMC" (status bit 0x100, a mass-property result) at its
// mass centre.
#pragma once

#include "kvcore/mechanics.h"
#include "kvcore/plane.h"
#include "model/geometry/Plane.h"

#include <cstdint>
#include <memory>

namespace BaseGeometry {
class Geometry;
}
class mvkNode;
class mvkNodeConst;
class mvkPointConst;
class mvkVectorPP;

class mvkSolid : public mvkBaseSurface {
 public:
  // The catalogue's positions for (105, subtype); status bit 0x20.
  explicit mvkSolid(int subtype);
  ~mvkSolid() override;

  // The solid itself for 0, 105 and 106; null otherwise.
  mvkPassport* CastTo(int typeCode) override;
  // Clears the in-body flag.
  void Reset() override;
  bool IsVariable() override { return !inBody; }
  // The frame node's placement in the positioning system.
  trans GetPlacement() override;
  // Where the solid is labelled (world axes).
  vector3 GetPosition() override;
  // The common drawing (see SolidDrawing.cpp); the cylinder and sphere draw an analytic primitive.
  void RebuildPrimitives() override;
  void UpdatePrimitives() override;

  // ===== Added operations, in slot order =====
  // Recomputes the stored mass properties; false when they cannot be made.
  virtual bool MakeMIC();
  // Gives the frame node its defining parameters and builds it.
  virtual bool UpdateFrameNode() = 0;
  // The two edge counts handed to the library's edge preparation.
  virtual void PrepareEdges() {}
  // The solid's frame in world axes.
  virtual trans GetWorldFrame();
  virtual bool IsMirrored() { return false; }
  // Replaces the geometry object; false when the library gives none.
  bool MakeGeometry() override = 0;

  // Outside the research state MakeMIC first; then the stored record.
  MIC GetMIC();
  // GetMIC mirrored in a world plane.
  MIC GetMirroredMIC(const plane& P);
  // The checks of the mass (position i) and the density (position i, against the mass at i − 1).
  bool CheckMass(int i);
  bool CheckDensity(int i);
  // The child "solidMC" (made once).
  mvkPassport* MakeMassCentre();
  // Moves "solidMC" to the mass centre: (700, 17) for a record that fails MIC::test, (5500, 18) when the
  // re-evaluation fails.
  bool UpdateMassCentre();
  // The mass of the common rule: the "mass" position, or density × volume when it is zero.
  double MassFromParameters(int massPosition, double volume);

  mvkNode* GetFrameNode() const { return frameNode; }
  bool IsInBody() const { return inBody; }
  const MIC& GetStoredMIC() const { return massProperties; }
  // The deflection (mm) of the triangulation for the segment count.
  double GetDeflection() { return SolidDeflection(GetSegmentCount()); }

  // 1000 · (π / n)² / 2.
  static double SolidDeflection(int segments);
  // Drawing quality 16 → 1, 32 → 2, 64 → 3, other → 4.
  static int QualityIndex(int drawingQuality);

 protected:
  // Makes the frame node the way the kinds' Build do (worker, anonymous, child of the owner or of the
  // root assembly, registered with the container), "solidMC", and inserts the node before the solid.
  void AdoptFrameNode(mvkNode* node, bool ownedByRoot);
  // For the kinds placed along an axis between two points: an internal vector for the axis (a child
  // and worker of the owner) and a frame node whose z axis follows it, inserted before the vector.
  mvkVectorPP* AdoptAxisFrameNode();
  // Sets the in-body flag from the container chain.
  void SetInBodyFlag();
  bool InResearchState() const;
  // Message with this solid's full name.
  void Desk(int group, int number);
  // Unit check of a length position: (5500, 0).
  bool CheckLength(int position);

  MIC massProperties;
  bool inBody = false;
  std::uint8_t edgeOption = 1;
  mvkNode* frameNode = nullptr;
};

// The box "box" (220): node, sizes a, b, c along the node's axes, mass, density; centred on the node.
class mvkBox : public mvkSolid {
 public:
  mvkBox() : mvkSolid(220) {}
  ~mvkBox() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  void PrepareEdges() override;
  vector3 GetPosition() override;
  vector3 GetSizes();

 private:
  vector3 cachedSizes;
};

// The cylinder "cylinder" (219): base point, end point, radius, mass, density; z along the axis.
class mvkCylinder : public mvkSolid {
 public:
  mvkCylinder() : mvkSolid(219) {}
  ~mvkCylinder() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  void PrepareEdges() override;
  std::int16_t GetSegmentCount() override;
  // The common drawing with an analytic cylinder in place of the triangles.
  void RebuildPrimitives() override;
  void UpdatePrimitives() override;
  double GetRadius();
  double GetHeight();
  // (5, max(3, ⌊h / 2r⌋)).
  int EdgeLineCount();

 private:
  double CurrentHeight();
  double cachedRadius = 0.0;
  double cachedHeight = 0.0;
  mvkVectorPP* axis = nullptr;
};

// The sphere "sphere" (218): centre, radius, mass, density.
class mvkSphere : public mvkSolid {
 public:
  mvkSphere() : mvkSolid(218) {}
  ~mvkSphere() override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  void PrepareEdges() override;
  std::int16_t GetSegmentCount() override;
  // The common drawing with an analytic sphere in place of the triangles.
  void RebuildPrimitives() override;
  void UpdatePrimitives() override;
  vector3 GetPosition() override;
  // The cached radius while fixed, else the current value of position 1.
  double GetCurrentRadius();
  double GetRadius() override { return GetCurrentRadius(); }
  bool IsSpherical() override { return true; }

 private:
  double cachedRadius = 0.0;
};

// The mirror image "mirror" (6) of a solid in a plane.
class MirrorSolid : public mvkSolid {
 public:
  MirrorSolid() : mvkSolid(6) {}
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool MakeMIC() override;
  bool UpdateFrameNode() override;
  bool MakeGeometry() override;
  bool IsMirrored() override { return (mirrorCount % 2) != 0; }
  int GetMirrorCount() const { return mirrorCount; }

 private:
  std::int16_t mirrorCount = 1;
};

// The Boolean results: the intersection (306) and the subtraction (307) of two solids.
class mvkSolidModified : public mvkSolid {
 public:
  explicit mvkSolidModified(int subtype) : mvkSolid(subtype) {}
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  // Mass from the "mass" position or density × the shape's volume, then centre and inertia from the
  // geometry library.
  bool MakeMIC() override;
  bool MakeGeometry() override;
};

class mvkSolidIntersection : public mvkSolidModified {
 public:
  mvkSolidIntersection() : mvkSolidModified(306) {}
  bool UpdateFrameNode() override;
};

class mvkSolidSubtraction : public mvkSolidModified {
 public:
  mvkSolidSubtraction() : mvkSolidModified(307) {}
  bool UpdateFrameNode() override;
};

// The solid of an object (a solid is its own); null otherwise.
mvkSolid* AsSolid(mvkPassport* obj);

namespace velto::model {
// The program's drawing quality setting (32 at start).
int GetDrawingQuality();
void SetDrawingQuality(int quality);
}  // namespace velto::model
