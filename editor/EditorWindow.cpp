// The object editor's window ("UNIBENCH"): the rows of the levels (302), the cells of the current level
// (312), the name (305), value (313) and units (307) fields and the command buttons. The editor's logic
// is editor/ObjectEditor.cpp; this file shows it and turns the user's actions into its operations.
#include "editor/ObjectEditor.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "editor/EditorText.h"
#include "kit/MagicBox.h"
#include "kit/StatusLine.h"
#include "kit/Toolbar.h"
#include "kit/TypeIcons.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "texted/UnitsPopup.h"
#include "texted/WindowSizeDialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLevelList = 302;
constexpr int kCellList = 312;
constexpr int kNameField = 305;
constexpr int kValueField = 313;
constexpr int kUnitsField = 307;
constexpr int kConfirm = 416;
constexpr int kCancel = 417;
constexpr int kView = 414;
constexpr int kCreate = 419;
constexpr int kCloseIfEmpty = 503;
constexpr int kChooseValue = 421;
constexpr int kBuild = 418;
constexpr int kUnitsButton = 308;
constexpr int kAssigned = 317;
constexpr int kRemark = 306;
constexpr int kObjectHelp = 415;
constexpr int kEditorHelp = 101;
constexpr const char* kEditorHelpTopic = "::/bench1_p0.htm";
// System commands: the client width, and the window's place, typed in the window-size dialog.
constexpr UINT kSizeCommand = 777;
constexpr UINT kPositionCommand = 888;
constexpr int kSizeText = 1635;
constexpr int kPositionText = 1634;
// The upper band of the cell list in which the pointer shows the hint of the position under it.
constexpr int kHintBand = 80;
constexpr int kDeleteElement = 204;
constexpr int kMoveLeft = 215;
constexpr int kMoveRight = 217;
constexpr int kInsertBefore = 218;
constexpr int kReplace = 219;
constexpr int kInsertAfter = 220;
// The list buttons and the insertion radios, shown on a list level only.
constexpr int kListControls[] = {kDeleteElement, kMoveLeft, kMoveRight, kInsertBefore, kReplace, kInsertAfter};
// The edit control's selection (from wParam up to lParam).
constexpr UINT kSelectText = 0x00B1;
// The cell list takes its selection back after the list itself has finished moving it.
constexpr UINT kReselectCell = WM_APP + 1;
// Broadcasts: the project was closed; a project is about to be loaded; a project was opened.
constexpr UINT kProjectClosed = 6026;
constexpr UINT kProjectLoading = 6045;
constexpr UINT kProjectOpened = 6025;
constexpr UINT kPickedObject = 6038;

// The edits' and lists' own procedures, which the editor's procedures hand on to.
WNDPROC g_editProc = nullptr;
WNDPROC g_listProc = nullptr;
// The units menu of the value field.
std::unique_ptr<UnitsPopup> g_unitsPopup;
// The window's size when first shown: no narrower, and never another height.
int g_firstWidth = 0;
int g_firstHeight = 0;
// The hint over the cell list, and the cell it is shown for (-1: none).
HWND g_hint = nullptr;
int g_hintCell = -1;
// The window holds the type icon lists its rows draw from.
bool g_holdsTypeIcons = false;

void HideHint() {
  if (g_hint && IsWindow(g_hint)) ShowWindow(g_hint, SW_HIDE);
  g_hintCell = -1;
}

