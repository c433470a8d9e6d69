// Flexible bodies in the program's 3-D view on a real window: the cantilever's mesh drawn through its
// deformed grid points during a run and when its journal is played back (where the run's node atoms had
// the tip), and a mode shape of the mode-shape dialog drawn at the pixels that the mode vector and the
// view's projection give. Needs a display with OpenGL (the suite's entry under a window manager); skipped
// elsewhere.
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/FEMSettingsPage.h"
#include "Interface/InterfaceMain.h"
#include "Interface/ModeShapeDialog.h"
#include "desk/WindowShell.h"
#include "elements/bodies/Body.h"
#include "elements/flex/FlexBody.h"
#include "elements/flex/FlexBodyData.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "plots/TableDiagram.h"
#include "render/Display3D.h"
#include "render/CanvasMath.h"
#include "render/Easel3D.h"
#include "render/FEDisplay.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "shell/ObjectMenu.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"
#include "ui/ObjectCommands.h"
#include "ui/PlaybackRun.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QLineEdit>
#include "render/GLPictureWidget.h"
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Chooses the command's item with a click on the frame's menus.
void FlexCommand(UINT id) {
  EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
}

bool FlexReddish(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

// A red cantilever (the example's beam) pulled sideways (−y, in the picture's plane) by 50 N from rest.
// Every accepted step is an output step that the view draws (twice: the new state and the step done);
// the implicit method's steps are not held down by the beam's highest modes as an explicit method's
// are (some three hundred steps instead of over five thousand, each drawn on the software renderer).
const char* const kFlexProject =
    "color red=RGB( 255, 0, 0 );\n"
    "body base=body(  );\n"
    "set ground = base;\n"
    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
    "vector side=vector( 0, -1, 0 );\n"
    "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
    "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 0 ) );\n"
    "flexModel beam=flexModel( beamNode, fem, color = red );\n"
    "joint clamp=rigid( list( base, beam.FEMnode1 ) );\n"
    "function tipLoad() = 50 [N];\n"
    "force load=force( beam.FEMnode2, beam.FEMnode2.center, side, tipLoad, list( ), fixing = unlock: );\n"
    "command swing=autoNEWMARK( 0.06 [s], 1e-3 [s], 1e-9 [s], 0.004 [s], 1e-6, 1e-6 );\n"
    "set dynamics = swing;\n";

mvkFlexBody* FlexBeam(manager* m) { return dynamic_cast<mvkFlexBody*>(m->GetRoot()->FindChild("beam")); }

velto::render::FEMeshPrimitive* FlexMesh(mvkFlexBody* beam) {
  PrimitiveList& list = beam->GetPrimitives();
  for (int i = 0; i < list.GetCount(); ++i)
    if (auto* mesh = dynamic_cast<velto::render::FEMeshPrimitive*>(list.At(i))) return mesh;
  return nullptr;
}

// The picture of the view and its projection of a world point into pixels (x right, y down).
struct FlexPicture {
  QImage image;
  double ppu = 0, ch = 0, cv = 0;
  matrix placing;
  void Pixel(const vector3& world, double& x, double& y) const {
    const vector3 p = placing * world;
    x = image.width() / 2.0 + (p.x - ch) * ppu;
    y = image.height() / 2.0 - (p.y - cv) * ppu;
  }
  // Whether some pixel within r of the projection of a world point is red.
  bool RedNear(const vector3& world, int r = 2) const {
    double x, y;
    Pixel(world, x, y);
    for (int dx = -r; dx <= r; ++dx)
      for (int dy = -r; dy <= r; ++dy) {
        const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
        if (px >= 0 && py >= 0 && px < image.width() && py < image.height() && FlexReddish(image.pixel(px, py)))
          return true;
      }
    return false;
  }
};

FlexPicture FlexGrab(velto::ui::BenchWindow& bench, const char* name) {
  bench.Redraw();
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench.GetDisplay().GetCanvas().GetSurface());
  FlexPicture p;
  p.image = surface->GetWidget()->grabFramebuffer();
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    QDir().mkpath(shots);
    p.image.save(QString(shots) + "/" + name + ".png");
  }
  const velto::render::Easel3D& canvas = bench.GetDisplay().GetCanvas();
  p.ppu = canvas.GetPixelsPerUnit();
  p.ch = canvas.GetCentreH();
  p.cv = canvas.GetCentreV();
  p.placing = transpose(bench.GetDisplay().GetViewMatrix());
  return p;
}

// The colour scale in a picture: its box in pixels from the picture's centre (y up) is 15 px from the top,
// 15 px from the bottom (at least 250 px high), its right side 65 px inside the right border, 25 px wide;
// its numbers stand to the right of the ticks.
struct FlexScale {
  explicit FlexScale(const QImage& image) : w(image.width()), h(image.height()) {
    right = std::max(125.0, w / 2.0 - 65.0);
    left = right - 25.0;
    top = h / 2.0 - 15.0;
    bottom = std::min(15.0 - h / 2.0, top - 250.0);
  }
  int BandX() const { return static_cast<int>(std::lround(w / 2.0 + left + 7)); }
  int BandY(double v) const { return static_cast<int>(std::lround(h / 2.0 - (bottom + v * (top - bottom)))); }
  // Dark pixels of the numbers beside the row of a value.
  int DarkBeside(const QImage& image, double v) const {
    int dark = 0;
    for (int y = BandY(v) - 8; y <= BandY(v) + 8; ++y)
      for (int x = static_cast<int>(w / 2.0 + right + 7); x < w; ++x) dark += qGray(image.pixel(x, y)) < 100;
    return dark;
  }
  int w, h;
  double right = 0, left = 0, top = 0, bottom = 0;
};

bool FlexNearColour(QRgb c, COLORREF e, int tol) {
  return std::abs(qRed(c) - int(GetRValue(e))) <= tol && std::abs(qGreen(c) - int(GetGValue(e))) <= tol &&
         std::abs(qBlue(c) - int(GetBValue(e))) <= tol;
}

