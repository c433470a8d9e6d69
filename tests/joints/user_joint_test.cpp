// The user-defined joint: its rows over the lock patterns, the rows against their velocity errors at
// random states, its refusals, and runs of the kernel with friction (a block on an incline sticks or
// slides) and with a stop (a spring-driven block meets it).
#include "elements/joints/UserJoint.h"

#include "kernel/Reactions.h"
#include "model/FlagString.h"
#include "elements/joints/JointMakers.h"
#include "model/catalogue/ParameterObjects.h"
#include "elements/sensors/CoordinateSensors.h"
#include "desk/VeltoError.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstrainedTestSupport.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::test {
namespace {

const char* const kFree[6] = {"yesX:", "yesY:", "yesZ:", "yesFiX:", "yesFiY:", "yesFiZ:"};
const char* const kLocked[6] = {"noX:", "noY:", "noZ:", "noFiX:", "noFiY:", "noFiZ:"};

// The six flags of a pattern: '1' locked, '0' free, in the order x, y, z, fiX, fiY, fiZ.
std::string Flags(const std::string& pattern) {
  std::string out;
  for (int k = 0; k < 6; ++k) out += std::string(", ") + (pattern[k] == '1' ? kLocked[k] : kFree[k]);
  return out;
}

// A force −k·(x − rest) along world x on one atom.
class Spring : public KVCBase {
 public:
  Spring(IAtom* atom, double k, double rest) : k_(k), rest_(rest) {
    Allocate(1, 0);
    Node(0).atom = atom;
    kvcFlags = KVC_ENABLED | KVC_FORCES;
  }
  bool Compute() override {
    Node(0).appliedForce = strength(vector3(-k_ * (Node(0).atom->GetOrigin().x - rest_), 0, 0), nullVector3);
    return true;
  }

 private:
  double k_, rest_;
};

class UserJointTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
  }
  void TearDown() override {
    model.reset();
    extra.clear();
    GeometryTest::TearDown();
  }

  UserJoint* U(const char* name = "u") { return dynamic_cast<UserJoint*>(Find(name)); }

  // Bodies a and b, a frame node n at the origin (x along vx, z in the plane of vz), the templates and
  // one user joint u between a and b with the pattern and extra key parameters.
  void ReadJoint(const std::string& pattern, const std::string& keys, const std::string& frame = "1, 0, 0",
                 const std::string& normal = "0, 0, 1") {
    auto vec = [](const std::string& c) {
      std::string out, item;
      std::vector<std::string> parts;
      for (char ch : c + ",") {
        if (ch == ',') {
          parts.push_back(item);
          item.clear();
        } else if (ch != ' ') {
          item += ch;
        }
      }
      return "vector( " + parts[0] + " [m], " + parts[1] + " [m], " + parts[2] + " [m] )";
    };
    ASSERT_EQ(Read("body a=body(  );\nbody b=body(  );\npoint o=point( 0 [m], 0 [m], 0 [m] );\n"
                   "vector vx=" + vec(frame) + ";\nvector vz=" + vec(normal) + ";\n"
                   "node n=nodeXZ( o, vx, vz );\n"
                   "template fr=friction( 0.2 [m], 0.4 [m], 0.6 [m], 0 [N], 0.3 );\n"
                   "template lim=limit( limitX1 = -0.05 [m], limitFiZ1 = -1 [rad], limitFiZ2 = 1 [rad] );\n"
                   "template up=limit( limitX2 = 0.2 [m] );\n"
                   "template fr7=friction( 0.2 [m], 0.4 [m], 0.6 [m], 0 [N], 0.7 );\n"
                   "template fr1=friction( 0.2 [m], 0.4 [m], 0.6 [m], 0 [N], 0.3, k_r = 1 );\n"
                   "joint u=user( a, b, n" + Flags(pattern) + keys + " );\n"),
              0);
    ASSERT_NE(U(), nullptr);
  }

  // The model: ground a, rigid atom for b (its mass centre at `centre`, principal axes along the world's)
  // and the joint bound at its nodes.
  void MakeModel(double mass, const vector3& inertia, const vector3& centre, bool gravity) {
    model = std::make_unique<mvkGearModel>();
    if (gravity) model->SetGravity(&down);
    model->SetGroundBody(Find("a"), trans());
    ASSERT_NE(model->AddRigidAtom(Find("b"), mass, inertia, trans(centre)), nullptr);
    ASSERT_TRUE(U()->Build());
    ASSERT_TRUE(U()->Fixation());
    ASSERT_TRUE(model->BindNodes(U()));
    model->AddElement(U());
  }
  IAtom* Block() { return GetIAtom(model->FindAtom(Find("b"))); }

  void Run(double end, const std::function<void(double)>& record, double minStep = 1e-8) {
    model->InitStateAssembler();
    ASSERT_NE(model->GetStateAssembler(), nullptr);
    Integrator in;
    ASSERT_TRUE(in.SetParameters(2, 0.0, 1e-3, minStep, 0.01, 1e-11, 1e-11));
    ASSERT_EQ(StepModel(*model, in, end, record), 0);
  }

  KernelStateGuard guard;
  DownGravity down;
  std::unique_ptr<mvkGearModel> model;
  std::vector<std::unique_ptr<KVCBase>> extra;
};

