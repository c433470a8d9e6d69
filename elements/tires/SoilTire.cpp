#include "elements/tires/SoilTire.h"

#include "desk/InfoDesk.h"
#include "elements/soil/Soil.h"
#include "elements/soil/SoilMover.h"
#include "elements/soil/SoilObject.h"
#include "elements/soil/SoilSurface.h"
#include "elements/tires/SoilTireParams.h"
#include "elements/sensors/SensorList.h"
#include "model/Units.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kvcore/kvmath.h"
#include "storage/MemStream.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/geometry/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kSoilPointType = 111;
constexpr int kSoilVectorType = 110;

double Zs(double x) { return std::fabs(x) < 1e-8 ? 0.0 : x; }
vector3 ZeroSmall(const vector3& v) { return vector3(Zs(v.x), Zs(v.y), Zs(v.z)); }
double Sgn(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

struct SoilTireOutput {
  const char* name;
  int code;
  saUnits units;
};
const SoilTireOutput kSoilTireOutputs[] = {
    {"V_j", 201, saUnits(1.0, 0, 1, -1, 0, 0, 0, 0)},  {"V_hj", 202, saUnits(1.0, 0, 1, -1, 0, 0, 0, 0)},
};

// Velocity of a wheel point relative to the soil's body, in soil axes.
class AtomPointVelocity : public SoilPointVelocity {
 public:
  AtomPointVelocity(const IAtom* wheel, const IAtom* soil, const trans& W, const trans& S)
      : wheel_(wheel), soil_(soil), W_(W), S_(S) {}
  vector3 At(const vector3& wheelPoint) const override {
    const vector3 X = TxV(W_, wheelPoint);
    vector3 v = wheel_->GetVelocity() + VvV(wheel_->GetOmega(), X - wheel_->GetOrigin());
    if (soil_) v = v - soil_->GetVelocity() - VvV(soil_->GetOmega(), X - soil_->GetOrigin());
    return VxM(v, S_.rotation);
  }

 private:
  const IAtom* wheel_;
  const IAtom* soil_;
  const trans& W_;
  const trans& S_;
};

}  // namespace

const mvkSoilTire::TiltLimits mvkSoilTire::kPlacementLimits = {
    5.0, 1.0 - std::cos(5.0 * std::numbers::pi / 180.0), 47, 5.0, 1.0 - std::cos(5.0 * std::numbers::pi / 180.0), 48,
    0.01};
const mvkSoilTire::TiltLimits mvkSoilTire::kRunningLimits = {
    45.0, 1.0 - std::cos(45.0 * std::numbers::pi / 180.0), 49, 45.0, 1.0 - std::cos(45.0 * std::numbers::pi / 180.0), 50,
    0.5};

mvkSoilTire::mvkSoilTire() : PairForce(2, 327) {
  AddSharedOutputs(this);
  for (const SoilTireOutput& o : kSoilTireOutputs) new ObjectInfo(this, o.code, o.units, kvstring(o.name));
}

mvkSoilTire::~mvkSoilTire() = default;

mvkSoil* mvkSoilTire::GetRoadObject() const {
  mvkPassport* p = GetParam(0);
  return dynamic_cast<mvkSoil*>(p ? p->Dereference() : nullptr);
}

Soil* mvkSoilTire::GetSoil() const {
  mvkSoil* s = GetRoadObject();
  return s ? s->GetSoil() : nullptr;
}

namespace {
constexpr std::int32_t kSoilStateFollows = 2;
}  // namespace

bool mvkSoilTire::Write(MemStream& stream) {
  const FilePos at = stream.GetPos();
  if (!PairForce::Write(stream)) return false;
  Soil* soil = GetSoil();
  if (!soil || !soil->surface) return true;
  std::int32_t flags = 0;
  const FilePos end = stream.GetPos();
  if (!stream.SetPos(at) || !stream.ReadInt32(flags) || !stream.SetPos(end)) return false;
  flags |= kSoilStateFollows;
  if (stream.WriteAt(at, &flags, sizeof flags, 1) != static_cast<int>(sizeof flags)) return false;
  return soil->surface->WriteJournalState(stream);
}

