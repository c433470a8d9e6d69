// Line base, polylines and their smoothing, circles, arcs, the spiral, compound and approximated lines,
// against analytic curves: lengths, tangents, curvatures, projections and the counts of the drawing.
#include "shapegeo/shapegeo.h"
#include "tests/lines/LineTestSupport.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace velto::test {
namespace {

std::string Point(const char* name, double x, double y, double z) {
  std::ostringstream s;
  s.precision(17);
  s << "point " << name << "=point( " << x << " [m], " << y << " [m], " << z << " [m] );\n";
  return s.str();
}

// Gives position i of obj a flag of the word code (words a text cannot give there among them).
void SetFlag(mvkPassport* obj, int i, int word) {
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(word);
  mvkPassport::MarkAnonymous(flag, false);
  obj->SetParameter(static_cast<std::int16_t>(i), flag, false);
}

BaseGeometry::Curve* LineCurveOf(mvkLine* line) { return dynamic_cast<BaseGeometry::Curve*>(line->GetGeometry()); }

// The distance (mm) from p (mm, the curve's frame) to the curve.
double DistanceToCurve(BaseGeometry::Curve* c, const vector3& p) {
  BaseGeometry::XYZ q(p.x, p.y, p.z);
  double t = 0;
  bool a = false, b = false;
  EXPECT_TRUE(c->ProjectPoint(q, t, a, b));
  BaseGeometry::XYZ on, tangent, normal, binormal;
  double k = 0;
  EXPECT_TRUE(c->GetParameters(t, 1e-9, on, tangent, normal, binormal, k));
  return std::sqrt((on.x - p.x) * (on.x - p.x) + (on.y - p.y) * (on.y - p.y) + (on.z - p.z) * (on.z - p.z));
}

// ===== Line base =====

TEST_F(LineTest, LineStyleCodesFromTheOption) {
  const struct {
    const char* option;
    int code;
  } cases[] = {{"", 0}, {", lineStyle = solid1:", 0}, {", lineStyle = dash:", 1}, {", lineStyle = dotdot:", 2},
               {", lineStyle = dashdot:", 3}, {", lineStyle = dashdotdot:", 4}};
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 1, 0, 0)), 0);
  int k = 0;
  for (const auto& c : cases) {
    const std::string name = "p" + std::to_string(k++);
    ASSERT_EQ(Read("line " + name + "=polyLine( list( a, b )" + c.option + " );\n"), 0) << c.option;
    EXPECT_EQ(L(name.c_str())->GetLineStyle(), c.code) << c.option;
  }
}

TEST_F(LineTest, LinesJoinWithinTheGeometricZero) {
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 1, 0, 0) + Point("c", 1 + 1e-7, 0, 0) + Point("d", 2, 0, 0) +
                 Point("e", 1 + 1e-5, 0, 0) +
                 "line ab=polyLine( list( a, b ) );\nline cd=polyLine( list( c, d ) );\n"
                 "line ed=polyLine( list( e, d ) );\n"),
            0);
  EXPECT_TRUE(LinesJoined(L("ab"), L("cd")));
  EXPECT_FALSE(LinesJoined(L("ab"), L("ed")));
  EXPECT_FALSE(LinesJoined(L("cd"), L("ab")));
}

TEST_F(LineTest, ALineInsideABodyIsNotVariable) {
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 1, 0, 0) +
                 "body B=body(  );\nline inside=polyLine( list( a, b ) );\nline outside=polyLine( list( a, b ) );\n"
                 "body B < ( inside );\n"),
            0);
  EXPECT_FALSE(L("inside")->IsVariable());
  EXPECT_TRUE(L("outside")->IsVariable());
}

