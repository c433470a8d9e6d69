// A monitor's commands in the running program on a display: the size dialog makes the picture exactly
// the size typed and the position dialog moves the window without resizing it; the pictures of all
// monitors are saved under their titles (none when the first save is cancelled) and a picture is copied;
// the scale dialog sets the grid's divisions where the plot layout puts them and refuses a logarithmic
// base not above 1; a journal is read under its progress dialog, whose Stop keeps the rows read so far;
// the settings are one sheet of four pages; the zoom buttons' arrows open their menus and the cursors
// follow the zoom mode, the axes and curve picking; the picture is drawn into a context given (6046);
// thinning keeps at most 8192 rows; titles count the live monitors; the sensor dialog's curves keep their
// order and pens; the pen dialog steps widths round and gives one to every curve; a run thread's records
// come one row per step, and a column switched to millimetres holds its values times 1000; a run after a
// table was read into the plot goes on drawing the sensor, a project closed behind the current one takes
// its monitors, and a window failing on a run's broadcast stops the run, not the program.
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "expressions/Table.h"
#include "model/saFile.h"
#include "model/Units.h"
#include "monitors/MonitorColours.h"
#include "monitors/MonitorDialogs.h"
#include "monitors/MonitorFont.h"
#include "monitors/MonitorPens.h"
#include "monitors/MonitorTables.h"
#include "monitors/MonitorRequest.h"
#include "monitors/MonitorRanges.h"
#include "plots/TableDiagram.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinFontDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinPropSheet.h"
#include "platform/WinStatusBar.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "shell/Startup.h"
#include "shell/StartupProject.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/FileDialogPanel.h"
#include "tests/support/ListCellClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/ShownWidgetWatch.h"
#include "texted/UnitsPopup.h"
#include "tests/support/TestSupport.h"
#include "platform/internal/QtBridge.h"

#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidgetAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <QClipboard>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using velto::monitors::monitor;

void SettleCommands() { velto::test::Settle(std::chrono::seconds(3)); }

std::string FieldText(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Whether the pixel at the logical point (lx, ly) of a plot W pixels per unit wide, y up from the bottom
// of a picture H pixels high, or one of its neighbours, has the colour.
bool ColourNear(const std::vector<std::vector<unsigned>>& p, int W, int H, double lx, double ly, unsigned colour) {
  const int px = static_cast<int>(std::floor(lx * W + 0.5)), py = static_cast<int>(std::floor(H - ly * W + 0.5));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int x = px + dx, y = py + dy;
      if (y < 0 || y >= static_cast<int>(p.size()) || x < 0 || x >= static_cast<int>(p[static_cast<std::size_t>(y)].size())) continue;
      if ((p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] & 0xFFFFFF) == colour) return true;
    }
  return false;
}

// The line y = 2·t over 0..4 s in [s] and the given units of y, its curve named "line(2t)".
Table LineTable(const char* yUnits) {
  Table t(2, 0, false);
  for (int k = 0; k <= 40; ++k) {
    const double row[2] = {0.1 * k, 0.2 * k};
    t.AddRow(row);
  }
  t.SetName(0, kvstring("t"));
  t.SetName(1, kvstring("line(2t)"));
  t.SetsaUnits(0, saUnits(kvstring("s")));
  t.SetsaUnits(1, saUnits(kvstring(yUnits)));
  t.SetsaUnits(0, kvstring("[s]"));
  t.SetsaUnits(1, kvstring((std::string("[") + yUnits + "]").c_str()));
  return t;
}

// The line written as a text table (where its curve's name becomes "line_2t_").
void WriteLineTable(const fs::path& file, const char* yUnits) {
  ASSERT_TRUE(LineTable(yUnits).WriteText(kvstring(file.string().c_str()), {}));
}

// Client coordinates of a screen point in the window.
POINT PointIn(HWND window, POINT screen) {
  ScreenToClient(window, &screen);
  return screen;
}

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
    if (HWND splash = GetSplashWindow()) ShowWindow(splash, SW_HIDE);
    velto::test::PlaceFrameForClicks();
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen) << "calculation mode";
    ASSERT_TRUE(m_->GetProject()->IsFixed());
    x_ = m_->GetProject()->GetRoot()->FindChild(kvstring("x"));
    ASSERT_NE(x_, nullptr);
    window_ = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
    ASSERT_NE(window_, nullptr);
    MoveWindow(window_, 0, 0, 600, 460, TRUE);
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 4 s";
    SettleCommands();
    mon_ = monitor::Of(window_);
    ASSERT_NE(mon_, nullptr);
    ASSERT_GT(mon_->GetDiagram()->GetRowCount(), 150);
  }

  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    platform::SetFileDialogHook(nullptr);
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

// The page a monitor's settings sheet shows, and a button of the sheet clicked.
HWND SheetPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
void PressSheet(HWND sheet, int button) { velto::test::PressSheetButton(sheet, button); }

// The monitor's settings opened as a user opens them, with "Pens..." on its menu, and the tab of page `tab`
// clicked (0 the colours, 1 the pens, 2 the font, 3 the scales) before `answer` acts on the sheet.
void OpenSettingsAt(HWND window, int tab, const std::function<void(HWND sheet)>& answer) {
  velto::test::ChooseSheetTab(window, 2304, tab, answer);
}

// Answers the size dialog with the two values (or checks it shows `shown` first).
void AnswerSizeDialog(int first, int second, SIZE* shown) {
  platform::SetModalDialogHook([=](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "CUSTOMWINSIZE");
    if (shown) {
      shown->cx = std::stoi(FieldText(dialog, 100));
      shown->cy = std::stoi(FieldText(dialog, 101));
    }
    velto::test::TypeIntoField(GetDlgItem(dialog, 100), std::to_string(first));
    velto::test::TypeIntoField(GetDlgItem(dialog, 101), std::to_string(second));
    velto::test::PressControl(dialog, 200);
  });
}

// The units of the monitor's first curve typed into their cell of the ranges dialog (the menu's "Ranges
// and units...") and taken with its OK button.
void TypeFirstCurveUnits(HWND window, const char* units) {
  platform::SetModalDialogHook([units](HWND dialog, const char* name) {
    ASSERT_STREQ(name, "MONRANGEANDUNIT");
    HWND list = GetDlgItem(dialog, 100);
    UnitsPopup::SetMenuActive(false);
    velto::test::ClickListCell(list, 1, 2);
    EXPECT_EQ(velto::test::TypedIntoCell(units), nullptr);
    UnitsPopup::SetMenuActive(true);
    EXPECT_EQ(velto::test::ListCellText(list, 1, 2), units);
    velto::test::PressControl(dialog, 150);
  });
  velto::test::ChooseInChild(window, 2301);
  platform::SetModalDialogHook(nullptr);
}

}  // namespace

// The size typed is the picture's own, with the scroll bars shown or hidden; the position typed moves
// the window's corner there and keeps its size; the system menu's close closes it.
TEST_F(MonitorCommands, TheSizeDialogSizesThePictureAndThePositionDialogMovesTheWindow) {
  const SIZE before = PaneSize();
  SIZE shown{};
  AnswerSizeDialog(500, 300, &shown);
  velto::test::ChooseInChild(window_, 2325);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(shown.cx, before.cx);
  EXPECT_EQ(shown.cy, before.cy);
  ASSERT_TRUE(mon_->ScrollBarsShown());
  EXPECT_EQ(PaneSize().cx, 500);
  EXPECT_EQ(PaneSize().cy, 300);
  RECT client{};
  GetClientRect(window_, &client);
  // The scroll bars' band and the monitor bar above the picture.
  EXPECT_EQ(client.right, 500 + 16);
  EXPECT_EQ(client.bottom, 300 + 16 + mon_->BarBand());

  velto::test::ChooseInChild(window_, 2328);  // scroll bars hidden
  ASSERT_FALSE(mon_->ScrollBarsShown());
  AnswerSizeDialog(420, 280, nullptr);
  velto::test::ChooseInChild(window_, 2325);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(PaneSize().cx, 420);
  EXPECT_EQ(PaneSize().cy, 280);

  // Cancelled: nothing changes.
  platform::SetModalDialogHook([](HWND dialog, const char*) { velto::test::PressControl(dialog, 201); });
  velto::test::ChooseInChild(window_, 2325);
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
  velto::test::ChooseFromSystemMenu(window_, 888);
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

  // Close of the system menu asks the window to close once (here the request is counted and
  // refused, so that a second one would reach the window too); then it closes.
  static WNDPROC kindProc = nullptr;
  static int closes = 0;
  static bool refuse = true;
  closes = 0;
  kindProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
      window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CLOSE) {
          ++closes;
          if (refuse) return 0;
        }
        return CallWindowProc(kindProc, w, message, wParam, lParam);
      })));
  ASSERT_NE(kindProc, nullptr);
  velto::test::CloseFromSystemMenu(window_);
  SettleCommands();
  EXPECT_EQ(closes, 1);
  ASSERT_TRUE(IsWindow(window_));
  refuse = false;
  velto::test::CloseFromSystemMenu(window_);
  SettleCommands();
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(IsWindow(window_));
}

