// The solid's own operations: copy, triangulation, display curves, surface, volume and inertia, scale.
#include "shapegeo/Guard.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_GTrsf.hxx>

#include <algorithm>
#include <limits>

namespace shapegeo {

Shape::~Shape() {
  // The display curves go first, then the lists and the kernel shape (members, in reverse order).
  curves.clear();
}

BaseGeometry::Geometry* Shape::Copy(const Transform& t) const {
  auto* c = new Shape(*this);
  c->SetTransform(t);
  return c;
}

bool Shape::Triangulate(double d) {
  return Guard(
      [&] {
        deflection = d;
        triangulated = false;
        faceNodes.clear();
        faceTriangles.clear();
        if (shape.IsNull()) return false;
        BRepTools::Clean(shape);
        // Sequential meshing: curves made by call-backs must be evaluated on the calling thread.
        BRepMesh_IncrementalMesh mesh(shape, d, Standard_False, 0.5, Standard_False);
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
          const TopoDS_Face& face = TopoDS::Face(ex.Current());
          faceNodes.emplace_back();
          faceTriangles.emplace_back();
          TopLoc_Location loc;
          Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
          if (tri.IsNull()) continue;
          const gp_Trsf& trsf = loc.Transformation();
          auto& nodes = faceNodes.back();
          nodes.reserve(tri->NbNodes());
          for (int i = 1; i <= tri->NbNodes(); ++i) nodes.push_back(ToXYZ(tri->Node(i).Transformed(trsf)));
          auto& triangles = faceTriangles.back();
          triangles.reserve(tri->NbTriangles());
          const TopAbs_Orientation ori = face.Orientation();
          for (int i = 1; i <= tri->NbTriangles(); ++i) {
            int n1 = 0, n2 = 0, n3 = 0;
            tri->Triangle(i).Get(n1, n2, n3);
            if (ori == TopAbs_FORWARD)
              triangles.push_back({n3 - 1, n2 - 1, n1 - 1});
            else if (ori == TopAbs_REVERSED)
              triangles.push_back({n1 - 1, n2 - 1, n3 - 1});
            else
              return false;
          }
        }
        triangulated = true;
        return true;
      },
      false);
}

bool Shape::GetTriangle(int face, int triangle, XYZ& a, XYZ& b, XYZ& c) const {
  if (!triangulated) return false;
  const auto& tri = faceTriangles[face][triangle];
  const auto& nodes = faceNodes[face];
  a = nodes[tri[0]];
  b = nodes[tri[1]];
  c = nodes[tri[2]];
  return true;
}

namespace {

// Each edge of the face as a one-edge curve.
void AddFaceEdges(const TopoDS_Face& face, std::vector<std::unique_ptr<BaseGeometry::Geometry>>& curves) {
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    BRepBuilderAPI_MakeWire mw(TopoDS::Edge(e.Current()));
    if (mw.IsDone()) curves.emplace_back(new Curve(mw.Wire()));
  }
}

// The iso-curves of one direction of a face: n lines of constant U (or V).
void AddIsoCurves(const TopoDS_Face& face, int n, bool alongU,
                  std::vector<std::unique_ptr<BaseGeometry::Geometry>>& curves) {
  if (n <= 0) return;
  Handle(Geom_Surface) s = BRep_Tool::Surface(face);
  if (s.IsNull()) return;
  double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
  s->Bounds(u1, u2, v1, v2);
  if (std::abs(u1 - u2) < Precision::Confusion() || std::abs(v1 - v2) < Precision::Confusion()) return;
  const double inf = Precision::Infinite();
  if (std::abs(u1) >= inf || std::abs(u2) >= inf || std::abs(v1) >= inf || std::abs(v2) >= inf) {
    if (!Handle(Geom_Plane)::DownCast(s).IsNull()) {
      AddFaceEdges(face, curves);
      return;
    }
    // The face's parameter box from the ends of its edges' curves on the surface.
    double bu1 = std::numeric_limits<double>::max(), bu2 = -bu1, bv1 = bu1, bv2 = -bu1;
    bool any = false;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
      double f = 0, l = 0;
      Handle(Geom2d_Curve) c2 = BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, f, l);
      if (c2.IsNull()) continue;
      for (double t : {f, l}) {
        const gp_Pnt2d p = c2->Value(t);
        bu1 = std::min(bu1, p.X());
        bu2 = std::max(bu2, p.X());
        bv1 = std::min(bv1, p.Y());
        bv2 = std::max(bv2, p.Y());
        any = true;
      }
    }
    if (!any || bu2 - bu1 < Precision::Confusion() || bv2 - bv1 < Precision::Confusion()) return;
    u1 = bu1, u2 = bu2, v1 = bv1, v2 = bv2;
    s = new Geom_RectangularTrimmedSurface(s, u1, u2, v1, v2, Standard_True, Standard_True);
  }
  const bool periodic = alongU ? s->IsUPeriodic() : s->IsVPeriodic();
  const double a = alongU ? u1 : v1, b = alongU ? u2 : v2;
  double step = 0.0, start = a;
  if (periodic) {
    step = (b - a) / n;
    start = a + step / 2;
  } else {
    step = n > 1 ? (b - a) / (n - 1) : 0.0;
  }
  for (int i = 0; i < n; ++i) {
    const double p = start + i * step;
    Handle(Geom_Curve) iso = alongU ? s->UIso(p) : s->VIso(p);
    if (iso.IsNull()) continue;
    BaseGeometry::Geometry* c = BaseGeometry::MakeGeomCurve(static_cast<void*>(iso.get()));
    if (c) curves.emplace_back(c);
  }
}

}  // namespace

