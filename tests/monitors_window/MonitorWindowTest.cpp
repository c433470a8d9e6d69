// Monitors in the running program on a display: a monitor of the pendulum's x coordinate opened before
// a run grows one record per output step, with values on the pendulum's motion (an independent RK4
// solution) and equal to the sensor table a batch run of the same command writes; a monitor of the same
// sensor opened after the run reads the journal and shows the same curve, pixel for pixel, at the rows'
// positions that the plot layout gives. A sensor without a value writes 0 and stops the run; the
// plotting commands' dialog offers their own objects; the end of research keeps a run's curve until the
// next research (an empty monitor hides).
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"
#include "monitors/DigitalBoard.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorDialogs.h"
#include "monitors/MonitorRequest.h"
#include "monitors/MonitorRanges.h"
#include "plots/TableDiagram.h"
#include "plots/TableViewer.h"
#include "platform/WinBeep.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "platform/WinUser.h"
#include "shell/FrameCommands.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeItemClicks.h"
#include "tests/support/ListCellClicks.h"
#include "texted/ListCellEdit.h"
#include "texted/UnitsPopup.h"

#include <gtest/gtest.h>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using velto::monitors::monitor;

void SettleMonitors() { velto::test::Settle(std::chrono::seconds(3)); }

// θ'' = −g/L sin θ from 30° at rest, by the classical Runge–Kutta method with steps of 10 µs (the last
// one shorter). The motion is carried on from the last time asked for when the next one is later, so a
// run's rows in order cost one pass over the run.
double PendulumAngleAt(double t) {
  constexpr double gl = 9.80665 / 1.0, kStep = 1e-5;
  struct State {
    double t, th, w;
  };
  const auto step = [gl](State s, double h) {
    const double k1t = s.w, k1w = -gl * std::sin(s.th);
    const double k2t = s.w + 0.5 * h * k1w, k2w = -gl * std::sin(s.th + 0.5 * h * k1t);
    const double k3t = s.w + 0.5 * h * k2w, k3w = -gl * std::sin(s.th + 0.5 * h * k2t);
    const double k4t = s.w + h * k3w, k4w = -gl * std::sin(s.th + h * k3t);
    return State{s.t + h, s.th + h / 6 * (k1t + 2 * k2t + 2 * k3t + k4t), s.w + h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w)};
  };
  static const State start{0.0, 30.0 * M_PI / 180.0, 0.0};
  static State at = start;
  static long steps = 0;  // whole steps taken to `at`
  if (t < at.t) {
    at = start;
    steps = 0;
  }
  while ((steps + 1) * kStep <= t) {
    at = step(at, kStep);
    at.t = static_cast<double>(++steps) * kStep;
  }
  return t > at.t ? step(at, t - at.t).th : at.th;
}

// The rows (time, x, z) of the sensor table the batch run wrote.
std::vector<std::array<double, 3>> ReadSensorRows(const fs::path& file) {
  std::vector<std::array<double, 3>> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::array<double, 3> r{};
    if (s >> r[0] >> r[1] >> r[2]) rows.push_back(r);
  }
  return rows;
}

std::vector<std::vector<unsigned>> PanePixels(monitor& m) { return velto::test::ShownPixels(m.GetPane()); }

// How many of every 9th row of a one-curve monitor are drawn in the first curve colour at the pixel the
// plot layout gives them (or a neighbour), of those checked; a busy machine may show the picture a few
// refreshes late, so it is looked at again for a while until all are there.
int RowsDrawn(monitor& m, int* checked) {
  int found = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto p = PanePixels(m);
    RECT client{};
    GetClientRect(m.GetPane(), &client);
    const int W = client.right, H = client.bottom;
    velto::plots::TableDiagram& d = *m.GetDiagram();
    const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
    const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
    const auto* ax = d.XAxis();
    const auto* ay = d.YAxis(0);
    const COLORREF pen = velto::monitors::CurveColors()[0];
    const unsigned curve = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
    found = 0;
    *checked = 0;
    for (int r = 0; r < d.GetRowCount(); r += 9) {
      const int cx = static_cast<int>(std::floor((left + (*d(0, r) - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5));
      const int cy = static_cast<int>(std::floor(H - (bottom + (*d(1, r) - ay->low) / (ay->high - ay->low) * (top - bottom)) * W + 0.5));
      ++*checked;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int qx = cx + dx, qy = cy + dy;
          near = qy >= 0 && qy < static_cast<int>(p.size()) && qx >= 0 && qx < static_cast<int>(p[0].size()) &&
                 (p[static_cast<std::size_t>(qy)][static_cast<std::size_t>(qx)] & 0xFFFFFF) == curve;
        }
      found += near;
    }
    if (found == *checked) break;
    SettleMonitors();
  }
  return found;
}

}  // namespace

