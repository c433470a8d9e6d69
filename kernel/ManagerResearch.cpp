// The manager's research state and its journals: entering and leaving the research and the journal
// view, the journal to show, the frames written at output steps and the frame blocks begun at the start
// of a run.
//
// Journals are JournalSerialize objects recording the manager's project through a ProjectJournalSubject.
// Open modes as the manager uses them: 1 recorded into, 2 read (journal view), 3 kept without recording.
// Only journals in mode 1 receive frames.
#include "files/JournalSerialize.h"
#include "kernel/ProjectJournal.h"
#include "kernel/ProjectRun.h"
#include "kernel/Run.h"
#include "kernel/RunThread.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "platform/CacheFolder.h"
#include "platform/FileLocks.h"
#include "platform/Resources.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace kl = velto::kernel_link;

namespace {

void StatusText(int textId, bool force) {
  kvstring text;
  LoadResString(text, textId);
  if (const auto& f = GetManagerServices().statusText) f(text, force);
}

void ProgramState(int state) {
  // The status line keeps the program state when there is one to tell; else the state is only noted.
  if (const auto& f = GetManagerServices().programState) f(state);
  else kl::SetProgramState(state);
}

void ObjectPanel(int state) {
  if (const auto& f = GetManagerServices().objectPanel) f(state);
}

void UpdateProgressText() {
  if (const auto& f = GetManagerServices().updateProgressText) f();
}

HWND FocusWindow() {
  HWND focus = GetFocus();
  return focus ? focus : ShellFrame();
}

void RestoreCursor() {
  if (kvShell) kvShell->RestoreCursor();
}

std::string Native(const kvstring& name) { return platform::NativePath(name.ToUtf8()); }

void RemoveFile(const kvstring& name) {
  if (!name.IsEmpty()) DeleteFile(Native(name).c_str());
}

// The cache file's name for a local time: "cache (" + the ctime text with ':' as '.' and its line feed
// as a blank + ")".
kvstring CacheName(std::time_t now, int attempt) {
  char text[64] = {};
  std::tm local{};
  localtime_r(&now, &local);
  asctime_r(&local, text);
  for (char* c = text; *c; ++c) {
    if (*c == ':') *c = '.';
    if (*c == '\n') *c = ' ';
  }
  kvstring name = kvstring("cache (") + text + ")";
  if (attempt > 0) name += kvstring(" ") + kvstring(std::to_string(attempt + 1).c_str());
  return name;
}

}  // namespace

namespace {
std::int64_t g_cacheSpaceWarning = std::int64_t{2} << 30;
}  // namespace

void velto::kernel::SetCacheSpaceWarning(std::int64_t bytes) { g_cacheSpaceWarning = bytes; }

// A name nobody else holds, by its full path in this process's cache folder (the working folder changes
// as projects switch: the journal is deleted by the same name it was made under): the file is made here,
// exclusively and empty, so that the journal created under the name never writes through a link or over
// another program's file. Two journals made in the same second get a number behind the bracket. A disk
// with little room left for the journal is warned of (5300/97) before the run records into it.
kvstring MakeCacheFileName() {
  const std::time_t now = std::time(nullptr);
  std::string folder = platform::ProcessCacheFolder();
  if (folder.empty()) {
    std::error_code ec;
    folder = std::filesystem::temp_directory_path(ec).string();
  }
  const std::int64_t free = platform::FreeBytesAt(folder);
  if (free >= 0 && free < g_cacheSpaceWarning) {
    GetInfoDesk()->Add(5300, 97, kvstring(std::to_string(free >> 20).c_str()), kvstring::FromUtf8(folder));
    GetInfoDesk()->Flush();
  }
  const kvstring prefix = kvstring::FromUtf8(folder + "/");
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const kvstring name = prefix + CacheName(now, attempt);
    const std::string native = platform::NativePath(name.ToUtf8());
    const int fd = ::open(native.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return name;
  }
  return prefix + CacheName(now, 0);
}

// ===================================================================================================
// Journals of the manager

JournalSerialize* manager::NewJournal() {
  if (!journalSubject_) journalSubject_ = new velto::kernel::ProjectJournalSubject(this);
  auto* j = new JournalSerialize;
  j->SetSubject(journalSubject_);
  return j;
}

