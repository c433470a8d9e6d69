// Small reads of model objects that every analysis task makes.
#pragma once

#include "kvcore/kvstring.h"

#include <cstddef>
#include <string>

class mvkPassport;
class project;
class saUnits;

namespace velto::studies {

// The object's full dotted name; empty for null.
kvstring FullName(mvkPassport* obj);
// The cached value of a variable; false when the object is no variable or its value cannot be had.
bool ValueOf(mvkPassport* obj, double* out);
// Whether two objects have the same dimension; an object without units counts as dimensionless.
bool SameDimension(mvkPassport* a, mvkPassport* b);
// The object's dimension (none: dimensionless).
saUnits DimensionOf(mvkPassport* obj);

// Right-aligned text of `width` characters (longer texts stand as they are).
std::string Right(const std::string& text, std::size_t width);
// A number as the reports write it ("%.7e").
std::string Number(double x);
// A text of the language resources.
std::string ResText(int id);

// The project leaves its research state (the model time back to 0).
void LeaveResearch(project* p);
// Back to the scalar's own value, for it and everything that depends on it; other objects are left.
void ClearStudy(mvkPassport* obj);

}  // namespace velto::studies
