// Roads: the model objects (type code 135) on which wheels roll. A plane road is a flat rectangle, a
// micro-profile road a rectangle whose height is a function of the two road coordinates, a complex road a
// chain of other roads taken as one road of several segments (a nested complex part contributes all of
// its segments).
//
// Positions, the last five always surfaceStyle, pointStyle, lineStyle, color, visible:
//   plane         node, L [m], W [m], mu_s (1.1), k_r (1.3), n1 (2), n2 (2)
//   microprofile  node, L [m], W [m], profile H(x, y) [m], Smax [m] (no limit), mu_s, k_r, n1, n2
//   complex       list of roads
// A road checks its parameters when verified and rebuilds its surface geometries (one per segment) and
// the list of the bodies that carry them; a road whose node lies on a body moves with that body.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/vector3.h"
#include "model/ImageLeast.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class function;
class geomRoad;
class mvkGeomRectMesh;
class mvkGeomText;
class mvkNode;

class BaseRoad : public mvkImage {
 public:
  explicit BaseRoad(int subKind);

  // ===== Added operations =====
  virtual int GetMeshRows() = 0;
  virtual int GetMeshColumns() = 0;
  virtual bool IsFlatPicture() { return false; }
  // The placement node of a segment (position 0).
  virtual mvkNode* GetNode(int segment);
  virtual int GetBodyCount() = 0;
  // The body that holds the node (the node's container when it is a body, up the container chain).
  virtual mvkPassport* GetBody(int segment);
  // Body i of the body list; null when out of range.
  virtual mvkPassport* GetBodyAt(int i) = 0;

  // The placement transform becomes the world placement of segment 0's node.
  void RefreshPlacement();

  // ===== Picture: a name label, then a mesh of the surface =====
  // ≥ 0 line style (0 solid, 1 dash, 2 dotdot, 3 dashdot, 4 dashdotdot); < 0 points (−1 dot, −2 cross,
  // −3 thickdot); from the last five positions.
  int GetStyleCode();
  int GetStoredStyle() const { return styleCode; }
  // Every primitive dropped; the label and one mesh of GetMeshRows × GetMeshColumns made.
  void RebuildPrimitives() override;
  // Point (0, 0) of the first mesh.
  vector3 GetPosition() override;
  const trans& GetPlacement() const { return placement; }

  bool Fixation() override { return true; }
  void Reset() override {}
  bool IsMovable() override { return false; }

 protected:
  trans placement;
  int styleCode = 0;
  int colour = 0;
  bool pictureOutdated = true;
};

class mvkRoad : public BaseRoad {
 public:
  explicit mvkRoad(int subKind);
  ~mvkRoad() override;

  int GetMeshRows() override { return GetGridCountX(0); }
  int GetMeshColumns() override { return GetGridCountY(0); }
  bool IsFlatPicture() override { return GetRoadKind() == 1; }
  int GetBodyCount() override { return static_cast<int>(bodies.size()); }
  mvkPassport* GetBodyAt(int i) override;

  // ===== Added operations =====
  virtual vector3 GetSurfacePoint(double x, double y) { return vector3(); }
  virtual geomRoad* GetGeometry();
  geomRoad* GetGeometry2() { return GetGeometry(); }
  virtual int GetSubKind(int segment) = 0;
  // 0 here, 1 plane, 2 micro-profile, 3 complex.
  virtual int GetRoadKind() { return 0; }
  virtual int GetRoadSegmentCount() { return 1; }
  virtual double GetMuS(int segment) = 0;
  virtual double GetKR(int segment) = 0;
  virtual int GetGridCountX(int segment) = 0;
  virtual int GetGridCountY(int segment) = 0;
  virtual double GetLength(int segment) = 0;
  virtual double GetWidth(int segment) = 0;
  virtual double GetHeightLimit(int segment) = 0;
  virtual function* GetProfileFunction(int segment) = 0;
  // The simple road of the segment (the road itself on a simple road).
  virtual mvkRoad* GetPart(int segment) { return this; }
  virtual void CreateGeometry(std::vector<geomRoad*>& geometries, std::vector<mvkPassport*>& bodyList) = 0;

  bool Build() override;
  // Rebuilds the picture when the style moved between solid lines, other lines and points; then the
  // label and the mesh follow the road as edited.
  void UpdatePrimitives() override;
  // The current style is of the same family as the stored one: a·b > 0 or a = b.
  bool IsStyleUnchanged();
  // Mesh point (i, j) = the surface point at x = i·dx, y = −W/2 + j·dy carried to world; the label at (0, 0).
  void FillMesh(mvkGeomText* label, mvkGeomRectMesh* mesh, int style, std::uint32_t colour);
  // The placement of the road as edited (the node in its local system); false: none, road coordinates.
  bool GetDisplayTrans(trans& out);

