#include "model/TypeCodes.h"
#include "model/geometry/Plane.h"

#include "kvcore/kvmath.h"
#include "model/FlagString.h"
#include "model/GeometryBridge.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/PickMath.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace velto::geometry;

namespace {

using velto::kinds::kSurfaceType;
constexpr int kGroupPlane = 400;
// The style of a plane without a display-mode flag: a grid of solid lines.
constexpr std::int16_t kDefaultPlaneStyle = 0;

const saUnits& PlaneNoUnits() {
  static const saUnits u(1.0, 0, 0, 0, 0, 0, 0, 0);
  return u;
}

bool GeomZero(double x) { return std::fabs(x) <= GetGeomZERO(); }

int FlagValue(mvkPassport* obj) {
  auto* flag = dynamic_cast<mvkFLAG*>(obj);
  return flag ? flag->GetValue() : -1;
}

}  // namespace

mvkPlane* AsPlane(mvkPassport* obj) { return obj ? dynamic_cast<mvkPlane*>(obj) : nullptr; }

// ===== mvkGeomRectMesh =====

mvkGeomRectMesh::mvkGeomRectMesh(int rows, int pointsPerRow, int style, std::uint32_t colour, bool flat)
    : mvkGeomPrimitive(colour, style, flat ? 1 : 0),
      rows(rows),
      pointsPerRow(pointsPerRow),
      points(static_cast<std::size_t>(rows * pointsPerRow)) {}

void mvkGeomRectMesh::Transform(const matrix& view) { TransformPoints(view, points, viewPoints); }

double mvkGeomRectMesh::PickDistance(double x, double y, vector3& out) const {
  out = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  double best = DBL_MAX;
  if (viewPoints.size() != points.size()) return best;
  const auto at = [this](int row, int point) -> const vector3& {
    return viewPoints[static_cast<std::size_t>(row * pointsPerRow + point)];
  };
  for (int r = 0; r < rows; ++r)
    for (int k = 1; k < pointsPerRow; ++k)
      if (velto::pick::PickSegment(x, y, at(r, k - 1), at(r, k), out, best)) return best;
  for (int r = 1; r < rows; ++r)
    for (int k = 0; k < pointsPerRow; ++k)
      if (velto::pick::PickSegment(x, y, at(r - 1, k), at(r, k), out, best)) return best;
  return best;
}

// ===== mvkPlane =====

mvkPlane::mvkPlane(int subtype)
    : mvkBaseSurface(kPlaneType, subtype, GetObjectStruct()->GetTotalParamCount(kPlaneType, subtype) - 1),
      style(kDefaultPlaneStyle) {}

mvkPlane::~mvkPlane() {
  // The defining node goes with the plane: out of the project, which deletes it.
  RemoveOwnedObject(node);
}

mvkPassport* mvkPlane::CastTo(int typeCode) {
  return (typeCode == 0 || typeCode == kSurfaceType || typeCode == kPlaneType) ? this : nullptr;
}

int mvkPlane::FirstTrailing() const { return GetObjectStruct()->GetParamCount(kPlaneType, GetSubtype()); }

mvkPassport* mvkPlane::OwnSystem() { return (GetOwner() || GetContainer()) ? AddrSystem(this) : nullptr; }

void mvkPlane::Desk(int number) { ReportDesk(this, kGroupPlane, number); }

double mvkPlane::ScalarOr(int position, double fallback) {
  if (!GetParameterRaw(position)) return fallback;
  double v = fallback;
  return ValueOf(GetParam(position), &v) ? v : fallback;
}

double mvkPlane::GetSizeX() { return ScalarOr(FirstTrailing() + 1, 1.0); }
double mvkPlane::GetSizeY() { return ScalarOr(FirstTrailing() + 2, 1.0); }
int mvkPlane::GetGridCountX() { return static_cast<int>(ScalarOr(FirstTrailing() + 3, 2.0)); }
int mvkPlane::GetGridCountY() { return static_cast<int>(ScalarOr(FirstTrailing() + 4, 2.0)); }

mvkPassport* mvkPlane::GetAxisXParam() {
  if (GetSubtype() == 4) return nullptr;
  mvkPassport* raw = GetParameterRaw(FirstTrailing());
  if (!raw || raw->IsAnonymousSystem()) return nullptr;
  return GetParam(FirstTrailing());
}