void manager::DeleteResearchJournal() {
  if (!researchJournal_) return;
  const kvstring name = researchJournal_->GetName();
  delete researchJournal_;
  researchJournal_ = nullptr;
  RemoveFile(name);
  if (researchJournalName_ == name) researchJournalName_ = kvstring();
}

void manager::DropJournals() {
  delete journal_;
  journal_ = nullptr;
  delete viewedJournal_;
  viewedJournal_ = nullptr;
  DeleteResearchJournal();
  RemoveFile(researchJournalName_);
  researchJournalName_ = kvstring();
  delete journalSubject_;
  journalSubject_ = nullptr;
}

void manager::ShowTitle(bool recording) {
  kvstring mark;
  if (recording) LoadResString(mark, 41);
  title_ = shortName_ + mark + " - " + GetProgramCaption();
  ShowFrameTitle(title_);
}

JournalSerialize* manager::GetJournal() const {
  if (viewedJournal_) return viewedJournal_;
  if (researchJournal_ && researchJournal_->GetFrameCount() > 0) return researchJournal_;
  if (journal_) return journal_;
  return researchJournal_;
}

bool manager::HasUnsavedResearch() const {
  if (!researchJournal_ || researchJournal_->GetFrameCount() == 0) return false;
  return !(journal_ && journal_->GetFrameCount() == researchJournal_->GetFrameCount());
}

bool manager::TruncateJournals() {
  if (researchJournal_) researchJournal_->Truncate();
  if (journal_) journal_->Truncate();
  return true;
}

// ===================================================================================================
// Frames

bool manager::WriteJournalFrames() {
  const bool project = journal_ && journal_->GetMode() == BinaryFile::kWrite;
  const bool research = researchJournal_ && researchJournal_->GetMode() == BinaryFile::kWrite;
  if (!project && !research) return true;
  // The frame holds the model's state: while a model exists the bodies read their motion from their
  // atoms as they write (run state 0: the atoms changed), and the run state is restored afterwards. An
  // accepted step (run state 4) has just copied every body's motion from its atom: the copies are written
  // as they are, not computed a second time.
  struct Refresh {
    explicit Refresh(::project* p)
        : p(p && p->GetModel() && p->GetRunState() < 4 ? p : nullptr), state(p ? p->GetRunState() : 0) {
      if (this->p) this->p->SetRunState(0);
    }
    ~Refresh() {
      if (p) p->SetRunState(state);
    }
    ::project* p;
    int state;
  } refresh(project_);
  if (project && !journal_->WriteFrame()) return false;
  if (research && !researchJournal_->WriteFrame()) return false;
  return true;
}

bool manager::WriteJournalFrame(int step) {
  if (project_) project_->ResetImages();
  if (!WriteJournalFrames()) return false;
  lastBroadcastTime_ = static_cast<float>(kl::GetModelTime());
  std::uint32_t bits = 0;
  std::memcpy(&bits, &lastBroadcastTime_, sizeof bits);
  ShellSendAll(6030, static_cast<WPARAM>(step), static_cast<LPARAM>(bits));
  UpdateProgressText();
  GetInfoDesk()->Flush();
  return true;
}

bool manager::OpenJournalsForRun(mvkPassport* runObject) {
  const velto::files::JournalCommand command = velto::kernel::MakeJournalCommand(runObject);
  if (journal_ && IsRecordChecked()) {
    // A journal without blocks is opened again for appending behind its project image.
    if (!journal_->HasBlocks() && !journal_->Open(journalName_, BinaryFile::kWrite, false)) {
      ShowFrameTitle(title_);
      return false;
    }
    if (!journal_->BeginBlock(command)) return false;
  }
  if (researchJournal_ && researchJournal_->GetMode() == BinaryFile::kWrite && !researchJournal_->BeginBlock(command)) {
    // The run goes on without its research journal: frames without their block would land in the
    // previous run's block or nowhere.
    researchJournal_->SetOpenMode(JournalSerialize::kKept);
    GetInfoDesk()->Flush();
    ShowFrameTitle(title_);
  }
  return true;
}

// ===================================================================================================
// Research state

