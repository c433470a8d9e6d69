#include "elements/bodies/SolidPrimitives.h"

#include "kvcore/kvtolerance.h"
#include "model/GeometryBridge.h"
#include "elements/bodies/Solids.h"
#include "model/geometry/PickMath.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

BaseGeometry::Shape* ShapeOf(mvkSolid* solid) {
  auto* g = solid->GetGeometry();
  return (g && g->GetType() == BaseGeometry::kShape) ? static_cast<BaseGeometry::Shape*>(g) : nullptr;
}

bool NeedsTriangulation(BaseGeometry::Shape* shape, double deflection) {
  return !shape->IsTriangulated() || std::fabs(shape->GetDeflection() - deflection) > GetGeomZERO();
}

// The triangles of the shape's triangulation, placed by the frame (mm → m); a mirrored solid's turn the
// other way.
void FillTriangles(mvkGeomOCTriangleSet* set, BaseGeometry::Shape* shape, const trans& frame) {
  const auto& nodes = shape->GetFaceNodes();
  const auto& faces = shape->GetFaceTriangles();
  const std::size_t count = std::min(faces.size(), nodes.size());
  if (count == nodes.size()) set->SetVertices(nodes, frame);
  else set->SetVertices(FaceNodes(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(count)), frame);
  FaceTriangles triangles(count);
  for (std::size_t f = 0; f < count; ++f)
    for (const std::vector<int>& t : faces[f]) {
      if (t.size() < 3) continue;
      if (set->IsMirrored()) triangles[f].push_back({t[0], t[2], t[1]});
      else triangles[f].push_back({t[0], t[1], t[2]});
    }
  set->SetTriangles(triangles);
}

mvkGeomText* Label(mvkSolid* solid) {
  PrimitiveList& list = solid->GetPrimitives();
  return list.GetCount() > 0 ? dynamic_cast<mvkGeomText*>(list.At(0)) : nullptr;
}

mvkGeomContainer* Container(mvkSolid* solid) {
  PrimitiveList& list = solid->GetPrimitives();
  return list.GetCount() > 1 ? dynamic_cast<mvkGeomContainer*>(list.At(1)) : nullptr;
}

// The edge lines: every edge curve of the shape tessellated with segments + 1 points, carried into world
// axes by the frame.
void UpdateEdges(mvkSolid* solid, mvkGeomContainer* container, const trans& frame, int segments) {
  BaseGeometry::Shape* shape = ShapeOf(solid);
  if (!shape || !container || container->GetSlotCount() < 2) return;
  auto* set = dynamic_cast<mvkGeomPolyLineSet*>(container->GetSlot(1));
  if (!set) return;
  const std::uint32_t colour = solid->GetColor();
  set->SetColor(colour);
  std::vector<mvkGeomEdgeLine>& lines = set->GetLines();
  lines.resize(static_cast<std::size_t>(shape->GetCurveCount()));
  for (int i = 0; i < shape->GetCurveCount(); ++i) {
    auto* curve = dynamic_cast<BaseGeometry::Curve*>(shape->GetCurve(i));
    mvkGeomEdgeLine& line = lines[static_cast<std::size_t>(i)];
    line.points.clear();
    line.colour = colour;
    if (!curve) continue;
    std::vector<int> counts{segments + 1};
    std::vector<BaseGeometry::XYZ> points;
    curve->Tesselate(counts, points, true);
    for (const BaseGeometry::XYZ& p : points) line.points.push_back(TransPoint(frame, XYZToVector3Scaled(p)));
  }
}

}  // namespace

bool mvkGeomOCTriangleSet::SetVertices(const FaceNodes& nodes, const trans& world) {
  const bool sameCount = nodes.size() == placedVertices.size();
  placedVertices.resize(nodes.size());
  viewVertices.resize(nodes.size());
  for (std::size_t f = 0; f < nodes.size(); ++f) {
    std::vector<vector3>& placed = placedVertices[f];
    placed.resize(nodes[f].size());
    viewVertices[f].resize(nodes[f].size());
    for (std::size_t i = 0; i < nodes[f].size(); ++i) {
      const BaseDraw3D::XYZ& p = nodes[f][i];
      placed[i] = world.rotation * (vector3(p.X(), p.Y(), p.Z()) * 0.001) + world.origin;
    }
  }
  return sameCount;
}

void mvkGeomOCTriangleSet::Transform(const matrix& view) {
  bool first = true;
  depth = std::numeric_limits<double>::max();
  for (std::size_t f = 0; f < placedVertices.size(); ++f)
    for (std::size_t i = 0; i < placedVertices[f].size(); ++i) {
      const vector3 v = view * placedVertices[f][i];
      viewVertices[f][i] = v;
      if (first) {
        boxMin = boxMax = v;
        first = false;
      }
      Enclose(v);
      depth = std::min(depth, v.z);
    }
}

double mvkGeomOCTriangleSet::PickDistance(double x, double y, vector3& out) const {
  double best = std::numeric_limits<double>::max();
  for (std::size_t f = 0; f < viewVertices.size() && f < triangles.size(); ++f) {
    if (viewVertices[f].empty()) continue;
    if (velto::pick::PickTriangleEdges(x, y, triangles[f], viewVertices[f], out, best)) break;
  }
  return best;
}

