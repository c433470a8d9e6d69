// The objects a recursive walk over the model is inside of, so that a walk that comes back to an object
// (a cycle of parameters, owners or users) answers there instead of recursing without end.
//
// The walks run for every object a project reads and changes (whether it uses mass, is constant, is
// complete): the set keeps its array between walks, so entering and leaving an object allocates nothing.
#pragma once

#include "model/PointerTable.h"

class mvkPassport;

using WalkSet = PointerTable<bool>;

// Enters obj into `active` for the guard's life; Entered is false when obj was already inside (the walk
// has come back to it) and the guard then leaves the set as it was.
class WalkGuard {
 public:
  WalkGuard(WalkSet& active, const mvkPassport* obj) : active_(active), obj_(obj), entered_(!active.Find(obj)) {
    if (entered_) active_.Insert(obj_) = true;
  }
  ~WalkGuard() {
    if (entered_) active_.Erase(obj_);
  }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

  bool Entered() const { return entered_; }

 private:
  WalkSet& active_;
  const mvkPassport* obj_;
  bool entered_;
};
