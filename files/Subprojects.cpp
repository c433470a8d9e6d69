// Subprojects: opening an assembly of the project as a project of its own, leaving it, and writing an
// assembly into its own file.
//
// While a subproject is open the manager edits its record's project: the file name, short name,
// modified flag and title are the subproject's, and the main project's are kept aside until it is left.
#include "files/ManagerSteps.h"
#include "files/ProjectManager.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>

namespace {

using velto::files::FlushToOutput;
using velto::files::ProgramState;
using velto::files::Status;

kvstring DottedName(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name);
  return name;
}

std::string Native(const kvstring& name) { return platform::NativePath(name.ToUtf8()); }

// The assemblies other than a that read the same file (compared as the program compares file names,
// ignoring letter case).
std::vector<assembly*> SharingAssemblies(project* p, assembly* a) {
  std::vector<assembly*> out;
  const kvstring key = a->GetFilePath().ToUpper();
  if (key.IsEmpty()) return out;
  for (assembly* x : velto::files::AssembliesOfProject(p))
    if (x != a && x->GetFilePath().ToUpper() == key) out.push_back(x);
  return out;
}

}  // namespace

namespace velto::files {

std::vector<assembly*> AssembliesOfProject(project* p) {
  std::vector<assembly*> out;
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return out;
  project* previous = GetCurrentProject();
  SetCurrentProject(p);
  saList<mvkPassport> all;
  root->AllChildren(all, 102, nullptr, false);
  SetCurrentProject(previous);
  for (mvkPassport* x : velto::model::detail::Items(all)) {
    mvkPassport* real = x->Dereference();
    if (auto* a = dynamic_cast<assembly*>(real ? real : x); a && std::find(out.begin(), out.end(), a) == out.end())
      out.push_back(a);
  }
  return out;
}

}  // namespace velto::files

void manager::EndResearchIfAny(bool quiet) {
  if (!project_ || !project_->IsFixed()) return;
  if (auto end = velto::model::GetProjectServices().endResearch)
    end(this, quiet);
  else
    project_->SetFixed(false);
}

// ===================================================================================================
// Opening a subproject

bool manager::StartSubproject(assembly* a) {
  if (!a || !mainProject_) return false;
  if (IsProjectBusy()) ReportError("manager.StartSubproject:нельзя в состоянии исследования проекта"_kv);
  if (assembly* root = GetRoot(); root && root->TestFlags(assembly::kPacked) && !a->TestFlags(assembly::kSubprojectMark))
    a->SetFlags(assembly::kSubprojectMark, true);
  if (!EndSubproject(false, false)) return false;

  subProject* record = FindSubproject(a);
  const kvstring file = a->GetFilePath();
  const kvstring path = file.ToUpper();
  // The file open as another subproject comes first: its record protects the file, which then reads as
  // read-only.
  bool shared = false;
  for (assembly* x : SharingAssemblies(mainProject_, a)) {
    shared = true;
    if (FindSubproject(x)) {
      GetInfoDesk()->Add(5400, 63, path, DottedName(a), DottedName(x));
      GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
      return true;
    }
  }
  if (!record && IsFileReadOnly(file)) {
    kvstring text, caption;
    LoadResString(text, 324, &path);
    LoadResString(caption, 44);
    HWND focus = GetFocus();
    MessageBox(focus ? focus : ShellFrame(), text.c_str(), caption.c_str(), MB_ICONINFORMATION);
    return true;
  }
  if (shared && (!record || !record->IsSubprojectModified())) {
    GetInfoDesk()->Add(5400, 58, path);
    if (GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNO) != IDYES) return true;
  }

  fileName_ = file;
  shortName_ = GetFileNameOfPath(file);
  starred_ = false;
  if (record) {
    modified_ = record->IsSubprojectModified();
    record->BuildLinks(false);
  } else {
    modified_ = false;
    SetBuildingSubprojectRecord(true);
    record = new subProject(a, mainProject_, false);
    subprojects_.push_back(record);
    SetBuildingSubprojectRecord(false);
  }
  currentSubproject_ = record;
  project_ = record->GetProject();
  SetCurrentProject(project_);
  if (modified_ && !shortName_.IsEmpty()) {
    shortName_ += "*";
    starred_ = true;
  }
  title_ = shortName_ + " - " + GetProgramCaption();
  ShowFrameTitle(title_);
  if (kvShell) kvShell->SwitchMenu(1001, 5);
  ShellSendAll(6054, 0, 0);
  ShellSendAll(6025, 0, 0);
  ShellSendAll(6042, 0, 0);
  ProgramState(1);
  return true;
}

