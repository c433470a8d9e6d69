// The project manager: round trips through the project files, every failure path leaving the file on
// disk and the project in memory as they were, saves that replace the file only when complete, the
// backup, the reload buffer, switching between two open projects, titles, settings and the last project.
#include "files/ProjectManager.h"

#include "expressions/ExpressionCompiler.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinRegistry.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;
namespace fs = std::filesystem;

namespace {

struct Box {
  std::string text;
  UINT type;
};

// One entry per object of a project, in project order: what a round trip must keep.
using Signature = std::vector<std::tuple<int, int, std::string, int>>;

Signature SignatureOf(project* p) {
  Signature s;
  if (!p) return s;
  // Full names are taken from the project's own root.
  project* current = GetCurrentProject();
  SetCurrentProject(p);
  for (mvkPassport* obj : velto::model::detail::Items(*p)) {
    kvstring name;
    if (obj->GetNameIndex() >= 0) obj->GetFullName(name);
    s.emplace_back(obj->GetType(false), obj->GetSubtype(), name.str(), obj->GetParameterCount());
  }
  SetCurrentProject(current);
  return s;
}

// What a project file carries: every object except the root assembly and the root's own parameter
// objects, in any order.
Signature ContentOf(project* p) {
  Signature all = SignatureOf(p);
  Signature s;
  assembly* root = p->GetRoot();
  std::vector<mvkPassport*> items = velto::model::detail::Items(*p);
  for (std::size_t i = 0; i < items.size(); ++i) {
    mvkPassport* obj = items[i];
    if (obj == root) continue;
    bool rootParameter = false;
    for (int k = 0; k < root->GetParameterCount(); ++k) rootParameter |= root->GetParameterRaw(k) == obj;
    if (!rootParameter) s.push_back(all[i]);
  }
  std::sort(s.begin(), s.end());
  return s;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Read-only by its mode, or marked open by a running program.
bool IsReadOnly(const fs::path& p) {
  const DWORD a = GetFileAttributes(p.string().c_str());
  return a != INVALID_FILE_ATTRIBUTES && ((a & FILE_ATTRIBUTE_READONLY) || platform::IsFileMarkedOpen(p.string()));
}

void MakeWritable(const fs::path& p) { SetFileAttributes(p.string().c_str(), FILE_ATTRIBUTE_NORMAL); }

class ProjectManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    platform::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT type) {
      boxes.push_back({text ? text : "", type});
      return answer;
    });
    // Every numbered text exists (the wording is the resource files' business).
    velto::DeskServices desk;
    desk.messageText = [](int id, kvstring& text) {
      text = kvstring("E: message ") + kvstring(id) + " @1";
      return true;
    };
    desk.resourceText = [](int id, kvstring& text) {
      text = kvstring("text ") + kvstring(id) + " @1";
      return true;
    };
    velto::SetDeskServices(desk);
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    makers.UseProgramMakers();
    const kvstring root = WindowShell::GetRegistryRoot();
    for (const char* key : {"\\Welcome", "\\Properties", "\\Import"}) {
      HKEY k = nullptr;
      if (RegOpenKeyEx(HKEY_CURRENT_USER, (root + key).c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
        for (const char* v : {"Last project", "Show", "SaveBitmap", "WriteCache", "Highlight", "TriangulationDeflection"})
          RegDeleteValue(k, v);
        RegCloseKey(k);
      }
    }
    GetProgramProperties() = ProgramProperties{};
    // Switching projects changes the working folder to the project's folder; a test starts in one that
    // exists (an earlier test's folder is gone).
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
  }

  void TearDown() override {
    velto::files::SetSaveFaultHook({});
    for (manager* m : managers) {
      m->Close(false);
      delete m;
    }
    manager::MakeCurrent(nullptr);
    SetCurrentProject(nullptr);
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) MakeWritable(e.path());
    platform::SetMessageBoxHook({});
    velto::SetErrorBoxHandler(nullptr);
    velto::SetDeskServices({});
    GetInfoDesk()->SetTop(0);
    ClearUnitSystems();
    makers.Restore();
  }

  velto::test::MakerScope makers;

  manager* NewManager() {
    auto* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    managers.push_back(m);
    return m;
  }

  // A new project with a few named objects of the root assembly.
  manager* NewProject() {
    manager* m = NewManager();
    EXPECT_TRUE(m->New());
    Text(Add(m, 122, 2, "title"), "pendulum");
    Text(Add(m, 122, 2, "note"), "a note");
    return m;
  }

  mvkPassport* Add(manager* m, int t, int s, const char* name) {
    project* p = m->GetProject();
    assembly* root = p->GetRoot();
    mvkPassport* obj = project::MakeObject(t, s);
    EXPECT_NE(obj, nullptr) << t << "/" << s;
    if (!obj) return nullptr;
    p->Insert(obj);
    root->SetChild(obj, false);
    root->RegisterWorker(obj);
    EXPECT_EQ(root->GetTableObject()->Add(name, obj, false), 0);
    m->SetModified(true);
    return obj;
  }

  static void Text(mvkPassport* s, const char* text) {
    if (auto* def = dynamic_cast<mvkStringDef*>(s)) def->SetString(text);
  }

  kvstring Path(const std::string& name) const { return kvstring((dir / name).string()); }

  int DeskNumber(int group) const {
    InfoDesk* desk = GetInfoDesk();
    for (int i = desk->count() - 1; i >= 0; --i) {
      if (desk->GetPending(i).group == group) return desk->GetPending(i).number;
    }
    return -1;
  }

  TempDir dir;
  std::vector<manager*> managers;
  std::vector<Box> boxes;
  int answer = IDOK;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Round trips

