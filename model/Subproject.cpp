// Subproject records: building and restoring the links of an assembly edited on its own.
#include "model/Subproject.h"

#include "model/AssemblyLeast.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "platform/FileLocks.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <unordered_set>

using velto::model::detail::Append;
using velto::model::detail::Items;
using velto::model::detail::RemoveAll;

namespace {

bool g_buildingRecord = false;

kvstring NameOf(mvkPassport* obj, mvkPassport* stop = nullptr) {
  kvstring name;
  if (obj) obj->GetFullName(name, '.', stop);
  return name;
}

mvkImage* ImageOf(mvkPassport* obj) { return obj && obj->IsKindOf(1) ? obj->GetImage() : nullptr; }

bool UnderAssembly(mvkPassport* obj, mvkPassport* a) {
  for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner())
    if (o == a) return true;
  return false;
}

std::string Native(const kvstring& name) { return platform::NativePath(name.ToUtf8()); }

// Drops a formal object's referent, taking it out of the referent's users as well.
void DropReferent(mvkPassport* p) {
  if (p->GetSemantic(false)) p->SetFactValue(nullptr, 1);
  p->UnmarkFormal();
}

}  // namespace

bool IsBuildingSubprojectRecord() { return g_buildingRecord; }
void SetBuildingSubprojectRecord(bool on) { g_buildingRecord = on; }

objectMaster::objectMaster(mvkPassport* obj) : object(obj), master(obj ? obj->GetContainer() : nullptr) {}

objectParameter::objectParameter(mvkPassport* formalObject)
    : formal(formalObject), actual(formalObject ? formalObject->GetSemantic(false) : nullptr) {}

// ===================================================================================================
// The record

subProject::subProject(assembly* a, project* mainProject, bool quiet) : main_(mainProject) {
  sub_ = std::make_unique<project>(mainProject ? mainProject->GetManager() : nullptr, false);
  sub_->SetRoot(a);
  {
    // Visibility is the main project's view of the assembly.
    project* previous = GetCurrentProject();
    SetCurrentProject(main_);
    if (mvkImage* image = ImageOf(a)) wasHidden_ = image->IsHidden();
    SetCurrentProject(previous);
  }
  BuildLinks(quiet);
  // The assembly's file is marked open while it is edited here (unless it was read-only or marked
  // already, in which case the mark is not this record's to give back).
  const kvstring file = a ? a->GetFilePath() : kvstring();
  if (!quiet && !file.IsEmpty()) {
    const DWORD attributes = GetFileAttributes(Native(file).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_READONLY) && !platform::IsFileMarkedOpen(Native(file))) {
      markedReadOnly_ = platform::MarkFileOpen(Native(file));
    }
  }
}

subProject::~subProject() {
  assembly* a = GetRoot();
  if (markedReadOnly_ && mvkPassport::IsLiveObject(a) && !a->GetFilePath().IsEmpty())
    platform::UnmarkFileOpen(Native(a->GetFilePath()));
  masters_.clear();
  parameters_.clear();
  exported_.clear();
  // The record's project lists the main project's objects without owning them: nothing is deleted.
  const bool wasCurrent = GetCurrentProject() == sub_.get();
  sub_.reset();
  if (wasCurrent) SetCurrentProject(main_);
}

assembly* subProject::GetRoot() const { return sub_ ? sub_->GetRoot() : nullptr; }

void subProject::DropFromList(mvkPassport* obj) {
  if (sub_ && obj != GetRoot()) RemoveAll(*sub_, obj);
}

// ===================================================================================================
// Building and restoring

