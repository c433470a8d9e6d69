// The pictures of the editor's rows: the levels (list 302) and the cells of the current level (list 312)
// are owner-drawn. A level shows the picture of its object's kind and way, a cell the picture of its
// position with the cell's text in a band under it; where the picture is the kind's own (no picture of
// its own, or a reference) the kind's 32 x 32 type icon stands over it.
//
// The program ships no pictures for the catalogue's numbers: a picture that does not load is drawn as a
// kind without a picture, with its type icon and the caption of the row (the object's name or kind, the
// position's prompt) in the picture's place, so that a row never stays blank.
#include "editor/ObjectEditor.h"

#include "desk/WindowShell.h"
#include "editor/EditorText.h"
#include "kit/BitmapButtons.h"
#include "kit/TypeIcons.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinImageList.h"
#include "platform/WinUser.h"

#include <algorithm>

namespace {

constexpr int kRowsLevelList = 302;
constexpr int kRowsCellList = 312;
// Pictures: none, a list object, the catalogue's "none given", the size of a level row and of a cell.
constexpr int kRowNoPicture = 5005;
constexpr int kRowListPicture = 5007;
constexpr int kRowUnknownPicture = 4199;
constexpr int kRowLevelSizePicture = 10000;
constexpr int kRowCellSizePicture = 10001;
// A cell's picture box when the size picture is missing: one cell of the strip wide.
constexpr SIZE kRowCellPictureFallback{80, 48};
constexpr SIZE kRowLevelPictureFallback{132, 32};
constexpr int kRowIconSize = 32;
constexpr int kRowListCode = 3;
constexpr int kRowFlagCode = 136;
constexpr int kRowScalarKind = 121;
constexpr int kRowColorCode = 126;
constexpr int kRowReferenceWay = 4;
constexpr COLORREF kRowSilver = 0xC0C0C0;

HINSTANCE RowPictures() { return kvShell ? kvShell->GetResources() : nullptr; }

HBITMAP LoadRowPicture(int id) { return id > 0 ? LoadBitmap(RowPictures(), MAKEINTRESOURCE(id)) : nullptr; }

SIZE RowPictureSize(HBITMAP picture, SIZE fallback) {
  BITMAP info{};
  if (picture && GetObject(picture, sizeof info, &info) > 0 && info.bmWidth > 0 && info.bmHeight > 0)
    return SIZE{info.bmWidth, info.bmHeight};
  return fallback;
}

SIZE RowSizeOfPicture(int id, SIZE fallback) {
  HBITMAP picture = LoadRowPicture(id);
  const SIZE size = RowPictureSize(picture, fallback);
  if (picture) DeleteObject(picture);
  return size;
}

}  // namespace

// The picture number of position `position` of (type, way): the kind's own + position + 1 below the
// parameter count, the key parameter's beyond it; -1 the kind's own. "None given" becomes 4199.
int mvkDesktop::GetPositionPicture(int type, int way, int position) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return kRowUnknownPicture;
  int id = catalogue->GetPromptId(type, way);
  if (position >= 0) {
    if (position < catalogue->GetParamCount(type, way))
      id = id == kRowNoPicture || id < 0 ? id : id + position + 1;
    else
      id = catalogue->GetKeyParamPromptId(catalogue->GetSignatureB(type, way, position));
  }
  return id < 0 ? kRowUnknownPicture : id;
}

namespace {

// Where a name beside a type icon starts in a row whose picture box is `box` wide.
int RowNameLeft(int box) { return (box + kRowIconSize) / 2 + 2; }

// The 32 x 32 icon index of a type code, -1 for a code without one.
int RowLargeIconOf(int code) {
  if (code < 101 || code > 399 || code == 140) return -1;
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (code != 101 && catalogue && !catalogue->HasIcon(code)) return -1;
  return TypeIconIndex(code);
}

void RowDrawTypeIcon(HDC dc, const RECT& item, SIZE box, int icon) {
  HIMAGELIST large = AcquireLargeTypeIcons();
  if (large && icon >= 0 && icon < ImageList_GetImageCount(large))
    ImageList_Draw(large, icon, dc, item.left + (box.cx - kRowIconSize) / 2, item.top + (box.cy - kRowIconSize) * 3 / 10,
                   ILD_NORMAL);
  ReleaseTypeIcons();
}

// The name beside a type icon drawn in place of a picture that did not load: right of the icon,
// centred on the picture box's height.
void RowDrawNameBesideIcon(HDC dc, const RECT& item, SIZE box, const kvstring& text, COLORREF colour) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  const int x = item.left + RowNameLeft(static_cast<int>(box.cx));
  const int y = item.top + std::max(0, (box.cy - static_cast<int>(metrics.tmHeight)) / 2);
  TextOut(dc, x, y, text.c_str(), static_cast<int>(text.Length()));
  SelectObject(dc, old);
}

