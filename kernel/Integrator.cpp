#include "kernel/Integrator.h"

#include "kvcore/kvstring.h"
#include "numerics/DoublePairs.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Fehlberg's 4(5) pair: nodes, stage coefficients, the fifth-order weights (the solution advanced) and
// the difference of the fifth- and fourth-order weights (the local error estimate of the fourth-order
// solution, a safe bound for the fifth-order one).
constexpr double kC[6] = {0.0, 1.0 / 4, 3.0 / 8, 12.0 / 13, 1.0, 1.0 / 2};
constexpr double kA[6][5] = {
    {},
    {1.0 / 4},
    {3.0 / 32, 9.0 / 32},
    {1932.0 / 2197, -7200.0 / 2197, 7296.0 / 2197},
    {439.0 / 216, -8.0, 3680.0 / 513, -845.0 / 4104},
    {-8.0 / 27, 2.0, -3544.0 / 2565, 1859.0 / 4104, -11.0 / 40},
};
constexpr double kB5[6] = {16.0 / 135, 0.0, 6656.0 / 12825, 28561.0 / 56430, -9.0 / 50, 2.0 / 55};
constexpr double kE[6] = {1.0 / 360, 0.0, -128.0 / 4275, -2197.0 / 75240, 1.0 / 50, 2.0 / 55};

// A run-setting refusal: the name of the setting and its value.
void RefuseSetting(const char* name, double value) {
  const kvstring text(name);
  GetInfoDesk()->AddMessage(5200, 79, InfoDesk::kText, &text, InfoDesk::kDouble, &value);
}

bool PositiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

}  // namespace

Integrator::Integrator() = default;

bool Integrator::SetParameters(int method, double startOffset, double initialStep, double minStep, double maxStep,
                               double absTolerance, double relTolerance) {
  if (method < 0 || method > 8) {
    RefuseSetting("method", method);
    return false;
  }
  if (!PositiveFinite(initialStep)) {
    RefuseSetting("initialStep", initialStep);
    return false;
  }
  if (method == 2 || method == 4 || method == 6 || method == 8) {
    if (!PositiveFinite(minStep)) {
      RefuseSetting("minStep", minStep);
      return false;
    }
    if (!PositiveFinite(maxStep) || maxStep < minStep) {
      RefuseSetting("maxStep", maxStep);
      return false;
    }
    if (!std::isfinite(absTolerance) || absTolerance < 0.0) {
      RefuseSetting("absTolerance", absTolerance);
      return false;
    }
    if (!std::isfinite(relTolerance) || relTolerance < 0.0 || absTolerance + relTolerance <= 0.0) {
      RefuseSetting("relTolerance", relTolerance);
      return false;
    }
  }
  if (!std::isfinite(startOffset)) {
    RefuseSetting("startTime", startOffset);
    return false;
  }
  method_ = method;
  startOffset_ = startOffset;
  initialStep_ = initialStep;
  minStep_ = minStep;
  maxStep_ = maxStep;
  absTolerance_ = absTolerance;
  relTolerance_ = relTolerance;
  Reset();
  return true;
}

void Integrator::SetEventParameters(double precision, double minInterval) {
  eventPrecision_ = std::isfinite(precision) && precision > 0.0 ? precision : 0.0;
  eventInterval_ = std::isfinite(minInterval) && minInterval > 0.0 ? minInterval : 0.0;
}

bool Integrator::CheckRun(double startTime, double endTime) const {
  if (!std::isfinite(startTime)) {
    RefuseSetting("startTime", startTime);
    return false;
  }
  if (!std::isfinite(endTime) || !(endTime > startTime)) {
    RefuseSetting("duration", endTime - startTime);
    return false;
  }
  return true;
}

void Integrator::Reset() {
  nextStep_ = 0.0;
  steps_ = 0;
  evaluations_ = 0;
  toleranceMisses_ = 0;
  firstMissTime_ = 0.0;
  currentStep = initialStep_;
  pastCount_ = 0;
  rowDerivativeSteps_ = 0;
  implicit_ = nullptr;
  matrixPasses_ = -1;
  derivativePasses_ = -1;
  newtonPasses_ = factorizations_ = derivativeRefreshes_ = rejections_ = 0;
  newtonCap_ = 0.0;
  newtonContraction_ = 0.0;
  newtonCapSteps_ = 0;
}

double Integrator::HalvingFloor() const {
  const double floor = IsAutomatic() ? minStep_ : 0.0;
  return std::max({floor, eventInterval_, 1e-14});
}

