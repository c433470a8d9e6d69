#include "model/TypeCodes.h"
#include "render/Display3D.h"

#include "desk/WindowShell.h"
#include "kernel/ModelLock.h"
#include "kvcore/kvtolerance.h"
#include "model/KernelLink.h"
#include "model/geometry/Node.h"
#include "platform/Resources.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinLibrary.h"
#include "render/Camera.h"
#include "render/CanvasMath.h"
#include "render/Easel3D.h"
#include "render/FEDisplay.h"
#include "render/GLSurface.h"
#include "render/ScenePainter.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace velto::render {

namespace {
Display3D* g_current = nullptr;
using velto::kinds::kAssemblyType;

// The marker bank of all displays (the UI thread's).
struct MarkerBank {
  int live = 0;
  HBITMAP bitmap = nullptr;
  std::vector<unsigned char> mask;
};
MarkerBank& Markers() {
  static MarkerBank bank;
  return bank;
}
constexpr int kMarkerBitmap = 110;

HBITMAP LoadMarkerBitmap() {
  if (kvShell && kvShell->GetResources()) return LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(kMarkerBitmap));
  // Without the program's shell (tools, tests): the current language of the resource store.
  HINSTANCE module = platform::LoadResourceLibrary(platform::ResourceSet::Language);
  if (!module) return nullptr;
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(kMarkerBitmap));
  FreeLibrary(module);
  return bitmap;
}
}  // namespace

int Display3D::GetLiveCount() { return Markers().live; }
bool Display3D::HasMarkerBitmap() { return Markers().bitmap != nullptr; }
bool Display3D::HasMarkerMask() { return !Markers().mask.empty(); }

const unsigned char* Display3D::GetMarkerMask() {
  MarkerBank& bank = Markers();
  if (bank.mask.empty() && bank.bitmap) {
    BITMAP description{};
    if (GetObject(bank.bitmap, sizeof description, &description) != sizeof description) return nullptr;
    const int w = description.bmWidth, h = description.bmHeight;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bank.bitmap);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    bank.mask = CreateMarkerMask(pixels.data(), w, h);
  }
  return bank.mask.empty() ? nullptr : bank.mask.data();
}

Display3D::Display3D(std::unique_ptr<GLSurface> surface, short canvasMode, int projectionKind, float fixedWidth,
                     float fixedHeight)
    : canvas_(std::make_unique<Easel3D>(std::move(surface), canvasMode)),
      boundsMin_(DBL_MAX, DBL_MAX, DBL_MAX), boundsMax_(-DBL_MAX, -DBL_MAX, -DBL_MAX),
      projectionKind_(projectionKind), fixedWidth_(fixedWidth), fixedHeight_(fixedHeight) {
  settings_.InitFrom(DefaultDisplaySettings());
  painter_ = std::make_unique<ScenePainter>(*canvas_);
  canvas_->SetLightIntensity(static_cast<float>(settings_.material));
  canvas_->SetPerspective(static_cast<float>(settings_.projection), 0.0, 0.0);
  MarkerBank& bank = Markers();
  if (bank.live++ == 0) bank.bitmap = LoadMarkerBitmap();
}

Display3D::~Display3D() {
  MarkerBank& bank = Markers();
  if (--bank.live == 0) {
    if (bank.bitmap) DeleteObject(bank.bitmap);
    bank.bitmap = nullptr;
    bank.mask = {};
  }
  if (g_current == this) g_current = nullptr;
  ClearScene();
}

bool Display3D::IsCurrent() const { return g_current == this; }
Display3D* Display3D::GetCurrentDisplay() { return g_current; }

int Display3D::AddViewRecord(int level, short transparency, short fade) {
  const int n = static_cast<int>(records_.size());
  records_.push_back(Record{{}, transparency, fade});
  if (level >= static_cast<int>(levels_.size())) levels_.resize(static_cast<std::size_t>(level) + 1);
  levels_[static_cast<std::size_t>(level)].push_back(n);
  return n;
}

