#include "model/joints/JointMakers.h"

#include "model/catalogue/Factory.h"
#include "model/joints/AxisJoints.h"
#include "model/joints/GearJoints.h"
#include "model/joints/ShaftJoints.h"
#include "model/joints/SphereSphereJoint.h"

namespace velto::joints {

namespace {

template <class T>
mvkPassport* Make(int, int, int) {
  return new T();
}

struct Entry {
  const char* name;
  velto::model::ObjectMaker maker;
};

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"RotationalJoint", &Make<RotationalJoint>},   {"TranslationalJoint", &Make<TranslationalJoint>},
      {"CylindricalJoint", &Make<CylindricalJoint>}, {"ScrewJoint", &Make<ScrewJoint>},
      {"SphericalJoint", &Make<SphericalJoint>},     {"CardanJoint", &Make<CardanJoint>},
      {"CardanTransJoint", &Make<CardanTransJoint>}, {"VeltoJoint", &Make<VeltoJoint>},
      {"VeltoTransJoint", &Make<VeltoTransJoint>},   {"RotExchangeJoint", &Make<RotExchangeJoint>},
      {"SphereSphereJoint", &Make<SphereSphereJoint>}, {"ReductionJoint", &Make<ReductionJoint>},
      {"RackJoint", &Make<RackJoint>},                 {"DifferentialJoint", &Make<DifferentialJoint>},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& JointMakerClasses() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Entry& e : Entries()) out.push_back(e.name);
    return out;
  }();
  return names;
}

void InstallJointMakers() {
  for (const Entry& e : Entries()) velto::model::SetClassMaker(e.name, e.maker);
}

}  // namespace velto::joints
