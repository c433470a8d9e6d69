#include "elements/lines/PolyLine.h"

#include "expressions/SmoothingCurvesOcct.h"
#include "kvcore/kvmath.h"
#include "model/FlagString.h"
#include "model/GeometryBridge.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "shapegeo/shapegeo.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <Geom_BezierCurve.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cmath>

using namespace velto::geometry;
using namespace velto::lines;

struct mvkBasePolyLine::CurveHolder {
  Handle(Geom_Curve) curve;
};

namespace {

// Desk messages of the point-sequence lines.
constexpr int kMsgFewPoints = 3;
constexpr int kMsgToleranceUnits = 22;
constexpr int kMsgToleranceNegative = 23;
constexpr int kMsgBezierDegree = 24;
constexpr int kMsgPointsTooClose = 28;

bool IsZero(const vector3& v) { return v.IsNull(GetGeomZERO()); }

vector3 Unit(const vector3& v) { return v * (1.0 / EuclidNorm(v)); }

// The builder's own desk messages are not the line's: a failed build reports nothing.
class DeskMark {
 public:
  DeskMark() : desk(GetInfoDesk()), top(desk ? desk->GetCount() : 0) {}
  void Drop() {
    if (desk) desk->SetTop(top);
  }

 private:
  InfoDesk* desk;
  int top;
};

}  // namespace

// ===================================================================================================
// mvkBasePolyLine
// ===================================================================================================

mvkBasePolyLine::mvkBasePolyLine(int subKind, int count, int nameIndex, mvkPassport* owner, bool flag)
    : mvkLine(subKind, count, nameIndex, owner, flag), curve(std::make_unique<CurveHolder>()) {}

mvkBasePolyLine::~mvkBasePolyLine() = default;

int mvkBasePolyLine::MethodOfWord(int word) {
  switch (word) {
    case 0:
    case 34: return 0;
    case 35: return 1;
    case 39: return 2;
    case 37: return 3;
    case 38: return 4;
    default: return -1;
  }
}

bool mvkBasePolyLine::Build() {
  if (!AdoptConstNode()) return false;
  return Verify();
}

void mvkBasePolyLine::Reset() {
  mvkLine::Reset();
  if (auto* node = dynamic_cast<mvkNodeConst*>(definingNode)) {
    const trans local = (GetOwner() || GetContainer()) ? AxA(GetRelativeTrans(AddrSystem(this), nullptr), frame) : frame;
    node->SetConstPlacement(local);
  }
}

bool mvkBasePolyLine::Make() {
  // Tolerance.
  const int approx = GetApproxOptionPos();
  tolerance = 0.01;
  mvkPassport* raw = GetParameterRaw(approx + 1);
  if (raw && !raw->IsAnonymousSystem()) {
    mvkPassport* p = GetParam(approx + 1);
    if (!p || !p->ChangeUnits(LengthUnits())) {
      Desk(kMsgToleranceUnits);
      return false;
    }
    if (!ValueOf(p, &tolerance)) return false;
    if (tolerance < 0.0) {
      Desk(kMsgToleranceNegative);
      return false;
    }
  }
  method = static_cast<std::int16_t>(MethodOfWord(FlagAt(this, approx)));
  if (method < 0) ReportError("mvkBasePolyLine::Make : недопустимое значение флага"_kv);

  count = GetVertexCount();
  if (count <= 1) {
    Desk(kMsgFewPoints);
    return false;
  }
  closed = false;
  if (method != 0) {
    vector3 last, first;
    GetPoint(static_cast<std::int16_t>(count - 1), last);
    GetPoint(0, first);
    closed = EuclidNorm(last - first) <= GetGeomZERO();
    if (closed) --count;
  }
  points.assign(static_cast<std::size_t>(count), vector3());
  if (!CalcSplineCoefficients()) return false;
  primitivesBuilt = 0;
  return MakeGeometry();
}

