// Projects holding bodies, joints and the force elements of elements/forces, opened through a manager, fixed,
// run with the manager's integrator and reset.
#pragma once

#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "elements/forces/ForceMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/lines/LineMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "desk/InfoDesk.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::test {

class ForceProjectFixture : public BodyProjectFixture {
 protected:
  void SetUp() override {
    BodyProjectFixture::SetUp();
    velto::model::InstallGravityMaker();
    makers.Use("GravityPar", velto::model::GetClassMaker("GravityPar"));
    velto::joints::InstallJointMakers();
    for (const std::string& c : velto::joints::JointMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::sensors::InstallSensorMakers();
    for (const std::string& c : velto::sensors::SensorMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::lines::InstallLineMakers();
    for (const std::string& c : velto::lines::LineMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::forces::InstallForceMakers();
    for (const std::string& c : velto::forces::ForceMakerClasses()) makers.Use(c, velto::model::GetClassMaker(c));
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
  }
  void TearDown() override {
    if (m && m->GetProject()) m->GetProject()->GearUndo();
    BodyProjectFixture::TearDown();
  }

  project* OpenProject(const std::string& text) {
    m = OpenText(text);
    return m ? m->GetProject() : nullptr;
  }
  // Opens the text without expecting success; the desk keeps what the reading queued.
  void OpenQuietly(const std::string& text) {
    WriteFile(dir / "model.vlr", text);
    GetInfoDesk()->SetTop(0);
    m = NewManager();
    m->Open(Path("model.vlr"), false, false);
  }
  // Opens the text quietly, expects the desk to hold (group, number) with the element's name and then
  // `more` as its arguments, and closes the project.
  void ExpectOpenReports(const std::string& text, int group, int number, const char* element,
                         const std::vector<std::string>& more) {
    OpenQuietly(text);
    const std::vector<DeskEntry> desk = DeskMessages();
    const DeskEntry* found = nullptr;
    for (const DeskEntry& d : desk)
      if (d.group == group && d.number == number) found = &d;
    std::vector<std::string> args{element};
    args.insert(args.end(), more.begin(), more.end());
    if (found == nullptr) {
      ADD_FAILURE() << "no (" << group << ", " << number << ") in " << testing::PrintToString(desk);
    } else {
      EXPECT_EQ(found->args, args);
    }
    CloseManager(m);
    m = nullptr;
  }
  mvkPassport* Find(const char* name) { return m->GetRoot()->FindChild(name); }
  body* B(const char* name) { return AsBody(Find(name)); }
  void UseRKF(double tol) {
    m->methodIndex = 2;
    m->initialStep = 1e-3;
    m->minStep = 1e-12;
    m->maxStep = 0.01;
    m->absTolerance = tol;
    m->relTolerance = tol;
  }
  // Fixes the project and runs it to `end` in `steps` output steps; false when either fails.
  bool Run(project* p, double end, int steps) {
    velto::kernel_link::SetModelTime(0.0);
    if (!p->Fixation(false, true)) return false;
    return p->RunIntegration(steps, end);
  }

  KernelStateGuard guard;
  manager* m = nullptr;
};

}  // namespace velto::test
