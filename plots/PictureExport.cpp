#include "plots/PictureExport.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/Units.h"
#include "plots/AxisMath.h"
#include "plots/Easel.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinRichEdit.h"
#include "platform/WinTrackbar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace velto::plots {

const char* RasterFormatName(int format) {
  switch (format) {
    case 3: return "BMP";
    case 4: return "GIF";
    case 5: return "PCX";
    case 6: return "PNG";
    case 7: return "TIF";
    case 8: return "JPG";
    default: return nullptr;
  }
}

int FormatOfFileName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return 0;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "wmf") return 2;
  if (ext == "bmp") return 3;
  if (ext == "gif") return 4;
  if (ext == "pcx") return 5;
  if (ext == "png") return 6;
  if (ext == "tif" || ext == "tiff") return 7;
  if (ext == "jpg" || ext == "jpeg") return 8;
  return 0;
}

void GetWindowPictureSize(HWND window, int* px, int* py, double* widthMetres, double* heightMetres) {
  RECT client{};
  if (window) GetClientRect(window, &client);
  *px = std::max(1, static_cast<int>(client.right - client.left));
  *py = std::max(1, static_cast<int>(client.bottom - client.top));
  HDC dc = GetDC(window);
  const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(window, dc);
  *widthMetres = *px * 0.0254 / dpiX;
  *heightMetres = *py * 0.0254 / dpiY;
}

namespace {
std::vector<unsigned char> PlaceableMetafile(HWND window, int x, int y, int unitsPerInch, int whiteBackground);
}  // namespace

bool PictureSettings::SavePicture(HWND window, bool bitmap) {
  if (!window) return false;
  whiteBackground = 0;
  int px = 0, py = 0;
  GetWindowPictureSize(window, &px, &py, &width, &height);
  if (!WriteRaster(window, std::string(), px, py)) return false;
  if (bitmap) return true;
  // The metafile beside the bitmap, in units of 0.01 mm.
  const int x = 10 * RoundToShort(width * 10000), y = 10 * RoundToShort(height * 10000);
  const std::vector<unsigned char> metafile = PlaceableMetafile(window, x, y, 2540, whiteBackground);
  return !metafile.empty() && platform::AddClipboardData("image/x-wmf", metafile);
}

bool PictureSettings::WriteRaster(HWND window, const std::string& path, int cx, int cy) const {
  const char* kind = RasterFormatName(format);
  if (!window || (!kind && !path.empty()) || cx <= 0 || cy <= 0) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, cx, cy);
  if (!bitmap) {
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  PictureOptions options;
  options.right = cx;
  options.bottom = cy;
  options.noBackground = 0;
  options.whiteBackground = static_cast<short>(whiteBackground);
  SendMessage(window, kDrawPictureMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&options));
  SelectObject(dc, old);
  const bool ok = path.empty() ? platform::SetClipboardBitmap(bitmap)
                               : platform::SaveBitmapFile(bitmap, path.c_str(), kind, format == 8 ? std::clamp(quality, 0, 100) : -1,
                                                          format == 8 ? std::clamp(smoothing, 0, 100) : 0);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ok;
}

namespace {

// The window's picture as a placeable metafile of x by y units at unitsPerInch (fewer units per inch
// when a size goes beyond the header's 16-bit fields); empty when it cannot be made.
std::vector<unsigned char> PlaceableMetafile(HWND window, int x, int y, int unitsPerInch, int whiteBackground) {
  if (!window || x <= 0 || y <= 0 || unitsPerInch <= 0) return {};
  const int largest = std::max(x, y);
  if (largest > 32767) {
    const double f = 32767.0 / largest;
    x = std::max(1, static_cast<int>(x * f));
    y = std::max(1, static_cast<int>(y * f));
    unitsPerInch = std::max(1, static_cast<int>(unitsPerInch * f));
  }
  HDC dc = platform::CreateMetafileContext(x, y);
  if (!dc) return {};
  PictureOptions options;
  options.right = x;
  options.bottom = y;
  options.mapping = 1;
  options.whiteBackground = static_cast<short>(whiteBackground);
  options.dpiX = options.dpiY = unitsPerInch;
  SendMessage(window, kDrawPictureMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&options));
  const std::vector<unsigned char> metafile = platform::FinishMetafile(dc);
  if (metafile.empty()) return {};
  // The placeable header: key, handle, bounding box, units per inch, reserved, checksum of the ten words.
  const std::uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                   static_cast<std::uint16_t>(unitsPerInch), 0, 0};
  std::uint16_t checksum = 0;
  for (const std::uint16_t w : words) checksum ^= w;
  std::vector<unsigned char> bytes;
  for (const std::uint16_t w : words) {
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));
    bytes.push_back(static_cast<unsigned char>(w >> 8));
  }
  bytes.push_back(static_cast<unsigned char>(checksum & 0xFF));
  bytes.push_back(static_cast<unsigned char>(checksum >> 8));
  bytes.insert(bytes.end(), metafile.begin(), metafile.end());
  return bytes;
}

}  // namespace

