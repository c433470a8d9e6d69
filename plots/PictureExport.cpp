#include "plots/PictureExport.h"

#include "plots/Easel.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cctype>

namespace velto::plots {

const char* RasterFormatName(int format) {
  switch (format) {
    case 3: return "BMP";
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

bool PictureSettings::WriteRaster(HWND window, const std::string& path, int cx, int cy) const {
  const char* kind = RasterFormatName(format);
  if (!window || !kind || cx <= 0 || cy <= 0) return false;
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
  const bool ok = platform::SaveBitmapFile(bitmap, path.c_str(), kind, format == 8 ? std::clamp(quality, 0, 100) : -1);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ok;
}

bool PictureSettings::SavePicture(HWND window) const {
  RECT client{};
  if (!window || !GetClientRect(window, &client)) return false;
  const int cx = client.right - client.left, cy = client.bottom - client.top;
  if (cx <= 0 || cy <= 0) return false;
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
  SendMessage(window, kDrawPictureMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&options));
  SelectObject(dc, old);
  DeleteDC(dc);
  const bool placed = platform::SetClipboardBitmap(bitmap);
  DeleteObject(bitmap);
  return placed;
}

bool PictureSettings::Write(HWND window, const std::string& path) const {
  return WriteRaster(window, path, static_cast<int>(width), static_cast<int>(height));
}

std::string PictureSettings::SaveAs(HWND window, const std::string& suggestedName) {
  if (!window) return {};
  // The types in the dialog's order and their codes.
  static const int kCodes[] = {3, 6, 7, 8};
  static const char* const kExtensions[] = {"bmp", "png", "tif", "jpg"};
  char file[512] = {};
  suggestedName.copy(file, sizeof file - 1);
  OPENFILENAME ofn;
  ofn.hwndOwner = window;
  ofn.lpstrFilter = "BMP(*.bmp)\0*.bmp\0PNG(*.png)\0*.png\0TIFF(*.tif)\0*.tif\0JPEG(*.jpg)\0*.jpg\0\0";
  ofn.nFilterIndex = 1;
  for (int i = 0; i < 4; ++i)
    if (kCodes[i] == format) ofn.nFilterIndex = static_cast<DWORD>(i + 1);
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // No default extension: a name typed without one takes the extension of the type chosen.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetSaveFileName(&ofn)) return {};
  std::string name = file;
  int chosen = FormatOfFileName(name);
  if (!RasterFormatName(chosen)) {
    const int index = std::clamp(static_cast<int>(ofn.nFilterIndex), 1, 4) - 1;
    chosen = kCodes[index];
    name += std::string(".") + kExtensions[index];
  }
  format = chosen;
  RECT client{};
  GetClientRect(window, &client);
  const int cx = width > 0 ? static_cast<int>(width) : static_cast<int>(client.right - client.left);
  const int cy = height > 0 ? static_cast<int>(height) : static_cast<int>(client.bottom - client.top);
  return WriteRaster(window, name, cx, cy) ? name : std::string();
}

}  // namespace velto::plots
