// The helix and the call-back curve against their analytic forms.
#include "tests/shapegeo/GeoTestSupport.h"

#include "shapegeo/CurveClasses.h"
#include "shapegeo/ShapeGeoClasses.h"

#include <GeomAdaptor_Curve.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom_Line.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>

#include <cmath>
#include <random>

using namespace geotest;
using namespace BaseGeometry;
using shapegeo::Geom2d_FunctionCurve;
using shapegeo::Geom_Helix;

namespace {

void ExpectPnt(const gp_Pnt& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.X(), x, tol);
  EXPECT_NEAR(p.Y(), y, tol);
  EXPECT_NEAR(p.Z(), z, tol);
}

void ExpectVec(const gp_Vec& a, const gp_Vec& b, double tol) {
  EXPECT_NEAR(a.X(), b.X(), tol);
  EXPECT_NEAR(a.Y(), b.Y(), tol);
  EXPECT_NEAR(a.Z(), b.Z(), tol);
}

// Call-backs of y = x² / 1000 (millimetres), counting their calls.
struct Parabola {
  int d1Calls = 0;
  bool failPoint = false;
};
bool ParabolaPoint(void* d, double t, double& x, double& y) {
  if (static_cast<Parabola*>(d)->failPoint) return false;
  x = t;
  y = t * t / 1000;
  return true;
}
bool ParabolaD1(void* d, double t, double& x, double& y) {
  ++static_cast<Parabola*>(d)->d1Calls;
  x = 1;
  y = 2 * t / 1000;
  return true;
}
bool ParabolaD2(void*, double, double& x, double& y) {
  x = 0;
  y = 2.0 / 1000;
  return true;
}
bool Fails(void*, double, double&, double&) { return false; }

}  // namespace

TEST(ShapeGeoHelix, PointsAndLengthOfACylindricalHelix) {
  Handle(Geom_Helix) h = new Geom_Helix(gp_Pnt(0, 0, 0), 10, gp_Pnt(0, 0, 30), 10, 2);
  EXPECT_NEAR(h->LastParameter(), 4 * M_PI, 1e-15);
  EXPECT_EQ(h->FirstParameter(), 0.0);
  ExpectPnt(h->Value(0), 10, 0, 0);
  ExpectPnt(h->Value(4 * M_PI), 10, 0, 30);
  ExpectPnt(h->Value(M_PI), -10, 0, 7.5);
  GeomAdaptor_Curve adaptor(h);
  const double length = std::sqrt(std::pow(2 * M_PI * 10 * 2, 2) + 30 * 30);
  EXPECT_NEAR(GCPnts_AbscissaPoint::Length(adaptor), length, 1e-6);
  EXPECT_NEAR(length, 129.195, 1e-3);
  EXPECT_STREQ(h->DynamicType()->Name(), "Geom_Helix");
  EXPECT_TRUE(h->IsKind(STANDARD_TYPE(Geom_Curve)));
  EXPECT_TRUE(Handle(Geom_Line)::DownCast(Handle(Geom_Curve)(h)).IsNull());
  EXPECT_FALSE(Handle(Geom_Helix)::DownCast(Handle(Geom_Curve)(h)).IsNull());
  // A cone closing to a point: the end is on the axis at the full height.
  Handle(Geom_Helix) cone = new Geom_Helix(gp_Pnt(0, 0, 0), 10, gp_Pnt(0, 0, 40), 0, 1);
  ExpectPnt(cone->Value(2 * M_PI), 0, 0, 40);
}

TEST(ShapeGeoHelix, DerivativesMatchFiniteDifferences) {
  Handle(Geom_Helix) h = new Geom_Helix(gp_Pnt(0, 0, 0), 12, gp_Pnt(0, 0, 50), 4, 3);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u01(0.1, h->LastParameter() - 0.1);
  const double e = 1e-4;
  for (int i = 0; i < 10; ++i) {
    const double u = u01(rng);
    gp_Pnt p;
    gp_Vec d1, d2, d3;
    h->D3(u, p, d1, d2, d3);
    ExpectVec(h->DN(u, 1), d1, 1e-12);
    ExpectVec(h->DN(u, 2), d2, 1e-12);
    ExpectVec(h->DN(u, 3), d3, 1e-12);
    // Central differences of the next lower order.
    ExpectVec(gp_Vec(h->Value(u - e), h->Value(u + e)) / (2 * e), d1, 1e-6);
    ExpectVec((h->DN(u + e, 1) - h->DN(u - e, 1)) / (2 * e), d2, 1e-6);
    ExpectVec((h->DN(u + e, 2) - h->DN(u - e, 2)) / (2 * e), d3, 1e-6);
    ExpectVec(h->DN(u, 0), gp_Vec(p.XYZ()), 1e-12);
  }
}

