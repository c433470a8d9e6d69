// Runs through the program's own path: a project text with a body made of a solid, a ground body and a
// gravity object is opened by a project manager, fixed (project::Fixation), run with the manager's
// integrator (project::RunIntegration) and reset (project::GearUndo). The bodies' motion read back
// through body::GetTrans and body::GetVelocity is compared with the analytic answers of free fall, a
// projectile, a body spinning about a principal axis and a mass on a spring under gravity.
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "kernel/ForceElement.h"
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/IntegralTime.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/bodies/MassInertia.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryMakers.h"
#include "model/geometry/Node.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kGravityScenario = 9.80665;

// The body b: a 6 kg box 0.4 x 0.2 x 0.1 m centred at (0, 0, 10) m, its axes turned by the node's
// angles; the ground g holds the anchor node na at (0.1, 0, 12) m.
const char* const kBodies =
    "body g=body(  );\n"
    "point a=point( 0.1 [m], 0 [m], 12 [m] );\n"
    "node na=node( a, 0 [rad], 0 [rad], 0 [rad] );\n"
    "body g < ( a, na );\n"
    "body b=body(  );\n"
    "point o=point( 0 [m], 0 [m], 10 [m] );\n"
    "node n=node( o, 0.1 [rad], 0.2 [rad], 0.3 [rad] );\n"
    "solid bx=box( n, 0.4 [m], 0.2 [m], 0.1 [m], mass = 6 [kg] );\n"
    "body b < ( o, n, bx );\n"
    "set ground = g;\n";
const char* const kGravity =
    "vector d=vector( 0, 0, -1 );\n"
    "gravity gr=parallel( d );\n";

// Rotation by angle about the unit axis e (Rodrigues).
matrix AxisRotation(const vector3& e, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  return matrix::FromRows(t * e.x * e.x + c, t * e.x * e.y - s * e.z, t * e.x * e.z + s * e.y,
                          t * e.x * e.y + s * e.z, t * e.y * e.y + c, t * e.y * e.z - s * e.x,
                          t * e.x * e.z - s * e.y, t * e.y * e.z + s * e.x, t * e.z * e.z + c);
}

// A linear spring of zero free length between two nodes: the force on node 0 is k·(p₁ − p₀), on node 1
// its opposite, both at the nodes.
class ScenarioSpring : public ForceElement {
 public:
  ScenarioSpring(mvkNode* a, mvkNode* b, double k) : ForceElement(2, 99, true), k(k) {
    SetNode(0, a);
    SetNode(1, b);
  }
  bool compute() override {
    const vector3 pa = Node(0).atom->PointPosition(Node(0).local.origin);
    const vector3 pb = Node(1).atom->PointPosition(Node(1).local.origin);
    const vector3 f = (pb - pa) * k;
    matrix R;
    vector3 arm;
    NodeFrame(0, R, arm);
    PointForce(0).force = VxM(f, R);
    NodeFrame(1, R, arm);
    PointForce(1).force = VxM(f * -1.0, R);
    return true;
  }
  double k;
};

// An object owning one value integrated with the bodies: the integral of the height of body b's origin,
// read through the body at every evaluation.
class HeightIntegral : public mvkPassport, public IntegralTime {
 public:
  explicit HeightIntegral(body* b) : mvkPassport(121, 7, 0, -1, nullptr, false), IntegralTime(1, this, false), b(b) {}
  bool GetIntegrand(std::int16_t, double* out) override {
    *out = b->GetTrans()->origin.z;
    return true;
  }
  bool IsIntegrating() override { return true; }
  body* b;
};

class ProjectScenarioTest : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::model::InstallGravityMaker();
    makers.Use("GravityPar", velto::model::GetClassMaker("GravityPar"));
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
  }
  void TearDown() override {
    velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    BodyProjectFixture::TearDown();
  }

  // Opens the text through a project manager; the project is current.
  project* Open(const std::string& text) {
    m = OpenText(text);
    EXPECT_EQ(GetCurrentProject(), m->GetProject());
    return m->GetProject();
  }
  // The project asks for a new model at the output step `at` of the next runs (as a reform would).
  void RebuildAtOutputStep(project* p, int at) {
    velto::kernel::GetRunHooks().writeJournalFrame = [p, at, count = 0](double) mutable {
      if (++count == at) p->MarkModelForRebuild();
      return true;
    };
  }
  body* B(const char* name) { return AsBody(m->GetRoot()->FindChild(name)); }
  mvkNode* N(const char* name) { return dynamic_cast<mvkNode*>(m->GetRoot()->FindChild(name)); }
  void UseMethod(int method, double step, double tol) {
    m->methodIndex = method;
    m->initialStep = step;
    m->minStep = 1e-10;
    m->maxStep = 0.05;
    m->absTolerance = tol;
    m->relTolerance = tol;
  }

  velto::test::KernelStateGuard guard;
  manager* m = nullptr;
};

