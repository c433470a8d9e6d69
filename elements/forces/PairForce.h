// What the two-point force elements (springs and dampers) share: their attachment nodes and the internal
// axis objects made on the first Build, the reading and checking of their parameters, their desk
// messages, and the relative motion of the two attachments read from the computational model.
//
// Node 0 sits on the first body, node 1 on the second. The relative quantities are taken from the node
// records of the model (atom and placement of the node in the atom), in world axes; a kind works there
// and hands its point forces over in each body's axes (SetPairForces), as the base expects.
#pragma once

#include "kernel/ForceElement.h"
#include "kvcore/kvstring.h"

class function;
struct saUnits;
class mvkVector;

// Unit records the checks use (factor 1, the exponents named).
namespace velto::forces {
saUnits Units(int mass, int length, int time, int angle = 0);
// Force, in its own kind (its unit text names the unit of force).
saUnits ForceUnits();
}  // namespace velto::forces

class PairForce : public ForceElement {
 public:
  PairForce(int typeCode) : ForceElement(2, typeCode, true) {}

 protected:
  // An element of another number of points that shares the parameter services (Build and the motion
  // helpers need two).
  PairForce(std::int16_t points, int typeCode) : ForceElement(points, typeCode, true) {}
  // The relative motion of the attachments, world axes.
  struct Motion {
    vector3 p0, p1;        // node origins
    matrix n0, n1;         // node axes
    vector3 d;             // p1 − p0
    vector3 u;             // velocity of point 2 relative to the first body (moving with it)
    vector3 omega;         // angular velocity of the second body relative to the first
  };
  // False while a node record has no atom.
  bool ReadMotion(Motion& m);
  // Point force 0 := (f0, m0) and point force 1 := (f1, m1), all given in world axes.
  void SetPairForces(const vector3& f0, const vector3& m0, const vector3& f1, const vector3& m1);

  // ---- Build ----
  // Creates the internal objects on the first Build: node 0 (a node of a point and an X vector, or of a
  // point alone), the X and Y vectors of node 0 and node 1 oriented by them. With an axis vector both
  // nodes take their X axis along it; without one node 0 has the first body's axes. Rebinds the points
  // (and the axis) every time and builds the objects; false when one fails.
  bool BuildNodes(int body0, int point0, int axis, int body1, int point1);
  // Switched-on byte from the "work" position (off only for option 17).
  void ReadSwitch();
  mvkPassport* AdoptInternal(mvkPassport* obj);
  mvkVector* XVector() const { return xVector_; }
  mvkVector* YVector() const { return yVector_; }
  // The node oriented by the X and Y vectors on the second body (node 1 unless the kind replaces it).
  mvkNode* SecondNode() const { return second_; }

  // ---- parameters ----
  // A position holds an object that is not a system object.
  bool Given(int position) const;
  // The value of the object at the position; false without one.
  bool ValueAt(int position, double* out) const;
  // Desk message (group, number) with the element's full dotted name first, then the texts given.
  void Report(int group, int number, const kvstring& a2 = {}, const kvstring& a3 = {}) const;
  // The position accepts the units; otherwise (1100, number) with the parameter name and the unit text.
  bool CheckParameterUnits(int position, const saUnits& units, int number, const char* parameter) const;
  // Checks a characteristic at the position: a function of at most one argument with value units
  // `value` and argument units `argument`, or a scalar of value units (a constant). On success *fn is
  // the function or the constant's object. messages: {arguments, value units, argument units, scalar
  // units}.
  bool CheckCharacteristic(int position, const saUnits& value, const saUnits& argument, const int messages[4],
                           const char* parameter, mvkPassport** out);
  // f(x) of a characteristic (a constant ignores x); (1100, 51) and false when it cannot be evaluated.
  bool Evaluate(mvkPassport* characteristic, double x, double* out) const;
  bool EvaluateDerivative(mvkPassport* characteristic, double x, double* out) const;
  // With damping a characteristic function needs a derivative by its argument: (1100, 7) otherwise.
  bool CheckDampedFunction(mvkPassport* characteristic, bool damping) const;
  // The position accepts the units, else (1100, unitsNumber) with the parameter's name and the unit text;
  // its value is positive, else (1100, valueNumber) with the name. False without a message when it has
  // no value.
  bool PositiveValue(int position, const saUnits& units, int unitsNumber, int valueNumber, double* value) const;
  // Damping time τ at the position: units s (1100, 5), not negative (1100, 6).
  bool ReadDampingTime(int position, bool* flag, double* tau) const;

  // ---- linear springs ----
  // A linear spring keeps its stiffness (N/m) at `law`, its preload (N) at law + 1, its free length (m)
  // at law + 2 and its damping time at law + 3.
  // Build's check: a stiffness is given ((5500, 6) otherwise), and not both a preload and a free length
  // ((1100, 38)); *freeLength tells whether the free length is given.
  bool CheckLinearSpringGiven(int law, bool* freeLength) const;
  // Verify's reading: the stiffness in N/m (1100, 3), not negative (1100, 4); the preload's units
  // (1100, 19) when no free length is given, and no preload on a zero stiffness (1100, 20); the free
  // length's units (1100, 18); the damping time. Without a stiffness nothing is read and the check passes.
  bool ReadLinearSpring(int law, const char* preloadName, const char* freeLengthName, double* c, bool* damping,
                        double* tau) const;
  // The force of a linear spring of stiffness c along the line between the points: c·(L − l0) plus the
  // damping c·τ·L̇, set on both points. Points that coincide on a spring of no length feel only the
  // damping, along the relative velocity; a spring of some length pressed below lmin fails (1100, 16).
  bool ApplyLineSpring(double c, double l0, double lmin, bool damping, double tau);

  // World distance of the node origins and the X axis of node 0, from the nodes as they are placed.
  bool NodeOrigins(vector3& p0, vector3& p1, matrix& axes0);

 private:
  mvkVector* xVector_ = nullptr;
  mvkVector* yVector_ = nullptr;
  mvkNode* second_ = nullptr;
};

// Name text of an object (its full dotted name).
kvstring FullNameOf(mvkPassport* obj);
// The name of a parameter object in messages: its own, or that of its nearest named owner; the text of
// an anonymous one.
kvstring ParameterNameOf(mvkPassport* obj);
