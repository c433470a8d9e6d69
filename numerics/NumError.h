// The program-error routine as the numerics see it.
//
// Violated preconditions of the numeric classes (a negative size, an index outside a vector, vectors
// of different sizes) are program errors: the class passes a text "Class::operation: reason" to
// ReportError, which records and shows the text and throws VeltoProgException; it never returns.
#pragma once

#include "desk/VeltoError.h"
