// The frequency scales through the program's own saves: a project text with a scale of each kind is
// opened, saved as text, as a binary project and as a packed project, and opened again each time; every
// scale gives the same band edges. The packed project carries the table scale's table itself.
#include "spectra/Scales.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/catalogue/Factory.h"
#include "tests/bodies/BodyProjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velto::test {
namespace {

namespace fs = std::filesystem;

class ScaleFilesTest : public BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::spectra::InstallSpectrumMakers();
    for (const std::string& c : velto::spectra::SpectrumMakerClasses())
      makers.Use(c, velto::model::GetClassMaker(c));
  }
  std::map<std::string, std::vector<double>> Edges(manager* m, const std::vector<std::string>& names) {
    std::map<std::string, std::vector<double>> out;
    for (const std::string& name : names) {
      auto* s = dynamic_cast<OmegaSpectrum*>(m->GetRoot()->FindChild(kvstring(name)));
      EXPECT_NE(s, nullptr) << name;
      if (s) {
        EXPECT_TRUE(s->GetBandEdges(out[name])) << name;
      }
    }
    return out;
  }
};

TEST_F(ScaleFilesTest, EveryScaleKindKeepsItsEdgesThroughTextBinaryAndPackedSaves) {
  WriteFile(dir.path() / "edges.tbl", "// edges\n1\nf [ Hz ]\n// f\n100\n10\n1000\n");
  WriteFile(dir.path() / "scales.vlr",
            "scalar top=90 [Hz];\n"
            "spectralScale lin=linear( simpleMean:, 10 [Hz], upperBound = top, bandsN = 9 );\n"
            "spectralScale third=logarithmic( bounds:, 1 [Hz], upperBound = 100 [Hz], octaveParameter = 3 );\n"
            "spectralScale steps=linear( bounds:, 1 [Hz], upperBound_rel = 8, frequencyStep = 0.5 [Hz] );\n"
            "spectralScale list1=array( list( 3 [Hz], 1 [Hz], 2 [Hz] ) );\n"
            "spectralScale tab=table( \"edges.tbl\" );\n");
  const std::vector<std::string> names = {"lin", "third", "steps", "list1", "tab"};
  manager* m = Open("scales.vlr");
  ASSERT_NE(m, nullptr);
  const auto reference = Edges(m, names);
  EXPECT_EQ(reference.at("lin").size(), 10u);
  EXPECT_DOUBLE_EQ(reference.at("lin").front(), 5.0);
  EXPECT_EQ(reference.at("third").size(), 21u);
  ASSERT_EQ(reference.at("steps").size(), 15u);  // 1 .. 8 Hz in steps of 0.5 Hz
  EXPECT_DOUBLE_EQ(reference.at("steps").back(), 8.0);
  EXPECT_EQ(reference.at("list1"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(reference.at("tab"), (std::vector<double>{10, 100, 1000}));
  for (const char* file : {"copy.vlr", "copy.vbp", "copy.vpp"}) {
    SCOPED_TRACE(file);
    m->SetFileName(kvstring((dir.path() / file).string()));
    ASSERT_TRUE(m->Save());
    ASSERT_TRUE(m->Close(false));
    if (std::string(file) == "copy.vpp") fs::remove(dir.path() / "edges.tbl");
    m = Open(file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Edges(m, names), reference);
  }
}

// A packed project carries the table of the file a table scale names: a name given since the file was
// last read makes the save read it, and a file that gives no valid table refuses the save rather than
// writing the scale without the table its reader expects. With a sound file the save goes through and the
// packed project opens without the file.
TEST_F(ScaleFilesTest, APackedSaveRefusesATableScaleWithoutItsTable) {
  const fs::path tbl = dir.path() / "edges.tbl";
  WriteFile(tbl, "// edges\n1\nf [ Hz ]\n// f\n100\n10\n1000\n");
  WriteFile(dir.path() / "two.tbl", "// two columns\n2\nf [ Hz ]\ng [ Hz ]\n// f g\n1 2\n3 4\n");
  WriteFile(dir.path() / "tab.vlr", "spectralScale tab=table( \"edges.tbl\" );\n");
  manager* m = Open("tab.vlr");
  ASSERT_NE(m, nullptr);
  auto* tab = dynamic_cast<OmegaSpectrum*>(m->GetRoot()->FindChild(kvstring("tab")));
  ASSERT_NE(tab, nullptr);
  auto* file = dynamic_cast<mvkString*>(tab->GetParam(0));
  ASSERT_NE(file, nullptr);
  m->SetFileName(kvstring((dir.path() / "tab.vpp").string()));
  for (const char* refused : {"two.tbl", "missing.tbl"}) {
    file->SetString(kvstring(refused));
    EXPECT_FALSE(m->Save()) << refused;
  }
  file->SetString(kvstring("edges.tbl"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  fs::remove(tbl);
  m = Open("tab.vpp");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Edges(m, {"tab"}).at("tab"), (std::vector<double>{10, 100, 1000}));
}

// SetRange gives a scale of the project new parameters, written in the text form as their defining texts
// and read back to the same bands; a scale of no project (a dialog's own) keeps its parameters to itself
// and leaves the project's objects alone.
TEST_F(ScaleFilesTest, SetRangeReplacesTheParametersAndSavesThem) {
  WriteFile(dir.path() / "range.vlr",
            "spectralScale lin=linear( simpleMean:, 10 [Hz], upperBound = 90 [Hz], bandsN = 9 );\n"
            "spectralScale oct=logarithmic( bounds:, 1 [Hz], upperBound = 100 [Hz], octaveParameter = 3 );\n");
  manager* m = Open("range.vlr");
  ASSERT_NE(m, nullptr);
  auto* lin = dynamic_cast<OmegaSpectrumT1*>(m->GetRoot()->FindChild(kvstring("lin")));
  auto* oct = dynamic_cast<OmegaSpectrumT2*>(m->GetRoot()->FindChild(kvstring("oct")));
  ASSERT_TRUE(lin && oct);
  ASSERT_TRUE(lin->SetRange(2.0, 50.0, 12));
  ASSERT_TRUE(oct->SetRange(2.0, 60.0, 1.0));
  ASSERT_TRUE(lin->Verify());
  ASSERT_TRUE(oct->Verify());
  // Bounds layouts: 12 bands of 4 Hz from 2 Hz; whole octaves from 2 Hz past 60 × 2 Hz: 2 .. 128 Hz.
  std::vector<double> expectLin, expectOct = {2, 4, 8, 16, 32, 64, 128};
  for (int i = 0; i <= 12; ++i) expectLin.push_back(2.0 + 4.0 * i);
  const std::map<std::string, std::vector<double>> expected = {{"lin", expectLin}, {"oct", expectOct}};
  auto near = [](const std::map<std::string, std::vector<double>>& a, const std::map<std::string, std::vector<double>>& b) {
    for (const auto& [k, v] : b) {
      ASSERT_EQ(a.at(k).size(), v.size()) << k;
      for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(a.at(k)[i], v[i], 1e-12 * v[i]) << k << " " << i;
    }
  };
  near(Edges(m, {"lin", "oct"}), expected);
  m->SetFileName(kvstring((dir.path() / "saved.vlr").string()));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  const std::string text = ReadFile(dir.path() / "saved.vlr");
  EXPECT_NE(text.find(" 2.0000e+00[ Hz ]"), std::string::npos) << text;
  EXPECT_NE(text.find(" 5.0000e+01[ Hz ]"), std::string::npos) << text;
  EXPECT_NE(text.find(" 6.0000e+01"), std::string::npos) << text;
  m = Open("saved.vlr");
  ASSERT_NE(m, nullptr);
  near(Edges(m, {"lin", "oct"}), expected);

  // A dialog's own scale: the defaults of a new linear scale, nothing added to the project.
  std::string before;
  {
    m->SetFileName(kvstring((dir.path() / "before.vlr").string()));
    ASSERT_TRUE(m->Save());
    before = ReadFile(dir.path() / "before.vlr");
  }
  {
    OmegaSpectrumT1 own;
    ASSERT_TRUE(own.SetRange(1.0, 1000.0, 100));
    ASSERT_TRUE(own.Verify());
    std::vector<double> e;
    ASSERT_TRUE(own.GetBandEdges(e));
    ASSERT_EQ(e.size(), 101u);
    EXPECT_NEAR(e[1] - e[0], 9.99, 1e-12);
    ASSERT_TRUE(own.SetRange(5.0, 15.0, 2));  // replaced again: the first parameters are released
    ASSERT_TRUE(own.GetBandEdges(e));
    EXPECT_EQ(e, (std::vector<double>{5, 10, 15}));
  }
  m->SetFileName(kvstring((dir.path() / "after.vlr").string()));
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadFile(dir.path() / "after.vlr"), before);
}

}  // namespace
}  // namespace velto::test
