// A dialog field's whole text read as a number, written without a locale.
#include "desk/NumberFields.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberFields, TheWholeTextMustBeOneFiniteNumber) {
  struct Case {
    const char* text;
    bool reads;
    double value;
  };
  const Case cases[] = {
      {"1.5", true, 1.5},          {"  -0.25\t", true, -0.25}, {"+3", true, 3.0},   {"2e-3", true, 0.002},
      {"1E2 ", true, 100.0},       {"", false, 0},             {"   ", false, 0},   {"abc", false, 0},
      {"1.5x", false, 0},          {"1,5", false, 0},          {"1 5", false, 0},   {"+-1", false, 0},
      {"++1", false, 0},           {"+ 1", false, 0},          {"1e400", false, 0}, {"inf", false, 0},
      {"nan", false, 0},           {"-", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -7;
    EXPECT_EQ(velto::ReadNumberText(c.text, &v), c.reads);
    EXPECT_EQ(v, c.reads ? c.value : -7) << "a refused text leaves the value alone";
  }
  double v = -7;
  EXPECT_FALSE(velto::ReadNumberText(nullptr, &v));
}

}  // namespace
