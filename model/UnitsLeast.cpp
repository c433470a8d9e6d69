// Least form of the unit-text services: they answer through whatever the units module installed.
#include "model/Units.h"

namespace velto::model {
namespace {
UnitTextService& Service() {
  static UnitTextService s;
  return s;
}
}  // namespace

void SetUnitTextService(UnitTextService service) { Service() = std::move(service); }

}  // namespace velto::model

kvstring saUnits::GetUnitsText() const {
  const auto& s = velto::model::Service();
  return s.unitsText ? s.unitsText(*this) : kvstring();
}

bool TextToUnitValue(const kvstring& text, saUnits* out) {
  const auto& s = velto::model::Service();
  if (!s.textToUnits || !out) return false;
  saUnits u = *out;
  if (!s.textToUnits(text, &u)) return false;
  *out = u;
  return true;
}

double ConvertFromUnitText(const kvstring& unitText, double x) {
  const auto& s = velto::model::Service();
  return s.convertFromUnitText ? s.convertFromUnitText(unitText, x) : x;
}
