// The object editor in the running program (hidden frame): the text rules of the value field, value
// entry with units and formulas, the messages a bad value gives, creation, confirmation and the
// cancelling that leaves the project as it was.
#include "editor/EditorText.h"
#include "editor/ObjectEditor.h"
#include "Interface/InterfaceMain.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "kit/MagicBox.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/Function.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinTreeView.h"
#include "platform/WinUser.h"
#include "shell/FrameCommands.h"
#include "shell/VeltoDoc.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/ObjectCommands.h"

#include <gtest/gtest.h>

#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using velto::test::RunningProgram;

int TypeOfKeyword(const char* keyword) { return GetObjectStruct()->FindType(kvstring(keyword)); }
int WayOf(int type, const char* keyword) { return GetObjectStruct()->FindMethod(kvstring(keyword), type); }

class ObjectEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    GetInfoDesk()->SetTop(0);
    manager_ = CreateProjectManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(manager_->New());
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
    bool listed = false;
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      listed = listed || m == manager_;
      m->Close(false);
      DestroyProjectManager(m);
    }
    if (manager_ && !listed) {
      manager_->Close(false);
      DestroyProjectManager(manager_);
    }
    GetInfoDesk()->SetTop(0);
    program_.reset();
  }

  // Reads a text of statements into the project (the objects a test refers to).
  void Read(const std::string& text) {
    const auto file = dir_ / "part.vlr";
    velto::test::WriteFile(file, text);
    ASSERT_TRUE(ReadProjectTextFile(manager_->GetProject(), kvstring(file.string())));
  }
  std::string Text() { return WriteProjectTextToString(manager_->GetProject()); }
  // The editor's last message carries the code (its texts begin with it in every language).
  bool Says(const char* code) {
    mvkDesktop* editor = mvkDesktop::Get();
    return editor && editor->GetLastMessage().str().find(code) != std::string::npos;
  }
  mvkDesktop* StartPoint() {
    const int point = TypeOfKeyword("point");
    velto::editor::StartNewObject(point, WayOf(point, "point"));
    return mvkDesktop::Get();
  }

  std::unique_ptr<RunningProgram> program_;
  manager* manager_ = nullptr;
  velto::test::TempDir dir_;
};

TEST(EditorText, DottedNamesNumbersAndCellUnits) {
  const struct {
    const char* text;
    bool dotted, number;
  } cases[] = {{"a.b_1", true, false}, {"1a", false, false}, {"", false, false},
               {"\xE0.\xE1", true, false},  // "а.б" in code page 1251
               {"a.", false, false},       {"_x", true, false},  {"-1.5e-3", false, true},
               {" 2 ", false, true},       {"1e", false, false}, {"1 [m]", false, false},
               {".5", false, true},        {"+", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(velto::editor::IsDottedIdentifier(kvstring(c.text)), c.dotted) << c.text;
    EXPECT_EQ(velto::editor::IsPlainNumber(kvstring(c.text)), c.number) << c.text;
  }
  EXPECT_EQ(velto::editor::WithCellUnits(kvstring("1"), kvstring("[m]")), kvstring("1 [m]"));
  EXPECT_EQ(velto::editor::WithCellUnits(kvstring("2 [mm]"), kvstring("[m]")), kvstring("2 [mm]"));
  EXPECT_EQ(velto::editor::WithCellUnits(kvstring("len*2"), kvstring("[m]")), kvstring("len*2"));
  EXPECT_EQ(velto::editor::WithCellUnits(kvstring("3"), kvstring()), kvstring("3"));
}

// A point made through the editor: a plain number takes the cell's units, a formula refers to a scalar,
// the name is given at confirmation, and the saved text holds the object with its values.
TEST_F(ObjectEditorTest, ANewPointTakesItsValuesUnitsAndName) {
  Read("scalar len=2 [m];\n");
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->GetLevelCount(), 1);
  EXPECT_TRUE(editor->Current()->isNew);
  EXPECT_TRUE(mvkPassport::IsEditing());
  ASSERT_GE(editor->GetCellCount(), 3);
  EXPECT_EQ(editor->GetFixedCount(), 3);
  EXPECT_EQ(editor->GetCellUnitsText(0), kvstring("[m]"));

  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("1")));
  EXPECT_EQ(editor->GetCellText(0), kvstring("1 [m]"));
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("len*0.5")));
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("-30 [mm]")));
  // Retyping a cell replaces its value; the value typed first leaves no trace.
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("-3 [mm]")));
  editor->SetNameText(kvstring("pivot"));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(mvkPassport::IsEditing());
  EXPECT_TRUE(manager_->IsModified());

  const std::string text = Text();
  EXPECT_NE(text.find("point pivot=point( 1 [m], len*0.5, -3 [mm] );"), std::string::npos) << text;
  EXPECT_EQ(text.find("-30"), std::string::npos) << text;

  // The saved file reads back with the point's coordinates.
  manager_->SetFileName(kvstring((dir_ / "point.vlr").string()));
  ASSERT_TRUE(manager_->Save());
  manager_->Close(false);
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "point.vlr").string()), true, false));
  EXPECT_EQ(Text(), text);
}

// What the cells of an existing object show: a named value its name, a value or a formula its text, a
// flag given in place the word of its option, an optional position left empty "[system]".
TEST_F(ObjectEditorTest, EachCellShowsWhatItHolds) {
  Read("scalar len=2 [m];\npoint q=point( len, 2 [m], len*2, visible = hide: );\n");
  velto::editor::EditInDesktop(manager_->GetProject()->GetRoot()->FindChild(kvstring("q")));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  std::vector<std::string> texts;
  for (int i = 0; i < editor->GetCellCount(); ++i) texts.push_back(editor->GetCellText(i).str());
  ASSERT_GT(texts.size(), 3u);
  EXPECT_EQ(texts[0], "len");
  EXPECT_EQ(texts[1], "2 [m]");
  EXPECT_EQ(texts[2], "len*2");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "hide:"), 1) << ::testing::PrintToString(texts);
  for (std::size_t i = 3; i < texts.size(); ++i)
    if (texts[i] != "hide:") { EXPECT_EQ(texts[i], "[system]") << i; }
  // A value and a formula are read in their cell: viewing opens no level for them.
  for (int cell : {1, 2}) {
    editor->SelectCell(cell);
    EXPECT_FALSE(editor->CanView(cell)) << cell;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor->GetWindow(), 414))) << cell;
    EXPECT_FALSE(editor->ViewObject()) << cell;
    EXPECT_EQ(editor->GetLevelCount(), 1);
  }
  // "[system]" typed at an optional position empties it.
  const auto hidden = std::find(texts.begin(), texts.end(), "hide:") - texts.begin();
  ASSERT_TRUE(editor->ApplyCellText(static_cast<int>(hidden), kvstring("[system]")));
  EXPECT_EQ(editor->GetCellText(static_cast<int>(hidden)), kvstring("[system]"));
  editor->Cancel();
}

// A colour in a cell is edited in its own dialog, not opened as a level: the cell takes it again when
// the dialog reports a change, and stays as it was when the dialog is cancelled.
TEST_F(ObjectEditorTest, AColourInACellIsEditedInItsOwnDialog) {
  Read("color red=RGB( 255, 0, 0 );\npoint p=point( 0 [m], 0 [m], 0 [m], color = red );\n");
  velto::editor::EditInDesktop(manager_->GetProject()->GetRoot()->FindChild(kvstring("p")));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  int cell = -1;
  for (int i = 0; i < editor->GetCellCount(); ++i)
    if (editor->GetCellText(i) == kvstring("red")) cell = i;
  ASSERT_GE(cell, 0);
  mvkPassport* red = manager_->GetProject()->GetRoot()->FindChild(kvstring("red"));
  const auto saved = mvkColor::Editor();
  std::vector<mvkColor*> edited;
  bool answer = false;
  mvkColor::Editor() = [&](mvkColor* c) {
    edited.push_back(c);
    return answer;
  };
  editor->SelectCell(cell);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor->GetWindow(), 414)));
  EXPECT_FALSE(editor->ViewObject()) << "cancelled";
  EXPECT_FALSE(editor->Current()->changed);
  answer = true;
  EXPECT_TRUE(editor->ViewObject());
  mvkColor::Editor() = saved;
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_EQ(edited[0], red);
  EXPECT_EQ(editor->GetLevelCount(), 1) << "no level opened";
  EXPECT_EQ(editor->Current()->currentCell, cell);
  EXPECT_TRUE(editor->Current()->changed);
  EXPECT_TRUE(editor->Current()->typed[static_cast<std::size_t>(cell)]);
  EXPECT_EQ(editor->Current()->values[static_cast<std::size_t>(cell)], red);
  editor->Cancel();
}

