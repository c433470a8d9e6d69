// The kernel's side of the project: building the computational model from the project's bodies, the
// run entry and the services the object model reaches through its service tables.
//
// Bodies make their atoms through ModelBuilders::addBody, installed by the body classes; without it
// a project builds no atoms (an empty model, which MakeModel refuses).
#pragma once

#include <functional>

class mvkGearModel;
class mvkPassport;

namespace velto::kernel {

struct ModelBuilders {
  // Adds the atom of a body of the project's index (ground true: the ground body, which only gives the
  // ground atom its frame); false refuses the model (the body has queued its message).
  std::function<bool(mvkGearModel& model, mvkPassport* body, bool ground)> addBody;
  // Gives the atom of a body the body's current mass and inertias (after a mass change); false when the
  // body has no atom there.
  std::function<bool(mvkGearModel& model, mvkPassport* body)> updateBodyMass;
};
ModelBuilders& GetModelBuilders();

// Installs the kernel's entries of the object model's service tables (model deletion, the managers'
// integrators) and the probes of the built-in variables (integrator step, constraint errors).
void InstallKernelServices();

}  // namespace velto::kernel
