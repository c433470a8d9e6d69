// Positioning systems and relative transforms: nested assemblies and bodies in editing mode, bodies from
// the model in computation mode, the body products, checked against hand-built matrices, point mapping
// through hand-written chains, and finite differences.
#include "PassportTestSupport.h"

#include "model/LocalSystem.h"

#include <cmath>

namespace velto::test {
namespace {

// A node with a fixed local transform.
class FrameNode : public mvkPassport {
 public:
  explicit FrameNode(const trans& t) : mvkPassport(109, 1, 0, -1, nullptr, false), local(t) {}
  trans local;
};

// A local system of any type code (112 body, 105 solid, 107 line) with a model state for bodies.
class FrameSystem : public mvkLocalSystem {
 public:
  explicit FrameSystem(int type) : mvkLocalSystem(type, 1, 0, -1, nullptr, false) {}
  void Reserved70() override { ++hooks; }
  trans absolute;
  detrans velocity;
  int hooks = 0;
};

int g_nodeQueries = 0;

constexpr double kPi = 3.141592653589793;

matrix Rx(double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  return matrix::FromRows(1, 0, 0, 0, c, -s, 0, s, c);
}
matrix Rz(double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  return matrix::FromRows(c, -s, 0, s, c, 0, 0, 0, 1);
}
// Rotation by angle about the unit axis k (Rodrigues).
matrix AxisRotation(const vector3& axis, double angle) {
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double x = axis.x / n, y = axis.y / n, z = axis.z / n;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  return matrix::FromRows(t * x * x + c, t * x * y - s * z, t * x * z + s * y,  //
                          t * x * y + s * z, t * y * y + c, t * y * z - s * x,  //
                          t * x * z - s * y, t * y * z + s * x, t * z * z + c);
}
matrix Skew(const vector3& w) { return matrix::FromRows(0, -w.z, w.y, w.z, 0, -w.x, -w.y, w.x, 0); }

// x ↦ R·x + o, written out.
vector3 Apply(const matrix& R, const vector3& o, const vector3& p) {
  return {R(0, 0) * p.x + R(0, 1) * p.y + R(0, 2) * p.z + o.x, R(1, 0) * p.x + R(1, 1) * p.y + R(1, 2) * p.z + o.y,
          R(2, 0) * p.x + R(2, 1) * p.y + R(2, 2) * p.z + o.z};
}

void ExpectMatrixNear(const matrix& a, const matrix& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "element " << i << "," << j;
}
void ExpectVectorNear(const vector3& a, const vector3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class RelativeTransformsTest : public PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    g_nodeQueries = 0;
    auto& access = velto::model::GetFrameAccess();
    access.nodeLocalTrans = [](mvkPassport* n) {
      ++g_nodeQueries;
      auto* f = dynamic_cast<FrameNode*>(n);
      return f ? f->local : trans();
    };
    access.bodyTrans = [](mvkPassport* b) {
      auto* f = dynamic_cast<FrameSystem*>(b);
      return f ? f->absolute : trans();
    };
    access.bodyVelocity = [](mvkPassport* b) {
      auto* f = dynamic_cast<FrameSystem*>(b);
      return f ? f->velocity : detrans();
    };
  }
  void TearDown() override {
    velto::model::GetFrameAccess() = {};
    SetReferenceObject(nullptr);
    prj->SetFixed(false);
    PassportTest::TearDown();
  }

