#include "monitors/MonitorTables.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "kit/CurveDrag.h"
#include "model/saFile.h"
#include "model/Units.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorMessages.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "plots/TableViewer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velto::monitors {

namespace monitor_tables {

constexpr int kTableList = 100, kChooseOk = 1, kChooseCancel = 2;
constexpr WORD kListDoubleClick = 2;
// String-table texts of the file dialog: a file of another kind, the title, the filter.
constexpr int kWrongKindText = 22, kOpenTitleText = 25, kFilterText = 26;
// Desk message: the table's argument has another dimension than the plot's.
constexpr int kTableGroup = 5300, kOtherDimension = 57;
// Cursors of the picking: one curve, all curves.
// The cursor of a copying picking and of a moving one.
constexpr int kCopyCursor = 217, kMoveCursor = 218;
// Copy the active curve or all curves; move them (the source gives them up).
constexpr int kPickOne = 2334, kPickAll = 2335, kMoveOne = 2336, kMoveAll = 2337;

kvstring Text(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

plots::TableDiagram* DiagramOf(HWND window) {
  monitor* m = monitor::Of(window);
  return m ? m->GetDiagram() : nullptr;
}

// ----- the choice of a table -----

LRESULT OnChooseInit(HWND dialog, plots::TableDiagram* d) {
  HWND list = GetDlgItem(dialog, kTableList);
  if (!d || !list) return TRUE;
  HDC dc = GetDC(list);
  int widest = 0;
  for (const auto& t : d->Tables()) {
    const std::string line = TableChoiceLine(*t);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SIZE size{};
    if (dc && GetTextExtentPoint32(dc, line.c_str(), static_cast<int>(line.size()), &size)) widest = std::max(widest, static_cast<int>(size.cx));
  }
  if (dc) ReleaseDC(list, dc);
  SendMessage(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
  return TRUE;
}

// The table selected opens in a viewer titled with its line; the dialog closes either way.
void OnChooseConfirmed(HWND dialog, plots::TableDiagram* d) {
  HWND list = GetDlgItem(dialog, kTableList);
  const auto i = list ? static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0)) : -1;
  if (d && i >= 0 && i < static_cast<int>(d->Tables().size()) && kvShell) {
    Table* t = d->Tables()[static_cast<std::size_t>(i)].get();
    new plots::TableViewer(kvShell->GetFrame(), t, TableChoiceLine(*t), false);
  }
  EndDialog(dialog, IDOK);
}

// ----- curve picking -----

struct CurvePicker {
  std::vector<Table> tables;
  HWND source = nullptr;
  int value = 0;
  // The source's data column of the curve picked alone.
  int column = 0;
  HCURSOR cursor = nullptr;
};
std::unique_ptr<CurvePicker>& Picker() {
  static std::unique_ptr<CurvePicker> picker;
  return picker;
}

// The title of the vertical axis j of the diagram (its column's name when the axis has none).
kvstring AxisTitle(plots::TableDiagram& d, int j) {
  if (const plots::AxisScale* a = d.YAxis(j); a && !a->name.empty()) return kvstring(a->name.c_str());
  return d.GetColumnName(j + 1);
}

// The monitor window under a screen point (the topmost of the workspace), or null.
HWND MonitorAt(POINT screen) {
  if (!kvShell || !kvShell->GetClient()) return nullptr;
  for (HWND w = GetWindow(kvShell->GetClient(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w)) continue;
    RECT r{};
    GetWindowRect(w, &r);
    if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) continue;
    monitor* m = monitor::Of(w);
    return m && m->GetWindow() == w ? w : nullptr;
  }
  return nullptr;
}

