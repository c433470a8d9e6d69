#include "model/FactoryProducts.h"

#include "model/MediumProducts.h"
#include "model/OtherProducts.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"
#include "model/Units.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeomPrimitives.h"

#include <cmath>

namespace {

constexpr int kColourMessages = 2200;

// The value of a colour component; false when it has none now.
bool ColourValueOf(mvkPassport* p, double& out) {
  mvkBaseVariable* v = AsVariable(p);
  if (!v) return false;
  try {
    return v->GetCachedValue(&out) && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

bool Dimensionless(mvkPassport* p) { return p->ChangeUnits(saUnits(1.0, 0, 0, 0, 0, 0, 0, 0)); }

// Checks one component: dimensionless, readable, its whole part within 0..bound.
bool CheckColourComponent(mvkPassport* p, int bound) {
  if (!Dimensionless(p)) {
    GetInfoDesk()->AddMessage(kColourMessages, 1);
    return false;
  }
  double x = 0.0;
  if (!ColourValueOf(p, x)) return false;
  const double whole = std::trunc(x);
  if (whole < 0.0 || whole > bound) {
    GetInfoDesk()->AddMessage(kColourMessages, 0, InfoDesk::kInt, &bound);
    return false;
  }
  return true;
}

}  // namespace

mvkColor::mvkColor(int subtype, int parameterCount) : mvkPassport(126, subtype, parameterCount, -1, nullptr, false) {}

std::function<bool(mvkColor*)>& mvkColor::Editor() {
  static std::function<bool(mvkColor*)> editor;
  return editor;
}

bool mvkColorIndex::Edit() { return Editor() ? Editor()(this) : mvkPassport::Edit(); }

bool mvkColorRGB::Edit() { return Editor() ? Editor()(this) : mvkPassport::Edit(); }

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

bool mvkColorIndex::Build() {
  mvkPassport* p = GetParameterRaw(0) ? GetParam(0) : nullptr;
  double x = 0.0;
  if (!p || !ColourValueOf(p, x)) return false;
  return CheckColourComponent(p, CustomColor::kCount - 1);
}

std::uint32_t mvkColorIndex::GetColorValue() {
  double x = 0.0;
  mvkPassport* p = GetParameterRaw(0) ? GetParam(0) : nullptr;
  if (!p || !ColourValueOf(p, x)) return 0;
  const double whole = std::trunc(x);
  if (whole < 0.0 || whole >= CustomColor::kCount) return 0;
  return CustomColor().GetColor(static_cast<int>(whole));
}

bool mvkColorRGB::Verify() {
  mvkPassport* p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = GetParameterRaw(i) ? GetParam(i) : nullptr;
    if (!p[i]) return true;  // nothing to check yet
  }
  for (mvkPassport* c : p)
    if (!Dimensionless(c)) {
      GetInfoDesk()->AddMessage(kColourMessages, 1);
      return false;
    }
  for (mvkPassport* c : p)
    if (!CheckColourComponent(c, 255)) return false;
  return true;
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
