// The identification command's editor in the running program: it shows the command as it stands,
// proposes scales, keeps one row per quantity and one argument; OK without an argument is refused with a
// message (the program goes on) and Cancel then leaves the saved project byte for byte as it was; an
// accepted edit saves exactly as the same edit made in the text.
#include "Interface/IdentificationDialog.h"
#include "tests/frame/StudyWindowsFixture.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

namespace {

using velto::iface::IdentificationDialog;

const char* kIdSwingProject =
    "scalar k=760 [N/m];\n"
    "scalar kScale=100 [N/m];\n"
    "scalar w=0.001 [m];\n"
    "scalar t0=0.015625 [s];\n"
    "scalar t1=0.390625 [s];\n"
    "scalar points=25;\n"
    "scalar iterations=30;\n"
    "scalar absErr=1e-6;\n"
    "scalar relErr=1e-8;\n"
    "scalar dStep=1e-2;\n"
    "scalar large=2000 [N/m];\n"
    "body g=body(  );\n"
    "body b=body(  );\n"
    "point a=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "point o2=point( 0.1 [m], 0 [m], 0 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "body b < ( c, ball );\n"
    "set ground = g;\n"
    "joint slide=translational( g, b, c, ax );\n"
    "force s=spring( g, a, b, c, k, s0 = 0.4 [m] );\n"
    "sensor x=displacement( a, c, ax );\n"
    "sensor y=displacement( o2, c, ax );\n"
    "function meas(t [s])=0.4 [m] + 0.1 [m]*cos(20*#t/(1 [s]));\n"
    "command swing=constRK4( 0.5 [s], 0.0009765625 [s] );\n"
    "set dynamics = swing;\n"
    "command ident=identification( list( k ), list( kScale ), list( x ), list( meas ), list( w ), time, t0, t1, "
    "points, iterations, absErr, relErr, dStep );\n";

class IdentificationWindows : public velto::test::StudyWindowsFixture {
 protected:
  IdentifyParam* Ident() {
    manager* m = GetCurrentManager();
    return m ? dynamic_cast<IdentifyParam*>(m->GetRoot()->FindChild(kvstring("ident"))) : nullptr;
  }
  bool Edit(const std::function<void(IdentificationDialog&)>& act) { return EditWith(Ident(), act); }
};

TEST_F(IdentificationWindows, EditorRefusesAnEditWithoutArgumentAndCancelChangesNothing) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  ASSERT_NE(Ident(), nullptr);
  const std::string before = SaveAs("before.vlr");
  const bool accepted = Edit([&](IdentificationDialog& d) {
    EXPECT_EQ(d.NameField()->text().toStdString(), "ident");
    EXPECT_EQ(d.Field(0)->text().toStdString(), "absErr");
    ASSERT_EQ(d.Parameters()->topLevelItemCount(), 1);
    EXPECT_EQ(d.Parameters()->topLevelItem(0)->text(1).toStdString(), "kScale");
    ASSERT_TRUE(d.SelectInTree(Object("large")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.Parameters()->topLevelItemCount(), 2);
    EXPECT_EQ(d.Parameters()->topLevelItem(1)->text(1).toStdString().substr(0, 14), "  2.000000e+03");
    d.SetMode(IdentificationDialog::Mode::Quantities);
    ASSERT_TRUE(d.SelectInTree(Object("x")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.Quantities()->topLevelItemCount(), 1) << "the same quantity twice gives one row";
    d.SetMode(IdentificationDialog::Mode::Argument);
    ASSERT_TRUE(d.SelectInTree(Object("y")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.Argument()->topLevelItemCount(), 1) << "a second argument replaces the first";
    EXPECT_EQ(d.Argument()->topLevelItem(0)->text(0).toStdString(), "y");
    d.Argument()->clear();
    d.PressOK();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(d.Warnings().size(), 1u);
    EXPECT_NE(d.Warnings()[0].find("E3083"), std::string::npos) << d.Warnings()[0];
    d.reject();
  });
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(GetCurrentManager()->IsModified());
  EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
}

TEST_F(IdentificationWindows, AnAcceptedEditSavesAsTheSameEditInTheText) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  EXPECT_TRUE(Edit([](IdentificationDialog& d) { d.PressOK(); }));
  EXPECT_FALSE(GetCurrentManager()->IsModified()) << "OK without a change changes nothing";
  const bool accepted = Edit([](IdentificationDialog& d) {
    d.Field(1)->setText("1e-7");
    d.PressOK();
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  });
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string edited = SaveAs("edited.vlr");
  CloseAll();
  std::string text = kIdSwingProject;
  text.replace(text.find("absErr, relErr, dStep"), 21, "absErr, 1e-7, dStep");
  ASSERT_NE(Open(text, "same.vlr"), nullptr);
  EXPECT_EQ(SaveAs("same-saved.vlr"), edited);
}

}  // namespace
