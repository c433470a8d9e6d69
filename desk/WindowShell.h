// The program's window framework: the single WindowShell that owns the frame window, the MDI client,
// the menus, the accelerators and the language resources; the child-window kinds (WindowChild), each
// registering one window class; the MessageWorker tables of {message, handler} that the window
// procedures walk; the base of window objects (kvWindow); the message loop, the broadcasts 6025..6064
// and the dialog runners; and the shell's settings (registry root, language, placement, colours).
//
// Everything here runs on the UI thread (the thread that constructed the shell) except SendAll, which
// any thread may call (the handlers then run on the UI thread), and EnableCommand / GrayCommand, which
// change menus from any thread and the tool bar only on the UI thread. Dialogs, LocalRun and PostAll on
// another thread are programming errors.
#pragma once

#include "desk/NamedLists.h"
#include "kvcore/kvstring.h"
#include "platform/WinControls.h"

#include <functional>
#include <mutex>
#include <set>
#include <vector>

class manager;  // the project manager of an open project

// ---------------------------------------------------------------------------------------------------
// Message tables

using MessageHandler = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// One entry of a table. A table is an array of entries ended by the first entry whose handler is null;
// entries are searched from the start and the first one with the message wins.
struct MessageWorker {
  UINT message;
  MessageHandler handler;
};

// Walks a table: true, with the handler's result, when an entry for the message was found.
bool WalkMessageTable(const MessageWorker* table, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT* result);

// ---------------------------------------------------------------------------------------------------
// Child-window kinds

// One kind of MDI child window: its class name, message table, menu (with the submenu that lists the
// MDI windows), icon, cursor and class style. The menu is loaded from the language resources.
class WindowChild : public listElement {
 public:
  // iconId: an icon of the resources. cursorId: above 0 a cursor of the resources, 0 the arrow, below 0
  // no class cursor (the window sets its own). A null table or an empty name is a programming error.
  WindowChild(const char* className, const MessageWorker* table, int menuId, int windowMenuPos, int iconId,
              int cursorId, UINT classStyle);
  ~WindowChild() override;

  UINT classStyle;
  const MessageWorker* table;
  HMENU menu = nullptr;
  HMENU windowMenu = nullptr;
  int iconId;
  int cursorId;
  int menuId;
  int windowMenuPos;
  // Whether the windows inside a child of the kind (its controls, panes, bars) hear the program's
  // broadcasts. A kind whose inner windows answer none of them clears it, which spares every broadcast
  // (one at each output step of a run) the walk through them.
  bool innerWindowsHearBroadcasts = true;
  // Takes a broadcast raised off the interface thread on the sending thread itself, so that the sender
  // need not wait for the interface thread (busy drawing, say): true when it took the message; false
  // leaves it to the window on the interface thread as usual. It must be safe against the window being
  // destroyed meanwhile on its own thread.
  bool (*callerThreadWorker)(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = nullptr;

  // Loads the menu of menuId again (the language changed) and takes its window submenu.
  void LoadKindMenu(HINSTANCE resources);
};

// ---------------------------------------------------------------------------------------------------
// Window objects

// Base of the objects that own an MDI child window. The object is attached to its window as the
// window's user data; the window's WM_DESTROY handler deletes it. The project manager that was current
// when it was made lets broadcasts skip the windows of other projects.
class kvWindow {
 public:
  kvWindow();
  virtual ~kvWindow();
  manager* GetManager() const { return manager_; }

