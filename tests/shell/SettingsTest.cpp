// The shell's settings against a settings store of the test's own: defaults, round trips, the frame's
// placement, the language, and the size checks of stored values.
#include "platform/WinRegistry.h"
#include "platform/internal/Settings.h"
#include "shell/DesktopKitLeast.h"
#include "shell/FrameMessages.h"
#include "shell/OutputWindow.h"
#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velto::test::RunningProgram;

const char* const kRoot = "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n";

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
  }
  static DWORD Dword(const char* key, const char* name, bool* found = nullptr) {
    velto::SettingsKey k;
    DWORD v = 0;
    const bool ok = k.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + key) && k.ReadDword(name, &v);
    if (found) *found = ok;
    return v;
  }
  static RECT FrameRect() {
    RECT r{};
    GetWindowRect(kvShell->GetFrame(), &r);
    return r;
  }
  // A shell with its frame only, shown as asked (no splash, no bars).
  struct FrameOnly {
    explicit FrameOnly(int show) : shell(nullptr, show, "Velto test", "veltoShellTest", 1000, 0, 99) {
      shell.SetFrameTable(GetFrameMessageTable());
      shell.ShowFrame(show);
    }
    ~FrameOnly() { shell.DestroyFrame(); }
    WindowShell shell;
  };
};

TEST_F(Settings, WithoutAnyStoredValueTheDefaultsApply) {
  RunningProgram program;
  EXPECT_EQ(GetFontFaceName(), "Arial");
  EXPECT_EQ(GetWindowColor("Net"), 0x004CCCu);
  EXPECT_EQ(GetWindowColor("Coord"), 0x666666u);
  EXPECT_EQ(GetWindowColor("Highlight"), kDefaultHighlightColor);
  for (const char* kind : {"Monitor", "bench", "VeltoOutputWindow", "FunctionMonitor"}) {
    EXPECT_EQ(GetWindowColor(kind), 0xFFFFFFu) << kind;
  }
  EXPECT_FALSE(GetAutoSelect());
  EXPECT_FALSE(kvShell->IsEnglish());
}

TEST_F(Settings, ColourKeyWithoutWindowColoursMakesNoNamedEntries) {
  velto::test::WriteSettings(std::string(kRoot) + "\"Font\" = sz \"Courier\"\n"
                             "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Color\\User]\n\"3\" = dword 0x00010203\n");
  RunningProgram program;
  EXPECT_EQ(GetWindowColor("Net"), 0u);
  EXPECT_EQ(GetWindowColor("Coord"), 0u);
  EXPECT_EQ(GetCustomColor(3), 0x010203u);
  EXPECT_EQ(GetFontFaceName(), "Courier");
}

TEST_F(Settings, ColoursFontAndSelectionSurviveARestart) {
  {
    RunningProgram program;
    for (int i = 0; i < 16; ++i) SetCustomColor(i, 0x100000u * static_cast<COLORREF>(i) + 7);
    SetFontFaceName("Liberation Sans");
    SetAutoSelect(true);
    for (auto& p : GetMdiProperties()) {
      if (p.name == "Net") p.color = 0x123456;
    }
    kvShell->SaveSettings();
  }
  platform::internal::ReloadSettings();
  for (int i = 0; i < 16; ++i) SetCustomColor(i, 0);
  SetAutoSelect(false);
  {
    RunningProgram program;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(GetCustomColor(i), 0x100000u * static_cast<COLORREF>(i) + 7) << i;
    EXPECT_EQ(GetFontFaceName(), "Liberation Sans");
    EXPECT_EQ(GetWindowColor("Net"), 0x123456u);
    EXPECT_TRUE(GetAutoSelect());
  }
  // "Font" is an ordinary text value, with its terminating zero; "AutoSelect" four binary bytes.
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tarnwell\\Velto", 0, KEY_READ, &root), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueEx(root, "Font", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, std::string("Liberation Sans").size() + 1);
  RegCloseKey(root);
  HKEY view = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tarnwell\\Velto\\3DView", 0, KEY_READ, &view), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueEx(view, "AutoSelect", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 4u);
  RegCloseKey(view);
}

