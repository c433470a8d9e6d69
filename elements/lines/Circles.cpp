#include "elements/lines/Circles.h"

#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/GeometryBridge.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "shapegeo/shapegeo.h"

#include <cmath>
#include <list>
#include <numbers>

using namespace velto::geometry;
using namespace velto::lines;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Desk messages.
constexpr int kMsgRadiusUnits = 7;
constexpr int kMsgCollinear = 8;
constexpr int kMsgNoLines = 19;
constexpr int kMsgSpiralRadiusUnits = 20;
constexpr int kMsgRadiusNegative = 29;
constexpr int kMsgSpiralRadiusNegative = 30;

vector3 WorldPointOf(mvkPassport* obj) {
  mvkPoint* p = AsPoint(obj);
  return p ? p->gPoint3() : vector3();
}

bool UnitsAt(mvkPassport* obj, int i, const saUnits& u) {
  if (!obj->GetParameterRaw(i)) return true;
  mvkPassport* p = obj->GetParam(i);
  return p && p->ChangeUnits(u);
}

// An auxiliary object of a line: internal, anonymous, a child and worker of the project's root,
// inserted before `before`.
void AdoptAuxiliary(mvkPassport* obj, mvkPassport* before) {
  mvkPassport::MarkInternal(obj, true);
  mvkPassport::MarkAnonymous(obj, false);
  project* prj = GetCurrentProject();
  if (prj && prj->GetRoot()) {
    prj->GetRoot()->SetChild(obj, false);
    prj->GetRoot()->RegisterWorker(obj);
  }
  if (prj && before && before->IsInProject()) prj->InsertBefore(before, obj);
}

mvkPassport* NewPVz() { return new mvkNodePVz(); }
mvkPassport* NewZX() { return new mvkNodeZX(); }

}  // namespace

// ===================================================================================================
// mvkCircle
// ===================================================================================================

mvkCircle::mvkCircle() : mvkLine(kCircle, 5) {}

mvkCircle::mvkCircle(int subKind, int count) : mvkLine(subKind, count) {}

void mvkCircle::PlaceNode(mvkPassport* (*make)()) {
  if (!definingNode) {
    mvkPassport* node = make();
    SetDefiningNode(node);
    AddWorker(node);
    mvkPassport::MarkAnonymous(node, false);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
  }
  project* prj = GetCurrentProject();
  if (!prj || !IsInProject()) return;
  if (definingNode->IsInProject())
    prj->MoveBefore(this, definingNode);
  else
    prj->InsertBefore(this, definingNode);
}

bool mvkCircle::Build() {
  PlaceNode(&NewPVz);
  return Verify();
}

bool mvkCircle::Verify() {
  primitivesBuilt = 0;
  if (!Compute()) return false;
  if (!definingNode || !definingNode->Build()) return false;
  return MakeGeometry();
}

bool mvkCircle::Compute() {
  if (!UnitsAt(this, 2, LengthUnits())) {
    Desk(kMsgRadiusUnits);
    return false;
  }
  if (!definingNode) return false;
  definingNode->SetParameterChecked(0, GetParameterRaw(0), kPointType, true);
  definingNode->SetParameterChecked(1, GetParameterRaw(1), kVectorType, true);
  if (!ValueOf(GetParam(2), &radius)) return false;
  if (radius < 0.0) {
    Desk(kMsgRadiusNegative);
    return false;
  }
  angle = kTwoPi;
  direction = vector3(0, 0, 1);
  return true;
}

int mvkCircle::GetPointCount(int n) {
  n = Resolution(n);
  if (std::fabs(angle - kTwoPi) <= GetZERO()) return n + 1;
  const double swept = radius > 1.0 ? radius * angle : angle;
  const int k = static_cast<int>(std::floor(swept / (kTwoPi / n)));
  return k == 0 ? 2 : k + 1;
}

bool mvkCircle::MakeGeometry() {
  FreeGeometry();
  BaseGeometry::XYZ centre(0, 0, 0), normal(0, 0, 1);
  SetGeometry(BaseGeometry::MakeGeomCircle(centre, normal, radius * kLibraryLengthPerMetre));
  return geometry != nullptr;
}

// ===================================================================================================
// mvkCircle3Point
// ===================================================================================================

