// The line classes in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::lines {

// Installs the makers of the line kinds in the object factory. Idempotent.
void InstallLineMakers();

// The class names InstallLineMakers installs.
const std::vector<std::string>& LineMakerClasses();

}  // namespace velto::lines
