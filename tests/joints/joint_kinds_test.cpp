// The axis, ball and shaft joints: their rows at random states of two atoms (Jacobian against velocity
// errors, acceleration terms against the rate of the velocity errors), the motions each kind allows and
// forbids, and the kinds in a project: built through the factory from the text form, nodes hosted by
// the bodies, the checks of the screw pitch, and every kind through the program's own save and open.
#include "elements/joints/AxisJoints.h"
#include "elements/joints/GearJoints.h"
#include "elements/joints/JointMakers.h"
#include "elements/joints/RigidJoints.h"
#include "elements/joints/RigidLink.h"
#include "elements/joints/ShaftJoints.h"
#include "elements/joints/SphereSphereJoint.h"

#include "files/ProjectManager.h"
#include "storage/MemStream.h"
#include "model/Scalars.h"
#include "model/geometry/Node.h"
#include "model/geometry/Vector.h"
#include "elements/sensors/CoordinateSensors.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/kernel/ConstraintTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <functional>
#include <map>
#include <memory>

namespace velto::test {
namespace {

// ===== Rows at random states =====

// A relative placement of node 1 in node 0's frame.
using Relative = std::function<trans(double)>;

trans TurnX(double a) { return trans(nullVector3, REPundo(a, 0.0, 0.0)); }
trans TurnY(double a) { return trans(nullVector3, REPundo(0.0, a, 0.0)); }
trans TurnZ(double a) { return trans(nullVector3, REPundo(0.0, 0.0, a)); }
trans Shift(double x, double y, double z) { return trans(vector3(x, y, z)); }
trans Then(const trans& a, const trans& b) { return a * b; }

struct Kind {
  const char* name;
  std::function<joint*()> make;
  Relative allowed;    // a family of relative placements with zero position errors
  Relative forbidden;  // one that breaks at least one row
};

const Kind kKinds[] = {
    {"rotational", [] { return new RotationalJoint; }, [](double t) { return TurnX(3 * t); },
     [](double t) { return TurnY(t); }},
    {"translational", [] { return new TranslationalJoint; }, [](double t) { return Shift(2 * t, 0, 0); },
     [](double t) { return TurnX(t); }},
    {"cylindrical", [] { return new CylindricalJoint; },
     [](double t) { return Then(Shift(-t, 0, 0), TurnX(2.5 * t)); }, [](double t) { return Shift(0, t, 0); }},
    // Pitch 1 (the value before Fixation): one full turn per metre, over more than two turns.
    {"screw", [] { return new ScrewJoint; },
     [](double t) { return Then(Shift(2.3 * t, 0, 0), TurnX(2 * kvPI * 2.3 * t)); },
     [](double t) { return TurnX(5 * t); }},
    {"spherical", [] { return new SphericalJoint; },
     [](double t) { return trans(nullVector3, REPundo(0.4 * t, -t, 2 * t)); }, [](double t) { return Shift(0, 0, t); }},
    {"cardan", [] { return new CardanJoint; }, [](double t) { return Then(TurnX(t), TurnY(-0.7 * t)); },
     [](double t) { return TurnZ(0.5 * t); }},
    {"transCardan", [] { return new CardanTransJoint; },
     [](double t) { return Then(Shift(0, 0, 3 * t), Then(TurnX(t), TurnY(0.6 * t))); },
     [](double t) { return Shift(t, 0, 0); }},
    {"ideal", [] { return new VeltoJoint; },
     [](double t) { return trans(nullVector3, REPundo(0.8 * t, -0.5 * t, 0.0)); }, [](double t) { return TurnZ(t); }},
    {"transIdeal", [] { return new VeltoTransJoint; },
     [](double t) { return trans(vector3(0, 0, -t), REPundo(0.3 * t, 0.9 * t, 0.0)); },
     [](double t) { return Shift(0, t, 0); }},
    {"rotTransfer", [] { return new RotExchangeJoint; },
     [](double t) { return trans(vector3(t, -2 * t, 0.5 * t), REPundo(-0.6 * t, 0.2 * t, 0.0)); },
     [](double t) { return TurnZ(t); }},
    // Rod length 0 (the value before Fixation): the node origins stay together.
    {"sphericalSpherical", [] { return new SphereSphereJoint; },
     [](double t) { return trans(nullVector3, REPundo(t, 0.3 * t, -2 * t)); }, [](double t) { return Shift(0, 0, 2 * t); }},
};

// Two atoms and a joint of the kind whose nodes coincide at the atoms' starting poses.
class KindPair {
 public:
  KindPair(const Kind& kind, Random& rnd) : element_(kind.make()) {
    atoms_[0].SetMass(2.0, {0.5, 0.7, 1.1});
    atoms_[1].SetMass(3.0, {0.9, 0.4, 1.3});
    for (int k = 0; k < 2; ++k) {
      motion_[k] = {rnd.Vector(2.0), rnd.Vector(1.0), rnd.Vector(1.0), rnd.Rotation(), rnd.Vector(2.0), rnd.Vector(2.0)};
      element_->Node(k).atom = &atoms_[k];
    }
    element_->Node(0).local = trans(rnd.Vector(1.0), rnd.Rotation());
    element_->Node(1).local = trans(rnd.Vector(1.0), rnd.Rotation());
    element_->SetupState();
  }

