// The output window: lines from any thread, its two forms, its menu commands.
#include "platform/WinGdi.h"
#include "platform/WinThread.h"
#include "shell/OutputWindow.h"
#include "desk/PictureRequest.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"

#include <QtWidgets/QAbstractScrollArea>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using velto::test::BoxRecorder;
using velto::test::RunningProgram;

std::vector<std::string> Lines() {
  std::vector<std::string> out;
  HWND list = GetOutputWindow() ? GetOutputWindow()->GetListBox() : nullptr;
  if (!list) return out;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char line[512] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    out.emplace_back(line);
  }
  return out;
}

void AddOnWorker(int count, const char* prefix) {
  HANDLE thread = platform::StartThread([count, prefix] {
    for (int i = 0; i < count; ++i) GetOutputWindow()->AddLine((prefix + std::to_string(i)).c_str());
    return DWORD{0};
  });
  WaitForSingleObject(thread, 20000);
  CloseHandle(thread);
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    MoveWindow(kvShell->GetFrame(), 0, 0, 1000, 700, TRUE);
  }
  void TearDown() override {
    velto::SetCurrentProjectProbe(nullptr);
    program_.reset();
  }
  std::unique_ptr<RunningProgram> program_;
};

TEST_F(Output, LinesFromAnotherThreadWaitForTheListAndKeepTheirOrder) {
  OutputWindow* o = GetOutputWindow();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->GetListBox(), nullptr);
  AddOnWorker(5, "w");
  EXPECT_EQ(o->PendingCount(), 5);
  EXPECT_TRUE(Lines().empty());
  o->Show(true);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4"}));
  // A line of the UI thread comes after them.
  o->AddLine("ui");
  EXPECT_EQ(Lines().back(), "ui");
}

TEST_F(Output, LinesFromAnotherThreadReachTheListByAPostedCall) {
  OutputWindow* o = GetOutputWindow();
  o->AddLine("first");  // the list exists from now on
  AddOnWorker(3, "w");
  EXPECT_EQ(Lines().size(), 1u);  // not yet: the UI thread moves them in
  velto::test::PumpMessages();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "w0", "w1", "w2"}));
  EXPECT_EQ(o->PendingCount(), 0);
}

TEST_F(Output, NoLineIsLostWhenBothThreadsWriteAtOnce) {
  OutputWindow* o = GetOutputWindow();
  o->AddLine("start");
  HANDLE thread = platform::StartThread([] {
    for (int i = 0; i < 1500; ++i) GetOutputWindow()->AddLine(("w" + std::to_string(i)).c_str());
    return DWORD{0};
  });
  for (int i = 0; i < 1500; ++i) {
    o->AddLine(("u" + std::to_string(i)).c_str());
    if (i % 100 == 0) velto::test::PumpMessages();
  }
  WaitForSingleObject(thread, 20000);
  CloseHandle(thread);
  velto::test::PumpMessages();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3001u);
  // Each thread's lines keep their own order.
  int nextW = 0, nextU = 0;
  for (const auto& l : lines) {
    if (l[0] == 'w') {
      EXPECT_EQ(l, "w" + std::to_string(nextW++));
    } else if (l[0] == 'u') {
      EXPECT_EQ(l, "u" + std::to_string(nextU++));
    }
  }
  EXPECT_EQ(nextW, 1500);
  EXPECT_EQ(nextU, 1500);
}

TEST_F(Output, TheLastLineStaysInView) {
  OutputWindow* o = GetOutputWindow();
  o->Show(true);
  ASSERT_TRUE(o->IsDocked());
  for (int i = 0; i < 300; ++i) o->AddLine(("line " + std::to_string(i)).c_str());
  HWND list = o->GetListBox();
  RECT r{};
  GetClientRect(list, &r);
  const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  const int itemHeight = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(itemHeight, 0);
  EXPECT_GT(top, 250);
  EXPECT_GE(top + r.bottom / itemHeight, 299);
}