// The cantilever's project opened in the program on a display with OpenGL, its 3-D view 640×480 at the
// frame's corner with its first picture drawn; `ready` is false where the test was skipped or failed.
class FlexOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    boxes = std::make_unique<velto::test::BoxRecorder>(IDOK);
    program = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    for (const char* ext : {".bdf", ".pch"})
      fs::copy_file(velto::test::SourceDir() / "examples" / "flex" / (std::string("cantilever") + ext),
                    dir / (std::string("cantilever") + ext));
    file = dir / "beam.vlr";
    velto::test::WriteFile(file, text);
    m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring(file.string()), true, false));
    frame = kvShell->GetFrame();
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 0, 0, 1000, 800, TRUE);
    velto::test::PumpMessages();
    velto::frame::ShowProjectWindows(frame, false);
    bench = velto::ui::BenchWindow::Find(m);
    ASSERT_NE(bench, nullptr);
    MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
    surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
    ASSERT_NE(surface, nullptr);
    if (!velto::test::BenchPumpUntil([&] { return surface->IsReady(); })) GTEST_SKIP() << "no OpenGL context on the window";
    ASSERT_TRUE(velto::test::BenchPumpUntil([&] { return bench->HasPicture(); }));
    velto::test::Settle();
    ready = true;
  }
  // The view's settings (its command) with the finite-element page set by choose, then OK: whether the
  // dialog was shown once.
  bool ChooseOnFEMPage(const std::function<void(velto::iface::FEMSettingsPage&)>& choose) {
    int shown = 0;
    auto previous = SetModalQtDialogHook([&](QDialog& d) {
      auto* dialog = dynamic_cast<velto::iface::DisplaySettingsDialog*>(&d);
      if (!dialog || !dialog->FEMPage()) return d.reject();
      ++shown;
      dialog->Tabs()->setCurrentIndex(dialog->Tabs()->indexOf(dialog->FEMPage()));
      choose(*dialog->FEMPage());
      for (QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) velto::test::ClickButton(ok);
    });
    SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(bench->GetWindow()), 0);
    FlexCommand(2123);
    SetModalQtDialogHook(previous);
    return shown == 1;
  }
  // The beam and its data, present.
  void Beam(mvkFlexBody*& beam, velto::flex::FlexBodyData*& data) {
    beam = FlexBeam(m);
    ASSERT_NE(beam, nullptr);
    data = beam->GetData();
    ASSERT_NE(data, nullptr);
  }

  void TearDown() override {
    if (m) {
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
    program.reset();
    boxes.reset();
  }

  std::string text = kFlexProject;
  std::unique_ptr<velto::test::BoxRecorder> boxes;
  std::unique_ptr<velto::test::RunningProgram> program;
  velto::test::TempDir dir;
  fs::path file;
  manager* m = nullptr;
  HWND frame = nullptr;
  velto::ui::BenchWindow* bench = nullptr;
  velto::render::QtGLSurface* surface = nullptr;
  bool ready = false;
};

