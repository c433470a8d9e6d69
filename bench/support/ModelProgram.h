// The program's services as the model benchmarks need them, made once: silent error sinks, the message
// desk, the type catalogue with every object class the program knows, the unit systems, and a kernel
// without windows.
#pragma once

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "elements/bodies/BodyMakers.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectRun.h"
#include "model/UnitSystem.h"
#include "model/catalogue/ObjectStruct.h"
#include "shell/ObjectClasses.h"

namespace velto::bench {

inline void SetUpModelProgram() {
  static bool done = false;
  if (done) return;
  done = true;
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  velto::SetErrorLineSink([](const kvstring&) {});
  CreateInfoDesk();
  BuildTypeCatalogue();
  InitUnitSystems();
  velto::startup::InstallObjectClasses();
  velto::kernel::InstallNullKernelShell();
  velto::kernel::InstallKernelServices();
  velto::model::InstallBodyAtoms();
}

}  // namespace velto::bench