TEST_F(ProjectManagerTest, BinaryAndPackedRoundTripsKeepTheObjectList) {
  for (const char* file : {"model.vbp", "model.vpp"}) {
    SCOPED_TRACE(file);
    const bool packed = std::string(file).find(".vpp") != std::string::npos;
    manager* m = NewProject();
    const Signature before = ContentOf(m->GetProject());
    m->SetFileName(Path(file));
    boxes.clear();
    ASSERT_TRUE(m->Save());
    EXPECT_FALSE(m->IsModified());
    EXPECT_EQ(m->GetTitle().Find(kvstring("*")), -1);
    EXPECT_EQ(m->GetRoot()->TestFlags(assembly::kPacked), packed);
    const std::string bytes = ReadFile(dir / file);
    ASSERT_GE(bytes.size(), 11u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("vpp003\0", 7));
    EXPECT_EQ(bytes[7], packed ? 1 : 0);
    // The packed save tells the user (5300/67, a warning box).
    EXPECT_EQ(boxes.size(), packed ? 1u : 0u);
    // The open project's file carries the read-only mark until it is closed.
    EXPECT_TRUE(IsReadOnly(dir / file));
    ASSERT_TRUE(m->Close(true));
    EXPECT_FALSE(IsReadOnly(dir / file));
    EXPECT_EQ(m->GetProject(), nullptr);

    ASSERT_TRUE(m->Open(Path(file), false, false));
    const Signature reopened = SignatureOf(m->GetProject());
    EXPECT_EQ(ContentOf(m->GetProject()), before);
    EXPECT_FALSE(m->IsModified());
    EXPECT_EQ(m->GetFileName(), Path(file));
    EXPECT_EQ(m->GetTitle(), kvstring(file) + " - " + GetProgramCaption());
    EXPECT_EQ(m->GetRoot()->TestFlags(assembly::kPacked), packed);

    // From here on the file is stable: save, close, open, save gives the same bytes and the same list.
    ASSERT_TRUE(m->Save());
    const std::string stable = ReadFile(dir / file);
    ASSERT_TRUE(m->Close(false));
    ASSERT_TRUE(m->Open(Path(file), false, false));
    EXPECT_EQ(SignatureOf(m->GetProject()), reopened);
    ASSERT_TRUE(m->Save());
    EXPECT_EQ(ReadFile(dir / file), stable);
  }
}

TEST_F(ProjectManagerTest, TextRoundTripWritesTheVlrNameAndKeepsABackup) {
  manager* m = NewProject();
  const Signature content = ContentOf(m->GetProject());
  // A project named with another extension is written in the text form under ".vlr" and takes that name.
  WriteFile(dir / "model.vlr", "// an older text\n");
  m->SetFileName(Path("model.txt"));
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(m->GetFileName(), Path("model.vlr"));
  EXPECT_FALSE(fs::exists(dir / "model.txt"));
  EXPECT_EQ(ReadFile(dir / "model.bak"), "// an older text\n");
  const std::string text = ReadFile(dir / "model.vlr");
  EXPECT_NE(text.find("pendulum"), std::string::npos);
  ASSERT_TRUE(m->Close(true));

  ASSERT_TRUE(m->Open(Path("model.vlr"), false, false));
  EXPECT_EQ(ContentOf(m->GetProject()), content);
  const Signature reopened = SignatureOf(m->GetProject());
  MakeWritable(dir / "model.vlr");
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadFile(dir / "model.vlr"), text);
  EXPECT_EQ(ReadFile(dir / "model.bak"), text);
  ASSERT_TRUE(m->Close(false));
  ASSERT_TRUE(m->Open(Path("model.vlr"), false, false));
  EXPECT_EQ(SignatureOf(m->GetProject()), reopened);
}

TEST_F(ProjectManagerTest, SaveKeepsThePreviousFileAsBackupAndLeavesNoStrayFiles) {
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  const std::string first = ReadFile(dir / "model.vbp");
  Add(m, 122, 2, "extra");
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(ReadFile(dir / "model.bak"), first);
  EXPECT_NE(ReadFile(dir / "model.vbp"), first);
  // Beside the saved file: its backup and the mark of the open project.
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".model.vbp.lock", "model.bak", "model.vbp"}));
}

