#include "monitors/FuncViewer.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "expressions/TextScanner.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/Function.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "monitors/FunctionMonitor.h"
#include "monitors/MonitorMessages.h"
#include "monitors/MonitorRequest.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velto::monitors {

namespace {

constexpr int kRefreshButton = 101, kFirstRadio = 102, kFirstMinField = 110, kFirstValueField = 131;
constexpr int kViewerCombo = 220, kViewerDrawnList = 221, kAbscissa = 222, kOrdinate = 223;
constexpr int kViewerErase = 316, kViewerDraw = 334, kViewerEraseAll = 337;
constexpr int kPenField = 500, kPenSpin = 501, kExportButton = 505;
constexpr int kAxisButtons[] = {215, 217, 210, 204, 206, 208, 219, 213};
// Desk messages: a unit text that does not read, abscissa and ordinate units that do not fit.
constexpr int kUnitsGroup = 5500, kUnitsUnread = 8, kViewerGroup = 5400, kAbscissaMismatch = 34, kOrdinateMismatch = 47;
// String-table text: the maximum of the argument below its minimum.
constexpr int kRangeReversedText = 19;
constexpr int kScanSteps = 100;
constexpr WORD kComboSelChange = 1;
// EM_SETREADONLY of an edit control.
constexpr UINT kEditReadOnly = 0x00CF;
// Combo box messages.
constexpr UINT kComboAdd = 0x0143, kComboReset = 0x014B, kComboCount = 0x0146, kComboCurrent = 0x0147,
               kComboSelect = 0x014E, kComboText = 0x0148;

std::function<int()>& EditorQuery() {
  static std::function<int()> query;
  return query;
}

FuncViewer* ViewerOf(HWND dialog) { return dynamic_cast<FuncViewer*>(FindChildDialog(dialog)); }

kvstring ViewerText(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

kvstring FieldText(HWND dialog, int id) {
  char text[257] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return kvstring(text);
}

bool HasText(const kvstring& s) {
  for (const char c : std::string(s.c_str()))
    if (c != ' ' && c != '\t') return true;
  return false;
}

// The units a unit field names: "[mm]", " [ mm ]" or "mm"; empty is the dimensionless unit.
bool UnitsOfText(const kvstring& text, saUnits* out) {
  if (!HasText(text)) {
    *out = saUnits();
    return true;
  }
  const std::string s = text.c_str();
  const kvstring bracketed = s.find('[') == std::string::npos ? kvstring(("[" + s + "]").c_str()) : text;
  saUnits u;
  if (!TextToUnitValue(bracketed, &u) || !(u.factor > 0) || !std::isfinite(u.factor)) return false;
  *out = u;
  return true;
}

kvstring Exponent(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%10.3e", x);
  return kvstring(buffer);
}

kvstring UnitsTextOf(const saUnits* u) { return u ? u->GetUnitsText() : kvstring(); }

// The text read as one value in the root assembly: its SI value. False (the reader's error reported) when
// it does not read or has no value; whatever the reading made is taken out again.
bool ReadValueText(const kvstring& text, double* out) {
  project* prj = GetCurrentProject();
  if (!prj || !prj->GetRoot()) return false;
  saSFile file(text, "rt");
  mvkSymbolTF reader(&file);
  bool ok = false;
  try {
    mvkPassport* v = reader.Parse(121, prj->GetRoot(), -1);
    if (v && (v->GetType(false) == 7 || v->Build())) {
      mvkBaseVariable* var = AsVariable(v);
      ok = var && var->CalcValueDirect(out);
    }
  } catch (mvkErrorTF& e) {
    project::ReportReadError(e);
    ok = false;
  } catch (...) {
    ok = false;
  }
  reader.UndoCreated();
  return ok;
}

// ===== The panel's message handlers =====

LRESULT OnViewerCommand(HWND dialog, UINT, WPARAM wParam, LPARAM) {
  FuncViewer* v = ViewerOf(dialog);
  if (!v) return 0;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kViewerCombo:
      if (code == kComboSelChange) v->SelectFunction();
      return 1;
    case kViewerDrawnList:
      if (v->ListQuiet()) return 1;
      if (code == LBN_SELCHANGE) {
        saUnits u;
        if (v->ReadUnits(kOrdinate, &u) && v->ReadUnits(kAbscissa, &u)) v->ShowDrawnFunction();
      } else if (code == LBN_DBLCLK) {
        v->HandOver();
      }
      return 1;
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
      v->ChooseArgument(id - kFirstRadio);
      return 1;
    case kViewerDraw:
      v->Draw();
      return 1;
    case kViewerEraseAll:
      v->EraseAll();
      return 1;
    case kViewerErase:
      v->Erase();
      return 1;
    case kRefreshButton:
      v->RefreshList();
      return 1;
    case kExportButton:
      if (mvkFunMonitor* m = v->Monitor()) m->SavePictureAs();
      return 1;
    default:
      break;
  }
  if (std::find(std::begin(kAxisButtons), std::end(kAxisButtons), id) != std::end(kAxisButtons)) {
    if (v->GetSelected())
      if (mvkFunMonitor* m = v->Monitor()) m->RescaleAndRedraw(id);
    return 1;
  }
  return 0;
}

LRESULT OnViewerNotify(HWND dialog, UINT, WPARAM, LPARAM lParam) {
  const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
  if (!nm || nm->hdr.code != UDN_DELTAPOS || static_cast<int>(nm->hdr.idFrom) != kPenSpin) return 0;
  if (FuncViewer* v = ViewerOf(dialog)) v->StepPen(nm->iDelta);
  // The control does not step on its own: the position was set by the panel.
  SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
  return 1;
}

const MessageWorker kViewerTable[] = {
    {WM_COMMAND, OnViewerCommand},
    {WM_NOTIFY, OnViewerNotify},
    {0, nullptr},
};

kvstring PenWidthText(int position) {
  char buffer[32];
  FormatFixedSpec(4, 2, (position + 1) * 0.25, buffer);
  return kvstring(buffer);
}

}  // namespace

