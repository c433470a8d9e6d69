// Curves of the geometry library: construction, arc-length walks, sampling, frames, projections and
// nearest points.
#include "tests/shapegeo/GeoTestSupport.h"

#include "shapegeo/ShapeGeoClasses.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>

#include <cmath>

using namespace geotest;
using namespace BaseGeometry;

namespace {

Geo Line(XYZ a, XYZ b) {
  XYZ pts[] = {a, b};
  return Geo(MakeGeomPolyline(pts, 2));
}

int EdgeCount(const Geo& g) {
  int n = 0;
  for (BRepTools_WireExplorer ex(static_cast<shapegeo::Curve*>(g.get())->wire); ex.More(); ex.Next()) ++n;
  return n;
}

std::vector<std::pair<XYZ, bool>> Walk(Curve* c, double step, int calls) {
  std::vector<std::pair<XYZ, bool>> out;
  for (int i = 0; i < calls; ++i) {
    XYZ p;
    const bool ok = c->AbscissaPoint(step, p);
    out.emplace_back(p, ok);
  }
  return out;
}

}  // namespace

TEST(ShapeGeoCurves, PolylinesSkipRepeatedPoints) {
  XYZ pts[] = {XYZ(0, 0, 0), XYZ(0, 0, 0), XYZ(10, 0, 0)};
  Geo line(MakeGeomPolyline(pts, 3));
  ASSERT_TRUE(line);
  EXPECT_EQ(EdgeCount(line), 1);
  EXPECT_EQ(MakeGeomPolyline(pts, 1), nullptr);
  EXPECT_EQ(MakeGeomPolyline(pts, 2), nullptr);  // all points within 1e-7
}

TEST(ShapeGeoCurves, ArcsAndCircles) {
  XYZ a(10, 0, 0), b(0, 10, 0), m(7.0710678, 7.0710678, 0);
  Geo arc(MakeGeomArc(a, b, m));
  ASSERT_TRUE(arc);
  EXPECT_NEAR(AsCurve(arc)->Length(), 5 * M_PI, 1e-6);
  XYZ first, last;
  ASSERT_TRUE(GetCurveBounds(arc.get(), first, last));
  ExpectNear(first, a, 1e-9);
  ExpectNear(last, b, 1e-9);
  EXPECT_TRUE(AsCurve(arc)->IsContinuity());
  // The last two arguments exchanged: from (10,0,0) through (0,10,0) to the 45° point.
  Geo longArc(MakeGeomArc(a, m, b));
  ASSERT_TRUE(longArc);
  EXPECT_NEAR(AsCurve(longArc)->Length(), 10 * (2 * M_PI - M_PI / 4), 1e-5);

  XYZ centre(0, 0, 0), n(0, 0, 1);
  Geo quarter(MakeGeomArc(centre, n, 10.0, a, M_PI / 2));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->GetType(), kShape);
  ASSERT_TRUE(GetCurveBounds(quarter.get(), first, last));
  ExpectNear(last, b, 1e-9);
  Geo circle(MakeGeomCircle(centre, n, 10.0));
  ASSERT_TRUE(circle);
  EXPECT_NEAR(AsCurve(circle)->Length(), 20 * M_PI, 1e-6);
  // Degenerate input is refused, not thrown.
  XYZ c1(1, 0, 0), c2(2, 0, 0), c3(3, 0, 0);
  EXPECT_EQ(MakeGeomArc(c1, c3, c2), nullptr);
  EXPECT_EQ(MakeGeomCircle(centre, n, 0.0), nullptr);
}

TEST(ShapeGeoCurves, CloseWireAndBounds) {
  XYZ l[] = {XYZ(0, 0, 0), XYZ(10, 0, 0), XYZ(10, 5, 0)};
  Geo open(MakeGeomPolyline(l, 3));
  Geo closed(CloseWire(open.get()));
  ASSERT_TRUE(closed);
  EXPECT_EQ(EdgeCount(closed), 3);
  XYZ f, e;
  ASSERT_TRUE(GetCurveBounds(closed.get(), f, e));
  ExpectNear(f, e, 1e-12);
  Geo again(CloseWire(closed.get()));
  ASSERT_TRUE(again);
  EXPECT_EQ(EdgeCount(again), 3);
  // A solid is no profile.
  Geo box(MakeGeomBox(1, 1, 1));
  EXPECT_EQ(CloseWire(box.get()), nullptr);
  XYZ keep1(7, 7, 7), keep2(8, 8, 8);
  EXPECT_FALSE(GetCurveBounds(box.get(), keep1, keep2));
  ExpectNear(keep1, XYZ(7, 7, 7), 0);
  ExpectNear(keep2, XYZ(8, 8, 8), 0);
  // A shape holding a wire is one; its mass centre is the wire's mean point.
  XYZ centre(0, 0, 0), n(0, 0, 1), s(10, 0, 0);
  Geo arc(MakeGeomArc(centre, n, 10.0, s, M_PI));
  Geo closedArc(CloseWire(arc.get()));
  ASSERT_TRUE(closedArc);
  EXPECT_EQ(EdgeCount(closedArc), 2);
}

