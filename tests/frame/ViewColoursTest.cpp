// The colour and stereo pages of a 3-D view's display settings on a real window (a virtual X display
// with Mesa's software renderer; skipped where the window gets no OpenGL context): a kind's colour and
// the views' background chosen on the colour page redraw the picture in them at the pixels the
// projection gives, Cancel leaves the picture and the saved project as they were, and the stereo page
// draws the scene once for each eye side by side and refuses an eye base that is not positive.
#include "Interface/ColourObjectDialogs.h"
#include "Interface/DisplayColourPage.h"
#include "Interface/QualityPreview.h"
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/DisplaySettingsPages.h"
#include "Interface/InterfaceMain.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/WindowShell.h"
#include "editor/ObjectEditor.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/Resources.h"
#include "model/ImageLeast.h"
#include "render/Display3D.h"
#include "render/DisplaySettingsSheet.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "shell/OutputWindow.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/ColourDialogWindow.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QSlider>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include "render/GLPictureWidget.h"
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool ColoursPumpUntil(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool IsRedPixel(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }
bool IsGreenPixel(QRgb c) { return qGreen(c) > 2 * qRed(c) + 20 && qGreen(c) > 2 * qBlue(c) + 20; }
bool IsBluePixel(QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; }

std::string FileBytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of the program's output window.
std::string ColoursOutputText() {
  std::string text;
  OutputWindow* o = GetOutputWindow();
  for (int i = 0; o && o->GetListBox() && i < SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0); ++i) {
    char line[2048] = {};
    SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    text += kvstring(line).ToUtf8() + "\n";
  }
  return text;
}

// The program with a project open in its 3-D view of 640 x 480 that has drawn its first picture; the
// settings dialog the view's command 2123 opens is handed to `onDialog`. The project is written from
// `text` into `file` (the test's folder when none is given; an empty text opens the file as it is); with
// `keepSettings` the program starts over the settings the last one left.
class ColoursProgram {
 public:
  explicit ColoursProgram(const std::string& text, fs::path file = {}, bool keepSettings = false) {
    if (!keepSettings)
      velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    savedColours_ = GetObjectColors();
    savedCoordinates_ = velto::iface::GetCoordinateSystemColour();
    previousHook_ = SetModalQtDialogHook([this](QDialog& d) {
      if (onDialog) onDialog(d);
      else d.reject();
    });
    // The system colour dialog of an RGB colour (a dialog with a hook) goes to `onColour`.
    previousWindowHook_ = platform::SetModalDialogHook([this](HWND d, const char* name) {
      if (!name || std::string(name) != "CHOOSECOLOR") return;
      velto::test::ColourDialogWindow dialog(d);
      if (onColour) onColour(dialog);
      dialog.Cancel();
    });
    if (file.empty()) file = dir / "view.vlr";
    if (!text.empty()) velto::test::WriteFile(file, text);
    m = CreateProjectManager();
    if (!m || !m->Open(kvstring(file.string()), true, false)) return;
    frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 0, 0, 1000, 800, TRUE);
    velto::test::PumpMessages();
    velto::frame::ShowProjectWindows(frame, false);
    bench = velto::ui::BenchWindow::Find(m);
    if (!bench) return;
    MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
    surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    if (!surface || !ColoursPumpUntil([&] { return surface->IsReady(); }, 3000)) return;
    if (!ColoursPumpUntil([&] { return bench->HasPicture(); })) return;
    ColoursPumpUntil([] { return false; }, 300);
    openingBrush_ = reinterpret_cast<HBRUSH>(GetClassLongPtr(bench->GetWindow(), GCLP_HBRBACKGROUND));
    ready = true;
  }
  ~ColoursProgram() {
    SetModalQtDialogHook(previousHook_);
    platform::SetModalDialogHook(previousWindowHook_);
    // The program-wide colours as the other tests expect them.
    GetObjectColors() = savedColours_;
    if (program) velto::iface::SetCoordinateSystemColour(savedCoordinates_);
    if (bench && openingBrush_) {
      HBRUSH brush = CreateSolidBrush(0xFFFFFF);
      SetClassLongPtr(bench->GetWindow(), GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
      for (mdiProperties& e : GetMdiProperties())
        if (e.name == "bench") e.SetBrush(brush);
    }
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
  }
  // Ends the program as the user does, with the colours as they are now (its settings keep them); the
  // project closes unsaved.
  void Quit() {
    if (m) {
      m->Close(false);
      DestroyProjectManager(m);
      m = nullptr;
    }
    bench = nullptr;
    surface = nullptr;
    program.reset();
  }
  // The view's settings chosen as a person does: the view made active with a click on its caption, then
  // View > Display settings on the menu bar.
  void Settings() {
    velto::test::ChooseInChild(bench->GetWindow(), 2123);
  }
  QImage Picture() {
    bench->Redraw();
    ColoursPumpUntil([] { return false; }, 100);
    return surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  // Opens another project text in the same program.
  bool Reopen(const std::string& text, const char* name) {
    m->Close(false);
    const fs::path file = dir / name;
    velto::test::WriteFile(file, text);
    return m->Open(kvstring(file.string()), true, false);
  }
  std::string SavedText(const char* name) {
    const fs::path f = dir / name;
    velto::files::WriteProjectTextFile(m->GetProject(), kvstring(f.string()));
    return FileBytes(f);
  }

  velto::test::BoxRecorder boxes{IDOK};
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  manager* m = nullptr;
  HWND frame = nullptr;
  velto::ui::BenchWindow* bench = nullptr;
  velto::render::QtGLSurface* surface = nullptr;
  bool ready = false;
  std::function<void(QDialog&)> onDialog;
  std::function<void(velto::test::ColourDialogWindow&)> onColour;

 private:
  std::function<void(QDialog&)> previousHook_;
  platform::ModalDialogHook previousWindowHook_;
  ObjectColors savedColours_;
  COLORREF savedCoordinates_ = 0;
  HBRUSH openingBrush_ = nullptr;
};

// The colour chooser answers with the given colours in turn (nothing left: cancelled).
struct ChooserScript {
  explicit ChooserScript(std::vector<COLORREF> answers) : answers_(std::move(answers)) {
    previous_ = velto::iface::ColourChooser();
    velto::iface::ColourChooser() = [this](COLORREF* c, QWidget*) {
      offered.push_back(*c);
      if (next_ >= answers_.size()) return false;
      *c = answers_[next_++];
      return true;
    };
  }
  ~ChooserScript() { velto::iface::ColourChooser() = previous_; }
  std::vector<COLORREF> offered;

 private:
  std::vector<COLORREF> answers_;
  std::size_t next_ = 0;
  std::function<bool(COLORREF*, QWidget*)> previous_;
};

bool SelectKind(velto::iface::DisplayColourPage& page, int code) {
  QListWidget* list = page.KindList();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->data(Qt::UserRole).toInt() == code) {
      list->setCurrentRow(i);
      return true;
    }
  return false;
}

