// The dialogs of scalars and user functions as a user meets them: opened by the object's edit (the frame's
// edit-object message), the fields filled from the object, a typed definition or name applied with OK
// saving the project exactly as the same definition in the text form, Cancel leaving it byte-identical;
// a definition that does not read keeps the dialog open with the caret on the fault. And the split of a
// function's text into the function dialog's fields.
#include "Interface/ExpressionDialogs.h"
#include "Interface/VeltoTree.h"
#include "desk/Broadcasts.h"
#include "kit/ObjectTrees.h"
#include "platform/WinControls.h"
#include "platform/WinTreeView.h"
#include "platform/internal/QtBridge.h"
#include "model/Variables.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ShownWidgetWatch.h"
#include "tests/support/TreeItemClicks.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

using velto::iface::dlgExpression;
using velto::iface::FunctionFields;

const char* kStart =
    "scalar k=4 [m];\n"
    "scalar s=k*2;\n"
    "function area(x [m], y [m])=#x*#y;\n";

class ExpressionDialogs : public velto::test::StudyWindowsFixture {
 protected:
  std::string Saved(const std::string& text, const char* name) {
    Open(text, name);
    const std::string saved = SaveAs((std::string("saved-") + name).c_str());
    CloseAll();
    return saved;
  }
  void Edit(const char* name, const std::function<void(dlgExpression&)>& act) {
    mvkPassport* object = Object(name);
    ASSERT_NE(object, nullptr);
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* d = dynamic_cast<dlgExpression*>(&dialog)) {
        acted = true;
        act(*d);
      }
    };
    SendMessage(kvShell->GetFrame(), velto::broadcast::kEditObject, 0, reinterpret_cast<LPARAM>(object));
    velto::test::PumpMessages();
    onDialog_ = nullptr;
    EXPECT_TRUE(acted) << name;
  }
  double Value(const char* name) {
    double v = 0.0;
    mvkBaseVariable* var = AsVariable(Object(name));
    EXPECT_TRUE(var && var->CalcValueDirect(&v)) << name;
    return v;
  }
  static std::string Text(const QPlainTextEdit* e) { return e->toPlainText().toStdString(); }
};

// What each dialog shows on opening, and edits confirmed with OK saving what the text form saves (and the
// values following); the same edits cancelled save the project unchanged.
TEST_F(ExpressionDialogs, EditsSaveAsTheirTextForm) {
  struct Case {
    const char* what;
    const char* object;
    std::function<void(dlgExpression&)> edit;
    std::string to;
    const char* checked;  // a scalar whose value the edit sets
    double value;         // its value in SI
  };
  const std::string start = kStart;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = start;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::vector<Case> cases = {
      {"a formula typed", "s", [](dlgExpression& d) { d.DefinitionEdit()->setPlainText("k*3"); },
       replaced("s=k*2", "s=k*3"), "s", 12.0},
      {"a picked object's name at the caret", "s",
       [this](dlgExpression& d) {
         d.DefinitionEdit()->setPlainText("3*");
         d.DefinitionEdit()->moveCursor(QTextCursor::End);
         kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(Object("k")));
       },
       replaced("s=k*2", "s=3*k"), "s", 12.0},
      {"a number typed", "k", [](dlgExpression& d) { d.DefinitionEdit()->setPlainText("500 [mm]"); },
       replaced("k=4 [m]", "k=500 [mm]"), "s", 1.0},
      {"renamed", "s", [](dlgExpression& d) { d.NameEdit()->setText("twice"); }, replaced("scalar s=", "scalar twice="),
       "twice", 8.0},
      {"the definition shown at opening", "s", [](dlgExpression&) {}, start, "s", 8.0},
      {"a function's body", "area",
       [](dlgExpression& d) {
         d.DefinitionEdit()->setPlainText("#x*#y/2");
         d.ArgumentEdit(1)->setText("y [m]");
       },
       // (the dialog joins the arguments with bare commas)
       replaced("area(x [m], y [m])=#x*#y;", "area(x [m],y [m])=#x*#y/2;"), "k", 4.0},
  };
  const std::string unchanged = Saved(start, "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Saved(c.to, "expected.vlr");
    EXPECT_EQ(expected == unchanged, c.to == start) << "the edit shows in the saved text";
    for (const bool ok : {true, false}) {
      Open(start, "expressions.vlr");
      std::string name, definition;
      std::vector<std::string> arguments;
      bool function = false;
      Edit(c.object, [&](dlgExpression& d) {
        EXPECT_FALSE(d.IsReadOnly());
        function = d.IsFunction();
        name = d.NameEdit()->text().toStdString();
        definition = Text(d.DefinitionEdit());
        for (int i = 0; function && i < 5; ++i) arguments.push_back(d.ArgumentEdit(i)->text().toStdString());
        c.edit(d);
        velto::test::ClickButton(ok ? d.OkButton() : d.CancelButton());
        EXPECT_FALSE(d.isVisible());
      });
      EXPECT_EQ(name, c.object);
      if (std::string(c.object) == "area") {
        EXPECT_TRUE(function);
        EXPECT_EQ(definition, "#x*#y");
        EXPECT_EQ(arguments, (std::vector<std::string>{"x [m]", "y [m]", "", "", ""}));
      } else {
        EXPECT_FALSE(function);
        EXPECT_EQ(definition, std::string(c.object) == "k" ? "4 [m]" : "k*2");
      }
      EXPECT_EQ(SaveAs("edited.vlr"), ok ? expected : unchanged);
      if (ok) {
        EXPECT_NEAR(Value(c.checked), c.value, 1e-12);
      }
      CloseAll();
    }
  }
}