// All monitors of the project: the folder and format chosen once in the save dialog (its file name the
// first monitor's title, not editable), each monitor's picture there under its title in that format and
// size; a cancelled first save writes none. A copied picture is the window's size.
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
  velto::test::ChooseInChild(window_, 2326);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::is_empty(folder));

  // The first monitor asks in the save dialog, its file-name field locked on its title: folder and type
  // are chosen there (PNG at the window's own size); the other follows under its title without asking.
  platform::SetFileDialogHook(nullptr);
  std::string suggested;
  int dialogs = 0;
  bool nameLocked = false, sizesOpen = false, onScreen = false;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (!name || std::string(name) != "SAVEPICTURE") return (void)EndDialog(dialog, IDCANCEL);
    ++dialogs;
    auto* files = qobject_cast<QFileDialog*>(platform::internal::WidgetOf(dialog));
    ASSERT_NE(files, nullptr);
    onScreen = files->windowHandle() && files->windowHandle()->isExposed();
    struct Reject {
      QFileDialog* files;
      ~Reject() {
        if (files->isVisible()) files->reject();
      }
    } reject{files};
    HWND panel = velto::test::FileDialogPanel(dialog);
    ASSERT_NE(panel, nullptr);
    auto* nameField = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    suggested = nameField->text().toStdString();
    nameLocked = !nameField->isEnabled();
    sizesOpen = IsWindowEnabled(GetDlgItem(panel, 1003)) != FALSE;
    auto* mode = qobject_cast<QComboBox*>(platform::internal::WidgetOf(GetDlgItem(panel, 1001)));
    auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(mode && types);
    for (auto [box, index] : {std::pair{mode, 0}, std::pair{types, 4}}) {  // the window's size; PNG after WMF
      box->setFocus();
      while (box->currentIndex() != index) {
        const int before = box->currentIndex();
        QTest::keyClick(box, before < index ? Qt::Key_Down : Qt::Key_Up);
        if (box->currentIndex() == before) break;
      }
    }
    files->setDirectory(QString::fromStdString(folder.string()));
    velto::test::PumpMessages();
    auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    velto::test::PumpMessages();
  });
  velto::test::ChooseInChild(window_, 2326);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(dialogs, 1);
  // Answered before the window manager had put it up, the dialog's window was taken down with the
  // manager's frame, and the program's focus stayed on a closed menu.
  EXPECT_TRUE(onScreen) << "the save dialog is on the screen when it is answered";
  EXPECT_TRUE(nameLocked) << "the file name is the title's";
  EXPECT_TRUE(sizesOpen);
  // The first monitor is offered under its title; the other is named by its own.
  HWND first = nullptr, other = nullptr;
  for (HWND w : {window_, second}) (monitor::Of(w)->GetTitle().ToUtf8() == suggested ? first : other) = w;
  ASSERT_TRUE(first && other) << suggested;
  const fs::path firstFile = folder / (suggested + ".png");
  const fs::path otherFile = folder / (monitor::Of(other)->GetTitle().ToUtf8() + ".png");
  ASSERT_TRUE(fs::exists(firstFile));
  ASSERT_TRUE(fs::exists(otherFile));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  // Each picture has the size chosen for the series (the first window's client area), with the curve.
  RECT chosen{};
  GetClientRect(first, &chosen);
  const unsigned curve = Rgb(velto::monitors::CurveColors()[0]);
  for (const fs::path& file : {firstFile, otherFile}) {
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull()) << file;
    EXPECT_EQ(image.width(), chosen.right);
    EXPECT_EQ(image.height(), chosen.bottom);
    int inCurve = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inCurve += (image.pixel(x, y) & 0xFFFFFF) == curve;
    EXPECT_GT(inCurve, 200) << file;
  }

  // Ctrl+Insert and command 2324: the picture on the clipboard.
  QApplication::clipboard()->clear();
  velto::test::ChooseInChild(window_, 2324);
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
  std::vector<int> shown;
  platform::SetModalDialogHook([&](HWND sheet, const char* name) {
    opened.push_back(name);
    shown.push_back(static_cast<int>(SendMessage(sheet, PSM_GETCURRENTPAGEIDX, 0, 0)));
    PressSheet(sheet, PSBTN_CANCEL);
  });
  // Monitor > Pens... asks for no page, and gets the pens.
  velto::test::ChooseInChild(window_, 2304);
  // No item or button of the program asks for a page: the start page a caller may ask for (one the sheet
  // lacks, then the scales') is handed to the monitor.
  for (LPARAM page : {5, 4}) SendMessage(window_, WM_COMMAND, MAKEWPARAM(2304, 0), page);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"SELECTMONITORPEN1", "SELECTMONITORPEN1", "CHOOSE_SCALE"}));
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 3}));

  velto::test::PressKeyIn(window_, Qt::Key_Home);
  const int xBefore = D().XAxis()->divisions;
  std::string shownX, wrappedDown, wrappedUp, baseRefused, typedBase;
  bool stayed = false;
  const std::size_t boxesBefore = boxes_.boxes.size();
  OpenSettingsAt(window_, 3, [&](HWND sheet) {
    HWND dialog = SheetPage(sheet);
    shownX = FieldText(dialog, 103);
    velto::test::TypeIntoField(GetDlgItem(dialog, 103), "1");
    PressUpDown(GetDlgItem(dialog, 107), -1);
    wrappedDown = FieldText(dialog, 103);
    PressUpDown(GetDlgItem(dialog, 107), 1);
    wrappedUp = FieldText(dialog, 103);
    velto::test::TypeIntoField(GetDlgItem(dialog, 103), "4");
    velto::test::TypeIntoField(GetDlgItem(dialog, 102), "5");
    if (IsDlgButtonChecked(dialog, 101) == BST_CHECKED) velto::test::PressControl(dialog, 101);
    // A logarithmic x axis of base 1: refused.
    velto::test::PressControl(dialog, 300);
    // The bases are drop-down lists one may write in: the "1" typed stays "1" beside the entry "10".
    velto::test::TypeIntoField(GetDlgItem(dialog, 400), "1");
    typedBase = FieldText(dialog, 400);
    PressSheet(sheet, PSBTN_OK);
    stayed = IsWindow(sheet) && IsWindowVisible(sheet);
    if (boxes_.boxes.size() > boxesBefore) baseRefused = boxes_.boxes.back().text.ToUtf8();
    velto::test::PressControl(dialog, 200);
    PressSheet(sheet, PSBTN_OK);
  });
  EXPECT_EQ(shownX, std::to_string(xBefore));
  EXPECT_EQ(wrappedDown, "20");
  EXPECT_EQ(wrappedUp, "1");
  EXPECT_EQ(typedBase, "1");
  EXPECT_TRUE(stayed);
  EXPECT_NE(baseRefused.find("base of a logarithmic scale must be above 1"), std::string::npos) << baseRefused << "/" << boxes_.boxes.size() - boxesBefore;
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
  OpenSettingsAt(window_, 3, [&](HWND sheet) {
    HWND dialog = SheetPage(sheet);
    velto::test::PressControl(dialog, 301);
    velto::test::ClickComboEntry(GetDlgItem(dialog, 401), 0);  // "10", the list's first entry
    velto::test::TypeIntoField(GetDlgItem(dialog, 501), "0.01");
    PressSheet(sheet, PSBTN_OK);
  });
  ASSERT_EQ(D().YAxis(0)->logScale, 1);
  EXPECT_DOUBLE_EQ(D().YAxis(0)->logDesc.base, 0.01);
  EXPECT_DOUBLE_EQ(D().YAxis(0)->logDesc.ratio, 10.0);
  EXPECT_EQ(D().XAxis()->logScale, 0);

  // 25 typed into a division field is shown as the last valid count once the field is left; a start of 0
  // is refused with its message and the dialog stays; a base written with "/" is the cube root of 2.
  std::string leftShowing, startRefused;
  bool stayedOnStart = false;
  const std::size_t boxesBeforeStart = boxes_.boxes.size();
  OpenSettingsAt(window_, 3, [&](HWND sheet) {
    HWND dialog = SheetPage(sheet);
    // The text pasted whole (typed key by key, its first digit is already a valid count, which the leaving
    // keeps), then the field left with Tab.
    velto::test::PasteAndTabOut(dialog, 103, "25");
    leftShowing = FieldText(dialog, 103);
    velto::test::TypeIntoField(GetDlgItem(dialog, 501), "0");
    PressSheet(sheet, PSBTN_OK);
    stayedOnStart = IsWindow(sheet) && IsWindowVisible(sheet);
    if (boxes_.boxes.size() > boxesBeforeStart) startRefused = boxes_.boxes.back().text.ToUtf8();
    velto::test::TypeIntoField(GetDlgItem(dialog, 501), "0.01");
    velto::test::ClickComboEntry(GetDlgItem(dialog, 401), 2);  // "2^(1/3)"
    EXPECT_EQ(FieldText(dialog, 401), "2^(1/3)");
    PressSheet(sheet, PSBTN_OK);
  });
  EXPECT_EQ(leftShowing, "4");
  EXPECT_TRUE(stayedOnStart);
  EXPECT_NE(startRefused.find("start of a logarithmic scale must be above zero"), std::string::npos) << startRefused;
  EXPECT_EQ(D().XAxis()->divisions, 4);
  EXPECT_NEAR(D().YAxis(0)->logDesc.ratio, 1.259921, 1e-6);
}

