// The geometry library's own object classes behind the interface of shapegeo.h, and the conversions
// between the interface's value types and the kernel's. Internal to the library and its tests: it
// includes the geometry kernel's headers.
#pragma once

#include "shapegeo/shapegeo.h"

#include <MeshVS_DataMapOfIntegerAsciiString.hxx>
#include <MeshVS_DataSource.hxx>
#include <TColStd_PackedMapOfInteger.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include <memory>

namespace shapegeo {

using BaseDraw3D::Transform;
using BaseDraw3D::XYZ;

// Conversions (coordinates read through the XYZ's virtual getters).
SHAPEGEO_API gp_Pnt ToPnt(const XYZ& p);
SHAPEGEO_API gp_Vec ToVec(const XYZ& v);
// Raises the kernel's construction error for a null vector.
SHAPEGEO_API gp_Dir ToDir(const XYZ& v);
SHAPEGEO_API XYZ ToXYZ(const gp_Pnt& p);
SHAPEGEO_API XYZ ToXYZ(const gp_Vec& v);
SHAPEGEO_API gp_Trsf ToTrsf(const Transform& t);
SHAPEGEO_API Transform ToTransform(const gp_Trsf& t);

// Every edge of the shape, in explorer order, joined into one wire; a null wire when they do not join.
SHAPEGEO_API TopoDS_Wire WireFromEdges(const TopoDS_Shape& shape);
// Mean of 10 evenly spaced points over the edge's range.
SHAPEGEO_API gp_Pnt EdgeMeanPoint(const TopoDS_Edge& edge);
// Mean of the edges' mean points, each edge counting once.
SHAPEGEO_API gp_Pnt ProfileMeanPoint(const TopoDS_Wire& wire);
// First vertex of the first edge and last vertex of the last edge in connection order.
SHAPEGEO_API void WireEndPoints(const TopoDS_Wire& wire, gp_Pnt& first, gp_Pnt& last);

// The placement of a kernel shape. Locations hold rigid motions only: a reflection is kept as a
// reflected copy of the geometry (in the object's local x = 0 plane) with a rigid location, so that
// reading the placement back gives exactly what was set.
class SHAPEGEO_API Placement {
 public:
  static Transform Get(const TopoDS_Shape& s, bool mirrored);
  static void Set(TopoDS_Shape& s, bool& mirrored, const Transform& t);

 private:
  static void SetPlacement(TopoDS_Shape& s, bool& mirrored, const Transform& t);
};

class SHAPEGEO_API Point final : public BaseGeometry::Point {
 public:
  XYZ position;

  explicit Point(const XYZ& p) : position(p) {}
  Point(const Point&) = default;
  Transform GetTransform() const override { return Transform(); }
  void SetTransform(const Transform&) override {}
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kPoint; }
};

class SHAPEGEO_API Vector final : public BaseGeometry::Vector {
 public:
  XYZ direction;
  XYZ origin;

  Vector(const XYZ& start, const XYZ& end, const XYZ& o) : direction(end - start), origin(o) {}
  Vector(const Vector&) = default;
  Transform GetTransform() const override { return Transform(); }
  void SetTransform(const Transform&) override {}
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kVector; }
};

class SHAPEGEO_API Node final : public BaseGeometry::Node {
 public:
  XYZ first, second, third, fourth;
  double size = 0.0;

  Node(const XYZ& a, const XYZ& b, const XYZ& c, const XYZ& d) : first(a), second(b), third(c), fourth(d) {}
  Node(const Node&) = default;
  Transform GetTransform() const override { return Transform(); }
  void SetTransform(const Transform&) override {}
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kNode; }
};

class SHAPEGEO_API Text final : public BaseGeometry::Text {
 public:
  std::string text;
  XYZ position;

  Text(std::string s, const XYZ& p) : text(std::move(s)), position(p) {}
  Text(const Text&) = default;
  Transform GetTransform() const override { return Transform(); }
  void SetTransform(const Transform&) override {}
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kText; }
};

// The kernel's view of a mesh: nodes and elements by zero-based id.
class SHAPEGEO_API MeshDataSource : public MeshVS_DataSource {
 public:
  MeshDataSource(const std::vector<double>& coordinates, const std::vector<std::vector<int>>& elements);

