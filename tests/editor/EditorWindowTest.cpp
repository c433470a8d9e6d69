// The object editor's window on a display, driven with Qt's test events as a user drives it: a kind
// chosen from the creation palette, values typed into the value field, cells chosen with the mouse, the
// name typed, confirm and cancel clicked; the project saved by the program and its text read back.
// Pictures of the window go to the folder named by VELTO_SCREENSHOT_DIR when it is set.
#include "editor/ObjectEditor.h"

#include "Interface/BodyWorkerDialog.h"
#include "Interface/InterfaceMain.h"
#include "Interface/SelectObjectsDialog.h"
#include "Interface/SetGroundDialog.h"
#include "Interface/VeltoTree.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "kit/MagicBox.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/TypeCodes.h"
#include "model/ProjectLeast.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "shell/VeltoDoc.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using velto::test::PumpMessages;

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    GetInfoDesk()->SetTop(0);
    savedServices_ = GetMagicBoxServices();
    manager_ = CreateProjectManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(manager_->New());
    PumpMessages();
  }
  void TearDown() override {
    while (mvkDesktop* editor = mvkDesktop::Get()) {
      if (editor->GetLevelCount() == 0) {
        mvkDesktop::CloseIfEmpty();
        break;
      }
      editor->Cancel();
    }
    GetMagicBoxServices() = savedServices_;
    velto::SetErrorBoxHandler(nullptr);
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      m->Close(false);
      DestroyProjectManager(m);
    }
    GetInfoDesk()->SetTop(0);
    program_.reset();
  }

  // Chooses the way (kind, subtype) from the creation palette of the kind, as a click on its item does.
  void ChooseFromPalette(int kind, int way) {
    const int type = kind;
    GetMagicBoxServices().trackPalette = [type, way](HMENU, int, int, HWND) {
      const auto& records = mvkMagicBox::Get()->GetRecords();
      for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].type == type && records[i].subtype == way) mvkMagicBox::Get()->OnCommand(static_cast<int>(i));
      return -1;
    };
    mvkMagicBox::Get()->CreateObject(kind, 0);
    PumpMessages();
  }
  QWidget* Control(int id) {
    mvkDesktop* editor = mvkDesktop::Get();
    return editor && editor->GetWindow() ? platform::internal::WidgetOf(GetDlgItem(editor->GetWindow(), id)) : nullptr;
  }
  void Type(int id, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromUtf8(text));
    PumpMessages();
  }
  QString Shown(int id) {
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    return edit ? edit->text() : QString();
  }
  void ClickCell(int cell) {
    auto* list = qobject_cast<QListWidget*>(Control(312));
    ASSERT_NE(list, nullptr);
    ASSERT_LT(cell, list->count());
    const QRect r = list->visualItemRect(list->item(cell));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    PumpMessages();
  }
  void Click(int id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
    PumpMessages();
  }
  // A key pressed in the value field.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    auto* edit = qobject_cast<QLineEdit*>(Control(313));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, key, modifiers);
    PumpMessages();
  }
  // Types the name, then each cell's text, choosing the cells with the mouse.
  void Fill(const std::vector<const char*>& cells, const char* name) {
    Type(305, name);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) ClickCell(static_cast<int>(i));
      Type(313, cells[i]);
    }
  }
  std::string SaveAs(const std::string& file) {
    manager_->SetFileName(kvstring((dir_ / file).string()));
    EXPECT_TRUE(manager_->Save());
    return velto::test::ReadFile(dir_ / file);
  }
  void Picture(const std::string& name) {
    const char* folder = std::getenv("VELTO_SCREENSHOT_DIR");
    if (folder && mvkDesktop::Get()) velto::test::SaveWindowPicture(mvkDesktop::Get()->GetWindow(), std::string(folder) + "/" + name);
  }

  std::unique_ptr<velto::test::RunningProgram> program_;
  MagicBoxServices savedServices_;
  manager* manager_ = nullptr;
  velto::test::TempDir dir_;
};

