// The road classes of this library in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::roads {

// Installs the makers of the plane, micro-profile and complex roads. Idempotent.
void InstallRoadMakers();
// The class names InstallRoadMakers installs.
const std::vector<std::string>& RoadMakerClasses();

}  // namespace velto::roads
