// The switching functions of the computational model: the transformer list, the firing tests of the
// behaviour codes and the event handling after an accepted step (see GearModel.h).
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "model/Transformer.h"

#include <algorithm>
#include <cmath>

void mvkGearModel::AddTransformer(mvkTransformer* t) {
  if (!t || std::find(transformers_.begin(), transformers_.end(), t) != transformers_.end()) return;
  transformers_.push_back(t);
  t->ClearFired();
  for (int i = 0; i < t->GetFunctionCount(); ++i) {
    EventFunction f;
    f.owner = t;
    f.index = i;
    f.code = t->GetCode(i);
    f.level = t->GetLevel(i);
    events_.push_back(f);
  }
}

void mvkGearModel::RemoveTransformer(mvkTransformer* t) {
  std::erase(transformers_, t);
  std::erase_if(events_, [t](const EventFunction& f) { return f.owner == t; });
}

void mvkGearModel::SetEventParameters(double precision, double minInterval) {
  eventPrecision_ = std::isfinite(precision) && precision > 0.0 ? precision : 0.0;
  eventInterval_ = std::isfinite(minInterval) && minInterval > 0.0 ? minInterval : 0.0;
}

bool mvkGearModel::ReadEventValue(EventFunction& f, double* value) {
  double v = 0.0;
  if (!f.owner->GetValueTransformer(f.index, &v) || !std::isfinite(v)) {
    *value = 0.0;
    return false;
  }
  *value = v;
  return true;
}

void mvkGearModel::StartEvents(double t) {
  for (EventFunction& f : events_) {
    double v = 0.0;
    f.history = ReadEventValue(f, &v) ? 1 : 0;
    f.value1 = v;
    f.time1 = t;
  }
  BeginEventInterval();
}

void mvkGearModel::BeginEventInterval() {
  for (EventFunction& f : events_) f.active = f.owner->IsWorking();
}

bool mvkGearModel::Fires(const EventFunction& f, double t, double value) const {
  if (!f.active || f.history == 0) return false;
  const double tau = eventPrecision_ * std::max(1.0, std::fabs(f.level));
  const double s0 = f.value1 - f.level, s1 = value - f.level;
  switch (f.code) {
    case 0:
      return s0 * s1 < 0.0 || (std::fabs(s1) <= tau && std::fabs(s0) > tau);
    case 1:
      return s0 < 0.0 && s1 >= 0.0;
    case 2:
      return s0 < -tau && s1 >= -tau;
    case 3:
      return s0 <= tau && s1 > tau;
    case 4:
    case 5:
    case 6: {
      if (f.history < 2) return false;
      const double d0 = f.value1 - f.value2, d1 = value - f.value1;
      const bool maxSlope = d0 > 0.0 && d1 < 0.0, minSlope = d0 < 0.0 && d1 > 0.0;
      // The parabola through the three points: its vertex inside this step is an extremum ahead.
      const double h0 = f.time1 - f.time2, h1 = t - f.time1;
      bool maxVertex = false, minVertex = false;
      if (h0 > 0.0 && h1 > 0.0) {
        const double m0 = d0 / h0, m1 = d1 / h1;
        const double curvature = (m1 - m0) / (h0 + h1);  // half the second derivative
        if (curvature != 0.0) {
          // The slope at the middle of the first interval is m0; the vertex where the slope vanishes.
          const double vertex = f.time2 + 0.5 * h0 - m0 / (2.0 * curvature);
          if (vertex > f.time1 && vertex <= t) (curvature < 0.0 ? maxVertex : minVertex) = true;
        }
      }
      const bool isMax = maxSlope || maxVertex, isMin = minSlope || minVertex;
      if (f.code == 4) return isMax;
      if (f.code == 5) return isMin;
      return isMax || isMin;
    }
    default:
      return false;
  }
}

double mvkGearModel::CrossingFraction(const EventFunction& f, double t, double value) const {
  // Extrema are left to the halving: a parabola through values a step apart places the vertex too roughly.
  if (!(t > f.time1) || f.code < 0 || f.code > 3) return -1.0;
  const double s0 = f.value1 - f.level, s1 = value - f.level;
  if (s0 == s1) return -1.0;
  const double fraction = s0 / (s0 - s1);
  if (!std::isfinite(fraction) || fraction < 0.0) return -1.0;
  // Arrival within the precision without a crossing: at the end of the step.
  return std::min(fraction, 1.0);
}

bool mvkGearModel::TrialFiresEvent(double t) {
  bool fires = false;
  trialEventFraction_ = -1.0;
  for (EventFunction& f : events_) {
    if (!f.active) continue;
    double v = 0.0;
    if (!ReadEventValue(f, &v)) continue;
    if (!Fires(f, t, v)) continue;
    // The earliest crossing; one that cannot be placed leaves the step to be halved.
    const double fraction = CrossingFraction(f, t, v);
    if (!fires || (trialEventFraction_ >= 0.0 && (fraction < 0.0 || fraction < trialEventFraction_)))
      trialEventFraction_ = fraction;
    fires = true;
  }
  return fires;
}

bool mvkGearModel::ApplyEvents(double t, int* firedCount) {
  std::vector<mvkTransformer*> fired;
  for (EventFunction& f : events_) {
    double v = 0.0;
    const bool has = ReadEventValue(f, &v);
    const bool fires = has && Fires(f, t, v);
    f.owner->SetFired(f.index, fires);
    if (fires && std::find(fired.begin(), fired.end(), f.owner) == fired.end()) fired.push_back(f.owner);
    if (!has) {
      f.history = 0;
      continue;
    }
    // After a firing an extremum needs two new values, so that one extremum fires once.
    if (fires) {
      f.history = 1;
    } else {
      f.value2 = f.value1;
      f.time2 = f.time1;
      f.history = std::min(f.history + 1, 2);
    }
    f.value1 = v;
    f.time1 = t;
  }
  if (firedCount) *firedCount = static_cast<int>(fired.size());
  // In list order; a transformer may leave the model while the others act.
  const std::vector<mvkTransformer*> order = transformers_;
  for (mvkTransformer* t2 : order) {
    if (std::find(fired.begin(), fired.end(), t2) == fired.end()) continue;
    if (!t2->DoSwitch()) return false;
    // A switch may move its own levels (a hysteresis, the next sample of a study): they hold from now on.
    for (EventFunction& f : events_) {
      if (f.owner != t2) continue;
      f.code = t2->GetCode(f.index);
      f.level = t2->GetLevel(f.index);
    }
  }
  return true;
}

bool mvkGearModel::UpdateBodyMass(mvkPassport* body) {
  const auto& update = velto::kernel::GetModelBuilders().updateBodyMass;
  return update && update(*this, body);
}