TEST(ViewColours, AKindsColourAndTheBackgroundChosenOnThePageRedrawThePictureAndCancelKeepsIt) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  // A solid without a colour of its own left of the origin (it takes its kind's colour), a blue one
  // right of it.
  ColoursProgram p(
      "color blue=RGB( 0, 0, 255 );\n"
      "point left=point( -1 [m], 0 [m], 0 [m] );\n"
      "point right=point( 1 [m], 0 [m], 0 [m] );\n"
      "solid a=sphere( left, 0.5 [m], mass = 1 [kg] );\n"
      "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = blue );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const std::string savedBefore = p.SavedText("before.vlr");
  const QImage before = p.Picture();
  const int w = before.width(), h = before.height();
  // Front view, x right and y up: a scene point lies at the window's centre moved by its offset from the
  // view's centre, times the canvas's scale.
  const velto::render::Easel3D& canvas = p.bench->GetDisplay().GetCanvas();
  const double ppu = canvas.GetPixelsPerUnit(), ch = canvas.GetCentreH(), cv = canvas.GetCentreV();
  auto px = [&](double x) { return static_cast<int>(std::lround(w / 2.0 + (x - ch) * ppu)); };
  auto py = [&](double y) { return static_cast<int>(std::lround(h / 2.0 - (y - cv) * ppu)); };
  const int ly = py(-0.3);  // below the centres, away from the names
  ASSERT_FALSE(IsGreenPixel(before.pixel(px(-1), ly)));
  ASSERT_TRUE(IsBluePixel(before.pixel(px(1), ly)));
  const QPoint corner(5, h - 5);

  // Green for solids and yellow behind the views, then Cancel: the picture and the saved project are
  // the same to the byte.
  int shown = 0;
  const COLORREF solidColour = GetObjectColors().GetColor(105);
  const COLORREF coordinates = velto::iface::GetCoordinateSystemColour();
  auto choose = [&](QDialog& d, QDialogButtonBox::StandardButton press) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog || !dialog->ColourPage()) return d.reject();
    ++shown;
    velto::iface::DisplayColourPage& page = *dialog->ColourPage();
    // The list holds the visible kinds, never the kinds 102 and 112.
    for (int i = 0; i < page.KindList()->count(); ++i) {
      const int code = page.KindList()->item(i)->data(Qt::UserRole).toInt();
      EXPECT_TRUE(code >= 100 && code <= 139 && code != 102 && code != 112) << code;
    }
    ASSERT_TRUE(SelectKind(page, 105));
    ChooserScript script({RGB(0, 255, 0), RGB(255, 255, 0), RGB(10, 20, 30)});
    // The kind's colour is offered by its button and by a double click on it alike.
    if (press == QDialogButtonBox::Ok) page.KindList()->itemDoubleClicked(page.KindList()->currentItem());
    else velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kObject));
    velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kBackground));
    velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kCoordinates));
    ASSERT_EQ(script.offered.size(), 3u);
    EXPECT_EQ(script.offered[0], solidColour);
    EXPECT_EQ(script.offered[2], coordinates);
    // The coordinate colour is the program's at once.
    EXPECT_EQ(velto::iface::GetCoordinateSystemColour(), RGB(10, 20, 30));
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    EXPECT_EQ(page.KindColour(105), RGB(0, 255, 0));
    EXPECT_EQ(GetObjectColors().GetColor(105), solidColour) << "the program's colours change at apply";
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
      dialog->Tabs()->setCurrentIndex(dialog->TabOfPage(7));
      d.grab().save(QString(shots) + "/colour-page.png");
    }
    velto::test::ClickBoxButton(d, press);
  };
  p.onDialog = [&](QDialog& d) { choose(d, QDialogButtonBox::Cancel); };
  p.Settings();
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(GetObjectColors().GetColor(105), solidColour);
  EXPECT_EQ(velto::iface::GetCoordinateSystemColour(), coordinates) << "Cancel puts the coordinate colour back";
  EXPECT_EQ(p.Picture(), before);
  EXPECT_EQ(p.SavedText("cancelled.vlr"), savedBefore);

  // The same with OK: the colourless solid is green where the projection puts it, the blue one stays,
  // and the background is yellow.
  p.onDialog = [&](QDialog& d) { choose(d, QDialogButtonBox::Ok); };
  p.Settings();
  ASSERT_EQ(shown, 2);
  EXPECT_EQ(GetObjectColors().GetColor(105), RGB(0, 255, 0));
  ColoursPumpUntil([] { return false; }, 200);
  const QImage coloured = p.Picture();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) coloured.save(QString(shots) + "/bench-coloured.png");
  EXPECT_TRUE(IsGreenPixel(coloured.pixel(px(-1), ly))) << std::hex << coloured.pixel(px(-1), ly);
  EXPECT_TRUE(IsBluePixel(coloured.pixel(px(1), ly)));
  EXPECT_EQ(coloured.pixel(corner) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(GetWindowColor("bench"), RGB(255, 255, 0));
  EXPECT_EQ(velto::iface::GetCoordinateSystemColour(), RGB(10, 20, 30));
  // The program's colours are not the project's: its text is unchanged.
  EXPECT_EQ(p.SavedText("coloured.vlr"), savedBefore);
}

