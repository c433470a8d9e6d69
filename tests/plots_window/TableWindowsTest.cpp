// A result table opened in the running program on a display: the table viewer lists its rows in the
// table's number format, the diagram window shows its curve where the layout puts it (pixels read back
// from the display), rows appended during a run reach both, and the picture goes to a file.
#include "expressions/Table.h"
#include "desk/WindowShell.h"
#include "Interface/InterfaceMain.h"
#include "Interface/MassSumDialog.h"
#include "plots/AxisMath.h"
#include "plots/DiagramWindow.h"
#include "plots/PictureExport.h"
#include "plots/ScreenPlace.h"
#include "plots/TableDiagram.h"
#include "plots/TableViewer.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinListView.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/FileDialogPanel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <vector>

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

namespace {

struct Found {
  HWND diagram = nullptr;
  HWND viewer = nullptr;
};

BOOL CollectPlotWindows(HWND hwnd, LPARAM data) {
  char name[64] = {};
  GetClassName(hwnd, name, sizeof name);
  auto* f = reinterpret_cast<Found*>(data);
  if (std::string(name) == "VeltoDiagram") f->diagram = hwnd;
  if (std::string(name) == "VeltoTableViewer") f->viewer = hwnd;
  return TRUE;
}

void Settle() { velto::test::Settle(std::chrono::seconds(3)); }

std::string ItemText(HWND list, int row, int column) {
  char buf[64] = {};
  LVITEM item{LVIF_TEXT, row, column, 0, 0, buf, static_cast<int>(sizeof buf), 0, 0};
  SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buf;
}

}  // namespace

TEST(TableWindows, ResultTableOpensAsTableAndDiagram) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes;
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  const auto file = dir / "result.tbl";
  {
    Table t(2, 0, false);
    kvstring names[2] = {kvstring("time"), kvstring("x")};
    t.SetNames(names);
    t.SetsaUnits(0, kvstring("[s]"));
    t.SetsaUnits(1, kvstring("[m]"));
    for (int i = 0; i <= 10; ++i) {
      const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
      t.AddRow(r);
    }
    ASSERT_TRUE(t.WriteText(kvstring(file.string()), {kvstring("Sensors")}));
  }
  ASSERT_FALSE(velto::plots::OpenTableFile(kvShell->GetFrame(), kvstring((dir / "missing.tbl").string())));
  ASSERT_TRUE(velto::plots::OpenTableFile(kvShell->GetFrame(), kvstring(file.string())));
  Found found;
  EnumWindows(CollectPlotWindows, reinterpret_cast<LPARAM>(&found));
  ASSERT_NE(found.diagram, nullptr);
  ASSERT_NE(found.viewer, nullptr);
  velto::plots::TableViewer* viewer = velto::plots::TableViewer::Of(found.viewer);
  ASSERT_NE(viewer, nullptr);
  MoveWindow(found.diagram, 40, 40, 660, 520, TRUE);
  MoveWindow(found.viewer, 760, 40, 260, 400, TRUE);
  Settle();

  // The viewer: one line per row, the values in the default format (%13.5e).
  HWND list = viewer->list();
  EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 11);
  EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNCOUNT, 0, 0), 2);
  EXPECT_EQ(ItemText(list, 3, 1), "  3.00000e+00");
  viewer->SetNumberFormat(0, 8, 3);
  EXPECT_EQ(ItemText(list, 3, 1), "   3.000");
  // Export: only names ending in .tbl; the file carries the title as its first comment.
  EXPECT_FALSE(viewer->ExportTo((dir / "copy.txt").string()));
  ASSERT_TRUE(viewer->ExportTo((dir / "copy.tbl").string()));
  std::ifstream copy(dir / "copy.tbl");
  std::string first;
  std::getline(copy, first);
  EXPECT_EQ(first, "//result.tbl");

  // The diagram on the display: the straight line y = x from the plot's lower left corner to its upper
  // right one, at the positions of the layout (isotropic, W pixels per unit, y up).
  RECT client{};
  GetClientRect(found.diagram, &client);
  const int W = client.right, H = client.bottom;
  ASSERT_GT(W, 100);
  ASSERT_GT(H, 100);
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto X = [&](double x) { return static_cast<int>(std::floor(x * W + 0.5)); };
  const auto Y = [&](double y) { return static_cast<int>(std::floor(H - y * W + 0.5)); };
  const auto shown = velto::test::ShownPixels(found.diagram);
  ASSERT_EQ(static_cast<int>(shown.size()), H);
  const auto near = [&](int x, int y, unsigned rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx, py = y + dy;
        if (py >= 0 && py < H && px >= 0 && px < W && (shown[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] & 0xFFFFFF) == rgb)
          return true;
      }
    return false;
  };
  constexpr unsigned kCurve = 0xC80000;  // the first data column's pen, (200, 0, 0)
  EXPECT_TRUE(near(X(left), Y(bottom), kCurve));
  EXPECT_TRUE(near(X(right), Y(top), kCurve));
  EXPECT_TRUE(near(X((left + right) / 2), Y((bottom + top) / 2), kCurve));
  EXPECT_TRUE(near(3, 3, 0xFFFFFF));
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(found.diagram, std::string(folder) + "/table-diagram.png");

  // Rows appended during a run: the diagram grows, the viewer gets the new line from the table itself.
  velto::plots::DiagramWindow* d = velto::plots::DiagramWindow::Of(found.diagram);
  ASSERT_NE(d, nullptr);
  for (int i = 11; i <= 30; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
    d->Add(r, 2);
    viewer->table()->AddRow(r);
  }
  Settle();
  EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 31);
  EXPECT_GE(d->diagram().XAxis()->high, 30.0f);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) {
    velto::test::SaveWindowPicture(found.diagram, std::string(folder) + "/table-diagram-grown.png");
    velto::test::SaveWindowPicture(found.viewer, std::string(folder) + "/table-viewer.png");
  }
  // The picture in a file at the asked size.
  ASSERT_TRUE(d->SavePicture((dir / "picture.png").string(), 1024, 768));
  std::ifstream png(dir / "picture.png", std::ios::binary);
  unsigned char head[24] = {};
  png.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 1024);
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 768);
  DestroyWindow(found.diagram);
  SendMessage(found.viewer, WM_CLOSE, 0, 0);
}

