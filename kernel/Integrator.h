// The time integrator of dynamics runs.
//
// Method numbers: 0 explicit first-order step (constant step), 1 classical Runge–Kutta of order 4
// (constant step), 2 Runge–Kutta–Fehlberg 4(5) with automatic step: the fifth-order solution is
// advanced and the step follows the fourth/fifth-order difference (a bound on the local error) between
// minStep and maxStep by absTolerance and relTolerance. Methods 3..8 are implicit (see ImplicitSystem):
// 3/4 Newmark (β = ¼, γ = ½), 5/6 Park's stiffly stable three-step method (started by a Newmark step and
// the two-step backward difference formula, restarted after every change of the step and whenever the
// state handed in is not the one the last step gave), 7/8 backward Euler; odd constant step, even
// automatic. Above 8 (or below 0) step1 raises the program error of an invalid method.
//
// Implicit step from (t, y) with step h: the unknowns d are the derivatives of the velocities and the
// first-order values at t + h. Each scheme gives predictors Ũ, x̃, θ̃ (θ a rotation vector in the body's
// axes at t) and weights cu, cq so that U = Ũ + cu·d, x = x̃ + cq·d_v, p = p(t)·exp(θ̃ + cq·d_ω):
// Newmark cu = h/2, cq = h²/4; backward Euler cu = h, cq = h²; the backward difference formula
// x(t+h) = c·h·ẋ(t+h) + Σ αⱼ x(t−jh) gives cu = c·h, cq = c²h² (c = 2/3 with two steps, 0.6 for Park).
// Newton passes on the residual r = d − f(y(d)) (the system's constrained derivatives) solve the
// system's iteration matrix (ImplicitSystem::SolveNewton). A system that allows it carries the
// multipliers of its constraint rows as unknowns of the passes instead (ImplicitSystem::
// StartMultiplierPasses): from the pass whose matrix was factorised within the trial on, each pass takes
// the residual of the equations of motion and of the rows with the multipliers it holds, which needs no
// solve for them; the passes before take full evaluations (a matrix of an earlier step has rows that
// lag behind, and the multipliers' corrections through them would cost passes). Both converge to the
// same solution, which the run's evaluation of the accepted state completes. The passes start from d
// of the last accepted step, moved along the line through the d of the last two accepted steps when
// both exist (d(t) + h/h₋₁·(d(t) − d(t − h₋₁))), and from d(t) alone after the history restarted; the
// restart after a pass that does not shrink the correction begins at d(t). The factorised matrix serves
// NLT_NIterNoA passes (also across steps while the step is unchanged), the force derivative matrices
// serve while their age is within LMMatrLife_time and LMMatrLife_steps passes. Converged when the
// correction moves the state by at most a hundredth of the tolerances: for every unknown, cq·|Δd| on
// its position (translations against absTolerance + relTolerance·|x|, turns against absTolerance) and
// cu·|Δd| on its velocity or first-order value (against absTolerance + relTolerance·|value|); the
// constant-step methods measure so against 1e-8 and 1e-8. The unknowns are so scaled by what they move:
// the angular acceleration of a body about an axis of tiny inertia, whose value carries the round-off
// of the moments divided by that inertia, does not hold the iterations while the turn it makes is far
// below the tolerances; and a looser tolerance asks fewer passes. (A correction within
// 1e-8·max(1, |d|∞) converges as well.) A pass that does not shrink a correction when both moved the state
// by at most 0.3 of the tolerances has met the round-off of the derivatives (the angular accelerations of
// a body of tiny inertia scatter so from pass to pass whatever the matrix): the passes have converged as
// far as the evaluations allow. Any other pass that does not shrink the correction, or NLT_maxNIter passes
// without convergence, recompute the derivative matrices once and start the iterations again; failing
// that, the trial fails with code 5 and desk message (5200, 77), which names the time, and is halved
// like a rejected trial (the message goes when a smaller step succeeds); an automatic method then takes
// no step longer than that half for the next 20 accepted steps.
// Error estimates of the automatic implicit methods, on the positions (translations and rotation
// vectors): Newmark h²/12·(a(t+h) − a(t)) (exponent 1/3); Park the difference from the quadratic
// extrapolation of the last three states over 11 (1/3; while it starts h²/12·Δa after the Newmark step,
// 2h²/9·Δa after the two-step formula); backward Euler
// h²/2·Δa on positions and h/2·Δd on velocities and first-order values (1/2). The step changes within
// [minStep, maxStep] by 0.9·err^(−1/p): a rejected trial is repeated with at most 0.9 of its step
// (Newmark and backward Euler: half), an accepted one keeps its step unless it may grow by a factor of two
// or more (Park's method: by a quarter or more while its matrices do not take the rows' derivatives),
// and at most doubles it. Park's method judges a change of the step (growth and rejection) by its
// estimate taken to the two-step formula's error constant 2/9 (×8/3 after the Newmark start, ×20/9 after
// a step of Park's formula): a changed step starts the history again with that formula's step. The
// Newton passes bound the step too: it grows only while the largest
// ratio of a pass's correction to the one before stays below 0.2 at the grown step (the ratio taken as
// growing with the positions' weight cq in the matrix; for Park's method at the two-step formula's weight
// 4/9·h² at least), and an accepted trial whose ratio passed 0.4 halves the next step (Park's method
// not while its matrices take the rows' derivatives).
//
// The integrator works on an IntegrationSystem y' = f(t, y). step1 makes one accepted step towards an
// end time: the last step is shortened to land exactly on it. A trial whose end state the system
// rejects (step and limit checks of the elements) is halved and repeated while the half step is not
// below max(minimum event interval, minStep); at that limit it is accepted. A trial refused because a
// switching function reaches its level within it is cut back instead to just past the crossing the
// system estimates (TrialEventFraction, by interpolation), and again while the crossing lies more than
// max(minimum event interval, 1e-10·max(1, |t|)) before the trial's end: the event fires at the
// crossing, below minStep if need be (the step control goes on from the step before the cuts). A failed evaluation,
// iteration or correction is also halved (its desk messages are dropped when a smaller step succeeds):
// by the automatic methods down to minStep, by the constant-step methods down to a sixteenth of their
// step, which they take again at the next step (an explicit one ends the run at a failed evaluation).
// Below that, the run ends with the failure's code and message (naming the time).
//
// Failure codes (int, 0 = success): 1 an object or element answered false, 2 velocity limit, 3
// acceleration limit (also: a derivative that is not a finite number), 4 reactions inconsistent, 5
// implicit iterations did not converge, 6 position correction failed, 7 velocity correction failed, 8
// event not bracketed, 9 step below minimum.
#pragma once

