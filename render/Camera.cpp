#include "render/Camera.h"

#include "desk/InfoDesk.h"
#include "kvcore/kvmath.h"
#include "kvcore/kvtolerance.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Node.h"
#include "platform/WinUser.h"

#include <cmath>

namespace {

constexpr int kMessageGroup = 5500;

void Tell(int number, mvkPassport* first, mvkPassport* second = nullptr) {
  kvstring a, b;
  first->GetFullName(a);
  if (second) second->GetFullName(b);
  GetInfoDesk()->AddMessage(kMessageGroup, number, InfoDesk::kText, &a, second ? InfoDesk::kText : 0, second ? &b : nullptr);
}

// The value of a parameter object; false when it has none now.
bool ValueOf(mvkPassport* p, double& out) {
  auto* v = dynamic_cast<mvkBaseVariable*>(p);
  if (!v) return false;
  try {
    return v->GetCachedValue(&out);
  } catch (...) {
    return false;
  }
}

}  // namespace

camera::camera(int subtype, int parameterCount) : mvkPassport(kTypeCode, subtype, parameterCount, -1, nullptr, false) {}

camera::~camera() {
  // The windows opened on the camera go with it.
  for (HWND w : windows_)
    if (IsWindow(w)) SendMessage(w, WM_CLOSE, 0, 0);
}

void camera::SetSequence(bool on, const kvstring& fileName, mvkPassport* criterion) {
  sequenceOn_ = on;
  sequenceFile_ = fileName;
  criterion_ = criterion;
}

void camera::SwitchSequenceOff() {
  sequenceOn_ = false;
  frameCounter_ = -1;
}

kvstring camera::SequenceFrameName(const kvstring& fileName, int k) {
  const std::string s = fileName.c_str();
  const std::size_t dot = s.find_last_of('.');
  const std::size_t slash = s.find_last_of("/\\");
  const std::string number = "_" + std::to_string(k);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kvstring((s + number).c_str());
  return kvstring((s.substr(0, dot) + number + s.substr(dot)).c_str());
}

bool camera::WriteSequenceFrame(const std::function<bool(const kvstring&)>& writePicture) {
  if (criterion_) {
    double v = 0.0;
    if (!ValueOf(criterion_, v) || v < 0.0) return false;
  }
  ++frameCounter_;
  return writePicture(SequenceFrameName(sequenceFile_, frameCounter_));
}

// ---- BaseCamera

BaseCamera::BaseCamera() : camera(kSubtype, 6) {}

std::function<bool(BaseCamera*)>& BaseCamera::Editor() {
  static std::function<bool(BaseCamera*)> editor;
  return editor;
}

bool BaseCamera::Edit() { return Editor() ? Editor()(this) : mvkPassport::Edit(); }

bool BaseCamera::Verify() {
  mvkPassport* angle = GetParameterRaw(1) ? GetParam(1) : nullptr;
  if (!angle) return true;
  const saUnits radians(1.0, 0, 0, 0, 1, 0, 0, 4);
  if (!angle->ChangeUnits(radians)) {
    Tell(1, this);
    return false;
  }
  double a = 0.0;
  if (!ValueOf(angle, a)) return false;
  if (a < 0.0 || a > kvPI) {
    Tell(61, this);
    return false;
  }
  double turn[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < 3; ++i) {
    mvkPassport* p = GetParameterRaw(2 + i) ? GetParam(2 + i) : nullptr;
    if (!p || p->IsAnonymousSystem()) continue;
    if (!p->ChangeUnits(radians)) {
      Tell(1, this);
      return false;
    }
    if (!ValueOf(p, turn[i])) return false;
  }
  mvkPassport* aspect = GetParameterRaw(5) ? GetParam(5) : nullptr;
  if (aspect && !aspect->IsAnonymousSystem()) {
    if (!aspect->ChangeUnits(saUnits(1.0, 0, 0, 0, 0, 0, 0, 0))) {
      Tell(7, this);
      return false;
    }
    double r = 0.0;
    if (!ValueOf(aspect, r)) return false;
    if (r <= 0.0 || std::fabs(r) <= GetZERO()) {
      Tell(62, aspect, this);
      return false;
    }
  }
  rotation_ = REPundo(turn[0], turn[1], turn[2]);
  return true;
}

trans BaseCamera::GetViewTrans() {
  auto* node = dynamic_cast<mvkNode*>(GetParam(0));
  if (!node) return trans();
  trans t = node->GetWorldTrans();
  t.rotation = t.rotation * rotation_;
  return t;
}

std::function<bool(velto::render::Display3D*, double&)>& BaseCamera::ViewAngleSource() {
  static std::function<bool(velto::render::Display3D*, double&)> source;
  return source;
}

double BaseCamera::GetAngle(velto::render::Display3D* display) {
  if (double given = 0.0; display && ViewAngleSource() && ViewAngleSource()(display, given)) return given;
  double a = 0.0;
  mvkPassport* p = GetParameterRaw(1) ? GetParam(1) : nullptr;
  return p && ValueOf(p, a) ? a : 0.0;
}

double BaseCamera::GetAspect() {
  mvkPassport* p = GetParameterRaw(5) ? GetParam(5) : nullptr;
  double r = 0.0;
  if (!p || p->IsAnonymousSystem() || !ValueOf(p, r) || r <= 0.0) return kDefaultAspect;
  return r;
}

// ---- PreviewCamera

PreviewCamera::PreviewCamera(const trans& view, double angle, mvkPassport* base)
    : camera(3, 0), view_(view), angle_(angle), base_(base) {}

namespace velto::render {
void InstallCameraMaker() {
  velto::model::SetClassMaker("BaseCamera", [](int, int, int) -> mvkPassport* { return new BaseCamera; });
}
}  // namespace velto::render
