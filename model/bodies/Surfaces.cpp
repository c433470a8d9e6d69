#include "model/bodies/Surfaces.h"

#include "model/FlagString.h"
#include "model/Function.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "shapegeo/shapegeo.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/VeltoError.h"

#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <algorithm>
#include <cmath>

using namespace velto::geometry;

namespace {

constexpr int kSurfaceType = 106;
constexpr int kGroupSurface = 600;
constexpr int kGroupPlane = 400;
// The style of a surface without a surface-style flag: a grid of solid lines.
constexpr std::int16_t kDefaultSurfaceStyle = 0;

const saUnits& NoUnits() {
  static const saUnits u(1.0, 0, 0, 0, 0, 0, 0, 0);
  return u;
}

int FlagValue(mvkPassport* obj) {
  auto* flag = dynamic_cast<mvkFLAG*>(obj);
  return flag ? flag->GetValue() : -1;
}

void Desk2(mvkPassport* a, mvkPassport* b, int group, int number) {
  kvstring first, second;
  a->GetFullName(first, '.');
  if (b) b->GetFullName(second, '.');
  GetInfoDesk()->Add(group, number, first, second);
}

}  // namespace

struct mvkSurface::KernelSurface {
  Handle(Geom_Surface) surface;
};

// ===== mvkSurface =====

mvkSurface::mvkSurface(int subtype)
    : mvkBaseSurface(kSurfaceType, subtype, GetObjectStruct()->GetTotalParamCount(kSurfaceType, subtype) - 1),
      kernel(std::make_unique<KernelSurface>()) {}

mvkSurface::~mvkSurface() = default;

int mvkSurface::MaxBezierDegree() { return Geom_BezierSurface::MaxDegree(); }

bool mvkSurface::BuildSurface() {
  if (approximation < 0 || approximation > 4) return false;
  const int nU = GetCountU(0), nV = GetCountV(0);
  if (nU < 1 || nV < 1) {
    built = 0;
    return true;
  }
  TColgp_Array2OfPnt points(1, nU, 1, nV);
  for (int i = 1; i <= nU; ++i)
    for (int j = 1; j <= nV; ++j) {
      const vector3 p = GetLocalPoint(i - 1, j - 1) * 1000.0;
      points.SetValue(i, j, gp_Pnt(p.x, p.y, p.z));
    }
  built = 0;
  try {
    switch (approximation) {
      case 0: {
        GeomAPI_PointsToBSplineSurface a;
        a.Init(points, 1, 1, GeomAbs_C0, 0.001);
        if (a.IsDone()) kernel->surface = a.Surface();
        built = a.IsDone() ? 1 : 0;
        break;
      }
      case 1: {
        GeomAPI_PointsToBSplineSurface a;
        a.Interpolate(points);
        if (a.IsDone()) kernel->surface = a.Surface();
        built = a.IsDone() ? 1 : 0;
        break;
      }
      case 2:
      case 3: {
        GeomAPI_PointsToBSplineSurface a(points, 3, 8, approximation == 2 ? GeomAbs_C2 : GeomAbs_C3, tolerance);
        if (a.IsDone()) kernel->surface = a.Surface();
        built = a.IsDone() ? 1 : 0;
        break;
      }
      case 4: {
        const int limit = Geom_BezierSurface::MaxDegree() + 1;
        if (nU > limit || nV > limit) {
          kvstring name;
          GetFullName(name, '.');
          GetInfoDesk()->Add(kGroupSurface, nU > limit ? 10 : 11, name, kvstring(std::to_string(limit).c_str()));
          break;
        }
        kernel->surface = new Geom_BezierSurface(points);
        built = 1;
        break;
      }
    }
  } catch (const Standard_Failure&) {
    // A grid the kernel cannot take (coincident points, too few for the degree): no surface.
    built = 0;
  }
  if (built) {
    kernel->surface->Bounds(uMin, uMax, vMin, vMax);
    if (Precision::IsInfinite(uMin) || Precision::IsInfinite(uMax)) {
      uMin = 0.0;
      uMax = 1.0;
    }
    if (Precision::IsInfinite(vMin) || Precision::IsInfinite(vMax)) {
      vMin = 0.0;
      vMax = 1.0;
    }
  }
  return true;
}

bool mvkSurface::MakeGeometry() {
  FreeGeometry();
  if (kernel->surface.IsNull()) return false;
  SetGeometry(BaseGeometry::MakeGeomSurface(static_cast<void*>(kernel->surface.get())));
  return GetGeometry() != nullptr;
}

void mvkSurface::GetBounds(double& u0, double& u1, double& v0, double& v1) const {
  u0 = uMin;
  u1 = uMax;
  v0 = vMin;
  v1 = vMax;
}

bool mvkSurface::Evaluate(double u, double v, vector3& out) const {
  if (kernel->surface.IsNull()) return false;
  const gp_Pnt p = kernel->surface->Value(u, v);
  out = vector3(p.X(), p.Y(), p.Z());
  return true;
}

