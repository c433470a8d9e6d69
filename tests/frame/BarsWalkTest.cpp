// The tool bars of the program's own windows as a person meets them on a display: the 3-D view's bar, a
// monitor's bar and the text editor's bar, each read as drawn in every state of the program where the
// window exists, every enabled button clicked with the mouse and what it names found (a dialog, a window,
// a mode, a switch of the view or the plot, a change of the text), then undone; a button greyed in every
// state fails unless a table here names it with its reason. Also: the menus in Russian chosen from (what
// they open titled in Russian), the stored results opened from the File menu closed again from it, and a
// monitor of a project opened after one with a monitor was closed.
// Needs a display (the entry under a window manager gives one); skipped elsewhere.
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinRichEdit.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"
#include "kit/ProjectBar.h"
#include "monitors/Monitor.h"
#include "plots/TableDiagram.h"
#include "desk/ChildDialog.h"
#include "desk/WindowShell.h"
#include "render/Camera.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/GLPictureWidget.h"
#include "render/QtGLSurface.h"
#include "texted/Notepad.h"
#include "ui/BenchBar.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"
#include "ui/BodyForceView.h"
#include "Interface/InterfaceMain.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/frame/LongRunPace.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ListCellClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool BarsOnDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// A button of a bar as drawn: its command, whether it is shown enabled and pressed.
struct BarsButton {
  UINT id = 0;
  bool enabled = false;
  bool checked = false;
};

// The Qt tool bar of a tool-bar window, or null.
QToolBar* BarsWidget(HWND bar) {
  const auto record = bar ? platform::internal::FindWindowRecord(bar) : nullptr;
  return record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
}

// Every button the bar shows (not its separators, not a hidden button), as drawn.
std::vector<BarsButton> BarsRead(HWND bar) {
  std::vector<BarsButton> out;
  QToolBar* widget = BarsWidget(bar);
  if (!widget || !widget->isVisible()) return out;
  const QList<QAction*> actions = widget->actions();
  const int n = static_cast<int>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n && i < actions.size(); ++i) {
    TBBUTTON b{};
    if (!SendMessage(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b))) continue;
    if ((b.fsStyle & TBSTYLE_SEP) || b.idCommand <= 0 || !actions[i]->isVisible()) continue;
    out.push_back({static_cast<UINT>(b.idCommand), actions[i]->isEnabled(), actions[i]->isChecked()});
  }
  return out;
}

// Button `id` of the bar as drawn now.
BarsButton BarsState(HWND bar, UINT id) {
  for (const BarsButton& b : BarsRead(bar))
    if (b.id == id) return b;
  return {};
}

// Button `id` clicked with the mouse where the bar draws it (or in the bar's list of the buttons it has no
// room for); false when it is not there or greyed.
bool BarsClick(HWND bar, UINT id) { return velto::test::ClickToolbarButton(bar, id); }

// The buttons a bar shows that are greyed in every state a walk meets, each with its reason.
struct BarsNamed {
  UINT id;
  const char* reason;
};

template <std::size_t N>
const char* BarsReasonIn(const BarsNamed (&table)[N], UINT id) {
  for (const BarsNamed& e : table)
    if (e.id == id) return e.reason;
  return nullptr;
}

// The pendulum of the examples run for 1 s.
// The pendulum example swinging for `duration` (its dynamics command's end time as written).
std::string BarsPendulum(const char* duration = "1 [s]") {
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string fourSeconds = "autoRKF5( 4 [s],";
  const std::size_t at = text.find(fourSeconds);
  EXPECT_NE(at, std::string::npos) << "the example's dynamics command";
  if (at != std::string::npos) text.replace(at, fourSeconds.size(), std::string("autoRKF5( ") + duration + ",");
  return text;
}

