// The research protocol of the geometric elements (fixed in the body's frame from Fixation to Reset),
// the desk messages and program errors of their checks, and reference loops.
#include "model/Values.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace velto::test {
namespace {

constexpr double kPiProtocol = 3.141592653589793;

matrix RotZ(double a) { return matrix::FromRows(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1); }

// Sets the number of the value at position i of obj (a value given in the text).
void SetNumberAt(mvkPassport* obj, int i, double x) {
  auto* value = dynamic_cast<mvkScalar*>(obj->GetParam(i));
  ASSERT_NE(value, nullptr);
  value->SetNumber(x);
}

const std::string kBody =
    "body b=body(  );\n"
    "point o=point( 1 [m], 0 [m], 0 [m] );\n"
    "node n=node( o, 0 [rad], 0 [rad], 1.5707963267948966 [rad] );\n"
    "point q=pointN( n, 1 [m], 0 [m], 0 [m] );\n"
    "vector v=vectorX( n );\n"
    "point free=point( 0 [m], 0 [m], 7 [m] );\n"
    "body b < ( o, n, q, v );\n";

TEST_F(GeometryTest, FixedNodesStayInTheBodyFrameUntilReset) {
  ASSERT_EQ(Read(kBody), 0);
  auto* b = dynamic_cast<body*>(Find("b"));
  ASSERT_NE(b, nullptr);
  mvkNode* n = N("n");
  EXPECT_EQ(n->GetContainer(), b);

  Fixate();
  // The body moves: up by 5 and turned +90° about Z.
  *b->GetTrans() = trans(vector3(0, 0, 5), RotZ(kPiProtocol / 2));
  const trans placed = n->GetTrans();
  ExpectVec(placed.origin, {1, 0, 0}, 1e-15);
  ExpectMat(placed.rotation, RotZ(kPiProtocol / 2), 1e-15);
  ExpectVec(n->GetAlfa(), {1, 0, 0}, 1e-15);
  ExpectVec(n->GetWorldOrigin(), {0, 1, 5}, 1e-15);
  ExpectMat(n->GetWorldMatrix(), RotZ(kPiProtocol), 1e-15);
  ExpectVec(P("q")->gPoint3(), {-1, 1, 5}, 1e-15);
  ExpectVec(P("q")->GetVector3(), {1, 1, 0}, 1e-15);
  ExpectVec(V("v")->gVector3(), {-1, 0, 0}, 1e-15);

  // Editing the definition during the research moves nothing in the body; a free point follows it.
  SetNumberAt(Find("o"), 0, 3.0);
  SetNumberAt(Find("n"), 3, 0.0);
  SetNumberAt(Find("free"), 2, 8.0);
  ExpectVec(n->GetTrans().origin, {1, 0, 0}, 1e-15);
  ExpectVec(P("q")->gPoint3(), {-1, 1, 5}, 1e-15);
  ExpectVec(P("free")->gPoint3(), {0, 0, 8}, 0.0);
  *b->GetTrans() = trans(vector3(1, 1, 1));
  ExpectVec(P("q")->gPoint3(), {2, 2, 1}, 1e-15);
  ExpectVec(n->GetWorldOrigin(), {2, 1, 1}, 1e-15);

  // Back to editing: everything recomputes from the edited definition.
  GearUndo();
  ExpectVec(n->GetWorldOrigin(), {3, 0, 0}, 0.0);
  ExpectMat(n->GetWorldMatrix(), matrix::Identity(), 0.0);
  ExpectVec(P("q")->gPoint3(), {4, 0, 0}, 1e-15);
  ExpectVec(V("v")->gVector3(), {1, 0, 0}, 1e-15);
  EXPECT_EQ(ProgError([&] { n->GetTrans(); }), "Вызов функции GetTrans() для узла не входящего в звено");
}

TEST_F(GeometryTest, NodesInASubAssemblyOfABodyAreFixedInTheBodyFrame) {
  ASSERT_EQ(Read(kBody + "point so=point( 0 [m], 0 [m], 2 [m] );\nnode sn=nodePoint( so );\n"
                         "assembly sub=assembly( \"\", sn );\n"
                         "point k=point( 1 [m], 0 [m], 0 [m] );\nnode kn=nodePoint( k );\nbody b < ( kn );\n"),
            0);
  auto* sub = dynamic_cast<assembly*>(Find("sub"));
  ASSERT_NE(sub, nullptr);
  mvkNode* kn = N("kn");
  mvkPassport* k = Find("k");
  sub->SetChild(k, true);
  sub->SetChild(kn, true);
  EXPECT_EQ(kn->GetContainer(), Find("b"));
  ExpectVec(kn->GetLocalOrigin(), {1, 0, 0}, 0.0);
  ExpectVec(kn->GetWorldOrigin(), {1, 0, 2}, 0.0);
  Fixate();
  // In the body's frame, not in the sub-assembly's.
  ExpectVec(kn->GetTrans().origin, {1, 0, 2}, 0.0);
  *dynamic_cast<body*>(Find("b"))->GetTrans() = trans(vector3(0, 5, 0));
  ExpectVec(kn->GetWorldOrigin(), {1, 5, 2}, 0.0);
  GearUndo();
}

TEST_F(GeometryTest, ConstantNodesReturnToTheirPlacementAfterAResearch) {
  ASSERT_EQ(Read("body b=body(  );\n"), 0);
  auto* c = new mvkNodeConst(false, true);
  EXPECT_EQ(c->GetPrimitives().GetCount(), 0);
  EXPECT_TRUE(c->GetConstFlag());
  prj->Insert(c);
  root->SetChild(c, false);
  Find("b")->RegisterWorker(c);
  c->SetConstPlacement(trans(vector3(0, 2, 0), RotZ(kPiProtocol / 2)));
  ASSERT_TRUE(c->Build());
  ExpectVec(c->GetWorldOrigin(), {0, 2, 0}, 0.0);
  Fixate();
  ExpectVec(c->GetTrans().origin, {0, 2, 0}, 0.0);
  // An owner re-places it during the run.
  c->SetConstPlacement(trans(vector3(9, 9, 9)));
  GearUndo();
  ExpectVec(c->GetLocalOrigin(), {0, 2, 0}, 0.0);
  ExpectMat(c->GetLocalMatrix(), RotZ(kPiProtocol / 2), 0.0);
}

TEST_F(GeometryTest, VectorsOnABodyUseTheirCacheOnlyInTheResearchState) {
  ASSERT_EQ(Read(kBody), 0);
  mvkVector* v = V("v");
  Fixate();
  EXPECT_TRUE(v->IsCached());
  prj->SetFixed(false);
  // Cached outside the research state: a fresh value, the stored one untouched.
  SetNumberAt(Find("n"), 3, 0.0);
  ExpectVec(v->lVector3(), {1, 0, 0}, 1e-15);
  ExpectVec(v->GetStoredDirection(), {0, 1, 0}, 1e-15);
  prj->SetFixed(true);
  ExpectVec(v->lVector3(), {0, 1, 0}, 1e-15);
  EXPECT_FALSE(v->IsVariable());
  GearUndo();
  EXPECT_FALSE(v->IsCached());
}

TEST_F(GeometryTest, FixedNodesAnswerTheRunThreadAndTheInterfaceAtOnce) {
  ASSERT_EQ(Read(kBody), 0);
  Fixate();
  *dynamic_cast<body*>(Find("b"))->GetTrans() = trans(vector3(0, 0, 5), RotZ(kPiProtocol / 2));
  mvkNode* n = N("n");
  mvkPoint* q = P("q");
  std::atomic<int> wrong{0};
  auto ask = [&] {
    for (int i = 0; i < 2000; ++i) {
      if (!IsEqual(n->GetWorldOrigin(), {0, 1, 5}, 1e-15)) ++wrong;
      if (!IsEqual(q->gPoint3(), {-1, 1, 5}, 1e-15)) ++wrong;
      if (!IsEqual(n->GetTrans().origin, {1, 0, 0}, 0.0)) ++wrong;
    }
  };
  std::thread run(ask);
  ask();
  run.join();
  EXPECT_EQ(wrong.load(), 0);
  GearUndo();
}

TEST_F(GeometryTest, NodesWithOneAxisAlongAVector) {
  ASSERT_EQ(Read("point p=point( 1 [m], 2 [m], 3 [m] );\nvector d=vector( 0 [m], 2 [m], 0 [m] );\n"
                 "vector x=vector( 1 [m], 0 [m], 0 [m] );\n"),
            0);
  const struct {
    mvkNode* node;
    int axis;
  } cases[] = {{new mvkNodePVx(), 0}, {new mvkNodePVy(), 1}, {new mvkNodePVz(), 2}};
  for (const auto& c : cases) {
    prj->Insert(c.node);
    root->SetChild(c.node, false);
    c.node->SetParameter(0, Find("p"), false);
    for (mvkPassport* along : {Find("d"), Find("x")}) {
      c.node->SetParameter(1, along, false);
      ASSERT_TRUE(c.node->Build());
      const matrix m = c.node->GetWorldMatrix();
      ExpectRotation(m, 1e-15, std::to_string(c.axis));
      ExpectVec(m.GetCol(c.axis), AsVector(along)->gVector3(), 1e-15);
      ExpectVec(c.node->GetWorldOrigin(), {1, 2, 3}, 0.0);
      ExpectMat(c.node->GetLocalMatrix(), m, 0.0);
    }
  }
}

TEST_F(GeometryTest, NodesOnAPrivatePointDragWithIt) {
  ASSERT_EQ(Read("point shared=point( 0 [m], 0 [m], 0 [m] );\nnode s=nodePoint( shared );\n"
                 "node m=nodePoint( point( 1 [m], 0 [m], 0 [m] ) );\n"),
            0);
  EXPECT_FALSE(N("s")->IsMovable()) << "a named point is not the node's own";
  mvkNode* m = N("m");
  ASSERT_TRUE(m->IsMovable());
  saList<mvkPassport> list;
  std::vector<mvkValue*> values;
  for (double x : {2.0, 3.0, 4.0, 1.0, 1.0, 0.0}) {
    auto* v = new mvkValue();
    v->SetNumber(x);
    prj->Insert(v);
    list.Add(v);
  }
  ASSERT_TRUE(m->Travel(list));
  ExpectVec(m->GetWorldOrigin(), {2, 3, 4}, 0.0);
}

// ===== Errors =====

TEST_F(GeometryTest, BadProjectsGiveTheDeskMessagesOfTheChecks) {
  const std::string base =
      "point p=point( 1 [m], 2 [m], 3 [m] );\n"
      "point o=point( 0 [m], 0 [m], 0 [m] );\n"
      "node n=nodePoint( o );\n"
      "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
      "vector ez=vector( 0 [m], 0 [m], 1 [m] );\n";
  const struct {
    const char* text;
    int group, number;
    const char* argument = "e";
  } cases[] = {
      {"point e=point( 1 [kg], 0 [m], 0 [m] );", 5500, 0},
      {"point e=pointCyl( 1 [m], 1 [m], 0 [m] );", 5500, 1},
      {"point e=pointCyl( 1 [rad], 1 [s], 0 [m] );", 5500, 0},
      // Both angles are tested before the length.
      {"point e=pointSph( 1 [rad], 1 [m], 1 [kg] );", 5500, 1},
      {"point e=pointN( n, 0 [m], 0 [m], 1 [kg] );", 5500, 0},
      {"point e=pointNCyl( n, 1 [m], 0 [m], 0 [m] );", 5500, 1},
      {"point e=pointNSph( n, 0 [rad], 1 [m], 0 [m] );", 5500, 1},
      {"vector e=vector( 0 [m], 0 [m], 0 [m] );", 200, 0},
      {"vector e=vector( 1 [kg], 0 [m], 0 [m] );", 5500, 0},
      {"vector e=vectorPP( p, p );", 200, 0},
      {"vector e=vectorToPlane( ez, ez );", 200, 0},
      {"vector e=rotate( ex, ez, 1 [m] );", 5500, 1},
      {"vector e=vectorN( n, 0 [m], 0 [m], 0 [m] );", 200, 0},
      {"vector e=vectorN( n, 1 [m], 0 [kg], 0 [m] );", 5500, 0},
      // The checks of a node's orientation name the orientation (an anonymous member of the node); the
      // angles of "nodePNFi" are checked by a temporary orientation placed on the reference node.
      {"node e=nodeXY( p, ex, ex );", 300, 0, "e.[*]"},
      {"node e=nodeZY( p, ez, ez );", 300, 0, "e.[*]"},
      {"node e=node( o, 1 [m], 0 [rad], 0 [rad] );", 5500, 1, "e.[*]"},
      {"node e=nodePNFi( p, n, 0 [rad], 1 [m], 0 [rad] );", 5500, 1, "n.[*]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewProject();
    ASSERT_EQ(Read(base), 0);
    GetInfoDesk()->SetTop(0);
    EXPECT_NE(Read(c.text), 0);
    const std::vector<DeskEntry> desk = DeskMessages();
    ASSERT_FALSE(desk.empty());
    EXPECT_EQ(desk[0], (DeskEntry{c.group, c.number, {c.argument}}));
  }
  // An exception while a vector verifies: (200, 1) after the failing source's own (200, 0).
  NewProject();
  ASSERT_EQ(Read(base + "vector w=vector( 1 [m], 0 [m], 0 [m] );\nvector e=vectorVXV( w, ez );\n"), 0);
  SetNumberAt(Find("w"), 0, 0.0);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(Find("e")->Verify());
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{200, 0, {"w"}}, {200, 1, {"e"}}}));
}

