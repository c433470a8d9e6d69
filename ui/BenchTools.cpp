#include "ui/BenchTools.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kvcore/kvmath.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Point.h"
#include "numerics/Tolerance.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "ui/BenchBar.h"
#include "ui/BenchWindow.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace velto::ui {

namespace {

constexpr double kGridGeomZero = 1e-6;
constexpr double kGridAngleTolerance = 0.0001;
constexpr double kGridPi = 3.14159265358979323846;
constexpr int kGridPointType = 111, kGridSystemType = 109;
constexpr UINT kGridObjectChanged = velto::broadcast::kObjectChanged,
               kGridPickedObject = velto::broadcast::kPickedObject;
constexpr UINT kGridCmdSettings = 2130;

double g_stepTolerance = 0.001;
double g_pickTolerance = 0.0;

const saUnits& GridLengthRecord() {
  static const saUnits record(1.0, 0, 1, 0, 0, 0, 0, 1);
  return record;
}
const saUnits& GridAngleRecord() {
  static const saUnits record(1.0, 0, 0, 0, 1, 0, 0, 4);
  return record;
}

// v to the nearer of the multiples of s below and above it; a tie goes up. A zero reached from below
// is a plain zero (no "-0" in the coordinates written).
double SnapToStep(double v, double s) {
  if (!(s > 0)) return v;
  const double c = std::ceil(v / s) * s, f = std::floor(v / s) * s;
  return ((c - v <= v - f) ? c : f) + 0.0;
}

// The integer nearest to x, a tie going to the smaller.
long NearestTieDown(double x) {
  const double f = std::floor(x);
  return static_cast<long>(x - f > 0.5 ? f + 1 : f);
}

}  // namespace