TEST_F(ProjectManagerTest, PackingWritesACopyWithoutRenamingTheProject) {
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Packing(Path("copy.vpp")));
  EXPECT_EQ(m->GetFileName(), Path("model.vbp"));
  EXPECT_EQ(ReadFile(dir / "copy.vpp")[7], 1);
  EXPECT_FALSE(m->GetRoot()->TestFlags(assembly::kPacked));
}

// ---------------------------------------------------------------------------------------------------
// Saves that fail

TEST_F(ProjectManagerTest, AFailedWriteLeavesTheOldFileAndTheModifiedProject) {
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  const std::string saved = ReadFile(dir / "model.vbp");
  Add(m, 122, 2, "unsaved");
  const Signature edited = SignatureOf(m->GetProject());

  // The process "dies" after writing half of the new file: the temporary file is cut and the save stops.
  int calls = 0;
  velto::files::SetSaveFaultHook([&](const kvstring& temp) {
    ++calls;
    const std::string native = platform::NativePath(temp.ToUtf8());
    EXPECT_EQ(fs::path(native).parent_path(), dir.path());
    fs::resize_file(native, fs::file_size(native) / 2);
    return false;
  });
  EXPECT_FALSE(m->Save());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadFile(dir / "model.vbp"), saved);
  EXPECT_TRUE(m->IsModified());
  EXPECT_NE(m->GetTitle().Find(kvstring("*")), -1);
  EXPECT_EQ(SignatureOf(m->GetProject()), edited);
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".model.vbp.lock", "model.vbp"}));
  const Signature content = ContentOf(m->GetProject());
  EXPECT_FALSE(boxes.empty());  // the failure is shown

  // Closing with "Yes, save" fails the same way: the project stays open and is asked about again.
  answer = IDYES;
  boxes.clear();
  EXPECT_FALSE(m->Close(true));
  ASSERT_NE(m->GetProject(), nullptr);
  EXPECT_TRUE(m->IsModified());
  boxes.clear();
  EXPECT_FALSE(m->Close(true));
  EXPECT_FALSE(boxes.empty());
  EXPECT_EQ(ReadFile(dir / "model.vbp"), saved);

  // Once the disk works again the same close saves and closes.
  velto::files::SetSaveFaultHook({});
  ASSERT_TRUE(m->Close(true));
  ASSERT_TRUE(m->Open(Path("model.vbp"), true, false));
  EXPECT_EQ(ContentOf(m->GetProject()), content);
}

TEST_F(ProjectManagerTest, SavesThatCannotWriteReportFailure) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(const fs::path&)> prepare;
    int deskNumber;  // (5300, n) expected on the desk
  };
  const std::vector<Case> cases = {
      // An object the text writer cannot put into words (a scalar without a value): the text would lose
      // it, so nothing may count as saved.
      {"text that would lose an object", "model.vlr", [](const fs::path& d) { WriteFile(d / "model.vlr", "old"); }, 6},
      // The folder is gone: the new file cannot even be created.
      {"missing folder", "gone/model.vbp", [](const fs::path&) {}, 7},
      // The folder refuses new files.
      {"folder without write access", "locked/model.vbp",
       [](const fs::path& d) {
         fs::create_directory(d / "locked");
         WriteFile(d / "locked" / "model.vbp", "old");
         fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
       },
       90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (::geteuid() == 0 && c.deskNumber == 90) continue;  // root writes into any folder
    c.prepare(dir.path());
    const bool existed = fs::exists(dir / c.file);
    const std::string before = existed ? ReadFile(dir / c.file) : std::string();
    manager* m = NewProject();
    if (c.deskNumber == 6) Add(m, 121, 2, "mass");
    m->SetFileName(Path(c.file));
    GetInfoDesk()->SetTop(0);
    boxes.clear();
    EXPECT_FALSE(m->Save());
    // The failure is shown in a box or left on the desk for the output window.
    const std::string shown = "message " + std::to_string(5300 + c.deskNumber);
    const bool inBox = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.text.find(shown) != std::string::npos; });
    EXPECT_TRUE(inBox || DeskNumber(5300) == c.deskNumber);
    EXPECT_TRUE(m->IsModified());
    EXPECT_EQ(fs::exists(dir / c.file), existed);
    if (existed) {
      EXPECT_EQ(ReadFile(dir / c.file), before);
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (fs::exists(dir / "locked")) fs::permissions(dir / "locked", fs::perms::owner_all);
    GetInfoDesk()->SetTop(0);
  }
}

