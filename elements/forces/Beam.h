// The elastic beam "beam": a straight Timoshenko beam of constant section between two bodies, stress-free
// in its initial position. Node 0 sits at the centroid of the section at the first end, node 1 at the
// corresponding place at the second; both carry the section axes x (along the beam, from the first end
// to the second), y and z (principal axes of the section). The second end's displacement δ = r − r0 and
// rotation θ seen from the first end give, in the first end's section axes,
//     Fx = −kx·δx                     Mx = −kθx·θx
//     Fy = −(ky·δy + kyθ·θz)          Mz = −(kyθ·δy + kθz·θz)
//     Fz = −(kz·δz + kzθ·θy)          My = −(kzθ·δz + kθy·θy)
// on the second body, with
//     kx = E·A/L, kθx = G·J/L, G = E/(2(1 + ν)), Φ1 = 12·E·I1·SrZ/(G·A·L²), Φ2 = 12·E·I2·SrY/(G·A·L²),
//     ky = 12·E·I1/((1 + Φ1)·L³), kyθ = −6·E·I1/((1 + Φ1)·L²), kθz = (4 + Φ1)·E·I1/((1 + Φ1)·L),
//     kz = 12·E·I2/((1 + Φ2)·L³), kzθ = 6·E·I2/((1 + Φ2)·L²),  kθy = (4 + Φ2)·E·I2/((1 + Φ2)·L),
// the stiffness of the second end of a cantilever clamped at the first (a tip load P alone deflects it
// by P·L³·(1 + Φ/4)/(3·E·I)). A, I1 ≥ I2 and J = 4·I1·I2/(I1 + I2) come from the section contour; SrY
// and SrZ are the shear factors (1.1 when not given). A damping time τ adds τ times the same law of the
// rates. The law is a symmetric 6x6 matrix, so the beam shares the generalised element's force and
// derivative cells.
//
// Positions (then "work", colour, visibility): first body, first end (point), second body, second end
// (point), section contour (line), E [N/m2], ν [], SrY [], SrZ [], damp [s].
#pragma once

#include "elements/forces/GeneralElement.h"
#include "numerics/Matrix6.h"

class mvkNodeConst;
class mvkNode;

class BeamResistant : public LinearSixForce {
 public:
  BeamResistant();
  bool Build() override;
  bool Fixation() override;
  void Reset() override;
  bool Verify() override;
  bool compute() override;

  // The section of the contour projected onto the plane normal to the beam at its first end: area,
  // principal second moments, torsion constant, and the end placements of the section frame (origin at
  // the centroid, y along the principal axis of I1). False when the contour cannot be projected (the
  // section queues its message).
  bool PrepareSection();
  double GetArea() const { return area_; }
  double GetI1() const { return i1_; }
  double GetI2() const { return i2_; }
  double GetTorsion() const { return torsion_; }
  double GetLength() const { return length_; }
  // The law of the last Fixation, in the first end's section axes.
  const smatrix6& GetLaw() const { return law_; }

 protected:
  const baseMatrix6* Law() override { return &law_; }

 private:
  // A dimensionless factor at the position, 1.1 when not given: (5500, 7) for units, (1100, 40) below 1.
  bool ReadShearFactor(int position, double* factor) const;

  mvkNodeConst* node0_ = nullptr;
  mvkNodeConst* node1_ = nullptr;
  mvkNode* axisNode_ = nullptr;
  mvkNode* endNode_ = nullptr;
  mvkPassport* barVector_ = nullptr;
  mvkPassport* xAxis_ = nullptr;
  bool built_ = false;
  trans end1_;
  trans end2_;
  vector3 r0_;
  double area_ = 1.0;
  double i1_ = 0.0;
  double i2_ = 0.0;
  double torsion_ = 0.0;
  double shearY_ = 1.1;
  double shearZ_ = 1.1;
  double young_ = 0.0;
  double poisson_ = 0.0;
  double length_ = 0.0;
  smatrix6 law_;
};
