#include "elements/lines/Line.h"

#include "model/FlagString.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "shapegeo/shapegeo.h"
#include "model/GeometryBridge.h"
#include "model/geometry/PickMath.h"

#include <algorithm>
#include <cfloat>
#include <utility>

using namespace velto::geometry;

void mvkGeomPolyLine::Transform(const matrix& view) { TransformPoints(view, points, viewPoints); }

double mvkGeomPolyLine::PickDistance(double x, double y, vector3& out) const {
  return velto::pick::PickPolyline(x, y, viewPoints.data(), static_cast<int>(viewPoints.size()), out);
}

namespace velto::lines {

namespace {
ProfileCheck& InstalledProfileCheck() {
  static ProfileCheck check;
  return check;
}
}  // namespace

void SetProfileCheck(ProfileCheck check) { InstalledProfileCheck() = std::move(check); }

bool RunProfileCheck(mvkPrimitivSection* profile, mvkPassport* line) {
  const ProfileCheck& check = InstalledProfileCheck();
  return !check || check(profile, line);
}

int FlagAt(mvkPassport* obj, int i) {
  if (i < 0 || i >= obj->GetParameterCount()) return 0;
  auto* flag = dynamic_cast<mvkFLAG*>(obj->GetParam(i));
  return flag ? flag->GetValue() : 0;
}

}  // namespace velto::lines

using namespace velto::lines;

// ===================================================================================================
// mvkLine
// ===================================================================================================

mvkLine::mvkLine(int subKind, int count, int nameIndex, mvkPassport* owner, bool flag)
    : mvkLocalSystem(kLineType, subKind, count, nameIndex, owner, flag) {}

mvkLine::~mvkLine() = default;

int mvkLine::Resolution(int n) { return n == 0 ? GetSegmentCount() : n; }

trans mvkLine::WorldFrame() {
  // The addressing system's world placement composed with the defining node's local placement.
  trans T;
  if (GetOwner() || GetContainer()) T = GetRelativeTrans(nullptr, AddrSystem(this));
  if (mvkNode* node = AsNode(definingNode)) T = AxA(T, node->GetLocalTrans());
  return T;
}

void mvkLine::GetCoordsWorld(int n, std::vector<vector3>& out) {
  out.clear();
  auto* curve = dynamic_cast<BaseGeometry::Curve*>(geometry);
  if (!curve) return;
  std::vector<int> counts;
  GetSegmentPointCounts(counts, n);
  std::vector<BaseGeometry::XYZ> points;
  curve->Tesselate(counts, points, true);
  const trans T = WorldFrame();
  out.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = TransPoint(T, XYZToVector3Scaled(points[i]));
}

void mvkLine::GetPoint(std::int16_t i, vector3& out) {
  std::vector<vector3> points;
  GetCoordsWorld(0, points);
  out = (i >= 0 && static_cast<std::size_t>(i) < points.size()) ? points[static_cast<std::size_t>(i)] : vector3();
}

int mvkLine::GetLineStyle() {
  switch (FlagAt(this, LineStylePosition())) {
    case 28: return 1;
    case 29: return 2;
    case 30: return 3;
    case 31: return 4;
    default: return 0;
  }
}

bool mvkLine::IsVariable() { return !HasContainerOfType(kBodyType); }

mvkGeomText* mvkLine::Label() {
  return primitives.GetCount() > 0 ? dynamic_cast<mvkGeomText*>(primitives.At(0)) : nullptr;
}

mvkGeomPolyLine* mvkLine::PolyPrimitive() {
  return primitives.GetCount() > 1 ? dynamic_cast<mvkGeomPolyLine*>(primitives.At(1)) : nullptr;
}

void mvkLine::RebuildPrimitives() {
  if (primitives.GetCount() == 0) {
    primitives.Add(std::make_unique<mvkGeomText>(5, -5, 1, 0));
    primitives.Add(std::make_unique<mvkGeomPolyLine>(1, 0, 0));
  }
  primitivesBuilt = 0;
}

void mvkLine::FillPrimitive(const std::vector<vector3>& points) {
  const std::uint32_t colour = GetColor();
  if (mvkGeomPolyLine* poly = PolyPrimitive()) {
    poly->SetPointCount(static_cast<int>(points.size()));
    std::copy(points.begin(), points.end(), poly->GetPoints().begin());
    poly->SetColor(colour);
    poly->SetStyle(GetLineStyle());
  }
  if (mvkGeomText* label = Label()) {
    label->SetPosition(GetPosition());
    kvstring name = GetName();
    label->SetText(name);
    label->SetColor(colour);
  }
}

void mvkLine::UpdatePrimitives() {
  const int n = GetSegmentCount();
  if (!Label() || !PolyPrimitive() || PolyPrimitive()->GetPointCount() != GetPointCount(n)) RebuildPrimitives();
  std::vector<vector3> points;
  if (PolyPrimitive()) GetCoordsWorld(n, points);
  FillPrimitive(points);
}

