// Text on the clipboard.
#pragma once

namespace platform {

// Replaces whatever the clipboard holds with a text written in the program's 8-bit code page (CP1251);
// the clipboard gets it as Unicode, so other programs read it as UTF-8. False when there is no
// clipboard (no interface running).
bool SetClipboardText(const char* text);

}  // namespace platform
