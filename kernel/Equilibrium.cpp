#include "kernel/Equilibrium.h"

#include "kernel/GearModel.h"
#include "kernel/Integrator.h"
#include "kernel/KernelState.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>

namespace kl = velto::kernel_link;

EquilibriumSearch::EquilibriumSearch(mvkGearModel& model, Integrator& integrator, const EquilibriumSettings& settings)
    : model_(model), integrator_(integrator), settings_(settings) {}

double EquilibriumSearch::MaxAcceleration() const {
  double worst = 0.0;
  for (int i = 0; i < model_.GetAtomCount(); ++i) {
    const IAtom* a = model_.GetAtom(i);
    worst = std::max({worst, EuclidNorm(a->GetAcceleration()), EuclidNorm(a->GetAngularAccelerationLocal())});
  }
  return worst;
}

void EquilibriumSearch::ZeroVelocities(std::vector<double>& y) const {
  const int n = model_.GetAtomCount();
  std::fill(y.begin() + 7 * n, y.begin() + 13 * n, 0.0);
}

// Aitken's Δ² over the last three base points, coordinate by coordinate (positions only).
bool EquilibriumSearch::Predict(double t, std::vector<double>& y) {
  const std::size_t m = points_.size();
  const std::vector<double>& x0 = points_[m - 3];
  const std::vector<double>& x1 = points_[m - 2];
  const std::vector<double>& x2 = points_[m - 1];
  std::vector<double> jump = y;
  const std::size_t positions = 7 * static_cast<std::size_t>(model_.GetAtomCount());
  for (std::size_t k = 0; k < positions; ++k) {
    const double d1 = x1[k] - x0[k], d2 = x2[k] - x1[k];
    const double bend = d2 - d1;
    // Only differences that shrink with one sign point at a limit.
    if (bend == 0.0 || d1 * d2 <= 0.0 || std::fabs(d2) >= std::fabs(d1)) continue;
    jump[k] = x2[k] - d2 * d2 / bend;
  }
  ZeroVelocities(jump);
  model_.Normalize(jump.data());
  const int desk = GetInfoDesk()->GetCount();
  const double before = maxAcceleration_;
  if (model_.Correct(t, jump.data()) != Integrator::kOk || model_.Evaluate(t, jump.data()) != Integrator::kOk ||
      !(MaxAcceleration() < before)) {
    GetInfoDesk()->SetTop(desk);
    model_.Evaluate(t, y.data());
    return false;
  }
  y.swap(jump);
  maxAcceleration_ = MaxAcceleration();
  ++predictions_;
  return true;
}

bool EquilibriumSearch::Run(double t) {
  steps_ = 0;
  predictions_ = 0;
  converged_ = false;
  points_.clear();
  std::vector<double> y;
  model_.GetStateAssembler()->GetState(y);
  ZeroVelocities(y);
  model_.BeginRun();
  if (const int code = model_.Evaluate(t, y.data()); code != Integrator::kOk) return false;
  maxAcceleration_ = MaxAcceleration();
  const double reference = maxAcceleration_ > 0.0 ? maxAcceleration_ : 1.0;
  const double limit = settings_.absTolerance + settings_.relTolerance * reference;
  if (maxAcceleration_ <= limit) {
    converged_ = true;
    return true;
  }
  const int passesPerMatrix = model_.passesPerMatrix;
  double h = std::clamp(settings_.initialStep, settings_.minStep, settings_.maxStep);
  if (!integrator_.SetParameters(7, 0.0, h, settings_.minStep, settings_.maxStep, settings_.absTolerance,
                                 settings_.relTolerance))
    return false;
  while (steps_ < settings_.iterations) {
    if (IsStopRequested(true)) return true;
    integrator_.SetInitialStep(h);
    const long passes = integrator_.GetNewtonPassCount();
    const int desk = GetInfoDesk()->GetCount();
    double tEnd = t;
    std::vector<double> trial = y;
    int code = integrator_.step1(model_, tEnd, trial, t + h);
    if (code == Integrator::kOk) {
      ZeroVelocities(trial);
      code = model_.Evaluate(tEnd, trial.data());
    }
    if (code != Integrator::kOk) {
      model_.GetStateAssembler()->SetState(y.data());
      if (h * 0.5 < settings_.minStep) return false;
      GetInfoDesk()->SetTop(desk);
      h *= 0.5;
      continue;
    }
    y.swap(trial);
    t = tEnd;
    kl::SetModelTime(t);
    kl::SetStateNumber(kl::GetStateNumber() + 1.0);
    if (project* p = GetCurrentProject(); p && p->GetModel() == &model_) p->SetRunState(4);
    model_.AcceptStep();
    maxAcceleration_ = MaxAcceleration();
    ++steps_;
    if (integrator_.GetNewtonPassCount() - passes <= passesPerMatrix) h = std::min(2.0 * h, settings_.maxStep);
    if (settings_.usePrediction && maxAcceleration_ > limit && settings_.stepsPerPoint > 0 &&
        steps_ % settings_.stepsPerPoint == 0) {
      points_.push_back(y);
      if (static_cast<int>(points_.size()) >= std::max(3, settings_.predictionPoints + 1)) {
        Predict(t, y);
        points_.clear();
      }
    }
    converged_ = maxAcceleration_ <= limit;
    if (output && !output(steps_)) return false;
    if (converged_) return true;
  }
  const std::int32_t count = static_cast<std::int32_t>(steps_);
  GetInfoDesk()->AddMessage(5200, 78, InfoDesk::kInt, &count);
  return false;
}
