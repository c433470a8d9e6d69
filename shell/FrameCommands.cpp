#include "shell/FrameCommands.h"
#include "desk/ProgramState.h"
#include "texted/Notepad.h"
#include "texted/RemarkEditor.h"

#include "Interface/AssemblyFilterDialog.h"
#include "Interface/EquilibriumWindow.h"
#include "Interface/InterfaceMain.h"
#include "Interface/ModelWindows.h"
#include "Interface/RefBook.h"
#include "cmddialogs/CommandDialogs.h"
#include "cmddialogs/IntegrationDialogs.h"
#include "experiments/Command.h"
#include "experiments/ConditionCommands.h"
#include "experiments/DynamicsCommands.h"
#include "experiments/SensorsTable.h"
#include "studies/BoundaryTask.h"
#include "studies/IdentifyParam.h"
#include "studies/MonteCarlo.h"
#include "studies/Optimization.h"
#include "studies/PlotFx.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/AutoAttaching.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "model/UnitSystem.h"
#include "elements/cad/CadImport.h"
#include "platform/WinFileDialog.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinPrint.h"
#include "texted/FontChooser.h"
#include "kit/ProjectBar.h"
#include "shell/DesktopKitLeast.h"
#include "editor/ObjectEditor.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/Broadcasts.h"
#include "shell/FrameMessages.h"
#include "shell/ObjectManager.h"
#include "shell/OutputWindow.h"
#include "shell/Startup.h"
#include "shell/VeltoDoc.h"
#include "shell/VerifiedObjects.h"
#include "monitors/FunctionMonitor.h"
#include "monitors/MonitorDialogs.h"
#include "ui/AnimationDialog.h"
#include "ui/AssemblyPreview.h"
#include "ui/IllustrationDialog.h"
#include "ui/BenchWindow.h"
#include "ui/CameraDialogs.h"
#include "ui/JournalViewer.h"
#include "experiments/PositionTrace.h"
#include "ui/PlaybackRun.h"
#include "ui/RealTimeDisplay.h"
#include "desk/InfoDesk.h"
#include "model/NameTable.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velto::frame {
namespace {

// ---------------------------------------------------------------------------------------------------
// The program's state as the commands see it

// Set while the states are settled for a project that is closing: no manager counts as current.
bool g_closing = false;
int g_keepOutput = 0;

manager* Current() { return g_closing ? nullptr : GetCurrentManager(); }
project* CurrentProject() {
  manager* m = Current();
  return m ? m->GetProject() : nullptr;
}
assembly* CurrentRoot() {
  manager* m = Current();
  return m ? m->GetRoot() : nullptr;
}
bool InResearch() {
  project* p = CurrentProject();
  return p && p->IsFixed();
}
bool InJournalView() {
  manager* m = Current();
  return m && m->IsJournalView();
}
// A computation or a playback holds the current project.
bool RunLocked() {
  manager* m = Current();
  return m && m->GetCommandLockCount() > 0;
}
int StatusState() {
  StatusLine* s = GetStatusLineObject();
  return s ? s->GetState() : 0;
}
bool StatusBusy() {
  const int s = StatusState();
  return s != 0 && s != 1;
}
bool TaskRunning() { return GetRunningTask() != nullptr; }
bool IsMainProject() {
  manager* m = Current();
  return m && m->GetCurrentSubproject() == nullptr;
}
bool ObjectEditorLinked() { return static_cast<bool>(velto::model::GetModelLinks().openObjectEditor); }
// A sensor table is edited in a dialog of its own when the program has one, else in the object editor.
bool SensorsTableEditable() { return velto::experiments::HasSensorsTableEditor() || ObjectEditorLinked(); }

std::int64_t Frames(JournalSerialize* j) { return j ? j->GetFrameCount() : 0; }

// Results the user may save or discard: no run holds the project, no journal is viewed from a file and the
// journal to show holds frames.
bool ResultsAvailable() {
  manager* m = Current();
  // Not while the journal viewer shows the frames: they are its to edit then.
  return m && !RunLocked() && !m->GetViewedJournal() && !velto::ui::JournalViewer::GetWindow() &&
         Frames(m->GetJournal()) > 0;
}

// The research journal holds frames that the project journal does not have.
bool ResearchDiffers() {
  manager* m = Current();
  if (!m || Frames(m->GetResearchJournal()) == 0) return false;
  JournalSerialize* stored = m->GetProjectJournal();
  return !stored || stored->GetFrameCount() != m->GetResearchJournal()->GetFrameCount();
}

void StatusClear() {
  if (StatusLine* s = GetStatusLineObject()) s->Clear();
}

void RefreshMdiMenu() {
  if (kvShell && kvShell->GetClient() && IsWindow(kvShell->GetClient()))
    SendMessage(kvShell->GetClient(), WM_MDIREFRESHMENU, 0, 0);
}

int ShowDesk(HWND owner, UINT type) { return GetInfoDesk()->Show(owner, 44, type); }

// A message shown in a box at once. It is not pushed on the desk first: a run going on meanwhile flushes
// and trims the desk from its own thread, and could take the message away before the box read it (an empty
// box, the message in the output window or gone) or leave one of its own for the box.
int DeskBox(int group, int number, UINT type, const kvstring& a1 = {}, const kvstring& a2 = {},
            const kvstring& a3 = {}) {
  return GetInfoDesk()->ShowMessage(ShellFrame(), 44, type, group, number, a1, a2, a3);
}

kvstring ResText(int id) {
  kvstring text;
  LoadResString(text, id);
  return text;
}

// The save guard of the file commands: a project with its root assembly, and its members loaded unless
// it has no file name yet.
bool SaveGuard() {
  manager* m = Current();
  assembly* root = CurrentRoot();
  if (!m || !m->GetProject() || !root) return false;
  return root->IsLoaded() || m->GetFileName().IsEmpty();
}

VeltoDoc* CurrentDocument() {
  manager* m = Current();
  return m && kvShell ? kvShell->FindDocument(m) : nullptr;
}

// Runs an experiment command when it may start now; false when it did not run or failed.
bool RunCommand(mvkPassport* object) {
  auto* command = dynamic_cast<mvkCommand*>(object);
  if (!command || !command->CanExecute()) return false;
  StatusClear();
  bool ok = false;
  try {
    ok = command->Execute(true);
  } catch (const VeltoProgException&) {
    ok = false;
  }
  // What the run reported stays readable in the output window.
  GetInfoDesk()->Flush();
  // The commands the computation held come back on the bar as in the menus.
  RefreshCommandStates();
  return ok;
}

mvkPassport* RootChild(const char* name) {
  assembly* root = CurrentRoot();
  return root ? root->FindChild(kvstring(name)) : nullptr;
}

// The root assembly's experiment commands of a sub-kind, in order.
std::vector<mvkPassport*> RootCommands(int subKind) {
  std::vector<mvkPassport*> out;
  assembly* root = CurrentRoot();
  if (!root) return out;
  for (mvkPassport* c : velto::model::detail::Items(root->GetChildren())) {
    if (c && c->GetType(false) == 301 && c->GetSubtype() == subKind) out.push_back(c);
  }
  return out;
}

// A file dialog over the frame with the program modal meanwhile; the chosen name and filter index.
struct FileChoice {
  bool chosen = false;
  kvstring name;
  int filterIndex = 0;
};

FileChoice AskFile(bool save, int titleId, const std::vector<std::pair<int, const char*>>& filters,
                   const char* extension, DWORD flags, const char* initialFolder) {
  std::string filter;
  for (const auto& [textId, pattern] : filters) {
    const kvstring text = ResText(textId);
    filter += text.IsEmpty() ? std::string(pattern) : text.str();
    filter += '\0';
    filter += pattern;
    filter += '\0';
  }
  const kvstring title = ResText(titleId);
  std::vector<char> file(4096, '\0');
  OPENFILENAME ofn;
  ofn.hwndOwner = ShellFrame();
  ofn.hInstance = kvShell ? kvShell->GetResources() : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialFolder;
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = extension;
  ofn.Flags = flags;
  const bool wasModal = GetModalFlag();
  SetModalFlag(true);
  DisableThreadPopups(nullptr);
  if (HWND frame = ShellFrame()) EnableWindow(frame, FALSE);
  const BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  if (HWND frame = ShellFrame()) EnableWindow(frame, TRUE);
  EnableThreadPopups(nullptr);
  SetModalFlag(wasModal);
  FileChoice c;
  if (!ok || !file[0]) return c;
  c.chosen = true;
  c.name = kvstring(file.data());
  c.filterIndex = static_cast<int>(ofn.nFilterIndex);
  return c;
}

// The journal dialogs refuse files marked read-only (text 34) and ask again. A journal is a packed
// project file: a name to save it under ends in ".vpp" (appended to any other), the one extension such a
// file opens under.
FileChoice AskWritableFile(bool save, int titleId, DWORD flags) {
  for (;;) {
    FileChoice c = AskFile(save, titleId, {{32, "*.vpp"}}, "vpp", flags, nullptr);
    if (c.chosen && save) c.name = velto::files::PackedFileName(c.name);
    if (!c.chosen || !IsFileReadOnly(c.name)) return c;
    velto::ProgramBeep(MB_ICONWARNING);
    MessageBox(ShellFrame(), ResText(34).c_str(), ResText(titleId).c_str(), MB_ICONWARNING);
  }
}

// Removes a manager whose open failed; the reasons stay in the output window.
void RemoveManager(manager* m) {
  if (!m) return;
  KeepOutput keep;
  DestroyProjectManager(m);
}

// ---------------------------------------------------------------------------------------------------
// Handlers of the command table

#define VELTO_HANDLER(name) LRESULT name(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
#define VELTO_UNUSED_ARGS \
  (void)frame;            \
  (void)message;          \
  (void)wParam;           \
  (void)lParam

// A command whose window or dialog this build does not have: it stays greyed and does nothing.
VELTO_HANDLER(NotInThisBuild) {
  VELTO_UNUSED_ARGS;
  return 0;
}

VELTO_HANDLER(CmdAnimationDialog) {
  VELTO_UNUSED_ARGS;
  velto::ui::OpenAnimationDialog();
  return 0;
}

VELTO_HANDLER(CmdIllustrationDialog) {
  VELTO_UNUSED_ARGS;
  velto::ui::OpenIllustrationDialog();
  return 0;
}

// ---- project files (open, new, close, save)

// The project opens with its 3-D view (the manager's open shows it): the view is built once.
VELTO_HANDLER(CmdOpen) {
  VELTO_UNUSED_ARGS;
  return velto::doc::FrameOpenProject(frame);
}

VELTO_HANDLER(CmdNewMonitor) {
  VELTO_UNUSED_ARGS;
  return velto::monitors::NewMonitor(frame);
}

VELTO_HANDLER(CmdNewFunctionMonitor) {
  VELTO_UNUSED_ARGS;
  return velto::monitors::NewFunctionMonitor(frame) ? 0 : 1;
}

VELTO_HANDLER(CmdNewBoard) {
  VELTO_UNUSED_ARGS;
  return velto::monitors::OpenBoardDialog(frame) ? 1 : 0;
}

VELTO_HANDLER(CmdNewView) {
  VELTO_UNUSED_ARGS;
  velto::ui::BenchWindow::OpenNew();
  return 0;
}

VELTO_HANDLER(CmdNew) {
  VELTO_UNUSED_ARGS;
  if (!IsModelEditable()) {
    DeskBox(5400, 95, MB_ICONWARNING);
    return 0;
  }
  manager* m = CreateProjectManager();
  if (!m) return 0;
  if (m->New() && m->GetProject()) {
    ShowProjectWindows(frame, false);
    return 0;
  }
  RemoveManager(m);
  return 0;
}

VELTO_HANDLER(CmdEndSubproject) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m) return 0;
  ShellWaitCursor wait;
  m->EndSubproject(true, false);
  return 0;
}

