#include "elements/soil/SoilParams.h"

#include "desk/InfoDesk.h"
#include "elements/soil/Soil.h"
#include "elements/soil/SoilLaws.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/Units.h"
#include "model/Variables.h"

#include <cmath>
#include <numbers>

namespace {

const saUnits kLengthU(1.0, 0, 1, 0, 0, 0, 0, 0);

bool AbsentOrDefault(mvkPassport* raw) { return !raw || raw->IsAnonymousSystem(); }

bool ReadNumber(mvkPassport* p, double* out) {
  mvkBaseVariable* x = AsVariable(p);
  return x && x->GetCachedValue(out);
}

// A coefficient's check: its units, then whether the value is accepted.
struct CoeffRow {
  saUnits units;
  int unitsMessage;
  int valueMessage;
};

}  // namespace

// ===== mvkSoilSurfT =====

mvkSoilSurfT::mvkSoilSurfT() : Template(323, 6) {}

bool mvkSoilSurfT::Refuse(int number) {
  kvstring name;
  GetFullName(name, '.');
  GetInfoDesk()->Add(3500, number, name);
  return false;
}

double mvkSoilSurfT::GetParameterValue(int i) const { return i >= 0 && i < 3 ? values_[i] : 0.0; }

bool mvkSoilSurfT::IsPlain() const {
  // The one-dimensional choice written out is as plain as the default it names.
  mvkPassport* dim = GetParameterRaw(3);
  if (!AbsentOrDefault(dim)) {
    auto* f = dynamic_cast<mvkFLAG*>(GetParam(3));
    if (!f || f->GetValue() != 199) return false;
  }
  return !HasBaseSurface();
}

bool mvkSoilSurfT::HasBaseSurface() const { return !AbsentOrDefault(GetParameterRaw(4)); }

bool mvkSoilSurfT::Verify() {
  const int units[3] = {11, 11, 11}, value[3] = {12, 12, 12};
  for (int i = 0; i < 3; ++i) {
    mvkPassport* p = GetParam(i);
    if (!p || !p->ChangeUnits(kLengthU)) return Refuse(units[i]);
    double v = 0.0;
    if (!ReadNumber(p, &v)) return false;
    if (!(v > 0.0)) return Refuse(value[i]);
    values_[i] = v;
  }
  // Every column of the strip is allocated: a strip of more than 10⁸ columns is taken as a mistake.
  if (values_[0] / values_[2] > 1e8 || values_[1] / values_[2] > 1e8) return Refuse(103);
  dimension = 0;
  mvkPassport* dim = GetParameterRaw(3);
  if (dim && !dim->IsFlag4()) {
    auto* f = dynamic_cast<mvkFLAG*>(GetParam(3));
    const int code = f ? f->GetValue() : 0;
    if (code == 200) return Refuse(100);
    if (code != 199) return false;
  }
  for (int i = 4; i <= 5; ++i) {
    mvkPassport* raw = GetParameterRaw(i);
    if (AbsentOrDefault(raw)) continue;
    mvkPassport* p = GetParam(i);
    if (!p || !p->ChangeUnits(kLengthU)) {
      kvstring name, param;
      GetFullName(name, '.');
      if (p) p->GetFullName(param, '.');
      GetInfoDesk()->Add(3500, 102, name, param);
      return false;
    }
    double v = 1.0;
    bool zero = false;
    if (auto* f = dynamic_cast<function*>(p)) zero = f->GetArgCount() == 0 && f->Value(&v) && v == 0.0;
    else zero = ReadNumber(p, &v) && v == 0.0;
    if (!zero) return Refuse(101);
  }
  return true;
}

// ===== mvkSoilCoeffParamsT =====

mvkSoilCoeffParamsT::mvkSoilCoeffParamsT() : BaseSoilParamsT(324, 13) {}

