// The project image: the object table of the root assembly followed by its settings, and the record of
// a sub-assembly. Every length and count read is checked against what the file still holds before it is
// used; a read that fails answers false at once and the caller discards what was read.
#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <exception>

using namespace velto::files;
using namespace velto::model::detail;

namespace {

constexpr std::int64_t kMinImageReferenceBytes = 4;

bool WriteUnitNames(ProjectBinFile& f, const saUnitSystem* names) {
  const saUnitSystem empty;
  const saUnitSystem& n = names ? *names : empty;
  for (unsigned i = 0; i < saUnitSystem::kEntries; ++i)
    if (!f.WriteText(n[i])) return false;
  return true;
}

// The unit names of an image: every quantity kind's name is a unit the program knows (an image written
// without a unit set has none at all). A damaged name is refused here, with the file named (5300/71):
// taken in, it would fail every conversion later on.
bool ReadUnitNames(ProjectBinFile& f, saUnitSystem& out) {
  saUnitSystem read;
  for (unsigned i = 0; i < saUnitSystem::kEntries; ++i)
    if (!f.ReadText(read[i])) return false;
  bool none = true;
  for (unsigned i = 1; i < saUnitSystem::kEntries; ++i) none = none && read[i].IsEmpty();
  if (!none) {
    InfoDesk* desk = GetInfoDesk();
    const int level = desk->GetCount();
    for (unsigned i = 1; i < saUnitSystem::kEntries; ++i) {
      bool known = !read[i].IsEmpty();
      if (known) {
        try {
          // A unit of the kind's dimension, as the text form's settings take it.
          const UnitKindRow& row = GetUnitKinds()[i - 1];
          const saUnits expected(1.0, row.mass, row.length, row.time, row.angle, row.temperature, row.current,
                                 static_cast<int>(i));
          known = saUnits(read[i]).IsSameDimension(expected);
        } catch (const VeltoException&) {
          known = false;
        }
      }
      if (!known) {
        desk->SetTop(level);
        desk->Add(5300, 71, f.GetName());
        return false;
      }
    }
  }
  out = read;
  return true;
}

bool WriteSizedText(ProjectBinFile& f, const kvstring& text) {
  if (!f.WriteInt32(text.Length())) return false;
  return text.IsEmpty() || f.WriteText(text);
}

bool ReadSizedText(ProjectBinFile& f, kvstring& out) {
  std::int32_t n = 0;
  if (!f.ReadInt32(n)) return false;
  if (n == 0) {
    out = kvstring();
    return true;
  }
  return f.ReadSizedText(n, out);
}

bool WriteActiveCommands(ProjectBinFile& f) {
  saList<mvkPassport> commands;
  if (project* p = GetCurrentProject()) p->CollectCurrentCommands(commands);
  const std::vector<mvkPassport*> items = Items(commands);
  if (!f.WriteInt32(static_cast<std::int32_t>(items.size()))) return false;
  for (mvkPassport* c : items)
    if (!f.WriteReference(c)) return false;
  return true;
}

// Reads the count and the references of the active commands; with enter, they join the project's
// command list.
bool ReadActiveCommands(ProjectBinFile& f, bool enter) {
  std::int32_t n = 0;
  if (!f.ReadInt32(n)) return false;
  if (n > 3) {
    GetInfoDesk()->Add(5300, 71, f.GetName());
    return false;
  }
  if (!f.CanRead(n, kMinImageReferenceBytes)) return false;
  project* p = GetCurrentProject();
  for (std::int32_t i = 0; i < n; ++i) {
    mvkPassport* c = nullptr;
    if (!f.ReadReferenceChecked(c)) return false;
    if (enter && c && p) p->AddCommand(c);
  }
  if (enter && n != 0 && p) {
    p->RescanCommands();
    const auto chosen = velto::model::GetProjectServices().mainDynamicsCommand;
    if (mvkPassport* dynamics = GetActiveDynamicsCommand(); chosen && dynamics) chosen(dynamics);
  }
  return true;
}

// The records that may follow the active commands at the end of a root image, each an int32 kind and its
// payload; an image written before them ends with the commands.
constexpr std::int32_t kImageEquilibriumTolerances = 1;

// The equilibrium search's tolerances, when they are not the defaults: kind 1, then the absolute,
// relative and rest tolerances as doubles.
bool WriteImageTail(ProjectBinFile& f) {
  project* p = GetCurrentProject();
  const EquilibriumTolerances t = p ? p->GetEquilibriumTolerances() : EquilibriumTolerances();
  if (t == EquilibriumTolerances()) return true;
  return f.WriteInt32(kImageEquilibriumTolerances) && f.WriteDouble(t.absolute) && f.WriteDouble(t.relative) &&
         f.WriteDouble(t.rest);
}

// The records between the reading position and the image's end; the project being read keeps the
// tolerances (the defaults when the image has none). A record of a later kind ends the reading of the
// tail at the image's end.
bool ReadImageTail(ProjectBinFile& f, const FilePos& end) {
  EquilibriumTolerances read;
  for (;;) {
    FilePos at;
    if (!f.BinaryFile::GetPos(at)) return false;
    if (at.Get() >= end.Get()) break;
    std::int32_t kind = 0;
    if (!f.ReadInt32(kind)) return false;
    if (kind != kImageEquilibriumTolerances) {
      if (!f.Seek(end)) return false;
      break;
    }
    EquilibriumTolerances t;
    if (!f.ReadDouble(t.absolute) || !f.ReadDouble(t.relative) || !f.ReadDouble(t.rest)) return false;
    if (!t.IsValid()) {
      GetInfoDesk()->Add(5300, 71, f.GetName());
      return false;
    }
    read = t;
  }
  if (project* p = GetCurrentProject()) p->SetReadEquilibriumTolerances(read);
  return true;
}

// Puts a file's reading context back when a table or record ends.
struct ContextKeeper {
  explicit ContextKeeper(ProjectBinFile& f) : file(f), a(f.GetReadingAssembly()), t(f.GetReadingTable()) {}
  ~ContextKeeper() {
    file.SetReadingAssembly(a);
    file.SetReadingTable(t);
  }
  ProjectBinFile& file;
  assembly* a;
  mvkTableName* t;
};

}  // namespace

