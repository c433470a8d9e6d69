// The object editor: the one program-wide tool window in which an engineer creates a model object and
// fills its positional parameters, or changes the parameters of an existing one.
//
// The editor edits in levels. A level is one object with a working value per position (a cell). As a
// cell takes a value, an object whose fixed positions are all filled is tried with its working values
// (built and verified among the levels below) and keeps them while they verify, so that the views show
// it as it is typed; cancelling the level puts back what an existing object had when the level opened
// (the value stack), confirming keeps them. A cell whose value is itself an
// object made inside it (an object created for the cell) is edited at a further level, and confirming
// that level puts its object into the cell below. The levels stand as a breadcrumb of rows (list 302),
// the cells of the current level as a strip (list 312); the name field (305) names the object, the value
// field (313) holds the text of the selected cell, read with the program's text reader when it is applied.
//
// What a level makes is its own until it is confirmed: every object the text reader or the factory
// inserts into the project while the editor is open is placed by the editor (before the object being
// edited, so that an object only refers to objects defined before it) and noted with the level.
// Cancelling a level takes every object it made out of the project again, puts the parameters of an
// existing object back as they were when the level was opened (with those of the existing objects
// confirmed at levels above it: the value stack the levels share, editor/EditorRows.h), and restores the
// project's modified state: a cancelled edit leaves no trace. Confirming keeps what the object uses and drops the values
// typed and then replaced.
//
// Desk messages (group 5400): 2 closing refused while a level is open; 3 a fixed parameter is empty at
// confirmation (its caption the argument); 4 empty name; 6 the name of what a parameter stands for holds
// ";" (the text the argument); 7 nothing to put into the cell; 8 the object is defined after the edited one
// (or is no object of the project to stand for);
// 12 the object is of a kind the cell does not take; 52 the name is not an identifier; 55 a list position
// needs elements of a kind the project has none of. (5300, 53): a value of another dimension than the
// cell's units.
#pragma once

#include "editor/EditorRows.h"
#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class mvkPassport;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;

// What starts a builder (type code 303) once the editor has confirmed it as its first level: the
// builder's run and build with the window that started it (installed by the program; null starts none).
using BuilderStarter = bool (*)(mvkPassport* builder, HWND window);
void SetBuilderStarter(BuilderStarter starter);
// What follows when a new object is confirmed at the first level and the editor has closed (the body
// worker for a new body; installed by the program; null does nothing).
using NewObjectFollowUp = void (*)(mvkPassport* object);
void SetNewObjectFollowUp(NewObjectFollowUp followUp);

class mvkDesktop {
 public:
  // The open editor, or null.
  static mvkDesktop* Get();
  // The open editor, created (with its window when the program has a frame) when none is open.
  static mvkDesktop* Open();
  // Closes the editor when it holds no level (command 503); false while a level is open.
  static bool CloseIfEmpty();

  HWND GetWindow() const { return window_; }

  // ===== Levels and cells =====
  // The levels are the level rows of the row list, the first at the bottom of the chain.
  int GetLevelCount() const;
  ProjectItem* GetLevel(int i) const;
  // The current level (the last row), or null.
  ProjectItem* Current() const;
  // The value stack the levels share (see editor/EditorRows.h).
  const EditorValueStack& GetValueStack() const { return valueStack_; }
  mvkPassport* GetLastItemObject() const {
    const ProjectItem* level = Current();
    return level ? level->object : nullptr;
  }
  // Whether some level edits the object.
  bool HasItemObject(const mvkPassport* obj) const;
  // Cells of the current level: the positions of its kind (fixed parameters first).
  int GetCellCount();
  int GetFixedCount();
  // The type code a cell's value must have (136 flag, 3 list, 121 scalar ...; a position of one existing
  // object gives its element type); 0 without a level.
  int GetCellKind(int cell);
  // The units text of a cell ("[m]"), empty without units.
  kvstring GetCellUnitsText(int cell);
  // The caption of a cell: the position's prompt, else its keyword.
  kvstring GetCellCaption(int cell);
  // What the cell shows: "" empty fixed cell, "[system]" empty optional cell, the full name of a named
  // value, the text of an anonymous value or expression, "[*]" for another anonymous object.
  kvstring GetCellText(int cell);
  void SelectCell(int cell);

