// Grid surfaces: the function surface's grid and kernel surface (through every grid point, in
// millimetres), the approximation methods, and the checks with their desk messages.
#include "expressions/Table.h"
#include "elements/bodies/Surfaces.h"
#include "tests/support/TestSupport.h"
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

// ===== Table surfaces =====

class TableSurfaceTest : public SurfaceTest {
 protected:
  std::string File(const std::string& name, const std::string& text) {
    WriteFile(dir.path() / name, text);
    return (dir.path() / name).string();
  }
  // 12 records in 3 rows of 4: x = 0, 0.1, 0.2, 0.3 along a row, rows at y = 0, 1, 2, z = x·y.
  std::string Grid(const std::string& name) {
    std::string text = "3\nx [m]\ny [m]\nz [m]\n";
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) text += std::to_string(0.1 * c) + " " + std::to_string(r) + " " + std::to_string(0.1 * c * r) + "\n";
    return File(name, text);
  }
  DeskEntry Refused(const std::string& text) {
    NewProject();
    EXPECT_EQ(Read("point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(text), 0) << text;
    const auto desk = DeskMessages();
    return desk.empty() ? DeskEntry{0, 0, {}} : desk.back();
  }
  mvkBSurfaceTable* T(const char* name) { return dynamic_cast<mvkBSurfaceTable*>(Find(name)); }
  TempDir dir;
};

TEST_F(TableSurfaceTest, RowsAreDetectedAndTheSurfacePassesThroughTheRecords) {
  const std::string grid = Grid("grid.tbl");
  ASSERT_EQ(Read("point o=point( 0 [m], 0 [m], 1 [m] );\nnode n=nodePoint( o );\n"
                 "surface t=tableSurface( n, \"" + grid + "\" );\n"
                 "surface a=tableSurface( n, \"" + grid + "\", surfaceApproximation = SurfaceApproximationC2:, "
                 "Tolerance = 0.001 [m] );\n"),
            0);
  mvkBSurfaceTable* t = T("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetPointsPerRow(), 4);
  EXPECT_EQ(t->GetCountU(0), 3);
  EXPECT_EQ(t->GetCountV(0), 4);
  ExpectVec(t->GetWorldPoint(2, 3), {0.3, 2, 1.6}, 1e-12);
  ASSERT_TRUE(t->IsBuilt());
  // Method 0 through every record; the C2 approximation within its tolerance of 1 mm.
  for (mvkBSurfaceTable* s : {t, T("a")}) {
    auto* face = dynamic_cast<BaseGeometry::Surface*>(s->GetGeometry());
    ASSERT_NE(face, nullptr);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) {
        const vector3 want = s->GetLocalPoint(i, j) * 1000.0;
        BaseDraw3D::XYZ p(want.x, want.y, want.z);
        double u = 0, v = 0;
        bool f1 = false, f2 = false, f3 = false, f4 = false;
        ASSERT_TRUE(face->ProjectPoint(p, u, v, f1, f2, f3, f4));
        vector3 on;
        ASSERT_TRUE(s->Evaluate(u, v, on));
        EXPECT_LT(EuclidNorm(on - want), s == t ? 1e-7 : 1.0) << i << " " << j;
      }
  }
  // The file is read once while it does not change.
  const int reads = t->GetReads();
  ASSERT_TRUE(t->Verify());
  EXPECT_EQ(t->GetReads(), reads);
  // An approximation flag outside the methods is a program error.
  auto* flag = dynamic_cast<mvkFLAG*>(T("a")->GetParam(3));
  ASSERT_NE(flag, nullptr);
  flag->Set(128);
  EXPECT_EQ(ProgError([&] { T("a")->Verify(); }), "mvkBSurfaceTable::Verify : incorrect approximation method");
}

TEST_F(TableSurfaceTest, SphericalRecords) {
  const std::string sph = File("sph.tbl", "3\nphi [rad]\ntheta [rad]\nr [m]\n"
                                          "0 1.5707963267948966 1\n0.1 1.5707963267948966 1\n"
                                          "0 1.2 1\n0.1 1.2 1\n");
  ASSERT_EQ(Read("point o=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( o );\n"
                 "surface s=tableSurface( n, \"" + sph + "\", qPoints = 2 );\n"),
            0);
  EXPECT_EQ(T("s")->GetCoordinateKind(), 3);
  ExpectVec(T("s")->GetLocalPoint(0, 0), {1, 0, 0}, 1e-15);
}

TEST_F(TableSurfaceTest, ChecksGiveTheirDeskMessages) {
  const std::string grid = Grid("grid.tbl");
  const std::string same = File("same.tbl", "3\nx [m]\ny [m]\nz [m]\n0 0 0\n0 0 0\n1 0 0\n2 0 0\n");
  const std::string two = File("two.tbl", "2\nx [m]\ny [m]\n0 0\n1 0\n2 0\n3 0\n");
  const std::string mass = File("mass.tbl", "3\nx [m]\ny [kg]\nz [m]\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n");
  auto surface = [](const std::string& file, const std::string& options) {
    return "surface s=tableSurface( n, \"" + file + "\"" + options + " );\n";
  };
  const struct {
    std::string text;
    int group, number;
  } cases[] = {
      {surface(grid, ", qPoints = 5"), 600, 6},
      {surface(grid, ", qPoints = 12"), 600, 7},
      {surface(grid, ", qPoints = 1"), 600, 4},
      {surface(grid, ", Tolerance = -0.1 [m]"), 600, 9},
      {surface(grid, ", Tolerance = 1 [kg]"), 600, 8},
      {surface(same, ""), 600, 12},
      {surface(two, ""), 500, 5},
      {surface(mass, ""), 500, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DeskEntry got = Refused(c.text);
    EXPECT_EQ(got.group, c.group);
    EXPECT_EQ(got.number, c.number);
  }
  // Coincident first records: (600, 5) then (600, 12).
  Refused(surface(same, ""));
  const auto desk = DeskMessages();
  ASSERT_GE(desk.size(), 2u);
  EXPECT_EQ(desk[desk.size() - 2].number, 5);
}

}  // namespace
}  // namespace velto::test
