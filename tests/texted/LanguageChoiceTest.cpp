// The interface language: how the stored text reads, the first-start dialog that comes back until a
// language is stored, and the change dialog that stores only a different language.
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"
#include "platform/WinUser.h"
#include "platform/WinControls.h"
#include "shell/DesktopKitLeast.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kLanguageRoot = "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n";

// The stored text, or "(none)".
std::string StoredLanguage() {
  velto::SettingsKey root;
  kvstring text;
  if (!root.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot()) || !root.ReadString("language", &text))
    return "(none)";
  return text.c_str();
}

struct DialogLook {
  bool englishEnabled;
  bool russianChecked;
  bool englishChecked;
};

DialogLook LookAt(HWND dialog) {
  return {IsWindowEnabled(GetDlgItem(dialog, 200)) != FALSE, IsDlgButtonChecked(dialog, 100) == BST_CHECKED,
          IsDlgButtonChecked(dialog, 200) == BST_CHECKED};
}

class LanguageChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    SetRunLanguage(-1);
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    AllowLanguageQuestion(false);
    velto::test::ResetSettings();
  }
};

TEST_F(LanguageChoice, OnlyRussianReadsAsRussian) {
  const std::pair<const char*, bool> cases[] = {
      {"russian", false}, {"english", true}, {"deutsch", true}, {"Russian", true}, {"", true}};
  for (const auto& [text, english] : cases) {
    SCOPED_TRACE(text);
    velto::test::WriteSettings(kLanguageRoot + "\"language\" = sz \"" + text + "\"\n");
    EXPECT_EQ(IsEnglishLanguage(), english);
    EXPECT_EQ(IsEnglishValue(kvstring(text)), english);
  }
  EXPECT_EQ(LanguageValueText(0), "russian"_kv);
  EXPECT_EQ(LanguageValueText(1), "english"_kv);
  EXPECT_EQ(LanguageValueText(7), "english"_kv);
  StoreLanguage(0);
  EXPECT_EQ(StoredLanguage(), "russian");
  StoreLanguage(1);
  EXPECT_EQ(StoredLanguage(), "english");
}

// At the first start only Russian can be chosen; Escape brings the dialog back (on a display), OK
// stores "russian".
TEST_F(LanguageChoice, TheFirstStartDialogComesBackUntilALanguageIsStored) {
  std::vector<DialogLook> shown;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) != "SETLANGUAGE") return;
    shown.push_back(LookAt(dialog));
    // The first time refused with Escape, then confirmed.
    if (shown.size() == 1)
      velto::test::TypeInDialog(dialog, Qt::Key_Escape);
    else
      velto::test::PressControl(dialog, IDOK);
  });
  if (!platform::IsHeadless()) {
    AllowLanguageQuestion(true);
    EXPECT_FALSE(IsEnglishLanguage());
    ASSERT_EQ(shown.size(), 2u);
  } else {
    // Headless nobody is asked; the dialog itself behaves the same.
    EXPECT_EQ(ShowLanguageDialog(nullptr, true), 0);
    EXPECT_EQ(StoredLanguage(), "(none)");
    EXPECT_EQ(ShowLanguageDialog(nullptr, true), 1);
  }
  EXPECT_EQ(StoredLanguage(), "russian");
  for (const DialogLook& look : shown) {
    EXPECT_FALSE(look.englishEnabled);
    EXPECT_TRUE(look.russianChecked);
    EXPECT_FALSE(look.englishChecked);
  }
}

// Changing the language: the language in use is offered; the same one again stores nothing and ends
// with 0, another one is stored and ends with 1.
TEST_F(LanguageChoice, TheChangeDialogStoresOnlyAnotherLanguage) {
  velto::test::RunningProgram program;
  const bool english = kvShell->IsEnglish();
  struct Case {
    int click;       // the radio button chosen before OK (0: none changed)
    INT_PTR result;  // what the dialog ends with
    bool stored;     // whether the value is written
  };
  const Case cases[] = {{0, 0, false}, {english ? 200 : 100, 0, false}, {english ? 100 : 200, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    velto::test::ResetSettings();
    DialogLook look{};
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "SETLANGUAGE") return;
      look = LookAt(dialog);
      if (c.click) velto::test::PressControl(dialog, c.click);
      velto::test::PressControl(dialog, IDOK);
    });
    EXPECT_EQ(ShowLanguageDialog(kvShell->GetFrame(), false), c.result);
    EXPECT_TRUE(look.englishEnabled);
    EXPECT_EQ(look.englishChecked, english);
    EXPECT_EQ(look.russianChecked, !english);
    EXPECT_EQ(StoredLanguage(), c.stored ? (english ? "russian" : "english") : "(none)");
  }
  // Cancel stores nothing.
  velto::test::ResetSettings();
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    velto::test::PressControl(dialog, english ? 100 : 200);
    velto::test::PressControl(dialog, IDCANCEL);
  });
  bool chosen = english;
  EXPECT_FALSE(ChooseLanguage(kvShell->GetFrame(), &chosen));
  EXPECT_EQ(StoredLanguage(), "(none)");
}

}  // namespace
