// The shell object, the child-window kinds, the window procedures and the frame's layout.
#include "desk/WindowShell.h"
#include "desk/WindowKindOf.h"
#include "desk/MenuOfCommand.h"

#include "kvcore/kvmath.h"
#include "platform/Resources.h"
#include "platform/WinFiles.h"
#include "platform/WinLibrary.h"
#include "desk/ProgramState.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <locale>
#include <string>
#include <unordered_map>
#include <unistd.h>

WindowShell* kvShell = nullptr;

HWND ShellFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

void ShellSendAll(UINT message, WPARAM wParam, LPARAM lParam) {
  if (kvShell) kvShell->SendAll(message, wParam, lParam);
}
namespace {
std::atomic<bool> g_nextOutputStepWished{false};
}  // namespace

void WishNextOutputStep() { g_nextOutputStepWished.store(true, std::memory_order_relaxed); }
bool TakeNextOutputStepWish() {
  return g_nextOutputStepWished.load(std::memory_order_relaxed) &&
         g_nextOutputStepWished.exchange(false, std::memory_order_relaxed);
}

void ShellEnableCommand(UINT id) {
  if (kvShell) kvShell->EnableCommand(id);
}
void ShellGrayCommand(UINT id) {
  if (kvShell) kvShell->GrayCommand(id);
}

namespace {

int g_failureCount = 0;

// Windows of an unknown class already warned about (the warning is given once per window).
std::mutex g_warnedMutex;
std::set<HWND> g_warnedWindows;

int ShellBox(HWND owner, const kvstring& text, const char* caption, UINT type) {
  return MessageBox(owner, text.c_str(), caption, type);
}

}  // namespace

int GetShellFailureCount() { return g_failureCount; }

ShellHooks& GetShellHooks() {
  static ShellHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------------------------------------------
// Tables

bool WalkMessageTable(const MessageWorker* table, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT* result) {
  if (!table) return false;
  for (const MessageWorker* e = table; e->handler; ++e) {
    if (e->message == message) {
      *result = e->handler(hwnd, message, wParam, lParam);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Kinds, window objects, named colours, documents

WindowChild::WindowChild(const char* className, const MessageWorker* table, int menuId, int windowMenuPos,
                         int iconId, int cursorId, UINT classStyle)
    : classStyle(classStyle),
      table(table),
      iconId(iconId),
      cursorId(cursorId),
      menuId(menuId),
      windowMenuPos(windowMenuPos) {
  name = className ? className : "";
  if (!table || name.IsEmpty()) {
    ReportError("WindowChild::Некорректные данные для конструктора\nдочернего окна программы VELTO!"_kv);
  }
  if (kvShell) LoadKindMenu(kvShell->GetResources());
}

WindowChild::~WindowChild() {
  if (menu && IsMenu(menu)) DestroyMenu(menu);
}

void WindowChild::LoadKindMenu(HINSTANCE resources) {
  menu = nullptr;
  windowMenu = nullptr;
  if (menuId != 0 && resources) {
    menu = LoadMenu(resources, MAKEINTRESOURCE(menuId));
    if (menu) windowMenu = GetSubMenu(menu, windowMenuPos);
  }
}

kvWindow::kvWindow() : manager_(velto::GetCurrentManagerForWindows()), flag_(true) {}

kvWindow::~kvWindow() = default;

LRESULT CloseChildWindow(HWND window, UINT, WPARAM, LPARAM) {
  if (!IsWindow(window) || !kvShell || !kvShell->GetClient()) return 0;
  if (SendMessage(window, WM_QUERYENDSESSION, 0, 0) == 0) return 0;
  PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
  return 0;
}

namespace {

std::mutex g_windowKindsMutex;
// Window handles are never used again for another window: a kept entry cannot name a later window.
std::unordered_map<HWND, const WindowChild*> g_windowKinds;

}  // namespace

const WindowChild* KindOfWindow(HWND hwnd) {
  if (!hwnd || !kvShell) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_windowKindsMutex);
    if (const auto it = g_windowKinds.find(hwnd); it != g_windowKinds.end()) return it->second;
  }
  char name[33] = {};
  if (!GetClassName(hwnd, name, sizeof name)) return nullptr;
  const WindowChild* kind = kvShell->FindKindObject(name);
  if (kind) {
    std::lock_guard<std::mutex> lock(g_windowKindsMutex);
    g_windowKinds[hwnd] = kind;
  }
  return kind;
}

void ForgetKindOfWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_windowKindsMutex);
  g_windowKinds.erase(hwnd);
}

