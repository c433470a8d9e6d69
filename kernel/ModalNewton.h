// The Newton system of the implicit integrators for a computational model with flexible atoms.
//
// The block system of ModelNewtonSystem knows rigid atoms with diagonal masses only; a flexible atom
// couples its frame and its modal coordinates through a full generalised mass. This system takes the
// iteration matrix whole from the model's own derivatives: N = I − ∂A/∂d, A the constrained derivatives
// of the unknowns (accelerations of the atoms, derivatives of the first-order values, among which the
// modal coordinates and their velocities) and d the unknowns, with the trial state following d as the
// integrator's predictor makes it (velocities and first-order values by cu·d, positions by cq·d, a turn
// in atom axes for the angular part). Each column is one evaluation of the model at a perturbed state
// (forward differences), so a matrix costs as many evaluations as there are unknowns; it is factorised
// densely (partial pivoting). That suits the few dozen unknowns of a model with a flexible body.
#pragma once

#include "kernel/Integrator.h"

#include <vector>

class mvkGearModel;

class ModalNewtonSystem : public ImplicitSystem {
 public:
  explicit ModalNewtonSystem(mvkGearModel& model);

  int BodyCount() const override;
  Settings GetSettings() const override;
  bool PrepareNewton(double t, const double* y, double cu, double cq, bool refresh) override;
  bool SolveNewton(const double* r, double* delta) override;
  // Model evaluations made for the matrices since the system was made.
  long GetMatrixEvaluations() const { return evaluations_; }

 private:
  mvkGearModel& model_;
  int n_ = 0;                 // unknowns
  std::vector<double> byVelocity_;  // ∂A/∂(velocities, first-order values), n × n, row-major
  std::vector<double> byPosition_;  // ∂A/∂(atoms' positions and turns), n × 6N, row-major
  std::vector<double> lu_;    // the factorised matrix, row-major
  std::vector<int> pivot_;
  long evaluations_ = 0;
};
