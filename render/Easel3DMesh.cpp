// The canvas's finite-element mesh drawing and the colour legend.
#include "render/CanvasMath.h"
#include "render/Easel3D.h"
#include "render/FEMesh.h"
#include "render/GLGuards.h"
#include "render/GlyphCache.h"

#include <GL/gl.h>

#include <array>
#include <cmath>

namespace velto::render {

namespace {

// One mesh drawing: the data, the canvas and whether interior faces get outlines.
struct MeshPainter {
  const Easel3D& canvas;
  const FEMeshData& mesh;
  bool lighting;

  const std::vector<FlexDrawFace>& Faces() const { return *mesh.faces; }
  const vector3& Node(int i) const { return (*mesh.nodes)[static_cast<std::size_t>(i)]; }
  bool HasSubset() const { return mesh.subset && !mesh.subset->empty(); }

  vector3 Centroid(const FlexDrawFace& f) const {
    vector3 c;
    for (int i = 0; i < f.GetNodeCount(); ++i) c = c + Node(f.GetNode(i));
    return c / static_cast<double>(f.GetNodeCount());
  }

  // The outline of a face (none for a line face, none for an interior face without interior edges).
  void Outline(const FlexDrawFace& f) const {
    if (f.line || f.GetNodeCount() < 2) return;
    if (f.interior && !mesh.interiorEdges) return;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < f.GetNodeCount(); ++i) canvas.Vertex(Node(f.GetNode(i)));
    canvas.Vertex(Node(f.GetNode(0)));
    glEnd();
  }

  // A line face as a strip; other faces (unless drawn as outlines in wire frame) filled, triangles as
  // one triangle, larger faces as a fan about their centroid.
  void Face(const FlexDrawFace& f, bool outline, bool wireOutline) const {
    const int n = f.GetNodeCount();
    if (n < 2) return;
    const bool asLine = f.line || (wireOutline && canvas.IsWireFrame());
    if (asLine) {
      if (!f.line && (!outline || (f.interior && !mesh.interiorEdges))) return;
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < n; ++i) canvas.Vertex(Node(f.GetNode(i)));
      if (!f.line) canvas.Vertex(Node(f.GetNode(0)));
      glEnd();
      return;
    }
    if (n == 3) {
      const vector3 &p0 = Node(f.GetNode(0)), &p1 = Node(f.GetNode(1)), &p2 = Node(f.GetNode(2));
      glBegin(GL_TRIANGLES);
      if (lighting) canvas.Normal(VvV(p2 - p0, p1 - p0));
      canvas.Vertex(p0);
      canvas.Vertex(p1);
      canvas.Vertex(p2);
      glEnd();
      return;
    }
    const vector3 c = Centroid(f), &p0 = Node(f.GetNode(0)), &p1 = Node(f.GetNode(1));
    glBegin(GL_TRIANGLE_FAN);
    if (lighting) canvas.Normal(VvV(c - p0, p1 - p0));
    canvas.Vertex(c);
    for (int i = 0; i < n; ++i) canvas.Vertex(Node(f.GetNode(i)));
    canvas.Vertex(p0);
    glEnd();
  }

  void Plain(bool outline, bool skipColourIndexed) const {
    CullFaceGuard cull(true, false, true);
    canvas.SetColor(mesh.colour);
    for (const FlexDrawFace& f : Faces())
      if (!skipColourIndexed || !f.colourIndexed) Face(f, outline, true);
  }

  void ByFaceColour(bool outline) const {
    FlatFillGuard flat;
    const auto& colours = *mesh.faceColours;
    if (!HasSubset()) {
      for (std::size_t j = 0; j < Faces().size() && j < colours.size(); ++j) {
        canvas.SetColorOpaque(colours[j]);
        Face(Faces()[j], outline, false);
      }
      return;
    }
    for (std::size_t i = 0; i < mesh.subset->size() && i < colours.size(); ++i) {
      canvas.SetColorOpaque(colours[i]);
      Face(Faces()[static_cast<std::size_t>((*mesh.subset)[i])], outline, false);
    }
  }