TEST(ShapeGeoHelix, PlacedAndReversedHelicesEvaluateWhereTheyStand) {
  XYZ p1(0, 0, 0), p2(0, 0, 50), q1(100, 0, 0), q2(100, 0, 50);
  Geo a(MakeGeomHelix(p1, 10, p2, 10, 2));
  Geo b(MakeGeomHelix(q1, 10, q2, 10, 2));
  ASSERT_TRUE(a && b);
  std::vector<int> counts{9};
  std::vector<XYZ> pa, pb, pc;
  AsCurve(a)->Tesselate(counts, pa, true);
  AsCurve(b)->Tesselate(counts, pb, true);
  ASSERT_EQ(pa.size(), 9u);
  for (std::size_t i = 0; i < pa.size(); ++i) ExpectNear(pa[i], pb[i], 1e-12);  // only the height counts
  // Placed 100 mm along X: every sample moves with it.
  Geo placed(a->Copy(Translation(100, 0, 0)));
  AsCurve(placed)->Tesselate(counts, pc, true);
  for (std::size_t i = 0; i < pa.size(); ++i) ExpectNear(pc[i], XYZ(pa[i].X() + 100, pa[i].Y(), pa[i].Z()), 1e-9);
  XYZ start;
  ASSERT_TRUE(AsCurve(placed)->AbscissaPoint(1, start));
  ExpectNear(start, XYZ(110, 0, 0), 1e-9);
  EXPECT_NEAR(AsCurve(placed)->Length(), AsCurve(a)->Length(), 1e-9);

  Handle(Geom_Helix) h = new Geom_Helix(gp_Pnt(0, 0, 0), 10, gp_Pnt(0, 0, 20), 5, 1);
  Handle(Geom_Helix) r = Handle(Geom_Helix)::DownCast(h->Reversed());
  const double T = h->LastParameter();
  for (double u : {0.0, 1.0, 3.0, T}) {
    EXPECT_TRUE(r->Value(u).IsEqual(h->Value(h->ReversedParameter(u)), 1e-12));
    ExpectVec(r->DN(u, 1), -h->DN(T - u, 1), 1e-12);
  }
  // A mirrored placement reflects the helix into the other hand.
  Geo mirrored(a->Copy(Transform(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)));
  std::vector<XYZ> pm;
  AsCurve(mirrored)->Tesselate(counts, pm, true);
  for (std::size_t i = 0; i < pa.size(); ++i) ExpectNear(pm[i], XYZ(-pa[i].X(), pa[i].Y(), pa[i].Z()), 1e-9);
  EXPECT_NEAR(mirrored->GetTransform().Value(1, 1), -1, 1e-15);
}

