// The status line and the program state on the program's own frame (hidden): the states, the views the
// status window takes at a width of 800 pixels, the time and progress texts, and the persistent text.
#include "kit/StatusLine.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/KernelLink.h"
#include "model/Units.h"
#include "platform/WinGdi.h"
#include "platform/WinStatusBar.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace kl = velto::kernel_link;

kvstring Res(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

std::vector<int> Parts(HWND status) {
  int edges[8] = {};
  const int n = static_cast<int>(SendMessage(status, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)));
  return std::vector<int>(edges, edges + n);
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<velto::test::RunningProgram>();
    line_ = GetStatusLineObject();
    ASSERT_NE(line_, nullptr);
    ASSERT_NE(line_->GetWindow(), nullptr);
    // The status window as wide as an 800-pixel client area.
    line_->Resize(800, 600);
    time_ = 0.0;
    auto& sources = GetStatusLineSources();
    sources = StatusLineSources();
    sources.modelTime = [this] { return time_; };
    sources.runningTaskName = [this] { return task_; };
    sources.projectKind = [this] { return projectKind_; };
    sources.journalViewed = [this] { return journalViewed_; };
    sources.runDuration = [] { return 10.0; };
    sources.stepCounter = [this] { return steps_; };
  }
  void TearDown() override {
    task_ = kvstring();
    StatusLine::SetState(1);
    GetStatusLineSources() = StatusLineSources();
    program_.reset();
  }

  std::unique_ptr<velto::test::RunningProgram> program_;
  StatusLine* line_ = nullptr;
  double time_ = 0.0;
  double steps_ = 0.0;
  kvstring task_;
  int projectKind_ = 1;
  bool journalViewed_ = false;
};

TEST(ProgramState, WithoutAStatusLineTheStateIsOnlyNoted) {
  ASSERT_EQ(GetStatusLineObject(), nullptr);
  const int before = StatusLine::GetState();
  EXPECT_EQ(StatusLine::SetState(2), 2);
  EXPECT_EQ(StatusLine::GetState(), 2);
  EXPECT_EQ(kl::GetProgramState(), 2) << "the run thread's readers see the same number";
  // Values outside 0..9 change nothing.
  for (int bad : {-1, 10, 100}) {
    EXPECT_EQ(StatusLine::SetState(bad), 2) << bad;
    EXPECT_EQ(StatusLine::GetState(), 2) << bad;
  }
  StatusLine::SetState(before);
}

TEST_F(StatusLineTest, EveryBusyStateEnablesStop) {
  for (int state = 0; state <= 9; ++state) {
    kvShell->GrayCommand(1212);
    StatusLine::SetState(state);
    const UINT flags = GetMenuState(kvShell->GetFrameMenu(), 1212, MF_BYCOMMAND);
    ASSERT_NE(flags, 0xFFFFFFFFu) << "the frame menu has Stop";
    EXPECT_EQ((flags & MF_GRAYED) == 0, state != 0 && state != 1) << "state " << state;
  }
}

TEST_F(StatusLineTest, RunStartTimeAndTheRefusedEndOfATask) {
  time_ = 3.0;
  StatusLine::SetState(2);
  EXPECT_EQ(line_->GetRunStartTime(), 3.0);
  time_ = 5.0;
  StatusLine::SetState(2);
  EXPECT_EQ(line_->GetRunStartTime(), 3.0) << "entering 2 again keeps the first start";
  StatusLine::SetState(0);
  StatusLine::SetState(2);
  EXPECT_EQ(line_->GetRunStartTime(), 5.0) << "a new run takes a new start";

  task_ = "T";
  StatusLine::SetState(8);
  EXPECT_EQ(StatusLine::SetState(0), 8) << "research does not return while a task runs";
  EXPECT_EQ(StatusLine::GetState(), 8);
  task_ = kvstring();
  EXPECT_EQ(StatusLine::SetState(0), 0);
}