// The program on a display with the pendulum at hand; every dialog that comes up is written down (its
// template's name, its title) and answered with Cancel, unless a test answers it itself.
class BarsWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BarsOnDisplay()) GTEST_SKIP() << "no display";
    file = dir / "pendulum.vlr";
    velto::test::WriteFile(file, BarsPendulum());
    Start("english");
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      char title[256] = {};
      GetWindowText(dialog, title, sizeof title);
      seen.push_back(std::string(name ? name : "") + "/" + platform::internal::FromCp1251(title).toStdString());
      if (answer && answer(dialog, name ? name : "")) return;
      EndDialog(dialog, IDCANCEL);
    });
    SetModalQtDialogHook([this](QDialog& dialog) {
      seen.push_back(BarsDialogName(dialog));
      dialog.reject();
    });
    platform::SetFileDialogHook([this](const platform::FileDialogRequest&) {
      platform::FileDialogAnswer a;
      if (!fileAnswer.empty()) {
        a.chosen = true;
        a.name = fileAnswer;
        a.filterIndex = 1;
      } else {
        seen.push_back("file dialog");
      }
      return a;
    });
    // A modal window shown in a loop of its own is written down and answered as soon as it shows.
    QObject::connect(&modalWatch, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
        seen.push_back(BarsDialogName(*dialog));
        dialog->reject();
      }
    });
    modalWatch.start(50);
  }
  void TearDown() override {
    modalWatch.stop();
    velto::test::CloseOpenMenus();
    SetModalQtDialogHook(nullptr);
    platform::SetFileDialogHook(nullptr);
    platform::SetModalDialogHook(nullptr);
    CloseDocuments();
    program.reset();
    boxes.reset();
  }

  static std::string BarsDialogName(const QDialog& dialog) {
    return (dialog.objectName().isEmpty() ? std::string(dialog.metaObject()->className()) : dialog.objectName().toStdString()) +
           "/" + dialog.windowTitle().toStdString();
  }

  // The program started anew in `language`, its frame where the clicks are computed.
  void Start(const char* language) {
    CloseDocuments();
    program.reset();
    boxes.reset();
    velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") +
                               language + "\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDNO);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    velto::test::PlaceFrameForClicks();
  }

  void CloseDocuments() {
    while (kvShell && !kvShell->GetDocuments().empty()) {
      manager* d = kvShell->GetDocuments().front()->GetManager();
      if (d->IsJournalView()) d->LeaveJournalView();
      if (d->GetProject() && d->GetProject()->IsFixed()) d->EndResearch(false);
      d->Close(false);
      DestroyProjectManager(d);
    }
  }

  // The pendulum opened as File > Open does it (the file dialog answered with its name).
  manager* OpenByMenu() {
    fileAnswer = file.string();
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1101), velto::test::MenuChoice::kChosen) << "File > Open";
    fileAnswer.clear();
    velto::test::SettleAsTheLoop();
    return GetCurrentManager();
  }

  // The project bar's button clicked.
  void ProjectButton(UINT id) {
    ASSERT_TRUE(BarsClick(ProjectBar::GetToolbar(), id)) << "the project bar's button " << id;
  }

  // Calculation mode, then the run of the pendulum from the project bar, waited for.
  void Run(manager* m) {
    if (!m->GetProject()->IsFixed()) ProjectButton(1201);
    ASSERT_TRUE(m->GetProject()->IsFixed());
    ProjectButton(1204);
    ASSERT_TRUE(velto::test::WaitFor([m] { return m->GetJournal() && m->GetCommandLockCount() == 0; }));
    ASSERT_GT(m->GetJournal()->GetFrameCount(), 10);
    velto::test::SettleAsTheLoop();
  }

  // The visible windows (not menus and hints) and docked panes, and the frame's child windows.
  std::set<QWidget*> Windows() const {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::allWidgets()) {
      if (!w->isVisible() || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip) continue;
      if (w->isWindow() || qobject_cast<QDockWidget*>(w)) out.insert(w);
    }
    return out;
  }
  std::set<HWND> Children() const {
    std::set<HWND> out;
    for (HWND c = GetWindow(kvShell->GetClient(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (IsWindowVisible(c)) out.insert(c);
    return out;
  }

  // Records which buttons of a bar were seen and which enabled, across the states of a walk; at its end
  // every button seen must have been enabled in some state, or be named in the table.
  struct Seen {
    std::map<UINT, std::string> states;  // button -> the states it was read in
    std::set<UINT> enabled;
    void Add(const std::vector<BarsButton>& read, const char* state) {
      for (const BarsButton& b : read) {
        states[b.id] += std::string(" ") + state + ";";
        if (b.enabled) enabled.insert(b.id);
      }
    }
    template <std::size_t N>
    void ExpectEachEnabledSomewhere(const char* bar, const BarsNamed (&greyed)[N]) const {
      EXPECT_FALSE(states.empty()) << "the " << bar << " was read";
      for (const auto& [id, in] : states) {
        if (BarsReasonIn(greyed, id)) continue;
        EXPECT_TRUE(enabled.count(id)) << "button " << id << " of the " << bar << " is greyed in every state:" << in;
      }
    }
  };

  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  fs::path file;
  std::string fileAnswer;
  std::vector<std::string> seen;
  // A test's own answer to a dialog: true when it answered it.
  std::function<bool(HWND, const std::string&)> answer;
  QTimer modalWatch;
};

// ---- the 3-D view's bar

// The mode each mode button chooses.
const std::pair<UINT, int> kBarsViewModes[] = {{165, 2}, {164, 1}, {161, 4}, {160, 3}, {162, 5}, {163, 6}, {166, 7}, {167, 8}};

// The view's picture as its surface draws it now (empty without an OpenGL surface).
QImage BarsPicture(velto::ui::BenchWindow& v) {
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&v.GetDisplay().GetCanvas().GetSurface());
  return surface && surface->IsReady() ? surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The wheel turned over the view's picture, as the window system reports it: to the window the picture
// fills, at a point of the picture.
void BarsWheel(QWidget* picture, QPoint p, int delta) {
  QWidget* window = picture->parentWidget();
  const QPoint at = picture->mapTo(window, p);
  velto::test::PointerTo(window->mapToGlobal(at));
  QWheelEvent e(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(window, &e);
  velto::test::PumpMessages();
}

// How many pixels two pictures of one size differ in (-1 when their sizes differ).
int BarsDiffering(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
  return differ;
}

// The switches whose effect the picture shows at once: the grid drawn, the solids instead of their wire
// frames, the depth shading.
const UINT kBarsViewDrawnSwitches[] = {2125, 156, 159};

// The view's buttons greyed in every state of the walk, with the reason: none (the table's one entry
// names no button).
const BarsNamed kBarsViewGreyedEverywhere[] = {
    {0, "no button"},
};

class BarsViewWalk : public BarsWalk {
 protected:
  // Reads the view's bar as drawn, clicks every enabled button and checks what it does; `skip` is left.
  void WalkView(velto::ui::BenchWindow& v, const char* state, const std::set<UINT>& skip = {}) {
    HWND bar = v.GetBar()->GetToolbar();
    const std::vector<BarsButton> read = BarsRead(bar);
    ASSERT_FALSE(read.empty()) << "the view's bar in " << state;
    buttons.Add(read, state);
    for (const BarsButton& b : read) {
      if (!b.enabled || skip.count(b.id)) continue;
      Act(v, b, state);
      if (HasFatalFailure()) return;
    }
  }

  void Act(velto::ui::BenchWindow& v, const BarsButton& b, const char* state) {
    velto::ui::BenchBar* benchBar = v.GetBar();
    HWND bar = benchBar->GetToolbar();
    const std::string where = "button " + std::to_string(b.id) + " of the view's bar in " + state;
    const auto click = [&] {
      EXPECT_TRUE(BarsClick(bar, b.id)) << where;
      velto::test::SettleAsTheLoop();
    };
    velto::render::DisplaySettings& settings = v.GetDisplay().GetSettings();
    for (const auto& [id, mode] : kBarsViewModes) {
      if (id != b.id) continue;
      click();
      EXPECT_EQ(benchBar->GetMode(), mode) << where << ": its mode";
      EXPECT_TRUE(BarsState(bar, id).checked) << where << ": pressed";
      click();
      EXPECT_EQ(benchBar->GetMode(), 0) << where << ": pressed again, no mode";
      EXPECT_FALSE(BarsState(bar, id).checked) << where;
      return;
    }
    // A switch: its value and its button's look change, and go back when it is clicked once more.
    // While a run goes, its pictures change the view all the time: the switches' values and buttons are
    // checked, not the picture.
    const bool drawn = !whileRunning && std::find(std::begin(kBarsViewDrawnSwitches), std::end(kBarsViewDrawnSwitches),
                                                  b.id) != std::end(kBarsViewDrawnSwitches);
    const auto toggles = [&](const std::function<bool()>& on) {
      const bool before = on();
      const QImage pictureBefore = drawn ? BarsPicture(v) : QImage();
      EXPECT_EQ(BarsState(bar, b.id).checked, before) << where << ": drawn as it stands";
      click();
      EXPECT_NE(on(), before) << where << ": switched";
      EXPECT_EQ(BarsState(bar, b.id).checked, on()) << where << ": drawn as it stands";
      if (drawn && !pictureBefore.isNull()) {
        EXPECT_GT(BarsDiffering(BarsPicture(v), pictureBefore), 32) << where << ": the picture shows the switch";
      }
      click();
      EXPECT_EQ(on(), before) << where << ": switched back";
      // Back as it was, but for a stray pixel or two of the lines' ends.
      if (drawn && !pictureBefore.isNull()) {
        const int differ = BarsDiffering(BarsPicture(v), pictureBefore);
        EXPECT_TRUE(differ >= 0 && differ <= 16) << where << ": the picture as before (" << differ << " pixels differ)";
      }
    };
    const std::size_t dialogs = seen.size();
    switch (b.id) {
      case 2121: {
        // The view zoomed with the wheel over its picture: the fit brings back the scale of the whole
        // model. (While a run goes, the scale follows the run's pictures: the button is only chosen.)
        click();
        if (whileRunning) break;
        const double fitted = v.GetPixelsPerUnit();
        auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&v.GetDisplay().GetCanvas().GetSurface());
        ASSERT_TRUE(surface && surface->GetWidget()) << where;
        for (int k = 0; k < 5; ++k) BarsWheel(surface->GetWidget(), surface->GetWidget()->rect().center(), 120);
        velto::test::SettleAsTheLoop();
        const double zoomed = v.GetPixelsPerUnit();
        ASSERT_TRUE(zoomed > 1.4 * fitted || zoomed < fitted / 1.4) << where << ": the wheel zooms (" << fitted << " to " << zoomed << ")";
        click();
        EXPECT_NEAR(v.GetPixelsPerUnit(), fitted, 0.1 * fitted) << where << ": the whole model fits again";
        break;
      }
      case 2102:
      case 2123: {
        click();
        std::string what;
        for (std::size_t i = dialogs; i < seen.size(); ++i) what += " " + seen[i];
        EXPECT_NE(what.find(b.id == 2102 ? "ASSEMBLYCHANGE" : "View settings"), std::string::npos)
            << where << " brought up:" << what;
        break;
      }
      case 2125: {
        // While a run goes the view's scale follows the run's pictures: a grid step that does not suit it
        // is asked about first (the walk answers No, and the grid stays off).
        const std::size_t asked = boxes->boxes.size();
        if (whileRunning && !v.GetTools().IsGridOn()) {
          click();
          if (!v.GetTools().IsGridOn()) {
            ASSERT_GT(boxes->boxes.size(), asked) << where << ": the grid neither drawn nor its step asked about";
            EXPECT_NE(boxes->boxes.back().text.ToUtf8().find("step"), std::string::npos) << boxes->boxes.back().text.ToUtf8();
            break;
          }
          click();
          EXPECT_FALSE(v.GetTools().IsGridOn()) << where;
          break;
        }
        toggles([&] { return v.GetTools().IsGridOn(); });
        break;
      }
      case 139: toggles([&] { return settings.filter.mode != 0; }); break;
      case 156: toggles([&] { return (settings.flags & 1) != 0; }); break;
      case 158: toggles([&] { return (settings.flags & 2) != 0; }); break;
      case 159: toggles([&] { return settings.depthShading != 0; }); break;
      case 170: toggles([&] { return v.IsForceDisplayOn(); }); break;
      case 171: {
        // Every body's forces: the pendulum's bob gets its arrows.
        velto::ui::BodyForceView* forces = v.GetForceView();
        ASSERT_NE(forces, nullptr) << where;
        const std::size_t before = forces->GetImages().size();
        click();
        EXPECT_GT(forces->GetImages().size(), before) << where << ": the bodies' forces are shown";
        break;
      }
      default:
        ADD_FAILURE() << where << " has no check";
    }
  }
  void TearDown() override {
    BarsWalk::TearDown();
    longRunPace.reset();  // no run is left once the projects are closed and the program has ended
  }

  Seen buttons;
  bool whileRunning = false;
  std::unique_ptr<velto::test::LongRunPace> longRunPace;
};

// The view's bar in editing, in calculation mode before and after a run (with its force display switched
// on from the bar), while the results are viewed and while a run goes: every enabled button acts.
TEST_F(BarsViewWalk, EveryButtonOfTheViewsBarActsInEveryState) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  velto::ui::BenchWindow* v = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(v, nullptr);
  MoveWindow(v->GetWindow(), 0, 0, 900, 600, TRUE);  // wide enough for every button of its bar
  velto::test::SettleAsTheLoop();
  WalkView(*v, "editing");
  if (HasFatalFailure()) return;
  ProjectButton(1201);
  WalkView(*v, "calculation mode");
  if (HasFatalFailure()) return;
  Run(m);
  if (HasFatalFailure()) return;
  WalkView(*v, "calculation mode after the run", {170});
  if (HasFatalFailure()) return;
  // The force display on: its body choice and its every-body button come.
  ASSERT_TRUE(BarsClick(v->GetBar()->GetToolbar(), 170)) << "the force display's button after the run";
  velto::test::SettleAsTheLoop();
  ASSERT_TRUE(v->IsForceDisplayOn());
  WalkView(*v, "the force display on", {170});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(BarsClick(v->GetBar()->GetToolbar(), 170));
  velto::test::SettleAsTheLoop();
  ProjectButton(1213);
  ASSERT_TRUE(m->IsJournalView());
  WalkView(*v, "viewing results");
  if (HasFatalFailure()) return;

  // Running: a pendulum that swings far longer than the walk, its bar walked while the run goes (in the
  // loop the run button starts), then the run stopped from the Calculation menu.
  CloseDocuments();
  file = dir / "long.vlr";
  velto::test::WriteFile(file, BarsPendulum("100000 [s]"));
  // The run goes at no more than twenty output steps a second.
  longRunPace = std::make_unique<velto::test::LongRunPace>(std::chrono::milliseconds(50));
  longRunPace->Hold(true);
  manager* running = OpenByMenu();
  ASSERT_NE(running, nullptr);
  v = velto::ui::BenchWindow::Find(running);
  ASSERT_NE(v, nullptr);
  MoveWindow(v->GetWindow(), 0, 0, 900, 600, TRUE);
  ProjectButton(1201);
  bool walked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (walked || running->GetCommandLockCount() == 0) return;
    walked = true;
    watch.stop();
    whileRunning = true;
    WalkView(*v, "running");
    whileRunning = false;
    EXPECT_GT(running->GetCommandLockCount(), 0) << "the run goes on while the bar is walked";
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1212), velto::test::MenuChoice::kChosen) << "Calculation > Stop";
  });
  watch.start(100);
  ProjectButton(1204);
  ASSERT_TRUE(velto::test::WaitFor([&] { return walked && running->GetCommandLockCount() == 0; })) << "the run stops";
  buttons.ExpectEachEnabledSomewhere("view's bar", kBarsViewGreyedEverywhere);
}

