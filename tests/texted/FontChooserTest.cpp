// The font chooser: the modal form sets a face name from the installed faces; the settings page keeps
// automatic scaling on when the system font dialog it opens is cancelled, limits that dialog to 5..28
// points, stores the face on apply and draws its sample in the face chosen.
#include "desk/WindowShell.h"
#include "platform/WinControls.h"
#include "platform/WinFontDialog.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "texted/FontChooser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kFaceCount = 0x0146, kFaceSelection = 0x0147, kFaceText = 0x0148, kFaceSelect = 0x014E;
constexpr UINT kApplyPage = static_cast<UINT>(-202), kResetPage = static_cast<UINT>(-203);

std::vector<std::string> Faces(HWND dialog) {
  std::vector<std::string> faces;
  const int n = static_cast<int>(SendDlgItemMessage(dialog, 101, kFaceCount, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[64] = {};
    SendDlgItemMessage(dialog, 101, kFaceText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    faces.push_back(text);
  }
  return faces;
}

// Chooses item i of the face list as a user does (the list tells its dialog).
void PickFace(HWND dialog, int i) { velto::test::ChooseComboItem(GetDlgItem(dialog, 101), i); }

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

TEST(FontChooser, TheModalFormSetsTheFaceChosenAndNothingOtherwise) {
  velto::test::RunningProgram program;
  std::vector<std::string> faces;
  std::string selectedFirst;
  for (const int answer : {IDOK, IDCANCEL}) {
    kvstring name("");
    platform::SetModalDialogHook([&](HWND dialog, const char* templateName) {
      if (std::string(templateName) != "mvkChooseFont") return;
      faces = Faces(dialog);
      // No face matches the empty start: OK without a selection leaves the dialog open.
      SendDlgItemMessage(dialog, 101, kFaceSelect, static_cast<WPARAM>(-1), 0);
      velto::test::PressControl(dialog, 506);
      if (!IsWindowVisible(dialog)) return;
      if (!faces.empty()) PickFace(dialog, static_cast<int>(faces.size()) - 1);
      velto::test::PressControl(dialog, answer == IDOK ? 506 : 507);
    });
    const bool confirmed = ChooseFaceName(nullptr, &name);
    platform::SetModalDialogHook(nullptr);
    ASSERT_FALSE(faces.empty()) << "the installed faces are listed";
    EXPECT_EQ(confirmed, answer == IDOK);
    EXPECT_EQ(std::string(name.c_str()), answer == IDOK ? faces.back() : std::string());
  }
  // A bound name is selected in the list when it opens (the first face beginning with it).
  kvstring name(faces.back().substr(0, 3).c_str());
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    const int at = static_cast<int>(SendDlgItemMessage(dialog, 101, kFaceSelection, 0, 0));
    if (at >= 0) selectedFirst = Faces(dialog)[static_cast<std::size_t>(at)];
    velto::test::PressControl(dialog, 507);
  });
  ChooseFaceName(nullptr, &name);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(selectedFirst.substr(0, 3), faces.back().substr(0, 3));
}

