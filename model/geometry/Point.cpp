#include "model/geometry/Point.h"

#include "model/FlagString.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "model/Variables.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "desk/VeltoError.h"

#include <cmath>
#include <cstdio>

using namespace velto::geometry;

namespace {

constexpr double kTwoPi = 2.0 * kvPI;

bool PointZero(double x) { return std::fabs(x) < GetZERO(); }

// Azimuth of the x, y pair for the cylindrical rules (y and x both non-zero).
double QuadrantAngle(double x, double y) {
  const double a = std::fabs(std::atan(y / x));
  if (x < 0.0 && y > 0.0) return kvPI - a;
  if (x < 0.0 && y < 0.0) return kvPI + a;
  if (y < 0.0 && x > 0.0) return kTwoPi - a;
  return a;
}

kvstring NumberText(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", x);
  return kvstring(buffer);
}

}  // namespace

// ===== Conversions =====

vector3 CartesianToCylindrical(const vector3& p) {
  double phi;
  if (PointZero(p.y))
    phi = (PointZero(p.x) || p.x >= 0.0) ? 0.0 : kvPI;
  else if (PointZero(p.x))
    phi = p.y > 0.0 ? kvPI / 2.0 : 3.0 * kvPI / 2.0;
  else
    phi = QuadrantAngle(p.x, p.y);
  return {phi, std::sqrt(p.x * p.x + p.y * p.y), p.z};
}

vector3 CartesianToSpherical(const vector3& p) {
  const double rho = EuclidNorm(p);
  double theta = 0.0;
  if (!PointZero(rho)) {
    const double c = std::acos(std::fmin(1.0, std::fabs(p.z) / rho));
    theta = p.z > 0.0 ? c : kvPI - c;
  }
  double phi;
  if (PointZero(p.x))
    phi = p.y > 0.0 ? kvPI / 2.0 : 3.0 * kvPI / 2.0;
  else if (PointZero(p.y))
    phi = p.x > 0.0 ? 0.0 : kvPI;
  else
    phi = QuadrantAngle(p.x, p.y);
  return {phi, theta, rho};
}

vector3 CylindricalToCartesian(const vector3& c) { return {c.y * std::cos(c.x), c.y * std::sin(c.x), c.z}; }

vector3 SphericalToCartesian(const vector3& s) {
  return {s.z * std::sin(s.y) * std::cos(s.x), s.z * std::sin(s.y) * std::sin(s.x), s.z * std::cos(s.y)};
}

mvkPoint* AsPoint(mvkPassport* obj) { return obj ? dynamic_cast<mvkPoint*>(obj) : nullptr; }

// ===== mvkPoint =====

mvkPoint::mvkPoint(int subKind, int countLessOne, int typeCode)
    : mvkImage(typeCode, subKind, countLessOne, -1, nullptr, false) {
  picturePending = typeCode == kPointType ? 1 : 0;
}

void mvkPoint::MakePicture() {
  primitives.Add(std::make_unique<mvkGeomText>(5, 5, 1, 0));
  primitives.Add(std::make_unique<mvkGeomMarker>(GetTypeColor(GetType(false)), 0));
}

vector3 mvkPoint::GetVector3() {
  if (!inBody) ReportError("Вызов функции GetVector3 для точки которая не входит в звено"_kv);
  return storedPosition;
}

vector3 mvkPoint::lPoint3() {
  if (inBody && InResearch()) return storedPosition;
  return Vector3();
}

vector3 mvkPoint::gPoint3() {
  const vector3 local = lPoint3();
  mvkPassport* system = AddrSystem(this);
  return system ? TransPoint(GetRelativeTrans(nullptr, system), local) : local;
}

void mvkPoint::UpdateBodyFlag() { inBody = HasContainerOfType(kBodyType); }

bool mvkPoint::Fixation() {
  if (InResearch()) ReportError("point.Fixation():вызов функции в состоянии механизм запрещен"_kv);
  UpdateBodyFlag();
  if (!inBody) return true;
  storedPosition = Vector3();
  mvkPassport* container = GetContainer();
  mvkPassport* target = (container && container->IsKindOf(2)) ? container : (container ? AddrSystem(container) : nullptr);
  mvkPassport* own = AddrSystem(this);
  if (own != target) storedPosition = TransPoint(GetRelativeTrans(target, own), storedPosition);
  return true;
}

