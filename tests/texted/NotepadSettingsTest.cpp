// The text editor's settings and the line width of the generated text.
#include "files/TextForm.h"
#include "platform/WinControls.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"
#include "desk/WindowShell.h"
#include "platform/WinFontDialog.h"
#include "platform/internal/QtBridge.h"

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <cstring>
#include <string>

namespace {

// The editor's own items of its window menu, brought up with Alt+Space (the window manager draws the
// caption), need a display.
HWND NsOpenedEditor() {
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  return kvNotepad::GetWindow();
}

TEST(NotepadSettings, LineWidthIsStoredByOkOnlyAndNeverBelowTwenty) {
  velto::test::TextedProject project;
  if (platform::IsHeadless()) GTEST_SKIP() << "the window menu needs a display";
  HWND editor = NsOpenedEditor();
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
    EXPECT_TRUE(velto::test::ChooseFromWindowMenu(editor, 888)) << "Line width in the window menu";
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(GetLineWidth(), c.stored);
  }
}

// The system menu's font item (777, above the line width's) opens the font dialog on the editor's font
// with the frame disabled; the face, weight and point size chosen become the editor's font (its height
// in points, whatever the screen's resolution), shown by the text and kept in the settings; a cancelled
// dialog changes nothing.
TEST(NotepadSettings, TheFontItemChangesTheEditorsFontInPoints) {
  velto::test::TextedProject project;
  velto::test::ResetSettings();
  LoadTextEditorSettings();
  if (platform::IsHeadless()) GTEST_SKIP() << "the window menu needs a display";
  HWND editor = NsOpenedEditor();
  ASSERT_NE(editor, nullptr);
  HMENU system = GetSystemMenu(editor, FALSE);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(GetMenuItemID(system, 0), 777u);
  EXPECT_EQ(GetMenuItemID(system, 1), 888u);
  auto* text = platform::internal::WidgetOf(kvNotepad::GetControl());
  ASSERT_NE(text, nullptr);
  ApplyTextEditorFont(nullptr);
  EXPECT_DOUBLE_EQ(text->font().pointSizeF(), 11.0);

  struct Case {
    bool choose;
    int tenths;
    LONG weight;
    int height;  // the record's height afterwards
  } cases[] = {{false, 200, 700, -11}, {true, 140, 700, -14}, {true, 95, 400, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    bool frameDisabled = false;
    LONG heightOffered = 0;
    DWORD flags = 0;
    platform::SetFontDialogHook([&](CHOOSEFONT* request) {
      frameDisabled = kvShell && !IsWindowEnabled(kvShell->GetFrame());
      flags = request->Flags;
      heightOffered = request->lpLogFont->lfHeight;
      if (!c.choose) return false;
      std::strcpy(request->lpLogFont->lfFaceName, "DejaVu Serif");
      request->lpLogFont->lfWeight = c.weight;
      request->lpLogFont->lfHeight = -MulDiv(c.tenths, 96, 720);
      request->iPointSize = c.tenths;
      return true;
    });
    EXPECT_TRUE(velto::test::ChooseFromWindowMenu(editor, 777)) << "Font in the window menu";
    platform::SetFontDialogHook(nullptr);
    EXPECT_TRUE(frameDisabled);
    EXPECT_TRUE(kvShell && IsWindowEnabled(kvShell->GetFrame()));
    EXPECT_EQ(flags, static_cast<DWORD>(CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_SCRIPTSONLY));
    EXPECT_LT(heightOffered, 0);
    EXPECT_EQ(TextEditorFont().lfHeight, c.height);
    EXPECT_EQ(GetTextEditorFontHeight(), c.height);
    EXPECT_DOUBLE_EQ(text->font().pointSizeF(), -c.height);
    if (c.choose) {
      EXPECT_EQ(GetTextEditorFontFace(), kvstring("DejaVu Serif"));
      EXPECT_EQ(text->font().family().toStdString(), "DejaVu Serif");
      EXPECT_EQ(text->font().bold(), c.weight == 700);
    }
  }
  SaveTextEditorSettings();
  LoadTextEditorSettings();
  EXPECT_EQ(GetTextEditorFontHeight(), -10);
  EXPECT_EQ(GetTextEditorFontFace(), kvstring("DejaVu Serif"));
  velto::test::ResetSettings();
  LoadTextEditorSettings();
}

TEST(NotepadSettings, SettingsRoundTripAndMissingOnesTakeTheDefaults) {
  velto::test::TextedProject project;
  velto::test::ResetSettings();
  LoadTextEditorSettings();
  EXPECT_EQ(GetTextEditorFontHeight(), -11);
  EXPECT_EQ(GetLineWidth(), 120);
  SetLineWidth(90);
  SaveTextEditorSettings();
  SetLineWidth(120);
  LoadTextEditorSettings();
  EXPECT_EQ(GetLineWidth(), 90);
  SetLineWidth(120);
  SaveTextEditorSettings();
}

}  // namespace
