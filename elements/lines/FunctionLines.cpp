#include "elements/lines/FunctionLines.h"

#include "model/Function.h"
#include "model/GeometryBridge.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "shapegeo/shapegeo.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>
#include <numbers>

using namespace velto::geometry;
using namespace velto::lines;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Desk messages.
constexpr int kMsgArgCount = 9;
constexpr int kMsgValueUnits = 10;
constexpr int kMsgArgLength = 11;
constexpr int kMsgRangeLength = 12;
constexpr int kMsgRangeNotPositive = 13;
constexpr int kMsgFewPoints = 14;
constexpr int kMsgCountUnits = 15;
constexpr int kMsgArgAngle = 16;
constexpr int kMsgRangeAngle = 17;
constexpr int kMsgAngleRange = 18;
constexpr int kMsgEvaluation = 21;

function* Fn(void* data) { return static_cast<function*>(data); }

// An evaluation for the geometry library: an exception of the evaluation is a failure (it must not pass
// through the library).
template <class Call>
bool Safely(Call call) {
  try {
    return call();
  } catch (const VeltoException&) {
    return false;
  }
}

// A failed evaluation of the line's function at x: (2000, 19) for the value, (2000, 20/21/22) for the
// first, second and third derivative by argument 1; the desk is written out at once.
void EvaluationFailed(void* data, int order, double x) {
  InfoDesk* desk = GetInfoDesk();
  if (!desk) return;
  kvstring name;
  Fn(data)->GetFullName(name);
  const std::int32_t argument = 1;
  if (order == 0)
    desk->AddMessage(2000, 19, InfoDesk::kText, &name, InfoDesk::kDouble, &x);
  else if (order < 3)
    desk->AddMessage(2000, 19 + order, InfoDesk::kText, &name, InfoDesk::kDouble, &x, InfoDesk::kInt, &argument);
  else
    desk->AddMessage(2000, 22, InfoDesk::kText, &name, InfoDesk::kDouble, &x, InfoDesk::kInt, &argument,
                     InfoDesk::kInt, &argument, InfoDesk::kInt, &argument);
  desk->Flush();
}

// ----- y = f(x): t in millimetres of x -----

bool XYValue(void* data, double t, double& v) {
  v = 0.0;
  if (!data) return false;
  double y = 0.0;
  if (Safely([&] { return Fn(data)->Value(&y, 0.001 * t); }))
    v = 1000.0 * y;
  else
    EvaluationFailed(data, 0, 0.001 * t);
  return true;
}

bool XYPoint(void* data, double t, double& a, double& b) {
  if (!data) return false;
  double y = 0.0;
  if (!Safely([&] { return Fn(data)->Value(&y, 0.001 * t); })) {
    EvaluationFailed(data, 0, 0.001 * t);
    a = 0.001 * t;
    b = 0.0;
    return false;
  }
  a = t;
  b = 1000.0 * y;
  return true;
}

template <int Order>
bool XYDerivative(void* data, double t, double& a, double& b) {
  if (!data) return false;
  const double x = 0.001 * t;
  double d = 0.0;
  bool ok = false;
  if constexpr (Order == 1) ok = Safely([&] { return Fn(data)->Derivative(&d, 0, x); });
  if constexpr (Order == 2) ok = Safely([&] { return Fn(data)->Derivative2(&d, 0, x); });
  if constexpr (Order == 3) ok = Safely([&] { return Fn(data)->Derivative3(&d, 0, 0, 0, x); });
  if (!ok) {
    EvaluationFailed(data, Order, x);
    a = x;
    b = 0.0;
    return false;
  }
  a = Order == 1 ? 1.0 : 0.0;
  b = Order == 1 ? d : (Order == 2 ? d / 1000.0 : d / 1000000.0);
  return true;
}

void XYAux(double u, double w, double& a, double& b) {
  a = u;
  b = w;
}

// ----- r = f(φ): t = φ in radians -----

