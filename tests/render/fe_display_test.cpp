// The finite-element display's rules that hold without a window: the frames of the swing by tick, the
// spin steps of the legend factors, the mesh primitive's refusal of points of another count, and the
// curved edges of line elements turned with their grid points.
#include "render/FEDisplay.h"

#include "elements/flex/FlexBodyData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velto::render {
namespace {

TEST(FEDisplayRules, TicksWalkTheFramesOfTheSwing) {
  // 32 ticks with 8 steps: 0..8 growing to full amplitude, back to 0, 9..16 (the negative frames), back.
  std::vector<int> frames;
  for (int t = 0; t < 32; ++t) frames.push_back(FEMFrameIndex(t, 8));
  const std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1,
                                  0, 9, 10, 11, 12, 13, 14, 15, 16, 15, 14, 13, 12, 11, 10, 9};
  EXPECT_EQ(frames, expected);
}

TEST(FEDisplayRules, LegendFactorsStepByTheirLeadingPowerOfTen) {
  struct Case {
    double from;
    bool up;
    double to;
  };
  for (const Case& c : {Case{1, false, 0.9}, Case{0.3, false, 0.2}, Case{0.1, false, 0.09}, Case{0.09, false, 0.08},
                        Case{2, false, 1}, Case{1.5, false, 1.4}, Case{0.9, true, 1}, Case{1, true, 2}, Case{9, true, 10}})
    EXPECT_DOUBLE_EQ(StepFactor(c.from, c.up), c.to) << c.from << (c.up ? " up" : " down");
}

TEST(FEDisplayRules, TheMeshTakesNewPointsOnlyOfItsOwnCount) {
  FlexDrawFace line;
  line.nodes = {0, 1};
  line.line = true;
  FEMeshPrimitive mesh({line}, {vector3(0, 0, 0), vector3(1, 0, 0)}, 0xff);
  EXPECT_FALSE(mesh.UpdatePoints({vector3(0, 0, 0), vector3(1, 1, 0), vector3(2, 0, 0)}));
  EXPECT_EQ(mesh.GetNodes()[1].y, 0.0);
  EXPECT_TRUE(mesh.UpdatePoints({vector3(0, 0, 0), vector3(1, 1, 0)}));
  EXPECT_EQ(mesh.GetNodes()[1].y, 1.0);
  // Picking along the outline: a point on the segment in view coordinates is a hit.
  mesh.Transform(matrix::Identity());
  vector3 nearest;
  EXPECT_EQ(mesh.PickDistance(0.5, 0.5, nearest), 0.0);
  EXPECT_GT(mesh.PickDistance(0.5, -0.5, nearest), 0.1);
}

