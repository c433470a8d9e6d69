#include "model/Scalars.h"

#include "kvcore/vector3.h"
#include "model/Globals.h"
#include "model/Units.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int kGroup = 2000;

velto::model::PointPositionQuery& PointQuery() {
  static velto::model::PointPositionQuery query;
  return query;
}

kvstring ScalarName(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name, '.');
  return name;
}

void Report(mvkPassport* self, int number) {
  kvstring name = ScalarName(self);
  GetInfoDesk()->AddMessage(kGroup, number, InfoDesk::kText, &name);
}

// The cached value of an object that is a variable; false for anything else.
bool CachedValue(mvkPassport* p, double* out) {
  mvkBaseVariable* v = AsVariable(p);
  return v && v->GetCachedValue(out);
}

saUnits UnitsOf(mvkPassport* p) { return (p && p->GetUnits()) ? *p->GetUnits() : saUnits(); }

const saUnits kLength{1.0, 0, 1, 0, 0, 0, 0, 1};

// The element range [begin, end) of a list sum from its first and last numbers (truncated toward zero).
std::pair<long long, long long> ElementRange(double first, double last) {
  return {static_cast<long long>(std::trunc(first - 1.0)), static_cast<long long>(std::trunc(last))};
}

}  // namespace

// ===================================================================================================
// mvkScalarDef

bool mvkScalarDef::Verify() {
  if (!GetParameterRaw(0)) return true;
  mvkPassport* p = GetParam(0);
  if (!AsVariable(p)) return false;
  SetUnits(UnitsOf(p));
  return true;
}

bool mvkScalarDef::calc_value(double* out) { return CachedValue(GetParam(0), out); }

kvstring mvkScalarDef::GetText() {
  mvkBaseVariable* v = AsVariable(GetParam(0));
  return v ? v->GetText() : mvkScalar::GetText();
}

// ===================================================================================================
// mvkScalarDist

mvkScalarDist::mvkScalarDist() : mvkScalar(121, 11, 2) { SetUnits(kLength); }

bool mvkScalarDist::calc_value(double* out) {
  SetUnits(kLength);
  const velto::model::PointPositionQuery& query = PointQuery();
  vector3 a, b;
  if (!query || !query(GetParam(0), &a) || !query(GetParam(1), &b)) return false;
  *out = EuclidNorm(b - a);
  return true;
}

kvstring mvkScalarDist::GetText() {
  double x = 0.0;
  GetCachedValue(&x);
  return kvstring::FromDouble(x);
}

// ===================================================================================================
// ScalarIntegral

bool ScalarIntegral::Verify() {
  function* f = dynamic_cast<function*>(GetParam(0));
  if (!f || f->GetArgCount() != 1) {
    kvstring name = ScalarName(this);
    kvstring functionName = ScalarName(GetParam(0));
    GetInfoDesk()->AddMessage(kGroup, 38, InfoDesk::kText, &name, InfoDesk::kText, &functionName);
    return false;
  }
  const saUnits* argUnitsRecord = f->GetArgUnits(0);
  const saUnits argUnits = argUnitsRecord ? *argUnitsRecord : saUnits();
  mvkPassport* lower = GetParam(1);
  if (!lower || !lower->ChangeUnits(argUnits)) {
    Report(this, 39);
    return false;
  }
  mvkPassport* upper = GetParam(2);
  if (!upper || !upper->ChangeUnits(argUnits)) {
    Report(this, 40);
    return false;
  }
  SetUnits(UnitsOf(f).Multiply(argUnits));

  double tolerance = kDefaultTolerance;
  mvkPassport* rawTolerance = GetParameterRaw(3);
  if (rawTolerance && !rawTolerance->IsAnonymousSystem()) {
    mvkPassport* t = GetParam(3);
    if (!CachedValue(t, &tolerance)) return false;
    if (tolerance < 0.0) {
      Report(this, 42);
      return false;
    }
    if (!UnitsOf(t).IsDimensionless()) {
      Report(this, 43);
      return false;
    }
  }

  double a = 0.0, b = 0.0;
  if (!CachedValue(lower, &a) || !CachedValue(upper, &b)) return false;
  double r = 0.0;
  if (!f->Integrate1(a, b, tolerance, &r)) {
    Report(this, 41);
    return false;
  }
  result = r;
  return true;
}

int ScalarIntegral::GetDependLevel(bool flag) {
  int level = 0;
  for (int i = 0; i < 3 && i < GetParameterCount(); ++i) {
    mvkPassport* p = GetParam(i);
    if (!p) continue;
    const int l = p->GetDependLevel(flag);
    if (l > level) level = l;
  }
  return level;
}