void mvkPlane::RefreshOnBody() {
  if (InResearch() ? !body : !fixed) onBody = false;
}

vector3 mvkPlane::GetLocalNormal() {
  RefreshOnBody();
  return node ? node->GetLocalMatrix().GetCol(2) : vector3(0, 0, 1);
}

vector3 mvkPlane::GetWorldNormal() {
  const vector3 n = GetLocalNormal();
  mvkPassport* own = OwnSystem();
  return own ? GetRelativeTrans(nullptr, own).rotation * n : n;
}

double mvkPlane::GetDistance() {
  RefreshOnBody();
  return node ? VxV(node->GetLocalMatrix().GetCol(2), node->GetLocalOrigin()) : 0.0;
}

plane mvkPlane::GetPlane(mvkPassport* system) {
  RefreshOnBody();
  const trans t = node ? node->GetLocalTrans() : trans();
  vector3 n = t.rotation.GetCol(2);
  vector3 p = t.origin;
  mvkPassport* own = OwnSystem();
  if (system != own) {
    const trans r = GetRelativeTrans(system, own);
    n = r.rotation * n;
    p = TransPoint(r, p);
  }
  return plane::Through(n, p);
}

std::int16_t mvkPlane::GetStyle() {
  if (GetSubtype() == 4) {
    mvkPlane* target = AsPlane(GetParam(0));
    return target && target != this ? target->GetStyle() : kDefaultPlaneStyle;
  }
  const int count = GetParameterCount();
  mvkPassport* mode = GetParameterRaw(count - 5);
  if (!mode) return kDefaultPlaneStyle;
  if (FlagValue(GetParam(count - 5)) == 33) {
    if (!GetParameterRaw(count - 3)) return 0;
    const int fill = FlagValue(GetParam(count - 3));
    return static_cast<std::int16_t>(fill >= 27 && fill <= 31 ? fill - 27 : 0);
  }
  if (!GetParameterRaw(count - 4)) return -1;
  switch (FlagValue(GetParam(count - 4))) {
    case 24:
      return -1;
    case 25:
      return -2;
    default:
      return -3;
  }
}

matrix mvkPlane::Orientation(const vector3& n) {
  vector3 x(1, 0, 0);
  if (mvkVector* v = AsVector(GetAxisXParam())) {
    const vector3 d = CarryDirection(AddrSystem(this), AddrSystem(v), v->lVector3());
    const vector3 p = d.projection(n);
    if (EuclidNorm(p) > GetZERO()) x = p / EuclidNorm(p);
  }
  return Lambda(4, n, x);
}

void mvkPlane::UpdateGrid() {
  gridCountX = std::max(2, GetGridCountX());
  gridCountY = std::max(2, GetGridCountY());
  stepX = GetSizeX() / (gridCountX - 1);
  stepY = GetSizeY() / (gridCountY - 1);
}

bool mvkPlane::VerifyCommon(const vector3& normal) {
  if (mvkVector* v = AsVector(GetAxisXParam())) {
    const vector3 d = CarryDirection(AddrSystem(this), AddrSystem(v), v->lVector3());
    if (GeomZero(EuclidNorm(VvV(d, normal)))) {
      kvstring own, other;
      GetFullName(own, '.');
      v->GetFullName(other, '.');
      GetInfoDesk()->Add(kGroupPlane, 4, own, other);
      return false;
    }
  }
  const int first = FirstTrailing();
  for (int i : {first + 1, first + 2})
    if (GetParameterRaw(i)) {
      mvkPassport* p = GetParam(i);
      if (!p || !p->ChangeUnits(LengthUnits())) {
        Desk(0);
        return false;
      }
    }
  for (int i : {first + 3, first + 4})
    if (GetParameterRaw(i)) {
      mvkPassport* p = GetParam(i);
      if (!p || !p->ChangeUnits(PlaneNoUnits())) {
        Desk(1);
        return false;
      }
    }
  double v = 0.0;
  for (int i = first + 1; i <= first + 4; ++i)
    if (GetParameterRaw(i) && !ValueOf(GetParam(i), &v)) return false;
  UpdateGrid();
  if (node) {
    node->SetConstPlacement(CalcTrans());
    node->Build();
  }
  return true;
}