// The viewer's buttons speak the program's language.
TEST(TableWindows, ViewerButtonsReadInTheInterfaceLanguage) {
  velto::test::EnsureApplication();
  struct Case {
    const char* language;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"english", {"Write to a file", "Comment", "Format"}},
      {"russian", {kvstring::FromUtf8("Запись в файл").str(), kvstring::FromUtf8("Комментарий").str(),
                   kvstring::FromUtf8("Формат").str()}},
  };
  for (const Case& c : cases) {
    velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") +
                               c.language + "\"\n");
    velto::test::RunningProgram program(SW_SHOW);
    Table table(2, 0, false);
    const double row[2] = {1.0, 2.0};
    table.AddRow(row);
    auto* viewer = new velto::plots::TableViewer(kvShell->GetFrame(), &table, "rows", false);
    std::vector<std::string> shown;
    for (HWND child = GetWindow(viewer->window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char name[64] = {}, text[128] = {};
      GetClassName(child, name, sizeof name);
      if (strcasecmp(name, "Button") != 0) continue;
      GetWindowText(child, text, sizeof text);
      shown.push_back(text);
    }
    EXPECT_EQ(shown, c.texts) << c.language;
    SendMessage(viewer->window(), WM_CLOSE, 0, 0);
  }
}

// A viewer of a table it does not own follows the table: every appended row reaches its list, and the
// viewer closes when the table is cleared or destroyed; a viewer closed first leaves the table working.
TEST(TableWindows, ViewerFollowsItsTable) {
  velto::test::EnsureApplication();
  velto::test::RunningProgram program(SW_SHOW);
  const double row[2] = {1.0, 2.0};
  for (const bool destroy : {false, true}) {
    auto table = std::make_unique<Table>(2, 0, false);
    table->AddRow(row);
    auto* viewer = new velto::plots::TableViewer(kvShell->GetFrame(), table.get(), "rows", false);
    const HWND window = viewer->window(), list = viewer->list();
    ASSERT_TRUE(IsWindow(window));
    for (int i = 0; i < 3; ++i) table->AddRow(row);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(ItemText(list, 3, 1), "  2.00000e+00");
    if (destroy)
      table.reset();
    else
      table->Clear();
    EXPECT_FALSE(IsWindow(window)) << (destroy ? "destroyed" : "cleared");
    if (table) {
      EXPECT_EQ(table->WatcherCount(), 0);
    }
  }
  Table kept(2, 0, false);
  auto* viewer = new velto::plots::TableViewer(kvShell->GetFrame(), &kept, "rows", false);
  SendMessage(viewer->window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(kept.WatcherCount(), 0);
  kept.AddRow(row);
  EXPECT_EQ(kept.GetRowCount(), 1);
}

// The viewer's comment lines, edited with its "Комментарий" button, head the exported table (empty lines
// left out); Cancel keeps the lines as they were.
TEST(TableWindows, CommentLinesEditedInTheViewerHeadTheExportedTable) {
  velto::test::EnsureApplication();
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  Table table(2, 0, false);
  const double row[2] = {1.0, 2.0};
  table.AddRow(row);
  auto* viewer = new velto::plots::TableViewer(kvShell->GetFrame(), &table, "rows", false);
  const auto edit = [&](const char* typed, int button) {
    std::string shown;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "MVKEDITTEXT") return;
      char buffer[256] = {};
      GetDlgItemText(dialog, 110, buffer, sizeof buffer);
      shown = buffer;
      SetDlgItemText(dialog, 110, typed);
      velto::test::PressControl(dialog, button);
    });
    velto::test::ClickControl(GetDlgItem(viewer->window(), 103));  // "Comment"
    platform::SetModalDialogHook(nullptr);
    return shown;
  };
  EXPECT_EQ(edit("Pendulum\r\n\r\nfirst run", 506), "rows\n");
  EXPECT_EQ(viewer->comments(), (std::vector<std::string>{"Pendulum", "first run"}));
  EXPECT_EQ(edit("dropped", 507), "Pendulum\nfirst run\n");
  EXPECT_EQ(viewer->comments(), (std::vector<std::string>{"Pendulum", "first run"}));
  ASSERT_TRUE(viewer->ExportTo((dir / "copy.tbl").string()));
  std::ifstream copy(dir / "copy.tbl");
  std::string first, second;
  std::getline(copy, first);
  std::getline(copy, second);
  EXPECT_EQ(first, "//Pendulum");
  EXPECT_EQ(second, "//first run");
  SendMessage(viewer->window(), WM_CLOSE, 0, 0);
}