// The width of a text in the font the rows' captions and names are drawn in.
int RowTextWidth(const kvstring& text) { return text.IsEmpty() ? 0 : velto::editor::MeasureEditorText(text).width; }

// The room a caption keeps on either side inside its cell, and a name after its end.
constexpr int kRowTextMargin = 4;

bool RowPictureLoads(int id) {
  if (id == kRowNoPicture || id <= 0) return false;
  HBITMAP picture = LoadRowPicture(id);
  if (picture) DeleteObject(picture);
  return picture != nullptr;
}

// The caption standing for a picture that did not load: centred in the lower part of the picture's box.
void RowDrawCaption(HDC dc, const RECT& item, SIZE box, const kvstring& text, int top) {
  if (text.IsEmpty()) return;
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE extent{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.Length()), &extent);
  const int x = item.left + std::max(2, (box.cx - static_cast<int>(extent.cx)) / 2);
  TextOut(dc, x, item.top + top, text.c_str(), static_cast<int>(text.Length()));
  SelectObject(dc, old);
}

// A picture of the box's size all in the transparent colour: drawn in place of a picture that did not
// load, it leaves the ground as it is and carries the frame of the row's state.
HBITMAP RowBlankPicture(HDC dc, SIZE box) {
  HDC scratch = CreateCompatibleDC(dc);
  HBITMAP blank = CreateCompatibleBitmap(dc, box.cx, box.cy);
  HGDIOBJ old = SelectObject(scratch, blank);
  HBRUSH silver = CreateSolidBrush(kRowSilver);
  const RECT all{0, 0, box.cx, box.cy};
  FillRect(scratch, &all, silver);
  DeleteObject(silver);
  SelectObject(scratch, old);
  DeleteDC(scratch);
  return blank;
}

bool RowIsReferenceOfAKind(mvkPassport* obj) {
  return obj && obj->GetSubtype() == kRowReferenceWay && obj->GetType(false) != kRowScalarKind;
}

}  // namespace

SIZE mvkDesktop::GetRowPictureSize(int list) {
  return list == kRowsLevelList ? RowSizeOfPicture(kRowLevelSizePicture, kRowLevelPictureFallback)
                                : RowSizeOfPicture(kRowCellSizePicture, kRowCellPictureFallback);
}

void mvkDesktop::FitRowWidths() {
  const SIZE levelBox = GetRowPictureSize(kRowsLevelList);
  int levelWidth = static_cast<int>(levelBox.cx);
  mvkObjectStruct* catalogue = GetObjectStruct();
  for (int item = 0; catalogue && item < GetLevelRowCount(); ++item) {
    if (GetRow(item)->kind == mvkDrawItem::kListItem) {
      // The link row names the position of the level below through which the next one was opened.
      const auto* link = static_cast<const ListItem*>(GetRow(item));
      const ProjectItem* below = LevelBefore(item);
      const int cell = link->position;
      if (below && link->resourceId != kRowNoPicture && !RowPictureLoads(link->resourceId) && below->object &&
          cell >= 0 && cell < below->GetCount())
        levelWidth = std::max(levelWidth, RowNameLeft(static_cast<int>(levelBox.cx)) + RowTextWidth(CellCaptionOf(*below, cell)) +
                                              kRowTextMargin);
      continue;
    }
    const auto* level = static_cast<const ProjectItem*>(GetRow(item));
    if (!level->object) continue;
    const int type = level->object->GetType(false);
    int id = type == kRowListCode ? kRowListPicture : catalogue->GetPromptId(type, level->object->GetSubtype());
    if (id < 0) id = kRowUnknownPicture;
    if (!RowPictureLoads(id)) {
      kvstring text = level->GetNameFieldText().IsEmpty() ? level->object->GetName() : level->GetNameFieldText();
      if (text.IsEmpty()) text = catalogue->GetKeyword(type);
      levelWidth = std::max(levelWidth, RowNameLeft(static_cast<int>(levelBox.cx)) + RowTextWidth(text) + kRowTextMargin);
    }
  }
  int cellWidth = static_cast<int>(GetRowPictureSize(kRowsCellList).cx);
  for (int cell = 0; cell < GetCellCount(); ++cell)
    if (!RowPictureLoads(CellPictureOf(InitItem(Current(), cell))))
      cellWidth = std::max(cellWidth, RowTextWidth(GetCellCaption(cell)) + 2 * kRowTextMargin);
  cellWidth_ = cellWidth;
  if (!window_) return;
  SendDlgItemMessage(window_, kRowsLevelList, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(levelWidth), 0);
  SendDlgItemMessage(window_, kRowsCellList, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(cellWidth), 0);
}