bool mvkSoilTire::Read(MemStream& stream) {
  const FilePos at = stream.GetPos();
  std::int32_t flags = 0;
  if (!stream.ReadInt32(flags) || !stream.SetPos(at)) return false;
  if (!PairForce::Read(stream)) return false;
  if ((flags & kSoilStateFollows) == 0) return true;
  Soil* soil = GetSoil();
  if (!soil || !soil->surface) return false;
  if (!soil->surface->ReadJournalState(stream)) return false;
  if (mvkSoil* road = GetRoadObject()) road->RequestPictureRebuild();
  return true;
}

bool mvkSoilTire::Refuse(int group, int number) {
  GetInfoDesk()->Add(group, number, FullNameOf(this));
  return false;
}

bool mvkSoilTire::Verify() {
  mvkPassport* t = GetParam(4);
  mvkPassport* tmpl = t ? t->GetTemplate() : nullptr;
  if (tmpl && tmpl->GetSubtype() != 326) {
    GetInfoDesk()->Add(1100, 116, FullNameOf(this), "параметры шины ДП"_kv);
    return false;
  }
  params_ = dynamic_cast<mvkSoilTireT*>(tmpl);
  if (!GetRoadObject()) return Refuse(2600, 40);
  return params_ != nullptr;
}

bool mvkSoilTire::Build() {
  if (!Verify()) return false;
  ReadSwitch();
  if (!rim_) {
    rim_ = new mvkNodePVy();
    AdoptInternal(rim_);
  }
  mvkPassport* wheel = GetParam(1);
  if (wheel && rim_->GetContainer() != wheel) wheel->RegisterWorker(rim_);
  rim_->SetParameterChecked(0, GetParameterRaw(2), kSoilPointType, false);
  rim_->SetParameterChecked(1, GetParameterRaw(3), kSoilVectorType, false);
  if (!rim_->Build()) return false;
  SetNode(0, GetRoadObject()->GetNode(0));
  SetNode(1, rim_);
  if (project* p = GetCurrentProject()) {
    saList<mvkPassport> children = GetChildren();
    std::vector<mvkPassport*> infos;
    for (ListNode* n = children.GetHeadNode(); n; n = n->next)
      if (auto* c = static_cast<mvkPassport*>(n->item); dynamic_cast<ObjectInfo*>(c) && !c->IsInProject())
        infos.push_back(c);
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) p->InsertAfter(this, *it);
  }
  ResetOutputs();
  return true;
}

bool mvkSoilTire::PointFrame(int i, trans& out) const {
  const ConstraintNode& n = Node(i);
  if (!n.atom) return false;
  out.origin = n.atom->PointPosition(n.local.origin);
  out.rotation = n.atom->GetRotation() * n.local.rotation;
  return true;
}

bool mvkSoilTire::Fixation() {
  mvkSoil* soilObj = GetRoadObject();
  if (!soilObj || !params_ || !rim_ || !GetSoil()) return false;
  SetNode(0, soilObj->GetNode(0));
  SetNode(1, rim_);
  if (!params_->Fixation()) return Refuse(2600, 15);
  if (!PairForce::Fixation()) return false;
  wheelFrame_ = rim_->GetWorldTrans();
  wheelFrameValid_ = true;
  if (!PlaceOnSoil()) return false;
  BuildSectors();
  shearLength_ = std::numbers::pi * params_->geometry->outerRadius / 10.0;
  stepComputed_ = false;
  ResetOutputs();
  return true;
}

bool mvkSoilTire::RefuseTilt(int number, double limitDeg) {
  kvstring soilName = FullNameOf(GetRoadObject()), tireName = FullNameOf(this);
  GetInfoDesk()->AddMessage(3500, number, InfoDesk::kText, &soilName, InfoDesk::kText, &tireName, InfoDesk::kDouble,
                            &limitDeg);
  return false;
}

