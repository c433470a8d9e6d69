// The text editor's settings and the line width of the generated text.
#include "files/TextForm.h"
#include "platform/WinControls.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

namespace {

TEST(NotepadSettings, LineWidthIsStoredByOkOnlyAndNeverBelowTwenty) {
  velto::test::TextedProject project;
  kvNotepad::OpenProjectText();
  HWND editor = kvNotepad::GetWindow();
  ASSERT_NE(editor, nullptr);
  struct Case {
    const char* typed;
    int button;  // IDOK or IDCANCEL
    int stored;  // the width afterwards
  };
  const Case cases[] = {{"80", IDOK, 80}, {"5", IDOK, 80}, {"", IDOK, 80}, {"abc", IDOK, 80}, {"200", IDCANCEL, 80},
                        {"120", IDOK, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    bool stillOpen = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "LINEWIDTH") return;
      SetDlgItemText(dialog, 1000, c.typed);
      velto::test::PressControl(dialog, c.button);
      stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
      // A refused width leaves the dialog open: it is closed without storing.
      if (stillOpen) velto::test::PressControl(dialog, IDCANCEL);
    });
    // The editor is a window of its own, whose caption and window menu the window manager draws: the item
    // the editor puts into its system menu is not shown there, so its command is sent as the item sends it.
    SendMessage(editor, WM_SYSCOMMAND, 888, 0);
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(GetEditorLineWidth(), c.stored);
  }
}

TEST(NotepadSettings, SettingsRoundTripAndMissingOnesTakeTheDefaults) {
  velto::test::TextedProject project;
  velto::test::ResetSettings();
  LoadTextEditorSettings();
  EXPECT_EQ(GetTextEditorFontHeight(), -11);
  EXPECT_EQ(GetEditorLineWidth(), 120);
  SetEditorLineWidth(90);
  SaveTextEditorSettings();
  SetEditorLineWidth(120);
  LoadTextEditorSettings();
  EXPECT_EQ(GetEditorLineWidth(), 90);
  SetEditorLineWidth(120);
  SaveTextEditorSettings();
}

}  // namespace
