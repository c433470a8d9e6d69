// The mirror line: a line reflected in a plane, alone and inside a compound line.
#include "model/geometry/Plane.h"
#include "elements/lines/MirrorLine.h"
#include "shapegeo/shapegeo.h"
#include "tests/lines/LineTestSupport.h"

namespace velto::test {
namespace {

TEST_F(LineTest, MirrorLineReflectsItsSourceInThePlane) {
  ASSERT_EQ(Read("point a=point( 0.5 [m], 0 [m], 0 [m] );\npoint b=point( 1 [m], 0.5 [m], 0.2 [m] );\n"
                 "point c=point( 2 [m], 1 [m], 0 [m] );\n"
                 "vector nx=vector( 1 [m], 0 [m], 0 [m] );\n"
                 "point q=point( 1 [m], 0 [m], 0 [m] );\n"
                 "plane yz=plane( nx, 0 [m] );\nplane at1=planePV( q, nx );\n"
                 "line p=polyLine( list( a, b, c ) );\n"
                 "line s=polyLine( list( a, b, c ), lineApproximation = interpolateC2: );\n"
                 "line m=mirror( p, yz );\nline ms=mirror( s, yz, lineStyle = dash: );\nline m1=mirror( p, at1 );\n"),
            0);
  const std::vector<vector3> src = Coords(L("p"));
  const std::vector<vector3> img = Coords(L("m"));
  ASSERT_EQ(img.size(), src.size());
  for (std::size_t i = 0; i < src.size(); ++i) ExpectVec(img[i], vector3(-src[i].x, src[i].y, src[i].z), 1e-12);
  const std::vector<vector3> img1 = Coords(L("m1"));
  for (std::size_t i = 0; i < src.size(); ++i) ExpectVec(img1[i], vector3(2 - src[i].x, src[i].y, src[i].z), 1e-12);

  // A smooth source: the same point count, the image of each drawn point, the same length.
  mvkLine* ms = L("ms");
  EXPECT_EQ(ms->GetPointCount(0), L("s")->GetPointCount(0));
  EXPECT_EQ(ms->GetLineStyle(), 1);
  const std::vector<vector3> ss = Coords(L("s")), si = Coords(ms);
  ASSERT_EQ(ss.size(), si.size());
  for (std::size_t i = 0; i < ss.size(); ++i) ExpectVec(si[i], vector3(-ss[i].x, ss[i].y, ss[i].z), 1e-9);
  auto length = [](mvkLine* l) { return dynamic_cast<BaseGeometry::Curve*>(l->GetGeometry())->Length(); };
  EXPECT_NEAR(length(ms), length(L("s")), 1e-9);

  // Inside a compound line the reflected piece keeps its place: p, then a bridge from c to the image of
  // a, then the image.
  ASSERT_EQ(Read("line chain=compoundLine( list( p, m ) );\n"), 0);
  mvkLine* chain = L("chain");
  ASSERT_NE(chain->GetGeometry(), nullptr);
  const std::vector<vector3> all = Coords(chain);
  ASSERT_EQ(all.size(), 4u + 2u + 4u);
  ExpectVec(all[5], vector3(-0.5, 0, 0), 1e-9);
  ExpectVec(all.back(), vector3(-2, 1, 0), 1e-9);
  EXPECT_NEAR(length(chain), 2 * length(L("p")) + 1000.0 * std::hypot(2.5, 1.0), 1e-6);
}

}  // namespace
}  // namespace velto::test
