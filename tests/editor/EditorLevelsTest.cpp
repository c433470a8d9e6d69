// The object editor's levels and the one value stack they share: a level opened from a cell of another
// one, typed into and cancelled, leaves the level below and the model as they were; confirmed, it hands
// its object to the cell below, and cancelling the level below then puts every object it changed back.
// Driven as a user drives the window (cells clicked, values typed, the view button clicked, Enter and Esc
// pressed in the value field), and at the editor's operations where the stack's order is the point.
#include "editor/ObjectEditor.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "Interface/ObjectTreeWindow.h"
#include "objman/RelationTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/ProjectLeast.h"
#include "platform/WinGdi.h"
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
#include <QtCore/QPointer>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velto_editor_levels_test {

using velto::test::PumpMessages;

std::vector<mvkPassport*> RawOf(mvkPassport* obj) {
  std::vector<mvkPassport*> raw;
  for (int i = 0; i < obj->GetParameterCount(); ++i) raw.push_back(obj->GetParameterRaw(i));
  return raw;
}

// The entries of the value stack are those the open levels answer for, no more and no fewer.
int SumOfSavedCounts(mvkDesktop* editor) {
  int sum = 0;
  for (int i = 0; i < editor->GetLevelCount(); ++i) sum += editor->GetLevel(i)->savedCount;
  return sum;
}

class EditorLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    GetInfoDesk()->SetTop(0);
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
    velto::SetErrorBoxHandler(nullptr);
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      m->Close(false);
      DestroyProjectManager(m);
    }
    GetInfoDesk()->SetTop(0);
    program_.reset();
  }

  void Read(const std::string& text) {
    const auto file = dir_ / "levels.vlr";
    velto::test::WriteFile(file, text);
    ASSERT_TRUE(ReadProjectTextFile(manager_->GetProject(), kvstring(file.string())));
  }
  std::string Text() { return WriteProjectTextToString(manager_->GetProject()); }
  mvkPassport* Named(const char* name) { return manager_->GetRoot()->FindChild(kvstring(name)); }

  QWidget* Control(int id) {
    mvkDesktop* editor = mvkDesktop::Get();
    return editor && editor->GetWindow() ? platform::internal::WidgetOf(GetDlgItem(editor->GetWindow(), id)) : nullptr;
  }
  // The value field as the user sees it.
  QString ValueField() {
    auto* edit = qobject_cast<QLineEdit*>(Control(313));
    return edit ? edit->text() : QString();
  }
  int RowsShown() {
    auto* rows = qobject_cast<QListWidget*>(Control(302));
    return rows ? rows->count() : -1;
  }
  void ClickCell(int cell) {
    auto* list = qobject_cast<QListWidget*>(Control(312));
    ASSERT_NE(list, nullptr);
    ASSERT_LT(cell, list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(cell)).center());
    PumpMessages();
    ASSERT_EQ(mvkDesktop::Get()->Current()->currentCell, cell);
  }
  void TypeValue(const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(313));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromUtf8(text));
    PumpMessages();
  }
  void Press(Qt::Key key) {
    auto* edit = qobject_cast<QLineEdit*>(Control(313));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, key);
    PumpMessages();
  }
  // The view button (414): the value of the selected cell opened as a level of its own.
  void ClickView() {
    auto* button = qobject_cast<QAbstractButton*>(Control(414));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    PumpMessages();
  }

  // The cell strip shows the cells of the current level: one row per cell, each that level's, and the
  // chosen cell drawn pressed in with the highlight colour in its text band, the others on the face
  // colour (a cell of another level draws nothing). Waits for the strip to be painted so.
  void ExpectCellsOfCurrentLevel() {
    mvkDesktop* editor = mvkDesktop::Get();
    auto* list = qobject_cast<QListWidget*>(Control(312));
    ASSERT_TRUE(editor && list);
    ASSERT_EQ(list->count(), editor->GetCellCount());
    for (int i = 0; i < list->count(); ++i) {
      ASSERT_NE(editor->GetCellRow(i), nullptr) << i;
      EXPECT_EQ(editor->GetCellRow(i)->row, editor->Current()) << i;
    }
    const int chosen = editor->Current()->currentCell;
    const int band = static_cast<int>(mvkDesktop::GetRowPictureSize(312).cy) + 3;
    auto bandColour = [&](const std::vector<std::vector<unsigned>>& pixels, int cell) {
      const QPoint at = list->viewport()->mapTo(list, list->visualItemRect(list->item(cell)).topLeft()) + QPoint(2, band);
      if (at.y() < 0 || at.y() >= static_cast<int>(pixels.size()) || at.x() < 0 ||
          at.x() >= static_cast<int>(pixels[static_cast<std::size_t>(at.y())].size()))
        return CLR_INVALID;
      const unsigned v = pixels[static_cast<std::size_t>(at.y())][static_cast<std::size_t>(at.x())];
      return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    };
    // Another cell in sight (the strip may have scrolled the first ones away).
    int other = list->count();
    for (int i = 0; i < list->count() && other == list->count(); ++i)
      if (i != chosen && list->viewport()->rect().intersects(list->visualItemRect(list->item(i)))) other = i;
    auto drawn = [&](const std::vector<std::vector<unsigned>>& pixels) {
      return bandColour(pixels, chosen) == GetSysColor(COLOR_HIGHLIGHT) &&
             (other >= list->count() || bandColour(pixels, other) == GetSysColor(COLOR_BTNFACE));
    };
    std::vector<std::vector<unsigned>> pixels;
    EXPECT_TRUE(velto::test::WaitFor([&] {
      PumpMessages();
      pixels = velto::test::ShownPixels(GetDlgItem(editor->GetWindow(), 312));
      return drawn(pixels);
    })) << "chosen cell " << chosen << " shows " << std::hex << bandColour(pixels, chosen);
  }

  // A picture of the editor's window to the folder named by VELTO_SCREENSHOT_DIR, when it is set.
  void Picture(const std::string& name) {
    const char* folder = std::getenv("VELTO_SCREENSHOT_DIR");
    if (folder && mvkDesktop::Get()) velto::test::SaveWindowPicture(mvkDesktop::Get()->GetWindow(), std::string(folder) + "/" + name);
  }

  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* manager_ = nullptr;
  velto::test::TempDir dir_;
};

