// Subprojects: an assembly of a project cut loose from the rest of the model, edited as a project of its
// own and tied back. Every link between the assembly and the objects outside it must come back exactly,
// the questions and refusals must name the right objects, and the assembly's own file must read again.
#include "model/Subproject.h"

#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/Values.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/bodies/BodyProjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using velto::model::detail::Items;

namespace {

// The assembly's own file: formal parameters k (used outside through v) and k2 (used by nothing), a point
// that a body outside hosts, and a value nothing outside uses.
const char* kPart =
    "scalar k=1;\n"
    "scalar v=k*3;\n"
    "scalar free=5;\n"
    "scalar k2=4;\n"
    "point pt=point( 0 [m], 0 [m], 1 [m] );\n"
    "set parameter = k;\n"
    "set parameter = k2;\n";

const char* kModel =
    "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
    "node n=nodePoint( p0 );\n"
    "scalar kk=2;\n"
    "assembly a=assembly( \"part.vlr\", n, #k = kk, #k2 = kk );\n"
    "body b=body(  );\n"
    "body b < ( a.pt );\n"
    "scalar outside=a.v*2;\n";

class SubprojectTest : public velto::test::BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    savedReader = velto::model::GetModelLinks().readAssemblyFile;
    InstallAssemblyFileReader();
    platform::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
      boxes.push_back(text ? text : "");
      if (answers.empty()) return IDNO;
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
    // Every numbered text names its number and its arguments (the wording is the resource files').
    velto::DeskServices desk;
    desk.messageText = [](int id, kvstring& text) {
      text = kvstring("E: [") + kvstring(id) + "] @1 | @2 | @3";
      return true;
    };
    desk.resourceText = [](int id, kvstring& text) {
      text = kvstring("[") + kvstring(id) + "] @1";
      return true;
    };
    velto::SetDeskServices(desk);
    velto::SetErrorLineSink([this](const kvstring& line) { errors.push_back(line.ToUtf8()); });
  }
  void TearDown() override {
    BodyProjectFixture::TearDown();
    velto::SetDeskServices({});
    velto::model::GetModelLinks().readAssemblyFile = savedReader;
  }

  // The model and its assembly's file, opened.
  manager* OpenModel(const std::string& model = kModel) {
    velto::test::WriteFile(dir / "part.vlr", kPart);
    return OpenText(model);
  }

  static assembly* Assembly(manager* m, const char* name = "a") {
    return dynamic_cast<assembly*>(m->GetMainProject()->GetRoot()->FindChild(name));
  }

  static double Value(mvkPassport* s) {
    auto* v = dynamic_cast<mvkBaseVariable*>(s);
    double x = -1e300;
    if (v) v->calc_value(&x);
    return x;
  }

  // The boxes shown since the last call, and no more.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> b;
    b.swap(boxes);
    return b;
  }

  // The visibility flag of an image (its last parameter): shown unless it holds the hidden value.
  static bool Shown(mvkPassport* obj) {
    auto* flag = dynamic_cast<mvkFLAG*>(obj->GetParameterRaw(obj->GetParameterCount() - 1));
    return !flag || flag->GetValue() != 23;
  }

  static mvkPassport* Child(mvkPassport* owner, const char* name) { return owner ? owner->FindChild(name) : nullptr; }

  static bool IsReadOnly(const std::filesystem::path& p) {
    const DWORD attributes = GetFileAttributes(p.string().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ((attributes & FILE_ATTRIBUTE_READONLY) != 0 || platform::IsFileMarkedOpen(p.string()));
  }

  std::function<bool(assembly*)> savedReader;
  std::vector<std::string> boxes;
  std::vector<int> answers;
  std::vector<std::string> errors;
};

}  // namespace


// ---------------------------------------------------------------------------------------------------
// The record's links