TEST(MonitorWindow, ARunGrowsTheCurveAndTheJournalShowsTheSame) {
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
  // The table of the same dynamics command, written by a batch run in full precision.
  const std::string run = "cd '" + dir.path().string() + "' && '" + velto::test::ProgramPath().string() +
                          "' '[hide tableFormat=%.12e]' 'pendulum.vlr@result@1' >/dev/null 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0);
  const auto table = ReadSensorRows(dir / "pendulum_result.tbl");
  ASSERT_GT(table.size(), 150u);

  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1240, 960, TRUE);
  velto::test::PumpMessages();
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode
  velto::test::PumpMessages();
  ASSERT_TRUE(m->GetProject()->IsFixed());
  mvkPassport* x = m->GetProject()->GetRoot()->FindChild(kvstring("x"));
  ASSERT_NE(x, nullptr);

  // A monitor opened before the run: empty, titled with the program's text and its number.
  HWND during = velto::monitors::CreateMonitorFromObjects({x}, kvstring());
  ASSERT_NE(during, nullptr);
  monitor* a = monitor::Of(during);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTitle().ToUtf8(), "Монитор 1");
  ASSERT_TRUE(a->HasDiagram());
  EXPECT_EQ(a->GetDiagram()->GetRowCount(), 0);
  MoveWindow(during, 0, 0, 600, 460, TRUE);
  SettleMonitors();

  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);  // dynamics: 4 s, output every 0.02 s
  SettleMonitors();
  velto::plots::TableDiagram& da = *a->GetDiagram();
  // The argument's axis is titled with the program's text for time, in the 8-bit text it is drawn in.
  EXPECT_EQ(kvstring(da.XAxis()->name.c_str()), kvstring::FromUtf8("Время"));
  // One record per output step: the same times as the table's rows, and the same values.
  // The table starts with the state before the first step (t = 0); the monitor with the first state
  // the run reports.
  ASSERT_EQ(table[0][0], 0.0);
  ASSERT_EQ(static_cast<std::size_t>(da.GetRowCount()), table.size() - 1);
  for (int r = 0; r < da.GetRowCount(); ++r) {
    const auto& row = table[static_cast<std::size_t>(r) + 1];
    const double t = *da(0, r), value = *da(1, r);
    ASSERT_NEAR(t, row[0], 1e-11) << r;
    EXPECT_NEAR(value, row[1], 1e-11 * std::max(1.0, std::fabs(row[1]))) << r;
    // On the pendulum's motion: x = L sin θ.
    EXPECT_NEAR(value, std::sin(PendulumAngleAt(t)), 2e-4) << t;
  }

  // A monitor of the same sensor opened after the run: filled from the journal.
  HWND after = velto::monitors::CreateMonitorFromObjects({x}, kvstring());
  ASSERT_NE(after, nullptr);
  monitor* b = monitor::Of(after);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTitle().ToUtf8(), "Монитор 2");
  velto::plots::TableDiagram& db = *b->GetDiagram();
  ASSERT_EQ(db.GetRowCount(), da.GetRowCount());
  for (int r = 0; r < db.GetRowCount(); ++r) {
    EXPECT_EQ(*db(0, r), *da(0, r)) << r;
    EXPECT_EQ(*db(1, r), *da(1, r)) << r;
  }

  // Both pictures side by side at one size, their scales fitted to the data (Home), in a frame wide
  // enough for both (the menus' clicks placed it smaller).
  MoveWindow(frame, 0, 0, 1240, 960, TRUE);
  MoveWindow(during, 0, 0, 600, 460, TRUE);
  MoveWindow(after, 610, 0, 600, 460, TRUE);
  SettleMonitors();
  velto::test::PressKeyIn(during, Qt::Key_Home);
  velto::test::PressKeyIn(after, Qt::Key_Home);
  SettleMonitors();
  const auto pa = PanePixels(*a), pb = PanePixels(*b);
  ASSERT_FALSE(pa.empty());
  ASSERT_EQ(pa.size(), pb.size());
  RECT client{};
  GetClientRect(a->GetPane(), &client);
  const int W = client.right, H = client.bottom;
  ASSERT_EQ(static_cast<int>(pa.size()), H);
  ASSERT_EQ(static_cast<int>(pa[0].size()), W);
  // The plot area of a diagram with one curve: isotropic, W pixels per unit, y up.
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto px = [&](velto::plots::TableDiagram& d, double t) {
    const auto* ax = d.XAxis();
    return static_cast<int>(std::floor((left + (t - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5));
  };
  const auto py = [&](velto::plots::TableDiagram& d, double v) {
    const auto* ay = d.YAxis(0);
    return static_cast<int>(std::floor(H - (bottom + (v - ay->low) / (ay->high - ay->low) * (top - bottom)) * W + 0.5));
  };
  const COLORREF pen = velto::monitors::CurveColors()[0];
  const unsigned curve = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
  const auto near = [&](const std::vector<std::vector<unsigned>>& p, int cx, int cy) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = cx + dx, qy = cy + dy;
        if (qy >= 0 && qy < H && qx >= 0 && qx < W && (p[static_cast<std::size_t>(qy)][static_cast<std::size_t>(qx)] & 0xFFFFFF) == curve)
          return true;
      }
    return false;
  };
  EXPECT_EQ(da.XAxis()->low, db.XAxis()->low);
  EXPECT_EQ(da.XAxis()->high, db.XAxis()->high);
  EXPECT_EQ(da.YAxis(0)->low, db.YAxis(0)->low);
  EXPECT_EQ(da.YAxis(0)->high, db.YAxis(0)->high);
  const int rows = da.GetRowCount();
  for (int r = rows / 9; r < rows; r += rows / 9) {
    const double t = *da(0, r), v = *da(1, r);
    const int cx = px(da, t), cy = py(da, v);
    EXPECT_TRUE(near(pa, cx, cy)) << "during the run, row " << r << " at " << cx << "," << cy;
    EXPECT_TRUE(near(pb, px(db, t), py(db, v))) << "from the journal, row " << r;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        EXPECT_EQ(pa[static_cast<std::size_t>(cy + dy)][static_cast<std::size_t>(cx + dx)] & 0xFFFFFF,
                  pb[static_cast<std::size_t>(cy + dy)][static_cast<std::size_t>(cx + dx)] & 0xFFFFFF)
            << "row " << r << " offset " << dx << "," << dy;
  }
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) {
    fs::create_directories(folder);
    velto::test::SaveWindowPicture(during, std::string(folder) + "/monitor-during-run.png");
    velto::test::SaveWindowPicture(after, std::string(folder) + "/monitor-from-journal.png");
  }

  // Ranges and units: the argument and the one curve; bad numbers stop the application with their
  // message, a maximum equal to the minimum is taken, and millimetres multiply the values by 1000.
  {
    using velto::monitors::ApplyRangeRows;
    auto rows = velto::monitors::ReadRangeRows(*a);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, kvstring("x"));
    // The last pending desk message as "group+number arg1 arg2", taken off the desk.
    const auto desk = [] {
      InfoDesk* d = GetInfoDesk();
      if (d->GetCount() == 0) return std::string();
      const InfoDesk::Pending p = d->GetPending(d->GetCount() - 1);
      kvstring text;
      d->PopText(text);
      return std::to_string(p.group) + "+" + std::to_string(p.number) + " " + p.args[0].ToUtf8() + " " + p.args[1].ToUtf8();
    };
    auto bad = rows;
    bad[1].minText = kvstring("abc");
    EXPECT_EQ(ApplyRangeRows(*a, bad, a->GetTitle()), 1);
    EXPECT_EQ(desk(), "5400+40 MIN x");
    bad = rows;
    bad[0].maxText = kvstring("1");
    bad[0].minText = kvstring("2");
    EXPECT_EQ(ApplyRangeRows(*a, bad, a->GetTitle()), 0);
    EXPECT_EQ(desk(), "5400+41 " + rows[0].name.ToUtf8() + " ");
    const double before = *da(1, 10);
    auto good = rows;
    good[0].minText = kvstring("1");
    good[0].maxText = kvstring("1");
    good[1].unitText = kvstring("[mm]");
    EXPECT_EQ(ApplyRangeRows(*a, good, kvstring()), -1);
    EXPECT_DOUBLE_EQ(*da(1, 10), 1000 * before);
    char text[64] = {};
    GetWindowText(during, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(a->GetTitle(), kvstring());
  }

  // Closing both: the next monitor is number 1 again.
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(during), 0);
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(after), 0);
  EXPECT_EQ(monitor::LiveCount(), 0);
  HWND again = velto::monitors::CreateMonitorFromObjects({x}, kvstring());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(monitor::Of(again)->GetTitle().ToUtf8(), "Монитор 1");
  // No sensor among the objects: nothing is made.
  EXPECT_EQ(velto::monitors::CreateMonitorFromObjects({m->GetProject()->GetRoot()->FindChild(kvstring("hinge"))}, kvstring()), nullptr);
  EXPECT_EQ(monitor::LiveCount(), 1);

  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
  SettleMonitors();
  EXPECT_EQ(monitor::LiveCount(), 0);
}