// r and its derivatives up to `order`; false at the first that cannot be evaluated, whose message is
// written out.
bool Radii(void* data, double phi, int order, double r[4]) {
  function* f = Fn(data);
  int failed = -1;
  if (!Safely([&] { return f->Value(&r[0], phi); }))
    failed = 0;
  else if (order >= 1 && !Safely([&] { return f->Derivative(&r[1], 0, phi); }))
    failed = 1;
  else if (order >= 2 && !Safely([&] { return f->Derivative2(&r[2], 0, phi); }))
    failed = 2;
  else if (order >= 3 && !Safely([&] { return f->Derivative3(&r[3], 0, 0, 0, phi); }))
    failed = 3;
  if (failed < 0) return true;
  EvaluationFailed(data, failed, phi);
  return false;
}

bool PolarValue(void* data, double t, double& v) {
  v = 0.0;
  if (!data) return false;
  double r[4] = {};
  if (Radii(data, t, 0, r)) v = 1000.0 * r[0];
  return true;
}

template <int Order>
bool PolarPoint(void* data, double t, double& a, double& b) {
  if (!data) return false;
  double r[4] = {};
  if (!Radii(data, t, Order, r)) {
    a = b = 0.0;
    return false;
  }
  const double c = std::cos(t), s = std::sin(t);
  switch (Order) {
    case 0:
      a = r[0] * c;
      b = r[0] * s;
      break;
    case 1:
      a = r[1] * c - r[0] * s;
      b = r[1] * s + r[0] * c;
      break;
    case 2:
      a = r[2] * c - 2 * r[1] * s - r[0] * c;
      b = r[2] * s + 2 * r[1] * c - r[0] * s;
      break;
    default:
      a = r[3] * c - 3 * r[2] * s - 3 * r[1] * c + r[0] * s;
      b = r[3] * s + 3 * r[2] * c - 3 * r[1] * s - r[0] * c;
      break;
  }
  a *= 1000.0;
  b *= 1000.0;
  return true;
}

void PolarAux(double phi, double w, double& a, double& b) {
  a = w * std::cos(phi);
  b = w * std::sin(phi);
}

// The unguarded value: a failure answers false without a message of the function's own.
bool Quietly(function* f, double x, double& y) {
  try {
    y = f->Function(x, 0, 0, 0, 0);
    return std::isfinite(y);
  } catch (const VeltoException&) {
    return false;
  }
}

}  // namespace

mvkLineFunction::mvkLineFunction(int subKind) : mvkLine(subKind, 6) {}

bool mvkLineFunction::Build() {
  if (!definingNode) {
    auto* node = new mvkNodeRef();
    SetDefiningNode(node);
    AddWorker(node);
    mvkPassport::MarkAnonymous(node, false);
    if (mvkPassport* owner = GetOwner()) owner->SetChild(node, false);
    if (mvkPassport* host = GetContainer()) host->RegisterWorker(node);
    if (project* prj = GetCurrentProject(); prj && IsInProject()) prj->InsertBefore(this, node);
  }
  definingNode->SetParameterChecked(0, GetParameterRaw(0), kNodeType, true);
  if (!definingNode->Build()) return false;
  return Verify();
}