// ===== The filter record =====

bool AssemblyFilter::Write(ProjectBinFile& file) const {
  if (!file.WriteInt32(static_cast<std::int32_t>(objects.size()))) return false;
  for (mvkPassport* o : objects)
    if (!file.WriteReference(o)) return false;
  if (!file.WriteInt32(static_cast<std::int32_t>(types.size()))) return false;
  for (std::int32_t t : types)
    if (!file.WriteInt32(t)) return false;
  return file.WriteByte(lastFlag);
}

bool AssemblyFilter::Read(ProjectBinFile& file) {
  std::int32_t n = 0;
  if (!file.ReadInt32(n) || !file.CanRead(n, kMinImageReferenceBytes)) return false;
  std::vector<mvkPassport*> readObjects;
  for (std::int32_t i = 0; i < n; ++i) {
    mvkPassport* o = nullptr;
    if (!file.ReadReferenceChecked(o)) return false;
    if (o) readObjects.push_back(o);
  }
  std::int32_t k = 0;
  if (!file.ReadInt32(k) || !file.CanRead(k, 4)) return false;
  std::set<std::int32_t> readTypes;
  for (std::int32_t i = 0; i < k; ++i) {
    std::int32_t t = 0;
    if (!file.ReadInt32(t) || t < 0 || t >= 140) return false;
    readTypes.insert(t);
  }
  std::uint8_t flag = 0;
  if (!file.ReadByte(flag)) return false;
  objects = std::move(readObjects);
  types = std::move(readTypes);
  lastFlag = flag;
  return true;
}

