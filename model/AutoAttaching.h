// AutoAttaching: the project's automatic attachment of auxiliary objects to the ground body.
//
// A project may hold auxiliary objects (points, vectors, nodes, ...) that lie in no body although the
// objects that use them do. With the option on, such objects are hosted by the project's ground body for
// the time of a computation, so that they take part in it as fixed objects, and are given back to their
// former hosts when the project returns to editing. Attach runs in the project's fixation after the
// bodies are placed and before the objects fix themselves; Undo in the reset after the objects are reset,
// whatever the option.
#pragma once

#include <vector>

class mvkPassport;
class project;

class AutoAttaching {
 public:
  struct AutoAttachObject {
    mvkPassport* object;
    mvkPassport* formerHost;  // the object's host when it was attached
    mvkPassport* master;      // the project's ground body then
  };

  bool IsEnabled() const { return enabled_; }
  // Stores the option; switched on while the project is busy (research or a running analysis), a
  // message box (text 335, caption 44) says that it applies from the next preparation.
  void SetEnabled(bool on);
  // Nothing when the option is off; otherwise Collect, then the ground body hosts every recorded object.
  void Attach(project& p);
  // Every record, from the first: the former host hosts its object again; the records are dropped.
  void Undo();
  // Records, walking the project from its last object to its first, every object that is not of type
  // 127, may belong to a body, lies in no body, is constant and passes CanAttach.
  void Collect(project& p);
  // Whether the object counts as used only by objects inside bodies (see the .cpp).
  bool CanAttach(mvkPassport* obj);
  const AutoAttachObject* FindObject(const mvkPassport* obj) const;
  const std::vector<AutoAttachObject>& GetRecords() const { return records_; }

 private:
  bool enabled_ = false;
  std::vector<AutoAttachObject> records_;
};