VELTO_HANDLER(CmdCloseProject) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m) return 0;
  if (!IsModelEditable() || StatusBusy() || TaskRunning() || RunLocked()) {
    velto::ProgramBeep(MB_OK);
    return 0;
  }
  if (m->Close(true)) RemoveManager(m);
  else SetFocus(frame);
  return 0;
}

VELTO_HANDLER(CmdSave) {
  VELTO_UNUSED_ARGS;
  if (!SaveGuard()) return 0;
  if (IsMainProject()) {
    if (VeltoDoc* d = CurrentDocument()) velto::doc::Save(*d);
  } else {
    Current()->Save();
  }
  return 0;
}

VELTO_HANDLER(CmdSaveAs) {
  VELTO_UNUSED_ARGS;
  if (SaveGuard()) velto::doc::SaveWorkAssembly(frame);
  return 0;
}

VELTO_HANDLER(CmdSaveCopy) {
  VELTO_UNUSED_ARGS;
  if (!SaveGuard() || !IsMainProject()) return 0;
  if (VeltoDoc* d = CurrentDocument()) velto::doc::SaveCopyAs(*d);
  return 0;
}

// ---- results

VELTO_HANDLER(CmdJournalCommand) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  return m && m->GetJournal() ? 1 : 0;
}

VELTO_HANDLER(CmdProjectCurrent) {
  VELTO_UNUSED_ARGS;
  return CurrentProject() ? 1 : 0;
}

VELTO_HANDLER(CmdDiscardResults) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m || !ResultsAvailable()) return 0;
  GetInfoDesk()->Add(5400, 98);
  if (ShowDesk(frame, MB_ICONQUESTION | MB_YESNO) == IDNO) return 0;
  m->TruncateJournals();
  ShellSendAll(6029, 0, 0);
  return 0;
}

void PlaceActiveChild();

VELTO_HANDLER(CmdOpenResults) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m || !m->GetProject()) return 0;
  const FileChoice c = AskWritableFile(false, 33, OFN_EXPLORER | OFN_SHAREAWARE | OFN_FILEMUSTEXIST |
                                                      OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
  if (!c.chosen) return 0;
  ShellWaitCursor wait;
  bool began = false;
  if (!m->GetProject()->IsFixed()) {
    if (!m->BeginResearch()) {
      if (GetInfoDesk()->GetCount() > 0) ShowDesk(GetFocus(), MB_OK);
      return 0;
    }
    began = true;
  }
  if (m->OpenViewedJournal(c.name)) {
    ShowProjectWindows(frame, false);
    PlaceActiveChild();
  } else {
    if (began) m->EndResearch(false);
    GetInfoDesk()->Flush();
  }
  return 0;
}

// STEP or IGES into the current project; the chosen filter tells which.
VELTO_HANDLER(CmdImport) {
  VELTO_UNUSED_ARGS;
  if (!Current()) return 0;
  const kvstring folder = kvShell ? kvShell->GetDefaultFolder() : kvstring();
  const FileChoice c = AskFile(false, 417, {{418, "*.step;*.stp"}, {419, "*.iges;*.igs"}}, "stp",
                               OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
                               folder.IsEmpty() ? nullptr : folder.c_str());
  if (!c.chosen) return 0;
  ShellWaitCursor wait;
  velto::cad::DoImport(c.filterIndex, c.name);
  GetInfoDesk()->Flush();
  return 0;
}

VELTO_HANDLER(CmdEditMode);

VELTO_HANDLER(CmdCloseResults) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (m && m->GetViewedJournal()) {
    ShellWaitCursor wait;
    m->CloseViewedJournal(true, true);
    CmdEditMode(frame, message, wParam, lParam);
  }
  RefreshMdiMenu();
  return 1;
}

VELTO_HANDLER(CmdSaveWithResults) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  assembly* root = CurrentRoot();
  if (!m || !m->GetProject() || !root || root->TestFlags(assembly::kPacked)) return 0;
  const FileChoice c = AskWritableFile(true, 35, OFN_EXPLORER | OFN_SHAREAWARE | OFN_PATHMUSTEXIST |
                                                     OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  if (!c.chosen) {
    CheckProjectButton(1107, false);
    return 0;
  }
  ShellWaitCursor wait;
  JournalSerialize* journal = m->GetJournal();
  bool copied = false;
  if (journal && journal != m->GetViewedJournal() && journal->GetFrameCount() > 0) {
    // The journal file begins with the packed project: its copy is the project with its results.
    if (!journal->CopyFileTo(c.name)) return 0;
    copied = true;
  } else if (!m->Packing(c.name)) {
    ShowDesk(GetFocus(), MB_ICONWARNING);
    CheckProjectButton(1107, false);
    return 0;
  }
  const kvstring oldName = m->GetFileName();
  manager* opened = CreateProjectManager();
  if (!opened) return 0;
  if (!opened->Open(c.name, false, true) || !opened->GetProject()) {
    RemoveManager(opened);
    CheckProjectButton(1107, false);
    return 0;
  }
  if (!opened->GetProject()->IsFixed() && !opened->BeginResearch()) {
    ShowDesk(GetFocus(), MB_ICONWARNING);
    CheckProjectButton(1107, false);
    return 0;
  }
  // A file packed without results records the research from now on: the project takes up its own
  // journal. (A file that took the results opens showing them.)
  if (!copied && !opened->IsPackedJournalRecording()) opened->SwitchJournalRecording();
  kvstring text;
  LoadResString(text, 443, &c.name, &oldName);
  MessageBox(frame, text.c_str(), ResText(44).c_str(), MB_ICONINFORMATION);
  return 0;
}

