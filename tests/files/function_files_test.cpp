// The function kinds through the program's own saves: a project text that defines them is opened, saved
// as text, as a binary project and as a packed project (which embeds the tables), and opened again; every
// function gives the same values. The packed project opens without its table files.
#include "expressions/FunctionProducts.h"
#include "expressions/Table.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using velto::test::TempDir;
using velto::test::WriteFile;
namespace fs = std::filesystem;

namespace {

class FunctionFilesTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::DeskServices desk;
    desk.messageText = [](int id, kvstring& text) {
      text = kvstring("E: message ") + kvstring(id) + " @1";
      return true;
    };
    velto::SetDeskServices(desk);
  }
  void TearDown() override {
    ManagerTestFixture::TearDown();
    velto::SetDeskServices({});
  }

  function* Find(manager* m, const char* name) {
    return dynamic_cast<function*>(m->GetRoot()->FindChild(name));
  }

  // The values of every function at a few points, by name.
  std::map<std::string, std::vector<double>> Values(manager* m) {
    std::map<std::string, std::vector<double>> out;
    for (const char* name : {"line", "smooth", "column", "grid", "gridSpline", "family", "area", "areaY",
                             "repeated", "inverted", "smoothed"}) {
      function* f = Find(m, name);
      EXPECT_NE(f, nullptr) << name;
      if (!f) continue;
      EXPECT_TRUE(f->Verify()) << name;
      for (double x : {-0.5, 0.3, 1.0, 1.7, 2.6})
        for (double y : {0.2, 0.9}) {
          double v = 0;
          EXPECT_TRUE(f->Value(&v, x, y)) << name;
          out[name].push_back(v);
          if (f->GetDerivOrderByArg() > 0 || f->GetSubtype() == 10 || f->GetSubtype() == 25) {
            EXPECT_TRUE(f->Derivative(&v, 0, x, y)) << name;
            out[name].push_back(v);
          }
        }
    }
    // The functions of the array's columns.
    auto* array = dynamic_cast<FunctionArray*>(m->GetRoot()->FindChild("columns"));
    EXPECT_NE(array, nullptr);
    if (array) {
      EXPECT_TRUE(array->Verify());
      EXPECT_EQ(array->GetColumnFunctions().size(), 2u);
      for (TableFunction* f : array->GetColumnFunctions())
        for (double x : {0.3, 1.0, 2.6}) {
          out[std::string("columns.") + f->GetName().str()].push_back(f->Function(x, 0, 0, 0, 0));
          out[std::string("columns.") + f->GetName().str()].push_back(f->dFunction(0, x, 0, 0, 0, 0));
        }
    }
    return out;
  }

};