void mvkPoint::Reset() { inBody = false; }

std::int16_t mvkPoint::GetMarkerStyle() {
  if (GetSubtype() == 4) {
    mvkPoint* target = AsPoint(GetParam(0));
    if (target && target != this) {
      EvaluationGuard guard(this, "mvkPoint::GetMarkerStyle");
      return target->GetMarkerStyle();
    }
    return 1;
  }
  const int n = GetParameterCount();
  if (n < 3) {
    if (auto* c = dynamic_cast<mvkPointConst*>(this)) return c->GetOwnMarkerStyle();
    return 1;
  }
  if (auto* flag = dynamic_cast<mvkFLAG*>(GetParam(n - 3))) {
    const int value = flag->GetValue();
    return value == 24 ? 1 : (value == 25 ? 2 : 3);
  }
  // The project's default marker style for points.
  return 1;
}

void mvkPoint::UpdatePrimitives() {
  EnsurePicture();
  if (primitives.GetCount() < 2) return;
  const vector3 p = gPoint3();
  const std::uint32_t colour = GetColor();
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetPosition(p);
    label->SetText(GetName());
    label->SetColor(colour);
  }
  if (auto* marker = dynamic_cast<mvkGeomMarker*>(primitives.At(1))) {
    marker->SetPoint(p);
    marker->SetStyle(GetMarkerStyle());
    marker->SetColor(colour);
  }
}

// ===== Kinds given by coordinates =====

mvkPointCoord::mvkPointCoord(int subKind, int countLessOne, int kind, bool inNode)
    : mvkPoint(subKind, countLessOne, kPointType), kind(kind), inNode(inNode) {}

mvkPassport* mvkPointCoord::GetFrameNode() { return inNode ? GetParam(0) : nullptr; }

bool mvkPointCoord::ReadNumbers(vector3& out) {
  // The node kinds read their numbers z first, as their checks do.
  const int f = FirstNumber();
  const int order[3] = {f + 2, f, f + 1};
  for (int i : order)
    if (!ValueOf(GetParam(i), &out[i - f])) return false;
  return true;
}

vector3 mvkPointCoord::Vector3() {
  vector3 numbers;
  ReadNumbers(numbers);
  const vector3 q = kind == 1 ? CylindricalToCartesian(numbers) : (kind == 2 ? SphericalToCartesian(numbers) : numbers);
  if (!inNode) return q;
  auto* node = dynamic_cast<mvkNode*>(GetFrameNode());
  if (!node) return q;
  EvaluationGuard guard(this, "mvkPoint::Vector3");
  const vector3 inNodeSystem = TransPoint(node->GetLocalTrans(), q);
  return CarryPoint(AddrSystem(this), AddrSystem(node), inNodeSystem);
}

bool mvkPointCoord::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkPoint::Verify"));
  const int f = FirstNumber();
  // Angles first (both of a spherical point), then lengths; a node point checks z before x and y.
  const int angles = kind == 0 ? 0 : (kind == 1 ? 1 : 2);
  for (int i = 0; i < angles; ++i)
    if (!CheckUnits(this, f + i, AngleUnits(), 1)) return false;
  if (inNode && kind == 0) {
    for (int i : {f + 2, f, f + 1})
      if (!CheckUnits(this, i, LengthUnits(), 0)) return false;
  } else {
    for (int i = angles; i < 3; ++i)
      if (!CheckUnits(this, f + i, LengthUnits(), 0)) return false;
  }
  vector3 numbers;
  return ReadNumbers(numbers);
}

bool mvkPointCoord::IsMovable() {
  if (IsFlag4()) return false;
  const int f = FirstNumber();
  for (int i = f; i < f + 3; ++i) {
    mvkPassport* p = GetParam(i);
    if (!p) continue;
    const int t = p->GetType(true);
    if (t == 121 || t == 101) return false;
  }
  return true;
}