// A value that does not fit gives its message and changes nothing: neither the cell nor the project.
TEST_F(ObjectEditorTest, BadValuesAreRefusedAtTheCell) {
  Read("scalar len=2 [m];\nscalar mass=3 [kg];\nbody b=body( );\n");
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("1")));
  const int count = manager_->GetProject()->GetCount();
  // The message codes: the cell's units (5353), the text reader's (51xx), the editor's (54xx).
  const struct {
    const char* text;
    const char* code;
  } cases[] = {{"2 [kg]", "E5353"}, {"mass", "E5353"}, {"nosuch", "E5118"},
               {"1 +* 2", "E5129"}, {"b", "E5122"},    {"[system]", "E5407"},
               {"[*]", "E5407"}};  // "[*]" over a typed value, which is no object of its own
  for (const auto& c : cases) {
    EXPECT_FALSE(editor->ApplyCellText(0, kvstring(c.text))) << c.text;
    EXPECT_EQ(editor->GetCellText(0), kvstring("1 [m]")) << c.text;
    EXPECT_EQ(manager_->GetProject()->GetCount(), count) << c.text;
    EXPECT_TRUE(Says(c.code)) << c.text << ": " << editor->GetLastMessage().str();
  }
}

// Confirming with a fixed parameter empty keeps the level open with a message naming the position.
TEST_F(ObjectEditorTest, AnEmptyFixedParameterKeepsTheLevel) {
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("1")));
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("1")));
  editor->SetNameText(kvstring("p"));
  EXPECT_FALSE(editor->Confirm());
  EXPECT_TRUE(Says("E5403"));
  ASSERT_EQ(mvkDesktop::Get(), editor);
  EXPECT_EQ(editor->Current()->currentCell, 1);
  // A name that is not an identifier is refused with its own message.
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("1")));
  for (const char* name : {"1p", "a b", "a.b"}) {
    editor->SetNameText(kvstring(name));
    EXPECT_FALSE(editor->Confirm()) << name;
    EXPECT_TRUE(Says("E5452")) << name;
  }
  editor->SetNameText(kvstring("p"));
  EXPECT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
}

// The name of the edited object: an empty one is refused (5400/4), a Cyrillic identifier is taken, and
// an existing object confirmed under its own name leaves the project's text as it was.
TEST_F(ObjectEditorTest, TheEditedObjectsName) {
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  for (int cell = 0; cell < 3; ++cell) ASSERT_TRUE(editor->ApplyCellText(cell, kvstring("1")));
  editor->SetNameText(kvstring());
  EXPECT_FALSE(editor->Confirm());
  EXPECT_TRUE(Says("E5404"));
  ASSERT_EQ(mvkDesktop::Get(), editor);
  editor->SetNameText("Тело_1"_kv);
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  mvkPassport* made = manager_->GetProject()->GetRoot()->FindChild("Тело_1"_kv);
  ASSERT_NE(made, nullptr);
  const std::string before = Text();
  EXPECT_NE(before.find(kvstring("point Тело_1=point( 1 [m], 1 [m], 1 [m] );"_kv).str()), std::string::npos) << before;
  velto::editor::EditInDesktop(made);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  mvkDesktop::Get()->SetNameText("Тело_1"_kv);
  EXPECT_TRUE(mvkDesktop::Get()->Confirm());
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(Text(), before);
}

// The name given at confirmation: an object confirmed under its own name keeps its entry in the name
// table where it was (taken out and entered again it would move behind the names after it); an object
// made inside a cell without a name stays anonymous.
TEST_F(ObjectEditorTest, TheNameGivenAtConfirmation) {
  Read("point q=point( 1 [m], 2 [m], 3 [m] );\npoint r=point( 0 [m], 0 [m], 0 [m] );\nvector v=vector( 0, 0, 1 );\n");
  assembly* root = manager_->GetProject()->GetRoot();
  mvkTableName* table = root->GetTableObject();
  ASSERT_NE(table, nullptr);

  mvkPassport* q = root->FindChild(kvstring("q"));
  ASSERT_NE(q, nullptr);
  const int entry = table->FindObject(q);
  const int names = table->GetCount();
  ASSERT_LT(entry, names - 1) << "names follow q's";
  const std::string before = Text();
  velto::editor::EditInDesktop(q);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  mvkDesktop::Get()->SetNameText(kvstring(" q "));
  ASSERT_TRUE(mvkDesktop::Get()->Confirm()) << mvkDesktop::Get()->GetLastMessage().str();
  EXPECT_EQ(table->FindObject(q), entry);
  EXPECT_EQ(table->GetCount(), names);
  EXPECT_EQ(Text(), before);

  // A point made for a cell of a new point and left without a name.
  const int point = TypeOfKeyword("point");
  velto::editor::StartNewObject(point, WayOf(point, "move"));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  editor->SelectCell(0);
  velto::editor::StartNewObject(point, WayOf(point, "point"));
  ASSERT_EQ(editor->GetLevelCount(), 2);
  mvkPassport* inner = editor->Current()->object;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring("1")));
  editor->SetNameText(kvstring());
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_TRUE(inner->IsIndirect());
  EXPECT_LT(inner->GetNameIndex(), 0);
  EXPECT_EQ(table->GetCount(), names) << "no name entered for it";
  editor->Cancel();
  EXPECT_EQ(Text(), before);
}

// A name that is no identifier is refused with its text (5400/52); the level stays open and the project
// as it was.
TEST_F(ObjectEditorTest, ANameMustBeAnIdentifier) {
  const std::string before = Text();
  for (const char* typed : {"123", "a b", "a.b", "1a", "a-b"}) {
    SCOPED_TRACE(typed);
    mvkDesktop* editor = StartPoint();
    ASSERT_NE(editor, nullptr);
    for (int cell = 0; cell < 3; ++cell) ASSERT_TRUE(editor->ApplyCellText(cell, kvstring("1")));
    editor->SetNameText(kvstring(typed));
    EXPECT_FALSE(editor->Confirm());
    EXPECT_TRUE(Says("E5452")) << editor->GetLastMessage().str();
    EXPECT_NE(editor->GetLastMessage().str().find(typed), std::string::npos) << editor->GetLastMessage().str();
    ASSERT_EQ(mvkDesktop::Get(), editor);
    EXPECT_EQ(editor->GetLevelCount(), 1);
    editor->Cancel();
    EXPECT_EQ(Text(), before);
  }
}

// Cancelling after edits leaves the project's text and modified state exactly as they were: for a new
// object (in both modified states) and for an existing one whose cells were changed.
TEST_F(ObjectEditorTest, CancelLeavesNoTrace) {
  Read("scalar len=2 [m];\npoint q=point( 1 [m], 2 [m], 3 [m] );\n");
  for (bool modified : {false, true}) {
    manager_->SetModified(modified);
    const std::string before = Text();
    const int count = manager_->GetProject()->GetCount();
    mvkDesktop* editor = StartPoint();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->ApplyCellText(0, kvstring("len*3")));
    ASSERT_TRUE(editor->ApplyCellText(1, kvstring("7")));
    editor->Cancel();
    EXPECT_EQ(mvkDesktop::Get(), nullptr);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(manager_->GetProject()->GetCount(), count);
    EXPECT_EQ(manager_->IsModified(), modified);
  }

  manager_->SetModified(false);
  const std::string before = Text();
  mvkPassport* q = manager_->GetProject()->GetRoot()->FindChild(kvstring("q"));
  ASSERT_NE(q, nullptr);
  velto::editor::EditInDesktop(q);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->Current()->isNew);
  EXPECT_TRUE(editor->HasItemObject(q));
  EXPECT_EQ(editor->GetCellText(0), kvstring("1 [m]"));
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("5")));
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("len")));
  editor->Cancel();
  EXPECT_EQ(Text(), before);
  EXPECT_FALSE(manager_->IsModified());
}

