// Building a model in the window with its 3-D view open (Mesa's software renderer on a virtual display):
// objects chosen from the creation palettes, their cells typed in the object editor and confirmed, while
// the view draws every object as it is made. Needs a display with OpenGL (the suite's entry under a
// window manager gives one); skipped elsewhere.
#include "editor/ObjectEditor.h"

#include "Interface/BodyWorkerDialog.h"
#include "Interface/BoundaryTaskDialogs.h"
#include "Interface/IdentificationDialog.h"
#include "Interface/MonteCarloDialogs.h"
#include "Interface/OptimizationDialogs.h"
#include "Interface/PlotFxDialogs.h"
#include "Interface/SensorsTableDialog.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "elements/joints/Joint.h"
#include "files/TextForm.h"
#include "kit/MagicBox.h"
#include "kit/StatusLine.h"
#include "kit/ObjectBar.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/Node.h"
#include "model/ImageLeast.h"
#include "render/Display3D.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"
#include "texted/UnitsPopup.h"
#include "tests/editor/EditorInput.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/support/PaletteItems.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/ShownWidgetWatch.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QWidgetAction>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using velto::test::ChooseOnKindBar;
using velto::test::ChooseThroughPaletteHook;
using velto::test::ClickEditorCell;
using velto::test::EditorControl;
using velto::test::PressInValueField;
using velto::test::PumpMessages;
using velto::test::TypeInEditor;

// A project holding an object of each kind a cell may ask for.
const char* const kBuildBase =
    "scalar length=1 [m];\n"
    "scalar mass=2 [kg];\n"
    "vector down=vector( 0, 0, -1 );\n"
    "vector hingeAxis=vector( 0 [m], 1 [m], 0 [m] );\n"
    "body base=body(  );\n"
    "body bob=body(  );\n"
    "point pivot=point( 0 [m], 0 [m], 0 [m] );\n"
    "point centre=point( 0.5 [m], 0 [m], -0.8 [m] );\n"
    "solid ball=sphere( centre, 0.01 [m], mass = mass );\n"
    "body bob < ( centre, ball );\n"
    "set ground = base;\n"
    "node frame0=node( pivot, 0 [deg], 0 [deg], 0 [deg] );\n"
    "MIC fuel=massPoint( centre, 1 [kg] );\n"
    "scalar flow=-1 [kg/s];\n"
    "sensor x=displacement( pivot, centre, down );\n"
    "joint hinge=rotational( base, bob, pivot, hingeAxis );\n";

// Every kind of the object bar, in the order they are made (a reform before the event that lists it):
// the texts of the cells of its palette's first way, none for a kind whose cells each ask for an object
// of a kind the project holds (the first such object is typed); and whether the view shows the object.
struct KindMade {
  const char* kind;
  std::vector<std::string> cells;
  bool drawn;
};
const std::vector<KindMade> kKindsMade = {
    {"point", {"0.1", "0.2", "0.3"}, true},
    {"node", {"pivot", "0", "0", "0"}, true},
    {"vector", {"0", "0", "1"}, true},
    {"line", {"list( pivot, centre )"}, true},
    {"plane", {"down", "1"}, true},
    {"solid", {"centre", "0.05"}, true},
    {"surface", {"frame0", "0"}, true},
    {"MIP", {"centre", "1"}, true},
    {"MIP_change", {"fuel", "list( flow )"}, false},
    {"assembly", {"\"sub.vlr\"", "frame0"}, false},
    {"function", {"2*#a"}, false},
    {"scalar", {}, false},
    {"tensor", {"1", "1", "1", "0", "0", "0"}, false},
    {"stifness6x6", std::vector<std::string>(21, "1"), false},
    {"group", {"list( pivot )"}, false},
    {"body", {}, true},
    {"joint", {"base", "bob", "pivot", "hingeAxis"}, true},
    {"force", {"base", "pivot", "down", "bob", "centre", "100"}, true},
    {"sensor", {}, false},
    {"condition", {"x", "0"}, false},
    {"gravity", {}, false},
    {"motion", {"length", "x", "time"}, false},
    {"reform", {"list( k117 )"}, false},
    {"event", {"list( k119 )", "x", "0.5"}, false},
    {"medium", {"1", "340", "down", "0"}, false},
    {"color", {}, false},
    {"string", {"\"text\""}, false},
    {"spectralScale", {"off:", "1", "100", "", "10"}, false},
    {"template", {"0.2", "0.3", "0.2", "0.1"}, false},
    {"alias", {}, false},
    {"list", {"list( length )"}, false},
    {"flag", {"on:"}, false},
};

// Opens the frame's menu bar menu titled path[0], then its submenus path[1..] as the pointer does, and
// clicks the item `id` of the last; false when a step is missing or the item greyed.
bool ChooseFromMenuBar(const std::vector<QString>& path, UINT id) { return velto::test::ChooseAlongMenuPath(path, id); }

class ModelBuilding : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    UnitsPopup::SetChooser([] { return kvstring(); });
    saved_ = GetMagicBoxServices();
  }
  void TearDown() override {
    while (mvkDesktop* editor = mvkDesktop::Get()) {
      if (editor->GetLevelCount() == 0) {
        mvkDesktop::CloseIfEmpty();
        break;
      }
      editor->Cancel();
    }
    GetMagicBoxServices() = saved_;
    UnitsPopup::SetChooser(nullptr);
    velto::SetErrorBoxHandler(nullptr);
    program_.reset();
  }
  bool Start(const std::string& text) {
    program_ = std::make_unique<velto::test::BenchProgram>(text, "english");
    return program_->ready;
  }

  // Types the name and the cells' texts (cells chosen with the mouse), then Enter.
  void Make(const char* name, const std::vector<std::string>& cells) {
    TypeInEditor(305, name);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].empty()) continue;  // the cell keeps what it shows
      if (i > 0) ClickEditorCell(static_cast<int>(i));
      TypeInEditor(313, cells[i]);
    }
    PressInValueField(Qt::Key_Return);
  }
  // The view draws again and shows a picture.
  bool Drawn() {
    program_->bench->Redraw();
    PumpMessages();
    return program_->bench->HasPicture() && !program_->Picture().isNull();
  }

  std::unique_ptr<velto::test::BenchProgram> program_;
  MagicBoxServices saved_;
};