namespace {

// The drag of a point given by three numbers (see Point.h): `numbers` makes the new numbers from the
// dragged world position (x, y, z), the length factor and the angle factor.
template <class MakeNumbers>
bool TravelCoordinates(mvkPointCoord* point, saList<mvkPassport>& values, int first, MakeNumbers numbers) {
  mvkPassport* old[3];
  for (int i = 0; i < 3; ++i) old[i] = point->GetParameterRaw(first + i);
  if (values.GetCount() == 0) {
    for (mvkPassport* o : old)
      if (o && o->IsFlag4()) o->ClearPassportFlag4();
    return true;
  }
  values.Rewind(1);
  mvkPassport* entries[5] = {};
  for (int i = 0; i < 5; ++i) entries[i] = values.Next();
  vector3 made;
  if (!numbers(entries, made)) return false;

  mvkScalar* targets[3];
  for (int i = 0; i < 3; ++i) {
    targets[i] = dynamic_cast<mvkScalar*>(entries[i]);
    if (!targets[i]) return false;
    targets[i]->SetNumber(made[i]);
    targets[i]->SetText(NumberText(made[i]));
  }
  bool replaced[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    if (!old[i] || old[i]->GetType(false) == 7) {
      point->SetParameter(static_cast<std::int16_t>(first + i), targets[i], true);
      replaced[i] = true;
    }
  }
  if (point->Build() && point->Propagate(false, false)) {
    project* prj = GetCurrentProject();
    for (int i = 0; i < 3; ++i)
      if (replaced[i] && old[i] && old[i]->IsFlag4() && old[i]->HasUsers() == 0 && prj) prj->Remove(old[i]);
    return true;
  }
  for (int i = 0; i < 3; ++i)
    if (replaced[i]) point->SetParameter(static_cast<std::int16_t>(first + i), old[i], false);
  point->Build();
  return false;
}

}  // namespace

bool mvkPointCoord::Travel(saList<mvkPassport>& values) {
  const int kindOfPoint = kind;
  const bool nodeKind = inNode;
  return TravelCoordinates(this, values, FirstNumber(), [&](mvkPassport** e, vector3& out) {
    vector3 p;
    double length = 1.0, angle = 1.0;
    if (!ValueOf(e[0], &p.x) || !ValueOf(e[1], &p.y) || !ValueOf(e[2], &p.z) || !ValueOf(e[3], &length))
      return false;
    if (nodeKind) {
      auto* node = dynamic_cast<mvkNode*>(GetFrameNode());
      if (!node) return false;
      p = TransPoint(inverse(node->GetWorldTrans()), p);
    }
    if (kindOfPoint == 0) {
      out = p * length;
      return true;
    }
    if (!ValueOf(e[4], &angle)) return false;
    if (kindOfPoint == 1) {
      const vector3 c = CartesianToCylindrical(p);
      out = vector3(c.x * angle, c.y * length, c.z * length);
    } else {
      const vector3 s = CartesianToSpherical(p);
      out = vector3(s.x * angle, s.y * angle, s.z * length);
    }
    return true;
  });
}

// The void kind answers IsMovable as the cylindrical kind and drags as "point" without testing the
// length factor.
bool mvkPointVoid::IsMovable() { return mvkPointCoord::IsMovable(); }

bool mvkPointVoid::Travel(saList<mvkPassport>& values) {
  return TravelCoordinates(this, values, 0, [&](mvkPassport** e, vector3& out) {
    vector3 p;
    if (!ValueOf(e[0], &p.x) || !ValueOf(e[1], &p.y) || !ValueOf(e[2], &p.z)) return false;
    double length = 1.0;
    ValueOf(e[3], &length);
    out = p * length;
    return true;
  });
}

// ===== Reference =====

vector3 mvkPointRef::Vector3() {
  mvkPoint* target = AsPoint(GetParam(0));
  if (!target) return vector3();
  EvaluationGuard guard(this, "mvkPointRef::Vector3");
  return CarryPoint(AddrSystem(this), AddrSystem(target), target->Vector3());
}

bool mvkPointRef::Verify() {
  if (DefinitionLoops(this)) ReportError(LoopErrorText("mvkPointRef::Verify"));
  return true;
}
