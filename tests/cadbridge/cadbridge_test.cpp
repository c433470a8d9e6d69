#include "cadbridge/cadbridge.h"

#include <gtest/gtest.h>

TEST(CadBridgeLibrary, ReportsTheGeometryKernelItWasBuiltWith) {
  const int v = CadBridgeKernelVersion();
  EXPECT_GE(v, 70000);
  EXPECT_LT(v, 80000);
}
