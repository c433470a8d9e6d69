// The table polyline: layouts of the table's columns, imported points, rereading the file.
#include "tests/lines/LineTestSupport.h"

#include <chrono>
#include <filesystem>

namespace velto::test {
namespace {

namespace fs = std::filesystem;

class TableLineTest : public LineTest {
 protected:
  std::string File(const std::string& name, const std::string& text) {
    const fs::path p = dir.path() / name;
    WriteFile(p, text);
    return p.string();
  }
  std::string Line(const std::string& name, const std::string& file, const std::string& options = "") {
    return "line " + name + "=tablePolyLine( n, \"" + file + "\"" + options + " );\n";
  }
  TempDir dir;
};

constexpr const char* kNode =
    "point o=point( 1 [m], 2 [m], 3 [m] );\nnode n=node( o, 0 [rad], 0 [rad], 0.5 [rad] );\n";

TEST_F(TableLineTest, LayoutsOfTheColumns) {
  const std::string polar = File("polar.tbl", "2\nphi [rad]\nr [m]\n0 1\n1.5707963267948966 1\n");
  const std::string cyl = File("cyl.tbl", "3\nphi [deg]\nr [mm]\nz [mm]\n0 1000 0\n90 1000 500\n180 1000 1000\n");
  const std::string time = File("time.tbl", "3\nt [s]\nx [m]\ny [m]\n0 0 0\n1 1 1\n");
  const std::string four = File("four.tbl", "4\na [m]\nb [m]\nc [m]\nd [m]\n0 0 0 0\n1 1 1 1\n");
  ASSERT_EQ(Read(std::string(kNode) + Line("p", polar) + Line("c", cyl, ", lineStyle = dash:")), 0);
  auto* p = As<mvkTablePolyLine>("p");
  EXPECT_EQ(p->GetLayout(), 5);
  EXPECT_TRUE(p->IsPlanar());
  EXPECT_TRUE(p->IsPlaneDefined());
  ExpectMat(p->GetFrame().rotation, matrix::Identity(), 0);
  const trans W = N("n")->GetWorldTrans();
  vector3 q;
  p->GetPoint(0, q);
  ExpectVec(q, TransPoint(W, vector3(1, 0, 0)), 1e-12);
  p->GetPoint(1, q);
  ExpectVec(q, TransPoint(W, vector3(0, 1, 0)), 1e-12);

  auto* c = As<mvkTablePolyLine>("c");
  EXPECT_EQ(c->GetLayout(), 2);
  EXPECT_EQ(c->GetLineStyle(), 1);
  c->GetPoint(1, q);
  ExpectVec(q, TransPoint(W, vector3(0, 1, 0.5)), 1e-12);
  c->GetPoint(2, q);
  ExpectVec(q, TransPoint(W, vector3(-1, 0, 1)), 1e-12);

  ClearDesk();
  Read(Line("t", time));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 6, {"t"}}}));
  ClearDesk();
  Read(Line("f", four));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 5, {"f"}}}));
}

TEST_F(TableLineTest, ImportedPointsFollowTheTable) {
  const std::string rows = File("rows.tbl", "3\nx [m]\ny [m]\nz [m]\n0 0 0\n1 0 0\n1 1 0.5\n0 1 1\n");
  ASSERT_EQ(Read(std::string(kNode) + Line("t", rows, ", linePoints = importedPoints:")), 0);
  auto* t = As<mvkTablePolyLine>("t");
  const trans W = N("n")->GetWorldTrans();
  std::vector<mvkPassport*> points;
  for (int k = 1; k <= 4; ++k) {
    mvkPoint* p = AsPoint(t->FindChild(kvstring(("point" + std::to_string(k)).c_str())));
    ASSERT_NE(p, nullptr) << k;
    points.push_back(p);
  }
  ExpectVec(AsPoint(points[2])->gPoint3(), TransPoint(W, vector3(1, 1, 0.5)), 1e-12);
  ExpectVec(AsPoint(points[3])->gPoint3(), TransPoint(W, vector3(0, 1, 1)), 1e-12);

  // Four new rows: the same objects move.
  WriteFile(rows, "3\nx [m]\ny [m]\nz [m]\n0 0 0\n2 0 0\n2 2 0.5\n0 2 1\n");
  std::filesystem::last_write_time(rows, std::filesystem::last_write_time(rows) + std::chrono::seconds(2));
  ASSERT_TRUE(t->Build());
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(t->FindChild(kvstring(("point" + std::to_string(k)).c_str())), points[static_cast<std::size_t>(k - 1)]);
  ExpectVec(AsPoint(points[2])->gPoint3(), TransPoint(W, vector3(2, 2, 0.5)), 1e-12);

  // A point used by another object keeps the points where they are.
  ASSERT_EQ(Read("vector v=vectorPP( o, t.point2 );\n"), 0);
  ClearDesk();
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(132);
  mvkPassport::MarkAnonymous(flag, false);
  t->SetParameter(5, flag, false);
  EXPECT_FALSE(t->Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{500, 25, {}}}));
  EXPECT_NE(t->FindChild("point2"), nullptr);
  // Unused, they go.
  prj->Remove(Find("v"));
  EXPECT_TRUE(t->Verify());
  EXPECT_EQ(t->FindChild("point1"), nullptr);
  EXPECT_EQ(t->GetVertexCount(), 4);
}

TEST_F(TableLineTest, TheFileIsReadAgainOnlyWhenItChanges) {
  const std::string rows = File("rows.tbl", "2\nx [m]\ny [m]\n0 0\n1 0\n1 1\n");
  ASSERT_EQ(Read(std::string(kNode) + Line("t", rows)), 0);
  auto* t = As<mvkTablePolyLine>("t");
  const int reads = t->GetReadCount();
  ASSERT_TRUE(t->Build());
  EXPECT_EQ(t->GetReadCount(), reads);
  WriteFile(rows, "2\nx [m]\ny [m]\n0 0\n1 0\n1 1\n2 2\n");
  std::filesystem::last_write_time(rows, std::filesystem::last_write_time(rows) + std::chrono::seconds(2));
  ASSERT_TRUE(t->Build());
  EXPECT_EQ(t->GetReadCount(), reads + 1);
  EXPECT_EQ(t->GetVertexCount(), 4);
  // A change of method reads it again too.
  ASSERT_EQ(Read(Line("s", rows, ", lineApproximation = interpolateC2:")), 0);
  EXPECT_EQ(As<mvkTablePolyLine>("s")->GetMethod(), 1);
  EXPECT_EQ(As<mvkTablePolyLine>("s")->GetPointCount(0), 32);
}

}  // namespace
}  // namespace velto::test
