// The aerodynamic force elements: the load of the ambient medium on one body.
//
// Every kind reads the flow at a point of its body: the velocity v of that point relative to the medium,
// V = |v|, the speed of sound a, the Mach number M = V/a and the density ρ. With the area S and the length L
//   G = ½·ρ·V²·S (force scale), D = ½·ρ·V·S·L² (damping scale).
// Coefficient functions take an angle first, the Mach number second and the values of up to three listed
// variables after it.
//
// "aerodynamics1": an axial force c_a·G along e1 and a normal force c_n·G along the part of the air flow
// (−v) across the axis, applied at the centre of pressure o + l·e1 on the axis, l a length function of
// the angle between the air flow and e1 and of M. Positions: medium, body, point, axis vector, S, c_a,
// c_n, l, list. Variables "alfa", "velocity", "Mach".
//
// "aerodynamics2": the axial force −c_a·G·e1 against the motion along the axis and the normal force
// −c_n·G along the part of v across the axis, at the centre of pressure o + x̄·L·e1; x̄ is a function of
// the angle between v and e1 at the centre of pressure itself, found by fixed-point iteration (to
// 0.001·L in at most 9 passes). Damping D·(k_x·ω_x, k_t·ω_y, k_t·ω_z) in element axes. Positions: medium,
// body, point, axis vector, S, L, c_a, c_n, x̄, k_x, k_t, list. Variables "alpha", "velocity", "Mach".
//
// "aerodynamics3": a planar model in the element's x–y plane: axial force −c_a·G′·e1 and lift c_l·G′·e2,
// G′ = ½·ρ·(V·cos β)²·S, at the centre of pressure o + L·(x̄·e1 + z̄·e3) found by iteration; damping
// D·(k_x·ω_x, 0, k_z·ω_z). Positions: medium, body, node, S, L, symmetry flag, c_a, c_l, x̄, z̄, k_x, k_z,
// list. Variables "alpha", "beta", "velocity", "Mach".
//
// "aerodynamics4": three force, three moment and three damping coefficients at a node whose axes e1, e2,
// e3 are the element's x, y, z:
//   F = (−cx·G, cy·G, −cz·G),
//   M = (G·L·mx + D·mxω·ω_x, G·L·my + D·myω·ω_y, G·L·mz + D·mzω·ω_z),
// ω the body's angular velocity relative to the medium's base body in element axes. cx, mx, mxω take the
// spatial angle αs between v and e1; cy, mz, mzω the angle of attack α; cz, my, myω the sideslip β.
// Positions: medium, body, node, S [m2], L [m], symmetry flag, cx, cy, cz, mx, my, mz, mxω, myω, mzω
// [1/rad], list of variables. Variables: "alphaSpace", "alpha", "beta", "velocity", "Mach".
//
// With "aeroSymmetrical:" the coefficients are given for |α| and |β|; the odd ones (cy, mz and cz, my of
// the fourth kind, c_l of the third) take the angle's sign back, the others (axial force, roll moment and
// damping terms) keep theirs, so that a symmetric body is damped for either sign of the angle.
//
// The load acts at the attach node's origin o (with the moment of the normal force about it when the
// centre of pressure lies elsewhere); a flow that cannot be read fails the evaluation with (1100, 51).
#pragma once

#include "elements/forces/PairForce.h"
#include "model/InfoSource.h"

#include <initializer_list>

class MediumAero;
class IAtom;

class AeroForce : public PairForce, public InfoSource {
 public:
  // Creates the attach node on the first call (a node of a point and an axis, or one standing for a
  // node), rebinds it to the parameters, builds it and checks the element.
  bool Build() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool GetInfoValue(int code, double* out) override;
  bool Fixation() override;

  // The flow read at the element's point (the centre of pressure for the first three kinds).
  struct FlowState {
    vector3 centre;  // point of the flow, world
    vector3 v;       // velocity relative to the medium, element axes
    double V = 0.0, alpha = 0.0, alphaSpace = 0.0, beta = 0.0, rho = 0.0, mach = 0.0;
  };
  virtual bool UpdateFlowState(FlowState& state) = 0;