TEST_F(SubprojectTest, LinksAreCutAndTiedBackIdenticallyEveryTime) {
  manager* m = OpenModel();
  ASSERT_NE(m->GetProject(), nullptr) << Desk();
  project* main = m->GetMainProject();
  assembly* a = Assembly(m);
  ASSERT_NE(a, nullptr);
  mvkPassport* root = main->GetRoot();
  mvkPassport *k = Child(a, "k"), *k2 = Child(a, "k2"), *v = Child(a, "v"), *pt = Child(a, "pt"),
              *b = Child(root, "b"), *kk = Child(root, "kk"), *outside = Child(root, "outside");
  ASSERT_TRUE(k && k2 && v && pt && b && kk && outside);
  mvkPassport* container = a->GetContainer();
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(pt->GetContainer(), b);
  ASSERT_EQ(k->GetSemantic(false), kk);
  EXPECT_EQ(Value(v), 6.0);

  // What lies under the assembly, in the main project's order: the record's project lists exactly that.
  std::vector<mvkPassport*> under{a};
  for (mvkPassport* o : Items(*main))
    for (mvkPassport* up = o->GetOwner(); up; up = up->GetOwner())
      if (up == a) {
        under.push_back(o);
        break;
      }
  const std::vector<mvkPassport*> mainOrder = Items(*main);

  subProject record(a, main, false);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      ASSERT_TRUE(record.BuildLinks(false));
    }
    ASSERT_EQ(record.GetMasters().size(), 1u);
    EXPECT_EQ(record.GetMasters()[0]->object, pt);
    EXPECT_EQ(record.GetMasters()[0]->master, b);
    EXPECT_EQ(pt->GetContainer(), a) << "the member is the assembly's worker while it is cut loose";
    EXPECT_TRUE(record.IsLinked(pt));
    EXPECT_EQ(record.GetMaster(pt), b);
    ASSERT_EQ(record.GetParameters().size(), 2u);
    for (const auto& p : record.GetParameters()) {
      EXPECT_TRUE(p->formal == k || p->formal == k2);
      EXPECT_EQ(p->actual, kk);
      EXPECT_EQ(p->formal->GetSemantic(false), nullptr);
    }
    EXPECT_EQ(Value(v), 3.0) << "the unbound formal answers its own value";
    // v is used outside, and k through v; k2 and the hosted point are not.
    EXPECT_EQ(record.GetExported(), (std::vector<mvkPassport*>{k, v}));
    EXPECT_EQ(a->GetContainer(), nullptr);
    EXPECT_EQ(GetCurrentProject(), record.GetProject());
    EXPECT_EQ(GetCurrentSubprojectRoot(), a);
    EXPECT_EQ(Items(*record.GetProject()), under);
    EXPECT_EQ(record.GetMergedOrder(), mainOrder);

    EXPECT_EQ(record.RestoreLinks(false), 1) << Desk();
    EXPECT_EQ(k->GetSemantic(false), kk);
    EXPECT_EQ(k2->GetSemantic(false), kk);
    EXPECT_EQ(Value(v), 6.0);
    EXPECT_EQ(pt->GetContainer(), b);
    EXPECT_TRUE(b->GetLinked().Contains(pt));
    EXPECT_FALSE(a->GetLinked().Contains(pt));
    EXPECT_EQ(a->GetContainer(), container);
    EXPECT_TRUE(record.GetMasters().empty());
    EXPECT_TRUE(record.GetParameters().empty());
    EXPECT_EQ(GetCurrentProject(), main);
    EXPECT_EQ(GetCurrentSubprojectRoot(), nullptr);
    EXPECT_EQ(Items(*main), mainOrder);
    // Restoring again finds nothing to restore and only switches the project back.
    EXPECT_EQ(record.RestoreLinks(false), 1);
    EXPECT_EQ(pt->GetContainer(), b);
    EXPECT_EQ(k->GetSemantic(false), kk);
  }
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << Desk();
}