// ===== Rows over the lock patterns =====

TEST_F(UserJointTest, RowLayoutOverTheLockPatterns) {
  struct Case {
    const char* pattern;
    const char* keys;
    int nL, nR, nF, nB;
    const char* rows;      // per row: t (translation) or r (rotation) and its axis
    int freeRotation;
    std::int32_t flags;    // the element's flags beyond "enabled"
    const char* children;  // the coordinate children, in project order
  };
  const std::int32_t base = KVC_REACTIONS | KVC_VELOCITY_ROWS | KVC_JOINT;
  const std::int32_t friction = KVC_ITERATED | KVC_FRICTION;
  const Case cases[] = {
      {"000000", "", 0, 0, 0, 0, "", 0, base, "x y z fiX fiY fiZ"},
      {"111111", ", friction = fr", 6, 3, 0, 0, "t0 t1 t2 r0 r1 r2", 0, base | KVC_POSITION_ROWS, ""},
      {"011111", ", friction = fr", 5, 3, 1, 0, "t1 t2 r0 r1 r2 t0", 0, base | KVC_POSITION_ROWS | friction, "x"},
      {"000001", ", friction = fr", 1, 1, 5, 0, "r2 t0 t1 t2 r0 r1", 0, base | KVC_POSITION_ROWS | friction,
       "x y z fiX fiY"},
      {"111110", "", 5, 2, 0, 0, "t0 t1 t2 r0 r1", 2, base | KVC_POSITION_ROWS, "fiZ"},
      {"111101", "", 5, 2, 0, 0, "t0 t1 t2 r0 r2", 1, base | KVC_POSITION_ROWS, "fiY"},
      {"111011", "", 5, 2, 0, 0, "t0 t1 t2 r1 r2", 0, base | KVC_POSITION_ROWS, "fiX"},
      {"011110", ", limit = lim", 4, 2, 0, 2, "t1 t2 r0 r1 t0 r2", 2, base | KVC_POSITION_ROWS | KVC_SWITCHING, "x fiZ"},
      {"010110", ", limit = lim, friction = fr", 3, 2, 3, 2, "t1 r0 r1 t0 t2 r2 t0 r2", 2,
       base | KVC_POSITION_ROWS | KVC_SWITCHING | friction, "x z fiZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + c.keys);
    NewProject();
    ReadJoint(c.pattern, c.keys);
    UserJoint* u = U();
    ASSERT_TRUE(u->Build());
    ASSERT_TRUE(u->Fixation());
    EXPECT_EQ(u->LockedRowCount(), c.nL);
    EXPECT_EQ(u->LockedRotationCount(), c.nR);
    EXPECT_EQ(u->FrictionRowCount(), c.nF);
    EXPECT_EQ(u->LimitRowCount(), c.nB);
    EXPECT_EQ(u->FreeRotationAxis(), c.freeRotation);
    const int m = c.nL + c.nF + c.nB;
    EXPECT_EQ(u->HasRows(), m > 0);
    ASSERT_EQ(u->RowCount(), std::max(1, m));
    std::string rows;
    for (int r = 0; r < m; ++r)
      rows += std::string(r ? " " : "") + (u->RowKind(r) == 1 ? "t" : "r") + std::to_string(u->RowAxis(r));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(u->kvcFlags, c.flags | KVC_ENABLED);
    if (m == 0) { EXPECT_EQ(u->RowFlags(0), ROW_CLASS_A); }
    for (int r = 0; r < m; ++r) {
      const std::int32_t want = r < c.nL ? ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT
                                : r < c.nL + c.nF ? ROW_ACTIVE | ROW_VELOCITY_LEVEL | ROW_REPORT_VEL | ROW_JOINT
                                                  : ROW_CLASS_B | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT;
      EXPECT_EQ(u->RowFlags(r), want) << "row " << r;
      EXPECT_EQ(u->RowSide(r), 1);
    }
    // The children follow the joint in the project, in axis order.
    std::string children;
    bool after = false;
    for (mvkPassport* x : velto::model::detail::Items(*prj)) {
      if (x == u) {
        after = true;
        continue;
      }
      if (!after || x->GetOwner() != u || dynamic_cast<mvkAngleAxis*>(x) == nullptr) continue;
      children += (children.empty() ? "" : " ") + Utf8(x->GetName());
    }
    EXPECT_EQ(children, c.children);
  }
}

// Flags changed after a Build: the children follow, and the ones made before measure the new bodies.
TEST_F(UserJointTest, ChildrenFollowTheFlags) {
  ReadJoint("011111", "");
  UserJoint* u = U();
  ASSERT_TRUE(u->Build());
  mvkPassport* x = u->FindChild("x");
  ASSERT_NE(x, nullptr);
  dynamic_cast<mvkFLAG*>(u->GetParam(3))->Set(41);
  dynamic_cast<mvkFLAG*>(u->GetParam(8))->Set(50);
  ASSERT_TRUE(u->Build());
  EXPECT_EQ(u->FindChild("x"), nullptr);
  ASSERT_NE(u->FindChild("fiZ"), nullptr);
  ASSERT_TRUE(u->Fixation());
  EXPECT_EQ(u->LockedRowCount(), 5);
  EXPECT_EQ(u->LockedRotationCount(), 2);
}

// ===== Rows at random states =====

TEST_F(UserJointTest, RowsAgreeWithTheirVelocityErrors) {
  // Patterns with three, two and one locked rotations, sticking friction rows and an active stop.
  for (const char* pattern : {"010111", "101110", "001001", "000011"}) {
    SCOPED_TRACE(pattern);
    NewProject();
    ReadJoint(pattern, ", limit = lim, friction = fr");
    UserJoint* u = U();
    ASSERT_TRUE(u->Build());
    ASSERT_TRUE(u->Fixation());
    for (int r = u->LockedRowCount() + u->FrictionRowCount(); r < u->RowCount(); ++r) u->EnableRow(r);
    Random rnd(4242u);
    IAtom atoms[2];
    atoms[0].SetMass(2.0, {0.5, 0.7, 1.1});
    atoms[1].SetMass(3.0, {0.9, 0.4, 1.3});
    for (int i = 0; i < 20; ++i) {
      AtomMotion motion[2];
      for (int k = 0; k < 2; ++k) {
        motion[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
        u->Node(k).atom = &atoms[k];
        u->Node(k).local = trans(rnd.Vector(1.0), rnd.Rotation());
      }
      auto at = [&](double t) {
        for (int k = 0; k < 2; ++k) motion[k].PlaceAt(atoms[k], t);
        u->ResetState();
        ASSERT_TRUE(u->UpdatePositionErrors());
        ASSERT_TRUE(u->UpdateJacobian());
        ASSERT_TRUE(u->UpdateVelocityErrors());
        ASSERT_TRUE(u->UpdateAccTerms());
      };
      const double h = 1e-4;
      at(h);
      const std::vector<double> ahead(u->velErrors.v, u->velErrors.v + u->RowCount());
      at(-h);
      const std::vector<double> behind(u->velErrors.v, u->velErrors.v + u->RowCount());
      const std::vector<double> posAhead = [&] {
        at(h);
        return std::vector<double>(u->posErrors.v, u->posErrors.v + u->RowCount());
      }();
      at(-h);
      const std::vector<double> posBehind(u->posErrors.v, u->posErrors.v + u->RowCount());
      at(0.0);
      for (int r = 0; r < u->RowCount(); ++r) {
        SCOPED_TRACE("state " + std::to_string(i) + " row " + std::to_string(r));
        double jv = 0.0, acc = u->atomAccTerms.v[r] + u->ownAccTerms.v[r] - u->subtractedAccTerms.v[r];
        for (int k = 0; k < 2; ++k) {
          const ConstraintNode& n = u->Node(k);
          jv += VxV(n.worldRow[r].force, n.velocity) + VxV(n.worldRow[r].moment, atoms[k].GetOmega());
          acc += VxV(n.GeneralisedRow(r).force, atoms[k].GetAccelerationLocal()) +
                 VxV(n.GeneralisedRow(r).moment, atoms[k].GetAngularAccelerationLocal());
        }
        const double rate = (ahead[r] - behind[r]) / (2 * h);
        EXPECT_NEAR(jv, u->velErrors.v[r], 1e-12 * std::max(1.0, std::fabs(jv)));
        // With one locked rotation the rotational friction rows turn about directions that both bodies
        // carry; their terms take them as carried by the first body (velocity-level rows, corrected
        // from their velocity error alone).
        const bool sharedDirection = u->LockedRotationCount() == 1 && u->RowKind(r) == 0 &&
                                     (u->RowFlags(r) & ROW_VELOCITY_LEVEL) != 0;
        if (!sharedDirection) { EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate))); }
        // Where the relative placement is general, only the translation and three-rotation rows are
        // exact rates of their position errors; every position-level row moves with its velocity error's
        // sign at least when the error is the row's own coordinate.
        if (u->RowKind(r) == 1 && (u->RowFlags(r) & ROW_VELOCITY_LEVEL) == 0) {
          const double posRate = (posAhead[r] - posBehind[r]) / (2 * h);
          EXPECT_NEAR(posRate, u->velErrors.v[r], 1e-6 * std::max(1.0, std::fabs(posRate)));
        }
      }
    }
  }
}

