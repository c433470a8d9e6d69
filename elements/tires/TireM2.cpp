#include "elements/tires/TireM2.h"

#include "elements/roads/RoadGeometry.h"
#include "elements/roads/Roads.h"
#include "elements/tires/Tire.h"
#include "elements/tires/TireParams.h"
#include "kernel/Atoms.h"
#include "kvcore/kvmath.h"

#include <cmath>

namespace {

constexpr double kMaxCamberM2 = 1.4834861;

// Component-wise product of two loads.
strength HadamardLoad(const strength& a, const strength& b) {
  return strength(vector3(a.force.x * b.force.x, a.force.y * b.force.y, a.force.z * b.force.z),
                  vector3(a.moment.x * b.moment.x, a.moment.y * b.moment.y, a.moment.z * b.moment.z));
}

// A load in the axes of frame T about T's origin, in the axes of `to` about to's origin.
strength ReExpress(const strength& s, const trans& T, const trans& to) {
  const vector3 f = T.rotation * s.force, m = T.rotation * s.moment;
  const vector3 arm = T.origin - to.origin;
  return strength(VxM(f, to.rotation), VxM(m + VvV(arm, f), to.rotation));
}

// The touching elements of one sector: strip index and depth.
struct TouchingElement {
  int strip;
  double depth;
};

}  // namespace

void Tire_M2::TreadGrid::Size(int strips, int sectors) {
  n = strips;
  N = sectors;
  rows.assign(static_cast<std::size_t>(sectors), Row());
  for (Row& r : rows) r.elements.assign(static_cast<std::size_t>(strips), Element());
}

bool Tire_M2::Fixation() {
  if (!Tire_M::Fixation()) return false;
  const TireT_M1* set = GetCharacteristics();
  const StiffnessRecord& k = set->stiffness;
  ringStiff = strength(vector3(-k.Cxr, -k.Cyr, -k.Cxr), vector3(-k.Cphir, -k.Cbetr, -k.Cphir));
  const StripGeometry& st = set->Strips();
  grid.Resize(st.strips, st.sectors);
  tread.Size(st.strips, st.sectors);
  keptTread.Size(st.strips, st.sectors);
  warnedCamber_ = false;
  return true;
}

bool Tire_M3::Fixation() {
  if (!Tire_M2::Fixation()) return false;
  const double tau = GetParams()->tauKsi;
  ringDamp = strength(ringStiff.force * tau, ringStiff.moment * tau);
  return true;
}

void Tire_M2::KeepState() {
  keptTread.active = tread.active;
  if (!tread.active) return;
  for (std::size_t j = 0; j < tread.rows.size(); ++j) {
    Row& kept = keptTread.rows[j];
    const Row& now = tread.rows[j];
    kept.inContact = now.inContact;
    for (std::size_t i = 0; i < now.elements.size(); ++i) {
      kept.elements[i].touching = now.elements[i].touching;
      kept.elements[i].anchor = now.elements[i].anchor;
    }
  }
}

void Tire_M2::UpdateRingFrame(const trans& rim, const trans& /*ring*/, const trans& road0) {
  ringOffset = trans();
  rimWorld = rim;
  ringWorld = rim;
  ringInRoad = iAxA(road0, ringWorld);
}

void Tire_M3::UpdateRingFrame(const trans& rim, const trans& ring, const trans& road0) {
  rimWorld = rim;
  ringWorld = ring;
  ringOffset = iAxA(rim, ring);
  ringInRoad = iAxA(road0, ringWorld);
}

void Tire_M2::ResetOutputs() {
  Tire_M::ResetOutputs();
  inContact = tire->inContact = false;
}