TEST_F(Settings, ObjectColoursGoThroughTheirKeywords) {
  std::map<int, COLORREF> colors{{112, 0x0000AA}, {113, 0x00BB00}};
  auto install = [&] {
    ShellHooks& h = GetShellHooks();
    h.visibleObjectKinds = [] { return std::vector<std::pair<int, kvstring>>{{112, "body"}, {113, "joint"}, {150, "x"}}; };
    h.getObjectColor = [&](int code) { return colors[code]; };
    h.setObjectColor = [&](int code, COLORREF c) { colors[code] = c; };
  };
  {
    RunningProgram program;
    install();
    colors[112] = 0x010101;
    kvShell->SaveSettings();
  }
  platform::internal::ReloadSettings();
  EXPECT_EQ(Dword("\\Color\\Objects", "body"), 0x010101u);
  EXPECT_EQ(Dword("\\Color\\Objects", "joint"), 0x00BB00u);
  bool found = true;
  Dword("\\Color\\Objects", "x", &found);  // only the kinds 100..139
  EXPECT_FALSE(found);
  colors[112] = 0;
  install();
  RunningProgram program;
  EXPECT_EQ(colors[112], 0x010101u);
}

TEST_F(Settings, AMaximisedFrameIgnoresTheStoredRectangle) {
  const std::string stored = std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Frame]\n") +
                             "\"max\" = dword 0x00000001\n\"left\" = dword 0x00000020\n\"top\" = dword 0x00000030\n"
                             "\"width\" = dword 0x000001f4\n\"height\" = dword 0x00000190\n";
  velto::test::WriteSettings(stored);
  {
    FrameOnly program(SW_SHOWNORMAL);
    EXPECT_TRUE(IsZoomed(kvShell->GetFrame()));
    // Closing maximised writes max = 1 and leaves the rectangle as it was.
  }
  EXPECT_EQ(Dword("\\Frame", "max"), 1u);
  EXPECT_EQ(Dword("\\Frame", "width"), 500u);
  // Started minimised, the rectangle applies and "max" is not used.
  velto::test::WriteSettings(stored);
  {
    FrameOnly program(SW_SHOWMINIMIZED);
    EXPECT_FALSE(IsZoomed(kvShell->GetFrame()));
    ShowWindow(kvShell->GetFrame(), SW_RESTORE);
    const RECT r = FrameRect();
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 400);
    // A minimised frame writes nothing under "Frame".
    ShowWindow(kvShell->GetFrame(), SW_MINIMIZE);
    velto::test::WriteSettings("");
  }
  bool found = true;
  Dword("\\Frame", "max", &found);
  EXPECT_FALSE(found);
}

TEST_F(Settings, TheFrameRectangleRoundTrips) {
  {
    FrameOnly program(SW_SHOWNORMAL);
    MoveWindow(kvShell->GetFrame(), 40, 50, 640, 480, TRUE);
  }
  EXPECT_EQ(Dword("\\Frame", "max"), 0u);
  EXPECT_EQ(Dword("\\Frame", "left"), 40u);
  EXPECT_EQ(Dword("\\Frame", "width"), 640u);
  platform::internal::ReloadSettings();
  FrameOnly program(SW_SHOWNORMAL);
  const RECT r = FrameRect();
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
}

TEST_F(Settings, AHiddenRunLeavesTheFramePlacementAlone) {
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Frame]\n\"max\" = dword 0x00000001\n");
  {
    RunningProgram program(SW_HIDE);
  }
  EXPECT_EQ(Dword("\\Frame", "max"), 1u);
}

TEST_F(Settings, ValuesOfAnotherSizeAreIgnored) {
  velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Frame]\n") +
                             "\"max\" = binary 0100000000000000\n" +
                             "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Color\\User]\n\"0\" = binary 0102\n" +
                             "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\3DView]\n\"AutoSelect\" = binary 01\n");
  SetCustomColor(0, 0x777777);
  FrameOnly frame(SW_SHOWNORMAL);
  EXPECT_FALSE(IsZoomed(kvShell->GetFrame()));
  kvShell->LoadSettings();
  EXPECT_EQ(GetCustomColor(0), 0x777777u);
  EXPECT_FALSE(GetAutoSelect());
}

