#include "studies/StudyValues.h"

#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "expressions/Table.h"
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

bool WriteHistoryTable(mvkPassport* task, const char* measure, const std::vector<mvkPassport*>& objects,
                       const std::vector<std::vector<double>>& rows) {
  const int columns = static_cast<int>(objects.size()) + 2;
  Table table(columns, static_cast<int>(rows.size()), false);
  table.SetNumberFormat(1, 23, 15);
  table.SetName(0, "N"_kv);
  table.SetName(1, kvstring(measure));
  table.SetsaUnits(0, saUnits());
  table.SetsaUnits(1, saUnits());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const int c = static_cast<int>(i) + 2;
    table.SetName(c, FullName(objects[i]));
    table.SetsaUnits(c, DimensionOf(objects[i]));
  }
  std::vector<double> cells(static_cast<std::size_t>(columns));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    cells[0] = static_cast<double>(r);
    for (int c = 1; c < columns && static_cast<std::size_t>(c - 1) < rows[r].size(); ++c) {
      const double* factor = table.Factor(c);
      cells[static_cast<std::size_t>(c)] = rows[r][static_cast<std::size_t>(c - 1)] / (factor && *factor != 0 ? *factor : 1.0);
    }
    table.AddRow(cells.data());
  }
  const kvstring file = ProjectRelativeFileName(FullName(task) + ".tbl");
  if (table.WriteText(file, {})) return true;
  GetInfoDesk()->Add(5300, 90, file);
  return false;
}

}  // namespace velto::studies
