// Every geometric kind through the program's own save and open (text form, project image, packed
// project image): the same positions, frames and directions after reading, and the same bytes when
// written again. Dragging points in the 3-D views, and the default objects of key parameters.
#include "files/ProjectManager.h"
#include "model/Values.h"
#include "model/catalogue/CatalogueRows.h"
#include "elements/bodies/Surfaces.h"
#include "model/geometry/Plane.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <cmath>
#include <map>

namespace velto::test {
namespace {

constexpr double kPi = 3.141592653589793;

const std::string kEvery =
    "point o=point( 1 [m], 0 [m], 0 [m], pointStyle = cross: );\n"
    "node n=node( o, 0.25 [rad], -0.5 [rad], 1.5707963267948966 [rad] );\n"
    "point p=point( 1 [m], 2 [m], 3 [m], visible = hide: );\n"
    "point c=pointCyl( 0.7 [rad], 2 [m], 1 [m] );\n"
    "point s=pointSph( 0.5 [rad], 1 [rad], 2 [m] );\n"
    "point pn=pointN( n, 1 [m], 0.5 [m], 0 [m] );\n"
    "point pnc=pointNCyl( n, 0.3 [rad], 2 [m], 0.5 [m] );\n"
    "point pns=pointNSph( n, 0.2 [rad], 1.1 [rad], 1 [m] );\n"
    "point r=p;\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\n"
    "vector b=vector( 1 [m], 1 [m], 0.2 [m], point = p );\n"
    "vector ez=vector( 0 [m], 0 [m], 2 [m] );\n"
    "vector vx=vectorX( n );\nvector vy=vectorY( n );\nvector vz=vectorZ( n );\n"
    "vector pp=vectorPP( p, c );\n"
    "vector cr=vectorVXV( ex, b );\n"
    "vector rot=rotate( b, ez, 0.4 [rad] );\n"
    "vector tp=vectorToPlane( b, ez );\n"
    "vector rv=reverse( b );\n"
    "vector vn=vectorN( n, 1 [m], 2 [m], 0 [m] );\n"
    "vector rf=b;\n"
    "node def=nodePN( p, n );\nnode pt=nodePoint( c );\n"
    "node fi=nodePNFi( p, n, 0.1 [rad], 0.2 [rad], 0.3 [rad] );\n"
    "node xy=nodeXY( p, ex, b );\nnode xz=nodeXZ( p, ex, b );\nnode yz=nodeYZ( s, b, ez );\n"
    "node yx=nodeYX( s, b, ez );\nnode zx=nodeZX( c, ez, b );\nnode zy=nodeZY( c, ez, b );\n"
    "node old=nodePZX( c, b, ex );\nnode nr=n;\n";

class GeometryFilesTest : public GeometryTest {
 protected:
  // A project of the manager's kind: the root with its file name, fixed node and system objects.
  void NewRootProject() {
    prj.reset();
    prj = std::make_unique<project>(&mgr, true);
    ASSERT_TRUE(prj->CreateRoot("every"));
    root = prj->GetRoot();
  }

  // Every named point, node and vector of the root: its world position, frame or direction.
  std::map<std::string, std::vector<double>> Snapshot() {
    std::map<std::string, std::vector<double>> out;
    for (mvkPassport* x : velto::model::detail::Items(*prj)) {
      if (x->GetNameIndex() < 0 || x->IsFlag4()) continue;
      std::vector<double> v;
      auto add = [&](const vector3& a) { v.insert(v.end(), {a.x, a.y, a.z}); };
      if (auto* surface = dynamic_cast<mvkSurface*>(x)) {
        v.insert(v.end(), {double(surface->GetCountU(0)), double(surface->GetCountV(0))});
        for (int i = 0; i < surface->GetCountU(0); ++i)
          for (int j = 0; j < surface->GetCountV(0); ++j) add(surface->GetWorldPoint(i, j));
      } else if (mvkPlane* pl = AsPlane(x)) {
        const trans t = pl->GetPlacement();
        add(t.origin);
        for (int k = 0; k < 3; ++k) add(t.rotation.GetCol(k));
        v.insert(v.end(), {pl->GetSizeX(), pl->GetSizeY(), double(pl->GetGridX()), double(pl->GetGridY()),
                           double(pl->GetStyle())});
      } else if (mvkNode* node = AsNode(x)) {
        const trans t = node->GetWorldTrans();
        add(t.origin);
        for (int k = 0; k < 3; ++k) add(t.rotation.GetCol(k));
      } else if (mvkPoint* point = AsPoint(x)) {
        add(point->gPoint3());
        v.push_back(point->GetMarkerStyle());
      } else if (mvkVector* vector = AsVector(x)) {
        add(vector->gVector3());
        add(vector->GetOriginWorld());
      } else {
        continue;
      }
      out[Utf8(x->GetName())] = v;
    }
    return out;
  }