  joint& element() { return *element_; }
  IAtom& atom(int k) { return atoms_[k]; }
  AtomMotion& motion(int k) { return motion_[k]; }

  // Atom 1 posed so that node 1 sits at `relative` in node 0's frame (atom 0 at its pose at t = 0).
  void PoseRelative(const trans& relative) {
    motion_[0].PlaceAtZero(atoms_[0]);
    const trans node0 = atoms_[0].GetTrans() * element_->Node(0).local;
    atoms_[1].SetPosition(node0 * relative * inverse(element_->Node(1).local));
  }

  // All passes at time t along the atoms' motions.
  void At(double t) {
    for (int k = 0; k < 2; ++k) motion_[k].PlaceAt(atoms_[k], t);
    Passes();
  }
  void Passes() {
    element_->ResetState();
    ASSERT_TRUE(element_->UpdatePositionErrors());
    ASSERT_TRUE(element_->UpdateJacobian());
    ASSERT_TRUE(element_->UpdateVelocityErrors());
    ASSERT_TRUE(element_->UpdateAccTerms());
  }
  std::vector<double> VelocityErrors() const {
    return std::vector<double>(element_->velErrors.v, element_->velErrors.v + element_->RowCount());
  }

 private:
  IAtom atoms_[2];
  AtomMotion motion_[2];
  std::unique_ptr<joint> element_;
};

double MaxAbs(const RowValues& v, int n) {
  double m = 0.0;
  for (int r = 0; r < n; ++r) m = std::max(m, std::fabs(v.v[r]));
  return m;
}

class JointRows : public ::testing::TestWithParam<Kind> {};

// Every row: Σ world row·(node velocity, ω) is the velocity error, and the generalised rows against
// the atoms' accelerations plus the three terms are the rate of the velocity error.
TEST_P(JointRows, JacobianAndAccelerationTermsAgreeWithTheVelocityErrors) {
  const Kind& kind = GetParam();
  Random rnd(7341u);
  for (int i = 0; i < 40; ++i) {
    KindPair p(kind, rnd);
    const double h = 1e-4;
    p.At(h);
    const std::vector<double> ahead = p.VelocityErrors();
    p.At(-h);
    const std::vector<double> behind = p.VelocityErrors();
    p.At(0.0);
    joint& c = p.element();
    for (int r = 0; r < c.RowCount(); ++r) {
      SCOPED_TRACE(std::string(kind.name) + " state " + std::to_string(i) + " row " + std::to_string(r));
      double jv = 0.0, acc = c.atomAccTerms.v[r] + c.ownAccTerms.v[r] - c.subtractedAccTerms.v[r];
      for (int k = 0; k < 2; ++k) {
        const ConstraintNode& n = c.Node(k);
        jv += VxV(n.worldRow[r].force, n.velocity) + VxV(n.worldRow[r].moment, p.atom(k).GetOmega());
        acc += VxV(n.GeneralisedRow(r).force, p.atom(k).GetAccelerationLocal()) +
               VxV(n.GeneralisedRow(r).moment, p.atom(k).GetAngularAccelerationLocal());
      }
      const double rate = (ahead[r] - behind[r]) / (2 * h);
      EXPECT_NEAR(jv, c.velErrors.v[r], 1e-12 * std::max(1.0, std::fabs(jv)));
      EXPECT_NEAR(acc, rate, 1e-6 * std::max(1.0, std::fabs(rate)));
    }
  }
}

// The relative motions the kind allows leave every position error at 0; the forbidden one does not.
TEST_P(JointRows, AllowedMotionsKeepTheErrorsAtZero) {
  const Kind& kind = GetParam();
  Random rnd(99u);
  KindPair p(kind, rnd);
  for (double t : {0.0, 0.1, -0.35, 0.8, 1.3}) {
    p.PoseRelative(kind.allowed(t));
    p.Passes();
    EXPECT_LT(MaxAbs(p.element().posErrors, p.element().RowCount()), 1e-12) << kind.name << " t " << t;
  }
  p.PoseRelative(kind.forbidden(0.2));
  p.Passes();
  EXPECT_GT(MaxAbs(p.element().posErrors, p.element().RowCount()), 0.05) << kind.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, JointRows, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(JointRowsDetail, RotationalRowsMeasureTheTiltAngle) {
  Random rnd(5u);
  KindPair p(kKinds[0], rnd);
  p.PoseRelative(Then(TurnY(0.3), TurnX(1.0)));
  p.Passes();
  const RowValues& e = p.element().posErrors;
  EXPECT_NEAR(std::fabs(e.v[3]), 0.3, 1e-12);
  EXPECT_NEAR(e.v[4], 0.0, 1e-12);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(e.v[r], 0.0, 1e-12);
}

TEST(JointRowsDetail, FlagsOfTheKinds) {
  for (const Kind& kind : kKinds) {
    std::unique_ptr<joint> j(kind.make());
    EXPECT_EQ(j->kvcFlags & (KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS | KVC_JOINT),
              KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS | KVC_JOINT)
        << kind.name;
    EXPECT_EQ(j->NodeCount(), 2);
    for (int r = 0; r < j->RowCount(); ++r)
      EXPECT_EQ(j->RowFlags(r), ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT) << kind.name;
  }
}

// ===== In a project =====

const std::string kJoints =
    "body b1=body(  );\n"
    "body b2=body(  );\n"
    "body b3=body(  );\n"
    "body b4=body(  );\n"
    "point p=point( 1 [m], 2 [m], 0.5 [m] );\n"
    "point q=point( -1 [m], 0 [m], 3 [m] );\n"
    "vector ax=vector( 0 [m], 1 [m], 1 [m] );\n"
    "vector az=vector( 0 [m], 0 [m], 1 [m] );\n"
    "vector at=vector( 1 [m], 0 [m], 1 [m] );\n"
    "vector ay=vector( 0 [m], 1 [m], 0 [m] );\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
    "joint rot=rotational( b1, b2, p, ax );\n"
    "joint tr=translational( b1, b2, p, az );\n"
    "joint cyl=cylindrical( b1, b2, q, at );\n"
    "joint scr=screw( b1, b2, p, az, 0.1 [m] );\n"
    "joint sph=spherical( b1, b2, q );\n"
    "joint car=cardan( b1, b2, p, az, at, ex );\n"
    "joint tcar=transCardan( b1, b2, p, az, at, ex );\n"
    "joint cv=ideal( b1, b2, q, az, at );\n"
    "joint tcv=transIdeal( b1, b2, q, az, at );\n"
    "joint rt=rotTransfer( b1, b2, p, az, q, ay );\n"
    "joint ss=sphericalSpherical( b1, p, b2, q );\n"
    "joint red=reduction( b1, b2, b3, p, az, q, ay, 2 );\n"
    "joint rk=rack( b1, b2, b3, p, az, q, ex, 0.05 [m] );\n"
    "joint dif=differential( b1, b2, b3, b4, p, az, q, ay, 3 );\n"
    "joint wg=wheelGear( b1, p, az, b2, q, az, 2 );\n"
    "node nu=nodeXZ( q, ex, az );\n"
    "template fu=friction( 0.2 [m], 0.4 [m], 0.6 [m], 1 [N], 0.3 );\n"
    "joint us=user( b1, b2, nu, yesX:, noY:, noZ:, noFiX:, noFiY:, yesFiZ:, friction = fu );\n";

const char* const kJointNames[] = {"rot", "tr", "cyl", "scr", "sph", "car", "tcar", "cv", "tcv", "rt", "ss", "red", "rk", "dif", "wg", "us"};

class JointProject : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }

