#include "monitors/FunctionMonitor.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "model/Function.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "monitors/FuncViewer.h"
#include "monitors/MonitorColours.h"
#include "monitors/MonitorMessages.h"
#include "plots/AxisMath.h"
#include "plots/PictureExport.h"
#include "plots/TableDiagram.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace velto::monitors {

namespace {

constexpr const char* kFunPaneClass = "FunMonitorPictureWindow";
constexpr const char* kFunKindName = "FunctionMonitor";
// String-table texts: the title, and the message of a window that cannot be made.
constexpr int kFunTitleText = 166, kFunCreateFailedText = 170;
constexpr int kSteps = 100;
constexpr int kDrawnList = 221, kFunctionCombo = 220, kOrdinateField = 223, kAbscissaField = 222;
constexpr int kEraseAllCommand = 337, kEraseCommand = 316, kDrawCommand = 334;
// Screen pixels per millimetre (96 dots per inch) where the device does not tell.
constexpr double kFunPixelsPerMm = 96.0 / 25.4;
int g_funMonitorCount = 0;
// Combo box messages.
constexpr UINT kFunComboAdd = 0x0143, kFunComboSelect = 0x014E;

kvstring FunText(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

bool IsFunction(mvkPassport* obj) { return obj && obj->GetType(false) == kinds::kFunctionType; }

COLORREF FunBackground() {
  for (const mdiProperties& p : GetMdiProperties())
    if (p.name == kvstring(kFunKindName)) return p.color;
  return RGB(255, 255, 255);
}

LRESULT FunPaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* m = mvkFunMonitor::Of(hwnd);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (m) m->Paint();
      else {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
      }
      return 0;
    case WM_KEYUP:
      if (HWND parent = GetParent(hwnd)) return SendMessage(parent, message, wParam, lParam);
      return 0;
    case plots::kDrawPictureMessage:
      // Pictures of the pane (export) are drawn by its monitor.
      if (HWND parent = GetParent(hwnd)) return SendMessage(parent, message, wParam, lParam);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

HWND CreateFunMonitorPicture(int width, int height, HWND window) {
  static bool registered = false;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &FunPaneProc;
    wc.cbWndExtra = 4;
    wc.hbrBackground = CreateSolidBrush(FunBackground());
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kFunPaneClass;
    registered = RegisterClassEx(&wc) != 0;
  });
  if (!registered) {
    try {
      ReportErrorSystemModal(0, kvstring::FromUtf8("Вид проекта не зарегистрирован"));
    } catch (...) {
    }
    return nullptr;
  }
  return CreateWindowEx(0, kFunPaneClass, "FunMonitorPicture", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        std::max(width, 1), std::max(height, 1), window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), nullptr, nullptr);
}

// ===== The kind's handlers =====

LRESULT OnFunctionMonitorCreate(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (!GetCurrentProject()) return 0;
  RECT r{};
  GetClientRect(hwnd, &r);
  HWND pane = CreateFunMonitorPicture(r.right, r.bottom, hwnd);
  if (!pane) return -1;
  auto* m = new mvkFunMonitor(pane);
  m->SetTitle(FunText(kFunTitleText) + " " + kvstring(std::to_string(FunctionMonitorCount()).c_str()));
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(m)));
  SetWindowLongPtr(pane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(m)));
  SetWindowText(hwnd, m->GetTitle().c_str());
  m->SetViewer(std::make_unique<FuncViewer>(hwnd));
  m->FillViewer();
  return 0;
}

LRESULT OnFunctionMonitorDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (mvkFunMonitor* m = mvkFunMonitor::Of(hwnd)) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    if (IsWindow(m->GetPane())) SetWindowLongPtr(m->GetPane(), GWLP_USERDATA, 0);
    delete m;
  }
  if (kvShell && kvShell->GetClient()) SendMessage(kvShell->GetClient(), WM_MDIREFRESHMENU, 0, 0);
  return 0;
}