void mvkBasePolyLine::FrameAnalysis(const std::vector<vector3>& p) {
  frame = trans();
  planar = false;
  planeDefined = false;
  if (!NeedsFrameSearch()) {
    planar = IsPlanarData();
    planeDefined = HasDataPlane();
    return;
  }
  const int m = static_cast<int>(p.size());
  const vector3 o = p[0];
  int i = m - 1;
  for (; i >= 1; --i)
    if (!IsZero(p[static_cast<std::size_t>(i)] - o)) break;
  if (i < 1) {
    planar = true;
    return;
  }
  vector3 u = Unit(p[static_cast<std::size_t>(i)] - o);
  vector3 n;
  int j = i - 1;
  for (; j >= 1; --j) {
    const vector3 v = p[static_cast<std::size_t>(j)] - o;
    if (IsZero(v)) continue;
    n = VvV(u, Unit(v));
    if (!IsZero(n)) break;
  }
  if (j < 1) {
    planar = true;
    frame = trans(o, Lambda(0, u, vector3(1, 0, 0)));
    return;
  }
  n = Unit(n);
  for (int k = j - 1; k >= 1; --k) {
    const vector3 w = p[static_cast<std::size_t>(k)] - o;
    if (IsZero(w)) continue;
    vector3 c = VvV(u, Unit(w));
    if (IsZero(c)) continue;
    c = Unit(c);
    if (!IsZero(VvV(c, n))) return;
  }
  planar = true;
  planeDefined = true;
  const vector3 chord = p[static_cast<std::size_t>(m - 1)] - p[0];
  if (!IsZero(chord)) u = Unit(chord);
  frame = trans(o, Lambda(4, n, u));
}

bool mvkBasePolyLine::CalcSplineCoefficients() {
  std::vector<vector3> world(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) GetPoint(static_cast<std::int16_t>(i), world[static_cast<std::size_t>(i)]);
  FrameAnalysis(world);
  auto* node = dynamic_cast<mvkNodeConst*>(definingNode);
  if (node) {
    const trans local = (GetOwner() || GetContainer()) ? AxA(GetRelativeTrans(AddrSystem(this), nullptr), frame) : frame;
    node->SetConstPlacement(local);
    if (!node->Build()) return false;
  }
  const trans toLine = inverse(WorldFrame());
  for (int i = 0; i < count; ++i)
    points[static_cast<std::size_t>(i)] = TransPoint(toLine, world[static_cast<std::size_t>(i)]);
  curve->curve.Nullify();
  switch (method) {
    case 0: return true;
    case 1: return Interpolate();
    case 2: return Bezier();
    case 3: return Approximate(4);
    case 4: return Approximate(5);
    default: ReportError("mvkBasePolyLine::CalcSplineCoefficients : unknown approximation type");
  }
}

bool mvkBasePolyLine::CheckSpacing(std::vector<vector3>& mm) {
  mm.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) mm[i] = points[i] * 1000.0;
  for (std::size_t i = 1; i < mm.size(); ++i)
    if (EuclidNorm(mm[i] - mm[i - 1]) < 1000.0 * minSpacing) {
      Desk(kMsgPointsTooClose);
      return false;
    }
  return true;
}

bool mvkBasePolyLine::Interpolate() {
  std::vector<vector3> mm;
  if (!CheckSpacing(mm)) return false;
  DeskMark mark;
  SmoothingCurve builder;
  builder.SetPoints(0, mm, vector3(), vector3());
  builder.SetInterpolation(1000.0 * minSpacing, closed);
  if (!builder.Build()) {
    mark.Drop();
    return false;
  }
  curve->curve = GetCurveHandle(builder.GetCurve());
  if (curve->curve.IsNull()) return false;
  firstParam = curve->curve->FirstParameter();
  lastParam = curve->curve->LastParameter();
  return true;
}

bool mvkBasePolyLine::Approximate(int continuity) {
  std::vector<vector3> mm;
  if (!CheckSpacing(mm)) return false;
  DeskMark mark;
  ApproximationCurve builder(3, mm, vector3(), vector3());
  builder.SetTolerances(1000.0 * minSpacing, 1000.0 * tolerance, degreeMin, degreeMax, closed, continuity);
  builder.SetVariational(-1, maxDegree, maxSegments, continuity, cutting != 0, iterations, 1000.0 * tolerance, weight1,
                         weight2, weight3);
  bool made = builder.Perform();
  ApproximationCurve leastSquares;
  if (!made && continuity > 4) {
    // The variational approximation of the kernel knows continuities up to C2 only: a C3 curve is a
    // least-squares B-spline of the same tolerance.
    leastSquares.SetPoints(1, mm, vector3(), vector3());
    leastSquares.SetTolerances(1000.0 * minSpacing, 1000.0 * tolerance, degreeMin, degreeMax, closed, continuity);
    made = leastSquares.Perform();
  }
  if (!made) {
    mark.Drop();
    return false;
  }
  mark.Drop();
  curve->curve = GetCurveHandle(leastSquares.GetCurve().HasCurve() ? leastSquares.GetCurve() : builder.GetCurve());
  if (curve->curve.IsNull()) return false;
  firstParam = curve->curve->FirstParameter();
  lastParam = curve->curve->LastParameter();
  return true;
}

