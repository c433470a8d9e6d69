// Every spring and damper kind between two free bodies: Newton's third law at random poses and velocities,
// the journal record read back, the program's files, the preload and free-length rules and the error
// table of the kinds' checks.
#include "tests/forces/ForceProjectFixture.h"

#include "files/ProjectManager.h"
#include "storage/MemStream.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "elements/forces/Dampers.h"
#include "elements/forces/Springs.h"
#include "model/Values.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/KindSymbol.h"
#include "model/geometry/Node.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velto::test {
namespace {

// Two balls on free bodies b1 (1 kg at the origin) and b2 (2 kg at (1, 0.2, 0.1)), the ground g, and the
// characteristics the kinds use.
const char* const kKindBodies =
    "body g=body(  );\n"
    "body b1=body(  );\n"
    "body b2=body(  );\n"
    "point p1=point( 0 [m], 0 [m], 0 [m] );\n"
    "point p2=point( 1 [m], 0.2 [m], 0.1 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\n"
    "solid s1=sphere( p1, 0.1 [m], mass = 1 [kg] );\n"
    "solid s2=sphere( p2, 0.1 [m], mass = 2 [kg] );\n"
    "body b1 < ( p1, s1 );\n"
    "body b2 < ( p2, s2 );\n"
    "set ground = g;\n"
    "function ff(x [m]) = 500 [N/m] * #x + 300 [N/m2] * #x * #x;\n"
    "function fm(p [rad]) = 50 [N m] * sin(#p);\n"
    "function fd(v [m/s]) = 10 [N] * sin(#v / (1 [m/s]));\n"
    "function fr(w [rad/s]) = 2 [N m] * sin(#w / (1 [rad/s]));\n";

struct Kind {
  const char* name;
  const char* line;
};
const Kind kKinds[] = {
    {"k97", "force k97=springTrans( b1, p1, ax, b2, p2, 1000 [N/m], F01 = 100 [N], damp = 0.01 [s] );\n"},
    {"k98", "force k98=springTransForce( b1, p1, ax, b2, p2, ff, damp = 0.01 [s] );\n"},
    {"k99", "force k99=spring( b1, p1, b2, p2, 800 [N/m], s0 = 0.5 [m], damp = 0.01 [s] );\n"},
    {"k100", "force k100=springForce( b1, p1, b2, p2, ff, damp = 0.02 [s] );\n"},
    {"k101", "force k101=springRotary( b1, p1, ax, b2, p2, 200 [N m/rad], M01 = 20 [N m], damp = 0.01 [s] );\n"},
    {"k102", "force k102=springRotaryMoment( b1, p1, ax, b2, p2, fm, fi01 = 0.2 [rad], damp = 0.01 [s] );\n"},
    {"k103", "force k103=damperTrans( b1, p1, ax, b2, p2, 30 [N s/m] );\n"},
    {"k104", "force k104=damperRotary( b1, p1, ax, b2, p2, fr );\n"},
    {"k105", "force k105=damper( b1, p1, b2, p2, fd );\n"},
    {"k106", "force k106=damperComplex( b1, p1, b2, p2, 40 [N s/m], 3 [N m s/rad] );\n"},
    {"k107", "function c7() = 5 [N];\nforce k107=force2( b1, p1, ax, b2, p2, c7, list( ) );\n"},
    {"k108", "function c8() = 5 [N m];\nforce k108=moment2( b1, p1, ax, b2, p2, c8, list( ), fixing = unlock: );\n"},
    {"k329", "sensor l329=var( 10 [N] );\nforce k329=transFrict( b1, p1, b2, ax, l329, 1e4 [N/m], damp = 0.01 [s] );\n"},
    {"k330", "sensor l330=var( 10 [N m] );\nforce k330=rotFrict( b1, p1, b2, ax, l330, 1e4 [N m/rad] );\n"},
    {"k111", "force k111=springCoiled( b1, p1, b2, p2, 0.05 [m], 0.04 [m], 0.005 [m], 10, 8e10 [N/m2], F0 = 50 [N], damp = 0.01 [s] );\n"},
    {"k112", "force k112=torsion( b1, p1, b2, p2, 0.02 [m], 8e10 [N/m2], M0 = 100 [N m], damp = 0.01 [s] );\n"},
    {"k115", "node n115=node( p1, 0.1 [rad], 0.2 [rad], 0.3 [rad] );\nbody b1 < ( n115 );\n"
             "stifness6x6 s115=diagonal( 1000 [N/m], 2000 [N/m], 3000 [N/m], 40 [N m], 50 [N m], 60 [N m] );\n"
             "force k115=general( b1, n115, b2, p2, s115, Fx0 = 50 [N], Mz0 = 2 [N m], damp = 0.01 [s] );\n"},
    {"k113", "point q113=point( -0.02 [m], -0.1 [m], 0.24 [m] );\nbody b1 < ( q113 );\n"
             "force k113=stabilizer( b1, q113, b1, p1, b2, p2, b2, 0.02 [m], 8e10 [N/m2], 0.3, damp = 0.01 [s] );\n"},
    {"k114", "line ring114=circle( p1, ax, 0.01 [m] );\n"
             "force k114=beam( b1, p1, b2, p2, ring114, 2.1e11 [N/m2], 0.3, damp = 0.001 [s] );\n"},
};

std::string AllKinds() {
  std::string text = kKindBodies;
  for (const Kind& k : kKinds) text += k.line;
  return text;
}

class ForceKinds : public ForceProjectFixture {
 protected:
  ForceElement* E(const char* name) { return dynamic_cast<ForceElement*>(Find(name)); }
  bool Save(const std::string& name) {
    project* p = m->GetProject();
    if (name.ends_with(".vlr")) return velto::files::WriteProjectTextFile(p, Path(name));
    return velto::files::WriteProjectImageFile(p, Path(name), false);
  }
};

// At random poses and velocities of the two bodies, the node forces of every kind, carried to world axes
// at the mass centres, sum to zero force and zero moment; each kind acts; its journal record read back
// gives the same point forces.
TEST_F(ForceKinds, NewtonsThirdLawAndJournalRecords) {
  project* p = OpenProject(AllKinds());
  ASSERT_NE(p, nullptr);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  IAtom* a1 = B("b1")->GetAtom();
  IAtom* a2 = B("b2")->GetAtom();
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(a2, nullptr);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto small = [&] { return quaternion(1.0, 0.2 * u(rng), 0.2 * u(rng), 0.2 * u(rng)); };
  auto vec = [&] { return vector3(u(rng), u(rng), u(rng)); };
  for (int trial = 0; trial < 20; ++trial) {
    a1->SetPosition(vector3(0.1 * u(rng), 0.1 * u(rng), 0.1 * u(rng)), small());
    a2->SetPosition(vector3(1.0, 0.2, 0.1) + vec() * 0.1, small());
    a1->SetVelocity(vec(), vec());
    a2->SetVelocity(vec(), vec());
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(testing::Message() << k.name << " trial " << trial);
      ForceElement* e = E(k.name);
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->IsElementActive());
      ASSERT_TRUE(e->Compute());
      ASSERT_EQ(e->Node(0).atom, a1);
      vector3 force, moment;
      double scale = 0.0;
      for (int i = 0; i < e->GetPointCount(); ++i) {
        const strength& f = e->Node(i).appliedForce;
        force = force + f.force;
        moment = moment + VvV(e->Node(i).atom->GetOrigin(), f.force) + f.moment;
        scale += EuclidNorm(f.force) + EuclidNorm(f.moment);
      }
      EXPECT_GT(scale, 1e-3) << "the element acts";
      EXPECT_LE(EuclidNorm(force), 1e-12 * scale);
      EXPECT_LE(EuclidNorm(moment), 1e-12 * scale);

      const strength p0 = e->PointForce(0), p1 = e->PointForce(1);
      MemStream stream;
      ASSERT_TRUE(e->Write(stream));
      e->PointForce(0).SetZero();
      e->PointForce(1).SetZero();
      ASSERT_TRUE(stream.SetPos(FilePos(0)));
      ASSERT_TRUE(e->Read(stream));
      EXPECT_LE(EuclidNorm(e->PointForce(0).force - p0.force), 1e-12 * scale);
      EXPECT_LE(EuclidNorm(e->PointForce(1).moment - p1.moment), 1e-12 * scale);
    }
  }
}

