// What the points, nodes, vectors and orientations share: frames, values of parameters, unit checks,
// desk messages and the guard against reference loops.
//
// "Carried into the own system": a value given in another object's local system is multiplied by
// GetRelativeTrans(own system, that system) (a point by the whole transform, a direction or a matrix by
// its rotation) when the two systems differ.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/trans.h"
#include "kvcore/vector3.h"
#include "model/TypeCodes.h"

#include <vector>

class mvkPassport;
struct saUnits;

namespace velto::geometry {

// Type codes of the families and the body.
using velto::kinds::kAssemblyType;
using velto::kinds::kBodyType;
using velto::kinds::kNodeType;
using velto::kinds::kOrientType;
using velto::kinds::kPlaneType;
using velto::kinds::kPointType;
using velto::kinds::kVectorType;

// Desk message groups of this family.
constexpr int kGroupVector = 200;
constexpr int kGroupOrient = 300;
constexpr int kGroupUnits = 5500;

// True while the current project is in its research state.
bool InResearch();

// The nearest body (type 112) up the container chain; null when none.
mvkPassport* NearestBody(mvkPassport* obj);

// A point given in `from`'s system, in `to`'s system (TransPoint of GetRelativeTrans(to, from)); a
// direction or a matrix by the rotation part only. Unchanged when to == from.
vector3 CarryPoint(mvkPassport* to, mvkPassport* from, const vector3& p);
vector3 CarryDirection(mvkPassport* to, mvkPassport* from, const vector3& d);
matrix CarryMatrix(mvkPassport* to, mvkPassport* from, const matrix& m);

// The number that object gives through its GetCachedValue; false when it is no variable or has no value.
bool ValueOf(mvkPassport* obj, double* out);

// The unit records of the checks: length (metre), angle (radian), mass.
const saUnits& LengthUnits();
const saUnits& AngleUnits();

// Queues the desk message (group, number) with the object's full dotted name as its one argument.
void ReportDesk(mvkPassport* obj, int group, int number);

// Position i of obj accepts the units (an absent raw parameter passes); otherwise queues
// (5500, number) with obj's full name and answers false.
bool CheckUnits(mvkPassport* obj, int position, const saUnits& units, int number);

// The guard of the geometric evaluations. A point, node, vector or orientation enters it while it
// computes from its definition; an object that is reached again before it has finished (a chain of
// definitions that closes on itself) raises the program error
// "<where>: циклическая ссылка между геометрическими объектами" instead of recursing without end.
class EvaluationGuard {
 public:
  EvaluationGuard(const mvkPassport* obj, const char* where);
  ~EvaluationGuard();
  EvaluationGuard(const EvaluationGuard&) = delete;
  EvaluationGuard& operator=(const EvaluationGuard&) = delete;
};

// Whether obj's definition reaches obj itself through the points, nodes, vectors and orientations at
// its positions (and, for an orientation member, through its node).
bool DefinitionLoops(mvkPassport* obj);

// The text of the loop error.
kvstring LoopErrorText(const char* where);

}  // namespace velto::geometry