// The main project under a new name, with its results; then the question whether to open it.
VELTO_HANDLER(CmdSaveMainAsAndOffer) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  VeltoDoc* d = CurrentDocument();
  if (!m || !m->GetProject() || !IsMainProject() || !d) return 0;
  const kvstring oldName = m->GetFileName();
  kvstring newName;
  if (LOWORD(wParam) == 1122) velto::doc::GetSaveName(*d, &newName);
  else velto::doc::AskSaveName(*d, &newName);
  if (!newName.IsEmpty() && newName != oldName) OpenFileQuestion(frame, oldName, newName);
  return 0;
}

// ---- modes

VELTO_HANDLER(CmdResearchMode) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!SaveGuard()) {
    CheckProjectButton(1210, true);
    return 0;
  }
  project* p = m->GetProject();
  if (p->IsFixed()) {
    // From journal view back to the research; in the research, a fresh one from the start.
    ShellWaitCursor wait;
    bool ok = true;
    if (m->IsJournalView()) {
      ok = m->LeaveJournalView();
    } else {
      m->EndResearch(false);
      ok = m->BeginResearch();
    }
    if (!ok && GetInfoDesk()->GetCount() > 0) ShowDesk(GetFocus(), MB_OK);
    ShellSendAll(6027, 0, 0);
    return 0;
  }
  if (mvkPassport::IsEditing()) {
    DeskBox(5600, 10, MB_ICONINFORMATION);
    CheckProjectButton(1210, true);
    return 0;
  }
  if (m->IsModified()) {
    const kvstring question = ResText(21);
    const int answer = MessageBox(frame, question.c_str(), kvShell ? kvShell->GetTitle() : GetProgramTitle(),
                                  MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
      CheckProjectButton(1210, true);
      SetFocus(frame);
      return 0;
    }
    if (answer == IDYES) CmdSave(frame, message, 1104, 0);
  }
  ShellWaitCursor wait;
  const bool began = m->BeginResearch();
  RefreshMdiMenu();
  if (began && p->IsFixed()) {
    StatusClear();
  } else {
    // Why the research could not begin.
    GetInfoDesk()->Flush();
    CheckProjectButton(1210, true);
  }
  return 0;
}

VELTO_HANDLER(CmdEditMode) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m || !m->GetProject()) return 1;
  if (kvShell) kvShell->SetActiveMenu();
  ShellWaitCursor wait;
  assembly* root = m->GetRoot();
  if (root && root->TestFlags(assembly::kPacked) && m->GetProjectJournal()) {
    kvstring name = m->GetFileName();
    kvstring text;
    LoadResString(text, 440, &name);
    if (MessageBox(GetFocus(), text.c_str(), ResText(44).c_str(), MB_ICONQUESTION | MB_YESNO) == IDNO) {
      CheckProjectButton(m->IsJournalView() ? 1213 : 1201, true);
      return 0;
    }
    // The project leaves its file with the stored results: it becomes a new, unnamed project.
    m->Unpack();
  }
  if (m->GetProject()->IsFixed() || m->IsJournalView()) m->EndResearch(false);
  RefreshMdiMenu();
  if (!m->GetProject() || !m->GetProject()->IsFixed()) StatusClear();
  return 1;
}

VELTO_HANDLER(CmdJournalMode) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m || !m->GetProject()) return 1;
  ShellWaitCursor wait;
  if (!m->GetProject()->IsFixed()) CmdResearchMode(frame, message, 1201, 0);
  if (m->GetProject() && m->GetProject()->IsFixed() && !m->IsJournalView() && !m->EnterJournalView())
    GetInfoDesk()->Flush();
  return 1;
}

// ---- runs

VELTO_HANDLER(CmdStop) {
  VELTO_UNUSED_ARGS;
  if (StatusBusy() || RunLocked()) RequestStop();
  return 1;
}

VELTO_HANDLER(CmdPlayJournal) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m || !InJournalView() || RunLocked()) return 0;
  // A paced playback needs a valid display scale before it starts.
  if (!velto::ui::TimeMachine::ReadScale(nullptr)) return 0;
  if (HMENU sys = GetSystemMenu(frame, FALSE)) EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // Nothing else may move the journal while it plays: the journal buttons of the bar and the viewer's
  // navigation and editing controls wait for its end.
  for (UINT id : {1206u, 1106u, 1103u, 1115u, 1114u, 1116u, 1699u}) ShellGrayCommand(id);
  HWND bar = ProjectBar::GetToolbar();
  auto journalButtons = [bar](bool on) {
    if (bar && IsWindow(bar))
      for (int id : {547, 546}) SendMessage(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(on ? 1 : 0, 0));
  };
  auto viewerControls = [](bool on) {
    HWND viewer = velto::ui::JournalViewer::GetWindow();
    if (!viewer || !IsWindow(viewer)) return;
    for (int id : {543, 544, 545, 104, 302, 106, 107, 108})
      if (HWND c = GetDlgItem(viewer, id)) EnableWindow(c, on ? TRUE : FALSE);
  };
  journalButtons(false);
  viewerControls(false);
  m->DisableCommands(true);
  const bool ok = m->RunDynamics();
  m->EnableCommands(true);
  journalButtons(true);
  viewerControls(true);
  if (HMENU sys = GetSystemMenu(frame, FALSE)) EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  RefreshCommandStates();
  if (ok) velto::ProgramBeep(MB_OK);
  GetInfoDesk()->Flush();
  return 0;
}

// The journal viewer over the shown journal: opened, or closed when open. Not while a playback runs.
VELTO_HANDLER(CmdJournalViewer) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  JournalSerialize* journal = m ? m->GetJournal() : nullptr;
  if (!m || !InJournalView() || !journal || journal->GetFrameCount() == 0 || velto::ui::IsPlaying()) return 0;
  HWND bar = ProjectBar::GetToolbar();
  velto::ui::JournalViewer::Toggle(bar);
  if (bar && IsWindow(bar))
    SendMessage(bar, TB_CHECKBUTTON, 1115, velto::ui::JournalViewer::GetWindow() ? TRUE : FALSE);
  return 1;
}

VELTO_HANDLER(CmdRealTimeDisplay) {
  VELTO_UNUSED_ARGS;
  velto::ui::ToggleTimeMachine(false);
  return 0;
}

mvkPassport* DynamicsCommandToRun() {
  if (mvkPassport* c = GetActiveDynamicsCommand()) return c;
  return RootChild("comDynamics");
}

bool MakeModel(project* p) {
  try {
    return p->MakeModel();
  } catch (const VeltoProgException&) {
    return false;
  }
}

VELTO_HANDLER(CmdDynamics) {
  VELTO_UNUSED_ARGS;
  project* p = CurrentProject();
  if (!p) return 0;
  if (!MakeModel(p)) {
    GetInfoDesk()->Flush();
    return 0;
  }
  RunCommand(DynamicsCommandToRun());
  velto::ProgramBeep(MB_OK);
  return 0;
}

VELTO_HANDLER(CmdForceAndAcceleration) {
  VELTO_UNUSED_ARGS;
  project* p = CurrentProject();
  if (!p) return 0;
  mvkPassport* command = RootChild("comForceAndAccelerate");
  const bool hadModel = p->GetModel() != nullptr;
  if (!MakeModel(p)) {
    GetInfoDesk()->Flush();
    return 0;
  }
  RunCommand(command);
  if (!hadModel && CurrentProject() == p) p->DeleteModel();
  velto::ProgramBeep(MB_OK);
  return 0;
}

VELTO_HANDLER(CmdStartingLine) {
  VELTO_UNUSED_ARGS;
  RunCommand(RootChild("comStartingLine"));
  return 0;
}

// Position trace (1211) and condition change (1401).
VELTO_HANDLER(CmdRunOfKind) {
  VELTO_UNUSED_ARGS;
  if (!CurrentProject()) return 0;
  const bool trace = LOWORD(wParam) == 1211;
  const int subKind = trace ? 242 : 245;
  mvkPassport* current = trace ? GetActivePosTraceCommand() : GetActiveCondChangeCommand();
  if (auto* c = dynamic_cast<mvkCommand*>(current); c && c->CanExecute()) {
    RunCommand(c);
    return 0;
  }
  if (!trace) {
    if (auto* c = dynamic_cast<mvkCommand*>(RootChild("comConditionChange")); c && c->CanExecute()) {
      RunCommand(c);
      return 0;
    }
  }
  const std::vector<mvkPassport*> commands = RootCommands(subKind);
  if (commands.size() == 1) {
    RunCommand(commands.front());
  } else if (commands.empty()) {
    DeskBox(5400, trace ? 53 : 76, MB_ICONWARNING);
  } else {
    velto::cmddialogs::RunCommandAllDialog(subKind);
  }
  return 0;
}

