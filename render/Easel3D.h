// The 3-D canvas of one window: frames, lights, fog, fading of the previous picture, colours with
// transparency, view fitting and projection, overlays drawn at the end of the frame, and the drawing
// operations the display's primitives use.
//
// All coordinates given to the canvas are scene coordinates in metres; the canvas subtracts its view
// vector (the view centre of the frame) from every vertex and raster position so the numbers that
// reach OpenGL stay small near the view centre. Colours are COLORREF values (red in the lowest byte).
//
// Canvas modes fix the screen roles of the scene axes: mode 4 (front view) draws x to the right, y up
// and z toward the viewer; mode 6 (top view) draws x to the right, z down the screen and y toward the
// viewer.
//
// Program-wide: whether OpenGL is usable at all (any failure to get a context clears it for the rest of
// the run: every frame operation then does nothing), the video-error mark, and the last transparency and
// fade percents.
#pragma once

#include "kvcore/vector3.h"
#include "platform/WinTypes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velto::render {

class GLSurface;
class GlyphCache;
struct FEMeshData;

struct StereoSettings {
  std::int32_t mode = 1;  // 1 = side by side
  double separation = 0.1;
  bool mirrorLeft = false;
  bool mirrorRight = false;
  bool enabled = false;
  // True when stereo is on and the eye (−1 left, +1 right) is drawn mirrored.
  bool IsMirrored(int eye) const { return enabled && ((eye == -1 && mirrorLeft) || (eye == 1 && mirrorRight)); }
};

// One thing to draw with a thick or thin arrow.
struct ArrowSpec {
  const vector3* base = nullptr;
  const vector3* vector = nullptr;
  int kind = 0;
  COLORREF colour = 0;
  int dashed = 0;      // line style: 0 solid, 1 dashed
  double width = 0.0;  // pixels: 4 for the thick kinds
};

class Easel3D;

// One facet of the depth-sorted drawing of transparent solids: its drawing state, colour (bytes), and
// its ranges in the vertex and normal arrays (vertices relative to the view vector).
struct SortFacet {
  short transparency = 0;
  short fade = 100;
  unsigned kind = 9;  // GL_POLYGON
  vector3 colour;
  int firstVertex = -1, vertexCount = 0;
  int firstNormal = -1, normalCount = 0;
  double key = 1.7976931348623157e308;
  // Draws the facet with its state; a normal count other than the vertex count or 1 is a program error.
  void Output(Easel3D& canvas, const std::vector<vector3>& vertices, const std::vector<vector3>& normals) const;
};

// The facets that solids hand over instead of drawing, while the canvas captures them; the arrays keep
// their storage between frames.
struct FacetCapture {
  std::vector<SortFacet> facets;
  std::vector<vector3> vertices, normals;
  // The shape being captured.
  unsigned mode = 0;
  std::vector<vector3> points, pointNormals;
  vector3 normal, colour;
  short transparency = 0, fade = 100;
  void Clear() {
    facets.clear();
    vertices.clear();
    normals.clear();
  }
};

class Easel3D {
 public:
  // The canvas takes the surface; canvas mode 4 or 6.
  Easel3D(std::unique_ptr<GLSurface> surface, short canvasMode);
  virtual ~Easel3D();
  Easel3D(const Easel3D&) = delete;
  Easel3D& operator=(const Easel3D&) = delete;

  static bool IsOpenGLAvailable();
  static bool HasVideoError();
  // Records a failure of drawing: the settings mark "\ErrorVideo", the desk message (5600, 0) and the
  // program-wide video-error flag, with which frames draw no overlays and no longer flush.
  static void ReportVideoError();
  // Tests: clears the program-wide flags (OpenGL usable again, no video error, first-canvas test redone).
  static void ResetProgramStateForTests();

  GLSurface& GetSurface() { return *surface_; }
  // Whether the canvas can draw now (OpenGL usable and the window on the screen).
  bool IsReady() const;
  // Whether the canvas may yet become ready: false once OpenGL is unusable or its surface's context is
  // known to have failed (a window on the screen without one), after which waiting for it is in vain.
  bool CanBecomeReady() const;
  // True when the client area is under 10 pixels wide or high.
  bool IsTooSmall() const;

