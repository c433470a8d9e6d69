#include "elements/forces/ForceMakers.h"

#include "model/catalogue/Factory.h"
#include "elements/forces/Beam.h"
#include "elements/forces/Dampers.h"
#include "elements/forces/Friction.h"
#include "elements/forces/GeneralElement.h"
#include "elements/forces/RealSprings.h"
#include "elements/forces/SensorForces.h"
#include "elements/forces/Springs.h"
#include "elements/forces/Stabilizer.h"
#include "elements/forces/Stiffness.h"

namespace velto::forces {

namespace {

using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;

const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"SpringTrans", &MakeDefault<SpringTrans>},
      {"SpringTransForce", &MakeDefault<SpringTransForce>},
      {"SpringSimple", &MakeDefault<SpringSimple>},
      {"SpringForce", &MakeDefault<SpringForce>},
      {"SpringRot", &MakeDefault<SpringRot>},
      {"SpringRotMoment", &MakeDefault<SpringRotMoment>},
      {"SpringTransReal", &MakeDefault<SpringTransReal>},
      {"SpringRotReal", &MakeDefault<SpringRotReal>},
      {"ForceSensor", &MakeDefault<ForceSensor>},
      {"MomentSensor", &MakeDefault<MomentSensor>},
      {"ForceVector", &MakeDefault<ForceVector>},
      {"MomentVector", &MakeDefault<MomentVector>},
      {"ForceTransFriction", &MakeDefault<ForceTransFriction>},
      {"ForceRotFriction", &MakeDefault<ForceRotFriction>},
      {"ForceGeneralize", &MakeDefault<ForceGeneralize>},
      {"BeamResistant", &MakeDefault<BeamResistant>},
      {"SpringStabilizer", &MakeDefault<SpringStabilizer>},
      {"DamperTrans", &MakeDefault<DamperTrans>},
      {"DamperRot", &MakeDefault<DamperRot>},
      {"DamperSimple", &MakeDefault<DamperSimple>},
      {"DamperComplex", &MakeDefault<DamperComplex>},
      {"StiffnessTotal", &MakeDefault<StiffnessTotal>},
      {"StiffnessDiagonal", &MakeDefault<StiffnessDiagonal>},
      {"StiffnessRef", &MakeDefault<StiffnessRef>},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& ForceMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

void InstallForceMakers() { velto::model::SetClassMakers(Entries()); }

}  // namespace velto::forces
