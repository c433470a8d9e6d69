// The frame's menus and tool bars as a person meets them on a display: menus opened and items chosen by
// clicks on the menu bar, project-bar buttons clicked, shortcut keys pressed in the window that has the
// focus. Needs a display (the suite's entry under a window manager gives one); skipped elsewhere.
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "kernel/KernelState.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinBeep.h"
#include "platform/WinFileDialog.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "kernel/Run.h"
#include "kit/ObjectBar.h"
#include "kit/ProjectBar.h"
#include "kit/StatusLine.h"
#include "kit/Toolbar.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorRequest.h"
#include "plots/TableDiagram.h"
#include "shell/FrameCommands.h"
#include "shell/StartupProject.h"
#include "shell/VeltoDoc.h"
#include "platform/WinControls.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/frame/LongRunPace.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/objman/SavedTextScan.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "render/Display3D.h"
#include "ui/BenchWindow.h"
#include "ui/JournalViewer.h"
#include "ui/RealTimeDisplay.h"
#include "Interface/InterfaceMain.h"
#include "platform/WinPrint.h"
#include "Interface/RefBook.h"
#include "Interface/VideoDialogs.h"
#include "render/Video.h"
#include "model/Passport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QFileDialog>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtGui/QImage>
#include <QtGui/QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool MenusOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// The texts of the menu bar's menus, without their '&'.
std::vector<std::string> MenusTitles() {
  std::vector<std::string> out;
  if (QMenuBar* bar = velto::test::FrameMenuBar()) {
    for (QAction* a : bar->actions())
      if (a->menu() && a->isVisible()) out.push_back(QString(a->text()).remove('&').toStdString());
  }
  return out;
}

// Opens the bar's menu `title` (its text without the '&') with a click on it; the menu shown, or null.
QMenu* MenusOpen(const std::string& title) {
  if (QMenuBar* bar = velto::test::FrameMenuBar())
    for (QAction* top : bar->actions())
      if (top->menu() && QString(top->text()).remove('&').toStdString() == title) return velto::test::OpenBarMenu(top->text());
  return nullptr;
}

enum class MenusState { kMissing, kGreyed, kEnabled };

// The state of item `id` of the bar's menu `title` as the menu opens (then closed again).
MenusState MenusItemState(const std::string& title, UINT id) {
  QMenu* menu = MenusOpen(title);
  if (!menu) return MenusState::kMissing;
  QAction* a = velto::test::ItemOfCommand(menu, id);
  const MenusState s = !a ? MenusState::kMissing : a->isEnabled() ? MenusState::kEnabled : MenusState::kGreyed;
  velto::test::CloseOpenMenus();
  return s;
}

// The title of the bar's menu that holds item `id`, in the program's language; empty when none does.
// Each menu is opened with a click to look, as its items are filled in when it opens.
std::string MenusTitleOf(UINT id) {
  for (const std::string& title : MenusTitles()) {
    QMenu* menu = MenusOpen(title);
    const bool there = menu && velto::test::ItemOfCommand(menu, id);
    velto::test::CloseOpenMenus();
    if (there) return title;
  }
  return {};
}

// Chooses item `id` of the bar's menu `title` with a click on it; false when missing or greyed, or when it
// was not chosen.
bool MenusChoose(const std::string& title, UINT id) {
  QMenu* menu = MenusOpen(title);
  if (!menu) return false;
  QAction* a = velto::test::ItemOfCommand(menu, id);
  const bool chosen = a && a->isEnabled() && velto::test::ChooseMenuItem(menu, a);
  velto::test::CloseOpenMenus();
  if (chosen) velto::test::Settle();
  return chosen;
}

// Chooses item `id` of the bar's menu with the mnemonic `letter` from the keys: Alt and the letter typed in
// the frame open the menu, Down moves to the item, Enter chooses it; false when the menu did not open or
// the item is missing or greyed.
bool MenusChooseByKeys(Qt::Key letter, UINT id) {
  velto::test::CloseOpenMenus();
  const auto record = platform::internal::FindWindowRecord(kvShell->GetFrame());
  if (!record || !record->widget) return false;
  QTest::keyClick(record->widget.data(), letter, Qt::AltModifier);
  QMenu* menu = nullptr;
  velto::test::WaitFor([&menu] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible();
  });
  QAction* item = menu ? velto::test::ItemOfCommand(menu, id) : nullptr;
  if (!item || !item->isEnabled()) {
    velto::test::CloseOpenMenus();
    return false;
  }
  for (int i = 0; i < menu->actions().size() && menu->activeAction() != item; ++i) {
    QTest::keyClick(menu, Qt::Key_Down);
    velto::test::PumpMessages();
  }
  const bool there = menu->activeAction() == item;
  if (there) QTest::keyClick(menu, Qt::Key_Return);
  velto::test::CloseOpenMenus();
  velto::test::SettleAsTheLoop();
  return there;
}

// The project bar's button `id`: whether it is there and enabled; with `click`, clicked when it is.
bool MenusBarButton(UINT id, bool click) {
  HWND bar = ProjectBar::GetToolbar();
  if (!bar) return false;
  const LRESULT index = SendMessage(bar, TB_COMMANDTOINDEX, id, 0);
  if (index < 0 || SendMessage(bar, TB_ISBUTTONENABLED, id, 0) <= 0) return false;
  RECT r{};
  if (!SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r))) return false;
  const auto record = platform::internal::FindWindowRecord(bar);
  auto* widget = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
  if (!widget) return false;
  if (click) {
    velto::test::ClickAt(widget, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    velto::test::Settle();
  }
  return true;
}

// The pendulum of the examples run for 1 s.
std::string MenusPendulum() {
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string from = "autoRKF5( 4 [s],";
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), "autoRKF5( 1 [s],");
  return text;
}

class MenusOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MenusOnDisplay()) GTEST_SKIP() << "no display";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDNO);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    MoveWindow(kvShell->GetFrame(), 0, 0, 1100, 800, TRUE);
    velto::test::Settle();
    file = dir / "pendulum.vlr";
    velto::test::WriteFile(file, MenusPendulum());
  }
  void TearDown() override {
    velto::test::CloseOpenMenus();
    platform::SetFileDialogHook(nullptr);
    platform::SetModalDialogHook(nullptr);
    CloseDocuments();
    program.reset();
    boxes.reset();
  }
  void CloseDocuments() {
    while (kvShell && !kvShell->GetDocuments().empty()) {
      manager* d = kvShell->GetDocuments().front()->GetManager();
      if (d->GetCommandLockCount() > 0) {
        RequestStop();
        velto::test::WaitFor([d] { return d->GetCommandLockCount() == 0; });
      }
      if (d->IsJournalView()) d->LeaveJournalView();
      if (d->GetProject() && d->GetProject()->IsFixed()) d->EndResearch(false);
      d->Close(false);
      DestroyProjectManager(d);
    }
  }
  // The pendulum opened as File > Open does it (the file dialog answered with its name).
  manager* OpenByMenu() {
    platform::FileDialogHook was = platform::SetFileDialogHook([this](const platform::FileDialogRequest&) {
      platform::FileDialogAnswer a;
      a.chosen = true;
      a.name = file.string();
      a.filterIndex = 1;
      return a;
    });
    EXPECT_TRUE(MenusChoose(MenusTitleOf(1101), 1101)) << "File > Open";
    platform::SetFileDialogHook(std::move(was));
    return GetCurrentManager();
  }
  // The run of the pendulum and its results viewed, through the project bar.
  void RunAndViewResults(manager* m) {
    if (!m->GetProject()->IsFixed()) { ASSERT_TRUE(MenusBarButton(1201, true)) << "the calculation-mode button"; }
    ASSERT_TRUE(m->GetProject()->IsFixed());
    ASSERT_TRUE(MenusBarButton(1204, true)) << "the run button";
    QElapsedTimer wait;
    wait.start();
    while ((!m->GetJournal() || m->GetCommandLockCount() > 0) && wait.elapsed() < 60000) velto::test::PumpMessages();
    ASSERT_NE(m->GetJournal(), nullptr);
    ASSERT_GT(m->GetJournal()->GetFrameCount(), 10);
    ASSERT_TRUE(MenusBarButton(1213, true)) << "the viewing-results button";
    ASSERT_TRUE(m->IsJournalView());
  }

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  fs::path file;
};

// The project opened from the File menu has one 3-D view, its scene built once. The view keeps its own
// menus (its View items, the Camera menu) while it is the active window, in every mode the project bar
// switches to.
TEST_F(MenusOnScreen, TheViewKeepsItsMenusInEveryMode) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(velto::ui::BenchWindow::Find(m), nullptr) << "the project opens with its view";
  ASSERT_EQ(velto::ui::BenchWindow::All().size(), 1u) << "one view";
  // Its scene is built as often as when the same project is dropped on the frame, which opens it with
  // its view once.
  const int builds = velto::ui::BenchWindow::Find(m)->GetDisplay().GetFullBuildCount();
  m->Close(false);
  DestroyProjectManager(m);
  velto::test::Settle();
  ASSERT_TRUE(velto::frame::OpenInNewDocument(kvstring(file.string())));
  velto::test::Settle();
  m = GetCurrentManager();
  ASSERT_NE(velto::ui::BenchWindow::Find(m), nullptr);
  EXPECT_EQ(builds, velto::ui::BenchWindow::Find(m)->GetDisplay().GetFullBuildCount());
  const auto viewMenus = [](const char* mode) {
    const std::vector<std::string> titles = MenusTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Camera"), titles.end()) << mode;
    EXPECT_NE(MenusItemState("View", 1316), MenusState::kMissing) << "View > Console in " << mode;
    EXPECT_NE(MenusItemState("View", 2142), MenusState::kMissing) << "View > Record a film in " << mode;
  };
  viewMenus("editing");
  ASSERT_TRUE(MenusBarButton(1201, true));
  ASSERT_TRUE(m->GetProject()->IsFixed());
  viewMenus("calculation mode");
  ASSERT_TRUE(MenusBarButton(1210, true));
  ASSERT_FALSE(m->GetProject()->IsFixed());
  viewMenus("editing again");
  RunAndViewResults(m);
  if (HasFatalFailure()) return;
  viewMenus("viewing results");
}

