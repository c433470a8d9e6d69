// Assemblies read from text-form files and projects written as text.
//
// A file named in a project is resolved against the folder of the project's own file (never through the
// process working directory, which is left alone); a name that cannot be found is reported with the path
// it was resolved to. Text files are replaced only once the new text is complete.
#include "files/TextForm.h"

#include "storage/BinaryFile.h"
#include "storage/ProjectBinFile.h"

#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/saFile.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The files being read at this moment (nested reads), as normalised paths.
std::vector<std::string>& FilesInProgress() {
  static std::vector<std::string> files;
  return files;
}

std::string Native(const kvstring& name) { return platform::NativePath(name.ToUtf8()); }

std::string Normal(const fs::path& p) {
  std::error_code ec;
  fs::path n = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : n).string();
}

// The project text being read by ReadProjectTextFile (empty otherwise).
std::string& ProjectTextInProgress() {
  static std::string path;
  return path;
}

// The project's own file: the text of the root's parameter 0, else the project text being read, else
// the file name of the project's manager; empty when the project has none.
fs::path ProjectFile() {
  project* prj = GetCurrentProject();
  if (!prj || !prj->GetRoot()) return {};
  mvkPassport* nameString = prj->GetRoot()->GetParameterCount() > 0 ? prj->GetRoot()->GetParameterRaw(0) : nullptr;
  const kvstring text = nameString ? velto::model::GetStringText(nameString) : kvstring();
  if (!text.IsEmpty()) return fs::path(Native(text));
  if (!ProjectTextInProgress().empty()) return fs::path(ProjectTextInProgress());
  if (manager* m = prj->GetManager(); m && !m->GetFileName().IsEmpty()) return fs::path(Native(m->GetFileName()));
  return {};
}

// The folder of the project's own file; empty without one.
fs::path ProjectFolder() { return ProjectFile().parent_path(); }

// The name without the part from its last '.' (the whole name when it holds none after its last
// folder separator).
std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

struct InProgress {
  std::string path;
  bool entered = false;
  explicit InProgress(std::string p) : path(std::move(p)) {}
  bool Enter() {
    auto& list = FilesInProgress();
    if (std::find(list.begin(), list.end(), path) != list.end()) return false;
    list.push_back(path);
    entered = true;
    return true;
  }
  ~InProgress() {
    if (!entered) return;
    auto& list = FilesInProgress();
    auto it = std::find(list.begin(), list.end(), path);
    if (it != list.end()) list.erase(it);
  }
};

// Reads a text file into owner; reports errors. Returns true when read. A reading error takes back what
// the text had made; when the user corrects the text in the editor and saves it, it is read again and
// the answer is that of the new read.
bool ReadTextInto(const std::string& path, mvkPassport* owner) {
  for (;;) {
    saFFile file(kvstring::FromUtf8(path), "rt");
    try {
      mvkTF reader;
      reader.Read(&file, owner);
      return true;
    } catch (mvkErrorTF& e) {
      if (e.code == 0) return true;
      // A build that reports for itself does not open the text in the editor.
      if (IsAssemblyBuildReporting() || !project::ReportReadError(e)) return false;
      continue;
    } catch (mvkFileError&) {
      kvstring p = kvstring::FromUtf8(path);
      std::error_code ec;
      GetInfoDesk()->Add(5300, 0, p, kvstring::FromUtf8(fs::current_path(ec).string()));
      return false;
    } catch (...) {
      // A program error met while reading was reported where it arose; the read has been undone.
      GetInfoDesk()->Add(5100, 1, kvstring::FromUtf8(path));
      return false;
    }
  }
}

}  // namespace

void assembly::SetReadState(bool read, const kvstring& name) {
  isRead = read;
  readName = name;
}

