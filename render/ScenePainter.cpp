#include "render/ScenePainter.h"

#include "elements/bodies/SolidPrimitives.h"
#include "elements/lines/Line.h"
#include "kvcore/kvtolerance.h"
#include "model/geometry/KindSymbol.h"
#include "model/geometry/Plane.h"
#include "render/CanvasMath.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/FEDisplay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace velto::render {

namespace {
constexpr double kFar = std::numeric_limits<double>::max();
// The marker mask's width: a marker drawn with it has its corner at the point.
constexpr short kSpMaskPlacement = 15;

// The unit dome of a level, made once.
const std::vector<vector3>& UnitDome(int level) {
  static std::map<int, std::vector<vector3>> domes;
  auto it = domes.find(level);
  if (it == domes.end()) it = domes.emplace(level, MakeSphereDome(1.0, level)).first;
  return it->second;
}
const std::vector<vector3>& UnitCircle(int n) {
  static std::map<int, std::vector<vector3>> circles;
  auto it = circles.find(n);
  if (it == circles.end()) it = circles.emplace(n, MakeCirclePoints(1.0, n)).first;
  return it->second;
}
int ClampLevel(int q) { return std::clamp(q, 0, 4); }
}  // namespace

ScenePainter::~ScenePainter() = default;

double ScenePainter::DepthKey(const mvkGeomPrimitive& p) const {
  switch (p.GetKind()) {
    case 0:
    case 1:
      return p.GetDepth();
    case 2:
      return Place(static_cast<const mvkGeomText&>(p).GetPosition()).z;
    case 3: {
      double z = kFar;
      for (const auto& q : static_cast<const mvkGeomPolyLine&>(p).GetPoints()) z = std::min(z, Place(q).z);
      return z;
    }
    case 5: {
      double z = kFar;
      for (const auto& line : const_cast<mvkGeomPolyLineSet&>(static_cast<const mvkGeomPolyLineSet&>(p)).GetLines())
        for (const auto& q : line.points) z = std::min(z, Place(q).z);
      return z;
    }
    case 6: {
      const auto& c = static_cast<const mvkGeomContainer&>(p);
      double z = kFar;
      for (int i = 0; i < c.GetSlotCount(); ++i)
        if (const mvkGeomPrimitive* s = c.GetSlot(i)) z = std::min(z, DepthKey(*s));
      return z;
    }
    case 7: {
      double z = kFar;
      for (const auto& face : static_cast<const mvkGeomOCTriangleSet&>(p).GetPlacedVertices())
        for (const auto& q : face) z = std::min(z, Place(q).z);
      return z;
    }
    case 8: {
      const auto& s = static_cast<const mvkGeomSphere&>(p);
      return Place(s.frame.origin).z - s.radius;
    }
    case 10: {
      const auto& mesh = static_cast<const mvkGeomRectMesh&>(p);
      double z = kFar;
      for (int r = 0; r < mesh.GetRows(); ++r)
        for (int k = 0; k < mesh.GetPointsPerRow(); ++k) z = std::min(z, Place(mesh.GetPoint(r, k)).z);
      return z;
    }
    case 9: {
      const auto& c = static_cast<const mvkGeomCylinder&>(p);
      const vector3 b = Place(c.frame.origin), t = Place(c.frame.origin + c.frame.rotation * vector3(0, 0, c.height));
      return std::min(b.z, t.z) - c.radius;
    }
    default:
      return p.GetDepth();
  }
}

