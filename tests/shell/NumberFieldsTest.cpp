// A dialog field's whole text read as a number, written without a locale, alone or with a bracketed unit.
#include "desk/NumberFields.h"

#include "desk/InfoDesk.h"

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

TEST(NumberFields, ANumberMayCarryOneBracketedUnitAfterIt) {
  // The unit comes back without its brackets and blanks; null: no unit written.
  struct Case {
    const char* text;
    bool reads;
    double value;
    const char* unit;
  };
  const Case cases[] = {
      {"0.5", true, 0.5, nullptr},    {"2 [ms]", true, 2.0, "ms"},    {" -1e-3[ s ] ", true, -0.001, "s"},
      {"+4\t[mm]", true, 4.0, "mm"},  {"3 []", true, 3.0, ""},        {"7 [ N m ]", true, 7.0, "N m"},
      {"1.5 mm", false, 0, ""},       {"[ms]", false, 0, ""},         {"2 [ms", false, 0, ""},
      {"2 ms]", false, 0, ""},        {"2 [", false, 0, ""},          {"2 [ms] 3", false, 0, ""},
      {"2e [s]", false, 0, ""},       {"1e400 [s]", false, 0, ""},    {"nan [s]", false, 0, ""},
      {"", false, 0, ""},             {"+-2 [s]", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -7;
    std::optional<std::string> unit = "untouched";
    EXPECT_EQ(velto::ReadNumberWithUnitText(c.text, &v, &unit), c.reads);
    EXPECT_EQ(v, c.reads ? c.value : -7);
    if (!c.reads)
      EXPECT_EQ(unit, "untouched");
    else if (c.unit)
      EXPECT_EQ(unit, c.unit);
    else
      EXPECT_FALSE(unit.has_value());
  }
  // A refusal naming a desk message queues it; without one the desk is left alone.
  InfoDesk* desk = GetInfoDesk();
  ASSERT_NE(desk, nullptr);
  const int before = desk->GetCount();
  double v = 0;
  EXPECT_FALSE(velto::ReadNumberWithUnitText("1.5 mm", &v, nullptr));
  EXPECT_EQ(desk->GetCount(), before);
  EXPECT_FALSE(velto::ReadNumberWithUnitText("1.5 mm", &v, nullptr, {5300, 54}));
  EXPECT_EQ(desk->GetCount(), before + 1);
  EXPECT_TRUE(velto::ReadNumberWithUnitText("1.5 [mm]", &v, nullptr, {5300, 54}));
  EXPECT_EQ(desk->GetCount(), before + 1);
  desk->SetTop(before);
}

}  // namespace
