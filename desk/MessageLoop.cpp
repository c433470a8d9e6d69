// The message loop, the broadcasts and the dialog runners of the shell.
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowKindOf.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<bool> g_highlight{true};

struct PreTranslation {
  MSG msg;
  bool handled;
  HWND skip;  // the object editor's own window
};

BOOL CALLBACK OfferToModeless(HWND w, LPARAM lParam) {
  auto* r = reinterpret_cast<PreTranslation*>(lParam);
  if (w == r->skip || !IsWindow(w)) return TRUE;
  if (SendMessage(w, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&r->msg))) {
    // A property sheet took the message; one that has closed its last page is destroyed.
    if (!SendMessage(w, PSM_GETCURRENTPAGEHWND, 0, 0)) DestroyWindow(w);
    r->handled = true;
    return FALSE;
  }
  if (IsDialogMessage(w, &r->msg)) {
    r->handled = true;
    return FALSE;
  }
  return TRUE;
}

void PreTranslateModeless(PreTranslation& record) {
  const auto& hooks = GetShellHooks();
  if (hooks.isInPlaceEditorOpen && hooks.isInPlaceEditorOpen()) return;
  if (hooks.isRefBookLabelEditing && hooks.isRefBookLabelEditing()) return;
  if (!kvShell) return;
  record.skip = velto::GetObjectEditorWindow();
  EnumThreadWindows(kvShell->GetThreadId(), OfferToModeless, reinterpret_cast<LPARAM>(&record));
}

struct ChildBroadcast {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool post;
  manager* current;
  const std::vector<HWND>* taken;  // children that took the message on the sender's thread
};

// Whether a kind's table answers the message.
bool KindAnswers(const MessageWorker* table, UINT message) {
  for (const MessageWorker* e = table; e && e->handler; ++e)
    if (e->message == message) return true;
  return false;
}

// Whether a window hears the broadcasts of the current project's manager.
bool Hears(HWND w, manager* current) {
  if (GetWindow(w, GW_OWNER) != nullptr) return false;
  kvWindow* object = GetWindowObject(w);
  return !object || object->GetManager() == current;
}

void TellWindow(HWND w, const ChildBroadcast& b) {
  if (!Hears(w, b.current)) return;
  if (b.post) PostMessage(w, b.message, b.wParam, b.lParam);
  else SendMessage(w, b.message, b.wParam, b.lParam);
}

BOOL CALLBACK BroadcastToInnerWindow(HWND w, LPARAM lParam) {
  TellWindow(w, *reinterpret_cast<const ChildBroadcast*>(lParam));
  return TRUE;
}

// An MDI child, then the windows inside it. A child of one of the shell's kinds hears only what its
// kind's table answers (the kind's procedure leaves the rest to the default one, which does nothing with
// a broadcast), and the windows inside it only when the kind lets them listen: those of the others are
// not even walked.
void BroadcastToMdiChild(HWND child, ChildBroadcast& b) {
  if (!IsWindow(child)) return;
  const WindowChild* kind = KindOfWindow(child);
  const bool took = b.taken && std::find(b.taken->begin(), b.taken->end(), child) != b.taken->end();
  if (!took && (!kind || KindAnswers(kind->table, b.message))) TellWindow(child, b);
  if ((!kind || kind->innerWindowsHearBroadcasts) && IsWindow(child))
    EnumChildWindows(child, BroadcastToInnerWindow, reinterpret_cast<LPARAM>(&b));
}

struct ThreadWindows {
  HWND except;
  bool enable;
  std::vector<HWND> visited;
};

BOOL CALLBACK CollectThreadWindow(HWND w, LPARAM lParam) {
  auto* t = reinterpret_cast<ThreadWindows*>(lParam);
  if (w != t->except) t->visited.push_back(w);
  return TRUE;
}

}  // namespace

void SetHighlightSetting(bool on) { g_highlight = on; }
bool GetHighlightSetting() { return g_highlight; }

bool IsCtrlDown() { return GetKeyState(VK_CONTROL) < 0 || g_highlight; }