// A definition that does not read keeps the dialog open (the caret on the fault for a formula, the message
// in the output window); an empty one too; Cancel afterwards leaves the project byte-identical.
TEST_F(ExpressionDialogs, RefusedDefinitionsKeepTheDialogOpen) {
  struct Case {
    const char* what;
    const char* object;
    const char* typed;
    int caret;  // -1: not checked
  };
  const std::vector<Case> cases = {
      {"an unknown name", "s", "k*2+nosuch", 5},
      {"a syntax fault on the second line", "s", "k*2\n+*", 5},
      {"empty", "s", "  ", -1},
      {"a function's empty body", "area", "", -1},
  };
  const std::string unchanged = Saved(kStart, "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(kStart, "expressions.vlr");
    bool stayedOpen = false;
    int caret = -1;
    Edit(c.object, [&](dlgExpression& d) {
      d.DefinitionEdit()->setPlainText(QString::fromUtf8(c.typed));
      velto::test::ClickButton(d.OkButton());
      stayedOpen = d.isVisible();
      caret = d.DefinitionEdit()->textCursor().position();
      velto::test::ClickButton(d.CancelButton());
    });
    EXPECT_TRUE(stayedOpen);
    if (c.caret >= 0) {
      EXPECT_GE(caret, c.caret) << "the caret is moved to the fault";
    }
    EXPECT_EQ(SaveAs("edited.vlr"), unchanged);
    CloseAll();
  }
}