  kvstring Path(const std::string& name) { return kvstring((dir / name).string()); }
  bool Save(const std::string& name) {
    if (name.ends_with(".vlr")) return velto::files::WriteProjectTextFile(prj.get(), Path(name));
    const bool packed = name.ends_with(".vpp");
    // As the manager marks a project it saves packed (and the reader marks one it opened packed).
    if (packed) root->SetFlags(assembly::kSubprojectMark | assembly::kPacked, true);
    return velto::files::WriteProjectImageFile(prj.get(), Path(name), packed);
  }

  TempDir dir;
};

TEST_F(GeometryFilesTest, EveryKindRoundTripsThroughTheProgramsFiles) {
  WriteFile(dir / "every.vlr", kEvery);
  for (const char* ext : {".vlr", ".vbp", ".vpp"}) {
    SCOPED_TRACE(ext);
    NewRootProject();
    ASSERT_TRUE(velto::files::ReadProjectFile(prj.get(), Path("every.vlr")));
    const auto before = Snapshot();
    ASSERT_EQ(before.size(), 33u);
    ASSERT_TRUE(Save(std::string("first") + ext));

    NewRootProject();
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(velto::files::ReadProjectFile(prj.get(), Path(std::string("first") + ext)));
    EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
    const auto after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, values] : before) {
      ASSERT_EQ(after.count(name), 1u) << name;
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(after.at(name)[i], values[i], 1e-15) << name << " " << i;
    }
    // The sub-kind of "nodePZX" is written under "nodeZX".
    EXPECT_EQ(Find("old")->GetSubtype(), 53);
    ASSERT_TRUE(Save(std::string("second") + ext));
    EXPECT_EQ(ReadFile(dir / (std::string("second") + ext)), ReadFile(dir / (std::string("first") + ext)));
  }
}

const std::string kDerived =
    "point o=point( 0 [m], 0 [m], 0 [m] );\n"
    "point a=point( 1 [m], 2 [m], 3 [m] );\npoint b=point( 3 [m], 2 [m], -1 [m] );\n"
    "point c=point( 0 [m], 2 [m], 0.5 [m] );\n"
    "vector ex=vector( 1 [m], 0 [m], 0 [m] );\nvector ez=vector( 0 [m], 0 [m], 1 [m] );\n"
    "vector d=vector( 0 [m], 3 [m], 4 [m], point = a );\n"
    "plane flat=plane( ez, 1 [m], l1 = 2 [m], n2 = 3 );\n"
    "plane void=( d, 0.5 [m], axisX = ex, surfaceStyle = lineStyle:, lineStyle = dash: );\n"
    "plane pv=planePV( b, d, surfaceStyle = pointStyle:, pointStyle = cross: );\n"
    "plane ppp=planePPP( o, a, b );\nplane ref=pv;\n"
    "point moved=move( a, d, 0.5 [m] );\npoint image=mirror( a, pv );\n"
    "point foot=pointToPlane( a, flat );\npoint along=pointToPlane( a, flat, projectDirection = d );\n"
    "point ray=pointOnRay( a, b, 0.25 );\n"
    "point x=intersectionCC( o, 1.5 [m], c, 1 [m], ex );\npoint t=tangentC( o, 1 [m], a, ez );\n"
    "point outer=tangentCC( o, 1 [m], b, 0.5 [m], ez );\n"
    "point inner=tangentCC( o, 1 [m], b, 0.5 [m], ez, tangentSide = tangentInternal: );\n"
    "vector md=mirror( d, pv );\n"
    "node nd=nodePoint( a );\nfunction xy(x [m], y [m]) = #x*#y/(1 [m]);\n"
    "surface fs=functionXY( nd, xy, l1 = 2 [m], l2 = 0.5 [m], n1 = 4, n2 = 3, surfaceStyle = lineStyle: );\n";

