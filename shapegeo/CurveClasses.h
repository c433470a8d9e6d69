// Two curve classes of the geometry library that plug into the kernel's curve hierarchy: a conical
// helix and a planar curve whose points and derivatives come from the program's call-backs.
#pragma once

#include "shapegeo/shapegeo.h"

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

namespace shapegeo {

// A conical helix in its own frame: axis Z from the origin, starting on the X axis, `turns` turns
// over the parameter range [0, 2π·turns], radius r1 at the start and r2 at the end, height |P1P2|.
// The frame follows every kernel transformation and a reversed helix runs the other way along the
// same points, so a placed or reversed edge on it evaluates where it stands.
class SHAPEGEO_API Geom_Helix : public Geom_Curve {
 public:
  Geom_Helix(const gp_Pnt& p1, double r1, const gp_Pnt& p2, double r2, int turns);

  void Reverse() override { reversed = !reversed; }
  Standard_Real ReversedParameter(const Standard_Real u) const override { return T - u; }
  Standard_Real FirstParameter() const override { return 0.0; }
  Standard_Real LastParameter() const override { return T; }
  Standard_Boolean IsClosed() const override { return Standard_False; }
  Standard_Boolean IsPeriodic() const override { return Standard_False; }
  GeomAbs_Shape Continuity() const override { return GeomAbs_CN; }
  Standard_Boolean IsCN(const Standard_Integer) const override { return Standard_True; }
  void D0(const Standard_Real u, gp_Pnt& p) const override;
  void D1(const Standard_Real u, gp_Pnt& p, gp_Vec& v1) const override;
  void D2(const Standard_Real u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2) const override;
  void D3(const Standard_Real u, gp_Pnt& p, gp_Vec& v1, gp_Vec& v2, gp_Vec& v3) const override;
  gp_Vec DN(const Standard_Real u, const Standard_Integer n) const override;
  void Transform(const gp_Trsf& t) override { frame.PreMultiply(t); }
  Handle(Geom_Geometry) Copy() const override;

  double Height() const { return L; }

  DEFINE_STANDARD_RTTIEXT(Geom_Helix, Geom_Curve)

 private:
  // The n-th derivative (n = 0: the point) in the helix's own frame at parameter w.
  gp_XYZ Local(double w, int n) const;
  gp_Pnt PointAt(double u) const;
  gp_Vec DerivativeAt(double u, int n) const;

  gp_Pnt P1, P2;
  double r1, r2;
  int turns;
  double L;
  double T;
  gp_Trsf frame;
  bool reversed = false;
};

// A curve in the parameter plane whose point and first three derivatives come from call-backs with
// the program's data. Evaluation without data or call-back throws BaseDraw3D::Exception code 4; a
// failing call-back code 5 (point), 6, 7 or 8 (first, second, third derivative).
class SHAPEGEO_API Geom2d_FunctionCurve : public Geom2d_Curve {
 public:
  // The continuity code: 0 → C0, 1 → C1, 2 → C2, 3 → C3, anything else → CN.
  Geom2d_FunctionCurve(double t0, double t1, int code);

  void* data = nullptr;
  BaseGeometry::ValueCallback valueCallback = nullptr;
  BaseGeometry::PointCallback pointCallback = nullptr;
  BaseGeometry::PointCallback d1Callback = nullptr;
  BaseGeometry::PointCallback d2Callback = nullptr;
  BaseGeometry::PointCallback d3Callback = nullptr;
  BaseGeometry::AuxCallback auxCallback = nullptr;

  void Reverse() override {}
  Standard_Real ReversedParameter(const Standard_Real t) const override { return t1 - t; }
  Standard_Real FirstParameter() const override { return t0; }
  Standard_Real LastParameter() const override { return t1; }
  Standard_Boolean IsClosed() const override { return Standard_False; }
  Standard_Boolean IsPeriodic() const override { return Standard_False; }
  GeomAbs_Shape Continuity() const override { return continuity; }
  Standard_Boolean IsCN(const Standard_Integer n) const override;
  void D0(const Standard_Real t, gp_Pnt2d& p) const override;
  void D1(const Standard_Real t, gp_Pnt2d& p, gp_Vec2d& v1) const override;
  void D2(const Standard_Real t, gp_Pnt2d& p, gp_Vec2d& v1, gp_Vec2d& v2) const override;
  void D3(const Standard_Real t, gp_Pnt2d& p, gp_Vec2d& v1, gp_Vec2d& v2, gp_Vec2d& v3) const override;
  gp_Vec2d DN(const Standard_Real t, const Standard_Integer n) const override;
  void Transform(const gp_Trsf2d&) override {}
  Handle(Geom2d_Geometry) Copy() const override;

  DEFINE_STANDARD_RTTIEXT(Geom2d_FunctionCurve, Geom2d_Curve)

 private:
  gp_Vec2d Call(BaseGeometry::PointCallback cb, double t, int failure) const;

  double t0, t1;
  GeomAbs_Shape continuity;
};

}  // namespace shapegeo
