// The numbers and captions of a project's 3-D views in the running program: views are numbered 1 to 32,
// each new one taking the lowest free number, a 33rd is refused with its box and makes no window, and the
// number of a closed view goes to the next one. A view of the root assembly is captioned by its number,
// one showing another assembly by that assembly; a camera view by the camera's name, followed by the
// assembly it shows when that is not the root.
#include "desk/InfoDesk.h"
#include "model/AssemblyLeast.h"
#include "render/Camera.h"
#include "tests/frame/BenchProgramFixture.h"
#include "ui/CameraDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velto::test::BenchProgram;
using velto::ui::BenchWindow;

std::string CaptionOf(HWND w) {
  char text[256] = {};
  GetWindowText(w, text, sizeof text);
  return kvstring(text).ToUtf8();
}

std::string ResourceText(int id) {
  kvstring text;
  LoadResString(text, id);
  return text.ToUtf8();
}

TEST(BenchWindow, ViewsAreNumberedUpTo32AndCaptionedByWhatTheyShow) {
  velto::test::TempDir parts;
  velto::test::WriteFile(parts / "part.vlr", "point c=point( 0 [m], 0 [m], 0 [m] );\n"
                                              "solid s=sphere( c, 0.5 [m], mass = 1 [kg] );\n");
  BenchProgram p("point origin=point( 0 [m], 0 [m], 0 [m] );\n"
                 "solid a=sphere( origin, 0.5 [m], mass = 1 [kg] );\n"
                 "point p3=point( 3 [m], 0 [m], 0 [m] );\n"
                 "node n=nodePoint( p3 );\n"
                 "assembly side=assembly( \"" + (parts / "part.vlr").string() + "\", n );\n"
                 "point eye=point( 0 [m], -5 [m], 0 [m] );\n"
                 "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
                 "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n");
  ASSERT_NE(p.bench, nullptr);
  const std::string view = ResourceText(14), assemblyText = ResourceText(203);
  ASSERT_FALSE(view.empty());
  ASSERT_FALSE(assemblyText.empty());

  std::vector<BenchWindow*> views{p.bench};
  EXPECT_EQ(p.bench->GetViewNumber(), 1);
  EXPECT_EQ(CaptionOf(p.bench->GetWindow()), view + " 1");
  for (int n = 2; n <= 32; ++n) {
    BenchWindow* v = BenchWindow::OpenNew();
    ASSERT_NE(v, nullptr) << n;
    EXPECT_EQ(v->GetViewNumber(), n);
    EXPECT_EQ(CaptionOf(v->GetWindow()), view + " " + std::to_string(n));
    views.push_back(v);
  }
  velto::test::PumpMessages();
  const std::size_t windows = BenchWindow::All().size();
  p.boxes.boxes.clear();
  EXPECT_EQ(BenchWindow::OpenNew(), nullptr);
  velto::test::PumpMessages();
  EXPECT_EQ(BenchWindow::All().size(), windows) << "no 33rd view";
  ASSERT_EQ(p.boxes.boxes.size(), 1u);
  EXPECT_EQ(p.boxes.boxes[0].text.ToUtf8(), "Невозможно создать окно для вида проекта!");
  EXPECT_EQ(p.boxes.boxes[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));

  // View 7 closed: the next view is number 7 again.
  SendMessage(views[6]->GetWindow(), WM_CLOSE, 0, 0);
  velto::test::PumpMessages();
  EXPECT_EQ(BenchWindow::All().size(), windows - 1);
  BenchWindow* seventh = BenchWindow::OpenNew();
  ASSERT_NE(seventh, nullptr);
  EXPECT_EQ(seventh->GetViewNumber(), 7);
  EXPECT_EQ(CaptionOf(seventh->GetWindow()), view + " 7");

  // Another assembly shown, and the root again.
  auto* side = dynamic_cast<assembly*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("side")));
  ASSERT_NE(side, nullptr);
  seventh->ShowChosenAssembly(side);
  EXPECT_EQ(CaptionOf(seventh->GetWindow()), assemblyText + " side");
  seventh->ShowChosenAssembly(p.m->GetProject()->GetRoot());
  EXPECT_EQ(CaptionOf(seventh->GetWindow()), view + " 7");

  // A camera view (a number freed for it first) goes by its camera, and by the assembly it shows.
  auto* cam = dynamic_cast<camera*>(p.m->GetProject()->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  SendMessage(views[3]->GetWindow(), WM_CLOSE, 0, 0);
  velto::test::PumpMessages();
  HWND camView = velto::ui::OpenCameraWindow(cam);
  ASSERT_NE(camView, nullptr);
  velto::test::PumpMessages();
  EXPECT_EQ(CaptionOf(camView), "cam");
  BenchWindow* camBench = nullptr;
  for (BenchWindow* b : BenchWindow::All())
    if (b->GetWindow() == camView) camBench = b;
  ASSERT_NE(camBench, nullptr);
  EXPECT_EQ(camBench->GetViewNumber(), 4);
  camBench->ShowChosenAssembly(side);
  EXPECT_EQ(CaptionOf(camView), "cam (" + assemblyText + " side)");
}

}  // namespace
