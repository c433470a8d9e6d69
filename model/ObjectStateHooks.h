// What the object widgets ask about an object's run-time state, answered by the element libraries above
// the model (installed by the program at start-up), and the object's context menu for the windows that
// lie below the views (boards, monitors). Without an installed answer an object has no such state and
// no menu.
#pragma once

class mvkPassport;

namespace velto::model {

struct ObjectStateHooks {
  // Whether one of the switching commands (switch on or off, lock or release) applies to the object now.
  bool (*isSwitchable)(mvkPassport* object) = nullptr;
  // While the project is busy: whether the object is frozen, or switched off, in the running model.
  bool (*isFrozenNow)(mvkPassport* object) = nullptr;
  bool (*isSwitchedOffNow)(mvkPassport* object) = nullptr;
  // Shows the object's context menu at the cursor for the caller named by context; returns when it closed.
  void (*showMenu)(mvkPassport* object, const char* context) = nullptr;
};
ObjectStateHooks& GetObjectStateHooks();

}  // namespace velto::model
