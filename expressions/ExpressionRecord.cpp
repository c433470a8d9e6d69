// The records of expressions and function expressions in a project image.
#include "expressions/Expression.h"

#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/NameTable.h"
#include "desk/InfoDesk.h"

namespace {

// A damaged or short record: (5300, 71) with the file's name.
bool Damaged(ProjectBinFile& file) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(5300, 71, file.GetName());
  return false;
}

}  // namespace

// ===================== mvkExpression =====================

bool mvkExpression::WriteExpressionRecord(ProjectBinFile& file) {
  if (!file.WriteInt32(GetNumber()) || !file.WriteText(GetText())) return false;
  bool ok = true;
  WriteTrees([&](const void* data, int size) { ok = ok && file.Write(data, 1, size) == size; });
  if (!ok) return false;
  const std::int32_t count = GetParameterCount();
  if (!file.WriteInt32(count)) return false;
  for (int i = 0; i < count; ++i)
    if (!file.WriteReference(GetParameterRaw(i))) return false;
  return true;
}

bool mvkExpression::ReadExpressionRecord(ProjectBinFile& file) {
  std::int32_t storedNumber = -1;
  if (!file.ReadInt32(storedNumber)) return false;
  SetObjectNumber(storedNumber);
  kvstring definition;
  if (!file.ReadText(definition)) return false;
  SetText(definition);
  const bool treesRead =
      ReadTrees([&](void* data, int size) { return file.CanRead(size) && file.Read(data, 1, size) == size; });
  if (!treesRead) {
    // Nothing of a short or malformed tree is kept.
    delete tree;
    tree = nullptr;
    ClearDerivatives();
    return Damaged(file);
  }
  std::int32_t count = 0;
  if (!file.ReadInt32(count)) return false;
  if (count < 0 || !file.CanRead(count, 4)) return Damaged(file);
  for (std::int32_t i = 0; i < count; ++i) {
    mvkPassport* obj = nullptr;
    if (!file.ReadReferenceChecked(obj)) return false;
    if (i < GetParameterCount()) SetParameter(static_cast<std::int16_t>(i), obj, false);
  }
  if (!Build()) return false;
  file.MapNumber(storedNumber, this);
  return true;
}

bool mvkExpression::WritePassport(ProjectBinFile& file) { return WriteExpressionRecord(file); }

bool mvkExpression::ReadPassport(ProjectBinFile& file) { return ReadExpressionRecord(file); }

// ===================== mvkFunctionExpression =====================

bool mvkFunctionExpression::WritePassport(ProjectBinFile& file) {
  const std::int32_t nameIndex = GetNameIndex();
  if (!file.WriteInt16(GetFlags()) || !file.WriteInt32(nameIndex)) return false;
  if (nameIndex >= 0 && !file.WriteText(GetName())) return false;
  const bool hasComment = !comment.IsEmpty();
  if (!file.WriteInt32(hasComment ? 1 : 0)) return false;
  if (hasComment && !file.WriteText(comment)) return false;
  if (!file.WriteInt32(argCount)) return false;
  for (int i = 0; i < argCount; ++i) {
    unsigned char record[saUnits::kRecordSize];
    (i < static_cast<int>(argUnits.size()) ? argUnits[static_cast<std::size_t>(i)] : saUnits{}).ToRecord(record);
    if (file.Write(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize))
      return false;
  }
  return WriteExpressionRecord(file);
}

bool mvkFunctionExpression::ReadPassport(ProjectBinFile& file) {
  std::int16_t storedFlags = 0;
  if (!file.ReadInt16(storedFlags)) return false;
  SetFlags(storedFlags);
  if (HasReferent())
    if (auto* a = dynamic_cast<assembly*>(GetOwner())) a->AddIndirectObject(this);

  std::int32_t nameIndex = -1;
  if (!file.ReadInt32(nameIndex)) return false;
  if (nameIndex >= 0) {
    kvstring name;
    if (!file.ReadText(name)) return false;
    mvkTableName* table = file.GetReadingTable();
    if (!table || !IsStoredName(name)) return Damaged(file);
    if (table->Add(name, this, true) != 0) return false;
  }
  std::int32_t hasComment = 0;
  if (!file.ReadInt32(hasComment)) return false;
  if (hasComment != 0) {
    kvstring text;
    if (!file.ReadText(text)) return false;
    SetComment(text);
  }
  std::int32_t count = 0;
  if (!file.ReadInt32(count)) return false;
  if (count < 0 || !file.CanRead(count, static_cast<std::int64_t>(saUnits::kRecordSize))) return Damaged(file);
  std::vector<saUnits> units(static_cast<std::size_t>(count));
  for (auto& u : units) {
    unsigned char record[saUnits::kRecordSize];
    if (file.Read(record, 1, static_cast<int>(saUnits::kRecordSize)) != static_cast<int>(saUnits::kRecordSize))
      return Damaged(file);
    if (!saUnits::FromRecord(record, saUnits::kRecordSize, &u)) return false;
  }
  SetArguments(count, std::move(units));
  return ReadExpressionRecord(file);
}