TEST_F(ProjectManagerTest, AProjectReadOnlyFromTheStartIsNeverOverwritten) {
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  SetFileAttributes((dir / "model.vbp").string().c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string saved = ReadFile(dir / "model.vbp");

  // Not quiet: the question (323) comes first; Cancel opens nothing.
  answer = IDCANCEL;
  boxes.clear();
  EXPECT_FALSE(m->Open(Path("model.vbp"), false, false));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(m->GetProject(), nullptr);

  ASSERT_TRUE(m->Open(Path("model.vbp"), true, false));
  EXPECT_TRUE(m->IsReadOnly());
  Add(m, 122, 2, "more");
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(m->Save());
  EXPECT_EQ(ReadFile(dir / "model.vbp"), saved);
  EXPECT_TRUE(m->IsModified());
  ASSERT_TRUE(m->Close(false));
  EXPECT_TRUE(IsReadOnly(dir / "model.vbp"));  // it was read-only before the program opened it
}

// ---------------------------------------------------------------------------------------------------
// Opening and reloading that fail

TEST_F(ProjectManagerTest, FilesThatCannotBeReadLeaveNoProjectAndTouchNothing) {
  manager* other = NewProject();
  const Signature otherBefore = SignatureOf(other->GetProject());
  manager* good = NewProject();
  good->SetFileName(Path("good.vbp"));
  ASSERT_TRUE(good->Save());
  const std::string valid = ReadFile(dir / "good.vbp");
  ASSERT_TRUE(good->Close(false));

  struct Case {
    const char* file;
    std::string bytes;  // empty: no file
    int deskNumber;  // (5300, n) left for the output window; 0: the text reader's own group
  };
  const std::vector<Case> cases = {
      {"missing.vbp", "", 7},
      {"tag.vbp", "not a project file at all", 69},
      {"cut.vbp", valid.substr(0, valid.size() / 2), 71},
      {"text.vlr", "this is ( not a model", 0},
      {"cad.vbg", "x", 94},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.bytes.empty()) WriteFile(dir / c.file, c.bytes);
    manager* m = NewManager();
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(m->Open(Path(c.file), false, false));
    EXPECT_EQ(m->GetProject(), nullptr);
    EXPECT_EQ(m->GetFileName(), Path(c.file));  // the name that failed is kept
    EXPECT_EQ(m->GetTitle(), GetProgramCaption());
    if (c.deskNumber) {
      EXPECT_EQ(DeskNumber(5300), c.deskNumber);
    }
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadFile(dir / c.file), c.bytes);
      EXPECT_FALSE(IsReadOnly(dir / c.file));
    }
  }
  EXPECT_EQ(SignatureOf(other->GetProject()), otherBefore);
}

TEST_F(ProjectManagerTest, ReloadThroughTheBufferKeepsNameAndModifiedState) {
  // A file planted where a fixed buffer name would be: it must never be written through.
  WriteFile(dir / "victim.txt", "precious");
  fs::create_symlink(dir / "victim.txt", dir / "buffer.tmp");

  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  Add(m, 122, 2, "unsaved");
  const Signature edited = ContentOf(m->GetProject());
  ASSERT_TRUE(m->Reload(false));
  EXPECT_EQ(ContentOf(m->GetProject()), edited);
  EXPECT_EQ(m->GetFileName(), Path("model.vbp"));
  EXPECT_TRUE(m->IsModified());
  EXPECT_NE(m->GetTitle().Find(kvstring("*")), -1);
  EXPECT_EQ(GetCurrentProject(), m->GetProject());
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "precious");
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".model.vbp.lock", "buffer.tmp", "model.vbp", "victim.txt"}));

  // A project that never had a name stays without one, modified.
  manager* unnamed = NewProject();
  ASSERT_TRUE(unnamed->Reload(false));
  EXPECT_TRUE(unnamed->GetFileName().IsEmpty());
  EXPECT_TRUE(unnamed->IsModified());
}

TEST_F(ProjectManagerTest, AFailedReloadKeepsTheProjectInMemory) {
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  Add(m, 122, 2, "unsaved");
  project* before = m->GetProject();
  const Signature edited = SignatureOf(before);
  // Another program damaged the file meanwhile.
  MakeWritable(dir / "model.vbp");
  WriteFile(dir / "model.vbp", "damaged");
  EXPECT_FALSE(m->Reload(true));
  EXPECT_EQ(m->GetProject(), before);
  EXPECT_EQ(GetCurrentProject(), before);
  EXPECT_EQ(SignatureOf(m->GetProject()), edited);
  EXPECT_TRUE(m->IsModified());
  EXPECT_EQ(ReadFile(dir / "model.vbp"), "damaged");
}

// ---------------------------------------------------------------------------------------------------
// Two projects, titles

TEST_F(ProjectManagerTest, AFileOpenInAnotherDocumentIsReopenedThereOrLeftAlone) {
  manager* first = NewProject();
  first->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(first->Save());
  Add(first, 122, 2, "unsaved");
  const Signature edited = SignatureOf(first->GetProject());

  // Cancel: the open document becomes current and nothing else changes.
  manager* second = NewManager();
  answer = IDCANCEL;
  boxes.clear();
  EXPECT_FALSE(second->Open(Path("model.vbp"), false, false));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(second->GetProject(), nullptr);
  EXPECT_EQ(GetCurrentManager(), first);
  EXPECT_EQ(SignatureOf(first->GetProject()), edited);

  // Quiet: the file is read again in its own document, and its unsaved edits are asked about first
  // (Cancel keeps them).
  boxes.clear();
  EXPECT_FALSE(second->Open(Path("model.vbp"), true, false));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(SignatureOf(first->GetProject()), edited);
  EXPECT_TRUE(first->IsModified());

  // "No" to saving: the document holds the file's state again; this manager still holds nothing.
  answer = IDNO;
  EXPECT_FALSE(second->Open(Path("model.vbp"), true, false));
  ASSERT_NE(first->GetProject(), nullptr);
  EXPECT_FALSE(first->IsModified());
  EXPECT_EQ(second->GetProject(), nullptr);
}

