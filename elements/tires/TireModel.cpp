#include "elements/tires/TireModel.h"

#include "desk/InfoDesk.h"
#include "elements/tires/Tire.h"
#include "elements/tires/TireM1.h"
#include "elements/tires/TireM2.h"
#include "elements/tires/TireParams.h"
#include "model/ProjectLeast.h"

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