std::function<int(const kvstring&)>& BenchTools::StepQuestion() {
  static std::function<int(const kvstring&)> ask = [](const kvstring& proposal) {
    kvstring caption, text;
    LoadResString(caption, 44);
    LoadResString(text, 193, &proposal);
    return MessageBox(GetFocus(), text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  };
  return ask;
}

BenchTools::BenchTools(BenchWindow& view) : view_(view) {
  g_stepTolerance = 0.001;
  UpdateUnitFactors();
}

void BenchTools::Reset() {
  gridShown_ = false;
  snap_ = false;
  kind_ = kCartesian;
  base_ = nullptr;
  view_.GetDisplay().SetFollowed(nullptr);
}

void BenchTools::SetKind(int kind) {
  if (kind == kCartesian || kind == kCylindrical || kind == kSpherical) kind_ = kind;
}

bool BenchTools::ToggleGrid() {
  gridShown_ = !gridShown_;
  if (!gridShown_) {
    snap_ = false;
    return true;
  }
  stepFits_ = planeFits_ = true;
  if (!CheckLengthStep(lengthStep_, true)) return false;
  gridShown_ = false;
  AlignViewToGrid();
  gridShown_ = true;
  return true;
}

void BenchTools::AlignViewToGrid() {
  if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  matrix turn = matrix::Identity();
  bool exact = false;
  if (kind_ == kCartesian) {
    // The view looks along a world axis and its target's depth lies on a grid plane.
    if (nav::AlignViewDirectionTurn(view_.GetOrientation(), turn)) view_.Rotate(turn);
  } else {
    // Round grids stand about world z: the view looks along it or horizontally at an azimuth of the
    // angle step, and its plane goes through the grid's axis (a cylindrical grid seen along a world
    // axis keeps the nearest plane of the length step).
    if (nav::AlignToRoundGridTurn(view_.GetOrientation(), angleStep_, turn)) view_.Rotate(turn);
    exact = !(kind_ == kCylindrical && GetViewAxis() != 0);
  }
  const double depth = nav::TargetDepthShift(view_.GetOrientation(), view_.GetTarget(), lengthStep_, exact);
  if (depth != 0.0) view_.Shift(vector3(0, 0, depth));
  if (kvShell) kvShell->RestoreCursor();
}

kvstring BenchTools::FormatCoordinate(double x) {
  char text[48];
  std::snprintf(text, sizeof text, "%12.4e", x);
  return kvstring(text);
}

kvstring BenchTools::GetLengthStepText() const {
  std::string text = FormatCoordinate(ToCurrentUnits(GridLengthRecord(), lengthStep_)).str();
  text.erase(0, text.find_first_not_of(' '));
  return kvstring((text + " " + std::string(GridLengthRecord().GetUnitsText().str())).c_str());
}

double BenchTools::StepTolerance() { return g_stepTolerance; }
double BenchTools::PickTolerance() { return g_pickTolerance; }

void BenchTools::UpdatePickTolerance() {
  g_pickTolerance = EuclidNorm(PixelToViewAxes(5, 0, false) - PixelToViewAxes(0, 0, false));
}

void BenchTools::UpdateUnitFactors() {
  lengthFactor_ = ToCurrentUnits(GridLengthRecord(), 1.0);
  angleFactor_ = ToCurrentUnits(GridAngleRecord(), 1.0);
}

bool BenchTools::SetVisibleExtents(double width, double height) {
  visibleWidth_ = width;
  visibleHeight_ = height;
  return CheckLengthStep(lengthStep_, false);
}

// The extents follow the view as it is now; the stored ones serve while the picture has no size.
double BenchTools::ViewWidth() const {
  const SIZE s = view_.GetClientSize();
  return s.cx > 0 ? s.cx / view_.GetPixelsPerUnit() : visibleWidth_;
}

double BenchTools::ViewHeight() const {
  const SIZE s = view_.GetClientSize();
  return s.cy > 0 ? s.cy / view_.GetPixelsPerUnit() : visibleHeight_;
}

double BenchTools::NiceStepValue(double x, bool up) {
  int n = 0;
  double m = x;
  if (m > 1) {
    while (m > 1) {
      m /= 10;
      ++n;
    }
  } else {
    while (m < 1) {
      m *= 10;
      --n;
    }
  }
  double digit;
  if (up) {
    if (m <= 2) digit = 2;
    else if (m <= 5) digit = 5;
    else {
      digit = 1;
      ++n;
    }
  } else {
    if (m >= 5) digit = 5;
    else if (m >= 2) digit = 2;
    else if (m >= 1) digit = 1;
    else {
      digit = 1;
      --n;
    }
  }
  double result = digit;
  for (; n > 0; --n) result *= 10;
  for (; n < 0; ++n) result /= 10;
  return result;
}

bool BenchTools::CheckLengthStep(double step, bool interactive) {
  if (!gridShown_ && !snap_) return true;
  // The world length of ten pixels of the view plane.
  const double tenPixels = EuclidNorm(PixelToPlane(10, 0) - PixelToPlane(0, 0));
  if (step - tenPixels < g_stepTolerance) {
    stepFits_ = false;
    gridShown_ = false;
    if (!interactive) return false;
    return ProposeStep(NiceStepValue(tenPixels, true), false);
  }
  const double scale = view_.GetScale();
  if (std::ceil(scale / step) > 1) {
    stepFits_ = true;
    return true;
  }
  if (!interactive) {
    gridShown_ = false;
    stepFits_ = false;
    return false;
  }
  return ProposeStep(NiceStepValue(scale / 2, false), true);
}

bool BenchTools::ProposeStep(double proposal, bool coarse) {
  std::string text = FormatCoordinate(ToCurrentUnits(GridLengthRecord(), proposal)).str();
  text.erase(0, text.find_first_not_of(' '));
  text += " ";
  text += GridLengthRecord().GetUnitsText().str();
  switch (StepQuestion()(kvstring(text.c_str()))) {
    case IDYES: {
      // The step as the user sees it written, read back in SI.
      const double value = FromCurrentUnits(GridLengthRecord(), std::strtod(text.c_str(), nullptr));
      if (!(value > 0)) return false;
      lengthStep_ = value;
      g_stepTolerance = 0.01 * value;
      stepFits_ = true;
      gridShown_ = true;
      return true;
    }
    case IDNO:
      if (coarse) gridShown_ = stepFits_ = false;
      view_.OnCommand(kGridCmdSettings);
      return stepFits_ && gridShown_;
    default:
      if (coarse) stepFits_ = false;
      return false;
  }
}

bool BenchTools::SetSteps(double length, double angle) {
  if (!(length > 0) || !(angle > 0)) return false;
  const double kept = g_stepTolerance;
  g_stepTolerance = 0.01 * length;
  if (!CheckLengthStep(length, false)) {
    g_stepTolerance = kept;
    return false;
  }
  lengthStep_ = length;
  angleStep_ = angle;
  return true;
}

// ---- mappings

vector3 BenchTools::PixelToPlane(double x, double y) const {
  const SIZE s = view_.GetClientSize();
  const double w = ViewWidth(), h = ViewHeight();
  const double W = s.cx > 0 ? s.cx : 1, H = s.cy > 0 ? s.cy : 1;
  return vector3(x * w / W - w / 2, -y * h / H + h / 2, 0.0);
}

vector3 BenchTools::PlaneToWorld(const vector3& plane) const {
  return view_.GetTarget() + view_.GetOrientation() * plane;
}

vector3 BenchTools::PixelToWorld(double px, double py, bool snap) const {
  const vector3 p = PlaneToWorld(PixelToPlane(px, py));
  return snap ? SnapPoint(p, kCartesian, false) : p;
}

vector3 BenchTools::PixelToViewAxes(double px, double py, bool snap) const {
  return transpose(view_.GetOrientation()) * PixelToWorld(px, py, snap);
}

vector3 BenchTools::WorldToPixel(const vector3& p) const {
  const SIZE s = view_.GetClientSize();
  const vector3 v = transpose(view_.GetOrientation()) * (p - view_.GetTarget());
  const double W = s.cx > 0 ? s.cx : 1, H = s.cy > 0 ? s.cy : 1;
  return vector3(std::floor(v.x / (ViewWidth() / W)) + s.cx / 2, s.cy / 2 - std::floor(v.y / (ViewHeight() / H)),
                 0.0);
}

vector3 BenchTools::PixelToGridCoords(double px, double py) const {
  return SnapPoint(PlaneToWorld(PixelToPlane(px, py)), kind_, true);
}

vector3 BenchTools::SnapPoint(const vector3& p, int kind, bool toDisplay) const {
  const bool snapping = IsSnapOn();
  const double l = snapping ? lengthStep_ : view_.GetPixelStep();
  double a = angleStep_;
  vector3 c = p;
  if (kind == kCylindrical) {
    c = CartesianToCylindrical(p);
    if (!snapping) a = std::fabs(c.y) < kGridGeomZero ? 1.0 : std::fabs(l / c.y);
    c = vector3(SnapToStep(c.x, a), SnapToStep(c.y, l), SnapToStep(c.z, l));
    if (toDisplay) c = vector3(c.x * angleFactor_, c.y * lengthFactor_, c.z * lengthFactor_);
  } else if (kind == kSpherical) {
    c = CartesianToSpherical(p);
    if (!snapping) a = std::fabs(c.z) < kGridGeomZero ? 1.0 : std::fabs(l / c.z);
    c = vector3(SnapToStep(c.x, a), SnapToStep(c.y, a), SnapToStep(c.z, l));
    if (toDisplay) c = vector3(c.x * angleFactor_, c.y * angleFactor_, c.z * lengthFactor_);
  } else {
    c = vector3(SnapToStep(c.x, l), SnapToStep(c.y, l), SnapToStep(c.z, l));
    if (toDisplay) c = c * lengthFactor_;
  }
  return c;
}

bool BenchTools::PointsDiffer(const vector3& a, const vector3& b) {
  return !(IsZero(a.x - b.x) && IsZero(a.y - b.y) && IsZero(a.z - b.z));
}

int BenchTools::GetViewAxis() const {
  const vector3 v = view_.GetOrientation() * vector3(0, 0, 1);
  if (std::fabs(std::fabs(v.z) - 1) < kGridGeomZero) return 3;
  if (std::fabs(std::fabs(v.y) - 1) < kGridGeomZero) return 2;
  if (std::fabs(std::fabs(v.x) - 1) < kGridGeomZero) return 1;
  return 0;
}

bool BenchTools::IsMeridianView() const {
  const matrix mt = transpose(view_.GetOrientation());
  const vector3 z = mt * vector3(0, 0, 1);
  const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, z.z / std::fmax(EuclidNorm(z), 1e-300))));
  if (std::fabs(angle - kGridPi / 2) >= kGridAngleTolerance) return false;
  return std::fabs((mt * view_.GetTarget()).z) < g_stepTolerance;
}

