#include "elements/forces/Stiffness.h"

#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "elements/forces/PairForce.h"
#include "numerics/Matrix6.h"
#include "desk/InfoDesk.h"

namespace {

using velto::kinds::kStiffnessType;

// The elements in the order Verify goes through them: position, name, block (0 translational, 1 coupling,
// 2 rotational), row and column (0-based).
struct Element {
  int position;
  const char* name;
  int block, row, col;
};
constexpr Element kSymmetric[21] = {
    {0, "k11", 0, 0, 0},  {1, "k12", 0, 0, 1},  {2, "k13", 0, 0, 2},  {6, "k22", 0, 1, 1},  {7, "k23", 0, 1, 2},
    {11, "k33", 0, 2, 2}, {3, "k14", 1, 0, 3},  {4, "k15", 1, 0, 4},  {5, "k16", 1, 0, 5},  {8, "k24", 1, 1, 3},
    {9, "k25", 1, 1, 4},  {10, "k26", 1, 1, 5}, {12, "k34", 1, 2, 3}, {13, "k35", 1, 2, 4}, {14, "k36", 1, 2, 5},
    {15, "k44", 2, 3, 3}, {16, "k45", 2, 3, 4}, {17, "k46", 2, 3, 5}, {18, "k55", 2, 4, 4}, {19, "k56", 2, 4, 5},
    {20, "k66", 2, 5, 5},
};
constexpr const char* kDiagonalNames[6] = {"k11", "k22", "k33", "k44", "k55", "k66"};

const saUnits& BlockUnits(int block) {
  static const saUnits units[3] = {velto::forces::Units(1, 0, -2), velto::forces::Units(1, 1, -2),
                                   velto::forces::Units(1, 2, -2)};
  return units[block];
}

}  // namespace

Stiffness6x6::Stiffness6x6(int subtype, int parameterCount, std::int16_t form, baseMatrix6* matrix)
    : mvkPassport(kStiffnessType, subtype, parameterCount, -1, nullptr, false), form_(form), matrix_(matrix) {}

Stiffness6x6::~Stiffness6x6() = default;

bool Stiffness6x6::ReadElement(int position, const char* name, const saUnits& units, bool diagonal, double* value) {
  *value = 0.0;
  mvkPassport* raw = GetParameterRaw(position);
  if (!raw || raw->IsFlag4()) return true;
  mvkPassport* obj = GetParam(position);
  const kvstring full = FullNameOf(this);
  if (!obj || !obj->ChangeUnits(units)) {
    GetInfoDesk()->Add(2500, 0, full, kvstring(name), units.GetUnitsText());
    return false;
  }
  auto* variable = dynamic_cast<mvkBaseVariable*>(obj);
  if (!variable || !variable->GetCachedValue(value)) return false;
  if (diagonal && *value < 0.0) {
    GetInfoDesk()->Add(2500, 1, full, kvstring(name));
    return false;
  }
  return true;
}

// ===== StiffnessTotal =====

StiffnessTotal::StiffnessTotal() : Stiffness6x6(199, 21, 0, new smatrix6) {}

baseMatrix6* StiffnessTotal::NewMatrix() { return new smatrix6; }

bool StiffnessTotal::Verify() {
  double values[21];
  for (int k = 0; k < 21; ++k) {
    const Element& e = kSymmetric[k];
    if (!ReadElement(e.position, e.name, BlockUnits(e.block), e.row == e.col, &values[k])) return false;
  }
  auto* m = static_cast<smatrix6*>(const_cast<baseMatrix6*>(GetMatrix()));
  for (int k = 0; k < 21; ++k) *m->Elem(kSymmetric[k].row, kSymmetric[k].col) = values[k];
  return true;
}

// ===== StiffnessDiagonal =====

StiffnessDiagonal::StiffnessDiagonal() : Stiffness6x6(200, 6, 1, new dmatrix6) {}

baseMatrix6* StiffnessDiagonal::NewMatrix() { return new bmatrix6; }

bool StiffnessDiagonal::Verify() {
  double values[6];
  for (int k = 0; k < 6; ++k)
    if (!ReadElement(k, kDiagonalNames[k], BlockUnits(k < 3 ? 0 : 2), true, &values[k])) return false;
  auto* m = static_cast<dmatrix6*>(const_cast<baseMatrix6*>(GetMatrix()));
  for (int k = 0; k < 3; ++k) {
    m->Block11()->d[k] = values[k];
    m->Block22()->d[k] = values[3 + k];
  }
  return true;
}

// ===== StiffnessRef =====

StiffnessRef::StiffnessRef() : Stiffness6x6(4, 1, 0, nullptr) {}

mvkPassport* StiffnessRef::Dereference() {
  mvkPassport* target = GetParameterRaw(0);
  // A chain of references is followed for as many steps as it could have links without a loop.
  for (int steps = 0; target && steps < 64; ++steps) {
    auto* next = dynamic_cast<StiffnessRef*>(target);
    if (!next) return target->GetType(false) == kStiffnessType ? target : this;
    target = next->GetParameterRaw(0);
  }
  return this;
}