// ---- a camera view's bar

// The pendulum with a red ball of 0.1 m radius 2 m before a camera that looks at it, far from the
// pendulum (the camera sees the ball alone).
std::string BarsCameraProject() {
  return BarsPendulum() +
         "color red=RGB( 255, 0, 0 );\n"
         "point ballCentre=point( 0 [m], 5 [m], 3 [m] );\n"
         "point eye=point( 0 [m], 3 [m], 3 [m] );\n"
         "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
         "solid redBall=sphere( ballCentre, 0.1 [m], mass = 1 [kg], color = red );\n"
         "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n";
}

bool BarsRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

// The radius in pixels of the red disc about the picture's centre, along its vertical; -1 without a picture.
int BarsDiscRadius(const QImage& image) {
  if (image.isNull()) return -1;
  const int x = image.width() / 2, y0 = image.height() / 2;
  int r = 0;
  while (y0 - r - 1 >= 0 && BarsRed(image.pixel(x, y0 - r - 1))) ++r;
  return r;
}

// The radius the ball's disc has in a picture `height` pixels high seen through a vertical view angle of
// `degrees`: the ball (r = 0.1 m at d = 2 m) fills the half angle asin(r / d) of the eye.
double BarsDiscRadiusAt(int degrees, int height) {
  return std::tan(std::asin(0.1 / 2.0)) / std::tan(degrees * M_PI / 360.0) * height / 2.0;
}

// The camera view's picture window: its width and height.
QSize BarsPictureSize(velto::ui::BenchWindow& v) {
  const RECT r = v.GetPictureRect();
  return QSize(r.right - r.left, r.bottom - r.top);
}

// A drag with the left button from `from` (in the sub-window's coordinates) by `by`, in four moves,
// entering where the window system's events enter.
void BarsDragFrame(QMdiSubWindow* sub, QPoint from, QPoint by) {
  QWidget* top = sub->window();
  QWindow* handle = top->windowHandle();
  ASSERT_NE(handle, nullptr);
  const QPoint start = sub->mapTo(top, from);
  velto::test::PointerTo(top->mapToGlobal(start));
  QTest::mouseMove(handle, start);
  velto::test::PumpMessages();
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
  velto::test::PumpMessages();
  for (int k = 1; k <= 4; ++k) {
    QTest::mouseMove(handle, start + by * k / 4);
    velto::test::PumpMessages();
  }
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start + by);
  velto::test::PumpMessages();
}

// The camera view's buttons greyed in every state of the walk: none.
const BarsNamed kBarsCameraGreyedEverywhere[] = {
    {0, "no button"},
};

class BarsCameraWalk : public BarsViewWalk {
 protected:
  void SetUp() override {
    BarsViewWalk::SetUp();
    if (IsSkipped()) return;
    file = dir / "camera.vlr";
    velto::test::WriteFile(file, BarsCameraProject());
  }

