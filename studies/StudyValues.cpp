#include "studies/StudyValues.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "kernel/KernelShell.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/Passport.h"
#include "model/Units.h"
#include "model/Variables.h"

#include <cstdio>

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

saUnits DimensionOf(mvkPassport* obj) { return obj && obj->GetUnits() ? *obj->GetUnits() : saUnits(); }

std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Number(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7e", x);
  return buf;
}

std::string ResText(int id) {
  kvstring text;
  LoadResString(text, id);
  return text.str();
}

void LeaveResearch(project* p) {
  if (!p || !p->IsFixed()) return;
  velto::kernel_link::SetModelTime(0.0);
  p->GearUndo();
  velto::kernel::KernelSendAll(6035, 0, 0);
}

void ClearStudy(mvkPassport* obj) {
  auto* scalar = dynamic_cast<mvkBaseVariable*>(obj);
  if (!scalar || !scalar->IsStudyMarked()) return;
  scalar->ClearStudyMark();
  scalar->Verify() && scalar->Propagate(false, false);
}

}  // namespace velto::studies