void SetFunctionViewerEditorQuery(std::function<int()> query) { EditorQuery() = std::move(query); }

FuncViewer::FuncViewer(HWND monitorWindow)
    : ChildDialog(kvShell ? kvShell->GetResources() : nullptr, "FUNCTIONVIEW", monitorWindow, kViewerTable, 0),
      monitorWindow_(monitorWindow) {
  HWND d = GetWindow();
  if (!d) return;
  // The pen width's up-down beside its field: positions 0..5, 0.50 mm at start.
  RECT r{};
  GetWindowRect(GetDlgItem(d, kPenField), &r);
  POINT p{r.right, r.top};
  ScreenToClient(d, &p);
  HWND spin = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, p.x + 2, p.y, 18, r.bottom - r.top, d,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPenSpin)), nullptr, nullptr);
  SendMessage(spin, UDM_SETRANGE32, 0, 5);
  SendMessage(spin, UDM_SETPOS32, 0, 1);
  SetDlgItemText(d, kPenField, "0.50");
  for (int i = 0; i < 5; ++i) {
    ShowWindow(GetDlgItem(d, kFirstMinField + 2 * i), SW_HIDE);
    ShowWindow(GetDlgItem(d, kFirstMinField + 2 * i + 1), SW_HIDE);
    EnableWindow(GetDlgItem(d, kFirstRadio + i), FALSE);
    EnableWindow(GetDlgItem(d, kFirstValueField + i), FALSE);
  }
  FillFunctionList();
  // The curves' colours are the monitors' curve colours, the first one standing out from the function
  // monitors' background (far from grey: its inverse). The monitors' own colours are left as they are.
  for (std::size_t i = 0; i < FunctionColors().size() && i < CurveColors().size(); ++i)
    FunctionColors()[i] = CurveColors()[i];
  const COLORREF back = GetWindowColor(kvstring("FunctionMonitor"));
  const int red = GetRValue(back), green = GetGValue(back), blue = GetBValue(back);
  const auto far = [](int c) { return std::abs(c - 127) > 10; };
  if (far(red) && far(green) && far(blue)) FunctionColors()[0] = RGB(255 - red, 255 - green, 255 - blue);
  ShowWindow(d, SW_SHOW);
}