bool mvkSoilTire::CheckTilt(const TiltLimits& limits) {
  const matrix& M = soilInWheel_.rotation;
  const double m23 = M.col(3).y, m21 = M.col(1).y;
  if (limits.camberLimit <= m23 * m23) return RefuseTilt(limits.camberMessage, limits.camberDeg);
  if (limits.headingLimit <= m21 * m21) return RefuseTilt(limits.headingMessage, limits.headingDeg);
  return true;
}

bool mvkSoilTire::PlaceOnSoil() {
  Soil* soil = GetSoil();
  if (soil->GetDimensionKind() != 0) return true;
  mvkSoil* soilObj = GetRoadObject();
  soilObj->RefreshPlacement();
  soilFrame_ = soilObj->GetPlacement();
  soilInWheel_ = iAxA(wheelFrame_, soilFrame_);
  if (!CheckTilt(kPlacementLimits)) return false;
  const vector3 c = VxT(vector3(), soilInWheel_);
  const double B = params_->geometry->width;
  const double yl = c.y - B / 2, yr = c.y + B / 2;
  const double e = soilObj->GetWidth() / 2 - 1e-8;
  if (!(-e < yl && yr < e)) return Refuse(3500, 21);
  if (!soil->RegisterTrack(yl, yr, kPlacementLimits.further)) return Refuse(3500, 22);
  soilObj->RequestPictureRebuild();
  return true;
}

bool mvkSoilTire::CheckRunPlacement() {
  Soil* soil = GetSoil();
  if (soil->GetDimensionKind() != 0) return true;
  if (!CheckTilt(kRunningLimits)) return false;
  const vector3 c = VxT(vector3(), soilInWheel_);
  if (!soil->IsInTrack(c.y, kRunningLimits.further)) return RefuseTilt(51, kRunningLimits.further);
  return true;
}

void mvkSoilTire::ReleaseSectors() {
  sectors_.clear();
  active_.clear();
}

void mvkSoilTire::BuildSectors() {
  ReleaseSectors();
  const MvkTireGeomT& g = *params_->geometry;
  const int n = std::max(1, g.resolution);
  const double R = g.outerRadius, B = g.width;
  const double alpha = kTwoPi / n;
  SoilMoverSetup setup;
  setup.soil = GetSoil();
  setup.wheelFrame = &wheelFrame_;
  setup.arc = R * alpha;
  setup.width = B;
  setup.kn = params_->kArea;
  setup.kt = params_->kSoil;
  // The anchors start at the wheel centre in soil coordinates.
  const vector3 centre = VxT(vector3(), soilInWheel_);
  double dx = 0.0, dz = 1.0;
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  sectors_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<SoilMoverEA_1D>(setup);
    s->d = vector3(dx, 0.0, dz);
    s->p = s->d * -R;
    s->anchor = centre;
    sectors_.push_back(std::move(s));
    const double nx = dx * ca - dz * sa, nz = dx * sa + dz * ca;
    dx = nx;
    dz = nz;
  }
}

bool mvkSoilTire::FindContactSectors() {
  Soil* soil = GetSoil();
  SoilSurface* surface = soil ? soil->surface : nullptr;
  if (!surface || sectors_.empty()) return false;
  const int n = static_cast<int>(sectors_.size());
  const double R = params_->geometry->outerRadius;
  vector3 c;
  surface->WorldToSurface(vector3(), soilInWheel_, &c);
  double clearance = 0.0;
  surface->GetClearance(c, R, &clearance);
  if (clearance <= -R) return false;
  active_.clear();
  if (R <= clearance + 1e-8) {
    for (int i = 0; i < n; ++i) active_.push_back(i);
    return true;
  }
  vector3 nrm;
  surface->GetNormal(c, soilInWheel_.rotation, &nrm);
  const double t1 = std::acos(std::clamp(-clearance / R, -1.0, 1.0));
  double t0 = std::acos(std::clamp(nrm.z, -1.0, 1.0));
  if (nrm.x > 0) t0 = -t0;
  double lo = t0 - t1, hi = t0 + t1;
  bool wrap = false;
  if (lo < 0) {
    lo += kTwoPi;
    if (hi < 0) hi += kTwoPi;
    else wrap = true;
  }
  const int ilo = std::min(n, static_cast<int>(std::floor(lo * n / kTwoPi)) + 1);
  const int ihi = std::min(n, static_cast<int>(std::floor(hi * n / kTwoPi)) + 1);
  if (wrap) {
    for (int i = ilo; i < n; ++i) active_.push_back(i);
    for (int i = 0; i < ihi; ++i) active_.push_back(i);
  } else if (ihi <= ilo) {
    // An arc narrower than one sector: the sector nearest to the lowest point, never one of an earlier
    // position.
    double t = t0 < 0 ? t0 + kTwoPi : t0;
    active_.push_back(static_cast<int>(std::lround(t * n / kTwoPi)) % n);
  } else {
    for (int i = ilo; i < ihi; ++i) active_.push_back(i);
  }
  return true;
}