TEST_F(SubprojectTest, AnAssemblyWithoutOutsideLinksOnlySwitchesProjects) {
  manager* m = OpenModel(
      "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
      "node n=nodePoint( p0 );\n"
      "assembly a=assembly( \"part.vlr\", n );\n");
  ASSERT_NE(m->GetProject(), nullptr) << Desk();
  assembly* a = Assembly(m);
  ASSERT_NE(a, nullptr);
  subProject record(a, m->GetMainProject(), true);
  EXPECT_TRUE(record.GetMasters().empty());
  EXPECT_TRUE(record.GetParameters().empty());
  EXPECT_TRUE(record.GetExported().empty());
  EXPECT_EQ(GetCurrentProject(), record.GetProject());
  EXPECT_EQ(record.RestoreLinks(true), 1);
  EXPECT_EQ(GetCurrentProject(), m->GetMainProject());
}

TEST_F(SubprojectTest, AHiddenAssemblyIsShownWhileOpenAndHiddenAgainAfterwards) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  ASSERT_NE(a, nullptr);
  a->GetImage()->SetVisible(false);
  ASSERT_FALSE(Shown(a));
  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  ASSERT_NE(m->GetCurrentSubproject(), nullptr);
  EXPECT_TRUE(m->GetCurrentSubproject()->WasHidden());
  EXPECT_TRUE(Shown(a));
  ASSERT_TRUE(m->EndSubproject(false, false));
  EXPECT_FALSE(Shown(a));
  // A shown assembly stays shown.
  a->GetImage()->SetVisible(true);
  ASSERT_TRUE(m->StartSubproject(a));
  ASSERT_TRUE(m->EndSubproject(true, false));
  EXPECT_TRUE(Shown(a));
}

// ---------------------------------------------------------------------------------------------------
// Editing checks

TEST_F(SubprojectTest, DeletingAndEditingLinkedObjectsIsAskedOrRefused) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  TakeBoxes();
  const struct {
    const char* object;
    std::vector<int> answers;
    bool expected;
    std::string box;  // the text shown ("" when none)
  } cases[] = {
      {"v", {}, false, "[5456] v | "},            // used outside: refused
      {"k", {}, false, "[5456] k | "},            // used outside through v: refused
      {"pt", {IDYES}, true, "[5457] pt | b | "},  // hosted by a body outside: asked
      {"pt", {IDNO}, false, "[5457] pt | b | "},
      {"k2", {}, false, "[2810] k2 | "},  // a formal parameter: refused
      {"free", {}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    answers = c.answers;
    EXPECT_EQ(m->CanDeleteObject(Child(a, c.object)), c.expected);
    const std::vector<std::string> shown = TakeBoxes();
    if (c.box.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(c.box), std::string::npos) << shown[0];
    }
  }
  // An edited formal parameter is refused; any other object drops its referent.
  EXPECT_FALSE(m->CheckObjectEditable(Child(a, "k")));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{" [2809] k |  | "});
  EXPECT_TRUE(m->CheckObjectEditable(Child(a, "free")));
  EXPECT_TRUE(TakeBoxes().empty());
  ASSERT_TRUE(m->EndSubproject(true, false));
  // Without an open subproject nothing is refused.
  EXPECT_TRUE(m->CanDeleteObject(Child(a, "v")));
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << Desk();
}

