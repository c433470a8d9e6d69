// The project manager.
//
// A manager owns one open project: the `project` with its root assembly, the project's file names, its
// journals, the run settings of its calculations and the windows that belong to it. The shell keeps one
// document per manager; any number of managers may exist and exactly one of them, or none, is current.
// Switching between projects goes through manager::MakeCurrent, which hides the windows of the old
// project, swaps the model time and the state number and shows the windows of the new one.
//
// The record, the switching, the title, the program settings ("Properties", "Import") and the frame's
// command states live in model/Manager.cpp. Opening, creating, reloading, closing, saving and packing
// read and write project files and live with the file formats (files/ProjectManager.cpp); the model
// library never calls them.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class assembly;
class mvkPassport;
class mvkBaseVariable;
class project;
class JournalSerialize;
class Integrator;
namespace velto::files {
class JournalSubject;
}

class subProject;  // model/Subproject.h

// The tolerances of the equilibrium search that a project's text and binary forms carry: the largest
// acceleration allowed at rest (absolute, and relative to its value at the start of the search) and what
// may be left to move when the search ends, relative to the model's length.
struct EquilibriumTolerances {
  double absolute = 0.01;
  double relative = 0.01;
  double rest = 1e-11;
  bool operator==(const EquilibriumTolerances&) const = default;
  // Every tolerance is a finite number above zero.
  bool IsValid() const;
};

class manager {
 public:
  manager();
  ~manager();
  manager(const manager&) = delete;
  manager& operator=(const manager&) = delete;

  // ===== Switching =====

  // Makes next current (null: no project is current). Refused, with a message box, while the current
  // project computes (commandLockCount) or plays a journal back; false then and for null.
  static bool MakeCurrent(manager* next);
  // True while a project that is not the current one announces its closing (broadcast 6026): the frame
  // keeps the current project's title, menu and command states.
  static bool IsBackgroundClose() { return backgroundClose_; }

  // ===== Names, title, modified flag =====

  kvstring GetFileName() const { return fileName_; }
  kvstring GetShortName() const { return shortName_; }
  const kvstring& GetTitle() const { return title_; }
  const kvstring& GetMainFileName() const { return mainFileName_; }
  bool IsModified() const { return modified_; }
  bool IsMainModified() const { return mainModified_; }
  bool IsReadOnly() const { return readOnly_; }
  // The flag; the short name carries one "*" in the title while it is set.
  void SetModified(bool modified);
  // An object is being deleted from the project: the assemblies on its owner chain drop it from their
  // filter lists and forget it as their ground body.
  void DropObjectReferences(mvkPassport* obj);
  // fileName and shortName (and the main names when the current project is a main project); the title
  // becomes the short name + " - " + the program caption (the window text is not changed).
  void SetFileName(const kvstring& name);

  // ===== Projects =====

  project* GetProject() const { return project_; }
  // The project of the file (equals GetProject unless a subproject is open).
  project* GetMainProject() const { return mainProject_; }
  void SetMainProject(project* p) { mainProject_ = p; }
  // The subproject being edited; null while the main project is edited.
  subProject* GetCurrentSubproject() const { return currentSubproject_; }
  void SetCurrentSubproject(subProject* s) { currentSubproject_ = s; }
  // The subproject records (owned by the manager).
  std::vector<subProject*>& GetSubprojects() { return subprojects_; }
  // The record whose assembly is p; null when none.
  subProject* FindSubproject(mvkPassport* p) const;

  // ===== Subprojects (files/Subprojects.cpp; the checks in model/Manager.cpp) =====

  // Opens assembly a as the subproject being edited (the open one is left first); true also when the user
  // chose not to open it, false when leaving the open one failed.
  bool StartSubproject(assembly* a);
  // Leaves the open subproject (forGood: its record goes; silent: no questions, the record goes); false
  // when the user cancelled or the assembly could not take its place again (it stays open).
  bool EndSubproject(bool forGood, bool silent);
  // Writes assembly a into its own file, with its links to the rest of the project undone for the write;
  // false when the file could not be written (the manager and the links are as before).
  bool SaveSubproject(assembly* a);
  // The assemblies whose values a study changed get a kept record each (one that has none yet), marked
  // changed, so that closing the project asks to write them into their files.
  void KeepStudyRecords(const std::vector<mvkPassport*>& assemblies);
  // Asked before an object is deleted with its dependants, and after an editor changed an object.
  bool CanDeleteObject(mvkPassport* p);
  bool CheckObjectEditable(mvkPassport* p);
  // The root assembly of the edited project; null without one.
  assembly* GetRoot() const;

