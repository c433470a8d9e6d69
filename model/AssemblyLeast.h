// Assemblies.
//
// An assembly (type code 102) is a container of model objects with its own local coordinate system and
// its own name table; every project has one root assembly, the owner of everything else. Further
// assemblies are members of other assemblies. An assembly keeps its flags word, its remark, its ground
// body, a selection filter, its own copy of the unit names, the formal objects read into it and where its
// contents came from.
//
// The project image is written and read through the root assembly (WriteImage / ReadImage): the object
// table of its members, then its own settings. A sub-assembly appears in its owner's table and writes its
// own settings (and, in a packed file, its members) in its record.
#pragma once

#include "kvcore/kvstring.h"
#include "model/LocalSystem.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class ProjectBinFile;
class assembly;
class saUnitSystem;
namespace cadbridge {
class ExDoc;
}

// The access filter of an assembly: the objects it admits by name, the type codes whose objects it
// admits (flags 100 to 139; the dialog's working copy may hold lower ones) and its active flag. Only an
// active filter restricts anything.
struct AssemblyFilter {
  std::vector<mvkPassport*> objects;
  std::set<std::int32_t> types;
  std::uint8_t lastFlag = 0;

  // The record: int32 count and the references; int32 number of selected type codes and each code in
  // ascending order; the flag byte. Reading refuses codes outside 0..139.
  bool Write(ProjectBinFile& file) const;
  bool Read(ProjectBinFile& file);

  // An inactive filter with every kind 100..139 admitted (what an accumulation starts from).
  static AssemblyFilter Open();
  bool IsActive() const { return lastFlag != 0; }
  bool KindFlag(int code) const { return types.count(code) != 0; }
  void SetKindFlag(int code) {
    if (code >= 0 && code < 140) types.insert(code);
  }
  void ClearKindFlag(int code) { types.erase(code); }
  // Inactive: everything; otherwise a listed object, or one whose type code is below 140 with its flag on.
  bool Admits(mvkPassport* object) const;
  // Appends the object unless it is listed.
  void AddObject(mvkPassport* object);
  // With an active other: this becomes active and keeps a kind only where the other admits it too.
  void Restrict(const AssemblyFilter& other);
  // Kinds 100..139 off, then the usual kinds of a model's structure on (with 1 for the working copy).
  void SetStandardMask();
  // The same filter with only the kinds 100..139, as an assembly keeps it.
  AssemblyFilter Kept() const;
  // The effective filter of an assembly: from the root assembly down to it, every active filter on the
  // way adds the listed objects the filters above admit and narrows the kinds.
  static AssemblyFilter GetFilter(assembly* a);
};

// The objects an assembly offers to object trees and lists, in child order: its members of type codes
// 100..140 that its effective filter admits and that fit `kind` (0 every kind, 16 sensors, otherwise the
// kind and the kinds the catalogue finds compatible with it); internal and indirect members never. A
// child assembly is listed itself with `keepAssemblies`; otherwise its admitted members are collected
// in its place (through its own filter as well).
void CollectAssemblyObjects(assembly* a, int kind, saList<mvkPassport>& out, bool keepAssemblies);
// Whether the effective filter of the object's assembly (the object itself when it is one) admits it.
bool IsObjectAdmitted(mvkPassport* object);
// While set (the filter dialog is open) the collection admits every object whatever the filters.
void SetAssemblyFilterBypass(bool on);
bool IsAssemblyFilterBypassed();

class assembly : public mvkLocalSystem {
 public:
  // Bits of the flags word.
  static constexpr std::int32_t kSubprojectMark = 0x1;  // no edit access to the contents
  static constexpr std::int32_t kFilterMark = 0x2;
  static constexpr std::int32_t kPacked = 0x8;          // saved as a packed project
  static constexpr std::int32_t kImageWritten = 0x10;   // set by every image write

  // mvkLocalSystem(102, subtype, parameterCount, no name, no owner, 0), then the host-link bit.
  assembly(int subtype, int parameterCount);
  ~assembly() override;