mvkCircle3Point::mvkCircle3Point() : mvkCircle(kCircle3Point, 6) {}

mvkCircle3Point::~mvkCircle3Point() {
  RemoveOwnedObject(startVector);
  RemoveOwnedObject(normalVector);
  RemoveOwnedObject(centrePoint);
}

bool mvkCircle3Point::Build() {
  PlaceNode(&NewZX);
  return Verify();
}

bool mvkCircle3Point::Compute() {
  const vector3 P1 = WorldPointOf(GetParam(0)), P2 = WorldPointOf(GetParam(1)), P3 = WorldPointOf(GetParam(2));
  const vector3 b = P2 - P3, c = P3 - P1, d = P1 - P2;
  vector3 n = -VvV(b, c);
  if (EuclidNorm(n) <= GetZERO()) {
    Desk(kMsgCollinear);
    return false;
  }
  n = n * (1.0 / EuclidNorm(n));
  const vector3 e = VvV(b, n), f = VvV(c, n);
  const vector3 g = VvV(e, f);
  int k = 1;
  if (std::fabs(g.x) < std::fabs(g.z) && std::fabs(g.y) < std::fabs(g.z))
    k = 2;
  else if (std::fabs(g.z) < std::fabs(g.x) && std::fabs(g.y) < std::fabs(g.x))
    k = 0;
  const double s = VvV(d, f)[k] / (2.0 * g[k]);
  centre = (P2 + P3) * 0.5 + e * s;
  radius = EuclidNorm(P1 - centre);
  direction = (P1 - centre) * (1.0 / radius);
  normal = n;
  const int arc = FlagAt(this, 3);
  if (GetParameterRaw(3) && arc != 72)
    angle = kTwoPi;
  else
    angle = 2.0 * (std::numbers::pi - std::acos(std::clamp(-VxV(b, c) / (EuclidNorm(b) * EuclidNorm(c)), -1.0, 1.0)));

  if (!centrePoint) {
    centrePoint = new mvkPointConst();
    normalVector = new mvkVectorConst();
    startVector = new mvkVectorConst();
    for (mvkPassport* x : {static_cast<mvkPassport*>(centrePoint), static_cast<mvkPassport*>(normalVector),
                           static_cast<mvkPassport*>(startVector)})
      AdoptAuxiliary(x, definingNode);
    if (definingNode) {
      definingNode->SetParameterChecked(0, centrePoint, kPointType, true);
      definingNode->SetParameterChecked(1, normalVector, kVectorType, true);
      definingNode->SetParameterChecked(2, startVector, kVectorType, true);
    }
  }
  centrePoint->SetCoordinates(centre);
  normalVector->SetStoredDirection(normal);
  startVector->SetStoredDirection(direction);
  return centrePoint->Build() && normalVector->Build() && startVector->Build();
}

void mvkCircle3Point::GetPoint(std::int16_t i, vector3& out) {
  if (i >= 0 && i <= 2) {
    out = WorldPointOf(GetParam(i));
    return;
  }
  mvkLine::GetPoint(i, out);
}

bool mvkCircle3Point::MakeGeometry() {
  FreeGeometry();
  if (std::fabs(angle - kTwoPi) <= GetZERO()) {
    // The whole circle through the three points, starting at P1 (the node's x axis).
    BaseGeometry::XYZ c(0, 0, 0), z(0, 0, 1);
    SetGeometry(BaseGeometry::MakeGeomCircle(c, z, radius * kLibraryLengthPerMetre));
    return geometry != nullptr;
  }
  const trans toLine = inverse(WorldFrame());
  BaseGeometry::XYZ p1 = XYZFromVector3Scaled(TransPoint(toLine, WorldPointOf(GetParam(0))));
  BaseGeometry::XYZ p2 = XYZFromVector3Scaled(TransPoint(toLine, WorldPointOf(GetParam(1))));
  BaseGeometry::XYZ p3 = XYZFromVector3Scaled(TransPoint(toLine, WorldPointOf(GetParam(2))));
  SetGeometry(BaseGeometry::MakeGeomArc(p1, p2, p3));
  return geometry != nullptr;
}

// ===================================================================================================
// mvkSpiral
// ===================================================================================================

