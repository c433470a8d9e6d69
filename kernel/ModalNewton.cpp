#include "kernel/ModalNewton.h"

#include "kernel/GearModel.h"
#include "kernel/NewtonSystem.h"
#include "kvcore/quaternion.h"
#include "model/UnitSystem.h"

#include <algorithm>
#include <cmath>

namespace {

// Relative size of the differences' steps.
constexpr double kModalDifference = 1e-7;

// q · exp(θ e_axis / 2): the quaternion turned by θ about an axis of its own frame.
void TurnQuaternion(double* q, int axis, double theta) {
  const quaternion p(q[0], q[1], q[2], q[3]);
  vector3 e;
  (axis == 0 ? e.x : axis == 1 ? e.y : e.z) = 1.0;
  const quaternion turned = p * quaternion(e, theta);
  q[0] = turned.q0, q[1] = turned.q1, q[2] = turned.q2, q[3] = turned.q3;
}

}  // namespace

ModalNewtonSystem::ModalNewtonSystem(mvkGearModel& model) : model_(model) {}

int ModalNewtonSystem::BodyCount() const { return model_.GetAtomCount(); }

ImplicitSystem::Settings ModalNewtonSystem::GetSettings() const { return NewtonSettingsOf(model_); }

bool ModalNewtonSystem::PrepareNewton(double t, const double* y, double cu, double cq, bool refresh) {
  const StateAssembler* assembler = model_.GetStateAssembler();
  if (!assembler) return false;
  const int size = assembler->GetSize();
  const int N = model_.GetAtomCount();
  const int off = 7 * N;
  const int n = size - off;
  if (n <= 0) return false;
  if (refresh || n != n_ || byVelocity_.size() != static_cast<std::size_t>(n) * n) {
    // The derivatives of the unknowns' derivatives A by the velocities (and first-order values) and by
    // the atoms' positions, by forward differences at the trial state.
    n_ = n;
    std::vector<double> base(static_cast<std::size_t>(size)), moved(y, y + size), dy(static_cast<std::size_t>(size));
    if (model_.Derivatives(t, y, base.data()) != Integrator::kOk) return false;
    ++evaluations_;
    byVelocity_.assign(static_cast<std::size_t>(n) * n, 0.0);
    byPosition_.assign(static_cast<std::size_t>(n) * 6 * N, 0.0);
    const auto column = [&](std::vector<double>& into, int columns, int j, double step) {
      if (model_.Derivatives(t, moved.data(), dy.data()) != Integrator::kOk) return false;
      ++evaluations_;
      for (int i = 0; i < n; ++i)
        into[static_cast<std::size_t>(i) * columns + j] = (dy[static_cast<std::size_t>(off + i)] - base[static_cast<std::size_t>(off + i)]) / step;
      return true;
    };
    for (int j = 0; j < n; ++j) {
      const std::size_t k = static_cast<std::size_t>(off + j);
      const double step = kModalDifference * std::max(1.0, std::fabs(y[k]));
      moved[k] = y[k] + step;
      const bool ok = column(byVelocity_, n, j, step);
      moved[k] = y[k];
      if (!ok) return false;
    }
    for (int a = 0; a < N; ++a)
      for (int c = 0; c < 6; ++c) {
        double* q = &moved[static_cast<std::size_t>(7 * a)];
        double step = kModalDifference;
        if (c < 3) {
          step *= std::max(1.0, std::fabs(y[7 * a + c]));
          q[c] = y[7 * a + c] + step;
        } else {
          TurnQuaternion(q + 3, c - 3, step);
        }
        const bool ok = column(byPosition_, 6 * N, 6 * a + c, step);
        std::copy(y + 7 * a, y + 7 * a + 7, q);
        if (!ok) return false;
      }
    // The model back at the trial state.
    if (model_.Derivatives(t, y, dy.data()) != Integrator::kOk) return false;
  }
  // N = I − cu·∂A/∂u − cq·∂A/∂x, factorised with partial pivoting.
  lu_.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    double* row = &lu_[static_cast<std::size_t>(i) * n];
    const double* v = &byVelocity_[static_cast<std::size_t>(i) * n];
    const double* x = &byPosition_[static_cast<std::size_t>(i) * 6 * N];
    for (int j = 0; j < n; ++j) row[j] = (i == j ? 1.0 : 0.0) - cu * v[j];
    for (int j = 0; j < 6 * N; ++j) row[j] -= cq * x[j];
  }
  pivot_.assign(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(lu_[static_cast<std::size_t>(i) * n + k]) > std::fabs(lu_[static_cast<std::size_t>(p) * n + k])) p = i;
    pivot_[static_cast<std::size_t>(k)] = p;
    if (p != k)
      std::swap_ranges(lu_.begin() + static_cast<long>(k) * n, lu_.begin() + static_cast<long>(k + 1) * n,
                       lu_.begin() + static_cast<long>(p) * n);
    const double d = lu_[static_cast<std::size_t>(k) * n + k];
    if (!(std::fabs(d) > 1e-300) || !std::isfinite(d)) return false;
    for (int i = k + 1; i < n; ++i) {
      double& l = lu_[static_cast<std::size_t>(i) * n + k];
      l /= d;
      if (l == 0.0) continue;
      for (int j = k + 1; j < n; ++j) lu_[static_cast<std::size_t>(i) * n + j] -= l * lu_[static_cast<std::size_t>(k) * n + j];
    }
  }
  return true;
}

bool ModalNewtonSystem::SolveNewton(const double* r, double* delta) {
  const int n = n_;
  if (n <= 0 || lu_.size() != static_cast<std::size_t>(n) * n) return false;
  // N·Δ = −r.
  for (int i = 0; i < n; ++i) delta[i] = -r[i];
  for (int k = 0; k < n; ++k) std::swap(delta[k], delta[pivot_[static_cast<std::size_t>(k)]]);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) delta[i] -= lu_[static_cast<std::size_t>(i) * n + j] * delta[j];
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) delta[i] -= lu_[static_cast<std::size_t>(i) * n + j] * delta[j];
    delta[i] /= lu_[static_cast<std::size_t>(i) * n + i];
  }
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(delta[i])) return false;
  return true;
}
