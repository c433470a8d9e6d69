// mvkTransformer: the switching functions of a model object.
//
// A transformer holds n event functions, each with a level, a behaviour code and a fired byte. While
// IsWorking holds, the integrator reads each function with GetValueTransformer and compares it with its
// level; when one crosses, the integrator calls DoSwitch, and a false answer stops the run. Levels and
// codes are read by the integrator when the computational model is built, and again from a transformer
// right after its DoSwitch, so that a switch may move its own levels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class mvkPassport;

class mvkTransformer {
 public:
  // n functions with level 0, code 0 and fired byte 0.
  mvkTransformer(int n, mvkPassport* owner)
      : owner_(owner), levels_(static_cast<std::size_t>(n), 0.0), codes_(static_cast<std::size_t>(n), 0),
        fired_(static_cast<std::size_t>(n), 0) {}
  virtual ~mvkTransformer() = default;
  mvkTransformer(const mvkTransformer&) = delete;
  mvkTransformer& operator=(const mvkTransformer&) = delete;

  virtual bool IsWorking() = 0;
  // The value of event function i now; false: no value now.
  virtual bool GetValueTransformer(int i, double* out) = 0;
  // Called after a crossing; false stops the run.
  virtual bool DoSwitch() = 0;

  int GetFunctionCount() const { return static_cast<int>(levels_.size()); }
  // Stores the level of function i; returns i.
  int SetValue(int i, double level) {
    levels_.at(static_cast<std::size_t>(i)) = level;
    return i;
  }
  double GetLevel(int i) const { return levels_.at(static_cast<std::size_t>(i)); }
  void SetCode(int i, std::int32_t code) { codes_.at(static_cast<std::size_t>(i)) = code; }
  std::int32_t GetCode(int i) const { return codes_.at(static_cast<std::size_t>(i)); }
  mvkPassport* GetTransformerOwner() const { return owner_; }
  // The fired bytes: set by the computational model for the functions that fired in the last step.
  bool IsFired(int i) const { return fired_.at(static_cast<std::size_t>(i)) != 0; }
  void SetFired(int i, bool on) { fired_.at(static_cast<std::size_t>(i)) = on ? 1 : 0; }
  void ClearFired() { std::fill(fired_.begin(), fired_.end(), std::uint8_t{0}); }

 private:
  mvkPassport* owner_;
  std::vector<double> levels_;
  std::vector<std::int32_t> codes_;
  std::vector<std::uint8_t> fired_;
};