TEST(FontChooser, ThePageKeepsAutomaticScalingWhenTheFullFontIsNotChosen) {
  velto::test::RunningProgram program;
  std::vector<CHOOSEFONT> asked;
  std::vector<std::string> askedFaces;
  bool chooseIt = false;
  int pointsChosen = 0;
  platform::SetFontDialogHook([&](CHOOSEFONT* request) {
    asked.push_back(*request);
    askedFaces.push_back(request->lpLogFont ? request->lpLogFont->lfFaceName : "");
    if (chooseIt) request->iPointSize = pointsChosen;
    return chooseIt;
  });
  FontSettings settings;
  std::strcpy(settings.font.lfFaceName, "None");
  BindFontSettings(&settings);
  HWND page = CreateDialogParam(kvShell->GetResources(), "MVKCHOOSEFONT1", kvShell->GetFrame(), FontChooserProc, 0);
  ASSERT_NE(page, nullptr);
  const std::vector<std::string> faces = Faces(page);
  ASSERT_GE(faces.size(), 1u);
  if (const char* screens = std::getenv("VELTO_SCREENSHOT_DIR")) {
    ShowWindow(page, SW_SHOW);
    for (int i = 0; i < 10; ++i) velto::test::PumpMessages();
    velto::test::SaveWindowPicture(page, std::string(screens) + "/font-page.png");
  }
  settings.faceName = kvstring(faces.front().c_str());
  EXPECT_TRUE(asked.empty()) << "automatic scaling on: no font dialog at opening";
  EXPECT_EQ(IsDlgButtonChecked(page, 103), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(Enabled(page, 101));
  EXPECT_FALSE(Enabled(page, 104));

  // Off, and the font dialog cancelled: automatic scaling is on again, not for the scale.
  velto::test::PressControl(page, 103);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(settings.autoScale);
  EXPECT_FALSE(settings.applyToScale);
  EXPECT_EQ(IsDlgButtonChecked(page, 103), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(page, 104), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_TRUE(Enabled(page, 101));
  EXPECT_FALSE(Enabled(page, 104));
  // The system dialog was asked on the record's font, its face "None" replaced by the bound face, its
  // height 0 by -16, within 5..28 points.
  EXPECT_EQ(askedFaces[0], faces.front());
  EXPECT_EQ(asked[0].lpLogFont->lfHeight, -16);
  EXPECT_TRUE(asked[0].Flags & CF_LIMITSIZE);
  EXPECT_TRUE(asked[0].Flags & CF_INITTOLOGFONTSTRUCT);
  EXPECT_EQ(asked[0].nSizeMin, 5);
  EXPECT_EQ(asked[0].nSizeMax, 28);

  // Off, and a font chosen: the size taken in tenths of a point (within 28 points); the face list and
  // sample rest, the box for the scale can be used.
  chooseIt = true;
  for (const auto& [answered, kept] : {std::pair{120, 120}, std::pair{400, 280}}) {
    pointsChosen = answered;
    if (!settings.autoScale) velto::test::PressControl(page, 103);  // on again
    velto::test::PressControl(page, 103);
    EXPECT_FALSE(settings.autoScale);
    EXPECT_EQ(settings.pointSize, kept);
  }
  EXPECT_FALSE(Enabled(page, 101));
  EXPECT_TRUE(Enabled(page, 104));
  velto::test::PressControl(page, 104);
  EXPECT_TRUE(settings.applyToScale);
  // On again: not for the scale any more.
  velto::test::PressControl(page, 103);
  EXPECT_TRUE(settings.autoScale);
  EXPECT_FALSE(settings.applyToScale);

  // Apply stores the face selected; reset changes nothing.
  PickFace(page, static_cast<int>(faces.size()) - 1);
  NMHDR reset{page, 0, kResetPage};
  SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset));
  EXPECT_EQ(std::string(settings.faceName.c_str()), faces.front());
  NMHDR apply{page, 0, kApplyPage};
  SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply));
  EXPECT_EQ(std::string(settings.faceName.c_str()), faces.back());
  DestroyWindow(page);
  BindFontSettings(nullptr);
  platform::SetFontDialogHook(nullptr);
}

// A page opened with automatic scaling off asks for the full font at once.
TEST(FontChooser, APageWithoutAutomaticScalingAsksForTheFullFontAtOnce) {
  velto::test::RunningProgram program;
  int asked = 0;
  platform::SetFontDialogHook([&](CHOOSEFONT*) {
    ++asked;
    return false;
  });
  FontSettings settings;
  settings.faceName = kvstring("x");
  settings.autoScale = false;
  BindFontSettings(&settings);
  HWND page = CreateDialogParam(kvShell->GetResources(), "MVKCHOOSEFONT1", kvShell->GetFrame(), FontChooserProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Enabled(page, 101));
  EXPECT_TRUE(Enabled(page, 104));
  DestroyWindow(page);
  BindFontSettings(nullptr);
  platform::SetFontDialogHook(nullptr);
}

}  // namespace
