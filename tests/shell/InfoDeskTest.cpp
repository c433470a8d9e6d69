// The message desk: pushing, trimming, flushing, showing, the fall-backs for missing texts, the
// expansion of resource texts, and use from two threads.
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <map>
#include <thread>
#include <vector>

namespace {

struct Box {
  HWND owner;
  kvstring text;
  kvstring caption;
  UINT type;
};

class DeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteInfoDesk();
    velto::DeskServices s;
    s.messageText = [this](int id, kvstring& t) {
      auto it = messages.find(id);
      if (it == messages.end()) return false;
      t = it->second;
      return true;
    };
    s.resourceText = [this](int id, kvstring& t) {
      auto it = resources.find(id);
      if (it == resources.end()) return false;
      t = it->second;
      return true;
    };
    s.hasOutputWindow = [this] { return outputWindow; };
    s.addOutputLine = [this](const kvstring& l) { lines.push_back(l); };
    s.statusText = [this](const kvstring& t, bool error) {
      status = t;
      statusIsError = error;
    };
    s.messageBox = [this](HWND owner, const kvstring& text, const kvstring& caption, UINT type) {
      boxes.push_back({owner, text, caption, type});
      return 6;  // IDYES
    };
    s.beep = [this] { ++beeps; };
    s.isEnglish = [this] { return english; };
    s.focusWindow = [] { return reinterpret_cast<HWND>(0x77); };
    s.isWindowVisible = [](HWND w) { return w == reinterpret_cast<HWND>(0x11); };
    s.russianMessageFile = "messages_ru";
    velto::SetDeskServices(std::move(s));
    velto::SetErrorBoxHandler([this](const velto::ErrorBoxRequest& r) { errorBoxes.push_back(r.text); });
    velto::SetErrorLineSink([](const kvstring&) {});
    resources[44] = "VELTO";
  }
  void TearDown() override {
    velto::SetDeskServices({});
    velto::SetErrorBoxHandler(nullptr);
    velto::SetErrorLineSink(nullptr);
    DeleteInfoDesk();
  }

  std::map<int, kvstring> messages, resources;
  bool outputWindow = true;
  bool english = false;
  std::vector<kvstring> lines;
  std::vector<Box> boxes;
  std::vector<kvstring> errorBoxes;
  kvstring status;
  bool statusIsError = false;
  int beeps = 0;
};

TEST_F(DeskTest, ArgumentsOfEveryKindAndMissingOnes) {
  messages[5400 + 82] = "W:command @1 has no @2 (@3) [@4|@5]";
  const kvstring name = "car.comDynamics";
  const std::int32_t n = 42;
  const double x = 2.5;
  InfoDesk* d = GetInfoDesk();
  d->AddMessage(5400, 82, InfoDesk::kText, &name, InfoDesk::kInt, &n, InfoDesk::kDouble, &x, 9, &n, 0, nullptr);
  d->AddMessage(5400, 82, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
  d->Flush();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "W:command car.comDynamics has no 42 (2.5) [|]");
  EXPECT_EQ(lines[1], "W:command  has no  () [|]");
}

TEST_F(DeskTest, ReusedPlaceDoesNotKeepOldArguments) {
  messages[700 + 1] = "I:@1 @2 @3";
  InfoDesk* d = GetInfoDesk();
  d->Add(700, 1, "a", "b", "c");
  d->Flush();
  const kvstring x = "x", y = "y";
  d->AddMessage(700, 1, 0, &x, 0, &y);
  d->Flush();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "I:x y ");
}

TEST_F(DeskTest, SetTopOnlyWithinTheCount) {
  InfoDesk* d = GetInfoDesk();
  for (int i = 0; i < 3; ++i) d->Add(700, i);
  d->SetTop(5);
  EXPECT_EQ(d->count(), 3);
  d->SetTop(-1);
  EXPECT_EQ(d->count(), 3);
  d->SetTop(1);
  EXPECT_EQ(d->count(), 1);
  EXPECT_EQ(d->GetPending(0).number, 0);
  d->SetTop(0);
  EXPECT_EQ(d->count(), 0);
}

