// The sub-stepped external subsystem: x' = −x + u, y = x with u = 1 held from the model's accepted steps
// against x(1) = 1 − e⁻¹ (Runge–Kutta and first-order sub-steps), the sub-steps and interpolation of a
// request between samples, the seeding of the first request, and the look-ups outside the buffers.
#include "expressions/IntegralSub.h"

#include "kvcore/kvstring.h"
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// x' = rate·(−x + u) + drift, y = (x, 2x); u is the model's input, read at the model's time.
class Lag : public IntegralSub {
 public:
  Lag(double rate, double drift) : rate_(rate), drift_(drift) {}
  bool InitSizes() override {
    nU = 1, nY = 2, nX = 1;
    return true;
  }
  bool GetInitialState(NVector& X) override {
    X.setN(1, 0.0);
    return true;
  }
  bool CalcDerivatives(double, const NVector& U, const NVector& X, NVector& dX) override {
    ++derivatives;
    dX.setN(1, rate_ * (U.v[0] - X.v[0]) + drift_);
    return true;
  }
  bool CalcOutputs(double, const NVector&, const NVector& X, NVector& Y) override {
    Y.setN(2);
    Y.v[0] = X.v[0], Y.v[1] = 2.0 * X.v[0];
    return true;
  }
  bool ReadInputs(double* t, NVector& U) override {
    *t = time;
    U.setN(1, input);
    return true;
  }
  double time = 0.0, input = 1.0;
  int derivatives = 0;

 private:
  double rate_, drift_;
};

// A model stepping by 0.01 s to 1 s, asking for the output at each step and pushing its input after
// it: x(1) = 1 − e⁻¹ = 0.6321206 to 1e-10 with Runge–Kutta sub-steps of 1e-4 (four derivative calls
// each), and e⁻¹·h/2 = 1.84e-5 high with first-order ones (one call each).
TEST(IntegralSub, FirstOrderLagAgainstItsClosedForm) {
  for (int method : {1, 0}) {
    SCOPED_TRACE(method);
    Lag lag(1.0, 0.0);
    lag.SetMethod(1e-4, method);
    ASSERT_TRUE(lag.Reset());
    NVector U(1), Y;
    U.v[0] = 1.0;
    for (int n = 0; n <= 100; ++n) {
      lag.time = 0.01 * n;
      ASSERT_TRUE(lag.GetOutput(lag.time, U, Y));
      ASSERT_TRUE(lag.PushInput());
    }
    const double exact = 1.0 - std::exp(-1.0);
    EXPECT_NEAR(exact, 0.6321206, 1e-7);
    EXPECT_NEAR(Y.v[1], 2.0 * Y.v[0], 1e-15);
    if (method == 1) {
      EXPECT_NEAR(Y.v[0], exact, 1e-10);
      EXPECT_NEAR(lag.derivatives, 4 * 10000, 4);  // the sub-steps' sum of h may end just short of 1
    } else {
      EXPECT_NEAR(Y.v[0] - exact, std::exp(-1.0) * 1e-4 / 2, 2e-7);
      EXPECT_NEAR(lag.derivatives, 10000, 1);
    }
    EXPECT_LE(lag.GetOutputCount(), 5u);
  }
}

// x' = 1 (y = t − t0): the first request at t0 = 2 integrates nothing and seeds the input buffer; a
// request at t0 + 2.5h makes three sub-steps (12 derivative calls) and interpolates halfway between the
// samples at 2h and 3h; one earlier, still in the buffer, integrates nothing more.
TEST(IntegralSub, SubStepsAndInterpolation) {
  const double h = 0.01, t0 = 2.0;
  Lag lag(0.0, 1.0);
  lag.SetMethod(h, 1);
  ASSERT_TRUE(lag.Reset());
  NVector U(1), Y;
  ASSERT_TRUE(lag.GetOutput(t0, U, Y));
  EXPECT_EQ(lag.derivatives, 0);
  EXPECT_EQ(lag.GetTime(), t0);
  EXPECT_EQ(Y.v[0], 0.0);
  ASSERT_TRUE(lag.GetOutput(t0 + 2.5 * h, U, Y));
  EXPECT_EQ(lag.derivatives, 12);
  EXPECT_NEAR(lag.GetTime(), t0 + 3 * h, 1e-14);
  EXPECT_NEAR(Y.v[0], 2.5 * h, 1e-14);
  ASSERT_TRUE(lag.GetOutput(t0 + 1.5 * h, U, Y));
  EXPECT_EQ(lag.derivatives, 12);
  EXPECT_NEAR(Y.v[0], 1.5 * h, 1e-14);
}

// Program errors: a request before the oldest kept output, and a sub-step of a method other than 0 and 1.
TEST(IntegralSub, LookUpsOutsideTheBuffersAreProgramErrors) {
  velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  velto::SetErrorLineSink([](const kvstring&) {});
  const auto error = [](auto&& call) {
    std::string text;
    try {
      call();
    } catch (const VeltoProgException& e) {
      text = e.Text().ToUtf8();
    }
    return text;
  };
  Lag lag(1.0, 0.0);
  lag.SetMethod(0.01, 1);
  ASSERT_TRUE(lag.Reset());
  NVector U(1), Y;
  ASSERT_TRUE(lag.GetOutput(1.0, U, Y));
  EXPECT_EQ(error([&] { lag.GetOutput(0.5, U, Y); }),
            "IntegralSub::get_Y_fromBuff(): время t не должно быть меньше чем в буфере");
  Lag bad(1.0, 0.0);
  bad.SetMethod(0.01, 2);
  ASSERT_TRUE(bad.Reset());
  ASSERT_TRUE(bad.GetOutput(0.0, U, Y));
  EXPECT_EQ(error([&] { bad.GetOutput(0.02, U, Y); }), "IntegralSub::step(): Некорректный метод интегрирования");
  velto::SetErrorBoxHandler({});
  velto::SetErrorLineSink({});
}

}  // namespace