Display3D::ViewRecordInfo Display3D::GetViewRecord(int record) const {
  const Record& r = records_.at(static_cast<std::size_t>(record));
  int level = 0;
  for (std::size_t l = 0; l < levels_.size(); ++l)
    if (std::find(levels_[l].begin(), levels_[l].end(), record) != levels_[l].end()) level = static_cast<int>(l);
  return ViewRecordInfo{level, r.transparency, r.fade, &r.objects};
}

void Display3D::AddToViewRecord(int record, mvkImage* object) {
  records_.at(static_cast<std::size_t>(record)).objects.push_back(object);
}

void Display3D::ClearScene() {
  records_.clear();
  levels_.clear();
  objects_.clear();
}

void Display3D::RemoveObject(mvkImage* object) {
  std::erase(objects_, object);
  for (auto& r : records_) std::erase(r.objects, object);
  if (highlighted_ == object) highlighted_ = nullptr;
}

void Display3D::RebuildPrimitives() {
  for (mvkImage* o : objects_) o->RebuildPrimitives();
  for (const auto& r : records_)
    for (mvkImage* o : r.objects) o->RebuildPrimitives();
}

mvkPassport* Display3D::GetSelected() { return highlighted_; }

bool Display3D::Contains(mvkPassport* object) {
  if (std::find(objects_.begin(), objects_.end(), object) != objects_.end()) return true;
  for (const auto& r : records_)
    if (std::find(r.objects.begin(), r.objects.end(), object) != r.objects.end()) return true;
  return false;
}

void* Display3D::GetDrawContext() { return static_cast<PrimitiveDrawContext*>(painter_.get()); }

void Display3D::Collect(mvkGeomPrimitive* p, bool temporary, mvkGeomPrimitive* owned) {
  (void)temporary;
  painter_->Insert(p, owned);
}

// ---- the view

void Display3D::NormalizeBounds() {
  if (boundsMax_.x == -DBL_MAX) boundsMax_.x = 1;
  if (boundsMax_.y == -DBL_MAX) boundsMax_.y = 1;
  if (boundsMax_.z == -DBL_MAX) boundsMax_.z = 0;
  if (boundsMin_.x == DBL_MAX) boundsMin_.x = -1;
  if (boundsMin_.y == DBL_MAX) boundsMin_.y = -1;
  if (boundsMin_.z == DBL_MAX) boundsMin_.z = 0;
}

void Display3D::ScaleArrows() {
  if (projectionKind_ != 0) return;
  for (mvkImage* o : objects_) o->ScaleArrows(GetArrowSize());
}

void Display3D::FitToScene() {
  NormalizeBounds();
  const vector3 d = boundsMax_ - boundsMin_;
  const double half = 0.5 * std::hypot(d.x, d.y);
  zoom_ = std::fabs(half) <= GetZERO() ? 1.0 : half;
  ScaleArrows();
  // A view that follows an object keeps it at the picture's centre.
  if (!followed_) viewPoint_ = viewMatrix_ * (0.5 * (boundsMax_ + boundsMin_));
  canvas_->SetLightIntensity(static_cast<float>(settings_.material));
  canvas_->UpdateViewport();
}

void Display3D::ResetView() {
  highlighted_ = nullptr;
  followed_ = nullptr;
  viewMatrix_ = matrix::Identity();
  viewPoint_ = vector3();
  zoom_ = 1.0;
  ScaleArrows();
  canvas_->BeginFrame(static_cast<short>(GetDrawMode()), -1, 0, 0);
  SetProjection(viewPoint_, 0);
  canvas_->EndFrame();
  ClearScene();
}

bool Display3D::IsDrawn(const mvkImage* o) const {
  if (!settings_.filter.ShowsObject(const_cast<mvkImage*>(o))) return false;
  return !camera_ || static_cast<const mvkPassport*>(o) != camera_->GetBaseObject();
}

