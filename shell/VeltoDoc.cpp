#include "shell/VeltoDoc.h"

#include "files/JournalSerialize.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Subproject.h"
#include "objman/ObjectDeletion.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "shell/FilePreview.h"
#include "shell/FrameCommands.h"
#include "shell/Startup.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velto::doc {
namespace {

SaveNameChooser& Chooser() {
  static SaveNameChooser chooser;
  return chooser;
}

// The document's manager is current for the lifetime; the previous one is put back.
class CurrentFor {
 public:
  explicit CurrentFor(manager* m) : previous_(GetCurrentManager()) {
    if (m && m != previous_) switched_ = manager::MakeCurrent(m);
  }
  ~CurrentFor() {
    if (switched_) manager::MakeCurrent(previous_);
  }
  bool Failed(manager* m) const { return m != GetCurrentManager(); }

 private:
  manager* previous_;
  bool switched_ = false;
};

bool AskName(int titleId, const std::vector<std::pair<int, const char*>>& filters, const char* extension,
             kvstring* name) {
  if (!Chooser()) return false;
  DisableThreadPopups(nullptr);
  const bool chosen = Chooser()(titleId, filters, extension, name);
  EnableThreadPopups(nullptr);
  return chosen && !name->IsEmpty();
}

// Longer than the 255 characters a dialog name used to be limited to: a longer path the user picks must
// not come back as a silent Cancel.
constexpr std::size_t kFileNameBuffer = 4096;

// While a file dialog runs the program is modal (drops refused) and every top-level window of the thread,
// the frame too, is disabled; all of it is undone however the dialog ends.
class ModalFileDialog {
 public:
  ModalFileDialog() : wasModal_(GetModalFlag()) {
    SetModalFlag(true);
    DisableThreadPopups(nullptr);
    if (HWND frame = ShellFrame()) EnableWindow(frame, FALSE);
  }
  ~ModalFileDialog() {
    if (HWND frame = ShellFrame()) EnableWindow(frame, TRUE);
    EnableThreadPopups(nullptr);
    SetModalFlag(wasModal_);
  }
  ModalFileDialog(const ModalFileDialog&) = delete;
  ModalFileDialog& operator=(const ModalFileDialog&) = delete;

 private:
  bool wasModal_;
};

// A dialog's filter list from language texts and patterns: each closed by a zero, the list by the
// string's own end. A missing text would end the list where it stands: the pattern describes itself.
std::string ResourceFilter(const std::vector<std::pair<int, const char*>>& filters) {
  std::string filter;
  for (const auto& [textId, pattern] : filters) {
    kvstring text;
    LoadResString(text, textId);
    filter += text.IsEmpty() ? std::string(pattern) : text.str();
    filter += '\0';
    filter += pattern;
    filter += '\0';
  }
  return filter;
}

// The open-file dialog of a file-name string object.
kvstring ChooseFileToOpen(const velto::model::ModelLinks::FileOpenRequest& request) {
  std::vector<char> file(kFileNameBuffer, '\0');
  OPENFILENAME ofn;
  ofn.hwndOwner = ShellFrame();
  ofn.hInstance = kvShell ? kvShell->GetInstance() : nullptr;
  ofn.lpstrFilter = request.filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = request.initialFolder.IsEmpty() ? nullptr : request.initialFolder.c_str();
  ofn.lpstrTitle = request.title.c_str();
  ofn.lpstrDefExt = request.defaultExtension.IsEmpty() ? nullptr : request.defaultExtension.c_str();
  ofn.lpTemplateName = request.templateName;
  if (request.templateName && std::string(request.templateName) == "ASSEMBLYPREVIEW") ofn.lpfnHook = FilePreviewHook;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
              OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  ModalFileDialog modal;
  if (!GetOpenFileName(&ofn)) return {};
  return kvstring(file.data());
}

void SetReadOnly(const kvstring& name, bool on) {
  if (name.IsEmpty()) return;
  const std::string path = platform::NativePath(name.ToUtf8());
  if (!on) {
    platform::UnmarkFileOpen(path);
  } else if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    platform::MarkFileOpen(path);
  }
}

}  // namespace

void SetSaveNameChooser(SaveNameChooser chooser) { Chooser() = std::move(chooser); }

bool ChooseSaveName(int titleId, const std::vector<std::pair<int, const char*>>& filters,
                    const char* defaultExtension, kvstring* name) {
  kvstring title;
  LoadResString(title, titleId);
  const std::string filter = ResourceFilter(filters);
  const kvstring folder = kvShell ? kvShell->GetDefaultFolder() : kvstring();
  std::vector<char> file(kFileNameBuffer, '\0');
  OPENFILENAME ofn;
  ofn.hwndOwner = ShellFrame();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = defaultExtension;
  ofn.Flags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  if (!GetSaveFileName(&ofn)) return false;
  if (name) *name = kvstring(file.data());
  return true;
}

