// Grid surfaces: the function surface's grid and kernel surface (through every grid point, in
// millimetres), the approximation methods, and the checks with their desk messages.
#include "model/bodies/Surfaces.h"
#include "shapegeo/shapegeo.h"
#include "tests/bodies/BodyTestSupport.h"

namespace velto::test {
namespace {

constexpr const char* kBase =
    "point o=point( 0.1 [m], 0.2 [m], 0.3 [m] );\nnode n=nodePoint( o );\n"
    "function xy(x [m], y [m]) = #x*#y/(1 [m]);\n"
    "function flat(x [m], y [m]) = 0 [m];\n";

class SurfaceTest : public BodyTest {
 protected:
  mvkBSurfaceFunction* F(const char* name) { return dynamic_cast<mvkBSurfaceFunction*>(Find(name)); }
};

TEST_F(SurfaceTest, FunctionSurfacesSampleACentredGrid) {
  ASSERT_EQ(Read(std::string(kBase) + "surface f=functionXY( n, flat, l1 = 2 [m], n1 = 5 );\n"
                                      "surface one=functionXY( n, flat, n1 = 1 );\n"
                                      "surface g=functionXY( n, xy, l1 = 2 [m], l2 = 1 [m], n1 = 3, n2 = 3 );\n"),
            0);
  mvkBSurfaceFunction* f = F("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetCountU(0), 5);
  ExpectVec(f->GetLocalPoint(0, 0), {-1, -0.5, 0}, 1e-15);
  ExpectVec(f->GetLocalPoint(4, 1), {1, 0.5, 0}, 1e-15);
  ExpectVec(f->GetWorldPoint(4, 1), {1.1, 0.7, 0.3}, 1e-15);
  // A count of 1 is drawn as 2.
  EXPECT_EQ(F("one")->GetCountU(0), 2);
  F("one")->UpdatePrimitives();
  auto* mesh = dynamic_cast<mvkGeomRectMesh*>(F("one")->GetPrimitives().At(1));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetRows(), 2);
  ExpectVec(mesh->GetPoint(1, 1), {0.6, 0.7, 0.3}, 1e-15);

  // z = x·y by method 0 passes through every grid node, in millimetres, in the node's axes.
  mvkBSurfaceFunction* g = F("g");
  ASSERT_TRUE(g->IsBuilt());
  auto* face = dynamic_cast<BaseGeometry::Surface*>(g->GetGeometry());
  ASSERT_NE(face, nullptr);
  double u0, u1, v0, v1;
  g->GetBounds(u0, u1, v0, v1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const vector3 want = g->GetLocalPoint(i, j) * 1000.0;
      BaseDraw3D::XYZ p(want.x, want.y, want.z);
      double u = 0, v = 0;
      bool a = false, b = false, c = false, d = false;
      ASSERT_TRUE(face->ProjectPoint(p, u, v, a, b, c, d)) << i << " " << j;
      vector3 on;
      ASSERT_TRUE(g->Evaluate(u, v, on));
      EXPECT_LT(EuclidNorm(on - want), 1e-7) << i << " " << j;
    }
  ExpectVec(g->GetLocalPoint(2, 2), {1, 0.5, 0.5}, 1e-15);
  // A plane or a solid other than a sphere is flat and unbounded.
  EXPECT_EQ(g->GetRadius(), 1e11);
}

TEST_F(SurfaceTest, ApproximationMethods) {
  ASSERT_EQ(Read(std::string(kBase) + "surface g=functionXY( n, xy, l1 = 2 [m], l2 = 2 [m], n1 = 4, n2 = 5 );\n"), 0);
  mvkBSurfaceFunction* g = F("g");
  // C2 interpolation: through the points at the interpolation's own parameters, found by projection.
  for (int method : {1, 4}) {
    SCOPED_TRACE(method);
    g->SetApproximation(method, 0.01);
    ASSERT_TRUE(g->BuildSurface());
    ASSERT_TRUE(g->IsBuilt());
    ASSERT_TRUE(g->MakeGeometry());
    auto* face = dynamic_cast<BaseGeometry::Surface*>(g->GetGeometry());
    ASSERT_NE(face, nullptr);
    const vector3 want = g->GetLocalPoint(1, 3) * 1000.0;
    BaseDraw3D::XYZ p(want.x, want.y, want.z);
    double u = 0, v = 0;
    bool a = false, b = false, c = false, d = false;
    ASSERT_TRUE(face->ProjectPoint(p, u, v, a, b, c, d));
    vector3 on;
    ASSERT_TRUE(g->Evaluate(u, v, on));
    // z = x·y is bilinear: every method reproduces it.
    EXPECT_LT(EuclidNorm(on - want), method == 1 ? 1e-7 : 1e-6);
  }
  EXPECT_FALSE([&] {
    g->SetApproximation(5, 0.01);
    return g->BuildSurface();
  }());
}

TEST_F(SurfaceTest, BezierRowsBeyondTheKernelsDegree) {
  const int limit = mvkSurface::MaxBezierDegree() + 1;
  ASSERT_EQ(Read(std::string(kBase) + "surface g=functionXY( n, flat, n1 = " + std::to_string(limit + 1) + ", n2 = 2 );\n"),
            0);
  GetInfoDesk()->SetTop(0);
  mvkBSurfaceFunction* g = F("g");
  g->SetApproximation(4, 0.01);
  ASSERT_TRUE(g->BuildSurface());
  EXPECT_FALSE(g->IsBuilt());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{600, 10, {"g", std::to_string(limit)}}}));
  EXPECT_EQ(limit, 26);
}

TEST_F(SurfaceTest, ChecksGiveTheirDeskMessages) {
  const std::string base = std::string(kBase) +
                           "function three(x [m], y [m], z [m]) = #x;\n"
                           "function angles(x [rad], y [rad]) = 1 [m];\n"
                           "function mass(x [m], y [m]) = 1 [kg];\n"
                           "function root(x [m], y [m]) = sqrt(#x/(1 [m])-1)*(1 [m]);\n";
  const struct {
    const char* text;
    int group, number;
  } cases[] = {
      {"surface s=functionXY( n, three );", 600, 0},
      {"surface s=functionXY( n, angles );", 600, 1},
      {"surface s=functionXY( n, mass );", 600, 2},
      {"surface s=functionXY( n, root );", 600, 3},
      {"surface s=functionXY( n, flat, l1 = 1 [kg] );", 400, 0},
      {"surface s=functionXY( n, flat, n2 = 3 [m] );", 400, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewProject();
    ASSERT_EQ(Read(base), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(std::string(c.text) + "\n"), 0);
    const std::vector<DeskEntry> desk = DeskMessages();
    ASSERT_FALSE(desk.empty());
    EXPECT_EQ(desk.back().group, c.group);
    EXPECT_EQ(desk.back().number, c.number);
    EXPECT_EQ(desk.back().args.at(0), "s");
  }
}

}  // namespace
}  // namespace velto::test
