// Point-sequence lines: the polyline through point objects ("polyLine"), the table polyline
// ("tablePolyLine", rows of a table file) and the approximated line ("apprLine", another line resampled
// at a fixed arc-length step).
//
// mvkBasePolyLine finds the line's own frame from the points (origin at the first point; the x axis
// along a line of collinear points, the z axis along the normal of planar points), keeps the points in
// that frame and builds straight segments or one smooth curve through or near them:
//   method 0  straight segments ("interpolateC0", or no option)
//   method 1  interpolating curve ("interpolateC2"; periodic when the last point repeats the first)
//   method 2  Bezier curve with the points as poles ("Bezier", at most 25 points)
//   method 3  approximating curve, C2 ("polygonC2"), within "Tolerance" (default 0.01 m)
//   method 4  approximating curve, C3 ("polygonC3")
// The curve handed to the geometry library is in millimetres, in the line's own frame; the fixed
// defining node carries that frame.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/kvstring.h"
#include "elements/lines/Line.h"

#include <ctime>
#include <memory>
#include <vector>

class Table;
class ProjectBinFile;

class mvkBasePolyLine : public mvkLine {
 public:
  mvkBasePolyLine(int subKind, int count, int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  ~mvkBasePolyLine() override;

  // ===== Added operations, in slot order =====
  // The position of the "lineApproximation" option; "Tolerance" follows it.
  virtual std::int16_t GetApproxOptionPos() = 0;
  virtual void GetPointsFrame(trans& out) = 0;
  virtual bool IsPlanarData() { return false; }
  virtual bool HasDataPlane() { return false; }
  virtual bool NeedsFrameSearch() { return true; }
  // Point i in the line's own system.
  virtual void GetLocalPoint(std::int16_t i, vector3& out) = 0;

  // ===== Overrides =====
  bool Build() override;
  void Reset() override;
  bool Verify() override { return Make(); }
  void UpdatePrimitives() override;
  void RebuildPrimitives() override;
  bool MakeGeometry() override;
  int GetPointCount(int n) override;
  void GetLastPoint(vector3& out) override;
  bool CheckProfile(mvkPrimitivSection* profile, void* unused) override;
  void GetSegmentPointCounts(std::vector<int>& counts, int n) override;

  // The Verify of the point-sequence kinds.
  bool Make();
  bool CalcSplineCoefficients();
  bool Bezier();

  // The drawn points for resolution n (0: the segment count), world axes.
  void DrawingPoints(int n, std::vector<vector3>& out);

  int GetMethod() const { return method; }
  int GetCount() const { return count; }
  bool IsClosed() const { return closed; }
  bool IsPlanar() const { return planar; }
  bool IsPlaneDefined() const { return planeDefined; }
  const trans& GetFrame() const { return frame; }
  double GetTolerance() const { return tolerance; }
  // The display step: 0 draws a smooth curve at the views' resolution; any other value draws it through
  // that many sample points per point of the line. Straight segments are drawn through their points
  // whatever the step.
  int GetDisplayStep() const { return displayStep; }
  void SetDisplayStep(int step) { displayStep = step < 0 ? 0 : step; }
  // The points in the line's own frame, metres.
  const std::vector<vector3>& GetFramePoints() const { return points; }
  // The smooth curve's point at parameter t, in the line's own frame (millimetres); false without one.
  bool CurvePoint(double t, vector3& out) const;
  double GetFirstParam() const { return firstParam; }
  double GetLastParam() const { return lastParam; }

  // The method code of a "lineApproximation" word: 0..4, or -1 for a refused one.
  static int MethodOfWord(int word);

 protected:
  void FrameAnalysis(const std::vector<vector3>& world);
  bool Interpolate();
  bool Approximate(int continuity);
  bool CheckSpacing(std::vector<vector3>& mm);

  trans frame;
  std::vector<vector3> points;
  std::int16_t count = 0;
  bool closed = false;
  bool planar = false;
  bool planeDefined = false;
  struct CurveHolder;
  std::unique_ptr<CurveHolder> curve;
  double firstParam = 0.0, lastParam = 0.0;
  double tolerance = 0.01;
  const double minSpacing = 1e-5;
  const int degreeMin = 4, degreeMax = 8;
  const int maxDegree = 14, maxSegments = 100;
  const int iterations = 2;
  const int cutting = 0;
  const double weight1 = 40.0, weight2 = 20.0, weight3 = 40.0;
  std::int16_t method = 0;
  int displayStep = 0;
};

// "polyLine" (202): position 0 a list of point objects.
class mvkPolyLine : public mvkBasePolyLine {
 public:
  mvkPolyLine();
  std::int16_t GetApproxOptionPos() override { return 1; }
  void GetPointsFrame(trans& out) override { out = trans(); }
  void GetLocalPoint(std::int16_t i, vector3& out) override;
  std::int16_t GetVertexCount() override;
  // The world position of list entry i; an index outside the list is the program error
  // "mvkPolyLine::GetPoint - error index".
  void GetPoint(std::int16_t i, vector3& out) override;
  int LineStylePosition() const override { return 3; }

