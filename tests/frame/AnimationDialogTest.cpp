// The animation dialog on a real window (a virtual X display with Mesa's software renderer; skipped
// where the view gets no OpenGL context): pictures of open views placed on its composition at their
// default sizes, the composition's size fields, and a recording of the composition read back by the
// test's own AVI reader, its pixels compared with the view's picture.
#include "desk/Broadcasts.h"
#include "plots/Easel.h"
#include "plots/PictureExport.h"
#include "render/DisplaySettings.h"
#include "render/Video.h"
#include "platform/WinGdi.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/support/AviReader.h"
#include "ui/AnimationDialog.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using velto::test::BenchProgram;
using velto::test::BenchPumpUntil;

template <class T>
T* AnimControl(int id) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == "VideoBench")
      for (T* w : top->findChildren<T*>())
        if (w->property("ctrlId").toInt() == id) return w;
  return nullptr;
}

SIZE AnimClient(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Gives a window a client area of w x h.
void SetClientSize(HWND window, int w, int h) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const SIZE inner = AnimClient(window);
  MoveWindow(window, 0, 0, w + (outer.right - outer.left) - inner.cx, h + (outer.bottom - outer.top) - inner.cy, TRUE);
  velto::test::PumpMessages();
}

std::string AnimTitle(HWND w) {
  char text[256] = {};
  GetWindowText(w, text, sizeof text);
  return text;
}

// An element dragged by its client area as the mouse does it: pressed at its centre, the cursor moved
// by (dx, dy), released. Its window's top left corner on the screen after the drag.
POINT DragElement(HWND element, int dx, int dy) {
  RECT r{};
  GetClientRect(element, &r);
  const POINT from{r.right / 2, r.bottom / 2};
  velto::test::DragIn(element, from, POINT{from.x + dx, from.y + dy});
  GetWindowRect(element, &r);
  return POINT{r.left, r.top};
}

// A size typed into the composition's width or height field, read when the focus goes to `next`; the field
// is read when it loses the focus, which only an active window's fields do: the window is made active
// again first (a busy window manager may have taken that away since).
void TypeCompositionSize(QLineEdit* field, QLineEdit* next, const char* text) {
  QWidget* top = field->window();
  QApplication::setActiveWindow(top);
  BenchPumpUntil([&] { return QApplication::activeWindow() == top; }, 2000);
  ASSERT_EQ(QApplication::activeWindow(), top);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  next->setFocus();
  velto::test::PumpMessages();
}

// The dialog made wide enough to show its composition, and the composition 1000 x 500 typed into its
// fields: its elements are placed where the mouse reaches them.
void ShowComposition(HWND dialog) {
  MoveWindow(dialog, 0, 0, 1300, 620, TRUE);
  velto::test::PumpMessages();
  auto* width = AnimControl<QLineEdit>(302);
  auto* height = AnimControl<QLineEdit>(303);
  ASSERT_TRUE(width && height);
  TypeCompositionSize(width, height, "1000");
  TypeCompositionSize(height, width, "500");
}

int ListIndexOf(HWND dialog, const std::string& name) {
  const int n = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (name == text) return i;
  }
  return -1;
}

TEST(ViewTools, TheAnimationTextLayoutFillsEightTenthsOfTheElement) {
  const velto::ui::AnimationTextLayout layout = velto::ui::LayoutAnimationText({"ab", "abcd"}, 200, 100);
  EXPECT_FLOAT_EQ(layout.charWidth, 40);
  EXPECT_FLOAT_EQ(layout.lineHeight, 40);
  ASSERT_EQ(layout.y.size(), 2u);
  EXPECT_NEAR(layout.y[1], 48, 1e-4);  // "abcd", the last line, drawn first
  EXPECT_NEAR(layout.y[0], 96, 1e-4);
  EXPECT_NEAR(layout.x[0], 8, 1e-5);
  EXPECT_NEAR(layout.x[1], 8, 1e-5);
  EXPECT_TRUE(velto::ui::LayoutAnimationText({"", ""}, 200, 100).y.empty());
  // Default sizes in a 1000 x 500 composition.
  int w = 0, h = 0;
  velto::ui::AnimationDefaultSize(1000, 500, 400, 200, w, h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 350);
  velto::ui::AnimationDefaultSize(1000, 500, 300, 300, w, h);
  EXPECT_EQ(w, 350);
  EXPECT_EQ(h, 350);
  velto::ui::AnimationDefaultSize(1000, 500, 200, 400, w, h);
  EXPECT_EQ(w, 175);
  EXPECT_EQ(h, 350);
}