TEST(ViewColours, TheStereoPageDrawsBothEyesSideBySideAndRefusesABadEyeBase) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  // A small red sphere at the origin (a pendulum's bob) between two far points that widen the scene.
  ColoursProgram p(
      "color red=RGB( 255, 0, 0 );\n"
      "point o=point( 0 [m], 0 [m], 0 [m] );\n"
      "point far1=point( -3 [m], 0 [m], 0 [m] );\n"
      "point far2=point( 3 [m], 0 [m], 0 [m] );\n"
      "solid a=sphere( o, 0.4 [m], mass = 1 [kg], color = red );\n"
      "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
      "point pivot=point( 0 [m], 0 [m], 1 [m] );\n"
      "body base=body(  );\n"
      "body bob=body(  );\n"
      "body bob < ( o, a );\n"
      "set ground = base;\n"
      "joint hinge=rotational( base, bob, pivot, hingeAxis );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const QImage before = p.Picture();
  const int w = before.width(), h = before.height();
  const velto::render::Easel3D& canvas = p.bench->GetDisplay().GetCanvas();
  const double ppu = canvas.GetPixelsPerUnit(), cv = canvas.GetCentreV();
  const int cy = static_cast<int>(std::lround(h / 2.0 + cv * ppu)) + 3;
  ASSERT_TRUE(IsRedPixel(before.pixel(w / 2, cy)));
  ASSERT_FALSE(IsRedPixel(before.pixel(w / 4, cy)));
  ASSERT_FALSE(IsRedPixel(before.pixel(3 * w / 4, cy)));

  // The page shows twice the eye offset; a base of 0 is refused with the warning, the dialog stays
  // open and the view's stereo record is unchanged.
  int shown = 0;
  bool stayedOpen = false;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog || !dialog->StereoPage()) return d.reject();
    ++shown;
    velto::iface::DisplayStereoPage& page = *dialog->StereoPage();
    EXPECT_EQ(page.BaseEdit()->text().toStdString(), "2.000000e-01");
    EXPECT_FALSE(page.StereoBox()->isChecked());
    page.StereoBox()->setChecked(true);
    page.BaseEdit()->setText("0");
    page.BaseEdit()->textEdited("0");
    velto::test::ClickBoxButton(d, QDialogButtonBox::Ok);
    stayedOpen = d.result() != QDialog::Accepted;
    EXPECT_FALSE(p.bench->GetDisplay().GetCanvas().GetStereo().enabled);
    page.BaseEdit()->setText("0.3");
    page.BaseEdit()->textEdited("0.3");
    velto::test::ClickBoxButton(d, QDialogButtonBox::Ok);
  };
  p.Settings();
  ASSERT_EQ(shown, 1);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(p.boxes.boxes.size(), 1u);
  // The warning's text is the message's (its kind and number shown apart).
  kvstring warning;
  InfoDesk::Compose(warning, 5400, 87);
  ASSERT_FALSE(p.boxes.boxes[0].text.IsEmpty());
  EXPECT_NE(std::string(warning.c_str()).find(p.boxes.boxes[0].text.c_str()), std::string::npos)
      << p.boxes.boxes[0].text.ToUtf8();
  // Stereo is drawn on the whole screen: a full-screen view takes the settings, the window's view keeps
  // its own record.
  EXPECT_FALSE(p.bench->GetDisplay().GetCanvas().GetStereo().enabled);
  velto::ui::BenchWindow* full = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->IsFullScreen()) full = b;
  ASSERT_NE(full, nullptr);
  const velto::render::StereoSettings& stereo = full->GetDisplay().GetCanvas().GetStereo();
  EXPECT_TRUE(stereo.enabled);
  EXPECT_DOUBLE_EQ(stereo.separation, 0.15);

  // Each eye's picture fills one half of the screen: the sphere is seen near the middle of each half.
  auto* fullSurface = dynamic_cast<velto::render::QtGLSurface*>(&full->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(fullSurface, nullptr);
  ASSERT_TRUE(ColoursPumpUntil([&] { return fullSurface->IsReady() && full->HasPicture(); }));
  full->Redraw();
  const QImage pair = fullSurface->GetWidget()->grabFramebuffer();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) pair.save(QString(shots) + "/bench-stereo.png");
  const velto::render::Easel3D& fullCanvas = full->GetDisplay().GetCanvas();
  const int fw = pair.width();
  const int fy = static_cast<int>(std::lround(pair.height() / 2.0 + fullCanvas.GetCentreV() * fullCanvas.GetPixelsPerUnit())) + 3;
  auto redNear = [&](int x0) {
    for (int dx = -12; dx <= 12; ++dx)
      if (IsRedPixel(pair.pixel(x0 + dx, fy))) return true;
    return false;
  };
  EXPECT_TRUE(redNear(fw / 4));
  EXPECT_TRUE(redNear(3 * fw / 4));
  EXPECT_FALSE(redNear(fw / 2)) << "the halves are the two eyes, not one picture";

  // While the project is researched the program's colours stay as they are: the sheet has no colour
  // page, the stereo page is still there.
  ASSERT_TRUE(p.m->BeginResearch());
  velto::test::PumpMessages();
  ASSERT_TRUE(p.m->GetProject()->IsFixed());
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog) return d.reject();
    ++shown;
    EXPECT_EQ(dialog->ColourPage(), nullptr);
    EXPECT_EQ(dialog->TabOfPage(7), -1);
    EXPECT_NE(dialog->StereoPage(), nullptr);
    d.reject();
  };
  p.Settings();
  EXPECT_EQ(shown, 2);
}

