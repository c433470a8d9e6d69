// Cells of report lists edited in place: the checks of the column kinds, and values typed over the
// parameters of the slider-crank's points and vectors, every one of which the undo archive takes back.
#include "objman/ReportCells.h"
#include "texted/ListCellEdit.h"

#include "model/EditArchive.h"
#include "tests/objman/SliderCrankFixture.h"

#include <cstdio>
#include <vector>

namespace {

class ReportCells : public velto::test::SliderCrankProject {};

TEST_F(ReportCells, ColumnKindsAdmitTheirTexts) {
  const struct {
    int kind;
    const char* text;
    bool admitted;
  } cases[] = {{kCellNumber, "1.5e-3", true}, {kCellNumber, "-2", true},
               {kCellNumber, "1,5", false},   {kCellNumber, "1e", false},
               {kCellNumber, "", true},       {kCellDigits, "12", true},
               {kCellDigits, "1.5", false},   {kCellText, "any text", true},
               {kCellReadOnly, "x", true},    {kCellValue, "[mm]", true},
               {kCellValue, "[nosuch]", false}, {kCellObject, "2*crank", true},
               {kCellObject, "2*(", false}};
  for (const auto& c : cases) {
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(CheckCellText(c.kind, kvstring(c.text)), c.admitted) << c.kind << " " << c.text;
    if (c.kind == kCellNumber && !c.admitted) {
      ASSERT_GT(GetInfoDesk()->GetCount(), 0);
      const auto m = GetInfoDesk()->GetPending(GetInfoDesk()->GetCount() - 1);
      EXPECT_EQ(m.group * 100 + m.number, 5400 * 100 + 45) << c.text;
    }
  }
}

// A hundred values typed over the coordinates of the points and vectors, then a hundred undos: the
// saved project is the one saved before, byte for byte.
TEST_F(ReportCells, AHundredEditsUndoneGiveBackTheSavedProject) {
  const auto first = dir_ / "before.vlr";
  manager_->SetFileName(kvstring(first.string()));
  ASSERT_TRUE(manager_->Save());
  const std::string saved = velto::test::ReadFile(first);
  ASSERT_FALSE(saved.empty());

  std::vector<mvkPassport*> objects;
  for (const char* name : {"a", "b", "c", "crankMiddle", "rodMiddle", "tip", "sliderPoint", "ex", "ey", "ez", "slide"})
    objects.push_back(Object(name));
  for (mvkPassport* o : objects) ASSERT_NE(o, nullptr);
  const std::string shownBefore = Text();
  for (int k = 0; k < 100; ++k) {
    mvkPassport* o = objects[static_cast<std::size_t>(k) % objects.size()];
    const int position = (k / static_cast<int>(objects.size())) % 3;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 0.5 + 0.001 * k);
    ASSERT_TRUE(velto::objman::CommitParameterCell(o, position, kvstring(text))) << k;
  }
  const std::string edited = Text();
  EXPECT_NE(edited, shownBefore);
  // Point a holds the last values typed over its coordinates: edits 99, 77 and 88.
  EXPECT_NE(edited.find("point a=point( 0.599 [ m ], 0.577 [ m ], 0.588 [ m ] );"), std::string::npos) << edited;

  EditArchive* archive = EditArchive::Find(manager_->GetProject());
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetUndoCount(), 100);
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(archive->Undo()) << k;
  EXPECT_FALSE(archive->CanUndo());

  const auto second = dir_ / "after.vlr";
  manager_->SetFileName(kvstring(second.string()));
  ASSERT_TRUE(manager_->Save());
  EXPECT_EQ(velto::test::ReadFile(second), saved);
}

TEST_F(ReportCells, AValueThatDoesNotReadChangesNothing) {
  mvkPassport* b = Object("b");
  const std::string before = Text();
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(velto::objman::CommitParameterCell(b, 0, kvstring("2*(")));
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(EditArchive::Find(manager_->GetProject()) ? EditArchive::Find(manager_->GetProject())->GetUndoCount() : 0, 0);
}

}  // namespace
