#include "monitors/MonitorRanges.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/VeltoError.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ObjectStateHooks.h"
#include "model/Units.h"
#include "monitors/Monitor.h"
#include "plots/TableDiagram.h"
#include "desk/WindowShell.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "texted/ListCellEdit.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace velto::monitors {

namespace {

constexpr int kRangesGroup = 5400, kNotANumber = 40, kMaxBelowMin = 41;

kvstring RangeText(double v) {
  char out[64];
  FormatFloatSpec(13, 5, v, out);
  return kvstring(out);
}

// The axis of row r: row 0 the argument, row k the k-th vertical scale (or the common one).
plots::AxisScale* AxisOfRow(plots::TableDiagram& d, int r) {
  if (r == 0) return d.XAxis();
  return d.SeparateYAxes() ? d.YAxis(r - 1) : (d.CommonYAxis() ? d.CommonYAxis() : d.YAxis(0));
}

int RowCountOf(plots::TableDiagram& d) {
  if (d.GetNColumns() < 1) return 0;
  return d.SeparateYAxes() ? d.GetNColumns() : std::min(d.GetNColumns(), 2);
}

}  // namespace

std::vector<RangeRow> ReadRangeRows(monitor& m) {
  std::vector<RangeRow> rows;
  plots::TableDiagram* d = m.GetDiagram();
  if (!d) return rows;
  const int n = RowCountOf(*d);
  for (int r = 0; r < n; ++r) {
    plots::AxisScale* a = AxisOfRow(*d, r);
    if (!a) continue;
    RangeRow row;
    const kvstring title = kvstring(a->name.c_str());
    // The sensor of the column (the argument's for row 0), by the monitor's names.
    row.name = title;
    if (r == 0 && m.GetColumnCount() > 0) row.name = title;
    else if (r >= 1 && d->SeparateYAxes() && !m.ColumnSensorName(r).IsEmpty()) row.name = m.ColumnSensorName(r);
    if (r == 0)
      row.sensor = m.GetArgumentName();
    else if (d->SeparateYAxes())
      row.sensor = m.ColumnSensorName(r);
    row.title = title;
    row.unitText = kvstring(a->unitText.c_str());
    row.minText = RangeText(a->low);
    row.maxText = RangeText(a->high);
    rows.push_back(row);
  }
  return rows;
}

bool ChangeColumnUnits(plots::TableDiagram& d, int column, const kvstring& text) {
  if (column < 0 || column >= d.GetNColumns()) return false;
  saUnits typed;
  if (!TextToUnitValue(text, &typed) || typed.factor == 0.0) {
    GetInfoDesk()->Add(5500, 8, text);
    return false;
  }
  // The column is kept in the table that holds it: the own table, or with tables read into the plot one
  // of the list's (the argument in every one of them).
  std::vector<std::pair<Table*, int>> holders;
  if (column == 0 && !d.Tables().empty()) {
    for (const auto& t : d.Tables()) holders.emplace_back(t.get(), 0);
  } else {
    int k = 0;
    if (Table* t = d.HolderOf(column, &k)) holders.emplace_back(t, k);
  }
  if (holders.empty()) return false;
  const saUnits* own = holders.front().first->GetColumnUnits(holders.front().second);
  const saUnits none;
  const saUnits old = own ? *own : none;
  if (!typed.IsSameDimension(old)) {
    GetInfoDesk()->Add(5500, 12, old.GetUnitsText(), text);
    return false;
  }
  const double ratio = d.ColumnFactor(column) / typed.factor;
  for (const auto& [t, k] : holders) {
    for (int r = 0; r < t->N_st(k); ++r) *(*t)(k, r) *= ratio;
    t->SetsaUnits(k, typed);
    t->SetsaUnits(k, text);
  }
  plots::AxisScale* a = column == 0 ? d.XAxis() : d.YAxis(column - 1);
  if (a) {
    a->unitText = text.c_str();
    a->low = static_cast<float>(a->low * ratio);
    a->high = static_cast<float>(a->high * ratio);
  }
  return true;
}