  void NewRootProject() {
    prj.reset();
    prj = std::make_unique<project>(&mgr, true);
    ASSERT_TRUE(prj->CreateRoot("joints"));
    root = prj->GetRoot();
  }

  joint* J(const char* name) { return dynamic_cast<joint*>(Find(name)); }

  // Builds every joint (those of kJoints and `more`): the world placements of their first two nodes, the
  // numbers of their bodies and the values of their coordinate children.
  std::map<std::string, std::vector<double>> BuildAndSnapshot(const std::vector<std::string>& more = {}) {
    std::map<std::string, std::vector<double>> out;
    std::vector<std::string> names(std::begin(kJointNames), std::end(kJointNames));
    names.insert(names.end(), more.begin(), more.end());
    for (const std::string& n : names) {
      const char* name = n.c_str();
      joint* j = J(name);
      EXPECT_NE(j, nullptr) << name;
      if (j == nullptr) continue;
      EXPECT_TRUE(j->Build()) << name;
      std::vector<double> v{static_cast<double>(j->GetSubtype())};
      for (int k = 0; k < 2; ++k) {
        const trans t = j->GetNodeObject(k)->GetWorldTrans();
        v.insert(v.end(), {t.origin.x, t.origin.y, t.origin.z});
        for (int c = 0; c < 3; ++c) {
          const vector3 col = t.rotation.GetCol(c);
          v.insert(v.end(), {col.x, col.y, col.z});
        }
      }
      for (int k = 0; k < j->GetBodyCount(); ++k) v.push_back(std::stod(Utf8(j->GetBody(k)->GetName()).substr(1)));
      for (const char* c : {"gamma", "teta", "s", "x", "y", "z", "fiX", "fiY", "fiZ"}) {
        double x = 0.0;
        if (mvkAngleAxis* coordinate = j->GetCoordinate(c)) {
          EXPECT_TRUE(coordinate->GetCachedValue(&x)) << name << " " << c;
          v.insert(v.end(), {static_cast<double>(c[0]), x});
        }
      }
      out[name] = v;
    }
    return out;
  }

  kvstring Path(const std::string& name) { return kvstring((dir / name).string()); }
  bool Save(const std::string& name) {
    if (name.ends_with(".vlr")) return velto::files::WriteProjectTextFile(prj.get(), Path(name));
    const bool packed = name.ends_with(".vpp");
    if (packed) root->SetFlags(assembly::kSubprojectMark | assembly::kPacked, true);
    return velto::files::WriteProjectImageFile(prj.get(), Path(name), packed);
  }

