// The function array: one function per data column of a table file, kept up to date with the file.
#include "expressions/FunctionProducts.h"

#include "expressions/TableRecords.h"
#include "storage/ProjectBinFile.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

namespace {

constexpr int kColumnFunction = 28;

void Complain(mvkPassport* obj, int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, number, MessageName(obj));
}

mvkPassport* GivenParam(mvkPassport* obj, int i) {
  mvkPassport* p = obj->GetParam(i);
  return p && !p->IsFlag4() ? p : nullptr;
}

}  // namespace

// ===================== TableFunction =====================

TableFunction::TableFunction(Table* t, int arg, int value)
    : function(kColumnFunction, 1), argColumn(arg), valueColumn(value), table(t) {}

TableFunction::~TableFunction() { delete argUnits; }

void TableFunction::SetTable(Table* t, int arg, int value) {
  table = t;
  argColumn = arg;
  valueColumn = value;
}

bool TableFunction::Verify() {
  if (!argUnits) argUnits = new saUnits();
  DecodeInterpolation(GivenParam(this, 0), &smoothing, &order);
  const int rows = table ? table->GetRowCount() : 0;
  if (rows < 2 || (smoothing && rows < 3)) {
    Complain(this, 12);
    return false;
  }
  table->SortByColumn(argColumn);
  // Two rows of one argument value would divide by zero.
  for (int r = 1; r < rows; ++r)
    if (IsZero(table->GetCElement(argColumn, r) - table->GetCElement(argColumn, r - 1))) {
      Complain(this, 14);
      return false;
    }
  if (const saUnits* u = table->GetColumnUnits(valueColumn)) SetUnits(*u);
  if (const saUnits* u = table->GetColumnUnits(argColumn)) *argUnits = *u;
  spline.SetTable(table);
  spline.SetColumns(argColumn, valueColumn);
  if (!smoothing) return true;
  bool made = false;
  try {
    made = spline.Make(order, Spline::kNotAKnot);
  } catch (const VeltoException&) {
    made = false;
  }
  if (!made) Complain(this, 28);
  return made;
}

double TableFunction::Function(double x, double, double, double, double) {
  if (!Usable()) return 0.0;
  if (smoothing) return spline.Value(x);
  return TableColumnValue(*table, argColumn, valueColumn, x);
}

double TableFunction::dFunction(short i, double x, double, double, double, double) {
  if (i != 0 || !Usable()) return 0.0;
  if (smoothing) return spline.dValue(x);
  return TableColumnSlope(*table, argColumn, valueColumn, x);
}

double TableFunction::ddFunction(short i, double x, double, double, double, double) {
  return i == 0 && smoothing ? spline.ddValue(x) : 0.0;
}

double TableFunction::dddFunction(short i, short j, short k, double x, double, double, double, double) {
  return i == 0 && j == 0 && k == 0 && smoothing ? spline.dddValue(x) : 0.0;
}

bool TableFunction::Integrate1(double a, double b, double tol, double* out) {
  if (smoothing) return function::Integrate1(a, b, tol, out);
  if (!Usable()) return false;
  return TableColumnIntegral(*table, argColumn, valueColumn, a, b, out);
}

double TableFunction::GetArgMin(short) { return Usable() ? table->GetCElement(argColumn, 0) : 0.0; }

double TableFunction::GetArgMax(short) {
  return Usable() ? table->GetCElement(argColumn, table->GetRowCount() - 1) : 0.0;
}

// ===================== FunctionArray =====================

FunctionArray::~FunctionArray() {
  // The column functions belong to the project; those that never entered one go with the array.
  for (TableFunction* f : GetColumnFunctions())
    if (!f->IsInProject()) delete f;
}

std::vector<TableFunction*> FunctionArray::GetColumnFunctions() {
  std::vector<TableFunction*> out;
  for (mvkPassport* c : velto::model::detail::Items(children))
    if (auto* f = dynamic_cast<TableFunction*>(c); f && f->GetSubtype() == kColumnFunction) out.push_back(f);
  return out;
}

bool FunctionArray::ReadFile(const kvstring& name) {
  saMapFile file(name, "r+");
  auto fresh = std::make_unique<Table>();
  const bool read = fresh->Read(&file);
  // The column functions point at the table: the old one goes only once they are re-pointed.
  if (!read) return false;
  for (TableFunction* f : GetColumnFunctions()) f->SetTable(fresh.get(), f->GetArgColumn(), f->GetValueColumn());
  table = std::move(fresh);
  HasFileChanged(name, &fileTime);
  return true;
}

bool FunctionArray::ArgumentColumn(bool check, int* column) {
  mvkPassport* p = GivenParam(this, 2);
  if (!p) {
    *column = 0;
    return true;
  }
  double v = 0;
  mvkBaseVariable* var = AsVariable(p);
  if (!var || !var->GetCachedValue(&v)) return false;
  const int c = static_cast<int>(v);
  if (check && (c < 1 || c > table->GetNColumns() || !(p->GetUnits() ? p->GetUnits()->IsDimensionless() : true))) {
    Complain(this, 61);
    return false;
  }
  *column = c - 1;
  return true;
}

