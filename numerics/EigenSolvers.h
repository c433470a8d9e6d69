// Solvers of the symmetric eigenproblem K x = λ M x for all n eigenpairs of dense n × n matrices, by
// Lanczos runs with restarts, and the post-processing of modal analysis.
//
// A run builds a Krylov basis from a start vector until the basis becomes invariant (breakdown) or
// every Ritz pair of the run is accurate, and turns the run's tridiagonal matrix into Ritz pairs. The
// next run starts from a vector orthogonal (M-orthogonal) to the whole basis found so far, until the
// basis holds n vectors. The variants differ only in how they keep the basis orthogonal:
// GEPSolverLanczos does nothing, GEPSolverLanczos_Ortho reorthogonalises every new vector against the
// whole basis, GEPSolverLanczos_SelectOrtho is a placeholder whose Solve does nothing.
//
// With `standard` set M is the identity and never read. Otherwise Setup factorises M (it must be
// symmetric positive definite) and keeps M⁻¹ for the generalised path.
//
// A step breaks down when the norm of the new direction falls below 1e-6 and below 1e-10 times the size
// of the spectrum (the infinity norm of K, or of M⁻¹K in the generalised path); a run converges when
// every Ritz residual bound is below the same. A run that fills the basis ends as on a breakdown.
// Solve accepts the result only when every pair has ‖K x − λ M x‖∞ ≤ 1e-7 · ‖K‖∞ · ‖x‖₂ and the
// eigenvectors are M-orthonormal to 1e-6; otherwise it answers false (the outputs then hold the
// rejected pairs).
//
// The solvers keep no data outside their objects: separate objects may work in separate threads.
#pragma once

#include <vector>

#include "numerics/EigenKernels.h"

template <class KMatrix, class MMatrix, class InvMatrix>
class GEPSolverBase {
 public:
  virtual ~GEPSolverBase();
  // 0 base, 1 GEPSolverLanczos, 2 GEPSolverLanczos_Ortho, 3 GEPSolverLanczos_SelectOrtho.
  virtual int GetType() const { return 0; }
  // Binds the solver to K, M (not owned, M unused when standard) and the caller's outputs:
  // eigenvalues resized to n, the eigenvector list (the caller's, else the solver's own) to n vectors
  // of n entries. False for n = 0, for K or M not square n × n, or for an M that is not positive
  // definite in the generalised path.
  virtual bool Setup(const KMatrix* K, const MMatrix* M, bool standard, DVector* eigenvalues,
                     DVectorList* eigenvectors);
  virtual void Clear();
  // All n eigenpairs into the outputs, in the order found.
  virtual bool Solve() = 0;

  // Orders the eigenpairs by increasing eigenvalue (stable).
  void SortEigenpairs();
  // Marks the zero (rigid-body) modes: every eigenvalue at or below 1e-8 × the largest magnitude is set
  // to 0 and listed; with fewer than six, up to six in all are completed by the next smallest
  // eigenvalues not above 0.01 × the largest magnitude (left unchanged). Returns the count.
  unsigned FindZeroModes();
  // Removes the listed eigenpairs; the others keep their order.
  void RemoveZeroModes();
  // basis: n vectors of length L; afterwards it holds c vectors x_i = Σ_j e_i[j]·basis_j, one per
  // eigenvector e_i. The solver's eigenvectors are not changed.
  void TransformEigenvectors(DVectorList& basis) const;

  const std::vector<unsigned>& ZeroModes() const { return zeroModes_; }
  bool IsSorted() const { return sorted_; }
  unsigned Size() const { return n_; }
  const DVectorList* Eigenvectors() const { return eigenvectors_; }

 protected:
  GEPSolverBase() = default;
  GEPSolverBase(const GEPSolverBase&) = delete;
  GEPSolverBase& operator=(const GEPSolverBase&) = delete;

  virtual void InitBasis(DVectorList& MQ, unsigned n);
  virtual bool Reorthogonalise(DVector& v, const DVectorList& Q, const DVectorList& P);
  virtual void StoreVector(DVectorList& MQ, const DVector& v);