TEST_F(FlexOnScreen, TheCantileverIsDrawnWhereItsModalStatePutsIt) {
  if (!ready) return;
  mvkFlexBody* beam = FlexBeam(m);
  ASSERT_NE(beam, nullptr);
  velto::flex::FlexBodyData* data = beam->GetData();
  ASSERT_NE(data, nullptr);
  const int tipIndex = data->nodes.Count() - 1;  // the boundary point at x = 1 m
  ASSERT_EQ(data->nodes.NodeAt(tipIndex).position.x, 1.0);
  auto* tipChild = dynamic_cast<body*>(beam->FindChild("FEMnode2"));
  ASSERT_NE(tipChild, nullptr);

  // The undeformed beam before the run: a mesh of its 20 elements through the grid points.
  FlexGrab(*bench, "flex-rest");
  velto::render::FEMeshPrimitive* mesh = FlexMesh(beam);
  ASSERT_NE(mesh, nullptr) << "the flexible body is drawn as a finite-element mesh";
  EXPECT_EQ(mesh->GetFaces().size(), 20u);
  EXPECT_EQ(EuclidNorm(mesh->GetNodes()[static_cast<std::size_t>(tipIndex)] - vector3(1, 0, 0)), 0.0);
  // The grid point next to the tip (x = 0.95 m).
  int nearIndex = -1;
  for (int i = 0; i < data->nodes.Count(); ++i)
    if (data->nodes.NodeAt(i).position.x == 0.95) nearIndex = i;
  ASSERT_GE(nearIndex, 0);

  // The tip element (a line face of the mesh) and the place of the tip's edge point on it.
  int tipFace = -1;
  std::size_t tipPoint = 0;
  for (std::size_t e = 0; e < mesh->GetLineFaces().size(); ++e) {
    const velto::render::FlexDrawFace& f = mesh->GetFaces()[static_cast<std::size_t>(mesh->GetLineFaces()[e])];
    if (f.GetNodeCount() != 2 || (f.GetNode(0) != tipIndex && f.GetNode(1) != tipIndex)) continue;
    tipFace = static_cast<int>(e);
    tipPoint = f.GetNode(1) == tipIndex ? 1 : 0;
  }
  ASSERT_GE(tipFace, 0) << "the beam's line elements carry direction vectors";
  EXPECT_TRUE(mesh->GetEdgePoints().empty()) << "the undeformed beam is drawn straight";

  // The live run: where the kernel's node atom has the tip, and where the view drew the mesh's tip. The
  // tip's edge point is half the tip element's rest chord, (-0.025, 0, 0), turned as the node atom's axes
  // are turned (the body's frame and the tip's elastic rotation).
  std::map<double, vector3> atomTip, drawnTip, atomEdge, drawnEdge;
  // Every output step drawn (a view otherwise draws at most 60 pictures a second).
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    velto::render::FEMeshPrimitive* drawn = FlexMesh(beam);
    if (&b != bench || !drawn) return;
    const double t = velto::kernel_link::GetModelTime();
    const trans* tip = tipChild->GetTrans();
    atomTip[t] = tip->origin;
    drawnTip[t] = drawn->GetNodes()[static_cast<std::size_t>(tipIndex)];
    if (static_cast<std::size_t>(tipFace) >= drawn->GetEdgePoints().size()) return;
    atomEdge[t] = tip->origin + tip->rotation * vector3(-0.025, 0, 0);
    drawnEdge[t] = drawn->GetEdgePoints()[static_cast<std::size_t>(tipFace)][tipPoint];
  };
  FlexCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  FlexCommand(1204);
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(16);
  ASSERT_GE(atomTip.size(), 14u);
  double largest = 0.0;
  for (const auto& [t, tip] : atomTip) {
    EXPECT_NEAR(EuclidNorm(drawnTip[t] - tip), 0.0, 1e-9) << "t = " << t;
    largest = std::max(largest, -tip.y);
  }
  // 50 N swing the tip up to twice the static deflection P L³/(3 EI) = 95.2 mm.
  EXPECT_GT(largest, 0.15);
  // The tip element's end turns with the tip: its edge point is off the straight beam's line by 25 mm
  // times the sine of the tip's slope, which at twice the static deflection is near twice the static
  // slope P L²/(2 EI) = 0.143 rad.
  ASSERT_EQ(atomEdge.size(), atomTip.size());
  double turned = 0.0;
  for (const auto& [t, edge] : atomEdge) {
    EXPECT_NEAR(EuclidNorm(drawnEdge[t] - edge), 0.0, 1e-9) << "t = " << t;
    turned = std::max(turned, std::fabs((edge - atomTip[t]).y));
  }
  EXPECT_GT(turned, 0.025 * std::sin(0.2));

  // The journal played back: every frame's mesh has the tip where the run had it at the frame's time.
  FlexCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  const std::int64_t count = journal->GetFrameCount();
  ASSERT_GE(count, 14);
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  std::int64_t deepest = 0;
  for (std::int64_t k = 0; k < count; k += 3) {
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, k));
    velto::test::PumpMessages();
    bench->Redraw();
    const double t = journal->GetTime(k);
    auto at = atomTip.find(t);
    ASSERT_NE(at, atomTip.end()) << "frame " << k;
    ASSERT_NE(FlexMesh(beam), nullptr);
    const vector3 drawn = FlexMesh(beam)->GetNodes()[static_cast<std::size_t>(tipIndex)];
    EXPECT_NEAR(EuclidNorm(drawn - at->second), 0.0, 1e-9) << "frame " << k << " t = " << t;
    if (-at->second.y > -atomTip[journal->GetTime(deepest)].y) deepest = k;
  }
  // The deepest frame on the picture: red along the bent tip element, none where the straight beam was.
  ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, deepest));
  velto::test::PumpMessages();
  FlexPicture bent = FlexGrab(*bench, "flex-journal");
  const std::vector<vector3>& nodes = FlexMesh(beam)->GetNodes();
  const vector3 mid = 0.5 * (nodes[static_cast<std::size_t>(tipIndex)] + nodes[static_cast<std::size_t>(nearIndex)]);
  EXPECT_LT(mid.y, -0.1);
  EXPECT_TRUE(bent.RedNear(mid));
  EXPECT_FALSE(bent.RedNear(vector3(0.975, 0, 0)));

  if (m->IsJournalView()) m->LeaveJournalView();
  if (m->GetProject()->IsFixed()) m->EndResearch(false);

  // A mode shape: the dialog lists the modes; stopped, the view shows the chosen mode at full amplitude,
  // its largest translation 10 % of the model's diagonal (the beam's length), at the tip.
  velto::iface::ModeShapeDialog* dialog = velto::iface::OpenModeShapeDialog(*bench, *beam);
  ASSERT_NE(dialog, nullptr);
  // The shapes of the reduction the run used.
  const std::vector<DVector>* basis = beam->GetModalBasis();
  ASSERT_NE(basis, nullptr);
  const std::vector<DVector>& shapes = *basis;
  ASSERT_EQ(dialog->List()->topLevelItemCount(), static_cast<int>(shapes.size()));
  const int dofs = data->nodes.DofCount();
  int tipK = -1, nearK = -1;
  for (int k = 0; k < data->nodes.IndependentCount(); ++k) {
    if (data->nodes.Independent(k).index == tipIndex) tipK = k;
    if (data->nodes.Independent(k).index == nearIndex) nearK = k;
  }
  ASSERT_GE(tipK, 0);
  ASSERT_GE(nearK, 0);
  auto translation = [&](const DVector& phi, int k) {
    return vector3(phi[static_cast<unsigned>(6 * k)], phi[static_cast<unsigned>(6 * k + 1)], phi[static_cast<unsigned>(6 * k + 2)]);
  };
  // Each row's frequency is its shape's: sqrt(φ·Kφ / φ·Mφ) / 2π from the model's own matrices.
  for (std::size_t j = 0; j < shapes.size(); ++j) {
    DVector x(static_cast<unsigned>(dofs));
    for (int i = 0; i < dofs; ++i) x[static_cast<unsigned>(i)] = shapes[j][static_cast<unsigned>(i)];
    double quotient = 0.0;
    ASSERT_TRUE(data->RayleighQuotient(x, quotient));
    const double hz = std::sqrt(quotient) / (2.0 * M_PI);
    EXPECT_NEAR(dialog->List()->topLevelItem(static_cast<int>(j))->text(1).toDouble(), hz, 1e-6 * hz + 1e-9) << j;
  }
  // The swing's scale: the largest translation 10 % of the model's diagonal (the beam's 1 m) or the
  // largest rotation 0.5 rad, whichever is reached first.
  auto scaleOf = [&](const DVector& phi) {
    double tMax = 0.0, rMax = 0.0;
    for (int i = 0; i + 5 < dofs; i += 6) {
      tMax = std::max(tMax, std::hypot(phi[i], phi[i + 1], phi[i + 2]));
      rMax = std::max(rMax, std::hypot(phi[i + 3], phi[i + 4], phi[i + 5]));
    }
    return std::min(tMax > 1e-8 ? 0.1 / tMax : 1e300, rMax > 1e-8 ? 0.5 / rMax : 1e300);
  };
  // The mode and grid point that swing farthest in the picture's plane (y), and the point's neighbour
  // along the beam.
  int mode = 0, at = 0;
  double farthest = 0.0;
  for (std::size_t j = 0; j < shapes.size(); ++j)
    for (int k = 0; k < data->nodes.IndependentCount(); ++k)
      if (const double y = std::fabs(scaleOf(shapes[j]) * translation(shapes[j], k).y); y > farthest) {
        farthest = y;
        mode = static_cast<int>(j);
        at = k;
      }
  const vector3 atRest = data->nodes.Independent(at).position;
  int next = -1;
  for (int k = 0; k < data->nodes.IndependentCount(); ++k)
    if (std::fabs(std::fabs(data->nodes.Independent(k).position.x - atRest.x) - 0.05) < 1e-9) next = k;
  ASSERT_GE(next, 0);
  while (dialog->selectedMode != mode) dialog->NextMode();
  dialog->OnTick();
  const DVector& phi = shapes[static_cast<std::size_t>(mode)];
  const double s = scaleOf(phi);
  const vector3 expectedTip = vector3(1, 0, 0) + s * translation(phi, tipK);
  const vector3 restMid = 0.5 * (atRest + data->nodes.Independent(next).position);
  const vector3 shapeMid = restMid + 0.5 * s * (translation(phi, at) + translation(phi, next));
  ASSERT_GT(std::fabs(shapeMid.y), 0.03) << "mode " << mode;
  FlexPicture shape = FlexGrab(*bench, "flex-mode");
  ASSERT_NE(FlexMesh(beam), nullptr);
  EXPECT_NEAR(EuclidNorm(FlexMesh(beam)->GetNodes()[static_cast<std::size_t>(tipIndex)] - expectedTip), 0.0, 1e-9);
  // The picture: the tip element's middle (between the tip and its neighbour, both from the mode vector).
  EXPECT_TRUE(shape.RedNear(shapeMid));
  // Nothing on the other side, where the negative amplitude would put it (the label sits at the rest).
  EXPECT_FALSE(shape.RedNear(restMid - (shapeMid - restMid)));

  // Playing: the frames swing through zero and the negative amplitude; closing puts the beam back.
  dialog->List()->setCurrentItem(dialog->List()->topLevelItem(mode));
  dialog->StartStop();
  EXPECT_TRUE(dialog->playing);
  EXPECT_FALSE(dialog->List()->isEnabled());
  EXPECT_TRUE(dialog->PauseButton()->isEnabled());
  EXPECT_EQ(dialog->Timer()->interval(), 62);
  double low = 1.0, high = -1.0;
  for (int i = 0; i < 40; ++i) {
    dialog->OnTick();
    const double y = FlexMesh(beam)->GetNodes()[static_cast<std::size_t>(tipIndex)].y;
    low = std::min(low, y);
    high = std::max(high, y);
  }
  EXPECT_NEAR(high - low, 2.0 * std::fabs(expectedTip.y), 1e-9);
  // Closed while it plays, the swing goes on in the view without its controls.
  const auto tipY = [&] { return FlexMesh(beam)->GetNodes()[static_cast<std::size_t>(tipIndex)].y; };
  dialog->close();
  velto::test::PumpMessages();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(dialog->PlaysOn());
  std::vector<double> swinging;
  for (int i = 0; i < 8; ++i) {
    dialog->OnTick();
    swinging.push_back(tipY());
  }
  EXPECT_GT(*std::max_element(swinging.begin(), swinging.end()) - *std::min_element(swinging.begin(), swinging.end()),
            0.5 * std::fabs(expectedTip.y))
      << "still swinging";
  // The body's dialog opened again ends that swing; closed while it stands, the body is back at rest.
  QPointer<velto::iface::ModeShapeDialog> before(dialog);
  dialog = velto::iface::OpenModeShapeDialog(*bench, *beam);
  ASSERT_NE(dialog, nullptr);
  velto::test::PumpMessages();
  EXPECT_TRUE(before.isNull()) << "the dialog that played on is gone";
  dialog->OnTick();
  dialog->close();
  velto::test::PumpMessages();
  bench->Redraw();
  EXPECT_NEAR(EuclidNorm(FlexMesh(beam)->GetNodes()[static_cast<std::size_t>(tipIndex)] - vector3(1, 0, 0)), 0.0, 1e-12);

}