 protected:
  manager* manager_ = nullptr;
  bool flag_ = true;
};

// The kvWindow attached to a window of one of the shell's kinds; null for any other window.
kvWindow* GetWindowObject(HWND hwnd);
// The WM_DESTROY of a window of one of the shell's kinds: its window object goes with it. Always 0, so that
// it serves as a handler of a message table.
LRESULT DeleteWindowObject(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The close of a workspace child that its own close command or the end of its project asks for: the
// window is asked first (WM_QUERYENDSESSION; a kind that must stay answers 0) and, when it agrees,
// destroyed through the workspace once the message that asked is handled (the window's own handler, or
// the walk of a broadcast over the windows, still uses it meanwhile). Always 0, so that it serves as a
// handler of a message table.
LRESULT CloseChildWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A modeless window the shell broadcasts to (dialogs opened through it, and windows registered by name).
struct ListWindow {
  HWND window = nullptr;
  kvstring name;
};

// A named brush and colour: the background of each kind (named after its class) and the named colours
// "Net", "Coord" and "Highlight" (these have a colour and no brush).
struct mdiProperties {
  HBRUSH brush = nullptr;
  COLORREF color = 0;
  kvstring name;
  // A new brush: the old one is deleted when it differs; the colour is read from the new brush.
  void SetBrush(HBRUSH newBrush);
};

// The colour of the entry with that name; 0 when there is none.
COLORREF GetWindowColor(const kvstring& name);
// The program-wide list of entries.
std::vector<mdiProperties>& GetMdiProperties();
void AddMdiProperties(HBRUSH brush, COLORREF color, const kvstring& name);

// The document of one open project manager, numbered from 30000.
class VeltoDoc {
 public:
  explicit VeltoDoc(manager* m);
  virtual ~VeltoDoc();
  manager* GetManager() const { return manager_; }
  int GetNumber() const { return number_; }
  // Called when the manager's project is marked modified; a document keeps nothing of its own to update.
  virtual void OnModified() {}

 private:
  manager* manager_;
  int number_;
};

// ---------------------------------------------------------------------------------------------------
// Services of other parts of the program that the shell calls. Each is optional: an empty one does
// nothing (or answers "no").

struct ShellHooks {
  // The language setting ("language" under the registry root). Empty: read the value, English only when
  // it is "english".
  std::function<bool()> isEnglishLanguage;
  // The interface font's character set (1 or 204) and face name.
  std::function<void(int charset)> setInterfaceCharset;
  std::function<kvstring()> getFontFaceName;
  std::function<void(const kvstring&)> setFontFaceName;
  // The status line shows its state again (language changed); the type catalogue reloads its prompts.
  std::function<void()> statusLineRefresh;
  std::function<void()> reloadPromptLibrary;
  // The frame's commands after a broadcast.
  std::function<void(UINT message)> updateFrameCommands;
  // The object editor's in-place editor, and the docked reference book's label editing, are open.
  std::function<bool()> isInPlaceEditorOpen;
  std::function<bool()> isRefBookLabelEditing;
  // A paste in progress owns the cursor.
  std::function<bool()> cursorOverride;
  // The current project's file name; false when no project is open.
  std::function<bool(kvstring* fileName)> currentProjectFile;
  // Visible object kinds (type codes 100..139) with their keywords, and their drawing colours; the
  // highlight colour of the object colour table.
  std::function<std::vector<std::pair<int, kvstring>>()> visibleObjectKinds;
  std::function<COLORREF(int typeCode)> getObjectColor;
  std::function<void(int typeCode, COLORREF)> setObjectColor;
  std::function<COLORREF()> getHighlightColor;
  std::function<void(COLORREF)> setHighlightColor;
  // Settings of other areas, loaded and saved with the shell's.
  std::function<void()> loadPropertiesSettings, loadImportSettings, loadTextEditorSettings, loadRefBookSettings;
  std::function<void()> saveImportSettings, saveTextEditorSettings, saveRefBookSettings, savePrecisionSettings;
  // The owner-drawn menu items and their texts are deleted (the shell's destructor).
  std::function<void()> clearMenuItems;
};
ShellHooks& GetShellHooks();

// ---------------------------------------------------------------------------------------------------
// The shell

// Bars of the frame that the MDI client's layout leaves room for. Their owners register their windows.
enum class FrameBar { ToolbarContainer, MainToolbar, OutputDock, StatusLine, KindBar, RefBookDock };

class WindowShell {
 public:
  WindowShell(HINSTANCE instance, int showCommand, const char* title, const char* className, int frameMenuId,
              int windowMenuPos, int acceleratorId);
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // ---- frame and kinds
  // Creates the frame on first use (placement from the registry), else shows it.
  bool ShowFrame(int showCommand);
  WindowShell& AddChild(WindowChild* kind);
  const MessageWorker* FindKind(const char* className) const;
  WindowChild* FindKindObject(const char* className) const;
  // Makes the kind's menu the frame's menu; returns the frame's menu.
  HMENU SetKindMenu(const char* kindName);
  // Installs the shell's own frame menu and window menu.
  void SetFrameMenu();
  // Installs the menu of the active window's kind when that kind has a menu of its own (a 3-D view keeps
  // its View and Camera menus), else the frame menu.
  void SetActiveMenu();
  // Loads menu `menuId` of the language resources as the frame menu (0: keeps the current one), takes its
  // submenu `windowMenuPos` as the window menu and installs the menu of the active window (the project
  // menus: 1000/0 without a project, 1001/5 with one).
  void SwitchMenu(int menuId, int windowMenuPos);
  int GetFrameMenuId() const { return frameMenuId_; }
  void EnableCommand(UINT id);
  void GrayCommand(UINT id);
  void SetWaitCursor(LPCSTR cursorId);
  void RestoreCursor();
  bool IsOwnWindow(HWND hwnd);
  // Registers a top-level window of the program for broadcasts, unless it is invalid or listed.
  void AddOwnWindow(HWND hwnd, const kvstring& name = kvstring());
  void SetBarWindow(FrameBar bar, HWND hwnd);
  HWND GetBarWindow(FrameBar bar) const;
  void SetFrameTable(const MessageWorker* table) { frameTable_ = table; }
  const MessageWorker* GetFrameTable() const { return frameTable_; }
  // Lays the frame out again (nothing while the frame is closing); returns the closing flag.
  bool Relayout();
  void SetFrameClosing(bool closing) { frameClosing_ = closing; }
  bool IsFrameClosing() const { return frameClosing_; }
  void DestroyFrame();

  // ---- message loop, broadcasts and dialogs
  int Run();
  int LocalRun(int ignored = 0);
  // True once a WM_QUIT has been taken by a local step (and put back for the main loop); local loops
  // that run until something happens end when they see it.
  bool IsQuitPending() const { return quitPending_; }
  void SendAll(UINT message, WPARAM wParam, LPARAM lParam);
  // For a broadcast raised off the interface thread: offers it, on the calling thread, to the MDI
  // children whose kinds take it there (WindowChild::callerThreadWorker); `taken` gets those that took
  // it. True when no window is left that needs the message on the interface thread (the hooks that
  // follow every broadcast still do). `refused`, when given, is set when a window whose kind takes the
  // message there did not take it this time (it needs this very message on the interface thread).
  bool OfferOnCallerThread(UINT message, WPARAM wParam, LPARAM lParam, std::vector<HWND>* taken,
                           bool* refused = nullptr);
  // SendAll passing over the windows given (they took the message on the caller's thread).
  void SendAllExcept(UINT message, WPARAM wParam, LPARAM lParam, const std::vector<HWND>& taken);
  void PostAll(UINT message, WPARAM wParam, LPARAM lParam);
  HWND RunDialog(const char* templateName, DLGPROC procedure);
  HWND RunDialogParam(const char* templateName, DLGPROC procedure, LPARAM parameter);
  int RunModalDialog(const char* templateName, DLGPROC procedure);
  bool RunModalDialogParam(const char* templateName, DLGPROC procedure, LPARAM parameter, bool keepEditorEnabled);

  // ---- documents
  void AddDocument(manager* m);
  bool RemoveDocument(manager* m);
  VeltoDoc* FindDocument(manager* m) const;
  // The manager's project was marked modified: its document hears of it (no document: nothing).
  void NotifyModified(manager* m);
  const std::vector<VeltoDoc*>& GetDocuments() const { return documents_; }

  // ---- settings, language, folders
  static kvstring GetRegistryRoot();
  void SetLanguage(bool english, int frameMenuId, int windowMenuPos);
  void LoadSettings();
  void SaveSettings();
  const char* GetProgramFolderText() const { return programFolder_.c_str(); }
  kvstring GetDefaultFolder() const;
  const kvstring& GetHelpPath(int index) const { return helpPaths_[index]; }
  // Opens the help window over the frame on a path of GetHelpPath (index 1 to 5), or on a topic
  // ("::/massbody1_p0.htm") of the language's help file.
  void ShowHelpPath(int index) const;
  void ShowHelpTopic(const kvstring& topic) const;

  // ---- state
  HINSTANCE GetInstance() const { return instance_; }
  HINSTANCE GetResources() const { return resources_; }
  HWND GetFrame() const { return frame_; }
  HWND GetClient() const { return client_; }
  void SetClient(HWND client) { client_ = client; }
  HMENU GetFrameMenu() const { return frameMenu_; }
  HMENU GetWindowMenu() const { return windowMenu_; }
  HACCEL GetAccelerators() const { return accelerators_; }
  const char* GetTitle() const { return title_; }
  const char* GetFrameClassName() const { return className_; }
  WORD GetLanguageId() const { return languageId_; }
  bool IsEnglish() const { return languageId_ == 1033; }
  DWORD GetThreadId() const { return threadId_; }
  bool IsShellThread() const;
  const kvstring& GetCurrentFolderText() const { return currentFolder_; }
  void SetCommandsLocked(bool locked) { commandsLocked_ = locked; }
  bool AreCommandsLocked() const { return commandsLocked_; }
  std::vector<ListWindow> GetWindowList() const;
  // The kinds, newest first.
  std::vector<WindowChild*> GetKinds() const;

  // Called by the frame and client procedures.
  WNDPROC GetPreviousClientProc() const { return previousClientProc_; }
  // The pre-translation of one message taken from the queue, then translation and dispatch.
  void ProcessMessage(MSG& msg);

 private:
  friend LRESULT FrameWindowProc(HWND, UINT, WPARAM, LPARAM);
  bool LoadFramePlacement(int* showCommand, RECT* placement);
  void RemoveDeadWindows(const std::vector<HWND>& dead);
  void Broadcast(UINT message, WPARAM wParam, LPARAM lParam, bool post, const std::vector<HWND>* taken = nullptr);

  HINSTANCE instance_ = nullptr;
  HINSTANCE resources_ = nullptr;
  HWND frame_ = nullptr;
  HWND client_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HMENU frameMenu_ = nullptr;
  HMENU windowMenu_ = nullptr;
  int frameMenuId_ = 0;
  int windowMenuPos_ = 0;
  HCURSOR savedCursor_ = nullptr;
  const char* title_ = nullptr;
  const char* className_ = nullptr;
  listElementList kinds_;  // of WindowChild, newest first
  mutable std::mutex windowsMutex_;
  std::vector<ListWindow> windows_;
  kvstring currentFolder_;
  kvstring programFolder_;
  WORD languageId_ = 1049;
  DWORD threadId_ = 0;
  std::vector<VeltoDoc*> documents_;
  bool commandsLocked_ = false;
  bool registered_ = false;  // this object is the program's shell (kvShell)
  bool frameClosing_ = false;
  bool quitPending_ = false;
  const MessageWorker* frameTable_ = nullptr;
  WNDPROC previousClientProc_ = nullptr;
  HWND bars_[6] = {};
  kvstring helpPaths_[6];
};

// The single shell; null before start-up and after shutdown.
extern WindowShell* kvShell;

// The frame window; null while there is no shell.
HWND ShellFrame();

// Shows the wait cursor for its lifetime; nothing while there is no shell.
class ShellWaitCursor {
 public:
  ShellWaitCursor() {
    if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  }
  ~ShellWaitCursor() {
    if (kvShell) kvShell->RestoreCursor();
  }
  ShellWaitCursor(const ShellWaitCursor&) = delete;
  ShellWaitCursor& operator=(const ShellWaitCursor&) = delete;
};

// The shell's broadcast and command states; nothing happens while there is no shell (before the frame
// exists, after it is gone, in tests).
void ShellSendAll(UINT message, WPARAM wParam, LPARAM lParam);
// A window that must hear every output step of a run (a film or a frame sequence being recorded, the
// real-time display) asks for the next one as it takes one: the run then hands it over at once instead
// of only its latest state now and then. TakeNextOutputStepWish answers whether one was asked for
// since it was last called (any thread).
void WishNextOutputStep();
bool TakeNextOutputStepWish();
void ShellEnableCommand(UINT id);
void ShellGrayCommand(UINT id);

// The program-wide count of shell failures: 0 without a shell, 1 for a good shell, above 1 when its
// construction, the frame or a kind failed.
int GetShellFailureCount();

// Window procedures of the framework.
LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ChildWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The MDI client's rectangle, reduced by the frame's bars.
void LayoutMdiClient(WINDOWPOS* pos);
// Creates the MDI client (the frame's WM_CREATE); shows text 16 and answers 1 when that fails.
LRESULT FrameCreate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with code 0 (the frame's WM_DESTROY).
LRESULT FrameDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The sizes of the bars that exist, for the layout arithmetic.
struct FrameBarSizes {
  bool toolbar = false;
  int toolbarHeight = 0;
  bool dockedOutput = false;  // exists, is visible and is docked
  int outputHeight = 0;
  bool statusLine = false;
  int statusHeight = 0;
  bool kindBar = false;  // exists and is visible
  int kindBarWidth = 0;
  bool dockedRefBook = false;
  int refBookWidth = 0;
};
// The layout arithmetic: reduces the rectangle in the WINDOWPOS by the bars (a zero width or height only
// adds SWP_NOMOVE | SWP_NOSIZE); SWP_NOCOPYBITS is added while *laidOut is false, which becomes true
// after a non-empty layout.
void ReduceClientRect(WINDOWPOS* pos, const FrameBarSizes& bars, bool* laidOut);
// The program-wide laid-out flag (cleared by Relayout).
bool& ClientLaidOut();

// Disable, or enable and activate, every top-level window of the calling thread except one.
void DisableThreadPopups(HWND except);
void EnableThreadPopups(HWND except);
// True while the Ctrl key is down, else the highlight setting.
bool IsCtrlDown();
void SetHighlightSetting(bool on);
bool GetHighlightSetting();

// The 16 custom colours of the colour chooser (index 0..15).
void SetCustomColor(int index, COLORREF color);
COLORREF GetCustomColor(int index);
// The 3-D views' automatic selection.
void LoadAutoSelect();
void SaveAutoSelect();
bool GetAutoSelect();
void SetAutoSelect(bool on);
// The working folder.
kvstring GetCurrentFolder();

// Default colours of the named entries.
constexpr COLORREF kDefaultNetColor = 0x004CCC;
constexpr COLORREF kDefaultCoordColor = 0x666666;
constexpr COLORREF kDefaultHighlightColor = 0x0000FF;
