// Exported interface of the CAD translator library.
#pragma once

#if defined(CADBRIDGE_BUILD)
#define CADBRIDGE_API __attribute__((visibility("default")))
#else
#define CADBRIDGE_API
#endif

extern "C" {
// Version of the geometry kernel the translator was built against (major*10000 + minor*100 + patch).
CADBRIDGE_API int CadBridgeKernelVersion();
}