// A rotational joint confirmed in a new project and in the example pendulum: the view draws it with
// its nodes as they are made.
TEST_F(ModelBuilding, ARotationalJointIsConfirmedAndDrawn) {
  for (const std::string& text : {std::string(), std::string(kBuildBase)}) {
    SCOPED_TRACE(text.empty() ? "new project" : "pendulum");
    ASSERT_TRUE(Start(text.empty() ? "scalar unused=1;\n" : text));
    mvkObjectStruct* cat = GetObjectStruct();
    const int body = cat->FindType(kvstring("body"));
    const int point = cat->FindType(kvstring("point"));
    const int vector = cat->FindType(kvstring("vector"));
    const int jointKind = cat->FindType(kvstring("joint"));
    if (text.empty()) {
      for (const char* name : {"base", "bob"}) {
        ChooseThroughPaletteHook(body, cat->FindMethod(kvstring("body"), body));
        ASSERT_NE(mvkDesktop::Get(), nullptr);
        Make(name, {});
        ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
      }
      ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
      StatusLine* status = GetStatusLineObject();
      ASSERT_NE(status, nullptr);
      EXPECT_NE(status->GetPartText(0).ToUtf8().find("New point"), std::string::npos) << status->GetPartText(0).ToUtf8();
      Make("pivot", {"0", "0", "0"});
      ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
      // The editor's prompt goes when the object is confirmed.
      EXPECT_EQ(status->GetPartText(0).ToUtf8().find("New point"), std::string::npos) << status->GetPartText(0).ToUtf8();
      ChooseThroughPaletteHook(vector, cat->FindMethod(kvstring("vector"), vector));
      Make("hingeAxis", {"0", "1", "0"});
      ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
    }
    ChooseThroughPaletteHook(jointKind, cat->FindMethod(kvstring("rotational"), jointKind));
    ASSERT_NE(mvkDesktop::Get(), nullptr);
    Make("pin", {"base", "bob", "pivot", "hingeAxis"});
    ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
    // The joint keeps the nodes it made at its bodies when it was built.
    auto* pin = dynamic_cast<joint*>(program_->m->GetRoot()->FindChild(kvstring("pin")));
    ASSERT_NE(pin, nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(mvkPassport::IsLiveObject(pin->GetNodeObject(i))) << i;
    EXPECT_TRUE(Drawn());
    program_.reset();
  }
}

// Every kind of the object bar made once as a person makes it: its button and the bar's create button
// clicked, its palette's first way clicked, the name and the cells typed in the editor (the cells chosen
// with the mouse) and Enter pressed. Each is confirmed, and the view draws again without a crash; an
// object of a kind the view shows is in the view's list, has its picture and changes the view's pixels.
TEST_F(ModelBuilding, EveryKindOfThePaletteIsMadeAndDrawn) {
  ASSERT_TRUE(Start(kBuildBase));
  velto::test::WriteFile(program_->dir.path() / "sub.vlr", "scalar a=1;\n");
  mvkObjectStruct* cat = GetObjectStruct();
  mvkPassport* root = program_->m->GetRoot();
  // The table holds every kind of the bar.
  std::vector<std::string> bar, table;
  for (int kind : ObjectBar::GetKinds()) bar.push_back(cat->GetKeyword(kind).str());
  for (const KindMade& k : kKindsMade) table.push_back(k.kind);
  std::sort(bar.begin(), bar.end());
  std::sort(table.begin(), table.end());
  ASSERT_EQ(table, bar);
  // A named object of the project for a kind a cell asks for.
  const auto objectFor = [&](int kind) -> std::string {
    for (mvkPassport* o : velto::model::detail::Items(root->GetChildren()))
      if (o->GetNameIndex() >= 0 && (o->GetType(false) == kind || cat->IsCompatible(kind, o->GetType(false), o)))
        return o->GetName().str();
    return "1";
  };
  for (const KindMade& k : kKindsMade) {
    const int kind = cat->FindType(kvstring(k.kind));
    const std::vector<PaletteRecord> records = CollectCreationRecords(kind, false);
    const auto first = std::find_if(records.begin(), records.end(), [kind](const PaletteRecord& r) { return r.type == kind; });
    // A kind without a way of its own in its palette (the flag) makes a reference to an object of it.
    const int way = first != records.end() ? first->subtype : 4;
    // A function is named by its head, with its arguments.
    const std::string name = "k" + std::to_string(kind);
    SCOPED_TRACE(std::string(k.kind) + " " + cat->GetSubtypeKeyword(kind, way).str());
    const QImage before = program_->Picture();
    ChooseOnKindBar(kind, way);
    if (HasFatalFailure()) return;
    mvkDesktop* editor = mvkDesktop::Get();
    std::vector<std::string> cells = k.cells;
    if (cells.empty())
      for (int i = 0; i < editor->GetFixedCount(); ++i) cells.push_back(objectFor(editor->GetCellKind(i)));
    Make((name + (std::string(k.kind) == "function" ? "(a [m])" : "")).c_str(), cells);
    if (mvkDesktop* open = mvkDesktop::Get()) {
      std::string shown;
      for (int i = 0; i < open->GetCellCount(); ++i) shown += "|" + open->GetCellCaption(i).str() + "=" + open->GetCellText(i).str();
      ADD_FAILURE() << "not confirmed: " << shown << " -> " << open->GetLastMessage().ToUtf8();
      while (mvkDesktop::Get() && mvkDesktop::Get()->GetLevelCount() > 0) mvkDesktop::Get()->Cancel();
      PumpMessages();
      continue;
    }
    mvkPassport* made = root->FindChild(kvstring(name));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(Drawn());
    if (!k.drawn) continue;
    auto* image = dynamic_cast<mvkImage*>(made);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(program_->bench->GetDisplay().Contains(made)) << "in the view's list";
    EXPECT_GT(image->GetPrimitives().GetCount(), 0);
    const QImage after = program_->Picture();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_GE(changed, 10) << "pixels the new object changed in the view";
  }
}

// The dynamics commands of every integration method are offered by Project > New command > Dynamics and
// made there: each item's dialog opens for a new command of its method, named and confirmed.
TEST_F(ModelBuilding, EveryDynamicsMethodIsMadeFromTheProjectMenu) {
  ASSERT_TRUE(Start(kBuildBase));
  struct Item {
    std::vector<QString> path;
    UINT id;
    const char* keyword;
  };
  const std::vector<Item> items = {
      {{"Project", "New command", "Dynamics"}, 3018, "autoRKF5"},
      {{"Project", "New command", "Dynamics"}, 3028, "autoNEWMARK"},
      {{"Project", "New command", "Dynamics"}, 3027, "autoPARK"},
      {{"Project", "New command", "Dynamics"}, 3019, "constRK4"},
      {{"Project", "New command", "Dynamics"}, 3026, "constNEWMARK"},
      {{"Project", "New command", "Dynamics"}, 3025, "constPARK"},
  };
  mvkObjectStruct* cat = GetObjectStruct();
  const int command = cat->FindType(kvstring("command"));
  int n = 0;
  std::string dialogName;
  for (const Item& item : items) {
    SCOPED_TRACE(item.keyword);
    const std::string name = "c" + std::to_string(++n);
    // The dynamics commands have a dialog of their own: the name typed, its values left as offered, OK.
    dialogName.clear();
    platform::SetModalDialogHook([&](HWND d, const char* templateName) {
      dialogName = templateName ? templateName : "";
      auto* edit = qobject_cast<QLineEdit*>(platform::internal::WidgetOf(GetDlgItem(d, 100)));
      auto* ok = qobject_cast<QAbstractButton*>(platform::internal::WidgetOf(GetDlgItem(d, IDOK)));
      if (!edit || !ok) return;
      SetDlgItemText(d, 100, name.c_str());
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_TRUE(ChooseFromMenuBar(item.path, item.id));
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(dialogName, std::string(item.keyword).rfind("auto", 0) == 0 ? "RKF_AUTO5" : "RK_CONST4");
    mvkPassport* kept = program_->m->GetRoot()->FindChild(kvstring(name));
    ASSERT_NE(kept, nullptr) << dialogName;
    EXPECT_EQ(kept->GetSubtype(), cat->FindMethod(kvstring(item.keyword), command));
  }
}

// The cells of a new object's editor are captioned with the catalogue's texts in the interface
// language, never with the keywords of their key parameters.
TEST_F(ModelBuilding, CellsAreCaptionedInTheInterfaceLanguage) {
  for (const char* language : {"english", "russian"}) {
    SCOPED_TRACE(language);
    program_ = std::make_unique<velto::test::BenchProgram>("point c=point( 0 [m], 0 [m], 0 [m] );\n", language);
    ASSERT_TRUE(program_->ready);
    mvkObjectStruct* cat = GetObjectStruct();
    for (const char* kind : {"body", "solid"}) {
      SCOPED_TRACE(kind);
      const int type = cat->FindType(kvstring(kind));
      const int way = std::string(kind) == "body" ? cat->FindMethod(kvstring("body"), type) : cat->FindMethod(kvstring("sphere"), type);
      ChooseThroughPaletteHook(type, way);
      mvkDesktop* editor = mvkDesktop::Get();
      ASSERT_NE(editor, nullptr);
      if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
        if (QWidget* window = platform::internal::WidgetOf(editor->GetWindow()))
          window->grab().save(QString::fromUtf8(folder) + "/editor-" + kind + "-" + language + ".png");
      ASSERT_GT(editor->GetCellCount(), editor->GetFixedCount());
      for (int cell = 0; cell < editor->GetCellCount(); ++cell) {
        const kvstring caption = editor->GetCellCaption(cell);
        EXPECT_FALSE(caption.IsEmpty()) << cell;
        if (cell >= editor->GetFixedCount()) { EXPECT_NE(caption, cat->GetKeyParamKeyword(cat->GetKeyParamAt(type, way, cell))) << cell; }
      }
      editor->Cancel();
      mvkDesktop::CloseIfEmpty();
      PumpMessages();
    }
    program_.reset();
  }
}

// A point confirmed with a coordinate left empty is refused with E5403 on the status line and in the
// message window; once the coordinate is typed and the point confirmed, the message is gone from both.
TEST_F(ModelBuilding, AMissingCoordinateMessageGoesWhenThePointIsConfirmed) {
  ASSERT_TRUE(Start("scalar unused=1;\n"));
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  Make("p", {"1", "2"});
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_NE(mvkDesktop::Get()->GetLastMessage().ToUtf8().find("E5403"), std::string::npos);
  const auto shown = [status] { return status->GetPersistentText().ToUtf8() + "|" + status->GetPartText(0).ToUtf8(); };
  EXPECT_NE(shown().find("E5403"), std::string::npos) << shown();
  EXPECT_NE(velto::test::OutputLog().find("E5403"), std::string::npos);
  ClickEditorCell(2);
  TypeInEditor(313, "3");
  PressInValueField(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().ToUtf8();
  EXPECT_EQ(shown().find("E5403"), std::string::npos) << shown();
  // Nor does it stay in the message window.
  EXPECT_EQ(velto::test::OutputLog().find("E5403"), std::string::npos) << velto::test::OutputLog();
  EXPECT_FALSE(status->HasErrorText()) << shown();
}

// Project > New command > Table of sensors opens the table's dialog for a new command: named, given its
// file, its dynamics command and a sensor from the dialog's tree with the mouse, OK enters it.
TEST_F(ModelBuilding, ATableOfSensorsIsMadeFromTheProjectMenu) {
  ASSERT_TRUE(Start(std::string(kBuildBase) + "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n"));
  bool shown = false;
  program_->onDialog = [&shown](QDialog& dialog) {
    auto* table = dynamic_cast<velto::iface::dlgSensorsTable*>(&dialog);
    if (!table) return dialog.reject();
    shown = true;
    const auto type = [](QLineEdit* edit, const char* text) {
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, QString::fromUtf8(text));
    };
    type(table->NameEdit(), "angles");
    type(table->FileEdit(), "angles.tbl");
    type(table->CommandEdit(), "swing");
    const auto found = table->Tree()->findItems(QStringLiteral("x"), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return dialog.reject();
    QTest::mouseClick(table->Tree()->viewport(), Qt::LeftButton, {}, table->Tree()->visualItemRect(found.front()).center());
    QTest::mouseClick(table->AddButton(), Qt::LeftButton);
    QTest::mouseClick(table->OkButton(), Qt::LeftButton);
  };
  ASSERT_TRUE(ChooseFromMenuBar({"Project", "New command"}, 3039));
  program_->onDialog = nullptr;
  ASSERT_TRUE(shown);
  mvkPassport* made = program_->m->GetRoot()->FindChild(kvstring("angles"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetSubtype(), GetObjectStruct()->FindMethod(kvstring("sensorsTable"), GetObjectStruct()->FindType(kvstring("command"))));
  EXPECT_EQ(made->GetParameterRaw(1), program_->m->GetRoot()->FindChild(kvstring("swing")));
  EXPECT_NE(made->GetParameterRaw(2), nullptr);
}

// A new body confirmed in the editor gets the body worker with the body chosen; the solid clicked in the
// view goes onto it.
TEST_F(ModelBuilding, ANewBodyGetsTheBodyWorkerAndASolidClickedInTheView) {
  ASSERT_TRUE(Start("point c=point( 0 [m], 0 [m], 0 [m] );\nsolid ball=sphere( c, 0.3 [m], mass = 1 [kg] );\n"));
  mvkObjectStruct* cat = GetObjectStruct();
  const int body = cat->FindType(kvstring("body"));
  ChooseThroughPaletteHook(body, cat->FindMethod(kvstring("body"), body));
  Make("carrier", {});
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().ToUtf8();
  mvkPassport* root = program_->m->GetRoot();
  mvkPassport* carrier = root->FindChild(kvstring("carrier"));
  mvkPassport* ball = root->FindChild(kvstring("ball"));
  ASSERT_NE(carrier, nullptr);
  auto* worker = velto::iface::dlgBodyWorker::Current();
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->SelectedBody(), carrier);

  // Inside the ball's outline, off the project's axes that the fitted view draws through its centre.
  const vector3 at = program_->bench->WorldToPixel(vector3(0.15, 0.15, 0));
  QWidget* view = program_->surface->GetWidget();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(static_cast<int>(at.x), static_cast<int>(at.y)));
  ASSERT_TRUE(velto::test::BenchPumpUntil([&] {
    const auto listed = worker->Listed();
    return std::find(listed.begin(), listed.end(), ball) != listed.end();
  }));
  QTest::mouseClick(worker->CloseButton(), Qt::LeftButton);
  PumpMessages();
  EXPECT_EQ(velto::iface::dlgBodyWorker::Current(), nullptr);
  EXPECT_EQ(ball->GetContainer(), carrier);
}

// The pixels of the picture within `radius` of `at` that show `colour` (COLORREF) within `tolerance` in
// each channel.
int PixelsOfColour(const QImage& picture, const vector3& at, int radius, std::uint32_t colour, int tolerance = 24) {
  int count = 0;
  for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y)
    for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
      if (!picture.rect().contains(x, y)) continue;
      const QRgb p = picture.pixel(x, y);
      if (std::abs(qRed(p) - static_cast<int>(colour & 0xFF)) <= tolerance &&
          std::abs(qGreen(p) - static_cast<int>((colour >> 8) & 0xFF)) <= tolerance &&
          std::abs(qBlue(p) - static_cast<int>((colour >> 16) & 0xFF)) <= tolerance)
        ++count;
    }
  return count;
}

// A body that holds nothing shown draws its frame at its base point in its own colour: a click on the
// frame picks the body, a right click there gives its menu, whose item opens the body worker on it; the
// solid clicked in the view then goes onto the body, which from then on is drawn through its solid alone.
TEST_F(ModelBuilding, AnEmptyBodyIsDrawnPickedAndGivenASolidWithTheMouse) {
  ASSERT_TRUE(Start("point p=point( 0.5 [m], 0.3 [m], 0 [m] );\n"
                    "point c=point( -0.4 [m], -0.2 [m], 0 [m] );\n"
                    "solid ball=sphere( c, 0.2 [m], mass = 1 [kg] );\n"
                    "color red=RGB( 255, 0, 0 );\n"
                    "body carrier=body( bodyGC = p, color = red );\n"));
  mvkPassport* root = program_->m->GetRoot();
  mvkPassport* carrier = root->FindChild(kvstring("carrier"));
  mvkPassport* ball = root->FindChild(kvstring("ball"));
  ASSERT_TRUE(carrier && ball);
  const std::uint32_t colour = carrier->GetImage()->GetColor();
  const vector3 base = program_->bench->WorldToPixel(vector3(0.5, 0.3, 0));
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    program_->Picture().save(QString::fromUtf8(folder) + "/empty-body.png");
  EXPECT_GE(PixelsOfColour(program_->Picture(), base, 40, colour), 10) << "the body's frame at its base point " << std::hex << colour;

  // Along the frame's first axis, clear of the base point's own marker.
  QWidget* view = program_->surface->GetWidget();
  const QPoint onFrame(static_cast<int>(base.x) + 16, static_cast<int>(base.y));
  QTest::mouseClick(view, Qt::LeftButton, {}, onFrame);
  PumpMessages();
  EXPECT_EQ(static_cast<mvkPassport*>(program_->bench->GetHighlighted()), carrier) << "the body picked by a click";

  bool chosen = false;
  {
    const auto watch = velto::test::ChooseWhenMenuShown(10019, &chosen);
    QTest::mousePress(view->window()->windowHandle(), Qt::RightButton, {}, view->mapTo(view->window(), onFrame));
    QTest::mouseRelease(view->window()->windowHandle(), Qt::RightButton, {}, view->mapTo(view->window(), onFrame));
    PumpMessages();
  }
  ASSERT_TRUE(chosen) << "the body's menu item that attaches objects to it";
  auto* worker = velto::iface::dlgBodyWorker::Current();
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->SelectedBody(), carrier);

  // Inside the ball's outline, off its centre.
  const vector3 onBall = program_->bench->WorldToPixel(vector3(-0.3, -0.1, 0));
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(static_cast<int>(onBall.x), static_cast<int>(onBall.y)));
  ASSERT_TRUE(velto::test::BenchPumpUntil([&] {
    const auto listed = worker->Listed();
    return std::find(listed.begin(), listed.end(), ball) != listed.end();
  }));
  QTest::mouseClick(worker->CloseButton(), Qt::LeftButton);
  PumpMessages();
  EXPECT_EQ(ball->GetContainer(), carrier);
  EXPECT_TRUE(Drawn());
  EXPECT_EQ(PixelsOfColour(program_->Picture(), base, 40, colour), 0) << "a body with a solid shows no frame";
}