// An existing point made inside another one: the distance typed at the level below stays while the
// inner point is opened from its cell, typed into and cancelled with Esc (the level below keeps its
// working values, the inner point its parameters); opened again, typed and confirmed with Enter, the
// inner point's new value is the model's once the level below is confirmed, and the whole edit leaves
// no trace when the level below is cancelled instead.
TEST_F(EditorLevels, ANestedLevelCancelledLeavesTheLevelBelowAndConfirmedPassesItsValuesDown) {
  Read("vector v=vector( 0, 0, 1 );\npoint m=move( point( 1 [m], 2 [m], 3 [m] ), v, 0.5 [m] );\n");
  const std::string before = Text();
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "the level below confirmed" : "the level below cancelled");
    mvkPassport* m = Named("m");
    ASSERT_NE(m, nullptr);
    const std::vector<mvkPassport*> mBefore = RawOf(m);
    mvkPassport* inner = mBefore.at(0);
    ASSERT_NE(inner, nullptr);
    const std::vector<mvkPassport*> innerBefore = RawOf(inner);
    velto::editor::EditInDesktop(m);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_TRUE(editor && editor->GetWindow());
    ASSERT_TRUE(velto::test::WaitFor([&] { return IsWindowVisible(editor->GetWindow()) != FALSE; }));
    EXPECT_EQ(RowsShown(), 1);

    // The distance typed at the level below; leaving its cell for the inner point's reads it.
    ClickCell(2);
    TypeValue("0.7");
    ClickCell(0);
    EXPECT_EQ(ValueField(), QString("[*]"));
    const std::vector<mvkPassport*> below = editor->Current()->values;
    const std::vector<char> typedBelow = editor->Current()->typed;
    ASSERT_TRUE(typedBelow.at(2));
    EXPECT_EQ(editor->Current()->GetCaption(), kvstring("m"));
    ClickView();
    ASSERT_EQ(editor->GetLevelCount(), 2);
    EXPECT_EQ(editor->Current()->object, inner);
    EXPECT_EQ(editor->Current()->GetCaption(), kvstring()) << "an object without a name of its own";
    EXPECT_EQ(RowsShown(), 3) << "the level below, the link row and the inner point";
    EXPECT_EQ(editor->GetValueStack().GetDepth(), SumOfSavedCounts(editor));

    ClickCell(2);
    EXPECT_EQ(ValueField(), QString("3 [m]"));
    TypeValue("4");
    ClickCell(1);
    if (!keep) Picture("editor-levels-nested.png");
    Press(Qt::Key_Escape);
    ASSERT_EQ(editor->GetLevelCount(), 1);
    EXPECT_EQ(RowsShown(), 1);
    EXPECT_EQ(editor->Current()->values, below) << "the level below keeps its working values";
    EXPECT_EQ(editor->Current()->typed, typedBelow);
    EXPECT_EQ(RawOf(inner), innerBefore);
    // The distance typed below was tried in its object as it was taken, and stays there while the level
    // is open; nothing else of it changed.
    const std::vector<mvkPassport*> mNow = RawOf(m);
    ASSERT_EQ(mNow.size(), mBefore.size());
    for (std::size_t i = 0; i < mNow.size(); ++i)
      EXPECT_EQ(mNow[i], i == 2 ? editor->Current()->values.at(2) : mBefore[i]) << i;
    EXPECT_EQ(editor->GetValueStack().GetDepth(), SumOfSavedCounts(editor));
    ExpectCellsOfCurrentLevel();
    ClickCell(2);
    EXPECT_EQ(ValueField(), QString("0.7 [m]"));

    // Opened again, typed and confirmed: the inner point takes the value, the level below the point.
    ClickCell(0);
    ClickView();
    ASSERT_EQ(editor->GetLevelCount(), 2);
    ExpectCellsOfCurrentLevel();
    ClickCell(2);
    TypeValue("4");
    Press(Qt::Key_Return);
    ASSERT_EQ(editor->GetLevelCount(), 1) << editor->GetLastMessage().str();
    ExpectCellsOfCurrentLevel();
    EXPECT_EQ(editor->Current()->values.at(0), inner);
    EXPECT_NE(RawOf(inner), innerBefore);
    EXPECT_EQ(editor->GetValueStack().GetDepth(), SumOfSavedCounts(editor))
        << "the inner point's saved values are the level below's to give back";
    ClickCell(2);
    EXPECT_EQ(ValueField(), QString("0.7 [m]"));

    Press(keep ? Qt::Key_Return : Qt::Key_Escape);
    ASSERT_EQ(mvkDesktop::Get(), nullptr);
    if (!keep) {
      EXPECT_EQ(RawOf(inner), innerBefore) << "the inner point's values given back";
      EXPECT_EQ(RawOf(m), mBefore);
      EXPECT_EQ(Text(), before);
      continue;
    }
    EXPECT_NE(Text().find("point m=move( point( 1 [m], 2 [m], 4 [m] ), v, 0.7 [m] );"), std::string::npos) << Text();
  }
}

