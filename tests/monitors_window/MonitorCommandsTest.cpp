// A monitor's commands in the running program on a display: the size dialog makes the picture exactly
// the size typed and the position dialog moves the window without resizing it; the pictures of all
// monitors are saved under their titles (none when the first save is cancelled) and a picture is copied;
// the scale dialog sets the grid's divisions where the plot layout puts them and refuses a logarithmic
// base not above 1; a journal is read under its progress dialog, whose Stop keeps the rows read so far.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorColours.h"
#include "monitors/MonitorRequest.h"
#include "plots/TableDiagram.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinStatusBar.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "shell/Startup.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using velto::monitors::monitor;

void SettleCommands() {
  for (int i = 0; i < 20; ++i) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

std::string FieldText(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The pendulum project in calculation mode after its 4-second run, with a monitor of its x coordinate
// filled during the run, at a known size.
class MonitorCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
    frame_ = kvShell->GetFrame();
    ShowWindow(frame_, SW_SHOWNORMAL);
    MoveWindow(frame_, 0, 0, 1240, 960, TRUE);
    if (HWND splash = GetSplashWindow()) ShowWindow(splash, SW_HIDE);
    velto::test::PumpMessages();
    SendMessage(frame_, WM_COMMAND, MAKEWPARAM(1201, 0), 0);  // calculation mode
    velto::test::PumpMessages();
    ASSERT_TRUE(m_->GetProject()->IsFixed());
    x_ = m_->GetProject()->GetRoot()->FindChild(kvstring("x"));
    ASSERT_NE(x_, nullptr);
    window_ = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
    ASSERT_NE(window_, nullptr);
    MoveWindow(window_, 0, 0, 600, 460, TRUE);
    SendMessage(frame_, WM_COMMAND, MAKEWPARAM(1204, 0), 0);  // dynamics: 4 s
    SettleCommands();
    mon_ = monitor::Of(window_);
    ASSERT_NE(mon_, nullptr);
    ASSERT_GT(mon_->GetDiagram()->GetRowCount(), 150);
  }

  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    platform::SetFileDialogHook(nullptr);
    // A monitor of a pair leaves its argument in the first request for the monitors made after it.
    velto::monitors::FirstMonitorRequest().xName = kvstring();
    if (m_) {
      if (m_->GetProject() && m_->GetProject()->IsFixed()) m_->EndResearch(false);
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    SettleCommands();
  }

  velto::plots::TableDiagram& D() { return *mon_->GetDiagram(); }

  SIZE PaneSize() {
    RECT r{};
    GetClientRect(mon_->GetPane(), &r);
    return SIZE{r.right, r.bottom};
  }

  velto::test::TempDir dir_;
  velto::test::BoxRecorder boxes_{IDCANCEL};
  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* m_ = nullptr;
  HWND frame_ = nullptr;
  HWND window_ = nullptr;
  monitor* mon_ = nullptr;
  mvkPassport* x_ = nullptr;
};

// Answers the size dialog with the two values (or checks it shows `shown` first).
void AnswerSizeDialog(int first, int second, SIZE* shown) {
  platform::SetModalDialogHook([=](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "CUSTOMWINSIZE");
    if (shown) {
      shown->cx = std::stoi(FieldText(dialog, 100));
      shown->cy = std::stoi(FieldText(dialog, 101));
    }
    SetDlgItemText(dialog, 100, std::to_string(first).c_str());
    SetDlgItemText(dialog, 101, std::to_string(second).c_str());
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(200, 0), 0);
  });
}

}  // namespace

