// Open and save file dialogs answered through the hook: the request the hook sees, the answer written
// back, and the flags the layer applies before it lets an answer through.
#include "platform/WinFileDialog.h"
#include "platform/WinUser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "Проект" in code page 1251 and in UTF-8.
constexpr const char* kProjectCp1251 = "\xCF\xF0\xEE\xE5\xEA\xF2";
constexpr const char* kProjectUtf8 = "Проект";

struct Box {
  std::string text;
  std::string caption;
  UINT type;
};

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    previousBoxHook_ = platform::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
      boxes_.push_back({text, caption, type});
      return boxAnswer_;
    });
  }
  void TearDown() override {
    platform::SetFileDialogHook(nullptr);
    platform::SetMessageBoxHook(previousBoxHook_);
  }

  // The hook gives the answers in turn and cancels once they run out.
  void Answer(std::vector<std::string> names) {
    answers_ = std::move(names);
    platform::SetFileDialogHook([this](const platform::FileDialogRequest& r) {
      requests_.push_back(r);
      platform::FileDialogAnswer a;
      if (static_cast<std::size_t>(r.attempt) < answers_.size()) {
        a.chosen = true;
        a.name = answers_[r.attempt];
      }
      return a;
    });
  }

  BOOL Run(bool save, DWORD flags, const char* filter = "All\0*.*\0\0") {
    ofn_ = OPENFILENAME{};
    buffer_[0] = '\0';
    ofn_.lpstrFile = buffer_;
    ofn_.nMaxFile = sizeof buffer_;
    ofn_.lpstrFilter = filter;
    ofn_.nFilterIndex = 1;
    ofn_.lpstrInitialDir = folderText_.c_str();
    ofn_.lpstrDefExt = "vlr";
    ofn_.Flags = flags;
    return save ? GetSaveFileName(&ofn_) : GetOpenFileName(&ofn_);
  }

  std::string Full(const std::string& name) const { return folderText_ + "/" + name; }

  velto::test::TempDir dir_;
  std::string folderText_ = dir_.path().string();
  std::vector<std::string> answers_;
  std::vector<platform::FileDialogRequest> requests_;
  std::vector<Box> boxes_;
  int boxAnswer_ = IDYES;
  platform::MessageBoxHook previousBoxHook_;
  OPENFILENAME ofn_;
  char buffer_[256];
};

TEST_F(FileDialogs, TheHookSeesTheRequestAndTheAnswerComesBackComplete) {
  velto::test::WriteFile(dir_ / "model.vbp", "x");
  Answer({"model.vbp"});
  const fs::path before = fs::current_path();

  OPENFILENAME ofn;
  char file[256] = "start.vlr";
  char title[32];
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = "Все\0*.*\0Projects\0*.vlr\0CAD\0*.step;*.stp\0\0";
  ofn.nFilterIndex = 2;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = folderText_.c_str();
  ofn.lpstrTitle = "Open project";
  ofn.lpstrDefExt = "vlr";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  ASSERT_TRUE(GetOpenFileName(&ofn));

  ASSERT_EQ(requests_.size(), 1u);
  const auto& r = requests_[0];
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.title, "Open project");
  EXPECT_EQ(r.initialFolder, folderText_);
  EXPECT_EQ(r.initialName, "start.vlr");
  EXPECT_EQ(r.defaultExtension, "vlr");
  EXPECT_EQ(r.filterIndex, 2);
  EXPECT_EQ(r.flags, ofn.Flags);
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"Все", "*.*"}, {"Projects", "*.vlr"}, {"CAD", "*.step;*.stp"}};
  EXPECT_EQ(r.filters, filters);

  const std::string full = Full("model.vbp");
  EXPECT_EQ(std::string(file), full) << "a relative answer is taken in the initial folder";
  EXPECT_EQ(std::string(file + ofn.nFileOffset), "model.vbp");
  EXPECT_EQ(std::string(file + ofn.nFileExtension), "vbp");
  EXPECT_EQ(std::string(title), "model.vbp");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(fs::current_path(), before) << "the current folder never changes";
}

TEST_F(FileDialogs, FilterListsParseInPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(platform::ParseFileFilter(nullptr), Pairs{});
  EXPECT_EQ(platform::ParseFileFilter("\0"), Pairs{});
  EXPECT_EQ(platform::ParseFileFilter("A\0*.a\0B\0*.b\0\0"), (Pairs{{"A", "*.a"}, {"B", "*.b"}}));
  EXPECT_EQ(platform::ParseFileFilter("A\0*.a\0Lone\0\0"), (Pairs{{"A", "*.a"}})) << "an unpaired description";
}