// A colour object edited in its dialog is saved as the same edit made in the project's text.
TEST(ViewColours, AColourObjectEditedInItsDialogSavesAsTheSameEditInTheText) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  const std::string scene =
      "point o=point( 0 [m], 0 [m], 0 [m] );\n"
      "solid a=sphere( o, 0.5 [m], mass = 1 [kg], color = paint );\n";
  struct Case {
    const char* colour;  // the colour's definition before the edit
    std::function<void(QDialog&)> choose;  // the index colour's dialog
    const char* edited;  // the same edit written in the text
    std::function<void(velto::test::ColourDialogWindow&)> chooseRGB;  // the RGB colour's system dialog
  };
  const std::vector<Case> cases = {
      {"color paint=RGB( 255, 0, 0 );\n", nullptr, "color paint=RGB( 0, 128, 255 );\n",
       [](velto::test::ColourDialogWindow& dialog) {
         dialog.Colours()->setCurrentColor(QColor(0, 128, 255));
         velto::test::ColourDialogWindow::Click(dialog.OkButton());
       }},
      {"color paint=index( 3 );\n",
       [](QDialog& d) {
         auto& dialog = dynamic_cast<velto::iface::IndexColourDialog&>(d);
         EXPECT_EQ(dialog.CurrentIndex(), 3);
         velto::test::ClickButton(dialog.ColourButton(42));
         EXPECT_EQ(dialog.CurrentIndex(), 42);
         velto::test::ClickButton(dialog.OkButton());
       },
       "color paint=index( 42 );\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    ColoursProgram p(std::string(c.colour) + scene);
    ASSERT_NE(p.bench, nullptr);
    if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
    auto* paint = dynamic_cast<mvkColor*>(p.m->GetProject()->GetRoot()->FindChild("paint"));
    ASSERT_NE(paint, nullptr);
    const std::string before = p.SavedText("before.vlr");
    const QImage picture = p.Picture();
    const QPoint centre(picture.width() / 2, picture.height() / 2 + 20);

    // A name that is no identifier keeps the dialog open; Cancel then changes nothing, not even the
    // modified mark.
    int dialogs = 0;
    p.onDialog = [&](QDialog& d) {
      ++dialogs;
      auto* index = dynamic_cast<velto::iface::IndexColourDialog*>(&d);
      ASSERT_TRUE(index);
      QLineEdit* name = index->NameEdit();
      EXPECT_EQ(name->text().toStdString(), "paint");
      name->setText("1paint");
      velto::test::ClickButton(index->OkButton());
      EXPECT_NE(d.result(), QDialog::Accepted) << "a refused name keeps the dialog open";
      d.reject();
    };
    p.onColour = [&](velto::test::ColourDialogWindow& dialog) {
      ++dialogs;
      QLineEdit* name = dialog.NameEdit();
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text().toStdString(), "paint");
      name->setText("1paint");
      velto::test::ColourDialogWindow::Click(dialog.OkButton());
      EXPECT_TRUE(dialog.IsOpen()) << "a refused name keeps the dialog open";
      dialog.Cancel();
    };
    EXPECT_FALSE(paint->Edit());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(p.m->IsModified());
    EXPECT_EQ(p.m->GetProject()->GetRoot()->FindChild("paint"), static_cast<mvkPassport*>(paint));
    EXPECT_EQ(p.SavedText("cancelled.vlr"), before);
    EXPECT_EQ(p.Picture(), picture);

    // OK with a new colour: the sphere is drawn in it at once, and the project is saved as its text
    // with the edit written in.
    p.onDialog = [&](QDialog& d) {
      ++dialogs;
      if (c.choose) c.choose(d);
    };
    p.onColour = [&](velto::test::ColourDialogWindow& dialog) {
      ++dialogs;
      if (c.chooseRGB) c.chooseRGB(dialog);
    };
    ASSERT_TRUE(paint->Edit());
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(p.m->IsModified());
    velto::test::PumpMessages();
    const COLORREF now = paint->GetColorValue();
    const QRgb drawn = p.Picture().pixel(centre);
    if (std::string(c.colour).find("RGB") != std::string::npos) {
      EXPECT_EQ(now, RGB(0, 128, 255));
      // The shaded sphere in (0, 128, 255): blue over green over red.
      EXPECT_TRUE(qBlue(drawn) > qGreen(drawn) + 50 && qGreen(drawn) > qRed(drawn) + 50) << std::hex << drawn;
    } else {
      EXPECT_EQ(now, CustomColor().GetColor(42));
    }
    EXPECT_NE(drawn, picture.pixel(centre));
    const std::string edited = p.SavedText("edited.vlr");
    ASSERT_TRUE(p.Reopen(std::string(c.edited) + scene, "written.vlr"));
    EXPECT_EQ(edited, p.SavedText("expected.vlr"));
  }
}

