// The editor of a logical condition object as a user meets it: opened by the object's edit (the frame's
// edit-object message) with the condition in force; a typed condition compiled on OK decides the object's
// truth (checked against the model time), one that does not compile keeps the dialog open with its
// message, and Cancel leaves the condition in force and the saved project byte-identical.
#include "Interface/ConditionObjectDialog.h"
#include "desk/Broadcasts.h"
#include "elements/sensors/BoolObject.h"
#include "model/FlagString.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

using velto::iface::dlgConditionObject;

class ConditionObjectEditor : public velto::test::StudyWindowsFixture {
 protected:
  // A condition object "time > 1 [s]" of the root assembly, as the object editor leaves a new one.
  mvkBoolObj* MakeCondition() {
    project* p = GetCurrentManager()->GetProject();
    auto* text = dynamic_cast<mvkString*>(project::MakeObject(122, 2));
    auto* condition = dynamic_cast<mvkBoolObj*>(project::MakeObject(18, 3));
    EXPECT_TRUE(text && condition);
    if (!text || !condition) return nullptr;
    text->SetString("time > 1 [s]");
    for (mvkPassport* obj : {static_cast<mvkPassport*>(text), static_cast<mvkPassport*>(condition)}) {
      GetCurrentManager()->GetRoot()->SetChild(obj, false);
      mvkPassport::MarkAnonymous(obj, false);
      p->Insert(obj);
    }
    condition->SetParameter(0, text, false);
    EXPECT_TRUE(condition->Build());
    return condition;
  }
  void Edit(mvkBoolObj* condition, const std::function<void(dlgConditionObject&)>& act) {
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* d = dynamic_cast<dlgConditionObject*>(&dialog)) {
        acted = true;
        act(*d);
      }
    };
    SendMessage(kvShell->GetFrame(), velto::broadcast::kEditObject, 0, reinterpret_cast<LPARAM>(condition));
    velto::test::PumpMessages();
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
  }
  static bool Holds(mvkBoolObj* condition) {
    bool holds = false;
    EXPECT_TRUE(condition->GetValue(&holds));
    return holds;
  }
};

// At the model time 0: typed conditions decide the truth on OK; Cancel keeps the one in force.
TEST_F(ConditionObjectEditor, TypedConditionsDecideTheTruth) {
  struct Case {
    const char* typed;
    bool ok;
    bool holds;  // at time 0
    std::string shownNext;
  };
  const std::vector<Case> cases = {
      {"time < 1 [s]", true, true, "time < 1 [s]"},
      {"time > 1[s] | time < 2 [s]", false, true, "time < 1 [s]"},
      {"(time > 1[s] & time < 3[s]) | (time > 10 [s] & time < 15[s])", true, false,
       "(time > 1[s] & time < 3[s]) | (time > 10 [s] & time < 15[s])"},
      {"time > 0.5 [s] & time < 2 [s]", true, false, "time > 0.5 [s] & time < 2 [s]"},
      {"time > -1 [s]", true, true, "time > -1 [s]"},
  };
  Open("scalar k=4 [m];\n", "conditions.vlr");
  mvkBoolObj* condition = MakeCondition();
  ASSERT_NE(condition, nullptr);
  EXPECT_FALSE(Holds(condition));
  std::string shown = "time > 1 [s]";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string opened;
    Edit(condition, [&](dlgConditionObject& d) {
      EXPECT_FALSE(d.IsReadOnly());
      opened = d.TextEdit()->toPlainText().toStdString();
      d.TextEdit()->setPlainText(QString::fromUtf8(c.typed));
      velto::test::ClickButton(c.ok ? d.OkButton() : d.CancelButton());
      EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(opened, shown);
    EXPECT_EQ(Holds(condition), c.holds);
    shown = c.shownNext;
  }
}

// A condition that does not compile keeps the dialog open with its message; Cancel then leaves the
// condition in force and the project as saved before.
TEST_F(ConditionObjectEditor, FaultyConditionKeepsTheDialogOpen) {
  Open("scalar k=4 [m];\n", "conditions.vlr");
  mvkBoolObj* condition = MakeCondition();
  ASSERT_NE(condition, nullptr);
  const std::string before = SaveAs("before.vlr");
  bool stayedOpen = false;
  Edit(condition, [&](dlgConditionObject& d) {
    d.TextEdit()->setPlainText("time > nosuch");
    velto::test::ClickButton(d.OkButton());
    stayedOpen = d.isVisible();
    velto::test::ClickButton(d.CancelButton());
  });
  EXPECT_TRUE(stayedOpen);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_FALSE(Holds(condition)) << "time > 1 [s] is in force again";
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

}  // namespace
