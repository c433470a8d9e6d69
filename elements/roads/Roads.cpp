#include "elements/roads/Roads.h"

#include "elements/roads/RoadMakers.h"
#include "desk/InfoDesk.h"
#include "elements/roads/RoadGeometry.h"
#include "kvcore/kvtolerance.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/LocalSystem.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using velto::kinds::kRoadType;
using velto::kinds::kBodyType;
using velto::kinds::kFunctionType;
const saUnits kNoUnits;
const saUnits kLength(1.0, 0, 1, 0, 0, 0, 0, 0);

mvkRoad* AsRoad(mvkPassport* p) { return dynamic_cast<mvkRoad*>(p ? p->Dereference() : nullptr); }

// The elements of a list, nested lists opened (a list seen twice is not opened again).
void CollectParts(mvkPassport* list, std::vector<mvkPassport*>& out, std::vector<mvkPassport*>& open) {
  if (!list || std::find(open.begin(), open.end(), list) != open.end()) return;
  open.push_back(list);
  for (int i = 0; i < list->GetParameterCount(); ++i) {
    mvkPassport* e = list->GetParam(i);
    if (!e) continue;
    if (dynamic_cast<mvkList*>(e))
      CollectParts(e, out, open);
    else
      out.push_back(e);
  }
}

std::vector<mvkPassport*> ListItems(mvkPassport* list) {
  std::vector<mvkPassport*> out, open;
  if (dynamic_cast<mvkList*>(list))
    CollectParts(list, out, open);
  else if (list)
    out.push_back(list);
  return out;
}

}  // namespace

// ===== BaseRoad =====

BaseRoad::BaseRoad(int subKind) : mvkImage(kRoadType, subKind) {}

mvkNode* BaseRoad::GetNode(int) { return AsNode(GetParam(0)); }

mvkPassport* BaseRoad::GetBody(int segment) {
  mvkNode* n = GetNode(segment);
  for (mvkPassport* c = n ? n->GetContainer() : nullptr; c; c = c->GetContainer())
    if (c->GetType(false) == kBodyType) return c;
  return nullptr;
}

void BaseRoad::RefreshPlacement() {
  if (mvkNode* n = GetNode(0)) placement = n->GetWorldTrans();
}

int BaseRoad::GetStyleCode() {
  const int n = GetParameterCount();
  auto flag = [this](int i) {
    auto* f = dynamic_cast<mvkFLAG*>(GetParam(i));
    return f ? f->GetValue() : 0;
  };
  if (n < 5 || !GetParameterRaw(n - 5)) return 0;
  if (flag(n - 5) == 33) {
    if (!GetParameterRaw(n - 3)) return 0;
    switch (flag(n - 3)) {
      case 28: return 1;
      case 29: return 2;
      case 30: return 3;
      case 31: return 4;
      default: return 0;
    }
  }
  if (!GetParameterRaw(n - 4)) return -1;
  switch (flag(n - 4)) {
    case 24: return -1;
    case 25: return -2;
    default: return -3;
  }
}

void BaseRoad::RebuildPrimitives() {
  primitives.Clear();
  styleCode = GetStyleCode();
  primitives.Add(std::make_unique<mvkGeomText>(0, -5, 1, 0));
  primitives.Add(std::make_unique<mvkGeomRectMesh>(std::max(2, GetMeshRows()), std::max(2, GetMeshColumns()), styleCode,
                                                   0, IsFlatPicture()));
  pictureOutdated = false;
  primitivesBuilt = 0;
}

vector3 BaseRoad::GetPosition() {
  auto* mesh = primitives.GetCount() > 1 ? dynamic_cast<mvkGeomRectMesh*>(primitives.At(1)) : nullptr;
  return mesh ? mesh->GetPoint(0, 0) : vector3();
}

// ===== mvkRoad =====

mvkRoad::mvkRoad(int subKind) : BaseRoad(subKind) {}

mvkRoad::~mvkRoad() { ClearGeometry(); }

