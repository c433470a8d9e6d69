#include "elements/tires/TireModel.h"

#include "desk/InfoDesk.h"
#include "elements/tires/Tire.h"
#include "elements/tires/TireM1.h"
#include "elements/tires/TireM2.h"
#include "elements/tires/TireParams.h"
#include "elements/roads/RoadGeometry.h"
#include "elements/roads/Roads.h"
#include "kvcore/kvmath.h"
#include "model/catalogue/ParameterObjects.h"
#include "model/ProjectLeast.h"

#include <cmath>
#include <cstdio>

MvkTireT* Tire_M::GetParams() const { return tire->GetParams(); }

TireT_M1* Tire_M::GetCharacteristics() const {
  MvkTireT* p = GetParams();
  return p ? p->GetSet() : nullptr;
}

MvkTireGeomT* Tire_M::GetTireGeom() const {
  MvkTireT* p = GetParams();
  return p ? p->geometry : nullptr;
}

bool Tire_M::FindWheelContact(const trans& W, bool& found, mvkPassport*& object, vector3& point, vector3& normal,
                              vector3& heading) {
  found = false;
  object = nullptr;
  const MvkTireGeomT* geom = GetTireGeom();
  mvkRoad* road = tire->Road();
  if (!geom || !road || geom->outerRadius <= 0.0) return false;
  const vector3 axis = W.rotation.col(2);
  double best = geom->outerRadius;
  for (int s = 0; s < road->GetGeometryCount(); ++s) {
    geomRoad* g = road->GetGeometryAt(s);
    if (!g || !g->node) continue;
    const trans P = g->GetWorldTrans();
    vector3 n = P.rotation.col(3);
    // Toward the piece in the wheel's mid plane; a wheel lying on its side has no such direction.
    vector3 down = axis * VxV(n, axis) - n;
    const double len = EuclidNorm(down);
    if (len < 1e-9) continue;
    down = down * (1.0 / len);
    double t = 0.0, reach = best;
    const int hit = g->IntersectSegment(VxT(W.origin, P), VxM(down, P.rotation), &reach, &t, nullptr);
    if (hit < 0) return false;
    if (hit == 0 || t > best) continue;
    best = t;
    found = true;
    point = W.origin + down * t;
    if (auto* profile = dynamic_cast<geomProfileRoad*>(g)) {
      // The profile's normal from its slopes at the point (road coordinates).
      const vector3 q = VxT(point, P);
      const double e = 1e-6;
      const double hx = (profile->Height(q.x + e, q.y) - profile->Height(q.x - e, q.y)) / (2 * e);
      const double hy = (profile->Height(q.x, q.y + e) - profile->Height(q.x, q.y - e)) / (2 * e);
      const vector3 local(-hx, -hy, 1.0);
      n = P.rotation * (local * (1.0 / EuclidNorm(local)));
    }
    normal = n;
    object = g->body ? g->body : road->GetBodyAt(g->bodyIndex);
    vector3 h = VvV(axis, n);
    const double hl = EuclidNorm(h);
    heading = hl > 1e-12 ? h * (1.0 / hl) : vector3(1, 0, 0);
  }
  return true;
}

void Tire_M::ResetOutputs() {
  tire->hz = 0.0;
  tire->hzValid = false;
}

bool Tire_M::CheckCharacteristics() {
  MvkTireT* p = GetParams();
  TireT_M1* set = GetCharacteristics();
  if (!p) return false;
  if (!set) {
    GetInfoDesk()->Add(2600, 15, FullNameOf(tire));
    return false;
  }
  if (!set->BindModel(GetModelNumber())) {
    GetInfoDesk()->Add(2600, 32, FullNameOf(p));
    return false;
  }
  if (!p->ComputeSet() || !p->GetSet()->IsComputed()) {
    if (p->GetSet()->SplitFailed()) {
      char lo[64], hi[64];
      std::snprintf(lo, sizeof lo, "%.17g", p->GetSet()->range[0]);
      std::snprintf(hi, sizeof hi, "%.17g", p->GetSet()->range[1]);
      GetInfoDesk()->Add(2600, 33, FullNameOf(tire), kvstring(lo), kvstring(hi));
      return false;
    }
    GetInfoDesk()->Add(2600, 15, FullNameOf(tire));
    return false;
  }
  return true;
}

Tire_M* CreateTireModel(int modelNumber, MvkTire* tire) {
  switch (modelNumber) {
    case 0: return new Tire_M1(tire);
    case 1: return new Tire_M2(tire);
    case 2: return new Tire_M3(tire);
    default: return nullptr;
  }
}
