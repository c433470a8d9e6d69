// The smoothing and approximation curves on the geometry kernel. The kernel's headers are included here
// only (and in SmoothingCurvesOcct.h for code that takes the curve itself).
#include "expressions/SmoothingCurves.h"

#include "expressions/SmoothingCurvesOcct.h"
#include "kvcore/kvmath.h"
#include "kvcore/kvstring.h"
#include "numerics/LSystem.h"
#include "numerics/RMatrix.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <AppDef_BSplineCompute.hxx>
#include <AppDef_Compute.hxx>
#include <AppDef_MultiLine.hxx>
#include <AppDef_MultiPointConstraint.hxx>
#include <AppDef_Variational.hxx>
#include <AppParCurves_ConstraintCouple.hxx>
#include <AppParCurves_HArray1OfConstraintCouple.hxx>
#include <AppParCurves_MultiBSpCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>

struct CurveResult::Impl {
  Handle(Geom_Curve) curve;
};

CurveResult::CurveResult() : impl(std::make_unique<Impl>()) {}
CurveResult::~CurveResult() = default;
bool CurveResult::HasCurve() const { return !impl->curve.IsNull(); }
double CurveResult::FirstParameter() const { return impl->curve->FirstParameter(); }
double CurveResult::LastParameter() const { return impl->curve->LastParameter(); }
bool CurveResult::IsPeriodic() const { return !impl->curve.IsNull() && impl->curve->IsPeriodic(); }
bool CurveResult::IsClosed() const { return !impl->curve.IsNull() && impl->curve->IsClosed(); }

vector3 CurveResult::Value(double u) const {
  const gp_Pnt p = impl->curve->Value(u);
  return vector3(p.X(), p.Y(), p.Z());
}

vector3 CurveResult::Derivative(double u) const {
  gp_Pnt p;
  gp_Vec v;
  impl->curve->D1(u, p, v);
  return vector3(v.X(), v.Y(), v.Z());
}

Handle(Geom_Curve) GetCurveHandle(const CurveResult& result) { return result.Get().curve; }

namespace {

constexpr double kAngleTolerance = 0.001;
constexpr double kStep = 0.001;

gp_Pnt P(const vector3& v) { return gp_Pnt(v.x, v.y, v.z); }
gp_Vec V(const vector3& v) { return gp_Vec(v.x, v.y, v.z); }

vector3 UnitOrZero(const vector3& t) {
  const double n = EuclidNorm(t);
  return IsGeomZero(n) ? vector3() : t * (1.0 / n);
}

double Angle(const vector3& a, const vector3& b) {
  const double na = EuclidNorm(a), nb = EuclidNorm(b);
  if (na == 0 || nb == 0) return 0;
  return std::atan2(EuclidNorm(VvV(a, b)), VxV(a, b));
}

Handle(TColgp_HArray1OfPnt) Points(const std::vector<vector3>& pts) {
  Handle(TColgp_HArray1OfPnt) a = new TColgp_HArray1OfPnt(1, static_cast<int>(pts.size()));
  for (std::size_t i = 0; i < pts.size(); ++i) a->SetValue(static_cast<int>(i) + 1, P(pts[i]));
  return a;
}

Handle(Geom_BSplineCurve) Interpolate(const std::vector<vector3>& pts, bool periodic, double tolerance,
                                      const vector3* t0 = nullptr, const vector3* t1 = nullptr) {
  GeomAPI_Interpolate interpolation(Points(pts), periodic, tolerance);
  if (t0 && t1) interpolation.Load(V(*t0), V(*t1));
  interpolation.Perform();
  if (!interpolation.IsDone()) return nullptr;
  return interpolation.Curve();
}

Handle(Geom_BSplineCurve) Approximate(const std::vector<vector3>& pts, int degMin, int degMax, GeomAbs_Shape shape,
                                      double tolerance) {
  TColgp_Array1OfPnt a(1, static_cast<int>(pts.size()));
  for (std::size_t i = 0; i < pts.size(); ++i) a.SetValue(static_cast<int>(i) + 1, P(pts[i]));
  GeomAPI_PointsToBSpline approximation(a, degMin, degMax, shape, tolerance);
  if (!approximation.IsDone()) return nullptr;
  return approximation.Curve();
}

Handle(Geom_BSplineCurve) FromMulti(const AppParCurves_MultiBSpCurve& m, bool periodic) {
  TColgp_Array1OfPnt poles(1, m.NbPoles());
  m.Curve(1, poles);
  Handle(Geom_BSplineCurve) c = new Geom_BSplineCurve(poles, m.Knots(), m.Multiplicities(), m.Degree());
  // A closed curve is made periodic on request (a curve that does not close cannot be).
  if (periodic && c->IsClosed()) {
    try {
      c->SetPeriodic();
    } catch (const Standard_Failure&) {
    }
  }
  return c;
}

int ContinuityOrder(int code) {
  switch (code) {
    case 0: return 0;
    case 2: return 1;
    case 4: return 2;
    case 5: return 3;
    default: ReportError("Ошибка! Попытка задать неподдерживаемую степень непрерывности кривой!"_kv);
  }
}

[[noreturn]] void UnknownKind() { ReportError("Неизвестный тип сглаживающей кривой"_kv); }

}  // namespace

