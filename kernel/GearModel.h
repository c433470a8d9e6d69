// The computational model of a run (mvkGearModel) and its state assembler.
//
// The model holds one atom per body: the ground atom (fixed, no state) and a rigid atom (IAtom) for every
// free body, with the body's mass centre as reference point and its principal axes as atom axes. It
// keeps the gravity of the project (GravityBase, none when the project has no gravity object), the
// measured variables it evaluates, the objects told about accepted steps and the integral-time parts
// integrated with the bodies.
//
// State vector y = [Q | U | Z] (StateAssembler):
//   Q  per free atom, in atom order: reference point x (world, 3) and unit quaternion p (world ← atom, 4);
//   U  per free atom: velocity v (world, 3) and angular velocity ω (atom axes, 3);
//   Z  the values of the integrating integral-time parts, in the order they were claimed.
// Derivatives: ẋ = v, ṗ = ½·p·(0, ω), v̇ = F/m (world), ω̇ = I⁻¹·(M − ω × Iω) (atom axes, principal
// inertias: Newton–Euler with the gyroscopic term), Ż = the parts' integrands.
//
// Elements (KVCBase: force elements now; joints, conditions and motions bring reaction rows) are held in
// the model's element list in the order they were added.
//
// One evaluation (Evaluate, and Derivatives for the integrator): the model time is set and the state is
// scattered into the atoms and parts; every element's state is reset (KVCBase::ResetState; the passes
// made at the same state and time stay when they may, see ForgetEvaluation); every model
// variable is invalidated and, with the thread's computing flag set, updated; every element computes
// (KVCBase::Compute; the first false fails the evaluation with code 1); applied forces are summed per
// atom: gravity m·g at the reference point and every node's applied force (world axes, its moment
// about the atom's reference point);
// accelerations follow; a velocity beyond velLimit or an acceleration beyond accLimit (or a value that
// is not a number) fails the evaluation with its desk message naming the body (codes 2 and 3 of
// Integrator); every project variable is refreshed at the end.
//
// Constraints. The rows of the enabled elements with reaction rows (joints, conditions, motions) enter
// every evaluation after the applied forces: the free accelerations a₀ = W·f are corrected by the
// reactions λ of A λ = c − h − J·a₀ (ReactionSolver, Reactions.h), and every element keeps its row
// multipliers, row diagonals and node reactions. The correction c stabilises the rows (Baumgarte):
// with T = max(stabT, stabN·h), h the integrator's step in use, ω = 2π/T and ξ = stabKsi, a
// position-level row gets c = −(2ξω·ė + ω²·e), a velocity-level row c = −ω·ė, each bounded by
// stabAbsAccLim + stabRelAccLim·|h_r + (J·a₀)_r|. Rows that cannot hold together fail the evaluation
// with code 4 and desk message (5200, 73) listing their elements.
// After every accepted trial (Correct) the state is projected onto the constraints: corrPos runs
// Gauss–Newton passes in the mass metric (Δ = −W Jᵀ (J W Jᵀ)⁻¹ e over the position-level rows, rotations
// by the exponential map) up to NLT_maxNIter passes towards NLT_goalPrec, corrVel one velocity
// projection (the least change of kinetic energy); the results must meet E2amc_*Prec on class-A rows
// and E1amc_*Prec on class-B rows, else the trial fails with code 6 or 7 and is halved. With a
// correction switched off the check still runs at every accepted step and a breach is reported once
// per run (warnings (5200, 81/82)). The four error maxima of the accepted state are kept.
//
// Switching rows (elements with KVC_SWITCHING or KVC_ITERATED: friction and stops). The reaction solve
// becomes passes: each element's switch forces (CalcSwitchForces) join the applied forces, the reactions
// are solved with their rows kept within GetRowBounds, AdjustReactions may change them (the
// accelerations then follow the changed reactions), and the passes repeat until every iterated value
// (GetIterationChange) changes by at most 1e-6 relative; after NLT_maxNIter passes the evaluation fails
// with code 4 and desk message (5200, 83). CheckTrial asks CheckStep(h) and CheckLimits of the trial
// state, so that a switch is bracketed by halving; at each accepted step every such element switches
// what must switch (ApplySwitch(h)) and, when it switched nothing, may start sticking (TryStick). The
// velocity correction leaves the relative velocity of their velocity-level rows as it is.
//
// The model is fixed once built; a run's scratch (the force accumulators) is owned by the model and
// reused by every evaluation. One thread evaluates a model at a time.
#pragma once

#include "kernel/Atoms.h"
#include "kernel/Constraint.h"
#include "kernel/Integrator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

class GravityBase;
class IntegralTime;
class mvkTransformer;
class ReactionSolver;
class mvkBaseVariable;
class mvkPassport;
class project;
class mvkGearModel;
class ModelNewtonSystem;
class ModalNewtonSystem;