// A board of the pendulum's sensors: one row per sensor in the order asked (the hinge is none), the
// values at the end of a run where the pendulum is, and units of the same dimension only.
TEST(MonitorWindow, TheBoardShowsTheSensorsWhereTheRunLeftThem) {
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  velto::test::PumpMessages();
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode
  velto::test::PumpMessages();
  project* p = m->GetProject();
  mvkPassport* z = p->GetRoot()->FindChild(kvstring("z"));
  mvkPassport* hinge = p->GetRoot()->FindChild(kvstring("hinge"));
  mvkPassport* x = p->GetRoot()->FindChild(kvstring("x"));
  ASSERT_TRUE(z && hinge && x);
  const int before = velto::monitors::board::Counter();
  ASSERT_TRUE(velto::monitors::OpenBoardForObjects({z, hinge, x}, kvstring()));
  HWND client = kvShell->GetClient();
  velto::monitors::board* b = velto::monitors::board::Of(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTitle().ToUtf8(), "Табло " + std::to_string(before + 1));
  ASSERT_EQ(b->GetRowCount(), 2);
  EXPECT_EQ(b->CellText(0, 0), "z");
  EXPECT_EQ(b->CellText(1, 0), "x");

  // Before the run the bob hangs at x = 0.5 m. Units typed into x's units cell: seconds are refused with
  // the field left open, millimetres show the value in them.
  EXPECT_EQ(b->CellText(1, 1), "  5.0000e-01");
  UnitsPopup::SetMenuActive(false);  // "[" opens no units menu while typing here
  velto::test::ClickListCell(b->GetList(), 1, 2);
  HWND field = GetListViewCellEdit();
  ASSERT_NE(field, nullptr);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(GetParent(b->GetList()), std::string(folder) + "/board-units-cell.png");
  EXPECT_EQ(velto::test::TypedIntoCell("[s]"), field) << "refused: the field stays";
  ASSERT_FALSE(boxes.boxes.empty());
  kvstring differ;
  GetInfoDesk()->Add(5500, 12, x->GetUnits()->GetUnitsText(), kvstring("[s]"));
  GetInfoDesk()->PopText(differ);
  EXPECT_EQ(boxes.boxes.back().text, differ) << "the dimensions differ";
  EXPECT_EQ(b->CellText(1, 1), "  5.0000e-01");
  EXPECT_EQ(velto::test::TypedIntoCell("[mm]"), nullptr);
  EXPECT_EQ(b->CellText(1, 1), "  5.0000e+02");
  EXPECT_EQ(b->CellText(1, 2), "[mm]");
  // The name and the value are shown for copying only.
  ASSERT_NE(velto::test::ClickCellForField(b->GetList(), 1, 1), nullptr);
  EXPECT_EQ(velto::test::TypedIntoCell("7"), nullptr);
  EXPECT_EQ(b->CellText(1, 1), "  5.0000e+02");
  velto::test::ClickListCell(b->GetList(), 1, 2);
  EXPECT_EQ(velto::test::TypedIntoCell("[m]"), nullptr);
  EXPECT_EQ(b->CellText(1, 1), "  5.0000e-01");
  UnitsPopup::SetMenuActive(true);

  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);  // dynamics: 4 s
  SettleMonitors();
  const double th = PendulumAngleAt(4.0);
  EXPECT_NEAR(std::stod(b->CellText(0, 1)), -std::cos(th), 2e-4);
  EXPECT_NEAR(std::stod(b->CellText(1, 1)), std::sin(th), 2e-4);
  // The value as the default format writes it, in the unit system's metres.
  double shown = std::stod(b->CellText(1, 1));
  char text[32];
  std::snprintf(text, sizeof text, "%12.4e", shown);
  EXPECT_EQ(b->CellText(1, 1), text);
  // Millimetres: the value times 1000; seconds are refused and change nothing.
  ASSERT_TRUE(b->SetUnits(x, kvstring("[mm]")));
  EXPECT_NEAR(std::stod(b->CellText(1, 1)), 1000 * shown, 1e-3 * std::fabs(1000 * shown));
  EXPECT_EQ(b->CellText(1, 2), "[mm]");
  EXPECT_FALSE(b->SetUnits(x, kvstring("[s]")));
  EXPECT_EQ(b->CellText(1, 2), "[mm]");
  // One format for every row.
  b->SetNumberFormat(true, 10, 2);
  std::snprintf(text, sizeof text, "%10.2f", 1000 * shown);
  EXPECT_EQ(b->CellText(1, 1), text);
  // The board's number format command: the dialog starts from the first row's format and every row takes
  // the one chosen; cancelled, nothing changes.
  {
    auto& editor = velto::plots::TableViewer::NumberFormatEditor();
    const auto saved = editor;
    NumberFormat offered;
    bool confirm = false;
    editor = [&](HWND, NumberFormat* f) {
      offered = *f;
      *f = NumberFormat{1, 12, 3, f->maxWidth};
      return confirm;
    };
    HWND board = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
    const std::string before = b->CellText(0, 1);
    for (const bool ok : {false, true}) {
      confirm = ok;
      velto::test::ChooseInChild(board, 2421);
      EXPECT_EQ(offered.mode, 0);
      EXPECT_EQ(offered.width, 10);
      EXPECT_EQ(offered.digits, 2);
    }
    editor = saved;
    EXPECT_NE(b->CellText(0, 1), before);
    for (int r = 0; r < 2; ++r) {
      std::snprintf(text, sizeof text, "%12.3e", std::stod(b->CellText(r, 1)));
      EXPECT_EQ(b->CellText(r, 1), text) << r;
    }
    std::snprintf(text, sizeof text, "%12.3e", 1000 * shown);
    EXPECT_EQ(b->CellText(1, 1), text);
    b->SetNumberFormat(true, 10, 2);
  }
  // The copy: name, value and units of each row, one line each.
  const std::string copy = b->CopyText();
  EXPECT_EQ(copy, b->CellText(0, 0) + " " + b->CellText(0, 1) + " " + b->CellText(0, 2) + "\n" + "x " +
                      b->CellText(1, 1) + " [mm]\n");

  // The end of research empties, hides and disables the board; the next research shows it again with
  // its rows.
  HWND shownBoard = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  m->EndResearch(false);
  SettleMonitors();
  EXPECT_EQ(b->GetRowCount(), 0);
  EXPECT_FALSE(IsWindowVisible(shownBoard));
  EXPECT_FALSE(IsWindowEnabled(shownBoard));
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode again
  SettleMonitors();
  ASSERT_TRUE(p->IsFixed());
  EXPECT_TRUE(IsWindowVisible(shownBoard));
  EXPECT_TRUE(IsWindowEnabled(shownBoard));
  ASSERT_EQ(b->GetRowCount(), 2);
  EXPECT_EQ(b->CellText(0, 0), "z");
  EXPECT_EQ(b->CellText(1, 0), "x");

  if (p->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
  SettleMonitors();
}