// The size typed is the picture's own, with the scroll bars shown or hidden; the position typed moves
// the window's corner there and keeps its size.
TEST_F(MonitorCommands, TheSizeDialogSizesThePictureAndThePositionDialogMovesTheWindow) {
  const SIZE before = PaneSize();
  SIZE shown{};
  AnswerSizeDialog(500, 300, &shown);
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2325, 0), 0);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(shown.cx, before.cx);
  EXPECT_EQ(shown.cy, before.cy);
  ASSERT_TRUE(mon_->ScrollBarsShown());
  EXPECT_EQ(PaneSize().cx, 500);
  EXPECT_EQ(PaneSize().cy, 300);
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right, 500 + 16);
  EXPECT_EQ(client.bottom, 300 + 16);

  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2328, 0), 0);  // scroll bars hidden
  ASSERT_FALSE(mon_->ScrollBarsShown());
  AnswerSizeDialog(420, 280, nullptr);
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2325, 0), 0);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(PaneSize().cx, 420);
  EXPECT_EQ(PaneSize().cy, 280);

  // Cancelled: nothing changes.
  platform::SetModalDialogHook([](HWND dialog, const char*) { SendMessage(dialog, WM_COMMAND, MAKEWPARAM(201, 0), 0); });
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2325, 0), 0);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(PaneSize().cx, 420);

  // The window's place in the workspace.
  RECT outer{};
  GetWindowRect(window_, &outer);
  const auto corner = [&] {
    RECT r{};
    GetWindowRect(window_, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(window_), &p);
    return p;
  };
  const POINT at = corner();
  SIZE offered{};
  AnswerSizeDialog(37, 53, &offered);
  SendMessage(window_, WM_SYSCOMMAND, 888, 0);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(offered.cx, at.x);
  EXPECT_EQ(offered.cy, at.y);
  EXPECT_EQ(corner().x, 37);
  EXPECT_EQ(corner().y, 53);
  RECT moved{};
  GetWindowRect(window_, &moved);
  EXPECT_EQ(moved.right - moved.left, outer.right - outer.left);
  EXPECT_EQ(moved.bottom - moved.top, outer.bottom - outer.top);
  EXPECT_EQ(PaneSize().cx, 420);
}

// All monitors of the project: the first under the name chosen, the others beside it under their titles
// in the same format; a cancelled first save writes none. A copied picture is the window's size.
TEST_F(MonitorCommands, ThePicturesOfAllMonitorsAreSavedUnderTheirTitles) {
  HWND second = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  ASSERT_NE(second, nullptr);
  MoveWindow(second, 610, 0, 500, 400, TRUE);
  SettleCommands();
  const fs::path folder = dir_ / "pictures";
  fs::create_directories(folder);
  int asked = 0;
  platform::SetFileDialogHook([&](const platform::FileDialogRequest&) {
    ++asked;
    return platform::FileDialogAnswer{};
  });
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2326, 0), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::is_empty(folder));

  std::string suggested;
  // The picture's options keep the window's own size.
  int panels = 0;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) != "SAVEPICTURE") return;
    ++panels;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
  });
  platform::SetFileDialogHook([&](const platform::FileDialogRequest& request) {
    ++asked;
    suggested = request.initialName;
    platform::FileDialogAnswer a;
    a.chosen = true;
    a.name = (folder / "first.png").string();
    return a;
  });
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2326, 0), 0);
  platform::SetFileDialogHook(nullptr);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(panels, 1);
  // The first monitor is offered under its title; the other is named by its own.
  HWND first = nullptr, other = nullptr;
  for (HWND w : {window_, second}) (monitor::Of(w)->GetTitle().ToUtf8() == suggested ? first : other) = w;
  ASSERT_TRUE(first && other) << suggested;
  const fs::path otherFile = folder / (monitor::Of(other)->GetTitle().ToUtf8() + ".png");
  ASSERT_TRUE(fs::exists(folder / "first.png"));
  ASSERT_TRUE(fs::exists(otherFile));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  // Each picture is its window's client area, with the curve drawn in it.
  const unsigned curve = Rgb(velto::monitors::CurveColors()[0]);
  for (const auto& [w, file] : {std::pair{first, folder / "first.png"}, std::pair{other, otherFile}}) {
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull()) << file;
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(image.width(), client.right);
    EXPECT_EQ(image.height(), client.bottom);
    int inCurve = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inCurve += (image.pixel(x, y) & 0xFFFFFF) == curve;
    EXPECT_GT(inCurve, 200) << file;
  }

  // Ctrl+Insert and command 2324: the picture on the clipboard.
  QApplication::clipboard()->clear();
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2324, 0), 0);
  const QImage copied = QApplication::clipboard()->image();
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(copied.width(), client.right);
  EXPECT_EQ(copied.height(), client.bottom);
}