TEST_F(EditorWindow, ObjectsMadeInTheWindowAreSavedAndACancelLeavesNoTrace) {
  mvkObjectStruct* cat = GetObjectStruct();
  const int scalar = cat->FindType(kvstring("scalar"));
  const int point = cat->FindType(kvstring("point"));

  const int pointWay = cat->FindMethod(kvstring("point"), point);
  // A scalar is defined by its formula text.
  const int formulaWay = 9;

  ChooseFromPalette(scalar, formulaWay);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  HWND window = mvkDesktop::Get()->GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  Type(305, "length");
  Type(313, "1 [m]");
  Press(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << GetInfoDesk()->GetCount();

  ChooseFromPalette(point, pointWay);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  Type(313, "1");
  ClickCell(1);
  EXPECT_EQ(mvkDesktop::Get()->GetCellText(0), kvstring("1 [m]"));
  // A value of another dimension keeps the cell and says why.
  Type(313, "2 [kg]");
  ClickCell(2);
  EXPECT_EQ(mvkDesktop::Get()->Current()->currentCell, 1);
  EXPECT_EQ(qobject_cast<QListWidget*>(Control(312))->currentRow(), 1);
  EXPECT_EQ(Shown(313), QString("2 [kg]"));
  EXPECT_NE(mvkDesktop::Get()->GetLastMessage().str().find("5353"), std::string::npos)
      << mvkDesktop::Get()->GetLastMessage().str();
  Picture("editor-refused-value.png");
  Type(313, "0");
  ClickCell(2);
  Type(313, "-length*0.5");
  Type(305, "centre");
  Picture("editor-point.png");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();

  const std::string saved = SaveAs("made.vlr");
  EXPECT_NE(saved.find("point centre=point( 1 [m], 0 [m], -length*0.5 );"), std::string::npos) << saved;

  // A new point typed and cancelled: the project saves byte for byte as before.
  ChooseFromPalette(point, pointWay);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  Fill({"3", "4", "length"}, "other");
  ClickCell(0);
  EXPECT_EQ(mvkDesktop::Get()->GetCellText(2), kvstring("length"));
  Press(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(manager_->IsModified());
  EXPECT_EQ(SaveAs("again.vlr"), saved);

  // The saved file opens again with the objects and their values.
  manager_->Close(false);
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "made.vlr").string()), true, false));
  EXPECT_EQ(SaveAs("reopened.vlr"), saved);
}

// The kind's way chosen from its palette, the name typed, each cell's text typed (the cells chosen with
// the mouse; a cell past the fixed ones by its keyword) and the level confirmed with Enter.
struct Made {
  const char* kind;
  const char* way;
  const char* name;
  std::vector<std::pair<const char*, const char*>> cells;  // caption ("" the next cell) and text
};