TEST_F(SubprojectTest, AnObjectDeletedInsideTheSubprojectLeavesTheMainProject) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  mvkPassport* free = Child(a, "free");
  mvkPassport* pt = Child(a, "pt");
  ASSERT_TRUE(free && pt);
  ASSERT_TRUE(GetCurrentProject()->Remove(free));
  ASSERT_TRUE(GetCurrentProject()->Remove(pt));
  EXPECT_FALSE(m->GetMainProject()->Contains(free));
  EXPECT_FALSE(m->GetMainProject()->Contains(pt));
  EXPECT_TRUE(m->GetCurrentSubproject()->GetMasters().empty()) << "the deleted member's link goes too";
  ASSERT_TRUE(m->EndSubproject(false, false));
  EXPECT_EQ(Child(a, "free"), nullptr);
  EXPECT_TRUE(Child(m->GetMainProject()->GetRoot(), "b")->GetLinked().IsEmpty() ||
              !Child(m->GetMainProject()->GetRoot(), "b")->GetLinked().Contains(pt));
  // Deleted while the record is kept but not open: the record's list forgets it as well.
  subProject* kept = m->FindSubproject(a);
  ASSERT_NE(kept, nullptr);
  mvkPassport* v = Child(a, "v");
  ASSERT_TRUE(m->GetMainProject()->Remove(Child(m->GetMainProject()->GetRoot(), "outside")));
  ASSERT_TRUE(m->GetMainProject()->Remove(v));
  EXPECT_FALSE(kept->GetProject()->Contains(v));
  ASSERT_TRUE(m->StartSubproject(a));
  EXPECT_TRUE(m->EndSubproject(true, false));
}

TEST_F(SubprojectTest, ARootThatNoLongerFitsItsContainerKeepsTheSubprojectOpen) {
  // A container whose mass data cannot take the assembly back.
  struct Refusing : mvkPassport {
    Refusing() : mvkPassport(112, 2, 0, -1, nullptr, false) {}
    bool UpdateMassProperties() override { return !refuse; }
    bool refuse = true;
  };
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  mvkPassport* root = m->GetMainProject()->GetRoot();
  Refusing host;
  host.RegisterWorker(a);
  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  subProject* record = m->GetCurrentSubproject();
  EXPECT_FALSE(m->EndSubproject(false, false));
  EXPECT_EQ(Pending(5400, 62), 1) << Desk();
  EXPECT_EQ(m->GetCurrentSubproject(), record);
  EXPECT_EQ(GetCurrentProject(), record->GetProject());
  EXPECT_EQ(a->GetContainer(), nullptr) << "the links are built again";
  EXPECT_EQ(record->GetMasters().size(), 1u);
  host.refuse = false;
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(m->EndSubproject(false, false));
  EXPECT_EQ(GetCurrentProject(), m->GetMainProject());
  EXPECT_EQ(a->GetContainer(), &host);
  root->RegisterWorker(a);
}

// ---------------------------------------------------------------------------------------------------
// Opening, leaving and saving through the manager

TEST_F(SubprojectTest, OpeningAndLeavingSwapsTheEditedProjectAndItsNames) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  const kvstring mainFile = m->GetFileName();
  // Leaving when nothing is open changes nothing.
  EXPECT_TRUE(m->EndSubproject(false, false));
  EXPECT_EQ(m->GetProject(), m->GetMainProject());

  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  subProject* record = m->GetCurrentSubproject();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(m->GetProject(), record->GetProject());
  EXPECT_EQ(m->GetRoot(), a);
  EXPECT_EQ(m->GetFileName(), a->GetFilePath());
  EXPECT_EQ(m->GetShortName(), "part.vlr");
  EXPECT_EQ(m->GetTitle().str().rfind("part.vlr - ", 0), 0u) << m->GetTitle().str();
  EXPECT_TRUE(IsReadOnly(dir / "part.vlr")) << "the assembly's file is protected while it is edited";
  m->SetModified(true);
  EXPECT_FALSE(m->IsMainModified());

  // Opening the same assembly again leaves it (asking about the changes: No) and opens it from its record,
  // which kept the changes.
  answers = {IDNO};
  ASSERT_TRUE(m->StartSubproject(a));
  EXPECT_EQ(m->GetCurrentSubproject(), record);
  EXPECT_TRUE(m->IsModified());
  ASSERT_EQ(TakeBoxes().size(), 1u);

  // Left not for good: the record stays with its mark; the main project's names come back.
  answers = {IDNO};
  ASSERT_TRUE(m->EndSubproject(false, false));
  EXPECT_EQ(m->GetCurrentSubproject(), nullptr);
  EXPECT_EQ(m->GetSubprojects(), std::vector<subProject*>{record});
  EXPECT_TRUE(record->IsSubprojectModified());
  EXPECT_EQ(m->GetFileName(), mainFile);
  EXPECT_EQ(m->GetProject(), m->GetMainProject());
  EXPECT_EQ(GetCurrentProject(), m->GetMainProject());
  EXPECT_FALSE(m->IsModified());

  // Closing asks about the kept record's changes; Cancel keeps the project open.
  TakeBoxes();
  answers = {IDCANCEL};
  EXPECT_FALSE(m->Close(true));
  const std::vector<std::string> asked = TakeBoxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("[5460] a | "), std::string::npos) << asked[0];
  EXPECT_NE(m->GetProject(), nullptr);
  answers = {IDNO};
  EXPECT_TRUE(m->Close(true));
  EXPECT_TRUE(m->GetSubprojects().empty());
  EXPECT_FALSE(IsReadOnly(dir / "part.vlr")) << "the record gives the file's protection back";
}