  TempDir dir;
};

TEST_F(JointProject, KindsBuildTheirNodesAtTheBodies) {
  ASSERT_EQ(Read(kJoints), 0);
  BuildAndSnapshot();
  mvkPassport* b1 = Find("b1");
  mvkPassport* b2 = Find("b2");
  for (const char* name : kJointNames) {
    joint* j = J(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(j->GetBody(0), b1);
    EXPECT_EQ(j->GetBody(1), b2);
    EXPECT_EQ(j->GetNodeObject(0)->GetContainer(), b1);
    EXPECT_EQ(j->GetNodeObject(1)->GetContainer(), b2);
    EXPECT_TRUE(j->GetNodeObject(0)->IsFlag4());
    trans placement;
    ExpectVec(j->GetAttachTrans(placement, 1).origin, j->GetNodeObject(1)->GetWorldOrigin(), 0.0);
  }
  // Axis kinds: node 0 on the point with x along the axis, node 1 on node 0.
  const double r = 1.0 / std::sqrt(2.0);
  for (const char* name : {"rot", "scr"}) {
    const trans n0 = J(name)->GetNodeObject(0)->GetWorldTrans();
    const trans n1 = J(name)->GetNodeObject(1)->GetWorldTrans();
    ExpectVec(n0.origin, {1, 2, 0.5}, 1e-15, name);
    ExpectMat(n1.rotation, n0.rotation, 1e-15, name);
    ExpectVec(n1.origin, n0.origin, 1e-15, name);
  }
  ExpectVec(J("rot")->GetNodeObject(0)->GetWorldMatrix().GetCol(0), {0, r, r}, 1e-15);
  // Ball joint: both nodes on the centre node.
  auto* sph = dynamic_cast<SphericalJoint*>(J("sph"));
  ExpectVec(sph->GetCentreNode()->GetWorldOrigin(), {-1, 0, 3}, 0.0);
  ExpectVec(sph->GetNodeObject(1)->GetWorldOrigin(), {-1, 0, 3}, 0.0);
  // Cardan: node 0 z along the first shaft and x along the pin; node 1 z along the second shaft and y
  // along second shaft × pin, so x0 ⟂ y1 at set-up.
  const matrix c0 = J("car")->GetNodeObject(0)->GetWorldMatrix();
  const matrix c1 = J("car")->GetNodeObject(1)->GetWorldMatrix();
  ExpectVec(c0.GetCol(2), {0, 0, 1}, 1e-15);
  ExpectVec(c0.GetCol(0), {1, 0, 0}, 1e-15);
  ExpectVec(c1.GetCol(2), {r, 0, r}, 1e-15);
  EXPECT_NEAR(VxV(c0.GetCol(0), c1.GetCol(1)), 0.0, 1e-15);
  // Constant-velocity joint: both x axes along the auxiliary vector first shaft × second shaft.
  const vector3 cross = UnitVector(VvV(vector3(0, 0, 1), vector3(1, 0, 1)));
  ExpectVec(J("cv")->GetNodeObject(0)->GetWorldMatrix().GetCol(0), cross, 1e-15);
  ExpectVec(J("cv")->GetNodeObject(1)->GetWorldMatrix().GetCol(0), cross, 1e-15);
  // Rotation transfer: each node on its own shaft.
  ExpectVec(J("rt")->GetNodeObject(1)->GetWorldOrigin(), {-1, 0, 3}, 0.0);
  ExpectVec(J("rt")->GetNodeObject(1)->GetWorldMatrix().GetCol(2), {0, 1, 0}, 1e-15);

  // Rod: a point node at each point; the length is taken at Fixation.
  auto* ss = dynamic_cast<SphereSphereJoint*>(J("ss"));
  ExpectVec(ss->GetNodeObject(0)->GetWorldOrigin(), {1, 2, 0.5}, 0.0);
  ExpectVec(ss->GetNodeObject(1)->GetWorldOrigin(), {-1, 0, 3}, 0.0);
  ASSERT_TRUE(ss->Fixation());
  EXPECT_NEAR(ss->GetLength(), std::sqrt(14.25), 1e-15);
  // Preparing again after the second point moved takes the length afresh.
  ASSERT_EQ(Read("point q2=point( 4 [m], 2 [m], 0.5 [m] );\n"), 0);
  ss->SetParameter(3, Find("q2"), false);
  ASSERT_TRUE(ss->Build());
  ASSERT_TRUE(ss->Fixation());
  EXPECT_NEAR(ss->GetLength(), 3.0, 1e-15);
  ss->SetParameter(3, Find("q"), false);
  ASSERT_TRUE(ss->Build());

  // Gears: the housing carries the first and the last node; nodes on the second axis sit at u.
  for (const char* name : {"red", "rk", "dif"}) {
    joint* g = J(name);
    const int last = g->GetBodyCount() - 1;
    EXPECT_EQ(g->GetBody(last), b1) << name;
    EXPECT_EQ(g->GetNodeObject(last)->GetContainer(), b1) << name;
    ExpectVec(g->GetNodeObject(last)->GetWorldOrigin(), {-1, 0, 3}, 0.0, name);
    ExpectVec(g->GetNodeObject(0)->GetWorldMatrix().GetCol(0), {0, 0, 1}, 1e-15, name);
  }
  EXPECT_EQ(J("dif")->GetNodeObject(3)->GetContainer(), Find("b4"));
  ASSERT_TRUE(J("red")->Fixation());
  EXPECT_EQ(dynamic_cast<GearJoint*>(J("red"))->GetRatio(), 2.0);
  ASSERT_TRUE(J("rk")->Fixation());
  EXPECT_EQ(dynamic_cast<GearJoint*>(J("rk"))->GetRatio(), 0.05);

  // A second Build makes no new objects; a changed body hosts the node there.
  const int count = static_cast<int>(velto::model::detail::Items(*prj).size());
  BuildAndSnapshot();
  EXPECT_EQ(static_cast<int>(velto::model::detail::Items(*prj).size()), count);
  J("rot")->SetParameter(1, Find("b1"), false);
  J("rot")->SetParameter(1, Find("b3"), false);
  ASSERT_TRUE(J("rot")->Build());
  EXPECT_EQ(J("rot")->GetNodeObject(1)->GetContainer(), Find("b3"));
  EXPECT_EQ(J("rot")->GetBody(1), Find("b3"));
}

TEST_F(JointProject, ScrewPitchChecks) {
  ASSERT_EQ(Read(kJoints + "joint s1=screw( b1, b2, p, az, 1 [kg] );\n"
                           "joint s2=screw( b1, b2, p, az, 1 [m] );\n"
                           "joint s3=screw( b1, b2, p, az, 0 [m] );\n"),
            0);
  J("s2")->SetParameter(4, nullptr, false);
  auto* scr = dynamic_cast<ScrewJoint*>(J("scr"));
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(scr->Verify());
  ASSERT_TRUE(scr->Build());
  EXPECT_TRUE(scr->Fixation());
  EXPECT_EQ(scr->GetPitch(), 0.1);
  EXPECT_TRUE(DeskMessages().empty());

  EXPECT_FALSE(J("s1")->Verify());  // not a length
  EXPECT_FALSE(J("s2")->Verify());  // empty
  EXPECT_TRUE(J("s3")->Verify());
  ASSERT_TRUE(J("s3")->Build());
  EXPECT_FALSE(J("s3")->Fixation());  // zero
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 0, {FullName(J("s1"))}},
                                                    {5500, 6, {FullName(J("s2"))}},
                                                    {1000, 24, {FullName(J("s3"))}}}));
}

