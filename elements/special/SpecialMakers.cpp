#include "elements/special/SpecialMakers.h"

#include "elements/special/Aerodynamics.h"
#include "elements/special/Charges.h"
#include "elements/special/Jet.h"
#include "elements/special/PointLine.h"
#include "elements/special/PointSurfaceContact.h"
#include "elements/special/SurfaceContact.h"
#include "model/catalogue/Factory.h"

namespace velto::special {

namespace {

using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;

const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"forcePointSurface", &MakeDefault<forcePointSurface>},
      {"forceSurfaceSurface", &MakeDefault<forceSurfaceSurface>},
      {"ElectricCharge", &MakeDefault<ElectricCharge>},
      {"MagneticDipole", &MakeDefault<MagneticDipole>},
      {"Aerodynamics1", &MakeDefault<Aerodynamics1>},
      {"Aerodynamics2", &MakeDefault<Aerodynamics2>},
      {"Aerodynamics3", &MakeDefault<Aerodynamics3>},
      {"Aerodynamics4", &MakeDefault<Aerodynamics4>},
      {"ForcePointLine1", &MakeDefault<ForcePointLine1>},
      {"ForcePointLine2", &MakeDefault<ForcePointLine2>},
      {"ForceJet", &MakeDefault<ForceJet>},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& SpecialMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

void InstallSpecialMakers() { velto::model::SetClassMakers(Entries()); }

}  // namespace velto::special
