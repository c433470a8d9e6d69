// Reforms: model objects (type code 119) that describe one change of the model during a run. Events apply
// them in the order of their lists when they fire; a false answer makes the event fail and stops the run.
//
//   ReformStop (154)                        the program-wide stop request; the run ends at its next check.
//   ReformComplex (152)                     every reform of its list in order, up to the first failure.
//   ReformForces (142/144 on, 143/145 off)  force elements switched on or off.
//   ReformJoints (136/139 on, 137/140 off,  joints freed or frozen (1700/6 for a joint that cannot be
//                 138/141 delete)           switched); delete takes them out of the computation and asks
//                                           for a model rebuild.
//   ReformEvents (155/157 on, 156/158 off)  events switched on or off.
//   ReformIntgrNull (150/151)               the time integral of integral sensors (115/184) set to 0.
//   ReformTimerOn (153)                     starts a relative-time sensor (115/165).
//   ReformChangeMass (161)                  0 a mass-inertia object, 1 "setMass:" or "addMass:", 2 a
//                                           sensor: the current mass set to or raised by the value; the
//                                           body's atom takes the new mass.
// The single-object kinds become their list kinds at Build (a one-element list just before the reform).
// Switching motions, force elements or joints lowers the project's run state to 2.
#pragma once

#include "model/Passport.h"

class reform : public mvkPassport {
 public:
  reform(int subKind, int parameterCount);
  // Carries out the change now.
  virtual bool Apply() = 0;
  int GetDependLevel(bool resolve) override;

 protected:
  // The single form becomes the list form k (nothing when the sub-kind already is k).
  void MakeList(int listSubKind);
  // The objects of the list at parameter 0.
  std::vector<mvkPassport*> ListItems();
  void LowerRunState();
};

class ReformStop : public reform {
 public:
  ReformStop() : reform(154, 0) {}
  bool Apply() override;
  int GetDependLevel(bool) override { return 6; }
};

class ReformComplex : public reform {
 public:
  explicit ReformComplex(int subKind) : reform(subKind, 1) {}
  bool Apply() override;
};

class ReformForces : public reform {
 public:
  explicit ReformForces(int subKind) : reform(subKind, 1) {}
  bool Build() override;
  bool Apply() override;
};

class ReformJoints : public reform {
 public:
  explicit ReformJoints(int subKind) : reform(subKind, 1) {}
  bool Build() override;
  bool Apply() override;
};

class ReformEvents : public reform {
 public:
  explicit ReformEvents(int subKind) : reform(subKind, 1) {}
  bool Build() override;
  bool Apply() override;
};

class ReformIntgrNull : public reform {
 public:
  explicit ReformIntgrNull(int subKind) : reform(subKind, 1) {}
  // Every object must be an integral sensor, else 1600/0.
  bool Build() override;
  bool Apply() override;
};

class ReformTimerOn : public reform {
 public:
  ReformTimerOn() : reform(153, 1) {}
  // Parameter 0 must be a relative-time sensor, else 1600/1.
  bool Build() override;
  bool Apply() override;
  int GetDependLevel(bool resolve) override { return resolve ? 6 : 1; }
};

class ReformChangeMass : public reform {
 public:
  ReformChangeMass() : reform(161, 3) {}
  bool Build() override { return Verify(); }
  // 1600/2 the mass cannot change, 1600/3 the sensor is not a mass.
  bool Verify() override;
  bool Apply() override;
  int GetDependLevel(bool resolve) override;
};
