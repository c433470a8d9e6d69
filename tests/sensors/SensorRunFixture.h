// Projects of the sensor tests, opened from text with the makers of geometry, bodies, joints, gravity,
// sensors and experiments, fixed for a research and run through their command "run"; a project left
// fixed is undone after each test.
#pragma once

#include "experiments/Command.h"
#include "experiments/DynamicsCommands.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/kernel/KernelTestSupport.h"

#include <string>
#include <vector>

namespace velto::test {

class SensorRunFixture : public ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    UseRunMakers(makers, {&velto::sensors::SensorMakerClasses()});
  }
  void TearDown() override {
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }

  // Fixes the project for a research; false (desk kept) when it cannot be.
  bool Fix(manager* m) {
    velto::kernel_link::ResetModelClock();
    return m->GetProject()->Fixation(true, true);
  }
  mvkBaseVariable* Variable(manager* m, const char* dotted) {
    return dynamic_cast<mvkBaseVariable*>(m->GetRoot()->FindChild(kvstring(dotted)));
  }
  double Value(manager* m, const char* dotted) {
    double v = 0.0;
    mvkBaseVariable* s = Variable(m, dotted);
    EXPECT_TRUE(s && s->GetCachedValue(&v)) << dotted << "\n" << Desk();
    return v;
  }
  bool Run(manager* m) {
    auto* run = dynamic_cast<mvkCommand*>(m->GetRoot()->FindChild("run"));
    return run != nullptr && run->Execute(false);
  }

  KernelStateGuard guard_;
};

}  // namespace velto::test
