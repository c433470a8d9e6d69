// The platform services the desk and the error routine fall back on when the shell has not installed
// its own: message boxes, the focus window, window visibility, the texts of the resource store and the
// program's signal.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

namespace velto::desk_platform {

int MessageBoxText(HWND owner, const kvstring& text, const kvstring& caption, UINT type);
HWND FocusWindow();
bool IsVisible(HWND w);
// The message text with that id in the chosen language; false when missing.
bool MessageText(int id, bool english, kvstring& text);
// The language resource text with that id; false when missing.
bool ResourceText(int id, kvstring& text);
// The text the system gives for an error code of GetLastError.
kvstring SystemErrorText(DWORD code);
void Beep(UINT type);

}  // namespace velto::desk_platform
