// Opening, creating, reloading, closing, saving and packing projects; creating managers; the welcome
// dialog and the last project.
#include "files/ProjectManager.h"

#include "expressions/Expression.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/ManagerSteps.h"
#include "files/TextForm.h"
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/FileServices.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "model/UnitSystem.h"
#include "model/saFile.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Node.h"
#include "platform/Allocator.h"
#include "platform/FileLocks.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "platform/WinGdi.h"
#include "platform/WinRichEdit.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<bool(const kvstring&)> g_saveFault;
kvstring g_welcomeLastProject;

// ----- small services -----

using velto::files::ProgramState;
using velto::files::Status;

void ObjectPanel(int state) {
  if (const auto& f = GetManagerServices().objectPanel) f(state);
}

bool TextEditorVisible() {
  const auto& f = GetManagerServices().textEditorVisible;
  return f && f();
}

void SwitchMenu(int id, int windowMenuPos) {
  if (kvShell) kvShell->SwitchMenu(id, windowMenuPos);
}

void WaitCursor(bool on) {
  if (!kvShell) return;
  if (on)
    kvShell->SetWaitCursor(IDC_WAIT);
  else
    kvShell->RestoreCursor();
}

int Ask(int textId, const kvstring& argument, UINT type) {
  kvstring text, caption;
  LoadResString(text, textId, &argument);
  LoadResString(caption, 44);
  return MessageBox(ShellFrame(), text.c_str(), caption.c_str(), type);
}

using velto::files::FlushToOutput;

// Shows the last desk message as a box (warning or information).
void ShowLastMessage(UINT icon) {
  if (GetInfoDesk()->count() > 0) GetInfoDesk()->Show(ShellFrame(), 44, icon);
}

std::string Native(const kvstring& name) { return platform::NativePath(name.ToUtf8()); }

bool FileExists(const kvstring& name) {
  const DWORD a = GetFileAttributes(Native(name).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A project file open in the program is marked by a lock file beside it (the file keeps its mode, so a
// program that is killed leaves no read-only file behind: its mark goes stale with it).
void SetReadOnlyMark(const kvstring& name) {
  if (!name.IsEmpty() && FileExists(name)) platform::MarkFileOpen(Native(name));
}
// A binary project file whose flags word has bit 1: a journal (its frames follow the project image).
bool IsJournalFile(const kvstring& name) {
  if (velto::files::KindOfProjectFile(name) == velto::files::ProjectFileKind::Text) return false;
  ProjectBinFile f;
  if (!f.Open(name, BinaryFile::kRead, false)) return false;
  const bool journal = (f.GetFlags() & 0x2) != 0;
  f.Close();
  return journal;
}

void ClearReadOnlyMark(const kvstring& name) {
  if (!name.IsEmpty()) platform::UnmarkFileOpen(Native(name));
}

bool HasPathSeparator(const kvstring& name) { return name.Find('\\') > 0 || name.Find('/') > 0; }

kvstring FolderOf(const kvstring& path) {
  int cut = -1;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\' || path[i] == '/') cut = i;
  }
  return cut < 0 ? kvstring() : path.Left(cut);
}

kvstring UnusedSuffix() {
  static std::atomic<unsigned> counter{0};
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  std::uint64_t v = random() ^ (static_cast<std::uint64_t>(counter++) << 40);
  for (int i = 0; i < 10; ++i) {
    s += digits[v % 36];
    v /= 36;
  }
  return kvstring(s);
}

// Removes a file of this program's own making, whatever its read-only attribute.
void RemoveFile(const kvstring& name) {
  if (name.IsEmpty()) return;
  SetFileAttributes(Native(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFile(Native(name).c_str());
}

// True when the name itself (not a file a link names) is a regular file.
bool IsPlainFile(const kvstring& name) {
  struct stat st {};
  return ::lstat(Native(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file a name stands for: a symbolic link is followed, so that a save replaces the file the link
// names and keeps the link.
kvstring ResolvedTarget(const kvstring& name) {
  struct stat st {};
  const std::string native = Native(name);
  if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = ::realpath(native.c_str(), nullptr);
  if (!real) return name;
  const kvstring resolved = kvstring::FromUtf8(real);
  std::free(real);
  return resolved;
}

// Temporary files of saves are named ".<file name>.<process id>-<random>.tmp" beside their target, so
// that one left behind by a save that was killed can be told from one another process is writing.
kvstring TemporaryName(const kvstring& folder, const kvstring& base, const char* tag) {
  return (folder.IsEmpty() ? kvstring() : folder + "/") + "." + base + "." +
         kvstring(static_cast<int>(::getpid())) + "-" + UnusedSuffix() + tag;
}

// The process id in a temporary name of base ("" when the name is no such name).
std::string TemporaryOwner(const std::string& name, const std::string& base) {
  const std::string head = "." + base + ".";
  if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0) return {};
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return {};
  const std::string rest = name.substr(head.size(), name.size() - head.size() - 4);
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() - dash - 1 != 10) return {};
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const bool ok = i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    if (!ok) return {};
  }
  return rest.substr(0, dash);
}

// Removes the temporary files of saves of `base` in `folder` whose process no longer runs: what a
// killed save left behind. Files of running processes (this one included) are left alone.
void RemoveAbandonedTemporaries(const kvstring& folder, const kvstring& base) {
  const std::string dir = folder.IsEmpty() ? std::string(".") : Native(folder);
  std::error_code ec;
  std::vector<std::string> abandoned;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string owner = TemporaryOwner(name, base.ToUtf8());
    if (owner.empty()) continue;
    const long pid = std::strtol(owner.c_str(), nullptr, 10);
    if (!platform::ProcessIsGone(pid)) continue;
    std::error_code kind;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), kind))) abandoned.push_back(it->path().string());
  }
  for (const std::string& f : abandoned) {
    ::chmod(f.c_str(), S_IRUSR | S_IWUSR);
    std::error_code ignored;
    std::filesystem::remove(f, ignored);
  }
}