// The beam's menu in the view (a right click on it): a monitor of its modal coordinates, which takes a
// row per output step of a run, and a view of the beam alone with the
// mode-shape dialog beside it, which goes with its view whichever of the two is closed first.
TEST_F(FlexOnScreen, TheBeamsMenuOpensItsMonitorAndItsModeShapeView) {
  if (!ready) return;
  mvkFlexBody* beam = FlexBeam(m);
  ASSERT_NE(beam, nullptr);
  bench->Redraw();

  // The object menu that a right click on the beam's middle shows: the commands of its items and
  // submenus, and the one the test chooses.
  std::vector<int> offered;
  int choose = 0;
  std::function<void(HMENU)> collect = [&](HMENU menu) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      if (HMENU sub = GetSubMenu(menu, i))
        collect(sub);
      else
        offered.push_back(static_cast<int>(GetMenuItemID(menu, i)));
    }
  };
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    offered.clear();
    collect(menu);
    return choose;
  };
  const auto offers = [&](int command) { return std::find(offered.begin(), offered.end(), command) != offered.end(); };
  const auto rightClickOnBeam = [&](velto::ui::BenchWindow* view) {
    // The view brought to the top (over a monitor or a view opened since) with a click on its caption.
    velto::test::ClickCaption(view->GetWindow());
    const vector3 at = view->WorldToPixel(vector3(0.5, 0, 0));
    velto::test::ClickIn(view->GetWindow(), velto::test::ViewPoint(view, at.x, at.y), Qt::RightButton);
  };
  rightClickOnBeam(bench);
  // While editing: the views of the body, not its monitors.
  EXPECT_TRUE(offers(1052) && offers(1053));
  EXPECT_FALSE(offers(1048));

  // The monitor of all modal coordinates, opened when the research begins: a row per output step of the
  // run.
  FlexCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  choose = 1048;
  rightClickOnBeam(bench);
  EXPECT_TRUE(offers(1048) && offers(1049) && offers(1050) && offers(1051));
  EXPECT_FALSE(offers(1052));
  velto::objmenu::ObjectMenuTracker() = nullptr;
  ASSERT_EQ(beam->GetMonitors().size(), 1u);
  HWND window = beam->GetMonitors().front().window;
  ASSERT_TRUE(IsWindow(window));
  char title[256] = {};
  GetWindowText(window, title, sizeof title);
  kvstring name;
  beam->GetFullName(name);
  EXPECT_EQ(std::string(title), std::string(name.c_str()) + " (W)");
  velto::monitors::monitor* shown = velto::monitors::monitor::Of(window);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->HasDiagram());
  EXPECT_GE(shown->GetDiagram()->GetNColumns(), 3);
  FlexCommand(1204);
  // A row per output step (each one a frame of the run's journal), the last at the end time.
  ASSERT_NE(m->GetJournal(), nullptr);
  EXPECT_NEAR(shown->GetDiagram()->GetRowCount(), static_cast<double>(m->GetJournal()->GetFrameCount()), 1.0);
  EXPECT_GT(shown->GetDiagram()->GetRowCount(), 14);
  EXPECT_NEAR(shown->GetDiagram()->GetCElement(0, shown->GetDiagram()->GetRowCount() - 1), 0.06, 1e-9);
  if (m->GetProject()->IsFixed()) m->EndResearch(false);
  velto::test::PumpMessages();
  // Back in editing the body lets its monitors go (minimised, no more rows).
  EXPECT_TRUE(beam->GetMonitors().empty());

  // The view of the beam alone with the mode-shape dialog.
  const auto dialogs = [] {
    std::vector<velto::iface::ModeShapeDialog*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<velto::iface::ModeShapeDialog*>(w); d && d->isVisible()) found.push_back(d);
    return found;
  };
  velto::objmenu::ObjectMenuTracker() = [&](HMENU) { return 1052; };
  rightClickOnBeam(bench);
  ASSERT_EQ(velto::ui::BenchWindow::All().size(), 2u);
  velto::ui::BenchWindow* view = velto::ui::BenchWindow::All().back();
  EXPECT_EQ(view->GetFlexBody(), beam);
  ASSERT_EQ(dialogs().size(), 1u);
  QPointer<velto::iface::ModeShapeDialog> dialog(dialogs().front());
  ASSERT_NE(beam->GetModalBasis(), nullptr);
  EXPECT_EQ(dialog->List()->topLevelItemCount(), static_cast<int>(beam->GetModalBasis()->size()));
  // The view closed first: the dialog goes with it, and the ticks that were due find nothing to touch.
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view->GetWindow()), 0);
  velto::test::BenchPumpFor(300);
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(velto::ui::BenchWindow::All().size(), 1u);
  // Opened again and the dialog closed first: its view goes with it.
  rightClickOnBeam(bench);
  ASSERT_EQ(velto::ui::BenchWindow::All().size(), 2u);
  ASSERT_EQ(dialogs().size(), 1u);
  dialog = dialogs().front();
  // Its buttons as the user presses them. "Next mode" from the last row comes back to the first, and with
  // no row selected it selects the first.
  QTreeWidget* list = dialog->List();
  const int rows = list->topLevelItemCount();
  ASSERT_GE(rows, 3);
  const auto current = [list] { return list->indexOfTopLevelItem(list->currentItem()); };
  list->setCurrentItem(list->topLevelItem(rows - 1));
  velto::test::ClickButton(dialog->NextButton());
  EXPECT_EQ(dialog->selectedMode, 0);
  EXPECT_EQ(current(), 0);
  list->setCurrentItem(list->topLevelItem(2));
  list->clearSelection();
  velto::test::ClickButton(dialog->NextButton());
  EXPECT_EQ(dialog->selectedMode, 0);
  EXPECT_EQ(current(), 0);
  // Start with no row selected does nothing.
  list->clearSelection();
  velto::test::ClickButton(dialog->StartButton());
  EXPECT_FALSE(dialog->playing);
  EXPECT_EQ(dialog->StartButton()->text().toStdString(), "Start");
  // Playing: the list and the scales are closed, the pause is open.
  list->setCurrentItem(list->topLevelItem(1));
  velto::test::ClickButton(dialog->StartButton());
  EXPECT_TRUE(dialog->playing);
  EXPECT_EQ(dialog->selectedMode, 1);
  EXPECT_EQ(dialog->StartButton()->text().toStdString(), "Stop");
  EXPECT_FALSE(list->isEnabled());
  EXPECT_FALSE(dialog->AmplitudeEdit()->isEnabled() || dialog->FrequencyEdit()->isEnabled());
  EXPECT_TRUE(dialog->PauseButton()->isEnabled());
  velto::test::BenchPumpFor(200);
  // Paused: the scales open; continuing takes the edited scales for the swing, a scale outside
  // 1e-10 … 1e10 refused and kept.
  velto::test::ClickButton(dialog->PauseButton());
  EXPECT_TRUE(dialog->paused);
  EXPECT_EQ(dialog->PauseButton()->text().toStdString(), "Continue");
  EXPECT_TRUE(dialog->AmplitudeEdit()->isEnabled() && dialog->FrequencyEdit()->isEnabled());
  EXPECT_FALSE(list->isEnabled());
  dialog->AmplitudeEdit()->setText("2.5");
  dialog->FrequencyEdit()->setText("1e11");
  const auto swingSize = [&] {
    double sum = 0;
    for (int k = 0; k < dialog->Animation().GetFrameCount(); ++k)
      for (double v : dialog->Animation().GetFrame(k)) sum += std::fabs(v);
    return sum;
  };
  const double sizeBefore = swingSize();
  velto::test::ClickButton(dialog->PauseButton());
  EXPECT_FALSE(dialog->paused);
  // The change is asked for and taken at the swing's next tick, which on a busy machine may have come
  // while the click was handled: then the frames are already those of the new amplitude.
  EXPECT_TRUE(dialog->changeRequested || std::fabs(swingSize() - 2.5 * sizeBefore) <= 1e-9 * sizeBefore)
      << "swing " << sizeBefore << " -> " << swingSize();
  EXPECT_EQ(dialog->amplitudeScale, 2.5);
  EXPECT_EQ(dialog->frequencyScale, 1.0);
  EXPECT_EQ(dialog->FrequencyEdit()->text().toStdString(), "1");
  velto::test::BenchPumpFor(200);
  EXPECT_FALSE(dialog->changeRequested);
  // Closed while it stands (paused), the swing ends and the view opened for the beam goes with it (a
  // dialog closed while it plays leaves the swing playing in the view).
  velto::test::ClickButton(dialog->PauseButton());
  ASSERT_TRUE(dialog->paused);
  dialog->close();
  velto::test::BenchPumpFor(300);
  EXPECT_EQ(velto::ui::BenchWindow::All().size(), 1u);
  EXPECT_TRUE(dialogs().empty());
  velto::objmenu::ObjectMenuTracker() = nullptr;

  // A beam computed as a rigid body has no modal coordinates to watch: its monitors are no longer
  // offered. The beam's menu has no submenu for its state (only the kinds' flag settings in its table of
  // submenus have one): the option is given as a flag submenu's item gives it.
  EXPECT_TRUE(velto::ui::IsObjectCommandEnabled(1048, beam));
  ASSERT_TRUE(velto::ui::RunObjectCommand(138, beam));
  ASSERT_TRUE(beam->IsRigid());
  EXPECT_FALSE(velto::ui::IsObjectCommandEnabled(1048, beam));
  EXPECT_FALSE(velto::ui::IsObjectCommandEnabled(-10011, beam));

}