// A function's text split into the dialog's fields and joined again.
TEST(FunctionDialogFields, SplitAndJoin) {
  struct Case {
    const char* text;
    const char* name;
    std::vector<std::string> arguments;
    const char* body;
    const char* joined;
  };
  const std::vector<Case> cases = {
      {"f(x,y)=x*y", "f", {"x", "y", "", "", ""}, "x*y", "f(x,y)=x*y"},
      {"g \"a remark\" (a [m], b)= a+b", "g", {"a [m]", "b", "", "", ""}, "a+b", "g(a [m],b)=a+b"},
      {"h(a,b,c,d,e,f,g)=a", "h", {"a", "b", "c", "d", "e"}, "a", "h(a,b,c,d,e)=a"},
      {"k()=1", "k", {"", "", "", "", ""}, "1", "k()=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FunctionFields f = velto::iface::SplitFunctionText(kvstring(c.text));
    EXPECT_EQ(f.name.str(), c.name);
    std::vector<std::string> arguments;
    for (const kvstring& a : f.arguments) arguments.push_back(a.str());
    EXPECT_EQ(arguments, c.arguments);
    EXPECT_EQ(f.body.str(), c.body);
    EXPECT_EQ(velto::iface::JoinFunctionText(f).str(), c.joined);
  }
}

// A user's click on the object's item in a picking dialog's tree (the branches on the way opened).
void ExdClickObjectItem(HWND tree, mvkPassport* object) {
  HTREEITEM item = TreeView::FindObjectItem(tree, object, true);
  ASSERT_NE(item, nullptr);
  velto::test::ClickTreeItem(tree, item);
}

// The choice buttons put their choice at the caret and the definition then reads as typed: a unit from the
// units menu in square brackets; a user function from the selection dialog, which offers those defined
// before the object and not a later one. "res" is enabled only once more than one definition was given.
TEST_F(ExpressionDialogs, ChoiceButtonsPutTheirChoiceAtTheCaret) {
  Open(std::string("function half(x [m])=#x/2;\n") + kStart, "choices.vlr");
  std::vector<std::string> offered;
  auto edit = [&](const std::function<void(dlgExpression&)>& act) {
    onDialog_ = [&](QDialog& dialog) {
      if (auto* d = dynamic_cast<dlgExpression*>(&dialog)) act(*d);
    };
    SendMessage(kvShell->GetFrame(), velto::broadcast::kEditObject, 0, reinterpret_cast<LPARAM>(Object("s")));
    velto::test::PumpMessages();
    onDialog_ = nullptr;
  };

  edit([&](dlgExpression& d) {
    EXPECT_FALSE(d.RestoreButton()->isEnabled()) << "the definition never held another object";
    d.DefinitionEdit()->setPlainText("k*2+1");
    d.DefinitionEdit()->moveCursor(QTextCursor::End);
    // The units menu the click brings up, watched for until it is up.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      watch.stop();
      auto* length = menu->findChild<QMenu*>("length");
      ASSERT_NE(length, nullptr);
      // The length submenu opened with a click on its entry, then "mm" clicked in it.
      for (QAction* entry : menu->actions())
        if (entry->menu() == length) velto::test::ClickMenuItem(menu, entry);
      ASSERT_TRUE(QTest::qWaitFor([length] { return length->isVisible(); }, 10000)) << "the length submenu opens";
      for (QAction* a : length->actions())
        if (a->text() == "mm") return velto::test::ClickMenuItem(length, a);
      ADD_FAILURE() << "no mm in the length submenu";
    });
    watch.start(20);
    velto::test::ClickButton(d.UnitsButton());
    watch.stop();
    EXPECT_EQ(Text(d.DefinitionEdit()), "k*2+1[mm]");
    velto::test::ClickButton(d.OkButton());
  });
  EXPECT_NEAR(Value("s"), 8.001, 1e-12);

  // The user functions are offered in the tree of the selection dialog; the one clicked goes in as a call.
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) != "SELECT_OBJECT") return;
    HWND tree = GetDlgItem(dialog, 100);
    for (const char* f : {"half", "area"})
      if (TreeView::FindObjectItem(tree, Object(f), true)) offered.push_back(f);
    ExdClickObjectItem(tree, Object("half"));
  });
  edit([&](dlgExpression& d) {
    d.DefinitionEdit()->setPlainText("");
    velto::test::ClickButton(d.UserFunctionsButton());
    EXPECT_EQ(Text(d.DefinitionEdit()), "half( )");
    EXPECT_EQ(d.DefinitionEdit()->textCursor().position(), 5) << "right after the opening parenthesis";
    d.DefinitionEdit()->insertPlainText("k");
    velto::test::ClickButton(d.OkButton());
  });
  platform::SetModalDialogHook(nullptr);
  EXPECT_NEAR(Value("s"), 2.0, 1e-12);
  edit([&](dlgExpression& d) {
    EXPECT_TRUE(d.RestoreButton()->isEnabled()) << "two definitions were given in the dialog";
    velto::test::ClickButton(d.CancelButton());
  });
  EXPECT_NEAR(Value("s"), 2.0, 1e-12);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "half"), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), "area"), offered.end()) << "defined after the object";
  CloseAll();
}

}  // namespace