// With one locked rotation the two rotational friction rows act about the two directions normal to the
// mean of the locked axes.
TEST_F(UserJointTest, OneLockedRotationTakesFrictionNormalToTheMeanAxis) {
  ReadJoint("000001", ", friction = fr");
  UserJoint* u = U();
  ASSERT_TRUE(u->Build());
  ASSERT_TRUE(u->Fixation());
  IAtom atoms[2];
  atoms[1].SetPosition(trans(vector3(0.1, 0.2, 0.3), REPundo(0.2, -0.1, 0.4)));
  for (int k = 0; k < 2; ++k) u->Node(k).atom = &atoms[k];
  u->Node(0).local = trans();
  u->Node(1).local = trans(vector3(), REPundo(0.3, 0.2, -0.5));
  u->ResetState();
  ASSERT_TRUE(u->UpdatePositionErrors());
  ASSERT_TRUE(u->UpdateJacobian());
  const vector3 mean = UnitVector(vector3(0, 0, 1) + atoms[1].GetRotation() * u->Node(1).local.rotation.GetCol(2));
  const vector3 d1 = u->FrictionDirection(0), d2 = u->FrictionDirection(1);
  EXPECT_NEAR(EuclidNorm(d1), 1.0, 1e-12);
  EXPECT_NEAR(EuclidNorm(d2), 1.0, 1e-12);
  EXPECT_NEAR(VxV(d1, mean), 0.0, 1e-12);
  EXPECT_NEAR(VxV(d2, mean), 0.0, 1e-12);
  EXPECT_NEAR(VxV(d1, d2), 0.0, 1e-12);
  // The last two friction rows turn about them.
  EXPECT_NEAR(EuclidNorm(u->Node(1).worldRow[4].moment - d1), 0.0, 1e-12);
  EXPECT_NEAR(EuclidNorm(u->Node(1).worldRow[5].moment - d2), 0.0, 1e-12);
}