  // ---- settings kept between frames
  void SetLightIntensity(float intensity);
  bool HasHighlightLight() const { return lightIntensity_ > 0.01f; }
  // Factor below 0.1: parallel projection; otherwise perspective with the half angle and eye distance.
  void SetPerspective(float factor, double halfAngleDegrees, double eyeDistance);
  bool IsPerspective() const { return perspective_; }
  void SetTransparency(short percent);
  void SetFadePercent(short percent);
  void ResetFade();
  float GetAlpha() const { return alpha_; }
  float GetFadeFactor() const { return fade_; }
  static short GetLastTransparency();
  static short GetLastFadePercent();
  StereoSettings& GetStereo() { return *stereo_; }

  // ---- one frame
  // drawMode 2 = wire frame; fadeLevel and fogLevel 0..32; eye −1, 0, +1.
  void BeginFrame(short drawMode, int fadeLevel, int fogLevel, int eye);
  void SetFogAndClear(int fadeLevel, int fogLevel, int eye);
  void EndFrame();
  void Show() { SwapBuffers(); }
  void SwapBuffers();
  bool IsWireFrame() const { return wireFrame_; }

  // ---- view fitting and projection
  void SetViewVector(const vector3& v) { viewVector_ = v; }
  const vector3& GetViewVector() const { return viewVector_; }
  void SetViewByRadius(const vector3& centre, double radius, const vector3& boundsMin, const vector3& boundsMax, int eye);
  void SetViewByWidth(const vector3& centre, double width, const vector3& boundsMin, const vector3& boundsMax);
  void SetViewByHeight(const vector3& centre, double height, const vector3& boundsMin, const vector3& boundsMax);
  void FitRadius(double h, double v, double radius, int eye);
  void FitWidth(double h, double v, double width);
  void FitHeight(double h, double v, double height);
  void SetupProjection(const vector3& boundsMin, const vector3& boundsMax, const vector3& centre, int eye);
  // Gives a device context the window's pixels with y upwards: isotropic, window extents (w, h) and
  // viewport extents (w, −h) of the client area, both origins at its centre, so GDI drawing over the
  // picture puts a scene point at centre + (its offset from the view centre) × pixels per unit.
  void SetCentredMapping(HDC dc) const;
  // Re-reads the client area and clears the window to the background.
  void UpdateViewport();
  // The view height divided by the viewport height in pixels (0 for a viewport under 0.0001 pixels).
  double GetPixelSize() const;
  double GetViewWidth() const { return viewWidth_; }
  double GetViewHeight() const { return viewHeight_; }
  double GetPixelsPerUnit() const { return pixelsPerUnit_; }
  double GetRadius() const { return viewRadius_; }
  double GetCentreH() const { return centreH_; }
  double GetCentreV() const { return centreV_; }
  double GetNearDistance() const { return nearDistance_; }
  double GetFarDistance() const { return farDistance_; }
  double GetEyeDistance() const { return eyeDistance_; }
  double GetDepthRange() const { return depthRange_; }
  short GetCanvasMode() const { return canvasMode_; }
  double HorizontalOf(const vector3& p) const { return p.x; }
  double VerticalOf(const vector3& p) const { return canvasMode_ == 6 ? p.z : p.y; }
  double DepthOf(const vector3& p) const { return canvasMode_ == 6 ? p.y : p.z; }
  double& HorizontalOf(vector3& p) const { return p.x; }
  double& VerticalOf(vector3& p) const { return canvasMode_ == 6 ? p.z : p.y; }
  double& DepthOf(vector3& p) const { return canvasMode_ == 6 ? p.y : p.z; }
  void Vertex(const vector3& p) const;
  void Vertex(double x, double y, double z) const { Vertex(vector3(x, y, z)); }
  void SetRasterPos(const vector3& p) const;

  // ---- colours
  void SetColor(COLORREF c) const;
  void SetColorWith(COLORREF c, float fade, float alpha) const;
  void SetColorBlend(BYTE r, BYTE g, BYTE b, float fade, float alpha) const;
  void SetColorFromVector(double r, double g, double b) const;
  void SetColorOpaque(COLORREF c) const;
  COLORREF GetBackgroundRGB() const;
  // Black when shaded, the colour itself in wire frame: the fill of an arrow seen from behind.
  COLORREF ShadowColor(COLORREF c) const { return wireFrame_ ? c : 0; }

