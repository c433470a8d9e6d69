// Draws the drawing primitives of model objects on a canvas: the display's draw context. Each kind of
// primitive goes to its canvas operation with its points in view coordinates (the placing matrix maps
// world points into the view). Shaded scenes are collected and drawn in depth order (farthest first),
// each primitive with the transparency and fade that were current when it was collected.
#pragma once

#include "kvcore/matrix.h"
#include "render/Easel3D.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/WinTypes.h"

#include <memory>
#include <vector>

struct TypeFilter;
class mvkBitmap;

namespace velto::render {

class Easel3D;

class ScenePainter : public PrimitiveDrawContext {
 public:
  explicit ScenePainter(Easel3D& canvas) : canvas_(canvas) {}
  ~ScenePainter() override;

  // The matrix that takes world points into view coordinates, and the font of the view's texts.
  void SetPlacing(const matrix& placing) { placing_ = placing; }
  void SetFont(HFONT font) { font_ = font; }
  // The view's arrow size: an arrow not scaled yet takes it as it is drawn.
  void SetArrowSize(double size) { arrowSize_ = size; }
  // Kind symbols: whether the view draws them at all (not in a display of fixed width), and the type
  // filter that decides whether their icons show (null: always).
  void SetSymbols(bool drawn, const TypeFilter* filter) {
    symbolsDrawn_ = drawn;
    filter_ = filter;
  }
  void DrawPrimitive(mvkGeomPrimitive& p) override;

  // The depth key of a primitive: the view depth of its box's minimum corner (its farthest point), from
  // its own transform where it has one.
  double DepthKey(const mvkGeomPrimitive& p) const;

  // ---- depth-sorted drawing
  // Starts collecting (the primitives the objects hand over go into the sorted list).
  void BeginCollect() { collecting_ = true; }
  void EndCollect() { collecting_ = false; }
  bool IsCollecting() const { return collecting_; }
  // Inserts a primitive by its depth key before the first entry of a smaller key (equal keys within
  // the geometric zero after the earlier ones), with the canvas's current transparency and fade.
  void Insert(mvkGeomPrimitive* p, mvkGeomPrimitive* owned);
  // Draws the collected primitives from the farthest to the nearest and empties the list.
  void DrawSorted();
  int GetQueuedCount() const { return static_cast<int>(sorted_.size()); }

 private:
  struct Entry {
    double key;
    short transparency;
    short fade;
    mvkGeomPrimitive* primitive;
    std::unique_ptr<mvkGeomPrimitive> owned;
  };
  vector3 Place(const vector3& p) const { return placing_ * p; }
  void DrawSymbol(mvkBitmap& b);
  // Whether the primitive draws as facets that the depth-sorted drawing can take (solids).
  bool HasFacets(const mvkGeomPrimitive& p) const;

  Easel3D& canvas_;
  matrix placing_ = matrix::Identity();
  HFONT font_ = nullptr;
  double arrowSize_ = 0.0;
  bool symbolsDrawn_ = true;
  const TypeFilter* filter_ = nullptr;
  bool collecting_ = false;
  std::vector<Entry> sorted_;  // descending keys
  FacetCapture facets_;
  std::vector<std::vector<vector3>> scratch_;
  std::vector<vector3> points_;  // a sphere's or cylinder's points in the view, kept from one to the next
};

}  // namespace velto::render