// Two levels on existing objects: a level that is not complete is not confirmed and leaves the level
// below as it was; one confirmed changes its object; cancelling the level below gives every object its
// own parameters back, the very objects they held, and the project its text.
TEST_F(ObjectEditorTest, CancelGivesEveryObjectTheParametersItHeld) {
  Read("point q=point( 1 [m], 2 [m], 3 [m] );\nnode n=nodePoint( q );\n");
  mvkPassport* root = manager_->GetProject()->GetRoot();
  mvkPassport* q = root->FindChild(kvstring("q"));
  mvkPassport* n = root->FindChild(kvstring("n"));
  ASSERT_TRUE(q && n);
  const auto raw = [](mvkPassport* obj) {
    std::vector<mvkPassport*> r;
    for (int i = 0; i < obj->GetParameterCount(); ++i) r.push_back(obj->GetParameterRaw(i));
    return r;
  };
  const std::vector<mvkPassport*> qBefore = raw(q), nBefore = raw(n);
  const std::string before = Text();
  velto::editor::EditInDesktop(n);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  editor->SelectCell(0);
  ASSERT_TRUE(editor->ViewObject());
  ASSERT_EQ(editor->GetLevelCount(), 2);
  ASSERT_EQ(editor->Current()->object, q);
  EXPECT_EQ(editor->Current()->ownSaved, q->GetParameterCount());

  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("")));
  EXPECT_FALSE(editor->Confirm());
  ASSERT_EQ(editor->GetLevelCount(), 2);
  EXPECT_EQ(raw(q), qBefore);
  EXPECT_EQ(editor->GetLevel(0)->values, nBefore);
  EXPECT_EQ(std::count(editor->GetLevel(0)->typed.begin(), editor->GetLevel(0)->typed.end(), 1), 0);

  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("9")));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  ASSERT_EQ(editor->GetLevelCount(), 1);
  EXPECT_NE(raw(q)[1], qBefore[1]);
  editor->Cancel();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(raw(q), qBefore);
  EXPECT_EQ(raw(n), nBefore);
  EXPECT_EQ(Text(), before);
}

// An existing object may only refer to objects defined before it (a scalar cell and an object cell alike);
// a new one to any object of the project. An object of another kind than the cell's is refused.
TEST_F(ObjectEditorTest, AnObjectRefersOnlyToObjectsDefinedBeforeIt) {
  Read("point q=point( 1 [m], 2 [m], 3 [m] );\nvector ex=vector( 1, 0, 0 );\nsensor s=displacement( q, q, ex );\n"
       "scalar later=4 [m];\npoint p2=point( 0 [m], 0 [m], 0 [m] );\n");
  const std::string before = Text();
  const int sensor = TypeOfKeyword("sensor");
  const struct {
    const char* edited;  // the existing object, or null for a new one of the same kind
    int cell;
    const char* text;
    const char* code;  // null: accepted
  } cases[] = {{"q", 0, "later", "E5408"}, {nullptr, 0, "later", nullptr}, {"s", 1, "p2", "E5408"},
               {nullptr, 1, "p2", nullptr}, {"s", 1, "ex", "E5412"}, {"s", 1, "q", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.edited ? c.edited : "new") + " " + c.text);
    if (c.edited) {
      velto::editor::EditInDesktop(manager_->GetRoot()->FindChild(kvstring(c.edited)));
    } else if (c.cell == 0) {
      StartPoint();
    } else {
      velto::editor::StartNewObject(sensor, WayOf(sensor, "displacement"));
    }
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ApplyCellText(c.cell, kvstring(c.text)), c.code == nullptr) << editor->GetLastMessage().str();
    if (c.code) {
      EXPECT_TRUE(Says(c.code)) << editor->GetLastMessage().str();
    }
    editor->Cancel();
    EXPECT_EQ(Text(), before);
  }
}

// Changing an existing object through the editor: the new values are written, its name stays.
TEST_F(ObjectEditorTest, ConfirmingAnExistingObjectKeepsItsNameAndTakesTheValues) {
  Read("scalar len=2 [m];\npoint q=point( 1 [m], 2 [m], 3 [m] );\n");
  mvkPassport* q = manager_->GetProject()->GetRoot()->FindChild(kvstring("q"));
  velto::editor::EditInDesktop(q);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("len")));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_NE(Text().find("point q=point( 1 [m], len, 3 [m] );"), std::string::npos) << Text();
}

}  // namespace

namespace {

// An object made for a cell is edited at a further level; confirming it puts it, anonymous, into the cell
// below, and cancelling the level below takes both out again.
TEST_F(ObjectEditorTest, AnObjectMadeForACellFillsItAtTheLevelBelow) {
  Read("vector v=vector( 0, 0, 1 );\n");
  const int point = TypeOfKeyword("point");
  const int plain = WayOf(point, "point");
  const std::string before = Text();
  for (bool keep : {false, true}) {
    velto::editor::StartNewObject(point, WayOf(point, "move"));
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    editor->SelectCell(0);
    velto::editor::StartNewObject(point, plain);
    ASSERT_EQ(editor->GetLevelCount(), 2);
    EXPECT_TRUE(editor->GetLevel(1)->unnamed);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring(std::to_string(i + 1))));
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    ASSERT_EQ(editor->GetLevelCount(), 1);
    EXPECT_EQ(editor->GetCellText(0), kvstring("[*]"));
    // The object in the cell opens again as a level of its own.
    editor->SelectCell(0);
    ASSERT_TRUE(editor->ViewObject());
    EXPECT_EQ(editor->GetCellText(2), kvstring("3 [m]"));
    ASSERT_TRUE(editor->ApplyCellText(2, kvstring("4")));
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    ASSERT_TRUE(editor->ApplyCellText(1, kvstring("v")));
    ASSERT_TRUE(editor->ApplyCellText(2, kvstring("0.5")));
    editor->SetNameText(kvstring("m"));
    if (!keep) {
      editor->Cancel();
      EXPECT_EQ(Text(), before);
      continue;
    }
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    EXPECT_NE(Text().find("point m=move( point( 1 [m], 2 [m], 4 [m] ), v, 0.5 [m] );"), std::string::npos)
        << Text();
  }
}

}  // namespace

namespace {

// A kind whose list position needs elements the project lacks is not started; once such an element
// exists it is.
TEST_F(ObjectEditorTest, AKindNeedingElementsTheProjectLacksIsNotStarted) {
  const int point = TypeOfKeyword("point");
  const std::string before = Text();
  // The warning box names the kind, its way and the kind of element missing.
  auto recorder = std::make_unique<velto::test::BoxRecorder>();
  kvstring caption;
  LoadResString(caption, 44);
  const auto saysWhatIsMissing = [&] {
    auto& boxes = recorder->boxes;
    const bool said = boxes.size() == 1 && boxes[0].caption == caption && (boxes[0].type & 0xF0) == MB_ICONWARNING &&
                      boxes[0].text.str().find("point (massCenter)") != std::string::npos &&
                      boxes[0].text.str().find("body") != std::string::npos;
    boxes.clear();
    return said;
  };
  velto::editor::StartNewObject(point, WayOf(point, "massCenter"));
  EXPECT_TRUE(saysWhatIsMissing());
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(Text(), before);
  // Asked for a cell of an open level, nothing is made either and the level stays.
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  velto::editor::StartNewObject(point, WayOf(point, "massCenter"));
  EXPECT_TRUE(saysWhatIsMissing());
  EXPECT_EQ(mvkDesktop::Get(), editor);
  EXPECT_EQ(editor->GetLevelCount(), 1);
  recorder.reset();
  editor->Cancel();
  EXPECT_EQ(Text(), before);
  Read("body b=body( );\n");
  velto::editor::StartNewObject(point, WayOf(point, "massCenter"));
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(mvkDesktop::Get()->GetCellKind(0), 3);
}

// While an object is edited the project is not saved or taken into research, and closing the project
// drops the edit with it.
TEST_F(ObjectEditorTest, TheProjectWaitsForTheEditAndItsCloseEndsIt) {
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("1")));
  for (UINT id : {1104u, 1105u, 1201u}) EXPECT_FALSE(velto::frame::IsCommandEnabled(id)) << id;
  // The window refuses to close while the level is open.
  ASSERT_NE(editor->GetWindow(), nullptr);
  SendMessage(editor->GetWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(mvkDesktop::Get(), editor);
  EXPECT_TRUE(Says("E5402"));
  editor->Cancel();
  EXPECT_TRUE(velto::frame::IsCommandEnabled(1105));

  editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("1")));
  ASSERT_TRUE(manager_->Close(false));
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
}

// Every edit goes to the one editor window; an editor without rows closes by its close box and by 503.
TEST_F(ObjectEditorTest, OneEditorWindowServesEveryEditAndAnEmptyOneCloses) {
  const auto editorWindows = [] {
    int n = 0;
    for (const ListWindow& w : kvShell->GetWindowList()) n += IsWindow(w.window) && w.name == kvstring("UNIBENCH");
    return n;
  };
  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  HWND window = editor->GetWindow();
  EXPECT_EQ(StartPoint(), editor);
  EXPECT_EQ(editor->GetWindow(), window);
  EXPECT_EQ(editorWindows(), 1);
  EXPECT_TRUE(mvkPassport::IsEditing());
  for (int i = 0; i < 3 && mvkDesktop::Get(); ++i) mvkDesktop::Get()->Cancel();
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(mvkPassport::IsEditing());

  // 503 (close when empty) is the program's own request to the window: no item or button gives it.
  for (const auto& [message, wParam] : {std::pair<UINT, WPARAM>{WM_CLOSE, 0}, {WM_COMMAND, 503}}) {
    mvkDesktop* empty = mvkDesktop::Open();
    ASSERT_NE(empty, nullptr);
    window = empty->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(editorWindows(), 1);
    SendMessage(window, message, wParam, 0);
    velto::test::PumpMessages();
    EXPECT_EQ(mvkDesktop::Get(), nullptr) << message;
    EXPECT_FALSE(IsWindow(window)) << message;
  }
}

}  // namespace

