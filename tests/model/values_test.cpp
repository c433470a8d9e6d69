// Value objects: taking a parameter's dimension, texts, building after a read, and the image record.
#include "model/KernelLink.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "model/Values.h"
#include "desk/InfoDesk.h"
#include "tests/model/CatalogueTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velto::test::DeskEntry;
using velto::test::DeskMessages;

namespace {

class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUnitSystems();
    InitUnitSystems();
    GetInfoDesk()->SetTop(0);
  }
  void TearDown() override {
    ClearUnitSystems();
    GetInfoDesk()->SetTop(0);
    velto::kernel_link::SetResearchProbe({});
  }
  const saUnits length{1, 0, 1, 0, 0, 0, 0, 1};
  const saUnits time{1, 0, 0, 1, 0, 0, 0, 3};
  velto::test::QuietErrors quiet;
};

TEST_F(ValueTest, TakesTheDimensionOfItsParameter) {
  SetCurrentUnit(1, "mm");
  mvkValue v;
  EXPECT_TRUE(v.IsIndirect());
  v.SetRawValue(2.5);
  v.SetText("2.5");
  ASSERT_TRUE(v.ChangeUnits(length));
  double x = 0;
  ASSERT_TRUE(v.GetCachedValue(&x));
  EXPECT_DOUBLE_EQ(x, 0.0025);
  EXPECT_EQ(v.GetText(), "2.5 [ mm ]");
  EXPECT_FALSE(v.ChangeUnits(time));
  EXPECT_TRUE(v.ChangeUnits(saUnits("km")));  // same dimension: accepted, nothing changes
  EXPECT_DOUBLE_EQ(v.GetValueField(), 0.0025);
}

TEST_F(ValueTest, ExplicitlyDimensionlessTextRefusesADimension) {
  mvkValue v;
  v.SetRawValue(3);
  v.SetText("3 [ ]");
  EXPECT_FALSE(v.ChangeUnits(length));
  EXPECT_TRUE(v.ChangeUnits(saUnits()));
  EXPECT_EQ(v.GetText(), "3 ");
}

TEST_F(ValueTest, TextWithoutDefinition) {
  SetCurrentUnit(1, "mm");
  mvkValue v;
  v.SetUnits(length);
  v.SetRawValue(1.0);
  EXPECT_EQ(v.GetText(), FormatFloatSpec(19, 11, 1000.0) + "  [ mm ]");
  mvkValue plain;
  plain.SetRawValue(4.0);
  EXPECT_EQ(plain.GetText(), FormatFloatSpec(19, 11, 4.0));
}

TEST_F(ValueTest, BuildMakesSIAndRefusesNonFiniteValues) {
  mvkValue km;
  km.SetUnits(saUnits("km"));
  km.SetRawValue(2.0);
  ASSERT_TRUE(km.Build());
  EXPECT_EQ(km.GetValueField(), 2000.0);
  EXPECT_EQ(km.GetStepValue(), 2000.0);

  // A subnormal magnitude is kept as it was read.
  mvkValue tiny;
  tiny.SetRawValue(1e-320);
  ASSERT_TRUE(tiny.Build());
  EXPECT_EQ(tiny.GetValueField(), 1e-320);

  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    GetInfoDesk()->SetTop(0);
    mvkValue v;
    v.SetRawValue(bad);
    EXPECT_FALSE(v.Build());
    ASSERT_EQ(DeskMessages().size(), 1u);
    EXPECT_EQ(DeskMessages()[0].group, 2000);
    EXPECT_EQ(DeskMessages()[0].number, 46);
  }
}

TEST_F(ValueTest, IgnoresTheCacheAndStudies) {
  mvkValue v;
  v.SetRawValue(5.0);
  v.SetStudyValue(9.0);
  for (bool research : {false, true}) {
    velto::kernel_link::SetResearchProbe([research] { return research; });
    double x = 0;
    ASSERT_TRUE(v.GetCachedValue(&x));
    EXPECT_EQ(x, 5.0);
  }
}

TEST_F(ValueTest, RecordRoundTripsByteForByte) {
  mvkValue v;
  v.SetObjectNumber(12);
  v.SetRawValue(0.25);
  v.SetText("250 [ mm ]");
  v.SetUnits(saUnits("mm"));
  std::vector<unsigned char> bytes;
  v.AppendRecord(bytes);
  ASSERT_EQ(bytes.size(), 4u + 8u + 11u + 40u);
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(bytes[22], 0);  // the text's NUL
  mvkValue back;
  std::size_t used = 0;
  ASSERT_TRUE(back.ReadRecord(bytes.data(), bytes.size(), &used));
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(back.GetNumber(), 12);
  EXPECT_EQ(back.GetUnits()->unitIndex, 2);
  std::vector<unsigned char> again;
  back.AppendRecord(again);
  EXPECT_EQ(again, bytes);

  // Cut short, or with a damaged units record: refused with a message.
  EXPECT_FALSE(back.ReadRecord(bytes.data(), bytes.size() - 1, &used));
  std::vector<unsigned char> damaged = bytes;
  damaged[12 + 11 + 32] = 40;  // kind 40
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(back.ReadRecord(damaged.data(), damaged.size(), &used));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5300, 80, {"kind", "40"}}}));
  EXPECT_FALSE(back.ReadRecord(bytes.data(), 15, &used));  // no NUL after the text
}

}  // namespace
