#include "kit/MagicBox.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kit/BitmapButtons.h"
#include "kit/StatusLine.h"
#include "model/FlagString.h"
#include "model/PassportInternal.h"
#include "model/Passport.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kRowLimit = 4;
constexpr int kReferenceBitmap = 9385;
constexpr int kSelectionFrame = 5000;
constexpr int kItemSizeBitmap = 10000;
constexpr int kKindStrip = 5002;

mvkMagicBox* g_box = nullptr;

HINSTANCE Language() { return kvShell ? kvShell->GetResources() : nullptr; }


LRESULT CALLBACK HintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  mvkMagicBox* box = g_box;
  switch (message) {
    case WM_COMMAND:
      if (box && wParam <= 0xFFFF) box->OnCommand(LOWORD(wParam));
      return 0;
    case WM_MENUSELECT:
      if (!box) return 0;
      if (HIWORD(wParam) == 0xFFFF && !lParam) {
        ShowWindow(hwnd, SW_HIDE);
      } else {
        box->OnSelect(LOWORD(wParam));
      }
      return 0;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (box && mi) {
        mi->itemWidth = static_cast<UINT>(box->GetItemSize().cx);
        mi->itemHeight = static_cast<UINT>(box->GetItemSize().cy);
      }
      return TRUE;
    }
    case WM_DRAWITEM:
      if (box) box->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_HELP:
      if (box) box->OnHelp();
      return 1;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The kinds palette: its hidden message window and the window that hears the choice.
HWND g_kindPalette = nullptr;
HWND g_kindPaletteOwner = nullptr;
constexpr int kKindPictureSize = 24;