  // ===== Value entry =====
  // Reads the text into cell `cell` of the current level (the value field's text when applied). A text
  // that does not read, names nothing, is of the wrong kind or dimension, or is defined after the edited
  // object changes nothing (what the read made is taken out again); the message stays in
  // GetLastMessage and on the desk (flushed).
  bool ApplyCellText(int cell, const kvstring& text);
  // The text of the last message this editor showed.
  const kvstring& GetLastMessage() const { return lastMessage_; }
  // The name the current object will get at confirmation.
  void SetNameText(const kvstring& name);

  // ===== Creation, opening, confirmation =====
  // Makes a new object of (type, subtype) and opens it as a level (message 6040). With a level open the
  // new object is made for its current cell. False when nothing was made.
  bool CreateObject(int type, int subtype);
  // Opens the object in the current cell as a further level (button 414); values, expressions and
  // scalars are edited in their cell and not opened. A kind edited in a dialog of its own (a colour, a
  // group) is edited there instead, and when the dialog reports a change the cell takes it again. False
  // when nothing was opened or changed.
  bool ViewObject();
  bool CanView(int cell);
  // Whether the object is edited in a dialog of its own rather than as a level.
  static bool HasOwnDialog(mvkPassport* value);
  // Opens an existing object as the first level.
  bool EditObject(mvkPassport* obj);
  // Confirms the current level: its object takes the working values, its name, and is built and
  // verified; a new object joins the project. False (the level stays open) when a fixed parameter is
  // empty, the name is refused or the object does not build.
  bool Confirm();
  // Cancels the current level (see the file comment).
  void Cancel();

  // ===== List levels =====
  // The current level edits a list: its cells are the elements and one empty cell past them, where a
  // value typed appends an element.
  bool IsListLevel();
  // Where an object made for a filled element cell goes: 0 before the element, 1 in its place, 2 after
  // it (the radio buttons 218, 219, 220; 2 at start).
  void SetInsertMode(int mode) { insertMode_ = mode; }
  int GetInsertMode() const { return insertMode_; }
  // On a list level with a selected element: 204 deletes it, 215 swaps it with the element on its left,
  // 217 with the one on its right (the selection follows it). False when nothing changed.
  bool MoveListElement(int command);

  // ===== Values a position may take again (button 421) =====
  // The values the current level's cell held before: those typed over in the editor (latest first) and
  // the value the cell had when an existing object was opened; never the present value.
  std::vector<mvkPassport*> GetValueChoices(int cell);
  bool CanChooseValue();
  // Puts one of the choices back into the current cell.
  bool ChooseValue(mvkPassport* value);

  // ===== Picks in the views and lists (message 6038) =====
  // The object picked goes into the current cell when the cell takes its kind and it is defined before
  // the edited object; a list level appends it at its empty cell. False (with the desk message) else.
  bool TakePickedObject(mvkPassport* obj);
  // What the views ask: the kind of the current cell (the first empty fixed cell's kind when the current
  // cell is filled), whether a pick is awaited (the kind is 0 or one shown in views) and the number below
  // which a picked object must lie.
  int GetNextParameterKind();
  bool IsAwaitingPick();
  int GetPickNumberLimit();

  // ===== Objects standing for others (check box 317) =====
  // Whether the current level may be changed: the project is not busy, its object is neither a system
  // nor an internal object and lies in the project's root assembly.
  bool IsEditableLevel();
  // Whether the box applies to the current level: an editable level of a kind that may be referred to.
  bool CanAssign();
  // The box checked or cleared. Checking it for an object whose host is not an assembly is refused
  // (message 2800/3; false, the mark stays clear). The mark takes effect when the level is confirmed: an
  // assigned object needs a name (message 2800/1 at confirmation).
  bool ToggleAssigned(bool checked);

