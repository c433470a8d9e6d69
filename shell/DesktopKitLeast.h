// Least forms of the desktop kit's pieces that the shell starts with: the project bar (the main tool
// bar), the object-kind bar, the interface language choice and the interface font.
// They do what the shell relies on and no more; the desktop kit replaces them.
#pragma once

#include "kit/StatusLine.h"
#include "kvcore/kvstring.h"
#include "platform/WinControls.h"

#include <utility>


// The project bar's host window (the project tool bar of the desktop kit).
HWND GetProjectBarWindow();
// The object bar of the desktop kit along the right side of the frame.
HWND CreateObjectKindBar(HWND frame);
HWND GetTypeBarWindow();
void ToggleObjectKindBar();
// The way (type, subtype) of the last new object the palettes started.
std::pair<int, int> GetLastNewObjectRequest();

// The interface language: the registry root's value "language" ("russian" means Russian, any other
// text English). When it is missing the program asks with the dialog "SETLANGUAGE" in its first-start
// form (only when it runs on a display; headless it takes Russian and stores nothing).
bool IsEnglishLanguage();
// Whether IsEnglishLanguage may ask (not in a hidden run, which nobody watches).
void AllowLanguageQuestion(bool allow);
// A language chosen for this run only (the command line's option): 1 English, 0 Russian, -1 none (the
// setting holds). IsEnglishLanguage answers it without reading or storing the setting.
void SetRunLanguage(int english);
// The stored text of a language (0 Russian, otherwise English) and the language of a stored text.
kvstring LanguageValueText(int language);
bool IsEnglishValue(const kvstring& text);
// Stores the language (0 Russian, otherwise English) as the setting "language".
void StoreLanguage(int language);
// Runs the language dialog: at the first start (only Russian can be chosen; ends with 1 on OK) or to
// change the language in use (ends with 1 when another language was chosen and stored, else 0).
INT_PTR ShowLanguageDialog(HWND owner, bool firstStart);
// The change form of the dialog: true, with the new language, when another one was chosen and stored.
bool ChooseLanguage(HWND owner, bool* english);

// The interface font's face name and character set.
void SetFontFaceName(const kvstring& name);
kvstring GetFontFaceName();
void SetInterfaceCharset(int charset);
int GetInterfaceCharset();

// The popups that keep plain items: those that hold command 3010, 2123 or 2301 themselves.
bool KeepsPlainItems(HMENU popup);

// Installs these least forms as the shell's hooks and as the desk's services.
void InstallDesktopKitLeastForms();
