#include "shapegeo/shapegeo.h"

#include <gtest/gtest.h>

TEST(ShapeGeoLibrary, ReportsTheGeometryKernelItWasBuiltWith) {
  // Debian's geometry kernel is 7.x.
  const int v = ShapeGeoKernelVersion();
  EXPECT_GE(v, 70000);
  EXPECT_LT(v, 80000);
}

TEST(ShapeGeoLibrary, SetsTheKernelsUnitsToSIWithMetres) {
  // The set-up is repeated at every start of the program and must always succeed.
  EXPECT_EQ(ShapeGeoSetUnitsSI(), 0);
  EXPECT_EQ(ShapeGeoSetUnitsSI(), 0);
  // One unit of length in the kernel's current units is one metre.
  EXPECT_DOUBLE_EQ(ShapeGeoCurrentToSI(1.0, "LENGTH"), 1.0);
  EXPECT_DOUBLE_EQ(ShapeGeoCurrentToSI(2.5, "LENGTH"), 2.5);
}
