// The console of a project's 3-D view and the step pads of its coordinate-system window, on a real
// window (a virtual X display with Mesa's software renderer; skipped where the window gets no OpenGL
// context): buttons held under the cursor step the view every 75 ms, the step fields refuse what is no
// step, the units go round, and the pads come and go with the cursor.
#include "desk/InfoDesk.h"
#include "kvcore/kvmath.h"
#include "platform/WinControls.h"
#include "platform/internal/QtBridge.h"
#include "tests/frame/BenchProgramFixture.h"
#include "ui/BenchBar.h"
#include "ui/CoordWindow.h"
#include "ui/ViewConsole.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using velto::test::BenchProgram;
using velto::test::BenchPumpFor;
using velto::test::BenchPumpUntil;
using velto::ui::ViewConsole;

const char* const kConsoleProject =
    "color red=RGB( 255, 0, 0 );\n"
    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
    "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n";

// The Qt control of a panel's control id.
template <class T>
T* ConsoleControl(HWND dialog, int id) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (T* w : top->findChildren<T*>())
      if (w->property("ctrlId").toInt() == id && w->window()->isVisible()) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        if (at.x() == r.left && at.y() == r.top) return w;
      }
  return nullptr;
}

std::string FieldText(HWND dialog, int id) {
  char text[64] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  std::string s(text);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

void TypeInto(HWND dialog, int id, const char* text) {
  auto* edit = ConsoleControl<QLineEdit>(dialog, id);
  ASSERT_NE(edit, nullptr) << id;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// Holds a button with the cursor on it for ms milliseconds (then off it for offMs, and on it again for
// ms) and releases it. With `until`, the last time on the button lasts until it holds (at most ten
// seconds): on a busy machine the repeat timer may not have fired in ms. Returns how long the cursor was
// on the button in all, in milliseconds (0 when the button is not there).
int HoldButton(HWND dialog, int id, int ms, int offMs = 0, const std::function<bool()>& until = {}) {
  auto* button = ConsoleControl<QPushButton>(dialog, id);
  if (!button) {
    ADD_FAILURE() << "no button " << id;
    return 0;
  }
  const QPoint centre = button->mapToGlobal(button->rect().center());
  QElapsedTimer on;
  qint64 held = 0;
  QCursor::setPos(centre);
  on.start();
  QTest::mousePress(button, Qt::LeftButton);
  if (offMs > 0) {
    BenchPumpFor(ms);
    held += on.elapsed();
    QCursor::setPos(centre + QPoint(400, 400));
    BenchPumpFor(offMs);
    QCursor::setPos(centre);
    on.restart();
  }
  BenchPumpFor(ms);
  if (until) BenchPumpUntil(until, 10000);
  held += on.elapsed();
  QTest::mouseRelease(button, Qt::LeftButton);
  velto::test::PumpMessages();
  return static_cast<int>(held);
}

// The angle of a turn about the view's x axis that the orientation is (-1 when it is none).
double TurnAboutX(const matrix& o) {
  if (std::fabs(o(0, 0) - 1) > 1e-9 || std::fabs(o(1, 0)) > 1e-9 || std::fabs(o(0, 1)) > 1e-9) return -1;
  return std::atan2(o(2, 1), o(1, 1));
}

TEST(ViewTools, TheConsoleStepsTheViewWhileAButtonIsHeldUnderTheCursor) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kConsoleProject);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  p.Command(ViewConsole::kCommand);
  ViewConsole* console = p.bench->GetConsole();
  ASSERT_NE(console, nullptr);
  HWND dialog = console->GetWindow();
  ASSERT_TRUE(IsWindowVisible(dialog));
  // Its bottom right corner on the picture's.
  const RECT picture = p.bench->GetPictureRect();
  POINT corner{picture.right, picture.bottom};
  ClientToScreen(p.bench->GetWindow(), &corner);
  RECT own{};
  GetWindowRect(dialog, &own);
  // (The window manager's border may be counted in the rectangle once it has framed the window.)
  EXPECT_NEAR(own.right, corner.x, 4);
  EXPECT_NEAR(own.bottom, corner.y, 4);
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(dialog, std::string(shots) + "/bench-console.png");
  EXPECT_EQ(FieldText(dialog, ViewConsole::kRotationField), "15.00");
  EXPECT_EQ(FieldText(dialog, ViewConsole::kShiftField), "5.00");
  EXPECT_EQ(FieldText(dialog, ViewConsole::kScaleField), "1.50");

  // Rotation "up": turns of 15 degrees about the screen's x axis, one per 75 ms while the cursor is on
  // the button, none while it is off.
  const double step = 15 * M_PI / 180;
  const int heldUp = HoldButton(dialog, ViewConsole::kTurnUp, 260, 0,
                                [&] { return TurnAboutX(p.bench->GetOrientation()) > step / 2; });
  const double first = TurnAboutX(p.bench->GetOrientation());
  ASSERT_GE(first, 0);
  const double steps = first / step;
  EXPECT_NEAR(steps, std::round(steps), 1e-6);
  // Ticks at 75, 150 and 225 ms (fewer when drawing the picture holds them up).
  EXPECT_GE(std::round(steps), 1);
  EXPECT_LE(std::round(steps), heldUp / 75 + 1);
  EXPECT_EQ(console->GetRepeatButton(), 0);
  // Released: nothing more.
  BenchPumpFor(200);
  EXPECT_NEAR(TurnAboutX(p.bench->GetOrientation()), first, 1e-9);
  // Off the button for a while: the steps wait, and go on when the cursor is back.
  velto::test::PressControl(dialog, ViewConsole::kResetTurn);
  ASSERT_NEAR(TurnAboutX(p.bench->GetOrientation()), 0, 1e-12);
  const int heldPaused = HoldButton(dialog, ViewConsole::kTurnUp, 170, 500,
                                    [&] { return TurnAboutX(p.bench->GetOrientation()) > step / 2; });
  const double paused = std::round(TurnAboutX(p.bench->GetOrientation()) / step);
  // 170 ms on, 500 off, 170 on: about 4 steps; without the pause there would be about 11.
  EXPECT_GE(paused, 1);
  EXPECT_LE(paused, heldPaused / 75 + 2) << "no steps while the cursor was off the button";

  // A rotation step of 95 degrees is refused when a rotation button is used; the view stays.
  const matrix before = p.bench->GetOrientation();
  const std::size_t boxes = p.boxes.boxes.size();
  TypeInto(dialog, ViewConsole::kRotationField, "95");
  HoldButton(dialog, ViewConsole::kTurnLeft, 200, 0, [&] { return p.boxes.boxes.size() > boxes; });
  ASSERT_EQ(p.boxes.boxes.size(), boxes + 1);
  // The warning of a rotation step outside its range (5400/28).
  EXPECT_NE(p.boxes.boxes.back().text.ToUtf8().find("Шаг вращения вне"), std::string::npos) << p.boxes.boxes.back().text.ToUtf8();
  EXPECT_EQ(p.boxes.boxes.back().type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  const matrix after = p.bench->GetOrientation();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(after(i, j), before(i, j));
  EXPECT_EQ(console->GetRepeatButton(), 0);
  TypeInto(dialog, ViewConsole::kRotationField, "15");

  // Zoom factor typed as 1.95: a zoom in divides the scale by it; stepped up it becomes 2 and stays.
  const double scale = p.bench->GetScale();
  TypeInto(dialog, ViewConsole::kScaleField, "1.95");
  HoldButton(dialog, ViewConsole::kZoomIn, 110, 0, [&] { return p.bench->GetScale() < scale; });
  const double zooms = std::log(scale / p.bench->GetScale()) / std::log(static_cast<double>(1.95f));
  EXPECT_NEAR(zooms, std::round(zooms), 1e-9);
  EXPECT_GE(std::round(zooms), 1);
  HoldButton(dialog, ViewConsole::kScaleUp, 300, 0, [&] { return FieldText(dialog, ViewConsole::kScaleField) == "2.00"; });
  EXPECT_EQ(FieldText(dialog, ViewConsole::kScaleField), "2.00");
  EXPECT_EQ(console->GetScaleFactor(), 2.0f);
  EXPECT_EQ(p.bench->GetZoomFactor(), 2.0);

  // The shift unit once round: percent, metres, centimetres, millimetres and percent again.
  const double s = p.bench->GetScale();
  const int cycle[4] = {ViewConsole::kPercentButton, ViewConsole::kMetresButton, ViewConsole::kCentimetresButton,
                        ViewConsole::kMillimetresButton};
  const double expected[4] = {s * 5 / 100, s * 5, s * 50, 5};
  for (int i = 0; i < 4; ++i) {
    auto* unit = ConsoleControl<QPushButton>(dialog, cycle[i]);
    ASSERT_NE(unit, nullptr) << cycle[i];
    QTest::mouseClick(unit, Qt::LeftButton);
    velto::test::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, cycle[i])));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, cycle[(i + 1) % 4])));
    EXPECT_NEAR(console->GetShiftStep(), expected[i], 1e-5 * (1 + expected[i])) << i;
  }
  EXPECT_EQ(FieldText(dialog, ViewConsole::kShiftField), "5.00");

  // A diagonal shift moves the target by d/sqrt(2) along both screen axes (d = 5 % of the scale).
  velto::test::PressControl(dialog, ViewConsole::kResetTurn);
  const vector3 t0 = p.bench->GetTarget();
  const double d = 0.05 * p.bench->GetScale();
  HoldButton(dialog, ViewConsole::kShiftUpRight, 110, 0, [&] { return p.bench->GetTarget()[0] != t0[0]; });
  const vector3 t1 = p.bench->GetTarget();
  const double k = std::round((t0[0] - t1[0]) / (d / std::sqrt(2.0)));
  EXPECT_GE(k, 1);
  EXPECT_NEAR(t0[0] - t1[0], k * d / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(t0[1] - t1[1], k * d / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(t0[2] - t1[2], 0, 1e-12);

  // The command hides it again.
  p.Command(ViewConsole::kCommand);
  EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST(ViewTools, TheCoordinateWindowShowsTheConsoleAndHoldsAPadInRotationMode) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kConsoleProject);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::CoordWindow* coord = p.bench->GetCoordinateWindow();
  ASSERT_NE(coord, nullptr);
  // A right click shows the console; with the console shown it does nothing.
  velto::test::ClickIn(coord->GetWindow(), POINT{30, 30}, Qt::RightButton);
  ASSERT_NE(p.bench->GetConsole(), nullptr);
  EXPECT_TRUE(p.bench->IsConsoleShown());
  velto::test::ClickIn(coord->GetWindow(), POINT{30, 30}, Qt::RightButton);
  EXPECT_TRUE(p.bench->IsConsoleShown());
  // With the console hidden and the tool bar rotating, the cursor over the window: mode 0 and a
  // rotation pad at the window's top right corner.
  p.Command(ViewConsole::kCommand);
  ASSERT_FALSE(p.bench->IsConsoleShown());
  p.bench->SetMode(velto::ui::BenchWindow::kRotate);
  ASSERT_EQ(p.bench->GetMode(), velto::ui::BenchWindow::kRotate);
  velto::test::MouseIn(coord->GetWindow(), POINT{20, 24}, velto::test::MouseStep::kMove);
  EXPECT_EQ(p.bench->GetMode(), 0);
  ViewConsole* pad = coord->GetPad();
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->GetForm(), ViewConsole::kRotationPad);
  // (on a busy machine the window system may report the pad's place a moment after it is shown)
  RECT padRect{}, coordRect{};
  const auto atCorner = [&] {
    GetWindowRect(pad->GetWindow(), &padRect);
    GetWindowRect(coord->GetWindow(), &coordRect);
    return std::abs(padRect.right - coordRect.right) <= 4 && std::abs(padRect.top - coordRect.top) <= 4;
  };
  BenchPumpUntil(atCorner, 5000);
  EXPECT_NEAR(padRect.right, coordRect.right, 4);
  EXPECT_NEAR(padRect.top, coordRect.top, 4);
  EXPECT_TRUE(IsWindowVisible(pad->GetWindow()));
  // The pad turns the view as the console does.
  // (once the window manager has shown it where the program put it)
  HWND padWindow = pad->GetWindow();
  BenchPumpUntil([&] { return ConsoleControl<QPushButton>(padWindow, ViewConsole::kTurnUp) != nullptr; }, 2000);
  velto::test::Settle(std::chrono::seconds(5));
  HoldButton(padWindow, ViewConsole::kTurnUp, 300, 0, [&] { return TurnAboutX(p.bench->GetOrientation()) > 0; });
  ASSERT_EQ(coord->GetPad(), pad) << "the pad went while its button was held";
  EXPECT_GT(TurnAboutX(p.bench->GetOrientation()), 0);
  // Back over the picture, the pad goes; in shift mode a shift pad comes.
  velto::test::MouseIn(p.bench->GetWindow(), velto::test::ViewPoint(p.bench, 200, 200), velto::test::MouseStep::kMove);
  EXPECT_EQ(coord->GetPad(), nullptr);
  // (the window system's reports of the pointer over the picture handled before it moves on: a late one
  // would take the new pad away as the pointer over the picture does)
  velto::test::Settle();
  p.bench->SetMode(velto::ui::BenchWindow::kShift);
  velto::test::MouseIn(coord->GetWindow(), POINT{31, 30}, velto::test::MouseStep::kMove);
  BenchPumpUntil([&] { return coord->GetPad() != nullptr; }, 5000);
  ASSERT_NE(coord->GetPad(), nullptr);
  EXPECT_EQ(coord->GetPad()->GetForm(), ViewConsole::kShiftPad);
}

