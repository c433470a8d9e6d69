// The geometric half of the base library: include this one header for all of it.
//
//   vector3.h     vector2, vector3, uvector (a position), nullVector3, VxV, VvV, EuclidNorm, angles
//   matrix.h      the 3x3 family imatrix, dmatrix, smatrix, matrix; MxV, VxM, AxA, iAxA, inverse, TxAxIT
//   trans.h       trans, detrans, TransPoint, VxT, inverse_B1, inverse_B2, omega_MxtM, B1byLVW, B2byLWAE
//   mechanics.h   strength, move, move0, MIC
//   plane.h       plane, crossing
//   quaternion.h  quaternion
//
// This header adds the rotation builders, the zero tolerances and the locale set-up.
//
// Rotations from vectors:
//   REPundo(φ) is the rotation by the angle |φ| about the axis φ/|φ| (the rotation vector φ, right-hand
//   rule); REPundo((φ, 0, 0)) turns by φ about x. REPdo(R) is its inverse: the rotation vector of R,
//   of length 0 … π. REPundo(REPdo(R)) = R for every rotation R.
//   Lambda(code, a, b) is the rotation whose named axis lies along a and whose second named axis lies
//   along the part of b normal to a; the third axis completes a right-handed frame:
//       code 0: x along a, y toward b      code 1: x along a, z toward b
//       code 2: y along a, z toward b      code 3: y along a, x toward b
//       code 4: z along a, x toward b      code 5: z along a, y toward b
//   When b is (nearly) parallel to a, the world axis least aligned with a stands in for b; a null a
//   gives the identity, and so does an unknown code.
#pragma once

#include "kvcore/kvtolerance.h"
#include "kvcore/matrix.h"
#include "kvcore/mechanics.h"
#include "kvcore/plane.h"
#include "kvcore/quaternion.h"
#include "kvcore/trans.h"
#include "kvcore/vector3.h"

// The rotation of the rotation vector phi.
matrix REPundo(const vector3& phi);
inline matrix REPundo(double x, double y, double z) { return REPundo(vector3(x, y, z)); }
// The rotation vector of the rotation R.
vector3 REPdo(const matrix& R);

// The rotation built from two directions; see the codes above.
matrix Lambda(int code, const vector3& a, const vector3& b);

// Sets the C library's numeric locale to "C", so that every number written or read as text uses a
// decimal point whatever the user's locale. Called once at start-up, after the program has set up
// the rest of its locale.
void SetLocale();
