// "forcePointLine1": a point of one body held to a line whose vertices belong to other bodies (each vertex
// to its own), like a pin in a slot. The line is the cubic spline (not-a-knot ends) through the vertices parameterised by the chord length
// of their chain; at every evaluation the element finds the foot point of the pin on the spline (the
// nearest spline point, by Newton's method from the nearest chord) and acts with
//   F(δ, a1 … an) towards the foot point, δ = |P − foot point| (the law at position 2, the list's
//   variables as further arguments),
//   a damping force across the line, −c·v_n ("normDamp": a coefficient in N s/m or a function of the
//   speed across the line),
//   friction along the line against the sliding speed v_τ: K_fr·N on the friction ramp, or F_fr1(N, v_τ, …).
// The line's bodies take the opposite force, spread over the vertices whose cells (from the middle of the
// segment before a vertex to the middle of the one after) the force zone around the foot point overlaps
// ("forceZone", by default a tenth of the shortest segment), each share acting at the middle of its overlap;
// couples added in proportion to the shares leave the loads of pin and line without moment about the pin.
// The line is made afresh from the vertices' places at every evaluation. The element switches itself off
// (an event of the run) when the foot point passes an end of the line by a ten-thousandth of its length.
//
// Positions: point, list of vertices, law [N], list of variables, forceZone, K_fr, F_fr1, normDamp, work,
// colour, visibility. The element owns the measured variable "delta" (δ, m).
#pragma once

#include "elements/special/ContactLaws.h"
#include "model/InfoSource.h"
#include "model/Transformer.h"

#include <vector>

class mvkPoint;
class mvkNodeConst;

namespace velto::special {

// A cubic spline through points with not-a-knot ends, parameterised by the cumulative chord length.
class ChordSpline {
 public:
  // False with fewer than two points or two coincident neighbours.
  bool Make(const std::vector<vector3>& points);
  double Length() const { return knots_.empty() ? 0.0 : knots_.back(); }
  const std::vector<double>& Knots() const { return knots_; }
  vector3 Value(double s) const;
  vector3 Derivative(double s) const;
  vector3 SecondDerivative(double s) const;
  // The foot point of p: the parameter of the nearest spline point, by the local-extremum solver started
  // from the nearest chord (beyond an end of the line, on the end piece carried on); false when the solver
  // fails (its desk message queued).
  bool FootPoint(const vector3& p, double* s) const;

 private:
  struct FootSearch;
  int Segment(double s) const;
  std::vector<double> knots_;
  std::vector<vector3> points_;
  std::vector<vector3> second_;  // second derivatives at the knots
};

// The vertex whose cell (from the middle of the segment before it to the middle of the one after, the end
// cells open outwards) holds the parameter s; the lower one on a boundary.
int NearestVertex(const std::vector<double>& knots, double s);
// The part of a zone [z0, z0 + b] in vertex q's cell: its start and end; false when they do not overlap.
bool ZoneOverlap(const std::vector<double>& knots, int q, double z0, double b, double* from, double* to);

// The shape a pin's line must have: no segment of zero length (GeomZERO) and none longer than four times
// the shortest; consecutive segments meeting at 30° or less.
bool SegmentLengthsFit(const std::vector<vector3>& points);
bool SegmentAnglesFit(const std::vector<vector3>& points);

}  // namespace velto::special

class ForcePointLine1 : public SpecialPairForce, public mvkTransformer, public InfoSource {
 public:
  ForcePointLine1();

  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  bool compute() override;
  bool GetInfoValue(int code, double* out) override;
  double GetDelta() const { return delta_; }
  bool OnLine() const { return onLine_; }
  // The two event functions: the foot point's share s / L of the line, at levels just before its start
  // and just past its end; a crossing switches the element off.
  bool IsWorking() override { return IsSwitchedOn(); }
  bool GetValueTransformer(int i, double* out) override;
  bool DoSwitch() override { return SetActive(!IsWorking()); }

