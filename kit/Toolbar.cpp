#include "kit/Toolbar.h"

#include "desk/WindowShell.h"
#include "platform/WinToolbar.h"

namespace {

bool Holds(HWND bar, int id) { return SendMessage(bar, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0) != -1; }

}  // namespace

HWND Toolbar::FindBar(int id) const {
  for (HWND bar : bars_)
    if (IsWindow(bar) && Holds(bar, id)) return bar;
  return nullptr;
}

LRESULT Toolbar::Make(int x, int y, int width, int height, bool tabStop, int command, BYTE state, BYTE style,
                      int tooltipId, HINSTANCE module, int bitmap, int buttonWidth, int buttonHeight, int image) {
  DWORD windowStyle = WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT;
  if (tooltipId != -1) windowStyle |= TBSTYLE_TOOLTIPS;
  if (tabStop) windowStyle |= WS_TABSTOP;
  const auto childId = static_cast<UINT_PTR>(bars_.size() + 1);
  HWND bar = CreateWindowEx(0, "ToolbarWindow32", nullptr, windowStyle, x, y, width, height, owner_,
                            reinterpret_cast<HMENU>(childId), kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!bar) return 0;
  bars_.push_back(bar);
  TBBUTTON button{};
  button.iBitmap = image;
  button.idCommand = command;
  button.fsState = state;
  button.fsStyle = style;
  button.dwData = static_cast<DWORD_PTR>(static_cast<LONG_PTR>(tooltipId));
  button.iString = 0;
  TBADDBITMAP source{module, static_cast<UINT_PTR>(bitmap)};
  SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  if (buttonWidth != 0) SendMessage(bar, TB_SETBITMAPSIZE, 0, MAKELONG(buttonWidth, buttonHeight));
  if (module == kStandardImages) {
    // The standard images: cut, copy, paste, undo, redo, delete, new, open, save, print preview,
    // properties, help, find, replace, print; the image index chooses among them.
    TBADDBITMAP standard{kvShell ? kvShell->GetResources() : nullptr, static_cast<UINT_PTR>(kStandardImagesStrip)};
    SendMessage(bar, TB_ADDBITMAP, 15, reinterpret_cast<LPARAM>(&standard));
  } else {
    // The strip's cells up to the button's image.
    SendMessage(bar, TB_ADDBITMAP, static_cast<WPARAM>(image < 1 ? 1 : image + 1), reinterpret_cast<LPARAM>(&source));
  }
  return SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button));
}

LRESULT Toolbar::Create(HWND placeholder, BYTE state, BYTE style, int tooltipId, HINSTANCE module, int bitmap,
                        int buttonWidth, int buttonHeight, int image) {
  if (!placeholder || !IsWindow(placeholder)) return 0;
  const int command = GetDlgCtrlID(placeholder);
  const bool tabStop = (GetWindowLongPtr(placeholder, GWL_STYLE) & WS_TABSTOP) != 0;
  RECT r{};
  GetWindowRect(placeholder, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(owner_, &corner);
  DestroyWindow(placeholder);
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width < buttonWidth + 8) width = buttonWidth + 8;
  if (height < buttonHeight + 8) height = buttonHeight + 8;
  return Make(corner.x, corner.y, width, height, tabStop, command, state, style, tooltipId, module, bitmap, buttonWidth,
              buttonHeight, image);
}

LRESULT Toolbar::CreateAt(int x, int y, int command, BYTE state, BYTE style, int tooltipId, HINSTANCE module,
                          int bitmap, int buttonWidth, int buttonHeight, int image) {
  return Make(x, y, buttonWidth + 8, buttonHeight + 8, false, command, state, style, tooltipId, module, bitmap,
              buttonWidth, buttonHeight, image);
}

LRESULT Toolbar::EnableButton(int id) {
  HWND bar = FindBar(id);
  return bar ? SendMessage(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(TRUE, 0))
             : static_cast<LRESULT>(bars_.size());
}

LRESULT Toolbar::DisableButton(int id) {
  HWND bar = FindBar(id);
  return bar ? SendMessage(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(FALSE, 0))
             : static_cast<LRESULT>(bars_.size());
}

LRESULT Toolbar::CheckButton(int id, int check) {
  HWND bar = FindBar(id);
  return bar ? SendMessage(bar, TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELONG(LOWORD(check), 0))
             : static_cast<LRESULT>(bars_.size());
}

bool Toolbar::IsButtonEnabled(int id) const {
  HWND bar = FindBar(id);
  return bar && SendMessage(bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) > 0;
}

bool Toolbar::IsButtonChecked(int id) const {
  HWND bar = FindBar(id);
  return bar && SendMessage(bar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) > 0;
}

RECT Toolbar::GetButtonRect(int id) const {
  RECT r{};
  HWND bar = FindBar(id);
  if (!bar) return r;
  const LRESULT index = SendMessage(bar, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0);
  SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(bar, &a);
  ClientToScreen(bar, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

void Toolbar::SetButtonImage(int id, int image) {
  for (HWND bar : bars_) {
    if (!IsWindow(bar) || !Holds(bar, id)) continue;
    const bool single = SendMessage(bar, TB_BUTTONCOUNT, 0, 0) == 1 && (GetWindowLongPtr(bar, GWL_STYLE) & TBSTYLE_TRANSPARENT);
    if (single) {
      TBBUTTON button{};
      SendMessage(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button));
      SendMessage(bar, TB_DELETEBUTTON, 0, 0);
      button.iBitmap = image;
      SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button));
    } else {
      SendMessage(bar, TB_CHANGEBITMAP, static_cast<WPARAM>(id), MAKELONG(image, 0));
    }
  }
}

bool Toolbar::GetTooltipText(NMTTDISPINFO* info) const {
  if (!info) return false;
  const int id = static_cast<int>(info->hdr.idFrom);
  HWND bar = FindBar(id);
  if (!bar) return false;
  const LRESULT index = SendMessage(bar, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0);
  TBBUTTON button{};
  SendMessage(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
  info->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(LOWORD(button.dwData)));
  info->hinst = kvShell ? kvShell->GetResources() : nullptr;
  return true;
}

BOOL ClearNoParentNotify(HWND window) {
  return EnumChildWindows(
      window,
      [](HWND child, LPARAM) -> BOOL {
        const LONG_PTR style = GetWindowLongPtr(child, GWL_EXSTYLE);
        if (style & WS_EX_NOPARENTNOTIFY)
          SetWindowLongPtr(child, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_NOPARENTNOTIFY));
        return TRUE;
      },
      0);
}

void Toolbar::DestroyAll() {
  for (HWND bar : bars_)
    if (IsWindow(bar)) DestroyWindow(bar);
  bars_.clear();
}

void Toolbar::HideCursors() {
  if (bars_.empty()) return;
  savedCursor_ = GetClassLongPtr(bars_.front(), GCL_HCURSOR);
  for (HWND bar : bars_)
    if (IsWindow(bar)) SetClassLongPtr(bar, GCL_HCURSOR, 0);
}

void Toolbar::RestoreCursors() {
  for (HWND bar : bars_)
    if (IsWindow(bar)) SetClassLongPtr(bar, GCL_HCURSOR, static_cast<LONG_PTR>(savedCursor_));
}
