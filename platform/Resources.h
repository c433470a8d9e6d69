// The resource store: the program's numbered texts, menus, accelerator tables, dialog templates, bitmaps
// and icons, per language, as files a person can edit (resources/README.md describes them).
//
// The store is a folder found, in this order, through platform::SetResourceFolder, $VELTO_RESOURCES,
// beside the program (<program folder>/resources) or in $VELTO_SOURCE_DIR/resources. It holds one
// sub-folder per language ("ru", "en"). Texts are kept in UTF-8 and returned in code page 1251.
// A missing entry is reported as missing (false, an empty result, a null handle), never as an error box
// and never a crash; the caller shows its own message. Files are read again when they change.
// All functions may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

// The three kinds of resource library the program loads: the language library (string table, menus,
// accelerators, dialogs, bitmaps, icons), the message library (texts of the message desk, id = group +
// number, "@1".."@5" left in place) and the prompt library of the type catalogue.
enum class ResourceSet { Language, Messages, Prompts };

// The store's folder; empty when none is found.
std::string ResourceFolder();
// Uses this folder from now on; null or empty returns to the search above.
void SetResourceFolder(const char* folder);

// Selects the language of later look-ups that name none ("ru" at start). False, and the language
// unchanged, when the store has no such language.
bool SetResourceLanguage(const char* language);
std::string ResourceLanguage();
// A text a window of the program is written with (UTF-8, in Russian) as the language's dialog texts give
// it, in code page 1251; the text itself where they have none.
std::string DialogText(const char* utf8);

// A handle for LoadString and FreeLibrary standing for one library of one language (null: the current
// language). Null with ERROR_MOD_NOT_FOUND when the store has no such language.
HINSTANCE LoadResourceLibrary(ResourceSet set, const char* language = nullptr);
// The set and language of a resource library handle; false for any other handle.
bool GetResourceLibraryInfo(HINSTANCE module, ResourceSet* set, std::string* language);

// The text with this id (code page 1251); false and empty when there is none.
bool FindResourceText(ResourceSet set, UINT id, std::string& text, const char* language = nullptr);

// Menu item flags, with the values of the system's MF_ flags.
constexpr UINT kMenuGrayed = 0x0001;
constexpr UINT kMenuDisabled = 0x0002;
constexpr UINT kMenuChecked = 0x0008;
constexpr UINT kMenuPopup = 0x0010;
constexpr UINT kMenuBreak = 0x0040;
constexpr UINT kMenuSeparator = 0x0800;

struct MenuResourceItem {
  std::string text;  // code page 1251; "&" marks the mnemonic, "\t" precedes the shortcut text
  UINT id = 0;       // command id (0 for popups and separators)
  UINT flags = 0;    // kMenu* flags
  std::vector<MenuResourceItem> items;  // the items of a popup
};

// The top-level items of the menu (the menu bar); false and empty when there is no such menu.
bool FindMenuResource(UINT id, std::vector<MenuResourceItem>& items, const char* language = nullptr);

// Accelerator flags, with the values of the system's ACCEL flags. Every key is a virtual key code.
constexpr BYTE kAccelVirtKey = 0x01;
constexpr BYTE kAccelShift = 0x04;
constexpr BYTE kAccelControl = 0x08;
constexpr BYTE kAccelAlt = 0x10;

struct AcceleratorResource {
  BYTE flags = kAccelVirtKey;
  WORD key = 0;      // virtual key code ('A'..'Z', '0'..'9', 0x70 for F1, ...)
  WORD command = 0;  // command id
};

bool FindAcceleratorResource(UINT id, std::vector<AcceleratorResource>& table, const char* language = nullptr);

// Files of dialog templates (Qt Designer files), bitmaps and icons; empty when there is none. A bitmap
// or icon of the language folder comes before the shared one.
std::string FindDialogFile(const char* name, const char* language = nullptr);
std::string FindBitmapFile(UINT id, const char* language = nullptr);
std::string FindIconFile(UINT id, const char* language = nullptr);
// A bitmap that the icon theme gives as a strip of 24 x 24 cells (a bitmap file of the id comes first):
// the file of each cell, empty for an empty cell or an icon the theme lacks; no entries when the id is
// no strip.
std::vector<std::string> FindThemeStrip(UINT id);

}  // namespace platform

// The text `id` of a resource library handle, copied with at most bufferMax - 1 characters and a
// terminating zero; returns the number of characters copied. 0 with an empty buffer when the text is
// missing or the handle is not a resource library (the program's own module holds no texts).
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int bufferMax);
