// The elastic beam: its section from the contour (a rectangle turned in its plane, and the circle the
// sections integrate as a regular 128-gon), and the forces at the free end of a steel cantilever 1 m long
// against the Timoshenko answers: axial stiffness E·A/L, lateral stiffness 12·E·I/((1 + Φ)·L³) with the
// end moment, and the tip compliance L³·(1 + Φ/4)/(3·E·I) along both principal axes; then the error table.
#include "tests/forces/ForceProjectFixture.h"

#include "kernel/Atoms.h"
#include "elements/forces/Beam.h"
#include "model/geometry/Node.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace velto::test {
namespace {

// The ground, a 1 kg ball at the free end t = (1, 0, 0), and the contours in the plane x = 0.
std::string Bodies() {
  const double a = std::numbers::pi / 6.0, w = 0.02, h = 0.01;
  const double u[2] = {std::cos(a), std::sin(a)}, v[2] = {-std::sin(a), std::cos(a)};
  std::string text =
      "body g=body(  );\nbody b=body(  );\n"
      "point o=point( 0 [m], 0 [m], 0 [m] );\n"
      "point t=point( 1 [m], 0 [m], 0 [m] );\n"
      "solid s=sphere( t, 0.05 [m], mass = 1 [kg] );\n"
      "body b < ( t, s );\nset ground = g;\n"
      "vector ex=vector( 1, 0, 0 );\n"
      "line ring=circle( o, ex, 0.01 [m] );\n"
      "scalar bad=1 [N];\nscalar gn=-1 [N/m2];\nscalar zero=0;\nscalar low=0.9;\n";
  const double corner[4][2] = {{w / 2, h / 2}, {-w / 2, h / 2}, {-w / 2, -h / 2}, {w / 2, -h / 2}};
  char line[160];
  for (int i = 0; i < 4; ++i) {
    const double y = corner[i][0] * u[0] + corner[i][1] * v[0], z = corner[i][0] * u[1] + corner[i][1] * v[1];
    std::snprintf(line, sizeof line, "point c%d=point( 0 [m], %.17g [m], %.17g [m] );\n", i, y, z);
    text += line;
  }
  return text + "line rect=polyLine( list( c0, c1, c2, c3 ) );\n";
}

class Beam : public ForceProjectFixture {
 protected:
  BeamResistant* E() { return dynamic_cast<BeamResistant*>(Find("e")); }
};

// Section and stiffness of the beam against the analytic answers, for a 20 × 10 mm rectangle turned 30°
// in its plane (I1 about the axis across its long side) and for the circle of 10 mm as a regular 128-gon
// of circumradius ρ: A = (n/2)·ρ²·sin α, I = n·ρ⁴·sin α·(2 + cos α)/24, α = 2π/n. The polygon's area
// is 4e-4 and its moments 8e-4 below the exact circle's, so its figures are within 1e-3 of the circle's:
// E·A/L = 6.5973e7 N/m, 12·E·I/((1 + Φ)·L³) = 19775.07 N/m and L³·(1 + Φ/4)/(3·E·I) = 2.02145e-4 m/N.
TEST_F(Beam, SectionAndStiffnessAgreeWithTheCantilever) {
  const double Ey = 2.1e11, nu = 0.3, G = Ey / (2.0 * (1.0 + nu)), L = 1.0, sr = 1.1;
  const double n = 128, al = 2.0 * std::numbers::pi / n, rho = 0.01;
  struct Case {
    const char* contour;
    double A, I1, I2;
    vector3 y;  // the principal axis of I1 (up to its sense)
  };
  const double a = std::numbers::pi / 6.0;
  const Case cases[] = {
      {"rect", 2e-4, 0.01 * 0.02 * 0.02 * 0.02 / 12.0, 0.02 * 0.01 * 0.01 * 0.01 / 12.0, {0, std::cos(a), std::sin(a)}},
      {"ring", n / 2 * rho * rho * std::sin(al), n * std::pow(rho, 4) * std::sin(al) * (2 + std::cos(al)) / 24.0,
       n * std::pow(rho, 4) * std::sin(al) * (2 + std::cos(al)) / 24.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contour);
    project* p = OpenProject(Bodies() + "force e=beam( g, o, b, t, " + c.contour + ", 2.1e11 [N/m2], 0.3 );\n");
    ASSERT_NE(p, nullptr);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    BeamResistant* e = E();
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetArea(), c.A, 1e-12 * c.A);
    EXPECT_NEAR(e->GetI1(), c.I1, 1e-9 * c.I1);
    EXPECT_NEAR(e->GetI2(), c.I2, 1e-9 * c.I1);
    EXPECT_NEAR(e->GetTorsion(), 4.0 * c.I1 * c.I2 / (c.I1 + c.I2), 1e-9 * c.I1);
    EXPECT_NEAR(e->GetLength(), L, 1e-15);
    const matrix N0 = e->Node(0).atom->GetRotation() * e->Node(0).local.rotation;
    EXPECT_LE(EuclidNorm(N0.GetCol(0) - vector3(1, 0, 0)), 1e-15) << "x along the beam";
    if (c.y.x == 0.0 && c.y.y != 0.0) { EXPECT_NEAR(std::fabs(VxV(N0.GetCol(1), c.y)), 1.0, 1e-12); }
    const vector3 ex = N0.GetCol(0), ey = N0.GetCol(1), ez = N0.GetCol(2);

    IAtom* atom = B("b")->GetAtom();
    const vector3 tip = atom->GetOrigin();
    const quaternion rest = atom->GetQuaternion();
    // The end moved by d and turned by the rotation vector w about itself: force and moment on it.
    auto at = [&](const vector3& d, const vector3& w, vector3& f, vector3& mo) {
      atom->SetPosition(tip + d, quaternion(REPundo(w) * atom->GetRotation()));
      ASSERT_TRUE(e->Compute());
      f = e->Node(1).appliedForce.force;
      mo = e->Node(1).appliedForce.moment;
      atom->SetPosition(tip, rest);
    };
    vector3 f, mo;
    const double d = 1e-4;
    at(ex * d, {}, f, mo);
    EXPECT_NEAR(VxV(f, ex), -Ey * c.A * d / L, 1e-9 * Ey * c.A * d / L);
    if (std::string(c.contour) == "ring") { EXPECT_NEAR(Ey * c.A / L, 6.5973e7, 1e-3 * 6.5973e7); }

    for (int axis : {1, 2}) {
      SCOPED_TRACE(axis);
      const double I = axis == 1 ? c.I1 : c.I2;
      const vector3 along = axis == 1 ? ey : ez, about = axis == 1 ? ez : ey * -1.0;
      const double phi = 12.0 * Ey * I * sr / (G * c.A * L * L);
      const double k = 12.0 * Ey * I / ((1.0 + phi) * L * L * L), kt = 6.0 * Ey * I / ((1.0 + phi) * L * L);
      at(along * d, {}, f, mo);
      EXPECT_NEAR(VxV(f, along), -k * d, 1e-6 * k * d);
      EXPECT_NEAR(VxV(mo, about), kt * d, 1e-6 * kt * d);
      // A tip load P alone: deflection c·P and slope P·L²/(2·E·I).
      const double compliance = L * L * L * (1.0 + phi / 4.0) / (3.0 * Ey * I), P = d / compliance;
      at(along * d, about * (P * L * L / (2.0 * Ey * I)), f, mo);
      EXPECT_NEAR(VxV(f, along), -P, 1e-6 * P);
      EXPECT_LE(EuclidNorm(f - along * VxV(f, along)), 1e-6 * P);
      EXPECT_LE(EuclidNorm(mo), 1e-6 * P * L);
      if (std::string(c.contour) == "ring") {
        EXPECT_NEAR(phi, 8.58e-4, 1e-6);
        EXPECT_NEAR(k, 19775.07, 1e-3 * 19775.07);
        EXPECT_NEAR(compliance, 2.02145e-4, 1e-3 * 2.02145e-4);
      }
    }
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// The checks: each case fails with its message naming the beam first; a twist of the free end beyond
// 3π/4 stops the computation; a beam switched off by its "work" flag acts on nothing.
TEST_F(Beam, ErrorTableTwistAndSwitch) {
  struct Case {
    const char* args;
    int group, number;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"rect, bad, 0.3", 1100, 34, {"bad", " [ kg/ m s2 ]"}},
      {"rect, gn, 0.3", 1100, 35, {"gn"}},
      {"rect, 2.1e11 [N/m2], 0.3 [m]", 5500, 7, {}},
      {"rect, 2.1e11 [N/m2], zero", 1100, 36, {"zero"}},
      {"rect, 2.1e11 [N/m2], 0.3, SrY = low", 1100, 40, {"low"}},
      {"rect, 2.1e11 [N/m2], 0.3, SrZ = 1 [m]", 5500, 7, {}},
      {"rect, 2.1e11 [N/m2], 0.3, damp = 1 [m]", 1100, 5, {" [ s ]"}},
      {"rect, 2.1e11 [N/m2], 0.3, damp = -1 [s]", 1100, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectOpenReports(Bodies() + "force e=beam( g, o, b, t, " + c.args + " );\n", c.group, c.number, "e", c.more);
  }

  project* p = OpenProject(Bodies() + "force e=beam( g, o, b, t, rect, 2.1e11 [N/m2], 0.3 );\n"
                                      "force off=beam( g, o, b, t, rect, 2.1e11 [N/m2], 0.3, work = off: );\n");
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  IAtom* atom = B("b")->GetAtom();
  for (double turn : {2.35, 2.36}) {
    SCOPED_TRACE(turn);
    GetInfoDesk()->SetTop(0);
    atom->SetPosition(atom->GetOrigin(), quaternion(REPundo(vector3(turn, 0, 0))));
    EXPECT_EQ(E()->Compute(), turn < 2.356194490192345);
    if (turn > 2.356194490192345) { EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, 41, {"e"}}})); }
  }
  auto* off = dynamic_cast<ForceElement*>(Find("off"));
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->IsSwitchedOn());
  atom->SetPosition(atom->GetOrigin() + vector3(0, 0.01, 0), quaternion(1, 0, 0, 0));
  ASSERT_TRUE(off->Compute());
  EXPECT_EQ(EuclidNorm(off->Node(1).appliedForce.force), 0.0);
}

}  // namespace
}  // namespace velto::test
