// The undo archive of a project's edits, through the program's own open and save: a sphere re-pointed
// at other centres ten times, undone and redone, saves the same bytes it saved at each step; snapshots
// go with the objects the project deletes; a state that no longer builds is taken back.
#include "model/EditArchive.h"

#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "tests/files/ManagerTestFixture.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EditArchiveTest : public velto::test::ManagerTestFixture {
 protected:
  // Eleven points a0..a10 and a sphere q about a0.
  manager* OpenPointProject() {
    // Points and solids, for this test only.
    velto::model::InstallGeometryMakers();
    velto::model::InstallBodyMakers();
    for (const auto* list : {&velto::model::GeometryMakerClasses(), &velto::model::BodyMakerClasses()})
      for (const std::string& c : *list) makers.Use(c, velto::model::GetClassMaker(c));
    std::string text;
    for (int i = 0; i <= 10; ++i)
      text += "point a" + std::to_string(i) + "=point( " + std::to_string(i) + " [m], 0 [m], 0 [m] );\n";
    text += "solid q=sphere( a0, 0.5 [m], mass = 1 [kg] );\n";
    velto::test::WriteFile(dir / "edits.vlr", text);
    return Open("edits.vlr");
  }
  mvkPassport* Find(manager* m, const std::string& name) {
    return m->GetProject()->GetRoot()->FindChild(kvstring(name));
  }
  // The project as the program saves it.
  std::string Saved(manager* m) {
    m->SetFileName(Path("saved.vlr"));
    EXPECT_TRUE(m->Save()) << Desk();
    return velto::test::ReadFile(dir / "saved.vlr");
  }
  // One edit as the views make it: the object is archived, then its first position takes another object.
  static void Edit(EditArchive& archive, mvkPassport* point, mvkPassport* value) {
    archive.Push(point);
    mvkObjectStruct* catalogue = GetObjectStruct();
    const int required = catalogue->GetPosObject(point->GetType(false), point->GetSubtype(), 0);
    point->SetParameterChecked(0, value, required, true);
    ASSERT_TRUE(point->Build());
  }
};

TEST_F(EditArchiveTest, TenEditsUndoneAndRedoneSaveTheSameBytesAtEveryStep) {
  manager* m = OpenPointProject();
  ASSERT_NE(m, nullptr);
  EditArchive& archive = *EditArchive::Of(m->GetProject());
  mvkPassport* q = Find(m, "q");
  ASSERT_NE(q, nullptr);
  std::vector<std::string> texts{Saved(m)};
  for (int k = 1; k <= 10; ++k) {
    Edit(archive, q, Find(m, "a" + std::to_string(k)));
    texts.push_back(Saved(m));
    ASSERT_NE(texts[k], texts[k - 1]) << "edit " << k << " shows in the saved text";
  }
  ASSERT_EQ(archive.GetUndoCount(), 10);
  for (int k = 10; k >= 1; --k) {
    ASSERT_TRUE(archive.Undo()) << k;
    EXPECT_EQ(archive.GetUndoCount(), k - 1);
    EXPECT_EQ(archive.GetRedoCount(), 11 - k);
    EXPECT_EQ(Saved(m), texts[k - 1]) << "after undoing edit " << k;
  }
  EXPECT_FALSE(archive.Undo()) << "nothing left to undo";
  EXPECT_EQ(archive.GetRedoCount(), 10);
  for (int k = 1; k <= 10; ++k) {
    ASSERT_TRUE(archive.Redo()) << k;
    EXPECT_EQ(Saved(m), texts[k]) << "after redoing edit " << k;
  }
  EXPECT_FALSE(archive.Redo());
  EXPECT_EQ(archive.GetUndoCount(), 10);
  // The sphere's centre is the object at its position, as the saved text says.
  EXPECT_EQ(q->GetParameterRaw(0), Find(m, "a10"));
}

