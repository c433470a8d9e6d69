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
#include <utility>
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

// One level: an object with its working values, which reach the object only when the level is
// confirmed.
class ProjectItem : public mvkDrawItem {
 public:
  ProjectItem() : mvkDrawItem(kProjectItem) {}
  void Draw(const DRAWITEMSTRUCT* item) override;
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
  kvstring nameText;           // the name the level will give (the name field's text)
  std::vector<mvkPassport*> values;  // per position: the value the level gives the object
  std::vector<char> typed;           // per position: the cell was set in the editor
  std::vector<mvkPassport*> saved;    // an existing object's raw parameters when the level opened
  bool savedValues = false;
  bool wasModified = false;          // the project's modified state when the level opened
  std::vector<mvkPassport*> made;    // objects made while the level was open, in the order made
  // Per position: the values the cell held before, latest last (the values it may take again).
  std::vector<std::vector<mvkPassport*>> history;
  int elementKind = 0;   // a list level: the kind of its elements (0: any)
  int insertMode = -1;   // a level made for a filled element cell of a list: 0 before, 1 in place, 2 after
  // The object is to stand for another one (check box 317): confirming the level marks it so, or takes
  // the mark away. Starts as the object's own mark.
  bool assigned = false;
  // Opening the level pushed the object's assembly on the editor's table stack; closing it pops it.
  bool tablePushed = false;
  // Existing objects changed at confirmed levels above this one, with their parameters as they were: a
  // cancel of this level puts them back (latest first).
  std::vector<std::pair<mvkPassport*, std::vector<mvkPassport*>>> changedAbove;
  // Existing objects whose mark of standing for another one was changed at confirmed levels above this
  // one, with the mark they had: a cancel of this level gives it back.
  std::vector<std::pair<mvkPassport*, bool>> formalAbove;
  // Lists whose system mark a confirmed level above this one changed, with the flags they had.
  std::vector<std::pair<mvkPassport*, std::int16_t>> systemAbove;
};
