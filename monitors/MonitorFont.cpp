#include "monitors/MonitorFont.h"

#include "desk/WindowShell.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorPens.h"
#include "platform/WinControls.h"
#include "platform/WinFontDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "plots/TableDiagram.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

namespace velto::monitors {

namespace font_page {

constexpr int kFaceList = 101, kSample = 102, kAutoScale = 103, kForScale = 104, kFontOk = 506, kFontCancel = 507;
constexpr const char* kSampleClass = "MonitorFontSample";
constexpr const char* kSampleText = "ABCDEFGabcdefg01234";
constexpr UINT kComboAdd = 0x0143, kComboCount = 0x0146, kComboGetSelection = 0x0147, kComboText = 0x0148,
               kComboSetSelection = 0x014E;
constexpr WORD kSelectionChanged = 1;
// Sizes the font dialog offers, in points.
constexpr int kSmallestPoints = 5, kLargestPoints = 28;

// The page's working copy (one page at a time) and its dialog.
struct FontWork {
  MonitorFontRecord record;
  HWND dialog = nullptr;
};
FontWork g_font;

std::string ComboItem(HWND dialog, int index) {
  char text[256] = {};
  if (SendDlgItemMessage(dialog, kFaceList, kComboText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0)
    return std::string();
  return text;
}

std::string SelectedFace(HWND dialog) {
  const auto i = static_cast<int>(SendDlgItemMessage(dialog, kFaceList, kComboGetSelection, 0, 0));
  return i >= 0 ? ComboItem(dialog, i) : std::string();
}

// The first face that begins with the name (letter case ignored) becomes the selection.
void SelectFace(HWND dialog, const std::string& name) {
  if (name.empty()) return;
  const auto n = static_cast<int>(SendDlgItemMessage(dialog, kFaceList, kComboCount, 0, 0));
  for (int i = 0; i < n; ++i) {
    const std::string face = ComboItem(dialog, i);
    if (face.size() < name.size()) continue;
    if (std::equal(name.begin(), name.end(), face.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      SendDlgItemMessage(dialog, kFaceList, kComboSetSelection, static_cast<WPARAM>(i), 0);
      return;
    }
  }
}

// The sample text in the selected face over the whole sample, on the dialog's face colour.
LRESULT SampleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &r, back);
  DeleteObject(back);
  const std::string face = g_font.dialog ? SelectedFace(g_font.dialog) : std::string();
  if (!face.empty() && r.right > 0 && r.bottom > 0) {
    plots::Easel easel(hwnd, 0);
    if (easel.BeginDraw(dc)) {
      easel.SetLogicalRect(0, 0, 1, 1);
      const double width = 0.6 / static_cast<double>(std::strlen(kSampleText));
      easel.OutText(kSampleText, RGB(0, 0, 0), 0.5, width, 0.1, 0.75, face, 0);
      easel.EndDraw();
    }
  }
  EndPaint(hwnd, &ps);
  return 0;
}

void MakeSample(HWND dialog) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &SampleProc;
    wc.lpszClassName = kSampleClass;
    RegisterClassEx(&wc);
  });
  MakeDrawnPicture(dialog, 1102, RECT{12, 44, 332, 124}, kSampleClass, kSample);
}

void RedrawSample(HWND dialog) {
  if (HWND s = GetDlgItem(dialog, kSample)) InvalidateRect(s, nullptr, TRUE);
}

// The list and the sample serve the face that scales; box 104 the full font.
void ShowAutoScale(HWND dialog) {
  const bool on = g_font.record.autoScale;
  CheckDlgButton(dialog, kAutoScale, on ? BST_CHECKED : BST_UNCHECKED);
  for (int id : {kFaceList, kSample})
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, on ? TRUE : FALSE);
  if (HWND w = GetDlgItem(dialog, kForScale)) EnableWindow(w, on ? FALSE : TRUE);
  CheckDlgButton(dialog, kForScale, g_font.record.applyToScale ? BST_CHECKED : BST_UNCHECKED);
}

