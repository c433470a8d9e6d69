// Derivative matrices of the force elements for the implicit integrators: the line damper's closed-form
// velocity derivatives against finite differences of its forces taken through the held-force protocol,
// the same carried through the participant frames into the bodies' axes, the structure step, and the
// finite-difference matrix of a spring that has no closed form.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kernel/NewtonSystem.h"
#include "kernel/SolverBlock.h"
#include "elements/forces/Dampers.h"
#include "elements/forces/Springs.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace velto::test {
namespace {

const char* const kBodies =
    "body g=body(  );\n"
    "body b1=body(  );\n"
    "body b2=body(  );\n"
    "point p1=point( 0 [m], 0 [m], 0 [m] );\n"
    "point q1=point( 0.05 [m], -0.03 [m], 0.02 [m] );\n"
    "point p2=point( 1 [m], 0.2 [m], 0.1 [m] );\n"
    "point q2=point( 0.9 [m], 0.3 [m], 0.1 [m] );\n"
    "solid s1=sphere( p1, 0.1 [m], mass = 1 [kg] );\n"
    "solid s2=sphere( p2, 0.1 [m], mass = 2 [kg] );\n"
    "body b1 < ( p1, q1, s1 );\n"
    "body b2 < ( p2, q2, s2 );\n"
    "set ground = g;\n"
    "function fd(v [m/s]) = 10 [N] * sin(#v / (1 [m/s])) + 5 [N s/m] * #v;\n"
    "force lin=damper( b1, q1, b2, q2, 30 [N s/m] );\n"
    "force fun=damper( b1, q1, b2, q2, fd );\n"
    "force con=damper( b1, q1, b2, q2, 4 [N] );\n"
    "force spr=spring( b1, q1, b2, q2, 800 [N/m], s0 = 0.5 [m] );\n"
    "node m=node( q1, -0.2 [rad], 0.1 [rad], 0.3 [rad] );\n"
    "body b1 < ( m );\n"
    "stifness6x6 kf=symmetric( 1000, 100, -50, 20, -30, 10, 1500, 80, -15, 25, -5, 2000, 12, -8, 30, 60, 5, -4, "
    "70, 6, 80 );\n"
    "force gen=general( b1, m, b2, q2, kf );\n";

// The force (rows 0–2) and moment (rows 3–5) of column c of a 6x6 matrix.
void Column(const baseMatrix6_or_6H& m, int c, double out[6]) {
  double unit[6] = {0, 0, 0, 0, 0, 0};
  unit[c] = 1.0;
  for (int r = 0; r < 6; ++r) out[r] = 0.0;
  m.MulVector(unit, out);  // adds into out
}

class ForceDiff : public ForceProjectFixture {
 protected:
  void SetUp() override {
    ForceProjectFixture::SetUp();
    p = OpenProject(kBodies);
    ASSERT_NE(p, nullptr);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    atoms[0] = B("b1")->GetAtom();
    atoms[1] = B("b2")->GetAtom();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    atoms[0]->SetPosition(vector3(0.02, -0.01, 0.03), quaternion(1.0, 0.1, -0.2, 0.05));
    atoms[1]->SetPosition(vector3(1.05, 0.15, 0.12), quaternion(1.0, -0.15, 0.1, 0.2));
    for (IAtom* a : atoms) a->SetVelocity(vector3(u(rng), u(rng), u(rng)), vector3(u(rng), u(rng), u(rng)));
  }
  ForceElement* E(const char* name) { return dynamic_cast<ForceElement*>(Find(name)); }