// The sensor table a batch run of the program writes (the pendulum's x and z against time) opens as a
// diagram of two curves on separate axes; rows of the table lie on them.
TEST(TableWindows, SensorTableOfABatchRunShowsItsCurves) {
  velto::test::TempDir dir;
  const auto project = dir / "pendulum.vlr";
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", project);
  const std::string run = "cd '" + dir.path().string() + "' && '" + velto::test::ProgramPath().string() +
                          "' '[hide]' 'pendulum.vlr@result@1' >/dev/null 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);
  const auto file = dir / "pendulum_result.tbl";
  ASSERT_TRUE(std::filesystem::exists(file));

  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes;
  velto::test::RunningProgram program(SW_SHOW);
  ASSERT_TRUE(velto::plots::OpenTableFile(kvShell->GetFrame(), kvstring(file.string())));
  Found found;
  EnumWindows(CollectPlotWindows, reinterpret_cast<LPARAM>(&found));
  ASSERT_NE(found.diagram, nullptr);
  MoveWindow(found.diagram, 60, 60, 720, 560, TRUE);
  // The viewer beside it, so that nothing covers the diagram on the display.
  if (found.viewer) MoveWindow(found.viewer, 820, 60, 260, 400, TRUE);
  Settle();
  velto::plots::DiagramWindow* w = velto::plots::DiagramWindow::Of(found.diagram);
  ASSERT_NE(w, nullptr);
  velto::plots::TableDiagram& d = w->diagram();
  ASSERT_EQ(d.GetNColumns(), 3);
  ASSERT_TRUE(d.SeparateYAxes());
  RECT client{};
  GetClientRect(found.diagram, &client);
  const int W = client.right, H = client.bottom;
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = (0.165 * 2 + 0.01) * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto X = [&](double t) {
    return static_cast<int>(std::floor((left + (t - d.XAxis()->low) / (d.XAxis()->high - d.XAxis()->low) * (right - left)) * W + 0.5));
  };
  const auto Y = [&](int j, double v) {
    const auto* a = d.YAxis(j);
    return static_cast<int>(std::floor(H - (bottom + (v - a->low) / (a->high - a->low) * (top - bottom)) * W + 0.5));
  };
  const auto shown = velto::test::ShownPixels(found.diagram);
  ASSERT_EQ(static_cast<int>(shown.size()), H);
  const auto near = [&](int x, int y, unsigned rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx, py = y + dy;
        if (py >= 0 && py < H && px >= 0 && px < W && (shown[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] & 0xFFFFFF) == rgb)
          return true;
      }
    return false;
  };
  // Rows spread over the run, on the curve of x (200, 0, 0) and of z (0, 0, 200).
  const int rows = d.GetRowCount();
  ASSERT_GT(rows, 100);
  for (int r : {rows / 7, rows / 3, rows / 2, 4 * rows / 5}) {
    const double t = *d(0, r);
    EXPECT_TRUE(near(X(t), Y(0, *d(1, r)), 0xC80000)) << "x at row " << r;
    EXPECT_TRUE(near(X(t), Y(1, *d(2, r)), 0x0000C8)) << "z at row " << r << " t " << t << " z " << *d(2, r) << " at "
                                                       << X(t) << "," << Y(1, *d(2, r)) << " axis " << d.YAxis(1)->low
                                                       << ".." << d.YAxis(1)->high;
  }
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(found.diagram, std::string(folder) + "/pendulum-diagram.png");
  DestroyWindow(found.diagram);
  if (found.viewer) SendMessage(found.viewer, WM_CLOSE, 0, 0);
}

// The picture put on the clipboard has the window's size and its curve, and a placeable metafile beside it.
TEST(TableWindows, TheClipboardPictureHasTheWindowsSizeAndCurve) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  Table table(2, 0, false);
  for (int i = 0; i <= 10; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
    table.AddRow(r);
  }
  velto::plots::DiagramWindow* d = velto::plots::DiagramWindow::Open(kvShell->GetFrame(), table, "chart");
  ASSERT_NE(d, nullptr);
  MoveWindow(d->window(), 40, 40, 520, 420, TRUE);
  Settle();
  RECT client{};
  GetClientRect(d->window(), &client);
  const int W = client.right, H = client.bottom;
  // The clipboard: the window's picture at its client size, the curve y = x from corner to corner.
  velto::plots::PictureSettings copy;
  ASSERT_TRUE(copy.SavePicture(d->window(), false));
  EXPECT_NEAR(copy.width, W * 0.0254 / GetDeviceCaps(nullptr, LOGPIXELSX), 1e-12);
  // Beside the bitmap a placeable metafile in units of 0.01 mm, 2540 an inch.
  const QByteArray wmfCopy = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/x-wmf"));
  ASSERT_GE(wmfCopy.size(), 40);
  const auto word = [&](int i) { return static_cast<unsigned char>(wmfCopy[2 * i]) | (static_cast<unsigned char>(wmfCopy[2 * i + 1]) << 8); };
  const double tenths = copy.width * 10000;  // tenths of a millimetre, the nearest taken, halves down
  EXPECT_EQ(word(5), 10 * static_cast<int>(std::ceil(tenths) - tenths < 0.5 ? std::ceil(tenths) : std::floor(tenths)));
  EXPECT_EQ(word(7), 2540);
  int xored = 0;
  for (int i = 0; i < 11; ++i) xored ^= word(i);
  EXPECT_EQ(xored, 0);
  const QImage image = QGuiApplication::clipboard()->image();
  ASSERT_EQ(image.width(), W);
  ASSERT_EQ(image.height(), H);
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const auto X = [&](double x) { return static_cast<int>(std::floor(x * W + 0.5)); };
  const auto Y = [&](double y) { return static_cast<int>(std::floor(H - y * W + 0.5)); };
  const auto near = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (image.valid(x + dx, y + dy) && (image.pixel(x + dx, y + dy) & 0xFFFFFF) == 0xC80000) return true;
    return false;
  };
  EXPECT_TRUE(near(X(0.175 * u), Y(0.16 * u)));
  EXPECT_TRUE(near(X(1 - 0.05 * u), Y(lh - 0.05 * u)));
  DestroyWindow(d->window());
}

