#include "model/UnitSystem.h"

#include "model/Globals.h"
#include "platform/WinRegistry.h"
#include "desk/VeltoError.h"

#include <cstring>

const char* const kUserUnitSystemName = "user";

namespace {

saUnitSystem*& Current() {
  static saUnitSystem* current = nullptr;
  return current;
}

}  // namespace

saUnitSystem::saUnitSystem(const kvstring& name, const kvstring& length, const kvstring& mass, const kvstring& time,
                           const kvstring& angle, const kvstring& force, const kvstring& work,
                           const kvstring& pressure, const kvstring& power, const kvstring& frequency,
                           const kvstring& temperature, const kvstring& current, const kvstring& voltage,
                           const kvstring& resistance, const kvstring& capacity, const kvstring& charge,
                           const kvstring& induction)
    : entries_{name,      length,      mass,    time,    angle,      force,    work,   pressure, power,
               frequency, temperature, current, voltage, resistance, capacity, charge, induction} {}

kvstring& saUnitSystem::operator[](unsigned i) {
  if (i >= kEntries) ReportError("Error index in saUnitsSystem");
  return entries_[i];
}

const kvstring& saUnitSystem::operator[](unsigned i) const {
  if (i >= kEntries) ReportError("Error index in saUnitsSystem");
  return entries_[i];
}

void saUnitSystem::AppendRecord(std::vector<unsigned char>& out) const {
  for (const kvstring& e : entries_) {
    out.insert(out.end(), e.str().begin(), e.str().end());
    out.push_back(0);
  }
}

bool saUnitSystem::ReadRecord(const unsigned char* data, std::size_t size, std::size_t* used) {
  std::size_t pos = 0;
  for (kvstring& e : entries_) {
    const void* nul = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
    if (!nul) {
      if (used) *used = pos;
      return false;
    }
    const std::size_t end = static_cast<const unsigned char*>(nul) - data;
    e = kvstring(reinterpret_cast<const char*>(data + pos), end - pos);
    pos = end + 1;
  }
  if (used) *used = pos;
  return true;
}

saList<saUnitSystem>& GetUnitSystems() {
  static saList<saUnitSystem> list;
  return list;
}

const saUnitSystem* GetCurrentUnitNames() { return Current(); }
saUnitSystem* GetCurrentUnitNamesForEdit() { return Current(); }

bool LocateUnitSystem(const saUnitSystem& set) {
  saList<saUnitSystem>& list = GetUnitSystems();
  list.Rewind(1);
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) {
    if (static_cast<saUnitSystem*>(n->item)->GetName() == set.GetName()) {
      list.SetCursor(n);
      return true;
    }
  }
  return false;
}

saUnitSystem* FindUnitSystem(const kvstring& name) {
  for (ListNode* n = GetUnitSystems().GetHeadNode(); n; n = n->next) {
    auto* s = static_cast<saUnitSystem*>(n->item);
    if (s->GetName() == name) return s;
  }
  return nullptr;
}

bool SelectUnitSystem(const kvstring& name) {
  saUnitSystem probe;
  probe[0] = name;
  if (!LocateUnitSystem(probe)) return false;
  SetCurrentUnitsNames(*GetUnitSystems().Current());
  return true;
}

void SetCurrentUnitsNames(const saUnitSystem& set) {
  saUnitSystem* fresh = new saUnitSystem(set);
  delete Current();
  Current() = fresh;
}

void SetCurrentUnit(int kind, const kvstring& unitName) {
  if (kind < 1 || kind > 16) ReportError("Error index in saUnitsSystem");
  saUnitSystem* current = Current();
  if (current && current->GetName() == kUserUnitSystemName) {
    (*current)[static_cast<unsigned>(kind)] = unitName;
    if (saUnitSystem* listed = FindUnitSystem(kUserUnitSystemName)) (*listed)[static_cast<unsigned>(kind)] = unitName;
    return;
  }
  SelectUnitSystem("SI");
  saList<saUnitSystem>& list = GetUnitSystems();
  while (saUnitSystem* user = FindUnitSystem(kUserUnitSystemName)) {
    list.RemoveItem(user);
    delete user;
  }
  if (!Current()) SetCurrentUnitsNames(saUnitSystem());
  (*Current())[static_cast<unsigned>(kind)] = unitName;
  (*Current())[0] = kUserUnitSystemName;
  list.Rewind(-1);
  list.Add(new saUnitSystem(*Current()));
}

