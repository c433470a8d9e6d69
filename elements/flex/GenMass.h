// The generalised mass of a flexible body and the small dense products it is made from.
//
// A flexible body moves with 6 + H coordinates: the translation and rotation of its body frame and H
// modal coordinates q. Its kinetic energy is that of lumped nodal masses: per node mass m, position r in
// the body frame, offset c of the node's mass centre from the node and inertia J about the node; per
// mode j the node moves by u_j and turns by θ_j. With modes of unit modal mass the mass matrix is
//
//        | m·I        −(Σ m s')~         T |        s' = r' + c, r' = r + Σ q_j u_j (the deformed node)
//   M =  | (·)ᵀ       Σ[J − m(r'~r'~ + r'~c~ + c~r'~)]   R(q) |
//        | Tᵀ         R(q)ᵀ              I |
//
// T column j = Σ m (u_j + θ_j × c), R column j = Σ [(m r') × (u_j + θ_j × c) + (m c) × u_j + J θ_j];
// c and J keep their undeformed directions. FEMGenMassMatrixBlocks keeps M at q = 0 and the terms of
// first and second order in q, so that M(q) is a sum of precomputed 3x3 and 3xH terms (AssembleAt).
//
// x~ is the skew matrix of x (x~ y = x × y). "upper" means the upper half of a symmetric result,
// which is all an smatrix stores. Products accumulate into their outputs where the name says Add/Sub.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "numerics/Matrix6H.h"
#include "numerics/TVector_r.h"

#include <vector>

namespace velto::flex {

// ---- 3x3 and 3xn kernels --------------------------------------------------------------------------------

// S = upper(a~ b~) = upper(b aᵀ − (a·b) I).
void SkewSkewUpper(const vector3& a, const vector3& b, smatrix& S);
// S −= M + Mᵀ.
void SubSymPart(const matrix& M, smatrix& S);
// S += x (M + Mᵀ).
void AddSymPartScaled(const matrix& M, double x, smatrix& S);
// S += x sym, sym the six numbers of a symmetric matrix's upper triangle (a11 a12 a13 a22 a23 a33).
inline void AddSymScaled(const double* sym, double x, smatrix& S) {
  for (int e = 0; e < 6; ++e) S.a[e] += x * sym[e];
}
// R = S − upper(Mᵀ N); R = S − upper(M Nᵀ).
void SymMinusATB(const smatrix& S, const matrix& M, const matrix& N, smatrix& R);
void SymMinusABT(const smatrix& S, const matrix& M, const matrix& N, smatrix& R);
// P, Q: 3 x n. R = S − upper(P Qᵀ); R = M − P Qᵀ.
void SymMinusPQT(const smatrix& S, const DMatrix& P, const DMatrix& Q, smatrix& R);
void MatMinusPQT(const matrix& M, const DMatrix& P, const DMatrix& Q, matrix& R);
// A, P: 3 x n. P −= S A; P −= M A; P −= Mᵀ A.
void SubSymTimes3xN(const smatrix& S, const DMatrix& A, DMatrix& P);
void SubMatTimes3xN(const matrix& M, const DMatrix& A, DMatrix& P);
void SubMatTTimes3xN(const matrix& M, const DMatrix& A, DMatrix& P);
// A: k x p, B: k x s, C: p x s. C −= Aᵀ B.
void SubATB(const DMatrix& A, const DMatrix& B, DMatrix& C);
// A: p x k, B: k x s, C: p x s. C += A B.
void AddAB(const DMatrix& A, const DMatrix& B, DMatrix& C);
// P, Q: n x 3. Row i of Q −= row i of P × v.
void SubRowsCrossV(const DMatrix& P, const vector3& v, DMatrix& Q);
// T: 3 x n. v += T q (q: n values); g += Tᵀ v (g: n values).
void Add3xNTimesV(const DMatrix& T, const double* q, vector3& v);
void AddTransposed3xNTimesV(const vector3& v, const DMatrix& T, double* g);
// Subtracts the 36 values of [[B11, B12], [B12ᵀ, B22]] row by row from cursor[0..35]; answers cursor + 36.
double* SubtractSym6x6FromBlock(const smatrix& B11, const matrix& B12, const smatrix& B22, double* cursor);
double* SubtractSym6x6FromBlock(const baseMatrix6& B, double* cursor);
// 1 − tol < a < 1 + tol.
bool IsNearOne(double a, double tol);

// The lumped mass of one node: mass, offset of its centre from the node, inertia about the node.
struct NodeMass {
  double m = 0.0;
  vector3 c;
  smatrix J;
};
// f = m (u + θ × c); t = m (c × u) + J θ.
void NodeMassApply(const NodeMass& node, const vector3& u, const vector3& theta, vector3& f, vector3& t);
// Y (sized 6·count) = the nodal masses applied node by node to X (six values per node: u, then θ).
void NodalMassProduct(const std::vector<NodeMass>& nodes, const double* X, DVector& Y);
// Rows of (column, value) pairs.
using SparseRows = std::vector<std::vector<std::pair<int, double>>>;
// y = S x (y keeps its size; entries past the rows stay 0).
void SparseRowsProduct(const SparseRows& S, const double* x, DVector& y);

// ---- the generalised mass matrix -------------------------------------------------------------------------

class FEMGenMassMatrix : public smatrix6H {
 public:
  FEMGenMassMatrix() = default;
  FEMGenMassMatrix(const FEMGenMassMatrix&) = default;