  // ===== Journals (bound by the journal commands) =====

  bool IsJournalView() const { return journalView_; }
  // A stored journal is viewed and open for reading (kernel/ManagerResearch.cpp).
  bool IsJournalOpenForReading() const;
  // The journal to show or play: the viewed journal; else the research journal when it holds frames;
  // else the project journal; else the (empty) research journal; else null.
  JournalSerialize* GetJournal() const;
  // The three journals themselves (null when absent).
  JournalSerialize* GetProjectJournal() const { return journal_; }
  JournalSerialize* GetViewedJournal() const { return viewedJournal_; }
  JournalSerialize* GetResearchJournal() const { return researchJournal_; }
  // Deletes the research journal object and its file (kernel/ManagerResearch.cpp).
  void DeleteResearchJournal();
  const kvstring& GetJournalName() const { return journalName_; }
  void SetJournalName(const kvstring& name);

  // ===== Research and journal view (kernel/ManagerResearch.cpp) =====

  // Editing -> research: the project is prepared for computation (and a research journal made when
  // the "WriteCache" setting asks for one); false leaves the project in editing.
  bool BeginResearch();
  // Research or journal view -> editing; quiet (the project closes) leaves the project's research state,
  // the journal-view flag and the title to the caller.
  void EndResearch(bool quiet);
  // Research -> journal view (the first frame of the journal to show is loaded) and back (the last one).
  bool EnterJournalView();
  bool LeaveJournalView();
  // Records the model state into every journal in recording mode, then broadcasts 6030 (wParam step,
  // lParam the model time as float bits). WriteJournalFrames records without the broadcast.
  bool WriteJournalFrame(int step);
  bool WriteJournalFrames();
  // At the start of a run: the project journal (when recording is switched on) and the research journal
  // each begin a frame block named after the run object (null: an unnamed block). False when the project
  // journal cannot record (its desk message is pending); the research journal's failure only costs it
  // the run.
  bool OpenJournalsForRun(mvkPassport* runObject);
  // The same, under the name the commands use.
  bool RecordCommand(mvkPassport* command) { return OpenJournalsForRun(command); }
  // After a change of the journals' binding: the record button, the title, the command states, 6029.
  bool RefreshJournalBinding();
  // The project file just opened is a journal (a packed project carrying frames): it becomes the project
  // journal, the research begins and the journal view shows its first frame. False when the journal
  // cannot be read or the research cannot begin (the project stays open for editing).
  bool AttachJournal();
  // At the start of a research: a packed project whose file carries the frames of a project journal that
  // leaving the research closed takes that journal up again (nothing when the file carries none).
  void RebindProjectJournal();
  // A stored journal opened for viewing only (its data matched with this project), and closed again;
  // runStartingLine runs the root's starting-line command afterwards, broadcast sends 6029.
  bool OpenViewedJournal(const kvstring& name);
  bool CloseViewedJournal(bool runStartingLine, bool broadcast);
  // The record button: recording into the project journal is switched on (the project file of a packed
  // project becomes its journal) or off; false when the user refused or recording is not possible.
  bool SwitchJournalRecording();
  // The journal command of the frame (it changes nothing).
  bool HandleJournalCommand(int) { return true; }
  // Closes and deletes the three journals (the research journal's file too); the project leaves.
  void DropJournals();
  // A research journal holds frames that no project journal has.
  bool HasUnsavedResearch() const;
  // Removes every frame of the research journal and the project journal.
  bool TruncateJournals();
  // Whether the project tool bar's record button (1107) is checked; without a tool bar the last state
  // the manager gave it.
  bool IsRecordChecked() const;
  void SetRecordChecked(bool on);

  // ===== Runs (kernel/ManagerRun.cpp) =====

  // The "normal" dynamics run from the model time for the run duration; in journal view the shown
  // journal is played back instead.
  bool RunDynamics();
  // The "equilibrium" run to the manager's state conditions, or, when it has none, to those of the
  // project's first equilibrium command; refused (5200, 90) without any, unless wholeModel is set (an
  // equilibrium command with an empty list: the whole free model is searched).
  bool RunEquilibrium(bool wholeModel = false);
  // After a study changed scalars (studyId set): asks whether to keep the new values (Yes: the scalars
  // take them for good, the research is entered again; No: at the end of the research the marks go;
  // Cancel, offered in research only: false). True without a study or marked scalars.
  bool AcceptStudyValues(bool atEnd);
  // The state conditions of the equilibrium search (conditions of the project, switched on while it
  // runs).
  void SetStateConditions(const std::vector<mvkPassport*>& list) { stateConditions = list; }
  std::vector<mvkPassport*> stateConditions;
  // Top-level windows of this project hidden while another project is current.
  std::vector<HWND> GetHiddenWindows() const { return hiddenWindows_; }

