#include "elements/tires/TireOutputs.h"

#include "elements/sensors/SensorList.h"
#include "model/Units.h"

namespace {

struct SharedOutputRow {
  const char* name;
  int code;
  saUnits units;
};
// Angles in radians, forces in newtons, moments in newton metres, the deflection in metres.
const SharedOutputRow kSharedOutputRows[] = {
    {"delta", 9, saUnits(1.0, 0, 0, 0, 1, 0, 0, 4)},   {"gamma", 6, saUnits(1.0, 0, 0, 0, 1, 0, 0, 4)},
    {"SxVW", 13, saUnits()},                            {"Rx", 10, saUnits(1.0, 1, 1, -2, 0, 0, 0, 5)},
    {"Ry", 11, saUnits(1.0, 1, 1, -2, 0, 0, 0, 5)},     {"Rz", 12, saUnits(1.0, 1, 1, -2, 0, 0, 0, 5)},
    {"Mx", 102, saUnits(1.0, 1, 2, -2, 0, 0, 0, 0)},    {"My", 103, saUnits(1.0, 1, 2, -2, 0, 0, 0, 0)},
    {"Mz", 104, saUnits(1.0, 1, 2, -2, 0, 0, 0, 0)},    {"hz", 52, saUnits(1.0, 0, 1, 0, 0, 0, 0, 1)},
};

}  // namespace

void TireOutputs::AddSharedOutputs(mvkPassport* owner) {
  for (const SharedOutputRow& o : kSharedOutputRows) new ObjectInfo(owner, o.code, o.units, kvstring(o.name));
}
