// The classes of the flexible-body subsystem in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::flex {

void InstallFlexMakers();
// The class names installed (tests save and restore those makers).
const std::vector<std::string>& FlexMakerClasses();

}  // namespace velto::flex