mvkSpiral::mvkSpiral() : mvkLine(kSpiral, 7) {}

mvkSpiral::~mvkSpiral() { RemoveOwnedObject(axis); }

bool mvkSpiral::Build() {
  if (!definingNode) {
    mvkPassport* node = new mvkNodePVz();
    SetDefiningNode(node);
    AddWorker(node);
    mvkPassport::MarkAnonymous(node, false);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
    if (project* prj = GetCurrentProject(); prj && IsInProject()) prj->InsertBefore(this, node);
  }
  return Verify();
}

bool mvkSpiral::Verify() {
  const bool research = InResearch();
  if (!research && (!UnitsAt(this, 1, LengthUnits()) || !UnitsAt(this, 3, LengthUnits()))) {
    Desk(kMsgSpiralRadiusUnits);
    return false;
  }
  double r1 = 0.0, r2 = 0.0;
  if (!ValueOf(GetParam(1), &r1) || !ValueOf(GetParam(3), &r2)) return false;
  if (r1 < 0.0 || r2 < 0.0) {
    Desk(kMsgSpiralRadiusNegative);
    return false;
  }
  if (!research) {
    if (!definingNode) return false;
    definingNode->SetParameterChecked(0, GetParameterRaw(0), kPointType, true);
    if (!axis) {
      axis = new mvkVectorPP();
      AdoptAuxiliary(axis, definingNode);
    }
    axis->SetParameter(0, GetParameterRaw(0), true);
    axis->SetParameter(1, GetParameterRaw(2), true);
    if (!axis->Build()) return false;
    definingNode->SetParameterChecked(1, axis, kVectorType, true);
    if (!definingNode->Build()) return false;
    primitivesBuilt = 0;
  }
  return MakeGeometry();
}

int mvkSpiral::Turns() {
  double coils = 7.0;
  if (GetParameterRaw(4) && !ValueOf(GetParam(4), &coils)) coils = 7.0;
  return static_cast<int>(coils);
}

int mvkSpiral::GetPointCount(int n) {
  n = Resolution(n);
  double coils = 0.0;
  if (!GetParameterRaw(4) || !ValueOf(GetParam(4), &coils)) return 7 * n + 1;
  return static_cast<int>(std::floor(n * coils)) + 1;
}

bool mvkSpiral::MakeGeometry() {
  FreeGeometry();
  double r1 = 0.0, r2 = 0.0;
  if (!ValueOf(GetParam(1), &r1) || !ValueOf(GetParam(3), &r2)) return false;
  const double L = EuclidNorm(WorldPointOf(GetParam(2)) - WorldPointOf(GetParam(0)));
  BaseGeometry::XYZ a(0, 0, 0), b(0, 0, L * kLibraryLengthPerMetre);
  SetGeometry(BaseGeometry::MakeGeomHelix(a, r1 * kLibraryLengthPerMetre, b, r2 * kLibraryLengthPerMetre, Turns()));
  return geometry != nullptr;
}

bool mvkSpiral::CheckProfile(mvkPrimitivSection* profile, void*) { return RunProfileCheck(profile, this); }

// ===================================================================================================
// mvkMultiLine
// ===================================================================================================

mvkMultiLine::mvkMultiLine() : mvkLine(kCompoundLine, 3) {}

mvkMultiLine::~mvkMultiLine() {
  for (mvkLine* w : working) DeleteWorkingLine(w);
  working.clear();
}

void mvkMultiLine::DeleteWorkingLine(mvkLine* line) {
  if (line && mvkPassport::IsLiveObject(line)) delete line;
}

std::vector<mvkLine*> mvkMultiLine::Listed() {
  std::vector<mvkLine*> out;
  mvkPassport* p = GetParam(0);
  if (p && p->GetType(false) == 139) p = p->CastTo(3);
  auto* list = dynamic_cast<mvkList*>(p);
  if (!list) {
    if (mvkLine* single = AsLine(p)) out.push_back(single);
    return out;
  }
  for (int j = 0; j < list->GetParameterCount(); ++j)
    if (mvkLine* line = AsLine(list->GetParam(j)); line && line != this) out.push_back(line);
  return out;
}

