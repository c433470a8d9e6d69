#include "cadbridge/cadbridge.h"

#include <Standard_Version.hxx>

extern "C" CADBRIDGE_API int CadBridgeKernelVersion() {
  return OCC_VERSION_MAJOR * 10000 + OCC_VERSION_MINOR * 100 + OCC_VERSION_MAINTENANCE;
}