void ForgetKindsOfWindows() {
  std::lock_guard<std::mutex> lock(g_windowKindsMutex);
  g_windowKinds.clear();
}

kvWindow* GetWindowObject(HWND hwnd) {
  if (!kvShell || !IsWindow(hwnd)) return nullptr;
  if (!KindOfWindow(hwnd)) return nullptr;
  return reinterpret_cast<kvWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

LRESULT DeleteWindowObject(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (kvWindow* object = GetWindowObject(hwnd)) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    delete object;
  }
  return 0;
}

HMENU FindMenuOfCommand(HMENU menu, int id, bool recurse) {
  const int count = GetMenuItemCount(menu);  // -1 for no menu: nothing to visit
  for (int i = 0; i < count; ++i) {
    const UINT itemId = GetMenuItemID(menu, i);
    if (itemId == static_cast<UINT>(id)) return menu;
    if (itemId != 0xFFFFFFFFu || !recurse) continue;
    if (HMENU sub = GetSubMenu(menu, i))
      if (HMENU found = FindMenuOfCommand(sub, id, true)) return found;
  }
  return nullptr;
}

void mdiProperties::SetBrush(HBRUSH newBrush) {
  if (brush && brush != newBrush) DeleteObject(brush);
  brush = newBrush;
  COLORREF c = 0;
  if (brush && platform::GetBrushColor(brush, &c)) color = c;
}

std::vector<mdiProperties>& GetMdiProperties() {
  static std::vector<mdiProperties> list;
  return list;
}

void AddMdiProperties(HBRUSH brush, COLORREF color, const kvstring& name) {
  mdiProperties p;
  p.color = color;
  p.name = name;
  if (brush) p.SetBrush(brush);
  GetMdiProperties().push_back(p);
}

COLORREF GetWindowColor(const kvstring& name) {
  for (const auto& p : GetMdiProperties()) {
    if (p.name == name) return p.color;
  }
  return 0;
}

namespace {
int g_documentsEver = 0;
}

VeltoDoc::VeltoDoc(manager* m) : manager_(m), number_(30000 + g_documentsEver++) {}

VeltoDoc::~VeltoDoc() = default;

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

WindowShell::WindowShell(HINSTANCE instance, int /*showCommand*/, const char* title, const char* className,
                         int frameMenuId, int windowMenuPos, int acceleratorId)
    : instance_(instance), frameMenuId_(frameMenuId), windowMenuPos_(windowMenuPos), title_(title),
      className_(className) {
  if (g_failureCount != 0) {
    ShellBox(GetFocus(), "Ошибка: недопустим второй объект WindowShell"_kv, title_, MB_ICONERROR);
    ++g_failureCount;
    return;
  }
  g_failureCount = 1;
  registered_ = true;
  if (!className_ || !*className_) {
    ShellBox(GetFocus(), "Ошибка: для WindowShell необходимо имя класса окна"_kv, title_, MB_ICONERROR);
    ++g_failureCount;
    return;
  }
  kvShell = this;

  // The character types of the user's locale (numbers stay in the "C" form: SetLocale).
  try {
    const std::string name = std::locale("").name();
    std::setlocale(LC_CTYPE, name.c_str());
  } catch (const std::exception&) {
  }
  SetLocale();

  currentFolder_ = GetCurrentFolder();
  const kvstring defaultFolder = GetDefaultFolder();
  if (!defaultFolder.IsEmpty() && !(defaultFolder == currentFolder_)) {
    if (::chdir(platform::NativePath(defaultFolder.ToUtf8()).c_str()) == 0) currentFolder_ = defaultFolder;
  }

  std::vector<char> path(260);
  for (;;) {
    const DWORD n = GetModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) break;
    if (n < path.size()) {
      std::string p(path.data(), n);
      for (char& c : p) {
        if (c == '\\') c = '/';
      }
      const auto slash = p.rfind('/');
      programFolder_ = kvstring::FromUtf8(slash == std::string::npos ? std::string() : p.substr(0, slash));
      break;
    }
    path.resize(path.size() * 2);
  }

  const auto& hooks = GetShellHooks();
  bool english = false;
  if (hooks.isEnglishLanguage) {
    english = hooks.isEnglishLanguage();
  } else {
    velto::SettingsKey root;
    kvstring language;
    english = root.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot()) && root.ReadString("language", &language) &&
              language == "english";
  }
  SetLanguage(english, frameMenuId_, windowMenuPos_);

  if (acceleratorId && resources_) accelerators_ = LoadAccelerators(resources_, MAKEINTRESOURCE(acceleratorId));

  WNDCLASS wc{};
  wc.style = CS_CLASSDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = FrameWindowProc;
  wc.hInstance = instance_;
  wc.hIcon = resources_ ? LoadIcon(resources_, MAKEINTRESOURCE(101)) : nullptr;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = className_;
  if (RegisterClass(&wc)) {
    threadId_ = GetCurrentThreadId();
    GrayCommand(1108);
  } else {
    ShellBox(GetFocus(), "Невозможно инициализировать программу VELTO!\nRegisterClass for Frame"_kv, title_, MB_ICONERROR);
    ++g_failureCount;
  }
}

