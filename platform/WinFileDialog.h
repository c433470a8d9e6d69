// Open and save file dialogs.
//
// Every text of the request and of the answer is program text (code page 1251), file names included.
// The filter list is a run of pairs, description and pattern, each closed by a zero byte, the list by
// one more; a pattern may join several with ";" ("*.step;*.stp").
//
// Who answers: a hook when one is set (tests, scripted runs); otherwise, headless, nobody, and the dialog
// counts as cancelled; otherwise a modal dialog on the UI thread (from another thread that thread waits).
// The layer itself applies the flags to the answer, as a dialog does before it lets the user go:
// OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST refuse a missing file or folder with a warning box and ask
// again; OFN_OVERWRITEPROMPT asks (Yes/No) before an existing file is chosen for saving, and No asks
// again. The default extension is added to a name whose file part has none. The process's current
// folder is never changed, with or without OFN_NOCHANGEDIR.
//
// A template and a hook procedure (OFN_ENABLETEMPLATE with OFN_ENABLEHOOK, lpTemplateName from hInstance's
// dialog templates) put a panel of the program's own beside the file list of the shown dialog: a child
// dialog of the file dialog's window whose procedure is the hook. It gets WM_INITDIALOG with the
// OPENFILENAME as lParam, then WM_NOTIFY with an OFNOTIFY: CDN_INITDONE once it is in place, CDN_SELCHANGE
// whenever the file under the list's cursor changes, CDN_TYPECHANGE when another file type is chosen
// (nFilterIndex already says which); CDN_FILEOK when the user confirms a file name, before the dialog
// lets it go: a hook that answers TRUE with DWLP_MSGRESULT nonzero keeps the dialog open; WM_DESTROY when
// the dialog goes. CDM_GETFILEPATH sent to the panel's parent (the file dialog) gives the full path of
// that file; CDM_SETDEFEXT gives the dialog another default extension (without it, the default extension
// of a dialog with a panel is that of the type chosen, when its pattern names one). The file-name field is
// an "Edit" child of the file dialog's window, ahead of the panel. The dialog with a panel is passed to the
// modal dialog hook (platform::SetModalDialogHook) with the template's name once it is shown. Without both
// flags, or when the template is missing, the dialog has no panel and is centred over its owner.
#pragma once

#include "platform/WinTypes.h"
#include "platform/WinUser.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  LPCSTR lpstrFilter = nullptr;
  LPSTR lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  // 1-based index of the filter shown first; on return the index of the filter in use.
  DWORD nFilterIndex = 0;
  // In: the initial name (may be empty); out: the chosen full path. nMaxFile counts the zero.
  LPSTR lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  // Out, when given: the file part of the chosen name.
  LPSTR lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  LPCSTR lpstrInitialDir = nullptr;
  LPCSTR lpstrTitle = nullptr;
  DWORD Flags = 0;
  // Out: offsets of the file part and of the extension (after its ".", 0 without one) in lpstrFile.
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  LPCSTR lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  LPOFNHOOKPROC lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
};
using LPOPENFILENAME = OPENFILENAME*;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_LONGNAMES 0x00200000
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_SHAREAWARE 0x00004000
#define OFN_EXPLORER 0x00080000

// Notifications of the panel (OFNOTIFY::hdr.code) and the question it asks its parent.
constexpr UINT CDN_INITDONE = 0u - 601u;
constexpr UINT CDN_SELCHANGE = 0u - 602u;
constexpr UINT CDN_FILEOK = 0u - 606u;
constexpr UINT CDN_TYPECHANGE = 0u - 607u;
// wParam: the buffer's size, lParam: the buffer. Answers the size the path needs (with its zero), and
// copies as much of it as fits; 0 copied and negative answered when no file is selected.
constexpr UINT CDM_GETFILEPATH = 0x0400 + 100 + 1;
// lParam: the extension without its "." (empty: none).
constexpr UINT CDM_SETDEFEXT = 0x0400 + 100 + 6;

struct OFNOTIFY {
  NMHDR hdr;
  LPOPENFILENAME lpOFN;
  LPSTR pszFile;
};
using LPOFNOTIFY = OFNOTIFY*;

// CommDlgExtendedError after a FALSE: 0 when the user cancelled.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// TRUE with the chosen name in lpstrFile; FALSE when cancelled or on an error (CommDlgExtendedError).
// A buffer too small for the name gives FNERR_BUFFERTOOSMALL with the size needed in its first two bytes.
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);
DWORD CommDlgExtendedError();

namespace platform {

// What a file dialog was asked, as its hook sees it (texts in code page 1251).
struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  std::string title;
  std::string initialFolder;
  std::string initialName;
  std::string defaultExtension;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  int filterIndex = 1;                                        // 1-based, as given
  DWORD flags = 0;
  // 0 for the first question; counts the answers the dialog refused (missing file, declined overwrite).
  int attempt = 0;
};

// The user's answer: chosen false for Cancel; the name as typed (relative names are taken in the initial
// folder, else the current one); the filter chosen (0 keeps the one asked for).
struct FileDialogAnswer {
  bool chosen = false;
  std::string name;
  int filterIndex = 0;
  // The default extension the dialog's panel gave it (CDM_SETDEFEXT), when it gave one.
  bool defaultExtensionSet = false;
  std::string defaultExtension;
};

// Decides every file dialog while set. An empty function removes the hook; returns the one it replaces.
// A hook that keeps giving refused answers is treated as Cancel after 32 refusals.
using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest& request)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);

// The description and pattern pairs of a filter list (an unpaired last description is dropped).
std::vector<std::pair<std::string, std::string>> ParseFileFilter(LPCSTR filter);

}  // namespace platform
