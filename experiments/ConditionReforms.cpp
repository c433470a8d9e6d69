#include "experiments/ConditionReforms.h"

#include "experiments/Reforms.h"
#include "desk/VeltoError.h"

namespace {

bool ApplyReform(mvkPassport* p) {
  auto* r = dynamic_cast<reform*>(p);
  return r && r->Apply();
}

}  // namespace

bool mvkConditionBefore::Fixation() {
  SetOn(WorkFlagOn());
  return true;
}

bool mvkConditionBefore::DoBefore() {
  if (!IsOn()) ReportError("mvkConditionBefore::DoBefore()"_kv);
  return ApplyReform(GetParam(0));
}

bool mvkConditionAfter::Fixation() {
  SetOn(WorkFlagOn());
  return true;
}

bool mvkConditionAfter::DoAfter() {
  if (!IsOn()) ReportError("mvkConditionAfter::DoAfter()"_kv);
  return ApplyReform(GetParam(0));
}