bool Integrator::AllFinite(const double* x, std::size_t n) {
  // Any value that is not a finite number makes its product with zero, and so the sum, not a number.
  double lane[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int l = 0; l < 4; ++l) lane[l] += x[i + l] * 0.0;
  for (; i < n; ++i) lane[0] += x[i] * 0.0;
  return (lane[0] + lane[1]) + (lane[2] + lane[3]) == 0.0;
}

int Integrator::Evaluate(IntegrationSystem& system, double t, const double* y, double* dy, double h) {
  const int code = EvaluateUnchecked(system, t, y, dy, h);
  if (code != kOk) return code;
  if (!AllFinite(dy, stage_.size())) return NotFinite(t);
  return kOk;
}

int Integrator::EvaluateUnchecked(IntegrationSystem& system, double t, const double* y, double* dy, double h) {
  currentStep = h;
  system.StepInUse(h);
  ++evaluations_;
  return system.Derivatives(t, y, dy);
}

int Integrator::NotFinite(double t, bool firstStage) {
  const kvstring none;
  const double time = t;
  GetInfoDesk()->AddMessage(5200, 72, InfoDesk::kText, &none, InfoDesk::kDouble, &time);
  // A first stage that is not finite does not serve another trial.
  if (firstStage) firstStageMark_ = 0;
  return kAccelerationLimit;
}

int Integrator::FirstStage(IntegrationSystem& system, double t, const double* y, double h) {
  const unsigned long mark = system.DerivativesMark(h);
  if (mark != 0 && mark == firstStageMark_) {
    currentStep = h;
    system.StepInUse(h);
    return kOk;
  }
  firstStageMark_ = 0;
  const int code = EvaluateUnchecked(system, t, y, k_[0].data(), h);
  if (code == kOk) firstStageMark_ = mark;
  return code;
}

namespace {

using double_pairs::Pair;
using double_pairs::Load;
using double_pairs::Store;

// A stage's sweep over the n values, two at a time (pair(i) for i and i + 1), the last one alone
// (one(i)); whether the derivatives k it takes last (those of the evaluation just made) are all finite,
// checked as it goes: a value that is not finite makes its product with zero, and so the lane's sum, not
// a number.
template <class PairStep, class OneStep>
bool SweepCheckingFinite(std::size_t n, const double* k, PairStep pair, OneStep one) {
  Pair lanes = {0.0, 0.0};
  double tail = 0.0;
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    lanes += Load(k + i) * 0.0;
    pair(i);
  }
  for (; i < n; ++i) {
    tail += k[i] * 0.0;
    one(i);
  }
  return (lanes[0] + lanes[1]) + tail == 0.0;
}

// out = y + c·k; whether k is finite.
bool StepState(std::size_t n, const double* y, double c, const double* k, double* out) {
  return SweepCheckingFinite(
      n, k, [&](std::size_t i) { Store(out + i, Load(y + i) + c * Load(k + i)); },
      [&](std::size_t i) { out[i] = y[i] + c * k[i]; });
}

}  // namespace

// Methods 0 and 1: the trial state of one step into trial_.
int Integrator::TrialExplicit(IntegrationSystem& system, double t, const std::vector<double>& y, double h) {
  const std::size_t n = y.size();
  const double* y0 = y.data();
  const double *k0 = k_[0].data(), *k1 = k_[1].data(), *k2 = k_[2].data(), *k3 = k_[3].data();
  double* stage = stage_.data();
  double* trial = trial_.data();
  int code = FirstStage(system, t, y0, h);
  if (code != kOk) return code;
  if (method_ == 0) return StepState(n, y0, h, k0, trial) ? kOk : NotFinite(t, true);
  if (!StepState(n, y0, 0.5 * h, k0, stage)) return NotFinite(t, true);
  if ((code = EvaluateUnchecked(system, t + 0.5 * h, stage, k_[1].data(), h)) != kOk) return code;
  if (!StepState(n, y0, 0.5 * h, k1, stage)) return NotFinite(t + 0.5 * h);
  if ((code = EvaluateUnchecked(system, t + 0.5 * h, stage, k_[2].data(), h)) != kOk) return code;
  if (!StepState(n, y0, h, k2, stage)) return NotFinite(t + 0.5 * h);
  if ((code = EvaluateUnchecked(system, t + h, stage, k_[3].data(), h)) != kOk) return code;
  // y + h/6·(k₀ + 2k₁ + 2k₂ + k₃).
  const double c = h / 6.0;
  const bool finite = SweepCheckingFinite(
      n, k3,
      [&](std::size_t i) {
        Store(trial + i, Load(y0 + i) + c * (Load(k0 + i) + 2.0 * Load(k1 + i) + 2.0 * Load(k2 + i) + Load(k3 + i)));
      },
      [&](std::size_t i) { trial[i] = y0[i] + c * (k0[i] + 2.0 * k1[i] + 2.0 * k2[i] + k3[i]); });
  return finite ? kOk : NotFinite(t + h);
}

