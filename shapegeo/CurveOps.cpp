// Operations of a curve: walks by arc length, sampling, length, projection, local frame, continuity
// and nearest points between edges. An edge is evaluated through its 3-D curve, or through its curve
// on a surface when it has none, with the edge's location applied in both cases.
#include "shapegeo/Guard.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepExtrema_ExtCC.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Line.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>

namespace shapegeo {

namespace {

constexpr double kSnap = 0.001;  // mm: a projected point this near an end is that end

bool Has3dCurve(const TopoDS_Edge& e) {
  TopLoc_Location loc;
  double f = 0, l = 0;
  return !BRep_Tool::Curve(e, loc, f, l).IsNull();
}

bool Has2dCurve(const TopoDS_Edge& e) {
  Handle(Geom2d_Curve) c;
  Handle(Geom_Surface) s;
  TopLoc_Location loc;
  double f = 0, l = 0;
  BRep_Tool::CurveOnSurface(e, c, s, loc, f, l);
  return !c.IsNull() && !s.IsNull();
}

// Among the end candidates and the extrema: chooses the pair nearer than the best so far and collects
// the coincident pairs.
struct PairSearch {
  double best = Precision::Infinite();
  bool any = false;
  double t1 = 0, t2 = 0;
  std::vector<std::pair<double, double>> coincident;

  void Offer(double a, double b, double d) {
    if (!any || d < best) {
      any = true;
      best = d;
      t1 = a;
      t2 = b;
    }
    if (d < Precision::Confusion()) coincident.emplace_back(a, b);
  }
};

// The four end candidates of two edges: each end of e2 projected onto e1, then each end of e1 onto e2.
bool EndCandidates(const TopoDS_Edge& e1, const TopoDS_Edge& e2, PairSearch& search) {
  double f1 = 0, l1 = 0, f2 = 0, l2 = 0;
  BRep_Tool::Range(e1, f1, l1);
  BRep_Tool::Range(e2, f2, l2);
  for (double t2 : {f2, l2}) {
    gp_Pnt p2, p1;
    double t1 = 0;
    if (!PointOnEdge(e2, t2, p2) || !ProjectOnEdge(p2, e1, t1) || !PointOnEdge(e1, t1, p1)) return false;
    search.Offer(t1, t2, p1.Distance(p2));
  }
  for (double t1 : {f1, l1}) {
    gp_Pnt p1, p2;
    double t2 = 0;
    if (!PointOnEdge(e1, t1, p1) || !ProjectOnEdge(p1, e2, t2) || !PointOnEdge(e2, t2, p2)) return false;
    search.Offer(t1, t2, p1.Distance(p2));
  }
  return true;
}

XYZ Unit(const gp_Vec& v) {
  const double m = v.Magnitude();
  return m > gp::Resolution() ? ToXYZ(gp_Vec(v / m)) : ToXYZ(v);
}

}  // namespace

bool HasEdgeCurve(const TopoDS_Edge& edge) { return !edge.IsNull() && (Has3dCurve(edge) || Has2dCurve(edge)); }

bool PointOnEdge(const TopoDS_Edge& edge, double t, gp_Pnt& p) {
  if (!HasEdgeCurve(edge)) return false;
  p = BRepAdaptor_Curve(edge).Value(t);
  return true;
}

bool ProjectOnEdge(const gp_Pnt& p, const TopoDS_Edge& edge, double& t) {
  double first = 0, last = 0;
  Handle(Geom_Curve) c = BRep_Tool::Curve(edge, first, last);
  if (!c.IsNull()) {
    const double d1 = p.Distance(c->Value(first)), d2 = p.Distance(c->Value(last));
    if (d1 < kSnap) {
      t = first;
    } else if (d2 < kSnap) {
      t = last;
    } else {
      GeomAPI_ProjectPointOnCurve proj(p, c, first, last);
      if (proj.NbPoints() > 0) {
        t = proj.LowerDistanceParameter();
        double d = p.Distance(c->Value(t));
        if (d > d1) t = first, d = d1;
        if (d > d2) t = last;
      } else {
        t = d2 > d1 ? first : last;
      }
    }
    return true;
  }
  Handle(Geom2d_Curve) c2;
  Handle(Geom_Surface) s;
  TopLoc_Location loc;
  BRep_Tool::CurveOnSurface(edge, c2, s, loc, first, last);
  if (c2.IsNull() || s.IsNull()) return false;
  GeomAPI_ProjectPointOnSurf onSurface(p.Transformed(loc.Transformation().Inverted()), s);
  double u = 0, v = 0;
  onSurface.LowerDistanceParameters(u, v);
  const gp_Pnt2d q(u, v);
  const double d1 = q.Distance(c2->Value(first)), d2 = q.Distance(c2->Value(last));
  if (d1 < kSnap) {
    t = first;
  } else if (d2 < kSnap) {
    t = last;
  } else {
    Geom2dAPI_ProjectPointOnCurve proj(q, c2, first, last);
    if (proj.NbPoints() > 0) {
      t = proj.LowerDistanceParameter();
      double d = q.Distance(c2->Value(t));
      if (d > d1) t = first, d = d1;
      if (d > d2) t = last;
    } else {
      t = d2 > d1 ? first : last;
    }
  }
  return true;
}

void Curve::SetTransform(const Transform& t) {
  TopoDS_Shape s = wire;
  Placement::Set(s, mirrored, t);
  wire = TopoDS::Wire(s);
  currentEdge.Nullify();
}

BaseGeometry::Geometry* Curve::Copy(const Transform& t) const {
  auto* c = new Curve(*this);
  c->SetTransform(t);
  return c;
}

TopoDS_Edge Curve::FirstEdge() const {
  if (wire.IsNull()) return TopoDS_Edge();
  BRepTools_WireExplorer ex(wire);
  return ex.More() ? ex.Current() : TopoDS_Edge();
}

TopoDS_Edge Curve::NextEdge() const {
  if (currentEdge.IsNull()) return FirstEdge();
  for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next()) {
    if (ex.Current().IsSame(currentEdge)) {
      ex.Next();
      return ex.More() ? ex.Current() : TopoDS_Edge();
    }
  }
  return TopoDS_Edge();
}