  FrameNode* Node(mvkPassport* owner, const matrix& R, const vector3& o) {
    return Make<FrameNode>(owner, nullptr, trans(R, o));
  }
  assembly* SubAssembly(mvkPassport* owner, FrameNode* node) {
    auto* a = new assembly(2, 3);
    Place(a, owner, nullptr);
    a->SetParameter(1, node, false);
    return a;
  }
  FrameSystem* System(int type, mvkPassport* owner, FrameNode* node) {
    auto* s = Make<FrameSystem>(owner, nullptr, type);
    s->SetDefiningNode(node);
    return s;
  }
};

// An assembly A at (0,2,0) turned 90° about z, a body B in A with its node at (1,0,0).
TEST_F(RelativeTransformsTest, BodyInRotatedAssemblyAgainstHandComputation) {
  assembly* a = SubAssembly(root, Node(root, Rz(90), {0, 2, 0}));
  FrameSystem* b = System(112, a, Node(a, matrix::Identity(), {1, 0, 0}));

  EXPECT_EQ(AddrSystem(b), a);
  EXPECT_EQ(AddrSystem(a), root);
  EXPECT_EQ(AddrSystem(root), nullptr);

  const trans t = GetRelativeTrans(nullptr, b);
  ExpectVectorNear(t.origin, {0, 3, 0}, 1e-12);
  ExpectMatrixNear(t.rotation, Rz(90), 1e-12);

  // The other way round: the global frame seen from B.
  const trans back = GetRelativeTrans(b, nullptr);
  ExpectMatrixNear(back.rotation, Rz(-90), 1e-12);
  ExpectVectorNear(back.origin, {-3, 0, 0}, 1e-12);  // Rz(-90)·(0,-3,0)

  // B seen from A is its node's placement alone.
  const trans inA = GetRelativeTrans(a, b);
  ExpectVectorNear(inA.origin, {1, 0, 0}, 1e-12);
  EXPECT_TRUE(inA.rotation.IsIdentity(1e-12));
}

TEST_F(RelativeTransformsTest, GlobalPlacementIncludesTheRootsNode) {
  // The root's defining node has no owner, so it is read in the root's own frame.
  auto* rootNode = new FrameNode(trans(Rx(90), vector3(10, 0, 0)));
  prj->Add(rootNode);
  root->SetParameter(1, rootNode, false);
  assembly* a = SubAssembly(root, Node(root, Rz(90), {0, 2, 0}));
  FrameSystem* b = System(112, a, Node(a, matrix::Identity(), {1, 0, 0}));

  // Rx90·Rz90 by columns: e1 → e3, e2 → −e1, e3 → −e2; origin Rx90·(0,3,0) + (10,0,0).
  const trans t = GetRelativeTrans(nullptr, b);
  ExpectMatrixNear(t.rotation, matrix(vector3(0, 0, 1), vector3(-1, 0, 0), vector3(0, -1, 0)), 1e-12);
  ExpectVectorNear(t.origin, {10, 0, 3}, 1e-12);
}

TEST_F(RelativeTransformsTest, SameFrameIsIdentityWithoutWalking) {
  assembly* a = SubAssembly(root, Node(root, Rz(30), {1, 2, 3}));
  FrameSystem* b = System(112, a, Node(a, Rx(40), {4, 5, 6}));
  mvkPassport* p1 = Obj(111, b);
  mvkPassport* p2 = Obj(111, b);

  for (mvkPassport* x : {static_cast<mvkPassport*>(nullptr), static_cast<mvkPassport*>(root),
                         static_cast<mvkPassport*>(a), static_cast<mvkPassport*>(b)}) {
    for (mvkPassport* ref : {static_cast<mvkPassport*>(nullptr), static_cast<mvkPassport*>(a)}) {
      SetReferenceObject(ref);
      trans out(Rz(17), vector3(9, 9, 9));
      CalcRelativeTrans(x, x, out);
      EXPECT_TRUE(out.IsIdentity(0.0));
    }
  }
  SetReferenceObject(nullptr);

  // Two points of one body: both are positioned by the body, the common frame is found at once and no
  // placement is evaluated.
  ASSERT_EQ(AddrSystem(p1), b);
  ASSERT_EQ(AddrSystem(p2), b);
  g_nodeQueries = 0;
  trans out(Rz(17), vector3(9, 9, 9));
  CalcRelativeTrans(AddrSystem(p1), AddrSystem(p2), out);
  EXPECT_TRUE(out.IsIdentity(0.0));
  EXPECT_EQ(g_nodeQueries, 0);
}

// Bodies in different branches: the result maps a point of B3's frame onto the same global point as
// expressed in B1's frame, each side placed by hand through its chain.
TEST_F(RelativeTransformsTest, NestedBranchesMapPointsConsistently) {
  const matrix rA = Rz(30), rB1 = Rx(-20), rC = Rx(50), rB3 = Rz(-70) * Rx(15);
  const vector3 oA(1, -2, 0.5), oB1(0.3, 0.1, -1), oC(-2, 4, 1), oB3(0.7, 0.2, 0.9);
  assembly* a = SubAssembly(root, Node(root, rA, oA));
  FrameSystem* b1 = System(112, a, Node(a, rB1, oB1));
  assembly* c = SubAssembly(a, Node(a, rC, oC));
  FrameSystem* b3 = System(112, c, Node(c, rB3, oB3));

  // A's placement cancels out: its node is never read.
  g_nodeQueries = 0;
  const trans t = GetRelativeTrans(b1, b3);
  EXPECT_EQ(g_nodeQueries, 3);  // B1, C and B3

  auto fromB1 = [&](const vector3& p) { return Apply(rA, oA, Apply(rB1, oB1, p)); };
  auto fromB3 = [&](const vector3& p) { return Apply(rA, oA, Apply(rC, oC, Apply(rB3, oB3, p))); };
  for (const vector3& p : {vector3(0, 0, 0), vector3(1, 0, 0), vector3(0, 1, 0), vector3(0.4, -2, 3)})
    ExpectVectorNear(fromB1(Apply(t.rotation, t.origin, p)), fromB3(p), 1e-12);

  // A local system whose node lives in another system: C's node lives in A, C itself in A too; a solid
  // in C placed by a node that belongs to B3 is carried through B3's frame.
  FrameNode* sNode = Node(b3, Rz(10), {0, 0, 2});
  FrameSystem* s = System(105, c, sNode);
  const trans ts = GetRelativeTrans(c, s);
  for (const vector3& p : {vector3(0, 0, 0), vector3(1, 2, 3)})
    ExpectVectorNear(Apply(ts.rotation, ts.origin, p), Apply(rB3, oB3, Apply(Rz(10), {0, 0, 2}, p)), 1e-12);
}

TEST_F(RelativeTransformsTest, ReferenceObjectStandsForNull) {
  assembly* a = SubAssembly(root, Node(root, Rz(90), {0, 2, 0}));
  FrameSystem* b = System(112, a, Node(a, matrix::Identity(), {1, 0, 0}));
  SetReferenceObject(a);
  const trans t = GetRelativeTrans(nullptr, b);
  ExpectVectorNear(t.origin, {1, 0, 0}, 1e-12);
  EXPECT_TRUE(t.rotation.IsIdentity(1e-12));
  EXPECT_TRUE(GetRelativeTrans(a, nullptr).IsIdentity(1e-12));
}

TEST_F(RelativeTransformsTest, AddrSystemOwnerlessAndNonSystemOwners) {
  const std::string noOwner = "AddrSystem:объект не имеет хозяина и не является ASSEMBLY";
  EXPECT_EQ(ProgError([] { AddrSystem(nullptr); }), noOwner);

  mvkPassport point(111, 1, 0, -1, nullptr, false);
  EXPECT_EQ(ProgError([&] { AddrSystem(&point); }), noOwner);

  assembly loose(2, 3);
  FrameNode looseNode{trans()};
  EXPECT_EQ(AddrSystem(&loose), nullptr);
  EXPECT_EQ(AddrSystem(&looseNode), nullptr);

  // Objects that are not local systems are passed over: a point of a joint of a body is in the body.
  FrameSystem* b = System(112, root, nullptr);
  mvkPassport* joint = Obj(113, b);
  mvkPassport* p = Obj(111, joint);
  EXPECT_EQ(AddrSystem(p), b);
  EXPECT_EQ(AddrSystem(joint), b);
  // A system without a defining node sits at the identity.
  EXPECT_TRUE(GetRelativeTrans(nullptr, b).IsIdentity(0.0));
}

// A node that lives inside the frame it defines ends the placement instead of recursing forever.
TEST_F(RelativeTransformsTest, NodeInsideItsOwnFrameDoesNotRecurse) {
  FrameSystem* line = System(107, root, nullptr);
  line->SetDefiningNode(Node(line, Rz(45), {1, 1, 0}));
  const trans t = GetRelativeTrans(nullptr, line);
  ExpectMatrixNear(t.rotation, Rz(45), 1e-12);
  ExpectVectorNear(t.origin, {1, 1, 0}, 1e-12);
}

TEST_F(RelativeTransformsTest, ComputationModeUsesHostsAndModelTransforms) {
  assembly* a = SubAssembly(root, Node(root, Rz(90), {0, 2, 0}));
  FrameSystem* body = System(112, a, Node(a, matrix::Identity(), {1, 0, 0}));
  body->absolute = trans(Rx(30), vector3(5, 6, 7));

  // A node owned by the root but hosted by the body, and a solid in the body placed by that node.
  FrameNode* n = Node(root, Rz(20), {0, 1, 0});
  body->RegisterWorker(n);
  FrameSystem* solid = System(105, root, n);
  body->RegisterWorker(solid);

  ASSERT_TRUE(a->Fixation());
  ASSERT_TRUE(root->Fixation());
  // Editing: owners.
  EXPECT_EQ(AddrSystem(n), root);

  prj->SetFixed(true);
  ASSERT_TRUE(IsComputationMode());
  EXPECT_EQ(AddrSystem(n), body);
  EXPECT_EQ(AddrSystem(solid), body);

  // The body answers from the model, not from its node and A's placement.
  const trans tb = GetRelativeTrans(nullptr, AddrSystem(n));
  ExpectMatrixNear(tb.rotation, Rx(30), 1e-12);
  ExpectVectorNear(tb.origin, {5, 6, 7}, 1e-12);

  const trans ts = GetRelativeTrans(nullptr, solid);
  for (const vector3& p : {vector3(0, 0, 0), vector3(1, -1, 2)})
    ExpectVectorNear(Apply(ts.rotation, ts.origin, p), Apply(Rx(30), {5, 6, 7}, Apply(Rz(20), {0, 1, 0}, p)),
                     1e-12);

  // An assembly answers the placement stored by its fixation, whatever its node says now.
  dynamic_cast<FrameNode*>(a->GetParam(1))->local = trans(Rz(0), vector3(100, 0, 0));
  const trans ta = GetRelativeTrans(nullptr, a);
  ExpectMatrixNear(ta.rotation, Rz(90), 1e-12);
  ExpectVectorNear(ta.origin, {0, 2, 0}, 1e-12);
  prj->SetFixed(false);
  ExpectVectorNear(GetRelativeTrans(nullptr, a).origin, {100, 0, 0}, 1e-12);
}

TEST_F(RelativeTransformsTest, UpdateLocalSystemsReachesEverySystemOnce) {
  FrameSystem* body = System(112, root, nullptr);
  FrameSystem* line = System(107, body, nullptr);
  Obj(111, body);
  prj->UpdateLocalSystems();
  EXPECT_EQ(body->hooks, 1);
  EXPECT_EQ(line->hooks, 1);
}

TEST_F(RelativeTransformsTest, RootFixationStoresIdentity) {
  auto* rootNode = new FrameNode(trans(Rx(90), vector3(10, 0, 0)));
  prj->Add(rootNode);
  root->SetParameter(1, rootNode, false);
  ASSERT_TRUE(root->Fixation());
  prj->SetFixed(true);
  EXPECT_TRUE(root->GetPlacement().IsIdentity(0.0));
}

// Body products: two bodies turning about fixed axes while their origins move, against the transforms
// built by hand and against central differences.
TEST_F(RelativeTransformsTest, BodyProductsAgainstFiniteDifferences) {
  FrameSystem* b1 = System(112, root, nullptr);
  FrameSystem* b2 = System(137, root, nullptr);
  const vector3 w1(0.3, -0.2, 0.5), w2(-0.4, 0.6, 0.1);
  const vector3 v1(1, 0, -2), v2(0.5, 0.5, 3);
  const matrix r10 = Rz(25) * Rx(10), r20 = Rx(-35);
  const vector3 o10(1, 2, 3), o20(-1, 0, 4);
  auto w1n = std::sqrt(0.3 * 0.3 + 0.2 * 0.2 + 0.5 * 0.5), w2n = std::sqrt(0.16 + 0.36 + 0.01);
  auto set = [&](double t) {
    b1->absolute = trans(AxisRotation(w1, w1n * t) * r10, o10 + v1 * t);
    b2->absolute = trans(AxisRotation(w2, w2n * t) * r20, o20 + v2 * t);
    b1->velocity = detrans(Skew(w1) * b1->absolute.rotation, v1);
    b2->velocity = detrans(Skew(w2) * b2->absolute.rotation, v2);
  };

  const double t0 = 0.7, h = 1e-5;
  set(t0);
  const trans rel = GetTransInFrame(b1, b2);
  for (const vector3& p : {vector3(0, 0, 0), vector3(1, 2, -1)})
    ExpectVectorNear(Apply(b1->absolute.rotation, b1->absolute.origin, Apply(rel.rotation, rel.origin, p)),
                     Apply(b2->absolute.rotation, b2->absolute.origin, p), 1e-12);
  ExpectMatrixNear(GetRotationInFrame(b1, b2), transpose(b1->absolute.rotation) * b2->absolute.rotation, 1e-14);
  const detrans d = GetDeTransInFrame(b1, b2);
  const matrix rate = GetRotationRateInFrame(b1, b2);

  set(t0 + h);
  const trans plus = GetTransInFrame(b1, b2);
  set(t0 - h);
  const trans minus = GetTransInFrame(b1, b2);
  matrix fdR = plus.rotation - minus.rotation;
  fdR *= 1 / (2 * h);
  ExpectMatrixNear(d.rotation, fdR, 1e-8);
  ExpectMatrixNear(rate, fdR, 1e-8);
  ExpectVectorNear(d.origin, (plus.origin - minus.origin) * (1 / (2 * h)), 1e-8);

  // A body with itself: identity rotation, and zero rate for a rigid rotation Ṙ = ω̃R.
  set(t0);
  EXPECT_TRUE(GetRotationInFrame(b1, b1).IsIdentity(1e-14));
  EXPECT_TRUE(GetRotationRateInFrame(b1, b1).IsNull(1e-14));
  const detrans self = GetDeTransInFrame(b1, b1);
  EXPECT_TRUE(self.rotation.IsNull(1e-14));
  EXPECT_TRUE(self.origin.IsNull(1e-14));
}

}  // namespace
}  // namespace velto::test
