// The part of a contact circle that lies inside an axis-parallel rectangle: its area and centroid in
// closed form, and the split of a contact patch into facets.
//
// The rectangle is [−hx, hx] × [−hy, hy] in its own frame (z along the plane's normal); a sphere of radius
// R whose centre is at (cx, cy, cz) in that frame cuts the plane z = 0 in the circle of radius
// r = √(R² − cz²) about (cx, cy). The area is found by a sweep along x: the abscissas where the boundary
// of the region changes its shape (the rectangle's vertical edges, the circle's extreme points, the
// crossings of the circle with the horizontal edges) are breakpoints, and between two neighbours the
// region is bounded below by the bottom edge or the lower arc and above by the top edge or the upper arc,
// as one vertical chord between them shows; each piece is integrated exactly. (The kind of a piece does
// not follow from what bounds its two ends alone: a top-edge crossing followed by a bottom-edge crossing
// opens a piece under the top edge on the circle's left side and under the upper arc on its right.) Areas
// of at most 1e-7 m² count as 0.
#pragma once

namespace velto::special {

struct AreaCentroid {
  double area = 0.0;     // m²
  double gx = 0.0;       // centroid, rectangle frame (the circle's centre when the area is 0)
  double gy = 0.0;
  double radius = 0.0;   // r of the contact circle
};

// |cz| > R is a program error.
AreaCentroid ContactSquare(double cx, double cy, double cz, double R, double hx, double hy);

// The area ≤ 1e-7 m² that counts as none.
inline bool IsTinyArea(double a) { return a <= 1e-7 && a >= -1e-7; }

// Splits the rectangle at the centroid of the circle's part inside it into four, and each of those again,
// level times: 4^level areas and centroids (rectangle frame), whose areas add up to the whole. An empty
// rectangle gives areas of 0 with the centroids at the circle's centre. hx ≤ 0 or hy ≤ 0 is a program
// error. areas and centroids hold 4^level entries each (centroids as x, y pairs).
void GetElementarySquare(double cx, double cy, double cz, double R, double hx, double hy, double* areas,
                         double* centroids, int level);

// 4^level.
inline int FacetCount(int level) { return level <= 0 ? 1 : 4 * FacetCount(level - 1); }

}  // namespace velto::special
