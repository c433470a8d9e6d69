#include "shell/VeltoDoc.h"

#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/WindowShell.h"

namespace velto::doc {
namespace {

SaveNameChooser& Chooser() {
  static SaveNameChooser chooser;
  return chooser;
}

HWND Frame() { return kvShell ? kvShell->GetFrame() : nullptr; }

class WaitCursor {
 public:
  WaitCursor() {
    if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  }
  ~WaitCursor() {
    if (kvShell) kvShell->RestoreCursor();
  }
};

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

void SetReadOnly(const kvstring& name, bool on) {
  if (name.IsEmpty()) return;
  const std::string path = platform::NativePath(name.ToUtf8());
  if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributes(path.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

void SetSaveNameChooser(SaveNameChooser chooser) { Chooser() = std::move(chooser); }

bool Save(VeltoDoc& doc) {
  manager* m = doc.GetManager();
  if (!m || !m->GetProject()) return false;
  if (m->GetFileName().IsEmpty() || m->IsReadOnly()) return SaveAs(doc);
  WaitCursor wait;
  return m->Save();
}

bool SaveAs(VeltoDoc& doc) {
  manager* m = doc.GetManager();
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
      if (GetInfoDesk()->Show(Frame(), 44, MB_ICONQUESTION | MB_YESNO) != IDYES) return true;
      break;
    }
  }

  const kvstring previous = m->GetFileName();
  WaitCursor wait;
  SetReadOnly(previous, false);
  m->SetFileName(name);
  if (m->Save()) return true;
  // Nothing was saved under the new name: the project keeps the name of the file that holds it.
  m->SetFileName(previous);
  SetReadOnly(previous, true);
  m->SetModified(true);
  return false;
}

bool SaveCopyAs(VeltoDoc& doc) {
  manager* m = doc.GetManager();
  if (!m || !m->GetProject()) return false;
  kvstring name;
  if (!AskName(13, {{432, "*.vpp"}}, "vpp", &name)) return false;
  WaitCursor wait;
  if (!m->Packing(name)) return false;
  GetInfoDesk()->Add(5300, 67, name);
  GetInfoDesk()->Show(Frame(), 44, MB_ICONWARNING);
  return true;
}

bool ConfirmChange(VeltoDoc& doc, mvkPassport* object, bool ask) {
  manager* m = doc.GetManager();
  if (!m || !object) return false;
  CurrentFor current(m);
  if (current.Failed(m) || m->IsProjectBusy() || object->IsFlag4()) return false;
  assembly* root = m->GetRoot();
  if (!root || !root->Contains(object, true)) return false;
  for (subProject* s : m->GetSubprojects()) {
    if (s && s->root == object) return false;
  }
  if (!ask) return true;
  kvstring full, text;
  object->GetFullName(full);
  LoadResString(text, 20, &full);
  return MessageBox(Frame(), text.c_str(), GetProgramCaption().c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES;
}

bool DeleteObject(VeltoDoc& doc, mvkPassport* object) {
  manager* m = doc.GetManager();
  if (!m || !object) return false;
  CurrentFor current(m);
  if (current.Failed(m)) return false;
  // With announce the deletion broadcasts 6037 and marks the project modified itself.
  mvkPassport::DeleteObjectWithDependents(object, true, true);
  m->SetModified(true);
  if (kvShell) kvShell->SendAll(6041, 0, 0);
  return true;
}

bool VerifyObject(VeltoDoc& doc, mvkPassport* object) {
  manager* m = doc.GetManager();
  if (!m || !object) return false;
  CurrentFor current(m);
  if (current.Failed(m)) return false;
  return object->Build();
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
  return d && SetCurrentManager(d->GetManager());
}

bool ActivateLastDocument() {
  if (!kvShell || kvShell->GetDocuments().empty()) {
    manager::MakeCurrent(nullptr);
    return false;
  }
  return SetCurrentManager(kvShell->GetDocuments().back()->GetManager());
}

}  // namespace velto::doc