// A rigid link built while the bodies are apart holds that relative pose.
TEST_F(JointProject, RigidLinkHoldsThePoseOfItsBuild) {
  ASSERT_EQ(Read(kJoints), 0);
  auto* b1 = dynamic_cast<body*>(Find("b1"));
  auto* b2 = dynamic_cast<body*>(Find("b2"));
  *b1->GetTrans() = trans(vector3(1, 2, 3), REPundo(0.1, 0.2, 0.3));
  *b2->GetTrans() = trans(vector3(-2, 0, 1), REPundo(-0.5, 0.4, 1.0));
  auto link = std::make_unique<mvkRigidLink>(b1, b2);
  EXPECT_EQ(link->GetPrimitives().GetCount(), 0);
  ASSERT_TRUE(link->Build());
  EXPECT_TRUE(link->IsEnabled());
  EXPECT_EQ(link->GetNodeObject(0)->GetContainer(), b1);
  EXPECT_EQ(link->GetNodeObject(1)->GetContainer(), b2);

  IAtom atoms[2];
  const trans placed[2] = {*b1->GetTrans(), *b2->GetTrans()};
  for (int k = 0; k < 2; ++k) {
    atoms[k].SetMass(1.0, {1.0, 1.0, 1.0});
    atoms[k].SetPosition(placed[k]);
    link->Node(k).atom = &atoms[k];
    trans at;
    link->SetNodeTrans(k, link->GetAttachTrans(at, k));
    ExpectVec(at.origin, {0, 0, 0}, 1e-14);
    ExpectMat(at.rotation, matrix::Identity(), 1e-14);
  }
  // Both bodies moved by one rigid motion with one velocity field: every error stays 0.
  const trans motion(vector3(0.3, -1, 2), REPundo(0.7, -0.2, 0.4));
  const vector3 v(0.5, 0.1, -0.2), w(0.3, -0.4, 0.9);
  for (int k = 0; k < 2; ++k) {
    atoms[k].SetPosition(motion * placed[k]);
    const vector3 x = atoms[k].GetOrigin();
    atoms[k].SetVelocity(v + VvV(w, x), VxM(w, atoms[k].GetRotation()));
  }
  link->ResetState();
  ASSERT_TRUE(link->UpdatePositionErrors());
  ASSERT_TRUE(link->UpdateJacobian());
  ASSERT_TRUE(link->UpdateVelocityErrors());
  for (int r = 0; r < 6; ++r) {
    EXPECT_NEAR(link->posErrors.v[r], 0.0, 1e-12) << r;
    EXPECT_NEAR(link->velErrors.v[r], 0.0, 1e-12) << r;
  }
  atoms[1].SetPosition(trans(vector3(0, 0, 0.1)) * motion * placed[1]);
  link->ResetState();
  ASSERT_TRUE(link->UpdatePositionErrors());
  EXPECT_NEAR(std::fabs(link->posErrors.v[2]), 0.1, 1e-12);
  link.reset();
}