// With the names shown, a vector's name stands at its arrow's head in the picture, off the point its arrow
// starts from: the vectors of one point (the project's axes among them) no longer pile their names on it.
TEST_F(ModelBuilding, AVectorsNameStandsAtItsArrowsHead) {
  ASSERT_TRUE(Start(std::string(kBuildBase) + "vector ex=vector( 1, 0, 0 );\n"));
  TypeFilter* filter = program_->bench->GetDisplay().GetTypeFilter();
  ASSERT_NE(filter, nullptr);
  filter->mode = 0;
  filter->labelsOff = 0;
  program_->bench->Rebuild(false);
  ASSERT_TRUE(Drawn());
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
    program_->Picture().save(QString::fromUtf8(folder) + "/vector-names.png");
  const auto pixel = [this](const vector3& world) {
    const vector3 p = program_->bench->WorldToPixel(world);
    return QPointF(p.x, p.y);
  };
  // The vectors that lie in the picture's plane (the view looks down the z axis).
  for (const char* name : {"hingeAxis", "ex"}) {
    SCOPED_TRACE(name);
    mvkPassport* vector = program_->m->GetRoot()->FindChild(kvstring(name));
    ASSERT_NE(vector, nullptr);
    PrimitiveList& primitives = vector->GetImage()->GetPrimitives();
    ASSERT_GE(primitives.GetCount(), 2);
    auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0));
    auto* arrow = dynamic_cast<mvkGeomArrow*>(primitives.At(1));
    ASSERT_TRUE(label && arrow);
    const QPointF at = pixel(label->GetPosition()), head = pixel(arrow->GetPoint() + arrow->GetAxis());
    const QPointF start = pixel(arrow->GetPoint());
    EXPECT_LT((at - head).manhattanLength(), 1.0);
    EXPECT_GT((at - start).manhattanLength(), 10.0) << "the name away from the arrow's start";
  }
}