// The board's "Copy" system command (and Ctrl+Insert in its list): one "name value units" line per row on the clipboard, 7-bit names
// byte for byte, and a Cyrillic name (held in the program's 8-bit code page) as UTF-8 text; a beep says it
// is done.
TEST(MonitorWindow, TheBoardCopiesItsRowsToTheClipboard) {
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  {
    std::ifstream in(velto::test::SourceDir() / "examples" / "pendulum.vlr");
    std::stringstream text;
    text << in.rdbuf();
    // A third sensor named in Cyrillic (the project text is in the program's code page).
    const std::string angle = kvstring::FromUtf8("угол").c_str();
    std::ofstream out(file);
    out << text.str() << "sensor " << angle << "=displacement( pivot, centre, ex );\n";
  }
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  velto::test::PumpMessages();
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);  // dynamics
  SettleMonitors();
  project* p = m->GetProject();
  mvkPassport* z = p->GetRoot()->FindChild(kvstring("z"));
  mvkPassport* x = p->GetRoot()->FindChild(kvstring("x"));
  mvkPassport* angle = p->GetRoot()->FindChild("угол"_kv);
  ASSERT_TRUE(z && x && angle);
  HWND client = kvShell->GetClient();
  const auto clipboardBytes = [] {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data("text/plain").toStdString() : std::string();
  };
  const auto copy = [&](HWND board) {
    const long beeps = platform::GetBeepCount();
    velto::test::ChooseFromSystemMenu(board, 777);
    EXPECT_EQ(platform::GetBeepCount(), beeps + 1);
    return clipboardBytes();
  };

  ASSERT_TRUE(velto::monitors::OpenBoardForObjects({z, x}, kvstring()));
  HWND latin = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  velto::monitors::board* b = velto::monitors::board::Of(latin);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetRowCount(), 2);
  // The system menu offers the copy.
  char item[32] = {};
  GetMenuString(GetSystemMenu(latin, FALSE), 777, item, sizeof item, MF_BYCOMMAND);
  EXPECT_STREQ(item, "Copy");
  const std::string zValue = b->CellText(0, 1), xValue = b->CellText(1, 1);
  ASSERT_FALSE(zValue.empty());
  const std::string units = b->CellText(0, 2);
  ASSERT_FALSE(units.empty());
  const std::string rows = "z " + zValue + " " + units + "\nx " + xValue + " " + units + "\n";
  EXPECT_EQ(copy(latin), rows);
  // Ctrl+Insert in the list copies the same; Insert alone does not.
  QWidget* list = platform::internal::WidgetOf(b->GetList());
  ASSERT_NE(list, nullptr);
  for (const bool ctrl : {false, true}) {
    QGuiApplication::clipboard()->clear();
    const long beeps = platform::GetBeepCount();
    QTest::keyClick(list, Qt::Key_Insert, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    velto::test::PumpMessages();
    EXPECT_EQ(clipboardBytes(), ctrl ? rows : std::string()) << ctrl;
    EXPECT_EQ(platform::GetBeepCount(), beeps + (ctrl ? 1 : 0)) << ctrl;
  }

  ASSERT_TRUE(velto::monitors::OpenBoardForObjects({angle}, kvstring()));
  HWND cyrillic = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  ASSERT_NE(cyrillic, latin);
  velto::monitors::board* c = velto::monitors::board::Of(cyrillic);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetRowCount(), 1);
  EXPECT_EQ(c->CellText(0, 1), xValue);
  EXPECT_EQ(copy(cyrillic), "угол " + xValue + " " + units + "\n");

  if (p->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
  SettleMonitors();
}

