#include "studies/StudyMakers.h"

#include "model/catalogue/Factory.h"
#include "studies/BoundaryTask.h"
#include "studies/IdentifyParam.h"
#include "studies/MonteCarlo.h"
#include "studies/Optimization.h"
#include "studies/PlotFx.h"
#include "studies/RandomValues.h"

namespace velto::studies {

namespace {

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  using velto::model::MakeDefault;
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"MonteCarlo", &MakeDefault<MonteCarlo>},
      {"NormalValue", &MakeDefault<NormalValue>},
      {"EvenValue", &MakeDefault<EvenValue>},
      {"OptimizeCoord", &MakeDefault<OptimizeCoord>},
      {"BoundaryTask", &MakeDefault<BoundaryTask>},
      {"IdentifyParam", &MakeDefault<IdentifyParam>},
      {"mvkRestriction", &MakeDefault<mvkRestriction>},
      {"PlotFx", &MakeDefault<PlotFx>},
  };
  return entries;
}

}  // namespace

void InstallStudyMakers() { velto::model::SetClassMakers(Entries()); }
std::vector<std::string> StudyMakerClasses() { return velto::model::ClassMakerNames(Entries()); }

}  // namespace velto::studies