mvkPassport* mvkRoad::GetBodyAt(int i) {
  return i >= 0 && i < static_cast<int>(bodies.size()) ? bodies[static_cast<std::size_t>(i)] : nullptr;
}

geomRoad* mvkRoad::GetGeometry() { return geometries.empty() ? nullptr : geometries.front(); }

geomRoad* mvkRoad::GetGeometryAt(int i) const {
  return i >= 0 && i < static_cast<int>(geometries.size()) ? geometries[static_cast<std::size_t>(i)] : nullptr;
}

bool mvkRoad::Build() {
  if (!Verify()) return false;
  RebuildPrimitives();
  return true;
}

bool mvkRoad::IsStyleUnchanged() {
  const int a = GetStyleCode(), b = styleCode;
  return a * b > 0 || a == b;
}

bool mvkRoad::GetDisplayTrans(trans& out) {
  mvkNode* n = GetNode(0);
  mvkPassport* system = n ? AddrSystem(n) : nullptr;
  if (!system) return false;
  out = AxA(GetRelativeTrans(nullptr, system), n->GetLocalTrans());
  return true;
}

void mvkRoad::FillMesh(mvkGeomText* label, mvkGeomRectMesh* mesh, int style, std::uint32_t colour) {
  if (!mesh) return;
  trans P;
  const bool placed = GetDisplayTrans(P);
  const double W = GetWidth(0);
  const int rows = std::min(n1, mesh->GetRows()), cols = std::min(n2, mesh->GetPointsPerRow());
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const vector3 q = GetSurfacePoint(i * dx, -W / 2.0 + j * dy);
      mesh->GetPoint(i, j) = placed ? TransPoint(P, q) : q;
    }
  mesh->SetStyle(style);
  mesh->SetColor(colour);
  if (label) label->SetPosition(mesh->GetPoint(0, 0));
}

void mvkRoad::UpdatePrimitives() {
  if (primitives.GetCount() == 0) return;
  auto* mesh = primitives.GetCount() > 1 ? dynamic_cast<mvkGeomRectMesh*>(primitives.At(1)) : nullptr;
  if (!IsStyleUnchanged() || !mesh || mesh->GetRows() != n1 || mesh->GetPointsPerRow() != n2) RebuildPrimitives();
  colour = static_cast<int>(GetColor());
  auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0));
  if (label) {
    label->SetText(GetName());
    label->SetColor(static_cast<std::uint32_t>(colour));
  }
  FillMesh(label, dynamic_cast<mvkGeomRectMesh*>(primitives.At(1)), styleCode, static_cast<std::uint32_t>(colour));
}

void mvkRoad::ClearGeometry() {
  for (geomRoad* g : geometries) delete g;
  geometries.clear();
  bodies.clear();
}

bool mvkRoad::PrepareGeometry() {
  ClearGeometry();
  CreateGeometry(geometries, bodies);
  bool rebuilt = false;
  for (geomRoad* g : geometries)
    if (g->Prepare()) rebuilt = true;
  if (rebuilt) refreshed = false;
  return true;
}

void mvkRoad::RefreshGeometries() {
  if (refreshed) return;
  refreshed = true;
  for (geomRoad* g : geometries) g->Refresh();
}

int mvkRoad::BodyIndexIn(std::vector<mvkPassport*>& bodyList, mvkPassport* b) {
  auto it = std::find(bodyList.begin(), bodyList.end(), b);
  if (it != bodyList.end()) return static_cast<int>(it - bodyList.begin());
  bodyList.push_back(b);
  return static_cast<int>(bodyList.size()) - 1;
}

bool mvkRoad::Refuse(int group, int number) {
  kvstring name;
  GetFullName(name, '.');
  GetInfoDesk()->AddMessage(group, number, InfoDesk::kText, &name);
  return false;
}

double mvkRoad::ScalarOr(int i, double fallback) const {
  mvkPassport* raw = GetParameterRaw(i);
  if (!raw || raw->IsAnonymousSystem()) return fallback;
  double v = fallback;
  mvkBaseVariable* x = AsVariable(GetParam(i));
  if (!x || !x->GetCachedValue(&v)) return fallback;
  return v;
}

