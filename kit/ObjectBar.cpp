#include "kit/ObjectBar.h"

#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/WindowShell.h"
#include "kit/MagicBox.h"
#include "kit/StatusLine.h"
#include "kit/Toolbar.h"
#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinGdi.h"
#include "platform/WinToolbar.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kCreate = 419;
constexpr int kHelpPick = 415;
constexpr int kPitch = 32;
constexpr int kKindStrip = 5002;
constexpr int kCorner = 5;

const int kAllKinds[] = {111, 109, 110, 107, 108, 105, 106, 125, 131, 102, 120, 121, 124, 123, 127, 112,
                         113, 114, 115, 103, 104, 117, 118, 119, 128, 126, 122, 133, 134, 138, 139, 136};

HWND g_bar = nullptr;
std::unique_ptr<Toolbar> g_toolbar;
std::vector<int> g_kinds(std::begin(kAllKinds), std::end(kAllKinds));
int g_columns = -1;
SIZE g_placed{-1, -1};
int g_remembered = 0;
int g_lastChosen = 0;
bool g_helpPick = false;
HBITMAP g_marked = nullptr;
HBRUSH g_barBrushes[3] = {};

HINSTANCE Language() { return kvShell ? kvShell->GetResources() : nullptr; }

// The shared brushes: one of the button face in two slots, one of the button shadow.
void MakeBarBrushes() {
  HBRUSH face = g_barBrushes[0];
  if (face) DeleteObject(face);
  if (g_barBrushes[2]) DeleteObject(g_barBrushes[2]);
  face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  g_barBrushes[0] = g_barBrushes[1] = face;
  g_barBrushes[2] = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
}

bool ProjectOpen() {
  const auto& f = GetObjectBarServices().projectOpen;
  return f && f();
}
bool ProjectBusy() {
  const auto& f = GetObjectBarServices().projectBusy;
  return f && f();
}

bool IsKindButton(int id) { return id >= 101 && id <= 139; }

// Strip 5002 with a small triangle of the highlight colour in the top-left corner of every cell: the
// place a click creates at once.
HBITMAP MarkedStrip() {
  if (g_marked) return g_marked;
  HBITMAP strip = LoadBitmap(Language(), MAKEINTRESOURCE(kKindStrip));
  if (!strip) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  BITMAP info{};
  GetObject(strip, sizeof info, &info);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  for (int j = 0; j * 24 < info.bmWidth; ++j) {
    for (int row = 0; row < kCorner; ++row) {
      const RECT r{24 * j, row, 24 * j + kCorner - row, row + 1};
      FillRect(dc, &r, brush);
    }
  }
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  g_marked = strip;
  return g_marked;
}

void SetCreateEnabled(bool on) {
  if (!g_toolbar) return;
  if (on) g_toolbar->EnableButton(kCreate);
  else g_toolbar->DisableButton(kCreate);
}

void Broadcast(UINT message, WPARAM w, LPARAM l) {
  if (kvShell) kvShell->SendAll(message, w, l);
}