// The same existing object opened twice in turn from the level below, each time changed and confirmed:
// cancelling the level below gives it the values it had before the first change (the stack gives back
// the latest first), and the stack is empty when the editor closes.
TEST_F(EditorLevels, AnObjectChangedTwiceAboveALevelGetsItsFirstValuesBackWhenThatLevelIsCancelled) {
  Read("point q=point( 1 [m], 2 [m], 3 [m] );\nnode n=nodePoint( q );\n");
  mvkPassport* q = Named("q");
  mvkPassport* n = Named("n");
  ASSERT_TRUE(q && n);
  const std::vector<mvkPassport*> qBefore = RawOf(q), nBefore = RawOf(n);
  const std::string before = Text();
  velto::editor::EditInDesktop(n);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const int nSaved = editor->GetValueStack().GetDepth();
  EXPECT_EQ(nSaved, SumOfSavedCounts(editor));
  EXPECT_GE(nSaved, n->GetParameterCount());
  for (const char* value : {"7", "8"}) {
    editor->SelectCell(0);
    ASSERT_TRUE(editor->ViewObject());
    ASSERT_EQ(editor->Current()->object, q);
    ASSERT_TRUE(editor->ApplyCellText(1, kvstring(value)));
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    ASSERT_EQ(editor->GetLevelCount(), 1);
    EXPECT_EQ(editor->GetValueStack().GetDepth(), SumOfSavedCounts(editor));
    EXPECT_GT(editor->GetValueStack().GetDepth(), nSaved);
  }
  EXPECT_NE(RawOf(q)[1], qBefore[1]);
  editor->Cancel();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(RawOf(q), qBefore);
  EXPECT_EQ(RawOf(n), nBefore);
  EXPECT_EQ(Text(), before);

  // Confirmed to the end, the changes stay and nothing is left on the stack of a new editor.
  velto::editor::EditInDesktop(n);
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetValueStack().GetDepth(), nSaved);
  editor->SelectCell(0);
  ASSERT_TRUE(editor->ViewObject());
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("9")));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_NE(Text().find("point q=point( 1 [m], 9 [m], 3 [m] );"), std::string::npos) << Text();
}