void mvkDesktop::MeasureRow(MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_LISTBOX) return;
  const SIZE size = GetRowPictureSize(static_cast<int>(item->CtlID));
  item->itemWidth = static_cast<UINT>(size.cx);
  item->itemHeight = static_cast<UINT>(size.cy + (item->CtlID == kRowsCellList ? GetSystemMetrics(SM_CYCAPTION) : 0));
}

void mvkDesktop::DrawRow(const DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_LISTBOX || !item->hDC) return;
  if (item->CtlID == kRowsLevelList) {
    // Each row draws itself.
    if (mvkDrawItem* row = GetRow(static_cast<int>(item->itemID))) row->Draw(item);
  } else if (item->CtlID == kRowsCellList) {
    if (InitItem* cell = GetCellRow(static_cast<int>(item->itemID))) cell->Draw(item);
  }
}

// The link row before level `level`: the picture of the position of the level below that it fills, on
// the face colour without a frame. A picture that does not load is the kind's icon the position takes,
// with the position's caption beside it.
void ListItem::Draw(const DRAWITEMSTRUCT* item) {
  if (mvkDesktop* editor = mvkDesktop::Get()) editor->DrawLinkRow(item, *this);
}

void ProjectItem::Draw(const DRAWITEMSTRUCT* item) {
  if (mvkDesktop* editor = mvkDesktop::Get()) editor->DrawLevelRow(item, *this);
}

// A cell draws itself only while its level is the current one.
void InitItem::Draw(const DRAWITEMSTRUCT* item) {
  mvkDesktop* editor = mvkDesktop::Get();
  if (editor && editor->Current() == row && row && row->object) editor->DrawCellRow(item, *this);
}

void mvkDesktop::DrawLinkRow(const DRAWITEMSTRUCT* item, const ListItem& link) {
  const ProjectItem* below = LevelBefore(static_cast<int>(item->itemID));
  if (!below || GetRow(static_cast<int>(item->itemID)) != &link) return;
  const int id = link.resourceId;
  if (id == kRowNoPicture || id == 0) return;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &r, face);
  HBITMAP picture = LoadRowPicture(id);
  if (picture) {
    DrawTransparentBitmap(dc, picture, r.left, r.top, 0, 0, 0, 0, face, kFrameNone, kRowSilver);
    DeleteObject(picture);
    return;
  }
  const int cell = link.position;
  if (!below->object || cell < 0 || cell >= below->GetCount()) return;
  const SIZE box = GetRowPictureSize(kRowsLevelList);
  RowDrawTypeIcon(dc, r, box, RowLargeIconOf(CellKindOf(*below, cell)));
  RowDrawNameBesideIcon(dc, r, box, CellCaptionOf(*below, cell), GetSysColor(COLOR_WINDOWTEXT));
}

