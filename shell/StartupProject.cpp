// The project manager's calls made at start-up (see StartupProject.h), and the services of the shell's
// windows that the manager uses.
#include "shell/StartupProject.h"
#include "cmddialogs/ConditionDialogs.h"
#include "cmddialogs/DynamicsEditors.h"
#include "Interface/AssemblyFormDialog.h"
#include "Interface/ConditionObjectDialog.h"
#include "Interface/ExpressionDialogs.h"
#include "Interface/GroupDialog.h"
#include "Interface/ModelWindows.h"
#include "Interface/PieceFunctionDialog.h"
#include "Interface/RefBook.h"
#include "Interface/DependentsDialog.h"
#include "Interface/SensorsTableDialog.h"
#include "model/Groups.h"
#include "model/OwnEditors.h"
#include "experiments/SensorsTable.h"
#include "expressions/FunctionProducts.h"
#include "texted/Notepad.h"

#include "editor/ObjectEditor.h"
#include "experiments/Builders.h"
#include "experiments/Command.h"
#include "experiments/DynamicsCommands.h"
#include "kernel/KernelState.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/TypeCodes.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinThread.h"
#include "model/ProjectLeast.h"
#include "shell/DesktopKitLeast.h"
#include "shell/FrameCommands.h"
#include "shell/OutputWindow.h"
#include "shell/VeltoDoc.h"
#include "ui/CameraDialogs.h"
#include "ui/PlaybackRun.h"
#include "ui/RealTimeDisplay.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <chrono>
#include <iterator>
#include <vector>

