// Small reads of model objects that every analysis task makes.
#pragma once

#include "kvcore/kvstring.h"

class mvkPassport;

namespace velto::studies {

// The object's full dotted name; empty for null.
kvstring FullName(mvkPassport* obj);
// The cached value of a variable; false when the object is no variable or its value cannot be had.
bool ValueOf(mvkPassport* obj, double* out);
// Whether two objects have the same dimension; an object without units counts as dimensionless.
bool SameDimension(mvkPassport* a, mvkPassport* b);

}  // namespace velto::studies