 protected:
  // Where the kind keeps the positions the two kinds share.
  struct Layout {
    int list, zone, kfr, ffr, damp;
    int frictionFixed;  // the friction law's own arguments before the listed variables
  };
  ForcePointLine1(int typeCode, const Layout& layout);

  // The pin, the line and their relative motion at this evaluation (world terms).
  struct Place {
    vector3 p, foot, tau;  // pin, foot point, unit tangent
    vector3 v;             // pin's velocity relative to the body of the vertex nearest the foot point
  };
  // The force law at the position: (1100, 68), (1100, 1), (1100, 60), (1100, 52), (1100, 17) as they fail.
  bool CheckForceLaw(int position, int listed);
  // The vertices, the friction law or coefficient, the damping.
  bool VerifyLine(int listed);
  // The force across the line on the pin (world), and the friction law's own arguments before v_τ.
  virtual bool NormalForce(const Place& at, const vector3& damping, vector3* force, double frictionArgs[3]);
  // law(fixed…, listed variables…); (1100, 51) when it cannot be evaluated.
  bool Law(mvkPassport* law, const double* fixed, int count, double* out);
  // One attachment for the pin and one for each vertex (nodes made on first need).
  bool BindNodes();
  // The line through the vertices where their bodies now are and the pin's foot point on it: false after
  // (1100, 62) or (1100, 58).
  bool Locate(vector3* pin);
  // The pin's force F (world) on its attachment and the opposite one spread over the vertices' attachments.
  void Spread(const vector3& pin, const vector3& F);

  mvkPoint* point_ = nullptr;
  mvkPassport* pinBody_ = nullptr;
  std::vector<mvkPoint*> vertices_;
  std::vector<mvkNodeConst*> vertexNodes_;  // the attachments of vertices 1, 2, … (vertex 0 has node 1)
  std::vector<vector3> places_;             // the vertices where their bodies are
  std::vector<vector3> loadForce_, loadMoment_;
  std::vector<double> loadWeight_;
  double zone_ = 0.0;  // the width of the force zone
  velto::special::ChordSpline spline_;
  Layout layout_;
  double delta_ = 0.0;
  double s_ = 0.0;
  bool onLine_ = false;
  double mu_ = 0.0;
  double damping_ = 0.0;
  mvkPassport* dampingLaw_ = nullptr;
  mvkPassport* frictionLaw_ = nullptr;
};

// "forcePointLine2": the pin held across the line by two laws along two gap directions that turn with the
// pin's body. The gap vectors e1, e2 (45° to 135° apart, each within 45° of the plane across the line)
// give the directions u1 = e1 with its part along the line removed, normalised, and u2 = ±u1 × τ on e2's
// side; the gaps δ1 = u1·(P − foot), δ2 = u2·(P − foot) grow as the pin leaves the line along them, and
// the laws push it back with F1(δ1, …)·(−u1) + F2(δ2, …)·(−u2). Friction along the line: K_fr on the
// ramp times the normal force with the damping, or F_fr2(N1, N2, v_τ, …) of the two gaps' forces.
//
// Positions: point, list of vertices, e1, F1 [N], e2, F2 [N], list of variables, forceZone, K_fr, F_fr2,
// normDamp, work, colour, visibility. Variables "delta1", "delta2" (m).
class ForcePointLine2 : public ForcePointLine1 {
 public:
  ForcePointLine2();

  bool Verify() override;
  bool Fixation() override;
  bool GetInfoValue(int code, double* out) override;
  double GetDelta1() const { return delta1_; }
  double GetDelta2() const { return delta2_; }

 private:
  bool NormalForce(const Place& at, const vector3& damping, vector3* force, double frictionArgs[3]) override;

  vector3 e1_, e2_;  // the gap vectors in the pin's body
  double delta1_ = 0.0, delta2_ = 0.0;
};
