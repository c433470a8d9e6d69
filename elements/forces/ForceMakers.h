// The force element classes of this library in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::forces {

// Installs the makers of the springs, dampers and stiffness objects. Idempotent.
void InstallForceMakers();
// The class names InstallForceMakers installs.
const std::vector<std::string>& ForceMakerClasses();

}  // namespace velto::forces