// The pendulum of the bundled example made from an empty project in the editor's window alone, its bob
// attached in the body worker and its ground chosen from the frame's menu, saved by the program: the
// saved project runs its result command to the same table, number for number, as the example does.
TEST_F(EditorWindow, ThePendulumMadeInTheEditorRunsAsTheExample) {
  mvkObjectStruct* cat = GetObjectStruct();
  const std::vector<Made> objects = {
      {"scalar", "", "length", {{"", "1 [m]"}}},
      {"scalar", "", "mass", {{"", "2 [kg]"}}},
      {"scalar", "", "angle0", {{"", "30 [deg]"}}},
      {"scalar", "", "gAcc", {{"", "9.80665 [m/s2]"}}},
      {"vector", "vector", "down", {{"", "0"}, {"", "0"}, {"", "-1"}}},
      {"vector", "vector", "up", {{"", "0"}, {"", "0"}, {"", "1"}}},
      {"vector", "vector", "ex", {{"", "1"}, {"", "0"}, {"", "0"}}},
      {"vector", "vector", "hingeAxis", {{"", "0 [m]"}, {"", "1 [m]"}, {"", "0 [m]"}}},
      {"gravity", "parallel", "g", {{"", "down"}, {"g", "gAcc"}}},
      {"body", "body", "base", {}},
      {"body", "body", "bob", {}},
      {"point", "point", "pivot", {{"", "0"}, {"", "0"}, {"", "0"}}},
      {"point", "point", "centre", {{"", "length*sin(angle0)"}, {"", "0"}, {"", "-length*cos(angle0)"}}},
      {"solid", "sphere", "ball", {{"", "centre"}, {"", "0.01"}, {"mass", "mass"}}},
      {"joint", "rotational", "hinge", {{"", "base"}, {"", "bob"}, {"", "pivot"}, {"", "hingeAxis"}}},
      {"sensor", "displacement", "x", {{"", "pivot"}, {"", "centre"}, {"", "ex"}}},
      {"sensor", "displacement", "z", {{"", "pivot"}, {"", "centre"}, {"", "up"}}},
      {"command", "autoRKF5", "swing",
       {{"", "4"}, {"", "0.001"}, {"", "1e-8"}, {"", "0.02"}, {"", "1e-9"}, {"", "1e-9"}}},
      {"command", "sensorsTable", "result",
       {{"", "\"pendulum_result.tbl\""}, {"", "swing"}, {"", "list( time, x, z )"}}},
  };
  const int formulaWay = 9;
  for (const Made& o : objects) {
    SCOPED_TRACE(o.name);
    const int type = cat->FindType(kvstring(o.kind));
    ASSERT_GT(type, 0) << o.kind;
    const int way = *o.way ? cat->FindMethod(kvstring(o.way), type) : formulaWay;
    ChooseFromPalette(type, way);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    Type(305, o.name);
    int next = 0;
    for (const auto& [caption, text] : o.cells) {
      int cell = next;
      if (*caption) {
        for (cell = editor->GetFixedCount(); cell < editor->GetCellCount(); ++cell)
          if (editor->GetCellCaption(cell) == kvstring(caption)) break;
        ASSERT_LT(cell, editor->GetCellCount()) << caption;
      }
      if (cell != editor->Current()->currentCell) ClickCell(cell);
      Type(313, text);
      next = cell + 1;
    }
    Press(Qt::Key_Return);
    ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
  }

  // The bob carries the bob's centre and its ball: picked with the body selected in the body worker.
  SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1413, 0), 0);
  PumpMessages();
  auto* worker = velto::iface::dlgBodyWorker::Current();
  ASSERT_NE(worker, nullptr);
  mvkPassport* root = manager_->GetRoot();
  ASSERT_TRUE(worker->SelectBody(root->FindChild(kvstring("bob"))));
  for (const char* name : {"centre", "ball"}) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(root->FindChild(kvstring(name))));
    PumpMessages();
  }
  worker->CloseButton()->click();
  PumpMessages();

  // The ground: the base chosen in the tree of bodies the frame's command shows.
  bool chosen = false;
  SetModalQtDialogHook([&chosen](QDialog& dialog) {
    auto* choice = dynamic_cast<velto::iface::dlgSetGround*>(&dialog);
    if (!choice) return;
    QVeltoTree* tree = choice->Tree();
    const auto found = tree->findItems(QStringLiteral("base"), Qt::MatchRecursive | Qt::MatchStartsWith);
    if (found.isEmpty()) return;
    tree->scrollToItem(found.front());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.front()).center());
    auto* ok = choice->findChild<QPushButton*>(QStringLiteral("ok"));
    if (!ok) return;
    QTest::mouseClick(ok, Qt::LeftButton);
    chosen = true;
  });
  SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1406, 0), 0);
  PumpMessages();
  SetModalQtDialogHook(nullptr);
  ASSERT_TRUE(chosen);
  ASSERT_EQ(manager_->GetProject()->GetGround(), root->FindChild(kvstring("base")));

  const std::string saved = SaveAs("made.vlr");
  std::filesystem::create_directories(dir_ / "example");
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "example" / "pendulum.vlr");
  for (const auto& project : {dir_ / "made.vlr", dir_ / "example" / "pendulum.vlr"}) {
    // The batch run without the display (a message it gives goes to standard error, not to a box).
    const std::string command = std::string("env -u DISPLAY QT_QPA_PLATFORM=offscreen \"") + VELTO_TEST_PROGRAM +
                                "\" \"[hide]\" \"" + project.string() + "@result@1\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << project << "\n" << saved;
  }
  const std::string made = velto::test::ReadFile(dir_ / "pendulum_result.tbl");
  EXPECT_GT(std::count(made.begin(), made.end(), '\n'), 200);
  EXPECT_EQ(made, velto::test::ReadFile(dir_ / "example" / "pendulum_result.tbl")) << saved;
}

