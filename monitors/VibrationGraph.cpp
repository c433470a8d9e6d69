#include "monitors/VibrationGraph.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "elements/sensors/VibrationSensor.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "model/Manager.h"
#include "model/Units.h"
#include "monitors/Monitor.h"
#include "monitors/SpectrumDialogs.h"
#include "numerics/Tolerance.h"
#include "platform/WinControls.h"
#include "platform/WinStatusBar.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "spectra/Vibration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velto::monitors {

namespace vibration_graph {

constexpr int kFromEdit = 100, kToEdit = 101, kComfort = 200, kTiredness = 201, kSafety = 202, kDurations = 210;
constexpr int kBandsButton = 400, kLinesButton = 402;
constexpr int kKind1 = 267;
constexpr int kDeskGroup = 1300, kWindowAfterRecord = 43;
constexpr int kNumberGroup = 5300, kUnitsMisfit = 53, kNotANumber = 54;
constexpr int kCaptionText = 44, kTitleText = 399, kDurationText = 408, kPersonText = 410, kBodyText = 411;
constexpr int kProgressBar = 100;
// Combo box messages.
constexpr UINT kComboAdd = 0x0143, kComboGetSelection = 0x0147, kComboSetSelection = 0x014E;
constexpr const char* kAxisNames[3] = {"Ax", "Ay", "Az"};

mvkVibrationActionSen* g_sensor = nullptr;

// A cell of a record as written (records carry no units: seconds and m/s²).
double Cell(const Table& t, int column, int row) { return *const_cast<Table&>(t)(column, row); }

kvstring Res(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

Table* SamplesOf(mvkVibrationActionSen* s, int axis) {
  return const_cast<Table*>(s->GetSamples(axis < 0 ? 0 : axis > 2 ? 2 : axis));
}

// Time as the program shows it: the unit text and the size of 1 s in it.
saUnits TimeUnits() { return saUnits(1.0, 0, 0, 1, 0, 0, 0, 0); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

std::string ItemText(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

bool Refuse(int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(kNumberGroup, number);
  return false;
}

// A time: a number in the current time unit, or a number followed by a bracketed time unit. Seconds in
// *out; false after queuing a desk message.
bool ReadTime(const std::string& text, double* out) {
  double x = 0.0;
  std::optional<std::string> unit;
  if (!ReadNumberWithUnitText(text.c_str(), &x, &unit, {kNumberGroup, kNotANumber})) return false;
  if (!unit) {
    *out = x / ToCurrentUnits(TimeUnits(), 1.0);
    return true;
  }
  saUnits u;
  if (!TextToUnitValue(kvstring(unit->c_str()), &u)) return Refuse(kNotANumber);
  if (!u.IsSameDimension(TimeUnits())) return Refuse(kUnitsMisfit);
  *out = x * u.factor;
  return true;
}

void EnableDurations(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, kDurations),
               Checked(dialog, kComfort) || Checked(dialog, kTiredness) || Checked(dialog, kSafety));
}

// The window's default: the whole record, or in journal view the first stretch of non-zero values.
void DefaultWindow(const Table& record, bool journalView, double* start, double* end) {
  const int n = record.GetRowCount();
  const double first = Cell(record, 0, 0), last = Cell(record, 0, n - 1);
  *start = first;
  *end = last;
  if (!journalView) return;
  int r = 0;
  while (r < n && IsZero(Cell(record, 1, r))) ++r;
  if (r == n) return;
  *start = Cell(record, 0, r);
  while (r < n && !IsZero(Cell(record, 1, r))) ++r;
  if (r < n) *end = Cell(record, 0, r);
}

void OnInit(HWND dialog, mvkVibrationActionSen* sensor) {
  g_sensor = sensor;
  const bool kind1 = sensor->GetSubtype() == kKind1;
  if (!kind1)
    for (int id : {kComfort, kTiredness, kSafety, kDurations})
      if (HWND c = GetDlgItem(dialog, id)) EnableWindow(c, FALSE);
  const Table* record = SamplesOf(sensor, sensor->dialogAxis);
  const kvstring unit = TimeUnits().GetUnitsText();
  const double K = ToCurrentUnits(TimeUnits(), 1.0);
  manager* m = GetCurrentManager();
  double start = 0, end = 0;
  if (record && record->GetRowCount() > 0) DefaultWindow(*record, m && m->IsJournalView(), &start, &end);
  SetDlgItemText(dialog, kFromEdit, (FormatFloatSpec(15, 7, start * K) + unit).c_str());
  SetDlgItemText(dialog, kToEdit, (FormatFloatSpec(15, 7, end * K) + unit).c_str());
  for (int id : {kComfort, kTiredness, kSafety}) CheckDlgButton(dialog, id, BST_CHECKED);
  if (HWND combo = GetDlgItem(dialog, kDurations)) {
    const std::string labels = Res(kDurationText).str();
    std::size_t pos = 0;
    for (std::size_t semi; (semi = labels.find(';', pos)) != std::string::npos; pos = semi + 1)
      SendMessage(combo, kComboAdd, 0, reinterpret_cast<LPARAM>(labels.substr(pos, semi - pos).c_str()));
    SendMessage(combo, kComboSetSelection, static_cast<WPARAM>(GraphDurationIndex()), 0);
  }
  if (kind1) EnableDurations(dialog);
  CheckRadioButton(dialog, kBandsButton, kLinesButton, std::clamp<int>(GraphCurveForm(), kBandsButton, kLinesButton));
}

void OnYes(HWND dialog) {
  double window[2] = {0, 0};
  if (!ReadTime(ItemText(dialog, kFromEdit), &window[0]) || !ReadTime(ItemText(dialog, kToEdit), &window[1])) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Show(dialog, kCaptionText, MB_ICONWARNING);
    return;
  }
  const bool criteria[3] = {Checked(dialog, kComfort), Checked(dialog, kTiredness), Checked(dialog, kSafety)};
  if (HWND combo = GetDlgItem(dialog, kDurations)) {
    const LRESULT d = SendMessage(combo, kComboGetSelection, 0, 0);
    if (d >= 0) GraphDurationIndex() = static_cast<std::int16_t>(d);
  }
  for (int id = kBandsButton; id <= kLinesButton; ++id)
    if (Checked(dialog, id)) GraphCurveForm() = static_cast<std::int16_t>(id);
  ShowVibrationGraph(g_sensor, g_sensor->dialogAxis, window, criteria, GraphDurationIndex(),
                     GraphCurveForm() - kBandsButton);
  EndDialog(dialog, 1);
}

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (HWND bar = GetDlgItem(dialog, kProgressBar))
        SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<int>(lParam)));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