namespace {

// A pendulum of 1 m swinging about the y axis for 0.5 s, and a builder tracing its bob in the hinge's
// cylindrical coordinates (the node's Z axis is the hinge axis): R stays the length.
const char* const kBuilderPendulum =
    "vector down = vector(0, 0, -1);\n"
    "vector ex = vector(1, 0, 0);\n"
    "vector ez = vector(0, 0, 1);\n"
    "vector hingeAxis = vector(0 [m], 1 [m], 0 [m]);\n"
    "gravity g = parallel(down);\n"
    "body base = body();\n"
    "body bob = body();\n"
    "point pivot = point(0 [m], 0 [m], 0 [m]);\n"
    "point centre = point(0.5 [m], 0 [m], -0.8660254037844386 [m]);\n"
    "node axes = nodeXY(pivot, ex, ez);\n"
    "solid ball = sphere(centre, 0.01 [m], mass = 2 [kg]);\n"
    "body bob < (centre, ball);\n"
    "set ground = base;\n"
    "joint hinge = rotational(base, bob, pivot, hingeAxis);\n"
    "command swing = autoRKF5(0.5 [s], 0.001 [s], 1e-9 [s], 0.02 [s], 1e-10, 1e-10);\n"
    "builder trace = pointTrace(centre, axes, line:, \"path\", \"path.tbl\", cylindricalCoord:, swing);\n";

// A builder confirmed in the editor runs its command and makes its object; a cancelled one does not.
// Its button (418) is enabled only while the values in its cells are complete and verify.
TEST_F(ObjectEditorTest, AConfirmedBuilderMakesItsObject) {
  const auto file = dir_ / "pendulum.vlr";
  velto::test::WriteFile(file, kBuilderPendulum);
  ASSERT_TRUE(manager_->Open(kvstring(file.string()), true, false));
  mvkPassport* trace = manager_->GetRoot()->FindChild(kvstring("trace"));
  ASSERT_NE(trace, nullptr);

  mvkDesktop* editor = mvkDesktop::Open();
  ASSERT_TRUE(editor->EditObject(trace));
  editor->Cancel();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "path.tbl"));
  EXPECT_EQ(manager_->GetRoot()->FindChild(kvstring("path")), nullptr);

  // Button 418 runs the builder's command only while its values are complete and verify; a value that
  // does not verify leaves the builder's own parameters alone.
  editor = mvkDesktop::Open();
  ASSERT_TRUE(editor->EditObject(trace));
  HWND build = GetDlgItem(editor->GetWindow(), 418);
  EXPECT_TRUE(IsWindowEnabled(build));
  std::vector<mvkPassport*> own;
  for (int i = 0; i < trace->GetParameterCount(); ++i) own.push_back(trace->GetParameterRaw(i));
  const auto same = [&] {
    for (int i = 0; i < trace->GetParameterCount(); ++i)
      if (trace->GetParameterRaw(i) != own[static_cast<std::size_t>(i)]) return false;
    return true;
  };
  // The name of the line to make is taken by a body: the builder does not verify (5565).
  constexpr int kLineName = 3;
  ASSERT_TRUE(editor->ApplyCellText(kLineName, kvstring("\"base\"")));
  editor->SelectCell(kLineName);
  EXPECT_FALSE(IsWindowEnabled(build));
  EXPECT_TRUE(same());
  ASSERT_TRUE(editor->ApplyCellText(kLineName, kvstring("\"path\"")));
  editor->SelectCell(kLineName);
  EXPECT_TRUE(IsWindowEnabled(build));
  // A name that verifies is the builder's while it is edited (the rest is its own).
  EXPECT_EQ(trace->GetParameterRaw(kLineName), editor->Current()->values.at(kLineName));
  own[kLineName] = trace->GetParameterRaw(kLineName);
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring()));
  editor->SelectCell(0);
  EXPECT_FALSE(IsWindowEnabled(build)) << "incomplete";
  EXPECT_TRUE(same());
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("centre")));
  editor->SelectCell(1);
  EXPECT_TRUE(IsWindowEnabled(build));
  ASSERT_TRUE(editor->Confirm());
  mvkPassport* path = manager_->GetRoot()->FindChild(kvstring("path"));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetType(false), 107) << "a table line";
  EXPECT_FALSE(manager_->GetProject()->IsFixed()) << "back in editing";
  std::ifstream in((dir_ / "path.tbl").string());
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  int rows = 0;
  for (double fi = 0, r = 0, z = 0; in >> fi >> r >> z; ++rows) EXPECT_NEAR(r, 1.0, 1e-6) << rows;
  EXPECT_GT(rows, 20);
}

}  // namespace

namespace {

// Deleting an object from its menu: one that others use (directly, through anonymous formulas, or
// through what is attached to a body) opens the dependents dialog listing every object that goes with
// it; cancelled, the project stays as it was, confirmed, they all go. One that nobody uses goes after
// the question.
TEST_F(ObjectEditorTest, DeletingAnObjectOthersUseListsThemInTheDependentsDialog) {
  Read(
      "scalar length=1 [m];\nscalar period=2*PI*sqrt(length/9.8 [m/s2]);\nscalar spare=3;\n"
      "vector ey=vector( 0, 1, 0 );\nvector ex=vector( 1, 0, 0 );\n"
      "body base=body(  );\nbody bob=body(  );\n"
      "point pivot=point( 0 [m], 0 [m], 0 [m] );\npoint centre=point( length, 0 [m], 0 [m] );\n"
      "solid ball=sphere( centre, 0.01 [m], mass = 2 [kg] );\nbody bob < ( centre, ball );\n"
      "joint hinge=rotational( base, bob, pivot, ey );\n"
      "sensor x=displacement( pivot, centre, ex );\n");
  const struct {
    const char* object;
    std::vector<std::string> users;  // empty: nothing depends on it
  } cases[] = {{"pivot", {"hinge", "x"}}, {"length", {"period", "centre", "ball"}}, {"spare", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    mvkPassport* object = manager_->GetRoot()->FindChild(kvstring(c.object));
    ASSERT_NE(object, nullptr);
    std::vector<std::string> listed;
    bool confirm = false;
    SetModalQtDialogHook([&](QDialog& dialog) {
      listed.clear();
      if (auto* list = dialog.findChild<QListWidget*>(QStringLiteral("102")))
        for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
      if (confirm) dialog.accept();
      else dialog.reject();
    });
    velto::test::BoxRecorder boxes(IDYES);
    const std::string before = Text();
    // The delete as the object menu's item runs it: without a display no popup menu comes up (the item is
    // clicked in RefBookOnProject.DependentsDialogListsTheTextsUsersAndDeletesThem on one).
    velto::ui::RunObjectCommand(10024, object);
    if (!c.users.empty()) {
      std::vector<std::string> expected = c.users;
      std::sort(expected.begin(), expected.end());
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, expected);
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_EQ(Text(), before) << "cancelled";
      confirm = true;
      velto::ui::RunObjectCommand(10024, object);
      for (const std::string& u : c.users) EXPECT_EQ(manager_->GetRoot()->FindChild(kvstring(u)), nullptr) << u;
    } else {
      EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    SetModalQtDialogHook(nullptr);
    EXPECT_EQ(manager_->GetRoot()->FindChild(kvstring(c.object)), nullptr);
    EXPECT_EQ(Text().find(std::string(" ") + c.object + "="), std::string::npos) << Text();
  }
}

}  // namespace

namespace {

// A list typed for a position as in the text form: its elements must be of the position's kind (the
// project is left as it was when one is not), and the object keeps the list as written.
TEST_F(ObjectEditorTest, AListIsTypedAsInTheTextFormWithElementsOfItsKind) {
  Read("point a=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n"
       "sensor x=displacement( a, a, ex );\nbody b=body(  );\n"
       "command run=autoRKF5( 1, 0.01, 1e-8, 0.01, 1e-9, 1e-9 );\n");
  const int command = TypeOfKeyword("command");
  velto::editor::StartNewObject(command, WayOf(command, "sensorsTable"));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const int count = manager_->GetProject()->GetCount();
  EXPECT_FALSE(editor->ApplyCellText(2, kvstring("list( time, b )")));
  EXPECT_TRUE(Says("E5412")) << editor->GetLastMessage().str();
  EXPECT_EQ(manager_->GetProject()->GetCount(), count);
  // The cell keeps the empty list the new table started with.
  EXPECT_EQ(editor->GetCellText(2), kvstring("[*]"));
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("list( time, x )"))) << editor->GetLastMessage().str();
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("\"t.tbl\""))) << editor->GetLastMessage().str();
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("run"))) << editor->GetLastMessage().str();
  editor->SetNameText(kvstring("table"));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_NE(Text().find("command table=sensorsTable( \"t.tbl\", run, list( time, x ) );"), std::string::npos)
      << Text();
}

}  // namespace

