#include "plots/PictureExport.h"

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
constexpr int kQualityBar = 1009;
constexpr int kSmoothingBar = 1010;
constexpr int kQualityValue = 1011;
constexpr int kSmoothingValue = 1012;
constexpr WORD kFieldLeft = 0x0200;  // an edit lost the focus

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
HWND g_panelWindow = nullptr;  // the window whose picture is saved
std::vector<double> g_unitFactors;  // metres per unit of the units list, for this opening

bool PanelIsMetafile() { return g_working.format == 2; }

double SelectedUnitFactor(HWND dialog) {
  const auto i = static_cast<int>(SendDlgItemMessage(dialog, kUnitsList, LB_GETCURSEL, 0, 0));
  if (!PanelIsMetafile()) return i < 0 ? 0 : 1;
  return i >= 0 && i < static_cast<int>(g_unitFactors.size()) ? g_unitFactors[static_cast<std::size_t>(i)] : 0;
}

// A size into its field: metres in the chosen length unit ("%3.5f") for metafiles, whole pixels otherwise.
void SetSizeField(HWND dialog, int field, double value) {
  const double factor = SelectedUnitFactor(dialog);
  if (factor <= 0) return;
  char text[64];
  if (PanelIsMetafile()) std::snprintf(text, sizeof text, "%3.5f", value / factor);
  else std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  SetDlgItemText(dialog, field, text);
}

void ShowSizes(HWND dialog) {
  SetSizeField(dialog, kWidthField, PanelIsMetafile() ? g_panel.metreWidth : g_panel.pixelWidth);
  SetSizeField(dialog, kHeightField, PanelIsMetafile() ? g_panel.metreHeight : g_panel.pixelHeight);
}

// A size field in metres (metafiles) or pixels; -1 when it is no number, below 0.01, or for a metafile
// above 1 metre.
double ReadSizeField(HWND dialog, int field) {
  char text[81] = {};
  GetDlgItemText(dialog, field, text, sizeof text);
  char* end = nullptr;
  const double v = std::strtod(text, &end) * SelectedUnitFactor(dialog);
  if (end == text || v < 0.01 || (PanelIsMetafile() && v > 1)) return -1;
  return v;
}

void ApplySizeMode(HWND dialog) {
  const int mode = static_cast<int>(SendDlgItemMessage(dialog, kSizeModeList, LB_GETCURSEL, 0, 0));
  const BOOL fixed = mode <= 0;
  SendDlgItemMessage(dialog, kWidthField, EM_SETREADONLY, fixed, 0);
  SendDlgItemMessage(dialog, kHeightField, EM_SETREADONLY, fixed, 0);
  if (fixed) {
    GetWindowPictureSize(g_panelWindow, &g_panel.pixelWidth, &g_panel.pixelHeight, &g_panel.metreWidth, &g_panel.metreHeight);
    ShowSizes(dialog);
  }
}

void ShowTrackbarValue(HWND dialog, int bar, int label) {
  const auto pos = static_cast<int>(SendDlgItemMessage(dialog, bar, TBM_GETPOS, 0, 0));
  SetDlgItemText(dialog, label, (std::to_string(pos) + "%").c_str());
}

// A size typed into one field: the other follows in the proportional mode. A value out of bounds is
// left for the OK to refuse.
void SizeFieldLeft(HWND dialog, int field) {
  const double v = ReadSizeField(dialog, field);
  if (v < 0) return;
  const int mode = static_cast<int>(SendDlgItemMessage(dialog, kSizeModeList, LB_GETCURSEL, 0, 0));
  const double r = g_panel.ratio > 0 ? g_panel.ratio : 1;
  const bool wide = field == kWidthField;
  if (PanelIsMetafile()) {
    (wide ? g_panel.metreWidth : g_panel.metreHeight) = v;
    if (mode == 1) (wide ? g_panel.metreHeight : g_panel.metreWidth) = wide ? r * v : v / r;
  } else {
    (wide ? g_panel.pixelWidth : g_panel.pixelHeight) = static_cast<int>(v);
    if (mode == 1) (wide ? g_panel.pixelHeight : g_panel.pixelWidth) = static_cast<int>((wide ? r * v : v / r) + 0.5);
  }
  ShowSizes(dialog);
}

