// Small reads of model objects that every analysis task makes.
#pragma once

#include "kvcore/kvstring.h"

#include <cstddef>
#include <string>
#include <vector>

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

// The iteration history of a study as a text table (*.tbl) in the project's folder, "<task>.tbl": the
// column "N" (the row number), the task's measure (dimensionless, named `measure`), then one column per
// object with its full name in its units of the current unit system. Each row holds the measure and the
// objects' values in SI. False, with desk message 5300/90, when the file cannot be written.
bool WriteHistoryTable(mvkPassport* task, const char* measure, const std::vector<mvkPassport*>& objects,
                       const std::vector<std::vector<double>>& rows);

}  // namespace velto::studies
