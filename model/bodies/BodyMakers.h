// The body, solid, mass-inertia and mass-flow classes in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::model {

// Installs the makers of the body, solid, mass-inertia and mass-flow classes and the body accessors of
// the frame operations. Idempotent.
void InstallBodyMakers();

// The class names InstallBodyMakers installs.
const std::vector<std::string>& BodyMakerClasses();

}  // namespace velto::model