// An existing list opened twice in turn from its user's level, given two elements the first time and one
// more the second, each time confirmed: cancelling the user's level gives the list exactly the elements
// it had (each opening's values are given back on their own, the latest first).
TEST_F(EditorLevels, AListGrownTwiceAboveItsUserGetsItsElementsBackWhenTheUserIsCancelled) {
  Read("point a=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n"
       "sensor x=displacement( a, a, ex );\nsensor y=displacement( a, a, ex );\n"
       "command run=autoRKF5( 1, 0.01, 1e-8, 0.01, 1e-9, 1e-9 );\n"
       "command table=sensorsTable( \"t.tbl\", run, list( time, x ) );\n");
  mvkPassport* table = Named("table");
  ASSERT_NE(table, nullptr);
  mvkPassport* list = RawOf(table).at(2);
  ASSERT_NE(list, nullptr);
  const std::vector<mvkPassport*> elements = RawOf(list);
  ASSERT_EQ(elements.size(), 2u);
  const std::string before = Text();
  velto::editor::EditInDesktop(table);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  {
    // The cell of the list counts its elements; the list's own cells hold its elements by object.
    const InitItem cell(editor->Current(), 2);
    EXPECT_EQ(cell.count, 2);
    EXPECT_FALSE(cell.byObject);
  }
  for (const std::vector<const char*>& added : {std::vector<const char*>{"y", "x"}, std::vector<const char*>{"y"}}) {
    editor->SelectCell(2);
    ASSERT_TRUE(editor->ViewObject());
    ASSERT_TRUE(editor->IsListLevel());
    EXPECT_TRUE(InitItem(editor->Current(), 0).byObject);
    EXPECT_FALSE(InitItem(editor->Current(), editor->GetCellCount() - 1).byObject) << "the empty cell past the elements";
    for (const char* name : added) {
      const int empty = editor->GetCellCount() - 1;
      editor->SelectCell(empty);
      ASSERT_TRUE(editor->ApplyCellText(empty, kvstring(name))) << editor->GetLastMessage().str();
    }
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    ASSERT_EQ(editor->GetLevelCount(), 1);
    EXPECT_EQ(editor->GetValueStack().GetDepth(), SumOfSavedCounts(editor));
  }
  EXPECT_EQ(RawOf(list).size(), 5u);
  editor->Cancel();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(RawOf(list), elements);
  EXPECT_EQ(Text(), before);
}