INT_PTR CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (!g_barBrushes[0]) MakeBarBrushes();
      g_bar = hwnd;
      if (kvShell) kvShell->AddOwnWindow(hwnd, "ObjectBar");
      return TRUE;
    case WM_COMMAND:
      ObjectBar::OnCommand(LOWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (!info || info->hdr.code != TTN_NEEDTEXT) return FALSE;
      const int id = static_cast<int>(info->hdr.idFrom);
      if (IsKindButton(id)) {
        const kvstring caption = GetObjectStruct() ? GetObjectStruct()->GetTypeCaption(id) : kvstring();
        // The caption cut to the notification's buffer.
        const std::size_t n = std::min(caption.size(), sizeof info->szText - 1);
        std::copy_n(caption.c_str(), n, info->szText);
        info->szText[n] = '\0';
        info->lpszText = nullptr;
        return TRUE;
      }
      return g_toolbar && g_toolbar->GetTooltipText(info) ? TRUE : FALSE;
    }
    case 6025:
    case 6035:
      if (IsKindButton(ObjectBar::GetCheckedKind())) {
        ObjectBar::BuildButtons();
        ObjectBar::UpdateCreateButton(true);
      }
      return FALSE;
    case 6027:
      if (IsKindButton(ObjectBar::GetCheckedKind())) SetCreateEnabled(false);
      return FALSE;
    case 6039:
    case 6057:
      ObjectBar::OnKindMessage(message, wParam, lParam);
      return FALSE;
    case WM_DESTROY:
      if (g_bar == hwnd) {
        g_bar = nullptr;
        g_toolbar.reset();
        g_columns = -1;
        g_placed = SIZE{-1, -1};
        // A bar made again starts with no kind chosen, as its buttons do.
        g_remembered = 0;
        g_lastChosen = 0;
        if (kvShell && kvShell->GetBarWindow(FrameBar::KindBar) == hwnd) kvShell->SetBarWindow(FrameBar::KindBar, nullptr);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

ObjectBarServices& GetObjectBarServices() {
  static ObjectBarServices services;
  return services;
}

HWND ObjectBar::Create(HWND frame) {
  if (g_bar && IsWindow(g_bar)) return g_bar;
  if (!kvShell || !frame) return nullptr;
  mvkMagicBox::Get();
  CreateDialogParam(kvShell->GetResources(), "TYPEBAR", frame, BarProc, 0);
  if (g_bar) kvShell->SetBarWindow(FrameBar::KindBar, g_bar);
  kvShell->Relayout();
  return g_bar;
}

void ObjectBar::Destroy() {
  if (g_bar && IsWindow(g_bar)) DestroyWindow(g_bar);
  mvkMagicBox::Destroy();
  if (g_marked) {
    DeleteObject(g_marked);
    g_marked = nullptr;
  }
}

HWND ObjectBar::GetWindow() { return g_bar; }
Toolbar* ObjectBar::GetToolbar() { return g_toolbar.get(); }
const std::vector<int>& ObjectBar::GetKinds() { return g_kinds; }
bool ObjectBar::IsHelpPick() { return g_helpPick; }
int ObjectBar::GetLastChosenKind() { return g_lastChosen; }

void ObjectBar::Toggle() {
  if (!g_bar || !IsWindow(g_bar)) return;
  ShowWindow(g_bar, IsWindowVisible(g_bar) ? SW_HIDE : SW_SHOW);
  if (kvShell) kvShell->Relayout();
}

void ObjectBar::CompactKinds() {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue || catalogue->GetTypeCount() <= 0) return;
  std::vector<int> kept;
  for (int kind : kAllKinds) {
    bool any = kind == 136;
    catalogue->ForEachMethodOfType(kind, [&](const mvkMethodType& m) { any = any || m.inMenu; });
    if (any) kept.push_back(kind);
  }
  g_kinds = kept;
}

int ObjectBar::GetColumnCount(int h) {
  const int n = static_cast<int>(g_kinds.size());
  if ((h - 69) / kPitch >= n) return 1;
  const int rows = (h - 37) / kPitch;
  if (rows <= 0) return 2;
  return std::max(2, (n + rows - 1) / rows);
}

int ObjectBar::GetWidthForHeight(int h) {
  return GetColumnCount(h - 2 * GetSystemMetrics(SM_CYDLGFRAME)) * kPitch + 2 * GetSystemMetrics(SM_CXDLGFRAME) + 4;
}

int ObjectBar::Place(int x, int top, int bottom) {
  if (!g_bar || !IsWindow(g_bar) || !IsWindowVisible(g_bar)) return 0;
  const int h = std::max(0, bottom - top);
  const int w = GetWidthForHeight(h + 2 * GetSystemMetrics(SM_CYDLGFRAME));
  MoveWindow(g_bar, x - w, top, w, h, TRUE);
  if (w != g_placed.cx || h != g_placed.cy) {
    g_placed = SIZE{w, h};
    BuildButtons();
  }
  return w;
}