void mvkGeomPolyLineSet::Transform(const matrix& view) {
  viewLines.resize(lines.size());
  ClearBox();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    viewLines[l].resize(lines[l].points.size());
    for (std::size_t i = 0; i < lines[l].points.size(); ++i) {
      viewLines[l][i] = view * lines[l].points[i];
      Enclose(viewLines[l][i]);
    }
  }
}

double mvkGeomPolyLineSet::PickDistance(double x, double y, vector3& out) const {
  double best = DBL_MAX;
  out = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  for (const auto& line : viewLines) {
    vector3 q;
    const double d = velto::pick::PickPolyline(x, y, line.data(), static_cast<int>(line.size()), q);
    if (d < best) {
      best = d;
      out = q;
    }
  }
  return best;
}

double mvkGeomSphere::PickDistance(double x, double y, vector3& out) const {
  return velto::pick::PickCircle(x, y, viewCentre, radius, radius * radius, out);
}

double mvkGeomCylinder::PickDistance(double x, double y, vector3& out) const {
  return velto::pick::PickCylinder(x, y, viewBottom, viewAxis, radius, height, out);
}

void mvkGeomContainer::SetSimplified(bool on) {
  mvkGeomPrimitive::SetSimplified(on);
  for (auto& p : slots_)
    if (p) p->SetSimplified(on);
}

void mvkGeomContainer::Transform(const matrix& view) {
  boxMax = vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  boxMin = vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  const int use = LevelInUse();
  if (use < 0 || use >= GetSlotCount() || !slots_[static_cast<std::size_t>(use)]) return;
  mvkGeomPrimitive& p = *slots_[static_cast<std::size_t>(use)];
  p.Transform(view);
  boxMax = p.GetBoxMax();
  boxMin = p.GetBoxMin();
  depth = boxMin.z;
}

double mvkGeomContainer::PickDistance(double x, double y, vector3& out) const {
  const int stored = level;
  if (stored < 0 || stored >= GetSlotCount() || !slots_[static_cast<std::size_t>(stored)]) {
    out = vector3(x, y, 0);
    return DBL_MAX;
  }
  return slots_[static_cast<std::size_t>(stored)]->PickDistance(x, y, out);
}

int mvkGeomOCTriangleSet::GetTriangleCount() const {
  std::size_t n = 0;
  for (const auto& face : triangles) n += face.size();
  return static_cast<int>(n);
}

void mvkGeomContainer::SetColor(std::uint32_t c) {
  mvkGeomPrimitive::SetColor(c);
  for (auto& p : slots_)
    if (p) p->SetColor(c);
}

bool BuildSolidPrimitives(mvkSolid* solid, mvkSolid* source, bool direct) {
  PrimitiveList& list = solid->GetPrimitives();
  list.Clear();
  if (!solid->GetGeometry() && !solid->MakeGeometry()) return false;
  BaseGeometry::Shape* shape = ShapeOf(solid);
  if (!shape) return true;
  const std::uint32_t colour = solid->GetColor();
  list.Add(std::make_unique<mvkGeomText>(0, 0, 0, 0));
  mvkGeomContainer* container = nullptr;
  if (!direct) {
    auto c = std::make_unique<mvkGeomContainer>(colour);
    c->AddSlot();
    container = c.get();
    list.Add(std::move(c));
  }
  const double deflection = source->GetDeflection();
  if (NeedsTriangulation(shape, deflection) && !shape->Triangulate(deflection)) return false;
  auto triangles = std::make_unique<mvkGeomOCTriangleSet>(colour, 0, solid->IsMirrored() ? 1 : 0);
  FillTriangles(triangles.get(), shape, solid->GetWorldFrame());
  if (direct) {
    list.Add(std::move(triangles));
    solid->primitivesBuilt = 0;
    return true;
  }
  container->SetSlot(0, std::move(triangles));
  container->AddSlot();
  solid->PrepareEdges();
  if (shape->GetCurveCount() == 0) shape->MakeEdgeCurves();
  container->SetSlot(1, std::make_unique<mvkGeomPolyLineSet>(colour, shape->GetCurveCount()));
  solid->primitivesBuilt = 0;
  return true;
}

bool UpdateSolidPrimitives(mvkSolid* solid, mvkSolid* source, bool direct) {
  BaseGeometry::Shape* shape = ShapeOf(solid);
  if (!shape) return false;
  if (NeedsTriangulation(shape, source->GetDeflection()) || solid->GetPrimitives().GetCount() == 0)
    if (!BuildSolidPrimitives(solid, source, direct)) return false;
  const std::uint32_t colour = solid->GetColor();
  if (mvkGeomText* label = Label(solid)) {
    label->SetPosition(solid->GetPosition());
    label->SetText(solid->GetName());
    label->SetColor(colour);
  }
  PrimitiveList& list = solid->GetPrimitives();
  mvkGeomContainer* container = direct ? nullptr : Container(solid);
  mvkGeomPrimitive* surface = direct ? (list.GetCount() > 1 ? list.At(1) : nullptr)
                                     : (container ? container->GetSlot(0) : nullptr);
  if (auto* set = dynamic_cast<mvkGeomOCTriangleSet*>(surface)) {
    FillTriangles(set, shape, solid->GetWorldFrame());
    set->SetColor(colour);
  }
  if (!direct) UpdateEdges(solid, container, solid->GetWorldFrame(), source->GetSegmentCount());
  return true;
}