void ScenePainter::DrawPrimitive(mvkGeomPrimitive& p) {
  if (collecting_) {
    Insert(&p, nullptr);
    return;
  }
  const COLORREF colour = p.GetColor();
  switch (p.GetKind()) {
    case 0: {
      const auto& m = static_cast<mvkGeomMarker&>(p);
      canvas_.DrawMarker(Display3D::GetMarkerMask(), m.GetViewPoint(), static_cast<short>(m.GetStyle()), colour, 5);
      break;
    }
    case 1: {
      auto& a = static_cast<mvkGeomArrow&>(p);
      if (!a.IsScaled()) a.ScaleTo(arrowSize_);
      const vector3 base = a.GetViewPoint(), axis = a.GetViewAxis();
      const int kind = a.GetStyle();
      canvas_.DrawArrow({&base, &axis, kind, colour, a.IsStandardStyle() ? 0 : 1, kind > 3 ? 4.0 : 0.0});
      break;
    }
    case 2: {
      const auto& t = static_cast<mvkGeomText&>(p);
      // The label of an arrow not drawn yet stands where the arrow will end.
      if (mvkGeomArrow* a = t.GetArrow(); a && !a->IsScaled()) a->ScaleTo(arrowSize_);
      canvas_.AddText(t.GetText().c_str(), Place(t.GetPosition()), t.GetOffsetX(), t.GetOffsetY(), font_, colour);
      break;
    }
    case 3: {
      const auto& pts = static_cast<mvkGeomPolyLine&>(p).GetPoints();
      std::vector<vector3> view(pts.size());
      for (std::size_t i = 0; i < pts.size(); ++i) view[i] = Place(pts[i]);
      canvas_.DrawStyledStrip(view.data(), static_cast<int>(view.size()), colour, p.GetStyle(), 0.0);
      break;
    }
    case 5: {
      for (const auto& line : static_cast<mvkGeomPolyLineSet&>(p).GetLines()) {
        std::vector<vector3> view(line.points.size());
        for (std::size_t i = 0; i < view.size(); ++i) view[i] = Place(line.points[i]);
        canvas_.DrawStyledStrip(view.data(), static_cast<int>(view.size()), colour, p.GetStyle(), 0.0);
      }
      break;
    }
    case 6: {
      // Shaded: the surface (slot 0); wire frame: the edge lines (slot 1), else the surface.
      const auto& c = static_cast<mvkGeomContainer&>(p);
      mvkGeomPrimitive* s = nullptr;
      if (canvas_.IsWireFrame() && c.GetSlotCount() > 1) s = c.GetSlot(1);
      if (!s && c.GetSlotCount() > 0) s = c.GetSlot(0);
      if (s) DrawPrimitive(*s);
      break;
    }
    case 7: {
      // Solids store their triangles turned inward (clockwise seen from outside), a mirrored solid's
      // turned outward: the faces that turn away from the viewer are the ones culled.
      auto& t = static_cast<mvkGeomOCTriangleSet&>(p);
      const auto& placed = t.GetPlacedVertices();
      std::vector<std::vector<vector3>>& view = scratch_;
      view.resize(placed.size());
      for (std::size_t f = 0; f < placed.size(); ++f) {
        view[f].resize(placed[f].size());
        for (std::size_t i = 0; i < placed[f].size(); ++i) view[f][i] = Place(placed[f][i]);
      }
      canvas_.DrawTriangleSet(t.GetTriangles(), view, colour, t.IsMirrored());
      break;
    }
    case 8: {
      const auto& s = static_cast<mvkGeomSphere&>(p);
      if (s.radius <= 0.0) break;
      // Small on the screen, fewer facets draw the same picture (in parallel projection, whose scale
      // is one for all depths).
      const double ppu = canvas_.IsPerspective() ? 0.0 : canvas_.GetPixelsPerUnit();
      const int level = SphereLevelForPixels(ClampLevel(s.quality), s.radius * ppu);
      const vector3 centre = Place(s.frame.origin);
      const auto& dome = UnitDome(level);
      std::vector<vector3>& pts = points_;
      pts.resize(dome.size());
      for (std::size_t i = 0; i < dome.size(); ++i) pts[i] = centre + s.radius * dome[i];
      canvas_.DrawSphere(pts, centre, 1.0 / s.radius, 1 << level, colour, true);
      break;
    }
    case 9: {
      const auto& c = static_cast<mvkGeomCylinder&>(p);
      if (c.radius <= 0.0 || c.height == 0.0) break;
      const double ppu = canvas_.IsPerspective() ? 0.0 : canvas_.GetPixelsPerUnit();
      const int n = CirclePointsForPixels(4 << ClampLevel(c.quality), c.radius * ppu);
      const auto& circle = UnitCircle(n);
      std::vector<vector3>& ring = points_;
      ring.resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        ring[static_cast<std::size_t>(i)] = Place(c.frame.origin + c.frame.rotation * (c.radius * circle[static_cast<std::size_t>(i)]));
      const vector3 bottom = Place(c.frame.origin);
      const vector3 axis = Place(c.frame.origin + c.frame.rotation * vector3(0, 0, c.height)) - bottom;
      canvas_.DrawCylinder(ring, bottom, axis, 1.0 / c.radius, std::fabs(c.height), n, colour, true);
      break;
    }
    case 10: {
      // Planes, grid surfaces and roads: the rows as lines in their style (a point style as markers) in
      // a wire frame, filled cells with their border when shaded.
      const auto& mesh = static_cast<const mvkGeomRectMesh&>(p);
      std::vector<std::vector<vector3>> rows(static_cast<std::size_t>(std::max(mesh.GetRows(), 0)));
      for (int r = 0; r < mesh.GetRows(); ++r) {
        rows[static_cast<std::size_t>(r)].resize(static_cast<std::size_t>(std::max(mesh.GetPointsPerRow(), 0)));
        for (int k = 0; k < mesh.GetPointsPerRow(); ++k)
          rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = Place(mesh.GetPoint(r, k));
      }
      canvas_.DrawGrid(rows, mesh.IsFlat(), p.GetStyle(), colour, Display3D::GetMarkerMask(), kSpMaskPlacement);
      break;
    }
    case 11:
      static_cast<FEMeshPrimitive&>(p).Draw(canvas_, placing_);
      break;
    case velto::model::kSymbolKind:
      DrawSymbol(static_cast<mvkBitmap&>(p));
      break;
    default:
      break;  // kinds without a drawing here
  }
}

