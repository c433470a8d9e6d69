// Cameras made and changed through their editor from the frame's commands, in the running program: the
// project a confirmed editor leaves saves byte for byte as the same camera written by hand in the text
// form, a cancelled editor leaves the project as it was, and a view opened from the camera list draws
// the scene from the camera (on a virtual display with Mesa's software renderer; the spheres' pixels at
// the places a pinhole projection puts them).
#include "files/ProjectManager.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "platform/internal/QtBridge.h"
#include "render/Camera.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "platform/WinHelp.h"
#include "platform/WinToolbar.h"
#include "shell/OutputWindow.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ColourDialogWindow.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeItemClicks.h"
#include "render/Video.h"
#include "model/geometry/Node.h"
#include "shell/FrameCommands.h"
#include "ui/BenchWindow.h"
#include "ui/ViewPicker.h"
#include "ui/CameraDialogs.h"
#include "ui/RealTimeDisplay.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <QtWidgets/QToolBar>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Three spheres of 0.1 m radius: red at the origin, green at (0.4, 0, 0.25), blue at (-0.4, 0, -0.25);
// a node 2 m before them on -y, its axes the world's.
constexpr const char* kCameraScene =
    "color red=RGB( 255, 0, 0 );\n"
    "color green=RGB( 0, 255, 0 );\n"
    "color blue=RGB( 0, 0, 255 );\n"
    "body base=body(  );\n"
    "point pr=point( 0 [m], 0 [m], 0 [m] );\n"
    "point pg=point( 0.4 [m], 0 [m], 0.25 [m] );\n"
    "point pb=point( -0.4 [m], 0 [m], -0.25 [m] );\n"
    "point eye=point( 0 [m], -2 [m], 0 [m] );\n"
    "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid sr=sphere( pr, 0.1 [m], mass = 1 [kg], color = red );\n"
    "solid sg=sphere( pg, 0.1 [m], mass = 1 [kg], color = green );\n"
    "solid sb=sphere( pb, 0.1 [m], mass = 1 [kg], color = blue );\n"
    "body base < ( pr, pg, pb, eye, eyeNode, sr, sg, sb );\n"
    "set ground = base;\n";
// The same camera by hand: on the node, a view angle of 40°, turned a quarter about the node's X axis
// so that it looks along +y with +z up.
constexpr const char* kCameraLine = "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n";

// The dialogs the program opens are answered by `drive`: the modal ones as they open, the camera editor
// (modeless, the program waiting in its own loop meanwhile) as soon as it shows. A dialog that `drive`
// leaves open is cancelled.
class CameraEditorFixture {
 public:
  explicit CameraEditorFixture(int show) : program_(show) {
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      names.push_back(name ? name : "");
      if (drive) drive(dialog);
      if (velto::test::DialogShown(dialog)) velto::test::TypeInDialog(dialog, Qt::Key_Escape);
    });
    QObject::connect(&editorWatch_, &QTimer::timeout, [this] { DriveEditor(); });
    editorWatch_.start(5);
  }
  ~CameraEditorFixture() {
    editorWatch_.stop();
    platform::SetModalDialogHook(nullptr);
    CloseAll();
  }
  void DriveEditor() {
    HWND d = velto::ui::CameraEditorWindow();
    if (drivingEditor_ || !d || !IsWindowVisible(d)) return;
    drivingEditor_ = true;
    names.push_back("CAMERABASE");
    if (drive) drive(d);
    if (velto::ui::CameraEditorWindow() == d) velto::test::TypeInDialog(d, Qt::Key_Escape);
    drivingEditor_ = false;
  }
  manager* Open(const std::string& name, const std::string& text) {
    velto::test::WriteFile(dir / name, text);
    manager* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_TRUE(m->Open(kvstring((dir / name).string()), true, false));
    opened_.push_back(m);
    return m;
  }
  std::string Save(manager* m, const std::string& name) {
    m->SetModified(true);
    EXPECT_TRUE(m->Save());
    return velto::test::ReadFile(dir / name);
  }
  void CloseAll() {
    for (manager* m : opened_) {
      m->Close(false);
      DestroyProjectManager(m);
    }
    opened_.clear();
  }
  // Chooses the command's item with a click on the frame's menus (those of the active view among them).
  static void Command(UINT id) {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "menu item " << id;
  }
  // Fills the editor's fields: name, node, view angle, the turns about X, Y and Z.
  static void Fill(HWND d, const std::vector<const char*>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i]) SetDlgItemText(d, 200 + static_cast<int>(i), fields[i]);
  }
  // The tool bar of a field's picture button (100 to 105) among the editor's children, and its button.
  static HWND FieldButtonBar(HWND d, int id) {
    for (HWND child = GetWindow(d, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char cls[64] = {};
      GetClassName(child, cls, sizeof cls);
      if (std::string(cls) == "ToolbarWindow32" && SendMessage(child, TB_COMMANDTOINDEX, static_cast<WPARAM>(id), 0) >= 0)
        return child;
    }
    return nullptr;
  }
  static QAbstractButton* FieldButton(HWND d, int id) { return velto::test::OneButtonOfBar(FieldButtonBar(d, id)); }
  // A click on a picture button (a field's, 100 to 105, or Rem 96, OK 97, Cancel 98, Help 99), and the
  // program's answer to it.
  static void ClickField(HWND d, int id) {
    QAbstractButton* b = FieldButton(d, id);
    ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << "the field button " << id;
    QTest::mouseClick(b, Qt::LeftButton);
    velto::test::PumpMessages();
  }
  static bool FieldButtonChecked(HWND d, int id) {
    HWND bar = FieldButtonBar(d, id);
    return bar && SendMessage(bar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) > 0;
  }
  // Whether a message with the code ("E5561") was told, in the message window or still on the desk.
  static bool Told(const std::string& code) {
    std::string text;
    OutputWindow* o = GetOutputWindow();
    for (int i = 0; o && o->GetListBox() && i < SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0); ++i) {
      char line[2048] = {};
      SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      text += line;
    }
    InfoDesk* desk = GetInfoDesk();
    for (int i = 0; desk && i < desk->GetCount(); ++i) {
      const InfoDesk::Pending p = desk->GetPending(i);
      text += "E" + std::to_string(p.group + p.number);
    }
    return text.find(code) != std::string::npos;
  }

  // The language is settled before the program starts (else a shown frame asks for it first).
  static bool SettleLanguage() {
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    return true;
  }
  bool settled_ = SettleLanguage();
  velto::test::BoxRecorder boxes{IDYES};
  velto::test::RunningProgram program_;
  velto::test::TempDir temp;
  fs::path dir = temp.path();
  std::vector<std::string> names;
  std::function<void(HWND)> drive;

 private:
  std::vector<manager*> opened_;
  QTimer editorWatch_;
  bool drivingEditor_ = false;
};