VELTO_HANDLER(CmdEquilibrium) {
  VELTO_UNUSED_ARGS;
  manager* m = Current();
  if (!m || !m->GetProject()) return 0;
  m->DisableCommands(true);
  // The search's window follows its measure; a search refused before its first state leaves none.
  if (IsWindowVisible(frame)) velto::iface::OpenEquilibriumWindow();
  const bool ok = m->RunEquilibrium();
  m->EnableCommands(true);
  if (velto::iface::dlgEquilibrium* window = velto::iface::dlgEquilibrium::Current())
    if (!ok && window->Records()->GetRowCount() == 0) velto::iface::CloseEquilibriumWindow();
  if (ok) velto::ProgramBeep(MB_OK);
  // The reasons of a refused or failed search stay readable in the output window.
  GetInfoDesk()->Flush();
  return 0;
}

VELTO_HANDLER(CmdIntegrationSettings) {
  VELTO_UNUSED_ARGS;
  if (!Current()) return 0;
  mvkPassport* dynamics = GetActiveDynamicsCommand();
  if (!dynamics || dynamics->IsFlag4()) {
    velto::cmddialogs::RunIntegrationMethodDialog(frame, Current());
    return 0;
  }
  kvstring name;
  dynamics->GetFullName(name);
  DeskBox(5400, 82, MB_ICONWARNING, name, kvstring("comDynamics"));
  return 0;
}

// The settings of the equilibrium search of the current project manager.
VELTO_HANDLER(CmdEquilibriumSettings) {
  VELTO_UNUSED_ARGS;
  if (Current()) velto::cmddialogs::RunEquilibriumSettingsDialog(frame, Current());
  return 0;
}

// The solver settings on the program's current record; read-only during a research.
VELTO_HANDLER(CmdCalcSettings) {
  VELTO_UNUSED_ARGS;
  OpenCalcSettings(frame, &GetCalcSettings(), !InResearch());
  return 0;
}

// The project's remark.
VELTO_HANDLER(CmdProjectRemark) {
  VELTO_UNUSED_ARGS;
  project* p = GetCurrentProject();
  if (!Current() || !p || !p->GetRoot()) return 0;
  RemarkEditRequest request{p->GetRoot(), 0};
  EditRemark(frame, &request);
  return 0;
}

// The project's ground body.
VELTO_HANDLER(CmdGroundBody) {
  VELTO_UNUSED_ARGS;
  if (!Current()) return 0;
  ShowSetGroundDialog(frame);
  return 0;
}

// The project's unit system.
VELTO_HANDLER(CmdUnits) {
  VELTO_UNUSED_ARGS;
  if (!Current()) return 0;
  ShowUnitsDialog(frame);
  return 0;
}

// The mass sum view of the current project.
VELTO_HANDLER(CmdMassSum) {
  VELTO_UNUSED_ARGS;
  if (!Current()) return 0;
  OpenMassSum(frame);
  return 0;
}

// The body worker on the current project (greyed while it is open).
VELTO_HANDLER(CmdBodyWorker) {
  VELTO_UNUSED_ARGS;
  if (Current()) OpenBodyWorker(nullptr);
  return 0;
}

// A new object manager window on objects chosen in its dialog.
VELTO_HANDLER(CmdObjectManager) {
  VELTO_UNUSED_ARGS;
  return velto::objmanager::NewObjectManager(frame);
}

// The access filter of the root assembly.
VELTO_HANDLER(CmdAssemblyFilter) {
  VELTO_UNUSED_ARGS;
  return OpenAssemblyFilterDialog(frame);
}

VELTO_HANDLER(CmdAutoAttach) {
  VELTO_UNUSED_ARGS;
  project* p = CurrentProject();
  if (!p) return 0;
  // The switch itself tells the user (text 335) when it is turned on while the project computes.
  AutoAttaching& a = p->GetAutoAttaching();
  a.SetEnabled(!a.IsEnabled());
  return 0;
}

VELTO_HANDLER(CmdVerifiedObjects) {
  VELTO_UNUSED_ARGS;
  velto::shell::RunVerifiedObjectsDialog();
  return 0;
}

// ---- lists of the project's commands and the choice of the main commands

VELTO_HANDLER(CmdListCommands) {
  VELTO_UNUSED_ARGS;
  static const std::pair<int, int> filters[] = {{3016, 224}, {3003, 242}, {3006, 245}, {3009, 246},
                                                {3001, 247}, {3013, 248}, {3015, 21},  {3021, 249},
                                                {3023, 250}, {3038, 287}, {3040, 295}};
  int filter = 0;
  for (const auto& [id, kind] : filters)
    if (id == static_cast<int>(LOWORD(wParam))) filter = kind;
  if (CurrentProject()) velto::cmddialogs::RunCommandAllDialog(filter);
  return 0;
}

VELTO_HANDLER(CmdNewSequence) {
  VELTO_UNUSED_ARGS;
  velto::cmddialogs::NewSequence();
  return 0;
}

VELTO_HANDLER(CmdSelectMainCommand) {
  VELTO_UNUSED_ARGS;
  const int id = LOWORD(wParam);
  if (CurrentProject()) velto::cmddialogs::RunSelectMainCommandDialog(id == 3004 ? 242 : id == 3007 ? 245 : 224);
  return 0;
}

// ---- new experiment commands

// A new command through its editor, which enters it into the project; cancelled, it goes with the
// objects made for it.
LRESULT NewCommand(mvkPassport* object) {
  if (!object) return 1;
  if (!object->Edit()) mvkPassport::DeleteObjectWithDependents(object, false, true);
  return 1;
}

// A new analysis task through its editor: the command joins the project and its root assembly first
// (nameless until the editor names it), so that the editor numbers it after the commands it may run.
VELTO_HANDLER(CmdNewStudy) {
  VELTO_UNUSED_ARGS;
  project* p = CurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return 1;
  mvkCommand* command = nullptr;
  switch (LOWORD(wParam)) {
    case 3000: command = new MonteCarlo(); break;
    case 3012: command = new OptimizeCoord(); break;
    case 3014: command = new PlotFx(); break;
    case 3020: command = new BoundaryTask(); break;
    case 3022: command = new IdentifyParam(); break;
    default: return 0;
  }
  p->Add(command);
  root->SetChild(command, false);
  root->RegisterWorker(command);
  mvkPassport::MarkAnonymous(command, false);
  p->Renumber(true);
  return NewCommand(command);
}

VELTO_HANDLER(CmdNewDynamics) {
  VELTO_UNUSED_ARGS;
  if (!CurrentProject()) return 1;
  switch (LOWORD(wParam)) {
    case 3018: return NewCommand(new ComDynamicsAuto(225));
    case 3028: return NewCommand(new ComDynamicsAuto(229));
    case 3027: return NewCommand(new ComDynamicsAuto(228));
    case 3019: return NewCommand(new ComDynamicsConst(226));
    case 3026: return NewCommand(new ComDynamicsConst(231));
    case 3025: return NewCommand(new ComDynamicsConst(230));
    default: return 0;  // 3024: no preset
  }
}

// A new condition change (3005) or position trace (3002) through its editor.
VELTO_HANDLER(CmdNewConditionCommand) {
  VELTO_UNUSED_ARGS;
  if (!CurrentProject()) return 1;
  if (LOWORD(wParam) == 3002) return NewCommand(new ComPosTrace());
  return NewCommand(new ComCondChange());
}

VELTO_HANDLER(CmdNewCamera) {
  VELTO_UNUSED_ARGS;
  if (!CurrentProject()) return 1;
  return velto::ui::NewCamera(frame);
}

VELTO_HANDLER(CmdCameraList) {
  VELTO_UNUSED_ARGS;
  velto::ui::RunCameraList();
  return 0;
}

// A command of the kind made through the object editor: its creation starts there.
VELTO_HANDLER(CmdNewEditorCommand) {
  VELTO_UNUSED_ARGS;
  if (CurrentProject()) velto::editor::StartNewObject(301, 287);
  return 1;
}

// A new point trace, started in the object editor once the project's root assembly is read whole.
VELTO_HANDLER(CmdNewPointTrace) {
  VELTO_UNUSED_ARGS;
  if (assembly* root = CurrentRoot(); root && root->IsLoaded()) velto::editor::StartNewObject(303, 217);
  return 1;
}

// The reference book at the builders' kind: opened when closed, then told the kind.
VELTO_HANDLER(CmdRefBookAtConditions) {
  VELTO_UNUSED_ARGS;
  if (!velto::iface::GetRefBook()) velto::iface::ToggleRefBook();
  ShellSendAll(velto::broadcast::kKindChosen, 303, 0);
  return 1;
}