// A new scalar's value typed again and again: once confirmed, the project holds the scalar with the
// value typed last and nothing of the values typed before it; a cancel leaves the project as it was.
TEST_F(ObjectEditorTest, RetypingANewScalarsValueKeepsOnlyTheLastOne) {
  Read("scalar len=2 [m];\n");
  const int scalar = TypeOfKeyword("scalar");
  const std::string before = Text();
  const int count = manager_->GetProject()->GetCount();
  std::vector<mvkPassport*> opening;
  project* prj = manager_->GetProject();
  prj->Rewind(1);
  for (mvkPassport* x; (x = prj->Next()) != nullptr;) opening.push_back(x);
  // The objects the project gained that are neither the object nor a part of it.
  const auto strays = [&](mvkPassport* object) {
    std::vector<mvkPassport*> parts{object};
    for (std::size_t i = 0; i < parts.size(); ++i)
      for (int k = 0; k < parts[i]->GetParameterCount(); ++k)
        if (mvkPassport* part = parts[i]->GetParameterRaw(static_cast<std::int16_t>(k))) parts.push_back(part);
    int n = 0;
    prj->Rewind(1);
    for (mvkPassport* x; (x = prj->Next()) != nullptr;)
      if (std::find(opening.begin(), opening.end(), x) == opening.end() &&
          std::find(parts.begin(), parts.end(), x) == parts.end())
        ++n;
    return n;
  };
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    velto::editor::StartNewObject(scalar, 9);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    mvkPassport* object = editor->Current()->object;
    for (const char* text : {"len*3", "7 [m]", "len*4", "5 [m]", "len*2+1 [m]"})
      ASSERT_TRUE(editor->ApplyCellText(0, kvstring(text))) << text << ": " << editor->GetLastMessage().str();
    if (!confirm) {
      editor->Cancel();
      EXPECT_EQ(Text(), before);
      EXPECT_EQ(manager_->GetProject()->GetCount(), count);
      continue;
    }
    editor->SetNameText(kvstring("width"));
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    ASSERT_EQ(manager_->GetRoot()->FindChild(kvstring("width")), object);
    EXPECT_EQ(strays(object), 0);
    const std::string text = Text();
    EXPECT_NE(text.find("scalar width=len*2+1 [m];"), std::string::npos) << text;
  }
}

// Where the objects made in the editor stand in the project's list: an object made for a cell of an
// existing object directly before that object; a new object at the end, what was made for its cells after
// the objects that were there and before it; an element made in a list of an existing group directly
// before the list, which stands before the group.
TEST_F(ObjectEditorTest, ObjectsMadeInTheEditorStandBeforeTheObjectsThatUseThem) {
  Read("point a=point( 0 [m], 0 [m], 0 [m] );\nvector ax=vector( 1, 0, 0 );\n"
       "point q=point( 1 [m], 2 [m], 3 [m] );\nsensor x1=displacement( a, q, ax );\n"
       "group outer=group( list( x1 ) );\nscalar tail=1;\n");
  project* prj = manager_->GetProject();
  mvkPassport* root = manager_->GetRoot();
  const auto place = [&](mvkPassport* object) {
    prj->Rewind(1);
    int i = 0;
    for (mvkPassport* x; (x = prj->Next()) != nullptr; ++i)
      if (x == object) return i;
    return -1;
  };
  const int point = TypeOfKeyword("point");
  const int plain = WayOf(point, "point");

  // An existing point moved onto a new point made for its first cell.
  mvkPassport* q = root->FindChild(kvstring("q"));
  velto::editor::EditInDesktop(root->FindChild(kvstring("x1")));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  editor->SelectCell(1);
  velto::editor::StartNewObject(point, plain);
  ASSERT_EQ(editor->GetLevelCount(), 2);
  mvkPassport* made = editor->Current()->object;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring("2")));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  mvkPassport* x1 = root->FindChild(kvstring("x1"));
  ASSERT_EQ(x1->GetParameterRaw(1), made);
  EXPECT_EQ(place(made), place(x1) - 1);
  EXPECT_LT(place(q), place(made));

  // A new point at the end, the point made for its cell directly before it.
  velto::editor::StartNewObject(point, WayOf(point, "move"));
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  editor->SelectCell(0);
  velto::editor::StartNewObject(point, plain);
  mvkPassport* inner = editor->Current()->object;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring("1")));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("ax")));
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("0.5")));
  editor->SetNameText(kvstring("m"));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  mvkPassport* m = root->FindChild(kvstring("m"));
  ASSERT_NE(m, nullptr);
  // What was made for m's cells (the point, the number typed) stands between the old end and m.
  EXPECT_LT(place(inner), place(m));
  EXPECT_GT(place(inner), place(root->FindChild(kvstring("tail"))));
  EXPECT_EQ(place(m), static_cast<int>(prj->GetCount()) - 1);
  for (int i = 0; i < m->GetParameterCount(); ++i)
    if (mvkPassport* part = m->GetParameterRaw(static_cast<std::int16_t>(i)); part && part != root->FindChild(kvstring("ax"))) {
      EXPECT_GT(place(part), place(root->FindChild(kvstring("tail")))) << i;
    }

  // A new sensor made in the list of an existing group.
  mvkPassport* outer = root->FindChild(kvstring("outer"));
  mvkPassport* list = outer->GetParameterRaw(0);
  ASSERT_NE(list, nullptr);
  velto::editor::EditInDesktop(outer);
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  editor->SelectCell(0);
  ASSERT_TRUE(editor->ViewObject());
  ASSERT_EQ(editor->GetLevelCount(), 2);
  editor->SelectCell(editor->GetCellCount() - 1);
  const int sensor = TypeOfKeyword("sensor");
  velto::editor::StartNewObject(sensor, WayOf(sensor, "displacement"));
  ASSERT_EQ(editor->GetLevelCount(), 3);
  mvkPassport* element = editor->Current()->object;
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("a")));
  ASSERT_TRUE(editor->ApplyCellText(1, kvstring("q")));
  ASSERT_TRUE(editor->ApplyCellText(2, kvstring("ax")));
  editor->SetNameText(kvstring("x2"));
  while (mvkDesktop::Get()) ASSERT_TRUE(mvkDesktop::Get()->Confirm()) << mvkDesktop::Get()->GetLastMessage().str();
  list = outer->GetParameterRaw(0);
  ASSERT_EQ(list->GetParameterCount(), 2);
  EXPECT_EQ(list->GetParameterRaw(1), element);
  EXPECT_LT(place(list), place(outer));
  EXPECT_EQ(place(element), place(list) - 1);
}

