// The help viewer: the program's help pages in a window of its own, opened by topic.
//
// A help file is named by a path such as "<folder>/eng/Help for VELTO.chm"; a topic follows it after "::/"
// ("...chm::/<topic>.htm"). The pages of a help file are HTML files in the folder "help" beside it
// (or in the folder of that name itself, when the help file is a folder; failing both, in
// "$VELTO_HELP_DIR/<the help file's folder name>/help"), with four text files (UTF-8, one entry a line,
// fields separated by a tab) that the build writes with them:
//   topics.txt    topic name, page[#anchor]        which page answers a topic (letter case ignored)
//   contents.txt  page, title; leading tabs nest     the contents tree
//   index.txt     term, page[#anchor]              the index
//   ui.txt        key, text                        the window's own texts in the pages' language
// A topic that names no page opens the contents page ("contents.html") with a message in the window's
// status line; nothing is ever reported in a box. One help window serves the whole program: a further
// call shows the new topic in it (and its history keeps the earlier pages for Back).
#pragma once

#include "platform/WinTypes.h"

#include <string>

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
constexpr UINT HH_CLOSE_ALL = 0x0012;

// HH_DISPLAY_TOPIC: the topic after "::/" in `file` (or the contents without one); HH_DISPLAY_TOC,
// HH_DISPLAY_INDEX, HH_DISPLAY_SEARCH: the help file's contents page with that tab in front;
// HH_CLOSE_ALL: closes the help window (file may be null). The window is owned by `owner` when given.
// Returns null: the help window is not one of the program's windows.
HWND HtmlHelp(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);

namespace platform {

// What the help window shows, for tests and the status line: whether it is open, the page (file name
// and anchor), the page's title, the window's title, the status line's message, the tab in front
// (0 contents, 1 index, 2 search) and the folder of the pages.
struct HelpWindowState {
  bool open = false;
  std::string page;
  std::string pageTitle;
  std::string windowTitle;
  std::string status;
  int tab = 0;
  std::string folder;
};
HelpWindowState GetHelpWindowState();

// The folder of the pages of a help file path (without its topic), as described above.
std::string HelpFolderOf(const std::string& helpFile);

}  // namespace platform
