// The canvas surface of a program window: a picture widget (render/GLPictureWidget.h) filling the
// window, with a compatibility profile context of its own (immediate mode, bitmaps, stipple, display
// lists) and a picture that stays between frames (partial update), so that fading and motion trails
// blend over the previous picture. Drawing happens outside the widget's paint event; Swap asks the widget
// to show the picture.
#pragma once

#include "render/GLSurface.h"

class QImage;
class QRubberBand;
class QWidget;

namespace velto::render {

class GLPictureWidget;

class QtGLSurface : public GLSurface {
 public:
  // A new OpenGL widget inside the parent widget, filling it; the parent owns it.
  explicit QtGLSurface(QWidget* parent);
  // The same inside the widget of a program window.
  static QtGLSurface* ForWindow(HWND window);
  ~QtGLSurface() override;

  bool HasContext() const override;
  bool IsReady() const override;
  bool MakeCurrent() override;
  bool IsCurrent() const override;
  void DoneCurrent() override;
  bool Swap() override;
  RECT GetClientRect() const override;
  COLORREF GetBackgroundRGB() const override;
  void ShowBand(const RECT* band) override;
  bool IsContextLost() const override;
  bool ReadPicture(int& width, int& height, std::vector<std::uint8_t>& rgb) const override;

  GLPictureWidget* GetWidget() const { return widget_; }
  // Keeps bands of the parent's height free above and below the picture (pixels), for the bars of
  // the window; the top band's height.
  void SetMargins(int top, int bottom);
  int GetTop() const;

 private:
  GLPictureWidget* widget_;
  QRubberBand* band_ = nullptr;
};

// The picture of an image as rows of RGB bytes, top row first; false for a null image.
bool ImageToRgbRows(const QImage& picture, int& width, int& height, std::vector<std::uint8_t>& rgb);

}  // namespace velto::render