#include <cstddef>
#include <vector>

class IntegrationSystem {
 public:
  virtual ~IntegrationSystem() = default;
  // dy := f(t, y). 0 on success, else a failure code (the system has queued its own message).
  virtual int Derivatives(double t, const double* y, double* dy) = 0;
  // Whether a trial step of size h ending at (t, y) may be accepted; false halves it.
  virtual bool CheckTrial(double t, const double* y, double h) { return true; }
  // After CheckTrial refused a trial because a switching function reaches its level within it: the part
  // of the step (0 … 1) after which the first such function reaches it; −1 when it cannot tell (or the
  // refusal was not an event's).
  virtual double TrialEventFraction() const { return -1.0; }
  // Brings an accepted state back onto its manifold (unit quaternions).
  virtual void Normalize(double* y) {}
  // Told the step in use before every evaluation.
  virtual void StepInUse(double h) {}
  // A mark of everything besides (t, y) that the derivatives depend on, were they evaluated with step h
  // in use: within one step, derivatives at one (t, y) with equal marks other than 0 are equal, so that a
  // trial repeated with another step from the same state takes its first stage from the trial before.
  // 0: every evaluation is made. Base: 0.
  virtual unsigned long DerivativesMark(double h) { return 0; }
  // Corrects an accepted trial state at time t in place: 0, or a failure code (6, 7) that halves the
  // step like a failed evaluation.
  virtual int Correct(double t, double* y) { return 0; }
  // The Newton system of the implicit methods; null: the system cannot be integrated implicitly.
  virtual class ImplicitSystem* GetImplicitSystem() { return nullptr; }
};