// The viewer's "Формат" button opens the program's number format dialog on a copy of the table's format
// (widths up to 20); OK gives the table the fixed form with 3 digits and every line is filled again.
TEST(TableWindows, NumberFormatDialogOfTheViewer) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::RunningProgram program(SW_SHOW);
  Table table(2, 0, false);
  for (int i = 0; i < 3; ++i) {
    const double r[2] = {static_cast<double>(i), i * 1.5};
    table.AddRow(r);
  }
  auto* viewer = new velto::plots::TableViewer(kvShell->GetFrame(), &table, "rows", false);
  ASSERT_TRUE(static_cast<bool>(velto::plots::TableViewer::NumberFormatEditor()));
  int maxWidth = 0;
  const auto previous = SetModalQtDialogHook([&](QDialog& dialog) {
    auto* f = dynamic_cast<velto::iface::dlgNumberFormat*>(&dialog);
    if (!f) return;
    maxWidth = f->Width()->maximum();
    f->Mode()->setCurrentIndex(f->Mode()->findData(0));
    f->Width()->setValue(8);
    f->Digits()->setValue(3);
    velto::test::ClickButton(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  });
  velto::test::ClickControl(GetDlgItem(viewer->window(), 106));  // "Format"
  SetModalQtDialogHook(previous);
  EXPECT_EQ(maxWidth, 20);
  EXPECT_EQ(table.GetNumberFormat().mode, 0);
  EXPECT_EQ(ItemText(viewer->list(), 1, 1), "   1.500");
  EXPECT_EQ(ItemText(viewer->list(), 2, 0), "   2.000");
  SendMessage(viewer->window(), WM_CLOSE, 0, 0);
}

// A click on a value of the viewer opens it in a read-only edit over its cell with all of its text
// selected; Ctrl+C copies it, typing changes nothing, a click on another value moves the edit there and
// leaving the edit closes it.
TEST(TableWindows, AClickedValueOpensReadOnlyToBeCopied) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::RunningProgram program(SW_SHOW);
  Table table(3, 0, false);
  for (int i = 0; i < 4; ++i) {
    const double r[3] = {static_cast<double>(i), i * 0.25, -3.0 * i};
    table.AddRow(r);
  }
  auto* viewer = new velto::plots::TableViewer(kvShell->GetFrame(), &table, "values", false);
  const HWND list = viewer->list();
  Settle();
  auto* view = dynamic_cast<QAbstractScrollArea*>(platform::internal::WidgetOf(list));
  ASSERT_NE(view, nullptr);
  const auto clickCell = [&](int row, int column) {
    RECT cell{LVIR_LABEL, column, 0, 0};
    EXPECT_TRUE(SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)));
    const QPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre - view->viewport()->pos());
    Settle();
    return cell;
  };
  const RECT cell = clickCell(2, 1);
  const HWND edit = viewer->cellEdit();
  ASSERT_TRUE(edit && IsWindow(edit));
  EXPECT_EQ(GetParent(edit), list);
  auto* field = qobject_cast<QLineEdit*>(platform::internal::WidgetOf(edit));
  ASSERT_NE(field, nullptr);
  const std::string shown = ItemText(list, 2, 1);
  EXPECT_EQ(field->text().toStdString(), shown);
  EXPECT_EQ(field->selectedText().toStdString(), shown);
  EXPECT_TRUE(field->isReadOnly());
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->geometry(), QRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top));
  QApplication::clipboard()->clear();
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown);
  QTest::keyClicks(field, "9");
  EXPECT_EQ(field->text().toStdString(), shown) << "the value cannot be changed";
  EXPECT_EQ(ItemText(list, 2, 1), shown);
  // Another value: the edit moves there.
  clickCell(0, 2);
  ASSERT_NE(viewer->cellEdit(), nullptr);
  EXPECT_FALSE(IsWindow(edit));
  auto* second = qobject_cast<QLineEdit*>(platform::internal::WidgetOf(viewer->cellEdit()));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text().toStdString(), ItemText(list, 0, 2));
  // Leaving it closes it.
  SetFocus(viewer->window());
  Settle();
  EXPECT_EQ(viewer->cellEdit(), nullptr);
  SendMessage(viewer->window(), WM_CLOSE, 0, 0);
}