// The menu search on a busy display: the display's report of the pointer leaving the menu comes late, just
// after the click on a submenu's entry, and takes the entry away before the submenu's delay ran out (the
// submenu does not come up). The search tries the entry again and opens the submenu.
TEST_F(MenusOnScreen, TheMenuSearchOpensASubmenuWhoseEntryALateCrossingTookAway) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  QMenu* menu = nullptr;
  QAction* entry = nullptr;
  for (const std::string& title : MenusTitles()) {
    menu = MenusOpen(title);
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
      if (!entry && a->menu() && a->isVisible() && a->isEnabled()) entry = a;
    if (entry) break;
  }
  ASSERT_NE(entry, nullptr) << "a bar's menu with a submenu";
  // The crossing's report, once: the leave the menu hears after the first release of the button on it.
  struct LateLeave : QObject {
    bool sent = false;
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease && !sent) {
        sent = true;
        QCoreApplication::postEvent(watched, new QEvent(QEvent::Leave));
      }
      return false;
    }
  } late;
  menu->installEventFilter(&late);
  const std::string name = QString(entry->text()).remove('&').toStdString();
  EXPECT_TRUE(velto::test::OpenSubmenu(menu, entry)) << name;
  menu->removeEventFilter(&late);
  EXPECT_TRUE(late.sent) << "the entry was clicked";
  EXPECT_TRUE(entry->menu()->isVisible()) << name << " is up";
  EXPECT_FALSE(entry->menu()->actions().isEmpty()) << name << " holds its items";
  velto::test::CloseOpenMenus();
}

// An item of the view's own menu (View > Tool bar) chosen on the frame's bar, with the pointer or the keys,
// reaches the view that is active each time the bar was built again for it: in editing and in
// calculation mode (switched on the project bar), while the real-time display's window was the active
// one before the click on the bar, and in a second view, which takes it alone.
TEST_F(MenusOnScreen, TheViewsOwnItemsReachTheActiveViewEachTimeTheBarIsBuiltAgain) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  velto::ui::BenchWindow* first = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(first, nullptr);
  HWND frame = kvShell->GetFrame();
  const auto toggled = [](velto::ui::BenchWindow* view, bool keys, const std::string& when) {
    const bool was = view->IsToolBarShown();
    const bool chosen = keys ? MenusChooseByKeys(Qt::Key_V, 2133) : MenusChoose("View", 2133);
    EXPECT_TRUE(chosen) << "View > Tool bar " << when;
    EXPECT_NE(view->IsToolBarShown(), was) << "the view's tool bar " << when;
  };
  for (bool keys : {false, true}) {
    const std::string by = keys ? " (keys)" : " (pointer)";
    ASSERT_TRUE(velto::test::ActivateAndWait(frame));
    toggled(first, keys, "in editing" + by);
    ASSERT_TRUE(MenusBarButton(1201, true)) << "the calculation-mode button";
    ASSERT_TRUE(m->GetProject()->IsFixed());
    ASSERT_TRUE(velto::test::ActivateAndWait(frame));
    toggled(first, keys, "in calculation mode" + by);
    ASSERT_TRUE(MenusBarButton(1210, true)) << "the editing-mode button";
    ASSERT_FALSE(m->GetProject()->IsFixed());
    ASSERT_TRUE(velto::test::ActivateAndWait(frame));
    toggled(first, keys, "in editing again" + by);
  }
  // The real-time display opened from the View menu in calculation mode and made the active window: a
  // click on the frame's bar gives the frame's view the item, not the display's window.
  ASSERT_TRUE(MenusBarButton(1201, true)) << "the calculation-mode button";
  ASSERT_TRUE(MenusChoose("View", 1322)) << "View > Time machine";
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  HWND display = velto::ui::TimeMachine::Instance()->GetWindow();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(velto::test::ActivateAndWait(display)) << round;
    toggled(first, false, "after the real-time display was active, round " + std::to_string(round));
  }
  ASSERT_TRUE(MenusChoose("View", 1322)) << "View > Time machine closes it";
  ASSERT_EQ(velto::ui::TimeMachine::Instance(), nullptr);
  ASSERT_TRUE(MenusBarButton(1210, true)) << "the editing-mode button";
  ASSERT_TRUE(MenusChoose("View", 1302)) << "View > New project view";
  ASSERT_EQ(velto::ui::BenchWindow::All().size(), 2u);
  velto::ui::BenchWindow* second = nullptr;
  for (velto::ui::BenchWindow* v : velto::ui::BenchWindow::All())
    if (v != first) second = v;
  ASSERT_NE(second, nullptr);
  const bool firstShown = first->IsToolBarShown();
  for (bool keys : {false, true}) {
    ASSERT_TRUE(velto::test::ActivateAndWait(frame));
    toggled(second, keys, std::string("in the second view") + (keys ? " (keys)" : " (pointer)"));
  }
  EXPECT_EQ(first->IsToolBarShown(), firstShown) << "the first view keeps its tool bar";
}

// The journal viewer is reached in viewing results from the Calculation menu and from the project bar's
// "View the journal" button, which closes it again.
TEST_F(MenusOnScreen, TheJournalViewerOpensFromTheMenuAndTheBar) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MenusItemState("Calculation", 1115), MenusState::kGreyed) << "no results in editing";
  RunAndViewResults(m);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(MenusChoose("Calculation", 1115)) << "Journal viewer... is enabled in viewing results";
  HWND viewer = velto::ui::JournalViewer::GetWindow();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(IsWindowVisible(viewer));
  ASSERT_TRUE(MenusBarButton(1115, true)) << "the View the journal button";
  EXPECT_EQ(velto::ui::JournalViewer::GetWindow(), nullptr) << "the button closes the viewer";
  ASSERT_TRUE(MenusBarButton(1115, true));
  EXPECT_NE(velto::ui::JournalViewer::GetWindow(), nullptr) << "and opens it again";
}

// A monitor of the pendulum's x chosen from the View menu in calculation mode (its dialog answered with
// the sensor), then the run started from the project bar: while the run goes the monitor's picture shows
// the rows it has so far at the places the plot layout gives them, more of them as the run goes on, and
// after the run every row of the run (a row per step).
TEST_F(MenusOnScreen, AMonitorChosenFromTheViewMenuDrawsTheRunWhileItGoes) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(MenusBarButton(1201, true)) << "the calculation-mode button";
  ASSERT_TRUE(m->GetProject()->IsFixed());
  platform::SetModalDialogHook([](HWND dialog, const char* name) {
    if (std::string(name) == "MonitorDialog") {
      const int n = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[64] = {};
        SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (std::string(text) == "x") velto::test::ClickListRow(GetDlgItem(dialog, 103), i);
      }
      velto::test::PressControl(dialog, 108);  // the sensor added
    }
    velto::test::PressControl(dialog, IDOK);
  });
  ASSERT_TRUE(MenusChoose("View", 1311));
  platform::SetModalDialogHook(nullptr);
  HWND window = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
  velto::monitors::monitor* monitor = velto::monitors::monitor::Of(window);
  ASSERT_NE(monitor, nullptr) << "the View menu's Monitor... opens a monitor";
  ASSERT_EQ(monitor->GetColumnCount(), 2);
  MoveWindow(window, 0, 0, 600, 460, TRUE);
  velto::test::Settle();
  velto::plots::TableDiagram& d = *monitor->GetDiagram();
  ASSERT_EQ(d.GetRowCount(), 0);

  // Rows r < limit (every step-th) drawn in the curve's colour where the plot area (isotropic, W pixels
  // per unit, y up; one curve) puts them, or beside.
  const COLORREF pen = velto::monitors::CurveColors()[0];
  const unsigned curve = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
  const auto drawn = [&](int limit, int step) {
    const auto p = velto::test::ShownPixels(monitor->GetPane());
    RECT client{};
    GetClientRect(monitor->GetPane(), &client);
    const int W = client.right, H = client.bottom;
    if (p.empty() || static_cast<int>(p.size()) != H) return false;
    const double lh = static_cast<double>(H) / W, u = std::min(lh, 1.0);
    const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
    const auto* ax = d.XAxis();
    const auto* ay = d.YAxis(0);
    for (int r = 0; r < limit; r += step) {
      const int cx = static_cast<int>(std::floor((left + (*d(0, r) - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5));
      const int cy = static_cast<int>(std::floor(H - (bottom + (*d(1, r) - ay->low) / (ay->high - ay->low) * (top - bottom)) * W + 0.5));
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = cy + dy >= 0 && cy + dy < H && cx + dx >= 0 && cx + dx < W &&
                 (p[static_cast<std::size_t>(cy + dy)][static_cast<std::size_t>(cx + dx)] & 0xFFFFFF) == curve;
      if (!near) return false;
    }
    return true;
  };

  // The run paced to some 20 ms per output step (the pendulum computes far faster), looked at every 50 ms.
  auto& hooks = velto::kernel::GetRunHooks();
  const auto pace = hooks.paceOutputStep;
  hooks.paceOutputStep = [&] {
    if (pace) pace();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  std::set<int> shownWhileRunning;  // row counts whose rows (but the newest few) were all on the picture
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    const int n = d.GetRowCount();
    if (n > 6 && drawn(n - 5, 3)) shownWhileRunning.insert(n);
  });
  look.start(50);
  ASSERT_TRUE(MenusBarButton(1204, true)) << "the run button";
  QElapsedTimer wait;
  wait.start();
  while ((!m->GetJournal() || m->GetCommandLockCount() > 0) && wait.elapsed() < 60000) velto::test::PumpMessages();
  look.stop();
  hooks.paceOutputStep = pace;
  velto::test::Settle();
  // The run of 1 s, a row per step to its end.
  const int rows = d.GetRowCount();
  ASSERT_GT(rows, 50);
  EXPECT_NEAR(*d(0, rows - 1), 1.0, 1e-9);
  std::erase_if(shownWhileRunning, [&](int n) { return n >= rows; });
  EXPECT_GE(shownWhileRunning.size(), 2u) << "the curve grows on the picture during the run";
  bool all = drawn(rows, 1);
  for (int attempt = 0; !all && attempt < 10; ++attempt) {
    velto::test::Settle();
    all = drawn(rows, 1);
  }
  EXPECT_TRUE(all) << "every row of the run on the picture";
}

