// The implicit methods of the integrator (3..8): predictors, Newton passes, error estimates and the
// history of the multistep methods. See Integrator.h.
#include "kernel/Integrator.h"

#include "kvcore/kvmath.h"
#include "kvcore/kvstring.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNewtonTolerance = 1e-8;
// The share of the tolerances a converged correction may move the state by, and the tolerances the
// constant-step methods measure it against.
constexpr double kNewtonShare = 0.01;
constexpr double kConstantStepTolerance = 1e-8;
// The share of the tolerances within which passes that no longer shrink their correction have met the
// round-off of the derivatives (see the passes).
constexpr double kNewtonFloorShare = 0.3;

// Backward difference formulas x(t+h) = c·h·ẋ(t+h) + Σ αⱼ x(t−jh) of one, two and three steps (the
// three-step one is Park's).
struct Formula {
  double c;
  double alpha[3];
};
constexpr Formula kFormulas[3] = {{1.0, {1.0, 0.0, 0.0}},
                                  {2.0 / 3.0, {4.0 / 3.0, -1.0 / 3.0, 0.0}},
                                  {0.6, {1.5, -0.6, 0.1}}};

quaternion Quat(const double* q) { return quaternion(q[0], q[1], q[2], q[3]); }

// The unit quaternion of the rotation vector θ.
quaternion Exp(const vector3& theta) {
  const double angle = EuclidNorm(theta);
  if (angle == 0.0) return quaternion(1.0, 0.0, 0.0, 0.0);
  return quaternion(theta / angle, angle);
}

// The rotation vector of a unit quaternion (the shorter turn).
vector3 Log(quaternion q) {
  if (q.q0 < 0.0) q = -1.0 * q;
  const vector3 v(q.q1, q.q2, q.q3);
  const double s = EuclidNorm(v);
  if (s == 0.0) return vector3();
  const double angle = 2.0 * std::atan2(s, q.q0);
  return v * (angle / s);
}

}  // namespace

// Method 3/4: 0 (Newmark); 7/8: 1; 5/6: the formula the history allows (2 or 3 steps), started by a
// Newmark step (second order like the formulas that follow it).
int Integrator::ImplicitOrder() const {
  if (method_ == 3 || method_ == 4) return 0;
  if (method_ == 7 || method_ == 8) return 1;
  return pastCount_ < 2 ? 0 : std::min(pastCount_, 3);
}

int Integrator::StartImplicit(IntegrationSystem& system, ImplicitSystem& implicit, double t,
                              const std::vector<double>& y) {
  if (&implicit != implicit_) {
    implicit_ = &implicit;
    matrixPasses_ = -1;
    derivativePasses_ = -1;
    pastCount_ = 0;
  }
  // The history goes on only from the state the last step gave.
  if (pastCount_ > 0 && pastTime_ == t && past_[0] == y) return kOk;
  const std::size_t n = y.size();
  dy_.resize(n);
  const int code = Evaluate(system, t, y.data(), dy_.data(), initialStep_);
  if (code != kOk) return code;
  const std::size_t start = 7 * static_cast<std::size_t>(implicit.BodyCount());
  pastD_.assign(dy_.begin() + static_cast<long>(start), dy_.end());
  earlierValid_ = false;
  past_[0] = y;
  pastCount_ = 1;
  pastTime_ = t;
  pastStep_ = 0.0;
  return kOk;
}