bool FunctionArray::MakeColumnFunction(int j, int argColumn, bool checkName, bool insertFirst) {
  const kvstring name = table->GetName(j);
  if (checkName && !IsIdentifier(name)) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(5400, 52, name);
    return false;
  }
  if (!GetTableObject()) SetTableEntries(new mvkTableName);
  auto* f = new TableFunction(table.get(), argColumn, j);
  SetChild(f, false);
  RegisterWorker(f);
  MarkSystem(f);
  project* prj = GetCurrentProject();
  if (insertFirst && prj && IsInProject()) prj->InsertAfter(this, f);
  if (GetTableObject()->Add(name, f, true) != 0) return false;
  if (!insertFirst && prj && IsInProject()) prj->InsertAfter(this, f);
  f->SetParameter(0, GetParam(1), false);
  return f->Build() && f->Verify();
}

bool FunctionArray::Reassign(int argColumn) {
  const int columns = table->GetNColumns();
  const std::vector<TableFunction*> functions = GetColumnFunctions();
  const int before = static_cast<int>(functions.size());
  std::vector<TableFunction*> removal;
  project* prj = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  auto lost = [&](TableFunction* f) {
    if (desk) desk->Add(2000, 58, MessageName(this), f->GetName(), fileName);
    return false;
  };
  auto remove = [&](TableFunction* f) {
    if (prj && f->IsInProject())
      prj->Remove(f);
    else
      delete f;
  };
  int j = -1;
  int lastAssigned = -1;
  for (TableFunction* f : functions) {
    ++j;
    if (j >= columns) {
      if (f->HasUsers()) return lost(f);
      removal.push_back(f);
      continue;
    }
    if (j == argColumn) {
      ++j;
      if (j >= columns) {
        if (f->HasUsers()) return lost(f);
        remove(f);
        continue;
      }
    }
    const kvstring name = table->GetName(j);
    if (!IsIdentifier(name)) {
      if (desk) desk->Add(5400, 52, name);
      return false;
    }
    mvkTableName* names = GetTableObject();
    const int at = names->FindObject(f);
    if (at >= 0) names->Delete(at);
    if (names->Add(name, f, true) != 0) return false;
    f->SetTable(table.get(), argColumn, j);
    f->SetParameter(0, GetParam(1), false);
    if (!f->Build() || !f->Verify()) return false;
    lastAssigned = j;
  }
  for (TableFunction* f : removal) remove(f);
  for (TableFunction* f : GetColumnFunctions()) {
    if (!f->HasUsers()) continue;
    if (!f->Propagate(false, false)) {
      if (desk) desk->Add(2000, 59, MessageName(this), f->GetName(), fileName);
      return false;
    }
  }
  // New columns: after the last column given a function (so that no value column is left without one
  // when the argument column moved up).
  (void)before;
  for (int k = lastAssigned + 1; k < columns; ++k) {
    if (k == argColumn) continue;
    if (!MakeColumnFunction(k, argColumn, true, false)) return false;
  }
  return true;
}

bool FunctionArray::Verify() {
  auto* s = dynamic_cast<mvkString*>(GetParam(0));
  const kvstring name = s ? s->GetString() : kvstring();
  bool read = false;
  if (name != fileName || !table) {
    fileName = name;
    if (!ReadFile(name)) return false;
    read = true;
  } else if (HasFileChanged(fileName, &fileTime)) {
    if (!ReadFile(name)) return false;
    read = true;
  }
  (void)read;
  int argColumn = 0;
  if (!ArgumentColumn(true, &argColumn)) return false;
  if (GetColumnFunctions().empty()) {
    for (int j = 0; j < table->GetNColumns(); ++j) {
      if (j == argColumn) continue;
      if (!MakeColumnFunction(j, argColumn, true, false)) return false;
    }
    return true;
  }
  return Reassign(argColumn);
}

bool FunctionArray::WritePassport(ProjectBinFile& file) {
  return velto::expressions::WritePassportAndTable(*this, file, table);
}

bool FunctionArray::ReadPassport(ProjectBinFile& file) {
  bool embedded = false;
  if (!velto::expressions::ReadPassportAndTable(*this, file, table, embedded)) return false;
  if (!embedded) return true;
  int argColumn = 0;
  if (!ArgumentColumn(false, &argColumn)) return false;
  auto* s = dynamic_cast<mvkString*>(GetParam(0));
  fileName = s ? s->GetString() : kvstring();
  bool built = true;
  for (int j = 0; j < table->GetNColumns(); ++j) {
    if (j == argColumn) continue;
    built = MakeColumnFunction(j, argColumn, false, true) && built;
  }
  HasFileChanged(fileName, &fileTime);
  return built;
}
