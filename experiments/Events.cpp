#include "experiments/Events.h"

#include "experiments/Reforms.h"
#include "model/Passport.h"
#include "storage/MemStream.h"
#include "kernel/KernelShell.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "elements/sensors/BoolObject.h"
#include "elements/sensors/SensorList.h"
#include "desk/InfoDesk.h"

#include <cmath>

namespace kl = velto::kernel_link;

namespace {

// A child named "timer" that is no relative-time sensor (the argument: that name).
constexpr int kMsgTimerNotRelativeTime = 99;

std::vector<mvkPassport*> Children(mvkPassport* obj) {
  std::vector<mvkPassport*> out;
  saList<mvkPassport> list = obj->GetChildren();
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<mvkPassport*>(n->item));
  return out;
}

// Flag options of the settings.
constexpr int kMultiply = 85;
constexpr int kTimerOn = 97;
constexpr int kWorkOff = 17;
constexpr int kMaximum = 91;
constexpr int kMinimum = 92;

}  // namespace

// ===== event =====

event::event(int subKind, int parameterCount, int functionCount)
    : mvkPassport(118, subKind, parameterCount, -1, nullptr, false), mvkTransformer(functionCount, this) {}

mvkPassport* event::Setting(int i) const {
  if (i >= GetParameterCount()) return nullptr;
  mvkPassport* p = GetParameterRaw(i);
  return p && !p->IsAnonymousSystem() ? p : nullptr;
}

int event::FlagSetting(int i, int fallback) const {
  auto* flag = dynamic_cast<mvkFLAG*>(Setting(i));
  return flag ? flag->GetValue() : fallback;
}

bool event::SensorValue(int i, double* out) const {
  auto* v = dynamic_cast<mvkBaseVariable*>(GetParam(i));
  return v && v->GetCachedValue(out);
}

void event::SettleWork(int i) {
  const bool on = FlagSetting(i, 16) != kWorkOff;
  active = on ? 1 : 0;
  fired = on ? 0 : 1;
}

bool event::CheckScalar(int sensorIndex, int scalarIndex) {
  mvkPassport* sensor = GetParam(sensorIndex);
  mvkPassport* scalar = GetParam(scalarIndex);
  if (sensor && scalar && sensor->GetUnits() && !scalar->ChangeUnits(*sensor->GetUnits())) {
    GetInfoDesk()->Add(1700, 1, FullNameOf(this));
    return false;
  }
  const int sensorLevel = sensor ? sensor->GetDependLevel(false) : 0;
  const int scalarLevel = scalar ? scalar->GetDependLevel(false) : 0;
  if (sensorLevel < scalarLevel) {
    GetInfoDesk()->Add(5500, 21, FullNameOf(sensor), FullNameOf(scalar));
    return false;
  }
  return true;
}

bool event::ApplyReform(mvkPassport* obj) {
  auto* r = dynamic_cast<reform*>(obj);
  return r && r->Apply();
}

bool event::ApplyReformList(int i) {
  mvkPassport* list = GetParam(i);
  if (!list) return true;
  if (list->GetType(false) != 3) return ApplyReform(list);
  for (int k = 0; k < list->GetParameterCount(); ++k)
    if (!ApplyReform(list->GetParam(k))) return false;
  return true;
}

void event::MakeReformList(int listSubKind) {
  if (GetSubtype() == listSubKind) return;
  SetSubtype(listSubKind);
  mvkPassport* single = GetParameterRaw(0);
  auto* list = new mvkList;
  mvkPassport::MarkAnonymous(list, false);
  if (mvkPassport* owner = GetOwner()) {
    owner->SetChild(list, false);
    owner->RegisterWorker(list);
  }
  if (single) list->SetParameter(0, single, false);
  SetParameter(0, list, true);
  if (project* p = GetCurrentProject()) p->InsertBefore(this, list);
}

bool event::UpdateGaugeChildren(int i) { return SensorList::MakeChildSensors(this, Setting(i)); }

bool event::StoreGaugeValues(int i) {
  mvkPassport* gauge = Setting(i);
  if (!gauge || SensorList::StoreValues(this, gauge)) return true;
  GetInfoDesk()->Add(1700, 2, FullNameOf(this));
  return false;
}

