// Exported interface of the geometry library: the one header compiled by the program and the library.
//
// Lengths across this interface are millimetres and angles radians; the program converts its metre
// values only through the model's geometry bridge. The value types of BaseDraw3D are complete here
// (the program and the library each compile their own copy of them); the geometry objects of
// BaseGeometry are made by the library's construction functions, owned by the caller and deleted
// through their virtual destructor. Kernel failures never leave the library: a construction that the
// kernel refuses answers null (or false). The one exception that crosses the boundary is
// BaseDraw3D::Exception (codes below), raised by the call-back curve when a call-back fails.
#pragma once

#include <cmath>
#include <list>
#include <map>
#include <string>
#include <vector>

#if defined(SHAPEGEO_BUILD)
#define SHAPEGEO_API __attribute__((visibility("default")))
#else
#define SHAPEGEO_API
#endif

extern "C" {
// Version of the geometry library as major*10000 + minor*100 + patch of the geometry kernel it
// was built against.
SHAPEGEO_API int ShapeGeoKernelVersion();
}

extern "C" {
// Sets a variable of the geometry kernel's environment (the process environment too).
SHAPEGEO_API void ShapeGeoSetEnvironment(const char* name, const char* value);
// The kernel's unit services: SI as the local system, "meter" as the current length unit, then the
// unit tables reloaded. 0 on success, -1 when the kernel refused.
SHAPEGEO_API int ShapeGeoSetUnitsSI();
// What one unit of the named kind ("LENGTH", ...) in the kernel's current units is in SI.
SHAPEGEO_API double ShapeGeoCurrentToSI(double value, const char* quantity);
}