int ApplyRangeRows(monitor& m, const std::vector<RangeRow>& rows, const kvstring& title) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d) return -1;
  std::vector<double> lows(rows.size()), highs(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    double lo = 0.0, hi = 0.0;
    if (!velto::ReadNumberText(rows[r].maxText.c_str(), &hi)) {
      GetInfoDesk()->Add(kRangesGroup, kNotANumber, kvstring("MAX"), rows[r].name);
      return static_cast<int>(r);
    }
    if (!velto::ReadNumberText(rows[r].minText.c_str(), &lo)) {
      GetInfoDesk()->Add(kRangesGroup, kNotANumber, kvstring("MIN"), rows[r].name);
      return static_cast<int>(r);
    }
    if (hi < lo) {
      GetInfoDesk()->Add(kRangesGroup, kMaxBelowMin, rows[r].name);
      return static_cast<int>(r);
    }
    lows[r] = lo;
    highs[r] = hi;
    if (plots::AxisScale* a = AxisOfRow(*d, static_cast<int>(r))) a->name = rows[r].title.c_str();
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const int k = static_cast<int>(r);
    plots::AxisScale* a = AxisOfRow(*d, k);
    if (a && kvstring(a->unitText.c_str()) != rows[r].unitText) {
      // A range left as it was shown follows the values into the new units.
      const bool untouched = rows[r].minText == RangeText(a->low) && rows[r].maxText == RangeText(a->high);
      bool changed = true;
      if (d->SeparateYAxes()) changed = ChangeColumnUnits(*d, k, rows[r].unitText);
      else
        for (int c = 1; c < d->GetNColumns(); ++c) changed = ChangeColumnUnits(*d, c, rows[r].unitText) && changed;
      if (changed && untouched && d->SeparateYAxes()) {
        lows[r] = a->low;
        highs[r] = a->high;
      }
    }
    if (d->SeparateYAxes()) {
      d->YAxis(k - 1)->userScaled = true;
      d->SetYRange(k - 1, plots::Range{lows[r], highs[r]}, true);
    } else {
      d->SetCommonYRange(plots::Range{lows[r], highs[r]}, true);
    }
  }
  if (!rows.empty()) {
    plots::AxisScale* x = d->XAxis();
    if (kvstring(x->unitText.c_str()) != rows[0].unitText) {
      const bool untouched = rows[0].minText == RangeText(x->low) && rows[0].maxText == RangeText(x->high);
      if (ChangeColumnUnits(*d, 0, rows[0].unitText) && untouched) {
        lows[0] = x->low;
        highs[0] = x->high;
      }
    }
    d->XAxis()->userScaled = true;
    d->SetXRange(plots::Range{lows[0], highs[0]});
  }
  FirstMonitorRequest().title = title;
  m.SetTitle(title);
  m.Redraw();
  return -1;
}

// ===== The dialog =====

namespace ranges_dialog {

constexpr int kRowList = 100, kRangesTitleEdit = 102, kRangesRemove = 121, kUp = 122, kDown = 123, kClose = 150,
              kRangesCaption = 44;
// The columns: the row's name, the scale's title, its units, minimum and maximum.
constexpr int kTitleColumn = 1, kUnitsColumn = 2, kMinColumn = 3, kMaxColumn = 4, kRangeColumns = 5;
constexpr int kNameTitle = 126, kTitleTitle = 208, kUnitsTitle = 81;

struct RangesDialogState {
  monitor* m = nullptr;
  std::vector<RangeRow> rows;
};
RangesDialogState g_ranges;

kvstring RangesItemText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return kvstring(text);
}

HWND RowList(HWND dialog) { return GetDlgItem(dialog, kRowList); }

int SelectedRow(HWND dialog) {
  return static_cast<int>(SendMessage(RowList(dialog), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void SelectRow(HWND dialog, int r) {
  HWND list = RowList(dialog);
  LVITEM none{LVIF_STATE, 0, 0, 0, LVIS_SELECTED, nullptr, 0, 0, 0};
  SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  if (r < 0) return;
  LVITEM on{LVIF_STATE, r, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0};
  SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&on));
}

// The rows as the list shows them now (a field still open is committed first; false when it refuses).
bool KeepRows(HWND dialog) {
  if (!EndListViewCellEdit()) return false;
  HWND list = RowList(dialog);
  for (std::size_t r = 0; r < g_ranges.rows.size(); ++r) {
    RangeRow& row = g_ranges.rows[r];
    const int i = static_cast<int>(r);
    row.title = ListCellText(list, i, kTitleColumn);
    if (row.title.Length() > 100) row.title = kvstring(std::string(row.title.c_str(), 100).c_str());
    row.unitText = ListCellText(list, i, kUnitsColumn);
    row.minText = ListCellText(list, i, kMinColumn);
    row.maxText = ListCellText(list, i, kMaxColumn);
  }
  return true;
}

// The sensor of a row in the open project; null for time and for a scale of several curves.
mvkPassport* RowSensor(const RangeRow& row) {
  manager* m = GetCurrentManager();
  assembly* root = m ? m->GetRoot() : nullptr;
  return root && !row.sensor.IsEmpty() ? root->FindChild(row.sensor) : nullptr;
}

void FillRangeRows(HWND dialog) {
  HWND list = RowList(dialog);
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t r = 0; r < g_ranges.rows.size(); ++r) {
    const RangeRow& row = g_ranges.rows[r];
    std::string name = row.name.c_str();
    LVITEM item{LVIF_TEXT, static_cast<int>(r), 0, 0, 0, name.data(), 0, 0, 0};
    const int i = static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    SetListCellText(list, i, kTitleColumn, row.title);
    SetListCellText(list, i, kUnitsColumn, row.unitText);
    SetListCellText(list, i, kMinColumn, row.minText);
    SetListCellText(list, i, kMaxColumn, row.maxText);
  }
}

