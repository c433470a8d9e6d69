#include "monitors/MonitorScale.h"

#include "desk/InfoDesk.h"
#include "desk/NumberFields.h"
#include "desk/WindowShell.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorMessages.h"
#include "numerics/Tolerance.h"
#include "platform/Resources.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/WinToolbar.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace velto::monitors {

namespace scale_dialog {

constexpr int kAutoBox = 101, kYDivisions = 102, kXDivisions = 103, kXSpin = 107, kYSpin = 108;
constexpr int kXLinear = 200, kYLinear = 201, kXLog = 300, kYLog = 301, kXBase = 400, kYBase = 401, kXStart = 500,
              kYStart = 501;
constexpr int kBaseList = 409;
constexpr int kMinDivisions = 1, kMaxDivisions = 20;
// The notification of an edit that loses the focus.
constexpr WORD kLeftField = 0x0200;
// Desk messages: the start of a logarithmic scale not above zero, its base not above 1, no number.
constexpr int kScaleGroup = 5300, kBadStart = 58, kBadBase = 59, kNotNumber = 54;
constexpr UINT kComboAddString = 0x0143, kComboSetSelection = 0x014E;

struct ScaleDialogState {
  MonitorScaleRecord* record = nullptr;
  int lastX = 10, lastY = 10;
};
ScaleDialogState g_scaleDialog;

std::string ItemText(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

std::string Exponent(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%9.2e", v);
  return text;
}

void ShowDivisions(HWND dialog, int edit, int spin, int value) {
  SetDlgItemText(dialog, edit, std::to_string(value).c_str());
  SendDlgItemMessage(dialog, spin, UDM_SETPOS32, 0, value);
}

void EnableDivisions(HWND dialog, bool on) {
  for (int id : {kXDivisions, kYDivisions, kXSpin, kYSpin})
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, on ? TRUE : FALSE);
}

void EnableLogControls(HWND dialog, bool x, bool on) {
  for (int id : {x ? kXBase : kYBase, x ? kXStart : kYStart})
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, on ? TRUE : FALSE);
}

// An up-down beside the edit, stepping 1..20.
void MakeSpin(HWND dialog, int edit, int id, int value) {
  HWND field = GetDlgItem(dialog, edit);
  if (!field) return;
  RECT r{};
  GetWindowRect(field, &r);
  POINT p{r.right, r.top};
  ScreenToClient(dialog, &p);
  HWND spin = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, p.x + 2, p.y, 18, r.bottom - r.top, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessage(spin, UDM_SETRANGE32, kMinDivisions, kMaxDivisions);
  SendMessage(spin, UDM_SETPOS32, 0, value);
}

void OnScaleInit(HWND dialog, MonitorScaleRecord* record) {
  g_scaleDialog.record = record;
  g_scaleDialog.lastX = record->xDivisions;
  g_scaleDialog.lastY = record->yDivisions;
  MakeSpin(dialog, kXDivisions, kXSpin, record->xDivisions);
  MakeSpin(dialog, kYDivisions, kYSpin, record->yDivisions);
  ShowDivisions(dialog, kXDivisions, kXSpin, record->xDivisions);
  ShowDivisions(dialog, kYDivisions, kYSpin, record->yDivisions);
  CheckDlgButton(dialog, kAutoBox, record->autoScale ? BST_CHECKED : 0);
  EnableDivisions(dialog, !record->autoScale);
  // The entries as written: "^" in them is a power, not an argument of a message.
  char list[256] = {};
  if (kvShell) LoadString(kvShell->GetResources(), kBaseList, list, sizeof list);
  const std::string bases = list;
  for (int combo : {kXBase, kYBase}) {
    std::size_t pos = 0;
    for (std::size_t semi; (semi = bases.find(';', pos)) != std::string::npos; pos = semi + 1)
      SendDlgItemMessage(dialog, combo, kComboAddString, 0, reinterpret_cast<LPARAM>(bases.substr(pos, semi - pos).c_str()));
    SendDlgItemMessage(dialog, combo, kComboSetSelection, 0, 0);
  }
  SetDlgItemText(dialog, kXStart, "1");
  SetDlgItemText(dialog, kYStart, "1");
  const auto axis = [&](bool x, bool log, const plots::LogScaleDesc& d) {
    CheckDlgButton(dialog, x ? kXLog : kYLog, log ? BST_CHECKED : 0);
    CheckDlgButton(dialog, x ? kXLinear : kYLinear, log ? 0 : BST_CHECKED);
    if (log) {
      SetDlgItemText(dialog, x ? kXBase : kYBase, Exponent(d.ratio).c_str());
      SetDlgItemText(dialog, x ? kXStart : kYStart, Exponent(d.base).c_str());
    }
    EnableLogControls(dialog, x, log);
  };
  axis(true, record->xLogarithmic, record->xDesc);
  axis(false, record->yLogarithmic, record->yDesc);
  SetFocus(GetDlgItem(dialog, record->autoScale ? kAutoBox : kYDivisions));
}

