#include "texted/UnitsChoice.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/TextForm.h"
#include "kit/Toolbar.h"
#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "texted/FormulaEdit.h"
#include "texted/Notepad.h"
#include "texted/UnitsPopup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kUnitsComboAdd = 0x0143;
constexpr UINT kUnitsComboCount = 0x0146;
constexpr UINT kUnitsComboCurrent = 0x0147;
constexpr UINT kUnitsComboText = 0x0148;
constexpr UINT kUnitsComboTextLength = 0x0149;
constexpr UINT kUnitsComboSelect = 0x014E;

constexpr DWORD kNoHideSelection = 0x0100;  // ES_NOHIDESEL
constexpr int kUnitsTextField = 100;
constexpr int kUnitsMenuButton = 200;

// The unit texts chosen in this run, in the order they were first chosen, and the combo index of the
// last choice.
std::vector<kvstring>& RecentUnitTexts() {
  static std::vector<kvstring> texts;
  return texts;
}
int g_rememberedIndex = -1;

kvstring ComboItem(HWND combo, int index) {
  const LRESULT length = SendMessage(combo, kUnitsComboTextLength, static_cast<WPARAM>(index), 0);
  if (length < 0) return kvstring();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessage(combo, kUnitsComboText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return kvstring(text.c_str());
}

int ComboCount(HWND combo) { return static_cast<int>(SendMessage(combo, kUnitsComboCount, 0, 0)); }

// The item equal to the text, -1 when none. (A prefix search would take " [ m/ s ]" for " [ m ]".)
int FindComboText(HWND combo, const kvstring& text) {
  for (int i = 0; i < ComboCount(combo); ++i)
    if (ComboItem(combo, i) == text) return i;
  return -1;
}

kvstring LanguageText(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

// SELECT_UNITS while it is open.
struct SelectUnitsState {
  saUnits* result = nullptr;
  HWND field = nullptr;
  std::unique_ptr<UnitsPopup> popup;
};
SelectUnitsState g_selectUnits;

// The typed text read as a value "1" + text; its dimension goes into the result.
bool ReadTypedUnits() {
  const kvstring typed = GetEditText(g_selectUnits.field);
  project* prj = GetCurrentProject();
  int line = 0, column = 0;
  mvkPassport* value = prj && prj->GetRoot()
                           ? ReadObjectText(121, prj->GetRoot(), -1, kvstring("1") + typed, &line, &column)
                           : nullptr;
  if (!value) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Flush();
    kvNotepad::MarkErrorPosition(g_selectUnits.field, std::max(line - 1, 0), std::max(column - 1, 0));
    SetFocus(g_selectUnits.field);
    return false;
  }
  *g_selectUnits.result = value->GetUnits() ? *value->GetUnits() : saUnits();
  if (value->IsInProject()) prj->Remove(value);
  else delete value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The filter

UnitsFilterChoice::UnitsFilterChoice(HWND dialog, int checkId, int comboId, Toolbar* bar)
    : dialog_(dialog), checkId_(checkId), comboId_(comboId), bar_(bar) {
  units = &chosen_;
  on = false;
  if (comboId_ != -1 && IsWindow(dialog_)) {
    HWND combo = GetDlgItem(dialog_, comboId_);
    SendMessage(combo, kUnitsComboAdd, 0, reinterpret_cast<LPARAM>(LanguageText(358).c_str()));
    SendMessage(combo, kUnitsComboAdd, 0, reinterpret_cast<LPARAM>(" [ ]"));
    for (const kvstring& text : RecentUnitTexts())
      SendMessage(combo, kUnitsComboAdd, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(combo, kUnitsComboSelect, static_cast<WPARAM>(g_rememberedIndex >= 0 ? g_rememberedIndex : 1), 0);
    EnableWindow(combo, FALSE);
  }
  if (checkId_ != -1) CheckControl(false);
}

void UnitsFilterChoice::CheckControl(bool checked) {
  if (bar_) bar_->CheckButton(checkId_, checked ? 1 : 0);
  else if (IsWindow(dialog_)) CheckDlgButton(dialog_, checkId_, checked ? BST_CHECKED : BST_UNCHECKED);
}

void UnitsFilterChoice::SetEnabled(bool enabled) {
  on = enabled;
  if (checkId_ != -1) CheckControl(enabled);
  if (comboId_ == -1 || !IsWindow(dialog_)) return;
  HWND combo = GetDlgItem(dialog_, comboId_);
  EnableWindow(combo, enabled ? TRUE : FALSE);
  if (enabled) ReadSelection();
}

void UnitsFilterChoice::ReadSelection() {
  if (comboId_ == -1 || !IsWindow(dialog_)) return;
  HWND combo = GetDlgItem(dialog_, comboId_);
  const int index = static_cast<int>(SendMessage(combo, kUnitsComboCurrent, 0, 0));
  if (index == 0) {
    Choose();
    return;
  }
  if (index < 0) return;
  chosen_ = saUnits::FromText(ComboItem(combo, index));
  g_rememberedIndex = index;
}

void UnitsFilterChoice::SetUnits(const saUnits& newUnits) {
  chosen_ = newUnits;
  if (comboId_ == -1 || !IsWindow(dialog_)) return;
  HWND combo = GetDlgItem(dialog_, comboId_);
  kvstring text = chosen_.GetUnitsText();
  if (text.IsEmpty()) text = " [ ]";
  int index = FindComboText(combo, text);
  if (index < 0) {
    index = static_cast<int>(SendMessage(combo, kUnitsComboAdd, 0, reinterpret_cast<LPARAM>(text.c_str())));
    g_rememberedIndex = index;
    RecentUnitTexts().push_back(text);
  }
  SendMessage(combo, kUnitsComboSelect, static_cast<WPARAM>(index), 0);
}

bool UnitsFilterChoice::Choose() {
  const saUnits before = chosen_;
  saUnits typed;
  const bool ok = kvShell && kvShell->RunModalDialogParam("SELECT_UNITS", SelectUnitsDlgProc,
                                                          reinterpret_cast<LPARAM>(&typed), true);
  SetUnits(ok ? typed : before);
  return ok;
}

void UnitsFilterChoice::AddRecentTexts() {
  if (comboId_ == -1 || !IsWindow(dialog_)) return;
  HWND combo = GetDlgItem(dialog_, comboId_);
  for (const kvstring& text : RecentUnitTexts()) {
    bool listed = false;
    for (int i = 2; i < ComboCount(combo) && !listed; ++i) listed = ComboItem(combo, i) == text;
    if (!listed) SendMessage(combo, kUnitsComboAdd, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void ClearRecentUnitTexts() {
  RecentUnitTexts().clear();
  g_rememberedIndex = -1;
}

// ---------------------------------------------------------------------------------------------------
// SELECT_UNITS

INT_PTR CALLBACK SelectUnitsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_selectUnits.result = reinterpret_cast<saUnits*>(lParam);
      // The template's edit becomes a formula field of the same place and size.
      HWND placeholder = GetDlgItem(dialog, kUnitsTextField);
      RECT r{0, 0, 200, 24};
      if (placeholder) {
        GetWindowRect(placeholder, &r);
        POINT corner{r.left, r.top};
        ScreenToClient(dialog, &corner);
        r = {corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
        DestroyWindow(placeholder);
      }
      g_selectUnits.field = CreateWindowEx(
          0, RICHEDIT_CLASS, "",
          WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_WANTRETURN | kNoHideSelection | ES_AUTOHSCROLL |
              ES_AUTOVSCROLL | ES_MULTILINE,
          r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUnitsTextField)), nullptr, nullptr);
      ApplyTextEditorFont(g_selectUnits.field);
      SubclassValueEdit(g_selectUnits.field);
      g_selectUnits.popup = std::make_unique<UnitsPopup>(g_selectUnits.field, nullptr);
      SetFocus(g_selectUnits.field);
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kUnitsMenuButton: {
          POINT at{0, 0};
          GetCursorPos(&at);
          if (g_selectUnits.popup) g_selectUnits.popup->ShowUnitsMenu(at.x, at.y);
          return TRUE;
        }
        case IDOK:
          if (g_selectUnits.result && ReadTypedUnits()) EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      g_selectUnits.popup.reset();
      g_selectUnits.field = nullptr;
      g_selectUnits.result = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