// The colour dialogs change only what was changed: an index colour confirmed with the index it had makes
// no new value and leaves the project unmodified; a colour of a sub-assembly (outside the work assembly)
// is shown but not changed (the RGB dialog's OK is disabled, the index dialog's OK ends without a
// change). The RGB dialog's 16 custom colours are the program's: one added in a dialog confirmed is
// offered by the next dialog.
TEST(ViewColours, TheColourDialogsChangeOnlyWhatChangedAndKeepTheCustomColours) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::TempDir files;
  velto::test::WriteFile(files.path() / "part.vlr", "color inner=index( 5 );\n"
                                                    "color innerRGB=RGB( 1, 2, 3 );\n"
                                                    "set publicType = ALL;\n");
  ColoursProgram p("color paint=index( 3 );\n"
                   "color shade=RGB( 10, 20, 30 );\n"
                   "point o=point( 0 [m], 0 [m], 0 [m] );\n"
                   "node n=nodePoint( o );\n"
                   "solid a=sphere( o, 0.5 [m], mass = 1 [kg], color = paint );\n"
                   "assembly part=assembly( \"part.vlr\", n );\n",
                   files.path() / "view.vlr");
  ASSERT_NE(p.m, nullptr);
  assembly* root = p.m->GetProject()->GetRoot();
  auto* paint = dynamic_cast<mvkColor*>(root->FindChild("paint"));
  auto* shade = dynamic_cast<mvkColor*>(root->FindChild("shade"));
  auto* inner = dynamic_cast<mvkColor*>(root->FindChild("part.inner"));
  auto* innerRGB = dynamic_cast<mvkColor*>(root->FindChild("part.innerRGB"));
  ASSERT_TRUE(paint && shade && inner && innerRGB);
  const std::string before = p.SavedText("before.vlr");

  // The index it had, confirmed.
  p.onDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<velto::iface::IndexColourDialog&>(d);
    velto::test::ClickButton(dialog.ColourButton(7));
    velto::test::ClickButton(dialog.ColourButton(3));
    velto::test::ClickButton(dialog.OkButton());
  };
  EXPECT_FALSE(paint->Edit());
  EXPECT_FALSE(p.m->IsModified());
  EXPECT_EQ(p.SavedText("same.vlr"), before);

  // Outside the work assembly.
  const COLORREF innerColour = inner->GetColorValue(), innerRGBColour = innerRGB->GetColorValue();
  bool okEnabled = true;
  std::vector<bool> parameterEnabled;
  p.onDialog = [&](QDialog& d) {
    if (auto* index = dynamic_cast<velto::iface::IndexColourDialog*>(&d)) {
      parameterEnabled.push_back(index->ParameterButton()->isEnabled());
      velto::test::ClickButton(index->ColourButton(42));
      velto::test::ClickButton(index->OkButton());
      if (d.isVisible()) d.reject();
      return;
    }
    d.reject();
  };
  p.onColour = [&](velto::test::ColourDialogWindow& rgb) {
    okEnabled = rgb.OkButton()->isEnabled();
    parameterEnabled.push_back(rgb.ParameterEnabled());
    rgb.Colours()->setCurrentColor(QColor(0, 255, 0));
    rgb.Cancel();
  };
  EXPECT_FALSE(inner->Edit());
  EXPECT_FALSE(innerRGB->Edit());
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(parameterEnabled, (std::vector<bool>{false, false}));
  EXPECT_EQ(inner->GetColorValue(), innerColour);
  EXPECT_EQ(innerRGB->GetColorValue(), innerRGBColour);
  EXPECT_FALSE(p.m->IsModified());
  EXPECT_EQ(p.SavedText("outside.vlr"), before);

  // A custom colour added in one dialog comes back in the next, whatever the toolkit kept meanwhile.
  const COLORREF savedCustom = GetCustomColor(7);
  p.onColour = [](velto::test::ColourDialogWindow& rgb) {
    QColorDialog::setCustomColor(7, QColor(1, 2, 3));
    velto::test::ColourDialogWindow::Click(rgb.OkButton());
  };
  EXPECT_TRUE(shade->Edit());
  EXPECT_EQ(GetCustomColor(7), RGB(1, 2, 3));
  QColorDialog::setCustomColor(7, QColor(255, 255, 255));
  QColor offered;
  p.onColour = [&](velto::test::ColourDialogWindow& rgb) {
    offered = QColorDialog::customColor(7);
    rgb.Cancel();
  };
  EXPECT_FALSE(shade->Edit());
  EXPECT_EQ(offered, QColor(1, 2, 3));
  SetCustomColor(7, savedCustom);
}

// "par" makes a colour a parameter at OK; unchecked and cancelled, the colour has its mark back. A
// parameter needs a name of its own: a colour left without one (as the object editor allows) is refused
// with desk message 2800/1 on the output window and the dialog stays; Cancel then gives the name back.
TEST(ViewColours, TheParameterMarkOfAColourNeedsAName) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ColoursProgram p("color paint=index( 3 );\n"
                   "color shade=RGB( 10, 20, 30 );\n"
                   "point o=point( 0 [m], 0 [m], 0 [m] );\n");
  ASSERT_NE(p.m, nullptr);
  assembly* root = p.m->GetProject()->GetRoot();
  auto* paint = dynamic_cast<mvkColor*>(root->FindChild("paint"));
  auto* shade = dynamic_cast<mvkColor*>(root->FindChild("shade"));
  ASSERT_TRUE(paint && shade);
  ASSERT_FALSE(paint->HasReferent());
  p.onDialog = [](QDialog& d) {
    auto& dialog = dynamic_cast<velto::iface::IndexColourDialog&>(d);
    velto::test::ClickButton(dialog.ParameterButton());
    velto::test::ClickButton(dialog.OkButton());
  };
  EXPECT_TRUE(paint->Edit());
  EXPECT_TRUE(paint->HasReferent());
  EXPECT_TRUE(p.m->IsModified());
  bool shownChecked = false, unmarkedMeanwhile = false;
  p.onDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<velto::iface::IndexColourDialog&>(d);
    shownChecked = dialog.ParameterButton()->isChecked();
    velto::test::ClickButton(dialog.ParameterButton());
    unmarkedMeanwhile = !paint->HasReferent();
    d.reject();
  };
  EXPECT_FALSE(paint->Edit());
  EXPECT_TRUE(shownChecked);
  EXPECT_TRUE(unmarkedMeanwhile);
  EXPECT_TRUE(paint->HasReferent());

  // No name: the object editor counts as open while the dialog runs.
  kvstring refusal;
  InfoDesk::Compose(refusal, 2800, 1);
  ASSERT_FALSE(refusal.IsEmpty());
  bool stayed = false, shown = false;
  velto::SetObjectEditorWindowProbe([] { return kvShell->GetFrame(); });
  p.onColour = [&](velto::test::ColourDialogWindow& dialog) {
    dialog.NameEdit()->clear();
    velto::test::ColourDialogWindow::Click(dialog.ParameterButton());
    const int pending = GetInfoDesk()->GetCount();
    velto::test::ColourDialogWindow::Click(dialog.OkButton());
    stayed = dialog.IsOpen();
    for (int i = pending; i < GetInfoDesk()->GetCount(); ++i)
      shown = shown || (GetInfoDesk()->GetPending(i).group == 2800 && GetInfoDesk()->GetPending(i).number == 1);
    shown = shown || ColoursOutputText().find(refusal.ToUtf8()) != std::string::npos;
    dialog.Cancel();
  };
  EXPECT_FALSE(shade->Edit());
  velto::editor::InstallObjectEditor();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(shown);
  EXPECT_EQ(root->FindChild("shade"), static_cast<mvkPassport*>(shade)) << "the name is given back";
  EXPECT_FALSE(shade->HasReferent());
}

