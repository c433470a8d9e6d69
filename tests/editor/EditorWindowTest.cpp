// The object editor's window on a display, driven with Qt's test events as a user drives it: a kind
// chosen from the creation palette, values typed into the value field, cells chosen with the mouse, the
// name typed, confirm and cancel clicked; the project saved by the program and its text read back.
// Pictures of the window go to the folder named by VELTO_SCREENSHOT_DIR when it is set.
#include "editor/ObjectEditor.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "kit/MagicBox.h"
#include "model/Manager.h"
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

#include <cstdlib>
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

}  // namespace