// Every object of the example opened in the window, each of its cells retyped (a number or formula
// doubled, a name typed again) and the level cancelled with Escape; and an object made for a cell at a
// further level, confirmed there and cancelled below: the project saves byte for byte as before.
TEST_F(EditorWindow, CancellingAnyLevelAfterEditsSavesTheSameBytes) {
  manager_->Close(false);
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
  const std::string before = SaveAs("before.vlr");
  mvkPassport* root = manager_->GetRoot();
  int retyped = 0;
  for (const char* name : {"length", "period", "down", "hingeAxis", "g", "pivot", "centre", "ball", "hinge", "x", "swing",
                           "result"}) {
    SCOPED_TRACE(name);
    velto::editor::EditInDesktop(root->FindChild(kvstring(name)));
    PumpMessages();
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    for (int cell = 0; cell < editor->GetCellCount(); ++cell) {
      const std::string shown = editor->GetCellText(cell).str();
      if (shown.empty() || shown[0] == '[') continue;
      if (cell != editor->Current()->currentCell) ClickCell(cell);
      const int kind = editor->GetCellKind(cell);
      const bool number = kind == velto::kinds::kScalarType || editor->Current()->definition;
      Type(313, (number ? "(" + shown + ")*2" : shown).c_str());
      // Leaving the cell reads it: the edit is taken (the object is changed in the editor).
      ClickCell(cell + 1 < editor->GetCellCount() ? cell + 1 : 0);
      ASSERT_EQ(mvkDesktop::Get(), editor);
      EXPECT_EQ(editor->GetLastMessage(), kvstring()) << shown;
      ++retyped;
    }
    Press(Qt::Key_Escape);
    ASSERT_EQ(mvkDesktop::Get(), nullptr);
  }
  EXPECT_GT(retyped, 20);

  // A new object made for a cell of an existing one, confirmed at its own level, the lower one cancelled.
  velto::editor::EditInDesktop(root->FindChild(kvstring("x")));
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  ClickCell(2);
  mvkObjectStruct* cat = GetObjectStruct();
  const int vector = cat->FindType(kvstring("vector"));
  ChooseFromPalette(vector, cat->FindMethod(kvstring("vector"), vector));
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 2);
  Fill({"0", "0", "2"}, "");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1) << mvkDesktop::Get()->GetLastMessage().str();
  EXPECT_EQ(mvkDesktop::Get()->GetCellText(2), kvstring("[*]"));
  Press(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);

  EXPECT_FALSE(manager_->IsModified());
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

// A text that does not read, names nothing or has another dimension, typed into a cell and the next
// cell chosen: the cell stays chosen with the text for a correction, the character before the place the
// reader stopped at selected, the message says why, and the project saves as before.
TEST_F(EditorWindow, ABadTextStaysAtItsCellWithItsMessage) {
  ChooseFromPalette(GetObjectStruct()->FindType(kvstring("scalar")), 9);
  Type(305, "mass");
  Type(313, "2 [kg]");
  Press(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  const std::string before = SaveAs("before.vlr");
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  ChooseFromPalette(point, cat->FindMethod(kvstring("point"), point));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const int count = manager_->GetProject()->GetCount();
  const struct {
    const char* text;
    const char* code;
    const char* selected;
  } cases[] = {{"1 +* 2", "E5129", "*"}, {"mass", "E5353", ""}, {"3 [kg]", "E5353", ""}, {"nosuch*2", "E5118", "*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Type(313, c.text);
    ClickCell(1);
    EXPECT_EQ(editor->Current()->currentCell, 0);
    EXPECT_EQ(qobject_cast<QListWidget*>(Control(312))->currentRow(), 0);
    auto* field = qobject_cast<QLineEdit*>(Control(313));
    EXPECT_EQ(field->text(), QString(c.text));
    EXPECT_EQ(field->selectedText(), QString(c.selected));
    EXPECT_NE(editor->GetLastMessage().str().find(c.code), std::string::npos) << editor->GetLastMessage().str();
    EXPECT_EQ(editor->GetCellText(0), kvstring());
    EXPECT_EQ(manager_->GetProject()->GetCount(), count);
  }
  Picture("editor-bad-text.png");
  Press(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

}  // namespace
