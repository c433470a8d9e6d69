// The Qt dialogs are written with their Russian texts; in English every one of them reads from the
// language's dialog texts, and switching back shows the Russian ones again.
#include "Interface/DisplaySettingsDialog.h"
#include "platform/Resources.h"
#include "platform/WinControls.h"
#include "render/Display3D.h"
#include "render/DisplaySettingsSheet.h"
#include "render/Easel3D.h"
#include "render/offscreen/OSMesaSurface.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

class DialogTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
    platform::SetResourceFolder((velto::test::SourceDir() / "resources").string().c_str());
  }
  void TearDown() override { platform::SetResourceLanguage("ru"); }
};

// A C++ string literal's text, its simple escapes resolved.
std::string Unescape(const std::string& literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      out += literal[i];
      continue;
    }
    const char c = literal[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// Every literal of the dialogs' sources that holds a Cyrillic letter (UTF-8 lead bytes 0xD0, 0xD1).
std::set<std::string> RussianLiterals() {
  static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(velto::test::SourceDir() / "Interface")) {
    if (e.path().extension() != ".cpp") continue;
    const std::string text = velto::test::ReadFile(e.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
      const std::string s = (*it)[1].str();
      if (s.find('\xD0') != std::string::npos || s.find('\xD1') != std::string::npos) out.insert(Unescape(s));
    }
  }
  return out;
}

TEST_F(DialogTexts, EveryRussianTextOfTheDialogsHasAnEnglishOne) {
  const auto texts = RussianLiterals();
  ASSERT_GT(texts.size(), 150u) << "the scan found the dialogs' texts";
  ASSERT_TRUE(platform::SetResourceLanguage("en"));
  for (const std::string& own : texts) {
    const QString shown = QCoreApplication::translate("any", own.c_str());
    EXPECT_NE(shown, QString::fromUtf8(own.c_str())) << "no English text for \"" << own << "\"";
    for (const QChar c : shown) {
      EXPECT_FALSE(c.unicode() >= 0x400 && c.unicode() < 0x500) << "\"" << own << "\" is shown as \""
                                                                << shown.toStdString() << "\"";
    }
  }
  ASSERT_TRUE(platform::SetResourceLanguage("ru"));
  for (const std::string& own : texts) {
    EXPECT_EQ(QCoreApplication::translate("any", own.c_str()), QString::fromUtf8(own.c_str()));
  }
}

TEST_F(DialogTexts, TheDisplaySettingsSpeakTheChosenLanguage) {
  velto::render::Easel3D::ResetProgramStateForTests();
  velto::render::Display3D view(std::make_unique<velto::render::OSMesaSurface>(100, 100), 4);
  for (const auto& [language, title, fem] : {std::tuple{"en", "View settings", "FEM"},
                                             std::tuple{"ru", "Настройки вида", "МКЭ"}}) {
    ASSERT_TRUE(platform::SetResourceLanguage(language));
    velto::iface::DisplaySettingsDialog dialog(view);
    EXPECT_EQ(dialog.windowTitle().toStdString(), title);
    EXPECT_EQ(dialog.Tabs()->tabText(dialog.TabOfPage(velto::render::kFEMPage)).toStdString(), fem);
  }
}

}  // namespace
