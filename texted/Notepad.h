// The text editor window (one in the program): the whole current project as text, or a text file being
// corrected after a reading error.
//
// Project mode: the editor shows the project's text form generated from the model. Applying (the save
// button, command 406) writes the text to the editor's own file beside the project ("<name>.tmp";
// "untitled.tmp" for an untitled project; another free name when such a file exists that the editor did
// not make) and reads the project again from it. The old project stays in place until the new text has
// read completely: a reading error leaves the project as it was, keeps the edited text in the editor and
// puts the caret at the error's line and column with the faulty word marked (bold, underlined, red). The
// editor's file keeps the last applied or corrected text while the editor is open, so that a program
// that dies meanwhile loses neither the project file (applying never writes it) nor the edited text.
//
// Correction mode: a reading error met while a project file was opened opens that file in the editor at
// the error; the caller waits (a nested message loop) until the user saves and closes the window (the
// file is then read again) or closes it without saving.
//
// While the editor is busy with a change of its own (an apply), the program's broadcasts about the
// project are not acted on.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinFontDialog.h"
#include "platform/WinTypes.h"

class mvkPassport;

namespace kvNotepad {

// Command 1301: opens the editor on the current project's text (or brings it up).
void OpenProjectText();
// A reading error of a file at line and column (from 1): see the file comment. True when the user saved
// a correction (the file is to be read again).
bool EditAtError(const kvstring& file, int line, int column);

// Applies the edited text (project mode); true when the project was read from it.
bool ApplyText();
// Regenerates the text from the model (the modified flag stays as it was).
void RefreshProjectText();
// Writes the control's text to a file; a file whose extension is not "tmp" first gets a ".bak" copy of
// its previous contents. With report a failure is shown.
bool WriteTextFile(const kvstring& file, bool report);
// Loads a text file into the control (a missing file: desk 5300/0 shown).
bool LoadTextFile(const kvstring& file);
// The project's file is saved while the editor is open: the question whether to apply unapplied text
// first. False when the save is to stop.
bool WriteToFile();

// Search: the position of the occurrence found and selected, or -1 (see the search rules in
// NotepadSearch.cpp). flags: FR_DOWN, FR_WHOLEWORD, FR_MATCHCASE.
int FindText(const kvstring& text, unsigned flags, bool fromStart);
// Replace: the selection is replaced when it equals the find text, then the next occurrence is searched.
void ReplaceNext(const kvstring& find, const kvstring& replace, unsigned flags);
// Replaces every occurrence from the text start; the number replaced.
int ReplaceAll(const kvstring& find, const kvstring& replace, unsigned flags);
// Selects the declaration of the object (its full dotted name as a whole word); its position or -1.
int SelectObjectText(mvkPassport* object);
// Marks the word at a reading error's line and column (from 0) in a control and puts the caret there.
void MarkErrorPosition(HWND control, int line, int column);
// Caret at line and column (from 0), scrolled into view.
void SetCaret(int line, int column);
// Opens the find (replace false) or the replace dialog.
void OpenFindDialog(bool replace);

// The window and its parts (null while closed), and its state.
HWND GetWindow();
HWND GetControl();
HWND GetStatusBar();
HWND GetFindDialog();
bool IsOpen();
bool IsModified();
// 1 project mode, 0 correction mode.
int GetMode();
bool IsWrapped();
const kvstring& GetFileName();
// Closes the window as its close box does (questions asked when the text is modified).
void Close();
// The font dialog on the editor's font (system-menu item 777; the frame and the program's other
// windows disabled meanwhile): a font chosen replaces the editor's font at the size chosen in points
// and is given to the text. True when one was chosen.
bool ChooseFont();

}  // namespace kvNotepad

// False when the editor is closed; true when it corrects a file or holds unapplied text.
bool IsTextEditorModified();
// A text file of the user's (a table that a string of the project names) in the editor, the caller
// waiting until the window is closed as for a correction. Nothing (false) while the editor holds
// unapplied or unsaved text. True when the user saved the file, `reread` is set and a project is open:
// the project is then to be read again.
bool OpenTextFileInEditor(const kvstring& file, bool reread);
// The editor's font on a control (null: the editor's own).
void ApplyTextEditorFont(HWND control);
// The editor's settings ("Text Editor": Font, FontHeight, left, right, top, bottom, width).
void LoadTextEditorSettings();
void SaveTextEditorSettings();
// The editor's font record (TextEditorFont): face and height (negative points) and the rest of it.
kvstring GetTextEditorFontFace();
int GetTextEditorFontHeight();
const LOGFONT& TextEditorFont();
// Makes the editor known to the program: the reader's error opener, the manager's and the shell's
// questions about the editor, its settings.
void InstallTextEditor();
