// Parameter objects: the objects that other objects take as key or positional parameters and that the
// program makes as defaults of missing key parameters: templates (parameter sets of tires, user joints and
// contacts), inertia tensors, the unit scale and the damping-matrix types.
//
// Each checks its parameters in Verify (units first, then values; the first failure is reported on the
// desk with the object's full name and ends the check; a value that cannot be computed fails without a
// message of its own) and keeps the values its users read.
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/mechanics.h"
#include "kvcore/vector3.h"
#include "model/Passport.h"

#include <vector>

// A parameter set (type code 134): no name, no owner.
class Template : public mvkPassport {
 public:
  Template(int subtype, int parameterCount);
  ~Template() override;
  // The common build: the check only.
  bool Build() override { return Verify(); }

  // A new, empty template for a subtype code. A code outside the template kinds is the programming
  // error "Template::MakeTemplate:error method"; a kind whose class is not part of the program yet
  // gives null.
  static mvkPassport* MakeTemplate(int subtype);
};

// Stands for the template at its parameter 0 (subtype 4).
class ReferenceTemplate : public Template {
 public:
  ReferenceTemplate();
  // The template at the end of the chain of references; null when parameter 0 is no template (or the
  // chain closes on itself).
  mvkPassport* GetTemplate() override;
};

// "tireGeom" (320): the geometry of a toroidal tire. Parameters: width B, outer radius R, rim radius,
// profile radius ρ (lengths); slice count (5) and resolution (500), optional whole numbers.
class MvkTireGeomT : public Template {
 public:
  MvkTireGeomT();
  MvkTireGeomT(const MvkTireGeomT& other);
  MvkTireGeomT& operator=(const MvkTireGeomT&) = delete;

  // (5500, 7) a length without length units; (2600, 0..2) width, outer or rim radius not positive;
  // (2600, 3) negative profile radius; (2600, 4) 2ρ < B; (2600, 7) a count with units; (2600, 19),
  // (2600, 20) slice count or resolution below 1. `changed` is 0 after a Verify that changed nothing.
  bool Verify() override;

  // step = B / n; offset x_i = (step − B)/2 + i·step; radius r_i = √(ρ² − x_i²) + R − ρ.
  void SliceProfile(double& step, std::vector<double>& offsets, std::vector<double>& radii) const;
  // For the slices that reach below a = |R − h|: the chord 2√(r² − a²).
  void ChordLengths(double h, const std::vector<double>& radii, std::vector<double>& chords) const;
  // The chords and arcs 2r·acos(a/r) of those slices.
  void ChordsAndArcs(double h, const std::vector<double>& radii, std::vector<double>& chords,
                     std::vector<double>& arcs) const;
  // step × the sum of the chords.
  double ContactArea(double h, double step, const std::vector<double>& radii, std::vector<double>& chords) const;
  bool SameValues(const MvkTireGeomT& other) const;

  double width = 0.0;
  double outerRadius = 0.0;
  double rimRadius = 0.0;
  double profileRadius = 0.0;
  int sliceCount = 5;
  int resolution = 500;
  int changed = 1;
};

// The quantities of a user-defined joint that its friction and limit templates work with: n constrained
// rows of which the last k are rotational, the axis index (0, 1, 2) of each of the six entries, the
// reaction R, the velocity threshold, the relative velocities v and ω, the friction force magnitude F
// and the joint vector u.
struct UserJointQuantities {
  int n = 0;
  int k = 0;
  int axis[6] = {0, 1, 2, 0, 1, 2};
  double R[6] = {0, 0, 0, 0, 0, 0};
  double threshold = 1e-6;
  vector3 v, w;
  double F = 0.0;
  vector3 u;
};

// "friction" (298): contact size (parameters 0..2, lengths), friction force (3), friction coefficient
// (4), friction factor (5, optional, 1.3). values = {size x, y, z, coefficient, force, factor}.
class mvkUserJointFriction : public Template {
 public:
  mvkUserJointFriction();
  // (3100, 3) size units, (3100, 4) a size not positive, (3100, 5) force units, (3100, 37) negative
  // force, (3100, 1) coefficient units, (3100, 2) negative coefficient, (3100, 48) factor units, (3100, 49)
  // negative factor.
  bool Verify() override;
  int GetDependLevel(bool) override { return 2; }

  vector3 ContactSize() const { return vector3(values[0], values[1], values[2]); }
  double FrictionCoefficient() const { return values[3]; }
  double FrictionForce() const { return values[4]; }
  double FrictionFactor() const { return values[5]; }

  // The lever arm of each rotation axis.
  vector3 FrictionArms(const UserJointQuantities& j) const;
  // (p + s)·μ + F0: p the norm of the translational reactions, s that of the rotational reactions
  // divided by their arms.
  double FrictionLimit(const UserJointQuantities& j) const;
  double FreeReactionNorm(const UserJointQuantities& j) const;
  // The effective arm p and the sliding speed √(|v|² + p²|ω|²) (without the constrained parts).
  void SlidingSpeed(const UserJointQuantities& j, const vector3& arms, double& p, double& speed) const;
  // Zero below the threshold; otherwise force −v·F/speed and moment −ω·F·p²/speed.
  strength FrictionWrench(const UserJointQuantities& j) const;

  double values[6] = {0, 0, 0, 0, 0, 0};
};

