#include "elements/lines/MirrorLine.h"

#include "model/GeometryBridge.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "shapegeo/shapegeo.h"

mvkLine* MirrorLine::Source() {
  mvkLine* line = AsLine(GetParam(0));
  return line == this ? nullptr : line;
}

bool MirrorLine::Build() {
  if (!AdoptConstNode()) return false;
  return Verify();
}

bool MirrorLine::Verify() {
  mvkLine* source = Source();
  mvkPlane* plane = AsPlane(GetParam(1));
  auto* node = dynamic_cast<mvkNodeConst*>(definingNode);
  if (!source || !plane || !node) return false;
  mvkPassport* s = AddrSystem(this);
  mvkPassport* sp = AddrSystem(plane);
  const trans T1 = GetRelativeTrans(s, source);
  const trans T2 = GetRelativeTrans(s, sp);
  const vector3 point = TransPoint(T2, plane->GetPlacement().origin);
  const vector3 normal = T2.rotation * plane->GetLocalNormal();
  BaseDraw3D::XYZ p = XYZFromVector3Scaled(point), n = XYZFromVector3(normal);
  const trans R = TransformToTrans(BaseGeometry::MakeMirrorTransform(p, n));
  node->SetConstPlacement(AxA(R, T1));
  if (!node->Build()) return false;
  primitivesBuilt = 0;
  return MakeGeometry();
}

bool MirrorLine::MakeGeometry() {
  FreeGeometry();
  mvkLine* source = Source();
  if (!source || !source->GetGeometry()) return false;
  SetGeometry(BaseGeometry::MakeGeomCurve(source->GetGeometry()));
  return geometry != nullptr;
}

int MirrorLine::GetPointCount(int n) {
  mvkLine* source = Source();
  return source ? source->GetPointCount(n) : 0;
}

void MirrorLine::GetSegmentPointCounts(std::vector<int>& counts, int n) {
  if (mvkLine* source = Source()) source->GetSegmentPointCounts(counts, n);
}

bool MirrorLine::CheckProfile(mvkPrimitivSection* profile, void*) {
  return velto::lines::RunProfileCheck(profile, this);
}