LRESULT CALLBACK KindPaletteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!di || !di->hDC) return TRUE;
      HDC dc = di->hDC;
      const RECT& r = di->rcItem;
      FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
      const int kind = static_cast<int>(di->itemID);
      const int cell = kind == 0 ? 4 : GetKindIconIndex(kind);
      if (HBITMAP strip = LoadBitmap(Language(), MAKEINTRESOURCE(kKindStrip))) {
        DrawTransparentBitmap(dc, strip, r.left, r.top, kKindPictureSize * cell, 0, kKindPictureSize * cell + kKindPictureSize,
                              kKindPictureSize, nullptr, kFrameNone, kButtonTransparentColor);
        DeleteObject(strip);
      }
      if (di->itemState & ODS_SELECTED) {
        // A raised frame one pixel inside the item.
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
        HGDIOBJ old = SelectObject(dc, light);
        MoveToEx(dc, r.left + 1, r.bottom - 2, nullptr);
        LineTo(dc, r.left + 1, r.top + 1);
        LineTo(dc, r.right - 2, r.top + 1);
        SelectObject(dc, dark);
        LineTo(dc, r.right - 2, r.bottom - 2);
        LineTo(dc, r.left + 1, r.bottom - 2);
        SelectObject(dc, old);
        DeleteObject(light);
        DeleteObject(dark);
      }
      return TRUE;
    }
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (mi) {
        mi->itemWidth = static_cast<UINT>(std::max(1, kKindPictureSize - GetSystemMetrics(SM_CXMENUCHECK)));
        mi->itemHeight = kKindPictureSize;
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (g_kindPaletteOwner && IsWindow(g_kindPaletteOwner))
        SendMessage(g_kindPaletteOwner, 6057, static_cast<WPARAM>(LOWORD(wParam)), static_cast<LPARAM>(-1));
      return 0;
    case WM_MENUSELECT: {
      if (HIWORD(wParam) == 0xFFFF && !lParam) return 0;
      const int kind = LOWORD(wParam);
      kvstring text;
      if (kind == 0) LoadResString(text, 169);
      else if (const mvkObjectStruct* catalogue = GetObjectStruct()) text = catalogue->GetTypeCaption(kind);
      if (StatusLine* status = GetStatusLineObject(); status && !text.IsEmpty()) status->SetText(text, false);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

HWND GetKindPaletteWindow() {
  if (g_kindPalette && IsWindow(g_kindPalette)) return g_kindPalette;
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = KindPaletteProc;
    wc.lpszClassName = "KindPaletteWindow";
    registered = RegisterClass(&wc) != 0;
  }
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  g_kindPalette = CreateWindowEx(0, "KindPaletteWindow", "", frame ? WS_CHILD : WS_POPUP, 5, 5, 5, 5, frame, nullptr, nullptr, nullptr);
  return g_kindPalette;
}

void ShowKindPaletteMenu(HWND owner, int x, int y, int perColumn, const int kinds[]) {
  HWND window = GetKindPaletteWindow();
  if (!window || !kinds) return;
  g_kindPaletteOwner = owner;
  HMENU menu = CreatePopupMenu();
  int n = 0;
  for (const int* k = kinds; *k != 140; ++k, ++n) {
    UINT flags = MF_OWNERDRAW;
    if (perColumn > 0 && n > 0 && n % perColumn == 0) flags |= MF_MENUBREAK;
    AppendMenu(menu, flags, static_cast<UINT>(*k), nullptr);
  }
  if (n > 0) {
    if (const auto& track = GetMagicBoxServices().trackPalette) {
      if (const int chosen = track(menu, x, y, window); chosen >= 0)
        SendMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    } else {
      TrackPopupMenu(menu, TPM_LEFTBUTTON, x, y, 0, window, nullptr);
    }
  }
  DestroyMenu(menu);
}

MagicBoxServices& GetMagicBoxServices() {
  static MagicBoxServices services;
  return services;
}

int PaletteRowCount(int items) {
  if (items <= kRowLimit) return 1;
  if (items <= 2 * kRowLimit) return 2;
  if (items <= 3 * kRowLimit) return 3;
  return kRowLimit;
}

int PaletteWidth(int items, int rows, int itemWidth) {
  if (rows <= 0) return 0;
  const int columns = (items + rows - 1) / rows;
  const int border = GetSystemMetrics(SM_CXBORDER);
  return columns * (itemWidth + GetSystemMetrics(SM_CXMENUCHECK) + 2 * border) + 2 * border;
}

int PaletteRowsOnScreen(int items, int itemWidth) {
  int rows = PaletteRowCount(items);
  // Items widened for their names make the columns of a long palette (the forces', the sensors') wider
  // than the screen, where its last columns could be neither seen nor clicked: it takes more rows.
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  while (rows < items && screen > 0 && PaletteWidth(items, rows, itemWidth) > screen) ++rows;
  return rows;
}

std::vector<PaletteRecord> CollectCreationRecords(int kind, bool editing) {
  std::vector<PaletteRecord> out;
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return out;
  const auto add = [&](const mvkMethodType& m) {
    if (m.inMenu) out.push_back(PaletteRecord{m.typeCode, m.subtype, m.promptId});
  };
  catalogue->ForEachMethodOfType(kind, add);
  if (editing) {
    for (int code = 100; code <= 139; ++code)
      if (code != kind && catalogue->IsCompatible(kind, code)) catalogue->ForEachMethodOfType(code, add);
  } else {
    catalogue->ForEachRelatedMethod(kind, add);
  }
  return out;
}

bool OffersReferenceItem(int kind) {
  if (kind == 121 || kind == 115 || kind == 122 || kind == 126) return false;
  const mvkObjectStruct* catalogue = GetObjectStruct();
  return catalogue && catalogue->GetReferenceSubtype(kind) == 4;
}

kvstring CandidateText(mvkPassport* c, mvkPassport* edited, int number) {
  kvstring text = kvstring(number) + ") ";
  if (!c) return text;
  const int type = c->GetType(false);
  const bool anonymous = c->IsAnonymousSystem();
  kvstring body;
  if (c->IsFlag3() && type != 122) {
    body = "[system]";
  } else if (type == 7 || type == 9) {
    if (auto* v = dynamic_cast<mvkBaseVariable*>(c)) body = v->GetText();
  } else if (type == 136) {
    if (auto* f = dynamic_cast<mvkFLAG*>(c)) body = GetObjectStruct() ? GetObjectStruct()->GetWord(f->GetValue()) : kvstring();
  } else if (c->IsFlag4() && c->IsIndirect() && type != 122) {
    body = "[system]";
  } else if (edited && edited->GetType(false) == 120 && edited->GetSubtype() == 2) {
    if (auto* v = dynamic_cast<mvkBaseVariable*>(c)) body = v->GetText();
  } else if (type == 122) {
    auto* s = dynamic_cast<mvkString*>(c);
    if (s && ((edited && edited->GetType(false) == 122) || c->IsIndirect())) body = s->GetQuotedText();
    else c->GetFullName(body, '.');
  } else if (c->IsIndirect() || type == 3) {
    body = "[*]";
  } else {
    c->GetFullName(body, '.');
  }
  if (anonymous) body = "[ " + body + " ]";
  return text + body;
}

// ---------------------------------------------------------------------------------------------------

mvkMagicBox* mvkMagicBox::Get() {
  if (!g_box) g_box = new mvkMagicBox;
  return g_box;
}

void mvkMagicBox::Destroy() {
  delete g_box;
  g_box = nullptr;
}

mvkMagicBox::mvkMagicBox() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = HintProc;
    wc.cbWndExtra = 4;
    wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    wc.lpszClassName = "MagicBoxWindow";
    registered = RegisterClass(&wc) != 0;
  }
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  hint_ = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "MagicBoxWindow", "", WS_POPUP | WS_BORDER, 5, 5, 5, 5, frame,
                         nullptr, nullptr, nullptr);
  if (hint_) {
    hintText_ = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 5, 5, hint_, nullptr, nullptr,
                               nullptr);
  }
}