// The settings are one sheet of four pages under text 144 (colours, pens, font, scales): Cancel takes
// nothing of what its pages hold, OK takes all of it at once (a curve's pen width and the divisions here).
TEST_F(MonitorCommands, TheSettingsAreOneSheetWhoseOkTakesEveryPage) {
  kvstring caption;
  LoadResString(caption, 144);
  const double width = mon_->GetPens()[1].widthMm;
  const int xDivisions = D().XAxis()->divisions, yDivisions = D().YAxis(0)->divisions;
  ASSERT_NE(xDivisions, 3);
  ASSERT_NE(yDivisions, 6);
  std::vector<std::string> titles;
  std::vector<int> pagesMade;
  std::vector<std::string> widthShown;
  const auto edit = [&](int ending) {
    platform::SetModalDialogHook([&, ending](HWND sheet, const char*) {
      char title[128] = {};
      GetWindowText(sheet, title, sizeof title);
      titles.push_back(title);
      int made = 0;
      for (int i = 0; i < 4; ++i) {
        SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
        made += SendMessage(sheet, PSM_INDEXTOHWND, static_cast<WPARAM>(i), 0) != 0;
      }
      pagesMade.push_back(made);
      // Each page is the one its place names: the zero-axes box, the pens of the curve and the argument,
      // the faces and the box of a face that scales, the divisions.
      HWND colours = reinterpret_cast<HWND>(SendMessage(sheet, PSM_INDEXTOHWND, 0, 0));
      HWND pens = reinterpret_cast<HWND>(SendMessage(sheet, PSM_INDEXTOHWND, 1, 0));
      HWND font = reinterpret_cast<HWND>(SendMessage(sheet, PSM_INDEXTOHWND, 2, 0));
      HWND scales = reinterpret_cast<HWND>(SendMessage(sheet, PSM_INDEXTOHWND, 3, 0));
      ASSERT_TRUE(colours && pens && font && scales);
      EXPECT_NE(GetDlgItem(colours, 103), nullptr);
      EXPECT_EQ(SendDlgItemMessage(pens, 101, LB_GETCOUNT, 0, 0), 2);
      EXPECT_NE(GetDlgItem(font, 101), nullptr);
      EXPECT_EQ(IsDlgButtonChecked(font, 103), D().settings().useFaceName ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(FieldText(scales, 103), std::to_string(xDivisions));
      velto::test::ClickSheetTab(sheet, 1);
      velto::test::ClickListRow(GetDlgItem(pens, 101), 0);
      PressUpDown(GetDlgItem(pens, 501), 1);
      widthShown.push_back(FieldText(pens, 500));
      velto::test::ClickSheetTab(sheet, 3);
      if (IsDlgButtonChecked(scales, 101) == BST_CHECKED) velto::test::PressControl(scales, 101);
      velto::test::TypeIntoField(GetDlgItem(scales, 103), "3");
      velto::test::TypeIntoField(GetDlgItem(scales, 102), "6");
      PressSheet(sheet, ending);
    });
    velto::test::ChooseInChild(window_, 2304);
    platform::SetModalDialogHook(nullptr);
  };
  edit(PSBTN_CANCEL);
  EXPECT_EQ(mon_->GetPens()[1].widthMm, width);
  EXPECT_EQ(D().XAxis()->divisions, xDivisions);
  EXPECT_EQ(D().YAxis(0)->divisions, yDivisions);
  edit(PSBTN_OK);
  EXPECT_EQ(titles, (std::vector<std::string>{caption.c_str(), caption.c_str()}));
  EXPECT_EQ(pagesMade, (std::vector<int>{4, 4}));
  char typed[8];
  std::snprintf(typed, sizeof typed, "%4.2f", width + 0.25);
  EXPECT_EQ(widthShown, (std::vector<std::string>{typed, typed}));
  EXPECT_DOUBLE_EQ(mon_->GetPens()[1].widthMm, width + 0.25);
  EXPECT_EQ(D().XAxis()->divisions, 3);
  EXPECT_EQ(D().YAxis(0)->divisions, 6);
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
        velto::test::PressControl(progress, IDCANCEL);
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

  velto::test::ChooseInChild(window_, 2328);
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
  velto::test::ChooseInChild(second, 2319);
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

// The font page: unticking "scale with the window" asks the font dialog at once, and cancelling it ticks
// the box again; a fixed size chosen there moves the plot's bottom up by the texts' height, so the grid
// lines lie where the layout puts them with that height.
TEST_F(MonitorCommands, TheFontPageFixesTheTextSizeAndTheGridFollows) {
  bool autoAfterCancel = false, forScalesAfterCancel = true;
  platform::SetFontDialogHook([](CHOOSEFONT*) { return false; });
  // The page sits in a sheet of its own: its boxes are the page's, OK and Cancel the sheet's.
  const auto pageOf = [](HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); };
  OpenSettingsAt(window_, 2, [&](HWND dialog) {
    HWND page = pageOf(dialog);
    velto::test::PressControl(page, 103);
    autoAfterCancel = IsDlgButtonChecked(page, 103) == BST_CHECKED;
    forScalesAfterCancel = IsDlgButtonChecked(page, 104) == BST_CHECKED;
    velto::test::PressSheetButton(dialog, PSBTN_CANCEL);
  });
  EXPECT_TRUE(autoAfterCancel);
  EXPECT_FALSE(forScalesAfterCancel);
  EXPECT_TRUE(D().settings().useFaceName);

  std::vector<std::string> faces;
  LOGFONT wanted{};
  wanted.lfCharSet = static_cast<BYTE>(RUSSIAN_CHARSET);
  EnumFontFamiliesEx(
      nullptr, &wanted,
      [](const LOGFONT* f, const void*, DWORD type, LPARAM data) {
        if (f && !(type & RASTER_FONTTYPE)) reinterpret_cast<std::vector<std::string>*>(data)->push_back(f->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces), 0);
  ASSERT_FALSE(faces.empty());
  const std::string face = faces.front();
  std::string offered;
  platform::SetFontDialogHook([&](CHOOSEFONT* request) {
    offered = request->lpLogFont->lfFaceName;
    std::snprintf(request->lpLogFont->lfFaceName, LF_FACESIZE, "%s", face.c_str());
    request->iPointSize = 280;
    return true;
  });
  OpenSettingsAt(window_, 2, [&](HWND dialog) {
    HWND page = pageOf(dialog);
    velto::test::PressControl(page, 103);
    velto::test::PressControl(page, 104);
    velto::test::PressSheetButton(dialog, PSBTN_OK);
  });
  platform::SetFontDialogHook(nullptr);
  EXPECT_FALSE(offered.empty());
  EXPECT_FALSE(D().settings().useFaceName);
  EXPECT_TRUE(D().settings().fontForScales);
  EXPECT_FLOAT_EQ(D().settings().textHeight, 28.0f);
  EXPECT_EQ(D().settings().faceName, face);
  SettleCommands();

  // 28 points are 28·96/72 pixels: the text height in units of the plot's width, and the label width
  // (five characters) with it.
  RECT pane{};
  GetClientRect(mon_->GetPane(), &pane);
  const int W = pane.right, H = pane.bottom;
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double ch = 28.0 * 96.0 / 72.0 / W, cw = ch * 0.019 / 0.04;
  const double left = (0.07 + 5 * cw + 0.01) * u, bottom = (0.12 + ch) * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const double oldBottom = 0.16 * u;
  const int n = D().YAxis(0)->divisions;
  ASSERT_GE(n, 2);
  const unsigned grid = Rgb(velto::plots::GetGridColor());
  int onLines = 0, samples = 0, onOld = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto p = velto::test::ShownPixels(mon_->GetPane());
    ASSERT_EQ(static_cast<int>(p.size()), H);
    onLines = samples = onOld = 0;
    for (int k = 1; k < n; ++k)
      for (double f : {0.125, 0.375, 0.625, 0.875}) {
        ++samples;
        onLines += ColourNear(p, W, H, left + f * (right - left), bottom + k * (top - bottom) / n, grid);
        if (k == 1) onOld += ColourNear(p, W, H, left + f * (right - left), oldBottom + (top - oldBottom) / n, grid);
      }
    if (onLines >= samples - 3) break;
    SettleCommands();
  }
  EXPECT_GE(onLines, samples - 3);
  EXPECT_LE(onOld, 1);
}

// A text table read into the plot: a file of another kind is refused with its message and the file
// dialog asks again; the line y = 2t is drawn where the plot maps it; a table whose argument is a length
// is refused (5357). With tables over the plot the menu's table viewer becomes the choice of a table,
// whose lines name each table's curves.
TEST_F(MonitorCommands, ATableReadIntoThePlotIsDrawnAndOfferedInTheChoice) {
  Table two(2, 0, false), four(4, 0, false);
  for (int c = 0; c < 4; ++c) four.SetName(c, kvstring(("c" + std::to_string(c)).c_str()));
  // Names are set from the first column on.
  two.SetName(0, kvstring("t"));
  two.SetName(1, kvstring("a"));
  EXPECT_EQ(velto::monitors::TableChoiceLine(two), "a");
  EXPECT_EQ(velto::monitors::TableChoiceLine(four), "c1 ... c3");

  WriteLineTable(dir_ / "line.tbl", "m");
  WriteLineTable(dir_ / "length.tbl", "m");
  {
    // The same line against a length.
    Table t;
    saFFile in(kvstring((dir_ / "length.tbl").string().c_str()), "r");
    ASSERT_TRUE(t.Read(&in));
    t.SetsaUnits(0, kvstring("[m]"));
    ASSERT_TRUE(t.WriteText(kvstring((dir_ / "length.tbl").string().c_str()), {}));
  }
  std::ofstream(dir_ / "notes.txt") << "text\n";
  std::vector<std::string> asked;
  const auto answer = [&](std::vector<std::string> names) {
    platform::SetFileDialogHook([&asked, names](const platform::FileDialogRequest& r) {
      asked.push_back(r.defaultExtension + "|" + (r.filters.empty() ? std::string() : r.filters[0].second));
      platform::FileDialogAnswer a;
      a.chosen = asked.size() <= names.size();
      if (a.chosen) a.name = names[asked.size() - 1];
      return a;
    });
  };
  const std::size_t boxesBefore = boxes_.boxes.size();
  answer({(dir_ / "notes.txt").string(), (dir_ / "line.tbl").string()});
  velto::test::ChooseInChild(window_, 2333);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "tbl|*.tbl");
  ASSERT_EQ(boxes_.boxes.size(), boxesBefore + 1);
  EXPECT_NE(boxes_.boxes.back().text.ToUtf8().find("*.tbl"), std::string::npos) << boxes_.boxes.back().text.ToUtf8();
  ASSERT_EQ(D().Tables().size(), 2u);
  EXPECT_EQ(D().GetColumnName(2).ToUtf8(), "line_2t_");
  for (int r = 0; r < D().N_st(2); r += 7) EXPECT_DOUBLE_EQ(D().Value(2, r), 2 * D().X(2, r)) << r;

  // The line where the plot maps it, in its pen's colour.
  SettleCommands();
  RECT pane{};
  GetClientRect(mon_->GetPane(), &pane);
  const unsigned pen = Rgb(D().GetPen(2).colour);
  int onLine = 0;
  for (int attempt = 0; attempt < 20 && onLine < 5; ++attempt) {
    const auto p = velto::test::ShownPixels(mon_->GetPane());
    onLine = 0;
    for (double t : {0.5, 1.25, 2.0, 2.75, 3.5}) {
      double lx = 0, ly = 0;
      D().MapPoint(1, t, 2 * t, &lx, &ly);
      onLine += ColourNear(p, pane.right, pane.bottom, lx, ly, pen);
    }
    if (onLine < 5) SettleCommands();
  }
  EXPECT_EQ(onLine, 5);

  asked.clear();
  answer({(dir_ / "length.tbl").string()});
  velto::test::ChooseInChild(window_, 2333);
  platform::SetFileDialogHook(nullptr);
  EXPECT_EQ(D().Tables().size(), 2u);
  ASSERT_EQ(boxes_.boxes.size(), boxesBefore + 2);
  kvstring composed;
  InfoDesk::Compose(composed, 5300, 57);
  const std::string refusal = composed.ToUtf8().substr(composed.ToUtf8().find(':') + 1);
  EXPECT_NE(boxes_.boxes.back().text.ToUtf8().find(refusal), std::string::npos) << boxes_.boxes.back().text.ToUtf8();

  // The menu item 2321 serves the choice now.
  HMENU popup = CreatePopupMenu();
  for (UINT id : {2321u, 2319u}) AppendMenu(popup, MF_STRING, id, "item");
  SendMessage(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  EXPECT_EQ(GetMenuItemID(popup, 0), 2327u);
  std::vector<std::string> lines;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "TABLEARRAY");
    const int count = static_cast<int>(SendDlgItemMessage(dialog, 100, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[256] = {};
      SendDlgItemMessage(dialog, 100, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      lines.push_back(text);
    }
    velto::test::ClickListRow(GetDlgItem(dialog, 100), 1);
    velto::test::PressControl(dialog, IDOK);
  });
  velto::test::ChooseInChild(window_, 2327);
  platform::SetModalDialogHook(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "line_2t_");
  DestroyMenu(popup);
}

// A table read into the plot after a run, then the dynamics run again in the same research: the sensor's
// curve goes on from where it ended, one record per output step in its own units, and the table's line keeps
// its rows as read (the plot's own columns became the list's tables when the table came in).
TEST_F(MonitorCommands, ARunAfterATableWasReadIntoThePlotGoesOnDrawingTheSensor) {
  WriteLineTable(dir_ / "line.tbl", "m");
  {
    // The table's file typed in the open dialog.
    bool typed = false;
    const auto watch = velto::test::TypeInNextFileDialog((dir_ / "line.tbl").string(), &typed);
    velto::test::ChooseInChild(window_, 2333);
    ASSERT_TRUE(typed) << "the open dialog took the typed name";
  }
  ASSERT_EQ(D().Tables().size(), 2u);
  const int before = D().N_st(1), lineRows = D().N_st(2);
  const double endedAt = D().X(1, before - 1);
  EXPECT_NEAR(endedAt, 4.0, 1e-9);
  const std::size_t boxesBefore = boxes_.boxes.size();

  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen) << "dynamics: 4 s more";
  ASSERT_TRUE(velto::test::WaitFor([] { return velto::kernel_link::GetModelTime() >= 8.0 - 1e-9; }));
  SettleCommands();
  EXPECT_EQ(boxes_.boxes.size(), boxesBefore) << (boxes_.boxes.empty() ? std::string() : boxes_.boxes.back().text.ToUtf8());
  ASSERT_EQ(D().Tables().size(), 2u);
  EXPECT_EQ(D().N_st(2), lineRows) << "the table's line takes no records";
  // As many records for the 4 s more as for the first 4 s (the first run's start has one of its own).
  const int after = D().N_st(1);
  EXPECT_NEAR(after - before, before, 2) << before;
  EXPECT_NEAR(D().X(1, after - 1), 8.0, 1e-9);
  for (int r = before; r < after; ++r) {
    ASSERT_GT(D().X(1, r), D().X(1, r - 1)) << r;
    // The bob stays on its circle of 1 m about the pivot: |x| never exceeds the rod.
    ASSERT_LE(std::fabs(D().Value(1, r)), 1.0 + 1e-9) << r;
  }

  // The sensor's curve switched to millimetres in the ranges dialog: its values become a thousand times
  // what they were, and the table's line keeps its metres.
  const double lastX = D().Value(1, after - 1), lineLast = D().Value(2, lineRows - 1);
  TypeFirstCurveUnits(window_, "[mm]");
  EXPECT_EQ(boxes_.boxes.size(), boxesBefore) << (boxes_.boxes.empty() ? std::string() : boxes_.boxes.back().text.ToUtf8());
  EXPECT_NEAR(D().Value(1, after - 1), 1000 * lastX, 1e-9);
  EXPECT_DOUBLE_EQ(D().Value(2, lineRows - 1), lineLast);
}

// A project closed while another one is the current project takes its monitors with it: none stays behind
// holding the closed project's manager and sensors, and the current project's monitor stays.
TEST_F(MonitorCommands, AProjectClosedBehindAnotherTakesItsMonitorsWithIt) {
  m_->EndResearch(false);
  SettleCommands();
  fs::copy_file(dir_ / "pendulum.vlr", dir_ / "other.vlr");
  manager* other = CreateProjectManager();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->Open(kvstring((dir_ / "other.vlr").string()), true, false));
  ASSERT_EQ(GetCurrentManager(), other);
  mvkPassport* otherX = other->GetProject()->GetRoot()->FindChild(kvstring("x"));
  ASSERT_NE(otherX, nullptr);
  HWND kept = velto::monitors::CreateMonitorFromObjects({otherX}, kvstring());
  ASSERT_NE(kept, nullptr);
  SettleCommands();
  ASSERT_TRUE(monitor::Of(window_));
  ASSERT_EQ(monitor::Of(window_)->GetManager(), m_);

  ASSERT_TRUE(m_->Close(false));
  SettleCommands();
  EXPECT_FALSE(IsWindow(window_) && monitor::Of(window_)) << "the closed project's monitor closed with it";
  ASSERT_TRUE(IsWindow(kept) && monitor::Of(kept)) << "the current project's monitor stays";
  EXPECT_EQ(monitor::Of(kept)->GetManager(), other);
  EXPECT_EQ(GetCurrentManager(), other);
  DestroyProjectManager(m_);
  m_ = other;
  window_ = nullptr;
  mon_ = nullptr;
}