// What the editor tells the windows: a confirmed new object is announced (6036) and the closing editor
// asks for no kind any more (6039 with 0, -1); a cancelled new object goes with 6037 and then 6041 and
// the modified mark it found; a kind whose list needs elements the project lacks is not started and the
// element kind is asked for (6039 with the kind, -1).
TEST_F(ObjectEditorTest, TheEditorTellsTheWindowsWhatItDid) {
  struct Sent {
    UINT message;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Sent> sent;
  auto& links = velto::model::GetModelLinks();
  const auto previous = links.sendAll;
  links.sendAll = [&](UINT message, WPARAM w, LPARAM l) {
    if (message == 6036 || message == 6037 || message == 6039 || message == 6041) sent.push_back({message, w, l});
    if (previous) previous(message, w, l);
  };
  const auto has = [&](UINT message, WPARAM w, LPARAM l) {
    return std::any_of(sent.begin(), sent.end(), [&](const Sent& x) { return x.message == message && x.w == w && x.l == l; });
  };
  const auto first = [&](UINT message) {
    for (std::size_t i = 0; i < sent.size(); ++i)
      if (sent[i].message == message) return static_cast<int>(i);
    return -1;
  };

  mvkDesktop* editor = StartPoint();
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring("1")));
  editor->SetNameText(kvstring("p"));
  sent.clear();
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  mvkPassport* p = manager_->GetRoot()->FindChild(kvstring("p"));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(has(6036, 0, reinterpret_cast<LPARAM>(p)));
  EXPECT_TRUE(has(6039, 0, -1));
  EXPECT_LT(first(6036), first(6039));

  for (bool modified : {false, true}) {
    SCOPED_TRACE(modified);
    manager_->SetModified(modified);
    editor = StartPoint();
    ASSERT_NE(editor, nullptr);
    mvkPassport* made = editor->Current()->object;
    ASSERT_TRUE(editor->ApplyCellText(0, kvstring("2")));
    sent.clear();
    editor->Cancel();
    EXPECT_TRUE(has(6037, 0, reinterpret_cast<LPARAM>(made)));
    EXPECT_TRUE(has(6041, 0, 0));
    EXPECT_LT(first(6037), first(6041));
    EXPECT_EQ(manager_->IsModified(), modified);
  }

  const int point = TypeOfKeyword("point");
  sent.clear();
  velto::test::BoxRecorder warning;
  velto::editor::StartNewObject(point, WayOf(point, "massCenter"));
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_TRUE(has(6039, static_cast<WPARAM>(TypeOfKeyword("body")), -1));
  links.sendAll = previous;
}
namespace {

// The items of an object tree: text, image and object, every branch built as a user opens it.
struct TreeRow {
  std::string text;
  int image = 0;
  mvkPassport* object = nullptr;
  int depth = 0;
};

void TreeRows(HWND tree, HTREEITEM first, int kind, int highest, int depth, std::vector<TreeRow>* out) {
  for (HTREEITEM item = first; item;
       item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char buffer[256] = {};
    TVITEM it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_CHILDREN;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    ASSERT_TRUE(SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)));
    auto* object = reinterpret_cast<mvkPassport*>(it.lParam);
    out->push_back({buffer, it.iImage, object, depth});
    auto child = [&] {
      return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    };
    if (it.cChildren && !child() && object) TreeView::FillObjectTreeBranch(tree, item, object, kind, nullptr, highest);
    TreeRows(tree, child(), kind, highest, depth + 1, out);
  }
}

std::vector<TreeRow> FilledTree(HWND tree, mvkPassport* root, int kind, int highest = -1) {
  std::vector<TreeRow> rows;
  TreeView::FillObjectTree(tree, root, kind, nullptr, highest);
  TreeRows(tree, reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), kind, highest, 0, &rows);
  return rows;
}

// The texts of the items below the root, leaving out the objects the program makes itself (the time,
// the projections), which every project shows.
std::vector<std::string> TextsBelowRoot(const std::vector<TreeRow>& rows) {
  std::vector<std::string> texts;
  for (const TreeRow& r : rows)
    if (r.depth > 0 && r.object && !r.object->IsFlag4()) texts.push_back(r.text);
  return texts;
}

// A project with an assembly read from a file of its own whose formal parameter k stands for the model's
// kk; formulas and a point made inside a node are objects without names of their own.
TEST_F(ObjectEditorTest, ObjectTreesShowNamedObjectsUnderTheFileNameAndNotThoseBeingEdited) {
  velto::test::WriteFile(dir_ / "sub.vlr", "scalar k=1;\nscalar w=k*3;\nset parameter = k;\n");
  const auto file = dir_ / "model.vlr";
  velto::test::WriteFile(file, "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\nscalar kk=2;\n"
                               "point p1=point( kk*1 [m], 0 [m], 0 [m] );\n"
                               "assembly a=assembly( \"sub.vlr\", n, #k = kk );\nscalar late=kk+1;\n");
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring(file.string()), true, false));
  assembly* root = manager_->GetProject()->GetRoot();
  mvkPassport* kk = root->FindChild(kvstring("kk"));
  mvkPassport* a = root->FindChild(kvstring("a"));
  ASSERT_TRUE(kk && a);
  // The project holds objects the trees must leave out: unnamed ones and internal ones.
  int unnamed = 0;
  for (ListNode* node = manager_->GetProject()->GetHeadNode(); node; node = node->next)
    if (auto* o = static_cast<mvkPassport*>(node->item)) unnamed += o->IsIndirect() || o->GetNameIndex() < 0;
  ASSERT_GT(unnamed, 0);

  platform::RegisterTreeViewClass();
  // The assemblies admit every kind (a model read from files keeps the standard kinds only).
  root->SetFilter(AssemblyFilter::Open());
  dynamic_cast<assembly*>(a)->SetFilter(AssemblyFilter::Open());
  HWND tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | TVS_HASBUTTONS, 0, 0, 200, 300, kvShell->GetFrame(), nullptr,
                             nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  const std::vector<TreeRow> all = FilledTree(tree, root, 0);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].text, "[model.vlr]");
  EXPECT_EQ(all[0].image, 0);
  EXPECT_EQ(all[0].object, root);
  for (const TreeRow& r : all) {
    if (r.depth == 0) continue;
    ASSERT_NE(r.object, nullptr) << r.text;
    EXPECT_FALSE(r.object->IsIndirect() || r.object->IsFlag3() || r.object->GetNameIndex() < 0) << r.text;
  }
  EXPECT_EQ(TextsBelowRoot(all), (std::vector<std::string>{"p0", "n", "kk", "p1", "a", "k=kk", "w", "late"}));

  // Kind 101: only what stands for another object, under the assembly that holds it.
  EXPECT_EQ(TextsBelowRoot(FilledTree(tree, root, 101)), (std::vector<std::string>{"a", "k=kk"}));
  // A number bound leaves out the objects defined after that number.
  manager_->GetProject()->Renumber(true);
  EXPECT_EQ(TextsBelowRoot(FilledTree(tree, root, 0, kk->GetNumber())), (std::vector<std::string>{"p0", "n", "kk"}));

  // While kk is edited no tree offers it; afterwards it is back.
  velto::editor::EditInDesktop(kk);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(TextsBelowRoot(FilledTree(tree, root, 0)), (std::vector<std::string>{"p0", "n", "p1", "a", "k=kk", "w", "late"}));
  mvkDesktop::Get()->Cancel();
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(TextsBelowRoot(FilledTree(tree, root, 0)), TextsBelowRoot(all));

  // A project without a file is "Untitled".
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->New());
  const std::vector<TreeRow> untitled = FilledTree(tree, manager_->GetProject()->GetRoot(), 0);
  ASSERT_FALSE(untitled.empty());
  kvstring name;
  LoadResString(name, 8);
  EXPECT_EQ(untitled[0].text, "[" + name.str() + "]");
  DestroyWindow(tree);
}

}  // namespace

namespace {

// A sensor made at a list's element goes before it, in its place or after it, as the insert buttons
// (218, 219, 220) say; the elements stay consecutive and cancelling leaves the project as it was.
TEST_F(ObjectEditorTest, AnElementMadeAtAListElementGoesWhereTheInsertButtonsSay) {
  Read("point a=point( 0 [m], 0 [m], 0 [m] );\npoint c=point( 1 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n"
       "sensor x=displacement( a, c, ex );\nsensor z=displacement( c, a, ex );\n"
       "command run=autoRKF5( 1, 0.01, 1e-8, 0.01, 1e-9, 1e-9 );\n"
       "command result=sensorsTable( \"t.tbl\", run, list( time, x, z ) );\n");
  const std::string before = Text();
  const int sensor = TypeOfKeyword("sensor");
  const struct {
    int mode;
    std::vector<std::string> cells;
  } cases[] = {{0, {"time", "[*]", "x", "z", ""}}, {1, {"time", "[*]", "z", ""}}, {2, {"time", "x", "[*]", "z", ""}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    velto::editor::EditInDesktop(manager_->GetProject()->GetRoot()->FindChild(kvstring("result")));
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    editor->SelectCell(2);
    ASSERT_TRUE(editor->ViewObject());
    ASSERT_TRUE(editor->IsListLevel());
    editor->SelectCell(1);
    editor->SetInsertMode(c.mode);
    velto::editor::StartNewObject(sensor, WayOf(sensor, "displacement"));
    ASSERT_EQ(editor->GetLevelCount(), 3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring(i == 2 ? "ex" : i == 0 ? "a" : "c")));
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    ASSERT_EQ(editor->GetLevelCount(), 2);
    std::vector<std::string> cells;
    for (int i = 0; i < editor->GetCellCount(); ++i) cells.push_back(editor->GetCellText(i).str());
    EXPECT_EQ(cells, c.cells);
    while (mvkDesktop::Get()) mvkDesktop::Get()->Cancel();
    EXPECT_EQ(Text(), before);
  }
}

// An event's gauge is an optional list. Its only element deleted, the list falls back to the program's
// default and the event is written without it; given an element again in the same way it is the user's
// list and written. Cancelling the event after a confirmed list level leaves the text as it was.
TEST_F(ObjectEditorTest, AnOptionalListEmptiedFallsBackToTheDefaultAndFilledIsTheUsersAgain) {
  Read("reform halt = stop();\nevent e = reformsBySensor(list(halt), time, 1 [s], gauge = list(time));\n");
  mvkPassport* e = manager_->GetProject()->GetRoot()->FindChild(kvstring("e"));
  ASSERT_NE(e, nullptr);
  constexpr int kGauge = 5;
  mvkPassport* gauge = e->GetParameterRaw(kGauge);
  ASSERT_NE(gauge, nullptr);
  const std::string with = Text();
  ASSERT_NE(with.find("gauge = list( time )"), std::string::npos) << with;

  // Opens the gauge, runs `change` on its level, confirms it and then confirms or cancels the event.
  const auto editGauge = [&](const std::function<void(mvkDesktop*)>& change, bool keep) {
    velto::editor::EditInDesktop(e);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    editor->SelectCell(kGauge);
    ASSERT_TRUE(editor->ViewObject());
    ASSERT_EQ(editor->GetLevelCount(), 2);
    change(editor);
    ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    if (keep)
      ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
    else
      editor->Cancel();
    ASSERT_EQ(mvkDesktop::Get(), nullptr);
  };
  const auto removeOnly = [](mvkDesktop* editor) {
    editor->SelectCell(0);
    ASSERT_TRUE(editor->MoveListElement(204));
  };
  const auto addTime = [](mvkDesktop* editor) {
    ASSERT_TRUE(editor->ApplyCellText(0, kvstring("time"))) << editor->GetLastMessage().str();
  };

  editGauge(removeOnly, false);
  EXPECT_EQ(Text(), with);
  EXPECT_FALSE(gauge->IsFlag4());
  editGauge(removeOnly, true);
  const std::string without = Text();
  EXPECT_EQ(without.find("gauge"), std::string::npos) << without;
  EXPECT_EQ(e->GetParameterRaw(kGauge), gauge);
  EXPECT_TRUE(gauge->IsFlag4());
  EXPECT_EQ(mvkDesktop::Get(), nullptr);

  editGauge(addTime, false);
  EXPECT_EQ(Text(), without);
  EXPECT_TRUE(gauge->IsFlag4());
  editGauge(addTime, true);
  EXPECT_FALSE(gauge->IsFlag4());
  EXPECT_EQ(Text(), with);
}

}  // namespace