mvkMagicBox::~mvkMagicBox() {
  if (hint_ && IsWindow(hint_)) DestroyWindow(hint_);
}

namespace {

// Where an item's short name starts, and the room it keeps after its end.
constexpr int kLabelLeft = 32;
constexpr int kLabelMargin = 4;

// Whether an item whose own picture is `bitmapId` shows its short name: when the picture is missing or no
// larger than the kind's picture beside which the name stands.
bool PaletteLabelShown(int bitmapId) {
  HBITMAP picture = LoadBitmap(Language(), MAKEINTRESOURCE(bitmapId));
  if (!picture) return true;
  BITMAP info{};
  GetObject(picture, sizeof info, &info);
  DeleteObject(picture);
  return info.bmWidth <= 24;
}

int PaletteLabelWidth(const kvstring& label) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE extent{};
  GetTextExtentPoint32(dc, label.c_str(), static_cast<int>(label.size()), &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  return static_cast<int>(extent.cx);
}

}  // namespace

void mvkMagicBox::MeasureItemSize() {
  itemSize_ = SIZE{96, 32};
  if (HBITMAP b = LoadBitmap(Language(), MAKEINTRESOURCE(kItemSizeBitmap))) {
    BITMAP info{};
    if (GetObject(b, sizeof info, &info)) itemSize_ = SIZE{info.bmWidth - GetSystemMetrics(SM_CXMENUCHECK), info.bmHeight};
    DeleteObject(b);
  }
  // Every short name shown stands whole beside its picture.
  const mvkObjectStruct* catalogue = GetObjectStruct();
  const auto fit = [&](int id, int bitmapId) {
    const kvstring label = ItemLabel(id);
    if (!label.IsEmpty() && PaletteLabelShown(bitmapId))
      itemSize_.cx = std::max<LONG>(itemSize_.cx, kLabelLeft + PaletteLabelWidth(label) + kLabelMargin);
  };
  if (mode_ == 0 || mode_ == 3) {
    for (std::size_t i = 0; i < records_.size(); ++i) fit(static_cast<int>(i), records_[i].bitmap);
    if (reference_) fit(static_cast<int>(records_.size()), kReferenceBitmap);
  } else if (mode_ == 1 && catalogue) {
    for (std::size_t i = 0; i < values_.size(); ++i) fit(static_cast<int>(i), catalogue->GetWordPromptId(values_[i]));
  }
}