  // ---- overlays (drawn at the end of the frame, above all geometry)
  // A text as the last frame drew it: its box in the window's pixels from the top left corner. A text
  // that would cover one drawn before it in the frame is drawn as many lines lower as it takes to stand
  // free (names of objects at one place stand one under the other).
  struct PlacedText {
    std::string text;
    COLORREF colour = 0;
    int left = 0, top = 0, width = 0, height = 0;
  };
  const std::vector<PlacedText>& GetPlacedTexts() const { return placedTexts_; }
  // The first text of a frame fixes the font of all texts of that frame (a font from CreateFont).
  void AddText(const char* text, const vector3& point, int dx, int dy, HFONT font, COLORREF colour);
  // 15×15 one-colour bitmap: 15 rows of 2 bytes, bottom row first; the bits must live until the frame ends.
  void AddBitmap(const unsigned char* bits, const vector3& point, short placement, COLORREF colour);
  // 40×40 RGBA image, alpha byte = transparency (0 opaque, 255 invisible).
  void AddPixelImage(const unsigned char* rgba, const vector3& point, short placement);
  // The same queued with the lighting switched off around it and set back as it was.
  void AddPixelImageUnlit(const unsigned char* rgba, const vector3& point, short placement);
  void DrawOverlays();
  void FlushOverlays();
  void SetRasterPosPlaced(const vector3& point, double sizeInPixels, short placement) const;

  // ---- depth-sorted facets of transparent solids
  // The setting: when on, the solids of a level that carry transparency are drawn facet by facet from the
  // farthest to the nearest.
  void SetDepthSort(bool on) { depthSort_ = on; }
  bool GetDepthSort() const { return depthSort_; }
  // Set by SetTransparency: a non-zero transparency with the setting on.
  bool IsSortingActive() const { return sortingActive_; }
  // While a capture is set, triangle sets, spheres and cylinders hand their facets (with the given
  // transparency and fade and the colour they set) to it instead of drawing.
  void BeginFacetCapture(FacetCapture* capture, short transparency, short fade);
  void EndFacetCapture() { capture_ = nullptr; }
  // Draws the captured facets from the farthest to the nearest (culling off, depth writes off) and
  // empties the capture.
  void DrawFacets(FacetCapture& capture);
  // A normal for the next vertices (into the capture while one is set).
  void Normal(const vector3& n) const;

  // ---- drawing operations
  void SetLineStyle(int style) const;
  void SetLineWidth(double width) const;
  void DrawPoint(const vector3& p, float size, COLORREF colour) const;
  void DrawBigPoint(const vector3& p, COLORREF colour) const { DrawPoint(p, 2.0f, colour); }
  void DrawSmallPoint(const vector3& p, COLORREF colour) const { DrawPoint(p, 1.0f, colour); }
  // Kinds 0, 1: a 2-pixel point; 4: a 1-pixel point; others a bitmap of the marker bank (four cells of
  // 30 bytes) queued as an overlay.
  void DrawMarker(const unsigned char* bank, const vector3& p, short kind, COLORREF colour, short placement);
  static int MarkerBitmapOffset(int kind);
  void DrawSegment(const vector3& a, const vector3& b) const;
  void DrawLineStrip(const vector3* points, int n) const;
  void FillPolygon(const vector3* points, int n) const;
  void DrawStyledSegment(const vector3& a, const vector3& b, COLORREF colour, int style, double width) const;
  void DrawStyledStrip(const vector3* points, int n, COLORREF colour, int style, double width) const;
  std::array<vector3, 8> OctagonVertices(const vector3& centre, double r) const;
  void DrawOctagon(const vector3& centre, double r) const;
  void FillOctagon(const vector3& centre, double r) const;
  void DrawCircleMarker(const vector3& centre, double r, COLORREF colour, int fill) const;
  void DrawArrow(const ArrowSpec& spec) const;
  // Axis letters beside an arrow's tip, dx and dy pixels off it (strokes of 6 pixels, upright on the
  // screen in both canvas modes).
  void DrawLetterX(const vector3& tip, int dx, int dy, COLORREF colour) const;
  void DrawLetterY(const vector3& tip, int dx, int dy, COLORREF colour) const;
  void DrawLetterZ(const vector3& tip, int dx, int dy, COLORREF colour) const;
  // The arc of a moment arrow: radius 2|A| about the centre in the plane of A (0°) and B (90°), from
  // −45° to 225°, with two barbs at its end.
  void DrawMomentArc(const vector3& centre, const vector3& A, const vector3& B, COLORREF colour) const;
  // In canvas mode 6 the scene's vertical axis runs down the screen.
  bool IsVerticalFlipped() const { return canvasMode_ == 6; }
  // Triangles by index triples into their group's vertices.
  void DrawTriangleSet(const std::vector<std::vector<std::array<int, 3>>>& indices,
                       const std::vector<std::vector<vector3>>& vertices, COLORREF colour, bool cullBack) const;
  // Points of a sphere dome (MakeSphereDome) about the centre; a negative inverse radius draws it inside out.
  void DrawSphere(const std::vector<vector3>& points, const vector3& centre, double inverseRadius, int n, COLORREF colour,
                  bool cullBack) const;
  void DrawCylinder(const std::vector<vector3>& ring, const vector3& bottom, const vector3& axis, double inverseRadius,
                    double axisLength, int n, COLORREF colour, bool cullBack) const;
  // A mesh face coloured by its corners on the full palette, cut along the band boundaries so that
  // each band shows in its own colours (drawn flat: no lighting, fog or culling).
  void DrawBandTriangle(const vector3& p0, const vector3& p1, const vector3& p2, COLORREF c0, COLORREF c1,
                        COLORREF c2) const;
  void DrawGrid(const std::vector<std::vector<vector3>>& rows, bool flat, int styleOrMarker, COLORREF colour,
                const unsigned char* bank, short placement);
  // A finite-element mesh: faces filled plain, per face or per node (banded on the full palette), black
  // outlines, line faces as strips, curved edges as cubics.
  void DrawFEMesh(const FEMeshData& mesh);
  // The colour legend drawn with the next frame's overlays (then forgotten): the scale from 0 to the
  // maximum at the right edge of the view, reservedPixels kept free above it, labels in the font.
  void SetLegend(double maximum, bool fullPalette, int reservedPixels, HFONT font);
  bool HasLegend() const { return legend_ != nullptr; }