bool manager::BeginResearch() {
  kl::SetStateNumber(1.0);
  kl::SetModelTime(0.0);
  StatusText(130, true);
  if (!project_ || !project_->Fixation(true, true)) {
    DeleteResearchJournal();
    GetInfoDesk()->Flush();
    CheckProjectButton(1210, true);
    ShellGrayCommand(1213);
    return false;
  }
  RebindProjectJournal();
  if (GetProgramProperties().writeCache && !researchJournal_ && (!journal_ || journal_->GetFrameCount() == 0)) {
    JournalSerialize* j = NewJournal();
    const kvstring name = MakeCacheFileName();
    if (j->Open(name, BinaryFile::kWrite, true)) {
      researchJournal_ = j;
      researchJournalName_ = name;
    } else {
      // The research goes on without its journal.
      GetInfoDesk()->Flush();
      ShowFrameTitle(title_);
      delete j;
      RemoveFile(name);
    }
  } else if (researchJournal_) {
    researchJournal_->SetOpenMode(BinaryFile::kWrite);
  }
  ObjectPanel(2);
  studyId = 0;
  project_->ResetImages();
  ShellSendAll(6027, 0, 0);
  ProgramState(0);
  ShowTitle(false);
  return true;
}

void manager::EndResearch(bool quiet) {
  delete journal_;
  journal_ = nullptr;
  delete viewedJournal_;
  viewedJournal_ = nullptr;
  DeleteResearchJournal();
  kl::SetStateNumber(0.0);
  kl::SetModelTime(0.0);
  if (!quiet) {
    StatusText(131, false);
    if (project_) project_->GearUndo();
    journalView_ = false;
  }
  AcceptStudyValues(true);
  ObjectPanel(1);
  if (!quiet) {
    ShellSendAll(6035, 0, 0);
    ShowTitle(false);
  }
}

bool manager::EnterJournalView() {
  if (researchJournal_ && journal_ &&
      (researchJournal_->GetFrameCount() == 0 || researchJournal_->GetFrameCount() == journal_->GetFrameCount())) {
    DeleteResearchJournal();
  }
  JournalSerialize* j = GetJournal();
  if (!j) {
    CheckProjectButton(1201, true);
    GetInfoDesk()->AddMessage(5600, 12);
    GetInfoDesk()->Show(FocusWindow(), 44, MB_ICONINFORMATION);
    return false;
  }
  if (project_ && project_->GetModel()) project_->DeleteModel();
  if (j->GetFrameCount() > 0) {
    j->SetOpenMode(BinaryFile::kRead);
    j->SeekFrame(0, false);
    std::int32_t code = 0;
    if (!j->ReadFrame(code)) {
      GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
      return false;
    }
  }
  journalView_ = true;
  UpdateFrameCommands(6027);
  ShellGrayCommand(1107);
  ShellGrayCommand(1103);
  ProgramState(0);
  if (viewedJournal_) {
    kvstring viewed;
    LoadResString(viewed, 31, &journalShortName_);
    title_ = shortName_ + viewed + " - " + GetProgramCaption();
    ShowFrameTitle(title_);
  } else {
    ShowTitle(false);
  }
  ShellSendAll(6028, 0, 0);
  ShellSendAll(6031, 0, 0);
  CheckProjectButton(1213, true);
  RestoreCursor();
  return true;
}

bool manager::LeaveJournalView() {
  if (kl::GetProgramState() != 0) AbortRun();
  if (viewedJournal_) {
    delete viewedJournal_;
    viewedJournal_ = nullptr;
  }
  bool shown = false;
  if (JournalSerialize* j = GetJournal()) {
    if (j->GetFrameCount() > 0) {
      shown = true;
      const std::int64_t last = j->GetFrameCount() - 1;
      if (j->GetCurrentFrame() != last) {
        j->SeekFrame(last, false);
        std::int32_t code = 0;
        if (!j->ReadFrame(code)) {
          RestoreCursor();
          return false;
        }
      }
      ShellSendAll(6031, static_cast<WPARAM>(static_cast<std::uint32_t>(last)), 0);
    }
    UpdateProgressText();
    j->SetOpenMode(JournalSerialize::kKept);
  }
  RefreshJournalBinding();
  // The frame shown is where the next computation starts.
  if (project_ && shown) velto::kernel::KeepBodiesAssembled(*project_);
  if (!project_ || !project_->MakeModel()) return false;
  if (GetProgramProperties().writeCache && !researchJournal_) {
    JournalSerialize* fresh = NewJournal();
    if (journal_) {
      researchJournal_ = fresh;
    } else {
      // Without a project journal to copy the research journal starts as a new file of its own.
      const kvstring name = MakeCacheFileName();
      if (fresh->Open(name, BinaryFile::kWrite, true)) {
        researchJournal_ = fresh;
        researchJournalName_ = name;
      } else {
        delete fresh;
        RemoveFile(name);
        GetInfoDesk()->Flush();
      }
    }
  }
  if (researchJournal_ && journal_) {
    RemoveFile(researchJournal_->GetName());
    const kvstring name = MakeCacheFileName();
    journal_->Flush();
    journal_->Close();
    const bool copied = researchJournal_->CopyTo(journalName_, name, true);
    journal_->CopyTo(journalName_, journalName_, false);
    journal_->SetOpenMode(JournalSerialize::kKept);
    if (copied) {
      researchJournal_->SetOpenMode(BinaryFile::kWrite);
      researchJournalName_ = name;
    } else {
      DeleteResearchJournal();
      RemoveFile(name);
    }
  } else if (researchJournal_) {
    researchJournal_->SetOpenMode(BinaryFile::kWrite);
  }
  journalView_ = false;
  UpdateFrameCommands(6027);
  ObjectPanel(2);
  ProgramState(0);
  CheckProjectButton(1201, true);
  ShowTitle(false);
  ShellSendAll(6031, 0, 0);
  RestoreCursor();
  return true;
}

