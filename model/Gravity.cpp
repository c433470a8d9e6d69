#include "model/Gravity.h"

#include "kvcore/vector3.h"
#include "model/AssemblyLeast.h"
#include "model/LocalSystem.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Vector.h"
#include "desk/InfoDesk.h"

namespace {
constexpr double kStandardGravity = 9.80665;

void Refuse(mvkPassport* obj, int number) {
  kvstring name;
  obj->GetFullName(name);
  GetInfoDesk()->AddMessage(1800, number, InfoDesk::kText, &name);
}
}  // namespace

GravityPar::GravityPar() : gravity(197, 2) {}
GravityPar::~GravityPar() = default;

bool GravityPar::Verify() {
  directionKept_ = accelerationKept_ = false;
  direction_ = dynamic_cast<mvkVector*>(GetParam(0));
  if (!direction_) {
    Refuse(this, 2);
    return false;
  }
  mvkPassport* magnitude = GetParameterRaw(1);
  if (!magnitude) return true;
  const saUnits acceleration(1.0, 0, 1, -2, 0, 0, 0, 0);
  if (GetParam(1)->ChangeUnits(acceleration)) return true;
  Refuse(this, 0);
  return false;
}

bool GravityPar::Fixation() {
  directionKept_ = accelerationKept_ = false;
  return gravity::Fixation();
}

void GravityPar::Reset() {
  directionKept_ = accelerationKept_ = false;
  gravity::Reset();
}

void GravityPar::Direction(vector3& out) {
  if (directionKept_) {
    out = vector3(keptDirection_[0], keptDirection_[1], keptDirection_[2]);
    return;
  }
  out = direction_->gVector3();
  if (!IsComputationMode() || !direction_->IsConstant()) return;
  mvkPassport* own = AddrSystem(direction_);
  const project* p = GetCurrentProject();
  if (own && (!p || own != static_cast<mvkPassport*>(p->GetRoot()))) return;
  keptDirection_[0] = out.x;
  keptDirection_[1] = out.y;
  keptDirection_[2] = out.z;
  directionKept_ = true;
}

vector3& GravityPar::GetAcceleration(const vector3&, vector3& g) {
  if (!direction_) return g = vector3();
  // A kept direction of the standard magnitude: its product, made once.
  if (directionKept_ && accelerationKept_ && !GetParameterRaw(1)) return g = vector3(keptAcceleration_[0], keptAcceleration_[1], keptAcceleration_[2]);
  Direction(g);
  double value = kStandardGravity;
  if (GetParameterRaw(1)) {
    value = lastMagnitude_;
    auto* v = dynamic_cast<mvkBaseVariable*>(GetParam(1));
    double read = 0.0;
    try {
      if (v && v->GetCachedValue(&read)) value = lastMagnitude_ = read;
    } catch (...) {
      // No value now: the last value read stays.
    }
  }
  g = g * value;
  if (directionKept_ && !GetParameterRaw(1)) {
    keptAcceleration_[0] = g.x;
    keptAcceleration_[1] = g.y;
    keptAcceleration_[2] = g.z;
    accelerationKept_ = true;
  }
  return g;
}

namespace velto::model {
void InstallGravityMaker() {
  SetClassMaker("GravityPar", [](int, int, int) -> mvkPassport* { return new GravityPar; });
}
}  // namespace velto::model
