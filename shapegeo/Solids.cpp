// Solid construction: primitives, copies, Booleans, mirror, prism, revolution and pyramid.
#include "shapegeo/Guard.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepOffsetAPI_NormalProjection.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GC_MakeLine.hxx>
#include <GeomAPI_IntCS.hxx>
#include <Precision.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

namespace BaseGeometry {

using shapegeo::Guard;
using shapegeo::ToDir;
using shapegeo::ToPnt;
using shapegeo::ToTransform;
using shapegeo::ToTrsf;
using shapegeo::WireFromEdges;

namespace {

shapegeo::Shape* AsShape(Geometry* g) {
  return g && g->GetType() == kShape ? static_cast<shapegeo::Shape*>(g) : nullptr;
}
shapegeo::Curve* AsCurve(Geometry* g) {
  return g && g->GetType() == kCurve ? static_cast<shapegeo::Curve*>(g) : nullptr;
}
Geometry* NewShape(const TopoDS_Shape& s) { return s.IsNull() ? nullptr : new shapegeo::Shape(s); }

// The wire projected along the plane's normal onto the (infinite) plane; null when not done.
TopoDS_Wire ProjectOnPlane(const TopoDS_Wire& w, const gp_Pln& plane) {
  BRepOffsetAPI_NormalProjection proj(BRepBuilderAPI_MakeFace(plane).Face());
  proj.Add(w);
  proj.Build();
  if (!proj.IsDone() || proj.Shape().IsNull()) return TopoDS_Wire();
  return WireFromEdges(proj.Shape());
}

TopoDS_Shape Loft(const TopoDS_Shape* vertex, const TopoDS_Wire& w1, const TopoDS_Wire* w2) {
  BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
  if (vertex) loft.AddVertex(TopoDS::Vertex(*vertex));
  loft.AddWire(w1);
  if (w2) loft.AddWire(*w2);
  loft.Build();
  if (!loft.IsDone()) return TopoDS_Shape();
  return loft.Shape();
}

int Sign(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The primitive solids made last on this thread, by kind and sizes. Projects repeat the same part many
// times (a chain of equal links), and a primitive about the origin is the same shape each time: it is
// made once and shared, each copy placing it by its own location.
enum class Primitive { kBox, kCylinder, kSphere };
template <class Make>
Geometry* SharedPrimitive(Primitive kind, double a, double b, double c, Make make) {
  struct Made {
    Primitive kind;
    double a, b, c;
    TopoDS_Shape shape;
  };
  thread_local Made last{Primitive::kBox, -1.0, -1.0, -1.0, TopoDS_Shape()};
  if (last.shape.IsNull() || last.kind != kind || last.a != a || last.b != b || last.c != c) {
    TopoDS_Shape shape = make();
    if (shape.IsNull()) return nullptr;
    last = Made{kind, a, b, c, shape};
  }
  return NewShape(last.shape);
}

}  // namespace

Geometry* MakeGeomBox(const double& dx, const double& dy, const double& dz) {
  return Guard(
      [&]() -> Geometry* {
        return SharedPrimitive(Primitive::kBox, dx, dy, dz, [&] {
          gp_Ax2 axes(gp_Pnt(-dx / 2, -dy / 2, -dz / 2), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
          return BRepPrimAPI_MakeBox(axes, dx, dy, dz).Shape();
        });
      },
      static_cast<Geometry*>(nullptr));
}

Geometry* MakeGeomCylinder(const double& radius, const double& height) {
  // The kernel would build a degenerate shape of no volume on a zero radius.
  if (!(radius > Precision::Confusion())) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        return SharedPrimitive(Primitive::kCylinder, radius, height, 0.0,
                               [&] { return BRepPrimAPI_MakeCylinder(radius, height).Shape(); });
      },
               static_cast<Geometry*>(nullptr));
}

Geometry* MakeGeomSphere(const double& radius) {
  if (!(radius > Precision::Confusion())) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        return SharedPrimitive(Primitive::kSphere, radius, 0.0, 0.0,
                               [&] { return BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), radius).Shape(); });
      },
               static_cast<Geometry*>(nullptr));
}

