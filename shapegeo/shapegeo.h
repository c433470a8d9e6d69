// Exported interface of the geometry library.
#pragma once

#if defined(SHAPEGEO_BUILD)
#define SHAPEGEO_API __attribute__((visibility("default")))
#else
#define SHAPEGEO_API
#endif

extern "C" {
// Version of the geometry library as major*10000 + minor*100 + patch of the geometry kernel it
// was built against.
SHAPEGEO_API int ShapeGeoKernelVersion();
}
