// Grid surfaces (type code 106): smooth surfaces through a rectangular grid of points, made into a
// B-spline or Bezier surface of the geometry kernel in the surface's own axes (millimetres) and
// wrapped as a geometry-library object.
//
// Approximation methods: 0 bilinear through the points (degree 1, C0), 1 C2 interpolation, 2 C2 and
// 3 C3 approximation within the tolerance (millimetres), 4 a Bezier surface on the points (at most
// MaxDegree + 1 rows and columns: desk (600, 10) / (600, 11) with the surface's name and that limit).
//
// "functionXY" (23): node, function z = f(x, y) (two length arguments, length values), "l1", "l2"
// (grid sizes, 1 m), "n1", "n2" (grid counts, 2), surface, point and line style flags, colour: the
// graph sampled on a grid centred on the node, always by method 0. Checks: (400, 0) a size that is no
// length, (400, 1) a count with units, (600, 0) more than two arguments, (600, 1) an argument that is
// no length, (600, 2) values that are no length, (600, 3) an evaluation that fails on the grid.
//
// "tableSurface" (10): node, table file name, "qPoints" (points per grid row; detected when absent),
// "surfaceApproximation" (123..127: methods 0..4), "Tolerance" (metres), style flags, colour: the points
// of a three-column table (x, y, z; φ, r, z; or φ, θ, ρ) in the node's axes, row after row. A row starts
// where the step between records more than doubles. Checks: (500, 5) not three columns or fewer than 4
// records, (500, 6) columns that are neither lengths nor angles in one of the three layouts, (600, 4)
// fewer than 2 points per row, (600, 5) rows of different lengths or no row found (with (600, 12) for
// coincident records), (600, 6) records that do not fill the rows, (600, 7) a single row, (600, 8) a
// tolerance that is no length, (600, 9) a negative tolerance. A packed project carries the table.
#pragma once

#include "kvcore/trans.h"
#include "model/geometry/Plane.h"

#include <memory>

class mvkNodeRef;
class function;
class Table;
class ProjectBinFile;

class mvkSurface : public mvkBaseSurface {
 public:
  mvkSurface(int subtype);
  ~mvkSurface() override;

  // ===== Added operations, in slot order =====
  // Rows and columns of the defining grid (detail 0) or of the drawing grid.
  virtual int GetCountU(int detail) = 0;
  virtual int GetCountV(int detail) = 0;
  // Grid point (i, j) in world axes and in the surface's own axes (its node), metres.
  virtual vector3 GetWorldPoint(int i, int j) = 0;
  virtual vector3 GetLocalPoint(int i, int j) = 0;

  // Builds the kernel surface by the current method; false only for a method outside 0..4.
  bool BuildSurface();
  // Wraps the kernel surface as the geometry object.
  bool MakeGeometry() override;
  // The mesh style from the surface, line and point style flags.
  std::int16_t GetDrawStyle();

  void SetApproximation(int method, double toleranceMm) {
    approximation = static_cast<std::int16_t>(method);
    tolerance = toleranceMm;
  }
  bool IsBuilt() const { return built != 0; }
  // The kernel surface's parameter range (infinite bounds become 0..1).
  void GetBounds(double& u0, double& u1, double& v0, double& v1) const;
  // The kernel surface's point at (u, v), millimetres; false without a surface.
  bool Evaluate(double u, double v, vector3& out) const;
  // The largest Bezier degree of the kernel.
  static int MaxBezierDegree();

 protected:
  struct KernelSurface;
  std::unique_ptr<KernelSurface> kernel;
  std::uint8_t built = 0;
  std::int16_t approximation = 0;
  double tolerance = 0.01;
  double uMin = 0.0, uMax = 1.0, vMin = 0.0, vMax = 1.0;
};

class mvkBSurfaceFunction : public mvkSurface {
 public:
  mvkBSurfaceFunction();
  ~mvkBSurfaceFunction() override;

  bool Build() override;
  bool Verify() override;
  void UpdatePrimitives() override;
  vector3 GetPosition() override;

  int GetCountU(int) override { return nx; }
  int GetCountV(int) override { return ny; }
  vector3 GetWorldPoint(int i, int j) override;
  vector3 GetLocalPoint(int i, int j) override;

  double GetStepX() const { return dx; }
  double GetStepY() const { return dy; }

 private:
  function* Function();
  trans NodeToWorld();

  int nx = 2, ny = 2;
  double dx = 1.0, dy = 1.0;
  mvkNodeRef* node = nullptr;
};

class mvkBSurfaceTable : public mvkSurface {
 public:
  mvkBSurfaceTable();
  ~mvkBSurfaceTable() override;

  bool Build() override;
  bool Verify() override;
  void RebuildPrimitives() override;
  void UpdatePrimitives() override;
  vector3 GetPosition() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  // Defining grid at detail 0; at another detail the drawing grid (detail ÷ 8 points between rows).
  int GetCountU(int detail) override;
  int GetCountV(int detail) override;
  vector3 GetWorldPoint(int i, int j) override;
  vector3 GetLocalPoint(int i, int j) override;

  bool LoadTable(const kvstring& name);
  // The drawing mesh at the detail, world axes.
  void GetMeshPoints(int detail, mvkGeomRectMesh& mesh);
  int GetPointsPerRow() const { return perRow; }
  int GetCoordinateKind() const { return coordinates; }
  int GetReads() const { return reads; }
  const Table* GetTable() const { return table.get(); }

 private:
  bool MakeNode();
  vector3 Record(int k) const;
  int RecordCount() const;
  // Points per row from "qPoints" or detected (steps 5 to 7 of the check); false with its message.
  bool FindRows();
  int MethodFromFlag(bool report);
  trans NodeToWorld();

  std::unique_ptr<Table> table;
  int perRow = -1;
  kvstring fileName;
  std::int64_t fileTime = 0;
  std::int16_t coordinates = 1;
  int reads = 0;
  mvkNodeRef* node = nullptr;
};
