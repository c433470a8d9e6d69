#include "kit/Menus.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "kit/StatusLine.h"
#include "model/AssemblyLeast.h"
#include "model/Globals.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinToolbar.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::recursive_mutex g_itemsMutex;
std::vector<kvMenuItem*>& Items() {
  static auto* items = new std::vector<kvMenuItem*>;
  return *items;
}

// The shared strip bitmaps: three parallel vectors; an entry whose last user went is emptied (all 0)
// and stays.
struct SharedBitmaps {
  std::vector<int> strips;
  std::vector<HBITMAP> handles;
  std::vector<int> users;
};
SharedBitmaps& Shared() {
  static auto* shared = new SharedBitmaps;
  return *shared;
}

HINSTANCE Language() { return kvShell ? kvShell->GetResources() : nullptr; }

HFONT MenuFont() {
  HDC screen = GetDC(nullptr);
  const int pixels = MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  const auto& hooks = GetShellHooks();
  const kvstring face = hooks.getFontFaceName ? hooks.getFontFaceName() : kvstring("Arial");
  return CreateFont(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, face.c_str());
}

// The text without its mnemonic marks ("&&" is one "&"), split at the tab into label and shortcut.
void SplitText(const kvstring& text, kvstring* label, kvstring* shortcut) {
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

int TextWidth(HDC dc, const kvstring& text) {
  SIZE s{};
  if (text.IsEmpty()) return 0;
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s.cx;
}

constexpr int kShortcutGap = 24;
constexpr int kRightMargin = 8;

void DrawIcon24(HDC dc, int x, int y, int id) {
  if (HICON icon = LoadIcon(Language(), MAKEINTRESOURCE(id))) {
    DrawIconEx(dc, x, y, icon, kMenuImageSize, kMenuImageSize, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Items

kvMenuItem::kvMenuItem(HMENU menu, int id, const kvstring& text, HMENU submenu, bool append, int position)
    : id_(id), text_(text) {
  const auto data = reinterpret_cast<LPCSTR>(this);
  if (append) {
    AppendMenu(menu, MF_OWNERDRAW, static_cast<UINT_PTR>(id), data);
  } else {
    const UINT how = position >= 0 ? MF_BYPOSITION : MF_BYCOMMAND;
    const UINT where = position >= 0 ? static_cast<UINT>(position) : static_cast<UINT>(id);
    const UINT state = GetMenuState(menu, where, how);
    const UINT keep = state == 0xFFFFFFFFu ? 0u : (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK));
    HMENU popup = submenu ? submenu : (position >= 0 ? GetSubMenu(menu, position) : nullptr);
    if (popup) {
      // The submenu stays where it is: the item is modified, not deleted.
      ModifyMenu(menu, where, how | MF_OWNERDRAW | MF_POPUP | keep, reinterpret_cast<UINT_PTR>(popup), data);
    } else {
      ModifyMenu(menu, where, how | MF_OWNERDRAW | keep, static_cast<UINT_PTR>(id), data);
    }
  }
  std::lock_guard lock(g_itemsMutex);
  Items().push_back(this);
}

kvMenuItem::~kvMenuItem() {
  std::lock_guard lock(g_itemsMutex);
  auto& items = Items();
  const auto it = std::find_if(items.begin(), items.end(), [this](const kvMenuItem* i) { return i->Is(this); });
  if (it != items.end()) items.erase(it);
}

kvMenuItem* kvMenuItem::Find(ULONG_PTR data) {
  if (!data) return nullptr;
  std::lock_guard lock(g_itemsMutex);
  for (kvMenuItem* i : Items())
    if (reinterpret_cast<ULONG_PTR>(i) == data) return i;
  return nullptr;
}

int kvMenuItem::Count() {
  std::lock_guard lock(g_itemsMutex);
  return static_cast<int>(Items().size());
}

void kvMenuItem::Measure(MEASUREITEMSTRUCT* mi) const {
  if (!mi) return;
  int height = GetSystemMetrics(SM_CYMENU);
  int width = 0;
  if (!text_.IsEmpty()) {
    kvstring label, shortcut;
    SplitText(text_, &label, &shortcut);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MenuFont();
    HGDIOBJ old = SelectObject(dc, font);
    width = TextWidth(dc, label);
    if (!shortcut.IsEmpty()) width += kShortcutGap + TextWidth(dc, shortcut);
    width += kRightMargin;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    height = std::max(height, static_cast<int>(tm.tmHeight) + 4);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  if (HasImage()) {
    height = std::max(height, kMenuImageSize + 4);
    width += kMenuImageSize + 5;
  }
  mi->itemWidth = static_cast<UINT>(width);
  mi->itemHeight = static_cast<UINT>(height);
}

bool kvMenuItem::MeasureItemThunk(MEASUREITEMSTRUCT* mi) {
  if (!mi || mi->CtlType != ODT_MENU) return false;
  std::lock_guard lock(g_itemsMutex);
  kvMenuItem* item = Find(mi->itemData);
  if (!item) return false;
  item->Measure(mi);
  return true;
}

bool kvMenuItem::DrawItemThunk(const DRAWITEMSTRUCT* di) {
  if (!di || di->CtlType != ODT_MENU) return false;
  std::lock_guard lock(g_itemsMutex);
  kvMenuItem* item = Find(di->itemData);
  if (!item) return false;
  item->Draw(di);
  return true;
}

kvMenuItem::Colors kvMenuItem::Prepare(const DRAWITEMSTRUCT* di) const {
  Colors c{};
  c.enabled = !(di->itemState & (ODS_GRAYED | ODS_DISABLED));
  c.selected = (di->itemState & ODS_SELECTED) != 0;
  c.back = GetSysColor(c.selected ? COLOR_HIGHLIGHT : COLOR_MENU);
  c.text = GetSysColor(!c.enabled ? COLOR_GRAYTEXT : c.selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  return c;
}

void kvMenuItem::DrawText(const DRAWITEMSTRUCT* di, const Colors& c, int textLeft) const {
  if (text_.IsEmpty()) return;
  HDC dc = di->hDC;
  HFONT font = MenuFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const RECT& r = di->rcItem;
  const int top = r.top + (r.bottom - r.top - static_cast<int>(tm.tmHeight)) / 2;
  kvstring label, shortcut;
  SplitText(text_, &label, &shortcut);
  const int shortcutLeft = r.right - kRightMargin - TextWidth(dc, shortcut);
  const auto write = [&](int dx, int dy, COLORREF color) {
    SetTextColor(dc, color);
    TextOut(dc, textLeft + dx, top + dy, label.c_str(), static_cast<int>(label.size()));
    if (!shortcut.IsEmpty()) TextOut(dc, shortcutLeft + dx, top + dy, shortcut.c_str(), static_cast<int>(shortcut.size()));
  };
  const COLORREF oldColor = SetTextColor(dc, c.text);
  if (!c.enabled && !c.selected) {
    // Engraved: the highlight one pixel right and down, the grey text in place.
    write(1, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    write(0, 0, GetSysColor(COLOR_GRAYTEXT));
  } else {
    write(0, 0, c.text);
  }
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

kvMenuItemIcon::kvMenuItemIcon(HMENU menu, int id, const kvstring& text, HMENU submenu, HICON icon, bool append,
                               int position)
    : kvMenuItem(menu, id, text, submenu, append, position), icon_(icon) {}

void kvMenuItemIcon::Draw(const DRAWITEMSTRUCT* di) const {
  if (!di || !di->hDC) return;
  HDC dc = di->hDC;
  const Colors c = Prepare(di);
  const RECT& r = di->rcItem;
  HBRUSH back = CreateSolidBrush(c.back);
  FillRect(dc, &r, back);
  DeleteObject(back);
  const int imageTop = r.top + (r.bottom - r.top - kMenuImageSize) / 2;
  if (di->itemState & ODS_CHECKED) DrawIcon24(dc, r.left, imageTop, kCheckMarkIcon);
  if (icon_) {
    DrawIconEx(dc, r.left, imageTop, icon_, kMenuImageSize, kMenuImageSize, 0, nullptr, DI_NORMAL);
    if (!c.enabled) DrawIcon24(dc, r.left, imageTop, kGreyedIcon);
  }
  DrawText(di, c, r.left + kMenuImageSize + 5);
}

kvMenuItemBitmap::kvMenuItemBitmap(HMENU menu, int id, const kvstring& text, HMENU submenu, int strip, int index,
                                   bool append, int position)
    : kvMenuItem(menu, id, text, submenu, append, position), index_(index) {
  if (index < 0) return;
  std::lock_guard lock(g_itemsMutex);
  SharedBitmaps& s = Shared();
  for (std::size_t i = 0; i < s.strips.size(); ++i) {
    if (s.strips[i] == strip && s.handles[i]) {
      bitmap_ = s.handles[i];
      ++s.users[i];
      return;
    }
  }
  bitmap_ = LoadBitmap(Language(), MAKEINTRESOURCE(strip));
  if (!bitmap_) return;
  s.strips.push_back(strip);
  s.handles.push_back(bitmap_);
  s.users.push_back(1);
}

kvMenuItemBitmap::~kvMenuItemBitmap() {
  if (!bitmap_) return;
  std::lock_guard lock(g_itemsMutex);
  SharedBitmaps& s = Shared();
  for (std::size_t i = 0; i < s.handles.size(); ++i) {
    if (s.handles[i] != bitmap_) continue;
    if (s.users[i] == 1) {
      s.strips[i] = 0;
      s.handles[i] = nullptr;
      s.users[i] = 0;
      DeleteObject(bitmap_);
    } else {
      --s.users[i];
    }
    break;
  }
}

void kvMenuItemBitmap::Draw(const DRAWITEMSTRUCT* di) const {
  if (!di || !di->hDC) return;
  HDC dc = di->hDC;
  const Colors c = Prepare(di);
  const RECT& r = di->rcItem;
  RECT fill = r;
  // The picture's column of a selected item stays in the menu colour.
  if (c.selected && HasImage()) {
    fill.left = r.left + kMenuImageSize + 2;
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
  }
  HBRUSH back = CreateSolidBrush(c.back);
  FillRect(dc, &fill, back);
  DeleteObject(back);
  const int imageTop = r.top + (r.bottom - r.top - kMenuImageSize) / 2;
  const bool checked = (di->itemState & ODS_CHECKED) != 0;
  const short frame = checked ? 2 : (c.selected && c.enabled ? 1 : 0);
  if (HasImage()) {
    const RECT cell{kMenuImageSize * index_, 0, kMenuImageSize, kMenuImageSize};
    DrawMenuBitmap(dc, bitmap_, r.left + 1, imageTop, cell, kMenuTransparentColor, frame);
  } else if (checked) {
    DrawIcon24(dc, r.left, imageTop, kCheckMarkIcon);
  }
  if (!c.enabled) DrawIcon24(dc, r.left + 1, imageTop, kGreyedIcon);
  DrawText(di, c, r.left + kMenuImageSize + 6);
}

int SharedMenuBitmapCount() {
  std::lock_guard lock(g_itemsMutex);
  const auto& h = Shared().handles;
  return static_cast<int>(std::count_if(h.begin(), h.end(), [](HBITMAP b) { return b != nullptr; }));
}

int SharedMenuBitmapUsers(int strip) {
  std::lock_guard lock(g_itemsMutex);
  const SharedBitmaps& s = Shared();
  for (std::size_t i = 0; i < s.strips.size(); ++i)
    if (s.strips[i] == strip && s.handles[i]) return s.users[i];
  return 0;
}

void DeleteAllMenuItems() {
  std::vector<kvMenuItem*> items;
  {
    std::lock_guard lock(g_itemsMutex);
    items = Items();
  }
  for (kvMenuItem* i : items) delete i;
}

void DeleteMenuItemAt(HMENU menu, int position) {
  if (kvMenuItem* item = kvMenuItem::Find(platform::GetMenuItemData(menu, static_cast<UINT>(position), MF_BYPOSITION)))
    delete item;
  DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

void DrawMenuBitmap(HDC dc, HBITMAP strip, int x, int y, const RECT& source, COLORREF transparent, short frameMode) {
  if (!dc || !strip) return;
  // source: left, top, width, height.
  const int w = source.right, h = source.bottom;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, strip);
  TransparentBlt(dc, x, y, w, h, memory, source.left, source.top, w, h, transparent);
  SelectObject(memory, old);
  DeleteDC(memory);
  if (frameMode != 1 && frameMode != 2) return;
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(frameMode == 1 ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(frameMode == 1 ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
  const int left = x - 1, top = y - 1, right = x + w, bottom = y + h;
  HGDIOBJ oldPen = SelectObject(dc, light);
  MoveToEx(dc, left, bottom, nullptr);
  LineTo(dc, left, top);
  LineTo(dc, right, top);
  SelectObject(dc, dark);
  LineTo(dc, right, bottom);
  LineTo(dc, left - 1, bottom);
  SelectObject(dc, oldPen);
  DeleteObject(light);
  DeleteObject(dark);
}

// ---------------------------------------------------------------------------------------------------
// Popups turned into picture items

namespace {

struct ItemInfo {
  UINT id = 0;
  UINT state = 0;
  HMENU submenu = nullptr;
  kvMenuItem* object = nullptr;
  kvstring text;
  bool separator = false;
};

ItemInfo ReadItem(HMENU popup, int position) {
  ItemInfo info;
  info.state = GetMenuState(popup, static_cast<UINT>(position), MF_BYPOSITION);
  info.separator = (info.state & MF_SEPARATOR) != 0;
  info.submenu = GetSubMenu(popup, position);
  const UINT id = GetMenuItemID(popup, position);
  info.id = info.submenu || id == 0xFFFFFFFFu ? 0u : id;
  info.object = kvMenuItem::Find(platform::GetMenuItemData(popup, static_cast<UINT>(position), MF_BYPOSITION));
  char buffer[2000] = {};
  GetMenuString(popup, static_cast<UINT>(position), buffer, sizeof buffer, MF_BYPOSITION);
  info.text = buffer;
  return info;
}

// Both conversions: index(position, id) gives the cell of an item (-1 none); plainNeedsIndex keeps a
// plain item without a cell as it is.
template <class IndexFn>
int MakeImages(HMENU popup, int strip, IndexFn index, bool plainNeedsIndex) {
  const int n = GetMenuItemCount(popup);
  bool any = false;
  for (int i = 0; i < n && !any; ++i) {
    const ItemInfo info = ReadItem(popup, i);
    if (info.separator || !info.id) continue;
    if (info.object && info.object->HasImage()) continue;
    any = index(i, info.id) != -1;
  }
  if (!any) return 0;
  for (int i = 0; i < n; ++i) {
    const ItemInfo info = ReadItem(popup, i);
    if (info.separator) continue;
    if (info.object) {
      if (info.object->HasImage()) continue;
      kvstring text;
      info.object->GetText(text);
      delete info.object;
      if (info.id) new kvMenuItemBitmap(popup, static_cast<int>(info.id), text, info.submenu, strip, index(i, info.id), false, i);
      else if (info.submenu) new kvMenuItemBitmap(popup, 0, text, info.submenu, -1, -1, false, i);
      continue;
    }
    if (info.state & MF_OWNERDRAW) continue;  // another owner's item
    if (info.id) {
      const int cell = index(i, info.id);
      if (cell == -1 && plainNeedsIndex) continue;
      new kvMenuItemBitmap(popup, static_cast<int>(info.id), info.text, nullptr, strip, cell, false, i);
    } else if (info.submenu) {
      new kvMenuItemBitmap(popup, 0, info.text, info.submenu, -1, -1, false, i);
    }
  }
  return 1;
}

}  // namespace

int MakeMenuImagesFromToolbar(HMENU popup, HWND toolbar, int strip) {
  if (!popup || !toolbar) return 0;
  std::vector<TBBUTTON> buttons(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessage(toolbar, TB_BUTTONCOUNT, 0, 0))));
  for (std::size_t i = 0; i < buttons.size(); ++i)
    SendMessage(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&buttons[i]));
  const auto index = [&](int, UINT id) {
    for (const TBBUTTON& b : buttons)
      if (!(b.fsStyle & TBSTYLE_SEP) && b.idCommand == static_cast<int>(id)) return b.iBitmap;
    return -1;
  };
  return MakeImages(popup, strip, index, false);
}

int MakeMenuImagesFromIndices(HMENU popup, int strip, const int* indices, int count) {
  if (!popup || !indices) return 0;
  const auto index = [&](int position, UINT) { return position < count ? indices[position] : -1; };
  return MakeImages(popup, strip, index, true);
}

// ---------------------------------------------------------------------------------------------------
// The commands menu

int CommandSubkindForId(int id) {
  // The constant-step variants first, then the automatic-step ones.
  for (const velto::globals::RunVariant* v = velto::globals::kConstStepVariants; v->textId != -1; ++v)
    if (v->command == id) return v->subKind;
  for (const velto::globals::RunVariant* v = velto::globals::kAutoStepVariants; v->textId != -1; ++v)
    if (v->command == id) return v->subKind;
  switch (id) {
    case 1203: return 244;
    case 1401:
    case 3005: return 245;
    case 3000: return 247;
    case 3002: return 242;
    case 3008: return 246;
    case 3012: return 248;
    case 3014: return 21;
    case 3020: return 249;
    case 3022: return 250;
    default: return 0;
  }
}

int CommandIconForId(int id) {
  const int subkind = CommandSubkindForId(id);
  if (subkind != 0) {
    const mvkObjectStruct* catalogue = GetObjectStruct();
    if (!catalogue || !catalogue->FindMethodRecord(301, subkind)) return -10;
  }
  if (velto::globals::FindRunVariantByCommand(id, nullptr)) return 302;
  switch (id) {
    case 1202: return 307;
    case 1203: return 308;
    case 1204: return 302;
    case 1206: return 311;
    case 1212: return 310;
    case 3000: return 300;
    case 1401: return 309;
    case 1405: return 304;
    case 3002: return 301;
    case 3005: return 309;
    case 3008: return 306;
    case 3010: return 303;
    case 3012: return 312;
    case 3014: return 313;
    case 3020: return 314;
    case 3022: return 315;
    case 3037: return -10;
    case 3039: return 180;
    default: return -1;
  }
}

int SubmenuIcon(HMENU popup) {
  const int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    if (GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) == 0xFFFFFFFFu) continue;
    if (HMENU sub = GetSubMenu(popup, i)) return SubmenuIcon(sub);
    return CommandIconForId(static_cast<int>(GetMenuItemID(popup, i)));
  }
  return 134;
}

CommandsMenuState CurrentCommandsMenuState() {
  CommandsMenuState s;
  s.editable = IsModelEditable();
  if (manager* m = GetCurrentManager()) {
    s.busy = m->IsProjectBusy();
    s.journalView = m->IsJournalView();
    s.slotEmpty = m->GetCommandLockCount() == 0 && !GetRunningTask();
  }
  return s;
}

void BuildCommandsMenu(HMENU popup) { BuildCommandsMenu(popup, CurrentCommandsMenuState()); }

void BuildCommandsMenu(HMENU popup, const CommandsMenuState& state) {
  if (!popup) return;
  const int limit = GetSystemMetrics(SM_CYFULLSCREEN) * 80 / 100;
  const int itemHeight = GetSystemMetrics(SM_CYMENU) < 29 ? 28 : GetSystemMetrics(SM_CYMENU);
  // The items of the last opening go, back to the first fixed item.
  int count = GetMenuItemCount(popup);
  bool deleted = false;
  int position = count - 1;
  for (; position >= 0; --position) {
    const UINT id = GetMenuItemID(popup, position);
    if (GetSubMenu(popup, position) || (GetMenuState(popup, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR)) break;
    if (id == static_cast<UINT>(kAllCommandsMenuId)) {
      DeleteMenuItemAt(popup, position);
    } else if (id >= static_cast<UINT>(kFirstCommandMenuId)) {
      DeleteMenuItemAt(popup, position);
    } else {
      break;
    }
    deleted = true;
  }
  const int fixed = deleted ? position + 1 : count;
  const int room = limit / itemHeight - fixed;
  const bool separatorLeft = fixed > 0 && (GetMenuState(popup, static_cast<UINT>(fixed - 1), MF_BYPOSITION) & MF_SEPARATOR);

  // The fixed items get the icons of their commands; those of unknown command kinds go.
  std::vector<UINT> doomed;
  for (int i = 0; i < fixed; ++i) {
    const UINT itemState = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
    if (itemState == 0xFFFFFFFFu || (itemState & (MF_SEPARATOR | MF_OWNERDRAW))) continue;
    HMENU sub = GetSubMenu(popup, i);
    const UINT id = GetMenuItemID(popup, i);
    if (!sub && id == static_cast<UINT>(kAllCommandsMenuId)) continue;
    const int icon = sub ? SubmenuIcon(sub) : CommandIconForId(static_cast<int>(id));
    if (icon == -10) {
      if (!sub) doomed.push_back(id);
      continue;
    }
    if (icon < 0) continue;
    HICON picture = LoadIcon(Language(), MAKEINTRESOURCE(icon));
    if (!picture) continue;
    char text[2000] = {};
    GetMenuString(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    new kvMenuItemIcon(popup, sub ? 0 : static_cast<int>(id), kvstring(text), sub, picture, false, i);
  }
  for (UINT id : doomed) DeleteMenu(popup, id, MF_BYCOMMAND);

  // The new-command items: greyed while the project is busy or the model may not change.
  const bool allowNew = !state.busy && state.editable;
  const auto setNew = [&](UINT id) {
    if (!kvShell) {
      EnableMenuItem(popup, id, MF_BYCOMMAND | (allowNew ? MF_ENABLED : MF_GRAYED));
      return;
    }
    if (allowNew) kvShell->EnableCommand(id);
    else kvShell->GrayCommand(id);
    EnableMenuItem(popup, id, MF_BYCOMMAND | (allowNew ? MF_ENABLED : MF_GRAYED));
  };
  for (UINT id : {3018u, 3019u}) setNew(id);
  for (UINT id = 3024; id <= 3037; ++id) setNew(id);
  count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    HMENU sub = GetSubMenu(popup, i);
    if (!sub || !(GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_OWNERDRAW)) continue;
    EnableMenuItem(sub, 0, MF_BYPOSITION | (allowNew ? MF_ENABLED : MF_GRAYED));
  }

  // The project's commands.
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  assembly* root = p ? p->GetRoot() : nullptr;
  const int programState = StatusLine::GetState();
  const bool idle = programState == 0 || programState == 1;
  const bool runnable = state.editable && !state.journalView && state.slotEmpty && idle;
  int added = 0;
  if (root) {
    for (mvkPassport* child : velto::model::detail::Items(root->GetChildren())) {
      auto* command = dynamic_cast<mvkCommand*>(child);
      if (!command || child->GetType(false) != 301) continue;
      if (child->IsFlag4() || child->IsIndirect() || added > room) {
        // Not in the menu: a number left from an earlier opening would make the item that now carries
        // it run this command.
        if (command->GetCommandId() >= kFirstCommandMenuId) command->SetCommandId(-1);
        continue;
      }
      if (added == 0 && !separatorLeft) AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      const int id = kFirstCommandMenuId + added++;
      command->SetCommandId(id);
      HICON icon = command->GetIconId() >= 0 ? LoadIcon(Language(), MAKEINTRESOURCE(command->GetIconId())) : nullptr;
      new kvMenuItemIcon(popup, id, command->GetName(), nullptr, icon, true);
      EnableMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | (runnable ? MF_ENABLED : MF_GRAYED));
    }
  }
  if (added > 0 || room < 0) {
    kvstring text;
    LoadResString(text, 206);
    text += "...";
    bool enabled = false;
    if (state.editable && !state.journalView) enabled = idle || state.slotEmpty;
    AppendMenu(popup, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(kAllCommandsMenuId),
               text.c_str());
  }
}

mvkCommand* FindCommandByMenuId(int id) { return FindCommandById(id); }

LRESULT DrawCommandListItem(HWND list, const DRAWITEMSTRUCT* di) {
  if (!di || !di->hDC) return 1;
  auto* command = reinterpret_cast<mvkCommand*>(di->itemData);
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  r.bottom += 2;
  const COLORREF back = list ? static_cast<COLORREF>(SendMessage(list, LVM_GETBKCOLOR, 0, 0)) : GetSysColor(COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  if (selected) {
    RECT h = di->rcItem;
    h.bottom += 1;
    FillRect(dc, &h, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  if (!command) return 1;
  if (command->GetIconId() != -1) DrawIcon24(dc, di->rcItem.left + 1, di->rcItem.top + 1, command->GetIconId());
  const COLORREF text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                 : (list ? static_cast<COLORREF>(SendMessage(list, LVM_GETTEXTCOLOR, 0, 0)) : GetSysColor(COLOR_WINDOWTEXT));
  SetTextColor(dc, text);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const kvstring name = command->GetName();
  HGDIOBJ oldFont = nullptr;
  if (command->IsFlag4()) oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TextOut(dc, di->rcItem.left + 25, di->rcItem.top + 1, name.c_str(), static_cast<int>(name.size()));
  if (oldFont) SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  return 1;
}

bool WriteSensorTableRows() { return mvkCommand::WriteAllResultRows(); }