bool assembly::BuildFromFile() {
  mvkPassport* nameString = GetParameterRaw(0);
  const kvstring name = nameString ? velto::model::GetStringText(nameString) : kvstring();
  if (name.IsEmpty()) return true;
  if (isRead && name.ToUpper() == readName.ToUpper()) return true;

  project* prj = GetCurrentProject();
  const bool isRoot = prj && prj->GetRoot() == this;
  fs::path path(Native(name));
  if (path.is_relative()) {
    const fs::path base = isRoot ? fs::path() : ProjectFolder();
    if (!base.empty()) path = base / path;
  }
  const std::string resolved = Normal(path);
  const kvstring resolvedText = kvstring::FromUtf8(resolved);

  // While a sub-assembly of an open project is read, the project's own file counts as being read, so
  // that no assembly file can bring the project into itself.
  const fs::path projectFile = FilesInProgress().empty() && !isRoot ? ProjectFile() : fs::path();
  InProgress projectGuard(projectFile.empty() ? std::string() : Normal(projectFile));
  if (!projectGuard.path.empty() && projectGuard.path != resolved) projectGuard.Enter();
  InProgress guard(resolved);
  if (!guard.Enter()) {
    GetInfoDesk()->Add(5100, 41, resolvedText);
    return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(resolved, ec)) {
    GetInfoDesk()->Add(5300, 0, resolvedText, kvstring::FromUtf8(fs::current_path(ec).string()));
    SetParameter(0, nullptr, true);
    if (GetParameterCount() > 1) SetParameter(1, nullptr, true);
    return false;
  }

  // The objects of the file are read in SI units; a sub-assembly gives the program's units back.
  std::optional<saUnitSystem> kept;
  if (const saUnitSystem* current = GetCurrentUnitNames()) kept = *current;
  SelectUnitSystem("SI");
  assembly* savedInBuild = GetAssemblyInBuild();
  SetAssemblyInBuild(this);
  if (prj) prj->SetLoadingFlag();
  if (!GetTableObject()) SetTableObject(new mvkTableName);
  SetStorageMode(0);
  std::string extension = fs::path(resolved).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bool ok = false;
  if (extension == ".vbp" || extension == ".vpp") {
    // A binary project file: the objects of its image become the assembly's members.
    SetStorageMode(1);
    ProjectBinFile file;
    if (!file.Open(resolvedText, BinaryFile::kRead, false)) {
      GetInfoDesk()->Add(5300, 0, resolvedText, kvstring::FromUtf8(fs::current_path(ec).string()));
    } else {
      ok = ReadImage(file);
      file.Close();
    }
    if (!ok) {
      SetParameter(0, nullptr, true);
      if (GetParameterCount() > 1) SetParameter(1, nullptr, true);
    }
  } else if (extension == ".vbg") {
    // A CAD document: its components become the assembly's members.
    SetStorageMode(2);
    const auto& readCad = velto::model::GetModelLinks().readCadDocument;
    if (readCad) {
      ok = readCad(this, resolvedText);
    } else {
      GetInfoDesk()->Add(3300, 6, resolvedText);
    }
  } else {
    ok = ReadTextInto(resolved, this);
  }
  const bool readPartly = !ok && storageMode == 0;
  if (prj) prj->ClearLoadingFlag();
  SetAssemblyInBuild(savedInBuild);
  if (const saUnitSystem* current = GetCurrentUnitNames()) GetUnitNames() = *current;
  if ((!isRoot || !ok) && kept) SetCurrentUnitsNames(*kept);
  if (!ok) {
    // What the text had made before the error goes again, so that a corrected text reads into an
    // empty assembly.
    if (readPartly) {
      SetReadState(true, name);
      Unload();
    }
    SetReadState(false, kvstring());
    return false;
  }
  SetFilePath(resolvedText);
  SetReadState(true, name);
  return true;
}

bool assembly::SaveAsText(const kvstring& name, bool backup, bool forceExtension) {
  const std::string given = Native(name);
  const std::string target = forceExtension ? WithoutExtension(given) + ".vlr" : given;
  if (backup) {
    std::error_code ec;
    if (fs::is_regular_file(given, ec))
      CopyFile(given.c_str(), (WithoutExtension(given) + ".bak").c_str(), FALSE);
  }
  const std::string text = WriteProjectTextToString();
  if (platform::ReplaceFileAtomically(target, text)) return true;
  kvstring folder = kvstring::FromUtf8(fs::path(target).parent_path().string());
  kvstring message;
  kvstring caption;
  LoadResString(message, 319, &folder);
  LoadResString(caption, 44);
  MessageBox(nullptr, message.c_str(), caption.c_str(), MB_ICONWARNING | MB_OK);
  return false;
}

bool WriteProjectTextFile(const kvstring& fileName, bool backup) {
  project* prj = GetCurrentProject();
  if (!prj || !prj->GetRoot() || fileName.IsEmpty()) return false;
  const std::string path = Native(fileName);
  if (backup) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec) &&
        !CopyFile(path.c_str(), (WithoutExtension(path) + ".bak").c_str(), FALSE)) {
      GetInfoDesk()->Add(5300, 7, kvstring::FromUtf8(WithoutExtension(path) + ".bak"));
      return false;
    }
  }
  const std::string text = WriteProjectTextToString();
  if (!platform::ReplaceFileAtomically(path, text)) {
    GetInfoDesk()->Add(5300, 7, fileName);
    return false;
  }
  return true;
}

bool ReadProjectTextFile(project* prj, const kvstring& fileName) {
  if (!prj || !prj->GetRoot()) return false;
  project* saved = GetCurrentProject();
  SetCurrentProject(prj);
  const std::string resolved = Normal(fs::path(Native(fileName)));
  bool ok = false;
  {
    InProgress guard(resolved);
    const std::string outer = ProjectTextInProgress();
    struct Restore {
      const std::string& outer;
      ~Restore() { ProjectTextInProgress() = outer; }
    } restore{outer};
    ProjectTextInProgress() = resolved;
    std::error_code ec;
    if (!guard.Enter()) {
      GetInfoDesk()->Add(5100, 41, kvstring::FromUtf8(resolved));
    } else if (!fs::is_regular_file(resolved, ec)) {
      GetInfoDesk()->Add(5300, 0, fileName, kvstring::FromUtf8(fs::current_path(ec).string()));
    } else {
      std::optional<saUnitSystem> kept;
      if (const saUnitSystem* current = GetCurrentUnitNames()) kept = *current;
      SelectUnitSystem("SI");
      prj->SetLoadingFlag();
      ok = ReadTextInto(resolved, prj->GetRoot());
      prj->ClearLoadingFlag();
      if (ok) {
        if (const saUnitSystem* current = GetCurrentUnitNames()) prj->GetRoot()->GetUnitNames() = *current;
      } else if (kept) {
        SetCurrentUnitsNames(*kept);
      }
    }
  }
  if (saved && saved != prj) SetCurrentProject(saved);
  return ok;
}

void InstallAssemblyFileReader() {
  velto::model::GetModelLinks().readAssemblyFile = [](assembly* a) { return a && a->BuildFromFile(); };
}
