// The window framework: construction of the shell and its failures, the kinds, the message tables and
// the window procedures, the frame's layout, the command states and the shell's own windows.
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kit/ProjectBar.h"
#include "shell/DesktopKitLeast.h"
#include "shell/OutputWindow.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velto::test::BoxRecorder;
using velto::test::RunningProgram;

std::vector<UINT> g_seen;
LRESULT Record1(HWND, UINT m, WPARAM, LPARAM) {
  g_seen.push_back(m * 10 + 1);
  return 11;
}
LRESULT Record2(HWND, UINT m, WPARAM, LPARAM) {
  g_seen.push_back(m * 10 + 2);
  return 22;
}

class Framework : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    g_seen.clear();
  }
};

TEST_F(Framework, TablesFindTheFirstEntryAndEndAtANullHandler) {
  const MessageWorker table[] = {{5, Record1}, {5, Record2}, {6, Record2}, {0, nullptr}, {7, Record1}};
  struct {
    UINT message;
    bool found;
    LRESULT result;
  } cases[] = {{5, true, 11}, {6, true, 22}, {7, false, 0}, {8, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LRESULT r = 0;
    EXPECT_EQ(WalkMessageTable(table, nullptr, c.message, 0, 0, &r), c.found);
    EXPECT_EQ(r, c.result);
  }
  EXPECT_EQ(g_seen, (std::vector<UINT>{51, 62}));
}

TEST_F(Framework, ASecondShellOrAMissingClassNameFailsStartUp) {
  BoxRecorder boxes;
  {
    WindowShell first(nullptr, SW_HIDE, "Velto test", "veltoShellTest", 1000, 0, 99);
    EXPECT_EQ(GetShellFailureCount(), 1);
    EXPECT_EQ(kvShell, &first);
    {
      WindowShell second(nullptr, SW_HIDE, "Velto test", "veltoShellTest2", 1000, 0, 99);
      EXPECT_EQ(GetShellFailureCount(), 2);
      EXPECT_EQ(kvShell, &first);
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Ошибка: недопустим второй объект WindowShell"_kv);
    EXPECT_EQ(boxes.boxes[0].caption, "Velto test");
    EXPECT_EQ(boxes.boxes[0].type, MB_ICONERROR);
  }
  EXPECT_EQ(GetShellFailureCount(), 0);
  EXPECT_EQ(kvShell, nullptr);
  {
    WindowShell nameless(nullptr, SW_HIDE, "Velto test", nullptr, 1000, 0, 99);
    EXPECT_EQ(GetShellFailureCount(), 2);
    EXPECT_EQ(boxes.boxes.back().text, "Ошибка: для WindowShell необходимо имя класса окна"_kv);
  }
  EXPECT_EQ(GetShellFailureCount(), 0);
}

TEST_F(Framework, KindsRegisterOnceAndTheClientNumbersChildrenFrom45000) {
  RunningProgram program;
  for (const char* name : {"Monitor", "bench", "camera", "digitalboard", "VeltoOutputWindow", "RefBookMDI",
                           "ObjectManager", "FunctionMonitor"}) {
    EXPECT_NE(kvShell->FindKind(name), nullptr) << name;
  }
  EXPECT_EQ(kvShell->FindKind("monitor"), nullptr);  // names are exact
  EXPECT_EQ(GetShellFailureCount(), 1);

  MDICREATESTRUCT mcs{"Monitor", "m", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, WS_VISIBLE, 0};
  HWND child = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 45000);

  BoxRecorder boxes;
  const MessageWorker table[] = {{0, nullptr}};
  kvShell->AddChild(new WindowChild("Monitor", table, 0, 0, 0, 0, 0));
  EXPECT_EQ(GetShellFailureCount(), 2);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Невозможно инициализировать программу VELTO!\nRegisterClass for Child"_kv);
  EXPECT_EQ(boxes.boxes[0].caption, "Monitor");
}

TEST_F(Framework, AKindWithoutTableIsAProgrammingError) {
  std::vector<kvstring> errors;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { errors.push_back(r.text); });
  velto::SetErrorLineSink([](const kvstring&) {});
  EXPECT_THROW(WindowChild("X", nullptr, 0, 0, 0, 0, 0), VeltoProgException);
  const MessageWorker table[] = {{0, nullptr}};
  EXPECT_THROW(WindowChild("", table, 0, 0, 0, 0, 0), VeltoProgException);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "WindowChild::Некорректные данные для конструктора\nдочернего окна программы VELTO!"_kv);
  velto::SetErrorBoxHandler(nullptr);
  velto::SetErrorLineSink(nullptr);
}