// Ctrl+S typed in the diagram saves its picture, and not the project: the frame's shortcuts leave the
// keys of a window that takes its keys itself alone. The save dialog holds the picture's options in its
// panel beside the file list: the window's own size at first (read-only fields), the type's units, the
// proportional mode keeping the window's ratio, a white background offered at every opening, the JPEG
// options off for other types; a size out of bounds keeps the dialog open at OK with the field selected.
// The file has the size chosen: 800 pixels wide in PNG, 250 mm in WMF.
TEST(TableWindows, CtrlSInTheDiagramSavesItsPictureWithTheDialogsOptions) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes;
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  Table table(2, 0, false);
  for (int i = 0; i <= 10; ++i) {
    const double r[2] = {static_cast<double>(i), static_cast<double>(i)};
    table.AddRow(r);
  }
  velto::plots::DiagramWindow* d = velto::plots::DiagramWindow::Open(kvShell->GetFrame(), table, "chart");
  ASSERT_NE(d, nullptr);
  MoveWindow(d->window(), 40, 40, 520, 420, TRUE);
  Settle();
  RECT client{};
  GetClientRect(d->window(), &client);
  const int W = client.right, H = client.bottom;
  QWidget* widget = platform::internal::WidgetOf(d->window());
  ASSERT_NE(widget, nullptr);
  // The program asks the display whether Ctrl is held: the display's own key holds it.
  if (std::system("xdotool version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  const auto until = [](const std::function<bool()>& done, int ms) {
    QElapsedTimer wait;
    wait.start();
    while (!done() && wait.elapsed() < ms) velto::test::PumpMessages();
    return done();
  };
  const auto pressCtrlS = [&] {
    widget->activateWindow();
    ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
    QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
    for (int round = 0; round < 4; ++round) {
      MSG msg{};
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) kvShell->ProcessMessage(msg);
    }
    ASSERT_EQ(std::system("xdotool keyup ctrl"), 0);
  };
  // The save dialog the hook is given and its panel's controls, as the user meets them; the dialog is
  // rejected when the checks end before it was confirmed.
  struct Dialog {
    QFileDialog* files = nullptr;
    HWND panel = nullptr;
    explicit Dialog(HWND dialog)
        : files(qobject_cast<QFileDialog*>(platform::internal::WidgetOf(dialog))), panel(velto::test::FileDialogPanel(dialog)) {}
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    ~Dialog() {
      if (files && files->isVisible()) files->reject();
    }
    QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(platform::internal::WidgetOf(GetDlgItem(panel, id))); }
    QComboBox* combo(int id) const { return qobject_cast<QComboBox*>(platform::internal::WidgetOf(GetDlgItem(panel, id))); }
    std::string text(int id) const { return edit(id) ? edit(id)->text().toStdString() : std::string(); }
    QLineEdit* name() const { return files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
  };
  const auto choose = [](QComboBox* box, int index) {
    ASSERT_NE(box, nullptr);
    box->setFocus();
    while (box->currentIndex() != index) {
      const int before = box->currentIndex();
      QTest::keyClick(box, before < index ? Qt::Key_Down : Qt::Key_Up);
      if (box->currentIndex() == before) break;
    }
    velto::test::PumpMessages();
  };
  // Typed into a field, which is then left for the other one, with the mouse; the dialog is the active
  // window first, so that the field hears its focus go.
  const auto type = [&](QLineEdit* field, const char* text, QLineEdit* next) {
    ASSERT_NE(field, nullptr);
    field->window()->activateWindow();
    ASSERT_TRUE(until([&] { return field->window()->isActiveWindow(); }, 10000));
    QTest::mouseClick(field, Qt::LeftButton);
    field->setFocus();
    ASSERT_TRUE(until([&] { return field->hasFocus(); }, 10000));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromUtf8(text));
    if (next) {
      QTest::mouseClick(next, Qt::LeftButton);
      next->setFocus();
      ASSERT_TRUE(until([&] { return next->hasFocus(); }, 10000));
    }
    velto::test::PumpMessages();
  };
  const auto confirm = [&](const Dialog& g) {
    QTest::keyClick(g.name(), Qt::Key_Return);
    velto::test::PumpMessages();
  };

  // PNG, 800 pixels wide in the proportional mode.
  bool shown = false, inside = false, whiteOffered = false, jpegOptions = true, refused = false, refusedFocus = false;
  std::string ownWidth, ownHeight, rasterUnits, proportionalHeight;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (!name || std::string(name) != "SAVEPICTURE") return (void)EndDialog(dialog, IDCANCEL);
    const Dialog g(dialog);
    ASSERT_NE(g.files, nullptr);
    ASSERT_NE(g.panel, nullptr);
    shown = until([&] { return g.files->isVisible(); }, 20000);
    QWidget* panel = platform::internal::WidgetOf(g.panel);
    RECT outer{}, inner{};
    GetWindowRect(dialog, &outer);
    GetWindowRect(g.panel, &inner);
    inside = panel && g.files->isAncestorOf(panel) && panel->isVisible() && inner.left >= outer.left &&
             inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
    if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(dialog, std::string(folder) + "/save-picture-dialog.png");
    whiteOffered = IsDlgButtonChecked(g.panel, 1007) == BST_CHECKED;
    // WMF is offered first; PNG is the fifth type.
    choose(g.files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")), 4);
    ownWidth = g.text(1003);
    ownHeight = g.text(1004);
    EXPECT_TRUE(g.edit(1003)->isReadOnly());
    rasterUnits = g.combo(1002)->currentText().toStdString();
    jpegOptions = IsWindowEnabled(GetDlgItem(g.panel, 1009)) != FALSE;
    choose(g.combo(1001), 1);
    EXPECT_FALSE(g.edit(1003)->isReadOnly());
    type(g.edit(1003), "800", g.edit(1004));
    proportionalHeight = g.text(1004);
    type(g.name(), (dir / "chart").string().c_str(), nullptr);
    type(g.edit(1003), "0", nullptr);
    confirm(g);
    refused = g.files->isVisible();
    refusedFocus = until([&] { return QApplication::focusWidget() == g.edit(1003); }, 20000) &&
                   g.edit(1003)->selectedText() == QStringLiteral("0");
    type(g.edit(1003), "800", g.edit(1004));
    confirm(g);
  });
  pressCtrlS();
  ASSERT_TRUE(until([&] { return std::filesystem::exists(dir / "chart.png"); }, 20000));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(inside) << "the options are in the save dialog";
  EXPECT_TRUE(whiteOffered);
  EXPECT_EQ(ownWidth, std::to_string(W));
  EXPECT_EQ(ownHeight, std::to_string(H));
  EXPECT_EQ(rasterUnits, "pixel");
  EXPECT_FALSE(jpegOptions);
  const int expectedHeight = static_cast<int>(static_cast<double>(H) / W * 800 + 0.5);
  EXPECT_EQ(proportionalHeight, std::to_string(expectedHeight));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(refusedFocus);
  // Not the project's save: no box, no other file.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  // The picture at the size chosen on white, the line y = x through the plot's middle in the first
  // column's pen (200, 0, 0), where the diagram's layout puts it.
  {
    const int w = 800, h = expectedHeight;
    const double lh = static_cast<double>(h) / w, u = lh < 1 ? lh : 1;
    const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
    const int midX = static_cast<int>(std::floor((left + right) / 2 * w + 0.5));
    const int midY = static_cast<int>(std::floor(h - (bottom + top) / 2 * w + 0.5));
    const std::string script = (velto::test::SourceDir() / "tests" / "plots" / "read_png.py").string();
    const std::string cmd = "python3 " + script + " " + (dir / "chart.png").string() + " " + std::to_string(w) + " " +
                            std::to_string(h) + " 3,3,255,255,255 " + std::to_string(midX) + "," + std::to_string(midY) + ",200,0,0";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // WMF: sizes in a length unit between 0.01 and 1 metre; the type saved last is offered first, the
  // proportional mode is kept from the last opening. 1500 mm is refused at OK, 250 mm taken: the file is 0.25 m wide at 1200 units per inch.
  bool wmfRefused = false, wmfWhite = false;
  int wmfMode = -1, wmfOpenedOn = -1;
  std::string metres, millimetres;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (!name || std::string(name) != "SAVEPICTURE") return (void)EndDialog(dialog, IDCANCEL);
    const Dialog g(dialog);
    ASSERT_NE(g.files, nullptr);
    ASSERT_NE(g.panel, nullptr);
    until([&] { return g.files->isVisible(); }, 20000);
    wmfWhite = IsDlgButtonChecked(g.panel, 1007) == BST_CHECKED;
    // The dialog opens on the type saved last; WMF is the first.
    wmfOpenedOn = g.files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentIndex();
    choose(g.files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")), 0);
    wmfMode = g.combo(1001)->currentIndex();
    metres = g.combo(1002)->currentText().toStdString();
    choose(g.combo(1002), 2);  // m, cm, mm, ...
    type(g.name(), (dir / "chart2").string().c_str(), nullptr);
    type(g.edit(1003), "1500", nullptr);
    confirm(g);
    wmfRefused = g.files->isVisible();
    type(g.edit(1003), "250", g.edit(1004));
    millimetres = g.text(1003);
    confirm(g);
  });
  pressCtrlS();
  platform::SetModalDialogHook(nullptr);
  ASSERT_TRUE(until([&] { return std::filesystem::exists(dir / "chart2.wmf"); }, 20000));
  EXPECT_TRUE(wmfWhite);
  EXPECT_EQ(wmfOpenedOn, 4) << "PNG, saved last";
  EXPECT_EQ(wmfMode, 1);
  EXPECT_EQ(metres, "m");
  EXPECT_TRUE(wmfRefused);
  EXPECT_EQ(millimetres, "250.00000");
  std::ifstream placeable(dir / "chart2.wmf", std::ios::binary);
  unsigned char head[16] = {};
  placeable.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(head[10] | (head[11] << 8), 11811);
  EXPECT_EQ(head[14] | (head[15] << 8), 1200);
  DestroyWindow(d->window());
}