// ---- the grid

COLORREF BenchTools::GridColour(COLORREF background) {
  const int r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
  if (r == 127 || g == 127 || b == 127) return RGB(0, 0, 0);
  return RGB(255 - r, 255 - g, 255 - b);
}

float BenchTools::SnapPolarAngle(const vector3& v) const {
  const float pi = static_cast<float>(kGridPi);
  float theta;
  if (IsZero(v.y)) {
    theta = v.x >= 0 || IsZero(v.x) ? 0.0f : pi;
  } else if (IsZero(v.x)) {
    theta = v.y > 0 ? pi / 2 : 3 * pi / 2;
  } else {
    const float t = static_cast<float>(std::fabs(std::atan(v.y / v.x)));
    if (v.x >= 0 && v.y >= 0) theta = t;
    else if (v.x < 0 && v.y >= 0) theta = pi - t;
    else if (v.x < 0) theta = pi + t;
    else theta = 2 * pi - t;
  }
  const float a = static_cast<float>(angleStep_);
  const float c = std::ceil(theta / a) * a, f = std::floor(theta / a) * a;
  return c - theta > theta - f ? f : c;
}

void BenchTools::GetPolarRange(float& rmin, float& rmax, float& phiMin, float& phiMax) const {
  const SIZE s = view_.GetClientSize();
  const double left = 0, top = 0, right = s.cx, bottom = s.cy;
  const vector3 o = WorldToPixel(view_.GetTarget());
  const vector3 c[4] = {PixelToViewAxes(left, top, true), PixelToViewAxes(right, top, true),
                        PixelToViewAxes(right, bottom, true), PixelToViewAxes(left, bottom, true)};
  auto norm = [](const vector3& v) { return static_cast<float>(std::sqrt(v.x * v.x + v.y * v.y)); };
  auto ang = [this](const vector3& v) { return SnapPolarAngle(v); };
  const float twoPi = static_cast<float>(2 * kGridPi);
  float r1 = 0, r2 = 0, p1 = 0, p2 = twoPi;
  if (o.x >= left && o.x <= right && o.y >= top && o.y <= bottom)
    for (const vector3& k : c) r2 = std::fmax(r2, norm(k));
  if (o.x <= left && o.y <= top) r1 = norm(c[0]), r2 = norm(c[2]), p1 = ang(c[3]), p2 = ang(c[1]);
  if (o.x >= right && o.y <= top) r1 = norm(c[1]), r2 = norm(c[3]), p1 = ang(c[0]), p2 = ang(c[2]);
  if (o.x >= right && o.y >= bottom) r1 = norm(c[2]), r2 = norm(c[0]), p1 = ang(c[1]), p2 = ang(c[3]);
  if (o.x <= left && o.y >= bottom) r1 = norm(c[3]), r2 = norm(c[1]), p1 = ang(c[2]), p2 = ang(c[0]);
  if (o.y < top && o.x > left && o.x < right) {
    r1 = static_cast<float>(std::fabs(c[0].y));
    r2 = o.x < right / 2 ? norm(c[2]) : norm(c[3]);
    p1 = ang(c[0]);
    p2 = std::fabs(c[1].y) < g_stepTolerance ? twoPi : ang(c[1]);
  }
  if (o.y > bottom && o.x > left && o.x < right) {
    r1 = static_cast<float>(std::fabs(c[2].y));
    r2 = o.x < right / 2 ? norm(c[1]) : norm(c[0]);
    p1 = ang(c[2]);
    p2 = ang(c[3]);
  }
  if (o.x < left && o.y > top && o.y < bottom) {
    r1 = static_cast<float>(std::fabs(c[0].x));
    r2 = o.y < bottom / 2 ? norm(c[2]) : norm(c[1]);
    p1 = ang(c[3]);
    p2 = ang(c[0]) + twoPi;
  }
  if (o.x > right && o.y > top && o.y < bottom) {
    r1 = static_cast<float>(std::fabs(c[1].x));
    r2 = o.y < bottom / 2 ? norm(c[3]) : norm(c[0]);
    p1 = ang(c[1]);
    p2 = ang(c[2]);
  }
  rmin = std::fmin(r1, r2);
  rmax = std::fmax(r1, r2);
  phiMin = std::fmin(p1, p2);
  phiMax = std::fmax(p1, p2);
}