TEST_F(LineTest, PrimitivesFollowTheSegmentCount) {
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 1, 0, 0) + Point("c", 1, 1, 0) + "vector z=vector( 0 [m], 0 [m], 1 [m] );\n" +
                 "line p=polyLine( list( a, b, c ) );\nline s=polyLine( list( a, b, c ), lineApproximation = interpolateC2: );\n"
                 "line k=circle( a, z, 0.5 [m] );\n"),
            0);
  for (const char* name : {"p", "s", "k"}) {
    SCOPED_TRACE(name);
    mvkLine* line = L(name);
    line->UpdatePrimitives();
    ASSERT_NE(line->PolyPrimitive(), nullptr);
    EXPECT_EQ(line->PolyPrimitive()->GetPointCount(), line->GetPointCount(line->GetSegmentCount()));
    mvkImage::SetSegmentExponent(7);
    line->UpdatePrimitives();
    EXPECT_EQ(line->PolyPrimitive()->GetPointCount(), line->GetPointCount(128));
    mvkImage::SetSegmentExponent(5);
  }
  // Straight: the vertices; smooth: n points; circle: n + 1.
  EXPECT_EQ(L("p")->GetPointCount(0), 3);
  EXPECT_EQ(L("s")->GetPointCount(0), 32);
  EXPECT_EQ(L("k")->GetPointCount(0), 33);
  // The label stands at the first drawn point and carries the name.
  L("s")->UpdatePrimitives();
  ExpectVec(L("s")->GetPosition(), vector3(0, 0, 0), 1e-12);
  EXPECT_EQ(L("s")->Label()->GetText().ToUtf8(), "s");
}

TEST_F(LineTest, AReferenceKeepsOrReplacesItsWorkingLine) {
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 1, 0, 0) + "vector z=vector( 0 [m], 0 [m], 1 [m] );\n" +
                 "line k1=circle( a, z, 0.5 [m] );\nline k2=circle( b, z, 0.25 [m] );\n"
                 "line p=polyLine( list( a, b ) );\n"),
            0);
  auto* ref = new mvkLineRef();
  root->SetChild(ref, false);
  prj->Add(ref);
  ref->SetParameter(0, Find("k1"), false);
  ASSERT_TRUE(ref->Build());
  mvkLine* first = ref->GetWorkingLine();
  ASSERT_NE(dynamic_cast<mvkCircle*>(first), nullptr);
  EXPECT_EQ(ref->GetPointCount(0), 33);

  ref->SetParameter(0, Find("k2"), false);
  ASSERT_TRUE(ref->Build());
  EXPECT_EQ(ref->GetWorkingLine(), first);
  vector3 p;
  ref->GetFirstPoint(p);
  ExpectVec(p, vector3(1.25, 0, 0), 1e-9);

  ref->SetParameter(0, Find("p"), false);
  ASSERT_TRUE(ref->Build());
  ASSERT_NE(dynamic_cast<mvkPolyLine*>(ref->GetWorkingLine()), nullptr);
  ref->GetLastPoint(p);
  ExpectVec(p, vector3(1, 0, 0), 1e-12);
}

// ===== Polylines =====

TEST_F(LineTest, FrameOfCollinearAndOfTiltedPlanarPoints) {
  ASSERT_EQ(Read(Point("a", 1, 2, 3) + Point("b", 2, 3, 4) + Point("c", 4, 5, 6) +
                 "line straight=polyLine( list( a, b, c ) );\n"),
            0);
  auto* straight = As<mvkPolyLine>("straight");
  EXPECT_TRUE(straight->IsPlanar());
  EXPECT_FALSE(straight->IsPlaneDefined());
  ExpectVec(straight->GetFrame().origin, vector3(1, 2, 3), 1e-12);
  ExpectVec(straight->GetFrame().rotation.GetCol(0), vector3(1, 1, 1) * (1 / std::sqrt(3.0)), 1e-12);

  // A unit square in the plane through the origin with normal (0, -sin 30°, cos 30°).
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  ASSERT_EQ(Read(Point("q0", 0, 0, 0) + Point("q1", 1, 0, 0) + Point("q2", 1, c, s) + Point("q3", 0, c, s) +
                 "line square=polyLine( list( q0, q1, q2, q3 ) );\n"),
            0);
  auto* square = As<mvkPolyLine>("square");
  EXPECT_TRUE(square->IsPlanar());
  EXPECT_TRUE(square->IsPlaneDefined());
  ExpectVec(square->GetFrame().origin, vector3(), 1e-12);
  const vector3 z = square->GetFrame().rotation.GetCol(2);
  EXPECT_NEAR(std::fabs(VxV(z, vector3(0, -s, c))), 1.0, 1e-12);
  ExpectRotation(square->GetFrame().rotation, 1e-12);
  // The points in the line's frame lie in its XY plane; the drawing gives them back in world axes.
  for (const vector3& p : square->GetFramePoints()) EXPECT_NEAR(p.z, 0.0, 1e-12);
  std::vector<vector3> drawn;
  square->DrawingPoints(0, drawn);
  ASSERT_EQ(drawn.size(), 4u);
  ExpectVec(drawn[2], vector3(1, c, s), 1e-12);

  // Points off one plane keep the identity frame.
  ASSERT_EQ(Read(Point("r", 0, 0, 1) + "line skew=polyLine( list( q0, q1, q2, r ) );\n"), 0);
  EXPECT_FALSE(As<mvkPolyLine>("skew")->IsPlanar());
  ExpectMat(As<mvkPolyLine>("skew")->GetFrame().rotation, matrix::Identity(), 0);
}

