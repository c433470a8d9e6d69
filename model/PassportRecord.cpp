// The passport record of project files: identity and flags, name and comment, positional parameters,
// the objects hosted and the container. References are written in the project file's reference encoding.
//
// Every count read from the file is checked against what the file still holds before it is looped over,
// so a damaged record ends the read with (5300, 71) instead of running away.
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

using namespace velto::model::detail;

namespace {

// The first assembly above obj along its owner chain; null when none.
mvkPassport* AssemblyAbove(mvkPassport* obj) {
  for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner())
    if (o->GetType(false) == 102) return o;
  return nullptr;
}

// Whether `a` lies on the container chain of `obj` (obj included): hosting `a` from `obj` would close a
// cycle, which only a damaged file can ask for.
bool OnContainerChain(mvkPassport* obj, const mvkPassport* a) {
  int guard = 0;
  for (mvkPassport* o = obj; o && guard < 100000; o = o->GetContainer(), ++guard)
    if (o == a) return true;
  return false;
}

// The references of a record take at least 4 bytes each.
constexpr std::int64_t kMinReferenceBytes = 4;

}  // namespace

bool mvkPassport::WritePassport(ProjectBinFile& file) {
  if (!file.WriteInt32(number) || !file.WriteInt16(flags) || !file.WriteInt32(nameIndex)) return false;
  if (nameIndex >= 0 && !file.WriteText(GetName())) return false;
  const bool hasComment = !comment.IsEmpty();
  if (!file.WriteInt32(hasComment ? 1 : 0)) return false;
  if (hasComment && !file.WriteText(comment)) return false;

  // Parameter counts: the catalogue's split of the positions, or the object's own count.
  const int positions = parameters.GetCount();
  int p = 0, e = 0;
  if (positions > 0) {
    const mvkObjectStruct* catalogue = GetObjectStruct();
    const int a = catalogue ? catalogue->GetParamCount(typeCode, subtype) : 0;
    const int b = catalogue ? catalogue->GetTotalParamCount(typeCode, subtype) : 0;
    if (b == 0) {
      p = positions;
    } else {
      p = a;
      e = b - a;
    }
  }
  file.WriteInt32(p);
  file.WriteInt32(e);
  for (int i = 0; i < p + e; ++i) file.WriteReference(parameters.Get(static_cast<std::int16_t>(i)));

  // Hosted objects that come earlier in the file; the later object records the relation.
  std::vector<mvkPassport*> hosted;
  if (typeCode != 102) {
    for (mvkPassport* q : Items(linked)) {
      if (!q) continue;
      if (q->GetNumber() >= 0) {
        if (q->GetNumber() < number) hosted.push_back(q);
      } else if (!q->IsIndirect() && !q->IsFlag4()) {
        mvkPassport* a = AssemblyAbove(q);
        if (a && a->GetNumber() < number) hosted.push_back(q);
      }
    }
  }
  if (!file.WriteInt32(static_cast<std::int32_t>(hosted.size()))) return false;
  for (mvkPassport* q : hosted)
    if (!file.WriteReference(q)) return false;

  const bool writeContainer = container && container->GetType(false) != 102 && container->GetNumber() < number;
  if (!file.WriteInt32(writeContainer ? 1 : 0)) return false;
  if (writeContainer && !file.WriteReference(container)) return false;
  return true;
}

bool mvkPassport::WriteIdentity(ProjectBinFile& file) {
  if (!file.WriteInt16(flags) || !file.WriteInt32(nameIndex)) return false;
  if (nameIndex >= 0 && !file.WriteText(GetName())) return false;
  const bool hasComment = !comment.IsEmpty();
  if (!file.WriteInt32(hasComment ? 1 : 0)) return false;
  return !hasComment || file.WriteText(comment);
}

bool mvkPassport::ReadIdentity(ProjectBinFile& file) {
  std::int16_t storedFlags = 0;
  std::int32_t storedIndex = -1;
  if (!file.ReadInt16(storedFlags) || !file.ReadInt32(storedIndex)) return false;
  flags = storedFlags;
  if (storedIndex >= 0) {
    kvstring readName;
    if (!file.ReadText(readName)) return false;
    mvkTableName* table = file.GetReadingTable();
    if (!table || !IsStoredName(readName)) {
      GetInfoDesk()->Add(5300, 71, file.GetName());
      return false;
    }
    if (table->Add(readName, this, true) != 0) return false;
  } else {
    nameIndex = -1;
  }
  std::int32_t hasComment = 0;
  if (!file.ReadInt32(hasComment)) return false;
  if (hasComment != 0) {
    kvstring text;
    if (!file.ReadText(text)) return false;
    comment = text;
  }
  return true;
}

