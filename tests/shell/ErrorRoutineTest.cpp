// The program error routine: what it records, sounds and shows, and that it always raises.
#include "platform/Resources.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velto::test::BoxRecorder;

class ErrorRoutine : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::SetErrorLineSink([this](const kvstring& l) { lines.push_back(l); });
  }
  void TearDown() override {
    velto::SetErrorLineSink(nullptr);
    velto::SetErrorBoxHandler(nullptr);
    velto::SetCurrentProjectProbe(nullptr);
    velto::SetObjectEditorWindowProbe(nullptr);
  }
  std::vector<kvstring> lines;
};

TEST_F(ErrorRoutine, RecordsShowsAndRaises) {
  const HWND editor = reinterpret_cast<HWND>(0x4242);
  struct {
    const char* name;
    bool project;
    bool editorOpen;
    bool systemModal;
    bool beeped;
    HWND owner;
  } cases[] = {
      {"no project, no editor", false, false, false, false, nullptr},
      {"a current project sounds first", true, false, false, true, nullptr},
      {"the object editor owns the box", false, true, false, false, editor},
      {"system modal: no sound, no editor", true, true, true, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<velto::ErrorBoxRequest> boxes;
    velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { boxes.push_back(r); });
    velto::SetCurrentProjectProbe([&c] { return c.project; });
    velto::SetObjectEditorWindowProbe([&c, editor] { return c.editorOpen ? editor : nullptr; });
    lines.clear();
    bool raised = false;
    try {
      if (c.systemModal) ReportErrorSystemModal(1, "\nMVK_Message:Mistake in number of parameter");
      else ReportError("project.InsertBefore");
    } catch (const VeltoProgException&) {
      raised = true;
    }
    // The caller that caught the exception goes on; the text stays in the output window.
    EXPECT_TRUE(raised);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, lines[0]);
    EXPECT_EQ(boxes[0].beeped, c.beeped);
    EXPECT_EQ(boxes[0].systemModal, c.systemModal);
    if (c.owner) {
      EXPECT_EQ(boxes[0].owner, c.owner);
    }
  }
}

TEST_F(ErrorRoutine, TheBoxIsTitledMessage) {
  BoxRecorder boxes;
  EXPECT_THROW(ReportError("~WindowShell"), VeltoProgException);
  EXPECT_THROW(ReportErrorSystemModal(1, "x"), VeltoProgException);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].caption, "Message");
  EXPECT_EQ(boxes.boxes[0].type, MB_ICONWARNING);
  EXPECT_EQ(boxes.boxes[1].type, MB_ICONWARNING | MB_SYSTEMMODAL);
}

TEST_F(ErrorRoutine, TheLastSystemErrorIsShownAndTheCallerGoesOn) {
  BoxRecorder boxes;
  // In the program's language.
  ASSERT_TRUE(platform::SetResourceLanguage("en"));
  SetLastError(ERROR_FILE_NOT_FOUND);
  ShowLastSystemError();
  platform::SetResourceLanguage("ru");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Velto");
  EXPECT_EQ(boxes.boxes[0].text, "The system cannot find the file specified.");
  EXPECT_EQ(boxes.boxes[0].type, MB_ICONINFORMATION);
}

}  // namespace
