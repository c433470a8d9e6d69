#include "kernel/Condition.h"

#include "model/FlagString.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

namespace {
constexpr int kWorkOn = 16;
}  // namespace

mvkCondition::mvkCondition(int subtype, std::int16_t count, int) : mvkPassport(103, subtype, count, -1, nullptr, false) {}

mvkCondition::~mvkCondition() {
  // The element goes with the condition unless the project is being emptied (it deletes both itself).
  if (element_ && mvkPassport::IsLiveObject(element_)) {
    CPT_Element1* element = element_;
    element_ = nullptr;
    element->SetParameter(0, nullptr, false);
    project* p = GetCurrentProject();
    if (p && !p->IsClearing()) {
      // The element carried the condition's name index; the name goes with the condition, so the element
      // leaves as an unnamed object (a named one marked anonymous is a programming error when deleted).
      element->SetNameIndex(-1);
      mvkPassport::MarkAnonymous(element, false);
      if (element->IsInProject())
        p->Remove(element);
      else
        delete element;
    }
  }
}

mvkPassport* mvkCondition::CastTo(int code) {
  if (code == 0) return this;
  if (code != 14) return nullptr;
  if (!element_) {
    element_ = new CPT_Element1(this);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(element_, false);
    if (project* p = GetCurrentProject(); p && IsInProject()) p->InsertAfter(this, element_);
    element_->SetNameIndex(GetNameIndex());
    mvkPassport::MarkSystem(element_);
  }
  return element_;
}

mvkPassport* mvkCondition::SetNameIndex(int index) {
  mvkPassport* r = mvkPassport::SetNameIndex(index);
  if (element_) element_->SetNameIndex(index);
  return r;
}

CPT_Element::CPT_Element(int subtype, std::int16_t count) : mvkPassport(14, subtype, count, -1, nullptr, false) {}

int CPT_Element::GetDependLevel(bool) {
  mvkPassport* p = GetParam(0);
  return p ? p->GetDependLevel(false) : 0;
}

CPT_Element1::CPT_Element1(mvkPassport* condition) : CPT_Element(3, 1) {
  if (condition) SetParameter(0, condition, true);
}

CPT_Element1::~CPT_Element1() {
  mvkPassport* condition = GetParameterCount() > 0 ? GetParameterRaw(0) : nullptr;
  if (condition && mvkPassport::IsLiveObject(condition)) SetParameter(0, nullptr, false);
}

bool CPT_Element1::Verify() {
  auto* c = dynamic_cast<mvkCondition*>(GetParam(0));
  if (!c || c->GetValueCount() == 0) return true;
  kvstring name;
  c->GetFullName(name);
  GetInfoDesk()->AddMessage(3000, 33, InfoDesk::kText, &name);
  return false;
}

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
