// The NASTRAN template: loading its finite-element data from the two files, keeping them in step with the
// files and the units scale, the mass and the mode selection, its refusals, and the template through the
// program's own saves.
#include "kvcore/mechanics.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Scalars.h"
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/FlexMakers.h"
#include "elements/flex/NastranTemplate.h"
#include "platform/Resources.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/flex/FlexModelFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

namespace velto::test {
namespace {

namespace fs = std::filesystem;

class NastranTemplateTest : public ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    // The texts of the questions and their caption.
    platform::SetResourceFolder((SourceDir() / "resources").string().c_str());
    platform::SetResourceLanguage("en");
    for (const std::string& c : velto::flex::FlexMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::flex::InstallFlexMakers();
    model.Write(dir);
  }

  void TearDown() override {
    ManagerTestFixture::TearDown();
    platform::SetResourceFolder(nullptr);
  }

  // Opens a project holding the template "nt" on the model files, with further key parameters.
  mvkNastranTemplate* OpenTemplate(const std::string& keys = "") {
    WriteFile(dir / "project.vlr", "template nt=fM_NASTRAN( \"" + (dir / "model.bdf").string() + "\", \"" +
                                       (dir / "model.pch").string() + "\"" + keys + " );\n");
    m = Open("project.vlr");
    return m ? Template() : nullptr;
  }
  mvkNastranTemplate* Template() { return dynamic_cast<mvkNastranTemplate*>(m->GetRoot()->FindChild("nt")); }

  // Messages of the desk as (group, number) with their arguments.
  static std::vector<std::pair<int, int>> Numbers() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto p = GetInfoDesk()->GetPending(i);
      out.push_back({p.group, p.number});
    }
    return out;
  }
  // A file's time stamp moved on by a few seconds (a file written again).
  void Touch(const std::string& name) {
    const fs::path p = dir / name;
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  }

  FlexModelFiles model;
  manager* m = nullptr;
};

TEST(NastranModeMask, Expansion) {
  struct Case {
    const char* text;
    bool ok;
    const char* mask;
  };
  for (const Case& c : {Case{"1(3)0(2)1", true, "111001"}, {"0(4)1(3)", true, "0000111"}, {"1(1)0(0)", true, "10"},
                        {"", true, ""}, {"2", false, ""}, {"(1", false, ""}, {"1(x)", false, ""}, {"1)", false, ""},
                        {"1(2(3))", false, ""}, {"1(3", false, ""}, {"1 0", false, ""}, {"1(99999999)", false, ""}}) {
    std::string mask;
    EXPECT_EQ(mvkNastranTemplate::ExpandModeMask(c.text, mask), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.text;
    }
  }
  // With the mask 0(4)1(3), two leading modes and ten modes: 4, 5, 6.
  std::string mask;
  ASSERT_TRUE(mvkNastranTemplate::ExpandModeMask("0(4)1(3)", mask));
  std::vector<int> selected;
  for (int i = 2; i < 10; ++i)
    if (mvkNastranTemplate::IsModeSelected(mask, i, 2)) selected.push_back(i);
  EXPECT_EQ(selected, (std::vector<int>{4, 5, 6}));
  EXPECT_TRUE(mvkNastranTemplate::IsModeSelected("", 2, 2));
  EXPECT_FALSE(mvkNastranTemplate::IsModeSelected("", 1, 2));
}

