// Fixture of the body, solid and mass tests: the geometric elements' fixture (catalogue, units, the
// program's object classes, a project read from the text form) and helpers that compare mass records.
#pragma once

#include "elements/bodies/Body.h"
#include "elements/bodies/MassInertia.h"
#include "elements/bodies/Solids.h"
#include "model/Values.h"
#include "tests/geometry/GeometryTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velto::test {

inline constexpr double kPi = 3.141592653589793;

inline matrix Rz(double a) {
  return matrix::FromRows(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
}

// Sets the number of the value at position i of obj (a value given in the text).
inline void SetNumber(mvkPassport* obj, int i, double x) {
  auto* value = dynamic_cast<mvkScalar*>(obj->GetParam(i));
  ASSERT_NE(value, nullptr);
  value->SetNumber(x);
}

// Every entry of two records within rel·scale, scale being the largest magnitude of the expected
// record's mass, centre and tensor entries (at least 1).
inline void ExpectMIC(const MIC& got, const MIC& want, double rel, const std::string& what = {}) {
  double scale = std::max(1.0, std::fabs(want.mass));
  for (int i = 0; i < 3; ++i) {
    scale = std::max(scale, std::fabs(want.centre[i]));
    for (int j = 0; j < 3; ++j) scale = std::max(scale, std::fabs(want.tensor(i, j)));
  }
  const double tol = rel * scale;
  EXPECT_NEAR(got.mass, want.mass, tol) << what << " mass";
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.centre[i], want.centre[i], tol) << what << " centre " << i;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.tensor(i, j), want.tensor(i, j), tol) << what << " (" << i << "," << j << ")";
}

class BodyTest : public GeometryTest {
 protected:
  bodyClassic* B(const char* name) { return dynamic_cast<bodyClassic*>(Find(name)); }
  mvkSolid* S(const char* name) { return AsSolid(Find(name)); }
  MICmvk* M(const char* name) { return dynamic_cast<MICmvk*>(Find(name)); }
};

}  // namespace velto::test