// ===== Object tables =====

void assembly::CollectMembers(assembly* a, saList<mvkPassport>& out, int typeCode) {
  project* p = GetCurrentProject();
  if (!a || !p) return;
  for (mvkPassport* x : Items(*p))
    if (x->GetOwner() == a && (typeCode == 0 || x->GetType(false) == typeCode) && !out.Contains(x)) Append(out, x);
}

namespace {

// The owner that holds obj for assembly a when it is not a itself: the nearest owner of an object whose
// nearest assembly is a (null when a owns obj directly, or obj lies in another assembly).
mvkPassport* OwnerInside(assembly* a, mvkPassport* obj) {
  mvkPassport* owner = obj->GetOwner();
  if (!owner || owner == a) return nullptr;
  for (mvkPassport* o = owner; o; o = o->GetOwner())
    if (o->GetType(false) == 102) return o == a ? owner : nullptr;
  return nullptr;
}

}  // namespace

bool assembly::WriteObjectTable(ProjectBinFile& file) {
  project* p = GetCurrentProject();
  if (!p) return file.WriteInt32(kObjectTableEnd);
  // The assembly's own members and the objects declared inside them (blocks), in project order; an
  // object of the second kind follows the owner marker when its owner was written before it. System
  // objects inside other objects are left to their owners.
  for (mvkPassport* x : Items(*p)) {
    mvkPassport* owner = x->GetOwner() == this ? nullptr : OwnerInside(this, x);
    if (x->GetOwner() != this && !owner) continue;
    // The elements of an object list are written in the list's own record.
    if (owner && owner->GetType(false) == 139) continue;
    if (x->GetNumber() < 0) continue;
    const int t = x->GetType(false);
    if (x->IsFlag4() && t != 306 && t != 138) continue;
    // System objects under another object are that object's to make again (list elements and the like).
    if (owner && (x->IsFlag4() || owner->GetNumber() < 0 || owner->GetNumber() >= x->GetNumber())) continue;
    if (owner && (!file.WriteInt32(kObjectTableOwner) || !file.WriteReference(owner))) return false;
    if (!file.WriteInt32(t) || !file.WriteInt32(x->GetSubtype()) || !x->WritePassport(file)) return false;
  }
  return file.WriteInt32(kObjectTableEnd);
}

bool assembly::ReadObjectTable(ProjectBinFile& file) {
  ContextKeeper keep(file);
  if (GetOwner()) {
    if (!GetTableObject()) SetTableObject(new mvkTableName);
    file.SetReadingTable(GetTableObject());
    if (!file.IsPacked()) file.SetReadingAssembly(this);
  } else if (!file.GetReadingTable()) {
    if (!GetTableObject()) SetTableObject(new mvkTableName);
    file.SetReadingTable(GetTableObject());
  }
  mvkTableName* ownTable = file.GetReadingTable();
  project* p = GetCurrentProject();
  mvkPassport* owner = nullptr;  // the owner named by a marker, for the next object only
  for (;;) {
    std::int32_t kind = 0, subtype = 0;
    if (!file.ReadInt32(kind)) return false;
    if (kind == kObjectTableEnd) return true;
    if (kind == kObjectTableOwner) {
      if (owner || !file.ReadReferenceChecked(owner) || !owner || owner == this || !AssemblyContains(this, owner, false)) {
        GetInfoDesk()->Add(5300, 71, file.GetName());
        return false;
      }
      continue;
    }
    if (!file.ReadInt32(subtype)) return false;
    mvkPassport* obj = nullptr;
    try {
      // A comment is made here, not by the factory, and joins this assembly below.
      obj = kind == 20 ? new mvkComment(false) : project::MakeObject(kind, subtype);
    } catch (const VeltoProgException&) {
      // Some family factories treat a code they do not know as a programming error; from a file it is
      // an unknown pair like any other.
      obj = nullptr;
    }
    if (!obj) {
      MessageBox(GetFocus(), "MakeObject(Unknown object type)", "Read", MB_ICONWARNING);
      return false;
    }
    if (p)
      p->Insert(obj);
    mvkPassport* adopter = owner ? owner : this;
    adopter->SetChild(obj, false);
    if (kind == 127)
      obj->SetContainer(adopter);
    else
      adopter->RegisterWorker(obj);
    if (owner) {
      // The object's name belongs to its owner's table.
      if (!owner->GetTableObject()) owner->SetTableEntries(new mvkTableName);
      file.SetReadingTable(owner->GetTableObject());
    }
    owner = nullptr;
    bool read = false;
    try {
      read = obj->ReadPassport(file);
    } catch (const std::exception&) {
      kvstring full;
      obj->GetFullName(full);
      MessageBox(GetFocus(), full.c_str(), "Error read", MB_ICONINFORMATION);
      return false;
    } catch (...) {
      kvstring full;
      obj->GetFullName(full);
      MessageBox(GetFocus(), full.c_str(), "Error read", MB_ICONINFORMATION);
      return false;
    }
    file.SetReadingTable(ownTable);
    if (!read) return false;
  }
}

