#include "shell/DesktopKitLeast.h"

#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/Resources.h"
#include "platform/WinGdi.h"
#include "kit/Tips.h"
#include "platform/WinToolbar.h"
#include "shell/OutputWindow.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <mutex>

namespace {

HWND g_projectBar = nullptr;
void SplitMenuText(const kvstring& text, kvstring* label, kvstring* shortcut);
// The pictures of the project bar's buttons by command; the menus show them beside the same commands.
std::map<UINT, HBITMAP> g_barPictures;
HWND g_typeBar = nullptr;
std::mutex g_fontMutex;
kvstring g_fontFace = "Arial";
int g_charset = 204;
bool g_mayAsk = true;
int g_runLanguage = -1;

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
    case WM_NOTIFY: {
      auto* request = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (!request || request->hdr.code != TTN_NEEDTEXT) return FALSE;
      // A button's hint is its command's text in the frame menu.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(request->hdr.idFrom));
      request->szText[0] = '\0';
      if (kvShell && id > 0) {
        char text[256] = {};
        GetMenuString(kvShell->GetFrameMenu(), static_cast<UINT>(id), text, sizeof text, MF_BYCOMMAND);
        kvstring label, shortcut;
        SplitMenuText(kvstring(text), &label, &shortcut);
        std::snprintf(request->szText, sizeof request->szText, "%s", label.c_str());
      }
      return TRUE;
    }
    case WM_DESTROY:
      mvkTips::Remove(hwnd);
      if (g_projectBar == hwnd) {
        g_projectBar = nullptr;
        // The buttons keep copies of their pictures.
        for (const auto& [id, picture] : g_barPictures) DeleteObject(picture);
        g_barPictures.clear();
      }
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

// The dialog's parameter is the button checked at first: 1002 (English) or 1001 (Russian).
INT_PTR LanguageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(hwnd, 1001, 1002, lParam == 1002 ? 1002 : 1001);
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
// Bars

HWND CreateProjectBar(HWND frame) {
  if (g_projectBar && IsWindow(g_projectBar)) return g_projectBar;
  if (!kvShell) return nullptr;
  g_projectBar = CreateDialogParam(kvShell->GetResources(), "HIDEDIALOG", frame, ProjectBarProc, 0);
  if (g_projectBar) {
    kvShell->SetBarWindow(FrameBar::ToolbarContainer, g_projectBar);
    // Its buttons are the main tool bar's: the command states reach them.
    kvShell->SetBarWindow(FrameBar::MainToolbar, g_projectBar);
    // Each button shows the picture of its command.
    for (HWND b = GetWindow(g_projectBar, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
      const int id = static_cast<int>(GetWindowLongPtr(b, GWLP_ID));
      if (id <= 0) continue;
      if (HBITMAP picture = LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(id))) {
        SendMessage(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
        g_barPictures[static_cast<UINT>(id)] = picture;
      }
      mvkTips::Add(b, g_projectBar);
    }
    // The output window's button shows whether the window is shown.
    CheckDlgButton(g_projectBar, 2201, BST_UNCHECKED);
  }
  return g_projectBar;
}

HWND GetProjectBarWindow() { return g_projectBar; }

int LayoutProjectBar(int width) {
  if (!g_projectBar || !IsWindow(g_projectBar)) return 0;
  // The buttons in their template order (left to right), in as many rows as the width needs.
  struct Button {
    HWND window;
    RECT rect;
  };
  std::vector<Button> buttons;
  for (HWND b = GetWindow(g_projectBar, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(b, &r);
    POINT origin{r.left, r.top};
    ScreenToClient(g_projectBar, &origin);
    buttons.push_back({b, RECT{origin.x, origin.y, origin.x + (r.right - r.left), origin.y + (r.bottom - r.top)}});
  }
  if (buttons.empty()) return 0;
  std::stable_sort(buttons.begin(), buttons.end(), [](const Button& a, const Button& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
  constexpr int kGap = 2;
  int x = kGap;
  int y = kGap;
  int rowHeight = 0;
  for (const Button& b : buttons) {
    const int w = b.rect.right - b.rect.left;
    const int h = b.rect.bottom - b.rect.top;
    if (x > kGap && x + w > width) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    MoveWindow(b.window, x, y, w, h, TRUE);
    x += w + kGap;
    rowHeight = std::max(rowHeight, h);
  }
  return y + rowHeight + kGap;
}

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
  // Asked at the first start, Russian is offered; changed later, the language the program speaks.
  const LPARAM current = owner && kvShell && kvShell->IsEnglish() ? 1002 : 1001;
  const INT_PTR r = DialogBoxParam(library, "SETLANGUAGE", owner, LanguageProc, current);
  if (r != 1 && r != 2) return false;
  *english = r == 2;
  velto::SettingsKey root;
  if (root.OpenWrite(HKEY_CURRENT_USER, RootKey())) root.WriteString("language", *english ? "english" : "russian");
  return true;
}

bool IsEnglishLanguage() {
  if (g_runLanguage >= 0) return g_runLanguage == 1;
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
void SetRunLanguage(int english) { g_runLanguage = english; }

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
// Owner-drawn menu items

namespace {

std::mutex g_menuItemsMutex;
std::list<std::unique_ptr<kvMenuItem>> g_menuItems;

constexpr int kMarkColumn = 22;  // the column of the check mark, left of the text
constexpr int kRightMargin = 10;
constexpr int kShortcutGap = 24;

// The menu text without its mnemonic marks ("&&" is one "&"), split at the tab into label and shortcut.
void SplitMenuText(const kvstring& text, kvstring* label, kvstring* shortcut) {
  std::string plain;
  const char* t = text.c_str();
  for (std::size_t i = 0; t[i]; ++i) {
    if (t[i] == '&') {
      if (t[i + 1] == '&') plain += '&', ++i;
      continue;
    }
    plain += t[i];
  }
  const auto tab = plain.find('\t');
  *label = kvstring(plain.substr(0, tab).c_str());
  *shortcut = tab == std::string::npos ? kvstring() : kvstring(plain.substr(tab + 1).c_str());
}

HFONT MenuFont() {
  HDC screen = GetDC(nullptr);
  const int pixels = MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFont(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, static_cast<DWORD>(GetInterfaceCharset()), 0, 0, 0, 0,
                    GetFontFaceName().c_str());
}

int TextWidth(HDC dc, const kvstring& text) {
  SIZE s{};
  if (text.IsEmpty()) return 0;
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s.cx;
}

bool HoldsDirectly(HMENU popup, UINT id) {
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    if (!GetSubMenu(popup, i) && GetMenuItemID(popup, i) == id) return true;
  }
  return false;
}

}  // namespace

void kvMenuItem::Measure(MEASUREITEMSTRUCT* mi) const {
  if (!mi) return;
  kvstring label, shortcut;
  SplitMenuText(text_, &label, &shortcut);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MenuFont();
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int width = kMarkColumn + TextWidth(dc, label) + kRightMargin;
  if (!shortcut.IsEmpty()) width += kShortcutGap + TextWidth(dc, shortcut);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  mi->itemWidth = static_cast<UINT>(width);
  mi->itemHeight = static_cast<UINT>(std::max(20, static_cast<int>(tm.tmHeight) + 6));
}

void kvMenuItem::Draw(const DRAWITEMSTRUCT* di) const {
  if (!di || !di->hDC) return;
  HDC dc = di->hDC;
  const RECT& r = di->rcItem;
  const bool selected = di->itemState & ODS_SELECTED;
  const bool grayed = di->itemState & (ODS_GRAYED | ODS_DISABLED);
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  HFONT font = MenuFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF text = GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  SetTextColor(dc, text);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int y = r.top + (r.bottom - r.top - static_cast<int>(tm.tmHeight)) / 2;
  const auto picture = g_barPictures.find(id_);
  if (g_projectBar && picture != g_barPictures.end()) {
    // The picture of the project bar's button of the same command, in the mark column; a checked item
    // has it framed.
    const int side = 16, x = r.left + (kMarkColumn - side) / 2, top = r.top + (r.bottom - r.top - side) / 2;
    DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(picture->second), 0, x, top, side, side,
              DST_BITMAP | (grayed ? DSS_DISABLED : DSS_NORMAL));
    if (di->itemState & ODS_CHECKED) {
      HBRUSH brush = CreateSolidBrush(text);
      const RECT edges[] = {{x - 2, top - 2, x + side + 2, top - 1},
                            {x - 2, top + side + 1, x + side + 2, top + side + 2},
                            {x - 2, top - 2, x - 1, top + side + 2},
                            {x + side + 1, top - 2, x + side + 2, top + side + 2}};
      for (const RECT& e : edges) FillRect(dc, &e, brush);
      DeleteObject(brush);
    }
  } else if (di->itemState & ODS_CHECKED) {
    // The check mark: a small filled square in the mark column.
    const int side = 6, x = r.left + (kMarkColumn - side) / 2, top = r.top + (r.bottom - r.top - side) / 2;
    HBRUSH brush = CreateSolidBrush(text);
    const RECT mark{x, top, x + side, top + side};
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
  }
  kvstring label, shortcut;
  SplitMenuText(text_, &label, &shortcut);
  if (!label.IsEmpty()) TextOut(dc, r.left + kMarkColumn, y, label.c_str(), static_cast<int>(label.size()));
  if (!shortcut.IsEmpty()) {
    const int x = r.right - kRightMargin - TextWidth(dc, shortcut);
    TextOut(dc, x, y, shortcut.c_str(), static_cast<int>(shortcut.size()));
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

kvMenuItem* FindMenuItem(ULONG_PTR itemData) {
  if (!itemData) return nullptr;
  std::lock_guard<std::mutex> lock(g_menuItemsMutex);
  for (const auto& item : g_menuItems) {
    if (reinterpret_cast<ULONG_PTR>(item.get()) == itemData) return item.get();
  }
  return nullptr;
}

void ConvertMenuToOwnerDraw(HMENU popup) {
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
    if (state == 0xFFFFFFFFu || (state & (MF_SEPARATOR | MF_OWNERDRAW | MF_POPUP)) || GetSubMenu(popup, i)) continue;
    const UINT id = GetMenuItemID(popup, i);
    char buffer[256] = {};
    GetMenuString(popup, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
    const kvstring text(buffer);
    kvMenuItem* item = nullptr;
    {
      // An item with the same command and text is used again (a popup is converted each time it opens).
      std::lock_guard<std::mutex> lock(g_menuItemsMutex);
      for (const auto& existing : g_menuItems) {
        if (existing->GetId() == id && existing->GetText() == text) item = existing.get();
      }
      if (!item) {
        g_menuItems.push_back(std::make_unique<kvMenuItem>(id, text));
        item = g_menuItems.back().get();
      }
    }
    ModifyMenu(popup, static_cast<UINT>(i), MF_BYPOSITION | MF_OWNERDRAW | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)),
               id, reinterpret_cast<LPCSTR>(item));
  }
}

bool MeasureMenuItem(MEASUREITEMSTRUCT* mi) {
  if (!mi || mi->CtlType != ODT_MENU) return false;
  kvMenuItem* item = FindMenuItem(mi->itemData);
  if (!item) return false;
  item->Measure(mi);
  return true;
}

bool DrawMenuItem(const DRAWITEMSTRUCT* di) {
  if (!di || di->CtlType != ODT_MENU) return false;
  kvMenuItem* item = FindMenuItem(di->itemData);
  if (!item) return false;
  item->Draw(di);
  return true;
}

void ClearMenuItems() {
  std::lock_guard<std::mutex> lock(g_menuItemsMutex);
  g_menuItems.clear();
}

int MenuItemCount() {
  std::lock_guard<std::mutex> lock(g_menuItemsMutex);
  return static_cast<int>(g_menuItems.size());
}

bool KeepsPlainItems(HMENU popup) {
  return HoldsDirectly(popup, 3010) || HoldsDirectly(popup, 2123) || HoldsDirectly(popup, 2301);
}

// ---------------------------------------------------------------------------------------------------

void InstallDesktopKitLeastForms() {
  ShellHooks& hooks = GetShellHooks();
  hooks.isEnglishLanguage = IsEnglishLanguage;
  hooks.setInterfaceCharset = SetInterfaceCharset;
  hooks.getFontFaceName = GetFontFaceName;
  hooks.setFontFaceName = SetFontFaceName;
  hooks.clearMenuItems = ClearMenuItems;
  hooks.statusLineRefresh = [] {
    if (GetStatusLineObject()) StatusLine::SetState(StatusLine::GetState());
  };

  velto::DeskServices desk;
  desk.hasOutputWindow = [] { return GetOutputWindow() != nullptr; };
  desk.addOutputLine = [](const kvstring& line) {
    if (OutputWindow* o = GetOutputWindow()) o->AddLine(line.c_str());
    // A program started without showing its frame has no one to read the output window: its messages
    // go to standard error as well.
    HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
    if (!frame || !IsWindowVisible(frame)) {
      std::fprintf(stderr, "%s\n", line.ToUtf8().c_str());
      std::fflush(stderr);
    }
  };
  desk.statusText = [](const kvstring& text, bool error) {
    StatusLine* status = GetStatusLineObject();
    if (!status) return;
    if (error) status->SetErrorText(text);
    else status->SetText(text, true);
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