  // Project > Cameras: the camera chosen in the list and its view opened with the list's Open button.
  velto::ui::BenchWindow* OpenCameraView() {
    std::string listed;
    answer = [&listed](HWND dialog, const std::string& name) {
      if (name != "CAMERAALL") return false;
      char text[64] = {};
      SendDlgItemMessage(dialog, 100, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
      listed = text;
      velto::test::ClickListRow(GetDlgItem(dialog, 100), 0);
      velto::test::PressControl(dialog, 102);  // Open
      return true;
    };
    const velto::test::MenuChoice chosen = velto::test::ChooseFromFrameMenu(1321);
    answer = nullptr;
    EXPECT_EQ(chosen, velto::test::MenuChoice::kChosen) << "Project > Cameras";
    EXPECT_NE(listed.find("cam"), std::string::npos) << "the list shows the camera: " << listed;
    velto::ui::BenchWindow* view = nullptr;
    for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
      if (b->GetDisplay().GetCamera()) view = b;
    EXPECT_NE(view, nullptr) << "the list's Open opens a camera view";
    if (!view) return nullptr;
    EXPECT_EQ(velto::test::ActiveChild(), view->GetWindow()) << "the camera view is the active one";
    auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&view->GetDisplay().GetCanvas().GetSurface());
    EXPECT_TRUE(surface && velto::test::WaitFor([&] { return surface->IsReady() && view->HasPicture(); }))
        << "the camera view draws";
    velto::test::SettleAsTheLoop();
    return view;
  }

  // The viewing angle stepped `by` whole degrees with clicks on the up-down's arrows and back again: the
  // field shows each angle in the project's angle unit, and the ball's disc takes the radius that angle's
  // perspective gives (it grows as the angle narrows); the camera keeps its own angle.
  void StepAngle(velto::ui::BenchWindow& v, int by, const char* state) {
    velto::ui::BenchBar* bar = v.GetBar();
    HWND updown = bar->GetAngleUpDown();
    ASSERT_TRUE(updown && bar->GetAngleField()) << state;
    const int start = bar->GetAngleDegrees();
    const auto check = [&](int degrees, const char* what) {
      EXPECT_EQ(bar->GetAngleDegrees(), degrees) << state << ", " << what;
      char radians[32] = {};
      std::snprintf(radians, sizeof radians, "%.5f", degrees * M_PI / 180.0);
      char text[64] = {};
      GetWindowText(bar->GetAngleField(), text, sizeof text);
      EXPECT_EQ(std::string(text).rfind(radians, 0), 0u) << state << ", " << what << ": the field reads " << text;
      const int height = BarsPictureSize(v).height();
      EXPECT_NEAR(BarsDiscRadius(BarsPicture(v)), BarsDiscRadiusAt(degrees, height), 2.0)
          << state << ", " << what << " (" << degrees << " degrees, " << height << " pixels high)";
    };
    check(start, "as it stands");
    for (int k = 0; k < std::abs(by); ++k) {
      velto::test::ClickUpDown(updown, by > 0 ? 1 : -1);
      velto::test::SettleAsTheLoop();
    }
    check(start + by, "stepped");
    const QImage stepped = BarsPicture(v);
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      stepped.save(QString(shots) + "/camera-bar-" + QString::number(start + by) + ".png");
    for (int k = 0; k < std::abs(by); ++k) {
      velto::test::ClickUpDown(updown, by > 0 ? -1 : 1);
      velto::test::SettleAsTheLoop();
    }
    check(start, "stepped back");
    EXPECT_NEAR(v.GetDisplay().GetCamera()->GetAngle(nullptr), 40 * M_PI / 180, 1e-12) << state << ": the camera's own angle";
  }
};

// A camera view opened from the project's list of cameras, its short bar shown from the View menu and
// walked in editing, in calculation mode, after a run and while the results are viewed (every enabled
// button acts); the viewing angle stepped with the mouse in editing and after the run; the angle's
// steps wrap 0 to 180 and back; the frame's borders dragged keep the camera's aspect for the picture.
TEST_F(BarsCameraWalk, TheCameraViewsBarAndAngleActInEveryStateAndItsFrameKeepsTheAspect) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  velto::ui::BenchWindow* v = OpenCameraView();
  ASSERT_NE(v, nullptr);
  HWND window = v->GetWindow();
  char title[64] = {};
  GetWindowText(window, title, sizeof title);
  EXPECT_STREQ(title, "cam") << "a camera view goes by its camera";
  // No maximise box: the picture keeps the camera's aspect.
  EXPECT_FALSE(GetWindowLongPtr(window, GWL_STYLE) & WS_MAXIMIZEBOX);
  ASSERT_NE(velto::test::SubWindowOf(window), nullptr);
  EXPECT_FALSE(velto::test::SubWindowOf(window)->windowFlags() & Qt::WindowMaximizeButtonHint) << "the caption has no maximise button";
  EXPECT_TRUE(velto::test::SubWindowOf(window)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(BarsRead(v->GetBar()->GetToolbar()).empty()) << "the bar is hidden at first";
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(2133), velto::test::MenuChoice::kChosen) << "View > Tool bar";
  ASSERT_TRUE(v->IsToolBarShown());
  velto::test::SettleAsTheLoop();
  const std::vector<BarsButton> shown = BarsRead(v->GetBar()->GetToolbar());
  std::vector<UINT> ids;
  for (const BarsButton& b : shown) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<UINT>{2102, 2123, 139, 156, 159, 158})) << "the camera's short bar";

  WalkView(*v, "editing");
  if (HasFatalFailure()) return;
  StepAngle(*v, -20, "editing");
  if (HasFatalFailure()) return;
  ProjectButton(1201);
  ASSERT_TRUE(IsWindow(window)) << "the camera view stays in calculation mode";
  WalkView(*v, "calculation mode");
  if (HasFatalFailure()) return;
  Run(m);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(IsWindow(window));
  velto::test::ClickCaption(window);
  WalkView(*v, "calculation mode after the run");
  if (HasFatalFailure()) return;
  StepAngle(*v, 20, "after the run");
  if (HasFatalFailure()) return;
  ProjectButton(1213);
  ASSERT_TRUE(m->IsJournalView());
  ASSERT_TRUE(IsWindow(window));
  velto::test::ClickCaption(window);
  WalkView(*v, "viewing results");
  if (HasFatalFailure()) return;
  buttons.ExpectEachEnabledSomewhere("camera view's bar", kBarsCameraGreyedEverywhere);

  // The angle's steps wrap: below 0 comes 180, above 180 comes 0.
  velto::ui::BenchBar* bar = v->GetBar();
  for (int k = 0; k < 180 && bar->GetAngleDegrees() > 0; ++k) velto::test::ClickUpDown(bar->GetAngleUpDown(), -1);
  velto::test::ClickUpDown(bar->GetAngleUpDown(), -1);
  EXPECT_EQ(bar->GetAngleDegrees(), 180) << "below 0";
  velto::test::ClickUpDown(bar->GetAngleUpDown(), 1);
  EXPECT_EQ(bar->GetAngleDegrees(), 0) << "above 180";
  for (int k = 0; k < 40; ++k) velto::test::ClickUpDown(bar->GetAngleUpDown(), 1);
  velto::test::SettleAsTheLoop();

  // Each border and a corner dragged with the mouse: the picture keeps the camera's 4:3, and the ball's
  // disc the radius the angle gives at the picture's new height.
  QMdiSubWindow* sub = velto::test::SubWindowOf(window);
  ASSERT_NE(sub, nullptr);
  struct Drag {
    const char* edge;
    QPoint (*from)(QSize);
    QPoint by;
  };
  const Drag drags[] = {
      {"right", [](QSize s) { return QPoint(s.width() - 2, s.height() / 2); }, QPoint(-100, 0)},
      {"bottom", [](QSize s) { return QPoint(s.width() / 2, s.height() - 2); }, QPoint(0, 50)},
      {"left", [](QSize s) { return QPoint(1, s.height() / 2); }, QPoint(60, 0)},
      {"bottom right", [](QSize s) { return QPoint(s.width() - 2, s.height() - 2); }, QPoint(60, 30)},
  };
  const double aspect = v->GetDisplay().GetCamera()->GetAspect();
  EXPECT_NEAR(aspect, 4.0 / 3.0, 1e-12);
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.edge);
    const QSize before = BarsPictureSize(*v);
    const QSize frame = sub->size();
    BarsDragFrame(sub, d.from(frame), d.by);
    velto::test::SettleAsTheLoop();
    const QSize after = BarsPictureSize(*v);
    EXPECT_NE(after, before) << "the drag sizes the view";
    EXPECT_NEAR(after.width(), after.height() * aspect, 1.5) << after.width() << " x " << after.height();
    ASSERT_TRUE(velto::test::WaitFor([&] {
      auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&v->GetDisplay().GetCanvas().GetSurface());
      return surface && surface->GetWidget()->size() == after;
    }));
    velto::test::SettleAsTheLoop();
    EXPECT_NEAR(BarsDiscRadius(BarsPicture(*v)), BarsDiscRadiusAt(bar->GetAngleDegrees(), after.height()), 2.0);
  }
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) sub->grab().save(QString(shots) + "/camera-view-sized.png");
}