WindowShell::~WindowShell() {
  if (!registered_) {
    // A refused second shell: it owns nothing and the first one stays.
    if (g_failureCount > 1) --g_failureCount;
    return;
  }
  const bool documentsLeft = !documents_.empty();
  {
    std::lock_guard<std::mutex> lock(windowsMutex_);
    windows_.clear();
  }
  for (WindowChild* kind : GetKinds()) {
    if (kind->menu && IsMenu(kind->menu)) DestroyMenu(kind->menu);
    kind->menu = nullptr;
    UnregisterClass(kind->name.c_str(), instance_);
  }
  kinds_.DeleteAll();
  ForgetKindsOfWindows();
  if (frameMenu_ && IsMenu(frameMenu_)) DestroyMenu(frameMenu_);
  frameMenu_ = nullptr;
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
  if (className_) UnregisterClass(className_, instance_);
  for (const char* cls : {"AboveView", "SplitWindow", "TitleWindow", "BenchBox"}) UnregisterClass(cls, instance_);
  if (GetShellHooks().clearMenuItems) GetShellHooks().clearMenuItems();
  for (auto& p : GetMdiProperties()) {
    if (p.brush) DeleteObject(p.brush);
  }
  GetMdiProperties().clear();
  for (VeltoDoc* d : documents_) delete d;
  documents_.clear();
  // No shell exists any more.
  g_failureCount = 0;
  if (resources_) FreeLibrary(resources_);
  resources_ = nullptr;
  if (kvShell == this) kvShell = nullptr;
  // The shell must have no documents left; the report cannot leave a destructor, so it is caught here.
  if (documentsLeft) {
    try {
      ReportError("~WindowShell");
    } catch (const VeltoProgException&) {
    }
  }
}

bool WindowShell::IsShellThread() const { return threadId_ != 0 && GetCurrentThreadId() == threadId_; }

// ---------------------------------------------------------------------------------------------------
// Frame

bool WindowShell::LoadFramePlacement(int* show, RECT* placement) {
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Frame")) return false;
  DWORD max = 0;
  if (key.ReadDword("max", &max) && max != 0 && *show != SW_SHOWMINIMIZED) {
    if (*show != SW_HIDE) *show = SW_SHOWMAXIMIZED;
    return false;
  }
  DWORD left = 0, top = 0, width = 0, height = 0;
  if (key.ReadDword("left", &left) && key.ReadDword("width", &width) && key.ReadDword("top", &top) &&
      key.ReadDword("height", &height)) {
    *placement = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
                      static_cast<LONG>(top + height)};
    MoveWindow(frame_, placement->left, placement->top, static_cast<LONG>(width), static_cast<LONG>(height), FALSE);
    return true;
  }
  return false;
}

