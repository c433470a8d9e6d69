// The makers of a project that runs its commands: geometry, bodies, joints, gravity and experiments,
// installed and made the test factory's for the test, together with the classes of the extra lists
// (whose makers the caller has installed).
#pragma once

#include "experiments/DynamicsCommands.h"
#include "model/Gravity.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "tests/files/FilesTestSupport.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace velto::test {

inline void UseRunMakers(MakerScope& makers, std::initializer_list<const std::vector<std::string>*> extra = {}) {
  velto::model::InstallGeometryMakers();
  velto::model::InstallBodyMakers();
  velto::joints::InstallJointMakers();
  velto::model::InstallGravityMaker();
  velto::experiments::InstallExperimentMakers();
  std::vector<std::string> classes = velto::experiments::ExperimentMakerClasses();
  for (const auto* list : {&velto::model::GeometryMakerClasses(), &velto::model::BodyMakerClasses(),
                           &velto::joints::JointMakerClasses()})
    classes.insert(classes.end(), list->begin(), list->end());
  for (const auto* list : extra) classes.insert(classes.end(), list->begin(), list->end());
  classes.push_back("GravityPar");
  for (const std::string& c : classes) makers.Use(c, velto::model::GetClassMaker(c));
}

}  // namespace velto::test
