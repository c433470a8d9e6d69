// The text editor's files as a person meets them. A project file with a reading error, opened with File >
// Open, comes up in the editor; the correction pasted in and saved
// with the editor's Save button replaces the file whole and keeps its older bytes in a ".bak" copy beside
// it, with the file's permissions. The editor's own ".tmp" file, written by each apply of the project text,
// gets no copy. A file that cannot be written is reported with its name and left as it was.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/Manager.h"
#include "platform/WinRichEdit.h"
#include "platform/WinFileDialog.h"
#include "platform/WinUser.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kGoodRod = "scalar rod=0.6 [m];";
constexpr const char* kBadRod = "scalar rod=0.6*zzq [m];";

std::string ReplacedOnce(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

void WriteBytesTo(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

HWND EditorBar() { return GetDlgItem(kvNotepad::GetWindow(), 300); }

// The project `file` opened with File > Open. When its reading error brings it up in the editor (which
// holds the opening until it is closed), `correct` acts on the editor. Whether the editor came up. The
// open dialog's answer (the file's name) is given through the program's file-dialog hook, as the frame's
// opening tests give it: the name typed in the dialog with its preview panel did not end the dialog here.
bool OpenWithError(const fs::path& file, const std::function<void()>& correct) {
  bool seen = false;
  velto::test::ShownWidgetWatch editor(
      []() -> QWidget* {
        HWND w = kvNotepad::GetWindow();
        return w && kvNotepad::GetMode() == 0 && IsWindowVisible(w) ? velto::test::WidgetOfWindow(w) : nullptr;
      },
      [&](QWidget*) {
        seen = true;
        correct();
        // The editor's loop waits for a message to see that the editor went: the test's run of the
        // messages took the one that closed it, so one is posted (as the pointer's next move brings one).
        PostMessage(nullptr, WM_NULL, 0, 0);
      },
      std::chrono::seconds(60));
  platform::SetFileDialogHook([&file](const platform::FileDialogRequest&) {
    platform::FileDialogAnswer a;
    a.chosen = true;
    a.name = file.string();
    return a;
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1101), velto::test::MenuChoice::kChosen) << "File > Open project";
  platform::SetFileDialogHook(nullptr);
  velto::test::WaitFor([] { return kvNotepad::GetWindow() == nullptr; });
  return seen;
}

TEST(NotepadFiles, ACorrectionSavedReplacesTheFileAndKeepsTheOldBytesInABak) {
  velto::test::TextedProject project("slider-crank.vlr", false);
  const std::string good = velto::test::TextedProject::Read(project.File());
  const std::string bad = ReplacedOnce(good, kGoodRod, kBadRod);
  const fs::path file = project.Folder() / "faulty.vlr";
  WriteBytesTo(file, bad);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string shown;
  const bool seen = OpenWithError(file, [&] {
    HWND control = kvNotepad::GetControl();
    EXPECT_EQ(velto::test::ControlText(control), bad) << "the file as it is on the disk";
    const std::string fixed = ReplacedOnce(bad, kBadRod, "scalar rod=0.7 [m];");
    velto::test::PasteWholeText(control, fixed);
    shown = velto::test::ControlText(control);
    EXPECT_EQ(shown, fixed);
    velto::test::ClickBarButton(EditorBar(), 406);  // Save, on the editor's tool bar
  });
  ASSERT_TRUE(seen) << "the reading error brought the file up in the editor";
  EXPECT_EQ(kvNotepad::GetWindow(), nullptr) << "saving closed the editor";
  // The file holds the saved text; its older bytes are in the ".bak" beside it; it keeps its permissions.
  EXPECT_EQ(velto::test::TextedProject::Read(file), shown);
  EXPECT_EQ(velto::test::TextedProject::Read(project.Folder() / "faulty.bak"), bad);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Nothing is left of the writing beside the files.
  for (const auto& entry : fs::directory_iterator(project.Folder()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  // The opening went on with the corrected file.
  manager* opened = GetCurrentManager();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetFileName(), kvstring::FromUtf8(file.string()));
}

TEST(NotepadFiles, TheEditorsOwnTmpFileGetsNoBak) {
  velto::test::TextedProject project;
  ASSERT_EQ(velto::test::ChooseFromFrameMenus(1301), velto::test::MenuChoice::kChosen) << "Project text";
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  // Two applies: the second writes over the editor's file the first made.
  std::string from = kGoodRod;
  for (const char* length : {"0.7", "0.8"}) {
    SCOPED_TRACE(length);
    const std::string to = std::string("scalar rod=") + length + " [m];";
    velto::test::PasteWholeText(control, ReplacedOnce(velto::test::ControlText(control), from, to));
    from = to;
    velto::test::ClickBarButton(EditorBar(), 406);  // Apply, on the editor's tool bar
    EXPECT_NEAR(project.Scalar("rod"), std::stod(length), 1e-12);
    const fs::path own = kvNotepad::GetFileName().ToUtf8();
    EXPECT_EQ(own.extension(), ".tmp");
    EXPECT_EQ(velto::test::TextedProject::Read(own), velto::test::ControlText(control));
  }
  for (const auto& entry : fs::directory_iterator(project.Folder()))
    EXPECT_NE(entry.path().extension(), ".bak") << entry.path();
}

// The file made read-only, or its folder gone while the editor holds it: Save reports the failure with the
// file's name and leaves the file as it was (or gone); the editor stays with the text. Closed from its
// window menu, unsaved and given up (No, then Yes), it lets the opening end without the project.
TEST(NotepadFiles, AFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the editor's window menu needs a display";
  enum class Fault { kReadOnly, kFolderGone };
  bool writesReadOnly = false;
  for (const Fault fault : {Fault::kReadOnly, Fault::kFolderGone}) {
    SCOPED_TRACE(fault == Fault::kReadOnly ? "read-only" : "folder gone");
    velto::test::TextedProject project("slider-crank.vlr", false);
    const fs::path folder = project.Folder() / "inner";
    fs::create_directories(folder);
    const fs::path file = folder / "locked.vlr";
    const std::string bad = ReplacedOnce(velto::test::TextedProject::Read(project.File()), kGoodRod, kBadRod);
    WriteBytesTo(file, bad);
    if (fault == Fault::kReadOnly) {
      fs::permissions(file, fs::perms::owner_read);
      if (std::ofstream(file, std::ios::app)) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        writesReadOnly = true;
        continue;
      }
    }
    const fs::path away = project.Folder() / "moved";
    std::vector<std::string> boxes;
    platform::SetMessageBoxHook([&boxes](HWND, const char* text, const char*, UINT type) {
      boxes.push_back(text ? text : "");
      // Apply the edits? No. Give the correction up? Yes.
      return (type & 0xF) == MB_YESNOCANCEL ? IDNO : (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    bool closed = false;
    const bool seen = OpenWithError(file, [&] {
      HWND control = kvNotepad::GetControl();
      velto::test::PasteWholeText(control, ReplacedOnce(bad, kBadRod, "scalar rod=0.7 [m];"));
      if (fault == Fault::kFolderGone) fs::rename(folder, away);
      velto::test::ClickBarButton(EditorBar(), 406);  // Save, on the editor's tool bar
      EXPECT_EQ(boxes.size(), 1u) << "the failure reported";
      if (!boxes.empty()) {
        EXPECT_NE(boxes[0].find("locked.vlr"), std::string::npos) << boxes[0];
      }
      EXPECT_NE(kvNotepad::GetWindow(), nullptr) << "the editor stays with the text";
      EXPECT_TRUE(kvNotepad::IsModified());
      closed = velto::test::ChooseFromWindowMenu(kvNotepad::GetWindow(), SC_CLOSE);
    });
    platform::SetMessageBoxHook({});
    ASSERT_TRUE(seen) << "the reading error brought the file up in the editor";
    EXPECT_TRUE(closed) << "Close in the editor's window menu";
    EXPECT_EQ(kvNotepad::GetWindow(), nullptr);
    if (fault == Fault::kFolderGone) {
      EXPECT_FALSE(fs::exists(folder)) << "nothing made in the folder's place";
      fs::rename(away, folder);
    } else {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(velto::test::TextedProject::Read(file), bad) << "the file as it was";
  }
  if (writesReadOnly) GTEST_SKIP() << "the read-only file not tried: running as a user who writes read-only files";
}

}  // namespace
