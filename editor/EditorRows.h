// The rows of the object editor's lists. The row list (302) holds the chain of levels: a level row
// (`ProjectItem`) per object under edit, the current object last, and between two levels a link row
// (`ListItem`) that shows through which position of the lower object the upper one was opened. Each row
// draws itself when its list asks for it; code that walks the row list passes over every row that is
// not a level.
//
// The editor's value stack (`EditorValueStack`) keeps what the open levels must give back when they are
// cancelled: a level over an existing object pushes that object's parameters when it opens (from the
// last position to the first) and records how many entries it is answerable for. Confirming a level
// over another one hands its entries to the level below (the object it changed is put back when that
// level is cancelled), confirming the first level drops them, and cancelling a level pops exactly its
// own and puts them back.
#pragma once

#include "kvcore/kvstring.h"

#include <cstdint>
#include <vector>

class mvkPassport;
struct DRAWITEMSTRUCT;

class mvkDrawItem {
 public:
  // The kinds of rows: a level, the link between two levels, a cell.
  static constexpr int kProjectItem = 0;
  static constexpr int kListItem = 1;
  static constexpr int kInitItem = 2;

  explicit mvkDrawItem(int rowKind) : kind(rowKind) {}
  virtual ~mvkDrawItem() = default;
  mvkDrawItem(const mvkDrawItem&) = delete;
  mvkDrawItem& operator=(const mvkDrawItem&) = delete;
  // Draws the row into the item's rectangle of the open editor's list.
  virtual void Draw(const DRAWITEMSTRUCT* item) = 0;

  const int kind;
};

// The link row before a level: the picture of the position of the level below that the upper level
// fills (the reference picture when the lower object was assigned by reference).
class ListItem : public mvkDrawItem {
 public:
  ListItem(int picture, int cell) : mvkDrawItem(kListItem), resourceId(picture), position(cell) {}
  void Draw(const DRAWITEMSTRUCT* item) override;

  int resourceId = 0;  // the picture; 5005 draws nothing
  int position = -1;   // the cell of the level below
};

class ProjectItem;

// One cell of the current level, a row of the cell list (312): a position of the level's object (on a
// list level an element, or the empty cell past the elements where a value appends one). Its value is
// the level's working value at the position; it draws the position's picture with its text under it.
class InitItem : public mvkDrawItem {
 public:
  InitItem(ProjectItem* level, int cell);
  void Draw(const DRAWITEMSTRUCT* item) override;
  // The value in the cell (null: empty).
  mvkPassport* GetValue() const;
  // The type code the cell's value must have; for a list-valued position (kind 3) the type of its
  // elements (0: any).
  int GetKind() const;
  // What the cell shows under its picture and in the value field.
  kvstring GetText() const;
  // The cell takes `value` (null: it is emptied) as the level's working value at the position. With
  // `rebuild`, an object whose fixed positions are all filled takes its working values, is built with
  // them in the context of the levels below and verified, and the windows are told it was rebuilt
  // (message 6052), so that the views show it as it is being typed, a new object as well as an existing
  // one; the object keeps the values tried until its level is confirmed, or cancelled, which puts back
  // what an existing object had (a new one goes). False when the
  // object did not build or verify with the value (it has its parameters of before again and its
  // messages are shown; the cell keeps the value), or when a list position is given something other
  // than a list (the cell is unchanged).
  bool SetValue(mvkPassport* value, bool rebuild);

  ProjectItem* const row;  // the level whose cell this is
  int position;            // the position of the cell (its index in the cell list)
  // The cell holds an element of a list level (its picture is its value's own kind), not a position of
  // the level's object.
  const bool byObject;
  // The number of elements of the list the cell holds, 0 for another value.
  int count = 0;
  // The type code the position requires (136 a flag, 3 a list, ...; a position of one existing object
  // of a list's element type gives that type).
  const int kind;
  // The level's object is shown by its definition: the cell holds the object itself.
  const bool showsObject;
};