kvstring mvkMagicBox::ItemLabel(int id) const {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return {};
  if ((mode_ == 0 || mode_ == 3) && id >= 0 && id < static_cast<int>(records_.size()))
    return catalogue->GetSubtypeKeyword(records_[static_cast<std::size_t>(id)].type, records_[static_cast<std::size_t>(id)].subtype);
  if (mode_ == 1 && id >= 0 && id < static_cast<int>(values_.size())) return catalogue->GetWord(values_[static_cast<std::size_t>(id)]);
  if (reference_ && id == static_cast<int>(records_.size())) return catalogue->GetKeyword(referenceKind_);
  return {};
}

void mvkMagicBox::Track(HMENU menu, int items, int rows, UINT flags) {
  POINT cursor{};
  GetCursorPos(&cursor);
  const int width = PaletteWidth(items, rows, itemSize_.cx);
  const int height = rows * itemSize_.cy;
  int x = cursor.x;
  int y = cursor.y;
  if (mode_ == 0 || mode_ == 3) {
    const auto& right = GetMagicBoxServices().paletteRight;
    x = (right ? right() : cursor.x) - width;
    if (x < 0) x = GetSystemMetrics(SM_CXSCREEN) - width;
    if (y + height > GetSystemMetrics(SM_CYSCREEN)) y = GetSystemMetrics(SM_CYSCREEN) - height;
  } else {
    y -= height;
  }
  paletteAt_ = POINT{x, y};
  const auto& track = GetMagicBoxServices().trackPalette;
  if (track) {
    if (const int chosen = track(menu, x, y, hint_); chosen >= 0) OnCommand(chosen);
  } else {
    TrackPopupMenu(menu, flags, x, y, 0, hint_, nullptr);
  }
  if (hint_) ShowWindow(hint_, SW_HIDE);
}

void mvkMagicBox::CreateObject(int kind, int mode) {
  if (mode != 0 && mode != 3) ReportError("mvkMagicBox.CreateObject:error index");
  mode_ = mode;
  const auto& start = GetMagicBoxServices().startNewObject;
  if (kind == 136 && mode == 0) {
    if (start) start(136, 4);
    return;
  }
  highlighted_ = -1;
  records_ = CollectCreationRecords(kind, mvkPassport::IsEditing());
  HMENU menu = CreatePopupMenu();
  std::vector<int> shown;
  for (std::size_t i = 0; i < records_.size(); ++i) shown.push_back(static_cast<int>(i));
  reference_ = OffersReferenceItem(kind);
  if (reference_) referenceKind_ = kind;
  MeasureItemSize();
  const int items = static_cast<int>(shown.size()) + (reference_ ? 1 : 0);
  const int rows = PaletteRowsOnScreen(items, itemSize_.cx);
  for (int n = 0; n < items; ++n) {
    const bool ref = n == static_cast<int>(shown.size());
    const UINT id = ref ? static_cast<UINT>(records_.size()) : static_cast<UINT>(shown[static_cast<std::size_t>(n)]);
    UINT flags = MF_OWNERDRAW;
    if (n > 0 && n % rows == 0) flags |= MF_MENUBREAK;
    AppendMenu(menu, flags, id, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ref ? kReferenceBitmap : records_[id].bitmap)));
  }
  if (items >= 2 || mode == 3) {
    Track(menu, items, rows, TPM_LEFTBUTTON);
  } else if (start) {
    if (records_.size() == 1) start(records_[0].type, records_[0].subtype);
    else start(kind, reference_ ? 4 : 0);
  }
  DestroyMenu(menu);
}