// ===================================================================================================
// Assemblies changed by a study

void manager::KeepStudyRecords(const std::vector<mvkPassport*>& assemblies) {
  // The records belong to the main project; with a subproject open its links stay as they are.
  if (!mainProject_ || project_ != mainProject_) return;
  for (mvkPassport* o : assemblies) {
    auto* a = dynamic_cast<assembly*>(o);
    if (!a || a == mainProject_->GetRoot() || FindSubproject(a)) continue;
    SetBuildingSubprojectRecord(true);
    auto* record = new subProject(a, mainProject_, false);
    SetBuildingSubprojectRecord(false);
    subprojects_.push_back(record);
    record->RestoreLinks(false);
    // The study's values live in the assembly's file, which the project's own save does not write.
    record->SetModified(true);
  }
  SetCurrentProject(mainProject_);
}

// ===================================================================================================
// Leaving a subproject

bool manager::EndSubproject(bool forGood, bool silent) {
  subProject* record = currentSubproject_;
  if (!record) return true;
  EndResearchIfAny(false);
  assembly* a = record->GetRoot();

  // The main project takes the subproject's order (new objects follow the assembly).
  mainProject_->SetOrder(record->GetMergedOrder());

  bool reopen = false;
  if (modified_) {
    const kvstring path = a->GetFilePath().ToUpper();
    bool asked = false;
    if (!silent) {
      const std::vector<assembly*> sharing = SharingAssemblies(mainProject_, a);
      if (!sharing.empty()) {
        asked = true;
        GetInfoDesk()->Add(5400, 59, path);
        const int answer = GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) return false;
        if (answer == IDYES) {
          // Written into the shared file; the whole project is read again so that every assembly of
          // that file shows the new contents.
          record->SetSharedFileMark(true);
          if (!SaveEdited()) return false;
          reopen = true;
        } else {
          GetInfoDesk()->Add(5400, 64, path);
          if (GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNO) == IDYES) {
            const auto& saveAs = GetManagerServices().saveWorkAssembly;
            if (!saveAs || !saveAs(*this) || modified_) return false;
          }
        }
      }
    }
    if (!reopen && !asked) {
      GetInfoDesk()->Add(5400, 60, DottedName(a), path);
      if (GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNO) == IDYES && !Save()) {
        // The changes are not lost: the subproject stays open.
        FlushToOutput();
        return false;
      }
    }
  } else if (!silent) {
    reopen = record->HasSharedFileMark();
  }

  if (!silent) {
    const int restored = record->RestoreLinks(false);
    if (restored == 0) {
      record->BuildLinks(false);
      FlushToOutput();
      return false;
    }
    if (restored == 2) FlushToOutput();
  } else {
    record->RestoreLinks(false);
  }

  const bool changed = modified_;
  currentSubproject_ = nullptr;
  fileName_ = mainFileName_;
  shortName_ = mainShortName_;
  starred_ = false;
  modified_ = mainModified_;
  project_ = mainProject_;
  SetCurrentProject(mainProject_);
  SetCurrentSubprojectRoot(nullptr);
  if (silent || forGood) {
    std::erase(subprojects_, record);
    delete record;
  } else {
    record->SetModified(changed);
  }
  if (assembly* root = mainProject_->GetRoot()) root->EnterWorkAssembly();

  if (reopen) {
    Open(mainFileName_, true, true);
    return true;
  }
  if (!silent) {
    if (shortName_.IsEmpty()) {
      kvstring untitled;
      LoadResString(untitled, 8);
      title_ = untitled + " - " + GetProgramCaption();
      ShowFrameTitle(title_);
    } else if (modified_) {
      SetModified(true);
    } else {
      title_ = shortName_ + " - " + GetProgramCaption();
      ShowFrameTitle(title_);
    }
    ShellSendAll(6054, 0, 0);
    ShellSendAll(6025, 1, 0);
    ShellSendAll(6042, 0, 0);
  }
  return true;
}

// ===================================================================================================
// Writing an assembly into its own file

