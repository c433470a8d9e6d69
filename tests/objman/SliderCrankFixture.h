// The slider-crank example opened in the running program (hidden frame), for the tests of object trees.
#pragma once

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "shell/VeltoDoc.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace velto::test {

class SliderCrankProject : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<velto::test::RunningProgram>();
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    GetInfoDesk()->SetTop(0);
    std::filesystem::copy_file(velto::test::SourceDir() / "examples/slider-crank.vlr", dir_ / "slider-crank.vlr");
    manager_ = CreateProjectManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(manager_->Open(kvstring((dir_ / "slider-crank.vlr").string()), true, false));
  }
  void TearDown() override {
    velto::SetErrorBoxHandler(nullptr);
    bool listed = false;
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      listed = listed || m == manager_;
      m->Close(false);
      DestroyProjectManager(m);
    }
    if (manager_ && !listed) {
      manager_->Close(false);
      DestroyProjectManager(manager_);
    }
    GetInfoDesk()->SetTop(0);
    program_.reset();
  }

  mvkPassport* Object(const char* name) { return manager_->GetProject()->GetRoot()->FindChild(kvstring(name)); }
  std::string Text() { return WriteProjectTextToString(manager_->GetProject()); }

  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* manager_ = nullptr;
  velto::test::TempDir dir_;
};

}  // namespace velto::test