void ExpectVectorNear(const vector3& got, const vector3& want, double tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct ScenarioMethod {
  int index;
  double step;
  double tol;
};
constexpr ScenarioMethod kMethods[] = {{1, 0.01, 1e-6}, {2, 0.01, 1e-10}};

// Free fall from rest and a projectile (the start velocity given to the atom as the velocity assembly
// would): x(t) = x₀ + v₀t + ½gt² exactly for RK4 and RKF, the orientation unchanged, the range of the
// projectile 2·vx·vz/g, also when the model is made again during the flight.
TEST_F(ProjectScenarioTest, FreeFallAndProjectileOfABodyWithASolid) {
  for (const ScenarioMethod& method : kMethods) {
    for (const vector3& v0 : {vector3(), vector3(3, 0, 4)}) {
      SCOPED_TRACE(testing::Message() << "method " << method.index << " v0.x " << v0.x);
      project* p = Open(std::string(kBodies) + kGravity);
      UseMethod(method.index, method.step, method.tol);
      body* b = B("b");
      ASSERT_NE(b, nullptr);
      velto::kernel_link::SetModelTime(0.0);
      ASSERT_TRUE(p->Fixation(false, true));
      mvkGearModel* model = p->GetModel();
      ASSERT_NE(model, nullptr);
      ASSERT_EQ(model->GetAtomCount(), 1);
      IAtom* atom = model->GetAtom(0);
      EXPECT_NEAR(atom->GetMass(), 6.0, 1e-12);
      ExpectVectorNear(atom->GetOrigin(), vector3(0, 0, 10), 1e-12, "mass centre");
      atom->SetVelocity(v0, vector3());
      const double T = 2.0 * v0.z / kGravityScenario > 0.0 ? 2.0 * v0.z / kGravityScenario : 1.0;
      // The projectile's model is made again half-way: the body goes on where it was, as it moved.
      if (v0.x > 0.0) RebuildAtOutputStep(p, 4);
      ASSERT_TRUE(p->RunIntegration(5, T));
      if (v0.x > 0.0) {
        EXPECT_FALSE(p->IsModelMarkedForRebuild()) << "made again";
        EXPECT_EQ(b->GetAtom(), p->GetModel()->GetAtom(0));
      }
      velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
      EXPECT_DOUBLE_EQ(velto::kernel_link::GetModelTime(), T);
      const vector3 expected = v0 * T + vector3(0, 0, -0.5 * kGravityScenario * T * T);
      ExpectVectorNear(b->GetTrans()->origin, expected, 1e-9, "body origin");
      ExpectVectorNear(b->GetVelocity()->origin, v0 + vector3(0, 0, -kGravityScenario * T), 1e-9, "body velocity");
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(b->GetTrans()->rotation(i, j), i == j ? 1.0 : 0.0, 1e-12);
      if (v0.x > 0.0) {
        EXPECT_NEAR(b->GetTrans()->origin.x, 2.0 * v0.x * v0.z / kGravityScenario, 1e-9) << "range";
      }
      // Back to editing: the body keeps the last state of the run.
      ASSERT_TRUE(p->GearUndo());
      EXPECT_EQ(p->GetModel(), nullptr);
      ExpectVectorNear(b->GetTrans()->origin, expected, 1e-9, "after the reset");
      // The next fixation starts the body again from its placement, at rest.
      ASSERT_TRUE(p->Fixation(false, true));
      ExpectVectorNear(b->GetTrans()->origin, vector3(), 1e-12, "placed again");
      ExpectVectorNear(b->GetVelocity()->origin, vector3(), 1e-12, "at rest again");
      ExpectVectorNear(p->GetModel()->GetAtom(0)->GetOrigin(), vector3(0, 0, 10), 1e-12, "atom placed again");
      p->GearUndo();
      CloseManager(m);
      m = nullptr;
    }
  }
}

// A torque-free body spinning about a principal axis of its box (the largest and the smallest moment):
// the atom's principal moments are the box's, the rotation stays about the fixed world axis through the
// mass centre, R(t) = Rot(e, ωt), the quaternion keeps unit norm; a model made again during the run
// takes the spin over.
TEST_F(ProjectScenarioTest, SpinAboutAPrincipalAxis) {
  struct Axis {
    int column;     // the box's axis in the node frame
    double moment;  // m(b² + c²)/12
  };
  const double omega = 3.0, T = 1.0;
  for (const ScenarioMethod& method : kMethods) {
    for (const Axis& axis : {Axis{2, 6.0 * (0.16 + 0.04) / 12.0}, Axis{0, 6.0 * (0.04 + 0.01) / 12.0}}) {
      SCOPED_TRACE(testing::Message() << "method " << method.index << " axis " << axis.column);
      project* p = Open(kBodies);
      UseMethod(method.index, method.step * 0.1, method.tol);
      body* b = B("b");
      ASSERT_TRUE(p->Fixation(false, true));
      IAtom* atom = p->GetModel()->GetAtom(0);
      const vector3 e = N("n")->GetWorldTrans().rotation.GetCol(axis.column);
      int k = -1;
      for (int c = 0; c < 3; ++c)
        if (std::fabs(VxV(atom->GetRotation().GetCol(c), e)) > 1.0 - 1e-9) k = c;
      ASSERT_GE(k, 0) << "an atom axis along the box axis";
      EXPECT_NEAR(atom->GetInertia()[k], axis.moment, 1e-12);
      atom->SetVelocity(vector3(), VxM(e * omega, atom->GetRotation()));
      velto::kernel_link::SetModelTime(0.0);
      // Made again after the third output step: the spin goes on unchanged.
      RebuildAtOutputStep(p, 3);
      ASSERT_TRUE(p->RunIntegration(10, T));
      velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
      atom = p->GetModel()->GetAtom(0);
      const matrix R = AxisRotation(e, omega * T);
      const vector3 c(0, 0, 10);
      ExpectVectorNear(b->GetTrans()->origin, c + MxV(R, vector3() - c), 1e-7, "body origin");
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(b->GetTrans()->rotation(i, j), R(i, j), 1e-7);
      const quaternion& q = atom->GetQuaternion();
      EXPECT_NEAR(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3, 1.0, 1e-12);
      ExpectVectorNear(atom->GetOmega(), e * omega, 1e-9, "angular velocity");
      p->GearUndo();
      CloseManager(m);
      m = nullptr;
    }
  }
}

// A mass on a spring of zero free length anchored at A in the ground, under gravity, from rest:
// p(t) = A − (g/ω²)ẑ + (p₀ − A + (g/ω²)ẑ)·cos ωt with ω² = k/m; the force acts at the mass centre, so the
// body does not turn. The force element registers at both bodies at fixation and the records go at the
// reset; an object with an integrated value joins the state: ∫z dt matches the analytic integral.
TEST_F(ProjectScenarioTest, MassOnASpringUnderGravity) {
  project* p = Open(std::string(kBodies) + kGravity);
  UseMethod(2, 0.01, 1e-11);
  body* b = B("b");
  body* g = B("g");
  auto* spring = new ScenarioSpring(N("na"), N("n"), 600.0);
  p->Add(spring);
  auto* integral = new HeightIntegral(b);
  p->Add(integral);
  ASSERT_TRUE(p->Fixation(false, true));
  EXPECT_EQ(b->GetForces().size(), 1u);
  EXPECT_EQ(g->GetForces().size(), 1u);
  ASSERT_EQ(p->GetModel()->GetElementCount(), 1);
  EXPECT_EQ(spring->Node(1).atom, b->GetAtom());
  EXPECT_EQ(spring->Node(0).atom, g->GetAtom());
  EXPECT_EQ(integral->GetAssembler(), p->GetModel()->GetStateAssembler());

  const double w = 10.0, T = 1.0, s = kGravityScenario / (w * w);
  const vector3 A(0.1, 0, 12), p0(0, 0, 10);
  const vector3 amplitude = p0 - A + vector3(0, 0, s);
  velto::kernel_link::SetModelTime(0.0);
  ASSERT_TRUE(p->RunIntegration(10, T));
  const vector3 centre = A - vector3(0, 0, s) + amplitude * std::cos(w * T);
  ExpectVectorNear(b->GetTrans()->origin, centre - p0, 1e-7, "body origin");
  ExpectVectorNear(b->GetVelocity()->origin, amplitude * (-w * std::sin(w * T)), 1e-6, "body velocity");
  EXPECT_NEAR(b->GetTrans()->rotation(0, 1), 0.0, 1e-12);
  const double zIntegral = (A.z - s - p0.z) * T + amplitude.z * std::sin(w * T) / w;
  EXPECT_NEAR(integral->GetStateValue(0), zIntegral, 1e-7);

  ASSERT_TRUE(p->GearUndo());
  EXPECT_TRUE(b->GetForces().empty());
  EXPECT_TRUE(g->GetForces().empty());
  EXPECT_EQ(spring->Node(0).atom, nullptr);
  EXPECT_EQ(integral->GetAssembler(), nullptr);
}

// The static equilibrium of the same mass: hanging at A − (mg/k)ẑ with its axes unturned, found by the
// project's equilibrium search with the manager's settings (absolute tolerance 1e-6 m/s²) in fewer steps
// than allowed.
TEST_F(ProjectScenarioTest, EquilibriumOfAMassOnASpring) {
  project* p = Open(std::string(kBodies) + kGravity);
  auto* spring = new ScenarioSpring(N("na"), N("n"), 600.0);
  p->Add(spring);
  ASSERT_TRUE(p->Fixation(false, true));
  m->eqAbsTolerance = 1e-6;
  m->eqRelTolerance = 0.0;
  velto::kernel_link::SetModelTime(0.0);
  int frames = 0;
  velto::kernel::GetRunHooks().writeJournalFrame = [&frames](double) { return ++frames, true; };
  ASSERT_TRUE(p->RunEquilibrium(1, 1e30));
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, m->eqIterations);
  const vector3 A(0.1, 0, 12), p0(0, 0, 10);
  ExpectVectorNear(B("b")->GetTrans()->origin, A - vector3(0, 0, 6.0 * kGravityScenario / 600.0) - p0, 1e-9, "body origin");
  // The turn about the spring's line has no stiffness: the long last steps leave it at rounding's size.
  EXPECT_NEAR(B("b")->GetTrans()->rotation(0, 1), 0.0, 1e-10);
}

}  // namespace