// The frame's commands of a new monitor and a new board: the sensors chosen in their dialogs (curves,
// the argument, the title) make the window.
TEST(MonitorWindow, TheFrameCommandsShowTheSensorsChosenInTheirDialogs) {
  velto::test::TempDir dir;
  const fs::path file = dir / "pendulum.vlr";
  fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = CreateProjectManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  velto::test::PumpMessages();
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode
  velto::test::PumpMessages();
  // Selects the candidate of that name and presses a button of the dialog.
  const auto choose = [](HWND dialog, const char* name, int button) {
    const int n = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      if (std::string(text) == name) velto::test::ClickListRow(GetDlgItem(dialog, 103), static_cast<int>(i));
    }
    velto::test::PressControl(dialog, button);
  };
  std::vector<std::string> candidates;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    const int n = static_cast<int>(SendDlgItemMessage(dialog, 103, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      SendDlgItemMessage(dialog, 103, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      candidates.push_back(text);
    }
    if (std::string(name) == "MonitorDialog") {
      choose(dialog, "x", 108);
      choose(dialog, "x", 108);  // once only
      velto::test::PressControl(dialog, 105);
      choose(dialog, "z", 108);
      velto::test::TypeIntoField(GetDlgItem(dialog, 102), "xz");
    } else {
      choose(dialog, "z", 105);
      velto::test::TypeIntoField(GetDlgItem(dialog, 102), "zb");
    }
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1311), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  // The project's sensors are offered (its own and the joint's coordinate among them), its scalars not.
  const auto offered = [&](const char* name) { return std::find(candidates.begin(), candidates.end(), name) != candidates.end(); };
  EXPECT_TRUE(offered("x") && offered("z") && offered("hinge.gamma"));
  EXPECT_FALSE(offered("length") || offered("mass") || offered("period"));
  HWND client = kvShell->GetClient();
  monitor* made = monitor::Of(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTitle(), kvstring("xz"));
  ASSERT_EQ(made->GetColumnCount(), 2);
  EXPECT_EQ(made->GetDiagram()->GetName(0), kvstring("z"));
  EXPECT_EQ(made->GetDiagram()->GetName(1), kvstring("x"));
  // A monitor made from an object afterwards plots it against time, not against the argument chosen in
  // the dialog.
  monitor* fromObject = monitor::Of(velto::monitors::CreateMonitorFromObjects({m->GetProject()->GetRoot()->FindChild(kvstring("x"))}, kvstring()));
  ASSERT_NE(fromObject, nullptr);
  ASSERT_EQ(fromObject->GetColumnCount(), 2);
  kvstring time;
  LoadResString(time, 36);
  EXPECT_EQ(fromObject->GetDiagram()->GetName(0), time);
  EXPECT_EQ(fromObject->GetDiagram()->GetName(1), kvstring("x"));

  // The board's dialog picks from the project's tree: "z" selected there and added, a constant refused.
  std::vector<bool> added;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "BoardDialog");
    HWND tree = GetDlgItem(dialog, 103);
    for (const char* object : {"length", "z"}) {
      HTREEITEM item = TreeView::FindObjectItem(tree, m->GetProject()->GetRoot()->FindChild(kvstring(object)), true);
      if (!item) continue;
      velto::test::ClickTreeItem(tree, item);
      velto::test::PressControl(dialog, 105);
      added.push_back(SendDlgItemMessage(dialog, 104, LVM_GETITEMCOUNT, 0, 0) > 0);
    }
    velto::test::TypeIntoField(GetDlgItem(dialog, 102), "zb");
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1312), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  velto::monitors::board* b = velto::monitors::board::Of(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTitle(), kvstring("zb"));
  ASSERT_EQ(b->GetRowCount(), 1);
  EXPECT_EQ(b->CellText(0, 0), "z");
  EXPECT_EQ(added, (std::vector<bool>{true})) << "z is offered and added; the constant length is not offered";

  // Cancelled: nothing is made.
  const int live = monitor::LiveCount();
  platform::SetModalDialogHook([](HWND dialog, const char*) { velto::test::PressControl(dialog, IDCANCEL); });
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1311), velto::test::MenuChoice::kChosen);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(monitor::LiveCount(), live);

  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
  SettleMonitors();
}

