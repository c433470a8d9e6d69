#include "kernel/ProjectJournal.h"

#include "storage/ProjectBinFile.h"
#include "kernel/Constraint.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"

#include <algorithm>

namespace kl = velto::kernel_link;

namespace velto::kernel {

namespace {

// The project's index array of a journal kind (in kJournalKinds order).
void CollectKind(project& p, int kind, std::vector<mvkPassport*>& out) {
  out.clear();
  int n = 0;
  mvkPassport* (project::*at)(int) const = nullptr;
  switch (kind) {
    case 0: n = p.GetBodyCount(); at = &project::GetBodyAt; break;
    case 1: n = p.GetFlexBodyCount(); at = &project::GetFlexBodyAt; break;
    case 2: n = p.GetJointCount(); at = &project::GetJointAt; break;
    case 3: n = p.GetForceCount(); at = &project::GetForceAt; break;
    case 4: n = p.GetEventCount(); at = &project::GetEventAt; break;
    case 5: n = p.GetMotionCount(); at = &project::GetMotionAt; break;
    case 6: n = p.GetType125Count(); at = &project::GetType125At; break;
    case 7: n = p.GetMassChangeCount(); at = &project::GetMassChangeAt; break;
    case 8: n = p.GetSensorCount(); at = &project::GetSensorAt; break;
    default: return;
  }
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    mvkPassport* obj = (p.*at)(i);
    if (!obj) continue;
    // Indirect variables follow from the others and are not recorded.
    if (kind == velto::files::kVariableKindOrder && obj->IsIndirect()) continue;
    out.push_back(obj);
  }
}

bool ReadRecord(MemStream& stream, unsigned char (&record)[mvkBaseVariable::kJournalRecordSize]) {
  return stream.Read(record, 1, static_cast<int>(sizeof record)) == static_cast<int>(sizeof record);
}

}  // namespace

project* ProjectJournalSubject::Project() const { return owner_ ? owner_->GetProject() : GetCurrentProject(); }

mvkPassport* ProjectJournalSubject::GetObject(int kind, int i) const {
  if (kind < 0 || kind >= velto::files::kJournalKindCount) return nullptr;
  const auto& list = objects_[static_cast<std::size_t>(kind)];
  return i >= 0 && static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : nullptr;
}

bool ProjectJournalSubject::WriteImage(ProjectBinFile& file) {
  project* p = Project();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return false;
  p->Renumber(true);
  return root->WriteImage(file);
}

int ProjectJournalSubject::GetCount(int kind) {
  project* p = Project();
  if (!p || kind < 0 || kind >= velto::files::kJournalKindCount) return 0;
  CollectKind(*p, kind, objects_[static_cast<std::size_t>(kind)]);
  if (kind == velto::files::kVariableKindOrder) {
    // Cast once here rather than for every value of every frame.
    variables_.clear();
    for (mvkPassport* obj : objects_[static_cast<std::size_t>(kind)])
      variables_.push_back(dynamic_cast<mvkBaseVariable*>(obj));
  }
  // The elements among the other kinds (joints, forces): the places of what their records read.
  ElementMemory& memory = memory_[static_cast<std::size_t>(kind)];
  memory.Clear();
  const auto& list = objects_[static_cast<std::size_t>(kind)];
  if (kind != velto::files::kVariableKindOrder && kind != velto::files::kBodyKindOrder &&
      list.size() >= ElementMemory::kFrom) {
    std::vector<KVCBase*> elements;
    elements.reserve(list.size());
    for (mvkPassport* obj : list) {
      auto* e = dynamic_cast<KVCBase*>(obj);
      if (!e) break;
      elements.push_back(e);
    }
    if (elements.size() == list.size()) memory.Record(elements, ElementMemory::Records);
  }
  if (kind == velto::files::kBodyKindOrder) {
    bodies_.clear();
    const ModelBuilders& builders = GetModelBuilders();
    if (builders.asBody && builders.writeBodies) {
      for (mvkPassport* obj : objects_[static_cast<std::size_t>(kind)]) {
        body* b = builders.asBody(obj);
        if (!b) {
          bodies_.clear();
          break;
        }
        bodies_.push_back(b);
      }
    }
  }
  return static_cast<int>(objects_[static_cast<std::size_t>(kind)].size());
}

