#include "render/Easel3D.h"

#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"
#include "kvcore/kvtolerance.h"
#include "platform/WinGdi.h"
#include "render/CanvasMath.h"
#include "render/GLGuards.h"
#include "render/GLSurface.h"
#include "render/GlyphCache.h"
#include "render/OverlayRecords.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

namespace velto::render {

namespace {
bool g_openGLUsable = true;
bool g_videoError = false;
bool g_videoMarkTested = false;
short g_lastTransparency = 0;
short g_lastFade = 100;

kvstring VideoMarkPath() { return WindowShell::GetRegistryRoot() + "\\ErrorVideo"; }

void MatrixOnStack(const Matrix4& m) { glMultMatrixd(m.data()); }
}  // namespace

bool Easel3D::IsOpenGLAvailable() { return g_openGLUsable; }
bool Easel3D::HasVideoError() { return g_videoError; }
short Easel3D::GetLastTransparency() { return g_lastTransparency; }
short Easel3D::GetLastFadePercent() { return g_lastFade; }

void Easel3D::ResetProgramStateForTests() {
  g_openGLUsable = true;
  g_videoError = false;
  g_videoMarkTested = false;
  g_lastTransparency = 0;
  g_lastFade = 100;
}

void Easel3D::ReportVideoError() {
  {
    velto::SettingsKey key;
    key.OpenWrite(HKEY_LOCAL_MACHINE, VideoMarkPath());
  }
  GetInfoDesk()->AddMessage(5600, 0);
  GetInfoDesk()->Flush();
  g_videoError = true;
}

Easel3D::Easel3D(std::unique_ptr<GLSurface> surface, short canvasMode)
    : surface_(std::move(surface)), canvasMode_(canvasMode), stereo_(std::make_unique<StereoSettings>()) {
  if (!surface_ || !surface_->HasContext() || (surface_->IsReady() && !surface_->MakeCurrent())) g_openGLUsable = false;
  if (!g_videoMarkTested) {
    g_videoMarkTested = true;
    velto::SettingsKey key;
    if (key.OpenRead(HKEY_LOCAL_MACHINE, VideoMarkPath())) g_videoError = true;
  }
  if (g_openGLUsable) client_ = surface_->GetClientRect();
}

bool Easel3D::IsReady() const { return g_openGLUsable && surface_ && surface_->IsReady(); }
bool Easel3D::CanBecomeReady() const { return g_openGLUsable && surface_ && surface_->HasContext(); }

Easel3D::~Easel3D() {
  if (g_openGLUsable && surface_ && surface_->HasContext()) {
    if (glyphs_ && surface_->MakeCurrent()) glyphs_->Release();
    surface_->DoneCurrent();
  }
}

bool Easel3D::IsTooSmall() const {
  const RECT r = surface_ ? surface_->GetClientRect() : RECT{0, 0, 0, 0};
  return r.right - r.left < 10 || r.bottom - r.top < 10;
}

void Easel3D::SetLightIntensity(float intensity) {
  lightIntensity_ = intensity;
  lightsChanged_ = true;
}

void Easel3D::SetPerspective(float factor, double halfAngleDegrees, double eyeDistance) {
  if (factor < 0.1f) {
    perspective_ = false;
    halfAngle_ = 0.0;
  } else {
    perspective_ = true;
    halfAngle_ = halfAngleDegrees;
    eyeDistance_ = eyeDistance;
  }
}

void Easel3D::SetTransparency(short percent) {
  if (wireFrame_) return;
  alpha_ = percent == 0 ? 1.0f : 1.0f - percent / 100.0f;
  g_lastTransparency = percent;
  sortingActive_ = percent != 0 && depthSort_;
  if (percent != 0) {
    const COLORREF c = GetBackgroundRGB();
    glClearColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
  }
}

void Easel3D::SetFadePercent(short percent) {
  fade_ = percent == 100 ? 1.0f : percent / 100.0f;
  g_lastFade = percent;
}

void Easel3D::ResetFade() {
  SetFadePercent(100);
  SetTransparency(0);
}

// ---- GL state

void Easel3D::InitGLState() {
  if (!g_openGLUsable) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPolygonMode(GL_FRONT_AND_BACK, wireFrame_ ? GL_LINE : GL_FILL);
  SetupLights();
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_NORMALIZE);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  ApplyFogColor();
  glEnable(GL_FOG);
  stateInitialised_ = true;
}

