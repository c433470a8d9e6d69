#include "monitors/SpectrumDialogs.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "monitors/ScaleEditors.h"
#include "numerics/Tolerance.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "spectra/Fourier.h"
#include "spectra/RealFFT.h"
#include "spectra/Scales.h"
#include "spectra/Spectrum.h"
#include "texted/ObjectChoiceDialogs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace velto::monitors {

// The dialog's own names (kept apart from those of the other monitor sources compiled with them).
namespace spectral_dialog {

constexpr int kCurveList = 102, kDeselectAll = 103, kSelectAll = 104;
constexpr int kWhole = 150, kFromTo = 151, kFromStart = 152, kToEnd = 153;
constexpr int kFromEdit = 160, kToEdit = 161, kFromStartEdit = 162, kToEndEdit = 163;
constexpr int kExponentEdit = 200, kSpin = 201, kPointsEdit = 202;
constexpr int kFrequency = 303, kAngular = 304, kAmplitude = 310, kDensity = 313;
constexpr int kAllFrequencies = 319, kObjectScale = 320, kLinearScale = 321, kLogScale = 322;
constexpr int kObjectName = 330, kLinearParams = 331, kLogParams = 332, kChooseObject = 340;
constexpr int kScaleKind = 133;  // the filter kind of frequency scales
constexpr int kBands = 400, kLines = 402;
constexpr int kMinExponent = 3, kMaxExponent = 17;
constexpr int kDeskGroup = 5300, kRangeEmpty = 51, kUnitsMisfit = 53, kNotANumber = 54, kNoCurve = 55,
              kScaleMisfit = 56, kNoRange = 57;
constexpr int kCaptionText = 44, kSpectrumText = 395, kValueKindText = 403;

kvstring ResText(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

struct FourierSession {
  spectra::FourierTransformation* object = nullptr;
  plots::TableDiagram* diagram = nullptr;
};

// The state of the open dialog.
struct FourierDialogState {
  FourierSession* session = nullptr;
  // "FOURIER_S" (it has the argument radios); else "FOURIER_T".
  bool spectrumDialog = true;
  OmegaSpectrum* current = nullptr;
  std::unique_ptr<OmegaSpectrumT1> linear;
  std::unique_ptr<OmegaSpectrumT2> log;
};
FourierDialogState g_dialog;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

std::string ItemText(HWND dialog, int id) {
  char buffer[512] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

saUnits ColumnUnits(plots::TableDiagram& d, int c) {
  const saUnits* u = d.GetColumnUnits(c);
  return u ? *u : saUnits();
}

saUnits AngleUnits(int namedUnit) {
  saUnits a(1.0, 0, 0, 0, 1, 0, 0, 0);
  a.unitIndex = namedUnit;
  return a;
}

void EnableRangeEdits(HWND dialog) {
  const bool a = Checked(dialog, kFromTo), b = Checked(dialog, kFromStart), c = Checked(dialog, kToEnd);
  EnableWindow(GetDlgItem(dialog, kFromEdit), a);
  EnableWindow(GetDlgItem(dialog, kToEdit), a);
  EnableWindow(GetDlgItem(dialog, kFromStartEdit), b);
  EnableWindow(GetDlgItem(dialog, kToEndEdit), c);
}

void EnableScaleControls(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, kChooseObject), Checked(dialog, kObjectScale));
  EnableWindow(GetDlgItem(dialog, kLinearParams), Checked(dialog, kLinearScale));
  EnableWindow(GetDlgItem(dialog, kLogParams), Checked(dialog, kLogScale));
}

// The dialog's own scales for its scale pages: a linear one of `bands` bands over [low, linearHigh] and a
// logarithmic one from `low` (ratio 100, third-octaves), both shown in `units`; "all frequencies" is the
// choice the dialog opens with.
void SetUpScalePages(HWND dialog, std::unique_ptr<OmegaSpectrumT1>& linear, std::unique_ptr<OmegaSpectrumT2>& log,
                     double low, double linearHigh, int bands, const saUnits& units) {
  linear = std::make_unique<OmegaSpectrumT1>();
  linear->SetRange(low, linearHigh, bands);
  log = std::make_unique<OmegaSpectrumT2>();
  log->SetRange(low, 100.0, 3.0);
  linear->SetDisplayUnits(units);
  log->SetDisplayUnits(units);
  CheckRadioButton(dialog, kAllFrequencies, kLogScale, kAllFrequencies);
  EnableScaleControls(dialog);
}

// The radio of the scale chosen now.
void CheckCurrentScale(HWND dialog) {
  const int id = !g_dialog.current                        ? kAllFrequencies
                 : g_dialog.current == g_dialog.linear.get() ? kLinearScale
                 : g_dialog.current == g_dialog.log.get()    ? kLogScale
                                                             : kObjectScale;
  CheckRadioButton(dialog, kAllFrequencies, kLogScale, id);
  EnableScaleControls(dialog);
}

void ShowPoints(HWND dialog, int k) {
  SetDlgItemText(dialog, kExponentEdit, std::to_string(k).c_str());
  SetDlgItemText(dialog, kPointsEdit, std::to_string(1L << k).c_str());
}

void Warn(HWND dialog) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Show(dialog, kCaptionText, MB_ICONWARNING);
}