// A window whose handler fails on a run's broadcast (a program error) stops the run with the desk's message:
// the run thread that sent the broadcast gets it back as any other, and the program goes on.
TEST_F(MonitorCommands, AWindowFailingOnARunsBroadcastStopsTheRunAndNotTheProgram) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == velto::broadcast::kNewState) ReportError(kvstring("the probe fails"));
    return DefWindowProc(h, message, wParam, lParam);
  };
  wc.lpszClassName = "FailingBroadcastProbe";
  RegisterClassEx(&wc);
  HWND probe = CreateWindowEx(0, "FailingBroadcastProbe", "", WS_POPUP, 0, 0, 1, 1, frame_, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  kvShell->AddOwnWindow(probe, kvstring("probe"));
  if (GetInfoDesk()) GetInfoDesk()->FlushLines();
  SetRunFailed(false);
  IsStopRequested(true);
  const std::size_t boxesBefore = boxes_.boxes.size();
  std::atomic<bool> done{false}, returned{false};
  std::thread run([&] {
    try {
      velto::model::SendAll(velto::broadcast::kNewState, 0, 0);
      returned = true;
    } catch (...) {
    }
    done = true;
  });
  while (!done) velto::test::PumpMessages();
  run.join();
  DestroyWindow(probe);
  EXPECT_TRUE(returned) << "the failure stayed on the interface thread";
  EXPECT_TRUE(IsRunFailed());
  EXPECT_TRUE(IsStopRequested(true));
  SetRunFailed(false);
  // The program error in its box, then the run's end on the desk.
  ASSERT_GT(boxes_.boxes.size(), boxesBefore);
  EXPECT_NE(boxes_.boxes[boxesBefore].text.ToUtf8().find("the probe fails"), std::string::npos);
  bool told = false;
  for (const kvstring& line : GetInfoDesk()->FlushLines()) told = told || line.ToUtf8().find("E5284") != std::string::npos;
  EXPECT_TRUE(told);
}

