// Kinematic consistency of the constraint-equation library.
//
// For every routine family, at random states of two rigid atoms (pose, v, ω, a, ε and node placements),
// with each atom moving along an exact trajectory through its state:
//   1. the Jacobian agrees with the velocity error: Σ world row·(node velocity, ω) = velocity error, and
//      the reference rows give the same against the atoms' own coordinates;
//   2. the acceleration terms agree with the rate of the velocity error:
//      Σ generalised row·(a_A, α_A) + atom term + own term − subtracted term = d/dt velocity error;
//   3. the velocity error is the rate of the position error;
//   4. the acceleration identity of 2 equals the second derivative of the position error.
// Derivatives are central differences along the trajectory, refined by one Richardson step.
// The rotation families measure the relative rotation by its rotation vector, whose rate equals Δω only
// where the constraint holds: checks 3 and 4 run for them on the constraint (position level, and also
// velocity level for 4), which each family's Constrain puts the random state on. New row families (screw,
// gears) join the table with their own Constrain.
#include "kernel/ConstraintEquations.h"

#include "ConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace velto::test {
namespace {

// A random state of the pair: the two atoms' motions and the node placements.
struct PairState {
  AtomMotion motion[2];
  trans local[2];
  double angle = 0.0;  // free parameter of a family's constraint (a rotation about its axis)
  double rate = 0.0;   // free rate along the axis
};

enum class Level { none, position, velocity };

struct Family {
  const char* name;
  int rows;
  Level forVelocityRate;      // where check 3 holds
  Level forSecondDerivative;  // where check 4 holds
  // Rows of the element (directions taken from the current atom state).
  void (*jacobian)(PairElement&);
  void (*pos)(PairElement&);
  void (*vel)(PairElement&);
  void (*acc)(PairElement&);
  // Puts the state on the family's constraint at the given level (nothing for Level::none).
  void (*constrain)(PairState&, Level);
};

// Node b's local rotation chosen so that its world orientation is M_a·extra at t = 0.
void AlignNodeB(PairState& s, const matrix& extra) {
  const matrix Ma = s.motion[0].R0 * s.local[0].rotation;
  s.local[1].rotation = iAxA(s.motion[1].R0, Ma * extra);
}

// Atom b's angular velocity and acceleration set so that Δω = rate·d and Δε is along d too.
void RelativeSpinAbout(PairState& s, const vector3& d) {
  s.motion[1].w = s.motion[0].w + s.rate * d;
  s.motion[1].e = s.motion[0].e + VvV(s.motion[0].w, s.rate * d) + 0.7 * s.rate * d;
}

vector3 AxisOfNodeA(const PairState& s, int i) { return s.motion[0].R0 * s.local[0].rotation.GetCol(i); }

void NoConstraint(PairState&, Level) {}

// The orientation families: on the constraint the node frames coincide (rotation about d allowed for
// the axis families at velocity level).
void ConstrainLock(PairState& s, Level level) {
  if (level == Level::none) return;
  AlignNodeB(s, matrix::Identity());
  if (level == Level::velocity) {
    s.motion[1].w = s.motion[0].w;
    s.motion[1].e = s.motion[0].e + 0.3 * s.motion[1].e;  // any relative ε
  }
}

void ConstrainAxis(PairState& s, Level level) {
  if (level == Level::none) return;
  AlignNodeB(s, matrix::Identity());
  if (level == Level::velocity) RelativeSpinAbout(s, AxisOfNodeA(s, 2));
}

void ConstrainAngle(PairState& s, Level level) {
  if (level == Level::none) return;
  AlignNodeB(s, REPundo(0.0, 0.0, s.angle));
  RelativeSpinAbout(s, AxisOfNodeA(s, 2));
}

void ConstrainSumAxis(PairState& s, Level level) {
  if (level == Level::none) return;
  AlignNodeB(s, matrix::Identity());
  if (level == Level::velocity) s.motion[1].w = s.motion[0].w;
}

// The screw row: node b on node a's origin, turned about node a's x axis by the free angle; at velocity
// level the node origins move together and the relative spin is about that axis.
constexpr double kPitch = 0.37;

void ConstrainScrew(PairState& s, Level level) {
  if (level == Level::none) return;
  AlignNodeB(s, REPundo(s.angle, 0.0, 0.0));
  AtomMotion& ma = s.motion[0];
  AtomMotion& mb = s.motion[1];
  const vector3 armA = ma.R0 * s.local[0].origin;
  s.local[1].origin = transpose(mb.R0) * (ma.x0 + armA - mb.x0);
  if (level == Level::velocity) {
    RelativeSpinAbout(s, AxisOfNodeA(s, 0));
    mb.v = ma.v + VvV(ma.w, armA) - VvV(mb.w, mb.R0 * s.local[1].origin);
  }
}

// The revolute pair: node b turned about node a's x axis by the free angle (the axis rows measure the
// x axes); at velocity level the relative spin is about that axis.
void ConstrainRevolute(PairState& s, Level level) {
  if (level == Level::none) return;
  AlignNodeB(s, REPundo(s.angle, 0.0, 0.0));
  RelativeSpinAbout(s, AxisOfNodeA(s, 0));
}

// d, da: node a's z axis; db: node b's z axis; cross: u = node a's x, w = node b's y; the revolute pair
// and the axis pair: node a's y and z axes.
const Family kFamilies[] = {
    {"Point", 3, Level::none, Level::none,
     [](PairElement& c) { PointJacobian(c, 0, 0, 1); }, [](PairElement& c) { PointPosError(c, 0, 0, 1); },
     [](PairElement& c) { PointVelError(c, 0, 0, 1); }, [](PairElement& c) { PointAccTerms(c, 0, 0, 1); },
     NoConstraint},
    {"Line", 1, Level::none, Level::none,
     [](PairElement& c) { LineJacobian(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { LinePosError(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { LineVelError(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { LineAccTerms(c, 0, 0, c.NodeAxis(0, 2), 1); }, NoConstraint},
    {"Lock", 3, Level::position, Level::velocity,
     [](PairElement& c) { LockJacobian(c, 0, 0, 1); }, [](PairElement& c) { LockPosError(c, 0, 0, 1); },
     [](PairElement& c) { LockVelError(c, 0, 0, 1); }, [](PairElement& c) { LockAccTerms(c, 0, 0, 1); },
     ConstrainLock},
    {"AxisRep", 1, Level::position, Level::velocity,
     [](PairElement& c) { AxisJacobian(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisPosErrorRep(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisVelError(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisAccTerms(c, 0, 0, c.NodeAxis(0, 2), 1); }, ConstrainAxis},
    {"AxisAngle", 1, Level::velocity, Level::velocity,
     [](PairElement& c) { AxisJacobian(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisPosErrorAngle(c, 0, 0, c.NodeAxis(0, 2), 1, 0); },
     [](PairElement& c) { AxisVelError(c, 0, 0, c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisAccTerms(c, 0, 0, c.NodeAxis(0, 2), 1); }, ConstrainAngle},
    {"SumAxis", 1, Level::position, Level::velocity,
     [](PairElement& c) { SumAxisJacobian(c, 0, 0, c.NodeAxis(0, 2), 1, c.NodeAxis(1, 2)); },
     [](PairElement& c) { SumAxisPosError(c, 0, 0, c.NodeAxis(0, 2), 1, c.NodeAxis(1, 2)); },
     [](PairElement& c) { SumAxisVelError(c, 0, 0, c.NodeAxis(0, 2), 1, c.NodeAxis(1, 2)); },
     [](PairElement& c) { SumAxisAccTerms(c, 0, 0, c.NodeAxis(0, 2), 1, c.NodeAxis(1, 2)); }, ConstrainSumAxis},
    {"Cross", 1, Level::none, Level::none,
     [](PairElement& c) { CrossJacobian(c, 0, 0, 1, VvV(c.NodeAxis(0, 0), c.NodeAxis(1, 1))); },
     [](PairElement& c) { CrossPosError(c, 0, 0, c.NodeAxis(0, 0), 1, c.NodeAxis(1, 1)); },
     [](PairElement& c) { CrossVelError(c, 0, 0, 1, VvV(c.NodeAxis(0, 0), c.NodeAxis(1, 1))); },
     [](PairElement& c) { CrossAccTerms(c, 0, 0, c.NodeAxis(0, 0), 1, c.NodeAxis(1, 1)); }, NoConstraint},
    {"Distance", 1, Level::none, Level::none,
     [](PairElement& c) { DistanceJacobian(c, 0, 0, 1); },
     [](PairElement& c) { DistancePosError(c, 0, 0, 1, 0.0); },
     [](PairElement& c) { DistanceVelError(c, 0, 0, 1); },
     [](PairElement& c) { DistanceAccTerms(c, 0, 0, 1); }, NoConstraint},
    {"Screw", 1, Level::position, Level::velocity,
     [](PairElement& c) { ScrewJacobian(c, 0, 0, c.NodeAxis(0, 0), 1, kPitch); },
     [](PairElement& c) { ScrewPosError(c, 0, 0, c.NodeAxis(0, 0), 1, kPitch); },
     [](PairElement& c) { ScrewVelError(c, 0, 0, c.NodeAxis(0, 0), 1, kPitch); },
     [](PairElement& c) { ScrewAccTerms(c, 0, 0, c.NodeAxis(0, 0), 1, kPitch); }, ConstrainScrew},
    {"AxisPair", 2, Level::velocity, Level::velocity,
     [](PairElement& c) { AxisPairJacobian(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisPairPosErrorAngle(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1, 0); },
     [](PairElement& c) { AxisPairVelError(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { AxisPairAccTerms(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1); }, ConstrainRevolute},
    {"Revolute", 5, Level::velocity, Level::velocity,
     [](PairElement& c) { RevoluteJacobian(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { RevolutePosError(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1, 0); },
     [](PairElement& c) { RevoluteVelError(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1); },
     [](PairElement& c) { RevoluteAccTerms(c, 0, 0, c.NodeAxis(0, 1), c.NodeAxis(0, 2), 1); }, ConstrainRevolute},
};

PairState RandomState(Random& rnd) {
  PairState s;
  for (auto& m : s.motion) {
    m.x0 = rnd.Vector(2.0);
    m.R0 = rnd.Rotation();
    m.v = rnd.Vector(1.0);
    m.w = rnd.Vector(2.0);
    m.a = rnd.Vector(1.0);
    m.e = rnd.Vector(2.0);
  }
  for (auto& l : s.local) l = trans(rnd.Vector(1.0), rnd.Rotation());
  s.angle = rnd.Uniform(-2.5, 2.5);
  s.rate = rnd.Uniform(-2.0, 2.0);
  return s;
}

class Pair {
 public:
  Pair(const Family& f, const PairState& s) : family_(f), state_(s), element_(f.rows, &atoms_[0], &atoms_[1]) {
    atoms_[0].SetMass(2.0, {0.5, 0.7, 1.1});
    atoms_[1].SetMass(3.0, {0.9, 0.4, 1.3});
    for (int k = 0; k < 2; ++k) element_.Node(k).local = s.local[k];
    element_.jacobian = f.jacobian;
    element_.pos = f.pos;
    element_.vel = f.vel;
    element_.acc = f.acc;
  }

  // Position and velocity errors at time t along the trajectory.
  void ErrorsAt(double t, std::vector<double>& pos, std::vector<double>& vel) {
    for (int k = 0; k < 2; ++k) state_.motion[k].PlaceAt(atoms_[k], t);
    element_.ResetState();
    element_.UpdatePositionErrors();
    element_.UpdateJacobian();
    element_.UpdateVelocityErrors();
    pos.assign(element_.posErrors.v, element_.posErrors.v + family_.rows);
    vel.assign(element_.velErrors.v, element_.velErrors.v + family_.rows);
  }

  // All four passes at t = 0.
  PairElement& AtZero() {
    for (int k = 0; k < 2; ++k) state_.motion[k].PlaceAtZero(atoms_[k]);
    element_.ResetState();
    EXPECT_TRUE(element_.UpdatePositionErrors());
    EXPECT_TRUE(element_.UpdateJacobian());
    EXPECT_TRUE(element_.UpdateVelocityErrors());
    EXPECT_TRUE(element_.UpdateAccTerms());
    return element_;
  }

  // First and second derivatives of the errors at t = 0 (central differences, one Richardson step).
  void Derivatives(std::vector<double>& dPos, std::vector<double>& ddPos, std::vector<double>& dVel) {
    const double h = 2e-3;
    std::vector<double> p0, v0, p1, v1, m1, w1, p2, v2, m2, w2;
    ErrorsAt(0.0, p0, v0);
    ErrorsAt(h, p1, v1);
    ErrorsAt(-h, m1, w1);
    ErrorsAt(h / 2, p2, v2);
    ErrorsAt(-h / 2, m2, w2);
    const int n = family_.rows;
    dPos.resize(n);
    ddPos.resize(n);
    dVel.resize(n);
    for (int r = 0; r < n; ++r) {
      const double d1 = (p1[r] - m1[r]) / (2 * h), d2 = (p2[r] - m2[r]) / h;
      dPos[r] = (4 * d2 - d1) / 3;
      const double s1 = (p1[r] - 2 * p0[r] + m1[r]) / (h * h), s2 = (p2[r] - 2 * p0[r] + m2[r]) / (h * h / 4);
      ddPos[r] = (4 * s2 - s1) / 3;
      const double e1 = (v1[r] - w1[r]) / (2 * h), e2 = (v2[r] - w2[r]) / h;
      dVel[r] = (4 * e2 - e1) / 3;
    }
  }

  const IAtom& atom(int k) const { return atoms_[k]; }

 private:
  const Family& family_;
  PairState state_;
  IAtom atoms_[2];
  PairElement element_;
};

// |x − y| within a relative 1e-6 of the larger magnitude (and of 1 near zero).
::testing::AssertionResult Agree(double x, double y) {
  const double tol = 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)});
  if (std::fabs(x - y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << x << " vs " << y << " (difference " << x - y << ")";
}

// Row r of the Jacobian applied to the nodes' motion: (world velocity, ω) and, in the atoms' own
// coordinates, reference rows against (Rᵀv, ω_A).
double JacobianTimesVelocity(const PairElement& c, const Pair& p, int r, bool reference) {
  double sum = 0.0;
  for (int k = 0; k < 2; ++k) {
    const ConstraintNode& n = c.Node(k);
    const IAtom& atom = p.atom(k);
    if (reference) {
      sum += VxV(n.referenceRow[r].force, VxM(atom.GetVelocity(), atom.GetRotation())) +
             VxV(n.referenceRow[r].moment, atom.GetOmegaLocal());
    } else {
      sum += VxV(n.worldRow[r].force, n.velocity) + VxV(n.worldRow[r].moment, atom.GetOmega());
    }
  }
  return sum;
}

// Generalised rows against the generalised accelerations, plus the three terms.
double AccelerationIdentity(const PairElement& c, const Pair& p, int r) {
  double sum = c.atomAccTerms.v[r] + c.ownAccTerms.v[r] - c.subtractedAccTerms.v[r];
  for (int k = 0; k < 2; ++k) {
    const strength& g = c.Node(k).GeneralisedRow(r);
    sum += VxV(g.force, p.atom(k).GetAccelerationLocal()) + VxV(g.moment, p.atom(k).GetAngularAccelerationLocal());
  }
  return sum;
}

constexpr int kStates = 100;

class RowFamilies : public ::testing::TestWithParam<Family> {};

TEST_P(RowFamilies, JacobianAndAccelerationTermsAgreeWithTheErrors) {
  const Family& f = GetParam();
  Random rnd(20261214u);
  for (int i = 0; i < kStates; ++i) {
    const PairState random = RandomState(rnd);
    // 1 and 2 at any state.
    {
      Pair p(f, random);
      std::vector<double> dPos, ddPos, dVel;
      p.Derivatives(dPos, ddPos, dVel);
      const PairElement& c = p.AtZero();
      for (int r = 0; r < f.rows; ++r) {
        SCOPED_TRACE(std::string(f.name) + " state " + std::to_string(i) + " row " + std::to_string(r));
        EXPECT_TRUE(Agree(JacobianTimesVelocity(c, p, r, false), c.velErrors.v[r]));
        EXPECT_TRUE(Agree(JacobianTimesVelocity(c, p, r, true), c.velErrors.v[r]));
        for (int k = 0; k < 2; ++k) {
          // The reference form is the world form in the atom's axes, moved to the reference point.
          const ConstraintNode& n = c.Node(k);
          const strength ref = move0(VxM(n.worldRow[r], p.atom(k).GetRotation()), n.local.origin);
          EXPECT_TRUE(Agree(EuclidNorm(n.referenceRow[r].force - ref.force) + EuclidNorm(n.referenceRow[r].moment - ref.moment), 0.0));
        }
        EXPECT_TRUE(Agree(AccelerationIdentity(c, p, r), dVel[r]));
        if (f.forVelocityRate == Level::none) {
          EXPECT_TRUE(Agree(c.velErrors.v[r], dPos[r]));
        }
        if (f.forSecondDerivative == Level::none) {
          EXPECT_TRUE(Agree(AccelerationIdentity(c, p, r), ddPos[r]));
        }
      }
    }
    // 3 and 4 on the constraint where the family needs it.
    for (Level level : {Level::position, Level::velocity}) {
      const bool rate = f.forVelocityRate == level;
      const bool second = f.forSecondDerivative == level;
      if (!rate && !second) continue;
      PairState s = random;
      f.constrain(s, level);
      Pair p(f, s);
      std::vector<double> dPos, ddPos, dVel;
      p.Derivatives(dPos, ddPos, dVel);
      const PairElement& c = p.AtZero();
      for (int r = 0; r < f.rows; ++r) {
        SCOPED_TRACE(std::string(f.name) + " constrained state " + std::to_string(i) + " row " + std::to_string(r));
        if (rate || (second && f.forVelocityRate == Level::position)) {
          EXPECT_TRUE(Agree(c.velErrors.v[r], dPos[r]));
        }
        if (second) {
          EXPECT_TRUE(Agree(AccelerationIdentity(c, p, r), ddPos[r]));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Equations, RowFamilies, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// Two nodes that coincide with equal orientations: every family's position error is 0.
TEST(ConstraintEquations, CoincidingNodesGiveZeroPositionErrors) {
  Random rnd(7u);
  for (const Family& f : kFamilies) {
    PairState s = RandomState(rnd);
    // Place atom b so that node b's frame equals node a's: M_b = M_a, p_b = p_a.
    const matrix Ma = s.motion[0].R0 * s.local[0].rotation;
    const vector3 pa = TransPoint(trans(s.motion[0].x0, s.motion[0].R0), s.local[0].origin);
    s.motion[1].R0 = AxiA(Ma, s.local[1].rotation);
    s.motion[1].x0 = pa - s.motion[1].R0 * s.local[1].origin;
    s.angle = 0.0;
    Pair p(f, s);
    const PairElement& c = p.AtZero();
    for (int r = 0; r < f.rows; ++r) EXPECT_NEAR(c.posErrors.v[r], 0.0, 1e-12) << f.name << " row " << r;
  }
}

TEST(ConstraintEquations, CrossErrorOfPerpendicularAndParallelDirections) {
  IAtom a(1.0, {1.0, 1.0, 1.0}), b(1.0, {1.0, 1.0, 1.0});
  PairElement c(1, &a, &b);
  const vector3 u = UnitVector({1.0, 2.0, -1.0});
  CrossPosError(c, 0, 0, u, 1, UnitVector(VvV(u, {0.0, 0.0, 1.0})));
  EXPECT_NEAR(c.posErrors.v[0], 0.0, 1e-15);
  CrossPosError(c, 0, 0, u, 1, u);
  EXPECT_NEAR(c.posErrors.v[0], -1.0, 1e-15);
  CrossPosError(c, 0, 0, u, 1, -u);
  EXPECT_NEAR(c.posErrors.v[0], 1.0, 1e-15);
}

// Body b turned about d by growing angles (beyond π/2) and spinning about d: the angle error follows the
// angle, the velocity error is the spin.
TEST(ConstraintEquations, AxisAngleErrorFollowsATurnAboutTheAxis) {
  IAtom a(1.0, {1.0, 1.0, 1.0}), b(1.0, {1.0, 1.0, 1.0});
  const matrix R0 = REPundo(0.3, -0.4, 0.8);
  a.SetPosition(trans({1.0, 0.0, 0.0}, R0));
  PairElement c(1, &a, &b);
  c.Node(0).local = trans(vector3(0.1, 0.2, 0.3), REPundo(0.2, 0.1, 0.0));
  c.Node(1).local = trans(vector3(-0.3, 0.0, 0.5), matrix::Identity());
  const matrix Ma = R0 * c.Node(0).local.rotation;
  const vector3 d = Ma.GetCol(2);
  for (double phi : {0.0, 0.4, 1.2, 2.0, 3.0, -1.5}) {
    b.SetPosition(trans({0.0, 2.0, 0.0}, Ma * REPundo(0.0, 0.0, phi)));
    b.SetVelocity({0.0, 0.0, 0.0}, VxM(a.GetOmega() + 1.7 * d, b.GetRotation()));
    c.ResetState();
    c.UpdatePositionErrors();
    c.UpdateVelocityErrors();
    AxisPosErrorAngle(c, 0, 0, d, 1, 0);
    AxisVelError(c, 0, 0, d, 1);
    EXPECT_NEAR(c.posErrors.v[0], phi, 1e-12);
    EXPECT_NEAR(c.velErrors.v[0], 1.7, 1e-12);
  }
}

// Everything an element's passes leave: per node its world and reference rows, the errors and the
// acceleration terms.
std::vector<double> PassValues(const PairElement& c) {
  std::vector<double> out;
  const auto add = [&out](const double* v, int n) { out.insert(out.end(), v, v + n); };
  const auto addRows = [&add](const RowArray& rows) {
    for (const strength& s : rows) {
      const double six[6] = {s.force.x, s.force.y, s.force.z, s.moment.x, s.moment.y, s.moment.z};
      add(six, 6);
    }
  };
  for (int k = 0; k < 2; ++k) {
    addRows(c.Node(k).worldRow);
    addRows(c.Node(k).referenceRow);
  }
  for (const RowValues* v : {&c.posErrors, &c.velErrors, &c.ownAccTerms, &c.atomAccTerms, &c.subtractedAccTerms})
    add(v->v, v->n);
  return out;
}

// The routines of two rows or of the revolute pair leave what the one-row routines they stand for leave,
// bit for bit (signed zeros included), at random states and on the degenerate paths: a zero direction
// (the angle of the unnormalised projections), a direction not of unit length and angles measured from
// the y and z axes.
TEST(ConstraintEquations, RowGroupsLeaveTheValuesOfTheirRows) {
  // A pass of rows about y and z, angles from the nodes' local axis `axis`.
  using Pass = void (*)(PairElement&, const vector3& y, const vector3& z, int axis);
  struct Case {
    const char* name;
    int rows;
    Pass group[4];   // Jacobian, position errors, velocity errors, acceleration terms
    Pass single[4];  // the same by the one-row routines
  };
  const Case cases[] = {
      {"AxisPair", 2,
       {[](PairElement& c, const vector3& y, const vector3& z, int) { AxisPairJacobian(c, 0, 0, y, z, 1); },
        [](PairElement& c, const vector3& y, const vector3& z, int axis) { AxisPairPosErrorAngle(c, 0, 0, y, z, 1, axis); },
        [](PairElement& c, const vector3& y, const vector3& z, int) { AxisPairVelError(c, 0, 0, y, z, 1); },
        [](PairElement& c, const vector3& y, const vector3& z, int) { AxisPairAccTerms(c, 0, 0, y, z, 1); }},
       {[](PairElement& c, const vector3& y, const vector3& z, int) { AxisJacobian(c, 0, 0, y, 1), AxisJacobian(c, 1, 0, z, 1); },
        [](PairElement& c, const vector3& y, const vector3& z, int axis) {
          AxisPosErrorAngle(c, 0, 0, y, 1, axis), AxisPosErrorAngle(c, 1, 0, z, 1, axis);
        },
        [](PairElement& c, const vector3& y, const vector3& z, int) { AxisVelError(c, 0, 0, y, 1), AxisVelError(c, 1, 0, z, 1); },
        [](PairElement& c, const vector3& y, const vector3& z, int) { AxisAccTerms(c, 0, 0, y, 1), AxisAccTerms(c, 1, 0, z, 1); }}},
      {"Revolute", 5,
       {[](PairElement& c, const vector3& y, const vector3& z, int) { RevoluteJacobian(c, 0, 0, y, z, 1); },
        [](PairElement& c, const vector3& y, const vector3& z, int axis) { RevolutePosError(c, 0, 0, y, z, 1, axis); },
        [](PairElement& c, const vector3& y, const vector3& z, int) { RevoluteVelError(c, 0, 0, y, z, 1); },
        [](PairElement& c, const vector3& y, const vector3& z, int) { RevoluteAccTerms(c, 0, 0, y, z, 1); }},
       {[](PairElement& c, const vector3& y, const vector3& z, int) {
          PointJacobian(c, 0, 0, 1), AxisJacobian(c, 3, 0, y, 1), AxisJacobian(c, 4, 0, z, 1);
        },
        [](PairElement& c, const vector3& y, const vector3& z, int axis) {
          PointPosError(c, 0, 0, 1), AxisPosErrorAngle(c, 3, 0, y, 1, axis), AxisPosErrorAngle(c, 4, 0, z, 1, axis);
        },
        [](PairElement& c, const vector3& y, const vector3& z, int) {
          PointVelError(c, 0, 0, 1), AxisVelError(c, 3, 0, y, 1), AxisVelError(c, 4, 0, z, 1);
        },
        [](PairElement& c, const vector3& y, const vector3& z, int) {
          PointAccTerms(c, 0, 0, 1), AxisAccTerms(c, 3, 0, y, 1), AxisAccTerms(c, 4, 0, z, 1);
        }}},
  };
  Random rnd(20261220u);
  for (const Case& f : cases) {
    for (int i = 0; i < 40; ++i) {
      const PairState s = RandomState(rnd);
      const int variant = i % 4, axis = i % 3;
      std::vector<double> values[2];
      for (int k = 0; k < 2; ++k) {
        const Pass* passes = k == 0 ? f.group : f.single;
        IAtom atoms[2];
        PairElement c(f.rows, &atoms[0], &atoms[1]);
        for (int j = 0; j < 2; ++j) {
          s.motion[j].PlaceAtZero(atoms[j]);
          c.Node(j).local = s.local[j];
        }
        const vector3 y = variant == 1 ? nullVector3 : c.NodeAxis(0, 1);
        const vector3 z = variant == 2 ? nullVector3 : variant == 3 ? -1.5 * c.NodeAxis(0, 2) : c.NodeAxis(0, 2);
        c.jacobian = [&](PairElement& e) { passes[0](e, y, z, axis); };
        c.pos = [&](PairElement& e) { passes[1](e, y, z, axis); };
        c.vel = [&](PairElement& e) { passes[2](e, y, z, axis); };
        c.acc = [&](PairElement& e) { passes[3](e, y, z, axis); };
        ASSERT_TRUE(c.UpdatePositionErrors() && c.UpdateJacobian() && c.UpdateVelocityErrors() && c.UpdateAccTerms());
        values[k] = PassValues(c);
      }
      ASSERT_EQ(values[0].size(), values[1].size());
      EXPECT_EQ(std::memcmp(values[0].data(), values[1].data(), values[0].size() * sizeof(double)), 0)
          << f.name << " state " << i << " variant " << variant << " axis " << axis;
    }
  }
}

// The point and lock acceleration routines leave only zeros; the atoms' centripetal terms are added by
// the pass.
TEST(ConstraintEquations, PointAndLockOwnTermsAreZero) {
  Random rnd(11u);
  for (const Family& f : {kFamilies[0], kFamilies[2]}) {
    Pair p(f, RandomState(rnd));
    const PairElement& c = p.AtZero();
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(c.ownAccTerms.v[r], 0.0);
      EXPECT_EQ(c.subtractedAccTerms.v[r], 0.0);
    }
    if (f.rows == 3 && std::string(f.name) == "Point") {
      double centripetal = 0.0;
      for (int r = 0; r < 3; ++r) centripetal += std::fabs(c.atomAccTerms.v[r]);
      EXPECT_GT(centripetal, 0.0);
    }
  }
}

}  // namespace
}  // namespace velto::test
