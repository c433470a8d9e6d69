#include "texted/FontChooser.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kFaceList = 101, kSample = 102, kAutoScaleBox = 103, kForScaleBox = 104, kChooseFace = 506, kDropFace = 507;
constexpr UINT kComboAdd = 0x0143, kComboCount = 0x0146, kComboSelection = 0x0147, kComboItemText = 0x0148,
               kComboSelect = 0x014E, kComboFind = 0x014C;
constexpr WORD kSelectionChanged = 1;  // CBN_SELCHANGE
// Page notifications of a settings sheet.
constexpr UINT kPageApply = static_cast<UINT>(-202), kPageReset = static_cast<UINT>(-203);
constexpr int kSmallestPoints = 5, kLargestPoints = 28;
constexpr const char* kSampleText = "ABCDEFGabcdefg01234";

kvstring* g_faceName = nullptr;         // the modal chooser's binding
FontSettings* g_fontSettings = nullptr;  // the page's binding
kvstring* g_boundFace = nullptr;         // the face name the open chooser works on

int SelectedFace(HWND dialog) { return static_cast<int>(SendDlgItemMessage(dialog, kFaceList, kComboSelection, 0, 0)); }

kvstring FaceText(HWND dialog, int index) {
  char text[LF_FACESIZE + 1] = {};
  if (SendDlgItemMessage(dialog, kFaceList, kComboItemText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0)
    return kvstring();
  return kvstring(text);
}

// A face of the enumeration: scalable faces only, each once.
int AddFontFamilyProc(const LOGFONT* font, const void*, DWORD type, LPARAM data) {
  HWND list = reinterpret_cast<HWND>(data);
  if (!font || (type & RASTER_FONTTYPE)) return 1;
  const std::string face = font->lfFaceName;
  const int n = static_cast<int>(SendMessage(list, kComboCount, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[LF_FACESIZE + 1] = {};
    SendMessage(list, kComboItemText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (face == text) return 1;
  }
  SendMessage(list, kComboAdd, 0, reinterpret_cast<LPARAM>(face.c_str()));
  return 1;
}

void EnableFor(HWND dialog, int id, bool on) {
  if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, on ? TRUE : FALSE);
}

// The controls as automatic scaling is now: on, the face list and sample usable and box 104 not.
void ShowAutoScale(HWND dialog, bool on) {
  CheckDlgButton(dialog, kAutoScaleBox, on ? BST_CHECKED : BST_UNCHECKED);
  EnableFor(dialog, kFaceList, on);
  EnableFor(dialog, kSample, on);
  EnableFor(dialog, kForScaleBox, !on);
}

void SelectFace(HWND dialog, const char* face) {
  const LRESULT at = SendDlgItemMessage(dialog, kFaceList, kComboFind, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face));
  if (at >= 0) SendDlgItemMessage(dialog, kFaceList, kComboSelect, static_cast<WPARAM>(at), 0);
}

void RedrawSample(HWND dialog) {
  if (HWND sample = GetDlgItem(dialog, kSample)) InvalidateRect(sample, nullptr, TRUE);
}

void OnFontInit(HWND dialog, LPARAM parameter) {
  g_boundFace = g_fontSettings ? &g_fontSettings->faceName : g_faceName;
  if (!g_boundFace && parameter) g_boundFace = reinterpret_cast<kvstring*>(parameter);
  if (!g_boundFace) ReportError("Выбор шрифта:нет начального значения");
  LOGFONT wanted{};
  wanted.lfCharSet = static_cast<BYTE>(RUSSIAN_CHARSET);
  EnumFontFamiliesEx(nullptr, &wanted, AddFontFamilyProc, reinterpret_cast<LPARAM>(GetDlgItem(dialog, kFaceList)), 0);
  SelectFace(dialog, g_boundFace->c_str());
  if (g_fontSettings && g_fontSettings->optionsPresent) {
    ShowAutoScale(dialog, g_fontSettings->autoScale);
    CheckDlgButton(dialog, kForScaleBox, g_fontSettings->applyToScale ? BST_CHECKED : BST_UNCHECKED);
    if (!g_fontSettings->autoScale) {
      ChooseFullFont(dialog);
      SelectFace(dialog, g_fontSettings->font.lfFaceName);
    }
  }
  SetFocus(GetDlgItem(dialog, kFaceList));
}

void OnAutoScaleBox(HWND dialog) {
  if (!g_fontSettings) return;
  FontSettings& s = *g_fontSettings;
  s.autoScale = !s.autoScale;
  if (s.autoScale) s.applyToScale = false;
  if (!s.autoScale) {
    ShowAutoScale(dialog, false);
    if (!ChooseFullFont(dialog)) {
      s.autoScale = true;
      s.applyToScale = false;
    }
  }
  CheckDlgButton(dialog, kForScaleBox, s.applyToScale ? BST_CHECKED : BST_UNCHECKED);
  if (s.autoScale) ShowAutoScale(dialog, true);
}

// The selected face into the bound name; false without a selection.
bool StoreFace(HWND dialog) {
  const int at = SelectedFace(dialog);
  if (at < 0 || !g_boundFace) return false;
  *g_boundFace = FaceText(dialog, at);
  return true;
}

}  // namespace

