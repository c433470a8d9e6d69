#include "shapegeo/CurveClasses.h"

#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>

#include <cmath>

namespace shapegeo {

IMPLEMENT_STANDARD_RTTIEXT(Geom_Helix, Geom_Curve)
IMPLEMENT_STANDARD_RTTIEXT(Geom2d_FunctionCurve, Geom2d_Curve)

Geom_Helix::Geom_Helix(const gp_Pnt& p1, double r1_, const gp_Pnt& p2, double r2_, int turns_)
    : P1(p1), P2(p2), r1(r1_), r2(r2_), turns(turns_), L(p1.Distance(p2)), T(2.0 * M_PI * turns_) {}

gp_XYZ Geom_Helix::Local(double w, int n) const {
  // r(w) = r1 - (r1 - r2) w / T; d^n/dw^n of r(w)·cos(w) is r·cos(s) + n·r'·sin(s) with s = w + nπ/2.
  const double r = r1 - (r1 - r2) * w / T;
  const double dr = (r2 - r1) / T;
  const double s = w + n * M_PI / 2.0;
  const double x = r * std::cos(s) + n * dr * std::sin(s);
  const double y = r * std::sin(s) - n * dr * std::cos(s);
  const double z = n == 0 ? w * L / T : (n == 1 ? L / T : 0.0);
  return gp_XYZ(x, y, z);
}

gp_Pnt Geom_Helix::PointAt(double u) const {
  gp_Pnt p(Local(reversed ? T - u : u, 0));
  p.Transform(frame);
  return p;
}

gp_Vec Geom_Helix::DerivativeAt(double u, int n) const {
  gp_Vec v(Local(reversed ? T - u : u, n));
  if (reversed && (n % 2)) v.Reverse();
  v.Transform(frame);
  return v;
}

void Geom_Helix::D0(const Standard_Real u, gp_Pnt& p) const { p = PointAt(u); }
void Geom_Helix::D1(const Standard_Real u, gp_Pnt& p, gp_Vec& v1) const {
  p = PointAt(u);
  v1 = DerivativeAt(u, 1);
}
void Geom_Helix::D2(const Standard_Real u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2) const {
  D1(u, p, v1);
  v2 = DerivativeAt(u, 2);
}
void Geom_Helix::D3(const Standard_Real u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2, gp_Vec& v3) const {
  D2(u, p, v1, v2);
  v3 = DerivativeAt(u, 3);
}
gp_Vec Geom_Helix::DN(const Standard_Real u, const Standard_Integer n) const {
  if (n <= 0) return gp_Vec(PointAt(u).XYZ());
  return DerivativeAt(u, n);
}

Handle(Geom_Geometry) Geom_Helix::Copy() const {
  Handle(Geom_Helix) c = new Geom_Helix(P1, r1, P2, r2, turns);
  c->frame = frame;
  c->reversed = reversed;
  return c;
}

namespace {
GeomAbs_Shape ShapeOfCode(int code) {
  switch (code) {
    case 0: return GeomAbs_C0;
    case 1: return GeomAbs_C1;
    case 2: return GeomAbs_C2;
    case 3: return GeomAbs_C3;
    default: return GeomAbs_CN;
  }
}
int CodeOfShape(GeomAbs_Shape s) {
  switch (s) {
    case GeomAbs_C0: return 0;
    case GeomAbs_C1: return 1;
    case GeomAbs_C2: return 2;
    case GeomAbs_C3: return 3;
    default: return 4;
  }
}
}  // namespace

Geom2d_FunctionCurve::Geom2d_FunctionCurve(double t0_, double t1_, int code)
    : t0(t0_), t1(t1_), continuity(ShapeOfCode(code)) {}

Standard_Boolean Geom2d_FunctionCurve::IsCN(const Standard_Integer n) const {
  if (n <= 0) return Standard_True;
  if (n == 1) return continuity >= GeomAbs_C1;
  if (n == 2) return continuity >= GeomAbs_C2;
  if (n == 3) return continuity >= GeomAbs_C3;
  return continuity == GeomAbs_CN;
}

gp_Vec2d Geom2d_FunctionCurve::Call(BaseGeometry::PointCallback cb, double t, int failure) const {
  if (!data || !cb) throw BaseDraw3D::Exception{4};
  double a = 0.0, b = 0.0;
  if (!cb(data, t, a, b)) throw BaseDraw3D::Exception{failure};
  return gp_Vec2d(a, b);
}

void Geom2d_FunctionCurve::D0(const Standard_Real t, gp_Pnt2d& p) const {
  p = gp_Pnt2d(Call(pointCallback, t, 5).XY());
}
void Geom2d_FunctionCurve::D1(const Standard_Real t, gp_Pnt2d& p, gp_Vec2d& v1) const {
  D0(t, p);
  v1 = continuity >= GeomAbs_C1 ? Call(d1Callback, t, 6) : gp_Vec2d(1, 0);
}
void Geom2d_FunctionCurve::D2(const Standard_Real t, gp_Pnt2d& p, gp_Vec2d& v1, gp_Vec2d& v2) const {
  D1(t, p, v1);
  v2 = continuity >= GeomAbs_C2 ? Call(d2Callback, t, 7) : gp_Vec2d(0, 0);
}
void Geom2d_FunctionCurve::D3(const Standard_Real t, gp_Pnt2d& p, gp_Vec2d& v1, gp_Vec2d& v2, gp_Vec2d& v3) const {
  D2(t, p, v1, v2);
  v3 = continuity >= GeomAbs_C3 ? Call(d3Callback, t, 8) : gp_Vec2d(0, 0);
}
gp_Vec2d Geom2d_FunctionCurve::DN(const Standard_Real t, const Standard_Integer n) const {
  gp_Pnt2d p;
  gp_Vec2d v1, v2, v3;
  switch (n) {
    case 0: D0(t, p); return gp_Vec2d(p.XY());
    case 1: D1(t, p, v1); return v1;
    case 2: D2(t, p, v1, v2); return v2;
    case 3: D3(t, p, v1, v2, v3); return v3;
    default: return gp_Vec2d(0, 0);
  }
}

Handle(Geom2d_Geometry) Geom2d_FunctionCurve::Copy() const {
  Handle(Geom2d_FunctionCurve) c = new Geom2d_FunctionCurve(t0, t1, CodeOfShape(continuity));
  c->data = data;
  c->valueCallback = valueCallback;
  c->pointCallback = pointCallback;
  c->d1Callback = d1Callback;
  c->d2Callback = d2Callback;
  c->d3Callback = d3Callback;
  c->auxCallback = auxCallback;
  return c;
}

}  // namespace shapegeo
