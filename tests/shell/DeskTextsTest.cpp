// Every desk message the program's code raises with a literal (group, number) has a text in both
// languages: a user never sees "message not found" instead of the reason.
#include "platform/Resources.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// (group, number) -> the first source file that raises it. The calls that queue a desk message take the
// group and the number as their first two arguments.
std::map<std::pair<int, int>, std::string> RaisedMessages() {
  static const std::regex call(
      R"(\b(Add|AddMessage|Desk|DeskBox|ReportDesk)\s*\(\s*(?:[A-Za-z_][\w>.-]*\s*,\s*)?(\d{3,4})\s*,\s*(\d{1,3})\s*[,)])");
  std::map<std::pair<int, int>, std::string> out;
  const fs::path root = velto::test::SourceDir();
  for (const char* folder : {"shell", "model", "kernel", "files", "experiments", "expressions", "numerics",
                             "platform", "kvcore", "ui"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string text = velto::test::ReadFile(e.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const int group = std::stoi((*it)[2].str());
        const int number = std::stoi((*it)[3].str());
        if (group % 100 != 0) continue;
        out.emplace(std::make_pair(group, number), fs::relative(e.path(), root).string());
      }
    }
  }
  return out;
}

TEST(DeskTexts, EveryRaisedMessageHasATextInBothLanguages) {
  velto::test::EnsureApplication();
  const auto raised = RaisedMessages();
  // The scan finds the program's messages (a broken pattern would find none and prove nothing).
  ASSERT_GT(raised.size(), 100u);
  for (const auto& [id, file] : raised) {
    for (const char* language : {"ru", "en"}) {
      std::string text;
      EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages,
                                             static_cast<UINT>(id.first + id.second), text, language) &&
                  !text.empty())
          << "(" << id.first << ", " << id.second << ") raised in " << file << " has no " << language << " text";
    }
  }
}

// The name table's "name taken" and the event's "timer is no relative-time sensor" are two messages: a
// repeated name (a CAD part renamed, say) must not be reported as an event's timer.
TEST(DeskTexts, ANameTakenIsNoEventTimer) {
  velto::test::EnsureApplication();
  const struct {
    const char* language;
    const char* eventWord;
  } languages[] = {{"en", "event"}, {"ru", "\xD1\x81\xD0\xBE\xD0\xB1\xD1\x8B\xD1\x82\xD0\xB8"}};
  for (const auto& l : languages) {
    std::string taken, timer;
    ASSERT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, 5405, taken, l.language));
    ASSERT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, 5499, timer, l.language));
    const std::string takenUtf8 = kvstring(taken).ToUtf8(), timerUtf8 = kvstring(timer).ToUtf8();
    EXPECT_EQ(takenUtf8.find(l.eventWord), std::string::npos) << takenUtf8;
    EXPECT_NE(timerUtf8.find(l.eventWord), std::string::npos) << timerUtf8;
    EXPECT_NE(takenUtf8.find("@1"), std::string::npos) << "the name taken";
  }
}

}  // namespace