// The pixels within `radius` of `at` (a point of the pictures) in which two pictures of the view differ.
int ChangedNear(const QImage& a, const QImage& b, const vector3& at, int radius) {
  int count = 0;
  for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y)
    for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x)
      if (a.rect().contains(x, y) && b.rect().contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++count;
  return count;
}

// A cell of the object editor clicked with the display's pointer.
void ClickEditorCellWithPointer(int cell) {
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_TRUE(editor && editor->GetWindow());
  HWND cells = GetDlgItem(editor->GetWindow(), 312);
  auto* list = qobject_cast<QListWidget*>(EditorControl(312));
  QWidget* shown = velto::test::WidgetOfWindow(cells);
  ASSERT_TRUE(list && shown);
  ASSERT_LT(cell, list->count());
  const QPoint at = list->viewport()->mapTo(shown, list->visualItemRect(list->item(cell)).center());
  velto::test::ClickIn(cells, POINT{at.x(), at.y()});
  ASSERT_EQ(editor->Current()->currentCell, cell);
}

// An existing point opened from its menu in the view (right button on it, "Edit"): a coordinate typed in
// its cell and taken with Tab moves the point in the view while the editor is still open, the object's
// parameter being the value typed; Esc then puts the point back where it was, in the view and in the
// project, exactly as it was.
TEST_F(ModelBuilding, ACoordinateTypedMovesAnExistingPointInTheViewAndEscPutsItBack) {
  ASSERT_TRUE(Start("point a=point( -0.6 [m], -0.6 [m], 0 [m] );\n"
                    "point b=point( 0.6 [m], -0.6 [m], 0 [m] );\n"
                    "point q=point( 0.3 [m], 0.3 [m], 0 [m] );\n"));
  mvkPassport* q = program_->m->GetRoot()->FindChild(kvstring("q"));
  ASSERT_NE(q, nullptr);
  std::vector<mvkPassport*> before;
  for (int i = 0; i < q->GetParameterCount(); ++i) before.push_back(q->GetParameterRaw(i));
  const std::string text = WriteProjectTextToString(program_->m->GetProject());
  const vector3 there = program_->bench->WorldToPixel(vector3(0.3, 0.3, 0));
  const vector3 moved = program_->bench->WorldToPixel(vector3(-0.3, 0.3, 0));
  ASSERT_GT(std::abs(there.x - moved.x), 40.0) << "the two places lie apart in the picture";

  // The point's menu, on the point.
  const POINT onPoint = velto::test::ViewPoint(program_->bench, there.x, there.y);
  velto::test::ClickIn(program_->bench->GetWindow(), onPoint);
  bool chosen = false;
  {
    const auto watch = velto::test::ChooseWhenMenuShown(10006, &chosen);
    velto::test::ClickIn(program_->bench->GetWindow(), onPoint, Qt::RightButton);
  }
  ASSERT_TRUE(chosen) << "the point's menu item that edits it";
  ASSERT_TRUE(velto::test::BenchPumpUntil([] {
    return mvkDesktop::Get() && mvkDesktop::Get()->GetWindow() && IsWindowVisible(mvkDesktop::Get()->GetWindow());
  }));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_EQ(editor->Current()->object, q);
  // The view as it shows the point picked (drawn in the highlight colour) at its place.
  const QImage first = program_->Picture();

  ClickEditorCellWithPointer(0);
  TypeInEditor(313, "-0.3");
  PressInValueField(Qt::Key_Tab);
  ASSERT_EQ(mvkDesktop::Get(), editor) << "the editor stays open";
  ASSERT_EQ(editor->GetLevelCount(), 1);
  EXPECT_EQ(editor->Current()->currentCell, 1);
  EXPECT_EQ(q->GetParameterRaw(0), editor->Current()->values.at(0)) << "the point has the value typed";
  EXPECT_NE(q->GetParameterRaw(0), before.at(0));
  QImage shown;
  EXPECT_TRUE(velto::test::BenchPumpUntil([&] {
    shown = program_->Picture();
    return ChangedNear(first, shown, moved, 8) >= 10 && ChangedNear(first, shown, there, 8) >= 10;
  })) << "the point drawn at its new place and gone from the old one: " << ChangedNear(first, shown, moved, 8) << " "
      << ChangedNear(first, shown, there, 8);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) shown.save(QString::fromUtf8(folder) + "/point-typed.png");

  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  for (int i = 0; i < q->GetParameterCount(); ++i) EXPECT_EQ(q->GetParameterRaw(i), before.at(static_cast<std::size_t>(i))) << i;
  EXPECT_EQ(WriteProjectTextToString(program_->m->GetProject()), text);
  EXPECT_TRUE(velto::test::BenchPumpUntil([&] {
    shown = program_->Picture();
    return ChangedNear(first, shown, moved, 8) == 0 && ChangedNear(first, shown, there, 8) == 0;
  })) << "the point back at its place: " << ChangedNear(first, shown, moved, 8) << " " << ChangedNear(first, shown, there, 8);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) {
    first.save(QString::fromUtf8(folder) + "/point-first.png");
    shown.save(QString::fromUtf8(folder) + "/point-back.png");
  }
}