TEST_F(GeometryTest, ProgramErrorsNameTheOperation) {
  ASSERT_EQ(Read(kBody + "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"), 0);
  mvkPoint* free = P("free");
  EXPECT_EQ(ProgError([&] { free->GetVector3(); }), "Вызов функции GetVector3 для точки которая не входит в звено");
  mvkPoint* o = P("o");
  EXPECT_EQ(ProgError([&] { N("n")->GetAlfa(); }), "Вызов функции GetAlfa() для узла не входящего в звено");
  EXPECT_EQ(ProgError([&] { N("n")->GetLambda(); }), "Вызов функции GetLambda() для узла не входящего в звено");
  Fixate();
  EXPECT_EQ(ProgError([&] { o->Fixation(); }), "point.Fixation():вызов функции в состоянии механизм запрещен");
  EXPECT_EQ(ProgError([&] { N("n")->Fixation(); }), "node.Fixation():вызов функции в состоянии механизм запрещен");
  EXPECT_EQ(ProgError([&] { V("v")->Fixation(); }), "vector.Fixation():вызов функции в состоянии механизм запрещен");
  GearUndo();

  // A vector whose components became zero cannot answer a direction.
  SetNumberAt(Find("ex"), 0, 0.0);
  EXPECT_EQ(ProgError([&] { V("ex")->lVector3(); }), "mvkVector::lVector3 ");
  EXPECT_EQ(ProgError([&] { V("ex")->gVector3(); }), "mvkVector::gVector3");
  SetNumberAt(Find("ex"), 0, 1.0);

  // Axes from parallel vectors are refused, never answered as a degenerate frame.
  const struct {
    int subKind;
    const char* text;
  } kinds[] = {{49, "mvkOrientXY::параллельные вектора"}, {50, "mvkOrientXZ::параллельные вектора"},
               {51, "mvkOrientYZ::параллельные вектора"}, {52, "mvkOrientYX::параллельные вектора"},
               {53, "mvkOrientZX::параллельные вектора"}, {54, "mvkOrientZY::параллельные вектора"}};
  for (const auto& k : kinds) {
    auto* node = dynamic_cast<mvkNodeOriented*>(project::MakeObject(109, k.subKind));
    ASSERT_NE(node, nullptr);
    prj->Insert(node);
    root->SetChild(node, false);
    node->SetParameter(0, Find("o"), false);
    node->SetParameter(1, Find("ex"), false);
    node->SetParameter(2, Find("ex"), false);
    EXPECT_EQ(ProgError([&] { node->GetLocalMatrix(); }), k.text);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(node->Build());
    EXPECT_EQ(DeskMessages().at(0).group, 300);
  }
}

