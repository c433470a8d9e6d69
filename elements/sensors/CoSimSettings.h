// The settings of one co-simulation object apart from the model library's own code: the loaded
// library, the inputs, outputs and parameters with their units, the object's name, the integration
// method and step. The co-simulation object keeps the three lists as texts and rebuilds the record
// from them; an editor works on a copy (CopyFrom) and writes the lists back (Write…).
//
// Stored texts: one entry per element, ended by ';', fields separated by ',', blanks around fields
// ignored; units texts bracketed ("[ ]" dimensionless):
//   inputs      value-object-text , units ;
//   outputs     sensor-name , units ;
//   parameters  name , new-value-text (may be empty) , units ;
// Parsed lists hold table items: 2 per input (value object, units), 2 per output (name, units), 4 per
// parameter (name, library default, new value, units; 3 without the default once an editor has handed
// its rows back). With a loaded library the counts must fit it. Every check goes through the bridge
// call-backs, whose complaints are on the desk; a failing parse leaves its list empty. A text whose
// last entry is not ended by ';' fails.
#pragma once

#include "elements/sensors/CoSimLibrary.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class mvkPassport;
struct saUnits;

// One cell of a settings table.
class mvkListItem {
 public:
  enum Kind { kText = 0, kName = 1, kUnits = 2, kObject = 3 };

  explicit mvkListItem(int kind);
  virtual ~mvkListItem();
  mvkListItem(const mvkListItem&) = delete;
  mvkListItem& operator=(const mvkListItem&) = delete;

  virtual bool CheckUnits(const std::string&) { return true; }
  virtual mvkPassport* ResolveObject(const std::string&, mvkPassport*) { return nullptr; }
  virtual bool CheckName(const std::string&) { return true; }

  // A units cell's record (the owned one or a borrowed one), an object cell's object.
  saUnits* Units() const { return static_cast<saUnits*>(object); }
  mvkPassport* Object() const { return static_cast<mvkPassport*>(object); }
  // The cell keeps `units` (made by the units parser) as its own record.
  void OwnUnits(saUnits* units);
  // A new cell of the same kind, text, flag and pointer (an owned record copied).
  std::unique_ptr<mvkListItem> Clone() const;

  std::list<mvkListItem*> linked;  // cells of the same row that follow this one (not owned)
  int kind;
  std::string text;
  bool freeUnits = true;
  void* object = nullptr;

 private:
  std::unique_ptr<saUnits> own_;
};

class CoSimSettings {
 public:
  using Items = std::vector<std::unique_ptr<mvkListItem>>;

  CoSimSettings();
  ~CoSimSettings();
  CoSimSettings(const CoSimSettings&) = delete;
  CoSimSettings& operator=(const CoSimSettings&) = delete;

  // Loads the source's library file; only when that succeeds, takes its accepted flag, name, method,
  // items and discarded list. Always takes its step, limits, container and flags.
  void CopyFrom(const CoSimSettings& source);
  bool ParseInputs(const std::string& text, bool freeUnits);
  bool ParseOutputs(const std::string& text, bool freeUnits);
  bool ParseParameters(const std::string& text);
  // Appended to out; nothing and false when the lists do not fit the library.
  bool WriteInputs(std::string& out);
  bool WriteOutputs(std::string& out);
  bool WriteParameters(std::string& out);
  // The library is loaded and the lists hold 2·inputs, 2·outputs and 3·parameters items (by integer
  // division for the parameters).
  bool MatchesLibrary();
  // A new step text: the object it names (found or made) must be a time; a replaced or refused object
  // goes to the discarded list.
  bool CheckStepText(const std::string& text);

  SimulinkDll& Library() { return *library; }

  std::unique_ptr<SimulinkDll> library;
  Items parameters, inputs, outputs;
  std::string objectName;
  mvkPassport* stepObject = nullptr;
  std::string stepText;
  std::vector<mvkPassport*> discarded;
  short method = 0;  // 0 fourth-order Runge–Kutta with a fixed step, any other value Euler's method
  bool readOnly = false;
  bool libraryFixed = false;
  int highestNumber = -1;
  mvkPassport* container = nullptr;
  bool accepted = false;
};