  // ===== Run state =====

  int GetCommandLockCount() const { return commandLockCount_; }
  int GetLightLockCount() const { return commandLockCount2_; }
  // The command lock (nesting). Full: the lock of a computation or a playback, which greys every command
  // that could disturb it; light: only closing the frame and command 1699. Every Disable is paired with
  // one Enable of the same kind; the commands come back only when the count returns to 0.
  void DisableCommands(bool full = true);
  void EnableCommands(bool full = true);
  double GetSavedModelTime() const { return savedModelTime_; }
  double GetSavedStateNumber() const { return savedStateNumber_; }
  HWND GetActiveChild() const { return activeChild_; }
  // The integrator of dynamics runs, made with the current run settings when there is none (null
  // when no kernel is installed or the settings are refused).
  Integrator* GetIntegrator();
  // Deletes the integrator (the next GetIntegrator makes one again).
  void DropIntegrator();
  // The step in use by a running calculation; 0 when none runs.
  double GetCurrentStep() const;
  bool IsProjectBusy() const;
  bool IsPackedJournalFree() const;
  bool IsPackedJournalRecording() const;
  // One level of force calculation on the shown frame of a viewed journal (nothing otherwise): the first
  // level makes the computational model and runs the root's "comForceAndAccelerate", the last one deletes
  // the model again. An unbalanced Cancel is a program error (kernel/ManagerResearch.cpp).
  void BeginForceCalc();
  void CancelForceCalc();
  int GetForceCalcDepth() const { return forceCalcDepth_; }

  // ===== Files (files/ProjectManager.cpp) =====

  // Opens the project file into this manager (quiet: no questions; openView: the view window after).
  bool Open(const kvstring& name, bool quiet, bool openView);
  // A new empty project.
  bool New();
  // Reads the project again: from its file, or (fromFile false and unsaved changes, or no name) from its
  // own current state through a temporary buffer file.
  bool Reload(bool fromFile);
  // Reads the project again from another text file (the text editor's file): the new project takes the
  // old one's place only when the whole text reads; the manager's file names stay as they are. False
  // (the old project untouched) after the reader's messages.
  bool ReloadText(const kvstring& source);
  // Closes the project; false when the user cancelled or a save failed (the project stays open).
  bool Close(bool ask);
  // Saves the edited project under its file name. True also when the user chose not to save in a
  // question; false whenever the file was not completely written.
  bool Save();
  // Writes the main project as a copy `name` in the form its extension names (the manager's names are not
  // touched): packed for ".vpp", the binary image for ".vbp", the text form for ".vlr"; a name of any
  // other kind is refused (5700, 2), since the copy could not be opened under it.
  bool Packing(const kvstring& name);
  // Turns the project into a new unnamed, modified project without the packed mark and journal.
  bool Unpack();
  bool CopyResearchJournalTo(const kvstring& name);

  // ===== Run settings (dialogs of the integration parameters) =====

  double initialStep = 0.01;
  double minStep = 0.0001;
  double maxStep = 0.1;
  double constantStep = 0.01;
  double eventSetting1 = 0.0;
  double eventSetting2 = 0.0;
  double absTolerance = 0.001;
  double relTolerance = 0.001;
  std::int32_t methodIndex = 2;
  double runDuration = 1.0;
  std::int32_t runCount = 1;
  double eqInitialStep = 0.0001;
  double eqMinStep = 1e-8;
  double eqMaxStep = 100.0;
  double eqAbsTolerance = 0.01;
  double eqRelTolerance = 0.01;
  std::int32_t eqIterations = 100;
  bool eqUsePrediction = true;
  std::int32_t eqPredictionPoints = 4;
  std::int32_t eqStepsPerPoint = 5;
  // What may be left to move when the equilibrium search ends, relative to the model's length (the page
  // of the equilibrium settings shows no field for it; the project's forms and the command line set it).
  double eqRestTolerance = 1e-11;
  std::int32_t studyId = 0;
  // The equilibrium tolerances above as the project's forms carry them.
  EquilibriumTolerances GetEquilibriumTolerances() const { return {eqAbsTolerance, eqRelTolerance, eqRestTolerance}; }
  void SetEquilibriumTolerances(const EquilibriumTolerances& t) {
    eqAbsTolerance = t.absolute;
    eqRelTolerance = t.relative;
    eqRestTolerance = t.rest;
  }
  // Setting the constant step also sets the initial step.
  void SetConstantStep(double step) {
    constantStep = step;
    initialStep = step;
  }

