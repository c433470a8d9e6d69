#include "shell/DesktopKitLeast.h"

#include "platform/Resources.h"
#include "shell/OutputWindow.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/ProgramState.h"
#include "shell/core/RegistryValues.h"
#include "shell/core/VeltoError.h"
#include "shell/core/WindowShell.h"

#include <cstdio>
#include <mutex>

namespace {

StatusLine* g_status = nullptr;
HWND g_projectBar = nullptr;
HWND g_typeBar = nullptr;
std::mutex g_fontMutex;
kvstring g_fontFace = "Arial";
int g_charset = 204;
bool g_mayAsk = true;
constexpr int kStatusHeight = 20;

// ---- the project bar

INT_PTR ProjectBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // The bar's buttons are the frame's commands.
      if (kvShell && kvShell->GetFrame()) PostMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
      return TRUE;
    case TB_ENABLEBUTTON:
      if (HWND b = GetDlgItem(hwnd, static_cast<int>(wParam))) EnableWindow(b, LOWORD(static_cast<DWORD_PTR>(lParam)) ? TRUE : FALSE);
      return TRUE;
    case TB_CHECKBUTTON:
      CheckDlgButton(hwnd, static_cast<int>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)) ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case TB_ISBUTTONCHECKED:
      SetWindowLongPtr(hwnd, DWLP_MSGRESULT, IsDlgButtonChecked(hwnd, static_cast<int>(wParam)) == BST_CHECKED);
      return TRUE;
    case WM_DESTROY:
      if (g_projectBar == hwnd) g_projectBar = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR TypeBarProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_DESTROY && g_typeBar == hwnd) g_typeBar = nullptr;
  return FALSE;
}