int FrameOpenProject(HWND frame) {
  if (!IsModelEditable()) {
    GetInfoDesk()->Add(5400, 95);
    GetInfoDesk()->Show(frame, 44, MB_ICONWARNING);
    return 0;
  }
  const std::string filter =
      ResourceFilter({{426, "*.*"}, {11, "*.vlr"}, {431, "*.vbp"}, {432, "*.vpp"}, {420, "*.vbg"}});
  kvstring title;
  LoadResString(title, 12);
  const kvstring folder = kvShell ? kvShell->GetDefaultFolder() : kvstring();
  std::vector<char> file(kFileNameBuffer, '\0');
  OPENFILENAME ofn;
  ofn.hwndOwner = frame;
  ofn.hInstance = kvShell ? kvShell->GetResources() : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = "vlr";
  ofn.lpTemplateName = "ASSEMBLYPREVIEW";
  ofn.lpfnHook = FilePreviewHook;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK |
              OFN_HIDEREADONLY;

  DisableThreadPopups(nullptr);
  struct Enable {
    ~Enable() { EnableThreadPopups(nullptr); }
  } enable;
  if (!GetOpenFileName(&ofn)) return 0;
  const kvstring name(file.data());
  ShellWaitCursor wait;
  if (frame) EnableWindow(frame, TRUE);
  manager* m = CreateProjectManager();
  if (!m) return 0;
  if (m->Open(name, false, true) && m->GetProject()) return 1;
  // The reasons of the failure stay in the output window when another project becomes current again.
  velto::frame::KeepOutput keep;
  DestroyProjectManager(m);
  // An empty manager left current goes as well: there is then no current manager.
  if (manager* current = GetCurrentManager(); current && !current->GetProject()) DestroyProjectManager(current);
  return 0;
}

void InstallFileDialogs() {
  SetSaveNameChooser(ChooseSaveName);
  velto::model::GetModelLinks().chooseFileToOpen = ChooseFileToOpen;
}

bool Save(VeltoDoc& doc) {
  manager* m = doc.GetManager();
  if (!m || !m->GetProject()) return false;
  if (m->GetFileName().IsEmpty() || m->IsReadOnly()) return SaveAs(doc);
  ShellWaitCursor wait;
  return m->Save();
}

namespace {

// Asks for a new name and saves the manager's work assembly there: the project, or the open
// subproject's assembly (which then reads the new file). written tells whether anything was written.
bool SaveUnderNewName(manager* m, bool* written) {
  *written = false;
  if (!m || !m->GetProject()) return false;
  kvstring name;
  if (!AskName(13, {{11, "*.vlr"}, {431, "*.vbp"}, {432, "*.vpp"}}, "vlr", &name)) return false;

  // Saving over the file of one of the project's own assemblies would destroy that assembly's source.
  if (project* main = m->GetMainProject(); main && main->GetRoot()) {
    const kvstring key = name.ToUpper();
    assembly* work = m->GetRoot();
    for (mvkPassport* obj : velto::model::detail::Items(*main)) {
      auto* a = dynamic_cast<assembly*>(obj);
      if (!a || a == work || a == main->GetRoot() || a->GetFilePath().IsEmpty()) continue;
      if (a->GetFilePath().ToUpper() != key) continue;
      GetInfoDesk()->Add(5400, 65, name);
      if (GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNO) != IDYES) return true;
      break;
    }
  }

  const kvstring previous = m->GetFileName();
  // The program's own protection of the file the project came from goes; a file that was read-only
  // before the program opened it stays so. An open subproject's file is protected by its record.
  const bool protectedByProgram = m->GetProject() != m->GetMainProject() || !m->IsReadOnly();
  ShellWaitCursor wait;
  if (protectedByProgram) SetReadOnly(previous, false);
  m->SetFileName(name);
  if (m->Save()) {
    *written = true;
    return true;
  }
  // Nothing was saved under the new name: the project keeps the name of the file that holds it.
  m->SetFileName(previous);
  if (protectedByProgram) SetReadOnly(previous, true);
  m->SetModified(true);
  return false;
}

}  // namespace

bool SaveAs(VeltoDoc& doc) {
  bool written = false;
  return SaveUnderNewName(doc.GetManager(), &written);
}

bool SaveWorkAssemblyOf(manager& m) {
  bool written = false;
  SaveUnderNewName(&m, &written);
  return written;
}

int SaveWorkAssembly(HWND) {
  manager* m = GetCurrentManager();
  return m && SaveWorkAssemblyOf(*m) ? 1 : 0;
}

bool SaveCopyAs(VeltoDoc& doc) {
  manager* m = doc.GetManager();
  if (!m || !m->GetProject()) return false;
  kvstring name;
  if (!AskName(13, {{432, "*.vpp"}}, "vpp", &name)) return false;
  ShellWaitCursor wait;
  // The copy takes the form its name says (a name typed with ".vlr" under the packed filter is a text
  // copy): only a packed copy is announced as one.
  if (!m->Packing(name)) return false;
  if (velto::files::KindOfProjectFile(name) == velto::files::ProjectFileKind::Packed) {
    GetInfoDesk()->Add(5300, 67, name);
    GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
  }
  return true;
}

