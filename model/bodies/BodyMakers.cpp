#include "model/bodies/BodyMakers.h"

#include "model/bodies/Body.h"
#include "model/bodies/MassInertia.h"
#include "model/bodies/Solids.h"
#include "model/catalogue/Factory.h"

namespace velto::model {

namespace {

template <class T>
mvkPassport* Make(int, int, int) {
  return new T();
}

struct Entry {
  const char* name;
  ObjectMaker maker;
};

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"bodyClassic", &Make<bodyClassic>},
      {"MICconst", &Make<MICconst>},
      {"MICnode", &Make<MICnode>},
      {"MICpoint", &Make<MICpoint>},
      {"MICref", &Make<MICref>},
      {"MICmirror", &Make<MICmirror>},
      {"MICexpr", &Make<MICexpr>},
      {"MICvarX", &Make<MICvarX>},
      {"ControlMIC", &Make<ControlMIC>},
      {"mvkBox", &Make<mvkBox>},
      {"mvkCylinder", &Make<mvkCylinder>},
      {"mvkSphere", &Make<mvkSphere>},
      {"MirrorSolid", &Make<MirrorSolid>},
      {"mvkSolidIntersection", &Make<mvkSolidIntersection>},
      {"mvkSolidSubtraction", &Make<mvkSolidSubtraction>},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& BodyMakerClasses() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Entry& e : Entries()) out.push_back(e.name);
    return out;
  }();
  return names;
}

void InstallBodyMakers() {
  for (const Entry& e : Entries()) SetClassMaker(e.name, e.maker);
  InstallBodyFrameAccess();
  InstallBodyAtoms();
}

}  // namespace velto::model