void mvkDesktop::DrawLevelRow(const DRAWITEMSTRUCT* item, const ProjectItem& level) {
  mvkPassport* obj = level.object;
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (!obj || !catalogue) return;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  HBRUSH brush = GetSysColorBrush(selected ? COLOR_BTNSHADOW : COLOR_BTNFACE);
  FillRect(dc, &r, brush);
  const int type = obj->GetType(false);
  int id = type == kRowListCode ? kRowListPicture : catalogue->GetPromptId(type, obj->GetSubtype());
  if (id < 0) id = kRowUnknownPicture;
  HBITMAP picture = id == kRowNoPicture ? nullptr : LoadRowPicture(id);
  const SIZE box = RowPictureSize(picture, GetRowPictureSize(kRowsLevelList));
  if (picture) {
    DrawTransparentBitmap(dc, picture, r.left, r.top, 0, 0, 0, 0, brush, selected ? kFrameSunken : kFrameNone, kRowSilver);
    DeleteObject(picture);
  }
  if (!picture || RowIsReferenceOfAKind(obj)) RowDrawTypeIcon(dc, r, box, RowLargeIconOf(type));
  if (!picture) {
    // The object's name (the kind's keyword while it has none) beside its icon.
    kvstring text = level.GetNameFieldText().IsEmpty() ? obj->GetName() : level.GetNameFieldText();
    if (text.IsEmpty()) text = catalogue->GetKeyword(type);
    RowDrawNameBesideIcon(dc, r, box, text, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
}

// The picture: a flag's option, the value's own kind in a list, else the position's.
int mvkDesktop::CellPictureOf(const InitItem& cell) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  mvkPassport* obj = cell.row ? cell.row->object : nullptr;
  if (!obj || !catalogue) return kRowUnknownPicture;
  mvkPassport* value = cell.GetValue();
  const bool list = obj->GetType(false) == kRowListCode;
  if (cell.kind == kRowFlagCode && value) {
    mvkPassport* flag = value->Dereference() ? value->Dereference() : value;
    const int id = flag->GetType(false) == kRowFlagCode ? catalogue->GetWordEntry(static_cast<mvkFLAG*>(flag)->GetValue()).promptId : -1;
    return id < 0 ? kRowUnknownPicture : id;
  }
  // An element of a list shows its own kind.
  if (cell.byObject && value) return GetPositionPicture(value->GetType(false), value->GetSubtype(), -1);
  return GetPositionPicture(obj->GetType(false), obj->GetSubtype(), list ? -1 : cell.position);
}

void mvkDesktop::DrawCellRow(const DRAWITEMSTRUCT* item, const InitItem& cellRow) {
  const ProjectItem* level = cellRow.row;
  const int cell = cellRow.position;
  if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_FOCUS && item->itemAction != ODA_SELECT) return;
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  SelectClipRgn(dc, clip);
  mvkPassport* value = cellRow.GetValue();
  const int kind = cellRow.kind;
  const int id = CellPictureOf(cellRow);
  const SIZE fallback = GetRowPictureSize(kRowsCellList);
  HBITMAP picture = id == kRowNoPicture ? nullptr : LoadRowPicture(id);
  // A cell without its picture is as wide as its caption needs: the icon and the caption stand in its middle.
  SIZE box = RowPictureSize(picture, fallback);
  if (!picture) box.cx = std::max(box.cx, r.right - r.left);
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // The cell under the pointer stands out (raised), the chosen one is pressed in (sunken).
  const short style = selected ? kFrameSunken : cell == hoverCell_ ? kFrameRaised : kFrameNone;
  HBRUSH brush = GetSysColorBrush(selected ? COLOR_BTNSHADOW : COLOR_BTNFACE);
  if (selected) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  } else {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  if (HBITMAP shown = picture ? picture : style != kFrameNone ? RowBlankPicture(dc, box) : nullptr) {
    DrawTransparentBitmap(dc, shown, r.left, r.top, 0, 0, 0, 0, brush, style, kRowSilver);
    DeleteObject(shown);
  }
  if (!picture || (cellRow.byObject && value && RowIsReferenceOfAKind(value))) {
    int icon = value ? RowLargeIconOf(value->GetType(false)) : -1;
    if (icon < 0) icon = RowLargeIconOf(kind);
    RowDrawTypeIcon(dc, r, box, icon);
    // The position's prompt in place of its picture, under the icon.
    if (!picture) RowDrawCaption(dc, r, box, CellCaptionOf(*level, cell), box.cy - 14);
  }
  const kvstring text = cellRow.GetText();
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TextOut(dc, r.left + 5, r.top + box.cy, text.c_str(), static_cast<int>(text.Length()));
  SelectObject(dc, oldFont);
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  if (style != kFrameNone) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top + box.cy, r.right, r.bottom);
    SelectObject(dc, oldBrush);
  }
  // A colour shows itself.
  if (value) {
    mvkPassport* shown = value->Dereference() ? value->Dereference() : value;
    if (shown->GetType(false) == kRowColorCode) {
      const std::uint32_t colour = static_cast<mvkColor*>(shown)->GetColorValue();
      HBRUSH swatch = CreateSolidBrush(static_cast<COLORREF>(colour));
      HGDIOBJ oldBrush = SelectObject(dc, swatch);
      Ellipse(dc, r.left + 6, r.top + 6, r.left + 51, r.top + 53);
      SelectObject(dc, oldBrush);
      DeleteObject(swatch);
    }
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

namespace velto::editor {

EditorTextExtent MeasureEditorText(const kvstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE extent{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.Length()), &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  return {static_cast<int>(extent.cx), static_cast<int>(extent.cy)};
}

}  // namespace velto::editor

int EditorValueStack::PushValues(mvkPassport* object, const std::vector<mvkPassport*>& values) {
  for (std::size_t i = values.size(); i-- > 0;) entries_.push_back(Entry{object, static_cast<int>(i), values[i], 0});
  return static_cast<int>(values.size());
}

void EditorValueStack::PushMarks(mvkPassport* object, int position, std::int16_t flags) {
  entries_.push_back(Entry{object, position, nullptr, flags});
}

EditorValueStack::Entry EditorValueStack::Pop() {
  if (entries_.empty()) return Entry{};
  Entry top = entries_.back();
  entries_.pop_back();
  return top;
}
