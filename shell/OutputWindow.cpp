#include "shell/OutputWindow.h"

#include "platform/WinGdi.h"
#include "kit/Menus.h"
#include "shell/DesktopKitLeast.h"
#include "desk/InfoDesk.h"
#include "desk/PictureRequest.h"
#include "desk/ProgramState.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <string>

namespace {

OutputWindow* g_output = nullptr;
bool g_dockClassRegistered = false;
WNDPROC g_previousListProc = nullptr;

// Posted to the list box: move the pending lines into it.
constexpr UINT kMovePending = WM_APP + 0x101;
constexpr int kDockHeight = 60;

HWND MainToolbar() { return kvShell ? kvShell->GetBarWindow(FrameBar::MainToolbar) : nullptr; }

void CheckToolbarButton(bool pressed) {
  if (HWND bar = MainToolbar(); bar && IsWindow(bar) && kvShell->IsShellThread()) {
    SendMessage(bar, TB_CHECKBUTTON, 2201, MAKELPARAM(pressed ? 1 : 0, 0));
  }
}

int ListWidthInside(int width) {
  return width - 2 * GetSystemMetrics(SM_CXFRAME) - 2 * GetSystemMetrics(SM_CXBORDER);
}

int ListHeightInside(int height) {
  return height - 2 * GetSystemMetrics(SM_CYFRAME) - 2 * GetSystemMetrics(SM_CXBORDER);
}

RECT ClientOf(HWND w) {
  RECT r{};
  if (w && IsWindow(w)) GetClientRect(w, &r);
  return r;
}

int HeightOf(HWND w) {
  RECT r{};
  if (!w || !IsWindow(w)) return 0;
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

// --- the kind "VeltoOutputWindow" (the MDI form)

// The list outlives its window: it goes back home hidden, keeping its lines for the next showing.
void KeepListBox() {
  if (!g_output || !g_output->GetListBox() || !IsWindow(g_output->GetListBox())) return;
  HWND list = g_output->GetListBox();
  ShowWindow(list, SW_HIDE);
  HWND home = g_output->GetDockWindow() ? g_output->GetDockWindow() : (kvShell ? kvShell->GetFrame() : nullptr);
  if (home) SetParent(list, home);
}

LRESULT OnMdiDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (!g_output) return 0;
  // Destroyed while it was the message window's form (closed with the other windows, or alone from the
  // window menu): the window is hidden now, and the Messages button says so.
  if (g_output->GetMdiChild() == hwnd) {
    if (g_output->GetListBox() && IsChild(hwnd, g_output->GetListBox())) KeepListBox();
    CheckToolbarButton(false);
  }
  g_output->MdiDestroyed();
  return 0;
}

LRESULT OnMdiActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return 0;
  if (reinterpret_cast<HWND>(wParam) == hwnd) kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu("VeltoOutputWindow");
  return 0;
}

LRESULT OnMdiResearch(HWND, UINT, WPARAM, LPARAM) {
  CheckToolbarButton(true);
  return 1;
}

LRESULT OnMdiSize(HWND, UINT, WPARAM, LPARAM lParam) {
  if (g_output && g_output->GetListBox()) {
    SetWindowPos(g_output->GetListBox(), nullptr, 0, 0, LOWORD(static_cast<DWORD_PTR>(lParam)),
                 HIWORD(static_cast<DWORD_PTR>(lParam)), SWP_NOOWNERZORDER);
  }
  return 0;
}

LRESULT OnMdiDoubleClick(HWND, UINT, WPARAM, LPARAM) {
  if (g_output && velto::IsProjectCurrent()) g_output->ToggleForm();
  return 0;
}

