// The parameter dialog of an assembly read from a file, as a user meets it: its objects in the tree, a
// picked object bound to the selected parameter, the binding removed again. Each edit leaves the saved
// project exactly as the binding written in the text form does; a refused pick and a plain close leave it
// byte-identical.
#include "Interface/FormParameterDialog.h"
#include "Interface/ModelWindows.h"
#include "desk/Broadcasts.h"
#include "tests/frame/StudyWindowsFixture.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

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
    d->CloseButton()->click();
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
  d->CloseButton()->click();
  velto::test::PumpMessages();
  EXPECT_EQ(SaveAs("closed.vlr"), bound);

  d = OpenDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SelectObject(Object("a.k")));
  EXPECT_TRUE(d->RemoveButton()->isEnabled());
  d->RemoveButton()->click();
  EXPECT_EQ(d->ItemText(Object("a.k")).toStdString(), "k");
  EXPECT_FALSE(d->RemoveButton()->isEnabled());
  EXPECT_EQ(SaveAs("removed.vlr"), unbound);
  CloseAll();
  velto::test::PumpMessages();
  EXPECT_FALSE(IsFormParameterOpen());
}

}  // namespace