std::int16_t mvkSurface::GetDrawStyle() {
  const int count = GetParameterCount();
  if (!GetParameterRaw(count - 5)) return kDefaultSurfaceStyle;
  if (FlagValue(GetParam(count - 5)) == 33) {
    const int line = GetParameterRaw(count - 3) ? FlagValue(GetParam(count - 3)) : 0;
    return static_cast<std::int16_t>(line >= 27 && line <= 31 ? line - 27 : 0);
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

// ===== mvkBSurfaceFunction =====

mvkBSurfaceFunction::mvkBSurfaceFunction() : mvkSurface(23) {}

mvkBSurfaceFunction::~mvkBSurfaceFunction() {
  if (node && IsLiveObject(node)) {
    project* prj = GetCurrentProject();
    if (prj && !prj->IsClearing() && node->IsInProject()) prj->Remove(node);
  }
}

function* mvkBSurfaceFunction::Function() { return dynamic_cast<function*>(GetParam(1)); }

bool mvkBSurfaceFunction::Build() {
  if (!node) {
    node = new mvkNodeRef();
    AddWorker(node);
    MarkAnonymous(node, false);
    SetDefiningNode(node);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
    if (project* prj = GetCurrentProject()) prj->InsertBefore(this, node);
  }
  node->SetParameterChecked(0, GetParameterRaw(0), kNodeType, true);
  if (!node->Build()) return false;
  return Verify();
}

trans mvkBSurfaceFunction::NodeToWorld() {
  mvkNode* n = AsNode(GetParam(0));
  if (!n) return trans();
  mvkPassport* system = AddrSystem(n);
  return system ? AxA(GetRelativeTrans(nullptr, system), n->GetLocalTrans()) : n->GetLocalTrans();
}

vector3 mvkBSurfaceFunction::GetLocalPoint(int i, int j) {
  const double x = i * dx - dx * (nx - 1) / 2.0;
  const double y = j * dy - dy * (ny - 1) / 2.0;
  double z = 0.0;
  if (function* f = Function())
    if (!f->Value(&z, x, y)) ReportError("mvkBSurfaceFunction::GetLPoint"_kv);
  return vector3(x, y, z);
}

vector3 mvkBSurfaceFunction::GetWorldPoint(int i, int j) { return TransPoint(NodeToWorld(), GetLocalPoint(i, j)); }

bool mvkBSurfaceFunction::Verify() {
  for (int i : {2, 3})
    if (GetParameterRaw(i) && (!GetParam(i) || !GetParam(i)->ChangeUnits(LengthUnits()))) {
      ReportDesk(this, kGroupPlane, 0);
      return false;
    }
  for (int i : {4, 5})
    if (GetParameterRaw(i) && (!GetParam(i) || !GetParam(i)->ChangeUnits(NoUnits()))) {
      ReportDesk(this, kGroupPlane, 1);
      return false;
    }
  function* f = Function();
  if (f) {
    if (f->GetArgCount() > 2) {
      Desk2(this, f, kGroupSurface, 0);
      return false;
    }
    if (!f->ChangeUnits(LengthUnits())) {
      Desk2(this, f, kGroupSurface, 2);
      return false;
    }
    for (short a = 0; a < std::min<short>(2, f->GetArgCount()); ++a) {
      saUnits* u = f->GetArgUnits(a);
      if (!u || !u->IsSameDimension(LengthUnits())) {
        Desk2(this, f, kGroupSurface, 1);
        return false;
      }
    }
  }
  double v = 0.0;
  nx = GetParameterRaw(4) && ValueOf(GetParam(4), &v) ? static_cast<int>(v) : 2;
  ny = GetParameterRaw(5) && ValueOf(GetParam(5), &v) ? static_cast<int>(v) : 2;
  nx = std::max(nx, 2);
  ny = std::max(ny, 2);
  primitives.Clear();
  primitives.Add(std::make_unique<mvkGeomText>(5, 5, 1, 0));
  primitives.Add(std::make_unique<mvkGeomRectMesh>(nx, ny, GetDrawStyle(), GetColor(), false));
  const double l1 = GetParameterRaw(2) && ValueOf(GetParam(2), &v) ? v : 1.0;
  const double l2 = GetParameterRaw(3) && ValueOf(GetParam(3), &v) ? v : 1.0;
  dx = l1 / (nx - 1);
  dy = l2 / (ny - 1);
  if (f) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        double z = 0.0;
        const double x = i * dx - dx * (nx - 1) / 2.0, y = j * dy - dy * (ny - 1) / 2.0;
        if (!f->Value(&z, x, y)) {
          ReportDesk(this, kGroupSurface, 3);
          return false;
        }
      }
  }
  SetApproximation(0, 0.01);
  if (!BuildSurface()) return false;
  primitivesBuilt = 0;
  return MakeGeometry();
}

void mvkBSurfaceFunction::UpdatePrimitives() {
  if (primitives.GetCount() < 2) return;
  auto* mesh = dynamic_cast<mvkGeomRectMesh*>(primitives.At(1));
  if (!mesh || mesh->GetRows() != nx || mesh->GetPointsPerRow() != ny) return;
  const std::uint32_t colour = GetColor();
  const trans T = NodeToWorld();
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) mesh->GetPoint(i, j) = TransPoint(T, GetLocalPoint(i, j));
  mesh->SetStyle(GetDrawStyle());
  mesh->SetColor(colour);
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetText(GetName());
    label->SetColor(colour);
    label->SetPosition(mesh->GetPoint(0, 0));
  }
}

vector3 mvkBSurfaceFunction::GetPosition() { return GetWorldPoint(0, 0); }