TEST_F(JointProject, GearRatioChecks) {
  ASSERT_EQ(Read(kJoints + "joint g1=reduction( b1, b2, b3, p, az, q, ay, 1 );\n"), 0);
  auto* ratio = dynamic_cast<mvkScalar*>(J("g1")->GetParam(7));
  ASSERT_NE(ratio, nullptr);
  ratio->SetNumber(0.0);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(J("g1")->Build());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1000, 24, {FullName(J("g1"))}}}));
}

TEST_F(JointProject, EveryKindRoundTripsThroughTheProgramsFiles) {
  WriteFile(dir / "joints.vlr", kJoints + "list cand=list( b3, b4 );\n"
                                          "joint rg=rigid( list( b1, b2, b4 ) );\n"
                                          "joint r2=rigid2( b2, cand );\n");
  const std::vector<std::string> rigid{"rg", "r2"};
  for (const char* ext : {".vlr", ".vbp", ".vpp"}) {
    SCOPED_TRACE(ext);
    NewRootProject();
    ASSERT_TRUE(velto::files::ReadProjectFile(prj.get(), Path("joints.vlr")));
    const auto before = BuildAndSnapshot(rigid);
    ASSERT_EQ(before.size(), 18u);
    EXPECT_EQ(before.at("rg").size(), 1 + 24 + 3u);
    EXPECT_EQ(before.at("rot").size(), 1 + 24 + 2 + 2u);
    EXPECT_EQ(before.at("dif").size(), 1 + 24 + 5 + 4u);
    ASSERT_TRUE(Save(std::string("first") + ext));

    NewRootProject();
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(velto::files::ReadProjectFile(prj.get(), Path(std::string("first") + ext)));
    EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
    const auto after = BuildAndSnapshot(rigid);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, values] : before) {
      ASSERT_EQ(after.count(name), 1u) << name;
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(after.at(name)[i], values[i], 1e-15) << name << " " << i;
    }
    double h = 0.0;
    ASSERT_TRUE(J("scr")->Fixation());
    h = dynamic_cast<ScrewJoint*>(J("scr"))->GetPitch();
    EXPECT_EQ(h, 0.1);
    ASSERT_TRUE(Save(std::string("second") + ext));
    EXPECT_EQ(ReadFile(dir / (std::string("second") + ext)), ReadFile(dir / (std::string("first") + ext)));
  }
}

TEST_F(JointProject, WheelGearNodesAndChecks) {
  ASSERT_EQ(Read(kJoints + "point c0=point( 0 [m], 0 [m], 0 [m] );\n"
                           "point c1=point( 2 [m], 0 [m], 0 [m] );\n"
                           "vector a1=vector( 1 [m], 0.9 [m], 0 [m] );\n"
                           "vector a2=vector( 1 [m], 1.1 [m], 0 [m] );\n"
                           "joint s1=screw( b1, b2, p, az, 1 [kg] );\n"
                           "joint w1=wheelGear( b1, c0, az, b2, c1, az, 2 );\n"
                           "joint w2=wheelGear( b1, c0, az, b2, c1, az, 2 );\n"
                           "joint w3=wheelGear( b1, c0, az, b2, c1, az, 2 );\n"
                           "joint w4=wheelGear( b1, c0, az, b2, c1, az, 2 );\n"
                           "joint w5=wheelGear( b1, c0, az, b2, c1, az, 2 );\n"),
            0);
  // Both axes within 45° of the centre line; only one; coinciding centres; a ratio with a unit; zero.
  J("w1")->SetParameter(2, Find("a1"), false);
  J("w1")->SetParameter(5, Find("a1"), false);
  J("w2")->SetParameter(2, Find("a1"), false);
  J("w2")->SetParameter(5, Find("a2"), false);
  J("w4")->SetParameter(6, J("s1")->GetParameterRaw(4), false);
  dynamic_cast<mvkScalar*>(J("w5")->GetParam(6))->SetNumber(0.0);
  auto* wg = dynamic_cast<RackWheelJoint*>(J("wg"));
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(wg->Build());
  // Node i at centre i, x along the wheel axis, y towards the centre line (p → q).
  const trans n0 = wg->GetNodeObject(0)->GetWorldTrans(), n1 = wg->GetNodeObject(1)->GetWorldTrans();
  ExpectVec(n0.origin, {1, 2, 0.5}, 1e-15);
  ExpectVec(n1.origin, {-1, 0, 3}, 1e-15);
  for (const trans& n : {n0, n1}) {
    ExpectVec(n.rotation.GetCol(0), {0, 0, 1}, 1e-15);
    EXPECT_NEAR(n.rotation.GetCol(1).x, -std::sqrt(0.5), 1e-15);
  }
  EXPECT_EQ(wg->GetCentreLine()->GetContainer(), wg->GetContainer());
  ASSERT_TRUE(wg->Fixation());
  EXPECT_EQ(wg->GetRatio(), 2.0);
  EXPECT_TRUE(DeskMessages().empty());

  EXPECT_FALSE(J("w1")->Build());
  EXPECT_TRUE(J("w2")->Build());
  EXPECT_FALSE(J("w4")->Build());
  EXPECT_FALSE(J("w5")->Build());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1000, 3, {FullName(J("w1"))}},
                                                    {5500, 7, {FullName(J("w4"))}},
                                                    {1000, 24, {FullName(J("w5"))}}}));
  // Coinciding centres: the centre line cannot be built (its own message), and the joint is refused by
  // name.
  J("w3")->SetParameter(4, Find("c0"), false);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(J("w3")->Build());
  ASSERT_FALSE(DeskMessages().empty());
  EXPECT_EQ(DeskMessages().back(), (DeskEntry{1000, 3, {FullName(J("w3"))}}));
}

