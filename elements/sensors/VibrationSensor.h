// The vibration-exposure sensors (type code 130, sub-kinds 267 "vibration" and 284 "vibration2"): the
// acceleration of a point of a body recorded between a start and a finish that reforms trigger, and
// evaluated at the finish. What the reforms need of them.
#pragma once

#include "model/Passport.h"

class mvkVibrationActionSen : public mvkPassport {
 public:
  explicit mvkVibrationActionSen(int subtype) : mvkPassport(130, subtype, 2, -1, nullptr, false) {}
  int GetDependLevel(bool) override { return 4; }
  // Starts the record afresh.
  virtual void StartRecording() = 0;
  // Ends the record and evaluates it.
  virtual void FinishRecording() = 0;
};