namespace {

// The world placing of a followed object; the identity for none (or one without a placing).
trans FollowedPlacing(mvkPassport* followed) {
  if (auto* node = dynamic_cast<mvkNode*>(followed)) return node->GetWorldTrans();
  return trans();
}

}  // namespace

matrix Display3D::GetViewMatrix() {
  if (!followed_ || camera_) return viewMatrix_;
  return FollowedPlacing(followed_).rotation * viewMatrix_;
}

vector3 Display3D::GetViewOrigin() {
  if (!followed_ || camera_) return viewPoint_;
  const trans t = FollowedPlacing(followed_);
  return t.origin + t.rotation * viewPoint_;
}

void Display3D::TakeCameraView() {
  const trans t = camera_->GetViewTrans();
  viewMatrix_ = t.rotation;
  // The eye sits kCameraEyeDistance in front of the view point along the view's +Z axis.
  viewPoint_ = t.origin - kCameraEyeDistance * (t.rotation * vector3(0, 0, 1));
}

void Display3D::ApplyPerspective() {
  if (camera_) {
    const double half = camera_->GetAngle(this) * 90.0 / kvPI;
    if (half > 0.0) canvas_->SetPerspective(1.0f, half, kCameraEyeDistance);
    else canvas_->SetPerspective(0.0f, 0.0, 0.0);
    return;
  }
  const double p = settings_.projection;
  if (p == 0.0) {
    canvas_->SetPerspective(0.0f, 0.0, 0.0);
    return;
  }
  canvas_->SetPerspective(static_cast<float>(p), PerspectiveHalfAngle(p),
                          PerspectiveEyeDistance(canvas_->GetViewHeight() > 0 ? canvas_->GetViewHeight() : 2.0 * zoom_, p));
}

void Display3D::SetProjection(const vector3& viewPointInView, int eye) {
  NormalizeBounds();
  const double m = GetArrowSize();
  const vector3 lo = boundsMin_ - vector3(m, m, m), hi = boundsMax_ + vector3(m, m, m);
  if (projectionKind_ == 0) canvas_->SetViewByRadius(viewPointInView, zoom_, lo, hi, eye);
  else if (projectionKind_ == 1) canvas_->SetViewByWidth(viewPointInView, fixedWidth_, lo, hi);
  else canvas_->SetViewByHeight(viewPointInView, fixedHeight_, lo, hi);
}

// ---- the model lock

bool Display3D::LockModel() {
  WaitModelEvent();
  if (velto::kernel_link::IsIdleProgramState(velto::kernel_link::GetProgramState())) return false;
  if (!velto::kernel_link::IsMultithreaded()) return false;
  TakeModelEvent();
  return true;
}

// ---- the scene

void Display3D::BuildObjects(bool full) {
  const bool taken = LockModel();
  try {
    for (mvkImage* o : objects_)
      if (IsDrawn(o)) full ? o->BuildDisplayFull(*this) : o->BuildDisplay(*this);
    if (highlighted_) full ? highlighted_->BuildDisplayFull(*this) : highlighted_->BuildDisplay(*this);
  } catch (...) {
    if (taken) ReleaseModelEvent();
    throw;
  }
  if (taken) ReleaseModelEvent();
  for (const auto& r : records_)
    for (mvkImage* o : r.objects)
      if (IsDrawn(o)) full ? o->BuildDisplayFull(*this) : o->BuildDisplay(*this);
  SetFlexDrawSettings(nullptr);
}