namespace velto::startup {

namespace {

// The status line follows a run's new states, at most ten times a second (a run may announce thousands
// of states a second; the text is for a person).
void ShowRunProgress() {
  StatusLine* line = GetStatusLineObject();
  if (!line || !kvShell || !kvShell->IsShellThread()) return;
  const int state = line->GetState();
  if (state == 0 || state == 1) return;
  static DWORD last = 0;
  const DWORD now = GetTickCount();
  // The last state of a run is always shown: the bar reaches its end.
  const manager* m = GetCurrentManager();
  const bool atEnd = state == 2 && m && m->runDuration > 0.0 &&
                     velto::kernel_link::GetModelTime() >= line->GetRunStartTime() + m->runDuration * (1.0 - 1e-9);
  if (last != 0 && now - last < 100 && !atEnd) return;
  last = now;
  line->UpdateProgressText();
}

// The broadcasts of the open batches of a thread, not yet handed over, and the windows that took each on
// the thread.
struct HeldBroadcasts {
  int depth = 0;
  std::vector<BroadcastRecord> records;
  std::vector<std::vector<HWND>> taken;
};

HeldBroadcasts& HeldOnThisThread() {
  thread_local HeldBroadcasts held;
  return held;
}

// The latest broadcasts of a thread (a run's output steps) that the interface thread's windows have not
// heard yet: one record per message, the latest, in the order the messages first came. They are handed
// over when the interface has something to show: at most every kLatestGap (the views draw a run's states
// no more often), at once when a window asks for every step or a window that takes them on the thread
// could not take one.
// A hand-over that is due by the clock alone is offered to the interface thread and taken back when that
// thread does not take it up within kLatestOfferMs (it is busy, drawing a picture: a run waiting for it
// would wait for the drawing); the run goes on and offers the steps again kLatestRetry later. Once
// kLatestPatience has passed since the windows last heard a step and kLatestOffers offers in a row were
// taken back, the run waits for them.
struct LatestBroadcasts {
  int depth = 0;
  std::vector<BroadcastRecord> records;
  std::vector<std::vector<HWND>> taken;
  bool urgent = false;
  std::chrono::steady_clock::time_point handedOver{};
  // No offer before this (after one was taken back); the offers taken back since the last hand-over.
  std::chrono::steady_clock::time_point offerAgain{};
  int takenBack = 0;
};
constexpr std::chrono::milliseconds kLatestGap{16};
constexpr UINT kLatestOfferMs = 1;
constexpr std::chrono::milliseconds kLatestRetry{4};
constexpr std::chrono::milliseconds kLatestPatience{100};
constexpr int kLatestOffers = 20;

LatestBroadcasts& LatestOnThisThread() {
  thread_local LatestBroadcasts latest;
  return latest;
}

void HoldLatest(const BroadcastRecord& record, std::vector<HWND>&& taken, bool refused) {
  LatestBroadcasts& latest = LatestOnThisThread();
  latest.urgent = latest.urgent || refused;
  for (std::size_t i = 0; i < latest.records.size(); ++i) {
    if (latest.records[i].message != record.message) continue;
    latest.records[i] = record;
    latest.taken[i] = std::move(taken);
    return;
  }
  latest.records.push_back(record);
  latest.taken.push_back(std::move(taken));
}

// Moves the latest broadcasts held into `records` and `taken` (in front of what they hold).
void TakeLatest(std::vector<BroadcastRecord>& records, std::vector<std::vector<HWND>>& taken) {
  LatestBroadcasts& latest = LatestOnThisThread();
  if (latest.records.empty()) return;
  records.insert(records.begin(), latest.records.begin(), latest.records.end());
  taken.insert(taken.begin(), std::make_move_iterator(latest.taken.begin()), std::make_move_iterator(latest.taken.end()));
  latest.records.clear();
  latest.taken.clear();
  latest.urgent = false;
  latest.handedOver = std::chrono::steady_clock::now();
  latest.takenBack = 0;
}

// The records go to the frame together; the sender waits until the windows have handled them. With
// `offerMs` given they are only offered for that long: false when the interface thread did not take them
// up in time (they were taken back and nothing of them was handled).
bool HandOver(std::vector<BroadcastRecord>& records, std::vector<std::vector<HWND>>& taken, UINT offerMs = 0) {
  if (records.empty()) return true;
  for (std::size_t i = 0; i < records.size(); ++i) records[i].taken = &taken[i];
  HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
  if (!frame || !IsWindow(frame)) return true;
  const auto count = static_cast<WPARAM>(records.size());
  const auto data = reinterpret_cast<LPARAM>(records.data());
  if (offerMs == 0) {
    SendMessage(frame, kFrameBroadcastMessage, count, data);
    return true;
  }
  DWORD_PTR result = 0;
  if (SendMessageTimeout(frame, kFrameBroadcastMessage, count, data, SMTO_NORMAL, offerMs, &result) != 0) return true;
  return GetLastError() != ERROR_TIMEOUT;
}

void HandOverLatestHere(bool force) {
  LatestBroadcasts& latest = LatestOnThisThread();
  if (latest.records.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  const bool pressing = force || latest.urgent;
  const bool dueByClock = now - latest.handedOver >= kLatestGap && now >= latest.offerAgain;
  // A wish is taken only when something is held: it is for the step that comes.
  const bool wished = !force && TakeNextOutputStepWish();
  if (!pressing && !dueByClock && !wished) return;
  // Only a hand-over due by the clock alone may be left to a later step, and not the thread's first: the
  // windows that take every step (a film being recorded) hear the run's first one and ask for each next.
  const bool first = latest.handedOver == std::chrono::steady_clock::time_point{};
  const bool offer = !pressing && !wished && !first &&
                     (now - latest.handedOver < kLatestPatience || latest.takenBack < kLatestOffers);
  const auto handedOverBefore = latest.handedOver;
  const int takenBackBefore = latest.takenBack;
  std::vector<BroadcastRecord> records;
  std::vector<std::vector<HWND>> taken;
  TakeLatest(records, taken);
  HeldBroadcasts& held = HeldOnThisThread();
  if (held.depth > 0) {
    held.records.insert(held.records.end(), records.begin(), records.end());
    held.taken.insert(held.taken.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    return;
  }
  if (!offer) {
    HandOver(records, taken);
    return;
  }
  if (HandOver(records, taken, kLatestOfferMs)) return;
  // Taken back: held again as the latest (nothing came meanwhile on this thread).
  latest.records = std::move(records);
  latest.taken = std::move(taken);
  latest.handedOver = handedOverBefore;
  latest.offerAgain = now + kLatestRetry;
  latest.takenBack = takenBackBefore + 1;
}

}  // namespace

void BroadcastOnShellThread(const BroadcastRecord& record) {
  if (!kvShell) return;
  if (record.taken) kvShell->SendAllExcept(record.message, record.wParam, record.lParam, *record.taken);
  else kvShell->SendAll(record.message, record.wParam, record.lParam);
  if (record.message == 6030 || record.message == 6033) ShowRunProgress();
}

void InstallProjectServices() {
  InstallProjectManager();
  InstallTextEditor();
  // The frame's command states follow the project broadcasts after the manager's own update.
  ShellHooks& hooks = GetShellHooks();
  hooks.updateFrameCommands = [previous = hooks.updateFrameCommands](UINT message) {
    if (previous) previous(message);
    // While nothing runs the status line follows the current project: research begins (6027) or ends
    // (6035), or another project becomes current (6025).
    const int state = StatusLine::GetState();
    if ((message == 6025 || message == 6027 || message == 6035) && (state == 0 || state == 1) && kvShell &&
        kvShell->IsShellThread())
      StatusLine::SetState(message == 6027 ? 0 : message == 6035 ? 1 : state);
    // The real-time display closed at the end of research opens again with the next research.
    if (message == 6027 && kvShell && kvShell->IsShellThread()) velto::ui::ToggleTimeMachine(true);
    // The reference book comes back with the next project when it was left open.
    if (message == 6025 && kvShell && kvShell->IsShellThread()) velto::iface::OpenRefBookIfPresent();
    velto::frame::AfterBroadcast(message);
  };
  GetManagerServices().commandStatesChanged = [](unsigned message) { velto::frame::AfterCommandUpdate(message); };
  velto::ui::InstallRealTimeDisplay();
  velto::ui::InstallJournalPlayback();
  InstallAssemblyFileReader();
  velto::iface::InstallRefBook();
  velto::iface::InstallDependentsDialog();
  InstallTextObjectReader();
  velto::model::ModelLinks& links = velto::model::GetModelLinks();
  // The model's and the runs' broadcasts reach the windows on the interface thread; a run thread waits
  // until they have been handled (once for the broadcasts of a batch).
  links.sendAll = [](UINT message, WPARAM wParam, LPARAM lParam) {
    if (!kvShell) return;
    BroadcastRecord record{message, wParam, lParam};
    if (kvShell->IsShellThread()) {
      BroadcastOnShellThread(record);
      return;
    }
    // A hidden frame (a batch run) has no window that shows anything: the run does not wait for one.
    HWND frame = kvShell->GetFrame();
    if (frame && IsWindow(frame) && IsWindowVisible(frame)) {
      // The windows that take the message on this thread (the monitors' records of a run's steps) do so
      // first; the interface thread passes over them.
      HeldBroadcasts& held = HeldOnThisThread();
      std::vector<HWND> taken;
      bool refused = false;
      kvShell->OfferOnCallerThread(message, wParam, lParam, &taken, &refused);
      if (LatestOnThisThread().depth > 0) {
        HoldLatest(record, std::move(taken), refused);
        return;
      }
      // What was held as latest comes first: the windows hear the messages in the order they came.
      std::vector<BroadcastRecord> records;
      std::vector<std::vector<HWND>> takenEach;
      TakeLatest(records, takenEach);
      records.push_back(record);
      takenEach.push_back(std::move(taken));
      if (held.depth > 0) {
        held.records.insert(held.records.end(), records.begin(), records.end());
        held.taken.insert(held.taken.end(), std::make_move_iterator(takenEach.begin()),
                          std::make_move_iterator(takenEach.end()));
        return;
      }
      HandOver(records, takenEach);
    }
  };
  links.batchBroadcasts = [](bool open) {
    HeldBroadcasts& held = HeldOnThisThread();
    if (open) {
      ++held.depth;
      return;
    }
    if (held.depth == 0 || --held.depth > 0 || held.records.empty()) return;
    std::vector<BroadcastRecord> records;
    std::vector<std::vector<HWND>> taken;
    records.swap(held.records);
    taken.swap(held.taken);
    HandOver(records, taken);
  };
  links.latestBroadcasts = [](bool open) {
    LatestBroadcasts& latest = LatestOnThisThread();
    if (open) {
      ++latest.depth;
      return;
    }
    if (latest.depth == 0 || --latest.depth > 0) return;
    HandOverLatestHere(false);
  };
  links.handOverLatest = [](bool force) {
    if (LatestOnThisThread().depth == 0) HandOverLatestHere(force);
  };
  // One step of the interface's message loop, for whoever waits on the interface thread (a run being
  // waited for, an editor): the windows paint and the user's commands (Stop) are handled meanwhile.
  links.localRun = [] {
    if (!kvShell || !kvShell->IsShellThread()) return false;
    if (kvShell->IsQuitPending()) {
      // The program is ending: a run still going is asked to stop, and the wait does not spin.
      RequestStop();
      Sleep(1);
      return false;
    }
    kvShell->LocalRun(0);
    return !kvShell->IsQuitPending();
  };
  SetTextReadProgressSink([](const kvstring& text, int percent) {
    StatusLine* line = GetStatusLineObject();
    if (!line) return;
    line->SetText(percent >= 100 ? kvstring() : text + " " + kvstring(percent) + "%", false);
  });
  velto::doc::InstallFileDialogs();
  velto::cmddialogs::InstallDynamicsEditors();
  velto::experiments::SetSensorsTableEditor(&velto::iface::EditSensorsTable);
  velto::model::SetGroupEditor(&velto::iface::EditGroup);
  velto::expressions::SetPieceFunctionEditor(&velto::iface::EditPieceFunction);
  // Scalars, user functions and condition objects are edited in their own dialogs.
  velto::model::SetOwnEditor([](mvkPassport* object, bool* accepted) {
    return velto::iface::TakeScalarEdit(object, accepted) || velto::iface::TakeConditionEdit(object, accepted);
  });
  // The object editor stays closed while the body worker or an assembly's parameter dialog is open.
  velto::editor::SetEditorBlocker([] { return IsBodyWorkerOpen() || IsFormParameterOpen() || IsAssemblyFormOpen(); });
  // An assembly formed from objects of the project. The model counts as edited while the assembly-forming,
  // attach-to-bodies or assembly-parameter dialog is open: an object picked in a view or a tree then goes
  // to that dialog.
  velto::model::GetModelLinks().runAssemblyForm = [] { return FormAssembly(); };
  velto::model::GetModelBusyProbes().editingDialogOpen = [] {
    return IsAssemblyFormOpen() || IsBodyWorkerOpen() || IsFormParameterOpen();
  };
  velto::cmddialogs::InstallConditionEditors();
  // A new body gets the body worker, which puts solids and other objects on it.
  SetNewObjectFollowUp([](mvkPassport* object) {
    const mvkObjectStruct* catalogue = GetObjectStruct();
    if (object->GetType(false) == velto::kinds::kBodyType && catalogue && catalogue->HasAcceptedTypes(velto::kinds::kBodyType) &&
        !IsBodyWorkerOpen())
      OpenBodyWorker(object);
  });
  SetBuilderStarter([](mvkPassport* object, HWND window) {
    auto* builder = dynamic_cast<mvkBuilder*>(object);
    return builder && builder->Make(window);
  });
  velto::ui::InstallCameraEditor();
  ManagerServices& s = GetManagerServices();
  s.statusText = [](const kvstring& text, bool force) {
    if (StatusLine* line = GetStatusLineObject()) line->SetText(text, force);
  };
  s.statusClear = [] {
    if (StatusLine* line = GetStatusLineObject()) line->Clear();
  };
  s.programState = [](int state) {
    StatusLine::SetState(state);
    // A busy state holds the commands that would start another computation or change the project;
    // the end of it gives them back.
    if (!kvShell) return;
    if (kvShell->IsShellThread()) {
      velto::frame::RefreshCommandStates();
    } else if (HWND frame = kvShell->GetFrame(); frame && IsWindow(frame)) {
      // The commands follow once the interface thread takes the message: a state left by a run's own
      // thread does not keep them greyed (or enabled) until the next broadcast.
      PostMessage(frame, kFrameRefreshCommandsMessage, 0, 0);
    }
  };
  s.hasOutputWindow = [] { return GetOutputWindow() != nullptr; };
  s.showOutputWindow = [] {
    if (OutputWindow* w = GetOutputWindow(); w && !w->IsVisible()) w->Show(true);
  };
  s.clearOutputWindow = [] {
    // The reasons of a failed open stay readable while the project that was current comes back.
    if (velto::frame::IsOutputKept()) return;
    // Nor does an error go unread because another project opened: it stays until the user clears it.
    if (OutputWindow* w = GetOutputWindow(); w && !w->HoldsError()) w->Clear();
  };
  // The tool bar itself takes the button messages (its host window passes none on).
  s.projectBar = [] { return kvShell ? kvShell->GetBarWindow(FrameBar::MainToolbar) : nullptr; };
  // A project opened or made without its windows (from the welcome dialog) gets its 3-D view.
  s.openView = [] {
    if (kvShell) velto::frame::ShowProjectWindows(kvShell->GetFrame(), false);
  };
  s.saveWorkAssembly = [](manager& m) { return velto::doc::SaveWorkAssemblyOf(m); };
}

manager* NewProjectManager() { return CreateProjectManager(); }

bool OpenProject(manager* m, const kvstring& fileName, bool show) {
  if (!m) return false;
  // The project must end up in this manager (a file open elsewhere is reopened in its own document).
  return m->Open(fileName, false, show) && m->GetProject();
}

bool CloseProject(manager* m, bool ask) { return m ? m->Close(ask) : true; }

void DeleteManager(manager* m) {
  if (!m) return;
  const bool wasCurrent = GetCurrentManager() == m;
  delete m;
  if (!wasCurrent) return;
  SetCurrentProject(nullptr);
  if (kvShell && !kvShell->GetDocuments().empty())
    manager::MakeCurrent(kvShell->GetDocuments().back()->GetManager());
  else
    manager::MakeCurrent(nullptr);
}

mvkPassport* FindRootChild(manager* m, const kvstring& name) {
  assembly* root = m ? m->GetRoot() : nullptr;
  return root ? root->FindChild(name) : nullptr;
}

int ObjectType(mvkPassport* object) { return object ? object->GetType(false) : 0; }

bool BeginResearch(manager* m) {
  if (!m || !m->GetProject()) return false;
  if (m->GetProject()->IsFixed()) return true;
  return m->BeginResearch();
}

bool ExecuteCommand(mvkPassport* command, bool show) {
  auto* c = dynamic_cast<mvkCommand*>(command);
  if (!c) return false;
  bool ok = false;
  try {
    ok = c->Execute(show);
  } catch (const VeltoProgException&) {
    ok = false;
  }
  GetInfoDesk()->Flush();
  return ok;
}

int ShowProjectWindows(HWND frame, bool onlyInResearch) { return velto::frame::ShowProjectWindows(frame, onlyInResearch); }

int ShowWelcome() { return ::ShowWelcome(); }

}  // namespace velto::startup
