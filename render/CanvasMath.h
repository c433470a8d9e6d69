// The arithmetic of the 3-D canvas without OpenGL: view fitting, projection distances, matrices of the
// look-at, perspective and reflection, the octagon of circle markers, palette components, and the
// colour scale of finite-element results. Everything here is a pure function of its arguments.
//
// Conventions: matrices are 4×4 column-major doubles (OpenGL's order); colours are bytes 0..255.
#pragma once

#include "kvcore/vector3.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velto::render {

using Matrix4 = std::array<double, 16>;

// The result of fitting a view into a client area of w × h pixels.
struct ViewFit {
  double viewWidth = 0.0;   // scene units
  double viewHeight = 0.0;  // scene units
  double scale = 0.0;       // pixels per unit (the same both ways)
};

// A circle of the radius fits the smaller dimension of the client area; a client area without width or
// height gives zero sizes.
ViewFit FitRadiusSizes(int w, int h, double radius);
// The width (FitWidthSizes) or the height (FitHeightSizes) is given and the other follows the client
// area's aspect; zero sizes when the client area has no width (height).
ViewFit FitWidthSizes(int w, int h, double width);
ViewFit FitHeightSizes(int w, int h, double height);

// Near distance of a perspective projection from the eye's distance to the nearest depth: 0.01 when
// the distance is below 1, else one hundredth of it.
double PerspectiveNear(double eyeToNearest);
// Eye distance of a perspective view of height h with the display's perspective factor p (0.1..1):
// the half angle a = (p − 0.1)·45 + 15 degrees and d = h/2 / tan(a) (the tangent of the angle in
// radians).
double PerspectiveHalfAngle(double factor);
double PerspectiveEyeDistance(double viewHeight, double factor);

// The identity; the product a·b; b applied to a point (w = 1).
Matrix4 Identity4();
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
vector3 TransformPoint(const Matrix4& m, const vector3& p);
// The view matrix of an eye at `eye` looking at `centre` with the up direction `up`.
Matrix4 LookAtMatrix(const vector3& eye, const vector3& centre, const vector3& up);
// The perspective matrix of a full vertical angle in degrees, an aspect (width/height) and the clip
// distances.
Matrix4 PerspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar);
// The reflection in the plane through p with unit normal n: I − 2nnᵀ with translation 2(p·n)n.
Matrix4 ReflectionMatrix(const vector3& p, const vector3& n);

// The eight corners of an octagon of radius r about (h, v), counter-clockwise from (h + r, v), in the
// screen plane (returned as (horizontal, vertical) pairs).
std::array<vector2, 8> OctagonCorners(double h, double v, double r);

// One channel of a palette entry: the index shifted right by `shift`, then masked to `bits` bits and
// spread over 0..255 (1 bit: 0, 255; 2 bits: 0, 85, 170, 255; 3 bits: 0, 36, ..., 255); other bit
// counts give 0.
int PaletteComponent(int index, int bits, int shift);

// ---- the colour scale of finite-element results ----
// Band boundary k = 0..5 lies at scale value k/5: yellow, green, cyan, blue, magenta, red.
COLORREF ScaleBoundaryColor(int k);

// The colour of value/maximum on the scale (the value itself when maximum is exactly 1). Values below
// 1e-8 give yellow, relative values above 1 − 1e-8 red, both with the answer false; otherwise the full
// palette runs yellow → green → cyan → blue → magenta → red through its five bands and the two-colour
// palette yellow → red, and the answer is true.
bool ValueToColor(double value, double maximum, COLORREF* out, bool fullPalette);
// The relative value of a scale colour; colours off the full palette's path give 0.
double ColorToValue(COLORREF c, bool fullPalette);
// The colour a fraction t of the way from c0 to c1, channel by channel.
COLORREF InterpolateScaleColor(COLORREF c0, COLORREF c1, double t);

// The band boundaries that the straight scale path from c0 to c1 crosses. True when none is crossed
// (boundaries empty, tFirst = tLast = 0, step = 1). Otherwise the k-th crossing lies at the fraction
// tFirst + k·step of the way from c0 to c1 (tLast is the fraction left after the last one) and
// `boundaries` lists the boundary colours in the order met from c0 to c1.
bool EdgeBandCrossings(COLORREF c0, COLORREF c1, double* tFirst, double* tLast, double* step,
                       std::vector<COLORREF>& boundaries, bool fullPalette);

}  // namespace velto::render

namespace velto::render {

// ---- points of spheres and cylinders
// Points of the upper half of an icosahedral sphere of level l (n = 2^l subdivisions per edge): 6 for
// level 0, otherwise 5·4^l + 5·2^(l−1) + 1.
int SphereDomePointCount(int level);
// The dome of radius r about the origin: the pole (0, r, 0), rings 1..n of 5k points (ring n is the
// icosahedron's upper pentagon at height r/√5, ring radius 2r/√5), then n/2 rings of 5n points down
// to the middle of the band; every point at distance r from the origin.
std::vector<vector3> MakeSphereDome(double r, int level);
// The 14 points of a moment arc relative to its centre: radius 2|A| in the plane of A (0°) and B (90°),
// from −45° (point 0) to 225° (point 12) in steps of 22.5°, then point 12 + 2B (the first barb).
std::array<vector3, 14> MomentArcPoints(const vector3& A, const vector3& B);
// n points of a circle of radius r in the x-y plane, point i at the angle 2πi/n.
std::vector<vector3> MakeCirclePoints(double r, int n);
// The coarsest level up to `level` whose sphere of `pixels` radius on the screen strays less than a pixel
// from the true sphere: the icosahedron (level 0) lies within 1 − 0.7947 of its radius, and each level
// quarters that (taken half as large again, for the uneven facets of the subdivision). Negative or zero
// pixels (unknown scale) keep the level.
int SphereLevelForPixels(int level, double pixels);
// The fewest ring points, 4·2^k up to `count`, whose polygon about a circle of `pixels` radius on the
// screen strays less than a pixel from it (by r·(1 − cos(π/n))); unknown scale keeps the count.
int CirclePointsForPixels(int count, double pixels);

// The bit mask of the marker bank, made from a strip of square cells of 15 × 15 pixels side by side
// (32 bits a pixel, rows from the top, `width` pixels a row, `height` rows): the cells in strip order,
// each as its rows from the bottom up, two bytes a row; the first byte holds the cell's first 8 pixels
// (the leftmost in the highest bit), the second the next 7 in bits 7 to 1 (bit 0 clear). A bit is set
// where the pixel is not black (the strip's key colour). 2 × width bytes for a strip 15 pixels high;
// empty for a strip whose width is not a whole number of cells.
std::vector<unsigned char> CreateMarkerMask(const std::uint32_t* pixels, int width, int height);

}  // namespace velto::render

namespace velto::render {

// ---- band contours
struct BandVertex {
  vector3 point;
  double value = 0.0;  // relative value 0..1 on the scale
  COLORREF colour = 0;
};
// Cuts a triangle whose corners carry scale colours along the boundaries of the full palette's five
// bands: every piece lies within one band, its corners carry their own colours (the triangle's corners
// keep theirs, cut points get the colour of their value, boundary points the boundary colour), so that
// colours vary linearly only inside a band. The pieces are triangles, three vertices each.
std::vector<BandVertex> CutBandTriangle(const vector3& p0, const vector3& p1, const vector3& p2, COLORREF c0,
                                        COLORREF c1, COLORREF c2);

}  // namespace velto::render