TEST_F(SubprojectTest, OpeningIsRefusedInResearchForReadOnlyAndForSharedFiles) {
  manager* m = OpenModel(std::string(kModel) + "assembly a2=assembly( \"part.vlr\", n );\n");
  assembly* a = Assembly(m);
  assembly* a2 = Assembly(m, "a2");
  ASSERT_TRUE(a && a2) << Desk();

  // In research: a program error.
  m->GetProject()->SetFixed(true);
  EXPECT_THROW(m->StartSubproject(a), VeltoProgException);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("manager.StartSubproject:нельзя в состоянии исследования проекта"), std::string::npos)
      << errors.back();
  m->GetProject()->SetFixed(false);

  // Another assembly reads the same file: asked first (No: nothing opens).
  answers = {IDNO};
  EXPECT_TRUE(m->StartSubproject(a));
  EXPECT_EQ(m->GetCurrentSubproject(), nullptr);
  std::vector<std::string> shown = TakeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("[5458] " + a->GetFilePath().ToUpper().str()), std::string::npos) << shown[0];

  // Yes opens it; the other assembly of that file is then refused while the first one has its record.
  answers = {IDYES};
  ASSERT_TRUE(m->StartSubproject(a));
  ASSERT_NE(m->GetCurrentSubproject(), nullptr);
  TakeBoxes();
  EXPECT_TRUE(m->StartSubproject(a2));
  EXPECT_EQ(m->GetCurrentSubproject(), nullptr) << "the open subproject was left first";
  EXPECT_EQ(m->FindSubproject(a2), nullptr);
  shown = TakeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("[5463] " + a->GetFilePath().ToUpper().str() + " | a2 | a"), std::string::npos) << shown[0];
  ASSERT_TRUE(m->Close(false));
  CloseManager(m);

  // A read-only file without a record: text 324, nothing opened.
  manager* m2 = OpenModel();
  a = Assembly(m2);
  SetFileAttributes((dir / "part.vlr").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(m2->StartSubproject(a));
  EXPECT_EQ(m2->GetCurrentSubproject(), nullptr);
  shown = TakeBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "[324] " + a->GetFilePath().ToUpper().str());
}