TEST_F(NastranTemplateTest, LoadsTheModelWithItsUnitsMassAndModes) {
  // Without keys: the files' units, the points' own masses, the modes after the two rigid ones.
  mvkNastranTemplate* nt = OpenTemplate();
  ASSERT_NE(nt, nullptr);
  ASSERT_NE(nt->GetData(), nullptr) << Desk();
  EXPECT_EQ(nt->modeSelection, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(nt->GetData()->selectedModes, (std::vector<int>{2, 3}));
  EXPECT_EQ(nt->GetDamping(), nullptr);
  MIC mic;
  ASSERT_TRUE(nt->GetData()->GetMassProperties(mic));
  EXPECT_NEAR(mic.mass, 5.0, 1e-12);
  EXPECT_NEAR(mic.centre.x, 1.8, 1e-12);
  CloseManager(m);

  // The files written in millimetres and tonnes: the data come in metres and kilograms at once.
  nt = OpenTemplate(", unitsScale = unitsScale( 1 [mm], 1 [rad], 1000 [kg], 1 [s], 1 [N] ), mass = 7 [kg], "
                    "dampMatrix = gammaOverall( 0.02 )");
  ASSERT_NE(nt, nullptr);
  ASSERT_NE(nt->GetData(), nullptr) << Desk();
  ASSERT_TRUE(nt->GetData()->GetMassProperties(mic));
  EXPECT_NEAR(mic.mass, 7.0, 1e-12);
  EXPECT_NEAR(mic.centre.x, 0.0018, 1e-15);
  EXPECT_NEAR(nt->GetData()->nodes.NodeAt(3).position.x, 0.003, 1e-15);
  EXPECT_NEAR(nt->GetData()->knnColumns[0][0].value, 5e6, 1e-6);
  EXPECT_EQ(nt->scale->length, 0.001);
  EXPECT_EQ(nt->scale->mass, 1000.0);
  ASSERT_NE(nt->GetDamping(), nullptr);
  EXPECT_EQ(nt->GetDamping()->GetType(false), 305);
}

TEST_F(NastranTemplateTest, KeepsInStepWithTheFilesAndTheUnitsScale) {
  mvkNastranTemplate* nt = OpenTemplate(", unitsScale = unitsScale( 1 [m], 1 [rad], 1 [kg], 1 [s], 1 [N] )");
  ASSERT_NE(nt, nullptr);
  velto::flex::FlexBodyData* first = nt->GetData();
  ASSERT_NE(first, nullptr) << Desk();

  // Nothing changed: the same data.
  ASSERT_TRUE(nt->Verify());
  EXPECT_EQ(nt->GetData(), first);

  // Only the units scale changes: the loaded data are rescaled by new/old, not read again.
  auto* units = dynamic_cast<mvkUnitsScale*>(nt->GetParam(4)->Dereference());
  ASSERT_NE(units, nullptr);
  dynamic_cast<mvkScalar*>(units->GetParam(0))->SetNumber(0.5);
  ASSERT_TRUE(units->Verify());
  ASSERT_TRUE(nt->Verify());
  EXPECT_EQ(nt->GetData(), first);
  EXPECT_DOUBLE_EQ(first->nodes.NodeAt(3).position.x, 1.5);
  dynamic_cast<mvkScalar*>(units->GetParam(0))->SetNumber(0.25);
  ASSERT_TRUE(units->Verify());
  ASSERT_TRUE(nt->Verify());
  EXPECT_DOUBLE_EQ(first->nodes.NodeAt(3).position.x, 0.75);
  EXPECT_DOUBLE_EQ(nt->scale->length, 0.25);

  // The bulk-data file written again with the same name: read again, in the current units.
  WriteFile(dir / "model.bdf", model.Bulk(1));
  Touch("model.bdf");
  ASSERT_TRUE(nt->Verify()) << Desk();
  ASSERT_NE(nt->GetData(), nullptr);
  EXPECT_DOUBLE_EQ(nt->GetData()->nodes.NodeAt(3).position.x, 0.75);
  EXPECT_EQ(nt->GetData()->selectedModes, (std::vector<int>{2, 3}));

  // The punch file spoilt: the template has no data until a good file comes back.
  WriteFile(dir / "model.pch", model.KNN() + model.MNN() + model.GOT());
  Touch("model.pch");
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(nt->Verify());
  EXPECT_EQ(nt->GetData(), nullptr);
  EXPECT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{3300, 93}}));
  WriteFile(dir / "model.pch", model.Punch());
  Touch("model.pch");
  ASSERT_TRUE(nt->Verify()) << Desk();
  ASSERT_NE(nt->GetData(), nullptr);
  EXPECT_DOUBLE_EQ(nt->GetData()->nodes.NodeAt(3).position.x, 0.75);
}