void BenchTools::CollectLattice(std::vector<vector3>& out, const vector3& c, const vector3& u, const vector3& v,
                                int n) const {
  const double l = lengthStep_;
  out.reserve(out.size() + static_cast<std::size_t>(4 * n * n));
  for (int i = -n; i < n; ++i)
    for (int j = -n; j < n; ++j) out.push_back(c + u * (i * l) + v * (j * l));
}

void BenchTools::CollectPolar(std::vector<vector3>& out, const vector3& c, const vector3& u, const vector3& v,
                              double lStep, double aStep) const {
  float rmin, rmax, phiMin, phiMax;
  GetPolarRange(rmin, rmax, phiMin, phiMax);
  const float l = static_cast<float>(lStep), a = static_cast<float>(aStep);
  const float half = static_cast<float>(kGridPi / 2);
  out.push_back(c);
  auto put = [&](float r, float phi) { out.push_back(c + u * (r * std::cos(phi)) + v * (r * std::sin(phi))); };
  const bool axes = std::fabs(rmin) < kGridGeomZero;
  if (axes)
    for (float r = rmin + l; r < rmax; r += l)
      for (float phi = phiMin; phi < phiMax; phi += half) put(r, phi);
  float r0 = -1;
  for (float r = rmin + l; r < rmax; r += l)
    if (l <= r * a) {
      r0 = r;
      break;
    }
  if (r0 < 0) return;
  for (float r = r0 + l; r < rmax; r += l)
    for (float phi = phiMin; phi < phiMax; phi += a) {
      if (axes) {
        const float q = phi / half;
        if (std::fabs(q - std::round(q)) < 1e-5f && std::round(q) >= 0 && std::round(q) <= 4) continue;
      }
      put(r, phi);
    }
}