// A list an existing object held, replaced by a list typed into its cell: cancelled, the object holds
// the list it had; confirmed, the list it had leaves the project with the editor, as nothing uses it any
// more.
TEST_F(EditorLevels, AListAnObjectNoLongerHoldsLeavesTheProjectWhenTheEditIsConfirmed) {
  Read("point a=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n"
       "sensor x=displacement( a, a, ex );\n"
       "command run=autoRKF5( 1, 0.01, 1e-8, 0.01, 1e-9, 1e-9 );\n"
       "command table=sensorsTable( \"t.tbl\", run, list( time, x ) );\n");
  mvkPassport* table = Named("table");
  ASSERT_NE(table, nullptr);
  const std::string before = Text();
  const int count = manager_->GetProject()->GetCount();
  mvkPassport* old = RawOf(table).at(2);
  ASSERT_TRUE(old && manager_->GetProject()->Contains(old));
  for (bool keep : {false, true}) {
    velto::editor::EditInDesktop(table);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->ApplyCellText(2, kvstring("list( x )"))) << editor->GetLastMessage().str();
    if (!keep) {
      editor->Cancel();
      EXPECT_EQ(RawOf(table).at(2), old);
      EXPECT_EQ(Text(), before);
      EXPECT_EQ(manager_->GetProject()->GetCount(), count);
      continue;
    }
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  }
  EXPECT_NE(Text().find("command table=sensorsTable( \"t.tbl\", run, list( x ) );"), std::string::npos) << Text();
  EXPECT_FALSE(mvkPassport::IsLiveObject(old));
  EXPECT_EQ(manager_->GetProject()->GetCount(), count) << "one list for the other";
}

