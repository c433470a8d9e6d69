#include "plots/PictureExport.h"

#include "plots/Easel.h"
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

bool PictureSettings::Write(HWND window, const std::string& path) const {
  return WriteRaster(window, path, static_cast<int>(width), static_cast<int>(height));
}

}  // namespace velto::plots
