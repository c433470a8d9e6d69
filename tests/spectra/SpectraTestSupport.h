// The fixture of the spectral tests: a project read from the text form with the program's geometry,
// body and scale classes, a scratch folder as the working folder, and helpers for the desk.
#pragma once

#include "spectra/Scales.h"

#include "model/catalogue/Factory.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace velto::test {

class SpectraTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    velto::spectra::InstallSpectrumMakers();
    for (const std::string& c : velto::spectra::SpectrumMakerClasses())
      makers.Use(c, velto::model::GetClassMaker(c));
    std::error_code ignored;
    previous = std::filesystem::current_path(ignored);
    std::filesystem::current_path(dir.path(), ignored);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    GeometryTest::TearDown();
  }
  // The last pending desk message, for failure texts.
  std::string LastMessage() {
    const auto desk = DeskMessages();
    if (desk.empty()) return "(no message)";
    std::ostringstream os;
    os << desk.back();
    return os.str();
  }

  // Whether a pending desk message (group, number) names `name` as its first argument.
  static bool HasMessage(int group, int number, const std::string& name) {
    for (const DeskEntry& e : DeskMessages())
      if (e.group == group && e.number == number && !e.args.empty() && e.args[0] == name) return true;
    return false;
  }

  TempDir dir;
  std::filesystem::path previous;
};

}  // namespace velto::test
