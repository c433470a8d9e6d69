// Rigid atoms: frame and motion queries, response rows, block membership, the ground.
#include "kernel/Atoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

namespace {

void ExpectNear(const vector3& a, const vector3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// An atom in a skewed pose with a general motion.
void Place(BaseAtom& atom) {
  atom.SetPosition({0.3, -1.2, 2.0}, quaternion(vector3(1.0, 2.0, -0.5), 0.9));
  atom.SetVelocity({0.4, 0.1, -0.7}, {1.5, -0.8, 2.2});
  atom.SetAcceleration({-0.3, 0.9, 0.2}, {0.6, 1.1, -0.4});
}

TEST(Atoms, WorldFormsOfTheMotionFollowTheRotation) {
  IAtom atom(2.0, {0.1, 0.2, 0.3});
  Place(atom);
  const matrix& R = atom.GetRotation();
  ExpectNear(atom.GetOmega(), R * atom.GetOmegaLocal(), 1e-15);
  ExpectNear(atom.GetAcceleration(), R * atom.GetAccelerationLocal(), 1e-15);
  ExpectNear(atom.GetAngularAcceleration(), R * atom.GetAngularAccelerationLocal(), 1e-15);
  // The frame rate of kvcore gives the same point velocity.
  const vector3 p(0.2, -0.5, 0.7);
  ExpectNear(atom.GetFrameVelocity() * uvector(p), atom.PointVelocity(p), 1e-14);
  ExpectNear(atom.GetFrameAcceleration() * uvector(p), atom.PointAcceleration(p), 1e-14);
}

// Accelerations set before a new placement: their world forms are those of the new rotation, by each
// way of placing (a quarter turn about z takes the local x, y, z to world y, −x, z).
TEST(Atoms, WorldAccelerationsFollowALaterPlacement) {
  const vector3 a(-0.3, 0.9, 0.2), e(0.6, 1.1, -0.4);
  const vector3 aWorld(-0.9, -0.3, 0.2), eWorld(-1.1, 0.6, -0.4);
  const quaternion quarter(vector3(0.0, 0.0, 1.0), 0.5 * kvPI);
  const vector3 origin(1.0, -2.0, 0.5);
  const std::function<void(BaseAtom&)> placements[] = {
      [&](BaseAtom& atom) { atom.SetPosition(origin, quarter); },
      [&](BaseAtom& atom) { atom.SetMotion(origin, quarter, {0.4, 0.1, -0.7}, {1.5, -0.8, 2.2}); },
      [&](BaseAtom& atom) { atom.SetPosition(trans(origin, quarter.GetMatrix())); },
  };
  for (std::size_t k = 0; k < std::size(placements); ++k) {
    SCOPED_TRACE(k);
    IAtom atom(2.0, {0.1, 0.2, 0.3});
    Place(atom);
    placements[k](atom);
    ExpectNear(atom.GetAccelerationLocal(), a, 0.0);
    ExpectNear(atom.GetAngularAccelerationLocal(), e, 0.0);
    ExpectNear(atom.GetAcceleration(), aWorld, 1e-15);
    ExpectNear(atom.GetAngularAcceleration(), eWorld, 1e-15);
    const vector3 p(0.2, -0.5, 0.7), r = atom.GetRotation() * p;
    const vector3 w = atom.GetOmega();
    ExpectNear(atom.PointAcceleration(p), aWorld + VvV(eWorld, r) + VvV(w, VvV(w, r)), 1e-14);
    ExpectNear(atom.GetFrameAcceleration() * uvector(p), atom.PointAcceleration(p), 1e-14);
    // New accelerations at the new placement.
    atom.SetAcceleration(e, a);
    ExpectNear(atom.GetAcceleration(), eWorld, 1e-15);
    ExpectNear(atom.GetAngularAcceleration(), aWorld, 1e-15);
  }
}

// The placement keeps the quaternion made unit and the rotation of kvcore's quaternion, to the last bit,
// whatever the length of the quaternion given (none: the identity).
TEST(Atoms, PlacementTakesTheUnitQuaternionAndItsMatrix) {
  const quaternion cases[] = {{1.0, 0.0, 0.0, 0.0},  {3.0, 0.0, 0.0, 0.0},     {0.3, -0.4, 0.5, 0.7},
                              {-2.0, 1.0, 4.0, -3.0}, {1e-160, 2e-160, 0.0, 3e-160}, {0.0, 0.0, 0.0, 0.0}};
  for (const quaternion& q : cases) {
    SCOPED_TRACE(testing::Message() << q.q0 << " " << q.q1 << " " << q.q2 << " " << q.q3);
    IAtom atom(1.0, {1.0, 1.0, 1.0});
    atom.SetPosition({0.1, 0.2, 0.3}, q);
    quaternion unit = q;
    unit.Normalize();
    const quaternion& held = atom.GetQuaternion();
    EXPECT_EQ(held.q0, unit.q0);
    EXPECT_EQ(held.q1, unit.q1);
    EXPECT_EQ(held.q2, unit.q2);
    EXPECT_EQ(held.q3, unit.q3);
    const matrix R = unit.GetMatrix();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(atom.GetRotation().a[i][j], R.a[i][j]) << i << j;
  }
}

// A point fixed in an atom turning at constant ω with constant v: the exact motion is
// x(t) = x0 + v t, R(t) = exp(ω̃ t) R0, so the central difference of the point position is its velocity.
TEST(Atoms, PointVelocityIsTheRateOfThePointPosition) {
  IAtom atom(1.0, {1.0, 1.0, 1.0});
  Place(atom);
  const vector3 p(0.4, 0.3, -0.9);
  const double h = 1e-5;
  auto positionAt = [&](double t) {
    return atom.GetOrigin() + t * atom.GetVelocity() + REPundo(t * atom.GetOmega()) * (atom.GetRotation() * p);
  };
  const vector3 fd = (positionAt(h) - positionAt(-h)) / (2 * h);
  ExpectNear(atom.PointVelocity(p), fd, 1e-9);
  // MixedProduct is the centripetal part of that point's acceleration along a direction.
  const vector3 a(0.3, -0.2, 0.8);
  const vector3 r = atom.GetRotation() * p;
  const vector3 centripetal = atom.PointAcceleration(p) - atom.GetAcceleration() - VvV(atom.GetAngularAcceleration(), r);
  EXPECT_NEAR(atom.MixedProduct(a, r), VxV(a, centripetal), 1e-14);
}

TEST(Atoms, ResponseRowIsTheRowTimesInverseMassAndInertias) {
  IAtom atom(4.0, {0.5, 2.0, 8.0});
  const strength row({1.0, -2.0, 3.0}, {1.0, 1.0, -4.0});
  strength gen, resp;
  DVector genModal(3u), respModal(3u);
  atom.SolveAcceleration(row, gen, genModal, resp, respModal);
  ExpectNear(gen.force, row.force, 0.0);
  ExpectNear(gen.moment, row.moment, 0.0);
  ExpectNear(resp.force, {0.25, -0.5, 0.75}, 0.0);
  ExpectNear(resp.moment, {2.0, 0.5, -0.5}, 0.0);
  EXPECT_EQ(genModal.Size(), 0u);
  EXPECT_EQ(respModal.Size(), 0u);
  DVector terms;
  atom.AddInertiaTerms(row, terms, false);
  ASSERT_EQ(terms.Size(), 6u);
  EXPECT_EQ(terms[2], 3.0);
  EXPECT_EQ(terms[5], -4.0);
}

TEST(Atoms, GroundStaysAtRestWithZeroResponse) {
  GroundAtom ground(trans({1.0, 2.0, 3.0}, REPundo(0.0, 0.0, 0.5)));
  ground.SetVelocity({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
  ground.SetAcceleration({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
  ground.SetMass(3.0, {1.0, 1.0, 1.0});
  EXPECT_TRUE(ground.IsGround());
  EXPECT_EQ(ground.VelCount(), 0);
  ExpectNear(ground.PointVelocity({1.0, 1.0, 1.0}), nullVector3, 0.0);
  ExpectNear(ground.PointPosition({1.0, 0.0, 0.0}), {1.0 + std::cos(0.5), 2.0 + std::sin(0.5), 3.0}, 1e-15);
  strength gen, resp;
  DVector gm, rm;
  ground.SolveAcceleration(strength({1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}), gen, gm, resp, rm);
  EXPECT_TRUE(resp.IsNull());
  EXPECT_EQ(GetIAtom(&ground), &ground);
  EXPECT_EQ(GetIAtom(nullptr), nullptr);
}

TEST(Atoms, BlockMembership) {
  IAtom atom(1.0, {1.0, 1.0, 1.0});
  auto* b1 = reinterpret_cast<SolverBlock*>(0x10);
  auto* b2 = reinterpret_cast<SolverBlock*>(0x20);
  int index = 7;
  EXPECT_FALSE(atom.GetBlockIndex(b1, index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(atom.GetFlaggedIndex(index), -1);
  atom.SetBlock(b1, 3, true);
  EXPECT_TRUE(atom.BlockFlag());
  EXPECT_TRUE(atom.GetBlockIndex(b1, index));
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(atom.IsInBlock(b1));
  EXPECT_FALSE(atom.IsInOtherBlock(b1));
  EXPECT_TRUE(atom.IsInOtherBlock(b2));
  EXPECT_TRUE(atom.IsSingleBlock());
  EXPECT_EQ(atom.GetVelCount(b1), 6);
  EXPECT_EQ(atom.GetVelCount(b2), 0);
  EXPECT_EQ(atom.GetSecondIndex(index), -1);
  EXPECT_EQ(atom.GetCAtom2(), &atom);
}

}  // namespace
