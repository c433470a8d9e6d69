// The running program for the tests of a project's 3-D view on a display (Mesa's software renderer on a
// virtual X display): a project written from its text and opened, its view moved to 640 x 480 and
// waited for until it has drawn its first picture. Qt dialogs the program opens modally are handed to
// `onDialog` (rejected without one), message boxes are recorded and answered Cancel.
#pragma once

#include "Interface/InterfaceMain.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MouseInput.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"

#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include "render/GLPictureWidget.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velto::test {

// Whether the tests run on a display where windows get an OpenGL context.
inline bool OnGlDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  return qpa && std::string(qpa) == "xcb";
}

// Pumps the program's messages until done() holds; done() at the end. The bound is one for a busy
// machine, never a time to wait: at least half a minute whatever ms says (a smaller ms only ever read as
// "soon"), so that a test goes on as soon as the program is ready and fails only when it never is.
inline bool BenchPumpUntil(const std::function<bool()>& done, int ms = 30000) {
  const qint64 bound = std::max(ms, 30000);
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < bound) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Pumps the program's messages for ms milliseconds: what a person holding a key or a button for that
// long gives the program.
inline void BenchPumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A point of a view's picture (pixels from its top left corner, as the view projects the scene) in the
// view window's client coordinates, where the mouse is aimed: the picture begins below the tool bar.
inline POINT ViewPoint(ui::BenchWindow* view, double x, double y) {
  return POINT{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)) + view->GetPictureTop()};
}

// The middle of a view's picture, `shift` pixels to the right.
inline POINT ViewMiddle(ui::BenchWindow* view, int shift = 0) {
  RECT r{};
  GetClientRect(view->GetWindow(), &r);
  const int top = view->GetPictureTop();
  return POINT{r.right / 2 + shift, top + (r.bottom - top) / 2};
}

class BenchProgram {
 public:
  explicit BenchProgram(const std::string& text, const char* language = "russian") {
    WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") + language + "\"\n");
    program = std::make_unique<RunningProgram>(SW_SHOW);
    previousHook_ = SetModalQtDialogHook([this](QDialog& d) {
      if (onDialog) onDialog(d);
      else d.reject();
    });
    file = dir / "view.vlr";
    WriteFile(file, text);
    m = CreateProjectManager();
    if (!m || !m->Open(kvstring(file.string()), true, false)) return;
    frame = kvShell->GetFrame();
    // The frame where the clicks on its menus are computed.
    PlaceFrameForClicks();
    velto::frame::ShowProjectWindows(frame, false);
    bench = velto::ui::BenchWindow::Find(m);
    if (!bench) return;
    MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
    surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    // A canvas that can never draw (no OpenGL on the display) is known as such once its window is on the
    // screen: the view gives it up then, and so does this wait.
    if (!surface) return;
    const velto::render::Easel3D& canvas = bench->GetDisplay().GetCanvas();
    BenchPumpUntil([&] { return surface->IsReady() || !canvas.CanBecomeReady(); }, 3000);
    if (!surface->IsReady()) return;
    if (!BenchPumpUntil([&] { return bench->HasPicture(); })) return;
    Settle(std::chrono::seconds(5));
    ready = true;
  }
  ~BenchProgram() {
    SetModalQtDialogHook(previousHook_);
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
  }
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;

  // A command chosen with a click on its item of the frame's menus, the view made the active window first
  // (the menu bar holds the active view's menus, and the frame hands their commands to it).
  void Command(UINT id) { Command(bench, id); }
  void Command(velto::ui::BenchWindow* view, UINT id) {
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view->GetWindow()), 0);
    EXPECT_EQ(ChooseFromFrameMenu(id), MenuChoice::kChosen) << "the item of command " << id;
  }
  // The view's picture as it draws it now.
  QImage Picture() { return Picture(bench); }
  static QImage Picture(velto::ui::BenchWindow* view) {
    auto* s = dynamic_cast<velto::render::QtGLSurface*>(&view->GetDisplay().GetCanvas().GetSurface());
    view->Redraw();
    return s ? s->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32) : QImage();
  }

  BoxRecorder boxes{IDCANCEL};
  std::unique_ptr<RunningProgram> program;
  TempDir dir;
  std::filesystem::path file;
  manager* m = nullptr;
  HWND frame = nullptr;
  velto::ui::BenchWindow* bench = nullptr;
  velto::render::QtGLSurface* surface = nullptr;
  bool ready = false;
  std::function<void(QDialog&)> onDialog;

 private:
  std::function<void(QDialog&)> previousHook_;
};

}  // namespace velto::test