TEST_F(SubprojectTest, SavingAnAssemblyWritesAFileThatReadsAgain) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  // The root is no assembly of the project: a program error.
  EXPECT_THROW(m->SaveSubproject(m->GetRoot()), VeltoProgException);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("manager.SaveSubproject:запись корневого агрегата"), std::string::npos);

  // Without a record: a temporary one; the records and the links are as before.
  mvkPassport* root = m->GetMainProject()->GetRoot();
  const std::vector<mvkPassport*> order = Items(*m->GetMainProject());
  ASSERT_TRUE(m->SaveSubproject(a)) << Desk();
  EXPECT_TRUE(m->GetSubprojects().empty());
  EXPECT_EQ(Items(*m->GetMainProject()), order);
  EXPECT_EQ(Child(a, "k")->GetSemantic(false), Child(root, "kk"));
  EXPECT_EQ(Child(a, "pt")->GetContainer(), Child(root, "b"));
  EXPECT_EQ(GetCurrentProject(), m->GetMainProject());
  EXPECT_EQ(m->GetFileName(), kvstring((dir / "model.vlr").string()));
  const std::string written = velto::test::ReadFile(dir / "part.vlr");
  EXPECT_EQ(written.find("b"), written.find("b=") == std::string::npos ? std::string::npos : written.find("b="))
      << written;
  EXPECT_NE(written.find("set parameter"), std::string::npos) << written;

  // With a subproject open, another assembly is written and the open one stays open with its links built;
  // the open one's own assembly is its project's root and is saved by the project's save.
  velto::test::WriteFile(dir / "other.vlr", "scalar w=1;\n");
  ASSERT_TRUE(m->StartSubproject(a));
  m->SetModified(true);
  EXPECT_THROW(m->SaveSubproject(a), VeltoProgException);
  answers = {IDNO};
  ASSERT_TRUE(m->EndSubproject(false, false));
  CloseManager(m);
  m = OpenModel(std::string(kModel) + "assembly c=assembly( \"other.vlr\", n );\n");
  ASSERT_NE(m->GetProject(), nullptr) << Desk();
  a = Assembly(m);
  assembly* c = Assembly(m, "c");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(m->StartSubproject(a));
  subProject* record = m->GetCurrentSubproject();
  ASSERT_TRUE(m->SaveSubproject(c)) << Desk();
  EXPECT_EQ(m->GetCurrentSubproject(), record);
  EXPECT_EQ(m->GetSubprojects(), std::vector<subProject*>{record});
  EXPECT_EQ(a->GetContainer(), nullptr);
  EXPECT_EQ(Child(a, "pt")->GetContainer(), a);
  EXPECT_EQ(GetCurrentProject(), record->GetProject());
  EXPECT_EQ(m->GetFileName(), a->GetFilePath());
  EXPECT_TRUE(IsReadOnly(dir / "part.vlr")) << "the open subproject's file keeps its protection";
  EXPECT_EQ(velto::test::ReadFile(dir / "other.vlr").find("scalar w=1;"), 0u) << velto::test::ReadFile(dir / "other.vlr");
  ASSERT_TRUE(m->EndSubproject(true, false));

  // The written file is the assembly again: a project that names it reads it.
  CloseManager(m);
  manager* again = OpenText(kModel);
  ASSERT_NE(again->GetProject(), nullptr) << Desk();
  assembly* reread = Assembly(again);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(Value(Child(reread, "free")), 5.0);
  EXPECT_EQ(Child(reread, "k")->GetSemantic(false), Child(again->GetMainProject()->GetRoot(), "kk"));
}