  // The band points of a segment from a to b (a already emitted): the boundary crossings, then b.
  void BandSegment(const vector3& a, const vector3& b, COLORREF ca, COLORREF cb) const {
    double t0, tl, step;
    std::vector<COLORREF> bounds;
    EdgeBandCrossings(ca, cb, &t0, &tl, &step, bounds, true);
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      canvas.SetColorOpaque(bounds[k]);
      canvas.Vertex(a + (b - a) * (t0 + static_cast<double>(k) * step));
    }
    canvas.SetColorOpaque(cb);
    canvas.Vertex(b);
  }

  COLORREF NodeColour(const FlexDrawFace& f, int i, bool useIndices) const {
    return (*mesh.nodeColours)[static_cast<std::size_t>(f.GetNodeOf(i, useIndices))];
  }

  void FaceSmooth(const FlexDrawFace& f, bool outline, bool useIndices) const {
    const int n = f.GetNodeCount();
    if (n < 2) return;
    if (f.line) {
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < n; ++i) {
        canvas.SetColorOpaque(NodeColour(f, i, useIndices));
        canvas.Vertex(Node(f.GetNode(i)));
      }
      glEnd();
      return;
    }
    (void)outline;
    if (n == 3) {
      glBegin(GL_TRIANGLES);
      for (int i = 0; i < 3; ++i) {
        canvas.SetColorOpaque(NodeColour(f, i, useIndices));
        canvas.Vertex(Node(f.GetNode(i)));
      }
      glEnd();
      return;
    }
    glBegin(GL_TRIANGLE_FAN);
    canvas.SetColorOpaque(AverageFaceColor(f, *mesh.nodeColours, false, useIndices));
    canvas.Vertex(Centroid(f));
    for (int i = 0; i <= n; ++i) {
      canvas.SetColorOpaque(NodeColour(f, i % n, useIndices));
      canvas.Vertex(Node(f.GetNode(i % n)));
    }
    glEnd();
  }

  void FaceBands(const FlexDrawFace& f, bool useIndices) const {
    const int n = f.GetNodeCount();
    if (n < 2) return;
    if (f.line) {
      glBegin(GL_LINE_STRIP);
      canvas.SetColorOpaque(NodeColour(f, 0, useIndices));
      canvas.Vertex(Node(f.GetNode(0)));
      for (int i = 1; i < n; ++i)
        BandSegment(Node(f.GetNode(i - 1)), Node(f.GetNode(i)), NodeColour(f, i - 1, useIndices), NodeColour(f, i, useIndices));
      glEnd();
      return;
    }
    if (n == 3) {
      canvas.DrawBandTriangle(Node(f.GetNode(0)), Node(f.GetNode(1)), Node(f.GetNode(2)), NodeColour(f, 0, useIndices),
                              NodeColour(f, 1, useIndices), NodeColour(f, 2, useIndices));
      return;
    }
    const vector3 c = Centroid(f);
    const COLORREF cc = AverageFaceColor(f, *mesh.nodeColours, true, useIndices);
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      canvas.DrawBandTriangle(c, Node(f.GetNode(i)), Node(f.GetNode(j)), cc, NodeColour(f, i, useIndices),
                              NodeColour(f, j, useIndices));
    }
  }

  void ByNodeColour(bool outline) const {
    FlatFillGuard flat;
    glShadeModel(GL_SMOOTH);
    const bool subset = HasSubset();
    for (const FlexDrawFace& f : Faces()) {
      if (subset && !f.colourIndexed) continue;
      if (mesh.fullPalette) FaceBands(f, subset);
      else FaceSmooth(f, outline, subset);
    }
  }

  void OutlineFaces(bool subsetOnly) const {
    LightingGuard light;
    canvas.SetColorOpaque(0);
    canvas.SetLineStyle(0);
    glLineWidth(1.0f);
    if (subsetOnly && HasSubset()) {
      for (std::int32_t k : *mesh.subset) Outline(Faces()[static_cast<std::size_t>(k)]);
      return;
    }
    for (const FlexDrawFace& f : Faces()) Outline(f);
  }

  // Curved edges: per edge of a curve list's face, the cubic through the edge's nodes with the list's two
  // control points, drawn as a strip of 9 points.
  void Curves(bool coloured) const {
    static const std::array<std::array<double, 4>, 9> basis = [] {
      std::array<std::array<double, 4>, 9> b{};
      for (int k = 0; k <= 8; ++k) {
        const double t = k / 8.0, s = 1.0 - t;
        b[static_cast<std::size_t>(k)] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
      }
      b[0] = {1, 0, 0, 0};
      b[8] = {0, 0, 0, 1};
      return b;
    }();
    const bool perFace = coloured && mesh.faceColours && !mesh.faceColours->empty() &&
                         (!mesh.nodeColours || mesh.nodeColours->empty());
    const bool perNode = coloured && mesh.nodeColours && !mesh.nodeColours->empty();
    const bool subset = HasSubset();
    for (std::size_t i = 0; i < mesh.curves->size() && i < mesh.curveFaces->size(); ++i) {
      const int faceNo = (*mesh.curveFaces)[i];
      const FlexDrawFace& f = Faces()[static_cast<std::size_t>(faceNo)];
      if (subset && (coloured ? !f.colourIndexed : f.colourIndexed)) continue;
      if (perFace) {
        COLORREF c = mesh.colour;
        if (subset) {
          for (std::size_t k = 0; k < mesh.subset->size(); ++k)
            if ((*mesh.subset)[k] == faceNo) {
              c = (*mesh.faceColours)[k];
              break;
            }
        } else if (static_cast<std::size_t>(faceNo) < mesh.faceColours->size()) {
          c = (*mesh.faceColours)[static_cast<std::size_t>(faceNo)];
        }
        canvas.SetColorOpaque(c);
      }
      const auto& cp = (*mesh.curves)[i];
      for (int j = 1; j < f.GetNodeCount() && static_cast<std::size_t>(2 * j - 1) < cp.size(); ++j) {
        const vector3 &a = Node(f.GetNode(j - 1)), &b = Node(f.GetNode(j));
        const vector3 &c1 = cp[static_cast<std::size_t>(2 * j - 2)], &c2 = cp[static_cast<std::size_t>(2 * j - 1)];
        vector3 pts[9];
        for (int k = 0; k <= 8; ++k) {
          const auto& w = basis[static_cast<std::size_t>(k)];
          pts[k] = a * w[0] + c1 * w[1] + c2 * w[2] + b * w[3];
        }
        glBegin(GL_LINE_STRIP);
        if (!perNode) {
          for (const vector3& p : pts) canvas.Vertex(p);
        } else {
          const COLORREF ca = NodeColour(f, j - 1, subset), cb = NodeColour(f, j, subset);
          // Each inner point coloured by its arc-length fraction along the chords.
          double len[9] = {0};
          for (int k = 1; k <= 8; ++k) len[k] = len[k - 1] + EuclidNormPrecise(pts[k] - pts[k - 1]);
          COLORREF colours[9];
          for (int k = 0; k <= 8; ++k)
            colours[k] = k == 0 ? ca : k == 8 ? cb : InterpolateScaleValue(ca, cb, len[8] > 0 ? len[k] / len[8] : 0.0, mesh.fullPalette);
          canvas.SetColorOpaque(colours[0]);
          canvas.Vertex(pts[0]);
          for (int k = 1; k <= 8; ++k) {
            if (mesh.fullPalette) BandSegment(pts[k - 1], pts[k], colours[k - 1], colours[k]);
            else {
              canvas.SetColorOpaque(colours[k]);
              canvas.Vertex(pts[k]);
            }
          }
        }
        glEnd();
      }
    }
  }
};

}  // namespace

