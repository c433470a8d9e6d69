#include "expressions/FunctionProducts.h"

#include "model/Units.h"
#include "model/catalogue/Factory.h"

#include <algorithm>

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
  SetClassMaker("FunctionArray", [](int, int, int) -> mvkPassport* { return new FunctionArray(); });
}

}  // namespace velto::expressions
