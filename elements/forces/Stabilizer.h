// The anti-roll bar "stabilizer": a U-shaped bar of round section, a straight torsion bar between two
// bearing points with a lever at each end. The user gives the end of the first lever, the two bar ends
// and four bodies; the end of the second lever is the first's mirror image in the plane that halves the
// bar. The bar resists the twist ψ of the second lever against the first about the bar axis with the
// moment M = K·ψ (plus K·τ·ψ̇ when damped), realised as four forces normal to the bar: at the lever ends
// (moments +M and −M about the axis) and at the bar ends (the reactions), which balance in force and in
// moment.
//
// Roll stiffness. Equal and opposite loads P at the lever ends, normal to the levers' plane, twist the bar
// by the torque T = P·a (a the effective lever arm) and bend each lever, a cantilever of length l
// clamped at the bar, by δ = P·l³/(3·E·I). The lever ends then part by ψ·a = T·L/(G·Ip)·a + 2δ, so with
// M = P·a, Ip = π·d⁴/32, I = π·d⁴/64 and E = 2·G·(1 + ν):
//     1/K = L/(G·Ip) + 2·l³/(3·E·I·a²) = 32·(3·L·a²·(1 + ν) + 2·l³) / (3·π·G·d⁴·a²·(1 + ν))
//     K = 3·π·G·d⁴·a²·(1 + ν) / (32·(3·L·a²·(1 + ν) + 2·l³))
// which tends to the bar's own π·G·d⁴/(32·L) as the levers' compliance (l³ against L·a²) vanishes.
//
// Positions (then "work", colour, visibility): body of lever end 1, lever end 1, body of bar end 1, bar
// end 1, body of bar end 2, bar end 2, body of lever end 2, d [m], G [N/m2], ν [], damp [s].
#pragma once

#include "elements/forces/PairForce.h"

class mvkNode;

class SpringStabilizer : public PairForce {
 public:
  SpringStabilizer();
  bool Build() override;
  bool Fixation() override;
  bool Verify() override;
  bool compute() override;

  // The roll stiffness of a bar of diameter d and length L of shear modulus G and Poisson's ratio ν,
  // with levers of length l acting at the arm a (N m/rad).
  static double RollStiffness(double d, double G, double nu, double l, double L, double a);
  double GetStiffness() const { return k_; }
  // The twist of the last compute (rad).
  double GetTwist() const { return psi_; }

 private:
  // The world origins of the four nodes; false while one is missing.
  bool NodeOrigins(vector3 (&p)[4]) const;

  mvkPassport* barVector_ = nullptr;
  mvkPassport* mirrorPlane_ = nullptr;
  mvkPassport* mirroredPoint_ = nullptr;
  mvkPassport* barLength_ = nullptr;
  mvkPassport* endPoint_ = nullptr;
  mvkPassport* leverVector_ = nullptr;
  bool built_ = false;
  double k_ = 0.0;
  double psi_ = 0.0;
  bool damped_ = false;
  double tau_ = 0.0;
};
