#include "kernel/Condition.h"

#include "model/FlagString.h"
#include "model/ProjectLeast.h"
#include "shell/core/VeltoError.h"

namespace {
constexpr int kWorkOn = 16;
}  // namespace

mvkCondition::mvkCondition(int subtype, std::int16_t count, int) : mvkPassport(103, subtype, count, -1, nullptr, false) {}

mvkCondition::~mvkCondition() = default;

bool mvkCondition::DoBefore() { ReportError("mvkCondition::DoBefore()"_kv); }
bool mvkCondition::DoAfter() { ReportError("mvkCondition::DoAfter()"_kv); }
void mvkCondition::SetValue(int, double) {
  ReportError(kvstring::FromUtf8("mvkCondition::SetValue() - вызов непереопределенной функции"));
}
bool mvkCondition::GetValue(int, double&) {
  ReportError(kvstring::FromUtf8("mvkCondition::GetValue() - вызов непереопределенной функции"));
}
bool mvkCondition::GetValueByAtom(int, double&) {
  ReportError(kvstring::FromUtf8("mvkCondition::GetValueByAtom() - вызов непереопределенной функции"));
}
saUnits* mvkCondition::GetValueUnits(int) {
  ReportError(kvstring::FromUtf8("mvkCondition::GetValueUnits() - вызов непереопределенной функции"));
}
bool mvkCondition::DoRigidConstraint() { ReportError("mvkCondition::DoRigidConstraint()"_kv); }
bool mvkCondition::UndoRigidConstraint() { ReportError("mvkCondition::UndoRigidConstraint()"_kv); }

void mvkCondition::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  project* p = GetCurrentProject();
  if (on) {
    if (p) p->AttachToModel(this);
    kvcFlags |= KVC_ENABLED;
  } else {
    if (p) p->DetachFromModel(this);
    kvcFlags &= ~KVC_ENABLED;
  }
}

void mvkCondition::SetTarget(double target, int mode, mvkPassport* source) {
  target_ = target;
  targetMode_ = mode;
  targetSource_ = source;
}

bool mvkCondition::WorkFlagOn() const {
  const int last = GetParameterCount() - 1;
  if (last < 0) return true;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(last));
  return flag == nullptr || flag->GetValue() == kWorkOn;
}

bool mvkCondition::Fixation() {
  on_ = WorkFlagOn();
  return true;
}