namespace {

// With the option on, a point in no body whose only user (a node) lies in body b is hosted by the
// ground body for the computation and given back to its former host at the reset; a free point that
// nothing uses, and the direction that only the gravity (a kind no body holds) uses, are left alone;
// with the option off nothing moves. The project is saved as before the run.
TEST_F(ProjectScenarioTest, AuxiliaryObjectsAttachedToTheGround) {
  project* p = Open(std::string(kBodies) +
                    "point q=point( 0.1 [m], 0 [m], 10 [m] );\n"
                    "node nq=node( q, 0 [rad], 0 [rad], 0 [rad] );\n"
                    "body b < ( nq );\n"
                    "point free=point( 5 [m], 0 [m], 0 [m] );\n" +
                    kGravity);
  mvkPassport* q = m->GetRoot()->FindChild("q");
  mvkPassport* down = m->GetRoot()->FindChild("d");
  mvkPassport* freePoint = m->GetRoot()->FindChild("free");
  ASSERT_TRUE(q && down && freePoint);
  mvkPassport* host = q->GetContainer();
  ASSERT_NE(host, B("g"));
  const std::vector<mvkPassport*> untouched{freePoint, down};
  std::vector<mvkPassport*> hosts;
  for (mvkPassport* o : untouched) hosts.push_back(o->GetContainer());
  const std::string text = WriteProjectTextToString(p);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    p->GetAutoAttaching().SetEnabled(on);
    ASSERT_TRUE(p->Fixation(false, true));
    EXPECT_EQ(q->GetContainer(), on ? static_cast<mvkPassport*>(B("g")) : host);
    EXPECT_EQ(p->GetAutoAttaching().GetRecords().size(), on ? 1u : 0u);
    for (std::size_t i = 0; i < untouched.size(); ++i) {
      EXPECT_EQ(p->GetAutoAttaching().FindObject(untouched[i]), nullptr) << i;
      EXPECT_EQ(untouched[i]->GetContainer(), hosts[i]) << i;
    }
    ASSERT_TRUE(p->GearUndo());
    EXPECT_EQ(q->GetContainer(), host);
    EXPECT_TRUE(p->GetAutoAttaching().GetRecords().empty());
    EXPECT_EQ(WriteProjectTextToString(p), text) << "the project is saved as before the run";
  }
}

}  // namespace

