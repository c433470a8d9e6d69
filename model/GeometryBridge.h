// The model's side of the geometry library's interface: the one place where model values (metres,
// kvcore vector3 and trans) become library values (millimetres, BaseDraw3D::XYZ and Transform) and
// back. Only points, translations and lengths are scaled; directions and rotations cross as they are.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/vector3.h"
#include "shapegeo/shapegeo.h"

// Model length units (metres) per library length unit (millimetres), and back.
inline constexpr double kLibraryLengthPerMetre = 1000.0;
inline constexpr double kMetrePerLibraryLength = 0.001;

// A direction or other unscaled triple.
BaseDraw3D::XYZ XYZFromVector3(const vector3& v);
// A point or length in metres into millimetres.
BaseDraw3D::XYZ XYZFromVector3Scaled(const vector3& v);
vector3 XYZToVector3(const BaseDraw3D::XYZ& p);
// A point or length in millimetres into metres.
vector3 XYZToVector3Scaled(const BaseDraw3D::XYZ& p);
// Rows (R11, R12, R13, 1000 ox, R21, ..., 1000 oz).
BaseDraw3D::Transform TransToTransform(const trans& t);
// Columns 1-3 are the rotation's columns, column 4 the origin in millimetres.
trans TransformToTrans(const BaseDraw3D::Transform& m);