  // ∂(applied force of attachment i)/∂(velocity of atom j along world axis c), world axes, about the
  // atom's reference point, by a forward difference through HoldForces, TakeForceDifference and
  // ReleaseForces; the forces held are back afterwards.
  void Differences(ForceElement* e, double fd[2][2][3][6]) {
    const double delta = 1e-7;
    for (int j = 0; j < 2; ++j)
      for (int c = 0; c < 3; ++c) {
        e->HoldForces(false);
        const vector3 v = atoms[j]->GetVelocity();
        const vector3 w = atoms[j]->GetOmegaLocal();
        vector3 moved = v;
        moved[c] += delta;
        atoms[j]->SetVelocity(moved, w);
        e->TakeForceDifference();
        for (int i = 0; i < 2; ++i) {
          const strength& f = e->Node(i).appliedForce;
          for (int r = 0; r < 3; ++r) {
            fd[i][j][c][r] = f.force[r] / delta;
            fd[i][j][c][3 + r] = f.moment[r] / delta;
          }
        }
        atoms[j]->SetVelocity(v, w);
        const strength held = e->Node(0).heldForce;
        e->ReleaseForces();
        EXPECT_EQ(e->Node(0).appliedForce.force.x, held.force.x);
      }
  }

  project* p = nullptr;
  IAtom* atoms[2] = {nullptr, nullptr};
};

// The closed form of the linear and the nonlinear line damper, turned from the first node's axes into
// world axes, equals the finite-difference force blocks to 1e-6 (relative to the largest entry); a
// constant force has no closed form.
TEST_F(ForceDiff, LineDamperClosedFormEqualsFiniteDifferences) {
  EXPECT_FALSE(E("con")->HasDiffMatrix());
  EXPECT_FALSE(E("spr")->HasDiffMatrix());
  for (const char* name : {"lin", "fun"}) {
    SCOPED_TRACE(name);
    ForceElement* e = E(name);
    ASSERT_TRUE(e->HasDiffMatrix());
    double fd[2][2][3][6];
    Differences(e, fd);
    ASSERT_TRUE(e->MakeDiffMatrix());
    EXPECT_EQ(e->GetPositionDiff(), nullptr);
    ASSERT_NE(e->GetVelocityDiff(), nullptr);
    ASSERT_TRUE(e->Compute());
    ASSERT_TRUE(e->CalcForceDiff(0));
    const matrix N0 = e->Node(0).atom->GetRotation() * e->Node(0).local.rotation;
    double largest = 0.0;
    for (auto& a : fd)
      for (auto& b : a)
        for (auto& c : b)
          for (double x : c) largest = std::max(largest, std::fabs(x));
    ASSERT_GT(largest, 1.0);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const baseMatrix6* block = e->GetVelocityDiff()->Entry(i, j);
        ASSERT_NE(block, nullptr);
        for (int c = 0; c < 3; ++c) {
          double local[6];
          // World column c = N0 · K · N0ᵀ e_c.
          double in[6] = {0, 0, 0, 0, 0, 0};
          const vector3 ec = VxM(vector3(c == 0, c == 1, c == 2), N0);
          for (int r = 0; r < 3; ++r) in[r] = ec[r];
          for (double& x : local) x = 0.0;
          block->MulVector(in, local);
          const vector3 world = MxV(N0, vector3(local[0], local[1], local[2]));
          for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(world[r], fd[i][j][c][r], 1e-6 * largest) << i << j << " column " << c << " row " << r;
        }
      }
  }
}

