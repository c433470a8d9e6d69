// The test program's one application on the main thread (fonts and windows need it).
#include "platform/WinUser.h"

#include <gtest/gtest.h>

namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_plots";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void TearDown() override { platform::ShutdownApplication(); }
};
::testing::Environment* const g_ui = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