// ---- a monitor's bar

// The monitor's buttons that hand the monitor window a display mode of its own, which its picture does
// not show any differently: each is clicked, and the monitor stays.
const BarsNamed kBarsMonitorSettingOnly[] = {
    {201, "display mode 1 of the monitor window"},
    {202, "display mode 2 of the monitor window"},
    {203, "display mode 3 of the monitor window"},
    {204, "display mode 4 of the monitor window"},
};

// The monitor's buttons greyed in every state of the walk: none.
const BarsNamed kBarsMonitorGreyedEverywhere[] = {
    {0, "no button"},
};

class BarsMonitorWalk : public BarsWalk {
 protected:
  void WalkMonitor(HWND window, const char* state) {
    velto::monitors::monitor* mon = velto::monitors::monitor::Of(window);
    ASSERT_TRUE(mon && mon->GetBar() && mon->GetBar()->GetToolbar()) << state;
    HWND bar = mon->GetBar()->GetToolbar();
    const std::vector<BarsButton> read = BarsRead(bar);
    ASSERT_FALSE(read.empty()) << "the monitor's bar in " << state;
    buttons.Add(read, state);
    for (const BarsButton& b : read) {
      if (!b.enabled) continue;
      velto::test::ClickCaption(window);
      Act(window, *mon, b, state);
      if (HasFatalFailure()) return;
    }
  }

  void Act(HWND window, velto::monitors::monitor& mon, const BarsButton& b, const char* state) {
    HWND bar = mon.GetBar()->GetToolbar();
    velto::plots::TableDiagram& d = *mon.GetDiagram();
    const std::string where = "button " + std::to_string(b.id) + " of the monitor's bar in " + state;
    const auto click = [&] {
      EXPECT_TRUE(BarsClick(bar, b.id)) << where;
      velto::test::SettleAsTheLoop();
    };
    const auto toggles = [&](const std::function<bool()>& on) {
      const bool before = on();
      click();
      EXPECT_NE(on(), before) << where << ": switched";
      EXPECT_EQ(BarsState(bar, b.id).checked, on()) << where << ": drawn as it stands";
      click();
      EXPECT_EQ(on(), before) << where << ": switched back";
      EXPECT_EQ(BarsState(bar, b.id).checked, on()) << where;
    };
    if (BarsReasonIn(kBarsMonitorSettingOnly, b.id)) {
      click();
      EXPECT_EQ(velto::monitors::monitor::Of(window), &mon) << where << ": the monitor stays";
      return;
    }
    const std::size_t dialogs = seen.size();
    switch (b.id) {
      case 210: {
        click();
        std::string what;
        for (std::size_t i = dialogs; i < seen.size(); ++i) what += " " + seen[i];
        EXPECT_NE(what.find("MONRANGEANDUNIT"), std::string::npos) << where << " brought up:" << what;
        break;
      }
      case 205:
        // Stepped on twice first: the button brings the step back to one.
        for (int k = 0; k < 2; ++k) EXPECT_TRUE(BarsClick(bar, 206)) << where;
        velto::test::SettleAsTheLoop();
        ASSERT_GT(mon.GetStep(), 1) << where;
        click();
        EXPECT_EQ(mon.GetStep(), 1) << where;
        break;
      case 206: {
        const int step = mon.GetStep();
        click();
        EXPECT_EQ(mon.GetStep(), step + 1) << where;
        break;
      }
      case 207: {
        EXPECT_TRUE(BarsClick(bar, 205)) << where;  // the step one
        velto::test::SettleAsTheLoop();
        ASSERT_EQ(mon.GetStep(), 1) << where;
        click();
        EXPECT_EQ(mon.GetStep(), 0) << where;
        click();
        EXPECT_EQ(mon.GetStep(), 0) << where << ": not below 0";
        break;
      }
      case 208:
      case 209: {
        const int mode = b.id == 208 ? 1 : 2;
        click();
        EXPECT_EQ(mon.GetZoomMode(), mode) << where;
        EXPECT_TRUE(BarsState(bar, b.id).checked) << where;
        click();
        EXPECT_EQ(mon.GetZoomMode(), 0) << where;
        EXPECT_FALSE(BarsState(bar, b.id).checked) << where;
        break;
      }
      case 214: {
        // Zoomed out with the wheel: the redraw fits the scales to the data again. While a run goes the
        // data grow between the two readings: the fitted scale holds every argument recorded so far.
        const double low = d.XAxis()->low, high = d.XAxis()->high;
        RECT pane{};
        GetClientRect(mon.GetPane(), &pane);
        velto::test::WheelIn(mon.GetPane(), POINT{pane.right / 2, pane.bottom / 2}, 120);
        velto::test::SettleAsTheLoop();
        ASSERT_TRUE(d.XAxis()->low != low || d.XAxis()->high != high) << where << ": the wheel zooms";
        click();
        if (whileRunning) {
          const int rows = d.GetRowCount();
          ASSERT_GT(rows, 1) << where;
          const double first = d.Value(0, 0), last = d.Value(0, rows - 1), slack = 1e-9 + 1e-6 * std::fabs(last - first);
          EXPECT_LE(d.XAxis()->low, first + slack) << where << ": the fitted scale holds the first argument";
          EXPECT_GE(d.XAxis()->high, last - slack) << where << ": the fitted scale holds the last argument";
          EXPECT_LT(d.XAxis()->high - d.XAxis()->low, 4 * (last - first) + slack) << where << ": fitted, not zoomed out";
          break;
        }
        EXPECT_NEAR(d.XAxis()->low, low, 1e-9 + 1e-6 * std::fabs(high - low)) << where;
        EXPECT_NEAR(d.XAxis()->high, high, 1e-9 + 1e-6 * std::fabs(high - low)) << where;
        break;
      }
      case 211: toggles([&] { return d.settings().sameUnitsShareScale; }); break;
      case 212: toggles([&] { return d.settings().currentColumnOnly; }); break;
      case 213: {
        const std::set<HWND> before = Children();
        const int live = velto::monitors::monitor::LiveCount();
        click();
        EXPECT_EQ(velto::monitors::monitor::LiveCount(), live + 1) << where << ": a new monitor";
        for (HWND c : Children())
          if (!before.count(c)) {
            velto::monitors::monitor* copy = velto::monitors::monitor::Of(c);
            EXPECT_NE(copy, nullptr) << where;
            // While a run goes the new monitor goes on with the curve: it takes the run's next records.
            if (copy && whileRunning) {
              velto::plots::TableDiagram* cd = copy->GetDiagram();
              ASSERT_TRUE(cd && cd->GetRowCount() > 1) << where << ": the curve in the new monitor";
              const int rows = cd->GetRowCount();
              const double last = cd->Value(0, rows - 1);
              EXPECT_TRUE(velto::test::WaitFor([&] { return cd->GetRowCount() > rows + 2; })) << where << ": the run's records";
              EXPECT_GT(cd->Value(0, cd->GetRowCount() - 1), last) << where << ": later arguments";
            }
            SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
          }
        velto::test::SettleAsTheLoop();
        break;
      }
      default:
        ADD_FAILURE() << where << " has no check";
    }
  }