// The range of a console field, chosen from the field's right-click menu: a letter typed into "min :"
// is undone at once; OK refuses an unreadable minimum, maximum or an empty step with its own message and
// stays; a minimum of 0 is taken, and the console then keeps the new range.
TEST(ViewTools, TheRangeDialogRefusesWhatIsNoNumberAndTakesAMinimumOfZero) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p(kConsoleProject);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  p.Command(ViewConsole::kCommand);
  ViewConsole* console = p.bench->GetConsole();
  ASSERT_NE(console, nullptr);
  HWND dialog = console->GetWindow();
  auto* scaleField = ConsoleControl<QLineEdit>(dialog, ViewConsole::kScaleField);
  ASSERT_NE(scaleField, nullptr);

  auto message = [](int number) {
    kvstring text;
    InfoDesk::Compose(text, 5400, number, kvstring(), kvstring(), kvstring());
    const std::string s = text.ToUtf8();
    return s.substr(s.find(": ") + 1);
  };
  struct Refusal {
    const char *min, *max, *step;
    int number;
  };
  const Refusal refusals[] = {{"1", "2", "", 25}, {"x", "2", "0.1", 42}, {"1", "-", "0.1", 43}};
  std::string afterLetter, shownMin;
  std::vector<std::string> told;
  std::vector<bool> stayed;
  bool opened = false;
  platform::SetModalDialogHook([&](HWND range, const char* name) {
    if (std::string(name) != "RangeDialog") return;
    opened = true;
    shownMin = FieldText(range, 301);
    auto* min = qobject_cast<QLineEdit*>(platform::internal::WidgetOf(GetDlgItem(range, 301)));
    ASSERT_NE(min, nullptr);
    min->setFocus();
    min->end(false);
    QTest::keyClicks(min, "a");
    afterLetter = FieldText(range, 301);
    for (const Refusal& r : refusals) {
      const std::size_t before = p.boxes.boxes.size();
      SetDlgItemText(range, 301, r.min);
      SetDlgItemText(range, 302, r.max);
      SetDlgItemText(range, 303, r.step);
      velto::test::PressControl(range, IDOK);
      told.push_back(p.boxes.boxes.size() == before + 1 ? p.boxes.boxes.back().text.ToUtf8() : std::string());
      stayed.push_back(IsWindow(range) && IsWindowVisible(range));
    }
    SetDlgItemText(range, 301, "0");
    SetDlgItemText(range, 302, "3");
    SetDlgItemText(range, 303, "0.1");
    velto::test::PressControl(range, IDOK);
    if (IsWindow(range) && IsWindowVisible(range)) EndDialog(range, 0);
  });
  // The menu's second entry, the range dialog.
  const auto watch = velto::test::WhenMenuShown([](QMenu* menu) {
    if (menu->actions().size() > 1) velto::test::ClickMenuItem(menu, menu->actions()[1]);
    else menu->close();
  });
  QTest::mouseClick(scaleField, Qt::RightButton, Qt::NoModifier, scaleField->rect().center());
  velto::test::PumpMessages();
  platform::SetModalDialogHook(nullptr);
  ASSERT_TRUE(opened);
  EXPECT_EQ(console->GetRangeChoice(), ViewConsole::kScaleValue);
  EXPECT_EQ(shownMin, "1.00");
  EXPECT_EQ(afterLetter, shownMin);
  ASSERT_EQ(told.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(told[i], message(refusals[i].number)) << refusals[i].number;
    EXPECT_TRUE(stayed[i]) << refusals[i].number;
  }
  float low = -1, high = -1, step = -1;
  console->GetRange(low, high, step);
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, 3.0f);
  EXPECT_FLOAT_EQ(step, 0.1f);
}

}  // namespace