LRESULT FuncViewer::ListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool was = quiet_;
  quiet_ = true;
  const LRESULT r = SendDlgItemMessage(GetWindow(), kViewerDrawnList, message, wParam, lParam);
  quiet_ = was;
  return r;
}

FuncViewer::~FuncViewer() {
  if (HWND d = GetWindow(); d && IsWindow(d)) DestroyWindow(d);
}

mvkFunMonitor* FuncViewer::Monitor() const { return mvkFunMonitor::Of(monitorWindow_); }

void FuncViewer::Resize(int width, int height) {
  HWND d = GetWindow();
  if (!d) return;
  RECT r{};
  GetWindowRect(d, &r);
  const int w = r.right - r.left;
  MoveWindow(d, width - w, 0, w, height, TRUE);
}

void FuncViewer::Update() {
  HWND d = GetWindow();
  if (!d) return;
  const int position = static_cast<int>(SendDlgItemMessage(d, kPenSpin, UDM_GETPOS32, 0, 0));
  if (position == penPosition_) return;
  saUnits u;
  if (ReadUnits(kOrdinate, &u) && ReadUnits(kAbscissa, &u)) {
    penPosition_ = position;
    if (mvkFunMonitor* m = Monitor()) m->Draw(nullptr);
  } else {
    SendDlgItemMessage(d, kPenSpin, UDM_SETPOS32, 0, penPosition_);
    SetDlgItemText(d, kPenField, PenWidthText(penPosition_).c_str());
  }
}

void FuncViewer::StepPen(int delta) {
  HWND d = GetWindow();
  int position = static_cast<int>(SendDlgItemMessage(d, kPenSpin, UDM_GETPOS32, 0, 0)) + delta;
  if (position < 0) position = 5;
  if (position > 5) position = 0;
  SendDlgItemMessage(d, kPenSpin, UDM_SETPOS32, 0, position);
  SetDlgItemText(d, kPenField, PenWidthText(position).c_str());
}

double FuncViewer::GetPenWidth() const { return (penPosition_ + 1) * 0.25; }

void FuncViewer::ShowDesk(UINT type) {
  if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) desk->Show(GetWindow(), broadcast::kCaptionText, type);
}

bool FuncViewer::UnitFieldCounts(int field) {
  if (HasText(FieldText(GetWindow(), field))) return true;
  mvkFunMonitor* m = Monitor();
  if (!m || m->Drawn().empty()) return false;
  function* f = m->Drawn().front()->fn;
  if (!f) return false;
  const saUnits none;
  if (field == kOrdinate) {
    const saUnits* u = f->GetUnits();
    return !u || u->IsSameDimension(none);
  }
  if (f->GetArgCount() == 0) return true;
  const saUnits* u = f->GetArgUnits(static_cast<short>(std::clamp(m->Drawn().front()->freeArgument - 1, 0, 4)));
  return !u || u->IsSameDimension(none);
}

kvstring FuncViewer::GetUnitText(int field) {
  if (UnitFieldCounts(field)) return FieldText(GetWindow(), field);
  if (!selected_) return kvstring();
  if (field == kOrdinate) return UnitsTextOf(selected_->GetUnits());
  if (selected_->GetArgCount() == 0) return kvstring();
  return UnitsTextOf(selected_->GetArgUnits(static_cast<short>(std::clamp(freeArgument_ - 1, 0, 4))));
}