namespace {

// The pendulum with the lines added, copied into the directory, open in calculation mode in the running
// program (English texts).
manager* OpenPendulumWith(const fs::path& dir, const std::string& lines) {
  const fs::path file = dir / "pendulum.vlr";
  fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
  std::ofstream(file, std::ios::app) << lines;
  manager* m = CreateProjectManager();
  if (!m || !m->Open(kvstring(file.string()), true, false)) return m;
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1240, 960, TRUE);
  velto::test::PumpMessages();
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode
  velto::test::PumpMessages();
  return m;
}

void CloseSession(manager* m) {
  if (!m) return;
  if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
  m->Close(false);
  DestroyProjectManager(m);
  SettleMonitors();
}

std::vector<std::string> ListTexts(HWND dialog, int list) {
  std::vector<std::string> texts;
  const int n = static_cast<int>(SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[128] = {};
    SendDlgItemMessage(dialog, list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}

// Selects the candidate of that name and presses "Add".
void AddCandidate(HWND dialog, const std::string& name) {
  const std::vector<std::string> texts = ListTexts(dialog, 103);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == name) velto::test::ClickListRow(GetDlgItem(dialog, 103), static_cast<int>(i));
  velto::test::PressControl(dialog, 108);
}

void ChooseRadio(HWND dialog, int id) {
  velto::test::PressControl(dialog, id);
}

std::string WindowTextOf(HWND window) {
  char text[256] = {};
  GetWindowText(window, text, sizeof text);
  return text;
}

std::string ResourceText(int id) {
  kvstring s;
  LoadResString(s, id);
  return s.ToUtf8();
}

}  // namespace

// A sensor without a value during a run (the root of u − x in [0, 1] m once the pendulum's x is below
// 0): the monitor writes 0 for it, shows the message naming it once for each record however many of its
// sensors lack a value, and asks the run to stop, which ends the 4-second run early.
TEST(MonitorWindow, ASensorWithoutAValueWritesZeroAndStopsTheRun) {
  velto::test::TempDir dir;
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = OpenPendulumWith(dir.path(),
                                "function gap(u [m], h [m]) = #u - #h;\n"
                                "sensor root=equationRoot( gap, list( x ), domainX0 = 0 [m], domainX1 = 1 [m] );\n"
                                "sensor root2=equationRoot( gap, list( x ), domainX0 = 0 [m], domainX1 = 1 [m] );\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->GetProject() && m->GetProject()->IsFixed());
  mvkPassport* root = m->GetProject()->GetRoot();
  mvkPassport *x = root->FindChild(kvstring("x")), *r1 = root->FindChild(kvstring("root")), *r2 = root->FindChild(kvstring("root2"));
  ASSERT_TRUE(x && r1 && r2);
  HWND window = velto::monitors::CreateMonitorFromObjects({x, r1, r2}, kvstring());
  ASSERT_NE(window, nullptr);
  monitor* mon = monitor::Of(window);
  const std::size_t boxesBefore = boxes.boxes.size();
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);  // dynamics: 4 s
  SettleMonitors();
  velto::plots::TableDiagram& d = *mon->GetDiagram();
  ASSERT_EQ(d.GetNColumns(), 4);
  const int rows = d.GetRowCount();
  ASSERT_GT(rows, 10);
  // While x lies in [0, 1] both roots are x; from the first record with x below 0 on, both are 0.
  int first = rows;
  for (int r = 0; r < rows; ++r) {
    if (*d(1, r) < 0) {
      first = std::min(first, r);
      EXPECT_EQ(*d(2, r), 0.0) << r;
      EXPECT_EQ(*d(3, r), 0.0) << r;
    } else if (r < first) {
      EXPECT_NEAR(*d(2, r), *d(1, r), 1e-8) << r;
      EXPECT_NEAR(*d(3, r), *d(1, r), 1e-8) << r;
    }
  }
  ASSERT_LT(first, rows);
  // x = sin θ crosses 0 a quarter period after the release.
  EXPECT_NEAR(*d(0, first), 0.51, 0.03);
  // One message for each record without values, naming the first sensor without one.
  std::vector<std::string> texts;
  for (std::size_t i = boxesBefore; i < boxes.boxes.size(); ++i) texts.push_back(boxes.boxes[i].text.ToUtf8());
  ASSERT_EQ(static_cast<int>(texts.size()), rows - first) << (texts.empty() ? std::string() : texts.front());
  for (const std::string& t : texts) EXPECT_NE(t.find("The variable root has no value"), std::string::npos) << t;
  // The run stopped soon after: far before its 4 s.
  EXPECT_LT(*d(0, rows - 1), 1.0);
  CloseSession(m);
}

