// The frequency scales through the program's own saves: a project text with a scale of each kind is
// opened, saved as text, as a binary project and as a packed project, and opened again each time; every
// scale gives the same band edges. The packed project carries the table scale's table itself.
#include "spectra/Scales.h"

#include "model/AssemblyLeast.h"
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
      if (s) EXPECT_TRUE(s->GetBandEdges(out[name])) << name;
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

}  // namespace
}  // namespace velto::test