void Easel3D::SetupLights() {
  if (!g_openGLUsable) return;
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  const GLfloat spec[4] = {lightIntensity_, lightIntensity_, lightIntensity_, 1.0f};
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 96.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
  lightsChanged_ = false;
  const GLfloat black[4] = {0, 0, 0, 1}, ambient0[4] = {0.3f, 0.3f, 0.3f, 1}, diffuse0[4] = {0.5f, 0.5f, 0.5f, 1},
                white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
  glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1.0f);
  glLightfv(GL_LIGHT1, GL_SPECULAR, white);
  glLightfv(GL_LIGHT1, GL_AMBIENT, black);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, black);
  glLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 0.25f);
  glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.8f);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  if (wireFrame_) glDisable(GL_LIGHTING); else glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  if (HasHighlightLight()) glEnable(GL_LIGHT1); else glDisable(GL_LIGHT1);
  glShadeModel(GL_SMOOTH);
}

void Easel3D::ApplyFogColor() const {
  const COLORREF c = GetBackgroundRGB();
  const GLfloat fog[4] = {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f};
  glFogfv(GL_FOG_COLOR, fog);
}

COLORREF Easel3D::GetBackgroundRGB() const { return surface_ ? surface_->GetBackgroundRGB() : RGB(255, 255, 255); }

// ---- frames

void Easel3D::BeginFrame(short drawMode, int fadeLevel, int fogLevel, int eye) {
  if (!g_openGLUsable) return;
  const bool oldWire = wireFrame_;
  wireFrame_ = drawMode == 2;
  if (surface_->IsCurrent() && stateInitialised_) {
    if (wireFrame_ != oldWire) InitGLState();
    else if (lightsChanged_) SetupLights();
  } else {
    if (!surface_->MakeCurrent()) {
      g_openGLUsable = false;
      return;
    }
    InitGLState();
  }
  client_ = surface_->GetClientRect();
  SetFogAndClear(fadeLevel, fogLevel, eye);
}

void Easel3D::SetFogAndClear(int fadeLevel, int fogLevel, int eye) {
  fogStrength_ = fogLevel / 32.0;
  const int level = (fadeLevel < 0 || fadeLevel == 32) ? 256 : fadeLevel * 256 / 32;
  ClearBackground(level, eye);
}

void Easel3D::ClearBackground(int level, int eye) {
  glClear(GL_DEPTH_BUFFER_BIT);
  if (level == 0) return;
  const COLORREF c = GetBackgroundRGB();
  const float r = GetRValue(c) / 255.0f, g = GetGValue(c) / 255.0f, b = GetBValue(c) / 255.0f;
  if (level < 0 || level > 255) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  OverlayStateGuard guard;
  glColor4f(r, g, b, level / 512.0f);
  glBegin(GL_QUADS);
  glVertex3d(-1, -1, 0);
  glVertex3d(1, -1, 0);
  glVertex3d(1, 1, 0);
  glVertex3d(-1, 1, 0);
  glEnd();
}

bool Easel3D::CheckGLError() const { return glGetError() == GL_NO_ERROR; }

void Easel3D::EndFrame() {
  if (!g_openGLUsable || g_videoError) return;
  CheckGLError();
  DrawOverlays();
  if (!placedOfThisFrame_) placedTexts_.clear();
  placedOfThisFrame_ = false;
  glFlush();
  // A failure of the renderer shows as an out-of-memory error or a lost context after the flush.
  const GLenum error = glGetError();
  if (error == GL_OUT_OF_MEMORY || surface_->IsContextLost()) ReportVideoError();
  glFinish();
}

void Easel3D::SwapBuffers() {
  if (!g_openGLUsable) return;
  surface_->Swap();
}

// ---- view fitting and projection

void Easel3D::FitRadius(double h, double v, double radius, int eye) {
  viewRadius_ = radius;
  centreH_ = h;
  centreV_ = v;
  if (radius < 1e-12) return;
  RECT r = surface_->GetClientRect();
  client_ = r;
  if (eye == -1) r.right = (r.right - r.left) / 2;
  if (eye == 1) r.left = (r.right - r.left) / 2;
  const ViewFit f = FitRadiusSizes(r.right - r.left, r.bottom - r.top, radius);
  viewWidth_ = f.viewWidth;
  viewHeight_ = f.viewHeight;
  pixelsPerUnit_ = f.scale;
}