bool subProject::BuildLinks(bool quiet) {
  assembly* a = GetRoot();
  if (!main_ || !mvkPassport::IsLiveObject(a)) return false;
  if (built_) {
    // Built already: the links stay as they are (building twice would lose the outside masters).
    SetCurrentProject(sub_.get());
    SetCurrentSubprojectRoot(a);
    return true;
  }
  // The links are taken in the main project.
  SetCurrentProject(main_);
  main_->Renumber(true);
  owner_ = a->GetOwner();
  container_ = a->GetContainer();

  saList<mvkPassport> all;
  a->AllChildren(all, 0, nullptr, false);
  const std::vector<mvkPassport*> under = Items(all);
  const std::unordered_set<mvkPassport*> inside(under.begin(), under.end());
  const std::vector<mvkPassport*> formals = Items(a->GetReferrers());

  masters_.clear();
  parameters_.clear();
  exported_.clear();
  for (mvkPassport* o : under) {
    if (o->IsIndirect() && !o->IsKindOf(1)) continue;
    if (o->IsFlag3() || o->IsFlag4() || o->GetType(false) == 7) continue;
    mvkPassport* c = o->GetContainer();
    if (c && c != a && !inside.count(c)) {
      masters_.push_back(std::make_unique<objectMaster>(o));
      a->RegisterWorker(o);
    }
    if (a->Contains(o, false)) {
      for (mvkPassport* u : Items(o->AllUsers())) {
        if (!inside.count(u)) {
          exported_.push_back(o);
          break;
        }
      }
    }
  }
  for (mvkPassport* f : formals) {
    parameters_.push_back(std::make_unique<objectParameter>(f));
    f->SetFactValue(nullptr, 0);
  }
  a->SetContainer(nullptr);
  SetCurrentSubprojectRoot(a);
  if (mvkImage* image = ImageOf(a)) {
    wasHidden_ = image->IsHidden();
    if (wasHidden_ && !quiet) image->SetVisible(true);
  }
  if (!quiet) Reverify(true);
  if (sub_->IsEmpty()) {
    Append(*sub_, a);
    for (mvkPassport* o : Items(*main_))
      if (UnderAssembly(o, a)) Append(*sub_, o);
  }
  SetCurrentProject(sub_.get());
  a->EnterWorkAssembly();
  built_ = true;
  return true;
}

int subProject::RestoreLinks(bool quiet) {
  assembly* a = GetRoot();
  if (!built_ || !mvkPassport::IsLiveObject(a)) {
    // Nothing is cut loose: only the project switches back.
    SetCurrentProject(main_);
    SetCurrentSubprojectRoot(nullptr);
    return 1;
  }
  int result = 1;
  bool hostLinked = false;
  for (auto& e : masters_) {
    if (!mvkPassport::IsLiveObject(e->object) || !mvkPassport::IsLiveObject(e->master)) continue;
    mvkPassport* c = e->object->GetContainer();
    e->master->RegisterWorker(e->object);
    e->master = c;
    hostLinked = hostLinked || e->object->HasHostLink();
  }
  if (hostLinked && !quiet) {
    for (auto& e : masters_) {
      mvkPassport* o = e->object;
      if (!mvkPassport::IsLiveObject(o) || !o->HasHostLink() || !mvkPassport::IsLiveObject(e->master)) continue;
      mvkPassport* c = o->GetContainer();
      if (c && !c->UpdateHost()) {
        // The master cannot take the member back: it stays with the assembly.
        e->master->RegisterWorker(o);
        c->UpdateHost();
        result = 2;
      } else if (!e->master->UpdateHost()) {
        e->master->RegisterWorker(o);
        e->master->UpdateHost();
        result = 2;
      }
    }
  }
  for (auto& p : parameters_) {
    if (!mvkPassport::IsLiveObject(p->formal)) continue;
    mvkPassport* actual = mvkPassport::IsLiveObject(p->actual) ? p->actual : nullptr;
    if (!actual || !p->formal->SetFactValue(actual, 0)) result = 2;
  }
  a->LeaveWorkAssembly();
  if (const saUnitSystem* units = GetCurrentUnitNames()) a->SetUnits(*units);
  a->SetContainer(container_);
  if (!quiet && a->HasHostLink() && container_ && !container_->UpdateHost()) {
    GetInfoDesk()->Add(5400, 62);
    result = 0;
  }
  SetCurrentProject(main_);
  SetCurrentSubprojectRoot(nullptr);
  // Hidden again in the main project's view, where the visibility is kept.
  if (!quiet && wasHidden_ && result != 0)
    if (mvkImage* image = ImageOf(a)) image->SetVisible(false);
  if (!quiet) Reverify(false);
  masters_.clear();
  parameters_.clear();
  built_ = false;
  return result;
}

