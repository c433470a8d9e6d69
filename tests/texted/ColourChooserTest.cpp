// The simple colour chooser on the screen: its swatches and sample show the palette's colours (pixels
// read back from the display), a click on a swatch makes its index the one chosen, and Cancel gives -1.
#include "kit/ColorChoice.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void LetItPaint() {
  for (int i = 0; i < 10; ++i) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The colour shown at (x, y) of a control (negative: from the right or bottom edge), as 0xRRGGBB.
unsigned ShownAt(HWND dialog, int id, int x, int y) {
  const auto rows = velto::test::ShownPixels(GetDlgItem(dialog, id));
  if (rows.empty() || rows[0].empty()) return 0xFFFFFFFFu;
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  return rows[static_cast<std::size_t>(y < 0 ? h + y : y)][static_cast<std::size_t>(x < 0 ? w + x : x)] & 0xFFFFFFu;
}

unsigned Palette(int index) {
  const COLORREF c = static_cast<COLORREF>(CustomColor().GetColor(index));
  return (static_cast<unsigned>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST(SimpleColourChooser, OkGivesTheIndexShownAndCancelMinusOne) {
  velto::test::RunningProgram program;
  struct Case {
    int initial;
    int clicked;  // the swatch's index, or -1
    int button;   // 506 OK, 507 Cancel, or the dialog's own IDOK / IDCANCEL
    int expected;
  };
  const Case cases[] = {{37, -1, 506, 37}, {37, 12, 506, 12}, {5, 99, IDOK, 99}, {5, 12, 507, -1}, {0, -1, IDCANCEL, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.initial) + " " + std::to_string(c.clicked) + " " + std::to_string(c.button));
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "mvkChooseColorSimple") return;
      if (c.clicked >= 0) velto::test::PressControl(dialog, 101 + c.clicked);
      if (c.button == 506 || c.button == 507)
        velto::test::PressControl(dialog, c.button);
      else if (c.button == IDCANCEL)
        velto::test::TypeInDialog(dialog, Qt::Key_Escape);
      else  // Enter would press the swatch that the click left with the focus: the dialog's IDOK is sent
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
    });
    EXPECT_EQ(ChooseColorIndex(nullptr, c.initial), c.expected);
    platform::SetModalDialogHook(nullptr);
  }
}

TEST(SimpleColourChooser, SwatchesAndTheSampleShowThePaletteColours) {
  velto::test::RunningProgram program;
  struct Seen {
    unsigned swatch0 = 0, swatch45 = 0, swatch99 = 0, sampleBefore = 0, sampleAfter = 0, clickedCorner = 0, otherCorner = 0;
    bool focused = false;
  } seen;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) != "mvkChooseColorSimple") return;
    LetItPaint();
    seen.swatch0 = ShownAt(dialog, 101, 11, 11);
    seen.swatch45 = ShownAt(dialog, 146, 11, 11);
    seen.swatch99 = ShownAt(dialog, 200, 11, 11);
    seen.sampleBefore = ShownAt(dialog, 300, 46, 15);
    velto::test::PressControl(dialog, 146);
    LetItPaint();
    seen.sampleAfter = ShownAt(dialog, 300, 46, 15);
    seen.focused = platform::internal::WidgetOf(GetDlgItem(dialog, 146))->hasFocus();
    seen.clickedCorner = ShownAt(dialog, 146, 1, 1);
    seen.otherCorner = ShownAt(dialog, 147, 1, 1);
    if (const char* screens = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(dialog, std::string(screens) + "/colour-chooser.png");
    velto::test::PressControl(dialog, 507);
  });
  EXPECT_EQ(ChooseColorIndex(nullptr, 7), -1);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(seen.swatch0, Palette(0));
  EXPECT_EQ(seen.swatch45, Palette(45));
  EXPECT_EQ(seen.swatch99, Palette(99));
  EXPECT_EQ(seen.sampleBefore, Palette(7)) << "the sample shows the initial index";
  EXPECT_EQ(seen.sampleAfter, Palette(45)) << "and then the swatch clicked";
  // The swatch holding the focus has a black border; the others are their colour to the edge.
  if (seen.focused) {
    EXPECT_EQ(seen.clickedCorner, 0u);
  }
  EXPECT_EQ(seen.otherCorner, Palette(46));
}

}  // namespace
