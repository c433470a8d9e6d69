// Helpers of the geometry library's tests.
#pragma once

#include "shapegeo/shapegeo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace geotest {

using BaseDraw3D::Transform;
using BaseDraw3D::XYZ;
using Geo = std::unique_ptr<BaseGeometry::Geometry>;

inline BaseGeometry::Shape* AsShape(const Geo& g) { return dynamic_cast<BaseGeometry::Shape*>(g.get()); }
inline BaseGeometry::Curve* AsCurve(const Geo& g) { return dynamic_cast<BaseGeometry::Curve*>(g.get()); }

// The code of the exception a call throws, -1 when it throws none.
inline int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const BaseDraw3D::Exception& e) {
    return e.code;
  }
  return -1;
}

inline Transform Translation(double x, double y, double z) { return Transform(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z); }

inline void ExpectNear(const XYZ& a, const XYZ& b, double tol) {
  EXPECT_NEAR(a.X(), b.X(), tol);
  EXPECT_NEAR(a.Y(), b.Y(), tol);
  EXPECT_NEAR(a.Z(), b.Z(), tol);
}

// Relative comparison, with an absolute floor for values that are zero.
inline void ExpectRel(double actual, double expected, double rel, double abs = 1e-14) {
  EXPECT_NEAR(actual, expected, rel * std::abs(expected) + abs);
}

// A closed polygon through the given corners.
inline Geo Polygon(std::vector<XYZ> corners) {
  corners.push_back(corners.front());
  return Geo(BaseGeometry::MakeGeomPolyline(corners.data(), static_cast<int>(corners.size())));
}

}  // namespace geotest