// Page 2 (the pens) for pages 0 and 5, the scales for page 4. Divisions typed (the up-down wrapping
// between 1 and 20) put the grid lines where the plot layout puts them; a logarithmic base of 1 is
// refused with its message and the dialog stays; a logarithmic y axis takes the start and base typed.
TEST_F(MonitorCommands, TheScaleDialogSetsTheDivisionsAndLogarithmicAxes) {
  std::vector<std::string> opened;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    opened.push_back(name);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  });
  for (LPARAM page : {0, 5, 4}) SendMessage(window_, WM_COMMAND, MAKEWPARAM(2304, 0), page);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"SelectMonitorPen", "SelectMonitorPen", "CHOOSE_SCALE"}));

  SendMessage(window_, WM_KEYUP, VK_HOME, 0);
  const int xBefore = D().XAxis()->divisions;
  std::string shownX, wrappedDown, wrappedUp, baseRefused;
  bool stayed = false;
  const std::size_t boxesBefore = boxes_.boxes.size();
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    ASSERT_STREQ(name, "CHOOSE_SCALE");
    shownX = FieldText(dialog, 103);
    SetDlgItemText(dialog, 103, "1");
    PressUpDown(GetDlgItem(dialog, 107), -1);
    wrappedDown = FieldText(dialog, 103);
    PressUpDown(GetDlgItem(dialog, 107), 1);
    wrappedUp = FieldText(dialog, 103);
    SetDlgItemText(dialog, 103, "4");
    SetDlgItemText(dialog, 102, "5");
    if (IsDlgButtonChecked(dialog, 101) == BST_CHECKED) SendDlgItemMessage(dialog, 101, BM_CLICK, 0, 0);
    // A logarithmic x axis of base 1: refused.
    SendDlgItemMessage(dialog, 300, BM_CLICK, 0, 0);
    SetDlgItemText(dialog, 400, "1");
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    stayed = IsWindowVisible(dialog);
    if (boxes_.boxes.size() > boxesBefore) baseRefused = boxes_.boxes.back().text.ToUtf8();
    SendDlgItemMessage(dialog, 200, BM_CLICK, 0, 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
  });
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2304, 0), 4);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(shownX, std::to_string(xBefore));
  EXPECT_EQ(wrappedDown, "20");
  EXPECT_EQ(wrappedUp, "1");
  EXPECT_TRUE(stayed);
  EXPECT_NE(baseRefused.find("base of a logarithmic scale must be above 1"), std::string::npos) << baseRefused;
  EXPECT_EQ(D().XAxis()->divisions, 4);
  EXPECT_EQ(D().YAxis(0)->divisions, 5);
  EXPECT_EQ(D().XAxis()->logScale, 0);
  SettleCommands();

  // The grid: four vertical lines over the plot's width and five horizontal ones over its height, the
  // plot area of one curve laid out isotropically W pixels per unit, y up.
  RECT pane{};
  GetClientRect(mon_->GetPane(), &pane);
  const int W = pane.right, H = pane.bottom;
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const unsigned grid = Rgb(velto::plots::GetGridColor());
  std::vector<std::vector<unsigned>> p;
  const auto isGrid = [&](double lx, double ly) {
    const int px = static_cast<int>(std::floor(lx * W + 0.5)), py = static_cast<int>(std::floor(H - ly * W + 0.5));
    for (int d = -1; d <= 1; ++d)
      if ((p[static_cast<std::size_t>(py)][static_cast<std::size_t>(px + d)] & 0xFFFFFF) == grid) return true;
    return false;
  };
  // Heights between the horizontal lines, and widths between the vertical ones.
  int onVertical = 0, onHorizontal = 0, between = 0, samples = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    p = velto::test::ShownPixels(mon_->GetPane());
    ASSERT_EQ(static_cast<int>(p.size()), H);
    onVertical = onHorizontal = between = samples = 0;
    for (int k = 1; k < 4; ++k)
      for (double f : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        ++samples;
        onVertical += isGrid(left + k * (right - left) / 4, bottom + f * (top - bottom));
        between += isGrid(left + (k + 0.5) * (right - left) / 4, bottom + f * (top - bottom));
      }
    for (int k = 1; k < 5; ++k)
      for (double f : {0.125, 0.375, 0.625, 0.875}) onHorizontal += isGrid(left + f * (right - left), bottom + k * (top - bottom) / 5);
    if (onVertical >= samples - 3 && onHorizontal >= 16 - 3) break;
    SettleCommands();
  }
  EXPECT_GE(onVertical, samples - 3);
  EXPECT_GE(onHorizontal, 16 - 3);
  EXPECT_LE(between, 2);

  // A logarithmic y axis from 0.01 with base 10.
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    SendDlgItemMessage(dialog, 301, BM_CLICK, 0, 0);
    SetDlgItemText(dialog, 401, "10");
    SetDlgItemText(dialog, 501, "0.01");
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
  });
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2304, 0), 4);
  platform::SetModalDialogHook(nullptr);
  ASSERT_EQ(D().YAxis(0)->logScale, 1);
  EXPECT_DOUBLE_EQ(D().YAxis(0)->logDesc.base, 0.01);
  EXPECT_DOUBLE_EQ(D().YAxis(0)->logDesc.ratio, 10.0);
  EXPECT_EQ(D().XAxis()->logScale, 0);

  // 25 typed into a division field is shown as the last valid count once the field is left; a start of 0
  // is refused with its message and the dialog stays; a base written with "/" is the cube root of 2.
  std::string leftShowing, startRefused;
  bool stayedOnStart = false;
  const std::size_t boxesBeforeStart = boxes_.boxes.size();
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    // The field tells its dialog that it was left (EN_KILLFOCUS), as it does when the focus goes on.
    SetDlgItemText(dialog, 103, "25");
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(103, 0x0200), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 103)));
    leftShowing = FieldText(dialog, 103);
    SetDlgItemText(dialog, 501, "0");
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    stayedOnStart = IsWindowVisible(dialog);
    if (boxes_.boxes.size() > boxesBeforeStart) startRefused = boxes_.boxes.back().text.ToUtf8();
    SetDlgItemText(dialog, 501, "0.01");
    SetDlgItemText(dialog, 401, "1/3");
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
  });
  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2304, 0), 4);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(leftShowing, "4");
  EXPECT_TRUE(stayedOnStart);
  EXPECT_NE(startRefused.find("start of a logarithmic scale must be above zero"), std::string::npos) << startRefused;
  EXPECT_EQ(D().XAxis()->divisions, 4);
  EXPECT_NEAR(D().YAxis(0)->logDesc.ratio, 1.259921, 1e-6);
}

