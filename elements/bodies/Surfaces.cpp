#include "elements/bodies/Surfaces.h"

#include "expressions/Table.h"
#include "expressions/TableRecords.h"
#include "model/TypeCodes.h"
#include "storage/ProjectBinFile.h"
#include "model/FlagString.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "model/Function.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "shapegeo/shapegeo.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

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

using velto::kinds::kSurfaceType;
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
  RemoveOwnedObject(node);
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

// ===== mvkBSurfaceTable =====

namespace {

constexpr int kGroupLine = 500;
constexpr int kFirstMethodWord = 123;

kvstring StringAt(mvkPassport* obj, int i) {
  auto* s = dynamic_cast<mvkString*>(obj->GetParam(i));
  return s ? s->GetString() : kvstring();
}

}  // namespace

mvkBSurfaceTable::mvkBSurfaceTable() : mvkSurface(10) {}

mvkBSurfaceTable::~mvkBSurfaceTable() {
  RemoveOwnedObject(node);
}

bool mvkBSurfaceTable::MakeNode() {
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
  return node->Build();
}

bool mvkBSurfaceTable::Build() { return MakeNode() && Verify(); }

int mvkBSurfaceTable::RecordCount() const { return table ? table->GetRowCount() : 0; }

vector3 mvkBSurfaceTable::Record(int k) const {
  const double c0 = table->GetCElement(0, k), c1 = table->GetCElement(1, k), c2 = table->GetCElement(2, k);
  switch (coordinates) {
    case 2:
      return {c1 * std::cos(c0), c1 * std::sin(c0), c2};
    case 3:
      return {c2 * std::sin(c1) * std::cos(c0), c2 * std::sin(c1) * std::sin(c0), c2 * std::cos(c1)};
    default:
      return {c0, c1, c2};
  }
}

vector3 mvkBSurfaceTable::GetLocalPoint(int i, int j) { return Record(i * perRow + j); }

trans mvkBSurfaceTable::NodeToWorld() {
  mvkNode* n = AsNode(GetParam(0));
  if (!n) return trans();
  mvkPassport* system = AddrSystem(n);
  return system ? AxA(GetRelativeTrans(nullptr, system), n->GetLocalTrans()) : n->GetLocalTrans();
}

vector3 mvkBSurfaceTable::GetWorldPoint(int i, int j) { return TransPoint(NodeToWorld(), GetLocalPoint(i, j)); }

int mvkBSurfaceTable::GetCountU(int detail) {
  const int n = perRow > 0 ? RecordCount() / perRow : 0;
  if (detail == 0 || approximation == 0) return n;
  const int c = detail / 8;
  return (n - 1) * c + n;
}

int mvkBSurfaceTable::GetCountV(int detail) {
  const int n = std::max(perRow, 0);
  if (detail == 0 || approximation == 0) return n;
  const int c = detail / 8;
  return (n - 1) * c + n;
}

bool mvkBSurfaceTable::LoadTable(const kvstring& name) {
  saMapFile file(name, "r");
  table.reset();
  auto fresh = std::make_unique<Table>();
  ++reads;
  if (!fresh->Read(&file)) return false;
  if (fresh->GetNColumns() != 3 || fresh->GetRowCount() < 4) {
    ReportDesk(this, kGroupLine, 5);
    return false;
  }
  saUnits length;
  length.length = 1;
  saUnits angle;
  angle.angle = 1;
  int kind[3];
  for (int c = 0; c < 3; ++c) {
    saUnits* u = fresh->GetColumnUnits(c);
    kind[c] = u && u->IsSameDimension(length) ? 0 : (u && u->IsSameDimension(angle) ? 1 : -1);
  }
  if (kind[0] == 0 && kind[1] == 0 && kind[2] == 0)
    coordinates = 1;
  else if (kind[0] == 1 && kind[1] == 0 && kind[2] == 0)
    coordinates = 2;
  else if (kind[0] == 1 && kind[1] == 1 && kind[2] == 0)
    coordinates = 3;
  else {
    ReportDesk(this, kGroupLine, 6);
    return false;
  }
  table = std::move(fresh);
  fileName = name;
  fileTime = FileWriteTime(name);
  return true;
}

int mvkBSurfaceTable::MethodFromFlag(bool report) {
  mvkPassport* raw = GetParameterRaw(3);
  if (!raw) return 0;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(3));
  const int word = flag ? flag->GetValue() : -1;
  if (word >= kFirstMethodWord && word <= kFirstMethodWord + 4) return word - kFirstMethodWord;
  if (report) ReportError("mvkBSurfaceTable::Verify : incorrect approximation method"_kv);
  return -1;
}

bool mvkBSurfaceTable::FindRows() {
  const int n = RecordCount();
  mvkPassport* raw = GetParameterRaw(2);
  int q = -1;
  if (!raw || raw->IsAnonymousSystem()) {
    int last = 0;
    double previous = 0.0;
    for (int k = 1; k < n; ++k) {
      const double d = EuclidNorm(Record(k) - Record(k - 1));
      if (k == 1) {
        previous = d;
        continue;
      }
      if (std::fabs(previous) < GetZERO()) {
        ReportDesk(this, kGroupSurface, 5);
        ReportDesk(this, kGroupSurface, 12);
        table.reset();
        return false;
      }
      if (d / previous > 2.0) {
        if (q > 0 && q != k - last) {
          ReportDesk(this, kGroupSurface, 5);
          table.reset();
          return false;
        }
        if (q < 0) q = k - last;
        last = k;
      }
      previous = d;
    }
    if (q < 0) {
      ReportDesk(this, kGroupSurface, 5);
      table.reset();
      return false;
    }
  } else {
    double v = 0.0;
    if (!ValueOf(GetParam(2), &v)) return false;
    q = static_cast<int>(v);
    if (q < 2) {
      ReportDesk(this, kGroupSurface, 4);
      table.reset();
      return false;
    }
  }
  const int rows = n / q;
  if (n != rows * q || rows <= 1) {
    ReportDesk(this, kGroupSurface, n != rows * q ? 6 : 7);
    table.reset();
    return false;
  }
  perRow = q;
  // The detected count is shown in a default "qPoints".
  if (raw && raw->IsAnonymousSystem() && raw->GetSubtype() == 7) {
    if (auto* value = dynamic_cast<mvkScalar*>(raw)) value->SetNumber(q);
    if (raw->IsFlag3()) {
      raw->ClearInternal();
      MarkSystem(raw);
    }
  }
  return true;
}