bool mvkPassport::ReadPassport(ProjectBinFile& file) {
  const bool build = !(file.IsPacked() && typeCode == 102);
  return ReadPassportData(file, build);
}

bool mvkPassport::ReadPassportData(ProjectBinFile& file, bool build) {
  std::int32_t storedNumber = -1;
  std::int16_t storedFlags = 0;
  if (!file.ReadInt32(storedNumber) || !file.ReadInt16(storedFlags)) return false;
  number = storedNumber;
  flags = storedFlags;
  if ((flags & kFormal) != 0) {
    if (auto* a = dynamic_cast<assembly*>(owner)) a->AddIndirectObject(this);
  }

  std::int32_t storedIndex = -1;
  if (!file.ReadInt32(storedIndex)) return false;
  if (storedIndex >= 0) {
    kvstring readName;
    if (!file.ReadText(readName)) return false;
    mvkTableName* table = file.GetReadingTable();
    if (!table || !IsStoredName(readName)) {
      GetInfoDesk()->Add(5300, 71, file.GetName());
      return false;
    }
    if (table->Add(readName, this, true) != 0) return false;
  }

  std::int32_t hasComment = 0;
  if (!file.ReadInt32(hasComment)) return false;
  if (hasComment != 0) {
    kvstring text;
    if (!file.ReadText(text)) return false;
    comment = text;
  }

  std::int32_t p = 0, e = 0;
  if (!file.ReadInt32(p) || !file.ReadInt32(e)) return false;
  const int positions = parameters.GetCount();
  const mvkObjectStruct* catalogue = GetObjectStruct();
  const int a = catalogue ? catalogue->GetParamCount(typeCode, subtype) : positions;
  const std::int64_t total = static_cast<std::int64_t>(p) + e;
  if (p < 0 || e < 0 || (a != p && positions != total)) {
    kvstring text;
    if (catalogue) text = catalogue->GetKeyword(typeCode);
    kvstring fullName;
    GetFullName(fullName);
    text += " ";
    text += fullName;
    if (catalogue) text += catalogue->GetSubtypeKeyword(typeCode, subtype);
    text += "( )";
    GetInfoDesk()->Add(5300, 72, text);
    return false;
  }
  if (!file.CanRead(total, kMinReferenceBytes)) return false;
  std::vector<std::int16_t> stored;
  for (std::int64_t i = 0; i < total; ++i) {
    mvkPassport* obj = nullptr;
    if (!file.ReadReferenceChecked(obj)) return false;
    // Positions the object does not have are read over: nothing is stored outside the object.
    if (i < positions) {
      SetParameter(static_cast<std::int16_t>(i), obj, true);
      stored.push_back(static_cast<std::int16_t>(i));
    }
  }

  if (build) {
    bool built = false;
    try {
      built = Build();
    } catch (...) {
      built = false;
    }
    if (!built) {
      for (std::int16_t i : stored) SetParameter(i, nullptr, true);
      return false;
    }
  }

  std::int32_t h = 0;
  if (!file.ReadInt32(h) || !file.CanRead(h, kMinReferenceBytes)) return false;
  bool hostUpdate = false;
  for (std::int32_t i = 0; i < h; ++i) {
    mvkPassport* q = nullptr;
    if (!file.ReadReferenceChecked(q)) return false;
    if (!q) continue;
    if (OnContainerChain(this, q)) {
      GetInfoDesk()->Add(5300, 71, file.GetName());
      return false;
    }
    mvkPassport::RegisterWorker(q);
    if (q->HasHostLink()) hostUpdate = true;
    if (!q->Propagate(false, false)) return false;
  }
  if (hostUpdate && !UpdateHost()) return false;

  std::int32_t hasContainer = 0;
  if (!file.ReadInt32(hasContainer)) return false;
  if (hasContainer != 0) {
    mvkPassport* c = nullptr;
    if (!file.ReadReferenceChecked(c)) return false;
    if (c && OnContainerChain(c, this)) {
      GetInfoDesk()->Add(5300, 71, file.GetName());
      return false;
    }
    if (c) {
      c->RegisterWorker(this);
      if (HasHostLink() && !c->UpdateHost()) return false;
    }
  }

  file.MapNumber(number, this);
  return true;
}
