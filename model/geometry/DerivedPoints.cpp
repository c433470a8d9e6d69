#include "model/geometry/DerivedPoints.h"

#include "kvcore/kvmath.h"
#include "model/FlagString.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "model/geometry/Vector.h"
#include "desk/VeltoError.h"

#include <cmath>

using namespace velto::geometry;

namespace {

constexpr int kGroupPoint = 100;
// The side flag's value that chooses the outer common tangent.
constexpr int kOuterTangent = 148;

bool Zero(double x) { return std::fabs(x) < GetZERO(); }
double Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }

const saUnits& NoUnits() {
  static const saUnits u(1.0, 0, 0, 0, 0, 0, 0, 0);
  return u;
}

// The position of a point parameter carried into `own`'s system; false when it is no point.
bool PointIn(mvkPassport* own, mvkPassport* obj, vector3& out) {
  mvkPoint* p = AsPoint(obj);
  if (!p) return false;
  out = CarryPoint(own, AddrSystem(p), p->lPoint3());
  return true;
}

bool DirectionIn(mvkPassport* own, mvkPassport* obj, vector3& out) {
  mvkVector* v = AsVector(obj);
  if (!v) return false;
  out = CarryDirection(own, AddrSystem(v), v->lVector3());
  return true;
}

// A projection direction given: set and not an anonymous system object.
mvkVector* GivenDirection(mvkPassport* point) {
  mvkPassport* raw = point->GetParameterRaw(2);
  if (!raw || raw->IsAnonymousSystem()) return nullptr;
  return AsVector(point->GetParam(2));
}

}  // namespace

// ===== Constructions in the auxiliary frame =====

int IntersectCircles(double r1, double r2, double d, vector3& out) {
  if (r1 < 0.0 || r2 < 0.0) return 2;
  if (Zero(d)) return 1;
  if (r1 == 0.0) {
    if (!Zero(d - r2)) return 3;
    out = vector3();
    return 0;
  }
  const double k = (d * d + r1 * r1 - r2 * r2) / (2.0 * d * r1);
  const double x = r1 * k;
  double h = r1 * r1 - x * x;
  // Circles that touch meet in one point; rounding must not make them miss each other.
  if (h < 0.0 && h > -GetZERO() * r1 * r1) h = 0.0;
  if (h < 0.0) return 3;
  out = vector3(x, std::sqrt(h), 0.0);
  return 0;
}

int TangentFromPoint(double r, double d, vector3& out) {
  if (r < 0.0) return 2;
  if (Zero(d)) return 4;
  const double x = r * r / d;
  const double h = r * r - x * x;
  if (h < 0.0) return 3;
  out = vector3(x, std::sqrt(h), 0.0);
  return 0;
}

int CommonTangent(double r1, double r2, double d, bool outer, vector3& out) {
  if (r1 < 0.0 || r2 < 0.0) return 2;
  if (Zero(d)) return 1;
  if (outer) {
    const double delta = r1 - r2;
    if (Zero(delta)) {
      out = vector3(0.0, r1, 0.0);
      return 0;
    }
    const double e = delta * delta;
    const double f = e / d;
    const double h = e - f * f;
    if (h < 0.0) return 3;
    const vector3 u(Sign(delta) * f, std::sqrt(h), 0.0);
    out = u * (r1 / EuclidNorm(u));
    return 0;
  }
  if (Zero(r1) || Zero(r1 + r2)) {
    out = vector3();
    return 0;
  }
  const double a = r1 * d / (r1 + r2);
  const double x = r1 * (r1 / a);
  const double h = r1 * r1 - x * x;
  if (h < 0.0) return 3;
  out = vector3(x, std::sqrt(h), 0.0);
  return 0;
}

// ===== "move" =====

vector3 mvkPointPVR::Vector3() {
  mvkPassport* own = AddrSystem(this);
  vector3 p, v;
  if (!PointIn(own, GetParam(0), p) || !DirectionIn(own, GetParam(1), v)) return p;
  double r = 0.0;
  ValueOf(GetParam(2), &r);
  return p + v * r;
}

bool mvkPointPVR::Verify() {
  if (!CheckUnits(this, 2, LengthUnits(), 0)) return false;
  double r = 0.0;
  return ValueOf(GetParam(2), &r);
}

// ===== "mirror" =====

vector3 mvkPointPLS::Vector3() {
  mvkPassport* own = AddrSystem(this);
  vector3 p;
  PointIn(own, GetParam(0), p);
  mvkPlane* pl = AsPlane(GetParam(1));
  return pl ? pl->GetPlane(own).mirror(p) : p;
}

// ===== "pointToPlane" =====

vector3 mvkPointProjectionToPlane::Vector3() {
  mvkPassport* own = AddrSystem(this);
  mvkPlane* pl = AsPlane(GetParam(1));
  vector3 p;
  if (!pl) {
    PointIn(own, GetParam(0), p);
    return p;
  }
  mvkPassport* its = AddrSystem(pl);
  PointIn(its, GetParam(0), p);
  const plane P(pl->GetLocalNormal(), pl->GetDistance());
  vector3 result;
  if (mvkVector* dir = GivenDirection(this)) {
    const vector3 d = CarryDirection(its, AddrSystem(dir), dir->lVector3());
    if (!P.crossLine(p, d, result))
      ReportError("PointProjectionToPlane.Vector3():нет проекции точки на плоскость"_kv);
  } else {
    result = P.projectionPoint(p);
  }
  return CarryPoint(own, its, result);
}

