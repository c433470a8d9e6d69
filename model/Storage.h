// mvkStorage: the history of a variable's input, one (model time, value) sample per accepted step of a
// run. Variables that answer UsesHistory keep one (GetStorage); the run appends to it after every
// accepted step, before the variable is evaluated again. Samples are kept in the order appended (model
// times never decrease within a run).
#pragma once

#include <cstddef>
#include <vector>

class mvkStorage {
 public:
  void Append(double time, double value) { samples_.push_back({time, value}); }
  std::size_t GetCount() const { return samples_.size(); }
  double GetTime(std::size_t i) const { return samples_[i].time; }
  double GetValue(std::size_t i) const { return samples_[i].value; }
  void Clear() { samples_.clear(); }

 private:
  struct Sample {
    double time;
    double value;
  };
  std::vector<Sample> samples_;
};
