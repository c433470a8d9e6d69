// The object editor's window ("UNIBENCH"): the rows of the levels (302), the cells of the current level
// (312), the name (305), value (313) and units (307) fields and the command buttons. The editor's logic
// is editor/ObjectEditor.cpp; this file shows it and turns the user's actions into its operations.
#include "editor/ObjectEditor.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/MagicBox.h"
#include "kit/StatusLine.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"

#include <string>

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
// The edit control's selection (from wParam up to lParam).
constexpr UINT kSelectText = 0x00B1;
// The cell list takes its selection back after the list itself has finished moving it.
constexpr UINT kReselectCell = WM_APP + 1;
// Broadcasts: the project was closed; a project is about to be loaded.
constexpr UINT kProjectClosed = 6026;
constexpr UINT kProjectLoading = 6045;

// Resource texts of the level prompt: 4 a new object, 5 an existing one.
constexpr int kNewPrompt = 4;
constexpr int kExistingPrompt = 5;

kvstring ItemText(HWND dialog, int id) {
  char buffer[4096] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return kvstring(buffer);
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  mvkDesktop* editor = mvkDesktop::Get();
  switch (message) {
    case WM_INITDIALOG:
      if (editor) editor->SetWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      if (editor && editor->GetWindow() == dialog) editor->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      if (editor && editor->GetWindow() == dialog) editor->OnClose();
      return TRUE;
    case kReselectCell:
      if (editor && editor->GetWindow() == dialog) editor->ShowCellValue();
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
  for (const auto& level : levels_) {
    mvkPassport* obj = level->object;
    kvstring row = cat->GetKeyword(obj->GetType(false));
    const kvstring name = level->nameText.IsEmpty() ? obj->GetName() : level->nameText;
    if (!name.IsEmpty()) row += kvstring(" ") + name;
    SendDlgItemMessage(window_, kLevelList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  }
  SendDlgItemMessage(window_, kLevelList, LB_SETCURSEL, static_cast<WPARAM>(levels_.size()) - 1, 0);
}

void mvkDesktop::ShowLevel() {
  if (!window_ || guard_) return;
  guard_ = true;
  mvkObjectStruct* cat = GetObjectStruct();
  ShowLevelRows();
  EditorLevel* level = Current();
  SetDlgItemText(window_, kNameField, level ? level->nameText.c_str() : "");
  EnableWindow(GetDlgItem(window_, kConfirm), level != nullptr);
  EnableWindow(GetDlgItem(window_, kCancel), level != nullptr);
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
  SendDlgItemMessage(window_, kCellList, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < GetCellCount(); ++i) {
    const kvstring text = GetCellCaption(i) + "\n" + GetCellText(i);
    SendDlgItemMessage(window_, kCellList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  guard_ = false;
}

void mvkDesktop::ShowCellValue() {
  EditorLevel* level = Current();
  if (!window_ || guard_ || !level) return;
  guard_ = true;
  const int cell = level->currentCell;
  // The cell's row shows its present value.
  if (cell >= 0 && cell < GetCellCount()) {
    const kvstring row = GetCellCaption(cell) + "\n" + GetCellText(cell);
    SendDlgItemMessage(window_, kCellList, LB_DELETESTRING, static_cast<WPARAM>(cell), 0);
    SendDlgItemMessage(window_, kCellList, LB_INSERTSTRING, static_cast<WPARAM>(cell),
                       reinterpret_cast<LPARAM>(row.c_str()));
  }
  SendDlgItemMessage(window_, kCellList, LB_SETCURSEL, static_cast<WPARAM>(cell), 0);
  const bool retyped = !retyped_.IsEmpty();
  SetDlgItemText(window_, kValueField, retyped ? retyped_.c_str() : GetCellText(cell).c_str());
  retyped_ = kvstring();
  SetDlgItemText(window_, kUnitsField, GetCellUnitsText(cell).c_str());
  EnableWindow(GetDlgItem(window_, kView), CanView(cell));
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
  EditorLevel* level = Current();
  switch (id) {
    case kConfirm:
    case IDOK:
      if (level) {
        SetNameText(ItemText(window_, kNameField));
        if (GetCellCount() > 0 && !ApplyCellText(level->currentCell, ItemText(window_, kValueField))) return;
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

bool mvkDesktop::OnClose() {
  if (!levels_.empty()) {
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
  editor->SetWindow(dialog);
  kvShell->AddOwnWindow(dialog, "UNIBENCH");
  // The editor stands at the frame's lower left.
  RECT frame{}, own{};
  GetWindowRect(kvShell->GetFrame(), &frame);
  GetWindowRect(dialog, &own);
  SetWindowPos(dialog, nullptr, frame.left + 8, frame.bottom - (own.bottom - own.top) - 8, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  if (IsWindowVisible(kvShell->GetFrame())) ShowWindow(dialog, SW_SHOW);
}

}  // namespace velto::editor
