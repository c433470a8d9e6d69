#include "model/geometry/GeometryMakers.h"

#include "model/LocalSystem.h"
#include "model/Scalars.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/DerivedPoints.h"
#include "model/geometry/Node.h"
#include "model/geometry/Plane.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"

namespace velto::model {

namespace {

const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"mvkPointDef", &MakeDefault<mvkPointDef>},
      {"mvkPointVoid", &MakeDefault<mvkPointVoid>},
      {"mvkPointRef", &MakeDefault<mvkPointRef>},
      {"mvkPointCYL", &MakeDefault<mvkPointCYL>},
      {"mvkPointSPH", &MakeDefault<mvkPointSPH>},
      {"mvkPointN", &MakeDefault<mvkPointN>},
      {"mvkPointNCYL", &MakeDefault<mvkPointNCYL>},
      {"mvkPointNSPH", &MakeDefault<mvkPointNSPH>},
      {"mvkNodeDef", &MakeDefault<mvkNodeDef>},
      {"mvkNodeVoid", &MakeDefault<mvkNodeVoid>},
      {"mvkNodeRef", &MakeDefault<mvkNodeRef>},
      {"mvkNodeXY", &MakeDefault<mvkNodeXY>},
      {"mvkNodeXZ", &MakeDefault<mvkNodeXZ>},
      {"mvkNodeYZ", &MakeDefault<mvkNodeYZ>},
      {"mvkNodeYX", &MakeDefault<mvkNodeYX>},
      {"mvkNodeZX", &MakeDefault<mvkNodeZX>},
      {"mvkNodeZY", &MakeDefault<mvkNodeZY>},
      {"mvkNodeVelto", &MakeDefault<mvkNodeVelto>},
      {"mvkNodePoint", &MakeDefault<mvkNodePoint>},
      {"mvkNodeVeltoPN", &MakeDefault<mvkNodeVeltoPN>},
      // The fixed node of the project's root: constant, without a picture.
      {"mvkNodeConst", [](int, int, int) -> mvkPassport* { return new mvkNodeConst(false, true); }},
      {"mvkVectorDef", &MakeDefault<mvkVectorDef>},
      {"mvkVectorVoid", &MakeDefault<mvkVectorVoid>},
      {"mvkVectorRef", &MakeDefault<mvkVectorRef>},
      {"mvkVectorReverse", &MakeDefault<mvkVectorReverse>},
      {"mvkVectorPP", &MakeDefault<mvkVectorPP>},
      {"mvkVectorVXV", &MakeDefault<mvkVectorVXV>},
      {"mvkVectorROTV", &MakeDefault<mvkVectorROTV>},
      {"mvkVectorX", &MakeDefault<mvkVectorX>},
      {"mvkVectorY", &MakeDefault<mvkVectorY>},
      {"mvkVectorZ", &MakeDefault<mvkVectorZ>},
      {"mvkVectorToPlane", &MakeDefault<mvkVectorToPlane>},
      {"mvkVectorNode", &MakeDefault<mvkVectorNode>},
      {"mvkVectorPLS", &MakeDefault<mvkVectorPLS>},
      {"mvkPointPVR", &MakeDefault<mvkPointPVR>},
      {"mvkPointPLS", &MakeDefault<mvkPointPLS>},
      {"mvkPointProjectionToPlane", &MakeDefault<mvkPointProjectionToPlane>},
      {"mvkPointOnRay", &MakeDefault<mvkPointOnRay>},
      {"mvkPointIntersectionCC", &MakeDefault<mvkPointIntersectionCC>},
      {"mvkPointTangentC", &MakeDefault<mvkPointTangentC>},
      {"mvkPointTangentCC", &MakeDefault<mvkPointTangentCC>},
      {"mvkPlaneDef", &MakeDefault<mvkPlaneDef>},
      {"mvkPlaneVoid", &MakeDefault<mvkPlaneVoid>},
      {"mvkPlaneRef", &MakeDefault<mvkPlaneRef>},
      {"mvkPlanePPP", &MakeDefault<mvkPlanePPP>},
      {"mvkPlanePV", &MakeDefault<mvkPlanePV>},
  };
  return entries;
}

trans NodeLocal(mvkPassport* node) {
  mvkNode* n = AsNode(node);
  return n ? n->GetLocalTrans() : trans();
}

}  // namespace

const std::vector<std::string>& GeometryMakerClasses() {
  static const std::vector<std::string> names = ClassMakerNames(Entries());
  return names;
}

void InstallGeometryMakers() {
  SetClassMakers(Entries());
  GetFrameAccess().nodeLocalTrans = &NodeLocal;
  SetPointPositionQuery([](mvkPassport* obj, vector3* world) {
    mvkPoint* p = AsPoint(obj);
    if (!p) return false;
    *world = p->gPoint3();
    return true;
  });
}

}  // namespace velto::model