// Every kind goes through the text, the image and the text again unchanged: the second file equals the
// first, the elements build again and their attachment points are where they were.
TEST_F(ForceKinds, EveryKindRoundTripsThroughTheProgramsFiles) {
  for (const char* ext : {".vlr", ".vbp"}) {
    SCOPED_TRACE(ext);
    ASSERT_NE(OpenProject(AllKinds()), nullptr);
    std::vector<vector3> points;
    for (const Kind& k : kKinds) {
      ASSERT_NE(E(k.name), nullptr) << k.name;
      points.push_back(E(k.name)->GetNode(1)->GetWorldOrigin());
    }
    ASSERT_TRUE(Save(std::string("first") + ext));
    CloseManager(m);
    m = Open(std::string("first") + ext);
    ASSERT_NE(m, nullptr);
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
      ForceElement* e = E(kKinds[i].name);
      ASSERT_NE(e, nullptr) << kKinds[i].name;
      EXPECT_EQ(e->GetSubtype(), std::stoi(kKinds[i].name + 1));
      EXPECT_LE(EuclidNorm(e->GetNode(1)->GetWorldOrigin() - points[i]), 1e-15) << kKinds[i].name;
    }
    ASSERT_TRUE(Save(std::string("second") + ext));
    EXPECT_EQ(ReadFile(dir / (std::string("second") + ext)), ReadFile(dir / (std::string("first") + ext)));
    CloseManager(m);
    m = nullptr;
  }
}

