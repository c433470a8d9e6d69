// What the special pair forces share.
//
// SpecialPairForce: the two constant attachment nodes (node 0 on the first body, node 1 on the second)
// that the contact and point-line forces create, place and register, and the checks their laws have in
// common. ContactForce adds the contact laws: the damping law (restitution coefficient C_r, or a function
// F_d of the approach speed times the elastic force) and the friction law (K_fr on the friction ramp, or
// a function F_fr(N, |v_t|)), read from the element's parameters and applied to one contact.
#pragma once

#include "elements/forces/PairForce.h"

class function;
class mvkNodeConst;

namespace velto::special {
// The first body up the container chain of obj (not obj itself); null when there is none.
mvkPassport* FirstBody(mvkPassport* obj);
// obj when it is a function object, else null.
function* AsLawFunction(mvkPassport* obj);
}  // namespace velto::special

class SpecialPairForce : public PairForce {
 protected:
  using PairForce::PairForce;

  // (1100, 0) with the element, the number of arguments allowed and the function at the position.
  void ReportArguments(int position, int count) const;
  // fn with `args` arguments of 0 is evaluable ((1100, 52)) and 0 there ((1100, 17), the function named).
  bool CheckZeroAtOrigin(function* fn, int args) const;
  // The Coulomb coefficient at the position: dimensionless ((1100, 88)) and not negative ((1100, 89)).
  bool ReadFrictionCoefficient(int position, double* mu) const;

  // Creates the two constant nodes on the first Build (internal, anonymous, children of the element) and
  // builds them.
  bool BuildAttachNodes();
  // Places node 0 at `at0` in body0 and node 1 at `at1` in body1, registers them with their bodies and
  // fixes them.
  bool FixAttachNodes(mvkPassport* body0, const trans& at0, mvkPassport* body1, const trans& at1);
  // Registers the nodes with their bodies again (after a reset of the run's state).
  void ReattachNodes(mvkPassport* body0, mvkPassport* body1);

  mvkNodeConst* node0_ = nullptr;
  mvkNodeConst* node1_ = nullptr;
};

class ContactForce : public SpecialPairForce {
 protected:
  explicit ContactForce(int typeCode) : SpecialPairForce(typeCode) {}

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