TEST_F(NastranTemplateTest, MassAndModeSelection) {
  mvkNastranTemplate* nt = OpenTemplate(", mass = 10 [kg], selectedModes = \"0(2)11\"");
  ASSERT_NE(nt, nullptr);
  ASSERT_NE(nt->GetData(), nullptr) << Desk();
  EXPECT_EQ(nt->modeSelection, (std::vector<std::int32_t>{2, 3}));
  auto* mass = dynamic_cast<mvkScalar*>(nt->GetParam(5));
  ASSERT_NE(mass, nullptr);

  // A mass of 0 is refused by the data, with the value.
  mass->SetNumber(0.0);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(nt->Verify());
  ASSERT_EQ(GetInfoDesk()->GetCount(), 1);
  EXPECT_EQ(GetInfoDesk()->GetPending(0).number, 102);
  EXPECT_EQ(std::string(GetInfoDesk()->GetPending(0).args[0].c_str()), "0");
  mass->SetNumber(10.0);
  ASSERT_TRUE(nt->Verify());

  // A mask that selects the leading mode 0 asks first: Cancel refuses, OK keeps the mode.
  auto* mask = dynamic_cast<mvkString*>(nt->GetParam(6));
  ASSERT_NE(mask, nullptr);
  mask->SetString("1011");
  int asked = 0;
  std::string question;
  platform::SetMessageBoxHook([&](HWND, const char* text, const char*, UINT type) {
    ++asked;
    question = text ? text : "";

    EXPECT_EQ(type & 0xF, MB_OKCANCEL);
    return IDCANCEL;
  });
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(nt->Verify());
  EXPECT_EQ(asked, 1);
  EXPECT_NE(question.find(" 0 "), std::string::npos) << question;  // the mode in the question
  EXPECT_EQ(nt->modeSelection, (std::vector<std::int32_t>{2, 3}));
  platform::SetMessageBoxHook([&](HWND, const char*, const char*, UINT) { return IDOK; });
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(nt->Verify());
  EXPECT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{3300, 121}}));
  EXPECT_EQ(nt->modeSelection, (std::vector<std::int32_t>{0, 2, 3}));
  EXPECT_EQ(nt->GetData()->selectedModes, (std::vector<int>{0, 2, 3}));

  // Faulty masks fail without a message.
  for (const char* bad : {"2", "(1", "1(x)"}) {
    mask->SetString(bad);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(nt->Verify()) << bad;
    EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << bad;
  }
}

TEST_F(NastranTemplateTest, RefusesMissingDamagedAndInconsistentFiles) {
  mvkNastranTemplate* nt = OpenTemplate();
  ASSERT_NE(nt, nullptr);
  ASSERT_NE(nt->GetData(), nullptr) << Desk();
  struct Case {
    const char* name;
    std::string bulk, punch;
    int number;
  };
  const std::vector<Case> cases = {
      {"missing punch file", model.Bulk(), "", 100},
      {"damaged GRID card", model.Bulk(0, "GRID,9,,1.,0.,x\n"), model.Punch(), 46},
      // an element whose node field holds no whole number is told with the file and the line too
      {"damaged CROD card", model.Bulk(0, "CROD,9,1,1,x\n"), model.Punch(), 49},
      {"mode counts differ", model.Bulk(), model.KNN() + model.MNN() + model.GOT() + "DMI,GOQ,0,6,1,1,,18,3\n", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "model.bdf", c.bulk);
    Touch("model.bdf");
    if (c.punch.empty())
      fs::remove(dir / "model.pch");
    else
      WriteFile(dir / "model.pch", c.punch);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(nt->Verify());
    EXPECT_EQ(nt->GetData(), nullptr);
    EXPECT_EQ(Numbers(), (std::vector<std::pair<int, int>>{{3300, c.number}})) << Desk();
    // The good files again: the data come back.
    model.Write(dir);
    Touch("model.bdf");
    ASSERT_TRUE(nt->Verify()) << Desk();
    ASSERT_NE(nt->GetData(), nullptr);
  }
  // A project whose template cannot read its files does not open quietly.
  fs::remove(dir / "model.pch");
  CloseManager(m);
  GetInfoDesk()->SetTop(0);
  WriteFile(dir / "project.vlr", "template nt=fM_NASTRAN( \"" + (dir / "model.bdf").string() + "\", \"" +
                                     (dir / "model.pch").string() + "\" );\n");
  manager* again = NewManager();
  EXPECT_FALSE(again->Open(Path("project.vlr"), false, false));
  EXPECT_EQ(Pending(3300, 100), 1) << Desk();
}

