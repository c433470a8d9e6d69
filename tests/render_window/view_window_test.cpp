// The 3-D display on a real program window (a Qt OpenGL widget with a compatibility context) on a
// virtual X display with Mesa's software renderer; the picture is read back from the widget.
#include "elements/bodies/SolidPrimitives.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include "render/GLPictureWidget.h"
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace velto::render;

namespace {

class Ball : public mvkImage {
 public:
  Ball(const vector3& centre, double radius, COLORREF colour)
      : mvkImage(111, 2, 1, -1, nullptr, false), centre_(centre), radius_(radius), colour_(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    auto s = std::make_unique<mvkGeomSphere>(colour_, false);
    s->Set(trans(centre_), radius_, 3);
    GetPrimitives().Add(std::move(s));
  }
  void Move(const vector3& c) {
    centre_ = c;
    RebuildPrimitives();
  }

 private:
  vector3 centre_;
  double radius_;
  COLORREF colour_;
};

bool WaitUntil(const std::function<bool()>& ready) {
  QElapsedTimer t;
  t.start();
  while (!ready() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return ready();
}

}  // namespace

TEST(ViewWindow, DrawsTheSceneIntoTheWidgetAndKeepsTheTrail) {
  static int argc = 1;
  static char name[] = "test_render_window";
  static char* argv[] = {name, nullptr};
  platform::InitApplication(argc, argv);
  Easel3D::ResetProgramStateForTests();
  QWidget window;
  window.resize(300, 200);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 255));
  window.setPalette(palette);
  auto* surface = new QtGLSurface(&window);
  velto::render::GLPictureWidget* widget = surface->GetWidget();
  Display3D display{std::unique_ptr<GLSurface>(surface), 4};
  display.SetZoom(2.0);  // 200 pixels high: 50 pixels per unit
  display.GetSettings().flags = 1 | 2;  // shaded, with the motion trail
  display.GetSettings().trailShading = 16;
  display.GetSettings().depthShading = 0;
  Ball ball({-1.0, 0, 0}, 0.5, RGB(255, 0, 0));
  display.AddObject(&ball);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return surface->IsReady(); })) << "no OpenGL context on the window";
  display.BuildScene(true, false);
  display.ShowScene();
  QImage picture = widget->grabFramebuffer();
  ASSERT_EQ(picture.width(), 300);
  EXPECT_GT(qRed(picture.pixel(100, 100)), 150);
  EXPECT_LT(qGreen(picture.pixel(100, 100)), 80);
  EXPECT_EQ(picture.pixel(250, 100) & 0xFFFFFF, 0xFFFFFFu);
  // The ball moves right; a frame that keeps the trail fades the old picture a quarter of the way to
  // the background (trail shading 16: alpha 128/512) instead of clearing it.
  ball.Move({1.0, 0, 0});
  display.BuildScene(true, true);
  display.ShowScene();
  picture = widget->grabFramebuffer();
  if (const char* dir = std::getenv("VELTO_SCREENSHOT_DIR")) {
    QDir().mkpath(dir);
    picture.save(QString(dir) + "/view-window-trail.png");
  }
  EXPECT_GT(qRed(picture.pixel(200, 100)), 150);  // the ball where it is now
  const QRgb old = picture.pixel(100, 100);        // and a faded copy where it was
  EXPECT_GT(qRed(old), 200);
  EXPECT_GT(qGreen(old), 30);
  EXPECT_LT(qGreen(old), 200);
}
