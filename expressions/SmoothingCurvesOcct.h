// The kernel's curve of a smoothing or approximation curve, for the code that hands it on to the kernel
// (this header includes the kernel's headers; the rest of the program uses SmoothingCurves.h).
#pragma once

#include "expressions/SmoothingCurves.h"

#include <Geom_Curve.hxx>

// Null before a successful build.
Handle(Geom_Curve) GetCurveHandle(const CurveResult& result);