  // M-product: out = M v (v itself in the standard path).
  void MassTimes(const DVector& v, DVector& out) const;
  // True when every eigenpair of the outputs has a small residual and the eigenvectors are
  // M-orthonormal (the thresholds at the top of this file).
  bool PairsAccepted() const;

  std::vector<unsigned> zeroModes_;
  bool sorted_ = false;
  unsigned n_ = 0;
  const KMatrix* K_ = nullptr;
  const MMatrix* M_ = nullptr;
  InvMatrix inverseMass_;
  bool standard_ = false;
  DVector* eigenvalues_ = nullptr;
  DVectorList ownEigenvectors_;
  DVectorList* eigenvectors_ = nullptr;
  // Size of the spectrum (‖K‖∞, or ‖M⁻¹K‖∞ in the generalised path): the scale of the convergence bound.
  double scale_ = 1.0;
  // ‖K‖∞: the scale of the residuals the solver accepts.
  double stiffnessNorm_ = 0.0;
};

template <class KMatrix, class MMatrix, class InvMatrix>
class GEPSolverLanczos : public GEPSolverBase<KMatrix, MMatrix, InvMatrix> {
  using Base = GEPSolverBase<KMatrix, MMatrix, InvMatrix>;

 public:
  GEPSolverLanczos() = default;
  ~GEPSolverLanczos() override;
  int GetType() const override { return 1; }
  bool Setup(const KMatrix* K, const MMatrix* M, bool standard, DVector* eigenvalues,
             DVectorList* eigenvectors) override;
  void Clear() override;
  bool Solve() override;

  // The basis found so far (read by tests and diagnostics).
  const DVectorList& Basis() const { return Q_; }

 protected:
  void InitBasis(DVectorList& MQ, unsigned n) override;
  bool Reorthogonalise(DVector& v, const DVectorList& Q, const DVectorList& P) override;
  void StoreVector(DVectorList& MQ, const DVector& v) override;

 private:
  bool Run();
  // One Lanczos step at basis index j; false on breakdown.
  bool Step(unsigned j, bool first);
  bool Converged(unsigned k, unsigned j);

  DVectorList Q_;
  DVectorList MQ_;
  DVectorList Z_;
  DVector alpha_;
  DVector beta_;
  DVector r_;
  DVector w_;
};

template <class KMatrix, class MMatrix, class InvMatrix>
class GEPSolverLanczos_Ortho : public GEPSolverLanczos<KMatrix, MMatrix, InvMatrix> {
 public:
  int GetType() const override { return 2; }

 protected:
  void InitBasis(DVectorList& MQ, unsigned n) override;
  // Modified Gram–Schmidt: for every q_i in order, a = v·P_i, v −= a·q_i. True when some |a| ≥ 1e-6.
  bool Reorthogonalise(DVector& v, const DVectorList& Q, const DVectorList& P) override;
  void StoreVector(DVectorList& MQ, const DVector& v) override;
};

template <class KMatrix, class MMatrix, class InvMatrix>
class GEPSolverLanczos_SelectOrtho : public GEPSolverLanczos<KMatrix, MMatrix, InvMatrix> {
 public:
  int GetType() const override { return 3; }
  // Placeholder: true without touching the outputs.
  bool Solve() override { return true; }
};

using DGEPSolver = GEPSolverBase<DMatrix, DMatrix, DMatrix>;

// 1 GEPSolverLanczos, 2 GEPSolverLanczos_Ortho, 3 GEPSolverLanczos_SelectOrtho, null otherwise. The
// caller owns the solver.
DGEPSolver* CreateGEPSolver(int type);

extern template class GEPSolverBase<DMatrix, DMatrix, DMatrix>;
extern template class GEPSolverLanczos<DMatrix, DMatrix, DMatrix>;
extern template class GEPSolverLanczos_Ortho<DMatrix, DMatrix, DMatrix>;
extern template class GEPSolverLanczos_SelectOrtho<DMatrix, DMatrix, DMatrix>;
