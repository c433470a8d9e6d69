// Drawing primitives of solids, as data: what a solid's picture holds for the 3-D view to draw.
//
//   mvkGeomContainer      slots of contained primitives (slot 0 the surface, slot 1 the edge lines);
//   mvkGeomPolyLineSet    polylines along the solid's edges (world points, metres);
//   mvkGeomOCTriangleSet  the triangles of the shape's triangulation (world points, metres);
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
#include <memory>
#include <vector>

class mvkSolid;

class mvkGeomContainer : public mvkGeomPrimitive {
 public:
  explicit mvkGeomContainer(std::uint32_t colour) : mvkGeomPrimitive(colour, 0, 0) {}
  int GetKind() const override { return 6; }
  // Passes the colour to every primitive it holds.
  void SetColor(std::uint32_t c) override;
  // Makes room for one more slot (empty).
  void AddSlot() { slots.emplace_back(); }
  int GetSlotCount() const { return static_cast<int>(slots.size()); }
  mvkGeomPrimitive* GetSlot(int i) const { return slots.at(static_cast<std::size_t>(i)).get(); }
  void SetSlot(int i, std::unique_ptr<mvkGeomPrimitive> p) { slots.at(static_cast<std::size_t>(i)) = std::move(p); }

 private:
  std::vector<std::unique_ptr<mvkGeomPrimitive>> slots;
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

 private:
  std::vector<mvkGeomEdgeLine> lines;
};

class mvkGeomOCTriangleSet : public mvkGeomPrimitive {
 public:
  mvkGeomOCTriangleSet(std::uint32_t colour, bool mirrored) : mvkGeomPrimitive(colour, 0, mirrored ? 1 : 0) {}
  int GetKind() const override { return 7; }
  // The triangles, three world points each (a mirrored solid's are stored with reversed orientation).
  std::vector<vector3>& GetVertices() { return vertices; }
  bool IsMirrored() const { return flag != 0; }

 private:
  std::vector<vector3> vertices;
};

class mvkGeomCylinder : public mvkGeomPrimitive {
 public:
  mvkGeomCylinder(std::uint32_t colour, bool mirrored) : mvkGeomPrimitive(colour, 0, mirrored ? 1 : 0) {}
  int GetKind() const override { return 9; }
  // The box in view coordinates spans both end discs (each widened by the radius); the depth key is
  // the box's far side.
  void Transform(const matrix& view) override {
    const vector3 b = view * frame.origin, t = view * (frame.origin + frame.rotation * vector3(0, 0, height));
    const vector3 r(radius, radius, radius);
    boxMin = vector3(std::min(b.x, t.x), std::min(b.y, t.y), std::min(b.z, t.z)) - r;
    boxMax = vector3(std::max(b.x, t.x), std::max(b.y, t.y), std::max(b.z, t.z)) + r;
    depth = boxMin.z;
  }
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
};

class mvkGeomSphere : public mvkGeomPrimitive {
 public:
  mvkGeomSphere(std::uint32_t colour, bool mirrored) : mvkGeomPrimitive(colour, 0, mirrored ? 1 : 0) {}
  int GetKind() const override { return 8; }
  // The box in view coordinates is the cube about the view centre; the depth key its far side.
  void Transform(const matrix& view) override {
    const vector3 c = view * frame.origin, r(radius, radius, radius);
    boxMin = c - r;
    boxMax = c + r;
    depth = boxMin.z;
  }
  void Set(const trans& f, double r, int q) {
    frame = f;
    radius = r;
    quality = q;
  }
  trans frame;
  double radius = 0.0;
  int quality = 0;
};

// The common drawing: rebuilds the picture of `solid` with `source` deciding the deflection; false when
// the solid has no geometry or its triangulation fails.
bool BuildSolidPrimitives(mvkSolid* solid, mvkSolid* source, bool direct);
// Refreshes the picture (re-triangulating when the deflection changed).
bool UpdateSolidPrimitives(mvkSolid* solid, mvkSolid* source, bool direct);