TEST_F(ProjectManagerTest, SwitchingProjectsSwapsModelTimeAndStateNumber) {
  manager* a = NewProject();
  velto::kernel_link::SetModelTime(1.5);
  velto::kernel_link::SetStateNumber(12);
  manager* b = NewProject();  // made current by its creation
  EXPECT_EQ(GetCurrentManager(), b);
  EXPECT_EQ(GetCurrentProject(), b->GetProject());
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 0.0);
  velto::kernel_link::SetModelTime(7.25);
  velto::kernel_link::SetStateNumber(3);

  EXPECT_TRUE(manager::MakeCurrent(a));
  EXPECT_EQ(GetCurrentProject(), a->GetProject());
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 1.5);
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), 12);
  EXPECT_TRUE(manager::MakeCurrent(a));  // already current: nothing changes

  // A computation holds the command lock: the switch is refused with a box and nothing changes.
  a->DisableCommands();
  boxes.clear();
  EXPECT_FALSE(manager::MakeCurrent(b));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(GetCurrentManager(), a);
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 1.5);
  a->EnableCommands();

  EXPECT_TRUE(manager::MakeCurrent(b));
  EXPECT_EQ(velto::kernel_link::GetModelTime(), 7.25);
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), 3);
  EXPECT_FALSE(manager::MakeCurrent(nullptr));
  EXPECT_EQ(GetCurrentProject(), nullptr);
  EXPECT_EQ(GetCurrentManager(), nullptr);
}

// The current commands are the current project's: switching to another project shows its commands, never
// those of the project left, and closing the project left while another is current leaves nothing that
// leads into it.
TEST_F(ProjectManagerTest, SwitchingProjectsSwitchesTheCurrentCommands) {
  manager* a = NewProject();
  auto* run = new mvkPassport(301, 224, 0, -1, nullptr, false);
  a->GetProject()->Insert(run);
  a->GetProject()->GetRoot()->SetChild(run, false);
  a->GetProject()->AddCommand(run);
  a->GetProject()->RescanCommands();
  ASSERT_EQ(GetActiveDynamicsCommand(), run);
  manager* b = NewProject();  // made current by its creation
  EXPECT_EQ(GetActiveDynamicsCommand(), nullptr);
  EXPECT_TRUE(manager::MakeCurrent(a));
  EXPECT_EQ(GetActiveDynamicsCommand(), run);
  EXPECT_TRUE(manager::MakeCurrent(b));
  EXPECT_EQ(GetActiveDynamicsCommand(), nullptr);
  EXPECT_TRUE(manager::MakeCurrent(a));
  EXPECT_EQ(GetActiveDynamicsCommand(), run);
}

TEST_F(ProjectManagerTest, TitlesCarryOneStarExactlyWhileModified) {
  manager* a = NewProject();
  a->SetFileName(Path("a.vbp"));
  ASSERT_TRUE(a->Save());
  manager* b = NewProject();
  b->SetFileName(Path("b.vbp"));
  ASSERT_TRUE(b->Save());
  const kvstring caption = GetProgramCaption();
  a->SetModified(true);
  a->SetModified(true);
  EXPECT_EQ(a->GetTitle(), "a.vbp* - " + caption);
  EXPECT_EQ(b->GetTitle(), "b.vbp - " + caption);
  a->SetModified(false);
  EXPECT_EQ(a->GetTitle(), "a.vbp - " + caption);

  // A project without a name: only the flag changes.
  manager* c = NewProject();
  const kvstring untitled = c->GetTitle();
  c->SetModified(true);
  EXPECT_TRUE(c->IsModified());
  EXPECT_EQ(c->GetTitle(), untitled);
}

// ---------------------------------------------------------------------------------------------------
// Settings and the last project

TEST_F(ProjectManagerTest, PropertyFlagsAreFourByteBinaryValues) {
  LoadPropertySettings();
  const ProgramProperties& p = GetProgramProperties();
  EXPECT_TRUE(p.saveBitmap);
  EXPECT_FALSE(p.autoRepeatJournal);
  EXPECT_TRUE(p.writeCache);
  LoadImportSettings();
  EXPECT_EQ(p.triangulationDeflection, 0);

  GetProgramProperties().writeCache = false;
  SavePropertySettings();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (WindowShell::GetRegistryRoot() + "\\Properties").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  unsigned char bytes[8] = {};
  DWORD size = sizeof bytes, type = 0;
  ASSERT_EQ(RegQueryValueEx(k, "WriteCache", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), std::string("\0\0\0\0", 4));
  size = sizeof bytes;
  ASSERT_EQ(RegQueryValueEx(k, "SaveBitmap", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), std::string("\1\0\0\0", 4));
  RegCloseKey(k);

  GetProgramProperties() = ProgramProperties{};
  LoadPropertySettings();
  EXPECT_FALSE(GetProgramProperties().writeCache);
}