  // ===== Remarks and help (buttons 306 and 415) =====
  // The remark of the current object in the remark editor (not for an anonymous object); false when
  // nothing was opened.
  bool EditRemark();
  // The help topic of the current object's kind and way.
  void ShowParameterHelpFor();

  // ===== Builder objects (button 418) =====
  bool IsBuilderLevel();
  // Whether the builder of the current level, given the level's working values, is complete and
  // verifies (button 418 is enabled only then); the builder keeps its own parameters.
  bool BuilderVerifies();
  // Confirms the builder (the only level) and runs its build; the builder is opened again afterwards.
  bool RunBuildCommand();

  // The project the editor worked in is closed or replaced: the levels are dropped without touching
  // their objects (the project has them) and the editor closes.
  void Abandon();

  // ===== What the project asks =====
  // An object the project inserts while the editor is open: placed before the object being edited
  // (appended without one) and noted with the current level.
  void PlaceInserted(mvkPassport* obj);

  ~mvkDesktop();
  mvkDesktop(const mvkDesktop&) = delete;
  mvkDesktop& operator=(const mvkDesktop&) = delete;

  // The window's part (editor/EditorWindow.cpp).
  void ShowLevel();
  void ShowLevelRows();
  void ShowCells();
  // Empties the cell list (its rows go).
  void DropCellRows();
  void ShowCellValue();
  void ReportAtCell();
  void OnCommand(int id, int code);
  bool OnClose();
  // Tab in the value field: the text typed goes in and the next cell (step 1) or the one before (-1) is
  // chosen, wrapping at both ends; a level of one cell stays.
  void StepCell(int step);
  // A right button press on a row (302) or cell (312) list at (x, y) of the list.
  void OnRightButton(int list, int x, int y);
  // The menu of the values the current cell may take again (button 421), at the cell.
  void ShowValueChoices();
  // The window's client area is `width` wide: the cell list takes whole cells.
  void OnSize(int width);
  // The pointer over the cell list at (x, y) of the list (outside: x or y negative): the hint shows the
  // prompt of the position under the pointer while the pointer is in the cells' upper band.
  void OnCellListHover(int x, int y);
  // The hint window over the cell list, or null while none is shown.
  HWND GetHintWindow() const;
  // System commands 777 (the client width typed in the window-size dialog) and 888 (the position).
  void SetSizeByDialog();
  void SetPositionByDialog();
  void UpdateAssignButton();
  // The context menu of an object of the rows or cells (context "desktop").
  void ShowObjectMenu(mvkPassport* obj);
  // The text a value shows in a cell: its text for a value or expression, "[*]" for another object.
  static kvstring ValueText(mvkPassport* value);
  void SetWindow(HWND window) { window_ = window; }
  // The owner-drawn rows of the levels (302) and cells (312) (editor/EditorRows.cpp): their size, and
  // each row drawn on WM_DRAWITEM. A row's picture box is picture 10000 (a level) or 10001 (a cell; the
  // cell's text band under it), 132 x 32 and 80 x 48 when those pictures are missing.
  static SIZE GetRowPictureSize(int list);
  // The width of every cell of list 312 and of every row of list 302: the picture box's, or more where a
  // text drawn in place of a missing picture (a cell's caption, a level's name) needs it in the font it is
  // drawn in. FitRowWidths measures the present level's cells and the levels' rows and sets both lists;
  // CellWidth is the cells' width (the picture box's before the first level is shown).
  void FitRowWidths();
  int CellWidth() const { return cellWidth_ > 0 ? cellWidth_ : static_cast<int>(GetRowPictureSize(312).cx); }
  static void MeasureRow(MEASUREITEMSTRUCT* item);
  void DrawRow(const DRAWITEMSTRUCT* item);
  // The rows of list 302: a level (its index) or the link row before a level (-1 - the level's index).
  int GetLevelRowCount() const { return static_cast<int>(rows_.size()); }
  int GetLevelRow(int item) const;
  // Row `item` of list 302, or null.
  mvkDrawItem* GetRow(int item) const {
    return item >= 0 && item < GetLevelRowCount() ? rows_[static_cast<std::size_t>(item)].get() : nullptr;
  }
  // Row `item` of the cell list (312), or null: the cells of the current level as the window shows them.
  InitItem* GetCellRow(int item) const {
    return item >= 0 && item < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(item)].get() : nullptr;
  }
  // The picture number of position `position` of (type, way) (-1: the kind's own picture); 4199 when
  // the catalogue gives none.
  static int GetPositionPicture(int type, int way, int position);
  // The cell under the pointer (its upper frame raised), -1 for none.
  int GetHoverCell() const { return hoverCell_; }

  // ===== The table stack: the assemblies whose name tables are in use =====
  // Holds the project's root assembly while a project is open, and above it the assembly of each open
  // level whose object lies in another assembly. A stack that is not so when the editor closes or a
  // project opens is a fault the error routine reports (the stack keeps its entries).
  void PushTable(mvkPassport* assembly) { tables_.push_back(assembly); }
  int GetTableDepth() const { return static_cast<int>(tables_.size()); }
  mvkPassport* GetTopTable() const { return tables_.empty() ? nullptr : tables_.back(); }
  // A project was opened (6025): the root assembly of the last one is taken off and the new one put on.
  void OnProjectOpened();

 private:
  mvkDesktop() = default;
  void PushLevel(std::unique_ptr<ProjectItem> level);
  // A new level's fixed list positions without a value get an empty list each.
  void GiveEmptyLists(ProjectItem& level);
  // Cell `cell` of the current level takes `value`, and its object is rebuilt with it (InitItem::SetValue).
  // False when the cell does not take the value (it keeps what it held).
  bool SetCellValue(int cell, mvkPassport* value);
  // The rebuild of InitItem::SetValue: the level's object, once its fixed positions are filled, built
  // with its working values among the levels below and verified; the windows are told. False when it
  // did not build or verify (it has its parameters of before again).
  bool RebuildLevel(ProjectItem& level);
  // The same for a list level: the list takes its elements and is tried in the object below that holds it.
  bool RebuildList(ProjectItem& level);
  // Verifies `obj` among the levels below the current one, tried with their working values and the
  // current level's object in their cell; *context is false (and nothing verified) when a level below is
  // not complete or does not build. A verification that throws counts as tried and failed.
  bool VerifyAmongLevelsBelow(mvkPassport* obj, bool* context);
  // Takes the current level's row off the row list, with the link rows before it.
  std::unique_ptr<ProjectItem> TakeLastLevel();
  void CloseEditor();
  void Flush();
  void Fail(int group, int number, const kvstring& arg = {});
  void TakeOut(const std::vector<mvkPassport*>& objects, std::size_t from);
  void DropUnused(ProjectItem& level);
  bool ApplyName(ProjectItem& level);
  bool ApplyDefinition(ProjectItem& level, const kvstring& text);
  bool TryDefinition(ProjectItem& level, const kvstring& text);
  bool ReadDefinitionInPlace(ProjectItem& level);
  bool ApplyReferenceText(ProjectItem& level, const kvstring& text);
  void RefuseDefinition();
  int NumberLimit();
  // The parameters the level's object had when the level opened, by position (empty for a level that
  // saved none).
  std::vector<mvkPassport*> OwnSavedValues(const ProjectItem& level) const;
  // Takes `count` entries off the value stack: put back into their objects (a cancel), or dropped (the
  // first level confirmed), when an unnamed list that nothing uses any more leaves the project.
  void RestoreValues(int count, bool putBack);
  // Pushes the assembly of a first level's object when it is not the root assembly.
  void PushLevelTable(ProjectItem& level);
  void PopTable();
  friend class ProjectItem;
  friend class ListItem;
  friend class InitItem;
  void DrawLevelRow(const DRAWITEMSTRUCT* item, const ProjectItem& level);
  void DrawCellRow(const DRAWITEMSTRUCT* item, const InitItem& cell);
  void DrawLinkRow(const DRAWITEMSTRUCT* item, const ListItem& link);
  // The level row before row `item` of list 302, or null.
  const ProjectItem* LevelBefore(int item) const;
  static int CellKindOf(const ProjectItem& level, int cell);
  static kvstring CellCaptionOf(const ProjectItem& level, int cell);
  // The picture number a cell shows.
  static int CellPictureOf(const InitItem& cell);
  void FitCellList();

  HWND window_ = nullptr;
  // The rows of list 302: the levels and the link rows between them, in the list's order.
  std::vector<std::unique_ptr<mvkDrawItem>> rows_;
  // The rows of list 312: a cell per position of the current level, made when the cells are shown.
  std::vector<std::unique_ptr<InitItem>> cells_;
  std::vector<mvkPassport*> pending_;  // made while no level was open (the first level's object)
  kvstring lastMessage_;
  std::vector<kvstring> shownLines_;  // the refusals written to the message window while editing
  kvstring retyped_;  // a refused text the value field shows again for a correction
  int errorColumn_ = 0;  // where the text reader stopped in a refused text (from 1), 0 when unknown
  bool guard_ = false;
  int insertMode_ = 2;
  std::vector<mvkPassport*> tables_;
  EditorValueStack valueStack_;
  int hoverCell_ = -1;
  int cellWidth_ = 0;
};