void Easel3D::DrawFEMesh(const FEMeshData& mesh) {
  if (!mesh.faces || !mesh.nodes) return;
  SetLineStyle(0);
  glLineWidth(1.0f);
  const bool curves = mesh.curves && mesh.curveFaces && !mesh.curves->empty();
  const bool outline = !curves;
  const bool faceColours = mesh.faceColours && !mesh.faceColours->empty();
  const bool nodeColours = mesh.nodeColours && !mesh.nodeColours->empty();
  const MeshPainter painter{*this, mesh, !wireFrame_ && glIsEnabled(GL_LIGHTING) == GL_TRUE};
  if (faceColours || nodeColours) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.75f, 0.75f);
    if (!nodeColours) painter.ByFaceColour(outline);
    else painter.ByNodeColour(outline);
    if (painter.HasSubset()) painter.Plain(outline, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    painter.OutlineFaces(true);
  } else if (wireFrame_) {
    painter.Plain(outline, false);
  } else {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.75f, 0.75f);
    painter.Plain(outline, false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    painter.OutlineFaces(false);
  }
  if (!curves) return;
  if (!faceColours && !nodeColours) {
    SetColor(mesh.colour);
    painter.Curves(false);
  } else {
    {
      FlatFillGuard flat;
      glShadeModel(GL_SMOOTH);
      painter.Curves(true);
    }
    if (painter.HasSubset()) {
      SetColor(mesh.colour);
      painter.Curves(false);
    }
  }
}