void InitUnitSystems() {
  saList<saUnitSystem>& list = GetUnitSystems();
  if (list.IsEmpty()) {
    const saUnitSystem systems[] = {
        {"SI", "m", "kg", "s", "rad", "N", "J", "Pa", "W", "Hz", "K", "A", "V", "Ohm", "F", "C", "T"},
        {"CGS", "cm", "g", "s", "rad", "din", "erg", "din / cm2", "erg / s", "1 / s", "K", "A", "V", "Ohm", "F",
         "C", "T"},
        {"US", "in", "lb", "s", "rad", "lbf", "kcal", "atm", "hp", "Hz", "K", "A", "V", "Ohm", "F", "C", "T"},
        {"MKGFS", "m", "kgf s2 / m", "s", "rad", "kgf", "kgf m", "kgf / m2", "kgf m / s", "Hz", "K", "A", "V",
         "Ohm", "F", "C", "T"},
    };
    list.Rewind(0);
    for (const saUnitSystem& s : systems) {
      list.Rewind(-1);
      list.Add(new saUnitSystem(s));
    }
    SelectUnitSystem("SI");
  }
  SetCalcSettingsDefaults();
  LoadPrecisionSettings();
}

void ClearUnitSystems() {
  saList<saUnitSystem>& list = GetUnitSystems();
  list.Rewind(1);
  for (saUnitSystem* s; (s = list.Next()) != nullptr;) delete s;
  list.Clear();
  delete Current();
  Current() = nullptr;
}

// ===================================================================================================
// Calculation settings

namespace {

CalcSettings& Record() {
  static CalcSettings record;
  return record;
}

#define VELTO_FIELD(f) {#f, offsetof(CalcSettings, f), sizeof(CalcSettings::f)}
const CalcSettingField kFields[] = {
    VELTO_FIELD(zero),          VELTO_FIELD(geom_zero),        VELTO_FIELD(velLimit),
    VELTO_FIELD(accLimit),      VELTO_FIELD(minMass),          VELTO_FIELD(NLT_NIterNoA),
    VELTO_FIELD(NLT_maxNIter),  VELTO_FIELD(NLT_goalPrec),     VELTO_FIELD(LMMatrLife_steps),
    VELTO_FIELD(LMMatrLife_time), VELTO_FIELD(flexDepLvl),     VELTO_FIELD(corrPos),
    VELTO_FIELD(corrVel),       VELTO_FIELD(stabT),            VELTO_FIELD(stabN),
    VELTO_FIELD(stabKsi),       VELTO_FIELD(stabAbsAccLim),    VELTO_FIELD(stabRelAccLim),
    VELTO_FIELD(E2amc_PosPrec), VELTO_FIELD(E2amc_VelPrec),    VELTO_FIELD(E1amc_PosPrec),
    VELTO_FIELD(E1amc_VelPrec), VELTO_FIELD(precP),            VELTO_FIELD(precX),
};
#undef VELTO_FIELD
static_assert(sizeof(bool) == 1, "the registry stores a bool setting as one byte");

kvstring PrecisionKey() { return GetProgramRegistryRoot() + "\\Precision"; }

}  // namespace

const CalcSettingField* GetCalcSettingFields(int* count) {
  if (count) *count = static_cast<int>(sizeof kFields / sizeof kFields[0]);
  return kFields;
}

kvstring GetProgramRegistryRoot() { return velto::globals::kRegistryRoot; }

CalcSettings& GetCalcSettings() {
  Record().zero = velto::model::CurrentZERO();
  Record().geom_zero = velto::model::CurrentGeomZERO();
  return Record();
}

void SetCalcSettingsDefaults() { Record() = CalcSettings(); }

void SavePrecisionSettings() {
  HKEY key = nullptr;
  const kvstring path = PrecisionKey();
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
      return;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(&GetCalcSettings());
  for (const CalcSettingField& f : kFields)
    RegSetValueEx(key, f.name, 0, REG_BINARY, base + f.offset, static_cast<DWORD>(f.size));
  RegCloseKey(key);
}

void LoadPrecisionSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, PrecisionKey().c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  CalcSettings& record = GetCalcSettings();
  auto* base = reinterpret_cast<unsigned char*>(&record);
  for (const CalcSettingField& f : kFields) {
    unsigned char buffer[8] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    if (RegQueryValueEx(key, f.name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) continue;
    if (size != f.size) continue;  // a value of another size is not this setting
    if (f.size == 1) buffer[0] = buffer[0] != 0;
    std::memcpy(base + f.offset, buffer, f.size);
  }
  velto::model::ApplyTolerances(record.zero, record.geom_zero);
  RegCloseKey(key);
}
