// The generated project of the project-file benchmarks: a text of `statements` statements mixing the
// kinds a model holds most (scalars with units, formulas naming earlier scalars, strings, flags), with
// names as users give them ("s1", "e2", ..., "s10", ...), the program's start-up for reading it, and a
// bare project (a manager, a project, its root assembly with its name table) that has read it.
#pragma once

#include "desk/InfoDesk.h"
#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "desk/VeltoError.h"

#include <filesystem>
#include <fstream>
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

// The generated text of `statements` statements written to a file of the temporary folder named by `tag`
// and read into a bare project; `read` tells whether it read. The project goes, with its messages and
// the file, when this does.
struct GeneratedProject {
  manager owner;
  project* p = nullptr;
  assembly* root = nullptr;
  std::filesystem::path file;
  bool read = false;

  GeneratedProject(int statements, const std::string& tag)
      : file(std::filesystem::temp_directory_path() / ("velto-bench-" + tag + "-" + std::to_string(statements) + ".vlr")) {
    SetUpProgram();
    std::ofstream(file, std::ios::binary) << GeneratedText(statements);
    p = new project(&owner, true);
    root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    p->SetRoot(root);
    p->Add(root);
    read = ReadProjectTextFile(p, kvstring(file.string()));
  }
  ~GeneratedProject() {
    delete p;
    GetInfoDesk()->SetTop(0);
    std::filesystem::remove(file);
  }
  GeneratedProject(const GeneratedProject&) = delete;
  GeneratedProject& operator=(const GeneratedProject&) = delete;
};

}  // namespace velto::bench