// Markers at the attachment points and dotted spokes to them from the centre, the kind's icon beside
// the centre (unless the type filter hides it) and a marker at the centre.
void ScenePainter::DrawSymbol(mvkBitmap& b) {
  if (!symbolsDrawn_ || b.GetVariant() == 2) return;
  const short placement = static_cast<short>(b.GetPlacement());
  if (placement == 0) return;
  const COLORREF colour = b.GetColor();
  const unsigned char* mask = Display3D::GetMarkerMask();
  const vector3& centre = b.GetViewCentre();
  for (const vector3& corner : b.GetViewCorners()) {
    canvas_.DrawMarker(mask, corner, 5, colour, kSpMaskPlacement);
    canvas_.DrawStyledSegment(centre, corner, colour, 2, 0.0);
  }
  if (b.GetIcon() && b.ShowsIcon(filter_)) canvas_.AddPixelImageUnlit(b.GetIcon(), centre, placement);
  canvas_.DrawMarker(mask, centre, 2, colour, kSpMaskPlacement);
}

void ScenePainter::Insert(mvkGeomPrimitive* p, mvkGeomPrimitive* owned) {
  Entry e{DepthKey(*p), Easel3D::GetLastTransparency(), Easel3D::GetLastFadePercent(), p,
          std::unique_ptr<mvkGeomPrimitive>(owned)};
  const double tol = GetGeomZERO();
  // Descending keys; an equal key (within the tolerance) goes after the equal ones.
  auto it = std::find_if(sorted_.begin(), sorted_.end(),
                         [&](const Entry& x) { return std::fabs(x.key - e.key) >= tol && e.key > x.key; });
  sorted_.insert(it, std::move(e));
}

bool ScenePainter::HasFacets(const mvkGeomPrimitive& p) const {
  switch (p.GetKind()) {
    case 6: {
      const auto& c = static_cast<const mvkGeomContainer&>(p);
      if (canvas_.IsWireFrame() && c.GetSlotCount() > 1) return false;
      return c.GetSlotCount() > 0 && c.GetSlot(0) && HasFacets(*c.GetSlot(0));
    }
    case 7:
    case 8:
    case 9:
      return true;
    default:
      return false;
  }
}

void ScenePainter::DrawSorted() {
  const bool was = collecting_;
  collecting_ = false;
  // With the depth-sort setting on, the transparent solids hand over their facets, which are drawn after
  // everything else of the level from the farthest to the nearest: so a solid's far side shows through
  // its near side, and two transparent solids that reach into each other blend in the right order.
  const bool facets = canvas_.GetDepthSort() && !canvas_.IsWireFrame() &&
                      std::any_of(sorted_.begin(), sorted_.end(), [](const Entry& e) { return e.transparency > 0; });
  for (auto it = sorted_.rbegin(); it != sorted_.rend(); ++it) {
    if (facets && it->transparency > 0 && HasFacets(*it->primitive)) {
      canvas_.BeginFacetCapture(&facets_, it->transparency, it->fade);
      try {
        DrawPrimitive(*it->primitive);
      } catch (...) {
        canvas_.EndFacetCapture();
        throw;
      }
      canvas_.EndFacetCapture();
      continue;
    }
    canvas_.SetFadePercent(it->fade);
    canvas_.SetTransparency(it->transparency);
    if (it->transparency > 0) glDisable(GL_DEPTH_TEST);
    DrawPrimitive(*it->primitive);
  }
  sorted_.clear();
  if (!facets_.facets.empty()) canvas_.DrawFacets(facets_);
  facets_.Clear();
  collecting_ = was;
  glEnable(GL_DEPTH_TEST);
}

}  // namespace velto::render