// Curve picking: the curve of a monitor made from a table (creator of tables: titled with its curve) goes
// to the monitor clicked next, values and all; a click with Ctrl held takes it to the monitor where the
// button is let go (an empty monitor made for its caller, titled with its text and its number); Escape
// ends a picking.
TEST_F(MonitorCommands, APickedCurveReachesTheMonitorClickedWithItsValues) {
  const Table line = LineTable("m");
  HWND source = velto::monitors::CreateMonitorForTable(line, false);
  ASSERT_NE(source, nullptr);
  MoveWindow(source, 610, 0, 500, 400, TRUE);
  EXPECT_EQ(monitor::Of(source)->GetTitle().ToUtf8(), "line(2t)");
  velto::plots::TableDiagram& s = *monitor::Of(source)->GetDiagram();
  ASSERT_EQ(s.GetNColumns(), 2);
  ASSERT_EQ(s.N_st(1), 41);
  SettleCommands();

  // A curve of 41 points on y = 2t at t = 0, 0.1, ... 4.
  const auto holdsLine = [](velto::plots::TableDiagram& d) {
    for (int i = 1; i < d.GetNColumns(); ++i) {
      bool on = d.N_st(i) == 41;
      for (int r = 0; on && r < d.N_st(i); ++r)
        on = std::fabs(d.Value(i, r) - 2 * d.X(i, r)) < 1e-12 && std::fabs(d.X(i, r) - 0.1 * r) < 1e-12;
      if (on) return true;
    }
    return false;
  };
  velto::test::ChooseInChild(source, 2334);
  EXPECT_EQ(velto::monitors::CurvePickingValue(), 2334);
  velto::test::ClickIn(mon_->GetPane(), POINT{40, 40});
  EXPECT_FALSE(velto::monitors::CurvePickingActive());
  EXPECT_TRUE(holdsLine(D()));
  EXPECT_EQ(D().GetNColumns(), 3);

  const int number = monitor::Number() + 1;
  HWND empty = velto::monitors::CreateMonitorWindow(kvstring("Spectrum"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(monitor::Of(empty)->GetTitle().ToUtf8(), "Spectrum " + std::to_string(number));
  MoveWindow(empty, 300, 420, 400, 300, TRUE);
  SettleCommands();
  HWND pane = monitor::Of(source)->GetPane();
  // Ctrl held on the display's keyboard while the button is (the picking asks the keyboard whether it
  // still is).
  if (std::system("xdotool version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool to hold Ctrl";
  ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
  struct CtrlUp {
    ~CtrlUp() { (void)std::system("xdotool keyup ctrl"); }
  } ctrlUp;
  velto::test::MouseIn(pane, velto::test::ShownPointIn(pane), velto::test::MouseStep::kPress, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(velto::monitors::CurvePickingValue(), -2334);
  // Let go over the other monitor's picture where no other window lies (the press brought the source to
  // the top).
  HWND emptyPane = monitor::Of(empty)->GetPane();
  RECT picture{};
  GetWindowRect(emptyPane, &picture);
  const auto clear = [&](int x, int y) {
    for (HWND c = GetWindow(GetParent(empty), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      if (c != empty && IsWindowVisible(c) && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return false;
    }
    return true;
  };
  POINT inside{-1, -1};
  for (int y = picture.top + 5; y < picture.bottom && inside.x < 0; y += 10)
    for (int x = picture.left + 5; x < picture.right && inside.x < 0; x += 10)
      if (clear(x, y)) inside = POINT{x, y};
  ASSERT_GE(inside.x, 0) << "the other monitor is seen beside the others";
  velto::test::MouseIn(pane, PointIn(pane, inside), velto::test::MouseStep::kRelease, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(velto::monitors::CurvePickingActive());
  ASSERT_TRUE(monitor::Of(empty)->GetDiagram());
  EXPECT_TRUE(holdsLine(*monitor::Of(empty)->GetDiagram()));

  velto::test::ChooseInChild(source, 2335);
  EXPECT_TRUE(velto::monitors::CurvePickingActive());
  velto::test::PressKeyIn(source, Qt::Key_Escape);
  EXPECT_FALSE(velto::monitors::CurvePickingActive());
}

// A curve dragged with the mouse on the display: pressed with Ctrl held on the picture of one monitor,
// moved over another monitor and let go there, it arrives in that monitor with its values and is drawn in
// its picture, and the source keeps its own; the drag holds while Ctrl and the button are held on the way.
TEST_F(MonitorCommands, ACurveDraggedWithTheMouseArrivesInTheMonitorWhereItIsLetGo) {
  if (std::system("xdotool version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  HWND source = velto::monitors::CreateMonitorForTable(LineTable("m"), false);
  ASSERT_NE(source, nullptr);
  MoveWindow(source, 610, 0, 500, 400, TRUE);
  HWND target = velto::monitors::CreateMonitorWindow(kvstring("Target"));
  ASSERT_NE(target, nullptr);
  MoveWindow(target, 60, 420, 460, 320, TRUE);
  SettleCommands();
  velto::plots::TableDiagram* arrived = monitor::Of(target)->GetDiagram();
  ASSERT_NE(arrived, nullptr);
  const int before = arrived->GetNColumns();
  const auto until = [](const std::function<bool()>& done, int ms) {
    QElapsedTimer wait;
    wait.start();
    while (!done() && wait.elapsed() < ms) velto::test::PumpMessages();
    return done();
  };
  const auto centre = [](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const auto xdo = [](const std::string& args) { return std::system(("xdotool " + args).c_str()); };
  // The pointer moved there by the display's own mouse, and the program through with what it heard of it
  // before the hand goes on.
  const auto pointerTo = [&](int x, int y) {
    if (xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)) != 0) return false;
    const bool there = until([x, y] { return QCursor::pos() == QPoint(x, y); }, 10000);
    velto::test::Settle();
    return there;
  };
  const POINT from = centre(monitor::Of(source)->GetPane());
  const POINT to = centre(monitor::Of(target)->GetPane());
  ASSERT_TRUE(pointerTo(from.x, from.y));
  ASSERT_EQ(xdo("keydown ctrl mousedown 1"), 0);
  const bool picked = until([] { return velto::monitors::CurvePickingValue() == -2334; }, 10000);
  // The pointer travels to the other monitor in steps, as a hand moves it.
  for (int k = 1; picked && k <= 8; ++k) {
    const int x = from.x + (to.x - from.x) * k / 8, y = from.y + (to.y - from.y) * k / 8;
    EXPECT_TRUE(pointerTo(x, y)) << "step " << k;
    EXPECT_TRUE(velto::monitors::CurvePickingActive()) << "Ctrl and the button are held at step " << k;
  }
  ASSERT_EQ(xdo("mouseup 1 keyup ctrl"), 0);
  ASSERT_TRUE(picked) << "the press with Ctrl began the drag";
  ASSERT_TRUE(until([&] { return !velto::monitors::CurvePickingActive() && arrived->GetNColumns() > before; }, 10000));
  ASSERT_EQ(arrived->GetNColumns(), before + 1);
  const int c = before;
  ASSERT_EQ(arrived->N_st(c), 41);
  for (int r = 0; r < 41; ++r) EXPECT_NEAR(arrived->Value(c, r), 2 * arrived->X(c, r), 1e-12) << r;
  // The line drawn in the target's picture where its plot maps it, in the curve's pen.
  HWND targetPane = monitor::Of(target)->GetPane();
  RECT pane{};
  GetClientRect(targetPane, &pane);
  const unsigned pen = Rgb(arrived->GetPen(c).colour);
  int onLine = 0;
  for (int attempt = 0; attempt < 20 && onLine < 5; ++attempt) {
    SettleCommands();
    const auto p = velto::test::ShownPixels(targetPane);
    onLine = 0;
    for (double t : {0.5, 1.25, 2.0, 2.75, 3.5}) {
      double lx = 0, ly = 0;
      arrived->MapPoint(c - 1, t, 2 * t, &lx, &ly);
      onLine += ColourNear(p, pane.right, pane.bottom, lx, ly, pen);
    }
  }
  EXPECT_EQ(onLine, 5);
  EXPECT_EQ(monitor::Of(source)->GetDiagram()->GetNColumns(), 2) << "a copy: the source keeps its curve";
  EXPECT_FALSE(velto::monitors::CurvePickingActive());
}

// Moving curves: the active curve moved (2336) leaves its source, which closes once its last curve went;
// all curves moved (2337) close their source. A picking begun by a click with Ctrl held ends at the next
// cursor update once Ctrl and the button are up; one begun from the menu goes on.
TEST_F(MonitorCommands, MovedCurvesLeaveTheirSourceAndAClickPickingEndsWithItsKey) {
  const auto twoLines = [] {
    Table t(3, 0, false);
    for (int k = 0; k <= 40; ++k) {
      const double row[3] = {0.1 * k, 0.2 * k, 0.3 * k};
      t.AddRow(row);
    }
    t.SetName(0, kvstring("t"));
    t.SetName(1, kvstring("a"));
    t.SetName(2, kvstring("b"));
    t.SetsaUnits(0, saUnits(kvstring("s")));
    for (int c : {1, 2}) t.SetsaUnits(c, saUnits(kvstring("m")));
    return t;
  };
  const auto pickInto = [&](HWND source, int command) {
    // Moving curves has no item of its own on the menu: the command as its callers give it.
    SendMessage(source, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    EXPECT_EQ(velto::monitors::CurvePickingValue(), command);
    velto::test::ClickIn(mon_->GetPane(), velto::test::ShownPointIn(mon_->GetPane()));
    EXPECT_FALSE(velto::monitors::CurvePickingActive());
  };
  const int own = D().GetNColumns();
  HWND source = velto::monitors::CreateMonitorForTable(twoLines(), false);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(monitor::Of(source)->GetDiagram()->GetNColumns(), 3);
  pickInto(source, 2336);
  EXPECT_EQ(D().GetNColumns(), own + 1);
  ASSERT_TRUE(IsWindow(source));
  velto::plots::TableDiagram& left = *monitor::Of(source)->GetDiagram();
  ASSERT_EQ(left.GetNColumns(), 2);
  EXPECT_DOUBLE_EQ(left.Value(1, 40), 12.0) << "the curve not moved stays";
  EXPECT_DOUBLE_EQ(D().Value(own, 40), 8.0) << "the moved curve arrives";
  pickInto(source, 2336);
  EXPECT_FALSE(IsWindow(source)) << "its last curve went";
  EXPECT_EQ(D().GetNColumns(), own + 2);

  source = velto::monitors::CreateMonitorForTable(twoLines(), false);
  pickInto(source, 2337);
  EXPECT_FALSE(IsWindow(source));
  EXPECT_EQ(D().GetNColumns(), own + 4);

  source = velto::monitors::CreateMonitorForTable(twoLines(), false);
  HWND pane = monitor::Of(source)->GetPane();
  int nudge = 0;
  const auto overPicture = [&] {
    POINT at = velto::test::ShownPointIn(pane);
    at.x += ++nudge % 2;
    velto::test::MouseIn(pane, at, velto::test::MouseStep::kMove);
  };
  velto::test::ChooseInChild(source, 2334);
  overPicture();
  EXPECT_EQ(velto::monitors::CurvePickingValue(), 2334) << "begun from the menu";
  velto::monitors::EndCurvePicking();
  // A press whose release the program never hears (let go outside it): no input path gives the press
  // alone, so the message is sent.
  SendMessage(pane, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(30, 30));
  ASSERT_EQ(velto::monitors::CurvePickingValue(), -2334);
  overPicture();
  EXPECT_FALSE(velto::monitors::CurvePickingActive()) << "Ctrl and the button are up";
}

// The journal viewer's range: the monitor keeps the records asked for, and with the rebuild flag reads
// the journal again. The plotting commands' monitor is made from the sensor dialog on their own request.
TEST_F(MonitorCommands, AJournalRangeKeepsItsRecordsAndThePlottingDialogMakesAMonitor) {
  const int rows = D().GetRowCount();
  ASSERT_GT(rows, 100);
  const double t10 = *D()(0, 10), t59 = *D()(0, 59);
  kvShell->SendAll(6047, 0, MAKELPARAM(10, 59));
  ASSERT_EQ(D().GetRowCount(), 50);
  EXPECT_EQ(*D()(0, 0), t10);
  EXPECT_EQ(*D()(0, 49), t59);
  kvShell->SendAll(6047, 1, 0);
  EXPECT_EQ(D().GetRowCount(), rows);

  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "MonitorDialog");
    const int count = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[256] = {};
      SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      if (std::string(text) == "z") velto::test::ClickListRow(GetDlgItem(dialog, 103), static_cast<int>(i));
    }
    velto::test::PressControl(dialog, 108);
    velto::test::PressControl(dialog, IDOK);
  });
  HWND plotted = velto::monitors::NewMonitorDialog(frame_);
  platform::SetModalDialogHook(nullptr);
  ASSERT_NE(plotted, nullptr);
  EXPECT_EQ(velto::monitors::SecondMonitorRequest().names, std::vector<kvstring>{kvstring("z")});
  velto::plots::TableDiagram& d = *monitor::Of(plotted)->GetDiagram();
  ASSERT_EQ(d.GetNColumns(), 2);
  EXPECT_EQ(d.GetColumnName(1).ToUtf8(), "z");
  // Read from the journal: the pendulum of length 1 m beside the x of the first monitor.
  ASSERT_EQ(d.GetRowCount(), rows);
  for (int r = 0; r < rows; r += 10) EXPECT_NEAR(*d(1, r) * *d(1, r) + *D()(1, r) * *D()(1, r), 1.0, 1e-5) << r;
}

// The monitor bar: the picture starts below it (and at the top once command 2329 hides it); its zoom
// buttons set the zoom mode and show it, the zoom commands change the pressed button, its tool tips
// follow the zoom kind, and its curve button shows the current curve in a new monitor.
TEST_F(MonitorCommands, TheMonitorBarSitsAboveThePictureAndDrivesTheZoom) {
  MonitorBar* bar = mon_->GetBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetToolbar(), nullptr);
  RECT tb{}, pane{}, client{};
  GetWindowRect(bar->GetToolbar(), &tb);
  const int band = (tb.bottom - tb.top) + 2;
  ASSERT_GT(band, 20);
  const auto paneTop = [&] {
    GetWindowRect(mon_->GetPane(), &pane);
    POINT p{pane.left, pane.top};
    ScreenToClient(window_, &p);
    return p.y;
  };
  EXPECT_EQ(paneTop(), band);
  GetClientRect(window_, &client);
  GetClientRect(mon_->GetPane(), &pane);
  EXPECT_EQ(pane.bottom, client.bottom - band - 16);
  SettleCommands();
  // Below the bar the picture's top margin in the background colour; in the bar the bar's face.
  const unsigned back = Rgb(velto::monitors::MonitorBackgroundColour());
  auto shown = velto::test::ShownPixels(window_);
  ASSERT_GT(static_cast<int>(shown.size()), band + 4);
  EXPECT_EQ(shown[static_cast<std::size_t>(band + 2)][static_cast<std::size_t>(client.right / 2)] & 0xFFFFFF, back);
  // In the bar its buttons' pictures.
  int drawn = 0;
  for (int x = 0; x < std::min<int>(client.right, 400); ++x) drawn += (shown[static_cast<std::size_t>(band / 2)][static_cast<std::size_t>(x)] & 0xFFFFFF) != back;
  EXPECT_GT(drawn, 20);

  velto::test::ChooseInChild(window_, 2329);
  EXPECT_EQ(paneTop(), 0);
  EXPECT_FALSE(IsWindowVisible(bar->GetWindow()));
  velto::test::ChooseInChild(window_, 2329);
  EXPECT_EQ(paneTop(), band);

  HWND t = bar->GetToolbar();
  const auto checked = [&](int id) { return SendMessage(t, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) != 0; };
  velto::test::ClickBarButton(bar->GetToolbar(), 208);
  EXPECT_EQ(mon_->GetZoomMode(), 1);
  EXPECT_TRUE(checked(208));
  velto::test::ChooseInChild(window_, 2402);
  EXPECT_EQ(mon_->GetZoomMode(), 2);
  EXPECT_TRUE(checked(209));
  EXPECT_FALSE(checked(208));
  velto::test::ChooseInChild(window_, 2503);
  EXPECT_EQ(mon_->GetZoomMode(), 1);
  EXPECT_TRUE(checked(208));
  EXPECT_FALSE(checked(209));
  NMTTDISPINFO tip{};
  tip.hdr.hwndFrom = t;
  tip.hdr.idFrom = 208;
  tip.hdr.code = TTN_NEEDTEXT;
  SendMessage(bar->GetWindow(), WM_NOTIFY, 208, reinterpret_cast<LPARAM>(&tip));
  EXPECT_STREQ(tip.lpszText, "Zoom in along y");
  velto::test::ClickBarButton(bar->GetToolbar(), 208);
  EXPECT_EQ(mon_->GetZoomMode(), 0);
  EXPECT_FALSE(checked(208));
  // One curve: no scales to share.
  EXPECT_EQ(SendMessage(t, TB_GETSTATE, 211, 0) & TBSTATE_ENABLED, 0);

  // The curve button serves a plot of several scales: a monitor of x and z, whose current curve goes
  // into a new monitor.
  mvkPassport* z = m_->GetProject()->GetRoot()->FindChild(kvstring("z"));
  ASSERT_NE(z, nullptr);
  HWND both = velto::monitors::CreateMonitorFromObjects({x_, z}, kvstring());
  ASSERT_NE(both, nullptr);
  MoveWindow(both, 0, 0, 700, 460, TRUE);  // wide enough for every button of its bar
  SettleCommands();
  monitor* two = monitor::Of(both);
  velto::plots::TableDiagram& b = *two->GetDiagram();
  ASSERT_GT(b.GetNColumns(), 2);
  ASSERT_TRUE(b.SeparateYAxes());
  const int current = b.settings().currentColumn + 1;
  const int live = monitor::LiveCount();
  velto::test::ClickCaption(both);
  velto::test::ClickBarButton(two->GetBar()->GetToolbar(), 213);
  ASSERT_EQ(monitor::LiveCount(), live + 1);
  HWND copy = monitor::CurrentWindow();
  ASSERT_NE(copy, both);
  velto::plots::TableDiagram& c = *monitor::Of(copy)->GetDiagram();
  ASSERT_EQ(c.N_st(1), b.GetRowCount());
  for (int r = 0; r < b.GetRowCount(); r += 9) {
    EXPECT_EQ(c.X(1, r), *b(0, r)) << r;
    EXPECT_EQ(c.Value(1, r), *b(current, r)) << r;
  }
}

namespace {

// What a zoom button's drop-down menu showed while it was open: its top-left corner on the screen, its
// items' texts and, for each item, how many of the opaque pixels of its strip cell its picture holds (of
// `opaque`); the item at `choose` is clicked.
struct DropDownSeen {
  QPoint corner{-1, -1};
  std::vector<std::string> texts;
  std::vector<int> matches;
  int opaque = 0;
};

// The opaque pixels of the strip cell drawn into the item's picture at the place menu pictures take (one
// pixel in, centred in height), counted where the picture has them.
int CellPixelsIn(const QImage& item, const QImage& strip, int cell, int* opaque) {
  const int top = (item.height() - 24) / 2;
  int hits = 0;
  *opaque = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const QRgb c = strip.pixel(24 * cell + x, y) & 0xFFFFFF;
      if (c == 0xC0C0C0) continue;
      ++*opaque;
      if (1 + x < item.width() && top + y >= 0 && top + y < item.height()) hits += (item.pixel(1 + x, top + y) & 0xFFFFFF) == c;
    }
  return hits;
}

DropDownSeen PressZoomArrow(HWND toolbar, int button, int firstCell, int choose) {
  DropDownSeen seen;
  const QImage strip(QString::fromStdString((velto::test::SourceDir() / "resources" / "bitmaps" / "1000.png").string()));
  auto* poll = new QTimer;
  int ticks = 0;
  QObject::connect(poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      if (++ticks > 200) poll->stop();
      return;
    }
    poll->stop();
    seen.corner = menu->geometry().topLeft();
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
      auto* wa = qobject_cast<QWidgetAction*>(actions[i]);
      QWidget* item = wa ? wa->defaultWidget() : nullptr;
      if (!item) continue;
      seen.texts.push_back(actions[i]->text().toStdString());
      const QImage picture = item->grab().toImage();
      seen.matches.push_back(CellPixelsIn(picture, strip, firstCell + i, &seen.opaque));
    }
    auto* wa = choose >= 0 && choose < actions.size() ? qobject_cast<QWidgetAction*>(actions[choose]) : nullptr;
    if (wa && wa->defaultWidget()) QTest::mouseClick(wa->defaultWidget(), Qt::LeftButton);
    else menu->close();
  });
  poll->start(20);
  EXPECT_TRUE(PressDropDownArrow(toolbar, button));
  delete poll;
  return seen;
}

}  // namespace

// The arrows of the zoom buttons open their menus below the button's left edge, each item with the
// picture the button takes for its kind; the kind chosen there sets the zoom mode and the button's
// picture. Over the plot the cursor is that of the zoom mode, over the axes their own; a curve picking
// shows its cursor until Escape ends it.
TEST_F(MonitorCommands, TheZoomArrowsOpenTheirMenusAndTheCursorsFollowTheMode) {
  MonitorBar* bar = mon_->GetBar();
  ASSERT_TRUE(bar && bar->GetToolbar());
  HWND t = bar->GetToolbar();
  SettleCommands();
  for (const auto& [button, firstCell, chosenKind, mode] : {std::tuple{208, 8, 10, 1}, std::tuple{209, 11, 12, 2}}) {
    RECT r{}, client{};
    SendMessage(t, TB_GETRECT, static_cast<WPARAM>(button), reinterpret_cast<LPARAM>(&r));
    GetClientRect(t, &client);
    POINT below{r.left, client.bottom};
    ClientToScreen(t, &below);
    const DropDownSeen seen = PressZoomArrow(t, button, firstCell, chosenKind - firstCell);
    SettleCommands();
    EXPECT_NEAR(seen.corner.x(), below.x, 1) << button;
    EXPECT_NEAR(seen.corner.y(), below.y, 1) << button;
    ASSERT_EQ(seen.matches.size(), 3u) << button;
    ASSERT_GT(seen.opaque, 40);
    for (int m : seen.matches) EXPECT_GE(m, seen.opaque * 9 / 10) << button;
    EXPECT_EQ(mon_->GetZoomMode(), mode) << button;
    EXPECT_EQ(button == 208 ? mon_->GetZoomInKind() : mon_->GetZoomOutKind(), chosenKind);
    TBBUTTON shown{};
    SendMessage(t, TB_GETBUTTON, static_cast<WPARAM>(SendMessage(t, TB_COMMANDTOINDEX, static_cast<WPARAM>(button), 0)),
                reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(shown.iBitmap, chosenKind);
  }

  // The cursor at points the plot layout of one curve gives: inside the plot, left of it over the y
  // axis, below it over the x axis.
  HWND pane = mon_->GetPane();
  RECT client{};
  GetClientRect(pane, &client);
  const int W = client.right, H = client.bottom;
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  // Each time a pixel to one side or the other: the pointer moves, and the cursor is set anew.
  int nudge = 0;
  const auto cursorAt = [&](double lx, double ly) {
    const int x = static_cast<int>(lx * W + 0.5) + ++nudge % 2, y = static_cast<int>(H - ly * W + 0.5);
    velto::test::MouseIn(pane, POINT{x, y}, velto::test::MouseStep::kMove);
    const QCursor* shown = QApplication::overrideCursor();
    return shown ? shown->shape() : Qt::ArrowCursor;
  };
  const double midX = (left + right) / 2, midY = (bottom + top) / 2;
  EXPECT_EQ(cursorAt(midX, midY), Qt::SizeBDiagCursor);  // zoom out, the mode the last menu chose
  velto::test::ChooseInChild(window_, 2501);
  EXPECT_EQ(mon_->GetZoomMode(), 1);
  EXPECT_EQ(cursorAt(midX, midY), Qt::SizeFDiagCursor);
  EXPECT_EQ(GetCursor(), LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(212)));
  EXPECT_EQ(cursorAt(left / 2, midY), Qt::SizeVerCursor);
  EXPECT_EQ(cursorAt(midX, (0.05 + bottom) / 2), Qt::SizeHorCursor);
  velto::test::ClickBarButton(bar->GetToolbar(), 208);  // the button again: no zoom mode
  EXPECT_EQ(mon_->GetZoomMode(), 0);
  EXPECT_EQ(cursorAt(midX, midY), Qt::ArrowCursor);

  // Picking curves to copy, then to move: their cursors stay over the picture until Escape. The menu
  // offers the handing on beside a second monitor with rows; moving all curves has no item and is given
  // as its callers give it.
  HWND second = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  ASSERT_NE(second, nullptr);
  MoveWindow(second, 610, 0, 400, 300, TRUE);
  for (const auto& [command, shape] : {std::pair{2334, Qt::DragCopyCursor}, std::pair{2335, Qt::DragCopyCursor},
                                       std::pair{2337, Qt::DragLinkCursor}}) {
    if (command == 2337) SendMessage(window_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    else velto::test::ChooseInChild(window_, static_cast<UINT>(command));
    ASSERT_TRUE(velto::monitors::CurvePickingActive());
    EXPECT_EQ(cursorAt(midX, midY), shape) << command;
    EXPECT_EQ(cursorAt(left / 2, midY), shape) << command;
    velto::test::PressKeyIn(window_, Qt::Key_Escape);
    EXPECT_FALSE(velto::monitors::CurvePickingActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// Broadcast 6046 draws the plot into the device context it gives, at the size of its options: the curve
// lies where the plot layout of one curve (isotropic, W pixels per unit, y up) maps the rows.
TEST_F(MonitorCommands, ThePictureIsDrawnIntoTheDeviceContextGiven) {
  const int W = 480, H = 360;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, W, H);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The surface is the caller's: the plot draws over what it holds.
  const RECT all{0, 0, W, H};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  velto::plots::PictureOptions options;
  options.right = W;
  options.bottom = H;
  SendMessage(window_, 6046, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&options));
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto* ax = D().XAxis();
  const auto* ay = D().YAxis(0);
  ASSERT_TRUE(ax && ay);
  const unsigned pen = Rgb(D().GetPen(1).colour);
  std::vector<std::vector<unsigned>> p(static_cast<std::size_t>(H), std::vector<unsigned>(static_cast<std::size_t>(W)));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = Rgb(GetPixel(dc, x, y));
  const int rows = D().GetRowCount();
  int on = 0, samples = 0;
  for (int r = rows / 10; r < rows; r += rows / 10) {
    ++samples;
    const double lx = left + (*D()(0, r) - ax->low) / (ax->high - ax->low) * (right - left);
    const double ly = bottom + (*D()(1, r) - ay->low) / (ay->high - ay->low) * (top - bottom);
    on += ColourNear(p, W, H, lx, ly, pen);
  }
  EXPECT_EQ(on, samples);
  // Away from the curve, in the middle of the top margin, the surface as it was.
  EXPECT_EQ(p[static_cast<std::size_t>(H - (top + 0.025 * u) * W)][static_cast<std::size_t>(W / 2)], 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// With thinning on, a monitor fed 20,000 records keeps at most 8192 rows: every 2^k-th record, in order.
TEST_F(MonitorCommands, ThinningKeepsAtMost8192RowsOfEveryKthRecord) {
  const bool thinning = velto::monitors::ApplyThinning();
  velto::monitors::ApplyThinning() = true;
  Table columns(2, 0, false);
  columns.SetName(0, kvstring("t"));
  columns.SetName(1, kvstring("y"));
  HWND fed = velto::monitors::CreateFedMonitor(kvstring("fed"), columns);
  velto::monitors::ApplyThinning() = thinning;
  ASSERT_NE(fed, nullptr);
  for (int k = 0; k < 20000; ++k) velto::monitors::AppendMonitorRecord(fed, {0.01 * k, 2 * 0.01 * k});
  velto::plots::TableDiagram& d = *monitor::Of(fed)->GetDiagram();
  const int rows = d.GetRowCount();
  EXPECT_LE(rows, 8192);
  EXPECT_GT(rows, 4096);
  const double step = *d(0, 1) - *d(0, 0);
  const int every = static_cast<int>(std::lround(step / 0.01));
  EXPECT_GT(every, 1);
  EXPECT_EQ(every & (every - 1), 0) << every;
  for (int r = 0; r < rows; r += 97) {
    EXPECT_NEAR(*d(0, r), 0.01 * every * r, 1e-9) << r;
    EXPECT_NEAR(*d(1, r), 2 * *d(0, r), 1e-9) << r;
  }
}

// Titles number the live monitors (" 1" again once all are closed; the plotting titles count on their
// own); a monitor of sensors A, B, C chosen in that order with pens red, green, blue has them as columns
// 1..3 with those pens and the argument (time) with the pen table's last entry; the sensor list follows
// the columns as they are swapped and removed.
TEST_F(MonitorCommands, TitlesCountLiveMonitorsAndChosenCurvesKeepTheirOrderAndPens) {
  kvstring base, time, own;
  LoadResString(base, 18);
  LoadResString(time, 36);
  LoadResString(own, 274);
  EXPECT_EQ(mon_->GetTitle(), base + " 1");

  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), argument = RGB(9, 9, 9);
  const char* chosen[] = {"x", "z", "hinge.gamma"};
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) == "SelectMonitorPen") {
      auto& work = velto::monitors::PenTable::Get().Work();
      ASSERT_EQ(work.size(), 4u);
      const COLORREF colours[] = {red, green, blue, argument};
      for (std::size_t i = 0; i < 4; ++i) work[i].colour = colours[i];
      velto::test::PressControl(dialog, IDOK);
      return;
    }
    for (const char* sensor : chosen) {
      const int n = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[64] = {};
        SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (std::string(text) == sensor) velto::test::ClickListRow(GetDlgItem(dialog, 103), static_cast<int>(i));
      }
      velto::test::PressControl(dialog, 108);
    }
    velto::test::PressControl(dialog, 107);  // the pens
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1311), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  HWND client = kvShell->GetClient();
  HWND three = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  monitor* m3 = monitor::Of(three);
  ASSERT_TRUE(m3 && m3 != mon_);
  EXPECT_EQ(m3->GetTitle(), base + " 2");
  ASSERT_EQ(m3->GetColumnCount(), 4);
  velto::plots::TableDiagram& d = *m3->GetDiagram();
  EXPECT_EQ(d.GetName(0), time);
  const std::vector<velto::monitors::MonitorPen> pens = m3->GetPens();
  ASSERT_EQ(pens.size(), 4u);
  EXPECT_EQ(pens[0].colour, argument);
  const COLORREF curveColours[] = {red, green, blue};
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(d.GetName(c), kvstring(chosen[c - 1])) << c;
    EXPECT_EQ(m3->ColumnSensorName(c), kvstring(chosen[c - 1])) << c;
    EXPECT_EQ(pens[static_cast<std::size_t>(c)].colour, curveColours[c - 1]) << c;
  }

  // The plotting titles count on their own, beside the running number.
  velto::monitors::MonitorRequest request;
  request.title = own;
  request.names = {kvstring("x")};
  monitor* p1 = monitor::Of(velto::monitors::CreateMonitorFromRequest(request));
  monitor* p2 = monitor::Of(velto::monitors::CreateMonitorFromRequest(request));
  ASSERT_TRUE(p1 && p2);
  const std::string t1 = p1->GetTitle().ToUtf8(), t2 = p2->GetTitle().ToUtf8(), prefix = own.ToUtf8() + " ";
  ASSERT_EQ(t1.rfind(prefix, 0), 0u) << t1;
  ASSERT_EQ(t2.rfind(prefix, 0), 0u) << t2;
  EXPECT_EQ(std::stoi(t2.substr(prefix.size())), std::stoi(t1.substr(prefix.size())) + 1);
  EXPECT_EQ(monitor::Number(), 4);

  // Columns swapped and removed: the sensor list follows; a column no sensor has any more is refused.
  m3->SwapColumns(1, 2);
  EXPECT_EQ(m3->ColumnSensorName(1), kvstring("z"));
  EXPECT_EQ(m3->ColumnSensorName(2), kvstring("x"));
  EXPECT_TRUE(m3->RemoveColumn(1));
  EXPECT_EQ(m3->ColumnSensorName(1), kvstring("x"));
  EXPECT_EQ(m3->ColumnSensorName(2), kvstring("hinge.gamma"));
  EXPECT_TRUE(m3->RemoveColumn(2));
  EXPECT_FALSE(m3->RemoveColumn(2));
  EXPECT_EQ(m3->GetColumnCount(), 2);

  // All closed: the next is number 1 again.
  for (HWND w : {window_, three, p1->GetWindow(), p2->GetWindow()})
    SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
  SettleCommands();
  EXPECT_EQ(monitor::LiveCount(), 0);
  monitor* again = monitor::Of(velto::monitors::CreateMonitorFromObjects({x_}, kvstring()));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetTitle(), base + " 1");
}

