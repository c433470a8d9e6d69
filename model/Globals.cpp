#include "model/Globals.h"

#include "kvcore/kvtolerance.h"

#include <cmath>

namespace velto::globals {

const double kTwoPi = 2.0 * kPi;
const double kFortyPi = 40.0 * kPi;
const double kThreePiQuarter = 3.0 * kPi / 4.0;
const double kThreePiEighth = kThreePiQuarter / 2.0;
const double kDegree = kPi / 180.0;
const double kPiOver36 = kPi / 36.0;
const double kLargestDouble = 1.7976931348623157e308;
const int kTireGridCount = static_cast<int>(std::floor((2.0 - 0.1) / 0.1 + 1 + 1e-8));
const int kRigidRingTireValue = 2 + 1;
int kernelSetting = 2;
double flexParameterSet[5] = {1.0, 1.0, 1.0, 1.0, 1.0};

const char* const kRegistryRoot = "Software\\Tarnwell\\Velto";
const char* const kRegistryRefBook = "Software\\Tarnwell\\Velto\\RefBook";
const char* const kRegistryTextEditor = "Software\\Tarnwell\\Velto\\Text Editor";
const char* const kQtIncorrectValue = "incorrect value";

const RunVariant kAutoStepVariants[] = {
    {2, 372, 225, 3018}, {4, 373, 229, 3028}, {6, 374, 228, 3027}, {6, -1, 228, 3027}};
const RunVariant kConstStepVariants[] = {
    {1, 375, 226, 3019}, {3, 376, 231, 3026}, {5, 377, 230, 3025}, {0, -1, 231, -1}};

const RunVariant* FindRunVariantByCommand(int command, bool* automatic) {
  for (const RunVariant* v = kAutoStepVariants; v->textId != -1; ++v)
    if (v->command == command) {
      if (automatic) *automatic = true;
      return v;
    }
  for (const RunVariant* v = kConstStepVariants; v->textId != -1; ++v)
    if (v->command == command) {
      if (automatic) *automatic = false;
      return v;
    }
  return nullptr;
}

int RunModeOfSubKind(int subKind) {
  for (const RunVariant* v = kAutoStepVariants; v->textId != -1; ++v)
    if (v->subKind == subKind) return v->mode;
  for (const RunVariant* v = kConstStepVariants; v->textId != -1; ++v)
    if (v->subKind == subKind) return v->mode;
  return 2;
}

}  // namespace velto::globals

namespace velto::model {
namespace {
std::function<void(double, double)>& Sink() {
  static std::function<void(double, double)> s;
  return s;
}
}  // namespace

void SetToleranceSink(std::function<void(double, double)> sink) { Sink() = std::move(sink); }

void ApplyTolerances(double zero, double geomZero) {
  if (Sink()) {
    Sink()(zero, geomZero);
  } else {
    SetZERO(zero);
    SetGeomZERO(geomZero);
  }
}

double CurrentZERO() { return GetZERO(); }
double CurrentGeomZERO() { return GetGeomZERO(); }
bool IsZeroValue(double x) {
  const double z = GetZERO();
  return -z < x && x < z;
}

}  // namespace velto::model