// Ctrl+N in a 3-D view that has the focus makes a new project, as it does anywhere in the frame.
TEST_F(MenusOnScreen, CtrlNMakesANewProjectFromTheView) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  velto::ui::BenchWindow* view = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(view, nullptr);
  const auto record = platform::internal::FindWindowRecord(view->GetWindow());
  ASSERT_TRUE(record && record->widget);
  QWidget* canvas = record->widget;
  for (QWidget* w : record->widget->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus && w->isVisible()) canvas = w;
  canvas->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  velto::test::Settle();
  const std::size_t before = kvShell->GetDocuments().size();
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : canvas;
  QTest::keyClick(focused, Qt::Key_N, Qt::ControlModifier);
  velto::test::SettleAsTheLoop();
  EXPECT_EQ(kvShell->GetDocuments().size(), before + 1) << "a new project beside the pendulum";
}

// While the Open dialog is up the frame keeps the title of the project that is current.
TEST_F(MenusOnScreen, TheFrameKeepsItsTitleWhileTheOpenDialogIsUp) {
  const auto frameWidget = platform::internal::FindWindowRecord(kvShell->GetFrame());
  ASSERT_TRUE(frameWidget && frameWidget->widget);
  QWidget* frame = frameWidget->widget;
  for (bool withProject : {false, true}) {
    if (withProject) { ASSERT_NE(OpenByMenu(), nullptr); }
    const std::string title = frame->windowTitle().toStdString();
    if (withProject) { EXPECT_NE(title.find("pendulum"), std::string::npos) << title; }
    // The dialog on screen: the frame's title read from its window while it is up, then the dialog
    // cancelled.
    std::string during;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      during = frame->windowTitle().toStdString();
      seen = true;
      dialog->reject();
    });
    poll.start(50);
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
    QTest::keyClick(focused, Qt::Key_O, Qt::ControlModifier);
    velto::test::SettleAsTheLoop();
    poll.stop();
    ASSERT_TRUE(seen) << "Ctrl+O shows the Open dialog";
    EXPECT_EQ(during, title) << (withProject ? "with the pendulum" : "without a project");
    EXPECT_EQ(frame->windowTitle().toStdString(), title) << "after the dialog";
  }
}

// "Open the project:" of the welcome dialog opens the last project with its 3-D view: the program started
// without a file puts the dialog up by itself, and its button is clicked there.
TEST_F(MenusOnScreen, TheWelcomeDialogOpensTheLastProjectWithItsView) {
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n"
                             "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Welcome]\n\"Last project\" = sz \"" +
                             file.string() + "\"\n\"Show\" = sz \"1\"\n");
  program.reset();
  std::vector<std::string> dialogs;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    dialogs.push_back(name ? name : "");
    if (dialogs.back() == "WELCOME")
      velto::test::PressControl(dialog, 1);  // "Open the project:"
    else if (velto::test::DialogShown(dialog))
      velto::test::TypeInDialog(dialog, Qt::Key_Escape);
  });
  // Once the start has come to the program's loop with the project and its view (or after a bound for a
  // busy machine), what it shows is read and the loop is ended.
  bool opened = false, withView = false;
  QElapsedTimer since;
  since.start();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget()) return;
    manager* m = GetCurrentManager();
    opened = m && m->GetProject();
    withView = opened && velto::ui::BenchWindow::Find(m);
    if (withView || since.elapsed() > 30000) {
      watch.stop();
      PostQuitMessage(0);
    }
  });
  watch.start(50);
  program = std::make_unique<velto::test::RunningProgram>(velto::test::RunningProgram::WithoutFile{}, SW_SHOW);
  watch.stop();
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(dialogs, std::vector<std::string>{"WELCOME"}) << "the welcome dialog comes up by itself";
  EXPECT_TRUE(opened) << "the last project is open";
  EXPECT_TRUE(withView) << "with its 3-D view";
}

}  // namespace

namespace {

// The reference book chosen from the Project menu on the slider-crank and the pendulum: its tree lists
// the project's objects, each with an expander where it holds more, in editing and in calculation mode.
TEST_F(MenusOnScreen, TheReferenceBookListsTheProjectsObjects) {
  for (const char* example : {"slider-crank.vlr", "pendulum.vlr"}) {
    SCOPED_TRACE(example);
    file = dir / example;
    fs::copy_file(velto::test::SourceDir() / "examples" / example, file, fs::copy_options::overwrite_existing);
    manager* m = OpenByMenu();
    ASSERT_NE(m, nullptr);
    for (const char* mode : {"editing", "calculation mode"}) {
      SCOPED_TRACE(mode);
      if (std::string(mode) == "calculation mode") { ASSERT_TRUE(MenusBarButton(1201, true)); }
      if (!velto::iface::GetRefBook()) { ASSERT_TRUE(MenusChoose("Project", 2205)) << "Project > Reference book"; }
      velto::iface::RefBook* book = velto::iface::GetRefBook();
      ASSERT_NE(book, nullptr);
      // Every kind chosen as a person chooses it: the kinds button clicked, the first entry of its menu.
      QTimer pick;
      bool offered = false;
      QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || menu->actions().isEmpty()) return;
        pick.stop();
        QAction* every = menu->actions().front();
        offered = every->data().toInt() == 0;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(every).center());
      });
      pick.start(20);
      QTest::mouseClick(book->Button(101), Qt::LeftButton);
      pick.stop();
      velto::test::Settle();
      ASSERT_TRUE(offered) << "the kinds button's menu begins with every kind";
      QTreeWidget* tree = book->Tree();
      ASSERT_TRUE(tree->isVisible());
      ASSERT_EQ(tree->topLevelItemCount(), 1);
      QTreeWidgetItem* top = tree->topLevelItem(0);
      EXPECT_EQ(top->text(0).toStdString(), std::string("[") + example + "]");
      EXPECT_TRUE(top->isExpanded());
      // The objects of the project have their rows under the file's.
      std::vector<std::string> rows;
      for (int i = 0; i < top->childCount(); ++i) rows.push_back(top->child(i)->text(0).toStdString());
      EXPECT_GE(static_cast<int>(rows.size()), 3) << "the objects of the project";
      // Every object the example's text declares has its row, read back from the tree (the commands, a
      // kind of their own, aside).
      EXPECT_EQ(book->Kind(), 0) << "every kind chosen";
      const std::string text = velto::test::ReadFile(file);
      for (const auto& [name, used] : velto::test::Scan(text).uses) {
        if (text.find("command " + name + "=") != std::string::npos) continue;
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name << " has no row";
      }
      // The rows are on screen: the tree's pixels below the first row are not all of the background.
      velto::test::Settle();
      const QImage shot = tree->viewport()->grab().toImage();
      const QRect second = tree->visualItemRect(top->child(0));
      ASSERT_TRUE(second.isValid());
      int ink = 0;
      const QRgb background = shot.pixel(shot.width() - 2, shot.height() - 2);
      for (int x = second.left(); x < std::min(second.right(), shot.width()); ++x)
        ink += shot.pixel(x, second.center().y()) != background;
      EXPECT_GT(ink, 10) << "the first object's row is drawn";
      // The seven buttons of the tool row stand side by side without overlapping.
      std::vector<QRect> buttons;
      for (int id : {506, 510, 105, 106, 107, 101, 307})
        if (QAbstractButton* b = book->Button(id); b && b->isVisible()) buttons.push_back(QRect(b->mapTo(book, QPoint(0, 0)), b->size()));
      EXPECT_EQ(buttons.size(), 7u);
      for (int id : {506, 510, 105, 106, 107, 101, 307}) {
        QAbstractButton* b = book->Button(id);
        if (!b) continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << "button " << id << " shows all of itself";
        EXPECT_LE(b->mapTo(book, QPoint(b->width(), 0)).x(), book->width()) << "button " << id << " inside the book";
      }
      for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t j = i + 1; j < buttons.size(); ++j)
          EXPECT_FALSE(buttons[i].intersects(buttons[j])) << "buttons " << i << " and " << j << " overlap";
    }
    ASSERT_TRUE(MenusBarButton(1210, true));
    m->Close(false);
    DestroyProjectManager(m);
    velto::test::Settle();
  }
}

}  // namespace