// The units list: the length units of the named-unit table for metafiles, "pixel" for raster pictures.
void FillUnits(HWND dialog) {
  SendDlgItemMessage(dialog, kUnitsList, LB_RESETCONTENT, 0, 0);
  g_unitFactors.clear();
  if (PanelIsMetafile()) {
    const NamedUnitRow* rows = GetNamedUnits();
    for (int i = 0; i < saUnits::kNamedUnitCount; ++i) {
      if (rows[i].kind != 1) continue;
      SendDlgItemMessage(dialog, kUnitsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows[i].name));
      g_unitFactors.push_back(rows[i].factor);
    }
    const int selected = std::clamp(g_panel.unitsIndex, 0, static_cast<int>(g_unitFactors.size()) - 1);
    SendDlgItemMessage(dialog, kUnitsList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  } else {
    SendDlgItemMessage(dialog, kUnitsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("pixel"));
    SendDlgItemMessage(dialog, kUnitsList, LB_SETCURSEL, 0, 0);
  }
}

INT_PTR CALLBACK PictureOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_panelWindow = reinterpret_cast<HWND>(lParam);
      int px = 0, py = 0;
      double mw = 0, mh = 0;
      GetWindowPictureSize(g_panelWindow, &px, &py, &mw, &mh);
      g_panel.ratio = mw > 0 ? mh / mw : 1;
      if (g_panel.pixelWidth <= 0 || g_panel.pixelHeight <= 0) {
        g_panel.pixelWidth = px;
        g_panel.pixelHeight = py;
      }
      if (g_panel.metreWidth <= 0 || g_panel.metreHeight <= 0) {
        g_panel.metreWidth = mw;
        g_panel.metreHeight = mh;
      }
      SendDlgItemMessage(dialog, kSizeModeList, LB_SETCURSEL, static_cast<WPARAM>(g_panel.sizeMode), 0);
      FillUnits(dialog);
      ApplySizeMode(dialog);
      ShowSizes(dialog);
      // The JPEG options, usable for JPEG only.
      const BOOL jpeg = g_working.format == 8;
      const struct {
        int bar, label, y, position;
      } bars[] = {{kQualityBar, kQualityValue, 166, g_working.quality}, {kSmoothingBar, kSmoothingValue, 198, g_working.smoothing}};
      for (const auto& b : bars) {
        HWND bar = CreateWindowEx(0, kTrackbarClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 110, b.y, 148, 28, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.bar)), nullptr, nullptr);
        SendMessage(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        for (int t = 10; t < 100; t += 10) SendMessage(bar, TBM_SETTIC, 0, t);
        SendMessage(bar, TBM_SETPOS, TRUE, std::clamp(b.position, 0, 100));
        ShowTrackbarValue(dialog, b.bar, b.label);
        EnableWindow(bar, jpeg);
        EnableWindow(GetDlgItem(dialog, b.label), jpeg);
      }
      // The white background is offered at every opening.
      CheckDlgButton(dialog, kWhiteBox, BST_CHECKED);
      return TRUE;
    }
    case WM_HSCROLL: {
      const HWND bar = reinterpret_cast<HWND>(lParam);
      if (bar == GetDlgItem(dialog, kQualityBar)) ShowTrackbarValue(dialog, kQualityBar, kQualityValue);
      if (bar == GetDlgItem(dialog, kSmoothingBar)) ShowTrackbarValue(dialog, kSmoothingBar, kSmoothingValue);
      return TRUE;
    }
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/imagetofile1_p0.htm");
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kSizeModeList && code == LBN_SELCHANGE) {
        ApplySizeMode(dialog);
        return TRUE;
      }
      if (id == kUnitsList && code == LBN_SELCHANGE) {
        ShowSizes(dialog);
        return TRUE;
      }
      if ((id == kWidthField || id == kHeightField) && code == kFieldLeft) {
        SizeFieldLeft(dialog, id);
        return TRUE;
      }
      if (id == IDOK) {
        for (const int field : {kWidthField, kHeightField}) {
          if (ReadSizeField(dialog, field) < 0) {
            MessageBeep(MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dialog, field));
            SendDlgItemMessage(dialog, field, EM_SETSEL, 0, -1);
            return TRUE;
          }
        }
        g_working.width = ReadSizeField(dialog, kWidthField);
        g_working.height = ReadSizeField(dialog, kHeightField);
        g_working.whiteBackground = IsDlgButtonChecked(dialog, kWhiteBox) == BST_CHECKED ? 1 : 0;
        g_working.quality = static_cast<int>(SendDlgItemMessage(dialog, kQualityBar, TBM_GETPOS, 0, 0));
        g_working.smoothing = static_cast<int>(SendDlgItemMessage(dialog, kSmoothingBar, TBM_GETPOS, 0, 0));
        g_panel.sizeMode = std::max(0, static_cast<int>(SendDlgItemMessage(dialog, kSizeModeList, LB_GETCURSEL, 0, 0)));
        if (PanelIsMetafile()) {
          g_panel.unitsIndex = std::max(0, static_cast<int>(SendDlgItemMessage(dialog, kUnitsList, LB_GETCURSEL, 0, 0)));
          g_panel.metreWidth = g_working.width;
          g_panel.metreHeight = g_working.height;
        } else {
          g_panel.pixelWidth = static_cast<int>(g_working.width);
          g_panel.pixelHeight = static_cast<int>(g_working.height);
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

std::string PictureSettings::AskFileName(HWND window, int flags, const std::string& initialName) {
  if (!window) return {};
  g_working = WorkingPicture{width, height, whiteBackground, format, quality, smoothing};
  // The types in the dialog's order and their codes; WMF first when it is offered.
  static const int kCodes[] = {2, 3, 4, 5, 6, 7, 8};
  static const char* const kExtensions[] = {"wmf", "bmp", "gif", "pcx", "png", "tif", "jpg"};
  const bool metafiles = (flags & 1) != 0;
  const int first = metafiles ? 0 : 1, types = 7 - first;
  char file[1024] = {};
  initialName.copy(file, sizeof file - 1);
  static const char* const kEntries[] = {"WMF(*.wmf)", "BMP(*.bmp)", "GIF(*.gif)", "PCX(*.pcx)",
                                         "PNG(*.png)", "TIFF(*.tif)", "JPEG(*.jpg)"};
  std::string filter;
  for (int i = first; i < 7; ++i) {
    filter += kEntries[i];
    filter.push_back('\0');
    filter += std::string("*.") + kExtensions[i];
    filter.push_back('\0');
  }
  filter.push_back('\0');
  OPENFILENAME ofn;
  ofn.hwndOwner = window;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(std::max(1, g_working.format - (first + 1)));
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // No default extension: a name typed without one takes the extension of the type chosen.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetSaveFileName(&ofn)) return {};
  std::string name = file;
  int chosen = FormatOfFileName(name);
  if (chosen == 0 || (chosen == 2 && !metafiles)) {
    const int index = first + std::clamp(static_cast<int>(ofn.nFilterIndex), 1, types) - 1;
    chosen = kCodes[index];
    name += std::string(".") + kExtensions[index];
  }
  g_working.format = chosen;
  if (kvShell) {
    const INT_PTR answer = DialogBoxParam(kvShell->GetResources(), "SAVEPICTURE", window, PictureOptionsProc,
                                          reinterpret_cast<LPARAM>(window));
    if (answer != IDOK) return {};
  } else if (chosen == 2 && (g_working.width <= 0 || g_working.height <= 0)) {
    // Without the panel a metafile takes the window's own size.
    int px = 0, py = 0;
    GetWindowPictureSize(window, &px, &py, &g_working.width, &g_working.height);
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
  const std::string name = AskFileName(window, flags, suggestedName);
  if (name.empty()) return {};
  if (format == 2) return Write(window, name) ? name : std::string();
  RECT client{};
  GetClientRect(window, &client);
  const int cx = width > 0 ? static_cast<int>(width) : static_cast<int>(client.right - client.left);
  const int cy = height > 0 ? static_cast<int>(height) : static_cast<int>(client.bottom - client.top);
  return WriteRaster(window, name, cx, cy) ? name : std::string();
}

}  // namespace velto::plots