namespace {

struct PopupVisit {
  int show;
};

BOOL CALLBACK ShowOwnedFramePopup(HWND w, LPARAM lParam) {
  const auto* v = reinterpret_cast<const PopupVisit*>(lParam);
  const LONG_PTR style = GetWindowLongPtr(w, GWL_STYLE);
  if (GetWindow(w, GW_OWNER) != nullptr) return TRUE;
  if ((style & WS_CAPTION) != WS_CAPTION || (style & WS_POPUP) == 0) return TRUE;
  const bool visible = IsWindowVisible(w) != 0;
  if (v->show == SW_SHOW && !visible) ShowWindow(w, SW_SHOW);
  if (v->show == SW_HIDE && visible) ShowWindow(w, SW_HIDE);
  return TRUE;
}

}  // namespace

bool WindowShell::ShowFrame(int show) {
  if (frame_ && IsWindow(frame_)) {
    ShowWindow(frame_, show);
    SetActiveWindow(frame_);
    PopupVisit v{show};
    EnumChildWindows(frame_, ShowOwnedFramePopup, reinterpret_cast<LPARAM>(&v));
    UpdateWindow(frame_);
    return true;
  }
  frame_ = CreateWindowEx(0, className_, title_, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, frameMenu_,
                          instance_, nullptr);
  if (!frame_) {
    ShellBox(GetFocus(), "Невозможно инициализировать программу VELTO!\nCreateWindow for Frame"_kv, title_, MB_ICONERROR);
    ++g_failureCount;
    return false;
  }
  // The menu the frame is made with is its menu bar.
  if (frameMenu_) SetMenu(frame_, frameMenu_);
  if (client_) {
    previousClientProc_ =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(client_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MdiClientProc)));
  }
  RECT placement{};
  const bool placed = LoadFramePlacement(&show, &placement);
  ShowWindow(frame_, show);
  // The window's frame is known once it is shown: the stored rectangle is its outer rectangle.
  if (placed && show != SW_HIDE && !IsZoomed(frame_)) {
    MoveWindow(frame_, placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top,
               TRUE);
  }
  SetActiveWindow(frame_);
  UpdateWindow(frame_);
  return true;
}

void WindowShell::DestroyFrame() {
  if (frame_ && IsWindow(frame_)) DestroyWindow(frame_);
}

bool WindowShell::Relayout() {
  if (frameClosing_) return frameClosing_;
  if (frame_ && IsWindow(frame_)) {
    ClientLaidOut() = false;
    RECT r{};
    GetClientRect(frame_, &r);
    SendMessage(frame_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(r.right - r.left),
                                                          static_cast<WORD>(r.bottom - r.top)));
  }
  return frameClosing_;
}

void WindowShell::SetBarWindow(FrameBar bar, HWND hwnd) { bars_[static_cast<int>(bar)] = hwnd; }

HWND WindowShell::GetBarWindow(FrameBar bar) const { return bars_[static_cast<int>(bar)]; }

// ---------------------------------------------------------------------------------------------------
// Kinds and menus

WindowShell& WindowShell::AddChild(WindowChild* kind) {
  if (!kind) return *this;
  kinds_.Prepend(kind);

  COLORREF color = 0xFFFFFF;
  {
    velto::SettingsKey key;
    DWORD stored = 0;
    if (key.OpenRead(HKEY_CURRENT_USER, GetRegistryRoot() + "\\Color\\Window") &&
        key.ReadDword(kind->name.c_str(), &stored)) {
      color = stored;
    }
  }
  HBRUSH brush = CreateSolidBrush(color);
  AddMdiProperties(brush, color, kind->name);

  WNDCLASS wc{};
  wc.style = kind->classStyle;
  wc.lpfnWndProc = ChildWindowProc;
  wc.cbClsExtra = 4;
  wc.cbWndExtra = 4;
  wc.hInstance = instance_;
  wc.hIcon = resources_ ? LoadIcon(resources_, MAKEINTRESOURCE(kind->iconId)) : nullptr;
  if (kind->cursorId > 0) wc.hCursor = resources_ ? LoadCursor(resources_, MAKEINTRESOURCE(kind->cursorId)) : nullptr;
  else if (kind->cursorId == 0) wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = brush;
  wc.lpszClassName = kind->name.c_str();
  if (RegisterClass(&wc)) {
    GrayCommand(1405);
    GrayCommand(1103);
    GrayCommand(1108);
  } else {
    ShellBox(GetFocus(), "Невозможно инициализировать программу VELTO!\nRegisterClass for Child"_kv, kind->name.c_str(),
        MB_ICONERROR);
    ++g_failureCount;
  }
  return *this;
}

