// Points at the mass centre of bodies (type code 111, status bit 0x100: a mass-property result):
//
//   71 "massCenter" list of bodies    the centre of the bodies of the list, in list order
//   70 "massCenterAll"                the centre of every body below the point's owner ("assemblyMC",
//                                     made by a new project only)
//
// A running mean over the bodies with a mass model: M' = M + m, c = (c·M + g·m)/M' unless M' is 0, each
// body's centre carried into the point's own system. Without mass the point stays at the origin; the
// assembly's centre then hides itself (marked internal) unless it stands in the root assembly.
#pragma once

#include "model/geometry/Point.h"

class mvkPointMassGroup : public mvkPoint {
 public:
  mvkPointMassGroup();
  vector3 Vector3() override;
};

class mvkPointMassAll : public mvkPoint {
 public:
  mvkPointMassAll();
  vector3 Vector3() override;
};
