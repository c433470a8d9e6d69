// The 2-D drawing surface of the plots: a window or a device context for the length of one drawing pass,
// with a logical coordinate system (the plot's own units, y up) mapped onto a rectangle of the device.
//
// The Easel always computes device coordinates itself: a logical point (x, y) of the active system goes
// to X = (x - originX) * scaleX + deviceX, Y = (y - originY) * scaleY + deviceY, scaleY negative so that y
// grows upwards on a device whose y grows downwards. The drawing area is the picture options' area when
// options are in force (pictures, headless drawing), else the window's client rectangle.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace velto::plots {

// A 2-D pen: colour, GDI pen style, width in logical units (0: the thinnest line).
struct PenStyle {
  COLORREF colour = 0;
  int style = 0;
  double width = 0.0;
};

// How a window draws its picture for export: the area in device units and the drawing choices.
struct PictureOptions {
  int left = 0, top = 0, right = 0, bottom = 0;
  short printer = 0;
  short mapping = 0;
  short noBackground = 1;
  short drawFrame = 0;
  short whiteBackground = 0;
  short screenCopy = 1;
  short askRedraw = 1;
  double dpiX = 0, dpiY = 0;
};

// Background colours: the plots' small colour table (index 0 white, 1 black, 2 light grey, 3 dark grey,
// 4 grid grey); an index at or above 100 is refused.
COLORREF PlotColour(int index);

// Hue, lightness and saturation in 0..252 (252 stands for 360 degrees and for full lightness and
// saturation); a grey has saturation 0 and hue 168.
struct Hls {
  int h, l, s;
};
Hls ColorRGBToHLS(COLORREF colour);
COLORREF ColorHLSToRGB(int h, int l, int s);
int HueToRGB(int m1, int m2, int h);

// The interface font of the plots' texts.
const std::string& GetFontFaceName();
void SetFontFaceName(const char* face);

class Easel {
 public:
  // backIndex >= 100 is the program error "Easel:error index of color".
  Easel(HWND window, int backIndex);
  virtual ~Easel();
  Easel(const Easel&) = delete;
  Easel& operator=(const Easel&) = delete;

  virtual int SetBackColor(int colour);
  virtual int GetBackColor() const { return backColour_; }
  virtual void GetBackRGB(int& r, int& g, int& b) const;

  // A pass on dc (null: none can be made without one on this platform, false).
  bool BeginDraw(HDC dc);
  void EndDraw();
  bool IsDrawing() const { return drawing_; }
  HDC dc() const { return dc_; }
  HWND window() const { return window_; }
  void SetWindow(HWND w) { window_ = w; }

  void SetOutputOptions(const PictureOptions& options);
  void ResetOutputOptions();
  bool OptionsSet() const { return optionsSet_; }

  RECT GetDrawingRect();
  bool SetLogicalRect(double x1, double y1, double x2, double y2);
  double SetIsotropicWidth(double x1, double y1, double x2);
  bool SetLogicalSquare(double half, double cx, double cy);
  bool BeginPixelMode();
  bool SetClipWindow(double x1, double y1, double x2, double y2);
  bool SetInnerWindow(double x1, double y1, double x2, double y2);
  void ResetClipWindow();
  bool ToDevice(double& x, double& y) const;
  double DeviceToLogicalX(int a) const { return (a - deviceX_) / scaleX_ + originX_; }
  double DeviceToLogicalY(int a) const { return (a - deviceY_) / scaleY_ + originY_; }
  double DeviceToLogicalWidth(int a) const { return a / scaleX_; }
  double DeviceToLogicalHeight(int a) const { return a / scaleY_; }
  double LogicalToDeviceWidth(double w) const;
  double LogicalToDeviceHeight(double h) const;
  double GetLogicalHeight() const { return mapped_ ? baseHeight_ : 0.0; }
  bool IsMapped() const { return mapped_; }

  // Drawing (Easel drawing operations).
  int PenWidthToDevice(const PenStyle& pen) const;
  void MovePenTo(double x, double y);
  void DrawLineTo(const PenStyle& pen, double x, double y);
  void DrawPolyline(const PenStyle& pen, const double* xs, const double* ys, int n);
  void DrawDevicePolyline(const PenStyle& pen, const POINT* points, int n);
  bool FillRect(COLORREF colour, double x1, double y1, double x2, double y2);
  void DrawCross(COLORREF colour, double x, double y);
  void EraseCross(double x, double y);
  // Text with its top left corner at (x, y); angle in tenths of a degree (900: upwards).
  void OutText(const std::string& text, COLORREF colour, double height, double width, double x, double y,
               const std::string& face, double angle);
  double GetTextWidth(const std::string& text, double height, double width, const std::string& face,
                      double angle);
  // Fills the area of a text with the background colour.
  void EraseTextArea(const std::string& text, double height, double width, double x, double y,
                     const std::string& face, double angle);
  // Level -1 or 256 and beyond: the whole area in the background colour; 0 nothing; between: the
  // drawing fades towards the background.
  void EraseBackground(int level);

  // The colour filter: white drawn as black on white-background pictures.
  COLORREF Filter(COLORREF c) const;

 protected:
  double baseWidth_ = 0, baseHeight_ = 0, width_ = 0, height_ = 0;
  double baseScaleX_ = 0, baseScaleY_ = 0, scaleX_ = 0, scaleY_ = 0;
  double deviceX_ = 0, deviceY_ = 0, baseDeviceX_ = 0, baseDeviceY_ = 0;
  double baseOriginX_ = 0, baseOriginY_ = 0, originX_ = 0, originY_ = 0;
  double clipX1_ = 0, clipX2_ = 0, clipY1_ = 0, clipY2_ = 0;
  RECT optionsRect_{0, 0, 0, 0};
  bool drawing_ = false, mapped_ = false, clipWindow_ = false, clipPending_ = false, innerWindow_ = false;
  bool noBackground_ = false, drawFrame_ = false, whiteBackground_ = false, optionsSet_ = false;
  short mapping_ = 0;
  HDC dc_ = nullptr;
  HWND window_ = nullptr;
  int backColour_ = 0;
  bool backIsRgb_ = false;

 private:
  void SelectClip();
  void ResetMapping(double W, double H, double L, double T, double scaleX, double scaleY);
};

// The line buffer of one curve in device units (the points are converted when they are set).
class Line2D {
 public:
  // capacity < 0 or no Easel: program error " Error Line2D:\r\n number point < 0 or pEasel == NULL".
  Line2D(Easel* easel, int capacity);
  void SetPen(const PenStyle& pen) { pen_ = pen; }
  // Point n (0 starts again, else the current count) becomes the converted (x, y).
  void SetX(int n, double x, double y);
  void Draw();
  int Count() const { return count_; }
  const POINT* Points() const { return points_.data(); }

 private:
  Easel* easel_;
  PenStyle pen_;
  std::vector<POINT> points_;
  int count_ = 0;
};

}  // namespace velto::plots