bool mvkPlane::Build() {
  if (!node) {
    node = new mvkNodeConst(false, false);
    MarkAnonymous(node, false);
    SetDefiningNode(node);
    AddWorker(node);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
    node->Build();
    if (project* prj = GetCurrentProject()) prj->InsertAfter(this, node);
  }
  RebuildPrimitives();
  const bool ok = Verify();
  MakeGeometry();
  return ok;
}

bool mvkPlane::Verify() { return true; }

bool mvkPlane::Fixation() {
  onBody = false;
  body = NearestBody(this);
  if (body) onBody = true;
  fixed = true;
  return true;
}

void mvkPlane::Reset() {
  if (!body) {
    // A plane that takes part in a list whose element rides on a body keeps following it.
    for (int i = 0; i < GetParameterCount(); ++i) {
      mvkPassport* p = GetParam(i);
      if (p && p->GetType(false) == 3 && NearestBody(p)) onBody = true;
    }
  }
  body = nullptr;
  fixed = false;
}

void mvkPlane::RebuildPrimitives() {
  style = GetStyle();
  UpdateGrid();
  primitives.Clear();
  primitives.Add(std::make_unique<mvkGeomText>(0, -5, 1, 0));
  primitives.Add(std::make_unique<mvkGeomRectMesh>(gridCountX, gridCountY, style, GetColor(), true));
  primitivesBuilt = 0;
}

void mvkPlane::UpdatePrimitives() {
  if (primitives.GetCount() == 0) return;
  const std::int16_t now = GetStyle();
  if (now * style <= 0 && now != style) {
    Build();
    if (primitives.GetCount() == 0) return;
  }
  auto* mesh = primitives.GetCount() > 1 ? dynamic_cast<mvkGeomRectMesh*>(primitives.At(1)) : nullptr;
  if (!mesh || mesh->GetRows() != gridCountX || mesh->GetPointsPerRow() != gridCountY) {
    RebuildPrimitives();
    mesh = dynamic_cast<mvkGeomRectMesh*>(primitives.At(1));
  }
  trans T = GetPlacement();
  if (mvkPassport* own = OwnSystem()) T = AxA(GetRelativeTrans(nullptr, own), T);
  const double x0 = -(gridCountX - 1) * stepX / 2.0;
  const double y0 = -(gridCountY - 1) * stepY / 2.0;
  for (int j = 0; j < gridCountX; ++j)
    for (int i = 0; i < gridCountY; ++i) mesh->GetPoint(j, i) = TransPoint(T, vector3(x0 + j * stepX, y0 + i * stepY, 0.0));
  const std::uint32_t colour = GetColor();
  mesh->SetStyle(style);
  mesh->SetColor(colour);
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetText(GetName());
    label->SetColor(colour);
    label->SetPosition(mesh->GetPoint(0, 0));
  }
}

vector3 mvkPlane::GetPosition() {
  trans T = GetPlacement();
  if (mvkPassport* own = OwnSystem()) T = AxA(GetRelativeTrans(nullptr, own), T);
  const int nx = std::max(2, gridCountX), ny = std::max(2, gridCountY);
  return TransPoint(T, vector3(-(nx - 1) * stepX / 2.0, -(ny - 1) * stepY / 2.0, 0.0));
}

bool mvkPlane::MakeGeometry() {
  FreeGeometry();
  if (!node) return false;
  // The face carries the plane's own axes, so that a tilted plane gives a tilted face.
  const trans t = node->GetLocalTrans();
  BaseDraw3D::XYZ origin = XYZFromVector3Scaled(t.origin);
  BaseDraw3D::XYZ normal = XYZFromVector3(t.rotation.GetCol(2));
  BaseDraw3D::XYZ xdir = XYZFromVector3(t.rotation.GetCol(0));
  const double hx = GetSizeX() * kLibraryLengthPerMetre / 2.0;
  const double hy = GetSizeY() * kLibraryLengthPerMetre / 2.0;
  SetGeometry(BaseGeometry::MakeGeomPlane(origin, normal, xdir, -hx, hx, -hy, hy));
  return GetGeometry() != nullptr;
}

