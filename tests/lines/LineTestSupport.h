// Fixture of the line tests: the geometric elements' fixture with the line classes in the factory.
#pragma once

#include "model/FlagString.h"
#include "model/Scalars.h"
#include "model/Values.h"
#include "model/Variables.h"
#include "elements/lines/Circles.h"
#include "elements/lines/Line.h"
#include "elements/lines/LineMakers.h"
#include "elements/lines/PolyLine.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <numbers>

namespace velto::test {

inline constexpr double kPi = std::numbers::pi;

// Sets the number of the value at position i of obj (a value given in the text).
inline void SetNumber(mvkPassport* obj, int i, double x) {
  auto* value = dynamic_cast<mvkScalar*>(obj->GetParam(i));
  ASSERT_NE(value, nullptr);
  value->SetNumber(x);
}

class LineTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    // The makers as they were (the fixture puts them back), then the line classes.
    for (const std::string& c : velto::lines::LineMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::lines::InstallLineMakers();
    savedExponent = mvkImage::GetSegmentExponent();
  }
  void TearDown() override {
    mvkImage::SetSegmentExponent(savedExponent);
    GeometryTest::TearDown();
  }

  mvkLine* L(const char* name) { return AsLine(Find(name)); }
  template <class T>
  T* As(const char* name) {
    return dynamic_cast<T*>(Find(name));
  }
  std::vector<vector3> Coords(mvkLine* line, int n = 0) {
    std::vector<vector3> out;
    line->GetCoordsWorld(n, out);
    return out;
  }
  void ClearDesk() { GetInfoDesk()->SetTop(0); }

  int savedExponent = 5;
};

}  // namespace velto::test
