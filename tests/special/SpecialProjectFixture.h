// Projects holding the special force elements, opened through a manager, fixed and run.
#pragma once

#include "elements/special/SpecialMakers.h"
#include "model/FactoryProducts.h"
#include "model/catalogue/Factory.h"
#include "tests/forces/ForceProjectFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace velto::test {

class SpecialProjectFixture : public ForceProjectFixture {
 protected:
  void SetUp() override {
    ForceProjectFixture::SetUp();
    velto::special::InstallSpecialMakers();
    for (const std::string& c : velto::special::SpecialMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    // The media's makers are installed once per program; each test takes them again.
    static const auto media = [] {
      velto::model::InstallFactoryProductMakers();
      std::vector<std::pair<std::string, decltype(velto::model::GetClassMaker(""))>> out;
      for (const char* c : {"MediumAeroBase", "MediumAeroXYZ", "MediumAeroRef"})
        out.emplace_back(c, velto::model::GetClassMaker(c));
      return out;
    }();
    for (const auto& [name, maker] : media) makers.Use(name, maker);
  }
};

}  // namespace velto::test