 protected:
  enum class Check { kDimensionless, kDamping, kDistance, kCentre };
  struct Layout {
    int body, point, axis, node, area, length, symmetry, list;  // −1 when the kind has none
  };
  AeroForce(int subtype, const Layout& layout);

  // The check of one function at the position against its kind.
  bool CheckFunction(int position, Check kind, int n);
  // The medium, the listed variables (at most three), the area, the length (when the kind has one).
  bool VerifyCommon(int* n);
  // The values of the listed variables now; (1100, 51) when one has none.
  bool ReadListed(double extra[3], int* count);
  bool Coefficient(int position, double angle, double mach, const double* extra, int count, double* out);
  // Coefficient functions to evaluate: the position, the angle it takes, where its value goes.
  struct CoefficientAt {
    int position;
    double angle;
    double* out;
  };
  // The listed variables, then each coefficient at its angle and the Mach number, in the order given;
  // false at the first that fails ((1100, 51)).
  bool Coefficients(double mach, std::initializer_list<CoefficientAt> table);
  // What a load starts from: the area S, the length L (0 for a kind without one) and the flow state;
  // false with (1100, 51) when one cannot be had. *still is set, and the load cleared, while the air is at
  // rest relative to the body (no angle to evaluate the coefficients at).
  bool StartLoad(FlowState& s, double* S, double* L, bool* still);
  // The flow at the centre of pressure o + L·(x̄·e1 + z̄·e3) of the kinds that iterate it: x̄ at centreX, z̄
  // at centreZ (or 0 when centreZ is −1), functions of the angle at the centre itself, found by
  // fixed-point iteration to 0.001·L in at most 9 passes ((5200, 65) when it does not settle). The angle
  // is the angle of attack in the element's x–z plane when the kind has z̄, else the angle between the flow
  // and e1.
  bool FlowAtCentre(int centreX, int centreZ, FlowState& s);
  bool Symmetric() const;

  // Motion of the body at the attach node: the atom (null outside a run, where the node is at rest) and
  // the node's placement in the atom's frame (in world without an atom).
  struct Frame {
    IAtom* atom = nullptr;
    trans node;
    vector3 Position(const vector3& local) const;
    vector3 Velocity(const vector3& local) const;
    matrix Rotation() const;  // world ← atom
    matrix Axes() const;      // world ← element
    vector3 Axis(int i) const;  // element axis i in world
  };
  bool ReadFrame(Frame& f) const;
  // The flow at the point `local` (atom frame): v relative to the medium in world axes, a, ρ.
  bool FlowAt(const Frame& f, const vector3& local, vector3* v, double* a, double* rho, bool density);
  // Sets point force 0 from a force and a moment about the node origin, world axes.
  void SetLoad(const vector3& force, const vector3& moment);
  // The body's angular velocity relative to the medium's base body, element axes.
  vector3 RelativeOmega(const Frame& f) const;

  // The warning that the flow runs along the axis while the normal coefficient is not zero, once a run.
  void WarnAlongAxis();

  MediumAero* medium_ = nullptr;
  mvkNode* node_ = nullptr;
  Layout layout_;
  bool warnedAxis_ = false;
};

class Aerodynamics1 : public AeroForce {
 public:
  Aerodynamics1();
  bool Verify() override;
  bool compute() override;
  bool UpdateFlowState(FlowState& state) override;
};

class Aerodynamics2 : public AeroForce {
 public:
  Aerodynamics2();
  bool Verify() override;
  bool compute() override;
  bool UpdateFlowState(FlowState& state) override;
};

class Aerodynamics3 : public AeroForce {
 public:
  Aerodynamics3();
  bool Verify() override;
  bool compute() override;
  bool UpdateFlowState(FlowState& state) override;
};

class Aerodynamics4 : public AeroForce {
 public:
  Aerodynamics4();
  // The attach node's world origin.
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;
  bool Verify() override;
  bool compute() override;
  bool UpdateFlowState(FlowState& state) override;
};
