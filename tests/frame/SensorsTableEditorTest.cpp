// The sensor-table command's editor as a user meets it, on the slider-crank example: the fields filled
// from the command, each edit confirmed with OK leaving the saved project exactly as the same edit written
// in the text form, Cancel (also after edits and after a refused OK) leaving it byte-identical, and the
// refusals with their messages.
#include "Interface/SensorsTableDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "experiments/SensorsTable.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <functional>

namespace {

using velto::iface::dlgSensorsTable;

const char* kCommandLine =
    "command result=sensorsTable( \"slidercrank_result.tbl\", swing, list( time, tipX, tipZ, sliderX ) );";

std::string LineReplaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text of a desk message as its box shows it (without the number ahead of the first colon).
std::string BoxText(int group, int number, const char* a1 = "") {
  kvstring text;
  InfoDesk::Compose(text, group, number, kvstring(a1));
  const std::string s = text.ToUtf8();
  const auto colon = s.find(": ");
  return colon == std::string::npos ? s : s.substr(colon + 2);
}

class SensorsTableEditor : public velto::test::StudyWindowsFixture {
 protected:
  void SetUp() override {
    StudyWindowsFixture::SetUp();
    base_ = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "slider-crank.vlr");
    // A second command before the table's and a sensor after it.
    base_ = LineReplaced(base_, kCommandLine,
                     std::string("command swing2=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.01 [s], 1e-9, 1e-9 );\n") +
                         kCommandLine + "\nsensor late=displacement( a, tip, ez );\ncommand after=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.01 [s], 1e-9, 1e-9 );");
  }
  std::string Saved(const std::string& text, const char* name) {
    Open(text, name);
    const std::string saved = SaveAs((std::string("saved-") + name).c_str());
    CloseAll();
    return saved;
  }
  // Edits the command "result" with `act` on its open editor; the editor's answer.
  bool Edit(const std::function<void(dlgSensorsTable&)>& act) {
    auto* command = dynamic_cast<ComSensorsTable*>(Object("result"));
    EXPECT_NE(command, nullptr);
    if (!command) return false;
    return EditWith<dlgSensorsTable>(command, act);
  }
  static void Pick(mvkPassport* object) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
  }
  static std::vector<std::string> Rows(const dlgSensorsTable& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.List()->count(); ++i) out.push_back(d.List()->item(i)->text().toStdString());
    return out;
  }
  static void SelectTree(dlgSensorsTable& d, const char* name) {
    for (int i = 0; i < d.Tree()->topLevelItemCount(); ++i) {
      if (d.Tree()->topLevelItem(i)->text(0).toStdString() == name) d.Tree()->topLevelItem(i)->setSelected(true);
    }
  }
  std::string base_;
};

// The fields at opening: the name, the file, the command to run, the listed objects, the sensors defined
// before the command in the tree (not the later one; the model's own values first, as a table may record
// its time), all points recorded.
TEST_F(SensorsTableEditor, OpensFilledFromTheCommand) {
  Open(base_, "crank.vlr");
  std::vector<std::string> tree;
  const bool accepted = Edit([&](dlgSensorsTable& d) {
    EXPECT_EQ(d.NameEdit()->text().toStdString(), "result");
    EXPECT_EQ(d.FileEdit()->text().toStdString(), "slidercrank_result.tbl");
    EXPECT_EQ(d.CommandEdit()->text().toStdString(), "swing");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"time", "tipX", "tipZ", "sliderX"}));
    EXPECT_TRUE(d.AllPoints()->isChecked());
    for (int i = 0; i < d.Tree()->topLevelItemCount(); ++i) tree.push_back(d.Tree()->topLevelItem(i)->text(0).toStdString());
    velto::test::ClickButton(d.CancelButton());
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(tree, (std::vector<std::string>{"time", "stateNumber", "IntegratorStep", "constraint_pos_error_max",
                                            "constraint_vel_error_max", "tipX", "tipZ", "sliderX"}));
}