// A new point made from the kind bar takes its coordinates as they are typed: once the three are in (the
// last taken with Tab), it holds them and the view draws its marker at its place before it is confirmed;
// Esc takes it out
// of the view and of the project again. (The other points span the scene, so that the new one inside it
// leaves the view's scale as it is.)
TEST_F(ModelBuilding, ANewPointIsDrawnAsItsCoordinatesAreTypedAndGoesWithEsc) {
  ASSERT_TRUE(Start("point a=point( -0.6 [m], -0.6 [m], 0 [m] );\n"
                    "point b=point( 0.6 [m], -0.6 [m], 0 [m] );\n"
                    "point c=point( 0 [m], 0.6 [m], 0 [m] );\n"));
  const std::string text = WriteProjectTextToString(program_->m->GetProject());
  const int count = program_->m->GetProject()->GetCount();
  const vector3 at = program_->bench->WorldToPixel(vector3(-0.2, 0.4, 0));
  const QImage first = program_->Picture();
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  ChooseOnKindBar(point, cat->FindMethod(kvstring("point"), point));
  if (HasFatalFailure()) return;
  mvkDesktop* editor = mvkDesktop::Get();
  mvkPassport* made = editor->Current()->object;
  const char* coordinates[] = {"-0.2", "0.4", "0"};
  for (int i = 0; i < 3; ++i) {
    if (i == 0) ClickEditorCellWithPointer(0);
    TypeInEditor(313, coordinates[i]);
    PressInValueField(Qt::Key_Tab);
    ASSERT_EQ(mvkDesktop::Get(), editor);
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(made->GetParameterRaw(i), editor->Current()->values.at(static_cast<std::size_t>(i))) << "coordinate " << i;
  QImage shown;
  EXPECT_TRUE(velto::test::BenchPumpUntil([&] {
    shown = program_->Picture();
    return ChangedNear(first, shown, at, 3) >= 2;
  })) << "the new point drawn at its place: " << ChangedNear(first, shown, at, 3);
  EXPECT_EQ(program_->bench->WorldToPixel(vector3(-0.2, 0.4, 0)).y, at.y) << "the view kept its scale";
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) shown.save(QString::fromUtf8(folder) + "/point-new.png");
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(program_->m->GetProject()->GetCount(), count);
  EXPECT_EQ(WriteProjectTextToString(program_->m->GetProject()), text);
  EXPECT_TRUE(velto::test::BenchPumpUntil([&] {
    shown = program_->Picture();
    return ChangedNear(first, shown, at, 3) == 0;
  })) << "the point gone from the view: " << ChangedNear(first, shown, at, 3);
}

// An existing line through the points of a list: the list opened from the line's cell with the view
// button, a point typed in the list's empty cell and taken with Tab, and the view draws the line on to
// that point while the list is still being edited; Esc on the list and on the line gives the line back its
// two points, in the view and in the project.
TEST_F(ModelBuilding, APointTypedIntoALinesListIsDrawnAtOnceAndEscTakesItBack) {
  ASSERT_TRUE(Start("point a=point( -0.6 [m], -0.6 [m], 0 [m] );\n"
                    "point b=point( 0.6 [m], -0.6 [m], 0 [m] );\n"
                    "point c=point( 0 [m], 0.6 [m], 0 [m] );\n"
                    "line l=polyLine( list( a, b ) );\n"));
  mvkPassport* l = program_->m->GetRoot()->FindChild(kvstring("l"));
  ASSERT_NE(l, nullptr);
  mvkPassport* list = l->GetParameterRaw(0);
  ASSERT_TRUE(list && list->GetParameterCount() == 2);
  const std::string text = WriteProjectTextToString(program_->m->GetProject());
  // A quarter of the way from b to c, where the new segment runs clear of the names.
  const vector3 between = program_->bench->WorldToPixel(vector3(0.45, -0.3, 0));
  velto::editor::EditInDesktop(l);
  ASSERT_TRUE(velto::test::BenchPumpUntil([] {
    return mvkDesktop::Get() && mvkDesktop::Get()->GetWindow() && IsWindowVisible(mvkDesktop::Get()->GetWindow());
  }));
  mvkDesktop* editor = mvkDesktop::Get();
  const QImage first = program_->Picture();
  ClickEditorCellWithPointer(0);
  HWND view = GetDlgItem(editor->GetWindow(), 414);
  ASSERT_TRUE(IsWindowEnabled(view));
  RECT r{};
  GetClientRect(view, &r);
  velto::test::ClickIn(view, POINT{r.right / 2, r.bottom / 2});
  ASSERT_EQ(editor->GetLevelCount(), 2);
  ASSERT_TRUE(editor->IsListLevel());
  ClickEditorCellWithPointer(2);
  TypeInEditor(313, "c");
  PressInValueField(Qt::Key_Tab);
  ASSERT_EQ(editor->GetLevelCount(), 2);
  EXPECT_EQ(list->GetParameterCount(), 3) << "the list holds the point while it is edited";
  QImage shown;
  EXPECT_TRUE(velto::test::BenchPumpUntil([&] {
    shown = program_->Picture();
    return ChangedNear(first, shown, between, 4) >= 3;
  })) << "the line drawn on to c: " << ChangedNear(first, shown, between, 4);
  if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR")) shown.save(QString::fromUtf8(folder) + "/line-typed.png");
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(editor->GetLevelCount(), 1);
  EXPECT_EQ(list->GetParameterCount(), 2);
  EXPECT_TRUE(velto::test::BenchPumpUntil([&] {
    shown = program_->Picture();
    return ChangedNear(first, shown, between, 4) == 0;
  })) << "the line back between a and b: " << ChangedNear(first, shown, between, 4);
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(WriteProjectTextToString(program_->m->GetProject()), text);
}