void ObjectBar::BuildButtons() {
  if (!g_bar) return;
  if (g_columns == -1) {
    const mvkObjectStruct* catalogue = GetObjectStruct();
    if (!catalogue || catalogue->GetTypeCount() <= 0) return;
    CompactKinds();
  }
  RECT client{};
  GetClientRect(g_bar, &client);
  const int columns = GetColumnCount(client.bottom - client.top);
  if (columns != g_columns || !g_toolbar) {
    g_columns = columns;
    int checked = 0;
    if (!g_toolbar) {
      g_toolbar = std::make_unique<Toolbar>(g_bar);
    } else {
      checked = GetCheckedKind();
      g_toolbar->DestroyAll();
    }
    g_toolbar->CreateAt(2, 3, kCreate, TBSTATE_ENABLED, TBSTYLE_BUTTON, 247, Language(), kKindStrip, 24, 24, 0);
    const bool stacked = columns == 1;
    g_toolbar->CreateAt(stacked ? 2 : 2 + kPitch, stacked ? 3 + kPitch : 3, kHelpPick, TBSTATE_ENABLED, TBSTYLE_CHECK, 248,
                        Language(), kKindStrip, 24, 24, 1);
    const int n = static_cast<int>(g_kinds.size());
    const int rows = (n + columns - 1) / columns;
    const int firstTop = (stacked ? 3 + kPitch : 3) + 34;
    HBITMAP marked = MarkedStrip();
    for (int i = 0; i < n; ++i) {
      const int column = i / rows, row = i % rows;
      g_toolbar->CreateAt(2 + column * kPitch, firstTop + row * kPitch, g_kinds[static_cast<std::size_t>(i)],
                          TBSTATE_ENABLED, TBSTYLE_CHECK, 0, nullptr, 0, 24, 24, -1);
      if (marked) {
        // The kind buttons show the marked strip.
        HWND bar = g_toolbar->GetBars().back();
        TBADDBITMAP source{nullptr, reinterpret_cast<UINT_PTR>(marked)};
        SendMessage(bar, TB_ADDBITMAP, 43, reinterpret_cast<LPARAM>(&source));
        // After the (empty) image of the creation: the marked cells from index 1.
        g_toolbar->SetButtonImage(g_kinds[static_cast<std::size_t>(i)], GetKindIconIndex(g_kinds[static_cast<std::size_t>(i)]) + 1);
      }
    }
    if (checked) CheckKindButton(checked);
  }
  UpdateCreateButton(false);
  if (!IsWindowVisible(g_bar)) ShowWindow(g_bar, SW_SHOW);
}

int ObjectBar::GetCheckedKind() {
  if (g_toolbar) {
    for (int kind : g_kinds)
      if (g_toolbar->IsButtonChecked(kind)) return kind;
  }
  return g_remembered;
}

void ObjectBar::CheckKindButton(int kind) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (kind != 115 && kind != 121 && catalogue && catalogue->IsCompatible(121, kind)) kind = 121;
  if (!g_toolbar) return;
  if (kind == 0) {
    for (int k : g_kinds) g_toolbar->CheckButton(k, 0);
    g_remembered = 0;
    UpdateCreateButton(false);
    return;
  }
  if (kind >= 100 && kind <= 140) {
    for (int k : g_kinds)
      if (k != kind && g_toolbar->IsButtonChecked(k)) g_toolbar->CheckButton(k, 0);
    if (g_toolbar->IsButtonEnabled(kind)) g_toolbar->CheckButton(kind, 1);
    g_remembered = 0;
    return;
  }
  for (int k : g_kinds) g_toolbar->CheckButton(k, 0);
  g_remembered = kind;
}

void ObjectBar::UpdateCreateButton(bool enable) {
  if (!g_toolbar) return;
  const bool blocked = ProjectBusy() || !IsModelEditable();
  SetCreateEnabled(enable && !blocked);
}