bool Refuse(int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(kDeskGroup, number);
  return false;
}

// A number, optionally followed by a unit in square brackets of the dimension of `units`; the value in
// `units`. False after queuing a desk message.
bool ReadNumberWithUnits(const std::string& text, const saUnits& units, double* out) {
  double x = 0.0;
  std::optional<std::string> unit;
  if (!ReadNumberWithUnitText(text.c_str(), &x, &unit, {kDeskGroup, kNotANumber})) return false;
  if (!unit) {
    *out = x;
    return true;
  }
  try {
    const saUnits u{kvstring(*unit)};
    if (!u.IsSameDimension(units)) return Refuse(kUnitsMisfit);
    *out = x * u.factor / units.factor;
    return true;
  } catch (const VeltoException&) {
    return false;
  }
}

std::vector<int> SelectedCurves(HWND dialog) {
  std::vector<int> out;
  const int n = static_cast<int>(SendDlgItemMessage(dialog, kCurveList, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    if (SendDlgItemMessage(dialog, kCurveList, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
  return out;
}

// The stretch of the argument to transform, in the units of the diagram's argument column.
bool ReadFourierRange(HWND dialog, plots::TableDiagram& d, double* from, double* to) {
  const int rows = d.GetRowCount();
  if (rows == 0) return Refuse(kRangeEmpty);
  const double first = *d(0, 0), last = *d(0, rows - 1);
  const double lo = std::min(first, last), hi = std::max(first, last);
  if (Checked(dialog, kWhole)) {
    *from = lo;
    *to = hi;
    return true;
  }
  const saUnits units = ColumnUnits(d, 0);
  if (Checked(dialog, kFromTo)) {
    if (!ReadNumberWithUnits(ItemText(dialog, kFromEdit), units, from)) return false;
    *from = std::max(*from, lo);
    if (hi < *from) return Refuse(kRangeEmpty);
    if (!ReadNumberWithUnits(ItemText(dialog, kToEdit), units, to)) return false;
    *to = std::min(*to, hi);
    if (lo > *to) return Refuse(kRangeEmpty);
  } else if (Checked(dialog, kFromStart)) {
    *from = lo;
    if (!ReadNumberWithUnits(ItemText(dialog, kFromStartEdit), units, to)) return false;
    *to = std::min(*to, hi);
    if (lo > *to) return Refuse(kRangeEmpty);
  } else if (Checked(dialog, kToEnd)) {
    if (!ReadNumberWithUnits(ItemText(dialog, kToEndEdit), units, from)) return false;
    *from = std::max(*from, lo);
    if (hi < *from) return Refuse(kRangeEmpty);
    *to = hi;
  } else {
    return Refuse(kNoRange);
  }
  // An empty stretch has no harmonics.
  if (*to <= *from) return Refuse(kRangeEmpty);
  return true;
}

// The curve of diagram column c as a table of two columns (argument, value), names and units kept.
Table CurveAsTable(plots::TableDiagram& d, int c) {
  const int rows = d.GetRowCount();
  Table t(2, rows, false);
  t.SetName(0, d.GetName(0));
  t.SetName(1, d.GetName(c));
  t.SetsaUnits(0, ColumnUnits(d, 0));
  t.SetsaUnits(1, ColumnUnits(d, c));
  for (int r = 0; r < rows; ++r) {
    const double row[2] = {*d(0, r), *d(c, r)};
    t.AddRow(row);
  }
  return t;
}

// The scale named in the edit, looked up in the open project (null when none).
OmegaSpectrum* NamedScale(HWND dialog) {
  const std::string name = ItemText(dialog, kObjectName);
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  assembly* root = p ? p->GetRoot() : nullptr;
  if (name.empty() || !root) return nullptr;
  return dynamic_cast<OmegaSpectrum*>(root->FindChild(kvstring(name)));
}

// The object-selection dialog over field 330 (its whole text selected, so that the chosen name replaces
// it), offering the project's frequency scales; then the scale the field names (null when none).
OmegaSpectrum* PickNamedScale(HWND dialog) {
  if (HWND edit = GetDlgItem(dialog, kObjectName)) {
    SendMessage(edit, EM_SETSEL, 0, -1);
    // Frequency scales only: the catalogue's compatible kinds are not offered.
    SelectObjectDialog::Open(edit, kScaleKind, 0, -1, false);
  }
  return NamedScale(dialog);
}

// The units of the frequency of the diagram's argument: 1 / (units of the argument).
saUnits FrequencyUnitsOf(plots::TableDiagram& d) {
  const saUnits argument = ColumnUnits(d, 0);
  return argument.IsDimensionless() ? saUnits() : saUnits().Divide(argument);
}

// The display units of the dialog's own scales: the frequency units of the transformation, times the
// angle for the angular frequency.
void GiveDisplayUnits(HWND dialog, OmegaSpectrum* scale) {
  saUnits u = FrequencyUnitsOf(*g_dialog.session->diagram);
  if (!Checked(dialog, kFrequency)) u = u.Multiply(AngleUnits(0));
  scale->SetDisplayUnits(u);
}

// A radio of the dialog's own scales: the scale's page editor; the scale becomes the choice when it was
// confirmed there (or was chosen before), else the radios show the choice as it was.
void ChooseOwnScale(HWND dialog, OmegaSpectrum* scale, bool radio) {
  const bool accept = radio ? scale != g_dialog.current : true;
  EnableScaleControls(dialog);
  GiveDisplayUnits(dialog, scale);
  const bool confirmed = RunScalePage(scale);
  if (radio && !(accept && confirmed)) {
    if (scale != g_dialog.current) CheckCurrentScale(dialog);
    return;
  }
  if (!radio) g_dialog.current = scale;
  if (confirmed) g_dialog.current = scale;
  CheckCurrentScale(dialog);
}

void OnInit(HWND dialog, FourierSession* session) {
  g_dialog.session = session;
  g_dialog.current = nullptr;
  plots::TableDiagram& d = *session->diagram;
  CheckRadioButton(dialog, kWhole, kToEnd, kWhole);
  EnableRangeEdits(dialog);
  // The spin button beside the exponent.
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, kExponentEdit), &r);
  POINT p{r.right, r.top};
  ScreenToClient(dialog, &p);
  HWND spin = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, p.x + 2, p.y, 18, r.bottom - r.top, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSpin)), nullptr, nullptr);
  SendMessage(spin, UDM_SETRANGE32, kMinExponent, kMaxExponent);
  SendMessage(spin, UDM_SETPOS32, 0, LastPointExponent());
  ShowPoints(dialog, LastPointExponent());
  const int columns = d.GetNColumns();
  for (int c = 1; c < columns; ++c)
    SendDlgItemMessage(dialog, kCurveList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.GetName(c).c_str()));
  const int chosen = std::clamp(d.settings().currentColumn, 0, std::max(columns - 2, 0));
  SendDlgItemMessage(dialog, kCurveList, LB_SETSEL, TRUE, chosen);
  g_dialog.spectrumDialog = GetDlgItem(dialog, kFrequency) != nullptr;
  if (!g_dialog.spectrumDialog) return;
  // The dialog's own scales: df = 1/T.
  const int rows = d.GetRowCount();
  const double span = rows > 0 ? std::fabs(*d(0, rows - 1) - *d(0, 0)) : 0.0;
  const double df = IsZero(span) ? 1.0 : 1.0 / span;
  SetUpScalePages(dialog, g_dialog.linear, g_dialog.log, df, 512 * df, 512, FrequencyUnitsOf(d));
  CheckRadioButton(dialog, kFrequency, kAngular, kFrequency);
  CheckRadioButton(dialog, kAmplitude, kDensity, kAmplitude + 1);
  CheckRadioButton(dialog, kBands, kLines, kBands + std::clamp(LastCurveForm(), 0, 2));
}