TEST_F(LineTest, InterpolationPassesThroughThePointsOfACircle) {
  // Nine points on a circle of radius 1 m, the last one repeating the first: a periodic curve of eight.
  std::string text, list;
  for (int i = 0; i <= 32; ++i) {
    const double a = i * kPi / 16;
    const std::string name = "c" + std::to_string(i);
    text += Point(name.c_str(), std::cos(a), std::sin(a), 0.5);
    list += (i ? ", " : "") + name;
  }
  text += "line closed=polyLine( list( " + list + " ), lineApproximation = interpolateC2: );\n"
          "line open=polyLine( list( " + list + " ), lineApproximation = interpolateC0: );\n";
  ASSERT_EQ(Read(text), 0);
  auto* closed = As<mvkPolyLine>("closed");
  EXPECT_TRUE(closed->IsClosed());
  EXPECT_EQ(closed->GetCount(), 32);
  auto* open = As<mvkPolyLine>("open");
  EXPECT_FALSE(open->IsClosed());
  EXPECT_EQ(open->GetCount(), 33);

  BaseGeometry::Curve* curve = LineCurveOf(closed);
  ASSERT_NE(curve, nullptr);
  for (const vector3& p : closed->GetFramePoints()) EXPECT_LT(DistanceToCurve(curve, p * 1000.0), 1e-7);
  // Close to the circle itself: length within 1e-5, curvature within 1 % of 1/1000 mm⁻¹, the tangent
  // normal to the radius.
  EXPECT_NEAR(curve->Length(), 2000.0 * kPi, 2000.0 * kPi * 1e-5);
  const double t0 = closed->GetFirstParam(), t1 = closed->GetLastParam();
  const vector3 centre = TransPoint(inverse(closed->GetFrame()), vector3(0, 0, 0.5)) * 1000.0;
  for (int i = 0; i < 32; ++i) {
    BaseGeometry::XYZ point, tangent, normal, binormal;
    double k = 0;
    ASSERT_TRUE(curve->GetParameters(t0 + (t1 - t0) * (i + 0.5) / 32, 1e-6, point, tangent, normal, binormal, k));
    EXPECT_NEAR(k, 1e-3, 2e-5) << i;
    const vector3 radial = vector3(point.x, point.y, point.z) - centre;
    EXPECT_NEAR(EuclidNorm(radial), 1000.0, 0.1) << i;
    EXPECT_NEAR(VxV(radial, vector3(tangent.x, tangent.y, tangent.z)), 0.0, 1e-2 * 1000.0) << i;
  }
  // The polygon's length is that of the chords.
  EXPECT_NEAR(LineCurveOf(open)->Length(), 32 * 2000.0 * std::sin(kPi / 32), 1e-6);
  // Closed: the last point is the first.
  vector3 first, last;
  closed->GetFirstPoint(first);
  closed->GetLastPoint(last);
  ExpectVec(last, first, 0);
  // The drawn curve starts and ends on the first point.
  std::vector<vector3> drawn;
  closed->DrawingPoints(0, drawn);
  ASSERT_EQ(drawn.size(), 32u);
  ExpectVec(drawn.front(), vector3(1, 0, 0.5), 1e-9);
  ExpectVec(drawn.back(), vector3(1, 0, 0.5), 1e-9);
}