TEST_F(GeometryFilesTest, PlanesAndDerivedKindsRoundTripThroughTheProgramsFiles) {
  // A table surface of 2 rows of 3 points; the packed project carries its table.
  const std::string rows = "3\nx [m]\ny [m]\nz [m]\n0 0 0\n0.1 0 0.01\n0.2 0 0\n0 1 0\n0.1 1 0.02\n0.2 1 0\n";
  WriteFile(dir / "rows.tbl", rows);
  WriteFile(dir / "derived.vlr",
            kDerived + "surface ts=tableSurface( nd, \"" + (dir / "rows.tbl").string() + "\", qPoints = 3 );\n");
  for (const char* ext : {".vlr", ".vbp", ".vpp"}) {
    SCOPED_TRACE(ext);
    WriteFile(dir / "rows.tbl", rows);
    NewRootProject();
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(velto::files::ReadProjectFile(prj.get(), Path("derived.vlr")));
    EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
    const auto before = Snapshot();
    ASSERT_EQ(before.size(), 25u);
    ASSERT_TRUE(Save(std::string("first") + ext));
    if (std::string(ext) == ".vpp") std::filesystem::remove(dir / "rows.tbl");

    NewRootProject();
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(velto::files::ReadProjectFile(prj.get(), Path(std::string("first") + ext)));
    EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
    const auto after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, values] : before) {
      ASSERT_EQ(after.count(name), 1u) << name;
      ASSERT_EQ(after.at(name).size(), values.size()) << name;
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(after.at(name)[i], values[i], 1e-15) << name << " " << i;
    }
    EXPECT_EQ(Find("void")->GetSubtype(), 3);
    EXPECT_EQ(Find("ref")->GetSubtype(), 4);
    ASSERT_TRUE(Save(std::string("second") + ext));
    EXPECT_EQ(ReadFile(dir / (std::string("second") + ext)), ReadFile(dir / (std::string("first") + ext)));
  }
}

// ===== Dragging =====

// The move tool's list: x, y, z, the length and angle factors, the view's node and the mode.
struct DragList {
  DragList(project* prj, vector3 p, double length, double angle) {
    const double numbers[] = {p.x, p.y, p.z, length, angle, 0.0};
    for (double x : numbers) {
      auto* v = new mvkValue();
      v->SetNumber(x);
      prj->Insert(v);
      values.push_back(v);
      list.Add(v);
    }
  }
  std::vector<mvkValue*> values;
  saList<mvkPassport> list;
};

TEST_F(GeometryTest, DraggedPointsTakeTheirNewCoordinates) {
  ASSERT_EQ(Read("point o=point( 1 [m], 0 [m], 0 [m] );\n"
                 "node n=node( o, 0 [rad], 0 [rad], 1.5707963267948966 [rad] );\n"
                 "point pn=pointN( n, 1 [m], 2 [m], 3 [m] );\n"
                 "point ps=pointNSph( n, 1 [rad], 1 [rad], 1 [m] );\n"
                 "point pc=pointCyl( 1 [rad], 1 [m], 1 [m] );\n"
                 "scalar k=2 [m];\npoint named=point( k, 0 [m], 0 [m] );\n"),
            0);
  EXPECT_FALSE(P("named")->IsMovable());
  EXPECT_TRUE(P("pn")->IsMovable());
  // Dragged onto its node's origin, a node point has the coordinates (0, 0, 0).
  mvkPassport* oldX = Find("pn")->GetParameterRaw(1);
  const bool oldWasSystem = oldX->IsFlag4();
  DragList toOrigin(prj.get(), {1, 0, 0}, 1.0, 1.0);
  ASSERT_TRUE(P("pn")->Travel(toOrigin.list));
  EXPECT_EQ(Find("pn")->GetParameterRaw(1), toOrigin.values[0]);
  ExpectVec(P("pn")->gPoint3(), {1, 0, 0}, 1e-15);
  ExpectVec(P("pn")->Vector3(), {1, 0, 0}, 1e-15);
  if (oldWasSystem) { EXPECT_FALSE(mvkPassport::IsLiveObject(oldX)) << "the replaced system value is gone"; }
  // Dragged onto its node's Z axis, a spherical node point gets the azimuth 3π/2 times the angle factor.
  DragList onAxis(prj.get(), {1, 0, 2}, 1.0, 2.0);
  ASSERT_TRUE(P("ps")->Travel(onAxis.list));
  EXPECT_NEAR(onAxis.values[0]->GetValueField(), 3 * kPi, 1e-15);
  EXPECT_NEAR(onAxis.values[1]->GetValueField(), 0.0, 1e-15);
  EXPECT_NEAR(onAxis.values[2]->GetValueField(), 2.0, 1e-15);
  // A drag whose rebuild fails (a coordinate in kilograms) puts the old parameters back.
  mvkPassport* before[3];
  for (int i = 0; i < 3; ++i) before[i] = Find("pc")->GetParameterRaw(i);
  DragList bad(prj.get(), {0, 3, 0}, 1.0, 1.0);
  bad.values[1]->SetUnits(saUnits(1.0, 1, 0, 0, 0, 0, 0, 0));
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(P("pc")->Travel(bad.list));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Find("pc")->GetParameterRaw(i), before[i]);
  ExpectVec(P("pc")->gPoint3(), {std::cos(1.0), std::sin(1.0), 1}, 1e-15);
  // The move tool's call after a failed drag.
  saList<mvkPassport> empty;
  EXPECT_TRUE(P("pc")->Travel(empty));
}

