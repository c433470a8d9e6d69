// Default objects of key parameters: what an object gets for a key parameter it does not hold.
//
// project::MakeKeyObject (ProjectLeast.h) makes them: an anonymous system object of the key parameter's
// value type, filled with the program's defaults, owned by the object's owner (the root assembly for an
// object without one) and placed in the project directly before the object, so that it is written first.
#pragma once

class mvkPassport;
class mvkValue;
struct saUnits;

// The default word of the flag key parameter keyCode of an object: for "visible" (26) "hide:" (23) when
// the object has no name of its own and "show:" (22) otherwise; for any other key the catalogue's default
// word for the object's (type code, subtype code), 0 when there is none. Sets *systemMark to true.
int DefaultKeyFlagWord(mvkPassport* object, int keyCode, bool* systemMark);

// The default of the scalar or function key parameter keyCode that an object gets when it holds none:
// its SI number and units; false for a key parameter without such a default.
bool KeyParamDefaultValue(int keyCode, double* number, saUnits* units);

// Stores an SI number and its units (none when null) into a value and gives it the defining text: the
// number in the current unit system, as a real or as a whole number (a number that is not whole, such as
// 1 m shown in inches, keeps its fraction), followed by the unit text.
// The value gets the system mark. A number too large for the current unit is written as the largest
// double. Returns the value.
mvkValue* SetValueWithText(mvkValue* value, double number, const saUnits* units, bool realText);

// A new value 0 with the given units (none when null) and the text "0 " followed by the unit text: an
// anonymous system object owned by the object's owner (the root assembly when it has none) and placed
// directly before the object in the current project. Not built.
mvkValue* MakeZeroValue(mvkPassport* object, const saUnits* units);
