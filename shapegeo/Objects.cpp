// The interface's base operations, the conversions, the placement of kernel shapes and the value
// classes (point, vector, node, text, mesh).
#include "shapegeo/ShapeGeoClasses.h"
#include "shapegeo/Guard.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax2.hxx>

namespace BaseGeometry {

Geometry::~Geometry() = default;
bool Geometry::Triangulate(double) { throw BaseDraw3D::Exception{0}; }
int Geometry::GetFaceCount() const { throw BaseDraw3D::Exception{0}; }
int Geometry::GetTriangleCount(int) const { throw BaseDraw3D::Exception{0}; }
std::vector<std::vector<XYZ>>& Geometry::GetFaceNodes() { throw BaseDraw3D::Exception{0}; }
std::vector<std::vector<std::vector<int>>>& Geometry::GetFaceTriangles() { throw BaseDraw3D::Exception{0}; }
bool Geometry::GetTriangle(int, int, XYZ&, XYZ&, XYZ&) const { throw BaseDraw3D::Exception{0}; }
double Geometry::GetDeflection() const { throw BaseDraw3D::Exception{0}; }
bool Geometry::IsTriangulated() const { throw BaseDraw3D::Exception{0}; }

Text::~Text() = default;
Point::~Point() = default;
Vector::~Vector() = default;
Node::~Node() = default;
Curve::~Curve() = default;
Surface::~Surface() = default;
Shape::~Shape() = default;
Mesh::~Mesh() = default;

}  // namespace BaseGeometry

namespace shapegeo {

gp_Pnt ToPnt(const XYZ& p) { return gp_Pnt(p.X(), p.Y(), p.Z()); }
gp_Vec ToVec(const XYZ& v) { return gp_Vec(v.X(), v.Y(), v.Z()); }
gp_Dir ToDir(const XYZ& v) { return gp_Dir(v.X(), v.Y(), v.Z()); }
XYZ ToXYZ(const gp_Pnt& p) { return XYZ(p.X(), p.Y(), p.Z()); }
XYZ ToXYZ(const gp_Vec& v) { return XYZ(v.X(), v.Y(), v.Z()); }

gp_Trsf ToTrsf(const Transform& t) {
  gp_Trsf r;
  r.SetValues(t.Value(1, 1), t.Value(1, 2), t.Value(1, 3), t.Value(1, 4), t.Value(2, 1), t.Value(2, 2),
              t.Value(2, 3), t.Value(2, 4), t.Value(3, 1), t.Value(3, 2), t.Value(3, 3), t.Value(3, 4));
  return r;
}

Transform ToTransform(const gp_Trsf& t) {
  return Transform(t.Value(1, 1), t.Value(1, 2), t.Value(1, 3), t.Value(1, 4), t.Value(2, 1), t.Value(2, 2),
                   t.Value(2, 3), t.Value(2, 4), t.Value(3, 1), t.Value(3, 2), t.Value(3, 3), t.Value(3, 4));
}

TopoDS_Wire WireFromEdges(const TopoDS_Shape& shape) {
  BRepBuilderAPI_MakeWire mw;
  Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
  for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
    mw.Add(TopoDS::Edge(ex.Current()));
    edges->Append(ex.Current());
  }
  if (mw.IsDone()) return mw.Wire();
  // Edges of a section come in no particular order: connect them by their ends instead.
  if (edges->IsEmpty()) return TopoDS_Wire();
  Handle(TopTools_HSequenceOfShape) wires;
  ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, Precision::Confusion() * 10, Standard_False, wires);
  if (wires.IsNull() || wires->Length() != 1) return TopoDS_Wire();
  return TopoDS::Wire(wires->Value(1));
}

gp_Pnt EdgeMeanPoint(const TopoDS_Edge& edge) {
  BRepAdaptor_Curve c(edge);
  double t0 = 0.0, t1 = 0.0;
  BRep_Tool::Range(edge, t0, t1);
  gp_XYZ sum(0, 0, 0);
  for (int i = 0; i < 10; ++i) sum += c.Value(t0 + i * (t1 - t0) / 9.0).XYZ();
  return gp_Pnt(sum / 10.0);
}

gp_Pnt ProfileMeanPoint(const TopoDS_Wire& wire) {
  gp_XYZ sum(0, 0, 0);
  int n = 0;
  for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next(), ++n) sum += EdgeMeanPoint(ex.Current()).XYZ();
  return n ? gp_Pnt(sum / n) : gp_Pnt();
}

void WireEndPoints(const TopoDS_Wire& wire, gp_Pnt& first, gp_Pnt& last) {
  TopoDS_Edge e0, e1;
  for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next()) {
    if (e0.IsNull()) e0 = ex.Current();
    e1 = ex.Current();
  }
  if (e0.IsNull()) return;
  first = BRep_Tool::Pnt(TopExp::FirstVertex(e0, Standard_False));
  last = BRep_Tool::Pnt(TopExp::LastVertex(e1, Standard_False));
}

namespace {
// Reflection in the local plane x = 0: the fixed part split off a reflecting placement.
gp_Trsf LocalReflection() {
  gp_Trsf s;
  s.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
  return s;
}
}  // namespace

Transform Placement::Get(const TopoDS_Shape& s, bool mirrored) {
  gp_Trsf t = s.Location().Transformation();
  if (mirrored) t.Multiply(LocalReflection());
  return ToTransform(t);
}

void Placement::Set(TopoDS_Shape& s, bool& mirrored, const Transform& t) {
  // A matrix that is no rigid motion or reflection leaves the placement as it was.
  Guard([&] { SetPlacement(s, mirrored, t); return true; }, false);
}