TEST_F(LineTest, ApproximationStaysWithinTheTolerance) {
  std::string text;
  std::string list;
  for (int i = 0; i <= 20; ++i) {
    const double x = i * 0.1;
    const std::string name = "s" + std::to_string(i);
    text += Point(name.c_str(), x, 0.2 * std::sin(3 * x), 0);
    list += (i ? ", " : "") + name;
  }
  text += "line c2=polyLine( list( " + list + " ), lineApproximation = polygonC2:, Tolerance = 0.002 [m] );\n";
  text += "line c3=polyLine( list( " + list + " ), Tolerance = 0.002 [m] );\n";
  text += "line bz=polyLine( list( " + list + " ) );\n";
  ASSERT_EQ(Read(text), 0);
  // "polygonC3" and "Bezier" are words of the polylines that a text does not give.
  SetFlag(Find("c3"), 1, 38);
  ASSERT_TRUE(Find("c3")->Verify());
  SetFlag(Find("bz"), 1, 39);
  ASSERT_TRUE(Find("bz")->Verify());
  for (const char* name : {"c2", "c3"}) {
    SCOPED_TRACE(name);
    auto* line = As<mvkPolyLine>(name);
    EXPECT_EQ(line->GetMethod(), name[1] == '2' ? 3 : 4);
    EXPECT_DOUBLE_EQ(line->GetTolerance(), 0.002);
    for (const vector3& p : line->GetFramePoints()) EXPECT_LE(DistanceToCurve(LineCurveOf(line), p * 1000.0), 2.0);
  }
  // A Bezier curve starts and ends on its end poles.
  std::vector<vector3> drawn;
  As<mvkPolyLine>("bz")->DrawingPoints(0, drawn);
  ExpectVec(drawn.front(), vector3(0, 0, 0), 1e-9);
  ExpectVec(drawn.back(), vector3(2, 0.2 * std::sin(6.0), 0), 1e-9);
}

TEST_F(LineTest, PolylineRefusals) {
  std::string text;
  std::string list;
  for (int i = 0; i < 26; ++i) {
    const std::string name = "b" + std::to_string(i);
    text += Point(name.c_str(), i * 0.1, (i % 2) * 0.1, 0);
    list += (i ? ", " : "") + name;
  }
  text += Point("n0", 0, 0, 0) + Point("n1", 0.000005, 0, 0) + Point("n2", 1, 0, 0) + Point("n3", 1, 1, 0);
  text += "line p=polyLine( list( n0, n2, n3 ) );\n";
  ASSERT_EQ(Read(text), 0);
  auto* p = As<mvkPolyLine>("p");
  auto desk = [&](const std::string& list, const std::string& options) {
    ClearDesk();
    Read("line q=polyLine( list( " + list + " )" + options + " );\n");
    return DeskMessages();
  };
  ASSERT_EQ(Read("line bz=polyLine( list( " + list + " ) );\n"), 0);
  SetFlag(Find("bz"), 1, 39);
  ClearDesk();
  EXPECT_FALSE(Find("bz")->Verify());
  const std::vector<DeskEntry> bezier = DeskMessages();
  ASSERT_EQ(bezier.size(), 1u);
  EXPECT_EQ(bezier.front().group, 500);
  EXPECT_EQ(bezier.front().number, 24);
  EXPECT_EQ(bezier.front().args.front(), "bz");
  EXPECT_EQ(bezier.front().args, (std::vector<std::string>{"bz", "25"}));

  ASSERT_EQ(Read("line close=polyLine( list( n0, n1, n2, n3 ) );\n"), 0);
  for (int word : {35, 37, 38}) {
    SCOPED_TRACE(word);
    SetFlag(Find("close"), 1, word);
    ClearDesk();
    EXPECT_FALSE(Find("close")->Verify());
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 28, {"close"}}}));
  }
  // Straight segments keep the 0.005 mm piece as an edge of its own.
  ClearDesk();
  ASSERT_EQ(Read("line tiny=polyLine( list( n0, n1, n2, n3 ) );\n"), 0);
  EXPECT_TRUE(DeskMessages().empty());
  EXPECT_EQ(Coords(L("tiny")).size(), 6u);
  EXPECT_NEAR(LineCurveOf(L("tiny"))->Length(), 2000.0, 1e-9);

  EXPECT_EQ(desk("n0", ""), (std::vector<DeskEntry>{{500, 3, {"q"}}}));
  EXPECT_EQ(desk("n0, n2", ", lineApproximation = interpolateC2:, Tolerance = 1 [kg]"),
            (std::vector<DeskEntry>{{500, 22, {"q"}}}));
  EXPECT_EQ(desk("n0, n2", ", lineApproximation = interpolateC2:, Tolerance = -0.1 [m]"),
            (std::vector<DeskEntry>{{500, 23, {"q"}}}));
  SetFlag(p, 1, 36);
  EXPECT_EQ(ProgError([&] { p->Verify(); }), "mvkBasePolyLine::Make : недопустимое значение флага");
  EXPECT_EQ(ProgError([&] {
              vector3 out;
              p->GetPoint(3, out);
            }),
            "mvkPolyLine::GetPoint - error index");
}

