// What the object widgets ask about an object's run-time state, answered by the element libraries above
// the model (installed by the program at start-up). Without an installed answer an object has no such
// state.
#pragma once

class mvkPassport;

namespace velto::model {

struct ObjectStateHooks {
  // Whether one of the switching commands (switch on or off, lock or release) applies to the object now.
  bool (*isSwitchable)(mvkPassport* object) = nullptr;
  // While the project is busy: whether the object is frozen, or switched off, in the running model.
  bool (*isFrozenNow)(mvkPassport* object) = nullptr;
  bool (*isSwitchedOffNow)(mvkPassport* object) = nullptr;
};
ObjectStateHooks& GetObjectStateHooks();

}  // namespace velto::model