TEST_F(Output, TheFormsSwitchAndKeepTheLines) {
  OutputWindow* o = GetOutputWindow();
  o->AddLine("a");
  o->AddLine("b");
  o->Show(true);
  EXPECT_TRUE(o->IsDocked());
  EXPECT_NE(o->GetDockWindow(), nullptr);
  o->ToggleForm();
  EXPECT_FALSE(o->IsDocked());
  EXPECT_EQ(o->GetDockWindow(), nullptr);
  ASSERT_NE(o->GetMdiChild(), nullptr);
  EXPECT_EQ(GetParent(o->GetListBox()), o->GetMdiChild());
  char title[64] = {};
  GetWindowText(o->GetMdiChild(), title, sizeof title);
  EXPECT_EQ(kvstring(title), "Окно сообщений"_kv);
  o->ToggleForm();
  EXPECT_TRUE(o->IsDocked());
  EXPECT_EQ(o->GetMdiChild(), nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"}));
  // Hidden and shown again: the same form, the same lines.
  o->Show(false);
  EXPECT_FALSE(o->IsVisible());
  o->Show(true);
  EXPECT_TRUE(o->IsVisible());
  EXPECT_TRUE(o->IsDocked());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"}));
  // Closing the MDI form keeps the lines; showing again opens the MDI form.
  o->ToggleForm();
  SendMessage(o->GetMdiChild(), WM_CLOSE, 0, 0);
  EXPECT_EQ(o->GetMdiChild(), nullptr);
  EXPECT_FALSE(o->IsVisible());
  o->Show(true);
  EXPECT_FALSE(o->IsDocked());
  EXPECT_NE(o->GetMdiChild(), nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Output, TheMdiFormHasSevenTenthsByThreeTenthsOfTheFrame) {
  OutputWindow* o = GetOutputWindow();
  o->Show(true);
  o->ToggleForm();
  ASSERT_NE(o->GetMdiChild(), nullptr);
  RECT frame{}, child{};
  GetClientRect(kvShell->GetFrame(), &frame);
  GetWindowRect(o->GetMdiChild(), &child);
  // The child's window is its client area inside the sub-window's frame: at most the size asked.
  EXPECT_LE(child.right - child.left, frame.right * 7 / 10);
  EXPECT_GT(child.right - child.left, frame.right * 7 / 10 - 40);
  EXPECT_LE(child.bottom - child.top, frame.bottom * 3 / 10);
  EXPECT_GT(child.bottom - child.top, frame.bottom * 3 / 10 - 60);
}

TEST_F(Output, DoubleClicksSwitchTheFormOnlyWithAProject) {
  OutputWindow* o = GetOutputWindow();
  o->Show(true);
  // A double click with the mouse in the middle of the list.
  const auto doubleClick = [o] {
    const auto record = platform::internal::FindWindowRecord(o->GetListBox());
    auto* list = record ? qobject_cast<QAbstractScrollArea*>(record->widget.data()) : nullptr;
    ASSERT_NE(list, nullptr);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->viewport()->rect().center());
    velto::test::PumpMessages();
  };
  doubleClick();
  EXPECT_TRUE(o->IsDocked());
  velto::SetCurrentProjectProbe([] { return true; });
  doubleClick();
  EXPECT_FALSE(o->IsDocked());
}

TEST_F(Output, TheMenuCommandsFollowTheWindow) {
  OutputWindow* o = GetOutputWindow();
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 2201, "x");
  AppendMenu(menu, MF_STRING, 2203, "x");
  AppendMenu(menu, MF_STRING, 2204, "x");
  HMENU frameMenu = kvShell->GetFrameMenu();
  char text[128] = {};
  o->PrepareMenu(menu);
  GetMenuString(menu, 2201, text, sizeof text, MF_BYCOMMAND);
  EXPECT_EQ(kvstring(text), "Показать окно сообщений"_kv);
  EXPECT_TRUE(GetMenuState(frameMenu, 2204, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(menu, 2204, MF_BYCOMMAND) & MF_CHECKED);  // docked form
  o->Show(true);
  o->PrepareMenu(menu);
  GetMenuString(menu, 2201, text, sizeof text, MF_BYCOMMAND);
  EXPECT_EQ(kvstring(text), "Скрыть окно сообщений"_kv);
  // Visible but no project: 2204 stays greyed, 2203 is enabled.
  EXPECT_TRUE(GetMenuState(frameMenu, 2204, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(frameMenu, 2203, MF_BYCOMMAND) & MF_GRAYED);
  velto::SetCurrentProjectProbe([] { return true; });
  o->PrepareMenu(menu);
  EXPECT_FALSE(GetMenuState(frameMenu, 2204, MF_BYCOMMAND) & MF_GRAYED);
  // The frame's commands reach the window, chosen on the frame's menu bar.
  // Clear is greyed while the window is empty.
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(2203), velto::test::MenuChoice::kGreyed);
  o->AddLine("x");
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(2203), velto::test::MenuChoice::kChosen);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(2201), velto::test::MenuChoice::kChosen);
  EXPECT_FALSE(o->IsVisible());
  DestroyMenu(menu);
}