// ===== Kinds =====

trans mvkPlaneNormal::CalcTrans() {
  mvkVector* v = AsVector(GetParam(0));
  if (!v) return trans();
  const vector3 n = CarryDirection(AddrSystem(this), AddrSystem(v), v->lVector3());
  double d = 0.0;
  if (GetParameterRaw(1)) ValueOf(GetParam(1), &d);
  return trans(n * d, Orientation(n));
}

bool mvkPlaneNormal::Verify() {
  if (GetParameterRaw(1)) {
    mvkPassport* p = GetParam(1);
    if (!p || !p->ChangeUnits(LengthUnits())) {
      Desk(2);
      return false;
    }
  }
  double d = 0.0;
  if ((GetSubtype() == 2 || GetParameterRaw(1)) && !ValueOf(GetParam(1), &d)) return false;
  // The normal is required: without it there is no placement.
  mvkVector* v = AsVector(GetParam(0));
  if (!v) return false;
  return VerifyCommon(CarryDirection(AddrSystem(this), AddrSystem(v), v->lVector3()));
}

trans mvkPlanePV::CalcTrans() {
  mvkPoint* p = AsPoint(GetParam(0));
  mvkVector* v = AsVector(GetParam(1));
  if (!p || !v) return trans();
  mvkPassport* own = AddrSystem(this);
  const vector3 n = CarryDirection(own, AddrSystem(v), v->lVector3());
  return trans(CarryPoint(own, AddrSystem(p), p->lPoint3()), Orientation(n));
}

bool mvkPlanePV::Verify() {
  mvkPoint* p = AsPoint(GetParam(0));
  mvkVector* v = AsVector(GetParam(1));
  if (!p || !v) return false;
  return VerifyCommon(CarryDirection(AddrSystem(this), AddrSystem(v), v->lVector3()));
}

namespace {

bool ThreePoints(mvkPassport* plane, vector3 (&out)[3]) {
  mvkPassport* own = AddrSystem(plane);
  for (int i = 0; i < 3; ++i) {
    mvkPoint* p = AsPoint(plane->GetParam(i));
    if (!p) return false;
    out[i] = CarryPoint(own, AddrSystem(p), p->lPoint3());
  }
  return true;
}

}  // namespace

trans mvkPlanePPP::CalcTrans() {
  vector3 p[3];
  if (!ThreePoints(this, p)) return trans();
  const vector3 n = UnitVector(VvV(p[1] - p[0], p[2] - p[0]));
  return trans(p[0], Orientation(n));
}

bool mvkPlanePPP::Verify() {
  for (int i = 0; i < 3; ++i)
    if (!GetParameterRaw(i)) return true;
  vector3 p[3];
  if (!ThreePoints(this, p)) return false;
  const vector3 n = VvV(p[1] - p[0], p[2] - p[0]);
  if (GeomZero(EuclidNorm(n))) {
    Desk(3);
    return false;
  }
  return VerifyCommon(UnitVector(n));
}

mvkPlane* mvkPlaneRef::Target() {
  mvkPlane* t = AsPlane(GetParam(0));
  return t == this ? nullptr : t;
}

trans mvkPlaneRef::CalcTrans() {
  mvkPlane* t = Target();
  if (!t) return trans();
  EvaluationGuard guard(this, "mvkPlaneRef::CalcTrans");
  const trans own = t->CalcTrans();
  mvkPassport* mine = AddrSystem(this);
  mvkPassport* its = AddrSystem(t);
  return mine == its ? own : AxA(GetRelativeTrans(mine, its), own);
}

bool mvkPlaneRef::Verify() {
  if (!Target()) return false;
  UpdateGrid();
  if (node) {
    node->SetConstPlacement(CalcTrans());
    node->Build();
  }
  return true;
}

double mvkPlaneRef::GetSizeX() { return Target() ? Target()->GetSizeX() : 1.0; }
double mvkPlaneRef::GetSizeY() { return Target() ? Target()->GetSizeY() : 1.0; }
int mvkPlaneRef::GetGridCountX() { return Target() ? Target()->GetGridCountX() : 2; }
int mvkPlaneRef::GetGridCountY() { return Target() ? Target()->GetGridCountY() : 2; }