TEST_F(GeometryTest, ReferenceLoopsAreRefusedWithoutRecursingForever) {
  ASSERT_EQ(Read("point p=point( 1 [m], 2 [m], 3 [m] );\npoint r1=p;\npoint r2=r1;\n"
                 "vector a=vector( 1 [m], 0 [m], 0 [m] );\nvector v1=a;\nvector v2=reverse( v1 );\n"
                 "node n=nodePoint( p );\nnode m=n;\n"),
            0);
  const std::string loop = "циклическая ссылка между геометрическими объектами";
  // Points: r1 made to refer to r2, which refers to r1.
  Find("r1")->SetParameter(0, Find("r2"), false);
  EXPECT_NE(ProgError([&] { P("r2")->gPoint3(); }).find(loop), std::string::npos);
  EXPECT_NE(ProgError([&] { Find("r1")->Build(); }).find(loop), std::string::npos);
  // Vectors: v1 made to refer to v2 = reverse(v1).
  Find("v1")->SetParameter(0, Find("v2"), false);
  EXPECT_NE(ProgError([&] { V("v2")->gVector3(); }).find(loop), std::string::npos);
  // Nodes: n placed on a point of m, which stands for n.
  ASSERT_EQ(Read("point pm=pointN( m, 1 [m], 0 [m], 0 [m] );\n"), 0);
  Find("n")->SetParameter(0, Find("pm"), false);
  EXPECT_NE(ProgError([&] { N("m")->GetWorldTrans(); }).find(loop), std::string::npos);
  EXPECT_NE(ProgError([&] { Find("n")->Build(); }).find(loop), std::string::npos);
  // Nothing stays on the evaluation stack after an error.
  Find("r1")->SetParameter(0, Find("p"), false);
  ExpectVec(P("r2")->gPoint3(), {1, 2, 3}, 0.0);
}