TEST_F(Output, ASecondOutputWindowIsRefused) {
  BoxRecorder boxes;
  OutputWindow* first = GetOutputWindow();
  {
    OutputWindow second(kvShell->GetFrame(), nullptr);
    EXPECT_EQ(GetOutputWindow(), first);
  }
  EXPECT_EQ(GetOutputWindow(), first);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Повторное создание окна вывода ошибок"_kv);
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_EQ(boxes.boxes[0].type, MB_ICONWARNING);
}

TEST_F(Output, ProgrammingErrorsAreListed) {
  BoxRecorder boxes;
  try {
    ReportError("project.InsertBefore");
  } catch (const VeltoProgException&) {
  }
  GetOutputWindow()->Show(true);
  EXPECT_EQ(Lines(), std::vector<std::string>{"project.InsertBefore"});
}


// A white memory context; the bounds of everything not white in it.
class Picture {
 public:
  Picture(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    const RECT all{0, 0, width, height};
    FillRect(dc_, &all, white);
    DeleteObject(white);
  }
  ~Picture() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  bool InkIn(int l, int t, int r, int b) const {
    for (int y = std::max(t, 0); y < std::min(b, height_); ++y)
      for (int x = std::max(l, 0); x < std::min(r, width_); ++x)
        if (At(x, y) != RGB(255, 255, 255)) return true;
    return false;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

PictureRequest Request(int l, int t, int r, int b, bool noClipping, bool frame) {
  return PictureRequest{l, t, r, b, static_cast<std::int16_t>(noClipping), 0, static_cast<std::int16_t>(frame), 96.0};
}

class OutputPicture : public Output {
 protected:
  void SetUp() override {
    Output::SetUp();
    OutputWindow* o = GetOutputWindow();
    o->Show(true);
    o->ToggleForm();
    ASSERT_NE(o->GetMdiChild(), nullptr);
    o->AddLine("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    o->AddLine("second line");
    SendMessage(o->GetListBox(), LB_SETTOPINDEX, 0, 0);
  }
  LRESULT Draw(HDC dc, const PictureRequest& r) {
    return SendMessage(GetOutputWindow()->GetMdiChild(), kPictureRequestMessage, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(&r));
  }
};

TEST_F(OutputPicture, LinesAreCutToTheWidthOfTheRectangle) {
  // No clipping: whatever stays inside the rectangle does so because the lines were cut.
  Picture p(300, 200);
  Draw(p.dc(), Request(10, 10, 60, 190, true, false));
  EXPECT_TRUE(p.InkIn(10, 10, 60, 40)) << "the lines are drawn";
  EXPECT_FALSE(p.InkIn(60, 0, 300, 200)) << "nothing right of the rectangle";
  EXPECT_FALSE(p.InkIn(0, 0, 10, 200));
  // Two lines, one below the other, at the top of the rectangle.
  TEXTMETRIC tm{};
  HFONT font = CreateFont(-13, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ old = SelectObject(p.dc(), font);
  GetTextMetrics(p.dc(), &tm);
  SelectObject(p.dc(), old);
  DeleteObject(font);
  ASSERT_GT(tm.tmHeight, 0);
  EXPECT_TRUE(p.InkIn(10, 10 + tm.tmHeight, 60, 10 + 2 * tm.tmHeight));
  EXPECT_FALSE(p.InkIn(10, 10 + 2 * tm.tmHeight, 300, 200)) << "no third line";
}

TEST_F(OutputPicture, ARectangleLowerThanALineGetsOnlyItsFrame) {
  Picture p(300, 100);
  // The background of the rectangle is filled white first: made visible on a grey picture.
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  const RECT all{0, 0, 300, 100};
  FillRect(p.dc(), &all, grey);
  DeleteObject(grey);
  Draw(p.dc(), Request(20, 20, 220, 26, false, true));
  // The frame: black on the edges.
  EXPECT_EQ(p.At(20, 20), RGB(0, 0, 0));
  EXPECT_EQ(p.At(219, 25), RGB(0, 0, 0));
  EXPECT_EQ(p.At(120, 20), RGB(0, 0, 0));
  // Inside: white, no text.
  for (int x = 21; x < 219; ++x)
    for (int y = 21; y < 25; ++y) ASSERT_EQ(p.At(x, y), RGB(255, 255, 255)) << x << "," << y;
  EXPECT_EQ(p.At(19, 19), RGB(128, 128, 128));
  EXPECT_EQ(p.At(220, 26), RGB(128, 128, 128));
}

TEST_F(OutputPicture, DrawingStartsAtTheListsTopLine) {
  OutputWindow* o = GetOutputWindow();
  for (int i = 0; i < 40; ++i) o->AddLine("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  SendMessage(o->GetListBox(), LB_SETTOPINDEX, 1, 0);
  ASSERT_EQ(SendMessage(o->GetListBox(), LB_GETTOPINDEX, 0, 0), 1);
  // A rectangle of one line: "second line" only, far shorter than a row of W.
  Picture p(400, 100);
  Draw(p.dc(), Request(0, 0, 400, 20, false, false));
  EXPECT_TRUE(p.InkIn(0, 0, 120, 20));
  EXPECT_FALSE(p.InkIn(120, 0, 400, 100));
}

// The docked strip is sized at its bottom edge only, within the frame.
TEST_F(Output, TheDockedStripGrowsAtItsBottomEdge) {
  OutputWindow* o = GetOutputWindow();
  o->Show(true);
  HWND dock = o->GetDockWindow();
  ASSERT_NE(dock, nullptr);
  RECT r{};
  GetWindowRect(dock, &r);
  auto hit = [&](int x, int y) {
    return SendMessage(dock, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  };
  const int midX = (r.left + r.right) / 2;
  EXPECT_EQ(hit(midX, r.bottom - 1), HTBOTTOM);
  EXPECT_EQ(hit(midX, r.top), HTCLIENT);
  EXPECT_EQ(hit(r.left, (r.top + r.bottom) / 2), HTCLIENT);
  EXPECT_EQ(hit(r.right - 1, (r.top + r.bottom) / 2), HTCLIENT);
  EXPECT_EQ(hit(r.right - 1, r.bottom - 1), HTCLIENT);
  RECT frame{};
  GetClientRect(kvShell->GetFrame(), &frame);
  MINMAXINFO info{};
  SendMessage(dock, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, frame.right);
  EXPECT_EQ(info.ptMaxTrackSize.x, frame.right);
  EXPECT_EQ(info.ptMinTrackSize.y, GetSystemMetrics(SM_CYMINTRACK));
  EXPECT_EQ(info.ptMaxTrackSize.y, frame.bottom);
  // A taller strip: the list fills it and the MDI client moves down by as much.
  RECT client{};
  GetWindowRect(kvShell->GetClient(), &client);
  POINT dockTop{r.left, r.top};
  ScreenToClient(kvShell->GetFrame(), &dockTop);
  SetWindowPos(dock, nullptr, dockTop.x, dockTop.y, r.right - r.left, 110, SWP_NOZORDER);
  RECT list{}, inside{}, movedClient{};
  GetClientRect(dock, &inside);
  GetWindowRect(o->GetListBox(), &list);
  EXPECT_EQ(list.bottom - list.top, inside.bottom);
  GetWindowRect(kvShell->GetClient(), &movedClient);
  EXPECT_EQ(movedClient.top - client.top, 110 - (r.bottom - r.top));
  // The frame's own layout keeps the new height.
  MoveWindow(kvShell->GetFrame(), 0, 0, 900, 700, TRUE);
  GetWindowRect(dock, &r);
  EXPECT_EQ(r.bottom - r.top, 110);
}

}  // namespace
