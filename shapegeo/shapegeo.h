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

extern "C" {
// Sets a variable of the geometry kernel's environment (the process environment too).
SHAPEGEO_API void ShapeGeoSetEnvironment(const char* name, const char* value);
// The kernel's unit services: SI as the local system, "meter" as the current length unit, then the
// unit tables reloaded. 0 on success, -1 when the kernel refused.
SHAPEGEO_API int ShapeGeoSetUnitsSI();
// What one unit of the named kind ("LENGTH", ...) in the kernel's current units is in SI.
SHAPEGEO_API double ShapeGeoCurrentToSI(double value, const char* quantity);
}