void mvkSoilTire::ResetOutputs() {
  delta = gamma = SxVW = 0.0;
  load = strength();
  deltaValid = gammaValid = SxVWValid = false;
  Vj = Vhj = 0.0;
  VjValid = VhjValid = false;
  hz = 0.0;
  hzValid = false;
}

void mvkSoilTire::ClearForces() {
  for (int i = 0; i < GetPointCount(); ++i) PointForce(i) = strength();
  ResetOutputs();
}

void mvkSoilTire::SetContactFrame(const vector3& N) {
  const double Nn = EuclidNormPrecise(N);
  const vector3 e3 = N * (1.0 / Nn);
  const double a = e3.x, b = e3.y, c = e3.z;
  const double s = std::sqrt(std::max(0.0, 1.0 - b * b));
  const vector3 e2 = (vector3(0, 1, 0) - e3 * b) * (1.0 / s);
  const vector3 e1(c / s, 0.0, -a / s);
  contactFrame_.rotation = matrix(e1, e2, e3);
  const double R = params_->geometry->outerRadius;
  hz = Nn / params_->GetRadialStiffness();
  hzValid = true;
  gamma = std::fabs(b) < 1e-8 ? 0.0 : std::asin(b);
  gammaValid = true;
  // The point at R − hz from the centre along the load projected into the wheel plane; a cambered wheel
  // takes the same construction.
  contactFrame_.origin = vector3(a / s, 0.0, c / s) * (hz - R);
  const double rl = std::fabs(hz - R), rR = R;
  rollingRadius = rl < 1e-8 ? 0.0 : 3.0 / (1.0 / rl + 2.0 / rR);
}

void mvkSoilTire::CalcSlips(const trans& Cw, const trans& W) {
  const ConstraintNode& rimNode = Node(1);
  const ConstraintNode& soilNode = Node(0);
  const vector3 X = W.origin;
  vector3 v = rimNode.atom->GetVelocity() + VvV(rimNode.atom->GetOmega(), X - rimNode.atom->GetOrigin());
  vector3 om = rimNode.atom->GetOmega();
  if (soilNode.atom) {
    v = v - soilNode.atom->GetVelocity() - VvV(soilNode.atom->GetOmega(), X - soilNode.atom->GetOrigin());
    om = om - soilNode.atom->GetOmega();
  }
  const vector3 vc = VxM(v, Cw.rotation);
  const double omega = VxV(om, W.rotation.col(2));
  // Slip angle.
  deltaValid = true;
  if (std::fabs(vc.x) < 1e-8) {
    if (std::fabs(vc.y) < 1e-8) {
      deltaValid = false;
      delta = 0.0;
    } else {
      delta = vc.y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    }
  } else {
    delta = Zs(std::atan(vc.y / vc.x));
  }
  // Longitudinal slip.
  const double w = rollingRadius * omega, vx = vc.x;
  SxVWValid = true;
  if (-1e-4 < vx && vx < 1e-4 && -1e-4 < w && w < 1e-4) {
    SxVW = 0.0;
  } else {
    const double sv = Sgn(vx), sw = Sgn(w);
    if (sv == sw) SxVW = (vx - w) / (std::fabs(vx) + std::fabs(w));
    else SxVW = (sv == 1.0 || (sv == 0.0 && sw == -1.0)) ? 1.0 : -1.0;
  }
}

