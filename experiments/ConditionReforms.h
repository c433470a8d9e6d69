// The two conditions that apply a reform: "reformBeforeConditions" before the other conditions of an
// assembly are solved, "reformAfterConditions" after they were. They bring no rows; asked to act while
// switched off they raise a programming error.
#pragma once

#include "kernel/Condition.h"

class mvkConditionBefore : public mvkCondition {
 public:
  mvkConditionBefore() : mvkCondition(kBefore, 2) {}
  // The on state from "work", through SetOn (attached to or detached from the model).
  bool Fixation() override;
  // Applies the reform of parameter 0.
  bool DoBefore() override;
};

class mvkConditionAfter : public mvkCondition {
 public:
  mvkConditionAfter() : mvkCondition(kAfter, 2) {}
  bool Fixation() override;
  bool DoAfter() override;
};