// The system font dialog on the full font; a face still "None" starts from the list's face, a size of
// none from 12 points.
bool ChooseFullFont(HWND dialog) {
  MonitorFontRecord& r = g_font.record;
  if (r.fontFace == "None") r.fontFace = r.faceName.c_str();
  CHOOSEFONT cf;
  cf.hwndOwner = dialog;
  std::strncpy(cf.faceName, r.fontFace.c_str(), sizeof cf.faceName - 1);
  cf.iPointSize = r.pointTenths > 0 ? r.pointTenths : 120;
  cf.Flags = CF_BOTH | CF_INITTOLOGFONTSTRUCT | CF_SCRIPTSONLY | CF_LIMITSIZE;
  cf.nSizeMin = kSmallestPoints;
  cf.nSizeMax = kLargestPoints;
  if (!ChooseFont(&cf)) return false;
  r.fontFace = cf.faceName;
  r.pointTenths = cf.iPointSize;
  return true;
}

void OnFontInit(HWND dialog, const MonitorFontRecord& record) {
  g_font.record = record;
  g_font.dialog = dialog;
  for (const std::string& face : platform::ScalableFontFaces())
    SendDlgItemMessage(dialog, kFaceList, kComboAdd, 0, reinterpret_cast<LPARAM>(face.c_str()));
  SelectFace(dialog, record.faceName.c_str());
  MakeSample(dialog);
  ShowAutoScale(dialog);
  if (!g_font.record.autoScale) {
    ChooseFullFont(dialog);
    SelectFace(dialog, g_font.record.fontFace);
  }
  SetFocus(GetDlgItem(dialog, kFaceList));
}

void OnAutoScaleClicked(HWND dialog) {
  MonitorFontRecord& r = g_font.record;
  r.autoScale = !r.autoScale;
  if (r.autoScale) r.applyToScale = false;
  if (!r.autoScale) {
    ShowAutoScale(dialog);
    if (!ChooseFullFont(dialog)) {
      r.autoScale = true;
      r.applyToScale = false;
    }
  }
  ShowAutoScale(dialog);
}

}  // namespace font_page

INT_PTR FontChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace font_page;
  switch (message) {
    case WM_INITDIALOG:
      if (!lParam) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      OnFontInit(dialog, *reinterpret_cast<const MonitorFontRecord*>(lParam));
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kForScale:
          g_font.record.applyToScale = !g_font.record.applyToScale;
          CheckDlgButton(dialog, kForScale, g_font.record.applyToScale ? BST_CHECKED : BST_UNCHECKED);
          return TRUE;
        case kAutoScale:
          OnAutoScaleClicked(dialog);
          return TRUE;
        case kFaceList:
          if (HIWORD(wParam) == kSelectionChanged) RedrawSample(dialog);
          return TRUE;
        case IDOK:
        case kFontOk: {
          const std::string face = SelectedFace(dialog);
          if (face.empty()) return TRUE;
          g_font.record.faceName = face.c_str();
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
        case kFontCancel:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

bool RunFontDialog(HWND owner, MonitorFontRecord* record) {
  using namespace font_page;
  if (!kvShell || !record) return false;
  const bool confirmed =
      DialogBoxParam(kvShell->GetResources(), "MVKCHOOSEFONT1", owner, FontChooserProc, reinterpret_cast<LPARAM>(record)) == IDOK;
  if (confirmed) *record = g_font.record;
  g_font = FontWork{};
  return confirmed;
}

bool ReadMonitorFont(monitor& m, MonitorFontRecord* record) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d || !record) return false;
  const plots::DiagramSettings& s = d->settings();
  record->autoScale = s.useFaceName;
  record->applyToScale = s.fontForScales;
  const std::string face = s.faceName.empty() ? plots::GetFontFaceName() : s.faceName;
  record->faceName = face.c_str();
  record->fontFace = s.useFaceName ? std::string("None") : face;
  record->pointTenths = static_cast<int>(s.textHeight * 10.0f + 0.5f);
  return true;
}

void ApplyMonitorFont(monitor& m, const MonitorFontRecord& record) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!d) return;
  plots::DiagramSettings& s = d->settings();
  s.useFaceName = record.autoScale;
  s.fontForScales = record.applyToScale;
  if (record.autoScale) {
    s.faceName = record.faceName.c_str();
  } else {
    s.faceName = record.fontFace == "None" ? std::string(record.faceName.c_str()) : record.fontFace;
    s.textHeight = static_cast<float>(record.pointTenths) / 10.0f;
  }
  m.Redraw();
}

}  // namespace velto::monitors
