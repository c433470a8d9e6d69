// The generalised 6x6 element: forces and preloads in a node's axes, a ball oscillating on it at
// √(k/m) and √(k/I) along and about the node's X axis, the closed-form derivative cells against central
// differences of the forces, and the error table of its checks.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kernel/NewtonSystem.h"
#include "elements/forces/GeneralElement.h"
#include "model/geometry/Node.h"
#include "numerics/ForceDiffMatrix.h"
#include "numerics/Matrix6.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velto::test {
namespace {

// Two balls of 1 kg (I = 0.004 kg m²) on free bodies, a node n turned about a tilted axis at point c (the
// centre of the second ball), and a diagonal stiffness.
const char* const kGeneralBodies =
    "body g=body(  );\n"
    "body b1=body(  );\n"
    "body b2=body(  );\n"
    "point p1=point( 0 [m], 0 [m], 0 [m] );\n"
    "point p2=point( 0.3 [m], 0.1 [m], -0.2 [m] );\n"
    "point c=point( 0.3 [m], 0.1 [m], -0.2 [m] );\n"
    "solid s1=sphere( p1, 0.1 [m], mass = 1 [kg] );\n"
    "solid s2=sphere( p2, 0.1 [m], mass = 1 [kg] );\n"
    "body b1 < ( p1, s1 );\n"
    "body b2 < ( p2, s2 );\n"
    "set ground = g;\n"
    "node n=node( c, 0.3 [rad], -0.2 [rad], 0.4 [rad] );\n"
    "node m=node( p1, -0.2 [rad], 0.1 [rad], 0.3 [rad] );\n"
    "body b1 < ( m );\n"
    "vector ex=vector( 1, 0, 0 );\n"
    "line ring=circle( p1, ex, 0.01 [m] );\n"
    "stifness6x6 kd=diagonal( 1000 [N/m], 2000 [N/m], 3000 [N/m], 40 [N m], 50 [N m], 60 [N m] );\n"
    "stifness6x6 kf=symmetric( 1000, 100, -50, 20, -30, 10, 1500, 80, -15, 25, -5, 2000, 12, -8, 30, 60, 5, -4, "
    "70, 6, 80 );\n";

class GeneralElement : public ForceProjectFixture {
 protected:
  ForceGeneralize* G(const char* name = "e") { return dynamic_cast<ForceGeneralize*>(Find(name)); }
};

// The node's X axis in world.
vector3 NodeX(ForceElement* e) { return e->GetNode(0)->GetWorldMatrix().GetCol(0); }

// With the second ball's centre at the node's origin and no preload, moving the ball 0.01 m along the
// node's X axis gives −10 N along it on the ball and +10 N on the ground. Fx0 = 50 N gives u0 = r0 −
// (0.05, 0, 0) and −50 N on the ball at the start; Mx0 = 0.2 N m turns node 1 by 0.005 rad and the ball
// starts with −0.2 N m about the axis. A stiffness with a zero element builds and gives nothing along it.
TEST_F(GeneralElement, ForcesAndPreloadsInTheNodesAxes) {
  struct Case {
    const char* line;
    double move;               // of the ball along the node's X axis
    double force, moment;      // on the ball along and about that axis
    vector3 offset, turn;      // u0 and θ0
  };
  const Case cases[] = {
      {"force e=general( g, n, b2, p2, kd );\n", 0.01, -10.0, 0.0, {}, {}},
      {"force e=general( g, n, b2, p2, kd, Fx0 = 50 [N] );\n", 0.0, -50.0, 0.0, {-0.05, 0, 0}, {}},
      {"force e=general( g, n, b2, p2, kd, Fx0 = 50 [N], Mx0 = 0.2 [N m] );\n", 0.01, -60.0, -0.2, {-0.05, 0, 0},
       {0.005, 0, 0}},
      {"stifness6x6 k0=diagonal( 0 [N/m], 2000 [N/m], 3000 [N/m], 40 [N m], 50 [N m], 60 [N m] );\n"
       "force e=general( g, n, b2, p2, k0 );\n", 0.01, 0.0, 0.0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    project* p = OpenProject(std::string(kGeneralBodies) + c.line);
    ASSERT_NE(p, nullptr);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    ForceGeneralize* e = G();
    ASSERT_NE(e, nullptr);
    EXPECT_LE(EuclidNorm(e->GetOffset() - c.offset), 1e-15);
    EXPECT_LE(EuclidNorm(e->GetRotationOffset() - c.turn), 1e-15);
    const vector3 x = NodeX(e);
    IAtom* a = B("b2")->GetAtom();
    a->SetPosition(a->GetOrigin() + x * c.move, a->GetQuaternion());
    ASSERT_TRUE(e->Compute());
    const strength& ball = e->Node(1).appliedForce;
    const strength& ground = e->Node(0).appliedForce;
    EXPECT_NEAR(VxV(ball.force, x), c.force, 1e-9);
    EXPECT_NEAR(VxV(ball.moment, x), c.moment, 1e-9);
    EXPECT_LE(EuclidNorm(ball.force - x * VxV(ball.force, x)), 1e-9) << "along the axis only";
    EXPECT_LE(EuclidNorm(ground.force + ball.force), 1e-12);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// The ball (1 kg, I = 0.004 kg m²) held by the element to the ground with Fx0 = 50 N and Mx0 = 0.2 N m
// oscillates along and about the node's X axis about the shifted rest position:
// x = −0.05 (1 − cos √(1000/1) t) and φ = −0.005 (1 − cos √(40/0.004) t).
TEST_F(GeneralElement, BallOscillatesAtTheFrequenciesOfItsDegreesOfFreedom) {
  project* p = OpenProject(std::string(kGeneralBodies) +
                           "force e=general( g, n, b2, p2, kd, Fx0 = 50 [N], Mx0 = 0.2 [N m] );\n");
  ASSERT_NE(p, nullptr);
  UseRKF(1e-11);
  const double wx = std::sqrt(1000.0), wr = std::sqrt(40.0 / 0.004);
  for (double T : {0.03, 0.071}) {
    SCOPED_TRACE(T);
    ASSERT_TRUE(Run(p, T, 5));
    ForceGeneralize* e = G();
    const vector3 x = NodeX(e);
    const vector3 centre(0.3, 0.1, -0.2);  // in the body's frame, which starts on the world's
    const vector3 moved = TransPoint(*B("b2")->GetTrans(), centre) - centre;
    EXPECT_NEAR(VxV(moved, x), -0.05 * (1.0 - std::cos(wx * T)), 1e-8);
    EXPECT_LE(EuclidNorm(moved - x * VxV(moved, x)), 1e-10);
    const vector3 turn = REPdo(B("b2")->GetTrans()->rotation);
    EXPECT_NEAR(VxV(turn, x), -0.005 * (1.0 - std::cos(wr * T)), 1e-8);
    EXPECT_LE(EuclidNorm(turn - x * VxV(turn, x)), 1e-10);
    p->GearUndo();
  }
}

// Column c of a 6x6 matrix.
void Column(const baseMatrix6& m, int c, double out[6]) {
  double unit[6] = {0, 0, 0, 0, 0, 0};
  unit[c] = 1.0;
  for (int r = 0; r < 6; ++r) out[r] = 0.0;
  m.MulVector(unit, out);
}

// The derivative cells at a general pose (the second node turned 0.5 rad and more from the first) equal
// central differences of the forces: by the translation of body j and its rotation about node j's
// origin (the velocities of the node origins and the bodies' angular velocities held), and by the
// velocity of node j's origin and the angular velocity of body j, all in node 0's axes; rows the force on
// node i and the moment about its origin. The bodies move and turn. A diagonal undamped stiffness, a full
// damped and preloaded one, and a damped beam (whose law couples deflection and bending).
TEST_F(GeneralElement, DerivativeCellsEqualCentralDifferences) {
  for (const char* line : {"force e=general( b1, m, b2, p2, kd );\n",
                           "force e=general( b1, m, b2, p2, kf, Fx0 = 20 [N], My0 = 1 [N m], Mz0 = -2 [N m], "
                           "damp = 0.02 [s] );\n",
                           "force e=beam( b1, p1, b2, p2, ring, 2.1e9 [N/m2], 0.3, SrY = 1.3, damp = 0.001 [s] );\n"}) {
    SCOPED_TRACE(line);
    project* p = OpenProject(std::string(kGeneralBodies) + line);
    ASSERT_NE(p, nullptr);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    auto* e = dynamic_cast<LinearSixForce*>(Find("e"));
    ASSERT_NE(e, nullptr);
    IAtom* atoms[2] = {B("b1")->GetAtom(), B("b2")->GetAtom()};
    atoms[0]->SetPosition(vector3(0.02, -0.01, 0.03), quaternion(1.0, 0.1, -0.2, 0.05));
    atoms[1]->SetPosition(vector3(0.35, 0.08, -0.17), quaternion(1.0, -0.25, 0.15, 0.2));
    ASSERT_TRUE(e->Compute());
    const matrix N0 = atoms[0]->GetRotation() * e->Node(0).local.rotation;
    const matrix N1 = atoms[1]->GetRotation() * e->Node(1).local.rotation;
    ASSERT_GT(EuclidNorm(REPdo(transpose(N0) * N1)), 0.5);

    // The rows of node i in node 0's axes: force, moment about the node's origin.
    auto rows = [&](int i, double out[6]) {
      const ConstraintNode& n = e->Node(i);
      const vector3 arm = n.atom->PointPosition(n.local.origin) - n.atom->GetOrigin();
      const vector3 f = n.appliedForce.force;
      const vector3 mo = n.appliedForce.moment - VvV(arm, f);
      const vector3 fl = VxM(f, N0), ml = VxM(mo, N0);
      for (int r = 0; r < 3; ++r) {
        out[r] = fl[r];
        out[3 + r] = ml[r];
      }
    };
    auto nodeArm = [&](int j) { return MxV(atoms[j]->GetRotation(), e->Node(j).local.origin); };
    // Moves coordinate c of body j by h (positions) or its velocity (velocities).
    auto perturb = [&](bool position, int j, int c, double h) {
      IAtom* a = atoms[j];
      const vector3 axis = N0.GetCol(c % 3) * h;
      const vector3 arm = nodeArm(j);
      if (position) {
        // The node's velocity and the body's angular velocity (world) held.
        const vector3 v = a->PointVelocity(e->Node(j).local.origin), w = a->GetOmega();
        if (c < 3) {
          a->SetPosition(a->GetOrigin() + axis, a->GetQuaternion());
        } else {
          const matrix turn = REPundo(axis);
          const vector3 node = a->GetOrigin() + arm;
          a->SetPosition(node - MxV(turn, arm), quaternion(turn * a->GetRotation()));
        }
        a->SetVelocity(v - VvV(w, nodeArm(j)), VxM(w, a->GetRotation()));
      } else if (c < 3) {
        a->SetVelocity(a->GetVelocity() + axis, a->GetOmegaLocal());
      } else {
        const vector3 w = a->GetOmega() + axis;
        a->SetVelocity(a->GetVelocity() - VvV(axis, arm), VxM(w, a->GetRotation()));
      }
    };

    for (bool position : {true, false}) {
      SCOPED_TRACE(position ? "positions" : "velocities");
      if (!position && !e->IsDamped()) continue;
      atoms[0]->SetVelocity(vector3(0.3, -0.2, 0.1), vector3(0.5, 1.0, -0.7));
      atoms[1]->SetVelocity(vector3(-0.4, 0.25, 0.2), vector3(-0.8, 0.3, 0.6));
      double fd[2][2][6][6];  // [i][j][column][row]
      double largest = 0.0;
      const double h = 1e-6;
      for (int j = 0; j < 2; ++j)
        for (int c = 0; c < 6; ++c) {
          IAtom* a = atoms[j];
          const vector3 origin = a->GetOrigin(), v = a->GetVelocity(), w = a->GetOmegaLocal();
          const quaternion q = a->GetQuaternion();
          double plus[2][6], minus[2][6];
          for (double sign : {1.0, -1.0}) {
            perturb(position, j, c, sign * h);
            ASSERT_TRUE(e->Compute());
            for (int i = 0; i < 2; ++i) rows(i, sign > 0 ? plus[i] : minus[i]);
            a->SetPosition(origin, q);
            a->SetVelocity(v, w);
          }
          for (int i = 0; i < 2; ++i)
            for (int r = 0; r < 6; ++r) {
              fd[i][j][c][r] = (plus[i][r] - minus[i][r]) / (2.0 * h);
              largest = std::max(largest, std::fabs(fd[i][j][c][r]));
            }
        }
      ASSERT_GT(largest, 10.0);
      ASSERT_TRUE(e->MakeDiffMatrix());
      ASSERT_TRUE(e->CalcForceDiff(0));
      ForceDiffMatrix* cells = position ? e->GetPositionDiff() : e->GetVelocityDiff();
      ASSERT_NE(cells, nullptr);
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          for (int c = 0; c < 6; ++c) {
            double col[6];
            Column(*cells->Entry(i, j), c, col);
            for (int r = 0; r < 6; ++r)
              EXPECT_NEAR(col[r], fd[i][j][c][r], 1e-6 * largest) << "cell " << i << j << " column " << c << " row " << r;
          }
      e->FreeWork();
    }
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// The implicit integrators' Newton matrix of a damped, preloaded 6x6 element and of a damped beam at a
// general pose and motion: every cell of K and C taken from the closed forms equals the one taken wholly by
// differences (1e-6 of the largest).
TEST_F(GeneralElement, NewtonMatrixFromTheClosedFormsEqualsDifferences) {
  for (const char* line : {"force e=general( b1, m, b2, p2, kf, Fx0 = 20 [N], Mz0 = -2 [N m], damp = 0.02 [s] );\n",
                           "force e=beam( b1, p1, b2, p2, ring, 2.1e9 [N/m2], 0.3, damp = 0.001 [s] );\n"}) {
    SCOPED_TRACE(line);
    project* p = OpenProject(std::string(kGeneralBodies) + line);
    ASSERT_NE(p, nullptr);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    B("b1")->GetAtom()->SetPosition(vector3(0.02, -0.01, 0.03), quaternion(1.0, 0.1, -0.2, 0.05));
    B("b2")->GetAtom()->SetPosition(vector3(0.35, 0.08, -0.17), quaternion(1.0, -0.25, 0.15, 0.2));
    B("b1")->GetAtom()->SetVelocity(vector3(0.3, -0.2, 0.1), vector3(0.5, 1.0, -0.7));
    B("b2")->GetAtom()->SetVelocity(vector3(-0.4, 0.25, 0.2), vector3(-0.8, 0.3, 0.6));
    mvkGearModel* model = p->GetModel();
    ASSERT_NE(model, nullptr);
    std::vector<double> y;
    model->GetStateAssembler()->GetState(y);
    ASSERT_EQ(model->Evaluate(0.0, y.data()), 0);
    auto* newton = static_cast<ModelNewtonSystem*>(model->GetImplicitSystem());
    std::vector<double> blocks[2];
    for (int pass = 0; pass < 2; ++pass) {
      newton->UseClosedForms(pass == 0);
      ASSERT_TRUE(newton->PrepareNewton(0.0, y.data(), 0.01, 1e-4, true));
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          for (const double* k : {newton->StiffnessBlock(i, j), newton->DampingBlock(i, j)}) {
            ASSERT_NE(k, nullptr);
            blocks[pass].insert(blocks[pass].end(), k, k + 36);
          }
    }
    double largest = 0.0;
    for (double x : blocks[1]) largest = std::max(largest, std::fabs(x));
    ASSERT_GT(largest, 10.0);
    for (std::size_t k = 0; k < blocks[0].size(); ++k)
      EXPECT_NEAR(blocks[0][k], blocks[1][k], 1e-6 * largest) << "block " << k / 36 << " cell " << k % 36;
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// The checks: each case fails with its message naming the element first; a relative rotation beyond
// 3π/4 stops the computation; a missing stiffness fails Build.
TEST_F(GeneralElement, ErrorTable) {
  struct Case {
    const char* line;
    int group, number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"stifness6x6 k0=diagonal( 0 [N/m], 2000 [N/m], 3000 [N/m], 40 [N m], 50 [N m], 60 [N m] );\n"
       "force e=general( g, n, b2, p2, k0, Fx0 = 5 [N] );\n", 1100, 42, {}},
      {"force e=general( g, n, b2, p2, kd, Mx0 = 50 [N m] );\n", 1100, 41, {}},
      {"force e=general( g, n, b2, p2, kd, Fy0 = 1 [m] );\n", 1100, 19, {"Fy0", " [ N ]"}},
      {"force e=general( g, n, b2, p2, kd, Mz0 = 1 [N] );\n", 1100, 22, {"Mz0", " [ kg m2/ s2 ]"}},
      {"force e=general( g, n, b2, p2, kd, damp = 1 [m] );\n", 1100, 5, {" [ s ]"}},
      {"force e=general( g, n, b2, p2, kd, damp = -1 [s] );\n", 1100, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectOpenReports(std::string(kGeneralBodies) + c.line, c.group, c.number, "e", c.more);
  }

  project* p = OpenProject(std::string(kGeneralBodies) + "force e=general( g, n, b2, p2, kd );\n");
  ASSERT_NE(p, nullptr);
  ForceGeneralize* e = G();
  GetInfoDesk()->SetTop(0);
  mvkPassport* k = e->GetParameterRaw(4);
  e->SetParameter(4, nullptr, false);
  EXPECT_FALSE(e->Build());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 6, {"e"}}}));
  e->SetParameter(4, k, false);
  ASSERT_TRUE(e->Build());
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  IAtom* a = B("b2")->GetAtom();
  const vector3 x = NodeX(e);
  for (double turn : {2.35, 2.36}) {
    SCOPED_TRACE(turn);
    GetInfoDesk()->SetTop(0);
    a->SetPosition(a->GetOrigin(), quaternion(REPundo(x * turn)));
    EXPECT_EQ(e->Compute(), turn < 2.356194490192345);
    if (turn > 2.356194490192345) { EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, 41, {"e"}}})); }
  }
}

}  // namespace
}  // namespace velto::test