bool mvkSoilTire::compute() {
  Soil* soil = GetSoil();
  mvkSoil* soilObj = GetRoadObject();
  trans W, S;
  if (!soil || !soil->surface || !params_ || !PointFrame(1, W) || !PointFrame(0, S)) {
    ClearForces();
    return true;
  }
  wheelFrame_ = W;
  soilFrame_ = S;
  soilInWheel_ = iAxA(W, S);
  // One commit of the soil's touched range per model time, shared by every tire on it.
  soilObj->CommitForTime(velto::kernel_link::GetModelTime());
  if (!FindContactSectors()) {
    ClearForces();
    return true;
  }
  if (!CheckRunPlacement()) return false;
  double dt = 0.0;
  if (auto* model = dynamic_cast<mvkGearModel*>(GetModel())) dt = model->GetStepInUse();
  const double share = params_->share;
  const AtomPointVelocity velocity(Node(1).atom, Node(0).atom, W, S);
  vector3 N, F, M;
  double sj = 0.0, sh = 0.0;
  Vj = Vhj = 0.0;
  for (int i : active_) {
    SoilMoverEA_1D& s = *sectors_[static_cast<std::size_t>(i)];
    if (s.ContactStep(soilInWheel_, velocity, share, N, F, M)) s.AccumulateSlipRates(dt, shearLength_, Vj, Vhj, sj, sh);
  }
  if (N.IsNull(0.0)) {
    ClearForces();
    return true;
  }
  stepComputed_ = true;
  if (sj > 0.0 && Vj > 0.0) Vj /= sj;
  if (sh > 0.0 && Vhj > 0.0) Vhj /= sh;
  VjValid = VhjValid = true;
  F = ZeroSmall(F + N);
  M = ZeroSmall(M);
  SetContactFrame(N);
  // The loads in world at the wheel centre: on the rim, and the reaction at the soil's node.
  const vector3 Fw = W.rotation * F, Mw = W.rotation * M;
  matrix B;
  vector3 arm;
  PointForce(0) = PointForce(1) = strength();
  if (NodeFrame(1, B, arm)) PointForce(1) = strength(VxM(Fw, B), VxM(Mw, B));
  if (NodeFrame(0, B, arm)) {
    const vector3 m0 = (Mw + VvV(W.origin - S.origin, Fw)) * -1.0;
    PointForce(0) = strength(VxM(Fw * -1.0, B), VxM(m0, B));
  }
  // The load at the contact point in contact axes.
  const vector3 oc = contactFrame_.origin;
  load = strength(VxM(F, contactFrame_.rotation), VxM(M - VvV(oc, F), contactFrame_.rotation));
  const trans Cw = AxA(W, contactFrame_);
  CalcSlips(Cw, W);
  return true;
}

void mvkSoilTire::AcceptStep() {
  if (!stepComputed_) {
    for (auto& s : sectors_) s->touching = false;
    return;
  }
  stepComputed_ = false;
  if (mvkSoil* s = GetRoadObject()) s->MarkChanged();
  // A sector outside the active arc of this step is out of contact.
  std::vector<char> active(sectors_.size(), 0);
  for (int i : active_) active[static_cast<std::size_t>(i)] = 1;
  for (std::size_t i = 0; i < sectors_.size(); ++i)
    if (!active[i]) sectors_[i]->touching = false;
  for (int i : active_) sectors_[static_cast<std::size_t>(i)]->AcceptStep(soilInWheel_);
}

void mvkSoilTire::Reset() {
  ResetOutputs();
  wheelFrameValid_ = false;
  ReleaseSectors();
  stepComputed_ = false;
  PairForce::Reset();
}

bool mvkSoilTire::IsDefined() {
  if (!mvkPassport::IsDefined()) return false;
  switch (const int code = GetQueriedQuantity()) {
    case 201: return VjValid;
    case 202: return VhjValid;
    default: return OutputDefined(code);
  }
}

bool mvkSoilTire::GetInfoValue(int code, double* out) {
  if (code == 201)
    *out = Vj;
  else if (code == 202)
    *out = Vhj;
  else if (!OutputValue(code, out))
    *out = 0.0;
  return true;
}
