// The text reader under AddressSanitizer and UndefinedBehaviorSanitizer: a block that reopens its own
// object inside a block of itself (a name table once freed under the reader), and nesting deep enough to
// exhaust the stack in formulas, lists and blocks, which is refused with the reader's error.
#include "expressions/ExpressionCompiler.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/saFile.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class ReaderSanitized : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    platform::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    velto::expressions::InstallExpressionMakers();
    velto::model::InstallScalarMakers();
    velto::model::InstallFlagStringMakers();
  }
  void TearDown() override {
    prj.reset();
    platform::SetMessageBoxHook({});
    velto::SetErrorBoxHandler(nullptr);
    velto::SetErrorLineSink(nullptr);
    GetInfoDesk()->SetTop(0);
    ClearUnitSystems();
  }

  // Reads a whole text into a new project's root: 0 when read, else the error code.
  int Read(const std::string& text) {
    prj.reset();
    prj = std::make_unique<project>(&mgr, true);
    root = new assembly(2, 3);
    root->SetTableObject(new mvkTableName);
    prj->SetRoot(root);
    prj->Add(root);
    saSFile file(kvstring(text), "rt");
    try {
      mvkTF reader;
      reader.Read(&file, root);
    } catch (mvkErrorTF& e) {
      return e.code;
    }
    return 0;
  }

  manager mgr;
  std::unique_ptr<project> prj;
  assembly* root = nullptr;
};

TEST_F(ReaderSanitized, ABlockReopeningItsObjectInsideItself) {
  ASSERT_EQ(Read("string s=\"x\"; scalar k=1; string s ={ string s ={ scalar q=k; }; };"), 0);
  EXPECT_NE(root->FindChild("s.q"), nullptr);
  ASSERT_EQ(Read("string s=\"x\"; string s ={ string s ={ string s ={ string w=\"1\"; }; }; string v=w; };"), 0);
}

TEST_F(ReaderSanitized, DeepNestingIsRefused) {
  const int deep = 10000;
  EXPECT_EQ(Read("scalar a=" + Repeat("(", deep) + "1" + Repeat(")", deep) + ";"), kErrorTextTooDeep);
  EXPECT_EQ(Read("scalar a=" + Repeat("sin( ", deep) + "1" + Repeat(" )", deep) + ";"), kErrorTextTooDeep);
  EXPECT_EQ(Read("string c=concat( " + Repeat("list( ", deep) + "\"y\"" + Repeat(" )", deep) + " );"),
            kErrorTextTooDeep);
  EXPECT_EQ(Read("string s=\"x\"; string s ={ " + Repeat("string s ={ ", deep) + "string t=\"y\";" +
                 Repeat(" };", deep) + " };"),
            kErrorTextTooDeep);
  EXPECT_EQ(Read("scalar a=1" + Repeat("+1", deep) + ";"), kErrorTextTooDeep);
  // Element indices are read by nested readers: the depth counts across them.
  EXPECT_NE(Read("string a=\"A\"; list l=list( a, a ); string e=" + Repeat("l[", deep) + "1" + Repeat("]", deep) + ";"), 0);
  // Just within the limits.
  const int fine = kMaxTextNesting - 5;
  EXPECT_EQ(Read("scalar a=" + Repeat("(", fine) + "1" + Repeat(")", fine) + ";"), 0);
  EXPECT_NE(Read("string c=concat( " + Repeat("list( ", fine / 2) + "\"y\"" + Repeat(" )", fine / 2) + " );"),
            kErrorTextTooDeep);
  EXPECT_EQ(Read("scalar a=1" + Repeat("+1", kMaxFormulaDepth - 5) + ";"), 0);
}

}  // namespace