bool event::CheckLogConditions(int i) {
  mvkPassport* list = Setting(i);
  if (!list) return true;
  std::vector<mvkPassport*> conditions;
  if (list->GetType(false) == 3) {
    for (int k = 0; k < list->GetParameterCount(); ++k) conditions.push_back(list->GetParam(k));
  } else {
    conditions.push_back(list);
  }
  for (mvkPassport* c : conditions) {
    auto* condition = dynamic_cast<mvkBoolObj*>(c);
    bool holds = false;
    if (!condition || !condition->GetValue(&holds) || !holds) return false;
  }
  return true;
}

bool event::UpdateTimerChild(int i) {
  mvkPassport* child = FindChild("timer");
  if (FlagSetting(i, 98) == kTimerOn) {
    if (child) {
      if (child->GetType(false) == 115 && child->GetSubtype() == 165) return true;
      GetInfoDesk()->Add(5400, kMsgTimerNotRelativeTime, "timer");
      return false;
    }
    project* p = GetCurrentProject();
    return p && p->MakeSysObject(115, 165, false, this, "timer") != nullptr;
  }
  for (mvkPassport* c : Children(this)) {
    if (c->GetType(false) != 115 || c->GetSubtype() != 165) continue;
    if (c->HasUsers()) {
      GetInfoDesk()->Add(5500, 19, FullNameOf(c));
      return false;
    }
    if (project* p = GetCurrentProject()) p->Remove(c);
    break;
  }
  return true;
}

void event::StartTimer(int i) {
  if (FlagSetting(i, 98) != kTimerOn) return;
  for (mvkPassport* c : Children(this))
    if (auto* timer = dynamic_cast<mvkRelativeTime*>(c)) {
      timer->Start();
      return;
    }
}

