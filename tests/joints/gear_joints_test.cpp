// The gear joints' rows: the gear row and the holding rows at random states of the housing and the gears
// (Jacobian against velocity errors, acceleration terms against the rate of the velocity errors), the
// angles accumulated over whole turns, the rack's slide per turn and the differential's two side gears.
#include "model/joints/GearJoints.h"

#include "tests/kernel/ConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::test {
namespace {

struct GearKind {
  const char* name;
  std::function<GearJoint*()> make;
  int bodies;  // the housing is body 0 and the last body
};

const GearKind kGears[] = {
    {"reduction", [] { return new ReductionJoint; }, 4},
    {"rack", [] { return new RackJoint; }, 4},
    {"differential", [] { return new DifferentialJoint; }, 5},
};

// Atoms: the housing, then one per geared body; node k on atom k, the last node on the housing.
class GearSet {
 public:
  GearSet(const GearKind& kind, Random& rnd) : element_(kind.make()), atoms_(kind.bodies - 1), motion_(kind.bodies - 1) {
    for (std::size_t k = 0; k < atoms_.size(); ++k) {
      atoms_[k].SetMass(1.0 + k, {0.5, 0.7, 1.1});
      motion_[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
    }
    for (int n = 0; n < element_->NodeCount(); ++n) {
      element_->Node(n).atom = &atoms_[n == element_->NodeCount() - 1 ? 0 : n];
      element_->Node(n).local = trans(rnd.Vector(1.0), rnd.Rotation());
    }
    element_->SetupState();
  }
  GearJoint& element() { return *element_; }
  IAtom& atom(int k) { return atoms_[k]; }
  void At(double t) {
    for (std::size_t k = 0; k < atoms_.size(); ++k) motion_[k].PlaceAt(atoms_[k], t);
    element_->ResetState();
    ASSERT_TRUE(element_->UpdatePositionErrors());
    ASSERT_TRUE(element_->UpdateJacobian());
    ASSERT_TRUE(element_->UpdateVelocityErrors());
    ASSERT_TRUE(element_->UpdateAccTerms());
  }

 private:
  std::unique_ptr<GearJoint> element_;
  std::vector<IAtom> atoms_;
  std::vector<AtomMotion> motion_;
};

class GearRows : public ::testing::TestWithParam<GearKind> {};

TEST_P(GearRows, JacobianAndAccelerationTermsAgreeWithTheVelocityErrors) {
  const GearKind& kind = GetParam();
  Random rnd(424242u);
  for (int i = 0; i < 30; ++i) {
    GearSet g(kind, rnd);
    GearJoint& c = g.element();
    const double h = 1e-4;
    g.At(h);
    const std::vector<double> ahead(c.velErrors.v, c.velErrors.v + c.RowCount());
    g.At(-h);
    const std::vector<double> behind(c.velErrors.v, c.velErrors.v + c.RowCount());
    g.At(0.0);
    for (int r = 0; r < c.RowCount(); ++r) {
      SCOPED_TRACE(std::string(kind.name) + " state " + std::to_string(i) + " row " + std::to_string(r));
      double jv = 0.0, acc = c.atomAccTerms.v[r] + c.ownAccTerms.v[r] - c.subtractedAccTerms.v[r];
      for (int n = 0; n < c.NodeCount(); ++n) {
        const ConstraintNode& node = c.Node(n);
        jv += VxV(node.worldRow[r].force, node.velocity) + VxV(node.worldRow[r].moment, node.atom->GetOmega());
        acc += VxV(node.generalisedRow[r].force, node.atom->GetAccelerationLocal()) +
               VxV(node.generalisedRow[r].moment, node.atom->GetAngularAccelerationLocal());
      }
      const double rate = (ahead[r] - behind[r]) / (2 * h);
      EXPECT_NEAR(jv, c.velErrors.v[r], 1e-12 * std::max(1.0, std::fabs(jv)));
      EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GearRows, ::testing::ValuesIn(kGears),
                         [](const ::testing::TestParamInfo<GearKind>& info) { return std::string(info.param.name); });

// Housing at rest with every node at the origin along world x: gear k turned about x by angle[k − 1]
// (the rack also slid along x by `slide`).
void Pose(GearJoint& c, std::vector<IAtom>& atoms, const std::vector<double>& angle, double slide = 0.0) {
  for (IAtom& a : atoms) a.SetMass(1.0, {1.0, 1.0, 1.0});
  for (std::size_t k = 1; k < atoms.size(); ++k) {
    atoms[k].SetPosition(trans(k == 2 ? vector3(slide, 0, 0) : nullVector3, REPundo(angle[k - 1], 0.0, 0.0)));
  }
  c.ResetState();
  ASSERT_TRUE(c.UpdatePositionErrors());
}

TEST(GearJoints, ReductionFollowsWholeTurns) {
  ReductionJoint c;
  std::vector<IAtom> atoms(3);
  for (int n = 0; n < 4; ++n) {
    c.Node(n).atom = &atoms[n == 3 ? 0 : n];
    c.Node(n).local = trans(nullVector3, matrix::Identity());
  }
  c.SetupState();
  c.ClearKept();
  // ρ = 1 before Fixation: equal turns; the stored ratio is read at Fixation only.
  for (int step = 1; step <= 220; ++step) {
    const double theta = 0.3 * step;  // 10.5 turns
    Pose(c, atoms, {theta, theta});
    ASSERT_NEAR(c.posErrors.v[0], 0.0, 1e-9) << step;
    c.StoreKept();
  }
  EXPECT_NEAR(c.GetAngle(0), 0.3 * 220, 1e-9);
  // Gear 2 a quarter turn behind.
  Pose(c, atoms, {66.0, 66.0 - kvPI / 2});
  EXPECT_NEAR(c.posErrors.v[0], kvPI / 2, 1e-9);
}

TEST(GearJoints, RackSlidesOneCircumferencePerTurn) {
  RackJoint c;
  std::vector<IAtom> atoms(3);
  for (int n = 0; n < 4; ++n) {
    c.Node(n).atom = &atoms[n == 3 ? 0 : n];
    c.Node(n).local = trans(nullVector3, matrix::Identity());
  }
  c.SetupState();
  // Radius 1 before Fixation: the slide equals the angle; the error stays reduced to ±π after turns.
  for (double theta : {0.5, 3.0, 7.0, 25.0, -40.0}) {
    Pose(c, atoms, {theta, 0.0}, theta);
    EXPECT_NEAR(c.posErrors.v[0], 0.0, 1e-9) << theta;
  }
  Pose(c, atoms, {25.0, 0.0}, 25.3);
  EXPECT_NEAR(c.posErrors.v[0], -0.3, 1e-9);
}

TEST(GearJoints, DifferentialSideGearsTurnOppositeWhileThePinionRests) {
  DifferentialJoint c;
  std::vector<IAtom> atoms(4);
  for (int n = 0; n < 5; ++n) {
    c.Node(n).atom = &atoms[n == 4 ? 0 : n];
    c.Node(n).local = trans(nullVector3, matrix::Identity());
  }
  c.SetupState();
  c.ClearKept();
  for (int step = 1; step <= 40; ++step) {
    Pose(c, atoms, {0.0, 0.4 * step, -0.4 * step});
    ASSERT_NEAR(c.posErrors.v[0], 0.0, 1e-9) << step;
    c.StoreKept();
  }
  // Side gears locked together (a new run): the pinion turns ρ = 1 times as far.
  c.ClearKept();
  Pose(c, atoms, {0.4, 0.4, 0.4});
  EXPECT_NEAR(c.posErrors.v[0], 0.0, 1e-9);
}

}  // namespace
}  // namespace velto::test
