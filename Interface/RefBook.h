// The reference book: the project's object browser, always at hand. A tool row, the kind shown and a
// tree of the project's objects of that kind (or of every kind). The user picks an object for the object
// editor, edits, deletes or renames it in place, opens its context menu, and switches the tree to one
// object's dependent, used or attached objects. The book follows the rest of the program: it highlights
// the object highlighted elsewhere, shows the kind the user chooses, shows a new object and loses a
// deleted one. Each item shows its kind's picture. For a kind with units a units filter (the check
// button 307 and the units box 108) limits the list to objects of one dimension: the box's first entry
// asks for any unit text, the second is dimensionless, then the unit texts chosen before.
//
// The book lives either in a pane docked along the left edge of the frame's workspace or in a window of
// the workspace; a double click on the pane or the window's caption switches. Whether the book was left
// open, where it is and how wide are kept with the settings.
#pragma once

#include "platform/WinTypes.h"

#include <QtWidgets/QWidget>

#include <memory>

class mvkPassport;
struct MessageWorker;
class QAbstractButton;
class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace velto::iface {

class TreeLabelDelegate;

class RefBook : public QWidget {
 public:
  RefBook();
  ~RefBook() override;

  QTreeWidget* Tree() const { return tree_; }
  // The tool buttons by command id: 506 pick, 510 delete, 105 dependent, 106 used, 107 attached objects,
  // 101 the kinds, 307 the units filter; null for another id.
  QAbstractButton* Button(int id) const;
  // The units box of the filter (108).
  QComboBox* UnitsBox() const { return unitsBox_; }
  // The user's choice of entry i of the units box: the first runs the units dialog (a cancel puts the
  // entry chosen before back), another is read as the filter's units; the book refills.
  void ChooseUnitsEntry(int i);
  // Whether the units filter is on, and its units' text ("" while off).
  bool IsUnitsFilterOn() const;
  QString UnitsFilterText() const;
  QLabel* KindLabel() const { return kindLabel_; }

  // The kind shown: 0 every kind, 101 references, otherwise a type code.
  int Kind() const { return kind_; }
  // Shows the kind's objects numbered up to `bound` (-1: all) in the current relation view.
  void SetKind(int kind, int bound);
  int Bound() const { return bound_; }
  // 0 contents, 1 dependent, 2 used, 3 attached objects.
  int RelationMode() const { return mode_; }
  // The relation buttons (105, 106, 107) as the user presses them.
  void PressRelation(int buttonId);

  static mvkPassport* ItemObject(const QTreeWidgetItem* item);
  mvkPassport* SelectedObject() const;
  // The item that holds the object: the top level first, then (with descend) the branches, each opened
  // on the way and closed again when the object is not in it. Null, with the status line saying so,
  // when the tree does not hold it.
  QTreeWidgetItem* FindItem(mvkPassport* object, bool descend);
  // Selects the object's item (found with descend); false when there is none.
  bool SelectObject(mvkPassport* object);

  // Command 506: the selected object goes to the object editor (as the picked object) or is edited.
  void PickSelection();
  // Deletes the selected object after asking (its dependents through the dependents dialog); false when
  // nothing was deleted.
  bool DeleteSelection();
  // Applies a text typed over an item's label (a new name, "name=target", a value in place); the
  // outcome (velto::objman::LabelEditOutcome::Kind).
  int ApplyLabel(QTreeWidgetItem* item, const QString& text);
  // Fills the tree again with the kind and bound.
  void Refill();
  // Whether an item's label is being edited.
  bool IsEditingLabel() const;

  // The program's broadcasts (wParam: the sender).
  void OnBroadcast(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fill(mvkPassport* parent, QTreeWidgetItem* parentItem);
  void FillBranch(QTreeWidgetItem* item);
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, mvkPassport* object, const QString& text, bool hasChildren,
                           bool bold);
  QTreeWidgetItem* SearchBranch(QTreeWidgetItem* first, mvkPassport* object, bool siblings);
  void UpdateButtons();
  void UpdateRenameStyle();
  void ShowKindMenu();
  void RootText();
  void UpdateUnitsFilter();

  QTreeWidget* tree_;
  TreeLabelDelegate* labels_ = nullptr;
  QLabel* kindLabel_;
  QAbstractButton* pick_;
  QAbstractButton* delete_;
  QAbstractButton* dependent_;
  QAbstractButton* used_;
  QAbstractButton* attached_;
  QAbstractButton* kinds_;
  QAbstractButton* unitsButton_;
  QComboBox* unitsBox_;
  struct UnitsChoice;
  std::unique_ptr<UnitsChoice> units_;
  int kind_ = 0;
  int bound_ = -1;
  int mode_ = 0;
  // Set while the program fills or searches the tree: selection changes are then not announced.
  bool filling_ = false;
  // Set while the book changes the model itself: its own announcements are not followed.
  bool ownChange_ = false;
  HWND relay_ = nullptr;
};

// The open book, or null.
RefBook* GetRefBook();
// Opens the book (docked or in a workspace window, as last left); the window holding it.
HWND OpenRefBook();
void CloseRefBook();
// Frame command 2205: closes an open book, opens a closed one; the choice is kept as "left open".
void ToggleRefBook();
// Frame command 2206 and double clicks: moves the book between the docked pane and a workspace window.
void ToggleRefBookDocking();
bool IsRefBookDocked();
// The docked pane or the workspace window; null while the book is closed.
HWND GetRefBookContainer();
// After a project was opened: opens the book when it was left open.
void OpenRefBookIfPresent();
// The frame was laid out: the docked pane takes the height between the bars (top and bottom of the
// frame's client area left to it).
void ResizeDockedRefBook(int top, int bottom);
// Text and state of the frame's commands 2205 and 2206 in a menu.
void UpdateRefBookMenu(HMENU menu);
void LoadRefBookSettings();
void SaveRefBookSettings();
bool IsRefBookEditingLabel();
// Code that deletes many objects at once sets 6037 here for the duration: the book and the object tree
// windows then leave the single removals alone.
int& RefBookIgnoredMessage();
// The message table of the workspace window kind "RefBookMDI".
const MessageWorker* RefBookKindTable();
// Registers the book's settings and label-editing hooks with the shell.
void InstallRefBook();

}  // namespace velto::iface
