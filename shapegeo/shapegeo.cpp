#include "shapegeo/shapegeo.h"

#include <Standard_Version.hxx>

extern "C" SHAPEGEO_API int ShapeGeoKernelVersion() {
  return OCC_VERSION_MAJOR * 10000 + OCC_VERSION_MINOR * 100 + OCC_VERSION_MAINTENANCE;
}