kvstring ProjectJournalSubject::GetName(int kind, int i) {
  kvstring name;
  if (mvkPassport* obj = GetObject(kind, i)) obj->GetFullName(name);
  return name;
}

std::int32_t ProjectJournalSubject::GetSubtype(int kind, int i) {
  mvkPassport* obj = GetObject(kind, i);
  return obj ? obj->GetSubtype() : 0;
}

bool ProjectJournalSubject::ArePartners(std::int32_t typeCode, std::int32_t a, std::int32_t b) {
  if (a == b) return true;
  project* p = Project();
  mvkObjectStruct* types = p ? p->GetObjectStruct() : nullptr;
  return types && types->ArePartners(typeCode, a, b);
}

bool ProjectJournalSubject::WriteState(int kind, int i, MemStream& stream) {
  mvkPassport* obj = GetObject(kind, i);
  if (!obj) return false;
  if (kind == velto::files::kVariableKindOrder) {
    if (mvkBaseVariable* v = variables_[static_cast<std::size_t>(i)]) {
      unsigned char record[mvkBaseVariable::kJournalRecordSize];
      v->WriteJournalRecord(record);
      return stream.Write(record, 1, static_cast<int>(sizeof record)) == static_cast<int>(sizeof record) &&
             v->WriteJournalTail(stream);
    }
  }
  return obj->Write(stream);
}

bool ProjectJournalSubject::WriteStates(int kind, int n, MemStream& stream) {
  if (kind < 0 || kind >= velto::files::kJournalKindCount) return n <= 0;
  // The objects as listed when the kind was counted: the bodies in one pass (the access rule asked once
  // for all of them), the variables' records stored straight into the stream, the others one call each.
  const auto& list = objects_[static_cast<std::size_t>(kind)];
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), list.size());
  const auto writeBodies = GetModelBuilders().writeBodies;
  if (kind == velto::files::kBodyKindOrder && writeBodies && !list.empty() && bodies_.size() == list.size()) {
    if (!writeBodies(bodies_.data(), count, stream)) return false;
  } else if (kind == velto::files::kVariableKindOrder) {
    for (std::size_t i = 0; i < count; ++i) {
      if (mvkBaseVariable* v = variables_[i]) {
        unsigned char* record = stream.Append(static_cast<int>(mvkBaseVariable::kJournalRecordSize));
        if (!record) return false;
        v->WriteJournalRecord(record);
        if (!v->WriteJournalTail(stream)) return false;
      } else if (!list[i]->Write(stream)) {
        return false;
      }
    }
  } else {
    const ElementMemory& memory = memory_[static_cast<std::size_t>(kind)];
    constexpr std::size_t ahead = ElementMemory::kAhead;
    for (std::size_t i = 0; i < count; ++i) {
      if (!memory.Empty() && i + ahead < count) {
        __builtin_prefetch(list[i + ahead]);
        memory.Ask(i + ahead);
      }
      if (!list[i]->Write(stream)) return false;
    }
  }
  // More objects asked for than listed: the frame cannot be whole.
  return static_cast<std::size_t>(std::max(n, 0)) == count;
}

bool ProjectJournalSubject::ReadState(int kind, int i, MemStream& stream) {
  mvkPassport* obj = GetObject(kind, i);
  if (!obj) return false;
  if (kind == velto::files::kVariableKindOrder) {
    if (auto* v = dynamic_cast<mvkBaseVariable*>(obj)) {
      unsigned char record[mvkBaseVariable::kJournalRecordSize];
      return ReadRecord(stream, record) && v->ReadJournal(record, sizeof record) && v->ReadJournalTail(stream);
    }
  }
  return obj->Read(stream);
}