bool Curve::IsContinuity() const {
  return Guard(
      [&] {
        int edges = 0;
        for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next(), ++edges) {
          const TopoDS_Edge& e = ex.Current();
          double f = 0, l = 0;
          Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
          GeomAbs_Shape shape = GeomAbs_C0;
          if (!c.IsNull()) {
            shape = c->Continuity();
          } else {
            Handle(Geom2d_Curve) c2;
            Handle(Geom_Surface) s;
            TopLoc_Location loc;
            BRep_Tool::CurveOnSurface(e, c2, s, loc, f, l);
            if (c2.IsNull() || s.IsNull()) return false;
            shape = c2->Continuity();
          }
          if (shape < GeomAbs_C2) return false;
        }
        return edges == 1;
      },
      false);
}

bool Curve::ProjectPoint(XYZ& point, double& t, bool& atStart, bool& atEnd) {
  atStart = atEnd = false;
  return Guard(
      [&] {
        currentEdge = FirstEdge();
        if (currentEdge.IsNull() || !ProjectOnEdge(ToPnt(point), currentEdge, t)) return false;
        if (!BRep_Tool::IsClosed(currentEdge)) {
          double first = 0, last = 0;
          BRep_Tool::Range(currentEdge, first, last);
          atStart = t <= first || std::abs(t - first) < 0.01;
          atEnd = t >= last || std::abs(t - last) <= 0.01;
        }
        return true;
      },
      false);
}