namespace {

double FactorOf(FuncViewer& v, int field) {
  saUnits u;
  const kvstring text = v.GetUnitText(field);
  if (!UnitsOfText(text, &u)) {
    GetInfoDesk()->Add(kUnitsGroup, kUnitsUnread, text);
    if (InfoDesk* desk = GetInfoDesk(); desk->GetCount() > 0) desk->Show(v.GetWindow(), broadcast::kCaptionText, MB_ICONWARNING);
    return 0;
  }
  return 1.0 / u.factor;
}

}  // namespace

double FuncViewer::GetAbscissaFactor() { return FactorOf(*this, kAbscissa); }
double FuncViewer::GetOrdinateFactor() { return FactorOf(*this, kOrdinate); }

bool FuncViewer::ReadUnits(int field, saUnits* out) {
  if (busy_) return false;
  HWND d = GetWindow();
  const kvstring text = FieldText(d, field);
  saUnits u;
  if (!UnitsOfText(text, &u)) {
    GetInfoDesk()->Add(kUnitsGroup, kUnitsUnread, text);
    ShowDesk(MB_ICONWARNING);
    return false;
  }
  mvkFunMonitor* m = Monitor();
  function* first = m && !m->Drawn().empty() ? m->Drawn().front()->fn : nullptr;
  const saUnits none;
  const saUnits* expected = nullptr;
  bool check = false;
  if (first && field == kAbscissa && first->GetArgCount() > 0) {
    expected = first->GetArgUnits(static_cast<short>(std::clamp(m->Drawn().front()->freeArgument - 1, 0, 4)));
    check = true;
  } else if (first && field == kOrdinate) {
    expected = first->GetUnits();
    check = true;
  }
  if (check && !u.IsSameDimension(expected ? *expected : none)) {
    if (kvShell && kvShell->GetClient()) SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(monitorWindow_), 0);
    busy_ = true;
    GetInfoDesk()->Add(kViewerGroup, field == kAbscissa ? kAbscissaMismatch : kOrdinateMismatch);
    ShowDesk(MB_ICONWARNING);
    SetFocus(GetDlgItem(d, field));
    busy_ = false;
    return false;
  }
  if (out) *out = u;
  return true;
}

bool FuncViewer::ReadValue(int field, double* out) {
  HWND d = GetWindow();
  kvstring text = FieldText(d, field);
  if (!HasText(text)) return false;
  if (std::string(text.c_str()).find('[') == std::string::npos) {
    if (field < kFirstValueField) {
      if (UnitFieldCounts(kAbscissa)) text = text + " " + FieldText(d, kAbscissa);
    } else if (selected_) {
      const int j = field - kFirstValueField;
      if (j < selected_->GetArgCount()) text = text + UnitsTextOf(selected_->GetArgUnits(static_cast<short>(j)));
    }
  }
  double v = 0;
  if (!ReadValueText(text, &v)) {
    ShowDesk(MB_ICONWARNING);
    *out = 0;
    return false;
  }
  *out = v;
  return true;
}

bool FuncViewer::Evaluate(const double* args, double* out) {
  if (selected_->ValueN(out, static_cast<short>(argCount_), args)) return true;
  ShowDesk(MB_OK);
  return false;
}

