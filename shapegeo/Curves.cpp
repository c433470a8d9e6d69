// Curve construction: polylines, arcs, circles, helices, call-back curves, kernel curves, compound
// lines, closing a profile and its end points.
#include "shapegeo/CurveClasses.h"
#include "shapegeo/Guard.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeCircle.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>

namespace BaseGeometry {

using shapegeo::Guard;
using shapegeo::ToDir;
using shapegeo::ToPnt;

namespace {

constexpr double kGap = 1e-7;
Geometry* const kNone = nullptr;

// One edge on the whole curve, in a wire, in a new curve object.
Geometry* CurveOn(const Handle(Geom_Curve)& c) {
  BRepBuilderAPI_MakeEdge edge(c);
  if (!edge.IsDone()) return nullptr;
  BRepBuilderAPI_MakeWire wire(edge.Edge());
  if (!wire.IsDone()) return nullptr;
  return new shapegeo::Curve(wire.Wire());
}

// The wire of a profile: a curve, or a shape that holds a wire; null for other kinds.
bool ProfileWire(Geometry* g, TopoDS_Wire& w) {
  if (!g) return false;
  if (g->GetType() == kCurve) {
    w = static_cast<shapegeo::Curve*>(g)->wire;
    return true;
  }
  if (g->GetType() == kShape) {
    const TopoDS_Shape& s = static_cast<shapegeo::Shape*>(g)->shape;
    if (s.IsNull() || s.ShapeType() != TopAbs_WIRE) return false;
    w = TopoDS::Wire(s);
    return true;
  }
  return false;
}

}  // namespace

Geometry* MakeGeomPolyline(XYZ* points, int n) {
  if (!points || n < 2) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        BRepBuilderAPI_MakeWire mw;
        for (int i = 0; i + 1 < n; ++i) {
          const gp_Pnt a = ToPnt(points[i]), b = ToPnt(points[i + 1]);
          if (a.Distance(b) > kGap) mw.Add(BRepBuilderAPI_MakeEdge(a, b).Edge());
        }
        if (!mw.IsDone() || mw.Wire().IsNull()) return nullptr;
        return new shapegeo::Curve(mw.Wire());
      },
      kNone);
}

Geometry* MakeGeomArc(XYZ& start, XYZ& end, XYZ& through) {
  return Guard(
      [&]() -> Geometry* {
        GC_MakeArcOfCircle arc(ToPnt(start), ToPnt(through), ToPnt(end));
        if (!arc.IsDone()) return nullptr;
        return CurveOn(arc.Value());
      },
      kNone);
}

Geometry* MakeGeomArc(XYZ& centre, XYZ& normal, double radius, XYZ& start, double angle) {
  if (!(radius > Precision::Confusion())) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        const gp_Circ circle(gp_Ax2(ToPnt(centre), ToDir(normal)), radius);
        GC_MakeArcOfCircle arc(circle, ToPnt(start), angle, Standard_True);
        if (!arc.IsDone()) return nullptr;
        BRepBuilderAPI_MakeEdge edge(arc.Value());
        if (!edge.IsDone()) return nullptr;
        BRepBuilderAPI_MakeWire wire(edge.Edge());
        if (!wire.IsDone()) return nullptr;
        // A shape that holds the wire, not a curve.
        return new shapegeo::Shape(wire.Wire());
      },
      kNone);
}

Geometry* MakeGeomCircle(XYZ& centre, XYZ& normal, double radius) {
  // The kernel accepts a circle of no radius; no line is made on it.
  if (!(radius > Precision::Confusion())) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        GC_MakeCircle circle(ToPnt(centre), ToDir(normal), radius);
        if (!circle.IsDone()) return nullptr;
        return CurveOn(circle.Value());
      },
      kNone);
}

Geometry* MakeGeomHelix(XYZ& p1, double r1, XYZ& p2, double r2, int turns) {
  if (turns <= 0) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        Handle(shapegeo::Geom_Helix) h = new shapegeo::Geom_Helix(ToPnt(p1), r1, ToPnt(p2), r2, turns);
        return CurveOn(h);
      },
      kNone);
}

