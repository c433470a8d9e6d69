#include "elements/bodies/SolidPrimitives.h"

#include "kvcore/kvtolerance.h"
#include "model/GeometryBridge.h"
#include "elements/bodies/Solids.h"

#include <cmath>

namespace {

BaseGeometry::Shape* ShapeOf(mvkSolid* solid) {
  auto* g = solid->GetGeometry();
  return (g && g->GetType() == BaseGeometry::kShape) ? static_cast<BaseGeometry::Shape*>(g) : nullptr;
}

bool NeedsTriangulation(BaseGeometry::Shape* shape, double deflection) {
  return !shape->IsTriangulated() || std::fabs(shape->GetDeflection() - deflection) > GetGeomZERO();
}

// The triangles of the shape's triangulation, placed by the frame (mm → m).
void FillTriangles(mvkGeomOCTriangleSet* set, BaseGeometry::Shape* shape, const trans& frame) {
  std::vector<vector3>& out = set->GetVertices();
  out.clear();
  const auto& nodes = shape->GetFaceNodes();
  const auto& faces = shape->GetFaceTriangles();
  for (std::size_t f = 0; f < faces.size() && f < nodes.size(); ++f)
    for (const std::vector<int>& t : faces[f]) {
      if (t.size() < 3) continue;
      const int order[3] = {0, set->IsMirrored() ? 2 : 1, set->IsMirrored() ? 1 : 2};
      for (int k : order) out.push_back(TransPoint(frame, XYZToVector3Scaled(nodes[f][static_cast<std::size_t>(t[k])])));
    }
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

void mvkGeomContainer::SetColor(std::uint32_t c) {
  mvkGeomPrimitive::SetColor(c);
  for (auto& p : slots)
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
  auto triangles = std::make_unique<mvkGeomOCTriangleSet>(colour, solid->IsMirrored());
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