// Shows the text in the hint window (made at the first need, owned by the owner) with its lower left
// corner at (x, y) of the screen, moved left so that it ends inside the screen; an empty text hides it.
// The text is measured in the variable-pitch font and drawn in the hint colours.
HWND g_hintText = nullptr;
void ShowHint(HWND owner, int x, int y, const kvstring& text) {
  if (text.IsEmpty()) {
    HideHint();
    return;
  }
  if (!g_hint || !IsWindow(g_hint)) {
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = DefWindowProc;
      wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
      wc.lpszClassName = "EditorCellHint";
      registered = RegisterClass(&wc) != 0;
    }
    g_hint = CreateWindowEx(WS_EX_TOOLWINDOW, "EditorCellHint", "", WS_POPUP | WS_BORDER, 5, 5, 5, 5, owner, nullptr,
                            nullptr, nullptr);
    g_hintText = g_hint ? CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, g_hint, nullptr, nullptr, nullptr)
                        : nullptr;
  }
  if (!g_hint) return;
  const velto::editor::EditorTextExtent extent = velto::editor::MeasureEditorText(text);
  const int width = extent.width + 2 * GetSystemMetrics(SM_CXBORDER) + 8;
  const int height = extent.height + 2 * GetSystemMetrics(SM_CYBORDER);
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  const int left = std::max(0, std::min(x, screen - width));
  SetWindowText(g_hint, text.c_str());
  if (g_hintText) {
    SetWindowText(g_hintText, text.c_str());
    MoveWindow(g_hintText, 4, 0, width - 2 * GetSystemMetrics(SM_CXBORDER) - 4, height - 2 * GetSystemMetrics(SM_CYBORDER), TRUE);
  }
  SetWindowPos(g_hint, nullptr, left, y - height, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Resource texts of the level prompt: 4 a new object, 5 an existing one.
constexpr int kNewPrompt = 4;
constexpr int kExistingPrompt = 5;

kvstring ItemText(HWND dialog, int id) {
  char buffer[4096] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return kvstring(buffer);
}

// Keys of the value (313) and name (305) fields: Tab, Enter and Esc are the editor's own (they do not
// reach the dialog's buttons or move the focus); on release Tab moves between the cells (Shift+Tab back,
// wrapping at both ends), Enter confirms, Esc cancels, Insert (without Shift or Ctrl) creates an object
// for the cell while that is allowed, and the units menu key opens the units menu.
LRESULT CALLBACK EditFieldProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool own = wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE;
  if ((message == WM_KEYDOWN || message == WM_CHAR) && own) return 0;
  mvkDesktop* editor = mvkDesktop::Get();
  HWND dialog = GetParent(edit);
  if (message == WM_KEYUP && editor && editor->GetWindow() == dialog) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool value = GetDlgCtrlID(edit) == kValueField;
    if (value && g_unitsPopup && g_unitsPopup->IsUnitsMenuKey(static_cast<int>(wParam), shift)) {
      POINT at{};
      GetCursorPos(&at);
      g_unitsPopup->ShowUnitsMenu(at.x, at.y);
      return 0;
    }
    switch (wParam) {
      case VK_TAB:
        if (value)
          editor->StepCell(shift ? -1 : 1);
        else
          SetFocus(GetDlgItem(dialog, kValueField));
        return 0;
      case VK_RETURN:
        editor->OnCommand(IDOK, 0);
        return 0;
      case VK_ESCAPE:
        editor->OnCommand(IDCANCEL, 0);
        return 0;
      case VK_INSERT:
        if (value && !shift && !control && IsWindowEnabled(GetDlgItem(dialog, kCreate))) {
          editor->OnCommand(kCreate, 0);
          return 0;
        }
        break;
      default:
        break;
    }
  }
  return CallWindowProc(g_editProc, edit, message, wParam, lParam);
}

