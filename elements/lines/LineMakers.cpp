#include "elements/lines/LineMakers.h"

#include "model/catalogue/Factory.h"
#include "elements/lines/Circles.h"
#include "elements/lines/FunctionLines.h"
#include "elements/lines/MirrorLine.h"
#include "elements/lines/Line.h"
#include "elements/lines/PolyLine.h"

namespace velto::lines {

namespace {

using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;

const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"mvkLineRef", &MakeDefault<mvkLineRef>},
      {"mvkPolyLine", &MakeDefault<mvkPolyLine>},
      {"mvkApproxLine", &MakeDefault<mvkApproxLine>},
      {"mvkTablePolyLine", &MakeDefault<mvkTablePolyLine>},
      {"mvkCircle", &MakeDefault<mvkCircle>},
      {"mvkCircle3Point", &MakeDefault<mvkCircle3Point>},
      {"mvkSpiral", &MakeDefault<mvkSpiral>},
      {"mvkMultiLine", &MakeDefault<mvkMultiLine>},
      {"mvkLineFunctionXY", &MakeDefault<mvkLineFunctionXY>},
      {"mvkLineFunctionPolar", &MakeDefault<mvkLineFunctionPolar>},
      {"MirrorLine", &MakeDefault<MirrorLine>},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& LineMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

void InstallLineMakers() { velto::model::SetClassMakers(Entries()); }

}  // namespace velto::lines
