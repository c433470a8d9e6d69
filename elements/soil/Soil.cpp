#include "elements/soil/Soil.h"

#include "elements/soil/SoilLaws.h"
#include "elements/soil/SoilSurface.h"

#include <cmath>

Soil::Soil(int dimensionKind, bool notPlain) {
  if (!notPlain) surface = CreateSoilSurface(dimensionKind);
}

Soil::~Soil() {
  FreeLaws();
  delete surface;
}

bool Soil::IsInTrack(double y, double factor) const { return surface && surface->IsInTrack(y, factor); }

bool Soil::Matches(int dimensionKind, int shapeKind, double lengthX, double stepX, double lengthY,
                   double stepY) const {
  return surface && surface->Matches(dimensionKind, shapeKind, lengthX, stepX, lengthY, stepY);
}

void Soil::Setup(double lengthX, double stepX, double lengthY, double stepY) {
  if (surface) surface->Setup(lengthX, stepX, lengthY, stepY);
}

int Soil::GetNodeCountX() const { return surface ? surface->GetNodeCountX() : 0; }
int Soil::GetNodeCountY() const { return surface ? surface->GetNodeCountY() : 0; }
void Soil::UpdatePicture(mvkSoil& soil) {
  if (surface) surface->UpdatePicture(soil);
}
void Soil::ClearColumnsOnce() {
  if (surface) surface->ClearColumnsOnce();
}
void Soil::MarkColumnsForClearing() {
  if (surface) surface->MarkColumnsForClearing();
}
void Soil::CommitTouched() {
  if (surface) surface->CommitTouched();
}
void Soil::ClearTrack() {
  if (surface) surface->ClearTrack();
}
int Soil::GetDimensionKind() const { return surface ? surface->GetDimensionKind() : -1; }
bool Soil::RegisterTrack(double yLeft, double yRight, double factor) {
  return surface && surface->RegisterTrack(yLeft, yRight, factor);
}
void Soil::ApplySoilLaw() {
  if (surface && pressureLaw) surface->ApplySoilLaw(*this);
}

void Soil::FreeLaws() {
  delete pressureLaw;
  delete shearLaw;
  delete skidLaw;
  pressureLaw = nullptr;
  shearLaw = nullptr;
  skidLaw = nullptr;
}

int Soil::Pressure(double dh, double h, double* p) const {
  if (dh < 1e-16) {
    *p = 0.0;
    return 0;
  }
  const double q = normalStiffness * dh;
  *p = pressureLaw->Evaluate(h);
  if (*p + 1e-16 > q) {
    *p = q;
    return 1;
  }
  return 2;
}

int Soil::SolvePressure(double depth, double plastic, double cosine, double tireStiffness, double* x,
                        double* p) const {
  *x = depth - plastic;
  if (*x < 1e-16) {
    *x = depth;
    *p = 0.0;
    return 0;
  }
  const double r = cosine / tireStiffness;
  const double s = WidthFactor(cosine);
  const double K = s * normalStiffness;
  const double Q = r * K;
  *x = *x / (1.0 + Q);
  // The column yields when its elastic pressure exceeds what the law carries at the sinkage it would then
  // have, the permanent sinkage plus the elastic part: a column pressed before carries up to that pressure
  // elastically, whatever the size of the increment (taken at the elastic part alone, a column sinking by
  // small increments would lose nearly all of its strength, and the result would depend on the step).
  const double xa = plastic + *x;
  const double L0 = pressureLaw->Evaluate(xa);
  *p = *x * K;
  if (L0 + 1e-16 > *p) {
    *x = depth - *x * Q;
    return 1;
  }
  // The soil yields: x + A·L(x) = depth by chords anchored at the elastic solution. The chords stop at a
  // correction of 1e-10 m: the carcass deflection and the soil's elastic range are often below 0.1 mm, and
  // a sinkage solved more coarsely than they are makes the next step's elastic reload carry less than the
  // law did, so that a wheel at rest would keep sinking. F is nearly linear (A·L' is small), so the chords
  // reach that in a few passes.
  const double A = r * s;
  const double D = L0 * A + xa;
  double xi = depth, G = 0.0;
  for (int it = 0; it < 100; ++it) {
    G = pressureLaw->Evaluate(xi);
    const double F = G * A + xi;
    const double I = (F - depth) * (xi - xa) / (D - F);
    if (std::fabs(I) <= 1e-10) {
      *x = xi;
      *p = G * s;
      return 2;
    }
    xi += I;
  }
  *x = xi;
  *p = G;
  return 3;
}

bool Soil::ShearStrength(double j, double p, double contactFraction, double* tau) const {
  const double tK = shearLaw->Evaluate(j, p);
  const double m = (1.0 - contactFraction) * soilShearShare;
  const double mix =
      (contactFraction * slidingFriction + (1.0 - contactFraction) * (1.0 - soilShearShare) * frictionTangent) * p +
      tK * m;
  if (mix - 1e-16 > tK) {
    *tau = tK;
    return true;
  }
  *tau = mix;
  return false;
}

void Soil::ApplyLawToColumn(SoilColumn& c) const {
  if (!c.written) return;
  if (c.pendingSlipSinkage > 1e-32) c.slipSinkage += c.pendingSlipSinkage;
  if (c.savedSlipSinkage > c.slipSinkage) c.slipSinkage = c.savedSlipSinkage;
  c.written = false;
  const double a = c.writtenSinkage - c.slipSinkage;
  const double d = a - c.plasticSinkage;
  if (d <= 1e-16) return;
  double p = 0.0;
  if (Pressure(d, a, &p) == 2) c.plasticSinkage = a - p / normalStiffness;
}