// The plotting commands' sensor dialog: the functions of the command (its parameter 3) are offered; in
// plot mode 0 the arguments are the command's own (its parameter 0), and OK without one chosen is refused
// with 5481 while the command names two (the dialog stays) and takes the only one when it names one; in
// plot mode 1 the argument is chosen among "time" and the functions, and none chosen is time. The
// caption and the monitor's title are the mode's texts (a title typed replaces it).
TEST(MonitorWindow, ThePlottingDialogOffersTheCommandsObjectsAndAsksForTheArgument) {
  velto::test::TempDir dir;
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = OpenPendulumWith(
      dir.path(),
      "command sweep=plotFx( list( length, mass ), list( 0.1 [m], 1 [kg] ), list( 2, 2 ), list( x, z ), swing );\n"
      "command sweep1=plotFx( list( length ), list( 0.1 [m] ), list( 2 ), list( x, z ), swing );\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->GetProject() && m->GetProject()->IsFixed());
  mvkPassport* root = m->GetProject()->GetRoot();
  mvkPassport *sweep = root->FindChild(kvstring("sweep")), *sweep1 = root->FindChild(kvstring("sweep1"));
  ASSERT_TRUE(sweep && sweep1);
  HWND frame = kvShell->GetFrame();
  velto::monitors::MonitorRequest& request = velto::monitors::SecondMonitorRequest();
  kvstring composed;
  InfoDesk::Compose(composed, 5400, 81);
  const std::string refusal = composed.ToUtf8().substr(composed.ToUtf8().find(':') + 1);

  // Plot mode 0, two arguments named: refused until one is chosen.
  velto::monitors::SetPlottingCommand(sweep, 0);
  std::string caption, title;
  std::vector<std::string> functions, arguments;
  bool stayed = false;
  std::size_t refusals = 0;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "MonitorDialog");
    caption = WindowTextOf(dialog);
    title = WindowTextOf(GetDlgItem(dialog, 102));
    functions = ListTexts(dialog, 103);
    AddCandidate(dialog, "z");
    const std::size_t before = boxes.boxes.size();
    velto::test::PressControl(dialog, IDOK);
    stayed = IsWindowVisible(dialog) != FALSE;
    for (std::size_t i = before; i < boxes.boxes.size(); ++i) refusals += boxes.boxes[i].text.ToUtf8().find(refusal) != std::string::npos;
    ChooseRadio(dialog, 105);
    arguments = ListTexts(dialog, 103);
    AddCandidate(dialog, "mass");
    velto::test::PressControl(dialog, IDOK);
  });
  HWND plotted = velto::monitors::NewMonitorDialog(frame);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(caption, ResourceText(274));
  EXPECT_EQ(title, ResourceText(274));
  EXPECT_EQ(functions, (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(arguments, (std::vector<std::string>{"length", "mass"}));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(refusals, 1u);
  ASSERT_NE(plotted, nullptr);
  EXPECT_EQ(request.names, std::vector<kvstring>{kvstring("z")});
  EXPECT_EQ(request.xName, kvstring("mass"));
  EXPECT_EQ(monitor::Of(plotted)->GetTitle().ToUtf8().rfind(ResourceText(274) + " ", 0), 0u) << monitor::Of(plotted)->GetTitle().ToUtf8();

  // Plot mode 0, one argument named: it is taken.
  velto::monitors::SetPlottingCommand(sweep1, 0);
  const std::size_t boxesBefore = boxes.boxes.size();
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    AddCandidate(dialog, "x");
    velto::test::PressControl(dialog, IDOK);
  });
  EXPECT_NE(velto::monitors::NewMonitorDialog(frame), nullptr);
  EXPECT_EQ(boxes.boxes.size(), boxesBefore);
  EXPECT_EQ(request.names, std::vector<kvstring>{kvstring("x")});
  EXPECT_EQ(request.xName, kvstring("length"));

  // Plot mode 1: "time" and the functions; none chosen is time; the title typed.
  velto::monitors::SetPlottingCommand(sweep, 1);
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    caption = WindowTextOf(dialog);
    AddCandidate(dialog, "x");
    ChooseRadio(dialog, 105);
    arguments = ListTexts(dialog, 103);
    velto::test::TypeIntoField(GetDlgItem(dialog, 102), "mine");
    velto::test::PressControl(dialog, IDOK);
  });
  plotted = velto::monitors::NewMonitorDialog(frame);
  platform::SetModalDialogHook(nullptr);
  velto::monitors::SetPlottingCommand(nullptr, 1);
  EXPECT_EQ(caption, ResourceText(275));
  EXPECT_EQ(arguments, (std::vector<std::string>{"time", "x", "z"}));
  ASSERT_NE(plotted, nullptr);
  EXPECT_EQ(request.xName, kvstring());
  EXPECT_EQ(monitor::Of(plotted)->GetTitle(), kvstring("mine"));
  CloseSession(m);
}

