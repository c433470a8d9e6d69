// The body worker as a user meets it: opened from its menu item, objects picked anywhere attached to
// the body selected in its tree, the selected list items freed. Each edit leaves the saved project exactly
// as the same attachment written in the text form does; a refused or declined edit and a plain close leave
// it byte-identical.
#include "Interface/BodyWorkerDialog.h"
#include "Interface/ModelWindows.h"
#include "desk/Broadcasts.h"
#include "editor/ObjectEditor.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

using velto::iface::dlgBodyWorker;

const std::string kBodies =
    "body b1=body(  );\n"
    "body b2=body(  );\n"
    "point p=point( 1 [m], 0 [m], 0 [m] );\n"
    "point q=point( 0 [m], 1 [m], 0 [m] );\n"
    "solid s=sphere( q, 0.1 [m], mass = 2 [kg] );\n";

class BodyWorkerWindow : public velto::test::StudyWindowsFixture {
 protected:
  // The project of the text, saved at once by the frame (the reference the edits are compared with).
  std::string Saved(const std::string& text, const char* name) {
    Open(text, name);
    const std::string saved = SaveAs((std::string("saved-") + name).c_str());
    CloseAll();
    return saved;
  }
  // The worker opened with a click on its item of the frame's menus.
  dlgBodyWorker* OpenWorker() {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1413), velto::test::MenuChoice::kChosen) << "the worker's menu item";
    return dlgBodyWorker::Current();
  }
  void SetBoxAnswer(int answer) {
    boxes_.reset();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(answer);
  }
  static void Pick(mvkPassport* object) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
    velto::test::PumpMessages();
  }
  static std::vector<std::string> Names(const dlgBodyWorker& d) {
    std::vector<std::string> out;
    for (mvkPassport* o : d.Listed()) out.push_back(FullNameOf(o).ToUtf8());
    return out;
  }
};