  Standard_Boolean GetGeom(const Standard_Integer id, const Standard_Boolean isElement, TColStd_Array1OfReal& coords,
                           Standard_Integer& nbNodes, MeshVS_EntityType& type) const override;
  Standard_Boolean GetGeomType(const Standard_Integer id, const Standard_Boolean isElement,
                               MeshVS_EntityType& type) const override;
  Standard_Address GetAddr(const Standard_Integer id, const Standard_Boolean isElement) const override;
  Standard_Boolean GetNodesByElement(const Standard_Integer id, TColStd_Array1OfInteger& nodes,
                                     Standard_Integer& nbNodes) const override;
  const TColStd_PackedMapOfInteger& GetAllNodes() const override { return allNodes; }
  const TColStd_PackedMapOfInteger& GetAllElements() const override { return allElements; }

  // Accepted only with the current number of coordinates.
  bool ChangeNodes(const std::vector<double>& c);
  bool SetNodeLabels(const std::map<int, std::string>& labels);
  bool SetElementLabels(const std::map<int, std::string>& labels);
  const MeshVS_DataMapOfIntegerAsciiString& NodeLabels() const { return nodeLabels; }
  const MeshVS_DataMapOfIntegerAsciiString& ElementLabels() const { return elementLabels; }
  int NodeCount() const { return static_cast<int>(coordinates.size() / 3); }
  const std::vector<double>& Coordinates() const { return coordinates; }

  DEFINE_STANDARD_RTTIEXT(MeshDataSource, MeshVS_DataSource)

 private:
  std::vector<std::vector<int>> elements;
  std::vector<double> coordinates;
  TColStd_PackedMapOfInteger allNodes;
  TColStd_PackedMapOfInteger allElements;
  MeshVS_DataMapOfIntegerAsciiString nodeLabels;
  MeshVS_DataMapOfIntegerAsciiString elementLabels;
};

class SHAPEGEO_API Mesh final : public BaseGeometry::Mesh {
 public:
  Handle(MeshDataSource) dataSource;

  Mesh(const std::vector<double>& coordinates, const std::vector<std::vector<int>>& elements);
  Mesh(const Mesh&) = default;
  Transform GetTransform() const override { return Transform(); }
  void SetTransform(const Transform&) override {}
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kMesh; }
  bool ChangeNodes(std::vector<double>& coordinates) override;
  bool SetNodeLabels(std::map<int, std::string>& labels) override;
  bool SetElementLabels(std::map<int, std::string>& labels) override;
};

class SHAPEGEO_API Curve final : public BaseGeometry::Curve {
 public:
  TopoDS_Wire wire;
  TopoDS_Edge currentEdge;
  double currentParameter = 0.0;
  bool mirrored = false;

  explicit Curve(const TopoDS_Wire& w) : wire(w) {}
  Curve(const Curve& o) : BaseGeometry::Curve(), wire(o.wire), mirrored(o.mirrored) {}

  Transform GetTransform() const override { return Placement::Get(wire, mirrored); }
  void SetTransform(const Transform& t) override;
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kCurve; }

  bool HasCurrentEdge() const override { return !currentEdge.IsNull(); }
  void ClearCurrentEdge() override { currentEdge.Nullify(); }
  bool IsContinuity() const override;
  bool ProjectPoint(XYZ& point, double& t, bool& atStart, bool& atEnd) override;
  bool GetParameters(double t, double resolution, XYZ& point, XYZ& tangent, XYZ& normal, XYZ& binormal,
                     double& curvature) override;
  bool ExtremaCurve(BaseGeometry::Curve* other, double& t1, double& t2, unsigned& count) override;
  void Tesselate(std::vector<int>& counts, std::vector<XYZ>& points, bool useEdgeRange) override;
  double Length() const override;
  bool AbscissaPoint(double step, XYZ& point) override;

  // Nearest points of two edges, or the middle of a stretch where they coincide.
  static bool ExtremaCurve(const TopoDS_Edge& e1, const TopoDS_Edge& e2, double& t1, double& t2, unsigned& count);
  // Every coincident parameter pair of two edges, appended to the lists.
  static bool IntersectCurve(TopoDS_Edge& e1, TopoDS_Edge& e2, std::list<double>& params1,
                             std::list<double>& params2);

  // The first edge in wire order, and the edge after currentEdge (null after the last).
  TopoDS_Edge FirstEdge() const;
  TopoDS_Edge NextEdge() const;

 private:
  bool WalkOn(double step, XYZ& point);
};

