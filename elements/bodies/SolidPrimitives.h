// Drawing primitives of solids, as data: what a solid's picture holds for the 3-D view to draw.
//
//   mvkGeomContainer      slots of contained primitives (slot 0 the surface, slot 1 the edge lines);
//   mvkGeomPolyLineSet    polylines along the solid's edges (world points, metres);
//   mvkGeomOCTriangleSet  the triangles of the shape's triangulation, face by face (world points, metres);
//   mvkGeomCylinder       an analytic cylinder: frame, radius, height and quality index (kind 9);
//   mvkGeomSphere         an analytic sphere: frame, radius and quality index (kind 8).
//
// The common drawing of a solid (BuildSolidPrimitives, UpdateSolidPrimitives) fills them from the
// geometry library: a label for the name, then either a container with the surface and the edge lines,
// or (direct) the triangle set alone. Deflections are in millimetres, the library's unit.
#pragma once

#include "kvcore/trans.h"
#include "model/geometry/GeomPrimitives.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace BaseDraw3D {
class XYZ;
}

// Per face: the nodes of the geometry library's triangulation (millimetres), and the triangles as three
// 0-based indices into the face's nodes.
using FaceNodes = std::vector<std::vector<BaseDraw3D::XYZ>>;
using FaceTriangles = std::vector<std::vector<std::array<int, 3>>>;

class mvkSolid;

class mvkGeomContainer : public mvkGeomPrimitive {
 public:
  explicit mvkGeomContainer(std::uint32_t colour) : mvkGeomPrimitive(colour, 0, 0) {}
  int GetKind() const override { return 6; }
  // Passes the colour to every primitive it holds.
  void SetColor(std::uint32_t c) override;
  // Makes room for one more slot (empty).
  void AddSlot() { slots_.emplace_back(); }
  int GetSlotCount() const { return static_cast<int>(slots_.size()); }
  mvkGeomPrimitive* GetSlot(int i) const { return slots_.at(static_cast<std::size_t>(i)).get(); }
  void SetSlot(int i, std::unique_ptr<mvkGeomPrimitive> p) { slots_.at(static_cast<std::size_t>(i)) = std::move(p); }
  // Slot 0 is the shaded picture (level 0), slot 1 the wire frame (level 1). The display gives the level
  // before it transforms; a simplified container uses level 1.
  void SetLevel(int l) override { level = l; }
  int GetLevel() const { return level; }
  int LevelInUse() const { return simplified && level != 1 ? 1 : level; }
  void SetSimplified(bool on) override;
  // The primitive of the level in use transforms; the box and depth key are its.
  void Transform(const matrix& view) override;
  // The distance of the stored level's primitive; the largest double without one.
  double PickDistance(double x, double y, vector3& out) const override;

 private:
  std::vector<std::unique_ptr<mvkGeomPrimitive>> slots_;
  int level = 0;
};

struct mvkGeomEdgeLine {
  std::vector<vector3> points;
  std::uint32_t colour = 0;
};

class mvkGeomPolyLineSet : public mvkGeomPrimitive {
 public:
  mvkGeomPolyLineSet(std::uint32_t colour, int count) : mvkGeomPrimitive(colour, 0, 0), lines(static_cast<std::size_t>(count)) {}
  int GetKind() const override { return 5; }
  std::vector<mvkGeomEdgeLine>& GetLines() { return lines; }
  // View copies of every line's points; the box spans them (the depth key is left as it was).
  void Transform(const matrix& view) override;
  // The smallest polyline distance, with that line's nearest point (the first of equal ones).
  double PickDistance(double x, double y, vector3& out) const override;

 private:
  std::vector<mvkGeomEdgeLine> lines;
  std::vector<std::vector<vector3>> viewLines;
};

