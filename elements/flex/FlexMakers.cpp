#include "elements/flex/FlexMakers.h"

#include "model/catalogue/Factory.h"
#include "elements/flex/FlexBody.h"
#include "elements/flex/NastranTemplate.h"

namespace velto::flex {

namespace {

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"mvkNastranTemplate", &velto::model::MakeDefault<mvkNastranTemplate>},
      {"mvkFlexBody", &velto::model::MakeDefault<mvkFlexBody>},
  };
  return entries;
}

}  // namespace

void InstallFlexMakers() {
  velto::model::SetClassMakers(Entries());
  InstallFlexBodyModel();
}

const std::vector<std::string>& FlexMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

}  // namespace velto::flex