TEST_F(FunctionFilesTest, EveryKindKeepsItsValuesThroughTextBinaryAndPackedSaves) {
  WriteFile(dir.path() / "col.tbl", "3\nt [s]\nx [mm]\ny [N]\n0 0 1\n1 10 3\n2 15 2\n3 12 0\n");
  WriteFile(dir.path() / "grid.txt", "3 z [N] x [s] 0 1 2.5 y [m]\n0 1 2 4\n0.5 2 3 5\n1 0 1 1\n");
  WriteFile(dir.path() / "model.vlr",
            "function line=pieceLine( list( ( 0, 1 ), ( 2, 2 ), ( 1, 3 ) ) );\n"
            "function smooth=pieceLine( list( ( 0, 0 ), ( 1, 1 ), ( 2, 8 ), ( 3, 27 ) ), approximation = "
            "interpolateC2: );\n"
            "function column=tablePieceLine( \"col.tbl\", approximation = interpolateC0:, nArgument = 1, "
            "nFunction = 3 );\n"
            "function grid=table2File( \"grid.txt\" );\n"
            "function gridSpline=table2File( \"grid.txt\", approximation = interpolateC2: );\n"
            "function family=pieceLineF( list( ( 0, 1 ), ( 2, 5 ) ) );\n"
            "function area=_Sx( smooth, 0.5 );\n"
            "function areaY=_Sxi( grid, 2, 0 );\n"
            "function repeated=periodic( line, 0, 2 );\n"
            "function inverted=inverse( smooth );\n"
            "function smoothed=localSmooth( line, list( 0.1 ) );\n"
            "function_array columns=tablePieceLineA( \"col.tbl\", approximation = interpolateC2: );\n");
  manager* m = Open("model.vlr");
  // The table functions read their tables when the project opens: "column" has the units of its value
  // column at once, and the project saves as a packed file before any function was asked for a value.
  ASSERT_NE(Find(m, "column"), nullptr);
  ASSERT_NE(Find(m, "column")->GetUnits(), nullptr);
  EXPECT_TRUE(Find(m, "column")->GetUnits()->IsSameDimension(saUnits(1.0, 1, 1, -2, 0, 0, 0, 5)));
  m->SetFileName(kvstring((dir.path() / "direct.vpp").string()));
  EXPECT_TRUE(m->Save()) << Desk();
  const auto reference = Values(m);
  ASSERT_EQ(reference.size(), 13u);
  EXPECT_EQ(reference.count("columns.x"), 1u);
  EXPECT_NEAR(Find(m, "inverted")->Function(8, 0, 0, 0, 0), 2, 1e-9);
  EXPECT_NEAR(Find(m, "area")->Function(2, 0, 0, 0, 0), 4 - 0.5 * 0.5 * 0.5 * 0.5 / 4, 1e-9);
  EXPECT_DOUBLE_EQ(Find(m, "column")->Function(0.3, 0, 0, 0, 0), 1 + 2 * 0.3);
  EXPECT_DOUBLE_EQ(Find(m, "line")->Function(0.3, 0, 0, 0, 0), 1 + 2 * 0.3);
  EXPECT_DOUBLE_EQ(Find(m, "grid")->Function(0.5, 0.25, 0, 0, 0), 2.0);

  for (const char* file : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(kvstring((dir.path() / file).string()));
    ASSERT_TRUE(m->Save());
    const bool packed = std::string(file).find(".vpp") != std::string::npos;
    // The packed project carries its tables: it opens where the table files are gone.
    if (packed) {
      fs::rename(dir.path() / "col.tbl", dir.path() / "col.bak");
      fs::rename(dir.path() / "grid.txt", dir.path() / "grid.bak");
    }
    // Each save is made from the project opened from the previous one.
    ASSERT_TRUE(m->Close(false));
    m = Open(file);
    EXPECT_EQ(Values(m), reference);
    if (packed) {
      fs::rename(dir.path() / "col.bak", dir.path() / "col.tbl");
      fs::rename(dir.path() / "grid.bak", dir.path() / "grid.txt");
    }
  }
}

TEST_F(FunctionFilesTest, TableFileErrorsReachTheProjectsReadErrorReport) {
  WriteFile(dir.path() / "bad.tbl", "2\nt [s]\nx [m]\n0 1\n1 ;\n");
  auto* file = new mvkStringDef(-1, nullptr);
  file->SetString(kvstring((dir.path() / "bad.tbl").string()));
  mvkTablePieceLine f;
  f.SetParameter(0, file, false);
  EXPECT_FALSE(f.Verify());
  // The text-form error of the scanner (39, a wrong token) with the file, its line and its column.
  bool found = false;
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const auto p = GetInfoDesk()->GetPending(i);
    if (p.group != 5100) continue;
    found = true;
    EXPECT_EQ(p.number, 1);
    EXPECT_EQ(p.args[0], kvstring((dir.path() / "bad.tbl").string()));
    EXPECT_EQ(p.args[1], "5");
    EXPECT_EQ(p.args[2], "4");
  }
  EXPECT_TRUE(found);
  f.SetParameter(0, nullptr, false);
  delete file;
}

}  // namespace
