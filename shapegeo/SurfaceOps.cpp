// Operations of a surface on its first face: projection, local properties, and the nearest (or
// common) points with a curve or another surface.
#include "shapegeo/Guard.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepExtrema_ExtCF.hxx>
#include <BRepExtrema_ExtFF.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomInt_IntSS.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <tuple>

namespace shapegeo {

namespace {

constexpr double kSurfaceSnap = 0.001;

bool ProjectOnCurveEnds(const gp_Pnt& p, const Handle(Geom_Curve)& c, double& t) {
  const double first = c->FirstParameter(), last = c->LastParameter();
  if (p.Distance(c->Value(first)) < kSurfaceSnap) {
    t = first;
    return true;
  }
  if (p.Distance(c->Value(last)) < kSurfaceSnap) {
    t = last;
    return true;
  }
  GeomAPI_ProjectPointOnCurve proj(p, c, first, last);
  if (proj.NbPoints() == 0) return false;
  t = proj.LowerDistanceParameter();
  return true;
}

// A point on the face's surface as (u, v), preferring the boundary iso-curves of the surface.
bool ProjectOnFace(const gp_Pnt& p, const TopoDS_Face& face, double& u, double& v) {
  Handle(Geom_Surface) s = BRep_Tool::Surface(face);
  if (s.IsNull()) return false;
  double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
  s->Bounds(u1, u2, v1, v2);
  const struct {
    bool alongU;
    double at;
  } isos[] = {{true, u1}, {true, u2}, {false, v1}, {false, v2}};
  for (const auto& iso : isos) {
    if (std::abs(iso.at) >= Precision::Infinite()) continue;
    Handle(Geom_Curve) c = iso.alongU ? s->UIso(iso.at) : s->VIso(iso.at);
    if (c.IsNull()) continue;
    double t = 0;
    if (ProjectOnCurveEnds(p, c, t) && p.Distance(c->Value(t)) < kSurfaceSnap) {
      u = iso.alongU ? iso.at : t;
      v = iso.alongU ? t : iso.at;
      return true;
    }
  }
  GeomAPI_ProjectPointOnSurf proj(p, s);
  if (proj.NbPoints() == 0) return false;
  proj.LowerDistanceParameters(u, v);
  return true;
}

bool SurfacePoint(const TopoDS_Face& face, double u, double v, gp_Pnt& p) {
  Handle(Geom_Surface) s = BRep_Tool::Surface(face);
  if (s.IsNull()) return false;
  p = s->Value(u, v);
  return true;
}

gp_Pnt CurveCentroid(const Handle(Geom_Curve)& c, double first, double last) {
  gp_XYZ sum(0, 0, 0);
  for (int i = 0; i < 20; ++i) sum += c->Value(first + i * (last - first) / 19.0).XYZ();
  return gp_Pnt(sum / 20.0);
}

bool FaceIntersectionPoint(const TopoDS_Face& f1, const TopoDS_Face& f2, double& uA, double& vA, double& uB,
                           double& vB) {
  Handle(Geom_Surface) s1 = BRep_Tool::Surface(f1), s2 = BRep_Tool::Surface(f2);
  if (s1.IsNull() || s2.IsNull()) return false;
  GeomInt_IntSS inter(s1, s2, Precision::Intersection());
  if (!inter.IsDone() || inter.NbLines() < 1) return false;
  gp_XYZ sum(0, 0, 0);
  const int n = inter.NbLines();
  for (int i = 1; i <= n; ++i) {
    Handle(Geom_Curve) line = inter.Line(i);
    if (line.IsNull()) continue;
    double first = line->FirstParameter(), last = line->LastParameter();
    // An unbounded intersection line is sampled over the stretch both faces span along it.
    if (Precision::IsInfinite(first) || Precision::IsInfinite(last)) {
      double lo = -Precision::Infinite(), hi = Precision::Infinite();
      for (const TopoDS_Face* f : {&f1, &f2}) {
        double t0 = Precision::Infinite(), t1 = -Precision::Infinite();
        for (TopExp_Explorer e(*f, TopAbs_VERTEX); e.More(); e.Next()) {
          GeomAPI_ProjectPointOnCurve proj(BRep_Tool::Pnt(TopoDS::Vertex(e.Current())), line);
          if (proj.NbPoints() == 0) continue;
          t0 = std::min(t0, proj.LowerDistanceParameter());
          t1 = std::max(t1, proj.LowerDistanceParameter());
        }
        if (t0 > t1) return false;
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
      }
      if (lo > hi) return false;
      first = lo;
      last = hi;
    }
    sum += CurveCentroid(line, first, last).XYZ();
  }
  const gp_Pnt centre(sum / n);
  return ProjectOnFace(centre, f1, uA, vA) && ProjectOnFace(centre, f2, uB, vB);
}

bool EdgeFaceIntersection(const TopoDS_Face& face, const TopoDS_Edge& edge, double& t, double& u, double& v) {
  IntCurvesFace_Intersector inter(face, Precision::Intersection());
  BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter(), last = curve.LastParameter();
  Handle(Adaptor3d_Curve) trimmed = curve.Trim(first, last, 1e-7);
  if (trimmed.IsNull()) return false;
  inter.Perform(trimmed, first, last);
  if (!inter.IsDone() || inter.NbPnt() < 1) return false;
  int lo = 1, hi = 1;
  for (int i = 2; i <= inter.NbPnt(); ++i) {
    if (inter.WParameter(i) < inter.WParameter(lo)) lo = i;
    if (inter.WParameter(i) > inter.WParameter(hi)) hi = i;
  }
  t = 0.5 * (inter.WParameter(lo) + inter.WParameter(hi));
  u = 0.5 * (inter.UParameter(lo) + inter.UParameter(hi));
  v = 0.5 * (inter.VParameter(lo) + inter.VParameter(hi));
  return true;
}

using Entry = std::tuple<double, double, double>;

// The middle of the entries with the smallest and largest first member (first occurrences).
Entry Middle(const std::vector<Entry>& list) {
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (std::get<0>(list[i]) < std::get<0>(list[lo])) lo = i;
    if (std::get<0>(list[i]) > std::get<0>(list[hi])) hi = i;
  }
  return {0.5 * (std::get<0>(list[lo]) + std::get<0>(list[hi])), 0.5 * (std::get<1>(list[lo]) + std::get<1>(list[hi])),
          0.5 * (std::get<2>(list[lo]) + std::get<2>(list[hi]))};
}

bool EdgeFaceNearest(const TopoDS_Face& face, const TopoDS_Edge& edge, double& t, double& u, double& v) {
  if (EdgeFaceIntersection(face, edge, t, u, v)) return true;
  double best = Precision::Infinite();
  std::vector<Entry> coincident;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& f = TopoDS::Edge(e.Current());
    double t1 = 0, t2 = 0, uu = 0, vv = 0;
    unsigned count = 0;
    gp_Pnt p1, p2;
    if (!Curve::ExtremaCurve(edge, f, t1, t2, count) || !PointOnEdge(edge, t1, p1) || !PointOnEdge(f, t2, p2) ||
        !ProjectOnFace(p2, face, uu, vv))
      return false;
    const double d = p1.Distance(p2);
    if (d < best) {
      best = d;
      t = t1, u = uu, v = vv;
    }
    if (d < Precision::Confusion()) coincident.emplace_back(t1, uu, vv);
  }
  BRepExtrema_ExtCF ext(edge, face);
  if (!ext.IsDone()) return false;
  if (!ext.IsParallel()) {
    for (int j = 1; j <= ext.NbExt(); ++j) {
      const double d = std::sqrt(ext.SquareDistance(j));
      double uu = 0, vv = 0;
      ext.ParameterOnFace(j, uu, vv);
      if (d < best) {
        best = d;
        t = ext.ParameterOnEdge(j), u = uu, v = vv;
      }
      if (d < Precision::Confusion()) coincident.emplace_back(ext.ParameterOnEdge(j), uu, vv);
    }
  }
  if (coincident.size() > 1) std::tie(t, u, v) = Middle(coincident);
  return true;
}