bool Curve::GetParameters(double t, double resolution, XYZ& point, XYZ& tangent, XYZ& normal, XYZ& binormal,
                          double& curvature) {
  return Guard(
      [&] {
        if (currentEdge.IsNull()) currentEdge = FirstEdge();
        if (!HasEdgeCurve(currentEdge)) return false;
        double f = 0, l = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(currentEdge, f, l);
        if (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(c); !trimmed.IsNull()) c = trimmed->BasisCurve();
        if (auto line = Handle(Geom_Line)::DownCast(c); !line.IsNull()) {
          // A straight line has no normal of its own: one is chosen perpendicular to X (or to Y for
          // a line along X).
          const gp_Dir d = line->Position().Direction();
          point = ToXYZ(line->Value(t));
          tangent = ToXYZ(gp_Vec(d));
          const gp_Vec dv(d);
          gp_Vec n = d.IsParallel(gp_Dir(1, 0, 0), Precision::Angular()) ? dv.Crossed(gp_Vec(0, 1, 0))
                                                                          : dv.Crossed(gp_Vec(1, 0, 0));
          n.Normalize();
          normal = ToXYZ(n);
          binormal = ToXYZ(dv.Crossed(n).Normalized());
          curvature = 0.0;
          return true;
        }
        BRepAdaptor_Curve adaptor(currentEdge);
        BRepLProp_CLProps props(adaptor, t, 2, resolution);
        if (!props.IsTangentDefined()) return false;
        point = ToXYZ(props.Value());
        gp_Dir td;
        props.Tangent(td);
        tangent = ToXYZ(gp_Vec(td));
        gp_Dir nd;
        props.Normal(nd);
        normal = ToXYZ(gp_Vec(nd));
        binormal = Unit(props.D1().Crossed(props.D2()));
        curvature = props.Curvature();
        return true;
      },
      false);
}

bool Curve::ExtremaCurve(BaseGeometry::Curve* other, double& t1, double& t2, unsigned& count) {
  currentEdge = FirstEdge();
  if (currentEdge.IsNull()) return false;
  auto* o = dynamic_cast<Curve*>(other);
  if (!o || o->wire.IsNull()) return false;
  const TopoDS_Edge e2 = o->FirstEdge();
  if (e2.IsNull()) return false;
  return ExtremaCurve(currentEdge, e2, t1, t2, count);
}

bool Curve::ExtremaCurve(const TopoDS_Edge& e1, const TopoDS_Edge& e2, double& t1, double& t2, unsigned& count) {
  count = 0;
  return Guard(
      [&] {
        PairSearch search;
        if (!EndCandidates(e1, e2, search)) return false;
        BRepExtrema_ExtCC ext(e1, e2);
        if (!ext.IsDone()) return false;
        if (!ext.IsParallel()) {
          for (int j = 1; j <= ext.NbExt(); ++j) {
            const double d = std::sqrt(ext.SquareDistance(j));
            if (d < search.best) {
              search.best = d;
              search.t1 = ext.ParameterOnE1(j);
              search.t2 = ext.ParameterOnE2(j);
            }
            if (d < Precision::Confusion()) search.coincident.emplace_back(ext.ParameterOnE1(j), ext.ParameterOnE2(j));
          }
        }
        t1 = search.t1;
        t2 = search.t2;
        const auto& co = search.coincident;
        if (co.size() > 1) {
          // The middle of the coincident stretch.
          auto lo = co.begin(), hi = co.begin();
          for (auto it = co.begin(); it != co.end(); ++it) {
            if (it->first < lo->first) lo = it;
            if (it->first > hi->first) hi = it;
          }
          t1 = 0.5 * (lo->first + hi->first);
          t2 = 0.5 * (lo->second + hi->second);
        }
        count = static_cast<unsigned>(std::max<std::size_t>(co.size(), 1));
        return true;
      },
      false);
}

bool Curve::IntersectCurve(TopoDS_Edge& e1, TopoDS_Edge& e2, std::list<double>& params1,
                           std::list<double>& params2) {
  return Guard(
      [&] {
        PairSearch search;
        const bool ends = EndCandidates(e1, e2, search);
        for (const auto& [a, b] : search.coincident) {
          params1.push_back(a);
          params2.push_back(b);
        }
        if (!ends) return false;
        BRepExtrema_ExtCC ext(e1, e2);
        if (!ext.IsDone()) return false;
        if (!ext.IsParallel()) {
          for (int j = 1; j <= ext.NbExt(); ++j) {
            if (std::sqrt(ext.SquareDistance(j)) < Precision::Confusion()) {
              params1.push_back(ext.ParameterOnE1(j));
              params2.push_back(ext.ParameterOnE2(j));
            }
          }
        }
        return true;
      },
      false);
}

