// Pictures of windows in files: a memory picture of the asked size, drawn by the window itself (message
// 6046 with a PictureOptions record in lParam and the device context in wParam), then written in the
// chosen format.
//
// Format codes: 2 WMF, 3 BMP, 4 GIF, 5 PCX, 6 PNG, 7 TIFF, 8 JPEG (0: none chosen yet). The raster
// formats this build writes are BMP, PNG, TIFF and JPEG; the others are refused (false).
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace velto::plots {

constexpr unsigned kDrawPictureMessage = 6046;

// The file format of a code ("BMP", "PNG", "TIF", "JPG"), or null when no writer is there for it.
const char* RasterFormatName(int format);
// The code of a file name's extension (".png" -> 6), 0 when none fits.
int FormatOfFileName(const std::string& name);

class PictureSettings {
 public:
  double width = 0;   // pixels for raster formats
  double height = 0;
  int whiteBackground = 0;
  int format = 0;
  int quality = 75;   // JPEG, 0..100
  int smoothing = 75;

  // Draws the window's picture into a cx x cy memory picture and writes it to the file in `format`.
  bool WriteRaster(HWND window, const std::string& path, int cx, int cy) const;
  // WriteRaster with the sizes truncated to whole pixels.
  bool Write(HWND window, const std::string& path) const;
  // Asks for the file with the save dialog (the types the writers know; a size of 0 takes the window's
  // client size) and writes the picture; the chosen name, or empty when cancelled or not written.
  std::string SaveAs(HWND window, const std::string& suggestedName);
  // Puts the window's picture on the clipboard as a bitmap of the window's client size; false when the
  // window has no area or there is no clipboard.
  bool SavePicture(HWND window) const;
};

}  // namespace velto::plots