void Integrator::Predict(const ImplicitSystem& implicit, const std::vector<double>& y, double h, int order) {
  const int N = implicit.BodyCount();
  const std::size_t off = 7 * static_cast<std::size_t>(N), n = y.size(), nd = n - off;
  base_.assign(n, 0.0);
  theta_.assign(3 * static_cast<std::size_t>(N), 0.0);
  if (order == 0) {
    // Newmark, β = ¼, γ = ½.
    cu_ = 0.5 * h;
    cq_ = 0.25 * h * h;
    for (std::size_t k = 0; k < nd; ++k) base_[off + k] = y[off + k] + 0.5 * h * pastD_[k];
    for (int i = 0; i < N; ++i) {
      const double* u = &y[off + 6 * i];
      const double* a = &pastD_[6 * i];
      for (int c = 0; c < 3; ++c) {
        base_[7 * i + c] = y[7 * i + c] + h * u[c] + cq_ * a[c];
        theta_[3 * i + c] = h * u[3 + c] + cq_ * a[3 + c];
      }
    }
    return;
  }
  const Formula& f = kFormulas[order - 1];
  cu_ = f.c * h;
  cq_ = cu_ * cu_;
  for (std::size_t k = 0; k < nd; ++k) {
    double sum = 0.0;
    for (int j = 0; j < order; ++j) sum += f.alpha[j] * past_[j][off + k];
    base_[off + k] = sum;
  }
  pastTurns_.resize(6 * static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) {
    const quaternion inverse = Quat(&y[7 * i + 3]).Conjugate();
    vector3 theta;
    for (int j = 1; j < order; ++j) {
      const vector3 turn = Log(inverse * Quat(&past_[j][7 * i + 3]));
      double* kept = &pastTurns_[6 * static_cast<std::size_t>(i) + 3 * (j - 1)];
      kept[0] = turn.x, kept[1] = turn.y, kept[2] = turn.z;
      theta += f.alpha[j] * turn;
    }
    for (int c = 0; c < 3; ++c) {
      double x = 0.0;
      for (int j = 0; j < order; ++j) x += f.alpha[j] * past_[j][7 * i + c];
      base_[7 * i + c] = x + cu_ * base_[off + 6 * i + c];
    }
    theta_[3 * i + 0] = theta.x + cu_ * base_[off + 6 * i + 3];
    theta_[3 * i + 1] = theta.y + cu_ * base_[off + 6 * i + 4];
    theta_[3 * i + 2] = theta.z + cu_ * base_[off + 6 * i + 5];
  }
}

// trial_ := y(d) from the predictors; y is the state at the start of the step.
void Integrator::StateOf(int N, const std::vector<double>& y, const double* d) {
  const std::size_t off = 7 * static_cast<std::size_t>(N), n = y.size();
  trial_.resize(n);
  for (std::size_t k = off; k < n; ++k) trial_[k] = base_[k] + cu_ * d[k - off];
  for (int i = 0; i < N; ++i) {
    const double* a = d + 6 * i;
    for (int c = 0; c < 3; ++c) trial_[7 * i + c] = base_[7 * i + c] + cq_ * a[c];
    const vector3 theta(theta_[3 * i] + cq_ * a[3], theta_[3 * i + 1] + cq_ * a[4], theta_[3 * i + 2] + cq_ * a[5]);
    const quaternion q = Quat(&y[7 * i + 3]) * Exp(theta);
    trial_[7 * i + 3] = q.q0, trial_[7 * i + 4] = q.q1, trial_[7 * i + 5] = q.q2, trial_[7 * i + 6] = q.q3;
  }
}

