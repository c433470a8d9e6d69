// Palettes of creation methods: small picture palettes next to the object bar.
//
// The creation palette offers the ways to make an object of a kind (the kind's methods the catalogue
// shows in palettes, with the related or compatible kinds' ones); choosing one starts the new object
// (mode 0) or announces the choice by broadcast 6055 (mode 3). A kind with a single way starts it at once
// in mode 0. Items are laid out in a row for up to 4 of them, in 2 or 3 rows up to 8 or 12, otherwise in
// columns of 4, or longer columns where those would make the palette wider than the screen. The flag
// palette offers the words a flag parameter allows. While the pointer is over an item, a hint window in
// the tooltip colours shows its caption above the palette, and the status line shows it too.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>
#include <vector>

class mvkPassport;
struct DRAWITEMSTRUCT;

// One item of a creation palette: the way (type code, subtype code) and its picture's bitmap id.
struct PaletteRecord {
  int type = 0;
  int subtype = 0;
  int bitmap = 0;
};

// The position of the kind's picture in the kinds' 24 x 24 strip (bitmap 5002); 42 for an unknown kind.
int GetKindIconIndex(int type);
// The palette's rows for n items (1 up to 4, 2 up to 8, 3 up to 12, else 4).
int PaletteRowCount(int items);
// The palette's width: ceil(items / rows) columns of the item width plus the menu's check column and
// borders.
int PaletteWidth(int items, int rows, int itemWidth);
// The rows a palette of n items of the given width is shown in: those of PaletteRowCount, more while its
// columns would be wider than the screen.
int PaletteRowsOnScreen(int items, int itemWidth);
// The creation records offered for a kind: its own methods shown in palettes, then (while an object is
// edited) those of the kinds 100..139 accepted where it is required, else those of its related kinds.
std::vector<PaletteRecord> CollectCreationRecords(int kind, bool editing);
// Whether the creation palette of the kind ends with the reference item (bitmap 9385).
bool OffersReferenceItem(int kind);
// The text of a candidate of the object-choice palette (number from 1).
kvstring CandidateText(mvkPassport* candidate, mvkPassport* edited, int number);

class mvkMagicBox {
 public:
  static mvkMagicBox* Get();
  static void Destroy();

  // mode 0 creates, 3 announces; any other mode is the program error
  // "mvkMagicBox.CreateObject:error index".
  void CreateObject(int kind, int mode);
  // The words a flag may take at a position of (type, subtype).
  void ShowParameterChoice(int type, int subtype, int position);

  // The values of a flag kind (a key parameter whose values are flag words); the chosen value is sent to
  // the window as 6056 (wParam the value, lParam 0).
  void ChooseFlagValue(int flagKind, HWND window);
  // The objects that may fill a position of an object: sent to the object editor as 6038 when it is open
  // and enabled, otherwise broadcast as 6038.
  void ShowParameterChoiceMenu(mvkPassport* object, int position);
  const std::vector<mvkPassport*>& GetCandidates() const { return candidates_; }
  mvkPassport* GetChoiceObject() const { return choiceObject_; }

  int GetMode() const { return mode_; }
  const std::vector<PaletteRecord>& GetRecords() const { return records_; }
  const std::vector<int>& GetValues() const { return values_; }
  bool HasReferenceItem() const { return reference_; }
  int GetReferenceKind() const { return referenceKind_; }
  HWND GetHintWindow() const { return hint_; }
  // The palette item's size (bitmap 10000 less the menu's check column, wider where a short name shown
  // beside a picture needs it).
  SIZE GetItemSize() const { return itemSize_; }
  // The short name an item shows beside its picture: the way's keyword, the word, the kind's keyword for
  // the reference item.
  kvstring ItemLabel(int id) const;
  // A palette's command as the hint window receives it.
  void OnCommand(int id);
  // The hint for an item (WM_MENUSELECT).
  void OnSelect(int id);
  void DrawItem(const DRAWITEMSTRUCT* item) const;
  // Help (F1) on the highlighted item of a creation palette: the help topic of its way, of (the kind, 4)
  // for the reference item. False when no way is highlighted.
  bool OnHelp();
  int GetHighlighted() const { return highlighted_; }
  kvstring ItemCaption(int id) const;

 private:
  mvkMagicBox();
  ~mvkMagicBox();
  void Track(HMENU menu, int items, int rows, UINT flags);
  void MeasureItemSize();
  // The palette menu of the word values in values_, items numbered from firstId, in columns of *rows.
  HMENU WordValueMenu(UINT firstId, int* rows);

  HWND hint_ = nullptr;
  HWND hintText_ = nullptr;
  std::vector<PaletteRecord> records_;
  std::vector<int> values_;
  int mode_ = 0;
  bool reference_ = false;
  int referenceKind_ = 0;
  SIZE itemSize_{0, 0};
  POINT paletteAt_{0, 0};
  int highlighted_ = -1;
  mvkPassport* choiceObject_ = nullptr;
  int choicePosition_ = 0;
  std::vector<mvkPassport*> candidates_;
};

// The kinds palette: one picture per kind of `kinds` (ended by 140), a new column after every
// `perColumn` items, at (x, y); the chosen kind is sent to the owner as 6057 (wParam the kind, lParam -1).
void ShowKindPaletteMenu(HWND owner, int x, int y, int perColumn, const int kinds[]);
// The hidden window that receives the kinds palette's messages (made on first use).
HWND GetKindPaletteWindow();

// What the palettes hand on; the shell installs them. startNewObject: the object editor starts a new
// object of (type, subtype); trackPalette: shows the palette menu at (x, y) owned by the hint window and
// answers the chosen id (-1 when none: ids start at 0; the default runs the menu); paletteRight: the screen x the creation
// palette ends at (the object bar's left edge).
struct MagicBoxServices {
  std::function<void(int type, int subtype)> startNewObject;
  std::function<int(HMENU menu, int x, int y, HWND owner)> trackPalette;
  std::function<int()> paletteRight;
  // The help topic of a way (type code, subtype code).
  std::function<void(int type, int subtype)> showParameterHelp;
  // The object editor when it is open and enabled (null otherwise), and the point it gives palettes.
  std::function<HWND()> enabledEditor;
  std::function<bool(POINT* at)> editorPalettePoint;
  // With the editor's "assign/remove parameter" box checked: the object's own candidates (true).
  std::function<bool(mvkPassport* object, std::vector<mvkPassport*>* out)> assignCandidates;
  // Whether the open object editor shows the object as one of its levels (the object trees leave such
  // an object out while it is edited).
  std::function<bool(const mvkPassport* object)> editorHoldsObject;
};
MagicBoxServices& GetMagicBoxServices();