TEST_F(EditArchiveTest, APushAfterAnUndoKeepsTheRedoList) {
  manager* m = OpenPointProject();
  ASSERT_NE(m, nullptr);
  EditArchive& archive = *EditArchive::Of(m->GetProject());
  mvkPassport* q = Find(m, "q");
  Edit(archive, q, Find(m, "a1"));
  Edit(archive, q, Find(m, "a2"));
  ASSERT_TRUE(archive.Undo());
  EXPECT_EQ(q->GetParameterRaw(0), Find(m, "a1"));
  archive.Push(q);
  EXPECT_EQ(archive.GetRedoCount(), 1);
  ASSERT_TRUE(archive.Redo());
  EXPECT_EQ(q->GetParameterRaw(0), Find(m, "a2")) << "the redo restores the state the undo replaced";
}

TEST_F(EditArchiveTest, DeletingAnObjectForgetsItsSnapshotsAndThoseThatRecordIt) {
  manager* m = OpenPointProject();
  ASSERT_NE(m, nullptr);
  project* p = m->GetProject();
  EditArchive& archive = *EditArchive::Of(p);
  mvkPassport* q = Find(m, "q");
  Edit(archive, q, Find(m, "a1"));  // records a0
  Edit(archive, q, Find(m, "a2"));  // records a1
  Edit(archive, q, Find(m, "a3"));  // records a2
  ASSERT_TRUE(archive.Undo());      // the redo list records a3
  ASSERT_EQ(archive.GetUndoCount(), 2);
  ASSERT_EQ(archive.GetRedoCount(), 1);
  // a1 is recorded by the second snapshot only; a3 by the redo snapshot.
  ASSERT_TRUE(p->Remove(Find(m, "a1")));
  EXPECT_EQ(archive.GetUndoCount(), 1);
  EXPECT_EQ(archive.GetLastUndo()->GetParameters().at(0), Find(m, "a0"));
  EXPECT_EQ(archive.GetRedoCount(), 1);
  ASSERT_TRUE(p->Remove(Find(m, "a3")));
  EXPECT_EQ(archive.GetRedoCount(), 0);
  // The object itself: every snapshot of it goes.
  ASSERT_TRUE(p->Remove(q));
  EXPECT_FALSE(archive.CanUndo());
  EXPECT_FALSE(archive.CanRedo());
}

// An object whose build can be refused: the archive must take a state that no longer builds back.
class RefusingObject : public mvkPassport {
 public:
  RefusingObject() : mvkPassport(1000, 0, 2, -1, nullptr, false) {}
  bool Build() override { return builds; }
  bool builds = true;
};

TEST_F(EditArchiveTest, AStateThatDoesNotBuildIsTakenBackAndTheListsStay) {
  manager* m = OpenPointProject();
  ASSERT_NE(m, nullptr);
  EditArchive archive;
  RefusingObject o;
  mvkPassport* a0 = Find(m, "a0");
  mvkPassport* a1 = Find(m, "a1");
  o.SetParameter(0, a0, true);
  archive.Push(&o);
  o.SetParameter(0, a1, true);
  o.builds = false;
  EXPECT_FALSE(archive.Undo());
  EXPECT_EQ(o.GetParameterRaw(0), a1) << "the object keeps its present state";
  EXPECT_EQ(archive.GetUndoCount(), 1);
  EXPECT_EQ(archive.GetRedoCount(), 0);
  // Once it builds again, the same undo goes through; an empty position of the snapshot leaves the
  // present content beyond the catalogue's positions.
  o.builds = true;
  EXPECT_TRUE(archive.Undo());
  EXPECT_EQ(o.GetParameterRaw(0), a0);
  EXPECT_EQ(archive.GetRedoCount(), 1);
  o.SetParameter(1, a1, true);
  EXPECT_TRUE(archive.Redo());
  EXPECT_EQ(o.GetParameterRaw(0), a1);
  EXPECT_EQ(o.GetParameterRaw(1), a1) << "a position the snapshot found empty keeps what it holds now";
  o.SetParameter(0, nullptr, true);
  o.SetParameter(1, nullptr, true);
  archive.Forget(&o);
}

}  // namespace