bool mvkBasePolyLine::Bezier() {
  if (count == 0) ReportError("mvkBasePolyLine::Bezier : incorrect size of points array");
  const int limit = Geom_BezierCurve::MaxDegree();
  if (count > limit) {
    kvstring name;
    GetFullName(name, '.');
    GetInfoDesk()->AddMessage(kGroupLine, kMsgBezierDegree, InfoDesk::kText, &name, InfoDesk::kInt, &limit);
    return false;
  }
  const int n = count + (closed ? 1 : 0);
  try {
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < count; ++i) {
      const vector3 p = points[static_cast<std::size_t>(i)] * 1000.0;
      poles.SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
    }
    if (closed) {
      const vector3 p = points[0] * 1000.0;
      poles.SetValue(n, gp_Pnt(p.x, p.y, p.z));
    }
    curve->curve = new Geom_BezierCurve(poles);
  } catch (const Standard_Failure&) {
    return false;
  }
  firstParam = curve->curve->FirstParameter();
  lastParam = curve->curve->LastParameter();
  return true;
}

bool mvkBasePolyLine::MakeGeometry() {
  FreeGeometry();
  if (method != 0) {
    if (curve->curve.IsNull()) return false;
    SetGeometry(BaseGeometry::MakeGeomCurve(static_cast<void*>(curve->curve.get())));
  } else {
    std::vector<BaseGeometry::XYZ> xyz;
    xyz.reserve(points.size());
    for (const vector3& p : points) xyz.push_back(XYZFromVector3Scaled(p));
    if (xyz.empty()) return false;
    SetGeometry(BaseGeometry::MakeGeomPolyline(xyz.data(), static_cast<int>(xyz.size())));
  }
  return geometry != nullptr;
}

bool mvkBasePolyLine::CurvePoint(double t, vector3& out) const {
  if (curve->curve.IsNull()) return false;
  const gp_Pnt p = curve->curve->Value(t);
  out = vector3(p.X(), p.Y(), p.Z());
  return true;
}

int mvkBasePolyLine::GetPointCount(int n) {
  if (method != 0) return displayStep > 0 ? GetVertexCount() * displayStep : Resolution(n);
  return GetVertexCount() - (closed ? 1 : 0);
}

void mvkBasePolyLine::GetSegmentPointCounts(std::vector<int>& counts, int n) {
  if (method != 0) {
    counts.push_back(GetPointCount(n));
    return;
  }
  for (int i = 0; i + 1 < GetVertexCount(); ++i) counts.push_back(2);
}

void mvkBasePolyLine::GetLastPoint(vector3& out) {
  if (closed)
    GetPoint(0, out);
  else
    GetPoint(static_cast<std::int16_t>(GetVertexCount() - 1), out);
}

bool mvkBasePolyLine::CheckProfile(mvkPrimitivSection* profile, void*) { return RunProfileCheck(profile, this); }

void mvkBasePolyLine::DrawingPoints(int n, std::vector<vector3>& out) {
  n = Resolution(n);
  const int m = GetPointCount(n);
  out.assign(static_cast<std::size_t>(m < 0 ? 0 : m), vector3());
  if (method == 0) {
    for (int i = 0; i < m && i < static_cast<int>(points.size()); ++i) out[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i)];
  } else if (!curve->curve.IsNull()) {
    for (int i = 0; i < m; ++i) {
      const double t = m > 1 ? firstParam + i * (lastParam - firstParam) / (m - 1) : firstParam;
      vector3 p;
      CurvePoint(t, p);
      out[static_cast<std::size_t>(i)] = p * 0.001;
    }
  }
  const trans T = WorldFrame();
  for (vector3& p : out) p = TransPoint(T, p);
}

