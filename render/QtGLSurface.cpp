#include "render/QtGLSurface.h"

#include <QtGui/QImage>
#include <algorithm>

#include "platform/internal/QtBridge.h"
#include "render/GLPictureWidget.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtGui/QWindow>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QWidget>

namespace velto::render {

namespace {
// Keeps the OpenGL widget as large as its parent less the bands kept free above and below it.
constexpr const char* kTopMargin = "veltoTopMargin";
constexpr const char* kBottomMargin = "veltoBottomMargin";

QRect PictureArea(const QWidget* parent, const QWidget* child) {
  const int top = child->property(kTopMargin).toInt(), bottom = child->property(kBottomMargin).toInt();
  const QRect r = parent->rect();
  return QRect(r.left(), r.top() + top, r.width(), std::max(0, r.height() - top - bottom));
}

class FillParent : public QObject {
 public:
  FillParent(QWidget* parent, QWidget* child) : QObject(child), child_(child) { parent->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize) child_->setGeometry(PictureArea(static_cast<QWidget*>(watched), child_));
    return false;
  }

 private:
  QWidget* child_;
};

QSurfaceFormat CanvasFormat() {
  QSurfaceFormat format;
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  return format;
}
}  // namespace

QtGLSurface::QtGLSurface(QWidget* parent) : widget_(new GLPictureWidget(CanvasFormat(), parent)) {
  // Moves without a button reach the window behind the picture too (its read-out and cursor follow
  // the mouse).
  widget_->setMouseTracking(true);
  if (parent) {
    widget_->setGeometry(parent->rect());
    new FillParent(parent, widget_);
  }
  widget_->show();
}

QtGLSurface* QtGLSurface::ForWindow(HWND window) {
  QWidget* w = platform::internal::WidgetOf(window);
  return w ? new QtGLSurface(w) : nullptr;
}

QtGLSurface::~QtGLSurface() = default;

void QtGLSurface::SetMargins(int top, int bottom) {
  const qreal ratio = widget_->devicePixelRatioF();
  widget_->setProperty(kTopMargin, static_cast<int>(top / ratio));
  widget_->setProperty(kBottomMargin, static_cast<int>(bottom / ratio));
  if (QWidget* parent = widget_->parentWidget()) widget_->setGeometry(PictureArea(parent, widget_));
}

int QtGLSurface::GetTop() const {
  return static_cast<int>(widget_->property(kTopMargin).toInt() * widget_->devicePixelRatioF());
}

bool QtGLSurface::HasContext() const {
  // Known to have failed only once the widget was on an exposed window and still has no valid context.
  if (widget_->isValid()) return true;
  QWindow* window = widget_->window()->windowHandle();
  return !(widget_->isVisible() && window && window->isExposed());
}

bool QtGLSurface::IsReady() const { return widget_->isValid(); }

bool QtGLSurface::MakeCurrent() {
  // The widget makes its context when it is first shown; a widget that cannot have one stays invalid.
  if (!widget_->isValid()) return false;
  widget_->makeCurrent();
  return QOpenGLContext::currentContext() == widget_->context();
}

bool QtGLSurface::IsCurrent() const {
  return widget_->isValid() && QOpenGLContext::currentContext() == widget_->context();
}

void QtGLSurface::DoneCurrent() {
  if (widget_->isValid()) widget_->doneCurrent();
}

bool QtGLSurface::Swap() {
  widget_->update();
  return true;
}

RECT QtGLSurface::GetClientRect() const {
  const qreal ratio = widget_->devicePixelRatioF();
  return RECT{0, 0, static_cast<LONG>(widget_->width() * ratio), static_cast<LONG>(widget_->height() * ratio)};
}

COLORREF QtGLSurface::GetBackgroundRGB() const {
  const QColor c = widget_->parentWidget() ? widget_->parentWidget()->palette().color(QPalette::Window)
                                           : QColor(255, 255, 255);
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

void QtGLSurface::ShowBand(const RECT* band) {
  if (!band) {
    if (band_) band_->hide();
    return;
  }
  if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, widget_);
  const qreal ratio = widget_->devicePixelRatioF();
  band_->setGeometry(QRect(QPoint(static_cast<int>(band->left / ratio), static_cast<int>(band->top / ratio)),
                           QPoint(static_cast<int>(band->right / ratio), static_cast<int>(band->bottom / ratio))));
  band_->show();
}

bool QtGLSurface::IsContextLost() const { return widget_->isValid() && !widget_->context()->isValid(); }

bool QtGLSurface::ReadPicture(int& width, int& height, std::vector<std::uint8_t>& rgb) const {
  if (!IsReady()) return false;
  return ImageToRgbRows(widget_->grabFramebuffer(), width, height, rgb);
}

bool ImageToRgbRows(const QImage& picture, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return false;
  width = image.width();
  height = image.height();
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    std::copy_n(image.constScanLine(y), 3 * width, rgb.data() + static_cast<std::size_t>(y) * 3 * width);
  return true;
}

}  // namespace velto::render
