#include "elements/soil/SoilMover.h"

#include "elements/soil/Soil.h"
#include "elements/soil/SoilLaws.h"

#include <algorithm>
#include <cmath>

SoilMoverEA::SoilMoverEA(const SoilMoverSetup& s)
    : soil(*s.soil), wheelFrame(*s.wheelFrame), a(s.arc), kn(s.kn), kt(s.kt) {
  const trans* P = soil.placement;
  anchor = P ? VxM(wheelFrame.origin - P->origin, P->rotation) : wheelFrame.origin;
}

bool SoilMoverEA::IsValid() const {
  return soil.surface && GetDimension() == soil.surface->GetDimensionKind() && std::fabs(EuclidNorm(d) - 1.0) < 1e-9 &&
         a > 1e-8 && kn >= 0.0 && kt >= 0.0;
}

bool SoilMoverEA::ContactStep(const trans& TSW, const SoilPointVelocity& vel, double share, vector3& N, vector3& F,
                              vector3& M) {
  sliding = lawGoverns = false;
  SoilSurface& surface = *soil.surface;
  surface.WorldToSurface(p, TSW, &q);
  if (!surface.IsInside(q)) {
    state = 1;
    return false;
  }
  vector3 n;
  surface.GetNormal(q, TSW.rotation, &n);
  cosine = VxV(d, n);
  SetSlope(n);
  if (cosine < 0.01) {
    state = 2;
    return false;
  }
  GatherSoil();
  if (column.SurfaceHeight() - 1e-8 <= q.z) {
    state = 3;
    return false;
  }
  // Press: the soil's pressure–sinkage response in series with the carcass.
  const double depth = column.baseHeight - q.z - column.slipSinkage;
  double zs = 0.0;
  soil.SolvePressure(depth, column.plasticSinkage, cosine, kn, &zs, &pn);
  column.writtenSinkage = zs + column.slipSinkage;
  N = N + d * (GetSectorSize() * pn);
  u = kn > 0.0 ? pn / kn : 0.0;
  const vector3 P = p + d * u;
  velocity = vel.At(P);
  // A sector that comes into contact sticks where it touches: an anchor kept from its last contact (or
  // from the wheel centre where the sector was made) would pull it towards a place it left long ago.
  if (!touching) anchor = q;
  lawGoverns = soil.ShearStrength(column.slipDisplacement, pn, share, &tau);
  const vector3 fs = ShearForce(kt, share, TSW);
  F = F + fs;
  M = M + VvV(P, fs);
  MarkTouched(surface);
  state = 4;
  return true;
}

vector3 SoilMoverEA::ShearForce(double k, double share, const trans& TSW) {
  vector3 w = TSW.rotation * velocity;
  w = w - d * VxV(d, w);
  v = EuclidNormPrecise(w);
  vector3 e = TxV(TSW, anchor) - p;
  e = e - d * VxV(d, e);
  double sigma = EuclidNormPrecise(e);
  const double ke = k > 0.0 ? k * k / (k + k) : 0.0;
  const double te = ke * sigma;
  sliding = tau < te;
  double g = ke;
  if (!sliding) {
    tau = te;
  } else {
    if (!lawGoverns) soil.AddSlidingFriction(pn * share, &tau);
    sigma = std::max(sigma, 0.001);
    g = tau / sigma;
  }
  return e * (GetSectorSize() * g);
}

void SoilMoverEA::AccumulateSlipRates(double dt, double L, double& Vj, double& Vhj, double& Sj, double& Sh) {
  if (!sliding || !lawGoverns || !soil.skidLaw) return;
  const double rho = soil.skidLaw->Evaluate(column.slipDisplacement, pn, tau, column.plasticSinkage, L);
  const double hdot = rho * cosine * v;
  column.slipDisplacement += v * dt;
  column.slipSinkage += hdot * dt;
  column.writtenSinkage += hdot * dt;
  const double Ac = GetContactSize();
  const double E = Ac / cosine;
  Vj += v * E;
  Vhj += hdot * Ac;
  Sj += E;
  Sh += Ac;
}

void SoilMoverEA::AcceptStep(const trans& TSW) {
  if (sliding) anchor = VxT(p, TSW);
  touching = state == 4;
  if (state == 3) OnAboveSoil();
  else if (state == 4) DepositSoil();
}

// ===== one-dimensional sector =====

SoilMoverEA_1D::SoilMoverEA_1D(const SoilMoverSetup& s) : SoilMoverEA(s), width(s.width), area(s.arc * s.width) {}

bool SoilMoverEA_1D::IsValid() const { return SoilMoverEA::IsValid() && area > 1e-8; }

