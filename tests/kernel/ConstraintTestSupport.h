// Two rigid atoms, a two-node element and exact motions through a state, for the constraint tests.
#pragma once

#include "kernel/Atoms.h"
#include "kernel/Constraint.h"

#include <cmath>
#include <functional>
#include <random>

namespace velto::test {

// A two-node element whose rows are written by callbacks, counting its virtual pass calls.
class PairElement : public constraint {
 public:
  using Rows = std::function<void(PairElement&)>;

  PairElement(int rows, IAtom* a, IAtom* b) {
    Allocate(2, rows);
    kvcFlags = KVC_ENABLED | KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS;
    for (int r = 0; r < rows; ++r) RowFlags(r) = ROW_ACTIVE | ROW_CLASS_A;
    Node(0).atom = a;
    Node(1).atom = b;
  }

  std::int16_t GetBodyCount() override { return 2; }
  mvkPassport* GetBody(std::int16_t) override { return nullptr; }

  bool Compute() override { return computeAnswer; }
  bool calcJacobianVirtual() override { ++jacobianCalls; if (jacobian) jacobian(*this); return jacobianAnswer; }
  bool calcErrPosVirtual() override { ++posCalls; if (pos) pos(*this); return true; }
  bool calcErrVelVirtual() override { ++velCalls; if (vel) vel(*this); return velocityAnswer; }
  bool calcAccTermsVirtual() override { ++accCalls; if (acc) acc(*this); return true; }
  void ClearKeptState() override { ++clearKeptStateCalls; }

  // World directions carried by the nodes: node k's local axis i in world axes, M_k·e_i.
  vector3 NodeAxis(int k, int i) const { return Node(k).atom->GetRotation() * Node(k).local.rotation.GetCol(i); }

  Rows jacobian, pos, vel, acc;
  bool computeAnswer = true, jacobianAnswer = true, velocityAnswer = true;
  int jacobianCalls = 0, posCalls = 0, velCalls = 0, accCalls = 0, clearKeptStateCalls = 0;
};

// A model that counts the structure changes it is told of.
class CountingModel : public KVCModel {
 public:
  void ResetStructure() override { ++resets; }
  int resets = 0;
};

// The motion of a rigid atom through its state at t = 0 with constant a and ε (world):
//   x(t) = x₀ + v t + ½ a t²,  R(t) = exp(φ(t)~)·R₀ with φ(t) = ω t + ½ ε t²,
// whose world angular velocity is J(φ)·φ̇ (J the left Jacobian of the rotation group); at t = 0 the
// velocities are v, ω and the accelerations a, ε.
struct AtomMotion {
  vector3 x0, v, a;   // world
  matrix R0;
  vector3 w, e;       // world

  void PlaceAt(IAtom& atom, double t) const;
  void PlaceAtZero(IAtom& atom) const;
};

inline matrix LeftJacobian(const vector3& phi) {
  const double th = EuclidNorm(phi);
  const matrix P = tilByV(phi);
  if (th < 1e-8) return matrix::Identity() + 0.5 * P;
  return matrix::Identity() + ((1.0 - std::cos(th)) / (th * th)) * P + ((th - std::sin(th)) / (th * th * th)) * (P * P);
}

inline void AtomMotion::PlaceAt(IAtom& atom, double t) const {
  const vector3 phi = t * w + (0.5 * t * t) * e;
  const matrix R = REPundo(phi) * R0;
  atom.SetPosition(trans(x0 + t * v + (0.5 * t * t) * a, R));
  const vector3 wt = LeftJacobian(phi) * (w + t * e);
  atom.SetVelocity(v + t * a, VxM(wt, atom.GetRotation()));
  atom.SetAcceleration(VxM(a, atom.GetRotation()), VxM(e, atom.GetRotation()));
}

inline void AtomMotion::PlaceAtZero(IAtom& atom) const { PlaceAt(atom, 0.0); }

// Random values for the tests, from a fixed seed.
class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
  vector3 Vector(double scale) { return {Uniform(-scale, scale), Uniform(-scale, scale), Uniform(-scale, scale)}; }
  // A rotation of random axis and angle up to π.
  matrix Rotation() {
    vector3 axis = Vector(1.0);
    while (EuclidNorm(axis) < 0.1) axis = Vector(1.0);
    return REPundo(Uniform(0.0, kvPI) * UnitVector(axis));
  }

 private:
  std::mt19937 gen_;
};

}  // namespace velto::test