 private:
  void InitGLState();
  void SetupLights();
  void ClearBackground(int level, int eye);
  void ApplyFogColor() const;
  void LookAt(double h, double v, double lookDepth, double eyeDepth, int eye);
  void LoadProjection(double h, double v);
  void SetStereoViewport(int eye);
  void DrawTexts();
  void DrawColorLegend();
  // Bitmaps, then pixel images, point smoothing off meanwhile.
  void DrawImages();
  // Each queued bitmap in its colour at its placed raster position; the queue is emptied.
  void DrawBitmaps();
  // The queued pixel images blended by their alpha byte (its transparency) without writing depths; the
  // queue is emptied.
  void DrawPixelImages();
  bool CheckGLError() const;
  void SetTriangleNormal(const vector3& p0, const vector3& p1, const vector3& p2, bool flip) const;
  void BeginShape(unsigned mode) const;
  void EndShape() const;
  void CaptureVertex(const vector3& relative) const;
  void PlaceLetter(const vector3& tip, int dx, int dy, const unsigned char* hMask, const unsigned char* vMask, int count,
                   vector3 out[4]) const;

  struct GLText;
  struct GLBitmap;
  struct GLDrawPixels;

  std::unique_ptr<GLSurface> surface_;
  vector3 viewVector_;
  double viewRadius_ = 0.0, centreH_ = 0.0, centreV_ = 0.0;
  RECT client_{0, 0, 0, 0};
  double viewWidth_ = 0.0, viewHeight_ = 0.0, pixelsPerUnit_ = 0.0;
  short canvasMode_;
  bool wireFrame_ = false;
  float lightIntensity_ = 0.0f;
  double fogStrength_ = 0.0;
  bool perspective_ = false;
  double eyeDistance_ = 1.0, farDistance_ = 1.0, nearDistance_ = -1.0, halfAngle_ = 0.0, depthRange_ = 0.0;
  bool lightsChanged_ = false;
  bool stateInitialised_ = false;
  float alpha_ = 0.0f, fade_ = 1.0f;
  std::vector<std::unique_ptr<GLText>> texts_;
  std::vector<PlacedText> placedTexts_;
  bool placedOfThisFrame_ = false;  // placedTexts_ are of the frame being drawn (else of the last one)
  std::vector<std::unique_ptr<GLBitmap>> bitmaps_;
  std::vector<std::unique_ptr<GLDrawPixels>> pixelImages_;
  HFONT textFont_ = nullptr;
  std::unique_ptr<GlyphCache> glyphs_;
  std::unique_ptr<StereoSettings> stereo_;
  struct ColorLegend {
    double maximum;
    bool fullPalette;
    HFONT font;
    short reserved;
  };
  std::unique_ptr<ColorLegend> legend_;
  bool depthSort_ = false;
  bool sortingActive_ = false;
  FacetCapture* capture_ = nullptr;
};

}  // namespace velto::render