// The short names a creation palette draws beside its items' pictures (32 pixels from the item's left
// edge), measured in the palette as it is shown: each stands whole in its item, and the item stands on the
// screen. The count of names measured.
int MeasurePaletteNames(QMenu* palette, const QFontMetrics& metrics) {
  mvkMagicBox* box = mvkMagicBox::Get();
  if (!box) return 0;
  // The items as shown: the cells of a grid (in the order of their items), or a column's items.
  std::vector<std::pair<QRect, UINT>> items;
  for (QGridLayout* grid : palette->findChildren<QGridLayout*>()) {
    const auto actions = grid->parentWidget()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    for (int k = 0; k < actions.size() && k < grid->count(); ++k)
      if (QWidget* cell = grid->itemAt(k)->widget())
        items.emplace_back(QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()), actions[k]->data().toUInt());
  }
  for (QAction* a : palette->actions()) {
    if (a->isSeparator()) continue;
    // An owner-drawn item of a column is drawn by a widget of its own, the whole of the item.
    QWidget* drawn = qobject_cast<QWidgetAction*>(a) ? static_cast<QWidgetAction*>(a)->defaultWidget() : nullptr;
    if (drawn && qobject_cast<QGridLayout*>(drawn->layout())) continue;  // the grid's cells are above
    const QRect r = drawn ? QRect(drawn->mapToGlobal(QPoint(0, 0)), drawn->size())
                          : QRect(palette->mapToGlobal(palette->actionGeometry(a).topLeft()), palette->actionGeometry(a).size());
    items.emplace_back(r, a->data().toUInt());
  }
  const QRect screen = palette->screen()->geometry();
  int named = 0;
  for (const auto& [shown, id] : items) {
    const kvstring label = box->ItemLabel(static_cast<int>(id));
    if (label.IsEmpty() || velto::test::HasOwnWidePicture(box, static_cast<UINT>(id))) continue;
    ++named;
    EXPECT_LE(32 + metrics.horizontalAdvance(QString::fromStdString(label.ToUtf8())), shown.width()) << label.ToUtf8();
    EXPECT_TRUE(screen.contains(shown)) << label.ToUtf8() << " off the screen";
  }
  return named;
}

// Every caption of the editor's cells and the level's name stand whole in their rows, in both languages,
// for the first way of every kind of the object bar, made as a person makes it (the kind's button and the
// bar's create button clicked, the way's item clicked in the palette): a caption drawn in place of a
// missing picture is centred with 2 pixels at least on either side, a name drawn in place of a missing
// picture stands right of the 32-pixel icon centred in the row's 132-pixel picture box; and the names of
// the items of each palette the bar opens stand whole in the items as they are shown. Widths measured with
// the metrics of the font they are drawn in.
TEST_F(ModelBuilding, TheEditorsCaptionsAndNamesFitTheirCells) {
  QFont font;
  ASSERT_TRUE(platform::internal::FontOf(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), &font));
  const QFontMetrics metrics(font);
  const std::string name = "hingeAxisOfTheRearWheel";
  for (const char* language : {"english", "russian"}) {
    SCOPED_TRACE(language);
    // With a motion and a reform, whose lists the first ways of a reform and of an event ask for: the
    // program starts neither without one.
    program_ = std::make_unique<velto::test::BenchProgram>(
        std::string(kBuildBase) + "motion drive=ideal2( length, x, time );\nreform halt=stop(  );\n", language);
    ASSERT_TRUE(program_->ready);
    mvkObjectStruct* cat = GetObjectStruct();
    int checked = 0, named = 0;
    for (int kind : ObjectBar::GetKinds()) {
      const std::vector<PaletteRecord> records = CollectCreationRecords(kind, false);
      const auto own = std::find_if(records.begin(), records.end(), [kind](const PaletteRecord& r) { return r.type == kind; });
      if (own == records.end()) continue;
      SCOPED_TRACE(cat->GetKeyword(kind).str());
      ChooseOnKindBar(kind, own->subtype, [&](QMenu* palette) { named += MeasurePaletteNames(palette, metrics); });
      if (HasFatalFailure()) return;
      mvkDesktop* editor = mvkDesktop::Get();
      if (!editor) continue;
      TypeInEditor(305, name);
      // The window's own labels, boxes and buttons, as this kind's editor shows them: their texts beside the
      // room the style takes round them.
      for (QWidget* control : EditorControl(312)->parentWidget()->findChildren<QWidget*>()) {
        QString text;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(control)) {
          text = label->text();
        } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
          text = radio->text();
          room = 24;
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
          text = box->text();
          room = 24;
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
          text = button->text();
          room = 12;
        }
        if (text.isEmpty() || !control->isVisible()) continue;
        EXPECT_LE(control->fontMetrics().horizontalAdvance(QString(text).remove('&')) + room, control->width())
            << text.toStdString();
      }
      auto* cells = qobject_cast<QListWidget*>(EditorControl(312));
      auto* levels = qobject_cast<QListWidget*>(EditorControl(302));
      ASSERT_TRUE(cells && levels);
      ASSERT_EQ(cells->count(), editor->GetCellCount());
      for (int cell = 0; cell < cells->count(); ++cell) {
        const QString caption = QString::fromStdString(editor->GetCellCaption(cell).ToUtf8());
        EXPECT_LE(metrics.horizontalAdvance(caption) + 4, cells->visualItemRect(cells->item(cell)).width())
            << caption.toStdString();
      }
      // The name stands in the row of a kind without a picture of its own.
      mvkPassport* made = editor->GetLevel(editor->GetLevelCount() - 1)->object;
      HBITMAP picture =
          LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(cat->GetPromptId(made->GetType(false), made->GetSubtype())));
      if (picture) DeleteObject(picture);
      const int row = levels->count() - 1;
      if (!picture) {
        EXPECT_LE((132 + 32) / 2 + 2 + metrics.horizontalAdvance(QString::fromStdString(name)),
                levels->visualItemRect(levels->item(row)).width());
      }
      ++checked;
      while (mvkDesktop::Get() && mvkDesktop::Get()->GetLevelCount() > 0) mvkDesktop::Get()->Cancel();
      mvkDesktop::CloseIfEmpty();
      PumpMessages();
    }
    EXPECT_GE(checked, 25);
    EXPECT_GT(named, 20) << "names measured in the palettes";
    program_.reset();
  }
}

}  // namespace