WindowChild* WindowShell::FindKindObject(const char* className) const {
  if (!className) return nullptr;
  return static_cast<WindowChild*>(kinds_.FindByName(kvstring(className)));
}

std::vector<WindowChild*> WindowShell::GetKinds() const {
  std::vector<WindowChild*> kinds;
  listElementIterator it;
  it.Init(kinds_);
  while (listElement* k = it.Next()) kinds.push_back(static_cast<WindowChild*>(k));
  return kinds;
}

const MessageWorker* WindowShell::FindKind(const char* className) const {
  const WindowChild* k = FindKindObject(className);
  return k ? k->table : nullptr;
}

HMENU WindowShell::SetKindMenu(const char* kindName) {
  WindowChild* k = FindKindObject(kindName);
  if (k && k->menu && client_) {
    SendMessage(client_, WM_MDISETMENU, reinterpret_cast<WPARAM>(k->menu), reinterpret_cast<LPARAM>(k->windowMenu));
    DrawMenuBar(frame_);
  }
  return frame_ ? GetMenu(frame_) : nullptr;
}

void WindowShell::SetFrameMenu() {
  if (client_ && frameMenu_) {
    SendMessage(client_, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu_), reinterpret_cast<LPARAM>(windowMenu_));
  }
  if (frame_) DrawMenuBar(frame_);
}

void WindowShell::SetActiveMenu() {
  HWND active = client_ ? reinterpret_cast<HWND>(SendMessage(client_, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  char name[128] = {};
  const WindowChild* kind = active && GetClassName(active, name, sizeof name) ? FindKindObject(name) : nullptr;
  if (kind && kind->menu) SetKindMenu(name);
  else SetFrameMenu();
}

void WindowShell::SwitchMenu(int menuId, int windowMenuPos) {
  if (menuId != 0 && (menuId != frameMenuId_ || !frameMenu_)) {
    HMENU loaded = resources_ ? LoadMenu(resources_, MAKEINTRESOURCE(menuId)) : nullptr;
    if (loaded) {
      HMENU old = frameMenu_;
      frameMenuId_ = menuId;
      frameMenu_ = loaded;
      windowMenuPos_ = windowMenuPos;
      windowMenu_ = GetSubMenu(frameMenu_, windowMenuPos);
      SetActiveMenu();
      if (old && old != loaded && IsMenu(old) && (!frame_ || GetMenu(frame_) != old)) DestroyMenu(old);
      return;
    }
  }
  if (frameMenu_) {
    windowMenuPos_ = windowMenuPos;
    windowMenu_ = GetSubMenu(frameMenu_, windowMenuPos);
  }
  SetActiveMenu();
}

void WindowShell::EnableCommand(UINT id) {
  if (commandsLocked_) return;
  if (HWND bar = bars_[static_cast<int>(FrameBar::MainToolbar)]; bar && IsShellThread() && IsWindow(bar)) {
    SendMessage(bar, TB_ENABLEBUTTON, id, MAKELPARAM(1, 0));
  }
  if (frameMenu_) EnableMenuItem(frameMenu_, id, MF_BYCOMMAND | MF_ENABLED);
  listElementIterator it;
  it.Init(kinds_);
  while (auto* k = static_cast<WindowChild*>(it.Next())) {
    if (k->menu) EnableMenuItem(k->menu, id, MF_BYCOMMAND | MF_ENABLED);
  }
}

void WindowShell::GrayCommand(UINT id) {
  if (commandsLocked_) return;
  if (HWND bar = bars_[static_cast<int>(FrameBar::MainToolbar)]; bar && IsShellThread() && IsWindow(bar)) {
    SendMessage(bar, TB_ENABLEBUTTON, id, MAKELPARAM(0, 0));
  }
  if (frameMenu_) EnableMenuItem(frameMenu_, id, MF_BYCOMMAND | MF_GRAYED);
  listElementIterator it;
  it.Init(kinds_);
  while (auto* k = static_cast<WindowChild*>(it.Next())) {
    if (k->menu) EnableMenuItem(k->menu, id, MF_BYCOMMAND | MF_GRAYED);
  }
}

void WindowShell::SetWaitCursor(LPCSTR cursorId) {
  if (!IsShellThread()) return;
  const auto& hooks = GetShellHooks();
  if (hooks.cursorOverride && hooks.cursorOverride()) return;
  savedCursor_ = SetCursor(LoadCursor(nullptr, cursorId));
}

void WindowShell::RestoreCursor() {
  if (!IsShellThread()) return;
  SetCursor(savedCursor_);
}

bool WindowShell::IsOwnWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(windowsMutex_);
    for (const auto& w : windows_) {
      if (w.window == hwnd) return true;
    }
  }
  if (!hwnd || !IsWindow(hwnd)) return false;
  for (HWND w = GetWindow(hwnd, GW_OWNER); w; w = GetParent(w)) {
    if (w == frame_) return true;
  }
  return false;
}