namespace {

// Where a person finds an item: a menu of the menu bar, a button of the project bar, a button of the
// object bar.
enum class MenusPlace { kMenu, kProjectBar, kObjectBar };
using MenusKey = std::pair<MenusPlace, UINT>;

// An item of the frame's menus or of a bar as read: where a person finds it and its state.
struct MenusEntry {
  std::string title;  // the bar's menu that holds it; empty for a button
  std::string name;   // "menu > item", "menu > submenu > item" or "project bar > hint"
  bool enabled = false;
  bool checked = false;
  bool nested = false;  // in a submenu
  HWND bar = nullptr;   // the tool bar that holds a button
};
using MenusRead = std::map<MenusKey, MenusEntry>;

// Reads the items of the open `menu`, which lies at `path` under the bar's menu `title`, and those of its
// enabled submenus, each opened with a click on its entry and closed again with Escape. The lists of
// projects and windows (ids from 30000) are walked on their own. A menu that closed under the hand
// (a busy window manager's late report of the pointer) is opened again along its path by `reopen`, as a
// person opens it again. A menu fills its items in anew each time it opens: the items are read by their
// place, each taken from the menu as it holds them then, and a submenu's entry opened again is the one
// at its place with its text.
void MenusReadOpen(QMenu* shown, const std::string& title, const std::string& path, bool nested, MenusRead& read,
                   const std::function<bool()>& reopen) {
  // The frame makes its menus anew when the state changes: a menu or an item that went is not read on.
  const QPointer<QMenu> menu(shown);
  for (int place = 0;; ++place) {
    if (!menu) {
      ADD_FAILURE() << path << " went while it was read";
      return;
    }
    if (place >= menu->actions().size()) return;
    QAction* a = menu->actions()[place];
    const UINT id = a->data().toUInt();
    // An item drawn by the program has no text of its own: its command names it.
    const QString text = QString(a->text()).remove('&').split('\t').front();
    if (a->isSeparator()) continue;
    if (a->menu()) {
      if (!a->isVisible() || !a->isEnabled()) continue;
      const QString entryText = a->text();
      QPointer<QMenu> held;
      const auto opened = [&] {
        if (!menu || (!menu->isVisible() && (!reopen() || !menu))) return false;
        QAction* entry = place < menu->actions().size() ? menu->actions()[place] : nullptr;
        if (!entry || !entry->menu() || entry->text() != entryText) return false;
        held = entry->menu();
        return velto::test::OpenSubmenu(menu, entry);
      };
      if (!opened() && (!menu || menu->isVisible() || !opened())) {
        ADD_FAILURE() << path << " > " << text.toStdString() << " does not open";
        continue;
      }
      MenusReadOpen(held, title, path + " > " + text.toStdString(), true, read, opened);
      if (held) QTest::keyClick(held, Qt::Key_Escape);
      velto::test::PumpMessages();
      continue;
    }
    if (id == 0 || id >= 30000) continue;
    MenusEntry& e = read[{MenusPlace::kMenu, id}];
    if (!e.name.empty()) continue;
    e = {title, path + " > " + (text.isEmpty() ? QString("item %1").arg(id) : text).toStdString(), a->isEnabled(),
         a->isChecked(), nested, nullptr};
  }
}

// The Qt tool bar of a tool-bar window, or null.
QToolBar* MenusToolBar(HWND bar) {
  const auto record = bar ? platform::internal::FindWindowRecord(bar) : nullptr;
  return record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
}

// The button of command `id` on the tool bar as drawn, or null.
QAction* MenusButton(HWND bar, UINT id) {
  QToolBar* widget = MenusToolBar(bar);
  const LRESULT index = widget ? SendMessage(bar, TB_COMMANDTOINDEX, id, 0) : -1;
  return index >= 0 && index < widget->actions().size() ? widget->actions()[static_cast<int>(index)] : nullptr;
}

// Reads every button the tool bar shows: its command, its hint (as the pointer resting on it asks for
// it) and its state as drawn.
void MenusReadBar(HWND bar, MenusPlace place, const std::string& barName, MenusRead& read) {
  QToolBar* widget = MenusToolBar(bar);
  if (!widget || !widget->isVisible()) return;
  const QList<QAction*> actions = widget->actions();
  const int n = static_cast<int>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n && i < actions.size(); ++i) {
    TBBUTTON b{};
    if (!SendMessage(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b))) continue;
    if ((b.fsStyle & TBSTYLE_SEP) || b.idCommand <= 0) continue;
    QAction* a = actions[i];
    if (!a->isVisible()) continue;
    a->hover();
    const std::string hint = QString(a->toolTip()).remove('&').toStdString();
    const UINT id = static_cast<UINT>(b.idCommand);
    read[{place, id}] = {"", barName + " > " + (hint.empty() || hint == std::to_string(id) ? "button " + std::to_string(id) : hint),
                         a->isEnabled(), a->isChecked(), false, bar};
  }
}

// Every item of every menu of the menu bar and of their submenus (not the lists of projects and windows),
// every button of the project bar and of the object bar, read as a person reads them: each menu opened
// with a click, each button as drawn.
MenusRead MenusReadAll(const char* state) {
  MenusRead read;
  for (const std::string& title : MenusTitles()) {
    QMenu* menu = MenusOpen(title);
    EXPECT_NE(menu, nullptr) << title << " in " << state;
    if (!menu) continue;
    MenusReadOpen(menu, title, title, false, read, [&] { return MenusOpen(title) == menu; });
    velto::test::CloseOpenMenus();
  }
  MenusReadBar(ProjectBar::GetToolbar(), MenusPlace::kProjectBar, "project bar", read);
  if (Toolbar* kinds = ObjectBar::GetToolbar())
    for (HWND bar : kinds->GetBars()) MenusReadBar(bar, MenusPlace::kObjectBar, "object bar", read);
  return read;
}

// Whether the item `id` of the bar's menu `title` is checked, read from the menu opened with a click.
bool MenusChecked(const std::string& title, UINT id) {
  QMenu* menu = MenusOpen(title);
  QAction* a = menu ? velto::test::ItemOfCommand(menu, id) : nullptr;
  const bool checked = a && a->isChecked();
  velto::test::CloseOpenMenus();
  return checked;
}

// Whether the item is checked now: its menu opened with a click, or its button as drawn.
bool MenusCheckedNow(const MenusKey& key, const MenusEntry& e) {
  if (key.first == MenusPlace::kMenu) return MenusChecked(e.title, key.second);
  QAction* a = MenusButton(e.bar, key.second);
  return a && a->isChecked();
}

// Chooses the item as a person does: a click on its menu's item or on its button; false when missing or
// greyed.
bool MenusChooseEntry(const MenusKey& key, const MenusEntry& e) {
  if (key.first != MenusPlace::kMenu) return velto::test::ClickToolbarButton(e.bar, key.second);
  if (e.nested) return velto::test::ChooseFromFrameMenu(key.second) == velto::test::MenuChoice::kChosen;
  return MenusChoose(e.title, key.second);
}

// What a person sees: the program's windows (not its menus and hints) and docked panes, the windows of
// the workspace, the dialogs and boxes shown so far and the projects open.
struct MenusScene {
  std::set<QWidget*> windows;
  std::set<HWND> panes;
  std::set<HWND> children;
  std::size_t dialogs = 0;
  std::size_t boxes = 0;
  std::size_t documents = 0;
};

// The items of the frame's menus and bars greyed in every state of the walk, each with its reason.
struct MenusNamed {
  UINT id;
  const char* reason;
};
const MenusNamed kMenusGreyedEverywhere[] = {
    {1106, "closes stored results opened for viewing with Open results, enabled only while they are viewed: the "
             "walk answers the file dialog with Cancel (BarsWalk.StoredResultsOpenedFromTheFileMenuAreClosedFromIt "
             "opens them)"},
    {1110, "ends the editing of a subproject: the walk edits none"},
    {2131, "undoes a change made in the view: the walk makes none"},
    {2132, "redoes an undone change of the view: the walk undoes none"},
    {2204, "docks the message window, enabled while it is shown: the walk shows it only to hide it again"},
    {2203, "clears the message window, enabled while it is shown: as above"},
    {1523, "arranges minimised windows: the walk minimises none"},
    {3010, "back to the start once a run has moved the model, in calculation mode"},
    {201, "plays a position trace back to its first step, once a trace has played forward: the pendulum has "
          "no trace"},
};

// The enabled items the walk does not choose in the states, each with the reason.
const MenusNamed kMenusNotChosen[] = {
    {1699, "ends the program: chosen once, at the walk's end"},
    {1212, "stops the run: the walk's way out of running, chosen and checked there"},
    {2203, "clears the message window, enabled while it is shown: the walk shows it only to hide it again"},
};

// The items that open no window of their own but act on the program's state (its file, its mode, its run,
// its windows, its view, the journal's frame): each is chosen in every state that enables it, what it does
// is checked (Act), and the state is brought back.
const MenusNamed kMenusActing[] = {
    {1104, "writes the project's file where it is"},
    {1203, "computes the forces and accelerations and beeps"},
    {1202, "finds the equilibrium and beeps"},
    {2121, "fits the model into the view"},
    {2137, "levels the view"},
    {1521, "cascades the windows of the workspace"},
    {1522, "tiles the windows of the workspace"},
    {1526, "tiles the windows of the workspace"},
    {546, "shows the journal's first frame"},
    {547, "shows the journal's last frame"},
    {1206, "plays the journal back to its last frame"},
    {1524, "closes the active window"},
    {2119, "closes the view"},
    {1525, "closes every window of the workspace"},
    {1111, "closes the project"},
    {1201, "calculation mode"},
    {1210, "editing mode"},
    {1213, "viewing results"},
    {1204, "runs the dynamics"},
    {304, "runs the current command"},
};

// While the run goes the walk keeps its project, its mode and its view: these are chosen in the other
// states.
const MenusNamed kMenusNotWhileRunning[] = {
    {1524, "closes the running project's view"},
    {2119, "closes the running project's view"},
    {1525, "closes the running project's view"},
    {1111, "closes the running project"},
    {1201, "switches the running project's mode"},
    {1210, "switches the running project's mode"},
    {1213, "switches the running project's mode"},
};

