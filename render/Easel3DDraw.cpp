// The canvas's overlays and drawing operations.
#include "render/CanvasMath.h"
#include "render/Easel3D.h"
#include "render/GLGuards.h"
#include "render/GlyphCache.h"
#include "render/OverlayRecords.h"
#include "desk/VeltoError.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace velto::render {

// ---- overlays

void Easel3D::AddText(const char* text, const vector3& point, int dx, int dy, HFONT font, COLORREF colour) {
  if (!textFont_) textFont_ = font;
  texts_.push_back(std::make_unique<GLText>(
      GLText{text ? text : "", point, colour, alpha_, fade_, static_cast<short>(dx), static_cast<short>(dy)}));
}

void Easel3D::AddBitmap(const unsigned char* bits, const vector3& point, short placement, COLORREF colour) {
  bitmaps_.push_back(std::make_unique<GLBitmap>(GLBitmap{bits, point, placement, colour}));
}

void Easel3D::AddPixelImage(const unsigned char* rgba, const vector3& point, short placement) {
  pixelImages_.push_back(std::make_unique<GLDrawPixels>(GLDrawPixels{rgba, point, placement}));
}

void Easel3D::AddPixelImageUnlit(const unsigned char* rgba, const vector3& point, short placement) {
  const LightingGuard lighting;
  AddPixelImage(rgba, point, placement);
}

void Easel3D::SetRasterPosPlaced(const vector3& point, double size, short placement) const {
  const double u = size * GetPixelSize();
  double dh = 0.0, dv = 0.0;
  switch (placement) {
    case -1: dv = -u; break;
    case 0: dh = -u / 2; dv = -u / 2; break;
    case 1: dh = -u; dv = -u; break;
    case 2: dh = -u; break;
    default: break;
  }
  vector3 p = point;
  HorizontalOf(p) += dh;
  VerticalOf(p) += dv;
  SetRasterPos(p);
}