namespace {

// A function made in the editor: its name with its arguments and its definition read together, a
// definition typed again replacing the one before; OK writes it as the text form has it, Cancel leaves the
// project as it was.
TEST_F(ObjectEditorTest, ANewFunctionTakesItsDefinitionAndCancelLeavesNoTrace) {
  Read("scalar len=2 [m];\n");
  const int function = TypeOfKeyword("function");
  const struct {
    const char* name;
    std::vector<const char*> typed;  // the last one stays
    const char* written;
  } cases[] = {
      {"f(x [m])", {"3*#x", "2*#x*len"}, "function f(x [m])=2*#x*len;"},
      {"c()", {"5 [N]"}, "function c()=5 [N];"},
      {"g", {"jump( 1 [s], 0.2 [s], 0 [rad], 0.04 [rad] )"}, "function g=jump( 1 [s], 0.2 [s], 0 [rad], 0.04 [rad] );"},
  };
  for (const auto& c : cases) {
    for (bool confirm : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (confirm ? " confirmed" : " cancelled"));
      const std::string before = Text();
      const int count = manager_->GetProject()->GetCount();
      velto::editor::StartNewObject(function, 2);
      mvkDesktop* editor = mvkDesktop::Get();
      ASSERT_NE(editor, nullptr);
      ASSERT_TRUE(editor->Current()->definition);
      editor->SetNameText(kvstring(c.name));
      for (const char* text : c.typed)
        ASSERT_TRUE(editor->ApplyCellText(0, kvstring(text))) << text << ": " << editor->GetLastMessage().str();
      if (!confirm) {
        editor->Cancel();
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(manager_->GetProject()->GetCount(), count);
        continue;
      }
      ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
      EXPECT_EQ(mvkDesktop::Get(), nullptr);
      const std::string text = Text();
      EXPECT_NE(text.find(c.written), std::string::npos) << text;
      // The name is the text before the arguments.
      const std::string name = std::string(c.name).substr(0, std::string(c.name).find('('));
      mvkPassport* made = manager_->GetProject()->GetRoot()->FindChild(kvstring(name.c_str()));
      ASSERT_NE(made, nullptr) << name;
      EXPECT_EQ(made->GetName(), kvstring(name.c_str()));
    }
  }
  // What was made reads back.
  const std::string made = Text();
  const auto file = dir_ / "made.vlr";
  velto::test::WriteFile(file, made);
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring(file.string()), true, false));
  EXPECT_EQ(Text(), made);
}

}  // namespace

namespace {

// The bytes of the error routine's text for a definition read as another object (CP1251, the "o" after
// the colon a Latin one).
const std::string kDefinitionError =
    "\xc2\xe5\xf0\xf1\xf2\xe0\xea:o\xf8\xe8\xe1\xea\xe0 \xef\xf0\xe8 \xf0\xe0\xe7\xe1\xee\xf0\xe5 \xf4\xf3\xed\xea\xf6\xe8\xe8";

// An existing function written as a formula of its arguments is opened with its head in the name field
// and its formula in the cell. A formula is tried when typed and reaches the function only at
// confirmation, which keeps the function itself (its users still use it); until then, and after a
// cancel, the project is as it was.
TEST_F(ObjectEditorTest, AnExistingFunctionTakesAChangedFormulaOnlyWhenConfirmed) {
  Read("scalar len=2 [m];\nfunction f(x [m])=2*#x*len;\nscalar later=3 [m];\n");
  mvkPassport* f = manager_->GetProject()->GetRoot()->FindChild(kvstring("f"));
  ASSERT_NE(f, nullptr);
  const std::string before = Text();
  std::vector<std::string> errors;
  velto::SetErrorBoxHandler([&errors](const velto::ErrorBoxRequest& r) { errors.push_back(r.text.str()); });
  auto open = [&] {
    velto::editor::EditInDesktop(f);
    mvkDesktop* editor = mvkDesktop::Get();
    EXPECT_NE(editor, nullptr);
    if (!editor) return editor;
    EXPECT_TRUE(editor->Current()->definition);
    // The name field holds the head: the name and, as the tail, the arguments.
    EXPECT_EQ(editor->Current()->nameText, kvstring("f"));
    EXPECT_EQ(editor->Current()->tailText, kvstring("(x [m])"));
    EXPECT_EQ(editor->Current()->GetNameFieldText(), kvstring("f(x [m])"));
    EXPECT_EQ(editor->GetCellCount(), 1);
    EXPECT_EQ(editor->GetCellText(0), kvstring("2*#x*len"));
    return editor;
  };

  // The same formula typed again changes nothing.
  mvkDesktop* editor = open();
  ASSERT_NE(editor, nullptr);
  mvkPassport* names = f->GetParameterRaw(0);
  EXPECT_TRUE(editor->ApplyCellText(0, kvstring("2*#x*len")));
  EXPECT_FALSE(editor->Current()->changed);
  EXPECT_EQ(f->GetParameterRaw(0), names);
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_EQ(Text(), before);

  // Texts refused at the cell; each leaves the project as it was and the level open.
  editor = open();
  ASSERT_NE(editor, nullptr);
  const struct {
    const char* head;
    const char* text;
    const char* code;  // the message; null: the error routine's text
  } refused[] = {{"f(x [m])", "later*#x", "E5408"},
                 {"f(x [m])", "1 +* 2", "E5129"},
                 {"f(x [m])", "#x*nosuch", "E5118"},
                 // Without brackets of arguments the reader makes a value, another object than the function.
                 {"f", "5 [N]", nullptr}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.head) + "=" + c.text);
    errors.clear();
    editor->SetNameText(kvstring(c.head));
    EXPECT_FALSE(editor->ApplyCellText(0, kvstring(c.text)));
    if (c.code) {
      EXPECT_TRUE(Says(c.code)) << editor->GetLastMessage().str();
      EXPECT_TRUE(errors.empty()) << editor->GetLastMessage().str();
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{kDefinitionError});
    }
    EXPECT_EQ(mvkDesktop::Get(), editor);
    EXPECT_EQ(editor->GetCellText(0), kvstring("2*#x*len"));
    EXPECT_EQ(Text(), before);
  }
  editor->SetNameText(kvstring("f(x [m])"));

  // A formula typed, then cancelled: the bytes are those of before.
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("3*#x*len"))) << editor->GetLastMessage().str();
  EXPECT_EQ(editor->GetCellText(0), kvstring("3*#x*len"));
  EXPECT_EQ(Text(), before);
  editor->Cancel();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(Text(), before);

  // Confirmed, with the argument renamed in the head: the function itself takes it.
  editor = open();
  ASSERT_NE(editor, nullptr);
  editor->SetNameText(kvstring("f(y [m])"));
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("3*#y*len"))) << editor->GetLastMessage().str();
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(manager_->GetProject()->GetRoot()->FindChild(kvstring("f")), f);
  double value = 0;
  ASSERT_TRUE(static_cast<function*>(f)->Value(&value, 0.5));
  EXPECT_DOUBLE_EQ(value, 3 * 0.5 * 2);
  std::string after = before;
  const std::string old = "function f(x [m])=2*#x*len;";
  after.replace(after.find(old), old.size(), "function f(y [m])=3*#y*len;");
  EXPECT_EQ(Text(), after);
  // What was written reads back the same.
  const auto file = dir_ / "changed.vlr";
  velto::test::WriteFile(file, after);
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring(file.string()), true, false));
  EXPECT_EQ(Text(), after);
}