  // Rebuilds the geometries and the body list and prepares the geometries; true.
  bool PrepareGeometry();
  // Refreshes the geometries once after each rebuild of a height table.
  void RefreshGeometries();
  void ClearGeometry();
  // Geometry of segment i (null out of range).
  geomRoad* GetGeometryAt(int i) const;
  int GetGeometryCount() const { return static_cast<int>(geometries.size()); }
  bool AreGeometriesRefreshed() const { return refreshed; }
  int GetN1() const { return n1; }
  int GetN2() const { return n2; }
  double GetDx() const { return dx; }
  double GetDy() const { return dy; }

 protected:
  // The road's checks; each queues its message with the road's full dotted name.
  bool CheckLength(int i);
  bool CheckMuS(int i) { return CheckCoefficient(i, 1); }
  bool CheckKR(int i) { return CheckCoefficient(i, 2); }
  bool CheckCoefficient(int i, int number);
  bool CheckGridCounts(int i);
  bool CheckProfileFunction(int i);
  bool CheckHeightLimit(int i);
  void ComputeGrid();
  bool Refuse(int group, int number);
  // A scalar parameter's value, `fallback` when absent (or an anonymous system object).
  double ScalarOr(int i, double fallback) const;
  // A length parameter's value (0 when it has none).
  double LengthAt(int i) const;
  int CountAt(int i) const;
  // The element of the body list of `b`, appended when new.
  static int BodyIndexIn(std::vector<mvkPassport*>& bodyList, mvkPassport* b);

  std::vector<geomRoad*> geometries;
  std::vector<mvkPassport*> bodies;
  bool refreshed = false;
  int n1 = 2, n2 = 2;
  double dx = 0.0, dy = 0.0;
};

class mvkPlaneRoad : public mvkRoad {
 public:
  mvkPlaneRoad();
  vector3 GetSurfacePoint(double x, double y) override { return vector3(x, y, 0.0); }
  int GetSubKind(int) override { return 15; }
  int GetRoadKind() override { return 1; }
  double GetMuS(int) override { return ScalarOr(3, 1.1); }
  double GetKR(int) override { return ScalarOr(4, 1.3); }
  int GetGridCountX(int) override { return CountAt(5); }
  int GetGridCountY(int) override { return CountAt(6); }
  double GetLength(int) override { return LengthAt(1); }
  double GetWidth(int) override { return LengthAt(2); }
  double GetHeightLimit(int) override { return 0.0; }
  function* GetProfileFunction(int) override { return nullptr; }
  void CreateGeometry(std::vector<geomRoad*>& geometries, std::vector<mvkPassport*>& bodyList) override;
  bool Verify() override;
};

class mvkMicroprofileRoad : public mvkRoad {
 public:
  mvkMicroprofileRoad();
  vector3 GetSurfacePoint(double x, double y) override;
  int GetSubKind(int) override { return 14; }
  int GetRoadKind() override { return 2; }
  double GetMuS(int) override { return ScalarOr(5, 1.1); }
  double GetKR(int) override { return ScalarOr(6, 1.3); }
  int GetGridCountX(int) override { return CountAt(7); }
  int GetGridCountY(int) override { return CountAt(8); }
  double GetLength(int) override { return LengthAt(1); }
  double GetWidth(int) override { return LengthAt(2); }
  double GetHeightLimit(int) override;
  function* GetProfileFunction(int) override;
  void CreateGeometry(std::vector<geomRoad*>& geometries, std::vector<mvkPassport*>& bodyList) override;
  bool Verify() override;
};

class mvkComplexRoad : public mvkRoad {
 public:
  mvkComplexRoad();
  mvkNode* GetNode(int segment) override;
  mvkPassport* GetBody(int segment) override;
  int GetSubKind(int segment) override;
  int GetRoadKind() override { return 3; }
  int GetRoadSegmentCount() override;
  double GetMuS(int segment) override;
  double GetKR(int segment) override;
  int GetGridCountX(int segment) override;
  int GetGridCountY(int segment) override;
  double GetLength(int segment) override;
  double GetWidth(int segment) override;
  double GetHeightLimit(int segment) override;
  function* GetProfileFunction(int segment) override;
  mvkRoad* GetPart(int segment) override;
  geomRoad* GetGeometry() override { return nullptr; }
  void CreateGeometry(std::vector<geomRoad*>& geometries, std::vector<mvkPassport*>& bodyList) override;
  // (3500, 4) without segments; (3500, 13) when a part is no road of this family or the chain of parts
  // comes back to a road it started from.
  bool Verify() override;
  // The parts in list order (nested lists opened).
  std::vector<mvkRoad*> Parts();
  // The simple roads below this one, each once, in segment order.
  std::vector<mvkRoad*> LeafRoads();
  // 1 + Σ n1·n2 over the leaves.
  int GetMeshSize();
  // The label, then one mesh per leaf road.
  void RebuildPrimitives() override;
  void UpdatePrimitives() override;

 private:
  // The part holding the segment and the segment's index in it; null when out of range.
  mvkRoad* Locate(int segment, int* local);
  bool HasCycle();
  int meshSize = 0;
};