// Preload and free length: the axis spring with its points 0.3 m apart, F01 = 100 N and c = 1000 N/m has
// l0 = 0.2 m and pulls with 100 N at the start; the torsion spring with M01 = 20 N m and k = 200 N m/rad
// has φ0 = −0.1 rad; zero preload leaves φ0 = 0 with zero stiffness; a free angle of 1.1 rad passes and
// 1.2 rad fails; twists beyond 3π/4 stop the computation; Reset puts the turned node back.
TEST_F(ForceKinds, PreloadFreeLengthAndAngleLimits) {
  project* p = OpenProject(std::string(kKindBodies) +
                           "point q=point( 0.3 [m], 0 [m], 0 [m] );\n"
                           "body b2 < ( q );\n"
                           "force st=springTrans( b1, p1, ax, b2, q, 1000 [N/m], F01 = 100 [N] );\n"
                           "force sr=springRotary( b1, p1, ax, b2, p2, 200 [N m/rad], M01 = 20 [N m] );\n"
                           "force z=springRotary( b1, p1, ax, b2, p2, 0 [N m/rad], M01 = 0 [N m] );\n"
                           "force fa=springRotary( b1, p1, ax, b2, p2, 200 [N m/rad], fi01 = 1.1 [rad] );\n");
  ASSERT_NE(p, nullptr);
  auto* sr = dynamic_cast<SpringRot*>(Find("sr"));
  ASSERT_NE(sr, nullptr);
  EXPECT_NEAR(sr->GetFreeAngle(), -0.1, 1e-15);
  EXPECT_EQ(dynamic_cast<SpringRot*>(Find("z"))->GetFreeAngle(), 0.0);
  auto* fa = dynamic_cast<SpringRot*>(Find("fa"));
  EXPECT_NEAR(fa->GetFreeAngle(), 1.1, 1e-15);
  GetInfoDesk()->SetTop(0);
  mvkPassport* angle = Find("fa")->GetParam(7);
  ASSERT_NE(angle, nullptr);
  auto* value = dynamic_cast<mvkValue*>(angle);
  ASSERT_NE(value, nullptr);
  value->SetRawValue(1.2);
  EXPECT_FALSE(fa->Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, 41, {FullName(fa)}}}));
  value->SetRawValue(1.1);
  ASSERT_TRUE(fa->Verify());

  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  auto* st = dynamic_cast<SpringTrans*>(Find("st"));
  EXPECT_NEAR(st->GetFreeLength(), 0.2, 1e-15);
  ASSERT_TRUE(st->Compute());
  EXPECT_NEAR(st->Node(0).appliedForce.force.x, 100.0, 1e-10);
  EXPECT_NEAR(st->Node(1).appliedForce.force.x, -100.0, 1e-10);
  ASSERT_TRUE(sr->Compute());
  EXPECT_NEAR(sr->Node(0).appliedForce.moment.x, 20.0, 1e-10);
  // Node 1 is the reference turned by −φ0 about the axis; Reset puts it back there if something moved it.
  auto* turned = dynamic_cast<mvkNodeConst*>(sr->GetNode(1));
  ASSERT_NE(turned, nullptr);
  const trans placed = turned->GetLocalTrans();
  EXPECT_NEAR(placed.rotation(1, 1), std::cos(0.1), 1e-12);
  EXPECT_NEAR(placed.rotation(2, 1), std::sin(0.1), 1e-12);
  turned->SetConstPlacement(trans());
  sr->Reset();
  EXPECT_LE(EuclidNorm(turned->GetLocalTrans().rotation.GetCol(1) - placed.rotation.GetCol(1)), 1e-15);

  // Turning the second body about the axis: 3π/4 − 0.1 less the free angle passes, beyond stops.
  IAtom* a2 = B("b2")->GetAtom();
  const vector3 centre = a2->GetOrigin();
  for (double turn : {2.356194490192345 - 0.1 - 1e-6, 2.356194490192345 - 0.1 + 1e-6, -2.356194490192345 - 0.1 - 1e-6}) {
    SCOPED_TRACE(turn);
    GetInfoDesk()->SetTop(0);
    a2->SetPosition(centre, quaternion(std::cos(turn / 2), std::sin(turn / 2), 0, 0));
    const bool inside = turn > -2.3 && turn < 2.256194490192345;
    EXPECT_EQ(sr->Compute(), inside);
    if (!inside) { EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, 41, {FullName(sr)}}})); }
  }
}