namespace {

// While a journal is read: the progress dialog's bar positions seen at each step of the message loop,
// and whether to press its Stop. The hook posts itself the next message, so that every step sees one.
struct ProgressWatch {
  std::vector<int> positions;
  bool stop = false;
  bool stopped = false;
  int calls = 0;
};
ProgressWatch* g_watch = nullptr;

LRESULT CALLBACK WatchJournalProgress(int code, WPARAM wParam, LPARAM lParam) {
  if (g_watch && ++g_watch->calls < 100000) {
    if (HWND progress = velto::monitors::JournalProgressWindow(); progress && IsWindow(progress)) {
      g_watch->positions.push_back(static_cast<int>(SendDlgItemMessage(progress, 100, PBM_GETPOS, 0, 0)));
      if (g_watch->stop && !g_watch->stopped) {
        g_watch->stopped = true;
        SendMessage(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      }
    }
    if (kvShell) PostMessage(kvShell->GetFrame(), WM_NULL, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// A monitor made after the run reads the journal under the progress dialog: its bar runs up towards 100
// and the rows are the run's; Stop ends the reading with the rows read so far, which the monitor keeps.
TEST_F(MonitorCommands, TheJournalIsReadUnderTheProgressDialogAndStopKeepsTheRowsRead) {
  const int rows = D().GetRowCount();
  ProgressWatch whole;
  g_watch = &whole;
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, &WatchJournalProgress, nullptr, 0);
  ASSERT_NE(hook, nullptr);
  PostMessage(frame_, WM_NULL, 0, 0);
  HWND full = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  g_watch = nullptr;
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(monitor::Of(full)->GetDiagram()->GetRowCount(), rows);
  EXPECT_EQ(velto::monitors::JournalProgressWindow(), nullptr);
  ASSERT_GE(whole.positions.size(), 5u);
  EXPECT_TRUE(std::is_sorted(whole.positions.begin(), whole.positions.end()));
  EXPECT_GE(whole.positions.front(), 0);
  EXPECT_GT(whole.positions.back(), 80);
  EXPECT_LE(whole.positions.back(), 100);

  ProgressWatch stopping;
  stopping.stop = true;
  g_watch = &stopping;
  PostMessage(frame_, WM_NULL, 0, 0);
  HWND cut = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  g_watch = nullptr;
  UnhookWindowsHookEx(hook);
  ASSERT_TRUE(stopping.stopped);
  ASSERT_NE(cut, nullptr);
  velto::plots::TableDiagram& d = *monitor::Of(cut)->GetDiagram();
  EXPECT_GT(d.GetRowCount(), 0);
  EXPECT_LT(d.GetRowCount(), rows / 2);
  // The rows read are the run's first ones.
  for (int r = 0; r < d.GetRowCount(); ++r) {
    EXPECT_EQ(*d(0, r), *D()(0, r)) << r;
    EXPECT_EQ(*d(1, r), *D()(1, r)) << r;
  }
  EXPECT_EQ(velto::monitors::JournalProgressWindow(), nullptr);
}

// The monitor's pop-up menu as it opens: only a pop-up holding the close command is set; the scroll bars
// are checked while shown; a minimised monitor offers the closing commands and what its rows allow;
// curves can be handed on only while two monitors show rows; the close command closes the monitor.
TEST_F(MonitorCommands, TheMenuOffersWhatTheMonitorCanDo) {
  const auto makePopup = [](bool withClose) {
    HMENU popup = CreatePopupMenu();
    for (UINT id : {2301u, 2328u, 2330u, 2331u, 2332u, 2334u, 2335u, 2336u, 2337u, 2320u})
      AppendMenu(popup, MF_STRING | MF_GRAYED, id, "item");
    if (withClose) AppendMenu(popup, MF_STRING | MF_GRAYED, 2319u, "close");
    return popup;
  };
  const auto grey = [](HMENU popup, UINT id) { return (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };

  HMENU other = makePopup(false);
  SendMessage(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(other), 0);
  EXPECT_TRUE(grey(other, 2301));
  DestroyMenu(other);

  HMENU popup = makePopup(true);
  SendMessage(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  EXPECT_FALSE(grey(popup, 2301));
  EXPECT_TRUE(GetMenuState(popup, 2328, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(grey(popup, 2331));
  EXPECT_FALSE(grey(popup, 2332));
  EXPECT_TRUE(grey(popup, 2330));  // no spectrum in the plot
  for (UINT id = 2334; id <= 2337; ++id) EXPECT_TRUE(grey(popup, id)) << id;

  SendMessage(window_, WM_COMMAND, MAKEWPARAM(2328, 0), 0);
  HWND second = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  ASSERT_NE(second, nullptr);
  SendMessage(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  EXPECT_FALSE(GetMenuState(popup, 2328, MF_BYCOMMAND) & MF_CHECKED);
  for (UINT id = 2334; id <= 2337; ++id) EXPECT_FALSE(grey(popup, id)) << id;

  ShowWindow(window_, SW_MINIMIZE);
  SettleCommands();
  ASSERT_TRUE(IsIconic(window_));
  SendMessage(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  for (UINT id : {2301u, 2328u, 2334u, 2337u}) EXPECT_TRUE(grey(popup, id)) << id;
  for (UINT id : {2319u, 2320u, 2331u, 2332u}) EXPECT_FALSE(grey(popup, id)) << id;
  EXPECT_TRUE(grey(popup, 2330));
  DestroyMenu(popup);
  ShowWindow(window_, SW_RESTORE);

  const int live = monitor::LiveCount();
  SendMessage(second, WM_COMMAND, MAKEWPARAM(2319, 0), 0);
  SettleCommands();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(monitor::LiveCount(), live - 1);
}

// A monitor whose argument is not in the project says so by name and closes again; one of a sensor
// against another draws the pairs the journal holds.
TEST_F(MonitorCommands, AnArgumentNotFoundIsNamedAndTheMonitorCloses) {
  const int live = monitor::LiveCount();
  const std::size_t before = boxes_.boxes.size();
  EXPECT_EQ(velto::monitors::CreateMonitorForPair(kvstring("x"), kvstring("nowhere"), nullptr), nullptr);
  EXPECT_EQ(monitor::LiveCount(), live);
  ASSERT_EQ(boxes_.boxes.size(), before + 1);
  EXPECT_NE(boxes_.boxes.back().text.ToUtf8().find("The argument sensor nowhere is not found"), std::string::npos)
      << boxes_.boxes.back().text.ToUtf8();

  HWND pair = velto::monitors::CreateMonitorForPair(kvstring("z"), kvstring("x"), nullptr);
  ASSERT_NE(pair, nullptr);
  velto::plots::TableDiagram& d = *monitor::Of(pair)->GetDiagram();
  ASSERT_EQ(d.GetRowCount(), D().GetRowCount());
  // The pendulum of length 1 m: x² + z² = 1 at every pair.
  for (int r = 0; r < d.GetRowCount(); r += 10) {
    EXPECT_EQ(*d(0, r), *D()(1, r)) << r;
    EXPECT_NEAR(*d(0, r) * *d(0, r) + *d(1, r) * *d(1, r), 1.0, 1e-5) << r;
  }
}