int ObjectBar::CreateObject(HWND) {
  if (!ProjectOpen() || ProjectBusy() || !g_toolbar || !g_toolbar->IsButtonEnabled(kCreate)) return 0;
  const int kind = GetCheckedKind();
  if (kind == 0 || kind == 140) return 1;
  mvkMagicBox::Get()->CreateObject(kind, 0);
  return 1;
}

namespace {
LRESULT Command(int id) {
  using namespace ObjectBar;
  if (id == kCreate || id == kHelpPick) {
    if (g_helpPick && id != kHelpPick) {
      g_helpPick = false;
      if (g_toolbar) g_toolbar->CheckButton(kHelpPick, 0);
      return 1;
    }
    if (id == kCreate) return CreateObject(g_bar);
    g_helpPick = g_toolbar && g_toolbar->IsButtonChecked(kHelpPick);
    return 1;
  }
  if (id >= 1101 && id <= 1139) {
    CreateObject(g_bar);
    return 0;
  }
  if (!IsKindButton(id) || !g_toolbar) return 0;
  if (g_helpPick) {
    // Help on the kind instead of choosing it.
    g_helpPick = false;
    g_toolbar->CheckButton(kHelpPick, 0);
    g_toolbar->CheckButton(id, g_toolbar->IsButtonChecked(id) ? 0 : 1);
    if (const auto& help = GetObjectBarServices().showKindHelp) help(id);
    return 1;
  }
  const bool checked = g_toolbar->IsButtonChecked(id);
  if (checked) {
    CheckKindButton(id);
    g_lastChosen = id;
  } else {
    g_lastChosen = 0;
  }
  int k = GetCheckedKind();
  if (k == g_remembered) k = checked ? k : 0;
  const bool canCreate = k != 0 && !mvkPassport::IsEditing() && ProjectOpen() && !ProjectBusy();
  SetCreateEnabled(canCreate);
  // The marked corner of the button: create at once.
  POINT cursor{};
  GetCursorPos(&cursor);
  const RECT r = g_toolbar->GetButtonRect(id);
  const bool corner = cursor.x >= r.left && cursor.x < r.left + GetSystemMetrics(SM_CXEDGE) + kCorner &&
                      cursor.y >= r.top && cursor.y < r.top + GetSystemMetrics(SM_CYEDGE) + kCorner;
  if (corner) {
    if (!checked && ProjectOpen() && !ProjectBusy() && !mvkPassport::IsEditing()) {
      g_toolbar->CheckButton(id, 1);
      SetCreateEnabled(true);
    }
    if (CreateObject(g_bar) == 0) Broadcast(6039, static_cast<WPARAM>(k), 0);
  } else {
    Broadcast(6039, static_cast<WPARAM>(k), 0);
  }
  return 1;
}
}  // namespace

LRESULT ObjectBar::OnCommand(int id) { return Command(id); }

LRESULT ObjectBar::OnKindMessage(UINT message, WPARAM wParam, LPARAM object) {
  int kind = static_cast<int>(wParam);
  bool forward = false;
  if (message == 6057) {
    if (!mvkPassport::IsEditing()) {
      g_lastChosen = kind;
      return 1;
    }
  } else {
    if (kind == 0 && object != -777) {
      kind = g_lastChosen;
      forward = true;
    }
  }
  CheckKindButton(kind);
  const bool grey = kind == 0 || mvkPassport::IsEditing() || !ProjectOpen() || ProjectBusy();
  SetCreateEnabled(!grey);
  if (!grey && forward) Broadcast(6057, static_cast<WPARAM>(kind), object);
  return 1;
}

HBRUSH ObjectBar::GetBarBrush(int slot) { return slot >= 0 && slot < 3 ? g_barBrushes[slot] : nullptr; }

void ObjectBar::SysColorChanged() {
  MakeBarBrushes();
  if (!g_marked) return;
  // The kind buttons are made again over a strip marked in the new highlight colour.
  HBITMAP old = g_marked;
  g_marked = nullptr;
  if (g_bar && g_toolbar) {
    g_columns = 0;
    BuildButtons();
  }
  if (g_marked) DeleteObject(old);
  else g_marked = old;
}