// What the implicit methods need of a system beyond its derivatives. The state is laid out as
// [Q | U | Z]: per body i the reference point x and the unit quaternion p at 7i, the velocity v (world)
// and ω (body axes) at 7N + 6i, then first-order values Z from 13N to the end. The Newton unknowns are
// the derivatives of U and Z (ẏ from index 7N on), in that layout.
class ImplicitSystem {
 public:
  struct Settings {
    int passesPerMatrix = 3;     // passes served by one factorised matrix
    int maxPasses = 16;          // passes of one step
    long derivativeLife = 10000; // passes served by one computation of the force derivatives
    double derivativeAge = 1.0;  // model time [s] the force derivatives serve
  };
  virtual ~ImplicitSystem() = default;
  virtual int BodyCount() const = 0;
  virtual Settings GetSettings() const = 0;
  // Makes and factorises the iteration matrix for the weights cu (velocities and first-order values) and
  // cq (positions) at the state (t, y) of the system's last evaluation; with refresh the force
  // derivative matrices are computed first (else those of an earlier call serve). False when the matrix
  // cannot be factorised.
  virtual bool PrepareNewton(double t, const double* y, double cu, double cq, bool refresh) = 0;
  // The correction delta of the unknowns for the residual r (both in the unknowns' layout).
  virtual bool SolveNewton(const double* r, double* delta) = 0;
  // The next PrepareNewton also takes how the rows' equations G·d + h follow the positions and velocities
  // at the unknowns d (kept until then): the terms that decide the passes where rows lose rank at a
  // point. With again false it keeps those its last matrix took while the rows stay as they were then
  // (computed at d only otherwise). Base: nothing.
  virtual void TakeRowDerivatives(const double* d, bool again) {}

  // Passes with multipliers of their own. A system whose derivatives are constrained by rows with
  // multipliers λ (M·ḋ = f + Jᵀλ, G·d + h = c) may carry λ as unknowns of the passes: the residual then
  // needs the forces and the rows at the trial state but no solve for λ. Asked at the start of every
  // trial from time t with step h (and again when its passes start over): whether this trial's passes
  // may be made so. The multipliers start from those of the system's last full evaluation (made at t),
  // moved along the line through those of the two last times it was asked at. Base: never.
  virtual bool StartMultiplierPasses(double t, double h) { return false; }
  // The passes go on with multipliers from here: those of the start (see above), or, after passes
  // without (afterPasses), those of the last full evaluation with the rows' part of the last
  // SolveNewton added.
  virtual void TakeMultipliers(bool afterPasses) {}
  // One such pass at the trial state (t, y) of the unknowns d: r := d − W·(f + Jᵀλ) (W the inverse
  // masses; the unknowns' layout), the rows' residuals G·d + h − c kept for the next solve. 0, a
  // failure code, or kNoMultiplierPass when the passes cannot go on so (the rows changed): the trial's
  // remaining passes then take full evaluations. matrixFollows: PrepareNewton comes next at this state
  // (the system may take what the matrix needs while it makes the residual).
  static constexpr int kNoMultiplierPass = -1;
  virtual int MultiplierResidual(double t, const double* y, const double* d, double* r, bool matrixFollows) {
    return kNoMultiplierPass;
  }
  // The correction of the unknowns for the residual of the last MultiplierResidual and the rows'
  // residuals kept with it (the matrix of PrepareNewton); the multipliers take their correction.
  virtual bool SolveWithMultipliers(const double* r, double* delta) { return false; }
};

class Integrator {
 public:
  enum Code { kOk = 0, kObjectFailed = 1, kVelocityLimit = 2, kAccelerationLimit = 3, kReactions = 4,
              kNewton = 5, kPositionCorrection = 6, kVelocityCorrection = 7, kEventNotBracketed = 8,
              kMinimumStep = 9 };

  Integrator();

  // Stores the run settings. The second argument is a start-time offset (0 for none). Refused, with
  // desk message (5200, 79) naming the value, when a step is not a positive finite number (the
  // initial step of every method; minStep and maxStep of method 2, and maxStep below minStep), a
  // tolerance is negative or not finite, or the method is not one of 0, 1, 2; the settings are then
  // unchanged.
  bool SetParameters(int method, double startOffset, double initialStep, double minStep, double maxStep,
                     double absTolerance, double relTolerance);
  // Relative precision of event characteristics and the minimum event interval [s] (0 for none).
  void SetEventParameters(double precision, double minInterval);