// Colouring by deformation chosen on the view's finite-element settings page: after a run the beam's grid
// points are coloured by their translations in the body's frame, and the view shows the colour scale at its
// right edge, whose top stands for the largest such translation the run has shown; once the research ends
// the scale goes.
TEST_F(FlexOnScreen, ARunColoursTheBeamByItsTranslationsWithTheScaleBeside) {
  if (!ready) return;
  mvkFlexBody* beam = nullptr;
  velto::flex::FlexBodyData* data = nullptr;
  ASSERT_NO_FATAL_FAILURE(Beam(beam, data));

  // The view's settings, the finite-element page: colouring by deformation, translations.
  ASSERT_TRUE(ChooseOnFEMPage([](velto::iface::FEMSettingsPage& page) {
    velto::test::ClickButton(page.DeformationBox());
    velto::test::ClickButton(page.TranslationsButton());
  }));
  const velto::render::FEMDisplaySettings& fem = bench->GetDisplay().GetFEMSettings();
  ASSERT_TRUE(fem.ShowsColours() && fem.deformationMode && !fem.deformationBoth && fem.deformationTranslations);

  // How far a drawn grid point is from its rest position in the body's frame (its deformation), and the
  // largest such distance in any picture of the run.
  const auto deformation = [&](int i) {
    return EuclidNorm(TransPoint(inverse(beam->GetTrans()), FlexMesh(beam)->GetNodes()[static_cast<std::size_t>(i)]) -
                      data->nodes.NodeAt(i).position);
  };
  double largest = 0.0;
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    if (&b != bench || !FlexMesh(beam)) return;
    for (int i = 0; i < data->nodes.Count(); ++i) largest = std::max(largest, deformation(i));
  };
  FlexCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  FlexCommand(1204);
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(16);
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  ASSERT_GT(largest, 0.01);
  EXPECT_NEAR(fem.GetLegendValue(), largest, 1e-9 * largest) << "the scale's top is the largest translation shown";

  FlexPicture after = FlexGrab(*bench, "flex-colours");
  const FlexScale scale(after.image);
  const int bandX = scale.BandX();
  // Halfway between rows of tenths the bands blend their rows' colours: yellow to green, green to cyan,
  // blue to magenta, magenta to red.
  const std::pair<double, COLORREF> bands[] = {
      {0.05, RGB(191, 255, 0)}, {0.35, RGB(0, 255, 191)}, {0.65, RGB(63, 0, 255)}, {0.95, RGB(255, 0, 63)}};
  for (const auto& [v, colour] : bands)
    EXPECT_TRUE(FlexNearColour(after.image.pixel(bandX, scale.BandY(v)), colour, 12))
        << "value " << v << " at " << bandX << "," << scale.BandY(v) << ": " << std::hex
        << after.image.pixel(bandX, scale.BandY(v));
  // Its numbers to the right of the ticks, from the top row down to the bottom one.
  EXPECT_GT(scale.DarkBeside(after.image, 1.0), 10);

  // The beam: a grid point a quarter of its length from either end is drawn in the colour of its own
  // deformation on the scale.
  const std::vector<vector3>& nodes = FlexMesh(beam)->GetNodes();
  const auto valueNear = [&](const vector3& world, double expected) {
    double x, y;
    after.Pixel(world, x, y);
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy) {
        const QRgb c = after.image.pixel(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
        if (std::fabs(velto::render::ColorToValue(RGB(qRed(c), qGreen(c), qBlue(c)), true) - expected) < 0.04 &&
            !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)))
          return true;
      }
    return false;
  };
  for (const double at : {0.25, 0.75}) {
    int index = -1;
    for (int i = 0; i < data->nodes.Count(); ++i)
      if (std::fabs(data->nodes.NodeAt(i).position.x - at) < 1e-9) index = i;
    ASSERT_GE(index, 0) << at;
    const double value = deformation(index) / largest;
    EXPECT_TRUE(valueNear(nodes[static_cast<std::size_t>(index)], value)) << "x = " << at << ", value " << value;
  }

  // Out of the research the scale is gone: the band's place shows the background.
  m->EndResearch(false);
  FlexPicture idle = FlexGrab(*bench, "flex-colours-idle");
  for (const auto& [v, colour] : bands) EXPECT_FALSE(FlexNearColour(idle.image.pixel(bandX, scale.BandY(v)), colour, 30)) << v;

}