// Through the structure step, the participant frames and the distribution, the product of each block is
// the derivative in the bodies' axes about their mass centres: the structure step records every pair
// of the two bodies in the solver block (whole, the bodies lying in one block only), and the products
// summed in the block's velocity map, turned into world axes, equal the whole finite-difference block,
// moments included. An element that is off makes no matrices; with no body in a solver block the
// structure step is refused.
TEST_F(ForceDiff, ProductsInTheBodiesAxes) {
  ForceElement* e = E("fun");
  double fd[2][2][3][6];
  Differences(e, fd);

  e->SwitchOff();
  EXPECT_TRUE(e->AssembleJacobian(nullptr));
  EXPECT_EQ(e->GetVelocityDiff(), nullptr);
  e->SwitchOn();
  EXPECT_FALSE(e->AssembleJacobian(nullptr)) << "no body in a solver block";
  SolverBlock block;
  atoms[0]->SetBlock(&block, 0, false);
  atoms[1]->SetBlock(&block, 1, false);
  ASSERT_TRUE(e->AssembleJacobian(&block));
  ASSERT_NE(e->GetVelocityDiff(), nullptr);
  EXPECT_EQ(e->GetPositionDiff(), nullptr);
  EXPECT_TRUE(e->GetVelocityDiff()->IsPrepared());
  EXPECT_EQ(block.VelocityMap().Entries().size(), 4u);
  EXPECT_TRUE(block.PositionMap().Entries().empty());
  for (int k = 0; k < 4; ++k) {
    const ForceDiffRoute& route = e->GetVelocityDiff()->Route(k);
    EXPECT_TRUE(route.whole) << k;
    EXPECT_EQ(route.destination[0], &block.VelocityMap().Entries().at(SolverBlock::PairIndex(k / 2, k % 2))) << k;
  }

  ASSERT_TRUE(e->Compute());
  ASSERT_TRUE(e->CalcDerivatives(0, 1, 1));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const baseMatrix6_or_6H* product = block.VelocityMap().Entries().at(SolverBlock::PairIndex(i, j));
      ASSERT_NE(product, nullptr);
      const matrix& Ri = atoms[i]->GetRotation();
      const matrix& Rj = atoms[j]->GetRotation();
      for (int c = 0; c < 3; ++c) {
        // World column c: Ri · P · Rjᵀ e_c (rows: force, then moment).
        const vector3 ec = VxM(vector3(c == 0, c == 1, c == 2), Rj);
        double in[6] = {ec.x, ec.y, ec.z, 0, 0, 0};
        double out[6] = {0, 0, 0, 0, 0, 0};
        product->MulVector(in, out);
        const vector3 force = MxV(Ri, vector3(out[0], out[1], out[2]));
        const vector3 moment = MxV(Ri, vector3(out[3], out[4], out[5]));
        for (int r = 0; r < 3; ++r) {
          EXPECT_NEAR(force[r], fd[i][j][c][r], 1e-6) << i << j << " column " << c << " force " << r;
          EXPECT_NEAR(moment[r], fd[i][j][c][3 + r], 1e-6) << i << j << " column " << c << " moment " << r;
        }
      }
    }
  // A second computation sums into the released entries afresh.
  block.VelocityMap().ReleaseValues();
  ASSERT_TRUE(e->CalcDerivatives(0, 1, 1));
  for (const auto& entry : block.VelocityMap().Entries()) EXPECT_NE(entry.second, nullptr);
  e->FreeWork();
  EXPECT_EQ(e->GetVelocityDiff(), nullptr);
  atoms[0]->SetBlock(nullptr, -1, false);
  atoms[1]->SetBlock(nullptr, -1, false);
}