// The division count typed: its first two characters when they are a count of 1..20 (it becomes the
// last valid count), else the last valid count.
int TypedDivisions(HWND dialog, bool x) {
  int& last = x ? g_scaleDialog.lastX : g_scaleDialog.lastY;
  const std::string text = ItemText(dialog, x ? kXDivisions : kYDivisions).substr(0, 2);
  double v = 0;
  if (velto::ReadNumberText(text.c_str(), &v) && v >= kMinDivisions && v <= kMaxDivisions && v == std::floor(v)) last = static_cast<int>(v);
  return last;
}

void OnDivisionsTyped(HWND dialog, bool x) {
  SendDlgItemMessage(dialog, x ? kXSpin : kYSpin, UDM_SETPOS32, 0, TypedDivisions(dialog, x));
}

// Leaving a division field that holds no count of 1..20 shows the last valid count again.
void OnDivisionsLeft(HWND dialog, bool x) {
  const int edit = x ? kXDivisions : kYDivisions;
  const int last = TypedDivisions(dialog, x);
  if (ItemText(dialog, edit) != std::to_string(last)) ShowDivisions(dialog, edit, x ? kXSpin : kYSpin, last);
}

void OnSpin(HWND dialog, bool x, int delta) {
  int& last = x ? g_scaleDialog.lastX : g_scaleDialog.lastY;
  TypedDivisions(dialog, x);
  if (delta < 0) last = last <= kMinDivisions ? kMaxDivisions : last - 1;
  else last = last >= kMaxDivisions ? kMinDivisions : last + 1;
  ShowDivisions(dialog, x ? kXDivisions : kYDivisions, x ? kXSpin : kYSpin, last);
}

// The start and base of a logarithmic axis as typed; false (with the desk's message) when they do not do.
bool ReadLogAxis(HWND dialog, bool x, plots::LogScaleDesc* desc) {
  InfoDesk* desk = GetInfoDesk();
  double start = 0;
  if (!velto::ReadNumberText(ItemText(dialog, x ? kXStart : kYStart).c_str(), &start)) {
    if (desk) desk->Add(kScaleGroup, kNotNumber);
    return false;
  }
  const std::string baseText = ItemText(dialog, x ? kXBase : kYBase);
  double base = 2.0;
  if (baseText.find('/') != std::string::npos) base = std::cbrt(2.0);
  else if (!velto::ReadNumberText(baseText.c_str(), &base)) base = 2.0;
  if (base < 1.0 || IsZero(base - 1.0)) {
    if (desk) desk->Add(kScaleGroup, kBadBase);
    return false;
  }
  if (IsZero(start) || start < 0) {
    if (desk) desk->Add(kScaleGroup, kBadStart);
    return false;
  }
  // A value differing by a hundredth or less keeps the stored one (the texts show three digits).
  if (std::fabs(start - desc->base) > 0.01 * std::fabs(desc->base)) desc->base = start;
  if (std::fabs(base - desc->ratio) > 0.01 * std::fabs(desc->ratio)) desc->ratio = base;
  return true;
}