bool PictureSettings::WriteMetafile(HWND window, const std::string& path, int x, int y, int unitsPerInch) const {
  if (path.empty()) return false;
  const std::vector<unsigned char> bytes = PlaceableMetafile(window, x, y, unitsPerInch, whiteBackground);
  if (bytes.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

bool PictureSettings::Write(HWND window, const std::string& path) const {
  if (format == 2)
    return WriteMetafile(window, path, static_cast<int>(width / 0.0254 * 1200), static_cast<int>(height / 0.0254 * 1200), 1200);
  return WriteRaster(window, path, static_cast<int>(width), static_cast<int>(height));
}

namespace {

// The options panel's controls.
constexpr int kSizeModeList = 1001;
constexpr int kUnitsList = 1002;
constexpr int kWidthField = 1003;
constexpr int kHeightField = 1004;
constexpr int kWhiteBox = 1007;
constexpr int kHelpButton = 1008;
constexpr int kQualityBar = 1009;
constexpr int kSmoothingBar = 1010;
constexpr int kQualityValue = 1011;
constexpr int kSmoothingValue = 1012;
constexpr WORD kFieldLeft = 0x0200;  // an edit lost the focus
// The drop-down lists' messages.
constexpr UINT kComboAdd = 0x0143, kComboReset = 0x014B, kComboCurrent = 0x0147, kComboSelect = 0x014E;
constexpr WORD kComboChanged = 1;

// The types of the dialog's list, in their order, with their extensions; WMF only when it is offered.
constexpr const char* kTypeEntries[] = {"WMF(*.wmf)", "BMP(*.bmp)", "GIF(*.gif)", "PCX(*.pcx)",
                                        "PNG(*.png)", "TIFF(*.tif)", "JPEG(*.jpg)"};
constexpr const char* kTypeExtensions[] = {"wmf", "bmp", "gif", "pcx", "png", "tif", "jpg"};

// The working values of picture export: loaded from the settings the dialog is opened for, copied back
// on OK.
struct WorkingPicture {
  double width = 0, height = 0;
  int whiteBackground = 0, format = 0, quality = 75, smoothing = 75;
};
WorkingPicture g_working;

// What the panel keeps from one opening to the next, for the whole run.
struct PanelMemory {
  int sizeMode = 0;
  int unitsIndex = 0;  // of the length units, for metafiles
  int pixelWidth = 0, pixelHeight = 0;
  double metreWidth = 0, metreHeight = 0;
  double ratio = 1;  // height over width, taken when the panel opens
};
PanelMemory g_panel;
// For one opening: the window whose picture is saved, the file-name field locked, the type offset (a
// format code is the type's 1-based index plus it), the length units' factors, and whether the panel
// was shown at all.
HWND g_panelWindow = nullptr;
bool g_nameLocked = false;
int g_typeOffset = 2;
std::vector<double> g_unitFactors;
bool g_panelShown = false;

// The folder (with its separator) and the extension (with its ".") of the last series of pictures.
std::string g_seriesFolder, g_seriesExtension;

bool PanelIsMetafile() { return g_working.format == 2; }

int Selection(HWND panel, int list) { return static_cast<int>(SendDlgItemMessage(panel, list, kComboCurrent, 0, 0)); }

double SelectedUnitFactor(HWND panel) {
  const int i = Selection(panel, kUnitsList);
  if (i < 0) return 0;
  if (!PanelIsMetafile()) return 1;
  return i < static_cast<int>(g_unitFactors.size()) ? g_unitFactors[static_cast<std::size_t>(i)] : 0;
}

// A size into its field: metres in the chosen length unit ("%3.5f") for metafiles, whole pixels otherwise;
// a field whose text was selected has the new text selected.
void SetSizeField(HWND panel, int field, double value) {
  const double factor = SelectedUnitFactor(panel);
  if (factor <= 0) return;
  char text[64];
  if (PanelIsMetafile()) std::snprintf(text, sizeof text, "%3.5f", value / factor);
  else std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  DWORD from = 0, to = 0;
  SendDlgItemMessage(panel, field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  SetDlgItemText(panel, field, text);
  if (to > from + 1) SendDlgItemMessage(panel, field, EM_SETSEL, 0, -1);
}

void ShowSizes(HWND panel) {
  SetSizeField(panel, kWidthField, PanelIsMetafile() ? g_panel.metreWidth : g_panel.pixelWidth);
  SetSizeField(panel, kHeightField, PanelIsMetafile() ? g_panel.metreHeight : g_panel.pixelHeight);
}

// A size field in metres (metafiles) or pixels; -1 when it is no number, below 0.01, or for a metafile
// above 1 metre.
double ReadSizeField(HWND panel, int field) {
  char text[81] = {};
  GetDlgItemText(panel, field, text, sizeof text);
  char* end = nullptr;
  const double v = std::strtod(text, &end) * SelectedUnitFactor(panel);
  if (end == text || v < 0.01 || (PanelIsMetafile() && v > 1)) return -1;
  return v;
}

void ApplySizeMode(HWND panel) {
  const BOOL fixed = Selection(panel, kSizeModeList) <= 0;
  SendDlgItemMessage(panel, kWidthField, EM_SETREADONLY, fixed, 0);
  SendDlgItemMessage(panel, kHeightField, EM_SETREADONLY, fixed, 0);
  if (fixed) {
    GetWindowPictureSize(g_panelWindow, &g_panel.pixelWidth, &g_panel.pixelHeight, &g_panel.metreWidth, &g_panel.metreHeight);
    ShowSizes(panel);
  }
}

void ShowTrackbarValue(HWND panel, int bar, int label) {
  const auto pos = static_cast<int>(SendDlgItemMessage(panel, bar, TBM_GETPOS, 0, 0));
  SetDlgItemText(panel, label, (std::to_string(pos) + "%").c_str());
}

// A size typed into one field: the other follows in the proportional mode. A value out of bounds is
// left for the OK to refuse.
void SizeFieldLeft(HWND panel, int field) {
  const double v = ReadSizeField(panel, field);
  if (v < 0) return;
  const int mode = Selection(panel, kSizeModeList);
  const double r = g_panel.ratio > 0 ? g_panel.ratio : 1;
  const bool wide = field == kWidthField;
  if (PanelIsMetafile()) {
    (wide ? g_panel.metreWidth : g_panel.metreHeight) = v;
    if (mode == 1) (wide ? g_panel.metreHeight : g_panel.metreWidth) = wide ? r * v : v / r;
  } else {
    (wide ? g_panel.pixelWidth : g_panel.pixelHeight) = static_cast<int>(v);
    if (mode == 1) (wide ? g_panel.pixelHeight : g_panel.pixelWidth) = static_cast<int>((wide ? r * v : v / r) + 0.5);
  }
  ShowSizes(panel);
}

// The controls for the type chosen: the JPEG options for JPEG only; the units list holds the length
// units for metafiles (the remembered one selected) and the single "pixel" for raster pictures.
void UpdateFormatControls(HWND panel) {
  const BOOL jpeg = g_working.format == 8;
  for (const int id : {kQualityBar, kSmoothingBar, kQualityValue, kSmoothingValue}) EnableWindow(GetDlgItem(panel, id), jpeg);
  for (const int id : {kSizeModeList, kWhiteBox, kWidthField, kHeightField, kUnitsList}) EnableWindow(GetDlgItem(panel, id), TRUE);
  if (PanelIsMetafile()) {
    SendDlgItemMessage(panel, kUnitsList, kComboReset, 0, 0);
    const NamedUnitRow* rows = GetNamedUnits();
    for (int i = 0; i < saUnits::kNamedUnitCount; ++i)
      if (rows[i].kind == 1) SendDlgItemMessage(panel, kUnitsList, kComboAdd, 0, reinterpret_cast<LPARAM>(rows[i].name));
    const int selected = std::clamp(g_panel.unitsIndex, 0, std::max(0, static_cast<int>(g_unitFactors.size()) - 1));
    SendDlgItemMessage(panel, kUnitsList, kComboSelect, static_cast<WPARAM>(selected), 0);
  } else {
    // Leaving the metafile's units: the one chosen is kept for the next metafile.
    if (SendDlgItemMessage(panel, kUnitsList, 0x0146 /* CB_GETCOUNT */, 0, 0) > 1)
      g_panel.unitsIndex = std::max(0, Selection(panel, kUnitsList));
    SendDlgItemMessage(panel, kUnitsList, kComboReset, 0, 0);
    SendDlgItemMessage(panel, kUnitsList, kComboAdd, 0, reinterpret_cast<LPARAM>("pixel"));
    SendDlgItemMessage(panel, kUnitsList, kComboSelect, 0, 0);
  }
  ShowSizes(panel);
}

// The type chosen in the file dialog: its extension becomes the default one, its code the format.
void ApplySelectedType(HWND panel, const OPENFILENAME& ofn) {
  const int first = g_typeOffset - 1;  // the first type's place in kTypeEntries
  const int n = std::clamp(static_cast<int>(ofn.nFilterIndex), 1, 7 - first);
  SendMessage(GetParent(panel), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(kTypeExtensions[first + n - 1]));
  g_working.format = n + g_typeOffset;
  UpdateFormatControls(panel);
}

BOOL CALLBACK DisableFirstEdit(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassName(window, name, sizeof name);
  if (GetWindow(window, GW_OWNER) || std::string(name).size() != 4) return TRUE;
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper != "EDIT") return TRUE;
  EnableWindow(window, FALSE);
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The file dialog's own file-name field (its first edit window) is disabled.
void DisableFileNameEdit(HWND fileDialog) {
  HWND found = nullptr;
  EnumChildWindows(fileDialog, DisableFirstEdit, reinterpret_cast<LPARAM>(&found));
}

// The file dialog placed below the main window's bars, its options panel centred across the screen.
void PlaceFileDialog(HWND panel) {
  HWND dialog = GetParent(panel);
  RECT client{}, panelRect{}, dialogRect{};
  if (!kvShell || !kvShell->GetClient() || !GetWindowRect(kvShell->GetClient(), &client)) return;
  GetWindowRect(panel, &panelRect);
  GetWindowRect(dialog, &dialogRect);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (panelRect.right - dialogRect.left)) / 2;
  SetWindowPos(dialog, nullptr, x, client.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitPanel(HWND panel, const OPENFILENAME& ofn) {
  g_panelShown = true;
  g_panelWindow = reinterpret_cast<HWND>(ofn.lCustData);
  // The size modes: the window's own size, proportional, free.
  SendDlgItemMessage(panel, kSizeModeList, kComboReset, 0, 0);
  kvstring modes;
  LoadResString(modes, 43);
  std::string text = modes.str();
  if (text.empty()) text = "1\\2\\3";
  for (std::size_t from = 0;;) {
    const std::size_t cut = text.find('\\', from);
    SendDlgItemMessage(panel, kSizeModeList, kComboAdd, 0, reinterpret_cast<LPARAM>(text.substr(from, cut - from).c_str()));
    if (cut == std::string::npos) break;
    from = cut + 1;
  }
  SendDlgItemMessage(panel, kSizeModeList, kComboSelect, static_cast<WPARAM>(std::clamp(g_panel.sizeMode, 0, 2)), 0);
  // Sizes never entered are the window's own.
  if (g_panel.pixelWidth <= 0 || g_panel.pixelHeight <= 0 || g_panel.metreWidth <= 0 || g_panel.metreHeight <= 0) {
    int px = 0, py = 0;
    double mw = 0, mh = 0;
    GetWindowPictureSize(g_panelWindow, &px, &py, &mw, &mh);
    if (g_panel.pixelWidth <= 0 || g_panel.pixelHeight <= 0) g_panel.pixelWidth = px, g_panel.pixelHeight = py;
    if (g_panel.metreWidth <= 0 || g_panel.metreHeight <= 0) g_panel.metreWidth = mw, g_panel.metreHeight = mh;
  }
  ApplySizeMode(panel);
  g_panel.ratio = g_panel.metreWidth > 0 ? g_panel.metreHeight / g_panel.metreWidth : 1;
  g_unitFactors.clear();
  const NamedUnitRow* rows = GetNamedUnits();
  for (int i = 0; i < saUnits::kNamedUnitCount; ++i)
    if (rows[i].kind == 1) g_unitFactors.push_back(rows[i].factor);
  // The JPEG options: 0 to 100, a tick every 10.
  const struct {
    int bar, label, y, position;
  } bars[] = {{kQualityBar, kQualityValue, 140, g_working.quality}, {kSmoothingBar, kSmoothingValue, 172, g_working.smoothing}};
  for (const auto& b : bars) {
    HWND bar = CreateWindowEx(0, kTrackbarClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 110, b.y, 148, 28, panel,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.bar)), nullptr, nullptr);
    SendMessage(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    for (int t = 10; t < 100; t += 10) SendMessage(bar, TBM_SETTIC, 0, t);
    SendMessage(bar, TBM_SETPOS, TRUE, std::clamp(b.position, 0, 100));
    ShowTrackbarValue(panel, b.bar, b.label);
  }
  ApplySelectedType(panel, ofn);
  // The white background is offered at every opening.
  CheckDlgButton(panel, kWhiteBox, BST_CHECKED);
  if (kvShell)
    if (HICON help = LoadIcon(kvShell->GetResources(), MAKEINTRESOURCE(203)))
      SendDlgItemMessage(panel, kHelpButton, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(help));
}

// The user's OK: both sizes must be valid, else the dialog stays with the bad field selected.
bool PanelAccepts(HWND panel) {
  for (const int field : {kWidthField, kHeightField}) {
    if (ReadSizeField(panel, field) < 0) {
      MessageBeep(MB_ICONEXCLAMATION);
      SetFocus(GetDlgItem(panel, field));
      SendDlgItemMessage(panel, field, EM_SETSEL, 0, -1);
      return false;
    }
  }
  g_working.width = ReadSizeField(panel, kWidthField);
  g_working.height = ReadSizeField(panel, kHeightField);
  g_working.whiteBackground = IsDlgButtonChecked(panel, kWhiteBox) == BST_CHECKED ? 1 : 0;
  g_working.quality = static_cast<int>(SendDlgItemMessage(panel, kQualityBar, TBM_GETPOS, 0, 0));
  g_working.smoothing = static_cast<int>(SendDlgItemMessage(panel, kSmoothingBar, TBM_GETPOS, 0, 0));
  g_panel.sizeMode = std::max(0, Selection(panel, kSizeModeList));
  if (PanelIsMetafile()) g_panel.unitsIndex = std::max(0, Selection(panel, kUnitsList));
  return true;
}

UINT_PTR CALLBACK SavePictureHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitPanel(panel, *reinterpret_cast<const OPENFILENAME*>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
      if (!n || !n->lpOFN) return FALSE;
      if (n->hdr.code == CDN_INITDONE) {
        PlaceFileDialog(panel);
        if (g_nameLocked) DisableFileNameEdit(GetParent(panel));
      } else if (n->hdr.code == CDN_TYPECHANGE) {
        ApplySelectedType(panel, *n->lpOFN);
      } else if (n->hdr.code == CDN_FILEOK) {
        if (PanelAccepts(panel)) return FALSE;
        SetWindowLongPtr(panel, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HSCROLL: {
      const HWND bar = reinterpret_cast<HWND>(lParam);
      if (bar == GetDlgItem(panel, kQualityBar)) ShowTrackbarValue(panel, kQualityBar, kQualityValue);
      if (bar == GetDlgItem(panel, kSmoothingBar)) ShowTrackbarValue(panel, kSmoothingBar, kSmoothingValue);
      return TRUE;
    }
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/imagetofile1_p0.htm");
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kHelpButton && code == BN_CLICKED) {
        if (kvShell) kvShell->ShowHelpTopic("::/imagetofile1_p0.htm");
        return TRUE;
      }
      if (id == kSizeModeList && code == kComboChanged) {
        ApplySizeMode(panel);
        return TRUE;
      }
      if (id == kUnitsList && code == kComboChanged) {
        ShowSizes(panel);
        return TRUE;
      }
      if ((id == kWidthField || id == kHeightField) && code == kFieldLeft) {
        SizeFieldLeft(panel, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The extension of a file name, lower-cased, with its "." (empty without one).
std::string LowerExtension(const std::string& name) {
  const std::size_t file = name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < file) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

PictureSettings::PictureSettings()
    : width(g_working.width),
      height(g_working.height),
      format(g_working.format),
      quality(g_working.quality),
      smoothing(g_working.smoothing) {}

std::string PictureSettings::AskFileName(HWND window, int flags, const std::string& initialName, bool lock) {
  if (!window) return {};
  g_working = WorkingPicture{width, height, whiteBackground, format, quality, smoothing};
  const bool metafiles = (flags & 1) != 0;
  g_typeOffset = metafiles ? 1 : 2;
  g_nameLocked = lock;
  g_panelShown = false;
  struct Done {
    ~Done() {
      g_nameLocked = false;
      g_unitFactors.clear();
      g_panelWindow = nullptr;
    }
  } done;
  const int first = g_typeOffset - 1, types = 7 - first;
  std::string filter;
  for (int i = first; i < 7; ++i) {
    filter += kTypeEntries[i];
    filter.push_back('\0');
    filter += std::string("*.") + kTypeExtensions[i];
    filter.push_back('\0');
  }
  filter.push_back('\0');
  kvstring title;
  LoadResString(title, 42);
  const std::string caption = title.str().substr(0, 127);
  char file[1024] = {};
  initialName.copy(file, sizeof file - 1);
  OPENFILENAME ofn;
  ofn.hwndOwner = window;
  ofn.lCustData = reinterpret_cast<LPARAM>(window);
  ofn.hInstance = kvShell ? kvShell->GetResources() : nullptr;
  ofn.lpTemplateName = "SAVEPICTURE";
  ofn.lpfnHook = SavePictureHook;
  ofn.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(g_working.format - g_typeOffset > 0 ? g_working.format - g_typeOffset : 1);
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = "bmp";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR | OFN_NONETWORKBUTTON |
              OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
  if (!GetSaveFileName(&ofn)) return {};
  std::string name = file;
  if (!g_panelShown) {
    // Answered without the dialog's panel (a scripted answer): the panel's choices as it opens (a white
    // background; the window's own size when none is set), the type from the name or the list.
    int chosen = FormatOfFileName(name);
    if (chosen == 0 || (chosen == 2 && !metafiles)) {
      const int index = first + std::clamp(static_cast<int>(ofn.nFilterIndex), 1, types) - 1;
      chosen = index + 2;
      if (LowerExtension(name) != std::string(".") + kTypeExtensions[index]) name += std::string(".") + kTypeExtensions[index];
    }
    g_working.format = chosen;
    g_working.whiteBackground = 1;
    if (g_working.width <= 0 || g_working.height <= 0) {
      int px = 0, py = 0;
      double mw = 0, mh = 0;
      GetWindowPictureSize(window, &px, &py, &mw, &mh);
      g_working.width = chosen == 2 ? mw : px;
      g_working.height = chosen == 2 ? mh : py;
    }
  }
  width = g_working.width;
  height = g_working.height;
  whiteBackground = g_working.whiteBackground;
  format = g_working.format;
  quality = g_working.quality;
  smoothing = g_working.smoothing;
  return name;
}

std::string PictureSettings::SaveAs(HWND window, int flags, const std::string& suggestedName) {
  const std::string name = AskFileName(window, flags, suggestedName, false);
  if (name.empty()) return {};
  return Write(window, name) ? name : std::string();
}

bool PictureSettings::SaveSeries(HWND window, bool ask, int flags, const std::string& name) {
  if (!window) return false;
  if (ask) {
    const std::string chosen = AskFileName(window, flags, name, true);
    if (chosen.empty()) return false;
    const std::size_t cut = chosen.find_last_of("/\\");
    g_seriesFolder = cut == std::string::npos ? std::string() : chosen.substr(0, cut + 1);
    g_seriesExtension = LowerExtension(chosen);
  }
  Write(window, g_seriesFolder + name + g_seriesExtension);
  return true;
}

}  // namespace velto::plots
