#include "numerics/EigenSolvers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kvcore/kvstring.h"
#include "numerics/NumError.h"

namespace {

// Breakdown: b = |r|² (in the M-norm) below this, and below the square of kConvergedRelative times the
// size of the spectrum.
constexpr double kBreakdown = 1e-12;
// Convergence: every Ritz residual bound |β·z[last]| below this, and below kConvergedRelative times the
// size of the spectrum (well inside what the acceptance below asks).
constexpr double kConverged = 1e-6;
constexpr double kConvergedRelative = 1e-10;
// An eigenpair is accepted when ‖K x − λ M x‖∞ ≤ kAccepted · ‖K‖∞ · ‖x‖₂, and the eigenvectors when
// |xᵢᵀ M xⱼ − δᵢⱼ| ≤ kOrthonormal. The tridiagonal QL splits where an off-diagonal element vanishes in
// single precision next to its neighbours, which leaves Ritz residuals of up to about 2e-8 of the
// spectrum; a run ended early by a too large breakdown bound leaves 1e-7 and more.
constexpr double kAccepted = 1e-7;
constexpr double kOrthonormal = 1e-6;
constexpr long kMaxRestarts = 2147483646;

template <class M>
double InfinityNorm(const M& A) {
  double norm = 0.0;
  for (unsigned i = 0; i < A.Rows(); ++i) {
    double s = 0.0;
    for (unsigned j = 0; j < A.Columns(); ++j) s += std::fabs(A(i, j));
    norm = std::max(norm, s);
  }
  return norm;
}

// Inverse of a symmetric positive definite matrix through its Cholesky factor; false when the matrix
// is not positive definite (or holds non-finite values).
template <class M, class Inv>
bool InvertSpd(const M& A, Inv& inverse) {
  const unsigned n = A.Rows();
  std::vector<double> L(static_cast<size_t>(n) * n, 0.0);
  auto l = [&](unsigned i, unsigned j) -> double& { return L[static_cast<size_t>(i) * n + j]; };
  for (unsigned j = 0; j < n; ++j) {
    double d = A(j, j);
    for (unsigned k = 0; k < j; ++k) d -= l(j, k) * l(j, k);
    if (!(d > 0.0) || !std::isfinite(d)) return false;
    l(j, j) = std::sqrt(d);
    for (unsigned i = j + 1; i < n; ++i) {
      double s = A(i, j);
      for (unsigned k = 0; k < j; ++k) s -= l(i, k) * l(j, k);
      l(i, j) = s / l(j, j);
    }
  }
  inverse.Resize(n, n);
  std::vector<double> y(n);
  for (unsigned c = 0; c < n; ++c) {
    // L y = e_c, then Lᵀ x = y.
    for (unsigned i = 0; i < n; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (unsigned k = 0; k < i; ++k) s -= l(i, k) * y[k];
      y[i] = s / l(i, i);
    }
    for (unsigned i = n; i-- > 0;) {
      double s = y[i];
      for (unsigned k = i + 1; k < n; ++k) s -= l(k, i) * y[k];
      y[i] = s / l(i, i);
    }
    for (unsigned i = 0; i < n; ++i) inverse(i, c) = y[i];
  }
  return true;
}

template <class M, class V>
void Apply(const M& A, const V& v, DVector& out) {
  out.Resize(A.Rows());
  out.SetZero();
  MulAdd(A, v, out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// GEPSolverBase

template <class KM, class MM, class IM>
GEPSolverBase<KM, MM, IM>::~GEPSolverBase() {
  GEPSolverBase::Clear();
}

template <class KM, class MM, class IM>
bool GEPSolverBase<KM, MM, IM>::Setup(const KM* K, const MM* M, bool standard, DVector* eigenvalues,
                                      DVectorList* eigenvectors) {
  Clear();
  if (K == nullptr || eigenvalues == nullptr) return false;
  const unsigned n = K->Rows();
  if (n == 0 || K->Columns() != n) return false;
  if (!standard && (M == nullptr || M->Rows() != n || M->Columns() != n)) return false;

  n_ = n;
  K_ = K;
  M_ = M;
  standard_ = standard;
  eigenvalues_ = eigenvalues;
  eigenvalues_->Resize(n);
  eigenvectors_ = eigenvectors != nullptr ? eigenvectors : &ownEigenvectors_;
  eigenvectors_->resize(n);
  for (DVector& v : *eigenvectors_) v.Resize(n);

  stiffnessNorm_ = InfinityNorm(*K);
  if (standard) {
    scale_ = stiffnessNorm_;
  } else {
    // The generalised path works with M⁻¹; an M that is not positive definite has no M-norm.
    if (!InvertSpd(*M, inverseMass_)) {
      Clear();
      return false;
    }
    DMatrix product(n, n);
    product.SetZero();
    for (unsigned i = 0; i < n; ++i)
      for (unsigned k = 0; k < n; ++k) {
        const double a = inverseMass_(i, k);
        if (a == 0.0) continue;
        for (unsigned j = 0; j < n; ++j) product(i, j) += a * (*K)(k, j);
      }
    scale_ = InfinityNorm(product);
  }
  if (!(scale_ > 0.0) || !std::isfinite(scale_)) scale_ = 1.0;
  return true;
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::Clear() {
  n_ = 0;
  K_ = nullptr;
  M_ = nullptr;
  standard_ = false;
  eigenvalues_ = nullptr;
  inverseMass_.Resize(0, 0);
  ownEigenvectors_.clear();
  eigenvectors_ = nullptr;
  sorted_ = false;
  scale_ = 1.0;
  stiffnessNorm_ = 0.0;
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::InitBasis(DVectorList& MQ, unsigned n) {
  MQ.resize(2);
  MQ[0].Resize(n);
  MQ[0].SetZero();
}

template <class KM, class MM, class IM>
bool GEPSolverBase<KM, MM, IM>::Reorthogonalise(DVector&, const DVectorList&, const DVectorList&) {
  return false;
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::StoreVector(DVectorList& MQ, const DVector& v) {
  const size_t last = MQ.size() - 1;
  MQ[last - 1] = MQ[last];
  MQ[last] = v;
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::MassTimes(const DVector& v, DVector& out) const {
  if (standard_) {
    out = v;
    return;
  }
  Apply(*M_, v, out);
}

template <class KM, class MM, class IM>
bool GEPSolverBase<KM, MM, IM>::PairsAccepted() const {
  const DVector& lambda = *eigenvalues_;
  const DVectorList& vectors = *eigenvectors_;
  const unsigned n = n_;
  if (lambda.Size() != n || vectors.size() != n) return false;
  DVectorList images(n);
  DVector kx;
  for (unsigned i = 0; i < n; ++i) {
    const DVector& x = vectors[i];
    if (x.Size() != n || !std::isfinite(lambda[i])) return false;
    Apply(*K_, x, kx);
    MassTimes(x, images[i]);
    double residual = 0.0, size = 0.0;
    for (unsigned t = 0; t < n; ++t) {
      residual = std::max(residual, std::fabs(kx[t] - lambda[i] * images[i][t]));
      size += x[t] * x[t];
    }
    if (!(residual <= kAccepted * stiffnessNorm_ * std::sqrt(size))) return false;
  }
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j <= i; ++j) {
      const double dot = DotProduct(images[i], vectors[j]);
      if (!(std::fabs(dot - (i == j ? 1.0 : 0.0)) <= kOrthonormal)) return false;
    }
  return true;
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::SortEigenpairs() {
  sorted_ = true;
  if (eigenvalues_ == nullptr) return;
  DVector& lambda = *eigenvalues_;
  const unsigned count = lambda.Size();
  if (count < 2) return;
  std::vector<unsigned> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return lambda[a] < lambda[b]; });
  const DVector values = lambda;
  const DVectorList vectors = *eigenvectors_;
  for (unsigned i = 0; i < count; ++i) {
    lambda[i] = values[order[i]];
    if (order[i] < vectors.size() && i < eigenvectors_->size()) (*eigenvectors_)[i] = vectors[order[i]];
  }
}

template <class KM, class MM, class IM>
unsigned GEPSolverBase<KM, MM, IM>::FindZeroModes() {
  zeroModes_.clear();
  if (eigenvalues_ == nullptr) return 0;
  DVector& lambda = *eigenvalues_;
  const unsigned count = lambda.Size();
  const double amax = MaxAbsElement(lambda);
  double tol = 1e-8 * amax;
  for (unsigned i = 0; i < count; ++i) {
    if (lambda[i] <= tol) {
      lambda[i] = 0.0;
      zeroModes_.push_back(i);
    } else if (sorted_) {
      break;
    }
  }
  if (zeroModes_.empty()) return 0;
  const size_t found = zeroModes_.size();
  for (size_t t = found; t < 6; ++t) {
    unsigned best = count;
    for (unsigned i = 0; i < count; ++i)
      if (lambda[i] > tol && (best == count || lambda[i] < lambda[best])) best = i;
    if (best == count || lambda[best] > 0.01 * amax) break;
    zeroModes_.push_back(best);
    tol = lambda[best];
  }
  return static_cast<unsigned>(zeroModes_.size());
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::RemoveZeroModes() {
  if (zeroModes_.empty() || eigenvalues_ == nullptr) return;
  if (!sorted_) std::sort(zeroModes_.begin(), zeroModes_.end());
  DVector& lambda = *eigenvalues_;
  DVectorList& vectors = *eigenvectors_;
  const unsigned count = lambda.Size();
  std::vector<bool> removed(count, false);
  for (unsigned i : zeroModes_)
    if (i < count) removed[i] = true;
  unsigned kept = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (removed[i]) continue;
    if (kept != i) {
      lambda[kept] = lambda[i];
      if (i < vectors.size()) vectors[kept] = vectors[i];
    }
    ++kept;
  }
  lambda.Resize(kept);
  if (vectors.size() > kept) vectors.resize(kept);
}

template <class KM, class MM, class IM>
void GEPSolverBase<KM, MM, IM>::TransformEigenvectors(DVectorList& basis) const {
  if (eigenvectors_ == nullptr) return;
  const DVectorList& e = *eigenvectors_;
  const size_t c = e.size();
  const unsigned n = c > 0 ? e[0].Size() : 0;
  if (basis.size() < n)
    ReportError("GEPSolverBase::TransformEigenvectors: "_kv +
                "в базисе меньше векторов, чем компонент у собственных векторов"_kv);
  const unsigned L = n > 0 ? basis[0].Size() : 0;
  DVectorList x(c);
  for (size_t i = 0; i < c; ++i) {
    x[i].Resize(L);
    x[i].SetZero();
    for (unsigned j = 0; j < n; ++j) x[i].AddScaled(basis[j], e[i][j]);
  }
  basis = x;
}

// ---------------------------------------------------------------------------------------------------
// GEPSolverLanczos

template <class KM, class MM, class IM>
GEPSolverLanczos<KM, MM, IM>::~GEPSolverLanczos() {
  GEPSolverLanczos::Clear();
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos<KM, MM, IM>::Setup(const KM* K, const MM* M, bool standard, DVector* eigenvalues,
                                         DVectorList* eigenvectors) {
  if (!Base::Setup(K, M, standard, eigenvalues, eigenvectors)) return false;
  const unsigned n = this->n_;
  alpha_.Resize(n);
  beta_.Resize(n);
  Q_.reserve(n);
  Q_.assign(1, DVector(n));
  Q_[0].SetZero();
  for (unsigned i = 0; i < n; ++i) Q_[0][i] = 1.0;
  MQ_.clear();
  return true;
}

template <class KM, class MM, class IM>
void GEPSolverLanczos<KM, MM, IM>::Clear() {
  Base::Clear();
  Q_.clear();
  MQ_.clear();
  Z_.clear();
  alpha_.Clear();
  beta_.Clear();
  r_.Clear();
  w_.Clear();
}

template <class KM, class MM, class IM>
void GEPSolverLanczos<KM, MM, IM>::InitBasis(DVectorList& MQ, unsigned n) {
  Base::InitBasis(MQ, n);
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos<KM, MM, IM>::Reorthogonalise(DVector& v, const DVectorList& Q, const DVectorList& P) {
  return Base::Reorthogonalise(v, Q, P);
}

template <class KM, class MM, class IM>
void GEPSolverLanczos<KM, MM, IM>::StoreVector(DVectorList& MQ, const DVector& v) {
  Base::StoreVector(MQ, v);
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos<KM, MM, IM>::Solve() {
  const unsigned n = this->n_;
  if (n == 0 || Q_.empty()) return false;
  for (long restarts = 0;; ++restarts) {
    if (!Run()) return false;
    if (Q_.size() >= n) return this->PairsAccepted();
    if (restarts >= kMaxRestarts) return false;
    // The next start vector is orthogonal (M-orthogonal) to every basis vector found so far.
    DVectorList nullSpace;
    SvdNullSpace(this->standard_ ? Q_ : MQ_, this->inverseMass_, true, nullSpace);
    if (nullSpace.empty()) return false;
    Q_.push_back(nullSpace[0]);
  }
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos<KM, MM, IM>::Run() {
  const unsigned n = this->n_;
  const unsigned k = static_cast<unsigned>(Q_.size() - 1);
  Z_.clear();

  DVector& qk = Q_[k];
  double norm2 = 0.0;
  if (this->standard_) {
    norm2 = DotProduct(qk, qk);
  } else {
    DVector image;
    Apply(*this->M_, qk, image);
    norm2 = DotProduct(image, qk);
  }
  if (!(norm2 > 0.0) || !std::isfinite(norm2)) return false;
  qk.Divide(std::sqrt(norm2));

  if (!this->standard_) {
    InitBasis(MQ_, n);
    DVector& last = MQ_.back();
    Apply(*this->M_, Q_[k], last);
    w_.Resize(n);
  }
  r_.Resize(n);

  bool breakdown = !Step(k, true);
  if (!breakdown) {
    bool converged = false;
    for (unsigned j = k + 1; j < n; ++j) {
      const double b = beta_[j - 1];
      if (this->standard_) {
        Q_.push_back(r_);
        Q_.back().Divide(b);
      } else {
        Q_.push_back(w_);
        Q_.back().Divide(b);
        StoreVector(MQ_, r_);
        MQ_.back().Divide(b);
      }
      if (!Step(j, false)) {
        breakdown = true;
        break;
      }
      if (Converged(k, j)) {
        converged = true;
        break;
      }
    }
    // A run that filled the basis has the whole space as its Krylov space: its tridiagonal matrix is
    // the complete projection, whatever the last β.
    if (!breakdown && !converged && Q_.size() < n) return false;
    if (!converged) breakdown = true;
  }
  if (breakdown) Z_.clear();

  DVector& lambda = *this->eigenvalues_;
  DVectorList& vectors = *this->eigenvectors_;
  const unsigned m = static_cast<unsigned>(Q_.size()) - k;
  if (m == 1) {
    lambda[k] = alpha_[k];
    vectors[k] = Q_[k];
    return true;
  }
  if (Z_.empty()) {
    if (!TridiagQL(DVectorConstRange(alpha_, k, k + m), DVectorConstRange(beta_, k, k + m - 1),
                   DVectorRange(lambda, k, k + m), Z_))
      return false;
  }
  for (unsigned i = 0; i < m; ++i) {
    DVector& x = vectors[k + i];
    x.Resize(n);
    x.SetZero();
    for (unsigned j = 0; j < m; ++j) x.AddScaled(Q_[k + j], Z_[i][j]);
  }
  return true;
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos<KM, MM, IM>::Step(unsigned j, bool first) {
  const double relative = kConvergedRelative * this->scale_;
  const double floor = std::min(kBreakdown, relative * relative);
  const DVector& q = Q_[j];
  Apply(*this->K_, q, r_);
  double b = 0.0;
  if (this->standard_) {
    if (!first) r_.AddScaled(Q_[j - 1], -beta_[j - 1]);
    alpha_[j] = DotProduct(r_, q);
    r_.AddScaled(q, -alpha_[j]);
    Reorthogonalise(r_, Q_, Q_);
    b = DotProduct(r_, r_);
  } else {
    const size_t last = MQ_.size() - 1;
    if (!first) r_.AddScaled(MQ_[last - 1], -beta_[j - 1]);
    alpha_[j] = DotProduct(r_, q);
    r_.AddScaled(MQ_[last], -alpha_[j]);
    Apply(this->inverseMass_, r_, w_);
    Reorthogonalise(w_, Q_, MQ_);
    Apply(*this->M_, w_, r_);
    b = DotProduct(r_, w_);
  }
  if (std::fabs(b) < floor) return false;
  beta_[j] = std::sqrt(b);
  return true;
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos<KM, MM, IM>::Converged(unsigned k, unsigned j) {
  if (!TridiagQL(DVectorConstRange(alpha_, k, j + 1), DVectorConstRange(beta_, k, j),
                 DVectorRange(*this->eigenvalues_, k, j + 1), Z_))
    return false;
  const double bound = std::min(kConverged, kConvergedRelative * this->scale_);
  const double bj = std::fabs(beta_[j]);
  for (const DVector& z : Z_)
    if (!(bj * std::fabs(z[z.Size() - 1]) < bound)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// GEPSolverLanczos_Ortho

template <class KM, class MM, class IM>
void GEPSolverLanczos_Ortho<KM, MM, IM>::InitBasis(DVectorList& MQ, unsigned) {
  MQ.emplace_back();
}

template <class KM, class MM, class IM>
bool GEPSolverLanczos_Ortho<KM, MM, IM>::Reorthogonalise(DVector& v, const DVectorList& Q, const DVectorList& P) {
  bool large = false;
  const size_t count = std::min(Q.size(), P.size());
  for (size_t i = 0; i < count; ++i) {
    const double a = DotProduct(v, P[i]);
    if (std::fabs(a) >= 1e-6) large = true;
    v.AddScaled(Q[i], -a);
  }
  return large;
}

template <class KM, class MM, class IM>
void GEPSolverLanczos_Ortho<KM, MM, IM>::StoreVector(DVectorList& MQ, const DVector& v) {
  MQ.push_back(v);
}

template class GEPSolverBase<DMatrix, DMatrix, DMatrix>;
template class GEPSolverLanczos<DMatrix, DMatrix, DMatrix>;
template class GEPSolverLanczos_Ortho<DMatrix, DMatrix, DMatrix>;
template class GEPSolverLanczos_SelectOrtho<DMatrix, DMatrix, DMatrix>;

DGEPSolver* CreateGEPSolver(int type) {
  switch (type) {
    case 1:
      return new GEPSolverLanczos<DMatrix, DMatrix, DMatrix>();
    case 2:
      return new GEPSolverLanczos_Ortho<DMatrix, DMatrix, DMatrix>();
    case 3:
      return new GEPSolverLanczos_SelectOrtho<DMatrix, DMatrix, DMatrix>();
    default:
      return nullptr;
  }
}