bool SaveWithJournal(manager* m, const kvstring& name) {
  if (!m || !m->GetProject() || name.IsEmpty()) return false;
  JournalSerialize* journal = m->GetJournal();
  if (!journal || journal == m->GetViewedJournal() || journal->GetFrameCount() == 0) return m->Packing(name);
  if (journal->GetName() == name) return journal->Flush();
  return journal->CopyFileTo(name);
}

void AskSaveName(VeltoDoc& doc, kvstring* name) {
  kvstring chosen;
  if (name) *name = kvstring();
  if (!AskName(35, {{432, "*.vpp"}}, "vpp", &chosen)) return;
  // The project with its results is a packed file: it opens only under ".vpp".
  chosen = velto::files::PackedFileName(chosen);
  ShellWaitCursor wait;
  if (SaveWithJournal(doc.GetManager(), chosen) && name) *name = chosen;
}

void GetSaveName(VeltoDoc& doc, kvstring* name) {
  manager* m = doc.GetManager();
  if (name) *name = kvstring();
  assembly* root = m ? m->GetRoot() : nullptr;
  if (root && root->TestFlags(assembly::kPacked)) {
    ShellWaitCursor wait;
    const kvstring own = m->GetFileName();
    if (SaveWithJournal(m, own) && name) *name = own;
    return;
  }
  AskSaveName(doc, name);
}

bool CanWriteFiles(const VeltoDoc&) { return true; }

bool IsSameObject(const VeltoDoc& doc, const VeltoDoc* p) { return p == &doc; }

bool Activate(VeltoDoc&) {
  HWND frame = ShellFrame();
  if (!frame || !IsWindowVisible(frame)) ReportError("VeltoDoc.Activate:window not visible");
  return true;
}

bool AfterActivate(VeltoDoc&) { return true; }

bool ConfirmChange(VeltoDoc& doc, mvkPassport* object, bool ask) {
  manager* m = doc.GetManager();
  if (!m || !object) return false;
  CurrentFor current(m);
  if (current.Failed(m) || m->IsProjectBusy() || object->IsFlag4() || !IsModelEditable()) return false;
  assembly* root = m->GetRoot();
  if (!root || !root->Contains(object, true)) return false;
  for (subProject* s : m->GetSubprojects()) {
    if (s && s->GetRoot() == object) return false;
  }
  if (!ask) return true;
  // Objects that others depend on go only with their dependents: the dependents dialog lists them and
  // its answer is the answer (it deletes nothing itself; DeleteObject does).
  project* p = m->GetProject();
  if (!p) return false;
  if (!p->IsSelfContained(object)) {
    const auto& dialog = velto::model::GetModelLinks().runDeleteDependentDialog;
    return dialog && dialog(object, false);
  }
  kvstring full, text;
  object->GetFullName(full);
  LoadResString(text, 20, &full);
  return MessageBox(ShellFrame(), text.c_str(), GetProgramCaption().c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES;
}

bool DeleteObject(VeltoDoc& doc, mvkPassport* object) {
  manager* m = doc.GetManager();
  if (!m || !object) return false;
  CurrentFor current(m);
  if (current.Failed(m)) return false;
  project* p = m->GetProject();
  if (!p) return false;
  // An object others depend on goes after them, the last of them first.
  bool deleted = false;
  if (p->IsSelfContained(object)) {
    // With announce the deletion broadcasts 6037 itself.
    deleted = mvkPassport::DeleteObjectWithDependents(object, true, true);
  } else {
    deleted = velto::objman::DeleteObjectTree(object);
  }
  m->SetModified(true);
  ShellSendAll(6041, 0, 0);
  return deleted;
}

bool VerifyObject(VeltoDoc& doc, mvkPassport* object) {
  manager* m = doc.GetManager();
  if (!m || !object) return false;
  CurrentFor current(m);
  if (current.Failed(m)) return false;
  // The object's own check, then everything that depends on it; an object that fails its own check is
  // never passed as sound.
  return object->Build() && project::Verify(object, false);
}

VeltoDoc* FindDocumentByNumber(int number) {
  if (!kvShell) return nullptr;
  for (VeltoDoc* d : kvShell->GetDocuments()) {
    if (d->GetNumber() == number) return d;
  }
  return nullptr;
}

bool ActivateDocument(int number) {
  VeltoDoc* d = FindDocumentByNumber(number);
  if (!d || !SetCurrentManager(d->GetManager())) return false;
  AfterActivate(*d);
  return true;
}

bool ActivateLastDocument() {
  if (!kvShell || kvShell->GetDocuments().empty()) {
    manager::MakeCurrent(nullptr);
    return false;
  }
  return SetCurrentManager(kvShell->GetDocuments().back()->GetManager());
}

}  // namespace velto::doc
