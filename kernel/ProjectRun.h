// The kernel's side of the project: building the computational model from the project's bodies, the
// run entry and the services the object model reaches through its service tables.
//
// Bodies make their atoms through ModelBuilders::addBody, installed by the body classes; without it
// a project builds no atoms (an empty model, which MakeModel refuses).
#pragma once

#include <functional>
#include <memory>
#include <vector>

class constraint;
class mvkGearModel;
class mvkPassport;

namespace velto::kernel {

struct ModelBuilders {
  // Adds the atom of a body of the project's index (ground true: the ground body, which only gives the
  // ground atom its frame); false refuses the model (the body has queued its message).
  std::function<bool(mvkGearModel& model, mvkPassport* body, bool ground)> addBody;
  // Whether a switched-on joint holds its bodies together rigidly (a frozen joint or a rigid kind) and,
  // when it does, its bodies; such joints give the model no rows of their own.
  std::function<bool(mvkPassport* joint, std::vector<mvkPassport*>& bodies)> rigidBodies;
  // A rigid link between two bodies holding their present relative pose, built; null when it cannot
  // be made. The model owns it.
  std::function<std::unique_ptr<constraint>(mvkPassport* first, mvkPassport* second)> makeRigidLink;
};
ModelBuilders& GetModelBuilders();

// Installs the kernel's entries of the object model's service tables (model deletion, the managers'
// integrators) and the probes of the built-in variables (integrator step, constraint errors).
void InstallKernelServices();

}  // namespace velto::kernel