// A new RGB colour starts red (1, 0, 0), takes the chosen colour and its offered name, and joins the
// project as the same colour written in the text would.
TEST(ViewColours, ANewRGBColourJoinsTheProjectWithItsName) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  const std::string scene = "point o=point( 0 [m], 0 [m], 0 [m] );\n";
  ColoursProgram p(scene);
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  std::string name;
  COLORREF offered = 0;
  bool pictureButtons = false, frameDisabled = false, panelBelowColours = false;
  p.onColour = [&](velto::test::ColourDialogWindow& dialog) {
    // The name panel of the template below the colours, its remark and parameter buttons picture
    // buttons; the frame waits while the dialog is open.
    pictureButtons = dialog.PanelButton(701) && dialog.ParameterButton() && !dialog.ParameterChecked();
    frameDisabled = !IsWindowEnabled(p.frame);
    RECT panel{}, ok{};
    GetWindowRect(dialog.Panel(), &panel);
    GetWindowRect(GetDlgItem(dialog.Window(), IDOK), &ok);
    panelBelowColours = panel.bottom > panel.top && panel.bottom <= ok.top;
    const QColor start = dialog.Colours()->currentColor();
    offered = RGB(start.red(), start.green(), start.blue());
    name = dialog.NameEdit()->text().toStdString();
    dialog.Colours()->setCurrentColor(QColor(0, 255, 0));
    velto::test::ColourDialogWindow::Click(dialog.OkButton());
  };
  auto* colour = new mvkColorRGB;
  ASSERT_TRUE(colour->Edit());
  EXPECT_TRUE(pictureButtons);
  EXPECT_TRUE(frameDisabled);
  EXPECT_TRUE(panelBelowColours);
  EXPECT_TRUE(IsWindowEnabled(p.frame));
  EXPECT_EQ(offered, RGB(1, 0, 0));
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(colour->IsInProject());
  EXPECT_EQ(colour->GetColorValue(), RGB(0, 255, 0));
  const std::string edited = p.SavedText("edited.vlr");
  ASSERT_TRUE(p.Reopen(scene + "color " + name + "=RGB( 0, 255, 0 );\n", "written.vlr"));
  EXPECT_EQ(edited, p.SavedText("expected.vlr"));
}

// The quality page's picture follows its slider: the cylinder's circles have more segments at a higher
// level, while the program's level changes only when the page is applied.
TEST(ViewColours, TheQualityPicturesCylinderFollowsThePageAndTheProgramsLevelWaitsForApply) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ColoursProgram p("point o=point( 0 [m], 0 [m], 0 [m] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  const int level = velto::render::GetQualityLevel();
  int shown = 0;
  p.onDialog = [&](QDialog& d) {
    auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
    if (!dialog) return d.reject();
    ++shown;
    dialog->resize(520, 600);
    dialog->show();
    dialog->Tabs()->setCurrentIndex(dialog->TabOfPage(3));
    velto::iface::QualityPreview* preview = dialog->QualityPicture();
    ASSERT_NE(preview, nullptr);
    auto grab = [&] {
      auto* gl = velto::render::GLPictureWidget::FindIn(preview);
      ColoursPumpUntil([&] { return gl && gl->isValid(); }, 3000);
      preview->Draw();
      ColoursPumpUntil([] { return false; }, 100);
      return gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    };
    dialog->QualitySlider()->setValue(4);
    const QImage coarse = grab();
    EXPECT_EQ(preview->SegmentCount(), 8);
    dialog->QualitySlider()->setValue(7);
    const QImage fine = grab();
    EXPECT_EQ(preview->SegmentCount(), 64);
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
      coarse.save(QString(shots) + "/quality-4.png");
      fine.save(QString(shots) + "/quality-7.png");
    }
    // A cylinder of 8 facets and one of 64: the same place, another outline. Both show the solid's
    // colour against the background at the picture's centre.
    const COLORREF solid = GetObjectColors().GetColor(105);
    auto near = [](QRgb a, COLORREF b) {
      return std::abs(qRed(a) - GetRValue(b)) + std::abs(qGreen(a) - GetGValue(b)) + std::abs(qBlue(a) - GetBValue(b));
    };
    const QPoint mid(coarse.width() / 2, coarse.height() / 2);
    EXPECT_LT(near(coarse.pixel(mid), solid), near(coarse.pixel(2, 2), solid));
    EXPECT_NE(coarse, fine);
    EXPECT_EQ(velto::render::GetQualityLevel(), level) << "the picture leaves the program's level alone";
    velto::test::ClickBoxButton(d, QDialogButtonBox::Cancel);
  };
  p.Settings();
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(velto::render::GetQualityLevel(), level);
}

