// Unit systems and the calculation (precision) settings.
//
// A unit system is a name and the unit names of the sixteen quantity kinds. The program keeps a list of
// systems (the four built in: "SI", "CGS", "US", "MKGFS", and at most one named "user") and one current
// unit-name set, a copy of the selected system or of a project's own set, that every unit text reads.
//
// The calculation settings are the solver's tolerances, limits and iteration counts; they persist in the
// per-user registry under the program's root key, "\Precision", one binary value per setting.
#pragma once

#include "kvcore/kvstring.h"
#include "model/saList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class saUnitSystem {
 public:
  static constexpr unsigned kEntries = 17;

  saUnitSystem() = default;
  saUnitSystem(const kvstring& name, const kvstring& length, const kvstring& mass, const kvstring& time,
               const kvstring& angle, const kvstring& force, const kvstring& work, const kvstring& pressure,
               const kvstring& power, const kvstring& frequency, const kvstring& temperature,
               const kvstring& current, const kvstring& voltage, const kvstring& resistance,
               const kvstring& capacity, const kvstring& charge, const kvstring& induction);

  // Entry i: 0 the name, 1..16 the unit names of the quantity kinds. Any other index is a programming
  // error ("Error index in saUnitsSystem").
  kvstring& operator[](unsigned i);
  const kvstring& operator[](unsigned i) const;
  const kvstring& GetName() const { return entries_[0]; }

  // The project-image record: the seventeen entries in order, each as its bytes and a NUL.
  void AppendRecord(std::vector<unsigned char>& out) const;
  // Reads the record from data[0..size); *used receives the bytes taken. False when a string has no NUL
  // before the end of the data (the entries read so far are kept).
  bool ReadRecord(const unsigned char* data, std::size_t size, std::size_t* used);

 private:
  kvstring entries_[kEntries];
};

// The program-wide list of defined systems (owns its records) and the current unit-name set (null until
// the first selection).
saList<saUnitSystem>& GetUnitSystems();
const saUnitSystem* GetCurrentUnitNames();
saUnitSystem* GetCurrentUnitNamesForEdit();

// Puts the list's cursor on the first system whose name equals set's name; true when found.
bool LocateUnitSystem(const saUnitSystem& set);
// The first listed system of that name, or null.
saUnitSystem* FindUnitSystem(const kvstring& name);
// Makes a copy of the listed system of that name current; a name that no system bears leaves the
// current set unchanged (false).
bool SelectUnitSystem(const kvstring& name);
// Makes a copy of the given set current.
void SetCurrentUnitsNames(const saUnitSystem& set);
// Sets the unit of one quantity kind (1..16), producing or updating the single "user" system: when the
// current set is not named "user", "SI" is selected, every "user" system removed, the unit written into
// the current set, and a new "user" system copying it appended and made current; otherwise the unit is
// written into the current set and into the listed "user" system.
void SetCurrentUnit(int kind, const kvstring& unitName);
// Start-up: when the list is empty, creates "SI", "CGS", "US", "MKGFS" and selects "SI"; then gives the
// calculation settings their defaults and loads them from the registry.
void InitUnitSystems();
// Shutdown (and tests): deletes every listed system and the current set.
void ClearUnitSystems();

// The name of the user-defined unit system.
extern const char* const kUserUnitSystemName;

// ---------------------------------------------------------------------------------------------------
// Calculation settings

struct CalcSettings {
  double zero = 1e-12;
  double geom_zero = 1e-6;
  double velLimit = 1e8;
  double accLimit = 1e8;
  double minMass = 1e-9;
  std::int32_t NLT_NIterNoA = 3;
  std::int32_t NLT_maxNIter = 16;
  double NLT_goalPrec = 1e-10;
  std::int32_t LMMatrLife_steps = 10000;
  double LMMatrLife_time = 1.0;
  std::int32_t flexDepLvl = 2;
  bool corrPos = true;
  bool corrVel = true;
  double stabT = 0.1;
  std::int32_t stabN = 16;
  double stabKsi = 0.4;
  double stabAbsAccLim = 1.0;
  double stabRelAccLim = 0.001;
  double E2amc_PosPrec = 1e-5;
  double E2amc_VelPrec = 1e-5;
  double E1amc_PosPrec = 0.001;
  double E1amc_VelPrec = 0.001;
  double precP = 1e-6;
  double precX = 1e-6;
};

// One named parameter of the record: its registry value name, offset and size in bytes (8, 4 or 1).
struct CalcSettingField {
  const char* name;
  std::size_t offset;
  std::size_t size;
};
// The 24 named parameters in their fixed order.
const CalcSettingField* GetCalcSettingFields(int* count);

// The program-wide record; ZERO and GeomZERO in force are first copied into "zero" and "geom_zero".
CalcSettings& GetCalcSettings();
// Gives the record its defaults.
void SetCalcSettingsDefaults();
// Writes every parameter as a REG_BINARY value under HKCU\<root>\Precision (the key is created when
// missing); nothing and no error when the key can be neither opened nor created.
void SavePrecisionSettings();
// Reads the values present over the record (a value of another size than its field is ignored) and
// applies the tolerances; with no key nothing changes and nothing is applied.
void LoadPrecisionSettings();
// The registry root of the program ("Software\Tarnwell\Velto").
kvstring GetProgramRegistryRoot();