namespace {

// A mass changed during the computation (as a mass reform does) lasts until the reset: the reset gives
// the mass-inertia object its defined mass back and the body refreshes its mass data from its parts.
TEST_F(ProjectScenarioTest, ResetRefreshesTheBodiesMassData) {
  project* p = Open(std::string(kBodies) +
                    "point pc=point( 1 [m], 0 [m], 10 [m] );\n"
                    "MIC mp=massPoint( pc, 2 [kg] );\n"
                    "body b < ( pc, mp );\n");
  body* b = B("b");
  auto* mp = dynamic_cast<MICmvk*>(m->GetRoot()->FindChild("mp"));
  ASSERT_NE(mp, nullptr);
  ASSERT_TRUE(p->Fixation(false, true));
  const MIC defined = b->GetMIC(false);
  EXPECT_NEAR(defined.mass, 8.0, 1e-12);
  EXPECT_NEAR(defined.centre.x, 0.25, 1e-12);
  mp->ChangeCurrentMass(6.0);
  ASSERT_TRUE(b->UpdateMass(false));
  EXPECT_NEAR(b->GetMIC(false).mass, 14.0, 1e-12);
  ASSERT_TRUE(p->GearUndo());
  EXPECT_NEAR(b->GetMIC(false).mass, 8.0, 1e-12);
  EXPECT_NEAR(b->GetMIC(false).centre.x, 0.25, 1e-12);
}

}  // namespace
