// The default object colours and the fixed palette of 100 colours.
#include "model/geometry/GeomPrimitives.h"

#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using velto::test::ProgError;

TEST(ObjectColorsTable, ColoursOfTypeCodes) {
  const ObjectColors colors;
  struct Case {
    int code;
    std::uint32_t color;
  };
  // Codes without a word, outside 1..125 or 102 (an assembly) take the palette's grey.
  for (const Case& c : {Case{111, 0x676767}, Case{109, 0x96969E}, Case{110, 0xFFA4A4}, Case{108, 0xFF8080},
                        Case{106, 0x84C62B}, Case{112, 0xFFFFFF}, Case{114, 0xFF00FF}, Case{113, 0xA00000},
                        Case{1, 0x000040}, Case{107, 0x800000}, Case{105, 0x9FCCAD}, Case{125, 0xFF0000},
                        Case{0, 0x7F7F7F}, Case{126, 0x7F7F7F}, Case{102, 0x7F7F7F}, Case{-1, 0x7F7F7F},
                        Case{2, 0x7F7F7F}}) {
    EXPECT_EQ(colors.GetColor(c.code), c.color) << c.code;
  }
  EXPECT_EQ(colors.Highlight(), 0x0000FFu) << "the highlight colour is red";
  EXPECT_EQ(colors.words[7], 0xC080FFu) << "the word without a code";

  ObjectColors changed;
  changed.SetColor(113, 0x123456);
  changed.SetColor(102, 0x654321);  // no word: ignored
  EXPECT_EQ(changed.GetColor(113), 0x123456u);
  EXPECT_EQ(changed.GetColor(102), 0x7F7F7Fu);
  for (int i = 0; i < ObjectColors::kWords; ++i) {
    if (i != 8) {
      EXPECT_EQ(changed.words[i], colors.words[i]) << "word " << i;
    }
  }
}

TEST(ObjectColorsTable, ObjectSlots) {
  ObjectColors colors;
  struct Case {
    int code;
    int word;
  };
  for (const Case& c : {Case{4, 16}, Case{105, 31}, Case{106, 23}, Case{108, 22}, Case{109, 18}, Case{110, 20},
                        Case{111, 14}, Case{112, 24}, Case{113, 26}, Case{114, 25}, Case{135, 32}, Case{201, 28},
                        Case{202, 29}, Case{203, 27}, Case{205, 30}}) {
    ASSERT_EQ(colors.GetSlot(c.code), &colors.words[c.word]) << c.code;
    EXPECT_EQ(*colors.GetSlot(c.code), 0u) << "null at first";
  }
  for (int code : {7, 1, 102, 107, 125, 204, 0}) EXPECT_EQ(colors.GetSlot(code), nullptr) << code;
}

// The palette typed row by row, as a text.
const char* const kPaletteRows[] = {
    "FFFFFF E5E5E5 CCCCCC B2B2B2 999999 7F7F7F 666666 4C4C4C 333333 000000",
    "CCCCFF 9999FF 7F7FFF 6666FF 6600FF 0000FF 004CCC 0000C0 000099 00007F",
    "99CCFF 6699FF 3399FF 0066FF 3366CC 6633CC 336699 663399 33337F 001B66",
    "CCFFFF 99FFFF 66FFFF 00FFFF 00CCFF 33CCCC 3399CC 339999 336666 003333",
    "CCFFCC 66FFCC 99FF99 00FF99 00FF00 66CC33 00CC33 339900 336600 333300",
    "99CC99 33CC99 669966 339966 669933 CCFF66 CCCC99 99CC33 999966 666633",
    "FFFF99 FFFF00 FFCC00 FF9966 FF6666 FFCCCC FF9999 FF0099 993366 660033",
    "FF7F7F CC6666 FF3366 FF0000 CC0066 996633 FF0033 CC0033 990000 660000",
    "FF99FF CC99FF 9966FF CC00FF 9933FF 9966CC 9933CC 990099 660066 330033",
    "CC99CC FF99CC FF66CC CC66CC FF33CC 996699 CC6699 CC0099 990066 660033",
};

TEST(CustomColorPalette, EveryEntryAndThePrintingFilter) {
  std::vector<std::uint32_t> typed;
  for (const char* row : kPaletteRows) {
    std::istringstream in(row);
    std::string word;
    while (in >> word) typed.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
  }
  ASSERT_EQ(typed.size(), 100u);
  const CustomColor screen;
  CustomColor paper;
  paper.printing = true;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(screen.GetColor(i), typed[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(paper.GetColor(i), typed[static_cast<std::size_t>(i)] == 0xFFFFFF ? 0u : typed[static_cast<std::size_t>(i)]) << i;
  }
  EXPECT_EQ(screen.GetColor(15), 0x0000FFu) << "row 1, column 5 is red";
  EXPECT_EQ(paper.GetColor(0), 0u);
  EXPECT_EQ(paper.GetColor(9), 0u);
  EXPECT_EQ(paper.Filter(0xFFFFFE), 0xFFFFFEu);
  EXPECT_EQ(paper.Filter(0xFFFFFF), 0u);
  EXPECT_EQ(screen.Filter(0xFFFFFF), 0xFFFFFFu);
  for (int bad : {100, -1, 1000})
    EXPECT_EQ(ProgError([&] { screen.GetColor(bad); }), "CustomColor::некорректное значение индекса цвета") << bad;
}

TEST(CustomColorPalette, ColourAsAVector) {
  const vector3 v = ColorToVector(0x0000FF);
  EXPECT_EQ(v.x, 255.0);
  EXPECT_EQ(v.y, 0.0);
  EXPECT_EQ(v.z, 0.0);
  const vector3 w = ColorToVector(0x804020);
  EXPECT_EQ(w.x, 32.0);
  EXPECT_EQ(w.y, 64.0);
  EXPECT_EQ(w.z, 128.0);
}

}  // namespace