LRESULT OnMdiClose(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  KeepListBox();
  CheckToolbarButton(false);
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

// 6046: the window's picture, the lines from the list's top line on, drawn into a device context.
LRESULT OnMdiPicture(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  const auto* request = reinterpret_cast<const PictureRequest*>(lParam);
  if (!dc || !request) return 0;
  const PictureRequest& r = *request;
  SetMapMode(dc, MM_TEXT);
  // A 10-point font at the target's scale; a scale that gives no usable height gives 1.
  const double scaled = -10.0 * r.fontSize / 72.0;
  int height = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, -32767.0, 32767.0)) : 0;
  if (height == 0) height = 1;
  HFONT font = CreateFont(height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT);
  if (!r.noClipping) {
    HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
  }
  const RECT rect{r.left, r.top, r.right, r.bottom};
  if (!r.noBackground) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &rect, white);
    DeleteObject(white);
  }
  HWND list = g_output ? g_output->GetListBox() : nullptr;
  if (list && IsWindow(list)) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int width = r.right - r.left;
    const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    int y = r.top;
    for (int i = std::max(0, static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0))); i < count; ++i) {
      if (tm.tmHeight <= 0 || y + tm.tmHeight > r.bottom) break;
      const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      if (length < 0) break;
      std::string line(static_cast<std::size_t>(length) + 1, '\0');
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
      int n = static_cast<int>(std::strlen(line.c_str()));
      // Cut from the end until the line fits.
      SIZE extent{};
      while (n > 0 && GetTextExtentPoint32(dc, line.c_str(), n, &extent) && extent.cx >= width) --n;
      if (n > 0) TextOut(dc, r.left, y, line.c_str(), n);
      y += tm.tmHeight;
    }
  }
  if (r.drawFrame) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  return 1;
}

const MessageWorker kOutputKindTable[] = {
    {WM_DESTROY, OnMdiDestroy},
    {WM_MDIACTIVATE, OnMdiActivate},
    {6035, OnMdiResearch},
    {6027, OnMdiResearch},
    {WM_SIZE, OnMdiSize},
    {WM_NCLBUTTONDBLCLK, OnMdiDoubleClick},
    {WM_LBUTTONDBLCLK, OnMdiDoubleClick},
    {WM_CLOSE, OnMdiClose},
    {6046, OnMdiPicture},
    {0, nullptr},
};

// The popup of the frame menu that holds command 2201.
HMENU PopupWith2201() {
  if (!kvShell || !kvShell->GetFrameMenu()) return nullptr;
  HMENU frameMenu = kvShell->GetFrameMenu();
  const int n = GetMenuItemCount(frameMenu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(frameMenu, i);
    if (sub && GetMenuState(sub, 2201, MF_BYCOMMAND) != 0xFFFFFFFFu) return sub;
  }
  return nullptr;
}

}  // namespace

OutputWindow* GetOutputWindow() { return g_output; }

const MessageWorker* OutputWindow::KindTable() { return kOutputKindTable; }

OutputWindow::OutputWindow(HWND frame, HINSTANCE instance) : frame_(frame) {
  if (g_output) {
    MessageBox(frame, "Повторное создание окна вывода ошибок"_kv.c_str(), "Error", MB_ICONWARNING);
    return;
  }
  if (!g_dockClassRegistered) {
    WNDCLASS wc{};
    wc.style = CS_CLASSDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DockWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = "VeltoDockWindow";
    RegisterClass(&wc);
    g_dockClassRegistered = true;
  }
  // The frame's MDI client.
  for (HWND c = ::GetWindow(frame, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassName(c, name, sizeof name);
    if (kvstring(name).ToLower() == "mdiclient") client_ = c;
  }
  g_output = this;
}

OutputWindow::~OutputWindow() {
  HWND list = nullptr;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    list = listBox_;
    listBox_ = nullptr;
  }
  if (list && IsWindow(list)) DestroyWindow(list);
  if (font_) DeleteObject(font_);
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.clear();
  }
  if (g_output == this) g_output = nullptr;
}

int OutputWindow::PendingCount() const {
  std::lock_guard<std::mutex> lock(pendingMutex_);
  return static_cast<int>(pending_.size());
}

