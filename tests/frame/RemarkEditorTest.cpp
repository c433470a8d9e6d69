// The remark editor as a user reaches it: the project remark from the Project menu (1414), an object's
// remark from its context menu (10030). An edit saves exactly as the same remark typed into the project
// text; a double quote is refused; Cancel and an unchanged OK leave the project as it was; a remark the
// user may not change is shown read-only. The remark of an assembly file is read without loading it.
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "platform/WinControls.h"
#include "shell/ObjectMenu.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ObjectMenuClicks.h"
#include "tests/support/TestSupport.h"
#include "texted/RemarkEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string RemarkReplaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class RemarkEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(IDOK);
    source_ = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
    ASSERT_TRUE(Open(source_));
    before_ = WriteProjectTextToString();
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    CloseProject();
    boxes_.reset();
    program_.reset();
  }
  bool Open(const std::string& text) {
    CloseProject();
    std::ofstream(dir_ / "pendulum.vlr", std::ios::binary) << text;
    m_ = CreateProjectManager();
    return m_ && m_->Open(kvstring((dir_ / "pendulum.vlr").string().c_str()), true, false);
  }
  void CloseProject() {
    if (!m_) return;
    m_->Close(false);
    DestroyProjectManager(m_);
    m_ = nullptr;
  }
  // What the project saves when its text holds this edit.
  std::string SavedFromText(const std::string& text) {
    EXPECT_TRUE(Open(text));
    return WriteProjectTextToString();
  }
  // The editor, opened by `open`, gets `typed` and OK (then Cancel when it stays); what it showed is kept.
  bool Edit(const std::function<void()>& open, const char* typed, bool cancel = false) {
    bool closedByOk = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "MVKEDITTEXT") return;
      char buffer[512] = {};
      GetWindowText(dialog, buffer, sizeof buffer);
      caption_ = buffer;
      GetDlgItemText(dialog, 110, buffer, sizeof buffer);
      shown_ = buffer;
      readOnly_ = (GetWindowLongPtr(GetDlgItem(dialog, 110), GWL_STYLE) & ES_READONLY) != 0;
      if (typed) SetDlgItemText(dialog, 110, typed);
      velto::test::PressControl(dialog, cancel ? 507 : 506);
      closedByOk = !cancel && (!IsWindow(dialog) || !IsWindowVisible(dialog));
      if (IsWindow(dialog) && IsWindowVisible(dialog)) velto::test::PressControl(dialog, 507);
    });
    open();
    velto::test::PumpMessages();
    platform::SetModalDialogHook(nullptr);
    return closedByOk;
  }
  void ProjectRemark() {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1414), velto::test::MenuChoice::kChosen) << "the project remark's menu item";
  }
  void ObjectRemark(const char* name) {
    mvkPassport* object = m_->GetRoot()->FindChild(name);
    ASSERT_NE(object, nullptr) << name;
    ASSERT_TRUE(velto::objmenu::IsObjectCommandEnabled(10030, object));
    EXPECT_TRUE(velto::test::ChooseInObjectMenu(object, 10030)) << "the remark item of " << name << "'s menu";
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::unique_ptr<velto::test::BoxRecorder> boxes_;
  manager* m_ = nullptr;
  std::string source_, before_, caption_, shown_;
  bool readOnly_ = false;
};

TEST_F(RemarkEditor, EditedRemarksSaveAsTheSameRemarksTypedIntoTheText) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the object's menu needs a display";
  const std::string oldRemark = "A simple pendulum: a bob on a massless rod swinging under gravity.";
  ASSERT_TRUE(Edit([&] { ProjectRemark(); }, "A bob of 2 kg on a rod of 1 m."));
  EXPECT_NE(shown_.find(oldRemark), std::string::npos) << "the editor shows the remark in force";
  EXPECT_FALSE(readOnly_);
  EXPECT_TRUE(m_->IsModified());
  ASSERT_TRUE(Edit([&] { ObjectRemark("length"); }, "Arm of the bob"));
  EXPECT_NE(caption_.find("length"), std::string::npos) << caption_;
  const std::string edited = WriteProjectTextToString();
  EXPECT_EQ(edited, SavedFromText(RemarkReplaced(RemarkReplaced(source_, oldRemark, "A bob of 2 kg on a rod of 1 m."),
                                           "scalar length=", "scalar length \"Arm of the bob\"=")));
  EXPECT_NE(edited.find("scalar length \"Arm of the bob\"="), std::string::npos);
}

TEST_F(RemarkEditor, AQuoteIsRefusedAndCancelOrNoChangeLeavesTheProject) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the object's menu needs a display";
  EXPECT_FALSE(Edit([&] { ObjectRemark("mass"); }, "the \"heavy\" bob"));
  ASSERT_EQ(boxes_->boxes.size(), 1u);
  EXPECT_NE(boxes_->boxes[0].text.str().find("double quotes"), std::string::npos) << boxes_->boxes[0].text.str();
  EXPECT_FALSE(Edit([&] { ProjectRemark(); }, "Another remark", true));
  EXPECT_TRUE(Edit([&] { ProjectRemark(); }, nullptr));  // OK without a change
  EXPECT_FALSE(m_->IsModified());
  EXPECT_EQ(WriteProjectTextToString(), before_);
}

TEST_F(RemarkEditor, ARemarkOutsideTheUsersReachIsShownReadOnly) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the assembly's menu needs a display";
  // Another assembly's description (its item of the assembly's menu) is only read; OK changes nothing.
  std::ofstream(dir_ / "part.vlr") << "set remark=\n\"The part's own text.\";\nscalar a=1;\n";
  ASSERT_TRUE(Open(source_ + "node n=nodePoint( pivot );\nassembly part=assembly( \"part.vlr\", n );\n"));
  mvkPassport* part = m_->GetRoot()->FindChild("part");
  ASSERT_NE(part, nullptr);
  const std::string before = WriteProjectTextToString();
  EXPECT_TRUE(Edit([&] { EXPECT_TRUE(velto::test::ChooseInObjectMenu(part, 10031)) << "the description item of part's menu"; },
                   "changed"));
  EXPECT_TRUE(readOnly_);
  EXPECT_EQ(WriteProjectTextToString(), before);
  EXPECT_FALSE(m_->IsModified());
}

TEST(AssemblyFileRemark, TheRemarkStatementsTextIsRead) {
  velto::test::TempDir dir;
  struct Case {
    const char* text;
    const char* remark;
  } const cases[] = {
      {"/* banner: remark=\"not this\" */\nset remark=\n\"The second text.\";\nscalar a=1;\n", "The second text."},
      {"// remark = \"in a comment\"\nset remark = \"Kept\";\n", "Kept"},
      {"scalar a \"remark\"=1;\nset title=\"x\";\n", ""},
      {"set remark=\n\"Unended", "Unended"},
      {"scalar a=1;\n", ""},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "a.vlr", std::ios::binary) << c.text;
    EXPECT_EQ(ReadAssemblyFileRemark(kvstring((dir / "a.vlr").string().c_str())).str(), c.remark) << c.text;
  }
  EXPECT_EQ(ReadAssemblyFileRemark(kvstring((dir / "none.vlr").string().c_str())).str(), "");
}

}  // namespace