void Easel3D::FitWidth(double h, double v, double width) {
  centreH_ = h;
  centreV_ = v;
  if (width < 1e-12) return;
  client_ = surface_->GetClientRect();
  const ViewFit f = FitWidthSizes(client_.right - client_.left, client_.bottom - client_.top, width);
  viewWidth_ = f.viewWidth;
  viewHeight_ = f.viewHeight;
  if (f.scale != 0.0 || f.viewWidth == 0.0) pixelsPerUnit_ = f.scale;
}

void Easel3D::FitHeight(double h, double v, double height) {
  centreH_ = h;
  centreV_ = v;
  if (height < 1e-12) return;
  client_ = surface_->GetClientRect();
  const ViewFit f = FitHeightSizes(client_.right - client_.left, client_.bottom - client_.top, height);
  viewWidth_ = f.viewWidth;
  viewHeight_ = f.viewHeight;
  if (f.scale != 0.0 || f.viewHeight == 0.0) pixelsPerUnit_ = f.scale;
}

void Easel3D::SetCentredMapping(HDC dc) const {
  const RECT r = surface_ ? surface_->GetClientRect() : client_;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int cx = r.left + w / 2, cy = r.top + h / 2;
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, w, h, nullptr);
  SetViewportExtEx(dc, w, -h, nullptr);
  SetViewportOrgEx(dc, cx, cy, nullptr);
  SetWindowOrgEx(dc, cx, cy, nullptr);
}

void Easel3D::SetViewByRadius(const vector3& centre, double radius, const vector3& bMin, const vector3& bMax, int eye) {
  FitRadius(HorizontalOf(centre), VerticalOf(centre), radius, eye);
  SetupProjection(bMin, bMax, centre, eye);
}

void Easel3D::SetViewByWidth(const vector3& centre, double width, const vector3& bMin, const vector3& bMax) {
  FitWidth(HorizontalOf(centre), VerticalOf(centre), width);
  SetupProjection(bMin, bMax, centre, 0);
}

void Easel3D::SetViewByHeight(const vector3& centre, double height, const vector3& bMin, const vector3& bMax) {
  FitHeight(HorizontalOf(centre), VerticalOf(centre), height);
  SetupProjection(bMin, bMax, centre, 0);
}

void Easel3D::LookAt(double h, double v, double lookDepth, double eyeDepth, int eye) {
  const double hc = eye == 0 ? h : 0.0, vc = eye == 0 ? v : 0.0;
  Matrix4 m;
  if (canvasMode_ == 6)
    m = LookAtMatrix({h, eyeDepth, vc}, {hc, lookDepth, vc}, {0, 0, -1});
  else
    m = LookAtMatrix({h, v, eyeDepth}, {hc, vc, lookDepth}, {0, 1, 0});
  MatrixOnStack(m);
}

void Easel3D::LoadProjection(double h, double v) {
  if (perspective_) {
    MatrixOnStack(PerspectiveMatrix(2.0 * halfAngle_, viewWidth_ / viewHeight_, nearDistance_, farDistance_));
  } else {
    glOrtho(h - viewWidth_ / 2, h + viewWidth_ / 2, v - viewHeight_ / 2, v + viewHeight_ / 2, 0.0,
            nearDistance_ - farDistance_);
  }
}

void Easel3D::SetStereoViewport(int eye) {
  const int w = client_.right - client_.left, h = client_.bottom - client_.top;
  if (stereo_->enabled && stereo_->mode == 1 && eye == -1)
    glViewport(client_.left, client_.top, w / 2, h);
  else if (stereo_->enabled && stereo_->mode == 1 && eye == 1)
    glViewport(w / 2, client_.top, w / 2, h);
  else
    glViewport(0, 0, w, h);
  glFrontFace(stereo_->IsMirrored(eye) ? GL_CW : GL_CCW);
}