  // Checks a run from startTime to endTime before anything runs: the end must lie after the start and
  // both be finite; otherwise desk message (5200, 79) and false.
  bool CheckRun(double startTime, double endTime) const;
  // Starts step control afresh (the next step is the initial step); clears the warning counts.
  void Reset();
  // A new initial step (a positive finite value) without touching the counts and the history.
  void SetInitialStep(double h) {
    if (h > 0.0 && h < 1e300) initialStep_ = h;
  }

  // One accepted step from (t, y) towards endTime; t and y become the accepted state. 0 or a failure
  // code; on failure t and y are left at the last accepted state.
  int step1(IntegrationSystem& system, double& t, std::vector<double>& y, double endTime);

  // Reports once, on the desk, the steps that were accepted at the minimum step without meeting the
  // tolerances (warning (5200, 80)); true when it reported.
  bool ReportWarnings();

  int GetMethod() const { return method_; }
  bool IsAutomatic() const { return method_ == 2 || method_ == 4 || method_ == 6 || method_ == 8; }
  double GetInitialStep() const { return initialStep_; }
  double GetMinStep() const { return minStep_; }
  double GetMaxStep() const { return maxStep_; }
  double GetCurrentStep() const { return currentStep; }
  // Accepted steps and derivative evaluations since Reset.
  long GetStepCount() const { return steps_; }
  long GetEvaluationCount() const { return evaluations_; }
  // Implicit methods since Reset: Newton passes, factorised matrices, computations of the force
  // derivatives.
  long GetNewtonPassCount() const { return newtonPasses_; }
  long GetFactorizationCount() const { return factorizations_; }
  long GetDerivativeCount() const { return derivativeRefreshes_; }
  // Trials rejected since Reset (error above the tolerances, a failed evaluation or Newton iteration, a
  // rejected end state or correction: each repeated with a smaller step).
  long GetRejectionCount() const { return rejections_; }
  static bool IsImplicit(int method) { return method >= 3 && method <= 8; }

  // The step in use: set before every evaluation of the right-hand side (force elements read it).
  double currentStep = 0.0;

 private:
  int Evaluate(IntegrationSystem& system, double t, const double* y, double* dy, double h);
  // The evaluation without the check of its derivatives: the explicit trials make it in the sweep that
  // takes them into the next stage (NotFinite when it fails).
  int EvaluateUnchecked(IntegrationSystem& system, double t, const double* y, double* dy, double h);
  // Derivatives evaluated at t that are not all finite numbers: desk message (5200, 72) naming the time,
  // and the code of the acceleration limit; a first stage so (firstStage) is not taken by another trial.
  int NotFinite(double t, bool firstStage = false);
  // The first stage of an explicit trial from (t, y) into k_[0]: taken from the last trial of the step
  // when that started from the same state and the system's mark for h is the one it had (see
  // IntegrationSystem::DerivativesMark), else evaluated (unchecked: the trial's first sweep checks it).
  int FirstStage(IntegrationSystem& system, double t, const double* y, double h);
  // Whether x[0..n) are all finite numbers.
  static bool AllFinite(const double* x, std::size_t n);
  int TrialExplicit(IntegrationSystem& system, double t, const std::vector<double>& y, double h);
  int TrialFehlberg(IntegrationSystem& system, double t, const std::vector<double>& y, double h, double* error);
  double HalvingFloor() const;
  // Implicit methods (IntegratorImplicit.cpp).
  int TrialImplicit(IntegrationSystem& system, double t, const std::vector<double>& y, double h, double* error);
  int StartImplicit(IntegrationSystem& system, ImplicitSystem& implicit, double t, const std::vector<double>& y);
  // A pass's residual r_ at (t, trial_) for d_ with the system's multipliers; counted as an evaluation.
  int MultiplierResidual(IntegrationSystem& system, ImplicitSystem& implicit, double t, double h, bool matrixFollows);
  void Predict(const ImplicitSystem& implicit, const std::vector<double>& y, double h, int order);
  void StateOf(int bodies, const std::vector<double>& y, const double* d);
  double ImplicitError(int bodies, const std::vector<double>& y, double h, int order) const;
  void AcceptImplicit(const std::vector<double>& y, double t, double h);
  int ImplicitOrder() const;

