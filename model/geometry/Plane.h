// Surfaces and planes.
//
// mvkBaseSurface is the base of everything with a surface: planes, solids and grid surfaces. It adds
// three queries: a zero vector, the characteristic radius (1e11: flat and unbounded) and whether the
// surface is a sphere.
//
// mvkPlane (type code 108) is a bounded, drawable plane: a local system whose third axis is the plane's
// normal, placed by a constant node that the plane owns and writes (its defining node). Other objects
// ask a plane for its normal, its signed distance from the owner's origin, its placement or a kvcore
// plane (GetPlane). It draws a rectangular grid of GetSizeX × GetSizeY metres with
// GetGridCountX × GetGridCountY vertices and a name label, and it builds a bounded face in the geometry
// library in its own axes.
//
// Positions: the definition of the kind, then the x direction (a vector, optional), size X, size Y,
// grid count X, grid count Y, display mode, grid style, fill style (flags), colour and visibility.
//
// Kinds (sub-kind): 3 (void) and 2 "plane": normal vector, distance; 69 "planePV": point, normal
// vector; 68 "planePPP": three points; 4 (reference): a plane.
// Checks (desk group 400, the plane's full name): 0 a size not a length, 1 a grid count not
// dimensionless, 2 the distance not a length, 3 three points on one line, 4 the x direction along the
// normal (with the vector's name as second argument).
#pragma once

#include "kvcore/plane.h"
#include "kvcore/trans.h"
#include "model/LocalSystem.h"

#include <cstdint>

class mvkNodeConst;

class mvkBaseSurface : public mvkLocalSystem {
 public:
  mvkBaseSurface(int typeCode, int subtype, int parameterCount)
      : mvkLocalSystem(typeCode, subtype, parameterCount, -1, nullptr, false) {}

  // ===== Added operations, in slot order =====
  virtual vector3 GetZeroVector() { return vector3(); }
  virtual double GetRadius() { return 1e11; }
  virtual bool IsSpherical() { return false; }
};

// A rectangular mesh of rows × points per row vertices (world points, metres) that its owner writes.
class mvkGeomRectMesh : public mvkGeomPrimitive {
 public:
  mvkGeomRectMesh(int rows, int pointsPerRow, int style, std::uint32_t colour, bool flat);
  int GetKind() const override { return 10; }
  int GetRows() const { return rows; }
  int GetPointsPerRow() const { return pointsPerRow; }
  bool IsFlat() const { return flag != 0; }
  // The vertex (row, point), written in place; no range check.
  vector3& GetPoint(int row, int point) { return points[static_cast<std::size_t>(row * pointsPerRow + point)]; }
  const vector3& GetPoint(int row, int point) const { return points[static_cast<std::size_t>(row * pointsPerRow + point)]; }
  // View copies of the vertices; the box spans them and the depth key is its far side.
  void Transform(const matrix& view) override;
  // The nearest of the rows' polylines and of the segments between neighbouring rows at every point.
  double PickDistance(double x, double y, vector3& out) const override;

 private:
  int rows;
  int pointsPerRow;
  std::vector<vector3> points;
  std::vector<vector3> viewPoints;
};

class mvkPlane : public mvkBaseSurface {
 public:
  mvkPlane(int subtype);
  ~mvkPlane() override;

  // The plane itself for 0, 106 and 108.
  mvkPassport* CastTo(int typeCode) override;
  // Makes the defining node (once), the picture and the face; then Verify.
  bool Build() override;
  bool Fixation() override;
  void Reset() override;
  // The checks of the kind, the grid, then the placement written into the defining node.
  bool Verify() override;
  void RebuildPrimitives() override;
  void UpdatePrimitives() override;
  // The grid's first vertex in world axes.
  vector3 GetPosition() override;
  // The bounded face in the plane's own axes.
  bool MakeGeometry() override;

  // ===== Added operations, in slot order =====
  // The placement in the owner's system, computed from the definition.
  virtual trans CalcTrans() = 0;
  // Column 3 of the defining node's local matrix.
  virtual vector3 GetLocalNormal();
  // The local normal in world axes.
  virtual vector3 GetWorldNormal();
  // Local normal · the defining node's local origin: the signed distance from the owner's origin.
  virtual double GetDistance();
  // Sizes in metres (default 1) and grid counts (default 2) from the trailing positions.
  virtual double GetSizeX();
  virtual double GetSizeY();
  virtual int GetGridCountX();
  virtual int GetGridCountY();

  // The plane (normal and a point of it) in `system`'s axes; null for world axes.
  plane GetPlane(mvkPassport* system);
  // The drawing style from the display mode, grid style and fill style flags.
  std::int16_t GetStyle();
  // The x direction parameter when it is set and not an anonymous system object.
  mvkPassport* GetAxisXParam();

  int GetGridX() const { return gridCountX; }
  int GetGridY() const { return gridCountY; }
  double GetStepX() const { return stepX; }
  double GetStepY() const { return stepY; }
  mvkPassport* GetBody() const { return body; }

 protected:
  // The first of the ten trailing positions.
  int FirstTrailing() const;
  // The checks shared by the kinds with a definition (x direction, sizes, grid counts), the grid and
  // the placement.
  bool VerifyCommon(const vector3& normal);
  // The rotation with z along n and x toward the x direction (projected into the plane).
  matrix Orientation(const vector3& n);
  // Grid counts and steps from the getters.
  void UpdateGrid();
  double ScalarOr(int position, double fallback);
  // Keeps the on-body flag current before a geometric query.
  void RefreshOnBody();
  void Desk(int number);
  // The system the plane lives in (null without owner or host).
  mvkPassport* OwnSystem();

  std::int16_t style = 0;
  int gridCountX = -1;
  int gridCountY = -1;
  double stepX = 0.0;
  double stepY = 0.0;
  mvkPassport* body = nullptr;
  bool onBody = false;
  bool fixed = false;
  mvkNodeConst* node = nullptr;
};

// By a normal vector and the distance from the owner's origin ("plane", and the void kind).
class mvkPlaneNormal : public mvkPlane {
 public:
  explicit mvkPlaneNormal(int subtype) : mvkPlane(subtype) {}
  trans CalcTrans() override;
  bool Verify() override;
};
class mvkPlaneDef : public mvkPlaneNormal {
 public:
  mvkPlaneDef() : mvkPlaneNormal(2) {}
};
class mvkPlaneVoid : public mvkPlaneNormal {
 public:
  mvkPlaneVoid() : mvkPlaneNormal(3) {}
};

// Through a point with a normal vector ("planePV").
class mvkPlanePV : public mvkPlane {
 public:
  mvkPlanePV() : mvkPlane(69) {}
  trans CalcTrans() override;
  bool Verify() override;
};

// Through three points ("planePPP"): the normal is (p2 − p1) × (p3 − p1), the origin p1.
class mvkPlanePPP : public mvkPlane {
 public:
  mvkPlanePPP() : mvkPlane(68) {}
  trans CalcTrans() override;
  bool Verify() override;
};

// Another plane, carried into this plane's system.
class mvkPlaneRef : public mvkPlane {
 public:
  mvkPlaneRef() : mvkPlane(4) {}
  trans CalcTrans() override;
  bool Verify() override;
  double GetSizeX() override;
  double GetSizeY() override;
  int GetGridCountX() override;
  int GetGridCountY() override;

 private:
  mvkPlane* Target();
};

// The plane of an object; null otherwise.
mvkPlane* AsPlane(mvkPassport* obj);