void mvkLine::DrawInView(mvkDisplay& display) {
  if (IsHidden()) return;
  if (IsFlag4()) {
    mvkPassport* shown = GetOwner();
    while (shown && !shown->IsKindOf(1)) shown = shown->GetOwner();
    if (!shown) return;
    if (shown->GetType(false) == kAssemblyType) {
      if (!display.ShowsObject(this)) return;
    } else if (!display.Contains(shown)) {
      return;
    }
  } else if (!display.Contains(this)) {
    return;
  }
  const std::uint32_t c = GetColor();
  const std::uint32_t highlight = GetSelectionColor();
  for (int i = 0; i < primitives.GetCount() && i < 2; ++i) primitives.At(i)->SetColor(highlight);
  Draw(display);
  for (int i = 0; i < primitives.GetCount() && i < 2; ++i) primitives.At(i)->SetColor(c);
}

vector3 mvkLine::GetPosition() {
  mvkGeomPolyLine* poly = PolyPrimitive();
  return poly && poly->GetPointCount() > 0 ? poly->GetPoints().front() : vector3();
}

void mvkLine::Desk(int number, int group) { ReportDesk(this, group, number); }

bool mvkLine::AdoptConstNode() {
  if (definingNode) return true;
  auto* node = new mvkNodeConst(false, true);
  SetDefiningNode(node);
  AddWorker(node);
  mvkPassport::MarkAnonymous(node, false);
  if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
  if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
  const bool built = node->Build();
  if (project* prj = GetCurrentProject(); prj && IsInProject()) prj->InsertBefore(this, node);
  return built;
}

// ===================================================================================================
// mvkLineRef
// ===================================================================================================

mvkLineRef::mvkLineRef() : mvkLine(kLineRef, 1) {}

mvkLineRef::~mvkLineRef() {
  RemoveOwnedObject(working);
}

mvkLine* mvkLineRef::Referenced() {
  mvkPassport* p = GetParam(0);
  auto* line = p ? dynamic_cast<mvkLine*>(p->Dereference()) : nullptr;
  return line == this ? nullptr : line;
}

bool mvkLineRef::Build() {
  mvkLine* target = Referenced();
  if (!target) return false;
  project* prj = GetCurrentProject();
  if (working && working->GetSubtype() != target->GetSubtype()) {
    if (prj && working->IsInProject())
      prj->Remove(working);
    else
      delete working;
    working = nullptr;
  }
  if (!working) {
    working = dynamic_cast<mvkLine*>(project::MakeObject(kLineType, target->GetSubtype()));
    if (!working) return false;
    mvkPassport::MarkInternal(working, false);
    mvkPassport::MarkAnonymous(working, true);
    mvkPassport::MarkSystem(working);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(working, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(working);
    AddWorker(working);
    if (prj) prj->Add(working);
  }
  return Verify();
}

bool mvkLineRef::Verify() {
  mvkLine* target = Referenced();
  if (!target || !working) return false;
  const int m = target->GetParameterCount();
  bool changed = false;
  for (int i = 0; i + 1 < m && i < working->GetParameterCount(); ++i) {
    mvkPassport* p = target->GetParameterRaw(i);
    if (working->GetParameterRaw(i) != p) changed = true;
    working->SetParameter(static_cast<std::int16_t>(i), p, false);
  }
  if (m >= 1 && m <= working->GetParameterCount()) working->SetParameter(static_cast<std::int16_t>(m - 1), nullptr, false);
  primitivesBuilt = 0;
  return changed ? working->Build() : working->Verify();
}

int mvkLineRef::GetPointCount(int n) { return working ? working->GetPointCount(n) : 0; }

void mvkLineRef::GetCoordsWorld(int n, std::vector<vector3>& out) {
  if (working)
    working->GetCoordsWorld(n, out);
  else
    out.clear();
}

std::int16_t mvkLineRef::GetVertexCount() { return working ? working->GetVertexCount() : 0; }

void mvkLineRef::GetPoint(std::int16_t i, vector3& out) {
  if (working)
    working->GetPoint(i, out);
  else
    out = vector3();
}

int mvkLineRef::GetLineStyle() { return working ? working->GetLineStyle() : 0; }

bool mvkLineRef::CheckProfile(mvkPrimitivSection* profile, void* unused) {
  return working ? working->CheckProfile(profile, unused) : true;
}

// ===================================================================================================

mvkLine* AsLine(mvkPassport* obj) {
  if (!obj) return nullptr;
  return dynamic_cast<mvkLine*>(obj->Dereference() ? obj->Dereference() : obj);
}

bool LinesJoined(mvkLine* a, mvkLine* b) {
  vector3 last, first;
  a->GetLastPoint(last);
  b->GetFirstPoint(first);
  return (last - first).IsNull(GetGeomZERO());
}
