// Lines (type code 107): curves in space that solids sweep, contact forces follow, plots and the 3-D
// views draw.
//
// Every line is a local system placed by its defining node and owns one curve of the geometry library
// (millimetres, in the line's own frame). Its points in world axes (metres) come from that curve:
// GetCoordsWorld tessellates it edge by edge with the counts of GetSegmentPointCounts and places the
// points by the line's frame. A resolution n of 0 stands for the program's segment count
// (mvkImage::GetSegmentCount, 32 at start-up, at most 128).
//
// Positions: the kind's definition, then its options, then the visibility flag the image adds. The
// "lineStyle" option (flag words 27..31) becomes the style code 0..4 of the polyline primitive.
//
// The primitives of a line: a name label first, then the polyline primitive (mvkGeomPolyLine) holding
// the drawn points.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/vector3.h"
#include "model/LocalSystem.h"
#include "model/TypeCodes.h"
#include "model/geometry/GeomPrimitives.h"

#include <cstdint>
#include <functional>
#include <vector>

class mvkPrimitivSection;

// The points of a drawn line, world axes (metres).
class mvkGeomPolyLine : public mvkGeomPrimitive {
 public:
  mvkGeomPolyLine(std::uint32_t colour, int style, int flag) : mvkGeomPrimitive(colour, style, flag) {}
  int GetKind() const override { return 3; }
  // View copies of the points; the box spans them and the depth key is its far side.
  void Transform(const matrix& view) override;
  // The polyline's screen distance (velto::pick::PickPolyline over the view points).
  double PickDistance(double x, double y, vector3& out) const override;
  void SetPointCount(int n) { points.assign(static_cast<std::size_t>(n < 0 ? 0 : n), vector3()); }
  int GetPointCount() const { return static_cast<int>(points.size()); }
  std::vector<vector3>& GetPoints() { return points; }
  const std::vector<vector3>& GetPoints() const { return points; }
  const std::vector<vector3>& GetViewPoints() const { return viewPoints; }

 private:
  std::vector<vector3> points;
  std::vector<vector3> viewPoints;
};

namespace velto::lines {

// Type and sub-kind codes.
using velto::kinds::kLineType;
constexpr int kLineRef = 4;
constexpr int kMirrorLine = 6;
constexpr int kTablePolyLine = 10;
constexpr int kFunctionX = 23;
constexpr int kFunctionPolar = 24;
constexpr int kApproxLine = 26;
constexpr int kPolyLine = 202;
constexpr int kCircle = 203;
constexpr int kCircle3Point = 204;
constexpr int kSpiral = 205;
constexpr int kCompoundLine = 206;

// Desk message group of the lines.
constexpr int kGroupLine = 500;

// The check of a profile record (the sections of the profile solids install it); true while none is
// installed.
using ProfileCheck = std::function<bool(mvkPrimitivSection* profile, mvkPassport* line)>;
void SetProfileCheck(ProfileCheck check);
bool RunProfileCheck(mvkPrimitivSection* profile, mvkPassport* line);

// The word code of the flag at position i of obj; 0 when the position holds no flag.
int FlagAt(mvkPassport* obj, int i);

}  // namespace velto::lines

class mvkLine : public mvkLocalSystem {
 public:
  // Type code 107; count definition and option positions (the image adds the visibility flag).
  mvkLine(int subKind, int count, int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  ~mvkLine() override;

  // ===== Added operations, in slot order =====
  // Tessellation points of the whole line for resolution n (0: the segment count).
  virtual int GetPointCount(int n) = 0;
  // The tessellated line in world axes, metres.
  virtual void GetCoordsWorld(int n, std::vector<vector3>& out);
  virtual std::int16_t GetVertexCount() { return static_cast<std::int16_t>(GetPointCount(0)); }
  // Point i of GetCoordsWorld(0) (world axes); an index outside the points gives (0, 0, 0).
  virtual void GetPoint(std::int16_t i, vector3& out);
  void GetFirstPoint(vector3& out) { GetPoint(0, out); }
  virtual void GetLastPoint(vector3& out) { GetPoint(static_cast<std::int16_t>(GetVertexCount() - 1), out); }
  // 0 solid, 1 dash, 2 dotdot, 3 dashdot, 4 dashdotdot.
  virtual int GetLineStyle();
  virtual bool CheckProfile(mvkPrimitivSection* profile, void* unused) { return true; }
  // Appends the point count of every edge of the line's curve, in wire order.
  virtual void GetSegmentPointCounts(std::vector<int>& counts, int n) { counts.push_back(GetPointCount(n)); }

  // ===== Overrides =====
  bool IsVariable() override;
  bool Build() override { return true; }
  bool Verify() override { return true; }
  void UpdatePrimitives() override;
  void DrawInView(mvkDisplay& display) override;
  void RebuildPrimitives() override;
  vector3 GetPosition() override;

  // The position of the kind's "lineStyle" option; -1 when the kind has none.
  virtual int LineStylePosition() const { return -1; }
  // n, or the segment count when n is 0.
  int Resolution(int n);
  // The label and the polyline primitive (null when missing).
  mvkGeomText* Label();
  mvkGeomPolyLine* PolyPrimitive();

 protected:
  // The placement of the line's own frame in world axes.
  trans WorldFrame();
  // Desk message (500, number) with the line's full name.
  void Desk(int number, int group = velto::lines::kGroupLine);
  // The fixed defining node of the point-sequence, mirror and compound kinds: made once, a worker of the
  // line, anonymous, child of the owner, registered with the host, built and inserted before the line.
  bool AdoptConstNode();
  // Writes the drawn points, colour and style into the primitives.
  void FillPrimitive(const std::vector<vector3>& points);
};

// A reference to another line: a working line of the referenced kind carries a copy of its parameters.
class mvkLineRef : public mvkLine {
 public:
  mvkLineRef();
  ~mvkLineRef() override;

  bool Build() override;
  bool Verify() override;
  int GetPointCount(int n) override;
  void GetCoordsWorld(int n, std::vector<vector3>& out) override;
  std::int16_t GetVertexCount() override;
  void GetPoint(std::int16_t i, vector3& out) override;
  int GetLineStyle() override;
  bool CheckProfile(mvkPrimitivSection* profile, void* unused) override;

  mvkLine* GetWorkingLine() const { return working; }

 private:
  mvkLine* Referenced();
  mvkLine* working = nullptr;
};

// The line of an object: a line itself, or the working line of a reference; null for anything else.
mvkLine* AsLine(mvkPassport* obj);

// True when a's last point and b's first point coincide within the geometric zero.
bool LinesJoined(mvkLine* a, mvkLine* b);