// The same beam with full modal damping pulled by P = 50 N: it comes to rest in its static shape, where the
// section's corner at the root carries the bending stress P·L·c/I (L = 1 m, c = 5 mm, I = a⁴/12 with
// a = 10 mm) and each element's stress point, at its first grid point x, P·(L − x)·c/I.
const char* const kFlexStressProject =
    "color red=RGB( 255, 0, 0 );\n"
    "body base=body(  );\n"
    "set ground = base;\n"
    "point origin=point( 0 [m], 0 [m], 0 [m] );\n"
    "vector side=vector( 0, -1, 0 );\n"
    "node beamNode=node( origin, 0 [rad], 0 [rad], 0 [rad] );\n"
    "template fem=fM_NASTRAN( \"cantilever.bdf\", \"cantilever.pch\", dampMatrix = gammaOverall( 1 ) );\n"
    "flexModel beam=flexModel( beamNode, fem, color = red );\n"
    "joint clamp=rigid( list( base, beam.FEMnode1 ) );\n"
    "function tipLoad() = 50 [N];\n"
    "force load=force( beam.FEMnode2, beam.FEMnode2.center, side, tipLoad, list( ), fixing = unlock: );\n"
    "command swing=autoNEWMARK( 1 [s], 1e-3 [s], 1e-9 [s], 0.004 [s], 1e-6, 1e-6 );\n"
    "set dynamics = swing;\n";