bool FuncViewer::ScanValueRange() {
  mvkFunMonitor* m = Monitor();
  if (!m || !selected_) return false;
  const double q = GetOrdinateFactor(), f = GetAbscissaFactor();
  if (q == 0 || f == 0) return false;
  const bool first = m->Drawn().empty();
  double lo = 0, hi = 0;
  argCount_ = std::clamp<int>(selected_->GetArgCount(), 0, 5);
  if (argCount_ > 0) {
    HWND d = GetWindow();
    double a = 0, b = 0;
    if (!ReadValue(minField_, &a)) {
      SetFocus(GetDlgItem(d, minField_));
      return false;
    }
    if (!ReadValue(maxField_, &b)) {
      SetFocus(GetDlgItem(d, maxField_));
      return false;
    }
    if (b < a) {
      MessageBox(kvShell ? kvShell->GetFrame() : nullptr, ViewerText(kRangeReversedText).c_str(),
                 ViewerText(broadcast::kCaptionText).c_str(), MB_OK);
      if (!first) m->RescaleAndRedraw(kViewerDraw);
      SetFocus(GetDlgItem(d, maxField_));
      return false;
    }
    std::array<double, 5> args = values_;
    const std::size_t k = static_cast<std::size_t>(std::clamp(freeArgument_ - 1, 0, 4));
    args[k] = a;
    double value = 0;
    if (!Evaluate(args.data(), &value)) return false;
    lo = hi = q * value;
    // The points a + i (b - a) / 100 for i = 0 .. 99: the end b itself is not sampled.
    const double h = (b - a) / kScanSteps;
    for (int i = 1; i < kScanSteps && h > 0; ++i) {
      args[k] = a + i * h;
      if (!Evaluate(args.data(), &value)) return false;
      lo = std::min(lo, q * value);
      hi = std::max(hi, q * value);
    }
    if (first) {
      m->yMinSI = lo / q;
      m->yMaxSI = hi / q;
      m->xMinSI = a;
      m->xMaxSI = b;
      return true;
    }
  } else {
    const double e1 = selected_->GetValueMax() * q, e2 = selected_->GetValueMin() * q;
    lo = std::min(e1, e2);
    hi = std::max(e1, e2);
    if (first) {
      m->xMinSI = selected_->GetArgMin(0) * f;
      m->xMaxSI = selected_->GetArgMax(0) * f;
      m->yMinSI = lo / q;
      m->yMaxSI = hi / q;
      return true;
    }
  }
  m->yMinSI = std::min(lo, m->yMin) / q;
  m->yMaxSI = std::max(hi, m->yMax) / q;
  return true;
}

