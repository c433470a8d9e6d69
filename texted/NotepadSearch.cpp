// The text editor's search: find and replace with wrap-around, the declaration of an object, and the
// marking of a reading error's place.
//
// A search that meets the text end starts over from the other end: the occurrence it then finds is
// selected and answered, the status bar says that the search wrapped around (text 320) and the
// program beeps; "not found" (text 186) is said only when the text holds no occurrence at all.
// Replace All replaces every occurrence once, from the text start to its end, also when the
// replacement holds the find text, and answers how many it replaced.
#include "texted/FormulaEdit.h"
#include "texted/Notepad.h"
#include "texted/NotepadState.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/Passport.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "platform/WinStatusBar.h"

#include <algorithm>
#include <cstring>
#include <vector>

using velto::texted::State;

namespace {

constexpr int kFindField = 1152;
constexpr int kReplaceField = 1153;
constexpr int kWholeWord = 1040;
constexpr int kMatchCase = 1041;
constexpr int kUp = 1056;
constexpr int kDown = 1057;
constexpr int kReplaceButton = 1024;
constexpr int kReplaceAllButton = 1025;

kvstring Text(int id, const kvstring* argument = nullptr) {
  kvstring s;
  LoadResString(s, id, argument);
  return s;
}

CHARRANGE Selection(HWND control) {
  CHARRANGE r{0, 0};
  SendMessage(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

void Select(HWND control, int from, int to) {
  CHARRANGE r{from, to};
  SendMessage(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(control, EM_SCROLLCARET, 0, 0);
}

int Find(HWND control, const kvstring& text, unsigned flags, int from, int to, CHARRANGE* found) {
  FINDTEXTEX ft{};
  ft.chrg = CHARRANGE{from, to};
  ft.lpstrText = text.c_str();
  const int at = static_cast<int>(SendMessage(control, EM_FINDTEXTEX, flags, reinterpret_cast<LPARAM>(&ft)));
  if (found) *found = ft.chrgText;
  return at;
}

void ShowStateText() {
  auto& s = State();
  if (!s.status) return;
  const bool readOnly = s.control && (GetWindowLongPtr(s.control, GWL_STYLE) & ES_READONLY);
  const kvstring text = s.wrapped ? Text(320) : Text(readOnly ? 183 : 182);
  SendMessage(s.status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool SameText(const kvstring& a, const kvstring& b, bool matchCase) {
  return matchCase ? a == b : a.ToUpper() == b.ToUpper();
}

void NotFound(const kvstring& text) {
  auto& s = State();
  const kvstring message = Text(186, &text);
  MessageBox(s.findDialog ? s.findDialog : s.window, message.c_str(), Text(44).c_str(), MB_OK);
}

unsigned DialogFlags(HWND dialog) {
  unsigned flags = 0;
  if (IsDlgButtonChecked(dialog, kDown) == BST_CHECKED || IsDlgButtonChecked(dialog, kUp) != BST_CHECKED) flags |= FR_DOWN;
  if (IsDlgButtonChecked(dialog, kWholeWord) == BST_CHECKED) flags |= FR_WHOLEWORD;
  if (IsDlgButtonChecked(dialog, kMatchCase) == BST_CHECKED) flags |= FR_MATCHCASE;
  return flags;
}

kvstring FieldText(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return kvstring(buffer);
}

INT_PTR CALLBACK FindDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  switch (message) {
    case WM_INITDIALOG: {
      const bool replace = lParam != 0;
      CheckRadioButton(hwnd, kUp, kDown, kDown);
      if (!replace) {
        for (int id : {kReplaceField, kReplaceButton, kReplaceAllButton, 1154})
          if (HWND c = GetDlgItem(hwnd, id)) ShowWindow(c, SW_HIDE);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED && HIWORD(wParam) != 0) return FALSE;
      const kvstring find = FieldText(hwnd, kFindField);
      const unsigned flags = DialogFlags(hwnd);
      if (id == IDOK) {
        if (!find.IsEmpty() && kvNotepad::FindText(find, flags, false) < 0) NotFound(find);
        return TRUE;
      }
      if (id == kReplaceButton) {
        if (!find.IsEmpty()) kvNotepad::ReplaceNext(find, FieldText(hwnd, kReplaceField), flags);
        return TRUE;
      }
      if (id == kReplaceAllButton) {
        if (!find.IsEmpty() && kvNotepad::ReplaceAll(find, FieldText(hwnd, kReplaceField), flags) == 0) NotFound(find);
        return TRUE;
      }
      if (id == IDCANCEL) {
        s.findDialog = nullptr;
        DestroyWindow(hwnd);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      s.findDialog = nullptr;
      DestroyWindow(hwnd);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

namespace kvNotepad {

int FindText(const kvstring& text, unsigned flags, bool fromStart) {
  auto& s = State();
  HWND control = s.control;
  if (!control || text.IsEmpty()) return -1;
  const CHARRANGE sel = Selection(control);
  const bool down = flags & FR_DOWN;
  int from = 0, to = -1;
  if (fromStart) {
    flags |= FR_DOWN;
  } else if (down) {
    from = sel.cpMax;
  } else {
    from = sel.cpMin;
    to = 0;
  }
  CHARRANGE found{-1, -1};
  int at = Find(control, text, flags, from, to, &found);
  if (at >= 0) {
    s.wrapped = false;
    ShowStateText();
    Select(control, found.cpMin, found.cpMax);
    return at;
  }
  if (fromStart) return -1;
  // Over the whole text from its other end.
  const int length = static_cast<int>(SendMessage(control, WM_GETTEXTLENGTH, 0, 0));
  at = down ? Find(control, text, flags, 0, -1, &found) : Find(control, text, flags, length, 0, &found);
  if (at < 0) return -1;
  s.wrapped = true;
  ShowStateText();
  MessageBeep(MB_ICONASTERISK);
  Select(control, found.cpMin, found.cpMax);
  return at;
}

void ReplaceNext(const kvstring& find, const kvstring& replace, unsigned flags) {
  auto& s = State();
  HWND control = s.control;
  if (!control || find.IsEmpty()) return;
  if (GetWindowLongPtr(control, GWL_STYLE) & ES_READONLY) return;
  const CHARRANGE sel = Selection(control);
  if (sel.cpMax > sel.cpMin) {
    std::vector<char> buffer(static_cast<std::size_t>(sel.cpMax - sel.cpMin) + 1, '\0');
    TEXTRANGE range{sel, buffer.data()};
    SendMessage(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    if (SameText(kvstring(buffer.data()), find, flags & FR_MATCHCASE)) {
      SendMessage(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replace.c_str()));
      s.modified = true;
      UpdateNotepadCommands();
    }
    FindText(find, flags, false);
    return;
  }
  if (FindText(find, flags, false) < 0) NotFound(find);
}

int ReplaceAll(const kvstring& find, const kvstring& replace, unsigned flags) {
  auto& s = State();
  HWND control = s.control;
  if (!control || find.IsEmpty()) return 0;
  if (GetWindowLongPtr(control, GWL_STYLE) & ES_READONLY) return 0;
  flags |= FR_DOWN;
  int count = 0;
  int from = 0;
  CHARRANGE found{-1, -1};
  while (Find(control, find, flags, from, -1, &found) >= 0) {
    Select(control, found.cpMin, found.cpMax);
    SendMessage(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replace.c_str()));
    from = found.cpMin + replace.Length();
    ++count;
  }
  if (count > 0) {
    s.modified = true;
    UpdateNotepadCommands();
  }
  return count;
}

int SelectObjectText(mvkPassport* object) {
  auto& s = State();
  HWND control = s.control;
  if (!control || !object) return -1;
  kvstring name;
  object->GetFullName(name, '.');
  if (name.IsEmpty()) return -1;
  SetCaret(0, 0);
  const unsigned flags = FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE;
  int from = 0;
  CHARRANGE found{-1, -1};
  while (Find(control, name, flags, from, -1, &found) >= 0) {
    // An occurrence that goes on as a longer dotted name is not the declaration's name.
    const EditWord word = GetWordAt(control, found.cpMax);
    if (word.text == name && word.first == found.cpMin) {
      Select(control, found.cpMin, found.cpMax);
      return found.cpMin;
    }
    from = found.cpMax;
  }
  SendMessage(control, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  return -1;
}

void MarkErrorPosition(HWND control, int line, int column) {
  if (!control) return;
  CHARFORMAT plain{};
  plain.cbSize = sizeof plain;
  SendMessage(control, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&plain));
  const int lines = static_cast<int>(SendMessage(control, EM_GETLINECOUNT, 0, 0));
  line = std::clamp(line, 0, std::max(lines - 1, 0));
  const int lineStart = std::max(static_cast<int>(SendMessage(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0)), 0);
  const int lineLength = static_cast<int>(SendMessage(control, EM_LINELENGTH, static_cast<WPARAM>(lineStart), 0));
  const int p = lineStart + std::clamp(column, 0, lineLength);
  std::vector<char> buffer(static_cast<std::size_t>(lineLength) + 1, '\0');
  TEXTRANGE range{{lineStart, lineStart + lineLength}, buffer.data()};
  SendMessage(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  const char* text = buffer.data();
  int from = -1, to = p;
  int i = p - lineStart;
  while (i > 0 && IsEditDelimiter(text[i - 1])) {
    if (text[i - 1] == ';') {
      from = lineStart;
      break;
    }
    --i;
  }
  if (from < 0) {
    if (i > 0) {
      to = lineStart + i;
      while (i > 0 && !IsEditDelimiter(text[i - 1])) --i;
      from = lineStart + i;
    } else {
      // Nothing before the position on its line: the word that begins there.
      int e = p - lineStart;
      while (e < lineLength && !IsEditDelimiter(text[e])) ++e;
      from = p;
      to = lineStart + e;
    }
  }
  if (to > from) {
    Select(control, from, to);
    CHARFORMAT mark{};
    mark.cbSize = sizeof mark;
    mark.dwMask = CFM_BOLD | CFM_UNDERLINE | CFM_COLOR;
    mark.dwEffects = CFE_BOLD | CFE_UNDERLINE;
    mark.crTextColor = RGB(255, 0, 0);
    SendMessage(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&mark));
  }
  SetFocus(control);
  Select(control, p, p);
}

void OpenFindDialog(bool replace) {
  auto& s = State();
  if (!s.window || !kvShell) return;
  if (s.findDialog && IsWindow(s.findDialog)) {
    if (s.findReplace == replace) {
      SetActiveWindow(s.findDialog);
      return;
    }
    DestroyWindow(s.findDialog);
  }
  s.findReplace = replace;
  s.findDialog = CreateDialogParam(kvShell->GetResources(), "FINDREPLACE", s.window, FindDialogProc, replace ? 1 : 0);
  if (!s.findDialog) return;
  kvShell->AddOwnWindow(s.findDialog, "FINDREPLACE");
  // The selection, when it is short, is what is looked for first.
  const CHARRANGE sel = Selection(s.control);
  if (sel.cpMax > sel.cpMin && sel.cpMax - sel.cpMin < 255) {
    std::vector<char> buffer(static_cast<std::size_t>(sel.cpMax - sel.cpMin) + 1, '\0');
    TEXTRANGE range{sel, buffer.data()};
    SendMessage(s.control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    SetDlgItemText(s.findDialog, kFindField, buffer.data());
  }
  SetWindowText(s.findDialog, Text(replace ? 185 : 184).c_str());
  ShowWindow(s.findDialog, SW_SHOW);
}

}  // namespace kvNotepad