// The triangle set of a solid's surface: per face, its nodes placed in the world (metres), their view
// copies and the triangles as three 0-based indices into the face's nodes. The flag is set for a
// mirrored solid (whose triangles are stored with reversed orientation); style is unused.
class mvkGeomOCTriangleSet : public mvkGeomPrimitive {
 public:
  mvkGeomOCTriangleSet(std::uint32_t colour, int style, int flag) : mvkGeomPrimitive(colour, style, flag) {}
  int GetKind() const override { return 7; }
  // View copies of the placed nodes; the box spans them, the depth key is their smallest z.
  void Transform(const matrix& view) override;
  // The screen distance of the triangles' edges (velto::pick::PickTriangleEdges over the faces that have
  // view points); the largest double without any.
  double PickDistance(double x, double y, vector3& out) const override;

  // Places every node of the geometry library (millimetres): rotation × (node × 0.001) + origin. True
  // when the number of faces is the one held before.
  bool SetVertices(const FaceNodes& nodes, const trans& world);
  void SetTriangles(const FaceTriangles& t) { triangles = t; }

  const std::vector<std::vector<vector3>>& GetPlacedVertices() const { return placedVertices; }
  const std::vector<std::vector<vector3>>& GetViewVertices() const { return viewVertices; }
  const FaceTriangles& GetTriangles() const { return triangles; }
  int GetTriangleCount() const;
  bool IsMirrored() const { return flag != 0; }

 private:
  std::vector<std::vector<vector3>> placedVertices;
  std::vector<std::vector<vector3>> viewVertices;
  FaceTriangles triangles;
};

class mvkGeomCylinder : public mvkGeomPrimitive {
 public:
  mvkGeomCylinder(std::uint32_t colour, bool mirrored) : mvkGeomPrimitive(colour, 0, mirrored ? 1 : 0) {}
  int GetKind() const override { return 9; }
  // The box in view coordinates spans both end discs (each widened by the radius); the depth key is
  // the box's far side.
  void Transform(const matrix& view) override {
    const vector3 b = view * frame.origin, t = view * (frame.origin + frame.rotation * vector3(0, 0, height));
    viewBottom = b;
    viewAxis = t - b;
    const vector3 r(radius, radius, radius);
    boxMin = vector3(std::min(b.x, t.x), std::min(b.y, t.y), std::min(b.z, t.z)) - r;
    boxMax = vector3(std::max(b.x, t.x), std::max(b.y, t.y), std::max(b.z, t.z)) + r;
    depth = boxMin.z;
  }
  // The screen distance of the cylinder's outline (velto::pick::PickCylinder).
  double PickDistance(double x, double y, vector3& out) const override;
  void Set(const trans& f, double r, double h, int q) {
    frame = f;
    radius = r;
    height = h;
    quality = q;
  }
  trans frame;
  double radius = 0.0;
  double height = 0.0;
  int quality = 0;
  vector3 viewBottom, viewAxis;
};

class mvkGeomSphere : public mvkGeomPrimitive {
 public:
  mvkGeomSphere(std::uint32_t colour, bool mirrored) : mvkGeomPrimitive(colour, 0, mirrored ? 1 : 0) {}
  int GetKind() const override { return 8; }
  // The box in view coordinates is the cube about the view centre; the depth key its far side.
  void Transform(const matrix& view) override {
    const vector3 c = view * frame.origin, r(radius, radius, radius);
    viewCentre = c;
    boxMin = c - r;
    boxMax = c + r;
    depth = boxMin.z;
  }
  // The screen distance of the sphere's outline circle (velto::pick::PickCircle).
  double PickDistance(double x, double y, vector3& out) const override;
  void Set(const trans& f, double r, int q) {
    frame = f;
    radius = r;
    quality = q;
  }
  trans frame;
  double radius = 0.0;
  int quality = 0;
  vector3 viewCentre;
};

// The common drawing: rebuilds the picture of `solid` with `source` deciding the deflection; false when
// the solid has no geometry or its triangulation fails.
bool BuildSolidPrimitives(mvkSolid* solid, mvkSolid* source, bool direct);
// Refreshes the picture (re-triangulating when the deflection changed).
bool UpdateSolidPrimitives(mvkSolid* solid, mvkSolid* source, bool direct);
