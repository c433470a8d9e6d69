// The finite-element display's rules that hold without a window: the frames of the swing by tick, the
// spin steps of the legend factors, and the mesh primitive's refusal of points of another count.
#include "render/FEDisplay.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velto::render