TEST(ViewTools, TheAnimationDialogRecordsTheComposedPicturesOfTheViews) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  velto::ui::BenchWindow* second = velto::ui::BenchWindow::OpenNew();
  ASSERT_NE(second, nullptr);
  SetClientSize(p.bench->GetWindow(), 400, 200);
  SetClientSize(second->GetWindow(), 300, 300);
  BenchPumpUntil([&] { return second->HasPicture(); });

  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1108), velto::test::MenuChoice::kChosen);
  HWND dialog = velto::ui::GetAnimationDialog();
  ASSERT_NE(dialog, nullptr);
  // A second opening activates the open one.
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1108), velto::test::MenuChoice::kChosen);
  EXPECT_EQ(velto::ui::GetAnimationDialog(), dialog);
  HWND composition = velto::ui::GetAnimationComposition();
  ASSERT_NE(composition, nullptr);
  MoveWindow(dialog, 0, 0, 1300, 620, TRUE);
  velto::test::PumpMessages();

  // 5000 typed as the width is limited to what the dialog holds, and shown so.
  auto* width = AnimControl<QLineEdit>(302);
  auto* height = AnimControl<QLineEdit>(303);
  ASSERT_TRUE(width && height);
  QWidget* top = width->window();
  top->activateWindow();
  QApplication::setActiveWindow(top);
  BenchPumpUntil([&] { return QApplication::activeWindow() == top; }, 2000);
  const auto typeSize = [&](QLineEdit* field, const char* text) { TypeCompositionSize(field, field == width ? height : width, text); };
  RECT placed{};
  GetWindowRect(composition, &placed);
  POINT left{placed.left, placed.top};
  ScreenToClient(dialog, &left);
  typeSize(width, "5000");
  EXPECT_EQ(AnimClient(composition).cx, AnimClient(dialog).cx - left.x);
  EXPECT_EQ(width->text().toInt(), AnimClient(composition).cx);
  typeSize(width, "1000");
  typeSize(height, "500");
  ASSERT_EQ(AnimClient(composition).cx, 1000);
  ASSERT_EQ(AnimClient(composition).cy, 500);

  // Each view placed at 0.7 of the composition with its own proportions; its entry leaves the list.
  velto::ui::BenchWindow* views[2] = {p.bench, second};
  const SIZE expected[2] = {{700, 350}, {350, 350}};
  HWND elements[2] = {};
  for (int i = 0; i < 2; ++i) {
    const int index = ListIndexOf(dialog, AnimTitle(views[i]->GetWindow()));
    ASSERT_GE(index, 0) << AnimTitle(views[i]->GetWindow());
    SendDlgItemMessage(dialog, 103, LB_SETSEL, TRUE, index);
    velto::test::PressControl(dialog, 105);
    velto::test::PumpMessages();
    EXPECT_EQ(ListIndexOf(dialog, AnimTitle(views[i]->GetWindow())), -1);
    for (const velto::ui::AnimationElement* e : velto::ui::GetAnimationElements())
      if (e->source == views[i]->GetWindow()) elements[i] = e->window;
    ASSERT_NE(elements[i], nullptr);
    EXPECT_EQ(AnimClient(elements[i]).cx, expected[i].cx);
    EXPECT_EQ(AnimClient(elements[i]).cy, expected[i].cy);
  }
  // Dragged by its client area while the composition is formed, an element follows the cursor.
  RECT start{};
  GetWindowRect(elements[1], &start);
  const POINT dragged = DragElement(elements[1], 40, 30);
  EXPECT_EQ(dragged.x, start.left + 40);
  EXPECT_EQ(dragged.y, start.top + 30);
  // The second one moved to the right, so that both are seen.
  MoveWindow(elements[1], 650, 0, 350, 350, TRUE);
  velto::test::PumpMessages();

  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(dialog, std::string(shots) + "/animation-dialog.png");
  // Recorded: a played step without a time (17) and the next one, whatever its number, 18.
  const auto codecDialog = mvkVideo::CodecDialog();
  mvkVideo::CodecDialog() = nullptr;
  mvkVideo::SharedCodec().codec = velto::render::AviWriter::kUncompressed;
  mvkVideo& recorder = velto::ui::MakeAnimationRecorder();
  recorder.SetFileName(kvstring((p.dir / "composed").string()));
  auto* recording = AnimControl<QRadioButton>(602);
  ASSERT_NE(recording, nullptr);
  // (on its round box: a radio button takes clicks on its box and text only)
  QTest::mouseClick(recording, Qt::LeftButton, {}, QPoint(8, recording->height() / 2));
  velto::test::PumpMessages();
  ASSERT_TRUE(recorder.IsRecording());
  EXPECT_FALSE(IsWindowVisible(elements[0]));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 105)));
  // While recording the elements are hidden: a drag over an element's place leaves it where it is.
  EXPECT_FALSE(IsWindowVisible(elements[1]));
  RECT held{};
  GetWindowRect(elements[1], &held);
  HWND area = GetParent(elements[1]);
  POINT grip{(held.left + held.right) / 2, (held.top + held.bottom) / 2};
  ScreenToClient(area, &grip);
  velto::test::DragIn(area, grip, POINT{grip.x + 40, grip.y + 30});
  RECT kept{};
  GetWindowRect(elements[1], &kept);
  EXPECT_EQ(kept.left, held.left);
  EXPECT_EQ(kept.top, held.top);
  SendMessage(dialog, velto::broadcast::kStepDone, 17, 0);
  SendMessage(dialog, velto::broadcast::kStepDone, 40, 0);
  auto* forming = AnimControl<QRadioButton>(601);
  QTest::mouseClick(forming, Qt::LeftButton, {}, QPoint(8, forming->height() / 2));
  velto::test::PumpMessages();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_TRUE(IsWindowVisible(elements[0]));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 105)));
  mvkVideo::CodecDialog() = codecDialog;

  const velto::test::AviFile f = velto::test::ReadAviFile(p.dir / "composed.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  EXPECT_EQ(f.width, 1000u);
  EXPECT_EQ(f.height, 500u);
  // Positions 0 (the first played step) and 18, the gap between holding the first picture.
  EXPECT_EQ(f.frames.size(), 19u);
  // Each view's picture at its element's top left corner.
  const int offsets[2] = {0, 650};
  for (int i = 0; i < 2; ++i) {
    const QImage picture = BenchProgram::Picture(views[i]);
    ASSERT_FALSE(picture.isNull());
    const int pw = std::min(picture.width(), static_cast<int>(expected[i].cx)), ph = std::min(picture.height(), 350);
    int compared = 0, equal = 0, red = 0;
    for (int y = 2; y < ph; y += 7)
      for (int x = 2; x < pw; x += 7) {
        const QRgb want = picture.pixel(x, y);
        const COLORREF got = velto::test::FramePixel(f, 18, offsets[i] + x, y);
        ++compared;
        red += qRed(want) > 200 && qGreen(want) < 80 ? 1 : 0;
        if (GetRValue(got) == qRed(want) && GetGValue(got) == qGreen(want) && GetBValue(got) == qBlue(want)) ++equal;
      }
    EXPECT_EQ(equal, compared) << "view " << i;
    EXPECT_GT(red, 0) << "the sphere is among the compared pixels of view " << i;
  }
  SendMessage(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(velto::ui::GetAnimationDialog(), nullptr);
}

// While a run keeps the view's motion trail, a picture request that is no plain copy of the whole view
// asks before drawing (the trail would be lost); No leaves the target as it was. A plain copy of the
// whole view is drawn without a question.
TEST(ViewTools, APictureRequestDuringARunWithATrailAsksBeforeDrawing) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  std::optional<velto::test::BoxRecorder> after;  // answers the boxes of the project's closing
  BenchProgram p("scalar length=1 [m];\n"
                 "vector down=vector( 0, 0, -1 );\n"
                 "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
                 "gravity g=parallel( down, g = 9.80665 [m/s2] );\n"
                 "color red=RGB( 255, 0, 0 );\n"
                 "body base=body(  );\n"
                 "body bob=body(  );\n"
                 "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
                 "point centre=point( 0.5 [m], 0 [m], -0.8660254 [m] );\n"
                 "solid ball=sphere( centre, 0.1 [m], mass = 2 [kg], color = red );\n"
                 "body bob < ( centre, ball );\n"
                 "set ground = base;\n"
                 "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
                 "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.1 [s], 1e-9, 1e-9 );\n"
                 "set dynamics = swing;\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  p.bench->GetDisplay().GetSettings().flags |= 2;
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
  ASSERT_TRUE(p.m->GetProject()->IsFixed());
  const SIZE client = p.bench->GetClientSize();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.cx, client.cy);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF green = RGB(0, 200, 0);
  const auto request = [&](int right, int bottom) {
    HBRUSH brush = CreateSolidBrush(green);
    RECT all{0, 0, client.cx, client.cy};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    velto::plots::PictureOptions o;
    o.right = right;
    o.bottom = bottom;
    o.noBackground = 0;
    SendMessage(p.bench->GetWindow(), velto::plots::kDrawPictureMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&o));
    return GetPixel(dc, 10, 10);
  };
  {
    velto::test::BoxRecorder no(IDNO);
    EXPECT_EQ(request(100, 100), green);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].type & (MB_YESNO | MB_ICONQUESTION), static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_NE(request(client.cx, client.cy), green);
    EXPECT_EQ(no.boxes.size(), 1u) << "a plain copy of the whole view needs no question";
  }
  after.emplace(IDCANCEL);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace

// The element menu of a placed picture while the composition is formed: its items show the element's
// frame (checked) and transparency (not); choosing the transparency switches it on; "Убрать" takes the
// element off the composition and its window's name back into the list. While recording, the right
// button shows no menu.
TEST(ViewTools, TheElementMenuSwitchesAPicturesTransparencyAndRemovesIt) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("color red=RGB( 255, 0, 0 );\n"
                 "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg], color = red );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1108), velto::test::MenuChoice::kChosen);
  HWND dialog = velto::ui::GetAnimationDialog();
  ASSERT_NE(dialog, nullptr);
  ShowComposition(dialog);
  const std::string title = AnimTitle(p.bench->GetWindow());
  const int index = ListIndexOf(dialog, title);
  ASSERT_GE(index, 0);
  SendDlgItemMessage(dialog, 103, LB_SETSEL, TRUE, index);
  velto::test::PressControl(dialog, 105);
  velto::test::PumpMessages();
  velto::ui::AnimationElement* element = nullptr;
  for (velto::ui::AnimationElement* e : velto::ui::GetAnimationElements())
    if (e->source == p.bench->GetWindow()) element = e;
  ASSERT_TRUE(element && element->window);
  HWND window = element->window;

  // Runs the right button over the element; the menu's items (text and check) are noted and the one
  // named `choose` is chosen ("" closes the menu).
  std::vector<std::pair<std::string, bool>> items;
  bool shown = false;
  auto rightClick = [&](const std::string& choose) {
    items.clear();
    shown = false;
    const auto watch = velto::test::WhenMenuShown([&, choose](QMenu* menu) {
      shown = true;
      QAction* chosen = nullptr;
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        items.emplace_back(a->text().toStdString(), a->isChecked());
        if (a->text().toStdString() == choose) chosen = a;
      }
      if (chosen) velto::test::ClickMenuItem(menu, chosen);
      else menu->close();
    });
    velto::test::ClickIn(window, velto::test::ShownPointIn(window), Qt::RightButton);
  };
  rightClick("Прозрачный фон");
  ASSERT_TRUE(shown);
  const std::vector<std::pair<std::string, bool>> offered = {{"Рамка", true}, {"Прозрачный фон", false}, {"Убрать", false}};
  EXPECT_EQ(items, offered);
  EXPECT_TRUE(element->transparent);
  EXPECT_TRUE(element->framed);

  rightClick("Убрать");
  EXPECT_EQ(element->window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_GE(ListIndexOf(dialog, title), 0) << "the name is back in the list";
  SendMessage(dialog, WM_CLOSE, 0, 0);
}

