// Stresses of finite elements, per stress point of an element: which components the point carries (its
// mask, kept by the element type) and the tensor that holds, per component, the stress per unit of each
// coordinate, the values for given coordinates and the magnitude the display asks for.
//
// Component codes are the digits of the element-type list. Three dimensions: codes 1..6 are components
// 0..5. Two dimensions: code 1 and 2 the normal stresses (components 0, 1), code 4 the shear (2). One
// dimension: code 1 only, each code the next of four components.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

template <class I, class T>
class TVector_r;
using DVector = TVector_r<unsigned int, double>;

namespace velto::flex {

class StressTenzorMask {
 public:
  StressTenzorMask() = default;
  explicit StressTenzorMask(int dimension);

  // Sets the component of a code: false for a code the kind refuses or a component set already.
  bool AddComponent(int code);
  // AddComponent for every code in order; false at the first refusal.
  bool AddComponents(const std::vector<int>& codes);
  // The component index of a code, -1 where the kind has none.
  int MapCode(int code) const;
  // Whether the component of a code is set (two and three dimensions; false otherwise).
  bool HasCode(int code) const;

  int dimension = -1;
  std::int16_t componentCount = 0;
  std::int16_t componentTotal = 0;
  std::int16_t marked = 0;
  std::uint8_t components = 0;  // bit k: component k present
};

// Kind 1: four one-dimensional components from the codes (all four needed); kind 2: the three components
// of a plane state (the codes are not read); kind 3: the three-dimensional components of the codes.
std::optional<StressTenzorMask> MakeStressMask(int kind, const std::vector<int>& codes);
// A three-dimensional mask of a "%" entry.
std::optional<StressTenzorMask> MakeMarkedStressMask(const std::vector<int>& codes);

// What the display asks for: quantity 0 nothing, 1 the absolute value of one component (by its code),
// 2 the equivalent stress; point mode 1 one stress point (from 1), 2..4 the mean over the points.
struct StressKey {
  int quantity = 0;
  int pointMode = 0;
  std::int16_t point = -1;
  int component = -1;
  bool operator==(const StressKey&) const = default;
};

class StressTenzor {
 public:
  explicit StressTenzor(const StressTenzorMask* mask);

  // basisRows[i][j] = basis[j][row], for every component i; row grows by one per component.
  int TakeBasisRows(const std::vector<DVector>& basis, int& row);
  // values[i] = row i · q over the rows of the file or of the basis (missing entries count as 0).
  void Evaluate(const std::vector<double>& q, bool useFileRows);
  // The magnitude of the current values for the key into value.
  void EvaluateKey(const StressKey& key);
  // The equivalent stress of a plane state; false (out 0) for the other kinds.
  bool Equivalent(const std::vector<double>& c, double& out) const;
  // The component values of mode p at amplitudes k/N (k = 0..N) and -k/N (rows N+1..2N).
  void BuildAnimation(bool useFileRows, int p, int N);
  // The table's magnitude at a frame of the period of 4N frames.
  double AnimationValue(const StressKey& key, int frame);
  // The largest magnitude over the coordinates (each at unit value) times scale, into value.
  void ExtremeOverModes(const StressKey& key, bool useFileRows, double scale);
  double Value(const StressKey& key, bool animated, int frame);

  const StressTenzorMask* mask = nullptr;
  std::vector<std::vector<double>> fileRows;
  std::vector<std::vector<double>> basisRows;
  std::vector<double> values;
  std::vector<std::vector<double>> animationRows;
  int steps = 0;
  StressKey animationKey;
  std::vector<double> animationValues;
  StressKey key;
  double value = 0.0;

 private:
  // The magnitude of a set of component values for a key; false for a quantity without one.
  bool Magnitude(const StressKey& k, const std::vector<double>& c, double& out) const;
};

// The frame's index into a table of 2N + 1 rows (rising, falling, then the negative half).
int StressFrameIndex(int frame, int N);

}  // namespace velto::flex