void WindowShell::AddOwnWindow(HWND hwnd, const kvstring& name) {
  if (!hwnd || !IsWindow(hwnd)) return;
  std::lock_guard<std::mutex> lock(windowsMutex_);
  for (const auto& w : windows_) {
    if (w.window == hwnd) return;
  }
  windows_.push_back({hwnd, name});
}

std::vector<ListWindow> WindowShell::GetWindowList() const {
  std::lock_guard<std::mutex> lock(windowsMutex_);
  return windows_;
}

// ---------------------------------------------------------------------------------------------------
// Documents

void WindowShell::AddDocument(manager* m) { documents_.push_back(new VeltoDoc(m)); }

bool WindowShell::RemoveDocument(manager* m) {
  for (auto it = documents_.begin(); it != documents_.end(); ++it) {
    if ((*it)->GetManager() == m) {
      delete *it;
      documents_.erase(it);
      break;
    }
  }
  return false;
}

VeltoDoc* WindowShell::FindDocument(manager* m) const {
  for (VeltoDoc* d : documents_) {
    if (d->GetManager() == m) return d;
  }
  return nullptr;
}

void WindowShell::NotifyModified(manager* m) {
  if (VeltoDoc* d = FindDocument(m)) d->OnModified();
}

// ---------------------------------------------------------------------------------------------------
// Window procedures

LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowShell* shell = kvShell;
  if (!shell) return DefWindowProc(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  const bool handled = WalkMessageTable(shell->frameTable_, hwnd, message, wParam, lParam, &result);
  if (message == WM_DESTROY && kvShell) kvShell->SaveSettings();
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (message == WM_COMMAND && LOWORD(wParam) >= 45000) return DefFrameProc(hwnd, client, message, wParam, lParam);
  if (handled && message != WM_SIZE && message != WM_SETFOCUS && message != WM_MENUCHAR) return result;
  return DefFrameProc(hwnd, client, message, wParam, lParam);
}

