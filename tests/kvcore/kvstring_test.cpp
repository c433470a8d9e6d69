#include "kvcore/kvstring.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

struct SplitCase {
  const char* text;
  char c;
  const char* left;
  const char* right;
  const char* rightSplit;
};

TEST(KvString, PartsAroundACharacter) {
  const SplitCase cases[] = {
      {"body.joint.point", '.', "body", "joint.point", "body.joint"},
      {"abc", '.', "", "", ""},  // absent: empty results
      {".x", '.', "", "x", ""},
      {"x.", '.', "x", "", "x"},
      {"a@@1", '@', "a", "@1", "a@"},
      {"", '@', "", "", ""},
  };
  for (const auto& c : cases) {
    kvstring s(c.text);
    EXPECT_EQ(s.LeftPart(c.c), c.left) << c.text;
    EXPECT_EQ(s.RightPart(c.c), c.right) << c.text;
    EXPECT_EQ(s.RightSplit(c.c), c.rightSplit) << c.text;
  }
  EXPECT_EQ(kvstring("abc").Find('b'), 2);
  EXPECT_EQ(kvstring("abc").Find('z'), 0);
}

TEST(KvString, CaseChangeFollowsTheCodePageWhateverTheLocale) {
  // The process locale must not matter: try with a locale whose tables differ from code page 1251.
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = before ? before : "C";
  std::setlocale(LC_CTYPE, "C.UTF-8");

  const kvstring lowerA("\xE0"), upperA("\xC0");        // а, А
  const kvstring lowerYo("\xB8"), upperYo("\xA8");      // ё, Ё
  EXPECT_EQ(lowerA.ToUpper(), upperA);
  EXPECT_EQ(upperA.ToLower(), lowerA);
  EXPECT_EQ(lowerYo.ToUpper(), upperYo);
  EXPECT_EQ(upperYo.ToLower(), lowerYo);
  EXPECT_EQ("Привет, World ёж"_kv.ToUpper(), "ПРИВЕТ, WORLD ЁЖ"_kv);
  EXPECT_EQ("ЯЩИК і Ї"_kv.ToLower(), "ящик і ї"_kv);
  // Non-letters stay.
  EXPECT_EQ(kvstring("1+2=3 \xB9").ToUpper(), kvstring("1+2=3 \xB9"));

  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(KvString, Utf8RoundTripOfEveryCharacterOfTheCodePage) {
  std::string all;
  for (int c = 1; c < 256; ++c)
    if (c != 0x98) all += static_cast<char>(c);
  const kvstring s{std::string(all)};
  EXPECT_EQ(kvstring::FromUtf8(s.ToUtf8()), s);
  EXPECT_EQ("Ё"_kv.str(), "\xA8");
  EXPECT_EQ(kvstring("\xC0\xE1").ToUtf8(), "Аб");
  // Characters the code page lacks, and broken UTF-8, become '?'.
  EXPECT_EQ(kvstring::FromUtf8("a\xE4\xB8\xAD" "b"), "a?b");
  EXPECT_EQ(kvstring::FromUtf8("a\xC3"), "a?");
}

TEST(KvString, NumberTexts) {
  struct Case {
    const char* text;
    int ok;
    double value;
  } cases[] = {
      {"2.5", 1, 2.5}, {" -3e2 ", 1, -300}, {"+7", 1, 7}, {"abc", 0, 0},   {"2.5x", 0, 0},
      {"", 0, 0},      {"1,5", 0, 0},       {"+-1", 0, 0}, {".5", 1, 0.5}, {"1e400", 1, HUGE_VAL},
  };
  for (const auto& c : cases) {
    double v = -42;
    EXPECT_EQ(kvstring(c.text).Str_num(&v), c.ok) << c.text;
    if (c.ok == 1) EXPECT_EQ(v, c.value) << c.text;
    else EXPECT_EQ(v, -42) << c.text;
  }
  // Decimal text of a double reads back to the same value.
  for (double d : {0.1, -1.0 / 3.0, 1e-300, 6.02214076e23, 0.0}) {
    kvstring t;
    t = d;
    double back = 1;
    ASSERT_EQ(t.Str_num(&back), 1) << t.c_str();
    EXPECT_EQ(back, d);
  }
  EXPECT_EQ(kvstring(-12).str(), "-12");
}

TEST(KvString, OrderIsByUnsignedBytes) {
  EXPECT_LT(kvstring("abc"), kvstring("abd"));
  EXPECT_LT(kvstring("ab"), kvstring("abc"));
  EXPECT_LT(kvstring("z"), "а"_kv);  // Cyrillic after Latin
  EXPECT_LT("а"_kv, "я"_kv);
  EXPECT_NE(kvstring("A"), kvstring("a"));
  EXPECT_EQ(kvstring("x") + "y" + kvstring("z"), "xyz");
  const kvstring abc("abc");
  EXPECT_EQ(abc[5], '\0');
}

}  // namespace