 private:
  // The entries of the list of position 0 (nested lists flattened).
  std::vector<mvkPassport*> Entries();
};

// "apprLine" (26): the source line resampled every "step" metres of arc length.
class mvkApproxLine : public mvkBasePolyLine {
 public:
  mvkApproxLine();
  bool Verify() override;
  std::int16_t GetApproxOptionPos() override { return 2; }
  void GetPointsFrame(trans& out) override { out = trans(); }
  void GetLocalPoint(std::int16_t i, vector3& out) override;
  std::int16_t GetVertexCount() override { return static_cast<std::int16_t>(samples.size()); }
  void GetPoint(std::int16_t i, vector3& out) override;
  int LineStylePosition() const override { return 4; }
  const std::vector<vector3>& GetSamples() const { return samples; }

 private:
  std::vector<vector3> samples;
};

// "tablePolyLine" (10): the rows of a table file placed by a node. Layouts by the columns' units:
//   1 (length, length, length)  (c0, c1, c2)
//   2 (angle, length, length)   (c1 cos c0, c1 sin c0, c2)
//   3 (angle, angle, length)    (c2 sin c1 cos c0, c2 sin c1 sin c0, c2 cos c1)
//   4 (length, length)          (c0, c1, 0)
//   5 (angle, length)           (c1 cos c0, c1 sin c0, 0)
// The file is read again when its name, the method or its last-write time changes; a packed project
// carries the table itself. With "linePoints" = "importedPoints" the rows are also published as fixed
// point children "point1", "point2", ... of the line, in the line's own axes.
class mvkTablePolyLine : public mvkBasePolyLine {
 public:
  mvkTablePolyLine();
  ~mvkTablePolyLine() override;

  bool Build() override;
  bool Verify() override;
  bool IsVariable() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  std::int16_t GetVertexCount() override { return rowCount; }
  void GetPoint(std::int16_t i, vector3& out) override;
  std::int16_t GetApproxOptionPos() override { return 2; }
  void GetPointsFrame(trans& out) override;
  bool IsPlanarData() override { return layout == 4 || layout == 5; }
  bool HasDataPlane() override { return layout == 4 || layout == 5; }
  bool NeedsFrameSearch() override { return layout >= 1 && layout <= 3; }
  void GetLocalPoint(std::int16_t i, vector3& out) override;
  int LineStylePosition() const override { return 4; }

  // Row i in world axes, and in the node's parent system.
  void GetMyPoint(std::int16_t i, vector3& out);
  void lMyPoint(std::int16_t i, vector3& out);
  bool MakePointsArray();
  void UpdatePointObjects();
  bool RemovePointObjects();

  int GetLayout() const { return layout; }
  // How often the table file has been read.
  int GetReadCount() const { return reads; }

 private:
  // The layout of the table's columns (0 when none fits).
  int LayoutOf(Table& t);
  vector3 RowPoint(int row);
  bool Imported();
  std::vector<mvkPassport*> PointChildren();

  std::unique_ptr<Table> table;
  std::int16_t rowCount = 0;
  kvstring fileName;
  std::int64_t fileTime = 0;
  int storedMethod = -2;
  int layout = 0;
  int reads = 0;
};