void Easel3D::DrawTexts() {
  if (!glyphs_) glyphs_ = std::make_unique<GlyphCache>();
  const unsigned base = glyphs_->Lists(textFont_);
  const double p = GetPixelSize();
  const int height = glyphs_->Height(textFont_), descent = glyphs_->Descent(textFont_);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Where the text at the raster position stands: its box from the window's top.
  const auto boxAt = [&](const std::string& text) {
    GLfloat raster[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    PlacedText box;
    box.text = text;
    box.left = static_cast<int>(std::lround(raster[0])) - viewport[0];
    box.top = viewport[3] - (static_cast<int>(std::lround(raster[1])) - viewport[1] - descent + height);
    box.width = glyphs_->Width(textFont_, text);
    box.height = height;
    return box;
  };
  const auto covers = [this](const PlacedText& box) {
    return std::any_of(placedTexts_.begin(), placedTexts_.end(), [&box](const PlacedText& o) {
      return box.left < o.left + o.width && o.left < box.left + box.width && box.top < o.top + o.height &&
             o.top < box.top + box.height;
    });
  };
  if (!placedOfThisFrame_) placedTexts_.clear();
  placedOfThisFrame_ = true;
  for (auto& t : texts_) {
    if (base == 0) break;
    SetColorWith(t->colour, t->fade, t->alpha);
    vector3 anchor = t->point;
    HorizontalOf(anchor) += t->dx * p;
    VerticalOf(anchor) += t->dy * p;
    SetRasterPos(anchor);
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (valid && height > 0 && p > 0.0) {
      // A text that would cover one drawn before it goes down line by line until it stands free.
      PlacedText box = boxAt(t->text);
      int lines = 0;
      for (PlacedText lower = box; covers(lower) && lines <= static_cast<int>(placedTexts_.size()); lower.top += height)
        ++lines;
      if (lines > 0) {
        VerticalOf(anchor) -= lines * height * p;
        SetRasterPos(anchor);
        box = boxAt(t->text);
      }
      box.colour = t->colour;
      placedTexts_.push_back(std::move(box));
    }
    glListBase(base);
    glCallLists(static_cast<GLsizei>(t->text.size()), GL_UNSIGNED_BYTE, t->text.data());
  }
  texts_.clear();
  textFont_ = nullptr;
}

void Easel3D::DrawBitmaps() {
  for (auto& b : bitmaps_) {
    SetColorOpaque(b->colour);
    SetRasterPosPlaced(b->point, 15, b->placement);
    glBitmap(15, 15, 0, 0, 15, 15, b->bits);
  }
  bitmaps_.clear();
}

void Easel3D::DrawPixelImages() {
  if (pixelImages_.empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (auto& img : pixelImages_) {
    SetRasterPosPlaced(img->point, 40, img->placement);
    glDrawPixels(40, 40, GL_RGBA, GL_UNSIGNED_BYTE, img->rgba);
  }
  pixelImages_.clear();
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void Easel3D::DrawImages() {
  const GLboolean smooth = glIsEnabled(GL_POINT_SMOOTH);
  glDisable(GL_POINT_SMOOTH);
  DrawBitmaps();
  DrawPixelImages();
  if (smooth) glEnable(GL_POINT_SMOOTH);
}

void Easel3D::DrawOverlays() {
  if (!texts_.empty()) {
    LightingGuard lighting;
    DrawTexts();
    CheckGLError();
  }
  if (!bitmaps_.empty() || !pixelImages_.empty()) {
    LightingGuard lighting;
    DrawImages();
  }
  if (legend_) DrawColorLegend();
}

void Easel3D::FlushOverlays() {
  if (!IsOpenGLAvailable() || HasVideoError()) return;
  if (texts_.empty() && bitmaps_.empty() && pixelImages_.empty()) return;
  LightingGuard lighting;
  if (!texts_.empty()) DrawTexts();
  if (!bitmaps_.empty() || !pixelImages_.empty()) DrawImages();
}

// ---- lines and points

void Easel3D::SetLineStyle(int style) const {
  GLushort pattern = 0x0000;
  switch (style) {
    case 0: pattern = 0xFFFF; break;
    case 1: pattern = 0xFFF0; break;
    case 2: pattern = 0xF0F0; break;
    case 3: pattern = 0xFF18; break;
    case 4: pattern = 0xFCCC; break;
    case 6: pattern = 0xCCCC; break;
    default: break;
  }
  glLineStipple(1, pattern);
}

void Easel3D::SetLineWidth(double width) const {
  if (std::fabs(width) < 0.0001) {
    glLineWidth(1.0f);
    return;
  }
  const short px = static_cast<short>(std::floor(pixelsPerUnit_ * width + 0.5));
  glLineWidth(static_cast<GLfloat>(px));
}

void Easel3D::DrawPoint(const vector3& p, float size, COLORREF colour) const {
  glPointSize(size);
  SetColor(colour);
  glBegin(GL_POINTS);
  Vertex(p);
  glEnd();
}

int Easel3D::MarkerBitmapOffset(int kind) {
  switch (kind) {
    case 6: return 0;
    case 3: return 60;
    case 5: return 90;
    default: return 30;
  }
}

void Easel3D::DrawMarker(const unsigned char* bank, const vector3& p, short kind, COLORREF colour, short placement) {
  if (kind == 0 || kind == 1) DrawBigPoint(p, colour);
  else if (kind == 4) DrawSmallPoint(p, colour);
  else if (bank) AddBitmap(bank + MarkerBitmapOffset(kind), p, placement, colour);
}

void Easel3D::DrawSegment(const vector3& a, const vector3& b) const {
  glBegin(GL_LINE_STRIP);
  Vertex(a);
  Vertex(b);
  glEnd();
}

void Easel3D::DrawLineStrip(const vector3* points, int n) const {
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; ++i) Vertex(points[i]);
  glEnd();
}

void Easel3D::FillPolygon(const vector3* points, int n) const {
  glBegin(GL_POLYGON);
  for (int i = 0; i < n; ++i) Vertex(points[i]);
  glEnd();
}

void Easel3D::DrawStyledSegment(const vector3& a, const vector3& b, COLORREF colour, int style, double width) const {
  LightingGuard lighting;
  SetLineStyle(style);
  SetLineWidth(width);
  SetColor(colour);
  DrawSegment(a, b);
}

void Easel3D::DrawStyledStrip(const vector3* points, int n, COLORREF colour, int style, double width) const {
  LightingGuard lighting;
  SetLineStyle(style);
  SetLineWidth(width);
  SetColor(colour);
  DrawLineStrip(points, n);
}

std::array<vector3, 8> Easel3D::OctagonVertices(const vector3& centre, double r) const {
  std::array<vector3, 8> out;
  const auto corners = OctagonCorners(HorizontalOf(centre), VerticalOf(centre), r);
  for (int i = 0; i < 8; ++i) {
    out[i] = centre;
    HorizontalOf(out[i]) = corners[i].x;
    VerticalOf(out[i]) = corners[i].y;
  }
  return out;
}

void Easel3D::DrawOctagon(const vector3& centre, double r) const {
  const auto v = OctagonVertices(centre, r);
  glBegin(GL_LINE_STRIP);
  for (const auto& p : v) Vertex(p);
  Vertex(v[0]);
  glEnd();
}

void Easel3D::FillOctagon(const vector3& centre, double r) const {
  const auto v = OctagonVertices(centre, r);
  FillPolygon(v.data(), 8);
}

void Easel3D::DrawCircleMarker(const vector3& centre, double r, COLORREF colour, int fill) const {
  if (fill != -1) {
    SetColor(static_cast<COLORREF>(fill));
    FillOctagon(centre, r);
  }
  SetColor(colour);
  DrawOctagon(centre, r);
}

// ---- arrows

void Easel3D::DrawArrow(const ArrowSpec& a) const {
  const vector3 b = *a.base, w = *a.vector, t = b + w;
  const double len = EuclidNormPrecise(w);
  if (len <= 0.0 || pixelsPerUnit_ <= 0.0) return;
  const bool thick = a.kind > 3;
  double L, k, headWidth = a.width;
  const double q = thick ? a.width / pixelsPerUnit_ : 0.0;
  if (thick) {
    L = 2 * q;
    k = 8 * q / len;
    if (k > 0.65) return;
    headWidth = 0.0;
  } else {
    L = len / 8;
    k = 0.291;
  }
  if (L * pixelsPerUnit_ < 0.25) return;
  LightingGuard lighting;
  SetLineStyle(a.dashed);
  SetLineWidth(headWidth);
  SetColor(a.colour);
  const vector3 neck = t - k * w, u = w / len;
  // Two side vectors of length L across the arrow, in the plane that holds the screen's vertical.
  const vector3 up = canvasMode_ == 6 ? vector3(0, 0, -1) : vector3(0, 1, 0);
  vector3 side = VvV(u, up);
  if (side.IsNull(1e-9)) side = VvV(u, vector3(1, 0, 0));
  side = UnitVector(side);
  const vector3 A = side * L, B = UnitVector(VvV(side, u)) * L;
  const double eps = L * 0.01;
  const bool endOn = std::fabs(HorizontalOf(t) - HorizontalOf(b)) < eps && std::fabs(VerticalOf(t) - VerticalOf(b)) < eps;
  if (DepthOf(u) >= 0.0) {
    if (endOn) {
      DrawBigPoint(t, a.colour);
      SetLineStyle(0);
      DrawOctagon(neck, L);
    } else {
      const vector3 head[5] = {neck + B, neck - A, t, neck + A, neck + B};
      if (thick) FillPolygon(head, 4);
      else DrawLineStrip(head, 5);
      if (thick) glLineWidth(static_cast<GLfloat>(std::floor(pixelsPerUnit_ * q + 0.5)));
      DrawSegment(b, neck);
    }
  } else {
    if (endOn) {
      DrawSegment(neck + 0.7 * A, neck - 0.7 * A);
      DrawSegment(neck + 0.7 * B, neck - 0.7 * B);
      SetLineStyle(0);
      DrawCircleMarker(neck, L, a.colour, thick ? static_cast<int>(ShadowColor(a.colour)) : -1);
    } else {
      const vector3 head[5] = {neck - B, neck + A, t, neck - A, neck - B};
      if (thick) {
        SetColor(ShadowColor(a.colour));
        FillPolygon(head, 4);
        SetColor(a.colour);
      }
      DrawLineStrip(head, 5);
      if (thick) glLineWidth(static_cast<GLfloat>(std::floor(pixelsPerUnit_ * q + 0.5)));
      DrawSegment(b, neck);
    }
  }
  switch (a.kind) {
    case 1: DrawLetterX(t, 5, 5, a.colour); break;
    case 2: DrawLetterY(t, -5, 5, a.colour); break;
    case 3: DrawLetterZ(t, 5, -5, a.colour); break;
    case 5: DrawMomentArc(neck - 0.5 * (t - neck), A, B, a.colour); break;
    default: break;
  }
}

// ---- axis letters and the moment arc

void Easel3D::PlaceLetter(const vector3& tip, int dx, int dy, const unsigned char* hMask, const unsigned char* vMask,
                          int count, vector3 out[4]) const {
  const double d = GetPixelSize();
  const double vStep = IsVerticalFlipped() ? -3 * d : 3 * d;
  vector3 o = tip;
  HorizontalOf(o) += dx * d;
  VerticalOf(o) += dy * d;
  for (int i = 0; i < 4; ++i) out[i] = o;
  for (int i = 0; i < count; ++i) {
    HorizontalOf(out[i]) += hMask[i] ? 3 * d : -3 * d;
    VerticalOf(out[i]) += vMask[i] ? vStep : -vStep;
  }
}

void Easel3D::DrawLetterX(const vector3& tip, int dx, int dy, COLORREF colour) const {
  static const unsigned char h[4] = {0, 1, 0, 1}, v[4] = {1, 0, 0, 1};
  vector3 p[4];
  PlaceLetter(tip, dx, dy, h, v, 4, p);
  LightingGuard lighting;
  DrawStyledSegment(p[0], p[1], colour, 0, 0.0);
  DrawSegment(p[2], p[3]);
}

void Easel3D::DrawLetterY(const vector3& tip, int dx, int dy, COLORREF colour) const {
  static const unsigned char h[3] = {0, 0, 1}, v[3] = {1, 0, 1};
  vector3 p[4];
  PlaceLetter(tip, dx, dy, h, v, 3, p);
  LightingGuard lighting;
  DrawStyledSegment(p[0], p[3], colour, 0, 0.0);
  DrawSegment(p[1], p[2]);
}

void Easel3D::DrawLetterZ(const vector3& tip, int dx, int dy, COLORREF colour) const {
  static const unsigned char h[4] = {0, 1, 0, 1}, v[4] = {1, 1, 0, 0};
  vector3 p[4];
  PlaceLetter(tip, dx, dy, h, v, 4, p);
  DrawStyledStrip(p, 4, colour, 0, 0.0);
}

void Easel3D::DrawMomentArc(const vector3& centre, const vector3& A, const vector3& B, COLORREF colour) const {
  const std::array<vector3, 14> q = MomentArcPoints(A, B);
  vector3 pts[14];
  for (int i = 0; i < 14; ++i) pts[i] = centre + q[static_cast<std::size_t>(i)];
  DrawStyledStrip(pts, 14, colour, 0, 0.0);
  // The second barb: along Q8 + Q9, as long as Q9, from Q12.
  const vector3 dir = q[8] + q[9];
  const double n = EuclidNormPrecise(dir);
  if (n <= 0.0) return;
  const vector3 barb = centre + q[12] + dir * (EuclidNormPrecise(q[9]) / n);
  DrawStyledSegment(barb, centre + q[12], colour, 0, 0.0);
}

// ---- solids

void Easel3D::SetTriangleNormal(const vector3& p0, const vector3& p1, const vector3& p2, bool flip) const {
  const vector3 n = flip ? VvV(p2 - p0, p1 - p0) : VvV(p1 - p0, p2 - p0);
  Normal(n);
}

void Easel3D::DrawTriangleSet(const std::vector<std::vector<std::array<int, 3>>>& indices,
                              const std::vector<std::vector<vector3>>& vertices, COLORREF colour, bool cullBack) const {
  CullFaceGuard cull(perspective_, true, cullBack);
  SetColor(colour);
  BeginShape(GL_TRIANGLES);
  for (std::size_t g = 0; g < indices.size() && g < vertices.size(); ++g) {
    const auto& v = vertices[g];
    for (const std::array<int, 3>& t : indices[g]) {
      const vector3 &p0 = v[static_cast<std::size_t>(t[0])], &p1 = v[static_cast<std::size_t>(t[1])],
                    &p2 = v[static_cast<std::size_t>(t[2])];
      SetTriangleNormal(p0, p1, p2, true);
      Vertex(p0);
      Vertex(p1);
      Vertex(p2);
    }
  }
  EndShape();
}

namespace {
// One triangle of a sphere with its vertex normals, turned so that its front faces outward (inward for
// an inside-out sphere).
struct SphereEmitter {
  const Easel3D& canvas;
  vector3 centre;
  double inv;
  void Tri(vector3 p0, vector3 p1, vector3 p2) const {
    const vector3 n = VvV(p1 - p0, p2 - p0);
    if (VxV(n, p0 + p1 + p2 - 3.0 * centre) * inv < 0.0) std::swap(p1, p2);
    for (const vector3* p : {&p0, &p1, &p2}) {
      const vector3 nn = (*p - centre) * inv;
      canvas.Normal(nn);
      canvas.Vertex(*p);
    }
  }
  // The triangle and its reflection through the centre.
  void Pair(const vector3& p0, const vector3& p1, const vector3& p2) const {
    Tri(p0, p1, p2);
    Tri(2.0 * centre - p0, 2.0 * centre - p2, 2.0 * centre - p1);
  }
  void Quad(const vector3& p0, const vector3& p1, const vector3& p2, const vector3& p3) const {
    Pair(p0, p1, p2);
    Pair(p0, p2, p3);
  }
};
}  // namespace

void Easel3D::DrawSphere(const std::vector<vector3>& pts, const vector3& centre, double inverseRadius, int n,
                         COLORREF colour, bool cullBack) const {
  if (n < 1 || pts.empty()) return;
  CullFaceGuard cull(perspective_, true, cullBack);
  const GLboolean normalize = glIsEnabled(GL_NORMALIZE);
  glDisable(GL_NORMALIZE);
  SetColor(colour);
  const SphereEmitter e{*this, centre, inverseRadius};
  // ring s starts at 1 + 5·s(s−1)/2 and has 5s points (ring 0 is the pole).
  auto ringStart = [](int s) { return s == 0 ? 0 : 1 + 5 * s * (s - 1) / 2; };
  auto at = [&](int s, int i) -> const vector3& {
    if (s == 0) return pts[0];
    return pts[static_cast<std::size_t>(ringStart(s) + (i % (5 * s)))];
  };
  BeginShape(GL_TRIANGLES);
  for (int s = 0; s < n; ++s)
    for (int k = 0; k < 5; ++k) {
      for (int j = 0; j < s; ++j)
        e.Quad(at(s, k * s + j), at(s + 1, k * (s + 1) + j), at(s + 1, k * (s + 1) + j + 1), at(s, k * s + j + 1));
      e.Pair(at(s, k * s + s), at(s + 1, k * (s + 1) + s), at(s + 1, k * (s + 1) + s + 1));
    }
  if (n >= 2) {
    const int ring = 5 * n;
    const int first = ringStart(n);
    for (int t = 0; t < n / 2; ++t) {
      const int in = first + t * ring, out = first + (t + 1) * ring;
      for (int p = 0; p < ring; ++p) {
        const int q = (p + 1) % ring;
        e.Quad(pts[static_cast<std::size_t>(in + p)], pts[static_cast<std::size_t>(out + p)],
               pts[static_cast<std::size_t>(out + q)], pts[static_cast<std::size_t>(in + q)]);
      }
    }
  } else {
    for (int i = 0; i < 5; ++i) {
      const vector3& ri = pts[static_cast<std::size_t>(1 + i)];
      const vector3& ri1 = pts[static_cast<std::size_t>(1 + (i + 1) % 5)];
      const vector3 r3 = 2.0 * centre - pts[static_cast<std::size_t>(1 + (i + 3) % 5)];
      const vector3 r4 = 2.0 * centre - pts[static_cast<std::size_t>(1 + (i + 4) % 5)];
      e.Tri(ri, r3, ri1);
      e.Tri(r3, r4, ri1);
    }
  }
  EndShape();
  if (normalize) glEnable(GL_NORMALIZE);
}

void Easel3D::DrawCylinder(const std::vector<vector3>& ring, const vector3& bottom, const vector3& axis,
                           double inverseRadius, double axisLength, int n, COLORREF colour, bool cullBack) const {
  if (n < 3 || static_cast<int>(ring.size()) < n || axisLength == 0.0) return;
  CullFaceGuard cull(perspective_, true, cullBack);
  const GLboolean normalize = glIsEnabled(GL_NORMALIZE);
  glDisable(GL_NORMALIZE);
  SetColor(colour);
  const vector3 c = cullBack ? axis / -axisLength : axis / axisLength;
  // The caps face outward along the axis (the ring runs counter-clockwise about it).
  BeginShape(GL_TRIANGLE_FAN);
  Normal(c);
  Vertex(bottom);
  for (int k = n; k >= 0; --k) Vertex(ring[static_cast<std::size_t>(k % n)]);
  EndShape();
  BeginShape(GL_TRIANGLE_FAN);
  Normal(-1.0 * c);
  Vertex(bottom + axis);
  for (int k = 0; k <= n; ++k) Vertex(ring[static_cast<std::size_t>(k % n)] + axis);
  EndShape();
  BeginShape(GL_QUAD_STRIP);
  for (int k = 0; k <= n; ++k) {
    const vector3& r = ring[static_cast<std::size_t>(k % n)];
    const vector3 nn = (r - bottom) * inverseRadius;
    Normal(nn);
    // Top before bottom: the side's quads then face outward (the ring runs counter-clockwise).
    Vertex(r + axis);
    Vertex(r);
  }
  EndShape();
  if (normalize) glEnable(GL_NORMALIZE);
}

// ---- facets of the depth-sorted drawing

void Easel3D::BeginShape(unsigned mode) const {
  if (!capture_) {
    glBegin(mode);
    return;
  }
  capture_->mode = mode;
  capture_->points.clear();
  capture_->pointNormals.clear();
}

void Easel3D::Normal(const vector3& n) const {
  if (capture_) capture_->normal = n;
  else glNormal3d(n.x, n.y, n.z);
}

void Easel3D::CaptureVertex(const vector3& relative) const {
  FacetCapture& c = *capture_;
  c.points.push_back(relative);
  c.pointNormals.push_back(c.normal);
  const std::size_t n = c.points.size();
  auto emit = [&](std::initializer_list<std::size_t> idx) {
    SortFacet f;
    f.transparency = c.transparency;
    f.fade = c.fade;
    f.kind = GL_POLYGON;
    f.colour = c.colour;
    f.firstVertex = static_cast<int>(c.vertices.size());
    f.firstNormal = static_cast<int>(c.normals.size());
    double depth = 0.0;
    for (std::size_t i : idx) {
      c.vertices.push_back(c.points[i]);
      c.normals.push_back(c.pointNormals[i]);
      depth += DepthOf(c.points[i]);
    }
    f.vertexCount = f.normalCount = static_cast<int>(idx.size());
    f.key = depth / static_cast<double>(idx.size());
    c.facets.push_back(f);
  };
  switch (c.mode) {
    case GL_TRIANGLES:
      if (n == 3) {
        emit({0, 1, 2});
        c.points.clear();
        c.pointNormals.clear();
      }
      break;
    case GL_TRIANGLE_FAN:
      if (n >= 3) emit({0, n - 2, n - 1});
      break;
    case GL_QUAD_STRIP:
      if (n >= 4 && n % 2 == 0) emit({n - 4, n - 3, n - 1, n - 2});
      break;
    default:
      break;
  }
}

void Easel3D::EndShape() const {
  if (!capture_) glEnd();
}

void Easel3D::BeginFacetCapture(FacetCapture* capture, short transparency, short fade) {
  capture_ = capture;
  if (capture_) {
    capture_->transparency = transparency;
    capture_->fade = fade;
  }
}

void SortFacet::Output(Easel3D& canvas, const std::vector<vector3>& vertices, const std::vector<vector3>& normals) const {
  canvas.SetFadePercent(fade);
  canvas.SetTransparency(transparency);
  canvas.SetColorFromVector(colour.x, colour.y, colour.z);
  if (normalCount != vertexCount && normalCount != 1) ReportError("SortFacet::output() - много нормалей");
  auto at = [](const std::vector<vector3>& a, int i) -> const vector3& {
    if (i < 0 || static_cast<std::size_t>(i) >= a.size()) ReportError("NVectorT::operator (): Некорректное значение  i");
    return a[static_cast<std::size_t>(i)];
  };
  glBegin(static_cast<GLenum>(kind));
  if (normalCount == 1) {
    const vector3& n = at(normals, firstNormal);
    glNormal3d(n.x, n.y, n.z);
  }
  for (int i = 0; i < vertexCount; ++i) {
    if (normalCount == vertexCount) {
      const vector3& n = at(normals, firstNormal + i);
      glNormal3d(n.x, n.y, n.z);
    }
    const vector3& v = at(vertices, firstVertex + i);
    glVertex3d(v.x, v.y, v.z);
  }
  glEnd();
}

void Easel3D::DrawFacets(FacetCapture& capture) {
  std::vector<const SortFacet*> order;
  order.reserve(capture.facets.size());
  for (const SortFacet& f : capture.facets) order.push_back(&f);
  // The farthest first; of equal keys the later one first, as the primitive list has it.
  std::stable_sort(order.begin(), order.end(), [](const SortFacet* a, const SortFacet* b) { return a->key > b->key; });
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  // Transparent facets are tested against what is drawn already (opaque objects in front hide them) but
  // do not hide one another: their order alone decides the blending.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Output(*this, capture.vertices, capture.normals);
  glPopAttrib();
  capture.Clear();
}

void Easel3D::DrawBandTriangle(const vector3& p0, const vector3& p1, const vector3& p2, COLORREF c0, COLORREF c1,
                               COLORREF c2) const {
  const auto pieces = CutBandTriangle(p0, p1, p2, c0, c1, c2);
  FlatFillGuard flat;
  glShadeModel(GL_SMOOTH);
  glBegin(GL_TRIANGLES);
  for (const BandVertex& v : pieces) {
    SetColorOpaque(v.colour);
    Vertex(v.point);
  }
  glEnd();
}

void Easel3D::DrawGrid(const std::vector<std::vector<vector3>>& rows, bool flat, int styleOrMarker, COLORREF colour,
                       const unsigned char* bank, short placement) {
  const int m = static_cast<int>(rows.size());
  if (m == 0) return;
  const int p = static_cast<int>(rows[0].size());
  CullFaceGuard cull(perspective_, false, true);
  SetColor(colour);
  auto P = [&](int i, int j) -> const vector3& { return rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };
  if (wireFrame_) {
    if (styleOrMarker < 0) {
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < p; ++j) DrawMarker(bank, P(i, j), static_cast<short>(-styleOrMarker), colour, placement);
      return;
    }
    SetLineStyle(styleOrMarker);
    glLineWidth(1.0f);
    for (int i = 0; i < m; ++i) DrawLineStrip(rows[static_cast<std::size_t>(i)].data(), p);
    for (int j = 0; j < p; ++j) {
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < m; ++i) Vertex(P(i, j));
      glEnd();
    }
    return;
  }
  if (m < 2 || p < 2) return;
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0.75f, 0.75f);
  if (flat) {
    SetTriangleNormal(P(0, 0), P(0, 1), P(1, 0), false);
    glBegin(GL_QUADS);
    for (int i = 1; i < m; ++i)
      for (int j = 1; j < p; ++j) {
        Vertex(P(i - 1, j - 1));
        Vertex(P(i, j - 1));
        Vertex(P(i, j));
        Vertex(P(i - 1, j));
      }
    glEnd();
  } else {
    for (int i = 1; i < m; ++i)
      for (int j = 1; j < p; ++j) {
        const vector3 &p0 = P(i - 1, j - 1), &p1 = P(i, j - 1), &p2 = P(i, j), &p3 = P(i - 1, j);
        const vector3 mid = 0.25 * (p0 + p1 + p2 + p3);
        const vector3 nn = VvV(mid - p0, p1 - p0);
        glNormal3d(nn.x, nn.y, nn.z);
        glBegin(GL_TRIANGLE_FAN);
        Vertex(mid);
        Vertex(p0);
        Vertex(p1);
        Vertex(p2);
        Vertex(p3);
        Vertex(p0);
        glEnd();
      }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  SetLineStyle(0);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < m; ++i) Vertex(P(i, 0));
  for (int j = 1; j < p; ++j) Vertex(P(m - 1, j));
  for (int i = m - 2; i >= 0; --i) Vertex(P(i, p - 1));
  for (int j = p - 2; j >= 0; --j) Vertex(P(0, j));
  glEnd();
}

}  // namespace velto::render