namespace {

// out = y + h·Σⱼ kA[S][j]·kⱼ over the first S stages, the terms summed in the order of the
// coefficients, two values at a time; whether the last stage's derivatives are finite.
template <int S, std::size_t... J>
bool StageState(std::size_t n, const double* y, const std::vector<double>* k, double h, double* out,
                std::index_sequence<J...>) {
  const double* kj[S] = {k[J].data()...};
  return SweepCheckingFinite(
      n, kj[S - 1],
      [&](std::size_t i) {
        Pair s = kA[S][0] * Load(kj[0] + i);
        ((J > 0 ? (void)(s += kA[S][J] * Load(kj[J] + i)) : (void)0), ...);
        Store(out + i, Load(y + i) + h * s);
      },
      [&](std::size_t i) {
        double s = kA[S][0] * kj[0][i];
        ((J > 0 ? (void)(s += kA[S][J] * kj[J][i]) : (void)0), ...);
        out[i] = y[i] + h * s;
      });
}

template <int S>
bool StageState(std::size_t n, const double* y, const std::vector<double>* k, double h, double* out) {
  return StageState<S>(n, y, k, h, out, std::make_index_sequence<S>());
}

}  // namespace

// Method 2: the fifth-order trial state into trial_ and the scaled error estimate (≤ 1 meets the
// tolerances).
int Integrator::TrialFehlberg(IntegrationSystem& system, double t, const std::vector<double>& y, double h,
                              double* error) {
  const std::size_t n = y.size();
  const double* y0 = y.data();
  double* stage = stage_.data();
  int code = FirstStage(system, t, y0, h);
  if (code != kOk) return code;
  if (!StageState<1>(n, y0, k_, h, stage)) return NotFinite(t, true);
  if ((code = EvaluateUnchecked(system, t + kC[1] * h, stage, k_[1].data(), h)) != kOk) return code;
  if (!StageState<2>(n, y0, k_, h, stage)) return NotFinite(t + kC[1] * h);
  if ((code = EvaluateUnchecked(system, t + kC[2] * h, stage, k_[2].data(), h)) != kOk) return code;
  if (!StageState<3>(n, y0, k_, h, stage)) return NotFinite(t + kC[2] * h);
  if ((code = EvaluateUnchecked(system, t + kC[3] * h, stage, k_[3].data(), h)) != kOk) return code;
  if (!StageState<4>(n, y0, k_, h, stage)) return NotFinite(t + kC[3] * h);
  if ((code = EvaluateUnchecked(system, t + kC[4] * h, stage, k_[4].data(), h)) != kOk) return code;
  if (!StageState<5>(n, y0, k_, h, stage)) return NotFinite(t + kC[4] * h);
  if ((code = EvaluateUnchecked(system, t + kC[5] * h, stage, k_[5].data(), h)) != kOk) return code;
  // The trial state and the error norm in one pass (the weights of the second stage are zero).
  const double* k0 = k_[0].data();
  const double* k2 = k_[2].data();
  const double* k3 = k_[3].data();
  const double* k4 = k_[4].data();
  const double* k5 = k_[5].data();
  double* trial = trial_.data();
  double worst = 0.0;
  const auto judge = [&](std::size_t i, double err) {
    const double scale = absTolerance_ + relTolerance_ * std::max(std::fabs(y0[i]), std::fabs(trial[i]));
    const double ratio = std::fabs(h * err) / scale;
    worst = ratio > worst ? ratio : worst;
  };
  const bool finite = SweepCheckingFinite(
      n, k5,
      [&](std::size_t i) {
        const Pair c0 = Load(k0 + i), c2 = Load(k2 + i), c3 = Load(k3 + i), c4 = Load(k4 + i),
                   c5 = Load(k5 + i);
        const Pair inc = kB5[0] * c0 + kB5[2] * c2 + kB5[3] * c3 + kB5[4] * c4 + kB5[5] * c5;
        const Pair err = kE[0] * c0 + kE[2] * c2 + kE[3] * c3 + kE[4] * c4 + kE[5] * c5;
        Store(trial + i, Load(y0 + i) + h * inc);
        judge(i, err[0]);
        judge(i + 1, err[1]);
      },
      [&](std::size_t i) {
        const double inc = kB5[0] * k0[i] + kB5[2] * k2[i] + kB5[3] * k3[i] + kB5[4] * k4[i] + kB5[5] * k5[i];
        trial[i] = y0[i] + h * inc;
        judge(i, kE[0] * k0[i] + kE[2] * k2[i] + kE[3] * k3[i] + kE[4] * k4[i] + kE[5] * k5[i]);
      });
  if (!finite) return NotFinite(t + kC[5] * h);
  *error = worst;
  return kOk;
}