bool FaceFaceNearest(const TopoDS_Face& f1, const TopoDS_Face& f2, double& uA, double& vA, double& uB, double& vB) {
  if (FaceIntersectionPoint(f1, f2, uA, vA, uB, vB)) return true;
  double best = Precision::Infinite();
  std::vector<gp_Pnt2d> l1, l2;
  auto offer = [&](const gp_Pnt& p1, const gp_Pnt& p2, double a, double b, double c, double d) {
    const double dist = p1.Distance(p2);
    if (dist < best) {
      best = dist;
      uA = a, vA = b, uB = c, vB = d;
    }
    if (dist < Precision::Confusion()) {
      l1.emplace_back(a, b);
      l2.emplace_back(c, d);
    }
  };
  for (TopExp_Explorer e(f1, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    double t = 0, ub = 0, vb = 0, ua = 0, va = 0;
    gp_Pnt p1, p2;
    if (!EdgeFaceNearest(f2, edge, t, ub, vb) || !PointOnEdge(edge, t, p1) || !SurfacePoint(f2, ub, vb, p2) ||
        !ProjectOnFace(p1, f1, ua, va))
      return false;
    offer(p1, p2, ua, va, ub, vb);
  }
  for (TopExp_Explorer e(f2, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    double t = 0, ub = 0, vb = 0, ua = 0, va = 0;
    gp_Pnt p1, p2;
    if (!EdgeFaceNearest(f1, edge, t, ua, va) || !PointOnEdge(edge, t, p2) || !SurfacePoint(f1, ua, va, p1) ||
        !ProjectOnFace(p2, f2, ub, vb))
      return false;
    offer(p1, p2, ua, va, ub, vb);
  }
  BRepExtrema_ExtFF ext(f1, f2);
  if (!ext.IsDone()) return false;
  if (!ext.IsParallel()) {
    for (int j = 1; j <= ext.NbExt(); ++j) {
      const double d = std::sqrt(ext.SquareDistance(j));
      double a = 0, b = 0, c = 0, dd = 0;
      ext.ParameterOnFace1(j, a, b);
      ext.ParameterOnFace2(j, c, dd);
      if (d < best) {
        best = d;
        uA = a, vA = b, uB = c, vB = dd;
      }
      if (d < Precision::Confusion()) {
        l1.emplace_back(a, b);
        l2.emplace_back(c, dd);
      }
    }
  }
  if (l1.size() > 1) {
    std::size_t bi = 0, bj = 1;
    double far = -1.0;
    for (std::size_t i = 0; i < l1.size(); ++i) {
      for (std::size_t j = i + 1; j < l1.size(); ++j) {
        gp_Pnt pi, pj;
        if (!SurfacePoint(f1, l1[i].X(), l1[i].Y(), pi) || !SurfacePoint(f1, l1[j].X(), l1[j].Y(), pj)) return false;
        if (pi.Distance(pj) > far) {
          far = pi.Distance(pj);
          bi = i, bj = j;
        }
      }
    }
    uA = 0.5 * (l1[bi].X() + l1[bj].X());
    vA = 0.5 * (l1[bi].Y() + l1[bj].Y());
    uB = 0.5 * (l2[bi].X() + l2[bj].X());
    vB = 0.5 * (l2[bi].Y() + l2[bj].Y());
  }
  return true;
}

}  // namespace

BaseGeometry::Geometry* Surface::Copy(const Transform& t) const {
  auto* c = new Surface(*this);
  c->SetTransform(t);
  return c;
}

TopoDS_Face Surface::FirstFace() const {
  if (shape.IsNull()) return TopoDS_Face();
  TopExp_Explorer ex(shape, TopAbs_FACE);
  return ex.More() ? TopoDS::Face(ex.Current()) : TopoDS_Face();
}

bool Surface::ProjectPoint(XYZ& point, double& u, double& v, bool& flag1, bool& flag2, bool& flag3, bool& flag4) {
  flag1 = flag2 = flag3 = flag4 = false;
  return Guard(
      [&] {
        currentFace = FirstFace();
        return !currentFace.IsNull() && ProjectOnFace(ToPnt(point), currentFace, u, v);
      },
      false);
}

bool Surface::GetParameters(double u, double v, double resolution, XYZ& point, XYZ& normal, XYZ& minDirection,
                            XYZ& maxDirection, double& minCurvature, double& maxCurvature) {
  return Guard(
      [&] {
        if (currentFace.IsNull()) currentFace = FirstFace();
        if (currentFace.IsNull()) return false;
        Handle(Geom_Surface) s = BRep_Tool::Surface(currentFace);
        if (s.IsNull()) return false;
        GeomLProp_SLProps props(s, u, v, 2, resolution);
        point = ToXYZ(props.Value());
        if (!props.IsNormalDefined()) return false;
        normal = ToXYZ(gp_Vec(props.Normal()));
        minCurvature = props.MinCurvature();
        maxCurvature = props.MaxCurvature();
        gp_Dir maxD, minD;
        props.CurvatureDirections(maxD, minD);
        maxDirection = ToXYZ(gp_Vec(maxD));
        minDirection = ToXYZ(gp_Vec(minD));
        return true;
      },
      false);
}

bool Surface::ExtremaCurve(BaseGeometry::Curve* curve, double& t, double& u, double& v, unsigned& count) {
  count = 0;
  return Guard(
      [&] {
        currentFace = FirstFace();
        auto* c = dynamic_cast<shapegeo::Curve*>(curve);
        if (currentFace.IsNull() || !c || c->wire.IsNull()) return false;
        const TopoDS_Edge edge = c->FirstEdge();
        if (edge.IsNull()) return false;
        return EdgeFaceNearest(currentFace, edge, t, u, v);
      },
      false);
}

bool Surface::ExtremaSurface(BaseGeometry::Geometry* other, double& uA, double& vA, double& uB, double& vB,
                             unsigned& count) {
  count = 0;
  return Guard(
      [&] {
        currentFace = FirstFace();
        auto* o = dynamic_cast<shapegeo::Surface*>(other);
        if (currentFace.IsNull() || !o) return false;
        const TopoDS_Face f2 = o->FirstFace();
        if (f2.IsNull()) return false;
        return FaceFaceNearest(currentFace, f2, uA, vA, uB, vB);
      },
      false);
}

}  // namespace shapegeo