// "limit" (297): thirteen optional parameters, the stops of a user joint: lower/upper x, y, z (0..5,
// lengths), lower/upper angle about x, y, z (6..11) and the limit coefficient (12, in [0, 1]).
class mvkUserJointLimit : public Template {
 public:
  mvkUserJointLimit();
  // (3100, 38) a stop not a length, (3100, 42..44) upper below lower, (3100, 39) an angle not an angle,
  // (3100, 56) an angle without its partner, (3100, 45..47) stops a whole turn apart, (3100, 40) the
  // coefficient with units, (3100, 41) the coefficient outside [0, 1].
  bool Verify() override;
  int GetDependLevel(bool) override { return 2; }

  struct Stop {
    bool set = false;
    double value = 0.0;
  };
  struct RotationStop {
    bool set = false;
    double lower = 0.0;
    double upper = 0.0;
  };

  bool GetStop(int axis, bool translation, bool lower, double& out) const;
  // The angular distance of a and b: |b − a|, or 2π − |b − a| beyond π.
  static double AngleGap(double a, double b);
  // Whether b lies ahead of a by less than half a turn.
  static bool IsAhead(double a, double b);
  // Whether x lies outside the arc from the lower to the upper angle (across ±π when upper ≤ lower);
  // nearerLower tells which stop x is nearer.
  static bool IsOutsideArc(const RotationStop& stop, double x, bool& nearerLower);
  // Whether the motion from A to B has crossed a stop; side 0 upper, 1 lower.
  static bool StopCrossed(const RotationStop& stop, double A, double B, int& side);
  bool CheckAxis(const vector3& translation, const vector3& angles1, const vector3& angles2, int axis,
                 bool translationAxis, int& side) const;

  Stop lowerStops[3];
  Stop upperStops[3];
  RotationStop rotations[3];
  double limitCoefficient = 0.0;
};

// Contact data (305): contact coefficient, compliance, lengths A and B, force, friction coefficient,
// friction factor (optional, 1.3). values holds them in this order.
class mvkContactTemplate : public Template {
 public:
  mvkContactTemplate();
  // Group 3100: units 40, 52, 51, 51, 54, 1, 48; values 41 (outside [0, 1]), 50, 51, 51, 55, 2, 49
  // (negative). A program-made template without parameters passes.
  bool Verify() override;
  double values[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Inertia tensors (type code 124).
class mvkTensor : public mvkPassport {
 public:
  mvkTensor(int subtype, int parameterCount, int nameIndex, mvkPassport* owner, bool flag);
  // The tensor's value. Each kind computes its own; the base has none (programming error
  // "mvkTensor::GetTensor").
  virtual smatrix GetTensor();
  int GetDependLevel(bool) override { return 0; }
  bool Build() override { return Verify(); }
  // Every parameter present in kg·m² (else (2300, 0)) with a value.
  bool Verify() override;
};

// "tensor" (2): six numbers.
class mvkTensorDef : public mvkTensor {
 public:
  mvkTensorDef(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  // From the six numbers (p0, −p1, −p2, p3, −p4, p5): the products of inertia are given positive.
  smatrix GetTensor() override;
};

// The void tensor (3): six numbers.
class mvkTensorVoid : public mvkTensor {
 public:
  mvkTensorVoid(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  smatrix GetTensor() override;
};

// A reference to a tensor (4): its value is that of the tensor at parameter 0.
class mvkTensorRef : public mvkTensor {
 public:
  mvkTensorRef(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  smatrix GetTensor() override;
};

// "mainTensor" (198): the three principal moments.
class mvkTensorMain : public mvkTensor {
 public:
  mvkTensorMain(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  // diag(p0, p1, p2).
  smatrix GetTensor() override;
};

// The unit scale of a modal model (type code 304, subtype 2): length, angle, mass, time and force.
// Parameters: length, angle, mass, time, force; scales = {length, mass, time, force, angle}.
class mvkUnitsScale : public mvkPassport {
 public:
  mvkUnitsScale();
  // Units and a value for each parameter; fails silently.
  bool Build() override { return Verify(); }
  bool Verify() override;
  double scales[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
};

// Damping-matrix types of modal models (type code 305): no name, no owner.
// Verify: the ratios dimensionless, the Rayleigh coefficients of stiffness in seconds and of mass in 1/s;
// otherwise (5500, 7) with the kind's keyword.
class mvkDampMatrixType : public mvkPassport {
 public:
  mvkDampMatrixType(int subtype, int parameterCount);
  // 0 one ratio, 1 a ratio per mode, 2 Rayleigh.
  virtual int GetKind() = 0;
  bool Build() override { return Verify(); }
  bool Verify() override;
};

// "gammaOverall" (264): one damping ratio for every mode.
class mvkDampMatrixType1 : public mvkDampMatrixType {
 public:
  mvkDampMatrixType1();
  int GetKind() override { return 0; }
};

// "gammaIndivid" (263): a list of ratios, one per mode.
class mvkDampMatrixType2 : public mvkDampMatrixType {
 public:
  mvkDampMatrixType2();
  int GetKind() override { return 1; }
};

// "Rayleigh" (265): the coefficients of stiffness and mass.
class mvkDampMatrixType3 : public mvkDampMatrixType {
 public:
  mvkDampMatrixType3();
  int GetKind() override { return 2; }
};