// Edge-level evaluation shared by the curve and surface operations: the edge's 3-D curve, or its
// curve on a surface, with the edge's location applied.
SHAPEGEO_API bool HasEdgeCurve(const TopoDS_Edge& edge);
SHAPEGEO_API bool PointOnEdge(const TopoDS_Edge& edge, double t, gp_Pnt& p);
SHAPEGEO_API bool ProjectOnEdge(const gp_Pnt& p, const TopoDS_Edge& edge, double& t);

class SHAPEGEO_API Surface final : public BaseGeometry::Surface {
 public:
  TopoDS_Shape shape;
  TopoDS_Face currentFace;
  bool mirrored = false;

  explicit Surface(const TopoDS_Shape& s) : shape(s) {}
  Surface(const Surface& o) : BaseGeometry::Surface(), shape(o.shape), mirrored(o.mirrored) {}

  Transform GetTransform() const override { return Placement::Get(shape, mirrored); }
  void SetTransform(const Transform& t) override { Placement::Set(shape, mirrored, t); }
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kSurface; }

  bool HasCurrentFace() const override { return !currentFace.IsNull(); }
  void ClearCurrentFace() override { currentFace.Nullify(); }
  bool ProjectPoint(XYZ& point, double& u, double& v, bool& flag1, bool& flag2, bool& flag3, bool& flag4) override;
  bool GetParameters(double u, double v, double resolution, XYZ& point, XYZ& normal, XYZ& minDirection,
                     XYZ& maxDirection, double& minCurvature, double& maxCurvature) override;
  bool ExtremaCurve(BaseGeometry::Curve* curve, double& t, double& u, double& v, unsigned& count) override;
  bool ExtremaSurface(BaseGeometry::Geometry* other, double& uA, double& vA, double& uB, double& vB,
                      unsigned& count) override;

  TopoDS_Face FirstFace() const;
};

class SHAPEGEO_API Shape final : public BaseGeometry::Shape {
 public:
  TopoDS_Shape shape;
  bool triangulated = false;
  double deflection = 0.0;
  std::vector<std::vector<XYZ>> faceNodes;
  std::vector<std::vector<std::vector<int>>> faceTriangles;
  std::vector<std::unique_ptr<BaseGeometry::Geometry>> curves;
  int isoCountU = 0;
  int isoCountV = 0;
  bool mirrored = false;

  explicit Shape(const TopoDS_Shape& s) : shape(s) {}
  Shape(const Shape& o) : BaseGeometry::Shape(), shape(o.shape), mirrored(o.mirrored) {}
  ~Shape() override;

  Transform GetTransform() const override { return Placement::Get(shape, mirrored); }
  void SetTransform(const Transform& t) override { Placement::Set(shape, mirrored, t); }
  BaseGeometry::Geometry* Copy(const Transform& t) const override;
  int GetType() const override { return BaseGeometry::kShape; }

  bool Triangulate(double deflection) override;
  int GetFaceCount() const override { return static_cast<int>(faceTriangles.size()); }
  int GetTriangleCount(int face) const override { return static_cast<int>(faceTriangles[face].size()); }
  std::vector<std::vector<XYZ>>& GetFaceNodes() override { return faceNodes; }
  std::vector<std::vector<std::vector<int>>>& GetFaceTriangles() override { return faceTriangles; }
  bool GetTriangle(int face, int triangle, XYZ& a, XYZ& b, XYZ& c) const override;
  double GetDeflection() const override { return deflection; }
  bool IsTriangulated() const override { return triangulated; }

  void MakeIsoCurves(int countU, int countV, bool circles) override;
  void MakeEdgeCurves() override;
  int GetCurveCount() const override { return static_cast<int>(curves.size()); }
  int GetIsoCountU() const override { return isoCountU; }
  int GetIsoCountV() const override { return isoCountV; }
  BaseGeometry::Geometry* GetCurve(int index) override;
  BaseGeometry::Geometry* MakeSurface() const override;
  void MassProperties(const double& mass, XYZ& centre, double& Ixx, double& Ixy, double& Ixz, double& Iyy,
                      double& Iyz, double& Izz) const override;
  double Volume() const override;

  // Distances from the axis through the origin along direction are multiplied by ratio.
  void SetScale(const XYZ& direction, double ratio);
};

}  // namespace shapegeo
