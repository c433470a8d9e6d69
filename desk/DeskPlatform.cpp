#include "desk/DeskPlatform.h"

#include "platform/Resources.h"
#include "platform/WinFiles.h"
#include "platform/WinLibrary.h"
#include "platform/WinUser.h"
#include "desk/WindowShell.h"

namespace velto::desk_platform {

int MessageBoxText(HWND owner, const kvstring& text, const kvstring& caption, UINT type) {
  return MessageBox(owner, text.c_str(), caption.c_str(), type);
}

HWND FocusWindow() { return GetFocus(); }

bool IsVisible(HWND w) { return w && IsWindowVisible(w); }

bool MessageText(int id, bool english, kvstring& text) {
  std::string t;
  if (id < 0 || !platform::FindResourceText(platform::ResourceSet::Messages, static_cast<UINT>(id), t,
                                            english ? "en" : "ru")) {
    return false;
  }
  // Texts are read with at most 1999 characters.
  if (t.size() > 1999) t.resize(1999);
  text = kvstring(std::move(t));
  return true;
}

bool ResourceText(int id, kvstring& text) {
  if (id < 0) return false;
  char buffer[2000];
  if (kvShell && kvShell->GetResources()) {
    const int n = LoadString(kvShell->GetResources(), static_cast<UINT>(id), buffer, sizeof buffer);
    if (n <= 0) return false;
    text = kvstring(buffer, static_cast<std::size_t>(n));
    return true;
  }
  std::string t;
  if (!platform::FindResourceText(platform::ResourceSet::Language, static_cast<UINT>(id), t)) return false;
  if (t.size() > 1999) t.resize(1999);
  text = kvstring(std::move(t));
  return true;
}

kvstring SystemErrorText(DWORD code) {
  // The language's own wording (message ids 10000 + the code), then the built-in English one.
  std::string t;
  if (code <= 100000 &&
      platform::FindResourceText(platform::ResourceSet::Messages, static_cast<UINT>(10000 + code), t))
    return kvstring(std::move(t));
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory is available to process this command.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_WRITE_FAULT: return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return "The system cannot read from the specified device.";
    case ERROR_HANDLE_EOF: return "Reached the end of the file.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
    default: return kvstring("System error ") + kvstring(static_cast<int>(code)) + ".";
  }
}

void Beep(UINT type) { MessageBeep(type); }

}  // namespace velto::desk_platform