// The working values of the open editor's levels tried in the model: the rows of the row list below
// `offset` rows from its end (0: all of them; -1: all but the current level, which then fills its cell of
// the level below) are visited from the top down; each level's object keeps its own parameters aside and
// takes its working values, and is built while no build has failed. False when a build failed, or at
// once when a level is incomplete (a fixed position without a value, or an object without a host): that
// level's object has its own parameters again. True without an editor or rows.
bool ApplyEditorLevels(int offset);
// Takes the values applied back (rows from `offset` rows past the end: -1 after ApplyEditorLevels(0),
// -2 after ApplyEditorLevels(-1)): each level that kept its object's parameters aside puts them back and
// builds the object again; with `propagate` the last object visited is re-evaluated with everything that
// depends on it.
void RestoreEditorLevels(bool propagate, int offset);

// What the program hears of the editor opening (true) and closing (false): the views' link to it.
void SetEditorOpenListener(std::function<void(bool open)> listener);
// What shows the context menu of an object of the editor's rows and cells (context "desktop").
void SetEditorObjectMenu(std::function<void(mvkPassport*)> show);

namespace velto::editor {

// Starts creating an object of (type, subtype) on a user command (object bar, palettes): nothing while
// the project is busy or none is open; desk message (5400, 55) when a list position of the kind needs
// elements the project does not have.
void StartNewObject(int type, int subtype);
// Opens an existing object in the editor as its first level.
void EditInDesktop(mvkPassport* obj);
// What keeps the editor from opening for an object (the body worker, an assembly's parameter dialog or the
// assembly-forming dialog is open; installed by the program; null blocks nothing). StartNewObject and
// EditInDesktop do nothing while it answers true.
using EditorBlocker = bool (*)();
void SetEditorBlocker(EditorBlocker blocked);
// Installs the editor into the program: the palettes' creation, the last row the model places new
// objects by, the project's insertion while the editor is open and the program state's editor window.
// The model's own edit (mvkPassport::Edit, which runs the message loop until the editor closes) is not
// linked here: the frame's new-command entries use it and take the editor's link as their condition.
void InstallObjectEditor();
// Creates the open editor's window ("UNIBENCH") over the program's frame when the program has one;
// without a frame the editor works without a window (its operations are the same).
void CreateEditorWindow();

}  // namespace velto::editor
