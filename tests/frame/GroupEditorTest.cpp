// The group editor as a user meets it: opened by the group's edit, its members and name shown, objects
// picked anywhere joining it, members removed, the name changed. OK saves the project exactly as the same
// group written in the text form; Close leaves it byte-identical; an object defined after an existing
// group does not join it, and an emptied group is refused and keeps the dialog open.
#include "Interface/GroupDialog.h"
#include "desk/Broadcasts.h"
#include "model/Groups.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

using velto::iface::dlgGroup;

const std::string kPoints =
    "point p1=point( 1 [m], 0 [m], 0 [m] );\n"
    "point p2=point( 0 [m], 1 [m], 0 [m] );\n"
    "point p3=point( 0 [m], 0 [m], 1 [m] );\n";
const std::string kLater = "point p4=point( 1 [m], 1 [m], 1 [m] );\n";

std::string GroupProject(const char* line) { return kPoints + line + "\n" + kLater; }

class GroupEditor : public velto::test::StudyWindowsFixture {
 protected:
  std::string Saved(const std::string& text, const char* name) {
    Open(text, name);
    const std::string saved = SaveAs((std::string("saved-") + name).c_str());
    CloseAll();
    return saved;
  }
  bool Edit(const std::function<void(dlgGroup&)>& act) {
    auto* g = dynamic_cast<group*>(Object("gr"));
    EXPECT_NE(g, nullptr);
    if (!g) return false;
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* d = dynamic_cast<dlgGroup*>(&dialog)) {
        acted = true;
        act(*d);
      }
    };
    const bool accepted = g->Edit();
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
    return accepted;
  }
  void Pick(const char* name) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(Object(name)));
  }
  static std::vector<std::string> Rows(const dlgGroup& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.List()->count(); ++i) out.push_back(d.List()->item(i)->text().toStdString());
    return out;
  }
};

// Edits confirmed with OK save what the text form of the edited group saves; the same edits closed with
// Close save the project unchanged.
TEST_F(GroupEditor, EditsSaveAsTheirTextForm) {
  const char* start = "group gr=group( list( p1, p2 ) );";
  struct Case {
    const char* what;
    std::function<void(dlgGroup&)> edit;
    const char* to;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"member picked", [this](dlgGroup&) { Pick("p3"); }, "group gr=group( list( p1, p2, p3 ) );",
       {"p1", "p2", "p3"}},
      {"member removed", [](dlgGroup& d) {
         d.List()->item(0)->setSelected(true);
         velto::test::ClickButton(d.RemoveButton());
       },
       "group gr=group( list( p2 ) );", {"p2"}},
      {"renamed", [](dlgGroup& d) { d.NameEdit()->setText("team"); }, "group team=group( list( p1, p2 ) );",
       {"p1", "p2"}},
      {"later object and a member again are not added", [this](dlgGroup&) {
         Pick("p4");
         Pick("p1");
       },
       start, {"p1", "p2"}},
      {"no edit", [](dlgGroup&) {}, start, {"p1", "p2"}},
  };
  const std::string unchanged = Saved(GroupProject(start), "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Saved(GroupProject(c.to), "expected.vlr");
    EXPECT_EQ(expected == unchanged, std::string(c.to) == start) << "the edit shows in the saved text";
    for (const bool ok : {true, false}) {
      Open(GroupProject(start), "groups.vlr");
      std::vector<std::string> rows;
      std::string name;
      const bool accepted = Edit([&](dlgGroup& d) {
        name = d.NameEdit()->text().toStdString();
        EXPECT_TRUE(d.IsEditable());
        c.edit(d);
        rows = Rows(d);
        velto::test::ClickButton(ok ? d.OkButton() : d.CloseButton());
      });
      EXPECT_EQ(name, "gr");
      EXPECT_EQ(rows, c.rows);
      EXPECT_TRUE(accepted) << "an existing group stays in the model";
      EXPECT_EQ(SaveAs("edited.vlr"), ok ? expected : unchanged);
      CloseAll();
    }
  }
}

// A group whose members are all removed is refused by its build (the message in the output window) and the
// dialog stays open.
TEST_F(GroupEditor, EmptiedGroupIsRefused) {
  Open(GroupProject("group gr=group( list( p1, p2 ) );"), "groups.vlr");
  bool stayedOpen = false;
  Edit([&](dlgGroup& d) {
    d.List()->selectAll();
    velto::test::ClickButton(d.RemoveButton());
    velto::test::ClickButton(d.OkButton());
    stayedOpen = d.isVisible();
    velto::test::ClickButton(d.CloseButton());
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_NE(OutputText().find("5535"), std::string::npos) << OutputText();
}

}  // namespace
