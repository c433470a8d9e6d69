#include "expressions/IntegralSub.h"

#include "kvcore/kvstring.h"
#include "desk/VeltoError.h"

#include <cmath>

namespace {

// x := a + b·k (sizes of a).
void AddScaled(NVector& x, const NVector& a, const NVector& b, double k) {
  x.setN(a.n);
  for (int i = 0; i < a.n; ++i) x.v[i] = a.v[i] + k * b.v[i];
}

// x := k·a.
void Scaled(NVector& x, const NVector& a, double k) {
  x.setN(a.n);
  for (int i = 0; i < a.n; ++i) x.v[i] = k * a.v[i];
}

[[noreturn]] void Fail(const char* text) { ReportError(kvstring::FromUtf8(text)); }

}  // namespace

bool IntegralSub::Reset() {
  if (!InitSizes()) return false;
  inputs_.clear();
  outputs_.clear();
  U_.setN(nU, 0.0);
  inputSample_.v.setN(nU, 0.0);
  X_.setN(nX, 0.0);
  dX_.setN(nX, 0.0);
  current_.t = 0.0;
  current_.v.setN(nY, 0.0);
  return true;
}

bool IntegralSub::PushInput() {
  if (!ReadInputs(&inputSample_.t, inputSample_.v)) return false;
  inputs_.push_back(inputSample_);
  if (inputs_.size() > 3) inputs_.pop_front();
  const double limit = inputSample_.t - eps_;
  while (outputs_.size() > 3 && outputs_[1].t < limit) outputs_.pop_front();
  return true;
}

bool IntegralSub::GetOutput(double t, const NVector& Uin, NVector& Yout) {
  if (inputs_.empty()) {
    inputSample_.t = t;
    inputSample_.v = Uin;
    inputs_.push_back(inputSample_);
  }
  if (outputs_.empty()) {
    InputAt(t, U_);
    if (!GetInitialState(X_) || !CalcOutputs(t, U_, X_, current_.v)) return false;
    current_.t = t;
    outputs_.push_back(current_);
  }
  while (outputs_.back().t < t)
    if (!Step()) return false;
  OutputAt(t, Yout);
  return true;
}

bool IntegralSub::Step() {
  const double a = current_.t, h = h_;
  if (method_ == 0) {
    if (!CalcDerivatives(a, U_, X_, dX_)) return false;
    current_.t = a + h;
    for (int i = 0; i < X_.n; ++i) X_.v[i] += h * dX_.v[i];
  } else if (method_ == 1) {
    X0_ = X_;
    if (!CalcDerivatives(a, U_, X_, dX_)) return false;
    Scaled(k1_, dX_, h);
    InputAt(a + h / 2, U_);
    AddScaled(X_, X0_, k1_, 0.5);
    if (!CalcDerivatives(a + h / 2, U_, X_, dX_)) return false;
    Scaled(k2_, dX_, h);
    AddScaled(X_, X0_, k2_, 0.5);
    if (!CalcDerivatives(a + h / 2, U_, X_, dX_)) return false;
    Scaled(k3_, dX_, h);
    InputAt(a + h, U_);
    AddScaled(X_, X0_, k3_, 1.0);
    if (!CalcDerivatives(a + h, U_, X_, dX_)) return false;
    Scaled(k4_, dX_, h);
    current_.t = a + h;
    X_.setN(X0_.n);
    for (int i = 0; i < X0_.n; ++i)
      X_.v[i] = X0_.v[i] + (k1_.v[i] + 2.0 * k2_.v[i] + 2.0 * k3_.v[i] + k4_.v[i]) * 0.16666666666667;
  } else {
    Fail("IntegralSub::step(): Некорректный метод интегрирования");
  }
  InputAt(current_.t, U_);
  if (!CalcOutputs(current_.t, U_, X_, current_.v)) return false;
  outputs_.push_back(current_);
  return true;
}

void IntegralSub::InputAt(double t, NVector& U) const {
  if (inputs_.empty()) Fail("IntegralSub::get_U_fromBuff(): буфер пуст");
  if (t + eps_ < inputs_.back().t) Fail("IntegralSub::get_U_fromBuff(): время t не должно быть меньше чем в буфере");
  U = inputs_.back().v;
}

void IntegralSub::OutputAt(double t, NVector& Y) const {
  if (outputs_.empty()) Fail("IntegralSub::get_Y_fromBuff(): буфер пуст");
  if (t > outputs_.back().t + eps_) Fail("IntegralSub::get_Y_fromBuff(): время t не должно быть больше чем в буфере");
  if (t + eps_ < outputs_.front().t)
    Fail("IntegralSub::get_Y_fromBuff(): время t не должно быть меньше чем в буфере");
  if (outputs_.size() == 1) {
    Y = outputs_.front().v;
    return;
  }
  std::size_t k = outputs_.size() - 2;
  while (k > 0 && outputs_[k].t - eps_ > t) --k;
  const Sample& A = outputs_[k];
  const Sample& B = outputs_[k + 1];
  if (std::fabs(A.t - B.t) < eps_) {
    Y = B.v;
    return;
  }
  const double s = (t - A.t) / (B.t - A.t);
  Y.setN(A.v.n);
  for (int i = 0; i < A.v.n; ++i) Y.v[i] = A.v.v[i] + (B.v.v[i] - A.v.v[i]) * s;
}
