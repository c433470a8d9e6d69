// Projects holding the special force elements, opened through a manager, fixed and run.
#pragma once

#include "elements/special/SpecialMakers.h"
#include "model/FactoryProducts.h"
#include "model/catalogue/Factory.h"
#include "tests/forces/ForceProjectFixture.h"

#include <string>

namespace velto::test {

class SpecialProjectFixture : public ForceProjectFixture {
 protected:
  void SetUp() override {
    ForceProjectFixture::SetUp();
    velto::special::InstallSpecialMakers();
    for (const std::string& c : velto::special::SpecialMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    // The uniform medium's maker is installed once per program; each test takes it again.
    static const auto medium = [] {
      velto::model::InstallFactoryProductMakers();
      return velto::model::GetClassMaker("MediumAeroBase");
    }();
    makers.Use("MediumAeroBase", medium);
  }
};

}  // namespace velto::test