class FlexStressOnScreen : public FlexOnScreen {
 protected:
  FlexStressOnScreen() { text = kFlexStressProject; }

  // Beam theory on a displacement field of the body, apart from the program's stress rows: an element of
  // length h whose points move by u along it and by v across it in the bending plane, turning by θ,
  // carries at its first point the force EA·(u_B − u_A)/h and the moment EI/h²·(6 v_A + 4h θ_A − 6 v_B +
  // 2h θ_B): at the section's corner the stress |E·(u_B − u_A)/h + E·c/h²·(…)|, per element.
  std::vector<double> Bending(const velto::flex::FlexBodyData& data, const std::vector<double>& field) const {
    std::vector<int> independent(static_cast<std::size_t>(data.nodes.Count()), -1);
    for (int k = 0; k < data.nodes.IndependentCount(); ++k)
      independent[static_cast<std::size_t>(data.nodes.Independent(k).index)] = k;
    std::vector<double> out;
    for (const velto::flex::FlexElement& e : data.elements) {
      const double* a = field.data() + 6 * independent[static_cast<std::size_t>(e.nodeIndices[0])];
      const double* b = field.data() + 6 * independent[static_cast<std::size_t>(e.nodeIndices[1])];
      out.push_back(std::fabs(E * (b[0] - a[0]) / h + E * c / (h * h) * (6 * a[1] + 4 * h * a[5] - 6 * b[1] + 2 * h * b[5])));
    }
    return out;
  }
  // The beam, and stress colouring by faces chosen on the view's finite-element page.
  void ColourByStress() {
    ASSERT_NO_FATAL_FAILURE(Beam(beam, data));
    ASSERT_TRUE(ChooseOnFEMPage([](velto::iface::FEMSettingsPage& page) {
      velto::test::ClickButton(page.StressBox());
      velto::test::ClickButton(page.StressByFacesButton());
    }));
    const velto::render::FEMDisplaySettings& fem = bench->GetDisplay().GetFEMSettings();
    ASSERT_TRUE(fem.ShowsColours() && fem.ColoursStress() && fem.stressByFaces);
  }

  const double P = 50.0, L = 1.0, E = 2.1e11, c = 0.005, I = 1e-8 / 12, h = 0.05;
  mvkFlexBody* beam = nullptr;
  velto::flex::FlexBodyData* data = nullptr;
};