void mvkBasePolyLine::RebuildPrimitives() {
  mvkLine::RebuildPrimitives();
  if (mvkGeomPolyLine* poly = PolyPrimitive()) poly->SetPointCount(GetPointCount(GetSegmentCount()));
}

void mvkBasePolyLine::UpdatePrimitives() {
  const int n = GetSegmentCount();
  if (!Label() || !PolyPrimitive() || PolyPrimitive()->GetPointCount() != GetPointCount(n)) RebuildPrimitives();
  std::vector<vector3> drawn;
  DrawingPoints(n, drawn);
  FillPrimitive(drawn);
}

// ===================================================================================================
// mvkPolyLine
// ===================================================================================================

mvkPolyLine::mvkPolyLine() : mvkBasePolyLine(kPolyLine, 5) {}

namespace {
void Flatten(mvkPassport* p, std::vector<mvkPassport*>& out, int depth) {
  if (!p || depth > 32) return;
  if (auto* list = dynamic_cast<mvkList*>(p)) {
    for (int j = 0; j < list->GetParameterCount(); ++j) Flatten(list->GetParam(j), out, depth + 1);
    return;
  }
  out.push_back(p);
}
}  // namespace

std::vector<mvkPassport*> mvkPolyLine::Entries() {
  std::vector<mvkPassport*> out;
  mvkPassport* p = GetParam(0);
  if (p && p->GetType(false) == 139) p = p->CastTo(3);
  Flatten(p, out, 0);
  return out;
}

std::int16_t mvkPolyLine::GetVertexCount() { return static_cast<std::int16_t>(Entries().size()); }

void mvkPolyLine::GetPoint(std::int16_t i, vector3& out) {
  const std::vector<mvkPassport*> entries = Entries();
  if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) ReportError("mvkPolyLine::GetPoint - error index");
  mvkPoint* p = AsPoint(entries[static_cast<std::size_t>(i)]);
  out = p ? p->gPoint3() : vector3();
}

void mvkPolyLine::GetLocalPoint(std::int16_t i, vector3& out) {
  vector3 world;
  GetPoint(i, world);
  out = TransPoint(inverse(WorldFrame()), world);
}

// ===================================================================================================
// mvkApproxLine
// ===================================================================================================

mvkApproxLine::mvkApproxLine() : mvkBasePolyLine(kApproxLine, 6) {}

bool mvkApproxLine::Verify() {
  double step = 0.0;
  if (GetParameterRaw(1)) {
    if (!CheckUnits(this, 1, LengthUnits(), 0)) return false;
    if (!ValueOf(GetParam(1), &step)) return false;
  }
  mvkLine* source = AsLine(GetParam(0));
  if (!source || source == this || !source->GetGeometry()) return false;
  BaseGeometry::Geometry* copy = BaseGeometry::MakeGeomCurve(source->GetGeometry());
  if (!copy) return false;
  copy->SetTransform(TransToTransform(GetRelativeTrans(nullptr, source)));
  auto* c = dynamic_cast<BaseGeometry::Curve*>(copy);
  if (!c) {
    delete copy;
    return false;
  }
  SetGeometry(copy);
  // A step that is not positive would never reach the end.
  if (!(step > 0.0)) return false;
  samples.clear();
  BaseGeometry::XYZ p;
  while (c->AbscissaPoint(1000.0 * step, p)) samples.push_back(XYZToVector3Scaled(p));
  // The end, unless the last step landed on it exactly.
  const vector3 end = XYZToVector3Scaled(p);
  if (samples.empty() || !(end - samples.back()).IsNull(GetGeomZERO())) samples.push_back(end);
  return Make();
}

void mvkApproxLine::GetPoint(std::int16_t i, vector3& out) {
  out = (i >= 0 && static_cast<std::size_t>(i) < samples.size()) ? samples[static_cast<std::size_t>(i)] : vector3();
}

void mvkApproxLine::GetLocalPoint(std::int16_t i, vector3& out) {
  vector3 world;
  GetPoint(i, world);
  out = TransPoint(inverse(WorldFrame()), world);
}
