#include "elements/bodies/MassCentres.h"

#include "kvcore/kvtolerance.h"
#include "model/LocalSystem.h"
#include "model/ObjectLists.h"
#include "model/AssemblyLeast.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/Body.h"
#include "model/TypeCodes.h"
#include "model/geometry/GeometryCommon.h"

#include <cmath>

using namespace velto::geometry;

namespace {

using velto::kinds::kListType;

struct RunningMean {
  double mass = 0.0;
  vector3 centre;

  void Add(mvkPassport* own, body* b) {
    if (!b || !b->HasMassModel()) return;
    const MIC r = b->GetMIC(false);
    const vector3 g = CarryPoint(own, b, r.centre);
    const double total = mass + r.mass;
    if (total != 0.0) centre = (centre * mass + g * r.mass) / total;
    mass = total;
  }
};

}  // namespace

mvkPointMassGroup::mvkPointMassGroup() : mvkPoint(71, 3, kPointType) { AddFlags(kMassDerived); }

vector3 mvkPointMassGroup::Vector3() {
  RunningMean mean;
  mvkPassport* own = AddrSystem(this);
  mvkPassport* list = GetParam(0);
  std::vector<mvkPassport*> elements;
  if (list && list->GetType(false) == kListType) {
    for (int i = 0; i < list->GetParameterCount(); ++i) elements.push_back(list->GetParameterRaw(static_cast<std::int16_t>(i)));
  } else if (!velto::model::ObjectListElements(list, elements)) {
    return vector3();
  }
  for (mvkPassport* e : elements) mean.Add(own, dynamic_cast<body*>(e));
  return mean.centre;
}

mvkPointMassAll::mvkPointMassAll() : mvkPoint(70, 2, kPointType) { AddFlags(kMassDerived); }

vector3 mvkPointMassAll::Vector3() {
  RunningMean mean;
  mvkPassport* own = AddrSystem(this);
  saList<mvkPassport> bodies;
  if (mvkPassport* owner = GetOwner()) owner->AllChildren(bodies, kBodyType, nullptr, false);
  bodies.Rewind(1);
  while (mvkPassport* b = bodies.Next()) mean.Add(own, dynamic_cast<body*>(b));
  project* prj = GetCurrentProject();
  const bool inRoot = prj && GetOwner() == static_cast<mvkPassport*>(prj->GetRoot());
  if (std::fabs(mean.mass) < GetZERO()) {
    if (!inRoot && MarkInternal(this, true)) SetVisible(false);
  } else if (IsFlag3()) {
    ClearInternal();
  }
  return mean.centre;
}
