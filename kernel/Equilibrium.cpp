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
  // A flexible body's modes rest too: their accelerations (unit modal masses) count like the frames'.
  for (const ModalAtom* m : model_.GetModalAtoms())
    for (int j = 0; j < m->ModalCount(); ++j) worst = std::max(worst, std::fabs(m->Qddot()[j]));
  return worst;
}

void EquilibriumSearch::ZeroVelocities(std::vector<double>& y) const {
  const int n = model_.GetAtomCount();
  std::fill(y.begin() + 7 * n, y.begin() + 13 * n, 0.0);
  for (const ModalAtom* m : model_.GetModalAtoms()) {
    if (m->modalIndex < 0) continue;
    const auto first = y.begin() + m->modalIndex + m->ModalCount();
    std::fill(first, first + m->ModalCount(), 0.0);
  }
}

// Over the position coordinates of the state (the atoms' frames, then every flexible body's modes).
double EquilibriumSearch::LargestMove(const std::vector<double>& from, const std::vector<double>& to) const {
  const int n = model_.GetAtomCount();
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::size_t k = 7 * static_cast<std::size_t>(i);
    // A length in the model's scale, a quaternion's component as it stands.
    for (std::size_t c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(to[k + c] - from[k + c]) / scale_);
    for (std::size_t c = 3; c < 7; ++c) worst = std::max(worst, std::fabs(to[k + c] - from[k + c]));
  }
  for (const ModalAtom* m : model_.GetModalAtoms()) {
    if (m->modalIndex < 0) continue;
    for (int j = 0; j < m->ModalCount(); ++j) {
      const std::size_t k = static_cast<std::size_t>(m->modalIndex + j);
      worst = std::max(worst, std::fabs(to[k] - from[k]) / scale_);
    }
  }
  return worst;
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
  // The model's length: the largest distance of an atom's reference point from the world's origin or
  // from another atom's (1 m for a model at a point).
  scale_ = 0.0;
  for (int i = 0; i < model_.GetAtomCount(); ++i) {
    const vector3& a = model_.GetAtom(i)->GetOrigin();
    scale_ = std::max(scale_, EuclidNorm(a));
    for (int k = 0; k < i; ++k) scale_ = std::max(scale_, EuclidNorm(a - model_.GetAtom(k)->GetOrigin()));
  }
  if (!(scale_ > 0.0)) scale_ = 1.0;
  converged_ = maxAcceleration_ <= limit;
  if (maxAcceleration_ == 0.0) return true;
  // The estimate of what is left to move, from the last two steps' moves (a contraction ρ leaves
  // d·ρ/(1 − ρ) of a move d); infinite until two moves were seen or while they do not shrink.
  double lastMove = -1.0, remaining = HUGE_VAL;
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
      // A state within the tolerances stays the answer when the steps beyond it fail.
      if (h * 0.5 < settings_.minStep) return converged_;
      GetInfoDesk()->SetTop(desk);
      h *= 0.5;
      continue;
    }
    const double move = LargestMove(y, trial);
    if (move <= 0.01 * settings_.restTolerance) remaining = move;
    else if (lastMove > 0.0 && move < lastMove) remaining = move * move / (lastMove - move);
    else remaining = HUGE_VAL;
    lastMove = move;
    y.swap(trial);
    t = tEnd;
    kl::SetModelTime(t);
    kl::SetStateNumber(kl::GetStateNumber() + 1.0);
    if (project* p = GetCurrentProject(); p && p->GetModel() == &model_) p->SetRunState(4);
    model_.AcceptStep();
    maxAcceleration_ = MaxAcceleration();
    ++steps_;
    // The step grows while its iterations needed at most one fresh matrix.
    if (integrator_.GetNewtonPassCount() - passes <= 2 * passesPerMatrix) h = std::min(2.0 * h, settings_.maxStep);
    if (settings_.usePrediction && maxAcceleration_ > limit && settings_.stepsPerPoint > 0 &&
        steps_ % settings_.stepsPerPoint == 0) {
      points_.push_back(y);
      if (static_cast<int>(points_.size()) >= std::max(3, settings_.predictionPoints + 1)) {
        Predict(t, y);
        points_.clear();
      }
    }
    // The search ends when the largest acceleration is within its tolerances and what is left to move
    // is below its tolerance in the model's scale; a search out of steps whose acceleration is within
    // its tolerances has converged as far as its steps allowed.
    converged_ = maxAcceleration_ <= limit;
    const bool rests = converged_ && remaining <= settings_.restTolerance;
    if (output && !output(steps_)) return false;
    if (rests) return true;
  }
  if (converged_) return true;
  const std::int32_t count = static_cast<std::int32_t>(steps_);
  GetInfoDesk()->AddMessage(5200, 78, InfoDesk::kInt, &count);
  return false;
}
