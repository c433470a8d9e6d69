// Deleting an object together with the objects that depend on it.
//
// The deletion set of an object is every object outside it that uses it or anything under it, directly
// or through other users, in the project's order. An object that lies under another member of the set
// (its owner is a member) or whose companion object is one goes with that member and is not a member itself.
// Deleting an object deletes its set first, from the last member back, so that no object ever outlives
// an object it uses.
#pragma once

#include "kvcore/kvstring.h"

#include <vector>

class mvkPassport;

namespace velto::objman {

// The objects that must be deleted before `object`, in ascending object number (the project is
// renumbered). A member reached through an internal list held by another object brings that object's
// own set in before it.
std::vector<mvkPassport*> CollectDeletionSet(mvkPassport* object);

// Whether `x` goes with a member of `set`: its owner (at any depth) is a member, or one of its
// companion objects (workers; internal ones not counted) is.
bool IsHeldByList(const std::vector<mvkPassport*>& set, mvkPassport* x);

// Deletes the object's deletion set and then the object (announced with 6037, the project not
// renumbered). An implicit object whose only dependent goes is taken with it. False at the first object
// that could not be deleted (the objects already deleted stay deleted), and when a deletion leaves its
// object in place, so that a cycle of references never loops.
bool DeleteObjectTree(mvkPassport* object);

// What the dependents dialog shows for an object.
struct DependentsListing {
  // The objects listed, in the set's order.
  std::vector<mvkPassport*> listed;
  // A system object is listed: it cannot be deleted, so neither can the object.
  bool blocked = false;
  // A member that stands for the object or for another member: the references run in a circle and
  // nothing may be deleted. Null when there is none.
  mvkPassport* cyclic = nullptr;
};
DependentsListing ListDependents(mvkPassport* object);

// Deletes the object with its dependents when its passport allows it (bit 0x2, set by the dependents
// dialog when its caller asks for the deletion); 6041 is sent to every window after a deletion. False
// when nothing was deleted.
bool DeleteWithDependentsNow(mvkPassport* object);

}  // namespace velto::objman