  Seen buttons;
  bool whileRunning = false;
};

// A monitor of the pendulum's x and z chosen from the View menu in calculation mode (its dialog answered
// with the two sensors), as wide as every button of its bar needs.
HWND BarsOpenMonitor(std::function<bool(HWND, const std::string&)>& answer) {
  answer = [](HWND dialog, const std::string& name) {
    if (name != "MonitorDialog") return false;
    for (const char* sensor : {"x", "z"}) {
      const int n = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[64] = {};
        SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (std::string(text) == sensor) velto::test::ClickListRow(GetDlgItem(dialog, 103), i);
      }
      velto::test::PressControl(dialog, 108);  // the sensor added
    }
    velto::test::PressControl(dialog, IDOK);
    return true;
  };
  const velto::test::MenuChoice chosen = velto::test::ChooseFromFrameMenu(1311);
  answer = nullptr;
  EXPECT_EQ(chosen, velto::test::MenuChoice::kChosen) << "View > Monitor";
  HWND window = velto::test::ActiveChild();
  velto::monitors::monitor* mon = velto::monitors::monitor::Of(window);
  EXPECT_NE(mon, nullptr) << "the View menu's Monitor... opens a monitor";
  if (!mon) return nullptr;
  EXPECT_EQ(mon->GetColumnCount(), 3) << "the argument and the two sensors";
  MoveWindow(window, 0, 0, 760, 460, TRUE);
  velto::test::SettleAsTheLoop();
  return window;
}

// The monitor filled by a run, its bar walked in calculation mode and while the results are viewed.
TEST_F(BarsMonitorWalk, EveryButtonOfAMonitorsBarActsInEveryState) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ProjectButton(1201);
  HWND window = BarsOpenMonitor(answer);
  ASSERT_NE(window, nullptr);
  velto::monitors::monitor* mon = velto::monitors::monitor::Of(window);
  Run(m);
  if (HasFatalFailure()) return;
  ASSERT_GT(mon->GetDiagram()->GetRowCount(), 50);
  WalkMonitor(window, "calculation mode after the run");
  if (HasFatalFailure()) return;
  ProjectButton(1213);
  ASSERT_TRUE(m->IsJournalView());
  ASSERT_EQ(velto::monitors::monitor::Of(window), mon) << "the monitor stays while the results are viewed";
  WalkMonitor(window, "viewing results");
  if (HasFatalFailure()) return;
  buttons.ExpectEachEnabledSomewhere("monitor's bar", kBarsMonitorGreyedEverywhere);
}

// A pendulum that swings far longer than the walk, a monitor of it opened in calculation mode and the
// run started from the Calculation menu; the monitor's bar read as drawn and walked while the run goes
// (in the loop the run's command starts), the monitor drawing the run meanwhile; then the run stopped
// from the Calculation menu: it ends as a stopped run does, its journal and the monitor's table holding
// the run up to its last step.
TEST_F(BarsMonitorWalk, EveryButtonOfAMonitorsBarActsWhileARunGoes) {
  file = dir / "long.vlr";
  velto::test::WriteFile(file, BarsPendulum("100000 [s]"));
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ProjectButton(1201);
  HWND window = BarsOpenMonitor(answer);
  ASSERT_NE(window, nullptr);
  velto::monitors::monitor* mon = velto::monitors::monitor::Of(window);
  bool walked = false;
  int rowsBefore = 0;
  // The argument of the monitor's last row when the walk began: a long run's table thins its rows as it
  // grows (its row count may fall), while the last row's argument only rises with the records taken.
  double lastBefore = 0.0;
  const auto lastArgument = [&] {
    velto::plots::TableDiagram& table = *mon->GetDiagram();
    return table.GetRowCount() > 0 ? table.Value(0, table.GetRowCount() - 1) : 0.0;
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (walked || m->GetCommandLockCount() == 0 || mon->GetDiagram()->GetRowCount() < 20) return;
    walked = true;
    watch.stop();
    rowsBefore = mon->GetDiagram()->GetRowCount();
    lastBefore = lastArgument();
    whileRunning = true;
    WalkMonitor(window, "running");
    whileRunning = false;
    EXPECT_GT(m->GetCommandLockCount(), 0) << "the run goes on while the bar is walked";
    EXPECT_EQ(velto::monitors::monitor::Of(window), mon) << "the monitor stays";
    velto::test::SettleAsTheLoop();
    EXPECT_GT(lastArgument(), lastBefore) << "the monitor goes on taking the run's records";
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      if (QMdiSubWindow* sub = velto::test::SubWindowOf(window)) sub->grab().save(QString(shots) + "/monitor-bar-running.png");
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1212), velto::test::MenuChoice::kChosen) << "Calculation > Stop";
  });
  watch.start(100);
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "Calculation > Dynamics";
  ASSERT_TRUE(velto::test::WaitFor([&] { return walked && m->GetCommandLockCount() == 0; })) << "the run ends";
  velto::test::SettleAsTheLoop();
  buttons.ExpectEachEnabledSomewhere("monitor's bar", kBarsMonitorGreyedEverywhere);

  // Ended as a stopped run ends: no message of a failure, the research state kept, the journal and the
  // monitor's table up to the last step (the arguments rising to the journal's last time).
  for (const auto& box : boxes->boxes) EXPECT_EQ(box.text.ToUtf8().find("rror"), std::string::npos) << box.text.ToUtf8();
  EXPECT_TRUE(m->GetProject()->IsFixed()) << "calculation mode after the run";
  ASSERT_NE(m->GetJournal(), nullptr) << "the run's journal";
  const std::int64_t frames = m->GetJournal()->GetFrameCount();
  ASSERT_GT(frames, rowsBefore);
  ASSERT_EQ(velto::monitors::monitor::Of(window), mon);
  velto::plots::TableDiagram& d = *mon->GetDiagram();
  const int rows = d.GetRowCount();
  ASSERT_GT(lastArgument(), lastBefore);
  for (int r = 1; r < rows; ++r) ASSERT_GT(d.Value(0, r), d.Value(0, r - 1)) << "row " << r;
  // A long run's table keeps every (mask + 1)-th record: its last row is at most that many output steps
  // (of 0.02 s) before the journal's last frame.
  const double lastRowWithin = 0.02 * (d.GetThinMask() + 1) + 0.001;
  EXPECT_NEAR(d.Value(0, rows - 1), m->GetJournal()->GetTime(frames - 1), lastRowWithin)
      << "the monitor holds the run to its end (rows kept one in " << d.GetThinMask() + 1 << ")";
}

