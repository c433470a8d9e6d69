#include "monitors/MonitorPens.h"

#include "desk/WindowShell.h"
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinPropSheet.h"
#include "platform/WinGdi.h"
#include "platform/WinToolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace velto::monitors {

namespace pen_dialog {

constexpr int kPenList = 101, kSample = 602, kFirstStyle = 310, kLastStyle = 314, kColourButton = 200,
              kWidthEdit = 500, kWidthSpin = 501, kForAll = 700, kPenOk = 506, kPenCancel = 507;
constexpr const char* kSampleClass = "MonitorPenSample";
constexpr double kPenPixelsPerMm = 96.0 / 25.4;

// The background of the monitor windows (white until the colour list has an entry for them).
COLORREF MonitorBackground() {
  for (const auto& p : GetMdiProperties())
    if (p.name == kvstring("Monitor")) return p.color;
  return RGB(255, 255, 255);
}

LRESULT SampleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH back = CreateSolidBrush(MonitorBackground());
  FillRect(dc, &r, back);
  DeleteObject(back);
  PenTable& t = PenTable::Get();
  if (!t.Work().empty()) {
    const MonitorPen& p = t.Work()[static_cast<std::size_t>(std::clamp(t.Current(), 0, t.Count() - 1))];
    const int width = std::max(1, static_cast<int>(std::lround(p.widthMm * kPenPixelsPerMm)));
    HPEN pen = CreatePen(p.style, width, p.colour);
    HGDIOBJ old = SelectObject(dc, pen);
    const int w = r.right - r.left, h = r.bottom - r.top;
    MoveToEx(dc, w / 4, h / 2, nullptr);
    LineTo(dc, w - w / 4, h / 2);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

void MakeSample(HWND dialog) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &SampleProc;
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    wc.lpszClassName = kSampleClass;
    RegisterClassEx(&wc);
  });
  MakeDrawnPicture(dialog, 1602, RECT{12, 200, 252, 240}, kSampleClass, kSample);
}

void ShowWidth(HWND dialog, double widthMm) {
  char text[16];
  std::snprintf(text, sizeof text, "%4.2f", widthMm);
  SetDlgItemText(dialog, kWidthEdit, text);
}

// The selected entry's width, style and sample; a width off the steps becomes 0.25 mm.
void ShowCurrent(HWND dialog) {
  PenTable& t = PenTable::Get();
  if (t.Work().empty()) return;
  MonitorPen& p = t.Work()[static_cast<std::size_t>(std::clamp(t.Current(), 0, t.Count() - 1))];
  int position = PenWidthPosition(p.widthMm);
  if (position < 0) {
    position = 0;
    p.widthMm = 0.25;
  }
  SendDlgItemMessage(dialog, kWidthSpin, UDM_SETPOS32, 0, position);
  ShowWidth(dialog, p.widthMm);
  CheckRadioButton(dialog, kFirstStyle, kLastStyle, kFirstStyle + std::clamp(p.style, 0, 4));
  InvalidateRect(GetDlgItem(dialog, kSample), nullptr, FALSE);
}

void OnPenInit(HWND dialog) {
  PenTable& t = PenTable::Get();
  t.BeginWork();
  for (int i = 0; i < t.Count(); ++i)
    SendDlgItemMessage(dialog, kPenList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.Name(i).c_str()));
  SendDlgItemMessage(dialog, kPenList, LB_SETCURSEL, static_cast<WPARAM>(t.Current()), 0);
  MakeSample(dialog);
  // The width's up-down beside its edit.
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, kWidthEdit), &r);
  POINT p{r.right, r.top};
  ScreenToClient(dialog, &p);
  HWND spin = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, p.x + 2, p.y, 18, r.bottom - r.top, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWidthSpin)), nullptr, nullptr);
  SendMessage(spin, UDM_SETRANGE32, 0, 5);
  ShowCurrent(dialog);
}

}  // namespace pen_dialog

using namespace pen_dialog;

PenTable& PenTable::Get() {
  static PenTable table;
  return table;
}

void PenTable::Init(int n) {
  n = std::max(n, 0);
  work_.clear();
  pens_.assign(static_cast<std::size_t>(n), MonitorPen{15, 0, 0.0});
  names_.assign(static_cast<std::size_t>(n), kvstring());
  current_ = 0;
}

void PenTable::SetName(int i, const kvstring& name) {
  if (i >= 0 && i < Count()) names_[static_cast<std::size_t>(i)] = name;
}

void PenTable::SetPen(int i, const MonitorPen& pen) {
  if (i < 0 || i >= Count()) return;
  pens_[static_cast<std::size_t>(i)] = pen;
  defaultsPending_ = false;
}

void PenTable::Free() {
  pens_.clear();
  names_.clear();
  work_.clear();
  current_ = 0;
  defaultsPending_ = true;
}