void Curve::Tesselate(std::vector<int>& counts, std::vector<XYZ>& points, bool useEdgeRange) {
  points.clear();
  Guard(
      [&] {
        std::size_t k = 0;
        for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next(), ++k) {
          if (k >= counts.size()) break;
          const TopoDS_Edge& e = ex.Current();
          const int n = counts[k];
          if (n < 1 || !HasEdgeCurve(e)) continue;
          double first = 0, last = 0;
          BRep_Tool::Range(e, first, last);
          if (!useEdgeRange) {
            double f = 0, l = 0;
            Handle(Geom_Curve) c = BRep_Tool::Curve(e, f, l);
            if (!c.IsNull()) {
              first = c->FirstParameter();
              last = c->LastParameter();
            } else {
              Handle(Geom2d_Curve) c2;
              Handle(Geom_Surface) s;
              TopLoc_Location loc;
              BRep_Tool::CurveOnSurface(e, c2, s, loc, f, l);
              first = c2->FirstParameter();
              last = c2->LastParameter();
            }
          }
          BRepAdaptor_Curve adaptor(e);
          for (int i = 0; i < n; ++i) {
            const double t = n == 1 ? first : first + i * (last - first) / (n - 1);
            points.push_back(ToXYZ(adaptor.Value(t)));
          }
        }
        return true;
      },
      false);
}

double Curve::Length() const {
  return Guard(
      [&] {
        double sum = 0.0;
        for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next()) {
          const TopoDS_Edge& e = ex.Current();
          if (!HasEdgeCurve(e)) continue;
          double f = 0, l = 0;
          BRep_Tool::Range(e, f, l);
          BRepAdaptor_Curve adaptor(e);
          sum += GCPnts_AbscissaPoint::Length(adaptor, f, l);
        }
        return sum;
      },
      0.0);
}

bool Curve::AbscissaPoint(double step, XYZ& point) {
  return Guard(
      [&] {
        if (currentEdge.IsNull()) {
          currentEdge = FirstEdge();
          if (currentEdge.IsNull()) return false;
          double f = 0, l = 0;
          BRep_Tool::Range(currentEdge, f, l);
          currentParameter = f;
          gp_Pnt p;
          if (!PointOnEdge(currentEdge, f, p)) return false;
          point = ToXYZ(p);
          return true;
        }
        return WalkOn(step, point);
      },
      false);
}

bool Curve::WalkOn(double step, XYZ& point) {
  if (!HasEdgeCurve(currentEdge)) return false;
  double first = 0, last = 0;
  BRep_Tool::Range(currentEdge, first, last);
  BRepAdaptor_Curve adaptor(currentEdge);
  const double toEnd = GCPnts_AbscissaPoint::Length(adaptor, currentParameter, last);
  if (step < toEnd - Precision::Confusion()) {
    GCPnts_AbscissaPoint ap(adaptor, step, currentParameter);
    if (!ap.IsDone()) return false;
    currentParameter = ap.Parameter();
    point = ToXYZ(adaptor.Value(currentParameter));
    return true;
  }
  // The step reaches or passes the end of the edge: the rest goes on along the next one.
  const double rest = std::max(0.0, step - toEnd);
  const TopoDS_Edge next = NextEdge();
  if (next.IsNull()) {
    point = ToXYZ(adaptor.Value(last));
    // A walk on 3-D curves is over and starts again; on a curve in the parameter plane it stays at
    // the end until cleared.
    if (Has3dCurve(currentEdge)) currentEdge.Nullify();
    return false;
  }
  currentEdge = next;
  double f = 0, l = 0;
  BRep_Tool::Range(currentEdge, f, l);
  currentParameter = f;
  return WalkOn(rest, point);
}

}  // namespace shapegeo
