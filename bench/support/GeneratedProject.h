// The generated project of the project-file benchmarks: a text of `statements` statements mixing the
// kinds a model holds most (scalars with units, formulas naming earlier scalars, strings, flags), with
// names as users give them ("s1", "e2", ..., "s10", ...), and the program's start-up for reading it.
#pragma once

#include "expressions/ExpressionCompiler.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "desk/VeltoError.h"

#include <string>

namespace velto::bench {

inline std::string GeneratedText(int statements) {
  std::string text = "// generated model\n";
  for (int i = 1; i <= statements; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 1: text += "scalar s" + n + "=" + n + " [m];\n"; break;
      case 2: text += "scalar e" + n + "=s" + std::to_string(i - 1) + "*2+1 [m];\n"; break;
      case 3: text += "string t" + n + "=\"text " + n + "\";\n"; break;
      case 4: text += "flag f" + n + "=show:;\n"; break;
      default: text += "scalar c" + n + "=e" + std::to_string(i - 3) + "/2;\n"; break;
    }
  }
  return text;
}

inline void SetUpProgram() {
  static bool done = false;
  if (done) return;
  done = true;
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  velto::SetErrorLineSink([](const kvstring&) {});
  platform::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
  BuildTypeCatalogue();
  InitUnitSystems();
  velto::expressions::InstallExpressionMakers();
  velto::model::InstallScalarMakers();
  velto::model::InstallFlagStringMakers();
  velto::model::InstallBuiltinVariableMakers();
}

}  // namespace velto::bench