// Picking objects with a body selected: the saved project equals the one whose text attaches them, the
// list shows them, a move from another body is asked first and a No leaves everything as it was.
TEST_F(BodyWorkerWindow, AttachingSavesWhatTheTextFormSays) {
  struct Case {
    const char* what;
    std::string start;            // appended to kBodies
    const char* body;             // selected in the tree
    std::vector<const char*> picked;
    int answer;                   // to the question of a move
    std::string expected;         // appended to kBodies; "same": the start unchanged
    std::vector<std::string> listed;
    int questions;
  };
  const std::vector<Case> cases = {
      {"a free point", "", "b1", {"p"}, IDYES, "body b1 < ( p );\n", {"p"}, 0},
      {"a point and a solid", "", "b2", {"p", "s"}, IDYES, "body b2 < ( p, s );\n", {"p", "s"}, 0},
      {"moved from another body, Yes", "body b2 < ( p );\n", "b1", {"p"}, IDYES, "body b1 < ( p );\n", {"p"}, 1},
      {"moved from another body, No", "body b2 < ( p );\n", "b1", {"p"}, IDNO, "same", {}, 1},
      {"already attached", "body b1 < ( p );\n", "b1", {"p"}, IDYES, "same", {"p"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Saved(kBodies + (c.expected == "same" ? c.start : c.expected), "expected.vlr");
    if (c.expected != "same") {
      EXPECT_NE(expected, Saved(kBodies + c.start, "start.vlr")) << "the edit shows in the saved text";
    }
    Open(kBodies + c.start, "edited.vlr");
    dlgBodyWorker* d = OpenWorker();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(IsBodyWorkerOpen());
    ASSERT_TRUE(d->SelectBody(Object(c.body)));
    SetBoxAnswer(c.answer);
    for (const char* name : c.picked) Pick(Object(name));
    EXPECT_EQ(static_cast<int>(boxes_->boxes.size()), c.questions);
    SetBoxAnswer(IDYES);
    EXPECT_EQ(Names(*d), c.listed);
    velto::test::ClickButton(d->CloseButton());
    velto::test::PumpMessages();
    EXPECT_FALSE(IsBodyWorkerOpen());
    EXPECT_EQ(SaveAs("edited-saved.vlr"), expected);
    CloseAll();
  }
}

// While the body worker is open the object editor opens for no object, neither to edit one nor to make a
// new one; once it is closed, it does.
TEST_F(BodyWorkerWindow, TheObjectEditorStaysClosedWhileItIsOpen) {
  const auto levels = [] {
    mvkDesktop* editor = mvkDesktop::Get();
    return editor ? editor->GetLevelCount() : 0;
  };
  Open(kBodies, "blocked.vlr");
  dlgBodyWorker* d = OpenWorker();
  ASSERT_NE(d, nullptr);
  velto::editor::EditInDesktop(Object("p"));
  velto::editor::StartNewObject(Object("q")->GetType(false), Object("q")->GetSubtype());
  EXPECT_EQ(levels(), 0);
  velto::test::ClickButton(d->CloseButton());
  velto::test::PumpMessages();
  ASSERT_FALSE(IsBodyWorkerOpen());
  velto::editor::EditInDesktop(Object("p"));
  EXPECT_EQ(levels(), 1);
  while (mvkDesktop* editor = mvkDesktop::Get()) {
    if (editor->GetLevelCount() == 0) {
      mvkDesktop::CloseIfEmpty();
      break;
    }
    editor->Cancel();
  }
  CloseAll();
}

// The dialog opens on the bodies of the project with the given body selected and its attached objects
// listed; freeing the selected objects gives them back to the assembly as the text without the attachment
// has them; a plain close changes nothing.
TEST_F(BodyWorkerWindow, FreeingAndClosing) {
  const std::string attached = kBodies + "body b1 < ( p, s );\n";
  const std::string unchanged = Saved(attached, "attached.vlr");
  const std::string freed = Saved(kBodies + "body b1 < ( s );\n", "freed.vlr");

  Open(attached, "edited.vlr");
  OpenBodyWorker(Object("b1"));
  dlgBodyWorker* d = dlgBodyWorker::Current();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->SelectedBody(), Object("b1"));
  ASSERT_EQ(d->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(d->Tree()->topLevelItem(0)->text(0).toStdString(), "edited.vlr") << "the root assembly shown by its file";
  EXPECT_EQ(d->Tree()->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(Names(*d), (std::vector<std::string>{"p", "s"}));
  // A second opening does nothing.
  OpenBodyWorker(Object("b2"));
  EXPECT_EQ(dlgBodyWorker::Current(), d);
  EXPECT_EQ(d->SelectedBody(), Object("b1"));
  velto::test::ClickButton(d->CloseButton());
  velto::test::PumpMessages();
  EXPECT_EQ(SaveAs("closed.vlr"), unchanged);

  d = OpenWorker();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SelectBody(Object("b1")));
  d->List()->item(0)->setSelected(true);
  velto::test::ClickButton(d->FreeButton());
  velto::test::PumpMessages();
  EXPECT_EQ(Names(*d), (std::vector<std::string>{"s"}));
  velto::test::ClickButton(d->CloseButton());
  velto::test::PumpMessages();
  EXPECT_EQ(SaveAs("freed-edited.vlr"), freed);
}

// Refusals: an object the catalogue does not take into a body, and an object already inside the selected
// body through another one; the project stays byte-identical. Closing the project closes the dialog.
TEST_F(BodyWorkerWindow, RefusalsChangeNothing) {
  const std::string text = kBodies + "scalar k=3;\n";
  const std::string unchanged = Saved(text, "start.vlr");
  Open(text, "edited.vlr");
  dlgBodyWorker* d = OpenWorker();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SelectBody(Object("b1")));
  Pick(Object("k"));
  Pick(nullptr);
  EXPECT_TRUE(d->Listed().empty());
  EXPECT_EQ(SaveAs("refused.vlr"), unchanged);
  CloseAll();
  velto::test::PumpMessages();
  EXPECT_FALSE(IsBodyWorkerOpen());
  EXPECT_EQ(dlgBodyWorker::Current(), nullptr);
}

}  // namespace
