#include "kit/TextListEditor.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kvcore/kvstring.h"
#include "platform/WinControls.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

constexpr int kLinesField = 110;
constexpr int kLinesOk = 506;
constexpr int kLinesCancel = 507;

std::vector<std::string>* g_lines = nullptr;

std::string ShownLines(HWND dialog) {
  HWND field = GetDlgItem(dialog, kLinesField);
  const int length = static_cast<int>(SendMessage(field, WM_GETTEXTLENGTH, 0, 0));
  std::string shown(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  GetWindowText(field, shown.data(), length + 1);
  shown.resize(std::strlen(shown.c_str()));
  return shown;
}

INT_PTR CALLBACK TextListEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* lines = reinterpret_cast<std::vector<std::string>*>(lParam);
      if (!lines) ReportError(kvstring::FromUtf8("Не определен указатель на список"));
      g_lines = lines;
      std::string text;
      for (const std::string& line : *lines) text += line + "\r\n";
      SetDlgItemText(dialog, kLinesField, text.c_str());
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK || id == kLinesOk) {
        if (g_lines) {
          g_lines->clear();
          std::istringstream in(ShownLines(dialog));
          for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) g_lines->push_back(line);
          }
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL || id == kLinesCancel) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool EditTextList(HWND owner, std::vector<std::string>* lines) {
  if (!kvShell) return false;
  std::vector<std::string>* outer = g_lines;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), "MVKEDITTEXT", owner ? owner : kvShell->GetFrame(),
                                        TextListEditorProc, reinterpret_cast<LPARAM>(lines));
  g_lines = outer;
  return result == IDOK;
}
