// The time integrator of dynamics runs.
//
// Method numbers: 0 explicit first-order step (constant step), 1 classical Runge–Kutta of order 4
// (constant step), 2 Runge–Kutta–Fehlberg 4(5) with automatic step: the fifth-order solution is
// advanced and the step follows the fourth/fifth-order difference (a bound on the local error) between
// minStep and maxStep by absTolerance and relTolerance. Methods 3..8 (the implicit family) are refused
// by SetParameters in this build; above 8 (or below 0) step1 raises the program error of an invalid
// method.
//
// The integrator works on an IntegrationSystem y' = f(t, y). step1 makes one accepted step towards an
// end time: the last step is shortened to land exactly on it. A trial whose end state the system
// rejects (step and limit checks of the elements) is halved and repeated while the half step is not
// below max(minimum event interval, minStep); at that limit it is accepted. With method 2 a failed
// evaluation is also halved (its desk messages are dropped when a smaller step succeeds); with the
// constant-step methods it ends the run with the evaluation's code.
//
// Failure codes (int, 0 = success): 1 an object or element answered false, 2 velocity limit, 3
// acceleration limit (also: a derivative that is not a finite number), 4 reactions inconsistent, 5
// implicit iterations did not converge, 6 position correction failed, 7 velocity correction failed, 8
// event not bracketed, 9 step below minimum.
#pragma once

#include <vector>

class IntegrationSystem {
 public:
  virtual ~IntegrationSystem() = default;
  // dy := f(t, y). 0 on success, else a failure code (the system has queued its own message).
  virtual int Derivatives(double t, const double* y, double* dy) = 0;
  // Whether a trial step of size h ending at (t, y) may be accepted; false halves it.
  virtual bool CheckTrial(double t, const double* y, double h) { return true; }
  // Brings an accepted state back onto its manifold (unit quaternions).
  virtual void Normalize(double* y) {}
  // Told the step in use before every evaluation.
  virtual void StepInUse(double h) {}
  // Corrects an accepted trial state at time t in place: 0, or a failure code (6, 7) that halves the
  // step like a failed evaluation.
  virtual int Correct(double t, double* y) { return 0; }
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

  // The step in use: set before every evaluation of the right-hand side (force elements read it).
  double currentStep = 0.0;

 private:
  int Evaluate(IntegrationSystem& system, double t, const double* y, double* dy, double h);
  int TrialExplicit(IntegrationSystem& system, double t, const std::vector<double>& y, double h);
  int TrialFehlberg(IntegrationSystem& system, double t, const std::vector<double>& y, double h, double* error);
  double HalvingFloor() const;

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
  std::vector<double> stage_;
  std::vector<double> trial_;
};