// The record of the axis read from the journal's frames; null when the journal does not hold the
// axis's result variable.
std::unique_ptr<Table> RecordFromJournal(mvkVibrationActionSen* sensor, int axis) {
  manager* m = GetCurrentManager();
  JournalSerialize* journal = m ? m->GetJournal() : nullptr;
  mvkPassport* variable = sensor->FindChild(kvstring(kAxisNames[axis]));
  if (!journal || !variable) return nullptr;
  kvstring name;
  variable->GetFullName(name);
  if (!journal->IsJournalled(name)) return nullptr;
  auto record = std::make_unique<Table>(2, 0, false);
  HWND progress = kvShell ? kvShell->RunDialogParam("GRAPHPROGRESS", ProgressProc, 100) : nullptr;
  DisableThreadPopups(progress);
  const double factors[2] = {1.0, 1.0};
  const auto step = [&](std::int64_t done, std::int64_t total) {
    if (!progress || done % 256 != 0) return true;
    if (kvShell) kvShell->LocalRun(0);
    if (!IsWindow(progress)) return false;
    if (HWND bar = GetDlgItem(progress, kProgressBar))
      SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(total > 0 ? done * 100 / total : 0), 0);
    return true;
  };
  journal->ReadTable(true, {name}, factors, *record, kvstring(), step);
  EnableThreadPopups(progress);
  if (progress && IsWindow(progress)) DestroyWindow(progress);
  return record;
}