// ---- the colour legend

void Easel3D::SetLegend(double maximum, bool fullPalette, int reservedPixels, HFONT font) {
  legend_ = std::make_unique<ColorLegend>(ColorLegend{maximum, fullPalette, font, static_cast<short>(reservedPixels)});
}

void Easel3D::DrawColorLegend() {
  if (!legend_) return;
  const ColorLegend legend = *legend_;
  legend_.reset();
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] <= 0 || vp[3] <= 0) return;
  FlatFillGuard flat;
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  GLint matrixMode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Pixels about the viewport's centre, right and up positive.
  glOrtho(-0.5 * vp[2], 0.5 * vp[2], -0.5 * vp[3], 0.5 * vp[3], -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const LegendBox box = LegendLayout(vp[2], vp[3], legend.reserved);
  const double step = (box.top - box.bottom) * 0.1, width = box.right - box.left;
  glShadeModel(GL_SMOOTH);
  glBegin(GL_QUAD_STRIP);
  for (int k = 0; k <= 10; ++k) {
    COLORREF c;
    ValueToColor(k * 0.1, 1.0, &c, legend.fullPalette);
    SetColorOpaque(c);
    glVertex2d(box.left, box.bottom + k * step);
    glVertex2d(box.right, box.bottom + k * step);
  }
  glEnd();
  glColor3f(0, 0, 0);
  SetLineStyle(0);
  glLineWidth(1.0f);
  glBegin(GL_LINE_LOOP);
  for (int k = 0; k <= 10; ++k) glVertex2d(box.left, box.bottom + k * step);
  for (int k = 10; k >= 0; --k) glVertex2d(box.right, box.bottom + k * step);
  glEnd();
  glBegin(GL_LINES);
  for (int k = 0; k <= 10; ++k) {
    glVertex2d(box.left + 0.6 * width, box.bottom + k * step);
    glVertex2d(box.right + 0.15 * width, box.bottom + k * step);
  }
  glEnd();
  if (!glyphs_) glyphs_ = std::make_unique<GlyphCache>();
  const unsigned base = legend.font ? glyphs_->Lists(legend.font) : 0;
  if (base != 0) {
    glListBase(base);
    for (int k = 0; k <= 10; ++k) {
      const std::string text = LegendLabel(k * legend.maximum * 0.1);
      glRasterPos2d(box.right + 0.25 * width, box.bottom + k * step);
      glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
    }
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(matrixMode));
  glPopAttrib();
}

}  // namespace velto::render
