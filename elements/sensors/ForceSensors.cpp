#include "elements/sensors/ForceSensors.h"

#include "kernel/Atoms.h"
#include "kernel/Constraint.h"
#include "model/FlagString.h"
#include "model/catalogue/CatalogueRows.h"
#include "desk/InfoDesk.h"

#include <algorithm>

namespace {

constexpr int kBodyType = 112, kPointType = 111, kVectorType = 110;
constexpr int kMomentWord = 15;
constexpr int kUnlock = 75;

const saUnits& ForceUnits() {
  static const saUnits u(1.0, 1, 1, -2, 0, 0, 0, 0);
  return u;
}
const saUnits& MomentUnits() {
  static const saUnits u(1.0, 1, 2, -2, 0, 0, 0, 0);
  return u;
}

// The type code of the element a force sensor measures.
int ElementType(int subtype) { return subtype == 167 ? 113 : subtype == 168 ? 117 : 114; }

kvstring NameOf(mvkPassport* obj) {
  kvstring name;
  if (obj != nullptr) obj->GetFullName(name);
  return name;
}

}  // namespace

mvkAMCForce::mvkAMCForce(int subtype, int parameterCount)
    : ParameterSensor(subtype, ForceUnits(), parameterCount, 4) {}

bool mvkAMCForce::IsMoment() {
  auto* flag = GetParameterCount() > 0 ? dynamic_cast<mvkFLAG*>(GetParam(0)) : nullptr;
  return flag != nullptr && flag->GetValue() == kMomentWord;
}

constraint* mvkAMCForce::GetElement() {
  return dynamic_cast<constraint*>(Param(4, ElementType(GetSubtype())));
}

bool mvkAMCForce::BindFromParameters() {
  mvkPassport* b = Param(1, kBodyType);
  mvkPassport* p = Param(2, kPointType);
  mvkPassport* v = Param(3, kVectorType);
  const bool world = KeyFlag(catalogue::key::fixing) == kUnlock;
  attachments_ = {{b, p, Role::kBodyPoint}, {world ? nullptr : b, v, Role::kDirection}};
  return b != nullptr && p != nullptr && v != nullptr && GetElement() != nullptr;
}

bool mvkAMCForce::Build() {
  mvkPassport::SetUnits(IsMoment() ? MomentUnits() : ForceUnits());
  if (GetParameterCount() > 4 && GetParam(4) != nullptr && GetElement() == nullptr) {
    const kvstring name = NameOf(this), element = NameOf(GetParam(4));
    GetInfoDesk()->AddMessage(5500, 91, InfoDesk::kText, &name, InfoDesk::kText, &element);
    return false;
  }
  if (constraint* c = GetElement()) {
    mvkPassport* b = Param(1, kBodyType);
    bool found = false;
    for (int i = 0; i < c->GetBodyCount() && !found; ++i) found = b != nullptr && c->GetBody(static_cast<std::int16_t>(i)) == b;
    if (b != nullptr && !found) {
      const kvstring name = NameOf(this), body = NameOf(b), element = NameOf(GetParam(4));
      GetInfoDesk()->AddMessage(5500, 90, InfoDesk::kText, &name, InfoDesk::kText, &body, InfoDesk::kText, &element);
      return false;
    }
  }
  return ParameterSensor::Build();
}

bool mvkAMCForce::Measure(const NodeMotion* n, int order, SensorMeasure& out) {
  if (order > 0) return false;
  constraint* c = GetElement();
  mvkPassport* b = Param(1, kBodyType);
  if (c == nullptr || b == nullptr) return false;
  const vector3& P = n[0].point;
  strength total;
  bool found = false;
  const int nodes = std::min<int>(c->NodeCount(), c->GetBodyCount());
  for (int i = 0; i < nodes; ++i) {
    if (c->GetBody(static_cast<std::int16_t>(i)) != b) continue;
    const ConstraintNode& node = c->Node(i);
    if (node.atom == nullptr) return false;  // no model
    const strength s = c->nodeForceSKP(i);
    total += move(s, node.atom->GetOrigin() + node.arm, P);
    found = true;
  }
  if (!found) return false;
  const vector3 e = n[1].axes.GetCol(0);
  out.value = VxV(IsMoment() ? total.moment : total.force, e);
  return true;
}

namespace velto::sensors {

mvkPassport* MakeAMCForce(int, int subtype, int count) { return new mvkAMCForce(subtype, count > 0 ? count : 6); }

}  // namespace velto::sensors
