// What the contact forces share: the damping law (restitution coefficient C_r, or a function F_d of the
// approach speed times the elastic force) and the friction law (K_fr on the friction ramp, or a function
// F_fr(N, |v_t|)), read from the element's parameters and applied to one contact.
#pragma once

#include "elements/forces/PairForce.h"

class ContactForce : public PairForce {
 protected:
  explicit ContactForce(int typeCode) : PairForce(typeCode) {}

  struct LawPositions {
    int Kfr, Ffr, Cr, Fd;
  };
  // Reads and checks the friction and damping laws at the positions; false after its desk message (or
  // without one when a value is missing).
  bool ReadLaws(const LawPositions& at);
  // The damping part for the elastic force and the normal velocity (positive while separating); false
  // with (1100, 52) when F_d cannot be evaluated.
  bool Damping(double elastic, double vn, double* out) const;
  // The friction force for the normal force and the sliding speed; false with (1100, 52) when F_fr cannot
  // be evaluated.
  bool Friction(double normal, double slidingSpeed, double* out) const;

  mvkPassport* damping_ = nullptr;   // F_d
  mvkPassport* friction_ = nullptr;  // F_fr
  double Kfr_ = 0.0;
  double e2_ = 1.0;
};