 private:
  friend class ManagerAccess;  // the file operations (files/ProjectManager.cpp)

  // The save without the question about a subproject file that other assemblies read too.
  bool SaveEdited();
  // Leaves the research state of the edited project (through the kernel when it is installed).
  void EndResearchIfAny(bool quiet);
  // After the open subproject was saved under another name: its assembly takes that name, and the
  // assembly that holds it is marked changed (or saved, when it is no open project).
  void TakeSubprojectFileName(assembly* root);

  // A new journal object that records this manager's project (kernel/ManagerResearch.cpp).
  JournalSerialize* NewJournal();
  // The research journal's frames become the project journal's: the project journal is reopened as a
  // copy of the research journal's file under journalName, the research journal and its file go.
  bool MergeResearchJournal();
  // After a journal was bound for viewing: the journal commands by whether it holds runs.
  void ShowJournalCommands(JournalSerialize* j);
  // title := short name [+ text 41 while recording] + " - " + the program caption; shown.
  void ShowTitle(bool recording);

  std::int32_t commandLockCount_ = 0;
  std::int32_t commandLockCount2_ = 0;
  std::int32_t forceCalcDepth_ = 0;
  HWND activeChild_ = nullptr;
  double savedModelTime_ = 0.0;
  double savedStateNumber_ = 0.0;
  std::vector<HWND> hiddenWindows_;
  std::vector<HWND> hiddenChildren_;  // MDI children of this project that were visible when it was left
  std::vector<subProject*> subprojects_;
  subProject* currentSubproject_ = nullptr;
  project* mainProject_ = nullptr;
  kvstring mainFileName_;
  kvstring mainShortName_;
  bool mainModified_ = false;
  project* project_ = nullptr;
  kvstring fileName_;
  kvstring shortName_;
  inline static bool backgroundClose_ = false;
  bool starred_ = false;  // shortName_ ends with the modified marker "*" added to it
  bool modified_ = false;
  bool readOnly_ = false;
  kvstring title_;
  kvstring journalName_;
  kvstring journalShortName_;
  JournalSerialize* journal_ = nullptr;
  JournalSerialize* viewedJournal_ = nullptr;
  JournalSerialize* researchJournal_ = nullptr;
  kvstring researchJournalName_;
  bool journalView_ = false;
  kvstring reloadSource_;  // the file ReloadText reads; empty otherwise
  Integrator* integrator_ = nullptr;
  std::vector<HWND> eqWindows_;
  mvkBaseVariable* eqVariable_ = nullptr;
  bool recordChecked_ = false;
  float lastBroadcastTime_ = 0.0f;
  // Reaches the project's objects for the journals (made with the first journal, kernel side).
  velto::files::JournalSubject* journalSubject_ = nullptr;
};

// ===== Program-wide state kept with the manager =====

// The current manager; null when none. (The current project is GetCurrentProject, ProjectLeast.h.)
manager* GetCurrentManager();
// Every manager that exists, in creation order.
const std::vector<manager*>& GetManagers();
// Makes m current (manager::MakeCurrent); the result of the switch.
bool SetCurrentManager(manager* m);
// The root assembly of the current project when that project is a subproject; null otherwise.
assembly* GetCurrentSubprojectRoot();
void SetCurrentSubprojectRoot(assembly* a);

// The file-name part of a path (the text after the last "\" or "/").
kvstring GetFileNameOfPath(const kvstring& path);
// The folder part of a path (the text before the last "\" or "/"); a bare drive ("C:") keeps its "\".
kvstring GetFolderOfPath(const kvstring& path);
// Two backslashes side by side anywhere in the text (a network path, or a mistyped one).
bool HasDoubleBackslash(const kvstring& path);
// A file that cannot be written, or that a running program (this one included) holds open; false when
// the file cannot be found.
bool IsFileReadOnly(const kvstring& name);
// The name made absolute against the working folder (empty and absolute names are returned as given), so
// that it names the same file whichever folder is the working folder later.
kvstring AbsoluteFileName(const kvstring& name);
// A file the project names (a data file beside it): a relative name is taken in the folder of the current
// project's file, as the project's tables and subprojects are; absolute names, and every name while the
// project has no file, are returned as given.
kvstring InProjectFolder(const kvstring& name);
// The program caption used in titles (the shell's title; "Velto" without a shell).
kvstring GetProgramCaption();
// Shows a title as the frame's text (nothing without a frame).
void ShowFrameTitle(const kvstring& title);