bool mvkMultiLine::Build() {
  if (!definingNode) {
    if (!AdoptConstNode()) return false;
    if (auto* node = dynamic_cast<mvkNodeConst*>(definingNode)) node->SetConstPlacement(trans());
    if (!definingNode->Build()) return false;
  }
  const std::vector<mvkLine*> src = Listed();
  if (src.empty()) {
    Desk(kMsgNoLines);
    return false;
  }
  std::vector<mvkLine*> pool;
  pool.swap(working);
  for (mvkLine* L : src) {
    mvkLine* w = nullptr;
    for (auto it = pool.begin(); it != pool.end(); ++it)
      if ((*it)->GetSubtype() == L->GetSubtype() && (*it)->GetParameterCount() == L->GetParameterCount()) {
        w = *it;
        pool.erase(it);
        break;
      }
    if (!w) {
      w = dynamic_cast<mvkLine*>(project::MakeObject(kLineType, L->GetSubtype()));
      if (!w) {
        for (mvkLine* x : pool) DeleteWorkingLine(x);
        return false;
      }
      mvkPassport::MarkInternal(w, false);
      mvkPassport::MarkAnonymous(w, true);
      mvkPassport::MarkSystem(w);
      w->SetOwner(this);
      w->SetContainer(GetContainer());
      AddWorker(w);
    }
    working.push_back(w);
  }
  for (mvkLine* x : pool) DeleteWorkingLine(x);
  return Verify();
}

bool mvkMultiLine::Verify() {
  const std::vector<mvkLine*> src = Listed();
  if (src.size() != working.size()) return Build();
  for (std::size_t k = 0; k < src.size(); ++k) {
    mvkLine* L = src[k];
    mvkLine* W = working[k];
    if (W->GetSubtype() != L->GetSubtype()) return Build();
    const int p = L->GetParameterCount();
    for (int i = 0; i + 1 < p; ++i) W->SetParameter(static_cast<std::int16_t>(i), L->GetParameterRaw(i), false);
    if (p >= 1) W->SetParameter(static_cast<std::int16_t>(p - 1), nullptr, true);
    if (!W->Build()) return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

void mvkMultiLine::Reset() {
  mvkLine::Reset();
  if (auto* node = dynamic_cast<mvkNodeConst*>(definingNode)) node->SetConstPlacement(trans());
}

bool mvkMultiLine::IsVariable() {
  if (HasContainerOfType(kBodyType)) return false;
  for (mvkLine* L : Listed())
    if (L->IsVariable()) return true;
  return false;
}

bool mvkMultiLine::MakeGeometry() {
  std::list<BaseGeometry::Geometry*> copies;
  auto release = [&copies] {
    for (BaseGeometry::Geometry* g : copies) delete g;
  };
  for (mvkLine* W : working) {
    if (!W->GetGeometry() && !W->MakeGeometry()) {
      release();
      return false;
    }
    BaseGeometry::Geometry* copy = BaseGeometry::MakeGeomCurve(W->GetGeometry());
    if (!copy) {
      release();
      return false;
    }
    copy->SetTransform(TransToTransform(GetRelativeTrans(this, W)));
    copies.push_back(copy);
  }
  BaseGeometry::Geometry* made = BaseGeometry::MakeGeomCompoundLine(copies);
  release();
  FreeGeometry();
  SetGeometry(made);
  return geometry != nullptr;
}

int mvkMultiLine::GetPointCount(int n) {
  n = std::max(Resolution(n), 2);
  int sum = 0;
  for (std::size_t k = 0; k < working.size(); ++k) {
    sum += working[k]->GetPointCount(n);
    if (k > 0 && !LinesJoined(working[k - 1], working[k])) sum += 2;
  }
  return sum;
}

void mvkMultiLine::GetSegmentPointCounts(std::vector<int>& counts, int n) {
  n = std::max(Resolution(n), 2);
  for (std::size_t k = 0; k < working.size(); ++k) {
    if (k > 0 && !LinesJoined(working[k - 1], working[k])) counts.push_back(2);
    working[k]->GetSegmentPointCounts(counts, n);
  }
}

bool mvkMultiLine::CheckProfile(mvkPrimitivSection* profile, void*) { return RunProfileCheck(profile, this); }