VELTO_HANDLER(CmdNewSensorTable) {
  VELTO_UNUSED_ARGS;
  if (!CurrentProject() || !SensorsTableEditable()) return 1;
  return NewCommand(new ComSensorsTable());
}

// ---- windows, settings, help

VELTO_HANDLER(CmdLanguage) {
  VELTO_UNUSED_ARGS;
  bool english = false;
  if (kvShell && ChooseLanguage(frame, &english)) {
    kvShell->SetLanguage(english, GetCurrentManager() ? 1001 : 1000, GetCurrentManager() ? 5 : 0);
    RebuildFrameBars();
    RefreshCommandStates();
  }
  return 0;
}

// The Help menu's topics: the contents pages of the language's help file.
VELTO_HANDLER(CmdHelpContents) {
  VELTO_UNUSED_ARGS;
  if (!kvShell) return 0;
  const int id = LOWORD(wParam);
  kvShell->ShowHelpPath(id == 1606 ? 2 : id == 1607 ? 5 : 1);
  return 0;
}

VELTO_HANDLER(CmdDocumentNoArgs) {
  VELTO_UNUSED_ARGS;
  return 0;  // the document's operation without arguments does nothing
}

VELTO_HANDLER(CmdCloseFrame) { return FrameClose(frame, message, wParam, lParam); }

VELTO_HANDLER(CmdExit) {
  VELTO_UNUSED_ARGS;
  PostMessage(frame, WM_CLOSE, 0, 0);
  return 0;
}

// Printer set-up: the print dialog over the frame, the choice kept by the printing system.
VELTO_HANDLER(CmdPrinterSetup) {
  VELTO_UNUSED_ARGS;
  PRINTDLG request;
  request.hwndOwner = frame;
  request.Flags = PD_PRINTSETUP | PD_NOPAGENUMS | PD_NOSELECTION;
  PrintDlg(&request);
  return 0;
}

// The interface font: its face chosen, and every window told that the fonts changed.
VELTO_HANDLER(CmdInterfaceFont) {
  VELTO_UNUSED_ARGS;
  kvstring face = GetFontFaceName();
  if (ChooseFaceName(frame, &face)) {
    SetFontFaceName(face);
    ShellSendAll(6044, 0, 0);
  }
  return 1;
}

VELTO_HANDLER(CmdProjectText) {
  VELTO_UNUSED_ARGS;
  if (velto::IsProjectCurrent()) kvNotepad::OpenProjectText();
  return 0;
}

VELTO_HANDLER(CmdKindBar) {
  VELTO_UNUSED_ARGS;
  ToggleObjectKindBar();
  return 0;
}

VELTO_HANDLER(CmdOutputShow) {
  VELTO_UNUSED_ARGS;
  if (OutputWindow* o = GetOutputWindow()) o->Show(!o->IsVisible());
  return 1;
}

VELTO_HANDLER(CmdOutputClear) {
  VELTO_UNUSED_ARGS;
  if (OutputWindow* o = GetOutputWindow()) o->Clear();
  return 1;
}

VELTO_HANDLER(CmdOutputForm) {
  VELTO_UNUSED_ARGS;
  if (OutputWindow* o = GetOutputWindow()) o->ToggleForm();
  return 1;
}

VELTO_HANDLER(CmdRefBook) {
  VELTO_UNUSED_ARGS;
  velto::iface::ToggleRefBook();
  return 1;
}

VELTO_HANDLER(CmdRefBookForm) {
  VELTO_UNUSED_ARGS;
  if (velto::iface::GetRefBook()) velto::iface::ToggleRefBookDocking();
  return 1;
}

// ---- an assembly of the project edited as a subproject

// The choice of the assembly to edit: list 100 holds the assemblies of the main project in tree order
// (indented by depth), text 101 the file of the selected one in capitals, list 102 every assembly that
// reads the same file and picture 105 the selected one (shaded when 106 is checked); 103 opens the
// selection as a subproject (the root assembly opens nothing), 104 cancels.
std::vector<assembly*> g_editChoices;
HBITMAP g_editPreview = nullptr;

// What the picture shows: bodies, points, nodes and free objects; no joints, forces or local systems.
const TypeFilter& EditPreviewFilter() {
  static const TypeFilter filter = [] {
    TypeFilter f;
    f.mode = 1;
    f.switchA = f.switchB = 1;
    for (int on : {0, 106, 107, 1, 105, 112}) f.hidden[on] = 0;
    for (int off : {113, 114, 111, 110, 109, 108}) f.hidden[off] = 1;
    return f;
  }();
  return filter;
}

void ShowEditPreview(HWND hwnd, assembly* chosen) {
  velto::ui::ShowPreview(hwnd, 105, nullptr, &g_editPreview);
  if (!chosen) return;
  ShellWaitCursor wait;
  const SIZE size = velto::ui::PreviewSize(hwnd, 105);
  HBITMAP bitmap = velto::ui::RenderAssemblyBitmap(size.cx, size.cy, chosen, velto::ui::DefaultPreviewOrientation(),
                                                   &EditPreviewFilter(), IsDlgButtonChecked(hwnd, 106) == BST_CHECKED);
  velto::ui::ShowPreview(hwnd, 105, bitmap, &g_editPreview);
}

// The dialog is over: its list and picture go.
void EndAssemblyEdit(HWND hwnd, INT_PTR result) {
  g_editChoices.clear();
  velto::ui::ShowPreview(hwnd, 105, nullptr, &g_editPreview);
  EndDialog(hwnd, result);
}

assembly* EditChoice(HWND hwnd) {
  const LRESULT row = SendDlgItemMessage(hwnd, 100, LB_GETCURSEL, 0, 0);
  if (row < 0 || row >= static_cast<LRESULT>(g_editChoices.size())) return nullptr;
  return g_editChoices[static_cast<std::size_t>(row)];
}

void CollectAssemblies(mvkPassport* owner, int depth, std::vector<std::pair<assembly*, int>>& out) {
  for (mvkPassport* c : velto::model::detail::Items(owner->GetChildren())) {
    auto* a = dynamic_cast<assembly*>(c);
    if (!a || c->GetType(false) != 102) continue;
    out.emplace_back(a, depth);
    CollectAssemblies(a, depth + 1, out);
  }
}

