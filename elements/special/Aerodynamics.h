// "aerodynamics4": the load of the ambient medium on one body with three force, three moment and three
// damping coefficients, applied at a node of the body whose axes e1, e2, e3 are the element's x, y, z.
//
// With v the velocity of the node's origin relative to the medium in element axes, V = |v|, the speed of
// sound a, the Mach number M = V/a, the density ρ, the area S and the length L:
//   G = ½·ρ·V²·S, D = ½·ρ·V·S·L²,
//   F = (−cx·G, cy·G, −cz·G),
//   M = (G·L·mx + D·mxω·ω_x, G·L·my + D·myω·ω_y, G·L·mz + D·mzω·ω_z),
// ω the body's angular velocity in element axes. cx, mx, mxω take the spatial angle αs between v and e1;
// cy, mz, mzω the angle of attack α; cz, my, myω the sideslip β; every coefficient the Mach number second
// and the values of up to three listed variables after it. With "aeroSymmetrical:" the coefficients are
// given for |α| and |β|; the odd ones (cy, mz and cz, my) take the angle's sign back, the others (the axial
// force, the roll moment and the damping terms) keep theirs, so that a symmetric body is damped for
// either sign of the angle.
//
// Positions: medium, body, node, S [m2], L [m], symmetry flag, cx, cy, cz, mx, my, mz, mxω, myω, mzω
// [1/rad], list of variables, work, colour, visibility. Variables: "alphaSpace", "alpha", "beta",
// "velocity", "Mach".
#pragma once

#include "elements/forces/PairForce.h"
#include "model/InfoSource.h"

class MediumAero;

class Aerodynamics4 : public PairForce, public InfoSource {
 public:
  Aerodynamics4();

  bool Build() override;
  bool Verify() override;
  bool compute() override;
  vector3& GetAttachPoint(vector3& out, mvkPassport* body) override;

  // 9 αs, 79 α, 7 β, 80 V, 0 M of the current state (from the model's node record during a run).
  bool GetInfoValue(int code, double* out) override;

  struct FlowState {
    vector3 v;  // velocity relative to the medium, element axes
    double V = 0.0, alpha = 0.0, alphaSpace = 0.0, beta = 0.0, rho = 0.0, mach = 0.0;
  };
  // The flow at the node now; false when the medium cannot answer.
  bool UpdateFlowState(FlowState& state);

 private:
  bool Coefficient(int position, double angle, double mach, const double* extra, int extraCount, double* out);
  bool CheckFunction(int position, bool damping, int n);

  MediumAero* medium_ = nullptr;
  mvkNode* node_ = nullptr;
  bool reportedSound_ = false;
};
