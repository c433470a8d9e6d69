// The arithmetic of moving a 3-D view about, free of windows and OpenGL.
//
// A view is an orientation O (its columns are the view's axes in world coordinates: x to the right, y up,
// z towards the viewer, so O·v takes a view-axes vector into the world), a target point (the world point
// in the middle of the picture) and a scale (the half-size of the visible area in world units). Turning
// the view by a matrix R makes the orientation O·R; shifting it by a view-axes vector v moves the target
// to target − O·v. Rotations travel as rotation vectors (REPdo / REPundo).
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

namespace velto::ui {

// What a view looks at, kept with the view so that it can be stored and brought back.
struct ViewRecord {
  kvstring name;      // a local system the view follows (empty: none)
  vector3 rotation;   // the orientation as a rotation vector
  double scale = 1.0;
  vector3 target;
  bool valid = false;
};

namespace nav {

// The factor of one zoom step.
constexpr double kZoomFactor = 1.5;
// A rubber band is drawn only when it is more than this many pixels wide and high.
constexpr int kRubberBandMinimum = 7;
// Angles within this many radians count as none.
constexpr double kAngleTolerance = 1e-4;

// -1, 0 or +1.
int Sign(double x);

// The scale after one zoom step: multiplied by the factor when zooming out, divided when zooming in. A
// result within the geometric zero or at the largest double keeps the old scale.
double ZoomedScale(double scale, double factor, bool out);

// One trackball step of a drag from `anchor` to `point` (client pixels, z = 0) in a picture of
// width × height: both points are lifted onto the sphere of radius² (w/2)² + (h/2)² about the picture's
// centre and the view turns about the screen axis normal to the drag by twice the angle between the
// lifted points. False (no turn) when the drag has no length or the middle of its chord lies at the
// centre.
bool TrackballTurn(const vector3& anchor, const vector3& point, int width, int height, matrix& turn);

// The largest 1-2-5 × 10ⁿ value at or below u (u > 0); u itself for u ≤ 0.
double NiceStepBelow(double u);

// The length of one pixel, rounded, in the current length unit: `world` units of length over `pixels`
// pixels, `unit` the size of one length unit. Below the unit it is the power of ten (×0.1 steps) just
// above the pixel, above the unit the 1-2-5 value below it.
double PixelStep(double world, double pixels, double unit);

// The view-axes shift that carries the picture point `from` onto `to` (client pixels, y down) for a
// view of `pixelsPerUnit`: the drag's direction and its length in world units. Zero for no drag.
vector3 DragShift(const vector3& from, const vector3& to, double pixelsPerUnit);

// The turn (to be applied as O·R) that makes the view look exactly along the world axis nearest to its
// viewing direction. False when it already does (within the angle tolerance).
bool AlignViewDirectionTurn(const matrix& orientation, matrix& turn);
// AlignViewDirectionTurn followed by the turn about the viewing direction that lays the world axis
// nearest to the screen's x axis exactly horizontal; the product of both. False when nothing turns.
bool AlignToNearestAxisTurn(const matrix& orientation, matrix& turn);
// The turn (O·R) that levels a view for a grid of cylindrical or spherical coordinates about world z: a
// view looking nearly along world z is turned onto it exactly; any other view is first turned to look
// horizontally (unless it does within the angle tolerance), then about world z until its azimuth is the
// multiple of angleStep nearest to it (the lower one on a tie) unless the azimuth lies on a quarter
// turn or a multiple already. False when nothing turns.
bool AlignToRoundGridTurn(const matrix& orientation, double angleStep, matrix& turn);
// The shift along the viewing direction (a view-axes z component for BenchWindow::Shift) that puts the
// view's target on a grid plane: with exact on the plane through the origin, otherwise on the plane of
// the multiple of lengthStep nearest to the target's depth (the lower one on a tie).
double TargetDepthShift(const matrix& orientation, const vector3& target, double lengthStep, bool exact);
// The angle between the world axis nearest to a view-axes direction and that direction (radians), and
// that axis in view axes.
double NearestAxisAngle(const matrix& orientation, const vector3& direction, vector3* axis);

// The view record of a view: its orientation as a rotation vector, its scale and target (the name kept).
void SetRecord(ViewRecord& record, const matrix& orientation, double scale, const vector3& target);

}  // namespace nav
}  // namespace velto::ui
