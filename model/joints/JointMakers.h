// The joint classes in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::joints {

// Installs the makers of the joint kinds in the object factory. Idempotent.
void InstallJointMakers();

// The class names InstallJointMakers installs.
const std::vector<std::string>& JointMakerClasses();

}  // namespace velto::joints