// With the names shown, the names of the objects that stand at one place (the examples' pivot, ground
// body, joint and the vectors from the origin; a new project's few objects) are drawn one under the other:
// no name's box covers another's, and each box holds the name's ink in the picture.
TEST_F(ModelBuilding, NamesAtOnePlaceStandOneUnderTheOther) {
  const std::string newProject =
      "point p1=point( 0 [m], 0 [m], 0 [m] );\npoint p2=point( 0.4 [m], 0 [m], 0.2 [m] );\n"
      "vector v=vectorPP( p1, p2 );\nbody b=body(  );\nbody c=body(  );\nsolid s=sphere( p2, 0.05 [m], mass = 1 [kg] );\n"
      "body c < ( p2, s );\nset ground = b;\n";
  const std::pair<const char*, std::string> projects[] = {
      {"pendulum", velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr")},
      {"slider-crank", velto::test::ReadFile(velto::test::SourceDir() / "examples" / "slider-crank.vlr")},
      {"new", newProject},
  };
  for (const auto& [title, text] : projects) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(Start(text));
    TypeFilter* filter = program_->bench->GetDisplay().GetTypeFilter();
    ASSERT_NE(filter, nullptr);
    filter->mode = 0;
    filter->labelsOff = 0;
    program_->bench->Rebuild(false);
    ASSERT_TRUE(Drawn());
    const QImage picture = program_->Picture();
    if (const char* folder = std::getenv("VELTO_SCREENSHOT_DIR"))
      picture.save(QString::fromUtf8(folder) + "/labels-" + title + ".png");
    const auto& placed = program_->bench->GetDisplay().GetCanvas().GetPlacedTexts();
    ASSERT_GE(placed.size(), 4u);
    // Several names were anchored at the pixel of the world's origin.
    const vector3 o = program_->bench->WorldToPixel(vector3(0, 0, 0));
    int atOrigin = 0;
    for (mvkImage* object : program_->bench->GetDisplay().GetObjects()) {
      PrimitiveList& primitives = object->GetPrimitives();
      for (int i = 0; i < primitives.GetCount(); ++i)
        if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(i))) {
          const vector3 at = program_->bench->WorldToPixel(label->GetPosition());
          if (std::abs(at.x - o.x) + std::abs(at.y - o.y) < 3.0) ++atOrigin;
        }
    }
    EXPECT_GE(atOrigin, 2);
    const QRgb background = picture.pixel(2, picture.height() - 3);
    for (std::size_t a = 0; a < placed.size(); ++a) {
      const QRect box(placed[a].left, placed[a].top, placed[a].width, placed[a].height);
      for (std::size_t b = 0; b < a; ++b)
        EXPECT_FALSE(box.intersects(QRect(placed[b].left, placed[b].top, placed[b].width, placed[b].height)))
            << placed[a].text << " covers " << placed[b].text;
      // The name's ink: pixels of its box that are not the background.
      int ink = 0;
      for (int y = std::max(box.top(), 0); y <= std::min(box.bottom(), picture.height() - 1); ++y)
        for (int x = std::max(box.left(), 0); x <= std::min(box.right(), picture.width() - 1); ++x) {
          const QRgb c = picture.pixel(x, y);
          if (std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                  std::abs(qBlue(c) - qBlue(background)) > 60)
            ++ink;
        }
      EXPECT_GE(ink, 3 * static_cast<int>(placed[a].text.size())) << placed[a].text;
    }
    program_.reset();
  }
}

