// Projects holding bodies, joints and the force elements of model/forces, opened through a manager, fixed,
// run with the manager's integrator and reset.
#pragma once

#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/bodies/Body.h"
#include "model/forces/ForceMakers.h"
#include "model/joints/JointMakers.h"
#include "model/lines/LineMakers.h"
#include "model/sensors/MotionSensors.h"
#include "shell/core/InfoDesk.h"
#include "tests/bodies/BodyProjectFixture.h"
#include "tests/kernel/KernelTestSupport.h"

#include <string>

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
