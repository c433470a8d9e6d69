// A project manager fixture whose factory makes the run classes, the forces and the study classes; the
// projects are written into the temporary folder and opened for research.
#pragma once

#include "elements/forces/ForceMakers.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "studies/StudyMakers.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"

#include <string>

namespace velto::test {

class StudyTestFixture : public ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::forces::InstallForceMakers();
    velto::studies::InstallStudyMakers();
    studyClasses = velto::studies::StudyMakerClasses();
    velto::test::UseRunMakers(makers, {&velto::forces::ForceMakerClasses(), &studyClasses});
  }
  void TearDown() override {
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }
  // The project of `text` opened and prepared for research.
  manager* Research(const std::string& text, const char* file = "model.vlr") {
    velto::test::WriteFile(dir / file, text);
    manager* m = Open(file);
    if (!m) return nullptr;
    velto::kernel_link::ResetModelClock();
    EXPECT_TRUE(m->GetProject()->Fixation(true, true)) << Desk();
    return m;
  }
  template <class T = mvkPassport>
  T* Find(manager* m, const char* name) {
    return dynamic_cast<T*>(m->GetRoot()->FindChild(name));
  }

  std::vector<std::string> studyClasses;
};

}  // namespace velto::test