// A project with a monitor filled by its run closed from the File menu while its results are viewed, then
// a copy of it opened, a monitor of it chosen from the View menu and its run started: the new monitor
// belongs to the new project and draws its run, and the closed project's monitor went with it.
TEST_F(BarsMonitorWalk, TheNextProjectsMonitorDrawsItsRunAfterAProjectWithAMonitorClosed) {
  manager* first = OpenByMenu();
  ASSERT_NE(first, nullptr);
  ProjectButton(1201);
  HWND firstWindow = BarsOpenMonitor(answer);
  ASSERT_NE(firstWindow, nullptr);
  Run(first);
  if (HasFatalFailure()) return;
  ProjectButton(1213);
  ASSERT_TRUE(first->IsJournalView());
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1111), velto::test::MenuChoice::kChosen) << "File > Close project";
  ASSERT_TRUE(velto::test::WaitFor([] { return !kvShell || kvShell->GetDocuments().empty(); })) << "the project closed";
  velto::test::SettleAsTheLoop();
  EXPECT_FALSE(IsWindow(firstWindow) && velto::monitors::monitor::Of(firstWindow)) << "the monitor closed with its project";
  EXPECT_EQ(velto::monitors::monitor::LiveCount(), 0);

  file = dir / "pendulum-copy.vlr";
  velto::test::WriteFile(file, BarsPendulum());
  manager* second = OpenByMenu();
  ASSERT_NE(second, nullptr);
  ProjectButton(1201);
  HWND window = BarsOpenMonitor(answer);
  ASSERT_NE(window, nullptr);
  velto::monitors::monitor* mon = velto::monitors::monitor::Of(window);
  ASSERT_EQ(mon->GetManager(), second) << "the monitor belongs to the project opened";
  Run(second);
  if (HasFatalFailure()) return;
  ASSERT_EQ(velto::monitors::monitor::Of(window), mon);
  EXPECT_GT(mon->GetDiagram()->GetRowCount(), 50) << "the run's records";
  EXPECT_EQ(velto::monitors::monitor::LiveCount(), 1);
}

// ---- the text editor's bar

// The editor's buttons greyed in every state of the walk: none.
const BarsNamed kBarsEditorGreyedEverywhere[] = {
    {0, "no button"},
};

class BarsEditorWalk : public BarsWalk {
 protected:
  static HWND Bar() { return kvNotepad::GetWindow() ? GetDlgItem(kvNotepad::GetWindow(), 300) : nullptr; }
  static std::string Text() {
    HWND c = kvNotepad::GetControl();
    const int n = c ? GetWindowTextLength(c) : 0;
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    if (c) GetWindowText(c, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
  }
  static CHARRANGE Selection() {
    CHARRANGE r{0, 0};
    SendMessage(kvNotepad::GetControl(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  static std::string ClipboardText() { return QApplication::clipboard()->text().toStdString(); }
  // A key typed in the editor's text.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    velto::test::PressKeyIn(kvNotepad::GetControl(), key, modifiers);
  }
  // The last `n` characters of the text selected with Shift+Left from its end.
  static void SelectLast(int n) {
    Key(Qt::Key_End, Qt::ControlModifier);
    for (int k = 0; k < n; ++k) Key(Qt::Key_Left, Qt::ShiftModifier);
  }
  void Read(const char* state) { buttons.Add(BarsRead(Bar()), state); }
  void Click(UINT id, const std::string& where) {
    ASSERT_TRUE(BarsClick(Bar(), id)) << "button " << id << " of the editor's bar " << where;
    velto::test::SettleAsTheLoop();
  }

  Seen buttons;
};

// The project's text opened from the menu, in editing (the text editable) and in calculation mode (read
// only): its bar read as drawn with no change, after a change typed, with a selection, with text on the
// clipboard and after an undo; each button enabled there clicked and what it does to the text checked.
TEST_F(BarsEditorWalk, EveryButtonOfTheTextEditorsBarActsInEveryState) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1301), velto::test::MenuChoice::kChosen) << "Project > Project text";
  ASSERT_TRUE(velto::test::WaitFor([] { return kvNotepad::GetWindow() && IsWindowVisible(kvNotepad::GetWindow()); }));
  velto::test::SettleAsTheLoop();
  ASSERT_NE(Bar(), nullptr);
  Read("editing, unchanged");
  const std::string original = Text();
  ASSERT_FALSE(original.empty());

  // Find and replace: their dialogs.
  for (const UINT id : {407u, 408u}) {
    Click(id, "in editing");
    ASSERT_TRUE(velto::test::WaitFor([] { return kvNotepad::GetFindDialog() && IsWindowVisible(kvNotepad::GetFindDialog()); }))
        << "button " << id << " opens its dialog";
    SendMessage(kvNotepad::GetFindDialog(), WM_CLOSE, 0, 0);
    velto::test::SettleAsTheLoop();
  }

  // A blank typed at the end: the text changed.
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Space);
  ASSERT_TRUE(kvNotepad::IsModified());
  Read("editing, changed");
  // Undo takes the blank back, redo brings it again.
  Click(400, "after a change");
  EXPECT_EQ(Text(), original) << "undo";
  Read("editing, undone");
  Click(401, "after an undo");
  EXPECT_EQ(Text(), original + " ") << "redo";

  // The blank selected: copied, cut, pasted back, deleted.
  SelectLast(1);
  ASSERT_EQ(Selection().cpMax - Selection().cpMin, 1);
  Read("editing, a selection");
  Click(405, "with a selection");
  EXPECT_EQ(ClipboardText(), " ") << "copy";
  Click(403, "with a selection");
  EXPECT_EQ(Text(), original) << "cut";
  EXPECT_EQ(ClipboardText(), " ");
  Read("editing, text on the clipboard");
  Click(402, "with text on the clipboard");
  EXPECT_EQ(Text(), original + " ") << "paste";
  SelectLast(1);
  Click(404, "with a selection");
  EXPECT_EQ(Text(), original) << "delete";
  // A blank once more, then saved: the text goes into the project, nothing is left changed.
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Space);
  ASSERT_TRUE(kvNotepad::IsModified());
  Click(406, "after a change");
  EXPECT_FALSE(kvNotepad::IsModified()) << "save";
  EXPECT_FALSE(BarsState(Bar(), 406).enabled) << "nothing left to save";
  EXPECT_TRUE(boxes->boxes.empty() || boxes->boxes.back().text.ToUtf8().find("rror") == std::string::npos);

  // Calculation mode: the text is read only; a selection can be copied, and found in.
  ProjectButton(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  if (!kvNotepad::GetWindow() || !IsWindowVisible(kvNotepad::GetWindow())) {
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1301), velto::test::MenuChoice::kChosen) << "the project text in calculation mode";
    ASSERT_TRUE(velto::test::WaitFor([] { return kvNotepad::GetWindow() && IsWindowVisible(kvNotepad::GetWindow()); }));
  }
  velto::test::SettleAsTheLoop();
  // A click into the editor makes it the active window again (as the window manager makes it on a
  // click), which takes the text's read-only state.
  {
    QWidget* control = platform::internal::FindWindowRecord(kvNotepad::GetControl())->widget;
    QWidget* top = control->window();
    velto::test::PointerTo(control->mapToGlobal(QPoint(20, 10)));
    QElapsedTimer wait;
    wait.start();
    for (qint64 asked = -1000; QApplication::activeWindow() != top && wait.elapsed() < 20000;) {
      if (wait.elapsed() - asked >= 1000) {
        top->activateWindow();
        asked = wait.elapsed();
      }
      velto::test::PumpMessages();
    }
    ASSERT_EQ(QApplication::activeWindow(), top) << "the editor is the active window";
    velto::test::ClickAt(control, QPoint(20, 10));
    velto::test::SettleAsTheLoop();
  }
  ASSERT_TRUE(GetWindowLongPtr(kvNotepad::GetControl(), GWL_STYLE) & ES_READONLY) << "the text is read only";
  const std::string shown = Text();
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_X);
  EXPECT_EQ(Text(), shown) << "nothing is typed into the read-only text";
  // The keys still move the caret and select, as in any read-only text.
  SelectLast(3);
  ASSERT_EQ(Selection().cpMax - Selection().cpMin, 3) << "Shift+Left selects in the read-only text";
  Read("calculation mode, a selection");
  EXPECT_FALSE(BarsState(Bar(), 406).enabled) << "read only: nothing to save";
  EXPECT_FALSE(BarsState(Bar(), 403).enabled) << "read only: no cut";
  Click(405, "in calculation mode");
  EXPECT_EQ(ClipboardText(), shown.substr(shown.size() - 3)) << "copy of the read-only text";
  Click(407, "in calculation mode");
  EXPECT_TRUE(velto::test::WaitFor([] { return kvNotepad::GetFindDialog() && IsWindowVisible(kvNotepad::GetFindDialog()); }));
  if (kvNotepad::GetFindDialog()) SendMessage(kvNotepad::GetFindDialog(), WM_CLOSE, 0, 0);
  velto::test::SettleAsTheLoop();
  buttons.ExpectEachEnabledSomewhere("text editor's bar", kBarsEditorGreyedEverywhere);
}