void event::Announce(bool messageFirst) {
  const kvstring name = FullNameOf(this);
  const double t = kl::GetModelTime();
  if (!messageFirst) velto::kernel::KernelSendAll(6036, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
  GetInfoDesk()->AddMessage(1700, 5, InfoDesk::kText, &name, InfoDesk::kDouble, &t);
  if (messageFirst) velto::kernel::KernelSendAll(6036, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
}

void event::SetActive(bool on) {
  if ((active != 0) == on) return;
  active = on ? 1 : 0;
  project* p = GetCurrentProject();
  if (on) {
    if (p) p->AttachToModel(this);
  } else {
    if (GetCurrentManager() && GetCurrentManager()->IsJournalView()) {
      const kvstring name = FullNameOf(this);
      const double t = kl::GetModelTime();
      GetInfoDesk()->AddMessage(1700, 5, InfoDesk::kText, &name, InfoDesk::kDouble, &t);
    }
    if (p) p->DetachFromModel(this);
  }
  if (!(GetFlags() & 0x8))
    velto::kernel::KernelSendAll(6036, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
}

bool event::Write(MemStream& stream) {
  const std::int32_t word = (!active || !IsWorking()) ? 1 : 0;
  if (stream.Write(&word, sizeof word, 1) != sizeof word) return false;
  if (!hasFiredByte_) return true;
  const char byte = fired ? 'Y' : 'N';
  return stream.Write(&byte, 1, 1) == 1u;
}

bool event::Read(MemStream& stream) {
  std::int32_t word = 0;
  if (stream.Read(&word, sizeof word, 1) != static_cast<int>(sizeof word)) return false;
  if ((word & 1) && active)
    SetActive(false);
  else if (!(word & 1) && !active)
    SetActive(true);
  if (!hasFiredByte_) return true;
  char byte = 0;
  if (stream.Read(&byte, 1, 1) != 1) return false;
  fired = byte == 'Y' ? 1 : 0;
  return true;
}

// ===== eventReformsBySensor =====

eventReformsBySensor::eventReformsBySensor(int subKind) : event(subKind, 8, 1) { hasFiredByte_ = true; }

bool eventReformsBySensor::IsWorking() {
  if (!active) return false;
  if (FlagSetting(4, 84) == kMultiply) return true;
  return !fired;
}

bool eventReformsBySensor::GetValueTransformer(int, double* out) { return SensorValue(1, out); }

bool eventReformsBySensor::DoSwitch() {
  if (!CheckLogConditions(3)) return true;
  if (!StoreGaugeValues(5)) GetInfoDesk()->Flush();
  if (!ApplyReformList(0)) {
    GetInfoDesk()->Add(1700, 0, FullNameOf(this));
    return false;
  }
  StartTimer(6);
  fired = 1;
  if (single)
    if (project* p = GetCurrentProject()) p->DetachFromModel(this);
  Announce(false);
  return true;
}

bool eventReformsBySensor::Build() {
  if (!Verify()) return false;
  MakeReformList(212);
  return UpdateTimerChild(6);
}

bool eventReformsBySensor::Verify() {
  if (!CheckScalar(1, 2)) return false;
  single = FlagSetting(4, 84) == kMultiply ? 0 : 1;
  SettleWork(7);
  double level = 0.0;
  auto* threshold = dynamic_cast<mvkBaseVariable*>(GetParam(2));
  if (!threshold || !threshold->GetCachedValue(&level)) return false;
  SetValue(0, level);
  SetCode(0, 0);
  return UpdateGaugeChildren(5);
}

bool eventReformsBySensor::Fixation() {
  SettleWork(7);
  double level = 0.0;
  if (auto* threshold = dynamic_cast<mvkBaseVariable*>(GetParam(2)); threshold && threshold->GetCachedValue(&level))
    SetValue(0, level);
  return true;
}

void eventReformsBySensor::SetActive(bool on) {
  if ((active != 0) != on) fired = on ? 0 : 1;
  event::SetActive(on);
}

// ===== eventPointSwitch =====

eventPointSwitch::eventPointSwitch(int subKind) : event(subKind, subKind == 210 ? 8 : 7, 2) {
  SetCode(0, 1);
  SetCode(1, 1);
}

bool eventPointSwitch::GetValueTransformer(int i, double* out) {
  double s = 0.0;
  if (!SensorValue(2, &s)) return false;
  *out = i == 0 ? -s : s;
  return true;
}

bool eventPointSwitch::DoSwitch() {
  if (!StoreGaugeValues(4)) GetInfoDesk()->Flush();
  if (IsFired(0) && !ApplyReform(GetParam(0))) return false;
  if (IsFired(1) && !ApplyReform(GetParam(1))) return false;
  StartTimer(5);
  Announce(true);
  return true;
}

bool eventPointSwitch::Build() {
  if (!Verify()) return false;
  return UpdateTimerChild(5);
}

bool eventPointSwitch::Verify() {
  if (GetSubtype() == 210) {
    const int n = GetParameterCount();
    for (int k = 4; k + 1 < n; ++k) SetParameter(static_cast<std::int16_t>(k), GetParameterRaw(k + 1), true);
    SetParameter(static_cast<std::int16_t>(n - 1), nullptr, true);
    SetSubtype(313);
  }
  return CheckScalar(2, 3) && UpdateGaugeChildren(4);
}

bool eventPointSwitch::Fixation() {
  double t = 0.0;
  auto* threshold = dynamic_cast<mvkBaseVariable*>(GetParam(3));
  if (!threshold || !threshold->GetCachedValue(&t)) return false;
  SetValue(0, -t);
  SetValue(1, t);
  SetCode(0, 1);
  SetCode(1, 1);
  if (Setting(6)) active = FlagSetting(6, 16) == kWorkOff ? 0 : 1;
  return true;
}

// ===== eventIntervalSwitch =====

eventIntervalSwitch::eventIntervalSwitch(int subKind) : event(subKind, subKind == 211 ? 9 : 8, 4) {
  for (int i = 0; i < 4; ++i) SetCode(i, 1);
}

bool eventIntervalSwitch::GetValueTransformer(int i, double* out) {
  double s = 0.0;
  if (!SensorValue(2, &s)) return false;
  *out = i % 2 == 0 ? -s : s;
  return true;
}

bool eventIntervalSwitch::DoSwitch() {
  if (!StoreGaugeValues(5)) GetInfoDesk()->Flush();
  int which = -1;
  if (IsFired(0) || IsFired(3))
    which = 0;
  else if (IsFired(1) || IsFired(2))
    which = 1;
  if (which >= 0 && !ApplyReform(GetParam(which))) return false;
  StartTimer(6);
  Announce(true);
  return true;
}

bool eventIntervalSwitch::Build() {
  if (!Verify()) return false;
  return UpdateTimerChild(6);
}

bool eventIntervalSwitch::Bounds(double* a, double* b) {
  auto* lower = dynamic_cast<mvkBaseVariable*>(GetParam(3));
  auto* upper = dynamic_cast<mvkBaseVariable*>(GetParam(4));
  return lower && upper && lower->GetCachedValue(a) && upper->GetCachedValue(b);
}

bool eventIntervalSwitch::Verify() {
  if (GetSubtype() == 211) {
    const int n = GetParameterCount();
    for (int k = 5; k + 1 < n; ++k) SetParameter(static_cast<std::int16_t>(k), GetParameterRaw(k + 1), true);
    SetParameter(static_cast<std::int16_t>(n - 1), nullptr, true);
    SetSubtype(314);
  }
  if (!CheckScalar(2, 3) || !CheckScalar(2, 4)) return false;
  double a = 0.0, b = 0.0;
  if (!Bounds(&a, &b)) return false;
  if (!(b > a) || std::fabs(b - a) < 1e-12 * std::max(1.0, std::fabs(a))) {
    GetInfoDesk()->Add(1700, 2, FullNameOf(this));
    return false;
  }
  return UpdateGaugeChildren(5);
}

bool eventIntervalSwitch::Fixation() {
  double a = 0.0, b = 0.0;
  if (!Bounds(&a, &b)) return false;
  SetValue(0, -a);
  SetValue(1, a);
  SetValue(2, -b);
  SetValue(3, b);
  for (int i = 0; i < 4; ++i) SetCode(i, 1);
  if (Setting(7)) active = FlagSetting(7, 16) == kWorkOff ? 0 : 1;
  return true;
}

// ===== localExtremum =====

localExtremum::localExtremum(int subKind) : event(subKind, 8, 1) {
  hasFiredByte_ = true;
  SetCode(0, 6);
}

bool localExtremum::IsWorking() {
  if (!active) return false;
  if (FlagSetting(4, 84) == kMultiply) return true;
  return !fired;
}

bool localExtremum::GetValueTransformer(int, double* out) { return SensorValue(1, out); }

// The kind selects the kernel's code: maximum only (4), minimum only (5) or either (6); the level keeps
// +1, -1 or 0 for the record.
void localExtremum::SettleKind() {
  const int kind = FlagSetting(2, 93);
  SetCode(0, kind == kMaximum ? 4 : kind == kMinimum ? 5 : 6);
  SetValue(0, kind == kMaximum ? 1.0 : kind == kMinimum ? -1.0 : 0.0);
}

bool localExtremum::DoSwitch() {
  if (!CheckLogConditions(3)) return true;
  if (!StoreGaugeValues(5)) GetInfoDesk()->Flush();
  if (!ApplyReformList(0)) {
    GetInfoDesk()->Add(1700, 0, FullNameOf(this));
    return false;
  }
  fired = 1;
  if (!IsWorking())
    if (project* p = GetCurrentProject()) p->DetachFromModel(this);
  StartTimer(6);
  Announce(true);
  return true;
}

bool localExtremum::Build() {
  if (!Verify()) return false;
  MakeReformList(216);
  return UpdateTimerChild(6);
}

bool localExtremum::Verify() {
  SettleKind();
  single = FlagSetting(4, 84) == kMultiply ? 0 : 1;
  SettleWork(7);
  return UpdateGaugeChildren(5);
}

bool localExtremum::Fixation() {
  SettleKind();
  SettleWork(7);
  return true;
}

void localExtremum::SetActive(bool on) {
  if ((active != 0) != on) fired = on ? 0 : 1;
  event::SetActive(on);
}

// ===== mvkRelativeTime =====

mvkRelativeTime::mvkRelativeTime() : mvkBaseVariable(115, 165, 0) {
  saUnits u(1.0, 0, 0, 1, 0, 0, 0, 3);
  u.unitIndex = 3;
  SetUnits(u);
}

bool mvkRelativeTime::Start() {
  startTime = kl::GetModelTime();
  running = 1;
  return true;
}

bool mvkRelativeTime::calc_value(double* out) {
  *out = running ? kl::GetModelTime() - startTime : 0.0;
  return true;
}

bool mvkRelativeTime::calc_dValue(double* out) {
  *out = running ? 1.0 : 0.0;
  return true;
}

bool mvkRelativeTime::calc_ddValue(double* out) {
  *out = 0.0;
  return true;
}

bool mvkRelativeTime::Fixation() {
  running = 0;
  startTime = 0.0;
  return true;
}

bool mvkRelativeTime::WriteJournalTail(MemStream& stream) {
  if (!StreamHasTails(stream)) return true;
  return stream.WriteByte(running) && stream.WriteDouble(startTime);
}

bool mvkRelativeTime::ReadJournalTail(MemStream& stream) {
  if (!StreamHasTails(stream)) return true;
  std::uint8_t byte = 0;
  double start = 0.0;
  if (!stream.ReadByte(byte) || !stream.ReadDouble(start)) return false;
  running = byte;
  startTime = start;
  return true;
}