// "FOURIER_T": per curve the curve itself, the curve rebuilt from its transform, and its amplitude
// spectrum; the first two in a window "Fourier", the spectra in a window of their own.
void OnTransformOk(HWND dialog, const std::vector<int>& curves) {
  FourierSession& s = *g_dialog.session;
  plots::TableDiagram& d = *s.diagram;
  spectra::FourierTransformation& ft = *s.object;
  const int form = LastCurveForm();
  std::vector<Table> sources, fouriers, spectra;
  for (int i : curves) {
    sources.push_back(CurveAsTable(d, i + 1));
    ft.SetSource(sources.back());
    ft.SetArgumentKind(0);
    ft.SetValueKind(0);
    Table fourier, spectrum;
    if (!ft.GetFourier(fourier) || !ft.GetSpectrum(spectrum, form)) return Warn(dialog);
    fouriers.push_back(fourier);
    spectra.push_back(spectrum);
  }
  std::vector<const Table*> curvesShown, spectraShown;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    curvesShown.push_back(&sources[i]);
    curvesShown.push_back(&fouriers[i]);
    spectraShown.push_back(&spectra[i]);
  }
  CreateMonitorWindow(kvstring("Fourier"), curvesShown);
  CreateMonitorWindow(ResText(kSpectrumText), spectraShown);
  EndDialog(dialog, IDOK);
}