// A study changed a value inside the assembly: keeping the study's values gives the assembly a kept record
// marked changed, with its links tied back at once; closing the project asks to write it into the
// assembly's file, which then holds the value.
TEST_F(SubprojectTest, AnAssemblyChangedByAStudyIsKeptAndWrittenOnClose) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  mvkPassport* root = m->GetMainProject()->GetRoot();
  auto* free = dynamic_cast<mvkBaseVariable*>(Child(a, "free"));
  auto* kk = dynamic_cast<mvkBaseVariable*>(Child(root, "kk"));
  ASSERT_TRUE(free && kk);
  for (double value : {7.25, 8.5}) {
    SCOPED_TRACE(value);
    m->studyId = 248;
    free->SetStudyValue(value);
    kk->SetStudyValue(3.0);  // the root's own: no record
    answers = {IDYES};
    ASSERT_TRUE(m->AcceptStudyValues(false));
    ASSERT_EQ(m->GetSubprojects().size(), 1u) << "one record, kept by the next study too";
    subProject* record = m->GetSubprojects()[0];
    EXPECT_EQ(record->GetRoot(), a);
    EXPECT_TRUE(record->IsSubprojectModified());
    EXPECT_FALSE(record->IsBuilt());
    EXPECT_EQ(m->GetCurrentSubproject(), nullptr);
    EXPECT_EQ(GetCurrentProject(), m->GetMainProject());
    EXPECT_EQ(Child(a, "k")->GetSemantic(false), Child(root, "kk"));
    EXPECT_EQ(Child(a, "pt")->GetContainer(), Child(root, "b"));
    EXPECT_EQ(Value(Child(a, "free")), value);
  }
  TakeBoxes();
  answers = {IDYES, IDNO};  // write the assembly; not the project
  ASSERT_TRUE(m->Close(true)) << Desk();
  const std::vector<std::string> asked = TakeBoxes();
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked[0].find("[5460] a | "), std::string::npos) << asked[0];
  CloseManager(m);

  manager* again = Open("model.vlr");
  ASSERT_NE(again->GetProject(), nullptr) << Desk();
  EXPECT_EQ(Value(Child(Assembly(again), "free")), 8.5);
  EXPECT_EQ(Value(Child(again->GetMainProject()->GetRoot(), "kk")), 2.0) << "the project itself was not saved";
}

// Open a project, open an assembly as a subproject, change a value, save it, leave it, save the project and
// open it again: the value and every link are there, and the same links are cut again.
TEST_F(SubprojectTest, AChangedSubprojectSurvivesSavingAndReopening) {
  manager* m = OpenModel();
  assembly* a = Assembly(m);
  ASSERT_TRUE(m->StartSubproject(a)) << Desk();
  auto* free = dynamic_cast<mvkScalar*>(Child(a, "free"));
  ASSERT_NE(free, nullptr);
  auto* number = dynamic_cast<mvkValue*>(free->GetParameterRaw(0));
  ASSERT_NE(number, nullptr);
  number->SetRawValue(7.25);
  number->SetText("7.25");
  ASSERT_TRUE(free->Propagate(false, false));
  m->SetModified(true);
  ASSERT_TRUE(m->Save()) << Desk();
  EXPECT_FALSE(m->IsModified());
  ASSERT_TRUE(m->EndSubproject(false, false));
  EXPECT_TRUE(TakeBoxes().empty()) << "a saved subproject is left without a question";
  m->SetModified(true);
  ASSERT_TRUE(m->Save()) << Desk();
  CloseManager(m);

  manager* again = OpenText(velto::test::ReadFile(dir / "model.vlr"));
  ASSERT_NE(again->GetProject(), nullptr) << Desk();
  mvkPassport* root = again->GetMainProject()->GetRoot();
  a = Assembly(again);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Value(Child(a, "free")), 7.25);
  EXPECT_EQ(Child(a, "k")->GetSemantic(false), Child(root, "kk"));
  EXPECT_EQ(Child(a, "k2")->GetSemantic(false), Child(root, "kk"));
  EXPECT_EQ(Child(a, "pt")->GetContainer(), Child(root, "b"));
  EXPECT_EQ(Value(Child(root, "outside")), 12.0);
  ASSERT_TRUE(again->StartSubproject(a)) << Desk();
  subProject* record = again->GetCurrentSubproject();
  ASSERT_EQ(record->GetMasters().size(), 1u);
  EXPECT_EQ(record->GetMasters()[0]->master, Child(root, "b"));
  EXPECT_EQ(record->GetParameters().size(), 2u);
  EXPECT_EQ(record->GetExported(), (std::vector<mvkPassport*>{Child(a, "k"), Child(a, "v")}));
  ASSERT_TRUE(again->EndSubproject(true, false));
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << Desk();
}