LRESULT OnFunctionMonitorSize(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == SIZE_MINIMIZED) return 0;
  mvkFunMonitor* m = mvkFunMonitor::Of(hwnd);
  if (!m) return 0;
  const int width = LOWORD(lParam), height = HIWORD(lParam);
  int viewerWidth = 0;
  if (FuncViewer* v = m->GetViewer()) {
    v->Resize(width, height);
    RECT r{};
    GetWindowRect(v->GetWindow(), &r);
    viewerWidth = r.right - r.left;
  }
  SetWindowPos(m->GetPane(), nullptr, 0, 0, std::max(width - viewerWidth, 1), std::max(height, 1),
               SWP_NOZORDER | SWP_NOMOVE);
  m->Draw(nullptr);
  return 0;
}

LRESULT OnFunctionMonitorActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!GetCurrentProject() || !kvShell) return 0;
  HWND losing = reinterpret_cast<HWND>(wParam), gaining = reinterpret_cast<HWND>(lParam);
  if (gaining == hwnd) kvShell->SetKindMenu(kFunKindName);
  if (losing == hwnd) {
    if (mvkFunMonitor* m = mvkFunMonitor::Of(hwnd); m && m->GetViewer()) {
      saUnits u;
      FuncViewer* v = m->GetViewer();
      char text[257] = {};
      if (v->ReadUnits(kAbscissaField, &u)) {
        GetDlgItemText(v->GetWindow(), kAbscissaField, text, sizeof text);
        m->abscissaUnits = text;
      }
      if (v->ReadUnits(kOrdinateField, &u)) {
        GetDlgItemText(v->GetWindow(), kOrdinateField, text, sizeof text);
        m->ordinateUnits = text;
      }
    }
    char name[40] = {};
    if (gaining && IsWindow(gaining)) GetClassName(gaining, name, sizeof name);
    if (std::string(name) != kFunKindName) kvShell->SetFrameMenu();
  }
  return 0;
}

LRESULT OnFunctionMonitorSysCommand(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (wParam != 777) return 0;
  RunMonitorColourDialog(hwnd);
  return 1;
}

LRESULT OnFunctionMonitorKey(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  // Ctrl+Insert saves the picture with the default picture settings.
  if (wParam == VK_INSERT && (GetKeyState(VK_CONTROL) & 0x8000) != 0)
    if (mvkFunMonitor* m = mvkFunMonitor::Of(hwnd)) plots::PictureSettings().SaveAs(m->GetPane(), m->GetTitle().c_str());
  return 1;
}

LRESULT CloseFunctionMonitor(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (kvShell && kvShell->GetClient()) PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
  return 1;
}

LRESULT OnFunctionMonitorProjectOpened(HWND hwnd, UINT, WPARAM, LPARAM) {
  mvkFunMonitor* m = mvkFunMonitor::Of(hwnd);
  if (!m) return 1;
  m->FillViewer();
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(hwnd);
  if (FuncViewer* v = m->GetViewer(); v && !IsWindowVisible(v->GetWindow())) ShowWindow(v->GetWindow(), SW_SHOWNA);
  return 1;
}

LRESULT OnFunctionMonitorObjectRemoved(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (mvkFunMonitor* m = mvkFunMonitor::Of(hwnd)) m->OnObjectRemoved(reinterpret_cast<mvkPassport*>(lParam));
  return 1;
}

LRESULT OnFunctionMonitorObjectChanged(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (mvkFunMonitor* m = mvkFunMonitor::Of(hwnd)) m->OnObjectChanged(reinterpret_cast<mvkPassport*>(lParam));
  return 1;
}

LRESULT OnFunctionMonitorDrawPicture(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  mvkFunMonitor* m = mvkFunMonitor::Of(hwnd);
  if (!m || !wParam) return 0;
  if (const auto* o = reinterpret_cast<const plots::PictureOptions*>(lParam)) m->SetOutputOptions(*o);
  m->Draw(reinterpret_cast<HDC>(wParam));
  m->ResetOutputOptions();
  return static_cast<LRESULT>(FunBackground());
}