LRESULT ChildWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowChild* kind = KindOfWindow(hwnd);
  const MessageWorker* table = kind ? kind->table : nullptr;
  if (message == WM_NCDESTROY) ForgetKindOfWindow(hwnd);
  if (!table) {
    char className[33] = {};
    GetClassName(hwnd, className, sizeof className);
    if (message == WM_NCDESTROY) {
      std::lock_guard<std::mutex> lock(g_warnedMutex);
      g_warnedWindows.erase(hwnd);
      return DefMDIChildProc(hwnd, message, wParam, lParam);
    }
    // The warning is given once per window: a box pumps messages to the same window, and warning on
    // every message would stack boxes without end.
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(g_warnedMutex);
      first = g_warnedWindows.insert(hwnd).second;
    }
    if (first) MessageBox(hwnd, "Некорректный указатель (MessageWorker*)\nу дочернего окна ?!?!?!"_kv.c_str(), className,
                          MB_ICONWARNING);
    return DefMDIChildProc(hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  const bool handled = WalkMessageTable(table, hwnd, message, wParam, lParam, &result);
  if (handled) {
    switch (message) {
      case WM_MOVE:
      case WM_SIZE:
      case WM_SETFOCUS:
      case WM_CHILDACTIVATE:
      case WM_GETMINMAXINFO:
      case WM_SYSCOMMAND:
      case WM_MENUCHAR:
        break;
      default:
        return result;
    }
  }
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING) {
    LayoutMdiClient(reinterpret_cast<WINDOWPOS*>(lParam));
    return 0;
  }
  WNDPROC previous = kvShell ? kvShell->GetPreviousClientProc() : nullptr;
  if (previous) return CallWindowProc(previous, hwnd, message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool& ClientLaidOut() {
  static bool laidOut = false;
  return laidOut;
}

void ReduceClientRect(WINDOWPOS* pos, const FrameBarSizes& bars, bool* laidOut) {
  if (pos->cx == 0 || pos->cy == 0) {
    pos->flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (!*laidOut) pos->flags |= SWP_NOCOPYBITS;
    return;
  }
  if (bars.toolbar) {
    pos->y += bars.toolbarHeight;
    pos->cy -= bars.toolbarHeight;
  }
  if (bars.dockedOutput) {
    pos->y += bars.outputHeight;
    pos->cy -= bars.outputHeight;
  }
  if (bars.statusLine) pos->cy -= bars.statusHeight;
  if (bars.kindBar) pos->cx -= bars.kindBarWidth;
  if (bars.dockedRefBook) {
    pos->x += bars.refBookWidth;
    pos->cx -= bars.refBookWidth;
  }
  if (!*laidOut) pos->flags |= SWP_NOCOPYBITS;
  *laidOut = true;
}

namespace {

int WindowHeight(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

int WindowWidth(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r.right - r.left;
}

}  // namespace

void LayoutMdiClient(WINDOWPOS* pos) {
  if (!pos) return;
  FrameBarSizes bars;
  if (kvShell) {
    if (HWND w = kvShell->GetBarWindow(FrameBar::ToolbarContainer); w && IsWindow(w)) {
      bars.toolbar = true;
      bars.toolbarHeight = WindowHeight(w);
    }
    if (HWND w = kvShell->GetBarWindow(FrameBar::OutputDock); w && IsWindow(w) && IsWindowVisible(w)) {
      bars.dockedOutput = true;
      bars.outputHeight = WindowHeight(w);
    }
    if (HWND w = kvShell->GetBarWindow(FrameBar::StatusLine); w && IsWindow(w)) {
      bars.statusLine = true;
      bars.statusHeight = WindowHeight(w);
    }
    if (HWND w = kvShell->GetBarWindow(FrameBar::KindBar); w && IsWindow(w) && IsWindowVisible(w)) {
      bars.kindBar = true;
      bars.kindBarWidth = WindowWidth(w);
    }
    if (HWND w = kvShell->GetBarWindow(FrameBar::RefBookDock); w && IsWindow(w)) {
      bars.dockedRefBook = true;
      bars.refBookWidth = WindowWidth(w);
    }
  }
  ReduceClientRect(pos, bars, &ClientLaidOut());
}

LRESULT FrameCreate(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (!kvShell) return 0;
  CLIENTCREATESTRUCT ccs{};
  ccs.hWindowMenu = kvShell->GetWindowMenu();
  ccs.idFirstChild = 45000;
  HWND client = CreateWindowEx(0, "MDICLIENT", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES,
                               0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1)),
                               kvShell->GetInstance(), &ccs);
  kvShell->SetClient(client);
  if (!client) {
    kvstring text;
    // Text 16 of the language resources.
    char buffer[2000];
    if (kvShell->GetResources() && LoadString(kvShell->GetResources(), 16, buffer, sizeof buffer) > 0) text = buffer;
    MessageBox(hwnd, text.c_str(), kvShell->GetTitle(), MB_ICONERROR);
    return 1;
  }
  return 0;
}

LRESULT FrameDestroy(HWND, UINT, WPARAM, LPARAM) {
  // The program's sound setting is its own; nothing of the desktop is switched back here.
  PostQuitMessage(0);
  return 0;
}