bool Tire_M2::Compute() {
  MvkTire& t = *tire;
  trans rim, ring;
  const int rimPoint = t.parts_, ringPoint = t.parts_ + 1;
  if (!GetCharacteristics() || !t.PointFrame(rimPoint, rim) || !t.PointFrame(ringPoint, ring) ||
      !t.PointFrame(0, road0_) || !t.UpdatePlacements()) {
    tread.active = false;
    t.ClearForces();
    return true;
  }
  UpdateRingFrame(rim, ring, road0_);
  if (!ContactAndTread() || !tread.active) {
    tread.active = false;
    t.ClearForces();
    return true;
  }
  contactWorld = AxiA(wheelFrame, contactFrame);
  CalcSlip();
  WriteTireLoad();
  ApplyLoads();
  return true;
}

bool Tire_M2::ContactAndTread() {
  MvkTire& t = *tire;
  const TireT_M1& set = *GetCharacteristics();
  const StripGeometry& st = set.Strips();
  inContact = false;
  if (!velto::roads::FindRoadCandidates(t.Road(), ringWorld, st, contacts, &t.placements_)) return false;
  if (!velto::roads::ComputeContactVolumes(ringWorld, st, contacts, grid, &t.placements_) || !grid.touched) return false;
  vector3 c, F;
  velto::roads::ComputeGridForces(ringWorld, st, set, grid, c, F, &t.placements_);
  double gam = 0, q = 0, d = 0, y = 0;
  // A contact without force is no contact: the loads of an earlier state are never kept.
  if (!velto::roads::EquivalentContact(ringWorld, grid, c, F, set, &gam, &q, &d, &y, wheelFrame, contactFrame))
    return false;
  inContact = t.inContact = true;
  t.gamma = gam;
  t.hz = q;
  t.gammaValid = t.hzValid = true;
  centreDistance = d;
  lateralShift = y;
  if (std::fabs(gam) > kMaxCamberM2 && !warnedCamber_) {
    warnedCamber_ = true;
    t.Refuse(1100, 122);
  }
  TreadForces(set);
  return true;
}