  int method_ = 2;
  double startOffset_ = 0.0;
  double initialStep_ = 0.01;
  double minStep_ = 1e-4;
  double maxStep_ = 0.1;
  double absTolerance_ = 1e-3;
  double relTolerance_ = 1e-3;
  double eventPrecision_ = 0.0;
  double eventInterval_ = 0.0;
  double nextStep_ = 0.0;  // the automatic method's proposal for the next step; 0 = start afresh
  long steps_ = 0;
  long evaluations_ = 0;
  int toleranceMisses_ = 0;
  double firstMissTime_ = 0.0;
  // Scratch of the stages and the trial state, sized to the system at each step.
  std::vector<double> k_[6];
  unsigned long firstStageMark_ = 0;  // k_[0] holds the derivatives at the step's start with this mark (0: not)
  std::vector<double> stage_;
  std::vector<double> trial_;

  // Implicit methods: the accepted states of the history (newest first, all a step h_ apart), the
  // derivatives at the newest, the solution of the last trial, predictors and scratch.
  std::vector<double> past_[3];
  int pastCount_ = 0;
  double pastTime_ = 0.0;
  double pastStep_ = 0.0;
  std::vector<double> pastD_;
  // The derivatives of the accepted state before the newest (the newest came from it by pastStep_),
  // valid after an accepted implicit step until the history restarts.
  std::vector<double> earlierD_;
  bool earlierValid_ = false;
  std::vector<double> d_, r_, delta_, dy_, base_, theta_;
  // Per atom the turns from the step's start to the orientations of the two older states of the
  // history (3 + 3), made by the predictor of a three-step formula for its error estimate.
  std::vector<double> pastTurns_;
  ImplicitSystem* implicit_ = nullptr;
  double matrixCu_ = 0.0, matrixCq_ = 0.0;
  int matrixPasses_ = -1;      // passes made with the factorised matrix; −1: none
  double derivativeTime_ = 0.0;
  long derivativePasses_ = -1; // passes made with the force derivatives; −1: none
  double cu_ = 0.0, cq_ = 0.0;
  long newtonPasses_ = 0;
  long factorizations_ = 0;
  long derivativeRefreshes_ = 0;
  long rejections_ = 0;
  // After Newton iterations that did not converge: the largest step of the next accepted steps.
  static constexpr int kNewtonCapSteps = 20;
  // The smallest part of its step a constant-step method retries a failed trial on.
  static constexpr double kConstantStepDivision = 16.0;
  // An event's crossing: the time tolerance per unit of max(1, |t|), and the most cuts of one step.
  static constexpr double kEventTime = 1e-10;
  static constexpr int kEventCuts = 40;
  double newtonCap_ = 0.0;
  int newtonCapSteps_ = 0;
  // The largest ratio of a Newton correction to the one before in the passes of the last implicit
  // trial, and the ratio the step control keeps it under: the ratio grows as the square of the step
  // where the matrix misses terms of the order of the step squared (the rows' forces turning with the
  // bodies), and passes near 1 crawl or diverge.
  double newtonContraction_ = 0.0;
  static constexpr double kContractionAim = 0.2;
  // The ratio above which the next step is halved.
  static constexpr double kContractionLimit = 0.4;
  // The least growth for which Park's method changes an accepted step (and starts its history again)
  // while its matrices do not take the rows' derivatives.
  static constexpr double kParkGrowth = 1.25;
  // After a trial whose passes converged only with the rows' derivatives in the matrix (rows that lose
  // rank at a point): the count of trials that take them from their first matrix on.
  static constexpr int kRowDerivativeSteps = 16;
  int rowDerivativeSteps_ = 0;
  // The error estimate of the last implicit trial as a changed step would meet it: Park's method takes it
  // to the two-step formula's error constant (see TrialImplicit); the other methods, the estimate itself.
  double restartError_ = 0.0;
};
