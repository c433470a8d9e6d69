#include "monitors/MonitorColours.h"

#include "desk/WindowShell.h"
#include "monitors/FunctionMonitor.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorPens.h"
#include "plots/TableDiagram.h"
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinPropSheet.h"

#include <mutex>
#include <string>

namespace velto::monitors {

namespace colour_dialog {

constexpr int kPreview = 100, kBackground = 101, kGrid = 102, kZeroAxes = 103, kColourOk = 506, kColourCancel = 507;
constexpr const char* kPreviewClass = "MonitorColourPreview";

// The dialog's working colours (one dialog at a time).
struct ColourWork {
  COLORREF background = RGB(255, 255, 255);
  COLORREF grid = RGB(192, 192, 192);
  COLORREF oldGrid = RGB(192, 192, 192);
};
ColourWork g_work;

mdiProperties* Entry(const char* name) {
  for (auto& p : GetMdiProperties())
    if (p.name == kvstring(name)) return &p;
  return nullptr;
}

// A grid of 10 by 10 divisions in the working colours.
LRESULT PreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH back = CreateSolidBrush(g_work.background);
  FillRect(dc, &r, back);
  DeleteObject(back);
  HPEN pen = CreatePen(PS_SOLID, 1, g_work.grid);
  HGDIOBJ old = SelectObject(dc, pen);
  const int w = r.right - r.left, h = r.bottom - r.top;
  for (int k = 1; k < 10; ++k) {
    MoveToEx(dc, k * w / 10, 0, nullptr);
    LineTo(dc, k * w / 10, h);
    MoveToEx(dc, 0, k * h / 10, nullptr);
    LineTo(dc, w, k * h / 10);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  EndPaint(hwnd, &ps);
  return 0;
}

void MakePreview(HWND dialog) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &PreviewProc;
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    wc.lpszClassName = kPreviewClass;
    RegisterClassEx(&wc);
  });
  MakeDrawnPicture(dialog, 1100, RECT{12, 12, 252, 172}, kPreviewClass, kPreview);
}

plots::TableDiagram* CurrentDiagram() {
  monitor* m = monitor::Of(monitor::CurrentWindow());
  return m ? m->GetDiagram() : nullptr;
}

bool AskColour(HWND owner, COLORREF* colour) {
  CHOOSECOLOR cc{};
  cc.hwndOwner = owner;
  cc.rgbResult = *colour;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!ChooseColor(&cc)) return false;
  *colour = cc.rgbResult;
  return true;
}

void Apply() {
  for (const char* kind : {"Monitor", "FunctionMonitor"}) {
    if (mdiProperties* e = Entry(kind)) e->SetBrush(CreateSolidBrush(g_work.background));
    else AddMdiProperties(CreateSolidBrush(g_work.background), g_work.background, kind);
  }
  if (mdiProperties* net = Entry("Net")) net->color = g_work.grid;
  else AddMdiProperties(nullptr, g_work.grid, "Net");
  plots::SetGridColor(g_work.grid);
  // Every monitor window shows them at once.
  if (!kvShell || !kvShell->GetClient()) return;
  for (HWND w = GetWindow(kvShell->GetClient(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[40] = {};
    GetClassName(w, name, sizeof name);
    // Function monitors draw their picture again in the new colours.
    if (std::string(name) == "FunctionMonitor") {
      if (mvkFunMonitor* f = mvkFunMonitor::Of(w)) f->Draw(nullptr);
      continue;
    }
    if (std::string(name) != "Monitor" || GetWindow(w, GW_OWNER)) continue;
    if (const mdiProperties* e = Entry("Monitor"); e && e->brush)
      SetClassLongPtr(w, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(e->brush));
    if (monitor* m = monitor::Of(w); m && m->HasDiagram()) m->Redraw();
  }
}

}  // namespace colour_dialog

using namespace colour_dialog;

COLORREF MonitorBackgroundColour() {
  const mdiProperties* e = Entry("Monitor");
  return e ? e->color : RGB(255, 255, 255);
}

COLORREF MonitorGridColour() { return plots::GetGridColor(); }

INT_PTR MonitorColorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_work.background = MonitorBackgroundColour();
      g_work.grid = g_work.oldGrid = plots::GetGridColor();
      MakePreview(dialog);
      if (plots::TableDiagram* d = CurrentDiagram()) CheckDlgButton(dialog, kZeroAxes, d->settings().boldZeroLines ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_NOTIFY: {
      // As the first page of a monitor's settings sheet: its OK applies, its Cancel puts the grid back.
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (!nm || (nm->code != PSN_APPLY && nm->code != PSN_RESET)) return FALSE;
      if (nm->code == PSN_APPLY) Apply();
      else plots::SetGridColor(g_work.oldGrid);
      SetWindowLongPtr(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kBackground:
          if (AskColour(dialog, &g_work.background)) InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, FALSE);
          return TRUE;
        case kGrid:
          if (AskColour(dialog, &g_work.grid)) InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, FALSE);
          return TRUE;
        case kZeroAxes:
          // At once, and kept whatever ends the dialog; without a monitor the box stays as it is.
          if (plots::TableDiagram* d = CurrentDiagram()) {
            d->settings().boldZeroLines = !d->settings().boldZeroLines;
            CheckDlgButton(dialog, kZeroAxes, d->settings().boldZeroLines ? BST_CHECKED : BST_UNCHECKED);
            if (monitor* m = monitor::Of(monitor::CurrentWindow())) m->Redraw();
          } else {
            CheckDlgButton(dialog, kZeroAxes, BST_UNCHECKED);
          }
          return TRUE;
        case IDOK:
        case kColourOk:
          Apply();
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
        case kColourCancel:
          plots::SetGridColor(g_work.oldGrid);
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

bool RunMonitorColourDialog(HWND owner) {
  if (!kvShell) return false;
  return DialogBoxParam(kvShell->GetResources(), "MONITORCOLOR", owner, MonitorColorDialogProc, 0) == IDOK;
}

}  // namespace velto::monitors
