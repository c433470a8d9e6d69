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
void GiveUpMovedCurves(const CurveDrag& drag) {
  const int kind = drag.Command() < 0 ? -drag.Command() : drag.Command();
  if (kind != kMoveOne && kind != kMoveAll) return;
  monitor* source = monitor::Of(drag.Source());
  if (!source) return;
  plots::TableDiagram* d = source->GetDiagram();
  if (kind == kMoveOne && d && d->DeleteCurve(drag.column)) {
    source->RemoveColumn(drag.column + 1);
    source->Redraw();
    return;
  }
  if (kvShell && kvShell->GetClient()) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(drag.Source()), 0);
}

// A drop of curves: the monitor of the window (or of its parent, the picture's frame) takes the copies,
// unless it is the source; one whose plot has another argument refuses them with a message.
bool DropCurves(HWND window, CurveDrag& drag) {
  monitor* target = monitor::Of(window);
  if (!target && window) target = monitor::Of(GetParent(window));
  if (!target || target->GetWindow() == drag.Source() || !IsWindow(drag.Source())) return true;
  if (!target->TakeTables(drag.Tables())) {
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(kTableGroup, kOtherDimension);
      desk->Show(target->GetWindow(), broadcast::kCaptionText, MB_ICONWARNING);
    }
    return false;
  }
  GiveUpMovedCurves(drag);
  return true;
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
  std::vector<Table> tables;
  const int active = std::clamp(d->settings().currentColumn, 0, d->GetNColumns() - 2);
  if (kind == kPickOne || kind == kMoveOne) {
    Table curve = d->GetCurveAsTable(active + 1);
    curve.SetName(1, AxisTitle(*d, active));
    tables.push_back(std::move(curve));
  } else if (!d->Tables().empty()) {
    for (std::size_t i = 0; i < d->Tables().size(); ++i) {
      Table& t = *d->Tables()[i];
      for (int c = 1; c < t.GetNColumns(); ++c) t.SetName(c, AxisTitle(*d, static_cast<int>(i)));
      tables.push_back(t);
    }
  } else {
    Table own(*static_cast<Table*>(d));
    own.SetName(1, AxisTitle(*d, active));
    tables.push_back(std::move(own));
  }
  CurveDrag::DropReceiver() = DropCurves;
  // The drag is the running one until it is dropped or ended (CurveDrag::End deletes it).
  (new CurveDrag(tables, window, value))->column = active;
}

bool TrackCurvePicking() { return CurveDrag::TrackCursor(); }

void EndCurvePicking() { CurveDrag::End(); }

bool CurvePickingActive() { return CurveDrag::Running() != nullptr; }

int CurvePickingValue() { return CurveDrag::Running() ? CurveDrag::Running()->Command() : 0; }

bool CurvePickingClick(HWND window, bool down, POINT screen) {
  using namespace monitor_tables;
  CurveDrag* drag = CurveDrag::Running();
  if (!drag) return false;
  // A picking begun from the menu takes the next press; one begun by a click ends where the button is
  // let go (the picture pressed keeps the mouse until then).
  const int value = drag->Command();
  if ((value > 0) != down) return value > 0 || window == drag->Source();
  HWND target = value > 0 ? window : MonitorAt(screen);
  if (target && target != drag->Source() && IsWindow(drag->Source())) {
    CurveDrag::Drop(target);
    return true;
  }
  EndCurvePicking();
  return true;
}

}  // namespace velto::monitors
