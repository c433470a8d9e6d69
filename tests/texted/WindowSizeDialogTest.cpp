// The window-size chooser: coupling by the aspect ratio and the refusal of a field without a number.
#include "platform/WinControls.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "texted/WindowSizeDialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string FieldOf(HWND dialog, int id) {
  char buffer[32] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

TEST(WindowSizeChooser, CoupledFieldsFollowTheRatioAndOkReadsBoth) {
  velto::test::RunningProgram program;
  struct Case {
    WindowSizeRecord record;
    const char* width;    // typed into the width field, which then loses the focus
    const char* height;   // what the height field shows afterwards
    bool ok;              // whether OK closes the dialog
  };
  const Case cases[] = {
      {{800, 600, 800, 600}, "400", "300", true},  // coupled: 400 / (4/3)
      {{0, 0, 640, 480}, "400", "480", true},      // no ratio: the height stays
      {{0, -1, 640, 480}, "1024", "480", true},
      {{800, 600, 800, 600}, "4x0", "600", false},  // no number: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    WindowSizeRecord record = c.record;
    std::string shownHeight;
    bool closedByOk = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "CUSTOMWINSIZE") return;
      SetDlgItemText(dialog, 100, c.width);
      SendMessage(GetDlgItem(dialog, 100), WM_KILLFOCUS, 0, 0);
      shownHeight = FieldOf(dialog, 101);
      velto::test::PressControl(dialog, 200);
      closedByOk = !IsWindow(dialog) || !IsWindowVisible(dialog);
      if (!closedByOk) velto::test::PressControl(dialog, 201);
    });
    const bool confirmed = ChooseWindowSize(nullptr, &record);
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(shownHeight, c.height);
    EXPECT_EQ(confirmed, c.ok);
    if (c.ok) {
      EXPECT_EQ(record.first, std::stoi(c.width));
      EXPECT_EQ(record.second, std::stoi(c.height));
    } else {
      EXPECT_EQ(record.first, c.record.first);
    }
  }
}

}  // namespace