double mvkRoad::LengthAt(int i) const {
  double v = 0.0;
  mvkBaseVariable* x = AsVariable(GetParam(i));
  if (!x || !x->GetCachedValue(&v)) return 0.0;
  return v;
}

int mvkRoad::CountAt(int i) const {
  mvkPassport* raw = GetParameterRaw(i);
  if (!raw) return 2;
  double v = 2.0;
  mvkBaseVariable* x = AsVariable(GetParam(i));
  if (!x || !x->GetCachedValue(&v)) return 2;
  if (!std::isfinite(v) || v > 1e6) return 1000000;
  if (v < -1e6) return 0;
  return static_cast<int>(v);
}

bool mvkRoad::CheckLength(int i) {
  mvkPassport* p = GetParam(i);
  if (!p) return false;
  if (!p->ChangeUnits(kLength)) return Refuse(3500, 11);
  double v = 0.0;
  mvkBaseVariable* x = AsVariable(p);
  if (!x || !x->GetCachedValue(&v)) return false;
  if (v < 0.0 || std::fabs(v) <= GetGeomZERO()) return Refuse(3500, 12);
  return true;
}

bool mvkRoad::CheckCoefficient(int i, int number) {
  mvkPassport* raw = GetParameterRaw(i);
  if (!raw || raw->IsAnonymousSystem()) return true;
  mvkPassport* p = GetParam(i);
  if (!p || !p->ChangeUnits(kNoUnits)) return Refuse(3500, number);
  double v = 0.0;
  mvkBaseVariable* x = AsVariable(p);
  if (!x || !x->GetCachedValue(&v)) return false;
  // Negative friction or resistance would feed energy into the wheels.
  if (v < 0.0) return Refuse(3500, number == 1 ? 14 : 15);
  return true;
}

bool mvkRoad::CheckGridCounts(int i) {
  for (int k = i; k <= i + 1; ++k) {
    if (!GetParameterRaw(k)) continue;
    mvkPassport* p = GetParam(k);
    if (!p || !p->ChangeUnits(kNoUnits)) return Refuse(400, 1);
    double v = 0.0;
    mvkBaseVariable* x = AsVariable(p);
    if (!x || !x->GetCachedValue(&v)) return false;
    // The picture's grid is sized by these counts: keep it within what a display can hold.
    if (v > 10000.0) return Refuse(3500, 16);
  }
  return true;
}

bool mvkRoad::CheckProfileFunction(int i) {
  mvkPassport* raw = GetParameterRaw(i);
  if (!raw) return true;
  mvkPassport* p = GetParam(i);
  auto* f = dynamic_cast<function*>(p);
  if (!p || p->GetType(true) != kFunctionType || !f) return Refuse(3500, 9);
  const short n = f->GetArgCount();
  if (n > 2) return Refuse(3500, 5);
  if (!f->ChangeUnits(kLength)) return Refuse(3500, 6);
  for (short a = 0; a < n; ++a) {
    saUnits* u = f->GetArgUnits(a);
    if (!u || !u->IsSameDimension(kLength)) return Refuse(3500, a == 0 ? 7 : 8);
  }
  return true;
}

bool mvkRoad::CheckHeightLimit(int i) {
  mvkPassport* raw = GetParameterRaw(i);
  if (!raw || raw->IsFlag4()) return true;
  mvkPassport* p = GetParam(i);
  if (!p || !p->ChangeUnits(kLength)) return Refuse(3500, 10);
  return true;
}

void mvkRoad::ComputeGrid() {
  n1 = std::max(2, GetGridCountX(0));
  n2 = std::max(2, GetGridCountY(0));
  dx = GetLength(0) / (n1 - 1);
  dy = GetWidth(0) / (n2 - 1);
}

// ===== plane =====

mvkPlaneRoad::mvkPlaneRoad() : mvkRoad(15) {}