// What each item brings up, as its name says, in the words the walk describes it with (the dialog's
// name, the window's class or title, a pane shown or hidden, a tick set or cleared, a new project).
const MenusNamed kMenusOpens[] = {
    {415, " tick"},                               // help on a kind: the help pick goes on and off
    {419, "popup menu"},                          // create: the creation palette's menu of the kind
    {1101, "file dialog"},                        // open a project
    {1102, "child:bench/Project view"},           // new project, with its view
    {1103, "file dialog"},                        // open results
    {1105, "file dialog"},                        // save as
    {1107, "file dialog"},                        // save with the results
    {1108, "VideoBench/Animation file"},          // animation file
    {1109, "ASSEMBLYEDIT"},                       // edit an assembly
    {1115, "LOOKJOURNAL_"},                       // journal viewer
    {1117, "file dialog"},                        // import a model
    {1119, "file dialog"},                        // save a copy
    {1121, "box: The journal holds recorded frames"},  // discard the results: asked first
    {1209, "Illustrate"},                         // illustrations
    {1211, "box: The project has no position-trace command"},  // play a trace: the pendulum has none
    {1301, "window:KVNOTEPAD"},                   // the project's text
    {1302, "child:bench/Project view"},           // new project view
    {1311, "MonitorDialog"},                      // monitor
    {1312, "child:digitalboard/Board"},           // board
    {1314, "child:FunctionMonitor/Function monitor"},  // function monitor
    {1316, "BENCHBOXDLG/Console"},                // the view's console
    {1318, " pane"},                              // the object bar shown or hidden
    {1319, "ObjectManager"},                      // object manager
    {1320, "box: A camera (camera) needs an object of the kind node"},  // new camera: the pendulum has no node
    {1321, "CAMERAALL"},                          // cameras
    {1322, "TIMEMACHINE/Real-time display|TIMEMACHINE_J/Real-time display"},  // time machine (of the journal)
    {1402, "ViewBodyMIC/Mass and inertia"},       // mass properties
    {1403, " tick"},                              // highlight the chosen object
    {1405, "ConditionEqulibrium"},                // equilibrium settings
    {1406, "SETGROUND"},                          // ground body
    {1407, "SETUNITSDLG/Units"},                  // units
    {1408, "box: The integration settings belong to the current dynamics"},  // in editing: told where they are
    {1409, "print set-up"},                       // printer set-up
    {1410, "mvkChooseFont"},                      // font
    {1413, "BODYWORKERALL"},                      // body worker
    {1414, "MVKEDITTEXT"},                        // the project's remark
    {1415, "ASSEMBLYFILTER"},                     // assembly filter
    {1416, " tick"},                              // repeat playback
    {1420, "SETLANGUAGE"},                        // language
    {1423, " tick"},                              // sound signal
    {1424, "PROPERTIES"},                         // properties
    {1425, "dlgCalcSettings/Solver settings"},    // calculation settings
    {1605, "box:Processors:"},                    // system information
    {1606, "veltoHelp/Help"},                     // help contents
    {1607, "veltoHelp/Help"},                     // user's guide
    {1608, "ABOUTDIALOG"},                        // about
    {1609, "veltoHelp/Help"},                     // examples
    {2102, "ASSEMBLYCHANGE"},                     // assembly to show
    {2123, "View settings"},                      // display settings
    {2124, " tick"},                              // coordinate bar
    {2128, " tick"},                              // top view
    {2129, " tick"},                              // coordinate system
    {2133, " tick"},                              // the view's tool bar
    {2138, "BENCHCONTENTS"},                      // display attributes
    {2139, " tick"},                              // display attributes in effect
    {2142, "QFileDialog/Save As"},                // record a film: its file asked first
    {2144, "Film recording settings"},            // film settings
    {2201, " pane"},                              // message window
    {2205, " pane"},                              // reference book
    {3000, "MonteCarlo"},                         // new Monte Carlo study
    {3002, "ConditionTrace"},                     // new position trace
    {3005, "ConditionEdit"},                      // new condition change
    {3008, "COMMANDLIST"},                        // new command sequence
    {3011, "COMMANDALL"},                         // commands
    {3012, "OptimizeF1"},                         // new optimisation
    {3014, "PLOT_FX"},                            // new parametric analysis
    {3018, "RKF_AUTO5"},                          // Runge-Kutta-Fehlberg
    {3019, "RK_CONST4"},                          // Runge-Kutta, constant step
    {3020, "BoundaryTask"},                       // new boundary-value task
    {3022, "IdentifyProblem"},                    // new identification
    {3025, "RK_CONST4"},                          // Park, constant step
    {3026, "RK_CONST4"},                          // Newmark, constant step
    {3027, "RKF_AUTO5"},                          // Park, automatic step
    {3028, "RKF_AUTO5"},                          // Newmark, automatic step
    {3039, "SENTABLE"},                           // new table of sensors
};

template <std::size_t N>
const char* MenusReasonIn(const MenusNamed (&table)[N], UINT id) {
  for (const MenusNamed& e : table)
    if (e.id == id) return e.reason;
  return nullptr;
}

// Whether what came up holds what the item names: its words, or one of its alternatives ("a|b") where the
// item brings up another thing in another state.
bool MenusBroughtUp(const char* named, const std::string& what) {
  if (!named) return false;
  const std::string all(named);
  for (std::size_t from = 0;;) {
    const std::size_t bar = all.find('|', from);
    if (what.find(all.substr(from, bar == std::string::npos ? std::string::npos : bar - from)) != std::string::npos)
      return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

// An entry of a list the menus grow: the bar's menu that holds it, its id, its text, its state.
struct MenusListed {
  std::string title;
  UINT id;
  std::string text;
  bool enabled;
  bool checked;
};

// A Qt dialog by its name, else its class, with its title.
std::string MenusDialogName(const QDialog& dialog) {
  return (dialog.objectName().isEmpty() ? std::string(dialog.metaObject()->className()) : dialog.objectName().toStdString()) +
         "/" + dialog.windowTitle().toStdString();
}

// A menu that closed under the hand as the entry of its submenu was clicked (a busy display's late report of
// the pointer) is opened again along its path, which fills its items in anew: the reading goes on in the
// menu as it is then and reads every item a calm reading reads, those after the entry included.
TEST_F(MenusOnScreen, AMenuOpenedAgainAfterItClosedUnderTheHandIsReadWhole) {
  ASSERT_NE(OpenByMenu(), nullptr);
  // A bar's menu with a submenu's entry and a command's item after it.
  std::string title;
  for (const std::string& t : MenusTitles()) {
    QMenu* menu = MenusOpen(t);
    bool entry = false, after = false;
    for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
      if (!entry) entry = a->menu() && a->isVisible() && a->isEnabled();
      else after = after || (!a->menu() && !a->isSeparator() && a->data().toUInt() != 0);
    }
    velto::test::CloseOpenMenus();
    if (after) {
      title = t;
      break;
    }
  }
  ASSERT_FALSE(title.empty()) << "a bar's menu with a submenu and an item after it";
  // The menu closes once, at the first click on it, and the click goes nowhere.
  struct CloseAtClick : QObject {
    bool closed = false;
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() != QEvent::MouseButtonRelease || closed) return false;
      closed = true;
      static_cast<QWidget*>(watched)->hide();
      return true;
    }
  };
  const auto readMenu = [&](bool closing) {
    MenusRead read;
    QMenu* menu = MenusOpen(title);
    EXPECT_NE(menu, nullptr) << title;
    if (!menu) return read;
    CloseAtClick closer;
    if (closing) menu->installEventFilter(&closer);
    MenusReadOpen(menu, title, title, false, read, [&] { return MenusOpen(title) == menu; });
    menu->removeEventFilter(&closer);
    EXPECT_EQ(closer.closed, closing) << title << " closed at the click";
    velto::test::CloseOpenMenus();
    return read;
  };
  const MenusRead calm = readMenu(false);
  const MenusRead closed = readMenu(true);
  ASSERT_FALSE(calm.empty());
  for (const auto& [key, e] : calm) {
    const auto found = closed.find(key);
    if (found == closed.end()) {
      ADD_FAILURE() << e.name << " (" << key.second << ") is not read after the menu opened again";
      continue;
    }
    EXPECT_EQ(found->second.name, e.name);
    EXPECT_EQ(found->second.enabled, e.enabled) << e.name;
  }
  EXPECT_EQ(closed.size(), calm.size());
}