void subProject::Reverify(bool retake) {
  if (project* current = GetCurrentProject()) current->ResetImages();
  std::vector<mvkPassport*> objects = Items(*main_);
  std::vector<mvkPassport*> deferred;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    mvkPassport* o = objects[i];
    if (!mvkPassport::IsLiveObject(o) || !o->IsKindOf(1)) continue;
    if (o->GetType(false) == 112) {
      bool later = false;
      for (mvkPassport* l : Items(o->GetLinked()))
        later = later || (!l->IsFlag4() && l->IsKindOf(1) && l->HasHostLink() && l->GetNumber() > o->GetNumber());
      if (later) {
        deferred.push_back(o);
        continue;
      }
    }
    o->Verify();
    // Objects that the verification added are visited too; the walk goes on after o.
    if (retake && static_cast<std::size_t>(main_->GetCount()) != objects.size()) {
      objects = Items(*main_);
      const auto at = std::find(objects.begin(), objects.end(), o);
      if (at != objects.end()) i = static_cast<std::size_t>(at - objects.begin());
    }
  }
  for (mvkPassport* b : deferred)
    if (mvkPassport::IsLiveObject(b)) b->Verify();
}

// ===================================================================================================
// Editing checks

bool subProject::CanDelete(mvkPassport* p) {
  if (!p) return true;
  if (std::find(exported_.begin(), exported_.end(), p) != exported_.end()) {
    GetInfoDesk()->Add(5400, 56, NameOf(p));
    GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
    return false;
  }
  for (const auto& e : masters_) {
    if (e->object != p) continue;
    GetInfoDesk()->Add(5400, 57, NameOf(p), NameOf(e->master, main_ ? main_->GetRoot() : nullptr));
    return GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONQUESTION | MB_YESNO) == IDYES;
  }
  if (p->HasReferent()) {
    for (const auto& f : parameters_) {
      if (f->formal != p) continue;
      GetInfoDesk()->Add(2800, 10, NameOf(p));
      GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
      return false;
    }
  }
  return true;
}

bool subProject::CheckEditable(mvkPassport* p) {
  if (!p) return true;
  for (const auto& f : parameters_) {
    if (f->formal != p) continue;
    GetInfoDesk()->Add(2800, 9, NameOf(p));
    GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
    return false;
  }
  DropReferent(p);
  return true;
}

void subProject::ForgetObject(mvkPassport* p) {
  if (!p) return;
  std::erase_if(masters_, [p](const auto& e) { return e->object == p; });
  // A master that goes leaves its member with the assembly.
  std::erase_if(masters_, [p](const auto& e) { return e->master == p; });
  const auto at = std::find_if(parameters_.begin(), parameters_.end(), [p](const auto& f) { return f->formal == p; });
  if (at != parameters_.end()) parameters_.erase(at);
  for (auto& f : parameters_)
    if (f->actual == p) f->actual = nullptr;
  std::erase(exported_, p);
}

bool subProject::IsLinked(mvkPassport* p) const { return GetMaster(p) != nullptr; }

mvkPassport* subProject::GetMaster(mvkPassport* p) const {
  for (const auto& e : masters_)
    if (e->object == p) return e->master;
  return nullptr;
}

void subProject::RemoveMasterLinks(mvkPassport* p) {
  std::erase_if(masters_, [p](const auto& e) { return e->object == p; });
}

std::vector<mvkPassport*> subProject::GetMergedOrder() const {
  std::vector<mvkPassport*> out = main_ ? Items(*main_) : std::vector<mvkPassport*>();
  if (!sub_) return out;
  assembly* a = GetRoot();
  const std::vector<mvkPassport*> own = Items(*sub_);
  const std::unordered_set<mvkPassport*> ownSet(own.begin(), own.end());
  std::erase_if(out, [&](mvkPassport* x) { return x != a && ownSet.count(x); });
  auto at = std::find(out.begin(), out.end(), a);
  if (at == out.end()) return out;
  const auto from = std::find(own.begin(), own.end(), a);
  if (from == own.end()) return out;
  out.insert(at + 1, from + 1, own.end());
  return out;
}