void mvkMagicBox::ShowParameterChoice(int type, int subtype, int position) {
  mode_ = 1;
  highlighted_ = -1;
  values_.clear();
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return;
  const bool positional = position < catalogue->GetParamCount(type, subtype);
  const int key = positional ? 0 : catalogue->GetSignatureB(type, subtype, position);
  for (int w = 0; w <= 205; ++w) {
    const bool allowed = positional ? catalogue->IsVisaFlagPos(type, subtype, position, w)
                                    : catalogue->IsMethodFlagAllowed(type, subtype, key, w);
    if (allowed) values_.push_back(w);
  }
  int rows = 0;
  HMENU menu = WordValueMenu(0, &rows);
  const int items = static_cast<int>(values_.size());
  if (items > 0) Track(menu, items, rows, TPM_RIGHTBUTTON);
  DestroyMenu(menu);
}

HMENU mvkMagicBox::WordValueMenu(UINT firstId, int* rows) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  MeasureItemSize();
  HMENU menu = CreatePopupMenu();
  const int items = static_cast<int>(values_.size());
  *rows = PaletteRowsOnScreen(items, itemSize_.cx);
  for (int n = 0; n < items; ++n) {
    UINT flags = MF_OWNERDRAW;
    if (n > 0 && n % *rows == 0) flags |= MF_MENUBREAK;
    const int prompt = catalogue->GetWordPromptId(values_[static_cast<std::size_t>(n)]);
    AppendMenu(menu, flags, firstId + static_cast<UINT>(n), reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(prompt)));
  }
  return menu;
}

void mvkMagicBox::ChooseFlagValue(int flagKind, HWND window) {
  mode_ = 4;
  highlighted_ = -1;
  values_.clear();
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return;
  for (int w = 0; w <= 205; ++w)
    if (catalogue->IsKeyFlagAllowed(flagKind, w)) values_.push_back(w);
  int rows = 0;
  HMENU menu = WordValueMenu(1, &rows);
  const int items = static_cast<int>(values_.size());
  POINT cursor{};
  GetCursorPos(&cursor);
  paletteAt_ = cursor;
  int chosen = 0;
  if (items > 0) {
    const auto& track = GetMagicBoxServices().trackPalette;
    chosen = track ? track(menu, cursor.x, cursor.y, hint_)
                   : TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, hint_, nullptr);
  }
  DestroyMenu(menu);
  if (hint_) ShowWindow(hint_, SW_HIDE);
  if (chosen >= 1 && chosen <= items) {
    const int value = values_[static_cast<std::size_t>(chosen - 1)];
    values_.clear();
    if (window && IsWindow(window)) SendMessage(window, 6056, static_cast<WPARAM>(value), 0);
  }
}

void mvkMagicBox::ShowParameterChoiceMenu(mvkPassport* object, int position) {
  candidates_.clear();
  if (!object) return;
  const MagicBoxServices& services = GetMagicBoxServices();
  const auto addUnique = [this](mvkPassport* c) {
    if (c && std::find(candidates_.begin(), candidates_.end(), c) == candidates_.end()) candidates_.push_back(c);
  };
  std::vector<mvkPassport*> own;
  if (services.assignCandidates && services.assignCandidates(object, &own)) {
    for (mvkPassport* c : own)
      if (c) candidates_.push_back(c);
  } else {
    const mvkObjectStruct* catalogue = GetObjectStruct();
    const int type = object->GetType(false), subtype = object->GetSubtype();
    const bool method = catalogue && position >= catalogue->GetParamCount(type, subtype);
    const auto keyObject = [&]() -> mvkPassport* {
      if (!catalogue || !method) return nullptr;
      return object->MakeKeyObject(catalogue->GetSignatureB(type, subtype, position), true);
    };
    if (object->HasHistory(position)) {
      for (mvkPassport* c : velto::model::detail::Items(object->GetHistory(position)))
        if (c) candidates_.push_back(c);
      if (method && std::none_of(candidates_.begin(), candidates_.end(), [](mvkPassport* c) { return c && c->IsAnonymousSystem(); }))
        addUnique(keyObject());
    } else {
      addUnique(keyObject());
    }
  }
  mode_ = 2;
  highlighted_ = -1;
  choiceObject_ = object;
  choicePosition_ = position;
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    mvkPassport* c = candidates_[i];
    UINT flags = MF_STRING;
    if (i > 0 && i % 22 == 0) flags |= MF_MENUBREAK;
    const kvstring text = CandidateText(c, object, static_cast<int>(i) + 1);
    AppendMenu(menu, flags, static_cast<UINT>(i), text.c_str());
    if (c->IsAnonymousSystem()) SetMenuDefaultItem(menu, static_cast<UINT>(i), MF_BYCOMMAND);
  }
  POINT at{};
  const bool fromEditor = services.enabledEditor && services.enabledEditor() && services.editorPalettePoint &&
                          services.editorPalettePoint(&at);
  if (!fromEditor) GetCursorPos(&at);
  at.y -= static_cast<int>(candidates_.size()) * GetSystemMetrics(SM_CYMENU);
  paletteAt_ = at;
  if (!candidates_.empty()) {
    if (const auto& track = services.trackPalette) {
      if (const int chosen = track(menu, at.x, at.y, hint_); chosen >= 0) OnCommand(chosen);
    } else {
      TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, hint_, nullptr);
    }
  }
  DestroyMenu(menu);
}