// A window beyond the screen's edge comes back inside it, one larger than the screen is cut to it.
TEST(TableWindows, AWindowIsMovedInsideTheScreen) {
  const RECT screen{0, 0, 1280, 1000};
  struct Case {
    RECT window, expected;
  };
  const Case cases[] = {
      {{100, 100, 740, 580}, {100, 100, 740, 580}},     // inside: kept
      {{900, 700, 1540, 1180}, {640, 520, 1280, 1000}},  // beyond the right and bottom edges
      {{-50, -20, 590, 460}, {0, 0, 640, 480}},          // beyond the top left corner
      {{10, 10, 1410, 1210}, {0, 0, 1280, 1000}},        // larger than the screen
  };
  for (const Case& c : cases) {
    const RECT r = velto::plots::FitInside(c.window, screen);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

// A table opened in the program: its diagram at the top left of the frame's work area and its viewer at
// the top right, both below the frame's menu and bars and whole on the screen.
TEST(TableWindows, TheDiagramAndTheViewerOpenOnTheScreenBelowTheFramesBars) {
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes;
  velto::test::RunningProgram program(SW_SHOW);
  velto::test::TempDir dir;
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1000, 800, TRUE);
  Settle();
  const auto file = dir / "result.tbl";
  velto::test::WriteFile(file, "2\ntime [s]\nx [m]\n0 0\n1 1\n2 4\n");
  ASSERT_TRUE(velto::plots::OpenTableFile(frame, kvstring(file.string())));
  Settle();
  Found found;
  EnumWindows(CollectPlotWindows, reinterpret_cast<LPARAM>(&found));
  ASSERT_NE(found.diagram, nullptr);
  ASSERT_NE(found.viewer, nullptr);
  HWND client = kvShell->GetClient();
  ASSERT_NE(client, nullptr);
  RECT work{};
  GetClientRect(client, &work);
  POINT corner{0, 0};
  ClientToScreen(client, &corner);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  RECT diagram{}, viewer{};
  GetWindowRect(found.diagram, &diagram);
  GetWindowRect(found.viewer, &viewer);
  EXPECT_EQ(diagram.left, corner.x);
  EXPECT_EQ(diagram.top, corner.y);
  EXPECT_EQ(viewer.right, corner.x + work.right);
  EXPECT_EQ(viewer.top, corner.y);
  for (const RECT& r : {diagram, viewer}) {
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, corner.y) << "below the menu and the bars";
    EXPECT_LE(r.right, screenWidth);
    EXPECT_LE(r.bottom, screenHeight);
  }
  DestroyWindow(found.diagram);
  SendMessage(found.viewer, WM_CLOSE, 0, 0);
}

