// The parameter dialog of an assembly read from a file, as a user meets it: its objects in the tree, a
// picked object bound to the selected parameter, the binding removed again. Each edit leaves the saved
// project exactly as the binding written in the text form does; a refused pick and a plain close leave it
// byte-identical.
#include "Interface/FormParameterDialog.h"
#include "Interface/ModelWindows.h"
#include "desk/Broadcasts.h"
#include "editor/ObjectEditor.h"
#include "shell/ObjectMenu.h"
#include "ui/ObjectCommands.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>

namespace {

using velto::iface::dlgFormParameter;

const char* kPartFile =
    "scalar k=1;\n"
    "scalar v=k*3;\n"
    "scalar k2=4;\n"
    "set parameter = k;\n"
    "set parameter = k2;\n";

const std::string kHead =
    "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
    "node n=nodePoint( p0 );\n"
    "scalar kk=2;\n";
const std::string kTail = "scalar late=7;\n";

std::string Model(const char* bindings) {
  return kHead + "assembly a=assembly( \"part.vlr\", n" + bindings + " );\n" + kTail;
}

class FormParameterWindow : public velto::test::StudyWindowsFixture {
 protected:
  void SetUp() override {
    StudyWindowsFixture::SetUp();
    velto::test::WriteFile(dir_.path() / "part.vlr", kPartFile);
  }
  std::string Saved(const std::string& text, const char* name) {
    Open(text, name);
    const std::string saved = SaveAs((std::string("saved-") + name).c_str());
    CloseAll();
    return saved;
  }
  dlgFormParameter* OpenDialog() {
    OpenFormParameter(Object("a"));
    velto::test::PumpMessages();
    return dlgFormParameter::Current();
  }
  static void Pick(mvkPassport* object) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
    velto::test::PumpMessages();
  }
};

// Picks on a selected parameter: a scalar defined earlier binds it (the item reads "k=kk", the removal is
// enabled, the saved project is the text's binding); a later scalar and an object of another kind are
// refused with their messages and nothing changes.
TEST_F(FormParameterWindow, PickedObjectsBindOrAreRefused) {
  struct Case {
    const char* what;
    const char* parameter;
    const char* picked;
    const char* expectedBindings;
    const char* itemText;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"earlier scalar", "a.k", "kk", ", #k = kk", "k=kk", ""},
      {"earlier scalar, second parameter", "a.k2", "kk", ", #k2 = kk", "k2=kk", ""},
      {"later scalar", "a.k", "late", "", "k", "E2808"},
      {"another kind", "a.k", "p0", "", "k", "E2807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Saved(Model(c.expectedBindings), "expected.vlr");
    Open(Model(""), "edited.vlr");
    dlgFormParameter* d = OpenDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(IsFormParameterOpen());
    mvkPassport* parameter = Object(c.parameter);
    ASSERT_NE(parameter, nullptr);
    ASSERT_TRUE(d->SelectObject(parameter));
    EXPECT_FALSE(d->RemoveButton()->isEnabled());
    Pick(Object(c.picked));
    EXPECT_EQ(d->ItemText(parameter).toStdString(), c.itemText);
    EXPECT_EQ(d->RemoveButton()->isEnabled(), *c.message == 0);
    if (*c.message) {
      EXPECT_NE(OutputText().find(c.message), std::string::npos) << OutputText();
    }
    velto::test::ClickButton(d->CloseButton());
    velto::test::PumpMessages();
    EXPECT_FALSE(IsFormParameterOpen());
    EXPECT_EQ(SaveAs("edited-saved.vlr"), expected);
    CloseAll();
  }
}

// The dialog opens on the assembly's objects with the bindings shown; removing one gives the saved project
// of the text without it; a plain close, a pick with nothing selected, a second opening and an opening on
// an object that is no assembly change nothing.
TEST_F(FormParameterWindow, RemovingAndClosing) {
  const std::string bound = Saved(Model(", #k = kk"), "bound.vlr");
  const std::string unbound = Saved(Model(""), "unbound.vlr");

  Open(Model(", #k = kk"), "edited.vlr");
  OpenFormParameter(Object("kk"));
  EXPECT_FALSE(IsFormParameterOpen());
  dlgFormParameter* d = OpenDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ItemText(Object("a.k")).toStdString(), "k=kk");
  EXPECT_EQ(d->ItemText(Object("a.v")).toStdString(), "v");
  OpenFormParameter(Object("a"));
  EXPECT_EQ(dlgFormParameter::Current(), d);
  d->Tree()->setCurrentItem(nullptr);
  Pick(Object("kk"));
  velto::test::ClickButton(d->CloseButton());
  velto::test::PumpMessages();
  EXPECT_EQ(SaveAs("closed.vlr"), bound);

  d = OpenDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SelectObject(Object("a.k")));
  EXPECT_TRUE(d->RemoveButton()->isEnabled());
  velto::test::ClickButton(d->RemoveButton());
  EXPECT_EQ(d->ItemText(Object("a.k")).toStdString(), "k");
  EXPECT_FALSE(d->RemoveButton()->isEnabled());
  EXPECT_EQ(SaveAs("removed.vlr"), unbound);
  CloseAll();
  velto::test::PumpMessages();
  EXPECT_FALSE(IsFormParameterOpen());
}

