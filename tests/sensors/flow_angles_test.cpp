// Flow angles: the angle of attack and the sideslip of a velocity against closed forms, in axes turned
// anywhere in space, with the cases of a velocity along the plane's normal.
#include "elements/sensors/FlowAngles.h"

#include "kvcore/matrix.h"
#include "kvcore/quaternion.h"
#include "kvcore/vector3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A velocity of speed V at angle of attack α (in the e1–e2 plane, turned from e1 by −α about e3) and
// sideslip β (towards e3).
vector3 Flow(double V, double alpha, double beta, const vector3& e1, const vector3& e2, const vector3& e3) {
  const vector3 inPlane = e1 * std::cos(alpha) - e2 * std::sin(alpha);
  return (inPlane * std::cos(beta) + e3 * std::sin(beta)) * V;
}

// In world axes and in axes turned about a tilted axis: α and β come back for speeds, signs and sizes
// of both angles, and a velocity straight along ±e3 (or within the geometric zero of it, or zero) has
// α = 0 and β = ±π/2 (−π/2 for no velocity).
TEST(FlowAngles, AttackAndSideslipInTurnedAxes) {
  const matrix turns[2] = {matrix::Identity(), quaternion(UnitVector(vector3(1, -2, 0.5)), 0.7).GetMatrix()};
  const struct {
    double V, alpha, beta;
  } cases[] = {{30, 0.3, 0.0}, {30, -0.5, 0.2}, {2, 1.2, -0.4}, {0.5, 2.5, 1.1}, {100, -2.9, -1.3}};
  for (const matrix& R : turns) {
    const vector3 e1 = R.GetCol(0), e2 = R.GetCol(1), e3 = R.GetCol(2);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.alpha << " " << c.beta);
      const vector3 v = Flow(c.V, c.alpha, c.beta, e1, e2, e3);
      EXPECT_NEAR(AngleOfAttack(v, e1, e3), c.alpha, 1e-12);
      EXPECT_NEAR(SideslipAngle(v, e3), c.beta, 1e-12);
      // The length of e3 does not matter.
      EXPECT_NEAR(AngleOfAttack(v, e1, e3 * 4.0), c.alpha, 1e-12);
    }
    for (double s : {1.0, -1.0}) {
      for (const vector3& v : {e3 * (5.0 * s), e3 * (5.0 * s) + e1 * 1e-7}) {
        EXPECT_EQ(AngleOfAttack(v, e1, e3), 0.0);
        EXPECT_EQ(SideslipAngle(v, e3), s * kPi / 2);
      }
    }
    EXPECT_EQ(AngleOfAttack(vector3(), e1, e3), 0.0);
    EXPECT_EQ(SideslipAngle(vector3(), e3), -kPi / 2);
  }
}

}  // namespace
