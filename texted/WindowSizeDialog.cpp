#include "texted/WindowSizeDialog.h"

#include "desk/WindowShell.h"
#include "kvcore/kvstring.h"
#include "platform/WinControls.h"

namespace {

constexpr int kFirst = 100;
constexpr int kSecond = 101;

struct SizeDialog {
  WindowSizeRecord* record = nullptr;
  double ratio = 0.0;  // width / height; 0: not coupled
  WNDPROC editProcs[2] = {nullptr, nullptr};
};
SizeDialog* g_dialog = nullptr;

bool ReadField(HWND dialog, int id, long long* value) {
  char buffer[32] = {};
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return kvstring(buffer).Str_int(value) != 0;
}

void Couple(HWND dialog, int left) {
  if (!g_dialog || g_dialog->ratio <= 0.0) return;
  long long value = 0;
  if (!ReadField(dialog, left, &value) || value < 0) return;
  const double other = left == kFirst ? static_cast<double>(value) / g_dialog->ratio
                                      : static_cast<double>(value) * g_dialog->ratio;
  SetDlgItemText(dialog, left == kFirst ? kSecond : kFirst, kvstring(static_cast<long long>(other)).c_str());
}

// The two fields tell the dialog when they lose the focus.
LRESULT CALLBACK FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = GetDlgCtrlID(hwnd);
  const int index = id == kSecond ? 1 : 0;
  WNDPROC previous = g_dialog ? g_dialog->editProcs[index] : nullptr;
  if (message == WM_KILLFOCUS && g_dialog) Couple(GetParent(hwnd), id);
  return previous ? CallWindowProc(previous, hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK WindowSizeDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* record = reinterpret_cast<WindowSizeRecord*>(lParam);
      g_dialog->record = record;
      g_dialog->ratio = record->aspectWidth > 0 && record->aspectHeight > 0
                            ? static_cast<double>(record->aspectWidth) / record->aspectHeight
                            : 0.0;
      SetDlgItemText(hwnd, kFirst, kvstring(static_cast<int>(static_cast<std::int16_t>(record->first))).c_str());
      SetDlgItemText(hwnd, kSecond, kvstring(static_cast<int>(static_cast<std::int16_t>(record->second))).c_str());
      for (int i = 0; i < 2; ++i) {
        HWND field = GetDlgItem(hwnd, kFirst + i);
        if (field)
          g_dialog->editProcs[i] = reinterpret_cast<WNDPROC>(
              SetWindowLongPtr(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc)));
      }
      return TRUE;
    }
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/Window1_p2.htm");
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK || id == 200) {
        long long values[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
          if (!ReadField(hwnd, kFirst + i, &values[i])) {
            HWND field = GetDlgItem(hwnd, kFirst + i);
            SetFocus(field);
            MessageBeep(MB_ICONWARNING);
            return TRUE;
          }
        }
        g_dialog->record->first = static_cast<int>(values[0]);
        g_dialog->record->second = static_cast<int>(values[1]);
        EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL || id == 201) {
        EndDialog(hwnd, 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool ChooseWindowSize(HWND owner, WindowSizeRecord* record) {
  if (!record || !kvShell) return false;
  SizeDialog dialog;
  SizeDialog* outer = g_dialog;
  g_dialog = &dialog;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), "CUSTOMWINSIZE", owner ? owner : kvShell->GetFrame(),
                                        WindowSizeDialogProc, reinterpret_cast<LPARAM>(record));
  g_dialog = outer;
  return result == IDOK;
}