void Placement::SetPlacement(TopoDS_Shape& s, bool& mirrored, const Transform& t) {
  gp_Trsf trsf = ToTrsf(t);
  const bool reflect = trsf.IsNegative();
  if (reflect != mirrored && !s.IsNull()) {
    // The geometry itself is reflected (a copy): locations keep rigid motions only.
    s.Location(TopLoc_Location());
    BRepBuilderAPI_Transform tr(s, LocalReflection(), Standard_True);
    s = tr.Shape();
    mirrored = reflect;
  }
  if (mirrored) trsf.Multiply(LocalReflection());
  s.Location(TopLoc_Location(trsf));
}

BaseGeometry::Geometry* Point::Copy(const Transform& t) const {
  auto* c = new Point(*this);
  c->SetTransform(t);
  return c;
}
BaseGeometry::Geometry* Vector::Copy(const Transform& t) const {
  auto* c = new Vector(*this);
  c->SetTransform(t);
  return c;
}
BaseGeometry::Geometry* Node::Copy(const Transform& t) const {
  auto* c = new Node(*this);
  c->SetTransform(t);
  return c;
}
BaseGeometry::Geometry* Text::Copy(const Transform& t) const {
  auto* c = new Text(*this);
  c->SetTransform(t);
  return c;
}

IMPLEMENT_STANDARD_RTTIEXT(MeshDataSource, MeshVS_DataSource)

MeshDataSource::MeshDataSource(const std::vector<double>& c, const std::vector<std::vector<int>>& e)
    : elements(e), coordinates(c) {
  const int n = NodeCount();
  for (int i = 0; i < n; ++i) allNodes.Add(i);
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) allElements.Add(i);
}

namespace {
MeshVS_EntityType ElementType(std::size_t k) {
  if (k == 1) return MeshVS_ET_0D;
  if (k == 2) return MeshVS_ET_Link;
  return MeshVS_ET_Face;
}
}  // namespace

Standard_Boolean MeshDataSource::GetGeomType(const Standard_Integer id, const Standard_Boolean isElement,
                                             MeshVS_EntityType& type) const {
  if (!isElement) {
    if (id < 0 || id >= NodeCount()) return Standard_False;
    type = MeshVS_ET_Node;
    return Standard_True;
  }
  if (id < 0 || id >= static_cast<int>(elements.size()) || elements[id].empty()) return Standard_False;
  type = ElementType(elements[id].size());
  return Standard_True;
}

Standard_Boolean MeshDataSource::GetGeom(const Standard_Integer id, const Standard_Boolean isElement,
                                         TColStd_Array1OfReal& coords, Standard_Integer& nbNodes,
                                         MeshVS_EntityType& type) const {
  const int n = NodeCount();
  if (!isElement) {
    if (id < 0 || id >= n) return Standard_False;
    type = MeshVS_ET_Node;
    nbNodes = 1;
    const int lo = coords.Lower();
    for (int k = 0; k < 3; ++k) coords(lo + k) = coordinates[3 * id + k];
    return Standard_True;
  }
  if (id < 0 || id >= static_cast<int>(elements.size())) return Standard_False;
  const auto& el = elements[id];
  nbNodes = static_cast<int>(el.size());
  if (el.empty()) return Standard_False;
  type = ElementType(el.size());
  const int lo = coords.Lower();
  for (std::size_t q = 0; q < el.size(); ++q) {
    const int j = el[q];
    if (j < 0 || j >= n || lo + 3 * static_cast<int>(q) + 2 > coords.Upper()) return Standard_False;
    for (int k = 0; k < 3; ++k) coords(lo + 3 * static_cast<int>(q) + k) = coordinates[3 * j + k];
  }
  return Standard_True;
}

Standard_Address MeshDataSource::GetAddr(const Standard_Integer, const Standard_Boolean) const { return nullptr; }

Standard_Boolean MeshDataSource::GetNodesByElement(const Standard_Integer id, TColStd_Array1OfInteger& nodes,
                                                   Standard_Integer& nbNodes) const {
  if (id < 0 || id >= static_cast<int>(elements.size())) return Standard_False;
  const auto& el = elements[id];
  nbNodes = static_cast<int>(el.size());
  if (nodes.Length() < nbNodes) return Standard_False;
  for (int q = 0; q < nbNodes; ++q) nodes(nodes.Lower() + q) = el[q];
  return Standard_True;
}

bool MeshDataSource::ChangeNodes(const std::vector<double>& c) {
  if (c.size() != coordinates.size()) return false;
  coordinates = c;
  return true;
}

namespace {
void BindLabels(MeshVS_DataMapOfIntegerAsciiString& map, const std::map<int, std::string>& labels) {
  map.Clear();
  map.ReSize(static_cast<int>(labels.size()));
  for (const auto& [id, text] : labels) map.Bind(id, TCollection_AsciiString(text.c_str()));
}
}  // namespace

bool MeshDataSource::SetNodeLabels(const std::map<int, std::string>& labels) {
  BindLabels(nodeLabels, labels);
  return true;
}
bool MeshDataSource::SetElementLabels(const std::map<int, std::string>& labels) {
  BindLabels(elementLabels, labels);
  return true;
}

Mesh::Mesh(const std::vector<double>& coordinates, const std::vector<std::vector<int>>& elements)
    : dataSource(new MeshDataSource(coordinates, elements)) {}

BaseGeometry::Geometry* Mesh::Copy(const Transform& t) const {
  auto* c = new Mesh(*this);
  c->SetTransform(t);
  return c;
}
bool Mesh::ChangeNodes(std::vector<double>& c) { return dataSource->ChangeNodes(c); }
bool Mesh::SetNodeLabels(std::map<int, std::string>& l) { return dataSource->SetNodeLabels(l); }
bool Mesh::SetElementLabels(std::map<int, std::string>& l) { return dataSource->SetElementLabels(l); }

}  // namespace shapegeo