TEST_F(Framework, ShellWithDocumentsLeftReportsAtItsEnd) {
  std::vector<kvstring> errors;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { errors.push_back(r.text); });
  velto::SetErrorLineSink([](const kvstring&) {});
  {
    WindowShell shell(nullptr, SW_HIDE, "Velto test", "veltoShellTest", 1000, 0, 99);
    shell.AddDocument(nullptr);
  }
  EXPECT_EQ(errors, std::vector<kvstring>{"~WindowShell"});
  velto::SetErrorBoxHandler(nullptr);
  velto::SetErrorLineSink(nullptr);
}

// A kind whose table takes WM_SYSCOMMAND and a private message.
int g_sysCommands = 0;
LRESULT CountSysCommand(HWND, UINT, WPARAM, LPARAM) {
  ++g_sysCommands;
  return 0;
}
LRESULT Private(HWND, UINT, WPARAM, LPARAM) { return 77; }
const MessageWorker kTestKind[] = {{WM_SYSCOMMAND, CountSysCommand}, {WM_USER + 5, Private}, {0, nullptr}};

HWND NewChild(const char* kind) {
  MDICREATESTRUCT mcs{kind, kind, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, WS_VISIBLE, 0};
  return reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

TEST_F(Framework, ChildProcedureLetsTheListedMessagesReachTheDefault) {
  RunningProgram program;
  kvShell->AddChild(new WindowChild("TestKind", kTestKind, 1001, 5, 0, 0, CS_HREDRAW | CS_VREDRAW));
  HWND child = NewChild("TestKind");
  ASSERT_NE(child, nullptr);
  g_sysCommands = 0;
  // A handled WM_SYSCOMMAND still reaches the MDI default, which closes the child.
  SendMessage(child, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(g_sysCommands, 1);
  EXPECT_FALSE(IsWindow(child));
  // Other handled messages answer with the handler's result.
  HWND other = NewChild("TestKind");
  EXPECT_EQ(SendMessage(other, WM_USER + 5, 0, 0), 77);
}

TEST_F(Framework, AWindowOfAnUnknownClassIsWarnedAboutOnce) {
  RunningProgram program;
  WNDCLASS wc{};
  wc.lpfnWndProc = ChildWindowProc;
  wc.lpszClassName = "StrayKind";
  RegisterClass(&wc);
  BoxRecorder boxes;
  HWND stray = CreateWindowEx(0, "StrayKind", "", WS_CHILD, 0, 0, 10, 10, kvShell->GetClient(), nullptr, nullptr, nullptr);
  ASSERT_NE(stray, nullptr);
  for (int i = 0; i < 5; ++i) SendMessage(stray, WM_USER + 1, 0, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Некорректный указатель (MessageWorker*)\nу дочернего окна ?!?!?!"_kv);
  EXPECT_EQ(boxes.boxes[0].caption, "StrayKind");
  EXPECT_EQ(boxes.boxes[0].type, MB_ICONWARNING);
  DestroyWindow(stray);
  UnregisterClass("StrayKind", nullptr);
}

TEST_F(Framework, FrameCommandsOfTheWindowListActivateTheChild) {
  RunningProgram program;
  HWND first = NewChild("Monitor");
  HWND second = NewChild("Monitor");
  ASSERT_TRUE(first && second);
  HWND client = kvShell->GetClient();
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), second);
  // The first window's entry in the Window menu, clicked.
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(static_cast<UINT>(GetWindowLongPtr(first, GWLP_ID))), velto::test::MenuChoice::kChosen);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)), first);
}

