#include "expressions/Variable.h"

#include "model/Units.h"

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
}  // namespace

bool mvkScalarRef::calc_value(double* out) { return ValueOf(GetParam(0), out); }

bool mvkScalarRef::Verify() {
  TakeUnits(this, GetParam(0));
  return true;
}

bool mvkScalarExp::calc_value(double* out) { return ValueOf(GetParam(0), out); }

kvstring mvkScalarExp::GetText() {
  mvkBaseVariable* v = AsVariable(GetParam(0));
  return v ? v->GetText() : kvstring();
}

bool mvkScalarExp::Verify() {
  mvkPassport* p = GetParam(0);
  if (p && !p->Verify()) return false;
  TakeUnits(this, p);
  return true;
}