TEST(ShapeGeoCurves, CompoundLineBridgesGaps) {
  Geo a = Line(XYZ(0, 0, 0), XYZ(10, 0, 0));
  Geo b = Line(XYZ(20, 0, 0), XYZ(30, 0, 0));
  Geo box(MakeGeomBox(1, 1, 1));
  std::list<Geometry*> parts{a.get(), box.get(), b.get()};
  Geo compound(MakeGeomCompoundLine(parts));
  ASSERT_TRUE(compound);
  ASSERT_EQ(EdgeCount(compound), 3);
  BRepTools_WireExplorer ex(static_cast<shapegeo::Curve*>(compound.get())->wire);
  ex.Next();
  gp_Pnt p0, p1;
  p0 = BRep_Tool::Pnt(TopExp::FirstVertex(ex.Current()));
  p1 = BRep_Tool::Pnt(TopExp::LastVertex(ex.Current()));
  EXPECT_NEAR(std::min(p0.X(), p1.X()), 10, 1e-12);
  EXPECT_NEAR(std::max(p0.X(), p1.X()), 20, 1e-12);
  EXPECT_NEAR(AsCurve(compound)->Length(), 30, 1e-9);
  std::list<Geometry*> none{box.get()};
  EXPECT_EQ(MakeGeomCompoundLine(none), nullptr);
}

TEST(ShapeGeoCurves, ArcLengthWalk) {
  Geo line = Line(XYZ(0, 0, 0), XYZ(100, 0, 0));
  auto* c = AsCurve(line);
  const auto walk = Walk(c, 30, 6);
  const double xs[] = {0, 30, 60, 90, 100, 0};
  const bool oks[] = {true, true, true, true, false, true};
  for (int i = 0; i < 6; ++i) {
    ExpectNear(walk[i].first, XYZ(xs[i], 0, 0), 1e-9);
    EXPECT_EQ(walk[i].second, oks[i]) << i;
  }
  // A step that lands on an inner vertex continues at the start of the next edge.
  XYZ pts[] = {XYZ(0, 0, 0), XYZ(50, 0, 0), XYZ(50, 50, 0)};
  Geo bent(MakeGeomPolyline(pts, 3));
  auto* cb = AsCurve(bent);
  EXPECT_NEAR(cb->Length(), 100, 1e-9);
  const auto w2 = Walk(cb, 25, 6);
  const XYZ expect[] = {XYZ(0, 0, 0), XYZ(25, 0, 0), XYZ(50, 0, 0), XYZ(50, 25, 0), XYZ(50, 50, 0), XYZ(0, 0, 0)};
  for (int i = 0; i < 6; ++i) ExpectNear(w2[i].first, expect[i], 1e-9);
  EXPECT_TRUE(w2[3].second);
  EXPECT_FALSE(w2[4].second);
  // The length does not depend on a walk under way; clearing starts again.
  XYZ q;
  cb->AbscissaPoint(30, q);
  cb->AbscissaPoint(30, q);
  EXPECT_NEAR(cb->Length(), 100, 1e-9);
  cb->ClearCurrentEdge();
  EXPECT_FALSE(cb->HasCurrentEdge());
  XYZ p;
  EXPECT_TRUE(cb->AbscissaPoint(10, p));
  ExpectNear(p, XYZ(0, 0, 0), 1e-12);
}

TEST(ShapeGeoCurves, TesselateSamplesEachEdge) {
  XYZ pts[] = {XYZ(0, 0, 0), XYZ(10, 0, 0), XYZ(10, 20, 0)};
  Geo bent(MakeGeomPolyline(pts, 3));
  std::vector<int> counts{2, 3};
  std::vector<XYZ> out{XYZ(9, 9, 9)};
  AsCurve(bent)->Tesselate(counts, out, true);
  ASSERT_EQ(out.size(), 5u);
  ExpectNear(out[0], XYZ(0, 0, 0), 1e-12);
  ExpectNear(out[1], XYZ(10, 0, 0), 1e-12);
  ExpectNear(out[3], XYZ(10, 10, 0), 1e-12);
  ExpectNear(out[4], XYZ(10, 20, 0), 1e-12);
  // A placed copy samples where it stands.
  Geo moved(bent->Copy(Translation(0, 0, 5)));
  AsCurve(moved)->Tesselate(counts, out, true);
  ExpectNear(out[4], XYZ(10, 20, 5), 1e-12);
}