std::vector<vector3> BenchTools::CollectGrid(bool interactive) {
  std::vector<vector3> points;
  if (!stepFits_ || !gridShown_) return points;
  const int axis = GetViewAxis();
  const bool meridian = kind_ != kCartesian && IsMeridianView();
  auto refuse = [&] {
    planeFits_ = false;
    gridShown_ = false;
    points.clear();
    return points;
  };
  if (axis == 0 && !meridian) return refuse();
  const double l = lengthStep_;
  const vector3 target = view_.GetTarget();
  vector3 centre(0, 0, 0);
  if (kind_ == kCartesian || (kind_ == kCylindrical && (axis == 1 || axis == 2)))
    centre = vector3(SnapToStep(target.x, l), SnapToStep(target.y, l), SnapToStep(target.z, l));
  const float w = static_cast<float>(ViewWidth()), h = static_cast<float>(ViewHeight());
  const float reach = std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
  if (!CheckLengthStep(l, interactive)) return points;
  const int u = static_cast<int>(std::ceil(reach / l));
  const long n = NearestTieDown((kGridPi / 2) / angleStep_);
  const double aPrime = n > 0 ? (kGridPi / 2) / static_cast<double>(n) : angleStep_;

  const vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  vector3 U = X, V = Y;
  if (axis == 2) U = X, V = Z;
  if (axis == 1) U = Y, V = Z;
  const double depth = axis == 3 ? std::fabs(target.z) : axis == 2 ? std::fabs(target.y) : std::fabs(target.x);
  const bool onLevel = std::fabs(depth - static_cast<double>(NearestTieDown(depth / l)) * l) <= g_stepTolerance;
  const matrix o = view_.GetOrientation();

  if (kind_ == kCartesian || (kind_ == kCylindrical && axis != 0)) {
    if (!onLevel) return refuse();
    planeFits_ = true;
    if (kind_ == kCylindrical && axis == 3)
      CollectPolar(points, centre, X, Y, l, aPrime);
    else
      CollectLattice(points, centre, U, V, u);
    return points;
  }
  if (kind_ == kSpherical && axis != 0) {
    if (depth > g_stepTolerance) return refuse();
    planeFits_ = true;
    CollectPolar(points, centre, U, V, l, aPrime);
    return points;
  }
  // Meridian views: the azimuth of the view plane must lie on a ray of the angle grid.
  const matrix mt = transpose(o);
  const vector3 horizontal = mt.GetCol(0);
  double psi = std::atan2(horizontal.y, horizontal.x);
  if (std::fabs(psi) < kGridAngleTolerance || kGridPi - std::fabs(psi) < kGridAngleTolerance ||
      std::fabs(std::fabs(psi) - kGridPi / 2) < kGridAngleTolerance)
    psi = 0;
  if (std::fabs(psi - static_cast<double>(NearestTieDown(psi / aPrime)) * aPrime) > kGridAngleTolerance) return refuse();
  planeFits_ = true;
  if (kind_ == kCylindrical) {
    vector3 b = VvV(Z, o * vector3(0, 0, 1));
    const double len = EuclidNorm(b);
    if (len > 0) b = b / len;
    CollectLattice(points, centre, Z, b, u);
    return points;
  }
  // Spherical meridian: a polar field in the vertical plane at the view's azimuth.
  vector3 b = VvV(Z, o * vector3(0, 0, 1));
  const double len = EuclidNorm(b);
  if (len > 0) b = b / len;
  CollectPolar(points, centre, Z, b, l, aPrime);
  return points;
}