namespace {

// A project with what the analysis commands ask for: a scalar to vary, a sensor to measure, a dynamics
// command to run, a condition to change, a measured curve.
const char* const kCommandsBase =
    "scalar T=1 [s];\n"
    "scalar zero=0 [m];\n"
    "vector down=vector( 0, 0, -1 );\n"
    "vector up=vector( 0, 0, 1 );\n"
    "gravity g=parallel( down, g = 9.80665 [m/s2] );\n"
    "body base=body(  );\n"
    "body ball=body(  );\n"
    "point o=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0 [m], 0 [m], 2 [m] );\n"
    "solid sp=sphere( c, 0.1 [m], mass = 2 [kg] );\n"
    "body ball < ( c, sp );\n"
    "set ground = base;\n"
    "sensor height=displacement( o, c, up );\n"
    "condition low=sensorValue( height, zero );\n"
    "function meas(t [s])=2 [m] - 0.5 [m]*#t*#t/(1 [s2]);\n"
    "command fall=constRK4( T, 0.01 [s] );\n"
    "set dynamics = fall;\n";

// Text typed into a field as a person types it: all of it chosen first, then replaced.
void TypeInField(QWidget* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
  PumpMessages();
}
void TypeInControl(HWND dialog, int id, const char* text) {
  TypeInField(platform::internal::WidgetOf(GetDlgItem(dialog, id)), QString::fromUtf8(text));
}

// A double click on the tree's item named `name` (its branch opened and scrolled to as it is reached).
void DoubleClickTreeItem(QTreeWidget* tree, const char* name) {
  ASSERT_NE(tree, nullptr);
  const auto found = tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
  std::string shown;
  for (QTreeWidgetItem* item : tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
    shown += item->text(0).toStdString() + " ";
  ASSERT_FALSE(found.isEmpty()) << name << " is not among " << shown;
  tree->scrollToItem(found.front());
  PumpMessages();
  const QPoint at = tree->visualItemRect(found.front()).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  PumpMessages();
}

// A click on the first column of the row named `text` of a dialog's tree list (where its tick is).
void ClickTreeRowTick(HWND dialog, int id, const char* text) {
  auto* tree = qobject_cast<QTreeWidget*>(platform::internal::WidgetOf(GetDlgItem(dialog, id)));
  ASSERT_NE(tree, nullptr) << id;
  const auto found = tree->findItems(QString::fromUtf8(text), Qt::MatchExactly, 0);
  ASSERT_FALSE(found.isEmpty()) << text << " is not in list " << id;
  tree->scrollToItem(found.front());
  const QPoint at(tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0) / 2,
                  tree->visualItemRect(found.front()).center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  PumpMessages();
}

// A click on cell (row, column) of a tree list that edits its cells on a click, the text typed and Enter.
void TypeInTreeCell(QTreeWidget* tree, int row, int column, const char* text) {
  ASSERT_NE(tree, nullptr);
  ASSERT_LT(row, tree->topLevelItemCount());
  QTreeWidgetItem* item = tree->topLevelItem(row);
  tree->scrollToItem(item);
  const QPoint at(tree->header()->sectionViewportPosition(column) + tree->header()->sectionSize(column) / 2,
                  tree->visualItemRect(item).center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  // The cell's editor, once it is up.
  QLineEdit* editor = nullptr;
  velto::test::BenchPumpUntil([&] {
    editor = nullptr;
    for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    return editor != nullptr;
  });
  ASSERT_NE(editor, nullptr) << "the cell is edited";
  TypeInField(editor, QString::fromUtf8(text));
  QTest::keyClick(editor, Qt::Key_Return);
  PumpMessages();
}

// The row of a list box of a dialog whose text is `text`, clicked.
void ClickListRowNamed(HWND dialog, int id, const char* text) {
  HWND list = GetDlgItem(dialog, id);
  auto* widget = qobject_cast<QListWidget*>(platform::internal::WidgetOf(list));
  ASSERT_NE(widget, nullptr) << id;
  for (int row = 0; row < widget->count(); ++row)
    if (widget->item(row)->text() == QString::fromUtf8(text)) return velto::test::ClickListRow(list, row);
  ADD_FAILURE() << text << " is not in list " << id;
}

}  // namespace

// Every kind of command the Project menu's New command offers is made there by clicks on the menu bar:
// its dialog comes up for a new command, is filled in with the keys and the mouse and confirmed, and the
// command stands in the project under the name typed, of its kind.
TEST_F(ModelBuilding, EveryCommandKindIsMadeFromTheProjectMenu) {
  ASSERT_TRUE(Start(kCommandsBase));
  struct Row {
    UINT id;
    const char* keyword;  // the kind's way in the catalogue
    const char* name;
    std::function<void(HWND)> fill;  // a dialog of the program's own
    std::function<void(QDialog&)> fillQt;  // a toolkit dialog
  };
  using velto::test::ClickButton;
  using velto::test::PressControl;
  const Row rows[] = {
      {3008, "sequence", "steps",
       [](HWND d) {
         ClickListRowNamed(d, 200, "fall");
         PressControl(d, 202);
         TypeInControl(d, 100, "steps");
         PressControl(d, 300);
       },
       nullptr},
      {3005, "condChange", "lower",
       [](HWND d) {
         TypeInControl(d, 200, "lower");
         ClickTreeRowTick(d, 201, "low");
         PressControl(d, 416);
       },
       nullptr},
      {3002, "posTrace", "trace",
       [](HWND d) {
         TypeInControl(d, 200, "trace");
         ClickTreeRowTick(d, 201, "low");
         TypeInControl(d, 204, "20");
         PressControl(d, 416);
       },
       nullptr},
      {3014, "plotFx", "sweep", nullptr,
       [](QDialog& dialog) {
         auto* d = dynamic_cast<velto::iface::PlotFxDialog*>(&dialog);
         ASSERT_NE(d, nullptr);
         TypeInField(d->NameField(), "sweep");
         TypeInField(d->CommandField(), "fall");
         ClickButton(d->VariedMode());
         DoubleClickTreeItem(d->Tree(), "T");
         ClickButton(d->OutputMode());
         DoubleClickTreeItem(d->Tree(), "height");
         ClickButton(d->OkButton());
       }},
      {3000, "MonteCarlo", "scatter", nullptr,
       [](QDialog& dialog) {
         auto* d = dynamic_cast<velto::iface::MonteCarloDialog*>(&dialog);
         ASSERT_NE(d, nullptr);
         TypeInField(d->NameField(), "scatter");
         TypeInField(d->FileField(), "scatter.mcr");
         TypeInField(d->CommandField(), "fall");
         ClickButton(d->RandomMode());
         DoubleClickTreeItem(d->Tree(), "T");
         ClickButton(d->OutputMode());
         DoubleClickTreeItem(d->Tree(), "height");
         ClickButton(d->OkButton());
         if (d->isVisible() && !d->Warnings().empty()) ADD_FAILURE() << d->Warnings().back();
       }},
      {3012, "optimizeCoord", "best", nullptr,
       [](QDialog& dialog) {
         auto* d = dynamic_cast<velto::iface::OptimizationDialog*>(&dialog);
         ASSERT_NE(d, nullptr);
         TypeInField(d->NameField(), "best");
         TypeInField(d->CommandField(), "fall");
         ClickButton(d->ParameterMode());
         DoubleClickTreeItem(d->Tree(), "T");
         // Its lower and upper bound and its step typed in its row.
         TypeInTreeCell(d->ParameterList(), 0, 1, "0.5 [s]");
         TypeInTreeCell(d->ParameterList(), 0, 2, "2 [s]");
         TypeInTreeCell(d->ParameterList(), 0, 3, "0.1 [s]");
         ClickButton(d->CriterionMode());
         DoubleClickTreeItem(d->Tree(), "height");
         ClickButton(d->OkButton());
         if (d->isVisible() && !d->Warnings().empty()) ADD_FAILURE() << d->Warnings().back();
       }},
      {3020, "boundaryProblem", "reach", nullptr,
       [](QDialog& dialog) {
         auto* d = dynamic_cast<velto::iface::BoundaryTaskDialog*>(&dialog);
         ASSERT_NE(d, nullptr);
         TypeInField(d->NameField(), "reach");
         TypeInField(d->CommandField(), "fall");
         DoubleClickTreeItem(d->Tree(), "T");
         // The conditions' mode: the radio button over their list.
         QRadioButton* conditions = nullptr;
         for (QRadioButton* mode : dialog.findChildren<QRadioButton*>())
           if (mode->isVisible() && !mode->isChecked()) conditions = mode;
         ClickButton(conditions);
         DoubleClickTreeItem(d->Tree(), "height");
         TypeInTreeCell(d->Conditions(), 0, 1, "zero");
         QPushButton* ok = nullptr;
         for (QPushButton* button : dialog.findChildren<QPushButton*>())
           if (button->text() == QLatin1String("OK")) ok = button;
         ClickButton(ok);
       }},
      {3022, "identification", "fit", nullptr,
       [](QDialog& dialog) {
         auto* d = dynamic_cast<velto::iface::IdentificationDialog*>(&dialog);
         ASSERT_NE(d, nullptr);
         TypeInField(d->NameField(), "fit");
         // The three lists' modes: the radio buttons over the parameters, the quantities, the argument.
         const QList<QRadioButton*> modes = dialog.findChildren<QRadioButton*>();
         ASSERT_EQ(modes.size(), 3);
         ClickButton(modes[0]);
         DoubleClickTreeItem(d->Tree(), "T");
         ClickButton(modes[1]);
         DoubleClickTreeItem(d->Tree(), "height");
         TypeInTreeCell(d->Quantities(), 0, 1, "meas");
         ClickButton(modes[2]);
         DoubleClickTreeItem(d->Tree(), "time");
         TypeInTreeCell(d->Argument(), 0, 1, "0 [s]");
         TypeInTreeCell(d->Argument(), 0, 2, "1 [s]");
         TypeInTreeCell(d->Argument(), 0, 3, "11");
         QPushButton* ok = nullptr;
         for (QPushButton* button : dialog.findChildren<QPushButton*>())
           if (button->text() == QLatin1String("OK")) ok = button;
         ClickButton(ok);
         if (d->isVisible() && !d->Warnings().empty()) ADD_FAILURE() << d->Warnings().back();
       }},
  };
  mvkObjectStruct* cat = GetObjectStruct();
  const int command = cat->FindType(kvstring("command"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keyword);
    bool filled = false;
    platform::SetModalDialogHook([&](HWND d, const char*) {
      if (!row.fill || filled) return;
      filled = true;
      row.fill(d);
      if (velto::test::DialogShown(d)) {
        ADD_FAILURE() << "the dialog stays: "
                      << (program_->boxes.boxes.empty() ? std::string() : program_->boxes.boxes.back().text.ToUtf8());
        EndDialog(d, IDCANCEL);
      }
    });
    program_->onDialog = [&](QDialog& dialog) {
      if (!row.fillQt || filled) return dialog.reject();
      filled = true;
      row.fillQt(dialog);
      if (dialog.isVisible()) {
        ADD_FAILURE() << "the dialog stays";
        dialog.reject();
      }
    };
    program_->Command(row.id);
    platform::SetModalDialogHook(nullptr);
    program_->onDialog = nullptr;
    EXPECT_TRUE(filled);
    mvkPassport* made = program_->m->GetRoot()->FindChild(kvstring(row.name));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(false), command);
    EXPECT_EQ(made->GetSubtype(), cat->FindMethod(kvstring(row.keyword), command));
  }
}
