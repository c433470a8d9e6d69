#include "elements/bodies/Solids.h"

#include "kvcore/kvtolerance.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/GeometryBridge.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "elements/bodies/MassInertia.h"
#include "elements/bodies/SolidPrimitives.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>

using namespace velto::geometry;

namespace {

using velto::kinds::kSolidType;
int g_drawingQuality = 32;

bool NotPositive(double x) { return x <= 0.0 || std::fabs(x) < GetZERO(); }

const saUnits& MassUnits() {
  static const saUnits u(1.0, 1, 0, 0, 0, 0, 0, 2);
  return u;
}

const saUnits& DensityUnits() {
  static const saUnits u(1.0, 1, -3, 0, 0, 0, 0, 0);
  return u;
}

double Value(mvkPassport* obj, int i) {
  double v = 0.0;
  return ValueOf(obj->GetParam(i), &v) ? v : 0.0;
}

vector3 WorldPointOf(mvkPassport* obj) {
  mvkPoint* p = AsPoint(obj);
  return p ? p->gPoint3() : vector3();
}

}  // namespace

namespace velto::model {
int GetDrawingQuality() { return g_drawingQuality; }
void SetDrawingQuality(int quality) { g_drawingQuality = quality; }
}  // namespace velto::model

mvkSolid* AsSolid(mvkPassport* obj) { return obj ? dynamic_cast<mvkSolid*>(obj) : nullptr; }

// ===== mvkSolid =====

mvkSolid::mvkSolid(int subtype)
    : mvkBaseSurface(kSolidType, subtype, GetObjectStruct()->GetTotalParamCount(kSolidType, subtype) - 1) {
  AddFlags(kHostLink);
}

mvkSolid::~mvkSolid() {
  // The frame node goes with the solid: out of the project, which deletes it.
  RemoveOwnedObject(frameNode);
}

mvkPassport* mvkSolid::CastTo(int typeCode) {
  return (typeCode == 0 || typeCode == 105 || typeCode == 106) ? this : nullptr;
}

void mvkSolid::Reset() {
  inBody = false;
  mvkBaseSurface::Reset();
}

trans mvkSolid::GetPlacement() { return PlacementFromNode(frameNode); }

vector3 mvkSolid::GetPosition() { return GetWorldFrame().origin; }

trans mvkSolid::GetWorldFrame() {
  mvkNode* n = frameNode;
  return n ? n->GetWorldTrans() : GetRelativeTrans(nullptr, this);
}

double mvkSolid::SolidDeflection(int segments) {
  const double step = kvPI / segments;
  return 1000.0 * step * step / 2.0;
}

int mvkSolid::QualityIndex(int quality) {
  switch (quality) {
    case 16:
      return 1;
    case 32:
      return 2;
    case 64:
      return 3;
    default:
      return 4;
  }
}

bool mvkSolid::InResearchState() const { return InResearch(); }

void mvkSolid::Desk(int group, int number) { ReportDesk(this, group, number); }

void mvkSolid::SetInBodyFlag() { inBody = HasContainerOfType(kBodyType); }

bool mvkSolid::MakeMIC() {
  massProperties.centre = vector3();
  massProperties.tensor = smatrix();
  auto* shape = dynamic_cast<BaseGeometry::Shape*>(geometry);
  if (!shape) return true;
  BaseGeometry::XYZ centre;
  double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  shape->MassProperties(massProperties.mass, centre, xx, xy, xz, yy, yz, zz);
  massProperties.centre = XYZToVector3(centre);
  massProperties.tensor = smatrix(xx, xy, xz, yy, yz, zz);
  return true;
}

MIC mvkSolid::GetMIC() {
  if (!InResearchState()) MakeMIC();
  return massProperties;
}

MIC mvkSolid::GetMirroredMIC(const plane& P) { return MirrorMIC(GetMIC(), P, GetWorldFrame()); }

bool mvkSolid::CheckLength(int position) { return CheckUnits(this, position, LengthUnits(), 0); }

