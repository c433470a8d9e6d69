// A fixture for tests that open and save projects through the project manager, as the program does:
// message boxes answer OK at once, error boxes and lines go nowhere, the desk starts empty, the type
// catalogue and unit systems are fresh, and the factory has the makers the program installs at start-up
// (a test adds its own through `makers`). Managers made here are closed and deleted when the test ends,
// and the temporary folder is made writable again so that it can be removed.
#pragma once

#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velto::test {

class ManagerTestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    velto::SetErrorLineSink([](const kvstring&) {});
    platform::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
    if (!GetInfoDesk()) CreateInfoDesk();
    GetInfoDesk()->SetTop(0);
    BuildTypeCatalogue();
    ClearUnitSystems();
    InitUnitSystems();
    makers.UseProgramMakers();
    InstallProjectManager();
    std::error_code ignored;
    std::filesystem::current_path(dir.path(), ignored);
  }

  void TearDown() override {
    for (manager* m : managers) {
      m->Close(false);
      delete m;
    }
    managers.clear();
    manager::MakeCurrent(nullptr);
    SetCurrentProject(nullptr);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      SetFileAttributes(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    platform::SetMessageBoxHook({});
    velto::SetErrorBoxHandler(nullptr);
    velto::SetErrorLineSink(nullptr);
    GetInfoDesk()->SetTop(0);
    ClearUnitSystems();
    makers.Restore();
  }

  // A new project manager, closed and deleted when the test ends.
  manager* NewManager() {
    auto* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (m) managers.push_back(m);
    return m;
  }

  // Closes a manager made here and deletes it before the test ends.
  void CloseManager(manager* m) {
    std::erase(managers, m);
    m->Close(false);
    delete m;
  }

  // A new manager with a file of the temporary folder opened in it; a failure to open is reported with
  // the desk's pending messages.
  manager* Open(const std::string& file) {
    manager* m = NewManager();
    const bool opened = m && m->Open(Path(file), false, false);
    EXPECT_TRUE(opened) << file << "\n" << Desk();
    return m;
  }

  kvstring Path(const std::string& name) const { return kvstring((dir / name).string()); }

  // Saves the project as `name` in the folder, closes it and opens the file again; false (desk kept) when
  // a step failed.
  bool SaveAndReopen(manager* m, const std::string& name) {
    m->SetFileName(Path(name));
    return m->Save() && m->Close(false) && m->Open(Path(name), true, false);
  }

  // The desk's pending messages, one a line, for failure reports.
  static std::string Desk() {
    std::string s;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto m = GetInfoDesk()->GetPending(i);
      s += std::to_string(m.group) + "/" + std::to_string(m.number);
      for (const auto& a : m.args) s += " " + a.str();
      s += "\n";
    }
    return s;
  }

  // The number of pending desk messages (group, number).
  static int Pending(int group, int number) {
    int n = 0;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto p = GetInfoDesk()->GetPending(i);
      if (p.group == group && p.number == number) ++n;
    }
    return n;
  }

  TempDir dir;
  MakerScope makers;
  std::vector<manager*> managers;
};

}  // namespace velto::test