// ---- the menus in Russian chosen from

// The items that open a window or dialog titled in the program's language (its template's name or
// class in English, its title in the language): the first of them enabled in each menu of the bar is
// chosen.
const UINT kBarsTitledItems[] = {1109, 1115, 1311, 1319, 1321, 1322, 1402, 1405, 1406, 1407, 1410, 1413, 1414,
                                 1415, 1420, 1424, 1425, 1608, 2102, 2123, 2138, 2144, 3000, 3002, 3005, 3008,
                                 3011, 3012, 3014, 3020, 3022, 3039};

class BarsRussianMenus : public BarsWalk {
 protected:
  // In each menu of the bar, the first item (in the menu's order, submenus not opened) of the list that is
  // enabled chosen with a click; what came up (a dialog's title, a window's title) must read in Russian.
  void ChooseInEachMenu(const char* state) {
    std::vector<QString> titles;
    if (QMenuBar* bar = velto::test::FrameMenuBar())
      for (QAction* a : bar->actions())
        if (a->menu() && a->isVisible()) titles.push_back(a->text());
    for (const QString& title : titles) {
      QMenu* menu = velto::test::OpenBarMenu(title);
      if (!menu) continue;
      QAction* item = nullptr;
      for (QAction* a : menu->actions())
        if (!item && !a->isSeparator() && !a->menu() && a->isEnabled() &&
            std::find(std::begin(kBarsTitledItems), std::end(kBarsTitledItems), a->data().toUInt()) != std::end(kBarsTitledItems))
          item = a;
      if (!item) {
        velto::test::CloseOpenMenus();
        continue;
      }
      const UINT id = item->data().toUInt();
      const std::string name = QString(title).remove('&').toStdString() + " > " + QString(item->text()).remove('&').split('\t').front().toStdString();
      const std::set<QWidget*> windowsBefore = Windows();
      const std::set<HWND> childrenBefore = Children();
      const std::size_t dialogs = seen.size();
      velto::test::ClickAt(menu, menu->actionGeometry(item).center());
      velto::test::CloseOpenMenus();
      velto::test::SettleAsTheLoop();
      QStringList cameUp;
      for (std::size_t i = dialogs; i < seen.size(); ++i)
        cameUp << QString::fromStdString(seen[i].substr(seen[i].find('/') + 1));
      std::vector<QWidget*> opened;
      for (QWidget* w : Windows())
        if (!windowsBefore.count(w)) {
          opened.push_back(w);
          cameUp << w->windowTitle();
        }
      std::vector<HWND> children;
      for (HWND c : Children())
        if (!childrenBefore.count(c)) {
          children.push_back(c);
          char text[256] = {};
          GetWindowText(c, text, sizeof text);
          cameUp << platform::internal::FromCp1251(text);
        }
      ++chosen;
      EXPECT_FALSE(cameUp.isEmpty()) << name << " (" << id << ") in " << state << " opens nothing";
      const QString all = cameUp.join(" | ");
      if (const char* log = std::getenv("VELTO_WALK_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
          std::fprintf(f, "%s (%u) in %s: %s\n", name.c_str(), id, state, all.toStdString().c_str());
          std::fclose(f);
        }
      }
      EXPECT_TRUE(all.contains(QRegularExpression("[\u0410-\u044f]"))) << name << " (" << id << ") in " << state
                                                                        << " brought up: " << all.toStdString();
      EXPECT_TRUE(QString::fromStdString(name).contains(QRegularExpression("[\u0410-\u044f]"))) << name;
      for (HWND c : children)
        if (IsWindow(c)) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
      for (QWidget* w : opened)
        if (QApplication::allWidgets().contains(w) && w->isVisible()) w->close();
      velto::test::SettleAsTheLoop();
    }
  }
  int chosen = 0;
};

// In Russian, the first item of each menu that opens a titled window, in editing and in calculation mode,
// chosen with clicks on the menu bar: each opens its window, titled in Russian.
TEST_F(BarsRussianMenus, TheRussianMenusOpenTheirWindowsTitledInRussian) {
  Start("russian");
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  ChooseInEachMenu("editing");
  ProjectButton(1201);
  ASSERT_TRUE(GetCurrentManager() && GetCurrentManager()->GetProject()->IsFixed());
  ChooseInEachMenu("calculation mode");
  EXPECT_GE(chosen, 6) << "items chosen in the menus";
}

// ---- the stored results closed from the File menu

// The results of a run stored in a file, opened with File > Open results (in calculation mode): Close
// results is enabled in the File menu while they are viewed, and chosen there it closes them and brings
// the project back to editing; then it is greyed again.
TEST_F(BarsWalk, StoredResultsOpenedFromTheFileMenuAreClosedFromIt) {
  manager* m = OpenByMenu();
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(velto::test::ReadFrameMenuItem(1106).enabled) << "no stored results in editing";
  Run(m);
  if (HasFatalFailure()) return;
  JournalSerialize* research = m->GetResearchJournal();
  ASSERT_NE(research, nullptr);
  ASSERT_TRUE(research->FlushFrames());
  const fs::path stored = dir / "kept.vpp";
  fs::copy_file(research->GetName().ToUtf8(), stored);
  EXPECT_FALSE(velto::test::ReadFrameMenuItem(1106).enabled) << "no stored results after the run";

  fileAnswer = stored.string();
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1103), velto::test::MenuChoice::kChosen) << "File > Open results";
  fileAnswer.clear();
  ASSERT_NE(m->GetViewedJournal(), nullptr);
  ASSERT_TRUE(m->IsJournalView());
  const velto::test::FrameMenuItemState close = velto::test::ReadFrameMenuItem(1106);
  ASSERT_TRUE(close.found);
  ASSERT_TRUE(close.enabled) << "Close results is offered while stored results are viewed";
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1106), velto::test::MenuChoice::kChosen);
  EXPECT_EQ(m->GetViewedJournal(), nullptr) << "the stored results closed";
  EXPECT_FALSE(m->IsJournalView());
  EXPECT_FALSE(m->GetProject()->IsFixed()) << "back to editing";
  EXPECT_FALSE(velto::test::ReadFrameMenuItem(1106).enabled) << "nothing left to close";
}

}  // namespace
