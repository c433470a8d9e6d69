// The widget a 3-D canvas draws on: an OpenGL context of its own drawing into a framebuffer object the
// size of the widget, whose picture the widget paints as an image. The window around it stays a plain
// raster window: painting the picture costs a read of the widget's own pixels, not a composition of the
// whole top-level window through OpenGL on every update (which, on a software renderer, cost more than
// drawing the picture itself).
//
// The picture stays between frames (drawing adds to it, as fading and motion trails need) until the
// widget's size changes.
#pragma once

#include <QtGui/QImage>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QWidget>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace velto::render {

class GLPictureWidget : public QWidget {
 public:
  explicit GLPictureWidget(const QSurfaceFormat& format, QWidget* parent = nullptr);
  ~GLPictureWidget() override;
  // The picture widget among the children of `parent` (the first found), or null.
  static GLPictureWidget* FindIn(QWidget* parent);

  // Whether the context is made (once the widget was first shown on a window of the screen).
  bool isValid() const;
  QOpenGLContext* context() const;
  // Makes the context current with the widget's framebuffer bound (made again, empty, at a new size).
  void makeCurrent();
  void doneCurrent();
  // The picture in the framebuffer now; a null image before the context is made.
  QImage grabFramebuffer();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void Initialize();
  bool BindFramebuffer();

  QSurfaceFormat format_;
  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
  bool tried_ = false;
};

}  // namespace velto::render
