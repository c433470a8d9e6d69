// The search for the static equilibrium of a computational model: pseudo-transient continuation.
//
// From the atoms' positions with zero velocities, steps of backward Euler (Integrator method 7, Newton
// on the accelerations and multipliers under the model's constraints) are taken, and after every
// accepted step every velocity is set to zero again, so that each step solves M·(Q′ − Q)/h² = f(Q′): a
// regularised Newton step on the static problem that becomes a pure Newton step as h grows. The step
// starts at initialStep, doubles after a step whose iterations converged within twice the passes one
// matrix serves (NLT_NIterNoA) and halves after a failed one, within [minStep, maxStep] (a failure below
// minStep ends the search with the step's message: true when the last state was within the tolerances).
//
// After every step the largest acceleration of the free atoms at zero velocity, max(|v̇|, |ω̇|, |q̈|) with
// the modal accelerations of flexible atoms (whose modal velocities are set to zero with the rest), is
// the search's measure (the value of the "sysVLR_maxaccel1" variable). The search has converged when it
// is within absTolerance + relTolerance·a_ref, a_ref its value at the start (1 when that is 0), and what
// is left to move, estimated from the contraction of the last two steps' largest moves (lengths over the
// model's size), is below restTolerance (1e-11 unless the project says otherwise); a search whose steps
// run out with its measure within the tolerances has converged as far as they allowed.
//
// Prediction: every stepsPerPoint steps the positions are kept as a base point; with predictionPoints +
// 1 base points the limit of each coordinate is extrapolated from the last three by Aitken's Δ² (a
// coordinate whose differences do not shrink keeps its last value), the model is moved there and
// projected onto its constraints, and the jump is kept only when it lowers the largest acceleration; the
// base points start again either way.
//
// After iterations steps with the measure above its tolerances: desk message (5200, 78) with the count,
// false. A stop request ends the search with true.
#pragma once

#include <functional>
#include <vector>

class Integrator;
class mvkGearModel;

struct EquilibriumSettings {
  double initialStep = 1e-4;
  double minStep = 1e-8;
  double maxStep = 100.0;
  double absTolerance = 0.01;
  double relTolerance = 0.01;
  // What may be left to move when the search ends, relative to the model's length.
  double restTolerance = 1e-11;
  int iterations = 100;
  bool usePrediction = true;
  int predictionPoints = 4;  // base points beyond the first
  int stepsPerPoint = 5;
};

class EquilibriumSearch {
 public:
  EquilibriumSearch(mvkGearModel& model, Integrator& integrator, const EquilibriumSettings& settings);

  // Called after every step with the step count (the accepted state evaluated and accepted by the
  // model); false ends the search with false.
  std::function<bool(long step)> output;

  // Searches from the model's current state at model time t with the integrator set to method 7 and the
  // search's steps (its earlier settings are replaced); see the file comment.
  bool Run(double t);

  double GetMaxAcceleration() const { return maxAcceleration_; }
  long GetStepCount() const { return steps_; }
  int GetPredictionsTaken() const { return predictions_; }
  bool Converged() const { return converged_; }

 private:
  double MaxAcceleration() const;
  void ZeroVelocities(std::vector<double>& y) const;
  bool Predict(double t, std::vector<double>& y);
  // The largest change of a position coordinate between two states, lengths over the model's scale.
  double LargestMove(const std::vector<double>& from, const std::vector<double>& to) const;

  mvkGearModel& model_;
  Integrator& integrator_;
  EquilibriumSettings settings_;
  std::vector<std::vector<double>> points_;
  double maxAcceleration_ = 0.0;
  double scale_ = 1.0;
  long steps_ = 0;
  int predictions_ = 0;
  bool converged_ = false;
};