int Integrator::TrialImplicit(IntegrationSystem& system, double t, const std::vector<double>& y, double h,
                              double* error) {
  *error = 0.0;
  ImplicitSystem* implicit = system.GetImplicitSystem();
  const double tEnd = t + h;
  auto fail = [&] {
    const double time = tEnd;
    GetInfoDesk()->AddMessage(5200, 77, InfoDesk::kDouble, &time);
    return kNewton;
  };
  if (!implicit) return fail();
  if (const int code = StartImplicit(system, *implicit, t, y); code != kOk) return code;
  const int N = implicit->BodyCount();
  const std::size_t off = 7 * static_cast<std::size_t>(N), n = y.size(), nd = n - off;
  const ImplicitSystem::Settings settings = implicit->GetSettings();
  // The formula in use: the multistep history serves only at the step it was made with.
  if (pastCount_ > 1 && std::fabs(h - pastStep_) > 1e-12 * h) {
    pastCount_ = 1;
  }
  const int order = ImplicitOrder();
  Predict(*implicit, y, h, order);
  if (cu_ != matrixCu_ || cq_ != matrixCq_) matrixPasses_ = -1;

  d_ = pastD_;
  if (earlierValid_ && pastStep_ > 0.0 && earlierD_.size() == nd) {
    const double s = h / pastStep_;
    for (std::size_t k = 0; k < nd; ++k) d_[k] += s * (pastD_[k] - earlierD_[k]);
  }
  r_.resize(nd);
  delta_.resize(nd);
  dy_.resize(n);
  const bool automatic = IsAutomatic();
  const double absTol = automatic ? absTolerance_ : kConstantStepTolerance;
  const double relTol = automatic ? relTolerance_ : kConstantStepTolerance;
  bool refreshed = false;
  double last = 0.0, lastMoved = 0.0;
  int pass = 0;
  newtonContraction_ = 0.0;
  // The passes carry the multipliers of the system's rows when it allows (no solve for them at each
  // pass), from the pass whose matrix is made within the trial on: with a matrix of an earlier step,
  // whose rows lag behind, the multipliers' corrections would reach the unknowns and cost passes. The
  // other passes (and all, once a pass finds the rows changed) take full evaluations.
  bool allowed = implicit->StartMultiplierPasses(t, h);
  bool multipliers = false, matrixOfTrial = false;
  // The matrices take the rows' derivatives by the positions and velocities after passes that diverged
  // with fresh force derivatives but without them, and for a while after a trial that needed them: where
  // rows lose rank at a point (a linkage through its flat position) the rows' velocity terms decide the
  // motion across the lost direction, and a matrix without them leaves the passes there diverging
  // whatever the step. Elsewhere fresh force derivatives bring diverging passes back. The rows'
  // derivatives cost a dozen evaluations of the rows per colour of the atoms: they are computed when
  // the passes turn to them and again when passes diverge with them, and the matrices in between keep
  // them (they do not depend on the step, and converged passes do not depend on the matrix).
  bool rowsFollow = rowDerivativeSteps_ > 0, rowsTaken = rowsFollow;
  for (;;) {
    StateOf(N, y, d_.data());
    const bool expired = derivativePasses_ < 0 || derivativePasses_ >= settings.derivativeLife ||
                         std::fabs(tEnd - derivativeTime_) >= settings.derivativeAge + 1e-16;
    const bool factorise = matrixPasses_ < 0 || matrixPasses_ >= settings.passesPerMatrix || expired;
    if (allowed && !multipliers && (factorise || matrixOfTrial)) {
      implicit->TakeMultipliers(pass > 0);
      multipliers = true;
    }
    if (multipliers) {
      const int code = MultiplierResidual(system, *implicit, tEnd, h, factorise);
      if (code == ImplicitSystem::kNoMultiplierPass)
        multipliers = allowed = false;
      else if (code != kOk)
        return code;
    }
    if (!multipliers) {
      const int code = Evaluate(system, tEnd, trial_.data(), dy_.data(), h);
      if (code != kOk) return code;
      for (std::size_t k = 0; k < nd; ++k) r_[k] = d_[k] - dy_[off + k];
    }
    if (factorise) {
      if (rowsFollow) implicit->TakeRowDerivatives(d_.data(), !rowsTaken);
      rowsTaken = rowsFollow;
      if (!implicit->PrepareNewton(tEnd, trial_.data(), cu_, cq_, expired)) return fail();
      ++factorizations_;
      matrixOfTrial = true;
      if (expired) {
        ++derivativeRefreshes_;
        derivativeTime_ = tEnd;
        derivativePasses_ = 0;
      }
      matrixCu_ = cu_;
      matrixCq_ = cq_;
      matrixPasses_ = 0;
    }
    if (!(multipliers ? implicit->SolveWithMultipliers(r_.data(), delta_.data())
                      : implicit->SolveNewton(r_.data(), delta_.data())))
      return fail();
    ++matrixPasses_;
    ++derivativePasses_;
    ++newtonPasses_;
    ++pass;
    // The correction, its size and that of the new derivatives in one pass, and how far it moves the
    // state against the tolerances.
    double change = 0.0, size = 0.0, moved = 0.0;
    for (std::size_t k = 0; k < nd; ++k) {
      const double step = std::fabs(delta_[k]);
      change = std::max(change, step);
      d_[k] += delta_[k];
      size = std::max(size, std::fabs(d_[k]));
      // The value it moves (velocity or first-order value) and, for a body's unknown, its position.
      moved = std::max(moved, cu_ * step / (absTol + relTol * std::fabs(trial_[off + k])));
      if (k < 6 * static_cast<std::size_t>(N)) {
        const std::size_t body = k / 6, c = k % 6;
        const double scale = c < 3 ? absTol + relTol * std::fabs(trial_[7 * body + c]) : absTol;
        moved = std::max(moved, cq_ * step / scale);
      }
    }
    const bool finite = std::isfinite(change);
    if (finite && (moved <= kNewtonShare || change <= kNewtonTolerance * std::max(1.0, size))) break;
    const bool stalled = pass > 1 && change >= last;
    // A pass that does not shrink a correction when both moved the state by less than 0.3 of the
    // tolerances has met the round-off of the derivatives: the angular accelerations of a body of tiny
    // inertia carry the round-off of the moments over that inertia, and scatter by that much from pass to
    // pass whatever the matrix. The passes have then converged as far as the evaluations allow. (A larger
    // share would let passes that merely crawl, as where rows lose rank, leave errors of the order of the
    // tolerance at every step, which add up over a run.)
    if (finite && stalled && moved <= kNewtonFloorShare && lastMoved <= kNewtonFloorShare) break;
    const bool diverging = !finite || stalled || pass >= settings.maxPasses;
    // The ratio of successive corrections tells how the passes converge only while the corrections are
    // above that round-off.
    if (pass > 1 && last > 0.0 && lastMoved > kNewtonFloorShare)
      newtonContraction_ = std::max(newtonContraction_, change / last);
    last = change;
    lastMoved = moved;
    if (!diverging) continue;
    // Fresh derivative matrices once, then (where they were not in the matrix) the rows' derivatives
    // once, then the trial fails.
    if (refreshed && rowsFollow) return fail();
    if (refreshed) {
      rowsFollow = true;
    } else {
      refreshed = true;
      derivativePasses_ = -1;
    }
    matrixPasses_ = -1;
    rowsTaken = false;
    d_ = pastD_;
    pass = 0;
    newtonContraction_ = 0.0;
    multipliers = matrixOfTrial = false;
    allowed = allowed && implicit->StartMultiplierPasses(t, h);
  }
  if (refreshed && rowsFollow)
    rowDerivativeSteps_ = kRowDerivativeSteps;
  else if (rowDerivativeSteps_ > 0)
    --rowDerivativeSteps_;
  StateOf(N, y, d_.data());
  *error = ImplicitError(N, y, h, order);
  // A changed step of Park's method starts the history again with a Newmark step and a two-step step:
  // the step control judges a change by the estimate taken to the two-step formula's error constant
  // (the local error of the positions over h³ times their third derivative: Newmark 1/12, the two-step
  // formula 2/9, Park's 1/10), the largest of the three, so that the two-step step after a change is not
  // rejected. Without it a step grown on a Newmark step's small estimate is rejected at its two-step
  // step, shrunk, grown again, and so on in a cycle.
  restartError_ = *error;
  if (method_ == 6) restartError_ *= (2.0 / 9.0) / (order == 0 ? 1.0 / 12.0 : order == 2 ? 2.0 / 9.0 : 0.1);
  return kOk;
}