void Shape::MakeIsoCurves(int countU, int countV, bool circles) {
  isoCountU = countU;
  isoCountV = countV;
  curves.clear();
  Guard(
      [&] {
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
          const TopoDS_Face& face = TopoDS::Face(ex.Current());
          bool onlyCircles = true;
          Handle(Geom2d_Curve) firstCircle;
          for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            double f = 0, l = 0;
            Handle(Geom2d_Curve) c2 = BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, f, l);
            if (c2.IsNull()) continue;
            if (Handle(Geom2d_Circle)::DownCast(c2).IsNull()) {
              onlyCircles = false;
              break;
            }
            if (firstCircle.IsNull()) firstCircle = c2;
          }
          if (!onlyCircles) {
            AddIsoCurves(face, countU, true, curves);
            AddIsoCurves(face, countV, false, curves);
          } else if (circles && !firstCircle.IsNull()) {
            TopLoc_Location loc;
            Handle(Geom_Surface) s = BRep_Tool::Surface(face, loc);
            BRepBuilderAPI_MakeEdge me(firstCircle, s);
            if (!me.IsDone()) continue;
            TopoDS_Edge edge = me.Edge();
            edge.Location(loc);
            BRepBuilderAPI_MakeWire mw(edge);
            if (mw.IsDone()) curves.emplace_back(new Curve(mw.Wire()));
          }
        }
        return true;
      },
      false);
}

void Shape::MakeEdgeCurves() {
  Guard(
      [&] {
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) AddFaceEdges(TopoDS::Face(ex.Current()), curves);
        return true;
      },
      false);
}

BaseGeometry::Geometry* Shape::GetCurve(int index) {
  return index >= 0 && index < static_cast<int>(curves.size()) ? curves[index].get() : nullptr;
}

BaseGeometry::Geometry* Shape::MakeSurface() const {
  auto* s = new Surface(shape);
  s->mirrored = mirrored;
  return s;
}

namespace {
// Volume properties of unit density in millimetres; false when the kernel fails.
bool UnitVolumeProperties(const TopoDS_Shape& shape, GProp_GProps& props) {
  return Guard(
      [&] {
        if (shape.IsNull()) return false;
        GProp_GProps p(shape.Location().Transformation().TranslationPart());
        BRepGProp::VolumeProperties(shape, p, 1e-10, Standard_True);
        props = p;
        return true;
      },
      false);
}
}  // namespace

double Shape::Volume() const {
  GProp_GProps props;
  if (!UnitVolumeProperties(shape, props)) return 0.0;
  return props.Mass() * 1e-9;  // mm³ → m³
}

void Shape::MassProperties(const double& mass, XYZ& centre, double& Ixx, double& Ixy, double& Ixz, double& Iyy,
                           double& Iyz, double& Izz) const {
  GProp_GProps props;
  if (!UnitVolumeProperties(shape, props)) return;
  const double v = props.Mass();
  // Density as mass per thousand cubic millimetres; 1 for a massless or empty solid.
  const double rho = (v == 0.0 || mass == 0.0) ? 1.0 : mass * 1000.0 / v;
  const gp_Pnt c = props.CentreOfMass();
  centre = XYZ(c.X() * 0.001, c.Y() * 0.001, c.Z() * 0.001);
  const gp_Mat m = props.MatrixOfInertia();
  // ρ·∫ in (kg / 10³ mm³)·mm⁵ = 10⁻³ kg·mm² = 10⁻⁹ kg·m².
  const double k = rho * 1e-9;
  Ixx = m(1, 1) * k;
  Ixy = m(1, 2) * k;
  Ixz = m(1, 3) * k;
  Iyy = m(2, 2) * k;
  Iyz = m(2, 3) * k;
  Izz = m(3, 3) * k;
}

void Shape::SetScale(const XYZ& direction, double ratio) {
  Guard(
      [&] {
        gp_GTrsf affinity;
        affinity.SetAffinity(gp_Ax1(gp_Pnt(0, 0, 0), ToDir(direction)), ratio);
        BRepBuilderAPI_GTransform tr(shape, affinity, Standard_False);
        if (!tr.IsDone()) return false;
        shape = tr.Shape();
        return true;
      },
      false);
}

}  // namespace shapegeo
