#include "render/FEMesh.h"

#include "elements/flex/FlexBodyData.h"
#include "kvcore/kvmath.h"
#include "render/CanvasMath.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace velto::render {

bool FlexDrawFace::AddElement(std::int32_t element, bool flag) {
  if (std::find(elements.begin(), elements.end(), element) != elements.end()) return false;
  elements.push_back(element);
  if (flag) colourIndexed = true;
  return true;
}

bool FlexDrawFace::IsSameCycle(const FlexDrawFace& other) const {
  const int n = GetNodeCount(), m = other.GetNodeCount();
  if (n == 0 || m == 0) return false;
  const auto at = std::find(nodes.begin(), nodes.end(), other.nodes[0]);
  if (at == nodes.end()) return false;
  const int start = static_cast<int>(at - nodes.begin());
  if (m == 1) return true;
  int step = 0;
  if (nodes[static_cast<std::size_t>((start + 1) % n)] == other.nodes[1]) step = 1;
  else if (nodes[static_cast<std::size_t>((start + n - 1) % n)] == other.nodes[1]) step = -1;
  else return false;
  int k = start;
  for (int i = 1; i < m; ++i) {
    k = (k + step + n) % n;
    if (nodes[static_cast<std::size_t>(k)] != other.nodes[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

void MakeFlexDrawFaces(const velto::flex::FlexBodyData& data, std::vector<FlexDrawFace>& faces,
                       std::vector<vector3>& nodes) {
  faces.clear();
  nodes.clear();
  const int count = data.nodes.Count();
  nodes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) nodes.push_back(data.nodes.NodeAt(i).position);
  // Faces found so far by their sorted node lists.
  std::map<std::vector<std::int32_t>, std::size_t> known;
  for (std::size_t e = 0; e < data.elements.size(); ++e) {
    const velto::flex::FlexElement& element = data.elements[e];
    if (!element.type) continue;
    auto add = [&](FlexDrawFace face) {
      if (face.nodes.size() < 2) return;
      std::vector<std::int32_t> key = face.nodes;
      std::sort(key.begin(), key.end());
      auto it = known.find(key);
      if (it != known.end() && !face.line && faces[it->second].IsSameCycle(face)) {
        FlexDrawFace& shared = faces[it->second];
        if (shared.AddElement(static_cast<std::int32_t>(e), false)) shared.interior = true;
        return;
      }
      face.AddElement(static_cast<std::int32_t>(e), false);
      known.emplace(std::move(key), faces.size());
      faces.push_back(std::move(face));
    };
    if (element.type->facesFromElement) {
      FlexDrawFace face;
      for (int index : element.nodeIndices)
        if (index >= 0) face.nodes.push_back(index);
      face.line = face.nodes.size() < 3;
      add(std::move(face));
      continue;
    }
    for (const velto::flex::ElementFace& f : element.type->faces) {
      FlexDrawFace face;
      face.line = f.closed != 1;
      for (const velto::flex::FaceCorner& c : f.corners) {
        if (c.absent || c.node <= 0 || static_cast<std::size_t>(c.node) > element.nodeIndices.size()) continue;
        const int index = element.nodeIndices[static_cast<std::size_t>(c.node - 1)];
        if (index >= 0) face.nodes.push_back(index);
      }
      add(std::move(face));
    }
  }
}

void MakeEdgeVectors(const std::vector<FlexDrawFace>& faces, const std::vector<vector3>& rest, std::size_t elementCount,
                     std::vector<std::int32_t>& lineFaces, std::vector<std::vector<vector3>>& edgeVectors) {
  lineFaces.clear();
  edgeVectors.clear();
  if (elementCount > 20) return;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const FlexDrawFace& face = faces[f];
    if (!face.line || face.GetNodeCount() < 2) continue;
    std::vector<vector3> vectors;
    vectors.reserve(static_cast<std::size_t>(2 * (face.GetNodeCount() - 1)));
    for (int i = 1; i < face.GetNodeCount(); ++i) {
      const vector3 half = 0.5 * (rest[static_cast<std::size_t>(face.GetNode(i))] - rest[static_cast<std::size_t>(face.GetNode(i - 1))]);
      vectors.push_back(half);
      vectors.push_back(-1.0 * half);
    }
    lineFaces.push_back(static_cast<std::int32_t>(f));
    edgeVectors.push_back(std::move(vectors));
  }
}

void PlaceEdgePoints(const std::vector<FlexDrawFace>& faces, const std::vector<std::int32_t>& lineFaces,
                     const std::vector<std::vector<vector3>>& edgeVectors, const std::vector<vector3>& drawn,
                     const std::vector<vector3>& turns, const matrix& frameRotation,
                     std::vector<std::vector<vector3>>& out) {
  out.assign(edgeVectors.size(), {});
  for (std::size_t e = 0; e < edgeVectors.size() && e < lineFaces.size(); ++e) {
    const FlexDrawFace& face = faces[static_cast<std::size_t>(lineFaces[e])];
    const std::vector<vector3>& vectors = edgeVectors[e];
    std::vector<vector3>& points = out[e];
    points.resize(vectors.size());
    // Point o belongs to node (o + 1) / 2: one for the first node, two for each inner node, one for the last.
    for (std::size_t o = 0; o < vectors.size(); ++o) {
      const int t = static_cast<int>((o + 1) / 2);
      if (t >= face.GetNodeCount()) break;
      const std::size_t k = static_cast<std::size_t>(face.GetNode(t));
      const vector3 turned = k < turns.size() ? REPundo(turns[k]) * vectors[o] : vectors[o];
      points[o] = drawn[k] + frameRotation * turned;
    }
  }
}

namespace {
double MeshColourValue(COLORREF c, bool full) { return ColorToValue(c, full); }
}  // namespace

COLORREF AverageFaceColor(const FlexDrawFace& face, const std::vector<COLORREF>& colours, bool fullPalette,
                          bool useColourIndices) {
  const int n = face.GetNodeCount();
  if (n == 0) return ScaleBoundaryColor(0);
  if (fullPalette) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += MeshColourValue(colours[static_cast<std::size_t>(face.GetNodeOf(i, useColourIndices))], true);
    COLORREF out;
    ValueToColor(sum / n, 1.0, &out, true);
    return out;
  }
  int r = 0, g = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    const COLORREF c = colours[static_cast<std::size_t>(face.GetNodeOf(i, useColourIndices))];
    r += GetRValue(c);
    g += GetGValue(c);
    b += GetBValue(c);
  }
  return RGB(r / n, g / n, b / n);
}

COLORREF InterpolateScaleValue(COLORREF c0, COLORREF c1, double t, bool fullPalette) {
  const double a = ColorToValue(c0, fullPalette), b = ColorToValue(c1, fullPalette);
  COLORREF out;
  ValueToColor(a + (b - a) * t, 1.0, &out, fullPalette);
  return out;
}

LegendBox LegendLayout(int w, int h, int reserved) {
  const double halfW = 0.5 * w, halfH = 0.5 * h;
  LegendBox box;
  const double bottom0 = 15.0 - halfH;
  box.right = std::max(125.0, halfW - 15.0 - 50.0);
  box.left = box.right - 25.0;
  box.top = halfH - 15.0 - reserved;
  box.bottom = box.top - 250.0 > bottom0 ? bottom0 : box.top - 250.0;
  return box;
}

std::string LegendLabel(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace velto::render
