#include "elements/bodies/BodyMakers.h"

#include "elements/bodies/Body.h"
#include "elements/bodies/MassCentres.h"
#include "elements/bodies/MassInertia.h"
#include "elements/bodies/ProfileSolids.h"
#include "elements/bodies/Sections.h"
#include "elements/bodies/Surfaces.h"
#include "elements/lines/Line.h"
#include "elements/bodies/Solids.h"
#include "model/catalogue/Factory.h"

namespace velto::model {

namespace {

const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"bodyClassic", &MakeDefault<bodyClassic>},
      {"MICconst", &MakeDefault<MICconst>},
      {"MICnode", &MakeDefault<MICnode>},
      {"MICpoint", &MakeDefault<MICpoint>},
      {"MICref", &MakeDefault<MICref>},
      {"MICmirror", &MakeDefault<MICmirror>},
      {"MICexpr", &MakeDefault<MICexpr>},
      {"MICvarX", &MakeDefault<MICvarX>},
      {"ControlMIC", &MakeDefault<ControlMIC>},
      {"mvkBox", &MakeDefault<mvkBox>},
      {"mvkCylinder", &MakeDefault<mvkCylinder>},
      {"mvkSphere", &MakeDefault<mvkSphere>},
      {"MirrorSolid", &MakeDefault<MirrorSolid>},
      {"mvkSolidIntersection", &MakeDefault<mvkSolidIntersection>},
      {"mvkSolidSubtraction", &MakeDefault<mvkSolidSubtraction>},
      {"mvkExtrude", &MakeDefault<mvkExtrude>},
      {"mvkRotate", &MakeDefault<mvkRotate>},
      {"mvkPyramid", &MakeDefault<mvkPyramid>},
      {"mvkBSurfaceFunction", &MakeDefault<mvkBSurfaceFunction>},
      {"mvkBSurfaceTable", &MakeDefault<mvkBSurfaceTable>},
      {"mvkPointMassGroup", &MakeDefault<mvkPointMassGroup>},
      {"mvkPointMassAll", &MakeDefault<mvkPointMassAll>},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& BodyMakerClasses() {
  static const std::vector<std::string> names = ClassMakerNames(Entries());
  return names;
}

void InstallBodyMakers() {
  SetClassMakers(Entries());
  InstallBodyFrameAccess();
  InstallBodyAtoms();
  // A profile passes when its section does not cross itself.
  velto::lines::SetProfileCheck([](mvkPrimitivSection* section, mvkPassport*) { return !section || section->IsSimple(); });
}

}  // namespace velto::model
