// Pictures of windows in files: a memory picture of the asked size, drawn by the window itself (message
// 6046 with a PictureOptions record in lParam and the device context in wParam), then written in the
// chosen format.
//
// Format codes: 2 WMF, 3 BMP, 4 GIF, 5 PCX, 6 PNG, 7 TIFF, 8 JPEG (0: none chosen yet). WMF files are
// placeable metafiles (a 22-byte header with the picture's size in units per inch before the metafile).
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace velto::plots {

constexpr unsigned kDrawPictureMessage = 6046;

// The file format of a code ("BMP", "GIF", "PCX", "PNG", "TIF", "JPG"), or null when no writer is there
// for it.
const char* RasterFormatName(int format);
// The code of a file name's extension (".png" -> 6), 0 when none fits.
int FormatOfFileName(const std::string& name);

// The window's client size in pixels (each at least 1) and in metres (pixels x 0.0254 / dots per inch).
void GetWindowPictureSize(HWND window, int* px, int* py, double* widthMetres, double* heightMetres);

class PictureSettings {
 public:
  // The choices of the last picture saved anywhere in the program (size, format, JPEG options), on no
  // white background; a window made after a picture was saved elsewhere offers that picture's choices.
  PictureSettings();

  double width = 0;   // pixels for raster formats, metres for WMF
  double height = 0;
  int whiteBackground = 0;
  int format = 0;
  int quality = 75;   // JPEG, 0..100
  int smoothing = 75;

  // Draws the window's picture into a cx x cy memory picture and writes it to the file in `format`; with
  // an empty path the picture goes to the clipboard instead.
  bool WriteRaster(HWND window, const std::string& path, int cx, int cy) const;
  // Puts the window's picture on the clipboard at the window's own size (sizes taken in metres, drawn on
  // the window's background): a bitmap, and without `bitmap` beside it a placeable metafile in units of
  // 0.01 mm (2540 an inch) as "image/x-wmf". False when there is no window or no clipboard.
  bool SavePicture(HWND window, bool bitmap);
  // Draws the window's picture into a metafile of x by y units at unitsPerInch (message 6046 with mapping
  // 1: the window computes its own coordinates) and writes it as a placeable metafile. A size beyond the
  // header's 16-bit fields (32767) is drawn at fewer units per inch, so that the picture keeps its size in
  // inches. False, without a message, when the file cannot be written (no partial file stays).
  bool WriteMetafile(HWND window, const std::string& path, int x, int y, int unitsPerInch) const;
  // WMF: WriteMetafile at 1200 units per inch from the size in metres; the raster formats: WriteRaster
  // with the sizes truncated to whole pixels.
  bool Write(HWND window, const std::string& path) const;
  // Asks for the file and the picture's options in one dialog: the save dialog (WMF first when flags
  // bit 0 is set, then the raster types) with the options panel "SAVEPICTURE" beside its file list (the
  // size: the window's own, proportional or free, in pixels, or for WMF in a length unit between 0.01 and
  // 1 metre; a white background; JPEG quality and smoothing). With `lock` the file-name field cannot be
  // edited (folder and type only). On OK the choices become this object's and the chosen name is
  // returned; empty when cancelled. Answered without the panel (a scripted answer), the type comes from
  // the name or the type list, the background is white and an unset size is the window's own.
  std::string AskFileName(HWND window, int flags, const std::string& initialName, bool lock = false);
  // AskFileName, then the picture written; the chosen name, or empty when cancelled or not written.
  std::string SaveAs(HWND window, int flags, const std::string& suggestedName);
  // The pictures of several windows into one folder in one format, each under its own name: with `ask`
  // the dialog (the name shown, not editable) chooses the folder and the type, remembered for the whole
  // run; without it the picture goes to the remembered folder + name + extension (the bare name before
  // any series was asked for). False when there is no window or the dialog was cancelled.
  bool SaveSeries(HWND window, bool ask, int flags, const std::string& name);
  // Raster types only.
  std::string SaveAs(HWND window, const std::string& suggestedName) { return SaveAs(window, 0, suggestedName); }
};

}  // namespace velto::plots