// ===== The image of the root assembly =====

bool assembly::WriteImage(ProjectBinFile& file) {
  FilePos p0;
  file.GetPos(p0);
  if (!file.WriteFilePos(FilePos(0))) return false;
  if (!WriteObjectTable(file)) return false;
  if (!WriteSizedText(file, remark)) return false;
  asmFlags |= kImageWritten;
  if (!file.WriteInt32(asmFlags)) return false;
  project* p = GetCurrentProject();
  file.WriteReference(p ? p->GetGround() : nullptr);
  if (!filter.Write(file)) return false;
  if (!WriteUnitNames(file, GetCurrentUnitNames())) return false;
  if (!WriteActiveCommands(file)) return false;
  if (!WriteImageTail(file)) return false;
  FilePos p1;
  file.GetPos(p1);
  unsigned char length[8];
  EncodeLE(static_cast<std::uint64_t>((p1 - p0 - 8).Get()), length, 8);
  if (file.WriteAt(p0, length, 1, 8) != 8) return false;
  return file.FlushStream();
}

bool assembly::ReadImage(ProjectBinFile& file) {
  // A refusal is always said: a failed step that left no message of its own gets the file's
  // "damaged or short" message.
  const int deskLevel = GetInfoDesk()->count();
  const bool ok = ReadImageData(file);
  if (!ok && GetInfoDesk()->count() == deskLevel) GetInfoDesk()->Add(5300, 71, file.GetName());
  return ok;
}

bool assembly::ReadImageData(ProjectBinFile& file) {
  mvkTableName::DeferredNumbering numbering;
  FilePos length;
  if (!file.ReadFilePos(length)) return false;
  // The length must be what the file holds behind the field.
  if (!file.CanRead(length.Get())) return false;
  FilePos start;
  if (!file.BinaryFile::GetPos(start)) return false;
  const FilePos end(start.Get() + length.Get());
  if (!ReadObjectTable(file)) return false;
  if (GetOwner()) return true;

  kvstring readRemark;
  if (!ReadSizedText(file, readRemark)) return false;
  remark = readRemark;
  std::int32_t f = 0;
  if (!file.ReadInt32(f)) return false;
  if (file.IsPacked()) f |= kSubprojectMark | kPacked;
  asmFlags = f;
  mvkPassport* ground = nullptr;
  if (!file.ReadReferenceChecked(ground)) return false;
  groundBody = ground;
  if (ground)
    if (project* p = GetCurrentProject()) p->SetGround(ground);
  if (!filter.Read(file)) return false;
  if (!ReadUnitNames(file, GetUnitNames())) return false;
  if (!ReadActiveCommands(file, true)) return false;
  if (!ReadImageTail(file, end)) return false;
  // The program's unit names change only once the whole image has been read: a damaged file leaves
  // them as they were.
  SetCurrentUnitsNames(GetUnitNames());
  MarkRead();
  // A journal image hands the file over to the project's journal, which is not part of this layer yet.
  return true;
}