bool mvkSolid::CheckMass(int i) {
  if (!GetParameterRaw(i)) return true;
  mvkPassport* p = GetParam(i);
  if (!p || !p->ChangeUnits(MassUnits())) {
    Desk(5500, 2);
    return false;
  }
  double v = 0.0;
  if (!ValueOf(p, &v)) return false;
  if (v < 0.0) {
    Desk(5500, 3);
    return false;
  }
  return true;
}

bool mvkSolid::CheckDensity(int i) {
  mvkPassport* raw = GetParameterRaw(i);
  if (raw) {
    mvkPassport* p = GetParam(i);
    if (!p || !p->ChangeUnits(DensityUnits())) {
      Desk(5500, 4);
      return false;
    }
    double v = 0.0;
    if (!ValueOf(p, &v)) return false;
    if (v < 0.0) {
      Desk(5500, 5);
      return false;
    }
  }
  mvkPassport* mass = GetParameterRaw(i - 1);
  if (raw && mass && !raw->IsFlag4() && !mass->IsFlag4()) {
    Desk(700, 16);
    return false;
  }
  return true;
}

double mvkSolid::MassFromParameters(int massPosition, double volume) {
  double m = Value(this, massPosition);
  if (std::fabs(m) < GetZERO() && GetParameterRaw(massPosition + 1)) m = Value(this, massPosition + 1) * volume;
  return m;
}

mvkPassport* mvkSolid::MakeMassCentre() {
  if (mvkPassport* existing = FindChild("solidMC")) return existing;
  if (!nameTable) nameTable = new mvkTableName;
  auto* point = new mvkPointConst();
  point->AddFlags(kMassDerived);
  auto* flag = new mvkFLAG(8, 0);
  mvkPassport::MarkAnonymous(flag, true);
  SetChild(flag, false);
  flag->Set(23);
  point->SetParameter(0, flag, false);
  mvkPassport::MarkSystem(point);
  SetChild(point, false);
  nameTable->Add("solidMC", point, false);
  RegisterWorker(point);
  if (project* prj = GetCurrentProject()) {
    prj->Add(flag);
    prj->Add(point);
  }
  return point;
}

bool mvkSolid::UpdateMassCentre() {
  auto* point = dynamic_cast<mvkPointConst*>(FindChild("solidMC"));
  if (!point) return true;
  const MIC record = GetMIC();
  if (!record.test()) {
    Desk(700, 17);
    return false;
  }
  point->SetCoordinates(record.centre);
  if (!point->Propagate(false, false)) {
    Desk(5500, 18);
    return false;
  }
  return true;
}

void mvkSolid::AdoptFrameNode(mvkNode* node, bool ownedByRoot) {
  frameNode = node;
  SetDefiningNode(node);
  AddWorker(node);
  mvkPassport::MarkAnonymous(node, false);
  project* prj = GetCurrentProject();
  mvkPassport* owner = GetOwner();
  if (ownedByRoot && prj && prj->GetRoot()) owner = prj->GetRoot();
  if (owner) owner->SetChild(node, false);
  if (ownedByRoot) {
    if (owner) owner->RegisterWorker(node);
  } else if (mvkPassport* c = GetContainer()) {
    c->RegisterWorker(node);
  }
  MakeMassCentre();
  if (prj) prj->InsertBefore(this, node);
}

mvkVectorPP* mvkSolid::AdoptAxisFrameNode() {
  auto* axis = new mvkVectorPP();
  mvkPassport::MarkAnonymous(axis, false);
  mvkPassport::MarkInternal(axis, false);
  if (mvkPassport* owner = GetOwner()) {
    owner->SetChild(axis, false);
    owner->RegisterWorker(axis);
  }
  auto* node = new mvkNodePVz();
  AdoptFrameNode(node, false);
  node->SetParameter(1, axis, true);
  if (project* prj = GetCurrentProject()) prj->InsertBefore(node, axis);
  return axis;
}

// ===== mvkBox =====

mvkBox::~mvkBox() = default;

vector3 mvkBox::GetSizes() {
  if (inBody) return cachedSizes;
  return {Value(this, 1), Value(this, 2), Value(this, 3)};
}

bool mvkBox::Build() {
  if (!frameNode) AdoptFrameNode(new mvkNodeRef(), false);
  return Verify();
}