void OnOk(HWND dialog) {
  FourierSession& s = *g_dialog.session;
  plots::TableDiagram& d = *s.diagram;
  spectra::FourierTransformation& ft = *s.object;
  const std::vector<int> curves = SelectedCurves(dialog);
  if (curves.empty()) {
    Refuse(kNoCurve);
    return Warn(dialog);
  }
  double from = 0, to = 0;
  if (!ReadFourierRange(dialog, d, &from, &to)) return Warn(dialog);
  ft.SetRange(from, to);
  const int k = std::clamp(std::atoi(ItemText(dialog, kExponentEdit).c_str()), kMinExponent, kMaxExponent);
  LastPointExponent() = k;
  ft.SetPointExponent(k);
  if (!g_dialog.spectrumDialog) return OnTransformOk(dialog, curves);
  // The frequency units: 1 / (units of the argument), times the angle when angular.
  saUnits e = FrequencyUnitsOf(d);
  if (Checked(dialog, kAngular)) e = e.Multiply(AngleUnits(4));
  ft.SetArgumentKind(Checked(dialog, kAngular) ? 1 : 0);
  if (g_dialog.current) {
    const saUnits* own = g_dialog.current->GetUnits();
    if (!own || !own->IsSameDimension(e)) {
      Refuse(kScaleMisfit);
      return Warn(dialog);
    }
  }
  int kind = 0;
  for (int i = 0; i < 4; ++i)
    if (Checked(dialog, kAmplitude + i)) kind = i;
  ft.SetValueKind(kind);
  const kvstring marker = kvstring(" #") + ResText(kValueKindText + kind) + kvstring("# ");
  if (!ft.SetScale(g_dialog.current)) return Warn(dialog);
  int form = LastCurveForm();
  for (int i = 0; i < 3; ++i)
    if (Checked(dialog, kBands + i)) form = i;
  LastCurveForm() = form;
  std::vector<Table> spectra;
  for (int i : curves) {
    ft.SetSource(CurveAsTable(d, i + 1));
    Table spectrum;
    if (!ft.GetSpectrum(spectrum, form)) return Warn(dialog);
    spectra.push_back(spectrum);
  }
  std::vector<const Table*> shown;
  for (const Table& t : spectra) shown.push_back(&t);
  CreateMonitorWindow(ResText(kSpectrumText) + marker, shown);
  EndDialog(dialog, IDOK);
}

}  // namespace spectral_dialog