// The friction rows' reactions: a sticking reaction may not push along the relative motion, one above
// ks·Fk falls to Fk (a factor within 1e-6 of 1 changes nothing), and the rows stick all together.
TEST_F(UserJointTest, FrictionReactionsAndSticking) {
  struct Case {
    const char* friction;
    double lambda, velocity;  // friction row reaction, relative speed along x
    bool changed;
    double after;
  };
  const Case cases[] = {
      {"fr", 3.5, 0.0, false, 3.5},             // within ks·Fk = 3.9
      {"fr", 5.0, 0.0, true, 3.0},              // above: down to Fk = 3
      {"fr", -2.0, 0.0, false, -2.0},
      {"fr", 2.0, 1e-3, true, 0.0},             // pushes along the motion
      {"fr", -2.0, 1e-3, false, -2.0},          // against it
      {"fr", 2.0, 1e-7, false, 2.0},            // below the stick threshold: at rest
      {"fr1", 3.0 * (1 + 5e-7), 0.0, false, 3.0 * (1 + 5e-7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.friction) + " " + std::to_string(c.lambda) + " " + std::to_string(c.velocity));
    NewProject();
    ReadJoint("011111", std::string(", friction = ") + c.friction);
    UserJoint* u = U();
    ASSERT_TRUE(u->Build());
    ASSERT_TRUE(u->Fixation());
    IAtom atoms[2];
    atoms[1].SetVelocity(vector3(c.velocity, 0, 0), vector3());
    for (int k = 0; k < 2; ++k) {
      u->Node(k).atom = &atoms[k];
      u->Node(k).local = trans();
    }
    u->ResetState();
    ASSERT_TRUE(u->UpdatePositionErrors());
    // Normal load 10 N on the locked z row: Fk = 0.3 · 10.
    u->reactions.v[1] = 10.0;
    double now = 0.0, before = 0.0;
    u->GetIterationChange(now, before);
    EXPECT_DOUBLE_EQ(now, 3.0);
    u->reactions.v[5] = c.lambda;
    EXPECT_EQ(u->AdjustReactions(), c.changed);
    EXPECT_NEAR(u->reactions.v[5], c.after, 1e-12);
    // Bounds: ±ks·Fk, the side of the motion closed.
    bool hasLower = false, hasUpper = false;
    double lower = 0.0, upper = 0.0;
    u->GetRowBounds(5, hasLower, lower, hasUpper, upper);
    EXPECT_TRUE(hasLower && hasUpper);
    const double ks = std::string(c.friction) == "fr1" ? 1.0 : 1.3;
    EXPECT_NEAR(lower, -3.0 * ks, 1e-12);
    EXPECT_NEAR(upper, c.velocity >= 1e-6 ? 0.0 : 3.0 * ks, 1e-12);
  }

  // Sliding rows come to rest: TryStick makes every friction row active at once.
  NewProject();
  ReadJoint("000000", ", friction = fr");
  UserJoint* u = U();
  ASSERT_TRUE(u->Build());
  ASSERT_TRUE(u->Fixation());
  ASSERT_EQ(u->FrictionRowCount(), 6);
  IAtom atoms[2];
  for (int k = 0; k < 2; ++k) {
    u->Node(k).atom = &atoms[k];
    u->Node(k).local = trans();
  }
  for (int r = 0; r < 6; ++r) u->DisableRow(r);
  EXPECT_FALSE(u->IsSticking());
  atoms[1].SetVelocity(vector3(2e-6, 0, 0), vector3());
  u->TryStick();
  EXPECT_FALSE(u->IsSticking());
  atoms[1].SetVelocity(vector3(5e-7, 0, 0), vector3(0, 0, 5e-7));
  u->TryStick();
  for (int r = 0; r < 6; ++r) EXPECT_TRUE(u->IsRowActive(r)) << r;
}

