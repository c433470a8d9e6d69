// Function lines: samples, drawing, checks and the call-back curve of the geometry library.
#include "elements/lines/FunctionLines.h"
#include "shapegeo/shapegeo.h"
#include "tests/lines/LineTestSupport.h"

#include <cmath>

namespace velto::test {
namespace {

BaseGeometry::Curve* CurveOf(mvkLine* line) { return dynamic_cast<BaseGeometry::Curve*>(line->GetGeometry()); }

constexpr const char* kBase =
    "point o=point( 1 [m], 2 [m], 3 [m] );\n"
    "node n=node( o, 0 [rad], 0 [rad], 0.5 [rad] );\n"
    "function sq(x [m]) = #x*#x/(1 [m]);\n"
    "function one(p [rad]) = 1 [m];\n";

TEST_F(LineTest, FunctionXYDrawsTheGraphInTheNodeAxes) {
  ASSERT_EQ(Read(std::string(kBase) + "line g=functionX( n, sq, lengthLine = 2 [m], lineN = 5 );\n"), 0);
  mvkLine* g = L("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetPointCount(0), 5);
  EXPECT_EQ(g->GetPointCount(128), 5);
  const std::vector<vector3> pts = Coords(g);
  ASSERT_EQ(pts.size(), 5u);
  const trans W = N("n")->GetWorldTrans();
  const double xs[] = {-1, -0.5, 0, 0.5, 1};
  for (int i = 0; i < 5; ++i) ExpectVec(pts[i], TransPoint(W, vector3(xs[i], xs[i] * xs[i], 0)), 1e-12);

  // The library's call-back curve: parameter ±500 L mm, point (t, t²/1000) at t = 250, and its
  // tessellation in the node's axes gives the drawn points.
  BaseGeometry::Curve* c = CurveOf(g);
  ASSERT_NE(c, nullptr);
  std::vector<int> counts = {5};
  std::vector<BaseGeometry::XYZ> mm;
  c->Tesselate(counts, mm, true);
  ASSERT_EQ(mm.size(), 5u);
  for (int i = 0; i < 5; ++i)
    ExpectVec(TransPoint(W, vector3(mm[i].x, mm[i].y, mm[i].z) * 0.001), pts[i], 1e-9);
  BaseGeometry::XYZ p, tangent, normal, binormal;
  double k = 0;
  ASSERT_TRUE(c->GetParameters(250.0, 1e-9, p, tangent, normal, binormal, k));
  EXPECT_NEAR(p.x, 250.0, 1e-9);
  EXPECT_NEAR(p.y, 62.5, 1e-9);
  // y = x²/1000 (mm): y'' / (1 + y'²)^1.5 at x = 250 is 0.002 / 1.25^1.5.
  EXPECT_NEAR(k, 0.002 / std::pow(1.25, 1.5), 1e-9);
  EXPECT_NEAR(tangent.y / tangent.x, 0.5, 1e-9);
  // Arc length of y = x²/1000 over −1000..1000 mm.
  const double arc = 1000.0 * (std::sqrt(5.0) + std::asinh(2.0) / 2.0);
  EXPECT_NEAR(c->Length(), arc, 1e-2);

  // Seven points without "lineN"; a change to 9 rebuilds the primitives.
  ASSERT_EQ(Read("line h=functionX( n, sq );\n"), 0);
  EXPECT_EQ(L("h")->GetPointCount(0), 7);
  L("h")->UpdatePrimitives();
  EXPECT_EQ(L("h")->PolyPrimitive()->GetPointCount(), 7);
  ASSERT_EQ(Read("line h2=functionX( n, sq, lineN = 9 );\n"), 0);
  L("h2")->UpdatePrimitives();
  EXPECT_EQ(L("h2")->PolyPrimitive()->GetPointCount(), 9);
}

TEST_F(LineTest, FunctionPolarDrawsACircle) {
  ASSERT_EQ(Read(std::string(kBase) + "line r=functionPolar( n, one, lineN = 9 );\n"), 0);
  mvkLine* r = L("r");
  const trans W = N("n")->GetWorldTrans();
  const std::vector<vector3> pts = Coords(r);
  ASSERT_EQ(pts.size(), 9u);
  ExpectVec(pts.front(), TransPoint(W, vector3(-1, 0, 0)), 1e-12);
  ExpectVec(pts[4], TransPoint(W, vector3(1, 0, 0)), 1e-12);
  ExpectVec(pts.back(), pts.front(), 1e-12);
  for (const vector3& p : pts) EXPECT_NEAR(EuclidNorm(p - W.origin), 1.0, 1e-12);
  BaseGeometry::Curve* c = CurveOf(r);
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->Length(), 2000.0 * kPi, 1e-6);
  BaseGeometry::XYZ p, tangent, normal, binormal;
  double k = 0;
  ASSERT_TRUE(c->GetParameters(0.3, 1e-9, p, tangent, normal, binormal, k));
  EXPECT_NEAR(k, 1e-3, 1e-9);
  EXPECT_NEAR(p.x, 1000.0 * std::cos(0.3), 1e-9);
}

TEST_F(LineTest, FunctionLineRefusals) {
  ASSERT_EQ(Read(std::string(kBase) +
                 "function two(x [m], y [m]) = #x + #y;\n"
                 "function mass(x [m]) = 1 [kg];\n"
                 "function slow(u [s]) = 1 [m];\n"
                 "function root(x [m]) = sqrt(#x/(1 [m])) * 1 [m];\n"),
            0);
  const struct {
    const char* text;
    int number;
  } cases[] = {
      {"functionPolar( n, one, lengthArc = 7 [rad] )", 18},
      {"functionX( n, two )", 9},
      {"functionX( n, mass )", 10},
      {"functionX( n, slow )", 11},
      {"functionPolar( n, sq )", 16},
      {"functionX( n, sq, lengthLine = 1 [kg] )", 12},
      {"functionPolar( n, one, lengthArc = 1 [m] )", 17},
      {"functionX( n, sq, lengthLine = -1 [m] )", 13},
      {"functionX( n, sq, lineN = 1 )", 14},
      {"functionX( n, sq, lineN = 5 [m] )", 15},
      {"functionX( n, root )", 21},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "f" + std::to_string(k++);
    ClearDesk();
    Read("line " + name + "=" + c.text + ";\n");
    // The line's message (an evaluation that fails may queue the function's own first).
    std::vector<DeskEntry> desk = DeskMessages();
    std::erase_if(desk, [](const DeskEntry& e) { return e.group != 500; });
    ASSERT_EQ(desk.size(), 1u);
    EXPECT_EQ(desk.front().number, c.number);
    EXPECT_EQ(desk.front().args.front(), name);
  }
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// A function that cannot be evaluated where the geometry library asks the call-back curve for a point:
// the call-back answers false and writes the function's message (2000, 19) with its name and the
// argument out at once (the library then gives up on the request with its own exception).
TEST_F(LineTest, CallBackCurveWritesTheFailedEvaluationOut) {
  ASSERT_EQ(Read(std::string(kBase) +
                 "scalar shift=2;\n"
                 "function root(x [m]) = sqrt(#x/(1 [m]) + shift) * 1 [m];\n"
                 "line g=functionX( n, root, lengthLine = 2 [m], lineN = 5 );\n"),
            0);
  BaseGeometry::Curve* c = CurveOf(L("g"));
  ASSERT_NE(c, nullptr);
  std::vector<std::string> lines;
  const DeskServices saved = GetDeskServices();
  DeskServices desk = saved;
  desk.messageText = [](int id, kvstring& text) {
    text = kvstring("E: message ") + kvstring(id) + " @1 @2";
    return true;
  };
  desk.hasOutputWindow = [] { return true; };
  desk.addOutputLine = [&lines](const kvstring& line) { lines.push_back(line.ToUtf8()); };
  SetDeskServices(desk);
  // Past x = −0.5 m the root of a negative number is asked for once the scalar says so.
  SetNumber(Find("shift"), 0, 0.5);
  ClearDesk();
  BaseGeometry::XYZ p, tangent, normal, binormal;
  double k = 0;
  bool answered = false;
  try {
    answered = c->GetParameters(-1000.0, 1e-9, p, tangent, normal, binormal, k);
  } catch (...) {
  }
  SetDeskServices(saved);
  EXPECT_FALSE(answered);
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
  bool written = false;
  for (const std::string& l : lines) written = written || (l.find("message 2019 root") != std::string::npos && l.find("-1") != std::string::npos);
  EXPECT_TRUE(written) << (lines.empty() ? std::string("no output") : lines.front());
}

}  // namespace
}  // namespace velto::test
