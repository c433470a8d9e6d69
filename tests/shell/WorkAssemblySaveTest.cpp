// The frame's save of the work assembly in the running program: the open subproject written under a new
// name when its file is shared with another assembly, a project without a file name saved under the name
// the user gives, and the subproject kept open whenever nothing was written.
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/Subproject.h"
#include "model/Values.h"
#include "platform/WinFileDialog.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "shell/VeltoDoc.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two assemblies read part.vlr; b hosts a point of a, and a's formal k is bound to kk.
const char* kPart =
    "scalar k=1;\n"
    "scalar free=5;\n"
    "point pt=point( 0 [m], 0 [m], 1 [m] );\n"
    "set parameter = k;\n";

const char* kModel =
    "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
    "node n=nodePoint( p0 );\n"
    "scalar kk=2;\n"
    "assembly a=assembly( \"part.vlr\", n, #k = kk );\n"
    "assembly a2=assembly( \"part.vlr\", n );\n"
    "body b=body(  );\n"
    "body b < ( a.pt );\n";

class WorkAssemblySave : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<velto::test::RunningProgram>();
    // Every numbered message names its number and its first argument (the wording is the resources').
    velto::DeskServices desk = velto::GetDeskServices();
    desk.messageText = [](int id, kvstring& text) {
      text = kvstring("[") + kvstring(id) + "] @1";
      return true;
    };
    velto::SetDeskServices(desk);
    // Boxes are answered in turn (No once the answers run out); their texts are kept.
    platform::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
      asked_.push_back(text ? text : "");
      if (answers_.empty()) return IDNO;
      const int a = answers_.front();
      answers_.erase(answers_.begin());
      return a;
    });
    // The save-name question takes the names in turn and is cancelled once they run out.
    velto::doc::SetSaveNameChooser(
        [this](int titleId, const std::vector<std::pair<int, const char*>>&, const char*, kvstring* name) {
          titles_.push_back(titleId);
          if (names_.empty()) return false;
          *name = kvstring(names_.front().string());
          names_.erase(names_.begin());
          return true;
        });
    platform::SetFileDialogHook([](const platform::FileDialogRequest&) { return platform::FileDialogAnswer{}; });
  }
  void TearDown() override {
    platform::SetFileDialogHook(nullptr);
    velto::doc::SetSaveNameChooser({});
    platform::SetMessageBoxHook({});
    program_.reset();
  }

  manager* OpenModel() {
    velto::test::WriteFile(dir_ / "part.vlr", kPart);
    velto::test::WriteFile(dir_ / "model.vlr", kModel);
    return OpenFile(dir_ / "model.vlr");
  }
  static manager* OpenFile(const fs::path& p) {
    manager* m = CreateProjectManager();
    EXPECT_TRUE(m->Open(kvstring(p.string()), true, false));
    return m;
  }
  static assembly* Assembly(manager* m, const char* name) {
    return dynamic_cast<assembly*>(m->GetMainProject()->GetRoot()->FindChild(name));
  }
  static double Value(mvkPassport* s) {
    auto* v = dynamic_cast<mvkBaseVariable*>(s);
    double x = -1e300;
    if (v) v->calc_value(&x);
    return x;
  }
  static void SetFree(assembly* a, double value) {
    auto* free = dynamic_cast<mvkScalar*>(a->FindChild("free"));
    ASSERT_NE(free, nullptr);
    auto* number = dynamic_cast<mvkValue*>(free->GetParameterRaw(0));
    ASSERT_NE(number, nullptr);
    number->SetRawValue(value);
    number->SetText(kvstring(std::to_string(value)));
    ASSERT_TRUE(free->Propagate(false, false));
  }
  // The numbers of the messages shown since the last call ("[5459]", ...), or the whole text of others.
  std::vector<std::string> TakeAsked() {
    std::vector<std::string> out;
    for (const std::string& t : asked_) out.push_back(t.rfind("[", 0) == 0 ? t.substr(0, t.find(']') + 1) : t);
    asked_.clear();
    return out;
  }
  // Opens a as a subproject (its shared file agreed to) and changes its value `free`.
  void StartChanged(manager* m, assembly* a) {
    answers_ = {IDYES};
    ASSERT_TRUE(m->StartSubproject(a));
    ASSERT_NE(m->GetCurrentSubproject(), nullptr);
    SetFree(a, 7.25);
    m->SetModified(true);
    asked_.clear();
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::vector<std::string> asked_;
  std::vector<int> answers_;
  std::vector<fs::path> names_;
  std::vector<int> titles_;
};

