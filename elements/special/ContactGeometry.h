// Contact geometry of a point against a surface, and the friction ramp the contact forces share.
//
// Everything is in world coordinates, metres. The signed distance is negative while the point lies
// inside the surface (below a plane, inside a sphere); the normal is the unit outward normal of the surface
// at the foot point, pointing towards the point's side.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/trans.h"
#include "kvcore/vector3.h"

namespace velto::special {

// The friction ramp: μ·N·min(1, 100·|v|): full Coulomb friction from a sliding speed of 0.01 m/s on.
double FrictionRamp(double mu, double normalForce, double slidingSpeed);

struct PointContact {
  double distance = 0.0;  // written by every query
  vector3 foot;           // written as far as the query gets
  vector3 normal;
};

// A point against a bounded plane: the plane's frame (its z axis the normal, its origin the middle of its
// rectangle) and the rectangle's sizes along its x and y axes. Only a signed distance within [−band, band]
// and a foot point inside the rectangle (its border included) is a contact. A frame whose normal has no
// length is a program error.
bool PointPlaneContact(const vector3& p, const trans& planeFrame, double sizeX, double sizeY, double band,
                       PointContact& out);

// A point against a sphere of centre c and radius R: distance |p − c| − R; at the centre the normal is
// zero and the distance −R. A contact while the distance is within [−band, band].
bool PointSphereContact(const vector3& p, const vector3& c, double R, double band, PointContact& out);

// Two spheres A (centre cA, radius RA) and B (cB, RB) with the volumetric law: the elastic force is the
// stiffness per unit volume times the volume of the lens common to both spheres, acting along the line of
// centres from B towards A at the centre of the intersection circle.
struct SphereContact {
  double gap = 0.0;    // |cA − cB| − RA − RB: negative while they overlap
  double volume = 0.0;  // of the common lens (0 unless they overlap)
  vector3 point;        // centre of the intersection circle, or the nearest point of the smaller sphere
  vector3 normal;       // unit, from B towards A
  double circle = 0.0;  // radius of the intersection circle
};

// True while the spheres overlap (−min(RA, RB) ≤ gap < 0), and for the exact touch (gap 0, no volume). A
// sphere swallowed by the other (gap < −min(RA, RB)) or spheres apart give false; concentric spheres are
// a program error.
bool SphereSphereContact(const vector3& cA, double RA, const vector3& cB, double RB, SphereContact& out);

// A sphere A against a bounded plane B with the volumetric law: the patch where the sphere dips below the
// plane is split into 4^level facets (level 0 to 2), each with its own contact point, normal and elastic
// force. The pressure is the equivalent stiffness k = kA·kB/(kA + kB) times the volume of the cap below
// the plane, spread over the contact circle; a facet carries it over its area inside the plane's rectangle,
// times the cosine of its normal's tilt. The penetration is shared by the stiffnesses: the contact point
// lies between the sphere's surface and the plane, nearer the stiffer body, and the normal turns from the
// plane's normal towards the sphere's radius by the sphere's share of the angle between them.
inline constexpr int kMaxFacets = 16;
struct SurfacePatch {
  double gap = 0.0;  // the sphere's lowest point above the plane: negative while it dips below
  int count = 1;     // facets in use
  vector3 reference; // the contact point of the whole patch
  vector3 point[kMaxFacets];
  vector3 normal[kMaxFacets];  // unit, from the plane towards the sphere
  double force[kMaxFacets] = {};
};

// True while the sphere's centre is above the plane (its normal side), the sphere dips below it, and its
// contact circle overlaps the rectangle (sizes sizeX × sizeY about the frame's origin) by more than
// 1e-7 m². The plane's frame: its z axis the normal. A facet outside the contact area has no force, the
// patch's contact point and the plane's normal.
bool SpherePlaneContact(const vector3& centre, double R, const trans& planeFrame, double sizeX, double sizeY,
                        double kA, double kB, int level, SurfacePatch& out);

// For a point M = (mx, my, 0) of the plane under the centre c = (cx, cy, cz > 0) of a sphere of radius R
// (plane frame): the contact point, the normal and the tilt of the normal from the plane's normal, with the
// shares of the sphere's stiffness kA and the plane's kB. A centre not above M, or M at the centre, is a
// program error.
struct FacetPlacement {
  vector3 point, normal;
  double tilt = 0.0;
};
FacetPlacement GetContactParameters(const vector3& M, const vector3& c, double R, double kA, double kB);

}  // namespace velto::special
