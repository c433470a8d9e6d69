#include "studies/StudyValues.h"

#include "desk/VeltoError.h"
#include "model/Passport.h"
#include "model/Units.h"
#include "model/Variables.h"

namespace velto::studies {

kvstring FullName(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name);
  return name;
}

bool ValueOf(mvkPassport* obj, double* out) {
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  if (!v) return false;
  try {
    return v->GetCachedValue(out);
  } catch (const VeltoException&) {
    return false;
  }
}

bool SameDimension(mvkPassport* a, mvkPassport* b) {
  const saUnits none;
  const saUnits* ua = a && a->GetUnits() ? a->GetUnits() : &none;
  const saUnits* ub = b && b->GetUnits() ? b->GetUnits() : &none;
  return ua->IsSameDimension(*ub);
}

}  // namespace velto::studies