void InsertRangeColumns(HWND list) {
  RECT r{};
  GetClientRect(list, &r);
  const int width = static_cast<int>(r.right - r.left) / kRangeColumns;
  kvstring titles[kRangeColumns];
  LoadResString(titles[0], kNameTitle);
  LoadResString(titles[1], kTitleTitle);
  LoadResString(titles[2], kUnitsTitle);
  titles[3] = "MIN";
  titles[4] = "MAX";
  for (int i = 0; i < kRangeColumns; ++i) {
    std::string text = titles[i].c_str();
    LVCOLUMN c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, LVCFMT_LEFT, width, text.data(), 0, i};
    SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

// Rows a and b (both curves) change places in the list, the diagram and the monitor's sensors.
void SwapRows(HWND dialog, int a, int b) {
  plots::TableDiagram* d = g_ranges.m->GetDiagram();
  if (!d) return;
  g_ranges.m->SwapColumns(a, b);
  d->SwapVertAxis(a - 1, b - 1);
  std::swap(g_ranges.rows[static_cast<std::size_t>(a)], g_ranges.rows[static_cast<std::size_t>(b)]);
  FillRangeRows(dialog);
}

}  // namespace ranges_dialog

using namespace ranges_dialog;

INT_PTR RangeAndUnitsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_ranges.m = reinterpret_cast<monitor*>(lParam);
      g_ranges.rows = g_ranges.m ? ReadRangeRows(*g_ranges.m) : std::vector<RangeRow>();
      InsertRangeColumns(RowList(dialog));
      FillRangeRows(dialog);
      SetDlgItemText(dialog, kRangesTitleEdit, g_ranges.m ? g_ranges.m->GetTitle().c_str() : "");
      return TRUE;
    case WM_NOTIFY: {
      // A click on a cell edits it in place: the name is fixed, the title any text, the units of the
      // same dimension, the range numbers. A right click on a row of a sensor opens the sensor's menu.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->hwndFrom == RowList(dialog) && header->code == NM_CLICK)
        BeginListViewCellEdit(RowList(dialog), {kCellNone, kCellText, kCellUnits, kCellNumber, kCellNumber}, false,
                              nullptr, -1);
      if (header && header->hwndFrom == RowList(dialog) && header->code == NM_RCLICK) {
        const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        if (row >= 0 && row < static_cast<int>(g_ranges.rows.size()))
          if (mvkPassport* sensor = RowSensor(g_ranges.rows[static_cast<std::size_t>(row)]))
            if (const auto show = velto::model::GetObjectStateHooks().showMenu) show(sensor, "");
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      monitor* m = g_ranges.m;
      const int rows = static_cast<int>(g_ranges.rows.size());
      switch (id) {
        case kRangesRemove: {
          // Only a curve, and never the last one (the argument's row stays).
          if (!KeepRows(dialog)) return TRUE;
          const int s = SelectedRow(dialog);
          if (!m || s < 1 || rows < 3 || !m->GetDiagram()) return TRUE;
          if (m->GetDiagram()->SeparateYAxes() && m->GetDiagram()->DeleteCurve(s - 1)) {
            m->RemoveColumn(s);
            g_ranges.rows.erase(g_ranges.rows.begin() + s);
            FillRangeRows(dialog);
            SelectRow(dialog, -1);
            m->Redraw();
          }
          return TRUE;
        }
        case kUp: {
          if (!KeepRows(dialog)) return TRUE;
          const int s = SelectedRow(dialog);
          if (!m || s < 2 || s >= rows) return TRUE;
          SwapRows(dialog, s - 1, s);
          SelectRow(dialog, s - 1);
          return TRUE;
        }
        case kDown: {
          if (!KeepRows(dialog)) return TRUE;
          const int s = SelectedRow(dialog);
          if (!m || s < 1 || s >= rows - 1) return TRUE;
          SwapRows(dialog, s, s + 1);
          SelectRow(dialog, s + 1);
          return TRUE;
        }
        case kClose:
        case IDOK: {
          if (!m) {
            EndDialog(dialog, 0);
            return TRUE;
          }
          if (!KeepRows(dialog)) return TRUE;
          const int stopped = ApplyRangeRows(*m, g_ranges.rows, RangesItemText(dialog, kRangesTitleEdit));
          if (stopped >= 0) {
            if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) desk->Show(dialog, kRangesCaption, MB_ICONWARNING);
            // The titles of the rows before it are taken already; the row that stopped it is selected.
            SelectRow(dialog, stopped);
            SetFocus(RowList(dialog));
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndListViewCellEdit();
          if (m) m->Redraw();
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

bool RunRangeAndUnitsDialog(HWND monitorWindow) {
  monitor* m = monitor::Of(monitorWindow);
  if (!m || !m->HasDiagram() || !kvShell) return false;
  return DialogBoxParam(kvShell->GetResources(), "MONRANGEANDUNIT", monitorWindow, RangeAndUnitsDialogProc,
                        reinterpret_cast<LPARAM>(m)) == IDOK;
}

}  // namespace velto::monitors