TEST_F(FlexStressOnScreen, StressColoursBandTheBeamByItsBendingStressWithTheScaleBeside) {
  if (!ready) return;
  ASSERT_NO_FATAL_FAILURE(ColourByStress());
  const velto::render::FEMDisplaySettings& fem = bench->GetDisplay().GetFEMSettings();
  const auto bending = [&](const std::vector<double>& field) { return Bending(*data, field); };
  double largest = 0.0;
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(0);
  velto::ui::BenchWindow::DrawObserver() = [&](velto::ui::BenchWindow& b) {
    std::vector<double> field;
    if (&b != bench || !beam->GetDisplacementField(field)) return;
    for (const double v : bending(field)) largest = std::max(largest, v);
  };
  FlexCommand(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed());
  FlexCommand(1204);
  velto::ui::BenchWindow::LiveDrawInterval() = std::chrono::milliseconds(16);
  velto::ui::BenchWindow::DrawObserver() = nullptr;
  // The scale's top is the largest stress of the run (the drawn states are read a moment after the
  // program took them, while the run goes on).
  ASSERT_GT(largest, 0.0);
  EXPECT_NEAR(fem.GetLegendValue(), largest, 1e-3 * largest);
  // Near rest the root carries P·L·c/I.
  std::vector<double> field;
  ASSERT_TRUE(beam->GetDisplacementField(field));
  const std::vector<double> final = bending(field);
  EXPECT_NEAR(final[0], P * L * c / I, 0.01 * P * L * c / I);

  FlexPicture after = FlexGrab(*bench, "flex-stress");
  const FlexScale scale(after.image);
  EXPECT_TRUE(FlexNearColour(after.image.pixel(scale.BandX(), scale.BandY(0.95)), RGB(255, 0, 63), 12))
      << "the scale beside the beam";
  // The numbers beside the scale's top and bottom rows.
  for (const double v : {1.0, 0.0}) EXPECT_GT(scale.DarkBeside(after.image, v), 10) << v;
  // The values the picture shows are the elements' bending stresses of the state drawn.
  for (std::size_t k = 0; k < final.size(); ++k)
    EXPECT_NEAR(data->elements[k].stressValue, final[k], 1e-6 * P * L * c / I) << "element " << k;

  // Each element is one band: its colour on the scale is its stress at rest over the top, falling from
  // the root to the tip.
  const std::vector<vector3>& nodes = FlexMesh(beam)->GetNodes();
  for (const int k : {3, 7, 10, 14, 18}) {
    const velto::flex::FlexElement& e = data->elements[static_cast<std::size_t>(k)];
    const std::size_t a = static_cast<std::size_t>(e.nodeIndices[0]), b = static_cast<std::size_t>(e.nodeIndices[1]);
    const double expected = final[static_cast<std::size_t>(k)] / fem.GetLegendValue();
    double px, py;
    after.Pixel(0.5 * (nodes[a] + nodes[b]), px, py);
    bool found = false;
    double seen = -1;
    for (int dx = -2; dx <= 2 && !found; ++dx)
      for (int dy = -2; dy <= 2 && !found; ++dy) {
        const QRgb q = after.image.pixel(static_cast<int>(std::lround(px)) + dx, static_cast<int>(std::lround(py)) + dy);
        if (qRed(q) == qGreen(q) && qGreen(q) == qBlue(q)) continue;
        seen = velto::render::ColorToValue(RGB(qRed(q), qGreen(q), qBlue(q)), true);
        found = std::fabs(seen - expected) < 0.03;
      }
    EXPECT_TRUE(found) << "element " << k << ": expected " << expected << ", seen " << seen;
  }

  // The journal played back: at every frame the elements' stresses are the bending of the frame's state,
  // and the scale's top stays the largest stress of the run.
  FlexCommand(1213);
  ASSERT_TRUE(m->IsJournalView());
  JournalSerialize* journal = m->GetJournal();
  ASSERT_NE(journal, nullptr);
  ASSERT_GE(journal->GetFrameCount(), 14);
  double played = 0.0;
  for (std::int64_t f = 0; f < journal->GetFrameCount(); f += 5) {
    ASSERT_TRUE(velto::ui::ShowJournalFrame(*journal, f));
    velto::test::PumpMessages();
    bench->Redraw();
    ASSERT_TRUE(beam->GetDisplacementField(field)) << "frame " << f;
    const std::vector<double> expected = bending(field);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(data->elements[k].stressValue, expected[k], 1e-6 * P * L * c / I) << "frame " << f << ", element " << k;
      played = std::max(played, expected[k]);
    }
  }
  EXPECT_TRUE(bench->GetDisplay().ShowsLegend());
  EXPECT_LE(played, fem.GetLegendValue() * (1 + 1e-9));
  EXPECT_GT(played, 0.9 * fem.GetLegendValue());
  m->LeaveJournalView();
}

// A mode shape swinging: each element shows the bending of the mode at the frame's amplitude, the full
// amplitude standing for the mode itself (its drawing's magnification aside), and the scale's top is the
// largest element stress of the mode.
TEST_F(FlexStressOnScreen, AModeShapeSwingsWithItsStresses) {
  if (!ready) return;
  ASSERT_NO_FATAL_FAILURE(ColourByStress());
  const velto::render::FEMDisplaySettings& fem = bench->GetDisplay().GetFEMSettings();
  velto::iface::ModeShapeDialog* dialog = velto::iface::OpenModeShapeDialog(*bench, *beam);
  ASSERT_NE(dialog, nullptr);
  const int mode = 1;
  while (dialog->selectedMode != mode) dialog->NextMode();
  dialog->List()->setCurrentItem(dialog->List()->topLevelItem(mode));
  dialog->StartStop();
  ASSERT_TRUE(dialog->playing);
  struct Frame {
    int amplitude;
    std::vector<double> drawn, shown;
  };
  std::vector<Frame> frames;
  double drawnTop = 0.0;
  for (int i = 0; i < 12; ++i) {
    dialog->OnTick();
    bench->Redraw();
    ASSERT_NE(fem.currentFrame, nullptr);
    // The frame's row of the swing: 0..8 the positive amplitudes k/8, 9..16 the negative ones.
    const int row = velto::render::FEMFrameIndex(fem.tick, 8);
    Frame f{row > 8 ? row - 8 : row, Bending(*data, *fem.currentFrame), {}};
    for (const velto::flex::FlexElement& e : data->elements) f.shown.push_back(e.stressValue);
    if (f.amplitude == 8) drawnTop = *std::max_element(f.drawn.begin(), f.drawn.end());
    frames.push_back(std::move(f));
  }
  ASSERT_GT(drawnTop, 0.0) << "a frame at full amplitude";
  const double top = fem.GetLegendValue();
  for (const Frame& f : frames) {
    EXPECT_NEAR(*std::max_element(f.shown.begin(), f.shown.end()), top * f.amplitude / 8.0, 1e-6 * top);
    for (std::size_t k = 0; k < f.shown.size(); ++k)
      EXPECT_NEAR(f.shown[k], f.drawn[k] * top / drawnTop, 1e-6 * top) << "amplitude " << f.amplitude << ", element " << k;
  }
  EXPECT_TRUE(bench->GetDisplay().ShowsLegend());
  dialog->StartStop();
  dialog->close();
  velto::test::PumpMessages();
}

}  // namespace
