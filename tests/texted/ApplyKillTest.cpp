// The text editor's apply interrupted by kill -9: a child process (this test program, run again) edits
// the slider-crank's text, applies it and is killed while the project reads the edited text. Neither
// the project file nor the edited text may be lost.
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "platform/WinRichEdit.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kKillReportVariable = "VELTO_TEXTED_KILL_REPORT";

// Killed by itself when the project announces that it reads a new text (the middle of the apply).
LRESULT CALLBACK KillOnReloadProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 6045) ::kill(::getpid(), SIGKILL);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The child's part: runs only when the parent asks for it.
TEST(TextEditorKilled, ChildAppliesAnEditAndIsKilled) {
  const char* report = std::getenv(kKillReportVariable);
  if (!report) GTEST_SKIP() << "run by TextEditorKilled.DuringApplyNeitherProjectNorTextIsLost";
  velto::test::TextedProject project;
  ASSERT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  velto::test::PumpMessages();
  HWND editor = kvNotepad::GetWindow();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(velto::test::FindInEditor("crank=0.2"));
  velto::test::CaretToSelectionEnd(control);
  velto::test::PressKey(control, Qt::Key_Backspace);
  velto::test::TypeKeys(control, "25");
  {
    std::ofstream out(report, std::ios::binary | std::ios::trunc);
    out << project.File().string() << '\n' << velto::test::ControlText(control);
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = KillOnReloadProc;
  wc.lpszClassName = "TextedKillOnReload";
  RegisterClass(&wc);
  HWND killer = CreateWindowEx(0, "TextedKillOnReload", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  kvShell->AddOwnWindow(killer);
  velto::test::ClickBarButton(GetDlgItem(editor, 300), 406);  // Apply, on the editor's tool bar
  ADD_FAILURE() << "the apply did not announce the reading of the text";
}

TEST(TextEditorKilled, DuringApplyNeitherProjectNorTextIsLost) {
  if (std::getenv(kKillReportVariable)) GTEST_SKIP();
  const fs::path report = fs::temp_directory_path() / ("velto-texted-kill-" + std::to_string(::getpid()) + ".txt");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kKillReportVariable, report.c_str(), 1);
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=TextEditorKilled.ChildAppliesAnEditAndIsKilled",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  const std::string reported = velto::test::TextedProject::Read(report);
  fs::remove(report);
  const std::size_t newline = reported.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const fs::path projectFile = reported.substr(0, newline);
  const std::string edited = reported.substr(newline + 1);
  ASSERT_NE(edited.find("crank=0.25 [m]"), std::string::npos);

  // The project file is the example as it was copied.
  const char* source = std::getenv("VELTO_SOURCE_DIR");
  const fs::path example = fs::path(source ? source : ".") / "examples" / "slider-crank.vlr";
  EXPECT_EQ(velto::test::TextedProject::Read(projectFile), velto::test::TextedProject::Read(example));
  // The edited text is whole in the editor's file beside it.
  const fs::path own = fs::path(projectFile).replace_extension(".tmp");
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(velto::test::TextedProject::Read(own), edited);
  // No half-written file is left beside them.
  for (const auto& entry : fs::directory_iterator(projectFile.parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == projectFile.filename().string() || name == own.filename().string() ||
                name.starts_with(".") /* the lock file */)
        << name;
  }
  std::error_code ec;
  fs::remove_all(projectFile.parent_path(), ec);
}

}  // namespace