kvstring mvkMagicBox::ItemCaption(int id) const {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return {};
  if (mode_ == 1 || mode_ == 4) {
    const int index = mode_ == 4 ? id - 1 : id;
    if (index < 0 || index >= static_cast<int>(values_.size())) return {};
    return catalogue->GetWord(values_[static_cast<std::size_t>(index)]);
  }
  if (mode_ == 2) return {};
  if (id >= 0 && id < static_cast<int>(records_.size()))
    return catalogue->GetMethodPromptText(records_[static_cast<std::size_t>(id)].type, records_[static_cast<std::size_t>(id)].subtype);
  if (reference_ && id == static_cast<int>(records_.size())) {
    kvstring text;
    LoadResString(text, 65);
    return catalogue->GetMethodPromptText(referenceKind_, referenceKind_ == 121 ? 9 : 4) + " " + text;
  }
  return {};
}

bool mvkMagicBox::OnHelp() {
  if (mode_ != 0 && mode_ != 3) return false;
  const auto& help = GetMagicBoxServices().showParameterHelp;
  const int id = highlighted_;
  if (id >= 0 && id < static_cast<int>(records_.size())) {
    if (help) help(records_[static_cast<std::size_t>(id)].type, records_[static_cast<std::size_t>(id)].subtype);
    return true;
  }
  if (reference_ && id == static_cast<int>(records_.size())) {
    if (help) help(referenceKind_, 4);
    return true;
  }
  return false;
}

