// Points, nodes, vectors and orientations of every kind, built from the text form and compared with
// positions and frames computed by hand.
#include "tests/geometry/GeometryTestSupport.h"

#include <cmath>

namespace velto::test {
namespace {

constexpr double kPiKinds = 3.141592653589793;

matrix Rz(double a) { return matrix::FromRows(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1); }

// The frame and the points used by the tables: a node n at (1, 0, 0) turned +90° about Z.
const std::string kBase =
    "point o=point( 1 [m], 0 [m], 0 [m] );\n"
    "node n=node( o, 0 [rad], 0 [rad], 1.5707963267948966 [rad] );\n"
    "point p=point( 1 [m], 2 [m], 3 [m] );\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
    "vector ez=vector( 0 [m], 0 [m], 5 [m] );\n"
    "vector b=vector( 1 [m], 1 [m], 0 [m] );\n";

TEST_F(GeometryTest, PointKindsGiveHandComputedPositions) {
  ASSERT_EQ(Read(kBase +
                 "point c=pointCyl( 1.5707963267948966 [rad], 2 [m], 1 [m] );\n"
                 "point c2=pointCyl( 3.5 [rad], 2 [m], -1 [m] );\n"
                 "point s=pointSph( 0 [rad], 0 [rad], 3 [m] );\n"
                 "point s2=pointSph( 0.5 [rad], 1 [rad], 2 [m] );\n"
                 "point pn=pointN( n, 1 [m], 0 [m], 0 [m] );\n"
                 "point pnc=pointNCyl( n, 0 [rad], 2 [m], 0.5 [m] );\n"
                 "point pns=pointNSph( n, 1.5707963267948966 [rad], 1.5707963267948966 [rad], 1 [m] );\n"
                 "point r=p;\n"),
            0);
  const struct {
    const char* name;
    vector3 world;
  } cases[] = {
      {"p", {1, 2, 3}},
      {"c", {0, 2, 1}},
      {"c2", {2 * std::cos(3.5), 2 * std::sin(3.5), -1}},
      {"s", {0, 0, 3}},
      {"s2", {2 * std::sin(1.0) * std::cos(0.5), 2 * std::sin(1.0) * std::sin(0.5), 2 * std::cos(1.0)}},
      // In n's frame (1, 0, 0) lies along n's Y axis... n's X axis is world Y.
      {"pn", {1, 1, 0}},
      {"pnc", {1, 2, 0.5}},
      // (0, 1, 0) in n's frame is −X in world axes.
      {"pns", {0, 0, 0}},
      {"r", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    mvkPoint* point = P(c.name);
    ASSERT_NE(point, nullptr) << c.name;
    ExpectVec(point->gPoint3(), c.world, 1e-14, c.name);
    // Directly under world axes the local and world positions agree.
    ExpectVec(point->lPoint3(), point->gPoint3(), 0.0, c.name);
  }
  // The root's system vectors are the axes.
  ExpectVec(V("projectY")->gVector3(), {0, 1, 0}, 0.0);
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
}

TEST_F(GeometryTest, CoordinateConversionsCoverQuadrantsAndAxes) {
  const struct {
    vector3 p;
    double phi;
  } cylindrical[] = {
      {{1, 0, 5}, 0},           {{-1, 0, 0}, kPiKinds},        {{0, 0, 0}, 0},
      {{0, 2, 0}, kPiKinds / 2},     {{0, -2, 0}, 3 * kPiKinds / 2}, {{1, 1, 0}, kPiKinds / 4},
      {{-1, 1, 0}, 3 * kPiKinds / 4}, {{-1, -1, 0}, 5 * kPiKinds / 4}, {{1, -1, 0}, 7 * kPiKinds / 4},
  };
  for (const auto& c : cylindrical) {
    const vector3 cyl = CartesianToCylindrical(c.p);
    EXPECT_NEAR(cyl.x, c.phi, 1e-15);
    EXPECT_NEAR(cyl.y, std::hypot(c.p.x, c.p.y), 1e-15);
    EXPECT_EQ(cyl.z, c.p.z);
    ExpectVec(CylindricalToCartesian(cyl), c.p, 1e-15);
  }
  // Spherical: a point on +Z gets the azimuth 3π/2; below the XY plane θ > π/2.
  ExpectVec(CartesianToSpherical({0, 0, 2}), {3 * kPiKinds / 2, 0, 2}, 1e-15);
  ExpectVec(CartesianToSpherical({0, 0, -2}), {3 * kPiKinds / 2, kPiKinds, 2}, 1e-15);
  ExpectVec(CartesianToSpherical({-3, 0, 0}), {kPiKinds, kPiKinds / 2, 3}, 1e-15);
  for (const vector3& p : {vector3(1, 2, 3), vector3(-1, 2, -3), vector3(-2, -1, 0.5), vector3(2, -1, -0.5)})
    ExpectVec(SphericalToCartesian(CartesianToSpherical(p)), p, 1e-14);
}

TEST_F(GeometryTest, NodeKindsGiveRightHandedOrthonormalFrames) {
  ASSERT_EQ(Read(kBase +
                 "node def=nodePN( p, n );\n"
                 "node pt=nodePoint( p );\n"
                 "node fi=nodePNFi( p, n, 0 [rad], 0 [rad], 0 [rad] );\n"
                 "node fi2=nodePNFi( p, n, 1.5707963267948966 [rad], 0 [rad], 0 [rad] );\n"
                 "node xy=nodeXY( p, ex, b );\n"
                 "node xz=nodeXZ( p, ex, b );\n"
                 "node yz=nodeYZ( p, ex, b );\n"
                 "node yx=nodeYX( p, ex, b );\n"
                 "node zx=nodeZX( p, ex, b );\n"
                 "node zy=nodeZY( p, ex, b );\n"
                 "node old=nodePXZ( p, ex, b );\n"
                 "node ref=n;\n"),
            0);
  const vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  const matrix Rx90 = matrix::FromRows(1, 0, 0, 0, 0, -1, 0, 1, 0);
  const struct {
    const char* name;
    vector3 origin;
    matrix axes;
  } cases[] = {
      {"n", {1, 0, 0}, Rz(kPiKinds / 2)},
      {"def", {1, 2, 3}, Rz(kPiKinds / 2)},
      {"pt", {1, 2, 3}, matrix::Identity()},
      {"fi", {1, 2, 3}, Rz(kPiKinds / 2)},
      {"fi2", {1, 2, 3}, Rz(kPiKinds / 2) * Rx90},
      // b = (1, 1, 0) only fixes the plane of the second axis.
      {"xy", {1, 2, 3}, matrix(X, Y, Z)},
      {"xz", {1, 2, 3}, matrix(X, -Z, Y)},
      {"yz", {1, 2, 3}, matrix(Z, X, Y)},
      {"yx", {1, 2, 3}, matrix(Y, X, -Z)},
      {"zx", {1, 2, 3}, matrix(Y, Z, X)},
      {"zy", {1, 2, 3}, matrix(-Z, Y, X)},
      {"old", {1, 2, 3}, matrix(X, -Z, Y)},
      {"ref", {1, 0, 0}, Rz(kPiKinds / 2)},
  };
  for (const auto& c : cases) {
    mvkNode* node = N(c.name);
    ASSERT_NE(node, nullptr) << c.name;
    ExpectVec(node->GetWorldOrigin(), c.origin, 1e-14, c.name);
    ExpectMat(node->GetWorldMatrix(), c.axes, 1e-14, c.name);
    ExpectRotation(node->GetWorldMatrix(), 1e-14, c.name);
    const trans local = node->GetLocalTrans();
    ExpectVec(local.origin, c.origin, 1e-14, c.name);
    ExpectMat(local.rotation, c.axes, 1e-14, c.name);
    EXPECT_EQ(node->CastTo(111), node);
    EXPECT_EQ(node->CastTo(110), nullptr);
  }
  // "nodePXZ" reads as "nodeXZ" and is written back under it.
  EXPECT_EQ(Find("old")->GetSubtype(), 50);
  EXPECT_NE(Write().find("node old=nodeXZ( p, ex, b );"), std::string::npos);
}

TEST_F(GeometryTest, TwoAxisNodesAreOrthonormalForRandomDirections) {
  ASSERT_EQ(Read(kBase + "vector va=vector( 0.3 [m], -1.7 [m], 0.9 [m] );\n"
                         "vector vb=vector( -2.1 [m], 0.4 [m], 1.3 [m] );\n"
                         "node k1=nodeXY( p, va, vb );\nnode k2=nodeXZ( p, va, vb );\nnode k3=nodeYZ( p, va, vb );\n"
                         "node k4=nodeYX( p, va, vb );\nnode k5=nodeZX( p, va, vb );\nnode k6=nodeZY( p, va, vb );\n"),
            0);
  const vector3 a = V("va")->gVector3();
  const vector3 b = V("vb")->gVector3();
  const struct {
    const char* name;
    int along, notNamed;
    vector3 cross;
  } cases[] = {
      {"k1", 0, 2, VvV(a, b)}, {"k2", 0, 1, VvV(b, a)}, {"k3", 1, 0, VvV(a, b)},
      {"k4", 1, 2, VvV(b, a)}, {"k5", 2, 1, VvV(a, b)}, {"k6", 2, 0, VvV(b, a)},
  };
  for (const auto& c : cases) {
    const matrix m = N(c.name)->GetWorldMatrix();
    ExpectRotation(m, 1e-14, c.name);
    ExpectVec(m.GetCol(c.along), a, 1e-14, c.name);
    ExpectVec(m.GetCol(c.notNamed), UnitVector(c.cross), 1e-14, c.name);
  }
}

TEST_F(GeometryTest, VectorKindsGiveHandComputedDirections) {
  ASSERT_EQ(Read(kBase +
                 "vector a=vector( 1 [m], 2 [m], 2 [m] );\n"
                 "vector vx=vectorX( n );\nvector vy=vectorY( n );\nvector vz=vectorZ( n );\n"
                 "vector pp=vectorPP( p, o );\n"
                 "vector cr=vectorVXV( ex, b );\n"
                 "vector par=vectorVXV( ex, ex );\n"
                 "vector parz=vectorVXV( ez, ez );\n"
                 "vector rot=rotate( ex, ez, 1.5707963267948966 [rad] );\n"
                 "vector rotp=rotate( ex, ex, 1.5707963267948966 [rad] );\n"
                 "vector tp=vectorToPlane( a, ez );\n"
                 "vector rv=reverse( ez );\n"
                 "vector vn=vectorN( n, 1 [m], 0 [m], 0 [m] );\n"
                 "vector rf=a;\n"),
            0);
  const struct {
    const char* name;
    vector3 dir;
  } cases[] = {
      {"a", {1.0 / 3, 2.0 / 3, 2.0 / 3}},
      {"ez", {0, 0, 1}},
      {"vx", {0, 1, 0}},
      {"vy", {-1, 0, 0}},
      {"vz", {0, 0, 1}},
      {"pp", UnitVector({0, -2, -3})},
      {"cr", {0, 0, 1}},
      // Parallel vectors: a × X, and for a along X, a × Y.
      {"par", {0, 0, 1}},
      {"parz", {0, 1, 0}},
      {"rot", {0, 1, 0}},
      {"rotp", {1, 0, 0}},
      {"tp", UnitVector({1, 2, 0})},
      {"rv", {0, 0, -1}},
      {"vn", {0, 1, 0}},
      {"rf", {1.0 / 3, 2.0 / 3, 2.0 / 3}},
  };
  for (const auto& c : cases) {
    mvkVector* v = V(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    ExpectVec(v->gVector3(), c.dir, 1e-14, c.name);
    ExpectVec(v->lVector3(), v->gVector3(), 0.0, c.name);
    EXPECT_NEAR(EuclidNorm(v->gVector3()), 1.0, 1e-15) << c.name;
  }
  // A PP arrow starts at its first point; a vector without attachment at its system's origin.
  ExpectVec(V("pp")->GetOriginWorld(), {1, 2, 3}, 0.0);
  ExpectVec(V("a")->GetOriginWorld(), {0, 0, 0}, 0.0);
  ExpectVec(V("a")->GetOriginLocal(), {0, 0, 0}, 0.0);
  ExpectVec(V("vn")->GetOriginWorld(), {1, 0, 0}, 0.0);
}

TEST_F(GeometryTest, ObjectsInAPlacedAssemblyAreCarriedIntoWorldAxes) {
  // A sub-assembly placed on n: its members answer in its frame locally and in world axes globally.
  ASSERT_EQ(Read(kBase + "assembly sub=assembly( \"\", n );\n"), 0);
  auto* sub = dynamic_cast<assembly*>(Find("sub"));
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(Read("point q=point( 1 [m], 0 [m], 0 [m] );\nvector w=vector( 1 [m], 0 [m], 0 [m] );\n"
                 "node m=nodePoint( q );\n"),
            0);
  // Move the three objects into the sub-assembly.
  mvkPoint* q = P("q");
  mvkVector* w = V("w");
  mvkNode* m = N("m");
  for (mvkPassport* x : {static_cast<mvkPassport*>(q), static_cast<mvkPassport*>(w), static_cast<mvkPassport*>(m)}) {
    ASSERT_NE(x, nullptr);
    sub->SetChild(x, true);
  }
  ExpectVec(q->lPoint3(), {1, 0, 0}, 0.0);
  ExpectVec(q->gPoint3(), {1, 1, 0}, 1e-15);
  ExpectVec(w->lVector3(), {1, 0, 0}, 0.0);
  ExpectVec(w->gVector3(), {0, 1, 0}, 1e-15);
  ExpectMat(m->GetWorldMatrix(), Rz(kPiKinds / 2), 1e-15);
}

}  // namespace
}  // namespace velto::test