// What a position or velocity assembly achieved: the largest errors of class A and class B rows, the
// element with the largest relative error, the passes made and whether the target precision was met.
struct AssemblyResult {
  double maxErrorA = 0.0;
  double maxErrorB = 0.0;
  KVCBase* worst = nullptr;
  int passes = 0;
  bool converged = false;
};

class StateAssembler {
 public:
  explicit StateAssembler(mvkGearModel* model) : model_(model) {}

  // Places every free atom and every claimed part in the state vector.
  void Layout();
  int GetSize() const { return size_; }
  // The atoms' and parts' current state into y (resized).
  void GetState(std::vector<double>& y) const;
  // y into the atoms (positions, velocities) and the parts' values.
  void SetState(const double* y);
  // The parts' values of y (the atoms untouched).
  void SetParts(const double* y);
  // dy from the atoms' velocities and accelerations (set by the last evaluation) and the integrands of
  // the parts; false when a part cannot give its integrand. atomsMade: the atoms' parts of dy are made
  // already (AtomDerivatives, by the evaluation).
  bool GetDerivatives(const double* y, double* dy, bool atomsMade = false) const;
  // One atom's part of dy: the rates of its position and quaternion in y, its accelerations.
  static void AtomDerivatives(const IAtom& a, const double* y, double* dy);
  // Whether the integral-time parts hold their values of y.
  bool HoldsParts(const double* y) const;
  // Every quaternion of y made unit.
  void Normalize(double* y) const;

  // The integral-time part joins the state when no assembler holds it yet; released only by its
  // claimant. Both answer whether they did it.
  bool ClaimIntegral(IntegralTime* part);
  bool ReleaseIntegral(IntegralTime* part);

  GravityBase* GetGravity() const { return gravity_; }
  void SetGravity(GravityBase* g) { gravity_ = g; }
  // The claimed parts in state order.
  const std::vector<IntegralTime*>& GetIntegrals() const { return integrals_; }

 private:
  mvkGearModel* model_;
  GravityBase* gravity_ = nullptr;
  std::vector<IntegralTime*> integrals_;
  int size_ = 0;
  int integralStart_ = 0;
};

class mvkGearModel : public IntegrationSystem, public KVCModel {
 public:
  mvkGearModel();
  ~mvkGearModel() override;
  mvkGearModel(const mvkGearModel&) = delete;
  mvkGearModel& operator=(const mvkGearModel&) = delete;

  // ===== Building =====

  // A free rigid atom of `body` (may be null): mass (kg), principal inertias (kg·m², atom axes), atom
  // frame in world (reference point = mass centre), velocity v (world) and ω (atom axes). A mass or an
  // inertia below minMass refuses the atom with desk message (5200, 74) naming the body: null.
  IAtom* AddRigidAtom(mvkPassport* body, double mass, const vector3& inertia, const trans& frame,
                      const vector3& velocity = {}, const vector3& omegaLocal = {});
  // A flexible atom of `body` (its frame placed, its nodes made); the model owns it.
  ModalAtom* AddModalAtom(mvkPassport* body, std::unique_ptr<ModalAtom> atom);
  // The atoms of the reaction solvers: the atoms and the chunks of the flexible atoms' modes.
  int SolverAtomCount() const { return static_cast<int>(atoms_.size()) + chunkCount_; }
  const std::vector<ModalAtom*>& GetModalAtoms() const { return modal_; }
  // The ground body and its fixed frame.
  void SetGroundBody(mvkPassport* body, const trans& frame);
  GroundAtom& GetGround() { return ground_; }
  int GetAtomCount() const { return static_cast<int>(atoms_.size()); }
  IAtom* GetAtom(int i) const { return atoms_[i].get(); }
  mvkPassport* GetAtomBody(int i) const { return bodies_[i]; }
  // The atom of a body (the ground atom for the ground body); null when the body has none.
  BaseAtom* FindAtom(const mvkPassport* body);

  // An element joins the model (it gets the model's link and its kept state is cleared when the
  // assembler is initialised); a constraint's nodes are bound to the atoms of its bodies by BindNodes:
  // constraint::SetNode of node i with its attachment object and placement (GetAttachment,
  // GetAttachTrans); a body that keeps no atom link is looked up in the model's own table. A node with no
  // atom to bind to refuses the element (false); a joint, force element or condition of the project then
  // queues a desk message naming it, and so does a motion whose node lies on no body without a ground.
  void AddElement(KVCBase* element);
  bool BindNodes(constraint* element);
  void RemoveElement(KVCBase* element);
  // An element the model owns (rigid links): bound and added like the others, deleted with the model.
  bool AdoptElement(std::unique_ptr<constraint> element);
  int GetElementCount() const { return static_cast<int>(elements_.size()); }
  KVCBase* GetElement(int i) const { return elements_[i]; }
  // KVCModel: an element or one of its rows was switched: the reaction solvers make their structure
  // again at their next solve.
  void ResetStructure() override;
  int GetStructureResetCount() const { return structureResets_; }

