// The dialog "BENCHCONTENTS": the rows of a view's group display attributes. The tree offers the
// view's objects (groups and what may stand for one); the list holds the rows with their level,
// transparency and intensity, which a click on a number opens for typing in place.
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/ObjectTrees.h"
#include "kit/TypeIcons.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "ui/BenchWindow.h"
#include "ui/GroupAttributes.h"

#include <cstdio>
#include <string>

namespace velto::ui {

namespace {

constexpr int kGroupTree = 100, kGroupList = 101, kAddAll = 200, kRemoveRows = 201, kAddObject = 202,
              kRefinedTransparency = 203, kRowUp = 204, kRowDown = 205, kStore = 300, kDiscard = 301, kApplyNow = 302,
              kCellEdit = 104;
constexpr int kGroupKind = 127, kBodyType = 112;
constexpr int kAllObjectsString = 169, kAllObjectsIcon = 4;
constexpr int kColumnStrings[4] = {213, 210, 211, 212};
// The data word of the all-objects row (object rows carry their object).
constexpr LPARAM kAllRow = -1;

struct GroupDialog {
  BenchWindow* view = nullptr;
  int editRow = -1, editColumn = -1;
};
GroupDialog g_groups;

kvstring Text(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

HWND List(HWND dialog) { return GetDlgItem(dialog, kGroupList); }
int RowCount(HWND dialog) { return static_cast<int>(SendMessage(List(dialog), LVM_GETITEMCOUNT, 0, 0)); }

LPARAM RowData(HWND dialog, int row) {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessage(List(dialog), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

kvstring CellText(HWND dialog, int row, int column) {
  char buffer[256] = {};
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  SendMessage(List(dialog), LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return kvstring(buffer);
}

void SetCell(HWND dialog, int row, int column, const char* text) {
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessage(List(dialog), LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int FindRow(HWND dialog, LPARAM data) {
  for (int r = 0; r < RowCount(dialog); ++r)
    if (RowData(dialog, r) == data) return r;
  return -1;
}

void SelectOnly(HWND dialog, int row) {
  LVITEM state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  SendMessage(List(dialog), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  if (row < 0) return;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(List(dialog), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessage(List(dialog), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), 0);
}

// A row for the object (kAllRow: the all-objects row) at the position (-1: at the end); nothing for an
// object already listed.
void AddRow(HWND dialog, LPARAM data, int level, int transparency, int intensity, int position) {
  if (FindRow(dialog, data) >= 0) return;
  kvstring name;
  int icon = kAllObjectsIcon;
  if (data == kAllRow) {
    name = Text(kAllObjectsString);
    icon = TypeIconIndex(kAllObjectsIcon);
  } else {
    auto* object = reinterpret_cast<mvkPassport*>(data);
    object->GetFullName(name, '.');
    icon = GetObjectIconIndex(object);
  }
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  item.iItem = position < 0 || position > RowCount(dialog) ? RowCount(dialog) : position;
  item.pszText = const_cast<char*>(name.c_str());
  item.iImage = icon;
  item.lParam = data;
  const int row = static_cast<int>(SendMessage(List(dialog), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return;
  const int values[3] = {level, transparency, intensity};
  for (int c = 0; c < 3; ++c) SetCell(dialog, row, c + 1, std::to_string(values[c]).c_str());
  SelectOnly(dialog, row);
}

void AddObjectRow(HWND dialog, mvkPassport* object) { AddRow(dialog, reinterpret_cast<LPARAM>(object), 0, 0, 100, -1); }

bool MayStandForGroup(mvkPassport* object) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  return object && catalogue && catalogue->IsCompatible(kGroupKind, object->GetType(false), object);
}

// "Добавить ->" and a double click in the tree: the root item adds the all-objects row; an assembly
// adds its groups and bodies; another object itself when it may stand where a group is expected, else
// its named explicit children that may.
void AddTreeSelection(HWND dialog) {
  HWND tree = GetDlgItem(dialog, kGroupTree);
  auto selected = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!selected) return;
  if (selected == reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))) {
    AddRow(dialog, kAllRow, 0, 0, 100, -1);
    return;
  }
  TVITEM item{};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = selected;
  SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
  auto* object = reinterpret_cast<mvkPassport*>(item.lParam);
  if (!object) return;
  if (dynamic_cast<assembly*>(object)) {
    for (mvkPassport* c : velto::model::detail::Items(object->GetChildren())) {
      const int t = c->GetType(false);
      if (t == kGroupKind || t == kBodyType) AddObjectRow(dialog, c);
    }
    return;
  }
  if (MayStandForGroup(object)) {
    AddObjectRow(dialog, object);
    return;
  }
  for (mvkPassport* c : velto::model::detail::Items(object->GetChildren()))
    if (!c->GetName().IsEmpty() && !c->IsFlag3() && MayStandForGroup(c)) AddObjectRow(dialog, c);
}

void MoveSelectedRow(HWND dialog, int step) {
  const int row = static_cast<int>(SendMessage(List(dialog), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  const int target = row + step;
  if (row < 0 || target < 0 || target >= RowCount(dialog)) return;
  const LPARAM data = RowData(dialog, row);
  const kvstring level = CellText(dialog, row, 1), transparency = CellText(dialog, row, 2),
                 intensity = CellText(dialog, row, 3);
  SendMessage(List(dialog), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
  AddRow(dialog, data, GroupAttributeSet::ReadLevel(level), GroupAttributeSet::ReadPercent(transparency),
         GroupAttributeSet::ReadPercent(intensity), target);
}

void DeleteSelectedRows(HWND dialog) {
  for (int r = RowCount(dialog) - 1; r >= 0; --r) {
    const UINT state = static_cast<UINT>(SendMessage(List(dialog), LVM_GETITEMSTATE, static_cast<WPARAM>(r), LVIS_SELECTED));
    if (state & LVIS_SELECTED) SendMessage(List(dialog), LVM_DELETEITEM, static_cast<WPARAM>(r), 0);
  }
}

// ---- typing in place

void EndCellEdit(HWND dialog, bool keep) {
  HWND edit = GetDlgItem(dialog, kCellEdit);
  if (g_groups.editRow >= 0 && keep && edit) {
    char buffer[64] = {};
    GetWindowText(edit, buffer, sizeof buffer);
    const kvstring typed(buffer);
    const int value = g_groups.editColumn == 1 ? GroupAttributeSet::ReadLevel(typed) : GroupAttributeSet::ReadPercent(typed);
    SetCell(dialog, g_groups.editRow, g_groups.editColumn, std::to_string(value).c_str());
  }
  g_groups.editRow = g_groups.editColumn = -1;
  if (edit) ShowWindow(edit, SW_HIDE);
}

void BeginCellEdit(HWND dialog, int row, int column) {
  EndCellEdit(dialog, true);
  HWND edit = GetDlgItem(dialog, kCellEdit);
  if (!edit || row < 0 || column < 1 || column > 3) return;
  RECT cell{};
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  if (!SendMessage(List(dialog), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell))) return;
  POINT corner{cell.left, cell.top};
  ClientToScreen(List(dialog), &corner);
  ScreenToClient(dialog, &corner);
  MoveWindow(edit, corner.x, corner.y, cell.right - cell.left, cell.bottom - cell.top, TRUE);
  SetWindowText(edit, CellText(dialog, row, column).c_str());
  g_groups.editRow = row;
  g_groups.editColumn = column;
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
}

// ---- storing

void StoreRows(HWND dialog) {
  EndCellEdit(dialog, true);
  GroupAttributeSet& set = g_groups.view->GetGroupAttributes();
  set.noAllRow = true;
  set.rows.clear();
  for (int r = 0; r < RowCount(dialog); ++r) {
    const std::uint16_t level = GroupAttributeSet::ReadLevel(CellText(dialog, r, 1));
    const std::int16_t transparency = GroupAttributeSet::ReadPercent(CellText(dialog, r, 2));
    const std::int16_t intensity = GroupAttributeSet::ReadPercent(CellText(dialog, r, 3));
    const LPARAM data = RowData(dialog, r);
    if (data == kAllRow) {
      set.noAllRow = false;
      set.allLevel = level;
      set.allTransparency = transparency;
      set.allIntensity = intensity;
      set.allPosition = static_cast<std::int16_t>(r);
      continue;
    }
    auto row = std::make_unique<GroupAttribute>();
    row->object = reinterpret_cast<mvkPassport*>(data);
    row->level = level;
    row->transparency = transparency;
    row->intensity = intensity;
    row->order = static_cast<std::int16_t>(r);
    set.rows.push_back(std::move(row));
  }
  g_groups.view->GetDisplay().GetCanvas().SetDepthSort(IsDlgButtonChecked(dialog, kRefinedTransparency) == BST_CHECKED);
}

void InitDialog(HWND dialog) {
  GroupAttributeSet& set = g_groups.view->GetGroupAttributes();
  CheckDlgButton(dialog, kRefinedTransparency,
                 g_groups.view->GetDisplay().GetCanvas().GetDepthSort() ? BST_CHECKED : BST_UNCHECKED);
  HIMAGELIST icons = AcquireTypeIcons();
  HWND tree = GetDlgItem(dialog, kGroupTree);
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));
  SendMessage(List(dialog), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
  SendMessage(List(dialog), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  if (manager* m = g_groups.view->GetManager(); m && m->GetProject() && m->GetProject()->GetRoot())
    TreeView::FillObjectTree(tree, m->GetProject()->GetRoot(), kGroupKind);
  RECT client{};
  GetClientRect(List(dialog), &client);
  for (int c = 0; c < 4; ++c) {
    const kvstring header = Text(kColumnStrings[c]);
    LVCOLUMN column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = (client.right - client.left) / 4;
    column.pszText = const_cast<char*>(header.c_str());
    column.iSubItem = c;
    SendMessage(List(dialog), LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
  }
  for (const auto& row : set.rows)
    AddRow(dialog, reinterpret_cast<LPARAM>(row->object), row->level, row->transparency, row->intensity, -1);
  if (!set.noAllRow) AddRow(dialog, kAllRow, set.allLevel, set.allTransparency, set.allIntensity, set.allPosition);
  SelectOnly(dialog, -1);
  if (HWND edit = GetDlgItem(dialog, kCellEdit)) ShowWindow(edit, SW_HIDE);
}

INT_PTR CALLBACK GroupAttributeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_groups = {};
      g_groups.view = reinterpret_cast<BenchWindow*>(lParam);
      InitDialog(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->idFrom == static_cast<UINT_PTR>(kGroupList) && hdr->code == NM_CLICK) {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        BeginCellEdit(dialog, click->iItem, click->iSubItem);
        return TRUE;
      }
      if (hdr->idFrom != static_cast<UINT_PTR>(kGroupTree)) return FALSE;
      HWND tree = GetDlgItem(dialog, kGroupTree);
      if (hdr->code == TVN_ITEMEXPANDING) {
        TreeView::ExpandObject(tree, reinterpret_cast<const NMTREEVIEW*>(lParam), kGroupKind);
        return TRUE;
      }
      if (hdr->code == NM_DBLCLK) {
        AddTreeSelection(dialog);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAddAll: {
          HWND tree = GetDlgItem(dialog, kGroupTree);
          const LRESULT root = SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
          SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, root);
          AddRow(dialog, kAllRow, 0, 0, 100, -1);
          return TRUE;
        }
        case kAddObject:
          AddTreeSelection(dialog);
          return TRUE;
        case kRemoveRows:
          EndCellEdit(dialog, false);
          DeleteSelectedRows(dialog);
          return TRUE;
        case kRowUp:
        case kRowDown:
          EndCellEdit(dialog, true);
          MoveSelectedRow(dialog, LOWORD(wParam) == kRowUp ? -1 : 1);
          return TRUE;
        case kApplyNow:
          StoreRows(dialog);
          g_groups.view->SetGroupAttributesInEffect(true);
          return TRUE;
        case IDOK:
          // Enter while typing in place ends the typing only.
          if (g_groups.editRow >= 0) {
            EndCellEdit(dialog, true);
            return TRUE;
          }
          [[fallthrough]];
        case kStore:
          StoreRows(dialog);
          EndDialog(dialog, IDOK);
          return TRUE;
        case kDiscard:
        case IDCANCEL:
          if (g_groups.editRow >= 0 && LOWORD(wParam) == IDCANCEL) {
            EndCellEdit(dialog, false);
            return TRUE;
          }
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      ReleaseTypeIcons();
      g_groups = {};
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunGroupAttributeDialog(BenchWindow& view) {
  if (!kvShell || !view.GetManager() || !view.GetManager()->GetProject()) return false;
  return kvShell->RunModalDialogParam("BENCHCONTENTS", GroupAttributeProc, reinterpret_cast<LPARAM>(&view), false);
}

}  // namespace velto::ui