bool mvkBSurfaceTable::Verify() {
  const kvstring name = StringAt(this, 1);
  if (!(table && name == fileName && !HasFileChanged(name, &fileTime))) {
    if (!LoadTable(name)) return false;
  }
  const int method = MethodFromFlag(true);
  if (method < 0) return false;
  double tol = 0.01;
  mvkPassport* tolRaw = GetParameterRaw(4);
  if (tolRaw && !tolRaw->IsAnonymousSystem()) {
    mvkPassport* t = GetParam(4);
    if (!t || !t->ChangeUnits(LengthUnits())) {
      ReportDesk(this, kGroupSurface, 8);
      return false;
    }
    if (!ValueOf(t, &tol)) return false;
    tol *= 1000.0;
    if (tol < 0.0) {
      ReportDesk(this, kGroupSurface, 9);
      return false;
    }
  }
  fileName = name;
  fileTime = FileWriteTime(name);
  if (!FindRows()) return false;
  SetApproximation(method, tol);
  if (!BuildSurface()) return false;
  RebuildPrimitives();
  primitivesBuilt = 0;
  return MakeGeometry();
}

void mvkBSurfaceTable::RebuildPrimitives() {
  primitives.Clear();
  primitives.Add(std::make_unique<mvkGeomText>(5, 5, 1, 0));
  const int d = GetSegmentCount();
  primitives.Add(std::make_unique<mvkGeomRectMesh>(std::max(GetCountU(d), 1), std::max(GetCountV(d), 1), GetDrawStyle(),
                                                  GetColor(), false));
  primitivesBuilt = 0;
}

void mvkBSurfaceTable::GetMeshPoints(int detail, mvkGeomRectMesh& mesh) {
  const trans T = NodeToWorld();
  if (approximation == 0 || !built) {
    for (int i = 0; i < std::min(mesh.GetRows(), GetCountU(0)); ++i)
      for (int j = 0; j < std::min(mesh.GetPointsPerRow(), GetCountV(0)); ++j) mesh.GetPoint(i, j) = GetWorldPoint(i, j);
    return;
  }
  // The surface sampled evenly over its parameter range.
  const int nU = mesh.GetRows(), nV = mesh.GetPointsPerRow();
  for (int i = 0; i < nU; ++i)
    for (int j = 0; j < nV; ++j) {
      const double u = uMin + i * (uMax - uMin) / std::max(nU - 1, 1);
      const double v = vMin + j * (vMax - vMin) / std::max(nV - 1, 1);
      vector3 p;
      Evaluate(u, v, p);
      mesh.GetPoint(i, j) = TransPoint(T, p * 0.001);
    }
  (void)detail;
}

void mvkBSurfaceTable::UpdatePrimitives() {
  if (primitives.GetCount() < 2) return;
  auto* mesh = dynamic_cast<mvkGeomRectMesh*>(primitives.At(1));
  const int d = GetSegmentCount();
  if (!mesh || mesh->GetRows() != GetCountU(d) || mesh->GetPointsPerRow() != GetCountV(d)) {
    RebuildPrimitives();
    mesh = dynamic_cast<mvkGeomRectMesh*>(primitives.At(1));
  }
  if (!mesh || !table) return;
  GetMeshPoints(d, *mesh);
  const std::uint32_t colour = GetColor();
  mesh->SetStyle(GetDrawStyle());
  mesh->SetColor(colour);
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetText(GetName());
    label->SetColor(colour);
    label->SetPosition(mesh->GetPoint(0, 0));
  }
}

vector3 mvkBSurfaceTable::GetPosition() { return table && perRow > 0 ? GetWorldPoint(0, 0) : NodeToWorld().origin; }

bool mvkBSurfaceTable::WritePassport(ProjectBinFile& file) {
  return velto::expressions::WritePassportAndTable(*this, file, table);
}

bool mvkBSurfaceTable::ReadPassport(ProjectBinFile& file) {
  bool embedded = false;
  if (!velto::expressions::ReadPassportAndTable(*this, file, table, embedded)) return false;
  if (!embedded) return true;
  if (!MakeNode()) return false;
  const int method = MethodFromFlag(false);
  double tol = 0.01;
  mvkPassport* tolRaw = GetParameterRaw(4);
  if (tolRaw && !tolRaw->IsAnonymousSystem() && ValueOf(GetParam(4), &tol)) tol *= 1000.0;
  fileName = StringAt(this, 1);
  fileTime = FileWriteTime(fileName);
  // The layout of the carried table.
  saUnits length;
  length.length = 1;
  saUnits angle;
  angle.angle = 1;
  auto isAngle = [&](int c) {
    saUnits* u = table->GetColumnUnits(c);
    return u && u->IsSameDimension(angle);
  };
  coordinates = isAngle(0) ? (isAngle(1) ? 3 : 2) : 1;
  if (!FindRows()) return false;
  SetApproximation(method, tol);
  if (method < 0 || !BuildSurface()) return false;
  RebuildPrimitives();
  primitivesBuilt = 0;
  MakeGeometry();
  return true;
}
