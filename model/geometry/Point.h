// Points: model objects that stand for one position in space.
//
// mvkPoint is the base of every point kind, of the nodes (a node is a point with axes) and of the
// mass-inertia objects. A point answers its position in its own local system (lPoint3: the system
// AddrSystem gives, owner chain while editing, host chain in the research state) and in world axes
// (gPoint3). While editing, every query computes from the definition (Vector3). A point that belongs to
// a body is fixed by Fixation at the start of a research: it keeps its position in the body's frame
// (the stored position) and answers from it, without locks, until Reset.
//
// Positions: the definition parameters of the kind, then the marker style flag (role 35), the colour
// (role 2) and the visibility flag (role 26). The picture is a text label and a marker.
//
// Kinds given by coordinates (type code 111, sub-kind):
//   2 "point" x, y, z              3 (void) as "point"          31 "pointCyl" φ, r, h
//   32 "pointSph" φ, θ, ρ           33 "pointN" node, x, y, z     34 "pointNCyl" node, φ, r, h
//   35 "pointNSph" node, φ, θ, ρ    4 (reference) point          1 "const" coordinates set by its owner
// θ is measured from +Z. Checks: lengths (5500, 0), angles (5500, 1), with the point's full name.
#pragma once

#include "kvcore/vector3.h"
#include "model/ImageLeast.h"

#include <cstdint>

class mvkPoint : public mvkImage {
 public:
  // mvkImage(typeCode, subKind, countLessOne, no name, no owner, 0); a point of type 111 gets its label
  // (offsets 5, 5) and its marker (the type's colour, style 0).
  mvkPoint(int subKind, int countLessOne, int typeCode);

  // ===== Added operations, in slot order =====
  // The position in the point's local system, computed from the definition.
  virtual vector3 Vector3() = 0;
  // The stored position of a point that belongs to a body (its position in the body's frame); a point
  // that is not in a body raises "Вызов функции GetVector3 для точки которая не входит в звено".
  virtual vector3 GetVector3();

  // The position in the local system: the stored one for a fixed point in the research state,
  // Vector3() otherwise.
  vector3 lPoint3();
  // The position in world axes.
  vector3 gPoint3();

  // Fixes a point that lies in a body into the body's frame (see the class comment). In the research
  // state: "point.Fixation():вызов функции в состоянии механизм запрещен".
  bool Fixation() override;
  // Ends the fixed state.
  void Reset() override;
  // Runs Verify.
  bool Build() override { return Verify(); }
  // The in-body flag := some container is a body.
  void UpdateBodyFlag();
  bool IsInBody() const { return inBody; }
  // The marker style: a reference point shows its target's; the marker style flag 24 → 1, 25 → 2,
  // another flag → 3; without a flag the project's default (1).
  std::int16_t GetMarkerStyle();

  // Label at gPoint3 with the name, marker at gPoint3 with the marker style; both in GetColor.
  void UpdatePrimitives() override;
  vector3 GetPosition() override { return gPoint3(); }

 protected:
  // A label and a marker (points of the point type only).
  void MakePicture() override;

  vector3 storedPosition;
  bool inBody = false;
};

// ===== Kinds given by coordinates =====

// The common part of the kinds given by three numbers (directly or in a node's frame).
class mvkPointCoord : public mvkPoint {
 public:
  // kind: 0 Cartesian, 1 cylindrical, 2 spherical; inNode: parameter 0 is a node.
  mvkPointCoord(int subKind, int countLessOne, int kind, bool inNode);
  vector3 Vector3() override;
  bool Verify() override;
  bool Build() override { return Verify(); }
  bool IsMovable() override;
  bool Travel(saList<mvkPassport>& values) override;

  // The three numbers (x, y, z), (φ, r, h) or (φ, θ, ρ) of the definition; false when one cannot be read.
  bool ReadNumbers(vector3& out);
  // The node of the node kinds (parameter 0); null for the others.
  mvkPassport* GetFrameNode();

 protected:
  int FirstNumber() const { return inNode ? 1 : 0; }
  int kind;
  bool inNode;
};

class mvkPointDef : public mvkPointCoord {
 public:
  mvkPointDef() : mvkPointCoord(2, 5, 0, false) {}
};
class mvkPointVoid : public mvkPointCoord {
 public:
  mvkPointVoid() : mvkPointCoord(3, 5, 0, false) {}
  bool IsMovable() override;
  bool Travel(saList<mvkPassport>& values) override;
};
class mvkPointCYL : public mvkPointCoord {
 public:
  mvkPointCYL() : mvkPointCoord(31, 5, 1, false) {}
};
class mvkPointSPH : public mvkPointCoord {
 public:
  mvkPointSPH() : mvkPointCoord(32, 5, 2, false) {}
};
class mvkPointN : public mvkPointCoord {
 public:
  mvkPointN() : mvkPointCoord(33, 6, 0, true) {}
};
class mvkPointNCYL : public mvkPointCoord {
 public:
  mvkPointNCYL() : mvkPointCoord(34, 6, 1, true) {}
};
class mvkPointNSPH : public mvkPointCoord {
 public:
  mvkPointNSPH() : mvkPointCoord(35, 6, 2, true) {}
};

// The referenced point's Vector3, carried into this point's system.
class mvkPointRef : public mvkPoint {
 public:
  mvkPointRef() : mvkPoint(4, 1, 111) {}
  vector3 Vector3() override;
  bool Verify() override;
};

// A point whose coordinates its owner sets (never read from a file).
class mvkPointConst : public mvkPoint {
 public:
  mvkPointConst() : mvkPoint(1, 0, 111) {}
  vector3 Vector3() override { return coordinates; }
  void SetCoordinates(const vector3& c) { coordinates = c; }
  std::int16_t GetOwnMarkerStyle() const { return markerStyle; }
  void SetOwnMarkerStyle(std::int16_t s) { markerStyle = s; }

 private:
  vector3 coordinates;
  std::int16_t markerStyle = 2;
};

// Coordinate conversions of the drag (see the kinds' Travel): Cartesian → (φ, r, z) and → (φ, θ, ρ),
// φ in [0, 2π). A point on the Z axis gets the azimuth 3π/2.
vector3 CartesianToCylindrical(const vector3& p);
vector3 CartesianToSpherical(const vector3& p);
// The inverse conversions: (φ, r, h) and (φ, θ, ρ) → Cartesian.
vector3 CylindricalToCartesian(const vector3& c);
vector3 SphericalToCartesian(const vector3& s);

// The point stand-in of any object that answers for a point (CastTo(111)); null otherwise.
mvkPoint* AsPoint(mvkPassport* obj);
