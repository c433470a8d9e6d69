// The model side of the interface widgets: the call-backs through which tables, trees and the
// co-simulation settings reach model objects, translating between plain data (standard strings, object
// pointers, ObjectDescription) and the model (passports, units, the message desk).
//
// The call-backs are plain functions reached through the slots of BridgeCallbacks, which
// InstallBridgeCallbacks fills once at start-up (the description call-back fills two slots: one read
// by tables and the co-simulation settings, one by tree items). Widgets and records read the slots,
// never the functions, so that neither side includes the other's headers.
//
// Complaints go through the message desk and are flushed at once: 5300/73 a units text without
// brackets, 5500/8 a units text that does not read (or not dimensionless where no units are expected),
// 5500/12 units of another dimension than expected, 5400/5 a name another object of the table holds,
// 5500/59 renaming an object that is not complete.
#pragma once

#include <list>
#include <string>

class mvkPassport;
struct saUnits;

// What a widget shows for one model object.
struct ObjectDescription {
  std::string name;
  // Keywords that choose the icon and state marks: the type keyword ("value" for expressions), then
  // "alias" for an object that stands for another, then "remark" for one with a comment.
  std::list<std::string> marks;
  std::string comment;
  bool wantValue = false;  // input: the caller wants units and value
  std::string unitsText;
  saUnits* units = nullptr;  // the object's own record (not owned), null without one
  std::string valueText;
  bool readOnly = false;
  bool fullName = false;  // input: the full dotted name in place of the own name
};

// The units a tree offers (compared by dimension, the factor aside), when switched on. The trees read
// it through IsUnitsFilterOn and GetFilterUnits; a filter without units compares nothing.
struct UnitsFilter {
  const saUnits* units = nullptr;
  bool on = false;
  bool IsUnitsFilterOn() const { return on && units != nullptr; }
  // A copy of the filter's units (dimensionless without them).
  saUnits GetFilterUnits() const;
};

struct BridgeCallbacks {
  void (*listObjects)(std::list<mvkPassport*>& out, mvkPassport* container, int scope, int typeFilter,
                      int highest, const UnitsFilter* units, int subKind) = nullptr;
  bool (*isCompatibleType)(int required, mvkPassport* object) = nullptr;
  void (*describeForTables)(mvkPassport* object, ObjectDescription* out) = nullptr;
  void (*describeForTrees)(mvkPassport* object, ObjectDescription* out) = nullptr;
  bool (*checkUnitsText)(const saUnits* expected, const std::string& text) = nullptr;
  bool (*parseUnitsText)(const std::string& text, saUnits** out) = nullptr;
  mvkPassport* (*findOrMakeScalar)(const std::string& text, mvkPassport* container) = nullptr;
  bool (*validateName)(const char* name, mvkPassport* object) = nullptr;
  bool (*verifyObject)(mvkPassport* object) = nullptr;
};

namespace velto::model {

// The type keyword of the widgets' table (empty for a code without one).
std::string TypeKeyword(int typeCode);

// A null object stands for the current project's root assembly.
void DescribeObject(mvkPassport* object, ObjectDescription* out);
// Appends the objects of the container (null: the root assembly) that pass the filter, and the
// containers that hold such objects deeper down, in the container's order. Scope 0 the contents (an
// assembly's members, another object's children), 1 the users, 3 the linked objects; any other scope
// gives nothing. Type filter 0 takes every object, 8 the reforms, 16 values that change in a run
// (sensors and variables that are not constant), 127 what a group accepts, any other code what the
// catalogue accepts where that type is required (with a sub-kind other than 0, of that sub-kind only;
// 101 only objects that stand for another). Left out: indirect and internal objects, unnamed ones,
// objects without an owner, objects numbered above `highest` (−1: no limit) and, with a units filter
// switched on for a type with units, objects whose units are of another dimension.
void ListObjects(std::list<mvkPassport*>& out, mvkPassport* container, int scope, int typeFilter, int highest,
                 const UnitsFilter* units, int subKind);
// True for required 0; otherwise whether the catalogue accepts the object's type where `required` is.
bool IsCompatibleType(int required, mvkPassport* object);
// A units text typed by the user: bracketed ("[ ]" for an empty one) and read; with `expected`, of its
// dimension, without one, dimensionless.
bool CheckUnitsText(const saUnits* expected, const std::string& text);
// Reads a bracketed units text; with `out`, the record is copied into *out, made first when null (the
// caller owns it).
bool ParseUnitsText(const std::string& text, saUnits** out);
// The object the text names below the container (null: the root assembly), or a new scalar read from
// the text; null when neither (what the attempt queued on the desk is dropped).
mvkPassport* FindOrMakeScalar(const std::string& text, mvkPassport* container);
// An identifier that, with an object, no other object of the object's name table holds.
bool ValidateName(const char* name, mvkPassport* object);
// Builds and verifies the object.
bool VerifyObject(mvkPassport* object);

// Fills the call-back slots (once; later calls change nothing).
void InstallBridgeCallbacks();
const BridgeCallbacks& GetBridgeCallbacks();

}  // namespace velto::model
