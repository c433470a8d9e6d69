// The inverse of the generalised mass matrix of a flexible body.
//
// A flexible body with H modal coordinates has a symmetric mass matrix A = [[R, C], [Cᵀ, I]] of
// dimension 6 + H: a symmetric rigid part R (a smatrix6), the coupling C (6xH, stored as the rows
// Ct = C[0-2] and Cb = C[3-5]) and, for modes of unit modal mass, the identity as its modal part.
// InvertGenMassMatrix condenses the coupling into the rigid part, so that the only matrix actually
// inverted is the symmetric 6x6 one S = R − C·Cᵀ, whatever H is:
//     B = [[S⁻¹, −S⁻¹·C], [−Cᵀ·S⁻¹, I + Cᵀ·S⁻¹·C]].
// A's modal part is never read: it is taken as the identity, and B is A's exact inverse when it is.
// B receives S⁻¹ as its rigid part (a smatrix6, installed when B has none), −S⁻¹·C as its coupling and
// I + Cᵀ·S⁻¹·C as its modal part (B's unit-modal flag is cleared and its parts sized to H).
//
// Work storage is shared by all calls: one call at a time.
#pragma once

class smatrix6H;

// False when S (or its upper-left 3x3 block) is singular; B then holds non-finite values.
bool InvertGenMassMatrix(const smatrix6H& A, smatrix6H& B);