const MessageWorker kFunctionMonitorTable[] = {
    {WM_CREATE, OnFunctionMonitorCreate},
    {WM_DESTROY, OnFunctionMonitorDestroy},
    {WM_SIZE, OnFunctionMonitorSize},
    {WM_MDIACTIVATE, OnFunctionMonitorActivate},
    {WM_SYSCOMMAND, OnFunctionMonitorSysCommand},
    {WM_KEYUP, OnFunctionMonitorKey},
    {broadcast::kProjectClosed, CloseFunctionMonitor},
    {broadcast::kProjectToLoad, CloseFunctionMonitor},
    {broadcast::kProjectOpened, OnFunctionMonitorProjectOpened},
    {velto::broadcast::kObjectRemoved, OnFunctionMonitorObjectRemoved},
    {velto::broadcast::kObjectChanged, OnFunctionMonitorObjectChanged},
    {broadcast::kDrawPicture, OnFunctionMonitorDrawPicture},
    {0, nullptr},
};

std::string Formatted(const char* format, double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

}  // namespace

// ===== Program-wide state =====

std::array<COLORREF, 7>& FunctionColors() {
  static std::array<COLORREF, 7> colours{};
  return colours;
}

int FunctionMonitorCount() { return g_funMonitorCount; }

kvstring ViewingFunction::GetArgumentText(int j) const {
  saUnits* u = fn && j >= 0 && j < fn->GetArgCount() ? fn->GetArgUnits(static_cast<short>(j)) : nullptr;
  const saUnits none;
  const saUnits& units = u ? *u : none;
  const double v = ToCurrentUnits(units, values[static_cast<std::size_t>(std::clamp(j, 0, 4))]);
  return kvstring(Formatted("%10.3e", v).c_str()) + units.GetUnitsText();
}

// ===== The monitor =====

mvkFunMonitor::mvkFunMonitor(HWND pane)
    : plots::Easel(pane, 0), xLabels(11), yLabels(11), pane_(pane) {
  ++g_funMonitorCount;
}

mvkFunMonitor::~mvkFunMonitor() {
  drawn_.clear();
  viewer_.reset();
}