void mvkPlaneRoad::CreateGeometry(std::vector<geomRoad*>& g, std::vector<mvkPassport*>& b) {
  mvkPassport* carrier = GetBody(0);
  const int bodyIndex = carrier ? BodyIndexIn(b, carrier) : -1;
  g.push_back(new geomPlaneRoad(this, bodyIndex, static_cast<int>(g.size())));
}

bool mvkPlaneRoad::Verify() {
  if (!CheckLength(1) || !CheckLength(2)) return false;
  if (!CheckMuS(3) || !CheckKR(4)) return false;
  if (!CheckGridCounts(5)) return false;
  ComputeGrid();
  return PrepareGeometry();
}

// ===== micro-profile =====

mvkMicroprofileRoad::mvkMicroprofileRoad() : mvkRoad(14) {}

double mvkMicroprofileRoad::GetHeightLimit(int) {
  mvkPassport* raw = GetParameterRaw(4);
  if (!raw || raw->IsAnonymousSystem()) return std::numeric_limits<double>::max();
  return ScalarOr(4, std::numeric_limits<double>::max());
}

function* mvkMicroprofileRoad::GetProfileFunction(int) {
  if (!GetParameterRaw(3)) return nullptr;
  return dynamic_cast<function*>(GetParam(3));
}

vector3 mvkMicroprofileRoad::GetSurfacePoint(double x, double y) {
  auto* g = dynamic_cast<geomProfileRoad*>(GetGeometry());
  return vector3(x, y, g ? g->Height(x, y) : 0.0);
}

void mvkMicroprofileRoad::CreateGeometry(std::vector<geomRoad*>& g, std::vector<mvkPassport*>& b) {
  mvkPassport* carrier = GetBody(0);
  const int bodyIndex = carrier ? BodyIndexIn(b, carrier) : -1;
  g.push_back(new geomProfileRoad(this, bodyIndex, static_cast<int>(g.size())));
}

bool mvkMicroprofileRoad::Verify() {
  if (!CheckLength(1) || !CheckLength(2)) return false;
  if (!CheckProfileFunction(3) || !CheckHeightLimit(4)) return false;
  if (!CheckMuS(5) || !CheckKR(6)) return false;
  styleCode = GetStyleCode();
  if (!CheckGridCounts(7)) return false;
  ComputeGrid();
  return PrepareGeometry();
}

// ===== complex =====

mvkComplexRoad::mvkComplexRoad() : mvkRoad(263) {}

std::vector<mvkRoad*> mvkComplexRoad::Parts() {
  std::vector<mvkRoad*> out;
  for (mvkPassport* e : ListItems(GetParam(0)))
    if (mvkRoad* r = AsRoad(e)) out.push_back(r);
  return out;
}

bool mvkComplexRoad::HasCycle() {
  // Depth-first walk over the complex parts with the chain of open roads.
  std::vector<mvkComplexRoad*> open;
  struct Walker {
    std::vector<mvkComplexRoad*>& open;
    bool Visit(mvkComplexRoad* r) {
      if (std::find(open.begin(), open.end(), r) != open.end()) return true;
      open.push_back(r);
      for (mvkRoad* p : r->Parts())
        if (auto* c = dynamic_cast<mvkComplexRoad*>(p); c && Visit(c)) return true;
      open.pop_back();
      return false;
    }
  } walker{open};
  return walker.Visit(this);
}

int mvkComplexRoad::GetRoadSegmentCount() {
  int n = 0;
  for (mvkRoad* p : Parts()) n += p->GetRoadSegmentCount();
  return n;
}

mvkRoad* mvkComplexRoad::Locate(int segment, int* local) {
  if (segment < 0) return nullptr;
  int total = 0;
  for (mvkRoad* p : Parts()) {
    const int n = p->GetRoadSegmentCount();
    if (segment < total + n) {
      *local = segment - total;
      return p;
    }
    total += n;
  }
  return nullptr;
}

