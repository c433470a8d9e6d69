// The journals' view of a project: what a journal records (the objects of the project's index arrays,
// kind by kind, variables that are not indirect), the run state of each object written and read back
// through its own Write and Read (variables through their 9-byte journal record), the project image at
// the journal's start, the command records of frame blocks, and the checks after a frame was loaded.
//
// A ProjectJournalSubject belongs to a manager and always works on that manager's current project; the
// object lists of a kind are taken from the index when the journal asks for the kind's count (the header
// of a journal), so that the states of a frame follow the header's order.
#pragma once

#include "files/JournalSerialize.h"
#include "kernel/ElementMemory.h"

#include <array>
#include <cstdint>
#include <vector>

class body;
class manager;
class mvkBaseVariable;
class mvkPassport;
class project;

namespace velto::kernel {

// The free space below which making a journal file in the user's cache warns that long runs may fill the
// disk (5300/97); 2 GB unless set.
void SetCacheSpaceWarning(std::int64_t bytes);

class ProjectJournalSubject : public velto::files::JournalSubject {
 public:
  explicit ProjectJournalSubject(manager* owner) : owner_(owner) {}

  bool WriteImage(ProjectBinFile& file) override;
  int GetCount(int kind) override;
  kvstring GetName(int kind, int i) override;
  std::int32_t GetSubtype(int kind, int i) override;
  bool ArePartners(std::int32_t typeCode, std::int32_t a, std::int32_t b) override;
  bool WriteState(int kind, int i, MemStream& stream) override;
  bool WriteStates(int kind, int n, MemStream& stream) override;
  bool ReadState(int kind, int i, MemStream& stream) override;
  bool ReadVariableValue(int i, std::int32_t subtype, MemStream& stream, double& value) override;
  bool ReadCommandRecord(BinaryFile& file, std::int32_t type, std::int32_t subtype) override;
  std::int32_t FindCommandSubtype(const kvstring& name) override;
  double GetModelTime() override;
  void SetModelTime(double t) override;
  void SetRunState(int state) override;
  bool VerifyFrame() override;
  void UpdateMonitors() override;
  bool GetFlexEntry(const kvstring& body, std::int32_t entry, velto::files::FlexEntryData& data) override;
  bool PutFlexEntry(const kvstring& body, const velto::files::FlexEntryData& data, std::int32_t& number) override;

  // The recorded object i of a kind (after GetCount of that kind); null outside the list.
  mvkPassport* GetObject(int kind, int i) const;

 private:
  project* Project() const;
  // The project's flexible body of that full name; null when there is none.
  mvkPassport* FindFlexBody(const kvstring& name);

  manager* owner_;
  std::array<std::vector<mvkPassport*>, velto::files::kJournalKindCount> objects_;
  // The recorded variables as variables (null for an object of the kind that is none), by index.
  std::vector<mvkBaseVariable*> variables_;
  // The recorded bodies as bodies, written in one pass; empty when one of them is none or the body
  // classes are not installed (then each writes itself).
  std::vector<body*> bodies_;
  // Per kind whose objects are all kernel elements, where their records' data lie, so that a frame's
  // sweep over many of them asks for the memory a few ahead (empty for the other kinds).
  std::array<ElementMemory, velto::files::kJournalKindCount> memory_;
};

// The block command of a run object: its dotted name, and unless it is a system object its type,
// subtype and passport record (written with name index -1 and unpacked references). Null: an unnamed
// system block.
velto::files::JournalCommand MakeJournalCommand(mvkPassport* runObject);

}  // namespace velto::kernel

namespace velto::kernel {
// Installs the manager's journal services: the run's output steps write the running project's journals,
// and a manager that goes closes its journals.
void InstallJournalServices();
}  // namespace velto::kernel
