// Guards of OpenGL state for the canvas's drawing operations: each remembers the state it changes on
// construction and restores it on destruction, also when an exception passes. Include only in the
// canvas's sources (it includes the OpenGL header).
#pragma once

#include <GL/gl.h>

namespace velto::render {

// Lighting off for the guard's life.
class LightingGuard {
 public:
  LightingGuard() : was_(glIsEnabled(GL_LIGHTING)) { glDisable(GL_LIGHTING); }
  ~LightingGuard() { if (was_) glEnable(GL_LIGHTING); }
  LightingGuard(const LightingGuard&) = delete;
  LightingGuard& operator=(const LightingGuard&) = delete;

 private:
  GLboolean was_;
};

// Culling off when skip is set or cull is clear; otherwise back faces (cullBack) or front faces culled.
class CullFaceGuard {
 public:
  CullFaceGuard(bool skip, bool cull, bool cullBack) : was_(glIsEnabled(GL_CULL_FACE)) {
    glGetIntegerv(GL_CULL_FACE_MODE, &mode_);
    if (skip || !cull) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(cullBack ? GL_BACK : GL_FRONT);
    }
  }
  ~CullFaceGuard() {
    glCullFace(static_cast<GLenum>(mode_));
    if (was_) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
  }
  CullFaceGuard(const CullFaceGuard&) = delete;
  CullFaceGuard& operator=(const CullFaceGuard&) = delete;

 private:
  GLboolean was_;
  GLint mode_ = GL_BACK;
};

// Lighting, fog and culling off, polygons filled.
class FlatFillGuard {
 public:
  FlatFillGuard() {
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  ~FlatFillGuard() { glPopAttrib(); }
  FlatFillGuard(const FlatFillGuard&) = delete;
  FlatFillGuard& operator=(const FlatFillGuard&) = delete;
};

// Identity matrices, no depth test, culling, lighting or fog, and alpha blending: for drawing over the
// whole viewport.
class OverlayStateGuard {
 public:
  OverlayStateGuard() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  ~OverlayStateGuard() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode_));
    glPopAttrib();
  }
  OverlayStateGuard(const OverlayStateGuard&) = delete;
  OverlayStateGuard& operator=(const OverlayStateGuard&) = delete;

 private:
  GLint matrixMode_ = GL_MODELVIEW;
};

}  // namespace velto::render
