// The gear joints' rows: the gear row and the holding rows at random states of the housing and the gears
// (Jacobian against velocity errors, acceleration terms against the rate of the velocity errors), the
// angles accumulated over whole turns, the rack's slide per turn and the differential's two side gears.
#include "elements/joints/GearJoints.h"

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
        acc += VxV(node.GeneralisedRow(r).force, node.atom->GetAccelerationLocal()) +
               VxV(node.GeneralisedRow(r).moment, node.atom->GetAngularAccelerationLocal());
      }
      const double rate = (ahead[r] - behind[r]) / (2 * h);
      EXPECT_NEAR(jv, c.velErrors.v[r], 1e-12 * std::max(1.0, std::fabs(jv)));
      EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate)));
    }
  }
}

// On the holding rows' constraint (every gear turning about the housing's x axis, the rack sliding along
// it, the housing moving at random): the velocity errors are the rates of the position errors, and the
// acceleration identity is their second derivative.
TEST_P(GearRows, ErrorRatesOnTheHoldingConstraint) {
  const GearKind& kind = GetParam();
  const bool rack = std::string(kind.name) == "rack";
  Random rnd(31337u);
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<GearJoint> c(kind.make());
    std::vector<IAtom> atoms(kind.bodies - 1);
    for (IAtom& a : atoms) a.SetMass(1.0, {1.0, 1.0, 1.0});
    for (int n = 0; n < c->NodeCount(); ++n) c->Node(n).atom = &atoms[n == c->NodeCount() - 1 ? 0 : n];
    c->SetupState();
    c->ClearKept();
    const AtomMotion housing{rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
    std::vector<double> q0(atoms.size()), q1(atoms.size()), q2(atoms.size());
    for (std::size_t k = 1; k < atoms.size(); ++k) {
      q0[k] = rnd.Uniform(-2.0, 2.0);
      q1[k] = rnd.Uniform(-2.0, 2.0);
      q2[k] = rnd.Uniform(-2.0, 2.0);
    }
    // Gear k turned (the rack: slid) by q(t) = q0 + q1·t + ½q2·t² relative to the housing.
    auto place = [&](double t) {
      housing.PlaceAt(atoms[0], t);
      const matrix rh = atoms[0].GetRotation();
      const vector3 x = rh.GetCol(0), wh = atoms[0].GetOmega(), eh = atoms[0].GetAngularAcceleration();
      for (std::size_t k = 1; k < atoms.size(); ++k) {
        const double q = q0[k] + q1[k] * t + 0.5 * q2[k] * t * t, dq = q1[k] + q2[k] * t, ddq = q2[k];
        const bool slides = rack && k == 2;
        const double turn = slides ? 0.0 : q, dturn = slides ? 0.0 : dq, ddturn = slides ? 0.0 : ddq;
        const double s = slides ? q : 0.0, ds = slides ? dq : 0.0, dds = slides ? ddq : 0.0;
        const matrix r = rh * REPundo(turn, 0.0, 0.0);
        const vector3 w = wh + dturn * x, arm = s * x;
        atoms[k].SetPosition(trans(atoms[0].GetOrigin() + arm, r));
        atoms[k].SetVelocity(atoms[0].GetVelocity() + VvV(wh, arm) + ds * x, VxM(w, r));
        const vector3 e = eh + VvV(wh, dturn * x) + ddturn * x;
        const vector3 a = atoms[0].GetAcceleration() + VvV(eh, arm) + VvV(wh, VvV(wh, arm)) + 2.0 * VvV(wh, ds * x) + dds * x;
        atoms[k].SetAcceleration(VxM(a, r), VxM(e, r));
      }
      c->ResetState();
      ASSERT_TRUE(c->UpdatePositionErrors());
      ASSERT_TRUE(c->UpdateJacobian());
      ASSERT_TRUE(c->UpdateVelocityErrors());
      ASSERT_TRUE(c->UpdateAccTerms());
    };
    const double h = 1e-4;
    place(h);
    const std::vector<double> ahead(c->posErrors.v, c->posErrors.v + c->RowCount());
    place(-h);
    const std::vector<double> behind(c->posErrors.v, c->posErrors.v + c->RowCount());
    place(0.0);
    for (int r = 0; r < c->RowCount(); ++r) {
      SCOPED_TRACE(std::string(kind.name) + " state " + std::to_string(i) + " row " + std::to_string(r));
      double acc = c->atomAccTerms.v[r] + c->ownAccTerms.v[r] - c->subtractedAccTerms.v[r];
      for (int n = 0; n < c->NodeCount(); ++n) {
        const ConstraintNode& node = c->Node(n);
        acc += VxV(node.GeneralisedRow(r).force, node.atom->GetAccelerationLocal()) +
               VxV(node.GeneralisedRow(r).moment, node.atom->GetAngularAccelerationLocal());
      }
      const double rate = (ahead[r] - behind[r]) / (2 * h);
      const double second = (ahead[r] - 2 * c->posErrors.v[r] + behind[r]) / (h * h);
      EXPECT_NEAR(c->velErrors.v[r], rate, 1e-7 * std::max(1.0, std::fabs(rate)));
      EXPECT_NEAR(acc, second, 1e-4 * std::max(1.0, std::fabs(second)));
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

// ===== Wheel gear =====

// Two atoms, each carrying one wheel node; the common frame fixed from the starting placements.
TEST(WheelGear, JacobianAndAccelerationTermsAgreeWithTheVelocityErrors) {
  Random rnd(8086u);
  for (int i = 0; i < 40; ++i) {
    RackWheelJoint c;
    IAtom atoms[2];
    AtomMotion motion[2];
    for (int k = 0; k < 2; ++k) {
      atoms[k].SetMass(1.0 + k, {0.5, 0.7, 1.1});
      motion[k] = {rnd.Vector(2.0) + vector3(3.0 * k, 0, 0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(),
                   rnd.Vector(2.0), rnd.Vector(2.0)};
      c.Node(k).atom = &atoms[k];
      c.Node(k).local = trans(rnd.Vector(0.5), rnd.Rotation());
      motion[k].PlaceAtZero(atoms[k]);
    }
    const trans g0 = atoms[0].GetTrans() * c.Node(0).local, g1 = atoms[1].GetTrans() * c.Node(1).local;
    c.FixFrames(g0.origin, g0.rotation, g1.origin, g1.rotation);
    c.SetupState();
    auto at = [&](double t) {
      for (int k = 0; k < 2; ++k) motion[k].PlaceAt(atoms[k], t);
      c.ResetState();
      ASSERT_TRUE(c.UpdatePositionErrors());
      ASSERT_TRUE(c.UpdateJacobian());
      ASSERT_TRUE(c.UpdateVelocityErrors());
      ASSERT_TRUE(c.UpdateAccTerms());
    };
    const double h = 1e-4;
    at(h);
    const double ahead = c.velErrors.v[0];
    at(-h);
    const double behind = c.velErrors.v[0];
    at(0.0);
    SCOPED_TRACE("state " + std::to_string(i) + " reference wheel " + std::to_string(c.GetReferenceWheel()));
    double jv = 0.0, acc = c.atomAccTerms.v[0] + c.ownAccTerms.v[0] - c.subtractedAccTerms.v[0];
    for (int k = 0; k < 2; ++k) {
      const ConstraintNode& n = c.Node(k);
      jv += VxV(n.worldRow[0].force, n.velocity) + VxV(n.worldRow[0].moment, atoms[k].GetOmega());
      acc += VxV(n.GeneralisedRow(0).force, atoms[k].GetAccelerationLocal()) +
             VxV(n.GeneralisedRow(0).moment, atoms[k].GetAngularAccelerationLocal());
    }
    const double rate = (ahead - behind) / (2 * h);
    EXPECT_NEAR(jv, c.velErrors.v[0], 1e-12 * std::max(1.0, std::fabs(jv)));
    EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate)));
  }
}

// Wheels on parallel axes (z) 3 m apart, the whole pair carried along by a rigid motion A(t) of the
// carrier while the wheels turn by θ0(t) and θ1(t) on it: the error is θ0/ρ − θ1 over many turns, its
// rate the velocity error, and ω1 = ω0/ρ makes both 0.
class WheelPair {
 public:
  WheelPair() {
    for (int k = 0; k < 2; ++k) {
      atoms_[k].SetMass(1.0, {1.0, 1.0, 1.0});
      c_.Node(k).atom = &atoms_[k];
      c_.Node(k).local = trans();
    }
    // Node x axes along the wheel axes (z), y towards the other wheel.
    const matrix g(vector3(0, 0, 1), vector3(1, 0, 0), vector3(0, 1, 0));
    g_ = g;
    c_.FixFrames(vector3(), g, vector3(3, 0, 0), g);
    c_.SetupState();
    c_.ClearKept();
  }
  RackWheelJoint& joint() { return c_; }

  // Carrier turned by β about n and shifted; wheel k turned by θk (rates dθk) about its axis.
  void Pose(double beta, double dbeta, const double theta[2], const double dtheta[2]) {
    const vector3 n = UnitVector(vector3(0.3, -0.5, 0.8));
    const matrix ra = REPundo(beta * n);
    const vector3 wa = dbeta * n, shift(0.1 * beta, -0.2, 0.05 * beta), dshift(0.1 * dbeta, 0, 0.05 * dbeta);
    const vector3 centre[2] = {vector3(), vector3(3, 0, 0)};
    for (int k = 0; k < 2; ++k) {
      const matrix r = ra * REPundo(0.0, 0.0, theta[k]) * g_;
      const vector3 w = wa + dtheta[k] * (ra * vector3(0, 0, 1));
      atoms_[k].SetPosition(trans(ra * centre[k] + shift, r));
      atoms_[k].SetVelocity(dshift + VvV(wa, ra * centre[k]), VxM(w, r));
    }
    c_.ResetState();
    ASSERT_TRUE(c_.UpdatePositionErrors());
    ASSERT_TRUE(c_.UpdateJacobian());
    ASSERT_TRUE(c_.UpdateVelocityErrors());
  }

 private:
  RackWheelJoint c_;
  IAtom atoms_[2];
  matrix g_;
};

TEST(WheelGear, TurnsOfTheWheelsAcrossManyTurns) {
  WheelPair pair;
  RackWheelJoint& c = pair.joint();
  EXPECT_EQ(c.GetReferenceWheel(), 0);
  // ρ = 1 before Fixation. Wheel 1 turns 0.7 times as fast as wheel 0, the carrier turns too; the error
  // grows continuously over 6 turns of wheel 0 (no jump where one wheel passes ±π).
  const double steps = 300;
  for (int s = 0; s <= steps; ++s) {
    const double t = s / steps;
    const double theta[2] = {12 * kvPI * t, 0.7 * 12 * kvPI * t}, dtheta[2] = {12 * kvPI, 0.7 * 12 * kvPI};
    pair.Pose(2.0 * t, 2.0, theta, dtheta);
    ASSERT_NEAR(c.posErrors.v[0], 0.3 * 12 * kvPI * t, 1e-9) << s;
    ASSERT_NEAR(c.velErrors.v[0], 0.3 * 12 * kvPI, 1e-9) << s;
    c.StoreKept();
  }
  // The rate of the error is the velocity error for any carrier and wheel motion (finite differences).
  const double h = 1e-6;
  auto errorAt = [&](double t) {
    const double theta[2] = {1.3 + 2.0 * t, -0.4 - 3.1 * t}, dtheta[2] = {2.0, -3.1};
    pair.Pose(0.8 + 1.7 * t, 1.7, theta, dtheta);
    return c.posErrors.v[0];
  };
  c.ClearKept();
  const double rate = (errorAt(h) - errorAt(-h)) / (2 * h);
  errorAt(0.0);
  EXPECT_NEAR(c.velErrors.v[0], rate, 1e-7);
  EXPECT_NEAR(c.velErrors.v[0], 2.0 + 3.1, 1e-9);
}

}  // namespace
}  // namespace velto::test