// ===== Primitives =====

TEST_F(GeometryTest, MarkersAndArrowsAsData) {
  mvkGeomMarker marker(255, 7);
  EXPECT_EQ(marker.GetStyle(), 4);
  EXPECT_EQ(marker.GetKind(), 0);
  marker.SetPoint({1, 2, 3});
  marker.Transform(matrix::Identity());
  vector3 at;
  EXPECT_EQ(marker.PickDistance(4, 0, at), 3.0);
  ExpectVec(at, {1, 2, 3}, 0.0);
  EXPECT_EQ(marker.GetDepth(), 3.0);

  // A label keeps the colour it is made with; its style word is 0.
  mvkGeomText text(5, -5, 0x00ff8040u, 0);
  EXPECT_EQ(text.GetColor(), 0x00ff8040u);
  EXPECT_EQ(text.GetStyle(), 0);
  EXPECT_EQ(text.GetKind(), 2);

  mvkGeomArrow arrow(255, 7);
  EXPECT_EQ(arrow.GetKind(), 1);
  EXPECT_EQ(arrow.GetStyle(), 4);
  EXPECT_FALSE(arrow.IsStandardStyle());
  EXPECT_TRUE(arrow.SetStyle(2));
  arrow.SetAxis({0, 0, 0}, {2, 0, 0});
  // Once aimed, a new axis keeps the old length.
  arrow.SetAxis({0, 0, 0}, {0, 5, 0});
  ExpectVec(arrow.GetAxis(), {0, 2, 0}, 0.0);

  // Point markers follow the marker style flag; a reference shows its target's style; nodes draw a label
  // and three arrows along their axes.
  ASSERT_EQ(Read("point a=point( 1 [m], 0 [m], 0 [m], pointStyle = thickdot: );\n"
                 "point c=point( 1 [m], 0 [m], 0 [m], pointStyle = cross: );\npoint d=point( 0 [m], 0 [m], 0 [m] );\n"
                 "point r=a;\nnode n=nodePoint( a );\n"),
            0);
  EXPECT_EQ(P("d")->GetMarkerStyle(), 1);
  EXPECT_EQ(P("r")->GetMarkerStyle(), P("a")->GetMarkerStyle());
  EXPECT_EQ(P("a")->GetMarkerStyle(), 3);
  EXPECT_EQ(P("c")->GetMarkerStyle(), 2);
  mvkNode* n = N("n");
  n->UpdatePrimitives();
  ASSERT_EQ(n->GetPrimitives().GetCount(), 4);
  auto* y = dynamic_cast<mvkGeomArrow*>(n->GetPrimitives().At(2));
  ASSERT_NE(y, nullptr);
  ExpectVec(y->GetPoint(), {1, 0, 0}, 0.0);
  ExpectVec(y->GetAxis(), {0, 1, 0}, 0.0);
  P("a")->UpdatePrimitives();
  auto* label = dynamic_cast<mvkGeomText*>(P("a")->GetPrimitives().At(0));
  EXPECT_EQ(label->GetText(), "a");
}

}  // namespace
}  // namespace velto::test