INT_PTR AssemblyEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  manager* m = Current();
  project* main = m ? m->GetMainProject() : nullptr;
  assembly* root = main ? main->GetRoot() : nullptr;
  switch (message) {
    case WM_INITDIALOG: {
      g_editChoices.clear();
      SendDlgItemMessage(hwnd, 100, LB_RESETCONTENT, 0, 0);
      if (!root) return TRUE;
      std::vector<std::pair<assembly*, int>> all{{root, 0}};
      CollectAssemblies(root, 1, all);
      for (const auto& [a, depth] : all) {
        kvstring name;
        if (a == root) {
          name = a->GetFilePath();
        } else {
          a->GetFullName(name, '.');
        }
        const kvstring text = kvstring(std::string(static_cast<std::size_t>(2 * depth), ' ').c_str()) + name;
        SendDlgItemMessage(hwnd, 100, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        g_editChoices.push_back(a);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 100: {
          if (HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
          SetDlgItemText(hwnd, 101, "");
          SendDlgItemMessage(hwnd, 102, LB_RESETCONTENT, 0, 0);
          assembly* chosen = EditChoice(hwnd);
          if (!chosen || chosen == root) return TRUE;
          const kvstring file = chosen->GetFilePath().ToUpper();
          SetDlgItemText(hwnd, 101, file.c_str());
          for (assembly* a : g_editChoices) {
            if (a == root || !(a->GetFilePath().ToUpper() == file)) continue;
            kvstring name;
            a->GetFullName(name, '.');
            SendDlgItemMessage(hwnd, 102, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
          }
          ShowEditPreview(hwnd, chosen);
          return TRUE;
        }
        case 106: {
          assembly* chosen = EditChoice(hwnd);
          if (chosen && chosen != root) ShowEditPreview(hwnd, chosen);
          return TRUE;
        }
        case 103:
        case IDOK: {
          assembly* chosen = EditChoice(hwnd);
          if (!chosen) return TRUE;
          g_editChoices.clear();
          if (chosen != root && m) m->StartSubproject(chosen);
          EndAssemblyEdit(hwnd, IDOK);
          return TRUE;
        }
        case 104:
        case IDCANCEL:
          EndAssemblyEdit(hwnd, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      EndAssemblyEdit(hwnd, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

VELTO_HANDLER(CmdEditAssembly) {
  VELTO_UNUSED_ARGS;
  if (kvShell && IsCommandEnabled(1109)) kvShell->RunModalDialog("ASSEMBLYEDIT", AssemblyEditProc);
  return 0;
}

VELTO_HANDLER(CmdSettings) {
  VELTO_UNUSED_ARGS;
  if (kvShell) kvShell->RunModalDialog("PROPERTIES", SettingsDialogProc);
  return 0;
}

VELTO_HANDLER(CmdHighlight) {
  VELTO_UNUSED_ARGS;
  // With Ctrl held the setting counts as on, so choosing the command then switches it off.
  const bool on = !IsCtrlDown();
  SetHighlightSetting(on);
  GetProgramProperties().highlight = on;
  return 0;
}

VELTO_HANDLER(CmdAutoRepeat) {
  VELTO_UNUSED_ARGS;
  GetProgramProperties().autoRepeatJournal = !GetProgramProperties().autoRepeatJournal;
  return 0;
}

VELTO_HANDLER(CmdBeep) {
  VELTO_UNUSED_ARGS;
  velto::SetBeepOff(!velto::IsBeepOff());
  return 0;
}

VELTO_HANDLER(CmdAbout) {
  VELTO_UNUSED_ARGS;
  // A non-zero parameter makes the caption dialog the about box (0 is the start-up splash).
  if (kvShell) kvShell->RunModalDialogParam("ABOUTDIALOG", SplashDialogProc, 1, false);
  return 0;
}

VELTO_HANDLER(CmdSystemInfo) {
  VELTO_UNUSED_ARGS;
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  kvstring text = ResText(1605);
  if (text.IsEmpty()) text = "Processors";
  text += ": ";
  text += kvstring(static_cast<int>(count));
  MessageBox(frame, text.c_str(), kvShell ? kvShell->GetTitle() : GetProgramTitle(), MB_ICONINFORMATION);
  return 0;
}

LRESULT SendToClient(UINT message, WPARAM wParam) {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (client) SendMessage(client, message, wParam, 0);
  return 0;
}

VELTO_HANDLER(CmdCascade) {
  VELTO_UNUSED_ARGS;
  return SendToClient(WM_MDICASCADE, 0);
}
VELTO_HANDLER(CmdTileVertical) {
  VELTO_UNUSED_ARGS;
  return SendToClient(WM_MDITILE, MDITILE_VERTICAL);
}
VELTO_HANDLER(CmdTileHorizontal) {
  VELTO_UNUSED_ARGS;
  return SendToClient(WM_MDITILE, MDITILE_HORIZONTAL);
}
VELTO_HANDLER(CmdArrangeIcons) {
  VELTO_UNUSED_ARGS;
  return SendToClient(WM_MDIICONARRANGE, 0);
}

VELTO_HANDLER(CmdCloseActiveChild) {
  VELTO_UNUSED_ARGS;
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (!client) return 0;
  HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  if (active && SendMessage(active, WM_QUERYENDSESSION, 0, 0))
    SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(active), 0);
  return 0;
}

VELTO_HANDLER(CmdCloseAllChildren) {
  VELTO_UNUSED_ARGS;
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (!client) return 0;
  std::vector<HWND> children;
  for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) {
    if (IsWindow(c) && !GetWindow(c, GW_OWNER) && IsWindowVisible(c) && SendMessage(c, WM_QUERYENDSESSION, 0, 0))
      SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
  }
  return 0;
}

#undef VELTO_HANDLER
#undef VELTO_UNUSED_ARGS

const MessageWorker kCommandTable[] = {
    {1101, CmdOpen},
    {1102, CmdNew},
    {1111, CmdCloseProject},
    {1109, CmdEditAssembly},
    {1110, CmdEndSubproject},
    {1103, CmdOpenResults},
    {1108, CmdAnimationDialog},
    {1107, CmdSaveWithResults},
    {1106, CmdCloseResults},
    {1116, CmdJournalCommand},
    {1105, CmdSaveAs},
    {1104, CmdSave},
    {1122, CmdSaveMainAsAndOffer},
    {1123, CmdSaveMainAsAndOffer},
    {1121, CmdDiscardResults},
    {1119, CmdSaveCopy},
    {1201, CmdResearchMode},
    {1210, CmdEditMode},
    {1213, CmdJournalMode},
    {1420, CmdLanguage},
    {1112, CmdDocumentNoArgs},
    {1113, CmdCloseFrame},
    {1114, NotInThisBuild},  // journal save request
    {1115, CmdJournalViewer},
    {1117, CmdImport},
    {1118, CmdProjectCurrent},
    {1212, CmdStop},
    {1206, CmdPlayJournal},
    {1301, CmdProjectText},
    {1318, CmdKindBar},
    {2205, CmdRefBook},
    {2206, CmdRefBookForm},
    {2201, CmdOutputShow},
    {2203, CmdOutputClear},
    {2204, CmdOutputForm},
    {1302, CmdNewView},
    {1320, CmdNewCamera},
    {1321, CmdCameraList},
    {1319, CmdObjectManager},
    {1424, CmdSettings},
    {1403, CmdHighlight},
    {1416, CmdAutoRepeat},
    {1311, CmdNewMonitor},
    {1312, CmdNewBoard},
    {1322, CmdRealTimeDisplay},
    {1314, CmdNewFunctionMonitor},
    {1521, CmdCascade},
    {1522, CmdTileVertical},
    {1526, CmdTileHorizontal},
    {1523, CmdArrangeIcons},
    {1524, CmdCloseActiveChild},
    {1525, CmdCloseAllChildren},
    {1209, CmdIllustrationDialog},
    {1402, CmdMassSum},  // mass properties
    {1413, CmdBodyWorker},     // objects attached to bodies
    {1421, CmdAutoAttach},
    {1422, CmdVerifiedObjects},
    {1406, CmdGroundBody},
    {1407, CmdUnits},
    {1415, CmdAssemblyFilter},
    {1408, CmdIntegrationSettings},
    {1425, CmdCalcSettings},
    {1405, CmdEquilibriumSettings},
    {1414, CmdProjectRemark},
    {1409, CmdPrinterSetup},
    {1410, CmdInterfaceFont},
    {1608, CmdAbout},
    {1607, CmdHelpContents},  // help topics
    {1606, CmdHelpContents},
    {1609, CmdHelpContents},
    {1605, CmdSystemInfo},
    {1423, CmdBeep},
    {1202, CmdEquilibrium},
    {1211, CmdRunOfKind},
    {1401, CmdRunOfKind},
    {1204, CmdDynamics},
    {1203, CmdForceAndAcceleration},
    {3010, CmdStartingLine},
    {3005, CmdNewConditionCommand},
    {3002, CmdNewConditionCommand},
    {3008, CmdNewSequence},
    {3000, CmdNewStudy},
    {3012, CmdNewStudy},
    {3014, CmdNewStudy},
    {3020, CmdNewStudy},
    {3022, CmdNewStudy},
    {3037, CmdNewEditorCommand},
    {3039, CmdNewSensorTable},
    {3019, CmdNewDynamics},
    {3024, CmdNewDynamics},
    {3026, CmdNewDynamics},
    {3025, CmdNewDynamics},
    {3018, CmdNewDynamics},
    {3028, CmdNewDynamics},
    {3027, CmdNewDynamics},
    {3017, CmdSelectMainCommand},
    {3004, CmdSelectMainCommand},
    {3007, CmdSelectMainCommand},
    {3009, CmdListCommands},
    {3003, CmdListCommands},
    {3006, CmdListCommands},
    {3001, CmdListCommands},
    {3013, CmdListCommands},
    {3015, CmdListCommands},
    {3016, CmdListCommands},
    {3023, CmdListCommands},
    {3021, CmdListCommands},
    {3038, CmdListCommands},
    {3040, CmdListCommands},
    {3011, CmdListCommands},
    {1417, CmdNewPointTrace},
    {1419, CmdRefBookAtConditions},
    {1699, CmdExit},
    {0, nullptr},
};

bool HasMdiChildren() {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  return client && GetWindow(client, GW_CHILD) != nullptr;
}

bool HasIconicChildren() {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  for (HWND c = client ? GetWindow(client, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (IsIconic(c)) return true;
  }
  return false;
}

void PlaceActiveChild() {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (!client) return;
  HWND active = reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0));
  if (!active) return;
  RECT r{};
  GetClientRect(client, &r);
  SetWindowPos(active, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Dispatch

LRESULT FrameCommand(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= 45000) return 0;
  manager* m = Current();
  if (id < 1000 && m) {
    // Subproject entries: 0 returns to the main project, n opens the n-th kept subproject.
    ShellWaitCursor wait;
    if (id == 0) {
      m->EndSubproject(false, false);
    } else if (id <= m->GetSubprojects().size()) {
      subProject* s = m->GetSubprojects()[id - 1];
      if (s != m->GetCurrentSubproject()) m->StartSubproject(s->GetRoot());
    }
    return 0;
  }
  if (mvkCommand* command = FindCommandById(static_cast<int>(id))) {
    if (command->IsFlag4() && command->CanExecute()) {
      RunCommand(command);
    } else if (InResearch()) {
      RunCommand(command);
      velto::ProgramBeep(MB_OK);
    } else {
      command->Edit();
    }
    return 0;
  }
  if (velto::doc::FindDocumentByNumber(static_cast<int>(id))) {
    velto::doc::ActivateDocument(static_cast<int>(id));
    return 0;
  }
  for (const MessageWorker* e = kCommandTable; e->handler; ++e) {
    if (e->message == id) return e->handler(frame, message, wParam, lParam);
  }
  // Any other command goes to the active window: the active MDI child, or a modeless dialog. An item
  // chosen on the frame's own menus is the active child's whatever window became active since (the menus
  // hold the child's commands; a window shown just before may take the activation only after the click).
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  HWND active = GetActiveWindow();
  const bool fromMenu = message == WM_COMMAND && HIWORD(wParam) == 0 && lParam == 0;
  if (active == frame || !active || fromMenu) {
    HWND child = client ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (child) return SendMessage(child, message, wParam, lParam);
    return DefFrameProc(frame, client, message, wParam, lParam);
  }
  return SendMessage(active, message, wParam, lParam);
}

const MessageWorker* GetCommandTable() { return kCommandTable; }

std::vector<UINT> CommandTableIds() {
  std::vector<UINT> ids;
  for (const MessageWorker* e = kCommandTable; e->handler; ++e) ids.push_back(e->message);
  return ids;
}

// ---------------------------------------------------------------------------------------------------
// Command states

namespace {

// The project's text is in its editor on screen.
bool IsProjectTextShown() {
  const auto& shown = GetManagerServices().textEditorVisible;
  return shown && shown();
}

// The program's state as the rules read it: no project, editing, calculation mode, running (a
// computation or a playback holds the project), viewing results (journal view).
struct CommandState {
  manager* m = nullptr;
  project* p = nullptr;
  bool locked = false;
  bool research = false;
  bool journalView = false;
  bool editable = false;
  bool busy = false;  // the project is busy (the manager's own test)
};

CommandState ReadCommandState() {
  CommandState s;
  s.m = Current();
  s.p = CurrentProject();
  // A computation in progress (the status line's busy states) holds the project as a run does.
  s.locked = RunLocked() || StatusBusy();
  s.research = InResearch();
  s.journalView = InJournalView();
  s.editable = IsModelEditable();
  s.busy = s.m && s.m->IsProjectBusy();
  return s;
}

using CommandRule = bool (*)(const CommandState&);
struct CommandStateRule {
  UINT id;
  CommandRule enabled;
};

// Rules shared by several commands.
bool Always(const CommandState&) { return true; }
bool WithProject(const CommandState& s) { return s.p != nullptr; }
bool WithManager(const CommandState& s) { return s.m != nullptr; }
bool NotRunning(const CommandState& s) { return !s.locked && !(s.m && s.m->GetLightLockCount() > 0); }
bool OpenOrNew(const CommandState& s) { return !s.locked && s.editable && !TaskRunning(); }
bool SaveProject(const CommandState& s) {
  // Not while an object is edited: the project holds its half-made objects until the edit ends.
  return s.p && !s.research && !s.locked && SaveGuard() && !mvkPassport::IsEditing();
}
bool ResearchNotViewing(const CommandState& s) { return s.research && !s.journalView && !s.locked; }
bool ListsOfCommands(const CommandState& s) { return s.p && !s.journalView; }
bool NewCommandObject(const CommandState& s) { return s.p && !s.locked && s.editable && !s.busy; }
// The dynamics commands have editors of their own.
bool NewDynamicsCommand(const CommandState& s) { return s.p && !s.locked; }
// The frame's window arrangement.
bool WithChildren(const CommandState&) { return HasMdiChildren(); }
// The monitors, the board and the time machine show a computation: calculation mode or its results.
bool ComputationView(const CommandState& s) { return s.p && (s.research || s.journalView); }
// The mass properties, the units and the view commands serve the model in every mode.
bool ModelView(const CommandState& s) { return s.p && !s.locked; }

// One rule per command of the table: enabled when it holds, greyed otherwise. The manager greys and
// enables the same commands as the program's state changes (a project opens, calculation mode begins or
// ends, a run holds the project); these rules agree with it, so that refreshing all states at once
// keeps what the manager set.
const CommandStateRule kCommandStates[] = {
    {1101, OpenOrNew},
    {1102, OpenOrNew},
    {1111, [](const CommandState& s) { return s.m && s.p && !s.locked; }},
    {1104, SaveProject},
    {1105, SaveProject},
    {1119, [](const CommandState& s) { return s.p && !s.research && !s.locked && SaveGuard() && IsMainProject(); }},
    {1117, [](const CommandState& s) { return s.p && !s.research && !s.locked; }},
    {1103, [](const CommandState& s) { return s.p && !s.locked && !s.journalView && !s.m->GetViewedJournal(); }},
    {1106, [](const CommandState& s) { return s.m && s.m->GetViewedJournal() && !s.locked; }},
    {1107, [](const CommandState& s) {
       assembly* root = CurrentRoot();
       return s.p && s.research && !s.locked && root && !root->TestFlags(assembly::kPacked);
     }},
    {1121, [](const CommandState& s) { return s.p && ResultsAvailable(); }},
    {1123, [](const CommandState& s) { return s.p && ResultsAvailable() && IsMainProject(); }},
    {1122, [](const CommandState& s) { return s.p && ResultsAvailable() && ResearchDiffers() && IsMainProject(); }},
    // The document's operation without arguments and the question whether a project is current: no menu
    // item, nothing to refuse.
    {1112, WithManager},
    {1118, Always},
    // The journal's commands while there is a journal to show and no playback holds it.
    {1114, [](const CommandState& s) { return s.p && !s.locked && s.m->GetJournal() != nullptr && SaveGuard(); }},
    {1116, [](const CommandState& s) { return s.m && StatusState() == 0 && s.m->GetJournal() != nullptr; }},
    // The journal viewer, in viewing results, while the journal has frames.
    {1115, [](const CommandState& s) {
       return s.journalView && !s.locked && !velto::ui::IsPlaying() && Frames(s.m->GetJournal()) > 0;
     }},
    {1201, [](const CommandState& s) {
       // In the research: back from journal view, or a fresh research once the model has moved.
       return s.p && !s.locked && !mvkPassport::IsEditing() &&
              (!s.research || s.journalView || velto::kernel_link::GetModelTime() != 0.0 ||
               Frames(s.m->GetResearchJournal()) > 0);
     }},
    {1210, [](const CommandState& s) { return s.p && !s.locked && (s.research || s.journalView); }},
    {1213, [](const CommandState& s) { return s.p && s.research && !s.locked && s.m->GetJournal() != nullptr; }},
    {1206, [](const CommandState& s) { return s.journalView && !s.locked && Frames(s.m->GetJournal()) > 0; }},
    {1212, [](const CommandState& s) { return s.locked; }},
    {1204, [](const CommandState& s) { return ResearchNotViewing(s) && DynamicsCommandToRun() != nullptr; }},
    {1203, [](const CommandState& s) { return ResearchNotViewing(s) && RootChild("comForceAndAccelerate") != nullptr; }},
    // Back to the start once the model has moved from it.
    {3010, [](const CommandState& s) {
       return ResearchNotViewing(s) && RootChild("comStartingLine") != nullptr &&
              velto::kernel_link::GetModelTime() != 0.0;
     }},
    // A prepared position trace runs forward only from below its last step.
    {1211, [](const CommandState& s) { return ResearchNotViewing(s) && PosTrace::CanRunForward(); }},
    {1401, ResearchNotViewing},
    {1202, ResearchNotViewing},
    {1408, WithManager},
    {1405, WithManager},
    {3008, [](const CommandState& s) { return s.p && !s.locked && !s.journalView; }},
    {3017, ListsOfCommands},
    {3004, ListsOfCommands},
    {3007, ListsOfCommands},
    {3009, ListsOfCommands},
    {3003, ListsOfCommands},
    {3006, ListsOfCommands},
    {3001, ListsOfCommands},
    {3013, ListsOfCommands},
    {3015, ListsOfCommands},
    {3016, ListsOfCommands},
    {3023, ListsOfCommands},
    {3021, ListsOfCommands},
    {3038, ListsOfCommands},
    {3040, ListsOfCommands},
    {3011, ListsOfCommands},
    {1421, [](const CommandState& s) { return s.p && !s.locked && !s.journalView; }},
    {1422, WithProject},
    {3005, NewCommandObject},
    {3002, NewCommandObject},
    {3000, NewCommandObject},
    {3012, NewCommandObject},
    {3014, NewCommandObject},
    {3020, NewCommandObject},
    {3022, NewCommandObject},
    // Started in the object editor: as the editor's other new commands.
    {3024, NewCommandObject},
    // Only when the type catalogue knows the kind it makes.
    {3037, [](const CommandState& s) {
       const mvkObjectStruct* catalogue = GetObjectStruct();
       return NewCommandObject(s) && catalogue && catalogue->FindMethodRecord(301, 287);
     }},
    // A new point trace: editing, once the root assembly is read whole.
    {1417, [](const CommandState& s) {
       assembly* root = CurrentRoot();
       return NewCommandObject(s) && !s.research && root && root->IsLoaded();
     }},
    {1419, WithProject},
    {3018, NewDynamicsCommand},
    {3028, NewDynamicsCommand},
    {3027, NewDynamicsCommand},
    {3019, NewDynamicsCommand},
    {3026, NewDynamicsCommand},
    {3025, NewDynamicsCommand},
    {3039, [](const CommandState& s) { return s.p && !s.locked && SensorsTableEditable(); }},
    {1320, [](const CommandState& s) { return s.p && s.editable && !s.busy; }},
    {1321, WithProject},
    {1406, WithProject},
    {1407, WithProject},
    {1414, WithProject},
    // The project's text, unless its editor is already shown or an object is edited.
    {1301, [](const CommandState& s) {
       return s.p && !mvkPassport::IsEditing() && !IsProjectTextShown();
     }},
    {1302, WithProject},
    {1402, ModelView},
    // The objects attached to bodies: editing only, one dialog at a time, not beside the object editor.
    {1413, [](const CommandState& s) {
       return s.p && !s.research && !s.locked && !IsBodyWorkerOpen() && !mvkPassport::IsEditing();
     }},
    // The access filter of the root assembly, unless the assembly is marked as filtered already.
    {1415, [](const CommandState& s) {
       assembly* root = CurrentRoot();
       return s.p && !s.locked && root && !root->TestFlags(assembly::kFilterMark);
     }},
    {1311, ComputationView},
    {1312, ComputationView},
    {1314, WithProject},
    {1322, [](const CommandState& s) { return ComputationView(s) && !s.locked; }},
    // The object manager: calculation mode.
    {1319, [](const CommandState& s) { return s.p && s.research && !s.journalView; }},
    {1420, Always},
    {1424, Always},
    {1425, Always},
    {1403, Always},
    {1416, Always},
    {1423, Always},
    {1608, Always},
    {1605, Always},
    {1318, Always},
    {2201, Always},
    {1409, Always},
    {1410, Always},
    // The help topics.
    {1606, Always},
    {1607, Always},
    {1609, Always},
    {2203, [](const CommandState&) { return GetOutputWindow() != nullptr; }},
    {2204, [](const CommandState&) { return GetOutputWindow() != nullptr; }},
    {2205, WithProject},
    {2206, [](const CommandState&) { return velto::iface::GetRefBook() != nullptr; }},
    {1521, WithChildren},
    {1522, WithChildren},
    {1526, WithChildren},
    {1524, WithChildren},
    {1525, WithChildren},
    {1523, [](const CommandState&) { return HasIconicChildren(); }},
    {1113, NotRunning},
    {1699, NotRunning},
    {1110, [](const CommandState& s) { return s.p && !IsMainProject() && s.editable; }},
    {1108, WithProject},
    {1209, WithProject},
    // Greyed while the project is busy; otherwise when the model may be edited and the project has a file.
    {1109, [](const CommandState& s) {
       return s.m && s.m->GetMainProject() && !s.busy && !s.research && s.editable && !s.m->GetFileName().IsEmpty();
     }},
};

}  // namespace

bool IsCommandEnabled(UINT id) {
  for (const CommandStateRule& rule : kCommandStates) {
    if (rule.id == id) return rule.enabled(ReadCommandState());
  }
  return false;  // a command that has no rule (started inside another window) is never the frame's to enable
}

void RefreshCommandStates() {
  if (!kvShell || kvShell->AreCommandsLocked()) return;
  for (const MessageWorker* e = kCommandTable; e->handler; ++e) {
    // The output window keeps the states of its own commands.
    if (e->message == 2203 || e->message == 2204) continue;
    if (IsCommandEnabled(e->message)) kvShell->EnableCommand(e->message);
    else kvShell->GrayCommand(e->message);
  }
  // The calculation bar's run button runs the dynamics: it follows the dynamics' state. The record
  // commands that are not table commands stay greyed.
  if (IsCommandEnabled(1204)) kvShell->EnableCommand(304);
  else kvShell->GrayCommand(304);
  for (UINT id : {1325u, 1411u}) kvShell->GrayCommand(id);
  if (HWND frame = ShellFrame(); frame && IsWindow(frame)) {
    if (HMENU sys = GetSystemMenu(frame, FALSE)) {
      EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | (IsCommandEnabled(1699) ? MF_ENABLED : MF_GRAYED));
    }
  }
}

void AfterBroadcast(UINT message) {
  if (message == 6029) RefreshCommandStates();
}

void AfterCommandUpdate(unsigned message) {
  if (message == 6026) {
    // A project that is not current closes: the current one keeps its states.
    if (manager::IsBackgroundClose()) return;
    // The current project is going: the states are those of no project.
    if (kvShell && kvShell->GetDocuments().size() <= 1) ProjectBar::ShowStartButtons();
    g_closing = true;
    RefreshCommandStates();
    g_closing = false;
    return;
  }
  ProjectBar::Follow();
  RefreshCommandStates();
}

KeepOutput::KeepOutput() { ++g_keepOutput; }
KeepOutput::~KeepOutput() { --g_keepOutput; }
bool IsOutputKept() { return g_keepOutput > 0; }

// ---------------------------------------------------------------------------------------------------
// Settings dialog

INT_PTR SettingsDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  ProgramProperties& p = GetProgramProperties();
  switch (message) {
    case WM_INITDIALOG: {
      const bool boxes[9] = {p.unitsTips, p.notepadMethodTips, p.notepadObjectsTips, GetHighlightSetting(),
                             p.autoRepeatJournal, IsWelcomeShown(), p.saveBitmap, velto::IsBeepOff(),
                             p.writeCache};
      for (int i = 0; i < 9; ++i) CheckDlgButton(hwnd, 101 + i, boxes[i] ? BST_CHECKED : BST_UNCHECKED);
      if (InResearch()) EnableWindow(GetDlgItem(hwnd, 109), FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          auto on = [hwnd](int id) { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; };
          p.unitsTips = on(101);
          p.notepadMethodTips = on(102);
          p.notepadObjectsTips = on(103);
          p.highlight = on(104);
          SetHighlightSetting(p.highlight);
          p.autoRepeatJournal = on(105);
          SetWelcomeShow(on(106) ? '1' : '0');
          p.saveBitmap = on(107);
          velto::SetBeepOff(on(108));
          SetWriteCache(on(109));
          SavePropertySettings();
          EndDialog(hwnd, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(hwnd, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      EndDialog(hwnd, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------------------------------------------
// Services

bool OpenInNewDocument(const kvstring& name) {
  ShellWaitCursor wait;
  manager* m = CreateProjectManager();
  if (!m) return false;
  if (m->Open(name, false, true) && m->GetProject()) return true;
  RemoveManager(m);
  return false;
}

void OpenFileQuestion(HWND owner, const kvstring& oldName, const kvstring& newName) {
  kvstring text;
  LoadResString(text, 442, &oldName, &newName);
  if (MessageBox(owner, text.c_str(), ResText(44).c_str(), MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  DisableThreadPopups(nullptr);
  if (HWND frame = ShellFrame()) EnableWindow(frame, FALSE);
  OpenInNewDocument(newName);
  if (HWND frame = ShellFrame()) EnableWindow(frame, TRUE);
  EnableThreadPopups(nullptr);
}

int ShowProjectWindows(HWND, bool onlyInResearch) {
  project* p = CurrentProject();
  if (!p || !p->GetRoot()) return 0;
  if (onlyInResearch && !p->IsFixed()) return 0;
  // The project's 3-D view (the reference book is not in this build).
  if (kvShell && kvShell->GetFrame() && IsWindowVisible(kvShell->GetFrame())) velto::ui::BenchWindow::Open();
  return 0;
}

}  // namespace velto::frame