// The pen dialog: a width between the steps shows as 0.25 mm and Cancel keeps it; the up-down wraps
// from 1.50 to 0.25 mm and back; "Use for all" gives the selected width to every pen and to the default
// pens of new monitors.
TEST_F(MonitorCommands, ThePenDialogWrapsItsWidthsAndGivesOneToEveryPen) {
  using velto::monitors::MonitorPen;
  using velto::monitors::PenTable;
  PenTable& t = PenTable::Get();
  const auto fill = [&t] {
    t.Init(3);
    t.SetPen(0, MonitorPen{RGB(1, 2, 3), 0, 0.30});
    t.SetPen(1, MonitorPen{RGB(4, 5, 6), 0, 1.50});
    t.SetPen(2, MonitorPen{RGB(7, 8, 9), 0, 0.50});
  };
  const auto step = [](HWND dialog, int delta) {
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = GetDlgItem(dialog, 501);
    nm.hdr.idFrom = 501;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = static_cast<int>(SendDlgItemMessage(dialog, 501, UDM_GETPOS32, 0, 0));
    nm.iDelta = delta;
    SendMessage(dialog, WM_NOTIFY, 501, reinterpret_cast<LPARAM>(&nm));
  };
  const auto select = [](HWND dialog, int row) {
    velto::test::ClickListRow(GetDlgItem(dialog, 101), row);
  };

  fill();
  std::string shown;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    shown = FieldText(dialog, 500);
    velto::test::PressControl(dialog, IDCANCEL);
  });
  EXPECT_FALSE(velto::monitors::RunPenDialog(frame_));
  EXPECT_EQ(shown, "0.25");
  EXPECT_EQ(t.GetPens()[0].widthMm, 0.30);
  t.Free();

  fill();
  std::vector<std::string> steps;
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    select(dialog, 1);
    steps.push_back(FieldText(dialog, 500));
    step(dialog, 1);
    steps.push_back(FieldText(dialog, 500));
    step(dialog, -1);
    steps.push_back(FieldText(dialog, 500));
    velto::test::PressControl(dialog, 700);
    velto::test::PressControl(dialog, IDOK);
  });
  const double defaultWidth = velto::monitors::FirstMonitorRequest().defaultWidthMm;
  EXPECT_TRUE(velto::monitors::RunPenDialog(frame_));
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(steps, (std::vector<std::string>{"1.50", "0.25", "1.50"}));
  ASSERT_EQ(t.GetPens().size(), 3u);
  for (const MonitorPen& p : t.GetPens()) EXPECT_EQ(p.widthMm, 1.5);
  EXPECT_EQ(t.GetPens()[2].colour, RGB(7, 8, 9));
  EXPECT_EQ(velto::monitors::FirstMonitorRequest().defaultWidthMm, 1.5);
  t.Free();
  velto::monitors::FirstMonitorRequest().defaultWidthMm = defaultWidth;
}