  // Variables evaluated at every state; objects told of every accepted step (mvkPassport::AcceptStep);
  // bodies that take their motion from the atoms and refresh their display copy at every accepted step.
  // A variable that nothing the model evaluates reads (`readInEvaluation` false: only tables, journals and
  // windows read it, at accepted states) keeps the value of the last accepted state through the trial
  // evaluations of a step and is evaluated again with the accepted state.
  void AddVariable(mvkBaseVariable* v, bool readInEvaluation = true) {
    variables_.push_back(v);
    if (readInEvaluation) readVariables_.push_back(v);
    lateVariablesKnown_ = false;
  }
  // On while an integrator makes the trial evaluations of a step (the run loop sets it around the step);
  // the evaluation of the accepted state follows with it off.
  void SetTrialEvaluations(bool on) { trialEvaluations_ = on; }
  // A step object that nothing the model evaluates reads (`readInEvaluation` false: a sensor that only
  // tables, journals and windows read) does not keep an evaluation from serving again at the same state.
  void AddStepObject(mvkPassport* obj, bool readInEvaluation = true) {
    stepObjects_.push_back(obj);
    if (readInEvaluation) ++readStepObjects_;
  }
  void AddDisplayBody(mvkPassport* body) {
    displayBodies_.push_back(body);
    framesTakeable_ = -1;
  }
  // Bodies whose mass the mass-flow controls change: every evaluation gives their atoms the mass of the
  // state's integrals (UpdateBodyMass) before the forces.
  void AddVariableMassBody(mvkPassport* body) { massBodies_.push_back(body); }
  // The gravity of the project (null: none).
  void SetGravity(GravityBase* g) {
    gravity_ = g;
    ForgetEvaluation();
  }
  GravityBase* GetGravity() const { return gravity_; }
  // Integral-time parts that join the state when the assembler is initialised.
  void AddIntegral(IntegralTime* part) { pendingIntegrals_.push_back(part); }

  // Makes the state assembler: every free atom and part placed in the state vector, the gravity taken,
  // the limits of the calculation settings copied. Without any state the assembler stays null (an
  // empty model).
  void InitStateAssembler();
  StateAssembler* GetStateAssembler() const { return assembler_.get(); }

  // ===== Evaluation =====

