#include "elements/sensors/BoolObject.h"

#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/ModelLinks.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"

namespace kl = velto::kernel_link;

mvkBoolObj::mvkBoolObj() : mvkPassport(18, 3, 1, -1, nullptr, false) {}

bool mvkBoolObj::Verify() {
  const kvstring text = velto::model::GetStringText(GetParam(0));
  if (text == compiled_) return true;
  compiled_ = text;
  sensor_ = nullptr;
  mvkPassport* scope = GetOwner();
  while (scope && scope->GetType(false) != 102) scope = scope->GetOwner();
  if (!scope)
    if (project* p = GetCurrentProject()) scope = p->GetRoot();
  const auto& parse = velto::model::GetModelLinks().parseObjectText;
  mvkPassport* made = parse ? parse(115, scope, text + "-> 1 , 0") : nullptr;
  sensor_ = AsVariable(made);
  return sensor_ != nullptr && (made->GetType(false) == 7 || made->Build());
}

bool mvkBoolObj::GetValue(bool* out) {
  *out = false;
  if (!sensor_) return false;
  double x = 0.0;
  if (kl::IsResearch()) {
    sensor_->Invalidate();
    if (!sensor_->Update() || !sensor_->GetCachedValue(&x)) {
      GetInfoDesk()->Flush();
      return false;
    }
  } else if (!sensor_->CalcValueDirect(&x)) {
    return false;
  }
  *out = x == 1.0;
  return true;
}