TEST_F(ProjectManagerTest, CloseRemembersOnlyAProjectWithAFilePath) {
  manager* m = NewProject();
  ASSERT_TRUE(m->Close(false));
  EXPECT_TRUE(ReadLastProject().IsEmpty());  // never saved: nothing remembered

  ASSERT_TRUE(m->New());
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  EXPECT_EQ(ReadLastProject(), Path("model.vbp"));
  // Stored as a normal string: its characters and the terminating zero.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (WindowShell::GetRegistryRoot() + "\\Welcome").c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  DWORD size = 0, type = 0;
  ASSERT_EQ(RegQueryValueEx(k, "Last project", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, static_cast<DWORD>(Path("model.vbp").size() + 1));
  RegCloseKey(k);

  EXPECT_TRUE(IsWelcomeShown());
  SetWelcomeShow('0');
  EXPECT_FALSE(IsWelcomeShown());
  EXPECT_EQ(ShowWelcome(), 0);
  SetWelcomeShow('1');
  EXPECT_TRUE(IsWelcomeShown());
}

// ---------------------------------------------------------------------------------------------------
// Saves of projects that are not current, odd names, links, permissions and backups

// A save of a project whose manager is not the current one (the frame closing the front document with
// "Yes, save" while another document is current) writes that project's own objects.
TEST_F(ProjectManagerTest, SaveOfAProjectThatIsNotCurrentKeepsItsObjects) {
  for (const char* file : {"a.vbp", "a.vlr"}) {
    SCOPED_TRACE(file);
    manager* a = NewProject();
    a->SetFileName(Path(file));
    const Signature content = ContentOf(a->GetProject());
    manager* b = NewProject();
    ASSERT_EQ(GetCurrentManager(), b);
    const Signature other = ContentOf(b->GetProject());
    answer = IDYES;
    ASSERT_TRUE(a->Close(true));
    EXPECT_EQ(GetCurrentManager(), b);
    EXPECT_EQ(GetCurrentProject(), b->GetProject());
    EXPECT_EQ(ContentOf(b->GetProject()), other);
    ASSERT_TRUE(manager::MakeCurrent(a));
    ASSERT_TRUE(a->Open(Path(file), true, false));
    EXPECT_EQ(ContentOf(a->GetProject()), content);
  }
}

// Reloading a project that is not current leaves the current project alone, and that project's next
// save writes its own objects.
TEST_F(ProjectManagerTest, ReloadOfAProjectThatIsNotCurrentKeepsTheCurrentProject) {
  manager* a = NewProject();
  a->SetFileName(Path("a.vbp"));
  ASSERT_TRUE(a->Save());
  manager* b = NewProject();
  b->SetFileName(Path("b.vbp"));
  ASSERT_TRUE(b->Save());
  ASSERT_EQ(GetCurrentManager(), b);
  ASSERT_TRUE(a->Reload(true));
  EXPECT_EQ(GetCurrentManager(), b);
  EXPECT_EQ(GetCurrentProject(), b->GetProject());
  Add(b, 122, 2, "bnote");
  const Signature content = ContentOf(b->GetProject());
  ASSERT_TRUE(b->Save());
  ASSERT_TRUE(b->Close(false));
  ASSERT_TRUE(b->Open(Path("b.vbp"), true, false));
  EXPECT_EQ(ContentOf(b->GetProject()), content);
}

// Names with spaces and Cyrillic letters, in every kind of project file.
TEST_F(ProjectManagerTest, CyrillicAndSpacedNamesRoundTrip) {
  for (const char* file : {"мой проект.vbp", "мой проект.vpp", "мой проект.vlr", "with space.vbp"}) {
    SCOPED_TRACE(file);
    manager* m = NewProject();
    const Signature content = ContentOf(m->GetProject());
    const kvstring name = kvstring::FromUtf8((dir / file).string());
    m->SetFileName(name);
    ASSERT_TRUE(m->Save());
    EXPECT_TRUE(fs::exists(dir / file));
    ASSERT_TRUE(m->Close(false));
    EXPECT_FALSE(IsReadOnly(dir / file));
    GetInfoDesk()->SetTop(0);
    const bool opened = m->Open(name, true, false);
    EXPECT_TRUE(opened) << "desk 5300/" << DeskNumber(5300);
    if (opened) {
      EXPECT_EQ(ContentOf(m->GetProject()), content);
    }
    EXPECT_TRUE(IsReadOnly(dir / file));
    m->Close(false);
  }
}

// A save that fails leaves the older backup as it was: a read-only target of a packed copy, and a write
// that fails at the last step.
TEST_F(ProjectManagerTest, AFailedSaveLeavesTheOlderBackup) {
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  WriteFile(dir / "copy.vpp", "protected copy");
  WriteFile(dir / "copy.bak", "older backup");
  SetFileAttributes((dir / "copy.vpp").string().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(m->Packing(Path("copy.vpp")));
  EXPECT_EQ(ReadFile(dir / "copy.vpp"), "protected copy");
  EXPECT_EQ(ReadFile(dir / "copy.bak"), "older backup");

  Add(m, 122, 2, "more");
  ASSERT_TRUE(m->Save());  // model.bak now holds the first save
  const std::string backup = ReadFile(dir / "model.bak");
  const std::string saved = ReadFile(dir / "model.vbp");
  Add(m, 122, 2, "most");
  velto::files::SetSaveFaultHook([](const kvstring&) { return false; });
  EXPECT_FALSE(m->Save());
  velto::files::SetSaveFaultHook({});
  EXPECT_EQ(ReadFile(dir / "model.bak"), backup);
  EXPECT_EQ(ReadFile(dir / "model.vbp"), saved);
}

// A writer that throws (a program error) leaves no temporary file and the project as modified as it was.
TEST_F(ProjectManagerTest, AThrowingWriterLeavesNoTemporaryFile) {
  for (const char* file : {"model.vbp", "model.vlr"}) {
    SCOPED_TRACE(file);
    const fs::path sub = dir / (std::string("t") + file);
    fs::create_directory(sub);
    manager* m = NewProject();
    m->SetFileName(kvstring((sub / file).string()));
    velto::files::SetSaveFaultHook([](const kvstring&) -> bool { ReportError("test writer"); });
    EXPECT_THROW(m->Save(), VeltoProgException);
    velto::files::SetSaveFaultHook({});
    EXPECT_EQ(FilesIn(sub), std::vector<std::string>{});
    EXPECT_TRUE(m->IsModified());
    EXPECT_FALSE(m->GetRoot()->TestFlags(assembly::kPacked));
  }
}

// A write that fails part-way (a file size limit, as a full disk) leaves no temporary file behind, and a
// save never reports success with a cut file.
TEST_F(ProjectManagerTest, WritesCutByAFullDiskLeaveNoFilesAndReportFailure) {
  for (std::uintmax_t limit : {3u, 9u, 12u, 40u, 200u}) {
    SCOPED_TRACE(limit);
    const fs::path sub = dir / ("l" + std::to_string(limit));
    fs::create_directory(sub);
    manager* m = NewProject();
    m->SetFileName(kvstring((sub / "model.vbp").string()));
    bool ok = false;
    {
      velto::test::FileSizeLimit small(limit);
      ok = m->Save();
    }
    if (ok) {
      const Signature content = ContentOf(m->GetProject());
      ASSERT_TRUE(m->Close(false));
      ASSERT_TRUE(m->Open(kvstring((sub / "model.vbp").string()), true, false));
      EXPECT_EQ(ContentOf(m->GetProject()), content);
    } else {
      EXPECT_EQ(FilesIn(sub), std::vector<std::string>{});
    }
  }
}

// A save keeps the permissions of the file it replaces (a private project stays private).
TEST_F(ProjectManagerTest, SaveKeepsThePermissionsOfThePrivateFile) {
  manager* m = NewProject();
  m->SetFileName(Path("private.vbp"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  fs::permissions(dir / "private.vbp", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(m->Open(Path("private.vbp"), true, false));
  Add(m, 122, 2, "secret");
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  for (const char* file : {"private.vbp", "model.bak"}) {
    if (!fs::exists(dir / file)) continue;
    const fs::perms p = fs::status(dir / file).permissions();
    EXPECT_EQ(p & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << file << " " << std::oct << static_cast<int>(p);
  }
}

// Symbolic links: one planted under the backup name is not written through; a project file reached through
// a link is saved into the file the link names, which is left writable when the project is closed.
TEST_F(ProjectManagerTest, SymbolicLinksAreNeitherFollowedForTheBackupNorReplaced) {
  WriteFile(dir / "victim.txt", "precious");
  manager* m = NewProject();
  m->SetFileName(Path("model.vbp"));
  ASSERT_TRUE(m->Save());
  fs::create_symlink(dir / "victim.txt", dir / "model.bak");
  Add(m, 122, 2, "more");
  EXPECT_TRUE(m->Save());
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "precious");
  EXPECT_FALSE(IsReadOnly(dir / "victim.txt"));
  ASSERT_TRUE(m->Close(false));

  fs::create_directory(dir / "real");
  m->SetFileName(Path("real/model.vbp"));
  ASSERT_TRUE(m->New());
  m->SetFileName(Path("real/model.vbp"));
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  fs::create_symlink(dir / "real" / "model.vbp", dir / "link.vbp");
  ASSERT_TRUE(m->Open(Path("link.vbp"), true, false));
  Add(m, 122, 2, "edit");
  const Signature content = ContentOf(m->GetProject());
  ASSERT_TRUE(m->Save());
  ASSERT_TRUE(m->Close(false));
  EXPECT_TRUE(fs::is_symlink(dir / "link.vbp"));
  EXPECT_FALSE(IsReadOnly(dir / "real" / "model.vbp"));
  ASSERT_TRUE(m->Open(Path("real/model.vbp"), true, false));
  EXPECT_EQ(ContentOf(m->GetProject()), content);
}

// A project opened under a name without a folder loses its read-only mark when it is closed, and is saved
// into its own file after another project in another folder was current.
TEST_F(ProjectManagerTest, ABareNameNamesTheSameFileThroughoutTheProject) {
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  manager* a = NewProject();
  a->SetFileName(Path("a/model.vbp"));
  ASSERT_TRUE(a->Save());
  ASSERT_TRUE(a->Close(false));
  // The working folder to come back to (the one a test started in may be a removed test folder).
  const fs::path here = fs::temp_directory_path();
  fs::current_path(dir / "a");
  const bool opened = a->Open(kvstring("model.vbp"), true, false);
  const bool marked = IsReadOnly(dir / "a" / "model.vbp");
  const bool closed = a->Close(false);
  const bool reopened = a->Open(kvstring("model.vbp"), true, false);
  manager* b = NewProject();
  b->SetFileName(Path("b/other.vbp"));
  const bool other = b->Save();
  const bool switched = manager::MakeCurrent(a);
  Add(a, 122, 2, "edit");
  const Signature content = ContentOf(a->GetProject());
  const bool saved = a->Save();
  fs::current_path(here);
  EXPECT_TRUE(opened && marked && closed && reopened && other && switched);
  EXPECT_TRUE(saved);
  EXPECT_FALSE(fs::exists(dir / "b" / "model.vbp"));
  ASSERT_TRUE(a->Close(false));
  EXPECT_FALSE(IsReadOnly(dir / "a" / "model.vbp"));
  ASSERT_TRUE(a->Open(Path("a/model.vbp"), true, false));
  EXPECT_EQ(ContentOf(a->GetProject()), content);
}

// A text project whose name carries the extension in capitals is saved into its own file.
TEST_F(ProjectManagerTest, TextSaveOfAnUpperCaseVlrNameWritesThatFile) {
  manager* m = NewProject();
  m->SetFileName(Path("MODEL.VLR"));
  ASSERT_TRUE(m->Save());
  EXPECT_EQ(m->GetFileName(), Path("MODEL.VLR"));
  EXPECT_TRUE(fs::exists(dir / "MODEL.VLR"));
  EXPECT_FALSE(fs::exists(dir / "MODEL.vlr"));
}

// A file name with "*" in it: the title carries one more "*" exactly while modified.
TEST_F(ProjectManagerTest, TitleOfANameWithAStar) {
  manager* m = NewProject();
  m->SetFileName(Path("a*b.vbp"));
  ASSERT_TRUE(m->Save());
  const kvstring caption = GetProgramCaption();
  EXPECT_EQ(m->GetTitle(), "a*b.vbp - " + caption);
  m->SetModified(true);
  EXPECT_EQ(m->GetTitle(), "a*b.vbp* - " + caption);
  m->SetModified(true);
  EXPECT_EQ(m->GetTitle(), "a*b.vbp* - " + caption);
  m->SetModified(false);
  EXPECT_EQ(m->GetTitle(), "a*b.vbp - " + caption);
  m->SetModified(true);
  ASSERT_TRUE(m->Reload(false));
  EXPECT_EQ(m->GetTitle(), "a*b.vbp* - " + caption);
}

// A packed copy, then a text save of the project itself: the text still reads back whole.
TEST_F(ProjectManagerTest, TextSaveAfterPackingRoundTrips) {
  manager* m = NewProject();
  Add(m, 122, 2, "third");
  m->SetFileName(Path("model.vlr"));
  const Signature content = ContentOf(m->GetProject());
  ASSERT_TRUE(m->Packing(Path("copy.vpp")));
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(m->Save()) << "5300/" << DeskNumber(5300);
  ASSERT_TRUE(m->Close(false));
  ASSERT_TRUE(m->Open(Path("model.vlr"), true, false));
  EXPECT_EQ(ContentOf(m->GetProject()), content);
}

// A save under the name of a file that another open document holds is refused: that file and its
// protective mark stay.
TEST_F(ProjectManagerTest, SaveUnderTheFileOfAnotherOpenDocumentIsRefused) {
  manager* a = NewProject();
  a->SetFileName(Path("a.vbp"));
  ASSERT_TRUE(a->Save());
  const std::string held = ReadFile(dir / "a.vbp");
  manager* b = NewProject();
  Add(b, 122, 2, "other");
  b->SetFileName(Path("a.vbp"));
  boxes.clear();
  EXPECT_FALSE(b->Save());
  EXPECT_EQ(ReadFile(dir / "a.vbp"), held);
  EXPECT_TRUE(IsReadOnly(dir / "a.vbp"));
  EXPECT_TRUE(b->IsModified());
  EXPECT_EQ(boxes.size(), 1u);
}