// The walk: every item of the menus and bars read in each state of the program (no project, editing,
// calculation mode, running, viewing results); every enabled item chosen with a click in each state that
// enables it, what it opens (a window, a pane, a dialog, a box, a project, a tick) found and held against
// what the item names, then closed; what an item does to the program's state (its file, mode, run,
// windows, view, the journal's frame) checked, and the state brought back.
class MenusWalk : public MenusOnScreen {
 protected:
  void SetUp() override {
    MenusOnScreen::SetUp();
    if (IsSkipped()) return;
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      dialogs.push_back(name ? name : "");
      EndDialog(dialog, IDCANCEL);
    });
    SetModalQtDialogHook([this](QDialog& dialog) {
      dialogs.push_back(MenusDialogName(dialog));
      dialog.reject();
    });
    platform::PrintDialogHook() = [this](QPrinter&, int&) {
      dialogs.push_back("print set-up");
      return false;
    };
    platform::SetFileDialogHook([this](const platform::FileDialogRequest&) {
      dialogs.push_back("file dialog");
      return platform::FileDialogAnswer{};
    });
    // A modal window shown in a loop of its own is answered as soon as it shows.
    QObject::connect(&modalWatch, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
        dialogs.push_back(MenusDialogName(*dialog));
        dialog->reject();
      }
      // A pop-up menu a button brings up (not the tool bar's own list of the buttons it has no room for)
      // is read and closed with Escape.
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (answerPopups && popup && popup->isVisible() &&
          !(popup->parentWidget() && popup->parentWidget()->objectName() == "qt_toolbar_ext_button")) {
        dialogs.push_back("popup menu of " + std::to_string(popup->actions().size()) + " items");
        QTest::keyClick(popup, Qt::Key_Escape);
      }
    });
    modalWatch.start(50);
    // The film's dialogs, as the program installs them when it starts.
    velto::iface::InstallVideoDialogs();
    // The long run the walk reads the menus beside goes at no more than twenty output steps a second.
    longRunPace = std::make_unique<velto::test::LongRunPace>(std::chrono::milliseconds(50));
  }
  void TearDown() override {
    modalWatch.stop();
    mvkVideo::SetupDialog() = nullptr;
    mvkVideo::FileDialog() = nullptr;
    mvkVideo::CodecDialog() = nullptr;
    SetModalQtDialogHook(nullptr);
    platform::PrintDialogHook() = nullptr;
    MenusOnScreen::TearDown();
    longRunPace.reset();  // no run is left once the projects are closed and the program has ended
  }

  MenusScene Scene() const {
    MenusScene s;
    for (QWidget* w : QApplication::allWidgets()) {
      if (!w->isVisible() || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip) continue;
      if (w->isWindow() || qobject_cast<QDockWidget*>(w)) s.windows.insert(w);
    }
    for (HWND c = GetWindow(kvShell->GetClient(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (IsWindowVisible(c)) s.children.insert(c);
    for (HWND c = GetWindow(kvShell->GetFrame(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (IsWindowVisible(c)) s.panes.insert(c);
    s.dialogs = dialogs.size();
    s.boxes = boxes->boxes.size();
    s.documents = kvShell->GetDocuments().size();
    return s;
  }

  // What came up between two scenes, in words: "dialog:<name>", "box:<text>", "window:<class>/<name>/<title>",
  // "child:<class>/<title>" (a window of the workspace), "pane", "project".
  std::string Describe(const MenusScene& before, const MenusScene& after, const std::vector<QWidget*>& opened,
                       const std::vector<HWND>& children) const {
    std::string out;
    for (std::size_t i = before.dialogs; i < dialogs.size(); ++i) out += " dialog:" + dialogs[i];
    for (std::size_t i = before.boxes; i < boxes->boxes.size(); ++i)
      out += " box:" + boxes->boxes[i].text.ToUtf8().substr(0, 60);
    for (QWidget* w : opened) {
      char cls[128] = {};
      if (HWND h = platform::internal::WindowOf(w)) GetClassName(h, cls, sizeof cls);
      out += std::string(" window:") + (cls[0] ? cls : w->metaObject()->className()) + "/" +
             w->objectName().toStdString() + "/" + w->windowTitle().toStdString();
    }
    for (HWND c : children) {
      char cls[128] = {}, title[256] = {};
      GetClassName(c, cls, sizeof cls);
      GetWindowText(c, title, sizeof title);
      out += std::string(" child:") + cls + "/" + title;
    }
    if (after.panes != before.panes) out += " pane";
    if (after.documents > before.documents) out += " project";
    return out;
  }

  // Reads the state's items and chooses every one enabled here: first those that open something, then those
  // that act on the program's state, each checked and the state brought back after it.
  void Walk(const char* state) {
    const MenusRead read = MenusReadAll(state);
    for (const auto& [key, e] : read) {
      seen.emplace(key, e.name);
      if (e.enabled) enabled.insert(key);
    }
    const bool running = std::string(state) == "running";
    for (const auto& [key, e] : read) {
      if (!e.enabled || MenusReasonIn(kMenusNotChosen, key.second) || MenusReasonIn(kMenusActing, key.second)) continue;
      chosen.insert(key);
      ++clicks;
      Choose(key, e, state);
      if (HasFatalFailure()) return;
    }
    // The acting items in the table's order: those that leave the state as it is first, the run last.
    for (const MenusNamed& acting : kMenusActing) {
      for (const auto& [key, e] : read) {
        if (key.second != acting.id || !e.enabled) continue;
        if (running && MenusReasonIn(kMenusNotWhileRunning, key.second)) continue;
        chosen.insert(key);
        ++clicks;
        Act(key, e, state);
        if (HasFatalFailure()) return;
      }
    }
  }

  // The program brought into a state of the walk from wherever it is: the projects closed, the pendulum
  // opened from the File menu, then calculation mode, then its run's results viewed.
  void EnterState(const std::string& state) {
    velto::test::CloseOpenMenus();
    CloseDocuments();
    velto::test::SettleAsTheLoop();
    if (state == "no project") return;
    manager* m = OpenByMenu();
    ASSERT_NE(m, nullptr) << "the pendulum opened again for " << state;
    if (state == "editing") return;
    ASSERT_TRUE(MenusBarButton(1201, true));
    if (state == "calculation mode") return;
    RunAndViewResults(m);
  }

  // Whether the program is in the state as the walk entered it: the pendulum open in that mode with its
  // one view, the active window.
  bool InState(const std::string& state) const {
    if (state == "no project") return kvShell->GetDocuments().empty();
    manager* m = GetCurrentManager();
    if (!m || !m->GetProject() || kvShell->GetDocuments().size() != 1) return false;
    velto::ui::BenchWindow* view = velto::ui::BenchWindow::Find(m);
    if (!view || velto::test::ActiveChild() != view->GetWindow()) return false;
    if (state == "editing") return !m->GetProject()->IsFixed();
    if (state == "calculation mode") return m->GetProject()->IsFixed() && !m->IsJournalView();
    return m->IsJournalView();
  }

  // The state brought back after an item that left it: a new view of the project chosen from the menu
  // when only the view went, else the state entered again.
  void BackTo(const std::string& state) {
    velto::test::SettleAsTheLoop();
    if (InState(state)) return;
    manager* m = GetCurrentManager();
    if (m && !velto::ui::BenchWindow::Find(m) && velto::test::ReadFrameMenuItem(1302).enabled) {
      EXPECT_EQ(velto::test::ChooseFromFrameMenu(1302), velto::test::MenuChoice::kChosen);
      velto::test::SettleAsTheLoop();
      if (InState(state)) return;
    }
    ++reentries;
    EnterState(state);
    ASSERT_TRUE(InState(state)) << "the walk's state " << state << " entered again";
  }

  // Chooses an item that acts on the program's state, checks what it did, and brings the state back.
  void Act(const MenusKey& key, const MenusEntry& e, const char* state) {
    const UINT id = key.second;
    manager* m = GetCurrentManager();
    // The view the View menu's commands go to: the active window.
    velto::ui::BenchWindow* view = nullptr;
    for (velto::ui::BenchWindow* v : velto::ui::BenchWindow::All())
      if (v->GetWindow() == velto::test::ActiveChild()) view = v;
    HWND client = kvShell->GetClient();
    const auto children = [client] {
      int n = 0;
      for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) n += IsWindowVisible(c) ? 1 : 0;
      return n;
    };
    const auto choose = [&] {
      const bool clicked = MenusChooseEntry(key, e);
      velto::test::SettleAsTheLoop();
      return clicked;
    };
    const std::string where = e.name + " (" + std::to_string(id) + ") in " + state;
    const int childrenBefore = children();
    const std::size_t documentsBefore = kvShell->GetDocuments().size();
    switch (id) {
      case 1104: {
        // The file made older first: the save writes it anew.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        fs::last_write_time(file, old);
        ASSERT_TRUE(choose()) << where;
        EXPECT_GT(fs::last_write_time(file), old) << where << ": the file is written";
        EXPECT_FALSE(m && m->IsModified()) << where;
        break;
      }
      case 1202:
      case 1203: {
        const long beeps = platform::GetBeepCount();
        ASSERT_TRUE(choose()) << where;
        EXPECT_GT(platform::GetBeepCount(), beeps) << where << ": the search or computation ends with its beep";
        break;
      }
      case 2121: {
        // The view zoomed in first, then out: the fit gives the same scale from both. (While the run
        // goes, the view's scale follows the run's pictures and the arrows they draw: the item is only
        // chosen.)
        ASSERT_NE(view, nullptr) << where;
        if (std::string(state) == "running") {
          ASSERT_TRUE(choose()) << where;
          break;
        }
        double zoomed[2] = {}, fitted[2] = {};
        for (const int out : {0, 1}) {
          for (int k = 0; k < 3; ++k) view->Zoom(out != 0);
          zoomed[out] = view->GetPixelsPerUnit();
          ASSERT_TRUE(choose()) << where;
          fitted[out] = view->GetPixelsPerUnit();
        }
        ASSERT_GT(zoomed[0], 1.5 * zoomed[1]) << where;
        EXPECT_NEAR(fitted[0], fitted[1], 0.1 * fitted[0]) << where << ": the whole model fits again";
        ++clicks;
        break;
      }
      case 2137: {
        ASSERT_NE(view, nullptr) << where;
        const double a = 50 * M_PI / 180;  // the view turned first
        matrix turn = matrix::Identity();
        turn(0, 0) = std::cos(a);
        turn(0, 2) = std::sin(a);
        turn(2, 0) = -std::sin(a);
        turn(2, 2) = std::cos(a);
        view->Rotate(turn);
        ASSERT_TRUE(choose()) << where;
        const matrix o = view->GetOrientation();
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            const double v = std::fabs(o(i, j));
            EXPECT_TRUE(v < 1e-9 || std::fabs(v - 1.0) < 1e-9) << where << ": the view's axes are the world's";
          }
        break;
      }
      case 1521:
      case 1522:
      case 1526: {
        // The active window put small at an odd place first: the arrangement moves it.
        HWND active = velto::test::ActiveChild();
        ASSERT_NE(active, nullptr) << where;
        MoveWindow(active, 37, 23, 211, 157, TRUE);
        velto::test::SettleAsTheLoop();
        RECT before{};
        GetWindowRect(active, &before);
        ASSERT_TRUE(choose()) << where;
        RECT after{}, area{};
        GetWindowRect(active, &after);
        GetClientRect(client, &area);
        EXPECT_TRUE(before.left != after.left || before.top != after.top || before.right != after.right ||
                    before.bottom != after.bottom)
            << where << ": the window is arranged";
        if (id != 1521 && children() == 1) {
          // Tiled alone, the window fills the workspace.
          EXPECT_EQ(after.right - after.left, area.right) << where;
          EXPECT_EQ(after.bottom - after.top, area.bottom) << where;
        }
        break;
      }
      case 546:
      case 547:
      case 1206: {
        JournalSerialize* journal = m ? m->GetJournal() : nullptr;
        ASSERT_TRUE(journal && journal->GetFrameCount() > 10) << where;
        if (id == 1206) {
          // From the first frame, played to the last.
          ASSERT_TRUE(MenusBarButton(546, true)) << where;
          velto::test::SettleAsTheLoop();
        }
        ASSERT_TRUE(choose()) << where;
        if (id != 1206) {
          EXPECT_EQ(journal->GetCurrentFrame(), id == 546 ? 0 : journal->GetFrameCount() - 1) << where;
        } else {
          ASSERT_TRUE(velto::test::WaitFor([&] { return m->GetCommandLockCount() == 0; })) << where;
          EXPECT_EQ(journal->GetCurrentFrame(), journal->GetFrameCount() - 1) << where << ": played to the end";
        }
        break;
      }
      case 1524:
      case 2119:
      case 1525: {
        ASSERT_GT(childrenBefore, 0) << where;
        ASSERT_TRUE(choose()) << where;
        if (id == 1525) EXPECT_EQ(children(), 0) << where << ": every window closed";
        else EXPECT_EQ(children(), childrenBefore - 1) << where << ": the window closed";
        EXPECT_EQ(m ? velto::ui::BenchWindow::Find(m) : nullptr, nullptr) << where << ": the view closed";
        break;
      }
      case 1111: {
        ASSERT_TRUE(choose()) << where;
        EXPECT_EQ(kvShell->GetDocuments().size(), documentsBefore - 1) << where << ": the project closed";
        EXPECT_EQ(GetCurrentManager(), nullptr) << where;
        break;
      }
      case 1201:
      case 1210:
      case 1213: {
        ASSERT_TRUE(choose()) << where;
        ASSERT_NE(GetCurrentManager(), nullptr) << where;
        project* p = GetCurrentManager()->GetProject();
        if (id == 1201) { EXPECT_TRUE(p->IsFixed() && !GetCurrentManager()->IsJournalView()) << where; }
        if (id == 1210) { EXPECT_FALSE(p->IsFixed()) << where; }
        if (id == 1213) { EXPECT_TRUE(GetCurrentManager()->IsJournalView()) << where; }
        break;
      }
      case 1204:
      case 304: {
        const double from = velto::kernel_link::GetModelTime();
        ASSERT_TRUE(choose()) << where;
        ASSERT_TRUE(velto::test::WaitFor([&] { return m->GetCommandLockCount() == 0; })) << where;
        ASSERT_NE(m->GetJournal(), nullptr) << where << ": the run records its journal";
        EXPECT_GT(m->GetJournal()->GetFrameCount(), 10) << where;
        EXPECT_GT(velto::kernel_link::GetModelTime(), from) << where << ": the model moves on";
        break;
      }
      default:
        ADD_FAILURE() << where << " has no check";
    }
    if (std::string(state) != "running") BackTo(state);
  }

  // Chooses the item and finds what it opened, held against what it names; closes it again.
  void Choose(const MenusKey& key, const MenusEntry& e, const char* state) {
    const UINT id = key.second;
    manager* walked = GetCurrentManager();
    const MenusScene before = Scene();
    answerPopups = key.first != MenusPlace::kMenu;
    const bool clicked = MenusChooseEntry(key, e);
    velto::test::SettleAsTheLoop();
    answerPopups = false;
    ASSERT_TRUE(clicked) << e.name << " in " << state;
    const MenusScene after = Scene();
    std::vector<QWidget*> opened;
    for (QWidget* w : after.windows)
      if (!before.windows.count(w)) opened.push_back(w);
    std::vector<HWND> children;
    for (HWND c : after.children)
      if (!before.children.count(c)) children.push_back(c);
    // A button of the object bar chooses its kind for creation: it stays pressed, the bar's kind.
    if (key.first == MenusPlace::kObjectBar && id != 419 && id != 415) {
      QAction* a = MenusButton(e.bar, id);
      EXPECT_TRUE(a && a->isChecked()) << e.name << " (" << id << ") is not pressed in " << state;
      EXPECT_EQ(ObjectBar::GetCheckedKind(), static_cast<int>(id)) << e.name << " in " << state;
      ++kindsChosen;
      return;
    }
    // An item that shows or hides a pane of the frame, or opens nothing, may tick itself: both go back
    // when it is chosen once more.
    const bool toggled = after.panes != before.panes;
    const bool somethingOpened = toggled || !opened.empty() || !children.empty() || after.dialogs > before.dialogs ||
                                 after.boxes > before.boxes || after.documents > before.documents;
    const bool ticked = !somethingOpened && MenusCheckedNow(key, e) != e.checked;
    std::string what = Describe(before, after, opened, children);
    if (ticked) what += " tick";
    EXPECT_TRUE(ticked || somethingOpened) << e.name << " (" << id << ") opens nothing in " << state;
    const char* named = MenusReasonIn(kMenusOpens, id);
    EXPECT_TRUE(MenusBroughtUp(named, what))
        << e.name << " (" << id << ") in " << state << " brought up:" << what << "; its name asks for \""
        << (named ? named : "(not in the table)") << "\"";
    if (const char* log = std::getenv("VELTO_WALK_LOG")) {
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "    {%u, \"%s\"},  // %s [%s]\n", id, what.c_str(), e.name.c_str(), state);
        std::fclose(f);
      }
    }
    // What opened goes again, as a person closes it: a tick or a pane chosen once more, windows closed, a
    // new project closed.
    if (ticked || toggled) {
      MenusChooseEntry(key, e);
      velto::test::SettleAsTheLoop();
      EXPECT_TRUE(Scene().panes == before.panes) << e.name << " chosen again";
      EXPECT_EQ(MenusCheckedNow(key, e), e.checked) << e.name << " chosen again";
      return;
    }
    for (HWND c : children)
      if (IsWindow(c)) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
    // A window is closed once it is on screen, as a person sees it before closing it. One taken down
    // before the window manager put it up is put up by the manager all the same, and then destroyed
    // with the manager's frame: the program is left holding a window the display no longer has (the
    // help window, shown again by the next help item, then cannot take the focus).
    for (QWidget* w : opened) {
      if (!QApplication::allWidgets().contains(w)) continue;
      const QPointer<QWidget> shown(w);
      velto::test::WaitFor(
          [&shown] {
            return !shown || !shown->isVisible() || !shown->isWindow() ||
                   (shown->windowHandle() && shown->windowHandle()->isExposed());
          },
          std::chrono::seconds(10));
    }
    for (QWidget* w : opened)
      if (QApplication::allWidgets().contains(w) && w->isVisible()) w->close();
    while (kvShell->GetDocuments().size() > before.documents) {
      manager* d = kvShell->GetDocuments().back()->GetManager();
      if (d == walked) break;
      d->Close(false);
      DestroyProjectManager(d);
    }
    velto::test::SettleAsTheLoop();
    ASSERT_EQ(GetCurrentManager(), walked) << "after " << e.name;
  }

  // The lists the menus grow as projects, commands and windows come: the projects (ids from 30000), the
  // current project's commands in the Calculation menu (from 40001) and the windows of the workspace (from
  // 45000). With `choose`, each entry of a project or a window that is not the current one is chosen with
  // a click and makes what it names current (the project, the active window); the one current before is
  // chosen again at the end. The commands' entries are kept for the walk, which runs one of them.
  void WalkLists(const char* state, bool choose) {
    std::vector<MenusListed> projects, windows;
    commands.clear();
    for (const std::string& title : MenusTitles()) {
      QMenu* menu = MenusOpen(title);
      if (!menu) continue;
      for (QAction* a : menu->actions()) {
        const UINT id = a->data().toUInt();
        if (a->isSeparator() || id < 30000) continue;
        // "&2 pendulum.vlr": the window's title after the entry's number.
        std::string text = QString(a->text()).remove('&').toStdString();
        if (id >= 45000) text = text.substr(std::min(text.size(), text.find(' ') + 1));
        (id >= 45000 ? windows : id >= 40001 ? commands : projects).push_back({title, id, text, a->isEnabled(), a->isChecked()});
      }
      velto::test::CloseOpenMenus();
    }
    listedProjects = std::max(listedProjects, projects.size());
    listedWindows = std::max(listedWindows, windows.size());
    std::string listed;
    for (const MenusListed& l : projects) listed += " " + l.title + ":" + std::to_string(l.id) + ":" + l.text;
    EXPECT_EQ(projects.size(), kvShell->GetDocuments().size()) << "the projects' list in " << state << ":" << listed;
    if (!choose) return;
    const auto activeTitle = [] {
      HWND active = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0));
      char title[256] = {};
      if (active) GetWindowText(active, title, sizeof title);
      return std::string(title);
    };
    manager* current = GetCurrentManager();
    for (const MenusListed& l : projects) {
      VeltoDoc* doc = velto::doc::FindDocumentByNumber(static_cast<int>(l.id));
      ASSERT_NE(doc, nullptr) << l.text;
      EXPECT_EQ(l.checked, doc->GetManager() == current) << l.text << " in " << state;
      if (l.checked) continue;
      ASSERT_TRUE(l.enabled) << l.text << " greyed in " << state;
      ASSERT_TRUE(MenusChoose(l.title, l.id)) << l.text;
      velto::test::SettleAsTheLoop();
      EXPECT_EQ(GetCurrentManager(), doc->GetManager()) << l.text << " makes its project current";
      ++chosenLists;
    }
    if (VeltoDoc* back = kvShell->FindDocument(current); back && GetCurrentManager() != current) {
      ASSERT_TRUE(MenusChoose(MenusTitleOf(static_cast<UINT>(back->GetNumber())), static_cast<UINT>(back->GetNumber())));
      velto::test::SettleAsTheLoop();
    }
    ASSERT_EQ(GetCurrentManager(), current);
    // The windows' list as it stands now (the project's switch may have activated another window).
    const std::string windowsTitle = MenusTitleOf(1521);
    for (const MenusListed& l : windows) {
      if (l.text == activeTitle()) continue;
      ASSERT_TRUE(l.enabled) << l.text << " greyed in " << state;
      // The entries are numbered afresh as windows come and go: the one of this title is looked for.
      QMenu* menu = MenusOpen(windowsTitle);
      ASSERT_NE(menu, nullptr);
      UINT id = 0;
      for (QAction* a : menu->actions()) {
        std::string text = QString(a->text()).remove('&').toStdString();
        text = text.substr(std::min(text.size(), text.find(' ') + 1));
        if (a->data().toUInt() >= 45000 && text == l.text) id = a->data().toUInt();
      }
      velto::test::CloseOpenMenus();
      ASSERT_NE(id, 0u) << l.text << " is no longer listed";
      ASSERT_TRUE(MenusChoose(windowsTitle, id)) << l.text;
      velto::test::SettleAsTheLoop();
      EXPECT_EQ(activeTitle(), l.text) << "the Window menu's entry makes its window the active one";
      ++chosenLists;
    }
  }

  std::vector<std::string> dialogs;
  std::vector<MenusListed> commands;
  bool answerPopups = false;
  QTimer modalWatch;
  std::map<MenusKey, std::string> seen;
  std::set<MenusKey> enabled;
  std::set<MenusKey> chosen;
  int clicks = 0;
  int reentries = 0;
  std::size_t listedProjects = 0;
  std::size_t listedWindows = 0;
  int chosenLists = 0;
  int kindsChosen = 0;
  std::unique_ptr<velto::test::LongRunPace> longRunPace;
};

