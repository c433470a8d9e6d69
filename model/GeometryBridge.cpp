#include "model/GeometryBridge.h"

BaseDraw3D::XYZ XYZFromVector3(const vector3& v) { return BaseDraw3D::XYZ(v.x, v.y, v.z); }

BaseDraw3D::XYZ XYZFromVector3Scaled(const vector3& v) {
  return BaseDraw3D::XYZ(v.x * kLibraryLengthPerMetre, v.y * kLibraryLengthPerMetre, v.z * kLibraryLengthPerMetre);
}

vector3 XYZToVector3(const BaseDraw3D::XYZ& p) { return vector3(p.X(), p.Y(), p.Z()); }

vector3 XYZToVector3Scaled(const BaseDraw3D::XYZ& p) {
  return vector3(p.X() * kMetrePerLibraryLength, p.Y() * kMetrePerLibraryLength, p.Z() * kMetrePerLibraryLength);
}

BaseDraw3D::Transform TransToTransform(const trans& t) {
  const matrix& r = t.rotation;
  const BaseDraw3D::XYZ o = XYZFromVector3Scaled(t.origin);
  return BaseDraw3D::Transform(r(0, 0), r(0, 1), r(0, 2), o.X(), r(1, 0), r(1, 1), r(1, 2), o.Y(), r(2, 0), r(2, 1),
                               r(2, 2), o.Z());
}

trans TransformToTrans(const BaseDraw3D::Transform& m) {
  const matrix rotation(XYZToVector3(m.GetColumn(1)), XYZToVector3(m.GetColumn(2)), XYZToVector3(m.GetColumn(3)));
  return trans(XYZToVector3Scaled(m.GetColumn(4)), rotation);
}