void Tire_M2::TreadForces(const TireT_M1& set) {
  MvkTire& t = *tire;
  rimLoad = treadLoad = strength();
  t.RASlide = 0.0;
  t.RASlideValid = false;
  tread.active = grid.touched;
  if (!tread.active) return;
  const StripGeometry& st = set.Strips();
  const double cxp = set.GetTreadCxp(UsesTreadShares()), cyp = set.GetTreadCyp(UsesTreadShares());
  std::vector<double> kx(static_cast<std::size_t>(st.strips)), ky(kx.size());
  for (int i = 0; i < st.strips; ++i) {
    const double a = st.w * st.dTheta * st.Rs[static_cast<std::size_t>(i)];
    kx[static_cast<std::size_t>(i)] = cxp * a;
    ky[static_cast<std::size_t>(i)] = cyp * a;
  }
  int touching = 0, sliding = 0;
  std::vector<TouchingElement> touch;
  for (int j = 0; j < st.sectors; ++j) {
    Row& row = tread.rows[static_cast<std::size_t>(j)];
    const ContactSector& sec = grid.rows[static_cast<std::size_t>(j)];
    for (Element& e : row.elements) {
      e.touching = false;
      e.force = vector3();
    }
    row.inContact = sec.touched;
    if (!sec.touched) continue;
    const double sf = sec.sinCamber, cf = sec.cosCamber, ej = sec.planeDistance;
    const double sj = sec.sinHalfCamber, cj = sec.cosHalfCamber, Fj = sec.load;
    touch.clear();
    double D = 0.0;
    for (int i = 0; i < st.strips; ++i) {
      if (!sec.cells[static_cast<std::size_t>(i)].piece) continue;
      const double d = st.Rs[static_cast<std::size_t>(i)] - st.y[static_cast<std::size_t>(i)] * sf / cf - ej / cf;
      if (d > 0.0) {
        touch.push_back({i, d});
        D += d;
      }
    }
    if (touch.empty()) {
      row.inContact = false;
      continue;
    }
    const double m = static_cast<double>(touch.size());
    const double C = cj * cf + sj * sf;
    const double a = cj / C, b = sj / C, p = cf / C, q = sf / C;
    // The sector's ray (cos θ, 0, −sin θ) in ring axes: cos θ and −sin θ from the sector table.
    const double cosT = st.directions[static_cast<std::size_t>(j)].first;
    const double sinT = -st.directions[static_cast<std::size_t>(j)].second;
    const Row* kept = keptTread.active && keptTread.rows[static_cast<std::size_t>(j)].inContact
                          ? &keptTread.rows[static_cast<std::size_t>(j)]
                          : nullptr;
    vector3 fs, ms;  // the sector's sums, sector axes
    for (const TouchingElement& te : touch) {
      const auto i = static_cast<std::size_t>(te.strip);
      Element& e = row.elements[i];
      e.touching = true;
      ++touching;
      const double N = (0.5 * te.depth / D + 0.5 / m) * Fj;
      const double yi = st.y[i], Rs = st.Rs[i];
      const double P = yi * cj + Rs * sj;
      const double u = -ej * b + P * p, v = -ej * a - P * q;
      const ContactCell& cell = sec.cells[i];
      if (kept && kept->elements[i].touching) {
        const vector3 A = VxT(kept->elements[i].anchor, ringInRoad);
        const double lx = A.z * cosT + A.x * sinT;
        const double ly = yi - A.y;
        const double g = A.x * cosT - A.z * sinT;
        const double X = cell.piece->mu_s * N;
        double Fx = kx[i] * lx;
        double Fy = ky[i] * ((g - Rs) * b - ly * a);
        const double T = std::sqrt(Fx * Fx + Fy * Fy);
        if (cell.piece->k_r * X < T) {
          // Sliding: the spring carries the Coulomb limit; the anchor moves with the element so that it
          // keeps the deflection of that force.
          ++sliding;
          const double Z = X / T;
          const double y2 = Z * A.y + (1.0 - Z) * u;
          const double r2 = -Z * g + (1.0 - Z) * v;
          const double l2 = Z * lx;
          e.anchor = TxV(ringInRoad, vector3(-r2 * cosT + l2 * sinT, y2, r2 * sinT + l2 * cosT));
          Fx *= Z;
          Fy *= Z;
        } else {
          e.anchor = kept->elements[i].anchor;
        }
        e.force = vector3(Fx, Fy, N);
        const vector3 delta(Fx, N * sf + Fy * cf, N * cf - Fy * sf);
        fs = fs + delta;
        ms = ms + vector3(u * delta.z - v * delta.y, v * Fx, -u * Fx);
      } else {
        // A new contact: anchored where the element touches the road; it bears its share of the sector's
        // normal load (which the contact grid gives whatever the anchors) and no tangential force yet.
        e.anchor = TxV(ringInRoad, vector3(-v * cosT, u, v * sinT));
        e.force = vector3(0.0, 0.0, N);
        const vector3 delta(0.0, N * sf, N * cf);
        fs = fs + delta;
        ms = ms + vector3(u * delta.z - v * delta.y, 0.0, 0.0);
      }
    }
    // Sector axes (along the tread (sin θ, 0, cos θ), across, outward −ray) into ring axes.
    auto toRing = [&](const vector3& s) {
      return vector3(s.z * (-cosT) + s.x * sinT, s.y, s.z * sinT + s.x * cosT);
    };
    treadLoad.force = treadLoad.force + toRing(fs);
    treadLoad.moment = treadLoad.moment + toRing(ms);
  }
  if (touching > 0) {
    t.RASlide = static_cast<double>(sliding) / touching;
    t.RASlideValid = true;
    MoveTreadLoad();
  } else {
    tread.active = false;
  }
}

void Tire_M2::CalcSlip() {
  MvkTire& t = *tire;
  t.gammaValid = t.hzValid = true;
  vector3 v, w;
  t.RelativeTo(0, rimWorld.origin, v, w);
  const vector3 axle = rimWorld.rotation.col(2);
  const double spin = VxV(axle, w);
  const vector3 vc = VxM(v, contactWorld.rotation);
  t.CalcSlipAngle(vc);
  const vector3 c = VxM(ringWorld.origin - contactWorld.origin, contactWorld.rotation);
  t.CalcRadiusAtOffset(c.y);
  t.CalcRollingRadius(std::fabs(c.z));
  t.CalcLongitudinalSlip(vc.x, spin);
}

