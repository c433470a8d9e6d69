#include "model/EditArchive.h"

#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <map>

namespace {
constexpr UINT kUndoCommand = 2131, kRedoCommand = 2132;
using velto::broadcast::kObjectChanged;
constexpr int kPlaceholderSubtype = 3;

// Positions that take any object: the placeholder itself is stored there.
bool TakesAnyObject(int requiredType) { return requiredType == 0 || requiredType == 121 || requiredType == 138; }
}  // namespace

// ===== ArchiveObject =====

ArchiveObject::ArchiveObject(mvkPassport* object) : object_(object) {
  const int n = object ? object->GetParameterCount() : 0;
  parameters_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    mvkPassport* item = object->GetParameterRaw(static_cast<std::int16_t>(i));
    if (!item) {
      placeholders_.push_back(std::make_unique<mvkPassport>(0, kPlaceholderSubtype, 0, -1, nullptr, false));
      item = placeholders_.back().get();
    }
    parameters_.push_back(item);
  }
}

ArchiveObject::~ArchiveObject() = default;

bool ArchiveObject::IsPlaceholder(const mvkPassport* item) {
  return item && const_cast<mvkPassport*>(item)->GetType(false) == 0;
}

bool ArchiveObject::Records(mvkPassport* object) const {
  if (!object) return false;
  for (mvkPassport* item : parameters_)
    if (!IsPlaceholder(item) && (item == object || item->IsSame(object))) return true;
  return false;
}

void ArchiveObject::Restore() const {
  mvkPassport* o = object_;
  const int type = o->GetType(false), subtype = o->GetSubtype();
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int fixed = catalogue ? catalogue->GetParamCount(type, subtype) : 0;
  std::size_t next = 0;
  auto take = [&]() -> mvkPassport* { return next < parameters_.size() ? parameters_[next++] : nullptr; };
  for (int i = 0; i < fixed; ++i) {
    mvkPassport* item = take();
    const int required = catalogue->GetPosObject(type, subtype, i);
    // A placeholder where a particular type is required leaves the position empty.
    if (IsPlaceholder(item) && !TakesAnyObject(required)) item = nullptr;
    o->SetParameterChecked(static_cast<std::int16_t>(i), item, required, true);
  }
  for (int i = std::max(fixed, 0); i < o->GetParameterCount(); ++i) {
    mvkPassport* item = take();
    if (!item || IsPlaceholder(item)) continue;
    const int method = catalogue ? catalogue->GetSignatureB(type, subtype, i) : 0;
    o->SetParameterChecked(static_cast<std::int16_t>(i), item, catalogue ? catalogue->GetMethodValueType(method) : 0,
                           true);
  }
}

// ===== EditArchive =====

namespace {
std::map<project*, std::unique_ptr<EditArchive>>& Archives() {
  static std::map<project*, std::unique_ptr<EditArchive>> archives;
  return archives;
}
}  // namespace

EditArchive* EditArchive::Of(project* p) {
  if (!p) return nullptr;
  auto& slot = Archives()[p];
  if (!slot) slot = std::make_unique<EditArchive>();
  return slot.get();
}

EditArchive* EditArchive::Find(project* p) {
  const auto it = Archives().find(p);
  return it == Archives().end() ? nullptr : it->second.get();
}

void EditArchive::Discard(project* p) { Archives().erase(p); }

EditArchive::EditArchive() = default;
EditArchive::~EditArchive() = default;

void EditArchive::Push(mvkPassport* object) {
  if (!object) return;
  undo_.push_back(std::make_unique<ArchiveObject>(object));
  UpdateCommands();
}

bool EditArchive::Restore(List& from, List& to) {
  if (from.empty()) {
    MessageBeep(MB_OK);
    return false;
  }
  ArchiveObject* e = from.back().get();
  mvkPassport* o = e->GetObject();
  to.push_back(std::make_unique<ArchiveObject>(o));
  e->Restore();
  bool done = o->Build();
  if (done) {
    retired_.push_back(std::move(from.back()));
    from.pop_back();
  } else {
    // The recorded state does not build: the state from before goes back in place and both lists stay
    // as they were (the snapshot of that state may have handed its placeholders over, so it is kept).
    to.back()->Restore();
    o->Build();
    retired_.push_back(std::move(to.back()));
    to.pop_back();
    MessageBeep(MB_ICONEXCLAMATION);
  }
  if (done && project::Verify(o, false)) {
    ShellSendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(o));
    if (manager* m = GetCurrentManager()) m->SetModified(true);
  }
  UpdateCommands();
  return done;
}

bool EditArchive::Undo() { return Restore(undo_, redo_); }

bool EditArchive::Redo() { return Restore(redo_, undo_); }

void EditArchive::RemoveMatching(List& list, mvkPassport* object, bool alsoRecorded) {
  std::erase_if(list, [&](const std::unique_ptr<ArchiveObject>& e) {
    return e->GetObject() == object || (alsoRecorded && e->Records(object));
  });
}

void EditArchive::DropEntriesOf(mvkPassport* object) {
  RemoveMatching(undo_, object, false);
  UpdateCommands();
}

void EditArchive::DropLastEntryOf(mvkPassport* object) {
  if (!undo_.empty() && undo_.back()->GetObject() == object) undo_.pop_back();
  UpdateCommands();
}

void EditArchive::Forget(mvkPassport* object) {
  if (!object) return;
  RemoveMatching(undo_, object, true);
  RemoveMatching(redo_, object, true);
  // Retired snapshots are never restored again; they need not forget.
  UpdateCommands();
}

void EditArchive::UpdateCommands() const {
  CanUndo() ? ShellEnableCommand(kUndoCommand) : ShellGrayCommand(kUndoCommand);
  CanRedo() ? ShellEnableCommand(kRedoCommand) : ShellGrayCommand(kRedoCommand);
}