void SoilMoverEA_1D::SetSlope(const vector3& n) { slope = cosine != 0.0 ? (n.x * d.z - n.z * d.x) / cosine : 0.0; }

void SoilMoverEA_1D::MarkTouched(SoilSurface& surface) {
  surface.ExtendTouchedRange(static_cast<std::uint32_t>(il + 1), static_cast<std::uint32_t>(ir + 1), 0xFFFFFFFFu,
                             0xFFFFFFFFu);
}

void SoilMoverEA_1D::GatherSoil() {
  SoilSurface& s = *soil.surface;
  const SoilGrid& g = s.GetGridXForUpdate();
  const int Nc = g.cellCount;
  const double h = g.step;
  const double x = q.x;
  // Base height interpolated between the nodes.
  const double t = x / h;
  const int i = g.CellIndex(x);
  column = SoilColumn();
  column.baseHeight = s.Column(i).baseHeight + (s.Column(i + 1).baseHeight - s.Column(i).baseHeight) * (t - i);
  const double lf = a * cosine;
  const double xl = x - lf / 2, xr = x + lf / 2;
  leftOutside = !g.IsInside(xl);
  if (leftOutside) {
    il = -1;
    leftIndexed = leftInLast = false;
  } else {
    leftIndexed = g.ShiftedCellIndex(xl, &il);
    leftInLast = il == Nc - 1;
  }
  rightOutside = !g.IsInside(xr);
  if (rightOutside) {
    ir = Nc - 1;
    rightInFirst = rightNotLast = false;
  } else {
    rightInFirst = !g.ShiftedCellIndex(xr, &ir);
    rightNotLast = ir != Nc - 1;
  }
  if (leftOutside && rightOutside) coveredLength = Nc * h;
  else if (leftOutside) coveredLength = xr;
  else if (rightOutside) coveredLength = Nc * h - xl;
  else coveredLength = lf;
  const double l = coveredLength;
  int w = -1;
  if (rightInFirst) w = 0;
  else if (leftInLast) w = Nc;
  else if (il == ir) w = il + 1;
  if (w >= 0) {
    SoilColumn& c = s.Column(w);
    column.CopyTriple(c);
    c.pendingSlipSinkage -= c.slipSinkage * l / h;
    return;
  }
  w = il + 1;
  cl = leftOutside ? h / 2 : (leftIndexed ? (il + 1.5) * h : h / 2) - xl;
  {
    SoilColumn& c = s.Column(w);
    column.AddTriple(c, cl);
    c.pendingSlipSinkage -= c.slipSinkage * cl / h;
  }
  SoilColumn sum;
  for (int k = w + 1; k <= ir; ++k) {
    SoilColumn& c = s.Column(k);
    sum.AddTriple(c, 1.0);
    c.pendingSlipSinkage = 0.0;
  }
  column.AddTriple(sum, h);
  cr = rightOutside ? h / 2 : xr - (ir * h + h / 2);
  {
    SoilColumn& c = s.Column(ir + 1);
    column.AddTriple(c, cr);
    c.pendingSlipSinkage -= c.slipSinkage * cr / h;
  }
  if (l > 0.0) column.ScaleTriple(1.0 / l);
}

void SoilMoverEA_1D::WriteColumn(SoilColumn& target, double g, double zn) {
  if (!target.written) {
    target.savedSlipSinkage = target.slipSinkage;
    target.writtenSinkage = g * (target.baseHeight - zn);
    target.slipDisplacement = g * column.slipDisplacement;
    target.slipSinkage = g * column.slipSinkage;
    target.written = true;
  } else {
    target.writtenSinkage += g * (target.baseHeight - zn);
    target.slipDisplacement += g * column.slipDisplacement;
    target.slipSinkage += g * column.slipSinkage;
  }
}

void SoilMoverEA_1D::DepositSoil() {
  SoilSurface& s = *soil.surface;
  const SoilGrid& g = s.GetGridX();
  const int Nc = g.cellCount;
  const double h = g.step;
  const double zn = column.baseHeight - column.writtenSinkage;
  const double l = coveredLength;
  if (rightInFirst) return WriteColumn(s.Column(0), l / (h / 2), zn);
  if (leftInLast) return WriteColumn(s.Column(Nc), l / (h / 2), zn);
  if (il == ir) return WriteColumn(s.Column(il + 1), l / h, zn);
  WriteColumn(s.Column(il + 1), leftOutside ? 1.0 : (leftIndexed ? cl / h : cl / (h / 2)), zn);
  for (int k = il + 2; k <= ir; ++k) WriteColumn(s.Column(k), 1.0, zn);
  WriteColumn(s.Column(ir + 1), rightOutside ? 1.0 : (rightNotLast ? cr / h : cr / (h / 2)), zn);
}