void Tire_M2::GivePoint(int i, const trans& frame, const strength& s) {
  MvkTire& t = *tire;
  trans P;
  matrix B;
  vector3 arm;
  if (!t.PointFrame(i, P) || !t.NodeFrame(i, B, arm)) return;
  const strength w = ReExpress(s, frame, P);  // node axes about the node's point
  const vector3 f = P.rotation * w.force, m = P.rotation * w.moment;
  t.PointForce(i) = strength(VxM(f, B), VxM(m, B));
}

void Tire_M2::WriteTireLoad() {
  MvkTire& t = *tire;
  // The tread load seen at the contact point in contact axes: the tire's output load.
  t.load = ReExpress(treadLoad, ringWorld, contactWorld);
  for (int i = 0; i < t.GetPointCount(); ++i) t.PointForce(i) = strength();
  // The road takes the opposite load.
  GivePoint(0, contactWorld, strength(t.load.force * -1.0, t.load.moment * -1.0));
}

void Tire_M2::ApplyLoads() { GivePoint(tire->parts_, rimWorld, rimLoad); }

void Tire_M3::ApplyLoads() {
  RingSprings();
  Tire_M2::ApplyLoads();
  GivePoint(tire->parts_ + 1, ringWorld, treadLoad);
}

void Tire_M3::OnNoContact() {
  MvkTire& t = *tire;
  trans rim, ring;
  if (!t.PointFrame(t.parts_, rim) || !t.PointFrame(t.parts_ + 1, ring) || !t.PointFrame(0, road0_)) return;
  UpdateRingFrame(rim, ring, road0_);
  rimLoad = treadLoad = strength();
  ApplyLoads();
}

void Tire_M3::RingSprings() {
  MvkTire& t = *tire;
  const vector3 r = REPdo(ringOffset.rotation);
  const vector3& d = ringOffset.origin;
  vector3 f(0.0, ringStiff.force.y * d.y, 0.0);
  const double rho2 = d.x * d.x + d.z * d.z;
  if (std::fabs(rho2) > 1e-32) {
    const double rho = std::sqrt(rho2);
    const double P = velto::tires::LoadFromDeflection(rho, GetCharacteristics()->RingDeflection(), GetParams()->F0);
    f.x = -P * d.x / rho;
    f.z = -P * d.z / rho;
  }
  const vector3 m(ringStiff.moment.x * r.x, ringStiff.moment.y * r.y, ringStiff.moment.z * r.z);
  // Damping by the ring's velocity against the wheel at the ring centre, in rim axes.
  const ConstraintNode& wn = t.Node(t.parts_);
  const ConstraintNode& rn = t.Node(t.parts_ + 1);
  strength damp;
  if (wn.atom && rn.atom) {
    const vector3 P = ringWorld.origin;
    const vector3 vr = rn.atom->PointVelocity(rn.local.origin);
    const vector3 vw = wn.atom->GetVelocity() + VvV(wn.atom->GetOmega(), P - wn.atom->GetOrigin());
    const vector3 wr = rn.atom->GetOmega() - wn.atom->GetOmega();
    damp = HadamardLoad(ringDamp, strength(VxM(vr - vw, rimWorld.rotation), VxM(wr, rimWorld.rotation)));
  }
  const strength s(f + damp.force, m + damp.moment);
  ringSpringLoad = strength(VxM(s.force, ringOffset.rotation), VxM(s.moment, ringOffset.rotation));
  treadLoad.force = treadLoad.force + ringSpringLoad.force;
  treadLoad.moment = treadLoad.moment + ringSpringLoad.moment;
  // The rim takes the opposite load, carried from the ring centre to the rim centre.
  rimLoad = strength(s.force * -1.0, s.moment * -1.0 + VvV(d, s.force * -1.0));
}