// The choice typed goes to the record (and marks it confirmed); false, with the message shown, when a
// logarithmic axis's start or base does not do.
bool TakeScale(HWND dialog) {
  if (!g_scaleDialog.record) return true;
  MonitorScaleRecord chosen = *g_scaleDialog.record;
  chosen.autoScale = IsDlgButtonChecked(dialog, kAutoBox) == BST_CHECKED;
  chosen.xDivisions = TypedDivisions(dialog, true);
  chosen.yDivisions = TypedDivisions(dialog, false);
  chosen.xLogarithmic = IsDlgButtonChecked(dialog, kXLog) == BST_CHECKED;
  chosen.yLogarithmic = IsDlgButtonChecked(dialog, kYLog) == BST_CHECKED;
  if ((chosen.xLogarithmic && !ReadLogAxis(dialog, true, &chosen.xDesc)) ||
      (chosen.yLogarithmic && !ReadLogAxis(dialog, false, &chosen.yDesc))) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Show(dialog, broadcast::kCaptionText, MB_ICONWARNING);
    return false;
  }
  chosen.confirmed = true;
  *g_scaleDialog.record = chosen;
  return true;
}

}  // namespace scale_dialog

INT_PTR ScaleSettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace scale_dialog;
  switch (message) {
    case WM_INITDIALOG: {
      // A page of the settings sheet: the record comes with its page.
      const auto* page = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
      auto* record = page ? reinterpret_cast<MonitorScaleRecord*>(page->lParam) : nullptr;
      if (!record) return FALSE;
      OnScaleInit(dialog, record);
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
      if (nm && nm->hdr.code == PSN_APPLY) {
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, TakeScale(dialog) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
      }
      if (nm && (nm->hdr.code == PSN_KILLACTIVE || nm->hdr.code == PSN_SETACTIVE || nm->hdr.code == PSN_RESET ||
                 nm->hdr.code == PSN_QUERYCANCEL)) {
        // The page may be left and the sheet cancelled (the answer of an up-down step is not theirs).
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      if (!nm || nm->hdr.code != UDN_DELTAPOS) return FALSE;
      const int id = static_cast<int>(nm->hdr.idFrom);
      if (id != kXSpin && id != kYSpin) return FALSE;
      OnSpin(dialog, id == kXSpin, nm->iDelta);
      // The up-down does not step on its own: its position is set here.
      SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kAutoBox:
          EnableDivisions(dialog, IsDlgButtonChecked(dialog, kAutoBox) != BST_CHECKED);
          return TRUE;
        case kXDivisions:
        case kYDivisions:
          if (HIWORD(wParam) == EN_CHANGE) OnDivisionsTyped(dialog, id == kXDivisions);
          if (HIWORD(wParam) == kLeftField) OnDivisionsLeft(dialog, id == kXDivisions);
          return TRUE;
        case kXLinear:
        case kXLog:
          EnableLogControls(dialog, true, IsDlgButtonChecked(dialog, kXLog) == BST_CHECKED);
          return TRUE;
        case kYLinear:
        case kYLog:
          EnableLogControls(dialog, false, IsDlgButtonChecked(dialog, kYLog) == BST_CHECKED);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

void EndScalePage() { scale_dialog::g_scaleDialog = scale_dialog::ScaleDialogState{}; }

bool ReadMonitorScale(monitor& m, MonitorScaleRecord* record) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d || !record || d->GetNColumns() < 2) return false;
  record->autoScale = d->settings().autoScale;
  // The counts the axes have now (the automatic scale chooses its own).
  record->xDivisions = d->XAxis()->divisions;
  const plots::AxisScale* first = d->AxisOfColumn(0);
  record->yDivisions = first ? first->divisions : d->settings().yDivisions;
  record->xLogarithmic = d->XAxis()->logScale == 1;
  if (record->xLogarithmic) record->xDesc = d->XAxis()->logDesc;
  const plots::AxisScale* y = d->YAxis(0);
  record->yLogarithmic = y && y->logScale == 1;
  if (record->yLogarithmic) record->yDesc = y->logDesc;
  return true;
}

void ApplyMonitorScale(monitor& m, const MonitorScaleRecord& record) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d || d->GetNColumns() < 2) return;
  d->settings().autoScale = record.autoScale;
  d->SetXDivisions(record.xDivisions);
  d->SetYDivisions(record.yDivisions);
  if (record.xLogarithmic) {
    d->SetXScale(record.xDesc, true);
  } else if (d->XAxis()->logScale == 1) {
    d->SetXLinear();
  }
  for (int j = 0; j + 1 < d->GetNColumns(); ++j) {
    if (record.yLogarithmic) d->SetYScale(j, record.yDesc, true);
    else if (d->YAxis(j) && d->YAxis(j)->logScale == 1) d->SetYLinear(j);
  }
  m.Redraw();
}

}  // namespace velto::monitors