// ===== Circles and arcs =====

TEST_F(LineTest, CircleAgainstTheAnalyticCircle) {
  const double r = 0.75;
  ASSERT_EQ(Read(Point("c", 1, 2, 3) + "vector n=vector( 1 [m], 1 [m], 1 [m] );\nline k=circle( c, n, 0.75 [m] );\n"), 0);
  mvkLine* k = L("k");
  const std::vector<vector3> pts = Coords(k);
  ASSERT_EQ(pts.size(), 33u);
  const vector3 normal = vector3(1, 1, 1) * (1 / std::sqrt(3.0));
  for (const vector3& p : pts) {
    EXPECT_NEAR(EuclidNorm(p - vector3(1, 2, 3)), r, 1e-9);
    EXPECT_NEAR(VxV(p - vector3(1, 2, 3), normal), 0.0, 1e-9);
  }
  ExpectVec(pts.front(), pts.back(), 1e-9);
  BaseGeometry::Curve* curve = LineCurveOf(k);
  EXPECT_NEAR(curve->Length(), 2 * kPi * 750.0, 1e-6);
  BaseGeometry::XYZ point, tangent, nrm, binormal;
  double curvature = 0;
  ASSERT_TRUE(curve->GetParameters(1.0, 1e-9, point, tangent, nrm, binormal, curvature));
  EXPECT_NEAR(curvature, 1 / 750.0, 1e-12);
  // In the circle's frame the tangent at (r cos t, r sin t) is (−sin t, cos t).
  EXPECT_NEAR(tangent.x, -std::sin(1.0), 1e-9);
  EXPECT_NEAR(tangent.y, std::cos(1.0), 1e-9);
  // Projection of a point off the circle: onto the circle, along the radius.
  BaseGeometry::XYZ q(2000, 0, 100);
  double t = 0;
  bool a = false, b = false;
  ASSERT_TRUE(curve->ProjectPoint(q, t, a, b));
  ASSERT_TRUE(curve->GetParameters(t, 1e-9, point, tangent, nrm, binormal, curvature));
  EXPECT_NEAR(point.x, 750.0, 1e-6);
  EXPECT_NEAR(point.y, 0.0, 1e-6);
  EXPECT_NEAR(point.z, 0.0, 1e-6);
}

TEST_F(LineTest, ArcThroughThreePoints) {
  ASSERT_EQ(Read(Point("p1", 1, 0, 0) + Point("p2", -1, 0, 0) + Point("p3", 0, 1, 0) +
                 "line arc=circlePPP( p1, p2, p3 );\nline full=circlePPP( p1, p2, p3, arc = circle: );\n"),
            0);
  auto* arc = As<mvkCircle3Point>("arc");
  ExpectVec(arc->GetCentre(), vector3(), 1e-12);
  EXPECT_NEAR(arc->GetRadius(), 1.0, 1e-12);
  ExpectVec(arc->GetDirection(), vector3(1, 0, 0), 1e-12);
  ExpectVec(arc->GetNormal(), vector3(0, 0, 1), 1e-12);
  EXPECT_NEAR(arc->GetAngle(), kPi, 1e-12);
  EXPECT_EQ(arc->GetPointCount(0), 17);
  const std::vector<vector3> pts = Coords(arc);
  ASSERT_EQ(pts.size(), 17u);
  ExpectVec(pts.front(), vector3(1, 0, 0), 1e-9);
  ExpectVec(pts[8], vector3(0, 1, 0), 1e-9);
  ExpectVec(pts.back(), vector3(-1, 0, 0), 1e-9);
  EXPECT_NEAR(LineCurveOf(arc)->Length(), 1000 * kPi, 1e-6);
  vector3 last;
  arc->GetLastPoint(last);
  ExpectVec(last, vector3(-1, 0, 0), 0);

  auto* full = As<mvkCircle3Point>("full");
  EXPECT_NEAR(full->GetAngle(), 2 * kPi, 1e-12);
  EXPECT_EQ(full->GetPointCount(0), 33);
  EXPECT_NEAR(LineCurveOf(full)->Length(), 2000 * kPi, 1e-6);

  // Point counts of a half circle at n = 128: 97 for r = 1.5 m, 65 for r = 0.5 m.
  ASSERT_EQ(Read(Point("a1", 1.5, 0, 0) + Point("a2", -1.5, 0, 0) + Point("a3", 0, 1.5, 0) + Point("h1", 0.5, 0, 0) +
                 Point("h2", -0.5, 0, 0) + Point("h3", 0, 0.5, 0) +
                 "line big=circlePPP( a1, a2, a3 );\nline small=circlePPP( h1, h2, h3 );\n"),
            0);
  EXPECT_EQ(L("big")->GetPointCount(128), 97);
  EXPECT_EQ(L("small")->GetPointCount(128), 65);
}