// A run thread's step broadcasts: the monitor takes each step's record on the run thread while the run
// waits (the broadcast never reaches the monitor's window on the interface thread, where a picture may
// be being drawn), and the interface thread adds the records in order when it gets to them, in the
// units the column has then.
TEST_F(MonitorCommands, StepBroadcastsAreTakenOnTheRunThread) {
  const int before = D().GetRowCount();
  const double t = *D()(0, before - 1), x = *D()(1, before - 1);
  static WNDPROC kindProc = nullptr;
  static int heard = 0;
  heard = 0;
  kindProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
      window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == velto::broadcast::kNewState || message == velto::broadcast::kStepDone) ++heard;
        return CallWindowProc(kindProc, w, message, wParam, lParam);
      })));
  ASSERT_NE(kindProc, nullptr);
  constexpr int kSteps = 50;
  std::atomic<bool> done{false};
  std::thread run([&] {
    for (int k = 0; k < kSteps; ++k) {
      velto::model::SendAll(velto::broadcast::kNewState, 0, 0);
      velto::model::SendAll(velto::broadcast::kStepDone, 0, 0);
    }
    done = true;
  });
  while (!done) velto::test::PumpMessages();
  run.join();
  EXPECT_EQ(heard, 0);

  auto rows = velto::monitors::ReadRangeRows(*mon_);
  ASSERT_EQ(rows.size(), 2u);
  rows[1].unitText = kvstring("[mm]");
  EXPECT_EQ(velto::monitors::ApplyRangeRows(*mon_, rows, mon_->GetTitle()), -1);
  velto::test::PumpMessages();
  ASSERT_EQ(D().GetRowCount(), before + kSteps);
  for (int r = before - 1; r < before + kSteps; ++r) {
    EXPECT_EQ(*D()(0, r), t) << r;
    EXPECT_NEAR(*D()(1, r), 1000 * x, 1e-9) << r;
  }
  SetWindowLongPtr(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kindProc));
}

// The broadcasts a run thread raises in a batch (a run's output step: a new state, then the step done)
// reach the interface thread in one message that carries them in order, the monitor taking its record
// on the run thread meanwhile; a broadcast outside a batch goes on its own.
TEST_F(MonitorCommands, ABatchOfBroadcastsReachesTheInterfaceThreadInOneMessage) {
  const int before = D().GetRowCount();
  static WNDPROC frameProc = nullptr;
  static std::vector<std::vector<UINT>> handed;
  handed.clear();
  frameProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
      frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == velto::startup::kFrameBroadcastMessage) {
          const auto* records = reinterpret_cast<const velto::startup::BroadcastRecord*>(lParam);
          std::vector<UINT> messages;
          for (WPARAM i = 0; i < wParam; ++i) messages.push_back(records[i].message);
          handed.push_back(messages);
        }
        return CallWindowProc(frameProc, w, message, wParam, lParam);
      })));
  ASSERT_NE(frameProc, nullptr);
  constexpr int kSteps = 20;
  std::atomic<bool> done{false};
  std::thread run([&] {
    for (int k = 0; k < kSteps; ++k) {
      velto::model::BatchBroadcasts(true);
      velto::model::SendAll(velto::broadcast::kNewState, 0, 0);
      velto::model::SendAll(velto::broadcast::kStepDone, 0, 0);
      velto::model::BatchBroadcasts(false);
    }
    velto::model::SendAll(velto::broadcast::kNewState, 0, 0);
    done = true;
  });
  while (!done) velto::test::PumpMessages();
  run.join();
  SetWindowLongPtr(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameProc));
  ASSERT_EQ(handed.size(), static_cast<std::size_t>(kSteps) + 1);
  for (int k = 0; k < kSteps; ++k)
    EXPECT_EQ(handed[static_cast<std::size_t>(k)], (std::vector<UINT>{velto::broadcast::kNewState, velto::broadcast::kStepDone})) << k;
  EXPECT_EQ(handed.back(), std::vector<UINT>{velto::broadcast::kNewState});
  EXPECT_EQ(D().GetRowCount(), before + kSteps + 1);
}

// Output step k offered to the windows as a run offers it: its new state and the step done, as the latest.
namespace {
void OfferOutputStep(int k) {
  velto::model::LatestBroadcasts(true);
  velto::model::SendAll(velto::broadcast::kNewState, static_cast<WPARAM>(k), 0);
  velto::model::SendAll(velto::broadcast::kStepDone, static_cast<WPARAM>(k), 0);
  velto::model::LatestBroadcasts(false);
}
}  // namespace

// A run's output steps, raised as the latest broadcasts of their stretch, reach the interface thread now
// and then (no more than once in the views' drawing interval), each hand-over carrying one step's new
// state and step done together and the last step never lost, while the monitor takes every step's
// record on the run thread; a broadcast sent outside a stretch takes the step held back with it, in
// front. A window that asks for every step (a film being recorded) gets each one.
TEST_F(MonitorCommands, ARunsStepsReachTheInterfaceThreadAsTheLatestNowAndThen) {
  using Heard = std::pair<UINT, WPARAM>;
  const int before = D().GetRowCount();
  static WNDPROC frameProc = nullptr;
  static std::vector<std::vector<Heard>> handed;
  static bool wishing = false;
  handed.clear();
  wishing = false;
  frameProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
      frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == velto::startup::kFrameBroadcastMessage) {
          const auto* records = reinterpret_cast<const velto::startup::BroadcastRecord*>(lParam);
          std::vector<Heard> heard;
          for (WPARAM i = 0; i < wParam; ++i) heard.emplace_back(records[i].message, records[i].wParam);
          handed.push_back(heard);
          if (wishing) WishNextOutputStep();
        }
        return CallWindowProc(frameProc, w, message, wParam, lParam);
      })));
  ASSERT_NE(frameProc, nullptr);
  const auto step = OfferOutputStep;
  const auto runOnThread = [](const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread run([&] {
      body();
      done = true;
    });
    while (!done) velto::test::PumpMessages();
    run.join();
  };
  constexpr int kSteps = 300;
  std::chrono::steady_clock::duration took{};
  runOnThread([&] {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 1; k <= kSteps; ++k) step(k);
    took = std::chrono::steady_clock::now() - t0;
    velto::model::SendAll(velto::broadcast::kPositionsChanged, 0, 0);
  });
  const std::vector<std::vector<Heard>> running = handed;
  ASSERT_FALSE(running.empty());
  EXPECT_LE(running.size(), 2 + static_cast<std::size_t>(took / std::chrono::milliseconds(16)))
      << "handed over more often than the views draw, in " << std::chrono::duration<double>(took).count() << " s";
  EXPECT_EQ(running.back().back(), Heard(velto::broadcast::kPositionsChanged, 0));
  std::vector<Heard> all;
  for (std::size_t i = 0; i < running.size(); ++i) {
    // A hand-over holds one step; the last one the message outside the stretch behind the step held.
    const std::size_t size = running[i].size();
    if (i + 1 < running.size()) EXPECT_EQ(size, 2u) << i;
    else EXPECT_TRUE(size == 1 || size == 3) << size;
    all.insert(all.end(), running[i].begin(), running[i].end());
  }
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[all.size() - 3], Heard(velto::broadcast::kNewState, kSteps)) << "the last step is heard";
  EXPECT_EQ(all[all.size() - 2], Heard(velto::broadcast::kStepDone, kSteps));
  for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
    EXPECT_EQ(all[i].first, velto::broadcast::kNewState) << i;
    EXPECT_EQ(all[i + 1], Heard(velto::broadcast::kStepDone, all[i].second)) << i;
    if (i >= 2) { EXPECT_GT(all[i].second, all[i - 2].second) << i; }
  }
  EXPECT_EQ(D().GetRowCount(), before + kSteps) << "every step's record reaches the monitor";

  // A window that asks for the next step as it takes one hears each of them.
  constexpr int kWished = 5;
  handed.clear();
  wishing = true;
  WishNextOutputStep();
  runOnThread([&] {
    for (int k = kSteps + 1; k <= kSteps + kWished; ++k) step(k);
    velto::model::HandOverLatest(true);
  });
  wishing = false;
  SetWindowLongPtr(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameProc));
  ASSERT_EQ(handed.size(), static_cast<std::size_t>(kWished));
  for (int k = 0; k < kWished; ++k)
    EXPECT_EQ(handed[static_cast<std::size_t>(k)], (std::vector<Heard>{{velto::broadcast::kNewState, kSteps + 1 + k},
                                                                       {velto::broadcast::kStepDone, kSteps + 1 + k}}))
        << k;
  EXPECT_EQ(D().GetRowCount(), before + kSteps + kWished);
}