TEST_F(JointProject, RigidJointGluesTheBodiesOfItsList) {
  ASSERT_EQ(Read(kJoints + "list one=list( b3 );\n"
                           "joint rg=rigid( list( b1, b2 ) );\n"
                           "joint r1=rigid( list( b3, b4 ) );\n"
                           "joint r3=rigid( list( b1, b2, b3 ) );\n"),
            0);
  J("r1")->SetParameter(0, Find("one"), false);
  auto* rg = dynamic_cast<RigidJoint*>(J("rg"));
  ASSERT_NE(rg, nullptr);
  EXPECT_EQ(rg->GetParameterCount(), 4);
  EXPECT_EQ(rg->NodeCount(), 0);
  EXPECT_EQ(rg->RowCount(), 0);
  ASSERT_TRUE(rg->Build());
  ASSERT_EQ(rg->GetBodyCount(), 2);
  mvkPassport* nodes[2];
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rg->GetBody(i), Find(i == 0 ? "b1" : "b2"));
    nodes[i] = rg->GetNodeObject(i);
    ASSERT_NE(nodes[i], nullptr);
    EXPECT_EQ(nodes[i]->GetContainer(), rg->GetBody(i));
    EXPECT_EQ(nodes[i]->GetOwner(), rg);
    EXPECT_TRUE(nodes[i]->IsInProject());
    EXPECT_EQ(nodes[i]->GetParameterRaw(0), AsBody(rg->GetBody(i))->GetInternalNode());
  }
  // A rebuild after the list changed removes the old nodes first.
  const int count = static_cast<int>(velto::model::detail::Items(*prj).size());
  rg->SetParameter(0, J("r3")->GetParameterRaw(0), false);
  ASSERT_TRUE(rg->Build());
  EXPECT_EQ(rg->GetBodyCount(), 3);
  EXPECT_EQ(rg->GetBody(2), Find("b3"));
  EXPECT_EQ(static_cast<int>(velto::model::detail::Items(*prj).size()), count + 1);

  // Always active; "work" off switches it off; Fixation only reads the state.
  rg->SetActive(false);
  EXPECT_TRUE(rg->IsElementActive());
  EXPECT_TRUE(rg->Fixation());
  EXPECT_TRUE(rg->IsEnabled());

  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(J("r1")->Build());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1000, 43, {FullName(J("r1"))}}}));

  // "work" off: the joint is switched off (the model leaves its bodies free).
  ASSERT_EQ(Read("joint rw=rigid( list( b1, b2 ), work = off: );\n"), 0);
  EXPECT_TRUE(J("rw")->Fixation());
  EXPECT_FALSE(J("rw")->IsEnabled());
  EXPECT_TRUE(J("rw")->IsElementActive());
}

TEST_F(JointProject, RigidJoint2FixesToTheNearestBody) {
  // Base points: d1 at 0, d2 at 5, d3 and d4 at 1 (d3 the first of the equally near).
  ASSERT_EQ(Read(kJoints + "point x0=point( 0 [m], 0 [m], 0 [m] );\n"
                           "point x1=point( 1 [m], 0 [m], 0 [m] );\n"
                           "point x5=point( 5 [m], 0 [m], 0 [m] );\n"
                           "body d1=body( bodyGC = x0 );\n"
                           "body d2=body( bodyGC = x5 );\n"
                           "body d3=body( bodyGC = x1 );\n"
                           "body d4=body( bodyGC = x1 );\n"
                           "list near=list( d2, d3, d4 );\n"
                           "list self=list( d1, d2 );\n"
                           "list none=list( p );\n"
                           "joint r2=rigid2( d1, near );\n"
                           "joint rs=rigid2( d1, near );\n"
                           "joint rn=rigid2( d1, near );\n"),
            0);
  J("rs")->SetParameter(1, Find("self"), false);
  J("rn")->SetParameter(1, Find("none"), false);
  auto* r2 = dynamic_cast<RigidJoint2*>(J("r2"));
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->GetParameterCount(), 5);
  ASSERT_TRUE(r2->Build());
  EXPECT_TRUE(r2->ConnectsBodies());
  EXPECT_EQ(r2->GetBodyCount(), 2);
  EXPECT_EQ(r2->GetBody(0), Find("d1"));
  EXPECT_EQ(r2->GetBody(1), Find("d3"));
  EXPECT_EQ(r2->GetNodeObject(0)->GetContainer(), Find("d1"));
  EXPECT_EQ(r2->GetNodeObject(1)->GetContainer(), Find("d3"));
  EXPECT_EQ(r2->GetNodeObject(1)->GetParameterRaw(0), AsBody(Find("d3"))->GetInternalNode());

  // Now d4 lies nearer: the same node moves to it.
  mvkPassport* node = r2->GetNodeObject(1);
  Find("d4")->SetParameter(0, Find("x0"), false);
  ASSERT_TRUE(Find("d4")->Build());
  ASSERT_TRUE(r2->Build());
  EXPECT_EQ(r2->GetBody(1), Find("d4"));
  EXPECT_EQ(r2->GetNodeObject(1), node);
  EXPECT_EQ(node->GetContainer(), Find("d4"));
  EXPECT_EQ(node->GetParameterRaw(0), AsBody(Find("d4"))->GetInternalNode());

  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(J("rs")->Build());  // b1 itself is nearest
  EXPECT_FALSE(J("rn")->Build());  // not a body
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{1000, 45, {FullName(J("rs"))}}, {1000, 44, {FullName(J("rn"))}}}));

  // An empty list connects nothing.
  const int count = static_cast<int>(velto::model::detail::Items(*prj).size());
  auto empty = std::make_unique<mvkList>();
  r2->SetParameter(1, empty.get(), false);
  ASSERT_TRUE(r2->Build());
  EXPECT_FALSE(r2->ConnectsBodies());
  EXPECT_EQ(r2->GetBody(0), nullptr);
  EXPECT_EQ(static_cast<int>(velto::model::detail::Items(*prj).size()), count - 2);
  r2->SetParameter(1, nullptr, false);
}