TEST_F(LineTest, CircleRefusals) {
  ASSERT_EQ(Read(Point("c", 0, 0, 0) + Point("d", 1, 0, 0) + Point("e", 2, 0, 0) +
                 "vector n=vector( 0 [m], 0 [m], 1 [m] );\n"),
            0);
  ClearDesk();
  Read("line a=circlePPP( c, d, e );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 8, {"a"}}}));
  ClearDesk();
  Read("line b=circle( c, n, 1 [kg] );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 7, {"b"}}}));
  ClearDesk();
  Read("line k=circle( c, n, -1 [m] );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 29, {"k"}}}));
  // A radius of zero passes the checks; the library makes no curve, and nothing breaks.
  ASSERT_EQ(Read("line z=circle( c, n, 0.5 [m] );\n"), 0);
  ClearDesk();
  dynamic_cast<mvkScalar*>(Find("z")->GetParam(2))->SetNumber(0.0);
  EXPECT_FALSE(L("z")->Verify());
  EXPECT_TRUE(DeskMessages().empty());
  EXPECT_EQ(L("z")->GetGeometry(), nullptr);
  EXPECT_TRUE(Coords(L("z")).empty());
  L("z")->UpdatePrimitives();
}

// ===== Spiral =====

TEST_F(LineTest, SpiralOnTheLibraryHelix) {
  ASSERT_EQ(Read(Point("a", 1, 1, 0) + Point("b", 1, 1, 2) + "line s=spiral( a, 0.5 [m], b, 0.5 [m] );\n" +
                 "line w=spiral( a, 0.2 [m], b, 0.6 [m], coils = 3 );\n"),
            0);
  mvkLine* s = L("s");
  EXPECT_EQ(s->GetPointCount(0), 7 * 32 + 1);
  const std::vector<vector3> pts = Coords(s);
  ASSERT_EQ(pts.size(), 225u);
  for (const vector3& p : pts) EXPECT_NEAR(std::hypot(p.x - 1, p.y - 1), 0.5, 1e-9);
  EXPECT_NEAR(pts.front().z, 0.0, 1e-9);
  EXPECT_NEAR(pts.back().z, 2.0, 1e-9);
  for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].z, pts[i - 1].z);
  // Seven turns of radius 500 mm over 2000 mm.
  EXPECT_NEAR(LineCurveOf(s)->Length(), std::hypot(7 * 2 * kPi * 500.0, 2000.0), 1e-3);
  // Counter-clockwise about A → B: the angle about the axis grows along the line.
  const double a0 = std::atan2(pts[0].y - 1, pts[0].x - 1), a1 = std::atan2(pts[1].y - 1, pts[1].x - 1);
  EXPECT_GT(std::remainder(a1 - a0, 2 * kPi), 0.0);

  mvkLine* w = L("w");
  EXPECT_EQ(w->GetPointCount(0), 3 * 32 + 1);
  const std::vector<vector3> wp = Coords(w);
  EXPECT_NEAR(std::hypot(wp.front().x - 1, wp.front().y - 1), 0.2, 1e-9);
  EXPECT_NEAR(std::hypot(wp.back().x - 1, wp.back().y - 1), 0.6, 1e-9);
  EXPECT_NEAR(std::hypot(wp[48].x - 1, wp[48].y - 1), 0.4, 1e-9);

  ClearDesk();
  Read("line bad=spiral( a, -0.5 [m], b, 0.5 [m] );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 30, {"bad"}}}));
  ClearDesk();
  Read("line kg=spiral( a, 0.5 [kg], b, 0.5 [m] );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 20, {"kg"}}}));
}

// ===== Compound line =====

TEST_F(LineTest, CompoundLineChainsAndBridges) {
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 1, 0, 0) + Point("c", 1, 1, 0) + Point("d", 2, 1, 0) +
                 "vector z=vector( 0 [m], 0 [m], 1 [m] );\n"
                 "line ab=polyLine( list( a, b ) );\nline bc=polyLine( list( b, c ) );\nline cd=polyLine( list( c, d ) );\n"
                 "line met=compoundLine( list( ab, bc ) );\nline gap=compoundLine( list( ab, cd ) );\n"),
            0);
  mvkLine* met = L("met");
  EXPECT_EQ(met->GetPointCount(0), 4);
  EXPECT_NEAR(LineCurveOf(met)->Length(), 2000.0, 1e-9);
  mvkLine* gap = L("gap");
  EXPECT_EQ(gap->GetPointCount(0), 6);
  EXPECT_NEAR(LineCurveOf(gap)->Length(), 3000.0, 1e-9);
  const std::vector<vector3> pts = Coords(gap);
  ASSERT_EQ(pts.size(), 6u);
  ExpectVec(pts[2], vector3(1, 0, 0), 1e-12);
  ExpectVec(pts[3], vector3(1, 1, 0), 1e-12);
  ExpectVec(pts.back(), vector3(2, 1, 0), 1e-12);

  // A listed polyline replaced by a circle: the working line is replaced; changing the points keeps it.
  auto* compound = As<mvkMultiLine>("met");
  mvkLine* kept = compound->GetWorkingLines()[1];
  ASSERT_EQ(Read("point e=point( 1 [m], 2 [m], 0 [m] );\n"), 0);
  dynamic_cast<mvkPassport*>(Find("bc")->GetParam(0))->SetParameter(1, Find("e"), false);
  ASSERT_TRUE(compound->Verify());
  EXPECT_EQ(compound->GetWorkingLines()[1], kept);
  EXPECT_NEAR(LineCurveOf(compound)->Length(), 3000.0, 1e-9);
  ASSERT_EQ(Read("line ring=circle( b, z, 0.5 [m] );\n"), 0);
  dynamic_cast<mvkPassport*>(compound->GetParam(0))->SetParameter(1, Find("ring"), false);
  ASSERT_TRUE(compound->Build());
  EXPECT_NE(dynamic_cast<mvkCircle*>(compound->GetWorkingLines()[1]), nullptr);
  // Line, then a bridge from (1, 0, 0) to the circle's start (1.5, 0, 0), then the circle.
  EXPECT_NEAR(LineCurveOf(compound)->Length(), 1000.0 + 500.0 + 1000.0 * kPi, 1e-6);
  EXPECT_EQ(compound->GetPointCount(0), 2 + 2 + 33);

  ClearDesk();
  Read("line none=compoundLine( list(  ) );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 19, {"none"}}}));
}

// ===== Approximated line =====

TEST_F(LineTest, ApproximatedLineResamplesByArcLength) {
  ASSERT_EQ(Read(Point("a", 0, 0, 0) + Point("b", 0, 1, 0) + "vector z=vector( 0 [m], 0 [m], 1 [m] );\n" +
                 "line ab=polyLine( list( a, b ) );\nline x=apprLine( ab, 0.3 [m] );\n"
                 "line k=circle( a, z, 1 [m] );\nline smooth=apprLine( k, 0.1 [m], lineApproximation = interpolateC2: );\n"),
            0);
  auto* x = As<mvkApproxLine>("x");
  const std::vector<vector3>& s = x->GetSamples();
  ASSERT_EQ(s.size(), 5u);
  const double want[] = {0, 0.3, 0.6, 0.9, 1.0};
  for (int i = 0; i < 5; ++i) ExpectVec(s[static_cast<std::size_t>(i)], vector3(0, want[i], 0), 1e-9);
  EXPECT_NEAR(LineCurveOf(x)->Length(), 1000.0, 1e-9);

  // A circle of radius 1 resampled every 0.1 m: 63 samples on the circle and its end; the interpolated
  // curve is closed and its length close to 2π.
  auto* smooth = As<mvkApproxLine>("smooth");
  for (const vector3& p : smooth->GetSamples()) EXPECT_NEAR(EuclidNorm(p), 1.0, 1e-9);
  EXPECT_TRUE(smooth->IsClosed());
  EXPECT_NEAR(LineCurveOf(smooth)->Length(), 2000.0 * kPi, 2.0);

  ClearDesk();
  Read("line kg=apprLine( ab, 0.3 [kg] );\n");
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 0, {"kg"}}}));
}

}  // namespace
}  // namespace velto::test
