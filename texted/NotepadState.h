// The text editor's program-wide state, shared by the editor's own sources (not a public header).
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinFontDialog.h"
#include "platform/WinTypes.h"

#include <string>
#include <unordered_set>
#include <vector>

class mvkPassport;

namespace velto::texted {

// The editor's font as the settings have it before they are read: "Monospace", 11 points.
inline LOGFONT DefaultEditorFont() {
  LOGFONT f;
  f.lfHeight = -11;
  const char face[] = "Monospace";
  for (std::size_t i = 0; i < sizeof face; ++i) f.lfFaceName[i] = face[i];
  return f;
}

struct NotepadState {
  HWND window = nullptr;
  HWND control = nullptr;
  HWND status = nullptr;
  HWND toolbar = nullptr;
  HWND findDialog = nullptr;
  UINT findMessage = 0;
  int mode = 1;            // 1 project mode, 0 correction mode
  kvstring fileName;       // the file whose text is in the control
  kvstring projectFile;    // the project's file name as the editor knows it
  bool createdFile = false;  // the editor made fileName (and removes it when it closes)
  bool modified = false;
  bool saved = false;
  bool untitled = false;
  bool correcting = false;
  // The file waited on is a file of the user's (a table a string names), not a project with a reading
  // error: closing it unsaved asks nothing more than whether to save.
  bool plainFile = false;
  bool reread = false;
  bool fromProject = false;
  bool applying = false;
  bool busy = false;
  bool wrapped = false;
  bool noProject = false;
  int errorLine = -1;  // a reading error met by the running apply (from 1)
  int errorColumn = -1;
  RECT placement{10, 50, 0, 250};
  // The editor's font (TextEditorFont): height in points with a negative sign (-11 is 11 points); a
  // character set of 0 marks a record never filled in.
  LOGFONT font = DefaultEditorFont();
  std::unordered_set<mvkPassport*> history;  // objects whose declarations the text holds
  std::vector<kvstring> toolLabels;
  bool findReplace = false;  // the dialog open is the replace dialog
};

NotepadState& State();

}  // namespace velto::texted

// Regenerates the text from the model without marking it modified.
void RefreshProjectTextNow();
// The tool bar's and the status bar's states after a change.
void UpdateNotepadCommands();