bool mvkPointProjectionToPlane::Verify() {
  mvkVector* dir = GivenDirection(this);
  mvkPlane* pl = AsPlane(GetParam(1));
  if (!dir || !pl) return true;
  if (std::fabs(VxV(dir->gVector3(), pl->GetWorldNormal())) <= GetGeomZERO()) {
    ReportDesk(this, kGroupPoint, 0);
    return false;
  }
  return true;
}

// ===== "pointOnRay" =====

vector3 mvkPointOnRay::Vector3() {
  mvkPassport* own = AddrSystem(this);
  vector3 a, b;
  if (!PointIn(own, GetParam(0), a) || !PointIn(own, GetParam(1), b)) return a;
  const vector3 d = b - a;
  const double length = EuclidNorm(d);
  if (Zero(length)) return a;
  double t = 0.0;
  ValueOf(GetParam(2), &t);
  return a + d / length * (length * t);
}

bool mvkPointOnRay::Verify() {
  if (!CheckUnits(this, 2, NoUnits(), 7)) return false;
  double t = 0.0;
  return !GetParameterRaw(2) || ValueOf(GetParam(2), &t);
}

// ===== Circle constructions =====

double mvkPointCircles::Radius(int i) {
  double r = 0.0;
  ValueOf(GetParam(i), &r);
  return r;
}

bool mvkPointCircles::Build() {
  mvkPassport* owner = GetOwner();
  project* prj = GetCurrentProject();
  auto adopt = [&](mvkPassport* aux) {
    if (prj) prj->InsertBefore(this, aux);
    MarkInternal(aux, false);
    MarkAnonymous(aux, false);
    if (owner) owner->SetChild(aux, false);
    RegisterWorker(aux);
  };
  if (!auxNode) {
    auxBetween = new mvkVectorPP();
    adopt(auxBetween);
    auxCross = new mvkVectorVXV();
    adopt(auxCross);
    auxNode = new mvkNodeXY();
    adopt(auxNode);
  }
  auto build = [this](mvkPassport* aux) {
    if (!aux->Build()) {
      aux->SetContainer(nullptr);
      return false;
    }
    if (!aux->GetContainer()) RegisterWorker(aux);
    return true;
  };
  auxBetween->SetParameter(0, GetParameterRaw(0), true);
  auxBetween->SetParameter(1, GetParameterRaw(secondPosition), true);
  if (!build(auxBetween)) return false;
  auxCross->SetParameter(0, GetParameterRaw(normalPosition), true);
  auxCross->SetParameter(1, auxBetween, true);
  if (!build(auxCross)) return false;
  auxNode->SetParameter(0, GetParameterRaw(0), true);
  auxNode->SetParameter(1, auxBetween, true);
  auxNode->SetParameter(2, auxCross, true);
  if (!build(auxNode)) return false;
  return Verify();
}

bool mvkPointCircles::Solve(vector3& out) {
  mvkPoint* second = AsPoint(GetParam(secondPosition));
  if (!auxNode || !second) return false;
  const vector3 inNode = TransPoint(inverse(auxNode->GetWorldTrans()), second->gPoint3());
  vector3 local;
  if (!Construct(inNode.x, local)) return false;
  out = TransPoint(auxNode->GetLocalTrans(), local);
  return true;
}

bool mvkPointCircles::Verify() {
  if (!auxNode) return true;
  for (int i : {1, 3}) {
    if (i == 3 && GetSubtype() == 301) continue;
    if (!CheckUnits(this, i, LengthUnits(), 0)) return false;
    double r = 0.0;
    if (!ValueOf(GetParam(i), &r)) return false;
  }
  if (!auxNode->GetContainer() || !auxBetween->GetContainer() || !auxCross->GetContainer()) return false;
  return Solve(storedPosition);
}

vector3 mvkPointCircles::Vector3() {
  vector3 out;
  Solve(out);
  return out;
}

namespace {

bool Answer(mvkPassport* point, int code, const vector3& value, vector3& out) {
  if (code != 0) {
    ReportDesk(point, kGroupPoint, code);
    return false;
  }
  out = value;
  return true;
}

}  // namespace

bool mvkPointIntersectionCC::Construct(double d, vector3& out) {
  vector3 v;
  return Answer(this, IntersectCircles(Radius(1), Radius(3), d, v), v, out);
}

bool mvkPointTangentC::Construct(double d, vector3& out) {
  vector3 v;
  return Answer(this, TangentFromPoint(Radius(1), d, v), v, out);
}

bool mvkPointTangentCC::IsOuter() {
  mvkPassport* raw = GetParameterRaw(5);
  if (!raw || raw->IsAnonymousSystem()) return true;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(5));
  return !flag || flag->GetValue() == kOuterTangent;
}

bool mvkPointTangentCC::Construct(double d, vector3& out) {
  vector3 v;
  return Answer(this, CommonTangent(Radius(1), Radius(3), d, IsOuter(), v), v, out);
}