TEST_F(DeskTest, ShowPopsTheLastAndFlushWritesTheRest) {
  messages[5300 + 1] = "W:first";
  messages[5300 + 2] = "E: second message";
  InfoDesk* d = GetInfoDesk();
  d->Add(5300, 1);
  d->Add(5300, 2);
  const int answer = d->Show(reinterpret_cast<HWND>(0x11), 44, 0x30);
  EXPECT_EQ(answer, 6);
  ASSERT_EQ(boxes.size(), 1u);
  // The prefix up to the first colon is dropped; the blank after it stays.
  EXPECT_EQ(boxes[0].text, " second message");
  EXPECT_EQ(boxes[0].caption, "VELTO");
  EXPECT_EQ(boxes[0].type, 0x30u);
  EXPECT_EQ(boxes[0].owner, reinterpret_cast<HWND>(0x11));  // visible owner
  EXPECT_EQ(d->count(), 1);
  d->Flush();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "W:first");
  EXPECT_EQ(d->count(), 0);
  EXPECT_EQ(beeps, 1);
}

TEST_F(DeskTest, ShowOwnerRule) {
  messages[700 + 1] = "I:x";
  InfoDesk* d = GetInfoDesk();
  d->Add(700, 1);
  d->Show(reinterpret_cast<HWND>(0x22), 44, 0);  // hidden owner: the focus window
  d->Add(700, 1);
  d->Show(nullptr, 44, 0);  // no owner at all
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, reinterpret_cast<HWND>(0x77));
  EXPECT_EQ(boxes[1].owner, nullptr);
  // With nothing pending the box is empty.
  d->Show(nullptr, 44, 0);
  EXPECT_EQ(boxes[2].text, "");
}

TEST_F(DeskTest, FlushMarksErrorBatchesAndSetsTheStatusLine) {
  messages[5200 + 6] = "Е:нет решения"_kv;  // Cyrillic capital Е
  messages[5200 + 7] = "W:last";
  InfoDesk* d = GetInfoDesk();
  d->Add(5200, 6);
  d->Add(5200, 7);
  d->Flush();
  EXPECT_EQ(status, "W:last");
  EXPECT_TRUE(statusIsError);
  d->Add(5200, 7);
  d->Flush();
  EXPECT_FALSE(statusIsError);
}

TEST_F(DeskTest, FlushWithoutOutputWindowKeepsTheMessages) {
  outputWindow = false;
  InfoDesk* d = GetInfoDesk();
  d->Add(700, 1);
  d->Flush();
  EXPECT_EQ(d->count(), 1);
  EXPECT_EQ(beeps, 0);
  outputWindow = true;
  messages[701] = "I:later";
  d->Flush();
  EXPECT_EQ(lines, std::vector<kvstring>{"I:later"});
}

TEST_F(DeskTest, MissingTexts) {
  InfoDesk* d = GetInfoDesk();
  // English: the status line names the message; nothing reaches the output window.
  english = true;
  d->Add(5400, 95);
  d->Flush();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(status, "nSorry,the message (5400:95) is not translated to the English");
  d->Add(5400, 95);
  kvstring t;
  EXPECT_EQ(d->PopText(t), "Sorry,the message (5400:95) is not translated to the English");
  // Russian: a box names the message file; the status line is left alone.
  english = false;
  status = "";
  d->Add(5400, 95);
  d->Flush();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Не найдено сообщение в messages_ru-5400:95"_kv);
  EXPECT_EQ(boxes[0].caption, "VELTO");
  EXPECT_EQ(status, "");
  EXPECT_TRUE(lines.empty());
}

