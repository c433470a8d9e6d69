#include "shapegeo/shapegeo.h"

#include <OSD_Environment.hxx>
#include <Standard_Failure.hxx>
#include <Standard_Version.hxx>
#include <UnitsAPI.hxx>

extern "C" SHAPEGEO_API int ShapeGeoKernelVersion() {
  return OCC_VERSION_MAJOR * 10000 + OCC_VERSION_MINOR * 100 + OCC_VERSION_MAINTENANCE;
}

extern "C" SHAPEGEO_API void ShapeGeoSetEnvironment(const char* name, const char* value) {
  if (!name || !*name) return;
  OSD_Environment(name, value ? value : "").Build();
}

extern "C" SHAPEGEO_API int ShapeGeoSetUnitsSI() {
  try {
    UnitsAPI::SetLocalSystem(UnitsAPI_SI);
    UnitsAPI::SetCurrentUnit("Length", "meter");
    UnitsAPI::Reload();
    return 0;
  } catch (const Standard_Failure&) {
    return -1;
  }
}

extern "C" SHAPEGEO_API double ShapeGeoCurrentToSI(double value, const char* quantity) {
  try {
    return UnitsAPI::CurrentToSI(value, quantity);
  } catch (const Standard_Failure&) {
    return 0.0;
  }
}