// The parameter items of the object menu. An object of the project offers "Formal parameter" (checked
// while it is one): choosing it makes the object a parameter of the project, which saves as the text's
// "set parameter" does, and choosing it again makes it an ordinary object. A bound parameter of an
// assembly of the project offers its unbinding, which saves as the text without the binding; neither
// item appears for the object editor ("desktop"), nor the unbinding while the parameter dialog is open.
TEST_F(FormParameterWindow, TheObjectMenuMakesAndUnbindsParameters) {
  const std::string bound = Saved(Model(", #k = kk"), "bound.vlr");
  const std::string unbound = Saved(Model(""), "unbound.vlr");
  const std::string marked = Saved(Model(", #k = kk") + "set parameter = kk;\n", "marked.vlr");
  ASSERT_NE(marked, bound);

  Open(Model(", #k = kk"), "edited.vlr");
  // What the menu of the object offers for the caller: the two parameter items, 10008 with its check
  // mark (-10008); what the assembly offers: its parameter dialog.
  const auto offered = [](mvkPassport* object, const char* context) {
    std::vector<int> items;
    HMENU menu = velto::objmenu::BuildObjectMenu(object, context);
    if (!menu) return items;
    for (int command : {10008, 10022, 10018}) {
      const UINT state = GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND);
      if (state == static_cast<UINT>(-1)) continue;
      items.push_back(command);
      if (state & MF_CHECKED) items.push_back(-command);
    }
    DestroyMenu(menu);
    return items;
  };
  const auto choose = [](mvkPassport* object, int command) {
    bool found = false;
    velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
      found = GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND) != static_cast<UINT>(-1);
      return found ? command : 0;
    };
    velto::ui::ShowObjectPopupMenu(object, "bench");
    velto::objmenu::ObjectMenuTracker() = nullptr;
    velto::test::PumpMessages();
    return found;
  };
  using Items = std::vector<int>;
  EXPECT_EQ(offered(Object("kk"), "bench"), Items{10008});
  EXPECT_EQ(offered(Object("kk"), "desktop"), Items{});
  EXPECT_EQ(offered(Object("a.k"), "bench"), Items{10022}) << "bound in an assembly of the project";
  EXPECT_EQ(offered(Object("a.k2"), "bench"), Items{}) << "not bound";
  EXPECT_EQ(offered(Object("a"), "bench"), Items{10018}) << "an assembly is no parameter";

  ASSERT_TRUE(choose(Object("kk"), 10008));
  EXPECT_TRUE(Object("kk")->HasReferent());
  EXPECT_EQ(offered(Object("kk"), "bench"), (Items{10008, -10008}));
  EXPECT_EQ(SaveAs("marked-saved.vlr"), marked);
  // A parameter that stands for nothing yet is edited as it is, without asking which object to edit.
  TakeBoxes();
  ASSERT_TRUE(choose(Object("kk"), 10006));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->HasItemObject(Object("kk")));
  editor->Cancel();
  mvkDesktop::CloseIfEmpty();
  velto::test::PumpMessages();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  ASSERT_TRUE(choose(Object("kk"), 10008));
  EXPECT_FALSE(Object("kk")->HasReferent());
  EXPECT_EQ(SaveAs("unmarked-saved.vlr"), bound);

  // While the parameter dialog is open it alone binds and unbinds.
  OpenFormParameter(Object("a"));
  velto::test::PumpMessages();
  ASSERT_TRUE(IsFormParameterOpen());
  EXPECT_EQ(offered(Object("a.k"), "bench"), Items{});
  velto::test::ClickButton(dlgFormParameter::Current()->CloseButton());
  velto::test::PumpMessages();

  ASSERT_TRUE(choose(Object("a.k"), 10022));
  EXPECT_EQ(Object("a.k")->GetSemantic(false), nullptr);
  EXPECT_EQ(offered(Object("a.k"), "bench"), Items{});
  EXPECT_EQ(SaveAs("unbound-saved.vlr"), unbound);
}

}  // namespace