// Each edit confirmed with OK saves what its text form saves; the same edits cancelled save the project
// unchanged.
TEST_F(SensorsTableEditor, EditsSaveAsTheirTextForm) {
  struct Case {
    const char* what;
    std::function<void(dlgSensorsTable&)> edit;
    std::string to;  // the command's line after the edit
  };
  const std::vector<Case> cases = {
      {"file name", [](dlgSensorsTable& d) { d.FileEdit()->setText("other.tbl"); },
       "command result=sensorsTable( \"other.tbl\", swing, list( time, tipX, tipZ, sliderX ) );"},
      {"last point only", [](dlgSensorsTable& d) { d.LastPoint()->setChecked(true); },
       "command result=sensorsTable( \"slidercrank_result.tbl\", swing, list( time, tipX, tipZ, sliderX ), traceResult = finalPosition: );"},
      {"rows removed", [](dlgSensorsTable& d) {
         d.List()->item(0)->setSelected(true);
         d.List()->item(2)->setSelected(true);
         velto::test::ClickButton(d.RemoveButton());
       },
       "command result=sensorsTable( \"slidercrank_result.tbl\", swing, list( tipX, sliderX ) );"},
      {"sensor added once", [](dlgSensorsTable& d) {
         d.List()->item(1)->setSelected(true);
         velto::test::ClickButton(d.RemoveButton());
         SelectTree(d, "tipX");
         velto::test::ClickButton(d.AddButton());
         velto::test::ClickButton(d.AddButton());
       },
       "command result=sensorsTable( \"slidercrank_result.tbl\", swing, list( time, tipZ, sliderX, tipX ) );"},
      {"command picked", [this](dlgSensorsTable&) { Pick(Object("swing2")); },
       "command result=sensorsTable( \"slidercrank_result.tbl\", swing2, list( time, tipX, tipZ, sliderX ) );"},
      {"renamed", [](dlgSensorsTable& d) { d.NameEdit()->setText("table"); },
       "command table=sensorsTable( \"slidercrank_result.tbl\", swing, list( time, tipX, tipZ, sliderX ) );"},
  };
  const std::string unchanged = Saved(base_, "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Saved(LineReplaced(base_, kCommandLine, c.to), "expected.vlr");
    EXPECT_NE(expected, unchanged);
    for (const bool ok : {true, false}) {
      Open(base_, "crank.vlr");
      const bool accepted = Edit([&](dlgSensorsTable& d) {
        c.edit(d);
        velto::test::ClickButton(ok ? d.OkButton() : d.CancelButton());
      });
      EXPECT_EQ(accepted, ok);
      EXPECT_EQ(SaveAs("edited.vlr"), ok ? expected : unchanged);
      CloseAll();
    }
  }
}

// Refusals keep the dialog open with their message, and a Cancel after them leaves the project as it was:
// no file name, no command, an emptied list, a picked command that comes after the edited one.
TEST_F(SensorsTableEditor, RefusalsKeepTheDialogOpen) {
  struct Case {
    const char* what;
    std::function<void(dlgSensorsTable&)> edit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no file name", [](dlgSensorsTable& d) { d.FileEdit()->setText(""); }, BoxText(5400, 4)},
      {"no command", [](dlgSensorsTable& d) { d.CommandEdit()->setText("nothing"); }, BoxText(5400, 3, "result")},
      {"later command typed", [](dlgSensorsTable& d) { d.CommandEdit()->setText("after"); }, BoxText(5400, 8)},
      {"empty list", [](dlgSensorsTable& d) {
         d.List()->selectAll();
         velto::test::ClickButton(d.RemoveButton());
       }, BoxText(3000, 5, "result")},
  };
  const std::string unchanged = Saved(base_, "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(base_, "crank.vlr");
    TakeBoxes();
    bool stayedOpen = false;
    const bool accepted = Edit([&](dlgSensorsTable& d) {
      d.FileEdit()->setText("changed.tbl");
      d.LastPoint()->setChecked(true);
      c.edit(d);
      velto::test::ClickButton(d.OkButton());
      stayedOpen = d.isVisible();
      velto::test::ClickButton(d.CancelButton());
    });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(stayedOpen);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
    EXPECT_EQ(SaveAs("edited.vlr"), unchanged);
    CloseAll();
  }
  // A picked command after the edited one is refused and leaves the field.
  Open(base_, "crank.vlr");
  TakeBoxes();
  std::string field;
  Edit([&](dlgSensorsTable& d) {
    Pick(Object("after"));
    field = d.CommandEdit()->text().toStdString();
    velto::test::ClickButton(d.CancelButton());
  });
  EXPECT_EQ(field, "swing");
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(BoxText(5400, 8)), std::string::npos) << boxes[0];
}

}  // namespace