// Each case gives one answer; a refused answer makes the dialog ask again, and the hook then cancels.
TEST_F(FileDialogs, FlagsDecideWhichAnswersGoThrough) {
  struct Case {
    const char* what;
    bool save;
    DWORD flags;
    const char* answer;
    int boxAnswer;
    bool accepted;
    int boxes;
    UINT boxKind;
  };
  const Case cases[] = {
      {"open, file must exist, missing", false, OFN_FILEMUSTEXIST, "missing.vlr", IDOK, false, 1, MB_OK},
      {"open, file must exist, present", false, OFN_FILEMUSTEXIST, "present.vlr", IDOK, true, 0, 0},
      {"open, no flag, missing", false, 0, "missing.vlr", IDOK, true, 0, 0},
      {"open, path must exist, no folder", false, OFN_PATHMUSTEXIST, "nofolder/a.vlr", IDOK, false, 1, MB_OK},
      {"save, path must exist, no folder", true, OFN_PATHMUSTEXIST, "nofolder/a.vlr", IDOK, false, 1, MB_OK},
      {"save, path must exist, new file", true, OFN_PATHMUSTEXIST, "new.vlr", IDOK, true, 0, 0},
      {"save, overwrite prompt, Yes", true, OFN_OVERWRITEPROMPT, "present.vlr", IDYES, true, 1, MB_YESNO},
      {"save, overwrite prompt, No", true, OFN_OVERWRITEPROMPT, "present.vlr", IDNO, false, 1, MB_YESNO},
      {"save, overwrite prompt, new file", true, OFN_OVERWRITEPROMPT, "new.vlr", IDYES, true, 0, 0},
      {"save, no prompt, existing", true, 0, "present.vlr", IDYES, true, 0, 0},
      {"open, a folder", false, 0, "sub", IDOK, false, 0, 0},
      {"save, a folder", true, 0, "sub", IDOK, false, 0, 0},
  };
  velto::test::WriteFile(dir_ / "present.vlr", "x");
  fs::create_directory(dir_ / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    requests_.clear();
    boxAnswer_ = c.boxAnswer;
    Answer({c.answer});
    const BOOL result = Run(c.save, c.flags | OFN_EXPLORER | OFN_HIDEREADONLY);
    EXPECT_EQ(result != FALSE, c.accepted);
    EXPECT_EQ(requests_.size(), c.accepted ? 1u : 2u);
    if (c.accepted) {
      EXPECT_EQ(std::string(buffer_), Full(c.answer));
    } else {
      EXPECT_EQ(CommDlgExtendedError(), 0u) << "ending with Cancel is no error";
      EXPECT_EQ(requests_.back().attempt, 1);
      EXPECT_EQ(requests_.back().initialName, c.answer) << "the refused name is offered again";
    }
    ASSERT_EQ(static_cast<int>(boxes_.size()), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes_[0].type & MB_TYPEMASK, c.boxKind);
      EXPECT_NE(boxes_[0].text.find(Full(c.answer)), std::string::npos) << boxes_[0].text;
    }
  }
  EXPECT_TRUE(fs::exists(dir_ / "present.vlr"));
  EXPECT_FALSE(fs::exists(dir_ / "new.vlr")) << "a dialog only names a file";
}

TEST_F(FileDialogs, ARefusedAnswerIsFollowedByTheNextAndTheDefaultExtensionIsAdded) {
  velto::test::WriteFile(dir_ / "second.vlr", "x");
  Answer({"first", "second"});
  ASSERT_TRUE(Run(false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
  EXPECT_EQ(std::string(buffer_), Full("second.vlr"));
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find(Full("first.vlr")), std::string::npos);

  // An answer that has an extension keeps it; an absolute one is taken as it stands.
  velto::test::WriteFile(dir_ / "data.tbl", "x");
  requests_.clear();
  Answer({Full("data.tbl")});
  ASSERT_TRUE(Run(false, OFN_FILEMUSTEXIST));
  EXPECT_EQ(std::string(buffer_), Full("data.tbl"));
}

TEST_F(FileDialogs, ProgramTextNamesMeetTheFilesOnDisk) {
  velto::test::WriteFile(dir_ / (std::string(kProjectUtf8) + ".vlr"), "x");
  Answer({std::string(kProjectCp1251) + ".vlr"});
  ASSERT_TRUE(Run(false, OFN_FILEMUSTEXIST));
  EXPECT_EQ(std::string(buffer_), Full(std::string(kProjectCp1251) + ".vlr"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FileDialogs, ErrorsAndEndlessRefusals) {
  // A name longer than the buffer: the size needed comes back in the first two bytes.
  Answer({std::string(300, 'n') + ".vlr"});
  ofn_ = OPENFILENAME{};
  char small[64] = "";
  ofn_.lpstrFile = small;
  ofn_.nMaxFile = sizeof small;
  ofn_.lpstrInitialDir = folderText_.c_str();
  EXPECT_FALSE(GetSaveFileName(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD needed = 0;
  std::memcpy(&needed, small, sizeof needed);
  EXPECT_EQ(needed, Full(std::string(300, 'n') + ".vlr").size() + 1);

  OPENFILENAME bad;
  bad.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileName(&bad));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_FALSE(GetOpenFileName(nullptr));

  // A hook that insists on a missing file is taken for a Cancel in the end.
  int asked = 0;
  platform::SetFileDialogHook([&asked](const platform::FileDialogRequest&) {
    ++asked;
    return platform::FileDialogAnswer{true, "never-there.vlr", 0};
  });
  EXPECT_FALSE(Run(false, OFN_FILEMUSTEXIST));
  EXPECT_GT(asked, 1);
  EXPECT_LT(asked, 100);
}

TEST_F(FileDialogs, HeadlessWithoutAHookIsCancelled) {
  if (!platform::IsHeadless()) GTEST_SKIP() << "a display is in use";
  platform::SetFileDialogHook(nullptr);
  EXPECT_FALSE(Run(true, OFN_OVERWRITEPROMPT));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(Run(false, OFN_FILEMUSTEXIST));
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