// A three-point line element (0-1-2) and a bar from point 2 to point 3, which depends on 2. Point 1 moves
// up by 0.1 and turns 0.2 rad about z, point 2 turns 0.5 rad about y (point 3 goes with it); the body frame
// is turned by 90 degrees about x and moved. Each edge's control points lie half a rest chord from their
// grid point, turned by the point's rotation and then by the frame.
TEST(FEDisplayRules, LineElementEdgesTurnWithTheirGridPoints) {
  velto::flex::FlexBodyData data("a", "b");
  const vector3 rest[4] = {vector3(0, 0, 0), vector3(1, 0, 0), vector3(2, 0, 0), vector3(2, 0, 1)};
  for (int i = 0; i < 4; ++i) {
    velto::flex::FlexNode n;
    n.id = i + 1;
    n.position = rest[i];
    ASSERT_TRUE(data.nodes.InsertNode(n, true));
  }
  data.nodes.Renumber();
  data.nodes.MakeDependent(3, 2);
  data.nodes.BuildIndependentList();
  ASSERT_EQ(data.nodes.IndependentCount(), 3);
  velto::flex::ElementType beam3, bar;
  velto::flex::ElementFace open3, open2;
  open3.closed = 2;
  open3.corners = {{1, false, false}, {2, false, false}, {3, false, false}};
  beam3.faces.push_back(open3);
  open2.closed = 2;
  open2.corners = {{1, false, false}, {2, false, false}};
  bar.faces.push_back(open2);
  velto::flex::FlexElement a, b;
  a.type = &beam3;
  a.nodeIndices = {0, 1, 2};
  b.type = &bar;
  b.nodeIndices = {2, 3};
  data.elements = {a, b};
  std::vector<FlexDrawFace> faces;
  std::vector<vector3> restNodes;
  MakeFlexDrawFaces(data, faces, restNodes);
  ASSERT_EQ(faces.size(), 2u);

  std::vector<std::int32_t> lineFaces;
  std::vector<std::vector<vector3>> vectors;
  MakeEdgeVectors(faces, restNodes, 21, lineFaces, vectors);
  EXPECT_TRUE(lineFaces.empty());  // a model of more than 20 elements has none
  EXPECT_TRUE(vectors.empty());
  MakeEdgeVectors(faces, restNodes, data.elements.size(), lineFaces, vectors);
  ASSERT_EQ(lineFaces, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(vectors.size(), 2u);
  ASSERT_EQ(vectors[0].size(), 4u);  // 2 (m − 1) for m points
  ASSERT_EQ(vectors[1].size(), 2u);

  const std::vector<double> field = {0, 0, 0, 0, 0, 0, 0, 0.1, 0, 0, 0, 0.2, 0, 0, 0, 0, 0.5, 0};
  const matrix Rx = REPundo(vector3(M_PI / 2, 0, 0));
  const trans F(vector3(5, 6, 7), Rx);
  std::vector<vector3> drawn = data.nodes.Placed(&field, 1.0);
  for (vector3& p : drawn) p = TransPoint(F, p);
  FEMeshPrimitive mesh(faces, drawn, 0xff);
  mesh.SetEdgeVectors(lineFaces, vectors);
  // Undeformed (no turns): no edge points, the line elements drawn straight.
  mesh.PlaceEdges({}, Rx);
  EXPECT_TRUE(mesh.GetEdgePoints().empty());
  mesh.PlaceEdges(data.nodes.Turns(&field), Rx);
  const auto& points = mesh.GetEdgePoints();
  ASSERT_EQ(points.size(), 2u);
  ASSERT_EQ(points[0].size(), 4u);
  ASSERT_EQ(points[1].size(), 2u);
  // The turns written out: about z by 0.2 at point 1, about y by 0.5 at points 2 and 3.
  const double c2 = std::cos(0.2), s2 = std::sin(0.2), c5 = std::cos(0.5), s5 = std::sin(0.5);
  const vector3 expected0[4] = {
      drawn[0] + Rx * vector3(0.5, 0, 0),              // point 0 does not turn
      drawn[1] + Rx * vector3(-0.5 * c2, -0.5 * s2, 0),  // −half chord at point 1
      drawn[1] + Rx * vector3(0.5 * c2, 0.5 * s2, 0),    // +half chord at point 1
      drawn[2] + Rx * vector3(-0.5 * c5, 0, 0.5 * s5)};  // −half chord at point 2
  for (int o = 0; o < 4; ++o) EXPECT_LT(EuclidNorm(points[0][o] - expected0[o]), 1e-14) << o;
  const vector3 expected1[2] = {drawn[2] + Rx * vector3(0.5 * s5, 0, 0.5 * c5), drawn[3] + Rx * vector3(-0.5 * s5, 0, -0.5 * c5)};
  for (int o = 0; o < 2; ++o) EXPECT_LT(EuclidNorm(points[1][o] - expected1[o]), 1e-14) << o;
  // The dependent point 3 is where its master's turn carries it, so the bar's control points meet at its
  // middle: the bar stays straight, turned with point 2.
  EXPECT_LT(EuclidNorm(points[1][0] - points[1][1]), 1e-14);
  // At rest the control points of every edge lie at its chord's middle.
  FEMeshPrimitive still(faces, {restNodes[0], restNodes[1], restNodes[2], restNodes[3]}, 0xff);
  still.SetEdgeVectors(lineFaces, vectors);
  still.PlaceEdges(std::vector<vector3>(4), matrix::Identity());
  for (std::size_t e = 0; e < 2; ++e)
    for (std::size_t o = 0; o < still.GetEdgePoints()[e].size(); ++o) {
      const FlexDrawFace& f = faces[e];
      const int edge = static_cast<int>(o / 2) + 1;
      const vector3 middle = 0.5 * (restNodes[f.GetNode(edge - 1)] + restNodes[f.GetNode(edge)]);
      EXPECT_LT(EuclidNorm(still.GetEdgePoints()[e][o] - middle), 1e-15) << e << " " << o;
    }
  // The view's box takes the edge points in.
  mesh.Transform(matrix::Identity());
  for (const auto& list : points)
    for (const vector3& p : list) {
      EXPECT_LE(mesh.GetBoxMin().z, p.z);
      EXPECT_GE(mesh.GetBoxMax().z, p.z);
    }
}

}  // namespace
}  // namespace velto::render
