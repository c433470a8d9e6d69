// The two number formats built from a field width and a precision.
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

TEST(NumberFormat, FixedAndExponentTexts) {
  char out[64];
  FormatFixedSpec(10, 3, 2.5, out);
  EXPECT_STREQ(out, "     2.500");
  FormatFloatSpec(19, 11, 1000.0, out);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%19.11e", 1000.0);
  EXPECT_STREQ(out, expected);
  EXPECT_STREQ(out, "  1.00000000000e+03");
  FormatFixedSpec(0, 0, -0.4, out);
  EXPECT_STREQ(out, "-0");
  EXPECT_EQ(FormatFixedSpec(8, 2, 3.14159), "    3.14");
  EXPECT_EQ(FormatFloatSpec(1, 2, 12345.0), "1.23e+04");
}

TEST(NumberFormat, NeverWritesPastTheBuffer) {
  // A wide field into a small buffer is cut and terminated; the bytes after it stay untouched.
  char out[16];
  std::memset(out, 'Z', sizeof out);
  FormatFixedSpec(200, 3, 1.0, out, 8);
  EXPECT_EQ(std::strlen(out), 7u);
  EXPECT_EQ(out[8], 'Z');
  // The largest 16-bit width and precision are accepted.
  const kvstring wide = FormatFixedSpec(32767, 2, 1.5);
  EXPECT_EQ(wide.Length(), 32767);
  EXPECT_EQ(wide.Right(4), "1.50");
  const kvstring precise = FormatFloatSpec(0, 32767, 1.0);
  EXPECT_EQ(precise.Length(), 32767 + 6);  // "1." + digits + "e+00"
}

}  // namespace