void DisableThreadPopups(HWND except) {
  ThreadWindows t{except, false, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindow, reinterpret_cast<LPARAM>(&t));
  for (HWND w : t.visited) EnableWindow(w, FALSE);
}

void EnableThreadPopups(HWND except) {
  ThreadWindows t{except, true, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindow, reinterpret_cast<LPARAM>(&t));
  for (HWND w : t.visited) EnableWindow(w, TRUE);
  // The frame comes back to the front; the other windows keep their places.
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  for (HWND w : t.visited) {
    if (w != frame && IsWindowVisible(w)) SetActiveWindow(w);
  }
  if (frame && IsWindow(frame) && frame != except && IsWindowVisible(frame)) SetActiveWindow(frame);
}

namespace {

// Whether a key goes to a window of its own on the screen (not the frame or a window inside it) that
// takes every key itself (a diagram's Ctrl+S saves its picture, not the project).
bool TakesItsOwnKeys(HWND frame, const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (!root || root == frame) return false;
  return (SendMessage(root, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_WANTALLKEYS) != 0;
}

}  // namespace

void WindowShell::ProcessMessage(MSG& msg) {
  PreTranslation record{msg, false, nullptr};
  PreTranslateModeless(record);
  if (record.handled) return;
  if (client_ && TranslateMDISysAccel(client_, &msg)) return;
  if (frame_ && accelerators_ && !TakesItsOwnKeys(frame_, msg) && TranslateAccelerator(frame_, accelerators_, &msg))
    return;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
}

int WindowShell::Run() {
  MSG msg{};
  // A quit taken by a local step was put back in the queue: GetMessage finds it again.
  for (;;) {
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (!frame_ || !IsWindowVisible(frame_)) break;
    ProcessMessage(msg);
  }
  quitPending_ = false;
  return LOWORD(msg.wParam);
}

int WindowShell::LocalRun(int) {
  if (!IsShellThread()) ReportError("LocalRun::called from other thread");
  MSG msg{};
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
  if (msg.message == WM_QUIT) {
    // The quit belongs to the main loop: it is put back so that the program still ends.
    quitPending_ = true;
    PostQuitMessage(static_cast<int>(msg.wParam));
    return LOWORD(msg.wParam);
  }
  ProcessMessage(msg);
  return LOWORD(msg.wParam);
}

void WindowShell::RemoveDeadWindows(const std::vector<HWND>& dead) {
  if (dead.empty()) return;
  std::lock_guard<std::mutex> lock(windowsMutex_);
  for (HWND d : dead) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->window == d) {
        windows_.erase(it);
        break;
      }
    }
  }
}