// An existing object typed into and cancelled with Esc, while a tree window shows the objects another
// one uses: the tree still shows it (the cancel tells the windows that the object was rebuilt, not that
// it goes), and it has its parameters back.
TEST_F(EditorLevels, CancellingAnExistingObjectKeepsItInTheTreesThatShowIt) {
  Read("point q=point( 1 [m], 2 [m], 3 [m] );\nnode n=nodePoint( q );\n");
  mvkPassport* q = Named("q");
  ASSERT_NE(q, nullptr);
  QPointer<ObjectTreeWindow> used = OpenObjectTreeWindow(Named("n"), velto::objman::kUsedObjects);
  ASSERT_TRUE(used);
  ASSERT_TRUE(velto::test::WaitFor([&] {
    PumpMessages();
    return used && used->isVisible();
  }));
  ASSERT_NE(used->FindItem(q), nullptr);
  const std::vector<mvkPassport*> qBefore = RawOf(q);

  velto::editor::EditInDesktop(q);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_TRUE(editor && editor->GetWindow());
  ASSERT_TRUE(velto::test::WaitFor([&] { return IsWindowVisible(editor->GetWindow()) != FALSE; }));
  ClickCell(1);
  TypeValue("7");
  ClickCell(2);
  Press(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  PumpMessages();
  EXPECT_EQ(RawOf(q), qBefore);
  ASSERT_TRUE(used && used->isVisible());
  EXPECT_NE(used->FindItem(q), nullptr) << "the tree lost the object whose edit was cancelled";
  delete used.data();
  PumpMessages();
}

// A new object with a list position: its cell holds an empty list at once ("[*]"), which the view button
// opens as a level of its own, filled element by element in the value field and confirmed with Enter;
// the object confirmed then holds the list filled so. Cancelled instead, the new object leaves the
// project as it was, its empty list with it.
TEST_F(EditorLevels, ANewObjectsListPositionStartsWithAnEmptyListToFill) {
  Read("point a=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n"
       "sensor x=displacement( a, a, ex );\n"
       "command run=autoRKF5( 1, 0.01, 1e-8, 0.01, 1e-9, 1e-9 );\n");
  const std::string before = Text();
  const int count = manager_->GetProject()->GetCount();
  mvkObjectStruct* cat = GetObjectStruct();
  const int command = cat->FindType(kvstring("command"));
  const int way = cat->FindMethod(kvstring("sensorsTable"), command);
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "confirmed" : "cancelled");
    velto::editor::StartNewObject(command, way);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_TRUE(editor && editor->GetWindow());
    ASSERT_TRUE(velto::test::WaitFor([&] { return IsWindowVisible(editor->GetWindow()) != FALSE; }));
    ClickCell(2);
    EXPECT_EQ(ValueField(), QString("[*]"));
    if (!keep) {
      Press(Qt::Key_Escape);
      ASSERT_EQ(mvkDesktop::Get(), nullptr);
      EXPECT_EQ(manager_->GetProject()->GetCount(), count);
      EXPECT_EQ(Text(), before);
      continue;
    }
    mvkPassport* list = editor->Current()->values.at(2);
    ClickView();
    ASSERT_EQ(editor->GetLevelCount(), 2);
    EXPECT_EQ(editor->Current()->object, list);
    EXPECT_EQ(RowsShown(), 3) << "the table, the link row and its list";
    ExpectCellsOfCurrentLevel();
    // The one empty cell takes the first element; opened again, the list shows it with the empty cell
    // past it, which takes the second.
    ClickCell(0);
    TypeValue("time");
    Press(Qt::Key_Return);
    ASSERT_EQ(editor->GetLevelCount(), 1) << editor->GetLastMessage().str();
    EXPECT_EQ(editor->Current()->values.at(2), list);
    ClickCell(2);
    ClickView();
    ASSERT_EQ(editor->GetLevelCount(), 2);
    ASSERT_EQ(editor->GetCellCount(), 2);
    ClickCell(1);
    TypeValue("x");
    Press(Qt::Key_Return);
    ASSERT_EQ(editor->GetLevelCount(), 1) << editor->GetLastMessage().str();
    ExpectCellsOfCurrentLevel();
    EXPECT_EQ(editor->Current()->values.at(2), list);
    ClickCell(0);
    TypeValue("\"t.tbl\"");
    ClickCell(1);
    TypeValue("run");
    Press(Qt::Key_Return);
    ASSERT_EQ(mvkDesktop::Get(), nullptr) << editor->GetLastMessage().str();
  }
  EXPECT_NE(Text().find("=sensorsTable( \"t.tbl\", run, list( time, x ) );"), std::string::npos) << Text();
  EXPECT_EQ(manager_->GetProject()->GetCount(), count + 3) << "the table, its file name and its list";
}

