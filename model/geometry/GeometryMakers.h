// The geometric element classes in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::model {

// Installs the makers of the point, node and vector kinds (and the constant node of the project's root)
// in the object factory, the node placement read by the frame operations and the point positions read
// by the distance scalar. Idempotent.
void InstallGeometryMakers();

// The class names InstallGeometryMakers installs.
const std::vector<std::string>& GeometryMakerClasses();

}  // namespace velto::model
