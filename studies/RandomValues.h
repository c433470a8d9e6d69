// Random values of scalar parameters and the generator behind them.
//
// DrawStream is a seedable integer generator over 0..32767 (the classic linear congruential sequence:
// state = state·214013 + 2531011, draw = bits 16..30 of the state). Each thread has a stream of its own
// (ThreadDraws), seeded with SeedThreadDraws on the thread that then draws; the same seed gives the same
// sequence. A study draws every value of its series before it hands the runs over, so the values do not
// depend on the order in which the runs are computed.
//
// RandomValue (type 15) stands for one scalar (parameter 0, the varied scalar) and draws a new value for
// it around the scalar's value, with the spread of parameter 1 (a scalar of the same dimension):
//   NormalValue ("normal", 254): the sum of twelve draws, x = (Σ 2r − 393204) / 1.732050808 / 32767,
//     result m + s·x; x lies within ±6.928 and has the standard deviation 2/√3 (≈ 1.1547), so the drawn
//     values scatter with about 1.1547 times the spread.
//   EvenValue ("equilibrium", 253): one draw, uniform on [c − w/2, c + w/2] with both ends reachable.
// Verify checks, in order: a varied scalar defined inside another object (2000/29), a spread of another
// dimension (2000/30 normal, 2000/32 uniform), a spread without a value or negative (2000/31, 2000/33), a
// varied scalar that stands for another object (2000/34).
#pragma once

#include "model/Passport.h"

#include <cstdint>

class mvkBaseVariable;

namespace velto::studies {

class DrawStream {
 public:
  static constexpr int kMax = 32767;
  explicit DrawStream(std::uint32_t seed = 1) : state_(seed) {}
  virtual ~DrawStream() = default;
  void Seed(std::uint32_t seed) { state_ = seed; }
  virtual int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t state_;
};

// The stream of the calling thread.
DrawStream& ThreadDraws();
void SeedThreadDraws(std::uint32_t seed);

}  // namespace velto::studies

class RandomValue : public mvkPassport {
 public:
  RandomValue(int subtype, int parameterCount);
  // One value drawn from the calling thread's stream.
  double Generate();
  // One value drawn from `draws`.
  virtual double Generate(velto::studies::DrawStream& draws) = 0;
  // How many draws one value takes.
  virtual int DrawsPerValue() const = 0;
  // The varied scalar (parameter 0 resolved); null when it is not a variable.
  mvkBaseVariable* VariedScalar() const;

 protected:
  // The value of parameter i resolved; false without one.
  bool ParameterValue(int i, double* out) const;
  // The checks common to both kinds, with the message numbers of the kind.
  bool VerifyWith(int unitsMessage, int valueMessage);
};

class NormalValue : public RandomValue {
 public:
  NormalValue() : RandomValue(254, 2) {}
  using RandomValue::Generate;
  double Generate(velto::studies::DrawStream& draws) override;
  int DrawsPerValue() const override { return 12; }
  bool Verify() override { return VerifyWith(30, 31); }
};

class EvenValue : public RandomValue {
 public:
  EvenValue() : RandomValue(253, 2) {}
  using RandomValue::Generate;
  double Generate(velto::studies::DrawStream& draws) override;
  int DrawsPerValue() const override { return 1; }
  bool Verify() override { return VerifyWith(32, 33); }
};