double ScalarIntegral::dFunction(short, double, double, double, double, double) {
  ReportError("ScalarIntegral::dFunction");
}

double ScalarIntegral::ddFunction(short, double, double, double, double, double) {
  ReportError("ScalarIntegral::ddFunction");
}

double ScalarIntegral::dddFunction(short, short, short, double, double, double, double, double) {
  ReportError("ScalarIntegral::dddFunction");
}

// ===================================================================================================
// ScalarListSum

bool ScalarListSum::Verify() {
  mvkPassport* list = GetParam(0);
  mvkPassport* firstParam = GetParam(1);
  mvkPassport* lastParam = GetParam(2);
  if (!firstParam || !lastParam || !firstParam->ChangeUnits(saUnits()) || !lastParam->ChangeUnits(saUnits())) {
    Report(this, 87);
    return false;
  }
  double first = 0.0, last = 0.0;
  if (!CachedValue(firstParam, &first) || !CachedValue(lastParam, &last)) {
    Report(this, 88);
    return false;
  }
  const int count = list ? list->GetParameterCount() : 0;
  if (count == 0) {
    if (!velto::model::IsZeroValue(first) || !velto::model::IsZeroValue(last)) {
      Report(this, 89);
      return false;
    }
    return calc_value(&value);
  }
  auto outside = [count](double n) { return n <= 0.0 || velto::model::IsZeroValue(n) || n > count; };
  if (outside(first) || outside(last)) {
    Report(this, 89);
    return false;
  }
  const auto [begin, end] = ElementRange(first, last);
  mvkPassport* head = list->GetParam(static_cast<int>(begin));
  const saUnits headUnits = UnitsOf(head);
  mvkObjectStruct* catalogue = GetObjectStruct();
  for (long long i = begin; i < end; ++i) {
    mvkPassport* element = list->GetParam(static_cast<int>(i));
    if (!element || !catalogue || !catalogue->IsCompatible(121, element->GetType(true), element)) {
      Report(this, 84);
      return false;
    }
    if (!UnitsOf(element).IsSameDimension(headUnits)) {
      Report(this, 86);
      return false;
    }
  }
  SetUnits(headUnits);
  return calc_value(&value);
}

bool ScalarListSum::calc_value(double* out) {
  *out = 0.0;
  mvkPassport* list = GetParam(0);
  const int count = list ? list->GetParameterCount() : 0;
  if (count == 0) return true;
  double first = 0.0, last = 0.0;
  if (!CachedValue(GetParam(1), &first) || !CachedValue(GetParam(2), &last)) {
    Report(this, 88);
    return false;
  }
  const auto [begin, end] = ElementRange(first, last);
  double sum = 0.0;
  for (long long i = begin; i < end; ++i) {
    double x = 0.0;
    // Outside the list (numbers changed since the check) counts as an element without a value.
    if (i < 0 || i >= count || !CachedValue(list->GetParam(static_cast<int>(i)), &x)) {
      kvstring name = ScalarName(this);
      const std::int32_t number = static_cast<std::int32_t>(i + 1);
      GetInfoDesk()->AddMessage(kGroup, 90, InfoDesk::kText, &name, InfoDesk::kInt, &number);
      return false;
    }
    sum += x;
  }
  *out = sum;
  return true;
}

int ScalarListSum::GetDependLevel(bool flag) {
  mvkPassport* list = GetParam(0);
  const int count = list ? list->GetParameterCount() : 0;
  double first = 0.0, last = 0.0;
  if (count == 0 || !CachedValue(GetParam(1), &first) || !CachedValue(GetParam(2), &last)) return 0;
  const auto [begin, end] = ElementRange(first, last);
  int level = 0;
  for (long long i = begin < 0 ? 0 : begin; i < end && i < count; ++i) {
    mvkPassport* element = list->GetParam(static_cast<int>(i));
    if (!element) continue;
    const int l = element->GetDependLevel(flag);
    if (l > level) level = l;
  }
  return level;
}

// ===================================================================================================

namespace velto::model {

void SetPointPositionQuery(PointPositionQuery query) { PointQuery() = std::move(query); }

void InstallScalarMakers() {
  static const bool installed = [] {
    SetClassMaker("mvkScalarDef", [](int, int, int) -> mvkPassport* { return new mvkScalarDef(); });
    SetClassMaker("mvkScalarDist", [](int, int, int) -> mvkPassport* { return new mvkScalarDist(); });
    SetClassMaker("ScalarIntegral", [](int, int, int) -> mvkPassport* { return new ScalarIntegral(); });
    SetClassMaker("ScalarListSum", [](int, int, int) -> mvkPassport* { return new ScalarListSum(); });
    return true;
  }();
  (void)installed;
}

}  // namespace velto::model
