// The logical condition object (type code 18, sub-kind 3): a condition in the expression language, held
// by the string object at position 0, for example "(time > 1[s] && time < 3[s])". Verify reads the text
// followed by "-> 1 , 0" as a sensor in the nearest enclosing assembly (once per text: an unchanged text
// is not read again, even after it failed); the condition holds when that sensor's value is exactly 1.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Passport.h"

class mvkBaseVariable;

class mvkBoolObj : public mvkPassport {
 public:
  mvkBoolObj();

  bool Build() override { return Verify(); }
  bool Verify() override;
  // The condition's truth now: during a research the sensor is brought up to date first (a failure
  // writes the desk out), otherwise it is computed directly. False when it has no value.
  bool GetValue(bool* out);
  mvkBaseVariable* GetSensor() const { return sensor_; }

 private:
  kvstring compiled_;
  mvkBaseVariable* sensor_ = nullptr;  // a project object of the enclosing assembly
};
