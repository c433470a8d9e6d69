// The screen distances with which a 3-D view finds the primitive under the cursor. Everything is in the
// view's screen plane: x and y of view points as the canvas maps them to the window, z only carried
// along into the nearest points. Distances between points are the larger of the two coordinate
// differences (max norm), except for circles and cylinders, whose distances are Euclidean.
#pragma once

#include "kvcore/vector3.h"

#include <array>
#include <vector>

namespace velto::pick {

// The max-norm distance of (x, y) from the segment p0–p1; nearest = the segment's nearest point (an end
// point when the foot lies beyond it, which sets outside). 0 when the cursor is on an end point.
double SegmentScreenDistance(double x, double y, const vector3& p0, const vector3& p1, vector3& nearest,
                             bool& outside);
// When the segment is nearer than best, best and nearest take its distance and nearest point; true when
// best is 0 (an exact hit).
bool PickSegment(double x, double y, const vector3& p0, const vector3& p1, vector3& nearest, double& best);
// The smallest distance over the segments of a polyline (stopping at an exact hit); nearest its point.
// A polyline of fewer than two points is at the largest double.
double PickPolyline(double x, double y, const vector3* points, int count, vector3& nearest);
// The edges of every triangle (its corners in order and the closing edge) through PickSegment; true at
// the first exact hit.
bool PickTriangleEdges(double x, double y, const std::vector<std::array<int, 3>>& triangles,
                       const std::vector<vector3>& points, vector3& nearest, double& best);
// A disc of the radius about the centre: 0 inside (nearest = the cursor), else the Euclidean distance
// from the outline (nearest on it); nearest.z = the centre's z.
double PickCircle(double x, double y, const vector3& centre, double radius, double radius2, vector3& nearest);
// A cylinder seen from the view: its bottom centre c and axis v in view coordinates, its radius and
// height. End-on it is a circle; otherwise the side is a band of its width along the axis and the ends
// are segments (axis in the screen plane) or half-ellipses.
double PickCylinder(double x, double y, const vector3& c, const vector3& v, double radius, double height,
                    vector3& nearest);

}  // namespace velto::pick
