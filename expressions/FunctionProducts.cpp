#include "expressions/FunctionProducts.h"

#include "model/Units.h"
#include "model/catalogue/Factory.h"

#include <algorithm>

namespace {

// The function at position i of obj; null when the position is empty or holds no function.
function* FunctionAt(const mvkPassport* obj, int i) { return dynamic_cast<function*>(obj->GetParam(i)); }

void ReplaceUnits(saUnits*& units, const saUnits& u) {
  if (units)
    *units = u;
  else
    units = new saUnits(u);
}

}  // namespace

// ===== Kinds over the function at parameter 0 =====

short LocalSmoothF::GetArgCount() {
  function* f = FunctionAt(this, 0);
  return f && f != this ? f->GetArgCount() : 0;
}

double LocalSmoothF::GetValueMin() {
  function* f = FunctionAt(this, 0);
  return f && f != this ? f->GetValueMin() : 0.0;
}

short IntegralFunctionN::GetArgCount() {
  function* f = FunctionAt(this, 0);
  return f && f != this ? f->GetArgCount() : 0;
}

short IntegralFunctionN::GetDerivOrderByArg() {
  function* f = FunctionAt(this, 0);
  return f && f != this ? static_cast<short>(f->GetDerivOrderByArg() + 1) : 0;
}

saUnits* IntegralFunction::GetArgUnits(short) {
  function* f = FunctionAt(this, 0);
  return f && f != this ? f->GetArgUnits(0) : nullptr;
}

// ===== RandomFunction1 =====

RandomFunction1::~RandomFunction1() { delete argUnits; }

void RandomFunction1::SetArgUnits(const saUnits& u) { ReplaceUnits(argUnits, u); }

// ===== Factory =====

namespace velto::expressions {

void InstallFunctionProductMakers() {
  using velto::model::SetClassMaker;
  SetClassMaker("mvkTablePieceLine", [](int, int, int) -> mvkPassport* { return new mvkTablePieceLine(); });
  SetClassMaker("mvkPieceLineF", [](int, int, int) -> mvkPassport* { return new mvkPieceLineF(); });
  SetClassMaker("mvkPieceLineF2", [](int, int, int) -> mvkPassport* { return new mvkPieceLineF2(); });
  SetClassMaker("mvkTable2Function", [](int, int, int) -> mvkPassport* { return new mvkTable2Function(); });
  SetClassMaker("LocalSmoothF", [](int, int, int) -> mvkPassport* { return new LocalSmoothF(); });
  SetClassMaker("IntegralFunctionN", [](int, int, int) -> mvkPassport* { return new IntegralFunctionN(); });
  SetClassMaker("IntegralFunction", [](int, int, int) -> mvkPassport* { return new IntegralFunction(); });
  SetClassMaker("RandomFunction1", [](int, int, int) -> mvkPassport* { return new RandomFunction1(); });
  SetClassMaker("PeriodicFunction", [](int, int, int) -> mvkPassport* { return new PeriodicFunction(); });
  SetClassMaker("InverseFunction", [](int, int, int) -> mvkPassport* { return new InverseFunction(); });
}

}  // namespace velto::expressions
