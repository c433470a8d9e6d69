#include "elements/sensors/SensorList.h"

#include "model/InfoSource.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/Factory.h"
#include "elements/sensors/CoordinateSensors.h"
#include "elements/sensors/ProcessingSensors.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kAssemblyType = 102, kSensorType = 115, kConstSubtype = 1;

std::vector<mvkPassport*> Entries(mvkPassport* list) { return SensorListElements(list); }

std::vector<mvkPassport*> Children(mvkPassport* owner) {
  std::vector<mvkPassport*> out;
  saList<mvkPassport> children = owner->GetChildren();
  for (ListNode* n = children.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

// The owner's own child of that name (not an object found further out).
mvkPassport* OwnChild(mvkPassport* owner, const kvstring& name) {
  for (mvkPassport* child : Children(owner))
    if (child->GetName() == name) return child;
  return nullptr;
}

}  // namespace

// ===== ObjectInfo =====

ObjectInfo::ObjectInfo(mvkPassport* owner, int quantity, saUnits units, const kvstring& name, unsigned char flag)
    : mvkBaseVariable(kSensorType, 0, 0), owner_(owner), quantity_(quantity), flag_(flag) {
  SetUnits(units);
  JoinCoordinateOwner(owner, this, name, true);
}

InfoSource* ObjectInfo::Source() {
  if (!sourceKnown_) {
    source_ = dynamic_cast<InfoSource*>(owner_);
    sourceKnown_ = true;
  }
  return source_;
}

bool ObjectInfo::calc_value(double* out) {
  *out = 0.0;
  InfoSource* source = Source();
  return source != nullptr && source->GetInfoValue(quantity_, out);
}

bool ObjectInfo::calc_dValue(double* out) {
  *out = 0.0;
  return false;
}

int ObjectInfo::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  return owner_ != nullptr ? std::max(2, owner_->GetDependLevel(false)) : 2;
}

bool ObjectInfo::IsDefined() {
  if (owner_ == nullptr || dynamic_cast<InfoSource*>(owner_) == nullptr) return false;
  SetQueriedQuantity(quantity_);
  const bool defined = owner_->IsDefined();
  SetQueriedQuantity(0);
  return defined;
}

void JoinOutputsToProject(mvkPassport* owner) {
  project* p = GetCurrentProject();
  if (p == nullptr || owner == nullptr || !owner->IsInProject()) return;
  std::vector<mvkPassport*> outputs;
  for (mvkPassport* child : Children(owner))
    if (dynamic_cast<ObjectInfo*>(child) != nullptr && !child->IsInProject()) outputs.push_back(child);
  for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) p->InsertAfter(owner, *it);
}

// ===== SensorList =====

namespace SensorList {

kvstring NameChildSensor(mvkPassport* owner, mvkPassport* sensor) {
  mvkPassport* container = owner != nullptr ? owner->GetContainer() : nullptr;
  if (container == nullptr || container->GetType(false) != kAssemblyType)
    ReportError(kvstring("SensorList.NameChildSensor:parent not assembly"));
  std::string name = FullNameOf(sensor).ToUtf8();
  std::replace(name.begin(), name.end(), '.', '_');
  return kvstring::FromUtf8(name);
}

bool MakeChildSensors(mvkPassport* owner, mvkPassport* list) {
  const std::vector<mvkPassport*> entries = Entries(list);
  std::vector<kvstring> names;
  for (mvkPassport* e : entries) names.push_back(NameChildSensor(owner, e));
  // The constant children no entry names go, unless one of them is used.
  std::vector<mvkPassport*> stale;
  for (mvkPassport* child : Children(owner)) {
    if (child->GetType(false) != kSensorType || child->GetSubtype() != kConstSubtype) continue;
    const kvstring name = child->GetName();
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (child->HasUsers() > 0) {
      GetInfoDesk()->Add(5500, 19, FullNameOf(child));
      return false;
    }
    stale.push_back(child);
  }
  project* p = GetCurrentProject();
  for (mvkPassport* child : stale) {
    if (p != nullptr && child->IsInProject()) {
      p->Remove(child);
    } else {
      delete child;
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    mvkPassport* entry = entries[i];
    if (entry == nullptr || entry->IsIndirect()) {
      GetInfoDesk()->Add(1700, 4, FullNameOf(owner));
      return false;
    }
    if (OwnChild(owner, names[i]) != nullptr) continue;
    auto* child = new mvkSensorConst();
    if (const saUnits* u = entry->GetUnits()) child->SetUnits(*u);
    child->SetConstValue(0.0);
    JoinCoordinateOwner(owner, child, names[i], true);
    if (p != nullptr && owner->IsInProject()) p->InsertAfter(owner, child);
  }
  return true;
}

bool StoreValues(mvkPassport* owner, mvkPassport* list) {
  bool all = true;
  for (mvkPassport* entry : Entries(list)) {
    auto* child = dynamic_cast<mvkSensorConst*>(OwnChild(owner, NameChildSensor(owner, entry)));
    mvkBaseVariable* v = AsVariable(entry);
    double x = 0.0;
    if (child == nullptr || v == nullptr || !v->GetCachedValue(&x)) {
      all = false;
      continue;
    }
    child->SetConstValue(x);
  }
  return all;
}

}  // namespace SensorList
