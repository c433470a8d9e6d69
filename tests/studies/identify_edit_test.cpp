// The identification command's editing as its editor applies it: the proposed scales of picked scalars,
// an accepted edit that saves as the same edit made in the text, and refusals (also an edit without an
// argument) that leave the saved project byte for byte as it was.
#include "studies/IdentifyParam.h"
#include "tests/studies/StudyTestFixture.h"

#include "desk/InfoDesk.h"
#include "files/TextForm.h"

#include <string>

namespace {

const std::string kIeSwing =
    "scalar k = 760 [N/m];\n"
    "scalar kScale = 100 [N/m];\n"
    "scalar w = 0.001 [m];\n"
    "scalar t0 = 0.015625 [s];\n"
    "scalar t1 = 0.390625 [s];\n"
    "scalar points = 25;\n"
    "scalar iterations = 30;\n"
    "scalar absErr = 1e-6;\n"
    "scalar relErr = 1e-8;\n"
    "scalar dStep = 1e-2;\n"
    "scalar tiny = 0.0005 [m];\n"
    "scalar five = 5 [N/m];\n"
    "scalar none = 0 [N/m];\n"
    "scalar large = 2000 [N/m];\n"
    "scalar twice = 2*k;\n"
    "body g = body();\n"
    "body b = body();\n"
    "point a = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0.5 [m], 0 [m], 0 [m]);\n"
    "vector ax = vector(1, 0, 0);\n"
    "solid ball = sphere(c, 0.05 [m], mass = 2 [kg]);\n"
    "body b < (c, ball);\n"
    "set ground = g;\n"
    "joint slide = translational(g, b, c, ax);\n"
    "force s = spring(g, a, b, c, k, s0 = 0.4 [m]);\n"
    "sensor x = displacement(a, c, ax);\n"
    "function meas(t [s]) = 0.4 [m] + 0.1 [m]*cos(20*#t/(1 [s]));\n"
    "function pull(t [s]) = 5 [N]*cos(20*#t/(1 [s]));\n"
    "command swing = constRK4(0.5 [s], 0.0009765625 [s]);\n"
    "set dynamics = swing;\n"
    "command ident = identification(list(k), list(kScale), list(x), list(meas), list(w), time, t0, t1, points,"
    " iterations, absErr, relErr, dStep);\n";

class IdentifyEditTest : public velto::test::StudyTestFixture {
 protected:
  // Texts typed into the editor are read as the program reads them.
  void SetUp() override {
    StudyTestFixture::SetUp();
    InstallTextObjectReader();
  }
  manager* OpenSwing() {
    velto::test::WriteFile(dir / "m.vlr", kIeSwing);
    return Open("m.vlr");
  }
  // The project written in the text form through the manager's own copy.
  std::string Saved(manager* m, const char* name) {
    EXPECT_TRUE(m->Packing(Path(name))) << Desk();
    return velto::test::ReadFile(dir / name);
  }
};

TEST_F(IdentifyEditTest, ProposesScalesAndRefusesWhatCannotBeIdentified) {
  manager* m = OpenSwing();
  ASSERT_NE(m, nullptr) << Desk();
  const struct {
    const char* scalar;
    const char* scale;  // the number as shown, field width 14
  } cases[] = {{"tiny", "  5.000000e-04"}, {"five", "  1.000000e+00"}, {"none", "  1.000000e+00"}, {"large", "  2.000000e+03"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scalar);
    IdentifyParam::ParameterRow row;
    ASSERT_TRUE(IdentifyParam::NewParameterRow(Find(m, c.scalar), &row));
    EXPECT_EQ(row.scale.substr(0, 14), c.scale);
    EXPECT_GT(row.scale.size(), 15u) << "the unit follows the number";
  }
  GetInfoDesk()->SetTop(0);
  IdentifyParam::ParameterRow row;
  EXPECT_FALSE(IdentifyParam::NewParameterRow(Find(m, "twice"), &row));
  EXPECT_EQ(Pending(3000, 40), 1) << Desk();
}

// An edit without an argument, or with a weight that reads as nothing, is refused with its message and
// leaves the project as it was; the editor's record of an unchanged command applies without a change.
TEST_F(IdentifyEditTest, RefusedEditsLeaveTheProjectAsItWas) {
  manager* m = OpenSwing();
  ASSERT_NE(m, nullptr) << Desk();
  auto* ident = Find<IdentifyParam>(m, "ident");
  const std::string before = Saved(m, "before.vlr");
  IdentifyParam::EditRecord edit = ident->ReadEdit();
  EXPECT_EQ(edit.argument, Find(m, "time"));
  EXPECT_EQ(edit.absError, "absErr");
  ASSERT_EQ(edit.quantities.size(), 1u);
  EXPECT_EQ(edit.quantities[0].measured, "meas");
  GetInfoDesk()->SetTop(0);
  bool changed = true;
  IdentifyParam::EditRecord noArgument = edit;
  noArgument.argument = nullptr;
  EXPECT_FALSE(ident->ApplyEdit(noArgument, &changed));
  EXPECT_EQ(Pending(3000, 83), 1) << Desk();
  IdentifyParam::EditRecord badWeight = edit;
  badWeight.parameters[0].scale = "200 [N/m]";
  badWeight.quantities[0].weight = "no such thing";
  EXPECT_FALSE(ident->ApplyEdit(badWeight, &changed));
  EXPECT_EQ(Pending(5400, 7), 1) << Desk();
  IdentifyParam::EditRecord wrongUnits = edit;
  wrongUnits.quantities[0].measured = "pull";  // newtons, measured against a displacement
  EXPECT_FALSE(ident->ApplyEdit(wrongUnits, &changed));
  EXPECT_EQ(Pending(3000, 50), 1) << Desk();
  IdentifyParam::EditRecord emptyField = edit;
  emptyField.relError = " ";
  int field = 0;
  EXPECT_FALSE(ident->ApplyEdit(emptyField, &changed, &field));
  EXPECT_EQ(field, 2);
  EXPECT_EQ(Pending(5400, 3), 1) << Desk();
  EXPECT_EQ(Saved(m, "refused.vlr"), before);
  EXPECT_TRUE(ident->ApplyEdit(edit, &changed)) << Desk();
  EXPECT_FALSE(changed);
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(Saved(m, "unchanged.vlr"), before);
}

// Changing only the relative error marks the project modified, and saves as the same change in the text.
TEST_F(IdentifyEditTest, AnAcceptedEditSavesAsTheSameEditInTheText) {
  manager* m = OpenSwing();
  ASSERT_NE(m, nullptr) << Desk();
  auto* ident = Find<IdentifyParam>(m, "ident");
  IdentifyParam::EditRecord edit = ident->ReadEdit();
  edit.relError = "1e-7";
  bool changed = false;
  ASSERT_TRUE(ident->ApplyEdit(edit, &changed)) << Desk();
  edit = ident->ReadEdit();
  edit.parameters[0].scale = "200 [N/m]";
  ASSERT_TRUE(ident->ApplyEdit(edit, &changed)) << Desk();
  EXPECT_TRUE(changed);
  EXPECT_TRUE(m->IsModified());
  const std::string edited = Saved(m, "edited.vlr");
  CloseManager(m);

  std::string text = kIeSwing;
  text.replace(text.find("absErr, relErr, dStep"), 21, "absErr, 1e-7, dStep");
  text.replace(text.find("list(kScale)"), 12, "list(200 [N/m])");
  velto::test::WriteFile(dir / "same.vlr", text);
  manager* same = Open("same.vlr");
  ASSERT_NE(same, nullptr) << Desk();
  EXPECT_EQ(Saved(same, "same-saved.vlr"), edited);
}

}  // namespace