bool manager::RefreshJournalBinding() {
  if (!journalView_) SetRecordChecked(false);
  ShowTitle(false);
  if (!journalView_) {
    DisableCommands(true);
    EnableCommands(true);
  }
  ShellEnableCommand(1107);
  ShellGrayCommand(1106);
  ShellSendAll(6029, 0, 0);
  return true;
}

// ===================================================================================================
// Binding, viewing and recording

bool manager::MergeResearchJournal() {
  if (!researchJournal_ || !journal_) return false;
  const kvstring source = researchJournal_->GetName();
  journal_->Close();
  researchJournal_->Flush();
  researchJournal_->Close();
  const bool ok = journal_->CopyTo(source, journalName_, false);
  delete researchJournal_;
  researchJournal_ = nullptr;
  RemoveFile(source);
  if (researchJournalName_ == source) researchJournalName_ = kvstring();
  SetFileAttributes(Native(journalName_).c_str(), FILE_ATTRIBUTE_NORMAL);
  return ok;
}

void manager::ShowJournalCommands(JournalSerialize* j) {
  if (j && j->HasBlocks()) {
    ShellEnableCommand(1206);
    ShellEnableCommand(1115);
  } else {
    GetInfoDesk()->Add(5300, 13, j ? j->GetName() : kvstring());
    ShellGrayCommand(1206);
    ShellGrayCommand(1115);
    const auto& bar = GetManagerServices().projectBar;
    if (HWND window = bar ? bar() : nullptr; window && IsWindow(window)) {
      SendMessage(window, TB_ENABLEBUTTON, 547, 0);
      SendMessage(window, TB_ENABLEBUTTON, 546, 0);
    }
  }
  GetInfoDesk()->Flush();
}

void manager::RebindProjectJournal() {
  // Leaving the research closed the project journal; the frames it recorded stay in the packed project's
  // file. A research begun without taking them up again would start a new journal over them: the next
  // recording would replace the file's frames instead of adding to them.
  assembly* root = GetRoot();
  if (journal_ || project_ != mainProject_ || journalName_.IsEmpty() || !(journalName_ == fileName_) || !root ||
      !root->TestFlags(assembly::kPacked)) {
    return;
  }
  // A file without frames is no journal to take up; what its reading queued is dropped.
  const int pending = GetInfoDesk()->GetCount();
  journal_ = NewJournal();
  if (!journal_->CopyTo(journalName_, journalName_, false) || !journal_->HasBlocks()) {
    delete journal_;
    journal_ = nullptr;
    GetInfoDesk()->SetTop(pending);
  }
}

bool manager::AttachJournal() {
  if (journal_) {
    RefreshJournalBinding();
    delete journal_;
    journal_ = nullptr;
  }
  SetJournalName(fileName_);
  // The journal takes the project file over for reading: the image was read, the header is not matched
  // (the objects come from the project's own index arrays).
  journal_ = NewJournal();
  if (!journal_->CopyTo(journalName_, journalName_, false)) {
    delete journal_;
    journal_ = nullptr;
    // The project opens without its results: told now, with the reason the reading gave, and not left
    // waiting in the queue of a run that shows nothing more.
    GetInfoDesk()->Add(5300, 78, fileName_);
    GetInfoDesk()->Flush();
    return false;
  }
  DeleteResearchJournal();
  StatusText(132, false);
  if (!project_->IsFixed()) {
    journalView_ = true;
    const bool begun = BeginResearch();
    journalView_ = false;
    if (!begun) {
      if (kvShell) kvShell->SwitchMenu(1001, 5);
      ProgramState(1);
      return false;
    }
  }
  if (!EnterJournalView()) return false;
  if (journal_->GetMode() == BinaryFile::kClosed) {
    ShellGrayCommand(1311);
    ShellGrayCommand(1312);
  }
  if (HWND client = kvShell ? kvShell->GetClient() : nullptr) SendMessage(client, WM_MDIREFRESHMENU, 0, 0);
  ShowJournalCommands(journal_);
  return true;
}