// The implicit integrators' Newton matrix reads the closed forms where an element gives them and takes
// the rest by differences: with the two line dampers alone (closed-form velocities, positions by
// differences) and with the 6x6 element alone (closed-form positions of a turned node off the first
// body's centre, velocities by differences), every cell of K and C equals the one of a matrix taken wholly
// by differences (1e-6 of the largest), and the coordinates with closed forms cost no force evaluations.
TEST_F(ForceDiff, NewtonMatrixReadsTheClosedForms) {
  mvkGearModel* model = p->GetModel();
  ASSERT_NE(model, nullptr);
  struct Case {
    std::vector<const char*> on;
    int perColour;  // force evaluations per colour with the closed forms
  };
  const Case cases[] = {{{"lin", "fun"}, 6}, {{"gen"}, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on.front());
    for (const char* name : {"lin", "fun", "con", "spr", "gen"}) E(name)->SwitchOff();
    for (const char* name : c.on) E(name)->SwitchOn();
    std::vector<double> y;
    model->GetStateAssembler()->GetState(y);
    ASSERT_EQ(model->Evaluate(0.0, y.data()), 0);
    auto* newton = static_cast<ModelNewtonSystem*>(model->GetImplicitSystem());
    // The closed forms reach the matrix through the solver block: the elements' pairs are recorded.
    const auto recorded = [&] {
      for (const char* name : c.on)
        for (const ForceDiffMatrix* m : {E(name)->GetPositionDiff(), E(name)->GetVelocityDiff()})
          if (m && (!m->IsPrepared() || !m->Route(0).whole)) return false;
      return true;
    };
    std::vector<double> blocks[2];
    long evaluations[2];
    for (int pass = 0; pass < 2; ++pass) {
      newton->UseClosedForms(pass == 0);
      const long before = newton->GetForceEvaluations();
      ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.01, 1e-4, true));
      evaluations[pass] = newton->GetForceEvaluations() - before;
      if (pass == 0) {
        EXPECT_TRUE(recorded());
      }
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          for (const double* m : {newton->StiffnessBlock(i, j), newton->DampingBlock(i, j)}) {
            ASSERT_NE(m, nullptr);
            blocks[pass].insert(blocks[pass].end(), m, m + 36);
          }
    }
    EXPECT_EQ(evaluations[0], 2 + c.perColour * newton->GetColourCount());
    EXPECT_EQ(evaluations[1], 2 + 12 * newton->GetColourCount());
    double largest = 0.0;
    for (double x : blocks[1]) largest = std::max(largest, std::fabs(x));
    ASSERT_GT(largest, 10.0);
    for (std::size_t k = 0; k < blocks[0].size(); ++k)
      EXPECT_NEAR(blocks[0][k], blocks[1][k], 1e-6 * largest) << "block " << k / 36 << " cell " << k % 36;
  }
}

// A spring without a closed form fills the base's matrices by finite differences (DiffToMatrix): moving
// body 2 along world x changes the force on node 2 by −K·e_x, K = c(1 − l0/L)(I − ddᵀ/L²) + c·ddᵀ/L²,
// and on node 1 by the opposite.
TEST_F(ForceDiff, SpringPositionDerivativesByDifferences) {
  auto* e = dynamic_cast<SpringSimple*>(E("spr"));
  ASSERT_TRUE(e->MakeDiffMatrix());
  ASSERT_NE(e->GetPositionDiff(), nullptr);
  const double delta = 1e-7;
  for (int c = 0; c < 3; ++c) {
    e->HoldForces(false);
    const vector3 start = atoms[1]->GetOrigin();
    const quaternion q = atoms[1]->GetQuaternion();
    vector3 moved = start;
    moved[c] += delta;
    atoms[1]->SetPosition(moved, q);
    e->DiffToMatrix(1, true, true, c, 1.0 / delta);
    atoms[1]->SetPosition(start, q);
    e->ReleaseForces();
  }
  const ConstraintNode& n0 = e->Node(0);
  const ConstraintNode& n1 = e->Node(1);
  const vector3 d = n1.atom->PointPosition(n1.local.origin) - n0.atom->PointPosition(n0.local.origin);
  const double L = EuclidNorm(d), l0 = e->GetFreeLength(), k = 800.0;
  const matrix P = VTxV(d, d) * (1.0 / (L * L));
  const matrix K = (matrix::Identity() - P) * (k * (1.0 - l0 / L)) + P * k;
  for (int c = 0; c < 3; ++c) {
    double on1[6], on0[6];
    Column(*e->GetPositionDiff()->Entry(1, 1), c, on1);
    Column(*e->GetPositionDiff()->Entry(0, 1), c, on0);
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(on1[r], -K(r, c), 1e-4) << c << " " << r;
      EXPECT_NEAR(on0[r], K(r, c), 1e-4) << c << " " << r;
    }
  }
}

}  // namespace
}  // namespace velto::test