// The state record of the journal frames, for every kind in each of its three states (working, frozen, out
// of the computation): written by one joint and read by the same joint of a fresh project, which then
// writes the very same bytes and takes the same state.
TEST_F(JointProject, StateRecordsOfEveryKindRoundTripBitExact) {
  const std::string text = kJoints + "list cand=list( b2, b3 );\n"
                                     "joint rg=rigid( list( b1, b2 ) );\n"
                                     "joint r2=rigid2( b1, cand );\n";
  std::vector<std::string> names(std::begin(kJointNames), std::end(kJointNames));
  names.insert(names.end(), {"rg", "r2"});
  struct Record {
    std::vector<unsigned char> bytes;
    bool enabled, active;
  };
  std::map<std::string, Record> records;

  ASSERT_EQ(Read(text), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    joint* j = J(names[i].c_str());
    ASSERT_NE(j, nullptr) << names[i];
    ASSERT_TRUE(j->Build()) << names[i];
    j->SetupState();
    for (int k = 0; k < j->NodeCount(); ++k) {
      ConstraintNode& n = j->Node(k);
      const double a = 0.1 * (k + 1) + 0.01 * static_cast<double>(i);
      n.local = trans(vector3(a, -2 * a, 3 * a), REPundo(a, -0.5 * a, 0.25));
      n.worldPoint = vector3(1 + a, 2 - a, a / 3);
      n.appliedForce = strength({a, 2 * a, 3 * a}, {-a, -2 * a, -3 * a});
      n.reaction = strength({a / 7, 1e-300, -a}, {a * 1e10, 0.5, -0.0});
      n.switchForce = strength({std::sqrt(a), 0, 1}, {0, 1, std::cbrt(a)});
    }
    if (i % 3 == 1) j->SetActive(false);
    if (i % 3 == 2) j->kvcFlags &= ~KVC_ENABLED;
    MemStream frame;
    ASSERT_TRUE(j->Write(frame)) << names[i];
    records[names[i]] = {std::vector<unsigned char>(frame.GetData(), frame.GetData() + frame.GetLength()),
                         j->IsEnabled(), j->IsElementActive()};
    EXPECT_EQ(frame.GetLength(), j->IsEnabled() && j->IsElementActive() ? 4 + 4 + 264 * j->NodeCount() + 4 : 4)
        << names[i];
  }

  NewRootProject();
  ASSERT_EQ(Read(text), 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    joint* j = J(name.c_str());
    ASSERT_TRUE(j->Build());
    j->SetupState();
    const Record& r = records[name];
    MemStream in;
    ASSERT_EQ(in.Write(r.bytes.data(), 1, static_cast<int>(r.bytes.size())), r.bytes.size());
    ASSERT_TRUE(in.SetPos(FilePos(0)));
    ASSERT_TRUE(j->Read(in));
    EXPECT_EQ(j->IsEnabled(), r.enabled);
    EXPECT_EQ(j->IsElementActive(), r.active);
    MemStream out;
    ASSERT_TRUE(j->Write(out));
    EXPECT_EQ(std::vector<unsigned char>(out.GetData(), out.GetData() + out.GetLength()), r.bytes);
  }
  // A cut record fails to read.
  const Record& r = records["rot"];
  MemStream cut;
  cut.Write(r.bytes.data(), 1, static_cast<int>(r.bytes.size()) - 3);
  ASSERT_TRUE(cut.SetPos(FilePos(0)));
  EXPECT_FALSE(J("rot")->Read(cut));
}

}  // namespace
}  // namespace velto::test