bool mvkLineFunction::Verify() {
  const bool polar = IsPolar();
  fn = dynamic_cast<function*>(GetParam(1));
  if (!fn) return false;
  range = polar ? kTwoPi : 1.0;
  if (GetParameterRaw(2) && !ValueOf(GetParam(2), &range)) return false;
  double k = 7.0;
  if (GetParameterRaw(3) && !ValueOf(GetParam(3), &k)) return false;
  const int N = static_cast<int>(k);

  auto withFunction = [this](int number) {
    kvstring line, f;
    GetFullName(line, '.');
    f = MessageName(fn);
    GetInfoDesk()->AddMessage(kGroupLine, number, InfoDesk::kText, &line, InfoDesk::kText, &f);
    return false;
  };
  if (fn->GetArgCount() >= 2) return withFunction(kMsgArgCount);
  if (!fn->ChangeUnits(LengthUnits())) return withFunction(kMsgValueUnits);
  if (fn->GetArgCount() == 1) {
    saUnits* u = fn->GetArgUnits(0);
    const saUnits& want = polar ? AngleUnits() : LengthUnits();
    if (!u || !u->IsSameDimension(want)) return withFunction(polar ? kMsgArgAngle : kMsgArgLength);
  }
  if (GetParameterRaw(2)) {
    mvkPassport* p = GetParam(2);
    if (!p || !p->ChangeUnits(polar ? AngleUnits() : LengthUnits())) {
      Desk(polar ? kMsgRangeAngle : kMsgRangeLength);
      return false;
    }
  }
  if (range < 0.0 || std::fabs(range) <= GetZERO() || (polar && range > 6.283185307179586)) {
    Desk(polar ? kMsgAngleRange : kMsgRangeNotPositive);
    return false;
  }
  if (N <= 1) {
    Desk(kMsgFewPoints);
    return false;
  }
  if (GetParameterRaw(3)) {
    mvkPassport* p = GetParam(3);
    if (!p || !p->ChangeUnits(saUnits())) {
      Desk(kMsgCountUnits);
      return false;
    }
  }
  if (N != pointCount || pointCount == 0) {
    pointCount = N;
    primitivesBuilt = 0;
  }
  const double step = range / (N - 1);
  double y = 0.0;
  double s = -range / 2;
  for (int i = 0; i < N; ++i, s += step)
    if (!Quietly(fn, s, y)) {
      Desk(kMsgEvaluation);
      return false;
    }
  if (!Quietly(fn, -range / 2, y) || !Quietly(fn, range / 2, y)) {
    Desk(kMsgEvaluation);
    return false;
  }
  return MakeGeometry();
}

bool mvkLineFunction::PlanePoint(double s, double& x, double& y) {
  double v = 0.0;
  if (!Quietly(fn, s, v)) return false;
  if (IsPolar()) {
    x = v * std::cos(s);
    y = v * std::sin(s);
  } else {
    x = s;
    y = v;
  }
  return true;
}

void mvkLineFunction::GetCoordsWorld(int, std::vector<vector3>& out) {
  mvkNode* node = AsNode(definingNode);
  const trans W = node ? node->GetWorldTrans() : trans();
  out.resize(static_cast<std::size_t>(pointCount));
  if (!fn) return;
  const double step = pointCount > 1 ? range / (pointCount - 1) : 0.0;
  for (int i = 0; i < pointCount; ++i) {
    const double s = -range / 2 + i * step;
    double x = 0, y = 0;
    if (!PlanePoint(s, x, y))
      ReportError(IsPolar() ? "mvkLineFunctionPolar::GetCoordsWorld" : "mvkLineFunctionXY::GetCoordsWorld");
    out[static_cast<std::size_t>(i)] = TransPoint(W, vector3(x, y, 0));
  }
}

bool mvkLineFunction::MakeGeometry() {
  FreeGeometry();
  if (!fn) return false;
  const short continuity = fn->GetDerivOrderByArg();
  if (IsPolar())
    SetGeometry(BaseGeometry::MakeGeomFunctionCurve(-0.5 * range, 0.5 * range, continuity, fn, &PolarValue,
                                                    &PolarPoint<0>, &PolarPoint<1>, &PolarPoint<2>, &PolarPoint<3>,
                                                    &PolarAux));
  else
    SetGeometry(BaseGeometry::MakeGeomFunctionCurve(-500.0 * range, 500.0 * range, continuity, fn, &XYValue,
                                                    &XYPoint, &XYDerivative<1>, &XYDerivative<2>, &XYDerivative<3>,
                                                    &XYAux));
  return geometry != nullptr;
}

bool mvkLineFunction::CheckProfile(mvkPrimitivSection* profile, void*) { return RunProfileCheck(profile, this); }
