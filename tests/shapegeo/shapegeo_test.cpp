#include "shapegeo/shapegeo.h"

#include <gtest/gtest.h>

TEST(ShapeGeoLibrary, ReportsTheGeometryKernelItWasBuiltWith) {
  // Debian's geometry kernel is 7.x.
  const int v = ShapeGeoKernelVersion();
  EXPECT_GE(v, 70000);
  EXPECT_LT(v, 80000);
}
