#include "elements/bodies/ProfileSolids.h"

#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "model/GeometryBridge.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "elements/bodies/Sections.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"
#include "elements/lines/Line.h"
#include "shapegeo/shapegeo.h"
#include "desk/VeltoError.h"

#include <cmath>

using namespace velto::geometry;

namespace {

constexpr double kTwoPi = 2.0 * kvPI;

bool Zero(double x) { return std::fabs(x) < GetZERO(); }
bool GeomZero(double x) { return std::fabs(x) <= GetGeomZERO(); }

double Value(mvkPassport* obj, int i) {
  double v = 0.0;
  return ValueOf(obj->GetParam(i), &v) ? v : 0.0;
}

vector3 WorldPointOf(mvkPassport* obj) {
  mvkPoint* p = AsPoint(obj);
  return p ? p->gPoint3() : vector3();
}

// Set and not a default made by the solid (an anonymous system object).
bool UserGiven(mvkPassport* raw) { return raw && !raw->IsAnonymousSystem(); }

}  // namespace

// ===== mvkProfileSolid =====

mvkProfileSolid::mvkProfileSolid(int subtype) : mvkSolid(subtype) {}

mvkProfileSolid::~mvkProfileSolid() = default;

mvkLine* mvkProfileSolid::GetProfile() { return AsLine(GetParam(0)); }

bool mvkProfileSolid::Fixation() {
  SetInBodyFlag();
  return true;
}

BaseGeometry::Geometry* mvkProfileSolid::ProfileWire() {
  mvkLine* line = GetProfile();
  if (!line) return nullptr;
  if (!line->GetGeometry() && !line->MakeGeometry()) return nullptr;
  std::unique_ptr<BaseGeometry::Geometry> copy(BaseGeometry::MakeGeomCurve(line->GetGeometry()));
  if (!copy) return nullptr;
  copy->SetTransform(TransToTransform(GetRelativeTrans(this, line)));
  return BaseGeometry::CloseWire(copy.get());
}

bool mvkProfileSolid::MassAndDensity(int massPosition, double volume, bool flipForNegative, double& m, double& rho) {
  m = Value(this, massPosition);
  rho = Value(this, massPosition + 1);
  const bool given = !(Zero(m) && Zero(rho));
  if (!given) rho = 1.0;
  if (Zero(m)) {
    if (flipForNegative && volume < 0.0) rho = -rho;
    m = rho * volume;
  } else {
    rho = volume != 0.0 ? m / volume : 0.0;
  }
  return given;
}

void mvkProfileSolid::Finish(bool given) {
  if (!given && massProperties.test()) massProperties = MIC(0.0, massProperties.centre, smatrix());
}

bool mvkProfileSolid::VerifyChecks(int massPosition) {
  if (!CheckMass(massPosition) || !CheckDensity(massPosition + 1)) return false;
  return true;
}

// ===== mvkExtrude =====

mvkExtrude::~mvkExtrude() { RemoveOwnedObject(axis); }

double mvkExtrude::GetLength() {
  if (inBody) return cachedLength;
  return EuclidNorm(WorldPointOf(GetParam(2)) - WorldPointOf(GetParam(1)));
}

bool mvkExtrude::Build() {
  if (!frameNode) axis = AdoptAxisFrameNode();
  return Verify();
}

bool mvkExtrude::UpdateFrameNode() {
  if (!frameNode || !axis) return false;
  axis->SetParameterChecked(0, GetParameterRaw(1), kPointType, true);
  axis->SetParameterChecked(1, GetParameterRaw(2), kPointType, true);
  frameNode->SetParameterChecked(0, GetParameterRaw(1), kPointType, true);
  return axis->Build() && frameNode->Build();
}