void OutputWindow::AddToList(const char* text) {
  const LRESULT index = SendMessage(listBox_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index >= 0) SendMessage(listBox_, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

void OutputWindow::AddLine(const char* text) {
  if (!text) text = "";
  const bool uiThread = kvShell && kvShell->IsShellThread();
  if (!uiThread) {
    // Another thread: the line waits in the pending list; once the list box exists the UI thread is
    // asked (once per batch) to move the waiting lines in.
    HWND target = nullptr;
    {
      std::lock_guard<std::mutex> lock(pendingMutex_);
      pending_.emplace_back(text);
      if (listBox_ && !drainPosted_) {
        drainPosted_ = true;
        target = listBox_;
      }
    }
    if (target) PostMessage(target, kMovePending, 0, 0);
    return;
  }
  if (!listBox_ || !IsWindow(listBox_)) {
    const RECT r = ClientOf(frame_);
    CreateListBox(ListWidthInside(r.right - r.left), ListHeightInside(kDockHeight), nullptr);
  }
  if (!listBox_) return;
  MovePendingLines();
  AddToList(text);
}

void OutputWindow::MovePendingLines() {
  if (!listBox_ || !IsWindow(listBox_)) return;
  for (;;) {
    kvstring line;
    {
      std::lock_guard<std::mutex> lock(pendingMutex_);
      if (pending_.empty()) {
        drainPosted_ = false;
        return;
      }
      line = std::move(pending_.front());
      pending_.pop_front();
    }
    AddToList(line.c_str());
  }
}

bool OutputWindow::HoldsError() const {
  auto error = [](const char* t) {
    const auto c = static_cast<unsigned char>(t[0]);
    return c == 'E' || c == 0xC5;
  };
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    for (const auto& line : pending_)
      if (error(line.c_str())) return true;
  }
  if (!listBox_ || !IsWindow(listBox_)) return false;
  const auto count = static_cast<int>(SendMessage(listBox_, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(listBox_, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length <= 0) continue;
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(listBox_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    if (error(line.c_str())) return true;
  }
  return false;
}

bool OutputWindow::RemoveLastLine(const char* text) {
  if (!text) return false;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    for (auto line = pending_.rbegin(); line != pending_.rend(); ++line)
      if (*line == kvstring(text)) {
        pending_.erase(std::next(line).base());
        return true;
      }
  }
  if (!listBox_ || !IsWindow(listBox_)) return false;
  const int count = static_cast<int>(SendMessage(listBox_, LB_GETCOUNT, 0, 0));
  for (int row = count - 1; row >= 0; --row) {
    const int length = static_cast<int>(SendMessage(listBox_, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0));
    if (length < 0) continue;
    std::string shown(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(listBox_, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(shown.data()));
    shown.resize(static_cast<std::size_t>(length));
    if (shown == text) {
      SendMessage(listBox_, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
      return true;
    }
  }
  return false;
}

void OutputWindow::Clear() {
  if (listBox_ && IsWindow(listBox_)) SendMessage(listBox_, LB_RESETCONTENT, 0, 0);
  std::lock_guard<std::mutex> lock(pendingMutex_);
  pending_.clear();
}

void OutputWindow::CreateListBox(int width, int height, HWND parent) {
  const DWORD style = WS_CHILD | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | (parent ? WS_VISIBLE : 0);
  HWND list = CreateWindowEx(0, "listbox", "", style, 0, 0, std::max(width, 0), std::max(height, 0),
                             parent ? parent : frame_, nullptr, kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!list) return;
  HDC dc = GetDC(nullptr);
  const int pixels = MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(nullptr, dc);
  font_ = CreateFont(-pixels, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
  g_previousListProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListBoxProc)));
  SendMessage(list, LB_SETHORIZONTALEXTENT, 3000, 0);
  {
    // From now on lines of other threads are sent on to the list box.
    std::lock_guard<std::mutex> lock(pendingMutex_);
    listBox_ = list;
  }
  MovePendingLines();
}

bool OutputWindow::IsVisible() const {
  HWND w = GetWindow();
  return w && IsWindow(w) && IsWindowVisible(w);
}

int OutputWindow::TopOfDock() const {
  // Under the frame's menu bar and the main tool bar's container.
  int y = platform::MenuBarHeight(frame_);
  if (kvShell) y += HeightOf(kvShell->GetBarWindow(FrameBar::ToolbarContainer));
  return y;
}

void OutputWindow::Show(bool show) {
  HWND w = GetWindow();
  if (show && w && IsWindow(w) && IsWindowVisible(w)) return;
  if (show && !dockWindow_ && !mdiChild_) {
    docked_ = !docked_;
    ToggleForm();
  }
  if (!show) {
    if (listBox_ && IsWindow(listBox_)) {
      ShowWindow(listBox_, SW_HIDE);
      SetParent(listBox_, frame_);
    }
    if (dockWindow_ && IsWindow(dockWindow_)) DestroyWindow(dockWindow_);
    if (mdiChild_ && IsWindow(mdiChild_) && client_) SendMessage(client_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(mdiChild_), 0);
    dockWindow_ = nullptr;
    mdiChild_ = nullptr;
    if (kvShell) kvShell->SetBarWindow(FrameBar::OutputDock, nullptr);
    if (docked_ && kvShell) kvShell->Relayout();
  }
  CheckToolbarButton(show);
  if (show && w && IsWindow(w) && !IsWindowVisible(w)) {
    ShowWindow(w, SW_SHOW);
    if (listBox_) ShowWindow(listBox_, SW_SHOW);
  }
}

void OutputWindow::ToggleForm() {
  docked_ = !docked_;
  const RECT fr = ClientOf(frame_);
  const int frameWidth = fr.right - fr.left;
  const int frameHeight = fr.bottom - fr.top;
  HINSTANCE instance = kvShell ? kvShell->GetInstance() : nullptr;
  if (docked_) {
    const int y = TopOfDock();
    dockWindow_ = CreateWindowEx(WS_EX_CLIENTEDGE, "VeltoDockWindow", "", WS_CHILD | WS_CLIPCHILDREN | WS_THICKFRAME, 0,
                                 y, frameWidth, kDockHeight, frame_, nullptr, instance, nullptr);
    if (!dockWindow_) return;
    if (kvShell) {
      kvShell->AddOwnWindow(dockWindow_, "InfoWindow");
      kvShell->SetBarWindow(FrameBar::OutputDock, dockWindow_);
    }
    const int lw = ListWidthInside(frameWidth), lh = ListHeightInside(kDockHeight);
    if (listBox_ && IsWindow(listBox_)) {
      SetParent(listBox_, dockWindow_);
      SetWindowPos(listBox_, nullptr, 0, 0, lw, lh, SWP_NOZORDER);
      ShowWindow(listBox_, SW_SHOW);
    } else {
      CreateListBox(lw, lh, dockWindow_);
    }
    if (mdiChild_ && IsWindow(mdiChild_) && client_) {
      HWND child = mdiChild_;
      mdiChild_ = nullptr;
      SendMessage(client_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    }
    if (listBox_) ShowWindow(listBox_, SW_SHOW);
    ShowWindow(dockWindow_, SW_SHOW);
    const RECT dr = ClientOf(dockWindow_);
    SendMessage(dockWindow_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(dr.right), static_cast<WORD>(dr.bottom)));
    return;
  }
  // The MDI form: 7/10 of the frame's client width by 3/10 of its height.
  const int width = frameWidth * 7 / 10;
  const int height = frameHeight * 3 / 10;
  kvstring title;
  LoadResString(title, 109);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "VeltoOutputWindow";
  mcs.szTitle = title.c_str();
  mcs.hOwner = instance;
  mcs.x = CW_USEDEFAULT;
  mcs.y = CW_USEDEFAULT;
  mcs.cx = width;
  mcs.cy = height;
  mcs.style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
  mdiChild_ = client_ ? reinterpret_cast<HWND>(SendMessage(client_, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)))
                      : nullptr;
  if (dockWindow_ && IsWindow(dockWindow_)) ShowWindow(dockWindow_, SW_HIDE);
  if (kvShell) {
    kvShell->SetBarWindow(FrameBar::OutputDock, nullptr);
    kvShell->Relayout();
  }
  if (!mdiChild_) return;
  const RECT cr = ClientOf(mdiChild_);
  if (listBox_ && IsWindow(listBox_)) {
    SetParent(listBox_, mdiChild_);
    SetWindowPos(listBox_, nullptr, 0, 0, cr.right, cr.bottom, SWP_NOZORDER);
    ShowWindow(listBox_, SW_SHOW);
  } else {
    CreateListBox(width - 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER)),
                  height - 2 * (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXBORDER)), mdiChild_);
  }
  ShowWindow(mdiChild_, SW_SHOW);
  if (listBox_) ShowWindow(listBox_, SW_SHOW);
  if (dockWindow_ && IsWindow(dockWindow_)) DestroyWindow(dockWindow_);
  dockWindow_ = nullptr;
  SendMessage(mdiChild_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(cr.right), static_cast<WORD>(cr.bottom)));
  if (client_) SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(mdiChild_), 0);
}

