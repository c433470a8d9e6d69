// Parameter objects: the objects that other objects take as key or positional parameters and that the
// program makes as defaults of missing key parameters: templates (parameter sets of user joints and
// contacts), inertia tensors, the unit scale and the damping-matrix types.
//
// Their checks and values (Verify, the tensor's value) belong to the kinds that use them; here are the
// classes with their codes, parameter counts and own data.
#pragma once

#include "kvcore/matrix.h"
#include "model/Passport.h"

// A parameter set (type code 134): no name, no owner.
class Template : public mvkPassport {
 public:
  Template(int subtype, int parameterCount);
  ~Template() override;

  // A new, empty template for a subtype code. A code outside the template kinds is the programming
  // error "Template::MakeTemplate:error method"; a kind whose class is not part of the program yet
  // gives null.
  static mvkPassport* MakeTemplate(int subtype);
};

// Stands for the template at its parameter 0 (subtype 4).
class ReferenceTemplate : public Template {
 public:
  ReferenceTemplate();
};

// "friction" (298): six numbers of the friction of a user joint.
class mvkUserJointFriction : public Template {
 public:
  mvkUserJointFriction();
  double values[6] = {0, 0, 0, 0, 0, 0};
};

// "limit" (297): thirteen key parameters, the limits of a user joint.
class mvkUserJointLimit : public Template {
 public:
  mvkUserJointLimit();
};

// Contact data (305): seven numbers that the template's check fills.
class mvkContactTemplate : public Template {
 public:
  mvkContactTemplate();
  double values[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Inertia tensors (type code 124).
class mvkTensor : public mvkPassport {
 public:
  mvkTensor(int subtype, int parameterCount, int nameIndex, mvkPassport* owner, bool flag);
  // The tensor's value. Each kind computes its own; the base has none (programming error
  // "mvkTensor::GetTensor").
  virtual smatrix GetTensor();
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
class mvkUnitsScale : public mvkPassport {
 public:
  mvkUnitsScale();
  double scales[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
};

// Damping-matrix types of modal models (type code 305): no name, no owner.
class mvkDampMatrixType : public mvkPassport {
 public:
  mvkDampMatrixType(int subtype, int parameterCount);
};

// "gammaOverall" (264): one damping ratio for every mode.
class mvkDampMatrixType1 : public mvkDampMatrixType {
 public:
  mvkDampMatrixType1();
};

// "gammaIndivid" (263): a list of ratios, one per mode.
class mvkDampMatrixType2 : public mvkDampMatrixType {
 public:
  mvkDampMatrixType2();
};

// "Rayleigh" (265): the coefficients of stiffness and mass.
class mvkDampMatrixType3 : public mvkDampMatrixType {
 public:
  mvkDampMatrixType3();
};
