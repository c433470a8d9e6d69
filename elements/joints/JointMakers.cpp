#include "elements/joints/JointMakers.h"

#include "kernel/ProjectRun.h"
#include "model/catalogue/Factory.h"
#include "elements/joints/Actuators.h"
#include "elements/joints/AxisJoints.h"
#include "elements/joints/GearJoints.h"
#include "elements/joints/Conditions.h"
#include "elements/joints/Motions.h"
#include "elements/joints/RigidLink.h"
#include "elements/joints/RigidJoints.h"
#include "elements/joints/ShaftJoints.h"
#include "elements/joints/SphereSphereJoint.h"
#include "elements/joints/UserJoint.h"

namespace velto::joints {

namespace {

using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;

const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"RotationalJoint", &MakeDefault<RotationalJoint>},
      {"TranslationalJoint", &MakeDefault<TranslationalJoint>},
      {"CylindricalJoint", &MakeDefault<CylindricalJoint>},
      {"ScrewJoint", &MakeDefault<ScrewJoint>},
      {"SphericalJoint", &MakeDefault<SphericalJoint>},
      {"CardanJoint", &MakeDefault<CardanJoint>},
      {"CardanTransJoint", &MakeDefault<CardanTransJoint>},
      {"VeltoJoint", &MakeDefault<VeltoJoint>},
      {"VeltoTransJoint", &MakeDefault<VeltoTransJoint>},
      {"RotExchangeJoint", &MakeDefault<RotExchangeJoint>},
      {"SphereSphereJoint", &MakeDefault<SphereSphereJoint>},
      {"ReductionJoint", &MakeDefault<ReductionJoint>},
      {"RackJoint", &MakeDefault<RackJoint>},
      {"DifferentialJoint", &MakeDefault<DifferentialJoint>},
      {"RackWheelJoint", &MakeDefault<RackWheelJoint>},
      {"RigidJoint", &MakeDefault<RigidJoint>},
      {"RigidJoint2", &MakeDefault<RigidJoint2>},
      {"UserJoint", &MakeDefault<UserJoint>},
      {"IdealMotion", &MakeDefault<IdealMotion>},
      {"IdealMotion2", &MakeDefault<IdealMotion2>},
      {"DifMotion", &MakeDefault<DifMotion>},
      {"DifMotion2", &MakeDefault<DifMotion2>},
      {"CreateActuator", &CreateActuator},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& JointMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

void InstallJointMakers() {
  velto::model::SetClassMakers(Entries());
  InstallConditionMakers();
  InstallJointModelBuilders();
}

void InstallJointModelBuilders() {
  auto& builders = velto::kernel::GetModelBuilders();
  builders.rigidBodies = [](mvkPassport* obj, std::vector<mvkPassport*>& bodies) {
    auto* j = dynamic_cast<joint*>(obj);
    if (!j) return false;
    const int subtype = obj->GetSubtype();
    if (j->IsElementActive() && subtype != kRigidJointSubtype && subtype != kRigidJoint2Subtype) return false;
    bodies.clear();
    // A "rigid2" whose list is empty fixes nothing; any other joint lists every body place, an empty one
    // too, for the model to refuse.
    for (std::int16_t i = 0; i < j->GetBodyCount(); ++i)
      if (mvkPassport* b = j->GetBody(i); b || subtype != kRigidJoint2Subtype) bodies.push_back(b);
    return true;
  };
  builders.makeRigidLink = [](mvkPassport* first, mvkPassport* second) -> std::unique_ptr<constraint> {
    auto link = std::make_unique<mvkRigidLink>(first, second);
    if (!link->Build()) return nullptr;
    return link;
  };
}

}  // namespace velto::joints