TEST(ShapeGeoCurves, FramesOfStraightLinesAndArcs) {
  struct Row {
    XYZ to, tangent, normal, binormal;
  } rows[] = {{XYZ(10, 0, 0), XYZ(1, 0, 0), XYZ(0, 0, 1), XYZ(0, -1, 0)},
              {XYZ(0, 0, 10), XYZ(0, 0, 1), XYZ(0, 1, 0), XYZ(-1, 0, 0)}};
  for (auto& r : rows) {
    Geo line = Line(XYZ(0, 0, 0), r.to);
    XYZ p, t, n, b;
    double k = -1;
    ASSERT_TRUE(AsCurve(line)->GetParameters(2.0, 1e-7, p, t, n, b, k));
    ExpectNear(t, r.tangent, 1e-15);
    ExpectNear(n, r.normal, 1e-15);
    ExpectNear(b, r.binormal, 1e-15);
    EXPECT_EQ(k, 0.0);
  }
  XYZ centre(0, 0, 0), nz(0, 0, 1);
  Geo circle(MakeGeomCircle(centre, nz, 10.0));
  XYZ p, t, n, b;
  double k = 0;
  ASSERT_TRUE(AsCurve(circle)->GetParameters(0.0, 1e-7, p, t, n, b, k));
  ExpectNear(p, XYZ(10, 0, 0), 1e-12);
  ExpectNear(t, XYZ(0, 1, 0), 1e-12);
  ExpectNear(n, XYZ(-1, 0, 0), 1e-12);
  ExpectNear(b, XYZ(0, 0, 1), 1e-12);
  EXPECT_NEAR(k, 0.1, 1e-12);
  XYZ pts[] = {XYZ(0, 0, 0), XYZ(1, 0, 0), XYZ(1, 1, 0)};
  Geo poly(MakeGeomPolyline(pts, 3));
  EXPECT_FALSE(AsCurve(poly)->IsContinuity());
}

TEST(ShapeGeoCurves, ProjectionSnapsToTheEnds) {
  Geo line = Line(XYZ(0, 0, 0), XYZ(100, 0, 0));
  auto* c = AsCurve(line);
  double t = -1;
  bool atStart = false, atEnd = false;
  XYZ nearStart(0.0005, 0.0003, 0);
  ASSERT_TRUE(c->ProjectPoint(nearStart, t, atStart, atEnd));
  EXPECT_EQ(t, 0.0);
  EXPECT_TRUE(atStart);
  EXPECT_FALSE(atEnd);
  XYZ beyond(150, 3, 0);
  ASSERT_TRUE(c->ProjectPoint(beyond, t, atStart, atEnd));
  EXPECT_NEAR(t, 100, 1e-9);
  EXPECT_TRUE(atEnd);
  XYZ middle(40, 7, 0);
  ASSERT_TRUE(c->ProjectPoint(middle, t, atStart, atEnd));
  EXPECT_NEAR(t, 40, 1e-9);
  EXPECT_FALSE(atStart || atEnd);
}

TEST(ShapeGeoCurves, NearestPointsAndIntersections) {
  Geo a = Line(XYZ(0, 0, 0), XYZ(10, 0, 0));
  Geo b = Line(XYZ(4, -5, 3), XYZ(4, 5, 3));
  double t1 = 0, t2 = 0;
  unsigned count = 0;
  ASSERT_TRUE(AsCurve(a)->ExtremaCurve(AsCurve(b), t1, t2, count));
  gp_Pnt pa, pb;
  auto* ca = static_cast<shapegeo::Curve*>(a.get());
  auto* cb = static_cast<shapegeo::Curve*>(b.get());
  ASSERT_TRUE(shapegeo::PointOnEdge(ca->FirstEdge(), t1, pa));
  ASSERT_TRUE(shapegeo::PointOnEdge(cb->FirstEdge(), t2, pb));
  EXPECT_NEAR(pa.X(), 4, 1e-9);
  EXPECT_NEAR(pb.Y(), 0, 1e-9);
  EXPECT_NEAR(pa.Distance(pb), 3, 1e-9);

  // Crossing segments: one coincident pair.
  Geo c = Line(XYZ(4, -5, 0), XYZ(4, 5, 0));
  TopoDS_Edge e1 = ca->FirstEdge(), e2 = static_cast<shapegeo::Curve*>(c.get())->FirstEdge();
  std::list<double> p1, p2;
  ASSERT_TRUE(shapegeo::Curve::IntersectCurve(e1, e2, p1, p2));
  ASSERT_EQ(p1.size(), 1u);
  ASSERT_TRUE(shapegeo::PointOnEdge(e1, p1.front(), pa));
  EXPECT_NEAR(pa.X(), 4, 1e-9);
  // Segments meeting end to end: that pair at least once.
  Geo e = Line(XYZ(10, 0, 0), XYZ(10, 10, 0));
  TopoDS_Edge e3 = static_cast<shapegeo::Curve*>(e.get())->FirstEdge();
  p1.clear();
  p2.clear();
  ASSERT_TRUE(shapegeo::Curve::IntersectCurve(e1, e3, p1, p2));
  ASSERT_GE(p1.size(), 1u);
  for (double t : p1) EXPECT_NEAR(t, 10, 1e-9);
  for (double t : p2) EXPECT_NEAR(t, 0, 1e-9);
  // Overlapping collinear segments: the middle of the common stretch.
  Geo d = Line(XYZ(5, 0, 0), XYZ(20, 0, 0));
  ASSERT_TRUE(AsCurve(a)->ExtremaCurve(AsCurve(d), t1, t2, count));
  ASSERT_TRUE(shapegeo::PointOnEdge(ca->FirstEdge(), t1, pa));
  EXPECT_NEAR(pa.X(), 7.5, 1e-9);
  EXPECT_FALSE(AsCurve(a)->ExtremaCurve(nullptr, t1, t2, count));
}