bool FuncViewer::FillFunctionList() {
  HWND d = GetWindow();
  SendDlgItemMessage(d, kViewerCombo, kComboReset, 0, 0);
  project* prj = GetCurrentProject();
  saUnits ordinate, abscissa;
  const bool ordinateCounts = UnitFieldCounts(kOrdinate), abscissaCounts = UnitFieldCounts(kAbscissa);
  if (ordinateCounts && !ReadUnits(kOrdinate, &ordinate)) return false;
  if (abscissaCounts && !ReadUnits(kAbscissa, &abscissa)) return false;
  if (!prj || !prj->GetRoot()) return true;
  saList<mvkPassport> all;
  prj->CollectByType(all, prj->GetRoot(), kinds::kFunctionType, false, false);
  const saUnits none;
  for (mvkPassport* obj : velto::model::detail::Items(all)) {
    auto* f = dynamic_cast<function*>(obj);
    if (!f || f->IsIndirect()) continue;
    if (ordinateCounts) {
      const saUnits* u = f->GetUnits();
      if (!ordinate.IsSameDimension(u ? *u : none)) continue;
    }
    if (abscissaCounts && f->GetArgCount() > 0) {
      bool fits = false;
      for (short j = 0; j < f->GetArgCount() && j < 5; ++j) {
        const saUnits* u = f->GetArgUnits(j);
        fits = fits || abscissa.IsSameDimension(u ? *u : none);
      }
      if (!fits) continue;
    }
    const kvstring name = FullNameOf(f);
    SendDlgItemMessage(d, kViewerCombo, kComboAdd, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  // A list filled anew has no selection.
  SendDlgItemMessage(d, kViewerCombo, kComboSelect, static_cast<WPARAM>(-1), 0);
  return true;
}

void FuncViewer::SelectFunction() {
  HWND d = GetWindow();
  const int index = static_cast<int>(SendDlgItemMessage(d, kViewerCombo, kComboCurrent, 0, 0));
  if (index < 0) return;
  char text[512] = {};
  SendDlgItemMessage(d, kViewerCombo, kComboText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  project* prj = GetCurrentProject();
  if (!prj || !prj->GetRoot()) return;
  auto* f = dynamic_cast<function*>(prj->GetRoot()->FindChild(kvstring(text)));
  if (!f) return;
  selected_ = f;
  argCount_ = std::clamp<int>(f->GetArgCount(), 0, 5);
  for (int i = 0; i < 5; ++i) {
    HWND radio = GetDlgItem(d, kFirstRadio + i);
    SendMessage(radio, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(radio, i < argCount_);
    EnableWindow(GetDlgItem(d, kFirstValueField + i), i < argCount_);
  }
  for (int id = kFirstMinField; id < kFirstMinField + 10; ++id) SetDlgItemText(d, id, "");
  for (int i = 0; i < 5; ++i) SetDlgItemText(d, kFirstValueField + i, "");
  if (argCount_ > 0) {
    EnableWindow(GetDlgItem(d, kViewerDraw), FALSE);
  } else {
    EnableWindow(GetDlgItem(d, kViewerDraw), TRUE);
    freeArgument_ = 1;
    argMin_ = f->GetArgMin(0);
    argMax_ = f->GetArgMax(0);
  }
}

void FuncViewer::ChooseArgument(int a) {
  if (!selected_ || a < 0 || a > 4) return;
  HWND d = GetWindow();
  const saUnits none;
  if (UnitFieldCounts(kAbscissa)) {
    saUnits u;
    const saUnits* own = a < selected_->GetArgCount() ? selected_->GetArgUnits(static_cast<short>(a)) : nullptr;
    if (!ReadUnits(kAbscissa, &u) || !u.IsSameDimension(own ? *own : none)) {
      SendDlgItemMessage(d, kFirstRadio + a, BM_SETCHECK, BST_UNCHECKED, 0);
      return;
    }
  }
  freeArgument_ = a + 1;
  argCount_ = std::clamp<int>(selected_->GetArgCount(), 0, 5);
  const double f = GetAbscissaFactor();
  argMin_ = selected_->GetArgMin(static_cast<short>(a)) * f;
  argMax_ = selected_->GetArgMax(static_cast<short>(a)) * f;
  SetArgumentRows(a, true);
  minField_ = kFirstMinField + 2 * a;
  maxField_ = kFirstMinField + 2 * a + 1;
  ShowRange(minField_, maxField_);
  EnableWindow(GetDlgItem(d, kViewerDraw), TRUE);
}

void FuncViewer::SetArgumentRows(int a, bool editable) {
  HWND d = GetWindow();
  for (int i = 0; i < 5; ++i) {
    SendDlgItemMessage(d, kFirstRadio + i, BM_SETCHECK, BST_UNCHECKED, 0);
    HWND value = GetDlgItem(d, kFirstValueField + i);
    SendMessage(value, kEditReadOnly, (i < argCount_ && editable) ? FALSE : TRUE, 0);
    SetWindowText(value, "");
    ShowWindow(value, SW_SHOW);
    ShowWindow(GetDlgItem(d, kFirstMinField + 2 * i), SW_HIDE);
    ShowWindow(GetDlgItem(d, kFirstMinField + 2 * i + 1), SW_HIDE);
  }
  SendDlgItemMessage(d, kFirstRadio + a, BM_SETCHECK, BST_CHECKED, 0);
  ShowWindow(GetDlgItem(d, kFirstValueField + a), SW_HIDE);
  for (int id : {kFirstMinField + 2 * a, kFirstMinField + 2 * a + 1}) {
    ShowWindow(GetDlgItem(d, id), SW_SHOW);
    SendDlgItemMessage(d, id, kEditReadOnly, editable ? FALSE : TRUE, 0);
  }
}

void FuncViewer::ShowRange(int minField, int maxField) {
  HWND d = GetWindow();
  const kvstring u = GetUnitText(kAbscissa);
  mvkFunMonitor* m = Monitor();
  const bool drawn = m && !m->Drawn().empty();
  const double lo = drawn ? m->xMin : argMin_, hi = drawn ? m->xMax : argMax_;
  SetDlgItemText(d, minField, (Exponent(lo) + u).c_str());
  SetDlgItemText(d, maxField, (Exponent(hi) + u).c_str());
  SendDlgItemMessage(d, minField, kEditReadOnly, drawn ? TRUE : FALSE, 0);
  SendDlgItemMessage(d, maxField, kEditReadOnly, drawn ? TRUE : FALSE, 0);
  for (int j = 0; selected_ && j < argCount_; ++j)
    SetDlgItemText(d, kFirstValueField + j, (kvstring(" 0.000e+00") + UnitsTextOf(selected_->GetArgUnits(static_cast<short>(j)))).c_str());
}

void FuncViewer::Draw() {
  mvkFunMonitor* m = Monitor();
  if (!m || !selected_) return;
  HWND d = GetWindow();
  for (int i = 0; i < 5; ++i) {
    if (!IsWindowEnabled(GetDlgItem(d, kFirstRadio + i))) continue;
    if (i + 1 == freeArgument_) continue;
    double v = 0;
    if (!ReadValue(kFirstValueField + i, &v)) {
      SetFocus(GetDlgItem(d, kFirstValueField + i));
      return;
    }
    values_[static_cast<std::size_t>(i)] = v;
  }
  if (!ScanValueRange()) return;
  m->colourCounter = m->colourCounter > 5 ? 0 : m->colourCounter + 1;
  for (int id : kAxisButtons) EnableWindow(GetDlgItem(d, id), TRUE);
  EnableWindow(GetDlgItem(d, kViewerEraseAll), TRUE);
  EnableWindow(GetDlgItem(d, kViewerDraw), FALSE);
  auto entry = std::make_unique<ViewingFunction>();
  entry->fn = selected_;
  if (argCount_ == 0) freeArgument_ = 1;
  entry->freeArgument = freeArgument_;
  for (int j = 0; j < argCount_; ++j) entry->values[static_cast<std::size_t>(j)] = values_[static_cast<std::size_t>(j)];
  entry->colour = m->colourCounter;
  m->Drawn().push_back(std::move(entry));
  const kvstring name = FullNameOf(selected_);
  const int line = static_cast<int>(ListMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())));
  ListMessage(LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  if (!HasText(FieldText(d, kOrdinate)) && !UnitFieldCounts(kOrdinate))
    SetDlgItemText(d, kOrdinate, UnitsTextOf(selected_->GetUnits()).c_str());
  if (!HasText(FieldText(d, kAbscissa)) && !UnitFieldCounts(kAbscissa) && argCount_ > 0)
    SetDlgItemText(d, kAbscissa, UnitsTextOf(selected_->GetArgUnits(static_cast<short>(freeArgument_ - 1))).c_str());
  m->RescaleAndRedraw(kViewerDraw);
}

void FuncViewer::Erase() {
  mvkFunMonitor* m = Monitor();
  HWND d = GetWindow();
  const int i = static_cast<int>(SendDlgItemMessage(d, kViewerDrawnList, LB_GETCURSEL, 0, 0));
  if (!m || i < 0 || i >= static_cast<int>(m->Drawn().size())) return;
  ListMessage(LB_DELETESTRING, static_cast<WPARAM>(i), 0);
  m->Drawn().erase(m->Drawn().begin() + i);
  m->RescaleAndRedraw(kViewerErase);
  if (m->Drawn().empty()) {
    EraseAll();
    return;
  }
  ListMessage(LB_SETCURSEL, static_cast<WPARAM>(m->Drawn().size() - 1), 0);
  ShowDrawnFunction();
}

void FuncViewer::EraseAll() {
  mvkFunMonitor* m = Monitor();
  HWND d = GetWindow();
  if (m) {
    m->Drawn().clear();
    m->ResetRanges();
  }
  ListMessage(LB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(d, kViewerCombo, kComboReset, 0, 0);
  for (int id : {kViewerDraw, kViewerErase, kViewerEraseAll}) EnableWindow(GetDlgItem(d, id), FALSE);
  SendDlgItemMessage(d, kFirstRadio + std::clamp(freeArgument_ - 1, 0, 4), BM_SETCHECK, BST_UNCHECKED, 0);
  for (int id = kFirstMinField; id < kFirstMinField + 10; ++id) SetDlgItemText(d, id, "");
  for (int i = 0; i < 5; ++i) SetDlgItemText(d, kFirstValueField + i, "");
  SetDlgItemText(d, kOrdinate, "");
  SetDlgItemText(d, kAbscissa, "");
  if (m) {
    m->RescaleAndRedraw(kViewerEraseAll);
    m->colourCounter = -1;
  }
  selected_ = nullptr;
}

void FuncViewer::RefreshList() {
  SendDlgItemMessage(GetWindow(), kViewerCombo, kComboSelect, static_cast<WPARAM>(-1), 0);
  FillFunctionList();
  ShowDrawnFunction();
}

void FuncViewer::ShowDrawnFunction() {
  HWND d = GetWindow();
  mvkFunMonitor* m = Monitor();
  const int i = static_cast<int>(SendDlgItemMessage(d, kViewerDrawnList, LB_GETCURSEL, 0, 0));
  if (!m || i < 0 || i >= static_cast<int>(m->Drawn().size())) {
    for (int id = kFirstMinField; id < kFirstMinField + 10; ++id) SetDlgItemText(d, id, "");
    for (int k = 0; k < 5; ++k) {
      SetDlgItemText(d, kFirstValueField + k, "");
      SendDlgItemMessage(d, kFirstRadio + k, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    return;
  }
  const ViewingFunction& e = *m->Drawn()[static_cast<std::size_t>(i)];
  argCount_ = e.fn ? std::clamp<int>(e.fn->GetArgCount(), 0, 5) : 0;
  for (int k = 0; k < 5; ++k) EnableWindow(GetDlgItem(d, kFirstRadio + k), FALSE);
  EnableWindow(GetDlgItem(d, kViewerErase), TRUE);
  EnableWindow(GetDlgItem(d, kViewerEraseAll), TRUE);
  EnableWindow(GetDlgItem(d, kViewerDraw), FALSE);
  const int a = std::clamp(e.freeArgument - 1, 0, 4);
  SetArgumentRows(a, false);
  for (int j = 0; j < argCount_; ++j) SetDlgItemText(d, kFirstValueField + j, e.GetArgumentText(j).c_str());
  const kvstring u = GetUnitText(kAbscissa);
  SetDlgItemText(d, kFirstMinField + 2 * a, (Exponent(m->xMin) + u).c_str());
  SetDlgItemText(d, kFirstMinField + 2 * a + 1, (Exponent(m->xMax) + u).c_str());
  // The combo shows the function's name.
  const kvstring name = FullNameOf(e.fn);
  const int count = static_cast<int>(SendDlgItemMessage(d, kViewerCombo, kComboCount, 0, 0));
  for (int k = 0; k < count; ++k) {
    char text[512] = {};
    SendDlgItemMessage(d, kViewerCombo, kComboText, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
    if (name == kvstring(text)) {
      SendDlgItemMessage(d, kViewerCombo, kComboSelect, static_cast<WPARAM>(k), 0);
      break;
    }
  }
}

void FuncViewer::HandOver() {
  mvkFunMonitor* m = Monitor();
  const int i = static_cast<int>(SendDlgItemMessage(GetWindow(), kViewerDrawnList, LB_GETCURSEL, 0, 0));
  if (!m || i < 0 || i >= static_cast<int>(m->Drawn().size())) return;
  if (!EditorQuery() || EditorQuery()() != kinds::kFunctionType) return;
  if (kvShell)
    kvShell->SendAll(velto::broadcast::kPickedObject, 0,
                     reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(m->Drawn()[static_cast<std::size_t>(i)]->fn)));
}

}  // namespace velto::monitors