Geometry* MakeGeomShape(Geometry* g) {
  auto* s = AsShape(g);
  return s ? new shapegeo::Shape(*s) : nullptr;
}

Geometry* MakeGeomShape(void* p) {
  return p ? new shapegeo::Shape(*static_cast<TopoDS_Shape*>(p)) : nullptr;
}

Geometry* MakeCutShape(Geometry* a, Geometry* b) {
  auto* sa = AsShape(a);
  auto* sb = AsShape(b);
  if (!sa || !sb || sa->shape.IsNull() || sb->shape.IsNull()) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        BRepAlgoAPI_Cut cut(sa->shape, sb->shape);
        if (!cut.IsDone() || cut.HasErrors()) return nullptr;
        return NewShape(cut.Shape());
      },
      static_cast<Geometry*>(nullptr));
}

Geometry* MakeCommonShape(Geometry* a, Geometry* b) {
  auto* sa = AsShape(a);
  auto* sb = AsShape(b);
  if (!sa || !sb || sa->shape.IsNull() || sb->shape.IsNull()) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        BRepAlgoAPI_Common common(sa->shape, sb->shape);
        if (!common.IsDone() || common.HasErrors()) return nullptr;
        const TopoDS_Shape& r = common.Shape();
        if (r.IsNull()) return nullptr;
        if (r.ShapeType() == TopAbs_COMPOUND && !TopExp_Explorer(r, TopAbs_FACE).More()) return nullptr;
        return NewShape(r);
      },
      static_cast<Geometry*>(nullptr));
}

Transform MakeMirrorTransform(XYZ& point, XYZ& normal) {
  return Guard(
      [&] {
        gp_Trsf m;
        m.SetMirror(gp_Ax2(ToPnt(point), ToDir(normal)));
        return ToTransform(m);
      },
      Transform());
}

Geometry* MakeMirrorShape(Geometry* g, Transform& t, XYZ& point, XYZ& normal) {
  auto* s = AsShape(g);
  if (!s) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        gp_Trsf m;
        m.SetMirror(gp_Ax2(ToPnt(point), ToDir(normal)));
        m.Multiply(ToTrsf(t));
        m.Multiply(ToTrsf(s->GetTransform()));
        auto* r = new shapegeo::Shape(*s);
        r->SetTransform(ToTransform(m));
        return r;
      },
      static_cast<Geometry*>(nullptr));
}

Geometry* MakeGeomPrism(Geometry* profile, const XYZ& vec) {
  auto* c = AsCurve(profile);
  if (!c) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        const gp_Dir n = ToDir(vec);
        const TopoDS_Wire w0 = ProjectOnPlane(c->wire, gp_Pln(gp_Pnt(0, 0, 0), n));
        if (w0.IsNull()) return nullptr;
        const TopoDS_Wire w1 = ProjectOnPlane(c->wire, gp_Pln(ToPnt(vec), n));
        if (w1.IsNull()) return nullptr;
        return NewShape(Loft(nullptr, w0, &w1));
      },
      static_cast<Geometry*>(nullptr));
}

