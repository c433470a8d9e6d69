// Conversions between the model's metre values and the geometry library's millimetre values.
#include "model/GeometryBridge.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GeometryBridge, PointsAreScaledDirectionsAreNot) {
  const BaseDraw3D::XYZ p(1500, 0, -250);
  const vector3 m = XYZToVector3Scaled(p);
  EXPECT_DOUBLE_EQ(m.x, 1.5);
  EXPECT_DOUBLE_EQ(m.z, -0.25);
  EXPECT_DOUBLE_EQ(XYZToVector3(p).x, 1500);
  const BaseDraw3D::XYZ q = XYZFromVector3Scaled(vector3(0.1, -0.2, 3));
  EXPECT_DOUBLE_EQ(q.X(), 100);
  EXPECT_DOUBLE_EQ(q.Y(), -200);
  EXPECT_DOUBLE_EQ(q.Z(), 3000);
  EXPECT_DOUBLE_EQ(XYZFromVector3(vector3(0, 0.6, 0.8)).Z(), 0.8);
}

TEST(GeometryBridge, PlacementsRoundTrip) {
  const trans placed(vector3(0.1, 0.2, 0.3), matrix::Identity());
  const BaseDraw3D::Transform t = TransToTransform(placed);
  const double rows[3][4] = {{1, 0, 0, 100}, {0, 1, 0, 200}, {0, 0, 1, 300}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(t.Value(r + 1, c + 1), rows[r][c]);
  const trans back = TransformToTrans(t);
  EXPECT_TRUE(back.rotation.IsIdentity());
  EXPECT_NEAR(back.origin.x, 0.1, 1e-15);
  EXPECT_NEAR(back.origin.z, 0.3, 1e-15);

  // A rotation about Z by 30°: its columns are the turned axes, entry by entry both ways.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const trans turned(vector3(-1, 0.5, 2), matrix::FromRows(c, -s, 0, s, c, 0, 0, 0, 1));
  const BaseDraw3D::Transform tt = TransToTransform(turned);
  EXPECT_DOUBLE_EQ(tt.Value(1, 2), -s);
  EXPECT_DOUBLE_EQ(tt.Value(2, 1), s);
  EXPECT_DOUBLE_EQ(tt.Value(1, 4), -1000);
  const trans again = TransformToTrans(tt);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(again.rotation(i, j), turned.rotation(i, j));
  EXPECT_NEAR(again.origin.y, 0.5, 1e-15);
}