bool mvkSoilCoeffParamsT::Verify() {
  static const CoeffRow rows[13] = {
      {saUnits(1.0, 1, -3, 0, 0, 0, 0, 0), 45, 46},  // density
      {saUnits(1.0, 1, -1, -2, 0, 0, 0, 0), 31, 32}, // cohesion
      {saUnits(1.0, 0, 0, 0, 1, 0, 0, 0), 33, 34},   // friction angle
      {saUnits(1.0, 1, -1, -2, 0, 0, 0, 0), 35, 36}, // pressure coefficient
      {saUnits(), 37, 38},                           // pressure exponent
      {saUnits(1.0, 0, 1, 0, 0, 0, 0, 0), 39, 40},   // peak shear displacement
      {saUnits(1.0, 0, 1, 0, 0, 0, 0, 0), 41, 42},   // cohesion-loss displacement
      {saUnits(1.0, 1, -1, -2, 0, 0, 0, 0), 43, 44}, // initial shear stress
      {saUnits(1.0, 1, -2, -2, 0, 0, 0, 0), 23, 24}, // normal stiffness
      {saUnits(1.0, 1, -2, -2, 0, 0, 0, 0), 25, 26}, // shear stiffness
      {saUnits(), 1, 27},                            // tread friction
      {saUnits(), 2, 28},                            // sliding friction ratio
      {saUnits(), 29, 30},                           // soil shear share
  };
  double v[13] = {};
  kvstring name;
  GetFullName(name, '.');
  auto refuse = [&](int number) {
    GetInfoDesk()->Add(3500, number, name);
    return false;
  };
  for (int i = 0; i < 13; ++i) {
    mvkPassport* raw = GetParameterRaw(i);
    mvkPassport* p = GetParam(i);
    if (raw && (!p || !p->ChangeUnits(rows[i].units))) return refuse(rows[i].unitsMessage);
    if (!ReadNumber(p, &v[i])) return false;
    bool ok = true;
    switch (i) {
      case 0: ok = v[i] > 0.0; break;
      // tan φ is infinite at 90° and negative beyond: the angle stays below a right angle.
      case 2: ok = v[i] >= 0.0 && v[i] < std::numbers::pi / 2 - 1e-9; break;
      case 3: ok = v[i] > 0.0; break;
      // The shear law divides by the peak displacement.
      case 5: ok = v[i] > 0.0; break;
      case 6: ok = v[i] > v[5]; break;
      case 8:
      case 9: ok = v[i] > 0.0; break;
      case 12: ok = v[i] >= 0.0 && v[i] <= 1.0; break;
      default: ok = v[i] >= 0.0; break;
    }
    if (!ok) return refuse(rows[i].valueMessage);
  }
  specificWeight = v[0] * 9.81;
  cohesion = v[1];
  frictionAngle = v[2];
  frictionTangent = std::tan(v[2]);
  pressureCoefficient = v[3];
  pressureExponent = v[4];
  peakDisplacement = v[5];
  lossDisplacement = v[6];
  initialStress = v[7];
  normalStiffness = v[8];
  shearStiffness = v[9];
  treadFriction = v[10];
  frictionRatio = v[11];
  soilShearShare = v[12];
  return true;
}

void mvkSoilCoeffParamsT::MakeSoilLaws(Soil& soil) {
  // Laws held from an earlier fixation without a reset are replaced, not leaked.
  soil.FreeLaws();
  soil.cohesion = cohesion;
  soil.frictionTangent = frictionTangent;
  soil.pressureLaw = new SoilGrip_Letoshnev(pressureCoefficient, pressureExponent);
  soil.normalStiffness = normalStiffness;
  soil.shearLaw =
      new SoilShift_Komarov(cohesion, frictionTangent, peakDisplacement, lossDisplacement / peakDisplacement, initialStress);
  soil.shearStiffness = shearStiffness;
  soil.skidLaw = new SoilSkid_Bekker(cohesion, frictionAngle, specificWeight);
  soil.treadFriction = treadFriction;
  soil.slidingFriction = treadFriction * frictionRatio;
  soil.soilShearShare = soilShearShare;
}
