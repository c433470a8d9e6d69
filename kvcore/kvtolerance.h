// The geometric library's zero tolerances.
//
// ZERO (default 1e-12) is the general zero of the library: values whose magnitude does not exceed it
// count as zero (small-component clean-up, singular tests). GeomZERO (default 1e-6) is the geometric
// zero: two points closer than it coincide, a vector shorter than it is null. The program hands over
// its own settings whenever the calculation settings are applied (SetZERO, SetGeomZERO). Both are safe
// to read from any thread while the settings thread changes them.
#pragma once

// Sets the general zero tolerance; a negative or non-finite value is ignored.
void SetZERO(double zero);
// Sets the geometric zero tolerance; a negative or non-finite value is ignored.
void SetGeomZERO(double geomZero);
// The current general zero tolerance.
double GetZERO();
// The current geometric zero tolerance.
double GetGeomZERO();