TEST_F(Settings, EnglishLanguageLoadsItsResourcesAndHelpPaths) {
  velto::test::WriteSettings(std::string(kRoot) + "\"language\" = sz \"english\"\n");
  RunningProgram program;
  EXPECT_TRUE(kvShell->IsEnglish());
  EXPECT_EQ(kvShell->GetLanguageId(), 1033);
  EXPECT_EQ(GetInterfaceCharset(), 1);
  const kvstring folder = kvShell->GetProgramFolderText();
  EXPECT_EQ(kvShell->GetHelpPath(0), folder + "/eng/Help for VELTO.chm");
  EXPECT_EQ(kvShell->GetHelpPath(3), folder + "/eng/Help for VELTO.chm::/interface1_p0.htm");
  EXPECT_EQ(kvShell->GetHelpPath(4), folder + "/eng/Help for VELTO.chm::/Unit1_p0.htm");
  char text[64] = {};
  GetMenuString(kvShell->GetFrameMenu(), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&File");
  // Back to Russian while the program runs.
  kvShell->SetLanguage(false, 1000, 0);
  EXPECT_EQ(kvShell->GetLanguageId(), 1049);
  EXPECT_EQ(GetInterfaceCharset(), 204);
  EXPECT_EQ(kvShell->GetHelpPath(2), folder + "/rus/Help for VELTO.chm::/contents1.htm");
  GetMenuString(kvShell->GetFrameMenu(), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_EQ(kvstring(text), "&Файл"_kv);
  EXPECT_EQ(GetMenu(kvShell->GetFrame()), kvShell->GetFrameMenu());
}

TEST_F(Settings, WithoutADisplayTheLanguageIsRussianAndNothingIsStored) {
  EXPECT_FALSE(IsEnglishLanguage());
  bool found = true;
  velto::SettingsKey root;
  kvstring language;
  found = root.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot()) && root.ReadString("language", &language);
  EXPECT_FALSE(found);
  velto::test::WriteSettings(std::string(kRoot) + "\"language\" = sz \"english\"\n");
  EXPECT_TRUE(IsEnglishLanguage());
  velto::test::WriteSettings(std::string(kRoot) + "\"language\" = sz \"russian\"\n");
  EXPECT_FALSE(IsEnglishLanguage());
}

TEST_F(Settings, ALanguageChangeKeepsAKindsMenuOnTheFrame) {
  RunningProgram program;
  kvShell->SetKindMenu("Monitor");
  kvShell->SetLanguage(true, 1000, 0);
  EXPECT_EQ(GetMenu(kvShell->GetFrame()), kvShell->FindKindObject("Monitor")->menu);
  char text[64] = {};
  GetMenuString(GetMenu(kvShell->GetFrame()), 4, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Monitor");
}

TEST_F(Settings, AnEarlierVideoFailureIsReportedInTheOutputWindow) {
  velto::test::WriteSettings("[HKEY_LOCAL_MACHINE\\Software\\Tarnwell\\Velto\\ErrorVideo]\n");
  RunningProgram program;
  HWND list = GetOutputWindow()->GetListBox();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
  char line[512] = {};
  SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(kvstring(line).Left(6), "W5608:");
}

TEST_F(Settings, TheDefaultFolderIsTheLastProjectsFolder) {
  velto::test::WriteSettings(
      "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Welcome]\n\"Last project\" = sz \"/tmp/models/car.vpp\"\n");
  RunningProgram program;
  EXPECT_EQ(kvShell->GetDefaultFolder(), "/tmp/models");
  // With a project open, the working folder, unless that is the temporary folder.
  GetShellHooks().currentProjectFile = [](kvstring* name) {
    *name = "/x/y.vpp";
    return true;
  };
  EXPECT_EQ(kvShell->GetDefaultFolder(), GetCurrentFolder());
}

}  // namespace