bool mvkExtrude::Verify() {
  if (InResearchState()) {
    if (!MakeSection(nullptr)) return false;
    primitivesBuilt = 0;
    return MakeGeometry();
  }
  if (!VerifyChecks(3)) return false;
  // Coincident ends are the length check's to report, before the axis vector would refuse them.
  if (GeomZero(GetLength())) {
    Desk(700, 11);
    return false;
  }
  if (!UpdateFrameNode() || !MakeSection(nullptr) || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool mvkExtrude::Fixation() {
  SetInBodyFlag();
  if (inBody) {
    inBody = false;
    cachedLength = GetLength();
    inBody = true;
  }
  return true;
}

bool mvkExtrude::MakeSection(mvkLine* profile) {
  if (!profile) profile = GetProfile();
  if (!profile) return false;
  const double length = GetLength();
  if (GeomZero(length)) {
    Desk(700, 11);
    return false;
  }
  section = std::make_unique<mvkPrimitivSection>(profile, inverse(GetWorldFrame()), true, false);
  kvstring name;
  GetFullName(name, '.');
  if (section->ProjectDefault(&name) == 0) return false;
  section->GetIntegral();
  if (Zero(length * section->GetArea())) {
    Desk(700, 11);
    return false;
  }
  section->ChangeDetail(GetSegmentCount());
  return true;
}

bool mvkExtrude::MakeMIC() {
  if (InResearchState()) ReportError("mvkExtrude::MakeMIC : при созданной структуре механизма"_kv);
  if (!section && !MakeSection(nullptr)) return false;
  const MIC s = section->GetIntegral();
  const double L = GetLength();
  double m = 0.0, rho = 0.0;
  const bool given = MassAndDensity(3, section->GetArea() * L, false, m, rho);
  const double lambda = rho * L;
  const double jxx = s.tensor(0, 0), jyy = s.tensor(1, 1), jxy = s.tensor(0, 1);
  massProperties = MIC(m, vector3(s.centre.x, s.centre.y, L / 2.0),
                       smatrix(lambda * jxx + m * L * L / 12.0, -lambda * jxy, 0.0, lambda * jyy + m * L * L / 12.0, 0.0,
                               lambda * (jxx + jyy)));
  Finish(given);
  return true;
}

bool mvkExtrude::MakeGeometry() {
  FreeGeometry();
  std::unique_ptr<BaseGeometry::Geometry> wire(ProfileWire());
  if (!wire) return false;
  SetGeometry(BaseGeometry::MakeGeomPrism(wire.get(), XYZFromVector3Scaled(vector3(0.0, 0.0, GetLength()))));
  return geometry != nullptr;
}

void mvkExtrude::PrepareEdges() {
  if (auto* shape = dynamic_cast<BaseGeometry::Shape*>(geometry)) shape->MakeIsoCurves(5, 2, false);
}

// ===== mvkRotate =====

std::int16_t mvkRotate::GetSegmentCount() { return static_cast<std::int16_t>(2 * mvkImage::GetSegmentCount()); }

bool mvkRotate::Build() {
  if (!frameNode) AdoptFrameNode(new mvkNodeXY(), false);
  return Verify();
}

bool mvkRotate::UpdateFrameNode() {
  if (!frameNode) return false;
  mvkVector* axisVector = AsVector(GetParam(1));
  if (!axisVector) return false;
  // The second direction: a default vector made once, re-aimed across the axis when it lies along it.
  if (!GetParameterRaw(3)) {
    mvkPassport* v0 = MakeKeyObject(catalogue::key::spinV0, false);
    if (!v0 || !v0->Build()) return false;
    SetParameterChecked(3, v0, kVectorType, true);
  }
  mvkPassport* v0raw = GetParameterRaw(3);
  if (v0raw->IsAnonymousSystem()) {
    mvkVector* v0 = AsVector(GetParam(3));
    if (!v0) return false;
    mvkPassport* own = AddrSystem(this);
    const matrix M = GetRelativeTrans(own, nullptr).rotation;
    const vector3 a = M * v0->gVector3();
    const vector3 b = M * axisVector->gVector3();
    if (EuclidNorm(VvV(b, a)) < GetGeomZERO()) {
      const vector3 across = Lambda(0, b, a).GetCol(1);
      for (int i = 0; i < 3; ++i)
        if (auto* s = dynamic_cast<mvkScalar*>(v0raw->GetParam(i))) s->SetNumber(across[i]);
      v0raw->Build();
    }
  }
  // The attachment point of the axis vector (of the vector it refers to, for a reference).
  mvkPassport* carrier = GetParameterRaw(1);
  int s = carrier->GetParameterCount() - 3;
  if (s < 0 && carrier->GetParameterRaw(0)) {
    carrier = carrier->GetParameterRaw(0);
    s = carrier->GetParameterCount() - 3;
  }
  if (s < 0) return false;
  mvkPassport* point = carrier->GetParameterRaw(static_cast<std::int16_t>(s));
  if (!point) {
    point = carrier->MakeKeyObject(catalogue::key::point, false);
    if (!point) return false;
    carrier->SetParameterChecked(static_cast<std::int16_t>(s), point, kPointType, true);
  }
  frameNode->SetParameterChecked(0, point, kPointType, true);
  frameNode->SetParameterChecked(1, GetParameterRaw(1), kVectorType, true);
  frameNode->SetParameterChecked(2, GetParameterRaw(3), kVectorType, true);
  if (project* prj = GetCurrentProject()) prj->InsertBefore(this, frameNode);
  return frameNode->Build();
}

bool mvkRotate::Verify() {
  if (InResearchState()) {
    primitivesBuilt = 0;
    return MakeGeometry();
  }
  if (!UpdateFrameNode()) return false;
  if (UserGiven(GetParameterRaw(2)) && !CheckUnits(this, 2, AngleUnits(), 1)) return false;
  if (!VerifyChecks(4) || !MakeSection(nullptr) || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool mvkRotate::MakeSection(mvkLine* profile) {
  if (!profile) profile = GetProfile();
  if (!profile) return false;
  if (UserGiven(GetParameterRaw(2))) {
    if (!ValueOf(GetParam(2), &phi)) return false;
    if (std::fabs(phi) > kTwoPi + GetZERO() || Zero(phi)) {
      Desk(700, 12);
      return false;
    }
  } else {
    phi = kTwoPi;
  }
  const trans toSolid = inverse(GetWorldFrame());
  section = std::make_unique<mvkPrimitivSection>(profile, toSolid, true, true);
  const vector3 ref = TransPoint(toSolid, section->GetReferencePoint());
  if (GeomZero(ref.y) && GeomZero(ref.z)) {
    Desk(700, 13);
    return false;
  }
  const double turn = std::atan2(ref.z, ref.y);
  section->TurnAboutX(turn);
  // The library revolves the profile from the +Y side of the axis; a user's second direction keeps the
  // profile's own angle.
  theta = UserGiven(GetParameterRaw(3)) ? turn : 0.0;
  kvstring name;
  GetFullName(name, '.');
  const int result = section->ProjectDefault(&name);
  if (result == 0) return false;
  section->ChangeDetail(GetSegmentCount());
  touchesAxis = result == 2;
  return true;
}

bool mvkRotate::MakeMIC() {
  if (InResearchState()) ReportError("mvkRotate::MakeMIC : при созданной структуре механизма"_kv);
  if (!section && !MakeSection(nullptr)) return false;
  std::vector<double> xs, rs;
  section->GetLocals(xs, rs);
  const bool full = Zero(std::fabs(phi) - kTwoPi);
  double volume = 0.0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const double r1 = rs[k], r2 = rs[k + 1];
    volume += phi * (xs[k + 1] - xs[k]) * (r1 * r1 + r1 * r2 + r2 * r2) / 6.0;
  }
  if (Zero(volume)) {
    massProperties = MIC(0.0, TransPoint(AxA(inverse(GetPlacement()), GetRelativeTrans(AddrSystem(this), nullptr)), vector3()), smatrix());
    return true;
  }
  double m = 0.0, rho = 0.0;
  const bool given = MassAndDensity(4, volume, true, m, rho);
  const double sp = std::sin(phi), cp = std::cos(phi), s2 = std::sin(2.0 * phi), c2 = std::cos(2.0 * phi);
  vector3 moment;
  double xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const double x1 = xs[k], r1 = rs[k], r2 = rs[k + 1];
    const double dx = xs[k + 1] - x1;
    const double S2 = r1 * r1 + r1 * r2 + r2 * r2;
    const double F = r1 * r1 * r1 * r1 + r1 * r1 * r1 * r2 + r1 * r1 * r2 * r2 + r1 * r2 * r2 * r2 + r2 * r2 * r2 * r2;
    const double ve = phi * dx * S2 / 6.0;
    if (Zero(ve)) continue;
    const double me = rho * ve;
    const double xe = x1 + dx * (r1 * r1 + 2.0 * r1 * r2 + 3.0 * r2 * r2) / (4.0 * S2);
    double ye = 0.0, ze = 0.0;
    const double N = rho * phi * dx * dx * dx * (r1 * r1 + 3.0 * r1 * r2 + 6.0 * r2 * r2) / 60.0;
    double exx, eyy, ezz, exy = 0.0, exz = 0.0, eyz = 0.0;
    if (!full) {
      const double w = (r1 + r2) * (r1 * r1 + r2 * r2) / S2;
      ye = sp / (2.0 * phi) * w;
      ze = (1.0 - cp) / (2.0 * phi) * w;
      const double O = rho * dx * F / 80.0;
      const double P = O * (s2 + 2.0 * phi), Q = O * (2.0 * phi - s2);
      const double R = rho * dx * dx * (r1 * r1 * r1 + 2.0 * r1 * r1 * r2 + 3.0 * r1 * r2 * r2 + 4.0 * r2 * r2 * r2) / 60.0;
      exx = P + Q;
      eyy = N + Q;
      ezz = N + P;
      eyz = -rho * dx * F * (1.0 - c2) / 80.0;
      exy = -sp * R;
      exz = -(1.0 - cp) * R;
    } else {
      const double O = rho * phi * dx * F / 40.0;
      exx = 2.0 * O;
      eyy = ezz = O + N;
    }
    const double shift = me * ((xe - x1) * (xe - x1) - xe * xe);
    eyy -= shift;
    ezz -= shift;
    if (!full) {
      exy -= me * ye * x1;
      exz -= me * ze * x1;
    }
    moment += vector3(xe, ye, ze) * me;
    xx += exx;
    yy += eyy;
    zz += ezz;
    xy += exy;
    xz += exz;
    yz += eyz;
  }
  vector3 c = moment / m;
  smatrix J(xx, xy, xz, yy, yz, zz);
  // Back to the profile's own angle about the axis.
  const double ct = std::cos(theta), st = std::sin(theta);
  const matrix T = matrix::FromRows(1, 0, 0, 0, ct, -st, 0, st, ct);
  c = T * c;
  J = TxAxIT(T, J);
  J = J - m * ShiftTensor(c);
  massProperties = MIC(m, c, J);
  Finish(given);
  return true;
}

bool mvkRotate::MakeGeometry() {
  FreeGeometry();
  std::unique_ptr<BaseGeometry::Geometry> wire(ProfileWire());
  if (!wire) return false;
  const vector3 axisDirection(phi > 0.0 ? 1.0 : -1.0, 0.0, 0.0);
  SetGeometry(BaseGeometry::MakeGeomRevolve(wire.get(), XYZFromVector3Scaled(axisDirection), std::fabs(phi)));
  return geometry != nullptr;
}

void mvkRotate::PrepareEdges() {
  if (auto* shape = dynamic_cast<BaseGeometry::Shape*>(geometry)) shape->MakeIsoCurves(5, 3, false);
}

// ===== mvkPyramid =====

bool mvkPyramid::IsFull() { return !UserGiven(GetParameterRaw(3)); }

vector3 mvkPyramid::GetApex() {
  if (inBody) return cachedApex;
  return TransPoint(inverse(GetWorldFrame()), WorldPointOf(GetParam(1)));
}

double mvkPyramid::GetCutHeight() {
  if (inBody) return cachedCut;
  if (IsFull()) return 0.0;
  return TransPoint(inverse(GetWorldFrame()), WorldPointOf(GetParam(3))).z;
}

bool mvkPyramid::Build() {
  if (!frameNode) AdoptFrameNode(new mvkNodePVz(), false);
  return Verify();
}

mvkPassport* mvkPyramid::MakeKeyObject(int key, bool create) {
  if (key != catalogue::key::pyramidV) return mvkPassport::MakeKeyObject(key, create);
  mvkPassport* existing = GetParameterRaw(4);
  if (UserGiven(existing) && !create) return existing;
  auto* v = dynamic_cast<mvkVectorPP*>(existing && existing->IsAnonymousSystem() ? existing : nullptr);
  if (!v) {
    v = new mvkVectorPP();
    MarkAnonymous(v, true);
    project* prj = GetCurrentProject();
    mvkPassport* owner = GetOwner() ? GetOwner() : (prj ? static_cast<mvkPassport*>(prj->GetRoot()) : nullptr);
    if (owner) owner->SetChild(v, false);
    if (mvkPassport* host = GetContainer() ? GetContainer() : owner) host->RegisterWorker(v);
    if (prj) prj->InsertBefore(frameNode ? static_cast<mvkPassport*>(frameNode) : this, v);
  }
  // The default normal runs from the base point to the apex.
  if (GetParameterRaw(2) && v->GetParameterRaw(0) != GetParameterRaw(2)) v->SetParameterChecked(0, GetParameterRaw(2), kPointType, true);
  if (GetParameterRaw(1) && v->GetParameterRaw(1) != GetParameterRaw(1)) v->SetParameterChecked(1, GetParameterRaw(1), kPointType, true);
  return v;
}

bool mvkPyramid::UpdateFrameNode() {
  if (!frameNode) return false;
  mvkPassport* v = GetParameterRaw(4);
  if (!v || v->IsFlag4()) {
    v = MakeKeyObject(catalogue::key::pyramidV, false);
    if (!v || !v->Build()) return false;
    SetParameterChecked(4, v, kVectorType, true);
  }
  frameNode->SetParameterChecked(0, GetParameterRaw(2), kPointType, true);
  frameNode->SetParameterChecked(1, v, kVectorType, true);
  return frameNode->Build();
}

bool mvkPyramid::Verify() {
  if (InResearchState()) {
    if (!MakeSection(nullptr)) return false;
    primitivesBuilt = 0;
    return MakeGeometry();
  }
  if (!VerifyChecks(5) || !UpdateFrameNode() || !MakeSection(nullptr) || !UpdateMassCentre()) return false;
  if (UsesMassInRoot()) {
    Desk(5500, 16);
    return false;
  }
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool mvkPyramid::Fixation() {
  SetInBodyFlag();
  if (inBody) {
    inBody = false;
    cachedApex = GetApex();
    cachedCut = GetCutHeight();
    inBody = true;
  }
  return true;
}

bool mvkPyramid::MakeSection(mvkLine* profile) {
  if (!profile) profile = GetProfile();
  if (!profile) return false;
  const bool full = IsFull();
  const double h = full ? 0.0 : GetCutHeight();
  const vector3 a = GetApex();
  section = std::make_unique<mvkPrimitivSection>(profile, inverse(GetWorldFrame()), a, true);
  const int where = section->VertexPosition();
  if (where == 0 || (where < 0 && a.z >= -GetGeomZERO()) || (where > 0 && a.z <= GetGeomZERO())) {
    Desk(700, 6);
    return false;
  }
  if (!full) {
    const bool outside = where < 0 ? (a.z >= h - GetGeomZERO() || GeomZero(h)) : (h >= a.z || GeomZero(h));
    const bool beyondBase = where < 0 ? h > 0.0 : h < 0.0;
    if (outside || beyondBase) {
      Desk(700, 7);
      return false;
    }
  }
  kvstring name;
  GetFullName(name, '.');
  if (section->ProjectDefault(&name) == 0) return false;
  section->GetIntegral();
  const double A = section->GetArea(), H = a.z;
  const double V = full ? A * H / 3.0 : A * (h - h * h / H + h * h * h / (3.0 * H * H));
  if (Zero(V)) {
    Desk(700, 11);
    return false;
  }
  section->ChangeDetail(GetSegmentCount());
  return true;
}

bool mvkPyramid::MakeMIC() {
  if (InResearchState()) ReportError("mvkPyramid::MakeMIC : при созданной структуре механизма"_kv);
  massProperties = MIC();
  if (!section && !MakeSection(nullptr)) return false;
  const MIC s = section->GetIntegral();
  const double A = section->GetArea();
  const vector3 a = GetApex();
  const double H = a.z;
  const bool full = IsFull();
  const double h = full ? H : GetCutHeight();
  const double V = full ? A * H / 3.0 : A * (h - h * h / H + h * h * h / (3.0 * H * H));
  double m = 0.0, rho = 0.0;
  const bool given = MassAndDensity(5, V, true, m, rho);
  const double lambda = rho * H;
  const double dx = a.x - s.centre.x, dy = a.y - s.centre.y;
  double k2 = 0.2, k3 = 1.0 / 30.0;
  if (!full) {
    const double u = (H - h) / H;
    const double u3 = u * u * u, u4 = u3 * u, u5 = u4 * u;
    k2 = (1.0 - u5) / 5.0;
    k3 = 1.0 / 30.0 - (u3 / 3.0 - u4 / 2.0 + u5 / 5.0);
  }
  const double jxx = s.tensor(0, 0), jyy = s.tensor(1, 1), jxy = s.tensor(0, 1);
  const double Mx = lambda * (k2 * jxx + k3 * A * dy * dy);
  const double My = lambda * (k2 * jyy + k3 * A * dx * dx);
  const double Mz = k3 * A * lambda * H * H;
  double xx = Mx + Mz, yy = My + Mz, zz = My + Mx;
  double pxy = lambda * (k2 * jxy + k3 * A * dx * dy);
  double pxz = k3 * A * lambda * H * dx;
  double pyz = k3 * A * lambda * H * dy;
  const vector3 base(s.centre.x, s.centre.y, 0.0);
  const double k = full ? 0.25 : h * (6.0 * H * H - 8.0 * h * H + 3.0 * h * h) / (4.0 * H * (3.0 * H * H - 3.0 * h * H + h * h));
  const vector3 c = base + (a - base) * k;
  const vector3 d = base - c;
  xx -= m * (d.y * d.y + d.z * d.z);
  yy -= m * (d.x * d.x + d.z * d.z);
  zz -= m * (d.x * d.x + d.y * d.y);
  pxy -= m * d.x * d.y;
  pxz -= m * d.x * d.z;
  pyz -= m * d.y * d.z;
  massProperties = MIC(m, c, smatrix(xx, -pxy, -pxz, yy, -pyz, zz));
  Finish(given);
  return true;
}

bool mvkPyramid::MakeGeometry() {
  FreeGeometry();
  mvkLine* line = GetProfile();
  std::unique_ptr<BaseGeometry::Geometry> wire(ProfileWire());
  if (!wire || !line) return false;
  const bool full = IsFull();
  const vector3 a = GetApex();
  const double h = full ? a.z : GetCutHeight();
  std::vector<int> counts;
  line->GetSegmentPointCounts(counts, 0);
  vector3 first, last;
  line->GetFirstPoint(first);
  line->GetLastPoint(last);
  if (EuclidNorm(last - first) > GetZERO()) counts.push_back(2);
  BaseDraw3D::XYZ apex = XYZFromVector3Scaled(a);
  BaseDraw3D::XYZ base(0.0, 0.0, 0.0);
  BaseDraw3D::XYZ cut = XYZFromVector3Scaled(vector3(0.0, 0.0, h));
  BaseDraw3D::XYZ normal = XYZFromVector3Scaled(UserGiven(GetParameterRaw(4)) ? vector3(0, 0, 1) : vector3());
  SetGeometry(BaseGeometry::MakeGeomPyramid(wire.get(), counts, !full, apex, base, cut, normal));
  return geometry != nullptr;
}

void mvkPyramid::PrepareEdges() {
  if (auto* shape = dynamic_cast<BaseGeometry::Shape*>(geometry)) shape->MakeIsoCurves(2, 0, false);
}
