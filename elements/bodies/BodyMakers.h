// The body, solid, mass-inertia and mass-flow classes in the object factory.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

#include <string>
#include <vector>

class mvkGearModel;
class mvkPassport;

namespace velto::model {

// Installs the makers of the body, solid, mass-inertia and mass-flow classes, the body accessors of the
// frame operations and the bodies' atom builder. Idempotent.
void InstallBodyMakers();

// The kernel's model builder makes one atom per body through AddBodyAtom: the ground body places the
// ground atom; a free body gets a rigid atom at its mass centre along its principal axes, and its atom
// offset and model link. False when the kernel refuses the atom (its desk message names the body).
bool AddBodyAtom(mvkGearModel& model, mvkPassport* body, bool ground);
// Installs the atom builder, the body operations the kernel calls during a run (atom link, attachment
// records, display copy, start placement, take-over from the atom) and the run-thread probe.
void InstallBodyAtoms();
// The principal moments and axes (columns, right-handed) of a symmetric tensor.
void PrincipalAxes(const smatrix& J, vector3& moments, matrix& axes);

// The class names InstallBodyMakers installs.
const std::vector<std::string>& BodyMakerClasses();

}  // namespace velto::model
