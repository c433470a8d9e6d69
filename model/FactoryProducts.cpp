#include "model/FactoryProducts.h"

#include "model/MediumProducts.h"
#include "model/OtherProducts.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"

#include <cmath>

mvkColor::mvkColor(int subtype, int parameterCount) : mvkPassport(126, subtype, parameterCount, -1, nullptr, false) {}

std::uint32_t mvkColorRef::GetColorValue() {
  // A chain of references that closes on itself gives no colour.
  thread_local int depth = 0;
  auto* target = dynamic_cast<mvkColor*>(GetParam(0));
  if (!target || target == this || depth >= 64) return 0;
  ++depth;
  const std::uint32_t value = target->GetColorValue();
  --depth;
  return value;
}

std::uint32_t mvkColorRGB::GetColorValue() {
  std::uint32_t value = 0;
  for (int i = 0; i < 3; ++i) {
    double x = 0.0;
    mvkBaseVariable* v = AsVariable(GetParam(i));
    if (!v || !v->GetCachedValue(&x) || !std::isfinite(x)) x = 0.0;
    const double held = std::fmin(255.0, std::fmax(0.0, std::round(x)));
    value |= static_cast<std::uint32_t>(held) << (8 * i);
  }
  return value;
}

int mvkPair::GetDependLevel(bool flag) {
  mvkPassport* first = GetParam(0);
  mvkPassport* second = GetParam(1);
  const int a = first ? first->GetDependLevel(flag) : 0;
  const int b = second ? second->GetDependLevel(flag) : 0;
  return a > b ? a : b;
}

namespace velto::model {

void InstallFactoryProductMakers() {
  static const bool installed = [] {
    SetClassMaker("mvkColorIndex", [](int, int, int) -> mvkPassport* { return new mvkColorIndex(); });
    SetClassMaker("mvkColorRef", [](int, int, int) -> mvkPassport* { return new mvkColorRef(); });
    SetClassMaker("mvkColorRGB", [](int, int, int) -> mvkPassport* { return new mvkColorRGB(); });
    SetClassMaker("mvkPair", [](int type, int, int) -> mvkPassport* { return new mvkPair(type); });
    // Media and stiffness references (the controlled mass-inertia object is the bodies' library's).
    SetClassMaker("MediumAeroBase", [](int, int, int) -> mvkPassport* { return new MediumAeroBase(); });
    SetClassMaker("MediumAeroXYZ", [](int, int, int) -> mvkPassport* { return new MediumAeroXYZ(); });
    SetClassMaker("MediumAeroRef", [](int, int, int) -> mvkPassport* { return new MediumAeroRef(); });
    SetClassMaker("StiffnessRef", [](int, int, int) -> mvkPassport* { return new StiffnessRef(); });
    return true;
  }();
  (void)installed;
}

}  // namespace velto::model