int Integrator::step1(IntegrationSystem& system, double& t, std::vector<double>& y, double endTime) {
  if (method_ < 0 || method_ > 8) ReportError("Integrator::step1(): Некорректный метод интегрирования"_kv);
  const bool implicit = IsImplicit(method_);
  const bool automatic = IsAutomatic();
  const double exponent = method_ == 8 ? 0.5 : method_ == 2 ? 0.2 : 1.0 / 3.0;
  const std::size_t n = y.size();
  for (auto& k : k_) k.resize(n);
  stage_.resize(n);
  trial_.resize(n);
  // A new step: the first stage is evaluated at its first trial.
  firstStageMark_ = 0;

  const double remaining = endTime - t;
  if (!(remaining > 0.0)) return kOk;
  double h = automatic ? (nextStep_ > 0.0 ? nextStep_ : initialStep_) : initialStep_;
  if (automatic) h = std::clamp(h, minStep_, maxStep_);
  const int deskLevel = GetInfoDesk()->GetCount();
  // The step before a trial was cut back to an event's crossing, and the cuts so far.
  double uncut = 0.0;
  int eventCuts = 0;

  for (;;) {
    // The step that lands on the end time (a remainder smaller than a millionth of a step is joined).
    bool lands = false;
    double step = h;
    if (step >= remaining - 1e-6 * step) {
      step = remaining;
      lands = true;
    }
    double error = 0.0;
    const int code = implicit        ? TrialImplicit(system, t, y, step, &error)
                     : method_ == 2 ? TrialFehlberg(system, t, y, step, &error)
                                    : TrialExplicit(system, t, y, step);
    const double floor = HalvingFloor();
    // A failed trial of a constant-step method is retried on halves of its step down to a sixteenth
    // (the next step is the whole step again); below, the run ends with the failure's message, which
    // names the time.
    const double retryFloor = automatic ? floor : std::max(floor, initialStep_ / kConstantStepDivision);
    if (code != kOk) {
      // Constant-step explicit methods end the run; the others halve the step. After iterations that
      // did not converge, an automatic method keeps within that half for a while before it may grow.
      if ((!automatic && !implicit) || step * 0.5 < retryFloor) return code;
      GetInfoDesk()->SetTop(deskLevel);
      h = step * 0.5;
      ++rejections_;
      if (code == kNewton && automatic) {
        newtonCap_ = h;
        newtonCapSteps_ = kNewtonCapSteps;
      }
      continue;
    }
    if (automatic && error > 1.0) {
      if (step > minStep_ * (1.0 + 1e-12)) {
        // Newmark's method and backward Euler shrink to half or less: the step they then hold (see below)
        // is not rejected again soon after. (Park's method starts its history again at every change of
        // the step and is served better by smaller ones.)
        const double judged = implicit ? restartError_ : error;
        h = std::max(minStep_, step * std::clamp(0.9 * std::pow(judged, -exponent), 0.2, method_ == 4 || method_ == 8 ? 0.5 : 0.9));
        ++rejections_;
        continue;
      }
      // At the minimum step the trial is accepted; the miss is reported once per run.
      if (toleranceMisses_++ == 0) firstMissTime_ = t;
    }
    const double tEnd = lands ? endTime : t + step;
    // The checks and the correction see the same normalised state.
    system.Normalize(trial_.data());
    if (!system.CheckTrial(tEnd, trial_.data(), step)) {
      // An event's crossing within the step: the step is cut back to just past it, until the trial ends
      // within the time tolerance after the crossing.
      const double fraction = eventCuts < kEventCuts ? system.TrialEventFraction() : -1.0;
      const double tolerance = std::max(eventInterval_, kEventTime * std::max(1.0, std::fabs(t)));
      if (fraction >= 0.0 && fraction <= 1.0) {
        const double cut = fraction * step + 0.5 * tolerance;
        if ((1.0 - fraction) * step > tolerance && cut < step) {
          GetInfoDesk()->SetTop(deskLevel);
          uncut = std::max(uncut, step);
          h = cut;
          ++eventCuts;
          ++rejections_;
          continue;
        }
      } else if (step * 0.5 >= floor) {
        GetInfoDesk()->SetTop(deskLevel);
        h = step * 0.5;
        ++rejections_;
        continue;
      }
    }
    if (const int corrected = system.Correct(tEnd, trial_.data()); corrected != kOk) {
      if (step * 0.5 < retryFloor) return corrected;
      GetInfoDesk()->SetTop(deskLevel);
      h = step * 0.5;
      ++rejections_;
      continue;
    }
    y.swap(trial_);
    t = tEnd;
    currentStep = step;
    ++steps_;
    if (implicit) AcceptImplicit(y, t, step);
    if (automatic) {
      // A changed step is judged by the error a changed step has (Park's method: see restartError_).
      const double judged = implicit ? restartError_ : error;
      double grow = judged > 0.0 ? std::clamp(0.9 * std::pow(judged, -exponent), 0.2, 5.0) : 5.0;
      // The implicit methods grow the step only as far as their Newton passes keep converging briskly
      // (the ratio of one correction to the one before grows as the step squared); beyond, the passes
      // crawl, diverge, and the step is halved and held for a while.
      // The ratio follows the weight of the positions in the matrix (cq, the square of the formula's
      // factor times the step): Park's method, whose Newmark start weighs them 1/4 and whose next steps
      // may take the two-step formula's 4/9, measures what a step would give by the larger weight.
      if (implicit && newtonContraction_ > 0.0) {
        const double weight = cq_ / (step * step), next = method_ == 6 ? std::max(weight, 4.0 / 9.0) : weight;
        grow = std::min(grow, std::max(1.0, std::sqrt(kContractionAim * weight / (newtonContraction_ * next))));
      }
      // The implicit methods keep the step of an accepted trial (and their history and matrix) unless it
      // can grow enough. Newmark's method and backward Euler: at least double; a step that changes a
      // little at every step breaks the symmetry of the trapezoidal rule, and each change shifts the
      // energy it keeps, which adds up over the swings of a periodic motion into an error of phase far
      // above the tolerances. Park's method, which damps and starts its history again at every change,
      // grows by a quarter or more (held until it may double, its steps stay near half of what its
      // tolerances allow), but by double while its matrices take the rows' derivatives: there rows lose
      // rank at a point, and each change would start its history again, with its starting steps, there.
      const double least = method_ == 6 && rowDerivativeSteps_ == 0 ? kParkGrowth : 2.0;
      if (implicit && grow < least && error <= 1.0) grow = 1.0;
      // And they at most double it: the passes' contraction measured at a step says little of one
      // several times longer, whose passes may diverge (each divergence costs the trial's passes again
      // with fresh derivatives, and then a halving).
      if (implicit) grow = std::min(grow, 2.0);
      // Passes that contract far slower than aimed (the step held while the motion stiffened the rows)
      // halve the step: a pass costs as much at either step, and at half the step the passes contract
      // four times faster, so the half steps take fewer passes in all than the held one crawling towards
      // divergence. Park's method not while the matrices take the rows' derivatives: there rows lose rank
      // at a point, which slows the passes at any step, and a halving would start its history again, with
      // its starting steps, right at the point.
      if (implicit && (method_ != 6 || rowDerivativeSteps_ == 0) && newtonContraction_ > kContractionLimit)
        grow = std::min(grow, 0.5);
      // A step shortened to land on the end time does not shrink the proposal.
      double base = lands ? std::max(step, h) : step;
      // Nor does a step cut back to an event's crossing.
      if (uncut > 0.0 && error <= 1.0) base = std::max(base, uncut);
      nextStep_ = std::clamp(base * grow, minStep_, maxStep_);
      if (newtonCapSteps_ > 0) {
        --newtonCapSteps_;
        nextStep_ = std::max(minStep_, std::min(nextStep_, newtonCap_));
      }
    }
    return kOk;
  }
}

bool Integrator::ReportWarnings() {
  if (toleranceMisses_ == 0) return false;
  const std::int32_t count = toleranceMisses_;
  const double time = firstMissTime_;
  GetInfoDesk()->AddMessage(5200, 80, InfoDesk::kInt, &count, InfoDesk::kDouble, &time);
  toleranceMisses_ = 0;
  return true;
}
