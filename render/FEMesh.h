// The faces of a finite-element mesh as the 3-D canvas draws them, and the mesh data handed to
// Easel3D::DrawFEMesh.
//
// A face is a cycle of node numbers (indexes into the mesh's node positions) shared by the elements that
// own it; a line face is an open strip (a line element), never filled. A face with a colour-index list
// takes its node colours through that list instead of its node numbers. Interior faces (shared by two
// elements) are outlined only when the view asks for interior edges.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velto::flex {
class FlexBodyData;
}

namespace velto::render {

struct FlexDrawFace {
  std::vector<std::int32_t> nodes;
  std::vector<std::int32_t> elements;
  bool line = false;
  bool interior = false;
  bool colourIndexed = false;
  std::vector<std::int32_t> colourIndices;

  int GetNode(int i) const { return nodes[static_cast<std::size_t>(i)]; }
  int GetNodeCount() const { return static_cast<int>(nodes.size()); }
  // Entry i of the colour-index list when asked for and present, else node i.
  int GetNodeOf(int i, bool useColourIndices) const {
    return useColourIndices && colourIndexed && static_cast<std::size_t>(i) < colourIndices.size()
               ? colourIndices[static_cast<std::size_t>(i)]
               : nodes[static_cast<std::size_t>(i)];
  }
  // False when the element owns the face already; otherwise appends it (a set flag marks the face as
  // having a colour-index list) and answers true.
  bool AddElement(std::int32_t element, bool flag);
  // Whether the other face runs through the same nodes in the same cycle, forward or backward, starting
  // anywhere (the node counts are not compared).
  bool IsSameCycle(const FlexDrawFace& other) const;
};

// What DrawFEMesh draws: faces over node positions (scene coordinates), curved edges as two control
// points per edge of a face, colours per face or per node (either may be empty), a subset of faces
// (empty: all), the mesh's own colour and the colour-scale mode.
struct FEMeshData {
  const std::vector<FlexDrawFace>* faces = nullptr;
  const std::vector<vector3>* nodes = nullptr;
  const std::vector<std::vector<vector3>>* curves = nullptr;
  const std::vector<std::int32_t>* curveFaces = nullptr;
  const std::vector<COLORREF>* faceColours = nullptr;
  const std::vector<COLORREF>* nodeColours = nullptr;
  const std::vector<std::int32_t>* subset = nullptr;
  COLORREF colour = 0;
  bool fullPalette = true;
  bool interiorEdges = true;
};

// The drawing faces of a flexible body's finite-element data: every face of every element's type (an
// open face is a line face), a face met again from another element marked interior; node positions are
// the grid points' positions.
void MakeFlexDrawFaces(const velto::flex::FlexBodyData& data, std::vector<FlexDrawFace>& faces,
                       std::vector<vector3>& nodes);

// The direction vectors of the line faces of a small model (at most 20 elements; a larger model gets
// none): lineFaces lists the line faces by their place in faces; per line face, two vectors per edge in
// edge order, half the edge's rest chord at its first node and minus that half at its second, so that at
// rest both control points of a curved edge lie at the chord's middle.
void MakeEdgeVectors(const std::vector<FlexDrawFace>& faces, const std::vector<vector3>& rest, std::size_t elementCount,
                     std::vector<std::int32_t>& lineFaces, std::vector<std::vector<vector3>>& edgeVectors);
// The edge points of the line faces (the control points of their curved edges, two per edge): each
// direction vector turned by the rotation of its node (turns: a rotation vector per node, in the body
// frame) and by the body frame's rotation, from the node's drawn place.
void PlaceEdgePoints(const std::vector<FlexDrawFace>& faces, const std::vector<std::int32_t>& lineFaces,
                     const std::vector<std::vector<vector3>>& edgeVectors, const std::vector<vector3>& drawn,
                     const std::vector<vector3>& turns, const matrix& frameRotation,
                     std::vector<std::vector<vector3>>& out);

// The colour of a face's mean value on the full palette, or the mean of its node colours' bytes on the
// two-colour palette.
COLORREF AverageFaceColor(const FlexDrawFace& face, const std::vector<COLORREF>& colours, bool fullPalette,
                          bool useColourIndices);
// The scale colour a fraction t of the way between the values of two scale colours.
COLORREF InterpolateScaleValue(COLORREF c0, COLORREF c1, double t, bool fullPalette);

// The legend's place in pixels about the view's centre (right and up positive) on a viewport of w × h
// pixels, with extra pixels kept free above it: the band's left and right edges, its bottom and top.
struct LegendBox {
  double left = 0, right = 0, bottom = 0, top = 0;
};
LegendBox LegendLayout(int w, int h, int reserved);
// The text of a legend label: the value with 4 significant digits ("%.4g").
std::string LegendLabel(double value);

}  // namespace velto::render
