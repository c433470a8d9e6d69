#include "model/geometry/GeometryMakers.h"

#include "model/LocalSystem.h"
#include "model/Scalars.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "model/geometry/Vector.h"

namespace velto::model {

namespace {

template <class T>
mvkPassport* Make(int, int, int) {
  return new T();
}

struct Entry {
  const char* name;
  ObjectMaker maker;
};

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"mvkPointDef", &Make<mvkPointDef>},
      {"mvkPointVoid", &Make<mvkPointVoid>},
      {"mvkPointRef", &Make<mvkPointRef>},
      {"mvkPointCYL", &Make<mvkPointCYL>},
      {"mvkPointSPH", &Make<mvkPointSPH>},
      {"mvkPointN", &Make<mvkPointN>},
      {"mvkPointNCYL", &Make<mvkPointNCYL>},
      {"mvkPointNSPH", &Make<mvkPointNSPH>},
      {"mvkNodeDef", &Make<mvkNodeDef>},
      {"mvkNodeVoid", &Make<mvkNodeVoid>},
      {"mvkNodeRef", &Make<mvkNodeRef>},
      {"mvkNodeXY", &Make<mvkNodeXY>},
      {"mvkNodeXZ", &Make<mvkNodeXZ>},
      {"mvkNodeYZ", &Make<mvkNodeYZ>},
      {"mvkNodeYX", &Make<mvkNodeYX>},
      {"mvkNodeZX", &Make<mvkNodeZX>},
      {"mvkNodeZY", &Make<mvkNodeZY>},
      {"mvkNodeVelto", &Make<mvkNodeVelto>},
      {"mvkNodePoint", &Make<mvkNodePoint>},
      {"mvkNodeVeltoPN", &Make<mvkNodeVeltoPN>},
      // The fixed node of the project's root: constant, without a picture.
      {"mvkNodeConst", [](int, int, int) -> mvkPassport* { return new mvkNodeConst(false, true); }},
      {"mvkVectorDef", &Make<mvkVectorDef>},
      {"mvkVectorVoid", &Make<mvkVectorVoid>},
      {"mvkVectorRef", &Make<mvkVectorRef>},
      {"mvkVectorReverse", &Make<mvkVectorReverse>},
      {"mvkVectorPP", &Make<mvkVectorPP>},
      {"mvkVectorVXV", &Make<mvkVectorVXV>},
      {"mvkVectorROTV", &Make<mvkVectorROTV>},
      {"mvkVectorX", &Make<mvkVectorX>},
      {"mvkVectorY", &Make<mvkVectorY>},
      {"mvkVectorZ", &Make<mvkVectorZ>},
      {"mvkVectorToPlane", &Make<mvkVectorToPlane>},
      {"mvkVectorNode", &Make<mvkVectorNode>},
  };
  return entries;
}

trans NodeLocal(mvkPassport* node) {
  mvkNode* n = AsNode(node);
  return n ? n->GetLocalTrans() : trans();
}

}  // namespace

const std::vector<std::string>& GeometryMakerClasses() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Entry& e : Entries()) out.push_back(e.name);
    return out;
  }();
  return names;
}

void InstallGeometryMakers() {
  for (const Entry& e : Entries()) SetClassMaker(e.name, e.maker);
  GetFrameAccess().nodeLocalTrans = &NodeLocal;
  SetPointPositionQuery([](mvkPassport* obj, vector3* world) {
    mvkPoint* p = AsPoint(obj);
    if (!p) return false;
    *world = p->gPoint3();
    return true;
  });
}

}  // namespace velto::model
