// The joint classes in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::joints {

// Installs the makers of the joint kinds in the object factory, and the model builders below. Idempotent.
void InstallJointMakers();
// The computational model's entries for joints: which joints hold their bodies rigidly (frozen joints
// and the rigid kinds) and the rigid links that replace them. Idempotent.
void InstallJointModelBuilders();

// The class names InstallJointMakers installs.
const std::vector<std::string>& JointMakerClasses();

}  // namespace velto::joints
