// The tire classes of this library in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::tires {

// Installs the makers of the tire parameter set and the tire. Idempotent.
void InstallTireMakers();
// The class names InstallTireMakers installs.
const std::vector<std::string>& TireMakerClasses();

}  // namespace velto::tires
