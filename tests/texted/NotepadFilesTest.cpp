// The text editor's files: a text file saved over an older one keeps the older bytes in a ".bak" copy
// (the editor's own ".tmp" files get none), a file that cannot be written is reported and left as it
// was, and a write replaces the file whole.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "platform/WinRichEdit.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/texted/TextedFixture.h"
#include "texted/Notepad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void WriteBytesTo(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(NotepadFiles, SavingKeepsTheOldBytesInABakAndRefusesWhatCannotBeWritten) {
  velto::test::TextedProject project;
  kvNotepad::OpenProjectText();
  HWND control = kvNotepad::GetControl();
  ASSERT_NE(control, nullptr);
  const std::string text = "scalar a=1 [m];\r\nscalar b=a*2;\r\n";
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  const std::string shown = velto::test::ControlText(control);

  // A text file: the previous bytes go to the ".bak" beside it; the file keeps its permissions.
  const fs::path x = project.Folder() / "x.vlr";
  WriteBytesTo(x, "old bytes\n");
  fs::permissions(x, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(kvNotepad::WriteTextFile(kvstring::FromUtf8(x.string()), true));
  EXPECT_EQ(velto::test::TextedProject::Read(x), shown);
  EXPECT_EQ(velto::test::TextedProject::Read(project.Folder() / "x.bak"), "old bytes\n");
  EXPECT_EQ(fs::status(x).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The editor's own ".tmp" file gets no copy.
  const fs::path t = project.Folder() / "y.tmp";
  WriteBytesTo(t, "old tmp\n");
  ASSERT_TRUE(kvNotepad::WriteTextFile(kvstring::FromUtf8(t.string()), true));
  EXPECT_EQ(velto::test::TextedProject::Read(t), shown);
  EXPECT_FALSE(fs::exists(project.Folder() / "y.bak"));

  // Nothing is left of the writing beside the files.
  for (const auto& entry : fs::directory_iterator(project.Folder()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();

  // A folder that does not exist: the failure is shown with the file's name (desk 5300/0).
  {
    velto::test::BoxRecorder boxes;
    const fs::path nowhere = project.Folder() / "no-such-folder" / "z.vlr";
    EXPECT_FALSE(kvNotepad::WriteTextFile(kvstring::FromUtf8(nowhere.string()), true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(std::string(boxes.boxes[0].text.c_str()).find("z.vlr"), std::string::npos) << boxes.boxes[0].text.c_str();
    EXPECT_FALSE(fs::exists(nowhere));
  }

  // A read-only file is not replaced (unless the test runs as a user who may write anything).
  const fs::path locked = project.Folder() / "locked.vlr";
  WriteBytesTo(locked, "locked bytes\n");
  fs::permissions(locked, fs::perms::owner_read);
  if (std::ofstream(locked, std::ios::app)) {
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    GTEST_SKIP() << "running as a user who writes read-only files";
  }
  {
    velto::test::BoxRecorder boxes;
    EXPECT_FALSE(kvNotepad::WriteTextFile(kvstring::FromUtf8(locked.string()), true));
    EXPECT_EQ(boxes.boxes.size(), 1u);
  }
  EXPECT_EQ(velto::test::TextedProject::Read(locked), "locked bytes\n");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