bool manager::SaveSubproject(assembly* a) {
  if (!a || !project_) return false;
  if (a == project_->GetRoot()) ReportError("manager.SaveSubproject:запись корневого агрегата"_kv);
  subProject* record = FindSubproject(a);
  const kvstring keptFile = fileName_;
  const kvstring keptShort = shortName_;
  const bool keptStar = starred_;
  subProject* open = currentSubproject_;
  if (open) open->RestoreLinks(false);

  bool made = false;
  if (!record) {
    SetBuildingSubprojectRecord(true);
    record = new subProject(a, mainProject_, true);
    made = true;
    SetBuildingSubprojectRecord(false);
  }
  fileName_ = a->GetFilePath();
  if (!made) record->BuildLinks(true);
  project_ = GetCurrentProject();
  mvkPassport* owner = a->GetOwner();
  a->SetOwner(nullptr);
  Status(128);

  // The file keeps its mark (an open subproject's file is marked open while it is open): this program's
  // own marks do not stand in the way of the write, a file open in another running program is not written
  // (and one that cannot be written fails in the writer).
  bool ok = !fileName_.IsEmpty();
  if (ok && platform::IsFileMarkedByOther(Native(fileName_))) {
    GetInfoDesk()->Add(5300, 18, fileName_);
    ok = false;
  }
  if (ok) {
    const velto::files::ProjectFileKind kind = velto::files::KindOfProjectFile(fileName_);
    if (kind == velto::files::ProjectFileKind::Text)
      ok = velto::files::WriteProjectTextFile(record->GetProject(), fileName_);
    else if (kind == velto::files::ProjectFileKind::Cad)
      ok = false;
    else
      ok = velto::files::WriteProjectImageFile(record->GetProject(), fileName_, kind == velto::files::ProjectFileKind::Packed);
  }
  if (ok) ProgramState(1);

  a->SetOwner(record->GetOwner() ? record->GetOwner() : owner);
  record->RestoreLinks(true);
  if (ok) record->SetModified(false);
  if (made) {
    std::erase(subprojects_, record);
    delete record;
  }

  if (open) {
    open->BuildLinks(false);
    project_ = open->GetProject();
    SetCurrentProject(project_);
  } else {
    modified_ = mainModified_;
    project_ = mainProject_;
    SetCurrentProject(mainProject_);
    if (assembly* root = mainProject_->GetRoot()) root->EnterWorkAssembly();
  }
  fileName_ = keptFile;
  shortName_ = keptShort;
  starred_ = keptStar;
  if (!ok) {
    if (GetInfoDesk()->count() > 0) GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
    return false;
  }
  ShellSendAll(6036, 0, reinterpret_cast<LPARAM>(a));
  return true;
}

// ===================================================================================================
// The open subproject saved under another name

void manager::TakeSubprojectFileName(assembly* root) {
  if (!root || root->IsImported() || !currentSubproject_) return;
  mvkPassport* nameString = root->GetParameterCount() > 0 ? root->GetParameterRaw(0) : nullptr;
  if (!nameString || root->GetFilePath().ToUpper() == fileName_.ToUpper()) return;
  bool usedElsewhere = false;
  for (mvkPassport* u : velto::model::detail::Items(nameString->GetUsers())) usedElsewhere = usedElsewhere || u != root;
  if (usedElsewhere) {
    auto* fresh = new mvkStringDef(-1, nullptr);
    fresh->SetString(fileName_);
    mvkPassport::MarkAnonymous(fresh, false);
    mainProject_->InsertBefore(root, fresh);
    if (mvkPassport* owner = root->GetOwner()) owner->SetChild(fresh, false);
    root->SetParameter(0, fresh, true);
  } else if (auto* text = dynamic_cast<mvkString*>(nameString)) {
    text->SetString(fileName_);
  }
  root->SetFilePath(fileName_);
  // The assembly holds what was just written there: it counts as read from the new name, or its next
  // check would read that file again over the objects and links it has.
  root->SetReadState(true, fileName_);
  currentSubproject_->SetSharedFileMark(false);
  mvkPassport* owner = currentSubproject_->GetOwner();
  if (owner && owner == mainProject_->GetRoot()) {
    mainModified_ = true;
  } else if (subProject* holder = FindSubproject(owner)) {
    holder->SetModified(true);
  } else if (auto* holder2 = dynamic_cast<assembly*>(owner)) {
    SaveSubproject(holder2);
  }
}