TEST(CameraEditor, AConfirmedEditSavesAsTheTextFormAndACancelledOneLeavesTheProjectAsItWas) {
  CameraEditorFixture f(SW_HIDE);
  const std::string byHand = [&] {
    manager* m = f.Open("hand.vlr", std::string(kCameraScene) + kCameraLine);
    const std::string saved = f.Save(m, "hand.vlr");
    f.CloseAll();
    return saved;
  }();
  ASSERT_NE(byHand.find("camera"), std::string::npos) << byHand;

  manager* m = f.Open("edited.vlr", kCameraScene);
  const std::string before = f.Save(m, "edited.vlr");
  m->SetModified(false);

  // A new camera refused twice (an angle beyond 180°, then a node made after nothing: a colour), then
  // cancelled: nothing of it stays, not even the values read from its fields.
  f.drive = [&](HWND d) {
    CameraEditorFixture::Fill(d, {"cam", "eyeNode", "200 [deg]", "90 [deg]"});
    CameraEditorFixture::ClickField(d, 97);  // OK
    EXPECT_TRUE(IsWindow(d) && IsWindowVisible(d));
    EXPECT_TRUE(CameraEditorFixture::Told("5561"));
    CameraEditorFixture::Fill(d, {nullptr, "red", "40 [deg]"});
    CameraEditorFixture::ClickField(d, 97);  // OK
    EXPECT_TRUE(IsWindow(d) && IsWindowVisible(d));
    EXPECT_TRUE(CameraEditorFixture::Told("5403"));
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  f.Command(1320);
  EXPECT_EQ(f.names, std::vector<std::string>{"CAMERABASE"});
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(m->GetRoot()->FindChild(kvstring("cam")), nullptr);
  EXPECT_EQ(f.Save(m, "edited.vlr"), before);

  // The same camera as by hand: the project saves byte for byte as the hand-written one.
  f.drive = [&](HWND d) {
    char shown[64] = {};
    GetDlgItemText(d, 203, shown, sizeof shown);
    EXPECT_EQ(std::string(shown).rfind("0.0", 0), 0u) << shown;
    EXPECT_EQ(IsDlgButtonChecked(d, 207), static_cast<UINT>(BST_CHECKED));
    // A new camera: a name of its own (a word and a number), 30 degrees in the angle unit with five
    // decimals, its spin at 30 and each turn's spin at 180 (no turn).
    char name[64] = {}, angle[64] = {};
    GetDlgItemText(d, 200, name, sizeof name);
    const std::string given = name;
    EXPECT_TRUE(!given.empty() && std::isalpha(static_cast<unsigned char>(given.front())) &&
                std::isdigit(static_cast<unsigned char>(given.back()))) << given;
    GetDlgItemText(d, 202, angle, sizeof angle);
    const std::string angleShown = angle;
    EXPECT_TRUE(angleShown.rfind("30.00000", 0) == 0 || angleShown.rfind("0.52360", 0) == 0) << angleShown;
    std::vector<int> spins;
    for (int id : {212, 213, 214, 215}) spins.push_back(static_cast<int>(SendDlgItemMessage(d, id, UDM_GETPOS32, 0, 0)));
    EXPECT_EQ(spins, (std::vector<int>{30, 180, 180, 180}));
    CameraEditorFixture::Fill(d, {"cam", "eyeNode", "40 [deg]", "90 [deg]"});
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  f.Command(1320);
  EXPECT_TRUE(m->IsModified());
  auto* cam = dynamic_cast<BaseCamera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  EXPECT_NEAR(cam->GetAngle(nullptr), 40 * M_PI / 180, 1e-12);
  EXPECT_EQ(f.Save(m, "edited.vlr"), byHand);

  // Opened again and confirmed unchanged: not modified, and the file stays.
  f.drive = [&](HWND d) {
    char node[64] = {};
    GetDlgItemText(d, 201, node, sizeof node);
    EXPECT_STREQ(node, "eyeNode");
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  m->SetModified(false);
  EXPECT_TRUE(cam->Edit());
  EXPECT_FALSE(m->IsModified());
  // Changed (a frame aspect of 2, the turn about X removed) and cancelled: every parameter as it was.
  f.drive = [&](HWND d) {
    CameraEditorFixture::Fill(d, {nullptr, nullptr, nullptr, "0"});
    CameraEditorFixture::ClickField(d, 105);  // the aspect's field made the active one, which opens its choice
    velto::test::PressControl(d, 208);  // "other"
    SetDlgItemText(d, 206, "2");
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  EXPECT_FALSE(cam->Edit());
  EXPECT_NEAR(cam->GetAspect(), 4.0 / 3.0, 1e-15);
  EXPECT_EQ(f.Save(m, "edited.vlr"), byHand);
  // The same confirmed: the aspect is the camera's, the turn parameter gone.
  f.drive = [&](HWND d) {
    CameraEditorFixture::Fill(d, {nullptr, nullptr, nullptr, "0"});
    CheckDlgButton(d, 207, BST_UNCHECKED);
    CheckDlgButton(d, 208, BST_CHECKED);
    SetDlgItemText(d, 206, "2");
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  EXPECT_TRUE(cam->Edit());
  EXPECT_DOUBLE_EQ(cam->GetAspect(), 2.0);
  EXPECT_EQ(cam->GetParameterRaw(2), nullptr);

  // The camera list deletes it (after the question).
  f.drive = [&](HWND d) {
    SendDlgItemMessage(d, 100, LB_SETCURSEL, 0, 0);
    velto::test::PressControl(d, 103);
    EXPECT_EQ(SendDlgItemMessage(d, 100, LB_GETCOUNT, 0, 0), 0);
    velto::test::PressControl(d, 104);
  };
  f.Command(1321);
  EXPECT_EQ(m->GetRoot()->FindChild(kvstring("cam")), nullptr);
  EXPECT_EQ(f.Save(m, "edited.vlr"), before);
}

// The angle spins stand at the camera's degrees (the turns' at degrees + 180); an arrow past an end goes
// round to the other end and writes the degrees into the field, which OK then reads. The remark editor
// of the camera: a changed remark alone marks the project modified, and Cancel gives the old one back.
TEST(CameraEditor, TheSpinsGoRoundTheirRangeAndTheRemarkIsTheCameras) {
  CameraEditorFixture f(SW_HIDE);
  manager* m = f.Open("spins.vlr", std::string(kCameraScene) + kCameraLine);
  auto* cam = dynamic_cast<BaseCamera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  m->SetModified(false);
  const auto spinAt = [](HWND d, int id) { return static_cast<int>(SendDlgItemMessage(d, id, UDM_GETPOS32, 0, 0)); };
  const auto field = [](HWND d, int id) {
    char text[64] = {};
    GetDlgItemText(d, id, text, sizeof text);
    return std::string(text);
  };
  // The unit is the program's angle unit: the degrees are looked for as degrees or radians.
  const auto shows = [](const std::string& text, const char* degrees, const char* radians) {
    return text.find(degrees) != std::string::npos || text.find(radians) != std::string::npos;
  };
  std::vector<int> opened;
  bool spinsClosed = false;
  std::string angleText, turnText, stepText;
  f.drive = [&](HWND d) {
    for (int id : {212, 213, 214, 215}) opened.push_back(spinAt(d, id));
    // A spin works while its field is the active one (its field button checked).
    spinsClosed = !IsWindowEnabled(GetDlgItem(d, 212)) && !IsWindowEnabled(GetDlgItem(d, 215));
    CameraEditorFixture::ClickField(d, 101);
    SendDlgItemMessage(d, 212, UDM_SETPOS32, 0, 0);
    PressUpDown(GetDlgItem(d, 212), -1);
    angleText = field(d, 202);
    EXPECT_EQ(spinAt(d, 212), 180);
    CameraEditorFixture::ClickField(d, 104);
    SendDlgItemMessage(d, 215, UDM_SETPOS32, 0, 360);
    PressUpDown(GetDlgItem(d, 215), 1);
    turnText = field(d, 205);
    EXPECT_EQ(spinAt(d, 215), 0);
    CameraEditorFixture::ClickField(d, 103);
    PressUpDown(GetDlgItem(d, 214), 1);
    stepText = field(d, 204);
    EXPECT_EQ(spinAt(d, 214), 181);
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  ASSERT_TRUE(cam->Edit());
  EXPECT_EQ(opened, (std::vector<int>{40, 270, 180, 180}));
  EXPECT_TRUE(spinsClosed) << "the node field is the active one at first";
  EXPECT_TRUE(shows(angleText, "180.00000", "3.14159")) << angleText;
  EXPECT_TRUE(shows(turnText, "-180.00000", "-3.14159")) << turnText;
  EXPECT_TRUE(shows(stepText, "1.00000", "0.01745")) << stepText;
  // (the fields hold 5 decimals of the unit)
  EXPECT_NEAR(cam->GetAngle(nullptr), M_PI, 1e-5);
  double turn = 0.0;
  ASSERT_NE(cam->GetParameterRaw(4), nullptr);
  ASSERT_TRUE(AsVariable(cam->GetParam(4))->GetCachedValue(&turn));
  EXPECT_NEAR(turn, -M_PI, 1e-5);
  EXPECT_TRUE(m->IsModified());

  // The remark alone, confirmed: the project is modified and the camera has it.
  const auto remarkDrive = [&](const char* remark, int close) {
    return [&f, remark, close](HWND d) {
      if (f.names.back() == "MVKEDITTEXT") {
        SetDlgItemText(d, 110, remark);
        velto::test::PressControl(d, 506);  // OK
        return;
      }
      CameraEditorFixture::ClickField(d, 96);  // Rem
      CameraEditorFixture::ClickField(d, close);
    };
  };
  m->SetModified(false);
  f.names.clear();
  f.drive = remarkDrive("front view", 97);
  EXPECT_TRUE(cam->Edit());
  EXPECT_EQ(f.names, (std::vector<std::string>{"CAMERABASE", "MVKEDITTEXT"}));
  EXPECT_STREQ(cam->GetComment().c_str(), "front view");
  EXPECT_TRUE(m->IsModified());
  // Another remark, then the editor cancelled: the remark before it.
  f.drive = remarkDrive("side view", 98);
  EXPECT_FALSE(cam->Edit());
  EXPECT_STREQ(cam->GetComment().c_str(), "front view");
}

// An existing camera with all six parameters and a remark: an OK refused part way (a turn in metres,
// after the node, the angle and the turn about X were taken; then an empty view angle, refused with its
// message) keeps the editor open, and Cancel gives the camera back every parameter and its remark.
TEST(CameraEditor, CancelAfterARefusedOkGivesAnExistingCameraBackAllItHad) {
  CameraEditorFixture f(SW_HIDE);
  manager* m = f.Open("refused.vlr", std::string(kCameraScene) +
                                         "point eye2=point( 1 [m], -2 [m], 0 [m] );\n"
                                         "node otherNode=node( eye2, 0 [rad], 0 [rad], 0 [rad] );\n"
                                         "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg], cameraFiY = 10 [deg], "
                                         "cameraFiZ = 5 [deg], frameAspect = 2 );\n");
  auto* cam = dynamic_cast<BaseCamera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  cam->SetComment(kvstring("front view"));
  const std::string before = f.Save(m, "refused.vlr");
  m->SetModified(false);
  std::vector<mvkPassport*> params;
  for (int i = 0; i < 6; ++i) params.push_back(cam->GetParameterRaw(i));
  for (mvkPassport* p : params) ASSERT_NE(p, nullptr);

  bool stayedOpen[2] = {false, false};
  mvkPassport* nodeWhileOpen = nullptr;
  f.drive = [&](HWND d) {
    if (f.names.back() == "MVKEDITTEXT") {
      SetDlgItemText(d, 110, "side view");
      velto::test::PressControl(d, 506);  // OK
      return;
    }
    CameraEditorFixture::ClickField(d, 96);  // Rem
    CameraEditorFixture::Fill(d, {nullptr, "otherNode", "50 [deg]", "20 [deg]", "1 [m]"});
    CameraEditorFixture::ClickField(d, 97);  // OK
    stayedOpen[0] = IsWindow(d) && IsWindowVisible(d);
    EXPECT_TRUE(CameraEditorFixture::Told("5501")) << "a turn in metres is refused";
    EXPECT_FALSE(CameraEditorFixture::Told("5403"));
    nodeWhileOpen = cam->GetParam(0);
    CameraEditorFixture::Fill(d, {nullptr, nullptr, ""});
    CameraEditorFixture::ClickField(d, 97);  // OK
    stayedOpen[1] = IsWindow(d) && IsWindowVisible(d);
    EXPECT_TRUE(CameraEditorFixture::Told("5403")) << "the missing view angle is refused with its message";
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  EXPECT_FALSE(cam->Edit());
  EXPECT_TRUE(stayedOpen[0]);
  EXPECT_TRUE(stayedOpen[1]);
  EXPECT_EQ(nodeWhileOpen, m->GetRoot()->FindChild(kvstring("otherNode"))) << "the node was taken before the refusal";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cam->GetParameterRaw(i), params[i]) << "parameter " << i;
  EXPECT_STREQ(cam->GetComment().c_str(), "front view");
  EXPECT_EQ(f.Save(m, "refused.vlr"), before);
}

// Objects picked elsewhere (a view, a tree) while the editor is open go into its active field: a node
// into the node field, then the view angle is next; a value in angle units into the view angle, then the
// turn about X is next; a value of other units is refused at once; a body offered to the node field
// changes nothing. A node made after the camera is refused by OK, and the editor stays open.
bool CamPump(const std::function<bool()>& done, int ms);

// The strongest colour of a picture (the most frequent of its opaque, clearly coloured pixels) and how
// many pixels of an image come within 40 of it in each channel.
QRgb KeyColour(const QImage& art) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) {
      const QRgb p = art.pixel(x, y);
      const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
      if (qAlpha(p) == 255 && hi - lo > 100) ++counts[p & 0xFFFFFF];
    }
  QRgb best = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) best = colour, most = n;
  return best;
}
int PixelsNear(const QImage& image, QRgb colour, QRect* box = nullptr) {
  int n = 0;
  QRect seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= 40 && std::abs(qGreen(p) - qGreen(colour)) <= 40 &&
          std::abs(qBlue(p) - qBlue(colour)) <= 40) {
        ++n;
        seen |= QRect(x, y, 1, 1);
      }
    }
  if (box) *box = seen;
  return n;
}

// The fields are chosen with six picture buttons of 80 x 80 pixels, each showing its own picture (the
// node, the cone's angle, the turns about X, Y and Z, the aspect); a click on one makes its field the
// active one: its button alone is down and its edit (for the aspect its radios) alone is open.
TEST(CameraEditor, TheFieldButtonsShowTheirPicturesAndAClickOpensTheirField) {
  CameraEditorFixture f(SW_SHOW);
  manager* m = f.Open("buttons.vlr", std::string(kCameraScene) + kCameraLine);
  ASSERT_NE(m, nullptr);
  auto* cam = dynamic_cast<BaseCamera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  const int pictures[] = {9599, 9600, 8079, 8080, 8081, 8082};
  struct Shown {
    QRgb key = 0;
    int inArt = 0, onButton = 0;
    QRect artBox, buttonBox;  // where the key colour lies
    bool checkable = false;
    QSize iconSize;
  } shown[6];
  struct AfterClick {
    int id;
    std::vector<int> down;
    std::vector<int> open;  // the fields whose edit (or, for the aspect, radio 207) is enabled
  };
  std::vector<AfterClick> clicks;
  f.drive = [&](HWND d) {
    for (int i = 0; i < 6; ++i) {
      QAbstractButton* b = CameraEditorFixture::FieldButton(d, 100 + i);
      ASSERT_NE(b, nullptr) << 100 + i;
      EXPECT_EQ(GetDlgItem(d, 100 + i), nullptr) << "no check box left";
      const QImage art(QString::fromStdString((velto::test::SourceDir() / "resources" / "bitmaps" /
                                               (std::to_string(pictures[i]) + ".png")).string()));
      ASSERT_FALSE(art.isNull()) << pictures[i];
      shown[i].key = KeyColour(art);
      shown[i].inArt = PixelsNear(art.convertToFormat(QImage::Format_ARGB32), shown[i].key, &shown[i].artBox);
      const QImage grabbed = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
        grabbed.save(QString(shots) + QString("/camera-field-%1.png").arg(pictures[i]));
      shown[i].onButton = PixelsNear(grabbed, shown[i].key, &shown[i].buttonBox);
      shown[i].checkable = b->isCheckable();
      shown[i].iconSize = b->iconSize();
    }
    for (int id : {103, 100, 105, 101, 101}) {
      QTest::mouseClick(CameraEditorFixture::FieldButton(d, id), Qt::LeftButton);
      // Until the click has made its field the active one (or a generous bound has passed).
      CamPump([&] {
        return CameraEditorFixture::FieldButtonChecked(d, id) && IsWindowEnabled(GetDlgItem(d, id == 105 ? 207 : id + 101));
      }, 5000);
      AfterClick seen{id, {}, {}};
      for (int other = 100; other <= 105; ++other) {
        if (CameraEditorFixture::FieldButtonChecked(d, other)) seen.down.push_back(other);
        if (IsWindowEnabled(GetDlgItem(d, other == 105 ? 207 : other + 101))) seen.open.push_back(other);
      }
      clicks.push_back(seen);
    }
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  EXPECT_FALSE(cam->Edit());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(pictures[i]);
    EXPECT_TRUE(shown[i].checkable);
    EXPECT_EQ(shown[i].iconSize, QSize(80, 80));
    EXPECT_GT(shown[i].inArt, 20);
    // The picture is on its button whole, at its size within a few pixels (the button's frame may take
    // them; the thin lines' edges blend with the button's face).
    EXPECT_GE(shown[i].onButton, shown[i].inArt / 2) << std::hex << shown[i].key;
    EXPECT_GE(shown[i].buttonBox.width(), shown[i].artBox.width() * 9 / 10);
    EXPECT_GE(shown[i].buttonBox.height(), shown[i].artBox.height() * 9 / 10);
    for (int j = 0; j < i; ++j) EXPECT_NE(shown[i].key, shown[j].key) << "pictures " << pictures[j] << " and " << pictures[i];
  }
  ASSERT_EQ(clicks.size(), 5u);
  for (const AfterClick& c : clicks) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.down, std::vector<int>{c.id});
    EXPECT_EQ(c.open, std::vector<int>{c.id});
  }
}