// One level: an object with its working values, which the object is tried with as the cells take them
// (InitItem::SetValue) and takes for good when the level is confirmed.
class ProjectItem : public mvkDrawItem {
 public:
  ProjectItem() : mvkDrawItem(kProjectItem) {}
  // The object goes to its owner when the level closes and nothing else gave it a host.
  ~ProjectItem() override;
  void Draw(const DRAWITEMSTRUCT* item) override;
  // What names the level: the object's full dotted name, else (an object without a name of its own) the
  // name the level will give it; empty without an object.
  kvstring GetCaption() const;
  // The mark of standing for another object (check box 317). Set on a level whose object the editor
  // takes as one standing for an object of the project (it has a referent and lies in an assembly of the
  // root assembly), the level becomes a reference row that chooses that object: its referent, or, while
  // it has none, the last of the objects it stood for before when there were several; otherwise the
  // level is no reference row.
  void SetAssigned(bool flag);
  // The name field's text: the name followed by the tail.
  kvstring GetNameFieldText() const { return nameText + tailText; }
  // Takes the name field's text: for a kind shown by its definition the part from the first "(" on is
  // the tail, the part before it the name.
  void SetNameFieldText(const kvstring& text);
  // The cell at `pos` takes `value` as its working value (typed; what it held is kept among the values
  // it may take again); on a list level the empty cell past the elements appends one. False for a
  // position outside the level.
  bool SetValueAt(int pos, mvkPassport* value);
  // A list level: `value` becomes a new element at `pos` (0 up to the number of elements). The error
  // routine reports a level that is not a list.
  void Extend(int pos, mvkPassport* value);
  int GetCount() const { return static_cast<int>(values.size()); }
  mvkPassport* GetValue(int i) const {
    return i >= 0 && i < GetCount() ? values[static_cast<std::size_t>(i)] : nullptr;
  }

  mvkPassport* object = nullptr;
  bool isNew = false;          // not confirmed into the project yet
  bool changed = false;        // a cell was typed or the object otherwise changed
  bool unnamed = false;        // made without a name inside a cell
  bool definition = false;     // defined by a formula text: "name = value" read as a whole
  // An existing object defined by a formula: the definition typed for it, tried and found good, which
  // it takes at confirmation (empty while it keeps its own).
  kvstring definitionText;
  // The level chooses what its object stands for (a parameter of an assembly bound to an object of the
  // project): it has no cells, the value field names the object chosen, and confirming binds it.
  bool isReference = false;
  mvkPassport* chosen = nullptr;
  int currentCell = 0;
  int parentCell = -1;         // the cell of the level below that this object will fill
  kvstring nameText;           // the name the level will give
  kvstring tailText;           // a kind shown by its definition: its bracketed arguments ("(x [m])")
  // What the object is handed to when the level closes and it has no host then: the project's root
  // assembly for a new object, else the object's host when the level opened (null: nothing).
  mvkPassport* owner = nullptr;
  std::vector<mvkPassport*> values;  // per position: the value the level gives the object
  std::vector<char> typed;           // per position: the cell was set in the editor
  // The entries of the editor's value stack this level answers for: its own object's parameters when
  // it opened (the lowest `ownSaved` of them), then what confirmed levels above it handed down.
  int savedCount = 0;
  int ownSaved = 0;
  bool wasModified = false;          // the project's modified state when the level opened
  std::vector<mvkPassport*> made;    // objects made while the level was open, in the order made
  // Per position: the values the cell held before, latest last (the values it may take again).
  std::vector<std::vector<mvkPassport*>> history;
  // While the levels' working values are applied (ApplyEditorLevels): the object's own parameters, put
  // back by RestoreEditorLevels; and, on the current level, the value the lower level's cell had before
  // it took the current object.
  std::vector<mvkPassport*> saved;
  bool holdsSaved = false;
  mvkPassport* lowerCellSaved = nullptr;
  bool holdsLowerCell = false;
  int elementKind = 0;   // a list level: the kind of its elements (0: any)
  int insertMode = -1;   // a level made for a filled element cell of a list: 0 before, 1 in place, 2 after
  // The object is to stand for another one (check box 317): confirming the level marks it so, or takes
  // the mark away. Starts as the object's own mark.
  bool assigned = false;
  // Opening the level pushed the object's assembly on the editor's table stack; closing it pops it.
  bool tablePushed = false;
};

// What the open levels give back when they are cancelled, latest on top: a parameter value of an object,
// or a mark of an object as it was.
class EditorValueStack {
 public:
  // The position of an entry that holds marks: the object's mark of standing for another one (flags 1
  // or 0) and its system marks (the flag word).
  static constexpr int kFormalMark = -1;
  static constexpr int kSystemMarks = -2;
  struct Entry {
    mvkPassport* object = nullptr;
    int position = 0;
    mvkPassport* value = nullptr;
    std::int16_t flags = 0;
  };

  // Pushes `values` as the parameters of `object`, from the last position to the first (position 0 on
  // top); the number pushed.
  int PushValues(mvkPassport* object, const std::vector<mvkPassport*>& values);
  void PushMarks(mvkPassport* object, int position, std::int16_t flags);
  // Takes the top entry off; an empty stack gives an entry without an object.
  Entry Pop();
  int GetDepth() const { return static_cast<int>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  // The entry `fromTop` places below the top (0: the top); 0 <= fromTop < GetDepth().
  const Entry& Peek(int fromTop) const { return entries_[entries_.size() - 1 - static_cast<std::size_t>(fromTop)]; }
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};