// A text's element menu offers the face chooser: the face confirmed is the element's and draws it
// again in that face; a cancelled choice keeps face and picture.
TEST(ViewTools, TheElementMenuGivesATextTheFaceChosenAndCancelKeepsIt) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  BenchProgram p("point origin=point( 0 [m], 0 [m], 0 [m] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1108), velto::test::MenuChoice::kChosen);
  HWND dialog = velto::ui::GetAnimationDialog();
  ASSERT_NE(dialog, nullptr);
  ShowComposition(dialog);

  // The faces offered, the one to choose, and how the chooser is left (OK 506, Cancel 507).
  std::vector<std::string> faces;
  std::string pick;
  int leave = 506;
  const auto previous = platform::SetModalDialogHook([&](HWND modal, const char* name) {
    const std::string template_ = name ? name : "";
    if (template_ == "MVKEDITTEXT") {
      SetDlgItemText(modal, 110, "Wg\r\nQj");
      velto::test::PressControl(modal, 506);  // OK
    } else if (template_ == "mvkChooseFont") {
      faces.clear();
      // The face list is a combo box (its count and item texts read; an item chosen with the keys).
      constexpr UINT kCount = 0x0146, kItemText = 0x0148;
      const int n = static_cast<int>(SendDlgItemMessage(modal, 101, kCount, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[256] = {};
        SendDlgItemMessage(modal, 101, kItemText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        faces.push_back(text);
        if (text == pick) {
          velto::test::ChooseComboItem(GetDlgItem(modal, 101), i);
        }
      }
      velto::test::PressControl(modal, leave);
    }
    if (IsWindow(modal)) SendMessage(modal, WM_CLOSE, 0, 0);
  });
  velto::test::PressControl(dialog, 106);
  velto::test::PumpMessages();
  velto::ui::AnimationElement* text = nullptr;
  for (velto::ui::AnimationElement* e : velto::ui::GetAnimationElements())
    if (e->kind == 0) text = e;
  ASSERT_TRUE(text && text->window);
  MoveWindow(text->window, 0, 0, 300, 120, TRUE);
  velto::test::PumpMessages();

  std::vector<std::string> items;
  auto choose = [&](const std::string& item) {
    items.clear();
    const auto watch = velto::test::WhenMenuShown([&, item](QMenu* menu) {
      QAction* chosen = nullptr;
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        items.push_back(a->text().toStdString());
        if (a->text().toStdString() == item) chosen = a;
      }
      if (chosen) velto::test::ClickMenuItem(menu, chosen);
      else menu->close();
    });
    velto::test::ClickIn(text->window, velto::test::ShownPointIn(text->window), Qt::RightButton);
  };
  const auto shown = [&](const char* name) {
    const std::string path = (p.dir / name).string();
    EXPECT_TRUE(velto::test::SaveWindowPicture(text->window, path));
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  };
  const auto inked = [](const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return dark;
  };

  // A first face chosen (the first one listed), then another that draws its letters otherwise.
  const auto takeFace = [&](const std::string& face) {
    pick = face;
    choose("Шрифт...");
    EXPECT_EQ(text->face, face);
  };
  choose("Шрифт...");  // (only the list is read: no face picked, the empty face stays)
  const std::vector<std::string> offered = {"Текст...", "Шрифт...", "Рамка", "Прозрачный фон", "Убрать"};
  EXPECT_EQ(items, offered);
  ASSERT_GE(faces.size(), 2u) << "two installed faces to choose between";
  std::string sans = faces.front(), other;
  for (const std::string& f : faces)
    if (f.find("Serif") != std::string::npos || f.find("Mono") != std::string::npos) other = f;
  if (other.empty() || other == sans) other = faces.back();
  takeFace(sans);
  const QImage first = shown("face-1.png");
  takeFace(other);
  const QImage second = shown("face-2.png");
  EXPECT_GT(inked(first), 50) << "the lines are drawn";
  EXPECT_GT(inked(second), 50);
  EXPECT_NE(first, second) << "the element is drawn in the face chosen: " << sans << " / " << other;

  leave = 507;
  pick = sans;
  choose("Шрифт...");
  EXPECT_EQ(text->face, other);
  EXPECT_EQ(shown("face-3.png"), second);
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    first.save(QString::fromStdString(std::string(shots) + "/element-face-1.png"));
    second.save(QString::fromStdString(std::string(shots) + "/element-face-2.png"));
  }
  platform::SetModalDialogHook(previous);
  SendMessage(dialog, WM_CLOSE, 0, 0);
}