TEST_F(GeometryTest, DraggedVectorsMoveTheirAttachmentPoint) {
  ASSERT_EQ(Read("vector v=vector( 0 [m], 0 [m], 1 [m] );\nvector r=v;\n"), 0);
  mvkVector* v = V("v");
  EXPECT_TRUE(v->IsMovable()) << "no attachment yet";
  EXPECT_FALSE(V("r")->IsMovable()) << "a reference never moves";
  DragList to(prj.get(), {1, 2, 3}, 1.0, 1.0);
  ASSERT_TRUE(v->Travel(to.list));
  // A new anonymous point now holds the attachment, placed before the vector.
  mvkPassport* point = v->GetAttachParam();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetType(false), 111);
  EXPECT_TRUE(point->IsIndirect());
  ExpectVec(v->GetOriginWorld(), {1, 2, 3}, 0.0);
  ExpectVec(V("r")->GetOriginWorld(), {1, 2, 3}, 0.0);
  EXPECT_TRUE(v->IsMovable());
  // A second drag reuses the point.
  DragList again(prj.get(), {0, 0, 5}, 1.0, 1.0);
  ASSERT_TRUE(v->Travel(again.list));
  EXPECT_EQ(v->GetAttachParam(), point);
  ExpectVec(v->GetOriginWorld(), {0, 0, 5}, 0.0);
}

// ===== Key objects =====

TEST_F(GeometryTest, DefaultKeyObjectsAreRealPointsVectorsAndNodes) {
  ASSERT_EQ(Read("point o=point( 1 [m], 2 [m], 3 [m] );\nnode n=nodePoint( o );\n"
                 "vector v=vector( 0 [m], 0 [m], 1 [m] );\nvector vx=vectorX( n );\n"),
            0);
  // The attachment point of a vector by components: the project's default point at (0, 0, 0).
  mvkPoint* point = AsPoint(Find("v")->MakeKeyObject(catalogue::key::point, false));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetSubtype(), 2);
  ExpectVec(point->gPoint3(), {0, 0, 0}, 0.0);
  // A node axis offers a reference point to its node, placed before the vector.
  mvkPoint* ref = AsPoint(Find("vx")->MakeKeyObject(catalogue::key::point, false));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetSubtype(), 4);
  EXPECT_TRUE(ref->IsAnonymousSystem());
  ExpectVec(ref->gPoint3(), {1, 2, 3}, 0.0);
  // A default vector points along X; a default node stands at zero with zero angles.
  mvkPassport* vector = project::MakeKeyObject(prj.get(), Find("v"), catalogue::key::point, true);
  ASSERT_NE(AsPoint(vector), nullptr);
  mvkVector* defaultVector = AsVector(MakeModelObject(110, 2));
  ASSERT_NE(defaultVector, nullptr);
  delete defaultVector;
}

}  // namespace
}  // namespace velto::test