bool manager::OpenViewedJournal(const kvstring& name) {
  if (viewedJournal_ && !(journalName_ == name)) CloseViewedJournal(false, true);
  SetJournalName(name);
  delete viewedJournal_;
  viewedJournal_ = NewJournal();
  forceCalcDepth_ = 0;
  if (!viewedJournal_->OpenDataOnly(journalName_)) {
    GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
    CloseViewedJournal(true, true);
    return false;
  }
  StatusText(132, false);
  if (!EnterJournalView()) return false;
  if (HWND client = kvShell ? kvShell->GetClient() : nullptr) SendMessage(client, WM_MDIREFRESHMENU, 0, 0);
  ShowJournalCommands(viewedJournal_);
  return true;
}

bool manager::IsJournalOpenForReading() const {
  return viewedJournal_ && viewedJournal_->GetMode() == BinaryFile::kRead;
}

void manager::BeginForceCalc() {
  if (!IsJournalOpenForReading()) return;
  // The level is counted also when no force was computed: every Begin is paired with one Cancel.
  if (forceCalcDepth_++ != 0 || !project_) return;
  // The shown frame keeps its standing: its forces are computed, its state is not given up.
  const int shownState = project_->GetRunState();
  if (!project_->MakeModel()) return;
  const auto& run = GetManagerServices().runRootCommand;
  struct KeepState {
    ::project* p;
    int state;
    ~KeepState() {
      if (p->GetRunState() < state) p->SetRunState(state);
    }
  } keepState{project_, shownState};
  if (!run) return;
  // The forces belong to the shown frame of a stored journal: the journals of the research take no
  // frame of them.
  struct Hold {
    JournalSerialize* j;
    bool held;
    explicit Hold(JournalSerialize* journal) : j(journal), held(journal && journal->GetMode() == BinaryFile::kWrite) {
      if (held) j->SetOpenMode(JournalSerialize::kKept);
    }
    ~Hold() {
      if (held) j->SetOpenMode(BinaryFile::kWrite);
    }
  } holdProject(journal_), holdResearch(researchJournal_);
  run(project_->GetRoot(), kvstring("comForceAndAccelerate"));
}

void manager::CancelForceCalc() {
  if (!IsJournalOpenForReading()) return;
  if (--forceCalcDepth_ < 0) {
    forceCalcDepth_ = 0;
    ReportError("manager::CancelForceCalc"_kv);
  }
  if (forceCalcDepth_ == 0 && project_) project_->DeleteModel();
}

bool manager::CloseViewedJournal(bool runStartingLine, bool broadcast) {
  ShowTitle(false);
  ShellEnableCommand(1107);
  ShellGrayCommand(1106);
  if (broadcast) ShellSendAll(6029, 0, 0);
  delete viewedJournal_;
  viewedJournal_ = nullptr;
  if (runStartingLine) {
    if (const auto& f = GetManagerServices().runStartingLine) {
      if (const auto& clear = GetManagerServices().statusClear) clear();
      f();
    }
  }
  return true;
}

