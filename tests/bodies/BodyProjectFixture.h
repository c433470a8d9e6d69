// The manager fixture with the program's geometric-element and body classes installed, for tests that
// open projects holding bodies. The frame access the geometry installs is put back when the test ends.
#pragma once

#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"
#include "tests/files/ManagerTestFixture.h"

#include <string>

namespace velto::test {

class BodyProjectFixture : public ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    savedFrames = velto::model::GetFrameAccess();
    velto::model::InstallGeometryMakers();
    velto::model::InstallBodyMakers();
    for (const std::string& c : velto::model::GeometryMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    for (const std::string& c : velto::model::BodyMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
  }
  void TearDown() override {
    ManagerTestFixture::TearDown();
    velto::model::GetFrameAccess() = savedFrames;
  }

  // Writes the text as model.vlr and opens it in a new manager (current afterwards).
  manager* OpenText(const std::string& text) {
    WriteFile(dir / "model.vlr", text);
    return Open("model.vlr");
  }

  velto::model::FrameAccess savedFrames;
};

}  // namespace velto::test
