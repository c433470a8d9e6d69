#include "kit/NumberFormatDialog.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "kit/BitmapButtons.h"
#include "platform/WinControls.h"

#include <cctype>
#include <string>

namespace {

constexpr int kFloatingRadio = 101;
constexpr int kFixedRadio = 102;
constexpr int kWidthField = 103;
constexpr int kPrecisionField = 104;
constexpr int kFormatAccept = 506;
constexpr int kFormatCancel = 507;

NumberFormat* g_editedFormat = nullptr;

// The field's text read as an unsigned integer (blanks around it allowed); false for anything else.
bool ReadUnsignedField(HWND dialog, int id, long* out) {
  char text[64] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  std::string s = text;
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = std::stol(s);
  return true;
}

void ReportFormatError(HWND dialog, int number, const int* limit) {
  InfoDesk* desk = GetInfoDesk();
  if (!desk) return;
  if (limit) desk->AddMessage(5400, number, InfoDesk::kInt, limit);
  else desk->AddMessage(5400, number);
  desk->Show(dialog, 44, MB_ICONWARNING);
}

void AcceptFormat(HWND dialog) {
  if (!g_editedFormat) return;
  const int mode = IsDlgButtonChecked(dialog, kFixedRadio) == BST_CHECKED ? 0 : 1;
  long width = 0;
  if (!ReadUnsignedField(dialog, kWidthField, &width)) {
    ReportFormatError(dialog, 35, nullptr);
    return;
  }
  if (width > g_editedFormat->maxWidth) {
    const int maximum = g_editedFormat->maxWidth;
    ReportFormatError(dialog, 33, &maximum);
    return;
  }
  const int limit = static_cast<int>(width) - (mode ? 8 : 2);
  long precision = 0;
  if (!ReadUnsignedField(dialog, kPrecisionField, &precision)) {
    // One text tells both forms that the precision is no number (the number the fixed form would have
    // is that of another message).
    ReportFormatError(dialog, 36, nullptr);
    return;
  }
  if (precision > limit) {
    ReportFormatError(dialog, mode ? 38 : 39, &limit);
    return;
  }
  g_editedFormat->mode = mode;
  g_editedFormat->width = static_cast<int>(width);
  g_editedFormat->digits = static_cast<int>(precision);
  EndDialog(dialog, IDOK);
}

}  // namespace

kvstring DigitalFormat::Format(const NumberFormat& format, double value) {
  // Widths are bounded by the format's largest width; the buffer holds that and an exponent besides.
  char buffer[128] = {};
  const short width = static_cast<short>(format.width);
  const short precision = static_cast<short>(format.digits);
  if (format.mode != 0) FormatFloatSpec(width, precision, value, buffer);
  else FormatFixedSpec(width, precision, value, buffer);
  return kvstring(buffer);
}

INT_PTR CALLBACK DigitalFormatDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_editedFormat = reinterpret_cast<NumberFormat*>(lParam);
      if (!g_editedFormat) return TRUE;
      CheckRadioButton(dialog, kFloatingRadio, kFixedRadio, g_editedFormat->mode != 0 ? kFloatingRadio : kFixedRadio);
      SetDlgItemText(dialog, kWidthField, std::to_string(g_editedFormat->width).c_str());
      SetDlgItemText(dialog, kPrecisionField, std::to_string(g_editedFormat->digits).c_str());
      return TRUE;
    case WM_DRAWITEM:
      DrawBitmapButton(kvShell ? kvShell->GetResources() : nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                       nullptr);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case kFormatAccept:
          AcceptFormat(dialog);
          return TRUE;
        case IDCANCEL:
        case kFormatCancel:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      g_editedFormat = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

bool EditNumberFormat(NumberFormat* format) {
  if (!kvShell || !format) return false;
  return kvShell->RunModalDialogParam("mvkDigitalFormat", DigitalFormatDialogProc, reinterpret_cast<LPARAM>(format),
                                      true);
}