Geometry* MakeGeomRevolve(Geometry* profile, const XYZ& axis, const double& angle) {
  auto* c = AsCurve(profile);
  if (!c) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        const gp_Dir a = ToDir(axis);
        // A placed profile is first copied into place: the projection below loses a wire's location.
        TopoDS_Wire profileWire = c->wire;
        if (!profileWire.Location().IsIdentity()) {
          const TopoDS_Shape placed =
              BRepBuilderAPI_Transform(profileWire.Located(TopLoc_Location()), profileWire.Location().Transformation(), Standard_True)
                  .Shape();
          if (placed.ShapeType() != TopAbs_WIRE) return nullptr;
          profileWire = TopoDS::Wire(placed);
        }
        gp_Vec g(shapegeo::ProfileMeanPoint(profileWire).XYZ());
        // The plane that holds the axis line and the profile's mean point.
        const gp_Pln q(gp_Pnt(g.XYZ()), gp_Dir(g.Crossed(gp_Vec(a))));
        BRepOffsetAPI_NormalProjection proj(BRepBuilderAPI_MakeFace(q).Face());
        proj.Add(profileWire);
        proj.Build();
        if (!proj.IsDone() || proj.Shape().IsNull()) return nullptr;
        // The profile is turned about the axis so that its mean point comes to the +Y side.
        g.SetX(0.0);
        const double phi = g.AngleWithRef(gp_Vec(0, 1, 0), gp_Vec(a));
        gp_Trsf rot;
        rot.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), a), phi);
        const TopoDS_Shape turned = BRepBuilderAPI_Transform(proj.Shape(), rot, Standard_False).Shape();
        TopoDS_Wire w = WireFromEdges(turned);
        if (w.IsNull()) {
          if (turned.ShapeType() != TopAbs_WIRE) return nullptr;
          w = TopoDS::Wire(turned);
        }
        BRepBuilderAPI_MakeFace face(w, Standard_False);
        if (!face.IsDone()) return nullptr;
        BRepPrimAPI_MakeRevol revol(face.Face(), gp_Ax1(gp_Pnt(0, 0, 0), a), angle, Standard_False);
        if (!revol.IsDone()) return nullptr;
        return NewShape(revol.Shape());
      },
      static_cast<Geometry*>(nullptr));
}

Geometry* MakeGeomPyramid(Geometry* base, std::vector<int>& counts, bool truncated, XYZ& apex, XYZ& basePoint,
                          XYZ& cutPoint, XYZ& normal) {
  auto* c = AsCurve(base);
  if (!c) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        XYZ b = basePoint, cut = cutPoint;
        if (Sign(apex.Z()) != Sign(cutPoint.Z())) std::swap(b, cut);
        XYZ n = normal.Length() < 1e-9 ? apex - b : XYZ(normal);
        n.Normalize();
        Handle(Geom_Plane) plane = new Geom_Plane(gp_Pln(ToPnt(b), ToDir(n)));

        std::vector<XYZ> points;
        c->Tesselate(counts, points, true);
        if (points.empty()) return nullptr;
        // Central projection of the base from the apex onto the base plane.
        std::vector<XYZ> projected;
        projected.reserve(points.size());
        for (const XYZ& p : points) {
          GC_MakeLine line(ToPnt(apex), ToPnt(p));
          if (!line.IsDone()) throw Standard_ConstructionError("Projection");
          GeomAPI_IntCS inter(line.Value(), plane);
          if (!inter.IsDone() || inter.NbPoints() != 1 || inter.NbSegments() != 0)
            throw Standard_ConstructionError("Projection");
          projected.push_back(shapegeo::ToXYZ(inter.Point(1)));
        }
        std::unique_ptr<Geometry> poly(MakeGeomPolyline(projected.data(), static_cast<int>(projected.size())));
        if (!poly) return nullptr;
        const TopoDS_Wire& baseWire = static_cast<shapegeo::Curve*>(poly.get())->wire;
        const TopoDS_Shape tip = BRepBuilderAPI_MakeVertex(ToPnt(apex)).Shape();
        const TopoDS_Shape pyramid = Loft(&tip, baseWire, nullptr);
        if (pyramid.IsNull()) return nullptr;
        if (!truncated) return NewShape(pyramid);

        BRepAlgoAPI_Section section(pyramid, gp_Pln(ToPnt(cut), ToDir(n)), Standard_True);
        if (!section.IsDone() || section.Shape().IsNull()) return nullptr;
        const TopoDS_Wire top = WireFromEdges(section.Shape());
        if (top.IsNull()) return nullptr;
        return NewShape(Loft(nullptr, baseWire, &top));
      },
      static_cast<Geometry*>(nullptr));
}

}  // namespace BaseGeometry