// ===== Program settings ("Properties" and "Import" under the program's registry root) =====

struct ProgramProperties {
  bool saveBitmap = true;
  bool autoRepeatJournal = false;
  bool highlight = true;
  bool unitsTips = true;
  bool notepadMethodTips = true;
  bool notepadObjectsTips = true;
  bool writeCache = true;
  std::int32_t triangulationDeflection = 0;
};
ProgramProperties& GetProgramProperties();
// Read and write the registry values; a key or value that cannot be read leaves the setting as it is.
void LoadPropertySettings();
void SavePropertySettings();
void LoadImportSettings();
void SaveImportSettings();
// Stores the "WriteCache" setting (the research journal of the current manager is dropped when off).
void SetWriteCache(bool on);

// ===== Frame command states =====

// Enables and greys the frame's commands for the broadcasts 6025 (a project opened or became current),
// 6026 (the project closes), 6027 (research or journal view) and 6035 (editing again); every other
// message changes nothing.
void UpdateFrameCommands(unsigned message);
// Checks (or unchecks) a check button of the project tool bar.
void CheckProjectButton(int id, bool on);

// ===== Services of the windows above the model that the manager calls (each optional) =====

struct ManagerServices {
  // Status line: a text (force replaces an error text), clearing it, and the program state 0..9.
  std::function<void(const kvstring& text, bool force)> statusText;
  std::function<void()> statusClear;
  std::function<void(int state)> programState;
  // The object panel for the no-project (0), editing (1) or research (2) state.
  std::function<void(int state)> objectPanel;
  // The project's view window (the frame's view command).
  std::function<void()> openView;
  // The project text editor: visible; holding unsaved text.
  std::function<bool()> textEditorVisible;
  std::function<bool()> textEditorModified;
  // The output window: exists; shown; emptied.
  std::function<bool()> hasOutputWindow;
  std::function<void()> showOutputWindow;
  std::function<void()> clearOutputWindow;
  // The project tool bar window (check buttons of the project modes).
  std::function<HWND()> projectBar;
  // The playback panel refresh (journal view).
  std::function<void()> refreshPlayback;
  // The project tool bar's output interval (field 103) and run duration (field 101). Without a tool bar
  // the manager's runCount (refused with desk (5400, 94) unless positive) and runDuration. A reader that
  // fails has queued its desk message.
  std::function<bool(manager& m, int& count)> readCountField;
  std::function<bool(manager& m, double& duration)> readRunDuration;
  // The root's starting-line command is run when it exists and can run now (a viewed journal closed).
  std::function<void()> runStartingLine;
  // The command of that name in the root assembly is run when it exists and can run now (the status line
  // cleared first); false when it did not run or failed.
  std::function<bool(assembly* root, const kvstring& name)> runRootCommand;
  // The run panel made ready before a dynamics run; false: the run does not start.
  std::function<bool()> prepareRunPanel;
  // The run panel's playback call-back (journal view, on the run thread); without one the shown journal
  // is read frame by frame to its last frame.
  std::function<bool()> playJournal;
  // The running analysis task or command; null when none.
  std::function<mvkPassport*()> runningTask;
  // A local reference command for an equilibrium run, whose frame block carries it; without the entry
  // the block names no command.
  std::function<std::unique_ptr<mvkPassport>()> equilibriumCommand;
  // The playback bar's step commands off (false) and on (true) with the full command lock.
  std::function<void(bool on)> playbackSteps;
  // The status line shows the model time and the run's progress.
  std::function<void()> updateProgressText;
  // The frame's save of the manager's work assembly (its project, or the open subproject's assembly)
  // under a name asked for; true when it was written. Without it a project without a file name and an
  // open subproject cannot be saved elsewhere.
  std::function<bool(manager& m)> saveWorkAssembly;
  // The frame's command states were changed for a project broadcast (its message), or for the command
  // lock being taken or given back (0): the frame settles every command from the program's state.
  std::function<void(unsigned message)> commandStatesChanged;
};
ManagerServices& GetManagerServices();

// The bar-run flag: set while the project tool bar's run button (command 304) runs a dynamics command;
// the run then keeps the remembered run duration.
bool IsBarRunActive();
void SetBarRunActive(bool on);
// Greys every command that could disturb a computation (the full command lock).
void GrayBusyCommands();
// Redraws the project tool bar and, on the shell's thread, lets the interface run one step.
void RefreshAfterUnlock();