namespace BaseDraw3D {

// The one exception of the interface, thrown by value.
//   0  a triangulation operation asked of an object that is not a solid
//   3  a row or column index of Transform out of range
//   4  a call-back curve evaluated without its data or the call-back it needs
//   5  the point call-back failed      6  the first-derivative call-back failed
//   7  the second-derivative call-back failed      8  the third-derivative call-back failed
struct Exception {
  int code = 0;
};

// A point or vector. Arguments are read only through the virtual getters, so any copy of the class
// is accepted on either side.
class XYZ {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  XYZ() = default;
  XYZ(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  XYZ(const XYZ& o) : x(o.X()), y(o.Y()), z(o.Z()) {}
  virtual ~XYZ() = default;

  virtual double X() const { return x; }
  virtual double Y() const { return y; }
  virtual double Z() const { return z; }
  virtual XYZ& SetX(double v) { x = v; return *this; }
  virtual XYZ& SetY(double v) { y = v; return *this; }
  virtual XYZ& SetZ(double v) { z = v; return *this; }
  virtual double Length() const { return std::sqrt(x * x + y * y + z * z); }
  // Divides by the length; a zero vector is the caller's to avoid.
  virtual XYZ& Normalize() {
    const double l = Length();
    x /= l;
    y /= l;
    z /= l;
    return *this;
  }
  virtual double Distance(const XYZ& o) const {
    const double dx = x - o.X(), dy = y - o.Y(), dz = z - o.Z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  XYZ& operator=(const XYZ& o) {
    const double ox = o.X(), oy = o.Y(), oz = o.Z();
    x = ox;
    y = oy;
    z = oz;
    return *this;
  }
  XYZ operator-(const XYZ& o) const { return XYZ(x - o.X(), y - o.Y(), z - o.Z()); }
  XYZ operator*(double k) const { return XYZ(x * k, y * k, z * k); }
  XYZ operator*=(double k) {
    x *= k;
    y *= k;
    z *= k;
    return *this;
  }
};

// A placement: a 3x4 matrix stored row by row, the linear part in columns 1-3 and the translation
// (millimetres) in column 4. Indices count from 1.
class Transform {
 public:
  double a[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  Transform() = default;
  Transform(double a11, double a12, double a13, double a14, double a21, double a22, double a23, double a24,
            double a31, double a32, double a33, double a34)
      : a{a11, a12, a13, a14, a21, a22, a23, a24, a31, a32, a33, a34} {}

  double Value(int row, int col) const {
    if (row < 1 || row > 3 || col < 1 || col > 4) throw Exception{3};
    return a[(row - 1) * 4 + (col - 1)];
  }
  XYZ GetColumn(int col) const {
    if (col < 1 || col > 4) throw Exception{3};
    return XYZ(a[col - 1], a[4 + col - 1], a[8 + col - 1]);
  }
};

}  // namespace BaseDraw3D

namespace BaseGeometry {

using BaseDraw3D::Transform;
using BaseDraw3D::XYZ;

// The abstract root of every object the library returns. The triangulation operations (Triangulate
// ... IsTriangulated) are the solid's; every other class throws Exception code 0 for them.
class SHAPEGEO_API Geometry {
 public:
  virtual ~Geometry();
  virtual Transform GetTransform() const = 0;
  // Replaces the placement (it is not composed with the previous one).
  virtual void SetTransform(const Transform& t) = 0;
  // A new object of the same class standing exactly at t.
  virtual Geometry* Copy(const Transform& t) const = 0;
  virtual int GetType() const = 0;
  virtual bool Triangulate(double deflection);
  virtual int GetFaceCount() const;
  virtual int GetTriangleCount(int face) const;
  virtual std::vector<std::vector<XYZ>>& GetFaceNodes();
  virtual std::vector<std::vector<std::vector<int>>>& GetFaceTriangles();
  virtual bool GetTriangle(int face, int triangle, XYZ& a, XYZ& b, XYZ& c) const;
  virtual double GetDeflection() const;
  virtual bool IsTriangulated() const;
};

// Type codes of GetType.
enum GeometryType { kText = 0, kPoint = 1, kVector = 2, kNode = 3, kCurve = 4, kSurface = 7, kShape = 8, kMesh = 9 };

class SHAPEGEO_API Text : public Geometry {
 public:
  ~Text() override;
};
class SHAPEGEO_API Point : public Geometry {
 public:
  ~Point() override;
};
class SHAPEGEO_API Vector : public Geometry {
 public:
  ~Vector() override;
};
class SHAPEGEO_API Node : public Geometry {
 public:
  ~Node() override;
};

// A line: one wire of one or more edges. Parameters are the kernel's edge parameters; the parameter
// operations stand on the first edge, or during an arc-length walk on the edge the walk reached.
class SHAPEGEO_API Curve : public Geometry {
 public:
  ~Curve() override;
  virtual bool HasCurrentEdge() const = 0;
  virtual void ClearCurrentEdge() = 0;
  // True for a wire of one edge whose curve is at least C2.
  virtual bool IsContinuity() const = 0;
  virtual bool ProjectPoint(XYZ& point, double& t, bool& atStart, bool& atEnd) = 0;
  virtual bool GetParameters(double t, double resolution, XYZ& point, XYZ& tangent, XYZ& normal, XYZ& binormal,
                             double& curvature) = 0;
  virtual bool ExtremaCurve(Curve* other, double& t1, double& t2, unsigned& count) = 0;
  // counts[k] points (at least 2) on the k-th edge, over the edge's range or the curve's whole range.
  virtual void Tesselate(std::vector<int>& counts, std::vector<XYZ>& points, bool useEdgeRange) = 0;
  virtual double Length() const = 0;
  // One step of an arc-length walk: the first call answers the start, each further call the point one
  // step further on; false with the end point when the step passes the end of the wire.
  virtual bool AbscissaPoint(double step, XYZ& point) = 0;
};

// A face (the first face of the held shape).
class SHAPEGEO_API Surface : public Geometry {
 public:
  ~Surface() override;
  virtual bool HasCurrentFace() const = 0;
  virtual void ClearCurrentFace() = 0;
  virtual bool ProjectPoint(XYZ& point, double& u, double& v, bool& flag1, bool& flag2, bool& flag3,
                            bool& flag4) = 0;
  virtual bool GetParameters(double u, double v, double resolution, XYZ& point, XYZ& normal, XYZ& minDirection,
                             XYZ& maxDirection, double& minCurvature, double& maxCurvature) = 0;
  virtual bool ExtremaCurve(Curve* curve, double& t, double& u, double& v, unsigned& count) = 0;
  virtual bool ExtremaSurface(Geometry* other, double& uA, double& vA, double& uB, double& vB,
                              unsigned& count) = 0;
};

// A solid (or shell, face set, wire or compound).
class SHAPEGEO_API Shape : public Geometry {
 public:
  ~Shape() override;
  virtual void MakeIsoCurves(int countU, int countV, bool circles) = 0;
  virtual void MakeEdgeCurves() = 0;
  virtual int GetCurveCount() const = 0;
  virtual int GetIsoCountU() const = 0;
  virtual int GetIsoCountV() const = 0;
  // The curve stays owned by the solid.
  virtual Geometry* GetCurve(int index) = 0;
  virtual Geometry* MakeSurface() const = 0;
  // Centre of mass in metres and the inertia tensor about it in kg·m² (axes parallel to the model's;
  // off-diagonal entries in tensor form, Ixy = -∫xy dm) of the solid with the given mass in kg.
  virtual void MassProperties(const double& mass, XYZ& centre, double& Ixx, double& Ixy, double& Ixz, double& Iyy,
                              double& Iyz, double& Izz) const = 0;
  // Volume in cubic metres.
  virtual double Volume() const = 0;
};

// Nodes (x, y, z per node) and elements (node indices from 0) shared by a mesh and its copies.
class SHAPEGEO_API Mesh : public Geometry {
 public:
  ~Mesh() override;
  virtual bool ChangeNodes(std::vector<double>& coordinates) = 0;
  virtual bool SetNodeLabels(std::map<int, std::string>& labels) = 0;
  virtual bool SetElementLabels(std::map<int, std::string>& labels) = 0;
};

// Call-backs of a function curve: the value call-back and the auxiliary call-back are kept, not
// called; the other four give the point and the first three derivatives at t.
using ValueCallback = bool (*)(void* data, double t, double& v);
using PointCallback = bool (*)(void* data, double t, double& a, double& b);
using AuxCallback = void (*)(double, double, double&, double&);

// Solids.
SHAPEGEO_API Geometry* MakeGeomBox(const double& dx, const double& dy, const double& dz);
SHAPEGEO_API Geometry* MakeGeomCylinder(const double& radius, const double& height);
SHAPEGEO_API Geometry* MakeGeomSphere(const double& radius);
SHAPEGEO_API Geometry* MakeGeomShape(Geometry* g);
// p points to a kernel shape (TopoDS_Shape).
SHAPEGEO_API Geometry* MakeGeomShape(void* p);
SHAPEGEO_API Geometry* MakeCutShape(Geometry* a, Geometry* b);
SHAPEGEO_API Geometry* MakeCommonShape(Geometry* a, Geometry* b);
SHAPEGEO_API Transform MakeMirrorTransform(XYZ& point, XYZ& normal);
SHAPEGEO_API Geometry* MakeMirrorShape(Geometry* g, Transform& t, XYZ& point, XYZ& normal);
SHAPEGEO_API Geometry* MakeGeomPrism(Geometry* profile, const XYZ& vec);
SHAPEGEO_API Geometry* MakeGeomRevolve(Geometry* profile, const XYZ& axis, const double& angle);
SHAPEGEO_API Geometry* MakeGeomPyramid(Geometry* base, std::vector<int>& counts, bool truncated, XYZ& apex,
                                       XYZ& basePoint, XYZ& cutPoint, XYZ& normal);

// Curves.
SHAPEGEO_API Geometry* MakeGeomPolyline(XYZ* points, int n);
SHAPEGEO_API Geometry* MakeGeomArc(XYZ& start, XYZ& end, XYZ& through);
SHAPEGEO_API Geometry* MakeGeomArc(XYZ& centre, XYZ& normal, double radius, XYZ& start, double angle);
SHAPEGEO_API Geometry* MakeGeomCircle(XYZ& centre, XYZ& normal, double radius);
SHAPEGEO_API Geometry* MakeGeomHelix(XYZ& p1, double r1, XYZ& p2, double r2, int turns);
SHAPEGEO_API Geometry* MakeGeomFunctionCurve(double t0, double t1, int continuity, void* data, ValueCallback value,
                                             PointCallback point, PointCallback d1, PointCallback d2,
                                             PointCallback d3, AuxCallback aux);
SHAPEGEO_API Geometry* MakeGeomCurve(Geometry* g);
// curve points to a kernel curve (Geom_Curve); the library shares its ownership.
SHAPEGEO_API Geometry* MakeGeomCurve(void* curve);
SHAPEGEO_API Geometry* MakeGeomCurve(void* curve, Transform& t);
SHAPEGEO_API Geometry* MakeGeomCompoundLine(const std::list<Geometry*>& parts);
SHAPEGEO_API Geometry* CloseWire(Geometry* profile);
SHAPEGEO_API bool GetCurveBounds(Geometry* profile, XYZ& first, XYZ& last);

// Surfaces, meshes and markers.
SHAPEGEO_API Geometry* MakeGeomPlane(XYZ& origin, XYZ& normal, XYZ& xdir, double uMin, double uMax, double vMin,
                                     double vMax);
// surface points to a kernel surface (Geom_Surface); the library shares its ownership.
SHAPEGEO_API Geometry* MakeGeomSurface(void* surface);
SHAPEGEO_API Geometry* MakeGeomSurface(void* surface, XYZ& unused, double uMin, double uMax, double vMin,
                                       double vMax);
SHAPEGEO_API Geometry* MakeGeomSurface(Geometry* g);
SHAPEGEO_API Geometry* SurfaceFromShape(Geometry* g);
SHAPEGEO_API Geometry* MakeGeomMesh(std::vector<double>& coordinates, std::vector<std::vector<int>>& elements);
SHAPEGEO_API Geometry* MakeGeomPoint(XYZ& p);
SHAPEGEO_API Geometry* MakeGeomVector(XYZ& from, XYZ& to, XYZ& origin);
SHAPEGEO_API Geometry* MakeGeomVector(XYZ& from, XYZ& to, double length, XYZ& origin);
SHAPEGEO_API Geometry* MakeGeomNode(XYZ& a, XYZ& b, XYZ& c, XYZ& d);
SHAPEGEO_API Geometry* MakeGeomNode(XYZ& a, XYZ& b, XYZ& c, XYZ& d, double size);
SHAPEGEO_API XYZ GetMassCenter(Geometry* g);

// The library's log: its descriptor is the log object and its flush and finish call-backs.
struct FullObjectEOSS {
  void* object = nullptr;
  void (*flush)(void* object) = nullptr;
  void (*finish)(void* object) = nullptr;
};
// Defines no main stream in this system: nothing is written.
SHAPEGEO_API void defineMyMainLogOstream();
SHAPEGEO_API const FullObjectEOSS& getMyLogOstream();

}  // namespace BaseGeometry