// After a move the source gives its curves up: the curve picked alone leaves its plot, and a monitor left
// without curves (or whose curves all went) closes.
void GiveUpMovedCurves(const CurvePicker& p) {
  const int kind = p.value < 0 ? -p.value : p.value;
  if (kind != kMoveOne && kind != kMoveAll) return;
  monitor* source = monitor::Of(p.source);
  if (!source) return;
  plots::TableDiagram* d = source->GetDiagram();
  if (kind == kMoveOne && d && d->DeleteCurve(p.column)) {
    source->RemoveColumn(p.column + 1);
    source->Redraw();
    return;
  }
  if (kvShell && kvShell->GetClient()) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(p.source), 0);
}

}  // namespace monitor_tables

std::string TableChoiceLine(const Table& table) {
  const int n = table.GetNColumns();
  if (n < 2) return std::string();
  std::string line = table.GetName(1).c_str();
  if (n >= 3) line += std::string(" ... ") + table.GetName(n - 1).c_str();
  return line;
}

INT_PTR ChooseTableDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace monitor_tables;
  auto* d = reinterpret_cast<plots::TableDiagram*>(GetWindowLongPtr(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, DWLP_USER, lParam);
      return OnChooseInit(dialog, reinterpret_cast<plots::TableDiagram*>(lParam));
    case WM_COMMAND:
      if (LOWORD(wParam) == kChooseOk || (LOWORD(wParam) == kTableList && HIWORD(wParam) == kListDoubleClick)) {
        OnChooseConfirmed(dialog, d);
        return TRUE;
      }
      if (LOWORD(wParam) == kChooseCancel) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void ChooseMonitorTable(HWND window) {
  plots::TableDiagram* d = monitor_tables::DiagramOf(window);
  if (!d || !kvShell) return;
  DialogBoxParam(kvShell->GetResources(), "TABLEARRAY", window, ChooseTableDialogProc, reinterpret_cast<LPARAM>(d));
}

bool ReadTableFile(const kvstring& fileName, Table& table) {
  bool read = false;
  {
    // Read only: importing a table never writes to its file.
    saFFile in(fileName, "r");
    try {
      read = table.Read(&in);
    } catch (const VeltoException&) {
      read = false;
    } catch (const VeltoProgException&) {
      read = false;
    }
  }
  return read && table.GetNColumns() >= 2;
}

bool DrawTableFile(HWND window, const kvstring& fileName) {
  monitor* m = monitor::Of(window);
  if (!m || !m->GetDiagram()) return false;
  if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  Table table;
  const bool drawn = ReadTableFile(fileName, table) && m->TakeTables({table});
  if (kvShell) kvShell->RestoreCursor();
  return drawn;
}

void OpenTableIntoMonitor(HWND window) {
  using namespace monitor_tables;
  monitor* m = monitor::Of(window);
  if (!m || !m->GetDiagram() || !kvShell) return;
  const kvstring title = Text(kOpenTitleText), filterText = Text(kFilterText);
  // The filter: the description, then the pattern, each closed by a zero, and one zero more.
  std::string filter = filterText.c_str();
  filter.push_back('\0');
  filter += "*.tbl";
  filter.push_back('\0');
  filter.push_back('\0');
  const kvstring folder = kvShell->GetDefaultFolder();
  std::string chosen;
  for (;;) {
    char name[1024] = {};
    OPENFILENAME ofn{};
    ofn.hwndOwner = kvShell->GetFrame();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = "tbl";
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    EnableWindow(kvShell->GetFrame(), FALSE);
    const BOOL picked = GetOpenFileName(&ofn);
    EnableWindow(kvShell->GetFrame(), TRUE);
    if (!picked) return;
    chosen = name;
    const auto dot = chosen.find_last_of('.');
    const auto slash = chosen.find_last_of("/\\");
    std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? chosen.substr(dot + 1) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "tbl") break;
    MessageBeep(MB_ICONWARNING);
    MessageBox(window, Text(kWrongKindText).c_str(), title.c_str(), MB_ICONWARNING);
  }
  kvShell->SetWaitCursor(IDC_WAIT);
  Table table;
  const bool read = ReadTableFile(kvstring(chosen.c_str()), table);
  kvShell->RestoreCursor();
  InfoDesk* desk = GetInfoDesk();
  if (!read) {
    if (desk && desk->GetCount() > 0) desk->Show(window, broadcast::kCaptionText, MB_ICONWARNING);
    return;
  }
  if (!m->TakeTables({table})) {
    if (desk) {
      desk->Add(kTableGroup, kOtherDimension);
      desk->Show(window, broadcast::kCaptionText, MB_ICONWARNING);
    }
  }
}