// The scale change dialog's own names.
namespace spectrum_change {

using spectral_dialog::Checked;
using spectral_dialog::kAllFrequencies;
using spectral_dialog::kAmplitude;
using spectral_dialog::kAngular;
using spectral_dialog::kBands;
using spectral_dialog::kFrequency;
using spectral_dialog::kLinearParams;
using spectral_dialog::kLinearScale;
using spectral_dialog::kLogParams;
using spectral_dialog::kLogScale;
using spectral_dialog::kObjectScale;
using spectral_dialog::kChooseObject;
using spectral_dialog::kLines;
constexpr int kFrequencyText = 393, kAngularText = 394;

struct ChangeState {
  monitor* window = nullptr;
  OmegaSpectrum* current = nullptr;
  std::unique_ptr<OmegaSpectrumT1> linear;
  std::unique_ptr<OmegaSpectrumT2> log;
};
ChangeState g_change;

using spectral_dialog::EnableScaleControls;

// Hz, or radians per second for the angular frequency (the edges of the descriptions are in SI).
saUnits ArgumentUnits(int argumentKind) {
  const saUnits hertz(1.0, 0, 0, -1, 0, 0, 0, 9);
  return argumentKind == 1 ? saUnits().Divide(saUnits(1.0, 0, 0, 1, 0, 0, 0, 0)).Multiply(spectral_dialog::AngleUnits(0))
                           : hertz;
}

int FirstSpectrumColumn() {
  plots::TableDiagram* d = g_change.window->GetDiagram();
  for (int c = 1; d && c < d->GetNColumns(); ++c)
    if (g_change.window->GetColumnSpectrum(c)) return c;
  return -1;
}

void OnInit(HWND dialog, monitor* m) {
  g_change.window = m;
  g_change.current = nullptr;
  const int c = FirstSpectrumColumn();
  if (c < 0) ReportError(kvstring("mvkSpectrum:DlgProc - wm_initdialog"));
  const SpectrumInfo& ref = *m->GetColumnSpectrum(c);
  CheckRadioButton(dialog, kFrequency, kAngular, ref.kinds[3] ? kAngular : kFrequency);
  CheckRadioButton(dialog, kAmplitude, kAmplitude + 3, kAmplitude + std::clamp<int>(ref.kinds[1], 0, 3));
  CheckRadioButton(dialog, kBands, kLines, kBands + std::clamp(ref.drawMode, 0, 2));
  const double lo = ref.bandEdges.empty() ? 1.0 : ref.bandEdges.front();
  const double hi = ref.bandEdges.empty() ? 1000.0 : ref.bandEdges.back();
  spectral_dialog::SetUpScalePages(dialog, g_change.linear, g_change.log, lo, hi, std::max(ref.bandCount, 1),
                                   ArgumentUnits(ref.kinds[2]));
}

void OwnScale(HWND dialog, OmegaSpectrum* scale) {
  EnableScaleControls(dialog);
  RunScalePage(scale);
  g_change.current = scale;
}

// The title with the value kind's marker between its two "#" replaced.
kvstring MarkedTitle(const kvstring& title, const kvstring& marker) {
  const std::string t = title.c_str();
  const std::size_t first = t.find('#');
  if (first == std::string::npos) return title;
  const std::size_t second = t.find('#', first + 1);
  if (second == std::string::npos) return title;
  return kvstring(t.substr(0, first).c_str()) + marker + kvstring(t.substr(second + 1).c_str());
}

void OnOk(HWND dialog) {
  monitor& m = *g_change.window;
  plots::TableDiagram& d = *m.GetDiagram();
  const int a = Checked(dialog, kFrequency) ? 0 : 1;
  int k = 0, f = 0;
  for (int i = 0; i < 4; ++i)
    if (Checked(dialog, kAmplitude + i)) k = i;
  for (int i = 0; i < 3; ++i)
    if (Checked(dialog, kBands + i)) f = i;
  const kvstring marker = kvstring(" #") + spectral_dialog::ResText(spectral_dialog::kValueKindText + k) + kvstring("# ");
  const saUnits argumentUnits = ArgumentUnits(a);
  std::vector<double> scaleEdges;
  if (g_change.current) {
    // Verify first: it gives the scale its units.
    const bool verified = g_change.current->Verify();
    const saUnits* own = g_change.current->GetUnits();
    if (!verified || !own || !own->IsSameDimension(argumentUnits) ||
        !g_change.current->GetBandEdges(scaleEdges) || scaleEdges.size() < 2) {
      spectral_dialog::Refuse(spectral_dialog::kScaleMisfit);
      return spectral_dialog::Warn(dialog);
    }
  }
  // Every spectrum re-expressed; all of them are checked before any is changed.
  std::vector<Table> tables;
  std::vector<std::shared_ptr<SpectrumInfo>> described(1);
  for (int c = 1; c < d.GetNColumns(); ++c) {
    const SpectrumInfo* e0 = m.GetColumnSpectrum(c);
    if (!e0) continue;
    SpectrumInfo e = *e0;
    auto p = std::make_shared<SpectrumInfo>();
    if (!scaleEdges.empty()) {
      const int n = static_cast<int>(scaleEdges.size()) - 1;
      std::vector<double> zeros(static_cast<std::size_t>(n), 0.0);
      spectra::SetBands(*p, n, a, scaleEdges.data(), spectra::kVariance, zeros.data());
      spectra::ConvertArgumentKind(*p, e.kinds[2]);
      spectra::ConvertValueKind(e, spectra::kVariance);
      spectra::SumOverBands(e.bandCount, e.bandEdges.data(), e.bandValues.data(), n, p->bandEdges.data(),
                            p->bandValues.data());
    } else {
      *p = e;
    }
    spectra::ConvertArgumentKind(*p, a);
    spectra::ConvertValueKind(*p, k);
    p->kinds[1] = static_cast<std::int16_t>(k);
    p->kinds[3] = static_cast<std::int16_t>(a);
    Table q(2, 0, false);
    q.SetName(0, spectral_dialog::ResText(a == 0 ? kFrequencyText : kAngularText));
    q.SetsaUnits(0, argumentUnits);
    q.SetName(1, d.GetName(c));
    q.SetsaUnits(1, spectral_dialog::ColumnUnits(d, c));
    spectra::WriteCurve(*p, q, f);
    tables.push_back(std::move(q));
    described.push_back(p);
  }
  if (tables.empty()) return;
  const Table& first = tables.front();
  const int rows = first.GetRowCount();
  Table joined(static_cast<int>(tables.size()) + 1, rows, false);
  joined.SetName(0, first.GetName(0));
  joined.SetsaUnits(0, argumentUnits);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    joined.SetName(static_cast<int>(i) + 1, tables[i].GetName(1));
    if (const saUnits* u = tables[i].GetColumnUnits(1)) joined.SetsaUnits(static_cast<int>(i) + 1, *u);
  }
  std::vector<double> row(tables.size() + 1);
  for (int r = 0; r < rows; ++r) {
    row[0] = first.GetCElement(0, r);
    for (std::size_t i = 0; i < tables.size(); ++i)
      row[i + 1] = r < tables[i].GetRowCount() ? tables[i].GetCElement(1, r) : 0.0;
    joined.AddRow(row.data());
  }
  m.ShowTable(joined);
  m.SetColumnSpectra(std::move(described));
  m.SetTitle(MarkedTitle(m.GetTitle(), marker));
  EndDialog(dialog, IDOK);
}

}  // namespace spectrum_change