// The picture of any open view as it draws it now.
QImage AnyViewPicture(velto::ui::BenchWindow* view) {
  auto* s = dynamic_cast<velto::render::QtGLSurface*>(&view->GetDisplay().GetCanvas().GetSurface());
  view->Redraw();
  ColoursPumpUntil([] { return false; }, 100);
  return s ? s->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The pixel of a view's picture where the projection puts the world point (x, y) of a front view (x
// right, y up): the window's centre moved by the point's offset from the view's centre, times the scale.
QRgb PixelAt(velto::ui::BenchWindow* view, const QImage& picture, double x, double y) {
  const velto::render::Easel3D& canvas = view->GetDisplay().GetCanvas();
  const double ppu = canvas.GetPixelsPerUnit();
  const int px = static_cast<int>(std::lround(picture.width() / 2.0 + (x - canvas.GetCentreH()) * ppu));
  const int py = static_cast<int>(std::lround(picture.height() / 2.0 - (y - canvas.GetCentreV()) * ppu));
  return picture.pixel(px, py);
}

// Opens one more view of the project with a click on the frame's menu item; null when none came.
velto::ui::BenchWindow* OpenSecondView(ColoursProgram& p) {
  if (velto::test::ChooseFromFrameMenu(1302) != velto::test::MenuChoice::kChosen) return nullptr;
  for (velto::ui::BenchWindow* v : velto::ui::BenchWindow::All())
    if (v != p.bench) {
      MoveWindow(v->GetWindow(), 0, 300, 480, 360, TRUE);
      if (!ColoursPumpUntil([&] { return v->HasPicture(); })) return nullptr;
      ColoursPumpUntil([] { return false; }, 200);
      return v;
    }
  return nullptr;
}

// The colour page's preview is a 3-D view of the sample scene, an assembly of the project while the page
// lives: its objects take the page's colours at once (a kind's colour, the highlight colour on the object
// named "Select", the background), and the project is saved the same to the byte before, during and after.
TEST(ViewColours, ThePagesPreviewShowsTheSampleSceneInThePagesColoursAndLeavesTheProjectAsItWas) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ColoursProgram p("point o=point( 0 [m], 0 [m], 0 [m] );\n"
                   "solid a=sphere( o, 0.5 [m], mass = 1 [kg] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  project* prj = p.m->GetProject();
  const std::string savedBefore = p.SavedText("before.vlr");
  const std::size_t objectsBefore = velto::model::detail::Items(*prj).size();
  const bool modified = p.m->IsModified();
  int shown = 0;
  for (const QDialogButtonBox::StandardButton press : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok}) {
    p.onDialog = [&](QDialog& d) {
      auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
      if (!dialog || !dialog->ColourPage()) return d.reject();
      ++shown;
      velto::iface::DisplayColourPage& page = *dialog->ColourPage();
      mvkPassport* sample = page.Sample();
      ASSERT_NE(sample, nullptr) << "the sample scene was read";
      EXPECT_TRUE(sample->IsInProject());
      EXPECT_NE(sample->FindChild(kvstring("Select")), nullptr);
      EXPECT_GT(velto::model::detail::Items(*prj).size(), objectsBefore);
      EXPECT_EQ(p.SavedText("during.vlr"), savedBefore) << "the sample is no part of the saved project";
      dialog->Tabs()->setCurrentIndex(dialog->TabOfPage(7));
      velto::render::Display3D& view = page.PreviewView();
      auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&view.GetCanvas().GetSurface());
      ASSERT_NE(surface, nullptr);
      ASSERT_TRUE(ColoursPumpUntil([&] { return surface->IsReady(); }, 3000));
      ColoursPumpUntil([] { return false; }, 200);
      auto picture = [&] {
        ColoursPumpUntil([] { return false; }, 50);
        return surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
      };
      // Front view, x right and y up: the sample's points at (-1, 0), (1, 0) and (0, 0.7) carry the
      // spheres "body" and "Select" and a point of their own.
      QImage shot = picture();
      auto magenta = [](QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; };
      const velto::render::Easel3D& canvas = view.GetCanvas();
      const double ppu = canvas.GetPixelsPerUnit(), ch = canvas.GetCentreH(), cv = canvas.GetCentreV();
      const int w = shot.width(), h = shot.height();
      auto at = [&](double x, double y) {
        return QPoint(static_cast<int>(std::lround(w / 2.0 + (x - ch) * ppu)),
                      static_cast<int>(std::lround(h / 2.0 - (y - cv) * ppu)));
      };
      auto pointGreen = [&](const QImage& img) {
        const QPoint c = at(0, 0.7);
        for (int dx = -2; dx <= 2; ++dx)
          for (int dy = -2; dy <= 2; ++dy)
            if (IsGreenPixel(img.pixel(c + QPoint(dx, dy)))) return true;
        return false;
      };
      const QPoint body = at(-1, -0.25), select = at(1, -0.25), corner(3, h - 3);
      ASSERT_FALSE(magenta(shot.pixel(body)));
      ASSERT_FALSE(pointGreen(shot));
      ASSERT_FALSE(IsBluePixel(shot.pixel(select)));

      // Green points, magenta solids, a blue highlight and a yellow background, each shown at once.
      ASSERT_TRUE(SelectKind(page, 111));
      ChooserScript script({RGB(0, 255, 0), RGB(255, 0, 255), RGB(0, 0, 255), RGB(255, 255, 0)});
      velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kObject));
      shot = picture();
      EXPECT_TRUE(pointGreen(shot));
      ASSERT_TRUE(SelectKind(page, 105));
      velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kObject));
      shot = picture();
      EXPECT_TRUE(magenta(shot.pixel(body))) << std::hex << shot.pixel(body);
      EXPECT_FALSE(magenta(shot.pixel(select))) << "the highlighted object keeps the highlight colour";
      velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kHighlight));
      velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kBackground));
      shot = picture();
      if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) shot.save(QString(shots) + "/colour-page-preview.png");
      EXPECT_TRUE(IsBluePixel(shot.pixel(select))) << std::hex << shot.pixel(select);
      EXPECT_TRUE(magenta(shot.pixel(body)));
      EXPECT_EQ(shot.pixel(corner) & 0xFFFFFF, 0xFFFF00u);
      EXPECT_EQ(p.SavedText("during.vlr"), savedBefore);
      velto::test::ClickBoxButton(d, press);
    };
    SCOPED_TRACE(press == QDialogButtonBox::Ok ? "OK" : "Cancel");
    p.Settings();
    velto::test::PumpMessages();
    // The dialog is gone with its page: the sample left the project, which saves as before.
    EXPECT_EQ(velto::model::detail::Items(*prj).size(), objectsBefore);
    EXPECT_EQ(prj->GetRoot()->FindChild(kvstring("Select")), nullptr);
    EXPECT_EQ(p.SavedText("after.vlr"), savedBefore);
    EXPECT_EQ(p.m->IsModified(), modified);
  }
  EXPECT_EQ(shown, 2);
}