  // One evaluation at (t, y) (see the file comment); 0 or a failure code.
  int Evaluate(double t, const double* y);
  // The state y at time t into the atoms (the model time follows), nothing evaluated.
  void PlaceState(double t, const double* y);
  // Forces and accelerations at the atoms' current state; 0 or a failure code. tol and pass are for
  // the reaction solve (not used while the model has no reaction rows).
  int ComputeForcesAndAccelerations(double tol, int pass);
  // Whether every switched-on element accepts the current state (CheckStep with tol).
  bool CheckConstraintSteps(double tol);
  // The elements' pass states and the reaction solvers start afresh.
  void ResetConstraintStates();
  // The forces of every element at the atoms' current state (the first part of an evaluation: element
  // states reset, variables updated, attach points and Compute); 0 or code 1.
  int ComputeElementForces();
  // The variables an evaluation updates brought up to date again (the elements left as they are).
  void RefreshVariables();
  // The Newton system of the implicit methods (made at the first request).
  ImplicitSystem* GetImplicitSystem() override;
  // An evaluation for Newton passes that carry the multipliers of the reaction rows as unknowns of
  // their own: the state placed, the elements' forces computed and the applied forces summed, the free
  // accelerations made (GetFreeAccelerations) and the constraint passes of the elements with reaction
  // rows (errors, Jacobian, acceleration terms) brought to the state, with the velocity limit checked;
  // no reaction solve. The atoms' accelerations, the elements' reactions (per row; on a model without
  // variables also the nodes' reactions and switch forces) and the project's variables stay those of
  // the last full evaluation, and neither this evaluation nor its passes are kept for a later placement.
  // visitor (optional) is handed every element with reaction rows as soon as its passes are made, and
  // with the elements the atoms (numbers in model order): an atom is opened before the first element
  // that touches it is handed over and closed after the last one (its free acceleration made by then);
  // the atoms no element touches are opened and closed before any element. When the evaluation succeeds
  // on a model with reaction rows every atom was opened and closed once; otherwise the visits may stop
  // anywhere. 0 or a failure code.
  class RowVisitor {
   public:
    virtual ~RowVisitor() = default;
    virtual void Rows(KVCBase& element) = 0;
    virtual void OpenAtom(int /*atom*/) {}
    virtual void CloseAtom(int /*atom*/) {}
  };
  int EvaluateWithoutReactions(double t, const double* y, RowVisitor* visitor = nullptr);
  // Whether such evaluations may serve the Newton passes: the model has no integral-time parts, no
  // variables (their values may read accelerations and reactions), no switching rows (their reactions
  // are iterated within bounds), and its rows did not prove redundant in the reaction solve.
  bool MayPassWithoutReactions() const;
  // The free accelerations of the last EvaluateWithoutReactions, per atom in atom axes.
  const std::vector<strength>& GetFreeAccelerations() const { return acc_; }
  // The right-hand sides c − h − jg that the reaction solve takes for count active rows of element e
  // (rows[i] with jg[i] = G·a₀ of that row): the stabilisation and its bound of the settings and the
  // step in use.
  void StabilisedRowValues(KVCBase& e, const int* rows, int count, const double* jg, double* out) const;
  // Code 3 with its desk message (naming the body) when an acceleration of d (per atom v̇ and ω̇) is
  // beyond accLimit or not a number; 0 otherwise.
  int CheckAccelerations(const double* d);
  // Whether one atom's accelerations a (v̇ and ω̇) are within accLimit (false for a value not a number).
  bool WithinAccelerationLimit(const double* a) const {
    const double worst = std::max(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]),
                                  std::sqrt(a[3] * a[3] + a[4] * a[4] + a[5] * a[5]));
    return worst <= accLimit;
  }
  // IntegrationSystem. CheckTrial asks every switched-on element CheckStep(h) (DynCheckStep) and then
  // CheckLimits (DynCheckEvents) at the trial end state: the first false rejects the trial. The state is
  // evaluated first (forces, reactions, events) while the model has events or switching elements;
  // otherwise only the atoms, the elements' passes and the model time are set to it (the nodes' reactions
  // stay those of the last evaluation until the next one; the corrections neither make nor read them).
  int Derivatives(double t, const double* y, double* dy) override;
  bool CheckTrial(double t, const double* y, double h) override;
  // The smallest trial step that an event may still halve (0: the integrator's own floor).
  double GetEventInterval() const { return eventInterval_; }
  void Normalize(double* y) override;
  // The integrator's step in use: the stabilisation period follows it.
  void StepInUse(double h) override { step_ = h; }
  // While evaluations may serve again (see ForgetEvaluation): a mark that moves on whenever the
  // settings an evaluation with step h would use (EvaluationSettings), the reaction structure or its
  // proof of redundant rows differ from those of the call before; else 0.
  unsigned long DerivativesMark(double h) override;
  double GetStepInUse() const { return step_; }
  // The correction of an accepted trial state y at time t (see "Constraints" above): 0, or code 6
  // (positions) or 7 (velocities) with desk message (5200, 75/76); y holds the corrected state.
  int Correct(double t, double* y) override;
  // Reuse of an evaluation. Derivatives at the (t, y) of the last successful Evaluate skip the
  // evaluation when nothing can have changed its result since: the atoms and the parts still hold y
  // exactly, the model time and the settings the evaluation used (the stabilisation period follows the
  // step in use) are the same, and the model has no events, switching elements (whose states move at
  // accepted steps), or variables and step objects that its evaluations read (those that only tables,
  // journals and windows read keep the values of the evaluation served; a trial evaluation, which leaves
  // them out, serves only other trial evaluations). The evaluation after an accepted step so serves as
  // the first stage of the next step. Every placement of a state, correction, assembly, structure change
  // and computation of forces outside Evaluate forgets it; a caller that changes the model by other
  // means (elements' parameters while a run is paused) must call ForgetEvaluation.
  // The same conditions let the elements' passes serve a placement of the state they were made at: a
  // placement (an evaluation, the trial check, the correction) that leaves the atoms where they are keeps
  // the position passes (position errors, Jacobian), and with unchanged velocities the velocity errors
  // and the error maxima too; ForgetEvaluation also forgets those.
  void ForgetEvaluation() {
    kept_.valid = false;
    passesHold_ = false;
    maximaHold_ = false;
  }
  // Derivatives answered from a kept evaluation.
  long GetReusedEvaluationCount() const { return reusedEvaluations_; }

  // ===== Assembly of the initial state =====
  //
  // Position assembly: the position-level rows of the model's elements and of the position targets (the
  // rows of conditions at level 0) are solved for the atoms' positions by damped Gauss–Newton passes in
  // the mass metric: each pass takes the step Δ = −W Jᵀ (J W Jᵀ)⁻¹ e scaled by a factor that grows by 1.7
  // after a pass that reduced the largest error (up to 1) and is halved, with the pass repeated, after one
  // that did not; below 1e-4 the assembly stops. At most NLT_maxNIter passes; done when the largest error
  // is within NLT_goalPrec. Success: class-A errors ≤ tol·E2amc_PosPrec and class-B errors
  // ≤ tol·E1amc_PosPrec. Velocity assembly: one projection of the velocities onto every active row of the
  // elements and the velocity targets (the least change of kinetic energy); success within
  // E2amc_VelPrec / E1amc_VelPrec.

  // Level 0 clears the targets and the error maxima; level 1 clears the velocity targets; level 2 runs
  // one evaluation at the atoms' state (accelerations and reactions valid). False when that fails.
  bool PrepareLevel(int level);
  // The rows of these elements join the next position (velocity) assembly; each element is told the
  // model (its rows switch the reaction structure like the model's own).
  void SetPositionTargets(const std::vector<KVCBase*>& targets);
  void SetVelocityTargets(const std::vector<KVCBase*>& targets);
  void ReleaseTargets();
  bool SolvePositions(AssemblyResult& result, double tol);
  bool SolveVelocities(AssemblyResult& result);
  // The question asked when a strict position assembly missed its precision: true when the assembly
  // must fail (see AskPositionPrecision in KernelShell.h).
  bool AskPrecision(const AssemblyResult& result);

  // ===== Constraints =====

  // The four error maxima of the last accepted state (enabled elements; classes A and B).
  double GetMaxPosErrorA() const { return maxima_[0]; }
  double GetMaxPosErrorB() const { return maxima_[1]; }
  double GetMaxVelErrorA() const { return maxima_[2]; }
  double GetMaxVelErrorB() const { return maxima_[3]; }
  // Recomputes the four maxima at the atoms' current state.
  void UpdateErrorMaxima();
  // The reaction solver of the evaluations (null before the first one).
  const ReactionSolver* GetReactionSolver() const { return reactions_.get(); }
  // A new run: the once-per-run warnings of breached constraints may be given again.
  void BeginRun() {
    warnedPositions_ = warnedVelocities_ = false;
    lateVariablesKnown_ = false;
    ForgetEvaluation();
  }

  // Settings copied from the calculation settings by the constructor and InitStateAssembler.
  double stabT = 0.1;
  int stabN = 16;
  double stabKsi = 0.4;
  double stabAbsAccLim = 1.0;
  double stabRelAccLim = 0.001;
  bool corrPos = true;
  bool corrVel = true;
  double posPrecisionA = 1e-5;
  double posPrecisionB = 1e-3;
  double velPrecisionA = 1e-5;
  double velPrecisionB = 1e-3;
  double goalPrecision = 1e-10;
  int maxIterations = 16;
  int passesPerMatrix = 3;  // Newton passes served by one factorised matrix of the implicit methods
  // Stabilisation of the constraint rows in the evaluations (switched off only by tests).
  bool stabilise = true;
  // The Newton passes that solve no reactions make the elements' passes into lent arrays (see lent_)
  // from this many elements on; fewer keep their data in the caches and use their own arrays, which
  // costs less (lowered by tests).
  std::size_t lendFrom = ElementMemory::kFrom;

  // After each accepted step: StoreKept of every element; AcceptStep of the step objects; every
  // variable that uses a history appends (model time, the cached value of its parameter 0) to it and
  // is evaluated again; every model variable keeps its step value; every display body takes its
  // position, velocity and acceleration from its atom and copies them into its display copy. Trial
  // evaluations never call these.
  void AcceptStep();

  // ===== Switching functions (events) =====
  // The model keeps the transformers of the objects that take part in it, in list order, and a copy of
  // each function's behaviour code and level taken when the transformer joins and taken again right
  // after the transformer's DoSwitch (a change made at any other time does not reach the running model).
  // Fired bytes are cleared when it joins.
  //
  // Behaviour codes on s = value - level, with tau = precision * max(1, |level|): 0 a crossing in either
  // direction (or arrival within tau); 1 s rises from below 0 to 0 or above; 2 s arrives from below -tau
  // at -tau or above; 3 s passes above tau; 4 a local maximum of the value, 5 a local minimum, 6 either.
  // The extremum codes need two accepted values before the step; they are found by the parabola through
  // the last two accepted values and the trial value (its vertex inside the step) or by the change of sign
  // of the slope. A function without a value (GetValueTransformer false) counts as 0 and does not fire.
  void AddTransformer(mvkTransformer* t);
  void RemoveTransformer(mvkTransformer* t);
  int GetTransformerCount() const { return static_cast<int>(transformers_.size()); }
  // The highest behaviour code of the model's event functions (−1 without any).
  int GetHighestEventCode() const {
    int code = -1;
    for (const EventFunction& f : events_) code = std::max(code, f.code);
    return code;
  }
  // The event precision (relative, for the band tau) and the minimum bracket of an event [s].
  void SetEventParameters(double precision, double minInterval);
  // At the start of a run and after a rebuild: every function's history restarts from the current state.
  void StartEvents(double t);
  // Before each step: the active flag of every function from its transformer's IsWorking.
  void BeginEventInterval();
  // Whether a trial state (already evaluated) at time t fires a function; the part of the step after which
  // the first firing function reaches its level goes to TrialEventFraction.
  bool TrialFiresEvent(double t);
  double TrialEventFraction() const override { return trialEventFraction_; }
  // After an accepted (and evaluated) step: the fired bytes are set, DoSwitch is called once for every
  // transformer with a fired function in list order; false when one answered false (the run fails).
  // Every function's history takes the accepted value. firedCount (optional) counts the firings.
  bool ApplyEvents(double t, int* firedCount = nullptr);
  // The new mass and inertias of a body's atom after a mass change; false when the body has no atom or
  // its mass cannot be read.
  bool UpdateBodyMass(mvkPassport* body);

  // Limits copied from the calculation settings by InitStateAssembler.
  double velLimit = 1e8;
  double accLimit = 1e8;
  double minMass = 1e-9;

 private:
  // The atoms' forces (SumAppliedForces, unless ComputeForces gathered them), free accelerations and
  // reactions; the atoms' accelerations.
  int ApplyForcesAndSolve(bool forcesGathered);
  // Per atom the applied forces (gravity, the nodes' applied forces) into force_ and moment_: gravity,
  // then each element's node forces added.
  void SumAppliedForces();
  void GravityForces();
  void AddNodeForces(const KVCBase& e);
  // The free accelerations of the atoms into acc_ (with the switch forces of switching rows); 0 or the
  // velocity-limit code.
  int FreeAccelerations(bool switchForces);
  // Atom i's free acceleration into acc_[i]; false, with nothing made, beyond the velocity limit.
  // (This and GravityForce are defined inline in GearModel.cpp, whose sweeps alone call them.)
  bool FreeAcceleration(std::size_t i, bool switchForces);
  // Atom i's gravity into force_[i] (moment_[i] zero).
  void GravityForce(std::size_t i);
  // EvaluateWithoutReactions after the placement (held as Place answers) of a model without variables.
  int SweepWithoutReactions(int held, RowVisitor* visitor);
  // Elements with switching or iterated rows (friction, limits) that take part.
  static bool IsSwitching(const KVCBase& e);
  bool HasSwitchingRows() const;
  void FailAtom(int code, int atom, double t);
  void CopySettings();
  // The constraint passes of every element with reaction rows; false when an element refuses.
  bool UpdateConstraintPasses(bool velocities, RowVisitor* visitor = nullptr);
  // The four passes of the elements with reaction rows that the reaction solver leaves out (it makes
  // the others' in its sweep); false when an element refuses.
  bool UpdateLeftOutPasses();
  int SolveReactions();
  void ReportInconsistent(const ReactionSolver& solver);
  // The velocity errors that the velocity correction measures first, taken element by element: the
  // largest error over the active rows and the class maxima; failed when an element refused its pass;
  // taken while every element could be measured so.
  struct VelocityMeasure {
    bool taken = false;
    bool failed = false;
    double worst = 0.0, worstA = 0.0, worstB = 0.0;
    bool Take(KVCBase& e);
  };
  // Position and velocity corrections of the atoms' state; true on success. With velocities, the
  // position correction also measures the velocity errors at its final positions, and the velocity
  // correction starts from that measure when it was taken.
  bool CorrectPositions(VelocityMeasure* velocities = nullptr);
  bool CorrectVelocities(const VelocityMeasure* measured = nullptr);
  // The state of the atoms into y (positions and velocities).
  void StoreAtoms(double* y) const;
  // The elements of an assembly: the model's and the targets'.
  void AssemblyElements(const std::vector<KVCBase*>& targets);
  // The largest position-level (velocity) errors of the assembly elements into result; refreshes the
  // passes. False when an element refuses.
  bool MeasureAssembly(AssemblyResult& result, bool velocities);
  void MoveAtoms(double factor);

  // The flexible atoms' nodes follow their atoms' state.
  void SyncModalNodes();
  // The chunk parts of acc_ (times factor) added to the flexible atoms' modal coordinates (velocities).
  void AddModalDisplacements(bool velocities, double factor);

  GroundAtom ground_;
  std::vector<std::unique_ptr<IAtom>> atoms_;
  std::vector<ModalAtom*> modal_;
  int chunkCount_ = 0;
  std::vector<std::vector<double>> savedModal_;
  std::vector<mvkPassport*> bodies_;
  mvkPassport* groundBody_ = nullptr;
  std::vector<KVCBase*> elements_;
  std::vector<std::unique_ptr<constraint>> ownedElements_;
  int structureResets_ = 0;
  std::vector<mvkBaseVariable*> variables_;
  std::vector<mvkBaseVariable*> readVariables_;  // the variables_ that evaluations may read
  bool trialEvaluations_ = false;
  // The variables an evaluation brings up to date: all of them, or in a step's trial evaluations those
  // that evaluations may read.
  const std::vector<mvkBaseVariable*>& EvaluatedVariables() const {
    return trialEvaluations_ ? readVariables_ : variables_;
  }
  // Of variables_ and of readVariables_, those taken again after the reaction solve (UpdateLateVariables).
  std::vector<mvkBaseVariable*> lateVariables_;
  std::vector<mvkBaseVariable*> lateReadVariables_;
  // variables_ less lateVariables_, in their order; whether the last sweep of ComputeForces left the
  // late ones out (lateFollow).
  std::vector<mvkBaseVariable*> earlyVariables_;
  bool lateLeftOut_ = false;
  bool lateVariablesKnown_ = false;
  // The variables_ a step's trial evaluations refresh: those that evaluations read and those that keep a
  // history (AcceptStep takes them again). The others keep the accepted state's value through the trial
  // evaluations, so their refresh would record the value it recorded before. Made with the late
  // variables, and used while the current project's sensor variables are all in variables_ (its count of
  // sensors then in trialSensorCount_; −1: not so).
  std::vector<mvkBaseVariable*> trialRefreshed_;
  int trialSensorCount_ = -1;
  // After an evaluation: the refresh of the variables (DynUpdateVariables, or in a step's trial
  // evaluations those of trialRefreshed_).
  void RefreshVariableValues();
  std::vector<mvkPassport*> stepObjects_;
  int readStepObjects_ = 0;  // the stepObjects_ that evaluations may read
  std::vector<mvkPassport*> displayBodies_;
  // The refresh of all the variables (an evaluation outside a step's trials) takes the display bodies'
  // positions from the atoms first, once per body, and the variables read them there (the project's run
  // state 1 while they are brought up to date, 0 again after): a measure of the motion would otherwise
  // compose each of its bodies' frames again, and the accepted step the same frames once more. Done only
  // where every body with an atom is a display body (-1: not yet known). framesTaken_: taken at the
  // present state (cleared when the atoms move), so that the accepted step need not take them again.
  int framesTakeable_ = -1;
  bool framesTaken_ = false;
  bool FramesTakeable();
  // The project whose run state was set to 1; null when nothing was taken.
  project* TakeBodyFrames();
  std::vector<mvkPassport*> massBodies_;
  std::vector<IntegralTime*> pendingIntegrals_;
  GravityBase* gravity_ = nullptr;
  std::unique_ptr<StateAssembler> assembler_;
  std::unique_ptr<ModelNewtonSystem> newton_;
  std::unique_ptr<ModalNewtonSystem> modalNewton_;
  double time_ = 0.0;
  struct EventFunction {
    mvkTransformer* owner = nullptr;
    int index = 0;
    int code = 0;
    double level = 0.0;
    bool active = false;
    int history = 0;  // accepted values kept (0..2)
    double value1 = 0.0, value2 = 0.0;  // the last and the one before (value, not s)
    double time1 = 0.0, time2 = 0.0;
  };
  bool Fires(const EventFunction& f, double t, double value) const;
  // Where in the step from f.time1 to t a firing function reaches its level (0 … 1), interpolated
  // linearly between the values at the ends (the end for an arrival within the precision); −1 for the
  // extrema and when it cannot tell.
  double CrossingFraction(const EventFunction& f, double t, double value) const;
  bool ReadEventValue(EventFunction& f, double* value);
  double trialEventFraction_ = -1.0;
  std::vector<mvkTransformer*> transformers_;
  std::vector<EventFunction> events_;
  double eventPrecision_ = 0.0;
  double eventInterval_ = 0.0;
  // Per atom: the world force at the reference point and the world moment about it.
  std::vector<vector3> force_;
  std::vector<vector3> moment_;
  // Per atom: generalised accelerations (a_A, α_A) and corrections, atom axes.
  std::vector<strength> acc_;
  std::vector<strength> freeAcc_;
  // While Derivatives evaluates: its state and derivatives, into which the evaluation writes each atom's
  // part as it sets the atom's accelerations (atomsMade once it has).
  struct DerivativesTarget {
    const double* y = nullptr;
    double* dy = nullptr;
    bool atomsMade = false;
  };
  DerivativesTarget derivativesTarget_;
  // Scratch of the flexible atoms' free accelerations (their forces and accelerations) and of their
  // modal accelerations after the solve.
  std::vector<double> modalScratch_[2];
  std::vector<vector3> switchForce_;
  std::vector<vector3> switchMoment_;
  std::unique_ptr<ReactionSolver> reactions_;
  // Where the elements keep what the sweeps over them read, in elements_ order (large models; made again
  // when elements or the structure change).
  ElementMemory forceMemory_, passMemory_, sweepMemory_;
  bool memoryTaken_ = false;
  void TakeElementMemory();
  // The order of SweepWithoutReactions, made with the memory: per element (index lists from
  // firstStart[k] and lastStart[k]) the atoms it is the first and the last to touch, the atoms no
  // element touches, and per element the sweep step after which its rows may be visited.
  struct SweepOrder {
    std::vector<int> firstStart, first, lastStart, last, untouched, readyAt;
  };
  SweepOrder sweep_;
  void TakeSweepOrder();
  // Arrays lent to the elements of SweepWithoutReactions: the rows, errors and acceleration terms such a
  // sweep makes are read by its visitor and by the element's own passes and by nothing after them, so
  // they are made into these few arrays (in the caches) in place of the element's own, which the sweep
  // leaves untouched. Slot k % size serves element k from its reset to its visit: per node the world and
  // reference rows (zeroed, as the element's own start), and the element's per-row values of its passes.
  struct LentRows {
    KVCBase* element = nullptr;
    std::vector<std::vector<strength>> world, reference;
    // Views of world and reference, which change places with the nodes' own rows.
    std::vector<RowArray> worldView, referenceView;
    NVector values[5];
    // Views of values, which change places with the element's own.
    RowValues valueView[5];
    // Lent to e (given back first by the element that held them): the rows zeroed, the values sized.
    void LendTo(KVCBase& e);
    // Given back, the element's passes forgotten (nothing when not lent).
    void GiveBack();
    // The element's arrays and these change places (lending and giving back alike).
    void Exchange();
  };
  std::vector<LentRows> lent_;
  std::unique_ptr<ReactionSolver> positionSolver_;
  std::unique_ptr<ReactionSolver> assemblySolver_;
  std::vector<KVCBase*> positionTargets_;
  std::vector<KVCBase*> velocityTargets_;
  std::vector<KVCBase*> assembly_;
  std::vector<trans> savedFrames_;
  double step_ = 0.01;
  // The last evaluation, while it may serve again (see ForgetEvaluation).
  struct KeptEvaluation {
    bool valid = false;
    bool allVariables = false;  // every variable was evaluated with it (not a trial evaluation's only)
    double time = 0.0;
    double settings[9] = {};
  };
  bool MayKeepEvaluation() const;
  void EvaluationSettings(double* out) const { EvaluationSettings(out, step_); }
  void EvaluationSettings(double* out, double step) const;
  // What DerivativesMark compared last, and its mark.
  struct DerivativesInputs {
    double settings[9] = {};
    int structureResets = 0, patternBuilds = 0;
    bool redundant = false;
    unsigned long mark = 0;
  };
  DerivativesInputs derivativesInputs_;
  // Whether the atoms, the flexible atoms' modal coordinates and the parts hold y; with dy, each atom
  // found holding writes its part of the derivatives (StateAssembler::AtomDerivatives) as it is compared.
  bool AtomsHold(const double* y, double* dy = nullptr) const;
  // The model time and y into the atoms and parts (PlaceState): only the atoms whose state differs are
  // set. The passes that still hold afterwards: 0 none, 1 the position passes, 2 all (see
  // ForgetEvaluation).
  int Place(double t, const double* y);
  // y into the atoms and parts, setting only what differs: 0 nothing moved, 1 velocities only, 2
  // positions (or a part's value).
  int PlaceAtoms(const double* y);
  // Whether the elements' valid passes were made at the atoms' current state and at time t.
  bool PassesHold(double t) const;
  // The forces of the elements (ComputeElementForces) with the passes that still hold (Place); with
  // gatherForces also the atoms' forces of ApplyForcesAndSolve, in the same sweep. With lateFollow the
  // caller takes the late variables after the solve (UpdateLateVariables): where no element reads the
  // variables, the sweep leaves them out (their value before the solve would only be taken again).
  int ComputeForces(int heldPasses, bool gatherForces = false, bool lateFollow = false);
  // The variables that read what the solve makes (the level of accelerations and above: reactions,
  // forces of the elements, accelerations, constraint errors) are taken again after it: before it the
  // nodes hold no forces yet and the atoms the accelerations of an earlier state.
  void UpdateLateVariables();
  // Makes the late and the quiet variables' lists when the variables changed.
  void KnowLateVariables();
  KeptEvaluation kept_;
  bool passesHold_ = false;
  bool maximaHold_ = false;
  long reusedEvaluations_ = 0;
  double maxima_[4] = {0.0, 0.0, 0.0, 0.0};
  bool warnedPositions_ = false;
  bool warnedVelocities_ = false;

  friend class StateAssembler;
};

// Every variable of the current project refreshes its value (after a model update).
void DynUpdateVariables();

// An element of the project that cannot be put into the model says so rather than dropping out of it
// unseen: a joint, a force element or a condition with a node on something without an atom (an object
// that is no body, or none; for a joint or condition also a rigid group that cannot be made) gives its
// kind's message; with noGroundToCarry (a node on no body in a project without a ground body: nothing
// carries it) a motion or a condition has a message of its own. (A motion's nodes are its sensors', which
// the project reader keeps on bodies or the ground.) Objects outside the project, such as the model's own
// links, have no name to give: their makers report for them.
void ReportOffModel(mvkPassport* obj, bool noGroundToCarry = false);