INT_PTR SpectrumScaleChangeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace spectrum_change;
  switch (message) {
    case WM_INITDIALOG:
      spectrum_change::OnInit(dialog, reinterpret_cast<monitor*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAllFrequencies:
          g_change.current = nullptr;
          EnableScaleControls(dialog);
          return TRUE;
        case kObjectScale:
          // A scale of the project named through the selection dialog; without one the choice stays.
          EnableScaleControls(dialog);
          if (OmegaSpectrum* named = spectral_dialog::PickNamedScale(dialog)) g_change.current = named;
          return TRUE;
        case kChooseObject:
          g_change.current = spectral_dialog::PickNamedScale(dialog);
          return TRUE;
        case kLinearScale:
          if (Checked(dialog, kLinearScale)) OwnScale(dialog, g_change.linear.get());
          return TRUE;
        case kLinearParams:
          OwnScale(dialog, g_change.linear.get());
          return TRUE;
        case kLogScale:
          if (Checked(dialog, kLogScale)) OwnScale(dialog, g_change.log.get());
          return TRUE;
        case kLogParams:
          OwnScale(dialog, g_change.log.get());
          return TRUE;
        case IDOK:
          spectrum_change::OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      g_change.current = nullptr;
      g_change.linear.reset();
      g_change.log.reset();
      g_change.window = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

int ShowSpectrumScaleChangeDialog(HWND monitorWindow) {
  monitor* m = monitor::Of(monitorWindow);
  if (!kvShell || !m || !m->GetDiagram()) return 0;
  bool any = false;
  for (int c = 1; c < m->GetDiagram()->GetNColumns(); ++c) any = any || m->GetColumnSpectrum(c);
  if (!any) return 0;
  return kvShell->RunModalDialogParam("CHAHGE_SPECTR_SCALE", SpectrumScaleChangeDlgProc, reinterpret_cast<LPARAM>(m), false)
             ? IDOK
             : 0;
}

int& LastPointExponent() {
  static int k = 10;
  return k;
}

int& LastCurveForm() {
  static int form = 0;
  return form;
}

INT_PTR FourierDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      spectral_dialog::OnInit(dialog, reinterpret_cast<spectral_dialog::FourierSession*>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
      if (!nm || nm->hdr.code != UDN_DELTAPOS) return FALSE;
      spectral_dialog::ShowPoints(dialog, std::clamp(nm->iPos + nm->iDelta, spectral_dialog::kMinExponent, spectral_dialog::kMaxExponent));
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case spectral_dialog::kDeselectAll:
        case spectral_dialog::kSelectAll:
          SendDlgItemMessage(dialog, spectral_dialog::kCurveList, LB_SETSEL, id == spectral_dialog::kSelectAll, -1);
          return TRUE;
        case spectral_dialog::kWhole:
        case spectral_dialog::kFromTo:
        case spectral_dialog::kFromStart:
        case spectral_dialog::kToEnd:
          spectral_dialog::EnableRangeEdits(dialog);
          return TRUE;
        case spectral_dialog::kAllFrequencies:
          spectral_dialog::g_dialog.current = nullptr;
          spectral_dialog::EnableScaleControls(dialog);
          return TRUE;
        case spectral_dialog::kObjectScale:
          if (!spectral_dialog::Checked(dialog, spectral_dialog::kObjectScale)) return TRUE;
          spectral_dialog::EnableScaleControls(dialog);
          if (OmegaSpectrum* named = spectral_dialog::PickNamedScale(dialog)) spectral_dialog::g_dialog.current = named;
          spectral_dialog::CheckCurrentScale(dialog);
          return TRUE;
        case spectral_dialog::kChooseObject:
          spectral_dialog::g_dialog.current = spectral_dialog::PickNamedScale(dialog);
          spectral_dialog::CheckCurrentScale(dialog);
          return TRUE;
        case spectral_dialog::kLinearScale:
        case spectral_dialog::kLinearParams:
          if (id == spectral_dialog::kLinearScale && !spectral_dialog::Checked(dialog, spectral_dialog::kLinearScale)) return TRUE;
          spectral_dialog::ChooseOwnScale(dialog, spectral_dialog::g_dialog.linear.get(), id == spectral_dialog::kLinearScale);
          return TRUE;
        case spectral_dialog::kLogScale:
        case spectral_dialog::kLogParams:
          if (id == spectral_dialog::kLogScale && !spectral_dialog::Checked(dialog, spectral_dialog::kLogScale)) return TRUE;
          spectral_dialog::ChooseOwnScale(dialog, spectral_dialog::g_dialog.log.get(), id == spectral_dialog::kLogScale);
          return TRUE;
        case IDOK:
          spectral_dialog::OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_DESTROY:
      spectral_dialog::g_dialog.current = nullptr;
      spectral_dialog::g_dialog.linear.reset();
      spectral_dialog::g_dialog.log.reset();
      spectral_dialog::g_dialog.session = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

int ShowFourierTransformDialog(HWND monitorWindow) {
  monitor* m = monitor::Of(monitorWindow);
  if (!kvShell || !m || !m->GetDiagram() || m->GetDiagram()->GetNColumns() < 2) return 0;
  spectra::FourierTransformation object;
  spectral_dialog::FourierSession session{&object, m->GetDiagram()};
  return kvShell->RunModalDialogParam("FOURIER_T", FourierDlgProc, reinterpret_cast<LPARAM>(&session), false) ? IDOK : 0;
}

int ShowSpectralAnalysisDialog(HWND monitorWindow) {
  monitor* m = monitor::Of(monitorWindow);
  if (!kvShell || !m || !m->GetDiagram() || m->GetDiagram()->GetNColumns() < 2) return 0;
  spectra::FourierTransformation object;
  spectral_dialog::FourierSession session{&object, m->GetDiagram()};
  return kvShell->RunModalDialogParam("FOURIER_S", FourierDlgProc, reinterpret_cast<LPARAM>(&session), false) ? IDOK : 0;
}

HWND CreateMonitorWindow(const kvstring& text, const std::vector<const Table*>& tables) {
  HWND first = nullptr;
  std::vector<bool> done(tables.size(), false);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (done[i] || !tables[i] || tables[i]->GetNColumns() < 2) continue;
    const Table& a = *tables[i];
    // The tables of the same argument column join this one.
    std::vector<const Table*> group{&a};
    for (std::size_t j = i + 1; j < tables.size(); ++j) {
      const Table* b = tables[j];
      if (done[j] || !b || b->GetNColumns() < 2 || b->GetRowCount() != a.GetRowCount()) continue;
      bool same = true;
      for (int r = 0; same && r < a.GetRowCount(); ++r) same = a.GetCElement(0, r) == b->GetCElement(0, r);
      if (!same) continue;
      group.push_back(b);
      done[j] = true;
    }
    int columns = 1;
    for (const Table* t : group) columns += t->GetNColumns() - 1;
    Table joined(columns, a.GetRowCount(), false);
    joined.SetName(0, a.GetName(0));
    if (const saUnits* u = a.GetColumnUnits(0)) joined.SetsaUnits(0, *u);
    int c = 1;
    for (const Table* t : group)
      for (int k = 1; k < t->GetNColumns(); ++k, ++c) {
        joined.SetName(c, t->GetName(k));
        if (const saUnits* u = t->GetColumnUnits(k)) joined.SetsaUnits(c, *u);
      }
    std::vector<double> row(static_cast<std::size_t>(columns));
    for (int r = 0; r < a.GetRowCount(); ++r) {
      row[0] = a.GetCElement(0, r);
      c = 1;
      for (const Table* t : group)
        for (int k = 1; k < t->GetNColumns(); ++k) row[static_cast<std::size_t>(c++)] = t->GetCElement(k, r);
      joined.AddRow(row.data());
    }
    MonitorRequest request;
    const bool saved = monitor::CreatingByCode();
    monitor::CreatingByCode() = true;
    HWND hwnd = CreateMonitorFromRequest(request);
    monitor::CreatingByCode() = saved;
    monitor* m = monitor::Of(hwnd);
    if (!m) continue;
    m->SetTitle(m->GetTitle() + kvstring(" ") + text);
    m->ShowTable(joined);
    std::vector<std::shared_ptr<SpectrumInfo>> described(1);
    for (const Table* t : group) {
      SpectrumInfo* info = const_cast<Table*>(t)->GetSpectrum();
      for (int k = 1; k < t->GetNColumns(); ++k)
        described.push_back(info ? std::make_shared<SpectrumInfo>(*info) : nullptr);
    }
    m->SetColumnSpectra(std::move(described));
    if (!first) first = hwnd;
  }
  return first;
}

}  // namespace velto::monitors