  // A symmetric rigid part installed, both flags set, parts sized for H modes and zeroed.
  void Prepare(int H, bool massIsScalar, bool modalIsUnit);
  // The inverse into out (sized and given a symmetric rigid part; its flags cleared). This matrix must
  // have modalIsUnit set. Answers true (a singular Schur complement gives non-finite values).
  bool Invert(FEMGenMassMatrix& out) const;
  // (f, t, g) = this · (v, w, q̇); g resized to H.
  void MulVelocity(const vector3& v, const vector3& w, const double* qdot, vector3& f, vector3& t, DVector& g) const;
  // Subtracts this matrix from a dense row-major block at cursor: the rigid 6x6 (rigid only), the HxH
  // block (modal only; it must be stored), or the whole (6+H)² matrix (both). Answers the cursor past
  // what it wrote.
  double* SubtractFromBlock(double* cursor, bool rigidPart, bool modalPart) const;

  // Blocks of the symmetric rigid part (a rigid part must be installed).
  smatrix& B11() { return *RigidSym()->Block11(); }
  matrix& B12() { return *RigidSym()->Block12(); }
  smatrix& B22() { return *RigidSym()->Block22(); }
  const smatrix& B11() const { return *RigidSym()->Block11(); }
  const matrix& B12() const { return *RigidSym()->Block12(); }
  const smatrix& B22() const { return *RigidSym()->Block22(); }
};

class FEMGenMassMatrixBlocks : public FEMGenMassMatrix {
 public:
  std::vector<matrix> couplingTerms;                // first order of block 12
  std::vector<smatrix> rotInertiaTerms1;            // first order of block 22
  std::vector<smatrix> rotInertiaTerms2;            // second order of block 22 (q_j²)
  std::vector<std::vector<matrix>> rotInertiaCross; // (j, k < j): q_j q_k (W + Wᵀ) into block 22
  // W + Wᵀ of each cross term, its upper triangle (a11 a12 a13 a22 a23 a33) for (j, k < j) in turn: what
  // the mass at q adds (six numbers read where nine were, side by side); SymmetriseCross makes it.
  std::vector<double> rotInertiaCrossSym;
  std::vector<DMatrix> rotModalTerms;               // first order of rotRows (3 x H each)
  DMatrix offsetRows;                               // column j: Σ θ_j × (m c)
  DMatrix coriolisRows;                             // 2 Σ m u_j + offsetRows

  // Flags stored, parts sized for H modes, a new symmetric rigid part; then call SetZero.
  void Resize(int H, bool massIsScalar, bool modalIsUnit);
  void SetZero() override;
  FEMGenMassMatrixBlocks& CopyFrom(const FEMGenMassMatrixBlocks& other);
  // rotInertiaCrossSym from rotInertiaCross.
  void SymmetriseCross();
  const double* CrossSym(std::size_t j, std::size_t k) const { return &rotInertiaCrossSym[6 * (j * (j - 1) / 2 + k)]; }

  // M = the matrix at modal coordinates q: the constant part, plus the first-order terms (order ≥ 1)
  // and the second-order ones (order 2). M must be prepared for the same H.
  void AssembleAt(const double* q, int order, FEMGenMassMatrix& M) const;
};

// The invariants of a body's mass over a basis of H shapes (ComputeInvariants): the constant blocks
// with block 11 = totalMass, the first-order terms when order ≥ 1, the second-order ones when order is
// 2. shape(j, p) gives mode j's six values (u, θ) at node p.
struct LumpedNode {
  NodeMass mass;
  vector3 r;  // position of the node in the body frame
};
void ComputeInvariants(double totalMass, const std::vector<LumpedNode>& nodes, int H,
                       const double* const* shapes, int order, FEMGenMassMatrixBlocks& out);

}  // namespace velto::flex