mvkFunMonitor* mvkFunMonitor::Of(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  if (auto* m = dynamic_cast<mvkFunMonitor*>(GetWindowObject(hwnd))) return m;
  char name[40] = {};
  GetClassName(hwnd, name, sizeof name);
  if (std::string(name) != kFunPaneClass) return nullptr;
  return dynamic_cast<mvkFunMonitor*>(reinterpret_cast<kvWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
}

const MessageWorker* mvkFunMonitor::KindTable() { return kFunctionMonitorTable; }

void mvkFunMonitor::SetViewer(std::unique_ptr<FuncViewer> viewer) { viewer_ = std::move(viewer); }

void mvkFunMonitor::ResetRanges() {
  xMin = xMax = xMinSI = xMaxSI = 0;
  yMin = yMinSI = 1e10;
  yMax = yMaxSI = -1e10;
  xStep = yStep = 0.1;
}

bool mvkFunMonitor::RescaleAndRedraw(int command) {
  if (command == kEraseAllCommand || command == kEraseCommand) {
    Draw(nullptr);
    return true;
  }
  double xf = 1, yf = 1;
  if (viewer_) {
    saUnits u;
    if (!viewer_->ReadUnits(kOrdinateField, &u) || !viewer_->ReadUnits(kAbscissaField, &u)) return false;
    xf = viewer_->GetAbscissaFactor();
    yf = viewer_->GetOrdinateFactor();
    // A unit that does not read gives no factor: nothing is rescaled.
    if (xf == 0 || yf == 0) return false;
  }
  yMin = yMinSI * yf;
  yMax = yMaxSI * yf;
  xMin = xMinSI * xf;
  xMax = xMaxSI * xf;
  plots::Range x{xMin, xMax}, y{yMin, yMax};
  switch (command) {
    case 204: y = {yMin + yStep, yMax + yStep}; break;
    case 210: y = {yMin - yStep, yMax - yStep}; break;
    case 215: x = {xMin - xStep, xMax - xStep}; break;
    case 217: x = {xMin + xStep, xMax + xStep}; break;
    case 206: y = plots::ZoomLinearRange(y, 10, true); break;
    case 208: y = plots::ZoomLinearRange(y, 10, false); break;
    case 213: x = plots::ZoomLinearRange(x, 10, false); break;
    case 219: x = plots::ZoomLinearRange(x, 10, true); break;
    default: break;
  }
  x = plots::ScaleLinear(x, 10, 0, &xLabels, &xMultiplier, true);
  xMin = x.low;
  xMax = x.high;
  xMinSI = xMin / xf;
  xMaxSI = xMax / xf;
  xStep = (xMax - xMin) / 10;
  y = plots::ScaleLinear(y, 10, 0, &yLabels, &yMultiplier, true);
  yMin = y.low;
  yMax = y.high;
  yMinSI = yMin / yf;
  yMaxSI = yMax / yf;
  yStep = (yMax - yMin) / 10;
  Draw(nullptr);
  if (viewer_) {
    viewer_->FillFunctionList();
    viewer_->ShowDrawnFunction();
  }
  return true;
}

void mvkFunMonitor::Paint() {
  // A pane resized since the last drawing is drawn again at its new size.
  if (!buffer_.Fits(pane_)) Draw(nullptr);
  buffer_.Paint(pane_);
}

void mvkFunMonitor::Draw(HDC given) {
  HDC dc = given;
  const bool own = dc == nullptr;
  if (own) {
    if (!IsWindow(pane_)) return;
    dc = buffer_.Acquire(pane_);
    if (!dc) return;
    plots::PictureOptions o;
    o.right = buffer_.Width();
    o.bottom = buffer_.Height();
    o.noBackground = 0;
    SetOutputOptions(o);
  }
  SetBackColor(static_cast<int>(FunBackground()));
  const RECT area = GetDrawingRect();
  const int W = area.right - area.left, H = area.bottom - area.top;
  const int u = static_cast<int>(static_cast<float>(std::min(W, H)) * 0.031f);
  const int w = static_cast<int>(0.6 * u);
  const int L = static_cast<int>(1.5 * u + 7 * w);
  const int D = static_cast<int>(u + 1.5 * u + u + 0.2 * u);
  const int R = static_cast<int>(W - 12 * w);
  const int T = static_cast<int>(H - 1.5 * u);
  const double dx = (R - L) / 10.0, dy = (T - D) / 10.0;
  if (!BeginDraw(dc)) return;
  if (W > 0 && H > 0 && SetLogicalRect(0, 0, W, H)) {
    EraseBackground(-1);
    const plots::PenStyle grid{plots::GetGridColor(), 0, 0};
    for (int k = 1; k <= 10; ++k) {
      MovePenTo(L + k * dx, D);
      DrawLineTo(grid, L + k * dx, T);
    }
    for (int k = 1; k <= 10; ++k) {
      MovePenTo(L, D + k * dy);
      DrawLineTo(grid, R, D + k * dy);
    }
    MovePenTo(L, T);
    DrawLineTo(grid, L, D);
    DrawLineTo(grid, R, D);
    if (!drawn_.empty()) {
      const COLORREF ink = plots::PlotColour(1);
      const std::string& face = plots::GetFontFaceName();
      const bool everyOther = static_cast<double>(xLabels[0].size()) * w > dx;
      for (int k = 0; k <= 10; ++k)
        if (!everyOther || k % 2 == 0)
          OutText(xLabels[static_cast<std::size_t>(k)], ink, u, w, L - 2 * w + k * dx, D - 0.2 * u, face, 0);
      const std::string xTitle = xMultiplier + (viewer_ ? viewer_->GetUnitText(kAbscissaField).c_str() : "");
      OutText(xTitle, ink, u, w, R - 5 * dx, D - 1.2 * u, face, 0);
      for (int l = 0; l <= 10; ++l)
        OutText(yLabels[static_cast<std::size_t>(l)], ink, u, w, L - 7 * w, D + 0.5 * u + l * dy, face, 0);
      const std::string yTitle = yMultiplier + (viewer_ ? viewer_->GetUnitText(kOrdinateField).c_str() : "");
      OutText(yTitle, ink, u, w, L - 7 * w - u, T - 5 * dy, face, 900);
      double xf = 1, yf = 1;
      if (viewer_) {
        xf = viewer_->GetAbscissaFactor();
        yf = viewer_->GetOrdinateFactor();
      }
      bool failureShown = false;
      if (xf != 0 && yf != 0) {
        const double h = (xMax - xMin) / kSteps / xf;
        for (const auto& entry : drawn_) {
          function* f = entry->fn;
          if (!f) continue;
          const int n = std::clamp<int>(f->GetArgCount(), 0, 5);
          const int freeIndex = std::clamp(entry->freeArgument - 1, 0, 4);
          std::array<double, 5> args{};
          for (int j = 0; j < n; ++j) args[static_cast<std::size_t>(j)] = entry->values[static_cast<std::size_t>(j)];
          const double x0 = xMin / xf;
          const plots::PenStyle pen{FunctionColors()[static_cast<std::size_t>(std::clamp(entry->colour, 0, 6))], 0, 0};
          std::array<double, kSteps + 1> xs{}, vs{};
          std::array<bool, kSteps + 1> ok{};
          for (int i = 0; i <= kSteps; ++i) {
            args[static_cast<std::size_t>(freeIndex)] = x0 + i * h;
            double v = 0;
            ok[static_cast<std::size_t>(i)] = f->ValueN(&v, static_cast<short>(n), args.data());
            if (!ok[static_cast<std::size_t>(i)] && !failureShown) {
              failureShown = true;
              if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0)
                desk->Show(pane_, broadcast::kCaptionText, MB_OK);
            }
            vs[static_cast<std::size_t>(i)] = yf * v;
            xs[static_cast<std::size_t>(i)] = xMin + i * h * xf;
          }
          // The legend beside the curve's end.
          SetLogicalRect(0, 0, W, H);
          double y0 = yMax != yMin ? D + (vs[kSteps] - yMin) / (yMax - yMin) * (T - D) : D;
          y0 = std::clamp(y0, static_cast<double>(D), static_cast<double>(T));
          OutText(FullNameOf(f).c_str(), pen.colour, u, w, R + w, y0 + u, face, 0);
          for (int j = 0; j < n; ++j) {
            std::string line;
            if (j == freeIndex) line = n == 1 ? std::string() : std::string(" ****");
            else line = entry->GetArgumentText(j).c_str();
            OutText(line, pen.colour, u, w, R, y0 - j * u, face, 0);
          }
          if (!SetClipWindow(L, D, R, T) || !SetInnerWindow(xMin, yMin, xMax, yMax)) continue;
          plots::PenStyle curve = pen;
          if (viewer_) {
            const double pixels = viewer_->GetPenWidth() * kFunPixelsPerMm;
            curve.width = std::fabs(scaleY_) > 0 ? pixels / std::fabs(scaleY_) : 0;
          }
          bool down = false;
          for (int i = 0; i <= kSteps; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (!ok[k] || !std::isfinite(vs[k])) {
              down = false;
              continue;
            }
            if (down) DrawLineTo(curve, xs[k], vs[k]);
            else MovePenTo(xs[k], vs[k]);
            down = true;
          }
        }
      }
    }
  }
  EndDraw();
  if (own) {
    ResetOutputOptions();
    InvalidateRect(pane_, nullptr, FALSE);
  }
}

