#include "expressions/Variable.h"

#include "expressions/Expression.h"
#include "storage/ProjectBinFile.h"
#include "model/KernelLink.h"
#include "model/ObjectLists.h"
#include "model/Units.h"
#include "desk/VeltoError.h"

bool mvkCycleVar::Verify() {
  if (velto::model::GetCurrentTypeList()) counter_ = velto::model::GetListCycleNumber();
  return true;
}

bool mvkCycleVar::WritePassport(ProjectBinFile& file) {
  return mvkPassport::WritePassport(file) && file.WriteInt32(counter_);
}

bool mvkCycleVar::ReadPassport(ProjectBinFile& file) {
  if (!mvkPassport::ReadPassport(file)) return false;
  std::int32_t n = -1;
  if (!file.ReadInt32(n)) return false;
  counter_ = n;
  return true;
}

bool mvkCycleVar::GetCachedValue(double* out) {
  if (counter_ == -1) return false;
  *out = counter_;
  return true;
}

namespace {
bool ValueOf(mvkPassport* p, double* out) {
  mvkBaseVariable* v = AsVariable(p);
  return v && v->GetCachedValue(out);
}
void TakeUnits(mvkPassport* self, mvkPassport* p) {
  if (p && p->GetUnits()) self->SetUnits(*p->GetUnits());
}
int LevelOf(mvkPassport* p, bool flag) { return p ? p->GetDependLevel(flag) : 0; }
}  // namespace

// ===================== mvkScalarRef =====================

bool mvkScalarRef::Verify() {
  if (!GetParameterRaw(0)) return true;
  mvkPassport* p = GetParam(0);
  if (!AsVariable(p)) return false;
  TakeUnits(this, p);
  return true;
}

int mvkScalarRef::GetDependLevel(bool flag) { return LevelOf(GetParam(0), flag); }

bool mvkScalarRef::calc_value(double* out) { return ValueOf(GetParam(0), out); }

kvstring mvkScalarRef::GetText() {
  mvkPassport* raw = GetParameterRaw(0);
  if (!raw) return mvkScalar::GetText();
  if (raw->IsIndirect()) {
    mvkBaseVariable* v = AsVariable(GetParam(0));
    return v ? v->GetText() : kvstring();
  }
  kvstring name;
  raw->GetFullName(name, '.', nullptr);
  return name;
}

// ===================== mvkScalarExp =====================

bool mvkScalarExp::IsDefined() {
  mvkPassport* p = GetParam(0);
  if (!p || p->GetType(false) == 7) return true;
  auto* expression = dynamic_cast<mvkExpression*>(p);
  if (!expression) return p->IsDefined();
  // An expression that follows the model state: in a research, whether its value can be had now.
  if (!expression->IsConstant() && velto::kernel_link::IsResearch()) {
    try {
      double v = 0.0;
      return GetCachedValue(&v);
    } catch (VeltoException&) {
      return false;
    }
  }
  mvkPassport* list = p->GetParameterRaw(0);
  if (!list) return true;
  if (list->GetType(false) != 3) return list->IsDefined();
  for (int i = 0; i < list->GetParameterCount(); ++i) {
    mvkPassport* element = list->GetParam(i);
    if (element && !element->IsDefined()) return false;
  }
  return true;
}

bool mvkScalarExp::Verify() {
  if (!GetParameterRaw(0)) return true;
  mvkPassport* p = GetParam(0);
  if (!p || !p->Build() || !p->Verify()) return false;
  TakeUnits(this, p);
  SetText(GetText());
  return true;
}

int mvkScalarExp::GetDependLevel(bool flag) { return LevelOf(GetParam(0), flag); }

bool mvkScalarExp::calc_value(double* out) { return ValueOf(GetParam(0), out); }

kvstring mvkScalarExp::GetText() {
  mvkBaseVariable* v = AsVariable(GetParam(0));
  return v ? v->GetText() : mvkScalar::GetText();
}
