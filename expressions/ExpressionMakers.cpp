// The classes of this library in the object factory.
#include "expressions/Expression.h"
#include "expressions/ExpressionCompiler.h"
#include "expressions/FunctionProducts.h"
#include "expressions/TimeFunctions.h"
#include "expressions/Variable.h"
#include "model/FactoryProducts.h"
#include "model/catalogue/Factory.h"

namespace velto::expressions {

void InstallExpressionMakers() {
  static const bool installed = [] {
    using velto::model::SetClassMaker;
    SetClassMaker("mvkValue", [](int, int, int) -> mvkPassport* { return new mvkValue(); });
    SetClassMaker("mvkCycleVar", [](int, int, int) -> mvkPassport* { return new mvkCycleVar(); });
    SetClassMaker("mvkExpression", [](int t, int s, int) -> mvkPassport* { return new mvkExpression(t, s); });
    SetClassMaker("mvkFunctionExpression", [](int, int, int) -> mvkPassport* { return new mvkFunctionExpression(); });
    SetClassMaker("mvkScalarRef", [](int, int, int) -> mvkPassport* { return new mvkScalarRef(); });
    SetClassMaker("mvkScalarExp", [](int, int, int) -> mvkPassport* { return new mvkScalarExp(); });
    InstallTimeFunctionMakers();
    InstallFunctionProductMakers();
    // Colours and pairs of values are made by the same factory run.
    velto::model::InstallFactoryProductMakers();
    return true;
  }();
  (void)installed;
}

}  // namespace velto::expressions