// A curve's value at x on its own polyline between two of its points: straight in the log-log plane
// where both coordinates allow it (so the segment drawn on logarithmic axes passes through the point),
// else straight in x.
double OnSegment(double x0, double y0, double x1, double y1, double x) {
  if (x1 == x0) return y0;
  if (x0 > 0 && x1 > 0 && x > 0) {
    const double s = (std::log(x) - std::log(x0)) / (std::log(x1) - std::log(x0));
    if (y0 > 0 && y1 > 0) return std::exp(std::log(y0) + s * (std::log(y1) - std::log(y0)));
    return y0 + s * (y1 - y0);
  }
  return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// Curves of their own x points as one table for one diagram: the rows are the union of the curves' rows
// in ascending x (a curve's own rows keep their order), and each curve at the rows of the others takes
// the value its own polyline has there, its end values beyond its ends. Values in SI; names and units of
// the first curve's x column and of each curve's value column.
Table JoinCurves(const std::vector<const Table*>& curves) {
  struct Point {
    double x;
    int curve;
    int row;
  };
  std::vector<Point> points;
  for (int c = 0; c < static_cast<int>(curves.size()); ++c)
    for (int r = 0; r < curves[c]->GetRowCount(); ++r) points.push_back({curves[c]->GetCElement(0, r), c, r});
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const int n = static_cast<int>(curves.size());
  Table joined(n + 1, static_cast<int>(points.size()), false);
  joined.SetName(0, curves[0]->GetName(0));
  if (const saUnits* u = curves[0]->GetColumnUnits(0)) joined.SetsaUnits(0, *u);
  for (int c = 0; c < n; ++c) {
    joined.SetName(c + 1, curves[c]->GetName(1));
    if (const saUnits* u = curves[c]->GetColumnUnits(1)) joined.SetsaUnits(c + 1, *u);
  }
  std::vector<double> factor(static_cast<std::size_t>(n + 1));
  for (int c = 0; c <= n; ++c) factor[c] = *joined.Factor(c) != 0 ? *joined.Factor(c) : 1.0;
  // Per curve: its last own row passed (-1 before the first).
  std::vector<int> passed(static_cast<std::size_t>(n), -1);
  std::vector<double> row(static_cast<std::size_t>(n + 1));
  for (const Point& p : points) {
    passed[p.curve] = p.row;
    row[0] = p.x / factor[0];
    for (int c = 0; c < n; ++c) {
      const Table& t = *curves[c];
      const int k = passed[c], rows = t.GetRowCount();
      double v;
      if (k < 0) v = t.GetCElement(1, 0);
      else if (c == p.curve || k + 1 >= rows) v = t.GetCElement(1, k);
      else v = OnSegment(t.GetCElement(0, k), t.GetCElement(1, k), t.GetCElement(0, k + 1), t.GetCElement(1, k + 1), p.x);
      row[c + 1] = v / factor[c + 1];
    }
    joined.AddRow(row.data());
  }
  return joined;
}

kvstring WindowTitle(bool kind1) {
  const kvstring argument = Res(kind1 ? kPersonText : kBodyText);
  kvstring title;
  LoadResString(title, kTitleText, &argument);
  return title;
}

void FlushDesk() {
  if (InfoDesk* desk = GetInfoDesk()) desk->Flush();
}

}  // namespace vibration_graph

std::int16_t& GraphCurveForm() {
  static std::int16_t form = 400;
  return form;
}

std::int16_t& GraphDurationIndex() {
  static std::int16_t index = 6;
  return index;
}

bool VibrationWindowRows(const Table& record, double t0, double t1, int* first, int* last) {
  const int n = record.GetRowCount();
  if (n == 0) return false;
  const auto t = [&](int r) { return vibration_graph::Cell(record, 0, r); };
  int a = -1, b = -1;
  if (t(0) > t0 || IsZero(t(0) - t0)) a = 0;
  if (t(n - 1) < t1 || IsZero(t(n - 1) - t1)) b = n - 1;
  for (int i = 0; i < n && (a < 0 || b < 0); ++i) {
    if (a < 0 && t(i) >= t0) a = i == 0 ? 0 : std::fabs(t(i - 1) - t0) <= std::fabs(t(i) - t0) ? i - 1 : i;
    if (b < 0 && t(i) >= t1) b = i;
  }
  if (a < 0) return false;
  *first = a;
  *last = b;
  return true;
}

