// The queued overlay entries of the canvas (texts, bitmaps, pixel images).
#pragma once

#include "render/Easel3D.h"

#include <string>

namespace velto::render {

struct Easel3D::GLText {
  std::string text;
  vector3 point;
  COLORREF colour;
  float alpha;
  float fade;
  short dx, dy;
};
struct Easel3D::GLBitmap {
  const unsigned char* bits;
  vector3 point;
  short placement;
  COLORREF colour;
};
struct Easel3D::GLDrawPixels {
  const unsigned char* rgba;
  vector3 point;
  short placement;
};

}  // namespace velto::render