  bool IsKindOf(int family) override;
  // Reads the file named by parameter 0 when the assembly is not read yet (or names another file now),
  // through the file reader the program installs (velto::model::ModelLinks::readAssemblyFile); then takes
  // the filter flag from parameter 2 and brings the owner up to date. Without a file name, or without an
  // installed reader, there is nothing to read and the answer is true.
  bool Build() override;
  // The formal object of that name read into the assembly (one that stands for an actual object); the
  // assembly is built first when it is not read yet. Null when there is none or the build fails.
  mvkPassport* FindReferrer(const kvstring& name) override;
  // Builds with the report flag set (a text-form error is then not opened in the editor and the owner is
  // not updated); a failed build adds desk message (2700, 3) with the full name.
  bool BuildWithReport();
  // Fails (5500, 16) when the assembly uses mass data within the root. A read assembly whose parameter 0
  // now names another file is read again: refused with (2700, 0) when it cannot be cut out of the project
  // as a whole, with (2700, 1) when it lies below a sub-assembly and one of its formal objects refers to
  // something; otherwise unloaded and built.
  bool Verify() override;
  // Takes the contents read from the file out of the project again: formal objects, members (announced
  // when the assembly has a file name and stands in its owner's children), name table and unit names;
  // the assembly is no longer read. An unread assembly with a file name is left alone.
  virtual void Unload();
  // Empties the filter's object list, then removes and deletes everything under the assembly from the
  // last object of the project to the first (each announced with 6037 when announce is set), frees the
  // name table and broadcasts 6041.
  void DeleteMembers(bool announce);
  // Frees the old table when it differs, stores the new one and makes the system objects.
  void SetTableObject(mvkTableName* table) override;
  mvkTableName* GetTableObject() override;
  bool HasReferrers() override;
  saList<mvkPassport> GetReferrers() override;
  // Re-checks everything that uses the referrers (and an object list's "size"), in project order: each
  // must verify, and a host-linked one's container must update its mass data.
  bool CheckReferrers() override;
  // Re-evaluates what depends on the mass data of "assemblyMC"; true without it.
  bool UpdateMassProperties() override;
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  // The root stores the identity placement, any other assembly its computed placement.
  bool Fixation() override;
  // While the project is fixed: the placement stored by Fixation. Otherwise the defining node is taken
  // from parameter 1 (identity without one) and placed as for every local system.
  trans GetPlacement() override;

  using mvkPassport::SetFlags;
  // True when all bits of mask are set in the assembly's flags word.
  bool TestFlags(int mask) const { return (asmFlags & mask) == mask; }
  void SetFlags(int mask, bool on) { asmFlags = on ? (asmFlags | mask) : (asmFlags & ~mask); }
  std::int32_t GetAssemblyFlags() const { return asmFlags; }

  // Whether object lies in this assembly: the first assembly up its owner chain is this one (an object
  // with no assembly above it counts as contained). With access, an assembly whose flags have 0x1 or 0x8
  // contains nothing.
  bool Contains(const mvkPassport* object, bool access) const;
  // True once the contents were read; otherwise true only when no build is running and the assembly was
  // never read from a file.
  bool IsLoaded() const;
  // Enters a formal object read into this assembly (once).
  void AddIndirectObject(mvkPassport* obj);
  const std::vector<mvkPassport*>& GetFormalObjects() const { return formalObjects; }

  // ===== System objects and the work assembly =====

  // Makes, once per assembly, the default commands and the system objects: the pi value and "PI", the
  // built-in variables, the two flags and "assemblyMC", and the three axis values and vectors
  // "projectX/Y/Z" (see SystemObjects.cpp). In a sub-assembly the six system variables are internal.
  void MakeSystemObjects();
  // "comStartingLine", "comDynamics", "comForceAndAccelerate", "comConditionChange", each directly after
  // the assembly in the project.
  void MakeDefaultCommands();
  // The assembly becomes the one edited on its own: its ground and unit names become the project's, its
  // system variables are shown and the filter flag is cleared; true.
  bool EnterWorkAssembly();
  // Hides the system variables again and takes the filter flag from parameter 2.
  void LeaveWorkAssembly();
  // Replaces the assembly's unit names by a copy; an assembly not yet read becomes read.
  void SetUnits(const saUnitSystem& names);
  void SetFilter(const AssemblyFilter& f) { filter = f; }
  void SetFilterFlag() { filter.lastFlag = 1; }
  void ClearFilterFlag() { filter.lastFlag = 0; }