bool ShowVibrationGraph(mvkVibrationActionSen* sensor, int axis, const double* window, const bool criteria[3],
                        int duration, int form) {
  const Table* record = vibration_graph::SamplesOf(sensor, axis);
  if (!record) return false;
  const bool kind1 = sensor->GetSubtype() == vibration_graph::kKind1;
  int first = 0, last = record->GetRowCount() - 1;
  if (window && !VibrationWindowRows(*record, window[0], window[1], &first, &last)) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(vibration_graph::kDeskGroup, vibration_graph::kWindowAfterRecord);
    vibration_graph::FlushDesk();
    return false;
  }
  Table work(2, 0, false);
  for (int r = first; r <= last; ++r) {
    const double row[2] = {vibration_graph::Cell(*record, 0, r), vibration_graph::Cell(*record, 1, r)};
    work.AddRow(row);
  }
  spectra::VibrationActionOnBody action;
  const Table* axes[3] = {nullptr, nullptr, nullptr};
  axes[axis < 0 ? 0 : axis > 2 ? 2 : axis] = &work;
  const int N = action.SetData(8, kind1 ? 90.0 : 20.0, axes[0], axes[1], axes[2]);
  if (N == 0) {
    vibration_graph::FlushDesk();
    return false;
  }
  // Comfort, tiredness and safety, in this order.
  std::vector<Table> limits;
  if (kind1) {
    static constexpr int kLimitKind[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i)
      if (criteria[i]) limits.push_back(action.GetLimitCurve(kLimitKind[i], static_cast<std::int16_t>(duration)));
  }
  Table spectrum = action.GetSpectrum(N, kind1 ? 21 : 15, static_cast<std::int16_t>(form));
  if (spectrum.GetRowCount() == 0) {
    vibration_graph::FlushDesk();
    return false;
  }
  // The spectrum's curve is named after the sensor: Sensor1.Ax_rms.
  kvstring full;
  sensor->GetFullName(full);
  spectrum.SetName(1, full + kvstring(".") + spectrum.GetName(1));
  const double F0 = *spectrum.Factor(0) != 0 ? *spectrum.Factor(0) : 1.0;
  const double F1 = *spectrum.Factor(1) != 0 ? *spectrum.Factor(1) : 1.0;
  std::vector<const Table*> curves;
  for (const Table& t : limits) curves.push_back(&t);
  curves.push_back(&spectrum);
  const Table joined = vibration_graph::JoinCurves(curves);
  HWND hwnd = CreateMonitorWindow(kvstring(), {&joined});
  vibration_graph::FlushDesk();
  if (!hwnd) return true;
  monitor* m = monitor::Of(hwnd);
  if (m && m->GetDiagram()) {
    m->SetTitle(vibration_graph::WindowTitle(kind1));
    plots::TableDiagram& d = *m->GetDiagram();
    const double r = std::cbrt(2.0);
    const int c = static_cast<int>(limits.size());
    // One third-octave per division from 0.01 Hz and 0.01 m/s² (in SI).
    d.settings().sameUnitsShareScale = false;
    d.SetXScale(plots::LogScaleDesc{0.01 / F0, r}, true);
    for (int k = 0; k <= c; ++k) {
      d.resetComputingCol(k);
      d.SetYScale(k, plots::LogScaleDesc{0.01 / F1, r}, true);
    }
    d.SetXDivisions(kind1 ? 20 : 15);
    d.SetYDivisions(20);
    d.settings().currentColumn = c;
    d.settings().sameUnitsShareScale = true;
    m->Redraw();
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return true;
}

void ShowVibrationDialog(mvkVibrationActionSen* sensor) {
  if (!sensor || !kvShell) return;
  const int axis = std::clamp<int>(sensor->dialogAxis, 0, 2);
  manager* m = GetCurrentManager();
  bool rebuilt = false;
  if (m && m->IsJournalView() && !sensor->GetSamples(axis)) {
    std::unique_ptr<Table> record = vibration_graph::RecordFromJournal(sensor, axis);
    if (!record) return;
    sensor->SetSamples(axis, std::move(record));
    rebuilt = true;
  }
  const Table* samples = sensor->GetSamples(axis);
  if (samples && samples->GetRowCount() > 0)
    kvShell->RunModalDialogParam(sensor->GetSubtype() == vibration_graph::kKind1 ? "ORDER_FOR_VIBR1" : "ORDER_FOR_VIBR2",
                                 VibrationGraphDlgProc, reinterpret_cast<LPARAM>(sensor), false);
  if (rebuilt) sensor->SetSamples(axis, nullptr);
}

INT_PTR VibrationGraphDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      vibration_graph::OnInit(dialog, reinterpret_cast<mvkVibrationActionSen*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          vibration_graph::OnYes(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, -1);
          return TRUE;
        case vibration_graph::kComfort:
        case vibration_graph::kTiredness:
        case vibration_graph::kSafety:
          vibration_graph::EnableDurations(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      vibration_graph::g_sensor = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void InstallVibrationGraph() { mvkVibrationActionSen::GraphOpener() = &ShowVibrationDialog; }

}  // namespace velto::monitors