bool ProjectJournalSubject::ReadVariableValue(int, std::int32_t subtype, MemStream& stream, double& value) {
  // Every variable's record is its defined flag and its value; a kind's tail behind it is passed over.
  unsigned char record[mvkBaseVariable::kJournalRecordSize];
  if (!ReadRecord(stream, record) || !mvkBaseVariable::ReadJournalRecord(record, sizeof record, &value)) return false;
  const BinaryFile* file = stream.GetFile();
  const int tail = mvkBaseVariable::JournalTailSize(subtype, file ? file->GetTag() : kvstring());
  return tail == 0 || stream.SetPos(stream.GetPos() + tail);
}

bool ProjectJournalSubject::ReadCommandRecord(BinaryFile& file, std::int32_t type, std::int32_t subtype) {
  // The record is read into a scratch object of the command's kind, which then goes.
  mvkPassport* scratch = project::MakeObject(type, subtype);
  if (!scratch) return false;
  ProjectBinFile reader(file, false);
  const bool ok = scratch->ReadPassport(reader);
  delete scratch;
  return ok;
}

std::int32_t ProjectJournalSubject::FindCommandSubtype(const kvstring& name) {
  project* p = Project();
  mvkPassport* obj = p ? p->FindFullName(name) : nullptr;
  return obj ? obj->GetSubtype() : 0;
}

double ProjectJournalSubject::GetModelTime() { return kl::GetModelTime(); }

void ProjectJournalSubject::SetModelTime(double t) { kl::SetModelTime(t); }

void ProjectJournalSubject::SetRunState(int state) {
  if (project* p = Project()) p->SetRunState(state);
}

bool ProjectJournalSubject::VerifyFrame() {
  project* p = Project();
  if (!p) return false;
  p->ResetImages();
  const std::vector<mvkPassport*> check = p->GetVariableObjects();
  for (mvkPassport* obj : check)
    if (mvkPassport::IsLiveObject(obj) && !obj->Verify()) return false;
  return true;
}

void ProjectJournalSubject::UpdateMonitors() {
  if (project* p = Project()) p->UpdateAllMonitors();
}

mvkPassport* ProjectJournalSubject::FindFlexBody(const kvstring& name) {
  project* p = Project();
  if (!p) return nullptr;
  for (int i = 0; i < p->GetFlexBodyCount(); ++i) {
    mvkPassport* obj = p->GetFlexBodyAt(i);
    kvstring full;
    if (obj) obj->GetFullName(full);
    if (obj && full == name) return obj;
  }
  return nullptr;
}

bool ProjectJournalSubject::GetFlexEntry(const kvstring& body, std::int32_t entry, velto::files::FlexEntryData& data) {
  const auto get = GetModelBuilders().flexEntry;
  mvkPassport* obj = get ? FindFlexBody(body) : nullptr;
  return obj && get(obj, entry, data);
}

bool ProjectJournalSubject::PutFlexEntry(const kvstring& body, const velto::files::FlexEntryData& data,
                                         std::int32_t& number) {
  const auto put = GetModelBuilders().putFlexEntry;
  mvkPassport* obj = put ? FindFlexBody(body) : nullptr;
  int own = -1;
  if (!obj || !put(obj, data, own)) return false;
  number = own;
  return true;
}

velto::files::JournalCommand MakeJournalCommand(mvkPassport* runObject) {
  velto::files::JournalCommand command;
  if (!runObject) {
    command.system = true;
    return command;
  }
  runObject->GetFullName(command.name);
  command.system = runObject->IsFlag4();
  if (command.system) return command;
  command.type = runObject->GetType(false);
  command.subtype = runObject->GetSubtype();
  // The block's name field carries the name: the record is written without it.
  ProjectBinFile record;
  record.SetFlags(0);
  const int nameIndex = runObject->GetNameIndex();
  runObject->SetNameIndex(-1);
  const bool ok = runObject->WritePassport(record);
  runObject->SetNameIndex(nameIndex);
  if (ok) {
    const auto n = static_cast<std::size_t>(record.GetStream().GetPos().Get());
    const auto* data = static_cast<const unsigned char*>(record.GetStream().GetData());
    command.record.assign(data, data + n);
  }
  return command;
}

}  // namespace velto::kernel
