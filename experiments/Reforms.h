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
//   ReformMotions (146/148 on, 147/149 off) motions switched on or off.
//   ReformMassControls (159 on, 160 off)    mass-flow controls switched on or off.
//   ReformRef (4)                           the reform it refers to.
//   UpdateSensor (5)                        0 a "var" sensor (115/14), 1 a sensor: the state of 0 takes the
//                                           value of 1 (1600/6 not a "var", 1600/7 another dimension).
//   UpdateSensorsDLL (188)                  0 library, 1 function, 2 input sensors, 3 "var" outputs: the
//                                           user function's outputs become the outputs' states.
//   ReformVibration (270/269 start,         vibration-exposure sensors (130/267, 130/284) start or finish
//                    271/268 finish)        their records (1600/5 for any other object).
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

class ReformMotions : public reform {
 public:
  explicit ReformMotions(int subKind) : reform(subKind, 1) {}
  bool Build() override;
  // On: the first motion that refuses fails the reform; off: the answers are not looked at.
  bool Apply() override;
};

class ReformMassControls : public reform {
 public:
  explicit ReformMassControls(int subKind) : reform(subKind, 1) {}
  bool Apply() override;
};

class ReformRef : public reform {
 public:
  ReformRef() : reform(4, 1) {}
  // The referred reform's answer; false without one.
  bool Apply() override;
};

class UpdateSensor : public reform {
 public:
  UpdateSensor() : reform(5, 2) {}
  bool Build() override;
  bool Verify() override;
  // False when the source has no value.
  bool Apply() override;
};

class UpdateSensorsDLL : public reform {
 public:
  using Entry = int (*)(int, const double*, int, double*);

  UpdateSensorsDLL() : reform(188, 4) {}
  ~UpdateSensorsDLL() override;
  UpdateSensorsDLL(const UpdateSensorsDLL&) = delete;
  UpdateSensorsDLL& operator=(const UpdateSensorsDLL&) = delete;

  bool Build() override;
  // Loads the library (5500/51; only when its name changed) and finds the function (5500/52).
  bool Verify() override;
  // Calls the function with the inputs' values; a non-zero result (5500/54) or a throw (5500/53) fails
  // the reform and leaves the outputs as they were. Without a function found it calls nothing and fails.
  bool Apply() override;
  int GetDependLevel(bool resolve) override;

  void* GetLibrary() const { return library_; }

 private:
  void FreeLibrary();

  void* library_ = nullptr;
  kvstring libraryName_;
  kvstring functionName_;
  Entry function_ = nullptr;
};

class ReformVibration : public reform {
 public:
  explicit ReformVibration(int subKind) : reform(subKind, 1) {}
  bool Build() override;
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
