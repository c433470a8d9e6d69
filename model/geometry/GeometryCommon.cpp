#include "model/geometry/GeometryCommon.h"

#include "model/LocalSystem.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <set>

namespace velto::geometry {

namespace {

// The objects whose evaluation is under way on this thread, innermost last.
thread_local std::vector<const mvkPassport*> g_evaluating;

bool IsGeometric(mvkPassport* obj) {
  const int t = obj->GetType(false);
  return t == kOrientType || t == kPlaneType || t == kNodeType || t == kVectorType || t == kPointType;
}

}  // namespace

bool InResearch() { return IsComputationMode(); }

mvkPassport* NearestBody(mvkPassport* obj) {
  for (mvkPassport* c = obj ? obj->GetContainer() : nullptr; c; c = c->GetContainer())
    if (c->GetType(false) == kBodyType) return c;
  return nullptr;
}

vector3 CarryPoint(mvkPassport* to, mvkPassport* from, const vector3& p) {
  if (to == from) return p;
  return TransPoint(GetRelativeTrans(to, from), p);
}

vector3 CarryDirection(mvkPassport* to, mvkPassport* from, const vector3& d) {
  if (to == from) return d;
  return GetRelativeTrans(to, from).rotation * d;
}

matrix CarryMatrix(mvkPassport* to, mvkPassport* from, const matrix& m) {
  if (to == from) return m;
  return GetRelativeTrans(to, from).rotation * m;
}

bool ValueOf(mvkPassport* obj, double* out) {
  mvkBaseVariable* v = AsVariable(obj);
  return v && v->GetCachedValue(out);
}

const saUnits& LengthUnits() {
  static const saUnits u(1.0, 0, 1, 0, 0, 0, 0, 1);
  return u;
}

const saUnits& AngleUnits() {
  static const saUnits u(1.0, 0, 0, 0, 1, 0, 0, 4);
  return u;
}

void ReportDesk(mvkPassport* obj, int group, int number) {
  kvstring name;
  if (obj) obj->GetFullName(name, '.');
  GetInfoDesk()->AddMessage(group, number, InfoDesk::kText, &name);
}

bool CheckUnits(mvkPassport* obj, int position, const saUnits& units, int number) {
  if (!obj->GetParameterRaw(position)) return true;
  mvkPassport* p = obj->GetParam(position);
  if (p && p->ChangeUnits(units)) return true;
  ReportDesk(obj, kGroupUnits, number);
  return false;
}

kvstring LoopErrorText(const char* where) {
  return kvstring(where) + ": циклическая ссылка между геометрическими объектами"_kv;
}

EvaluationGuard::EvaluationGuard(const mvkPassport* obj, const char* where) {
  if (std::find(g_evaluating.begin(), g_evaluating.end(), obj) != g_evaluating.end()) {
    // The error unwinds every evaluation under way on this thread.
    g_evaluating.clear();
    ReportError(LoopErrorText(where));
  }
  g_evaluating.push_back(obj);
}

EvaluationGuard::~EvaluationGuard() {
  if (!g_evaluating.empty()) g_evaluating.pop_back();
}

bool DefinitionLoops(mvkPassport* obj) {
  if (!obj) return false;
  // Depth-first over the geometric objects the definition uses; `seen` keeps the walk finite.
  std::set<mvkPassport*> seen;
  std::vector<mvkPassport*> stack;
  auto push = [&](mvkPassport* x) {
    for (int i = 0; i < x->GetParameterCount(); ++i) {
      mvkPassport* p = x->GetParam(i);
      if (p && IsGeometric(p)) stack.push_back(p);
    }
  };
  push(obj);
  while (!stack.empty()) {
    mvkPassport* x = stack.back();
    stack.pop_back();
    if (x == obj) return true;
    if (!seen.insert(x).second) continue;
    push(x);
  }
  return false;
}

}  // namespace velto::geometry