// ===== The record of a sub-assembly =====

bool assembly::WritePassport(ProjectBinFile& file) {
  if (!mvkPassport::WritePassport(file)) return false;
  if (!file.WriteInt32(storageMode)) return false;
  if (storageMode == 2) {
    if (!IsFlag4())
      for (mvkPassport* c : Items(children)) {
        const kvstring n = c->GetName();
        if (c->GetNumber() < 0 || n.IsEmpty()) continue;
        if (!file.WriteInt32(c->GetNumber()) || !file.WriteText(n)) return false;
      }
    return file.WriteInt32(-1);
  }
  if (file.IsPacked() && !WriteObjectTable(file)) return false;
  const std::vector<mvkPassport*> referrers = Items(GetReferrers());
  if (!file.WriteInt32(static_cast<std::int32_t>(referrers.size()))) return false;
  for (mvkPassport* r : referrers)
    if (!file.WriteReference(r)) return false;
  if (!WriteSizedText(file, remark) || !file.WriteInt32(asmFlags) || !WriteSizedText(file, filePath)) return false;
  file.WriteReference(groundBody);
  if (!filter.Write(file)) return false;
  if (!WriteUnitNames(file, &GetUnitNames())) return false;
  return WriteActiveCommands(file);
}

bool assembly::ReadPassport(ProjectBinFile& file) {
  if (!mvkPassport::ReadPassport(file)) return false;
  std::int32_t mode = 0;
  if (!file.ReadInt32(mode)) return false;
  if (mode < 0 || mode > 2) {
    GetInfoDesk()->Add(5300, 71, file.GetName());
    return false;
  }
  storageMode = mode;
  if (mode == 2) {
    // The members of a CAD document are made from the document; the name pairs then give the file's
    // numbers to the members of those names.
    if (!Build()) return false;
    for (;;) {
      std::int32_t n = 0;
      if (!file.ReadInt32(n)) return false;
      if (n == -1) return true;
      kvstring childName;
      if (!file.ReadText(childName)) return false;
      mvkPassport* child = FindChild(childName);
      if (!child) return false;
      file.MapNumber(n, child);
    }
  }
  ContextKeeper keep(file);
  if (!GetTableObject()) SetTableObject(new mvkTableName);
  file.SetReadingTable(GetTableObject());
  if (!file.IsPacked()) file.SetReadingAssembly(this);
  if (file.IsPacked() && !ReadObjectTable(file)) return false;
  std::int32_t nref = 0;
  if (!file.ReadInt32(nref) || !file.CanRead(nref, kMinImageReferenceBytes)) return false;
  for (std::int32_t i = 0; i < nref; ++i) {
    mvkPassport* r = nullptr;
    if (!file.ReadReferenceChecked(r)) return false;
  }
  if (!file.IsPacked() && nref != 0 && !CheckReferrers()) return false;
  kvstring readRemark, readPath;
  std::int32_t f = 0;
  if (!ReadSizedText(file, readRemark) || !file.ReadInt32(f) || !ReadSizedText(file, readPath)) return false;
  if (file.IsPacked()) f |= kPacked;
  mvkPassport* ground = nullptr;
  if (!file.ReadReferenceChecked(ground)) return false;
  if (!filter.Read(file)) return false;
  if (!ReadUnitNames(file, GetUnitNames())) return false;
  if (!ReadActiveCommands(file, false)) return false;
  remark = readRemark;
  filePath = readPath;
  groundBody = ground;
  asmFlags = f;
  MarkRead();
  if (file.IsPacked()) asmFlags |= kSubprojectMark;
  return true;
}