void OutputWindow::ResizeDock(int width) {
  if (!dockWindow_ || !IsWindow(dockWindow_) || !IsWindowVisible(dockWindow_)) return;
  SetWindowPos(dockWindow_, nullptr, 0, TopOfDock(), width, HeightOf(dockWindow_), SWP_NOZORDER);
}

void OutputWindow::PrepareMenu(HMENU menu) {
  if (!menu) return;
  kvstring text;
  if (IsVisible()) {
    LoadResString(text, 47);
    ModifyMenu(menu, 2201, MF_BYCOMMAND | MF_STRING, 2201, text.c_str());
    if (kvShell) {
      if (velto::IsProjectCurrent()) kvShell->EnableCommand(2204);
      else kvShell->GrayCommand(2204);
      kvShell->EnableCommand(2203);
    }
  } else {
    LoadResString(text, 46);
    ModifyMenu(menu, 2201, MF_BYCOMMAND | MF_STRING, 2201, text.c_str());
    if (kvShell) {
      kvShell->GrayCommand(2204);
      if (!g_output) kvShell->GrayCommand(2203);
    }
  }
  CheckMenuItem(menu, 2204, MF_BYCOMMAND | ((g_output && g_output->IsDocked()) ? MF_CHECKED : MF_UNCHECKED));
}