void StartCurvePicking(HWND window, int value) {
  using namespace monitor_tables;
  EndCurvePicking();
  monitor* m = monitor::Of(window);
  plots::TableDiagram* d = m ? m->GetDiagram() : nullptr;
  if (!d || d->GetNColumns() < 2) return;
  const int kind = value < 0 ? -value : value;
  auto picker = std::make_unique<CurvePicker>();
  picker->source = window;
  picker->value = value;
  const int active = std::clamp(d->settings().currentColumn, 0, d->GetNColumns() - 2);
  picker->column = active;
  if (kind == kPickOne || kind == kMoveOne) {
    Table curve = d->GetCurveAsTable(active + 1);
    curve.SetName(1, AxisTitle(*d, active));
    picker->tables.push_back(std::move(curve));
  } else if (!d->Tables().empty()) {
    for (std::size_t i = 0; i < d->Tables().size(); ++i) {
      Table& t = *d->Tables()[i];
      for (int c = 1; c < t.GetNColumns(); ++c) t.SetName(c, AxisTitle(*d, static_cast<int>(i)));
      picker->tables.push_back(t);
    }
  } else {
    Table own(*static_cast<Table*>(d));
    own.SetName(1, AxisTitle(*d, active));
    picker->tables.push_back(std::move(own));
  }
  if (kvShell) {
    const bool copy = kind == kPickOne || kind == kPickAll;
    picker->cursor = LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(copy ? kCopyCursor : kMoveCursor));
    if (picker->cursor) SetCursor(picker->cursor);
  }
  Picker() = std::move(picker);
  CurveDrag::Tracker() = TrackCurvePicking;
}

bool TrackCurvePicking() {
  using namespace monitor_tables;
  CurvePicker* p = Picker().get();
  if (!p) return false;
  if (p->value < 0) {
    const int key = -p->value == kPickOne ? VK_CONTROL : VK_SHIFT;
    if (!(GetKeyState(key) & 0x8000) || !(GetKeyState(VK_LBUTTON) & 0x8000)) {
      EndCurvePicking();
      return false;
    }
  }
  if (p->cursor) SetCursor(p->cursor);
  return true;
}

void EndCurvePicking() {
  if (!monitor_tables::Picker()) return;
  monitor_tables::Picker().reset();
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

bool CurvePickingActive() { return monitor_tables::Picker() != nullptr; }

int CurvePickingValue() { return monitor_tables::Picker() ? monitor_tables::Picker()->value : 0; }

bool CurvePickingClick(HWND window, bool down, POINT screen) {
  using namespace monitor_tables;
  CurvePicker* p = Picker().get();
  if (!p) return false;
  // A picking begun from the menu takes the next press; one begun by a click ends where the button is
  // let go (the picture pressed keeps the mouse until then).
  if ((p->value > 0) != down) return p->value > 0 || window == p->source;
  HWND target = p->value > 0 ? window : MonitorAt(screen);
  if (target && target != p->source && IsWindow(p->source)) {
    std::unique_ptr<CurvePicker> taken = std::move(Picker());
    if (monitor* m = monitor::Of(target)) {
      if (!m->TakeTables(taken->tables)) {
        if (InfoDesk* desk = GetInfoDesk()) {
          desk->Add(kTableGroup, kOtherDimension);
          desk->Show(target, broadcast::kCaptionText, MB_ICONWARNING);
        }
      } else {
        GiveUpMovedCurves(*taken);
      }
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return true;
  }
  EndCurvePicking();
  return true;
}

}  // namespace velto::monitors