void Display3D::BuildScene(bool full, bool keepTrail) {
  const StereoSettings& stereo = canvas_->GetStereo();
  const int passes = stereo.enabled ? 2 : 1;
  changed_ = true;
  if (!IsCurrent()) ScaleArrows();
  // A scene box gathered afresh from the primitives' boxes.
  ResetSceneBox();
  if (full) ++fullBuilds_;
  UpdateDeformationScale();
  BuildObjects(full);
  boundsMin_ = HasSceneBox() ? GetSceneMin() : vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  boundsMax_ = HasSceneBox() ? GetSceneMax() : vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  if (camera_) TakeCameraView();
  const matrix placing = transpose(GetViewMatrix());
  painter_->SetPlacing(placing);
  painter_->SetFont(settings_.font);
  painter_->SetArrowSize(GetArrowSize());
  painter_->SetSymbols(projectionKind_ != 1, &settings_.filter);
  const vector3 viewVector = placing * GetViewOrigin();
  canvas_->SetViewVector(viewVector);
  ApplyPerspective();
  if (!canvas_->IsReady()) {
    changed_ = false;
    return;  // nothing to draw into yet; the next build after the window shows draws fully
  }
  if (full && !settings_.KeepsTrail()) keepTrail = false;
  const bool fresh = !(full && keepTrail);
  const short mode = static_cast<short>(GetDrawMode());
  // The second eye of a stereo pair draws over the first one's half without clearing it.
  int fade = fresh ? 32 : settings_.trailShading;
  for (int i = 0; i < passes; ++i) {
    currentEye_ = passes == 1 ? 0 : (i == 0 ? -1 : 1);
    canvas_->BeginFrame(mode, fade, settings_.depthShading, currentEye_);
    SetProjection(viewVector, currentEye_);
    DrawLevel(0);
    if (fresh) fade = 0;
    for (int j = 1; j < GetLevelCount(); ++j) {
      PrepareLevel(fade, currentEye_);
      DrawLevel(j);
    }
    if (!objects_.empty() && GetLevelCount() > 0) {
      PrepareLevel(fade, currentEye_);
      DrawLevel(GetLevelCount());
    }
    if (highlighted_) {
      PrepareLevel(0, currentEye_);
      canvas_->ResetFade();
      highlighted_->DrawInView(*this);
    }
    if (overlay_) overlay_(overlayContext_);
    if (ShowsLegend()) canvas_->SetLegend(fem_.GetLegendValue(), fem_.GetColourMode(), 0, settings_.font);
    canvas_->EndFrame();
  }
  g_current = this;
}

void Display3D::PrepareLevel(int fade, int eye) {
  canvas_->FlushOverlays();
  canvas_->SetFogAndClear(fade, settings_.depthShading, eye);
}

void Display3D::DrawRecord(const std::vector<mvkImage*>& objects, bool lastPass) {
  if (canvas_->IsWireFrame()) {
    for (mvkImage* o : objects)
      if (IsDrawn(o)) o->Draw(*this);
    return;
  }
  // Shaded: the primitives of every record of the level are collected, sorted by depth and drawn once,
  // with the level's last record.
  for (mvkImage* o : objects)
    if (o->GetType(false) != kAssemblyType && IsDrawn(o)) o->CollectPrimitives(*this);
  if (lastPass) painter_->DrawSorted();
}

void Display3D::DrawLevel(int level) {
  if (canvas_->IsTooSmall()) return;
  if (level < GetLevelCount()) {
    const auto& list = levels_[static_cast<std::size_t>(level)];
    for (int k = static_cast<int>(list.size()) - 1; k >= 0; --k) {
      const Record& r = records_.at(static_cast<std::size_t>(list[static_cast<std::size_t>(k)]));
      canvas_->SetFadePercent(r.fade);
      canvas_->SetTransparency(r.transparency);
      DrawRecord(r.objects, k == 0);
    }
    return;
  }
  // The own set draws itself in its own order.
  canvas_->ResetFade();
  for (mvkImage* o : objects_)
    if (IsDrawn(o)) o->Draw(*this);
}

void Display3D::Invalidate(int flags) {
  if (flags == 0) return;
  canvas_->SetLightIntensity(static_cast<float>(settings_.material));
  ScaleArrows();
  BuildScene(true, false);
}

void Display3D::ShowScene() {
  if (!IsCurrent()) UpdateScene();
  if (changed_) {
    canvas_->Show();
    changed_ = false;
  }
}

void Display3D::DrawNow() {
  UpdateScene();
  canvas_->SwapBuffers();
  changed_ = false;
}

}  // namespace velto::render