TEST_F(StatusLineTest, ViewsOfTheStates) {
  struct Case {
    int state;
    std::vector<int> parts;
    bool bar;
  };
  const Case cases[] = {
      {1, {650, -1}, false},      {0, {520, 650, -1}, false}, {3, {520, 650, -1}, false}, {5, {520, 650, -1}, false},
      {8, {520, 650, -1}, false}, {9, {520, 650, -1}, false}, {2, {520, 650, -1}, true},  {4, {520, 650, -1}, true},
      {6, {520, 650, -1}, true},  {7, {520, 650, -1}, true},
  };
  for (const Case& c : cases) {
    // The progress states keep the parts they find: each starts from the idle view.
    StatusLine::SetState(0);
    StatusLine::SetState(c.state);
    EXPECT_EQ(Parts(line_->GetWindow()), c.parts) << "state " << c.state;
    EXPECT_EQ(line_->GetProgressBar() != nullptr, c.bar) << "state " << c.state;
  }

  // Editing view: part 1 names a main project or a subproject.
  struct Project {
    int kind;
    bool journal;
    int editing;  // the text of part 1 while editing; 0 none
    int idle;     // the text of part 2 in research
  };
  for (const Project& p : {Project{1, false, 120, 121}, Project{2, false, 198, 194}, Project{1, true, 120, 135},
                           Project{0, false, 0, 0}}) {
    projectKind_ = p.kind;
    journalViewed_ = p.journal;
    StatusLine::SetState(1);
    EXPECT_EQ(line_->GetPartText(1), p.editing ? Res(p.editing) : kvstring()) << p.kind;
    EXPECT_EQ(line_->GetPartText(0), Res(127));
    time_ = 2.5;
    StatusLine::SetState(0);
    EXPECT_EQ(line_->GetPartText(2), p.idle ? Res(p.idle) : kvstring()) << p.kind << p.journal;
    EXPECT_EQ(line_->GetPartText(1), FormatStatusTime(2.5).Trim()) << "the idle view shows the model time";
  }
}

TEST_F(StatusLineTest, TheProgressBarSitsInPartZero) {
  StatusLine::SetState(0);
  RECT part{};
  SendMessage(line_->GetWindow(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  StatusLine::SetState(2);
  HWND bar = line_->GetProgressBar();
  ASSERT_NE(bar, nullptr);
  RECT barRect{}, statusRect{};
  GetWindowRect(bar, &barRect);
  GetWindowRect(line_->GetWindow(), &statusRect);
  EXPECT_EQ(barRect.left - statusRect.left, part.left + 4);
  EXPECT_EQ(barRect.top - statusRect.top, part.top + 2);
  EXPECT_EQ(barRect.right - barRect.left, 200);
  EXPECT_EQ(barRect.bottom - barRect.top, (part.bottom - part.top) * 8 / 10);

  // A progress display for file work: -1 changes nothing, 100 removes the bar.
  StatusLine::SetState(0);
  line_->ShowProgress(40, "reading");
  ASSERT_NE(line_->GetProgressBar(), nullptr);
  EXPECT_EQ(SendMessage(line_->GetProgressBar(), PBM_GETPOS, 0, 0), 40);
  line_->ShowProgress(-1, "reading");
  EXPECT_EQ(SendMessage(line_->GetProgressBar(), PBM_GETPOS, 0, 0), 40);
  line_->ShowProgress(100, "reading");
  EXPECT_EQ(line_->GetProgressBar(), nullptr);
  EXPECT_EQ(StatusLine::GetState(), 0) << "file work leaves the state alone";
}

TEST_F(StatusLineTest, TimeTexts) {
  const kvstring unit = saUnits(1.0, 0, 0, 1, 0, 0, 0, 0).GetUnitsText();
  ASSERT_FALSE(unit.IsEmpty());
  struct Case {
    double t;
    const char* format;
  };
  for (const Case& c : {Case{150.0, "%15.7e"}, Case{5.0, "%14.10f"}, Case{5e-11, "%15.7e"}, Case{0.0, "%14.10f"},
                        Case{99.0, "%14.10f"}, Case{-3.0, "%14.10f"}}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, c.format, c.t);
    EXPECT_EQ(FormatStatusTime(c.t), kvstring(expected) + unit) << c.t;
  }
}

// The time part of the idle view is 130 pixels wide: an exponential time and its unit fit it whole.
TEST_F(StatusLineTest, TimeTextsFitTheirPart) {
  const kvstring unit = saUnits(1.0, 0, 0, 1, 0, 0, 0, 0).GetUnitsText();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  const auto width = [dc](const kvstring& t) {
    SIZE s{};
    GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
    return static_cast<int>(s.cx);
  };
  constexpr int kRoom = 130 - 6;
  for (double t : {150.0, 1.234567e5, 5e-11, -2.5e7, 5.0, 0.0}) {
    const kvstring text = FitStatusTime(t, kRoom);
    EXPECT_LE(width(text), kRoom) << text.ToUtf8();
    EXPECT_NE(text.str().find(unit.str()), std::string::npos) << "the unit stays: " << text.ToUtf8();
    EXPECT_NE(text.str()[0], ' ') << text.ToUtf8();
    // The number read back is the time to the digits shown.
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_NEAR(back, t, std::abs(t) * 1e-3 + 1e-12) << text.ToUtf8();
  }
  // Room to spare: the full form.
  EXPECT_EQ(FitStatusTime(150.0, 1000).str(), FormatStatusTime(150.0).Trim().str());
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(StatusLineTest, ProgressTexts) {
  // A dynamics run of 10 s started at 0, at 2.5 s.
  time_ = 0.0;
  StatusLine::SetState(0);
  StatusLine::SetState(2);
  time_ = 2.5;
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetLastPercent(), 25);
  EXPECT_EQ(SendMessage(line_->GetProgressBar(), PBM_GETPOS, 0, 0), 25);
  EXPECT_EQ(line_->GetProgressText(), Res(101) + " 25% ( system )");
  task_ = "T";
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetProgressText(), Res(101) + " 25% ( T )");
  // A run of no duration shows no progress instead of dividing by zero.
  GetStatusLineSources().runDuration = [] { return 0.0; };
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetLastPercent(), 0);

  // An equilibrium search, 7 of 100 iterations.
  StatusLine::SetState(0);
  steps_ = 40.0;
  StatusLine::SetState(4);
  steps_ = 47.0;
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetProgressText(), Res(103) + " (7 " + Res(209) + ")( T )");
  EXPECT_EQ(line_->GetLastPercent(), 7);
  GetStatusLineSources().equilibriumIterations = [] { return 0; };
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetLastPercent(), 0) << "a search of no iterations";

  // A replay of a journal of no frames leaves everything as it was.
  StatusLine::SetState(0);
  GetStatusLineSources().journalFrames = [](long long* current, long long* count) {
    *current = 0;
    *count = 0;
    return true;
  };
  StatusLine::SetState(7);
  const kvstring text = line_->GetProgressText();
  const int percent = line_->GetLastPercent();
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetProgressText(), text);
  EXPECT_EQ(line_->GetLastPercent(), percent);
  // With frames: the current one of the count.
  GetStatusLineSources().journalFrames = [](long long* current, long long* count) {
    *current = 30;
    *count = 40;
    return true;
  };
  line_->UpdateProgressText();
  EXPECT_EQ(line_->GetProgressText(), Res(135) + " 75%");
  EXPECT_EQ(SendMessage(line_->GetProgressBar(), PBM_GETPOS, 0, 0), 75);
}