// While the interface thread is busy (a picture being drawn), a run does not wait for it at the hand-overs
// due by the clock: it goes on with its steps, and the windows hear the latest of them once the interface
// thread looks again. Every step's record still reaches the monitor.
TEST_F(MonitorCommands, ARunGoesOnWhileTheInterfaceThreadIsBusy) {
  const int before = D().GetRowCount();
  static WNDPROC frameProc = nullptr;
  static std::vector<WPARAM> heardSteps;
  static std::atomic<int> handOvers{0};
  heardSteps.clear();
  handOvers = 0;
  frameProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(
      frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == velto::startup::kFrameBroadcastMessage) {
          const auto* records = reinterpret_cast<const velto::startup::BroadcastRecord*>(lParam);
          for (WPARAM i = 0; i < wParam; ++i)
            if (records[i].message == velto::broadcast::kNewState) heardSteps.push_back(records[i].wParam);
          ++handOvers;
        }
        return CallWindowProc(frameProc, w, message, wParam, lParam);
      })));
  ASSERT_NE(frameProc, nullptr);
  const auto step = OfferOutputStep;
  using Clock = std::chrono::steady_clock;
  // The stretch the interface thread is busy for: a few hand-overs' worth, well short of the run's patience.
  constexpr auto kBusy = std::chrono::milliseconds(40);
  std::atomic<bool> stretchDone{false}, done{false};
  int steps = 0;
  std::thread run([&] {
    // Steps until the windows have heard one while the interface thread looks (a bound of 20 s).
    for (const auto t0 = Clock::now(); handOvers == 0 && Clock::now() - t0 < std::chrono::seconds(20);)
      step(++steps);
    // Steps while it is busy.
    for (const auto t0 = Clock::now(); Clock::now() - t0 < kBusy;) {
      step(++steps);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stretchDone = true;
    // A broadcast of its own carries the step held in front of it, whenever the interface looks again.
    velto::model::SendAll(velto::broadcast::kPositionsChanged, 0, 0);
    done = true;
  });
  const auto pumpUntil = [](const std::function<bool()>& ready) {
    for (const auto t0 = Clock::now(); !ready() && Clock::now() - t0 < std::chrono::seconds(20);) velto::test::PumpMessages();
  };
  pumpUntil([] { return handOvers > 0; });
  EXPECT_GT(handOvers, 0) << "no step reached the interface thread";
  const int heardBefore = handOvers;
  // Busy: the interface thread takes no message until the run has gone through the stretch (or 20 s).
  for (const auto t0 = Clock::now(); !stretchDone && Clock::now() - t0 < std::chrono::seconds(20);)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool wentOn = stretchDone;
  EXPECT_TRUE(wentOn) << "the run waited for the busy interface thread";
  EXPECT_EQ(handOvers, heardBefore) << "a hand-over was handled while the interface thread took no message";
  pumpUntil([&] { return done.load(); });
  run.join();
  SetWindowLongPtr(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameProc));
  ASSERT_FALSE(heardSteps.empty());
  EXPECT_EQ(heardSteps.back(), static_cast<WPARAM>(steps)) << "the windows hear the run's latest step";
  EXPECT_EQ(D().GetRowCount(), before + steps) << "every step's record reaches the monitor";
}

// Records queued for a fed monitor from a run thread wake the monitor's thread once for all that came
// before it looked (not once per record), and once it has taken them, the records that follow wait for
// its picture's timer without waking it; every record reaches the table in order.
TEST_F(MonitorCommands, QueuedRecordsWakeTheMonitorOncePerBatch) {
  Table columns(2, 0, false);
  columns.SetName(0, kvstring("t"));
  columns.SetName(1, kvstring("y"));
  columns.SetsaUnits(0, saUnits(kvstring("s")));
  columns.SetsaUnits(1, saUnits(kvstring("m")));
  HWND fed = velto::monitors::CreateFedMonitor(kvstring("fed"), columns);
  ASSERT_NE(fed, nullptr);
  monitor* m = monitor::Of(fed);
  ASSERT_NE(m, nullptr);
  HWND pane = m->GetPane();
  velto::test::PumpMessages();
  // The messages sent to the picture by the program (its own range), taken from the queue and handled.
  const auto wakeUps = [pane](UINT remove) {
    int count = 0;
    MSG msg{};
    while (PeekMessage(&msg, pane, WM_USER, 0x7FFF, remove)) {
      ++count;
      if (remove == PM_NOREMOVE) break;
      DispatchMessage(&msg);
    }
    return count;
  };
  constexpr int kRecords = 1000;
  std::thread run([&] {
    for (int k = 1; k <= kRecords; ++k) EXPECT_TRUE(velto::monitors::QueueMonitorRecord(fed, {0.01 * k, 2 * 0.01 * k}));
  });
  run.join();
  EXPECT_EQ(wakeUps(PM_REMOVE), 1);
  std::thread more([&] {
    for (int k = kRecords + 1; k <= kRecords + 10; ++k) velto::monitors::QueueMonitorRecord(fed, {0.01 * k, 2 * 0.01 * k});
  });
  more.join();
  EXPECT_EQ(wakeUps(PM_NOREMOVE), 0) << "the picture's timer takes them";
  EXPECT_FALSE(velto::monitors::QueueMonitorRecord(window_, {0.0, 1.0})) << "a monitor of sensors is no fed one";
  velto::plots::TableDiagram& d = *m->GetDiagram();
  ASSERT_EQ(d.GetRowCount(), kRecords + 10);
  for (int r = 0; r < kRecords + 10; ++r) {
    ASSERT_DOUBLE_EQ(*d(0, r), 0.01 * (r + 1)) << r;
    ASSERT_DOUBLE_EQ(*d(1, r), 2 * 0.01 * (r + 1)) << r;
  }
}

// A run thread feeds a monitor y = 2·t [m] at N = 1,000 steps of 0.01 s, each record handed over by a
// message it waits on: one row per step, there when the send returns, in the columns' units; the curve's
// column switched to [mm] in the ranges dialog holds 2000·t.
TEST_F(MonitorCommands, AFedRunGivesOneRowPerStepAndMillimetresShowTwoThousandTimesT) {
  Table columns(2, 0, false);
  columns.SetName(0, kvstring("t"));
  columns.SetName(1, kvstring("y"));
  columns.SetsaUnits(0, saUnits(kvstring("s")));
  columns.SetsaUnits(1, saUnits(kvstring("m")));
  HWND fed = velto::monitors::CreateFedMonitor(kvstring("fed"), columns);
  ASSERT_NE(fed, nullptr);
  monitor* m = monitor::Of(fed);
  ASSERT_NE(m, nullptr);
  constexpr int kSteps = 1000;
  std::vector<int> rowsAfterSend;
  std::atomic<bool> done{false};
  std::thread run([&] {
    for (int k = 1; k <= kSteps; ++k) {
      const double values[2] = {0.01 * k, 2 * 0.01 * k};
      SendMessage(fed, velto::monitors::kAppendRecordMessage, 2, reinterpret_cast<LPARAM>(values));
      rowsAfterSend.push_back(m->GetDiagram()->GetRowCount());
    }
    done = true;
  });
  while (!done) velto::test::PumpMessages();
  run.join();
  velto::plots::TableDiagram& d = *m->GetDiagram();
  ASSERT_EQ(d.GetRowCount(), kSteps);
  for (int k = 1; k <= kSteps; k += 37) EXPECT_EQ(rowsAfterSend[static_cast<std::size_t>(k) - 1], k) << "the sender waited for its row";
  for (int r = 0; r < kSteps; ++r) {
    ASSERT_DOUBLE_EQ(*d(0, r), 0.01 * (r + 1)) << r;
    ASSERT_DOUBLE_EQ(*d(1, r), 2 * 0.01 * (r + 1)) << r;
  }

  // The curve's units cell edited in place: [m] becomes [mm].
  TypeFirstCurveUnits(fed, "[mm]");
  for (int r = 0; r < kSteps; ++r) ASSERT_NEAR(*d(1, r), 2000 * 0.01 * (r + 1), 1e-9 * (r + 1)) << r;
  EXPECT_NEAR(*d(0, kSteps - 1), 10.0, 1e-12) << "the argument keeps its seconds";
}

// A workspace child that refuses to close.
LRESULT RefuseToClose(HWND, UINT, WPARAM, LPARAM) { return 0; }
const MessageWorker kRefusingKind[] = {{WM_QUERYENDSESSION, RefuseToClose}, {0, nullptr}};

// The monitors counted for handing curves on are this project's unowned monitors whose diagram holds
// rows: not a monitor without rows, nor one without a diagram, nor one of another project. A child
// window closes through the shared close when it agrees, and stays when it refuses; the monitor's
// close command and the project's end go the same way. A new monitor's settings hold their defaults.
TEST_F(MonitorCommands, OnlyThisProjectsMonitorsWithRowsCountAndChildWindowsCloseWhenTheyAgree) {
  using velto::monitors::CountProjectMonitors;
  ASSERT_EQ(CountProjectMonitors(), 1);
  HWND second = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  ASSERT_NE(second, nullptr);
  ASSERT_GT(monitor::Of(second)->GetDiagram()->N_st(0), 0);
  HWND fed = velto::monitors::CreateFedMonitor(kvstring("fed"), LineTable("m"));
  ASSERT_NE(fed, nullptr);
  ASSERT_EQ(monitor::Of(fed)->GetDiagram()->N_st(0), 0);
  HWND bare = velto::monitors::CreateMonitorFromObjects({x_}, kvstring());
  ASSERT_NE(bare, nullptr);
  monitor::Of(bare)->ResetDiagram();
  ASSERT_FALSE(monitor::Of(bare)->HasDiagram());
  manager other;
  velto::SetCurrentManagerProbe([&] { return &other; });
  HWND foreign = velto::monitors::CreateFedMonitor(kvstring("other"), LineTable("m"));
  velto::SetCurrentManagerProbe([] { return GetCurrentManager(); });
  ASSERT_NE(foreign, nullptr);
  ASSERT_EQ(monitor::Of(foreign)->GetManager(), &other);
  velto::monitors::AppendMonitorRecord(foreign, {0.0, 1.0});
  ASSERT_EQ(monitor::Of(foreign)->GetDiagram()->N_st(0), 1);
  EXPECT_EQ(CountProjectMonitors(), 2);
  // The call-back counts into what it is given, one window at a time.
  int n = 5;
  EXPECT_TRUE(velto::monitors::CountProjectMonitorsProc(second, reinterpret_cast<LPARAM>(&n)));
  EXPECT_TRUE(velto::monitors::CountProjectMonitorsProc(fed, reinterpret_cast<LPARAM>(&n)));
  EXPECT_TRUE(velto::monitors::CountProjectMonitorsProc(monitor::Of(second)->GetPane(), reinterpret_cast<LPARAM>(&n)));
  EXPECT_EQ(n, 6);
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(foreign), 0);
  // The fed monitor gets its first row: now three.
  velto::monitors::AppendMonitorRecord(fed, {0.0, 1.0});
  EXPECT_EQ(CountProjectMonitors(), 3);

  // A new monitor's settings: texts in the face alone (the record shows no full font: "None"), ten
  // divisions each way, the first vertical axis active.
  const velto::plots::DiagramSettings& s = monitor::Of(fed)->GetDiagram()->settings();
  EXPECT_TRUE(s.useFaceName);
  EXPECT_EQ(s.xDivisions, 10);
  EXPECT_EQ(s.yDivisions, 10);
  EXPECT_EQ(s.currentColumn, 0);
  EXPECT_EQ(s.textHeight, 0.0f);
  velto::monitors::MonitorFontRecord font;
  ASSERT_TRUE(velto::monitors::ReadMonitorFont(*monitor::Of(fed), &font));
  EXPECT_EQ(font.fontFace, "None");

  // The shared close: a refusing child stays, an agreeing one goes; the answer is 0 either way.
  kvShell->AddChild(new WindowChild("RefusingChild", kRefusingKind, 1001, 5, 0, 0, CS_HREDRAW | CS_VREDRAW));
  MDICREATESTRUCT mcs{"RefusingChild", "stays", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 100, 80, WS_VISIBLE, 0};
  HWND refusing = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_NE(refusing, nullptr);
  EXPECT_EQ(CloseChildWindow(refusing, 6026, 0, 0), 0);
  EXPECT_EQ(CloseChildWindow(bare, 6026, 0, 0), 0);
  SettleCommands();
  EXPECT_TRUE(IsWindow(refusing));
  EXPECT_FALSE(IsWindow(bare));
  // The monitor's own close command.
  velto::test::ChooseInChild(second, 2319);
  SettleCommands();
  EXPECT_FALSE(IsWindow(second));
  // The project's end closes the monitors that agree and leaves the refusing window.
  kvShell->SendAll(6026, 0, 0);
  SettleCommands();
  EXPECT_FALSE(IsWindow(fed));
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_TRUE(IsWindow(refusing));
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(refusing), 0);
}