// ---------------------------------------------------------------------------------------------------

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMovePending:
      if (g_output) g_output->MovePendingLines();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A click does not select a line; a double click works as on the window around the list.
      HWND parent = GetParent(hwnd);
      return DockWindowProc(parent ? parent : hwnd, message, wParam, lParam);
    }
    case WM_RBUTTONDOWN: {
      HMENU popup = PopupWith2201();
      if (popup && g_output) {
        g_output->PrepareMenu(popup);
        // The same owner-drawn items as when the popup opens from the frame's menu.
        if (!KeepsPlainItems(popup)) MakeMenuImagesFromToolbar(popup, MainToolbar(), kToolbarStrip);
        POINT p{};
        GetCursorPos(&p);
        TrackPopupMenu(popup, TPM_LEFTBUTTON, p.x, p.y, 0, hwnd, nullptr);
      }
      return 0;
    }
    case WM_ENABLE:
      EnableWindow(hwnd, wParam == 1 ? TRUE : FALSE);
      return 0;
    case WM_MEASUREITEM:
      // The items of the popup are measured as the frame measures them.
      if (wParam == 0 && kvMenuItem::MeasureItemThunk(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (wParam == 0 && kvMenuItem::DrawItemThunk(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_COMMAND:
      if (!g_output) return 0;
      switch (LOWORD(wParam)) {
        case 2201:
          g_output->Show(!g_output->IsVisible());
          return 1;
        case 2203:
          g_output->Clear();
          return 1;
        case 2204:
          g_output->ToggleForm();
          return 1;
        default:
          return 0;
      }
    default:
      break;
  }
  return g_previousListProc ? CallWindowProc(g_previousListProc, hwnd, message, wParam, lParam)
                            : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT DockWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
      // The strip is sized at its bottom edge only.
      switch (hit) {
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
          return HTCLIENT;
        default:
          return hit;
      }
    }
    case WM_SIZE:
      if (g_output && g_output->GetDockWindow() == hwnd && IsWindowVisible(hwnd)) {
        if (HWND list = g_output->GetListBox()) {
          SetWindowPos(list, nullptr, 0, 0, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)),
                       SWP_NOZORDER | SWP_NOMOVE);
        }
        if (kvShell) kvShell->Relayout();
      }
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      HWND parent = GetParent(hwnd);
      if (info && parent) {
        RECT r{};
        GetClientRect(parent, &r);
        info->ptMaxSize = POINT{r.right, r.bottom};
        int top = 0;
        if (kvShell) top = HeightOf(kvShell->GetBarWindow(FrameBar::ToolbarContainer));
        info->ptMaxPosition = POINT{0, top};
        info->ptMinTrackSize = POINT{r.right, GetSystemMetrics(SM_CYMINTRACK)};
        info->ptMaxTrackSize = POINT{r.right, r.bottom};
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_DESTROY:
      if (g_output && g_output->GetDockWindow() == hwnd) {
        g_output->DockDestroyed();
        if (kvShell) kvShell->SetBarWindow(FrameBar::OutputDock, nullptr);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (g_output && velto::IsProjectCurrent()) g_output->ToggleForm();
      return 0;
    case 6027:
    case 6035:
      CheckToolbarButton(true);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}