void BenchTools::DrawGrid(bool interactive) {
  const std::vector<vector3> points = CollectGrid(interactive);
  if (points.empty()) return;
  velto::render::Easel3D& canvas = view_.GetDisplay().GetCanvas();
  const COLORREF colour = GridColour(canvas.GetBackgroundRGB());
  const matrix mt = transpose(view_.GetOrientation());
  // Lighting off for the points (they keep their colour), restored after them.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  for (const vector3& p : points) canvas.DrawMarker(nullptr, mt * p, 4, colour, 0);
  glPopAttrib();
}

// ---- placing objects

namespace {

mvkValue* NewGridCoordinate(project* p, assembly* root, double number) {
  auto* v = new mvkValue();
  v->SetOwner(root);
  v->SetRawValue(number);
  v->SetText(BenchTools::FormatCoordinate(number));
  p->Insert(v);
  return v;
}

bool FinishPlacedObject(project* p, assembly* root, mvkPassport* obj, int type) {
  root->RegisterWorker(obj);
  root->SetChild(obj, false);
  if (!obj->IsInProject()) p->Insert(obj);
  if (!root->GetTableObject()) root->SetTableObject(new mvkTableName);
  kvstring name;
  p->GenerateName(name, root->GetTableObject(), type);
  root->GetTableObject()->Add(name, obj, false);
  if (manager* m = p->GetManager()) m->SetModified(true);
  if (!obj->Build()) {
    p->Remove(obj);
    return false;
  }
  if (kvShell) {
    kvShell->SendAll(kGridObjectChanged, 0, reinterpret_cast<LPARAM>(obj));
    kvShell->PostAll(kGridPickedObject, 0, reinterpret_cast<LPARAM>(obj));
  }
  return true;
}

}  // namespace

mvkPassport* BenchTools::CreatePointAt(int px, int py) {
  manager* m = view_.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root || m->IsProjectBusy()) return nullptr;
  // The new point is to be seen: points the view hides are switched on, and a root filter that keeps
  // points out is cleared (the views rebuild on the broadcast).
  if (!view_.IsTypeShown(kGridPointType)) view_.ShowType(kGridPointType);
  if (const AssemblyFilter& filter = root->GetFilter(); filter.IsActive() && !filter.KindFlag(kGridPointType)) {
    root->SetFilter(AssemblyFilter::Open());
    if (kvShell) kvShell->SendAll(kGridObjectChanged, 0, reinterpret_cast<LPARAM>(root));
  }
  const vector3 c = PixelToGridCoords(px, py);
  mvkValue* values[3] = {NewGridCoordinate(p, root, c.x), NewGridCoordinate(p, root, c.y), NewGridCoordinate(p, root, c.z)};
  const int world = kind_ == kCylindrical ? 31 : kind_ == kSpherical ? 32 : 2;
  const int based = kind_ == kCylindrical ? 34 : kind_ == kSpherical ? 35 : 33;
  mvkPassport* point = MakeModelObject(kGridPointType, base_ ? based : world);
  mvkPassport* made = nullptr;
  if (point) {
    point->SetOwner(root);
    std::int16_t first = 0;
    if (base_) point->SetParameter(first++, base_, true);
    for (mvkValue* v : values) point->SetParameter(first++, v, true);
    if (FinishPlacedObject(p, root, point, kGridPointType)) made = point;
  }
  if (!made)
    for (mvkValue* v : values) p->Remove(v);
  // One point a placement: made or not, the bar goes back to the mode it had before.
  if (BenchBar* bar = view_.GetBar()) {
    bar->RestoreMode();
    bar->Update();
  }
  return made;
}

mvkPassport* BenchTools::CreateLocalSystemAt(int px, int py) {
  manager* m = view_.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root || m->IsProjectBusy()) return nullptr;
  mvkPassport* point = CreatePointAt(px, py);
  if (!point) return nullptr;
  // The view's turn, written in the display angle units as every number the user reads.
  const vector3 turn = REPdo(view_.GetOrientation()) * angleFactor_;
  mvkPassport* system = MakeModelObject(kGridSystemType, base_ ? 61 : 55);
  if (!system) return nullptr;
  system->SetOwner(root);
  std::int16_t first = 0;
  system->SetParameter(first++, point, true);
  if (base_) system->SetParameter(first++, base_, true);
  for (int i = 0; i < 3; ++i) system->SetParameter(first++, NewGridCoordinate(p, root, turn[i]), true);
  return FinishPlacedObject(p, root, system, kGridSystemType) ? system : nullptr;
}

}  // namespace velto::ui
