#include "elements/special/Jet.h"

#include "desk/InfoDesk.h"
#include "elements/sensors/SensorList.h"
#include "kernel/GearModel.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/Node.h"
#include "storage/MemStream.h"

#include <cmath>

namespace {
enum Position { kBody = 0, kPoint, kDirection, kThrust, kRise, kDecay, kSignal, kLevel, kWidth, kSense, kExhaust };
using velto::kinds::kPointType;
using velto::kinds::kVectorType;
constexpr int kAbove = 86;
constexpr double kSmallest = 1e-6;
const double kLn100 = std::log(100.0);

saUnits Si(int mass, int length, int time) { return saUnits(1.0, mass, length, time, 0, 0, 0, 0); }
}  // namespace

ForceJet::ForceJet() : PairForce(1, 116), mvkTransformer(1, this), IntegralTime(1, this, false) {
  new ObjectInfo(this, 88, Si(1, 0, 0), kvstring("expendedFuel"));
}

bool ForceJet::Build() {
  ReadSwitch();
  if (node_ == nullptr) {
    node_ = new mvkNodePVx();
    AdoptInternal(node_);
    SetNode(0, node_);
  }
  if (mvkPassport* body = GetParam(kBody); body && node_->GetContainer() != body) body->RegisterWorker(node_);
  node_->SetParameterChecked(0, GetParameterRaw(kPoint), kPointType, false);
  node_->SetParameterChecked(1, GetParameterRaw(kDirection), kVectorType, false);
  if (!node_->Build()) return false;
  // The fuel variable goes into the project with its element.
  JoinOutputsToProject(this);
  for (int i = kThrust; i <= kExhaust; ++i)
    if (!GetParam(i)) {
      Report(5500, 6);
      return false;
    }
  return Verify();
}

bool ForceJet::Verify() {
  for (int i = kThrust; i <= kExhaust; ++i)
    if (!GetParam(i)) return true;  // Build reports the missing parameters
  // The position accepts the units, else (1100, unitsNumber) with the parameter and the unit text; its
  // value above the least, else (1100, valueNumber) with the parameter.
  auto read = [&](int position, const saUnits& units, int unitsNumber, double least, int valueNumber, double* out) {
    mvkPassport* p = GetParam(position);
    if (!p->ChangeUnits(units)) {
      Report(1100, unitsNumber, ParameterNameOf(p), units.GetUnitsText());
      return false;
    }
    if (!ValueAt(position, out)) return false;
    if (!(*out > least)) {
      Report(1100, valueNumber, ParameterNameOf(p));
      return false;
    }
    return true;
  };
  if (!read(kThrust, Si(1, 1, -2), 43, 0.0, 49, &F_) || !read(kRise, Si(0, 0, 1), 45, kSmallest, 46, &tOn_) ||
      !read(kDecay, Si(0, 0, 1), 45, kSmallest, 46, &tOff_))
    return false;
  t99On_ = kLn100 * tOn_;
  t99Off_ = kLn100 * tOff_;
  if (!read(kExhaust, Si(0, 1, -1), 44, kSmallest, 48, &u_)) return false;
  // The level and the width are in the signal's units.
  saUnits* signalUnits = GetParam(kSignal)->GetUnits();
  const saUnits units = signalUnits ? *signalUnits : Si(0, 0, 0);
  for (int position : {kLevel, kWidth})
    if (!GetParam(position)->ChangeUnits(units)) {
      Report(1100, 47, ParameterNameOf(GetParam(position)), units.GetUnitsText());
      return false;
    }
  double a = 0.0, w = 0.0;
  if (!ValueAt(kWidth, &w)) return false;
  if (!(w > kSmallest)) {
    Report(1100, 50, ParameterNameOf(GetParam(kWidth)), units.GetUnitsText());
    return false;
  }
  if (!ValueAt(kLevel, &a)) return false;
  auto* sense = dynamic_cast<mvkFLAG*>(GetParam(kSense));
  const bool above = sense && sense->GetValue() == kAbove;
  levelA_ = above ? a + 0.5 * w : a - 0.5 * w;
  levelB_ = above ? a - 0.5 * w : a + 0.5 * w;
  SetValue(0, levelA_);
  return true;
}

bool ForceJet::Fixation() {
  const double t = velto::kernel_link::GetModelTime();
  switchTime_ = t - t99Off_;
  SetStateValue(0, 0.0);
  SetValue(0, levelA_);
  mode_ = -1;
  return PairForce::Fixation();
}

