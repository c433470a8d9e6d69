// The section of a profile solid: a planar profile line turned into a plane polygon in the plane z = 0
// of a solid's frame, checked and integrated.
//
// The polygon is the profile projected parallel to z, or centrally from an apex onto z = 0 (the base
// of a pyramid). Project builds and checks it: repeated points dropped, the outline closed, at least
// three distinct points, no self-intersection, and in axis mode (bodies of revolution) nothing below
// the axis y = 0 and at most one stretch along it. Desk messages (group 700, the owner's full name):
// 8 a point below the axis, 9 too few points, 10 a profile that crosses itself, 15 a profile that
// touches the axis in two places.
//
// GetIntegral integrates the polygon at the integration detail (128 segments per curve): area A,
// centroid (x̄, ȳ) and the second moments about the centroid Jxx = ∫y² dA, Jyy = ∫x² dA,
// Jxy = ∫xy dA, returned as a mass record of mass 0, centre (x̄, ȳ, 0) and the entries
// (Jxx, Jxy, 0, Jyy, 0, Jxx + Jyy); the turning sense does not change the result.
#pragma once

#include "kvcore/mechanics.h"
#include "kvcore/trans.h"
#include "kvcore/vector3.h"

#include <vector>

class mvkLine;
class kvstring;

class mvkPrimitivSection {
 public:
  static constexpr int kIntegrationDetail = 128;

  // Parallel projection.
  mvkPrimitivSection(mvkLine* profile, const trans& frame, bool orientationWanted, bool axisMode);
  // Central projection from apex (in the solid's frame).
  mvkPrimitivSection(mvkLine* profile, const trans& frame, const vector3& apex, bool orientationWanted);
  virtual ~mvkPrimitivSection() = default;

  // 0 failure (with its desk message when name is given), 1 a closed polygon, 2 a polygon that runs
  // along the axis.
  int Project(const kvstring* name, int detail, bool skipCheck);
  int ProjectDefault(const kvstring* name) { return Project(name, kIntegrationDetail, false); }
  // −1 the apex below every point of the profile, 1 above, 0 otherwise.
  int VertexPosition();
  // The mean of the midpoints of the profile's extreme points along x, y and z (world axes).
  vector3 GetReferencePoint();
  MIC GetIntegral();
  double GetArea() const { return area; }
  // Re-projects for drawing at detail d (raised to the minimum detail); false when nothing changed.
  bool ChangeDetail(int d);
  // The polygon at the integration detail.
  void GetLocals(std::vector<double>& x, std::vector<double>& y);
  // The frame turned by −θ about x, so that a profile at the angle θ from the xy plane comes into it.
  void TurnAboutX(double theta);
  bool IsSimple() const;

  bool IsCounterClockwise() const { return counterClockwise; }
  int GetCount() const { return static_cast<int>(xs.size()); }
  const std::vector<double>& GetX() const { return xs; }
  const std::vector<double>& GetY() const { return ys; }
  const trans& GetFrame() const { return frame; }

 private:
  void FetchPoints(int detail);
  int Desk(const kvstring* name, int number);

  mvkLine* profile;
  std::vector<double> xs, ys;
  bool orientationWanted;
  bool counterClockwise = false;
  double area = 0.0;
  std::vector<vector3> points;
  int pointsDetail = -1;
  int detail = -1;
  trans frame;
  vector3 apex;
  bool central = false;
  bool axisMode = false;
  int minimumDetail = 0;
};