  const kvstring& GetRemark() const { return remark; }
  void SetRemark(const kvstring& text) { remark = text; }
  mvkPassport* GetGroundBody() const { return groundBody; }
  void SetGroundBody(mvkPassport* b) { groundBody = b; }
  AssemblyFilter& GetFilter() { return filter; }
  // The assembly's own unit names; created (a copy of the current set) when missing.
  saUnitSystem& GetUnitNames();
  std::int32_t GetStorageMode() const { return storageMode; }
  void SetStorageMode(std::int32_t m) { storageMode = m; }
  const kvstring& GetFilePath() const { return filePath; }
  void SetFilePath(const kvstring& p) { filePath = p; }
  const kvstring& GetReadName() const { return readName; }
  bool IsRead() const { return isRead; }
  // The CAD document read into the assembly (storage mode 2); null otherwise. The assembly owns it and
  // frees it through `release` (the document library lives above the model).
  cadbridge::ExDoc* GetCadDocument() const { return cadDocument.get(); }
  void SetCadDocument(cadbridge::ExDoc* doc, void (*release)(cadbridge::ExDoc*));

  // ===== Contents read from a file (defined with the text form, files/AssemblyFiles.cpp) =====
  // Reads the file named by parameter 0 into the assembly (text form; a binary project file through the
  // project image), resolved against the project's folder; false with a desk message when it fails.
  bool BuildFromFile();
  // Writes the current project in the text form to name (with forceExtension: the name with ".vlr"),
  // keeping the previous file as ".bak" with backup; false when the file cannot be written.
  bool SaveAsText(const kvstring& name, bool backup, bool forceExtension);
  // Marks the assembly read (or not) under the file name it was read from.
  void SetReadState(bool read, const kvstring& name);

  // ===== The project image =====

  // Writes the image of the root assembly at the file's current position and flushes the file's stream.
  bool WriteImage(ProjectBinFile& file);
  // Reads an image: the whole image for the root assembly, only the length and the object table for a
  // sub-assembly.
  bool ReadImage(ProjectBinFile& file);
  bool WriteObjectTable(ProjectBinFile& file);
  bool ReadObjectTable(ProjectBinFile& file);
  // Appends a's direct members in project order (typeCode 0: every type) that are not yet in out.
  static void CollectMembers(assembly* a, saList<mvkPassport>& out, int typeCode);

 private:
  bool ReadImageData(ProjectBinFile& file);
  // Marks the assembly read and remembers the text of its parameter 0 as the name it was read under.
  void MarkRead();

  std::int32_t asmFlags = 0;
  // A new assembly's filter is inactive and admits every kind 100..139, so a file that says nothing of
  // its kinds reads with all of them public.
  AssemblyFilter filter = AssemblyFilter::Open();
  mvkTableName* asmNameTable = nullptr;
  std::vector<mvkPassport*> formalObjects;
  kvstring readName;
  kvstring filePath;
  kvstring remark;
  mvkPassport* groundBody = nullptr;
  saUnitSystem* unitNames = nullptr;
  std::int32_t storageMode = 0;
  bool isRead = false;
  trans placement;
  std::unique_ptr<cadbridge::ExDoc, void (*)(cadbridge::ExDoc*)> cadDocument{nullptr, nullptr};
};

// The containment test for any object of type code 102 (the access bits only for a real assembly).
bool AssemblyContains(const mvkPassport* assemblyObject, const mvkPassport* object, bool access);

namespace velto::model {
// The text of a string object (its value); empty for other objects and until the string classes
// install their accessor.
kvstring GetStringText(mvkPassport* obj);
void SetStringTextAccessor(kvstring (*accessor)(mvkPassport*));
}  // namespace velto::model

// True while assembly::BuildWithReport runs its Build.
bool IsAssemblyBuildReporting();

// True while an assembly deletes its members (an unload, not the user's deletion).
bool IsDeletingAssemblyMembers();

// The assembly whose Build is running; null otherwise.
assembly* GetAssemblyInBuild();
void SetAssemblyInBuild(assembly* a);

// The program-wide busy flag (an editing dialog of the model is open).
void SetModelBusy();
void ClearModelBusy();
// True while the object editor is open or an object is edited, one of the model's editing dialogs is
// open, or the busy flag is set.
bool IsModelBusy();
// False when the model is busy or the text editor holds unsaved changes.
bool IsModelEditable();

namespace velto::model {
// What the busy tests ask of the windows above the model: whether one of the model's editing dialogs
// (assembly parameters, attachment to bodies, forming an assembly) is open, and whether the text editor
// holds unsaved changes. Empty entries answer false.
struct ModelBusyProbes {
  bool (*editingDialogOpen)() = nullptr;
  bool (*textEditorModified)() = nullptr;
};
ModelBusyProbes& GetModelBusyProbes();
}  // namespace velto::model