double ForceJet::Thrust(double t) const {
  const double dt = t - switchTime_;
  if (mode_ == 1) return dt < t99On_ ? F_ * (1.0 - std::exp(-dt / tOn_)) : F_;
  if (mode_ == 0) return dt < t99Off_ ? F_ * std::exp(-dt / tOff_) : 0.0;
  return 0.0;
}

void ForceJet::PublishLevel() {
  project* p = GetCurrentProject();
  if (mvkGearModel* model = p ? p->GetModel() : nullptr) {
    model->RemoveTransformer(this);
    model->AddTransformer(this);
  }
}

bool ForceJet::StartMode(bool report) {
  double s = 0.0, a = 0.0;
  mvkBaseVariable* signal = AsVariable(GetParam(kSignal));
  if (!signal || !signal->GetCachedValue(&s)) {
    if (report) Report(1100, 53, FullNameOf(GetParam(kSignal)));
    return false;
  }
  if (!ValueAt(kLevel, &a)) return false;
  auto* sense = dynamic_cast<mvkFLAG*>(GetParam(kSense));
  const bool above = sense && sense->GetValue() == kAbove;
  const bool on = above ? a < s : a > s;
  const double t = velto::kernel_link::GetModelTime();
  if (on) {
    switchTime_ = t;
    mode_ = 1;
    SetValue(0, levelB_);
  } else {
    switchTime_ = t - t99Off_;
    mode_ = -1;
    SetValue(0, levelA_);
  }
  // The model took the level the jet held when it was built; from now on it compares with this one.
  PublishLevel();
  return true;
}

bool ForceJet::UpdateMode() {
  if (!StartMode(false)) return false;
  SetStateValue(0, 0.0);
  return true;
}

bool ForceJet::SetActive(bool on) {
  if (on && !StartMode(true)) return false;
  return PairForce::SetActive(on);
}

bool ForceJet::GetValueTransformer(int, double* out) {
  mvkBaseVariable* signal = AsVariable(GetParam(kSignal));
  return signal && signal->GetCachedValue(out);
}

bool ForceJet::DoSwitch() {
  const double t = velto::kernel_link::GetModelTime();
  const double dt = t - switchTime_;
  if (mode_ != 1) {
    // Switching on: the rise continues from the thrust that is left of the decay.
    SetValue(0, levelB_);
    if (mode_ == -1 || dt >= t99Off_) {
      switchTime_ = t;
    } else {
      const double p0 = F_ * std::exp(-dt / tOff_);
      // The whole thrust still there (a switch at the very moment of the last): the rise is complete.
      switchTime_ = p0 >= F_ ? t - t99On_ : t - tOn_ * std::log(F_ / (F_ - p0));
    }
    mode_ = 1;
  } else {
    SetValue(0, levelA_);
    if (dt < t99On_) {
      const double p0 = F_ * (1.0 - std::exp(-dt / tOn_));
      // Nothing risen yet: the decay is complete.
      switchTime_ = p0 <= 0.0 ? t - t99Off_ : t - tOff_ * std::log(F_ / p0);
    } else {
      switchTime_ = t;
    }
    mode_ = 0;
  }
  return true;
}

bool ForceJet::compute() {
  if (!IsSwitchedOn() || mode_ == -1) {
    PointForce(0) = strength();
    return true;
  }
  const ConstraintNode& rec = Node(0);
  matrix R;
  vector3 arm;
  if (!rec.atom || !NodeFrame(0, R, arm)) return true;
  const vector3 direction = (rec.atom->GetRotation() * rec.local.rotation).GetCol(0);
  const double P = Thrust(velto::kernel_link::GetModelTime());
  PointForce(0) = strength(VxM(direction * P, R), vector3());
  return true;
}

bool ForceJet::GetIntegrand(std::int16_t, double* out) {
  *out = IsSwitchedOn() && mode_ >= 0 ? Thrust(velto::kernel_link::GetModelTime()) / u_ : 0.0;
  return true;
}

bool ForceJet::GetInfoValue(int code, double* out) {
  *out = code == 88 ? GetStateValue(0) : 0.0;
  return code == 88;
}

bool ForceJet::Write(MemStream& stream) {
  if (!PairForce::Write(stream)) return false;
  return stream.Write(&mode_, sizeof mode_, 1) == sizeof mode_;
}

bool ForceJet::Read(MemStream& stream) {
  if (!PairForce::Read(stream)) return false;
  std::int16_t mode = 0;
  if (stream.Read(&mode, sizeof mode, 1) != static_cast<int>(sizeof mode)) return false;
  // A record of another mode is not this jet's.
  if (mode < -1 || mode > 1) return false;
  mode_ = mode;
  return true;
}
