// Stiffness objects: a 6×6 stiffness matrix given element by element as model parameters, read by the
// generalised 6×6 force elements. Rows and columns 1–3 are the translations x, y, z, 4–6 the rotations:
// the upper-left block is force per length (N/m), the coupling block force per radian (N), the lower-right
// block moment per radian (N m).
//
//   "symmetric" (199)  21 scalars k11 … k66, the upper triangle row by row; K(i, j) = K(j, i) = kij
//   "diagonal"  (200)  6 scalars k11, k22, k33 (N/m), k44, k55, k66 (N m)
//   reference   (4)    stands for another stiffness object
// Verify checks the units of every element block by block and that no diagonal element is negative, then
// fills the matrix; an element left empty counts as zero.
#pragma once

#include "model/Passport.h"

#include <cstdint>
#include <memory>

class baseMatrix6;

class Stiffness6x6 : public mvkPassport {
 public:
  // Form 0: symmetric (also the reference form), 1: diagonal.
  Stiffness6x6(int subtype, int parameterCount, std::int16_t form, baseMatrix6* matrix);
  ~Stiffness6x6() override;

  std::int16_t GetForm() const { return form_; }
  virtual bool IsDiagonal() { return false; }
  // A new zero matrix of the kind's shape for the caller (symmetric, or block-diagonal for the diagonal
  // kind); null for the base and the reference.
  virtual baseMatrix6* NewMatrix() { return nullptr; }
  // The matrix filled by the last successful Verify; null for the reference.
  const baseMatrix6* GetMatrix() const { return matrix_.get(); }

 protected:
  // Checks element `position` (its name `name`, the block's units); *value := its value (0 when empty).
  bool ReadElement(int position, const char* name, const struct saUnits& units, bool diagonal, double* value);

 private:
  std::int16_t form_;
  std::unique_ptr<baseMatrix6> matrix_;
};

class StiffnessTotal : public Stiffness6x6 {
 public:
  StiffnessTotal();
  bool Build() override { return Verify(); }
  bool Verify() override;
  baseMatrix6* NewMatrix() override;
};

class StiffnessDiagonal : public Stiffness6x6 {
 public:
  StiffnessDiagonal();
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool IsDiagonal() override { return true; }
  baseMatrix6* NewMatrix() override;
};

class StiffnessRef : public Stiffness6x6 {
 public:
  StiffnessRef();
  bool Build() override { return true; }
  bool Verify() override { return true; }
  // The stiffness object it stands for (followed through further references); itself without one.
  mvkPassport* Dereference() override;
};