Geometry* MakeGeomFunctionCurve(double t0, double t1, int continuity, void* data, ValueCallback value,
                                PointCallback point, PointCallback d1, PointCallback d2, PointCallback d3,
                                AuxCallback aux) {
  return Guard(
      [&]() -> Geometry* {
        Handle(shapegeo::Geom2d_FunctionCurve) c = new shapegeo::Geom2d_FunctionCurve(t0, t1, continuity);
        c->data = data;
        c->valueCallback = value;
        c->pointCallback = point;
        c->d1Callback = d1;
        c->d2Callback = d2;
        c->d3Callback = d3;
        c->auxCallback = aux;
        // The curve's values (a, b) are the model's x and y at z = 0.
        Handle(Geom_Plane) plane = new Geom_Plane(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)));
        BRepBuilderAPI_MakeEdge edge(c, plane, c->FirstParameter(), c->LastParameter());
        if (!edge.IsDone()) return nullptr;
        BRepBuilderAPI_MakeWire wire(edge.Edge());
        if (!wire.IsDone()) return nullptr;
        return new shapegeo::Curve(wire.Wire());
      },
      kNone);
}

Geometry* MakeGeomCurve(Geometry* g) {
  if (!g || g->GetType() != kCurve) return nullptr;
  return new shapegeo::Curve(*static_cast<shapegeo::Curve*>(g));
}

Geometry* MakeGeomCurve(void* curve) {
  if (!curve) return nullptr;
  return Guard([&]() -> Geometry* { return CurveOn(Handle(Geom_Curve)(static_cast<Geom_Curve*>(curve))); }, kNone);
}

Geometry* MakeGeomCurve(void* curve, Transform& t) {
  Geometry* c = MakeGeomCurve(curve);
  if (c) c->SetTransform(t);
  return c;
}

Geometry* MakeGeomCompoundLine(const std::list<Geometry*>& parts) {
  return Guard(
      [&]() -> Geometry* {
        BRepBuilderAPI_MakeWire mw;
        for (Geometry* g : parts) {
          if (!g || g->GetType() != kCurve) continue;
          const TopoDS_Wire& w = static_cast<shapegeo::Curve*>(g)->wire;
          if (w.IsNull()) continue;
          if (mw.IsDone()) {
            gp_Pnt s0, e0, s1, e1;
            shapegeo::WireEndPoints(mw.Wire(), s0, e0);
            shapegeo::WireEndPoints(w, s1, e1);
            // A gap between the parts is bridged by a straight edge.
            if (e0.Distance(s1) > kGap) mw.Add(BRepBuilderAPI_MakeEdge(e0, s1).Edge());
          }
          mw.Add(w);
        }
        if (!mw.IsDone()) return nullptr;
        return new shapegeo::Curve(mw.Wire());
      },
      kNone);
}

Geometry* CloseWire(Geometry* profile) {
  TopoDS_Wire w;
  if (!ProfileWire(profile, w)) return nullptr;
  return Guard(
      [&]() -> Geometry* {
        gp_Pnt s, e;
        shapegeo::WireEndPoints(w, s, e);
        if (s.Distance(e) < kGap) return new shapegeo::Curve(w);
        BRepBuilderAPI_MakeWire mw(w);
        mw.Add(BRepBuilderAPI_MakeEdge(e, s).Edge());
        if (!mw.IsDone()) return nullptr;
        return new shapegeo::Curve(mw.Wire());
      },
      kNone);
}

bool GetCurveBounds(Geometry* profile, XYZ& first, XYZ& last) {
  TopoDS_Wire w;
  if (!ProfileWire(profile, w)) return false;
  return Guard(
      [&] {
        gp_Pnt s, e;
        shapegeo::WireEndPoints(w, s, e);
        first = shapegeo::ToXYZ(s);
        last = shapegeo::ToXYZ(e);
        return true;
      },
      false);
}

}  // namespace BaseGeometry