// Rem, OK, Cancel and Help are 24 x 24 picture push buttons (OK's tick and Cancel's cross drawn for the
// program); a click on Help opens the help window, on Cancel closes the editor.
TEST(CameraEditor, ItsRemarkOkCancelAndHelpArePictureButtonsAndHelpOpensTheHelp) {
  CameraEditorFixture f(SW_SHOW);
  manager* m = f.Open("push.vlr", std::string(kCameraScene) + kCameraLine);
  ASSERT_NE(m, nullptr);
  auto* cam = dynamic_cast<BaseCamera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  struct Shown {
    bool found = false, checkable = true, hasIcon = false;
    QSize iconSize;
    int inArt = 0, onButton = 0;
    std::string tip;
  };
  std::map<int, Shown> shown;
  bool helpOpen = false, openAfterHelp = false;
  f.drive = [&](HWND d) {
    for (int id : {96, 97, 98, 99}) {
      QAbstractButton* b = CameraEditorFixture::FieldButton(d, id);
      Shown& s = shown[id];
      s.found = b != nullptr;
      if (!b) continue;
      s.checkable = b->isCheckable();
      s.hasIcon = !b->icon().isNull();
      s.iconSize = b->iconSize();
      // The tip the pointer brings up over the button.
      const auto record = platform::internal::FindWindowRecord(CameraEditorFixture::FieldButtonBar(d, id));
      auto* bar = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
      if (bar && !bar->actions().isEmpty()) {
        bar->actions().front()->hover();
        s.tip = bar->actions().front()->toolTip().toStdString();
      }
      if (id == 97 || id == 98) {
        const QImage art(QString::fromStdString(
            (velto::test::SourceDir() / "resources" / "bitmaps" / (id == 97 ? "1416.png" : "1417.png")).string()));
        const QRgb key = KeyColour(art);
        // The picture's wholly covered pixels (its smoothed edges blend with the button's face).
        const QImage argb = art.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
          for (int x = 0; x < argb.width(); ++x) s.inArt += qAlpha(argb.pixel(x, y)) == 255 && PixelsNear(argb.copy(x, y, 1, 1), key) == 1;
        const QImage grabbed = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
          grabbed.save(QString(shots) + QString("/camera-button-%1.png").arg(id));
        s.onButton = PixelsNear(grabbed, key);
      }
    }
    CameraEditorFixture::ClickField(d, 99);  // Help
    helpOpen = platform::GetHelpWindowState().open;
    openAfterHelp = IsWindow(d) && IsWindowVisible(d);
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  EXPECT_FALSE(cam->Edit());
  EXPECT_EQ(velto::ui::CameraEditorWindow(), nullptr) << "Cancel closed the editor";
  for (int id : {96, 97, 98, 99}) {
    SCOPED_TRACE(id);
    const Shown& s = shown[id];
    ASSERT_TRUE(s.found) << "a picture button";
    EXPECT_FALSE(s.checkable);
    EXPECT_TRUE(s.hasIcon);
    EXPECT_EQ(s.iconSize, QSize(24, 24));
    const int tipText = id == 96 ? 197 : id == 97 ? 251 : id == 98 ? 187 : 248;
    kvstring expectedTip;
    LoadResString(expectedTip, tipText);
    EXPECT_FALSE(expectedTip.IsEmpty());
    EXPECT_EQ(s.tip, expectedTip.ToUtf8()) << "the button's tip";
    if (id == 97 || id == 98) {
      EXPECT_GT(s.inArt, 10);
      EXPECT_GE(s.onButton, s.inArt / 2) << "the picture is on its button";
    }
  }
  EXPECT_TRUE(helpOpen) << "Help opened the help window";
  EXPECT_TRUE(openAfterHelp) << "the editor stays open under the help";
}

TEST(CameraEditor, PicksFillTheActiveFieldAndANodeMadeAfterTheCameraIsRefused) {
  CameraEditorFixture f(SW_HIDE);
  manager* m = f.Open("picks.vlr", std::string(kCameraScene) + "scalar tilt=10 [deg];\nscalar len=1 [m];\n" + kCameraLine +
                                       "point late=point( 1 [m], -2 [m], 0 [m] );\n"
                                       "node lateNode=node( late, 0 [rad], 0 [rad], 0 [rad] );\n");
  ASSERT_NE(m, nullptr);
  mvkPassport* root = m->GetRoot();
  auto* cam = dynamic_cast<BaseCamera*>(root->FindChild(kvstring("cam")));
  mvkPassport* tilt = root->FindChild(kvstring("tilt"));
  mvkPassport* len = root->FindChild(kvstring("len"));
  mvkPassport* lateNode = root->FindChild(kvstring("lateNode"));
  mvkPassport* base = root->FindChild(kvstring("base"));
  ASSERT_TRUE(cam && tilt && len && lateNode && base);
  const auto pick = [](mvkPassport* o) {
    kvShell->SendAll(6038, 0, reinterpret_cast<LPARAM>(o));
    velto::test::PumpMessages();
  };
  const auto text = [](HWND d, int id) {
    char t[128] = {};
    GetDlgItemText(d, id, t, sizeof t);
    return std::string(t);
  };
  const auto active = [](HWND d) {
    for (int id = 100; id <= 105; ++id)
      if (CameraEditorFixture::FieldButtonChecked(d, id)) return id;
    return 0;
  };
  struct Seen {
    std::string node, angle;
    int active = 0;
    bool refused = false;
  };
  Seen afterBody, afterLength, afterAngle, afterLateNode;
  bool stayedOpen = false;
  f.drive = [&](HWND d) {
    pick(base);
    afterBody = {text(d, 201), text(d, 202), active(d), CameraEditorFixture::Told("5501")};
    CameraEditorFixture::ClickField(d, 101);
    pick(len);
    afterLength = {text(d, 201), text(d, 202), active(d), CameraEditorFixture::Told("5501")};
    pick(tilt);
    afterAngle = {text(d, 201), text(d, 202), active(d), false};
    CameraEditorFixture::ClickField(d, 100);
    pick(lateNode);
    afterLateNode = {text(d, 201), text(d, 202), active(d), false};
    CameraEditorFixture::ClickField(d, 97);  // OK
    stayedOpen = velto::ui::CameraEditorWindow() == d;
    afterLateNode.refused = CameraEditorFixture::Told("5403");
    CameraEditorFixture::Fill(d, {nullptr, "eyeNode"});
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  EXPECT_TRUE(cam->Edit());
  EXPECT_EQ(afterBody.node, "eyeNode");
  EXPECT_EQ(afterBody.active, 100);
  EXPECT_FALSE(afterBody.refused);
  EXPECT_EQ(afterLength.angle, "40 [deg]");
  EXPECT_EQ(afterLength.active, 101);
  EXPECT_TRUE(afterLength.refused) << "a length is no angle";
  EXPECT_EQ(afterAngle.angle, "tilt");
  EXPECT_EQ(afterAngle.active, 102);
  EXPECT_EQ(afterLateNode.node, "lateNode");
  EXPECT_EQ(afterLateNode.active, 101);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(afterLateNode.refused);
  EXPECT_EQ(cam->GetParam(0), root->FindChild(kvstring("eyeNode")));
  EXPECT_NEAR(cam->GetAngle(nullptr), 10 * M_PI / 180, 1e-12);
}

// A desk message as a box shows it: its text without the code before it.
std::string BoxText(int group, int number, const char* a1 = "", const char* a2 = "", const char* a3 = "") {
  kvstring text;
  InfoDesk::Compose(text, group, number, kvstring(a1), kvstring(a2), kvstring(a3));
  const std::string s = text.ToUtf8();
  const auto colon = s.find(": ");
  return colon == std::string::npos ? s : s.substr(colon + 1);
}

TEST(CameraEditor, ANewCameraIsRefusedWhileTheProjectHasNoNode) {
  CameraEditorFixture f(SW_HIDE);
  f.Open("bare.vlr", "scalar length=1 [m];\n");
  f.Command(1320);
  EXPECT_TRUE(f.names.empty());
  ASSERT_EQ(f.boxes.boxes.size(), 1u);
  EXPECT_EQ(f.boxes.boxes[0].text.ToUtf8(), BoxText(5400, 55, "camera", "camera", "node"));
}

// A view's film cannot begin while the real-time display window is open: the record and the film
// settings commands tell why and start nothing.
TEST(CameraEditor, AViewsFilmWaitsWhileTheRealTimeDisplayIsOpen) {
  CameraEditorFixture f(SW_HIDE);
  // The display serves calculation mode: the scene has a body that moves and a dynamics command.
  manager* m = f.Open("film.vlr", std::string(kCameraScene) +
                                      "point pm=point( 0 [m], 0.5 [m], 0 [m] );\n"
                                      "solid sm=sphere( pm, 0.05 [m], mass = 1 [kg] );\n"
                                      "body mover=body(  );\nbody mover < ( pm, sm );\n"
                                      "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n"
                                      "set dynamics = swing;\n");
  ASSERT_NE(m, nullptr);
  velto::ui::BenchWindow* view = velto::ui::BenchWindow::OpenNew();
  ASSERT_NE(view, nullptr);
  f.Command(1201);
  ASSERT_TRUE(m->GetProject()->IsFixed()) << "calculation mode";
  f.Command(1322);
  ASSERT_NE(velto::ui::TimeMachine::Instance(), nullptr);
  for (UINT id : {2142u, 2144u}) {
    f.boxes.boxes.clear();
    f.Command(id);
    ASSERT_EQ(f.boxes.boxes.size(), 1u) << id;
    EXPECT_EQ(f.boxes.boxes[0].text.ToUtf8(), BoxText(5300, 39)) << id;
  }
  EXPECT_FALSE(view->GetVideo().IsRecording());
  f.Command(1322);
  EXPECT_EQ(velto::ui::TimeMachine::Instance(), nullptr);
}

// The frame sequence's "S" button picks the criterion from the project's tree: the tree starts with
// nothing chosen for a name no object has, the sensor clicked in it is written into the field, and the
// confirmed dialog makes it the camera's criterion.
TEST(CameraEditor, TheSequenceSensorIsPickedFromTheObjectTree) {
  CameraEditorFixture f(SW_HIDE);
  manager* m = f.Open("pick.vlr", std::string(kCameraScene) + kCameraLine +
                                      "vector ex=vector( 1, 0, 0 );\n"
                                      "sensor gap=displacement( pr, pg, ex );\n");
  ASSERT_NE(m, nullptr);
  auto* cam = dynamic_cast<camera*>(m->GetRoot()->FindChild(kvstring("cam")));
  mvkPassport* gap = m->GetRoot()->FindChild(kvstring("gap"));
  ASSERT_TRUE(cam && gap);
  f.drive = [&](HWND d) {
    SendDlgItemMessage(d, 100, LB_SETCURSEL, 0, 0);
    velto::test::PressControl(d, 102);
  };
  f.Command(1321);
  ASSERT_EQ(cam->GetWindows().size(), 1u);
  velto::ui::BenchWindow* view = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->GetDisplay().GetCamera() == cam) view = b;
  ASSERT_NE(view, nullptr);

  const std::string pattern = (f.dir / "pick.png").string();
  int listedAtStart = -1;
  std::string picked;
  auto click = [](HWND d, int id) {
    auto* button = qobject_cast<QAbstractButton*>(platform::internal::WidgetOf(GetDlgItem(d, id)));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  f.drive = [&](HWND d) {
    if (f.names.back() == "SELECTOBJECTFROMTREE") {
      HWND tree = GetDlgItem(d, 100);
      listedAtStart = static_cast<int>(SendDlgItemMessage(d, 101, LVM_GETITEMCOUNT, 0, 0));
      HTREEITEM item = TreeView::FindObjectItem(tree, gap, true);
      ASSERT_NE(item, nullptr);
      velto::test::ClickTreeItem(tree, item);
      click(d, 506);
      return;
    }
    ASSERT_EQ(f.names.back(), "VIDEOFRAME");
    SetDlgItemText(d, 100, pattern.c_str());
    SetDlgItemText(d, 200, "nothing");
    click(d, 201);
    char shown[256] = {};
    GetDlgItemText(d, 200, shown, sizeof shown);
    picked = shown;
    velto::test::PressControl(d, IDOK);
  };
  f.Command(2147);
  EXPECT_EQ(f.names, (std::vector<std::string>{"CAMERAALL", "VIDEOFRAME", "SELECTOBJECTFROMTREE"}));
  EXPECT_EQ(listedAtStart, 0);
  EXPECT_EQ(picked, "gap");
  EXPECT_TRUE(cam->IsSequenceOn());
  EXPECT_EQ(cam->GetCriterion(), gap);
  cam->SwitchSequenceOff();
}

std::string CamFullNameOf(mvkPassport* o) {
  kvstring name;
  if (o) o->GetFullName(name);
  return name.ToUtf8();
}

bool CamPump(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Which of red (0), green (1) or blue (2) clearly leads the pixel; -1 for none.
int Leading(QRgb c) {
  const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
  for (int i = 0; i < 3; ++i)
    if (v[i] > 2 * v[(i + 1) % 3] + 20 && v[i] > 2 * v[(i + 2) % 3] + 20) return i;
  return -1;
}

TEST(BenchWindow, AViewOpenedOnAnEditedCameraDrawsTheSceneFromIt) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  CameraEditorFixture f(SW_SHOW);
  velto::test::PlaceFrameForClicks();
  manager* m = f.Open("view.vlr", kCameraScene);
  ASSERT_NE(m, nullptr);
  f.drive = [&](HWND d) {
    CameraEditorFixture::Fill(d, {"cam", "eyeNode", "40 [deg]", "90 [deg]"});
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  f.Command(1320);
  auto* cam = dynamic_cast<camera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  f.drive = [&](HWND d) {
    ASSERT_EQ(SendDlgItemMessage(d, 100, LB_GETCOUNT, 0, 0), 1);
    SendDlgItemMessage(d, 100, LB_SETCURSEL, 0, 0);
    velto::test::PressControl(d, 102);
  };
  f.Command(1321);
  velto::ui::BenchWindow* view = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (b->GetDisplay().GetCamera() == cam) view = b;
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(cam->GetWindows().size(), 1u);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&view->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!CamPump([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  view->Redraw();
  ASSERT_TRUE(CamPump([&] { return view->HasPicture(); }, 8000));
  CamPump([] { return false; }, 300);
  view->Redraw();
  const QImage shown = surface->GetWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) shown.save(QString(shots) + "/camera-view.png");
  const int w = shown.width(), h = shown.height();
  // The window is sized from the camera's aspect, but the picture's own size is what the projection
  // uses: the expected places below follow from it.
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);

  // A pinhole 2 m before the spheres' plane with a vertical view angle of 40°: a point (x, z) of the
  // plane lands at (w/2 + x·f/2, h/2 − z·f/2) pixels with f = (h/2)/tan 20°, +x right and +z up.
  const double fpx = (h / 2.0) / std::tan(20 * M_PI / 180) / 2.0;
  const double r = 0.1 * fpx;  // the spheres' radius in pixels
  struct Spot {
    double x, z;
    int colour;
  };
  for (const Spot s : {Spot{0, 0, 0}, Spot{0.4, 0.25, 1}, Spot{-0.4, -0.25, 2}}) {
    const int px = static_cast<int>(std::lround(w / 2.0 + s.x * fpx));
    const int py = static_cast<int>(std::lround(h / 2.0 - s.z * fpx));
    SCOPED_TRACE("sphere " + std::to_string(s.colour) + " at " + std::to_string(px) + "," + std::to_string(py));
    EXPECT_EQ(Leading(shown.pixel(px, py)), s.colour);
    EXPECT_EQ(Leading(shown.pixel(px + static_cast<int>(r / 2), py - static_cast<int>(r / 2))), s.colour);
    // Just beyond its rim (left, where no name is written, and below) lies none of the sphere's colour.
    EXPECT_NE(Leading(shown.pixel(px - static_cast<int>(r * 1.5), py)), s.colour);
    EXPECT_NE(Leading(shown.pixel(px, py + static_cast<int>(r * 1.5))), s.colour);
  }
  // Mirrored pictures would put green where blue is.
  EXPECT_NE(Leading(shown.pixel(static_cast<int>(w / 2.0 - 0.4 * fpx), static_cast<int>(h / 2.0 - 0.25 * fpx))), 1);

  // The frame sequence: a body named as the criterion is refused (the file name is kept, the sequence
  // stays off); confirmed without a criterion, every picture of a run's output step is written as a
  // numbered file until the view's command switches the sequence off.
  HWND window = view->GetWindow();
  const std::string pattern = (f.dir / "run.png").string();
  f.drive = [&](HWND d) {
    SetDlgItemText(d, 100, pattern.c_str());
    SetDlgItemText(d, 200, "base");
    velto::test::PressControl(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
  };
  f.Command(2147);
  EXPECT_FALSE(cam->IsSequenceOn());
  EXPECT_EQ(cam->GetSequenceFileName(), kvstring(pattern.c_str()));
  f.drive = [&](HWND d) {
    char shownName[1024] = {};
    GetDlgItemText(d, 100, shownName, sizeof shownName);
    EXPECT_EQ(std::string(shownName), pattern);
    SetDlgItemText(d, 200, "");
    velto::test::PressControl(d, IDOK);
  };
  f.Command(2147);
  EXPECT_EQ(f.names.back(), "VIDEOFRAME");
  ASSERT_TRUE(cam->IsSequenceOn());
  constexpr UINT kOutputStepMessage = 6033;
  SendMessage(window, kOutputStepMessage, 0, 0);
  SendMessage(window, kOutputStepMessage, 0, 0);
  f.Command(2147);
  EXPECT_FALSE(cam->IsSequenceOn());
  SendMessage(window, kOutputStepMessage, 0, 0);
  EXPECT_TRUE(fs::exists(f.dir / "run_0.png"));
  EXPECT_TRUE(fs::exists(f.dir / "run_1.png"));
  EXPECT_FALSE(fs::exists(f.dir / "run_2.png"));
  const QImage frame0((f.dir / "run_0.png").string().c_str());
  ASSERT_EQ(frame0.width(), w);
  ASSERT_EQ(frame0.height(), h);
  EXPECT_EQ(Leading(frame0.pixel(w / 2, h / 2)), 0);
  EXPECT_EQ(Leading(frame0.pixel(static_cast<int>(std::lround(w / 2.0 + 0.4 * fpx)),
                                 static_cast<int>(std::lround(h / 2.0 - 0.25 * fpx)))), 1);

  // The view's client area: 0.6 of the frame's client area across, as high as the camera's aspect makes
  // it. A second view on the camera; deleting the camera closes both.
  RECT area{}, inner{};
  GetClientRect(kvShell->GetClient(), &area);
  GetClientRect(window, &inner);
  const int across = static_cast<int>(area.right * 0.6);
  EXPECT_EQ(inner.right, across);
  EXPECT_EQ(inner.bottom, static_cast<int>(across / (4.0 / 3.0)));
  HWND second = velto::ui::OpenCameraWindow(cam);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cam->GetWindows().size(), 2u);
  mvkPassport::DeleteObjectWithDependents(cam, true, true);
  velto::test::PumpMessages();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(second));
}


// The editor's preview shows the scene through the camera its fields describe: on the node 2 m before
// the spheres, turned to look along +y, the red sphere at the centre and the green one where a pinhole
// of the field's view angle puts it; another aspect fits the picture into the area at that aspect.
TEST(BenchWindow, TheCameraEditorsPreviewShowsTheSceneThroughTheCameraOfItsFields) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  CameraEditorFixture f(SW_SHOW);
  manager* m = f.Open("preview.vlr", std::string(kCameraScene) + kCameraLine);
  auto* cam = dynamic_cast<BaseCamera*>(m->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(cam, nullptr);
  const std::string before = f.Save(m, "preview.vlr");
  bool ready = false;
  QImage shown, wide;
  SIZE wideArea{};
  f.drive = [&](HWND d) {
    HWND area = GetDlgItem(d, 500);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(d, 501), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 502), static_cast<UINT>(BST_CHECKED));
    auto* gl = velto::render::GLPictureWidget::FindIn(platform::internal::WidgetOf(area));
    ASSERT_NE(gl, nullptr);
    ready = CamPump([&] { return gl->isValid(); }, 3000);
    if (!ready) return;
    CamPump([] { return false; }, 300);
    // (redrawn by a box switched off and on again)
    CheckDlgButton(d, 501, BST_UNCHECKED);
    velto::test::PressControl(d, 501);
    CheckDlgButton(d, 501, BST_CHECKED);
    velto::test::PressControl(d, 501);
    shown = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(d, std::string(shots) + "/camera-editor.png");
    // Aspect 2: the area as wide as its place, half as high, in the middle of it.
    CheckDlgButton(d, 207, BST_UNCHECKED);
    CheckDlgButton(d, 208, BST_CHECKED);
    SetDlgItemText(d, 206, "2");
    velto::test::PressControl(d, 501);
    RECT r{};
    GetClientRect(area, &r);
    wideArea = SIZE{r.right, r.bottom};
    CamPump([] { return false; }, 200);
    wide = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  EXPECT_FALSE(cam->Edit());
  if (!ready) GTEST_SKIP() << "no OpenGL context on the preview";
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    shown.save(QString(shots) + "/camera-preview.png");
    wide.save(QString(shots) + "/camera-preview-wide.png");
  }
  ASSERT_GT(shown.width(), 100);
  const int w = shown.width(), h = shown.height();
  EXPECT_EQ(w * 3, h * 4) << w << " x " << h;
  // A pinhole 2 m before the spheres' plane with a vertical view angle of 40°.
  const double fpx = (h / 2.0) / std::tan(20 * M_PI / 180) / 2.0;
  EXPECT_EQ(Leading(shown.pixel(w / 2, h / 2)), 0);
  EXPECT_EQ(Leading(shown.pixel(static_cast<int>(std::lround(w / 2.0 + 0.4 * fpx)),
                                static_cast<int>(std::lround(h / 2.0 - 0.25 * fpx)))), 1);
  EXPECT_EQ(Leading(shown.pixel(static_cast<int>(std::lround(w / 2.0 - 0.4 * fpx)),
                                static_cast<int>(std::lround(h / 2.0 + 0.25 * fpx)))), 2);
  EXPECT_EQ(wideArea.cx, w);
  EXPECT_EQ(wideArea.cy, w / 2);
  EXPECT_EQ(Leading(wide.pixel(wide.width() / 2, wide.height() / 2)), 0);
  // The preview changed nothing: the cancelled editor leaves the project as it was.
  EXPECT_EQ(f.Save(m, "preview.vlr"), before);
}