void PenTable::BeginWork() {
  const int n = Count();
  if (defaultsPending_) {
    const std::vector<COLORREF>& colours = CurveColors();
    for (int m = 0; m < n; ++m) {
      const COLORREF c = m == n - 1 ? colours[0] : colours[static_cast<std::size_t>(m) % colours.size()];
      pens_[static_cast<std::size_t>(m)] = MonitorPen{c, 0, 0.0};
    }
  }
  work_ = pens_;
  current_ = std::clamp(current_, 0, std::max(n - 1, 0));
}

void PenTable::EndWork(bool keep) {
  if (keep) pens_ = work_;
  work_.clear();
}

int PenWidthPosition(double widthMm) {
  const int hundredths = static_cast<int>(widthMm * 100);
  for (int k = 0; k < 6; ++k)
    if (hundredths == 25 * (k + 1)) return k;
  return -1;
}

INT_PTR MonitorPenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PenTable& t = PenTable::Get();
  switch (message) {
    case WM_INITDIALOG:
      OnPenInit(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
      // As a page of the settings sheet: its OK keeps the working pens, its Cancel drops them.
      if (nm && (nm->hdr.code == PSN_APPLY || nm->hdr.code == PSN_RESET)) {
        t.EndWork(nm->hdr.code == PSN_APPLY);
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      if (nm && (nm->hdr.code == PSN_KILLACTIVE || nm->hdr.code == PSN_SETACTIVE || nm->hdr.code == PSN_QUERYCANCEL)) {
        // The page may be left and the sheet cancelled (the answer of an up-down step is not theirs).
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      if (!nm || nm->hdr.code != UDN_DELTAPOS || t.Work().empty()) return FALSE;
      // Past either end the position wraps to the other.
      int position = nm->iPos + nm->iDelta;
      if (position < 0) position = 5;
      if (position > 5) position = 0;
      SendDlgItemMessage(dialog, kWidthSpin, UDM_SETPOS32, 0, position);
      const int sel = static_cast<int>(SendDlgItemMessage(dialog, kPenList, LB_GETCURSEL, 0, 0));
      if (sel >= 0) t.Current() = sel;
      MonitorPen& p = t.Work()[static_cast<std::size_t>(std::clamp(t.Current(), 0, t.Count() - 1))];
      p.widthMm = (position + 1) * 0.25;
      ShowWidth(dialog, p.widthMm);
      InvalidateRect(GetDlgItem(dialog, kSample), nullptr, FALSE);
      // The control does not step on its own: the position is set here.
      SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (t.Work().empty() && id != IDCANCEL && id != kPenCancel) return FALSE;
      if (id == kPenList) {
        if (HIWORD(wParam) == LBN_SELCHANGE) {
          const int sel = static_cast<int>(SendDlgItemMessage(dialog, kPenList, LB_GETCURSEL, 0, 0));
          if (sel >= 0) t.Current() = sel;
          ShowCurrent(dialog);
        }
        return TRUE;
      }
      MonitorPen& p = t.Work()[static_cast<std::size_t>(std::clamp(t.Current(), 0, std::max(t.Count() - 1, 0)))];
      if (id >= kFirstStyle && id <= kLastStyle) {
        p.style = id - kFirstStyle;
        InvalidateRect(GetDlgItem(dialog, kSample), nullptr, FALSE);
        return TRUE;
      }
      switch (id) {
        case kColourButton: {
          CHOOSECOLOR cc{};
          cc.hwndOwner = dialog;
          cc.rgbResult = p.colour;
          cc.Flags = CC_RGBINIT | CC_FULLOPEN;
          if (ChooseColor(&cc)) {
            p.colour = cc.rgbResult;
            InvalidateRect(GetDlgItem(dialog, kSample), nullptr, FALSE);
          }
          return TRUE;
        }
        case kForAll:
          for (MonitorPen& q : t.Work()) q.widthMm = p.widthMm;
          FirstMonitorRequest().defaultWidthMm = p.widthMm;
          return TRUE;
        case IDOK:
        case kPenOk:
          t.EndWork(true);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
        case kPenCancel:
          t.EndWork(false);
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

bool RunPenDialog(HWND owner) {
  if (!kvShell) return false;
  return DialogBoxParam(kvShell->GetResources(), "SelectMonitorPen", owner, MonitorPenDialogProc, 0) == IDOK;
}

HWND MakeDrawnPicture(HWND dialog, int placeId, RECT fallback, const char* windowClass, int id) {
  RECT r = fallback;
  if (HWND place = GetDlgItem(dialog, placeId)) {
    GetWindowRect(place, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    r = RECT{a.x, a.y, b.x, b.y};
    ShowWindow(place, SW_HIDE);
  }
  return CreateWindowEx(0, windowClass, "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace velto::monitors