// ===================== SmoothingCurve =====================

SmoothingCurve::SmoothingCurve() = default;
SmoothingCurve::~SmoothingCurve() = default;

void SmoothingCurve::SetPoints(short k, const std::vector<vector3>& pts, const vector3& t0, const vector3& t1) {
  kind = k;
  points = pts;
  startTangent = UnitOrZero(t0);
  endTangent = UnitOrZero(t1);
}

void SmoothingCurve::SetInterpolation(double tolerance, bool isPeriodic) {
  if (kind != 0) return;
  interpolationTolerance = tolerance;
  periodic = isPeriodic;
}

vector3 SmoothingCurve::Auxiliary(bool start, double along, const NVector& p) const {
  const trans& f = start ? startFrame : endFrame;
  const vector3 local = start ? vector3(p[0], p[1], along) : vector3(p[2], p[3], along);
  return f.origin + f.rotation * local;
}

bool SmoothingCurve::MakeCurve(const NVector& p) {
  const std::size_t m = points.size();
  std::vector<vector3> pts;
  auto withAuxiliary = [&](bool doubled) {
    pts.push_back(points.front());
    if (doubled) pts.push_back(Auxiliary(true, L0 / 2, p));
    pts.push_back(Auxiliary(true, L0, p));
    for (std::size_t i = 1; i + 1 < m; ++i) pts.push_back(points[i]);
    pts.push_back(Auxiliary(false, L1, p));
    if (doubled) pts.push_back(Auxiliary(false, L1 / 2, p));
    pts.push_back(points.back());
  };
  try {
    Handle(Geom_Curve) made;
    switch (kind) {
      case 0: {
        if (tangents)
          withAuxiliary(false);
        else
          pts = points;
        made = Interpolate(pts, periodic && !tangents, interpolationTolerance);
        break;
      }
      case 1: {
        if (tangents)
          withAuxiliary(true);
        else
          pts = points;
        Handle(Geom_BSplineCurve) c = Approximate(pts, 3, 8, GeomAbs_C2, 0.001);
        if (!c.IsNull()) c = Approximate(pts, minDegree, maxDegree, static_cast<GeomAbs_Shape>(continuity),
                                         approximationTolerance);
        if (!c.IsNull() && !tangents && periodic && c->IsClosed()) c->SetPeriodic();
        made = c;
        break;
      }
      case 2: {
        const int limit = Geom_BezierCurve::MaxDegree() + (tangents ? -1 : 1);
        if (static_cast<int>(m) > limit)
          ReportError("Число опорных точек для кривой Безье превышает допустимое.\nЗадайте максимум "_kv +
                      kvstring(limit) + " точек"_kv);
        if (tangents)
          withAuxiliary(false);
        else
          pts = points;
        TColgp_Array1OfPnt poles(1, static_cast<int>(pts.size()));
        for (std::size_t i = 0; i < pts.size(); ++i) poles.SetValue(static_cast<int>(i) + 1, P(pts[i]));
        made = new Geom_BezierCurve(poles);
        break;
      }
      default: UnknownKind();
    }
    if (made.IsNull()) return false;
    curve.Get().curve = made;
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

void SmoothingCurve::EndResiduals(const NVector& p, double* r1, double* r2, double* r3, double* r4) {
  *r1 = *r2 = *r3 = *r4 = 0;
  if (!MakeCurve(p)) throw VeltoException();
  const vector3 a = UnitOrZero(VxM(curve.Derivative(curve.FirstParameter()), startFrame.rotation));
  const vector3 b = UnitOrZero(VxM(curve.Derivative(curve.LastParameter()), endFrame.rotation));
  *r1 = a.x;
  *r2 = a.y;
  *r3 = b.x;
  *r4 = b.y;
}

bool SmoothingCurve::Residual(void* context, NVector* x) {
  auto* self = static_cast<SmoothingCurve*>(context);
  auto* system = self->system;
  double r[4];
  try {
    self->EndResiduals(*x, &r[0], &r[1], &r[2], &r[3]);
  } catch (const VeltoException&) {
    return false;
  }
  system->ClearF();
  for (double v : r) system->AppendF(v);
  return true;
}

bool SmoothingCurve::Jacobian(void* context, NVector* x) {
  auto* self = static_cast<SmoothingCurve*>(context);
  RMatrix J;
  J.crtRegular(4, 4);
  for (int j = 0; j < 4; ++j) {
    NVector plus = *x, minus = *x;
    plus[j] += kStep;
    minus[j] -= kStep;
    double rp[4], rm[4];
    try {
      self->EndResiduals(plus, &rp[0], &rp[1], &rp[2], &rp[3]);
      self->EndResiduals(minus, &rm[0], &rm[1], &rm[2], &rm[3]);
    } catch (const VeltoException&) {
      return false;
    }
    for (int i = 0; i < 4; ++i) *J(i * 4 + j) = (rp[i] - rm[i]) / (2 * kStep);
  }
  self->system->ClearMatrix();
  self->system->SetMatrix(J);
  return true;
}

bool SmoothingCurve::Solve() {
  NLSystemPlus nl(1e-10);
  system = &nl;
  nl.SetFunction(this, &Jacobian, &Residual);
  nl.Reset();
  for (int i = 0; i < 4; ++i) nl.AppendX(0.0);
  ++attempts;
  bool ok = false;
  try {
    ok = nl.Solve(true) && nl.Converged();
  } catch (const VeltoException&) {
    ok = false;
  }
  if (ok) nl.X(solution);
  system = nullptr;
  return ok;
}

bool SmoothingCurve::Build() {
  attempts = 0;
  curve.Get().curve.Nullify();
  if (points.size() < 2) return false;
  tangents = !(EuclidNorm(startTangent) < 1e-9 && EuclidNorm(endTangent) < 1e-9);
  if (tangents) periodic = false;
  NVector p(4);
  p.Fill(0.0);
  if (tangents) {
    auto frame = [](const vector3& t, const vector3& origin) {
      const vector3 axis = (Angle(t, vector3(1, 0, 0)) > kAngleTolerance && Angle(t, vector3(-1, 0, 0)) > kAngleTolerance)
                               ? vector3(1, 0, 0)
                               : vector3(0, 1, 0);
      const vector3 w = VvV(axis, t);
      return trans(origin, Lambda(4, UnitVector(t), UnitVector(w)));
    };
    startFrame = frame(startTangent, points.front());
    endFrame = frame(endTangent, points.back());
    const vector3 second = VxM(points[1] - startFrame.origin, startFrame.rotation);
    const vector3 beforeLast = VxM(points[points.size() - 2] - endFrame.origin, endFrame.rotation);
    L0 = std::fabs(second.z) / 2;
    L1 = -std::fabs(beforeLast.z) / 2;
    if (kind == 0 || kind == 1) {
      const double l0 = L0, l1 = L1;
      bool solved = false;
      for (int i = 0; i < 10 && !solved; ++i, L0 /= 2, L1 /= 2) solved = Solve();
      if (solved) {
        L0 *= 2;
        L1 *= 2;
      } else {
        L0 = l0;
        L1 = l1;
        for (int i = 0; i < 10 && !solved; ++i, L0 *= 2, L1 *= 2) solved = Solve();
        if (solved) {
          L0 /= 2;
          L1 /= 2;
        }
      }
      if (!solved) return false;
      p = solution;
    } else if (kind != 2) {
      return false;
    }
  }
  if (!MakeCurve(p)) return false;
  if (tangents && kind >= 0 && kind <= 2) {
    const vector3 a = curve.Derivative(curve.FirstParameter());
    const vector3 b = curve.Derivative(curve.LastParameter());
    if (Angle(a, startTangent) > kAngleTolerance || Angle(b, endTangent) > kAngleTolerance) return false;
  }
  return true;
}

// ===================== ApproximationCurve =====================

ApproximationCurve::ApproximationCurve(int k, const std::vector<vector3>& pts, const vector3& t0, const vector3& t1) {
  SetPoints(k, pts, t0, t1);
}

ApproximationCurve::~ApproximationCurve() = default;

void ApproximationCurve::SetPoints(int k, const std::vector<vector3>& pts, const vector3& t0, const vector3& t1) {
  kind = k;
  points = pts;
  tangentSequence.clear();
  startTangent = UnitOrZero(t0);
  endTangent = UnitOrZero(t1);
}

void ApproximationCurve::SetPoints(int k, const std::vector<vector3>& pts, const std::vector<vector3>& sequence) {
  SetPoints(k, pts, sequence.empty() ? vector3() : sequence.front(), sequence.empty() ? vector3() : sequence.back());
  tangentSequence = sequence;
}

void ApproximationCurve::SetTolerances(double coincidence, double approximation, int degMin, int degMax,
                                       bool isPeriodic, int shape) {
  coincidenceTolerance = coincidence;
  approximationTolerance = approximation;
  minDegree = degMin;
  maxDegree = degMax;
  periodic = isPeriodic;
  continuity = shape;
}

void ApproximationCurve::SetVariational(int free, int degMax, int segments, int shape, bool minMax, int count,
                                        double approximation, double w1, double w2, double w3) {
  interiorFree = free;
  maxDegree = degMax;
  maxSegments = segments;
  continuity = shape;
  withMinMax = minMax;
  iterations = count;
  approximationTolerance = approximation;
  weights[0] = w1;
  weights[1] = w2;
  weights[2] = w3;
}

bool ApproximationCurve::Perform() {
  curve.Get().curve.Nullify();
  const int given = static_cast<int>(points.size());
  if (given < 2) return false;
  InfoDesk* desk = GetInfoDesk();
  if (given < 3 && kind == 2) {
    if (desk) desk->Add(500, 27);
    return false;
  }
  if (given < 3 && kind == 3) {
    if (desk) desk->Add(500, 26);
    return false;
  }
  if (kind < 0 || kind > 3) UnknownKind();
  if (kind <= 1) ContinuityOrder(continuity);
  tangents = !(EuclidNorm(startTangent) < 1e-9 && EuclidNorm(endTangent) < 1e-9);
  std::vector<vector3> pts = points;
  if (periodic && kind != 0) pts.push_back(points.front());

  // Without tangents the ends take those of an interpolation through the points: a closed one carries
  // its one tangent to both ends, an open one its own tangent at each end.
  vector3 h0, h1;
  if (!tangents && kind != 0) {
    ApproximationCurve helper;
    helper.SetPoints(0, points, tangentSequence);
    helper.SetTolerances(coincidenceTolerance, approximationTolerance, minDegree, maxDegree, periodic, continuity);
    if (!helper.Perform()) return false;
    const CurveResult& c = helper.GetCurve();
    h0 = c.Derivative(c.FirstParameter());
    h1 = periodic ? h0 : c.Derivative(c.LastParameter());
  }
  const vector3 first = tangents ? startTangent : h0;
  const vector3 last = tangents ? endTangent : h1;
  const bool firstTangent = EuclidNorm(first) > 1e-9, lastTangent = EuclidNorm(last) > 1e-9;

  try {
    const int n = static_cast<int>(pts.size());
    AppDef_MultiLine line(n);
    for (int i = 0; i < n; ++i) {
      TColgp_Array1OfPnt p(1, 1);
      p.SetValue(1, P(pts[static_cast<std::size_t>(i)]));
      const bool isFirst = i == 0, isLast = i == n - 1;
      if ((isFirst && firstTangent) || (isLast && lastTangent)) {
        TColgp_Array1OfVec v(1, 1);
        v.SetValue(1, V(isFirst ? first : last));
        line.SetValue(i + 1, AppDef_MultiPointConstraint(p, v));
      } else {
        line.SetValue(i + 1, AppDef_MultiPointConstraint(p));
      }
    }
    Handle(Geom_Curve) made;
    if (kind == 0 && !tangents) {
      made = Interpolate(pts, periodic, coincidenceTolerance);
    } else if (kind == 0 || kind == 1) {
      AppDef_BSplineCompute compute(minDegree, maxDegree, kind == 0 ? 0.0 : approximationTolerance,
                                    coincidenceTolerance, 5, Standard_True, Approx_ChordLength, Standard_False);
      compute.SetContinuity(ContinuityOrder(continuity));
      compute.Perform(line);
      if (compute.IsAllApproximated()) made = FromMulti(compute.Value(), periodic);
    } else if (kind == 2) {
      AppDef_Compute compute(line, minDegree, maxDegree, approximationTolerance, coincidenceTolerance, 5, Standard_True,
                             Approx_ChordLength, Standard_False);
      if (compute.IsAllApproximated()) made = FromMulti(compute.SplineValue(), periodic);
    } else {
      Handle(AppParCurves_HArray1OfConstraintCouple) constraints = new AppParCurves_HArray1OfConstraintCouple(1, n);
      for (int i = 1; i <= n; ++i) {
        AppParCurves_Constraint c = interiorFree ? AppParCurves_NoConstraint : AppParCurves_PassPoint;
        if (i == 1) c = firstTangent ? AppParCurves_TangencyPoint : AppParCurves_PassPoint;
        if (i == n) c = lastTangent ? AppParCurves_TangencyPoint : AppParCurves_PassPoint;
        constraints->SetValue(i, AppParCurves_ConstraintCouple(i, c));
      }
      AppDef_Variational variational(line, 1, n, constraints, maxDegree, maxSegments,
                                     static_cast<GeomAbs_Shape>(continuity), withMinMax, Standard_True,
                                     approximationTolerance, iterations);
      if (variational.IsCreated()) {
        variational.SetCriteriumWeight(weights[0], weights[1], weights[2]);
        variational.Approximate();
        if (variational.IsDone()) made = FromMulti(variational.Value(), false);
      }
    }
    if (made.IsNull()) {
      if (desk) desk->Add(500, 25);
      return false;
    }
    curve.Get().curve = made;
    return true;
  } catch (const Standard_Failure&) {
    if (desk) desk->Add(500, 25);
    return false;
  }
}