// Files named relative to the project are those beside the project's own file, whatever the working
// folder: the same model as named by full paths.
TEST_F(NastranTemplateTest, RelativeNamesAreTakenBesideTheProject) {
  fs::create_directory(dir / "elsewhere");
  fs::create_directory(dir / "project");
  WriteFile(dir / "project" / "model.bdf", model.Bulk());
  WriteFile(dir / "project" / "model.pch", model.Punch());
  WriteFile(dir / "project" / "project.vlr", "template nt=fM_NASTRAN( \"model.bdf\", \"model.pch\" );\n");
  fs::remove(dir / "model.bdf");
  fs::remove(dir / "model.pch");
  fs::current_path(dir / "elsewhere");
  m = Open("project/project.vlr");
  ASSERT_NE(m, nullptr);
  mvkNastranTemplate* nt = Template();
  ASSERT_NE(nt, nullptr);
  ASSERT_NE(nt->GetData(), nullptr) << Desk();
  MIC mic;
  ASSERT_TRUE(nt->GetData()->GetMassProperties(mic));
  // The lumped masses 1, 1, 1 and 2 kg at x = 0, 1, 2, 3 m.
  EXPECT_NEAR(mic.mass, 5.0, 1e-12);
  EXPECT_NEAR(mic.centre.x, 1.8, 1e-12);
}

TEST_F(NastranTemplateTest, TemplateThroughTextBinaryAndPackedSaves) {
  mvkNastranTemplate* nt = OpenTemplate(", unitsScale = unitsScale( 1 [mm], 1 [rad], 1000 [kg], 1 [s], 1 [N] ), "
                                        "mass = 8 [kg], selectedModes = \"0(2)01\", dampMatrix = gammaOverall( 0.03 )");
  ASSERT_NE(nt, nullptr);
  ASSERT_NE(nt->GetData(), nullptr) << Desk();
  const auto record = [](mvkNastranTemplate* t) {
    MIC mic;
    EXPECT_TRUE(t->GetData()->GetMassProperties(mic));
    return std::vector<double>{mic.mass, mic.centre.x, mic.tensor(1, 1), t->GetData()->nodes.NodeAt(3).position.x,
                               t->scale->length, t->scale->mass, static_cast<double>(t->modeSelection.size()),
                               static_cast<double>(t->modeSelection.empty() ? -1 : t->modeSelection.back())};
  };
  const std::vector<double> reference = record(nt);
  EXPECT_EQ(nt->modeSelection, (std::vector<std::int32_t>{3}));
  for (const char* file : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(Path(file));
    ASSERT_TRUE(m->Save());
    CloseManager(m);
    m = Open(file);
    ASSERT_NE(m, nullptr);
    nt = Template();
    ASSERT_NE(nt, nullptr);
    ASSERT_NE(nt->GetData(), nullptr) << Desk();
    const std::vector<double> again = record(nt);
    ASSERT_EQ(again.size(), reference.size());
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_NEAR(again[i], reference[i], 1e-12 * (1 + std::fabs(reference[i]))) << i;
    ASSERT_NE(nt->GetDamping(), nullptr);
  }
}

}  // namespace
}  // namespace velto::test