// A pendulum whose bob carries a node at its centre; the camera stands on a node 2 m in front of it.
constexpr const char* kPickPendulum =
    "scalar length=1 [m];\n"
    "scalar angle0=30 [deg];\n"
    "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
    "color red=RGB( 255, 0, 0 );\n"
    "body base=body(  );\n"
    "body bob=body(  );\n"
    "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( length*sin(angle0), 0 [m], -length*cos(angle0) );\n"
    "point eye=point( length*sin(angle0), -2 [m], -length*cos(angle0) );\n"
    "node eyeNode=node( eye, 0 [rad], 0 [rad], 0 [rad] );\n"
    "node bobNode=node( centre, 0 [rad], 0 [rad], 0 [rad] );\n"
    "solid ball=sphere( centre, 0.1 [m], mass = 2 [kg], color = red );\n"
    "body bob < ( centre, ball, eye, eyeNode, bobNode );\n"
    "set ground = base;\n"
    "joint hinge=rotational( base, bob, pivot, hingeAxis );\n"
    "camera cam=camera( eyeNode, 40 [deg], cameraFiX = 90 [deg] );\n";

// The camera editor stays open beside the views (the program marked as editing meanwhile): the bob's
// node picked with the mouse in the project's view goes into the node field, and the view angle's field
// becomes the active one. Cancelled, the project saves byte for byte as before; confirmed, the camera
// stands on the bob's node, in the saved text and after the project is read again.
TEST(BenchWindow, TheBobsNodePickedInAViewGoesIntoTheCameraEditor) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  CameraEditorFixture f(SW_SHOW);
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1000, 800, TRUE);
  manager* m = f.Open("pick.vlr", kPickPendulum);
  ASSERT_NE(m, nullptr);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(m);
  ASSERT_NE(bench, nullptr);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!CamPump([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(CamPump([&] { return bench->HasPicture(); }, 8000));
  mvkPassport* root = m->GetRoot();
  auto* cam = dynamic_cast<BaseCamera*>(root->FindChild(kvstring("cam")));
  auto* bobNode = dynamic_cast<mvkNode*>(root->FindChild(kvstring("bobNode")));
  ASSERT_TRUE(cam && bobNode);
  const std::string before = f.Save(m, "pick.vlr");
  m->SetModified(false);

  // The user presses the mouse on the bob's centre in the view, steps with Tab through what lies under
  // it until the panel names the node, and lets go.
  const auto pickBobNode = [&]() -> std::string {
    const vector3 at = bench->WorldToPixel(bobNode->GetWorldTrans().origin);
    const POINT where = velto::test::ViewPoint(bench, at.x, at.y);
    HWND view = bench->GetWindow();
    velto::test::MouseIn(view, where, velto::test::MouseStep::kPress);
    std::string seen;
    for (int tab = 0; tab < 10 && bench->GetPicker() && bench->GetPicker()->GetCurrent() &&
                      static_cast<mvkPassport*>(bench->GetPicker()->GetCurrent()) != bobNode;
         ++tab) {
      seen += CamFullNameOf(bench->GetPicker()->GetCurrent()) + " ";
      QTest::keyClick(velto::test::WidgetOfWindow(view), Qt::Key_Tab);
      velto::test::PumpMessages();
    }
    velto::test::MouseIn(view, where, velto::test::MouseStep::kRelease);
    return seen;
  };
  std::string passed, nodeShown;
  bool editing = false, angleActive = false, nodeActiveAtFirst = false;
  f.drive = [&](HWND d) {
    editing = mvkPassport::IsEditing();
    nodeActiveAtFirst = CameraEditorFixture::FieldButtonChecked(d, 100);
    passed = pickBobNode();
    char text[128] = {};
    GetDlgItemText(d, 201, text, sizeof text);
    nodeShown = text;
    angleActive = CameraEditorFixture::FieldButtonChecked(d, 101) && !CameraEditorFixture::FieldButtonChecked(d, 100);
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      velto::test::SaveWindowPicture(d, std::string(shots) + "/camera-editor-picked.png");
    CameraEditorFixture::ClickField(d, 98);  // Cancel
  };
  EXPECT_FALSE(cam->Edit());
  EXPECT_TRUE(editing) << "the program is editing an object while the editor is open";
  EXPECT_FALSE(mvkPassport::IsEditing());
  EXPECT_TRUE(nodeActiveAtFirst);
  EXPECT_EQ(nodeShown, "bobNode") << "passed over: " << passed;
  EXPECT_TRUE(angleActive) << "the view angle is next";
  EXPECT_EQ(cam->GetParam(0), root->FindChild(kvstring("eyeNode")));
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(f.Save(m, "pick.vlr"), before);

  f.drive = [&](HWND d) {
    pickBobNode();
    char text[128] = {};
    GetDlgItemText(d, 201, text, sizeof text);
    nodeShown = text;
    CameraEditorFixture::ClickField(d, 97);  // OK
  };
  EXPECT_TRUE(cam->Edit());
  EXPECT_EQ(nodeShown, "bobNode");
  EXPECT_EQ(cam->GetParam(0), bobNode);
  EXPECT_TRUE(m->IsModified());
  const std::string saved = f.Save(m, "pick.vlr");
  EXPECT_NE(saved.find("camera cam=camera( bobNode, 40 [deg], cameraFiX = 90 [deg] );"), std::string::npos) << saved;
  f.CloseAll();
  manager* again = f.Open("pick.vlr", saved);
  ASSERT_NE(again, nullptr);
  auto* reread = dynamic_cast<BaseCamera*>(again->GetRoot()->FindChild(kvstring("cam")));
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->GetParam(0), again->GetRoot()->FindChild(kvstring("bobNode")));
}

}  // namespace