// The row and cell lists: a right button press opens the context menu of the object of the row or cell
// under the pointer (not for the row of an object not yet in the project).
LRESULT CALLBACK ParameterListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  mvkDesktop* editor = mvkDesktop::Get();
  if (message == WM_RBUTTONDOWN && editor && editor->GetWindow() == GetParent(list)) {
    editor->OnRightButton(GetDlgCtrlID(list), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
  }
  // The pointer over the cells shows the hint of the position under it.
  if ((message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) && GetDlgCtrlID(list) == kCellList && editor &&
      editor->GetWindow() == GetParent(list)) {
    if (message == WM_MOUSEMOVE)
      editor->OnCellListHover(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    else
      editor->OnCellListHover(-1, -1);
  }
  if (message == WM_CLOSE || message == WM_DESTROY) HideHint();
  return CallWindowProc(g_listProc, list, message, wParam, lParam);
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  mvkDesktop* editor = mvkDesktop::Get();
  switch (message) {
    case kPickedObject:
      if (editor && editor->GetWindow() == dialog && IsWindowEnabled(dialog))
        editor->TakePickedObject(reinterpret_cast<mvkPassport*>(lParam));
      return TRUE;
    case WM_MEASUREITEM:
      if (wParam == kLevelList || wParam == kCellList) {
        mvkDesktop::MeasureRow(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return FALSE;
    case WM_DRAWITEM:
      if (editor && editor->GetWindow() == dialog && (wParam == kLevelList || wParam == kCellList)) {
        editor->DrawRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The rows' type icons are the window's while it lives.
      if (g_holdsTypeIcons) ReleaseTypeIcons();
      g_holdsTypeIcons = false;
      return FALSE;
    case WM_GETMINMAXINFO:
      if (g_firstWidth > 0) {
        // The height never changes; the width lies between the first one and the screen's.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const int screen = GetSystemMetrics(SM_CXSCREEN);
        info->ptMinTrackSize = POINT{g_firstWidth, g_firstHeight};
        info->ptMaxTrackSize = POINT{std::max(screen, g_firstWidth), g_firstHeight};
        info->ptMaxSize = info->ptMaxTrackSize;
        info->ptMaxPosition = POINT{0, 0};
      }
      return TRUE;
    case WM_SIZE:
      if (editor && editor->GetWindow() == dialog) editor->OnSize(LOWORD(lParam));
      return TRUE;
    case WM_INITDIALOG:
      if (editor) editor->SetWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      if (editor && editor->GetWindow() == dialog) editor->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if (!editor || editor->GetWindow() != dialog) return FALSE;
      if (wParam == kSizeCommand) {
        editor->SetSizeByDialog();
        return TRUE;
      }
      if (wParam == kPositionCommand) {
        editor->SetPositionByDialog();
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic(kEditorHelpTopic);
      return TRUE;
    case WM_CLOSE:
      if (editor && editor->GetWindow() == dialog) editor->OnClose();
      return TRUE;
    case kReselectCell:
      if (editor && editor->GetWindow() == dialog) editor->ShowCellValue();
      return TRUE;
    case kProjectOpened:
      if (editor && editor->GetWindow() == dialog) editor->OnProjectOpened();
      return TRUE;
    case kProjectClosed:
    case kProjectLoading:
      // Another document closing in the background leaves the edited project alone.
      if (message == kProjectClosed && manager::IsBackgroundClose()) return TRUE;
      if (editor && editor->GetWindow() == dialog) editor->Abandon();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void mvkDesktop::ShowLevelRows() {
  if (!window_) return;
  mvkObjectStruct* cat = GetObjectStruct();
  SendDlgItemMessage(window_, kLevelList, LB_RESETCONTENT, 0, 0);
  for (const auto& row : rows_) {
    // A link row between two levels has no text; a level's is its kind and name.
    kvstring text;
    if (row->kind == mvkDrawItem::kProjectItem) {
      const auto* level = static_cast<const ProjectItem*>(row.get());
      mvkPassport* obj = level->object;
      text = cat->GetKeyword(obj->GetType(false));
      const kvstring name = level->GetNameFieldText().IsEmpty() ? obj->GetName() : level->GetNameFieldText();
      if (!name.IsEmpty()) text += kvstring(" ") + name;
    }
    const LRESULT at = SendDlgItemMessage(window_, kLevelList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendDlgItemMessage(window_, kLevelList, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row.get()));
  }
  SendDlgItemMessage(window_, kLevelList, LB_SETCURSEL, static_cast<WPARAM>(rows_.size()) - 1, 0);
  FitCellList();
}

// The rows and cells take the width their texts need; the cell list stays a whole number of cells wide.
void mvkDesktop::FitCellList() {
  const int before = cellWidth_;
  FitRowWidths();
  if (cellWidth_ == before || g_firstWidth == 0) return;
  RECT client{};
  GetClientRect(window_, &client);
  OnSize(static_cast<int>(client.right));
}

void mvkDesktop::ShowLevel() {
  if (!window_ || guard_) return;
  guard_ = true;
  mvkObjectStruct* cat = GetObjectStruct();
  ShowLevelRows();
  ProjectItem* level = Current();
  SetDlgItemText(window_, kNameField, level ? level->GetNameFieldText().c_str() : "");
  EnableWindow(GetDlgItem(window_, kConfirm), level != nullptr);
  EnableWindow(GetDlgItem(window_, kCancel), level != nullptr);
  const bool list = IsListLevel();
  for (int id : kListControls) ShowWindow(GetDlgItem(window_, id), list ? SW_SHOW : SW_HIDE);
  CheckRadioButton(window_, kInsertBefore, kInsertAfter, kInsertBefore + GetInsertMode());
  ShowWindow(GetDlgItem(window_, kBuild), IsBuilderLevel() ? SW_SHOW : SW_HIDE);
  if (level) {
    kvstring keyword = cat->GetKeyword(level->object->GetType(false));
    kvstring prompt;
    LoadResString(prompt, level->isNew ? kNewPrompt : kExistingPrompt, &keyword);
    if (StatusLine* status = GetStatusLineObject()) status->SetText(prompt, true);
  }
  guard_ = false;
  ShowCells();
}

void mvkDesktop::ShowCells() {
  if (!window_ || guard_) return;
  guard_ = true;
  DropCellRows();
  ProjectItem* level = Current();
  for (int i = 0; level && i < GetCellCount(); ++i) {
    cells_.push_back(std::make_unique<InitItem>(level, i));
    const kvstring text = GetCellCaption(i) + "\n" + GetCellText(i);
    const LRESULT at = SendDlgItemMessage(window_, kCellList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendDlgItemMessage(window_, kCellList, LB_SETITEMDATA, static_cast<WPARAM>(at),
                       reinterpret_cast<LPARAM>(cells_.back().get()));
  }
  FitCellList();
  guard_ = false;
}

void mvkDesktop::DropCellRows() {
  if (window_) SendDlgItemMessage(window_, kCellList, LB_RESETCONTENT, 0, 0);
  cells_.clear();
}

void mvkDesktop::ShowCellValue() {
  ProjectItem* level = Current();
  if (!window_ || guard_ || !level) return;
  guard_ = true;
  const int cell = level->currentCell;
  // The cell's row shows its present value.
  if (cell >= 0 && cell < GetCellCount()) {
    const kvstring row = GetCellCaption(cell) + "\n" + GetCellText(cell);
    SendDlgItemMessage(window_, kCellList, LB_DELETESTRING, static_cast<WPARAM>(cell), 0);
    SendDlgItemMessage(window_, kCellList, LB_INSERTSTRING, static_cast<WPARAM>(cell),
                       reinterpret_cast<LPARAM>(row.c_str()));
    if (InitItem* cellRow = GetCellRow(cell))
      SendDlgItemMessage(window_, kCellList, LB_SETITEMDATA, static_cast<WPARAM>(cell), reinterpret_cast<LPARAM>(cellRow));
  }
  SendDlgItemMessage(window_, kCellList, LB_SETCURSEL, static_cast<WPARAM>(cell), 0);
  const bool retyped = !retyped_.IsEmpty();
  SetDlgItemText(window_, kValueField, retyped ? retyped_.c_str() : GetCellText(cell).c_str());
  retyped_ = kvstring();
  SetDlgItemText(window_, kUnitsField, GetCellUnitsText(cell).c_str());
  EnableWindow(GetDlgItem(window_, kView), CanView(cell));
  UpdateAssignButton();
  EnableWindow(GetDlgItem(window_, kRemark), !level->object->IsIndirect());
  EnableWindow(GetDlgItem(window_, kChooseValue), CanChooseValue());
  // A builder's command runs only from values it verifies with.
  if (IsBuilderLevel()) EnableWindow(GetDlgItem(window_, kBuild), BuilderVerifies());
  const int kind = GetCellKind(cell);
  EnableWindow(GetDlgItem(window_, kCreate), kind > 0 && !(level->definition && cell == 0));
  const bool units = !GetCellUnitsText(cell).IsEmpty();
  EnableWindow(GetDlgItem(window_, kUnitsButton), units);
  if (g_unitsPopup) {
    try {
      g_unitsPopup->SetUnits(units ? GetObjectStruct()->GetUnits(GetCellUnitsText(cell)) : saUnits());
    } catch (...) {
      g_unitsPopup->SetUnits(saUnits());
    }
  }
  SetFocus(GetDlgItem(window_, kValueField));
  // A refused text shown again keeps the place the reader stopped at selected.
  if (retyped && errorColumn_ > 1)
    SendDlgItemMessage(window_, kValueField, kSelectText, static_cast<WPARAM>(errorColumn_ - 2), errorColumn_ - 1);
  guard_ = false;
}

void mvkDesktop::ReportAtCell() {
  if (!window_) return;
  // The message stands on the status line (the desk's flush); the value field keeps the text for a
  // correction and the focus, with the character the text reader stopped at selected.
  SetFocus(GetDlgItem(window_, kValueField));
  if (errorColumn_ > 1)
    SendDlgItemMessage(window_, kValueField, kSelectText, static_cast<WPARAM>(errorColumn_ - 2), errorColumn_ - 1);
}

void mvkDesktop::OnCommand(int id, int code) {
  if (guard_) return;
  ProjectItem* level = Current();
  switch (id) {
    case kConfirm:
    case IDOK:
      if (level) {
        SetNameText(ItemText(window_, kNameField));
        if ((GetCellCount() > 0 || level->isReference) && !ApplyCellText(level->currentCell, ItemText(window_, kValueField)))
          return;
      }
      Confirm();
      return;
    case kCancel:
    case IDCANCEL:
      if (StatusLine* status = GetStatusLineObject()) status->SetText(kvstring(), true);
      Cancel();
      return;
    case kCloseIfEmpty:
      CloseIfEmpty();
      return;
    case kNameField:
      if (code == EN_CHANGE && level) {
        SetNameText(ItemText(window_, kNameField));
        ShowLevelRows();
      }
      return;
    case kCellList: {
      if (code != LBN_SELCHANGE || !level) return;
      const int chosen = static_cast<int>(SendDlgItemMessage(window_, kCellList, LB_GETCURSEL, 0, 0));
      if (chosen < 0 || chosen == level->currentCell) return;
      // Leaving a cell reads what was typed into it; a text that does not read keeps the cell.
      if (!ApplyCellText(level->currentCell, ItemText(window_, kValueField))) {
        // The cell stays, with the text typed for a correction.
        const kvstring typed = ItemText(window_, kValueField);
        guard_ = true;
        SendDlgItemMessage(window_, kCellList, LB_SETCURSEL, static_cast<WPARAM>(level->currentCell), 0);
        guard_ = false;
        PostMessage(window_, kReselectCell, 0, 0);
        retyped_ = typed;
        ReportAtCell();
        return;
      }
      ShowCellValue();
      SelectCell(chosen);
      return;
    }
    case kView:
      if (level && GetCellCount() > 0 && ApplyCellText(level->currentCell, ItemText(window_, kValueField))) ViewObject();
      return;
    case kDeleteElement:
    case kMoveLeft:
    case kMoveRight:
      // What was typed into the element goes in first.
      if (level && ApplyCellText(level->currentCell, ItemText(window_, kValueField))) MoveListElement(id);
      return;
    case kInsertBefore:
    case kReplace:
    case kInsertAfter:
      if (code == BN_CLICKED) SetInsertMode(id - kInsertBefore);
      return;
    case kChooseValue:
      if (level) ShowValueChoices();
      return;
    case kAssigned:
      if (code == BN_CLICKED && level) {
        if (!ToggleAssigned(IsDlgButtonChecked(window_, kAssigned) == BST_CHECKED))
          CheckDlgButton(window_, kAssigned, BST_UNCHECKED);
        // The value typed stays with its cell, which is chosen again.
        if (GetCellCount() > 0) {
          const kvstring typed = ItemText(window_, kValueField);
          if (!ApplyCellText(level->currentCell, typed)) retyped_ = typed;
          ShowCellValue();
        }
      }
      return;
    case kRemark:
      if (level) EditRemark();
      return;
    case kObjectHelp:
      ShowParameterHelpFor();
      return;
    case kEditorHelp:
      if (kvShell) kvShell->ShowHelpTopic(kEditorHelpTopic);
      return;
    case kBuild:
      if (level && ApplyCellText(level->currentCell, ItemText(window_, kValueField))) {
        SetNameText(ItemText(window_, kNameField));
        RunBuildCommand();
      }
      return;
    case kUnitsButton:
      if (level && g_unitsPopup) {
        POINT at{};
        GetCursorPos(&at);
        SetFocus(GetDlgItem(window_, kValueField));
        g_unitsPopup->ShowUnitsMenu(at.x, at.y);
      }
      return;
    case kCreate:
      if (level) {
        const int kind = GetCellKind(level->currentCell);
        if (kind > 0) mvkMagicBox::Get()->CreateObject(kind, 0);
      }
      return;
    default:
      return;
  }
}

void mvkDesktop::StepCell(int step) {
  ProjectItem* level = Current();
  const int count = GetCellCount();
  if (!level || count < 2) return;
  // The value typed goes in first; a text that does not read keeps the cell.
  const kvstring typed = ItemText(window_, kValueField);
  if (!ApplyCellText(level->currentCell, typed)) {
    retyped_ = typed;
    ShowCellValue();
    return;
  }
  ShowCellValue();
  SelectCell((level->currentCell + step + count) % count);
}

void mvkDesktop::OnRightButton(int list, int x, int y) {
  ProjectItem* level = Current();
  if (!level) return;
  HWND box = GetDlgItem(window_, list);
  const LRESULT hit = SendMessage(box, LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
  const int index = static_cast<int>(LOWORD(hit));
  if (HIWORD(hit) != 0 || index < 0) return;
  mvkPassport* obj = nullptr;
  if (list == kCellList) {
    if (index < GetCellCount()) obj = level->values[static_cast<std::size_t>(index)];
  } else if (index < GetLevelRowCount() && GetLevelRow(index) >= 0) {
    // A level's object, unless it is not in the project yet (a link row has none).
    ProjectItem* row = GetLevel(GetLevelRow(index));
    if (!row->isNew) obj = row->object;
  }
  if (obj && mvkPassport::IsLiveObject(obj)) ShowObjectMenu(obj);
}

void mvkDesktop::ShowValueChoices() {
  ProjectItem* level = Current();
  if (!level || !CanChooseValue()) return;
  const std::vector<mvkPassport*> choices = GetValueChoices(level->currentCell);
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    kvstring text;
    mvkPassport* v = choices[i];
    if (v->GetNameIndex() >= 0 && !v->IsIndirect())
      v->GetFullName(text);
    else
      text = ValueText(v);
    AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), text.c_str());
  }
  // Under the cell.
  RECT r{};
  GetWindowRect(GetDlgItem(window_, kCellList), &r);
  const LRESULT top = SendDlgItemMessage(window_, kCellList, LB_GETTOPINDEX, 0, 0);
  const int x = static_cast<int>(r.left) + CellWidth() * static_cast<int>(level->currentCell - top);
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD, x, static_cast<int>(r.bottom), 0,
                                    window_, nullptr);
  DestroyMenu(menu);
  if (chosen > 0 && static_cast<std::size_t>(chosen) <= choices.size()) ChooseValue(choices[static_cast<std::size_t>(chosen) - 1]);
}

void mvkDesktop::OnSize(int width) {
  if (!window_ || g_firstWidth == 0) return;
  HWND cells = GetDlgItem(window_, kCellList);
  RECT r{};
  GetWindowRect(cells, &r);
  POINT at{r.left, r.top};
  ScreenToClient(window_, &at);
  // The cell list takes as many whole cells as fit beside its left margin (a cell wider than all the
  // room: the room).
  const int cell = CellWidth();
  const int room = std::max(width - 2 * static_cast<int>(at.x), 1);
  const int shown = room >= cell ? room / cell * cell : room;
  SetWindowPos(cells, nullptr, 0, 0, shown, static_cast<int>(r.bottom - r.top),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void mvkDesktop::UpdateAssignButton() {
  if (!window_) return;
  ProjectItem* level = Current();
  const bool can = CanAssign();
  EnableWindow(GetDlgItem(window_, kAssigned), can);
  CheckDlgButton(window_, kAssigned, can && level && level->assigned ? BST_CHECKED : BST_UNCHECKED);
}

void mvkDesktop::OnCellListHover(int x, int y) {
  if (!window_) return;
  ProjectItem* level = Current();
  HWND cells = GetDlgItem(window_, kCellList);
  RECT r{};
  GetClientRect(cells, &r);
  const bool inside = level && x >= 0 && y >= 0 && x < r.right && y < r.bottom;
  const LRESULT hit = inside ? SendMessage(cells, LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y)) : static_cast<LRESULT>(MAKELONG(0, 1));
  const int cell = HIWORD(hit) != 0 || static_cast<int>(LOWORD(hit)) >= GetCellCount() ? -1 : static_cast<int>(LOWORD(hit));
  if (cell != hoverCell_) {
    // The cell under the pointer is drawn raised: the one left and the one entered are drawn again.
    hoverCell_ = cell;
    InvalidateRect(cells, nullptr, FALSE);
  }
  if (!inside || y > kHintBand) {
    HideHint();
    return;
  }
  if (cell == g_hintCell) return;
  if (cell < 0 || cell >= GetCellCount()) {
    HideHint();
    return;
  }
  g_hintCell = cell;
  // At the list's left edge, above it.
  RECT list{};
  GetWindowRect(cells, &list);
  ShowHint(window_, static_cast<int>(list.left), static_cast<int>(list.top), GetCellCaption(cell));
}

HWND mvkDesktop::GetHintWindow() const {
  return g_hint && IsWindow(g_hint) && IsWindowVisible(g_hint) ? g_hint : nullptr;
}

void mvkDesktop::SetSizeByDialog() {
  if (!window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  WindowSizeRecord record;
  record.aspectWidth = 0;
  record.aspectHeight = 0;
  record.first = static_cast<int>(client.right);
  record.second = static_cast<int>(client.bottom);
  if (!ChooseWindowSize(window_, &record)) return;
  // Only the width takes effect: the window keeps its height (and its bounds, WM_GETMINMAXINFO).
  RECT outer{};
  GetWindowRect(window_, &outer);
  const int frame = static_cast<int>((outer.right - outer.left) - client.right);
  int width = std::max(record.first + frame, g_firstWidth);
  width = std::min(width, std::max(GetSystemMetrics(SM_CXSCREEN), g_firstWidth));
  SetWindowPos(window_, nullptr, 0, 0, width, static_cast<int>(outer.bottom - outer.top), SWP_NOMOVE | SWP_NOZORDER);
}

void mvkDesktop::SetPositionByDialog() {
  if (!window_) return;
  // The place is given in the frame's client area.
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  RECT r{};
  GetWindowRect(window_, &r);
  POINT corner{r.left, r.top};
  if (frame) ScreenToClient(frame, &corner);
  WindowSizeRecord record;
  record.aspectWidth = 0;
  record.aspectHeight = 0;
  record.first = static_cast<int>(corner.x);
  record.second = static_cast<int>(corner.y);
  if (!ChooseWindowSize(window_, &record)) return;
  POINT at{record.first, record.second};
  if (frame) ClientToScreen(frame, &at);
  SetWindowPos(window_, nullptr, static_cast<int>(at.x), static_cast<int>(at.y), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool mvkDesktop::OnClose() {
  if (Current()) {
    Fail(5400, 2);
    return false;
  }
  CloseIfEmpty();
  return true;
}

namespace velto::editor {

void CreateEditorWindow() {
  mvkDesktop* editor = mvkDesktop::Get();
  if (!editor || editor->GetWindow() || !kvShell || !kvShell->GetFrame()) return;
  HWND dialog = CreateDialogParam(kvShell->GetResources(), "UNIBENCH", kvShell->GetFrame(), EditorProc, 0);
  if (!dialog) return;
  if (!g_holdsTypeIcons) AcquireLargeTypeIcons();
  g_holdsTypeIcons = true;
  editor->SetWindow(dialog);
  kvShell->AddOwnWindow(dialog, "UNIBENCH");
  // The fields' keys and the lists' right button are the editor's.
  for (int id : {kValueField, kNameField})
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(GetDlgItem(dialog, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditFieldProc)));
  for (int id : {kLevelList, kCellList})
    g_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(GetDlgItem(dialog, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParameterListProc)));
  g_unitsPopup = std::make_unique<UnitsPopup>(GetDlgItem(dialog, kValueField), nullptr);
  g_hintCell = -1;
  for (int id : kListControls) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, kBuild), SW_HIDE);
  EnableWindow(GetDlgItem(dialog, kAssigned), FALSE);
  CheckDlgButton(dialog, kAssigned, BST_UNCHECKED);
  // The window menu sizes and places the window exactly; the window is never maximised.
  if (HMENU system = GetSystemMenu(dialog, FALSE)) {
    DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
    kvstring size, position;
    LoadResString(size, kSizeText);
    LoadResString(position, kPositionText);
    InsertMenu(system, 0, MF_BYPOSITION | MF_STRING, kSizeCommand, size.c_str());
    InsertMenu(system, 1, MF_BYPOSITION | MF_STRING, kPositionCommand, position.c_str());
    InsertMenu(system, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
  CheckRadioButton(dialog, kInsertBefore, kInsertAfter, kInsertAfter);
  // Presses on the controls reach the window.
  ClearNoParentNotify(dialog);
  RECT first{};
  GetWindowRect(dialog, &first);
  g_firstWidth = static_cast<int>(first.right - first.left);
  g_firstHeight = static_cast<int>(first.bottom - first.top);
  // The editor stands at the frame's lower left.
  RECT frame{}, own{};
  GetWindowRect(kvShell->GetFrame(), &frame);
  GetWindowRect(dialog, &own);
  SetWindowPos(dialog, nullptr, frame.left + 8, frame.bottom - (own.bottom - own.top) - 8, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  if (IsWindowVisible(kvShell->GetFrame())) ShowWindow(dialog, SW_SHOW);
}

}  // namespace velto::editor