TEST_F(StatusLineTest, OrdinaryAndPersistentTexts) {
  StatusLine::SetState(0);
  line_->SetText("busy", false);
  EXPECT_EQ(line_->GetPartText(0), kvstring("busy"));
  line_->SetText("", false);
  EXPECT_EQ(line_->GetPartText(0), kvstring("busy")) << "an empty text is ignored";
  for (int state : {2, 6, 7, 8}) {
    StatusLine::SetState(0);
    line_->SetText("before", false);
    StatusLine::SetState(state);
    const kvstring shown = line_->GetPartText(0);
    line_->SetText("during", true);
    EXPECT_EQ(line_->GetPartText(0), shown) << "state " << state;
    line_->SetErrorText("error");
    EXPECT_FALSE(line_->HasErrorText()) << "state " << state;
  }
  StatusLine::SetState(0);
  line_->SetErrorText("failed");
  EXPECT_TRUE(line_->HasErrorText());
  line_->SetText("other", false);
  EXPECT_TRUE(line_->HasErrorText());
  EXPECT_EQ(line_->GetPersistentText(), kvstring("failed"));
  line_->SetText("other", true);
  EXPECT_FALSE(line_->HasErrorText());
  EXPECT_EQ(line_->GetPartText(0), kvstring("other"));
  // Any state from 2 on drops a persistent text.
  line_->SetErrorText("failed");
  StatusLine::SetState(9);
  EXPECT_FALSE(line_->HasErrorText());
}

TEST_F(StatusLineTest, ThePersistentTextIsDrawnInTheCaptionColours) {
  StatusLine::SetState(0);
  line_->SetErrorText("WWWW");
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 120, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT whole{0, 0, 120, 20};
  FillRect(dc, &whole, GetSysColorBrush(COLOR_WINDOW));
  DRAWITEMSTRUCT item{0, 0, 0, ODA_DRAWENTIRE, 0, line_->GetWindow(), dc, RECT{10, 2, 110, 18}, 0};
  EXPECT_EQ(line_->DrawPersistentText(&item), 0);
  const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
  // The rectangle is filled, what is outside it is not; the text is in the caption text colour.
  EXPECT_EQ(GetPixel(dc, 105, 16), caption);
  EXPECT_EQ(GetPixel(dc, 5, 10), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, 60, 1), GetSysColor(COLOR_WINDOW));
  // The text from the rectangle's corner: pixels off the caption colour, the darkest in the caption
  // text colour.
  int textPixels = 0, solid = 0;
  for (int x = 10; x < 60; ++x) {
    for (int y = 2; y < 18; ++y) {
      textPixels += GetPixel(dc, x, y) != caption;
      solid += GetPixel(dc, x, y) == GetSysColor(COLOR_CAPTIONTEXT);
    }
  }
  EXPECT_GT(textPixels, 20);
  EXPECT_GT(solid, 0);
  // Without a persistent text nothing is drawn.
  line_->Clear();
  FillRect(dc, &whole, GetSysColorBrush(COLOR_WINDOW));
  line_->DrawPersistentText(&item);
  EXPECT_EQ(GetPixel(dc, 105, 16), GetSysColor(COLOR_WINDOW));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