// A new function defined by a text the reader makes into another kind of object is refused through the
// error routine with its text, and nothing of what the read made stays.
TEST_F(ObjectEditorTest, ANewFunctionReadAsAnotherKindIsRefusedByTheErrorRoutine) {
  Read("scalar len=2 [m];\n");
  const std::string before = Text();
  std::vector<std::string> errors;
  velto::SetErrorBoxHandler([&errors](const velto::ErrorBoxRequest& r) { errors.push_back(r.text.str()); });
  velto::editor::StartNewObject(TypeOfKeyword("function"), 2);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  editor->SetNameText(kvstring("g"));
  // Without brackets of arguments the reader makes a value, not a function.
  EXPECT_FALSE(editor->ApplyCellText(0, kvstring("5 [N]")));
  EXPECT_EQ(errors, std::vector<std::string>{kDefinitionError});
  EXPECT_EQ(mvkDesktop::Get(), editor);
  editor->Cancel();
  EXPECT_EQ(Text(), before);
}

// A parameter of an assembly read from a file of its own is opened as a level without cells: the value
// field names the object of the project it stands for, and confirming binds it to the object named.
TEST_F(ObjectEditorTest, AnAssemblysParameterIsBoundToTheObjectNamedInTheValueField) {
  velto::test::WriteFile(dir_ / "sub.vlr", "scalar k=1;\nstring s=\"x\";\nscalar w=k*3;\nset parameters = (k, s);\n");
  const auto file = dir_ / "model.vlr";
  velto::test::WriteFile(file, "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\nscalar kk=2;\n"
                               "scalar kk2=5;\nstring t=\"y\";\nassembly a=assembly( \"sub.vlr\", n, #k = kk, #s = t );\n"
                               "scalar late=kk+1;\n");
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring(file.string()), true, false));
  assembly* root = manager_->GetProject()->GetRoot();
  mvkPassport* k = root->FindChild(kvstring("a.k"));
  mvkPassport* s = root->FindChild(kvstring("a.s"));
  mvkPassport* kk = root->FindChild(kvstring("kk"));
  mvkPassport* kk2 = root->FindChild(kvstring("kk2"));
  ASSERT_TRUE(k && s && kk && kk2);
  ASSERT_EQ(k->GetSemantic(false), kk);
  const std::string before = Text();

  auto open = [&](mvkPassport* obj) {
    velto::editor::EditInDesktop(obj);
    mvkDesktop* editor = mvkDesktop::Get();
    EXPECT_TRUE(editor && editor->Current()->isReference);
    EXPECT_TRUE(editor && editor->GetCellCount() == 0);
    return editor;
  };
  mvkDesktop* editor = open(k);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetCellText(0), kvstring("kk"));
  const struct {
    const char* text;
    const char* code;
  } refused[] = {{"kk2;", "E5406"}, {"late", "E5408"}, {"nosuch", "E5407"}, {"n", "E5412"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(editor->ApplyCellText(0, kvstring(c.text)));
    EXPECT_TRUE(Says(c.code)) << editor->GetLastMessage().str();
    // A text with ";" is named in its message.
    if (std::string(c.text).find(';') != std::string::npos) {
      EXPECT_TRUE(Says(c.text)) << editor->GetLastMessage().str();
    }
    EXPECT_EQ(editor->GetCellText(0), kvstring("kk"));
    EXPECT_EQ(Text(), before);
  }

  // Chosen, then cancelled: the parameter stands for what it stood for.
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("kk2"))) << editor->GetLastMessage().str();
  EXPECT_EQ(editor->GetCellText(0), kvstring("kk2"));
  editor->Cancel();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(k->GetSemantic(false), kk);
  EXPECT_EQ(Text(), before);

  // Chosen and confirmed: bound to the object named.
  editor = open(k);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ApplyCellText(0, kvstring("kk2")));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(k->GetSemantic(false), kk2);
  const std::string bound = Text();
  EXPECT_NE(bound.find("#k = kk2"), std::string::npos) << bound;

  // A quoted text for a string parameter makes a string of its own, which is no object to stand for.
  editor = open(s);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetCellText(0), kvstring("t"));
  EXPECT_FALSE(editor->ApplyCellText(0, kvstring("\"z\"")));
  EXPECT_TRUE(Says("E5408")) << editor->GetLastMessage().str();
  editor->Cancel();
  EXPECT_EQ(Text(), bound);
}

}  // namespace

namespace {

// Where an object made in the editor stands, over several orders of the project's objects: directly
// before the object whose cell it fills (an element directly before its list, which stands before its
// user), and the objects that were there keep their order.
TEST_F(ObjectEditorTest, AMadeObjectStandsDirectlyBeforeItsUserWhateverTheOrderOfTheProject) {
  const std::string inputs = "point a=point( 0 [m], 0 [m], 0 [m] );\nvector ex=vector( 1, 0, 0 );\n";
  const struct {
    const char* text;
    const char* edited;  // a sensor gets a new point at its cell 1, a group a new sensor in its list
  } cases[] = {{"sensor x=displacement( a, a, ex );\nscalar tail=1;\n", "x"},
               {"scalar head=1;\nsensor x=displacement( a, a, ex );\n", "x"},
               {"sensor x=displacement( a, a, ex );\ngroup g=group( list( x ) );\nscalar tail=1;\n", "g"},
               {"sensor x=displacement( a, a, ex );\nscalar mid=1;\ngroup g=group( list( x ) );\n", "g"}};
  const int point = TypeOfKeyword("point");
  const int sensor = TypeOfKeyword("sensor");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(manager_->Close(false));
    ASSERT_TRUE(manager_->New());
    Read(inputs + c.text);
    project* prj = manager_->GetProject();
    const auto order = [&] {
      std::vector<mvkPassport*> all;
      prj->Rewind(1);
      for (mvkPassport* x; (x = prj->Next()) != nullptr;) all.push_back(x);
      return all;
    };
    const auto place = [&](mvkPassport* object) {
      const std::vector<mvkPassport*> all = order();
      return static_cast<int>(std::find(all.begin(), all.end(), object) - all.begin());
    };
    const std::vector<mvkPassport*> before = order();
    mvkPassport* user = manager_->GetRoot()->FindChild(kvstring(c.edited));
    velto::editor::EditInDesktop(user);
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    const bool group = std::string(c.edited) == "g";
    if (group) {
      editor->SelectCell(0);
      ASSERT_TRUE(editor->ViewObject());
      user = editor->Current()->object;  // the list
      editor->SelectCell(editor->GetCellCount() - 1);
      velto::editor::StartNewObject(sensor, WayOf(sensor, "displacement"));
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring(i == 2 ? "ex" : "a")));
      editor->SetNameText(kvstring("x2"));
    } else {
      editor->SelectCell(1);
      velto::editor::StartNewObject(point, WayOf(point, "point"));
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring("2")));
    }
    mvkPassport* made = editor->Current()->object;
    while (mvkDesktop::Get()) ASSERT_TRUE(mvkDesktop::Get()->Confirm()) << mvkDesktop::Get()->GetLastMessage().str();
    ASSERT_TRUE(mvkPassport::IsLiveObject(user));
    EXPECT_EQ(place(made), place(user) - 1);
    if (group) {
      EXPECT_LT(place(user), place(manager_->GetRoot()->FindChild(kvstring("g"))));
      EXPECT_EQ(user->GetParameterRaw(user->GetParameterCount() - 1), made);
    }
    // The objects of before, in their order.
    std::vector<mvkPassport*> kept;
    for (mvkPassport* x : order())
      if (std::find(before.begin(), before.end(), x) != before.end()) kept.push_back(x);
    EXPECT_EQ(kept, before);
  }
}

}  // namespace