// ===== Refusals =====

TEST_F(UserJointTest, Refusals) {
  struct Case {
    const char* keys;
    int number;
  };
  // The text reader takes only sets of the right kind: the wrong ones are put in place directly.
  for (const Case& c : {Case{"fr", 9}, Case{"lim", 10}}) {
    SCOPED_TRACE(c.keys);
    NewProject();
    ReadJoint("011111", "");
    U()->SetParameter(static_cast<std::int16_t>(c.number), Find(c.keys), false);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(U()->Build());
    ASSERT_EQ(GetInfoDesk()->GetCount(), 1);
    const InfoDesk::Pending m = GetInfoDesk()->GetPending(0);
    EXPECT_EQ(m.group, 1000);
    EXPECT_EQ(m.number, c.number == 9 ? 42 : 41);
    EXPECT_EQ(Utf8(m.args[0]), "u");
  }

  // Locking a degree of freedom whose variable is used.
  NewProject();
  ReadJoint("001111", "");
  ASSERT_EQ(Read("point q=point( 0 [m], 0 [m], 0 [m] );\npoint w=point( 1 [m], 0 [m], 0 [m] );\n"), 0);
  UserJoint* u = U();
  ASSERT_TRUE(u->Build());
  mvkPassport* x = u->FindChild("x");
  ASSERT_NE(x, nullptr);
  Find("q")->SetParameter(0, x, false);
  Find("w")->SetParameter(0, x, false);
  dynamic_cast<mvkFLAG*>(u->GetParam(3))->Set(41);
  dynamic_cast<mvkFLAG*>(u->GetParam(4))->Set(43);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(u->Build());
  ASSERT_GE(GetInfoDesk()->GetCount(), 1);
  const InfoDesk::Pending m = GetInfoDesk()->GetPending(0);
  EXPECT_EQ(m.group, 1000);
  EXPECT_EQ(m.number, 1);
  EXPECT_EQ(Utf8(m.args[0]), "u.x");
  EXPECT_EQ(Utf8(m.args[1]), "u");
  EXPECT_EQ(Utf8(m.args[2]), "q, w");
  EXPECT_EQ(u->FindChild("x"), x);
}

