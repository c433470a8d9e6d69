// The special force classes of this library in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::special {

// Installs the makers of the contact, aerodynamic and charge force elements. Idempotent.
void InstallSpecialMakers();
// The class names InstallSpecialMakers installs.
const std::vector<std::string>& SpecialMakerClasses();

}  // namespace velto::special