// Leaving a changed subproject whose file another assembly reads: No to writing into the shared file,
// Yes to another name. The subproject goes to the new file, which reads again with the change; the other
// assembly and the shared file keep the old contents.
TEST_F(WorkAssemblySave, YesToAnotherNameWritesTheSubprojectThere) {
  manager* m = OpenModel();
  assembly* a = Assembly(m, "a");
  ASSERT_TRUE(a && Assembly(m, "a2"));
  const std::string shared = velto::test::ReadFile(dir_ / "part.vlr");
  StartChanged(m, a);

  const fs::path moved = dir_ / "moved.vlr";
  names_ = {moved};
  answers_ = {IDNO, IDYES};
  mvkPassport* k = a->FindChild("k");
  ASSERT_TRUE(m->EndSubproject(false, false));
  EXPECT_EQ(TakeAsked(), (std::vector<std::string>{"[5459]", "[5464]"}));
  EXPECT_EQ(titles_, std::vector<int>{13});
  EXPECT_EQ(m->GetCurrentSubproject(), nullptr);
  EXPECT_EQ(velto::test::ReadFile(dir_ / "part.vlr"), shared);
  EXPECT_EQ(GetFileAttributes((dir_ / "part.vlr").c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
      << "the old file is no longer protected";
  EXPECT_FALSE(platform::IsFileMarkedOpen((dir_ / "part.vlr").string())) << "nor marked open";
  EXPECT_EQ(a->GetFilePath().ToUpper(), kvstring(moved.string()).ToUpper());
  EXPECT_TRUE(m->IsMainModified()) << "the main project names the new file now";
  // Tied back as it was: the same objects (not read again from the new file), with their links.
  mvkPassport* mainRoot = m->GetMainProject()->GetRoot();
  EXPECT_EQ(a->FindChild("k"), k);
  EXPECT_EQ(k->GetSemantic(false), mainRoot->FindChild("kk"));
  EXPECT_EQ(a->FindChild("pt")->GetContainer(), mainRoot->FindChild("b"));

  // Saved and read again: a comes from the new file with the change and its links, a2 from the old one.
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  DestroyProjectManager(m);
  manager* again = OpenFile(dir_ / "model.vlr");
  ASSERT_NE(again->GetProject(), nullptr);
  mvkPassport* root = again->GetMainProject()->GetRoot();
  assembly* a1 = Assembly(again, "a");
  assembly* a2 = Assembly(again, "a2");
  ASSERT_TRUE(a1 && a2);
  EXPECT_EQ(Value(a1->FindChild("free")), 7.25);
  EXPECT_EQ(Value(a2->FindChild("free")), 5.0);
  EXPECT_EQ(a1->FindChild("k")->GetSemantic(false), root->FindChild("kk"));
  EXPECT_EQ(a1->FindChild("pt")->GetContainer(), root->FindChild("b"));
  ASSERT_TRUE(again->Close(false));
  DestroyProjectManager(again);
}

// Nothing written under another name (the name question cancelled, a folder that does not exist): the
// subproject stays open with its change and leaving answers false. The frame's save-as command then
// writes it under a new name, after which it is left without a question.
TEST_F(WorkAssemblySave, ASubprojectNotWrittenElsewhereStaysOpen) {
  manager* m = OpenModel();
  assembly* a = Assembly(m, "a");
  ASSERT_NE(a, nullptr);
  StartChanged(m, a);
  subProject* record = m->GetCurrentSubproject();

  for (const fs::path& name : {fs::path(), dir_ / "gone" / "moved.vlr"}) {
    SCOPED_TRACE(name.string());
    names_.clear();
    if (!name.empty()) names_.push_back(name);
    answers_ = {IDNO, IDYES};
    EXPECT_FALSE(m->EndSubproject(false, false));
    const std::vector<std::string> asked = TakeAsked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[1], "[5464]");
    EXPECT_EQ(m->GetCurrentSubproject(), record);
    EXPECT_EQ(m->GetProject(), record->GetProject());
    EXPECT_TRUE(m->IsModified());
    EXPECT_EQ(a->GetFilePath().ToUpper(), kvstring((dir_ / "part.vlr").string()).ToUpper());
    EXPECT_EQ(a->GetContainer(), nullptr) << "the links stay cut";
  }

  const fs::path moved = dir_ / "sub.vlr";
  names_ = {moved};
  ASSERT_EQ(velto::test::ChooseFromFrameMenu(1105), velto::test::MenuChoice::kChosen) << "File > Save as";
  ASSERT_TRUE(fs::exists(moved));
  EXPECT_NE(velto::test::ReadFile(moved).find("7.25"), std::string::npos) << velto::test::ReadFile(moved);
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(m->GetCurrentSubproject(), record);
  ASSERT_TRUE(m->EndSubproject(true, false));
  EXPECT_TRUE(TakeAsked().empty());
  EXPECT_EQ(a->GetFilePath().ToUpper(), kvstring(moved.string()).ToUpper());
  ASSERT_TRUE(m->Close(false));
  DestroyProjectManager(m);
}

// A project without a file name: the save asks for one (cancelled: not saved, the close stays open) and
// writes there.
TEST_F(WorkAssemblySave, AProjectWithoutANameIsSavedUnderTheNameAsked) {
  manager* m = CreateProjectManager();
  ASSERT_TRUE(m->New());
  auto* note = new mvkStringDef(-1, nullptr);
  note->SetString("keep me");
  m->GetProject()->Insert(note);
  m->GetRoot()->SetChild(note, false);
  m->GetRoot()->RegisterWorker(note);
  ASSERT_EQ(m->GetRoot()->GetTableObject()->Add("note", note, false), 0);
  m->SetModified(true);

  answers_ = {IDYES};
  EXPECT_FALSE(m->Close(true));
  EXPECT_EQ(titles_, std::vector<int>{13});
  EXPECT_NE(m->GetProject(), nullptr);
  EXPECT_TRUE(m->IsModified());

  const fs::path named = dir_ / "named.vlr";
  names_ = {named};
  answers_ = {IDYES};
  ASSERT_TRUE(m->Close(true));
  EXPECT_EQ(titles_.size(), 2u);
  DestroyProjectManager(m);
  manager* again = OpenFile(named);
  ASSERT_NE(again->GetProject(), nullptr);
  auto* kept = dynamic_cast<mvkString*>(again->GetRoot()->FindChild("note"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetString(), "keep me");
  ASSERT_TRUE(again->Close(false));
  DestroyProjectManager(again);
}

}  // namespace
