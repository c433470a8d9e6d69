// Surface, plane, mesh and marker construction.
#include "shapegeo/Guard.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>

namespace BaseGeometry {

using shapegeo::Guard;
using shapegeo::ToDir;
using shapegeo::ToPnt;

namespace {
Geometry* const kNoSurface = nullptr;

Geometry* FaceOn(const Handle(Geom_Surface)& s) {
  BRepBuilderAPI_MakeFace face(s, Precision::Confusion());
  if (!face.IsDone()) return nullptr;
  return new shapegeo::Surface(face.Face());
}
}  // namespace

Geometry* MakeGeomPlane(XYZ& origin, XYZ& normal, XYZ& xdir, double uMin, double uMax, double vMin, double vMax) {
  return Guard(
      [&]() -> Geometry* {
        Handle(Geom_Plane) plane = new Geom_Plane(gp_Ax3(ToPnt(origin), ToDir(normal), ToDir(xdir)));
        return FaceOn(new Geom_RectangularTrimmedSurface(plane, uMin, uMax, vMin, vMax, Standard_True,
                                                         Standard_True));
      },
      kNoSurface);
}

Geometry* MakeGeomSurface(void* surface) {
  if (!surface) return nullptr;
  return Guard([&]() -> Geometry* { return FaceOn(Handle(Geom_Surface)(static_cast<Geom_Surface*>(surface))); },
               kNoSurface);
}

Geometry* MakeGeomSurface(void* surface, XYZ&, double uMin, double uMax, double vMin, double vMax) {
  if (!surface) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        Handle(Geom_Surface) s(static_cast<Geom_Surface*>(surface));
        return FaceOn(new Geom_RectangularTrimmedSurface(s, uMin, uMax, vMin, vMax, Standard_True, Standard_True));
      },
      kNoSurface);
}

Geometry* MakeGeomSurface(Geometry* g) {
  if (!g) return nullptr;
  if (g->GetType() == kShape) return static_cast<shapegeo::Shape*>(g)->MakeSurface();
  if (g->GetType() == kSurface) return new shapegeo::Surface(*static_cast<shapegeo::Surface*>(g));
  return nullptr;
}

Geometry* SurfaceFromShape(Geometry* g) {
  if (!g || g->GetType() != kShape) return nullptr;
  return static_cast<shapegeo::Shape*>(g)->MakeSurface();
}

Geometry* MakeGeomMesh(std::vector<double>& coordinates, std::vector<std::vector<int>>& elements) {
  return new shapegeo::Mesh(coordinates, elements);
}

Geometry* MakeGeomPoint(XYZ& p) { return new shapegeo::Point(p); }

Geometry* MakeGeomVector(XYZ& from, XYZ& to, XYZ& origin) { return new shapegeo::Vector(from, to, origin); }

Geometry* MakeGeomVector(XYZ& from, XYZ& to, double length, XYZ& origin) {
  auto* v = new shapegeo::Vector(from, to, origin);
  v->direction.Normalize();
  v->direction *= length;
  return v;
}

Geometry* MakeGeomNode(XYZ& a, XYZ& b, XYZ& c, XYZ& d) { return new shapegeo::Node(a, b, c, d); }

Geometry* MakeGeomNode(XYZ& a, XYZ& b, XYZ& c, XYZ& d, double size) {
  auto* n = new shapegeo::Node(a, b, c, d);
  n->size = size;
  return n;
}

XYZ GetMassCenter(Geometry* g) {
  if (!g || g->GetType() != kShape) return XYZ();
  const TopoDS_Shape& s = static_cast<shapegeo::Shape*>(g)->shape;
  if (s.IsNull() || s.ShapeType() != TopAbs_WIRE) return XYZ();
  return Guard([&] { return shapegeo::ToXYZ(shapegeo::ProfileMeanPoint(TopoDS::Wire(s))); }, XYZ());
}

}  // namespace BaseGeometry