void Easel3D::SetupProjection(const vector3& bMin, const vector3& bMax, const vector3& centre, int eye) {
  if (!g_openGLUsable) return;
  const double s = stereo_->enabled ? stereo_->separation : 0.0;
  const bool mirrored = stereo_->IsMirrored(eye);
  GLint savedMode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &savedMode);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  vector3 rel = centre - viewVector_;
  const double c = DepthOf(rel);
  const double d0 = DepthOf(viewVector_);
  const double dNear = DepthOf(bMin) - d0 - 0.01;
  const double dFar = DepthOf(bMax) - d0 + 0.01;
  if (!perspective_) {
    farDistance_ = dNear;
    nearDistance_ = dFar;
    // An eye beside the axis sits on the circle through the centre's depth: s / sin(atan(s / near)),
    // which is √(s² + near²) with the sign of near (and near itself without separation).
    if (eye != 0) nearDistance_ = std::copysign(std::sqrt(s * s + nearDistance_ * nearDistance_), nearDistance_);
    eyeDistance_ = std::fabs(nearDistance_);
    depthRange_ = nearDistance_ - farDistance_;
    LookAt(eye * s, 0.0, farDistance_, nearDistance_, eye);
  } else {
    double e = eyeDistance_ + c;
    if (std::fabs(e) < GetGeomZERO()) e = GetGeomZERO();
    HorizontalOf(rel) += eye * s;
    farDistance_ = e - dNear;
    nearDistance_ = PerspectiveNear(e - dFar);
    depthRange_ = std::fabs(e + dFar - dNear);
    LookAt(HorizontalOf(rel), VerticalOf(rel), DepthOf(rel), e, 0);
  }
  SetStereoViewport(eye);
  double L = perspective_ ? std::fabs(eyeDistance_ + rel.z) : eyeDistance_;
  L = L <= 0.0001 ? 5 * 0.0001 : 5 * L;
  const GLfloat light0[4] = {static_cast<GLfloat>(rel.x), static_cast<GLfloat>(rel.y), static_cast<GLfloat>(10 * L), 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, light0);
  if (HasHighlightLight()) {
    glEnable(GL_LIGHT1);
    const GLfloat light1[4] = {static_cast<GLfloat>(rel.x + viewWidth_), static_cast<GLfloat>(rel.y + viewHeight_),
                               static_cast<GLfloat>(L), 0.5f};
    glLightfv(GL_LIGHT1, GL_POSITION, light1);
  } else {
    glDisable(GL_LIGHT1);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  LoadProjection(centreH_ - HorizontalOf(viewVector_), centreV_ - VerticalOf(viewVector_));
  if (fogStrength_ > 0.00001) {
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, static_cast<GLfloat>(depthRange_ / fogStrength_));
  } else {
    glDisable(GL_FOG);
  }
  glMatrixMode(static_cast<GLenum>(savedMode));
  if (mirrored) MatrixOnStack(ReflectionMatrix({0, 0, 0}, {1, 0, 0}));
}

void Easel3D::UpdateViewport() {
  if (!g_openGLUsable || !surface_->MakeCurrent()) return;
  client_ = surface_->GetClientRect();
  glViewport(0, 0, client_.right - client_.left, client_.bottom - client_.top);
  const COLORREF c = GetBackgroundRGB();
  glClearColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

double Easel3D::GetPixelSize() const {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  return vp[3] < 0.0001 ? 0.0 : viewHeight_ / vp[3];
}

void Easel3D::Vertex(const vector3& p) const {
  if (capture_) {
    CaptureVertex(p - viewVector_);
    return;
  }
  glVertex3d(p.x - viewVector_.x, p.y - viewVector_.y, p.z - viewVector_.z);
}

void Easel3D::SetRasterPos(const vector3& p) const {
  glRasterPos3d(p.x - viewVector_.x, p.y - viewVector_.y, p.z - viewVector_.z);
}

// ---- colours

void Easel3D::SetColorBlend(BYTE r, BYTE g, BYTE b, float fade, float alpha) const {
  if (capture_) {
    capture_->colour = vector3(r, g, b);
    return;
  }
  if (fade > 1.0f - 0.0001f) {
    glColor4f(r / 255.0f, g / 255.0f, b / 255.0f, alpha);
    return;
  }
  const COLORREF bg = GetBackgroundRGB();
  auto mix = [fade](int c, int back) { return (back + fade * (c - back)) / 255.0f; };
  glColor4f(mix(r, GetRValue(bg)), mix(g, GetGValue(bg)), mix(b, GetBValue(bg)), alpha);
}

void Easel3D::SetColorWith(COLORREF c, float fade, float alpha) const {
  SetColorBlend(GetRValue(c), GetGValue(c), GetBValue(c), fade, alpha);
}

void Easel3D::SetColor(COLORREF c) const { SetColorWith(c, fade_, alpha_); }

void Easel3D::SetColorFromVector(double r, double g, double b) const {
  SetColorBlend(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b), fade_, alpha_);
}

void Easel3D::SetColorOpaque(COLORREF c) const {
  glColor3f(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

}  // namespace velto::render
