// The stresses of the finite-element data: the tensors of the elements selected for stress output, their
// rows from the punch file or a reduction basis, and the loops that evaluate them for the display.
#include "elements/flex/FlexBodyData.h"

#include <algorithm>

namespace velto::flex {

FlexElement& FlexBodyData::StressElementAt(int k) {
  return stressSet ? elements[stressSet->elementIndices[k]] : elements[k];
}

bool FlexElement::StressValue(const StressKey& k, bool animated, int frame, double& out) {
  stressValue = 0.0;
  stressFlag = 1;
  out = 0.0;
  if (stress.empty()) return false;
  if (k.pointMode == 1) {
    if (k.point < 1 || static_cast<std::size_t>(k.point) > stress.size()) return false;
    stressValue = stress[static_cast<std::size_t>(k.point - 1)].Value(k, animated, frame);
  } else if (k.pointMode >= 2 && k.pointMode <= 4) {
    double sum = 0.0;
    for (StressTenzor& t : stress) sum += t.Value(k, animated, frame);
    stressValue = sum / static_cast<double>(stress.size());
  } else {
    return false;
  }
  out = stressValue;
  return true;
}

bool FlexBodyData::BuildElementStress(FlexElement& element, int& row) {
  element.stress.clear();
  if (!element.type || element.type->stressMasks.empty()) return false;
  for (const StressMask& m : element.type->stressMasks) {
    if (m.tensorMask.dimension < 1 || m.tensorMask.dimension > 3) {
      element.stress.clear();
      return false;
    }
    element.stress.emplace_back(&m.tensorMask);
  }
  const int nT = nodes.AsetDofCount();
  for (StressTenzor& t : element.stress)
    for (std::vector<double>& r : t.fileRows) {
      r.assign(static_cast<std::size_t>(aSetSize), 0.0);
      if (row >= 0 && row < static_cast<int>(stressColumns.size())) {
        const DVector& c = stressColumns[static_cast<std::size_t>(row)];
        const int size = std::min(aSetSize, static_cast<int>(c.Size()));
        std::size_t j = 0;
        for (int col = nT; col < size; ++col) r[j++] = c[static_cast<unsigned>(col)];
        for (int col = 0; col < nT && col < size; ++col) r[j++] = c[static_cast<unsigned>(col)];
      }
      ++row;
    }
  return true;
}

template <class F>
void FlexBodyData::ForEachStressTensor(F f) {
  if (!stressRequested) return;
  for (int k = 0; k < StressElementCount(); ++k)
    for (StressTenzor& t : StressElementAt(k).stress) f(t);
}

void FlexBodyData::LoadVariantStresses(const ModalBasis& basis) {
  int row = nodes.DofCount();
  ForEachStressTensor([&](StressTenzor& t) { t.TakeBasisRows(basis, row); });
}

void FlexBodyData::EvaluateStresses(const std::vector<double>& q, bool useFileRows, const StressKey& key) {
  ForEachStressTensor([&](StressTenzor& t) {
    t.Evaluate(q, useFileRows);
    t.EvaluateKey(key);
  });
}

double FlexBodyData::StressExtreme(const StressKey& key) const {
  double out = 0.0;
  const_cast<FlexBodyData*>(this)->ForEachStressTensor([&](StressTenzor& t) { out = std::max(out, t.Value(key, false, 0)); });
  return out;
}

double FlexBodyData::StressExtremeOverModes(const StressKey& key, bool useFileRows, double scale) {
  double out = 0.0;
  ForEachStressTensor([&](StressTenzor& t) {
    t.ExtremeOverModes(key, useFileRows, scale);
    out = std::max(out, t.value);
  });
  return out;
}

void FlexBodyData::PrepareStressAnimation(bool useFileRows, int mode, int N) {
  ForEachStressTensor([&](StressTenzor& t) { t.BuildAnimation(useFileRows, mode, N); });
}

double FlexBodyData::StressTableExtreme(const StressKey& key, int frame) {
  double out = 0.0;
  ForEachStressTensor([&](StressTenzor& t) { out = std::max(out, t.AnimationValue(key, frame)); });
  return out;
}

void FlexBodyData::ElementStressValues(const StressKey& key, bool animated, int frame, std::vector<double>& values,
                                       std::vector<bool>& has) {
  values.assign(elements.size(), 0.0);
  has.assign(elements.size(), false);
  if (!stressRequested) return;
  for (std::size_t e = 0; e < elements.size(); ++e) has[e] = elements[e].StressValue(key, animated, frame, values[e]);
}

}  // namespace velto::flex
