// Owner-drawn menu items with pictures, and the frame's commands menu.
//
// A menu item that shows a picture beside its text is owner-drawn: a kvMenuItem object is the item's
// data, measures it and paints it. kvMenuItemIcon shows an icon; kvMenuItemBitmap one 24 x 24 cell of a
// picture strip of the language library (cell i at x = 24 i; light grey 0xC0C0C0 is transparent). Items
// of one strip share one bitmap, freed with the last of them. Every item lives in one program-wide list
// until its menu item is replaced or deleted, or DeleteAllMenuItems runs at shutdown.
//
// A popup is turned into picture items as it opens: from the buttons of the main tool bar with the same
// command ids (MakeMenuImagesFromToolbar) or from a list of cell indices (MakeMenuImagesFromIndices).
// The commands popup (the one holding command 3010) is rebuilt each time it opens: its fixed items get
// the icons of their commands, and the current project's command objects follow as items 40001, 40002,
// ... and the item 3011 that lists them all.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;
class mvkCommand;

// The size of every menu picture.
constexpr int kMenuImageSize = 24;
constexpr COLORREF kMenuTransparentColor = 0xC0C0C0;
// The icons the items draw: the check mark of a checked item without a picture of its own, and the
// veil over the picture of a greyed item.
constexpr int kCheckMarkIcon = 163;
constexpr int kGreyedIcon = 181;
// The picture strip of the main tool bar.
constexpr int kToolbarStrip = 209;
// Commands of the commands popup: the first project command, the list of all of them.
constexpr int kFirstCommandMenuId = 40001;
constexpr int kAllCommandsMenuId = 3011;

class kvMenuItem {
 public:
  virtual ~kvMenuItem();
  kvMenuItem(const kvMenuItem&) = delete;
  kvMenuItem& operator=(const kvMenuItem&) = delete;

  virtual bool HasImage() const = 0;
  bool Is(const kvMenuItem* other) const { return other == this; }
  // Height SM_CYMENU (at least 28 with a picture); width the text's extent in the menu font, + 24 + 5
  // with a picture.
  virtual void Measure(MEASUREITEMSTRUCT* item) const;
  virtual void Draw(const DRAWITEMSTRUCT* item) const = 0;

  int GetId() const { return id_; }
  void GetText(kvstring& out) const { out = text_; }
  const kvstring& GetText() const { return text_; }

  // The WM_MEASUREITEM / WM_DRAWITEM handling of menu items: the object in the item data measures or
  // draws itself; false for data that is no item of the list.
  static bool MeasureItemThunk(MEASUREITEMSTRUCT* item);
  static bool DrawItemThunk(const DRAWITEMSTRUCT* item);
  // The item of the program-wide list that the data names; null when none.
  static kvMenuItem* Find(ULONG_PTR data);
  static int Count();

 protected:
  // append: a new owner-drawn item at the end of the menu (no submenu); otherwise the existing item with
  // the command id (position < 0) or at the position becomes this owner-drawn item, keeping its text
  // for the menu's own use and taking the submenu when one is given.
  kvMenuItem(HMENU menu, int id, const kvstring& text, HMENU submenu, bool append, int position);
  // The common steps of drawing: background, colours, the text from textLeft.
  struct Colors {
    COLORREF back;
    COLORREF text;
    bool enabled;
    bool selected;
  };
  Colors Prepare(const DRAWITEMSTRUCT* item) const;
  void DrawText(const DRAWITEMSTRUCT* item, const Colors& colors, int textLeft) const;

 private:
  int id_;
  kvstring text_;
};

class kvMenuItemIcon final : public kvMenuItem {
 public:
  // The icon stays the caller's (the item never destroys it).
  kvMenuItemIcon(HMENU menu, int id, const kvstring& text, HMENU submenu, HICON icon, bool append,
                 int position = -1);
  bool HasImage() const override { return icon_ != nullptr; }
  void Draw(const DRAWITEMSTRUCT* item) const override;
  HICON GetIcon() const { return icon_; }

 private:
  HICON icon_;
};

class kvMenuItemBitmap final : public kvMenuItem {
 public:
  // index < 0: no picture (the text only).
  kvMenuItemBitmap(HMENU menu, int id, const kvstring& text, HMENU submenu, int strip, int index, bool append,
                   int position = -1);
  ~kvMenuItemBitmap() override;
  bool HasImage() const override { return bitmap_ != nullptr; }
  void Draw(const DRAWITEMSTRUCT* item) const override;
  HBITMAP GetBitmap() const { return bitmap_; }
  int GetIndex() const { return index_; }

 private:
  HBITMAP bitmap_ = nullptr;
  int index_;
};

// The number of strip bitmaps shared by picture items now, and the users of a strip's bitmap (0 when
// it is not loaded).
int SharedMenuBitmapCount();
int SharedMenuBitmapUsers(int strip);

void DeleteAllMenuItems();
// Deletes the item object at the position (when it has one) and the menu item.
void DeleteMenuItemAt(HMENU menu, int position);

// The strip cell (source: x, y, width, height) at (x, y) with the transparent colour; frame mode 1
// raised, 2 sunken: a one-pixel frame one pixel outside the cell.
void DrawMenuBitmap(HDC dc, HBITMAP strip, int x, int y, const RECT& source, COLORREF transparent, short frameMode);

// The popup's items become picture items with the pictures of the tool bar's buttons of the same
// commands; 0 (and nothing changed) when no item without a picture has a command of a button.
int MakeMenuImagesFromToolbar(HMENU popup, HWND toolbar, int strip);
// The same with the cell index of each position (-1: none); 0 and nothing changed when no item with a
// command has an index.
int MakeMenuImagesFromIndices(HMENU popup, int strip, const int* indices, int count);

// The sub-kind of the command object that a frame command makes (0 for none); the icon of a frame
// command (-1 none, -10: its command kind is unknown and the item goes); the icon of a submenu.
int CommandSubkindForId(int id);
int CommandIconForId(int id);
int SubmenuIcon(HMENU popup);

// What BuildCommandsMenu reads of the program; the defaults read the current project manager.
struct CommandsMenuState {
  bool editable = true;     // the model may be changed
  bool busy = false;        // the project is busy
  bool journalView = false; // a stored journal is viewed
  bool slotEmpty = true;    // no command of the project runs
};
CommandsMenuState CurrentCommandsMenuState();
void BuildCommandsMenu(HMENU popup);
void BuildCommandsMenu(HMENU popup, const CommandsMenuState& state);
mvkCommand* FindCommandByMenuId(int id);
// Paints a command of the command-list dialog's list view (item data: the command); 1.
LRESULT DrawCommandListItem(HWND list, const DRAWITEMSTRUCT* item);
// Every registered sensors-table command writes its row; false at the first that fails.
bool WriteSensorTableRows();