TEST(FrameLayout, ClientRectangleLeavesRoomForTheBars) {
  FrameBarSizes all;
  all.toolbar = true;
  all.toolbarHeight = 30;
  all.dockedOutput = true;
  all.outputHeight = 60;
  all.statusLine = true;
  all.statusHeight = 20;
  all.kindBar = true;
  all.kindBarWidth = 40;
  all.dockedRefBook = true;
  all.refBookWidth = 100;
  FrameBarSizes none;
  FrameBarSizes topOnly;
  topOnly.toolbar = true;
  topOnly.toolbarHeight = 30;
  topOnly.statusLine = true;
  topOnly.statusHeight = 20;
  struct {
    const char* name;
    FrameBarSizes bars;
    WINDOWPOS in;
    bool laidOut;
    int x, y, cx, cy;
    UINT addedFlags;
  } cases[] = {
      {"every bar", all, {nullptr, nullptr, 0, 0, 800, 600, 0}, false, 100, 90, 660, 490, SWP_NOCOPYBITS},
      {"laid out before", all, {nullptr, nullptr, 0, 0, 800, 600, 0}, true, 100, 90, 660, 490, 0},
      {"no bars", none, {nullptr, nullptr, 0, 0, 800, 600, 0}, false, 0, 0, 800, 600, SWP_NOCOPYBITS},
      {"tool bar and status line", topOnly, {nullptr, nullptr, 0, 0, 640, 480, 0}, true, 0, 30, 640, 430, 0},
      {"below a menu bar", topOnly, {nullptr, nullptr, 0, 22, 640, 458, 0}, true, 0, 52, 640, 408, 0},
      {"zero width", all, {nullptr, nullptr, 0, 0, 0, 600, 0}, false, 0, 0, 0, 600,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOCOPYBITS},
      {"zero height", all, {nullptr, nullptr, 0, 0, 800, 0, 0}, true, 0, 0, 800, 0, SWP_NOMOVE | SWP_NOSIZE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOWPOS pos = c.in;
    bool laidOut = c.laidOut;
    ReduceClientRect(&pos, c.bars, &laidOut);
    EXPECT_EQ(pos.x, c.x);
    EXPECT_EQ(pos.y, c.y);
    EXPECT_EQ(pos.cx, c.cx);
    EXPECT_EQ(pos.cy, c.cy);
    EXPECT_EQ(pos.flags, c.addedFlags);
    // Only a non-empty layout counts as one.
    EXPECT_EQ(laidOut, c.laidOut || (c.in.cx != 0 && c.in.cy != 0));
  }
}

TEST_F(Framework, TheFramesBarsShrinkTheMdiClient) {
  RunningProgram program;
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 10, 10, 900, 700, TRUE);
  GetOutputWindow()->Show(true);
  ASSERT_TRUE(IsWindowVisible(GetOutputWindow()->GetDockWindow()));
  RECT frameClient{}, client{}, bar{}, dock{}, status{}, kinds{};
  GetClientRect(frame, &frameClient);
  GetWindowRect(kvShell->GetClient(), &client);
  GetWindowRect(GetProjectBarWindow(), &bar);
  GetWindowRect(GetOutputWindow()->GetDockWindow(), &dock);
  GetWindowRect(kvShell->GetBarWindow(FrameBar::StatusLine), &status);
  GetWindowRect(GetTypeBarWindow(), &kinds);
  // Stacked from the top: the menu bar, the project bar, the docked output window, then the client; the
  // status line below it and the object-kind bar to its right.
  EXPECT_EQ(client.top, dock.bottom);
  EXPECT_EQ(dock.top, bar.bottom);
  EXPECT_EQ(client.bottom, status.top);
  EXPECT_EQ(client.right, kinds.left);
  const int menu = platform::MenuBarHeight(frame);
  EXPECT_GT(menu, 0);
  EXPECT_EQ((client.bottom - client.top) + (bar.bottom - bar.top) + (dock.bottom - dock.top) +
                (status.bottom - status.top) + menu,
            frameClient.bottom);
  EXPECT_EQ((client.right - client.left) + (kinds.right - kinds.left), frameClient.right);
}

