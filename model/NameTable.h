// Name tables, the name and value fields of dialogs, and the display type filter.
//
// An object's name is not kept in the object: it lives in the name table of a container up the owner
// chain (an assembly, a body, a solid, an object list), and the object keeps only its index in that
// table. The entries of a table stand in ascending order of name, and the position of an entry is the
// name index of its object: after every insertion and deletion each object of the table is told its
// current position. A name occurs at most once in a table.
#pragma once

#include "kvcore/kvstring.h"
#include "model/PointerTable.h"
#include "model/saList.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class mvkPassport;
struct saUnits;

class mvkTableName {
 public:
  struct mvkTableEntry {
    kvstring name;
    mvkPassport* object = nullptr;
    // Order of entries: by name, as the string type orders texts.
    int Compare(const mvkTableEntry* other) const;
  };

  mvkTableName();
  ~mvkTableName();
  mvkTableName(const mvkTableName&) = delete;
  mvkTableName& operator=(const mvkTableName&) = delete;

  // Registers name for obj: 0 on success; 8 when the table already has the name (desk message (5400, 5)
  // when report is set); 9 when the name is a method keyword of the object's kind (desk message
  // (5500, 50)). A refused name changes nothing.
  int Add(kvstring name, mvkPassport* obj, bool report);
  // Removes entry i: its object becomes anonymous (name index -1) and the others are renumbered; 0.
  // A negative i answers 10 and changes nothing; i not below the count is a programming error.
  int Delete(int i);
  // Index of the entry whose name equals name exactly; -1 when none.
  int Find(kvstring name) const;
  // The name of entry i; a shared empty text outside 0..count-1.
  const kvstring& GetName(int i) const;
  // The object of entry i; null outside 0..count-1.
  mvkPassport* GetObject(int i) const;
  // Index of the entry that names obj; -1 when none.
  int FindObject(const mvkPassport* obj) const;
  // The name of obj in this table (hint: the position obj was last told); empty when it has none.
  const kvstring& NameOf(const mvkPassport* obj, int hint) const;
  int GetCount() const { return static_cast<int>(index_.Size()); }
  // Search by name using the order (the walk stops at the first greater name).
  bool Contains(kvstring name);
  // Takes the entry of that name out of the table and frees it; its object becomes anonymous and the
  // others are renumbered. The list cursor stays where it was.
  bool RemoveName(kvstring name);
  // Moves the entries of other into this table; an entry whose name this table already has is freed
  // (its object becomes anonymous). Then renumbers. Other is left empty.
  void Merge(mvkTableName& other);
  // Tells every object of the table its position; true.
  bool Renumber();

  // While one exists (a whole text or project file is being read), the objects of every table are told
  // their positions only when it ends, not after each insertion and deletion: an object's name index
  // is then any non-negative number while it has a name, and its name is found by the object
  // (mvkPassport::GetName, FindObject, NameOf); Find and GetObject keep giving exact positions. Reading
  // tens of thousands of names stays linear.
  class DeferredNumbering {
   public:
    DeferredNumbering();
    ~DeferredNumbering();
    DeferredNumbering(const DeferredNumbering&) = delete;
    DeferredNumbering& operator=(const DeferredNumbering&) = delete;
  };

  std::int32_t word1 = 0;
  std::int32_t word2 = 0;

 private:
  // Tells the objects of the entries from position first on their positions (later, while numbering is
  // deferred).
  void RenumberFrom(std::size_t first);

  // The entries in ascending order of name, in blocks of a few hundred: an entry is found, inserted or
  // removed at any position without moving the whole table, so that a table of tens of thousands of
  // names fills in any order in time n log n.
  class Entries {
   public:
    std::size_t Size() const { return size_; }
    mvkTableEntry* At(std::size_t i) const;
    // The position of the first entry whose name is not below name (Size() when none).
    std::size_t LowerBound(const kvstring& name) const;
    void Insert(std::size_t i, mvkTableEntry* e);
    void Erase(std::size_t i);
    // Every entry in order; the table is left empty.
    std::vector<mvkTableEntry*> TakeAll();

   private:
    // The block holding position i (i < Size()), and the position of its first entry.
    std::size_t BlockOf(std::size_t i) const;

    std::vector<std::vector<mvkTableEntry*>> blocks_;  // none empty
    std::vector<std::size_t> starts_;                   // position of each block's first entry
    std::size_t size_ = 0;
  };

  Entries index_;
  PointerTable<mvkTableEntry*> byObject_;  // the entry of each named object
  std::size_t pendingFrom_ = static_cast<std::size_t>(-1);  // deferred numbering from this position on
};

// Takes the name typed in a dialog's edit control for obj (first word of the first line). A new name is
// checked before the old one is given up: a name that is not an identifier ((5400, 52)), is taken
// ((5400, 5)) or is reserved ((5500, 50)) is refused, the desk is flushed, the object keeps its name and
// the answer is false. An empty name is refused with (5400, 4) unless the object editor is open. *changed
// is set when the typed name differs from the current one.
bool ReadObjectName(HWND dialog, int item, mvkPassport* obj, bool* changed);
// The same for a typed text (the dialog's first line).
bool ReadObjectNameText(const kvstring& typed, mvkPassport* obj, bool* changed);
// Whether a text is an identifier: a letter (Latin or Cyrillic) or "_", then letters, digits or "_".
bool IsIdentifier(const kvstring& name);
// Whether a name read from a project file is one the program gives (an identifier, or the name of a
// list element or its member): a damaged file's other names are refused, so that what is read can be
// written as text again.
bool IsStoredName(const kvstring& name);

// Reads a number, optionally followed by a unit text in square brackets, from a dialog item, and stores
// it in *value in internal (SI) units. A unit text that cannot be read or is of another dimension gives
// (5300, 53), a bad number (5300, 54); both answer false.
bool ReadDialogValue(HWND dialog, int item, const saUnits& dimension, double* value);
// The same for a typed text.
bool ReadDialogValueText(const kvstring& text, const saUnits& dimension, double* value);

// The switches of a 3-D view's display: which objects and which name labels it draws.
struct TypeFilter {
  static constexpr int kTypeCount = 140;

  // mode 0, labels on, nothing hidden, every label allowed, switches A and B 1.
  TypeFilter();

  void Assign(const TypeFilter& other) { *this = other; }
  bool Equals(const TypeFilter& other) const;
  bool ShowsObject(mvkPassport* obj) const;
  bool ShowsLabel(mvkPassport* obj) const;
  // Mode 1, labels off; shows free objects, points, nodes, bodies; hides joints, forces and the other
  // kinds the view hides by default.
  void SetViewDefaults();

  std::int16_t mode;       // 0 draw everything, 1 filter by type code, 2 draw nothing
  std::int16_t labelsOff;  // in mode 1: no name labels when non-zero
  std::uint8_t hidden[kTypeCount];    // by type code: non-zero hides; entry 0 hides free objects
  std::uint8_t labelled[kTypeCount];  // by type code: non-zero lets the name label show
  std::int16_t switchA;
  std::int16_t switchB;

 private:
  bool Hidden(int t) const { return t >= 0 && t < kTypeCount && hidden[t] != 0; }
  bool Labelled(int t) const { return t < 0 || t >= kTypeCount || labelled[t] != 0; }
};