void SetFontDialogName(kvstring* name) { g_faceName = name; }

void BindFontSettings(FontSettings* settings) { g_fontSettings = settings; }

bool ChooseFullFont(HWND owner) {
  if (!g_fontSettings) return false;
  FontSettings& s = *g_fontSettings;
  if (std::strcmp(s.font.lfFaceName, "None") == 0 || s.font.lfFaceName[0] == '\0') {
    const std::size_t n = std::min(s.faceName.str().size(), static_cast<std::size_t>(LF_FACESIZE - 1));
    std::memcpy(s.font.lfFaceName, s.faceName.c_str(), n);
    s.font.lfFaceName[n] = '\0';
  }
  if (s.font.lfHeight == 0) s.font.lfHeight = -16;
  CHOOSEFONT request;
  request.hwndOwner = owner;
  request.lpLogFont = &s.font;
  request.Flags = CF_BOTH | CF_INITTOLOGFONTSTRUCT | CF_SCRIPTSONLY | CF_LIMITSIZE;
  request.nSizeMin = kSmallestPoints;
  request.nSizeMax = kLargestPoints;
  if (!ChooseFont(&request)) return false;
  s.pointSize = request.iPointSize;
  return true;
}

void DrawFontSample(HWND dialog, HDC dc) {
  const int at = SelectedFace(dialog);
  HWND sample = GetDlgItem(dialog, kSample);
  if (at < 0 || !sample) return;
  const kvstring face = FaceText(dialog, at);
  HDC own = dc ? nullptr : GetDC(sample);
  HDC target = dc ? dc : own;
  RECT r{};
  GetClientRect(sample, &r);
  FillRect(target, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The sample's rectangle is (0, 0)-(1, 1) upwards: the text from (0.1, 0.75) down by its height 0.5,
  // its characters 0.6 / 19 wide.
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int length = static_cast<int>(std::strlen(kSampleText));
  HFONT font = CreateFont(-h / 2, static_cast<int>(0.6 * w / length), 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0,
                          0, face.c_str());
  HGDIOBJ old = SelectObject(target, font);
  // Faces are drawn in their own proportions: a face wider than the sample's 0.6 is drawn lower, so that
  // the text ends inside the sample.
  SIZE extent{0, 0};
  if (GetTextExtentPoint32(target, kSampleText, length, &extent) && extent.cx > 0.8 * w) {
    const int height = std::max(1, static_cast<int>(h / 2 * 0.8 * w / extent.cx));
    SelectObject(target, old);
    DeleteObject(font);
    font = CreateFont(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, face.c_str());
    old = SelectObject(target, font);
  }
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, RGB(0, 0, 0));
  TextOut(target, r.left + w / 10, r.top + h / 4, kSampleText, length);
  SelectObject(target, old);
  DeleteObject(font);
  if (own) ReleaseDC(sample, own);
}

INT_PTR FontChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnFontInit(dialog, lParam);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kForScaleBox && g_fontSettings) {
        g_fontSettings->applyToScale = !g_fontSettings->applyToScale;
        CheckDlgButton(dialog, kForScaleBox, g_fontSettings->applyToScale ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
      }
      if (id == kAutoScaleBox) {
        OnAutoScaleBox(dialog);
        return TRUE;
      }
      if (id == kFaceList && HIWORD(wParam) == kSelectionChanged) {
        RedrawSample(dialog);
        return TRUE;
      }
      if (id == kChooseFace || id == IDOK) {
        if (StoreFace(dialog)) EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == kDropFace || id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == kPageApply) StoreFace(dialog);
      return header && (header->code == kPageApply || header->code == kPageReset) ? TRUE : FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != static_cast<UINT>(kSample)) return FALSE;
      DrawFontSample(dialog, item->hDC);
      return TRUE;
    }
    case WM_DESTROY:
      g_boundFace = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

bool ChooseFaceName(HWND owner, kvstring* name) {
  if (!kvShell || !name) return false;
  SetFontDialogName(name);
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), "mvkChooseFont", owner ? owner : kvShell->GetFrame(),
                                        FontChooserProc, reinterpret_cast<LPARAM>(name));
  SetFontDialogName(nullptr);
  return result == IDOK;
}