INT_PTR LanguageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(hwnd, 1001, 1002, 1001);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(hwnd, IsDlgButtonChecked(hwnd, 1002) == BST_CHECKED ? 2 : 1);
      else if (LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

kvstring RootKey() { return WindowShell::GetRegistryRoot(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Status line

StatusLine::StatusLine(HWND frame) {
  RECT r{};
  GetClientRect(frame, &r);
  window_ = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, r.bottom - kStatusHeight, r.right,
                           kStatusHeight, frame, nullptr, kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (kvShell) kvShell->SetBarWindow(FrameBar::StatusLine, window_);
}

StatusLine::~StatusLine() {
  if (kvShell && kvShell->GetBarWindow(FrameBar::StatusLine) == window_) kvShell->SetBarWindow(FrameBar::StatusLine, nullptr);
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

void StatusLine::Show(const kvstring& text) {
  text_ = text;
  if (window_ && IsWindow(window_) && kvShell && kvShell->IsShellThread()) SetWindowText(window_, (" " + text).c_str());
}

void StatusLine::SetState(int state) {
  state_ = state;
  if (error_) return;
  kvstring text;
  // States 0 and 1 show the idle prompt.
  if ((state == 0 || state == 1) && kvShell && kvShell->GetResources()) LoadResString(text, 127);
  Show(text);
}

void StatusLine::Refresh() { SetState(state_); }

void StatusLine::SetText(const kvstring& text, bool force) {
  if (error_ && !force) return;
  error_ = false;
  Show(text);
}

void StatusLine::SetErrorText(const kvstring& text) {
  error_ = true;
  Show(text);
}

void StatusLine::Clear() {
  error_ = false;
  Show(kvstring());
}

StatusLine* GetStatusLineObject() { return g_status; }

void CreateStatusLine(HWND frame) {
  if (!g_status) {
    g_status = new StatusLine(frame);
    g_status->SetState(1);
  }
}

void DeleteStatusLine() {
  delete g_status;
  g_status = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Bars

HWND CreateProjectBar(HWND frame) {
  if (g_projectBar && IsWindow(g_projectBar)) return g_projectBar;
  if (!kvShell) return nullptr;
  g_projectBar = CreateDialogParam(kvShell->GetResources(), "HIDEDIALOG", frame, ProjectBarProc, 0);
  if (g_projectBar) {
    kvShell->SetBarWindow(FrameBar::ToolbarContainer, g_projectBar);
    // The output window's button shows whether the window is shown.
    CheckDlgButton(g_projectBar, 2201, BST_UNCHECKED);
  }
  return g_projectBar;
}

HWND GetProjectBarWindow() { return g_projectBar; }

HWND CreateObjectKindBar(HWND frame) {
  if (g_typeBar && IsWindow(g_typeBar)) return g_typeBar;
  if (!kvShell) return nullptr;
  g_typeBar = CreateDialogParam(kvShell->GetResources(), "TYPEBAR", frame, TypeBarProc, 0);
  if (g_typeBar) kvShell->SetBarWindow(FrameBar::KindBar, g_typeBar);
  if (kvShell) kvShell->Relayout();
  return g_typeBar;
}

HWND GetTypeBarWindow() { return g_typeBar; }

void ToggleObjectKindBar() {
  if (!g_typeBar || !IsWindow(g_typeBar)) return;
  ShowWindow(g_typeBar, IsWindowVisible(g_typeBar) ? SW_HIDE : SW_SHOW);
  if (kvShell) kvShell->Relayout();
}

// ---------------------------------------------------------------------------------------------------
// Language and font

bool ChooseLanguage(HWND owner, bool* english) {
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language);
  const INT_PTR r = DialogBoxParam(library, "SETLANGUAGE", owner, LanguageProc, 0);
  if (r != 1 && r != 2) return false;
  *english = r == 2;
  velto::SettingsKey root;
  if (root.OpenWrite(HKEY_CURRENT_USER, RootKey())) root.WriteString("language", *english ? "english" : "russian");
  return true;
}

bool IsEnglishLanguage() {
  velto::SettingsKey root;
  kvstring language;
  if (root.OpenRead(HKEY_CURRENT_USER, RootKey()) && root.ReadString("language", &language)) return language == "english";
  // Not chosen yet: the user is asked, until a choice is made; without a display, or in a hidden run,
  // Russian is taken and nothing is stored.
  if (platform::IsHeadless() || !g_mayAsk) return false;
  bool english = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (ChooseLanguage(nullptr, &english)) return english;
  }
  return false;
}

void AllowLanguageQuestion(bool allow) { g_mayAsk = allow; }

void SetFontFaceName(const kvstring& name) {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  g_fontFace = name;
}

kvstring GetFontFaceName() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  return g_fontFace;
}

void SetInterfaceCharset(int charset) { g_charset = charset; }
int GetInterfaceCharset() { return g_charset; }

// ---------------------------------------------------------------------------------------------------

void InstallDesktopKitLeastForms() {
  ShellHooks& hooks = GetShellHooks();
  hooks.isEnglishLanguage = IsEnglishLanguage;
  hooks.setInterfaceCharset = SetInterfaceCharset;
  hooks.getFontFaceName = GetFontFaceName;
  hooks.setFontFaceName = SetFontFaceName;
  hooks.statusLineRefresh = [] {
    if (g_status) g_status->Refresh();
  };

  velto::DeskServices desk;
  desk.hasOutputWindow = [] { return GetOutputWindow() != nullptr; };
  desk.addOutputLine = [](const kvstring& line) {
    if (OutputWindow* o = GetOutputWindow()) o->AddLine(line.c_str());
  };
  desk.statusText = [](const kvstring& text, bool error) {
    if (!g_status) return;
    if (error) g_status->SetErrorText(text);
    else g_status->SetText(text, true);
  };
  desk.beep = [] { velto::ProgramBeep(MB_ICONWARNING); };
  desk.isEnglish = [] { return kvShell && kvShell->IsEnglish(); };
  desk.russianMessageFile = "ru/messages.txt";
  velto::SetDeskServices(std::move(desk));

  // Programming errors are recorded in the output window when it exists, else on standard error.
  velto::SetErrorLineSink([](const kvstring& text) {
    if (OutputWindow* o = GetOutputWindow()) o->AddLine(text.c_str());
    else std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
  });
}