TEST(ShapeGeoFunctionCurve, CallBacksAndTheirFailures) {
  Parabola data;
  Handle(Geom2d_FunctionCurve) c0 = new Geom2d_FunctionCurve(0, 10, 0);
  c0->data = &data;
  c0->pointCallback = ParabolaPoint;
  c0->d1Callback = ParabolaD1;
  gp_Pnt2d p;
  gp_Vec2d v1, v2;
  c0->D1(3, p, v1);
  EXPECT_EQ(v1.X(), 1.0);
  EXPECT_EQ(v1.Y(), 0.0);
  EXPECT_EQ(data.d1Calls, 0);
  EXPECT_EQ(c0->Continuity(), GeomAbs_C0);
  Handle(Geom2d_FunctionCurve) c7 = new Geom2d_FunctionCurve(0, 1, 7);
  EXPECT_EQ(c7->Continuity(), GeomAbs_CN);
  EXPECT_STREQ(c0->DynamicType()->Name(), "Geom2d_FunctionCurve");

  Handle(Geom2d_FunctionCurve) c2 = new Geom2d_FunctionCurve(0, 10, 2);
  c2->data = &data;
  c2->pointCallback = ParabolaPoint;
  c2->d1Callback = ParabolaD1;
  c2->d2Callback = ParabolaD2;
  c2->D2(5, p, v1, v2);
  EXPECT_NEAR(v1.Y(), 0.01, 1e-15);
  EXPECT_NEAR(v2.Y(), 0.002, 1e-15);
  EXPECT_EQ(data.d1Calls, 1);
  EXPECT_TRUE(c2->IsCN(2));
  EXPECT_FALSE(c2->IsCN(3));
  // No third-derivative call-back: code 4 from D3 of a C3 curve.
  Handle(Geom2d_FunctionCurve) c3 = Handle(Geom2d_FunctionCurve)::DownCast(c2->Copy());
  EXPECT_EQ(c3->Continuity(), GeomAbs_C2);
  gp_Pnt2d q;
  c3->D0(5, q);
  EXPECT_TRUE(q.IsEqual(p, 0));
  Handle(Geom2d_FunctionCurve) c4 = new Geom2d_FunctionCurve(0, 10, 3);
  c4->data = &data;
  c4->pointCallback = ParabolaPoint;
  c4->d1Callback = ParabolaD1;
  c4->d2Callback = Fails;
  gp_Vec2d v3;
  EXPECT_EQ(CodeOf([&] { c4->D3(1, p, v1, v2, v3); }), 7);
  c4->d2Callback = ParabolaD2;
  EXPECT_EQ(CodeOf([&] { c4->D3(1, p, v1, v2, v3); }), 4);
  c4->d3Callback = Fails;
  EXPECT_EQ(CodeOf([&] { c4->D3(1, p, v1, v2, v3); }), 8);
  c4->d1Callback = Fails;
  EXPECT_EQ(CodeOf([&] { c4->D1(1, p, v1); }), 6);
  data.failPoint = true;
  EXPECT_EQ(CodeOf([&] { c4->D0(1, p); }), 5);
  c4->data = nullptr;
  EXPECT_EQ(CodeOf([&] { c4->D0(1, p); }), 4);
}

TEST(ShapeGeoFunctionCurve, LinesOnCallBacksWalkAndSample) {
  Parabola data;
  Geo curve(MakeGeomFunctionCurve(0, 500, 2, &data, nullptr, ParabolaPoint, ParabolaD1, ParabolaD2, nullptr,
                                  nullptr));
  ASSERT_TRUE(curve);
  std::vector<int> counts{3};
  std::vector<XYZ> pts;
  AsCurve(curve)->Tesselate(counts, pts, true);
  ASSERT_EQ(pts.size(), 3u);
  ExpectNear(pts[1], XYZ(250, 62.5, 0), 1e-9);
  ExpectNear(pts[2], XYZ(500, 250, 0), 1e-9);
  // Arc length of y = x²/1000 over [0, 500] in closed form.
  auto arc = [](double x) {
    const double a = 2.0 / 1000 * x;
    return (a * std::sqrt(1 + a * a) + std::asinh(a)) / (2 * 2.0 / 1000);
  };
  const double length = arc(500);
  EXPECT_NEAR(AsCurve(curve)->Length(), length, 1e-6);
  XYZ p;
  ASSERT_TRUE(AsCurve(curve)->AbscissaPoint(100, p));
  ExpectNear(p, XYZ(0, 0, 0), 1e-12);
  ASSERT_TRUE(AsCurve(curve)->AbscissaPoint(100, p));
  EXPECT_NEAR(arc(p.X()), 100, 1e-6);  // 100 mm along the curve
  EXPECT_NEAR(p.Y(), p.X() * p.X() / 1000, 1e-9);
  // On a curve in the parameter plane the walk stays at the end until cleared.
  XYZ end;
  int calls = 0;
  while (AsCurve(curve)->AbscissaPoint(100, end) && calls < 100) ++calls;
  ExpectNear(end, XYZ(500, 250, 0), 1e-9);
  EXPECT_FALSE(AsCurve(curve)->AbscissaPoint(100, end));
  ExpectNear(end, XYZ(500, 250, 0), 1e-9);
  // Point projection and frame go through the curve on the plane too.
  double t = 0;
  bool s = false, e = false;
  XYZ near(300, 90.2, 0);
  ASSERT_TRUE(AsCurve(curve)->ProjectPoint(near, t, s, e));
  EXPECT_NEAR(t, 300, 0.5);
  XYZ pt, tg, nm, bn;
  double k = 0;
  ASSERT_TRUE(AsCurve(curve)->GetParameters(0, 1e-7, pt, tg, nm, bn, k));
  EXPECT_NEAR(k, 2.0 / 1000, 1e-12);
  ExpectNear(bn, XYZ(0, 0, 1), 1e-12);
  // A failing call-back raises the interface's exception through the kernel.
  data.failPoint = true;
  EXPECT_EQ(CodeOf([&] { AsCurve(curve)->Tesselate(counts, pts, true); }), 5);
}