mvkNode* mvkComplexRoad::GetNode(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetNode(k) : nullptr;
}
mvkPassport* mvkComplexRoad::GetBody(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetBody(k) : nullptr;
}
int mvkComplexRoad::GetSubKind(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetSubKind(k) : 0;
}
double mvkComplexRoad::GetMuS(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetMuS(k) : 0.0;
}
double mvkComplexRoad::GetKR(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetKR(k) : 0.0;
}
int mvkComplexRoad::GetGridCountX(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetGridCountX(k) : 0;
}
int mvkComplexRoad::GetGridCountY(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetGridCountY(k) : 0;
}
double mvkComplexRoad::GetLength(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetLength(k) : 0.0;
}
double mvkComplexRoad::GetWidth(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetWidth(k) : 0.0;
}
double mvkComplexRoad::GetHeightLimit(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetHeightLimit(k) : 0.0;
}
function* mvkComplexRoad::GetProfileFunction(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetProfileFunction(k) : nullptr;
}
mvkRoad* mvkComplexRoad::GetPart(int s) {
  int k = 0;
  mvkRoad* p = Locate(s, &k);
  return p ? p->GetPart(k) : nullptr;
}

void mvkComplexRoad::CreateGeometry(std::vector<geomRoad*>& g, std::vector<mvkPassport*>& b) {
  for (mvkRoad* p : Parts()) p->CreateGeometry(g, b);
}

std::vector<mvkRoad*> mvkComplexRoad::LeafRoads() {
  std::vector<mvkRoad*> out;
  const int n = GetRoadSegmentCount();
  for (int s = 0; s < n; ++s) {
    mvkRoad* leaf = GetPart(s);
    if (leaf && std::find(out.begin(), out.end(), leaf) == out.end()) out.push_back(leaf);
  }
  return out;
}

int mvkComplexRoad::GetMeshSize() {
  int size = 1;
  for (mvkRoad* leaf : LeafRoads()) size += std::max(2, leaf->GetGridCountX(0)) * std::max(2, leaf->GetGridCountY(0));
  return size;
}

void mvkComplexRoad::RebuildPrimitives() {
  primitives.Clear();
  primitives.Add(std::make_unique<mvkGeomText>(0, -5, 1, 0));
  styleCode = GetStyleCode();
  for (mvkRoad* leaf : LeafRoads())
    primitives.Add(std::make_unique<mvkGeomRectMesh>(std::max(2, leaf->GetGridCountX(0)), std::max(2, leaf->GetGridCountY(0)),
                                                     styleCode, 0, false));
  primitivesBuilt = 0;
  meshSize = GetMeshSize();
}

void mvkComplexRoad::UpdatePrimitives() {
  if (primitives.GetCount() == 0) return;
  const int size = meshSize;
  if (!IsStyleUnchanged() || GetMeshSize() != size) RebuildPrimitives();
  colour = static_cast<int>(GetColor());
  auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0));
  if (label) {
    label->SetText(GetName());
    label->SetColor(static_cast<std::uint32_t>(colour));
  }
  int k = 1;
  for (mvkRoad* leaf : LeafRoads()) {
    if (k >= primitives.GetCount()) break;
    leaf->FillMesh(k == 1 ? label : nullptr, dynamic_cast<mvkGeomRectMesh*>(primitives.At(k)), styleCode,
                   static_cast<std::uint32_t>(colour));
    ++k;
  }
}

bool mvkComplexRoad::Verify() {
  for (mvkPassport* e : ListItems(GetParam(0)))
    if (!AsRoad(e)) return Refuse(3500, 13);
  if (HasCycle()) return Refuse(3500, 13);
  if (GetRoadSegmentCount() < 1) return Refuse(3500, 4);
  return PrepareGeometry();
}

// ===== makers =====

namespace velto::roads {
namespace {
using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;
const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"mvkPlaneRoad", &MakeDefault<mvkPlaneRoad>},
      {"mvkMicroprofileRoad", &MakeDefault<mvkMicroprofileRoad>},
      {"mvkComplexRoad", &MakeDefault<mvkComplexRoad>},
  };
  return entries;
}
}  // namespace

const std::vector<std::string>& RoadMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

void InstallRoadMakers() { velto::model::SetClassMakers(Entries()); }
}  // namespace velto::roads
