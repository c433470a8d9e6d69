// The constraint-equation library: rows of a KVCBase for one pair of its nodes.
//
// Each routine writes one row r (or three rows r, r+1, r+2) of an element for its nodes a (first) and
// b (second): the Jacobian rows in their three forms (world, body, reference), the position error, the
// velocity error, or the acceleration terms (own term; 0 into the subtracted term). A joint kind is a
// list of calls to these routines; each family's four quantities agree in sign and meaning (the row
// contract of Constraint.h): errors measure node b relative to node a, node a's world rows carry the
// negative direction and node b's the positive one.
//
// Read per node k: position p_k, velocity v_k (refreshed by the passes), local origin o_k and local
// rotation L_k (in the atom's frame), the atom's rotation R_k and world angular velocity ω_k;
// M_k = R_k·L_k is the node's orientation in world axes. Δp = p_b − p_a, Δv = v_b − v_a,
// Δω = ω_b − ω_a; ρ = REPdo(M_aᵀ·M_b), the rotation vector of node b relative to node a.
// Direction arguments are world vectors: d, da and u carried by the first body (they turn with ω_a),
// db and w by the second (they turn with ω_b).
//
//   family    rows  position error      velocity error              own acceleration term
//   Point       3   Δp                  Δv                          0 (centripetal terms come from the atoms)
//   Line        1   Δp·d                Δv·d + Δp·(ω_a×d)           2Δv·(ω_a×d) + Δp·(ω_a×(ω_a×d))
//   Lock        3   M_a·ρ               Δω                          0
//   Axis        1   d·(M_a·ρ) (Rep) or  Δω·d                        Δω·(ω_a×d)
//                   the angle about d (Angle)
//   SumAxis     1   s·(M_a·ρ), s=da+db  Δω·s                        Δω·(ω_a×da) + Δω·(ω_b×db)
//   Cross       1   −(u·w)              Δω·n, n = u×w               Δω·((ω_a·w)u − (u·ω_b)w) + (u·w)|Δω|²
//   Distance    1   (Δp·Δp − L²)/2      Δp·Δv                       |Δv|²
//   Screw       1   φ/2π − s/h (turns)  Δω·d/2π − Δv·d/h            Δω·q/2π − Δv·q/h, q = ω_a×d
//
// The rotation families (Lock, Axis, SumAxis) use the rotation vector, whose rate equals Δω only where
// the relative rotation is zero: their velocity errors are the exact rates of their position errors on
// the constraint (ρ = 0), which is where the model keeps them. Each own term is the exact velocity-product
// part of the rate of the family's velocity error.
//
// The routines keep no state and allocate nothing; they run on the thread that evaluates the model.
#pragma once

class KVCBase;
struct vector3;

// Point coincidence: rows r, r+1, r+2.
void PointJacobian(KVCBase& c, int r, int a, int b);
void PointPosError(KVCBase& c, int r, int a, int b);
void PointVelError(KVCBase& c, int r, int a, int b);
void PointAccTerms(KVCBase& c, int r, int, int);

// Point b on the line through node a along d: row r.
void LineJacobian(KVCBase& c, int r, int a, const vector3& d, int b);
void LinePosError(KVCBase& c, int r, int a, const vector3& d, int b);
void LineVelError(KVCBase& c, int r, int a, const vector3& d, int b);
void LineAccTerms(KVCBase& c, int r, int a, const vector3& d, int b);

// No relative rotation: rows r, r+1, r+2.
void LockJacobian(KVCBase& c, int r, int a, int b);
void LockPosError(KVCBase& c, int r, int a, int b);
void LockVelError(KVCBase& c, int r, int a, int b);
void LockAccTerms(KVCBase& c, int r, int, int);

// No relative rotation about d: row r. AxisPosErrorAngle measures the signed angle about d from node
// a's local axis `axis` (0 x, 1 y, 2 z) to node b's, both turned into world axes and projected onto the
// plane normal to d.
void AxisJacobian(KVCBase& c, int r, int a, const vector3& d, int b);
void AxisPosErrorRep(KVCBase& c, int r, int a, const vector3& d, int b);
void AxisPosErrorAngle(KVCBase& c, int r, int a, const vector3& d, int b, int axis);
void AxisVelError(KVCBase& c, int r, int a, const vector3& d, int b);
void AxisAccTerms(KVCBase& c, int r, int a, const vector3& d, int b);

// Two rows of the Axis family at once: row r about d, row r+1 about e, with what both rows read of the
// nodes taken once (for AxisPairPosErrorAngle the turned local axes of both nodes). Each row's values
// are those of the one-row routine, bit for bit.
void AxisPairJacobian(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b);
void AxisPairPosErrorAngle(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b, int axis);
void AxisPairVelError(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b);
void AxisPairAccTerms(KVCBase& c, int r, int a, const vector3& d, const vector3& e, int b);

// A revolute pair: the Point rows r … r+2 and the AxisPair rows r+3 (about y) and r+4 (about z), the
// angles measured from the nodes' local axis `axis`; the values of those routines, bit for bit.
void RevoluteJacobian(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b);
void RevolutePosError(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b, int axis);
void RevoluteVelError(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b);
void RevoluteAccTerms(KVCBase& c, int r, int a, const vector3& y, const vector3& z, int b);

// No relative rotation about the sum s = da + db: row r.
void SumAxisJacobian(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db);
void SumAxisPosError(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db);
void SumAxisVelError(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db);
void SumAxisAccTerms(KVCBase& c, int r, int a, const vector3& da, int b, const vector3& db);

// u (first body) and w (second body) stay perpendicular: row r; n = u×w.
void CrossJacobian(KVCBase& c, int r, int a, int b, const vector3& n);
void CrossPosError(KVCBase& c, int r, int, const vector3& u, int, const vector3& w);
void CrossVelError(KVCBase& c, int r, int a, int b, const vector3& n);
void CrossAccTerms(KVCBase& c, int r, int a, const vector3& u, int b, const vector3& w);

// The distance of node b's origin from node a's stays L: row r.
void DistanceJacobian(KVCBase& c, int r, int a, int b);
void DistancePosError(KVCBase& c, int r, int a, int b, double length);
void DistanceVelError(KVCBase& c, int r, int a, int b);
void DistanceAccTerms(KVCBase& c, int r, int a, int b);

// Turning about d and sliding along d tied by the pitch h (sliding per full turn): row r. The slide is
// s = Δp·d, the turn b = d·(M_a·ρ) continued to the whole turn nearest 2π·s/h; the error is in turns.
// Like the rotation families, the velocity error is the rate of the position error where the nodes keep
// their axes together (Δp along d, ρ along d), which the other rows of a screw joint enforce. h must not
// be zero.
void ScrewJacobian(KVCBase& c, int r, int a, const vector3& d, int b, double h);
void ScrewPosError(KVCBase& c, int r, int a, const vector3& d, int b, double h);
void ScrewVelError(KVCBase& c, int r, int a, const vector3& d, int b, double h);
void ScrewAccTerms(KVCBase& c, int r, int a, const vector3& d, int b, double h);

// For callers that write the world rows themselves: body and reference rows of row r at nodes a and b.
void CompleteRows(KVCBase& c, int r, int a, int b);