// The page alone: Apply without a change touches nothing; Apply after one writes the program's colours
// and has every object of the project draw itself anew. A sample text that cannot be read leaves the
// page without a sample, the project as it was and the buttons working on the page's colours.
TEST(ViewColours, ApplyWritesOnlyAfterAChangeAndAnUnreadableSampleLeavesNothingInTheProject) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  ColoursProgram p("point o=point( 0 [m], 0 [m], 0 [m] );\n"
                   "solid a=sphere( o, 0.5 [m], mass = 1 [kg] );\n");
  ASSERT_NE(p.bench, nullptr);
  if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
  project* prj = p.m->GetProject();
  mvkImage* sphere = prj->GetRoot()->FindChild(kvstring("a"))->GetImage();
  ASSERT_NE(sphere, nullptr);
  const ObjectColors colours = GetObjectColors();
  const COLORREF highlight = GetWindowColor("Highlight");
  p.Picture();
  ASSERT_NE(sphere->primitivesBuilt, 0);
  {
    velto::iface::DisplayColourPage page;
    ASSERT_NE(page.Sample(), nullptr);
    EXPECT_EQ(page.Apply(), 0);
    EXPECT_NE(sphere->primitivesBuilt, 0) << "nothing was applied";
    EXPECT_EQ(std::memcmp(&GetObjectColors(), &colours, sizeof colours), 0);
    ChooserScript script({RGB(0, 0, 255), highlight});
    // The page alone, never shown: its button is pressed in code.
    page.Button(velto::iface::DisplayColourPage::kHighlight)->click();
    EXPECT_EQ(GetObjectColors().Highlight(), colours.Highlight()) << "not before Apply";
    EXPECT_EQ(page.Apply(), 0x200);
    EXPECT_EQ(GetObjectColors().Highlight(), RGB(0, 0, 255));
    EXPECT_EQ(GetWindowColor("Highlight"), RGB(0, 0, 255));
    EXPECT_EQ(sphere->primitivesBuilt, 0) << "every object draws itself anew";
    EXPECT_FALSE(page.IsChanged());
    // The page alone, never shown: its button is pressed in code.
    page.Button(velto::iface::DisplayColourPage::kHighlight)->click();
    EXPECT_EQ(page.Apply(), 0x200);
    EXPECT_EQ(GetWindowColor("Highlight"), highlight);
  }

  // A sample text that breaks off after its first object.
  const std::string before = p.SavedText("before.vlr");
  const std::size_t objects = velto::model::detail::Items(*prj).size();
  const std::string resources = platform::ResourceFolder();
  velto::test::TempDir store;
  fs::create_directories(store / platform::ResourceLanguage());
  velto::test::WriteFile(store / platform::ResourceLanguage() / "strings.txt",
                         "1725 \"color c=RGB( 0, 0, 0 );\\npoint q=point( 1 [m], nothing );\\n\"\n");
  platform::SetResourceFolder(store.path().c_str());
  {
    velto::iface::DisplayColourPage page;
    platform::SetResourceFolder(resources.c_str());
    EXPECT_EQ(page.Sample(), nullptr);
    EXPECT_EQ(velto::model::detail::Items(*prj).size(), objects);
    EXPECT_EQ(prj->GetRoot()->FindChild(kvstring("c")), nullptr);
    ASSERT_TRUE(SelectKind(page, 105));
    ChooserScript script({RGB(0, 255, 0)});
    // The page alone, never shown: its button is pressed in code.
    page.Button(velto::iface::DisplayColourPage::kObject)->click();
    EXPECT_EQ(page.KindColour(105), RGB(0, 255, 0));
  }
  platform::SetResourceFolder(resources.c_str());
  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(velto::model::detail::Items(*prj).size(), objects);
  EXPECT_EQ(p.SavedText("after.vlr"), before);
}

// The colours are the program's, not one view's: chosen on the colour page of one view they redraw
// every open view at once, and after the project is saved and the program ends, the next start opens
// the saved project with the same colours in every view (they come back from the settings, not from
// the project).
TEST(ViewColours, ColoursChosenInOneViewRedrawEveryViewAndStayAfterSaveAndTheNextStart) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  const ObjectColors original = GetObjectColors();
  velto::test::TempDir keep;
  const fs::path file = keep / "two-views.vlr";
  // A solid without a colour of its own (it takes its kind's colour) at the origin.
  const std::string scene = "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                            "solid a=sphere( origin, 0.5 [m], mass = 1 [kg] );\n";
  constexpr QRgb kYellow = 0xFFFF00;
  const auto solidGreen = [](velto::ui::BenchWindow* v) {
    const QImage picture = AnyViewPicture(v);
    return IsGreenPixel(PixelAt(v, picture, 0, -0.3));  // below the centre, away from the name
  };
  const auto yellowBehind = [](velto::ui::BenchWindow* v) {
    const QImage picture = AnyViewPicture(v);
    return (picture.pixel(4, picture.height() - 4) & 0xFFFFFF) == kYellow;
  };
  {
    ColoursProgram p(scene, file);
    ASSERT_NE(p.bench, nullptr);
    if (!p.ready) GTEST_SKIP() << "no OpenGL context on the window";
    velto::ui::BenchWindow* second = OpenSecondView(p);
    ASSERT_NE(second, nullptr);
    velto::ui::BenchWindow* views[2] = {p.bench, second};
    for (velto::ui::BenchWindow* v : views) {
      ASSERT_FALSE(solidGreen(v));
      ASSERT_FALSE(yellowBehind(v));
    }
    int shown = 0;
    p.onDialog = [&](QDialog& d) {
      auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
      if (!dialog || !dialog->ColourPage()) return d.reject();
      ++shown;
      velto::iface::DisplayColourPage& page = *dialog->ColourPage();
      ASSERT_TRUE(SelectKind(page, 105));
      ChooserScript script({RGB(0, 255, 0), RGB(255, 255, 0)});
      velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kObject));
      velto::test::ClickButton(page.Button(velto::iface::DisplayColourPage::kBackground));
      velto::test::ClickBoxButton(d, QDialogButtonBox::Ok);
    };
    p.Settings();  // the settings of the first view
    ASSERT_EQ(shown, 1);
    for (velto::ui::BenchWindow* v : views) {
      EXPECT_TRUE(solidGreen(v)) << "view " << v->GetViewNumber();
      EXPECT_TRUE(yellowBehind(v)) << "view " << v->GetViewNumber();
    }
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) AnyViewPicture(second).save(QString(shots) + "/second-view-coloured.png");
    ASSERT_TRUE(p.m->Save());
    p.Quit();
  }
  // A new start has the colours a fresh program has until it reads its settings.
  GetObjectColors() = original;
  {
    ColoursProgram p("", file, true);
    ASSERT_NE(p.bench, nullptr);
    ASSERT_TRUE(p.ready);
    EXPECT_EQ(GetObjectColors().GetColor(105), RGB(0, 255, 0));
    EXPECT_EQ(GetWindowColor("bench") & 0xFFFFFF, RGB(255, 255, 0));
    velto::ui::BenchWindow* second = OpenSecondView(p);
    ASSERT_NE(second, nullptr);
    for (velto::ui::BenchWindow* v : {p.bench, second}) {
      EXPECT_TRUE(solidGreen(v)) << "view " << v->GetViewNumber();
      EXPECT_TRUE(yellowBehind(v)) << "view " << v->GetViewNumber();
    }
  }
  GetObjectColors() = original;
}

}  // namespace