bool mvkBox::UpdateFrameNode() {
  if (!frameNode) return false;
  frameNode->SetParameter(0, GetParameterRaw(0), true);
  return frameNode->Build();
}

bool mvkBox::Verify() {
  auto sizesOk = [this]() {
    const vector3 s = GetSizes();
    if (NotPositive(s.x) || NotPositive(s.y) || NotPositive(s.z)) {
      Desk(700, 14);
      return false;
    }
    return true;
  };
  if (InResearchState()) {
    primitivesBuilt = 0;
    return sizesOk() && MakeGeometry();
  }
  for (int i : {1, 2, 3})
    if (!CheckLength(i)) return false;
  if (!sizesOk()) return false;
  if (!UpdateFrameNode() || !CheckMass(4) || !CheckDensity(5) || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool mvkBox::Fixation() {
  SetInBodyFlag();
  if (inBody) cachedSizes = {Value(this, 1), Value(this, 2), Value(this, 3)};
  return true;
}

bool mvkBox::MakeMIC() {
  if (InResearchState()) ReportError("mvkBox::MakeMIC : при созданной структуре механизма"_kv);
  const vector3 s = GetSizes();
  const double m = MassFromParameters(4, s.x * s.y * s.z);
  massProperties = MIC(m, vector3(),
                       smatrix(m * (s.y * s.y + s.z * s.z) / 12.0, m * (s.x * s.x + s.z * s.z) / 12.0,
                               m * (s.x * s.x + s.y * s.y) / 12.0));
  return true;
}

bool mvkBox::MakeGeometry() {
  FreeGeometry();
  const vector3 s = GetSizes();
  SetGeometry(BaseGeometry::MakeGeomBox(s.x * kLibraryLengthPerMetre, s.y * kLibraryLengthPerMetre,
                                        s.z * kLibraryLengthPerMetre));
  return geometry != nullptr;
}

vector3 mvkBox::GetPosition() { return TransPoint(GetWorldFrame(), GetSizes() * -0.5); }

// ===== mvkCylinder =====

mvkCylinder::~mvkCylinder() { RemoveOwnedObject(axis); }

double mvkCylinder::CurrentHeight() { return EuclidNorm(WorldPointOf(GetParam(1)) - WorldPointOf(GetParam(0))); }

double mvkCylinder::GetRadius() { return inBody ? cachedRadius : Value(this, 2); }

double mvkCylinder::GetHeight() { return inBody ? cachedHeight : CurrentHeight(); }

std::int16_t mvkCylinder::GetSegmentCount() { return static_cast<std::int16_t>(1 << (QualityIndex(velto::model::GetDrawingQuality()) + 2)); }

int mvkCylinder::EdgeLineCount() {
  const double r = GetRadius();
  const double h = GetHeight();
  const int along = r > 0.0 ? static_cast<int>(std::floor(h / (2.0 * r))) : 3;
  return std::max(3, along);
}

bool mvkCylinder::Build() {
  if (!frameNode) axis = AdoptAxisFrameNode();
  return Verify();
}

bool mvkCylinder::UpdateFrameNode() {
  if (!frameNode || !axis) return false;
  axis->SetParameter(0, GetParameterRaw(0), true);
  axis->SetParameter(1, GetParameterRaw(1), true);
  frameNode->SetParameter(0, GetParameterRaw(0), true);
  return axis->Build() && frameNode->Build();
}

bool mvkCylinder::Verify() {
  if (InResearchState() && geometry) {
    cachedHeight = CurrentHeight();
    if (NotPositive(cachedHeight)) {
      Desk(700, 4);
      return false;
    }
    primitivesBuilt = 0;
    return MakeGeometry();
  }
  if (!CheckLength(2)) return false;
  double r = 0.0;
  if (!ValueOf(GetParam(2), &r)) return false;
  // A zero radius makes no solid the library can build: refused like a negative one.
  if (NotPositive(r)) {
    Desk(700, 5);
    return false;
  }
  cachedRadius = r;
  // The height is checked before the frame node is placed: coincident ends would otherwise be reported
  // by the axis vector, which cannot point anywhere.
  const double h = inBody ? cachedHeight : CurrentHeight();
  if (NotPositive(h)) {
    Desk(700, 4);
    return false;
  }
  if (!UpdateFrameNode()) return false;
  if (!InResearchState() && (!CheckMass(3) || !CheckDensity(4))) return false;
  if (!axis->CalcVector() || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  cachedHeight = CurrentHeight();
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool mvkCylinder::Fixation() {
  SetInBodyFlag();
  if (inBody) {
    cachedRadius = Value(this, 2);
    cachedHeight = CurrentHeight();
  }
  return true;
}

bool mvkCylinder::MakeMIC() {
  if (InResearchState()) ReportError("mvkCylinder::MakeMIC : при созданной структуре механизма"_kv);
  const double r = GetRadius();
  const double h = GetHeight();
  const double m = MassFromParameters(3, kvPI * r * r * h);
  const double across = m * (h * h / 3.0 + r * r) / 4.0;
  massProperties = MIC(m, vector3(0.0, 0.0, h / 2.0), smatrix(across, across, m * r * r / 2.0));
  return true;
}

bool mvkCylinder::MakeGeometry() {
  FreeGeometry();
  SetGeometry(BaseGeometry::MakeGeomCylinder(GetRadius() * kLibraryLengthPerMetre, GetHeight() * kLibraryLengthPerMetre));
  return geometry != nullptr;
}

// ===== mvkSphere =====

mvkSphere::~mvkSphere() = default;

double mvkSphere::GetCurrentRadius() { return inBody ? cachedRadius : Value(this, 1); }

std::int16_t mvkSphere::GetSegmentCount() {
  return static_cast<std::int16_t>(10 * (1 << (QualityIndex(velto::model::GetDrawingQuality()) - 1)));
}

vector3 mvkSphere::GetPosition() { return TransPoint(GetWorldFrame(), vector3(Value(this, 1), 0.0, 0.0)); }

bool mvkSphere::Build() {
  if (!frameNode) AdoptFrameNode(new mvkNodePoint(), false);
  if (!UpdateFrameNode()) return false;
  return Verify();
}

bool mvkSphere::UpdateFrameNode() {
  if (!frameNode) return false;
  frameNode->SetParameter(0, GetParameterRaw(0), true);
  return frameNode->Build();
}

bool mvkSphere::Verify() {
  if (InResearchState()) {
    primitivesBuilt = 0;
    return MakeGeometry();
  }
  if (!CheckLength(1)) return false;
  double r = 0.0;
  if (!ValueOf(GetParam(1), &r)) return false;
  if (NotPositive(GetCurrentRadius())) {
    Desk(700, 5);
    return false;
  }
  if (!CheckMass(2) || !CheckDensity(3) || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool mvkSphere::Fixation() {
  SetInBodyFlag();
  if (inBody) cachedRadius = Value(this, 1);
  return true;
}

bool mvkSphere::MakeMIC() {
  if (InResearchState()) ReportError("mvkSphere::MakeMIC : при созданной структуре механизма"_kv);
  const double r = Value(this, 1);
  const double m = MassFromParameters(2, 4.0 / 3.0 * kvPI * r * r * r);
  const double j = 0.4 * m * r * r;
  massProperties = MIC(m, vector3(), smatrix(j, j, j));
  return true;
}

bool mvkSphere::MakeGeometry() {
  FreeGeometry();
  SetGeometry(BaseGeometry::MakeGeomSphere(GetCurrentRadius() * kLibraryLengthPerMetre));
  return geometry != nullptr;
}

// ===== MirrorSolid =====

bool MirrorSolid::Build() {
  if (!frameNode) {
    auto* node = new mvkNodeConst(false, true);
    AdoptFrameNode(node, false);
    node->Build();
  }
  return Verify();
}

bool MirrorSolid::Verify() {
  if (InResearchState()) {
    primitivesBuilt = 0;
    UpdateFrameNode();
    return MakeGeometry();
  }
  mirrorCount = 1;
  for (mvkSolid* s = AsSolid(GetParam(0)); s && s->GetSubtype() == 6 && s != this; s = AsSolid(s->GetParam(0)))
    ++mirrorCount;
  if (!UpdateFrameNode() || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool MirrorSolid::Fixation() {
  SetInBodyFlag();
  return true;
}

bool MirrorSolid::UpdateFrameNode() {
  auto* node = dynamic_cast<mvkNodeConst*>(frameNode);
  mvkPassport* source = GetParam(0);
  plane P;
  if (!node || !source || !velto::model::QueryPlane(GetParam(1), P)) return false;
  mvkPassport* system = AddrSystem(this);
  const trans T = GetRelativeTrans(system, source);
  const trans U = GetRelativeTrans(system, nullptr);
  BaseGeometry::XYZ p = XYZFromVector3Scaled(TransPoint(U, P.origin()));
  BaseGeometry::XYZ n = XYZFromVector3(U.rotation * P.norm());
  const trans M = TransformToTrans(BaseGeometry::MakeMirrorTransform(p, n));
  node->SetConstPlacement(AxA(M, T));
  return true;
}

bool MirrorSolid::MakeGeometry() {
  FreeGeometry();
  mvkSolid* source = AsSolid(GetParam(0));
  if (source && !source->GetGeometry()) source->MakeGeometry();
  if (source && source->GetGeometry()) SetGeometry(BaseGeometry::MakeGeomShape(source->GetGeometry()));
  return geometry != nullptr;
}

bool MirrorSolid::MakeMIC() {
  mvkSolid* source = AsSolid(GetParam(0));
  plane P;
  if (!source || !velto::model::QueryPlane(GetParam(1), P)) return false;
  const MIC world = source->GetMirroredMIC(P);
  massProperties = world.Moved(inverse(GetWorldFrame()));
  return true;
}

// ===== Boolean solids =====

bool mvkSolidModified::Build() {
  if (!frameNode) {
    auto* node = new mvkNodeConst(false, true);
    AdoptFrameNode(node, true);
    node->Build();
  }
  return Verify();
}

bool mvkSolidModified::Verify() {
  if (InResearchState()) {
    primitivesBuilt = 0;
    return MakeGeometry();
  }
  if (!UpdateFrameNode() || !frameNode->Build()) return false;
  primitivesBuilt = 0;
  if (!MakeGeometry() || !CheckMass(2) || !CheckDensity(3) || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  return true;
}

bool mvkSolidModified::Fixation() {
  SetInBodyFlag();
  return true;
}

void mvkSolidModified::Reset() {
  mvkSolid::Reset();
  UpdateFrameNode();
}

bool mvkSolidModified::MakeMIC() {
  auto* shape = dynamic_cast<BaseGeometry::Shape*>(geometry);
  massProperties = MIC(MassFromParameters(2, shape ? shape->Volume() : 0.0), vector3(), smatrix());
  return mvkSolid::MakeMIC();
}

bool mvkSolidModified::MakeGeometry() {
  FreeGeometry();
  auto copyOf = [this](mvkSolid* operand, std::unique_ptr<BaseGeometry::Geometry>& out) {
    if (!operand->GetGeometry() && !operand->MakeGeometry()) {
      kvstring operandName, ownName;
      operand->GetFullName(operandName, '.');
      GetFullName(ownName, '.');
      GetInfoDesk()->Add(700, 18, operandName, ownName);
      return false;
    }
    out.reset(BaseGeometry::MakeGeomShape(operand->GetGeometry()));
    if (!out) return false;
    out->SetTransform(TransToTransform(GetRelativeTrans(this, operand)));
    return true;
  };
  mvkSolid* a = AsSolid(GetParam(0));
  mvkSolid* b = AsSolid(GetParam(1));
  if (!a || !b) return false;
  std::unique_ptr<BaseGeometry::Geometry> first, second;
  if (!copyOf(a, first) || !copyOf(b, second)) return false;
  if (GetSubtype() == 306) {
    SetGeometry(BaseGeometry::MakeCommonShape(first.get(), second.get()));
    if (!geometry) Desk(700, 19);
  } else {
    SetGeometry(BaseGeometry::MakeCutShape(first.get(), second.get()));
  }
  return geometry != nullptr;
}

bool mvkSolidIntersection::UpdateFrameNode() {
  auto* node = dynamic_cast<mvkNodeConst*>(frameNode);
  mvkSolid* first = AsSolid(GetParam(0));
  if (!node || !first || !first->GetFrameNode()) return false;
  node->SetConstPlacement(first->GetFrameNode()->GetWorldTrans());
  return true;
}

bool mvkSolidSubtraction::UpdateFrameNode() {
  auto* node = dynamic_cast<mvkNodeConst*>(frameNode);
  mvkSolid* first = AsSolid(GetParam(0));
  if (!node || !first) return false;
  node->SetConstPlacement(AxA(GetRelativeTrans(AddrSystem(this), AddrSystem(first)), first->GetPlacement()));
  return true;
}

// ===== drawing =====

namespace {

BaseGeometry::Shape* ShapeOf(BaseGeometry::Geometry* g) {
  return (g && g->GetType() == BaseGeometry::kShape) ? static_cast<BaseGeometry::Shape*>(g) : nullptr;
}

// Slot 0 of the container: the analytic primitive of a cylinder or a sphere, made when missing.
template <class T>
T* AnalyticSlot(mvkSolid* solid) {
  PrimitiveList& list = solid->GetPrimitives();
  auto* container = list.GetCount() > 1 ? dynamic_cast<mvkGeomContainer*>(list.At(1)) : nullptr;
  if (!container || container->GetSlotCount() < 1) return nullptr;
  if (auto* existing = dynamic_cast<T*>(container->GetSlot(0))) return existing;
  container->SetSlot(0, std::make_unique<T>(solid->GetColor(), solid->IsMirrored()));
  return static_cast<T*>(container->GetSlot(0));
}

}  // namespace

void mvkSolid::RebuildPrimitives() { BuildSolidPrimitives(this, this, GetSubtype() == 306 || GetSubtype() == 307); }

void mvkSolid::UpdatePrimitives() { UpdateSolidPrimitives(this, this, GetSubtype() == 306 || GetSubtype() == 307); }

void mvkBox::PrepareEdges() {
  if (BaseGeometry::Shape* shape = ShapeOf(geometry)) shape->MakeIsoCurves(2, 2, false);
}

void mvkCylinder::PrepareEdges() {
  if (BaseGeometry::Shape* shape = ShapeOf(geometry)) shape->MakeIsoCurves(5, EdgeLineCount(), false);
}

void mvkSphere::PrepareEdges() {
  if (BaseGeometry::Shape* shape = ShapeOf(geometry)) shape->MakeIsoCurves(4, 3, false);
}

void mvkCylinder::RebuildPrimitives() {
  if (!BuildSolidPrimitives(this, this, false)) return;
  if (auto* c = AnalyticSlot<mvkGeomCylinder>(this)) c->Set(GetWorldFrame(), GetRadius(), GetHeight(), QualityIndex(velto::model::GetDrawingQuality()));
}

void mvkCylinder::UpdatePrimitives() {
  if (GetPrimitives().GetCount() == 0) RebuildPrimitives();
  UpdateSolidPrimitives(this, this, false);
  if (auto* c = AnalyticSlot<mvkGeomCylinder>(this)) {
    c->Set(GetWorldFrame(), GetRadius(), GetHeight(), QualityIndex(velto::model::GetDrawingQuality()));
    c->SetColor(GetColor());
  }
}

void mvkSphere::RebuildPrimitives() {
  if (!BuildSolidPrimitives(this, this, false)) return;
  if (auto* c = AnalyticSlot<mvkGeomSphere>(this)) c->Set(GetWorldFrame(), GetCurrentRadius(), QualityIndex(velto::model::GetDrawingQuality()));
}

void mvkSphere::UpdatePrimitives() {
  if (GetPrimitives().GetCount() == 0) RebuildPrimitives();
  UpdateSolidPrimitives(this, this, false);
  if (auto* c = AnalyticSlot<mvkGeomSphere>(this)) {
    c->Set(GetWorldFrame(), GetCurrentRadius(), QualityIndex(velto::model::GetDrawingQuality()));
    c->SetColor(GetColor());
  }
}