void WindowShell::Broadcast(UINT message, WPARAM wParam, LPARAM lParam, bool post, const std::vector<HWND>* taken) {
  // The list is walked on a copy: a handler may open or register windows meanwhile.
  std::vector<HWND> dead;
  for (const ListWindow& w : GetWindowList()) {
    if (!w.window || !IsWindow(w.window)) {
      dead.push_back(w.window);
      continue;
    }
    if (post) PostMessage(w.window, message, wParam, lParam);
    else SendMessage(w.window, message, wParam, lParam);
  }
  RemoveDeadWindows(dead);
  if (const auto& update = GetShellHooks().updateFrameCommands) update(message);
  if (frame_ && IsWindow(frame_) && client_ && IsWindow(client_)) {
    ChildBroadcast b{message, wParam, lParam, post, velto::GetCurrentManagerForWindows(), taken};
    // The children are listed first: a handler may open or close windows meanwhile.
    std::vector<HWND> children;
    for (HWND w = GetWindow(client_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
    for (HWND w : children) BroadcastToMdiChild(w, b);
  }
}

void WindowShell::SendAll(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 6048 && !IsCtrlDown()) return;
  Broadcast(message, wParam, lParam, false);
}

void WindowShell::SendAllExcept(UINT message, WPARAM wParam, LPARAM lParam, const std::vector<HWND>& taken) {
  if (message == 6048 && !IsCtrlDown()) return;
  Broadcast(message, wParam, lParam, false, &taken);
}

bool WindowShell::OfferOnCallerThread(UINT message, WPARAM wParam, LPARAM lParam, std::vector<HWND>* taken,
                                      bool* refused) {
  // The MDI children as Broadcast walks them. A window that would hear the message and does not take it
  // here (any of the shell's own windows among them) leaves the broadcast to the interface thread.
  bool left = false;
  {
    std::lock_guard<std::mutex> lock(windowsMutex_);
    left = !windows_.empty();
  }
  if (!frame_ || !IsWindow(frame_) || !client_ || !IsWindow(client_)) return !left;
  manager* current = nullptr;
  bool currentKnown = false;
  for (HWND child = GetWindow(client_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const WindowChild* kind = KindOfWindow(child);
    const bool answers = !kind || KindAnswers(kind->table, message);
    if (answers && kind && kind->callerThreadWorker) {
      if (!currentKnown) {
        current = velto::GetCurrentManagerForWindows();
        currentKnown = true;
      }
      if (!Hears(child, current)) continue;
      if (kind->callerThreadWorker(child, message, wParam, lParam)) {
        taken->push_back(child);
        if (!kind->innerWindowsHearBroadcasts) continue;
      } else if (refused) {
        *refused = true;
      }
    }
    if (!left) left = answers || GetWindow(child, GW_CHILD) != nullptr;
  }
  return !left;
}

void WindowShell::PostAll(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!frame_ || !IsWindow(frame_)) return;
  if (message == 6048 && !IsCtrlDown()) return;
  if (!IsShellThread()) ReportError("PostAll:called from thread");
  Broadcast(message, wParam, lParam, true);
}

HWND WindowShell::RunDialog(const char* templateName, DLGPROC procedure) {
  if (!IsShellThread()) ReportError("WindowShell.RunDialog:открытие окна из потока"_kv);
  HWND dialog = CreateDialogParam(resources_, templateName, frame_, procedure, 0);
  std::lock_guard<std::mutex> lock(windowsMutex_);
  windows_.push_back({dialog, kvstring()});
  return dialog;
}

HWND WindowShell::RunDialogParam(const char* templateName, DLGPROC procedure, LPARAM parameter) {
  if (!IsShellThread()) ReportError("WindowShell.RunDialogParam:открытие окна из потока"_kv);
  HWND dialog = CreateDialogParam(resources_, templateName, frame_, procedure, parameter);
  std::lock_guard<std::mutex> lock(windowsMutex_);
  windows_.push_back({dialog, kvstring()});
  return dialog;
}

int WindowShell::RunModalDialog(const char* templateName, DLGPROC procedure) {
  if (!IsShellThread()) ReportError("WindowShell.RunModalDialog:открытие окна из потока"_kv);
  HWND editor = velto::GetObjectEditorWindow();
  if (editor && !IsWindow(editor)) editor = nullptr;
  if (editor) EnableWindow(editor, FALSE);
  DisableThreadPopups(nullptr);
  const INT_PTR result = DialogBoxParam(resources_, templateName, frame_, procedure, 0);
  EnableThreadPopups(editor);
  return LOWORD(static_cast<DWORD_PTR>(result));
}

bool WindowShell::RunModalDialogParam(const char* templateName, DLGPROC procedure, LPARAM parameter,
                                      bool keepEditorEnabled) {
  if (!IsShellThread()) ReportError("WindowShell.RunModalDialogParam:открытие окна из потока"_kv);
  HWND editor = nullptr;
  if (!keepEditorEnabled) {
    editor = velto::GetObjectEditorWindow();
    if (editor && !IsWindow(editor)) editor = nullptr;
    if (editor) EnableWindow(editor, FALSE);
  }
  DisableThreadPopups(nullptr);
  const INT_PTR result = DialogBoxParam(resources_, templateName, frame_, procedure, parameter);
  EnableThreadPopups(editor);
  // -1: the dialog could not be made (a missing template); that is no answer of the user's.
  return result != 0 && result != -1;
}
