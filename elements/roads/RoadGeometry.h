// The surface geometry of one straight road segment, the light object the tire models and the wheel–road
// contact search query many times per step.
//
// Road frame: origin at the road's placement node, x along the road, y across it, z the upward surface
// normal. The segment covers 0 ≤ x ≤ L and −h ≤ y ≤ h (h half the width); the flat surface is z = 0, a
// micro-profile surface z = H(x, y). The node's world placement is read at every query, so a road on a
// moving body moves with it.
#pragma once

#include "expressions/UniformTables.h"
#include "kvcore/matrix.h"
#include "kvcore/trans.h"
#include "kvcore/vector3.h"

#include <cstdint>
#include <limits>

class function;
class mvkNode;
class mvkPassport;
class mvkRoad;

class geomRoad {
 public:
  // Reads the carrying body, node, length, half width and the two coefficients of segment 0 of the road.
  geomRoad(mvkRoad* road, int bodyIndex, int geometryIndex);
  // An empty geometry, never queried: a non-null hit marker only.
  geomRoad() = default;
  virtual ~geomRoad();
  geomRoad(const geomRoad&) = delete;
  geomRoad& operator=(const geomRoad&) = delete;

  // 0 flat, 1 profile.
  virtual std::int16_t GetKind() const = 0;
  // −1: the square [x ± r] × [y ± r] of the world point's road coordinates lies wholly beyond one edge;
  // 1: it lies wholly inside the rectangle; 0 otherwise.
  virtual std::int16_t ClassifySquare(const vector3& worldPoint, const double* r);
  virtual bool HasHeightLimit() const = 0;
  virtual double GetBoundingRadius() const = 0;
  virtual double GetHeightLimit() const = 0;
  // Segment from o along the unit direction d of length *len (road coordinates): 1 hit (*t its
  // parameter), 0 none, −1 a profile road without a profile function. guess: warm start of the profile
  // search.
  virtual int IntersectSegment(const vector3& o, const vector3& d, const double* len, double* t,
                               const double* guess) = 0;
  // The inclination (radians) of the surface across the section plane of a ray from o along d hitting
  // at *t, with the unit axle direction a and the section width *w (road coordinates).
  virtual double GetInclination(const vector3& o, const vector3& d, const double* r, const double* t,
                                const vector3& a, const double* w) = 0;
  // Builds the height table; true when it was rebuilt.
  virtual bool Prepare() { return false; }
  virtual void Refresh() {}

  // The node's world placement; the surface normal in world axes (third axis of the node).
  trans GetWorldTrans() const;
  vector3 GetNormal() const;
  // n · (p − o): the signed height of a world point over the road plane (no profile).
  double HeightAbove(const vector3& p) const;
  // The middle of the centre line in world.
  vector3 GetCentre() const;

  mvkPassport* body = nullptr;
  mvkNode* node = nullptr;
  double L = 0.0;
  double h = 0.0;
  double mu_s = 1.1;
  double k_r = 1.3;
  int bodyIndex = -1;
  int geometryIndex = 0;
  // A ray cast on a profile piece without its function was reported (once per piece).
  bool reportedNoProfile = false;
};

class geomPlaneRoad : public geomRoad {
 public:
  using geomRoad::geomRoad;
  geomPlaneRoad() = default;
  std::int16_t GetKind() const override { return 0; }
  bool HasHeightLimit() const override { return true; }
  double GetBoundingRadius() const override;
  double GetHeightLimit() const override { return 0.0; }
  int IntersectSegment(const vector3& o, const vector3& d, const double* len, double* t,
                       const double* guess) override;
  double GetInclination(const vector3& o, const vector3& d, const double* r, const double* t, const vector3& a,
                        const double* w) override;
};

class geomProfileRoad : public geomRoad {
 public:
  geomProfileRoad(mvkRoad* road, int bodyIndex, int geometryIndex);
  ~geomProfileRoad() override;
  std::int16_t GetKind() const override { return 1; }
  bool HasHeightLimit() const override { return hasLimit; }
  double GetBoundingRadius() const override;
  double GetHeightLimit() const override { return Smax; }
  int IntersectSegment(const vector3& o, const vector3& d, const double* len, double* t,
                       const double* guess) override;
  double GetInclination(const vector3& o, const vector3& d, const double* r, const double* t, const vector3& a,
                        const double* w) override;
  bool Prepare() override;
  void Refresh() override;
  // H(x, y) in metres (0 without a profile function).
  double Height(double x, double y);
  UniformTableFunc* GetTable() const { return table; }
  const UniformGrid& AxisX() const { return axisX; }
  const UniformGrid& AxisY() const { return axisY; }

  function* profile = nullptr;
  double Smax = std::numeric_limits<double>::max();
  bool hasLimit = false;

 private:
  UniformTableFunc* table = nullptr;
  UniformGrid axisX, axisY;
};

namespace velto::roads {
// IsBelow / IsAbove of a grid axis, and whether it overlaps the pair (a, b).
bool AxisOverlaps(const UniformGrid& g, double a, double b);
}  // namespace velto::roads