// A stop row made active from outside keeps its first side (the lower stop): a set without that stop
// cannot be computed.
TEST_F(UserJointTest, ActiveStopWithoutItsBoundIsAProgramError) {
  ReadJoint("011111", ", limit = up");
  UserJoint* u = U();
  ASSERT_TRUE(u->Build());
  ASSERT_TRUE(u->Fixation());
  ASSERT_EQ(u->LimitRowCount(), 1);
  IAtom atoms[2];
  for (int k = 0; k < 2; ++k) u->Node(k).atom = &atoms[k];
  u->ResetState();
  EXPECT_TRUE(u->UpdatePositionErrors());
  u->EnableRow(5);
  EXPECT_THROW(u->UpdatePositionErrors(), VeltoProgException);
}

// ===== Runs =====

std::string Components(const vector3& v) {
  char text[128];
  std::snprintf(text, sizeof text, "%.17g, %.17g, %.17g", v.x, v.y, v.z);
  return text;
}

// A 1 kg block on a joint frame inclined at α (x downhill, the rest locked), friction μ with static
// ratio 1.3: it sticks while tan α < 1.3·μ, and otherwise slides with a = g(sin α − μ cos α). The
// joint's force on the block (its node's reaction and sliding friction) is then m·(a·downhill − g).
TEST_F(UserJointTest, BlockOnAnInclineSticksOrSlides) {
  struct Case {
    double degrees;
    const char* friction;
    double mu;
    bool sticks;
  };
  const Case cases[] = {{20, "fr", 0.3, true}, {30, "fr", 0.3, false}, {30, "fr7", 0.7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.degrees) + " " + c.friction);
    model.reset();
    NewProject();
    velto::kernel_link::SetModelTime(0.0);
    const double alpha = c.degrees * kvPI / 180.0;
    const vector3 downhill(std::cos(alpha), 0, -std::sin(alpha));
    const vector3 normal(std::sin(alpha), 0, std::cos(alpha));
    ReadJoint("011111", std::string(", friction = ") + c.friction, Components(downhill), Components(normal));
    MakeModel(1.0, vector3(0.01, 0.01, 0.01), vector3(), true);
    double t1 = 0.0, v1 = 0.0, t2 = 0.0, v2 = 0.0, fastest = 0.0;
    Run(2.0, [&](double t) {
      const double v = VxV(Block()->GetVelocity(), downhill);
      fastest = std::max(fastest, std::fabs(v));
      if (t <= 1.0) t1 = t, v1 = v;
      t2 = t, v2 = v;
    });
    const double fk = c.mu * kGravity * std::cos(alpha);
    EXPECT_NEAR(U()->iteratedValue, fk, 1e-9 * fk);
    EXPECT_EQ(U()->IsSticking(), c.sticks);
    if (c.sticks) {
      EXPECT_LE(fastest, 1e-6);
      // The friction row holds the weight's downhill part.
      EXPECT_NEAR(std::fabs(U()->reactions.v[5]), kGravity * std::sin(alpha), 1e-6);
    } else {
      EXPECT_NEAR((v2 - v1) / (t2 - t1), kGravity * (std::sin(alpha) - c.mu * std::cos(alpha)), 1e-4);
      EXPECT_NEAR((v2 - v1) / (t2 - t1), 2.3554826, 1e-4);
    }
    const double a = c.sticks ? 0.0 : kGravity * (std::sin(alpha) - c.mu * std::cos(alpha));
    EXPECT_LE(EuclidNorm(U()->nodeForceSKP(1).force - (a * downhill + vector3(0, 0, kGravity))), 1e-4);
  }
}