// The checks of the kinds: each line fails with its message naming the element first.
TEST_F(ForceKinds, ErrorTable) {
  struct Case {
    const char* line;
    int group, number;
    std::vector<std::string> more;  // arguments after the element's name (empty ones left out)
  };
  const Case cases[] = {
      {"force e=springTrans( b1, p1, ax, b2, p2, 1 [N/m], F01 = 1 [N], s01 = 1 [m] );\n", 1100, 38, {}},
      {"force e=spring( b1, p1, b2, p2, 1 [N/m], F0 = 1 [N], s0 = 1 [m] );\n", 1100, 38, {}},
      {"force e=springRotary( b1, p1, ax, b2, p2, 1 [N m/rad], M01 = 1 [N m], fi01 = 0.1 [rad] );\n", 1100, 39, {}},
      {"function f2(x [m], y [m]) = #x + #y;\nforce e=springForce( b1, p1, b2, p2, f2 );\n", 1100, 0, {"1", "f2"}},
      {"function fk(x [m]) = 1 [kg];\nforce e=springForce( b1, p1, b2, p2, fk );\n", 1100, 1, {" [ N ]", "fk"}},
      {"function fs(x [s]) = 1 [N];\nforce e=springTransForce( b1, p1, ax, b2, p2, fs );\n", 1100, 2, {" [ m ]", "fs"}},
      {"force e=spring( b1, p1, b2, p2, 1 [N] );\n", 1100, 3, {" [ kg/ s2 ]"}},
      {"force e=spring( b1, p1, b2, p2, -1 [N/m] );\n", 1100, 4, {}},
      {"force e=spring( b1, p1, b2, p2, 1 [N/m], damp = 1 [m] );\n", 1100, 5, {" [ s ]"}},
      {"force e=spring( b1, p1, b2, p2, 1 [N/m], damp = -1 [s] );\n", 1100, 6, {}},
      {"function fa(x [m]) = abs(#x) * 1 [N/m];\nforce e=springForce( b1, p1, b2, p2, fa, damp = 1 [s] );\n", 1100, 7, {"fa"}},
      {"function fv(v [m]) = 1 [N/m] * #v;\nforce e=damper( b1, p1, b2, p2, fv );\n", 1100, 8, {" [ m/ s ]", "fv"}},
      {"force e=damper( b1, p1, b2, p2, -1 [N s/m] );\n", 1100, 9, {}},
      {"function fn(p [rad]) = 1 [N];\nforce e=springRotaryMoment( b1, p1, ax, b2, p2, fn );\n", 1100, 12, {" [ kg m2/ s2 ]", "fn"}},
      {"function fq(p [m]) = 1 [N m];\nforce e=springRotaryMoment( b1, p1, ax, b2, p2, fq );\n", 1100, 13, {" [ rad ]", "fq"}},
      {"force e=springRotary( b1, p1, ax, b2, p2, 1 [N m/rad], fi01 = 1 [m] );\n", 1100, 14, {"fi01", " [ rad ]"}},
      {"function fw(w [m/s]) = 1 [N s] * #w;\nforce e=damperRotary( b1, p1, ax, b2, p2, fw );\n", 1100, 15, {" [ rad/ s ]", "fw"}},
      {"function f1(v [m/s]) = 1 [N] + 1 [N s/m] * #v;\nforce e=damper( b1, p1, b2, p2, f1 );\n", 1100, 17, {"f1"}},
      {"force e=spring( b1, p1, b2, p2, 1 [N/m], s0 = 1 [s] );\n", 1100, 18, {"s0", " [ m ]"}},
      {"force e=springTrans( b1, p1, ax, b2, p2, 1 [N/m], F01 = 1 [m] );\n", 1100, 19, {"F01", " [ N ]"}},
      {"force e=spring( b1, p1, b2, p2, 0 [N/m], F0 = 1 [N] );\n", 1100, 20, {"F0"}},
      {"scalar cf=1 [m];\nforce e=springForce( b1, p1, b2, p2, cf );\n", 1100, 21, {"cf", " [ N ]"}},
      {"force e=springRotary( b1, p1, ax, b2, p2, 1 [N m/rad], M01 = 1 [N] );\n", 1100, 22, {"M01", " [ kg m2/ s2 ]"}},
      {"force e=springRotary( b1, p1, ax, b2, p2, 0 [N m/rad], M01 = 1 [N m] );\n", 1100, 23, {"M01"}},
      {"scalar cm=1 [N];\nforce e=springRotaryMoment( b1, p1, ax, b2, p2, cm );\n", 1100, 24, {"cm", " [ kg m2/ s2 ]"}},
      {"force e=damperComplex( b1, p1, b2, p2, 1 [N], 1 [N m s/rad] );\n", 1100, 25, {" [ kg/ s ]"}},
      {"scalar cs=1 [N s];\nforce e=damperTrans( b1, p1, ax, b2, p2, cs );\n", 1100, 21, {"cs", " [ N ]"}},
      {"function fl(v [m/s]) = 1 [N] / (#v / (1 [m/s]));\nforce e=damper( b1, p1, b2, p2, fl );\n", 1100, 52, {}},
      {"force e=springRotary( b1, p1, ax, b2, p2, 1 [N m/rad], fi01 = 1.2 [rad] );\n", 1100, 41, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectOpenReports(std::string(kKindBodies) + c.line, c.group, c.number, "e", c.more);
  }
}

// The laws at given motions of the second body (the first is the ground): a linear, a dimensionless and
// a constant law of the axis damper (the force through point 2, hence its moment d × F on the first
// body), the rotary damper against the angular velocity, the line damper, the two-coefficient damper and
// a spring of zero free length with damping at coinciding points.
TEST_F(ForceKinds, LawsAtGivenMotions) {
  struct Case {
    const char* line;
    vector3 v, omega;                 // the second body's motion
    vector3 f0, m0, m1;               // point forces (ground and body axes coincide with the world's)
  };
  const vector3 o;
  const Case cases[] = {
      {"force e=damperTrans( g, q, ax, b2, p2, 30 [N s/m] );\n", {2, 0, 0}, o, {60, 0, 0}, {0, 6, -12}, o},
      {"force e=damperTrans( g, q, ax, b2, p2, 30 );\n", {2, 0, 0}, o, {60, 0, 0}, {0, 6, -12}, o},
      {"force e=damperTrans( g, q, ax, b2, p2, 4 [N] );\n", o, o, {4, 0, 0}, {0, 0.4, -0.8}, o},
      {"force e=damperRotary( g, q, ax, b2, p2, 3 [N m s/rad] );\n", o, {1.5, 0, 0}, o, {4.5, 0, 0}, {-4.5, 0, 0}},
      {"force e=damper( g, pg, b2, p2, 30 [N s/m] );\n", {0, 1, 0}, o, {0, 30, 0}, o, o},
      {"force e=damperComplex( g, pg, b2, p2, 40 [N s/m], 3 [N m s/rad] );\n", o, {0, 0, 2}, o, {0, 0, 6}, {0, 0, -6}},
      {"force e=spring( g, pg, b2, p2, 100 [N/m], s0 = 0 [m], damp = 0.1 [s] );\n", {0, 1, 0}, o, {0, 10, 0}, o, o},
      {"force e=spring( g, pg, b2, p2, 100 [N/m], s0 = 0 [m], damp = 0.1 [s] );\n", o, o, o, o, o},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    project* p = OpenProject(std::string(kKindBodies) +
                             "point q=point( 0 [m], 0 [m], 0 [m] );\n"
                             "point pg=point( 1 [m], 0.2 [m], 0.1 [m] );\n"
                             "body g < ( q, pg );\n" + c.line);
    ASSERT_NE(p, nullptr);
    velto::kernel_link::SetModelTime(0.0);
    ASSERT_TRUE(p->Fixation(false, true));
    B("b2")->GetAtom()->SetVelocity(c.v, c.omega);
    ForceElement* e = E("e");
    ASSERT_TRUE(e->Compute());
    EXPECT_LE(EuclidNorm(e->PointForce(0).force - c.f0), 1e-12);
    EXPECT_LE(EuclidNorm(e->PointForce(0).moment - c.m0), 1e-12);
    EXPECT_LE(EuclidNorm(e->PointForce(1).force + c.f0), 1e-12);
    EXPECT_LE(EuclidNorm(e->PointForce(1).moment - c.m1), 1e-12);
    p->GearUndo();
    CloseManager(m);
    m = nullptr;
  }
}

// Faults met outside the checks: a required law taken away fails Build with (5500, 6); a line spring of
// free length 1 m whose points come closer than 0.05 m stops with (1100, 16); a characteristic that
// cannot be evaluated at the state stops with (1100, 51). Each names the element.
TEST_F(ForceKinds, MissingLawCollapseAndFailedEvaluation) {
  project* p = OpenProject(std::string(kKindBodies) +
                           "function inv(x [m]) = 1 [N] / (#x / (1 [m]));\n"
                           "force ls=spring( b1, p1, b2, p2, 10 [N/m], s0 = 1 [m] );\n"
                           "force fe=springForce( b1, p1, b2, p2, inv );\n");
  ASSERT_NE(p, nullptr);
  ForceElement* ls = E("ls");
  ForceElement* fe = E("fe");
  GetInfoDesk()->SetTop(0);
  mvkPassport* law = ls->GetParameterRaw(4);
  ls->SetParameter(4, nullptr, false);
  EXPECT_FALSE(ls->Build());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 6, {"ls"}}}));
  ls->SetParameter(4, law, false);
  ASSERT_TRUE(ls->Build());

  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->Fixation(false, true));
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(fe->Compute());
  EXPECT_EQ(DeskMessages().back(), (DeskEntry{1100, 51, {"fe"}}));
  IAtom* a2 = B("b2")->GetAtom();
  for (double gap : {0.051, 0.049}) {
    SCOPED_TRACE(gap);
    GetInfoDesk()->SetTop(0);
    a2->SetPosition(B("b1")->GetAtom()->GetOrigin() + vector3(gap, 0, 0), quaternion(1, 0, 0, 0));
    EXPECT_EQ(ls->Compute(), gap > 0.05);
    if (gap < 0.05) { EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1100, 16, {"ls"}}})); }
  }
}