// A pendulum that swings far longer than the walk reads the menus while it runs.
std::string MenusLongPendulum() {
  std::string text = MenusPendulum();
  const std::string from = "autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.02 [s],";
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), "autoRKF5( 100000 [s], 0.001 [s], 1e-8 [s], 1 [s],");
  return text;
}

TEST_F(MenusWalk, EveryItemOfTheMenusAndBarsIsReachedInSomeState) {
  Walk("no project");
  if (HasFatalFailure()) return;
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(velto::ui::BenchWindow::Find(m), nullptr);
  Walk("editing");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(MenusBarButton(1201, true));
  Walk("calculation mode");
  if (HasFatalFailure()) return;
  // The walk may have opened the pendulum again to come back to a state.
  m = GetCurrentManager();
  ASSERT_NE(m, nullptr);
  RunAndViewResults(m);
  if (HasFatalFailure()) return;
  Walk("viewing results");
  if (HasFatalFailure()) return;
  m = GetCurrentManager();

  // Two projects, each with its view: the lists of projects and windows chosen from.
  file = dir / "long.vlr";
  velto::test::WriteFile(file, MenusLongPendulum());
  manager* running = OpenByMenu();
  ASSERT_NE(running, nullptr);
  ASSERT_NE(running, m);
  ASSERT_TRUE(MenusBarButton(1201, true));
  ASSERT_TRUE(MenusChoose(MenusTitleOf(1302), 1302)) << "a second view of the long pendulum";
  velto::test::SettleAsTheLoop();
  WalkLists("two projects", true);
  if (HasFatalFailure()) return;
  EXPECT_EQ(listedProjects, 2u);
  EXPECT_GE(listedWindows, 2u) << "the two views are listed";
  EXPECT_GE(chosenLists, 2);
  // The long pendulum's commands are listed in the Calculation menu: its two, "swing" first, enabled (an
  // entry draws its name itself: the run it starts shows it on the status line below).
  ASSERT_EQ(commands.size(), 2u);
  ASSERT_TRUE(commands[0].enabled);
  const MenusListed swing = commands[0];
  // Running: the long pendulum's run started with a click on its command's entry, the menus and bars
  // read while it goes, then the run stopped from the Calculation menu. The run goes on in the loop the
  // click starts: the menus are read there once it holds the project.
  bool walkedRunning = false;
  double stoppedAt = 0.0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (walkedRunning || running->GetCommandLockCount() == 0) return;
    walkedRunning = true;
    watch.stop();
    const std::string progress = GetStatusLineObject()->GetProgressText().ToUtf8();
    EXPECT_NE(progress.find("( swing )"), std::string::npos) << "the entry runs its command: " << progress;
    Walk("running");
    WalkLists("running", false);
    EXPECT_GT(running->GetCommandLockCount(), 0) << "the run goes on while the walk reads the menus";
    const std::string title = MenusTitleOf(1212);
    EXPECT_TRUE(MenusChoose(title, 1212)) << "Calculation > Stop";
    stoppedAt = velto::kernel_link::GetModelTime();
  });
  watch.start(100);
  longRunPace->Hold(true);
  ASSERT_TRUE(MenusChoose(swing.title, swing.id)) << "the command's entry";
  ASSERT_TRUE(velto::test::WaitFor([&] { return walkedRunning && running->GetCommandLockCount() == 0; }))
      << "the run stops";
  longRunPace->Hold(false);
  EXPECT_GT(stoppedAt, 0.0);
  EXPECT_LT(velto::kernel_link::GetModelTime(), 100000.0);

  for (const auto& [key, name] : seen) {
    if (const char* log = std::getenv("VELTO_WALK_LOG"); log && !enabled.count(key)) {
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "greyed everywhere: %u %s\n", key.second, name.c_str());
        std::fclose(f);
      }
    }
    if (MenusReasonIn(kMenusGreyedEverywhere, key.second)) continue;
    EXPECT_TRUE(enabled.count(key)) << name << " (" << key.second << ") is greyed in every state";
  }
  // Both bars were read, and the object bar's kinds chosen.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& s) { return s.first.first == MenusPlace::kProjectBar; }));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& s) { return s.first.first == MenusPlace::kObjectBar; }));
  EXPECT_GT(kindsChosen, 5);
  if (const char* log = std::getenv("VELTO_WALK_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "read %zu items and buttons, chose %zu in %d clicks (%d states entered again), %d kinds, %d list entries\n",
                   seen.size(), chosen.size(), clicks, reentries, kindsChosen, chosenLists);
      std::fclose(f);
    }
  }
  // Every box the walk met had its text.
  for (const velto::test::BoxRecorder::Box& box : boxes->boxes) {
    const std::string text = box.text.ToUtf8();
    EXPECT_EQ(text.find("is not translated"), std::string::npos) << text;
    EXPECT_EQ(text.find("is not found:"), std::string::npos) << text;
  }
  // File > Exit ends the program: the frame closes (the walk's projects closed first with File > Close,
  // as the walk answers every dialog with Cancel, which would keep the program).
  for (std::size_t n = kvShell->GetDocuments().size(); n > 0; --n) {
    ASSERT_TRUE(MenusChoose(MenusTitleOf(1111), 1111)) << "File > Close";
    velto::test::SettleAsTheLoop();
    ASSERT_EQ(kvShell->GetDocuments().size(), n - 1) << "File > Close closes the current project";
  }
  HWND frame = kvShell->GetFrame();
  const std::size_t dialogsBefore = dialogs.size(), boxesBefore = boxes->boxes.size();
  ASSERT_TRUE(MenusChoose(MenusTitleOf(1699), 1699)) << "File > Exit";
  const bool closed = velto::test::WaitFor([frame] { return !IsWindow(frame); });
  std::string asked;
  for (std::size_t i = dialogsBefore; i < dialogs.size(); ++i) asked += " dialog:" + dialogs[i];
  for (std::size_t i = boxesBefore; i < boxes->boxes.size(); ++i) asked += " box:" + boxes->boxes[i].text.ToUtf8();
  if (!closed) {
    const StatusLine* status = GetStatusLineObject();
    asked += " editable:" + std::to_string(IsModelEditable()) + " status:" + std::to_string(status ? status->GetState() : -1);
    for (HWND c = GetWindow(kvShell->GetClient(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[64] = {}, title[128] = {};
      GetClassName(c, cls, sizeof cls);
      GetWindowText(c, title, sizeof title);
      asked += std::string(" child:") + cls + "/" + title + (IsWindowVisible(c) ? "" : "(hidden)");
    }
  }
  ASSERT_TRUE(closed) << "the frame closes; asked:" << asked;
}
// The menus in Russian: every item of the English menus and project bar is there in each state, in the
// same state, under a Russian title.
TEST_F(MenusOnScreen, TheMenusReadTheSameInRussian) {
  std::map<std::string, MenusRead> english;
  for (const char* language : {"english", "russian"}) {
    SCOPED_TRACE(language);
    CloseDocuments();
    program.reset();
    velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") +
                               language + "\"\n");
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    ShowWindow(kvShell->GetFrame(), SW_SHOWNORMAL);
    MoveWindow(kvShell->GetFrame(), 0, 0, 1100, 800, TRUE);
    velto::test::Settle();
    std::map<std::string, MenusRead> read;
    read["no project"] = MenusReadAll("no project");
    manager* m = OpenByMenu();
    ASSERT_NE(m, nullptr);
    read["editing"] = MenusReadAll("editing");
    ASSERT_TRUE(MenusBarButton(1201, true));
    read["calculation mode"] = MenusReadAll("calculation mode");
    if (std::string(language) == "english") {
      english = read;
      continue;
    }
    for (const auto& [state, items] : english) {
      for (const auto& [id, e] : items) {
        const auto found = read[state].find(id);
        ASSERT_NE(found, read[state].end()) << e.name << " in " << state;
        EXPECT_EQ(found->second.enabled, e.enabled) << e.name << " in " << state;
        if (e.title.empty()) continue;
        EXPECT_NE(found->second.title, e.title) << e.name;
        EXPECT_TRUE(QString::fromStdString(found->second.name).contains(QRegularExpression("[\u0410-\u044f]")))
            << found->second.name;
      }
    }
  }
}

}  // namespace