// A 1 kg block on a spring (k = 100 N/m, rest at −0.1 m, no gravity) released at the joint frame meets
// a lower stop at −0.05 m: x = −0.1 + 0.1 cos 10t reaches it at t = acos(0.5)/10. The step that reaches
// it is bracketed to the minimum step, the stop is taken once and then holds the block against the
// spring (5 N).
TEST_F(UserJointTest, SpringDrivenBlockMeetsItsStop) {
  ReadJoint("011111", ", limit = lim");
  MakeModel(1.0, vector3(0.01, 0.01, 0.01), vector3(), false);
  auto spring = std::make_unique<Spring>(Block(), 100.0, -0.1);
  model->AddElement(spring.get());
  extra.push_back(std::move(spring));
  const double reach = std::acos(0.5) / 10.0;
  double taken = -1.0, lowest = 1.0;
  int activations = 0;
  bool active = false;
  Run(1.0, [&](double t) {
    const bool now = U()->IsRowActive(5);
    if (now && !active) {
      ++activations;
      if (taken < 0.0) taken = t;
    }
    active = now;
    lowest = std::min(lowest, Block()->GetOrigin().x);
  });
  EXPECT_EQ(activations, 1);
  EXPECT_GE(taken, reach - 1e-9);
  EXPECT_LE(taken, reach + 1e-6);
  EXPECT_GT(lowest, -0.05 - 1e-4);
  EXPECT_NEAR(Block()->GetOrigin().x, -0.05, 1e-6);
  EXPECT_NEAR(U()->reactions.v[5], 5.0, 1e-6);
}

}  // namespace
}  // namespace velto::test