// The end of research (the research's journal goes with it): a monitor without records is hidden and
// disabled and drops its diagram until research begins again, when it shows again, empty, and takes the
// records of the next run; one that holds a run's records keeps showing them, drawn where the layout
// puts them, until the next research begins.
TEST(MonitorWindow, AtTheEndOfResearchTheMonitorKeepsTheRunOrWaitsForTheNext) {
  velto::test::TempDir dir;
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  manager* m = OpenPendulumWith(dir.path(), "");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->GetProject() && m->GetProject()->IsFixed());
  mvkPassport* x = m->GetProject()->GetRoot()->FindChild(kvstring("x"));
  HWND window = velto::monitors::CreateMonitorFromObjects({x}, kvstring());
  ASSERT_NE(window, nullptr);
  monitor* mon = monitor::Of(window);
  int runRows = 0;
  double lastValue = 0.0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1210), velto::test::MenuChoice::kChosen);  // editing mode: research ends
    SettleMonitors();
    ASSERT_FALSE(m->GetProject()->IsFixed());
    ASSERT_TRUE(IsWindow(window));
    if (round == 0) {
      EXPECT_FALSE(IsWindowVisible(window));
      EXPECT_FALSE(IsWindowEnabled(window));
      EXPECT_FALSE(mon->HasDiagram());
    } else {
      EXPECT_TRUE(IsWindowVisible(window));
      EXPECT_TRUE(IsWindowEnabled(window));
      ASSERT_TRUE(mon->HasDiagram());
      EXPECT_EQ(mon->GetDiagram()->GetRowCount(), runRows);
      EXPECT_EQ(*(*mon->GetDiagram())(1, runRows - 1), lastValue);
      int checked = 0;
      EXPECT_EQ(RowsDrawn(*mon, &checked), checked) << "the run's curve stays drawn";
      EXPECT_GT(checked, 15);
    }
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1201), velto::test::MenuChoice::kChosen);  // calculation mode: research begins
    SettleMonitors();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(window));
    ASSERT_TRUE(mon->HasDiagram());
    EXPECT_EQ(mon->GetDiagram()->GetRowCount(), 0);
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);  // dynamics: 4 s
    SettleMonitors();
    runRows = mon->GetDiagram()->GetRowCount();
    EXPECT_GT(runRows, 150);
    lastValue = *(*mon->GetDiagram())(1, runRows - 1);
  }
  CloseSession(m);
}

// A journal kept from a run of the pendulum, viewed in the pendulum with two sensors more: a monitor
// asked for sensors the journal has no values of names them (one in its own message, several joined by
// ", ") and shows the others read from the journal; with none of its sensors in the journal no monitor
// is made.
TEST(MonitorWindow, SensorsTheViewedJournalLacksAreNamedAndLeftOut) {
  velto::test::TempDir dir;
  velto::test::EnsureApplication();
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  const fs::path stored = dir / "kept.vpp";
  int frames = 0;
  {
    manager* m = OpenPendulumWith(dir.path(), "");
    ASSERT_TRUE(m && m->GetProject() && m->GetProject()->IsFixed());
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1204), velto::test::MenuChoice::kChosen);  // dynamics: 4 s
    SettleMonitors();
    JournalSerialize* j = m->GetResearchJournal();
    ASSERT_NE(j, nullptr);
    frames = j->GetFrameCount();
    ASSERT_GT(frames, 150);
    ASSERT_TRUE(j->FlushFrames());
    fs::copy_file(j->GetName().ToUtf8(), stored);
    CloseSession(m);
  }
  fs::remove(dir / "pendulum.vlr");
  manager* m = OpenPendulumWith(dir.path(),
                                "sensor a=displacement( pivot, centre, ex );\n"
                                "sensor b=displacement( pivot, centre, up );\n");
  ASSERT_TRUE(m && m->GetProject() && m->GetProject()->IsFixed());
  ASSERT_TRUE(m->OpenViewedJournal(kvstring(stored.string())));
  mvkPassport* root = m->GetProject()->GetRoot();
  mvkPassport *x = root->FindChild(kvstring("x")), *a = root->FindChild(kvstring("a")), *b = root->FindChild(kvstring("b"));
  ASSERT_TRUE(x && a && b);
  const auto message = [](int number, const char* names) {
    kvstring composed;
    InfoDesk::Compose(composed, 5300, number, kvstring(names));
    const std::string text = composed.ToUtf8();
    return text.substr(text.find(':') + 1);
  };
  struct Case {
    std::vector<mvkPassport*> asked;
    int number;
    const char* names;
    int columns;  // 0: no monitor
  };
  const Case cases[] = {
      {{x, a}, 28, "a", 2},
      {{a, x, b}, 29, "a, b", 2},
      {{b}, 28, "b", 0},
  };
  for (const Case& c : cases) {
    const std::size_t before = boxes.boxes.size();
    const int live = monitor::LiveCount();
    HWND w = velto::monitors::CreateMonitorFromObjects(c.asked, kvstring());
    ASSERT_EQ(boxes.boxes.size(), before + 1) << c.names;
    const std::string shown = boxes.boxes.back().text.ToUtf8();
    EXPECT_NE(shown.find(message(c.number, c.names)), std::string::npos) << shown;
    if (c.columns == 0) {
      EXPECT_EQ(w, nullptr);
      EXPECT_EQ(monitor::LiveCount(), live);
      continue;
    }
    ASSERT_NE(w, nullptr) << c.names;
    velto::plots::TableDiagram& d = *monitor::Of(w)->GetDiagram();
    ASSERT_EQ(d.GetNColumns(), c.columns);
    EXPECT_EQ(d.GetName(1), kvstring("x"));
    // x = L sin θ of the pendulum at the journal's times.
    ASSERT_GT(d.GetRowCount(), 150);
    for (int r = 0; r < d.GetRowCount(); r += 25) EXPECT_NEAR(*d(1, r), std::sin(PendulumAngleAt(*d(0, r))), 2e-4) << r;
  }
  CloseSession(m);
}