// An existing object opened, its cells visited and confirmed with Enter without a change (also when
// the object it uses was opened from its cell and confirmed unchanged): the frame's title gains no
// modified mark and the project asks for no saving; a value typed and confirmed so marks it.
TEST_F(EditorLevels, ConfirmingAnUnchangedObjectLeavesTheProjectUnmodified) {
  Read("point q=point( 1 [m], 2 [m], 3 [m] );\nnode n=nodePoint( q );\n");
  // A project with a file of its own: its title carries the mark.
  manager_->SetFileName(kvstring((dir_ / "levels.vlp").string()));
  ASSERT_TRUE(manager_->Save());
  manager_->SetModified(false);
  PumpMessages();
  const auto title = [] {
    char buffer[512] = {};
    GetWindowText(kvShell->GetFrame(), buffer, sizeof buffer);
    return std::string(buffer);
  };
  ASSERT_NE(title().find("levels"), std::string::npos) << title();
  ASSERT_EQ(title().find('*'), std::string::npos) << title();
  {
    SCOPED_TRACE("the point opened from the node's cell");
    velto::editor::EditInDesktop(Named("n"));
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_TRUE(editor && editor->GetWindow());
    ASSERT_TRUE(velto::test::WaitFor([&] { return IsWindowVisible(editor->GetWindow()) != FALSE; }));
    ClickCell(0);
    ClickView();
    ASSERT_EQ(editor->GetLevelCount(), 2);
    ClickCell(1);
    Press(Qt::Key_Return);
    ASSERT_EQ(editor->GetLevelCount(), 1) << editor->GetLastMessage().str();
    Press(Qt::Key_Return);
    ASSERT_EQ(mvkDesktop::Get(), nullptr);
    PumpMessages();
    EXPECT_FALSE(manager_->IsModified());
    EXPECT_EQ(title().find('*'), std::string::npos) << title();
  }
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "a value typed" : "nothing typed");
    velto::editor::EditInDesktop(Named("q"));
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_TRUE(editor && editor->GetWindow());
    ASSERT_TRUE(velto::test::WaitFor([&] { return IsWindowVisible(editor->GetWindow()) != FALSE; }));
    ClickCell(1);
    ClickCell(2);
    if (change) TypeValue("5");
    Press(Qt::Key_Return);
    ASSERT_EQ(mvkDesktop::Get(), nullptr);
    PumpMessages();
    EXPECT_EQ(manager_->IsModified(), change);
    EXPECT_EQ(title().find('*') != std::string::npos, change) << title();
  }
  EXPECT_NE(Text().find("point q=point( 1 [m], 2 [m], 5 [m] );"), std::string::npos) << Text();
}

// An existing solid given a radius it cannot have, typed in its cell and taken with Tab: the solid keeps
// the radius it has (it is tried with the value and set back), the message says why, and the cell keeps
// the text for a correction while the user goes on; Enter is refused with the level open. A radius it can
// have, typed over it, is the solid's at once; Esc gives it back the one it had.
TEST_F(EditorLevels, AValueAnExistingObjectCannotTakeLeavesItAsItWasAndTheCellKeepsTheText) {
  Read("point c=point( 0 [m], 0 [m], 0 [m] );\nsolid ball=sphere( c, 0.2 [m], mass = 1 [kg] );\n");
  mvkPassport* ball = Named("ball");
  ASSERT_NE(ball, nullptr);
  const std::vector<mvkPassport*> before = RawOf(ball);
  const std::string text = Text();
  velto::editor::EditInDesktop(ball);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_TRUE(editor && editor->GetWindow());
  ASSERT_TRUE(velto::test::WaitFor([&] { return IsWindowVisible(editor->GetWindow()) != FALSE; }));
  ClickCell(1);
  TypeValue("-1");
  Press(Qt::Key_Tab);
  ASSERT_EQ(mvkDesktop::Get(), editor);
  EXPECT_EQ(RawOf(ball), before) << "the solid keeps its radius";
  EXPECT_NE(editor->GetLastMessage().str().find("E705"), std::string::npos) << editor->GetLastMessage().ToUtf8();
  ClickCell(1);
  EXPECT_TRUE(ValueField().startsWith("-1")) << "the cell keeps the text typed: " << ValueField().toStdString();
  Press(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), editor) << "the level stays open";
  EXPECT_EQ(RawOf(ball), before);

  TypeValue("0.3");
  Press(Qt::Key_Tab);
  ASSERT_EQ(mvkDesktop::Get(), editor);
  EXPECT_EQ(RawOf(ball).at(1), editor->Current()->values.at(1)) << "the radius typed is the solid's while it is edited";
  EXPECT_NE(RawOf(ball).at(1), before.at(1));
  Press(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(RawOf(ball), before);
  EXPECT_EQ(Text(), text);
}

}  // namespace velto_editor_levels_test