// A new file beside `target` under a unique name, created exclusively (never an existing file or a
// link planted under that name). It has the permissions of an existing target (a private project stays
// private), always writable by its owner. INVALID_HANDLE_VALUE when no name could be created. Temporary
// files that killed saves of the same target left behind are removed first.
HANDLE CreateUniqueSibling(const kvstring& target, const char* tag, kvstring* name) {
  const kvstring folder = FolderOf(target);
  const kvstring base = GetFileNameOfPath(target);
  if (std::string(tag) == ".tmp") RemoveAbandonedTemporaries(folder, base);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const kvstring candidate = std::string(tag) == ".tmp"
                                   ? TemporaryName(folder, base, tag)
                                   : (folder.IsEmpty() ? kvstring() : folder + "/") + "." + base + "." + UnusedSuffix() + tag;
    HANDLE h = CreateFile(Native(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      struct stat old {};
      if (::stat(Native(target).c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::chmod(Native(candidate).c_str(), (old.st_mode & 07777) | S_IWUSR);
      }
      *name = candidate;
      return h;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// A project file written under a unique new name beside its target.
class SiblingImageFile : public ProjectBinFile {
 public:
  explicit SiblingImageFile(const kvstring& target) : target_(target) {}
  bool Create(bool) override {
    kvstring created;
    handle = CreateUniqueSibling(target_, ".tmp", &created);
    if (handle == INVALID_HANDLE_VALUE) {
      handle = nullptr;
      name = target_;
      ReportFile(7);
      return false;
    }
    name = created;
    Seek(FilePos(0));
    WriteHeader();
    return WriteInt32(GetFlags());
  }
  // Closes the file; false when the system reports the close failed (the data may not be complete).
  bool CloseChecked() {
    const bool ok = !HasValidHandle() || platform::CloseFile(handle);
    ForgetHandle();
    Close();
    return ok;
  }

 private:
  kvstring target_;
};

// Puts a finished temporary file in the place of target (already resolved from a link). A copy of the
// old target is made under a unique name first (when a backup is wanted and the target exists); the
// temporary file is renamed over the target, and only then the copy is renamed to the backup name, over
// whatever was there (a link planted there is replaced, never written through). On failure both
// temporary files are removed; the target and the older backup are untouched.
bool CommitTempFile(const kvstring& temp, const kvstring& target, const kvstring& backup) {
  if (g_saveFault && !g_saveFault(temp)) {
    RemoveFile(temp);
    GetInfoDesk()->Add(5300, 90, target);
    return false;
  }
  kvstring copy;
  if (!backup.IsEmpty() && backup != target && FileExists(target)) {
    HANDLE h = CreateUniqueSibling(backup, ".tmp", &copy);
    const bool made = h != INVALID_HANDLE_VALUE;
    if (made) platform::CloseFile(h);
    if (!made || !CopyFile(Native(target).c_str(), Native(copy).c_str(), FALSE)) {
      RemoveFile(copy);
      RemoveFile(temp);
      GetInfoDesk()->Add(5300, 91, backup, target);
      return false;
    }
    SetFileAttributes(Native(copy).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (!MoveFileEx(Native(temp).c_str(), Native(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RemoveFile(copy);
    RemoveFile(temp);
    GetInfoDesk()->Add(5300, 90, target);
    return false;
  }
  if (!copy.IsEmpty()) {
    // The project is saved; a backup that cannot take its place is given up rather than left half-made.
    if (IsPlainFile(backup)) SetFileAttributes(Native(backup).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileEx(Native(copy).c_str(), Native(backup).c_str(), MOVEFILE_REPLACE_EXISTING)) RemoveFile(copy);
  }
  return true;
}

// Removes a temporary file when the write that made it ends other than by committing it (a failure or
// a program error thrown by a writer).
class TempFileGuard {
 public:
  TempFileGuard() = default;
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() { RemoveFile(name_); }
  void Hold(const kvstring& name) { name_ = name; }
  void Release() { name_ = kvstring(); }

 private:
  kvstring name_;
};

// The project being written is the current project for the writers (they take objects, full names,
// ground, commands and unit names from it); the previous current project and unit names come back
// however the write ends.
class WritingProject {
 public:
  explicit WritingProject(project* p) : previous_(GetCurrentProject()) {
    if (!p || p == previous_) return;
    if (const saUnitSystem* units = GetCurrentUnitNames()) units_ = *units;
    switched_ = true;
    SetCurrentProject(p);
    if (assembly* root = p->GetRoot()) SetCurrentUnitsNames(root->GetUnitNames());
  }
  WritingProject(const WritingProject&) = delete;
  WritingProject& operator=(const WritingProject&) = delete;
  ~WritingProject() {
    if (!switched_) return;
    SetCurrentProject(previous_);
    if (units_) SetCurrentUnitsNames(*units_);
  }

 private:
  project* previous_;
  std::optional<saUnitSystem> units_;
  bool switched_ = false;
};

assembly* MakeRootAssembly() {
  mvkPassport* made = project::MakeObject(102, 3);
  auto* root = dynamic_cast<assembly*>(made);
  if (!root) {
    delete made;
    root = new assembly(3, 3);
  }
  return root;
}

// A new main project of the manager with an empty root assembly; it becomes the current project.
project* NewProjectWithRoot(manager* m) {
  auto* p = new project(m, true);
  assembly* root = MakeRootAssembly();
  root->SetTableObject(new mvkTableName);
  p->SetRoot(root);
  p->Add(root);
  return p;
}

// Reads a file a save has just written into a throw-away project, as opening it would: a save never
// puts in place a file the program cannot open again. The current project, the unit names and the
// current commands are as they were afterwards; read errors go to the desk without opening an editor.
bool ReadsBack(const kvstring& file, bool binary) {
  project* previous = GetCurrentProject();
  std::optional<saUnitSystem> units;
  if (const saUnitSystem* u = GetCurrentUnitNames()) units = *u;
  bool ok = false;
  {
    ReadErrorsWithoutEditor quiet;
    project* scratch = NewProjectWithRoot(nullptr);
    if (binary) {
      ProjectBinFile f;
      if (f.Open(file, BinaryFile::kRead, false)) {
        ok = scratch->GetRoot()->ReadImage(f);
        f.Close();
      }
    } else {
      ok = ReadProjectTextFile(scratch, file);
    }
    SetCurrentProject(scratch);
    delete scratch;
  }
  SetCurrentProject(previous);
  if (units) SetCurrentUnitsNames(*units);
  if (previous) previous->RescanCommands();
  return ok;
}

bool SameFile(const kvstring& a, const kvstring& b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return platform::NativePath(a.ToUtf8()) == platform::NativePath(b.ToUtf8());
}

}  // namespace

// ===================================================================================================
// File kinds, reading and writing

namespace velto::files {

ProjectFileKind KindOfProjectFile(const kvstring& name) {
  const kvstring base = GetFileNameOfPath(name);
  const std::size_t at = base.str().find_last_of('.');
  const kvstring extension = at == std::string::npos ? kvstring() : base.Mid(static_cast<int>(at) + 1).ToLower();
  if (extension == "vbp") return ProjectFileKind::Binary;
  if (extension == "vpp") return ProjectFileKind::Packed;
  if (extension == "vbg") return ProjectFileKind::Cad;
  return ProjectFileKind::Text;
}

namespace {
kvstring ExtensionOf(const kvstring& name) {
  const kvstring base = GetFileNameOfPath(name);
  const std::size_t at = base.str().find_last_of('.');
  return at == std::string::npos ? kvstring() : base.Mid(static_cast<int>(at) + 1).ToLower();
}
}  // namespace

bool IsProjectFileName(const kvstring& name) {
  const kvstring extension = ExtensionOf(name);
  return extension == "vlr" || extension == "vbp" || extension == "vpp" || extension == "vbg";
}

kvstring PackedFileName(const kvstring& name) {
  if (name.IsEmpty() || ExtensionOf(name) == "vpp") return name;
  return name + ".vpp";
}

kvstring ReplaceExtension(const kvstring& name, const char* extension) {
  const kvstring base = GetFileNameOfPath(name);
  const std::size_t at = base.str().find_last_of('.');
  const kvstring stem = at == std::string::npos ? name : name.Left(name.Length() - base.Length() + static_cast<int>(at));
  return stem + "." + extension;
}

bool RenderProjectText(project* p, std::string& out) {
  if (!p || !p->GetRoot()) return false;
  InfoDesk* desk = GetInfoDesk();
  const int level = desk->count();
  out = WriteProjectTextToString(p);
  // An object the writer could not put into words (5300, 6) would be lost from the file: such a text is
  // not a copy of the project.
  for (int i = level; i < desk->count(); ++i) {
    const InfoDesk::Pending m = desk->GetPending(i);
    if (m.group == 5300 && m.number == 6) return false;
  }
  return true;
}

bool ReadProjectText(project* p, const kvstring& name) { return ReadProjectTextFile(p, name); }

// A binary image keeps each function's definition text beside its compiled form, and the text form is
// written from that text: a definition must read in its function's scope as the text form reads it,
// or the project would be saved as a text that does not read again. Each is read under a name of its
// own and what the reading made is taken out again; false (5300/71) for the first that does not read.
bool FunctionDefinitionsRead(project* p, const kvstring& fileName) {
  std::vector<mvkFunctionExpression*> functions;
  for (mvkPassport* x : velto::model::detail::Items(*p))
    if (auto* f = x && x->GetType(false) == 120 ? dynamic_cast<mvkFunctionExpression*>(x) : nullptr) functions.push_back(f);
  for (mvkFunctionExpression* f : functions) {
    const std::string text = f->GetText().str();
    std::size_t head = 0;
    while (head < text.size() && (text[head] == ' ' || text[head] == '\t')) ++head;
    std::size_t end = head;
    while (end < text.size() && text[end] != '(' && text[end] != ' ' && text[end] != '"' && text[end] != '=') ++end;
    const kvstring probe(std::string("velto_definition_check") + text.substr(end));
    saSFile file(probe, "rt");
    mvkSymbolTF reader(&file);
    bool read = false;
    try {
      read = reader.ParseDefinition(120, f->GetOwner() ? f->GetOwner() : p->GetRoot(), nullptr) != nullptr;
    } catch (...) {
      read = false;
    }
    reader.UndoCreated();
    if (!read) {
      GetInfoDesk()->Add(5300, 71, fileName);
      return false;
    }
  }
  return true;
}

bool ReadProjectFile(project* p, const kvstring& name) {
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return false;
  bool ok = false;
  switch (KindOfProjectFile(name)) {
    case ProjectFileKind::Binary:
    case ProjectFileKind::Packed: {
      ProjectBinFile f;
      if (!f.Open(name, BinaryFile::kRead, false)) return false;
      ok = root->ReadImage(f);
      f.Close();
      if (ok) ok = FunctionDefinitionsRead(p, name);
      if (ok) root->SetStorageMode(1);
      break;
    }
    case ProjectFileKind::Cad: {
      // A CAD document as a project: its components become the root's members.
      const auto& readCad = velto::model::GetModelLinks().readCadDocument;
      if (!readCad) {
        GetInfoDesk()->Add(5300, 94, name);
        return false;
      }
      root->SetStorageMode(2);
      ok = readCad(root, name);
      break;
    }
    case ProjectFileKind::Text:
      ok = ReadProjectText(p, name);
      if (ok) root->SetStorageMode(0);
      break;
  }
  if (ok) root->SetFilePath(name);
  return ok;
}

bool WriteProjectImageFile(project* p, const kvstring& name, bool packed) {
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return false;
  WritingProject writing(p);
  const kvstring target = ResolvedTarget(name);
  p->Renumber(packed);
  SiblingImageFile f(target);
  f.SetFlags(packed ? 1 : 0);
  if (!f.Open(target, BinaryFile::kWrite, false)) return false;
  const kvstring temp = f.GetName();
  TempFileGuard guard;
  guard.Hold(temp);
  bool ok = root->WriteImage(f);
  ok = f.Flush() && ok;
  ok = f.CloseChecked() && ok;
  if (!ok) {
    GetInfoDesk()->Add(5300, 90, target);
    return false;
  }
  if (!ReadsBack(temp, true)) {
    GetInfoDesk()->Add(5300, 96, target);
    return false;
  }
  const bool committed = CommitTempFile(temp, target, ReplaceExtension(target, "bak"));
  guard.Release();  // renamed into place, or removed by the commit
  return committed;
}

bool WriteProjectTextFile(project* p, const kvstring& name) {
  WritingProject writing(p);
  const kvstring target = ResolvedTarget(name);
  std::string text;
  if (!RenderProjectText(p, text)) return false;
  kvstring temp;
  HANDLE h = CreateUniqueSibling(target, ".tmp", &temp);
  if (h == INVALID_HANDLE_VALUE) {
    GetInfoDesk()->Add(5300, 90, target);
    return false;
  }
  TempFileGuard guard;
  guard.Hold(temp);
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
    DWORD written = 0;
    ok = WriteFile(h, text.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = FlushFileBuffers(h) && ok;
  ok = platform::CloseFile(h) && ok;
  if (!ok) {
    GetInfoDesk()->Add(5300, 90, target);
    return false;
  }
  if (!ReadsBack(temp, false)) {
    GetInfoDesk()->Add(5300, 96, target);
    return false;
  }
  const bool committed = CommitTempFile(temp, target, ReplaceExtension(target, "bak"));
  guard.Release();  // renamed into place, or removed by the commit
  return committed;
}

void SetSaveFaultHook(std::function<bool(const kvstring& tempFile)> hook) { g_saveFault = std::move(hook); }

}  // namespace velto::files

using velto::files::KindOfProjectFile;
using velto::files::ProjectFileKind;
using velto::files::ReplaceExtension;

// ===================================================================================================
// Managers

manager* CreateProjectManager() {
  auto* m = new manager;
  if (kvShell) kvShell->AddDocument(m);
  if (!manager::MakeCurrent(m)) {
    if (kvShell) kvShell->RemoveDocument(m);
    delete m;
    return nullptr;
  }
  return m;
}

void DestroyProjectManager(manager* m) {
  if (!m) return;
  if (kvShell) kvShell->RemoveDocument(m);
  const bool wasCurrent = GetCurrentManager() == m;
  delete m;
  if (wasCurrent) {
    SetCurrentProject(nullptr);
    if (kvShell && !kvShell->GetDocuments().empty()) {
      manager::MakeCurrent(kvShell->GetDocuments().back()->GetManager());
    } else {
      manager::MakeCurrent(nullptr);
    }
  }
}

// ===================================================================================================
// Open

bool manager::Open(const kvstring& given, bool quiet, bool openView) {
  // A name without a folder is taken in the working folder now, and kept as a full name.
  const kvstring name = GetTruePathName(AbsoluteFileName(given));
  // Only a file of a project kind is read, whichever way it was chosen (the command line, the open
  // dialog, a drop, the last project): a text of another kind is no project.
  if (!velto::files::IsProjectFileName(name)) {
    GetInfoDesk()->Add(5700, 2, name);
    if (quiet)
      FlushToOutput();
    else
      ShowLastMessage(MB_ICONWARNING);
    return false;
  }
  // The file already open in a document (or, without the shell's documents, by another manager).
  {
    manager* other = nullptr;
    if (VeltoDoc* doc = FindDocumentByFileName(name)) {
      other = doc->GetManager();
    } else {
      for (manager* m : GetManagers())
        if (m && m->fileName_ == name && !other) other = m;
    }
    if (other && other->project_) {
      if (!quiet && Ask(326, name, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        MakeCurrent(other);
        ShellSendAll(6025, 1, 0);
        return false;
      }
      // Reopened from its file in its own document; unsaved edits are never dropped without asking.
      MakeCurrent(other);
      if (!other->Close(other->modified_ || !quiet)) return false;
      const bool reopened = other->Open(name, false, true);
      if (reopened) ShellSendAll(6025, 1, 0);
      // This manager gets no project: the project lives in the other document.
      return other == this && reopened;
    }
  }
  // A project of this manager goes first (its changes asked for unless quiet).
  if (project_ && !Close(!quiet || modified_)) return false;

  modified_ = false;
  mainModified_ = false;
  Status(129);
  fileName_ = name;
  mainFileName_ = name;
  shortName_ = GetFileNameOfPath(name);
  starred_ = false;
  mainShortName_ = shortName_;
  readOnly_ = IsFileReadOnly(name);
  if (readOnly_ && !quiet && Ask(323, fileName_, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) return false;

  ShellGrayCommand(1111);
  ShellGrayCommand(1699);
  project* previous = GetCurrentProject();
  project_ = NewProjectWithRoot(this);
  // Relative names in the project (its table files and the like) are those of the project's folder:
  // it is the working folder while the project is read, as it is while the project is current.
  std::error_code folderError;
  const std::filesystem::path workingFolder = std::filesystem::current_path(folderError);
  const std::filesystem::path projectFolder =
      std::filesystem::path(platform::NativePath(name.ToUtf8())).parent_path();
  if (!projectFolder.empty()) std::filesystem::current_path(projectFolder, folderError);
  // A large project fills hundreds of megabytes of fresh heap while it is read (about 160 bytes of
  // objects for each byte of its file); readied at once, the heap takes them at a fraction of the faults.
  std::error_code sizeError;
  const auto fileBytes = std::filesystem::file_size(platform::NativePath(name.ToUtf8()), sizeError);
  if (!sizeError) platform::ReadyHeapFor(static_cast<std::size_t>(fileBytes) * 160);
  const bool ok = velto::files::ReadProjectFile(project_, fileName_);
  if (GetCurrentManager() != this && !workingFolder.empty()) std::filesystem::current_path(workingFolder, folderError);
  if (GetCurrentManager() != this) SetCurrentProject(previous);
  if (ok) {
    const bool journalFile = IsJournalFile(fileName_);
    ShellEnableCommand(1699);
    if (!readOnly_) SetReadOnlyMark(fileName_);
    mainProject_ = project_;
    // The equilibrium tolerances are the project's (the defaults when its file has none).
    SetEquilibriumTolerances(project_->GetReadEquilibriumTolerances());
    if (GetCurrentManager() == this) SetCurrentUnitsNames(project_->GetRoot()->GetUnitNames());
    velto::ProgramBeep(MB_OK);
    title_ = shortName_ + " - " + GetProgramCaption();
    ShowFrameTitle(title_);
    SwitchMenu(1001, 5);
    // A packed project that carries frames opens as its own journal, shown in the journal view.
    if (journalFile) {
      if (auto attach = velto::model::GetProjectServices().attachJournal) attach(this);
    }
    if (!journal_) ShellSendAll(6025, 0, 0);
    ShellSendAll(6039, 0, -1);
    if (openView) {
      if (const auto& f = GetManagerServices().openView) f();
    }
    return true;
  }
  ShellSendAll(6026, 0, 0);
  project* failed = project_;
  project_ = nullptr;
  mainProject_ = nullptr;
  delete failed;
  if (GetCurrentManager() == this) SetCurrentProject(nullptr);
  title_ = GetProgramCaption();
  ShowFrameTitle(title_);
  FlushToOutput();
  ShellGrayCommand(1111);
  ShellEnableCommand(1699);
  return false;
}

// ===================================================================================================
// New

bool manager::New() {
  if (project_ && !Close(true)) return false;
  ObjectPanel(1);
  SwitchMenu(1001, 5);
  Status(134);
  CheckProjectButton(1210, true);
  modified_ = false;
  mainModified_ = false;
  fileName_ = shortName_ = mainFileName_ = mainShortName_ = kvstring();
  starred_ = false;
  readOnly_ = false;

  auto* p = new project(this, true);
  project_ = p;
  mainProject_ = p;
  SetEquilibriumTolerances(EquilibriumTolerances());
  assembly* root = MakeRootAssembly();
  auto* name = new mvkStringDef(-1, nullptr);
  // The fixed base node at the identity, when the node classes are part of the program.
  mvkPassport* node = nullptr;
  if (velto::model::ObjectMaker makeNode = velto::model::GetClassMaker("mvkNodeConst")) node = makeNode(0, 1, 0);
  if (auto* fixed = dynamic_cast<mvkNodeConst*>(node)) fixed->SetConstPlacement(trans());
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(22);
  mvkPassport::MarkInternal(name, false);
  if (node) mvkPassport::MarkInternal(node, false);
  mvkPassport::MarkInternal(flag, false);
  mvkPassport::MarkInternal(root, false);
  const int count = root->GetParameterCount();
  root->SetParameter(0, name, true);
  if (node && count > 2) root->SetParameter(1, node, true);
  if (count > 0) root->SetParameter(static_cast<std::int16_t>(count - 1), flag, true);
  p->Insert(name);
  if (node) {
    p->Insert(node);
    node->Build();
  }
  p->Insert(flag);
  p->Insert(root);
  root->SetTableObject(new mvkTableName);
  p->SetRoot(root);

  for (UINT id : {1107u, 1106u, 1311u, 1312u}) ShellGrayCommand(id);
  if (!TextEditorVisible()) ShellEnableCommand(1301);
  for (UINT id : {1402u, 1407u, 2205u, 1302u, 3002u, 3005u, 3008u, 3000u, 3003u, 3006u, 3009u, 3001u, 1104u, 1105u,
                  1201u, 1210u, 1103u}) {
    ShellEnableCommand(id);
  }
  ShellSendAll(6025, 0, 0);
  kvstring untitled;
  LoadResString(untitled, 8);
  title_ = untitled + " - " + GetProgramCaption();
  ShowFrameTitle(title_);
  ProgramState(1);
  SetCurrentUnitsNames(root->GetUnitNames());
  return true;
}

// ===================================================================================================
// Reload

bool manager::Reload(bool fromFile) {
  if (!project_) return false;
  WaitCursor(true);
  ShellSendAll(6045, 0, 0);
  Status(133);

  // The project's own state goes through a buffer file: a text form when the program has one, otherwise
  // the binary image. The buffer is created exclusively under a unique name.
  const kvstring remembered = fileName_;
  kvstring buffer;
  if (reloadSource_.IsEmpty() && (fileName_.IsEmpty() || (modified_ && !fromFile))) {
    const kvstring folder = fileName_.IsEmpty() ? GetCurrentFolder() : FolderOf(fileName_);
    const kvstring near = (folder.IsEmpty() ? kvstring(".") : folder) + "/buffer";
    std::string probe;
    const int level = GetInfoDesk()->count();
    const bool text = velto::files::RenderProjectText(project_, probe);
    GetInfoDesk()->SetTop(level);
    kvstring name;
    HANDLE h = CreateUniqueSibling(near + (text ? ".vlr" : ".vbp"), text ? ".vlr" : ".vbp", &name);
    bool written = h != INVALID_HANDLE_VALUE;
    if (written) {
      platform::CloseFile(h);
      written = text ? velto::files::WriteProjectTextFile(project_, name)
                     : velto::files::WriteProjectImageFile(project_, name, false);
      // The buffer is a scratch copy: no backup of it is kept.
      DeleteFile(Native(ReplaceExtension(name, "bak")).c_str());
      if (!written) DeleteFile(Native(name).c_str());
    }
    if (!written) {
      if (h == INVALID_HANDLE_VALUE) GetInfoDesk()->Add(5300, 90, near);
      WaitCursor(false);
      FlushToOutput();
      ProgramState(1);
      return false;
    }
    buffer = name;
  }
  const kvstring source = !reloadSource_.IsEmpty() ? reloadSource_ : buffer.IsEmpty() ? fileName_ : buffer;

  // The new project is read beside the old one; the old one goes only when the new one is complete.
  project* old = project_;
  if (kvShell && GetManagerServices().clearOutputWindow) GetManagerServices().clearOutputWindow();
  Status(129);
  // Only the current manager's project is the program's current project; another manager's reload
  // leaves that alone.
  const bool current = GetCurrentManager() == this || !GetCurrentManager();
  project* previous = GetCurrentProject();
  project* fresh = NewProjectWithRoot(this);
  const bool ok = velto::files::ReadProjectFile(fresh, source);
  if (!current) SetCurrentProject(previous);
  if (!ok) {
    delete fresh;
    if (current) SetCurrentProject(old);
    // The project stays as it was; a buffer holding its unsaved state is kept for recovery.
    if (!buffer.IsEmpty()) GetInfoDesk()->Add(5300, 95, buffer);
    WaitCursor(false);
    ProgramState(1);
    FlushToOutput();
    return false;
  }
  project_ = nullptr;
  mainProject_ = nullptr;
  if (current) SetCurrentProject(nullptr);
  delete old;
  project_ = fresh;
  mainProject_ = fresh;
  SetEquilibriumTolerances(fresh->GetReadEquilibriumTolerances());
  if (current) SetCurrentProject(fresh);
  modified_ = false;
  mainModified_ = false;
  // Read from another file, the project keeps its own name.
  if (!reloadSource_.IsEmpty()) fresh->GetRoot()->SetFilePath(fileName_);
  if (!buffer.IsEmpty()) {
    modified_ = true;
    mainModified_ = true;
    if (!remembered.IsEmpty()) {
      SetFileName(remembered);
      fresh->GetRoot()->SetFilePath(remembered);
    } else {
      fileName_ = shortName_ = mainFileName_ = mainShortName_ = kvstring();
      starred_ = false;
      fresh->GetRoot()->SetFilePath(kvstring());
    }
    DeleteFile(Native(buffer).c_str());
    if (!shortName_.IsEmpty() && !starred_) {
      shortName_ += "*";
      starred_ = true;
    }
  }
  if (!shortName_.IsEmpty()) title_ = shortName_ + " - " + GetProgramCaption();
  SwitchMenu(1001, 5);
  ObjectPanel(1);
  CheckProjectButton(1210, true);
  for (UINT id : {1202u, 1203u, 1401u, 1405u, 1411u, 3002u, 3005u, 3008u, 3000u, 3003u, 3006u, 3009u, 3001u, 1204u,
                  1311u, 1312u, 1107u, 1106u}) {
    ShellGrayCommand(id);
  }
  for (UINT id : {1201u, 1210u, 1402u, 1103u}) ShellEnableCommand(id);
  if (!TextEditorVisible()) ShellEnableCommand(1301);
  if (current) {
    velto::kernel_link::SetModelTime(0.0);
    velto::kernel_link::SetStateNumber(0.0);
  } else {
    savedModelTime_ = 0.0;
    savedStateNumber_ = 0.0;
  }
  ShellSendAll(6025, 1, 0);
  WaitCursor(false);
  ProgramState(1);
  return true;
}

bool manager::ReloadText(const kvstring& source) {
  if (!project_ || source.IsEmpty()) return false;
  reloadSource_ = source;
  struct Reset {
    kvstring& source;
    ~Reset() { source = kvstring(); }
  } reset{reloadSource_};
  return Reload(true);
}

// ===================================================================================================
// Close

bool manager::Close(bool ask) {
  if (project_) {
    WaitCursor(true);
    if (project_->IsFixed()) project_->SetFixed(false);
    // The open subproject is left for good (its changes asked for), then every kept record goes, the
    // modified ones asked for first.
    if (currentSubproject_ && !EndSubproject(true, false)) {
      WaitCursor(false);
      return false;
    }
    while (!subprojects_.empty()) {
      subProject* s = subprojects_.front();
      assembly* a = s->GetRoot();
      if (ask && s->IsSubprojectModified() && mvkPassport::IsLiveObject(a)) {
        kvstring name;
        a->GetFullName(name);
        GetInfoDesk()->Add(5400, 60, name, a->GetFilePath());
        const int answer = GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL || (answer == IDYES && !SaveSubproject(a))) {
          WaitCursor(false);
          return false;
        }
      }
      std::erase(subprojects_, s);
      delete s;
    }
    const auto& editorModified = GetManagerServices().textEditorModified;
    if (ask && (modified_ || (editorModified && editorModified()))) {
      kvstring text;
      LoadResString(text, 21);
      const int answer =
          MessageBox(ShellFrame(), text.c_str(), GetProgramCaption().c_str(), MB_ICONQUESTION | MB_YESNOCANCEL);
      if (answer == IDCANCEL) {
        WaitCursor(false);
        return false;
      }
      if (answer == IDYES && !Save()) {
        FlushToOutput();
        WaitCursor(false);
        return false;
      }
    }
    Status(133);
    const bool background = GetCurrentManager() && GetCurrentManager() != this;
    if (!background) SwitchMenu(1000, 0);
    {
      struct Announce {
        explicit Announce(bool on) { backgroundClose_ = on; }
        ~Announce() { backgroundClose_ = false; }
      } announce(background);
      // A project closed behind the current one tells its own windows, which close with it; the current
      // project's windows do not hear of it.
      std::optional<velto::BroadcastsToManager> ownWindows;
      if (background) ownWindows.emplace(this);
      ShellSendAll(6026, 0, 0);
    }
    // The journals record the project: they close with it (the research journal's file goes).
    if (auto drop = velto::model::GetProjectServices().dropJournals) drop(this);
    project* p = project_;
    project* main = mainProject_;
    project_ = nullptr;
    mainProject_ = nullptr;
    delete p;
    if (main && main != p) delete main;
    if (GetCurrentManager() == this) SetCurrentProject(nullptr);

    kvstring remember;
    if (!fileName_.IsEmpty() && HasPathSeparator(fileName_)) {
      remember = fileName_;
      if (!readOnly_) ClearReadOnlyMark(fileName_);
    } else if (!journalName_.IsEmpty()) {
      remember = journalName_;
    }
    if (!remember.IsEmpty()) {
      velto::SettingsKey key;
      if (key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Welcome")) {
        // A normal string: its characters and the terminating zero.
        RegSetValueEx(key.get(), "Last project", 0, REG_SZ, reinterpret_cast<const BYTE*>(remember.c_str()),
                      static_cast<DWORD>(remember.size() + 1));
      }
    }
    fileName_ = shortName_ = mainFileName_ = mainShortName_ = kvstring();
    starred_ = false;
    modified_ = false;
    mainModified_ = false;
    readOnly_ = false;
    WaitCursor(false);
  }
  const bool current = GetCurrentManager() == this || !GetCurrentManager();
  if (current) {
    velto::kernel_link::SetModelTime(0.0);
    velto::kernel_link::SetStateNumber(0.0);
  } else {
    savedModelTime_ = 0.0;
    savedStateNumber_ = 0.0;
  }
  title_ = GetProgramCaption();
  // The frame shows the current project's title; closing another project leaves it.
  if (kvShell && current) ShowFrameTitle(title_);
  if (const auto& f = GetManagerServices().statusClear) f();
  ProgramState(1);
  return true;
}

// ===================================================================================================
// Save

namespace {
// Saves in place the document of every assembly of the project read from a CAD document (the root's
// too); (3300, 2) with the document's path and false when one cannot be written.
bool SaveCadDocuments(project* p) {
  const auto& saveCad = velto::model::GetModelLinks().saveCadDocument;
  if (!saveCad || !p) return true;
  for (mvkPassport* x : velto::model::detail::Items(*p)) {
    auto* a = x->GetType(false) == 102 ? dynamic_cast<assembly*>(x) : nullptr;
    if (!a || a->GetStorageMode() != 2 || !a->GetCadDocument()) continue;
    if (saveCad(a)) continue;
    GetInfoDesk()->Add(3300, 2, a->GetFilePath());
    ShowLastMessage(MB_ICONWARNING);
    return false;
  }
  return true;
}
}  // namespace

bool manager::Save() {
  assembly* root = GetRoot();
  if (!root) return false;
  // A subproject whose file other assemblies of the main project read as well: written there (they
  // read the new contents once the project is read again), under another name, or not at all.
  if (currentSubproject_ && project_ != mainProject_ && !fileName_.IsEmpty() &&
      root->GetFilePath().ToUpper() == fileName_.ToUpper()) {
    const kvstring key = fileName_.ToUpper();
    for (assembly* other : velto::files::AssembliesOfProject(mainProject_)) {
      if (other == root || other->GetFilePath().ToUpper() != key) continue;
      GetInfoDesk()->Add(5400, 59, key);
      const int answer = GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNOCANCEL);
      if (answer == IDCANCEL) return true;
      if (answer == IDYES) {
        currentSubproject_->SetSharedFileMark(true);
        break;
      }
      if (other->IsImported()) return true;
      GetInfoDesk()->Add(5400, 64, key);
      if (GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNO) != IDYES) return true;
      const auto& saveAs = GetManagerServices().saveWorkAssembly;
      if (saveAs) saveAs(*this);
      return true;
    }
  }
  return SaveEdited();
}

bool manager::SaveEdited() {
  assembly* root = GetRoot();
  if (!root) return false;
  const bool isMain = project_ == mainProject_;
  if (fileName_.IsEmpty()) {
    // Nothing to write into yet: the frame asks for a name and saves there.
    const auto& saveAs = GetManagerServices().saveWorkAssembly;
    if (saveAs && saveAs(*this)) return true;
    GetInfoDesk()->Add(5400, 10);
    return false;
  }
  // The file was read-only when it was opened, and the project would be written back into it: nothing
  // is written, and the save did not happen. Under another name (save as) the project is written there.
  if (readOnly_ && isMain && root->GetFilePath().ToUpper() == fileName_.ToUpper()) {
    GetInfoDesk()->Add(5300, 18, fileName_);
    ShowLastMessage(MB_ICONINFORMATION);
    return false;
  }
  // A file that another open document holds is that document's: it is neither unprotected nor replaced.
  for (manager* other : GetManagers()) {
    if (other == this || !other || !other->project_ || !SameFile(other->fileName_, fileName_)) continue;
    GetInfoDesk()->Add(5300, 18, fileName_);
    ShowLastMessage(MB_ICONINFORMATION);
    return false;
  }
  const ProjectFileKind kind = KindOfProjectFile(fileName_);
  if (kind == ProjectFileKind::Cad) {
    // A project read from a CAD document is saved as that document, in place.
    const auto& saveCad = velto::model::GetModelLinks().saveCadDocument;
    if (!saveCad || !root->GetCadDocument()) {
      GetInfoDesk()->Add(5300, 94, fileName_);
      ShowLastMessage(MB_ICONWARNING);
      return false;
    }
    ClearReadOnlyMark(fileName_);
    const bool saved = saveCad(root);
    SetReadOnlyMark(fileName_);
    if (!saved) {
      GetInfoDesk()->Add(3300, 2, fileName_);
      ShowLastMessage(MB_ICONWARNING);
      return false;
    }
    modified_ = false;
    SetModified(false);
    return true;
  }
  // The packed mark goes on only with a successful save; a save that fails (or a writer that throws)
  // leaves the mark and the file's protection as they were.
  const bool hadPackedMark = root->TestFlags(assembly::kPacked);
  struct Undo {
    manager* m;
    assembly* root;
    bool packed;
    bool armed = true;
    ~Undo() {
      if (!armed) return;
      root->SetFlags(assembly::kPacked, packed);
      SetReadOnlyMark(m->fileName_);
    }
  } undo{this, root, hadPackedMark};
  if (kind == ProjectFileKind::Packed) root->SetFlags(assembly::kPacked, true);
  Status(128);
  ClearReadOnlyMark(fileName_);
  // A subproject's assembly is written as a project of its own: without its owner for the write.
  struct OwnerBack {
    assembly* root;
    mvkPassport* owner;
    ~OwnerBack() {
      if (owner) root->SetOwner(owner);
    }
  } ownerBack{root, isMain ? nullptr : root->GetOwner()};
  if (!isMain) root->SetOwner(nullptr);

  kvstring written = fileName_;
  bool ok;
  if (kind == ProjectFileKind::Text) {
    // The text form is always written under ".vlr" (in any letter case); the project then carries that
    // name.
    const kvstring base = GetFileNameOfPath(fileName_);
    const std::size_t dot = base.str().find_last_of('.');
    const bool vlr = dot != std::string::npos && base.Mid(static_cast<int>(dot) + 1).ToLower() == "vlr";
    if (!vlr) written = ReplaceExtension(fileName_, "vlr");
    ok = velto::files::WriteProjectTextFile(project_, written);
    if (!ok) {
      kvstring folder = FolderOf(written);
      kvstring text, caption;
      LoadResString(text, 319, &folder);
      LoadResString(caption, 44);
      FlushToOutput();
      MessageBox(ShellFrame(), text.c_str(), caption.c_str(), MB_ICONWARNING);
    }
  } else {
    const bool packed = root->TestFlags(assembly::kPacked);
    ok = velto::files::WriteProjectImageFile(project_, written, packed);
    if (ok && packed) {
      GetInfoDesk()->Add(5300, 67, written);
      ShowLastMessage(MB_ICONWARNING);
    }
    if (!ok) ShowLastMessage(MB_ICONWARNING);
  }
  // The CAD documents of imported assemblies keep the changes made to their objects.
  if (ok) ok = SaveCadDocuments(project_);
  if (!ok) {
    ProgramState(1);
    return false;
  }
  undo.armed = false;
  if (isMain) readOnly_ = false;
  if (currentSubproject_) currentSubproject_->SetModified(false);
  if (!SameFile(written, fileName_)) {
    ClearReadOnlyMark(fileName_);
    SetFileName(written);
  }
  if (isMain) {
    root->SetFilePath(fileName_);
  } else if (currentSubproject_) {
    root->SetOwner(currentSubproject_->GetOwner());
    ownerBack.owner = nullptr;
    TakeSubprojectFileName(root);
  }
  modified_ = false;
  SetModified(false);
  if (isMain) {
    title_ = shortName_ + " - " + GetProgramCaption();
    if (GetCurrentManager() == this) ShowFrameTitle(title_);
  }
  ShellSendAll(6036, 0, reinterpret_cast<LPARAM>(root));
  ProgramState(1);
  SetReadOnlyMark(fileName_);
  return true;
}

bool manager::Packing(const kvstring& name) {
  if (!project_ || project_ != mainProject_) ReportError("manager::Packing");
  // The copy is written in the form its name says, so that it opens again under that name.
  if (!velto::files::IsProjectFileName(name) || velto::files::KindOfProjectFile(name) == ProjectFileKind::Cad) {
    GetInfoDesk()->Add(5700, 2, name);
    ShowLastMessage(MB_ICONWARNING);
    return false;
  }
  Status(128);
  const ProjectFileKind kind = velto::files::KindOfProjectFile(name);
  const bool ok = kind == ProjectFileKind::Text
                      ? velto::files::WriteProjectTextFile(project_, name)
                      : velto::files::WriteProjectImageFile(project_, name, kind == ProjectFileKind::Packed);
  if (!ok) ShowLastMessage(MB_ICONWARNING);
  return ok;
}

bool manager::Unpack() {
  modified_ = true;
  mainModified_ = true;
  if (!fileName_.IsEmpty() && !readOnly_) ClearReadOnlyMark(fileName_);
  fileName_ = shortName_ = mainFileName_ = mainShortName_ = kvstring();
  starred_ = false;
  readOnly_ = false;
  if (assembly* root = GetRoot()) {
    root->SetFlags(~0, false);
    root->SetFilePath(kvstring());
  }
  kvstring untitled;
  LoadResString(untitled, 8);
  title_ = untitled + " - " + GetProgramCaption();
  ShowFrameTitle(title_);
  delete journal_;
  journal_ = nullptr;
  journalName_ = journalShortName_ = kvstring();
  return true;
}

bool manager::CopyResearchJournalTo(const kvstring& name) {
  // Without a research journal, or with an empty one, there is nothing to copy.
  if (!researchJournal_ || researchJournal_->GetFrameCount() == 0) return true;
  if (researchJournal_->GetName() == name) return researchJournal_->FlushFrames();
  return researchJournal_->CopyFileTo(name);
}

// ===================================================================================================
// Welcome dialog and last project

kvstring ReadLastProject() {
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Welcome")) return {};
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(key.get(), "Last project", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  // One byte more than stored, so that a value written without its terminating zero reads whole too.
  std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
  DWORD got = size;
  if (RegQueryValueEx(key.get(), "Last project", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
      ERROR_SUCCESS) {
    return {};
  }
  buffer.resize(std::min<std::size_t>(got, size));
  const std::size_t zero = buffer.find('\0');
  if (zero != std::string::npos) buffer.resize(zero);
  return kvstring(buffer);
}

bool IsWelcomeShown() {
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Welcome")) return true;
  char buffer[256] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  if (RegQueryValueEx(key.get(), "Show", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return true;
  }
  return !(size > 0 && buffer[0] == '0');
}

void SetWelcomeShow(char c) {
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Welcome")) return;
  RegSetValueEx(key.get(), "Show", 0, REG_SZ, reinterpret_cast<const BYTE*>(&c), 1);
}

// The last project's field (301) widened, and the dialog with it, until the whole name stands in it, as
// far as the screen's work area lets the dialog grow; a name longer still is shown to its end, the file's
// own name.
namespace {
void FitLastProjectField(HWND dialog, const kvstring& name) {
  HWND field = GetDlgItem(dialog, 301);
  if (!field || name.IsEmpty()) return;
  // The name is measured in the font the field draws it in: the field is given the interface font when
  // it has none of its own.
  auto font = reinterpret_cast<HFONT>(SendMessage(field, WM_GETFONT, 0, 0));
  if (!font) {
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessage(field, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  SIZE extent{};
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    const HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32(dc, name.c_str(), name.Length(), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  RECT box{}, whole{}, work{};
  GetWindowRect(field, &box);
  GetWindowRect(dialog, &whole);
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), 0};
  // The field's frame and the margins of its text, on both sides.
  constexpr int kFieldMargins = 16;
  const int missing = extent.cx + kFieldMargins - (box.right - box.left);
  const int grow = std::min(missing, (work.right - work.left) - (whole.right - whole.left));
  if (grow > 0) {
    SetWindowPos(dialog, nullptr, 0, 0, whole.right - whole.left + grow, whole.bottom - whole.top, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(field, nullptr, 0, 0, box.right - box.left + grow, box.bottom - box.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  SendMessage(field, EM_SETSEL, static_cast<WPARAM>(name.Length()), name.Length());
}
}  // namespace

INT_PTR WelcomeDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  auto storeShow = [hwnd] { SetWelcomeShow(IsDlgButtonChecked(hwnd, 100) == BST_CHECKED ? '0' : '1'); };
  switch (message) {
    case WM_INITDIALOG: {
      velto::SettingsKey key;
      g_welcomeLastProject = kvstring();
      if (key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Welcome") && key.HasValue("Last project"))
        g_welcomeLastProject = ReadLastProject();
      SetDlgItemText(hwnd, 301, g_welcomeLastProject.c_str());
      FitLastProjectField(hwnd, g_welcomeLastProject);
      // Without a last project there is nothing to open: the button is greyed.
      if (HWND button = GetDlgItem(hwnd, 1)) EnableWindow(button, g_welcomeLastProject.IsEmpty() ? FALSE : TRUE);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id != 1 && id != 200 && id != 300) return FALSE;
      storeShow();
      EndDialog(hwnd, id);
      return TRUE;
    }
    case WM_CLOSE:
      storeShow();
      EndDialog(hwnd, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

int CarryOutWelcomeChoice(int choice) {
  switch (choice) {
    case 1: {
      const kvstring name = ReadLastProject();
      if (name.IsEmpty()) return 0;
      WaitCursor(true);
      manager* m = CreateProjectManager();
      if (!m) {
        WaitCursor(false);
        return 0;
      }
      const bool known = velto::files::IsProjectFileName(name);
      // A last project that cannot be opened leaves no document behind.
      if (!known || !m->Open(name, false, true) || !m->GetProject()) DestroyProjectManager(m);
      WaitCursor(false);
      return 0;
    }
    case 200: {
      manager* m = CreateProjectManager();
      if (!m) return 0;
      if (!m->New()) return 0;
      if (const auto& f = GetManagerServices().openView) f();
      return 1;
    }
    case 300:
      return ShellFrame() ? static_cast<int>(SendMessage(ShellFrame(), WM_COMMAND, 1101, 0)) : 0;
    default:
      return choice;
  }
}

int ShowWelcome() {
  if (!IsWelcomeShown()) return 0;
  // Nobody could answer the dialog without a visible frame.
  if (!kvShell || !ShellFrame() || !IsWindowVisible(ShellFrame())) return 0;
  return CarryOutWelcomeChoice(kvShell->RunModalDialog("WELCOME", WelcomeDialogProc) & 0xFFFF);
}

// ===================================================================================================
// Installation

void InstallProjectManager() {
  // Read errors of numeric table files go to the project's read-error report.
  SetTableReadErrorReport(&project::ReportReadError);
  velto::SetCurrentManagerProbe([] { return GetCurrentManager(); });
  velto::SetCurrentProjectProbe([] { return GetCurrentProject() != nullptr; });
  ShellHooks& hooks = GetShellHooks();
  hooks.updateFrameCommands = [](UINT message) { UpdateFrameCommands(message); };
  hooks.currentProjectFile = [](kvstring* fileName) {
    manager* m = GetCurrentManager();
    if (!m || !m->GetProject()) return false;
    if (fileName) *fileName = m->GetFileName();
    return true;
  };
  hooks.loadPropertiesSettings = LoadPropertySettings;
  hooks.loadImportSettings = LoadImportSettings;
  hooks.saveImportSettings = SaveImportSettings;
}

namespace velto::files {

void Status(int textId) {
  const auto& f = GetManagerServices().statusText;
  if (!f) return;
  kvstring text;
  LoadResString(text, textId);
  f(text, true);
}

void ProgramState(int state) {
  // The status line keeps the program state when there is one to tell; else the state is only noted.
  if (const auto& f = GetManagerServices().programState) f(state);
  else velto::kernel_link::SetProgramState(state);
}

void FlushToOutput() {
  GetInfoDesk()->Flush();
  if (const auto& f = GetManagerServices().showOutputWindow) f();
}

}  // namespace velto::files