void mvkMagicBox::OnSelect(int id) {
  highlighted_ = id;
  const kvstring text = ItemCaption(id);
  if (StatusLine* status = GetStatusLineObject(); status && !text.IsEmpty()) status->SetText(text, false);
  if (!hint_ || !hintText_ || text.IsEmpty()) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE extent{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  const int w = extent.cx + 2 * GetSystemMetrics(SM_CXBORDER) + 8;
  const int h = extent.cy + 2 * GetSystemMetrics(SM_CYBORDER) + 2;
  int x = paletteAt_.x;
  if (x + w > GetSystemMetrics(SM_CXSCREEN)) x = GetSystemMetrics(SM_CXSCREEN) - w;
  SetWindowText(hintText_, text.c_str());
  MoveWindow(hintText_, 0, 0, w, h, TRUE);
  SetWindowPos(hint_, HWND_TOPMOST, x, paletteAt_.y - h, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void mvkMagicBox::OnCommand(int id) {
  const auto& start = GetMagicBoxServices().startNewObject;
  switch (mode_) {
    case 0:
      if (id >= 0 && id < static_cast<int>(records_.size())) {
        if (start) start(records_[static_cast<std::size_t>(id)].type, records_[static_cast<std::size_t>(id)].subtype);
      } else if (reference_ && id == static_cast<int>(records_.size())) {
        if (start) start(referenceKind_, 4);
      }
      break;
    case 2:
      if (id >= 0 && id < static_cast<int>(candidates_.size())) {
        mvkPassport* chosen = candidates_[static_cast<std::size_t>(id)];
        const auto& editor = GetMagicBoxServices().enabledEditor;
        HWND window = editor ? editor() : nullptr;
        if (window) SendMessage(window, 6038, 0, reinterpret_cast<LPARAM>(chosen));
        else if (kvShell) kvShell->SendAll(6038, 0, reinterpret_cast<LPARAM>(chosen));
      }
      break;
    case 3:
      if (id >= 0 && id < static_cast<int>(records_.size()) && kvShell)
        kvShell->SendAll(6055, static_cast<WPARAM>(records_[static_cast<std::size_t>(id)].type),
                         static_cast<LPARAM>(records_[static_cast<std::size_t>(id)].subtype));
      break;
    default:
      break;
  }
}

void mvkMagicBox::DrawItem(const DRAWITEMSTRUCT* di) const {
  if (!di || !di->hDC) return;
  HDC dc = di->hDC;
  const RECT& r = di->rcItem;
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
  const int bitmapId = static_cast<int>(di->itemData);
  if (selected) {
    if (HBITMAP frame = LoadBitmap(Language(), MAKEINTRESOURCE(kSelectionFrame))) {
      DrawTransparentBitmap(dc, frame, r.left, r.top, 0, 0, 0, 0, nullptr, kFrameNone, kButtonTransparentColor);
      DeleteObject(frame);
    }
  }
  if (HBITMAP picture = LoadBitmap(Language(), MAKEINTRESOURCE(bitmapId))) {
    BITMAP info{};
    GetObject(picture, sizeof info, &info);
    // A picture of the item's own: drawn as it is (the kind's picture when it is an icon-sized one).
    const int x = info.bmWidth <= 24 ? r.left + 4 : r.left;
    const int y = info.bmHeight <= 24 ? r.top + (r.bottom - r.top - info.bmHeight) / 2 : r.top;
    DrawTransparentBitmap(dc, picture, x, y, 0, 0, 0, 0, nullptr, kFrameNone, kButtonTransparentColor);
    DeleteObject(picture);
    if (info.bmWidth > 24) return;
  } else if (HBITMAP strip = LoadBitmap(Language(), MAKEINTRESOURCE(kKindStrip))) {
    // No picture of its own: the kind's picture and the way's keyword.
    const int id = static_cast<int>(di->itemID);
    int type = referenceKind_;
    if ((mode_ == 0 || mode_ == 3) && id >= 0 && id < static_cast<int>(records_.size())) type = records_[static_cast<std::size_t>(id)].type;
    const int cell = GetKindIconIndex(type);
    DrawTransparentBitmap(dc, strip, r.left + 4, r.top + (r.bottom - r.top - 24) / 2, 24 * cell, 0, 24 * cell + 24, 24, nullptr,
                          kFrameNone, kButtonTransparentColor);
    DeleteObject(strip);
  }
  // The short name beside the picture.
  const kvstring label = ItemLabel(static_cast<int>(di->itemID));
  if (label.IsEmpty()) return;
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  TextOut(dc, r.left + kLabelLeft, r.top + (r.bottom - r.top - static_cast<int>(tm.tmHeight)) / 2, label.c_str(),
          static_cast<int>(label.size()));
  SelectObject(dc, old);
}

int GetKindIconIndex(int type) {
  static const int kTable[] = {100, 100, 0,   102, 112, 106, 126, 103, 118, 1,   114, 104, 113, 117, 109,
                               108, 111, 119, 121, 115, 105, 110, 127, 107, 125, 120, 124, 123, 122, 128,
                               101, 131, 301, 303, 302, 133, 134, 135, 137, 136, 138, 139, 140};
  for (int i = 0; kTable[i] != 140; ++i)
    if (kTable[i] == type) return i;
  return 42;
}