// A force element's name label: made before its symbol with the offsets (−20, 20), colour word 1 and the
// plain style; each update writes the element's name and colour and puts it at the symbol's centre, the
// mean of the attachment points.
TEST_F(ForceKinds, NameLabelBesideTheSymbol) {
  ASSERT_NE(OpenProject(AllKinds()), nullptr);
  const struct {
    const char* name;
    vector3 centre;
  } cases[] = {{"k99", {0.5, 0.1, 0.05}}, {"k103", {0.5, 0.1, 0.05}}, {"k106", {0.5, 0.1, 0.05}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForceElement* e = E(c.name);
    ASSERT_NE(e, nullptr);
    auto* label = dynamic_cast<mvkGeomText*>(e->GetPrimitives().At(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetOffsetX(), -20);
    EXPECT_EQ(label->GetOffsetY(), 20);
    EXPECT_EQ(label->GetStyle(), 0);
    e->UpdatePrimitives();
    EXPECT_EQ(Utf8(label->GetText()), c.name);
    EXPECT_EQ(label->GetColor(), e->GetColor());
    EXPECT_NEAR(EuclidNorm(label->GetPosition() - c.centre), 0.0, 1e-12);
    // The symbol follows the label.
    EXPECT_NE(dynamic_cast<mvkBitmap*>(e->GetPrimitives().At(1)), nullptr);
  }
}

}  // namespace
}  // namespace velto::test