TEST_F(Framework, CommandStatesFollowEnableAndGrayUnlessLocked) {
  RunningProgram program;
  HMENU frameMenu = kvShell->GetFrameMenu();
  HMENU monitorMenu = kvShell->FindKindObject("Monitor")->menu;
  HWND bar = ProjectBar::GetToolbar();
  ASSERT_TRUE(frameMenu && monitorMenu && bar);
  const auto enabled = [bar](int id) { return SendMessage(bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) > 0; };
  kvShell->GrayCommand(1104);
  EXPECT_TRUE(GetMenuState(frameMenu, 1104, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(monitorMenu, 1104, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(enabled(1104));
  kvShell->SetCommandsLocked(true);
  kvShell->EnableCommand(1104);
  EXPECT_TRUE(GetMenuState(frameMenu, 1104, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(enabled(1104));
  kvShell->SetCommandsLocked(false);
  kvShell->EnableCommand(1104);
  EXPECT_FALSE(GetMenuState(frameMenu, 1104, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(monitorMenu, 1104, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(enabled(1104));
}

TEST_F(Framework, OwnWindowsAreListedOrOwnedUpToTheFrame) {
  RunningProgram program;
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "OwnTest";
  RegisterClass(&wc);
  HWND owned = CreateWindowEx(0, "OwnTest", "", WS_POPUP, 0, 0, 10, 10, kvShell->GetFrame(), nullptr, nullptr, nullptr);
  HWND ownedTwice = CreateWindowEx(0, "OwnTest", "", WS_POPUP, 0, 0, 10, 10, owned, nullptr, nullptr, nullptr);
  HWND stranger = CreateWindowEx(0, "OwnTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND listed = CreateWindowEx(0, "OwnTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  kvShell->AddOwnWindow(listed, "refBook");
  kvShell->AddOwnWindow(listed, "again");
  EXPECT_TRUE(kvShell->IsOwnWindow(owned));
  EXPECT_TRUE(kvShell->IsOwnWindow(ownedTwice));
  EXPECT_TRUE(kvShell->IsOwnWindow(listed));
  EXPECT_FALSE(kvShell->IsOwnWindow(stranger));
  int entries = 0;
  for (const auto& w : kvShell->GetWindowList()) entries += w.window == listed;
  EXPECT_EQ(entries, 1);
  for (HWND w : {ownedTwice, owned, stranger, listed}) DestroyWindow(w);
  UnregisterClass("OwnTest", nullptr);
}

// The sound switch (command 1423) is the program's own: it mutes the program's beeps and its menu mark
// follows; closing the frame leaves it as it is.
TEST_F(Framework, TheBeepSwitchIsTheProgramsOwn) {
  velto::SetBeepOff(false);
  {
    RunningProgram program;
    // The item of the Settings menu, read and chosen with clicks.
    EXPECT_TRUE(velto::test::ReadFrameMenuItem(1423).checked);
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1423), velto::test::MenuChoice::kChosen);
    EXPECT_TRUE(velto::IsBeepOff());
    const velto::test::FrameMenuItemState item = velto::test::ReadFrameMenuItem(1423);
    EXPECT_TRUE(item.found);
    EXPECT_FALSE(item.checked);
  }
  EXPECT_TRUE(velto::IsBeepOff());
  velto::SetBeepOff(false);
}

}  // namespace