bool manager::SwitchJournalRecording() {
  // Bound but not open: the binding goes.
  if (journal_ && journal_->GetMode() == BinaryFile::kClosed) {
    ShowTitle(false);
    delete journal_;
    journal_ = nullptr;
    return true;
  }
  auto handOverResearch = [this] {
    if (!researchJournal_) return;
    if (researchJournal_->GetFrameCount() != journal_->GetFrameCount()) {
      MergeResearchJournal();
    } else {
      DeleteResearchJournal();
    }
  };
  if (journal_ && (journal_->GetMode() == BinaryFile::kRead || journal_->GetMode() == JournalSerialize::kKept)) {
    if (IsFileReadOnly(journalName_)) {
      if (readOnly_) {
        GetInfoDesk()->Add(5300, 74, fileName_);
        if (GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_OKCANCEL) == IDCANCEL) {
          SetRecordChecked(false);
          return false;
        }
      }
      SetFileAttributes(Native(journalName_).c_str(), FILE_ATTRIBUTE_NORMAL);
      // Opened while the file was read-only, the journal could only read it: opened again in place, it
      // can take the frames of the next runs.
      if (!journal_->CopyTo(journalName_, journalName_, false)) {
        SetRecordChecked(false);
        return false;
      }
    }
    handOverResearch();
    journal_->SetOpenMode(BinaryFile::kWrite);
    ShowTitle(true);
    SetRecordChecked(true);
    return true;
  }
  if (journal_ && journal_->GetMode() == BinaryFile::kWrite) {
    if (!journalView_) {
      SetRecordChecked(false);
      DisableCommands(true);
      EnableCommands(true);
      ShellEnableCommand(1107);
    } else {
      handOverResearch();
      journal_->SetOpenMode(BinaryFile::kWrite);
      SetRecordChecked(true);
      ShowTitle(true);
      return true;
    }
    if (GetProgramProperties().writeCache && !researchJournal_) {
      researchJournal_ = NewJournal();
      researchJournal_->SetFileName(journalName_);
    }
    if (researchJournal_ && journal_->HasBlocks()) {
      // Recording goes on into a research journal that starts as a copy of the project journal.
      const kvstring name = MakeCacheFileName();
      journal_->Flush();
      journal_->Close();
      if (researchJournal_->CopyTo(journalName_, name, true)) {
        researchJournal_->SetOpenMode(BinaryFile::kWrite);
        researchJournalName_ = name;
      } else {
        delete researchJournal_;
        researchJournal_ = nullptr;
        RemoveFile(name);
      }
      journal_->CopyTo(journalName_, journalName_, false);
    } else if (researchJournal_) {
      // Nothing recorded yet: the research journal starts a file of its own.
      delete researchJournal_;
      researchJournal_ = nullptr;
    }
    journal_->SetOpenMode(JournalSerialize::kKept);
    ShowTitle(false);
    return true;
  }
  // No project journal: the project file itself becomes the journal. Only a packed project's file
  // carries frames; any other project file would be overwritten by them.
  assembly* root = GetRoot();
  if (fileName_.IsEmpty() || !root || !root->TestFlags(assembly::kPacked)) {
    SetRecordChecked(false);
    return false;
  }
  SetJournalName(fileName_);
  SetFileAttributes(Native(journalName_).c_str(), FILE_ATTRIBUTE_NORMAL);
  journal_ = NewJournal();
  journal_->SetFileName(journalName_);
  if (researchJournal_ && researchJournal_->GetFrameCount() > 0) {
    if (!MergeResearchJournal()) {
      delete journal_;
      journal_ = nullptr;
      SetRecordChecked(false);
      return false;
    }
  } else {
    DeleteResearchJournal();
  }
  journal_->SetOpenMode(BinaryFile::kWrite);
  ShowTitle(true);
  SetRecordChecked(true);
  return true;
}

namespace velto::kernel {

void InstallJournalServices() {
  velto::model::GetProjectServices().dropJournals = [](manager* m) { m->DropJournals(); };
  velto::model::GetProjectServices().journalMode = [](const JournalSerialize* j) { return static_cast<int>(j->GetMode()); };
  velto::model::GetProjectServices().attachJournal = [](manager* m) { return m->AttachJournal(); };
  velto::model::GetProjectServices().deleteResearchJournal = [](manager* m) { m->DeleteResearchJournal(); };
  velto::model::GetProjectServices().endResearch = [](manager* m, bool quiet) { m->EndResearch(quiet); };
  // The frames of a run's output steps go into the journals of the running project (the kernel's output
  // step broadcasts 6030 itself).
  GetRunHooks().writeJournalFrame = [](double) {
    project* p = GetCurrentProject();
    manager* m = p ? p->GetManager() : GetCurrentManager();
    if (!m) return true;
    if (p) p->ResetImages();
    if (!m->WriteJournalFrames()) return false;
    // The objects' own monitors take the output step's row.
    if (p) p->UpdateAllMonitors();
    UpdateProgressText();
    GetInfoDesk()->Flush();
    return true;
  };
}

}  // namespace velto::kernel
