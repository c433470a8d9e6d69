// The frame's placement across starts: the stored rectangle is the frame's outer one, and a start, a
// close and another start keep it, also when a window manager puts its decoration around the frame
// (the suite's CTest entry under a window manager runs this case on a virtual display).
#include "platform/WinUser.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using velto::test::BoxRecorder;
using velto::test::RunningProgram;

struct Placement {
  DWORD left = 0, top = 0, width = 0, height = 0, max = 0;
};

Placement StoredPlacement() {
  Placement p;
  velto::SettingsKey key;
  EXPECT_TRUE(key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Frame"));
  key.ReadDword("left", &p.left);
  key.ReadDword("top", &p.top);
  key.ReadDword("width", &p.width);
  key.ReadDword("height", &p.height);
  key.ReadDword("max", &p.max);
  return p;
}

bool Decorated(HWND frame) {
  RECT outer{}, client{};
  GetWindowRect(frame, &outer);
  GetClientRect(frame, &client);
  return outer.right - outer.left > client.right || outer.bottom - outer.top > client.bottom;
}

// Shows the frame as a user starts the program and lets a window manager, when there is one, decorate
// it and settle; returns the frame's outer rectangle.
RECT StartShown(bool expectManager) {
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  using Clock = std::chrono::steady_clock;
  auto since = Clock::now();
  const auto waited = [&since] { return Clock::now() - since; };
  bool decorated = false;
  while (expectManager && waited() < std::chrono::seconds(5)) {
    velto::test::PumpMessages();
    if (!decorated && Decorated(frame)) {
      decorated = true;
      since = Clock::now();  // settle: the manager's own moves come right after
    }
    if (decorated && waited() > std::chrono::milliseconds(300)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  velto::test::PumpMessages();
  if (expectManager) {
    EXPECT_TRUE(Decorated(frame)) << "the window manager never decorated the frame";
  }
  RECT r{};
  GetWindowRect(frame, &r);
  return r;
}

TEST(FramePlacement, StartCloseStartKeepsTheOuterRectangle) {
  velto::test::EnsureApplication();
  const char* manager = std::getenv("VELTO_WINDOW_MANAGER");
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const bool expectManager = manager && *manager && qpa && std::strcmp(qpa, "xcb") == 0;
  BoxRecorder boxes;
  velto::test::WriteSettings("");
  {
    velto::SettingsKey key;
    ASSERT_TRUE(key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Frame"));
    key.WriteDword("max", 0);
    key.WriteDword("left", 120);
    key.WriteDword("top", 90);
    key.WriteDword("width", 700);
    key.WriteDword("height", 520);
  }
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    {
      RunningProgram program;
      const RECT r = StartShown(expectManager);
      EXPECT_EQ(r.right - r.left, 700);
      EXPECT_EQ(r.bottom - r.top, 520);
      EXPECT_EQ(r.left, 120);
      EXPECT_EQ(r.top, 90);
    }
    const Placement stored = StoredPlacement();
    EXPECT_EQ(stored.max, 0u);
    EXPECT_EQ(stored.width, 700u);
    EXPECT_EQ(stored.height, 520u);
    EXPECT_EQ(stored.left, 120u);
    EXPECT_EQ(stored.top, 90u);
  }
}

}  // namespace