void mvkFunMonitor::SavePictureAs() { plots::PictureSettings().SaveAs(pane_, ""); }

void mvkFunMonitor::FillViewer() {
  FuncViewer* v = viewer_.get();
  if (!v) return;
  HWND d = v->GetWindow();
  v->ListMessage(LB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(d, kFunctionCombo, kFunComboSelect, static_cast<WPARAM>(-1), 0);
  SetDlgItemText(d, kOrdinateField, ordinateUnits.c_str());
  SetDlgItemText(d, kAbscissaField, abscissaUnits.c_str());
  v->SetSelection(nullptr, 0, 1);
  v->SetRangeFields(-1, -1);
  for (const auto& e : drawn_) {
    const kvstring name = FullNameOf(e->fn);
    v->ListMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendDlgItemMessage(d, kFunctionCombo, kFunComboAdd, 0, reinterpret_cast<LPARAM>(name.c_str()));
    v->SetSelection(e->fn, e->fn ? e->fn->GetArgCount() : 0, e->freeArgument);
  }
  if (!drawn_.empty()) {
    const int a = v->GetFreeArgument() - 1;
    v->SetRangeFields(110 + 2 * a, 111 + 2 * a);
    const WPARAM last = static_cast<WPARAM>(drawn_.size() - 1);
    v->ListMessage(LB_SETCURSEL, last, 0);
    SendDlgItemMessage(d, kFunctionCombo, kFunComboSelect, last, 0);
  }
  v->ShowDrawnFunction();
}

void mvkFunMonitor::OnObjectRemoved(mvkPassport* obj) {
  if (!IsFunction(obj)) return;
  auto it = std::find_if(drawn_.begin(), drawn_.end(), [&](const auto& e) { return e->fn == obj; });
  if (it == drawn_.end()) return;
  const int index = static_cast<int>(it - drawn_.begin());
  drawn_.erase(it);
  HWND d = viewer_ ? viewer_->GetWindow() : nullptr;
  const int selected = d ? static_cast<int>(SendDlgItemMessage(d, kDrawnList, LB_GETCURSEL, 0, 0)) : -1;
  if (d) viewer_->ListMessage(LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  RescaleAndRedraw(kEraseCommand);
  if (drawn_.empty()) {
    if (viewer_) viewer_->EraseAll();
    else {
      ResetRanges();
      colourCounter = -1;
    }
  } else if (d && selected == index) {
    viewer_->ListMessage(LB_SETCURSEL, static_cast<WPARAM>(drawn_.size() - 1), 0);
    viewer_->ShowDrawnFunction();
  }
}

void mvkFunMonitor::OnObjectChanged(mvkPassport* obj) {
  if (!obj || !viewer_) return;
  auto shown = [&](mvkPassport* p) {
    return IsFunction(p) && std::any_of(drawn_.begin(), drawn_.end(), [&](const auto& e) { return e->fn == p; });
  };
  mvkPassport* target = shown(obj) ? obj : nullptr;
  if (!target) {
    saList<mvkPassport> users = obj->AllUsers();
    for (mvkPassport* p : velto::model::detail::Items(users))
      if (shown(p)) {
        target = p;
        break;
      }
  }
  if (!target) return;
  if (viewer_->ScanValueRange()) RescaleAndRedraw(kDrawCommand);
}

HWND NewFunctionMonitor(HWND frame) {
  if (!kvShell || !kvShell->GetClient()) return nullptr;
  MDICREATESTRUCT mcs{};
  mcs.szClass = kFunKindName;
  const kvstring title = FunText(kFunTitleText);
  mcs.szTitle = title.c_str();
  mcs.hOwner = kvShell->GetInstance();
  mcs.x = mcs.y = mcs.cx = CW_USEDEFAULT;
  mcs.cy = 600;
  mcs.style = 0x12CF0000;
  mcs.lParam = 0;
  HWND hwnd = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  if (!hwnd || !mvkFunMonitor::Of(hwnd)) {
    if (hwnd) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
    MessageBox(frame ? frame : kvShell->GetFrame(), FunText(kFunCreateFailedText).c_str(), FunText(broadcast::kCaptionText).c_str(),
               MB_ICONERROR);
    return nullptr;
  }
  // The title with its number, also where the window's frame took the creation title.
  SetWindowText(hwnd, mvkFunMonitor::Of(hwnd)->GetTitle().c_str());
  return hwnd;
}

}  // namespace velto::monitors