TEST_F(DeskTest, ExpandResourceTexts) {
  const kvstring a = "abc";
  const std::int32_t n = 42;
  const double x = 0.5;
  struct {
    const char* text;
    const char* expanded;
    int programmingErrors;
  } cases[] = {
      {"@1$", "abc\n", 0},
      {"n=^2.", "n=42.", 0},
      {"x=&3", "x=0.5", 0},
      {"[^7]", "[]", 1},          // a bad digit: the error box, nothing inserted
      {"end^", "end", 1},         // the terminating character is consumed and reported
      {"@4 and @5", " and ", 0},  // null arguments add nothing
      {"100%", "100%", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    errorBoxes.clear();
    kvstring out;
    ExpandResString(out, c.text, static_cast<int>(std::strlen(c.text)), &a, &n, &x, nullptr, nullptr);
    EXPECT_EQ(out, c.expanded);
    EXPECT_EQ(static_cast<int>(errorBoxes.size()), c.programmingErrors);
    if (c.programmingErrors) {
      EXPECT_EQ(errorBoxes[0], "\nMVK_Message:Mistake in number of parameter");
    }
  }
}

TEST_F(DeskTest, LoadResStringAndItsMissingTextBox) {
  resources[109] = "Окно вывода @1"_kv;
  const kvstring arg = "1";
  kvstring out;
  EXPECT_EQ(LoadResString(out, 109, &arg), "Окно вывода 1"_kv);
  EXPECT_TRUE(boxes.empty());
  LoadResString(out, 9999);
  EXPECT_EQ(out, "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "9999");
  EXPECT_EQ(boxes[0].text, "\nMVK_Message:The message is not found:9999");
  english = true;
  LoadResString(out, 9999);
  EXPECT_EQ(boxes[1].text, "\nSorry, the message is not translated into English:9999");
}

TEST_F(DeskTest, TwoThreadsPushWhileTheUiFlushes) {
  messages[700 + 1] = "I:@1";
  InfoDesk* d = GetInfoDesk();
  constexpr int kPerThread = 5000;
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  auto pusher = [&](int base) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kPerThread; ++i) {
      const std::int32_t v = base + i;
      d->AddMessage(700, 1, InfoDesk::kInt, &v);
    }
    ++finished;
  };
  std::thread t1(pusher, 0), t2(pusher, 100000);
  go = true;
  // The UI side flushes while the others push: nothing is lost or written twice.
  while (finished < 2) d->Flush();
  t1.join();
  t2.join();
  d->Flush();
  ASSERT_EQ(lines.size(), 2u * kPerThread);
  std::set<std::string> seen;
  for (const auto& l : lines) seen.insert(l.str());
  EXPECT_EQ(seen.size(), 2u * kPerThread);
}

// A box shown from the interface while the run thread pushes, trims back (a correction that failed drops
// what it pushed) and flushes: every box shows its own message, and the run's lines are only its own.
TEST_F(DeskTest, ABoxShownWhileTheRunThreadTrimsAndFlushesShowsItsOwnMessage) {
  messages[5400 + 82] = "W5482: settings of @1";
  messages[700 + 1] = "I:run @1";
  InfoDesk* d = GetInfoDesk();
  std::atomic<bool> stop{false};
  std::thread run([&] {
    for (std::int32_t i = 0; !stop; ++i) {
      const int level = d->GetCount();
      d->AddMessage(700, 1, InfoDesk::kInt, &i);
      if (i % 2) d->SetTop(level);
      if (i % 3 == 0) d->Flush();
    }
  });
  constexpr int kBoxes = 3000;
  for (int i = 0; i < kBoxes; ++i) d->ShowMessage(nullptr, 44, 0x30, 5400, 82, kvstring::FromUtf8(std::to_string(i)));
  stop = true;
  run.join();
  ASSERT_EQ(boxes.size(), static_cast<std::size_t>(kBoxes));
  int wrong = 0;
  std::string first;
  for (int i = 0; i < kBoxes; ++i)
    if (boxes[i].text != kvstring::FromUtf8(" settings of " + std::to_string(i)) && !wrong++) first = boxes[i].text.ToUtf8();
  EXPECT_EQ(wrong, 0) << "boxes without their own message; the first shows \"" << first << "\"";
  for (const kvstring& line : lines) ASSERT_EQ(line.ToUtf8().rfind("I:run ", 0), 0u) << line.ToUtf8();
}

}  // namespace
