// The interface types and the object classes of the geometry library: values, placements, copies,
// type codes, ownership and the mesh data source.
#include "tests/shapegeo/GeoTestSupport.h"

#include "shapegeo/ShapeGeoClasses.h"

#include <MeshVS_EntityType.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <functional>

using namespace geotest;
using namespace BaseGeometry;

TEST(ShapeGeoInterface, TransformIndexesFromOneAndRefusesOthers) {
  const Transform id;
  EXPECT_EQ(id.Value(2, 2), 1.0);
  EXPECT_EQ(id.Value(1, 4), 0.0);
  for (auto [r, c] : {std::pair{0, 1}, {4, 1}, {1, 5}, {1, 0}})
    EXPECT_EQ(CodeOf([&] { id.Value(r, c); }), 3) << r << "," << c;
  EXPECT_EQ(CodeOf([&] { id.GetColumn(0); }), 3);
  EXPECT_EQ(CodeOf([&] { id.GetColumn(5); }), 3);
  const Transform t(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30);
  ExpectNear(t.GetColumn(4), XYZ(10, 20, 30), 0);
  ExpectNear(t.GetColumn(1), XYZ(1, 0, 0), 0);
  // Storage is row by row.
  const Transform r(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  EXPECT_EQ(r.Value(2, 3), 7);
  ExpectNear(r.GetColumn(2), XYZ(2, 6, 10), 0);
}

TEST(ShapeGeoInterface, XYZOperations) {
  XYZ a(3, 4, 0);
  EXPECT_EQ(a.Length(), 5);
  a.Normalize();
  ExpectNear(a, XYZ(0.6, 0.8, 0), 1e-15);
  EXPECT_EQ(XYZ(1, 2, 3).Distance(XYZ(1, 2, 3)), 0);
  XYZ b;
  b.SetX(1).SetY(2).SetZ(3);
  ExpectNear(b, XYZ(1, 2, 3), 0);
  ExpectNear(b - XYZ(1, 1, 1), XYZ(0, 1, 2), 0);
  ExpectNear(b * 2, XYZ(2, 4, 6), 0);
  ExpectNear(b, XYZ(1, 2, 3), 0);  // unchanged by the product
  const XYZ c = (b *= 3);
  ExpectNear(b, XYZ(3, 6, 9), 0);
  ExpectNear(c, XYZ(3, 6, 9), 0);
  // Another class's value is read through the virtual getters.
  struct Shifted : XYZ {
    using XYZ::XYZ;
    double X() const override { return x + 100; }
  };
  const Shifted s(1, 2, 3);
  XYZ d(s);
  ExpectNear(d, XYZ(101, 2, 3), 0);
  EXPECT_EQ(XYZ(101, 2, 3).Distance(s), 0);
}

TEST(ShapeGeoInterface, TypeCodesAndTriangulationOnlyOnSolids) {
  XYZ p0(0, 0, 0), p1(10, 0, 0), p2(0, 10, 0), p3(0, 0, 10);
  XYZ pts[] = {p0, p1};
  std::vector<double> coords{0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<std::vector<int>> elems{{0, 1, 2}};
  XYZ n(0, 0, 1), x(1, 0, 0);
  struct Row {
    Geo g;
    int code;
  };
  Row rows[] = {
      {Geo(new shapegeo::Text("label", p1)), kText},
      {Geo(MakeGeomPoint(p1)), kPoint},
      {Geo(MakeGeomVector(p0, p1, p2)), kVector},
      {Geo(MakeGeomNode(p0, p1, p2, p3)), kNode},
      {Geo(MakeGeomPolyline(pts, 2)), kCurve},
      {Geo(MakeGeomPlane(p0, n, x, -1, 1, -1, 1)), kSurface},
      {Geo(MakeGeomBox(1, 1, 1)), kShape},
      {Geo(MakeGeomMesh(coords, elems)), kMesh},
  };
  for (auto& r : rows) {
    ASSERT_TRUE(r.g);
    EXPECT_EQ(r.g->GetType(), r.code);
    // Copies keep the class; every object is released through the base pointer.
    Geo copy(r.g->Copy(Transform()));
    EXPECT_EQ(copy->GetType(), r.code);
    if (r.code == kShape) {
      EXPECT_EQ(r.g->GetFaceCount(), 0);
      EXPECT_FALSE(r.g->IsTriangulated());
      continue;
    }
    EXPECT_EQ(CodeOf([&] { r.g->GetFaceCount(); }), 0);
    EXPECT_EQ(CodeOf([&] { r.g->Triangulate(1.0); }), 0);
    EXPECT_EQ(CodeOf([&] { r.g->IsTriangulated(); }), 0);
    XYZ a, b, c;
    EXPECT_EQ(CodeOf([&] { r.g->GetTriangle(0, 0, a, b, c); }), 0);
  }
  // The down-cast tells a solid from a curve.
  EXPECT_EQ(dynamic_cast<Curve*>(rows[6].g.get()), nullptr);
  EXPECT_NE(dynamic_cast<Shape*>(rows[6].g.get()), nullptr);
  EXPECT_NE(dynamic_cast<Curve*>(rows[4].g.get()), nullptr);
}

TEST(ShapeGeoInterface, PlacementsReplaceAndCopiesStandApart) {
  XYZ pts[] = {XYZ(0, 0, 0), XYZ(10, 0, 0)};
  Geo curve(MakeGeomPolyline(pts, 2));
  const Transform t = Translation(5, 6, 7);
  Geo copy(curve->Copy(t));
  EXPECT_EQ(copy->GetTransform().Value(1, 4), 5);
  EXPECT_EQ(curve->GetTransform().Value(1, 4), 0);
  // A second placement replaces the first.
  copy->SetTransform(Translation(1, 0, 0));
  EXPECT_EQ(copy->GetTransform().Value(1, 4), 1);
  EXPECT_EQ(copy->GetTransform().Value(2, 4), 0);
  // A rotation reads back entry by entry.
  const Transform rot(0, -1, 0, 3, 1, 0, 0, 4, 0, 0, 1, 5);
  copy->SetTransform(rot);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_NEAR(copy->GetTransform().Value(r, c), rot.Value(r, c), 1e-15);
  // A matrix that is no motion leaves the placement alone.
  copy->SetTransform(Transform(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0));
  EXPECT_NEAR(copy->GetTransform().Value(1, 4), 3, 1e-15);

  // Value objects have no placement of their own.
  XYZ p(1, 2, 3), q(4, 5, 6);
  std::vector<double> coords{0, 0, 0, 1, 0, 0};
  std::vector<std::vector<int>> elems{{0, 1}};
  Geo values[] = {Geo(MakeGeomPoint(p)), Geo(MakeGeomVector(p, q, p)), Geo(MakeGeomNode(p, p, q, q)),
                  Geo(MakeGeomMesh(coords, elems))};
  for (auto& g : values) {
    g->SetTransform(t);
    EXPECT_EQ(g->GetTransform().Value(1, 4), 0);
    EXPECT_EQ(g->GetTransform().Value(1, 1), 1);
  }
}

TEST(ShapeGeoInterface, MarkersHoldTheirValues) {
  XYZ from(1, 1, 1), to(4, 5, 1), origin(7, 8, 9);
  Geo v(MakeGeomVector(from, to, origin));
  ExpectNear(static_cast<shapegeo::Vector*>(v.get())->direction, XYZ(3, 4, 0), 0);
  ExpectNear(static_cast<shapegeo::Vector*>(v.get())->origin, origin, 0);
  Geo v10(MakeGeomVector(from, to, 10.0, origin));
  ExpectNear(static_cast<shapegeo::Vector*>(v10.get())->direction, XYZ(6, 8, 0), 1e-14);
  Geo vc(v10->Copy(Transform()));
  ExpectNear(static_cast<shapegeo::Vector*>(vc.get())->direction, XYZ(6, 8, 0), 1e-14);
  XYZ a(1, 0, 0), b(2, 0, 0), c(3, 0, 0), d(4, 0, 0);
  Geo node(MakeGeomNode(a, b, c, d, 2.5));
  auto* nd = static_cast<shapegeo::Node*>(node.get());
  EXPECT_EQ(nd->first.X(), 1);
  EXPECT_EQ(nd->fourth.X(), 4);
  EXPECT_EQ(nd->size, 2.5);
  Geo pt(MakeGeomPoint(b));
  ExpectNear(static_cast<shapegeo::Point*>(pt.get())->position, b, 0);
}

TEST(ShapeGeoInterface, MeshDataSourceAnswersByZeroBasedIds) {
  std::vector<double> coords{0, 0, 0, 1, 0, 0, 1, 1, 0, 0};  // 10 doubles: 3 nodes
  std::vector<std::vector<int>> elems{{0, 1}, {0, 1, 2, 0}, {}, {2}};
  Geo mesh(MakeGeomMesh(coords, elems));
  Handle(shapegeo::MeshDataSource) ds = static_cast<shapegeo::Mesh*>(mesh.get())->dataSource;
  EXPECT_EQ(ds->GetAllNodes().Extent(), 3);
  EXPECT_EQ(ds->GetAllElements().Extent(), 4);
  MeshVS_EntityType type;
  EXPECT_TRUE(ds->GetGeomType(2, Standard_False, type));
  EXPECT_EQ(type, MeshVS_ET_Node);
  EXPECT_FALSE(ds->GetGeomType(3, Standard_False, type));
  EXPECT_TRUE(ds->GetGeomType(0, Standard_True, type));
  EXPECT_EQ(type, MeshVS_ET_Link);
  EXPECT_TRUE(ds->GetGeomType(1, Standard_True, type));
  EXPECT_EQ(type, MeshVS_ET_Face);
  EXPECT_FALSE(ds->GetGeomType(2, Standard_True, type));
  EXPECT_TRUE(ds->GetGeomType(3, Standard_True, type));
  EXPECT_EQ(type, MeshVS_ET_0D);
  EXPECT_FALSE(ds->GetGeomType(4, Standard_True, type));

  TColStd_Array1OfReal xyz(1, 12);
  int nb = 0;
  ASSERT_TRUE(ds->GetGeom(1, Standard_True, xyz, nb, type));
  EXPECT_EQ(nb, 4);
  EXPECT_EQ(xyz(7), 1.0);  // third node x
  EXPECT_EQ(xyz(8), 1.0);  // third node y
  ASSERT_TRUE(ds->GetGeom(2, Standard_False, xyz, nb, type));
  EXPECT_EQ(nb, 1);
  EXPECT_EQ(xyz(1), 1.0);
  EXPECT_FALSE(ds->GetGeom(-1, Standard_False, xyz, nb, type));
  TColStd_Array1OfInteger ids(1, 4);
  ASSERT_TRUE(ds->GetNodesByElement(1, ids, nb));
  EXPECT_EQ(nb, 4);
  EXPECT_EQ(ids(3), 2);
  EXPECT_EQ(ds->GetAddr(0, Standard_True), nullptr);

  // Changes through one mesh object are seen by its copies; a wrong size changes nothing.
  Geo copy(mesh->Copy(Transform()));
  auto* m = dynamic_cast<Mesh*>(mesh.get());
  std::vector<double> moved(10, 5.0);
  EXPECT_TRUE(m->ChangeNodes(moved));
  std::vector<double> shorter(9, 1.0);
  EXPECT_FALSE(m->ChangeNodes(shorter));
  ASSERT_TRUE(static_cast<shapegeo::Mesh*>(copy.get())->dataSource->GetGeom(0, Standard_False, xyz, nb, type));
  EXPECT_EQ(xyz(1), 5.0);
  std::map<int, std::string> labels{{2, "c"}, {0, "a"}};
  EXPECT_TRUE(m->SetNodeLabels(labels));
  EXPECT_TRUE(m->SetElementLabels(labels));
  EXPECT_EQ(ds->NodeLabels().Extent(), 2);
  EXPECT_STREQ(ds->NodeLabels().Find(2).ToCString(), "c");
  std::map<int, std::string> one{{1, "b"}};
  EXPECT_TRUE(m->SetNodeLabels(one));
  EXPECT_EQ(ds->NodeLabels().Extent(), 1);
  EXPECT_STREQ(ds->DynamicType()->Name(), "MeshDataSource");
}