// Rubber bands dragged on the diagram window: the left button zooms into the rectangle, the right one
// zooms out so that the present view fills it; with Shift the rectangle acts on x alone, with Ctrl on y
// alone. T makes the y commands act on the current column alone (Tab moves it on), Y scales that
// column's axis to its data. Each range is checked against the band formulas (then the axis's own
// scaling), and the curves are found on the display where the new ranges put them.
TEST(TableWindows, DiagramBandsZoomInAndOutAlongEitherAxis) {
  using velto::plots::AxisScale;
  using velto::plots::Range;
  velto::test::EnsureApplication();
  velto::test::RunningProgram program(SW_SHOW);
  Table table(3, 0, false);
  for (int i = 0; i <= 10; ++i) {
    const double r[3] = {static_cast<double>(i), static_cast<double>(i), 0.3 * i};
    table.AddRow(r);
  }
  velto::plots::DiagramWindow* w = velto::plots::DiagramWindow::Open(kvShell->GetFrame(), table, "bands");
  ASSERT_NE(w, nullptr);
  MoveWindow(w->window(), 40, 40, 560, 440, TRUE);
  Settle();
  velto::plots::TableDiagram& d = w->diagram();
  ASSERT_TRUE(d.SeparateYAxes());
  RECT client{};
  GetClientRect(w->window(), &client);
  const int W = client.right, H = client.bottom;
  // The plot area of three columns (two y axes side by side), isotropic, W pixels per unit, y up.
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.34 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto X = [&](double x) { return static_cast<int>(std::floor(x * W + 0.5)); };
  const auto Y = [&](double y) { return static_cast<int>(std::floor(H - y * W + 0.5)); };
  const auto LX = [&](int px) { return static_cast<double>(px) / W; };
  const auto LY = [&](int py) { return static_cast<double>(H - py) / W; };

  QWidget* widget = platform::internal::WidgetOf(w->window());
  ASSERT_NE(widget, nullptr);
  const auto at = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(w->window(), &p);
    return widget->mapFromGlobal(QPoint(p.x, p.y));
  };
  const auto drag = [&](Qt::MouseButton button, Qt::KeyboardModifiers keys, int x1, int y1, int x2, int y2) {
    QTest::mousePress(widget, button, keys, at(x1, y1));
    QTest::mouseMove(widget, at(x2, y2));
    QTest::mouseRelease(widget, button, keys, at(x2, y2));
    Settle();
  };
  const auto key = [&](Qt::Key k) {
    QTest::keyClick(widget, k);
    Settle();
  };
  // The range an axis is to take: the band formula (in: the part under the band; out: the range whose
  // part under the band is the present view), then the axis's own scaling.
  const auto expected = [](const AxisScale& axis, double p0, double p1, double b1, double b2, bool out) {
    const double a = std::min(b1, b2), b = std::max(b1, b2), lo = axis.low, hi = axis.high;
    Range r = out ? Range{lo - (a - p0) * (hi - lo) / (b - a), lo - (a - p1) * (hi - lo) / (b - a)}
                  : Range{lo + (a - p0) * (hi - lo) / (p1 - p0), lo + (b - p0) * (hi - lo) / (p1 - p0)};
    AxisScale copy = axis;
    return velto::plots::ScaleAxis(copy, r, true);
  };
  const auto same = [](const AxisScale* a, Range r) {
    return std::fabs(a->low - r.low) <= 1e-5 * (r.high - r.low) && std::fabs(a->high - r.high) <= 1e-5 * (r.high - r.low);
  };
  const auto curveAt = [&](int column, double x, double y, unsigned rgb) {
    const AxisScale *ax = d.XAxis(), *ay = d.YAxis(column);
    const double lx = left + (x - ax->low) / (ax->high - ax->low) * (right - left);
    const double ly = bottom + (y - ay->low) / (ay->high - ay->low) * (top - bottom);
    const auto shown = velto::test::ShownPixels(w->window());
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = X(lx) + dx, py = Y(ly) + dy;
        if (py >= 0 && py < static_cast<int>(shown.size()) && px >= 0 && px < W &&
            (shown[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] & 0xFFFFFF) == rgb)
          return true;
      }
    return false;
  };
  constexpr unsigned kRed = 0xC80000, kBlue = 0x0000C8;  // the pens of data columns 0 and 1

  // Zoom out with the right button into the middle fifth of the plot both ways: every axis's old view
  // fills the band, and the curves shrink into it.
  const int bx1 = X(left + 0.4 * (right - left)), bx2 = X(left + 0.6 * (right - left));
  const int by1 = Y(bottom + 0.6 * (top - bottom)), by2 = Y(bottom + 0.4 * (top - bottom));
  AxisScale x0 = *d.XAxis(), y0 = *d.YAxis(0), y1 = *d.YAxis(1);
  drag(Qt::RightButton, Qt::NoModifier, bx1, by1, bx2, by2);
  const Range ex = expected(x0, left, right, LX(bx1), LX(bx2), true);
  EXPECT_TRUE(same(d.XAxis(), ex)) << d.XAxis()->low << " " << d.XAxis()->high << " / " << ex.low << " " << ex.high;
  EXPECT_LE(d.XAxis()->low, -10.0f);
  EXPECT_GE(d.XAxis()->high, 20.0f);
  EXPECT_TRUE(same(d.YAxis(0), expected(y0, bottom, top, LY(by1), LY(by2), true)));
  EXPECT_TRUE(same(d.YAxis(1), expected(y1, bottom, top, LY(by1), LY(by2), true)));
  EXPECT_TRUE(curveAt(0, 5, 5, kRed));
  EXPECT_TRUE(curveAt(1, 5, 1.5, kBlue));
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(w->window(), std::string(folder) + "/diagram-zoomed-out.png");

  // Shift and the left button: into the band along x alone, the y axes stay.
  x0 = *d.XAxis();
  y0 = *d.YAxis(0);
  y1 = *d.YAxis(1);
  const int sx1 = X(left + 0.3 * (right - left)), sx2 = X(left + 0.7 * (right - left));
  drag(Qt::LeftButton, Qt::ShiftModifier, sx1, by1, sx2, by1 + 2);
  EXPECT_TRUE(same(d.XAxis(), expected(x0, left, right, LX(sx1), LX(sx2), false)));
  EXPECT_EQ(d.YAxis(0)->low, y0.low);
  EXPECT_EQ(d.YAxis(0)->high, y0.high);
  EXPECT_EQ(d.YAxis(1)->high, y1.high);

  // Ctrl and the right button: out along y alone, x stays.
  x0 = *d.XAxis();
  const int cy1 = Y(bottom + 0.75 * (top - bottom)), cy2 = Y(bottom + 0.25 * (top - bottom));
  drag(Qt::RightButton, Qt::ControlModifier, bx1, cy1, bx1 + 2, cy2);
  EXPECT_EQ(d.XAxis()->low, x0.low);
  EXPECT_EQ(d.XAxis()->high, x0.high);
  EXPECT_TRUE(same(d.YAxis(0), expected(y0, bottom, top, LY(cy1), LY(cy2), true)));
  EXPECT_TRUE(same(d.YAxis(1), expected(y1, bottom, top, LY(cy1), LY(cy2), true)));

  // A band without height along y does nothing.
  y0 = *d.YAxis(0);
  drag(Qt::RightButton, Qt::ControlModifier, bx1, cy1, bx1 + 30, cy1);
  EXPECT_EQ(d.YAxis(0)->low, y0.low);
  EXPECT_EQ(d.YAxis(0)->high, y0.high);

  // T: the y commands act on the current column alone; Tab makes the second column current. A band
  // along y now moves its axis only.
  key(Qt::Key_T);
  EXPECT_TRUE(d.settings().currentColumnOnly);
  key(Qt::Key_Tab);
  ASSERT_EQ(d.settings().currentColumn, 1);
  y0 = *d.YAxis(0);
  y1 = *d.YAxis(1);
  drag(Qt::LeftButton, Qt::ControlModifier, bx1, cy1, bx1 + 2, cy2);
  EXPECT_EQ(d.YAxis(0)->low, y0.low);
  EXPECT_EQ(d.YAxis(0)->high, y0.high);
  EXPECT_TRUE(same(d.YAxis(1), expected(y1, bottom, top, LY(cy1), LY(cy2), false)));

  // Y: the current column's axis scaled to its data {0, 3}; the other keeps its zoom.
  AxisScale fit = *d.YAxis(1);
  fit.alignment = 0;
  const Range data = velto::plots::FitAxis(fit, Range{0, 3});
  key(Qt::Key_Y);
  EXPECT_TRUE(same(d.YAxis(1), data)) << d.YAxis(1)->low << " " << d.YAxis(1)->high;
  EXPECT_EQ(d.YAxis(0)->high, y0.high);
  EXPECT_TRUE(d.settings().currentColumnOnly);
  const double midX = std::clamp((d.XAxis()->low + d.XAxis()->high) / 2.0, 0.0, 10.0);
  EXPECT_TRUE(curveAt(1, midX, 0.3 * midX, kBlue));
  // T again: all columns.
  key(Qt::Key_T);
  EXPECT_FALSE(d.settings().currentColumnOnly);
  DestroyWindow(w->window());
}