int Integrator::MultiplierResidual(IntegrationSystem& system, ImplicitSystem& implicit, double t, double h,
                                   bool matrixFollows) {
  currentStep = h;
  system.StepInUse(h);
  ++evaluations_;
  const int code = implicit.MultiplierResidual(t, trial_.data(), d_.data(), r_.data(), matrixFollows);
  if (code != kOk) return code;
  if (!AllFinite(r_.data(), r_.size())) {
    const kvstring none;
    const double time = t;
    GetInfoDesk()->AddMessage(5200, 72, InfoDesk::kText, &none, InfoDesk::kDouble, &time);
    return kAccelerationLimit;
  }
  return kOk;
}

double Integrator::ImplicitError(int N, const std::vector<double>& y, double h, int order) const {
  if (!IsAutomatic()) return 0.0;
  const std::size_t off = 7 * static_cast<std::size_t>(N), n = y.size();
  double worst = 0.0;
  auto take = [&](double e, double value) {
    worst = std::max(worst, std::fabs(e) / (absTolerance_ + relTolerance_ * std::fabs(value)));
  };
  if (method_ == 6 && order == 3) {
    // Park: the distance from the quadratic extrapolation of the last three states, for the positions, the
    // turns and every first-order value, the velocities among them. The method loses a little energy in
    // each step; a velocity's error, left out of the estimate, would add up over a run into a drift of
    // phase far above the tolerance that the positions' own errors keep.
    for (int i = 0; i < N; ++i) {
      for (int c = 0; c < 3; ++c) {
        const double predicted = 3.0 * y[7 * i + c] - 3.0 * past_[1][7 * i + c] + past_[2][7 * i + c];
        take((trial_[7 * i + c] - predicted) / 11.0, trial_[7 * i + c]);
      }
      const quaternion inverse = Quat(&y[7 * i + 3]).Conjugate();
      const vector3 now = Log(inverse * Quat(&trial_[7 * i + 3]));
      const double* turns = &pastTurns_[6 * static_cast<std::size_t>(i)];  // from Predict
      const vector3 predicted = -3.0 * vector3(turns[0], turns[1], turns[2]) + vector3(turns[3], turns[4], turns[5]);
      const vector3 e = (now - predicted) / 11.0;
      take(e.x, 0.0), take(e.y, 0.0), take(e.z, 0.0);
    }
    for (std::size_t k = off; k < n; ++k) {
      const double predicted = 3.0 * y[k] - 3.0 * past_[1][k] + past_[2][k];
      take((trial_[k] - predicted) / 11.0, trial_[k]);
    }
    return worst;
  }
  const double factor = method_ == 8 ? 0.5 : order == 2 ? 2.0 / 9.0 : 1.0 / 12.0;
  for (int i = 0; i < N; ++i)
    for (int c = 0; c < 6; ++c) {
      const double e = factor * h * h * (d_[6 * i + c] - pastD_[6 * i + c]);
      take(e, c < 3 ? trial_[7 * i + c] : 0.0);
    }
  if (method_ == 8) {
    for (std::size_t k = off; k < n; ++k) take(0.5 * h * (d_[k - off] - pastD_[k - off]), trial_[k]);
  }
  return worst;
}

void Integrator::AcceptImplicit(const std::vector<double>& y, double t, double h) {
  const bool sameStep = pastCount_ == 1 || std::fabs(h - pastStep_) <= 1e-12 * h;
  if (sameStep) {
    past_[2].swap(past_[1]);
    past_[1].swap(past_[0]);
    pastCount_ = std::min(pastCount_ + 1, 3);
  } else {
    past_[1].swap(past_[0]);
    pastCount_ = 2;
  }
  past_[0] = y;
  pastTime_ = t;
  pastStep_ = h;
  earlierD_.swap(pastD_);
  earlierValid_ = true;
  pastD_ = d_;
}
